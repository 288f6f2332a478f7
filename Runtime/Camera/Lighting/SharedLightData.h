// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The settings of one light and the values derived from them, in a reference-counted record that culling
// snapshots and drawing jobs read while the main thread goes on. The owning Light never writes a record another
// holder still references: it copies it first (Light::UnshareLightData), so a snapshot stays stable.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Threads/SharedObject.h"

class RenderEventsContext;
class RenderingCommandBuffer;
class Texture;
struct ShaderGlobalContext;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightShadows : int32_t
{
    kShadowsNone = 0,
    kShadowsHard = 1,
    kShadowsSoft = 2,
};

enum LightRenderMode : int32_t
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,    // always per pixel
    kLightRenderNotImportant = 2, // never per pixel
};

// The points of a light's rendering where its command buffers run.
enum LightRenderEvent : int32_t
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
    kLightRenderEventCount = 6,
};

// Which shadow passes a command buffer of events 4 and 5 runs around (its attachment mask): bits 0 to 5 a point
// light's cube faces in face order, 6 to 9 the directional cascades 0 to 3, 10 a spot light's view.
enum ShadowPassMask : int32_t
{
    kShadowPassPointFaces = 63,
    kShadowPassDirectionalCascade0 = 1 << 6,
    kShadowPassDirectionalCascades = 960,
    kShadowPassSpot = 1 << 10,
    kShadowPassAll = kShadowPassPointFaces | kShadowPassDirectionalCascades | kShadowPassSpot,
};

// lightmapBakeType values.
enum LightmapBakeType : int32_t
{
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
    kLightBakeRealtime = 4,
};

struct LightShadowSettings
{
    int32_t m_Type = kShadowsNone;
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_CustomResolution, "m_CustomResolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
        transfer.Transfer(m_NearPlane, "m_NearPlane");
    }
};

struct LightmapBakeMode
{
    int32_t lightmapBakeType = kLightBakeRealtime;
    int32_t mixedLightingMode = 2;

    static const char* GetTypeString() { return "LightmapBakeMode"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lightmapBakeType, "lightmapBakeType");
        transfer.Transfer(mixedLightingMode, "mixedLightingMode");
    }
};

// What the light baker recorded about the light; set at construction only, never by a reset.
struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    LightmapBakeMode lightmapBakeMode;
    bool isBaked = false;

    static const char* GetTypeString() { return "LightBakingOutput"; }
    /// Version 2. A type-tree read of version 1 data converts the stored "lightmapBakeMask".
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    /// The conversion of a version 1 bake mask: bit 0 (with bit 17: mixed, mode 0; else realtime), bit 1
    /// baked, bit 2 mixed mode 1, bit 3 mixed mode 2, each marking the light baked; no bit of 0..3: unchanged.
    void UpgradeFromBakeMask(int32_t mask);
};

// Per-light values for vertex lighting, recomputed with the derived values.
struct VertexLightRecord
{
    Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};      // world position (w 1), or the forward axis (w 0) of directional lights
    Vector4f spotDirection{1.0f, 0.0f, 0.0f, 0.0f}; // forward axis of spot lights
    Vector4f color{0.0f, 0.0f, 0.0f, 0.0f};         // final colour, gamma encoded in the gamma colour space
    float range = 0.0f;
    float quadraticAttenuation = 0.0f; // 25 / range²
    float spotAngle = -1.0f;           // degrees; -1 for every type but spot
    int32_t type = kLightPoint;
};

// The stored settings of a light. Defaults are those of a reset.
struct LightSettings
{
    int32_t m_Type = kLightPoint;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f}; // authored in gamma space
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f; // full cone angle, degrees
    float m_CookieSize = 10.0f;
    LightShadowSettings m_Shadows;
    PPtr<Texture> m_Cookie;
    bool m_DrawHalo = false;
    LightBakingOutput m_BakingOutput;
    int32_t m_RenderMode = kLightRenderAuto;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_Lightmapping = 4;
    int32_t m_LightShadowCasterMode = 0;
    Vector2f m_AreaSize{1.0f, 1.0f};
    float m_BounceIntensity = 1.0f;
    float m_ColorTemperature = 6570.0f;
    bool m_UseColorTemperature = false;
};

class SharedLightData : public ThreadSharedObject<SharedLightData>
{
public:
    // The realtime GI runtime's light falloff table (LightAttenuation.h); one per process.
    class KorvaInputLightFalloffTable;

    /// A record with reset settings and identity matrices; reference count 1.
    explicit SharedLightData(MemLabelId label);
    /// The copy-on-write copy: settings and derived values of `other`, its own falloff-table reference, the same
    /// command buffers (each gains a reference) and reference count 1.
    SharedLightData(MemLabelId label, const SharedLightData& other);
    ~SharedLightData() override;

    /// The defaults of a new light (baking output, cookie and instance ID kept) and their derived values; the
    /// cookie-present flag and its texture binding cleared.
    void Reset();
    /// Repairs the settings (see LightSettings' ranges); non-finite numbers first become their reset values so that
    /// none reaches a shader parameter. Unsuitable cookies are dropped, non-square spot cookies with an error
    /// naming `ownerID`. Main thread.
    void CheckConsistency(InstanceID ownerID);
    /// Every non-finite float setting becomes its reset value (the setters' and the consistency check's first step).
    void ReplaceNonFiniteSettings();
    /// Final colour, spot cone terms, vertex-light record and area range, from the settings and matrices.
    /// `linearIntensity`: the graphics settings' lights-use-linear-intensity setting; `colorSpace` 0 gamma, 1
    /// linear, -1 undetermined.
    void Precompute(bool linearIntensity, int colorSpace);
    /// Stores the light's matrices: local-to-world and the world-to-local without scale.
    void SetMatrices(const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocalNoScale);
    /// Resolves the cookie (main thread) into the cookie-present flag and the texture binding.
    void RefreshCookieBinding();
    /// The light's lighting bake mode: area lights report baked, lights not baked report realtime.
    LightmapBakeMode GetLightmapBakeMode() const;
    /// Attaches `buffer` (its count raised) to `event` (LightRenderEvent) with `mask` (ShadowPassMask bits; -1 every
    /// pass). An event outside 0..5 logs an error and attaches nothing. Main thread, sole owner of the record.
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask);
    /// Detaches every command buffer (the light's destruction); the record may be shared.
    void ReleaseCommandBuffers();
    int CountCommandBuffers() const;
    /// Runs the command buffers of `event` whose mask shares a bit with `mask`, with `context`. Render loop.
    void ExecuteCommandBuffers(int32_t event, int32_t mask, ShaderGlobalContext& context) const;
    /// Whether lightmapped renderers stay out of this light's shadow casters: always for a light whose shadows are
    /// fully baked (area, baked, or mixed in mode 1), never without an occlusion mask channel, otherwise by the
    /// shadow caster mode (0 the given default, 1 yes, others no). Any thread.
    bool HasShadowsFromNonLightmappedOnly(bool defaultValue) const;

    LightSettings settings;
    InstanceID ownerID = 0;
    ColorRGBAf finalColor{1.0f, 1.0f, 1.0f, 1.0f}; // linear colour times intensity
    float cotanHalfSpotAngle = 0.0f;
    float invCosHalfSpotAngle = 0.0f;
    float areaRange = 0.0f; // the range area lights light up to
    VertexLightRecord vertexLight;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal; // rigid, without scale
    bool hasCookie = false;
    TextureID cookieTexture;                             // device texture of the cookie; invalid without one
    int32_t cookieDimension = 0;                         // texture dimension of the cookie (2 2D, 4 cube)
    KorvaInputLightFalloffTable* falloffTable = nullptr; // +1 ref while set; null without a GI runtime
    RenderEventsContext* commandBuffers = nullptr;       // owned; null until a command buffer is attached

private:
    void ComputeSpotTerms();
};

/// The linear-to-gamma curve the lighting code uses (values above 1 use the power 1/2.2).
float LightLinearToGamma(float value);
/// Intensity stored by data of version 5 or older: doubled, then through the linear-to-gamma curve in the linear
/// colour space (`colorSpace` 1).
float UpgradeLegacyLightIntensity(float intensity, int colorSpace);

template <class TransferFunction> void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(probeOcclusionLightIndex, "probeOcclusionLightIndex");
    transfer.Transfer(occlusionMaskChannel, "occlusionMaskChannel");
    transfer.Transfer(lightmapBakeMode, "lightmapBakeMode");
    transfer.Transfer(isBaked, "isBaked");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(1))
        {
            probeOcclusionLightIndex = -1;
            occlusionMaskChannel = -1;
            lightmapBakeMode.lightmapBakeType = kLightBakeRealtime;
            isBaked = false;
            int32_t mask = 0;
            transfer.Transfer(mask, "lightmapBakeMask");
            UpgradeFromBakeMask(mask);
        }
    }
}
