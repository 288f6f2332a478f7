// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// MeshRenderer: its mesh from the filter, bounds that follow the mesh and its static batch, the mesh's deletion,
// render nodes with their draw records, and the transform update.
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/BatchingTestShader.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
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
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialSavedProperties.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Keeps what a test makes until TearDown. A test that destroys a mesh itself has to take it out of
// `meshes` first, or it would be destroyed a second time.
struct MeshRendererTest : testing::Test
{
    // Game objects go before meshes, so the filters and renderers are gone when the meshes they
    // use are destroyed. The vectors are not emptied here: a test that calls this by hand must
    // clear both, because the framework calls it again.
    void TearDown() override
    {
        for (GameObject* object : objects)
            DestroyObjectWithRules(object, true);
        for (Mesh* mesh : meshes)
            DestroyTestObject(mesh);
    }
    // The filter gets its mesh while there is no renderer yet, so a renderer added later has to
    // fetch the mesh itself and cannot rely on the filter's assignment.
    GameObject* MakeFiltered(Mesh* mesh)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string("Shown"), "Transform", "MeshFilter", nullptr);
        objects.push_back(object);
        static_cast<MeshFilter*>(object->FindComponentOfType(TypeOf<MeshFilter>()))->SetSharedMesh(mesh);
        return object;
    }
    // The error text is dropped, so a failure has to be noticed by the returned pointer.
    MeshRenderer* AddRenderer(GameObject& object)
    {
        core::string error;
        return static_cast<MeshRenderer*>(AddComponentByName(object, "MeshRenderer", &error));
    }
    // Each call makes a new mesh of 24 vertices and 36 indices, so two calls give two meshes that
    // can be told apart by address.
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
        // Registered before it is filled, so the early null return below does not leak the mesh.
        meshes.push_back(row);
        std::vector<Vector3f> positions;
        for (int i = 0; i < 15; ++i)
            positions.push_back(Vector3f(static_cast<float>(i), 0, 0));
        row->SetVertices(positions.data(), 15);
        row->SetSubMeshCount(5, false);
        for (uint32_t s = 0; s < 5; ++s)
        {
            // Submesh s owns vertices 3s to 3s + 2: submesh 2 gets 6, 7 and 8. The five index
            // ranges thus lie one behind the other with no gap.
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
    // An extent is half a size, so a cube with sides of 1 gives 0.5 on each axis.
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(cube->HasObjectUsers());
    EXPECT_TRUE(renderer->IsInScene());
    // The count is static, not per object, so a renderer left enabled by another test would show
    // up here as well.
    EXPECT_EQ(MeshRenderer::GetMeshRendererCount(), 1);
    renderer->SetEnabled(false);
    EXPECT_EQ(MeshRenderer::GetMeshRendererCount(), 0);
    renderer->SetEnabled(true);

    // Edits reach the renderer through the mesh's messages.
    std::vector<Vector3f> bigger(30, Vector3f(4, 0, 0));
    // One vertex at x = -4 and 29 at x = 4 give centre 0 and extent 4. The bounds are read without
    // a call to the renderer in between, so the mesh has to pass the change on.
    bigger[0] = Vector3f(-4, 0, 0);
    cube->Clear(false);
    cube->SetVertices(bigger.data(), 30);
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetExtent(), Vector3f(4, 0, 0));

    // The transform update places the bounds in the world.
    static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(0, 10, 0));
    // The local centre is at y = 0, so the position alone accounts for the 10.
    EXPECT_FLOAT_EQ(renderer->GetWorldAABB().GetCenter().y, 10.0f);
}

TEST_F(MeshRendererTest, TheAdditionalStreamsMeshIsStoredAndJoinsItsUsers)
{
    Mesh* cube = Cube();
    // Any second mesh does for the streams; the checks compare its address and do not look at its
    // vertices.
    Mesh* colours = Cube();
    MeshRenderer* renderer = AddRenderer(*MakeFiltered(cube));
    renderer->SetAdditionalVertexStreams(colours);
    EXPECT_EQ(renderer->GetCachedAdditionalVertexStreams(), colours);
    EXPECT_TRUE(colours->HasObjectUsers());
    GameObject* other = CreateGameObjectWithComponents(core::string("Copy"), "Transform", nullptr);
    objects.push_back(other);
    // This game object has no filter, so a mesh on the copy could come only from the stored data.
    MeshRenderer* copy = AddRenderer(*other);
    // Writer and reader get the same flags, because both must agree on which fields the bytes
    // contain.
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
    // The cube is destroyed by hand on the next line, so TearDown must not find it in the list.
    meshes.clear();
    DestroyTestObject(cube);
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetExtent(), Vector3f(0, 0, 0));
    RenderNodeQueue queue(kMemRenderer);
    // AddAsRenderNode writes into a slot that must already exist, so the queue is sized before the
    // call.
    queue.GetNodes().resize_initialized(1, RenderNode{});
    RenderNodeParameters parameters;
    // The result is the next free node index, not a success flag. Starting at index 0, a 0 means
    // the slot was left unused and a 1 would mean one node.
    EXPECT_EQ(renderer->AddAsRenderNode(queue, parameters), 0) << "no node written";
}

TEST_F(MeshRendererTest, AStaticBatchUsesTheUnionOfItsSubmeshesAndANewMeshEndsIt)
{
    Mesh* row = RowOfTriangles("Row");
    ASSERT_NE(row, nullptr);
    MeshRenderer* renderer = AddRenderer(*MakeFiltered(row));
    renderer->SetMaterialCount(5);
    // The arguments are the first submesh and the number of submeshes, here 2, 3 and 4.
    renderer->SetStaticBatchInfo(2, 3);
    // Recomputed after the range is set, so the bounds come from the three submeshes and not from
    // the whole row.
    renderer->UpdateLocalAABB();
    // Submeshes 2 to 4 span vertices 6 to 14.
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetMin(), Vector3f(6, 0, 0));
    EXPECT_EQ(renderer->GetLocalBoundsRaw().GetMax(), Vector3f(14, 0, 0));
    EXPECT_EQ(renderer->GetStaticBatchMeshID(), row->GetInstanceID());

    Mesh* cube = Cube();
    // The mesh is handed to the renderer by ID, past the filter, which still refers to the row.
    renderer->SetSharedMesh(cube->GetInstanceID());
    EXPECT_EQ(renderer->GetRenderData().subMeshCount, 0) << "a new mesh takes the renderer out of its static batch";
    EXPECT_EQ(renderer->GetStaticBatchMeshID(), 0);
    // The filter still has the row at this point, so the renderer alone had counted as its user.
    EXPECT_FALSE(row->HasObjectUsers()) << "it left the old mesh's users";
}

// What colliders added from code fit: the renderer's bounds, flagged while it draws a static batch's combined mesh;
// nothing without a renderer or without a mesh. Through the installed query a box takes twice the extents as its
// size and the bounds' centre as its own.
TEST_F(MeshRendererTest, CollidersFitTheRenderersBoundsAndLearnOfItsStaticBatch)
{
    Mesh* row = RowOfTriangles("Row");
    ASSERT_NE(row, nullptr);
    GameObject* object = MakeFiltered(row);
    AABB bounds;
    // Starts as true so that the false expected further down has to be written by the query.
    bool combined = true;
    // The filter has a mesh already, but without a renderer there are no bounds to report.
    EXPECT_FALSE(GetRendererBoundsForColliders(*object, bounds, combined));
    MeshRenderer* renderer = AddRenderer(*object);
    ASSERT_TRUE(GetRendererBoundsForColliders(*object, bounds, combined));
    // The whole row runs from x = 0 to 14, which makes both centre and half size 7.
    EXPECT_EQ(bounds.GetCenter(), Vector3f(7, 0, 0));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(7, 0, 0));
    EXPECT_FALSE(combined);
    renderer->SetMaterialCount(5);
    renderer->SetStaticBatchInfo(2, 3);
    renderer->UpdateLocalAABB();
    ASSERT_TRUE(GetRendererBoundsForColliders(*object, bounds, combined));
    // Submeshes 2 to 4 run from x = 6 to 14: centre 10, half size 4.
    EXPECT_EQ(bounds.GetCenter(), Vector3f(10, 0, 0));
    EXPECT_TRUE(combined);

    GameObject* bare = CreateGameObjectWithComponents(core::string("Bare"), "Transform", "MeshRenderer", nullptr);
    objects.push_back(bare);
    // This object has a renderer but no filter, so the renderer has no mesh to measure.
    EXPECT_FALSE(GetRendererBoundsForColliders(*bare, bounds, combined));

    // The query is a global hook, installed just around the two additions and taken out again so
    // that it does not affect colliders made by other tests.
    SetColliderRendererBoundsQuery(&GetRendererBoundsForColliders);
    AddComponentsByName(*object, "BoxCollider", nullptr);
    AddComponentsByName(*bare, "BoxCollider", nullptr);
    SetColliderRendererBoundsQuery(nullptr);
    const auto* box = static_cast<BoxCollider*>(object->FindComponentOfType(TypeOf<BoxCollider>()));
    ASSERT_NE(box, nullptr);
    // Twice the half size of 4 that the batched submeshes have, not the 14 of the whole row.
    EXPECT_EQ(box->GetSize(), Vector3f(8, 0, 0));
    EXPECT_EQ(box->GetCenter(), Vector3f(10, 0, 0));
    const auto* bareBox = static_cast<BoxCollider*>(bare->FindComponentOfType(TypeOf<BoxCollider>()));
    ASSERT_NE(bareBox, nullptr);
    // The query answers false for this object, so the collider keeps its default size of 1 on each
    // axis.
    EXPECT_EQ(bareBox->GetSize(), Vector3f(1, 1, 1));
}

TEST_F(MeshRendererTest, NodesUploadAChangedMeshAndHoldItsRecordsUntilReset)
{
    // A local of the test body is gone before the fixture's TearDown runs. That is why the cube is
    // destroyed inside the body, and not left to the fixture.
    DrawNotingDevice device;
    Mesh* cube = Cube();
    MeshRenderer* renderer = AddRenderer(*MakeFiltered(cube));
    cube->AwakeAfterLoad(0);
    // The edit comes after the awake, so there is a pending vertex change when the node is
    // written; the check of the flag below makes sure of it.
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
        // The node carries the mesh's own mesh ID, which is a different number from its instance
        // ID.
        EXPECT_EQ(node.meshReference, static_cast<int32_t>(cube->GetMeshID()));
        EXPECT_EQ(node.instanceID, renderer->GetInstanceID());
        // The side data is an untyped pointer; the cast is right only because a mesh renderer
        // wrote this node.
        const auto* references = static_cast<const MeshRenderingReferences*>(node.customData);
        ASSERT_NE(references, nullptr);
        EXPECT_EQ(references->meshData, &cube->GetSharedMeshData());
        // One reference belongs to the mesh and one to the node, which keeps the data alive until
        // the queue is reset.
        EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 2);
        ASSERT_NE(node.renderCallback, nullptr);
        // The callback takes the whole node array and an index into it, not a single node. The
        // channel mask of 1 asks for positions.
        node.renderCallback(queue.GetNodes().data(), 0, 1u, 0);
        ASSERT_EQ(device.draws.size(), 1u);
        EXPECT_TRUE(device.draws[0].indexed);
        // Two bytes per index: 24 vertices fit 16-bit indices.
        EXPECT_EQ(device.draws[0].indexStride, 2u);
        EXPECT_EQ(device.draws[0].streams, 1);
        // Six faces of two triangles with three indices each.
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
    // The renderer lives on until TearDown, so it must have dropped its pointer when the mesh
    // went.
    EXPECT_EQ(renderer->GetCachedMesh(), nullptr);
}

// The same two nodes go through the batch callback twice, with dynamic batching on and off. With
// it they become one draw from the dynamic vertex buffer, without it two ordinary draws on the
// device.
TEST_F(MeshRendererTest, NodesOfTwoSmallMeshesGoToTheBatchCallbackAndDrawAsOneDynamicBatch)
{
    // Sets a global hook that dynamic batching uses to move vertices into world space. It is
    // removed at the end of the test.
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
    // Each renderer writes at its own index. The second call returns 2, the index after its node,
    // although it wrote just one.
    parameters.nodeIndex = 1;
    ASSERT_EQ(right->AddAsRenderNode(queue, parameters), 2);
    // Taken after the last resize of the queue, since growing the array could move the nodes and
    // leave this pointer dangling.
    const RenderNode* nodes = queue.GetNodes().data();
    ASSERT_EQ(nodes[0].batchCallback, &DrawMeshRenderNodeBatch);
    EXPECT_NE(nodes[0].instancingFlags & kRenderNodeDynamicBatchCandidate, 0u);

    // The first value picks the node and the second the submesh: both items draw submesh 0, of
    // node 0 and of node 1.
    const DrawBatchItem items[2] = {{0, 0, {0, 0}}, {1, 0, {0, 0}}};
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
    // One setting and the draws it must lead to: those noted by the dynamic vertex buffer and
    // those that reach the device directly.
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
        // Both logs are emptied for each case, because the recording buffer and the device are
        // shared by the two runs.
        vbo.m_Log.clear();
        device.draws.clear();
        // The first value switches dynamic batching; the others stay the same in both cases.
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
                    // The chunk is given back with the amounts really used: 2 x 24 vertices and 2
                    // x 36 indices.
                    EXPECT_NE(line.find(", 48, 72)"), std::string::npos) << line << ": both cubes' vertices and indices";
                }
            EXPECT_TRUE(sawRelease);
        }
    }
    // The nodes give up their references before the cube is destroyed, so its data and buffers
    // have no other holder by then.
    queue.Reset(false);
    SetBatchVertexTransform(nullptr);
    // The mesh gives its buffers back while the device is still there.
    meshes.clear();
    DestroyTestObject(cube);
}

// Needs neither game object nor device, as the format is worked out from the mesh's vertex data
// alone. The test therefore uses no fixture and destroys its mesh itself.
TEST(MeshBatchVertexFormat, TheTransformLayoutFollowsTheRequestedChannels)
{
    Mesh* cube = NewTestMesh("FormatCube");
    FillUnitCube(*cube); // position, normal, uv0 in one 32-byte stream
    const VertexData& data = cube->GetVertexData();
    MeshBatchVertexFormat format;
    VertexChannelsInfo channels;
    ASSERT_TRUE(BuildMeshBatchVertexFormat(data, 1u << kShaderChannelVertex, format, channels));
    // With positions alone nothing is copied along and no transform flag is set, so the stride is
    // that of a bare transformed position.
    EXPECT_EQ(format.stride, GetTransformedVertexSize(0, 0));
    EXPECT_EQ(format.layoutB, 0u);
    // 0x13 is 1 + 2 + 16, that is bits 0, 1 and 4.
    ASSERT_TRUE(BuildMeshBatchVertexFormat(data, 0x13u, format, channels)); // position, normal, uv0
    EXPECT_EQ(format.layoutB, static_cast<uint32_t>(kTransformNormals));
    // Normals are transformed with the positions, while the 8 bytes of uv0 (two floats) are copied
    // unchanged behind them and add to the stride.
    EXPECT_EQ(format.stride, GetTransformedVertexSize(kTransformNormals, 8));
    // Packs how to read the source: its stride of 32 bytes, the 8 bytes to copy and where in the
    // source vertex they begin.
    EXPECT_EQ(format.layoutA, MakeBatchLayoutA(32, 8, data.GetChannel(kShaderChannelTexCoord0).offset));
    // In the output uv0 begins where the transformed part ends, so its offset is the transformed
    // size with no copied bytes.
    EXPECT_EQ(channels.channels[kShaderChannelTexCoord0].offset, GetTransformedVertexSize(kTransformNormals, 0));
    // Bit 1 alone asks for normals. Without positions there is nothing to place in the world, so
    // no format is built.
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
    // Forgets whatever the probe logged while it was being added.
    probe->m_Log.clear();
    // Called directly, without a camera or a cull, so the test covers just the passing on of the
    // two events.
    renderer->BecameVisible();
    renderer->BecameInvisible();
    // Comparing the whole log also catches a doubled message or a wrong order.
    EXPECT_EQ(probe->m_Log, (std::vector<std::string>{"became visible", "became invisible"}));
}

// Two renderers share one combined mesh, each with its own range of submeshes. The batch callback
// must see that the ranges join up and merge them across the renderers.
TEST_F(MeshRendererTest, StaticallyBatchedRenderersOfOneCombinedMeshDrawTheirSubmeshesInOneDraw)
{
    DrawNotingDevice device;
    Mesh* row = RowOfTriangles("Combined");
    ASSERT_NE(row, nullptr);
    MeshRenderer* first = AddRenderer(*MakeFiltered(row));
    MeshRenderer* second = AddRenderer(*MakeFiltered(row));
    // The ranges are 0 to 1 and 2 to 4. Together they cover the five submeshes without gap or
    // overlap, as one continuous draw requires.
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
    // Dynamic batching is off, so a single draw can come only from merging the index ranges.
    const DrawBatchParameters batchParameters{0, 1, 0, 0};
    const RenderNodeBatch batch{items, 5, &batchParameters, nullptr};
    nodes[0].batchCallback(nodes, batch, 1u << kShaderChannelVertex);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].indexCount, 15u);
    queue.Reset(false);
    meshes.clear();
    DestroyTestObject(row);
}

// Five renderers of one mesh go into one batch with an instancing layout made by hand. The
// layout's array length, not the batch size, decides how many instances fit one draw.
TEST_F(MeshRendererTest, RenderersOfOneMeshInAnInstancedBatchBecomeOneInstancedDraw)
{
    DrawNotingDevice device;
    // The instancing caps are global. They are switched on before the renderers write their nodes,
    // and off again at the end for the tests that follow.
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
        // Node i goes into slot i, so the next free index is i + 1.
        ASSERT_EQ(renderers[i]->AddAsRenderNode(queue, parameters), static_cast<int>(i) + 1);
    }
    const RenderNode* nodes = queue.GetNodes().data();
    EXPECT_NE(nodes[0].instancingFlags & kRenderNodeInstancing, 0u);

    // A pass whose instancing buffer holds the world matrices of up to 3 instances.
    GpuProgramParameters program;
    program.ResizeConstantBuffers(1);
    ConstantBuffer& buffer = program.GetConstantBuffer(0);
    buffer.name = InternPropertyName("KorvaInstancingMatrices");
    // Three matrices of 4 x 4 floats, at 64 bytes each, make 192 bytes. The structure below has to
    // agree, with a size of 64 and an array of 3.
    buffer.size = 3 * 64;
    buffer.kind = kConstantBufferInstancing;
    StructParameter structure;
    structure.name = InternPropertyName("InstanceData");
    structure.structSize = 64;
    structure.arraySize = 3;
    structure.members.push_back(StructMember{InternPropertyName("korva_ObjectToWorldArray"), 0, 0, 4, 4});
    buffer.structs.push_back(structure);
    // Just the first program is given; the remaining entries of the array are null.
    const GpuProgramParameters* programs[InstancingLayout::kProgramCount] = {&program};
    // The batch keeps a pointer to the layout, so it has to stay alive until the callback has
    // returned.
    InstancingLayout layout;
    layout.BuildFromPrograms(programs);
    ASSERT_TRUE(layout.IsUsable());

    std::vector<DrawBatchItem> items;
    for (uint32_t i = 0; i < renderers.size(); ++i)
        items.push_back(DrawBatchItem{i, 0, {0, 0}});
    // Dynamic batching is allowed too, and still the renderers are expected as instanced draws:
    // instancing comes first when a layout is given.
    const DrawBatchParameters batchParameters{1, 1, 0, 0};
    const RenderNodeBatch batch{items.data(), static_cast<int>(items.size()), &batchParameters, &layout};
    nodes[0].batchCallback(nodes, batch, 1u << kShaderChannelVertex);
    // Five instances in draws of at most three.
    ASSERT_EQ(device.draws.size(), 2u);
    // 5 = 3 + 2: a full buffer first, then the rest.
    EXPECT_EQ(device.draws[0].instanceCount, 3u);
    EXPECT_EQ(device.draws[1].instanceCount, 2u);
    // The index count is that of one cube and is not multiplied by the instances.
    EXPECT_EQ(device.draws[0].indexCount, 36u);
    queue.Reset(false);
    Instancing::ComputeCaps(false, 0, 0);
    meshes.clear();
    DestroyTestObject(cube);
}

// Follows one texture from material and mesh to the streaming result: the renderer's record lists
// it with a density, and the update turns that into a wanted mip for the camera.
TEST_F(MeshRendererTest, MipStreamingMeasuresTheMaterialsTexturesByTheMeshMetricAndScale)
{
    // The capability is global, so its value is kept here and written back at the end.
    const uint8_t partialMips = GetGraphicsCaps().hasPartialMipChains;
    GetGraphicsCaps().hasPartialMipChains = 1;
    // A new manager starts without entries from earlier tests. The same is done at the end, so
    // that this test's records do not stay behind.
    CleanupTextureStreamingManager();
    InitializeTextureStreamingManager();
    TextureStreamingManager& streaming = *GetTextureStreamingManager();
    Texture2D* texture = CreateTexture2D(kMemTexture, 4);
    texture->m_StreamingMipmaps = true;
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatRGBA32, kTextureCreateMipmaps, 1, 9));
    Material* material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    // The material is made directly and not through CreateMaterial, so it has to be given an
    // instance ID by hand before a renderer's slot can refer to it.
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
    // It gets the same material as the textured one, so the missing texture coordinates are the
    // one reason for its empty list.
    untextured->SetMaterial(0, material);

    streaming.SetMemoryBudget(512.0f);
    streaming.SetActive(true);
    StreamingCamera inside;
    inside.pixelHeight = 1080;
    streaming.GetExtraCameras().push_back(inside); // at the origin, inside the cube's bounds
    // Update starts the calculation and SyncJob waits for it; the records and results below are
    // valid to read only after both.
    streaming.Update();
    streaming.SyncJob();

    const TextureStreamingData& data = streaming.GetData();
    // A negative index would mean the renderer is not known to streaming, and it is used as an
    // array index on the next line.
    ASSERT_GE(textured->TextureStreamingIndex(), 0);
    const StreamingRenderer& record = data.renderers[textured->TextureStreamingIndex()];
    // The lower 30 bits hold the number of entries. The top two are masked off, because they are
    // not part of the count.
    ASSERT_EQ(record.entryWord & 0x3FFFFFFFu, 1u);
    EXPECT_EQ(data.entries[record.firstEntry].textureSlot, texture->m_StreamingIndex);
    // The factor 2 of the world scale and the 2 of the texture scale cancel out, which leaves the
    // metric.
    EXPECT_FLOAT_EQ(data.entries[record.firstEntry].density, 3.0f);
    ASSERT_GE(untextured->TextureStreamingIndex(), 0);
    EXPECT_EQ(data.renderers[untextured->TextureStreamingIndex()].entryWord & 0x3FFFFFFFu, 0u);
    // Mip 0 is the full resolution, wanted because the camera sits inside the bounds of a renderer
    // that uses the texture.
    EXPECT_EQ(streaming.GetResults().textureResults[texture->m_StreamingIndex].desiredMip, 0);

    CleanupTextureStreamingManager();
    InitializeTextureStreamingManager();
    GetGraphicsCaps().hasPartialMipChains = partialMips;
    DestroyTestObject(material);
    DestroyTestObject(texture);
}

// No renderer takes part: a mesh ID and a slot in the queue are enough to get a node that can be
// drawn.
TEST_F(MeshRendererTest, ACommandBufferMeshEntryGetsTheMeshsUploadedDrawRecord)
{
    DrawNotingDevice device;
    Mesh* cube = Cube();
    cube->AwakeAfterLoad(0);
    std::vector<Vector3f> moved(24, Vector3f(1, 1, 1));
    // Leaves a change waiting after the awake, so that writing the node has something to upload.
    cube->SetVertices(moved.data(), 24);
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().resize_initialized(2, RenderNode{});
    // ID 0 belongs to no mesh. The call reports that and leaves its slot as it was, which the null
    // side data on the next line shows.
    EXPECT_FALSE(AddCommandBufferMeshNode(0, queue, 0)); // no such mesh
    EXPECT_EQ(queue.GetNode(0).customData, nullptr);
    ASSERT_TRUE(AddCommandBufferMeshNode(cube->GetInstanceID(), queue, 1));
    EXPECT_EQ(cube->GetDirtyFlags() & 3, 0) << "uploaded before the node was written";
    const RenderNode& node = queue.GetNode(1);
    EXPECT_EQ(node.meshReference, static_cast<int32_t>(cube->GetMeshID()));
    ASSERT_NE(node.renderCallback, nullptr);
    // The index is 1, the slot that was filled; slot 0 has no callback to run.
    node.renderCallback(queue.GetNodes().data(), 1, 1u, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].indexCount, 36u);
    queue.Reset(false);
    EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 1) << "the reset released the node's references";
    // The mesh gives its buffers back while the device is still there.
    meshes.clear();
    DestroyTestObject(cube);
}

namespace
{
// A node written by the preparation jobs must equal the one the main-thread form writes: every field, and the
// contents behind its side-data pointers (material slots, per-slot sheets, the draw record).
void ExpectSameNode(const RenderNode& job, const RenderNode& main)
{
    // Matrices and bounds are compared bit by bit, without a tolerance: both forms must compute
    // them in the same way, down to the rounding.
    EXPECT_EQ(std::memcmp(&job.worldMatrix, &main.worldMatrix, sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(std::memcmp(&job.previousWorldMatrix, &main.previousWorldMatrix, sizeof(Matrix4x4f)), 0);
    EXPECT_EQ(std::memcmp(&job.worldBounds, &main.worldBounds, sizeof(AABB)), 0);
    EXPECT_EQ(std::memcmp(&job.localBounds, &main.localBounds, sizeof(AABB)), 0);
    EXPECT_EQ(std::memcmp(&job.probeSampleBounds, &main.probeSampleBounds, sizeof(AABB)), 0);
    EXPECT_EQ(std::memcmp(&job.renderData, &main.renderData, sizeof(RendererRenderData)), 0);
    EXPECT_EQ(job.transformType, main.transformType);
    EXPECT_EQ(job.layer, main.layer);
    EXPECT_EQ(job.meshReference, main.meshReference);
    EXPECT_EQ(job.lodFade, main.lodFade);
    EXPECT_EQ(job.lodMask, main.lodMask);
    EXPECT_EQ(job.nodeType, main.nodeType);
    EXPECT_EQ(job.customPropertiesWord, main.customPropertiesWord);
    EXPECT_EQ(job.customPropertiesWord2, main.customPropertiesWord2);
    EXPECT_EQ(job.lightProbeProxyVolumeIndex, main.lightProbeProxyVolumeIndex);
    EXPECT_EQ(job.sortPriority, main.sortPriority);
    EXPECT_EQ(job.anchorProbeIndex, main.anchorProbeIndex);
    EXPECT_EQ(job.anchorProbeImportance, main.anchorProbeImportance);
    EXPECT_EQ(job.lightProbeTetrahedron, main.lightProbeTetrahedron);
    EXPECT_EQ(job.renderCallback, main.renderCallback);
    EXPECT_EQ(job.motionVectorCallback, main.motionVectorCallback);
    EXPECT_EQ(job.extraCallback, main.extraCallback);
    EXPECT_EQ(job.cleanupCallback, main.cleanupCallback);
    EXPECT_EQ(job.batchCallback, main.batchCallback);
    EXPECT_EQ(job.instancingFlags, main.instancingFlags);
    EXPECT_EQ(job.batchGroup, main.batchGroup);
    EXPECT_EQ(job.callbackFlags, main.callbackFlags);
    EXPECT_EQ(job.instanceID, main.instanceID);
    EXPECT_EQ(job.renderer, main.renderer);
    // The loop below indexes both material arrays by one count, so a difference has to end the
    // function here.
    ASSERT_EQ(job.materialCount, main.materialCount);
    for (int i = 0; i < main.materialCount; ++i)
    {
        EXPECT_EQ(job.materials[i].sharedMaterialData, main.materials[i].sharedMaterialData) << "slot " << i;
        EXPECT_EQ(job.materials[i].customRenderQueue, main.materials[i].customRenderQueue) << "slot " << i;
        // Asks for the sheet that takes effect in a slot, so it covers a slot's own sheet as well
        // as the renderer-wide one.
        EXPECT_EQ(job.GetCustomPropertiesForSlot(i), main.GetCustomPropertiesForSlot(i)) << "slot " << i;
    }
    // The two records live in different queues and have different addresses. Just their presence
    // is compared here, and their contents below.
    ASSERT_EQ(job.customData != nullptr, main.customData != nullptr);
    if (main.customData == nullptr)
        return;
    const auto& jobRecord = *static_cast<const MeshRenderingReferences*>(job.customData);
    const auto& mainRecord = *static_cast<const MeshRenderingReferences*>(main.customData);
    // These point to data shared by both nodes, so here the addresses themselves must be equal.
    EXPECT_EQ(jobRecord.meshData, mainRecord.meshData);
    EXPECT_EQ(jobRecord.renderingData, mainRecord.renderingData);
    EXPECT_EQ(jobRecord.additionalMeshData, mainRecord.additionalMeshData);
    EXPECT_EQ(jobRecord.additionalRenderingData, mainRecord.additionalRenderingData);
    EXPECT_EQ(jobRecord.userValue, mainRecord.userValue);
}

// The renderer scene's nodes of `renderers`, in that order, as the dynamic part of a cull.
RenderNodeVisibleParts VisibleRenderers(const std::vector<MeshRenderer*>& renderers, std::vector<int32_t>& indices)
{
    // The indices go into the caller's vector because the returned parts merely point at it. The
    // vector must stay alive and unchanged until the nodes have been prepared.
    indices.clear();
    for (MeshRenderer* renderer : renderers)
        indices.push_back(renderer->GetSceneHandle());
    RenderNodeVisibleParts parts;
    // Entry 1 is the dynamic part; the other parts keep their defaults.
    parts.nodes[1] = GetRendererScene().GetNodes();
    parts.indices[1] = indices.data();
    parts.counts[1] = static_cast<int>(indices.size());
    return parts;
}
} // namespace

// Each case writes a renderer's node twice, by the jobs and by AddAsRenderNode, and compares the
// two. A second preparation then tells by the order of the nodes whether a job really wrote it,
// which equal contents alone would not show.
TEST_F(MeshRendererTest, NodesWrittenByThePreparationJobsEqualTheMainThreadOnes)
{
    ScopedShaderTestDevice device;
    // A material drawn once: its shared record is built, so the jobs can take it.
    Shader* shader = CreateBatchingTestShader(1, nullptr);
    Material* material = Material::CreateMaterial(*shader, 0);
    material->SetCustomRenderQueue(2450);
    // Acquiring builds the record; the release gives back just the reference taken here and leaves
    // the record in place.
    material->AcquireSharedMaterialData()->Release();
    SharedMaterialData* ready = material->TryAcquireSharedMaterialData();
    ASSERT_NE(ready, nullptr) << "the material is ready for the jobs";
    ready->Release();
    // The test holds one reference to each sheet through the whole loop and gives it up after the
    // last case.
    auto* own = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    auto* shared = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    Mesh* cube = Cube();
    cube->AwakeAfterLoad(0);
    Mesh* row = RowOfTriangles("CombinedRow");
    ASSERT_NE(row, nullptr);
    row->AwakeAfterLoad(0);
    Mesh* streams = Cube();
    streams->AwakeAfterLoad(0);

    const std::vector<Vector3f> moved(24, Vector3f(1, 1, 1));
    // Leaves the cube with vertices to upload. It is called twice in the changed-mesh case,
    // because writing a node uses the change up.
    auto EditCube = [&]() { cube->SetVertices(moved.data(), 24); };
    // What a case changes on a renderer that starts with one slot holding the ready material.
    enum class Setup
    {
        OneMaterial,
        PerMaterialSheets,
        RendererSheet,
        EmptySlot,
        ChangedMesh,
        StaticBatch,
        AdditionalStreams,
        LightProbesWithoutCells,
        NoMesh,
    };
    struct Case
    {
        const char* name;
        Setup setup;
        // True when the jobs can finish the renderer alone, false when they hand it to the main
        // thread. Without a mesh no node is written, so the value is not looked at.
        bool inJob;
    };
    const Case cases[] = {
        {"one built material", Setup::OneMaterial, true},
        {"two slots, the second without its own sheet", Setup::PerMaterialSheets, true},
        {"the renderer-wide sheet alone", Setup::RendererSheet, true},
        {"an empty slot takes the default material on the main thread", Setup::EmptySlot, false},
        {"a mesh with changes to upload goes to the main thread", Setup::ChangedMesh, false},
        {"statically batched: batched, not instanced", Setup::StaticBatch, true},
        {"an additional-streams mesh", Setup::AdditionalStreams, true},
        {"light probe usage 1 without probe cells", Setup::LightProbesWithoutCells, true},
        {"no mesh: no node in either form", Setup::NoMesh, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The batch case needs a mesh with several submeshes. The others share the cube, so a
        // change one case makes to it must be uploaded before the next begins.
        GameObject* object = MakeFiltered(c.setup == Setup::StaticBatch ? row : cube);
        MeshRenderer* renderer = AddRenderer(*object);
        renderer->SetMaterial(0, material);
        switch (c.setup)
        {
        case Setup::PerMaterialSheets:
            renderer->SetMaterialCount(2);
            renderer->SetMaterial(1, material);
            // Slot 0 has its own sheet and slot 1 has none, so slot 1 must fall back to the
            // renderer-wide sheet.
            renderer->SetPerMaterialProperties(0, own);
            renderer->SetCustomProperties(shared);
            break;
        case Setup::RendererSheet:
            renderer->SetCustomProperties(shared);
            break;
        case Setup::EmptySlot:
            // Adds a second slot and leaves it without a material.
            renderer->SetMaterialCount(2);
            break;
        case Setup::ChangedMesh:
            EditCube();
            break;
        case Setup::StaticBatch:
            renderer->SetStaticBatchInfo(1, 2);
            break;
        case Setup::AdditionalStreams:
            renderer->SetAdditionalVertexStreams(streams);
            break;
        case Setup::LightProbesWithoutCells:
            // The usage is a three-bit field: the first argument selects its bits and the second
            // sets them to 1, leaving the other flags alone.
            renderer->SetRendererFlagBits(7u << kRendererFlagLightProbeUsageShift, 1u << kRendererFlagLightProbeUsageShift);
            break;
        case Setup::NoMesh:
            // ID 0 takes the mesh away from the renderer.
            renderer->SetSharedMesh(0);
            break;
        default:
            break;
        }
        // The jobs' form first: a renderer they leave to the main thread uploads its mesh there.
        std::vector<int32_t> indices;
        RenderNodeQueue jobQueue(kMemRenderer);
        PrepareSceneRenderNodes(jobQueue, VisibleRenderers({renderer}, indices));
        RenderNodeQueue mainQueue(kMemRenderer);
        mainQueue.GetNodes().resize_initialized(1, RenderNode{});
        RenderNodeParameters parameters;
        const int written = renderer->AddAsRenderNode(mainQueue, parameters);
        // The queue was sized for one node in advance. Cutting it to the number written makes the
        // counts comparable, also when there is no mesh and both must be 0.
        mainQueue.GetNodes().resize_uninitialized(written);
        ASSERT_EQ(jobQueue.GetNodeCount(), mainQueue.GetNodeCount());
        if (written == 1)
            ExpectSameNode(jobQueue.GetNode(0), mainQueue.GetNode(0));
        if (c.setup == Setup::ChangedMesh)
            EXPECT_EQ(cube->GetDirtyFlags() & 3, 0) << "uploaded before its node was written";

        // Behind a renderer the jobs leave to the main thread (a slot without material), the jobs' nodes come
        // first: that is the sign of a node written in a job.
        GameObject* otherObject = MakeFiltered(cube);
        // It gets no material, which is what makes the jobs pass it on.
        MeshRenderer* deferred = AddRenderer(*otherObject);
        if (c.setup == Setup::ChangedMesh)
            EditCube();
        RenderNodeQueue orderQueue(kMemRenderer);
        // The deferred renderer is listed first. If the other one's node still comes out at index
        // 0, a job wrote it; if both wait for the main thread, the listed order remains.
        PrepareSceneRenderNodes(orderQueue, VisibleRenderers({deferred, renderer}, indices));
        // The deferred renderer adds one node in each case, the tested one adds one or none.
        ASSERT_EQ(orderQueue.GetNodeCount(), 1 + written);
        if (written == 1)
            EXPECT_EQ(orderQueue.GetNode(0).renderer == static_cast<BaseRenderer*>(renderer), c.inJob);
        // The objects stay until the end of the test, so each case takes its sheet and materials
        // off before the next one and before these are released.
        renderer->SetCustomProperties(nullptr);
        renderer->SetMaterialCount(0);
    }
    own->Release();
    shared->Release();
    // The meshes give their buffers back while the device is still there.
    TearDown();
    // TearDown has just destroyed what these point to and will run again after the test, so both
    // lists must be empty by then.
    objects.clear();
    meshes.clear();
    // The renderers that used the material are gone by now, and the shader it was made from goes
    // after it.
    DestroyTestObject(material);
    DestroyTestObject(shader);
}

// One queue is filled and reset three times. References that a reset failed to return, or records
// left over from the frame before, would show in the counts and contents of the next frame.
TEST_F(MeshRendererTest, RepeatedPreparationsReuseTheKeptSideDataAndReleaseEveryReference)
{
    Mesh* cube = Cube();
    cube->AwakeAfterLoad(0);
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 600; ++i)
        renderers.push_back(AddRenderer(*MakeFiltered(cube)));
    std::vector<int32_t> indices;
    RenderNodeQueue queue(kMemRenderer);
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        PrepareSceneRenderNodes(queue, VisibleRenderers(renderers, indices));
        ASSERT_EQ(queue.GetNodeCount(), 600);
        for (int i = 0; i < 600; ++i)
        {
            const auto* record = static_cast<const MeshRenderingReferences*>(queue.GetNode(i).customData);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->meshData, &cube->GetSharedMeshData());
            // The record names its renderer, so this also checks that node i belongs to renderer
            // i.
            EXPECT_EQ(record->userValue, renderers[static_cast<size_t>(i)]->GetInstanceID());
        }
        // One reference for each of the 600 nodes and one for the mesh itself.
        EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 601);
        // Passing true keeps the queue's side-data memory for the next frame, while the references
        // in it are still given back.
        queue.Reset(true);
        EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 1) << "every node's references released";
    }
}

// The preparation jobs count the references their nodes hold on shared materials and meshes in batches: the counts
// still match the nodes exactly, also where a renderer the jobs leave to the main thread had taken one already.
TEST_F(MeshRendererTest, PreparationJobsCountEveryNodesReferenceOnTheSharedMaterialsAndMeshes)
{
    ScopedShaderTestDevice device;
    Shader* shader = CreateBatchingTestShader(1, nullptr);
    Material* materials[2] = {Material::CreateMaterial(*shader, 0), Material::CreateMaterial(*shader, 0)};
    for (Material* material : materials)
        material->AcquireSharedMaterialData()->Release();
    Mesh* cubes[2] = {Cube(), Cube()};
    for (Mesh* cube : cubes)
        cube->AwakeAfterLoad(0);
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 600; ++i)
    {
        // Every third renderer gets the second cube and every fifth the second material, so the
        // four pairings all occur: 0 takes both second ones, 1 both first ones, 3 and 5 one of
        // each. The references of neighbouring nodes thus go to different objects.
        MeshRenderer* renderer = AddRenderer(*MakeFiltered(cubes[i % 3 == 0 ? 1 : 0]));
        renderer->SetMaterial(0, materials[i % 5 == 0 ? 1 : 0]);
        if (i % 7 == 6)
            renderer->SetMaterialCount(2); // an empty second slot: written on the main thread
        renderers.push_back(renderer);
    }
    std::vector<int32_t> indices;
    RenderNodeQueue queue(kMemRenderer);
    PrepareSceneRenderNodes(queue, VisibleRenderers(renderers, indices));
    ASSERT_EQ(queue.GetNodeCount(), 600);
    for (Material* material : materials)
    {
        // The expected count is taken from the nodes themselves: each slot that points at this
        // material's record must account for one reference.
        const SharedMaterialData* data = material->GetSharedMaterialData();
        int held = 0;
        for (int n = 0; n < queue.GetNodeCount(); ++n)
            for (int m = 0; m < queue.GetNode(n).materialCount; ++m)
                held += queue.GetNode(n).materials[m].sharedMaterialData == data ? 1 : 0;
        // 600 / 5 = 120 renderers have the second material and 480 the first. The empty second
        // slots hold neither of the two, so they do not add to the count.
        EXPECT_EQ(held, material == materials[0] ? 480 : 120);
        // The 1 is the material's own reference.
        EXPECT_EQ(data->GetRefCount(), 1 + held);
    }
    for (Mesh* cube : cubes)
    {
        int held = 0;
        for (int n = 0; n < queue.GetNodeCount(); ++n)
            held +=
                static_cast<const MeshRenderingReferences*>(queue.GetNode(n).customData)->meshData == &cube->GetSharedMeshData();
        // 600 / 3 = 200 nodes draw the second cube, the remaining 400 the first.
        EXPECT_EQ(held, cube == cubes[0] ? 400 : 200);
        EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 1 + held);
        // A node holds the vertex data and the rendering data separately, so each of the two
        // counts must match by itself.
        EXPECT_EQ(cube->GetSharedMeshRenderingData().GetRefCount(), 1 + held);
    }
    queue.Reset(true);
    for (Material* material : materials)
        EXPECT_EQ(material->GetSharedMaterialData()->GetRefCount(), 1) << "every node's reference released";
    for (Mesh* cube : cubes)
        EXPECT_EQ(cube->GetSharedMeshData().GetRefCount(), 1) << "every node's reference released";
    // The renderers let go of the materials while both still exist; the materials are destroyed
    // further down.
    for (MeshRenderer* renderer : renderers)
        renderer->SetMaterialCount(0);
    // Called by hand so that objects and meshes go while the device, a local of this test, is
    // still alive. The lists are then cleared for the framework's own call.
    TearDown();
    objects.clear();
    meshes.clear();
    for (Material* material : materials)
        DestroyTestObject(material);
    // Goes last, because both materials were made from it.
    DestroyTestObject(shader);
}
