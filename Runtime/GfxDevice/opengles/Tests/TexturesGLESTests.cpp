// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GL format table under different capabilities, the reverse mapping, uploads of formats beyond the ones the
// device creates itself, and depth resolves on the live context (Mesa llvmpipe).
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GLESShell.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One expected row of the format table. Compressed rows carry 0 for the upload format and type,
// because GL's compressed upload calls take an internal format and a byte count but no pixel
// format or type.
struct FormatCase
{
    GraphicsFormat format;
    uint32_t internalFormat;
    uint32_t glFormat;
    uint32_t type;
    bool compressed;
};

// Checks the format lookup as plain data. The fixture creates no device and no context, so the
// outcome depends only on the flags a test writes into the shared capability struct before it asks
// for a format.
class GLFormatTableTest : public testing::Test
{
protected:
    // The capabilities are one shared object reached through GetGLESCaps, so they are reset on
    // both sides of a test. Without the reset in TearDown, flags such as the workaround one would
    // still be set when the next test starts.
    void SetUp() override { ResetGLESCaps(); }
    void TearDown() override { ResetGLESCaps(); }
    // Level 2 stands for OpenGL ES 3 here, level 1 for ES 2 and level 8 for a desktop level. Tests
    // call this first and then switch single flags off, so a flag added here changes the starting
    // point of each test that uses it.
    static void ES3()
    {
        GLESCaps& caps = GetGLESCaps();
        caps.contextLevel = 2;
        caps.hasTextureStorage = true;
        caps.hasTextureRG = true;
        caps.hasTextureSwizzle = true;
        caps.hasSRGBTextures = true;
        caps.hasDepth24 = true;
        caps.hasPackedDepthStencil = true;
    }
    // Compares four fields and leaves out the storage flag, which
    // StorageFlagFollowsTheCapabilities covers. The checks are non-fatal, so one wrong row reports
    // all its differing fields, and the format number is in the message because the rows share
    // these source lines.
    static void Expect(const FormatCase& c)
    {
        const GLFormatGLES gl = GetGLFormatGLES(c.format);
        EXPECT_EQ(gl.internalFormat, c.internalFormat) << "format " << c.format;
        EXPECT_EQ(gl.format, c.glFormat) << "format " << c.format;
        EXPECT_EQ(gl.type, c.type) << "format " << c.format;
        EXPECT_EQ(gl.compressed, c.compressed) << "format " << c.format;
    }
};

TEST_F(GLFormatTableTest, EveryListedFormatHasItsES3Form)
{
    ES3();
    // Rows 57 and 59 are BGRA layouts, yet they expect GL_RGBA as upload format because ES3()
    // turns texture swizzle on. With swizzle off the same two formats upload as GL_BGRA_EXT, which
    // the storage flag test shows.
    const FormatCase cases[] = {
        {1, GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE, false},
        {4, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {11, GL_RGB8_SNORM, GL_RGB, GL_BYTE, false},
        {16, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, false},
        {17, GL_R8I, GL_RED_INTEGER, GL_BYTE, false},
        {22, 0x822C /* RG16 */, GL_RG, GL_UNSIGNED_SHORT, false},
        {28, 0x8F9B /* RGBA16 snorm */, GL_RGBA, GL_SHORT, false},
        {30, GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, false},
        {36, GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, false},
        {39, GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, false},
        {41, GL_R32I, GL_RED_INTEGER, GL_INT, false},
        {47, GL_RGB16F, GL_RGB, GL_HALF_FLOAT, false},
        {54, GL_R8, GL_RED, GL_UNSIGNED_BYTE, false},
        {57, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {59, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {65, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, false},
        {72, GL_RGB5_A1, GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1, false},
        {73, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, false},
        {74, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, false},
        {79, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, false},
        {87, GL_SRGB8, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {89, GL_RGBA32F, GL_RGBA, GL_FLOAT, false},
        {92, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false},
        {97, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, true},
        {103, 0x8DBC /* signed red RGTC1 */, 0, 0, true},
        {109, GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, 0, 0, true},
        {117, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, true},
        {118, GL_COMPRESSED_RGB8_ETC2, 0, 0, true},
        {122, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, true},
        {128, GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, true},
        {129, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, true},
        {140, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, true},
        {143, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false},
    };
    for (const FormatCase& c : cases)
        Expect(c);
    // An internal format of 0 means that GL has no form for the format. 0 and 147 lie just outside
    // the range the next loop walks, so the two ends of the table are checked here.
    for (GraphicsFormat none : {0u, 77u, 80u, 86u, 141u, 146u, 147u})
        EXPECT_EQ(GetGLFormatGLES(none).internalFormat, 0u) << "format " << none;
    // Every other format below 147 has a GL form.
    for (GraphicsFormat format = 1; format < 147; ++format)
    {
        // Of the 146 formats from 1 to 146, ten have no GL form: 77, the seven from 80 to 86, 141
        // and 146. The comparison works both ways: 79 must give a nonzero internal format and 80
        // must give 0, so a format gained or lost by the table fails here.
        const bool listedWithoutForm = format == 77 || (format >= 80 && format <= 86) || format == 141 || format == 146;
        EXPECT_EQ(GetGLFormatGLES(format).internalFormat != 0, !listedWithoutForm) << "format " << format;
    }
}

// In ES 2.0 glTexImage2D wants the internal format to be the same as the upload format, which is
// why most colour rows repeat one unsized enum. Format 118 becomes ETC1 here, whereas the ES3
// profile gives it the ETC2 enum.
TEST_F(GLFormatTableTest, ES2WithoutStorageUsesUnsizedFormats)
{
    // This is a reference to the shared struct, so the flags changed further down take effect at
    // the next lookup. Storage, 24-bit depth and packed depth-stencil are not switched on, and for
    // that reason format 92 expects plain 16-bit depth at first.
    GLESCaps& caps = GetGLESCaps();
    caps.contextLevel = 1;
    caps.hasSRGBTextures = true;
    const FormatCase cases[] = {
        {8, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {3, GL_SRGB_EXT, GL_SRGB_EXT, GL_UNSIGNED_BYTE, false},
        {4, GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE, false},
        {5, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, false},
        {54, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, false},
        {48, GL_RGBA16F, GL_RGBA, 0x8D61 /* half float OES */, false},
        {59, GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, false},
        {90, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false},
        {92, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false},
        {118, GL_ETC1_RGB8_OES, 0, 0, true},
    };
    for (const FormatCase& c : cases)
        Expect(c);
    EXPECT_FALSE(GetGLFormatGLES(8).storage);
    // Without sRGB textures the upload format stays plain RGB.
    caps.hasSRGBTextures = false;
    Expect({3, GL_SRGB_EXT, GL_RGB, GL_UNSIGNED_BYTE, false});
    // The nonlinear form applies to 16-bit depth only. With both flags set, format 90 moves to the
    // nonlinear enum while 91 takes the ordinary 24-bit one with 32-bit upload values.
    caps.hasDepthNonlinear = true;
    caps.hasDepth24 = true;
    Expect({90, GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false});
    Expect({91, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false});
}

// The flags are changed one after another and stay changed, so the order of the steps matters: the
// swizzle checks run with the workaround still on, and the level 8 check runs with swizzle still
// off.
TEST_F(GLFormatTableTest, StorageFlagFollowsTheCapabilities)
{
    ES3();
    EXPECT_TRUE(GetGLFormatGLES(8).storage);
    EXPECT_TRUE(GetGLFormatGLES(53).storage);
    EXPECT_TRUE(GetGLFormatGLES(96).storage);
    // The workaround takes storage away from format 96 but leaves it to 102, so it acts on
    // particular formats and is not a switch for texture storage as a whole.
    GetGLESCaps().isVivanteWorkaround = true;
    EXPECT_FALSE(GetGLFormatGLES(96).storage);
    EXPECT_TRUE(GetGLFormatGLES(102).storage);
    // Format 53 had storage while swizzle was available and loses it with swizzle, so its storage
    // flag depends on more than hasTextureStorage.
    GetGLESCaps().hasTextureSwizzle = false;
    EXPECT_FALSE(GetGLFormatGLES(53).storage);
    // Without swizzle the BGRA layouts stay BGRA, sized at ES levels, plain RGBA8 at desktop levels.
    Expect({59, GL_BGRA8_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, false});
    Expect({57, GL_SRGB8_ALPHA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE, false});
    // Only the internal format reacts to the level: format 59 goes from GL_BGRA8_EXT to GL_RGBA8,
    // while its pixels are still handed over as GL_BGRA_EXT.
    GetGLESCaps().contextLevel = 8;
    Expect({59, GL_RGBA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE, false});
}

// The reverse mapping is not an exact inverse, because several formats share one GL enum. Format
// 118 maps to GL_COMPRESSED_RGB8_ETC2, but that enum maps back to 120, as does ETC1. An unknown
// value gives 8, so a caller cannot tell it from a real GL_RGBA8.
TEST(GLFormatFromInternalFormatTest, MapsBackListedFormatsAndDefaultsToRGBA8)
{
    const std::pair<uint32_t, GraphicsFormat> cases[] = {
        {GL_SRGB8, 3},
        {GL_SRGB_ALPHA_EXT, 4},
        {GL_RG8, 6},
        {0x8054 /* RGB16 */, 23},
        {GL_RGB32F, 51},
        {0x803C /* ALPHA8 */, 54},
        {0x803E /* ALPHA16 */, 55},
        {GL_RGB9_E5, 73},
        {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 90},
        {GL_DEPTH24_STENCIL8, 92},
        {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 100},
        {0x8DBD /* RG RGTC2 */, 104},
        {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, 107},
        {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 111},
        {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 116},
        {GL_ETC1_RGB8_OES, 120},
        {GL_COMPRESSED_RGB8_ETC2, 120},
        {GL_COMPRESSED_SIGNED_R11_EAC, 126},
        {GL_BGRA8_EXT, 59},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 129},
        {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 138},
        {GL_RGBA8, 8},
        {0x12345, 8},
    };
    for (const auto& [internalFormat, format] : cases)
        EXPECT_EQ(GLFormatFromInternalFormat(internalFormat), format) << std::hex << internalFormat;
}

// Gives each test its own device on a live context and a 64x64 display framebuffer to serve as
// back buffer. Tests mix device calls with raw GL, which works because that context is current.
class LiveTextureFormatTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The shell API is read here and not in a constructor, so a derived fixture can choose
        // another one in its own constructor, which runs before SetUp.
        m_Device = std::make_unique<ScopedLiveGLESDevice>(m_ShellAPI);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests use the device
        // without checking it again.
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, 64, 64));
    }
    void TearDown() override
    {
        // The display framebuffer goes while the device and its context still exist; after the
        // reset there would be no context left to delete its GL objects in.
        DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }
    // The first star reaches the scoped device held by the pointer, the second the GfxDeviceGLES
    // inside it.
    GfxDeviceGLES& Device() { return **m_Device; }
    GLESApi& Api() { return Device().GetApi(); }

    int m_ShellAPI = ScopedLiveGLESDevice::kES30;
    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
};

// Image binding and compute need OpenGL ES 3.1.
class LiveTextureViewTest : public LiveTextureFormatTest
{
protected:
    LiveTextureViewTest() { m_ShellAPI = ScopedLiveGLESDevice::kES31; }
};

TEST_F(LiveTextureFormatTest, FormatsBeyondTheDevicesOwnUploadWithoutGLError)
{
    // Signed, integer, shared-exponent, packed float, 10-bit and EAC formats, all core in OpenGL ES 3.
    for (GraphicsFormat format : {9u, 12u, 13u, 20u, 29u, 44u, 60u, 73u, 74u, 75u, 76u, 121u, 125u, 128u})
    {
        SCOPED_TRACE(format);
        // GL keeps an error until it is asked for. This call, whose result is ignored, takes up
        // whatever is pending, so the check after the upload speaks only for this format.
        Api().CheckErrors(nullptr, "", 0);
        const TextureID texture = Device().CreateTextureID();
        // The two levels lie back to back, the larger one first. For format 128, which has 16
        // bytes per 4x4 block, that is 64 bytes for 8x8 and 16 for 4x4, so 80 in all.
        std::vector<uint8_t> data(GetLevelSizeGLES(format, 8, 8) + GetLevelSizeGLES(format, 4, 4), 0);
        LogCapture capture;
        Device().UploadTexture2D(texture, 2, data.data(), static_cast<int>(data.size()), 8, 8, format, 2, 0, 0);
        EXPECT_TRUE(Api().CheckErrors("upload", "", 0)) << capture.Text();
        // When a compressed format falls back to another one, the upload logs that it "is not
        // supported, decompressing texture". The absence of that text shows that the block formats
        // in the list went to GL in their own form.
        EXPECT_EQ(capture.Text().find("not supported"), std::string::npos) << capture.Text();
        Device().DeleteTexture(texture);
        // The ID is given back last, because DeleteTexture needs it to find the texture.
        Device().FreeTextureID(texture);
    }
}

TEST_F(LiveTextureFormatTest, FormatsWithoutStorageAllocateEveryLevelOnItsOwn)
{
    // Without texture storage the device allocates level by level (the path ES 2.0 drivers take).
    GetGLESCaps().hasTextureStorage = false;
    // The storage flag was cleared after the device had been created, so this test also relies on
    // uploads reading the flag at the time of the call.
    Api().CheckErrors(nullptr, "", 0);
    const TextureID plain = Device().CreateTextureID();
    const TextureID etc = Device().CreateTextureID();
    // One buffer feeds both textures. RGBA8 needs 256 + 64 + 16 = 336 bytes for its three levels,
    // and the 8-byte-per-block format needs less than that. The content is irrelevant, as only
    // calls and errors are checked.
    std::vector<uint8_t> data(GetLevelSizeGLES(8, 8, 8) + GetLevelSizeGLES(8, 4, 4) + GetLevelSizeGLES(8, 2, 2), 0x7F);
    {
        // The counter sees only calls made through the device's API table while it lives, and its
        // scope ends before the cleanup.
        GLESCallCounter counter(Api());
        Device().UploadTexture2D(plain, 2, data.data(), static_cast<int>(data.size()), 8, 8, 8, 3, 0, 0);
        Device().UploadTexture2D(etc, 2, data.data(), static_cast<int>(data.size()), 8, 8, 120, 3, 0, 0);
        // Allocation and filling are separate calls on this path: each level is first given its
        // size with a glTexImage2D or glCompressedTexImage2D call, and the pixels follow through
        // the sub-image calls.
        EXPECT_EQ(counter.Count("glTexStorage2D"), 0);
        EXPECT_EQ(counter.Count("glTexImage2D"), 3);
        EXPECT_EQ(counter.Count("glCompressedTexImage2D"), 3);
        EXPECT_EQ(counter.Count("glTexSubImage2D"), 3);
        // The 4x4-block format keeps only its 8x8 level (its 4x4 and 2x2 levels are below the block limit).
        EXPECT_EQ(counter.Count("glCompressedTexSubImage2D"), 1);
    }
    EXPECT_TRUE(Api().CheckErrors("mutable upload", "", 0));
    // The flag is restored by hand, because this fixture's TearDown does not reset the
    // capabilities.
    GetGLESCaps().hasTextureStorage = true;
    for (TextureID id : {plain, etc})
    {
        Device().DeleteTexture(id);
        Device().FreeTextureID(id);
    }
}
// A full-screen triangle at window depth 0.5 in red, drawn with raw GL against the depth of the current target.
class DepthProbe
{
public:
    // Needs a current OpenGL ES 3 context, since it compiles GLSL 3.00 ES with raw GL calls.
    DepthProbe()
    {
        // The vertex number alone gives the corners (-1,-1), (3,-1) and (-1,3), a triangle that
        // covers the whole clip square, so no vertex buffer is needed. With the default depth
        // range, a clip depth of 0 becomes 0 * 0.5 + 0.5 = 0.5 in the depth buffer.
        const char* vertex = "#version 300 es\n"
                             "void main() { vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
                             "  gl_Position = vec4(p, 0.0, 1.0); }\n";
        const char* fragment = "#version 300 es\nprecision mediump float;\nout vec4 color;\n"
                               "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n";
        m_Program = glCreateProgram();
        for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(m_Program, shader);
            // Deleting an attached shader only marks it; GL frees it when the program goes, so the
            // probe has to keep just the program.
            glDeleteShader(shader);
        }
        glLinkProgram(m_Program);
        GLint linked = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        // Compile errors are not queried one by one, as they surface here as a failed link. The
        // check is non-fatal because GoogleTest's ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(linked, GL_TRUE);
    }
    // Needs the context to be current. The test keeps its probe as a local variable, so it is
    // destroyed before TearDown releases the device.
    ~DepthProbe() { glDeleteProgram(m_Program); }
    // A copy would hold the same program name, and both destructors would delete it.
    DepthProbe(const DepthProbe&) = delete;
    DepthProbe& operator=(const DepthProbe&) = delete;

    // Sets by hand all the fixed state the outcome depends on, since earlier device calls may have
    // left anything behind. The viewport matches the 8x8 surfaces of the depth test.
    void Draw(GfxDeviceGLES& device)
    {
        glUseProgram(m_Program);
        glViewport(0, 0, 8, 8);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        // With GL_LESS the probe at 0.5 shows over a stored depth of 1.0 and vanishes behind 0.25.
        // The two outcomes differ in colour, which turns a depth value into something a colour
        // read can check.
        glDepthFunc(GL_LESS);
        // The probe must not write depth, or it would replace the value it is there to test.
        glDepthMask(GL_FALSE);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // The raw calls went past the device's record of the GL state. Without this the device
        // could skip a state change it believes is already in place.
        device.InvalidateState();
    }

private:
    GLuint m_Program = 0;
};

TEST_F(LiveTextureFormatTest, DepthResolveCopiesTheCurrentDepthIntoTheTexture)
{
    RenderSurfaceBase* sourceColor = Device().CreateRenderColorSurface(TextureID{}, 8, 8, 1, 1, 2, 8, 0);
    RenderSurfaceBase* sourceDepth = Device().CreateRenderDepthSurface(TextureID{}, 8, 8, 1, 1, 2, 2, 0);
    RenderSurfaceBase* probeColor = Device().CreateRenderColorSurface(TextureID{}, 8, 8, 1, 1, 2, 8, 0);
    // This surface gets a real texture ID and is therefore backed by a texture; the other three
    // get an empty ID and become render buffers.
    RenderSurfaceBase* resolved = Device().CreateRenderDepthSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 2, 0);
    ASSERT_NE(resolved, nullptr);
    DepthProbe probe;
    RenderTargetSetup probeSetup;
    // The resolve destination serves as the depth attachment of the probe's target, so the depth
    // test reads exactly what the resolve wrote.
    InitRenderTargetSetup(probeSetup, probeColor, resolved);
    // Clears to blue and draws the probe, so red means the probe passed the depth test and blue
    // that it was hidden. The flags are a parameter because the second call must leave the depth
    // alone: clearing it would wipe the resolved value before it is tested.
    const auto drawProbe = [&](uint32_t clearFlags)
    {
        Device().SetRenderTargets(probeSetup);
        Device().Clear(clearFlags, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
        probe.Draw(Device());
        std::vector<uint8_t> pixels(8 * 8 * 4);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, 8, 8, pixels.data()));
        // Pixel 36 is row 4, column 4 of the 8x8 image (4 * 8 + 4), at byte 144. Three bytes are
        // kept, so alpha takes no part in the comparison.
        return std::vector<uint8_t>(pixels.begin() + 4 * 36, pixels.begin() + 4 * 36 + 3);
    };
    // With the texture's depth at 1.0 the probe passes the depth test.
    EXPECT_EQ(drawProbe(kGfxClearColor | kGfxClearDepth), (std::vector<uint8_t>{255, 0, 0}));

    RenderTargetSetup sourceSetup;
    InitRenderTargetSetup(sourceSetup, sourceColor, sourceDepth);
    // The source surfaces stay the current target up to the resolve, and the 0.25 written by the
    // clear is the depth that has to arrive in the texture.
    Device().SetRenderTargets(sourceSetup);
    Device().Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 0.25f, 0);
    Api().CheckErrors(nullptr, "", 0);
    {
        GLESCallCounter counter(Api());
        Device().ResolveDepthIntoTexture(sourceDepth, resolved);
        EXPECT_EQ(counter.Count("glBlitFramebuffer"), 1);
    }
    EXPECT_TRUE(Api().CheckErrors("depth resolve", "", 0));
    // The resolved depth of 0.25 now hides the probe at 0.5: only the colour clear remains.
    EXPECT_EQ(drawProbe(kGfxClearColor), (std::vector<uint8_t>{0, 0, 255}));

    // A colour destination is refused.
    LogCapture capture;
    Device().ResolveDepthIntoTexture(sourceDepth, probeColor);
    EXPECT_TRUE(capture.Contains("ResolveDepthIntoTexture: the destination is not a depth surface"));

    // The back buffer becomes the target again before the surfaces go, because destroying a
    // surface that is still in use logs "Destroying active render texture".
    RenderTargetSetup back;
    InitRenderTargetSetup(back, Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    Device().SetRenderTargets(back);
    // The ID has to be read before the surface is destroyed. Destroying the surface does not give
    // it back; the caller created it and frees it separately.
    const TextureID resolvedTexture = resolved->textureID;
    for (RenderSurfaceBase* surface : {sourceColor, sourceDepth, probeColor, resolved})
        Device().DestroyRenderSurface(surface);
    Device().FreeTextureID(resolvedTexture);
}
TEST_F(LiveTextureFormatTest, ForgottenSurfacesLeaveTheSetupsAndTheirFramebuffersGoAtTheNextBackBuffer)
{
    RenderSurfaceBase* color = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = Device().CreateRenderDepthSurface(TextureID{}, 8, 8, 1, 1, 2, 2, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    Device().SetRenderTargets(setup);
    // The clear makes the device act on the new setup, so the current setup and the framebuffer
    // cache hold the pair before the baseline count is taken.
    Device().Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    FrameBufferGLES& frameBuffer = Device().GetFrameBuffer();
    const size_t cached = frameBuffer.GetCachedFramebufferCount();

    // As another context would when the surfaces are destroyed while it is not current.
    frameBuffer.ForgetSurface(depth);
    // A forgotten depth surface disappears from the pending setup and from the current one, while
    // the colour surface beside it keeps its slot and the count stays at 1.
    EXPECT_EQ(frameBuffer.GetPendingSetup().depth, nullptr);
    EXPECT_EQ(frameBuffer.GetPendingSetup().colorCount, 1);
    EXPECT_EQ(frameBuffer.GetCurrentSetup().depth, nullptr);
    frameBuffer.ForgetSurface(color);
    EXPECT_EQ(frameBuffer.GetPendingSetup().colorCount, 0);
    EXPECT_EQ(frameBuffer.GetPendingSetup().color[0], nullptr);
    EXPECT_EQ(frameBuffer.GetCachedFramebufferCount(), cached); // nothing deleted while not current

    Api().CheckErrors(nullptr, "", 0);
    // Null arguments do not erase the registered back buffer: the pending setup points at the
    // device's own colour surface afterwards. This call is also where the forgotten pair's one
    // framebuffer is finally deleted, hence the count of cached - 1.
    frameBuffer.SetBackBuffer(nullptr, nullptr);
    EXPECT_EQ(frameBuffer.GetCachedFramebufferCount(), cached - 1);
    EXPECT_EQ(frameBuffer.GetPendingSetup().color[0], Device().GetBackBufferColorSurface());
    EXPECT_TRUE(Api().CheckErrors("forgotten framebuffers", "", 0));

    // Both surfaces have already left the setups, so destroying them must not count as destroying
    // an active target. The capture starts here to cover just these calls.
    LogCapture capture;
    const TextureID colorTexture = color->textureID;
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
    Device().FreeTextureID(colorTexture);
    EXPECT_FALSE(capture.Contains("Destroying active render texture")) << capture.Text();
}
TEST_F(LiveTextureFormatTest, LostContextForgetsItsObjectsAndTheBackBufferStillDraws)
{
    RenderSurfaceBase* color = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, nullptr);
    Device().SetRenderTargets(setup);
    Device().Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    const size_t cached = Device().GetFrameBuffer().GetCachedFramebufferCount();
    ASSERT_GE(cached, 2u); // the back buffer and the surface

    // Copying the hooks and replacing a single one keeps the others working while the loss is
    // simulated.
    const GLESShellHooks saved = GetGLESShellHooks();
    GLESShellHooks lostHooks = saved;
    // The answer goes through the pointer and the return value is separate; both are true here.
    // The real context stays alive, so GL calls keep working after the simulated loss.
    lostHooks.isContextLost = [](bool* lost)
    {
        *lost = true;
        return true;
    };
    SetGLESShellHooks(lostHooks);
    {
        // The capture takes in whatever the handling logs, so an expected message does not end up
        // in the test output.
        LogCapture capture;
        EXPECT_TRUE(Device().HandleInvalidState());
    }
    // The real hooks return before anything is drawn, or a later state check would report another
    // loss.
    SetGLESShellHooks(saved);
    // Only the re-registered back buffer is left in the cache.
    EXPECT_EQ(Device().GetFrameBuffer().GetCachedFramebufferCount(), 1u);

    RenderTargetSetup back;
    InitRenderTargetSetup(back, Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    Device().SetRenderTargets(back);
    Device().Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    std::vector<uint8_t> pixels(4 * 4 * 4);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, 4, 4, pixels.data()));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_TRUE(Api().CheckErrors("after loss", "", 0));
    // The surface and its texture ID outlive the loss, although the device has forgotten their GL
    // objects. They are released in the usual way, after the error check.
    const TextureID colorTexture = color->textureID;
    Device().DestroyRenderSurface(color);
    Device().FreeTextureID(colorTexture);
}

// Level 0 of a 2D texture as RGBA8 bytes, read through a framebuffer of its own; the device's shadows are reset
// afterwards.
std::vector<uint8_t> ReadTextureRGBA8(GfxDeviceGLES& device, uint32_t texture, int width, int height)
{
    // A framebuffer is used because OpenGL ES has no call to read a texture directly. It ignores
    // texture swizzles, so the result is the stored bytes and not what a shader would sample.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The buffer starts as 0xEE, so if the framebuffer is incomplete and nothing is read, the
    // caller's comparison fails on a recognisable value. Rows of 4-byte pixels are multiples of 4
    // bytes, so the default pack alignment adds no padding.
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 0xEE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    device.InvalidateState();
    return pixels;
}

// Steps of 7 wrap at 256 and repeat only after 256 bytes. From 3 the bytes run 3, 10, 17, and at
// index 37 the sum 262 wraps to 6. The 64 bytes of a 4x4 RGBA8 image are therefore all different,
// and a shifted or swapped row shows.
std::vector<uint8_t> Ramp(size_t size, uint8_t start)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(start + i * 7);
    return bytes;
}

// What a plug-in's texture update callback saw, and the pixels it hands over (none: it leaves the data pointer null).
struct PluginUpdateRecord
{
    std::vector<int> events;
    // A copy taken before the callback fills in its pointer, so its data field shows what the
    // device passed in.
    GfxPluginTextureUpdateParams seen;
    const std::vector<uint8_t>* pixels = nullptr;
};
// The callback receives an event and the device's parameters, with no way to pass a C++ object, so
// it finds the record through this pointer. It must be set before an update is issued that calls
// back.
PluginUpdateRecord* s_PluginUpdate = nullptr;

// Event 7 asks for the pixels and event 8 ends the update. For 8 only the number is noted and the
// parameters are left unread.
void RecordPluginUpdate(int eventID, void* data)
{
    auto* params = static_cast<GfxPluginTextureUpdateParams*>(data);
    s_PluginUpdate->events.push_back(eventID);
    if (eventID != 7)
        return;
    s_PluginUpdate->seen = *params;
    // The device reads through this pointer after the callback has returned, so the vector must
    // live until the update is over. The test owns it for that long.
    if (s_PluginUpdate->pixels != nullptr)
        params->data = const_cast<uint8_t*>(s_PluginUpdate->pixels->data());
}

TEST_F(LiveTextureFormatTest, PluginTextureUpdateWritesTheCallbacksPixelsIntoLevelZero)
{
    const TextureID texture = Device().CreateTextureID();
    const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    Device().UploadTexture2D(texture, 2, zeros.data(), static_cast<int>(zeros.size()), 4, 4, 8, 1, 0, 0);
    // The GL name is read once and used for the later reads too, which holds as long as the update
    // writes into the existing storage and does not create the texture anew.
    const uint32_t name = FindTextureRecord(texture)->name;

    PluginUpdateRecord record;
    s_PluginUpdate = &record;
    const std::vector<uint8_t> pixels = Ramp(zeros.size(), 3);
    record.pixels = &pixels;
    Device().IssuePluginTextureUpdate(RecordPluginUpdate, texture, 77);
    EXPECT_EQ(record.events, (std::vector<int>{7, 8}));
    EXPECT_EQ(record.seen.userData, 77u);
    EXPECT_EQ(record.seen.textureID, texture.m_ID);
    EXPECT_EQ(record.seen.format, 8u);
    EXPECT_EQ(record.seen.width, 4u);
    EXPECT_EQ(record.seen.height, 4u);
    EXPECT_EQ(record.seen.bytesPerPixel, 4u);
    EXPECT_EQ(record.seen.data, nullptr);
    EXPECT_EQ(ReadTextureRGBA8(Device(), name, 4, 4), pixels);

    // A plug-in that hands over no pixels gets both events and the texture keeps its contents.
    record = PluginUpdateRecord{};
    // The pointer still refers to the same record, which was just emptied, so its pixels are null
    // and the callback leaves the data pointer alone.
    Device().IssuePluginTextureUpdate(RecordPluginUpdate, texture, 0);
    EXPECT_EQ(record.events, (std::vector<int>{7, 8}));
    EXPECT_EQ(ReadTextureRGBA8(Device(), name, 4, 4), pixels);

    // No texture: no callback; an id out of range is reported.
    record = PluginUpdateRecord{};
    Device().IssuePluginTextureUpdate(RecordPluginUpdate, Device().CreateTextureID(), 0);
    LogCapture log;
    // 0x100000 is 1048576, one more than the highest ID of 1048575, so it tests the exact limit.
    // The empty event list below covers this call and the one before it.
    Device().IssuePluginTextureUpdate(RecordPluginUpdate, TextureID{0x100000}, 0);
    EXPECT_TRUE(record.events.empty());
    EXPECT_TRUE(log.Contains("Resource ID out of range in GetResource: 1048576 (max is 1048575)")) << log.Text();
    // The record is a local variable, so the pointer is cleared before it goes out of scope.
    s_PluginUpdate = nullptr;
    Device().DeleteTexture(texture);
    Device().FreeTextureID(texture);
}

TEST_F(LiveTextureViewTest, SrgbTexturesAreImagesThroughALinearView)
{
    ASSERT_TRUE(GetGLESCaps().hasTextureView) << "llvmpipe lists GL_OES_texture_view";
    const TextureID texture = Device().CreateTextureID();
    const std::vector<uint8_t> texels = Ramp(4 * 4 * 4, 11);
    // Format 4 is stored as GL_SRGB8_ALPHA8, which OpenGL ES does not accept for image access. A
    // second texture name over the same storage with the format GL_RGBA8 gets around that without
    // copying.
    Device().UploadTexture2D(texture, 2, texels.data(), static_cast<int>(texels.size()), 4, 4, 4, 1, 0, 0);
    TextureGLES& record = *FindTextureRecord(texture);
    uint32_t format = 0;
    const uint32_t view = GetImageAccessNameGLES(record, &format);
    ASSERT_NE(view, 0u);
    EXPECT_NE(view, record.name);
    EXPECT_EQ(format, static_cast<uint32_t>(GL_RGBA8));
    EXPECT_EQ(GetImageAccessNameGLES(record, &format), view); // made once
    // The view shows the texture's own storage, byte for byte.
    EXPECT_EQ(ReadTextureRGBA8(Device(), view, 4, 4), texels);
    EXPECT_TRUE(Api().CheckErrors("view", "", 0));

    // A compute shader writes the sRGB texture as an rgba8 image: the compute path makes its own view.
    ComputeBarrierStateGLES barriers;
    // The barrier state issues its barriers through this callback, and the test connects it
    // straight to GL.
    barriers.issue = [](uint32_t bits, void*) { glMemoryBarrier(bits); };
    ImageTextureGLES image;
    image.texture = record.name;
    image.target = GL_TEXTURE_2D;
    image.internalFormat = GL_SRGB8_ALPHA8;
    ASSERT_TRUE(BindImageTextureGLES(barriers, image, 0, true));
    ASSERT_NE(image.view, 0u);
    GLint bound = 0;
    // GL itself is asked what is bound to image unit 0: it must be the view and not the sRGB
    // texture it was made from.
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), image.view);
    ComputeProgramGLES* fill = CreateComputeProgramGLES(R"(#version 310 es
layout(local_size_x = 1) in;
layout(rgba8, binding = 0) writeonly uniform highp image2D target;
void main() { imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(1.0, 0.0, 0.2, 1.0)); }
)");
    ASSERT_NE(fill, nullptr);
    // With a local size of 1, 4x4x1 groups run one invocation per texel of the image.
    DispatchComputeProgramGLES(barriers, fill, 4, 4, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    // The shader wrote through image.view, but the read goes through the record's own view. Both
    // share the texture's storage, so the result must show in either. The stored blue is 0.2 * 255
    // = 51, with no sRGB encoding applied.
    const std::vector<uint8_t> written = ReadTextureRGBA8(Device(), view, 4, 4);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 4), (std::vector<uint8_t>{255, 0, 51, 255}));
    DestroyComputeProgramGLES(fill);
    // This view was made for the local image description and not for the texture's record, so the
    // test deletes it.
    glDeleteTextures(1, &image.view);

    // Uploaded again, the texture has a new name and gets a new view of it.
    Device().UploadTexture2D(texture, 2, texels.data(), static_cast<int>(texels.size()), 4, 4, 4, 1, 0, 0);
    TextureGLES& again = *FindTextureRecord(texture);
    const uint32_t newView = GetImageAccessNameGLES(again, &format);
    EXPECT_NE(newView, 0u);
    // The record notes the name its view was made from. When that differs from the texture's
    // current name, the view belongs to old storage and has to be made again.
    EXPECT_EQ(again.viewSource, again.name);
    EXPECT_EQ(ReadTextureRGBA8(Device(), newView, 4, 4), texels);

    // Linear textures bind themselves; without texture views an sRGB texture binds nothing.
    const TextureID linear = Device().CreateTextureID();
    Device().UploadTexture2D(linear, 2, texels.data(), static_cast<int>(texels.size()), 4, 4, 8, 1, 0, 0);
    EXPECT_EQ(GetImageAccessNameGLES(*FindTextureRecord(linear), &format), FindTextureRecord(linear)->name);
    EXPECT_EQ(format, static_cast<uint32_t>(GL_RGBA8));
    // The flag is cleared only now, after the views above were made. A texture without a view then
    // has to answer 0 and must not offer its sRGB name instead.
    GetGLESCaps().hasTextureView = false;
    const TextureID other = Device().CreateTextureID();
    Device().UploadTexture2D(other, 2, texels.data(), static_cast<int>(texels.size()), 4, 4, 4, 1, 0, 0);
    EXPECT_EQ(GetImageAccessNameGLES(*FindTextureRecord(other), &format), 0u);
    EXPECT_EQ(FindTextureRecord(other)->viewName, 0u);
    GetGLESCaps().hasTextureView = true;
    for (TextureID id : {texture, linear, other})
    {
        Device().DeleteTexture(id);
        Device().FreeTextureID(id);
    }
    EXPECT_TRUE(Api().CheckErrors("views", "", 0));
}

TEST_F(LiveTextureFormatTest, EveryFaceSliceAndLevelIsUploadedOnce)
{
    // Expected call counts for one kind of upload. The loop index picks both the row here and the
    // upload call below, so the two orders must agree.
    struct Case
    {
        const char* what;
        int storage2D, storage3D, subImage2D, subImage3D;
    };
    const Case cases[] = {
        {"cube map of 3 levels: 18 level uploads, face by face", 1, 0, 18, 0},
        {"2D array of 4 slices and 2 levels: one allocation, 8 uploads", 0, 1, 0, 8},
        {"3D texture of 3 levels: each level once with its whole depth", 0, 1, 0, 3},
        {"cube array of 2 cubes and 2 levels: 24 uploads", 0, 1, 0, 24},
    };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const TextureID texture = Device().CreateTextureID();
        Api().CheckErrors(nullptr, "", 0);
        // 64 KiB is more than any case reads: the largest, the cube array, needs 12 faces of 256 +
        // 64 bytes, or 3840.
        const std::vector<uint8_t> bytes = Ramp(64 * 1024, 1);
        // Bytes of one face with all three levels: 256 + 64 + 16 = 336. Cube data holds a face
        // with its whole chain of levels before the next face, so this is also the distance from
        // face to face.
        const size_t face = GetLevelSizeGLES(8, 8, 8) + GetLevelSizeGLES(8, 4, 4) + GetLevelSizeGLES(8, 2, 2);
        GLESCallCounter counter(Api());
        if (i == 0)
            Device().UploadTextureCube(texture, bytes.data(), static_cast<int>(face * 6), static_cast<int>(face), 8, 8, 3, 0);
        else if (i == 1)
            Device().UploadTexture2DArray(texture, bytes.data(), GetLevelSizeGLES(8, 8, 8) + GetLevelSizeGLES(8, 4, 4), 8, 8, 4,
                                          8, 2, 0);
        else if (i == 2)
            Device().UploadTexture3D(texture, bytes.data(), static_cast<int>(bytes.size()), 8, 8, 8, 8, 3, 0);
        else
            Device().UploadTextureCubeArray(texture, bytes.data(), GetLevelSizeGLES(8, 8, 8) + GetLevelSizeGLES(8, 4, 4), 8, 2, 8,
                                            2, 0);
        EXPECT_EQ(counter.Count("glTexStorage2D"), cases[i].storage2D);
        EXPECT_EQ(counter.Count("glTexStorage3D"), cases[i].storage3D);
        EXPECT_EQ(counter.Count("glTexSubImage2D"), cases[i].subImage2D);
        // Arrays upload each slice of a level by itself, so 4 slices of 2 levels make 8 calls, and
        // 2 cubes of 6 faces and 2 levels make 24. A 3D texture passes a level's whole depth in
        // one call.
        EXPECT_EQ(counter.Count("glTexSubImage3D"), cases[i].subImage3D);
        EXPECT_TRUE(Api().CheckErrors("upload", "", 0));
        // A cube map counts its faces as slices.
        const int expectedDepth[4] = {6, 4, 8, 12};
        EXPECT_EQ(FindTextureRecord(texture)->depth, expectedDepth[i]);
        Device().DeleteTexture(texture);
        Device().FreeTextureID(texture);
    }
}

// Test converters standing in for the texture code's: RGB24 to RGBA32 with opaque alpha, and a "decompressor" that
// fills the destination with one grey.
void BlitRGBToRGBA(const ImageViewDesc& source, const ImageViewDesc& destination, int)
{
    // Rows are found through each image's own rowBytes, so padded rows work on either side. Only
    // the source's size is used, so the destination must be at least as large.
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x)
        {
            const uint8_t* from = static_cast<const uint8_t*>(source.data) + y * source.rowBytes + x * 3;
            uint8_t* to = static_cast<uint8_t*>(destination.data) + y * destination.rowBytes + x * 4;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
}

// Ignores the block data, so the test knows the result without a real decoder. Four bytes per
// pixel are written whatever target format is named, which suits the RGBA8 fallback.
bool DecompressToGrey(TextureFormat, TextureFormat, int width, int height, const void*, int, int, void* destination)
{
    std::memset(destination, 0x7F, static_cast<size_t>(width * height * 4));
    return true;
}

TEST_F(LiveTextureFormatTest, FormatsTheDeviceCannotSampleAreConvertedToTheirFallback)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t savedRGB = caps.formatUsage[7];
    const uint32_t savedDXT1 = caps.formatUsage[97];
    // Clearing bit 0 makes the device treat both formats as unusable for usage 0, the one asked
    // about just below. The change acts on the shared capabilities, so the old values are saved
    // above and put back at the end.
    caps.formatUsage[7] &= ~1u;
    caps.formatUsage[97] &= ~1u;
    // If the fallback were not RGBA8, the converters above would write the wrong layout, so the
    // test stops here.
    ASSERT_EQ(caps.FindSupportedFallback(7, 0), 8u);
    ASSERT_EQ(caps.FindSupportedFallback(97, 0), 8u);
    SetImageConversionHooks(DecompressToGrey, BlitRGBToRGBA);

    const TextureID texture = Device().CreateTextureID();
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    LogCapture log;
    // The source has tight rows of 6 bytes for its 2x2 RGB pixels. The record must name format 8
    // afterwards, because later region uploads have to be converted to what the texture really
    // holds.
    Device().UploadTexture2D(texture, 2, rgb.data(), static_cast<int>(rgb.size()), 2, 2, 7, 1, 0, 0);
    EXPECT_EQ(FindTextureRecord(texture)->format, 8u);
    EXPECT_EQ(ReadTextureRGBA8(Device(), FindTextureRecord(texture)->name, 2, 2),
              (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}));
    EXPECT_FALSE(log.Contains("decompressing")); // only compressed sources are reported
    // A region in the source format is converted as well.
    const std::vector<uint8_t> pixel = {1, 2, 3};
    Device().UploadTextureSubData2D(texture, pixel.data(), 3, 0, 1, 1, 1, 1, 7, 0);
    // The region was the single pixel at (1, 1), which is pixel 3 of the 2x2 image and so starts
    // at byte 12.
    const std::vector<uint8_t> afterRegion = ReadTextureRGBA8(Device(), FindTextureRecord(texture)->name, 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(afterRegion.begin() + 12, afterRegion.end()), (std::vector<uint8_t>{1, 2, 3, 255}));

    // A single 4x4 DXT1 block is 8 bytes; decompressed to RGBA8 it becomes 64.
    const std::vector<uint8_t> block(8, 0);
    Device().UploadTexture2D(texture, 2, block.data(), static_cast<int>(block.size()), 4, 4, 97, 1, 0, 0);
    EXPECT_TRUE(log.Contains("WARNING: RGB Compressed DXT1 UNorm format is not supported, decompressing texture")) << log.Text();
    EXPECT_EQ(FindTextureRecord(texture)->format, 8u);
    EXPECT_EQ(ReadTextureRGBA8(Device(), FindTextureRecord(texture)->name, 4, 4), std::vector<uint8_t>(64, 0x7F));
    EXPECT_TRUE(Api().CheckErrors("fallback", "", 0));

    // The hooks are shared by the whole process, so they are removed here. The usage bits are
    // still cleared at this point, so the next upload meets an unsupported format with no
    // converter.
    SetImageConversionHooks(nullptr, nullptr);
    // Without a converter a format GL can take goes up as it is.
    Device().UploadTexture2D(texture, 2, rgb.data(), static_cast<int>(rgb.size()), 2, 2, 7, 1, 0, 0);
    EXPECT_EQ(FindTextureRecord(texture)->format, 7u);
    EXPECT_TRUE(Api().CheckErrors("unconverted", "", 0));
    caps.formatUsage[7] = savedRGB;
    caps.formatUsage[97] = savedDXT1;
    Device().DeleteTexture(texture);
    Device().FreeTextureID(texture);
}

TEST_F(LiveTextureFormatTest, AlphaTexturesReadTheirRedChannelAsAlpha)
{
    ASSERT_TRUE(GetGLESCaps().hasTextureSwizzle);
    const TextureID texture = Device().CreateTextureID();
    const std::vector<uint8_t> alpha(16, 200);
    Device().UploadTexture2D(texture, 2, alpha.data(), static_cast<int>(alpha.size()), 4, 4, 54, 1, 0, 0);
    GLint swizzle[4] = {};
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    // Raw GL is used to ask for the swizzle. The bind changes a texture unit without the device
    // knowing, which is why InvalidateState follows.
    glBindTexture(GL_TEXTURE_2D, FindTextureRecord(texture)->name);
    for (int i = 0; i < 4; ++i)
        glGetTexParameteriv(GL_TEXTURE_2D, names[i], &swizzle[i]);
    Device().InvalidateState();
    EXPECT_EQ(swizzle[0], GL_ZERO);
    EXPECT_EQ(swizzle[1], GL_ZERO);
    EXPECT_EQ(swizzle[2], GL_ZERO);
    // The single channel is stored as red, and the swizzle makes a sample come out as (0, 0, 0,
    // value), as an alpha texture would.
    EXPECT_EQ(swizzle[3], GL_RED);
    // A plain RGBA texture keeps GL's own order.
    const TextureID plain = Device().CreateTextureID();
    const std::vector<uint8_t> rgba(64, 1);
    Device().UploadTexture2D(plain, 2, rgba.data(), static_cast<int>(rgba.size()), 4, 4, 8, 1, 0, 0);
    glBindTexture(GL_TEXTURE_2D, FindTextureRecord(plain)->name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, &swizzle[3]);
    Device().InvalidateState();
    EXPECT_EQ(swizzle[3], GL_ALPHA);
    for (TextureID id : {texture, plain})
    {
        Device().DeleteTexture(id);
        Device().FreeTextureID(id);
    }
}

// A depth texture's shadow sampling mode sets its comparison: 0 compares with less-or-equal, 2 keeps it, 1 drops it.
TEST_F(LiveTextureFormatTest, ShadowSamplingModeSetsTheDepthComparison)
{
    RenderSurfaceBase* map = Device().CreateRenderDepthSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 2, 0);
    ASSERT_NE(map, nullptr);
    const TextureID texture = map->textureID;
    struct ModeCase
    {
        int mode;
        GLint compareMode;
    };
    // Mode 2 runs while the comparison set by mode 0 is in place, and mode 1 comes last to show
    // that an active comparison is switched off.
    for (const ModeCase& c :
         {ModeCase{0, GL_COMPARE_REF_TO_TEXTURE}, ModeCase{2, GL_COMPARE_REF_TO_TEXTURE}, ModeCase{1, GL_NONE}})
    {
        SCOPED_TRACE(c.mode);
        Device().SetTextureParams(texture, 2, 1, 1, 1, 1, 0, 0.0f, c.mode);
        // The start value of -1 is none of the expected enums, so a query that GL rejects fails
        // the comparison.
        GLint compareMode = -1;
        GLint compareFunc = -1;
        glBindTexture(GL_TEXTURE_2D, FindTextureRecord(texture)->name);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compareMode);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &compareFunc);
        Device().InvalidateState();
        EXPECT_EQ(compareMode, c.compareMode);
        // The function stays less-or-equal in mode 1 as well; GL ignores it while the compare mode
        // is GL_NONE.
        EXPECT_EQ(compareFunc, GL_LEQUAL);
    }
    Device().DestroyRenderSurface(map);
    Device().FreeTextureID(texture);
}

// Anisotropy reaches the texture up to the driver's maximum, and mirror once mirrors once where the driver has it.
TEST_F(LiveTextureFormatTest, AnisotropyAndMirrorOnceReachTheTexture)
{
    const TextureID texture = Device().CreateTextureID();
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x40);
    Device().UploadTexture2D(texture, 2, pixels.data(), static_cast<int>(pixels.size()), 4, 4, 8, 1, 0, 0);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLint mirrorOnce = caps.hasMirrorOnce != 0 ? 0x8743 /* GL_MIRROR_CLAMP_TO_EDGE_EXT */ : GL_MIRRORED_REPEAT;
    // 64 is meant to go past common driver limits: with a maximum of 16 the texture must end up at
    // 16, while 4 passes unchanged.
    for (int aniso : {1, 4, 64})
    {
        SCOPED_TRACE(aniso);
        // Wrap mode 3 on S asks for mirror once and mode 2 on T for a plain mirror, so the two
        // axes can be told apart on drivers that have mirror once.
        Device().SetTextureParams(texture, 2, 1, 3, 2, 3, aniso, 0.0f, 1);
        GLint wrapS = -1;
        GLint wrapT = -1;
        GLint anisotropy = -1;
        glBindTexture(GL_TEXTURE_2D, FindTextureRecord(texture)->name);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        // The query belongs to an extension. Where it is missing GL would raise an error, and the
        // check after the loop would fail for that reason alone.
        if (caps.maxAnisoLevel > 1)
            glGetTexParameteriv(GL_TEXTURE_2D, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY_EXT */, &anisotropy);
        Device().InvalidateState();
        EXPECT_EQ(wrapS, mirrorOnce);
        EXPECT_EQ(wrapT, GL_MIRRORED_REPEAT);
        if (caps.maxAnisoLevel > 1)
            EXPECT_EQ(anisotropy, std::min(aniso, caps.maxAnisoLevel));
    }
    EXPECT_TRUE(Api().CheckErrors("sampler settings", "", 0));
    Device().DeleteTexture(texture);
    Device().FreeTextureID(texture);
}

// A shader samples an ARGB texture as the colour its bytes mean: stored bytes A, R, G, B read back as R, G, B, A.
TEST_F(LiveTextureViewTest, ArgbTexturesSampleTheirBytesAsRedGreenBlueAlpha)
{
    ASSERT_TRUE(GetGLESCaps().hasTextureSwizzle);
    const TextureID source = Device().CreateTextureID();
    // Two pixels with eight different values. The first is stored as A 250, R 10, G 20, B 30 and
    // must come out as 10, 20, 30, 250.
    const std::vector<uint8_t> argb = {250, 10, 20, 30, 128, 200, 100, 50};
    Device().UploadTexture2D(source, 2, argb.data(), static_cast<int>(argb.size()), 2, 1, 88, 1, 0, 0);
    // The texture has to be stored as format 88 itself; a conversion to another format would leave
    // the reordering in the sampler untested.
    ASSERT_EQ(FindTextureRecord(source)->format, 88u);
    const TextureID target = Device().CreateTextureID();
    const std::vector<uint8_t> blank(8, 0);
    Device().UploadTexture2D(target, 2, blank.data(), static_cast<int>(blank.size()), 2, 1, 8, 1, 0, 0);

    ComputeBarrierStateGLES barriers;
    barriers.issue = [](uint32_t bits, void*) { glMemoryBarrier(bits); };
    ImageTextureGLES image;
    image.texture = FindTextureRecord(target)->name;
    image.target = GL_TEXTURE_2D;
    image.internalFormat = GL_RGBA8;
    ASSERT_TRUE(BindImageTextureGLES(barriers, image, 0, true));
    // The check needs a shader because only sampling applies the swizzle, and texelFetch applies
    // it too. The sampler and the image can both use binding 0, as texture units and image units
    // are numbered separately.
    ComputeProgramGLES* copy = CreateComputeProgramGLES(R"(#version 310 es
layout(local_size_x = 1) in;
layout(binding = 0) uniform highp sampler2D source;
layout(rgba8, binding = 0) writeonly uniform highp image2D target;
void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    imageStore(target, texel, texelFetch(source, texel, 0));
}
)");
    ASSERT_NE(copy, nullptr);
    // The source is bound directly to unit 0, where the shader's sampler looks, and the dispatch
    // has to leave that binding alone.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, FindTextureRecord(source)->name);
    DispatchComputeProgramGLES(barriers, copy, 2, 1, 1);
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    EXPECT_EQ(ReadTextureRGBA8(Device(), FindTextureRecord(target)->name, 2, 1),
              (std::vector<uint8_t>{10, 20, 30, 250, 200, 100, 50, 128}));
    DestroyComputeProgramGLES(copy);
    // The target is already GL_RGBA8, so it may have been bound without a view; one is deleted
    // only if it was made.
    if (image.view != 0)
        glDeleteTextures(1, &image.view);
    for (TextureID id : {source, target})
    {
        Device().DeleteTexture(id);
        Device().FreeTextureID(id);
    }
    EXPECT_TRUE(Api().CheckErrors("argb", "", 0));
}

TEST_F(LiveTextureFormatTest, BlockFormatsKeepNoLevelsSmallerThanABlock)
{
    ASSERT_TRUE(GetGLESCaps().hasTextureMaxLevel);
    struct Case
    {
        GraphicsFormat format;
        int storedLevels;
    };
    // 16x16 with 5 levels: a 4x4-block format stops at 4x4 (3 levels), RGBA8 keeps all five.
    for (const Case& c : {Case{121, 3}, Case{8, 5}})
    {
        SCOPED_TRACE(c.format);
        const TextureID texture = Device().CreateTextureID();
        size_t size = 0;
        // The source data holds all five levels, including those the block format leaves out. For
        // RGBA8 that is 1024 + 256 + 64 + 16 + 4 = 1364 bytes.
        for (int level = 0; level < 5; ++level)
            size += GetLevelSizeGLES(c.format, 16 >> level, 16 >> level);
        const std::vector<uint8_t> bytes(size, 0);
        Api().CheckErrors(nullptr, "", 0);
        GLESCallCounter counter(Api());
        Device().UploadTexture2D(texture, 2, bytes.data(), static_cast<int>(size), 16, 16, c.format, 5, 0, 0);
        // A case uses one of the two calls, compressed or plain, so the sum is its number of
        // uploaded levels.
        EXPECT_EQ(counter.Count("glCompressedTexSubImage2D") + counter.Count("glTexSubImage2D"), c.storedLevels);
        EXPECT_EQ(FindTextureRecord(texture)->mipCount, c.storedLevels);
        GLint maxLevel = 0;
        glBindTexture(GL_TEXTURE_2D, FindTextureRecord(texture)->name);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        Device().InvalidateState();
        // With three levels stored the last index is 2. Without that limit GL could count the
        // texture as incomplete for mipmapped sampling, since the smaller levels do not exist.
        if (c.storedLevels < 5)
            EXPECT_EQ(maxLevel, c.storedLevels - 1);
        EXPECT_TRUE(Api().CheckErrors("levels", "", 0));
        Device().DeleteTexture(texture);
        Device().FreeTextureID(texture);
    }
}
} // namespace

// Creations GL would refuse are refused before GL is called; each logs one error, leaves an empty texture (no GL
// name, marked failed) and no GL error behind.
TEST_F(LiveTextureFormatTest, TexturesGLWouldRefuseAreReportedAndStayEmpty)
{
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    ASSERT_GT(maxSize, 0);
    struct Case
    {
        const char* what;
        int width, height, mipCount;
        const char* message;
    };
    // An 8x8 texture can have the levels 8, 4, 2 and 1, hence the limit of 4 in the last message.
    const Case cases[] = {
        {"wider than the maximum", maxSize + 1, 4, 1, "larger than the device's maximum size"},
        {"negative height", 4, -4, 1, "sizes and level count must be at least 1"},
        {"zero width", 0, 4, 1, "sizes and level count must be at least 1"},
        {"more levels than an 8x8 has", 8, 8, 5, "more mip levels than the size has (limit 4)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureID texture = Device().CreateTextureID();
        // The texture had pixels before: a refused upload leaves it empty, not with its old storage.
        const std::vector<uint8_t> pixels(GetLevelSizeGLES(8, 4, 4), 200);
        Device().UploadTexture2D(texture, 2, pixels.data(), static_cast<int>(pixels.size()), 4, 4, 8, 1, 0, 0);
        ASSERT_NE(FindTextureRecord(texture)->name, 0u);
        ASSERT_FALSE(FindTextureRecord(texture)->createFailed);
        Api().CheckErrors(nullptr, "", 0);
        LogCapture log;
        // No pixels are passed, so the refusal can rest only on the size and the level count.
        Device().UploadTexture2D(texture, 2, nullptr, 0, c.width, c.height, 8, c.mipCount, 0, 0);
        const TextureGLES* record = FindTextureRecord(texture);
        EXPECT_TRUE(record->createFailed);
        EXPECT_EQ(record->name, 0u);
        EXPECT_EQ(record->width, 0);
        const std::string expected = "OpenGL ES: cannot create a 2D texture of " + std::to_string(c.width) + "x" +
                                     std::to_string(c.height) + "x1 with " + std::to_string(c.mipCount) +
                                     " mip levels: " + c.message;
        EXPECT_TRUE(log.Contains(expected.c_str())) << log.Text();
        // Looks for a second "OpenGL ES" after the first. With no message at all this would pass
        // too, but the check above has already shown that there is one.
        EXPECT_EQ(log.Text().find("OpenGL ES", log.Text().find("OpenGL ES") + 1), std::string::npos)
            << "one error: " << log.Text();
        EXPECT_TRUE(Api().CheckErrors("refused creation", "", 0)) << "GL was not asked";

        // The empty texture still binds and draws (as GL's default texture), and a later valid upload revives it.
        GfxTextureBinding binding{};
        binding.texture = texture;
        Device().SetTextures(kShaderFragment, 1, &binding);
        Device().UploadTexture2D(texture, 2, pixels.data(), static_cast<int>(pixels.size()), 4, 4, 8, 1, 0, 0);
        EXPECT_FALSE(FindTextureRecord(texture)->createFailed);
        EXPECT_NE(FindTextureRecord(texture)->name, 0u);
        EXPECT_TRUE(Api().CheckErrors("upload after a refused one", "", 0));
        Device().DeleteTexture(texture);
        Device().FreeTextureID(texture);
    }
}

TEST_F(LiveTextureFormatTest, RegionsOutsideTheTextureAreRefusedBeforeGL)
{
    const TextureID texture = Device().CreateTextureID();
    const std::vector<uint8_t> pixels(GetLevelSizeGLES(8, 8, 8) + GetLevelSizeGLES(8, 4, 4), 50);
    Device().UploadTexture2D(texture, 2, pixels.data(), static_cast<int>(pixels.size()), 8, 8, 8, 2, 0, 0);
    Api().CheckErrors(nullptr, "", 0);
    struct Case
    {
        int mipLevel, x, y, width, height;
    };
    // Each region is measured against its own level. In the third row 2 + 4 = 6 would fit the 8
    // pixels of level 0 but not the 4 of level 1. The buffer of 320 bytes covers the largest
    // region's 64, so a shortage of data cannot be the cause.
    const Case cases[] = {
        {0, 6, 6, 4, 4},  // past the right and top edges
        {0, -1, 0, 2, 2}, // before the left edge
        {1, 2, 0, 4, 4},  // level 1 is 4x4
        {2, 0, 0, 1, 1},  // a level the texture lacks
        {0, 0, 0, 0, 4},  // empty
        {-1, 0, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "level " << c.mipLevel << " at " << c.x << "," << c.y << " " << c.width << "x"
                                        << c.height);
        LogCapture log;
        Device().UploadTextureSubData2D(texture, pixels.data(), static_cast<int>(pixels.size()), c.mipLevel, c.x, c.y, c.width,
                                        c.height, 8, 0);
        const std::string expected = "OpenGL ES: texture region (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") " +
                                     std::to_string(c.width) + "x" + std::to_string(c.height) + " of mip level " +
                                     std::to_string(c.mipLevel) + " lies outside the texture (8x8, 2 mip levels)";
        EXPECT_TRUE(log.Contains(expected.c_str())) << log.Text();
        EXPECT_TRUE(Api().CheckErrors("refused region", "", 0)) << "GL was not asked";
    }
    // A region inside the level goes up.
    LogCapture log;
    // 2 + 2 = 4 ends exactly on the edge of level 1, so a region may touch the edge without being
    // refused.
    Device().UploadTextureSubData2D(texture, pixels.data(), static_cast<int>(pixels.size()), 1, 2, 2, 2, 2, 8, 0);
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    EXPECT_TRUE(Api().CheckErrors("region inside", "", 0));
    Device().DeleteTexture(texture);
    Device().FreeTextureID(texture);
}

TEST_F(LiveTextureFormatTest, SurfacesWhoseStorageFailsComeBackMarkedFailed)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    struct Case
    {
        const char* what;
        // Decides between texture and render buffer storage, and with it whether maxTextureSize or
        // maxRenderBufferSize is the limit to exceed.
        bool withTexture;
        bool depth;
        int width;
        const char* message;
        GraphicsFormat format = 8; // of colour surfaces
    };
    const Case cases[] = {
        {"colour texture above the maximum", true, false, caps.maxTextureSize + 1, "cannot create a 2D texture of"},
        {"depth texture above the maximum", true, true, caps.maxTextureSize + 1, "cannot create a 2D texture of"},
        {"colour render buffer above the maximum", false, false, caps.maxRenderBufferSize + 1,
         "cannot create a render surface of"},
        {"depth render buffer above the maximum", false, true, caps.maxRenderBufferSize + 1, "cannot create a render surface of"},
        // Refused by name, not made 1x1.
        {"colour texture of no pixels", true, false, 0, "OpenGL ES: cannot create a render surface of 0x4"},
        {"colour render buffer of no pixels", false, false, 0, "OpenGL ES: cannot create a render surface of 0x4"},
        {"depth texture of no pixels", true, true, 0, "OpenGL ES: cannot create a render surface of 0x4"},
        {"colour of a format without a GL format", true, false, 4,
         "OpenGL ES: cannot create a render surface of graphics format 9999", 9999},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureID texture = c.withTexture ? Device().CreateTextureID() : TextureID();
        LogCapture log;
        RenderSurfaceBase* surface = c.depth ? Device().CreateRenderDepthSurface(texture, c.width, 4, 1, 1, 2, 2, 0)
                                             : Device().CreateRenderColorSurface(texture, c.width, 4, 1, 1, 2, c.format, 0);
        // A failed creation still returns a surface and reports the failure in its flags. Callers
        // must therefore test the flag and not the pointer, and still have to destroy the surface.
        ASSERT_NE(surface, nullptr);
        EXPECT_NE(surface->flags & kSurfaceCreateFailed, 0u);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_TRUE(Api().CheckErrors("failed surface", "", 0));
        Device().DestroyRenderSurface(surface);
        if (c.withTexture)
            Device().FreeTextureID(texture);
    }
    // A surface of a size the device takes is made without the flag.
    RenderSurfaceBase* surface = Device().CreateRenderColorSurface(TextureID(), 16, 16, 1, 1, 2, 8, 0);
    EXPECT_EQ(surface->flags & kSurfaceCreateFailed, 0u);
    Device().DestroyRenderSurface(surface);
}

// Storage GL cannot give although the size is within the limits (a 16-byte format at the largest size is more than
// the driver lets one texture hold): the GL error of the allocation is reported, the texture stays empty.
TEST_F(LiveTextureFormatTest, StorageTheDriverRefusesIsReportedAndLeavesAnEmptyTexture)
{
    // With a maximum of 16384, for example, 16384 * 16384 * 16 bytes come to 4 GiB for a single
    // level.
    const int size = GetGraphicsCaps().maxTextureSize;
    const TextureID texture = Device().CreateTextureID();
    // Clears older errors, so that the code in the message can come only from this allocation.
    // 0x0505 is GL_OUT_OF_MEMORY.
    Api().CheckErrors(nullptr, "", 0);
    LogCapture log;
    Device().UploadTexture2D(texture, 2, nullptr, 0, size, size, 52, 1, 0, 0);
    const std::string expected = "OpenGL ES: storage of a 2D texture of " + std::to_string(size) + "x" + std::to_string(size) +
                                 "x1, format 52, 1 mip levels failed (GL error 0x0505); it stays empty";
    EXPECT_TRUE(log.Contains(expected.c_str())) << log.Text();
    EXPECT_TRUE(FindTextureRecord(texture)->createFailed);
    EXPECT_EQ(FindTextureRecord(texture)->name, 0u);
    // The device has already taken the error from GL in order to report it, so none may be left
    // for the next caller.
    EXPECT_TRUE(Api().CheckErrors("after the refused storage", "", 0));
    Device().DeleteTexture(texture);
    Device().FreeTextureID(texture);
}
