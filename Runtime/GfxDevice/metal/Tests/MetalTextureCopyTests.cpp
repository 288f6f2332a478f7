// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"

#include <cstring>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

namespace
{
constexpr TextureFormat kCopyTestRGBA32 = 4;
constexpr TextureFormat kCopyTestRGBAHalf = 17;

TextureID CopyTestID(uint32_t id)
{
    TextureID texture;
    texture.m_ID = id;
    return texture;
}

class MetalTextureCopyTests : public MetalDeviceTest
{
protected:
    /// An RGBA8 chain whose level l holds (l * 40 + x, y, 200, 255) at texel (x, y); `size` at level 0.
    void UploadChain(uint32_t id, int size, int levels)
    {
        std::vector<uint8_t> bytes;
        for (int level = 0; level < levels; ++level)
        {
            const int edge = std::max(size >> level, 1);
            for (int y = 0; y < edge; ++y)
                for (int x = 0; x < edge; ++x)
                    bytes.insert(bytes.end(), {static_cast<uint8_t>(level * 40 + x), static_cast<uint8_t>(y), 200, 255});
        }
        m_Device->UploadTexture2D(CopyTestID(id), 2, bytes.data(), static_cast<int>(bytes.size()), size, size,
                                  GetGraphicsFormat(kCopyTestRGBA32, 0), levels, 0, 0);
    }

    /// Level `level` (its slice `slice`) of the ID's texture, converted to RGBA8 words, rows top first.
    std::vector<uint32_t> ReadLevel(uint32_t id, int level, uint32_t slice = 0)
    {
        m_Device->CommitCommandBuffer(2);
        metal::Texture* texture = m_Device->GetTextures().Find(CopyTestID(id))->texture.Get();
        const uint32_t edge = std::max(texture->Descriptor().width >> level, 1u);
        const size_t pixelBytes = metal::BytesPerPixel(texture->Descriptor().format);
        metal::Ref<metal::Buffer> staging =
            m_Device->GetMTLDevice().NewBuffer(edge * edge * pixelBytes, metal::StorageMode::Shared);
        metal::Ref<metal::CommandQueue> queue = m_Device->GetMTLDevice().NewCommandQueue();
        metal::Ref<metal::CommandBuffer> buffer = queue->MakeCommandBuffer();
        metal::Ref<metal::BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromTexture(texture, slice, static_cast<uint32_t>(level), staging.Get(), 0, edge * pixelBytes);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        std::vector<uint32_t> pixels(edge * edge);
        const TextureFormat format = pixelBytes == 8 ? kCopyTestRGBAHalf : kCopyTestRGBA32;
        EXPECT_TRUE(MetalConvertPixelRows(format, static_cast<const uint8_t*>(staging->Contents()),
                                          static_cast<ptrdiff_t>(edge * pixelBytes), kCopyTestRGBA32,
                                          reinterpret_cast<uint8_t*>(pixels.data()), static_cast<ptrdiff_t>(edge * 4),
                                          static_cast<int>(edge), static_cast<int>(edge)));
        return pixels;
    }
};

TEST_F(MetalTextureCopyTests, AWholeCopyTakesTheLevelsBothTexturesHave)
{
    UploadChain(1, 512, 10);
    UploadChain(2, 512, 6);
    ASSERT_EQ(m_Device->GetTextures().Find(CopyTestID(1))->texture->Descriptor().mipmapLevelCount, 10u);
    ASSERT_EQ(m_Device->GetTextures().Find(CopyTestID(2))->texture->Descriptor().mipmapLevelCount, 6u);
    // The destination's levels first hold other texels.
    std::vector<uint8_t> zeros(16 * 16 * 4, 0);
    m_Device->GetTextures().Find(CopyTestID(2))->texture->ReplaceRegion({0, 0, 16, 16}, 5, 0, zeros.data(), 64);
    m_Device->CopyTexture(CopyTestID(1), CopyTestID(2));
    EXPECT_EQ(m_Device->GetLastCopyLevelCount(), 6);
    const std::vector<uint32_t> level5 = ReadLevel(2, 5);
    EXPECT_EQ(level5[3 * 16 + 2], MetalTestPixel(5 * 40 + 2, 3, 200, 255));
}

TEST_F(MetalTextureCopyTests, AWholeCopyOfAVolumeTakesEveryPlaneOfEachLevel)
{
    // 2 x 2 x 2 volumes of 2 levels: texel i of level 0, plane p is (10 p + i, ...); level 1's one texel (90, ...).
    std::vector<uint8_t> bytes;
    for (uint8_t plane = 0; plane < 2; ++plane)
        for (uint8_t i = 0; i < 4; ++i)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(10 * plane + i), 1, 2, 255});
    bytes.insert(bytes.end(), {90, 1, 2, 255});
    const std::vector<uint8_t> zeros(bytes.size(), 0);
    m_Device->UploadTexture3D(CopyTestID(1), bytes.data(), static_cast<int>(bytes.size()), 2, 2, 2,
                              GetGraphicsFormat(kCopyTestRGBA32, 0), 2, 0);
    m_Device->UploadTexture3D(CopyTestID(2), zeros.data(), static_cast<int>(zeros.size()), 2, 2, 2,
                              GetGraphicsFormat(kCopyTestRGBA32, 0), 2, 0);
    m_Device->CopyTexture(CopyTestID(1), CopyTestID(2));
    for (uint32_t plane = 0; plane < 2; ++plane)
        EXPECT_EQ(ReadLevel(2, 0, plane)[3], MetalTestPixel(static_cast<uint8_t>(10 * plane + 3), 1, 2, 255)) << plane;
    EXPECT_EQ(ReadLevel(2, 1), (std::vector<uint32_t>{MetalTestPixel(90, 1, 2, 255)}));
}

TEST_F(MetalTextureCopyTests, ACopyIntoAnotherRenderableFormatDrawsEachLevel)
{
    UploadChain(3, 4, 3);
    const std::vector<uint8_t> halves(4 * 4 * 8 + 2 * 2 * 8 + 8, 0);
    m_Device->UploadTexture2D(CopyTestID(4), 2, halves.data(), static_cast<int>(halves.size()), 4, 4,
                              GetGraphicsFormat(kCopyTestRGBAHalf, 0), 3, 0, 0);
    ASSERT_EQ(m_Device->GetTextures().Find(CopyTestID(4))->texture->Descriptor().format, metal::PixelFormat::RGBA16Float);
    m_Device->CopyTexture(CopyTestID(3), CopyTestID(4));
    for (int level = 0; level < 3; ++level)
    {
        SCOPED_TRACE(::testing::Message() << "level " << level);
        const int edge = 4 >> level;
        const std::vector<uint32_t> pixels = ReadLevel(4, level);
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x)
                ASSERT_EQ(pixels[y * edge + x],
                          MetalTestPixel(static_cast<uint8_t>(level * 40 + x), static_cast<uint8_t>(y), 200, 255))
                    << x << ", " << y;
    }
}

TEST_F(MetalTextureCopyTests, ARegionLandsAtItsDestinationAndMissingTexturesCopyNothing)
{
    UploadChain(5, 8, 1);
    std::vector<uint8_t> zeros(8 * 8 * 4, 0);
    m_Device->UploadTexture2D(CopyTestID(6), 2, zeros.data(), static_cast<int>(zeros.size()), 8, 8,
                              GetGraphicsFormat(kCopyTestRGBA32, 0), 1, 0, 0);
    m_Device->CopyTextureRegion(CopyTestID(5), 0, 0, 1, 1, 1, 2, 2, CopyTestID(6), 0, 0, 1, 4, 5);
    m_Device->CopyTexture(CopyTestID(5), CopyTestID(99));
    m_Device->CopyTexture(CopyTestID(98), CopyTestID(6));
    const std::vector<uint32_t> pixels = ReadLevel(6, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool copied = x >= 4 && x < 6 && y >= 5 && y < 7;
            ASSERT_EQ(pixels[y * 8 + x],
                      copied ? MetalTestPixel(static_cast<uint8_t>(x - 3), static_cast<uint8_t>(y - 4), 200, 255) : 0u)
                << x << ", " << y;
        }
}
} // namespace
