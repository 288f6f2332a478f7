// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/PhysicsManager.h"

#include <cstring>

#include <gtest/gtest.h>
#include <optional>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestJobSystem.h"

namespace
{
// Stand-ins for older stored layouts of the manager (root type "PhysicsManager", older versions and names).
struct StoredVersion1
{
    // Differs from the default of 2, so the value read back must have come from the stored data.
    // The same holds for the trigger flag, which is on by default.
    float bounce = 7.0f;
    // Above the upper limit of 255, while the velocity count of 0 lies below the lower limit of 1,
    // so one read covers both ends of the clamp.
    int32_t solverIterations = 300;
    int32_t velocityIterations = 0;
    bool raycastsHitTriggers = false;
    static const char* GetTypeString() { return "PhysicsManager"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        // These strings are the keys of the stored layout. They have to stay exactly as spelled,
        // even where the current name of the setting differs.
        transfer.Transfer(bounce, "m_BounceTreshold");
        transfer.Transfer(solverIterations, "m_SolverIterationCount");
        transfer.Transfer(velocityIterations, "m_SolverVelocityIterations");
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        // Three 4-byte values and a bool make 13 bytes, and the alignment pads them to 16.
        transfer.Align();
    }
};

struct StoredVersion3
{
    // The value differs from the default of 1. Version 3 stores it under a different key than
    // version 1, so this covers the second name.
    int32_t velocityIterations = 9;
    bool enablePCM = false;
    static const char* GetTypeString() { return "PhysicsManager"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(velocityIterations, "m_SolverVelocityIterationCount");
        // A bool in this layout; the manager turns it into its contacts generation number.
        transfer.Transfer(enablePCM, "m_EnablePCM");
        transfer.Align();
    }
};

// Asks for another step from inside a contact report, the situation Simulate must refuse. Counting
// the reports lets the test see that the callback really ran. The remaining callbacks are empty
// because the interface requires them.
class ReentrantStep : public physkit::SimulationEventCallback
{
public:
    void onConstraintBreak(physkit::ConstraintInfo*, uint32_t) override {}
    void onWake(physkit::Actor**, uint32_t) override {}
    void onSleep(physkit::Actor**, uint32_t) override {}
    void onContact(const physkit::ContactPairHeader&, const physkit::ContactPair*, uint32_t) override
    {
        ++contacts;
        GetPhysicsManager().Simulate(0.02f);
    }
    void onTrigger(physkit::TriggerPair*, uint32_t) override {}
    int contacts = 0;
};

// Creates a manager for each case and enters it in the manager table, where GetPhysicsManager
// finds it. The kit and its scene are shared between cases, so changes to them must be undone or
// set again by the case that needs them.
class PhysicsManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_JobSystem.emplace(2);
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                      kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPhysics, m_Manager);
    }
    void TearDown() override
    {
        // The table entry is cleared before the object is deleted, so that it does not point to a
        // deleted manager. The job system goes last, after the object that may use it.
        SetManagerInTable(kManagerPhysics, nullptr);
        DeleteObjectInstance(m_Manager);
        m_JobSystem.reset();
    }
    PhysicsManager& Manager() { return *m_Manager; }

private:
    PhysicsManager* m_Manager = nullptr;
    std::optional<TestJobSystemScope> m_JobSystem;
};
} // namespace

TEST_F(PhysicsManagerTest, StartsWithTheDefaultsOfTheSettingsTable)
{
    ASSERT_TRUE(IsPhysicsKitLoaded()) << "the class hook started the kit";
    Manager().Reset();
    EXPECT_EQ(Manager().GetGravity(), Vector3f(0, -9.81f, 0));
    EXPECT_FLOAT_EQ(Manager().GetBounceThreshold(), 2.0f);
    EXPECT_FLOAT_EQ(Manager().GetSleepThreshold(), 0.005f);
    EXPECT_FLOAT_EQ(Manager().GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(Manager().GetDefaultSolverIterations(), 6);
    EXPECT_EQ(Manager().GetDefaultSolverVelocityIterations(), 1);
    EXPECT_FALSE(Manager().GetQueriesHitBackfaces());
    EXPECT_TRUE(Manager().GetQueriesHitTriggers());
    EXPECT_FALSE(Manager().GetEnableAdaptiveForce());
    EXPECT_EQ(Manager().GetContactsGeneration(), 1);
    ASSERT_EQ(Manager().GetLayerCollisionMatrix().size(), 32u);
    // One row for each of the 32 layers and one bit for each partner: all bits set means that
    // every pair of layers collides.
    for (uint32_t row : Manager().GetLayerCollisionMatrix())
        EXPECT_EQ(row, 0xFFFFFFFFu);
    EXPECT_TRUE(Manager().GetAutoSimulation());
    EXPECT_TRUE(Manager().GetAutoSyncTransforms());
    EXPECT_EQ(Manager().GetContactPairsMode(), 0);
    EXPECT_EQ(Manager().GetBroadphaseType(), 0);
    EXPECT_EQ(Manager().GetWorldBounds().GetExtent(), Vector3f(250, 250, 250));
    EXPECT_EQ(Manager().GetWorldSubdivisions(), 8);
    // The kit starts with friction 1 and restitution 0.01 on this material, so the values checked
    // below show that the manager replaced them.
    physkit::Material* first = nullptr;
    GetPhysicsKit().physics->getMaterials(&first, 1);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.6f) << "without a default material the kit's first one takes 0.6 / 0.6 / 0";
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.0f);
}

TEST_F(PhysicsManagerTest, SettingsRoundTripThroughTheBinaryFormInTheirOrder)
{
    // Two settings get values other than their defaults, so the bytes show that the current state
    // is written and not the default table.
    Manager().SetGravity(Vector3f(0, -20, 0));
    Manager().SetDefaultContactOffset(0.05f);
    const std::vector<uint8_t> bytes = WriteObjectBytes(Manager(), kNoTransferFlags);
    ExpectedBytes expected;
    // The order of these calls is the stored order. A field added or moved in the manager changes
    // the bytes, and stored data depends on the position of each one.
    expected.Floats({0, -20, 0}).Reference(kInstanceIDNone).Floats({2.0f, 0.005f, 0.05f}).Int(6).Int(1);
    // Three one-byte flags are padded to 4 bytes. The matrix follows as a count of 32 and its
    // rows, where -1 is a row with all bits set.
    expected.UInt8(0).UInt8(1).UInt8(0).Align().Floats({0, 0}).Int(1).Int(32);
    for (int i = 0; i < 32; ++i)
        expected.Int(-1);
    expected.UInt8(1).UInt8(1).UInt8(0).Align().Int(0).Int(0).Floats({0, 0, 0, 250, 250, 250}).Int(8);
    EXPECT_EQ(bytes, expected.Get());
    // The live values are changed before reading, otherwise the checks would pass even if the read
    // did nothing.
    Manager().SetGravity(Vector3f(0, -1, 0));
    Manager().SetDefaultContactOffset(0.5f);
    // The number of bytes read equals the size written, so no field is skipped or read twice.
    EXPECT_EQ(ReadObjectBytes(Manager(), bytes, kNoTransferFlags), bytes.size());
    EXPECT_EQ(Manager().GetGravity(), Vector3f(0, -20, 0));
    EXPECT_FLOAT_EQ(Manager().GetDefaultContactOffset(), 0.05f);
    const std::vector<std::string> tree = DescribeTypeTree(Manager(), kNoTransferFlags);
    ASSERT_FALSE(tree.empty());
    EXPECT_NE(tree[0].find("PhysicsManager"), std::string::npos);
    EXPECT_NE(tree[0].find("v7"), std::string::npos);
}

TEST_F(PhysicsManagerTest, OlderDataReadsItsRenamedAndReplacedFields)
{
    StoredVersion1 v1;
    ReadFromStoredLayout(v1, Manager());
    EXPECT_FLOAT_EQ(Manager().GetBounceThreshold(), 7.0f);
    EXPECT_EQ(Manager().GetDefaultSolverIterations(), 255) << "clamped to 1..255";
    // The stored 0 is below the range and comes out as 1.
    EXPECT_EQ(Manager().GetDefaultSolverVelocityIterations(), 1);
    EXPECT_FALSE(Manager().GetQueriesHitTriggers()) << "version 1 named it m_RaycastsHitTriggers";

    // Values on, inside and outside the limits: -3 and 0 rise to 1, 1 and 255 stay, and 300 drops
    // to 255.
    const struct
    {
        int32_t stored;
        int32_t read;
    } kIterations[] = {{-3, 1}, {0, 1}, {1, 1}, {255, 255}, {300, 255}};
    for (const auto& c : kIterations)
    {
        SCOPED_TRACE(c.stored);
        StoredVersion1 stored;
        stored.solverIterations = c.stored;
        // Both counts get the same number, as the same limits apply to each.
        stored.velocityIterations = c.stored;
        ReadFromStoredLayout(stored, Manager());
        EXPECT_EQ(Manager().GetDefaultSolverIterations(), c.read);
        EXPECT_EQ(Manager().GetDefaultSolverVelocityIterations(), c.read);
    }

    StoredVersion3 v3;
    ReadFromStoredLayout(v3, Manager());
    EXPECT_EQ(Manager().GetDefaultSolverVelocityIterations(), 9);
    // The default is 1, so the 0 comes from the stored bool.
    EXPECT_EQ(Manager().GetContactsGeneration(), 0) << "version 3 stored m_EnablePCM false";
}

TEST_F(PhysicsManagerTest, AStoredLayerMatrixOfFewerThan32RowsIsFilledUp)
{
    Manager().Reset();
    std::vector<uint8_t> bytes = WriteObjectBytes(Manager(), kNoTransferFlags);
    // The matrix count sits after gravity (12), the reference (12), five numbers (20), three bools and
    // padding (4), two floats and the contacts generation (12): at byte 60. Keep two rows, layer 0 ignoring 0.
    const size_t countAt = 60;
    const int32_t two = 2;
    std::memcpy(bytes.data() + countAt, &two, 4);
    // Clears bit 0 of row 0, which makes layer 0 ignore itself. The second row kept still has all
    // its bits.
    const uint32_t row0 = 0xFFFFFFFEu;
    std::memcpy(bytes.data() + countAt + 4, &row0, 4);
    // Cuts bytes 72 to 192, the 30 rows after the first two, which removes 120 bytes. The count
    // was changed to 2 above; both edits are needed, or the fields after the matrix would be read
    // from the wrong place.
    bytes.erase(bytes.begin() + long(countAt + 4 + 8), bytes.begin() + long(countAt + 4 + 32 * 4));
    // Reading to the exact end shows that the later fields were found at their new position.
    EXPECT_EQ(ReadObjectBytes(Manager(), bytes, kNoTransferFlags), bytes.size());
    ASSERT_EQ(Manager().GetLayerCollisionMatrix().size(), 32u);
    EXPECT_TRUE(Manager().GetIgnoreLayerCollision(0, 0));
    EXPECT_FALSE(Manager().GetIgnoreLayerCollision(31, 5)) << "rows past the stored ones collide with everything";
}

TEST_F(PhysicsManagerTest, LayerQuestionsAndContactOffsetRefuseBadValues)
{
    LogCapture log;
    // 32 is the first number past the valid layers. The question is answered with false, meaning
    // not ignored, and an error is logged.
    EXPECT_FALSE(Manager().GetIgnoreLayerCollision(32, 0));
    EXPECT_TRUE(log.Contains("layer numbers must be between 0 and 31"));
    dynamic_array<uint32_t> matrix(kMemTempAlloc);
    // Eight rows too many; the setter keeps the first 32.
    matrix.resize_initialized(40, 0xFFFFFFFFu);
    // The pair is cleared in both rows, so the matrix stays symmetric: row 3 loses bit 5 and row 5
    // loses bit 3.
    matrix[3] &= ~(1u << 5);
    matrix[5] &= ~(1u << 3);
    Manager().SetLayerCollisionMatrix(matrix);
    EXPECT_EQ(Manager().GetLayerCollisionMatrix().size(), 32u);
    EXPECT_TRUE(Manager().GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(Manager().GetIgnoreLayerCollision(3, 4));
    // Drops the layer message, so the next check sees what the offset calls log.
    log.Clear();
    // A valid value comes first, so the check at the end can tell that 0 and -1 left it untouched.
    Manager().SetDefaultContactOffset(0.02f);
    Manager().SetDefaultContactOffset(0.0f);
    Manager().SetDefaultContactOffset(-1.0f);
    EXPECT_TRUE(log.Contains("The default contact offset must be greater than zero"));
    EXPECT_FLOAT_EQ(Manager().GetDefaultContactOffset(), 0.02f);
}

TEST_F(PhysicsManagerTest, SimulateRefusesEmptyAndNestedStepsAndStepsTheScene)
{
    physkit::Scene& scene = *GetPhysicsKit().scene;
    physkit::Physics& physics = *GetPhysicsKit().physics;
    LogCapture log;
    // A step of zero length is refused with the same message as a negative one.
    Manager().Simulate(0.0f);
    EXPECT_TRUE(log.Contains(
        "Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run."));
    Manager().Simulate(0.02f);
    // The step length is recorded when a step is really run, so it is still 0 after a call that
    // found no dynamic body.
    EXPECT_EQ(Manager().GetLastSimulationStep(), 0.0f) << "no dynamic body: no step";

    // A ball that touches the ground at once, with touch-found reports asked for in filter word 0.
    physkit::RigidStatic* ground = physics.createRigidStatic(physkit::Transform(physkit::Vec3(0, -0.5f, 0)));
    physkit::Shape* groundShape = ground->createShape(physkit::BoxGeometry(5, 0.5f, 5), *GetPhysicsKit().defaultMaterial);
    // The report request is shifted by 8 to sit above the layer byte, where the filter shader
    // looks for it. The third word carries 1 for the ground and 2 for the ball, the pairing the
    // shader keeps as a plain contact. One side asking for the report is enough.
    groundShape->setSimulationFilterData(physkit::FilterData{physkit::PairFlag::kNotifyTouchFound << 8, 0, 1, 0});
    scene.addActor(*ground);
    physkit::RigidDynamic* ball = physics.createRigidDynamic(physkit::Transform(physkit::Vec3(0, 0.5f, 0)));
    ball->createShape(physkit::SphereGeometry(0.5f), *GetPhysicsKit().defaultMaterial)
        ->setSimulationFilterData(physkit::FilterData{0, 0, 2, 0});
    physkit::RigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
    scene.addActor(*ball);
    ReentrantStep reentrant;
    // The scene outlives this test and the local receiver does not, so the engine's receiver is
    // kept and put back before the local one goes out of scope.
    physkit::SimulationEventCallback* const engineReceiver = scene.getSimulationEventCallback();
    scene.setSimulationEventCallback(&reentrant);
    log.Clear();
    Manager().Simulate(0.02f);
    // The outer step completes in spite of the refused nested one, and the simulation flag is
    // cleared again afterwards.
    EXPECT_EQ(Manager().GetLastSimulationStep(), 0.02f);
    EXPECT_FALSE(Manager().IsInSimulation());
    // The touch is reported once, when it begins.
    EXPECT_EQ(reentrant.contacts, 1);
    EXPECT_TRUE(
        log.Contains("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side "
                     "effects therefore the simulation was not run."));
    scene.setSimulationEventCallback(engineReceiver);
    // One more second of steps with the engine's own receiver: the ball must stay at its radius
    // above the ground, neither sinking in nor bouncing off.
    for (int i = 0; i < 50; ++i)
        Manager().Simulate(0.02f);
    EXPECT_NEAR(ball->getGlobalPose().p.y, 0.5f, 0.001f);
    // Actors are released by hand, as the shared scene would carry them into the next case.
    ball->release();
    ground->release();
}

namespace
{
// The query is a plain function pointer and can carry no state, so the answer is kept in a
// variable the test switches.
bool s_Playing = true;
bool WorldPlaysInTest()
{
    return s_Playing;
}
} // namespace

TEST_F(PhysicsManagerTest, FixedUpdateStepSimulatesOneFixedTimestepWhileTheWorldPlays)
{
    // The step is taken from the player loop's table and called as the loop would call it, which
    // also checks that it was registered.
    PlayerLoopStepFunction step = PlayerLoopCallbacks::Get().stepFunctions[kFixedUpdatePhysicsFixedUpdate];
    ASSERT_EQ(step, &PhysicsFixedUpdateStep) << "the class hook filled the slot";
    // The step takes its length from the time manager, so one has to be in the table before it is
    // called.
    TimeManager* time = static_cast<TimeManager*>(Object::CreateByType(TypeOf<TimeManager>(), TypeOf<TimeManager>(),
                                                                       kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerTime, time);
    Manager().SetGravity(Vector3f(0, -9.81f, 0)); // the kit's scene outlives each case; earlier ones change it
    physkit::Physics& physics = *GetPhysicsKit().physics;
    physkit::RigidDynamic* ball = physics.createRigidDynamic(physkit::Transform(physkit::Vec3(0, 10, 0)));
    ball->createShape(physkit::SphereGeometry(0.5f), *GetPhysicsKit().defaultMaterial);
    physkit::RigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
    GetPhysicsKit().scene->addActor(*ball);
    SetPhysicsWorldPlayingQuery(&WorldPlaysInTest);
    // The same step is called twice with different answers from the query. The ball keeps a
    // velocity of exactly 0 the first time, so gravity was not applied.
    s_Playing = false;
    step();
    EXPECT_EQ(ball->getLinearVelocity().y, 0.0f) << "no step while the world does not play";
    s_Playing = true;
    step();
    // One step from rest adds gravity times the step length. With a fixed step of 0.02, for
    // example, that is -0.1962. The ball starts at y 10 with nothing below it, so no contact
    // disturbs the value.
    EXPECT_NEAR(ball->getLinearVelocity().y, -9.81f * time->GetFixedDeltaTime(), 1e-5f);
    EXPECT_EQ(Manager().GetLastSimulationStep(), time->GetFixedDeltaTime());
    // The query is global, so the test's function is taken out before the next case runs.
    SetPhysicsWorldPlayingQuery(nullptr);
    ball->release();
    // As with the physics manager, the table entry goes before the object it points to.
    SetManagerInTable(kManagerTime, nullptr);
    DeleteObjectInstance(time);
}
