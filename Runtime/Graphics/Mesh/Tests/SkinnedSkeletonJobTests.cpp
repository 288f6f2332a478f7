// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Skinned renderers driven by an Animator skeleton: binding to the Animator above them through the animation
// interface, the skeleton job scheduled after the Animator's evaluation on a worker, its matrices against the
// ones computed on the main thread from bone transforms, and unbinding when the Animator clears its bindings.
// The animation module is stood in for by a skeleton of world matrices that an "evaluation" job writes.
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/AnimationInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr uint32_t kSkeletonRootHash = 0x1001;
constexpr uint32_t kSkeletonChildHash = 0x2002;

// The evaluated skeleton: world matrices per node, written by the evaluation job.
Matrix4x4f s_SkeletonWorld[2];

void EvaluateSkeletonJob(void*)
{
    s_SkeletonWorld[0].SetTranslate(Vector3f(2, 0, 0));
    Matrix4x4f child;
    child.SetTR(Vector3f(0, 1, 0), Quaternionf(0, 0, 0.70710678f, 0.70710678f));
    s_SkeletonWorld[1] = s_SkeletonWorld[0];
    s_SkeletonWorld[1].MultiplyBy(child);
}

// The animation module's job as the interface describes it: raw, node i's matrix; else relative to the root
// node's translation and rotation (no scale in these poses), times the bind pose.
void SkeletonStandInSkinMatrixJob(void* userData)
{
    auto* data = static_cast<SkinMatrixJobData*>(userData);
    Matrix4x4f rootInverse;
    Matrix4x4f::InvertFull(s_SkeletonWorld[data->rootBoneNode], rootInverse);
    for (int32_t i = 0; i < data->boneCount; ++i)
    {
        Matrix4x4f out = s_SkeletonWorld[data->boneNodes[i]];
        if (data->raw == 0)
        {
            out = rootInverse;
            out.MultiplyBy(s_SkeletonWorld[data->boneNodes[i]]);
            if (data->meshData != nullptr)
                out.MultiplyBy(data->meshData->bindPoses[i]);
        }
        std::memcpy(data->output + i * 16, out.m_Data, sizeof(out.m_Data));
    }
    if (data->freeWhenDone == 0)
        return;
    if (SkinMeshData* poses = data->meshData; poses != nullptr && poses->refCount.fetch_sub(1) == 1)
        poses->destroy(poses);
    data->~SkinMatrixJobData();
    FreeMemory(data, kMemTempJobAlloc);
}

class SkeletonStandInAnimation final : public IAnimation
{
public:
    bool GetSkeletonBoneIndices(Animator&, const uint32_t* hashes, int32_t count, int16_t* out) override
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (hashes[i] != kSkeletonRootHash && hashes[i] != kSkeletonChildHash)
                return false;
            out[i] = hashes[i] == kSkeletonRootHash ? 0 : 1;
        }
        return true;
    }
    void RegisterAnimationBinding(const Type*, int32_t, IAnimationBinding*) override {}
    JobFence* GetAnimatorSkinningFence(Animator&) override { return &evaluation; }
    IAnimatedPropertyEvaluator* CreatePropertyEvaluator(const AnimatedPropertyCurve*, size_t, VelmirObject*) override
    {
        return nullptr;
    }
    void DestroyPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) override { *evaluator = nullptr; }
    JobFence evaluation;
};

Transform& SkeletonTransformOf(GameObject& object)
{
    return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
}

// The two-bone arm of the skinned renderer tests twice: one renderer under an Animator without bone transforms,
// one with the bones as transforms posed like the skeleton.
struct SkinnedSkeletonJobTest : testing::Test
{
    void SetUp() override
    {
        SetKinoraAnimation(&animation);
        SetSkinMatrixJob(&SkeletonStandInSkinMatrixJob);
        std::memset(static_cast<void*>(s_SkeletonWorld), 0, sizeof(s_SkeletonWorld));
        mesh = NewTestMesh("Arm");
        FillTwoBoneArm(*mesh);
        const uint32_t hashes[2] = {kSkeletonRootHash, kSkeletonChildHash};
        mesh->SetBoneNameHashes(hashes, 2);
        mesh->SetRootBoneNameHash(kSkeletonRootHash);

        rig = Make("Rig", "Animator");
        GameObject* body = Make("Body", nullptr);
        SkeletonTransformOf(*body).SetParent(&SkeletonTransformOf(*rig), false);
        driven = AddRenderer(*body);
        driven->SetMesh(mesh);

        // The same pose from bone transforms.
        GameObject* root = Make("Root", nullptr);
        GameObject* child = Make("Child", nullptr);
        SkeletonTransformOf(*root).SetPosition(Vector3f(2, 0, 0));
        SkeletonTransformOf(*child).SetParent(&SkeletonTransformOf(*root), false);
        SkeletonTransformOf(*child).SetLocalPosition(Vector3f(0, 1, 0));
        SkeletonTransformOf(*child).SetLocalRotation(Quaternionf(0, 0, 0.70710678f, 0.70710678f));
        boned = AddRenderer(*Make("Boned", nullptr));
        boned->SetMesh(mesh);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(&SkeletonTransformOf(*root)));
        bones.push_back(PPtr<Transform>(&SkeletonTransformOf(*child)));
        boned->SetBones(bones);
        boned->SetRootBone(&SkeletonTransformOf(*root));
    }
    void TearDown() override
    {
        SyncFence(animation.evaluation);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectWithRules(*it, true);
        if (mesh != nullptr)
            DestroyTestObject(mesh);
        SetSkinMatrixJob(nullptr);
        SetKinoraAnimation(nullptr);
    }
    GameObject* Make(const char* name, const char* extra)
    {
        objects.push_back(CreateGameObjectWithComponents(core::string(name), "Transform", extra, nullptr));
        return objects.back();
    }
    SkinnedMeshRenderer* AddRenderer(GameObject& object)
    {
        core::string error;
        auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentByName(object, "SkinnedMeshRenderer", &error));
        EXPECT_NE(renderer, nullptr) << error.c_str();
        return renderer;
    }
    // The Animator's evaluation, still running on a worker when the skinning is scheduled.
    void StartEvaluation() { ScheduleJob(&animation.evaluation, &EvaluateSkeletonJob, nullptr); }

    SkeletonStandInAnimation animation;
    std::vector<GameObject*> objects;
    GameObject* rig = nullptr;
    Mesh* mesh = nullptr;
    SkinnedMeshRenderer* driven = nullptr;
    SkinnedMeshRenderer* boned = nullptr;
};

void SkeletonExpectSameMatrix(const Matrix4x4f& actual, const Matrix4x4f& expected, int bone)
{
    for (int e = 0; e < 16; ++e)
        EXPECT_NEAR(actual.m_Data[e], expected.m_Data[e], 1e-5f) << "bone " << bone << " element " << e;
}
} // namespace

TEST_F(SkinnedSkeletonJobTest, TheSkeletonJobAfterTheEvaluationGivesTheMatricesOfTheBoneTransforms)
{
    ASSERT_TRUE(driven->IsSkeletonDriven());
    ASSERT_FALSE(boned->IsSkeletonDriven());
    StartEvaluation();
    alignas(16) Matrix4x4f fromJob[2];
    JobFence fence;
    ASSERT_TRUE(driven->ScheduleBoneMatrices(fence, fromJob, 2));
    EXPECT_NE(driven->GetBoundAnimator(), nullptr);
    EXPECT_EQ(driven->GetRootSkeletonIndex(), 0);
    ASSERT_EQ(driven->GetSkeletonBoneIndices().size(), 2u);
    EXPECT_EQ(driven->GetSkeletonBoneIndices()[1], 1);
    ASSERT_TRUE(fence.HasGroup()) << "computed in a job";
    SyncFence(fence);

    alignas(16) Matrix4x4f fromTransforms[2];
    JobFence none;
    ASSERT_TRUE(boned->ScheduleBoneMatrices(none, fromTransforms, 2));
    EXPECT_FALSE(none.HasGroup()) << "bone transforms: computed here";
    for (int bone = 0; bone < 2; ++bone)
        SkeletonExpectSameMatrix(fromJob[bone], fromTransforms[bone], bone);
}

TEST_F(SkinnedSkeletonJobTest, ACPUSkinRecordWaitsForItsSkeletonJobAndSkinsAsTheBoneTransformsDo)
{
    StartEvaluation();
    SkinMeshInfo* info = driven->PrepareSkinJob();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->dependency.HasGroup());
    std::vector<Vector3f> fromJob(4);
    info->destination = fromJob.data();
    SkinJob(info); // waits for the skeleton job, which waited for the evaluation

    SkinMeshInfo* reference = boned->PrepareSkinJob();
    ASSERT_NE(reference, nullptr);
    std::vector<Vector3f> fromTransforms(4);
    reference->destination = fromTransforms.data();
    SkinJob(reference);
    const Vector3f expected[4] = {Vector3f(0, 0.5f, 0), Vector3f(-0.5f, 1, 0), Vector3f(0, 1, 0), Vector3f(-1, 2, 0)};
    for (size_t v = 0; v < 4; ++v)
    {
        EXPECT_NEAR(fromJob[v].x, expected[v].x, 1e-5f) << "vertex " << v;
        EXPECT_NEAR(fromJob[v].y, expected[v].y, 1e-5f) << "vertex " << v;
        EXPECT_NEAR(fromJob[v].z, expected[v].z, 1e-5f) << "vertex " << v;
        EXPECT_NEAR(fromTransforms[v].x, fromJob[v].x, 1e-5f) << "vertex " << v;
        EXPECT_NEAR(fromTransforms[v].y, fromJob[v].y, 1e-5f) << "vertex " << v;
    }
}

TEST_F(SkinnedSkeletonJobTest, TheBoundsComeFromTheSkeletonsOwnMatrices)
{
    StartEvaluation();
    driven->PrepareForUpdate(); // waits for the evaluation before it reads the skeleton
    boned->PrepareForUpdate();
    ASSERT_FALSE(driven->IsAABBDirty());
    // The skeleton renderer's bounds are in its own space (no root bone, at the origin); the boned one's in its
    // root bone's at (2, 0, 0): the same box two units apart.
    const AABB& fromSkeleton = driven->GetLocalAABB();
    const AABB& fromTransforms = boned->GetLocalAABB();
    const Vector3f expectedMin(1, 0.5f, 0), expectedMax(2, 2, 0);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(fromSkeleton.GetMin()[axis], expectedMin[axis], 1e-5f) << "axis " << axis;
        EXPECT_NEAR(fromSkeleton.GetMax()[axis], expectedMax[axis], 1e-5f) << "axis " << axis;
        const float shift = axis == 0 ? 2.0f : 0.0f;
        EXPECT_NEAR(fromTransforms.GetMin()[axis] + shift, expectedMin[axis], 1e-5f) << "axis " << axis;
        EXPECT_NEAR(fromTransforms.GetMax()[axis] + shift, expectedMax[axis], 1e-5f) << "axis " << axis;
    }
}

TEST_F(SkinnedSkeletonJobTest, ABoundSkeletonRendererIsCachedUnderItsAnimatorUnlessItsBoundsFollowTheSkeleton)
{
    SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManagerPtr();
    ASSERT_NE(manager, nullptr);
    StartEvaluation();
    manager->UpdateAllSkinnedMeshes(); // the bounds, taken from the skeleton, bind the renderer
    ASSERT_NE(driven->GetBoundAnimator(), nullptr);
    ASSERT_TRUE(manager->HasRecord(*driven));
    const TransformAccess rigAccess = SkeletonTransformOf(*rig).GetTransformAccessUnsynced();
    EXPECT_TRUE(rigAccess.hierarchy->IsHierarchySystemInterested(rigAccess.nodeIndex, manager->GetRootSystem()))
        << "keyed by the Animator's node";

    // The skin matrices still come from the skeleton, as the bone transforms give them (the driven renderer's root
    // is its own transform, at the origin).
    alignas(16) Matrix4x4f fromSkeleton[2];
    alignas(16) Matrix4x4f fromTransforms[2];
    ASSERT_TRUE(driven->ComputeBoneMatrices(fromSkeleton, 2));
    ASSERT_TRUE(boned->CalculateSkinMatrices(Matrix4x4f::identity, fromTransforms, 2));
    for (int bone = 0; bone < 2; ++bone)
        SkeletonExpectSameMatrix(fromSkeleton[bone], fromTransforms[bone], bone);

    // Moved, it is refreshed in the transform job on a worker, not from the main thread's list (the first update
    // refreshes every new renderer, among them the boned one, whose bones lie in other hierarchies).
    UpdateAllRenderers();
    SkeletonTransformOf(*driven->GetGameObjectPtr()).SetLocalPosition(Vector3f(0, 0, 3));
    UpdateAllRenderers();
    EXPECT_EQ(manager->GetLastTransformUpdateStats().listed, 0u);
    const Vector3f position = driven->GetWorldMatrixRaw().GetPosition();
    EXPECT_NEAR(position.z, 3.0f, 1e-5f) << "its own transform is its root";

    rig->FindComponentOfType(TypeOf<SkinningTestAnimator>())->NotifyEventListeners(3);
    EXPECT_FALSE(manager->HasRecord(*driven)) << "unbinding drops the record";
    EXPECT_FALSE(rigAccess.hierarchy->IsHierarchySystemInterested(rigAccess.nodeIndex, manager->GetRootSystem()));

    // Bounds that follow the skeleton wait for the Animator's evaluation: the main thread's path.
    driven->SetUpdateWhenOffscreen(true);
    StartEvaluation();
    manager->UpdateAllSkinnedMeshes();
    ASSERT_NE(driven->GetBoundAnimator(), nullptr);
    EXPECT_FALSE(manager->HasRecord(*driven));
}

TEST_F(SkinnedSkeletonJobTest, TheAnimatorClearingItsBindingsOrDyingUnbindsTheRenderer)
{
    alignas(16) Matrix4x4f matrices[2];
    JobFence fence;
    ASSERT_TRUE(driven->ScheduleBoneMatrices(fence, matrices, 2));
    ASSERT_NE(driven->GetBoundAnimator(), nullptr);
    rig->FindComponentOfType(TypeOf<SkinningTestAnimator>())->NotifyEventListeners(3);
    EXPECT_EQ(driven->GetBoundAnimator(), nullptr);
    EXPECT_TRUE(driven->GetSkeletonBoneIndices().empty());
    EXPECT_TRUE(fence.HasGroup());
    // Asked again, it binds again.
    ASSERT_TRUE(driven->ScheduleBoneMatrices(fence, matrices, 2));
    EXPECT_NE(driven->GetBoundAnimator(), nullptr);
    // The Animator destroyed: let go of, and nothing bound any more.
    DestroyObjectWithRules(rig->FindComponentOfType(TypeOf<SkinningTestAnimator>()), true);
    EXPECT_EQ(driven->GetBoundAnimator(), nullptr);
    EXPECT_FALSE(driven->ScheduleBoneMatrices(fence, matrices, 2));
}

TEST_F(SkinnedSkeletonJobTest, WithoutAnAnimatorOrWithBonesThatDoNotMatchNothingIsSkinned)
{
    // Bone hashes that do not match the bind poses.
    const uint32_t one = kSkeletonRootHash;
    mesh->SetBoneNameHashes(&one, 1);
    driven->UpdateCachedMesh();
    {
        LogCapture log;
        EXPECT_EQ(driven->PrepareSkinJob(), nullptr);
        EXPECT_TRUE(log.Contains("Bones do not match bindpose.")) << log.Text();
        EXPECT_EQ(driven->GetBoundAnimator(), nullptr);
    }
    // No Animator above the renderer.
    const uint32_t hashes[2] = {kSkeletonRootHash, kSkeletonChildHash};
    mesh->SetBoneNameHashes(hashes, 2);
    SkeletonTransformOf(*driven->GetGameObjectPtr()).SetParent(nullptr, false);
    driven->UpdateCachedMesh();
    EXPECT_EQ(driven->PrepareSkinJob(), nullptr);
    EXPECT_EQ(driven->GetBoundAnimator(), nullptr);
    // No skeleton job installed.
    SkeletonTransformOf(*driven->GetGameObjectPtr()).SetParent(&SkeletonTransformOf(*rig), false);
    SetSkinMatrixJob(nullptr);
    EXPECT_EQ(driven->PrepareSkinJob(), nullptr);
}

TEST_F(SkinnedSkeletonJobTest, TheFramesSkinningRunsOnWorkersAfterTheSkeletonAndIsDoneBeforeTheDraw)
{
    DrawNotingDevice device;
    driven->SetUpdateWhenOffscreen(true);
    boned->SetUpdateWhenOffscreen(true);
    StartEvaluation();
    // Evaluation, then the skeleton job, then the skinning job, all on workers.
    GetSkinnedMeshRendererManagerPtr()->UpdateAllSkinnedMeshes();
    EXPECT_TRUE(driven->HasPendingFill());
    driven->FinishPendingFill();
    boned->FinishPendingFill();
    const auto Positions = [](const SkinnedMeshRenderer& renderer)
    { return reinterpret_cast<const Vector3f*>(static_cast<GfxBufferNull*>(renderer.GetSkinnedVertexBuffer())->m_Data.data()); };
    ASSERT_NE(driven->GetSkinnedVertexBuffer(), nullptr);
    ASSERT_NE(boned->GetSkinnedVertexBuffer(), nullptr);
    for (int v = 0; v < 4; ++v)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(Positions(*driven)[v][axis], Positions(*boned)[v][axis], 1e-5f) << "vertex " << v << " axis " << axis;
    EXPECT_NEAR(Positions(*driven)[3].x, -1.0f, 1e-5f) << "beside the child: (1, 1) turned to (-1, 1)";
    driven->SetEnabled(false); // leaves the scene before the device goes
    boned->SetEnabled(false);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectWithRules(*it, true);
    objects.clear();
    DestroyTestObject(mesh); // its device buffers too, while the device is there
    mesh = nullptr;
}
