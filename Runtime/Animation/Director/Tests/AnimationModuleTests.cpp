// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation module's start-up and shutdown, the skeleton bone lookup of skinned meshes and the skin matrix job.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/Animation/Director/AnimationModule.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace AnimationModuleTests
{
namespace
{
TEST(AnimationModuleTest, StartUpInstallsTheAnimationRuntimeAndShutdownRemovesIt)
{
    // Beginning with a shutdown makes the first checks independent of what ran earlier in the
    // executable.
    AnimationModuleShutdown();
    EXPECT_EQ(GetKinoraAnimation(), nullptr);
    EXPECT_EQ(GetSkinMatrixJob(), nullptr);
    EXPECT_FALSE(EngineCallbacks::Get().scriptClassResolved.IsRegistered(&CacheAnimationScriptClassFlags));

    AnimationModuleStartup();
    EXPECT_NE(dynamic_cast<KinoraAnimation*>(GetKinoraAnimation()), nullptr);
    EXPECT_EQ(GetSkinMatrixJob(), &SkinMatrixJob);
    EXPECT_TRUE(EngineCallbacks::Get().scriptClassResolved.IsRegistered(&CacheAnimationScriptClassFlags));

    // The test ends with the animation runtime removed, so later tests cannot count on an
    // installed one; the bone test below makes its own KinoraAnimation.
    AnimationModuleShutdown();
    EXPECT_EQ(GetKinoraAnimation(), nullptr);
    EXPECT_EQ(GetSkinMatrixJob(), nullptr);
    EXPECT_FALSE(EngineCallbacks::Get().scriptClassResolved.IsRegistered(&CacheAnimationScriptClassFlags));
}

TEST(AnimationModuleTest, TheModuleHandsTheSixConstraintsWithTheirTransformToTheRegistry)
{
    RegisterAnimationModule();
    const RuntimeModuleDescriptor& descriptor = GetStaticRuntimeModule(kRuntimeModuleAnimation).descriptor;
    // The pointers are compared, not the contents: the descriptor refers to the module's own
    // table, which must therefore outlive the registry's use of it.
    EXPECT_EQ(descriptor.typePairs, GetAnimationModuleTypeList()->typePairs);
    ASSERT_EQ(descriptor.typePairCount, 6u);
    const Type* constraints[] = {TypeOf<PositionConstraint>(), TypeOf<RotationConstraint>(), TypeOf<ScaleConstraint>(),
                                 TypeOf<ParentConstraint>(),   TypeOf<AimConstraint>(),      TypeOf<LookAtConstraint>()};
    // The pairs are compared by index, so their order is part of the expectation; reordering the
    // module's list fails this test.
    for (size_t i = 0; i < std::size(constraints); ++i)
    {
        EXPECT_EQ(descriptor.typePairs[i].type, constraints[i]) << i;
        EXPECT_EQ(descriptor.typePairs[i].requiredType, TypeOf<Transform>()) << i;
    }
}

// An Animator makes its graph in the director: each test gets a fresh director manager.
class SkeletonBoneTest : public DirectorTests::DirectorTest
{
};

TEST_F(SkeletonBoneTest, AnAnimatorThatKeepsItsTransformsHasNoSkeletonBonesForSkinnedMeshes)
{
    GameObject* gameObject = CreateGameObject(core::string("Model"), true, 0, "Transform", "Animator", nullptr);
    auto* animator = static_cast<Animator*>(gameObject->FindComponentOfType(TypeOf<Animator>()));
    // The case only means something while the Animator still has its transforms, hence the hard
    // assertion.
    ASSERT_TRUE(animator->GetHasTransformHierarchy());
    KinoraAnimation animation;
    const uint32_t bones[1] = {1234u};
    // The 7 is a marker: on failure the function must leave the caller's array as it was.
    int16_t nodes[1] = {7};
    EXPECT_FALSE(animation.GetSkeletonBoneIndices(*animator, bones, 1, nodes));
    EXPECT_EQ(nodes[0], 7) << "nothing is written";
    DestroyObjectWithRules(gameObject, true);
}

// A mesh data record that counts its destruction instead of freeing itself.
struct CountingMeshData
{
    // Must stay the first member: CountDestruction receives the address of this field and casts it
    // back to the whole record.
    SkinMeshData data;
    int destroyed = 0;
};

void CountDestruction(SkinMeshData* data)
{
    ++reinterpret_cast<CountingMeshData*>(data)->destroyed;
}

// Builds a job record the way a caller hands one over. The job releases it when done, so a test
// must not read or free it after calling SkinMatrixJob.
SkinMatrixJobData* NewJobData(SkinMeshData* mesh, int32_t boneCount, float* output)
{
    // The memory comes from the temporary job allocator and the record is constructed in place, to
    // match the release done by the job; an object on the stack could not be used with
    // freeWhenDone set.
    void* memory = AllocateMemory(sizeof(SkinMatrixJobData), alignof(SkinMatrixJobData), kMemTempJobAlloc, 0, __FILE__, __LINE__);
    auto* data = new (memory) SkinMatrixJobData();
    data->meshData = mesh;
    data->boneCount = boneCount;
    data->output = output;
    data->freeWhenDone = 1;
    return data;
}

TEST(SkinMatrixJobTest, WithoutAnimatedPoseEveryMatrixIsTheIdentityAndTheDataIsReleased)
{
    CountingMeshData mesh;
    mesh.data.destroy = &CountDestruction;
    alignas(16) float output[2 * 16];
    // Filled with 5 so that the zeros of the identity are seen to be written and not merely left
    // over.
    std::fill(std::begin(output), std::end(output), 5.0f);
    const uint16_t bones[2] = {0, 1};
    SkinMatrixJobData* data = NewJobData(&mesh.data, 2, output);
    data->boneNodes = bones;
    LogCapture log;
    SkinMatrixJob(data);
    EXPECT_TRUE(log.Contains("no animated pose. thread failure.")) << log.Text();
    // In a 4 by 4 matrix stored as 16 floats the diagonal is at 0, 5, 10 and 15, the multiples of
    // 5.
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(output[m * 16 + i], i % 5 == 0 ? 1.0f : 0.0f) << "matrix " << m << " element " << i;
    // The mesh data had a single reference, so even the path without a pose must drop it, or the
    // data would leak.
    EXPECT_EQ(mesh.destroyed, 1);
}

TEST(SkinMatrixJobTest, AMeshOfZeroBonesWritesNothingAndStillReleasesItsData)
{
    CountingMeshData mesh;
    mesh.data.destroy = &CountDestruction;
    mesh.data.refCount = 2; // the renderer keeps one reference
    // The output is null, so a write for zero bones would fault.
    SkinMatrixJob(NewJobData(&mesh.data, 0, nullptr));
    // The job drops one reference, from 2 to 1, and the data lives on. The second job drops the
    // last one, and only then does destroy run, exactly once.
    EXPECT_EQ(mesh.destroyed, 0);
    EXPECT_EQ(mesh.data.refCount.load(), 1);
    SkinMatrixJob(NewJobData(&mesh.data, 0, nullptr));
    EXPECT_EQ(mesh.destroyed, 1);
}
} // namespace
} // namespace AnimationModuleTests
