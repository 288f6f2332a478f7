// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The physics steps inside the real player loop: frames of the default loop with the time manager's fixed steps
// drive the simulation, the write-back and the interpolation of a sphere dropped onto a box ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/PlayerLifecycle/SceneHousekeeping.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// The object model with the physics classes, started the way the engine starts them.
class PhysicsPlayerLoopEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Types are registered first and initialised together at the end. The classes'
        // initialisation also creates the physics kit objects, which the fixture's SetUp checks
        // for.
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterPhysicsClasses();
        InitializeRegisteredClasses();
    }
    void TearDown() override
    {
        // The loops go before the classes are cleaned up, and the kit is checked before the
        // general clean-up runs.
        FreePlayerLoops();
        GetTypeRegistry().CallCleanupClass();
        // The physics manager's class clean-up released every kit object.
        EXPECT_FALSE(IsPhysicsKitLoaded());
        EXPECT_EQ(GetPhysicsKit().scene, nullptr);
        EXPECT_EQ(GetPhysicsKit().foundation, nullptr);
        ExecuteCleanup();
    }
};
// The initialiser of this variable registers the environment before main runs the tests. The test
// framework owns the object and deletes it, so nothing here may do so.
const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new PhysicsPlayerLoopEnvironment);

void UpdateTime()
{
    GetTimeManager().Update();
}

Transform& TransformOf(GameObject& object)
{
    return *static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()));
}

template <class T> T& Get(GameObject& object)
{
    return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>()));
}

class PhysicsPlayerLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsPhysicsKitLoaded()) << "the physics manager's class start-up made the kit objects";
        // The job system is there before the manager is made and goes after it is deleted, so the
        // manager has it for its whole life.
        m_JobSystem.emplace(2);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPhysics, m_Manager);
        // The kit's scene outlives each case, and earlier cases change its gravity.
        m_Manager->SetGravity(Vector3f(0, -9.81f, 0));
        // The player's time step and world-playing question; the physics steps filled their own slots.
        PlayerLoopCallbacks::Get().stepFunctions[kInitializationPlayerUpdateTime] = &UpdateTime;
        SetPhysicsWorldPlayingQuery(&IsWorldPlayingThisFrame);
    }
    void TearDown() override
    {
        // Objects are destroyed in reverse order of creation. The list holds IDs and not pointers,
        // so an object that a test or its parent's destruction already removed is simply not found
        // and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = FindObjectInInstanceIDMap(*it))
                DestroyObjectWithRules(object, true);
        PlayerLoopCallbacks::Get().stepFunctions[kInitializationPlayerUpdateTime] = nullptr;
        SetPhysicsWorldPlayingQuery(nullptr);
        // The table entry is cleared before the manager is deleted, so that a lookup can't return
        // a dead object.
        SetManagerInTable(kManagerPhysics, nullptr);
        DeleteObjectInstance(m_Manager);
        m_JobSystem.reset();
    }
    GameObject* Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        // Noted before anything else is done with the object, so TearDown finds it even if the
        // test stops early.
        m_Objects.push_back(object->GetInstanceID());
        // The position is set before the components are added, so that bodies and colliders start
        // out in the right place.
        TransformOf(*object).SetPosition(position);
        for (const char* component : components)
            AddComponentsByName(*object, component, nullptr);
        return object;
    }

    TimeManagerTestWorld m_World;
    PhysicsManager* m_Manager = nullptr;
    std::vector<InstanceID> m_Objects;
    std::optional<TestJobSystemScope> m_JobSystem;
};

TEST_F(PhysicsPlayerLoopTest, ASphereDropsOntoABoxGroundAndRestsInTheRealLoop)
{
    GameObject* ground = Make("Ground", Vector3f(0, 0, 0), {"BoxCollider"});
    // The ground is 1 thick and centred at 0, so its top is at 0.5. A sphere of radius 0.5 comes
    // to rest with its centre at 1.
    Get<BoxCollider>(*ground).SetSize(Vector3f(20, 1, 20));
    GameObject* ball = Make("Ball", Vector3f(0, 4, 0), {"Rigidbody", "SphereCollider"});
    // Three units to the side, so that the two spheres, each 1 wide, can't touch.
    GameObject* smooth = Make("Smooth", Vector3f(3, 4, 0), {"Rigidbody", "SphereCollider"});
    Get<Rigidbody>(*smooth).SetInterpolation(1);

    const float fixedStep = m_World.Time().GetFixedDeltaTime();
    float lowest = 4.0f;
    double lastStepTime = 0.0;
    int framesWithNewStep = 0;
    bool smoothBetweenSteps = false;
    // 240 frames of 1/60 second are 4 seconds. The fall from 4 to 1 takes sqrt(2 * 3 / 9.81),
    // about 0.78 seconds or 47 frames, which leaves over 3 seconds to settle.
    for (int frame = 0; frame < 240; ++frame)
    {
        m_World.Clock().Advance(1.0 / 60.0);
        PlayerLoop();
        const float y = TransformOf(*ball).GetPosition().y;
        lowest = std::min(lowest, y);
        // The time changes when a frame ran at least one fixed step. A frame with several steps
        // counts once, and a frame without a step doesn't count.
        if (m_Manager->GetLastSimulationTime() != lastStepTime)
        {
            lastStepTime = m_Manager->GetLastSimulationTime();
            ++framesWithNewStep;
        }
        // While falling, the interpolating sphere is shown behind its simulated pose (between two steps).
        Vector3f simulated;
        Quaternionf rotation;
        Get<Rigidbody>(*smooth).GetGlobalPose(simulated, rotation);
        // The window, frames 6 to 29, lies after the start and well before the landing near frame
        // 47. The falling sphere is shown higher than its simulated pose, as the display lags
        // behind; one such frame is enough.
        if (frame > 5 && frame < 30 && TransformOf(*smooth).GetPosition().y > simulated.y + 1e-4f)
            smoothBetweenSteps = true;
    }
    EXPECT_EQ(m_Manager->GetLastSimulationStep(), fixedStep);
    // Over 4 seconds this needs a fixed step shorter than 4 / 150, about 0.027 seconds.
    EXPECT_GT(framesWithNewStep, 150) << "fixed steps ran inside the loop's FixedUpdate phase";
    EXPECT_NEAR(TransformOf(*ball).GetPosition().y, 1.0f, 0.05f);
    // The lowest height is taken over the frames, so a sphere that sank in and was pushed out
    // again would fail here although its final height is right.
    EXPECT_GT(lowest, 0.9f) << "the sphere never sank into the ground";
    EXPECT_NEAR(Get<Rigidbody>(*ball).GetVelocity().y, 0.0f, 0.05f);
    EXPECT_TRUE(smoothBetweenSteps);
    EXPECT_NEAR(TransformOf(*smooth).GetPosition().y, 1.0f, 0.05f);
}

TEST_F(PhysicsPlayerLoopTest, AScriptMoveOfABodyBetweenFramesReachesTheKitBeforeTheNextStep)
{
    // Without gravity the height changes just by the move below. The next test's SetUp sets
    // gravity again.
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject* ball = Make("Ball", Vector3f(0, 0, 0), {"Rigidbody", "SphereCollider"});
    Get<Rigidbody>(*ball).SetVelocity(Vector3f(1, 0, 0));
    for (int frame = 0; frame < 10; ++frame)
    {
        m_World.Clock().Advance(1.0 / 60.0);
        PlayerLoop();
    }
    // The move also takes x back to 0. Ten frames at speed 1 had brought it to roughly 0.17, and
    // one more frame adds only a few hundredths at most. The upper bound of 0.1 therefore fails if
    // the body went on from its old place.
    TransformOf(*ball).SetPosition(Vector3f(0, 10, 0));
    m_World.Clock().Advance(1.0 / 60.0);
    PlayerLoop();
    EXPECT_NEAR(TransformOf(*ball).GetPosition().y, 10.0f, 1e-4f) << "the step started from the moved transform";
    // Above 0 means that the velocity survived the move and that a step ran in this frame.
    EXPECT_GT(TransformOf(*ball).GetPosition().x, 0.0f);
    EXPECT_LT(TransformOf(*ball).GetPosition().x, 0.1f);
}
} // namespace

// The kit's scene outlives scene loads: the clean-up after a load gives it the manager's settings again.
TEST_F(PhysicsPlayerLoopTest, TheCleanupAfterASceneLoadAppliesTheManagersSettingsToTheKitScene)
{
    physkit::Scene& scene = *GetPhysicsKit().scene;
    // Written straight to the scene, past the manager, which still holds its own values.
    scene.setGravity(physkit::Vec3(0, -1, 0));
    scene.setBounceThresholdVelocity(7.0f);
    CleanupAfterSceneLoad();
    // Exact equality is right here, as the value is handed over and not computed.
    EXPECT_EQ(scene.getGravity().y, -9.81f);
    EXPECT_EQ(scene.getGravity().x, 0.0f);
    EXPECT_EQ(scene.getBounceThresholdVelocity(), m_Manager->GetBounceThreshold());
}
