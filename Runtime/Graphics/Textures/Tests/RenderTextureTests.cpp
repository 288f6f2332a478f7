// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/Tests/RenderTextureTestSupport.h"
#include "Runtime/Graphics/Textures/TextureCopy.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Serialize/Transfer/BasicTypeConversions.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Tests render textures from descriptor to device: validation and correction of descriptors,
// creation and release of surfaces, binding, multisampling, mips, copying and the stored form. A
// texture from MakeTexture is awake but has no surfaces until Create or a first binding makes
// them, and its descriptor can be changed only while it has none. Outcomes are read from three
// places: the texture's getters, the calls recorded by m_Device and the messages caught by
// LogCapture. Tests that alter the shared graphics capabilities do so before the validation or
// creation that reads them.
class RenderTextureTest : public RenderTextureTestBase
{
};

// Fills the descriptor by position, so the order must match the struct's fields. The defaults give
// a plain 2D texture with format 0, depth format 2, one slice and no memoryless bits.
RenderTextureDesc Desc(int width, int height, int dimension = 2, int colorFormat = 0, int depth = 2)
{
    return RenderTextureDesc{width, height, 1, 1, colorFormat, depth, dimension, 2, 0, 0x82, 0};
}

// Matches a complete log entry including its arguments, where the CountCalls checks mostly give
// just the start of a call.
bool HasLine(const GfxDeviceRecording& device, const std::string& line)
{
    for (const std::string& entry : device.GetLog())
    {
        if (entry == line)
            return true;
    }
    return false;
}
} // namespace

TEST_F(RenderTextureTest, ValidationReportsTheFirstFailingRule)
{
    // A null setCaps keeps the fixture's capabilities. A null message marks the row whose text
    // contains a format name and is therefore put together in the loop.
    struct Case
    {
        const char* name;
        RenderTextureDesc desc;
        void (*setCaps)(GraphicsCaps& caps);
        const char* message;
    };
    // Each row is built to break one rule while passing those checked before it. 5000 x 300 is
    // above the maximum of 4096 and not a power of two, so it is refused, while 8192 x 16 in a
    // later test is shrunk. The last row switches on both 3D capabilities, which leaves the depth
    // buffer that Desc adds by default as the reason.
    const Case kCases[] = {
        {"zero width", Desc(0, 64), nullptr, "RenderTexture.Create failed: width & height must be larger than 0"},
        {"cube not square", Desc(256, 128, 4), nullptr,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"cube not pow2", Desc(300, 300, 4), nullptr,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"npot too large", Desc(5000, 300), nullptr, "RenderTexture.Create failed: requested size is too large."},
        {"tiny maximum", Desc(8, 8), [](GraphicsCaps& c) { c.maxRenderTextureSize = 2; },
         "RenderTexture.Create failed: maxRenderTextureSize(2) is too small"},
        {"format", Desc(64, 64, 2, 5), [](GraphicsCaps& c) { c.formatUsage[GetGraphicsFormatForRenderTexture(5, 0)] = 0; },
         nullptr},
        {"npot", Desc(100, 64), [](GraphicsCaps& c) { c.npotRenderTextureSupport = 0; },
         "RenderTexture.Create failed: non-power-of-two sizes not supported."},
        {"cube", Desc(64, 64, 4), [](GraphicsCaps& c) { c.hasRenderToCubemap = 0; },
         "RenderTexture.Create failed: cubemap not supported."},
        {"depth cube", Desc(64, 64, 4, 1), nullptr, "RenderTexture.Create failed: cubemap not supported."},
        {"cube array", Desc(64, 64, 6), nullptr, "RenderTexture.Create failed: CubeArray textures are not supported."},
        {"2d array", Desc(64, 64, 5), nullptr, "RenderTexture.Create failed: 2DArray textures are not supported."},
        {"3d", Desc(64, 64, 3), [](GraphicsCaps& c) { c.has3DTexture = 1; },
         "RenderTexture.Create failed: volume texture not supported."},
        {"3d with depth", Desc(64, 64, 3), [](GraphicsCaps& c) { c.has3DTexture = c.hasRenderTo3DTexture = 1; },
         "RenderTexture.Create failed: 3D textures with depth are not supported."},
    };
    // A copy by value. Taking a reference would let one row's changes reach the rows after it.
    const GraphicsCaps fixtureCaps = GetGraphicsCaps();
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps = fixtureCaps; // fresh capabilities per case
        if (c.setCaps != nullptr)
            c.setCaps(caps);
        // Validation may correct the descriptor it is given, so it works on a copy of the constant
        // row.
        RenderTextureDesc desc = c.desc;
        LogCapture log;
        EXPECT_FALSE(ValidateRenderTextureDesc(desc, *m_Device, caps, 0));
        // Both halves of this text, the format's name and the 5 in brackets, come from the colour
        // format of the "format" row.
        const std::string expected =
            c.message != nullptr
                ? std::string(c.message)
                : "RenderTexture.Create failed: format unsupported - " +
                      std::string(GetGraphicsFormatName(GetGraphicsFormatForRenderTexture(5, 0)).c_str()) + " (5).";
        EXPECT_TRUE(log.Contains(expected.c_str())) << log.Text();
    }
}

TEST_F(RenderTextureTest, RandomWriteNeedsTheFormatsRandomWriteUsage)
{
    RenderTextureDesc desc = Desc(64, 64);
    desc.flags |= kRTFlagRandomWrite;
    // Clears the random write bit alone. The format can still be rendered to, so the refusal must
    // come from the random write rule and not from the general format check.
    GetGraphicsCaps().formatUsage[GetGraphicsFormatForRenderTexture(0, 0)] &= ~(1u << 8);
    LogCapture log;
    EXPECT_FALSE(ValidateRenderTextureDesc(desc, *m_Device, GetGraphicsCaps(), 0));
    const std::string expected = "RenderTexture.Create failed: format unsupported for random writes - " +
                                 std::string(GetGraphicsFormatName(GetGraphicsFormatForRenderTexture(0, 0)).c_str()) + " (0).";
    EXPECT_TRUE(log.Contains(expected.c_str())) << log.Text();
}

TEST_F(RenderTextureTest, ValidationCorrectsSizesMemorylessBitsAndDepthBuffers)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Grants random write to format 0, without which the memoryless case below would be refused
    // before its bits are corrected.
    caps.formatUsage[GetGraphicsFormatForRenderTexture(0, 0)] |= 1u << 8;

    // The width is twice the maximum, so one halving of both sides is enough: 8192 x 16 becomes
    // 4096 x 8.
    RenderTextureDesc large = Desc(8192, 16);
    LogCapture quiet;
    EXPECT_TRUE(ValidateRenderTextureDesc(large, *m_Device, caps, 0));
    EXPECT_EQ(large.width, 4096);
    EXPECT_EQ(large.height, 8); // halved with the width, never below 4
    EXPECT_TRUE(quiet.Text().empty());

    RenderTextureDesc memoryless = Desc(64, 64);
    memoryless.flags |= kRTFlagRandomWrite;
    // The warning names the colour bit alone, yet the multisample bit is cleared as well; the
    // descriptor asks for a single sample.
    memoryless.memoryless = kRTMemorylessColor | kRTMemorylessMSAA;
    LogCapture warning;
    EXPECT_TRUE(ValidateRenderTextureDesc(memoryless, *m_Device, caps, 0));
    EXPECT_TRUE(warning.Contains("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, "
                                 "excluding RenderTextureMemoryles.Color."));
    EXPECT_EQ(memoryless.memoryless, 0u);

    // Colour format 3 is a shadow map, asked for here with depth format 0. Validation raises that
    // to 1, the 16 bit buffer, and still succeeds.
    RenderTextureDesc shadow = Desc(64, 64, 2, 3, 0);
    LogCapture depthWarning;
    // Starts as false so that the later check proves validation wrote to it.
    bool nativeDepth = false;
    EXPECT_TRUE(ValidateRenderTextureDesc(shadow, *m_Device, caps, 0, &nativeDepth));
    EXPECT_TRUE(depthWarning.Contains("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                                      "Changing to a 16 bit depth buffer."));
    EXPECT_TRUE(nativeDepth);
    EXPECT_EQ(shadow.depthBufferBits, 1);
    EXPECT_EQ(shadow.shadowSamplingMode, 0);
}

TEST_F(RenderTextureTest, SanitizingFixesSizesBeforeCreation)
{
    RenderTextureDesc flat = Desc(0, 64);
    // Sample counts are capped, so 64 becomes 32, and a width of 0 is raised to 1.
    flat.msaaSamples = 64;
    SanitizeRenderTextureDesc(flat);
    EXPECT_EQ(flat.width, 1);
    EXPECT_EQ(flat.msaaSamples, 32);
    RenderTextureDesc cube = Desc(256, 128, 4);
    // A cube takes its height from its width: 256 x 128 becomes 256 x 256.
    SanitizeRenderTextureDesc(cube);
    EXPECT_EQ(cube.height, 256);

    // A texture given 0 x 64 after awake fails creation and stays released; awake again sanitises it.
    RenderTexture* texture = MakeTexture(64, 64);
    texture->SetWidth(0);
    LogCapture log;
    EXPECT_FALSE(texture->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed: width & height must be larger than 0"));
    EXPECT_FALSE(texture->IsCreated());
    // Waking runs the same correction as above, which turns the width of 0 into 1. Create alone
    // reports such a size and does not repair it.
    texture->AwakeAfterLoad(4);
    EXPECT_EQ(texture->GetWidth(), 1);
}

TEST_F(RenderTextureTest, CreatedSurfacesReachTheDeviceAndMapBackToTheTexture)
{
    RenderTexture* texture = MakeTexture(128, 64);
    // Drops what was recorded during set-up, so the counts below belong to Create.
    m_Device->ClearLog();
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(texture->IsCreated());
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderSurfaceBase* depth = texture->GetDepthSurface();
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    // The colour surface carries the texture's own ID, so whatever samples the texture reads what
    // was drawn into this surface.
    EXPECT_EQ(color->textureID.m_ID, texture->m_TexID.m_ID);
    EXPECT_EQ(color->width, 128);
    EXPECT_EQ(color->height, 64);
    EXPECT_EQ(color->flags & 0x8000u, 0u); // flipped textures carry no "not flipped" bit
    const GraphicsFormat format = GetGraphicsFormatForRenderTexture(0, 0);
    EXPECT_TRUE(HasLine(*m_Device, "CreateColorRenderSurfacePlatform(" + std::to_string(texture->m_TexID.m_ID) + ", " +
                                       std::to_string(format) + ")"));
    EXPECT_EQ(m_Device->CountCalls("CreateDepthRenderSurfacePlatform("), 1);
    // Either surface leads back to its texture, which lets code that holds just a bound surface
    // find the owner.
    EXPECT_EQ(RenderTexture::FindBySurface(color), texture);
    EXPECT_EQ(RenderTexture::FindBySurface(depth), texture);
    // 128 x 64 x 4 colour bytes plus 128 x 64 x 4 depth bytes.
    EXPECT_EQ(texture->GetGPUMemorySize(), 65536);
    EXPECT_FLOAT_EQ(texture->m_TexelSizeX, 1.0f / 128);

    // Creation is idempotent; release destroys what was made and forgets the surfaces.
    m_Device->ClearLog();
    EXPECT_TRUE(texture->Create());
    EXPECT_EQ(m_Device->CountCalls("CreateColorRenderSurfacePlatform("), 0);
    texture->Release();
    EXPECT_FALSE(texture->IsCreated());
    // One call for the colour surface and one for the depth surface.
    EXPECT_EQ(m_Device->CountCalls("DestroyRenderSurfacePlatform("), 2);
    // After the release the old pointer serves as a search key and is not followed.
    EXPECT_EQ(RenderTexture::FindBySurface(color), nullptr);
}

TEST_F(RenderTextureTest, DeviceRefusalLeavesTheTextureReleased)
{
    RenderTexture* texture = MakeTexture(64, 64);
    // From here on the device refuses platform surfaces, so Create fails after validation has
    // already passed.
    m_Device->SetPlatformSurfaceCreationResult(false);
    LogCapture log;
    EXPECT_FALSE(texture->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed"));
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(texture->GetColorSurface(), nullptr);
    EXPECT_EQ(texture->GetDepthSurface(), nullptr);
    // A failed Create cleans up after itself: the colour and the depth surface are both handed
    // back to the device, and the texture keeps no pointer to either.
    EXPECT_EQ(m_Device->CountCalls("DestroyRenderSurfacePlatform("), 2);
    // A texture that cannot be created binds the back buffer.
    EXPECT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
}

TEST_F(RenderTextureTest, SetActiveSwitchesTargetsAndViewport)
{
    RenderTexture* texture = MakeTexture(256, 128);
    // Set before the first binding, since binding creates the surfaces and the setters refuse
    // after that.
    texture->SetMipMap(true);
    // The second argument is the mip level. Level 1 halves 256 x 128, which gives the 128 x 64
    // viewport checked below.
    ASSERT_TRUE(RenderTexture::SetActive(texture, 1, -1, 0, 0));
    EXPECT_TRUE(texture->IsCreated()); // created on first binding
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), texture->GetColorSurface());
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), texture->GetDepthSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), texture);
    EXPECT_EQ(m_Device->GetViewport(), (RectInt{0, 0, 128, 64})); // mip 1
    EXPECT_TRUE(m_Device->IsInvertProjectionMatrix());

    // Level 99 does not exist and is lowered to the last mip. The flag keeps the viewport as it
    // was, so it still shows the size of mip 1.
    RenderTexture::SetActive(texture, 99, -1, 0, kRTBindKeepViewport);
    EXPECT_EQ(m_Device->GetDeviceFlags().activeMipLevel, texture->GetMipmapCount() - 1);
    EXPECT_EQ(m_Device->GetViewport(), (RectInt{0, 0, 128, 64}));

    RenderTexture::SetBackBufferActive();
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    // The projection is inverted for the flipped render texture and must be back to normal for the
    // back buffer, or later drawing would come out upside down.
    EXPECT_FALSE(m_Device->IsInvertProjectionMatrix());
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureWarnsAndBindsTheBackBuffer)
{
    RenderTexture* texture = MakeTexture(64, 64);
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    LogCapture log;
    // Releasing the bound texture moves the device to the back buffer, so it is not left drawing
    // into destroyed surfaces.
    texture->Release();
    EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());

    // Its depth surface bound under another colour target.
    RenderTexture* other = MakeTexture(64, 64);
    // A released texture can be created again. Each of the two parts below does this to get fresh
    // surfaces.
    ASSERT_TRUE(texture->Create());
    ASSERT_TRUE(other->Create());
    RenderSurfaceBase* colors[1] = {other->GetColorSurface()};
    // Passes other as the active texture while the depth surface belongs to texture. Release must
    // therefore compare surfaces, as a look at the active texture alone would miss this binding.
    RenderTexture::SetActiveSurfaces(1, colors, texture->GetDepthSurface(), other, 0, -1, 0, 0);
    LogCapture depthLog;
    texture->Release();
    EXPECT_TRUE(depthLog.Contains("Releasing render texture that has a target bound as an active depth surface!"));
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), m_Device->GetBackBufferDepthSurface());

    // Its colour surface bound as the second target.
    ASSERT_TRUE(texture->Create());
    // The texture's colour surface sits in the second slot, so checking the first target alone
    // would not find it.
    RenderSurfaceBase* pair[2] = {other->GetColorSurface(), texture->GetColorSurface()};
    RenderTexture::SetActiveSurfaces(2, pair, other->GetDepthSurface(), other, 0, -1, 0, 0);
    LogCapture colorLog;
    texture->Release();
    EXPECT_TRUE(colorLog.Contains("Releasing render texture that has a target bound as an active color surface!"));
    // The bound depth surface belongs to other, so the depth warning must stay away.
    EXPECT_FALSE(colorLog.Contains("active depth surface"));
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
}

TEST_F(RenderTextureTest, SettersRefuseOnceCreated)
{
    RenderTexture* texture = MakeTexture(64, 64);
    ASSERT_TRUE(texture->Create());
    LogCapture log;
    texture->SetWidth(64);      // refused even with the same value
    texture->SetDepthFormat(2); // the same depth format passes silently
    texture->SetColorFormat(2);
    // Hands back the texture's own descriptor. It is refused all the same, as the setter does not
    // look for a difference.
    texture->SetRenderTextureDesc(texture->GetRenderTextureDesc());
    EXPECT_TRUE(log.Contains("Setting width of already created render texture is not supported!"));
    EXPECT_FALSE(log.Contains("Setting depth format"));
    EXPECT_TRUE(log.Contains("Setting color format of already created render texture is not supported!"));
    EXPECT_TRUE(log.Contains("Setting render texture desc of already created render texture is not supported!"));
    EXPECT_EQ(texture->GetColorFormat(), 0);

    // The texture is still created here, yet the messages are about the values, so the range
    // checks answer for a created texture too. 28 is one past the last format, as formats run from
    // 0 to 27.
    LogCapture invalid;
    texture->SetColorFormat(28);
    texture->SetDepthFormat(3);
    texture->SetAntiAliasing(0);
    texture->SetDimension(7);
    EXPECT_TRUE(invalid.Contains("Invalid RenderTextureFormat!"));
    EXPECT_TRUE(invalid.Contains("Invalid DepthBufferFormat!"));
    EXPECT_TRUE(invalid.Contains("Invalid antiAliasing value (must be at least 1)"));
    EXPECT_TRUE(
        invalid.Contains("Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are supported)"));

    texture->Release();
    // The same setter that was refused above works once the surfaces are gone.
    texture->SetWidth(32);
    EXPECT_EQ(texture->GetWidth(), 32);

    // Only 2D textures and 2D arrays bind as multisampled textures.
    LogCapture cube;
    // The dimension is changed first, because SetBindMultisampled judges the texture by the
    // dimension it has at that moment.
    texture->SetDimension(kTexDimCUBE);
    texture->SetBindMultisampled(true);
    EXPECT_TRUE(cube.Contains("Invalid operation for this texture type"));
    EXPECT_EQ(texture->GetRenderTextureDesc().flags & kRTFlagBindMultisampled, 0u);
}

TEST_F(RenderTextureTest, MultisamplingFallsBackToWhatTheFormatsSupport)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasMultisampledRenderTextures = 1;
    const GraphicsFormat color = GetGraphicsFormatForRenderTexture(0, 0);
    // Both the colour and the depth format get 2 and 4 samples but not 8. The request for 8 below
    // therefore comes down to 4 when the texture has a depth buffer.
    for (GraphicsFormat format : {color, GraphicsFormat{92}})
        caps.formatUsage[format] |= (1u << 9) | (1u << 10); // 2 and 4 samples
    RenderTexture* withDepth = MakeTexture(64, 64);
    withDepth->SetAntiAliasing(8);
    ASSERT_TRUE(withDepth->Create());
    EXPECT_EQ(withDepth->GetColorSurface()->samples, 4);
    // A multisampled colour surface comes with a second, resolved one that is sampled in its
    // place.
    EXPECT_NE(withDepth->GetResolvedColorSurface(), nullptr);

    RenderTexture* noDepth = MakeTexture(64, 64, 0);
    // The same request without a depth buffer keeps its 8 samples.
    noDepth->SetAntiAliasing(8);
    ASSERT_TRUE(noDepth->Create());
    EXPECT_EQ(noDepth->GetColorSurface()->samples, 8);

    // The capability is read when surfaces are made, so this affects the next texture and not the
    // two that already exist.
    caps.hasMultisampledRenderTextures = 0;
    RenderTexture* unsupported = MakeTexture(64, 64);
    unsupported->SetAntiAliasing(8);
    ASSERT_TRUE(unsupported->Create());
    EXPECT_EQ(unsupported->GetColorSurface()->samples, 1);
}

TEST_F(RenderTextureTest, OnlyATextureBoundAsMultisampledIsSampledFromItsMultisampledSurface)
{
    // The two switches are separate: the device may be able to sample multisampled surfaces
    // without the texture asking for it. The middle row shows that the ability alone changes
    // nothing.
    struct Case
    {
        const char* name;
        bool deviceSamplesMultisampled;
        bool bindMultisampled;
    };
    const Case kCases[] = {
        {"plain texture, device cannot sample multisampled", false, false},
        {"plain texture, device can sample multisampled", true, false},
        {"bound as multisampled", true, true},
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasMultisampledRenderTextures = 1;
    // Gives both formats 4 samples, the count requested below, so no fallback interferes with the
    // result.
    for (GraphicsFormat format : {GetGraphicsFormatForRenderTexture(0, 0), GraphicsFormat{92}})
        caps.formatUsage[format] |= 1u << 10; // 4 samples
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Set before Create, so each row's surfaces are made under its own capability.
        caps.hasMultisampledTextureSampling = c.deviceSamplesMultisampled ? 1 : 0;
        RenderTexture* texture = MakeTexture(64, 64);
        texture->SetAntiAliasing(4);
        texture->SetBindMultisampled(c.bindMultisampled);
        ASSERT_TRUE(texture->Create());
        const RenderSurfaceBase* color = texture->GetColorSurface();
        const RenderSurfaceBase* resolved = texture->GetResolvedColorSurface();
        EXPECT_EQ(color->samples, 4);
        EXPECT_EQ((color->flags & 0x4000u /* bound multisampled */) != 0, c.bindMultisampled);
        if (c.bindMultisampled)
        {
            EXPECT_EQ(resolved, nullptr);
            // The texture's ID goes to the surface that is sampled. A texture bound as
            // multisampled gives it to the multisampled surface, while the others give it to the
            // resolved one and leave the multisampled surface with 0.
            EXPECT_EQ(color->textureID.m_ID, texture->m_TexID.m_ID);
        }
        else
        {
            ASSERT_NE(resolved, nullptr);
            EXPECT_EQ(resolved->samples, 1);
            EXPECT_EQ(resolved->textureID.m_ID, texture->m_TexID.m_ID);
            EXPECT_EQ(color->textureID.m_ID, 0u);
        }
        // Leaving the texture as target resolves what was drawn into the surface that is sampled.
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
        // Binding has been recorded by now, so a resolve found afterwards comes from leaving the
        // texture.
        m_Device->ClearLog();
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        // The second number is the ID of the texture being left, which ties the resolve to this
        // texture.
        const std::string resolve = "ResolveColorSurface(0, " + std::to_string(texture->m_TexID.m_ID) + ")";
        EXPECT_EQ(HasLine(*m_Device, resolve), !c.bindMultisampled);
        DestroyTexture(texture);
    }
}

TEST_F(RenderTextureTest, TheTextureInterfaceReadsTheDescriptor)
{
    // Holds the descriptor fields that vary first and the expected answers after them, starting
    // with elements.
    struct Case
    {
        const char* name;
        int dimension, colorFormat;
        uint32_t memoryless, flags;
        int elements;
        bool depthFormat, memorylessResult;
        int boundMultisampled;
        bool randomWrite;
    };
    // Every row has a volume depth of 5, and the dimension decides its use: 2D counts 1 element, a
    // cube 6 faces, and volumes and both array kinds 5. Memoryless bit 1 stands for colour and bit
    // 2 for depth. A colour texture is judged by the first, while the depth formats 1 and 3 are
    // judged by the second.
    const Case kCases[] = {
        {"2D, memoryless colour", kTexDim2D, 0, 1, 0x82, 1, false, true, 0, false},
        {"2D, memoryless depth only", kTexDim2D, 0, 2, 0x82 | kRTFlagRandomWrite, 1, false, false, 0, true},
        {"depth texture, memoryless depth", kTexDim2D, 1, 2, 0x82, 1, true, true, 0, false},
        {"shadow map, memoryless colour only", kTexDim2D, 3, 1, 0x82 | kRTFlagBindMultisampled, 1, true, false, 1, false},
        {"volume", kTexDim3D, 0, 0, 0x82, 5, false, false, 0, false},
        {"cube", kTexDimCUBE, 0, 0, 0x82, 6, false, false, 0, false},
        {"array", kTexDim2DArray, 0, 0, 0x82, 5, false, false, 0, false},
        {"cube array", kTexDimCubeArray, 0, 0, 0x82, 5, false, false, 0, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RenderTexture* texture = MakeTexture(32, 32);
        // Filled by position: the 5 is the volume depth, and the last two values are the flags and
        // the memoryless bits.
        RenderTextureDesc desc{32, 32, 1, 5, c.colorFormat, 2, c.dimension, 2, 0, c.flags, c.memoryless};
        // Allowed because MakeTexture has not created any surfaces.
        texture->SetRenderTextureDesc(desc);
        EXPECT_EQ(texture->GetElementCount(), c.elements);
        EXPECT_EQ(texture->IsDepthFormat(), c.depthFormat);
        EXPECT_EQ(texture->IsMemoryless(), c.memorylessResult);
        EXPECT_EQ(texture->IsBoundMultisampled(), c.boundMultisampled);
        EXPECT_EQ(texture->IsRandomWriteEnabled(), c.randomWrite);
        ImageReference image;
        EXPECT_FALSE(texture->ExtractImage(image, 0, 0));
        DestroyTexture(texture);
    }
}

TEST_F(RenderTextureTest, DepthFormatWithoutDepthBufferGetsSixteenBits)
{
    RenderTexture* texture = MakeTexture(64, 64, 0);
    // Colour format 1 is a depth texture, which conflicts with the depth format 0 given above.
    // Create settles this by raising the depth format to 1.
    texture->SetColorFormat(1);
    m_Device->ClearLog();
    LogCapture log;
    ASSERT_TRUE(texture->Create());
    EXPECT_TRUE(log.Contains("Changing to a 16 bit depth buffer."));
    EXPECT_EQ(texture->GetDepthFormat(), 1);
    // The depth surface carries the texture's identifier; the colour surface is a placeholder without one.
    EXPECT_EQ(texture->GetDepthSurface()->textureID.m_ID, texture->m_TexID.m_ID);
    EXPECT_FALSE(texture->GetColorSurface()->textureID.IsValid());
    EXPECT_TRUE(HasLine(*m_Device, "CreateDepthRenderSurfacePlatform(" + std::to_string(texture->m_TexID.m_ID) + ", 1)"));
}

// The arguments are width, height, volume depth, colour format, depth format, dimension and
// whether there are mips.
TEST_F(RenderTextureTest, MemorySizeFollowsFormatDimensionAndMips)
{
    EXPECT_EQ(GetRenderTextureMemorySize(64, 64, 1, 0, 0, 2, false), 64 * 64 * 4);
    // A cube counts its six faces: 16384 x 6 = 98304 bytes.
    EXPECT_EQ(GetRenderTextureMemorySize(64, 64, 1, 0, 0, 4, false), 64 * 64 * 4 * 6);
    // Format 11 takes 16 bytes per pixel, so three slices need 65536 x 3 = 196608 bytes.
    EXPECT_EQ(GetRenderTextureMemorySize(64, 64, 3, 11, 0, 5, false), 64 * 64 * 16 * 3);
    // Mips add a third of the colour size, rounded down, and nothing to the 16 bit depth buffer:
    // 16384 + 5461 + 8192 = 30037 bytes.
    EXPECT_EQ(GetRenderTextureMemorySize(64, 64, 1, 0, 1, 2, true), 64 * 64 * 4 + 64 * 64 * 4 / 3 + 64 * 64 * 2);
    EXPECT_EQ(GetRenderTextureMemorySize(64, 64, 1, 3, 2, 2, false), 64 * 64 * 4); // a shadow map counts its depth only
}

TEST_F(RenderTextureTest, DestructionReleasesAndLeavesTheList)
{
    // Compares against the count at the start, so textures that were already awake do not disturb
    // the result.
    const int before = RenderTexture::GetAwokenCount();
    RenderTexture* texture = MakeTexture(64, 64);
    EXPECT_EQ(RenderTexture::GetAwokenCount(), before + 1);
    ASSERT_TRUE(texture->Create());
    RenderSurfaceBase* color = texture->GetColorSurface();
    DestroyTexture(texture);
    EXPECT_EQ(RenderTexture::GetAwokenCount(), before);
    // The surface no longer exists, and its address is used just to show that the lookup has
    // forgotten it.
    EXPECT_EQ(RenderTexture::FindBySurface(color), nullptr);
}

TEST_F(RenderTextureTest, GrabClampsTheRectangleAndCountsTheGrab)
{
    RenderTexture* texture = MakeTexture(64, 32);
    int x = -10, y = 5, width = 100, height = 100;
    // A negative x is moved to 0 and its distance taken off the width, giving 100 - 10 = 90,
    // before the width is limited to the texture's 64.
    texture->ClampRectToSize(x, y, width, height);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(width, 64); // 90 after the shift, then the texture's width
    EXPECT_EQ(height, 32);
    const int64_t grabs = m_Device->GetFrameStats().m_Frame.grabs;
    // Both corners lie outside: 50 - 10 leaves 40 columns and 20 - 4 leaves 16 rows, the size the
    // device is expected to receive. The grab also creates the texture, which had no surfaces
    // before.
    texture->GrabPixels(-10, -4, 50, 20);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(m_Device->CountCalls("GrabIntoRenderTexture(40, 16)"), 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Frame.grabs, grabs + 1);
}

TEST_F(RenderTextureTest, GenerateMipsNeedsASurfaceMipsAndManualGeneration)
{
    RenderTexture* texture = MakeTexture(64, 64);
    // The steps build on one texture, and each removes the cause of the failure before it: first
    // there is no surface, then there are no mips, then the mips are automatic. Their order
    // therefore matters.
    struct Step
    {
        void (*prepare)(RenderTexture& texture);
        const char* message;
    };
    const Step kSteps[] = {
        {[](RenderTexture&) {},
         "RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface."},
        {[](RenderTexture& t) { t.Create(); },
         "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true)."},
        {[](RenderTexture& t)
         {
             // The step before created the texture, and SetMipMap is refused until it is released.
             t.Release();
             t.SetMipMap(true);
             t.Create();
         },
         "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips "
         "to false "
         "to disable that behavior)."},
    };
    for (const Step& step : kSteps)
    {
        step.prepare(*texture);
        LogCapture log;
        texture->GenerateMips();
        EXPECT_TRUE(log.Contains(step.message)) << log.Text();
    }
    // Released for the same reason, this time to turn automatic mips off, which clears the last
    // obstacle.
    texture->Release();
    texture->SetAutoGenerateMips(false);
    texture->Create();
    LogCapture quiet;
    texture->GenerateMips();
    // An empty log is the sign of success here, since each failure above left a message.
    EXPECT_TRUE(quiet.Text().empty()) << quiet.Text();
}

TEST_F(RenderTextureTest, DiscardAndEnsureCreated)
{
    RenderTexture* texture = MakeTexture(64, 64);
    RenderTexture::DiscardContents(texture, true, true); // not created: nothing
    EXPECT_EQ(m_Device->CountCalls("DiscardContents("), 0);
    EXPECT_EQ(EnsureRenderTextureCreated(texture), texture);
    // Discards the colour surface alone, hence one call.
    RenderTexture::DiscardContents(texture, true, false);
    EXPECT_EQ(m_Device->CountCalls("DiscardContents("), 1);
    RenderTexture::DiscardContents(nullptr, true, true);
    // Without a texture the back buffer's colour and depth are discarded, which brings the count
    // from 1 to 3.
    EXPECT_EQ(m_Device->CountCalls("DiscardContents("), 3);
    EXPECT_EQ(EnsureRenderTextureCreated(nullptr), nullptr);
    RenderTexture* broken = MakeTexture(64, 64);
    // The width is set after waking, so nothing corrects it before creation, which then fails and
    // gives null.
    broken->SetWidth(0);
    LogCapture log;
    EXPECT_EQ(EnsureRenderTextureCreated(broken), nullptr);
}

TEST_F(RenderTextureTest, ObserversHearOfReleasedSurfacesAndDestruction)
{
    // The observer lambdas capture nothing, so they leave what they hear in static variables.
    static std::vector<const RenderSurfaceBase*> s_Released;
    static const RenderTexture* s_Destroyed = nullptr;
    // Statics keep their contents between runs in the same process, so they are emptied first.
    s_Released.clear();
    s_Destroyed = nullptr;
    const RenderTextureObservers observers = {[](RenderTexture& texture) { s_Destroyed = &texture; },
                                              [](RenderSurfaceBase* surface, RenderTexture&) { s_Released.push_back(surface); }};
    SetRenderTextureObservers(&observers);
    RenderTexture* texture = MakeTexture(64, 64);
    ASSERT_TRUE(texture->Create());
    // Read before the destruction, and afterwards compared as addresses only. The order matters
    // too: the colour surface is reported before the depth surface.
    const std::vector<const RenderSurfaceBase*> surfaces = {texture->GetColorSurface(), texture->GetDepthSurface()};
    DestroyTexture(texture);
    EXPECT_EQ(s_Released, surfaces);
    EXPECT_EQ(s_Destroyed, texture);
    // The observers are a local object registered by address, so they are removed before it goes
    // out of scope.
    SetRenderTextureObservers(nullptr);
}

TEST_F(RenderTextureTest, ReleaseAllBindsTheBackBufferAndReleasesEveryTexture)
{
    RenderTexture* a = MakeTexture(64, 64);
    RenderTexture* b = MakeTexture(32, 32);
    // Leaves one texture bound and the other merely created, so ReleaseAll meets both situations.
    RenderTexture::SetActive(a, 0, -1, 0, 0);
    ASSERT_TRUE(b->Create());
    LogCapture log;
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
    EXPECT_TRUE(log.Text().empty()) << log.Text(); // the back buffer was bound first: no still-bound warning
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->GetBackBufferColorSurface());
}

TEST_F(RenderTextureTest, DepthSurfaceCarriesTheSecondIdentifierWhenSampleable)
{
    // A depth texture of its own can come from the device's ability or from the flag. The third
    // row shows that the flag is enough without the ability.
    struct Case
    {
        const char* name;
        bool deviceSamplesDepth;
        uint32_t extraFlags;
        bool separate;
    };
    const Case kCases[] = {
        {"device samples depth", true, 0, true},
        {"device cannot", false, 0, false},
        {"asked for by flag", false, kRTFlagSampleableDepth, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().hasDepthSampledWithColor = c.deviceSamplesDepth ? 1 : 0;
        RenderTexture* texture = MakeTexture(32, 32);
        // With no extra flags the mask is 0, so the call changes nothing and the row keeps the
        // default flags.
        texture->SetCreationFlag(c.extraFlags, c.extraFlags != 0);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(texture->HasSeparateDepthTexture(), c.separate);
        // The depth surface carries the texture's second ID when it can be sampled and 0
        // otherwise. The colour surface keeps the first ID in either case.
        EXPECT_EQ(texture->GetDepthSurface()->textureID.m_ID, c.separate ? texture->GetDepthTextureID().m_ID : 0u);
        EXPECT_EQ(texture->GetColorSurface()->textureID.m_ID, texture->m_TexID.m_ID);
        DestroyTexture(texture);
    }
}

namespace
{
// The stored layout: both read kinds need the runtime's common strings and basic conversions.
class RenderTextureTransferTest : public RenderTextureTestBase
{
protected:
    // Runs after the fixture's constructor and before the test body, so the strings and
    // conversions are ready for the first transfer.
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterBasicTypeConversions(&TestTypeForClassID);
    }
};

// The five flags that are stored, each as a field of its own. The remaining flag bits are not part
// of the data, so a read must leave them alone.
constexpr uint32_t kStoredFlagBits =
    kRTFlagMipMap | kRTFlagAutoGenerateMips | kRTFlagSRGB | kRTFlagDynamicScale | kRTFlagBindMultisampled;
} // namespace

TEST_F(RenderTextureTransferTest, StoredFieldsFollowTheLayoutInTheirOrder)
{
    RenderTexture* texture = MakeTexture(64, 64);
    std::vector<std::string> fields;
    std::string rootLine;
    // A line starts with its nesting depth: 0 is the root and 1 a direct field. Deeper lines, such
    // as the parts of m_TextureSettings, are passed over.
    for (const std::string& line : DescribeTypeTree(*texture, kNoTransferFlags))
    {
        if (line.rfind("0 ", 0) == 0)
            rootLine = line;
        if (line.rfind("1 ", 0) == 0)
            fields.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    // The order is part of the format: a plain byte read gets no field names and relies on
    // position, so moving a field would make stored data come back wrong.
    const std::vector<std::string> expected = {"m_Name",
                                               "m_ForcedFallbackFormat",
                                               "m_DownscaleFallback",
                                               "m_Width",
                                               "m_Height",
                                               "m_AntiAliasing",
                                               "m_DepthFormat",
                                               "m_ColorFormat",
                                               "m_MipMap",
                                               "m_GenerateMips",
                                               "m_SRGB",
                                               "m_UseDynamicScale",
                                               "m_BindMS",
                                               "m_TextureSettings",
                                               "m_Dimension",
                                               "m_VolumeDepth"};
    EXPECT_EQ(fields, expected);
    // The root line also carries the layout version, which has to stay 1 for this list of fields.
    EXPECT_NE(rootLine.find(" v1"), std::string::npos) << rootLine;
}

// Written with m_MipMap and m_BindMS set and the other three stored flags clear, a read into a texture whose stored
// flags were the opposite sets bits 0 and 11, clears 1, 2 and 10, and keeps every other bit; the sizes, formats and
// the sampler settings the Texture setters changed come back in both read kinds.
TEST_F(RenderTextureTransferTest, ReadsSetTheStoredFlagBitsAndKeepTheOthers)
{
    // The values chosen here differ from those of the 16 x 16 target below, so a field that is not
    // read shows up as a mismatch.
    RenderTexture* source = MakeTexture(128, 64, 0);
    source->SetName("Target");
    source->SetAntiAliasing(4);
    source->SetColorFormat(2);
    source->SetDimension(5);
    source->SetVolumeDepth(3);
    // Clears all five stored flags first, so exactly the two set on the next line are on.
    source->SetCreationFlag(kStoredFlagBits, false);
    source->SetCreationFlag(kRTFlagMipMap | kRTFlagBindMultisampled, true);
    source->SetFilterMode(kTexFilterNearest);
    source->SetAnisoLevel(3);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kNoTransferFlags);
    TypeTree tree(kMemTypeTree);
    // Describes the source's layout as a type tree, which the second kind of read uses to find
    // fields by name in the same bytes.
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, source, static_cast<int32_t>(sizeof(RenderTexture)));
    source->TransferVirtual(build);

    const uint32_t otherBits = kRTFlagCreatedFromScript | kRTFlagFlipped | kRTFlagNoAnisotropy;
    // Makes a target whose five stored flags are the opposite of the source's, together with three
    // flags that are not stored. A read that skipped a flag, or overwrote the whole word, would
    // then be noticed.
    auto prepared = [&]
    {
        RenderTexture* target = MakeTexture(16, 16);
        target->SetCreationFlag(~0u, false);
        target->SetCreationFlag(kRTFlagAutoGenerateMips | kRTFlagSRGB | kRTFlagDynamicScale | otherBits, true);
        return target;
    };
    RenderTexture* binary = prepared();
    // Having used exactly as many bytes as were written shows that reading and writing agree on
    // the layout.
    EXPECT_EQ(ReadObjectBytes(*binary, bytes, kNoTransferFlags), bytes.size());
    RenderTexture* typed = prepared();
    {
        StoredReader reader(tree.Root(), bytes);
        typed->TransferVirtual(*reader);
    }
    for (RenderTexture* read : {binary, typed})
    {
        EXPECT_STREQ(read->GetName(), "Target");
        // Two flags come from the data and otherBits from the target. The three stored flags that
        // were on before are gone.
        EXPECT_EQ(read->GetCreationFlags(), kRTFlagMipMap | kRTFlagBindMultisampled | otherBits);
        EXPECT_EQ(read->GetWidth(), 128);
        EXPECT_EQ(read->GetHeight(), 64);
        EXPECT_EQ(read->GetAntiAliasing(), 4);
        EXPECT_EQ(read->GetDepthFormat(), 0);
        EXPECT_EQ(read->GetColorFormat(), 2);
        EXPECT_EQ(read->GetDimension(), 5);
        EXPECT_EQ(read->GetRenderTextureDesc().volumeDepth, 3);
        EXPECT_EQ(read->GetSettings().m_FilterMode, kTexFilterNearest);
        EXPECT_EQ(read->GetSettings().m_Aniso, 3);
        EXPECT_FALSE(read->IsCreated()) << "a read creates no surfaces";
    }
}

// A type-tree read of data without the render texture's own fields keeps what the texture holds.
TEST_F(RenderTextureTransferTest, AbsentFieldsKeepTheirValues)
{
    RenderTexture* texture = MakeTexture(32, 16, 0);
    texture->SetCreationFlag(kRTFlagSRGB, true);
    TreeMaker maker("RenderTexture");
    // The tree knows the width alone, so all other fields are absent from the data.
    maker.Add(maker.Root(), "m_Width", "int", 4);
    // Four little-endian bytes, 0x40 = 64, which replace the width of 32.
    StoredReader reader(maker.Root(), {0x40, 0, 0, 0});
    texture->TransferVirtual(*reader);
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 16);
    EXPECT_EQ(texture->GetDepthFormat(), 0);
    // sRGB is a stored flag, but its field is absent here, so the bit set above must survive the
    // read.
    EXPECT_NE(texture->GetCreationFlags() & kRTFlagSRGB, 0u);
    EXPECT_EQ(texture->GetWrapMode(), kTexWrapClamp);
}

// Render textures sample clamped unless told otherwise, and the wrap and filter setters of every texture reach the
// settings a render texture applies.
TEST_F(RenderTextureTransferTest, SamplerSettersReachTheAppliedSettings)
{
    RenderTexture* texture = MakeTexture(32, 32);
    EXPECT_EQ(texture->GetWrapMode(), kTexWrapClamp);
    EXPECT_EQ(texture->GetSettings().m_WrapV, kTexWrapClamp);
    texture->SetWrapMode(kTexWrapRepeat);
    texture->SetFilterMode(kTexFilterTrilinear);
    // The check before the change reads V and this one reads W, so a single wrap setter is seen to
    // reach more than one axis.
    EXPECT_EQ(texture->GetSettings().m_WrapW, kTexWrapRepeat);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, kTexFilterTrilinear);
}

// A depth texture copies only whole mips: a region that covers the mip and lands at the origin goes through, any
// smaller one is refused.
TEST_F(RenderTextureTest, DepthTexturesCopyOnlyWholeMipsOfARegion)
{
    RenderTexture* source = MakeTexture(32, 32, 2);
    RenderTexture* target = MakeTexture(32, 32, 2);
    // Colour format 1 turns both into depth textures. It can still be set because neither has been
    // created.
    source->SetColorFormat(1);
    target->SetColorFormat(1);
    ASSERT_TRUE(source->IsDepthFormat());
    struct Case
    {
        const char* name;
        int width, height, dstX;
        bool copied;
    };
    // The mip is 32 x 32, so the first row covers it completely. The second falls short in width
    // alone, which is already enough for a refusal.
    const Case cases[] = {
        {"whole mip at the origin", 32, 32, 0, true},
        {"smaller than the mip", 16, 32, 0, false},
        {"smaller and away from the origin", 16, 16, 8, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(CopyTexture(source, 0, 0, 0, 0, c.width, c.height, target, 0, 0, c.dstX, 0), c.copied);
        // The message must appear exactly when the copy is refused, which ties the refusal to the
        // region rule and not to some other failure.
        EXPECT_EQ(log.Contains("Graphics.CopyTexture called with depth resource with region not fitting whole subresource"),
                  !c.copied)
            << log.Text();
    }
}
