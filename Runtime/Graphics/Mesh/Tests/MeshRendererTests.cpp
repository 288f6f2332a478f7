// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// MeshRenderer: its mesh from the filter, bounds that follow the mesh and its static batch, the mesh's deletion,
// render nodes with their draw records, and the transform update.
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureStreaming.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialSavedProperties.h"
#include "Runtime/Shaders/ShaderPropertyNames.h"
#include "Runtime/Transform/Transform.h"

namespace
{
struct MeshRendererTest : testing::Test
{
    void TearDown() override
    {
        for (GameObject* object : objects)
            DestroyObjectWithRules(object, true);
        for (Mesh* mesh : meshes)
            DestroyTestObject(mesh);
    }
    GameObject* MakeFiltered(Mesh* mesh)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string("Shown"), "Transform", "MeshFilter", nullptr);
        objects.push_back(object);
        static_cast<MeshFilter*>(object->FindComponentOfType(TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
        return object;
    }
    MeshRenderer* AddRenderer(GameObject& object)
    {
        core::string error;
        return static_cast<MeshRenderer*>(AddComponentByName(object, "MeshRenderer", &error));
    }
    Mesh* Cube()
    {
        Mesh* mesh = NewTestMesh("RenderedCube");
        FillUnitCube(*mesh);
        meshes.push_back(mesh);
        return mesh;
    }
    // Five submeshes of one triangle each, their vertices along the x axis (0 to 14), their indices in order: the
    // shape of a combined mesh of a static batch. Null when a submesh could not be set.
    Mesh* RowOfTriangles(const char* name)
    {
        Mesh* row = NewTestMesh(name);
        meshes.push_back(row);
        std::vector<Vector3f> positions;
        for (int i = 0; i < 15; ++i)
            positions.push_back(Vector3f(static_cast<float>(i), 0, 0));
        row->SetVertices(positions.data(), 15);
        row->SetSubMeshCount(5, false);
        for (uint32_t s = 0; s < 5; ++s)
        {
            const uint32_t triangle[3] = {3 * s, 3 * s + 1, 3 * s + 2};
            if (!row->SetIndicesWithBounds(triangle, 3, s, kMeshTopologyTriangles, true, 0))
                return nullptr;
        }
        return row;
    }
    std::vector<GameObject*> objects;
    std::vector<Mesh*> meshes;
};
} // namespace

TEST_F(MeshRendererTest, ARendererAddedBesideAFilterTakesItsMeshAndBounds)
{
    Mesh* cube = Cube();
    GameObject* object = MakeFiltered(cube);
    MeshRenderer* renderer = AddRenderer(*object);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetCachedMesh(), cube);
    EXPECT_EQ(renderer->GetSharedMeshID(), cube->GetInstanceID());
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(cube->HasObjectUsers());
    EXPECT_TRUE(renderer->IsInScene());
    EXPECT_EQ(MeshRenderer::GetMeshRendererCount(), 1);
    renderer->SetEnabled(false);
    EXPECT_EQ(MeshRenderer::GetMeshRendererCount(), 0);
    renderer->SetEnabled(true);

    // Edits reach the renderer through the mesh's messages.
    std::vector<Vector3f> bigger(30, Vector3f(4, 0, 0));
    bigger[0] = Vector3f(-4, 0, 0);
    cube->Clear(false);
    cube->SetVertices(bigger.data(), 30);
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetExtent(), Vector3f(4, 0, 0));

    // The transform update places the bounds in the world.
    static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(0, 10, 0));
    EXPECT_FLOAT_EQ(renderer->GetWorldAABB().GetCenter().y, 10.0f);
}

TEST_F(MeshRendererTest, TheAdditionalStreamsMeshIsStoredAndJoinsItsUsers)
{
    Mesh* cube = Cube();
    Mesh* colours = Cube();
    MeshRenderer* renderer = AddRenderer(*MakeFiltered(cube));
    renderer->SetAdditionalVertexStreams(colours);
    EXPECT_EQ(renderer->GetCachedAdditionalVertexStreams(), colours);
    EXPECT_TRUE(colours->HasObjectUsers());
    GameObject* other = CreateGameObjectWithComponents(core::string("Copy"), "Transform", nullptr);
    objects.push_back(other);
    MeshRenderer* copy = AddRenderer(*other);
    ReadObjectBytes(*copy, WriteObjectBytes(*renderer, kTransferSkipHierarchyLinks), kTransferSkipHierarchyLinks);
    copy->UpdateCachedMesh();
    EXPECT_EQ(copy->GetCachedAdditionalVertexStreams(), colours);
    EXPECT_EQ(copy->GetCachedMesh(), nullptr) << "the shared mesh comes from the filter, not the stored data";
}

TEST_F(MeshRendererTest, ADestroyedMeshLeavesNoMeshNoBoundsAndNoNode)
{
    Mesh* cube = Cube();
    MeshRenderer* renderer = AddRenderer(*MakeFiltered(cube));
    ASSERT_EQ(renderer->GetCachedMesh(), cube);
    meshes.clear();
    DestroyTestObject(cube);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetExtent(), Vector3f(0, 0, 0));
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().resize_initialized(1, RenderNode{});
    RenderNodeParameters parameters;
    EXPECT_EQ(renderer->AddAsRenderNode(queue, parameters), 0) << "no node written";
}

TEST_F(MeshRendererTest, AStaticBatchUsesTheUnionOfItsSubmeshesAndANewMeshEndsIt)
{
    Mesh* row = RowOfTriangles("Row");
    ASSERT_NE(row, nullptr);
    MeshRenderer* renderer = AddRenderer(*MakeFiltered(row));
    renderer->SetMaterialCount(5);
    renderer->SetStaticBatchInfo(2, 3);
    renderer->UpdateLocalAABB();
    // Submeshes 2 to 4 span vertices 6 to 14.
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetMin(), Vector3f(6, 0, 0));
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetMax(), Vector3f(14, 0, 0));
    EXPECT_EQ(renderer->GetStaticBatchMeshID(), row->GetInstanceID());

    Mesh* cube = Cube();
    renderer->SetSharedMesh(cube->GetInstanceID());
    EXPECT_EQ(renderer->GetRenderData().subMeshCount, 0) << "a new mesh takes the renderer out of its static batch";
    EXPECT_EQ(renderer->GetStaticBatchMeshID(), 0);
    EXPECT_FALSE(row->HasObjectUsers()) << "it left the old mesh's users";
}

TEST_F(MeshRendererTest, NodesUploadAChangedMeshAndHoldItsRecordsUntilReset)
{
    DrawNotingDevice device;
    Mesh* cube = Cube();
    MeshRenderer* renderer = AddRenderer(*MakeFiltered(cube));
    cube->AwakeAfterLoad(0);
    std::vector<Vector3f> moved(24, Vector3f(1, 1, 1));
    cube->SetVertices(moved.data(), 24);
    ASSERT_NE(cube->GetDirtyFlags() & kMeshVerticesDirty, 0);
    {
        RenderNodeQueue queue(kMemRenderer);
        queue.GetNodes().resize_initialized(1, RenderNode{});
        RenderNodeParameters parameters;
        ASSERT_EQ(renderer->AddAsRenderNode(queue, parameters), 1);
        EXPECT_EQ(cube->GetDirtyFlags() & 3, 0) << "uploaded before the node was written";
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(node.meshReference, static_cast<int32_t>(cube->GetMeshID()));
        EXPECT_EQ(node.instanceID, renderer->GetInstanceID());
        const auto* references = static_cast<const MeshRenderingReferences*>(node.customData);
        ASSERT_NE(references, nullptr);
        EXPECT_EQ(references->meshData, &cube->GetSharedMeshData());
        EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 2);
        ASSERT_NE(node.renderCallback, nullptr);
        node.renderCallback(queue.GetNodes().data(), 0, 1u, 0);
        ASSERT_EQ(device.draws.size(), 1u);
        EXPECT_TRUE(device.draws[0].indexed);
        EXPECT_EQ(device.draws[0].indexStride, 2u);
        EXPECT_EQ(device.draws[0].streams, 1);
        EXPECT_EQ(device.draws[0].indexCount, 36u);
        queue.Reset(false);
        EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 1) << "the reset released the node's references";
    }
    // The next edit works in place again.
    cube->SetVertices(moved.data(), 24);
    EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 1);
    // The mesh gives its buffers back while the device is still there.
    meshes.clear();
    DestroyTestObject(cube);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
}

TEST_F(MeshRendererTest, NodesOfTwoSmallMeshesGoToTheBatchCallbackAndDrawAsOneDynamicBatch)
{
    InstallMeshBatchVertexTransform();
    DrawNotingDevice device;
    Mesh* cube = Cube();
    MeshRenderer* left = AddRenderer(*MakeFiltered(cube));
    MeshRenderer* right = AddRenderer(*MakeFiltered(cube));
    cube->AwakeAfterLoad(0);
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().resize_initialized(2, RenderNode{});
    RenderNodeParameters parameters;
    ASSERT_EQ(left->AddAsRenderNode(queue, parameters), 1);
    parameters.nodeIndex = 1;
    ASSERT_EQ(right->AddAsRenderNode(queue, parameters), 2);
    const RenderNode* nodes = queue.GetNodes().data();
    ASSERT_EQ(nodes[0].batchCallback, &DrawMeshRenderNodeBatch);
    EXPECT_NE(nodes[0].instancingFlags & kRenderNodeDynamicBatchCandidate, 0u);

    const DrawBatchItem items[2] = {{0, 0, {0, 0}}, {1, 0, {0, 0}}};
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
    struct BatchCase
    {
        uint8_t dynamicBatching;
        size_t chunkDraws;
        size_t singleDraws;
    };
    for (const BatchCase& c : {BatchCase{1, 1, 0}, BatchCase{0, 0, 2}})
    {
        SCOPED_TRACE(static_cast<int>(c.dynamicBatching));
        auto& vbo = static_cast<DynamicVBORecording&>(device.GetDynamicVBO());
        vbo.m_Log.clear();
        device.draws.clear();
        const DrawBatchParameters batchParameters{c.dynamicBatching, 1, 0, 0};
        const RenderNodeBatch batch{items, 2, &batchParameters, nullptr};
        nodes[0].batchCallback(nodes, batch, channels);
        size_t chunkDraws = 0;
        for (const std::string& line : vbo.m_Log)
            chunkDraws += line.rfind("DrawChunk", 0) == 0 ? 1 : 0;
        EXPECT_EQ(chunkDraws, c.chunkDraws);
        EXPECT_EQ(device.draws.size(), c.singleDraws);
        if (c.chunkDraws == 1)
        {
            bool sawRelease = false;
            for (const std::string& line : vbo.m_Log)
                if (line.rfind("ReleaseChunk", 0) == 0)
                {
                    sawRelease = true;
                    EXPECT_NE(line.find(", 48, 72)"), std::string::npos) << line << ": both cubes' vertices and indices";
                }
            EXPECT_TRUE(sawRelease);
        }
    }
    queue.Reset(false);
    SetBatchVertexTransform(nullptr);
    // The mesh gives its buffers back while the device is still there.
    meshes.clear();
    DestroyTestObject(cube);
}

TEST(MeshBatchVertexFormat, TheTransformLayoutFollowsTheRequestedChannels)
{
    Mesh* cube = NewTestMesh("FormatCube");
    FillUnitCube(*cube); // position, normal, uv0 in one 32-byte stream
    const VertexData& data = cube->GetVertexData();
    MeshBatchVertexFormat format;
    VertexChannelsInfo channels;
    ASSERT_TRUE(BuildMeshBatchVertexFormat(data, 1u << kShaderChannelVertex, format, channels));
    EXPECT_EQ(format.stride, GetTransformedVertexSize(0, 0));
    EXPECT_EQ(format.layoutB, 0u);
    ASSERT_TRUE(BuildMeshBatchVertexFormat(data, 0x13u, format, channels)); // position, normal, uv0
    EXPECT_EQ(format.layoutB, static_cast<uint32_t>(kTransformNormals));
    EXPECT_EQ(format.stride, GetTransformedVertexSize(kTransformNormals, 8));
    EXPECT_EQ(format.layoutA, MakeBatchLayoutA(32, 8, data.GetChannel(kShaderChannelTexCoord0).offset));
    EXPECT_EQ(channels.channels[kShaderChannelTexCoord0].offset, GetTransformedVertexSize(kTransformNormals, 0));
    EXPECT_FALSE(BuildMeshBatchVertexFormat(data, 0x2u, format, channels)) << "no position requested";
    EXPECT_TRUE(BuildMeshBatchVertexFormat(data, 0x1u | (1u << kShaderChannelColor), format, channels))
        << "channels the mesh lacks are not asked of it";
    DestroyTestObject(cube);
}

TEST_F(MeshRendererTest, VisibilityReachesTheGameObjectsComponents)
{
    GameObject* object = MakeFiltered(Cube());
    MeshRenderer* renderer = AddRenderer(*object);
    core::string error;
    auto* probe = static_cast<MeshUserProbe*>(AddComponentByName(*object, "MeshUserProbe", &error));
    ASSERT_NE(probe, nullptr) << error.c_str();
    probe->m_Log.clear();
    renderer->BecameVisible();
    renderer->BecameInvisible();
    EXPECT_EQ(probe->m_Log, (std::vector<std::string>{"became visible", "became invisible"}));
}

TEST_F(MeshRendererTest, StaticallyBatchedRenderersOfOneCombinedMeshDrawTheirSubmeshesInOneDraw)
{
    DrawNotingDevice device;
    Mesh* row = RowOfTriangles("Combined");
    ASSERT_NE(row, nullptr);
    MeshRenderer* first = AddRenderer(*MakeFiltered(row));
    MeshRenderer* second = AddRenderer(*MakeFiltered(row));
    first->SetStaticBatchInfo(0, 2);
    second->SetStaticBatchInfo(2, 3);
    row->AwakeAfterLoad(0);
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().resize_initialized(2, RenderNode{});
    RenderNodeParameters parameters;
    ASSERT_EQ(first->AddAsRenderNode(queue, parameters), 1);
    parameters.nodeIndex = 1;
    ASSERT_EQ(second->AddAsRenderNode(queue, parameters), 2);
    const RenderNode* nodes = queue.GetNodes().data();
    EXPECT_EQ(nodes[0].instancingFlags & kRenderNodeInstancing, 0u) << "a statically batched renderer is not instanced";

    // The submeshes of both renderers follow each other in the combined index buffer: one draw of all 15 indices.
    const DrawBatchItem items[5] = {{0, 0, {0, 0}}, {0, 1, {0, 0}}, {1, 2, {0, 0}}, {1, 3, {0, 0}}, {1, 4, {0, 0}}};
    const DrawBatchParameters batchParameters{0, 1, 0, 0};
    const RenderNodeBatch batch{items, 5, &batchParameters, nullptr};
    nodes[0].batchCallback(nodes, batch, 1u << kShaderChannelVertex);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].indexCount, 15u);
    queue.Reset(false);
    meshes.clear();
    DestroyTestObject(row);
}

TEST_F(MeshRendererTest, RenderersOfOneMeshInAnInstancedBatchBecomeOneInstancedDraw)
{
    DrawNotingDevice device;
    Instancing::ComputeCaps(true, 65536, 8);
    Mesh* cube = Cube();
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 5; ++i)
        renderers.push_back(AddRenderer(*MakeFiltered(cube)));
    cube->AwakeAfterLoad(0);
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().resize_initialized(renderers.size(), RenderNode{});
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        RenderNodeParameters parameters;
        parameters.nodeIndex = static_cast<int>(i);
        ASSERT_EQ(renderers[i]->AddAsRenderNode(queue, parameters), static_cast<int>(i) + 1);
    }
    const RenderNode* nodes = queue.GetNodes().data();
    EXPECT_NE(nodes[0].instancingFlags & kRenderNodeInstancing, 0u);

    // A pass whose instancing buffer holds the world matrices of up to 3 instances.
    GpuProgramParameters program;
    program.ResizeConstantBuffers(1);
    ConstantBuffer& buffer = program.GetConstantBuffer(0);
    buffer.name = InternPropertyName("KorvaInstancingMatrices");
    buffer.size = 3 * 64;
    buffer.kind = kConstantBufferInstancing;
    StructParameter structure;
    structure.name = InternPropertyName("InstanceData");
    structure.structSize = 64;
    structure.arraySize = 3;
    structure.members.push_back(StructMember{InternPropertyName("korva_ObjectToWorldArray"), 0, 0, 4, 4});
    buffer.structs.push_back(structure);
    const GpuProgramParameters* programs[InstancingLayout::kProgramCount] = {&program};
    InstancingLayout layout;
    layout.BuildFromPrograms(programs);
    ASSERT_TRUE(layout.IsUsable());

    std::vector<DrawBatchItem> items;
    for (uint32_t i = 0; i < renderers.size(); ++i)
        items.push_back(DrawBatchItem{i, 0, {0, 0}});
    const DrawBatchParameters batchParameters{1, 1, 0, 0};
    const RenderNodeBatch batch{items.data(), static_cast<int>(items.size()), &batchParameters, &layout};
    nodes[0].batchCallback(nodes, batch, 1u << kShaderChannelVertex);
    // Five instances in draws of at most three.
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].instanceCount, 3u);
    EXPECT_EQ(device.draws[1].instanceCount, 2u);
    EXPECT_EQ(device.draws[0].indexCount, 36u);
    queue.Reset(false);
    Instancing::ComputeCaps(false, 0, 0);
    meshes.clear();
    DestroyTestObject(cube);
}

TEST_F(MeshRendererTest, MipStreamingMeasuresTheMaterialsTexturesByTheMeshMetricAndScale)
{
    const uint8_t partialMips = GetGraphicsCaps().hasPartialMipChains;
    GetGraphicsCaps().hasPartialMipChains = 1;
    CleanupTextureStreamingManager();
    InitializeTextureStreamingManager();
    TextureStreamingManager& streaming = *GetTextureStreamingManager();
    Texture2D* texture = CreateTexture2D(kMemTexture, 4);
    texture->m_StreamingMipmaps = true;
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatRGBA32, kTextureCreateMipmaps, 1, 9));
    Material* material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(material);
    KorvaTexEnv mainTex;
    mainTex.m_Scale = Vector2f(2.0f, 1.0f);
    mainTex.m_Texture = PPtr<Texture>(texture);
    material->GetSavedProperties().m_TexEnvs[InternPropertyName("_MainTex")] = mainTex;

    // The cube has UV set 0: metric 3, world scale 2 x 1 x 1 and texture scale 2 x 1 give density 3 x 2 / 2.
    Mesh* cube = Cube();
    cube->SetMeshMetric(0, 3.0f);
    GameObject* object = MakeFiltered(cube);
    static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetLocalScale(Vector3f(2, 1, 1));
    MeshRenderer* textured = AddRenderer(*object);
    textured->SetMaterial(0, material);
    // A mesh without texture coordinates lists no texture.
    Mesh* bare = NewTestMesh("NoUV");
    meshes.push_back(bare);
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    bare->SetVertices(corners, 3);
    MeshRenderer* untextured = AddRenderer(*MakeFiltered(bare));
    untextured->SetMaterial(0, material);

    streaming.SetMemoryBudget(512.0f);
    streaming.SetActive(true);
    StreamingCamera inside;
    inside.pixelHeight = 1080;
    streaming.GetExtraCameras().push_back(inside); // at the origin, inside the cube's bounds
    streaming.Update();
    streaming.SyncJob();

    const TextureStreamingData& data = streaming.GetData();
    ASSERT_GE(textured->TextureStreamingIndex(), 0);
    const StreamingRenderer& record = data.renderers[textured->TextureStreamingIndex()];
    ASSERT_EQ(record.entryWord & 0x3FFFFFFFu, 1u);
    EXPECT_EQ(data.entries[record.firstEntry].textureSlot, texture->m_StreamingIndex);
    EXPECT_FLOAT_EQ(data.entries[record.firstEntry].density, 3.0f);
    ASSERT_GE(untextured->TextureStreamingIndex(), 0);
    EXPECT_EQ(data.renderers[untextured->TextureStreamingIndex()].entryWord & 0x3FFFFFFFu, 0u);
    EXPECT_EQ(streaming.GetResults().textureResults[texture->m_StreamingIndex].desiredMip, 0);

    CleanupTextureStreamingManager();
    InitializeTextureStreamingManager();
    GetGraphicsCaps().hasPartialMipChains = partialMips;
    DestroyTestObject(material);
    DestroyTestObject(texture);
}

TEST_F(MeshRendererTest, ACommandBufferMeshEntryGetsTheMeshsUploadedDrawRecord)
{
    DrawNotingDevice device;
    Mesh* cube = Cube();
    cube->AwakeAfterLoad(0);
    std::vector<Vector3f> moved(24, Vector3f(1, 1, 1));
    cube->SetVertices(moved.data(), 24);
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().resize_initialized(2, RenderNode{});
    EXPECT_FALSE(AddCommandBufferMeshNode(0, queue, 0)); // no such mesh
    EXPECT_EQ(queue.GetNode(0).customData, nullptr);
    ASSERT_TRUE(AddCommandBufferMeshNode(cube->GetInstanceID(), queue, 1));
    EXPECT_EQ(cube->GetDirtyFlags() & 3, 0) << "uploaded before the node was written";
    const RenderNode& node = queue.GetNode(1);
    EXPECT_EQ(node.meshReference, static_cast<int32_t>(cube->GetMeshID()));
    ASSERT_NE(node.renderCallback, nullptr);
    node.renderCallback(queue.GetNodes().data(), 1, 1u, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].indexCount, 36u);
    queue.Reset(false);
    EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 1) << "the reset released the node's references";
    // The mesh gives its buffers back while the device is still there.
    meshes.clear();
    DestroyTestObject(cube);
}
