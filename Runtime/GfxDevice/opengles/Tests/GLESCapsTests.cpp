// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Capability detection and the GL layer's queries on a scripted driver (no context needed).
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class GLESDetectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetGraphicsCaps();
        ResetGLESCaps();
        m_Driver.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        m_Driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
        m_Driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 4;
        m_Driver.integers[GL_MAX_SAMPLES] = 4;
    }
    void TearDown() override
    {
        ResetGraphicsCaps();
        ResetGLESCaps();
    }
    // Runs detection for a requested level; answers the final level.
    int Detect(int level)
    {
        m_Driver.Install(m_Api);
        GetGLESCaps().contextLevel = level;
        LogCapture capture;
        DetectCapsGLES(m_Api, GetGraphicsCaps(), level);
        m_Log = capture.Text();
        return level;
    }
    void SetVersion(int major, int minor)
    {
        m_Driver.integers[GL_MAJOR_VERSION] = major;
        m_Driver.integers[GL_MINOR_VERSION] = minor;
    }

    FakeGLDriver m_Driver;
    GLESApi m_Api;
    std::string m_Log;
};

TEST_F(GLESDetectionTest, LevelIsTheSmallerOfRequestAndDriver)
{
    struct Case
    {
        int requested, major, minor, expected;
    };
    const Case cases[] = {{4, 3, 0, 2}, {12, 4, 1, 8}, {2, 3, 2, 2}, {12, 3, 3, 6}, {12, 3, 1, 5}};
    for (const Case& c : cases)
    {
        SetVersion(c.major, c.minor);
        EXPECT_EQ(Detect(c.requested), c.expected) << c.requested << " on " << c.major << "." << c.minor;
        EXPECT_EQ(GetGLESCaps().contextLevel, c.expected);
    }
}

TEST_F(GLESDetectionTest, LevelOneAsksNoVersion)
{
    SetVersion(3, 2);
    EXPECT_EQ(Detect(1), 1);
    EXPECT_EQ(m_Driver.versionQueries, 0);
    EXPECT_EQ(GetGLESCaps().majorVersion, 2u);
    EXPECT_EQ(GetGLESCaps().minorVersion, 0);
}

TEST_F(GLESDetectionTest, VersionStringGivesMajorAndDriverText)
{
    SetVersion(3, 0);
    m_Driver.version = "OpenGL ES 3.0 Mesa 22.3.6 (git build)";
    Detect(2);
    EXPECT_EQ(GetGLESCaps().glesVersionMajor, 3);
    EXPECT_STREQ(GetGraphicsCaps().driverVersionString.c_str(), "Mesa 22.3.6 (git build)");
    EXPECT_STREQ(GetGraphicsCaps().versionString.c_str(), "OpenGL ES 3.0 Mesa 22.3.6 (git build)");
    EXPECT_NE(m_Log.find("GLES:     3"), std::string::npos);

    m_Driver.version = "3.0 Vendor Build";
    Detect(2);
    EXPECT_EQ(GetGLESCaps().glesVersionMajor, 0);
    EXPECT_STREQ(GetGraphicsCaps().versionString.c_str(), "OpenGL 3.0 Vendor Build");
    EXPECT_STREQ(GetGraphicsCaps().driverVersionString.c_str(), "n/a");
}

TEST_F(GLESDetectionTest, NoExtensionsMakesEveryQueryFalse)
{
    m_Driver.extensions = {"GL_EXT_debug_label", "GL_KHR_debug"};
    m_Driver.Install(m_Api);
    GetGLESCaps().contextLevel = 2;
    EXPECT_TRUE(m_Api.QueryExtension("GL_EXT_debug_label"));
    m_Api.m_NoExtensions = true;
    EXPECT_FALSE(m_Api.QueryExtension("GL_EXT_debug_label"));
    SetVersion(3, 0);
    Detect(2);
    EXPECT_FALSE(GetGLESCaps().hasDebugLabel);
}

TEST_F(GLESDetectionTest, LevelOneMatchesWholeNamesOnly)
{
    m_Driver.extensions = {"GL_OES_texture_half_float_linear", "GL_EXT_other"};
    m_Driver.Install(m_Api);
    GetGLESCaps().contextLevel = 1;
    EXPECT_FALSE(m_Api.QueryExtension("GL_OES_texture_half_float"));
    EXPECT_TRUE(m_Api.QueryExtension("GL_OES_texture_half_float_linear"));
    m_Driver.extensions = {"GL_OES_texture_half_float_linear", "GL_OES_texture_half_float"};
    EXPECT_TRUE(m_Api.QueryExtension("GL_OES_texture_half_float"));
}

TEST_F(GLESDetectionTest, ForceClampedLevelOneCountsOnlyCoreFeatures)
{
    m_Driver.extensions = {"GL_EXT_texture_rg",
                           "GL_EXT_texture_sRGB_decode",
                           "GL_EXT_draw_instanced",
                           "GL_ARB_uniform_buffer_object",
                           "GL_EXT_multisampled_render_to_texture",
                           "GL_APPLE_framebuffer_multisample"};
    m_Api.m_ForceClamped = true;
    Detect(1);
    const GLESCaps& caps = GetGLESCaps();
    EXPECT_FALSE(caps.hasTextureRG);
    EXPECT_FALSE(caps.hasSRGBDecode);
    EXPECT_EQ(caps.featureMask & kGLESFeatureInstancing, 0u);
    EXPECT_EQ(GetGraphicsCaps().hasInstancing, 0);
    EXPECT_FALSE(caps.hasMultisampledRenderBuffer);
    EXPECT_FALSE(caps.hasMultisampledRenderToTexture);
    EXPECT_TRUE(caps.hasReadDrawFramebuffers);
    EXPECT_FALSE(caps.hasBlitFramebuffer);
    // The same driver unclamped reports them.
    m_Api.m_ForceClamped = false;
    Detect(1);
    EXPECT_TRUE(GetGLESCaps().hasTextureRG);
    EXPECT_TRUE(GetGLESCaps().hasMultisampledRenderBuffer);
    EXPECT_EQ(GetGLESCaps().featureMask & kGLESFeatureInstancing, kGLESFeatureInstancing);
    EXPECT_EQ(GetGraphicsCaps().hasInstancing, 1);
}

TEST_F(GLESDetectionTest, RenderTextureCapabilitiesFollowTheDetectedFeatures)
{
    struct Case
    {
        const char* what;
        int level, major, minor;
        std::vector<std::string> extensions;
        int maxSamples;
        // Expected: cube, depth cube, 2D array, cube array, 3D target, native depth, shadow map, mips,
        // multisampled, multisampled sampling, multisampled arrays, memoryless multisampling.
        uint8_t expected[12];
    };
    const Case kCases[] = {
        {"bare ES 2.0", 1, 2, 0, {}, 4, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ES 2.0 with depth, shadow, mips and MSAA-to-texture",
         1,
         2,
         0,
         {"GL_OES_depth_texture", "GL_EXT_shadow_samplers", "GL_OES_fbo_render_mipmap", "GL_OES_texture_3D",
          "GL_EXT_multisampled_render_to_texture"},
         4,
         {1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1}},
        {"ES 3.0", 2, 3, 0, {}, 4, {1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0}},
        {"ES 3.0 without multisampling", 2, 3, 0, {}, 0, {1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
        {"ES 3.1", 3, 3, 1, {}, 4, {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0}},
        {"ES 3.2", 4, 3, 2, {}, 4, {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ResetGraphicsCaps();
        ResetGLESCaps();
        SetVersion(c.major, c.minor);
        m_Driver.extensions = c.extensions;
        m_Driver.integers[GL_MAX_SAMPLES] = c.maxSamples;
        Detect(c.level);
        const GraphicsCaps& caps = GetGraphicsCaps();
        const uint8_t actual[12] = {caps.hasRenderToCubemap,
                                    caps.hasRenderToDepthCubemap,
                                    caps.has2DArrayTexture,
                                    caps.hasCubeArrayTexture,
                                    caps.hasRenderTo3DTexture,
                                    caps.hasNativeDepthTexture,
                                    caps.hasNativeShadowMap,
                                    caps.hasMipMappedRenderTextures,
                                    caps.hasMultisampledRenderTextures,
                                    caps.hasMultisampledTextureSampling,
                                    caps.hasMultisampled2DArrayTextures,
                                    caps.hasMemorylessMultisampling};
        EXPECT_EQ(std::vector<uint8_t>(actual, actual + 12), std::vector<uint8_t>(c.expected, c.expected + 12));
        // GL renders textures with their origin at the bottom, as it samples them.
        EXPECT_EQ(caps.noRenderTextureFlip, 1);
        // The shader system reads the same feature mask as the device.
        EXPECT_EQ(caps.shaderFeatures, GetGLESCaps().featureMask);
        // Every level draws soft shadows soft: the flag stays clear and the features hold the soft filter (bit 7).
        EXPECT_EQ(caps.softShadowsUnavailable, 0);
        EXPECT_NE(caps.shaderFeatures & (1u << 7), 0u);
    }
}

TEST_F(GLESDetectionTest, AdrenoWithoutDepthCubeExtensionRendersNoDepthCubemaps)
{
    m_Driver.renderer = "Adreno (TM) 320";
    m_Driver.extensions = {"GL_OES_depth_texture"};
    Detect(1);
    EXPECT_EQ(GetGraphicsCaps().hasNativeDepthTexture, 1);
    EXPECT_EQ(GetGraphicsCaps().hasRenderToDepthCubemap, 0);
    m_Driver.extensions.push_back("GL_OES_depth_texture_cube_map");
    Detect(1);
    EXPECT_EQ(GetGraphicsCaps().hasRenderToDepthCubemap, 1);
}

TEST_F(GLESDetectionTest, ZeroMaxSamplesClearsBothMultisampleFlags)
{
    SetVersion(3, 0);
    m_Driver.integers[GL_MAX_SAMPLES] = 0;
    Detect(2);
    EXPECT_EQ(GetGLESCaps().maxSamples, 1);
    EXPECT_FALSE(GetGLESCaps().hasMultisampledRenderBuffer);
    EXPECT_FALSE(GetGLESCaps().hasMultisampledRenderToTexture);
}

TEST_F(GLESDetectionTest, LimitsAreClamped)
{
    SetVersion(3, 0);
    m_Driver.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    m_Driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 40;
    m_Driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 12;
    Detect(2);
    EXPECT_EQ(GetGLESCaps().maxVertexAttribs, 15);
    EXPECT_EQ(GetGraphicsCaps().maxTexUnits, 32);
    EXPECT_EQ(GetGraphicsCaps().maxMRTs, 8);
    EXPECT_EQ(GetGLESCaps().featureMask & (kGLESFeatureMRT4 | kGLESFeatureMRT8), kGLESFeatureMRT4 | kGLESFeatureMRT8);
}

TEST_F(GLESDetectionTest, Adreno3HasNoHalfFloatColourBuffersForOneAndTwoChannels)
{
    SetVersion(3, 0);
    m_Driver.extensions = {"GL_EXT_color_buffer_float"};
    m_Driver.renderer = "Adreno (TM) 330";
    Detect(2);
    EXPECT_EQ(GetGraphicsCaps().formatUsage[45] & 8u, 0u);
    EXPECT_EQ(GetGraphicsCaps().formatUsage[46] & 8u, 0u);
    EXPECT_NE(GetGraphicsCaps().formatUsage[48] & 8u, 0u);
    m_Driver.renderer = "Adreno (TM) 540";
    Detect(2);
    EXPECT_NE(GetGraphicsCaps().formatUsage[45] & 8u, 0u);
}

TEST_F(GLESDetectionTest, FormatUsageFollowsLevelAndFamily)
{
    SetVersion(3, 0);
    Detect(2);
    const uint32_t* usage = GetGraphicsCaps().formatUsage;
    EXPECT_EQ(usage[120] & 1u, 1u);         // ETC2 samples at ES 3
    EXPECT_EQ(usage[8] & 27u, 27u);         // RGBA8: sample, filter, render, blend
    EXPECT_EQ(usage[13] & 0xFFu, 2u + 25u); // one-channel integer: no compute at ES levels
    EXPECT_NE(usage[8] & 0x1E00u, 0u);      // renderable formats render multisampled
    m_Driver.renderer = "AMD Radeon";
    Detect(2);
    EXPECT_EQ(GetGraphicsCaps().formatUsage[120] & 1u, 0u); // ETC2 reported unsupported on AMD
    m_Driver.renderer = "Fake Renderer";
    Detect(1);
    EXPECT_EQ(GetGraphicsCaps().formatUsage[13], 2u); // integer formats only at ES 3
}

TEST_F(GLESDetectionTest, PowerVRPathIsForcedOnThisPlatform)
{
    SetVersion(3, 0);
    m_Driver.renderer = "llvmpipe";
    Detect(2);
    EXPECT_TRUE(GetGLESCaps().isPowerVR);
    EXPECT_FALSE(GetGLESCaps().hasInvalidateFramebuffer);
    EXPECT_TRUE(GetGLESCaps().invalidateDisabled);
    EXPECT_TRUE(GetGLESCaps().hasDiscardOrInvalidate);
}

TEST_F(GLESDetectionTest, ProgramTypesFollowTheLevel)
{
    SetVersion(3, 0);
    Detect(2);
    ASSERT_EQ(GetGLESCaps().programTypeCount, 1);
    EXPECT_EQ(GetGLESCaps().programTypes[0], 4);
    EXPECT_TRUE(GetGraphicsCaps().IsProgramTypeSupported(4));
    EXPECT_FALSE(GetGraphicsCaps().IsProgramTypeSupported(3));
}

TEST_F(GLESDetectionTest, CheckErrorsReportsEachQueuedError)
{
    m_Driver.Install(m_Api);
    {
        LogCapture capture;
        EXPECT_TRUE(m_Api.CheckErrors("PREFIX", "file", 1));
        EXPECT_TRUE(capture.Text().empty());
    }
    m_Driver.errors = {0x500, 0x502, 0x505};
    {
        LogCapture capture;
        EXPECT_FALSE(m_Api.CheckErrors("PREFIX", "file", 1));
        EXPECT_TRUE(capture.Contains("PREFIX: GL_INVALID_ENUM: enum argument out of range"));
        EXPECT_TRUE(capture.Contains("PREFIX: GL_INVALID_OPERATION: Operation illegal in current state"));
        EXPECT_TRUE(capture.Contains("PREFIX: GL_OUT_OF_MEMORY: Not enough memory left to execute command"));
        EXPECT_FALSE(capture.Contains("error count exceeds"));
    }
    m_Driver.stuckError = 0x501;
    {
        LogCapture capture;
        EXPECT_FALSE(m_Api.CheckErrors(nullptr, "file", 1));
        size_t count = 0;
        for (size_t at = capture.Text().find("GL_INVALID_VALUE"); at != std::string::npos;
             at = capture.Text().find("GL_INVALID_VALUE", at + 1))
            ++count;
        EXPECT_EQ(count, 11u);
        EXPECT_TRUE(capture.Contains("GLES: error count exceeds 10, stop reporting errors"));
    }
    m_Driver.stuckError = 0;
}

TEST(GLESLayerTest, StrideZeroAttributeConstants)
{
    struct Case
    {
        int format;
        uintptr_t offset;
        float expected[4];
    };
    const Case cases[] = {{0, 0, {0, 0, -1, 0}}, {0, 12, {1, 0, 0, -1}}, {2, 0, {0, 0, 1, 0}},
                          {2, 4, {1, 0, 0, 1}},  {2, 8, {1, 1, 1, 1}},   {2, 16, {0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        float value[4];
        GetStrideZeroAttributeConstant(c.format, c.offset, value);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(value[i], c.expected[i]) << "format " << c.format << " offset " << c.offset;
    }
}
} // namespace
