// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/SharedLightData.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Turns the authored settings of one light into the values rendering reads, and manages the
// resources attached to that record. Settings are repaired by CheckConsistency, the cookie is then
// resolved into plain fields by RefreshCookieBinding, and Precompute derives the colour, spot
// terms, area range and vertex-light record. SetMatrices has to run before Precompute, because the
// vertex-light record also depends on the matrices. The copy constructor and destructor keep the
// reference counts of the falloff table and command buffers balanced. Two upgrade helpers convert
// intensity and bake data stored in older formats.
constexpr float kSharedLightDegToRad = 0.017453292519943295f;
constexpr int kSharedLightCubeDimension = 4;

// A non-finite value (stored or set by a script) becomes the field's reset value: the clamps below compare, and a
// comparison lets NaN through.
void SharedLightFiniteOr(float& value, float resetValue)
{
    if (!std::isfinite(value))
        value = resetValue;
}
} // namespace

float LightLinearToGamma(float value)
{
    return LinearToGammaSpace(value);
}

float UpgradeLegacyLightIntensity(float intensity, int colorSpace)
{
    // The doubling comes before the curve, which is not linear, so the order changes the result. A
    // stored 1.0 becomes 2.0 and, with colorSpace 1, about 1.37 (2 to the power 1/2.2). Colour
    // spaces 0 and -1 both keep the plain 2.0.
    const float doubled = intensity * 2.0f;
    return colorSpace == 1 ? LightLinearToGamma(doubled) : doubled;
}

void LightBakingOutput::UpgradeFromBakeMask(int32_t mask)
{
    // The lowest set bit of 0 to 3 wins: a mask of 3 takes this branch and gives realtime,
    // although bit 1 is set too. Bit 17 counts only together with bit 0, so 0x20001 gives mixed
    // mode 0, while 0x20000 alone changes nothing.
    if ((mask & 1) != 0)
    {
        if ((mask & 0x20000) != 0)
        {
            lightmapBakeMode.lightmapBakeType = kLightBakeMixed;
            lightmapBakeMode.mixedLightingMode = 0;
        }
        else
            lightmapBakeMode.lightmapBakeType = kLightBakeRealtime;
    }
    else if ((mask & 2) != 0)
        lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
    else if ((mask & 4) != 0)
    {
        lightmapBakeMode.lightmapBakeType = kLightBakeMixed;
        lightmapBakeMode.mixedLightingMode = 1;
    }
    else if ((mask & 8) != 0)
    {
        lightmapBakeMode.lightmapBakeType = kLightBakeMixed;
        lightmapBakeMode.mixedLightingMode = 2;
    }
    else
        return;
    // Set for the realtime result as well. GetLightmapBakeMode trusts the stored type only while
    // this flag is true.
    isBaked = true;
}

SharedLightData::SharedLightData(MemLabelId label)
    : ThreadSharedObject<SharedLightData>(label), localToWorld(Matrix4x4f::identity), worldToLocal(Matrix4x4f::identity)
{
    // The in-class initialisers leave the spot terms at 0, which fits no cone, so they are derived
    // here from the default angle. areaRange stays 0 until Reset or Precompute runs.
    ComputeSpotTerms();
}

SharedLightData::SharedLightData(MemLabelId label, const SharedLightData& other)
    : ThreadSharedObject<SharedLightData>(label), settings(other.settings), ownerID(other.ownerID), finalColor(other.finalColor),
      cotanHalfSpotAngle(other.cotanHalfSpotAngle), invCosHalfSpotAngle(other.invCosHalfSpotAngle), areaRange(other.areaRange),
      vertexLight(other.vertexLight), localToWorld(other.localToWorld), worldToLocal(other.worldToLocal),
      hasCookie(other.hasCookie), cookieTexture(other.cookieTexture), cookieDimension(other.cookieDimension),
      falloffTable(other.falloffTable)
{
    // The initialiser list copied only the pointer. Without this extra reference, the Release in
    // both destructors would drop a count that was taken once.
    if (falloffTable != nullptr)
        falloffTable->AddRef();
    // A copy made while a snapshot holds the record keeps running the same buffers, shared rather than copied.
    if (other.commandBuffers != nullptr)
        for (int event = 0; event < kLightRenderEventCount; ++event)
        {
            // Buffers and masks are parallel arrays: the same index must be used in both, or a
            // buffer would run for another one's shadow passes. The new record's commandBuffers
            // starts null, so the first AddCommandBuffer call gives the copy a context of its own.
            const dynamic_array<RenderingCommandBuffer*>& buffers = other.commandBuffers->GetBuffers(event);
            const dynamic_array<int32_t>& masks = other.commandBuffers->GetMasks(event);
            for (size_t index = 0; index < buffers.size(); ++index)
                AddCommandBuffer(event, buffers[index], masks[index]);
        }
}

SharedLightData::~SharedLightData()
{
    if (falloffTable != nullptr)
        falloffTable->Release();
    // Deleted under the label AddCommandBuffer allocated it with; the two must stay the same.
    if (commandBuffers != nullptr)
        KORVA_DELETE(commandBuffers, GetMemoryLabel());
}

void SharedLightData::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    if (commandBuffers == nullptr)
        commandBuffers = KORVA_NEW(RenderEventsContext, GetMemoryLabel())(kLightRenderEventCount);
    commandBuffers->AddCommandBuffer(event, buffer, mask);
}

void SharedLightData::ReleaseCommandBuffers()
{
    // The lists are emptied in place and the context stays allocated. Other holders of this record
    // see the buffers vanish too, since nothing is copied first.
    if (commandBuffers != nullptr)
        commandBuffers->ClearAll();
}

int SharedLightData::CountCommandBuffers() const
{
    return commandBuffers != nullptr ? commandBuffers->CountCommandBuffers() : 0;
}

void SharedLightData::ExecuteCommandBuffers(int32_t event, int32_t mask, ShaderGlobalContext& context) const
{
    // The leading :: is required: without it the name would resolve to this member function, which
    // hides the free function.
    if (commandBuffers != nullptr)
        ::ExecuteCommandBuffers(*commandBuffers, event, mask, context);
}

void SharedLightData::Reset()
{
    // The whole settings struct is overwritten below, so what must survive a reset is set aside
    // first. A further setting that should outlive a reset needs the same treatment.
    const LightBakingOutput bakingOutput = settings.m_BakingOutput;
    const PPtr<Texture> cookie = settings.m_Cookie;
    settings = LightSettings();
    settings.m_BakingOutput = bakingOutput;
    settings.m_Cookie = cookie;
    // White at intensity 1 is what both branches of Precompute yield for the default settings.
    finalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ComputeSpotTerms();
    areaRange = ComputeAreaLightRange(settings.m_Intensity, settings.m_AreaSize);
    // The cookie reference itself was kept, so the light reports no cookie until
    // RefreshCookieBinding resolves it again.
    hasCookie = false;
    cookieTexture = TextureID();
    cookieDimension = 0;
    RefreshLightFalloffReference(*this);
}

void SharedLightData::CheckConsistency(InstanceID owner)
{
    ReplaceNonFiniteSettings();
    LightSettings& s = settings;
    // The type is clamped before the tests that depend on it: a stored 7 becomes 3 (area), and the
    // area rule below then forces the bake type to 2.
    s.m_Type = std::clamp(s.m_Type, static_cast<int32_t>(kLightSpot), static_cast<int32_t>(kLightArea));
    if (s.m_Lightmapping != 1 && s.m_Lightmapping != 2 && s.m_Lightmapping != 4)
        s.m_Lightmapping = 4;
    if (s.m_Type == kLightArea)
        s.m_Lightmapping = 2;
    s.m_Intensity = std::max(s.m_Intensity, 0.0f);
    s.m_Range = std::max(s.m_Range, 0.0f);
    s.m_AreaSize.x = std::max(s.m_AreaSize.x, 0.0f);
    s.m_AreaSize.y = std::max(s.m_AreaSize.y, 0.0f);
    s.m_CookieSize = std::max(s.m_CookieSize, 0.0f);
    s.m_BounceIntensity = std::max(s.m_BounceIntensity, 0.0f);
    // Keeps the half angle within 0.5 to 89.5 degrees, so neither the tangent nor the cosine that
    // ComputeSpotTerms divides by reaches zero. At both ends the larger of the two terms is about
    // 115.
    s.m_SpotAngle = std::clamp(s.m_SpotAngle, 1.0f, 179.0f);
    s.m_Shadows.m_Strength = std::clamp(s.m_Shadows.m_Strength, 0.0f, 1.0f);
    s.m_Shadows.m_Bias = std::clamp(s.m_Shadows.m_Bias, 0.0f, 10.0f);
    s.m_Shadows.m_NormalBias = std::clamp(s.m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // The lower limit follows the range up to 0.1: range 5 gives 0.05, and range 10 or more gives
    // 0.1. It relies on the range having been clamped above, as a negative range would make the
    // limit negative. Being at most 0.1, it cannot conflict with the upper limit of 10.
    const float minNearPlane = std::min(0.01f * s.m_Range, 0.1f);
    if (minNearPlane > s.m_Shadows.m_NearPlane)
        s.m_Shadows.m_NearPlane = minNearPlane;
    else
        s.m_Shadows.m_NearPlane = std::min(s.m_Shadows.m_NearPlane, 10.0f);

    const Texture* cookie = s.m_Cookie;
    if (cookie == nullptr)
        return;
    const bool isCube = cookie->GetDimension() == kSharedLightCubeDimension;
    // Point lights need a cube map and the other types refuse one. A spot light with a cube cookie
    // is therefore dropped here without a message, and the square test below sees only textures
    // that are not cubes.
    if (s.m_Type == kLightPoint ? !isCube : isCube)
        s.m_Cookie = PPtr<Texture>();
    else if (s.m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
    {
        KORVA_ERROR_OBJECT(owner, "Spotlight cookies must be square (width and height must be equal)");
        s.m_Cookie = PPtr<Texture>();
    }
}

void SharedLightData::ReplaceNonFiniteSettings()
{
    // Reset values come from the member initialisers, so changing a default there changes the
    // repair too. An infinite range becomes 10 rather than being clamped. A float added to
    // LightSettings needs its own line below.
    const LightSettings defaults;
    LightSettings& s = settings;
    SharedLightFiniteOr(s.m_Color.r, defaults.m_Color.r);
    SharedLightFiniteOr(s.m_Color.g, defaults.m_Color.g);
    SharedLightFiniteOr(s.m_Color.b, defaults.m_Color.b);
    SharedLightFiniteOr(s.m_Color.a, defaults.m_Color.a);
    SharedLightFiniteOr(s.m_Intensity, defaults.m_Intensity);
    SharedLightFiniteOr(s.m_Range, defaults.m_Range);
    SharedLightFiniteOr(s.m_SpotAngle, defaults.m_SpotAngle);
    SharedLightFiniteOr(s.m_CookieSize, defaults.m_CookieSize);
    SharedLightFiniteOr(s.m_Shadows.m_Strength, defaults.m_Shadows.m_Strength);
    SharedLightFiniteOr(s.m_Shadows.m_Bias, defaults.m_Shadows.m_Bias);
    SharedLightFiniteOr(s.m_Shadows.m_NormalBias, defaults.m_Shadows.m_NormalBias);
    SharedLightFiniteOr(s.m_Shadows.m_NearPlane, defaults.m_Shadows.m_NearPlane);
    SharedLightFiniteOr(s.m_AreaSize.x, defaults.m_AreaSize.x);
    SharedLightFiniteOr(s.m_AreaSize.y, defaults.m_AreaSize.y);
    SharedLightFiniteOr(s.m_BounceIntensity, defaults.m_BounceIntensity);
    SharedLightFiniteOr(s.m_ColorTemperature, defaults.m_ColorTemperature);
}

void SharedLightData::Precompute(bool linearIntensity, int colorSpace)
{
    const LightSettings& s = settings;
    const float intensity = s.m_Intensity;
    if (linearIntensity)
    {
        ColorRGBAf temperature(1.0f, 1.0f, 1.0f, 1.0f);
        if (s.m_UseColorTemperature)
            temperature = ColorFromTemperature(s.m_ColorTemperature);
        // The colour is linearised first and then scaled, so brightness grows in proportion to
        // intensity: 0.5 at intensity 2 gives about 0.43 with the sRGB curve. The other branch
        // scales in gamma space first and gives 1.0 for the same input. Alpha skips the curve in
        // both.
        finalColor.r = GammaToLinearSpace(s.m_Color.r) * temperature.r * intensity;
        finalColor.g = GammaToLinearSpace(s.m_Color.g) * temperature.g * intensity;
        finalColor.b = GammaToLinearSpace(s.m_Color.b) * temperature.b * intensity;
        finalColor.a = s.m_Color.a * temperature.a * intensity;
    }
    else
    {
        // Colour temperature has no effect in this branch, even when m_UseColorTemperature is set.
        finalColor.r = GammaToLinearSpace(s.m_Color.r * intensity);
        finalColor.g = GammaToLinearSpace(s.m_Color.g * intensity);
        finalColor.b = GammaToLinearSpace(s.m_Color.b * intensity);
        finalColor.a = s.m_Color.a * intensity;
    }
    ComputeSpotTerms();
    areaRange = ComputeAreaLightRange(intensity, s.m_AreaSize);
    // Has to follow the colour computation, because the record's colour is taken from finalColor.
    ComputeVertexLightRecord(*this, colorSpace);
}

void SharedLightData::SetMatrices(const Matrix4x4f& localToWorldMatrix, const Matrix4x4f& worldToLocalNoScale)
{
    localToWorld = localToWorldMatrix;
    worldToLocal = worldToLocalNoScale;
}

void SharedLightData::RefreshCookieBinding()
{
    // The cookie is resolved once and stored as plain values, so readers need not resolve the
    // reference themselves. Call this after CheckConsistency, which may drop the cookie but leaves
    // these three fields as they were.
    const Texture* cookie = settings.m_Cookie;
    hasCookie = cookie != nullptr;
    cookieTexture = cookie != nullptr ? cookie->GetTextureID() : TextureID();
    cookieDimension = cookie != nullptr ? cookie->GetDimension() : 0;
}

LightmapBakeMode SharedLightData::GetLightmapBakeMode() const
{
    // Works on a copy, so the stored baking output is untouched. The area test comes first: an
    // area light that was not baked still reports baked. mixedLightingMode passes through
    // unchanged in each case.
    LightmapBakeMode mode = settings.m_BakingOutput.lightmapBakeMode;
    if (settings.m_Type == kLightArea)
        mode.lightmapBakeType = kLightBakeBaked;
    else if (!settings.m_BakingOutput.isBaked)
        mode.lightmapBakeType = kLightBakeRealtime;
    return mode;
}

bool SharedLightData::HasShadowsFromNonLightmappedOnly(bool defaultValue) const
{
    const LightmapBakeMode mode = GetLightmapBakeMode();
    if (settings.m_Type == kLightArea || mode.lightmapBakeType == kLightBakeBaked ||
        (mode.lightmapBakeType == kLightBakeMixed && mode.mixedLightingMode == 1))
        return true;
    // A missing mask channel overrides the caster mode: with channel -1 a realtime light returns
    // false even in mode 1, while with channel 2 the same light returns true.
    if (settings.m_BakingOutput.occlusionMaskChannel == -1)
        return false;
    switch (settings.m_LightShadowCasterMode)
    {
    case 0:
        return defaultValue;
    case 1:
        return true;
    default:
        return false;
    }
}

void SharedLightData::ComputeSpotTerms()
{
    // The stored angle spans the full cone, hence the half. The default 30 degrees gives 15, or
    // 0.2618 radians, so the cotangent is about 3.732 and the inverse cosine about 1.035. The
    // angle must already be clamped, since nothing here guards the divisions.
    const float halfAngle = settings.m_SpotAngle * 0.5f * kSharedLightDegToRad;
    cotanHalfSpotAngle = 1.0f / std::tan(halfAngle);
    invCosHalfSpotAngle = 1.0f / std::cos(halfAngle);
}
