// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The jumper and its landing sensor on real rigid bodies: the impulses of the launch and the tricks, and the
// landing or death decided by the physics contacts with a surface.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/Game/Jumper.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/Replay.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/SoundPlayers.h"
#include "Managed/Game/Tests/GameTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace GameTests
{
namespace
{
using KorvaGame::LevelManager;
using KorvaGame::PlayerController;
namespace KE = KorvaEngine;

::Transform& TransformOf(GameObject& object)
{
    // The component is dereferenced without a null test, so the object must have a transform, as
    // those from Make do. The leading :: picks the engine's class; KE::Transform is the managed
    // wrapper.
    return *static_cast<::Transform*>(object.FindComponentOfType(TypeOf<::Transform>()));
}

// The same precondition holds here: T must be among the components named when the object was made,
// or the reference is invalid.
template <class T> T& Get(GameObject& object)
{
    return *static_cast<T*>(object.FindComponentOfType(TypeOf<T>()));
}

// A small jumper: a kinematic body (box torso) with a head, contact-tagged feet, the pin point under the feet and
// the upright reference above them, a trigger at the hands for the zone test, and a two-part ragdoll.
class JumperTest : public GameTest
{
protected:
    // The order matters: the base fixture brings up the managers, then come the save data and the
    // level, then the jumper's objects, and last the scripts with the references between them. The
    // scripts are woken when added, before their fields are set, so the fields are filled by hand
    // here. A failed ASSERT leaves SetUp early, and gtest then skips the test body.
    void SetUp() override
    {
        GameTest::SetUp();
        KorvaGame::SaveDataLoader::Initialize();
        level = Make("Level", Vector3f(0, 0, 0));
        manager = AddGameScript<LevelManager>(*level, "LevelManager");
        ASSERT_NE(manager, nullptr);
        recorder = AddGameScript<KorvaGame::ReplayRecorder>(*level, "ReplayRecorder");
        ASSERT_NE(recorder, nullptr);
        // Both singletons are set by hand to this test's objects, so code that goes through the
        // static instance reaches the same manager and recorder that the tests inspect.
        KorvaGame::ReplayRecorder::instance = recorder;
        LevelManager::instance = manager;
        // Three attempts let a test tell a counted death (2 left) from an attempt that was not
        // charged (still 3).
        manager->attemptsLeft = 3;
        // The loop runs over the addresses of the fields, so each one is assigned in place and
        // gets an object of its own.
        for (KE::Transform** widget : {&manager->turnButton, &manager->firstTrickButton, &manager->secondTrickButton,
                                       &manager->mirrorButton, &manager->buttonAnchor})
            *widget = Wrap<KE::Transform>(&TransformOf(*Make("Widget", Vector3f(0, 0, 0))));
        for (KE::Transform** label : {&manager->scoreLabel, &manager->attemptsLabel, &manager->landingScoreLabel,
                                      &manager->flipBonusLabel, &manager->hintLabel, &manager->tutorialStateLabel})
            *label = Wrap<KE::Transform>(&TransformOf(*Make("Label", Vector3f(0, 0, 0))));
        for (KE::GameObject** panel :
             {&manager->startPanel, &manager->previousJumpButton, &manager->nextJumpButton, &manager->replayButton,
              &manager->tutorialObject, &manager->hintPanel, &manager->hintFrame, &manager->tutorialEndPanel, &manager->hud})
            *panel = Wrap<KE::GameObject>(Make("Panel", Vector3f(0, 0, 0)));
        LevelManager::cameraRig = Wrap<KE::Transform>(&TransformOf(*Make("Camera Rig", Vector3f(0, 5, -5))));

        jumperObject = Make("Jumper", Vector3f(0, 3, 0));
        model = Make("Model", Vector3f(0, 3, 0), {"Animator"});
        TransformOf(*model).SetParent(&TransformOf(*jumperObject), true);
        // The heights fit together: the torso spans 2.5 to 3.5, the head 3.5 to 3.9 and the feet
        // 2.3 to 2.5, with the pin point at 2.3 on the soles. Moving one part changes which
        // collider reaches the ground first.
        bodyObject = Make("Body", Vector3f(0, 3, 0), {"Rigidbody", "BoxCollider"});
        TransformOf(*bodyObject).SetParent(&TransformOf(*model), true);
        Get<BoxCollider>(*bodyObject).SetSize(Vector3f(0.4f, 1.0f, 0.3f));
        // The body is kinematic, so neither gravity nor impulses move it until a launch or
        // Airborne frees it.
        Get<Rigidbody>(*bodyObject).SetIsKinematic(true);
        head = Make("Head", Vector3f(0, 3.7f, 0), {"SphereCollider"});
        Get<SphereCollider>(*head).SetRadius(0.2f);
        feet = Make("Feet", Vector3f(0, 2.4f, 0), {"BoxCollider"});
        Get<BoxCollider>(*feet).SetSize(Vector3f(0.3f, 0.2f, 0.3f));
        Tag(*feet, KorvaGame::kContactTag);
        GameObject* pin = Make("Pin", Vector3f(0, 2.3f, 0));
        GameObject* upright = Make("Upright", Vector3f(0, 3.4f, 0));
        GameObject* anchor = Make("Anchor", Vector3f(0, 3.0f, 0), {"SphereCollider"});
        Get<SphereCollider>(*anchor).SetIsTrigger(true);
        for (GameObject* part : {head, feet, pin, upright, anchor})
            TransformOf(*part).SetParent(&TransformOf(*bodyObject), true);
        ragdoll = Make("Ragdoll", Vector3f(0, 3, 0));
        GameObject* pelvis = Make("Pelvis", Vector3f(0, 3, 0), {"Rigidbody", "BoxCollider"});
        TransformOf(*pelvis).SetParent(&TransformOf(*ragdoll), true);
        Get<Rigidbody>(*pelvis).SetIsKinematic(true);
        TransformOf(*ragdoll).SetParent(&TransformOf(*jumperObject), true);
        // The ragdoll starts inactive, so a test that later finds it active knows that a death
        // switched it on.
        ragdoll->SetActive(false);

        jumper = AddGameScript<PlayerController>(*jumperObject, "PlayerController");
        ASSERT_NE(jumper, nullptr);
        sensor = AddGameScript<KorvaGame::LandingSensor>(*bodyObject, "LandingSensor");
        ASSERT_NE(sensor, nullptr);
        sensor->player = jumper;
        jumper->animator = Wrap<KE::Transform>(&TransformOf(*model));
        jumper->root = Wrap<KE::Transform>(&TransformOf(*bodyObject));
        jumper->uprightReference = Wrap<KE::Transform>(&TransformOf(*upright));
        jumper->barAnchor = Wrap<KE::Transform>(&TransformOf(*anchor));
        jumper->pinPoint = Wrap<KE::Transform>(&TransformOf(*pin));
        jumper->body = Wrap<KE::Rigidbody>(&Get<Rigidbody>(*bodyObject));
        VelmirClass* transformClass = KE::GetCoreModuleClasses().transform;
        // The two bone arrays run in parallel: slot 1 is the body in one and the pelvis in the
        // other, and a pose saved from the first is applied to the second by index. Keep their
        // lengths and order equal.
        jumper->poseBones = VelmirArrayNew(transformClass, 2);
        jumper->ragdollBones = VelmirArrayNew(transformClass, 2);
        jumper->ragdollBodies = VelmirArrayNew(KE::GetPhysicsModuleClasses().rigidbody, 1);
        SetItem(jumper->poseBones, 0, Wrap<KE::Transform>(&TransformOf(*model)));
        SetItem(jumper->poseBones, 1, Wrap<KE::Transform>(&TransformOf(*bodyObject)));
        SetItem(jumper->ragdollBones, 0, Wrap<KE::Transform>(&TransformOf(*ragdoll)));
        SetItem(jumper->ragdollBones, 1, Wrap<KE::Transform>(&TransformOf(*pelvis)));
        SetItem(jumper->ragdollBodies, 0, Wrap<KE::Rigidbody>(&Get<Rigidbody>(*pelvis)));
        // The default jump has a first trick and no second, so its taps go from phase 3 straight
        // to 5. Tests that need other tricks replace these strings.
        jumper->firstTrick = VelmirStringNew("Flip");
        jumper->secondTrick = VelmirStringNew(KorvaGame::kNoSecondTrick);
        jumper->spinDirection = 1;
        jumper->swingDirection = 1;
        jumper->startPosition = KE::Vector3(0, 3, 0);
        jumper->levelManager = manager;

        // The level's music player: its five tracks "t0" to "t4" on an audio source.
        GameObject* music = Make("Music", Vector3f(0, 0, 0), {"AudioSource"});
        // The clips are named after their slots, so "t3" in the call log means that track 3 was
        // played.
        auto* player = AddGameScript<KorvaGame::MusicPlayer>(*music, "MusicPlayer");
        ASSERT_NE(player, nullptr);
        FillClips(player->clips, {Clip("t0"), Clip("t1"), Clip("t2"), Clip("t3"), Clip("t4")});
    }

    void TearDown() override
    {
        // The time source is set outside the fixture and would outlive it, so it is dropped after
        // each test, including those that never installed the virtual clock.
        SetPlatformTimeSource(nullptr);
        GameTest::TearDown();
    }

    // Frames of `seconds` on a virtual clock at time scale 1 from here on.
    void StartFrameClock()
    {
        // The clock goes back to zero before the time manager is reset, so the reset reads the new
        // origin and not the time an earlier loop round or test had reached.
        s_JumperClock = 0.0;
        SetPlatformTimeSource([] { return s_JumperClock; });
        m_Time->ResetTime(true);
        m_Time->SetTimeScale(1.0f);
    }
    // One frame of game time: the time manager's update, then the jumper's; the frame time it ran with.
    float Frame(double seconds)
    {
        // The clock must move before the time manager reads it, and the jumper must come last so
        // that it sees the new frame time. Callers compute with the returned time because it is
        // what the jumper really used.
        s_JumperClock += seconds;
        m_Time->Update();
        jumper->Update();
        return m_Time->GetDeltaTime();
    }
    // The tracks played since the last call, by clip name.
    static std::vector<std::string> TakeTracks()
    {
        std::vector<std::string> tracks;
        // Other sound calls such as "stop" or "volume 0.3" are skipped. The prefix "clip " is five
        // characters long, so "clip t3" yields "t3". Clearing the log afterwards drops the skipped
        // calls as well.
        for (const std::string& call : SoundCalls())
            if (call.rfind("clip ", 0) == 0)
                tracks.push_back(call.substr(5));
        SoundCalls().clear();
        return tracks;
    }
    // A tap that is not held back by a lock or a cooldown.
    void Tap()
    {
        LogCapture log;
        jumper->OnTap();
        // The first tap sets the attach lock and the release sets the tap cooldown. Ending both by
        // hand lets the next tap count without any game time passing.
        jumper->EndAttachLock();
        jumper->EndTapCooldown();
    }

    // It is static so that the lambda given to the time source can read it without capturing a
    // fixture.
    static inline double s_JumperClock = 0.0;

    // The pointer is written straight into the array's storage. No element type is checked here,
    // so the value must be a managed object of the array's class and the index must lie below its
    // length.
    static void SetItem(VelmirArray* array, uintptr_t index, void* value)
    {
        *static_cast<void**>(VelmirArrayAddressAt(array, sizeof(void*), index)) = value;
    }

    // The jumper in the air after its launch, its first trick done and opened out, falling freely.
    void Airborne()
    {
        jumper->airborne = true;
        // The taps step through the phases: 0 waiting, 1 on the bar, 2 released, 3 first trick, 4
        // second trick, 5 opened out.
        jumper->phase = 5;
        jumper->landingArmed = true;
        jumper->canLand = true;
        // Without this the body would stay kinematic and hang in the air, and no contact would
        // ever come.
        jumper->body->set_isKinematic(false);
    }

    // The box is 1 high and centred at -0.5, so its top lies at y = 0. A null tag leaves the
    // object untagged, which makes it something other than a surface to the sensor.
    GameObject* MakeGround(const char* tag)
    {
        GameObject* ground = Make("Ground", Vector3f(0, -0.5f, 0), {"BoxCollider"});
        Get<BoxCollider>(*ground).SetSize(Vector3f(20, 1, 20));
        if (tag != nullptr)
            Tag(*ground, tag);
        return ground;
    }

    // Steps until the attempt ends (or two seconds pass).
    void FallUntilTheEnd()
    {
        LogCapture log;
        // The limit is 100 steps × 0.02 s = 2 s. The upright jumper's soles start 2.3 above the
        // ground and take about 0.7 s, so the limit is reached just when no contact ends the
        // attempt. If the attempt has already ended, no step runs.
        for (int step = 0; step < 100 && !jumper->finished; ++step)
            Step(1);
        trace = log.Text();
    }

    GameObject* level = nullptr;
    GameObject* jumperObject = nullptr;
    GameObject* model = nullptr;
    GameObject* bodyObject = nullptr;
    GameObject* head = nullptr;
    GameObject* feet = nullptr;
    GameObject* ragdoll = nullptr;
    LevelManager* manager = nullptr;
    KorvaGame::ReplayRecorder* recorder = nullptr;
    PlayerController* jumper = nullptr;
    KorvaGame::LandingSensor* sensor = nullptr;
    // The log of the last FallUntilTheEnd, printed when an expectation on it fails; it stays empty
    // in tests that do not call it.
    std::string trace;
};

TEST_F(JumperTest, TapsCatchTheBarThenReleaseAndLaunchWithTheUpgradedImpulse)
{
    {
        LogCapture log;
        jumper->OnTap();
    }
    EXPECT_EQ(jumper->phase, 1);
    EXPECT_TRUE(jumper->attaching);
    EXPECT_TRUE(jumper->attachLock);
    EXPECT_FALSE(manager->startPanel->get_activeSelf()) << "the first tap hides the start panel";
    EXPECT_EQ(recorder->frameCount, 1) << "the first tap starts the recording";

    // The lock is ended by hand, since no game time passes between the two taps and the second
    // would otherwise be held back.
    jumper->EndAttachLock();
    {
        LogCapture log;
        jumper->OnTap();
    }
    EXPECT_EQ(jumper->phase, 2);
    EXPECT_TRUE(jumper->releasing);
    EXPECT_TRUE(jumper->tapCooldown);

    // The release ends with the launch: 50 × 1.2 (jump upgrade 1) against the root's up axis, and 7 about z.
    const float mass = Get<Rigidbody>(*bodyObject).GetMass();
    {
        LogCapture log;
        jumper->Launch();
    }
    EXPECT_TRUE(jumper->settling);
    // Impulses turn into velocity in a physics step, so one step has to run before reading it. The
    // same step adds gravity, 9.81 × 0.02 = 0.196 downwards, which the expected value includes.
    Step(1);
    const KE::Vector3 velocity = jumper->body->get_velocity();
    EXPECT_NEAR(velocity.x, 0.0f, 1e-3f);
    EXPECT_NEAR(velocity.y, -60.0f / mass - 9.81f * 0.02f, 0.05f);
    EXPECT_GT(jumper->body->get_angularVelocity().z, 0.0f) << "spin direction +1, not mirrored";
}

TEST_F(JumperTest, APivotReleaseLaunchesSidewaysAndAMirroredOneSpinsOnTheNinthStep)
{
    const float mass = Get<Rigidbody>(*bodyObject).GetMass();
    // The circling state is set up directly, as if the jumper had already caught the pivot, so
    // that the next tap is the release.
    jumper->pivotStart = true;
    jumper->circling = true;
    jumper->phase = 1;
    {
        LogCapture log;
        jumper->OnTap(); // the pivot release launches at once
    }
    EXPECT_EQ(jumper->phase, 2);
    EXPECT_FALSE(jumper->circling);
    EXPECT_TRUE(jumper->settling);
    Step(1);
    const KE::Vector3 velocity = jumper->body->get_velocity();
    EXPECT_NEAR(velocity.x, -70.0f / mass, 0.05f) << "against the root's right axis";
    EXPECT_LT(jumper->body->get_angularVelocity().z, 0.0f) << "the torque's sign is the opposite of the spin direction";

    // Mirrored: the spin waits for the ninth physics step after the launch.
    jumper->body->set_angularVelocity(KE::Vector3(0, 0, 0));
    // The spin of the first launch was cleared above, so whatever spin is measured at the end
    // comes from the mirrored launch.
    jumper->mirrored = true;
    jumper->Launch();
    EXPECT_TRUE(jumper->delayedSpinArmed);
    for (int step = 1; step <= 8; ++step)
    {
        // FixedUpdate is called without a physics step, so just the jumper's counter advances.
        // Eight calls must leave the spin armed; a count that is off by one fails here or at the
        // ninth call below.
        jumper->FixedUpdate();
        EXPECT_TRUE(jumper->delayedSpinArmed) << step;
    }
    EXPECT_EQ(jumper->body->get_angularVelocity().z, 0.0f);
    jumper->FixedUpdate();
    EXPECT_FALSE(jumper->delayedSpinArmed);
    Step(1);
    EXPECT_GT(jumper->body->get_angularVelocity().z, 0.0f) << "strength 6 with the spin direction's sign";
}

// Both tricks run on the same body at the same upgrade, so inertia and the upgrade factor cancel
// and the ratio of the spins is that of the strengths, 50 / 15 = 3.33. The spin is not cleared
// between them: a second trick that added to the first would give 50 / 65 = 0.77 instead.
TEST_F(JumperTest, TrickTorquesFollowTheTrickStrength)
{
    // Heavy enough that neither spin reaches the bodies' angular speed limit.
    Get<Rigidbody>(*bodyObject).SetMass(200.0f);
    jumper->body->set_isKinematic(false);
    float spins[2] = {};
    const char* tricks[2] = {"Flip", "Tuck"};
    for (int i = 0; i < 2; ++i)
    {
        jumper->firstTrick = VelmirStringNew(tricks[i]);
        // Going back to phase 2 with the cooldown off makes the second round's tap a first trick
        // again.
        jumper->phase = 2;
        jumper->tapCooldown = false;
        {
            LogCapture log;
            jumper->OnTap();
        }
        EXPECT_EQ(jumper->phase, 3);
        EXPECT_TRUE(jumper->landingArmed);
        Step(1);
        spins[i] = jumper->body->get_angularVelocity().z;
    }
    EXPECT_GT(spins[0], 0.0f);
    EXPECT_NEAR(spins[0] / spins[1], 50.0f / 15.0f, 0.05f);
}

TEST_F(JumperTest, FeetOnASurfaceLand)
{
    LevelManager::practiceMode = true;
    MakeGround(KorvaGame::kSurfaceTag);
    Airborne();
    FallUntilTheEnd();
    EXPECT_TRUE(jumper->finished);
    EXPECT_TRUE(jumper->landed);
    EXPECT_FALSE(jumper->ragdollActive);
    // The expected height follows from the ground box: centre -0.5 plus half its height of 1.
    EXPECT_NEAR(jumper->landHeight, 0.0f, 1e-4f) << "the top of the ground's bounds";
    EXPECT_TRUE(manager->attemptLanded);
    EXPECT_FALSE(manager->attemptFailed);
    EXPECT_NE(trace.find("Korva.Game: jumper lands"), std::string::npos) << trace;
}

TEST_F(JumperTest, AHeadFirstContactKills)
{
    MakeGround(KorvaGame::kSurfaceTag);
    // Upside down: the head reaches the ground first.
    TransformOf(*bodyObject).SetRotation(Quaternionf(0, 0, 1, 0));
    // The quaternion is half a turn about z. It puts the head's lowest point at 3 - 0.9 = 2.1 and
    // the feet at about 3.6, so the head arrives first.
    Airborne();
    FallUntilTheEnd();
    EXPECT_TRUE(jumper->finished);
    EXPECT_FALSE(jumper->landed);
    EXPECT_TRUE(jumper->ragdollActive);
    EXPECT_TRUE(ragdoll->IsSelfActive()) << "the ragdoll replaces the model";
    EXPECT_FALSE(model->IsSelfActive());
    EXPECT_TRUE(manager->attemptFailed);
    // The death costs one of the three attempts set in SetUp.
    EXPECT_EQ(manager->attemptsLeft, 2);
    EXPECT_NE(trace.find("Korva.Game: jumper dies"), std::string::npos) << trace;
}

TEST_F(JumperTest, ContactsAreIgnoredOffSurfacesBeforeTheLaunchSettlesAndBeforeTheFirstTrick)
{
    struct Case
    {
        const char* name;
        const char* groundTag;
        bool airborne;
        bool landingArmed;
    };
    const Case cases[] = {
        {"untagged ground", nullptr, true, true},
        {"not yet airborne", KorvaGame::kSurfaceTag, false, true},
        {"feet before the first trick", KorvaGame::kSurfaceTag, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own ground, which is destroyed at the end of the round, so a surface
        // from one case cannot decide the next.
        GameObject* ground = MakeGround(c.groundTag);
        // Upright on its feet: only the feet touch the ground.
        Get<Rigidbody>(*bodyObject).SetConstraints(112);
        // The previous case left the body resting on its ground, so it is lifted back to its
        // starting height and, below, stopped.
        TransformOf(*bodyObject).SetPosition(Vector3f(0, 3, 0));
        // Airborne sets all the flags for a valid landing. The case's values must be written after
        // it, or they would be overwritten.
        Airborne();
        jumper->body->set_velocity(KE::Vector3(0, 0, 0));
        jumper->airborne = c.airborne;
        jumper->landingArmed = c.landingArmed;
        // A correctly ignored contact never ends the attempt, so the full two seconds run here,
        // long enough for the feet to reach the ground and rest on it.
        FallUntilTheEnd();
        EXPECT_FALSE(jumper->finished);
        EXPECT_FALSE(manager->attemptFailed);
        EXPECT_FALSE(manager->attemptLanded);
        jumper->body->set_isKinematic(true);
        Get<Rigidbody>(*bodyObject).SetConstraints(0);
        DestroyObjectWithRules(ground, true);
    }
}

TEST_F(JumperTest, ALandingThatIsNotAllowedIsADeath)
{
    jumper->airborne = true;
    // Landing is armed by a trick but allowed by this flag. Land has to check it and turn to the
    // death path, which shows in the ragdoll and the lost attempt.
    jumper->canLand = false; // still in a trick
    {
        LogCapture log;
        jumper->Land();
    }
    EXPECT_TRUE(jumper->ragdollActive);
    EXPECT_FALSE(jumper->landed);
    EXPECT_EQ(manager->attemptsLeft, 2);
}
TEST_F(JumperTest, TutorialHintsHoldTheJumperUntilItsNextTap)
{
    manager->tutorialMode = true;
    // The manager reaches the jumper through this static, so the hint can hold it.
    LevelManager::currentJumper = jumper;
    {
        LogCapture log;
        jumper->OnTap(); // catches the bar; the tutorial schedules the first hint
    }
    EXPECT_EQ(manager->hintStep, 1);
    EXPECT_TRUE(manager->IsInvoking(VelmirStringNew("ShowTutorialHint")));
    EXPECT_FALSE(manager->hintPanel->get_activeSelf());
    EXPECT_FALSE(manager->tutorialObject->get_activeSelf()) << "every tutorial tap hides the decoration";
    // The hint is called directly instead of waiting for its scheduled time. At step 1 it holds
    // the swing, while the body stays as it was.
    manager->ShowTutorialHint();
    EXPECT_TRUE(jumper->swingHeld);
    EXPECT_TRUE(manager->hintPanel->get_activeSelf());
    EXPECT_TRUE(manager->tutorialObject->get_activeSelf());

    // Step 2 freezes the flying jumper; its next tap gives the body its velocity back.
    jumper->body->set_isKinematic(false);
    // The velocity is set after the body is freed, so the hint finds a moving body whose motion it
    // can save.
    jumper->body->set_velocity(KE::Vector3(3, 4, 0));
    manager->hintStep = 2;
    manager->ShowTutorialHint();
    EXPECT_EQ(jumper->savedVelocity.x, 3.0f);
    EXPECT_TRUE(Get<Rigidbody>(*bodyObject).GetIsKinematic());
    // In phase 2 the tap is the first trick, so it both resumes the flight and goes on with the
    // jump. No physics step runs in between, so the restored velocity has no gravity in it and y
    // is still 4.
    jumper->phase = 2;
    {
        LogCapture log;
        jumper->OnTap();
    }
    EXPECT_FALSE(Get<Rigidbody>(*bodyObject).GetIsKinematic());
    EXPECT_NEAR(jumper->body->get_velocity().y, 4.0f, 1e-4f);
    EXPECT_EQ(manager->hintStep, 3);

    // A fourth tap schedules no hint.
    manager->CancelInvoke();
    // The call scheduled by the tap above was cancelled first; otherwise IsInvoking would report
    // that one and the check would prove nothing.
    manager->hintStep = 3;
    manager->AdvanceTutorialHint();
    EXPECT_FALSE(manager->IsInvoking(VelmirStringNew("ShowTutorialHint")));
}

TEST_F(JumperTest, InTheTutorialADeathIsALandingAtTheTutorialHeight)
{
    manager->tutorialMode = true;
    manager->tutorialLandHeight = 0.5f;
    jumper->airborne = true;
    {
        LogCapture log;
        jumper->Die();
    }
    EXPECT_TRUE(jumper->landed);
    EXPECT_FALSE(jumper->ragdollActive);
    // The pin target lies 0.07 above the landing height: 0.5 + 0.07 = 0.57.
    EXPECT_NEAR(jumper->pinTarget.y, 0.57f, 1e-5f);
    EXPECT_TRUE(manager->attemptLanded) << "not scored";
    // The death turned into a landing is not charged, so all three attempts are left.
    EXPECT_EQ(manager->attemptsLeft, 3);
}

TEST_F(JumperTest, TheThirdTutorialJumpEndsWithTheEndPanel)
{
    manager->tutorialMode = true;
    // The stages count from 0, so advancing from 2 ends the third jump.
    manager->tutorialStage = 2;
    // The panel is hidden first, so that the check below shows that the stage change opened it.
    manager->tutorialEndPanel->SetActive(false);
    {
        LogCapture log;
        manager->AdvanceTutorialStage();
    }
    EXPECT_TRUE(manager->tutorialEndPanel->get_activeSelf());
    EXPECT_FALSE(manager->hintFrame->get_activeSelf());
    EXPECT_FALSE(manager->hintPanel->get_activeSelf());
    EXPECT_FALSE(manager->tutorialObject->get_activeSelf());
    // The label now holds the finished text: play loads level 0 again, which runs without the tutorial.
    manager->OnTutorialPlayButton();
    // Level 0 is loaded by build index 1, so the scene number is one above the level.
    EXPECT_EQ(LoadedScenes(), std::vector<int32_t>{1});
}

TEST_F(JumperTest, TheRecorderKeepsTheAttemptAndReplaysItThroughTheJumper)
{
    {
        LogCapture log;
        jumper->OnTap(); // the first tap starts the recording with the jump's configuration
    }
    ASSERT_EQ(recorder->frameCount, 1);
    // The first frame is the tap itself at time 0; later frames are timed from it.
    EXPECT_STREQ(recorder->frames[0].eventName, KorvaGame::kTapEvent);
    EXPECT_EQ(recorder->frameTimes[0], 0.0f);
    EXPECT_TRUE(recorder->recording);
    EXPECT_EQ(recorder->player, jumper);
    EXPECT_EQ(VelmirStringToUTF8(recorder->initialState.firstTrick), "Flip");
    EXPECT_EQ(recorder->initialState.spinDirection, 1);
    EXPECT_FALSE(manager->replayButton->get_activeSelf());

    jumper->airborne = true;
    // The death saves this velocity, so it is set to a value that can be recognised when the
    // replay brings it back.
    jumper->lastVelocity = KE::Vector3(1, -4, 0);
    {
        LogCapture log;
        jumper->Die();
    }
    ASSERT_EQ(recorder->frameCount, 2);
    EXPECT_STREQ(recorder->frames[1].eventName, KorvaGame::kDeathEvent);
    EXPECT_EQ(recorder->savedDeathVelocity.y, -4.0f);
    EXPECT_EQ(recorder->SavedBonePositions()[1].y, TransformOf(*bodyObject).GetPosition().y) << "the model's pose at the death";
    recorder->SampleStep(); // the attempt ended within the sample delay: no sample
    EXPECT_EQ(recorder->frameCount, 2);
    EXPECT_FALSE(recorder->recording);

    // The replay: the sensor goes (the recording decides), the jumper acts on the recorded events, nothing records.
    jumper->finished = false;
    // The jumper is rewound by hand for the replay. Its velocity is zeroed, so the -4 found
    // afterwards can come from the recording alone.
    jumper->phase = 0;
    jumper->lastVelocity = KE::Vector3(0, 0, 0);
    // The mode is switched on before the replay starts, so the recorder does not append the
    // replayed events to the frames it is reading; the count must still be 2 at the end.
    LevelManager::replayMode = true;
    recorder->StartReplay(jumper);
    EXPECT_TRUE(recorder->IsInvoking(VelmirStringNew("ReplayStep")));
    {
        LogCapture log;
        // Each step plays one frame and moves the cursor on: the first plays the tap, the second
        // the death.
        recorder->ReplayStep();
        EXPECT_EQ(jumper->phase, 1) << "the recorded tap";
        recorder->ReplayStep();
    }
    EXPECT_TRUE(jumper->finished) << "the recorded death";
    EXPECT_EQ(jumper->lastVelocity.y, -4.0f);
    EXPECT_EQ(recorder->cursor, 2);
    EXPECT_EQ(recorder->frameCount, 2) << "a replay records nothing";
}

TEST_F(JumperTest, AnOngoingAttemptGetsASampleAndAReplayedLandingUsesTheSavedHeight)
{
    // With no frames there is nothing to schedule, so an empty recording must not start the step
    // timer.
    recorder->StartReplay(jumper);
    EXPECT_FALSE(recorder->IsInvoking(VelmirStringNew("ReplayStep"))) << "nothing recorded: no replay";
    {
        LogCapture log;
        jumper->OnTap();
    }
    EXPECT_TRUE(recorder->IsInvoking(VelmirStringNew("SampleStep")));
    recorder->SampleStep(); // the attempt goes on: the body is sampled
    ASSERT_EQ(recorder->frameCount, 2);
    // A null event name marks a plain body sample; taps, deaths and landings carry a name.
    EXPECT_EQ(recorder->frames[1].eventName, nullptr);
    const KE::Vector3 sampled = jumper->body->get_position();
    EXPECT_EQ(recorder->frames[1].bodyPosition.y, sampled.y);

    LevelManager::practiceMode = true;
    Airborne();
    // No ground is touched in this test, so the height is given by hand. The value 1.25 is exact
    // in binary, which allows the equality checks below.
    jumper->landHeight = 1.25f;
    {
        LogCapture log;
        jumper->Land();
    }
    ASSERT_EQ(recorder->frameCount, 3);
    EXPECT_STREQ(recorder->frames[2].eventName, KorvaGame::kLandingEvent);
    EXPECT_EQ(recorder->savedLandHeight, 1.25f);

    // The replay: the tap, the sample written back onto the moved body, the landing at the saved height.
    jumper->finished = false;
    jumper->landed = false;
    jumper->phase = 0;
    jumper->landHeight = 0.0f;
    // The body is moved away, so finding it at the sampled position proves that the sample was
    // written back. The landing height was zeroed for the same reason.
    jumper->body->set_position(KE::Vector3(sampled.x + 2.0f, sampled.y + 3.0f, sampled.z));
    LevelManager::replayMode = true;
    recorder->StartReplay(jumper);
    {
        LogCapture log;
        recorder->ReplayStep();
        EXPECT_EQ(jumper->phase, 1);
        recorder->ReplayStep();
        EXPECT_EQ(jumper->body->get_position().y, sampled.y);
        EXPECT_EQ(jumper->body->get_position().x, sampled.x);
        recorder->CancelInvoke(); // the steps called here each scheduled the next
        recorder->ReplayStep();
    }
    EXPECT_TRUE(jumper->landed);
    EXPECT_EQ(jumper->landHeight, 1.25f);
    EXPECT_FLOAT_EQ(jumper->pinTarget.y, 1.25f + 0.07f);
    EXPECT_EQ(recorder->cursor, 3);
    EXPECT_FALSE(recorder->IsInvoking(VelmirStringNew("ReplayStep"))) << "the steps end after the last frame";
}

TEST_F(JumperTest, AReplayedTapDueInTheFixedStepWaitsForTheUpdate)
{
    {
        LogCapture log;
        jumper->OnTap();
    }
    ASSERT_EQ(recorder->frameCount, 1);
    jumper->phase = 0;
    LevelManager::replayMode = true;
    recorder->StartReplay(jumper);
    // The scheduled step is cancelled, so the pending one found below must have been scheduled by
    // the waiting step itself.
    recorder->CancelInvoke(VelmirStringNew("ReplayStep"));

    // In the fixed step the tap waits: nothing happens, the step is scheduled again.
    ASSERT_TRUE(m_Time->StepFixedTime());
    // Neither phase nor cursor may move here. If the cursor advanced without the tap, the recorded
    // tap would be lost.
    recorder->ReplayStep();
    EXPECT_EQ(jumper->phase, 0);
    EXPECT_EQ(recorder->cursor, 0);
    EXPECT_TRUE(recorder->IsInvoking(VelmirStringNew("ReplayStep")));

    // In the update it taps.
    ASSERT_FALSE(m_Time->StepFixedTime());
    {
        LogCapture log;
        // StepFixedTime has answered false, so the time manager is out of its fixed steps and the
        // same frame can now be played.
        recorder->ReplayStep();
    }
    EXPECT_EQ(jumper->phase, 1);
    EXPECT_EQ(recorder->cursor, 1);
}

TEST_F(JumperTest, TheCatchSetsItsPoseAndTheSwingStartsWhenTheAttachLockEnds)
{
    namespace Pose = KorvaGame::PoseParameters;
    for (const bool mirrored : {false, true})
    {
        SCOPED_TRACE(mirrored ? "mirrored" : "not mirrored");
        // The map is compared as a whole, so poses left from the other round would make it fail.
        PoseBools().clear();
        jumper->phase = 0;
        jumper->mirrored = mirrored;
        // This drops the fall-off timer of the previous round, which would otherwise satisfy the
        // IsInvoking check without a new swing.
        jumper->CancelInvoke();
        StartFrameClock();
        {
            LogCapture log;
            jumper->OnTap();
        }
        EXPECT_EQ(PoseBools(), (std::map<std::string, bool>{{mirrored ? Pose::kBarCatchMirrored : Pose::kBarCatch, true}}));
        // The catch pose moves the pin point: while the lock holds, the body is pinned back onto the target.
        ::Transform& body = TransformOf(*bodyObject);
        // The shift stands for what the animation does to the pin point. The frame must undo it by
        // moving the whole body, while the jumper is still attaching.
        body.SetPosition(body.GetPosition() + Vector3f(0.3f, -0.2f, 0));
        Frame(0.02);
        const KE::Vector3 pin = jumper->pinPoint->get_position();
        EXPECT_NEAR(pin.x, jumper->pinTarget.x, 1e-5f);
        EXPECT_NEAR(pin.y, jumper->pinTarget.y, 1e-5f);
        EXPECT_TRUE(jumper->attaching);
        EXPECT_FALSE(jumper->swinging);
        // Once the lock ends the swing starts, with its fall-off timer.
        jumper->EndAttachLock();
        body.SetPosition(body.GetPosition() + Vector3f(0, 0, 0.1f)); // the pose still holds the pin point off
        {
            LogCapture log;
            Frame(0.02);
        }
        EXPECT_TRUE(jumper->swinging);
        EXPECT_FALSE(jumper->attaching);
        EXPECT_TRUE(jumper->IsInvoking(VelmirStringNew("FallOffTimeout")));
        // The swing is stopped by hand, so the second round starts from the bar catch again.
        jumper->swinging = false;
        jumper->attachLock = false;
    }
}

TEST_F(JumperTest, ASwingNotReleasedInTimeDiesExceptInTheTutorial)
{
    // The tutorial comes first because its swing survives. The normal round kills the jumper,
    // which would spoil any round after it.
    for (const bool tutorial : {true, false})
    {
        SCOPED_TRACE(tutorial ? "tutorial" : "normal play");
        manager->tutorialMode = tutorial;
        jumper->swinging = true;
        LogCapture log;
        jumper->FallOffTimeout();
        EXPECT_EQ(jumper->swinging, tutorial) << "the tutorial's swing goes on";
        EXPECT_EQ(jumper->ragdollActive, !tutorial);
        EXPECT_EQ(log.Text().find("Korva.Game: jumper falls off the bar") != std::string::npos, !tutorial) << log.Text();
    }
    // Two timeouts ran, but just the one in normal play costs an attempt.
    EXPECT_EQ(manager->attemptsLeft, 2);
}

TEST_F(JumperTest, TheBarLaunchGrowsWithTheJumpUpgrade)
{
    const float mass = Get<Rigidbody>(*bodyObject).GetMass();
    const struct
    {
        int32_t level;
        bool tutorial;
        float factor;
    } cases[] = {{1, false, 1.2f}, {2, false, 1.4f}, {3, false, 1.5f}, {3, true, 1.2f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "jump upgrade " << c.level << (c.tutorial ? " in the tutorial" : ""));
        KorvaGame::SaveDataLoader::data->jumpUpgradeLevel = c.level;
        manager->tutorialMode = c.tutorial;
        // Each launch must start from rest and upright. The body still has the speed and spin of
        // the previous launch, and the impulse follows the root's up axis, so a tilted body would
        // be pushed sideways.
        jumper->body->set_isKinematic(true);
        TransformOf(*bodyObject).SetRotation(Quaternionf(0, 0, 0, 1));
        {
            LogCapture log;
            jumper->Launch();
        }
        Step(1);
        // At level 3 the impulse is 50 × 1.5 = 75, but in the tutorial the same level gives 50 ×
        // 1.2 = 60.
        EXPECT_NEAR(jumper->body->get_velocity().y, -50.0f * c.factor / mass - 9.81f * 0.02f, 0.05f);
    }
}

TEST_F(JumperTest, APivotStartCirclesAtItsSpeed)
{
    namespace Pose = KorvaGame::PoseParameters;
    jumper->pivotStart = true;
    jumper->facingYaw = 180.0f;
    {
        LogCapture log;
        jumper->OnTap();
    }
    EXPECT_TRUE(jumper->circling);
    EXPECT_EQ(jumper->circleSpeed, 3.3f);
    EXPECT_TRUE(PoseBools()[Pose::kCircling]);
    const KE::Vector3 pivot = jumper->pivot;
    // The start is taken after the tap, because catching the pivot may already have placed the
    // object.
    const Vector3f start = TransformOf(*jumperObject).GetPosition();
    StartFrameClock();
    // The turn is compared with the frame times actually used. At 3.3 × 55 = 181.5 degrees a
    // second, 0.1 s gives 18.15 degrees.
    const float seconds = Frame(0.05) + Frame(0.05);
    ASSERT_GT(seconds, 0.0f);
    // About (0, 0, 1) for a yaw of 180: the object turned about the pivot by 3.3 × 55 degrees a second.
    const Vector3f end = TransformOf(*jumperObject).GetPosition();
    // The difference of two atan2 angles equals the turn as long as the path does not cross the
    // jump at ±180 degrees, so the frames should stay short.
    const float before = std::atan2(start.y - pivot.y, start.x - pivot.x);
    const float after = std::atan2(end.y - pivot.y, end.x - pivot.x);
    EXPECT_NEAR((after - before) * 57.29578f, 3.3f * 55.0f * seconds, 0.01f);
}

TEST_F(JumperTest, OnlyTapsAfterTheFirstThatChangeThePhasePlayTheTapTrack)
{
    Tap(); // catch the bar: no sound
    EXPECT_TRUE(TakeTracks().empty());
    // Phase 4 is missing from the list because the default jump has no second trick.
    for (int expectedPhase : {2, 3, 5})
    {
        Tap(); // release, first trick, open out (no second trick)
        EXPECT_EQ(jumper->phase, expectedPhase);
        EXPECT_EQ(TakeTracks(), std::vector<std::string>{"t3"});
    }
    EXPECT_EQ(SoundSources()[KorvaGame::MusicPlayer::source].volume, 0.3f);
    Tap(); // opened out: nothing changes, nothing plays
    EXPECT_EQ(jumper->phase, 5);
    EXPECT_TRUE(TakeTracks().empty());
    // The end of the attempt plays track 1.
    jumper->airborne = true;
    {
        LogCapture log;
        jumper->Die();
    }
    // TakeTracks emptied the log after the last tap, so this list holds just what the death
    // played.
    EXPECT_EQ(TakeTracks(), std::vector<std::string>{"t1"});
}

// With the twist as first trick a tap in phase 3 waits for the twist's next half turn; then the second trick, or
// without one the open-out, comes without a sound.
TEST_F(JumperTest, ATapDuringTheTwistWaitsForItsNextHalfTurnAndPlaysNothing)
{
    for (const bool withSecondTrick : {true, false})
    {
        SCOPED_TRACE(withSecondTrick ? "second trick" : "no second trick");
        jumper->firstTrick = VelmirStringNew(KorvaGame::kTwistTrick);
        jumper->secondTrick = VelmirStringNew(withSecondTrick ? "Flip" : KorvaGame::kNoSecondTrick);
        // Each round starts just before the first trick with the twist angle at zero, so the
        // second round does not inherit the first one's state.
        jumper->phase = 2;
        jumper->twistAngle = 0.0f;
        StartFrameClock();
        Tap(); // the first trick: the twist starts
        ASSERT_EQ(jumper->phase, 3);
        // The first trick plays the tap track. It is taken out of the log here, so that silence
        // can be checked for the waiting tap.
        TakeTracks();
        PoseBools().clear();
        // This tap is kept in tapQueued instead of acting: phase and sound stay as they are until
        // the twist passes a half turn.
        Tap();
        EXPECT_TRUE(jumper->tapQueued);
        Tap(); // a second tap while one waits changes nothing
        EXPECT_EQ(jumper->phase, 3);
        EXPECT_TRUE(TakeTracks().empty());
        // 450 degrees a second, frames of 0.02 s: 9 degrees a frame. From 170 degrees the first frame stays below
        // the half turn, the second passes it.
        jumper->twistAngle = 170.0f;
        {
            LogCapture log;
            ASSERT_FLOAT_EQ(Frame(0.02), 0.02f);
            EXPECT_TRUE(jumper->tapQueued);
            EXPECT_EQ(jumper->phase, 3);
            // The first frame goes from 170 to 179 degrees and the second to 188, which passes 180
            // and lets the waiting tap act.
            Frame(0.02);
        }
        EXPECT_FALSE(jumper->tapQueued);
        EXPECT_EQ(jumper->phase, withSecondTrick ? 4 : 5);
        // The second trick starts a tap cooldown like any trick; the open-out does not.
        EXPECT_EQ(jumper->tapCooldown, withSecondTrick);
        // The half turn is subtracted and not reset to zero, so the overshoot is kept: 188 - 180 =
        // 8.
        EXPECT_NEAR(jumper->twistAngle, 8.0f, 1e-3f);
        // The second trick switches the twist's pose off before its own goes on, while the
        // open-out sets its own parameter and leaves "Twist" untouched.
        EXPECT_EQ(PoseBools(), withSecondTrick ? (std::map<std::string, bool>{{"Twist", false}, {"Flip", true}})
                                               : (std::map<std::string, bool>{{KorvaGame::PoseParameters::kOpenOut, true}}));
        EXPECT_TRUE(TakeTracks().empty());
        jumper->EndTapCooldown();
        jumper->CancelInvoke();
    }
}

TEST_F(JumperTest, AReplayedDeathPosesTheRagdollFromTheSavedPoseAndVelocity)
{
    jumper->airborne = true;
    // Die records this as the death velocity, and it is set before the tap so that nothing in
    // between has to produce it.
    jumper->lastVelocity = KE::Vector3(2, -5, 0);
    {
        LogCapture log;
        jumper->OnTap(); // starts the recording
        jumper->Die();
    }
    const KE::Vector3 savedBody = recorder->SavedBonePositions()[1];
    ASSERT_EQ(recorder->savedDeathVelocity.y, -5.0f);

    // The replay's jumper stands elsewhere with another velocity: the ragdoll takes the recording's pose and velocity.
    GameObject* pelvis = &TransformOf(*ragdoll).GetChild(0)->GetGameObject();
    // What the first death changed is undone by hand: the ragdoll hidden, the model shown and both
    // end flags cleared, so that the replayed death can run in full.
    ragdoll->SetActive(false);
    model->SetActive(true);
    jumper->finished = false;
    jumper->ragdollActive = false;
    // If the replay took the pose from the model, the pelvis would end up at (7, 9, 1), far from
    // the saved position.
    TransformOf(*bodyObject).SetPosition(Vector3f(7, 9, 1));
    jumper->lastVelocity = KE::Vector3(0, 0, 0);
    LevelManager::replayMode = true;
    recorder->StartReplay(jumper);
    {
        LogCapture log;
        recorder->ReplayStep(); // the tap
        recorder->ReplayStep(); // the death
    }
    ASSERT_TRUE(jumper->ragdollActive);
    const Vector3f posed = TransformOf(*pelvis).GetPosition();
    // Slot 1 of the saved pose is the body, and it must arrive at slot 1 of the ragdoll, the
    // pelvis. The values are expected unchanged, so they are compared exactly.
    EXPECT_EQ(posed, Vector3f(savedBody.x, savedBody.y, savedBody.z)) << "the saved pose, not the model's";
    EXPECT_EQ(Get<Rigidbody>(*pelvis).GetVelocity(), Vector3f(2, -5, 0)) << "the saved death velocity";
}
} // namespace
} // namespace GameTests
