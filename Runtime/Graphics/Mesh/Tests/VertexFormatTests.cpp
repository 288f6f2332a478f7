// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Vertex formats and mesh draw buffers: declaration keys and tables, default streams, the shared format manager,
// additional streams, draw ranges and the shader warm-up's declarations.
#include "Runtime/Graphics/Mesh/VertexFormat.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/ShaderVariantWarmUp.h"
#include "Runtime/Utilities/StaticVertexFormat.h"

namespace
{
// Checks how a mesh's vertex layout becomes a device declaration and a set of buffers to draw
// with. A VertexFormat reduces the requested channels to a small key and caches one declaration
// per key, in which channels the mesh lacks read default values or an earlier texture coordinate.
// DeclarationDevice records every table it is asked to build, so the tests can tell a cached
// declaration from a new one. GetMeshBuffers and GetMeshDrawRange then combine the mesh, an
// optional additional mesh and the default stream. The format manager is shared by the tests, so
// its cached declarations have to be cleared when a device goes away.
constexpr uint32_t Bit(int channel)
{
    return 1u << channel;
}
constexpr uint32_t kV = Bit(kShaderChannelVertex), kN = Bit(kShaderChannelNormal), kT = Bit(kShaderChannelTangent),
                   kC = Bit(kShaderChannelColor), kUV0 = Bit(kShaderChannelTexCoord0), kUV1 = Bit(kShaderChannelTexCoord1),
                   kUV2 = Bit(kShaderChannelTexCoord2), kUV3 = Bit(kShaderChannelTexCoord3), kUV5 = Bit(kShaderChannelTexCoord5);

// A device that builds a declaration object per table and counts the builds.
class DeclarationDevice : public GfxDeviceNull
{
public:
    // The device owns its declarations, so a pointer still cached in a VertexFormat is invalid
    // once the device is destroyed.
    ~DeclarationDevice() override
    {
        for (VertexDeclaration* declaration : m_Built)
            delete declaration;
    }
    // Builds a new object on every call and does no caching of its own. The number of entries is
    // therefore the number of times the format's cache had nothing to offer.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        m_Built.push_back(new VertexDeclaration(channels));
        m_Tables.push_back(channels);
        return m_Built.back();
    }
    std::vector<VertexDeclaration*> m_Built;
    std::vector<VertexChannelsInfo> m_Tables;
};

VertexChannelsInfo Layout(uint32_t mask)
{
    return BuildSingleStreamLayout(mask);
}
} // namespace

TEST(VertexFormat, AvailableMaskStreamCountAndAdditionalStreamStart)
{
    VertexChannelsInfo info = Layout(kV | kN | kUV0);
    // Stream 1 is left unused. The stream count is the highest index plus one, so it is 3 although
    // only two streams hold data.
    info.channels[kShaderChannelTexCoord0].stream = 2;
    VertexFormat format(info);
    EXPECT_EQ(format.GetAvailableChannels(), kV | kN | kUV0);
    EXPECT_EQ(format.GetStreamCount(), 3);
    // Additional streams start one past the highest stream used by the requested channels: 0 + 1
    // for positions and normals, 2 + 1 once the texture coordinates are included. A request that
    // matches no channel of the mesh starts at 0.
    EXPECT_EQ(format.GetStreamIndexForAdditional(kV | kN), 1u);
    EXPECT_EQ(format.GetStreamIndexForAdditional(kV | kUV0), 3u);
    EXPECT_EQ(format.GetStreamIndexForAdditional(kC), 0u);
    VertexChannelsInfo empty;
    std::memset(&empty, 0, sizeof(empty));
    EXPECT_EQ(VertexFormat(empty).GetStreamCount(), 0);
}

TEST(VertexFormat, DeclarationKeysAndTheirCanonicalRequests)
{
    struct Case
    {
        uint32_t requested;
        uint32_t available;
        int key;
    };
    // Key 0 means that nothing requested is missing. Lacking the second texture coordinates alone
    // gives 2, and lacking colour as well gives 3. The last case gives 8 although the blend
    // weights are present, so blend channels get a key of their own.
    const Case cases[] = {
        {kV | kN | kUV0, kV | kN | kUV0, 0},
        {kV | kN | kC | kUV0 | kUV1, kV | kN | kUV0, 3},
        {kV | kUV1, kV | kUV0, 2},
        {kV | kUV2, kV, 4},
        {kV | kC | Bit(kShaderChannelTexCoord4), kV, 7},
        {kV | Bit(kShaderChannelBlendWeights), kV | Bit(kShaderChannelBlendWeights), 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(VertexFormat::GetDeclarationKey(c.requested, c.available), c.key);
    }
    // A key expands to one fixed request that covers more than the caller asked for, so requests
    // that share a key also share a table. Key 0 expands to the available channels without the
    // blend ones.
    EXPECT_EQ(VertexFormat::GetCanonicalRequest(3, kV | kN | kUV0), kV | kN | kT | kC | kUV0 | kUV1);
    EXPECT_EQ(VertexFormat::GetCanonicalRequest(0, kV | kUV0 | kChannelMaskBlend), kV | kUV0);
}

TEST(VertexFormat, MissingChannelsReadTheDefaultStreamOrAnEarlierTexCoord)
{
    VertexFormat format(Layout(kV | kN | kUV0));
    DeclarationDevice device;
    VertexDeclaration* declaration = format.GetVertexDeclaration(device, kV | kN | kC | kUV0 | kUV1);
    ASSERT_NE(declaration, nullptr);
    ASSERT_EQ(device.m_Tables.size(), 1u);
    const VertexChannelsInfo& table = device.m_Tables[0];
    // The second texture coordinates are missing, so they read the same bytes as the first.
    EXPECT_EQ(table.channels[kShaderChannelTexCoord1].offset, table.channels[kShaderChannelTexCoord0].offset);
    EXPECT_EQ(table.channels[kShaderChannelTexCoord1].stream, 0);
    // Tangents were not requested, but they are in the table because it is built from the
    // canonical request of key 3. Both channels read the default stream, which comes right after
    // the mesh's only stream and stores each value as four colour bytes.
    for (int channel : {kShaderChannelTangent, kShaderChannelColor})
    {
        SCOPED_TRACE(channel);
        EXPECT_EQ(table.channels[channel].stream, 1);
        EXPECT_EQ(table.channels[channel].format, kChannelFormatColor);
        EXPECT_EQ(table.channels[channel].dimension, 4);
    }
    EXPECT_EQ(table.channels[kShaderChannelTangent].offset, 4);
    EXPECT_EQ(table.channels[kShaderChannelColor].offset, 8);
    EXPECT_EQ(format.GetVertexDeclaration(device, kV | kN | kC | kUV0 | kUV1), declaration);
    EXPECT_EQ(format.GetVertexDeclaration(device, kV | kT | kUV1), declaration) << "same key, same cached slot";
    EXPECT_EQ(device.m_Tables.size(), 1u);

    // Nothing is missing from this request, so it has another key and needs a second build.
    format.GetVertexDeclaration(device, kV | kN | kUV0);
    ASSERT_EQ(device.m_Tables.size(), 2u);
    EXPECT_TRUE(device.m_Tables[1] == Layout(kV | kN | kUV0)) << "key 0 is the layout itself";
}

TEST(VertexFormat, DefaultStreamRules)
{
    struct Case
    {
        uint32_t requested;
        uint32_t available;
        bool needs;
        uint32_t missingDefaults;
    };
    // A missing texture coordinate can borrow an earlier one: the fourth set takes the first, the
    // sixth takes the third. The second set cannot take the third, which comes later, so it needs
    // the default stream. A missing set is reported as kUV0 whichever one was asked for, and the
    // fifth case shows that it can be reported even when no default stream is needed.
    const Case cases[] = {
        {kV | kUV1, kV | kUV2, true, kUV0}, {kV | kUV3, kV | kUV0, false, 0},    {kV | kN, kV, true, kN},
        {kV | kUV1, kV, true, kUV0},        {kV | kUV5, kV | kUV2, false, kUV0}, {kV, kV, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.requested << " of " << c.available);
        EXPECT_EQ(NeedsDefaultVertexStream(c.requested, c.available), c.needs);
        EXPECT_EQ(GetMissingDefaultChannels(c.requested, c.available), c.missingDefaults);
    }
}

TEST(VertexFormat, TheManagerHandsOutOneFormatPerLayout)
{
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    VertexFormat* a = manager.GetVertexFormat(Layout(kV | kN));
    // Equal layouts must give the same pointer, so code can compare formats by address.
    EXPECT_EQ(manager.GetVertexFormat(Layout(kV | kN)), a);
    EXPECT_NE(manager.GetVertexFormat(Layout(kV | kUV0)), a);
    VertexFormat* extra = GetExtraPositionStreamFormat();
    // The extra stream holds its positions as three-component texture coordinates and declares
    // nothing else.
    EXPECT_EQ(extra->GetAvailableChannels(), Bit(kShaderChannelTexCoord4));
    EXPECT_EQ(extra->GetChannels().channels[kShaderChannelTexCoord4].dimension, 3);
}

namespace
{
// A mesh record with a vertex format and buffers of its own, as an upload leaves it.
struct DrawableMesh
{
    explicit DrawableMesh(uint32_t mask, int streams = 1)
        : data(KORVA_NEW(SharedMeshData, kMemGeometry)(kMemGeometry)),
          rendering(KORVA_NEW(SharedMeshRenderingData, kMemGeometry)(kMemGeometry))
    {
        VertexChannelsInfo info = Layout(mask);
        for (int s = 0; s < streams; ++s)
        {
            // The buffers are invented addresses, 0x1000, 0x1100 and so on, one for each stream.
            // They serve for comparing pointers and must not be dereferenced.
            rendering->m_Streams[s].buffer = reinterpret_cast<GfxBuffer*>(static_cast<uintptr_t>(0x1000 + s * 0x100));
            rendering->m_Streams[s].stride = 32;
        }
        // All channels present go to the last stream, and positions then move back to stream 0.
        // With four streams, normals sit in stream 3 and the format reports four streams.
        for (int i = 0; i < kVertexChannelCount; ++i)
            if (info.channels[i].dimension != 0)
                info.channels[i].stream = static_cast<uint8_t>(streams - 1);
        info.channels[kShaderChannelVertex].stream = 0;
        rendering->m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(info);
        rendering->m_IndexBuffer = reinterpret_cast<GfxBuffer*>(static_cast<uintptr_t>(0x900));
        data->m_VertexData.Resize(4, mask, 0, VertexStreamsLayout(), GetDefaultChannelFormats());
        // The quad has four indices of its own and a converted copy of six, two triangles. The
        // copy starts at byte 8, the room that four 16-bit indices take.
        SubMesh quads;
        quads.topology = kMeshTopologyQuads;
        quads.indexCount = 4;
        quads.convertedFirstByte = 8;
        quads.convertedIndexCount = 6;
        data->m_SubMeshes.push_back(quads);
    }
    ~DrawableMesh()
    {
        // The buffers are stand-ins: they are never released through a device.
        for (auto& stream : rendering->m_Streams)
            stream.buffer = nullptr;
        // Cleared before the releases below, which may destroy the record.
        rendering->m_IndexBuffer = nullptr;
        data->Release();
        rendering->Release();
    }
    SharedMeshData* data;
    SharedMeshRenderingData* rendering;
};
} // namespace

TEST(MeshBuffers, StreamsAdditionalMeshAndDefaultStream)
{
    ScopedTestGfxDevice device;
    DrawableMesh mesh(kV | kN);
    MeshBuffers buffers;
    // The mesh has no colours, so this request needs the default stream.
    ASSERT_TRUE(GetMeshBuffers(*device, buffers, *mesh.data, *mesh.rendering, nullptr, nullptr, kV | kN | kC, nullptr, 0));
    EXPECT_EQ(buffers.indexBuffer, mesh.rendering->m_IndexBuffer);
    ASSERT_EQ(buffers.streamCount, 2) << "the mesh's stream and the default-values stream";
    EXPECT_EQ(buffers.streams[0].buffer, mesh.rendering->m_Streams[0].buffer);
    EXPECT_EQ(buffers.streams[1].stride, 16u);

    // An additional mesh binds its streams after the requested channels' streams.
    DrawableMesh additional(kC);
    MeshBuffers withAdditional;
    ASSERT_TRUE(GetMeshBuffers(*device, withAdditional, *mesh.data, *mesh.rendering, additional.data, additional.rendering,
                               kV | kN | kC, nullptr, 0));
    ASSERT_EQ(withAdditional.streamCount, 2) << "no default stream: colour comes from the additional mesh";
    EXPECT_EQ(withAdditional.streams[1].buffer, additional.rendering->m_Streams[0].buffer);

    // An additional mesh whose streams would start at index 4 is ignored.
    DrawableMesh fourStreams(kV | kN, 4);
    MeshBuffers full;
    ASSERT_TRUE(GetMeshBuffers(*device, full, *fourStreams.data, *fourStreams.rendering, additional.data, additional.rendering,
                               kV | kN, nullptr, kMeshBuffersNoDeclaration));
    EXPECT_EQ(full.streamCount, 4);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(full.streams[s].buffer, fourStreams.rendering->m_Streams[s].buffer);

    SharedMeshData* empty = KORVA_NEW(SharedMeshData, kMemGeometry)(kMemGeometry);
    MeshBuffers none;
    // A mesh record without any content is refused even though the rendering record is complete,
    // and no stream is left set.
    EXPECT_FALSE(GetMeshBuffers(*device, none, *empty, *mesh.rendering, nullptr, nullptr, kV, nullptr, 0));
    EXPECT_EQ(none.streamCount, 0);
    empty->Release();
}

TEST(MeshBuffers, DrawRangeClampsTheSubmeshAndUsesTheConvertedQuads)
{
    ScopedTestGfxDevice device;
    DrawableMesh mesh(kV);
    SubMesh triangles;
    triangles.indexCount = 3;
    triangles.firstByte = 0;
    // The triangles go in front of the quads, so submesh 0 is plain and submesh 1, the last, has
    // converted indices.
    mesh.data->m_SubMeshes.insert(mesh.data->m_SubMeshes.begin(), triangles);
    MeshRenderingReferences references;
    // The references hold the mesh data alive, so its count rises from 1 to 2 until they are
    // released.
    CreateMeshRenderingReferences(references, mesh.data, mesh.rendering, nullptr, nullptr, 7);
    EXPECT_EQ(mesh.data->GetRefCount(), 2);
    MeshBuffers buffers;
    DrawBuffersRange range{};
    ASSERT_TRUE(GetMeshDrawRange(*device, buffers, range, references, kV, 0, 0));
    EXPECT_EQ(range.topology, kMeshTopologyTriangles);
    EXPECT_EQ(range.indexCount, 3u);
    // Index 9 is clamped to 1, the quads. The range then describes the converted copy: triangles,
    // from byte 8, with six indices and not the original four.
    ASSERT_TRUE(GetMeshDrawRange(*device, buffers, range, references, kV, 9, 0)) << "beyond the last: the last";
    EXPECT_EQ(range.topology, kMeshTopologyTriangles);
    EXPECT_EQ(range.firstIndexByte, 8u);
    EXPECT_EQ(range.indexCount, 6u);
    // Releasing gives the count back and also clears the pointers, so the structure cannot be used
    // by mistake afterwards.
    ReleaseMeshRenderingReferences(references);
    EXPECT_EQ(mesh.data->GetRefCount(), 1);
    EXPECT_EQ(references.meshData, nullptr);
}

TEST(VertexFormat, ADeviceGoingAwayTakesTheCachedDeclarationsWithIt)
{
    VertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(Layout(kV | kUV0));
    {
        DeclarationDevice first;
        EXPECT_NE(format->GetVertexDeclaration(first, kV | kUV0), nullptr);
        // This has to run while `first` still exists. Its destructor deletes the declarations, and
        // the shared format would otherwise keep a pointer to a deleted one.
        GetMeshVertexFormatManager().ClearDeclarationCaches();
    }
    DeclarationDevice second;
    VertexDeclaration* declaration = format->GetVertexDeclaration(second, kV | kUV0);
    // The number of builds is what proves the point: an address alone could match by chance, since
    // the allocator may reuse freed memory.
    ASSERT_EQ(second.m_Built.size(), 1u) << "built again on the new device";
    EXPECT_EQ(declaration, second.m_Built[0]);
}

TEST(VertexFormat, TheShaderWarmUpDrawsWithTheDeclarationsOfItsSixChannelLayout)
{
    // The formats are shared between tests, so declarations cached for earlier devices are dropped
    // before this device is used.
    GetMeshVertexFormatManager().ClearDeclarationCaches();
    DeclarationDevice device;
    // Removes any function installed earlier, so the next call sees the state before start-up.
    SetWarmUpVertexDeclarationFunction(nullptr);
    EXPECT_EQ(GetWarmUpVertexDeclaration(device, kV | kUV0), nullptr) << "nothing before graphics start-up";

    // Graphics start-up: the declared layouts get their formats, then the warm-up its declarations.
    ResolveStaticVertexFormats(&ResolveStaticVertexFormatWithManager);
    InstallWarmUpVertexDeclarations();
    // The manager keeps one format per layout, so the loop below can look for this layout by
    // comparing pointers.
    VertexFormat* sixChannels = GetMeshVertexFormatManager().GetVertexFormat(Layout(kV | kN | kT | kC | kUV0 | kUV1));
    bool declared = false;
    for (int i = 0; i < GetStaticVertexFormatCount(); ++i)
        declared |= GetStaticVertexFormat(i)->GetVertexFormat() == sixChannels;
    EXPECT_TRUE(declared) << "the warm-up's layout is one of the declared ones";
    const VertexChannelsInfo::Channel& lastChannel = sixChannels->GetChannels().channels[kShaderChannelTexCoord1];
    // The low three bits of the dimension are the component count. The sum is 12 + 12 + 16 + 4 + 8
    // + 8 = 60, with the last texture coordinates at offset 52.
    EXPECT_EQ(lastChannel.offset + 4 * (lastChannel.dimension & 7), 60) << "60 bytes a vertex";

    VertexDeclaration* declaration = GetWarmUpVertexDeclaration(device, kV | kUV0);
    ASSERT_EQ(device.m_Built.size(), 1u);
    EXPECT_EQ(declaration, device.m_Built[0]);
    // The format's cached declaration for the request's key.
    const uint32_t available = sixChannels->GetAvailableChannels();
    // Both requested channels exist in the layout, so the key is 0 and the canonical request is
    // all six channels. The table is therefore the full layout and not just positions and texture
    // coordinates.
    const uint32_t canonical =
        VertexFormat::GetCanonicalRequest(VertexFormat::GetDeclarationKey(kV | kUV0, available), available);
    EXPECT_EQ(device.m_Tables[0], sixChannels->BuildDeclarationChannels(canonical, nullptr));
    // Asking the format directly gives the same declaration without another build, so the warm-up
    // and ordinary draws share one cache.
    EXPECT_EQ(sixChannels->GetVertexDeclaration(device, kV | kUV0), declaration);
    EXPECT_EQ(device.m_Built.size(), 1u);

    // The function, the declared formats and the caches are global. They are reset here, while
    // `device` is still alive, so that no later test meets declarations it has deleted.
    SetWarmUpVertexDeclarationFunction(nullptr);
    ClearStaticVertexFormats();
    GetMeshVertexFormatManager().ClearDeclarationCaches();
}
