// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/iOS/DisplayBufferPlan.h"

namespace
{
std::vector<std::string> s_AskedExtensions;
// Says yes to every name except packed depth-stencil, so a test can tell a granted extension from
// a refused one.
bool OnlyDiscardAndMultisample(const char* name)
{
    s_AskedExtensions.push_back(name);
    return std::strcmp(name, "GL_OES_packed_depth_stencil") != 0;
}
} // namespace

TEST(DisplayBufferPlan, OpenGLES2AsksForEachExtensionInOrder)
{
    s_AskedExtensions.clear();
    const DisplayExtensionsGLES es2 = ChooseDisplayExtensionsGLES(2, &OnlyDiscardAndMultisample);
    EXPECT_TRUE(es2.discard);
    EXPECT_TRUE(es2.multisample);
    EXPECT_FALSE(es2.packedDepthStencil);
    EXPECT_EQ(s_AskedExtensions, (std::vector<std::string>{"GL_EXT_discard_framebuffer", "GL_APPLE_framebuffer_multisample",
                                                           "GL_OES_packed_depth_stencil"}));
    // For version 3 the query must not be called at all: packed depth-stencil comes out true
    // although the query would refuse it, and the list stays empty.
    s_AskedExtensions.clear();
    const DisplayExtensionsGLES es3 = ChooseDisplayExtensionsGLES(3, &OnlyDiscardAndMultisample);
    EXPECT_TRUE(es3.discard && es3.multisample && es3.packedDepthStencil);
    EXPECT_TRUE(s_AskedExtensions.empty());
}

TEST(DisplayBufferPlan, BuffersFollowSizeSamplesAndDepthSettings)
{
    DisplayExtensionsGLES es3;
    es3.discard = es3.multisample = es3.packedDepthStencil = true;
    DisplayExtensionsGLES es2NoPacked;
    // Packed depth-stencil is left at its default of false, which gives the OpenGL ES 2 case a
    // 24-bit depth buffer and no stencil.
    es2NoPacked.discard = es2NoPacked.multisample = true;
    struct Case
    {
        const char* what;
        // In the braces below: the system width and height, the target width and height, the
        // samples, and whether depth and stencil are disabled.
        DisplayBufferRequestGLES request;
        DisplayExtensionsGLES extensions;
        // In the braces below: target, msaa, depthFormat, stencil, depthOn, renderingFramebuffer,
        // resolveInto and blitToSystem.
        DisplayBufferPlanGLES plan;
    };
    // In the 75 % case 750 * 0.75 = 562.5 becomes 563 and 1334 * 0.75 = 1000.5 becomes 1001. That
    // differs from the screen, so the frame goes from the multisampled framebuffer to the target
    // by a resolve and on to the system by a blit. At screen size the resolve goes straight to the
    // system and no blit follows. In the last case the 4 samples are dropped for want of the
    // extension.
    const Case cases[] = {
        {"screen size without multisampling",
         {750, 1334, 750, 1334, 0, false},
         es3,
         {false, false, kDisplayDepth24Stencil8, true, kDisplaySystemFramebuffer, kDisplaySystemFramebuffer,
          kDisplayNoFramebuffer, false}},
        {"75 % with 4 samples",
         {750, 1334, 563, 1001, 4, false},
         es3,
         {true, true, kDisplayDepth24Stencil8, true, kDisplayMsaaFramebuffer, kDisplayMsaaFramebuffer, kDisplayTargetFramebuffer,
          true}},
        {"screen size with 4 samples",
         {750, 1334, 750, 1334, 4, false},
         es3,
         {false, true, kDisplayDepth24Stencil8, true, kDisplayMsaaFramebuffer, kDisplayMsaaFramebuffer, kDisplaySystemFramebuffer,
          false}},
        {"depth and stencil off",
         {750, 1334, 750, 1334, 0, true},
         es3,
         {false, false, 0, false, kDisplayNoFramebuffer, kDisplaySystemFramebuffer, kDisplayNoFramebuffer, false}},
        {"OpenGL ES 2 without packed depth-stencil",
         {750, 1334, 750, 1334, 0, false},
         es2NoPacked,
         {false, false, kDisplayDepth24, false, kDisplaySystemFramebuffer, kDisplaySystemFramebuffer, kDisplayNoFramebuffer,
          false}},
        {"samples without the multisample extension",
         {750, 1334, 375, 667, 4, false},
         DisplayExtensionsGLES(),
         {true, false, kDisplayDepth24, false, kDisplayTargetFramebuffer, kDisplayTargetFramebuffer, kDisplayNoFramebuffer,
          true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const DisplayBufferPlanGLES plan = PlanDisplayBuffersGLES(c.request, c.extensions);
        EXPECT_EQ(plan.target, c.plan.target);
        EXPECT_EQ(plan.msaa, c.plan.msaa);
        EXPECT_EQ(plan.depthFormat, c.plan.depthFormat);
        EXPECT_EQ(plan.stencil, c.plan.stencil);
        // Depth belongs to the framebuffer that is rendered into; the two fields differ only when
        // depth and stencil are disabled, where depthOn names no framebuffer.
        EXPECT_EQ(plan.depthOn, c.plan.depthOn);
        EXPECT_EQ(plan.renderingFramebuffer, c.plan.renderingFramebuffer);
        EXPECT_EQ(plan.resolveInto, c.plan.resolveInto);
        EXPECT_EQ(plan.blitToSystem, c.plan.blitToSystem);
    }
}
