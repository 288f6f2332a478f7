// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Sprite render data: defaults, the stored forms of the record and of an atlas entry (settingsRaw in its two
// places), the skin conversion into a blend stream, the mesh of old vertex and index arrays, copy-on-write.
#include "Runtime/Graphics/Sprites/SpriteRenderData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"

namespace
{
// Writes through the block cache, then gathers the blocks into one string so that tests can index
// bytes from either end. The value is not const because the same Transfer method serves reading
// and writing.
template <class T> std::string SpriteRecordBytes(T& value)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer;
    writer.GetStream().Init(memory);
    writer.Transfer(value, "Base");
    // Ends the stream before the length is taken, so the string is sized from the finished output.
    writer.GetStream().Finish();
    std::string bytes(memory.GetLength(), '\0');
    MemoryCacherReadBlocks reader(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
    reader.ReadDirect(bytes.data(), 0, bytes.size());
    return bytes;
}

// Presents the whole string to the reader as a single block whose size is the string's length. The
// provider is given pointers to the string's bytes and to a local, so both must stay put until the
// read ends.
template <class T> void ReadSpriteRecord(T& value, std::string& bytes)
{
    const uint8_t* block = reinterpret_cast<const uint8_t*>(bytes.data());
    MemoryCacherReadBlocks provider(&block, static_cast<int32_t>(bytes.size()), bytes.size());
    BinaryReadTransfer reader;
    reader.GetStream().Init(provider, 0, bytes.size());
    reader.Transfer(value, "Base");
    reader.GetStream().End();
}

// Copied with memcpy because the offset need not be aligned for a 32-bit read.
uint32_t U32At(const std::string& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Nearly every number is different, so two fields exchanged in the stored order show up after
// reading. Taking the base type lets one function fill a full record and an atlas entry alike.
void FillTextureSide(SpriteAtlasData& data)
{
    data.textureRect = Rectf(1, 2, 30, 40);
    data.textureRectOffset = Vector2f(3, 4);
    data.atlasRectOffset = Vector2f(5, 6);
    data.uvTransform = Vector4f(7, 8, 9, 10);
    data.downscaleMultiplier = 0.5f;
    data.settingsRaw = 0xA5;
}
} // namespace

TEST(SpriteRenderData, ANewRecordHasItsDefaultsAndAnEmptyMesh)
{
    SpriteRenderData data;
    EXPECT_EQ(data.atlasRectOffset.x, -1.0f);
    EXPECT_EQ(data.atlasRectOffset.y, -1.0f);
    EXPECT_EQ(data.uvTransform.x, 1.0f);
    EXPECT_EQ(data.uvTransform.z, 1.0f);
    EXPECT_EQ(data.uvTransform.w, 0.0f);
    EXPECT_EQ(data.downscaleMultiplier, 1.0f);
    EXPECT_TRUE(data.renderDataChanged);
    EXPECT_TRUE(data.meshChanged);
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(data.GetMeshData(), nullptr);
    EXPECT_EQ(data.GetMeshData()->m_VertexData.GetVertexCount(), 0u);
    EXPECT_TRUE(data.GetMeshData()->m_SubMeshes.empty());
}

TEST(SpriteRenderData, BothStoredFormsRoundTripWithSettingsInTheirOwnPlaces)
{
    SpriteRenderData data;
    FillTextureSide(data);
    const SpriteVertex vertices[3] = {
        {Vector3f(0, 0, 0), Vector2f(0, 0)}, {Vector3f(1, 0, 0), Vector2f(1, 0)}, {Vector3f(0, 1, 0), Vector2f(0, 1)}};
    const uint16_t indices[3] = {0, 1, 2};
    data.BuildFromLegacyArrays(vertices, 3, indices, 3);
    std::string bytes = SpriteRecordBytes(data);
    // The tail: ... atlasRectOffset (8), settingsRaw, uvTransform (16), downscaleMultiplier.
    ASSERT_GE(bytes.size(), 24u);
    // Counting back from the end: 4 bytes of multiplier, 16 of uvTransform and 4 of settingsRaw
    // itself make 24.
    EXPECT_EQ(U32At(bytes, bytes.size() - 24), 0xA5u);
    SpriteRenderData copy;
    // The target is a fresh record, so every value checked below must come from the bytes and not
    // from the defaults.
    ReadSpriteRecord(copy, bytes);
    EXPECT_EQ(copy.settingsRaw, 0xA5u);
    EXPECT_EQ(copy.textureRect.width, 30.0f);
    EXPECT_EQ(copy.textureRectOffset.y, 4.0f);
    EXPECT_EQ(copy.uvTransform.w, 10.0f);
    EXPECT_EQ(copy.downscaleMultiplier, 0.5f);
    ASSERT_EQ(copy.GetMeshData()->m_SubMeshes.size(), 1u);
    // The index buffer is counted in bytes: three 16-bit indices make 6.
    EXPECT_EQ(copy.GetMeshData()->m_IndexBuffer.size(), 6u);
    EXPECT_EQ(copy.GetMeshData()->m_VertexData.GetVertexCount(), 3u);

    SpriteAtlasData entry;
    FillTextureSide(entry);
    std::string entryBytes = SpriteRecordBytes(entry);
    // Two references (12 bytes each), the rectangle, two offsets, the transform, the multiplier, then settingsRaw.
    ASSERT_EQ(entryBytes.size(), 24u + 16u + 8u + 8u + 16u + 4u + 4u);
    // The same value as in the full record, but here it closes the data, so it sits 4 bytes from
    // the end and not 24. Code that reads one form with the other's order would mix up settingsRaw
    // and uvTransform.
    EXPECT_EQ(U32At(entryBytes, entryBytes.size() - 4), 0xA5u);
    SpriteAtlasData entryCopy;
    ReadSpriteRecord(entryCopy, entryBytes);
    EXPECT_EQ(entryCopy.settingsRaw, 0xA5u);
    EXPECT_EQ(entryCopy.atlasRectOffset.x, 5.0f);
}

TEST(SpriteRenderData, OldArraysBecomeAPositionAndTexCoordMeshWithOneTriangleList)
{
    SpriteRenderData data;
    const SpriteVertex vertices[3] = {
        {Vector3f(0, 0, 0), Vector2f(0, 0)}, {Vector3f(2, 0, 0), Vector2f(1, 0)}, {Vector3f(0, 2, 0), Vector2f(0, 1)}};
    const uint16_t indices[3] = {0, 2, 1};
    // The vertex pointer is valid and only the count is 0, so it is the count that stops the
    // build.
    data.BuildFromLegacyArrays(vertices, 0, indices, 3);
    EXPECT_EQ(data.GetMeshData()->m_VertexData.GetVertexCount(), 0u) << "no vertices: nothing built";
    data.BuildFromLegacyArrays(vertices, 3, indices, 3);
    // Taken after the build, since a change may replace the record when it is shared.
    const SharedMeshData& mesh = *data.GetMeshData();
    EXPECT_EQ(mesh.m_VertexData.GetChannelMask(), (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
    EXPECT_EQ(mesh.m_VertexData.GetChannel(kShaderChannelVertex).stream, 0);
    EXPECT_EQ(mesh.m_VertexData.GetChannel(kShaderChannelTexCoord0).stream, 1);
    EXPECT_EQ(mesh.m_IndexBuffer.size(), 6u);
    ASSERT_EQ(mesh.m_SubMeshes.size(), 1u);
    EXPECT_EQ(mesh.m_SubMeshes[0].indexCount, 3u);
    EXPECT_EQ(mesh.m_SubMeshes[0].vertexCount, 3u);
    EXPECT_EQ(mesh.m_SubMeshes[0].topology, kMeshTopologyTriangles);
    // Steps by the stride of the stream the channel lives in, so the test needs no knowledge of
    // the layout.
    const StrideIterator<Vector2f> uv = mesh.m_VertexData.GetChannelStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    EXPECT_EQ(uv[1].x, 1.0f);
}

TEST(SpriteRenderData, SkinWeightsGetABlendStreamOfTheirOwn)
{
    // Each record holds four float weights followed by four 32-bit bone indices, 32 bytes
    // together.
    const BoneWeights4 weights[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                     {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                     {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                     {{0.25f, 0.75f, 0, 0}, {1, 2, 0, 0}}};
    struct Case
    {
        bool withTexCoords;
        // The blend channels take the next free stream: 2 when positions and texture coordinates
        // fill 0 and 1, and 1 when there are positions alone.
        int blendStream;
    };
    for (const Case& c : {Case{true, 2}, Case{false, 1}})
    {
        SCOPED_TRACE(c.withTexCoords);
        SpriteRenderData data;
        SpriteVertex vertices[4];
        const uint16_t indices[3] = {0, 1, 2};
        data.BuildFromLegacyArrays(vertices, 4, indices, 3);
        // The old arrays always bring texture coordinates, so the second case drops them
        // afterwards: the third argument of Resize is the mask of channels to remove, the second
        // the mask to add.
        if (!c.withTexCoords)
            data.GetMeshData()->m_VertexData.Resize(4, 0, 1u << kShaderChannelTexCoord0, VertexStreamsLayout(),
                                                    GetDefaultChannelFormats());
        // A new record starts with the flag raised, so it is lowered here to show that
        // SetBoneWeights raises it.
        data.meshChanged = false;
        data.SetBoneWeights(weights, 4);
        // This reference stays valid through the second SetBoneWeights below, because nobody else
        // holds the mesh record and so it is changed in place.
        const VertexData& vertexData = data.GetMeshData()->m_VertexData;
        EXPECT_EQ(vertexData.GetChannel(kShaderChannelBlendWeights).stream, c.blendStream);
        const VertexStreamInfo& stream = vertexData.GetStream(c.blendStream);
        ASSERT_EQ(stream.stride, 32u);
        // The stream is a byte-for-byte copy of the input, 4 * 32 = 128 bytes, with no padding
        // between vertices.
        EXPECT_EQ(std::memcmp(vertexData.GetData() + stream.offset, weights, sizeof(weights)), 0);
        EXPECT_TRUE(data.meshChanged);
        // With a count of 0 the pointer may be null.
        data.SetBoneWeights(nullptr, 0);
        EXPECT_EQ(vertexData.GetChannelMask() & kChannelMaskBlend, 0u) << "no weights: no blend channels";
    }
}

TEST(SpriteRenderData, ChangingASharedMeshLeavesTheOtherHoldersMeshAlone)
{
    SpriteRenderData data;
    SpriteVertex vertices[3];
    vertices[1].pos = Vector3f(5, 0, 0);
    const uint16_t indices[3] = {0, 1, 2};
    data.BuildFromLegacyArrays(vertices, 3, indices, 3);
    SharedMeshData* held = data.GetMeshData();
    // Makes the test a second holder, so the next change has to work on a copy. It also keeps the
    // old record alive once the sprite has moved to the new one.
    held->AddRef();
    // All-zero weights are enough, since the test looks at which channels exist and not at their
    // contents.
    const BoneWeights4 weights[3] = {};
    data.SetBoneWeights(weights, 3);
    EXPECT_NE(data.GetMeshData(), held);
    EXPECT_EQ(held->m_VertexData.GetChannelMask() & kChannelMaskBlend, 0u) << "the holder's copy is unchanged";
    EXPECT_NE(data.GetMeshData()->m_VertexData.GetChannelMask() & kChannelMaskBlend, 0u);
    // Gives back the reference taken above; the pointer must not be used after this.
    held->Release();
}

TEST(SpriteRenderData, AVertexCountWithoutChannelsDoesNotSizeTheSkin)
{
    // Damaged stored data: a huge vertex count and no channel at all.
    SpriteRenderData data;
    // With no channels a vertex takes no bytes, so even this count needs no storage.
    data.GetMeshData()->m_VertexData.Resize(0x7F000000u, 0, 0, VertexStreamsLayout(), GetDefaultChannelFormats());
    // Confirms that the count was really stored; otherwise the final check would prove nothing.
    ASSERT_EQ(data.GetMeshData()->m_VertexData.GetVertexCount(), 0x7F000000u);
    const BoneWeights4 weights[2] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    data.SetBoneWeights(weights, 2);
    // A larger vertex count is normally kept when weights are set. Keeping this one, 2,130,706,432
    // vertices at 32 bytes each, would ask for about 68 GB, so a count with no channel behind it
    // is dropped in favour of the number of weights.
    EXPECT_EQ(data.GetMeshData()->m_VertexData.GetVertexCount(), 2u);
}

TEST(SpriteRenderData, OldArraysReplaceStoredChannelsOfOtherFormats)
{
    // A stored position channel of half floats (6 bytes a vertex): the old arrays are written as floats.
    SpriteRenderData data;
    ChannelFormats formats;
    // ChannelFormats is an array type and cannot be assigned, hence the memcpy.
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    formats[kShaderChannelVertex] = {kChannelFormatFloat16, 3};
    // Three vertices of 6 bytes hold 18 bytes of positions, while three float positions need 36.
    // Writing floats into the stored channel as it stands would run past its data.
    data.GetMeshData()->m_VertexData.Resize(3, 1u << kShaderChannelVertex, 0, VertexStreamsLayout(), formats);
    SpriteVertex vertices[3];
    // The last vertex is the telling one: as floats it starts at byte 24, beyond the old 18.
    vertices[2].pos = Vector3f(1, 2, 3);
    const uint16_t indices[3] = {0, 1, 2};
    data.BuildFromLegacyArrays(vertices, 3, indices, 3);
    const VertexData& vertexData = data.GetMeshData()->m_VertexData;
    // The format has to change along with the values, because readers of the channel decode it by
    // its stored format.
    EXPECT_EQ(vertexData.GetChannel(kShaderChannelVertex).format, kChannelFormatFloat);
    EXPECT_EQ(vertexData.GetChannelStrideIterator<Vector3f>(kShaderChannelVertex)[2], Vector3f(1, 2, 3));
}
