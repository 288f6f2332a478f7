// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Checks the graphics capabilities: the message for an unmet requirement, the flags derived from
// memory and features, the video memory estimate, the usage bits per format and the stereo buffer
// sizes. Tests that need capabilities change the shared object returned by GetGraphicsCaps, either
// under a scoped test device or between two calls of ResetGraphicsCaps. The colour space query and
// the initialisation callback are global too, so the tests that install them also remove them.
int s_CapsColorSpace = 0;
int CapsColorSpace()
{
    return s_CapsColorSpace;
}
} // namespace

TEST(GraphicsCaps, RequirementMessages)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int level;
        int major;
        int minor;
        const char* expected;
    };
    // The context level sets the version needed: at level 2 version 2.0 falls short of 3.0, at
    // level 3 version 3.0 falls short of 3.1. A version of 0.0 at level 2 gives the general
    // message without a version, and level 7 accepts even 0.0. Desktop OpenGL needs 3.2 at level
    // 0.
    const Case kCases[] = {
        {kGfxRendererOpenGLES3x, 2, 2, 0,
         "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {kGfxRendererOpenGLES3x, 2, 0, 0, "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 2, 3, 0, ""},
        {kGfxRendererOpenGLES20, 1, 1, 1,
         "OpenGL ES 2.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {kGfxRendererOpenGLES20, 1, 2, 0, ""},
        {kGfxRendererOpenGLES3x, 3, 3, 0,
         "OpenGL ES 3.1 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 4, 3, 1, ""},
        {kGfxRendererOpenGLES3x, 7, 0, 0, ""},
        {kGfxRendererOpenGLCore, 0, 3, 1,
         "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererOpenGLCore, 0, 3, 2, ""},
        {kGfxRendererMetal, 0, 0, 0, ""},
    };
    for (const Case& c : kCases)
    {
        ScopedTestGfxDevice device(c.renderer);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.rendererString = "TestGPU";
        caps.gles.contextLevel = c.level;
        caps.gles.majorVersion = c.major;
        caps.gles.minorVersion = c.minor;
        // An empty message means that the requirements are met.
        EXPECT_EQ(caps.CheckRequirements(), core::string(c.expected)) << c.renderer << " " << c.level;
    }
    // Linear colour space needs sRGB support, except on the null device.
    SetShaderColorSpaceQuery(CapsColorSpace);
    s_CapsColorSpace = 1;
    for (GfxDeviceRenderer renderer : {kGfxRendererOpenGLES3x, kGfxRendererNull})
    {
        ScopedTestGfxDevice device(renderer);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.rendererString = "TestGPU";
        // Level 2 with version 3.0 passes the version check, so a message here can come just from
        // the colour space.
        caps.gles = {2, 3, 0};
        const core::string expected = renderer == kGfxRendererNull
                                          ? core::string()
                                          : core::string("Your GPU (TestGPU) or driver doesn't support linear rendering");
        EXPECT_EQ(caps.CheckRequirements(), expected);
        caps.hasSRGBReadWrite = 1;
        EXPECT_EQ(caps.CheckRequirements(), core::string());
    }
    SetShaderColorSpaceQuery(nullptr);
}

TEST(GraphicsCaps, DerivedMemoryFlags)
{
    ScopedTestGfxDevice device(kGfxRendererOpenGLES3x);
    GraphicsCaps& caps = GetGraphicsCaps();
    // Static, so that the lambda needs no capture and the unary plus can turn it into a plain
    // function pointer. Register and Unregister then receive the same pointer. The reset below
    // keeps the count right when the test is repeated in one process.
    static int s_Calls = 0;
    s_Calls = 0;
    auto callback = [] { ++s_Calls; };
    EngineCallbacks::Get().graphicsCapsInitialized.Register(+callback);
    // Starting point at which both flags can be set. The steps below vary one condition at a time:
    // 449 against 450 for the memory, then 3 targets instead of 4, which clears just the
    // multi-target flag, then feature bit 7, which clears the large memory flag.
    caps.shaderFeatures |= 1u << 7;
    caps.formatUsage[144] |= 1u << 3;
    caps.maxMRTs = 4;
    caps.DeriveFlags(449);
    EXPECT_EQ(caps.largeMemoryFlag, 0);
    EXPECT_EQ(caps.largeMemoryMultiTargetFlag, 0);
    caps.DeriveFlags(450);
    EXPECT_EQ(caps.largeMemoryFlag, 1);
    EXPECT_EQ(caps.largeMemoryMultiTargetFlag, 1);
    caps.DeriveFlags(0); // unknown memory counts as large
    EXPECT_EQ(caps.largeMemoryFlag, 1);
    caps.maxMRTs = 3;
    caps.DeriveFlags(450);
    EXPECT_EQ(caps.largeMemoryMultiTargetFlag, 0);
    caps.shaderFeatures &= ~(1u << 7);
    caps.DeriveFlags(450);
    EXPECT_EQ(caps.largeMemoryFlag, 0);
    // DeriveFlags ran five times, and each run calls the callback, whether or not a flag changed.
    EXPECT_EQ(s_Calls, 5);
    EngineCallbacks::Get().graphicsCapsInitialized.Unregister(+callback);
}

// 1920 / 4 = 480 goes up to 512 and 2048 / 4 = 512 stays. 2049 / 4 = 512.25 goes up to 1024, so
// the remainder must not be dropped before rounding.
TEST(GraphicsCaps, VideoMemoryEstimate)
{
    // A quarter of the physical memory rounded up to a power of two; unknown memory gives the smallest figure.
    const struct
    {
        int physicalMB;
        float videoMB;
    } cases[] = {{0, 0.25f}, {1, 0.25f}, {1920, 512.0f}, {2048, 512.0f}, {2049, 1024.0f}, {23000, 8192.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(EstimateVideoMemoryMB(c.physicalMB), c.videoMB) << c.physicalMB;
}

TEST(GraphicsCaps, FormatUsageInitialisation)
{
    ResetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.formatUsage[0], 0x112u);
    // Unlike word 0, these start with all bits set. The initialisation below must still bring word
    // 142 to 0x112 | 0x20000 = 0x20112.
    EXPECT_EQ(caps.formatUsage[142], 0xFFFFFFFFu);
    EXPECT_EQ(caps.formatUsage[143], 0xFFFFFFFFu);
    uint8_t textureBits[66] = {};
    bool renderTextures[28] = {};
    textureBits[4] = 0x01;    // RGBA32: both colour-space variants
    renderTextures[0] = true; // ARGB32: has an sRGB variant (mask bit clear)
    renderTextures[2] = true; // a single-variant format (mask bit set)
    caps.InitializeFormatUsage(0x20000, textureBits, renderTextures);
    const GraphicsFormat rgbaLinear = GetGraphicsFormat(4, 0);
    const GraphicsFormat rgbaSRGB = GetGraphicsFormat(4, 1);
    // The first argument is combined with the base word, and a supported texture adds bit 0: 0x112
    // | 0x20000 | 1 = 0x20113. Render texture 0 adds bit 3 if it maps to the same format, which
    // makes 0x2011B.
    EXPECT_EQ(caps.formatUsage[rgbaLinear], 0x20113u | (GetGraphicsFormatForRenderTexture(0, 0) == rgbaLinear ? 8u : 0u));
    EXPECT_NE(caps.formatUsage[rgbaSRGB] & 1u, 0u);
    EXPECT_NE(caps.formatUsage[GetGraphicsFormatForRenderTexture(0, 0)] & 8u, 0u);
    EXPECT_NE(caps.formatUsage[GetGraphicsFormatForRenderTexture(0, 1)] & 8u, 0u);
    EXPECT_NE(caps.formatUsage[GetGraphicsFormatForRenderTexture(2, 0)] & 8u, 0u);
    const GraphicsFormat secondOfTwo = GetGraphicsFormatForRenderTexture(2, 1);
    // If both variants of format 2 map to one format, the check above has found bit 3 set in that
    // very word, so a test for a clear bit would contradict it.
    if (secondOfTwo != GetGraphicsFormatForRenderTexture(2, 0))
        EXPECT_EQ(caps.formatUsage[secondOfTwo] & 8u, 0u);
    EXPECT_EQ(caps.formatUsage[142], 0x20112u); // the initialisation replaces every word
    ResetGraphicsCaps();
}

TEST(GraphicsCaps, ScriptFormatQuery)
{
    ResetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    // After a reset word 0 holds 0x112, in which bit 4 is set, yet usage 4 is refused: that bit is
    // not enough by itself.
    EXPECT_FALSE(caps.IsFormatSupportedForScripts(0, 4));
    caps.formatUsage[8] = (1u << 3) | (1u << 4) | (1u << 13) | (1u << 2);
    EXPECT_TRUE(caps.IsFormatSupportedForScripts(8, 13)); // above 12: the bit alone
    EXPECT_TRUE(caps.IsFormatSupportedForScripts(8, 2));
    // Usage 4 needs a render texture format other than 28 as well as bits 3 and 4. The next step
    // clears bit 3 and leaves bit 4 set, and the answer turns false.
    EXPECT_EQ(caps.IsFormatSupportedForScripts(8, 4), GetGraphicsFormatDesc(8).renderTextureFormat != 28);
    caps.formatUsage[8] &= ~(1u << 3);
    EXPECT_FALSE(caps.IsFormatSupportedForScripts(8, 4)); // not a render target
    ResetGraphicsCaps();
}

TEST(GraphicsCaps, StereoBufferNames)
{
    InitializeStereoConstantBufferNames();
    EXPECT_EQ(GetStereoConstantBufferSize(TestPropertyName("KorvaStereoGlobals")), 1088);
    EXPECT_EQ(GetStereoConstantBufferSize(TestPropertyName("KorvaStereoEyeIndices_LeftRight")), 32);
    EXPECT_EQ(GetStereoConstantBufferSize(TestPropertyName("KorvaDrawCallInfo")), 16);
    // An unknown name gives -1, which can't be mistaken for a size.
    EXPECT_EQ(GetStereoConstantBufferSize(TestPropertyName("_NotAStereoBuffer")), -1);
}
