// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Framebuffers of one GL context: render-target setups become framebuffer objects cached by their attachments;
// a new target is pending until the next draw, clear or copy (Prepare), viewport and scissor follow the bound
// framebuffer, don't-care loads and stores become invalidation (or a full clear where invalidation is off), and
// framebuffers whose surfaces are destroyed are forgotten. Render thread only; one per context.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"

class GfxDeviceGLES;

// The GLES part that follows every RenderSurfaceBase of this device.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    int32_t* sharedCount; // shared by surfaces that alias the same GL objects
    uint32_t renderBuffer;
    GraphicsFormat format;
    uint32_t stencilRenderBuffer;
};

// External and failed surfaces (kSurfaceCreateFailed) have no GL storage of their own.
constexpr uint32_t kSurfaceNoStorage = kSurfaceCreateFailed;

inline const RenderSurfaceGLES* AsGLES(const RenderSurfaceBase* surface)
{
    return static_cast<const RenderSurfaceGLES*>(surface);
}
inline RenderSurfaceGLES* AsGLES(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

struct FramebufferKeyGLES
{
    uint32_t colorCount;
    uint32_t colorTextures[kMaxColorRenderTargets];
    uint32_t colorRenderBuffers[kMaxColorRenderTargets];
    uint32_t depthTexture;
    uint32_t depthRenderBuffer;
    uint32_t stencilRenderBuffer;
    int32_t mipLevel;
    int32_t depthSlice;
    int32_t cubeFace;
    uint8_t hasDepth;
    uint8_t padding[3];

    bool operator<(const FramebufferKeyGLES& other) const;
    bool operator==(const FramebufferKeyGLES& other) const;
};
FramebufferKeyGLES MakeFramebufferKey(const RenderTargetSetup& setup);

/// Zeroes the setup and sets one colour surface (count 1 when given) and the depth surface, cube face -1.
void InitRenderTargetSetup(RenderTargetSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth);

class FrameBufferGLES
{
public:
    FrameBufferGLES(GfxDeviceGLES& device, GLESApi& api);
    ~FrameBufferGLES();

    GLContextObject GetOrCreate(const RenderTargetSetup& setup);
    void SetPendingTarget(const RenderTargetSetup& setup);
    /// Applies a pending setup; `covered` tells that a clear of the whole target follows at once.
    void Prepare(bool covered);
    void MakeCurrent(bool backBuffer);
    void SetViewport(const RectInt& rect);
    void SetScissor(const RectInt& rect);
    void InvalidateAttachments(const bool colorMask[kMaxColorRenderTargets], bool depth, bool separateStencil);
    void DiscardStoresOfCurrent();
    void BeginFrame();
    void EndOfFrameDiscard(bool separateStencil);
    void Invalidate();
    void UseBackBuffer() { MakeCurrent(true); }
    /// Enters a framebuffer made outside the device as the back buffer and default framebuffer.
    void RegisterExternalFramebuffer(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth, uint32_t framebuffer,
                                     void* context);
    void RegisterFramebuffer(const RenderTargetSetup& setup, uint32_t framebuffer, void* context);
    /// Rebuilds the back-buffer records around the default framebuffer; answers them through the out pointers.
    void SetBackBuffer(RenderSurfaceBase** outColor, RenderSurfaceBase** outDepth);
    GLContextObject GetOrCreateForSurface(RenderSurfaceBase* color, int mipLevel = 0);
    /// The framebuffer of a depth surface alone (no colour attachment), made on first use.
    GLContextObject GetOrCreateForDepth(RenderSurfaceBase* depth);
    void OnSurfaceDestroyed(RenderSurfaceBase* surface);
    /// For a context that is not current: drops the surface from the pending and current setups and queues its
    /// framebuffers for deletion when this context becomes current again (`SetBackBuffer`).
    void ForgetSurface(RenderSurfaceBase* surface);
    void Revalidate();
    void ClearCache();
    void Clear(uint32_t flags, const float color[4], float depth, int stencil);
    void LowLevelClear(bool color, bool depth, bool stencil, const float colorValue[4], float depthValue, int stencilValue);
    // Called wherever a draw, copy or blit may write stencil: a cleared stencil is no longer known to hold its value.
    void ForgetClearedStencil() { m_ClearedStencilSurface = nullptr; }
    /// Generates the mips of the queued surfaces and empties the queue.
    void GeneratePendingMips();
    /// The context's blit program, prepared (keeping alpha) on first use.
    BlitProgramGLES& GetBlitResources();

    const RenderTargetSetup& GetPendingSetup() const { return m_Pending; }
    const RenderTargetSetup& GetCurrentSetup() const { return m_Current; }
    const GLContextObject& GetCurrentFramebuffer() const { return m_CurrentFramebuffer; }
    const GLContextObject& GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    bool IsPendingChanged() const { return m_PendingChanged; }
    RenderSurfaceGLES* GetBackBufferColor() { return &m_BackBufferColor; }
    RenderSurfaceGLES* GetBackBufferDepth() { return &m_BackBufferDepth; }
    size_t GetCachedFramebufferCount() const { return m_Cache.size(); }
    uint8_t* GetStoreActions() { return m_StoreActions; }

private:
    void ApplyViewportAndScissor();
    void AttachTexture(uint32_t target, uint32_t attachment, RenderSurfaceBase* surface, uint32_t name, uint32_t textureTarget,
                       int mipCount, const RenderTargetSetup& setup);
    void RebuildBackBufferSetup();

    GfxDeviceGLES& m_Device;
    GLESApi& m_Api;
    std::map<FramebufferKeyGLES, GLContextObject> m_Cache;
    RenderTargetSetup m_BackBufferSetup;
    RenderTargetSetup m_Current;
    GLContextObject m_CurrentFramebuffer;
    RectInt m_GLViewport;
    RectInt m_GLScissor;
    bool m_CurrentValid = false;
    RenderTargetSetup m_Pending;
    GLContextObject m_PendingFramebuffer;
    RectInt m_WantedViewport;
    RectInt m_WantedScissor;
    bool m_PendingValid = false;
    uint8_t m_LoadActions[kMaxColorRenderTargets + 1];
    uint8_t m_StoreActions[kMaxColorRenderTargets + 1];
    bool m_PendingChanged = false;
    GLContextObject m_DefaultFramebuffer{0, kNoGLContext};
    RenderSurfaceGLES m_BackBufferColor;
    RenderSurfaceGLES m_BackBufferDepth;
    GLContextObject m_ResolveFramebuffer;
    BlitProgramGLES m_Blit;
    // Surfaces whose mips are generated automatically: filled when they become the current target, generated at
    // the next target change.
    std::vector<RenderSurfaceBase*> m_MipQueue;
    // Objects of surfaces destroyed while another context was current: texture ids and render buffers whose
    // cached framebuffers are deleted at the next SetBackBuffer.
    std::vector<uint32_t> m_ForgottenTextures;
    std::vector<uint32_t> m_ForgottenRenderBuffers;
    // The depth-stencil surface whose whole stencil holds m_ClearedStencilValue since an unscissored clear, until
    // anything may have written it. A clear of that stencil to the same value is skipped: the overlay canvas clears the
    // stencil the camera has just cleared, and a stencil-only clear reads and rewrites every packed depth-stencil texel.
    const RenderSurfaceBase* m_ClearedStencilSurface = nullptr;
    int m_ClearedStencilValue = 0;
};
