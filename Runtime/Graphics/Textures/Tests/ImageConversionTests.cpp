// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// PNG and JPEG into textures and PNG out: round trips, the transforms per file kind, damaged and truncated data.
// The test files are made here with libpng and libjpeg directly, so the decoders are checked against the
// libraries' own writers rather than against our encoder alone.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImageConversion.h"
#include "Runtime/Graphics/Textures/ImageDecoder.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace
{
// An aggregate, so tests brace-initialise it in member order: width, height, colour type and bit
// depth first, then only as many of the defaulted members as the case needs. An empty palette or
// transparency list, or a gamma of 0, leaves that chunk out of the file.
struct PngLayout
{
    int width, height, colorType, bitDepth;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;
    double fileGamma = 0.0; // written as a gAMA chunk when set
};

// libpng hands over the file in pieces, so each call adds to the end of the vector. That vector is
// the io pointer registered through png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng replaces a null flush function with its stdio one, which would treat the io pointer as a
// FILE*. Here that pointer is a vector, so an empty function is passed instead.
void NoFlush(png_structp) {}

// Rows given packed as the file stores them (row 0 first).
bool WritePngFile(const PngLayout& layout, const std::vector<std::vector<uint8_t>>& rows, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports an error by jumping back to this point, where
    // the structs are freed and the caller gets false. Both pointers are assigned before setjmp
    // and not changed until they are destroyed, so they still hold good values after the jump.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, &AppendBytes, &NoFlush);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette file must have its PLTE chunk. The optional chunks have to be set before
    // png_write_info, which writes out everything that precedes the image data.
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    if (!layout.transparency.empty())
        png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
    if (layout.fileGamma > 0.0)
        png_set_gAMA(png, info, layout.fileGamma);
    png_write_info(png, info);
    // png_write_image reads one pointer per image row, so rows must hold at least layout.height
    // entries, each long enough for a packed row. It takes the whole array because an interlaced
    // file is written in several passes over the same rows. The const_cast only satisfies the
    // signature, since libpng copies a row before filtering it.
    std::vector<png_bytep> pointers;
    for (const auto& row : rows)
        pointers.push_back(const_cast<png_bytep>(row.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The checksum of a PNG chunk (type and data): CRC-32, reflected, polynomial 0xEDB88320.
uint32_t PngChunkCrc(const uint8_t* bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= bytes[i];
        // Subtracting the low bit from 0 gives a mask: all ones when the bit is 1, so the
        // polynomial is mixed in, and zero when it is 0, so only the shift remains.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A width x height RGB JPEG of one colour at quality 100.
std::vector<uint8_t> WriteJpegFile(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error manager must be in place before jpeg_create_compress, which can already report
    // errors through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    // A null buffer with size 0 makes jpeg_mem_dest allocate the output with malloc and grow it as
    // needed. Ownership passes to this function.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that field is set first. The quality comes
    // afterwards because it replaces tables that the defaults fill in.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // All scanlines are identical, so one row is built and passed again for each of them.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x)
        row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    // Finishing flushes the last bytes and stores the final buffer address and size, so neither
    // may be read before this call.
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // Destroying the compressor does not release the memory destination's buffer, so it is freed
    // separately, after the copy into bytes.
    std::free(buffer);
    return bytes;
}

// Textures come from Make, which records them for TearDown to delete. TearDown runs before the
// fixture's members are destroyed, so the textures go while m_Device still exists. Tests therefore
// must not delete a texture they got from Make.
class ImageConversionTests : public ::testing::Test
{
protected:
    void SetUp() override { GetGraphicsCaps().npotSupport = 2; }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObjectInstance(texture);
    }
    Texture2D* Make()
    {
        Texture2D* texture = NewTestTexture();
        m_Textures.push_back(texture);
        return texture;
    }
    // Texel (x, y) of image 0, mip 0, as stored (row 0 at the bottom).
    static const uint8_t* Texel(const Texture2D& texture, int x, int y)
    {
        const SharedTextureData* data = texture.GetSharedTextureData();
        // Rows are taken as tightly packed. Texel (5, 3) of a 64 wide RGB24 texture starts at byte
        // (3 x 64 + 5) x 3 = 591.
        return data->GetData() + (static_cast<size_t>(y) * data->m_Width + x) * GetBytesFromTextureFormat(data->m_Format);
    }
    void ExpectPlaceholder(const Texture2D& texture)
    {
        // This assertion is fatal for the helper only: it returns before the 192 byte comparison
        // when the width is wrong, and the calling test carries on.
        ASSERT_EQ(texture.GetDataWidth(), 8);
        EXPECT_EQ(texture.GetTextureFormat(), kTexFormatRGB24);
        EXPECT_EQ(std::memcmp(texture.GetSharedTextureData()->GetData(), GetPlaceholderImageRGB24(), 8 * 8 * 3), 0);
    }
    ScopedTextureTestDevice m_Device;
    std::vector<Texture2D*> m_Textures;
};

TEST_F(ImageConversionTests, PlaceholderIsARedQuestionMark)
{
    // The checks read the green byte (the + 1), which tells the two colours apart: red has 0 there
    // and white has 255. Row 2, texel 3 is byte (2 x 8 + 3) x 3 + 1 = 58.
    const uint8_t* texels = GetPlaceholderImageRGB24();
    EXPECT_EQ(texels[3 * 3 + 1], 0);             // row 0, texel 3: red
    EXPECT_EQ(texels[(2 * 8 + 3) * 3 + 1], 255); // row 2 is all white
    EXPECT_EQ(texels[(7 * 8 + 1) * 3 + 1], 255); // row 7, texel 1: white
    EXPECT_EQ(texels[(7 * 8 + 2) * 3 + 1], 0);   // row 7, texel 2: red
}

TEST_F(ImageConversionTests, EncodedPngRoundTripsThroughATexture)
{
    // 2 x 2 ARGB32: A, R, G, B per texel, row 0 first.
    uint8_t pixels[16] = {255, 10, 20, 30, 128, 40, 50, 60, 255, 70, 80, 90, 0, 100, 110, 120};
    const ImageReference image(2, 2, 8, kTexFormatARGB32, pixels);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(image, png));
    // The 8 byte signature and the 25 byte IHDR chunk make 33 bytes, so this also makes the fixed
    // offsets below valid. Bit depth is at 8 + 4 (length) + 4 (type) + 4 (width) + 4 (height) =
    // 24, and the colour type follows it.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png[0], 0x89);
    EXPECT_EQ(png[24], 8); // bit depth
    EXPECT_EQ(png[25], 6); // RGBA

    // Decoded straight (no flip), the file's first row is the image's last row.
    PngDecoder decoder;
    decoder.StartFromMemory(png.data(), png.size());
    ASSERT_FALSE(decoder.IsFailed());
    uint8_t rgba[16] = {};
    decoder.Decode(rgba, 8, false, kTexFormatRGBA32);
    // The last row of pixels begins 255, 70, 80, 90 as ARGB, which reads 70, 80, 90, 255 as RGBA.
    EXPECT_EQ((std::vector<uint8_t>(rgba, rgba + 4)), (std::vector<uint8_t>{70, 80, 90, 255}));

    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), false, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    // The encoder writes the rows top first and the load turns them back, so the bytes match
    // exactly. The last texel has alpha 0 and still keeps 100, 110, 120, so colour is not
    // multiplied by alpha on the way.
    EXPECT_EQ(std::memcmp(texture->GetSharedTextureData()->GetData(), pixels, sizeof(pixels)), 0);
}

TEST_F(ImageConversionTests, RgbImagesEncodeWithoutAlpha)
{
    uint8_t pixels[3 * 2] = {1, 2, 3, 4, 5, 6};
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(2, 1, 6, kTexFormatRGB24, pixels), png));
    EXPECT_EQ(png[25], 2); // RGB
    // An empty image is refused. The array still holds the previous PNG at this point, so the next
    // check shows that a failed encode clears its output.
    EXPECT_FALSE(EncodeImageToPNG(ImageReference(), png));
    EXPECT_TRUE(png.empty());
}

TEST_F(ImageConversionTests, FileKindsDecodeToARGB)
{
    struct Case
    {
        const char* name;
        PngLayout layout;
        std::vector<std::vector<uint8_t>> rows;
        std::vector<uint8_t> expectedTexel0; // ARGB of file texel (0, 0)
        std::vector<uint8_t> expectedTexel1;
    };
    // The 4 bit row 0x3F packs the samples 3 and 15, which scale by 17 to 0x33 and 0xFF. The
    // palette case gives alpha for entry 0 only, and entry 1 falls back to 255. The 16 bit samples
    // are big-endian, so grey 0x8000 and alpha 0x4000 reduce to their high bytes 0x80 and 0x40.
    const std::vector<Case> cases = {
        {"grey 4 bit", {2, 1, PNG_COLOR_TYPE_GRAY, 4}, {{0x3F}}, {255, 0x33, 0x33, 0x33}, {255, 0xFF, 0xFF, 0xFF}},
        {"palette with transparency",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{200, 0, 0}, {0, 0, 200}}, {64}},
         {{0, 1}},
         {64, 200, 0, 0},
         {255, 0, 0, 200}},
        {"grey with alpha 16 bit",
         {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16},
         {{0x80, 0x00, 0x40, 0x00}},
         {0x40, 0x80, 0x80, 0x80},
         {}},
        {"interlaced rgb", {2, 1, PNG_COLOR_TYPE_RGB, 8, true}, {{1, 2, 3, 4, 5, 6}}, {255, 1, 2, 3}, {255, 4, 5, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file;
        ASSERT_TRUE(WritePngFile(c.layout, c.rows, &file));
        Texture2D* texture = Make();
        LogCapture log;
        ASSERT_TRUE(LoadImageIntoTexture(*texture, file.data(), file.size(), false, false));
        // A true result does not prove a decode, because undecodable data also returns true and
        // leaves the placeholder. The log and the width tell the two apart.
        EXPECT_FALSE(log.Contains("could not be decoded")) << log.Text();
        ASSERT_EQ(texture->GetDataWidth(), c.layout.width);
        ASSERT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
        const int top = c.layout.height - 1; // file row 0 is stored last
        EXPECT_EQ(std::vector<uint8_t>(Texel(*texture, 0, top), Texel(*texture, 0, top) + 4), c.expectedTexel0);
        // The one texel wide case leaves the second expectation empty, since x = 1 would lie
        // outside its image.
        if (!c.expectedTexel1.empty())
            EXPECT_EQ(std::vector<uint8_t>(Texel(*texture, 1, top), Texel(*texture, 1, top) + 4), c.expectedTexel1);
    }
}

TEST_F(ImageConversionTests, PngDecoderProducesEveryByteLayout)
{
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(WritePngFile({1, 1, PNG_COLOR_TYPE_RGB, 8}, {{10, 20, 30}}, &rgb));
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> expected; // the file has no alpha: the filler is 255
    };
    const Case cases[] = {
        {kTexFormatRGBA32, {10, 20, 30, 255}},
        {kTexFormatARGB32, {255, 10, 20, 30}},
        {kTexFormatBGRA32, {30, 20, 10, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        PngDecoder decoder;
        decoder.StartFromMemory(rgb.data(), rgb.size());
        std::vector<uint8_t> pixels(4, 0);
        decoder.Decode(pixels.data(), 4, true, c.format);
        ASSERT_FALSE(decoder.IsFailed());
        EXPECT_EQ(pixels, c.expected);
    }
    // The target format is checked in Decode, not when the data is opened. RGB24 is refused
    // although the file itself is RGB, and the decoder then counts as failed and reports a width
    // of 0.
    PngDecoder refused;
    refused.StartFromMemory(rgb.data(), rgb.size());
    std::vector<uint8_t> pixels(4, 0);
    LogCapture log;
    refused.Decode(pixels.data(), 4, true, kTexFormatRGB24);
    EXPECT_TRUE(refused.IsFailed());
    EXPECT_EQ(refused.GetWidth(), 0);
    EXPECT_TRUE(log.Contains("PNG data cannot be decoded into texture format 3")) << log.Text();
}

TEST_F(ImageConversionTests, PngChecksumErrorsAreAcceptedAndFileGammaIsCorrected)
{
    // A chunk checksum that does not match still decodes the image, critical chunks included.
    std::vector<uint8_t> file;
    ASSERT_TRUE(WritePngFile({2, 1, PNG_COLOR_TYPE_RGB, 8}, {{1, 2, 3, 4, 5, 6}}, &file));
    // Chunks start after the 8 byte signature. Each has a 4 byte length, a 4 byte type, the data
    // and a 4 byte checksum, so the next one is 12 + length further on. The loop condition keeps
    // the length and type reads inside the file.
    for (size_t at = 8; at + 12 <= file.size();)
    {
        // The length is stored big-endian and counts the data only, which puts the checksum at at
        // + 8 + length.
        const uint32_t length =
            (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (uint32_t{file[at + 2]} << 8) | file[at + 3];
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0)
            file[at + 8 + length] ^= 0xFF; // the first byte of the chunk's checksum
        at += 12 + length;
    }
    Texture2D* texture = Make();
    LogCapture log;
    ASSERT_TRUE(LoadImageIntoTexture(*texture, file.data(), file.size(), false, false));
    // The placeholder is 8 wide, so a width of 2 shows that the real image was decoded.
    ASSERT_EQ(texture->GetDataWidth(), 2);
    EXPECT_EQ(std::vector<uint8_t>(Texel(*texture, 1, 0), Texel(*texture, 1, 0) + 4), (std::vector<uint8_t>{255, 4, 5, 6}));
    EXPECT_FALSE(log.Contains("could not be decoded")) << log.Text();

    // A file gamma of 1/2.2 shown on a screen gamma of 2.0: 128 becomes 255 x (128 / 255)^1.1 = 119.5.
    struct Case
    {
        const char* name;
        double fileGamma;
        int expected;
    };
    // The exponent is 1 / (file gamma x screen gamma) = 1 / (2.0 / 2.2) = 1.1. A gamma of 0.0
    // makes WritePngFile leave the chunk out, and the value then stays at 128. The tolerance of 1
    // below covers either rounding of 119.5.
    const Case cases[] = {{"no gAMA chunk", 0.0, 128}, {"gAMA 1/2.2", 1.0 / 2.2, 119}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PngLayout layout{1, 1, PNG_COLOR_TYPE_RGB, 8};
        layout.fileGamma = c.fileGamma;
        std::vector<uint8_t> grey;
        ASSERT_TRUE(WritePngFile(layout, {{128, 128, 128}}, &grey));
        Texture2D* decoded = Make();
        ASSERT_TRUE(LoadImageIntoTexture(*decoded, grey.data(), grey.size(), false, false));
        ASSERT_EQ(decoded->GetDataWidth(), 1);
        EXPECT_NEAR(Texel(*decoded, 0, 0)[1], c.expected, 1);
    }
}

TEST_F(ImageConversionTests, DamagedDataShowsThePlaceholderAndIsReported)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(
        WritePngFile({4, 4, PNG_COLOR_TYPE_RGB, 8}, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 9)), &good));
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2));
    std::vector<uint8_t> corruptHeader = good;
    // Offset 12 is the first type byte, after the signature (8) and the chunk length (4).
    corruptHeader[12] ^= 0xFF; // the IHDR chunk's type
    // Only the first byte agrees with the PNG signature, yet the data is expected to be treated as
    // PNG and reported as such. The GIF bytes match no supported kind and give the placeholder
    // without the PNG message.
    const std::vector<uint8_t> notAPng = {0x89, 'N', 'O', 'P', 'E', 0, 0, 0};
    const std::vector<uint8_t> unknown = {'G', 'I', 'F', '8', '9', 'a'};
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        bool reported;
    };
    const Case cases[] = {
        {"truncated png", &truncated, true},
        {"corrupt header", &corruptHeader, true},
        {"not a png", &notAPng, true},
        {"unknown kind", &unknown, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* texture = Make();
        LogCapture log;
        // Loading succeeds even for damaged data, because the texture ends up with a valid image,
        // the placeholder. Callers cannot detect damage from the return value.
        EXPECT_TRUE(LoadImage(*texture, c.bytes->data(), c.bytes->size(), false, false));
        ExpectPlaceholder(*texture);
        EXPECT_EQ(log.Contains("PNG data could not be decoded"), c.reported) << log.Text();
    }
    Texture2D* empty = Make();
    // Null data of length 0 takes the same path: a true result and the placeholder.
    EXPECT_TRUE(LoadImageIntoTexture(*empty, nullptr, 0, false, false));
    ExpectPlaceholder(*empty);
}

TEST_F(ImageConversionTests, HeaderClaimingMorePixelsThanTheDataCanHoldIsRefusedBeforeAllocating)
{
    // A small PNG whose header is rewritten to claim 16384 x 16384 (the header's checksum made to match).
    std::vector<uint8_t> claiming;
    ASSERT_TRUE(WritePngFile({4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8},
                             std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(16, 9)), &claiming));
    ASSERT_LT(claiming.size(), 200u);
    // Width is at offset 16 and height at 20, both big-endian, so 00 00 40 00 reads as 0x4000 =
    // 16384.
    for (size_t at : {16u, 20u})
    {
        const uint8_t size[4] = {0, 0, 0x40, 0};
        std::memcpy(claiming.data() + at, size, 4);
    }
    // The checksum covers the type (4 bytes) and the IHDR data (13 bytes), 17 in all from offset
    // 12. It is stored at 12 + 17 = 29, highest byte first, hence the shifts 24, 16, 8, 0.
    const uint32_t crc = PngChunkCrc(claiming.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        claiming[29 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));

    LogCapture log;
    PngDecoder decoder;
    decoder.StartFromMemory(claiming.data(), claiming.size());
    // The refusal comes from StartFromMemory, before any Decode call. At four bytes per texel the
    // claimed size would need 1 GiB for a file of under 200 bytes.
    EXPECT_TRUE(decoder.IsFailed());
    EXPECT_EQ(decoder.GetWidth(), 0);
    EXPECT_TRUE(log.Contains("PNG data could not be decoded: the header claims 16384x16384 pixels, more than its")) << log.Text();
    // The direct decoder has already logged the message once. Without clearing it, the check below
    // for a single report from LoadImage would fail.
    log.Clear();
    Texture2D* texture = Make();
    EXPECT_TRUE(LoadImage(*texture, claiming.data(), claiming.size(), false, false));
    ExpectPlaceholder(*texture);
    const std::string text = log.Text();
    const size_t first = text.find("the header claims 16384x16384 pixels");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("the header claims", first + 1), std::string::npos) << "reported once: " << text;

    // An image of one colour packs close to the limit and still decodes.
    std::vector<uint8_t> flat;
    ASSERT_TRUE(WritePngFile({1024, 1024, PNG_COLOR_TYPE_RGB_ALPHA, 8},
                             std::vector<std::vector<uint8_t>>(1024, std::vector<uint8_t>(4096, 0)), &flat));
    Texture2D* decoded = Make();
    EXPECT_TRUE(LoadImage(*decoded, flat.data(), flat.size(), false, false));
    EXPECT_EQ(decoded->GetDataWidth(), 1024);
}

TEST_F(ImageConversionTests, JpegDecodesAsRGBAndTruncatedFilesStillDecode)
{
    const std::vector<uint8_t> jpeg = WriteJpegFile(64, 32, 200, 100, 50);
    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, jpeg.data(), jpeg.size(), false, false));
    ASSERT_EQ(texture->GetDataWidth(), 64);
    EXPECT_EQ(texture->GetDataHeight(), 32);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    // JPEG is lossy even at quality 100, so the colours are compared within 3.
    EXPECT_NEAR(Texel(*texture, 5, 3)[0], 200, 3);
    EXPECT_NEAR(Texel(*texture, 5, 3)[1], 100, 3);

    // Dropping 12 bytes removes the end marker and the tail of the compressed data, while the
    // headers stay whole.
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.end() - 12);
    Texture2D* partial = Make();
    LogCapture log;
    ASSERT_TRUE(LoadImageIntoTexture(*partial, cut.data(), cut.size(), false, false));
    EXPECT_EQ(partial->GetDataWidth(), 64); // decoded to the end, not the placeholder

    // FF D8 is the JPEG start marker, so the data is recognised as JPEG and then fails in its
    // headers.
    const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x13, 0x37};
    Texture2D* broken = Make();
    // Clears anything the truncated file logged, so the message checked below can only come from
    // this load.
    log.Clear();
    ASSERT_TRUE(LoadImageIntoTexture(*broken, garbage.data(), garbage.size(), false, false));
    ExpectPlaceholder(*broken);
    EXPECT_TRUE(log.Contains("JPEG data could not be decoded")) << log.Text();
}

TEST_F(ImageConversionTests, JpegDecoderProducesEveryByteLayout)
{
    const std::vector<uint8_t> jpeg = WriteJpegFile(8, 8, 250, 0, 0);
    struct Case
    {
        TextureFormat format;
        int bytes, redAt;
    };
    // Only red is strong in the source, so the position of the 250 in the first texel shows the
    // channel order: byte 1 for ARGB, byte 2 for BGR and BGRA.
    const Case cases[] = {{kTexFormatRGB24, 3, 0},
                          {kTexFormatRGBA32, 4, 0},
                          {kTexFormatARGB32, 4, 1},
                          {kTexFormatBGR24, 3, 2},
                          {kTexFormatBGRA32, 4, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        JpegDecoder decoder;
        decoder.StartFromMemory(jpeg.data(), jpeg.size());
        std::vector<uint8_t> pixels(8 * 8 * static_cast<size_t>(c.bytes));
        decoder.Decode(pixels.data(), 8 * c.bytes, true, c.format);
        ASSERT_FALSE(decoder.IsFailed());
        EXPECT_NEAR(pixels[static_cast<size_t>(c.redAt)], 250, 3);
    }
    // As with the PNG decoder, opening works and Decode refuses the format. The buffer is sized
    // for four bytes per texel, which matches the 32 byte rows passed in.
    JpegDecoder refused;
    refused.StartFromMemory(jpeg.data(), jpeg.size());
    std::vector<uint8_t> pixels(8 * 8 * 4);
    LogCapture log;
    refused.Decode(pixels.data(), 32, true, kTexFormatAlpha8);
    EXPECT_TRUE(refused.IsFailed());
    EXPECT_EQ(refused.GetWidth(), 0);
}

TEST_F(ImageConversionTests, SameSizeLoadKeepsTheAllocation)
{
    uint8_t pixels[4 * 4 * 4] = {};
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(4, 4, 16, kTexFormatARGB32, pixels), png));
    Texture2D* texture = Make();
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), false, false));
    const SharedTextureData* first = texture->GetSharedTextureData();
    // Byte 1 is the red of texel (0, 0) in ARGB. Changing it shows that the second load really
    // wrote new texels into the same data object, as an unchanged pointer alone would also fit a
    // load that did nothing.
    pixels[1] = 77;
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(4, 4, 16, kTexFormatARGB32, pixels), png));
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), png.size(), false, false));
    EXPECT_EQ(texture->GetSharedTextureData(), first);
    EXPECT_EQ(Texel(*texture, 0, 0)[1], 77);
}

TEST_F(ImageConversionTests, LoadImageUploadsAndCanGiveUpTheCopy)
{
    uint8_t pixels[2 * 2 * 4] = {255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12};
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(2, 2, 8, kTexFormatARGB32, pixels), png));
    Texture2D* texture = Make();
    // With the last argument true the texture is uploaded once and its CPU copy is then dropped,
    // so GetSharedTextureData returns null. Texel must not be used on such a texture.
    ASSERT_TRUE(LoadImage(*texture, png.data(), png.size(), false, true));
    EXPECT_EQ(m_Device->CountUploads(texture->m_TexID.m_ID), 1);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
}

TEST_F(ImageConversionTests, CompressionIsRefusedWithoutACompressor)
{
    GetGraphicsCaps().formatUsage[GetGraphicsFormat(kTexFormatDXT5, false)] |= 1;
    uint8_t pixels[4 * 4 * 4] = {};
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(4, 4, 16, kTexFormatARGB32, pixels), png));
    Texture2D* texture = Make();
    // A false result does not mean the texture is untouched: it already reports DXT5 after the
    // refused call.
    EXPECT_FALSE(LoadImageIntoTexture(*texture, png.data(), png.size(), true, false));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatDXT5);
}

TEST_F(ImageConversionTests, SaveWritesTheFileOrFails)
{
    uint8_t pixels[4] = {1, 2, 3, 4};
    const ImageReference image(1, 1, 4, kTexFormatRGBA32, pixels);
    // The file system is global. It is created only if none exists, and destroyed at the end only
    // in that case, so one set up elsewhere survives this test.
    const bool ownFileSystem = GetFileSystem() == nullptr;
    if (ownFileSystem)
        CreateFileSystem();
    // The joined std::string is a temporary that lives until the end of this statement, long
    // enough for core::string to be built from its characters.
    const core::string path = (std::string(TestRunFolder()) + "/saved.png").c_str();
    ASSERT_TRUE(SaveImageToPNGFile(image, path));
    // Reads the file back through stdio rather than the file system that wrote it. A PNG begins
    // 0x89, 'P', 'N', 'G', so 'P' is at index 1.
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    uint8_t signature[4] = {};
    EXPECT_EQ(std::fread(signature, 1, 4, file), 4u);
    std::fclose(file);
    EXPECT_EQ(signature[1], 'P');
    // Saving into a folder that does not exist has to return false.
    EXPECT_FALSE(SaveImageToPNGFile(image, "/nonexistent-folder/saved.png"));
    if (ownFileSystem)
        DestroyFileSystem();
}
TEST(ImageConversionModule, RegistersOneEmptyModule)
{
    // A local registry holds only what the call below adds, so the module count of 1 is exact.
    RuntimeModuleRegistry registry;
    RegisterImageConversionModule(registry);
    ASSERT_EQ(registry.GetModules().size(), 1u);
    EXPECT_EQ(registry.GetModules()[0]->typePairCount, 0u);
    // The callbacks run in their real order, initialise before cleanup, and must complete even
    // though the module registers no types.
    registry.GetInitializeCallbacks().Invoke();
    registry.GetCleanupCallbacks().Invoke();
}
} // namespace
