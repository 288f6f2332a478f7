// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Cube maps: creation checks and their messages, six faces, mip rebuilding, and the stored layout (the 2D
// texture's followed by the source texture references) in both read kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises cube map creation, mip rebuilding, upload and storage against a test device. Make
// produces a registered, awoken cube which the test then fills through InitTexture and
// GetSharedTextureData. The storage tests write a cube to bytes and read it into a fresh one, and
// the round trip does so once directly and once guided by a type tree. NPOT support is a global
// capability, so SetUp saves it and sets 2, and TearDown puts it back.
class CubemapTests : public TypeTreeReadTest
{
protected:
    void SetUp() override
    {
        TypeTreeReadTest::SetUp();
        m_SavedNpot = GetGraphicsCaps().npotSupport;
        GetGraphicsCaps().npotSupport = 2;
    }
    void TearDown() override
    {
        // The cubes go while m_Device is still alive, since the fixture's members are destroyed
        // only after TearDown.
        for (Cubemap* cube : m_Cubes)
            DeleteObjectInstance(cube);
        GetGraphicsCaps().npotSupport = m_SavedNpot;
    }
    Cubemap* Make()
    {
        Cubemap* cube = KORVA_NEW(Cubemap, kMemTexture)(kMemTexture);
        // The instance ID is assigned before Reset and AwakeAfterLoad. Listing the cube in m_Cubes
        // lets TearDown delete it even when a failed ASSERT ends the test early.
        Object::AllocateAndRegisterInstanceID(cube);
        cube->Reset();
        cube->AwakeAfterLoad(4);
        m_Cubes.push_back(cube);
        return cube;
    }
    ScopedTextureTestDevice m_Device;
    std::vector<Cubemap*> m_Cubes;
    int m_SavedNpot = 0;
};

TEST_F(CubemapTests, CreationChecks)
{
    GetGraphicsCaps().npotSupport = 1; // restricted: NPOT only without mips
    LogCapture log;
    EXPECT_TRUE(Make()->InitTexture(100, 100, kTexFormatRGBA32, 0, 6, 1));
    // Seven levels are the full chain of 100: 100, 50, 25, 12, 6, 3, 1. The size that passed with
    // one level must fail with mips under restricted NPOT support.
    EXPECT_FALSE(Make()->InitTexture(100, 100, kTexFormatRGBA32, 0, 6, 7));
    EXPECT_TRUE(log.Contains("NPOT Cubemaps are not supported")) << log.Text();
    log.Clear();
    EXPECT_FALSE(Make()->InitTexture(64, 32, kTexFormatRGBA32, 0, 6, 1));
    EXPECT_TRUE(log.Contains("Cubemap faces must be square")) << log.Text();

    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, 1)); // the image count passed does not matter
    ASSERT_NE(cube->GetSharedTextureData(), nullptr);
    EXPECT_EQ(cube->GetSharedTextureData()->m_ImageCount, 6);
    // m_ImageSize counts one face, not six: 64 * 64 texels of four bytes are 16384.
    EXPECT_EQ(cube->GetSharedTextureData()->m_ImageSize, 64u * 64u * 4u);
    EXPECT_EQ(cube->GetDimension(), 4);
    EXPECT_EQ(cube->m_TextureDimension, 4);
    EXPECT_EQ(cube->GetElementCount(), 6);
    EXPECT_EQ(cube->m_SourceTextures.size(), 6u);
}

TEST_F(CubemapTests, CompressedMipRebuildIsRefusedAndKeepsThePixels)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatDXT1, kTextureCreateMipmaps, 6, -1));
    SharedTextureData* data = cube->GetSharedTextureData();
    // A varying pattern, wrapping at 256, makes a moved or rewritten block visible in the
    // comparison.
    for (size_t i = 0; i < data->GetTotalImageSize(); ++i)
        data->GetData()[i] = static_cast<uint8_t>(i);
    // A separate copy keeps the comparison valid whether a rebuild writes in place or swaps the
    // record.
    const std::vector<uint8_t> before(data->GetData(), data->GetData() + data->GetTotalImageSize());
    LogCapture log;
    cube->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported"));
    EXPECT_EQ(
        std::vector<uint8_t>(cube->GetSharedTextureData()->GetData(), cube->GetSharedTextureData()->GetData() + before.size()),
        before);
}

TEST_F(CubemapTests, ANonReadableCubeKeepsItsDeviceTextureAndDropsOnlyItsPixels)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipmaps, 6, -1));
    cube->SetIsReadable(false);
    SharedTextureData* pixels = cube->GetSharedTextureData();
    pixels->AddRef(); // watched: the cube's own reference and the device's must both be given back
    // The test's own reference keeps the record alive after the cube lets go, so the count can
    // still be read. If it is 2 here, the upload must leave 1: the cube's reference is gone and
    // one taken for the device has been returned.
    const int referencesBefore = pixels->m_RefCount;
    cube->UploadTexture(false);
    EXPECT_TRUE(cube->IsUploaded());
    EXPECT_EQ(cube->GetSharedTextureData(), nullptr);
    EXPECT_EQ(pixels->m_RefCount, referencesBefore - 1);
    // After this the record may be deleted, so pixels must not be used again.
    pixels->ReleaseReference();
    const std::string id = std::to_string(cube->GetTextureID().m_ID);
    const std::vector<std::string>& calls = m_Device->GetLog();
    // The ID ties the log entries to this cube: its upload must be there, and a deletion of the
    // same texture must not.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "UploadTextureCube(" + id + ", 8)"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "DeleteTexture(" + id + ")"), calls.end());

    // Without pixels there is nothing to rebuild or upload again.
    LogCapture log;
    cube->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Cubemap must have 6 faces")) << log.Text();
    cube->UploadTexture(false);
    EXPECT_TRUE(log.Contains("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6")) << log.Text();
    // The refused second upload must leave the uploaded state of the first in place.
    EXPECT_TRUE(cube->IsUploaded());
}

TEST_F(CubemapTests, MipRebuildWorksOnEveryFace)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatAlpha8, kTextureCreateMipmaps, 6, -1));
    SharedTextureData* data = cube->GetSharedTextureData();
    // Face n is filled with 10 * (n + 1), so the average of its four texels is that same number. A
    // rebuild that read another face would give a different multiple of ten.
    for (int face = 0; face < 6; ++face)
        std::memset(data->GetImagePixels(face, 0), 10 * (face + 1), 4);
    cube->RebuildMipMap();
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(cube->GetSharedTextureData()->GetImagePixels(face, 1)[0], 10 * (face + 1)) << face;
}

TEST_F(CubemapTests, StoredLayoutRoundTripsInBothReadKinds)
{
    Cubemap* source = Make();
    ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, 1));
    SharedTextureData* data = source->GetSharedTextureData();
    for (size_t i = 0; i < data->GetTotalImageSize(); ++i)
        data->GetData()[i] = static_cast<uint8_t>(i * 3);
    source->SetName("Sky");
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kTransferFileReferences);

    Cubemap* binary = Make();
    // The reader must consume exactly as many bytes as were written; another count would mean that
    // the read and write layouts disagree.
    EXPECT_EQ(ReadObjectBytes(*binary, bytes, kTransferFileReferences), bytes.size());
    TypeTree tree(kMemTypeTree);
    // The tree is built by running the source's own transfer, so it describes the fields in the
    // order in which the bytes were written.
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, source, static_cast<int32_t>(sizeof(Cubemap)));
    source->TransferVirtual(build);
    Cubemap* typed = Make();
    {
        StoredReader reader(tree.Root(), bytes, kTransferFileReferences);
        typed->TransferVirtual(*reader);
    }
    for (Cubemap* read : {binary, typed})
    {
        EXPECT_STREQ(read->GetName(), "Sky");
        ASSERT_NE(read->GetSharedTextureData(), nullptr);
        EXPECT_EQ(read->GetSharedTextureData()->m_ImageCount, 6);
        EXPECT_EQ(std::memcmp(read->GetSharedTextureData()->GetData(), data->GetData(), data->GetTotalImageSize()), 0);
        EXPECT_EQ(read->m_SourceTextures.size(), 6u);
    }
    // The source references follow the whole 2D texture layout.
    const std::vector<std::string> lines = DescribeTypeTree(*source, kNoTransferFlags);
    // Lines that start with 1 and a space are the object's direct fields. rfind(text, 0) == 0
    // tests for a prefix, and the loop keeps the last match, which has to be the source
    // references.
    std::string lastTopLevel;
    for (const std::string& line : lines)
        if (line.rfind("1 ", 0) == 0)
            lastTopLevel = line;
    EXPECT_EQ(lastTopLevel.rfind("1 m_SourceTextures vector", 0), 0u) << lastTopLevel;
}

TEST_F(CubemapTests, DamagedStoredFacesAreRefusedBeforeAllocation)
{
    Cubemap* source = Make();
    ASSERT_TRUE(source->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, 1));
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source, kTransferFileReferences);
    // The stored width, height and image size of an 8 x 8 cube over the image block of a 4 x 4 one: the sizes
    // disagree with the block. The first 24 bytes are the empty name, the fallback fields, width, height and
    // image size.
    Cubemap* larger = Make();
    ASSERT_TRUE(larger->InitTexture(8, 8, kTexFormatRGBA32, 0, 6, 1));
    const std::vector<uint8_t> large = WriteObjectBytes(*larger, kTransferFileReferences);
    // The start comes from the 8 x 8 record and the rest from the 4 x 4 one. The stored block has
    // 4 * 4 * 4 * 6 = 384 bytes, while the fields before it now call for 8 * 8 * 4 * 6 = 1536.
    std::vector<uint8_t> damaged(large.begin(), large.begin() + 24);
    damaged.insert(damaged.end(), bytes.begin() + 24, bytes.end());
    Cubemap* read = Make();
    LogCapture log;
    ReadObjectBytes(*read, damaged, kTransferFileReferences);
    // No record and a record without bytes are both accepted; the test demands only that no pixels
    // are kept.
    EXPECT_TRUE(read->GetSharedTextureData() == nullptr || read->GetSharedTextureData()->GetData() == nullptr);
    EXPECT_TRUE(log.Contains("has corrupted image data (384 bytes stored, 1536 expected for 8x8 format 4 with 1 mips and 6 "
                             "images); its pixels are dropped"))
        << log.Text();
    EXPECT_EQ(ReadObjectBytes(*Make(), bytes, kTransferFileReferences), bytes.size()); // the undamaged record reads
}
} // namespace
