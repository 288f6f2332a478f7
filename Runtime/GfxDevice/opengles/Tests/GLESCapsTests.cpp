// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Capability detection and the GL layer's queries on a scripted driver (no context needed).
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Runs capability detection against a scripted driver and checks what it writes into the shared
// GLESCaps and GraphicsCaps records. A test sets the version, extensions, limits or renderer name
// on m_Driver, calls Detect, and then reads the records. Because the records outlive a test, the
// fixture resets them before and after, and the table tests that compare feature flags also reset
// them before each row. The last part turns whole detections into text and compares their hashes
// for twelve levels, clamped or not, on three driver profiles.
class GLESDetectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The records are global, so values left by an earlier test in the same program would
        // otherwise mix with this one's.
        ResetGraphicsCaps();
        ResetGLESCaps();
        // Starting limits that a test may replace before it calls Detect, as the clamping and
        // zero-sample tests do.
        m_Driver.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        m_Driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
        m_Driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 4;
        m_Driver.integers[GL_MAX_SAMPLES] = 4;
    }
    void TearDown() override
    {
        // Leaves the records in their reset state for tests outside this fixture.
        ResetGraphicsCaps();
        ResetGLESCaps();
    }
    // Runs detection for a requested level; answers the final level.
    int Detect(int level)
    {
        // Detection asks its questions through m_Api, so the scripted driver has to be installed
        // first. The records are not reset here: a second Detect in one test runs over the results
        // of the first.
        m_Driver.Install(m_Api);
        // The requested level goes into the record before detection starts; tests that call
        // QueryExtension on their own set it by hand in the same way.
        GetGLESCaps().contextLevel = level;
        LogCapture capture;
        // The level is passed by reference and may come back lower, so the return below gives the
        // level the driver could support.
        DetectCapsGLES(m_Api, GetGraphicsCaps(), level);
        // Copied because the capture ends with this function, while tests look at the log
        // afterwards.
        m_Log = capture.Text();
        return level;
    }
    // Sets only the numbers answered to integer queries. The version text is separate, in
    // m_Driver.version, and a test that needs both must keep them in step.
    void SetVersion(int major, int minor)
    {
        m_Driver.integers[GL_MAJOR_VERSION] = major;
        m_Driver.integers[GL_MINOR_VERSION] = minor;
    }

    // Declared before m_Api and so destroyed after it; the driver outlives the layer it is
    // installed in.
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
    // Levels 1 to 4 stand for ES 2.0 to 3.2 and levels 5 to 12 for desktop 3.2 to 4.5. Request 4
    // on a 3.0 driver gives 2, and request 12 on 4.1 gives 8. The last row shows the floor: a
    // desktop request on 3.1 ends at 5, the lowest desktop level, and does not drop into the ES
    // levels.
    const Case cases[] = {{4, 3, 0, 2}, {12, 4, 1, 8}, {2, 3, 2, 2}, {12, 3, 3, 6}, {12, 3, 1, 5}};
    for (const Case& c : cases)
    {
        SetVersion(c.major, c.minor);
        EXPECT_EQ(Detect(c.requested), c.expected) << c.requested << " on " << c.major << "." << c.minor;
        // The record must hold the final level too, not the requested one that Detect stored
        // there.
        EXPECT_EQ(GetGLESCaps().contextLevel, c.expected);
    }
}

TEST_F(GLESDetectionTest, LevelOneAsksNoVersion)
{
    // The driver would answer 3.2, so a stray version query would show in the recorded version as
    // well as in the query count.
    SetVersion(3, 2);
    EXPECT_EQ(Detect(1), 1);
    // ES 2.0 has no integer query for its version, so level 1 must record 2.0 without asking.
    EXPECT_EQ(m_Driver.versionQueries, 0);
    EXPECT_EQ(GetGLESCaps().majorVersion, 2u);
    EXPECT_EQ(GetGLESCaps().minorVersion, 0);
}

TEST_F(GLESDetectionTest, VersionStringGivesMajorAndDriverText)
{
    SetVersion(3, 0);
    // The number after "OpenGL ES" gives the major version, and the text after "3.0 " becomes the
    // driver version.
    m_Driver.version = "OpenGL ES 3.0 Mesa 22.3.6 (git build)";
    Detect(2);
    EXPECT_EQ(GetGLESCaps().glesVersionMajor, 3);
    EXPECT_STREQ(GetGraphicsCaps().driverVersionString.c_str(), "Mesa 22.3.6 (git build)");
    EXPECT_STREQ(GetGraphicsCaps().versionString.c_str(), "OpenGL ES 3.0 Mesa 22.3.6 (git build)");
    EXPECT_NE(m_Log.find("GLES:     3"), std::string::npos);

    // Without the "OpenGL ES" prefix no ES version can be read: the major version is 0, the driver
    // text "n/a", and "OpenGL " is put before the full string. The records are not reset in
    // between, so the second run has to overwrite what the first one wrote.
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
    // Takes effect at once, with no new Install: the same query that was true two lines earlier is
    // now false.
    m_Api.m_NoExtensions = true;
    EXPECT_FALSE(m_Api.QueryExtension("GL_EXT_debug_label"));
    SetVersion(3, 0);
    Detect(2);
    // The driver still lists the extension, so the false value shows that detection goes through
    // QueryExtension's switch.
    EXPECT_FALSE(GetGLESCaps().hasDebugLabel);
}

TEST_F(GLESDetectionTest, LevelOneMatchesWholeNamesOnly)
{
    // ES 2.0 lists its extensions in one string, where the shorter name is also the start of this
    // longer one. A plain substring search would wrongly find it.
    m_Driver.extensions = {"GL_OES_texture_half_float_linear", "GL_EXT_other"};
    m_Driver.Install(m_Api);
    GetGLESCaps().contextLevel = 1;
    EXPECT_FALSE(m_Api.QueryExtension("GL_OES_texture_half_float"));
    EXPECT_TRUE(m_Api.QueryExtension("GL_OES_texture_half_float_linear"));
    // The longer name comes first, so the search has to go on past a partial hit to reach the
    // whole name behind it.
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
    // Set before Detect because detection consults it while it decides each feature.
    m_Api.m_ForceClamped = true;
    Detect(1);
    const GLESCaps& caps = GetGLESCaps();
    EXPECT_FALSE(caps.hasTextureRG);
    EXPECT_FALSE(caps.hasSRGBDecode);
    EXPECT_EQ(caps.featureMask & kGLESFeatureInstancing, 0u);
    EXPECT_EQ(GetGraphicsCaps().hasInstancing, 0);
    EXPECT_FALSE(caps.hasMultisampledRenderBuffer);
    EXPECT_FALSE(caps.hasMultisampledRenderToTexture);
    // Separate read and draw framebuffers are reported even clamped, while blitting between them
    // is not. Code that blits must test hasBlitFramebuffer and not infer it from this flag.
    EXPECT_TRUE(caps.hasReadDrawFramebuffers);
    EXPECT_FALSE(caps.hasBlitFramebuffer);
    // The same driver unclamped reports them.
    m_Api.m_ForceClamped = false;
    // The same extension list again, without a reset: flags that were false must turn true, so
    // detection has to write them on each run.
    Detect(1);
    EXPECT_TRUE(GetGLESCaps().hasTextureRG);
    EXPECT_TRUE(GetGLESCaps().hasMultisampledRenderBuffer);
    // Compared with the whole constant, so that a partly set feature would fail even if the
    // constant held several bits.
    EXPECT_EQ(GetGLESCaps().featureMask & kGLESFeatureInstancing, kGLESFeatureInstancing);
    EXPECT_EQ(GetGraphicsCaps().hasInstancing, 1);
}

TEST_F(GLESDetectionTest, ASwitchTakesAnyOneOfItsExtensionsOnItsLevels)
{
    struct Case
    {
        const char* why;
        int level, major, minor;
        bool clamped;
        const char* extension;
        // A pointer to member lets one loop check a different flag in each row.
        bool GLESCaps::*member;
        bool expected;
    };
    // Rows come in pairs where the rule needs a contrast. GL_EXT_texture_view counts unclamped and
    // is ignored clamped at the same level; GL_EXT_texture_buffer counts at level 3 and is ignored
    // at level 2. Each row lists a single extension, so no other one can be the cause of a true
    // flag.
    const Case cases[] = {
        {"the last of the three texture-view extensions is enough", 2, 3, 0, false, "GL_EXT_texture_view",
         &GLESCaps::hasTextureView, true},
        {"a clamped context ignores it", 2, 3, 0, true, "GL_EXT_texture_view", &GLESCaps::hasTextureView, false},
        {"the packed depth-stencil extensions count on ES 2.0 even clamped", 1, 2, 0, true, "GL_EXT_packed_depth_stencil",
         &GLESCaps::hasPackedDepthStencil, true},
        {"the texture-buffer extension counts from ES 3.1", 3, 3, 1, false, "GL_EXT_texture_buffer", &GLESCaps::hasTextureBuffer,
         true},
        {"but not on ES 3.0", 2, 3, 0, false, "GL_EXT_texture_buffer", &GLESCaps::hasTextureBuffer, false},
        {"the second of the three base-vertex extensions", 2, 3, 0, false, "GL_OES_draw_elements_base_vertex",
         &GLESCaps::hasBaseVertex, true},
        {"the last of the five depth-texture extensions, on ES 2.0 even clamped", 1, 2, 0, true, "GL_ARB_depth_texture",
         &GLESCaps::hasDepthTextures, true},
        {"the texture max-level extension is not honoured clamped", 1, 2, 0, true, "GL_APPLE_texture_max_level",
         &GLESCaps::hasTextureMaxLevel, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Without this, a flag set by one row could survive into the next and hide a missing
        // write.
        ResetGraphicsCaps();
        ResetGLESCaps();
        SetVersion(c.major, c.minor);
        m_Driver.extensions = {c.extension};
        m_Api.m_ForceClamped = c.clamped;
        // If the level came back lower, the row would be testing another level's rules, so the
        // test stops here.
        ASSERT_EQ(Detect(c.level), c.level);
        EXPECT_EQ(GetGLESCaps().*c.member, c.expected);
    }
}

// The blending a shader pass may ask for reaches the engine's capabilities, which the pass support test reads.
TEST_F(GLESDetectionTest, PassBlendingCapabilitiesFollowTheLevelAndExtensions)
{
    struct Case
    {
        const char* why;
        int level, major, minor;
        std::vector<std::string> extensions;
        // Expected values for hasSeparateMRTBlend, hasBlendMinMax and hasBlendAdvanced, in that
        // order.
        uint8_t separateTargets, minMax, advanced;
    };
    // Level 6 is desktop 3.3 and level 7 is 4.0. GL_ARB_draw_buffers_blend appears at level 2 and
    // at level 6 with opposite results, which shows that the level decides, not just the name in
    // the list.
    const Case cases[] = {
        {"ES 3.0: min and max in the core", 2, 3, 0, {}, 0, 1, 0},
        {"ES 2.0 without the min/max extension", 1, 2, 0, {}, 0, 0, 0},
        {"ES 2.0 with it", 1, 2, 0, {"GL_EXT_blend_minmax"}, 0, 1, 0},
        {"ES 3.0 with advanced blending", 2, 3, 0, {"GL_KHR_blend_equation_advanced"}, 0, 1, 1},
        {"the per-target extension counts only at desktop levels", 2, 3, 0, {"GL_ARB_draw_buffers_blend"}, 0, 1, 0},
        {"OpenGL 3.3 with it", 6, 3, 3, {"GL_ARB_draw_buffers_blend"}, 1, 1, 0},
        {"OpenGL 4.0 in the core", 7, 4, 0, {}, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        ResetGraphicsCaps();
        ResetGLESCaps();
        SetVersion(c.major, c.minor);
        m_Driver.extensions = c.extensions;
        ASSERT_EQ(Detect(c.level), c.level);
        // These are the engine's records, not GLESCaps: detection has to carry the results over,
        // since the engine does not read the GL side.
        EXPECT_EQ(GetGraphicsCaps().hasSeparateMRTBlend, c.separateTargets);
        EXPECT_EQ(GetGraphicsCaps().hasBlendMinMax, c.minMax);
        EXPECT_EQ(GetGraphicsCaps().hasBlendAdvanced, c.advanced);
    }
}

// OpenGL ES 2.0-only GPUs are recognised by renderer name, and only on an ES 2.0 context.
TEST_F(GLESDetectionTest, ES2OnlyGpusAreNamedByTheirRendererAtLevelOne)
{
    struct Case
    {
        const char* renderer;
        int level, major, minor;
        bool es2Only;
    };
    // The two Adreno rows that differ only in 205 and 330 show that the model number counts, not
    // the family name alone. The last row repeats a listed renderer at level 2, where it must not
    // be flagged.
    const Case cases[] = {{"Mali-400 MP", 1, 2, 0, true}, {"PowerVR SGX 543", 1, 2, 0, true},  {"Adreno (TM) 205", 1, 2, 0, true},
                          {"Bluestacks", 1, 2, 0, true},  {"Adreno (TM) 330", 1, 2, 0, false}, {"Mali-400 MP", 2, 3, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.renderer << " at level " << c.level);
        ResetGraphicsCaps();
        ResetGLESCaps();
        SetVersion(c.major, c.minor);
        m_Driver.renderer = c.renderer;
        ASSERT_EQ(Detect(c.level), c.level);
        EXPECT_EQ(GetGLESCaps().isES2OnlyGpu, c.es2Only);
    }
}

TEST_F(GLESDetectionTest, RenderTextureCapabilitiesFollowTheDetectedFeatures)
{
    struct Case
    {
        const char* what;
        int level, major, minor;
        std::vector<std::string> extensions;
        // Replaces the fixture's GL_MAX_SAMPLES for the row. A value of 0 must clear multisampled
        // rendering even where the level supports it.
        int maxSamples;
        // Expected: cube, depth cube, 2D array, cube array, 3D target, native depth, shadow map, mips,
        // multisampled, multisampled sampling, multisampled arrays, memoryless multisampling.
        uint8_t expected[12];
    };
    // Some zeros are easy to take for mistakes. GL_OES_texture_3D does not make 3D textures render
    // targets on ES 2.0, and cube arrays stay off even at ES 3.2 when no extension is listed.
    // Memoryless multisampling appears only in the row with GL_EXT_multisampled_render_to_texture.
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
        // Set for each row, since the value stays in the driver and would otherwise carry over to
        // the rows that follow.
        m_Driver.integers[GL_MAX_SAMPLES] = c.maxSamples;
        Detect(c.level);
        const GraphicsCaps& caps = GetGraphicsCaps();
        // The order must match the list above Case::expected, because the two arrays are compared
        // by position.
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
        // Compared as vectors so that a failure prints both rows in full. The 12 must change along
        // with the two arrays.
        EXPECT_EQ(std::vector<uint8_t>(actual, actual + 12), std::vector<uint8_t>(c.expected, c.expected + 12));
        // GL renders textures with their origin at the bottom, as it samples them.
        EXPECT_EQ(caps.noRenderTextureFlip, 1);
        // The shader system reads the same feature mask as the device.
        EXPECT_EQ(caps.shaderFeatures, GetGLESCaps().featureMask);
        // Every level draws soft shadows soft: the flag stays clear and the features hold the soft filter (bit 7).
        EXPECT_EQ(caps.softShadowsUnavailable, 0);
        // The bit has to be set at every level in the table, bare ES 2.0 included.
        EXPECT_NE(caps.shaderFeatures & (1u << 7), 0u);
    }
}

TEST_F(GLESDetectionTest, AdrenoWithoutDepthCubeExtensionRendersNoDepthCubemaps)
{
    // The renderer makes the difference here. The ES 2.0 row with GL_OES_depth_texture in the
    // table above expects depth cubemaps without the cube extension, but an Adreno needs it named.
    m_Driver.renderer = "Adreno (TM) 320";
    m_Driver.extensions = {"GL_OES_depth_texture"};
    // No SetVersion is needed, as level 1 never asks for the version.
    Detect(1);
    EXPECT_EQ(GetGraphicsCaps().hasNativeDepthTexture, 1);
    EXPECT_EQ(GetGraphicsCaps().hasRenderToDepthCubemap, 0);
    // Added to the list already set, so the only change between the two runs is the cube map
    // extension.
    m_Driver.extensions.push_back("GL_OES_depth_texture_cube_map");
    Detect(1);
    EXPECT_EQ(GetGraphicsCaps().hasRenderToDepthCubemap, 1);
}

TEST_F(GLESDetectionTest, ZeroMaxSamplesClearsBothMultisampleFlags)
{
    SetVersion(3, 0);
    m_Driver.integers[GL_MAX_SAMPLES] = 0;
    Detect(2);
    // A driver answer of 0 is stored as 1, so code that reads maxSamples never sees zero samples.
    EXPECT_EQ(GetGLESCaps().maxSamples, 1);
    EXPECT_FALSE(GetGLESCaps().hasMultisampledRenderBuffer);
    EXPECT_FALSE(GetGLESCaps().hasMultisampledRenderToTexture);
}

TEST_F(GLESDetectionTest, LimitsAreClamped)
{
    SetVersion(3, 0);
    // Each limit is put above its cap: 16 attributes become 15, 40 texture units become 32, and 12
    // colour attachments become 8.
    m_Driver.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    m_Driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 40;
    m_Driver.integers[GL_MAX_COLOR_ATTACHMENTS] = 12;
    Detect(2);
    EXPECT_EQ(GetGLESCaps().maxVertexAttribs, 15);
    EXPECT_EQ(GetGraphicsCaps().maxTexUnits, 32);
    EXPECT_EQ(GetGraphicsCaps().maxMRTs, 8);
    // Eight targets include four, so both feature bits must be set; a shader that asks for four
    // must not fail on a driver with eight.
    EXPECT_EQ(GetGLESCaps().featureMask & (kGLESFeatureMRT4 | kGLESFeatureMRT8), kGLESFeatureMRT4 | kGLESFeatureMRT8);
}

TEST_F(GLESDetectionTest, VideoMemoryIsEstimatedFromPhysicalMemory)
{
    // The shadow-map size limits read it: left at the record's default, OpenGL ES drew half the Metal device's maps.
    SetVersion(3, 0);
    Detect(2);
    EXPECT_EQ(GetGraphicsCaps().videoMemoryMB, EstimateVideoMemoryMB(QueryPhysicalMemoryMB()));
    // The line above compares the estimate with itself and would pass even if it were 0. This
    // bound makes sure a usable amount was recorded.
    EXPECT_GT(GetGraphicsCaps().videoMemoryMB, 16.0f);
}

TEST_F(GLESDetectionTest, Adreno3HasNoHalfFloatColourBuffersForOneAndTwoChannels)
{
    SetVersion(3, 0);
    m_Driver.extensions = {"GL_EXT_color_buffer_float"};
    m_Driver.renderer = "Adreno (TM) 330";
    Detect(2);
    // Bit 8 of a usage entry means the format can be rendered to. Formats 45 and 46 lose it on the
    // Adreno 330 although GL_EXT_color_buffer_float is listed, while format 48 keeps it.
    EXPECT_EQ(GetGraphicsCaps().formatUsage[45] & 8u, 0u);
    EXPECT_EQ(GetGraphicsCaps().formatUsage[46] & 8u, 0u);
    EXPECT_NE(GetGraphicsCaps().formatUsage[48] & 8u, 0u);
    // Same extensions, newer Adreno: the restriction must lift, so it depends on the GPU's series
    // and not on the family as a whole.
    m_Driver.renderer = "Adreno (TM) 540";
    Detect(2);
    EXPECT_NE(GetGraphicsCaps().formatUsage[45] & 8u, 0u);
}

TEST_F(GLESDetectionTest, FormatUsageFollowsLevelAndFamily)
{
    SetVersion(3, 0);
    Detect(2);
    const uint32_t* usage = GetGraphicsCaps().formatUsage;
    // Bit 1 means the format can be sampled. The later AMD run looks at this same bit of entry
    // 120.
    EXPECT_EQ(usage[120] & 1u, 1u);         // ETC2 samples at ES 3
    // 27 is 1 + 2 + 8 + 16, one bit for each of the four uses.
    EXPECT_EQ(usage[8] & 27u, 27u);         // RGBA8: sample, filter, render, blend
    // The mask keeps the low eight bits, so the comparison also proves that no other use among
    // them is set. The higher bits are left out of it.
    EXPECT_EQ(usage[13] & 0xFFu, 2u + 25u); // one-channel integer: no compute at ES levels
    // 0x1E00 covers bits 9 to 12; one of them is enough to pass.
    EXPECT_NE(usage[8] & 0x1E00u, 0u);      // renderable formats render multisampled
    m_Driver.renderer = "AMD Radeon";
    Detect(2);
    EXPECT_EQ(GetGraphicsCaps().formatUsage[120] & 1u, 0u); // ETC2 reported unsupported on AMD
    // Puts a neutral name back, so the last check depends on the level and not on the AMD rule.
    m_Driver.renderer = "Fake Renderer";
    // The whole entry is compared here, without a mask: for this format only bit 2 may remain at
    // level 1.
    Detect(1);
    EXPECT_EQ(GetGraphicsCaps().formatUsage[13], 2u); // integer formats only at ES 3
}

TEST_F(GLESDetectionTest, PowerVRPathIsForcedOnThisPlatform)
{
    SetVersion(3, 0);
    // The name holds no PowerVR text, so the flag checked below cannot come from the renderer
    // string.
    m_Driver.renderer = "llvmpipe";
    Detect(2);
    EXPECT_TRUE(GetGLESCaps().isPowerVR);
    // ES 3.0 has glInvalidateFramebuffer in its core, yet the flag must be off on this path.
    // hasDiscardOrInvalidate stays on all the same, so the two must not be used in place of each
    // other.
    EXPECT_FALSE(GetGLESCaps().hasInvalidateFramebuffer);
    EXPECT_TRUE(GetGLESCaps().invalidateDisabled);
    EXPECT_TRUE(GetGLESCaps().hasDiscardOrInvalidate);
}

TEST_F(GLESDetectionTest, ProgramTypesFollowTheLevel)
{
    SetVersion(3, 0);
    Detect(2);
    // Asserted before the first entry is read, since with a count of 0 that entry would mean
    // nothing.
    ASSERT_EQ(GetGLESCaps().programTypeCount, 1);
    // The GL record and the engine's list are filled separately, so the test checks both for type
    // 4 and makes sure type 3 is not reported.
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
    // GL keeps several error flags and returns one per call, so the check must go on asking until
    // none is left. Stopping after the first would blame a later, innocent call for the rest.
    m_Driver.errors = {0x500, 0x502, 0x505};
    {
        LogCapture capture;
        EXPECT_FALSE(m_Api.CheckErrors("PREFIX", "file", 1));
        EXPECT_TRUE(capture.Contains("PREFIX: GL_INVALID_ENUM: enum argument out of range"));
        EXPECT_TRUE(capture.Contains("PREFIX: GL_INVALID_OPERATION: Operation illegal in current state"));
        EXPECT_TRUE(capture.Contains("PREFIX: GL_OUT_OF_MEMORY: Not enough memory left to execute command"));
        EXPECT_FALSE(capture.Contains("error count exceeds"));
    }
    // A driver that returns the same error on every call would make such a loop endless. The limit
    // in CheckErrors is what ends it.
    m_Driver.stuckError = 0x501;
    {
        LogCapture capture;
        // A null prefix is accepted, and the error text must still appear.
        EXPECT_FALSE(m_Api.CheckErrors(nullptr, "file", 1));
        size_t count = 0;
        // Counts occurrences by searching on from one past the last hit until nothing more is
        // found.
        for (size_t at = capture.Text().find("GL_INVALID_VALUE"); at != std::string::npos;
             at = capture.Text().find("GL_INVALID_VALUE", at + 1))
            ++count;
        // Ten errors are allowed; the eleventh is still logged, and then the message about
        // exceeding 10 ends the loop.
        EXPECT_EQ(count, 11u);
        EXPECT_TRUE(capture.Contains("GLES: error count exceeds 10, stop reporting errors"));
    }
    // Clears the endless error so that nothing after this test's checks can meet it.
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
    // The offset picks one constant within a format: for format 0, byte 0 gives (0, 0, -1, 0) and
    // byte 12 gives (1, 0, 0, -1). Equal offsets mean different things in different formats.
    // Offset 16 of format 2 answers four zeros.
    const Case cases[] = {{0, 0, {0, 0, -1, 0}}, {0, 12, {1, 0, 0, -1}}, {2, 0, {0, 0, 1, 0}},
                          {2, 4, {1, 0, 0, 1}},  {2, 8, {1, 1, 1, 1}},   {2, 16, {0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        // Left unset on purpose of the check: the function has to write all four components,
        // including for the row that expects zeros.
        float value[4];
        GetStrideZeroAttributeConstant(c.format, c.offset, value);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(value[i], c.expected[i]) << "format " << c.format << " offset " << c.offset;
    }
}
// ---------------------------------------------------------------------------------------------------------------
// Whole detections: every value detection writes, for each context level, clamped or not, on three driver
// profiles, against the hashes of the recorded dumps. A change of any level's caps fails here and prints the dump.

// Every extension detection asks for.
const char* const kDetectionExtensions[] = {"ANGLE_instanced_arrays",
                                            "GL_APPLE_color_buffer_packed_float",
                                            "GL_APPLE_framebuffer_multisample",
                                            "GL_APPLE_texture_format_BGRA8888",
                                            "GL_APPLE_texture_max_level",
                                            "GL_APPLE_texture_packed_float",
                                            "GL_ARB_ES2_compatibility",
                                            "GL_ARB_ES3_1_compatibility",
                                            "GL_ARB_ES3_compatibility",
                                            "GL_ARB_compute_shader",
                                            "GL_ARB_copy_buffer",
                                            "GL_ARB_copy_image",
                                            "GL_ARB_depth_clamp",
                                            "GL_ARB_depth_texture",
                                            "GL_ARB_direct_state_access",
                                            "GL_ARB_draw_elements_base_vertex",
                                            "GL_ARB_draw_indirect",
                                            "GL_ARB_draw_instanced",
                                            "GL_ARB_framebuffer_blit",
                                            "GL_ARB_framebuffer_object",
                                            "GL_ARB_geometry_shader4",
                                            "GL_ARB_internalformat_query2",
                                            "GL_ARB_invalidate_subdata",
                                            "GL_ARB_map_buffer_range",
                                            "GL_ARB_sampler_objects",
                                            "GL_ARB_shader_image_load_store",
                                            "GL_ARB_shader_storage_buffer_object",
                                            "GL_ARB_tessellation_shader",
                                            "GL_ARB_texture_compression_bptc",
                                            "GL_ARB_texture_compression_rgtc",
                                            "GL_ARB_texture_cube_map_array",
                                            "GL_ARB_texture_mirror_clamp_to_edge",
                                            "GL_ARB_texture_storage",
                                            "GL_ARB_texture_swizzle",
                                            "GL_ARB_texture_view",
                                            "GL_ARB_transform_feedback3",
                                            "GL_ARB_uniform_buffer_object",
                                            "GL_ARB_vertex_buffer_object",
                                            "GL_ATI_texture_mirror_once",
                                            "GL_EXT_blend_minmax",
                                            "GL_EXT_clip_cull_distance",
                                            "GL_EXT_color_buffer_float",
                                            "GL_EXT_color_buffer_half_float",
                                            "GL_EXT_copy_image",
                                            "GL_EXT_debug_label",
                                            "GL_EXT_direct_state_access",
                                            "GL_EXT_discard_framebuffer",
                                            "GL_EXT_disjoint_timer_query",
                                            "GL_EXT_draw_elements_base_vertex",
                                            "GL_EXT_draw_instanced",
                                            "GL_EXT_float_blend",
                                            "GL_EXT_framebuffer_multisample_blit_scaled",
                                            "GL_EXT_geometry_shader",
                                            "GL_EXT_map_buffer_range",
                                            "GL_EXT_multisampled_render_to_texture",
                                            "GL_EXT_packed_depth_stencil",
                                            "GL_EXT_pvrtc_sRGB",
                                            "GL_EXT_render_snorm",
                                            "GL_EXT_sRGB",
                                            "GL_EXT_shader_texture_lod",
                                            "GL_EXT_shadow_samplers",
                                            "GL_EXT_tessellation_shader",
                                            "GL_EXT_texture_buffer",
                                            "GL_EXT_texture_compression_rgtc",
                                            "GL_EXT_texture_compression_s3tc",
                                            "GL_EXT_texture_cube_map_array",
                                            "GL_EXT_texture_filter_anisotropic",
                                            "GL_EXT_texture_format_BGRA8888",
                                            "GL_EXT_texture_mirror_clamp",
                                            "GL_EXT_texture_mirror_clamp_to_edge",
                                            "GL_EXT_texture_norm16",
                                            "GL_EXT_texture_rg",
                                            "GL_EXT_texture_sRGB_R8",
                                            "GL_EXT_texture_sRGB_RG8",
                                            "GL_EXT_texture_sRGB_decode",
                                            "GL_EXT_texture_storage",
                                            "GL_EXT_texture_swizzle",
                                            "GL_EXT_texture_type_2_10_10_10_REV",
                                            "GL_EXT_texture_view",
                                            "GL_GOOGLE_depth_texture",
                                            "GL_IMG_multisampled_render_to_texture",
                                            "GL_IMG_texture_compression_pvrtc",
                                            "GL_IMG_texture_format_BGRA8888",
                                            "GL_KHR_blend_equation_advanced",
                                            "GL_KHR_blend_equation_advanced_coherent",
                                            "GL_KHR_texture_compression_astc_ldr",
                                            "GL_NV_blend_equation_advanced",
                                            "GL_NV_blend_equation_advanced_coherent",
                                            "GL_NV_coverage_sample",
                                            "GL_NV_depth_nonlinear",
                                            "GL_NV_draw_buffers",
                                            "GL_NV_draw_instanced",
                                            "GL_NV_fbo_color_attachments",
                                            "GL_NV_framebuffer_blit",
                                            "GL_NV_framebuffer_multisample",
                                            "GL_NV_packed_float",
                                            "GL_NV_read_buffer",
                                            "GL_NV_sRGB_formats",
                                            "GL_OES_compressed_ETC1_RGB8_texture",
                                            "GL_OES_copy_image",
                                            "GL_OES_depth24",
                                            "GL_OES_depth_texture",
                                            "GL_OES_depth_texture_cube_map",
                                            "GL_OES_draw_elements_base_vertex",
                                            "GL_OES_element_index_uint",
                                            "GL_OES_fbo_render_mipmap",
                                            "GL_OES_geometry_shader",
                                            "GL_OES_mapbuffer",
                                            "GL_OES_packed_depth_stencil",
                                            "GL_OES_tessellation_shader",
                                            "GL_OES_texture_3D",
                                            "GL_OES_texture_cube_map_array",
                                            "GL_OES_texture_float",
                                            "GL_OES_texture_float_linear",
                                            "GL_OES_texture_half_float",
                                            "GL_OES_texture_half_float_linear",
                                            "GL_OES_texture_npot",
                                            "GL_OES_texture_view",
                                            "GL_OVR_multiview",
                                            "GL_WEBGL_depth_texture",
                                            "WEBGL_color_buffer_float",
                                            "WEBGL_compressed_texture_astc_ldr",
                                            "WEBGL_compressed_texture_es3",
                                            "WEBGL_compressed_texture_etc1",
                                            "WEBGL_compressed_texture_pvrtc",
                                            "WEBGL_compressed_texture_s3tc",
                                            "WEBGL_compressed_texture_s3tc_srgb",
                                            "WEBGL_depth_texture",
                                            "WEBGL_draw_buffers",
                                            "WEBKIT_EXT_texture_filter_anisotropic",
                                            "WEBKIT_WEBGL_compressed_texture_s3tc"};

// One "name=value" line for each value detection writes.
std::string DumpDetectedCaps(const GLESCaps& gles, const GraphicsCaps& caps)
{
    // The text is what gets hashed, so field names, order and separators are all part of the
    // recorded result. Renaming, adding or moving a field changes all 72 hashes even when
    // detection itself is the same.
    std::ostringstream out;
// Builds the "record.field=" label from the argument names. The unary plus turns bool and byte
// fields into int; without it a uint8_t would be printed as a character.
#define F(record, field) #record "." #field "=" << +record.field << "\n"
    // videoMemoryMB is not in the list. It is estimated from the physical memory of the machine,
    // so hashes that included it would differ from one machine to another.
    out << F(gles, contextLevel) << F(gles, forceClamped) << F(gles, maxVertexAttribs) << F(gles, maxSamples)
        << F(gles, hasVertexTextures) << F(gles, maxUniformBufferBindings) << F(gles, maxTransformFeedbackBuffers)
        << F(gles, maxShaderStorageBindings) << F(gles, maxAtomicCounterBindings) << F(gles, maxUniformBlockSize)
        << F(gles, maxVertexUniformComponents) << F(gles, minBufferSize) << F(gles, glesVersionMajor) << F(gles, programTypeCount)
        << F(gles, genericBufferTarget) << F(gles, isVideoCore) << F(gles, isPowerVR) << F(gles, isMali) << F(gles, isAdreno)
        << F(gles, isTegra) << F(gles, isIntel) << F(gles, isNvidia) << F(gles, isAMD) << F(gles, isVivante)
        << F(gles, isES2OnlyGpu) << F(gles, hasInvalidateFramebuffer) << F(gles, invalidateDisabled) << F(gles, hasSRGBDecode)
        << F(gles, hasSRGBWriteControl) << F(gles, hasTextureView) << F(gles, hasES3Compatibility)
        << F(gles, hasES31Compatibility) << F(gles, programCreationWorkaround) << F(gles, useProgramBinary)
        << F(gles, hasUniformBuffers) << F(gles, hasDebugKHR) << F(gles, hasDebugLabel) << F(gles, hasBlitFramebuffer)
        << F(gles, hasReadDrawFramebuffers) << F(gles, drawFramebufferTarget) << F(gles, hasBlitScaled)
        << F(gles, hasDiscardOrInvalidate) << F(gles, hasDrawBuffers) << F(gles, noES2CompatibilityWorkaround)
        << F(gles, hasDepth24) << F(gles, hasTextureSwizzle) << F(gles, hasTextureStorage) << F(gles, hasTextureBuffer)
        << F(gles, isESContext) << F(gles, hasTextureRG) << F(gles, hasTextureBaseLevel) << F(gles, hasDirectStateAccess)
        << F(gles, enableSeamlessCubemaps) << F(gles, hasES2TextureStorage) << F(gles, hasSamplerObjects) << F(gles, hasMapBuffer)
        << F(gles, hasMapBufferRange) << F(gles, hasCopyBuffer) << F(gles, useVertexArrayObjects) << F(gles, hasDrawIndirect)
        << F(gles, hasBaseVertex) << F(gles, hasPackedDepthStencil) << F(gles, hasSyncObjects) << F(gles, hasProgramPointSize)
        << F(gles, hasMultiview) << F(gles, hasClipDistance) << F(gles, hasDepthClamp) << F(gles, hasLevel31Features)
        << F(gles, hasMultisampleTextures) << F(gles, hasHighpFragment) << F(gles, hasShaderTextureLod)
        << F(gles, isVivanteWorkaround) << F(gles, hasTextureMaxLevel) << F(gles, noDepthCubemap)
        << F(gles, separateStencilInvalidate) << F(gles, useOwnBufferTargets) << F(gles, hasPolygonMode)
        << F(gles, hasClearDepthf) << F(gles, hasDisjointTimerQuery) << F(gles, hasES2Compatibility)
        << F(gles, hasInternalFormatQuery) << F(gles, hasDepthNonlinear) << F(gles, hasCoverageSample)
        << F(gles, hasRenderToMipmap) << F(gles, majorVersion) << F(gles, minorVersion) << F(gles, featureMask)
        << F(gles, hasMultisampledRenderToTexture) << F(gles, hasMultisampledRenderBuffer) << F(gles, hasBlendMinMax)
        << F(gles, hasAdvancedBlend) << F(gles, hasAdvancedBlendCoherent) << F(gles, hasSRGBTextures) << F(gles, hasDepthTextures)
        << F(gles, maxTextureUnits) << F(caps, copyTextureSupport) << F(caps, gles.contextLevel) << F(caps, gles.majorVersion)
        << F(caps, gles.minorVersion) << F(caps, has2DArrayTexture) << F(caps, has32BitIndexBuffer) << F(caps, has3DTexture)
        << F(caps, hasCubeArrayTexture) << F(caps, hasDepthSampledWithColor) << F(caps, hasGPUSkinning) << F(caps, hasInstancing)
        << F(caps, hasMemorylessMultisampling) << F(caps, hasMipMappedRenderTextures) << F(caps, hasMirrorOnce)
        << F(caps, hasMultisampled2DArrayTextures) << F(caps, hasMultisampledRenderTextures)
        << F(caps, hasMultisampledTextureSampling) << F(caps, hasNativeDepthTexture) << F(caps, hasNativeShadowMap)
        << F(caps, hasRenderTo3DTexture) << F(caps, hasRenderToCubemap) << F(caps, hasRenderToDepthCubemap)
        << F(caps, hasRenderToMipLevels) << F(caps, hasSRGBReadWrite) << F(caps, hasShadowSamplers[0])
        << F(caps, hasShadowSamplers[1]) << F(caps, hasTextureViews) << F(caps, largeMemoryFlag) << F(caps, maxAnisoLevel)
        << F(caps, maxConstantBufferSize) << F(caps, maxCubeMapSize) << F(caps, maxMRTs) << F(caps, maxRandomWriteTargets)
        << F(caps, maxRenderBufferSize) << F(caps, maxRenderTextureSize) << F(caps, maxTexUnits) << F(caps, maxTextureArraySlices)
        << F(caps, maxTextureSize) << F(caps, noRenderTextureFlip) << F(caps, npotRenderTextureSupport) << F(caps, npotSupport)
        << F(caps, shaderFeatures) << F(caps, supportedProgramTypeCount) << F(caps, usesOpenGLConventions);
#undef F
    // The bars keep neighbouring strings apart, so text that moves from one string to the next
    // still changes the dump.
    out << "strings=" << caps.rendererString.c_str() << "|" << caps.vendorString.c_str() << "|" << caps.versionString.c_str()
        << "|" << caps.apiVersionString.c_str() << "|" << caps.driverVersionString.c_str() << "\n";
    // All ten entries are written, not just the first programTypeCount. The ones past the count
    // hold their reset values, so the result depends on the records being reset before detection.
    for (int i = 0; i < 10; ++i)
        out << "gles.programTypes[" << i << "]=" << gles.programTypes[i] << "\n";
    for (int i = 0; i < kMaxSupportedProgramTypes; ++i)
        out << "caps.supportedProgramTypes[" << i << "]=" << caps.supportedProgramTypes[i] << "\n";
    // One line per format, so a failed run can be compared line by line with the dump of a good
    // one to find the format that changed.
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        out << "caps.formatUsage[" << i << "]=" << caps.formatUsage[i] << "\n";
    for (int i = 0; i < kGraphicsCapsDefaultFormatCount; ++i)
        out << "caps.defaultFormats[" << i << "]=" << caps.defaultFormats[i] << "\n";
    return out.str();
}

uint64_t HashText(const std::string& text)
{
    // 64-bit FNV-1a: this is its starting value, which an empty text returns unchanged, and the
    // multiplier below is its prime. Changing either makes the recorded hashes useless.
    uint64_t hash = 14695981039346656037ull;
    // Taken as unsigned char so that bytes above 127 are not sign-extended before the exclusive
    // or. The product wraps modulo 2 to the 64th, which is well defined for unsigned types, so the
    // hash is the same on every compiler.
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// The driver's version for each context level 1..12: ES 2.0, 3.0, 3.1, 3.2 (with the extension pack), then the
// desktop versions 3.2, 3.3 and 4.0 to 4.5.
struct LevelDriverVersion
{
    // The answers to the integer version queries.
    int major, minor;
    // The version string, which is parsed on its own. The ES entries begin with "OpenGL ES" and
    // the desktop ones with the bare number.
    const char* text;
};
// Indexed by level - 1. Version 3.2 appears twice, for level 4 as ES and for level 5 as desktop;
// the text differs, and so does the requested level.
constexpr LevelDriverVersion kLevelVersions[12] = {
    {2, 0, "OpenGL ES 2.0 Fake"}, {3, 0, "OpenGL ES 3.0 Fake"}, {3, 1, "OpenGL ES 3.1 Fake"}, {3, 2, "OpenGL ES 3.2 Fake"},
    {3, 2, "3.2.0 Fake"},         {3, 3, "3.3.0 Fake"},         {4, 0, "4.0.0 Fake"},         {4, 1, "4.1.0 Fake"},
    {4, 2, "4.2.0 Fake"},         {4, 3, "4.3.0 Fake"},         {4, 4, "4.4.0 Fake"},         {4, 5, "4.5.0 Fake"},
};

// The driver profiles: no extensions; every extension; every extension on the GPU families with their own paths.
struct DriverProfile
{
    const char* vendor;
    const char* renderer;
    // When false, the driver lists no extension at all, so the dump shows what the level's core
    // features give alone.
    bool allExtensions;
};
// The third renderer string names several GPU families at once, so one detection takes many of the
// family-specific paths together. Its place in the array is the first index of the expected
// hashes.
constexpr DriverProfile kDriverProfiles[3] = {
    {"Fake Vendor", "Fake Renderer", false},
    {"Fake Vendor", "Fake Renderer", true},
    {"Vivante", "Adreno (TM) 320 Mali-400 Intel AMD Radeon HD 3", true},
};

// Hash of the dump for [profile][clamped][level - 1].
constexpr uint64_t kExpectedDetections[3][2][12] = {
    {{0x5769a8aa01562989ull, 0xf4f5f279d2599123ull, 0xb6a978a820d1620aull, 0x9aa307917e2c162dull, 0xe3cc054f4577aa41ull,
      0x3cd8ffc0487d3be3ull, 0xa711412bd8b9d4d4ull, 0x7ef7d27c0a22f5a6ull, 0x138ae73f54f2a10bull, 0x9ba8a256f9c2a064ull,
      0x6404d731fafb060bull, 0xc2694cc000977b74ull},
     {0xc5530f2234981320ull, 0xca025fb3ccdbf93aull, 0xf4d97968e4288019ull, 0xbcf31ec0a264f368ull, 0x3a5e3802d6ac4e0bull,
      0x6a36dbe04a8e6af4ull, 0xdc6bdeceab7550fbull, 0xf7a8ba533d3d62b5ull, 0xb5ddf98628c4ed18ull, 0xee249a0422ade915ull,
      0x463ce1f4c3f154aaull, 0x306e9d3b53b94509ull}},
    {{0x855aa938f56214a2ull, 0xf60288c7012f119aull, 0xb75a863ca4f23155ull, 0x7a443da1d8955848ull, 0x26b991fa3b418d25ull,
      0x25459dcfaef0500full, 0xf7b8306d2dc9d72dull, 0xc326e81810b3a8bdull, 0x79b95597b58f1437ull, 0xe75c3ac38d85687dull,
      0xa1644512a4369807ull, 0x3a627654793b0a9dull},
     {0xe783e305b706fbfcull, 0xd9d3b2953f7cc83cull, 0x35094163e8897d18ull, 0xd41cd94b05c97a6aull, 0xff64d842bfb54778ull,
      0x190821dd99c06d43ull, 0x82622983b5adb040ull, 0x40f74451e770dd8eull, 0x26e0a5baf60ce01full, 0x473bf92df85035e6ull,
      0x99f7fcd828a7b4c5ull, 0x3bd31535312e70aaull}},
    {{0xe5f4ebd845c56f8eull, 0x244d24ffc3a0e149ull, 0x81f418dfc7b8d55cull, 0x4c5b0a21029a401full, 0xc4782c42c40048b4ull,
      0xe2b6670505345f9aull, 0x008078967932ee8cull, 0xb6634ec9d4c5ad2cull, 0x87b438629c3e2522ull, 0xc3927fb6ab85bfeeull,
      0x0b32e1964fcc0b48ull, 0x12a3f2f4938feae6ull},
     {0xe6abd1fcf3fb59c8ull, 0x79163c3036847d40ull, 0xa27d4ff1b8bd622aull, 0x1af5b95bef96321aull, 0x12fe974e15053b72ull,
      0x194589fa3da231f7ull, 0x3d5713f3b861c4aaull, 0x7bed97e1b064a41bull, 0xa64f10c8d21c6044ull, 0x923f990ff4143212ull,
      0xff3dd04a9fdf939full, 0x83eb44fe376a120eull}},
};

TEST_F(GLESDetectionTest, EveryLevelDetectsTheRecordedCaps)
{
    // Fixed answers for further limits that detection reads. They are part of the dumped result,
    // so changing one of them means new hashes.
    m_Driver.integers[GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS] = 16;
    m_Driver.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 72;
    m_Driver.integers[GL_MAX_UNIFORM_BLOCK_SIZE] = 16384;
    m_Driver.integers[GL_MAX_VERTEX_UNIFORM_VECTORS] = 256;
    m_Driver.integers[GL_MAX_VERTEX_UNIFORM_COMPONENTS] = 1024;
    m_Driver.integers[0x8E70 /* GL_MAX_TRANSFORM_FEEDBACK_BUFFERS */] = 4;
    m_Driver.integers[0x9135 /* GL_MAX_SAMPLES_IMG */] = 2;
    m_Driver.integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 30;
    m_Driver.integers[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 6;
    m_Driver.integers[GL_MAX_IMAGE_UNITS] = 8;
    m_Driver.integers[GL_MAX_TEXTURE_SIZE] = 8192;
    m_Driver.integers[GL_MAX_CUBE_MAP_TEXTURE_SIZE] = 4096;
    m_Driver.integers[GL_MAX_RENDERBUFFER_SIZE] = 8192;
    m_Driver.integers[GL_MAX_ARRAY_TEXTURE_LAYERS] = 256;
    m_Driver.integers[0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */] = 16;
    // 3 profiles, 2 clamp settings and 12 levels make 72 detections, each starting from reset
    // records.
    for (int profile = 0; profile < 3; ++profile)
        for (int clamped = 0; clamped < 2; ++clamped)
            for (int level = 1; level <= 12; ++level)
            {
                // The dump covers fields that a given level may not write, so leftovers from the
                // previous round would change its hash.
                ResetGraphicsCaps();
                ResetGLESCaps();
                const LevelDriverVersion& version = kLevelVersions[level - 1];
                SetVersion(version.major, version.minor);
                // Set together with the version numbers above, so the string and the integer
                // queries describe the same driver.
                m_Driver.version = version.text;
                m_Driver.vendor = kDriverProfiles[profile].vendor;
                m_Driver.renderer = kDriverProfiles[profile].renderer;
                // Emptied in each round. The first profile relies on this to have no extensions,
                // since the list stays in the driver between rounds.
                m_Driver.extensions.clear();
                if (kDriverProfiles[profile].allExtensions)
                    m_Driver.extensions.assign(std::begin(kDetectionExtensions), std::end(kDetectionExtensions));
                m_Api.m_ForceClamped = clamped != 0;
                // A level that came back lower would be compared with the wrong hash, so the test
                // stops instead of printing misleading dumps.
                ASSERT_EQ(Detect(level), level);
                const std::string dump = DumpDetectedCaps(GetGLESCaps(), GetGraphicsCaps());
                // A hash only says that something differs. The dump is printed with the failure so
                // that the changed value can be found.
                EXPECT_EQ(HashText(dump), kExpectedDetections[profile][clamped][level - 1])
                    << "profile " << profile << ", clamped " << clamped << ", level " << level << "\n"
                    << dump;
            }
}

} // namespace
