// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/CameraStacks.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Groups a camera list into runs that share a target, then tracks, for the run being rendered,
// which texture to draw into. BuildCameraStacks merges the settings of neighbouring cameras into
// plain stack records; BeginStack copies one record into the rendering state, looks its objects up
// again by ID and fixes the target kind. BeginStandalone fills the same fields straight from a
// single camera. The target getters then branch on that kind and take pool textures on demand.
// Neither begin call returns textures already held, so ReleaseTextures or Reset has to run between
// stacks, or the next one inherits them.
constexpr uint32_t kStackRenderableUsage = 1u << 3;
constexpr int kStackDepthBits = 24;
constexpr int kStackFormatHalfFloat = 48;   // graphics format of half-float RGBA
constexpr int kStackFormatPackedFloat = 74; // graphics format of packed 11/11/10 float
constexpr int kStackFormat2101010 = 75;
constexpr int kStackRenderTextureHalf = 2;
constexpr int kStackRenderTexturePackedFloat = 22;
constexpr int kStackRenderTexture2101010 = 8;
constexpr int kStackRenderTextureDefault = 7;

bool StackFormatRenderable(int graphicsFormat)
{
    return GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(graphicsFormat), kStackRenderableUsage, 0);
}

const TierGraphicsSettings* StackActiveTier()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const int tier = GetGraphicsCaps().shaderTier;
    // A shader tier outside the table falls back to entry 0, so the index stays in range.
    return &settings->GetTierSettings(tier >= 0 && tier < kGraphicsTierCount ? tier : 0);
}

bool StackTierUsesHDR()
{
    const TierGraphicsSettings* tier = StackActiveTier();
    return tier != nullptr && tier->useHDR;
}

bool StackIsDeferred(const Camera& camera)
{
    const int32_t path = camera.CalculateRenderingPath();
    // Paths 2 and 3 count as deferred; every other value is treated as not deferred.
    return path == 2 || path == 3;
}

bool StackDynamicResolution(const Camera& camera)
{
    return camera.GetAllowDynamicResolution() && GetGraphicsCaps().hasDynamicResolution != 0;
}
} // namespace

CameraTargetKey ComputeCameraTargetKey(const Camera& camera)
{
    CameraTargetKey key;
    key.viewport = camera.GetNormalizedViewportRect();
    key.targetTexture = camera.GetTargetTexture();
    // An ID of 0 records that the camera has no target texture.
    key.targetTextureID = key.targetTexture != nullptr ? key.targetTexture->GetInstanceID() : 0;
    key.stereo = camera.GetStereoEnabled();
    key.singlePassMode = camera.GetSinglePassStereoMode();
    return key;
}

int GetQualityAntiAliasing()
{
    if (GetGraphicsCaps().hasMultisampledRenderTextures == 0)
        return 1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int samples = quality != nullptr && !quality->GetLevels().empty() ? quality->GetCurrent().antiAliasing : 0;
    // Missing settings or an empty level list give 0 above, which the clamp raises to 1; a setting
    // of 16 comes back as 8.
    return std::clamp(samples, 1, 8);
}

int GetCameraTargetColorFormat(bool hdr, bool deferred, uint32_t flags)
{
    const TierGraphicsSettings* tier = StackActiveTier();
    // On renderer 8 a deferred camera skips the HDR formats entirely, whatever the tier asks for.
    const bool deferredOnKind8 = static_cast<int>(GetGfxDevice().GetRenderer()) == 8 && deferred;
    if (tier != nullptr && tier->useHDR && hdr && !deferredOnKind8)
    {
        if (tier->hdrMode == 1 && StackFormatRenderable(kStackFormatHalfFloat))
            return kStackRenderTextureHalf;
        if (tier->hdrMode == 2 && StackFormatRenderable(kStackFormatPackedFloat))
            return kStackRenderTexturePackedFloat;
        // Half float is also the fallback for the other modes: with mode 2 and no renderable
        // packed float, the result is still 2 if half float renders. Mode 1 without half float
        // does not try packed float and drops to the non-HDR choices below.
        if (StackFormatRenderable(kStackFormatHalfFloat))
            return kStackRenderTextureHalf;
    }
    if ((flags & 1u) == 0 && StackFormatRenderable(kStackFormat2101010))
        return kStackRenderTexture2101010;
    return kStackRenderTextureDefault;
}

void BuildCameraStacks(const dynamic_array<int32_t>& cameraIDs, dynamic_array<CameraStack>& out)
{
    out.clear();
    const bool tierHDR = StackTierUsesHDR();
    const int antiAliasing = GetQualityAntiAliasing();
    bool havePrevious = false;
    CameraTargetKey previous{};
    // Only neighbours are merged, which keeps the render order: targets A, A, B, A give three
    // stacks, not two.
    for (int32_t id : cameraIDs)
    {
        Object* object = InstanceIDToObject(id);
        if (object == nullptr || !object->Is<Camera>())
            continue;
        const Camera& camera = static_cast<const Camera&>(*object);
        // Skipped entries leave the previous key alone, so a disabled camera between two with
        // equal keys does not split their stack.
        if (!camera.GetEnabled())
            continue;
        const CameraTargetKey key = ComputeCameraTargetKey(camera);
        // The flag forces a stack for the first accepted camera even if its key equals the default
        // one; without it, out.back() could be called on an empty array.
        if (!havePrevious || !(key == previous))
            out.emplace_back();
        havePrevious = true;
        previous = key;
        CameraStack& stack = out.back();
        stack.cameras.push_back(id);
        // Settings are OR-ed across the stack because its cameras share one target: a single
        // camera with image filters marks the whole stack.
        stack.needsIntermediate |= !camera.GetImageFilters().IsEmpty() || camera.GetForceIntoRT();
        stack.hdr |= camera.GetHDR();
        stack.msaa |= camera.GetAllowMSAA();
        stack.dynamicResolution |= StackDynamicResolution(camera);
        stack.deferred |= StackIsDeferred(camera);
        // The last camera's key stays. It equals the earlier ones in all compared fields, but the
        // single-pass mode may differ.
        stack.key = key;
    }
    for (CameraStack& stack : out)
    {
        // This waits until every camera is merged, since a later deferred camera must also cancel
        // the MSAA an earlier one asked for.
        if (stack.deferred || antiAliasing < 2)
            stack.msaa = false;
        stack.hdr = stack.hdr && tierHDR;
    }
}

CameraStackRenderingState::~CameraStackRenderingState()
{
    ReleaseTextures();
}

void CameraStackRenderingState::Reset()
{
    ReleaseTextures();
    m_TargetKind = kCameraTargetBackBuffer;
    m_CurrentCamera = m_FirstCamera = m_LastCamera = nullptr;
    m_Key = CameraTargetKey();
    m_NeedsIntermediate = m_HDR = m_Deferred = m_MSAA = m_DynamicResolution = m_FirstStack = false;
}

void CameraStackRenderingState::BeginStack(const CameraStack& stack, bool firstStack)
{
    m_NeedsIntermediate = stack.needsIntermediate;
    m_HDR = stack.hdr;
    m_Deferred = stack.deferred;
    m_MSAA = stack.msaa;
    m_DynamicResolution = stack.dynamicResolution;
    m_FirstStack = firstStack;
    m_Key = stack.key;
    // The stacks are built before any camera renders; a texture destroyed since then is drawn into no more.
    Object* target = InstanceIDToObject(stack.key.targetTextureID);
    // The pointer in the copied key may be stale, so it is replaced by the result of the ID lookup
    // and never dereferenced before that.
    m_Key.targetTexture = target != nullptr && target->Is<Texture>() ? static_cast<Texture*>(target) : nullptr;
    // Cameras are held by ID too, so one destroyed since the stacks were built becomes null here.
    auto cameraOf = [](int32_t id)
    {
        Object* object = InstanceIDToObject(id);
        return object != nullptr && object->Is<Camera>() ? static_cast<Camera*>(object) : nullptr;
    };
    m_FirstCamera = stack.cameras.empty() ? nullptr : cameraOf(stack.cameras.front());
    m_LastCamera = stack.cameras.empty() ? nullptr : cameraOf(stack.cameras.back());
    m_CurrentCamera = m_FirstCamera;
    // Needs the key and the flags set above. If the first camera is gone, the kind falls back to
    // the back buffer.
    m_TargetKind = m_FirstCamera != nullptr ? CalculateTargetKind(*m_FirstCamera) : kCameraTargetBackBuffer;
}

void CameraStackRenderingState::BeginStandalone(Camera& camera)
{
    m_FirstStack = true;
    m_NeedsIntermediate = !camera.GetImageFilters().IsEmpty() || camera.GetForceIntoRT();
    m_HDR = camera.GetHDR() && StackTierUsesHDR();
    m_Deferred = StackIsDeferred(camera);
    // Same rule as in BuildCameraStacks; it reads m_Deferred, which therefore has to be assigned
    // first.
    m_MSAA = !m_Deferred && camera.GetAllowMSAA() && GetQualityAntiAliasing() > 1;
    m_DynamicResolution = StackDynamicResolution(camera);
    m_Key = ComputeCameraTargetKey(camera);
    m_CurrentCamera = m_FirstCamera = m_LastCamera = &camera;
    m_TargetKind = CalculateTargetKind(camera);
}

// Decides from m_Key and the setting flags alone, so both must be filled in before the call. The
// result is stored once per stack; a later SetTargetOverride changes the texture but not the kind.
int32_t CameraStackRenderingState::CalculateTargetKind(const Camera& firstCamera) const
{
    (void)firstCamera;
    if (const RenderTexture* target = m_Key.targetTexture != nullptr && m_Key.targetTexture->Is<RenderTexture>()
                                          ? static_cast<const RenderTexture*>(m_Key.targetTexture)
                                          : nullptr)
    {
        const int format = target->GetColorFormat();
        // An HDR stack aimed at a non-HDR render texture draws into an intermediate instead,
        // except for formats 9, 1 and 3.
        if (!IsHDRRenderTextureFormat(format) && format != 9 && format != 1 && format != 3 && m_HDR)
            return kCameraTargetIntermediate;
        // A deferred stack does not draw straight into a multisampled target.
        if (m_Deferred && target->GetAntiAliasing() > 1)
            return kCameraTargetIntermediate;
        // Image filters and a forced render texture are not considered in this branch; they matter
        // further down, when there is no target texture.
        return kCameraTargetTexture;
    }
    if (m_Key.targetTexture != nullptr)
        return kCameraTargetTexture;
    // No target buffers exist on this platform: the explicit colour count is always 0.
    if (m_NeedsIntermediate || m_HDR || m_Deferred || m_DynamicResolution)
        return kCameraTargetIntermediate;
    return kCameraTargetBackBuffer;
}

RenderTexture* CameraStackRenderingState::GetCurrentTarget()
{
    switch (m_TargetKind)
    {
    case kCameraTargetTexture:
        // A target that is not a RenderTexture yields null, although its kind is still the texture
        // kind.
        return m_Key.targetTexture != nullptr && m_Key.targetTexture->Is<RenderTexture>()
                   ? static_cast<RenderTexture*>(m_Key.targetTexture)
                   : nullptr;
    case kCameraTargetBackBuffer:
        return nullptr;
    default:
        break;
    }
    // Format, sample count and scaling flag are settled on first use and kept until
    // ReleaseTextures. If the pool returns null, the next call asks again.
    if (m_Intermediate == nullptr)
    {
        const int antiAliasing = m_MSAA ? GetQualityAntiAliasing() : 1;
        const uint32_t flags = m_DynamicResolution ? kTempBufferDynamicScale : 0u;
        // The final argument 1 to GetCameraTargetColorFormat rules out the 2101010 format, so a
        // non-HDR stack gets the default, 7.
        m_Intermediate = GetRenderBufferManager().GetTempBuffer(
            -1, -1, kStackDepthBits, GetCameraTargetColorFormat(m_HDR, m_Deferred, 1), 0, flags, antiAliasing);
    }
    return m_Intermediate;
}

RenderTexture* CameraStackRenderingState::GetImageEffectTarget(bool intermediate)
{
    switch (m_TargetKind)
    {
    case kCameraTargetBackBuffer:
        return nullptr;
    case kCameraTargetTexture:
        return GetCurrentTarget();
    default:
        // Earlier cameras keep writing to the intermediate so that the next one draws on top of
        // their result; the last camera's final step goes to its own target, where null means the
        // back buffer.
        if (!intermediate && IsLastCamera())
            return GetCameraTarget();
        return GetCurrentTarget();
    }
}

RenderTexture* CameraStackRenderingState::GetCameraTarget() const
{
    if (m_TargetKind == kCameraTargetBackBuffer || m_CurrentCamera == nullptr)
        return nullptr;
    // Reads the camera's own target rather than m_Key, so an override set on the stack is not seen
    // here.
    Texture* target = m_CurrentCamera->GetTargetTexture();
    return target != nullptr && target->Is<RenderTexture>() ? static_cast<RenderTexture*>(target) : nullptr;
}

RenderTexture* CameraStackRenderingState::GetOrCreateBuiltinTexture(int index, int width, int height, int depthFormat,
                                                                    int colorFormat, int readWrite, uint32_t flags,
                                                                    int antiAliasing)
{
    if (index < 0 || index >= kBuiltinTextureCount)
        return nullptr;
    // This texture is not stored in the array, so ReleaseTextures never hands it to the pool.
    if (index == 1)
        return RenderTexture::GetActive(0);
    // The size and format arguments count only on the first request: after index 3 is taken at
    // 256x256, asking for 128x128 returns the 256x256 texture.
    if (m_BuiltinTextures[index] != nullptr)
        return m_BuiltinTextures[index];
    if (m_DynamicResolution)
        flags |= kTempBufferDynamicScale;
    // Depth format 0 gives no depth, 1 gives 16 bits, and anything else gives 24.
    const int depthBits = depthFormat == 0 ? 0 : (depthFormat == 1 ? 16 : 24);
    RenderTexture* texture = GetRenderBufferManager().GetTempBufferWithVolumeDepth(width, height, 1, depthBits, colorFormat,
                                                                                   readWrite, flags, antiAliasing, 0);
    if (texture == nullptr)
        KORVA_WARNING("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)",
                      index, width, height, colorFormat, depthFormat);
    // A null stored here leaves the slot empty, so a later request for the same index tries the
    // pool again.
    m_BuiltinTextures[index] = texture;
    return texture;
}

void CameraStackRenderingState::ReleaseTextures()
{
    RenderBufferManager& pool = GetRenderBufferManager();
    for (RenderTexture* texture : m_BuiltinTextures)
        if (texture != nullptr)
            pool.ReleaseTempBuffer(texture);
    if (m_Intermediate != nullptr)
        pool.ReleaseTempBuffer(m_Intermediate);
    // Clearing the pointers makes a repeated call harmless, as when the destructor runs after
    // Reset: no texture is returned to the pool twice.
    std::fill(std::begin(m_BuiltinTextures), std::end(m_BuiltinTextures), nullptr);
    m_Intermediate = nullptr;
}
