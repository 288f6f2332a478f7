// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Graphics.ConvertTexture: its refusals in order and the device copies of the drawn temporary.
#include "Runtime/Graphics/TextureConversion.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A recording device that counts the element copies the conversion issues.
class ConvertTestDevice : public GfxDeviceRecording
{
public:
    // Built on the null renderer type, so the conversion runs without graphics hardware.
    ConvertTestDevice() : GfxDeviceRecording(kGfxRendererNull) {}
    // Drops all arguments, so tests can check how many copies were issued but not which element or
    // mip each one named.
    void CopyTextureElement(TextureID, int, int, int, TextureID, int, int, int) override { ++elementCopies; }
    int elementCopies = 0;
};

// Installs the counting device and a known set of capabilities for each test, and owns the
// textures collected in m_Objects.
class TextureConversionTest : public testing::Test
{
protected:
    TextureConversionTest()
    {
        // The capabilities are global, so they are reset before the few values the conversion
        // needs are filled in, and again in the destructor for later suites.
        ResetGraphicsCaps();
        m_Device = KORVA_NEW(ConvertTestDevice, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        // The temporaries' pool starts empty: other suites may leave free temporaries in it.
        DestroyRenderBufferManager();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        caps.maxTextureSize = 4096;
        // Has the one bit that ConvertTexture tests. The refusal test overwrites it for each case.
        caps.copyTextureSupport = 16;
        // Marks each render texture format that has a graphics format as usable for bit 3, the
        // usage the conversion asks for. Without this the destination formats of these tests would
        // all be refused.
        for (RenderTextureFormat format = 0; format < 28; ++format)
            if (const GraphicsFormat graphicsFormat = GetGraphicsFormatForRenderTexture(format, 0); graphicsFormat != kFormatNone)
                caps.formatUsage[graphicsFormat] |= 1u << 3;
    }
    ~TextureConversionTest() override
    {
        // Textures and pooled temporaries go first, while the device they were made on is still
        // installed; only then is the device taken out of both slots and deleted.
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
        DestroyRenderBufferManager();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KORVA_DELETE(m_Device, kMemGfxDevice);
        ResetGraphicsCaps();
    }
    // Makes a 32 x 32 texture that the fixture deletes. Mips are requested only for a count above
    // 1, which decides whether the conversion copies once or mip by mip.
    Texture2D* Make2D(TextureFormat format, int mipCount = 1)
    {
        Texture2D* texture = CreateTexture2D(kMemTexture, 4);
        texture->InitTexture(32, 32, format, mipCount > 1 ? kTextureCreateMipmaps : 0, 1, mipCount);
        m_Objects.push_back(texture);
        return texture;
    }

    ConvertTestDevice* m_Device;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(TextureConversionTest, RefusalsAreReportedInTheirOrder)
{
    Texture2D* source = Make2D(kTexFormatRGBA32);
    RenderTexture* renderTexture = KORVA_NEW(RenderTexture, kMemTexture)(kMemTexture);
    Object::AllocateAndRegisterInstanceID(renderTexture);
    // The render texture is registered and reset but gets no size or format, since this refusal
    // depends on the type of the destination alone.
    renderTexture->Reset();
    m_Objects.push_back(renderTexture);
    // This format has no row in the conversion's table, so it is refused although the fixture
    // marked the render formats as usable. The 10 in the expected message is its format number.
    Texture2D* compressed = Make2D(kTexFormatDXT1);
    struct Case
    {
        const char* name;
        Texture* destination;
        // Set for each case, so the first one can fail on device support with a destination that
        // would otherwise be accepted.
        uint32_t copySupport;
        const char* message;
    };
    const Case kCases[] = {
        {"no device support", Make2D(kTexFormatRGB24), 0, "Graphics.ConvertTexture is not supported on the target device.\n"},
        {"render texture", renderTexture, 16,
         "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.\n"},
        {"compressed destination", compressed, 16,
         "Unsupported destination format in Graphics.ConvertTexture (10). This is likely because the device does not "
         "support this format as a rendertarget format.\n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().copyTextureSupport = c.copySupport;
        // A new capture for each case, so the exact comparison also proves that one refusal logs
        // one message and that no later check adds another.
        LogCapture log;
        EXPECT_FALSE(ConvertTexture(source, 0, c.destination, 0));
        EXPECT_EQ(log.Messages(), c.message);
        EXPECT_EQ(m_Device->elementCopies, 0);
    }
}

TEST_F(TextureConversionTest, ACubeIntoA2DTextureIsRefusedAndTheTemporaryGoesBack)
{
    Cubemap* cube = KORVA_NEW(Cubemap, kMemTexture)(kMemTexture);
    Object::AllocateAndRegisterInstanceID(cube);
    cube->Reset();
    cube->AwakeAfterLoad(4);
    m_Objects.push_back(cube);
    ASSERT_TRUE(cube->InitTexture(32, 32, kTexFormatRGBA32, 0, 6, 1));
    Texture2D* destination = Make2D(kTexFormatRGBA32);
    LogCapture log;
    EXPECT_FALSE(ConvertTexture(cube, 0, destination, 0));
    EXPECT_TRUE(
        log.Contains("Graphics.ConvertTexture called with unsupported source and destination texture types (src=4 dst=2)"))
        << log.Text();
    // The mismatch is found after a temporary was taken from the pool. None in use and one free
    // means it was handed back; the counts are exact because the fixture emptied the pool.
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0);
    EXPECT_EQ(GetRenderBufferManager().GetFreeTextureCount(), 1);
    EXPECT_EQ(m_Device->elementCopies, 0);
}

TEST_F(TextureConversionTest, TheTemporaryIsCopiedIntoEveryMipOfTheDestination)
{
    Texture2D* source = Make2D(kTexFormatRGBA32);
    Texture2D* flat = Make2D(kTexFormatRGB24);
    EXPECT_TRUE(ConvertTexture(source, 0, flat, 0));
    EXPECT_EQ(m_Device->elementCopies, 1);
    // A 32 x 32 texture has six levels: 32, 16, 8, 4, 2 and 1. The source has just one, so the
    // other five come from the temporary's own mips.
    Texture2D* mipped = Make2D(kTexFormatRGB24, 6);
    EXPECT_TRUE(ConvertTexture(source, 0, mipped, 0));
    // The counter is not reset between the two conversions, hence one copy from the flat texture
    // plus six.
    EXPECT_EQ(m_Device->elementCopies, 1 + 6);
    EXPECT_EQ(GetRenderBufferManager().GetUsedTextureCount(), 0);
}
