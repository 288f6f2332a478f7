// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Camera stacks: consecutive cameras of a camera list that draw into the same place (equal target key) render as
// one stack, and the stack's rendering state decides where they draw: straight into the target texture or the back
// buffer, or into an intermediate texture from the temporary pool (HDR, image filters, forced render textures,
// deferred rendering, dynamic resolution) that the image-filter step resolves into the target. No camera renders
// in stereo on this platform: only the mono target kinds (0, 1, 2) are reached. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class RenderTexture;
class Texture;

struct CameraTargetKey
{
    Rectf viewport;
    Texture* targetTexture = nullptr;
    int32_t targetTextureID = 0; // resolved again when the stack begins: an earlier stack may have destroyed it
    bool stereo = false;
    int32_t singlePassMode = 0;

    /// Stereo, viewport (exact) and target texture; the single-pass mode is not compared.
    bool operator==(const CameraTargetKey& other) const
    {
        return stereo == other.stereo && viewport == other.viewport && targetTexture == other.targetTexture;
    }
};

CameraTargetKey ComputeCameraTargetKey(const Camera& camera);

struct CameraStack
{
    CameraStack() : cameras(kMemRenderer) {}

    dynamic_array<int32_t> cameras; // instance IDs in render order
    CameraTargetKey key;
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
};

/// The stacks of the list's enabled cameras that resolve: a camera joins the stack of the camera before it when
/// their keys are equal. MSAA is dropped for deferred stacks and for quality anti-aliasing below 2; HDR needs the
/// active tier's HDR switch.
void BuildCameraStacks(const dynamic_array<int32_t>& cameraIDs, dynamic_array<CameraStack>& out);
/// 1 without multisampled render textures, else the quality level's anti-aliasing clamped to [1, 8].
int GetQualityAntiAliasing();
/// The colour format of a camera target: a renderable HDR format when the tier and `hdr` ask for one (the tier's
/// HDR mode first), 8 (ARGB2101010) for `flags` bit 0 clear when renderable, else 7 (the device default).
int GetCameraTargetColorFormat(bool hdr, bool deferred, uint32_t flags);

// Where a stack draws.
enum CameraTargetKind : int32_t
{
    kCameraTargetIntermediate = 0,
    kCameraTargetTexture = 1,
    kCameraTargetBackBuffer = 2,
};

class CameraStackRenderingState
{
public:
    CameraStackRenderingState() = default;
    /// Releases the textures it still holds.
    ~CameraStackRenderingState();
    CameraStackRenderingState(const CameraStackRenderingState&) = delete;
    CameraStackRenderingState& operator=(const CameraStackRenderingState&) = delete;

    void Reset();
    void BeginStack(const CameraStack& stack, bool firstStack);
    /// The one-camera stack of a standalone render; the camera's current target becomes the stack's.
    void BeginStandalone(Camera& camera);
    /// Hands the built-in textures and the intermediate target back to the pool.
    void ReleaseTextures();

    /// A camera of the stack that changes its target while it renders draws into the new one (null: the buffers
    /// or the back buffer) for the rest of the stack.
    void SetTargetOverride(Texture* texture) { m_Key.targetTexture = texture; }
    /// Called when `texture` is destroyed: the stack stops drawing into it instead of touching a freed texture.
    void ForgetTargetTexture(const Texture& texture)
    {
        if (m_Key.targetTexture == &texture)
            m_Key.targetTexture = nullptr;
    }

    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    bool IsLastCamera() const { return m_CurrentCamera == m_LastCamera; }
    int32_t GetTargetKind() const { return m_TargetKind; }
    /// The texture the current camera draws into: the target texture, null for the back buffer, or the
    /// intermediate target (taken from the pool on first use).
    RenderTexture* GetCurrentTarget();
    /// Where the image-filter step writes: see the target kinds; `intermediate` asks for the intermediate target.
    RenderTexture* GetImageEffectTarget(bool intermediate);
    /// The current camera's own target for the last resolve; null for the back buffer.
    RenderTexture* GetCameraTarget() const;
    /// Built-in texture `index` (0..19) from the pool, kept for the stack; index 1 is the active colour target.
    /// A pool that gives none logs a warning and stores null.
    RenderTexture* GetOrCreateBuiltinTexture(int index, int width, int height, int depthFormat, int colorFormat, int readWrite,
                                             uint32_t flags, int antiAliasing);
    RenderTexture* GetIntermediateTarget() const { return m_Intermediate; }
    /// Built-in texture `index` as taken so far; null when not taken or outside 0..19.
    RenderTexture* GetBuiltinTexture(int index) const
    {
        return index >= 0 && index < kBuiltinTextureCount ? m_BuiltinTextures[index] : nullptr;
    }

    static constexpr int kBuiltinTextureCount = 20;

private:
    int32_t CalculateTargetKind(const Camera& firstCamera) const;

    RenderTexture* m_BuiltinTextures[kBuiltinTextureCount] = {};
    RenderTexture* m_Intermediate = nullptr;
    int32_t m_TargetKind = kCameraTargetBackBuffer;
    Camera* m_CurrentCamera = nullptr;
    Camera* m_FirstCamera = nullptr;
    Camera* m_LastCamera = nullptr;
    CameraTargetKey m_Key;
    bool m_NeedsIntermediate = false;
    bool m_HDR = false;
    bool m_Deferred = false;
    bool m_MSAA = false;
    bool m_DynamicResolution = false;
    bool m_FirstStack = false;
};
