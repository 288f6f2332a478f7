// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIInputHashes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShadowMapSetup.h"
#include "Runtime/Camera/Lighting/Skybox.h"
#include "Runtime/GI/GIHashContainers.h"
#include "Runtime/GI/GITemporaryTarget.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
// Mixed into every environment hash after the mode.
constexpr int32_t kGIEnvironmentHashConstant = 0x0C02D526;

// Hashes values into running seeds (the chained form: each call seeds the next).
class GIHashChain
{
public:
    GIHashChain() = default;
    explicit GIHashChain(const Hash128& seeds) : m_Seeds{seeds.u64[0], seeds.u64[1]} {}
    // The result of one call seeds the next, so both the order of the calls and the way data is
    // split between them shape the final hash.
    void Bytes(const void* data, size_t size) { SpookyHash::Hash128(data, size, &m_Seeds[0], &m_Seeds[1]); }
    // Hashes the object's raw bytes, so T must have no padding and no pointers; otherwise equal
    // values could hash differently.
    template <class T> void Value(const T& value) { Bytes(&value, sizeof(T)); }
    Hash128 Result() const
    {
        Hash128 hash;
        hash.u64[0] = m_Seeds[0];
        hash.u64[1] = m_Seeds[1];
        return hash;
    }

private:
    uint64_t m_Seeds[2] = {0, 0};
};

// Two single-precision steps, then toward zero: changes below half a thousandth mostly vanish.
int32_t GIQuantise(float value)
{
    // The volatile store keeps the multiplication and the addition as two separate float
    // roundings. For example, 0.7071 gives 707.6 and then 707, while -0.7071 gives -706.6 and then
    // -706. The scaled value must fit an int32, which limits inputs to roughly ±2.1 million.
    volatile float scaled = value * 1000.0f;
    const float rounded = scaled + 0.5f;
    return static_cast<int32_t>(rounded);
}

ColorRGBAf GIColorToLinear(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// The transform of the render settings' sun; null without a sun.
const Transform* GISunTransform(const Light** outSun = nullptr)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    // Written before the object and transform lookups, so the caller learns the sun even when the
    // function returns null.
    if (outSun != nullptr)
        *outSun = sun;
    const GameObject* object = sun != nullptr ? sun->GetGameObjectPtr() : nullptr;
    return object != nullptr ? static_cast<const Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// (0, 0, -1) turned by the sun's rotation; unturned without a sun or while its transform has no hierarchy storage
// (whose rotation cannot be read yet).
Vector3f GISunDirection()
{
    const Transform* transform = GISunTransform();
    if (transform == nullptr || !transform->HasHierarchy())
        return Vector3f(0, 0, -1);
    Matrix4x4f rotation;
    QuaternionToMatrix(transform->GetRotation(), rotation);
    return rotation.MultiplyVector3(Vector3f(0, 0, -1));
}

// Hashes the property's name text and not its number, then the value. A null sampler adds nothing,
// which keeps a property without a texture distinct from one whose four sampler words are zero.
Hash128 GIPropertyDigest(int32_t nameID, const void* value, size_t size, const int32_t* sampler)
{
    GIHashChain chain;
    const char* name = GetPropertyNameText(nameID);
    if (name != nullptr)
        chain.Bytes(name, std::strlen(name));
    chain.Bytes(value, size);
    if (sampler != nullptr)
        chain.Bytes(sampler, 4 * sizeof(int32_t));
    return chain.Result();
}
} // namespace

Hash128 DirectionHash(const Vector3f& direction)
{
    const int32_t values[3] = {GIQuantise(direction.x), GIQuantise(direction.y), GIQuantise(direction.z)};
    GIHashChain chain;
    chain.Value(values);
    return chain.Result();
}

// Each element is quantised on its own before hashing, so tiny numeric noise in a transform
// usually leaves the hash unchanged.
Hash128 MatrixHash(const Matrix4x4f& matrix)
{
    int32_t values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = GIQuantise(matrix.m_Data[i]);
    GIHashChain chain;
    chain.Value(values);
    return chain.Result();
}

// The order of the arguments counts: (1, 2) and (2, 1) hash differently.
Hash128 HashInt2(int32_t a, int32_t b)
{
    GIHashChain chain;
    chain.Value(a);
    chain.Value(b);
    return chain.Result();
}

// h0 becomes the starting seeds and only h1 and h2 are hashed as data, so the three arguments are
// not interchangeable.
Hash128 CombineHash128(const Hash128& h0, const Hash128& h1, const Hash128& h2)
{
    GIHashChain chain(h0);
    chain.Value(h1);
    chain.Value(h2);
    return chain.Result();
}

// Reduces each saved property to its own digest, sorts the digests and hashes the sorted list, so
// the order in which the property maps are walked has no effect. Flags, keywords and two global
// settings follow. A null material gives a default hash.
Hash128 ComputeMaterialContentHash(const Material* material)
{
    if (material == nullptr)
        return Hash128();
    const KorvaPropertySheet& properties = material->GetSavedProperties();
    dynamic_array<Hash128> digests(kMemTempAlloc);
    for (const auto& [name, texEnv] : properties.m_TexEnvs)
    {
        // A texture property counts through its scale, offset, wrap modes and filter mode. The
        // texture's pixels and identity take no part.
        const float placement[4] = {texEnv.m_Scale.x, texEnv.m_Scale.y, texEnv.m_Offset.x, texEnv.m_Offset.y};
        Object* object =
            texEnv.m_Texture.GetInstanceID() != kInstanceIDNone ? InstanceIDToObject(texEnv.m_Texture.GetInstanceID()) : nullptr;
        const Texture* texture = object != nullptr && object->Is<Texture>() ? static_cast<const Texture*>(object) : nullptr;
        int32_t sampler[4] = {};
        if (texture != nullptr)
        {
            const GLTextureSettings& settings = texture->GetSettings();
            sampler[0] = settings.m_WrapU;
            sampler[1] = settings.m_WrapV;
            sampler[2] = settings.m_WrapW;
            sampler[3] = settings.m_FilterMode;
        }
        digests.push_back(GIPropertyDigest(name, placement, sizeof(placement), texture != nullptr ? sampler : nullptr));
    }
    for (const auto& [name, value] : properties.m_Floats)
        digests.push_back(GIPropertyDigest(name, &value, sizeof(value), nullptr));
    for (const auto& [name, color] : properties.m_Colors)
        digests.push_back(GIPropertyDigest(name, &color, sizeof(color), nullptr));
    // Without this sort, two materials with equal properties could hash differently merely because
    // their maps list them in another order.
    std::sort(digests.begin(), digests.end(), Hash128KeyLess);

    GIHashChain chain;
    if (!digests.empty())
        chain.Bytes(digests.data(), digests.size() * sizeof(Hash128));
    chain.Value(material->m_LightmapFlags);
    const core::string& keywords = material->GetShaderKeywords();
    chain.Bytes(keywords.c_str(), keywords.size());
    // Colour space and albedo boost belong to the project or scene, not to the material, so
    // changing either one changes the hash of every non-null material. Without lightmap settings,
    // the boost of a default GISettings stands in.
    chain.Value(static_cast<int32_t>(GetActiveColorSpace()));
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    const float albedoBoost =
        lightmapSettings != nullptr ? lightmapSettings->GetGISettingsForReading().m_AlbedoBoost : GISettings().m_AlbedoBoost;
    chain.Value(albedoBoost);
    return chain.Result();
}

bool MaterialHasRealtimeEmission(const Material& material)
{
    // Bit 4 overrides the emission bits: flags 1 and 3 give true here, while 5 gives false.
    // MaterialHasBakedEmission applies the same override to bit 2, so flags 3 satisfy both
    // functions.
    return (material.m_LightmapFlags & 1) != 0 && (material.m_LightmapFlags & 4) == 0;
}

bool MaterialHasBakedEmission(const Material& material)
{
    return (material.m_LightmapFlags & 2) != 0 && (material.m_LightmapFlags & 4) == 0;
}

// The sun's direction is mixed in because the sky's shaders receive it when the faces are
// rendered, so turning the sun must change the hash even if the material stays the same.
Hash128 ComputeSkyboxMaterialHash(const Material* material)
{
    return CombineHash128(ComputeMaterialContentHash(material), EmptyHash128(), DirectionHash(GISunDirection()));
}

// Hashes only the inputs that the current ambient mode uses, so editing a colour that the mode
// ignores doesn't change the result. The branch order matters: skybox mode without a material
// falls to the last branch and counts as a flat sky colour.
Hash128 ComputeEnvironmentHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return Hash128();
    const int32_t mode = settings->GetAmbientMode();
    const Material* skybox = settings->GetSkyboxMaterial();
    GIHashChain chain;
    if (mode == kAmbientSkybox && skybox != nullptr)
    {
        // Replaces the empty chain with one seeded by the material hash, so this must come before
        // any other value is added.
        chain = GIHashChain(ComputeSkyboxMaterialHash(skybox));
        chain.Value(settings->GetAmbientIntensity());
    }
    else if (mode == kAmbientTrilight)
    {
        chain.Value(GIColorToLinear(settings->GetAmbientSkyColor()));
        chain.Value(GIColorToLinear(settings->GetAmbientEquatorColor()));
        chain.Value(GIColorToLinear(settings->GetAmbientGroundColor()));
    }
    else
    {
        const ColorRGBAf& sky = settings->GetAmbientSkyColor();
        // A black sky adds nothing, whatever its alpha, leaving only the mode and the constant in
        // the hash.
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            chain.Value(GIColorToLinear(sky));
    }
    // Keeps modes apart when their other inputs happen to match.
    chain.Value(mode);
    chain.Value(kGIEnvironmentHashConstant);
    return chain.Result();
}

// Appends to lights without clearing it and returns how many were added by this call, not the
// length of the array.
int CollectRealtimeGILights(dynamic_array<Light*>& lights)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return 0;
    int added = 0;
    for (Light* light : manager->GetLights())
    {
        const GameObject* object = light->GetGameObjectPtr();
        // The null test on object must precede IsActiveInHierarchy. Writing the intensity test as
        // a negated comparison also rejects NaN, which a plain <= 0 test would let through.
        if (light->IsPersistent() || !light->GetEnabled() || object == nullptr || !object->IsActiveInHierarchy() ||
            !(light->GetSettings().m_Intensity > 0.0f) ||
            light->GetSharedLightData().GetLightmapBakeMode().lightmapBakeType != kLightBakeRealtime)
            continue;
        lights.push_back(light);
        ++added;
    }
    return added;
}

Hash128 ComputeGILightHash(Light& light)
{
    // Must stay ahead of the read of worldToLocal below, which is copied and hashed straight away.
    light.EnsureTransformDataCurrent();
    const SharedLightData& data = light.GetSharedLightData();
    const LightSettings& settings = data.settings;
    GIHashChain chain;
    chain.Value(settings.m_Type);
    Matrix4x4f worldToLocal = data.worldToLocal;
    // A directional light shines the same from anywhere, so the translation in elements 12 to 14
    // is cleared. Moving such a light then leaves its hash alone, while turning it still changes
    // the hash.
    if (settings.m_Type == kLightDirectional)
    {
        worldToLocal.m_Data[12] = 0.0f;
        worldToLocal.m_Data[13] = 0.0f;
        worldToLocal.m_Data[14] = 0.0f;
        worldToLocal.m_Data[15] = 1.0f;
    }
    chain.Value(MatrixHash(worldToLocal));
    chain.Value(settings.m_Type == kLightArea ? data.areaRange : settings.m_Range);
    chain.Value(settings.m_SpotAngle);
    chain.Value(settings.m_Color);
    // Unlike the matrix, the colour, intensity and other scalar settings are hashed bit for bit,
    // so even the smallest change in them gives a new hash.
    chain.Value(settings.m_Intensity);
    chain.Value(settings.m_BounceIntensity);
    chain.Value(settings.m_Shadows.m_Type);
    chain.Value(settings.m_ColorTemperature);
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    // These project-wide switches apply to all lights, so flipping one changes the hash of each.
    // Missing graphics settings count as both switches off.
    const uint8_t flags[2] = {static_cast<uint8_t>(graphics != nullptr && graphics->GetLightsUseLinearIntensity()),
                              static_cast<uint8_t>(graphics != nullptr && graphics->GetLightsUseColorTemperature())};
    chain.Value(flags);
    // Sixteen constant zero bytes, laid out without padding. They carry no information, yet they
    // advance the seeds, so removing them would change the hash of every light.
    const struct
    {
        int32_t words[2];
        int64_t wide;
    } zero = {};
    chain.Value(zero);
    return chain.Result();
}

void FillEnvironmentFlat(const ColorRGBAf& color, int size, float* buffer)
{
    if (size <= 0)
        return;
    const ColorRGBAf linear = GIColorToLinear(color);
    // For size 16 this is 6 × 256 = 1536 texels, so buffer must hold 6144 floats. Alpha is copied
    // from the colour, whereas ConvertFaceToEnvironment writes 1.
    const size_t texels = 6 * static_cast<size_t>(size) * static_cast<size_t>(size);
    for (size_t i = 0; i < texels; ++i)
    {
        buffer[4 * i + 0] = linear.r;
        buffer[4 * i + 1] = linear.g;
        buffer[4 * i + 2] = linear.b;
        buffer[4 * i + 3] = linear.a;
    }
}

namespace
{
// The sRGB curve from linear light, per channel (GammaToLinearSpace is its inverse).
float GIEnvironmentLinearToSRGB(float c)
{
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
} // namespace

// Converts one square face into its slice of the shared float buffer. Invalid input returns
// silently and leaves the buffer as it was.
void ConvertFaceToEnvironment(const GIEnvironmentFaces& faces, const void* image, int rowPitch, bool floats, int face,
                              bool gammaEncoded)
{
    if (faces.buffer == nullptr || image == nullptr || face < 0 || face >= 6 || faces.size <= 0)
        return;
    const int n = faces.size;
    // Faces lie one after another: with n = 4, face 2 starts at float 2 × 16 × 4 = 128.
    float* out = faces.buffer + static_cast<size_t>(face) * n * n * 4;
    for (int row = 0; row < n; ++row)
    {
        const uint8_t* line = static_cast<const uint8_t*>(image) + static_cast<size_t>(row) * static_cast<size_t>(rowPitch);
        for (int column = 0; column < n; ++column, out += 4)
        {
            for (int c = 0; c < 3; ++c)
            {
                // A, R, G, B: channel c + 1.
                float v = 0.0f;
                if (floats)
                    std::memcpy(&v, line + (static_cast<size_t>(column) * 4 + c + 1) * sizeof(float), sizeof(float));
                else
                    v = static_cast<float>(line[static_cast<size_t>(column) * 4 + c + 1]) / 255.0f;
                // The scale is applied to the gamma-encoded value, so linear input is encoded
                // first and both kinds of source respond to it alike. An encoded 0.25 with scale 2
                // becomes 0.5, about 0.214 in linear light, whereas unscaled it would be about
                // 0.051. The intensity is therefore not a linear multiplier.
                out[c] = GammaToLinearSpace(faces.scale * (gammaEncoded ? v : GIEnvironmentLinearToSRGB(v)));
            }
            out[3] = 1.0f;
        }
    }
}

namespace
{
constexpr int kGISkyboxHalfTargetFormat = 2; // half-float ARGB
constexpr int kGISkyboxByteTargetFormat = 0; // 8-bit ARGB
constexpr int kGISkyboxDepthBits = 16;
constexpr int kGISkyboxRenderUsageBit = 3;
// The six-face skybox's face (+z, -z, +x, -x, +y, -y) that each environment face (+X, -X, +Y, -Y, +Z, -Z) shows.
constexpr int kGISkyboxFaceOfCubeFace[6] = {2, 3, 4, 5, 0, 1};

// The skybox material when its shader can draw: its active subshader exists.
Material* GIResolvedSkybox(const RenderSettings& settings)
{
    Material* material = settings.GetSkyboxMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShader() : nullptr;
    // A null result sends ProcessSkybox to its flat sky colour when the mode is skybox.
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? material : nullptr;
}

// Reads the active N x N target back as A, R, G, B texels (floats or bytes), top row first: the device reads from
// the bottom row up.
bool ReadBackGISkyboxFace(GfxDevice& device, int size, bool floats, std::vector<uint8_t>& image)
{
    const size_t texels = static_cast<size_t>(size) * static_cast<size_t>(size);
    const size_t texelBytes = floats ? 16 : 4;
    std::vector<uint8_t> rgba(texels * texelBytes);
    ImageReference view(size, size, size * static_cast<int>(texelBytes),
                        floats ? GetRGBAFloatTextureFormat() : GetRGBA32TextureFormat(), rgba.data());
    if (!device.ReadbackImage(view, 0, 0, size, size, 0, 0))
        return false;
    image.resize(rgba.size());
    const size_t channelBytes = texelBytes / 4;
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column)
        {
            // Flips the rows, so for size 4 output row 0 comes from row 3. The copies below also
            // move alpha to the front, the channel order that ConvertFaceToEnvironment expects.
            const uint8_t* from = &rgba[(static_cast<size_t>(size - 1 - row) * size + column) * texelBytes];
            uint8_t* to = &image[(static_cast<size_t>(row) * size + column) * texelBytes];
            std::memcpy(to, from + 3 * channelBytes, channelBytes); // A
            std::memcpy(to + channelBytes, from, 3 * channelBytes); // R, G, B
        }
    return true;
}

// The skybox rendered into the six environment faces from the origin (90-degree views along the cube-face basis
// table), with the sun's direction for the sky's shaders; false when the device cannot render or no target can be
// had, the device state restored.
bool RenderGISkyboxFaces(Material& skybox, float scale, int size, float* buffer)
{
    if (!IsGfxDevice())
        return false;
    const Light* sun = nullptr;
    // GISunDirection would quietly return its fallback direction here, and the sky would be lit
    // from the wrong side, so rendering is refused instead. Having no sun at all is allowed and
    // does use the fallback.
    if (const Transform* transform = GISunTransform(&sun); transform != nullptr && !transform->HasHierarchy())
    {
        KORVA_WARNING_OBJECT(sun->GetInstanceID(),
                             "Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox.");
        return false;
    }
    // Half-float is preferred because it keeps sky values above 1, which the 8-bit fallback cuts
    // off.
    const bool floats = GetGraphicsCaps().IsFormatSupported(GetRenderTextureGraphicsFormat(kGISkyboxHalfTargetFormat, false),
                                                            kGISkyboxRenderUsageBit, 0);
    const GITemporaryTarget target(size, size, kGISkyboxDepthBits, floats ? kGISkyboxHalfTargetFormat : kGISkyboxByteTargetFormat,
                                   0);
    if (target.Get() == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    // The views are mirror images: the faces' winding flips.
    device.SetGlobalInvertCulling(true);
    Matrix4x4f projection;
    // A 90-degree view with aspect 1 covers exactly one cube face, so the six views meet without
    // gaps or overlap.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(Matrix4x4f::identity);
    const Vector3f sunDirection = GISunDirection();
    SetBuiltinVector(device, BuiltinVectorSlot("_WorldSpaceLightPos0"), sunDirection.x, sunDirection.y, sunDirection.z, 0.0f);
    SetBuiltinVector(device, BuiltinVectorSlot("_LightColor0"), 0.0f, 0.0f, 0.0f, 0.0f);
    // Tells the conversion whether the texels read back already carry the gamma curve. A wrong
    // answer would encode them twice or leave the encoding out.
    const bool gammaEncoded = (target.Get()->GetCreationFlags() & kRTFlagSRGB) != 0 || GetActiveColorSpace() != 1;
    const bool sixFaces = skybox.GetShader()->GetGlimstackShader()->GetActiveSubShader().GetPassCount() == 6;
    const GIEnvironmentFaces faces{buffer, size, scale};
    std::vector<uint8_t> image;
    bool read = true;
    // Faces converted before a failed readback remain in buffer, so its contents are complete only
    // when the function returns true.
    for (int face = 0; read && face < kShadowCubeFaceCount; ++face)
    {
        const Vector3f* rows = kShadowCubeFaceBases[face];
        Matrix4x4f view;
        view.SetBasisTransposed(rows[0], rows[1], rows[2]);
        device.SetViewMatrix(view);
        // All six faces share one target, so colour and depth from the previous face must be
        // cleared first.
        device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        if (sixFaces)
            DrawSkyboxFace(skybox, kGISkyboxFaceOfCubeFace[face]);
        else
            DrawSkyboxSphere(skybox);
        read = ReadBackGISkyboxFace(device, size, floats, image);
        if (read)
            ConvertFaceToEnvironment(faces, image.data(), size * (floats ? 16 : 4), floats, face, gammaEncoded);
    }
    device.SetGlobalInvertCulling(false);
    return read;
}
} // namespace

// Fills six faces of size × size RGBA floats according to the ambient mode: a rendered skybox, a
// flat sky colour, or three colours spread over the faces. False means the input or settings were
// missing or the skybox couldn't be rendered.
bool ProcessSkybox(int size, float* buffer)
{
    if (buffer == nullptr || size <= 0)
        return false;
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return false;
    if (Material* skybox = GIResolvedSkybox(*settings); settings->GetAmbientMode() == kAmbientSkybox && skybox != nullptr)
        return RenderGISkyboxFaces(*skybox, settings->GetAmbientIntensity(), size, buffer);
    if (settings->GetAmbientMode() != kAmbientTrilight)
    {
        FillEnvironmentFlat(settings->GetAmbientSkyColor(), size, buffer);
        return true;
    }
    // Clamps and then rounds to the nearest step: 0.5 becomes 128, and anything above 1 becomes
    // 255, so trilight colours brighter than 1 are limited here.
    const auto toByte = [](float c) { return static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const ColorRGBAf& equator = settings->GetAmbientEquatorColor();
    // Follows the face order +X, -X, +Y, -Y, +Z, -Z: the sky colour fills the top face, the ground
    // colour the bottom one, and the equator colour the four sides.
    const ColorRGBAf* faceColours[6] = {&equator, &equator, &settings->GetAmbientSkyColor(), &settings->GetAmbientGroundColor(),
                                        &equator, &equator};
    std::vector<uint8_t> image(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
    const GIEnvironmentFaces faces{buffer, size, 1.0f};
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBAf& colour = *faceColours[face];
        for (size_t texel = 0; texel < image.size(); texel += 4)
        {
            image[texel] = toByte(colour.a);
            image[texel + 1] = toByte(colour.r);
            image[texel + 2] = toByte(colour.g);
            image[texel + 3] = toByte(colour.b);
        }
        // The colours are still gamma-encoded, so they are only decoded, with a scale of 1: the
        // byte 128 ends up at about 0.216. The ambient intensity plays no part in this mode.
        ConvertFaceToEnvironment(faces, image.data(), size * 4, false, face, true);
    }
    return true;
}
