// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/CubeFaceSH.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/SerializeSphericalHarmonics.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The cube-face table's axes for the ambient probe: rows 0 and 1 span the face, row 2 negated is its direction.
struct AmbientCubeFace
{
    Vector3f u, v, inward;
};
// Rows are in the order +X, -X, +Y, -Y, +Z, -Z once the third vector is negated.
// UpdateAmbientProbe indexes this table and its faceColors array with the same face number, so
// reordering one without the other would paint the sky or ground colour on the wrong side.
constexpr AmbientCubeFace kAmbientCubeFaces[6] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// Alpha passes through unconverted, because the gamma curve applies to the colour channels alone.
ColorRGBAf RenderSettingsToLinear(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// Gamma colours as shaders expect them in the active colour space.
ColorRGBAf RenderSettingsActiveSpace(const ColorRGBAf& color)
{
    // Colour space 1 is treated as linear here. UpdateIndirectSpecularColor makes the opposite
    // test, against 0, since it starts from linear values and converts towards gamma.
    return GetActiveColorSpace() == 1 ? RenderSettingsToLinear(color) : color;
}

// Without a device (data building, headless start-up) there are no built-in values to write.
void RenderSettingsSetVector(const char* name, float x, float y, float z, float w)
{
    if (IsGfxDevice())
        SetBuiltinVector(GetGfxDevice(), BuiltinVectorSlot(name), x, y, z, w);
}

void RenderSettingsSetColor(const char* name, const ColorRGBAf& c)
{
    RenderSettingsSetVector(name, c.r, c.g, c.b, c.a);
}

// Infinities are replaced as well as NaN. A later clamp would turn an infinite density into 1, its
// range limit, rather than the reset value.
void RenderSettingsFiniteOr(float& value, float resetValue)
{
    if (!std::isfinite(value))
        value = resetValue;
}

// The signature is the one the scene-change callback needs; both arguments are ignored. The
// settings are looked up when the event fires, so whichever scene's manager is then in the table
// gets applied, and an empty slot does nothing.
void ApplyActiveRenderSettings(int, int)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplyRenderSettings();
}

// Returns 0 when the Texture2D type is not registered. Both callers store the result as it comes,
// and ApplyRenderSettings looks again on its next run while the reference is 0 or does not
// resolve.
InstanceID FindSoftSpotCookie()
{
    const Type* texture2D = GetTypeRegistry().FindTypeByName("Texture2D");
    return texture2D != nullptr ? GetBuiltinResourceManager().GetResourceInstanceID(texture2D, "Soft.psd") : 0;
}
} // namespace

// The same default values appear in Reset, and the fog and halo ones again in CheckConsistency as
// replacements for non-finite input, so a changed default has to be changed in each place. The
// spot cookie is not looked up here; Reset or the first ApplyRenderSettings does that.
RenderSettings::RenderSettings(MemLabelId label)
    : LevelGameManager(label), m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f),
      m_AmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f), m_AmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f),
      m_AmbientIntensity(1.0f), m_AmbientMode(kAmbientSkybox), m_SubtractiveShadowColor(0.42f, 0.478f, 0.627f, 1.0f),
      m_UseRadianceAmbientProbe(false), m_HaloStrength(0.5f), m_FlareStrength(1.0f), m_FlareFadeSpeed(3.0f), m_Fog(false),
      m_FogMode(kFogExponentialSquared), m_FogColor(0.5f, 0.5f, 0.5f, 1.0f), m_LinearFogStart(0.0f), m_LinearFogEnd(300.0f),
      m_FogDensity(0.01f), m_ReflectionIntensity(1.0f), m_DefaultReflectionMode(0), m_DefaultReflectionResolution(128),
      m_ReflectionBounces(1), m_IndirectSpecularColor(0.0f, 0.0f, 0.0f, 1.0f)
{
    // Both probes start as no light, so reading either one before the first load or
    // UpdateAmbientProbe gives defined coefficients.
    m_AmbientProbe.SetZero();
    m_AmbientProbeInUse.SetZero();
}

RenderSettings::~RenderSettings() = default;

void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_UseRadianceAmbientProbe = false;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExponentialSquared;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    // The cookie goes back to the built-in texture, while a cleared halo texture stays 0 because
    // ApplyHaloTexture picks its own fallback each time it runs.
    m_SpotCookie.SetInstanceID(FindSoftSpotCookie());
    m_HaloTexture.SetInstanceID(0);
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection.SetInstanceID(0);
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::CheckConsistency()
{
    LevelGameManager::CheckConsistency();
    // Non-finite values first: the clamps compare, and a comparison lets NaN through.
    RenderSettingsFiniteOr(m_FogDensity, 0.01f);
    RenderSettingsFiniteOr(m_LinearFogStart, 0.0f);
    RenderSettingsFiniteOr(m_LinearFogEnd, 300.0f);
    RenderSettingsFiniteOr(m_HaloStrength, 0.5f);
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);

    // Finds the first power of two that is not below the resolution, then picks the nearer of it
    // and the one beneath. For 90, power is 128 and lower is 64; 26 is less than 38, so the result
    // is 64. For 96 both distances are 32 and the strict comparison rounds up to 128. The bound of
    // 1 << 30 keeps the shift from overflowing on huge values.
    int32_t power = 1;
    while (power < m_DefaultReflectionResolution && power < (1 << 30))
        power <<= 1;
    const int32_t lower = power / 2;
    const int32_t rounded = (m_DefaultReflectionResolution - lower < power - m_DefaultReflectionResolution) ? lower : power;
    // The clamp comes after the rounding. Both limits are powers of two, so the result stays one:
    // a resolution of 0 rounds to 0 and becomes 16, and 5000 rounds to 4096 and becomes 2048.
    m_DefaultReflectionResolution = std::clamp(rounded, kMinReflectionProbeResolution, kMaxReflectionProbeResolution);

    // The end moves, never the start: a start of 50 with an end of 20 gives an end of 50.01. This
    // keeps the span that ApplyFog divides by positive for ordinary distances, and it relies on
    // both values having been made finite above.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    if (m_ReflectionBounces <= 0)
        m_ReflectionBounces = 1;
    else if (m_ReflectionBounces > 5)
        m_ReflectionBounces = 5;
}

void RenderSettings::AwakeAfterLoad(int32_t awakeMode)
{
    LevelGameManager::AwakeAfterLoad(awakeMode);
    // A scene loaded additively does not install its managers, so only the active scene's settings apply here.
    if (GetManagerFromTable(kManagerRenderSettings) == this)
        ApplyRenderSettings();
}

// One body serves writing, reading, reference remapping and type-tree work, so the order of these
// calls is the field order for all of them. Moving, adding or removing a field changes the
// serialized layout, and the version number is what lets the block at the end recognise older
// data.
template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_Fog, "m_Fog");
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SubtractiveShadowColor, "m_SubtractiveShadowColor");
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    transfer.Transfer(m_Sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");
    transfer.Transfer(m_UseRadianceAmbientProbe, "m_UseRadianceAmbientProbe");

    // Upgrades exist only in the type-tree read; a plain binary read takes the fields as current.
    // The steps run from oldest to newest and do not exclude each other, so version 1 data goes
    // through every one of them, each working on what the previous step left behind.
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(1))
        {
            // Such data has a single ambient colour. The local starts as the sky colour, so if the
            // transfer leaves it untouched that colour is used. All three colours are then set
            // alike and the mode is forced to flat.
            ColorRGBAf ambient = m_AmbientSkyColor;
            transfer.Transfer(ambient, "m_AmbientLight");
            m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
            m_AmbientMode = kAmbientFlat;
        }
        // Flat ambient is computed from the sky colour in UpdateAmbientProbe, so for this older
        // data the equator colour is moved into it. After the version 1 step the three colours are
        // already equal and this changes nothing.
        if (transfer.IsVersionAtMost(4) && m_AmbientMode == kAmbientFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsVersionAtMost(5))
        {
            // UpdateAmbientProbe converts the intensity from gamma to linear before scaling the
            // skybox probe. Storing the old value in gamma form here makes that conversion come
            // back to the old strength.
            if (m_AmbientMode != kAmbientTrilight && GetActiveColorSpace() == 1)
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
        if (transfer.IsVersionAtMost(6))
        {
            // The flat and three-colour paths of UpdateAmbientProbe do not read the intensity, so
            // it is folded into the colours, alpha included: a channel of 0.8 with an intensity of
            // 0.5 becomes 0.4. This has to follow the version 5 step, which may just have
            // converted the intensity being multiplied in.
            for (ColorRGBAf* color : {&m_AmbientSkyColor, &m_AmbientEquatorColor, &m_AmbientGroundColor})
                *color = ColorRGBAf(color->r * m_AmbientIntensity, color->g * m_AmbientIntensity, color->b * m_AmbientIntensity,
                                    color->a * m_AmbientIntensity);
        }
        // The shadow colour used to be stored under another name. It is read into the current
        // field, over whatever the regular transfer above left there.
        if (transfer.IsVersionAtMost(7))
            transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
        // Older data keeps the six-face projection in UpdateAmbientProbe instead of switching to
        // the analytic one.
        if (transfer.IsVersionAtMost(8))
            m_UseRadianceAmbientProbe = false;
    }
}

// The five overrides differ only in the transfer type. Transfer is a template defined in this
// file, so these calls are also what instantiates it; a new transfer type needs its own override
// here. The two type-tree variants go through TransferObjectAsRoot rather than calling Transfer
// directly.
void RenderSettings::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void RenderSettings::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void RenderSettings::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void RenderSettings::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void RenderSettings::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// The reference is resolved on each call and no pointer is kept, so a destroyed or not yet loaded
// material shows up as null. The type check comes before the cast because an ID may belong to an
// object of another class.
Material* RenderSettings::GetSkyboxMaterial() const
{
    Object* object = m_SkyboxMaterial.GetInstanceID() != 0 ? InstanceIDToObject(m_SkyboxMaterial.GetInstanceID()) : nullptr;
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

Light* RenderSettings::GetSun() const
{
    Object* object = m_Sun.GetInstanceID() != 0 ? InstanceIDToObject(m_Sun.GetInstanceID()) : nullptr;
    if (object != nullptr && object->Is<Light>())
        return static_cast<Light*>(object);
    // Reached when no sun is assigned, and also when the assigned one is missing or is not a
    // light.
    LightManager* manager = GetLightManager();
    return manager != nullptr ? manager->FindMainLight(false) : nullptr;
}

// Pushes the whole state in one pass. Lookups that may come back empty, such as the shader
// context, the built-in textures and the reflection probes, are each checked, so an absent one
// skips its own step and the rest still runs. Setters for single fields do not call this; their
// changes wait for the next apply or for the matching update method.
void RenderSettings::ApplyRenderSettings()
{
    if (ShaderGlobalContext* context = GetShaderGlobalContext())
    {
        ShaderPropertySheet& sheet = context->properties;
        // Function-level statics intern each name once, on the first pass with a shader context,
        // and reuse the ID afterwards.
        static const int32_t s_LightTextureB0 = InternPropertyName("_LightTextureB0");
        static const int32_t s_LightTexture0 = InternPropertyName("_LightTexture0");
        static const int32_t s_ShadowMapTexture = InternPropertyName("_ShadowMapTexture");
        static const int32_t s_LightAsQuad = InternPropertyName("_LightAsQuad");
        static const int32_t s_LightPos = InternPropertyName("_LightPos");
        static const int32_t s_LightDir = InternPropertyName("_LightDir");
        static const int32_t s_LightColor = InternPropertyName("_LightColor");
        static const int32_t s_LightmapHDR = InternPropertyName("korva_Lightmap_HDR");
        static const int32_t s_DynamicLightmapHDR = InternPropertyName("korva_DynamicLightmap_HDR");
        if (Texture* attenuation = FindBuiltinTexture("KorvaAttenuation"))
            sheet.SetTexture(TexturePropertyName(s_LightTextureB0), attenuation);
        // White is the neutral value for a texture that gets multiplied in, so a shader sampling
        // the cookie or shadow map slot before a light has set it is neither tinted nor darkened.
        if (Texture* white = FindBuiltinTexture("KorvaWhite"))
        {
            sheet.SetTexture(TexturePropertyName(s_LightTexture0), white);
            sheet.SetTexture(TexturePropertyName(s_ShadowMapTexture), white);
        }
        sheet.SetFloat(s_LightAsQuad, 0.0f);
        const float lightPos[4] = {0, 0, 0, 1};
        const float lightDir[4] = {0, 0, 1, 0};
        const float zero[4] = {0, 0, 0, 0};
        sheet.SetVector(s_LightPos, lightPos);
        sheet.SetVector(s_LightDir, lightDir);
        sheet.SetVector(s_LightColor, zero);
        sheet.SetVector(s_LightmapHDR, zero);
        sheet.SetVector(s_DynamicLightmapHDR, zero);
    }
    // Covers a reference that was never set as well as one whose object no longer resolves. The
    // replacement is written to the serialized field, so a later save stores it.
    if (m_SpotCookie.GetInstanceID() == 0 || InstanceIDToObject(m_SpotCookie.GetInstanceID()) == nullptr)
        m_SpotCookie.SetInstanceID(FindSoftSpotCookie());
    // The halo texture is bound before the lights refresh their halos and flares.
    UpdateAmbientProbe();
    ApplyFog();
    ApplyHaloTexture();
    RefreshLightHalosAndFlares(kRefreshHalosAndFlares);
    // Mode 0 selects the generated skybox reflection; any other value selects the custom cubemap.
    // The chosen ID is passed on even when it is 0.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->SetDefaultReflection(m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection.GetInstanceID()
                                                                  : m_CustomReflection.GetInstanceID(),
                                     m_ReflectionIntensity);
    UpdateIndirectSpecularColor();
}

// Chooses one of four routes: the stored probe scaled by intensity (skybox), the stored probe
// unchanged (custom), or a probe built from the colours, either analytically or from six painted
// faces. The stored m_AmbientProbe is only read, so repeated calls do not compound the intensity.
// A mode value outside the enum falls through to the three-colour route.
void RenderSettings::UpdateAmbientProbe()
{
    SphericalHarmonicsL2& probe = m_AmbientProbeInUse;
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    const InstanceID skyboxID = m_SkyboxMaterial.GetInstanceID();
    // An ID that is set but does not resolve is a broken reference and is reported; an unset
    // skybox goes flat silently. Remembering the ID stops the warning from repeating on each
    // rebuild, and a different missing material is reported anew.
    if (m_AmbientMode == kAmbientSkybox && !hasSkybox && skyboxID != kInstanceIDNone && skyboxID != m_ReportedMissingSkybox)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "The skybox material of '%s' is missing: the ambient light is flat", GetName());
        m_ReportedMissingSkybox = skyboxID;
    }
    if (m_AmbientMode == kAmbientSkybox && hasSkybox)
    {
        probe.SetZero();
        probe.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientCustom)
    {
        probe = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = RenderSettingsToLinear(m_AmbientSkyColor);
    ColorRGBAf equator = RenderSettingsToLinear(m_AmbientEquatorColor);
    ColorRGBAf ground = RenderSettingsToLinear(m_AmbientGroundColor);
    // Skybox mode gets this far only without a usable material, and is then treated as flat.
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
        equator = ground = sky;
    // Everything below adds to the probe, so light from the previous build has to be cleared
    // first.
    probe.SetZero();
    if (m_UseRadianceAmbientProbe)
    {
        // The equator colour is the uniform base, and the two opposed vertical lights add only the
        // difference from it. With sky 0.5, equator 0.3 and ground 0.1 in a channel, the lights
        // carry 0.2 and -0.2. In flat mode both differences are 0 and just the uniform term
        // remains.
        probe.AddAmbient(equator);
        probe.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(sky.r - equator.r, sky.g - equator.g, sky.b - equator.b, 0.0f));
        probe.AddDirectionalLight(Vector3f(0, -1, 0),
                                  ColorRGBAf(ground.r - equator.r, ground.g - equator.g, ground.b - equator.b, 0.0f));
        return;
    }
    // Six small faces painted with the colours (+X, -X, +Y, -Y, +Z, -Z: equator, equator, sky, ground, equator,
    // equator), each projected like a cube map's face.
    const ColorRGBAf faceColors[6] = {equator, equator, sky, ground, equator, equator};
    for (int face = 0; face < 6; ++face)
    {
        // The linear colour is reduced to 8 bits per channel here, a loss of precision the
        // analytic route above does not have.
        const ColorRGBA32 c(faceColors[face]);
        uint8_t image[2 * 2 * 4];
        for (int pixel = 0; pixel < 4; ++pixel)
        {
            // The bytes are laid out alpha first to match the ARGB32 format passed below. The
            // image is 2 by 2 pixels of 4 bytes, hence the row size of 8.
            image[pixel * 4 + 0] = c.a;
            image[pixel * 4 + 1] = c.r;
            image[pixel * 4 + 2] = c.g;
            image[pixel * 4 + 3] = c.b;
        }
        const AmbientCubeFace& f = kAmbientCubeFaces[face];
        ProjectCubeFaceToSH(probe, ImageReference(2, 2, 8, kCubeFaceSHFormatARGB32, image), f.u, f.v, -f.inward, false);
    }
}

// Works out the effective mode first, then writes values and keywords from it, so the two agree.
// The values go to the device and the keywords to the shader context, and either may be absent
// without stopping the other.
FogValues RenderSettings::ApplyFog()
{
    int32_t mode = m_Fog ? m_FogMode : kFogDisabled;
    // Values set without the consistency check may be non-finite: such fog is left off rather than reaching shaders.
    if (mode != kFogDisabled &&
        !(std::isfinite(m_FogDensity) && std::isfinite(m_LinearFogStart) && std::isfinite(m_LinearFogEnd)))
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "The fog settings of '%s' are not finite numbers: fog is off", GetName());
        mode = kFogDisabled;
    }
    // With fog off these values stay: a start far away, zero density and zero params, so numbers
    // from earlier fog do not linger in the built-ins.
    FogValues values{10000.0f, 20000.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}};
    if (mode != kFogDisabled)
    {
        values.start = m_LinearFogStart;
        values.end = m_LinearFogEnd;
        values.density = m_FogDensity;
        const float span = mode == kFogLinear ? values.end - values.start : 0.0f;
        // A span of nearly zero yields 0 instead of a huge or infinite quotient.
        const float inverse = std::fabs(span) > 0.0001f ? 1.0f / span : 0.0f;
        // The factors turn base e into base 2: with z as distance, 2^-(z * params[0])² equals
        // e^-(z * density)², and 2^-(z * params[1]) equals e^-(z * density).
        values.params[0] = values.density * 1.2011224f; // density / sqrt(ln 2)
        values.params[1] = values.density * 1.442695f;  // density / ln 2
        // The last two params form a line, z * params[2] + params[3], that is 1 at the start and 0
        // at the end. For 0 to 300 they are -1/300 and 1, so a distance of 150 gives 0.5. In the
        // exponential modes both are 0.
        values.params[2] = mode == kFogLinear ? -inverse : 0.0f;
        values.params[3] = mode == kFogLinear ? values.end * inverse : 0.0f;
    }
    RenderSettingsSetVector("korva_FogStart", values.start, values.start, values.start, values.start);
    RenderSettingsSetVector("korva_FogEnd", values.end, values.end, values.end, values.end);
    RenderSettingsSetVector("korva_FogDensity", values.density, values.density, values.density, values.density);
    RenderSettingsSetVector("korva_FogParams", values.params[0], values.params[1], values.params[2], values.params[3]);
    RenderSettingsSetColor("korva_FogColor", RenderSettingsActiveSpace(m_FogColor));
    if (ShaderGlobalContext* context = GetShaderGlobalContext())
    {
        // All three fog keywords are cleared before one is set, so a mode change cannot leave two
        // enabled.
        for (int keyword = kShaderKeywordFogLinear; keyword < kShaderKeywordFogLinear + 3; ++keyword)
            context->keywords.Disable(keyword);
        // Fog modes 1 to 3 map onto consecutive keywords: with the base at 17, linear gives 17,
        // exponential 18 and exponential-squared 19. The range test keeps an unknown mode from
        // enabling an unrelated keyword.
        if (mode >= kFogLinear && mode <= kFogExponentialSquared)
            context->keywords.Enable(kShaderKeywordFogLinear - 1 + mode);
    }
    return values;
}

void RenderSettings::ApplyHaloTexture()
{
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (context == nullptr)
        return;
    static const int32_t s_HaloFalloff = InternPropertyName("_HaloFalloff");
    Object* halo = m_HaloTexture.GetInstanceID() != 0 ? InstanceIDToObject(m_HaloTexture.GetInstanceID()) : nullptr;
    // An unset, missing or wrongly typed halo reference falls back to the built-in texture. If
    // that is not found either, the previous binding stays.
    Texture* texture = halo != nullptr && halo->Is<Texture>() ? static_cast<Texture*>(halo) : FindBuiltinTexture("KorvaHalo");
    if (texture != nullptr)
        context->properties.SetTexture(TexturePropertyName(s_HaloFalloff), texture);
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float intensity = m_ReflectionIntensity;
    // Takes the first coefficient of each colour channel from the stored probe, not the one in
    // use, so ambient mode and ambient intensity have no influence. Alpha carries the reflection
    // intensity and is left out of the gamma conversion below.
    ColorRGBAf color(m_AmbientProbe.Get(0, 0) * intensity, m_AmbientProbe.Get(1, 0) * intensity,
                     m_AmbientProbe.Get(2, 0) * intensity, intensity);
    if (GetActiveColorSpace() == 0)
        color = ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b), color.a);
    m_IndirectSpecularColor = color;
}

ColorRGBAf RenderSettings::GetLightModelAmbient() const
{
    const ColorRGBAf sky = RenderSettingsActiveSpace(m_AmbientSkyColor);
    return ColorRGBAf(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f);
}

// Uploads the current fields and the indirect specular colour last computed by
// UpdateIndirectSpecularColor; nothing is recomputed apart from the colour space conversion.
void RenderSettings::SetupAmbient()
{
    RenderSettingsSetColor("glstate_lightmodel_ambient", GetLightModelAmbient());
    RenderSettingsSetColor("korva_AmbientSky", RenderSettingsActiveSpace(m_AmbientSkyColor));
    RenderSettingsSetColor("korva_AmbientEquator", RenderSettingsActiveSpace(m_AmbientEquatorColor));
    RenderSettingsSetColor("korva_AmbientGround", RenderSettingsActiveSpace(m_AmbientGroundColor));
    RenderSettingsSetColor("korva_IndirectSpecColor", m_IndirectSpecularColor);
    RenderSettingsSetColor("korva_ShadowColor", RenderSettingsActiveSpace(m_SubtractiveShadowColor));
}

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

void RenderSettings::InitializeClass()
{
    RegisterFieldNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterFieldNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    CreateLightManager();
    CreateReflectionProbes();
    CreateLightProbeProxyVolumeManager();
    // Registered last, once the light manager and the reflection probes that applying the settings
    // relies on have been created.
    EngineCallbacks::Get().activeSceneChanged.Register(&ApplyActiveRenderSettings);
}

void RenderSettings::CleanupClass()
{
    // Teardown mirrors InitializeClass in reverse. The callback goes first, so a scene change
    // cannot apply settings while the managers are being destroyed.
    EngineCallbacks::Get().activeSceneChanged.Unregister(&ApplyActiveRenderSettings);
    DestroyLightProbeProxyVolumeManager();
    DestroyReflectionProbes();
    DestroyLightManager();
}

RenderSettings* GetRenderSettingsPtr()
{
    Object* object = GetManagerFromTable(kManagerRenderSettings);
    return object != nullptr && object->Is<RenderSettings>() ? static_cast<RenderSettings*>(object) : nullptr;
}

void RefreshLightHalosAndFlares(int mode)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    for (Light* light : manager->GetLights())
    {
        // Mode 0 satisfies both tests and refreshes halo and flare; 1 and 2 satisfy one each.
        if (mode == kRefreshHalosAndFlares || mode == kRefreshHalos)
            light->UpdateHalo();
        if (mode == kRefreshHalosAndFlares || mode == kRefreshFlares)
            light->UpdateFlare();
    }
}

// With a density of 0.01 and a distance of 100, x is 1 and the amount is 1 - 1/e, about 0.63.
// Squaring makes the sign of the distance irrelevant.
float ComputeExp2FogAmount(float distance, float density)
{
    const float x = distance * density;
    return 1.0f - std::exp(-(x * x));
}

void RegisterRenderSettingsClass()
{
    TypeRegistrationRecord record = MakeTypeRegistrationRecord<RenderSettings, LevelGameManager>(
        kRenderSettingsClassID, "RenderSettings", "", "Core", kTypeFinal);
    // The start-up and clean-up hooks are set before the record is handed to the registry.
    record.initializeClass = &RenderSettings::InitializeClass;
    record.cleanupClass = &RenderSettings::CleanupClass;
    GetTypeRegistry().RegisterType(record);
}
