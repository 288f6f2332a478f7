// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// SkinnedMeshRenderer: bones per vertex by quality, blend-shape weights, bounds from the bones, skin records
// against hand-computed positions, refusal of bone indices beyond the bind poses, the skinned buffer's lifetime,
// render nodes drawing the skinned stream, the stored form, the manager's selection, its bone cache records per
// common root with their hierarchy interests, and the root bone lookup of the animation bindings.
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Mesh/BlendshapePropertyBinding.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{

// Drives skinned renderers over a two-bone arm and compares positions, bounds, buffers and device
// calls with values worked out by hand. SkinnedMeshRendererTest builds the bones, mesh and
// renderer; SkinOnCPU runs one skin record into an array, while the recording devices note draws
// and skinning calls. SkinnedMeshRendererManagerTest moves the renderer under the root bone, so
// that bones and renderer share one hierarchy and the manager can keep a record for it.
// GPUSkinningTest installs player settings for the device paths. A test that declares its own
// device must call DestroyAll before that device goes out of scope.
Transform& TransformOf(GameObject& object)
{
    return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
}

// Two bones: the root at (2, 0, 0) and its child one unit above it. Four vertices: one on each bone, one halfway
// between them, one off to the side of the child.
struct SkinnedMeshRendererTest : testing::Test
{
    void SetUp() override
    {
        root = Make("Root");
        child = Make("Child");
        TransformOf(*root).SetPosition(Vector3f(2, 0, 0));
        TransformOf(*child).SetParent(&TransformOf(*root), false);
        // The local offset puts the child at (2, 1, 0) in the world, the joint about which
        // BendChild turns it.
        TransformOf(*child).SetLocalPosition(Vector3f(0, 1, 0));
        mesh = NewTestMesh("Arm");
        FillTwoBoneArm(*mesh);

        GameObject* object = Make("Skinned");
        core::string error;
        renderer = static_cast<SkinnedMeshRenderer*>(AddComponentByName(*object, "SkinnedMeshRenderer", &error));
        // A fatal failure here skips the test body, but TearDown still runs and destroys what was
        // made so far.
        ASSERT_NE(renderer, nullptr) << error.c_str();
        renderer->SetMesh(mesh);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        // The order fixes the bone indices used by the mesh's weights: 0 is the root and 1 is the
        // child.
        bones.push_back(PPtr<Transform>(&TransformOf(*root)));
        bones.push_back(PPtr<Transform>(&TransformOf(*child)));
        renderer->SetBones(bones);
        // The root bone sets the space of the skinned positions, which is why the expected values
        // below have (2, 0, 0) taken off.
        renderer->SetRootBone(&TransformOf(*root));
    }
    void TearDown() override { DestroyAll(); }
    // While a device is installed, so that device buffers go with their owners.
    void DestroyAll()
    {
        // Children first: the root bone takes its child with it.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectWithRules(*it, true);
        // The emptied list and the null mesh make a second call do nothing. This is needed because
        // tests with a local device call DestroyAll themselves and TearDown calls it again.
        objects.clear();
        // The mesh goes last, after the renderers that use it.
        if (mesh != nullptr)
            DestroyTestObject(mesh);
        mesh = nullptr;
    }
    // The fixture owns the object. Entries stand in creation order, so a parent has to be made
    // before its children for the backward walk in DestroyAll to reach the children first.
    GameObject* Make(const char* name)
    {
        objects.push_back(CreateGameObjectWithComponents(core::string(name), "Transform", nullptr));
        return objects.back();
    }
    // A quarter turn about z: the z and w parts are the sine and cosine of the half angle, 45
    // degrees, both about 0.7071. It takes (x, y) to (-y, x).
    void BendChild() { TransformOf(*child).SetLocalRotation(Quaternionf(0, 0, 0.70710678f, 0.70710678f)); }
    // The renderer's skin record run into a CPU array: positions in root-bone space.
    std::vector<Vector3f> SkinOnCPU()
    {
        SkinMeshInfo* info = renderer->PrepareSkinJob();
        EXPECT_NE(info, nullptr);
        // EXPECT_NE does not leave the function, so null is caught here and gives an empty result,
        // which the callers' size checks then report.
        if (info == nullptr)
            return {};
        // One Vector3f per vertex is 12 bytes, so the array fits the job's output only while the
        // stride is 12, as checked next.
        std::vector<Vector3f> out(static_cast<size_t>(info->vertexCount));
        EXPECT_EQ(info->vertexStride, 12) << "positions alone in the skinned stream";
        info->destination = out.data();
        // SkinJob releases the record, so info must not be touched after this call.
        SkinJob(info);
        return out;
    }
    std::vector<GameObject*> objects;
    GameObject* root = nullptr;
    GameObject* child = nullptr;
    Mesh* mesh = nullptr;
    // Belongs to its game object in objects and is not destroyed separately, so the pointer must
    // not be used after DestroyAll.
    SkinnedMeshRenderer* renderer = nullptr;
};

// Compares each component within 1e-5, which leaves room for float rounding in the rotation. The
// text in what tells the vertices apart when one fails.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}
} // namespace

TEST_F(SkinnedMeshRendererTest, SkinnedPositionsOfABentChildMatchTheHandComputedOnes)
{
    BendChild();
    // Child rotated 90 degrees about z around (2, 1, 0); root-bone space subtracts the root's (2, 0, 0).
    const std::vector<Vector3f> skinned = SkinOnCPU();
    ASSERT_EQ(skinned.size(), 4u);
    ExpectNear(skinned[0], Vector3f(0, 0.5f, 0), "on the root");
    ExpectNear(skinned[1], Vector3f(-0.5f, 1, 0), "on the child: (0, 0.5) turned to (-0.5, 0)");
    ExpectNear(skinned[2], Vector3f(0, 1, 0), "halfway: both bones agree at the joint");
    // Vertex 3 starts at (3, 2, 0), which is (1, 1) from the joint at (2, 1). The turn makes that
    // (-1, 1), so the vertex lands at (1, 2) in the world and at (-1, 2) relative to the root.
    ExpectNear(skinned[3], Vector3f(-1, 2, 0), "beside the child: (1, 1) turned to (-1, 1)");

    // The same bones give the bounds in root-bone space, from the per-bone boxes.
    renderer->PrepareForUpdate();
    AABB bounds;
    ASSERT_TRUE(renderer->CalculateRootLocalBounds(bounds));
    // Bone 0's box covers x 0 and y 0.5 to 1. Bone 1's box, 0 to 1 in x and y, turns to x -1 to 0
    // and y 0 to 1, and the joint lifts it to y 1 to 2. Together they span (-1, 0.5) to (0, 2).
    ExpectNear(bounds.GetMin(), Vector3f(-1, 0.5f, 0), "bounds min");
    ExpectNear(bounds.GetMax(), Vector3f(0, 2, 0), "bounds max");
    // The world frame is the root bone's: its world bounds sit at x 1..2.
    const AABB& world = renderer->GetWorldAABB();
    EXPECT_NEAR(world.GetMin().x, 1.0f, 1e-5f);
    EXPECT_NEAR(world.GetMax().x, 2.0f, 1e-5f);
}

TEST_F(SkinnedMeshRendererTest, BonesPerVertexFollowQualityAndTheMeshsIndices)
{
    // Two indices per vertex in the mesh: a quality of 4 still gives 2.
    mesh->AddChannelWithFormat(kShaderChannelBlendIndices, kChannelFormatUInt32, 2);
    // The smaller of the quality and the mesh's own index count wins: 4 against 2 gives 2, and 1
    // against 2 gives 1.
    renderer->SetQuality(4);
    EXPECT_EQ(renderer->GetBonesPerVertex(true), 2);
    renderer->SetQuality(1);
    EXPECT_EQ(renderer->GetBonesPerVertex(true), 1);
    // Quality 0 without a quality level asked for: up to 4, so the mesh's 2.
    renderer->SetQuality(0);
    EXPECT_EQ(renderer->GetBonesPerVertex(false), 2);
}

TEST_F(SkinnedMeshRendererTest, OneOrTwoBonesPerVertexSkinWithTheirOwnInfluences)
{
    BendChild();
    // One bone: the halfway vertex follows its first bone (the root) alone.
    renderer->SetQuality(1);
    std::vector<Vector3f> skinned = SkinOnCPU();
    ASSERT_EQ(skinned.size(), 4u);
    ExpectNear(skinned[1], Vector3f(-0.5f, 1, 0), "one bone");
    // Vertex 2 lies on the joint itself, which the child's turn leaves in place, so losing its
    // second bone does not move it.
    ExpectNear(skinned[2], Vector3f(0, 1, 0), "one bone, the root's");
    // The new quality changes the influence layout that the next record reads: one bone takes 4
    // bytes per vertex and two bones take 16.
    renderer->SetQuality(2);
    skinned = SkinOnCPU();
    ASSERT_EQ(skinned.size(), 4u);
    ExpectNear(skinned[3], Vector3f(-1, 2, 0), "two bones");
}

TEST_F(SkinnedMeshRendererTest, BoneIndicesBeyondTheBindPosesAreNotSkinned)
{
    // Only the second vertex is wrong: its index 2 is one past the two bind poses, whose valid
    // indices are 0 and 1. A single such vertex is enough to refuse the whole mesh.
    const BoneWeights4 weights[4] = {
        {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {2, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    mesh->SetBoneWeights(weights, 4);
    LogCapture log;
    // A null record is the refusal. Since no job is made, there is nothing to release here.
    EXPECT_EQ(renderer->PrepareSkinJob(), nullptr);
    EXPECT_TRUE(log.Contains("Bone weights do not match bones.")) << log.Text();
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().resize_initialized(1, RenderNode{});
    RenderNodeParameters parameters;
    EXPECT_EQ(renderer->AddAsRenderNode(queue, parameters), -1) << "no node for a mesh that cannot be skinned";
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowToTheChannelsAndOnlyTrailingWeightsCount)
{
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    for (int i = 0; i < 8; ++i)
        shapes.channels.push_back(MeshBlendShapeChannel());
    EXPECT_TRUE(renderer->GetBlendShapeWeights().empty());
    // The first weight set sizes the list to all eight channels, not just to the six that index 5
    // would need.
    renderer->SetBlendShapeWeight(5, 30.0f);
    EXPECT_EQ(renderer->GetBlendShapeWeights().size(), 8u);
    EXPECT_EQ(renderer->GetBlendShapeWeight(5), 30.0f);
    // The count is one past the last active weight, so index 5 gives 6 although the weights before
    // it are zero.
    EXPECT_EQ(renderer->GetActiveBlendShapeCount(), 6);
    // If so small a weight counted as active, index 7 would raise the count to 8.
    renderer->SetBlendShapeWeight(7, 0.0001f);
    EXPECT_EQ(renderer->GetActiveBlendShapeCount(), 6) << "0.0001 is not active";
    {
        LogCapture log;
        // Index 8 is one past the end. The write is refused with a log message, the list does not
        // grow, and reading the same index gives 0.
        renderer->SetBlendShapeWeight(8, 1.0f);
        EXPECT_TRUE(log.Contains("Array index (8) is out of bounds (size=8)")) << log.Text();
        EXPECT_EQ(renderer->GetBlendShapeWeights().size(), 8u);
        EXPECT_EQ(renderer->GetBlendShapeWeight(8), 0.0f);
    }
    // Fewer channels than weights: only the mesh's channels count.
    shapes.channels.resize_uninitialized(4);
    // With four channels only the weights 0 to 3 are looked at, and all of them are zero. The 30
    // stored at index 5 no longer counts and reads as 0.
    EXPECT_EQ(renderer->GetActiveBlendShapeCount(), 0);
    EXPECT_EQ(renderer->GetBlendShapeWeight(5), 0.0f);
}

TEST_F(SkinnedMeshRendererTest, NodesDrawTheSkinnedBufferWhichLivesWhileItsSizeFits)
{
    DrawNotingDevice device;
    RenderNodeQueue queue(kMemRenderer);
    // The slot has to exist before the call, since the test then reads the node from element 0 of
    // this list.
    queue.GetNodes().resize_initialized(1, RenderNode{});
    RenderNodeParameters parameters;
    ASSERT_EQ(renderer->AddAsRenderNode(queue, parameters), 1);
    GfxBuffer* skinned = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(skinned, nullptr) << "skinned before its first draw";
    const RenderNode& node = queue.GetNode(0);
    ASSERT_NE(node.renderCallback, nullptr);
    // No render loop runs in this test, so it calls the node's callbacks by hand: the draw first
    // and the cleanup once the draws are done.
    node.renderCallback(queue.GetNodes().data(), 0, 1u << kShaderChannelVertex, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].firstStream, skinned);
    // The buffer holds the skinned positions in root-bone space.
    const auto* data = reinterpret_cast<const Vector3f*>(static_cast<GfxBufferNull*>(skinned)->m_Data.data());
    ExpectNear(data[3], Vector3f(1, 2, 0), "unbent: (3, 2) less the root's (2, 0)");
    node.cleanupCallback(queue, 0);

    // Same count and stride: kept. Another vertex count: made again.
    EXPECT_EQ(renderer->EnsureSkinnedVertexBuffer(), skinned);
    const Vector3f more[5] = {};
    mesh->SetVertices(more, 5);
    const BoneWeights4 weights[5] = {};
    // The weights are set again because skinning needs one influence record per vertex, and there
    // are now five vertices.
    mesh->SetBoneWeights(weights, 5);
    GfxBuffer* grown = renderer->EnsureSkinnedVertexBuffer();
    ASSERT_NE(grown, nullptr);
    // The size is compared instead of the pointer, because a new buffer may get the address of the
    // one just deleted. Five positions of 12 bytes make 60 bytes.
    EXPECT_EQ(static_cast<GfxBufferNull*>(grown)->m_Data.size(), 5u * 12u);
    // Has to happen before the local device is destroyed. TearDown would come too late for the
    // buffers it made.
    DestroyAll();
}

TEST_F(SkinnedMeshRendererTest, BecomingVisibleRequestsSkinningAndTheManagerSelectsVisibleOrOffscreenRenderers)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(renderer->IsInScene());
    // An index of 0 or more means that the manager lists the renderer. Disabling it further down
    // brings the index back to -1.
    EXPECT_GE(renderer->GetManagerIndex(), 0);
    dynamic_array<SkinnedMeshRenderer*> selected(kMemTempAlloc);
    manager->SelectRenderersToSkin(selected);
    EXPECT_TRUE(selected.empty()) << "invisible and not updating offscreen";
    renderer->BecameVisible();
    EXPECT_TRUE(renderer->IsSkinRequested());
    EXPECT_TRUE(manager->IsVisible(*renderer));
    manager->SelectRenderersToSkin(selected);
    ASSERT_EQ(selected.size(), 1u);
    renderer->BecameInvisible();
    renderer->SetUpdateWhenOffscreen(true);
    // The list still holds the entry from the selection before, so a size of 1 also shows that the
    // call replaces the contents and does not append.
    manager->SelectRenderersToSkin(selected);
    EXPECT_EQ(selected.size(), 1u);
    // A disabled renderer leaves the manager, so it is not selected even though it still asks for
    // offscreen updates.
    renderer->SetEnabled(false);
    EXPECT_EQ(renderer->GetManagerIndex(), -1);
    manager->SelectRenderersToSkin(selected);
    EXPECT_TRUE(selected.empty());
}

TEST_F(SkinnedMeshRendererTest, TheFramesStepSkinsOnlyVisibleOrOffscreenUpdatingRenderers)
{
    DrawNotingDevice device;
    SkinnedMeshRendererManager& manager = *GetSkinnedMeshRendererManagerPtr();
    // The renderer is neither visible nor updating offscreen, so this step computes its bounds but
    // makes no vertex buffer.
    manager.UpdateAllSkinnedMeshes();
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), nullptr) << "invisible: not skinned";
    EXPECT_FALSE(renderer->IsAABBDirty()) << "the bounds are prepared all the same";
    renderer->SetUpdateWhenOffscreen(true);
    BendChild();
    manager.UpdateAllSkinnedMeshes();
    EXPECT_TRUE(renderer->HasPendingFill()) << "skinned by a worker job";
    // The buffer's bytes may be read only after this wait, since a worker fills them.
    renderer->FinishPendingFill();
    EXPECT_FALSE(renderer->HasPendingFill());
    GfxBuffer* skinned = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(skinned, nullptr);
    const auto* data = reinterpret_cast<const Vector3f*>(static_cast<GfxBufferNull*>(skinned)->m_Data.data());
    ExpectNear(data[3], Vector3f(-1, 2, 0), "bent, in root-bone space");
    DestroyAll();
}

TEST_F(SkinnedMeshRendererTest, LastFramesSkinnedVerticesStayForTheMotionVectorPass)
{
    DrawNotingDevice device;
    SkinnedMeshRendererManager& manager = *GetSkinnedMeshRendererManagerPtr();
    // Makes every update skin this renderer without a camera having to see it, so that each
    // manager update below counts as one frame.
    renderer->SetUpdateWhenOffscreen(true);
    manager.UpdateAllSkinnedMeshes();
    // Two buffers take turns: the first frame writes this one, the second frame writes another,
    // and the third writes this one again. The previous buffer is the one not written in the
    // current frame.
    GfxBuffer* first = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(renderer->GetPreviousSkinnedVertexBuffer(), nullptr) << "one frame skinned: nothing before it";
    BendChild();
    manager.UpdateAllSkinnedMeshes();
    GfxBuffer* second = renderer->GetSkinnedVertexBuffer();
    ASSERT_NE(second, nullptr);
    // A fatal check, because the comparisons below mean nothing if both frames wrote to the same
    // buffer.
    ASSERT_NE(second, first) << "the second frame writes the other buffer";
    renderer->FinishPendingFill();
    EXPECT_EQ(renderer->GetPreviousSkinnedVertexBuffer(), first);
    // Vertex 3 sits off to the side of the child, so bending moves it clearly, from (1, 2, 0) to
    // (-1, 2, 0), and shows which frame a buffer holds.
    const auto Vertex3 = [](GfxBuffer* buffer)
    { return reinterpret_cast<const Vector3f*>(static_cast<GfxBufferNull*>(buffer)->m_Data.data())[3]; };
    ExpectNear(Vertex3(second), Vector3f(-1, 2, 0), "this frame: bent");
    ExpectNear(Vertex3(first), Vector3f(1, 2, 0), "last frame: straight");
    // The third frame writes the first buffer again.
    manager.UpdateAllSkinnedMeshes();
    // The buffer is being rewritten by a job, so the wait has to come before its contents are
    // compared.
    renderer->FinishPendingFill();
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), first);
    EXPECT_EQ(renderer->GetPreviousSkinnedVertexBuffer(), second);
    ExpectNear(Vertex3(first), Vector3f(-1, 2, 0), "rewritten with this frame's pose");

    // The node keeps last frame's positions: the motion-vector draw adds them as the last stream.
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().resize_initialized(1, RenderNode{});
    RenderNodeParameters parameters;
    ASSERT_EQ(renderer->AddAsRenderNode(queue, parameters), 1);
    const RenderNode& node = queue.GetNode(0);
    EXPECT_NE(node.renderData.rendererFlags & kRendererFlagKeepsLastFramePositions, 0u);
    ASSERT_NE(node.motionVectorCallback, nullptr);
    // The plain draw comes before the motion-vector draw, so draws[0] and draws[1] below stand for
    // them in this order.
    node.renderCallback(queue.GetNodes().data(), 0, 1u << kShaderChannelVertex, 0);
    node.motionVectorCallback(queue.GetNodes().data(), 0, 1u << kShaderChannelVertex, 0);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].firstStream, first);
    EXPECT_NE(device.draws[0].lastStream, second) << "the plain draw reads no previous positions";
    EXPECT_EQ(device.draws[1].firstStream, first);
    EXPECT_EQ(device.draws[1].lastStream, second);
    // This node is released before the queue slot is filled again for the case without motion
    // vectors.
    node.cleanupCallback(queue, 0);

    // Off: the previous buffer goes, the buffers stay in place and the node keeps no previous positions.
    renderer->SetSkinnedMotionVectors(false);
    EXPECT_EQ(renderer->GetPreviousSkinnedVertexBuffer(), nullptr);
    manager.UpdateAllSkinnedMeshes();
    // With no previous buffer to preserve, the update writes into the same buffer and does not
    // switch.
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), first);
    ASSERT_EQ(renderer->AddAsRenderNode(queue, parameters), 1);
    EXPECT_EQ(queue.GetNode(0).renderData.rendererFlags & kRendererFlagKeepsLastFramePositions, 0u);
    queue.GetNode(0).cleanupCallback(queue, 0);
    DestroyAll();
}

TEST_F(SkinnedMeshRendererTest, TheStoredFormKeepsTheFields)
{
    renderer->SetQuality(2);
    renderer->SetUpdateWhenOffscreen(true);
    // The channel must exist before the weight is set, because an index beyond the mesh's channels
    // is refused.
    mesh->GetBlendShapeData().channels.push_back(MeshBlendShapeChannel());
    renderer->SetBlendShapeWeight(0, 42.0f);
    GameObject* other = Make("Copy");
    core::string error;
    auto* copy = static_cast<SkinnedMeshRenderer*>(AddComponentByName(*other, "SkinnedMeshRenderer", &error));
    ASSERT_NE(copy, nullptr);
    // Writing and reading take the same flag, so that the reader expects exactly the layout the
    // writer produced.
    ReadObjectBytes(*copy, WriteObjectBytes(*renderer, kTransferSkipHierarchyLinks), kTransferSkipHierarchyLinks);
    // Brings the cached mesh in line with the reference just read, before GetCachedMesh and the
    // blend-shape weight are asked for.
    copy->UpdateCachedMesh();
    EXPECT_EQ(copy->GetQuality(), 2);
    EXPECT_TRUE(copy->GetUpdateWhenOffscreen());
    EXPECT_EQ(copy->GetCachedMesh(), mesh);
    ASSERT_EQ(copy->GetBones().size(), 2u);
    // Compares instance IDs: the copy must refer to the same child Transform, not to a duplicate
    // of it.
    EXPECT_EQ(copy->GetBones()[1].GetInstanceID(), TransformOf(*child).GetInstanceID());
    EXPECT_EQ(copy->GetActualRootBone(), &TransformOf(*root));
    EXPECT_EQ(copy->GetBlendShapeWeight(0), 42.0f);
    EXPECT_EQ(TypeOf<SkinnedMeshRenderer>()->persistentTypeID, kSkinnedMeshRendererClassID);
}

TEST_F(SkinnedMeshRendererTest, BlendShapeCurvesBindByChannelNameAndConvertPaths)
{
    const char* names[] = {"smile", "blink", "frown", "wink"};
    auto addChannels = [&](int count)
    {
        BlendShapeData& shapes = mesh->GetBlendShapeData();
        // Starting from an empty list lets the second call give exactly four channels and not add
        // to the earlier three.
        shapes.channels.clear();
        for (int i = 0; i < count; ++i)
        {
            MeshBlendShapeChannel channel;
            channel.name.Assign(names[i], kMemGeometry);
            // Each channel carries the CRC of its own name next to the name, so the two must be
            // set together.
            channel.nameHash = CRCDone(CRCFeed(CRCBegin(), names[i], std::strlen(names[i])));
            shapes.channels.push_back(channel);
        }
    };
    addChannels(3);
    BlendshapePropertyBinding binding;
    GenericBinding generic;
    EXPECT_FALSE(binding.GenerateBinding("blendshape.blink", false, generic)) << "the prefix is case-sensitive";
    EXPECT_FALSE(binding.GenerateBinding("blendShape.blink", true, generic)) << "no object-reference curves";
    ASSERT_TRUE(binding.GenerateBinding("blendShape.blink", false, generic));
    BoundCurve bound;
    bound.targetObject = renderer;
    EXPECT_EQ(binding.BindValue(*renderer, generic, bound), TypeOf<NonObjectType::Float>());
    // The bound data is the channel's index. The name blink is second in the list, so it is 1, and
    // SetFloatValue then writes weight 1.
    EXPECT_EQ(bound.bindingData, 1);
    binding.SetFloatValue(bound, 40.0f);
    EXPECT_EQ(renderer->GetBlendShapeWeight(1), 40.0f);
    EXPECT_EQ(binding.GetFloatValue(bound), 40.0f);
    // Generating a binding looks only at the path, so it succeeds for a channel that the mesh
    // lacks. The mismatch shows in BindValue, which returns null.
    ASSERT_TRUE(binding.GenerateBinding("blendShape.wink", false, generic));
    EXPECT_EQ(binding.BindValue(*renderer, generic, bound), nullptr) << "the mesh has no such channel";

    // Index 3 needs a fourth channel. With three there is no name to give, so the result is empty
    // until addChannels(4) adds wink.
    EXPECT_STREQ(binding.SerializedPropertyPathToCurveAttribute(*renderer, "m_BlendShapeWeights.Array.data[3]").c_str(), "");
    addChannels(4);
    EXPECT_STREQ(binding.SerializedPropertyPathToCurveAttribute(*renderer, "m_BlendShapeWeights.Array.data[3]").c_str(),
                 "blendShape.wink");
    EXPECT_STREQ(binding.SerializedPropertyPathToCurveAttribute(*renderer, "m_Materials.Array.data[0]").c_str(), "");
    // The reverse conversion does not consult the mesh: index 7 goes into the path although there
    // are only four channels.
    bound.bindingData = 7;
    EXPECT_STREQ(binding.CurveAttributeToSerializedPropertyPath(bound).c_str(), "m_BlendShapeWeights.Array.data[7]");
}

namespace
{
// These lists are globals because the registrar takes a plain function pointer, which cannot carry
// the test's own state.
std::vector<std::pair<const Type*, int32_t>> s_BlendshapeRegistrations;
std::vector<IAnimationBinding*> s_BlendshapeRegisteredBindings;
void RecordBlendshapeRegistration(const Type* type, int32_t bindingType, IAnimationBinding* binding)
{
    s_BlendshapeRegistrations.push_back({type, bindingType});
    s_BlendshapeRegisteredBindings.push_back(binding);
}
const AnimationBindingRegistrar kBlendshapeRecordingRegistrar = {&RecordBlendshapeRegistration};
} // namespace

TEST(BlendshapePropertyBindingRegistration, OneBindingIsMadeForSkinnedRenderersUnderType20OnlyWithTheAnimationSystem)
{
    // This binary has no animation system, so the class start-up made no binding.
    ASSERT_EQ(GetAnimationBindingRegistrar(), nullptr);
    ASSERT_EQ(GetBlendshapePropertyBinding(), nullptr);
    // Without a registrar this call leaves the binding null, so it is harmless in a program that
    // has no animation system.
    RegisterBlendshapePropertyBinding();
    EXPECT_EQ(GetBlendshapePropertyBinding(), nullptr) << "nothing to register with";

    s_BlendshapeRegistrations.clear();
    s_BlendshapeRegisteredBindings.clear();
    SetAnimationBindingRegistrar(&kBlendshapeRecordingRegistrar);
    RegisterBlendshapePropertyBinding();
    // The second call must add nothing: the recorded list below still has a single entry.
    RegisterBlendshapePropertyBinding();
    // The registrar is global, so it is taken out before the checks and no later test finds it
    // installed.
    SetAnimationBindingRegistrar(nullptr);
    const std::vector<std::pair<const Type*, int32_t>> expected = {{TypeOf<SkinnedMeshRenderer>(), 20}};
    EXPECT_EQ(s_BlendshapeRegistrations, expected) << "registered once";
    ASSERT_NE(GetBlendshapePropertyBinding(), nullptr);
    EXPECT_EQ(s_BlendshapeRegisteredBindings, std::vector<IAnimationBinding*>{GetBlendshapePropertyBinding()});
    // Puts the global binding back to null, the state this test expects at its start.
    UnregisterBlendshapePropertyBinding();
    EXPECT_EQ(GetBlendshapePropertyBinding(), nullptr);
}

TEST_F(SkinnedMeshRendererTest, TheRootBoneLookupAnswersTheMeshsRootBoneHashOnlyWhereASkinnedRendererIs)
{
    mesh->SetRootBoneNameHash(0x1234abcdu);
    // A result of 0 stands for no answer, whether the object has no skinned renderer or the
    // renderer has no mesh. The hash set here is therefore not zero.
    EXPECT_EQ(SkinnedMeshRootBoneNameHash(TransformOf(*renderer->GetGameObjectPtr())), 0x1234abcdu);
    EXPECT_EQ(SkinnedMeshRootBoneNameHash(TransformOf(*root)), 0u) << "no skinned renderer on the bone";
    renderer->SetMesh(nullptr);
    EXPECT_EQ(SkinnedMeshRootBoneNameHash(TransformOf(*renderer->GetGameObjectPtr())), 0u) << "no mesh";
}

namespace
{
// The renderers under the root bone, so that the bones and the renderers share one hierarchy.
struct SkinnedMeshRendererManagerTest : SkinnedMeshRendererTest
{
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        manager = GetSkinnedMeshRendererManagerPtr();
        ASSERT_NE(manager, nullptr);
        // The fixture's renderer starts as an object of its own. Moving it under the root bone
        // puts it in the bones' hierarchy, and as its local position is zero it sits where the
        // root bone is.
        TransformOf(*renderer->GetGameObjectPtr()).SetParent(&TransformOf(*root), false);
    }
    // The new renderer shares the mesh, the bones and the root bone of the first, so the manager
    // keys both by the same common root.
    SkinnedMeshRenderer* AddRenderer(const char* name)
    {
        GameObject* object = Make(name);
        TransformOf(*object).SetParent(&TransformOf(*root), false);
        core::string error;
        auto* added = static_cast<SkinnedMeshRenderer*>(AddComponentByName(*object, "SkinnedMeshRenderer", &error));
        EXPECT_NE(added, nullptr) << error.c_str();
        added->SetMesh(mesh);
        added->SetBones(renderer->GetBones());
        added->SetRootBone(&TransformOf(*root));
        return added;
    }
    // Both renderers cached under the root bone.
    void BuildBothRecords(SkinnedMeshRenderer* second)
    {
        // A fatal check returns only from this helper, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE in order to stop as well.
        ASSERT_NE(second, nullptr);
        manager->UpdateAllSkinnedMeshes();
        ASSERT_TRUE(manager->HasRecord(*renderer));
        ASSERT_TRUE(manager->HasRecord(*second));
    }
    // Asks the hierarchy whether the manager's root system is registered on the root bone's node.
    // This shows from outside whether some renderer's record still depends on that root.
    bool RootInterested()
    {
        const TransformAccess access = TransformOf(*root).GetTransformAccessUnsynced();
        return access.hierarchy->IsHierarchySystemInterested(access.nodeIndex, manager->GetRootSystem());
    }
    SkinnedMeshRendererManager* manager = nullptr;
};
} // namespace

TEST_F(SkinnedMeshRendererManagerTest, ARecordIsBuiltOnceTheBoundsAreKnownAndSkinsFromTheLiveHierarchy)
{
    EXPECT_FALSE(manager->HasRecord(*renderer));
    // Rebuilding alone is not enough, since a record needs known bounds. UpdateAllSkinnedMeshes
    // computes them and then builds it.
    manager->RebuildDirtyRecords();
    EXPECT_FALSE(manager->HasRecord(*renderer)) << "bounds not computed yet: served from the Transforms";
    manager->UpdateAllSkinnedMeshes();
    ASSERT_TRUE(manager->HasRecord(*renderer));
    EXPECT_TRUE(manager->IsTracked(*renderer)) << "it has a root bone";
    BendChild(); // a pose change keeps the record: it reads the local poses each time
    EXPECT_TRUE(manager->HasRecord(*renderer));
    const std::vector<Vector3f> skinned = SkinOnCPU();
    ASSERT_EQ(skinned.size(), 4u);
    ExpectNear(skinned[1], Vector3f(-0.5f, 1, 0), "on the child, from the record");
    ExpectNear(skinned[3], Vector3f(-1, 2, 0), "beside the child, from the record");
    // Handing over the very same bones still drops the record, so the call does not depend on the
    // list being different.
    renderer->SetBones(renderer->GetBones());
    EXPECT_FALSE(manager->HasRecord(*renderer)) << "new bones drop the record";
}

TEST_F(SkinnedMeshRendererManagerTest, BonesInTwoHierarchiesNeverGetARecordAndSkinFromTheirTransforms)
{
    // The second argument keeps the world position, so the child stays at (2, 1, 0) and the
    // expected vertex is the same as with a shared hierarchy.
    TransformOf(*child).SetParent(nullptr, true); // the child bone now tops a hierarchy of its own
    manager->UpdateAllSkinnedMeshes();
    // One update makes the bounds known, so a second one rules out a record that would merely come
    // a step later.
    manager->UpdateAllSkinnedMeshes();
    EXPECT_FALSE(manager->HasRecord(*renderer));
    EXPECT_FALSE(RootInterested());
    BendChild();
    const std::vector<Vector3f> skinned = SkinOnCPU();
    ASSERT_EQ(skinned.size(), 4u);
    ExpectNear(skinned[3], Vector3f(-1, 2, 0), "the same result on the main-thread path");
}

TEST_F(SkinnedMeshRendererManagerTest, RenderersUnderOneCommonRootShareItsInterestUntilTheLastLeaves)
{
    SkinnedMeshRenderer* second = AddRenderer("Second");
    ASSERT_NO_FATAL_FAILURE(BuildBothRecords(second));
    EXPECT_TRUE(RootInterested());
    // The interest is shared by the two renderers: it must outlive the first one to leave and end
    // with the second.
    renderer->SetEnabled(false);
    EXPECT_TRUE(RootInterested()) << "the second renderer still keys the root";
    second->SetEnabled(false);
    EXPECT_FALSE(RootInterested());
}

TEST_F(SkinnedMeshRendererManagerTest, AHierarchyChangeOfTheCommonRootInvalidatesEveryRendererKeyedByIt)
{
    SkinnedMeshRenderer* second = AddRenderer("Second");
    ASSERT_NO_FATAL_FAILURE(BuildBothRecords(second));
    // A new child of the root bone changes the root's children.
    GameObject* extra = Make("Extra");
    TransformOf(*extra).SetParent(&TransformOf(*root), false);
    // Checked with no update in between: the change itself drops the records at once, and the
    // interest in the root goes with them.
    EXPECT_FALSE(manager->HasRecord(*renderer));
    EXPECT_FALSE(manager->HasRecord(*second));
    EXPECT_FALSE(RootInterested());
    manager->UpdateAllSkinnedMeshes();
    EXPECT_TRUE(manager->HasRecord(*renderer)) << "rebuilt at the next update";
    EXPECT_TRUE(manager->HasRecord(*second));
    EXPECT_TRUE(RootInterested());
}

TEST_F(SkinnedMeshRendererManagerTest, AStorageChangeOfARenderersOwnNodeInvalidatesOnlyThatRenderer)
{
    SkinnedMeshRenderer* second = AddRenderer("Second");
    ASSERT_NO_FATAL_FAILURE(BuildBothRecords(second));
    const TransformAccess own = TransformOf(*renderer->GetGameObjectPtr()).GetTransformAccessUnsynced();
    ASSERT_TRUE(own.hierarchy->IsHierarchySystemInterested(own.nodeIndex, manager->GetRendererSystem()));
    // Reports a storage change for this one node by hand. Nothing in the hierarchy really changes,
    // so whatever is dropped is dropped because of the notice alone.
    GetTransformHierarchyChangeDispatch().DispatchNode(own.hierarchy, own.nodeIndex, kHierarchyChangeStorage);
    EXPECT_FALSE(manager->HasRecord(*renderer));
    // The interest in the renderer's own node ends together with its record.
    EXPECT_FALSE(own.hierarchy->IsHierarchySystemInterested(own.nodeIndex, manager->GetRendererSystem()));
    EXPECT_TRUE(manager->HasRecord(*second));
    EXPECT_TRUE(RootInterested()) << "the second renderer still keys the root";
}

namespace
{
// One full renderer update as the frame runs it: the before-update step, then the transform update.
void RunRendererUpdate()
{
    UpdateAllRenderers();
}

// Takes the translation out of the matrix the renderer has stored, so it shows whether a refresh
// took place and not where the Transform is now.
Vector3f WorldPosition(const Renderer& renderer)
{
    return renderer.GetWorldMatrixRaw().GetPosition();
}
} // namespace

TEST_F(SkinnedMeshRendererManagerTest, WithoutTrackedRenderersTheTransformUpdateHasNoBitSetsAndRefreshesOnlyTheChanged)
{
    renderer->SetRootBone(nullptr); // not visible, no offscreen updates, no root bone: nothing tracked
    // The first update computes the bounds and builds the record, which the next one needs to
    // refresh the renderer inside the transform job.
    RunRendererUpdate();
    ASSERT_FALSE(manager->IsTracked(*renderer));
    ASSERT_TRUE(manager->HasRecord(*renderer));

    TransformOf(*renderer->GetGameObjectPtr()).SetLocalPosition(Vector3f(0, 0, 3));
    RunRendererUpdate();
    const SkinnedTransformUpdateStats& stats = manager->GetLastTransformUpdateStats();
    EXPECT_FALSE(stats.jobBitSets);
    EXPECT_EQ(stats.listed, 0u) << "a valid record is refreshed in the transform job";
    EXPECT_EQ(stats.pending, 0u);
    // Without a root bone the renderer's own Transform is its frame: the parent at (2, 0, 0) plus
    // the local (0, 0, 3).
    ExpectNear(WorldPosition(*renderer), Vector3f(2, 0, 3), "its own transform is its root");

    // New bones drop the record and the bounds: the renderer is refreshed from the main thread's list.
    renderer->SetBones(renderer->GetBones());
    TransformOf(*renderer->GetGameObjectPtr()).SetLocalPosition(Vector3f(0, 0, 4));
    GetRendererUpdateManager().UpdateAll(GetRendererScene()); // without the before-update step, which builds bounds
    EXPECT_FALSE(manager->GetLastTransformUpdateStats().jobBitSets);
    // With no record the transform job cannot refresh the renderer, so it is put on the main
    // thread's list instead: one listed and none pending.
    EXPECT_EQ(manager->GetLastTransformUpdateStats().listed, 1u);
    EXPECT_EQ(manager->GetLastTransformUpdateStats().pending, 0u);
    ExpectNear(WorldPosition(*renderer), Vector3f(2, 0, 4), "refreshed on the main thread");
}

TEST_F(SkinnedMeshRendererManagerTest, ARendererRefreshedByATransformJobIsNotRefreshedAgainByThePendingPass)
{
    SkinnedMeshRenderer* second = AddRenderer("Second");
    RunRendererUpdate();
    ASSERT_TRUE(manager->IsTracked(*renderer)) << "both have the root bone";
    ASSERT_TRUE(manager->IsTracked(*second));

    TransformOf(*renderer->GetGameObjectPtr()).SetLocalPosition(Vector3f(0, 0, 3));
    RunRendererUpdate();
    const SkinnedTransformUpdateStats& stats = manager->GetLastTransformUpdateStats();
    EXPECT_TRUE(stats.jobBitSets);
    EXPECT_EQ(stats.listed, 0u);
    // Two renderers are tracked and one was already refreshed because its own transform changed,
    // so 2 - 1 = 1 is left for the pending pass.
    EXPECT_EQ(stats.pending, 1u) << "only the renderer whose transform did not change";
    EXPECT_FALSE(manager->IsPending(*renderer));
    EXPECT_FALSE(manager->IsPending(*second));

    RunRendererUpdate();
    // Nothing moved before this update, so no transform job took either renderer and both are left
    // to the pending pass.
    EXPECT_EQ(manager->GetLastTransformUpdateStats().pending, 2u) << "tracked renderers are refreshed every update";
}

TEST_F(SkinnedMeshRendererTest, ATrackedRendererFollowsItsRootBoneThoughItsOwnTransformStays)
{
    SkinnedMeshRendererManager& manager = *GetSkinnedMeshRendererManagerPtr();
    RunRendererUpdate();
    ExpectNear(WorldPosition(*renderer), Vector3f(2, 0, 0), "the root bone's position");
    // Only the root bone moves: the renderer's own transform reports no change.
    TransformOf(*root).SetPosition(Vector3f(5, 1, 0));
    RunRendererUpdate();
    // In this fixture the renderer is not a child of the root bone, so moving the bone really
    // leaves its transform unchanged. Being tracked is what gets it refreshed.
    EXPECT_EQ(manager.GetLastTransformUpdateStats().pending, 1u);
    ExpectNear(WorldPosition(*renderer), Vector3f(5, 1, 0), "refreshed by the pending pass");
}

// The transform update's group jobs run on the test environment's job system.
TEST_F(SkinnedMeshRendererManagerTest, TrackedRenderersRefreshedInGroupJobsTakeTheirBoundsFromTheBentBones)
{
    // The fixture's renderer and twenty more make 21, all with the same bones, so one expected box
    // serves every one of them.
    std::vector<SkinnedMeshRenderer*> all{renderer};
    for (int i = 0; i < 20; ++i)
        all.push_back(AddRenderer(("Extra " + std::to_string(i)).c_str()));
    for (SkinnedMeshRenderer* each : all)
        each->SetUpdateWhenOffscreen(true);
    RunRendererUpdate();
    for (SkinnedMeshRenderer* each : all)
        ASSERT_TRUE(manager->HasRecord(*each));

    // Only the child bone turns: no renderer's own transform changes, so the pending pass refreshes all of them.
    BendChild();
    RunRendererUpdate();
    // All 21 are tracked and none has moved its own transform, so the pending pass has to take
    // them all.
    EXPECT_EQ(manager->GetLastTransformUpdateStats().pending, all.size());
    // Bone 0 holds vertices 0 and 2 at (2, 0.5..1, 0); bone 1's box (0..1, 0..1, 0) in its space turns by 90 degrees
    // about z at (2, 1, 0) to x 1..2, y 1..2.
    for (SkinnedMeshRenderer* each : all)
    {
        const AABB& bounds = each->GetWorldAABB();
        // The two boxes together span x 1 to 2 and y 0.5 to 2, which gives the centre (1.5, 1.25)
        // and the half sizes (0.5, 0.75).
        ExpectNear(bounds.GetCenter(), Vector3f(1.5f, 1.25f, 0), "the centre of the bent bones' boxes");
        ExpectNear(bounds.GetExtent(), Vector3f(0.5f, 0.75f, 0), "the extents of the bent bones' boxes");
    }
}

namespace
{
// A layout handed out by the skinning device: the channel table it was asked for.
class SkinningTestLayout final : public VertexDeclaration
{
public:
    // Keeps its own copy of the table, which lets the device look up later which channels a
    // skinning call read.
    explicit SkinningTestLayout(const VertexChannelsInfo& table) : VertexDeclaration(table), channels(table) {}
    VertexChannelsInfo channels;
};

// A device that skins meshes itself: hands out pose buffers (unless told not to), keeps the uploaded matrices and
// records each skinning call with the layout it reads.
class SkinningRecordingDevice : public DrawNotingDevice
{
public:
    SkinningRecordingDevice() { GetGraphicsCaps().hasGPUSkinning = 1; }
    GfxBuffer* CreateGPUSkinPoseBuffer() override
    {
        // Null stands for a device that could not make the buffer, the case a test brings about by
        // clearing givePoseBuffers.
        if (!givePoseBuffers)
            return nullptr;
        GfxBufferDesc desc;
        // The size has no bearing on the tests, because UpdateSkinPoseBuffer records the matrices
        // on the device object and leaves this buffer alone.
        desc.size = 64;
        ++poseBuffersMade;
        return CreateBuffer(desc);
    }
    void DeleteGPUSkinPoseBuffer(GfxBuffer* buffer) override { DeleteBuffer(buffer); }
    // Copies 16 floats per bone, so the values remain after the caller's data is gone. Each upload
    // replaces the one before, and two bones give 32 floats.
    void UpdateSkinPoseBuffer(GfxBuffer* buffer, const void* poseData) override
    {
        (void)buffer;
        const auto* pose = static_cast<const GfxSkinPoseData*>(poseData);
        poses.assign(pose->matrices, pose->matrices + 16 * pose->boneCount);
    }
    void SkinOnGPU(const void* skinData) override
    {
        const auto* skin = static_cast<const GfxSkinOnGPUData*>(skinData);
        calls.push_back(*skin);
        // The cast is valid because this device's GetVertexDeclaration makes each layout as a
        // SkinningTestLayout. The channels are copied so that calls and layouts stay in step,
        // index for index.
        layouts.push_back(static_cast<SkinningTestLayout*>(skin->sourceLayout)->channels);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        // Every request makes a new layout, held until the device goes. Since the vector holds
        // pointers, its growth does not move a layout that was already handed out.
        made.push_back(std::make_unique<SkinningTestLayout>(channels));
        return made.back().get();
    }
    bool givePoseBuffers = true;
    int poseBuffersMade = 0;
    std::vector<float> poses;
    std::vector<GfxSkinOnGPUData> calls;
    std::vector<VertexChannelsInfo> layouts;
    std::vector<std::unique_ptr<SkinningTestLayout>> made;
};

// The skinned renderer fixture with the player settings installed, "gpuSkinning" as asked.
struct GPUSkinningTest : SkinnedMeshRendererTest
{
    void SetUp() override
    {
        SkinnedMeshRendererTest::SetUp();
        SetManagerInTable(kManagerPlayerSettings, &*settings);
    }
    void TearDown() override
    {
        // The renderers go first, while the settings are still installed. The table entry is
        // cleared after that and before the settings member is destroyed, so it does not outlive
        // what it points to.
        SkinnedMeshRendererTest::TearDown();
        SetManagerInTable(kManagerPlayerSettings, nullptr);
    }
    SettingsTestObject<PlayerSettings> settings;
};
} // namespace

TEST_F(GPUSkinningTest, TheDeviceSkinsOnlyWithTheSettingOnAndTheCapability)
{
    struct Case
    {
        bool setting;
        bool capability;
        bool gpu;
    };
    {
        // The inner scope ends the device's life before the last check, which then finds GPU
        // skinning off although the setting was left on.
        SkinningRecordingDevice device;
        for (const Case c :
             {Case{false, false, false}, Case{false, true, false}, Case{true, false, false}, Case{true, true, true}})
        {
            device.calls.clear();
            settings->gpuSkinning = c.setting;
            // Overrides the capability that the device's constructor turned on, so that all four
            // combinations run on one device.
            GetGraphicsCaps().hasGPUSkinning = c.capability ? 1 : 0;
            EXPECT_EQ(IsGPUSkinningEnabled(), c.gpu) << c.setting << c.capability;
            ASSERT_TRUE(renderer->SkinNow());
            EXPECT_EQ(device.calls.size(), c.gpu ? 1u : 0u) << c.setting << c.capability;
            // The descriptor shows who writes the buffer: 1 for the CPU and 3 for the device. The
            // first three cases leave it at 1, and only the last makes it 3.
            EXPECT_EQ(renderer->GetSkinnedVertexBuffer()->GetDesc().reserved[0], c.gpu ? 3u : 1u)
                << "a change of writer makes the skinned buffer again";
        }
        DestroyAll();
    }
    EXPECT_FALSE(IsGPUSkinningEnabled()) << "no device";
}

TEST_F(GPUSkinningTest, TheDeviceGetsThePoseTheBoneSlotsAndAFrameCount)
{
    SkinningRecordingDevice device;
    settings->gpuSkinning = true;
    BendChild();
    ASSERT_TRUE(renderer->CanSkinOnGPU());
    ASSERT_TRUE(renderer->SkinNow());
    ASSERT_EQ(device.calls.size(), 1u);
    // A reference into the device's list. The second SkinNow below adds an entry and may move the
    // storage, so call is not used after that.
    const GfxSkinOnGPUData& call = device.calls[0];
    EXPECT_EQ(call.pose, renderer->GetGPUSkinPoseBuffer());
    EXPECT_EQ(call.destination, renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(call.destination->GetDesc().reserved[0], 3u) << "written by the device's skinning";
    EXPECT_EQ(call.vertexCount, 4);
    EXPECT_EQ(call.bonesPerVertex, 4);
    EXPECT_EQ(call.channelFlags, 1u) << "positions only";
    EXPECT_TRUE(call.flush) << "alone: the last of its batch";
    ASSERT_GE(call.streamCount, 1);

    // The bone indices and weights sit in the texture coordinate 1 and 2 slots, nothing else but the position.
    const VertexChannelsInfo& layout = device.layouts[0];
    const ChannelInfo& indices = mesh->GetVertexData().GetChannel(kShaderChannelBlendIndices);
    const ChannelInfo& weights = mesh->GetVertexData().GetChannel(kShaderChannelBlendWeights);
    EXPECT_EQ(layout.channels[kShaderChannelTexCoord1].offset, indices.offset);
    EXPECT_EQ(layout.channels[kShaderChannelTexCoord1].format, indices.format);
    // The mask 7 takes the component count from the low bits of dimension. A count of 0, as
    // checked for the two blend channels, means the channel is absent.
    EXPECT_EQ(layout.channels[kShaderChannelTexCoord1].dimension & 7, 4);
    EXPECT_EQ(layout.channels[kShaderChannelTexCoord2].offset, weights.offset);
    EXPECT_EQ(layout.channels[kShaderChannelTexCoord2].format, weights.format);
    EXPECT_EQ(layout.channels[kShaderChannelBlendIndices].dimension & 7, 0);
    EXPECT_EQ(layout.channels[kShaderChannelBlendWeights].dimension & 7, 0);
    EXPECT_EQ(layout.channels[kShaderChannelVertex].dimension & 7, 3);

    // The uploaded pose is the CPU path's skin matrices: bone 1 turns (1, 1) beside the child to (-1, 1).
    ASSERT_EQ(device.poses.size(), 32u);
    Matrix4x4f child;
    std::copy(device.poses.begin() + 16, device.poses.end(), child.m_Data);
    // The input is vertex 3 where the mesh stores it, (3, 2, 0). One matrix takes it all the way
    // to root-bone space, to the same (-1, 2, 0) as on the CPU.
    ExpectNear(child.MultiplyPoint3(Vector3f(3, 2, 0)), Vector3f(-1, 2, 0), "bone 1 of the uploaded pose");

    EXPECT_EQ(device.GetFrameStats().m_Skinning.skinCalls, 1);
    EXPECT_EQ(device.GetFrameStats().m_Skinning.skinnedVertices, 4);
    device.GetFrameStats().ResetFrame();
    EXPECT_EQ(device.GetFrameStats().m_Skinning.skinCalls, 0);
    // ResetFrame clears the counts of the frame but leaves the running total.
    EXPECT_EQ(device.GetFrameStats().m_Skinning.skinCallsTotal, 1);

    // A second skin keeps the pose buffer and the skinned buffer.
    GfxBuffer* skinned = renderer->GetSkinnedVertexBuffer();
    ASSERT_TRUE(renderer->SkinNow());
    EXPECT_EQ(device.poseBuffersMade, 1);
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), skinned);
    DestroyAll();
}

namespace
{
// A device with compute skinning: records the shader's dispatches, the pose uploads and the compute buffer data.
class ComputeSkinningRecordingDevice : public DrawNotingDevice
{
public:
    ComputeSkinningRecordingDevice() { GetGraphicsCaps().hasComputeSkinning = 1; }
    // The arguments of one call as they came. The buffers are not owned here and may be deleted or
    // replaced after the call.
    struct Dispatch
    {
        GfxBuffer* source;
        GfxBuffer* skin;
        GfxBuffer* pose;
        GfxBuffer* output;
        int vertexCount;
        int bonesPerVertex;
        uint32_t channels;
    };
    void SkinOnGPUCompute(GfxBuffer* source, GfxBuffer* skin, GfxBuffer* pose, GfxBuffer* output, int vertexCount,
                          int bonesPerVertex, uint32_t channelMask) override
    {
        dispatches.push_back({source, skin, pose, output, vertexCount, bonesPerVertex, channelMask});
    }
    void UpdateSkinPoseBufferCompute(GfxBuffer* buffer, GfxRefCountedData* poseData, const void* bones, int boneCount,
                                     JobFence* fence) override
    {
        (void)buffer;
        (void)poseData;
        (void)fence;
        // Copies 16 floats per bone and replaces the previous upload, so poses holds the matrices
        // of the latest call.
        const float* values = static_cast<const float*>(bones);
        poses.assign(values, values + 16 * boneCount);
    }
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size, size_t offset) override
    {
        (void)offset;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Keyed by the buffer's ID, so the uploads of different buffers stay apart, and a later
        // upload to the same buffer replaces the earlier one.
        uploads[id.m_ID].assign(bytes, bytes + size);
    }
    std::vector<Dispatch> dispatches;
    std::vector<float> poses;
    std::map<uint32_t, std::vector<uint8_t>> uploads;
};
} // namespace

TEST_F(GPUSkinningTest, WithComputeSkinningTheShaderReadsThePoseTheInfluencesAndTheMeshStream)
{
    ComputeSkinningRecordingDevice device;
    settings->gpuSkinning = true;
    EXPECT_TRUE(IsGPUSkinningEnabled()) << "compute skinning alone is GPU skinning";
    BendChild();
    // Uploaded explicitly at this point, so that the stream the shader should read is known before
    // the renderer is skinned.
    mesh->CreateMesh();
    GfxBuffer* stream = mesh->GetSharedMeshRenderingData().m_Streams[0].buffer;
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetDesc().target, 5u) << "the skinned mesh's stream is compute-readable";
    EXPECT_NE(stream->GetDesc().computeBufferID, 0u);

    ASSERT_TRUE(renderer->SkinNow());
    ASSERT_EQ(device.dispatches.size(), 1u);
    const ComputeSkinningRecordingDevice::Dispatch& call = device.dispatches[0];
    EXPECT_EQ(call.source, stream);
    EXPECT_EQ(call.pose, renderer->GetComputeSkinPoseBuffer());
    EXPECT_EQ(call.output, renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(call.vertexCount, 4);
    EXPECT_EQ(call.bonesPerVertex, 4);
    EXPECT_EQ(call.channels, 1u) << "positions only";
    EXPECT_EQ(renderer->GetGPUSkinPoseBuffer(), nullptr) << "no transform-feedback pose";
    const GfxBufferDesc& pose = call.pose->GetDesc();
    // Two matrices of 64 bytes each.
    EXPECT_EQ(pose.size, 128u);
    EXPECT_EQ(pose.target, 4u);
    EXPECT_EQ(pose.stride, 64u);
    const GfxBufferDesc& skinned = call.output->GetDesc();
    EXPECT_EQ(skinned.target, 5u) << "vertex and compute";
    EXPECT_EQ(skinned.reserved[0], 0u);
    EXPECT_NE(skinned.computeBufferID, 0u);
    // The uploaded pose is the CPU path's skin matrices; the influences are the mesh's four-bone records.
    ASSERT_EQ(device.poses.size(), 32u);
    Matrix4x4f childPose;
    std::copy(device.poses.begin() + 16, device.poses.end(), childPose.m_Data);
    ExpectNear(childPose.MultiplyPoint3(Vector3f(3, 2, 0)), Vector3f(-1, 2, 0), "bone 1 of the uploaded pose");
    const std::vector<uint8_t>& influences = device.uploads[call.skin->GetDesc().computeBufferID];
    // Four vertices with a four-bone record of 32 bytes each, 128 bytes in all.
    ASSERT_EQ(influences.size(), 4u * 32u);
    EXPECT_EQ(std::memcmp(influences.data(), mesh->GetSkinInfluences(4), influences.size()), 0);

    // More bones: the pose buffer is made again under the same compute-buffer ID; the skinned buffer stays.
    const uint32_t poseID = pose.computeBufferID;
    // Copied out together with the ID above, because call and pose are references: the next skin
    // makes a new pose buffer and adds to the dispatch list, so neither may be read after it.
    GfxBuffer* skinnedBuffer = call.output;
    // The first two undo the bones' rest positions, (2, 0, 0) and (2, 1, 0). The third is there to
    // raise the bone count, and no vertex refers to it.
    Matrix4x4f poses[3];
    poses[0].SetTranslate(Vector3f(-2, 0, 0));
    poses[1].SetTranslate(Vector3f(-2, -1, 0));
    poses[2].SetIdentity();
    mesh->SetBindPoses(poses, 3);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    // The list needs as many entries as there are bind poses, so the root fills the third place
    // again.
    for (GameObject* bone : {root, child, root})
        bones.push_back(PPtr<Transform>(&TransformOf(*bone)));
    renderer->SetBones(bones);
    ASSERT_TRUE(renderer->SkinNow());
    ASSERT_EQ(device.dispatches.size(), 2u);
    // Three matrices of 64 bytes now need 192 bytes, which the earlier 128 could not hold.
    EXPECT_EQ(renderer->GetComputeSkinPoseBuffer()->GetDesc().size, 192u);
    EXPECT_EQ(renderer->GetComputeSkinPoseBuffer()->GetDesc().computeBufferID, poseID);
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), skinnedBuffer);
    DestroyAll();
}

TEST_F(GPUSkinningTest, WithoutAPoseBufferTheRendererIsNotSkinnedAndTriesAgain)
{
    SkinningRecordingDevice device;
    settings->gpuSkinning = true;
    device.givePoseBuffers = false;
    {
        LogCapture log;
        EXPECT_FALSE(renderer->SkinNow());
        EXPECT_TRUE(log.Contains("Failed to create GPU skin pose buffer!")) << log.Text();
    }
    // The failure comes before any skinning call reaches the device, and no skinned buffer is left
    // behind that a draw could pick up.
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), nullptr) << "nothing unwritten to draw from";
    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().resize_initialized(1, RenderNode{});
    RenderNodeParameters parameters;
    {
        LogCapture log;
        EXPECT_EQ(renderer->AddAsRenderNode(queue, parameters), -1) << "not skinned: no node";
        EXPECT_TRUE(log.Contains("Failed to create GPU skin pose buffer!")) << "tried again when queued";
    }
    // Nothing else is reset here, so the earlier failures must not have left the renderer in a
    // state that keeps it from skinning.
    device.givePoseBuffers = true;
    ASSERT_TRUE(renderer->SkinNow()) << "the next frame tries again";
    EXPECT_EQ(device.calls.size(), 1u);
    DestroyAll();
}

TEST_F(GPUSkinningTest, TheFramesStepSkinsBlendShapedRenderersOnTheCPUAndFlushesTheLastDeviceCall)
{
    SkinningRecordingDevice device;
    settings->gpuSkinning = true;
    // Three renderers of one mesh and bones; the middle one has an active blend shape.
    SkinnedMeshRenderer* renderers[3] = {renderer, nullptr, nullptr};
    for (int i = 1; i < 3; ++i)
    {
        core::string error;
        renderers[i] = static_cast<SkinnedMeshRenderer*>(AddComponentByName(*Make("Other"), "SkinnedMeshRenderer", &error));
        ASSERT_NE(renderers[i], nullptr) << error.c_str();
        renderers[i]->SetMesh(mesh);
        renderers[i]->SetBones(renderer->GetBones());
        renderers[i]->SetRootBone(&TransformOf(*root));
    }
    // The mesh is shared, so all three renderers gain the channel. Only the middle one gets a
    // weight, which is what rules out skinning by the device.
    mesh->GetBlendShapeData().channels.push_back(MeshBlendShapeChannel());
    renderers[1]->SetBlendShapeWeight(0, 50.0f);
    EXPECT_FALSE(renderers[1]->CanSkinOnGPU());
    for (SkinnedMeshRenderer* each : renderers)
        each->SetUpdateWhenOffscreen(true);

    GetSkinnedMeshRendererManagerPtr()->UpdateAllSkinnedMeshes();
    // Three renderers give two device calls: the middle one is skinned on the CPU and does not
    // break the order of the other two.
    ASSERT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[0].destination, renderers[0]->GetSkinnedVertexBuffer());
    // Only the final device call carries the flush, so the earlier one must leave it off even
    // though a CPU renderer comes between them.
    EXPECT_FALSE(device.calls[0].flush);
    EXPECT_EQ(device.calls[1].destination, renderers[2]->GetSkinnedVertexBuffer());
    EXPECT_TRUE(device.calls[1].flush) << "the last call of the batch runs the device's queue";
    ASSERT_NE(renderers[1]->GetSkinnedVertexBuffer(), nullptr) << "skinned on the CPU";
    EXPECT_EQ(renderers[1]->GetSkinnedVertexBuffer()->GetDesc().reserved[0], 1u) << "dynamic: rewritten every frame";

    // The setting turned off: the same renderer goes to the CPU and its buffer is made for CPU writes.
    device.calls.clear();
    settings->gpuSkinning = false;
    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    // A list with only the first renderer, passed straight to the skinning step, leaves the other
    // two out of this part.
    list.push_back(renderer);
    SkinnedMeshRendererManager::SkinRenderers(list);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer()->GetDesc().reserved[0], 1u);
    // The CPU path may still be filling the buffer in a job, so the wait comes before its bytes
    // are read.
    renderer->FinishPendingFill();
    const auto* data =
        reinterpret_cast<const Vector3f*>(static_cast<GfxBufferNull*>(renderer->GetSkinnedVertexBuffer())->m_Data.data());
    ExpectNear(data[3], Vector3f(1, 2, 0), "unbent, in root-bone space");
    DestroyAll();
}
