// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/PhysicsKitSetup.h"

#include <gtest/gtest.h>
#include <optional>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitController.h"
#include "Platform/PhysicsKit/KitFoundation.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestJobSystem.h"

namespace
{
// Builds the four filter words the way the shader reads them: layer and report bits, low half of
// the collider's address, shape bits, high half. An address of 0x7F1234567890 gives 0x34567890 in
// the second word and 0x7F12 in the fourth.
physkit::FilterData Data(uint32_t layerAndReports, const void* collider, uint32_t bits)
{
    const uint64_t address = reinterpret_cast<uint64_t>(collider);
    return physkit::FilterData{layerAndReports, uint32_t(address), bits, uint32_t(address >> 32)};
}

// Answers the same for both orders, so a test case does not depend on which shape the shader names
// first.
bool IgnoreLayers3And5(int a, int b)
{
    return (a == 3 && b == 5) || (a == 5 && b == 3);
}

// These two lend their addresses as collider identities; their values are not read.
int s_IgnoredA = 0, s_IgnoredB = 0;
bool IgnoreThePair(const void* a, const void* b)
{
    return (a == &s_IgnoredA && b == &s_IgnoredB) || (a == &s_IgnoredB && b == &s_IgnoredA);
}

class KitStartUp : public testing::Test
{
protected:
    // Each case starts from a fresh kit and leaves one loaded, as the test environment's class hook does.
    void SetUp() override
    {
        // The job system is up before the kit is created, and TearDown ends it after the kit has
        // been built again, so both kit calls find it running.
        m_JobSystem.emplace(2);
        CleanupPhysicsKit();
        InitializePhysicsKit();
    }
    void TearDown() override
    {
        // A case may have shut the kit down already, as the first one does, so the clean-up has to
        // accept a kit that is not loaded.
        CleanupPhysicsKit();
        InitializePhysicsKit();
        m_JobSystem.reset();
    }
    // Held in an optional so that its lifetime follows SetUp and TearDown and not the construction
    // of the fixture.
    std::optional<TestJobSystemScope> m_JobSystem;
};
} // namespace

TEST_F(KitStartUp, CreatesTheKitObjectsAndTheStartUpSceneAndShutdownReleasesThem)
{
    const PhysicsKitObjects& kit = GetPhysicsKit();
    ASSERT_TRUE(IsPhysicsKitLoaded());
    EXPECT_TRUE(kit.initialized);
    ASSERT_NE(kit.scene, nullptr);
    EXPECT_NE(kit.cooking, nullptr);
    EXPECT_NE(kit.controllerManager, nullptr);
    // Both warning kinds are masked out at the foundation, the same two the error stream drops
    // when they are reported to it.
    EXPECT_EQ(kit.foundation->getErrorLevel() & (physkit::ErrorCode::kDebugWarning | physkit::ErrorCode::kPerfWarning), 0u);
    EXPECT_FLOAT_EQ(kit.cooking->getParams().skinWidth, 0.025f);
    EXPECT_FLOAT_EQ(kit.cooking->getParams().areaTestEpsilon, 0.06f);
    EXPECT_EQ(kit.scene->getGravity(), physkit::Vec3(0, -9.81f, 0));
    EXPECT_EQ(kit.scene->getSolverBatchSize(), 32u);
    EXPECT_EQ(kit.scene->getFlags(), physkit::SceneFlag::kEnableCCD | physkit::SceneFlag::kEnablePCM);
    EXPECT_EQ(kit.scene->getBroadPhaseType(), physkit::BroadPhaseType::kSweepAndPrune);
    // One material is expected and one is fetched. If the count were 0, the pointer below would
    // stay null, hence the assertion.
    ASSERT_EQ(kit.physics->getNbMaterials(), 1u);
    physkit::Material* first = nullptr;
    kit.physics->getMaterials(&first, 1);
    EXPECT_EQ(first, kit.defaultMaterial);
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 1.0f);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 1.0f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.01f);
    // From here on the kit is asked for again through its accessor, and the foundation is checked
    // too, as it is the kit's outermost object.
    CleanupPhysicsKit();
    EXPECT_FALSE(IsPhysicsKitLoaded());
    EXPECT_EQ(GetPhysicsKit().scene, nullptr);
    EXPECT_EQ(physkit::getFoundation(), nullptr);
}

TEST_F(KitStartUp, RecreatedSceneTakesTheManagerSettings)
{
    // The start-up scene has to go first; the kit holds one scene, and the new one takes its
    // place.
    ReleasePhysicsScene();
    physkit::Scene* scene = CreatePhysicsScene(true, false, 1, 3, AABB(Vector3f(0, 0, 0), Vector3f(250, 250, 250)), 8);
    ASSERT_NE(scene, nullptr);
    // Compared with the start-up scene, PCM is gone while adaptive force and both kinematic pair
    // flags are added. Continuous detection stays on without being asked for.
    EXPECT_EQ(scene->getFlags(), physkit::SceneFlag::kEnableCCD | physkit::SceneFlag::kAdaptiveForce |
                                     physkit::SceneFlag::kEnableKinematicPairs | physkit::SceneFlag::kEnableKinematicStaticPairs);
    EXPECT_EQ(scene->getBroadPhaseType(), physkit::BroadPhaseType::kMultiBoxPruning);
    // Eight subdivisions cut the world bounds into a grid of 8 * 8 = 64 regions.
    EXPECT_EQ(scene->getNbBroadPhaseRegions(), 64u);
    EXPECT_EQ(GetPhysicsKit().physics->getNbMaterials(), 1u) << "the default material is reused";
    EXPECT_EQ(&GetPhysicsKit().controllerManager->getScene(), scene) << "the controller manager follows the scene";
}

TEST_F(KitStartUp, ASphereFallsAndRestsWithStepsRunOnTheJobSystem)
{
    const PhysicsKitObjects& kit = GetPhysicsKit();
    // The half height of 0.5 around y -0.5 puts the ground's surface at y 0, so a ball of radius
    // 0.5 rests with its centre at y 0.5.
    physkit::RigidStatic* ground = kit.physics->createRigidStatic(physkit::Transform(physkit::Vec3(0, -0.5f, 0)));
    ground->createShape(physkit::BoxGeometry(5, 0.5f, 5), *kit.defaultMaterial);
    kit.scene->addActor(*ground);
    physkit::RigidDynamic* ball = kit.physics->createRigidDynamic(physkit::Transform(physkit::Vec3(0, 2, 0)));
    ball->createShape(physkit::SphereGeometry(0.5f), *kit.defaultMaterial);
    physkit::RigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
    kit.scene->addActor(*ball);
    CompletionTask completion;
    // 120 steps of 1/60 make 2 seconds. The fall of 1.5 units takes about 0.55 of them, and the
    // rest is left for the ball to settle.
    for (int i = 0; i < 120; ++i)
    {
        // The task is used again for each step, so it is set up anew before every simulate call.
        completion.Init(*kit.scene);
        ASSERT_TRUE(kit.scene->simulate(1.0f / 60.0f, &completion));
        // Gives up the test's own reference, so the task can run once the step's work is done.
        // While it is held, the wait below would not end.
        completion.removeReference();
        EXPECT_TRUE(completion.WaitForCompletion());
        // The results must be fetched before the next simulate call, as a kit scene accepts one
        // step at a time.
        ASSERT_TRUE(kit.scene->fetchResults(true));
    }
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.5f, 0.001f);
    ball->release();
    ground->release();
}

TEST(CompletionTask, WaitReturnsAtOnceWhenTheTaskAlreadyRan)
{
    CompletionTask task;
    // Run by hand, without Init or a scene, so the wait finds a finished task and must return
    // instead of blocking.
    task.run();
    EXPECT_TRUE(task.IsDone());
    EXPECT_TRUE(task.WaitForCompletion());
    EXPECT_STREQ(task.getName(), "Completion Task");
}

TEST(PhysicsFilterShader, DecidesPairsAndFlagsFromTheFilterWords)
{
    PhysicsLayerIgnoreQuery engineLayers = nullptr;
    PhysicsColliderIgnoreQuery engineColliders = nullptr;
    GetPhysicsFilterQueries(engineLayers, engineColliders);
    SetPhysicsFilterQueries(IgnoreLayers3And5, IgnoreThePair);
    using physkit::FilterResult;
    namespace PF = physkit::PairFlag;
    const uint32_t dynamicAttr = physkit::FilterObjectAttribute::kRigidDynamic;
    const uint32_t triggerAttr = dynamicAttr | physkit::FilterObjectAttribute::kTrigger;
    // Two distinct addresses that are not on the ignored pair's list.
    int a = 0, b = 0;
    struct Case
    {
        const char* name;
        uint32_t attr0;
        physkit::FilterData d0;
        uint32_t attr1;
        physkit::FilterData d1;
        FilterResult result;
        uint32_t flags;
    };
    // Report bits sit above the low byte of the first word and reach the pair flags shifted down
    // by 8. In the second case 0x21400 gives 0x214 and 0x800 gives 0x8, together 0x21C, while the
    // 1 in the low byte is the layer. Bit 0x20 suppresses a pair if both sides carry it, and bit
    // 0x10 if one side does.
    const Case cases[] = {
        {"plain contact", dynamicAttr, Data(0, &a, 2), dynamicAttr, Data(0, &b, 1), FilterResult::kKeep, PF::kContactDefault},
        {"report bits of both", dynamicAttr, Data(0x21400 | 1, &a, 2), dynamicAttr, Data(0x800, &b, 1), FilterResult::kKeep,
         PF::kContactDefault | 0x21C},
        {"trigger", triggerAttr, Data(0, &a, 2), dynamicAttr, Data(0, &b, 2), FilterResult::kKeep, PF::kTriggerDefault},
        {"collisions off", dynamicAttr, Data(0, &a, 2 | 0x10), dynamicAttr, Data(0, &b, 1), FilterResult::kSuppress, 0},
        {"both meshes", dynamicAttr, Data(0, &a, 0x20 | 1), dynamicAttr, Data(0, &b, 0x20 | 1), FilterResult::kSuppress, 0},
        {"one mesh", dynamicAttr, Data(0, &a, 2), dynamicAttr, Data(0, &b, 0x20 | 1), FilterResult::kKeep, PF::kContactDefault},
        {"ignored layers", dynamicAttr, Data(3, &a, 2), dynamicAttr, Data(5, &b, 1), FilterResult::kSuppress, 0},
        {"ignored colliders", dynamicAttr, Data(0, &s_IgnoredA, 2), dynamicAttr, Data(0, &s_IgnoredB, 1), FilterResult::kSuppress,
         0},
        {"continuous against static", dynamicAttr, Data(0, &a, 2 | 4), dynamicAttr, Data(0, &b, 1), FilterResult::kKeep,
         PF::kContactDefault | PF::kDetectCCDContact},
        {"continuous bit against dynamic only", dynamicAttr, Data(0, &a, 2 | 8), dynamicAttr, Data(0, &b, 1), FilterResult::kKeep,
         PF::kContactDefault},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t flags = 0;
        EXPECT_EQ(PhysicsSimulationFilterShader(c.attr0, c.d0, c.attr1, c.d1, flags, nullptr), c.result);
        // Flags are compared for kept pairs; for a suppressed pair the result alone is the
        // decision, and the 0 in its row is a filler.
        if (c.result == FilterResult::kKeep)
        {
            EXPECT_EQ(flags, c.flags);
        }
    }
    SetPhysicsFilterQueries(engineLayers, engineColliders);
}
