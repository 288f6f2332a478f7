// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Which OpenGL ES buffers a display needs: the system framebuffer the screen shows, a rendering-resolution target
// when the engine renders at another size, a multisample framebuffer resolved at present, and a depth buffer
// (depth and stencil packed where the context has it, 24-bit depth alone otherwise, none when the player turns
// depth and stencil off); where the engine renders, what present resolves and blits and whether it discards. Pure functions,
// inline so that the OpenGL ES half of the shell and the tests share them without a library between; any thread.
#pragma once

#include <cstdint>

/// The extension answers the buffers depend on.
struct DisplayExtensionsGLES
{
    bool discard = false;
    bool multisample = false;
    bool packedDepthStencil = false;
};

struct DisplayBufferRequestGLES
{
    int32_t systemWidth = 0;
    int32_t systemHeight = 0;
    int32_t targetWidth = 0; // the rendering size
    int32_t targetHeight = 0;
    int32_t msaaSamples = 0; // 0 or 1: none
    bool disableDepthAndStencil = false;
};

enum DisplayFramebufferGLES : int32_t
{
    kDisplayNoFramebuffer = -1,
    kDisplaySystemFramebuffer = 0,
    kDisplayTargetFramebuffer = 1,
    kDisplayMsaaFramebuffer = 2,
};

inline constexpr uint32_t kDisplayDepth24Stencil8 = 0x88F0; // GL_DEPTH24_STENCIL8
inline constexpr uint32_t kDisplayDepth24 = 0x81A6;         // GL_DEPTH_COMPONENT24

struct DisplayBufferPlanGLES
{
    bool target = false;                                      // a rendering-size colour buffer and framebuffer
    bool msaa = false;                                        // a multisample framebuffer
    uint32_t depthFormat = 0;                                 // 0: no depth buffer
    bool stencil = false;                                     // the depth buffer is also the stencil attachment
    int32_t depthOn = kDisplayNoFramebuffer;                  // the framebuffer the depth buffer is attached to
    int32_t renderingFramebuffer = kDisplaySystemFramebuffer; // where the engine renders
    int32_t resolveInto = kDisplayNoFramebuffer;              // the multisample framebuffer resolves into this one
    bool blitToSystem = false;                                // the target is drawn over the system framebuffer
    bool discard = false; // present discards what the GPU need not store: depth, stencil, resolved colour
};

/// OpenGL ES 3 has all three; OpenGL ES 2 asks `query` for each extension, in the order discard, multisample,
/// packed depth-stencil. Any other API answers none.
inline DisplayExtensionsGLES ChooseDisplayExtensionsGLES(int32_t api, bool (*query)(const char* name))
{
    DisplayExtensionsGLES extensions;
    if (api == 3)
    {
        extensions.discard = extensions.multisample = extensions.packedDepthStencil = true;
        return extensions;
    }
    if (api != 2 || query == nullptr)
        return extensions;
    extensions.discard = query("GL_EXT_discard_framebuffer");
    extensions.multisample = query("GL_APPLE_framebuffer_multisample");
    extensions.packedDepthStencil = query("GL_OES_packed_depth_stencil");
    return extensions;
}

inline DisplayBufferPlanGLES PlanDisplayBuffersGLES(const DisplayBufferRequestGLES& request,
                                                    const DisplayExtensionsGLES& extensions)
{
    DisplayBufferPlanGLES plan;
    plan.target = request.targetWidth != request.systemWidth || request.targetHeight != request.systemHeight;
    plan.msaa = extensions.multisample && request.msaaSamples > 1;
    plan.renderingFramebuffer = plan.msaa     ? kDisplayMsaaFramebuffer
                                : plan.target ? kDisplayTargetFramebuffer
                                              : kDisplaySystemFramebuffer;
    if (plan.msaa)
        plan.resolveInto = plan.target ? kDisplayTargetFramebuffer : kDisplaySystemFramebuffer;
    plan.blitToSystem = plan.target;
    plan.discard = extensions.discard;
    if (!request.disableDepthAndStencil)
    {
        plan.depthFormat = extensions.packedDepthStencil ? kDisplayDepth24Stencil8 : kDisplayDepth24;
        plan.stencil = extensions.packedDepthStencil;
        plan.depthOn = plan.renderingFramebuffer;
    }
    return plan;
}
