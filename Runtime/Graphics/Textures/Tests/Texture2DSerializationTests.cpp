// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Texture2D's stored layout: the binary bytes, the type tree, round trips in both read kinds, and stored data
// that does not describe the images it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace
{
// Writes textures to bytes and reads them back into fresh ones, either straight in field order or
// through a type tree that finds fields by name. MakeSource and ExpectSameTexture belong together:
// the literals in one must match the settings in the other. The textures are deleted in TearDown,
// while the device member still exists.
class Texture2DSerializationTests : public TypeTreeReadTest
{
protected:
    void SetUp() override
    {
        TypeTreeReadTest::SetUp();
        // The source texture is 5x3, and the round trip expects that same size on the GPU. With no
        // support for such sizes the texture would be scaled and padded instead.
        GetGraphicsCaps().npotSupport = 2;
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DeleteObjectInstance(texture);
    }
    // Returns a texture without data, as the target of a read; a read must fill in everything
    // itself.
    Texture2D* Make()
    {
        Texture2D* texture = NewTestTexture();
        m_Textures.push_back(texture);
        return texture;
    }
    // A 5x3 RGB24 texture with mips, numbered bytes and changed settings.
    Texture2D* MakeSource()
    {
        Texture2D* texture = Make();
        // The chain is 5x3, 2x1 and 1x1: three levels with 45 + 6 + 3 = 54 bytes.
        EXPECT_TRUE(texture->InitTexture(5, 3, kTexFormatRGB24, kTextureCreateMipmaps, 1, -1));
        SharedTextureData* data = texture->GetSharedTextureData();
        // Steps of 7 modulo 256 do not repeat a value within 256 bytes, so pixels that were
        // shifted or swapped show up in the comparison.
        for (size_t i = 0; i < data->GetTotalImageSize(); ++i)
            data->GetData()[i] = static_cast<uint8_t>(i * 7);
        texture->SetName("Bricks");
        // These settings differ from those of a fresh texture, which has filter mode 1, wrap 0,
        // colour space 0, usage mode 0 and fallback format 4. A field lost on the way would
        // therefore be noticed.
        texture->GetSettings().m_FilterMode = 2;
        texture->GetSettings().m_WrapV = 1;
        texture->m_ColorSpace = 1;
        texture->m_LightmapFormat = 3;
        texture->m_ForcedFallbackFormat = 12;
        return texture;
    }
    // Compares with literals where it can, so a source that was set up wrongly fails too instead
    // of agreeing with its own copy.
    static void ExpectSameTexture(const Texture2D& read, const Texture2D& source)
    {
        EXPECT_STREQ(read.GetName(), source.GetName());
        EXPECT_EQ(read.GetDataWidth(), 5);
        EXPECT_EQ(read.GetDataHeight(), 3);
        EXPECT_EQ(read.GetTextureFormat(), kTexFormatRGB24);
        EXPECT_EQ(read.CountMipmaps(), 3);
        EXPECT_EQ(read.GetSettings().m_FilterMode, 2);
        EXPECT_EQ(read.GetSettings().m_WrapV, 1);
        EXPECT_EQ(read.m_ColorSpace, 1);
        EXPECT_EQ(read.m_LightmapFormat, 3);
        EXPECT_EQ(read.m_ForcedFallbackFormat, 12);
        // ASSERT, because the lines below dereference the data. It leaves this helper only; the
        // calling test runs on.
        ASSERT_NE(read.GetSharedTextureData(), nullptr);
        const SharedTextureData& a = *read.GetSharedTextureData();
        const SharedTextureData& b = *source.GetSharedTextureData();
        EXPECT_TRUE(a.IsLayoutEqual(b));
        EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), b.GetTotalImageSize()), 0);
    }
    std::vector<Texture2D*> m_Textures;
    ScopedTextureTestDevice m_Device;
};

TEST_F(Texture2DSerializationTests, BinaryRoundTripKeepsFieldsAndPixels)
{
    Texture2D* source = MakeSource();
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kTransferFileReferences);
    Texture2D* read = Make();
    // The returned count must be the full size: the reader took exactly the bytes the writer
    // produced, with none left over.
    EXPECT_EQ(ReadObjectBytes(*read, bytes, kTransferFileReferences), bytes.size());
    ExpectSameTexture(*read, *source);
    // The GPU size is not among the stored fields, so reading has to set it from the data size.
    EXPECT_EQ(read->GetGPUWidth(), 5);
    float x, y;
    read->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(y, 1.0f / 3.0f);
}

TEST_F(Texture2DSerializationTests, TextureWithoutDataWritesAnEmptyRecord)
{
    Texture2D* texture = Make();
    // Spells out the record by hand, so that a reordered, added or resized field fails here even
    // when writer and reader still agree with each other. Strings start with a 4-byte count and
    // flags are padded to 4 bytes, which makes the whole record 96 bytes.
    ExpectedBytes expected;
    expected.String("").Int(4).UInt8(0).Align();          // name, fallback format and flag
    expected.Int(0).Int(0).Int(0).Int(0).Int(1);          // width, height, image size, format, mips
    expected.UInt8(1).UInt8(0).Align().Int(0).Align();    // readable, streaming, priority
    expected.Int(0).Int(0);                               // image count, dimension
    expected.Int(1).Int(1).Float(0).Int(0).Int(0).Int(0); // sampler settings
    expected.Int(0).Int(0);                               // usage mode, colour space
    expected.Int(0);                                      // empty image data
    expected.Int(0).Int(0).String("");                    // no streamed data
    EXPECT_EQ(WriteObjectBytes(*texture, kNoTransferFlags), expected.Get());
}

TEST_F(Texture2DSerializationTests, TypeTreeListsTheFieldsInOrder)
{
    Texture2D* texture = MakeSource();
    const std::vector<std::string> lines = DescribeTypeTree(*texture, kNoTransferFlags);
    // Keeps only the direct children of the root. The depth leads each line, so the test for "1 "
    // at position 0 leaves out the root and the members of nested types such as the sampler
    // settings.
    std::vector<std::string> topLevel;
    for (const std::string& line : lines)
        if (line.rfind("1 ", 0) == 0)
        {
            std::string body = line.substr(2); // "<name> <type> <size> <flags> v<version>"; names may hold spaces
            // Cuts from the right take off version, flags and size in turn. Counting from the left
            // would split "image data" at its space.
            for (int i = 0; i < 3; ++i)
                body = body.substr(0, body.rfind(' '));
            topLevel.push_back(body);
        }
    const std::vector<std::string> expected = {
        "m_Name string",
        "m_ForcedFallbackFormat int",
        "m_DownscaleFallback bool",
        "m_Width int",
        "m_Height int",
        "m_CompleteImageSize int",
        "m_TextureFormat int",
        "m_MipCount int",
        "m_IsReadable bool",
        "m_StreamingMipmaps bool",
        "m_StreamingMipmapsPriority int",
        "m_ImageCount int",
        "m_TextureDimension int",
        "m_TextureSettings GLTextureSettings",
        "m_LightmapFormat int",
        "m_ColorSpace int",
        "image data TypelessData",
        "m_StreamData StreamingInfo",
    };
    EXPECT_EQ(topLevel, expected);
    // The root carries version 2. Version 1 data has a mip flag in place of the mip count, so the
    // reader needs this number to tell them apart.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 2), "v2");
}

TEST_F(Texture2DSerializationTests, TypeTreeRoundTripKeepsFieldsAndPixels)
{
    Texture2D* source = MakeSource();
    TypeTree tree(kMemTypeTree);
    // Building the tree runs the same transfer code as writing does, so the tree describes the
    // bytes written below.
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, source, static_cast<int32_t>(sizeof(Texture2D)));
    source->TransferVirtual(build);
    Texture2D* read = Make();
    {
        // The inner scope ends the reader before the textures are compared.
        StoredReader reader(tree.Root(), WriteObjectBytes(*source, kTransferFileReferences), kTransferFileReferences);
        read->TransferVirtual(*reader);
    }
    ExpectSameTexture(*read, *source);
}

TEST_F(Texture2DSerializationTests, TruncatedImageDataIsRefused)
{
    Texture2D* source = MakeSource();
    std::vector<uint8_t> bytes = WriteObjectBytes(*source, kTransferFileReferences);
    // The record ends with two ints and an empty string, 12 bytes in all. The other 18 are more
    // than alignment padding can take up, so real pixels are missing.
    bytes.resize(bytes.size() - 30); // cut inside the image data block
    Texture2D* read = Make();
    LogCapture log;
    ReadObjectBytes(*read, bytes, kTransferFileReferences);
    // The name is stored ahead of the pixels, so it is already known when the damage is reported.
    EXPECT_TRUE(log.Contains("Texture 'Bricks' has corrupted image data")) << log.Text();
    // A short block is dropped as a whole; no partly filled copy is kept.
    EXPECT_EQ(read->GetSharedTextureData(), nullptr);
    log.Clear();
    // The refused texture must stay usable: an upload without data logs a message instead of
    // reading through a null pointer.
    read->UploadTexture();
    EXPECT_TRUE(log.Contains("No texture data available to upload"));
}

TEST_F(Texture2DSerializationTests, StoredSizesThatDoNotMatchTheBlockAreRefused)
{
    Texture2D* source = MakeSource();
    const std::vector<uint8_t> good = WriteObjectBytes(*source, kTransferFileReferences);
    // "m_Width" follows the name ("Bricks": 4 + 6 bytes, aligned to 12) and the two fallback fields (8 bytes).
    constexpr size_t kWidthOffset = 20;
    // The offsets count from the width at 20: height at 24, image size at 28, format at 32 and mip
    // count at 36. A field added ahead of them, or another name, moves them all.
    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
    };
    // Each value contradicts the 54 bytes that are really stored. A width of 4000, for example,
    // would need 4000 x 3 x 3 = 36000 bytes for the top level alone.
    const Case cases[] = {
        {"width", kWidthOffset, 4000},
        {"huge image size", kWidthOffset + 8, 0x7FFFFFF0},
        {"format", kWidthOffset + 12, 37},
        {"mip count", kWidthOffset + 16, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts from the good bytes again, so each case has one wrong field and not those of
        // earlier cases as well.
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        Texture2D* read = Make();
        LogCapture log;
        // Even a refused record is read to its end, so the position after it is still right for
        // whatever follows.
        EXPECT_EQ(ReadObjectBytes(*read, bytes, kTransferFileReferences), bytes.size());
        EXPECT_TRUE(log.Contains("has corrupted image data")) << log.Text();
        EXPECT_EQ(read->GetSharedTextureData(), nullptr);
    }
}

TEST_F(Texture2DSerializationTests, NonReadableCloneWithoutPixelsStaysEmpty)
{
    Texture2D* source = MakeSource();
    source->SetIsReadable(false);
    source->Apply(false, false); // uploads and frees the CPU copy
    // Without this the test could pass for the wrong reason, with pixels in the source after all.
    ASSERT_EQ(source->GetSharedTextureData(), nullptr);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kNoTransferFlags);
    Texture2D* clone = Make();
    LogCapture log;
    ReadObjectBytes(*clone, bytes, kNoTransferFlags);
    // Pixels that are absent because the source had none are not damage: the clone has no data,
    // keeps the cleared readable flag and logs nothing about corruption.
    EXPECT_FALSE(log.Contains("corrupted"));
    EXPECT_EQ(clone->GetSharedTextureData(), nullptr);
    EXPECT_FALSE(clone->IsReadable());
}
TEST_F(Texture2DSerializationTests, AbsentFieldsKeepTheirValues)
{
    Texture2D* source = MakeSource();
    TypeTree tree(kMemTypeTree);
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, source, static_cast<int32_t>(sizeof(Texture2D)));
    source->TransferVirtual(build);
    // Data written before the field existed: its node carries another name, so the read does not find it.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        if (std::strcmp(child.Name(), "m_ForcedFallbackFormat") == 0)
            tree.SetName(child, "m_RetiredField");
    // A fresh target, so its fallback format is the default 4 and not the 12 held in the stored
    // bytes.
    Texture2D* read = Make();
    {
        // The bytes still contain the value under the renamed node. The reader has to step over it
        // by the size in the tree to find the fields behind it.
        StoredReader reader(tree.Root(), WriteObjectBytes(*source, kTransferFileReferences), kTransferFileReferences);
        read->TransferVirtual(*reader);
    }
    // The unmatched field keeps the default, while width and usage mode, stored after it, still
    // arrive correctly.
    EXPECT_EQ(read->m_ForcedFallbackFormat, 4);
    EXPECT_EQ(read->GetDataWidth(), 5);
    EXPECT_EQ(read->m_LightmapFormat, 3);
}

TEST_F(Texture2DSerializationTests, SamplerSettingsOfTheFirstVersionHaveOneWrapMode)
{
    // Builds the old layout by hand, with one "m_WrapMode" in place of the three values per axis.
    TreeMaker maker("GLTextureSettings");
    maker.Add(maker.Root(), "m_FilterMode", "int", 4);
    maker.Add(maker.Root(), "m_Aniso", "int", 4);
    maker.Add(maker.Root(), "m_MipBias", "float", 4);
    maker.Add(maker.Root(), "m_WrapMode", "int", 4);
    ExpectedBytes bytes;
    bytes.Int(0).Int(3).Float(0.5f).Int(1);
    GLTextureSettings settings;
    ReadStored(maker.Root(), bytes.Get(), settings);
    EXPECT_EQ(settings.m_FilterMode, 0);
    EXPECT_EQ(settings.m_Aniso, 3);
    EXPECT_FLOAT_EQ(settings.m_MipBias, 0.5f);
    // The single stored mode 1 is copied to all three axes.
    EXPECT_EQ(settings.m_WrapU, 1);
    EXPECT_EQ(settings.m_WrapV, 1);
    EXPECT_EQ(settings.m_WrapW, 1);

    GLTextureSettings current;
    // Three different values, so swapped axes, or one value spread over all three as for the old
    // layout, would fail.
    current.m_WrapU = 2;
    current.m_WrapV = 3;
    current.m_WrapW = 0;
    StoredObject stored(current);
    GLTextureSettings copy;
    ReadStored(stored.Tree().Root(), stored.Bytes(), copy);
    EXPECT_EQ(copy.m_WrapU, 2);
    EXPECT_EQ(copy.m_WrapV, 3);
    EXPECT_EQ(copy.m_WrapW, 0);
}
// Textures whose pixels live in a resource file: the stored record names the file range and holds no image data.
// A texture as another version or byte order stored it: the size fields, the mip field of that version and the
// pixels.
struct StoredTexture2D
{
    // Selects the layout that Transfer describes: 1 stores the mip flag, 2 the mip count.
    int version = 2;
    int32_t width = 0, height = 0, imageSize = 0, format = 0, mipCount = 1, imageCount = 1;
    bool mipMap = false;
    std::vector<uint8_t> pixels;
    // Gives the tree root the type name of the real class, so the result can be read into a
    // Texture2D.
    static const char* GetTypeString() { return "Texture2D"; }
    // Serves for building the tree and writing the bytes, not for reading: it does not resize the
    // pixels to a stored count. Fields it leaves out, such as the name and the sampler settings,
    // are simply absent for the reader.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        if (version == 1)
            transfer.Transfer(mipMap, "m_MipMap");
        else
            transfer.Transfer(mipCount, "m_MipCount");
        // Pads the one-byte flag of version 1 to four bytes. After the int of version 2 it adds
        // nothing.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        int32_t size = static_cast<int32_t>(pixels.size());
        transfer.TransferTypelessDataHeader(size, "image data");
        transfer.TransferTypelessData(size, pixels.data());
        transfer.Align();
    }
};

TEST_F(Texture2DSerializationTests, TheFirstVersionsMipFlagGivesTheFullChainOrOneLevel)
{
    for (bool mipMap : {true, false})
    {
        SCOPED_TRACE(mipMap);
        StoredTexture2D stored;
        stored.version = 1;
        stored.width = 4;
        stored.height = 2;
        stored.format = kTexFormatRGBA32;
        stored.mipMap = mipMap;
        // At 4 bytes a texel the levels take 8 x 4 = 32, 2 x 4 = 8 and 1 x 4 = 4 bytes, 44 in all.
        // The size must match the chain the reader derives from the flag, or the data would be
        // refused.
        stored.imageSize = mipMap ? 32 + 8 + 4 : 32; // 4x2, 2x1, 1x1
        stored.pixels.assign(static_cast<size_t>(stored.imageSize), 0x5A);
        StoredObject object(stored);
        Texture2D* read = Make();
        {
            StoredReader reader(object.Tree().Root(), object.Bytes());
            read->TransferVirtual(*reader);
        }
        EXPECT_EQ(read->CountMipmaps(), mipMap ? 3 : 1);
        ASSERT_NE(read->GetSharedTextureData(), nullptr);
        // Looks at the last byte, so the smallest level must have been filled too.
        EXPECT_EQ(read->GetSharedTextureData()->GetData()[stored.imageSize - 1], 0x5A);
    }
}

TEST_F(Texture2DSerializationTests, BigEndianPixelsOfPackedAndFloatFormatsAreSwappedByWord)
{
    // Both columns are written as bytes in memory order. The packed formats swap in pairs; the
    // float format swaps in fours, so 1.0 stored as 3F 80 00 00 becomes 00 00 80 3F.
    struct Case
    {
        TextureFormat format;
        int32_t width;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> read;
    };
    const Case cases[] = {
        {kTexFormatRGB565, 2, {0x12, 0x34, 0xF8, 0x00}, {0x34, 0x12, 0x00, 0xF8}},
        {kTexFormatRGBA4444, 2, {0xAB, 0xCD, 0x01, 0x02}, {0xCD, 0xAB, 0x02, 0x01}},
        {kTexFormatARGBFloat,
         1,
         {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0xBF, 0x80, 0, 0},
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0x80, 0xBF}},
        {kTexFormatRGBA32, 1, {1, 2, 3, 4}, {1, 2, 3, 4}}, // bytes: nothing to swap
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        StoredTexture2D stored;
        stored.width = c.width;
        stored.height = 1;
        stored.format = static_cast<int32_t>(c.format);
        stored.imageSize = static_cast<int32_t>(c.stored.size());
        stored.pixels = c.stored;
        StoredObject object(stored);
        // The six numbers and the block's count lead the data: store them big-endian as well.
        std::vector<uint8_t> bytes = object.Bytes();
        // Turns round the first 7 x 4 = 28 bytes only. The pixels start right behind them and are
        // already listed big-endian in the cases, so reversing them here would undo that.
        for (size_t at = 0; at < 7 * 4; at += 4)
            std::reverse(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + 4));
        Texture2D* read = Make();
        {
            // The flag tells the reader that the stored order differs from the machine's, for the
            // numbers as well as for the pixels.
            StoredReader reader(object.Tree().Root(), bytes, kTransferSwapByteOrder);
            read->TransferVirtual(*reader);
        }
        ASSERT_NE(read->GetSharedTextureData(), nullptr);
        ASSERT_EQ(read->GetDataWidth(), c.width);
        EXPECT_EQ(std::memcmp(read->GetSharedTextureData()->GetData(), c.read.data(), c.read.size()), 0);
    }
}

// Adds the services that streamed pixels need: a file system, the read manager and the upload
// manager. They are created in that order and destroyed in reverse, because uploads take their
// data from reads and reads go through the file system.
class StreamedTextureTests : public Texture2DSerializationTests
{
protected:
    void SetUp() override
    {
        Texture2DSerializationTests::SetUp();
        // Remembers whether a file system existed already, so TearDown removes it only if this
        // fixture created it.
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        CreateAsyncReadManager();
        CreateAsyncUploadManager();
    }
    void TearDown() override
    {
        DestroyAsyncUploadManager();
        DestroyAsyncReadManager();
        if (m_OwnFileSystem)
            DestroyFileSystem();
        Texture2DSerializationTests::TearDown();
    }
    // Writes the RGBA32 pixels 16 bytes into a resource file and reads a texture record pointing there.
    Texture2D* ReadStreamed(int width, int height, const std::vector<uint8_t>& pixels, int mipCount = 1)
    {
        const std::string path = std::string(TestRunFolder()) + "/streamed.resource";
        // Sixteen filler bytes ahead of the pixels. A reader that ignored the stored offset would
        // upload 0xEE instead of the first texel.
        std::vector<uint8_t> file(16, 0xEE);
        file.insert(file.end(), pixels.begin(), pixels.end());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the texture reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        // Must follow the field order of the type tree test exactly, since this record is read
        // without a tree.
        ExpectedBytes stored;
        stored.String("Streamed").Int(4).UInt8(0).Align();
        stored.Int(width).Int(height).Int(static_cast<int32_t>(pixels.size())).Int(kTexFormatRGBA32).Int(mipCount);
        stored.UInt8(0).UInt8(0).Align().Int(0).Align();
        stored.Int(1).Int(2);
        stored.Int(1).Int(1).Float(0).Int(1).Int(1).Int(1);
        stored.Int(0).Int(0);
        stored.Int(0);                                                                // no image data
        stored.Int(16).Int(static_cast<int32_t>(pixels.size())).String(path.c_str()); // the file range
        Texture2D* texture = Make();
        LogCapture log;
        ReadObjectBytes(*texture, stored.Get(), kTransferFileReferences);
        // The stored image size is not zero although the image block is empty. That is valid here
        // because the file range at the end accounts for the pixels.
        EXPECT_FALSE(log.Contains("corrupted")) << log.Text();
        // Reading the record does not load the pixels; they stay in the file until the upload asks
        // for them.
        EXPECT_EQ(texture->GetSharedTextureData(), nullptr);
        return texture;
    }
    bool m_OwnFileSystem = false;
};

TEST_F(StreamedTextureTests, PixelsAreUploadedFromTheResourceFile)
{
    std::vector<uint8_t> pixels;
    // 8 x 8 x 4 = 256 bytes, so each byte value occurs once and a wrong offset cannot go
    // unnoticed.
    for (int i = 0; i < 8 * 8 * 4; ++i)
        pixels.push_back(static_cast<uint8_t>(i));
    Texture2D* texture = ReadStreamed(8, 8, pixels);
    // The load has two steps: this call leaves the upload pending, and AwakeAfterLoad below has to
    // complete it before it returns.
    texture->AwakeAfterLoadThreaded();
    EXPECT_FALSE(texture->IsUploadDone());
    texture->AwakeAfterLoad(0);
    EXPECT_TRUE(texture->IsUploadDone());
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    const RecordedUpload& upload = m_Device->uploads[0];
    EXPECT_EQ(upload.texture, texture->m_TexID.m_ID);
    EXPECT_EQ(upload.width, 8);
    EXPECT_EQ(upload.bytes, pixels);
    EXPECT_EQ(FindTextureByID(texture->m_TexID), texture);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_FALSE(texture->UsesSecondTexture());
}

TEST_F(StreamedTextureTests, DevicesWithoutNPOTSupportGetScaledAndPaddedCopies)
{
    // Set after SetUp, which chose 2, and before the texture is read, so the whole load sees a
    // device without support for such sizes.
    GetGraphicsCaps().npotSupport = 0;
    const std::vector<uint8_t> pixels = {0, 0, 0, 255, 120, 0, 0, 255, 240, 0, 0, 255};
    Texture2D* texture = ReadStreamed(3, 1, pixels);
    texture->AwakeAfterLoadThreaded();
    texture->AwakeAfterLoad(0);
    ASSERT_EQ(m_Device->uploads.size(), 2u);
    const RecordedUpload& scaled = m_Device->uploads[0];
    EXPECT_EQ(scaled.texture, texture->m_TexID.m_ID);
    // The width 3 is raised to the next power of two, 4.
    ASSERT_EQ(scaled.width, 4);
    EXPECT_EQ(scaled.bytes[0], 0);
    // The bilinear blit's 16.16 step ((3 - 1) / 3 truncated) ends a fraction short of the last texel.
    EXPECT_EQ(scaled.bytes[12], 239);
    const RecordedUpload& padded = m_Device->uploads[1];
    EXPECT_EQ(padded.texture, texture->GetSecondTextureID().m_ID);
    EXPECT_EQ(padded.flags, 1u);
    // The padded copy is not blended: texel 3 repeats the last real texel, so its red is exactly
    // 240.
    EXPECT_EQ(padded.bytes[12], 240);
    EXPECT_TRUE(texture->UsesSecondTexture());
    // While the second texture is in use, GetTextureID returns it in place of the scaled one. The
    // lookup below must find the same object by that ID too.
    EXPECT_EQ(texture->GetTextureID().m_ID, texture->GetSecondTextureID().m_ID);
    EXPECT_EQ(FindTextureByID(texture->GetSecondTextureID()), texture);
}
TEST_F(StreamedTextureTests, ReloadWithAMipLimitReadsOnlyTheLowerLevels)
{
    // 16 x 16 with its five levels; each level's bytes hold the level number.
    std::vector<uint8_t> pixels;
    // The levels take 1024, 256, 64, 16 and 4 bytes, stored from largest to smallest.
    for (int level = 0; level < 5; ++level)
        pixels.insert(pixels.end(), CalculateMipLevelSize(16, 16, kTexFormatRGBA32, level), static_cast<uint8_t>(level));
    Texture2D* texture = ReadStreamed(16, 16, pixels, 5);
    texture->AwakeAfterLoadThreaded();
    texture->AwakeAfterLoad(0);
    ASSERT_EQ(m_Device->uploads.size(), 1u);
    EXPECT_EQ(m_Device->uploads[0].width, 16);
    EXPECT_EQ(m_Device->uploads[0].mipCount, 5);

    // A limit of 1 leaves out the 16x16 level, so the new upload starts at 8x8 and has four
    // levels.
    texture->ReloadWithMipLimit(1);
    EXPECT_FALSE(texture->IsUploadDone());
    // The reload only queues the work, so the test waits for this request before it looks at the
    // result. The handle pairs the request with its version, both as ReloadWithMipLimit left them.
    GetAsyncUploadManager()->SyncAsyncResourceUpload(
        *m_Device, 4, AsyncUploadHandle{texture->m_UploadRequest, texture->m_UploadRequestVersion});
    EXPECT_TRUE(texture->IsUploadDone());
    ASSERT_EQ(m_Device->uploads.size(), 2u);
    const RecordedUpload& reduced = m_Device->uploads[1];
    EXPECT_EQ(reduced.width, 8);
    EXPECT_EQ(reduced.mipCount, 4);
    ASSERT_FALSE(reduced.bytes.empty());
    // The first byte is from level 1 and the last from level 4, so the read skipped the top level
    // and ran to the end of the chain.
    EXPECT_EQ(reduced.bytes.front(), 1);
    EXPECT_EQ(reduced.bytes.back(), 4);
}
} // namespace
