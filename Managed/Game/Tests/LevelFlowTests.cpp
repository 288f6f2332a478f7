// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A small level built in code (a layout of two jumps on the camera rig, a level manager with every panel, label
// and image, and the jumper prefab "Characters/Jumper0"), started and driven frame by frame at a fixed frame time:
// the level end's stores and animations, the menu fade, the play modes, the tutorial's end buttons, the character
// fallback and the screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/Game/Jumper.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/MainMenu.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/SmallComponents.h"
#include "Managed/Game/Tests/GameTestWorld.h"
#include "Managed/Game/Widgets.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace GameTests
{
namespace
{
using KorvaGame::LevelManager;
namespace KE = KorvaEngine;
namespace Widgets = KorvaGame::Widgets;

// Frame time in seconds, from which the frame counts in the tests follow: the 2 s wait after a
// landing is 40 frames, the 4 s hold before the results is 80 and the half-second menu fade is 10.
// Changing it means reworking those loops and the star trace, which counts steps of 0.2 a frame.
constexpr double kFrame = 0.05;

::Transform& NativeTransform(GameObject& object)
{
    // The result is dereferenced at once, so the object passed in must already carry a Transform.
    return *static_cast<::Transform*>(object.FindComponentOfType(TypeOf<::Transform>()));
}

// Fixture that builds the level before each test but does not start it. That gap lets a test
// change the save, the layout or the static play modes first and then call StartLevel, which is
// when the manager sees them. After that, Frame drives the manager one step at a time, and
// LandTheLastJump runs the level to its end.
class LevelFlowTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        KorvaGame::SaveDataLoader::Initialize();
        // This pointer shares the loader's object rather than copying it, so a field a test sets
        // through save is the one the game code reads from the loader.
        save = KorvaGame::SaveDataLoader::data;
        save->tutorialSeen = true;

        // The camera rig with the layout: jump 0 from (0, 6, 0) into the zone x 0 to 4 at height 1, jump 1 likewise.
        GameObject* rig = Make(KorvaGame::kCameraRigName, Vector3f(0, 5, -5));
        layout = AddGameScript<KorvaGame::LevelLayout>(*rig, "LevelLayout");
        // A fatal assertion here leaves SetUp at once. GoogleTest then skips the test body but
        // still runs TearDown, which is why TearDown has to cope with a manager that was not
        // created.
        ASSERT_NE(layout, nullptr);
        layout->jumpCount = 2;
        for (int jump = 0; jump < 2; ++jump)
        {
            // The arrays belong to the component and are written in place, so they must already
            // hold at least the two entries used here. The element type given to Value must be the
            // array's own, because its size is used as the stride.
            Value<KE::Vector3>(layout->jumpStartPoints, jump) = KE::Vector3(0, 6, 0);
            Value<float>(layout->referenceYaws, jump) = 180.0f;
            Item(layout->zoneLeftMarkers, jump) = Wrap<KE::GameObject>(Make("Left", Vector3f(0, 1, 0)));
            Item(layout->zoneRightMarkers, jump) = Wrap<KE::GameObject>(Make("Right", Vector3f(4, 1, 0)));
        }

        // The jumper prefab: root, two ragdoll bones and the bar anchor with its collider, all inside it.
        GameObject* prefab = Make("Jumper0", Vector3f(0, 0, 0));
        GameObject* bones[4] = {Make("Root", Vector3f(0, 0, 0)), Make("Ragdoll", Vector3f(0, 0, 0)),
                                Make("Pelvis", Vector3f(0, 0, 0)), Make("Anchor", Vector3f(2, 1.2f, 0), {"SphereCollider"})};
        for (GameObject* bone : bones)
            NativeTransform(*bone).SetParent(&NativeTransform(*prefab), true);
        auto* jumper = AddGameScript<KorvaGame::PlayerController>(*prefab, "PlayerController");
        ASSERT_NE(jumper, nullptr);
        jumper->root = WrapTransform(*bones[0]);
        Item(jumper->ragdollBones, 0) = WrapTransform(*bones[1]);
        Item(jumper->ragdollBones, 1) = WrapTransform(*bones[2]);
        jumper->barAnchor = WrapTransform(*bones[3]);
        // The prefab is registered under the path the game loads characters from, and for index 0
        // alone. Another character index therefore finds nothing, which the character fallback
        // test relies on.
        ResourceObjects()[std::string(KorvaGame::kCharacterPrefabPrefix) + "0"] = prefab;

        GameObject* level = Make("Level", Vector3f(0, 0, 0));
        manager = AddGameScript<LevelManager>(*level, "LevelManager");
        ASSERT_NE(manager, nullptr);
        manager->attemptsLeft = 3;
        // The list holds the addresses of the manager's fields, so the loop can assign through
        // them. Each field gets an object of its own; a shared one would make the active state of
        // one panel show up in another's checks.
        for (KE::GameObject** panel :
             {&manager->startPanel, &manager->statusPanel, &manager->progressPanel, &manager->gameOverPanel, &manager->hud,
              &manager->resultsPanel, &manager->previousJumpButton, &manager->nextJumpButton, &manager->tutorialEndPanel,
              &manager->hintFrame, &manager->hintPanel, &manager->replayButton, &manager->tutorialObject})
            *panel = Wrap<KE::GameObject>(Make("Panel", Vector3f(0, 0, 0)));
        for (KE::Transform** widget :
             {&manager->gameOverTitle, &manager->experienceBar, &manager->levelLabel, &manager->experienceLabel,
              &manager->pointsLabel, &manager->loadingOverlay, &manager->scoreLabel, &manager->attemptsLabel,
              &manager->landingScoreLabel, &manager->flipBonusLabel, &manager->turnButton, &manager->firstTrickButton,
              &manager->secondTrickButton, &manager->mirrorButton, &manager->resultsScoreLabel, &manager->resultsBestLabel,
              &manager->buttonAnchor, &manager->hintLabel, &manager->tutorialStateLabel})
            *widget = WrapTransform(*Make("Widget", Vector3f(0, 0, 0)));
        // Goal stars and labels sit in arrays rather than in fields. The scale of 3 is the resting
        // size that the pop animation must return to, and that an already completed star must
        // keep.
        for (int i = 0; i < 3; ++i)
        {
            // Stars stand at scale 3 in the scene.
            GameObject* star = Make("Star", Vector3f(0, 0, 0));
            NativeTransform(*star).SetLocalScale(Vector3f(3, 3, 1));
            Item(manager->goalStars, i) = WrapTransform(*star);
            Item(manager->goalLabels, i) = WrapTransform(*Make("GoalLabel", Vector3f(0, 0, 0)));
        }
        // The panels that the tests expect to see appear start hidden, and the loading overlay
        // starts inactive and fully transparent. Otherwise a check that one of them became visible
        // would pass without the manager doing anything.
        manager->progressPanel->SetActive(false);
        manager->resultsPanel->SetActive(false);
        manager->gameOverPanel->SetActive(false);
        manager->loadingOverlay->get_gameObject()->SetActive(false);
        Widgets::SetAlpha(manager->loadingOverlay, 0.0f);
    }

    // Runs before the base teardown. The null test comes first because SetUp may have stopped
    // early, and the conversion test then skips a jumper that no longer exists.
    void TearDown() override
    {
        // The clones of the jumper prefab are not the world's: destroy what is left of them.
        if (manager != nullptr && KE::Object::op_Implicit(manager->jumperObject))
            DestroyObjectWithRules(static_cast<GameObject*>(manager->jumperObject->GetCachedPtr()), true);
        GameTest::TearDown();
    }

    // Returns a reference into the array's own storage, so assigning to the result changes the
    // element. The stride is sizeof(T): reading a float array with a Vector3 would land on the
    // wrong bytes.
    template <class T> static T& Value(VelmirArray* array, int index)
    {
        return *static_cast<T*>(VelmirArrayAddressAt(array, sizeof(T), static_cast<uintptr_t>(index)));
    }
    // The counterpart of Value for arrays of object references, with a stride of one pointer. The
    // slot comes back untyped, so the caller casts it to the class it knows is stored there.
    template <class T = void> static void*& Item(VelmirArray* array, int index)
    {
        return *static_cast<void**>(VelmirArrayAddressAt(array, sizeof(void*), static_cast<uintptr_t>(index)));
    }
    static KE::Transform* WrapTransform(GameObject& object) { return Wrap<KE::Transform>(&NativeTransform(object)); }
    KE::Transform* Star(int i) const { return static_cast<KE::Transform*>(Item(manager->goalStars, i)); }

    // The log capture ends with this function, so a capture opened later in a test does not
    // contain the messages of the start, such as its first attempt. A test that needs those
    // messages calls manager->Start itself.
    void StartLevel()
    {
        LogCapture log;
        manager->Start();
        StartFixedFrames();
    }
    // One frame of the level at the fixed frame time: the time manager, then the level manager's Update.
    void Frame()
    {
        // Time has to advance before Update, so that the manager's timers and animations work with
        // this frame's time step.
        TickFrame(kFrame);
        manager->Update();
    }
    // The last jump landed: the 2 s wait, then the level end.
    void LandTheLastJump()
    {
        // With two jumps the valid indices are 0 and 1, so an index equal to the count means that
        // no jump is left. Call this after StartLevel, as the loop ends when the manager's Update
        // has finished the wait and cleared attemptLanded.
        manager->jumpIndex = manager->jumpCount;
        manager->attemptLanded = true;
        while (manager->attemptLanded)
            Frame();
    }

    KorvaGame::SaveData* save = nullptr;
    KorvaGame::LevelLayout* layout = nullptr;
    LevelManager* manager = nullptr;
};

TEST_F(LevelFlowTest, TheLevelSetsTheQualitySettingsShadowDistanceAndTurnsVerticalSyncOff)
{
    // The distance must be in the layout before its Start. The recorded calls are compared as a
    // whole list, so an extra call or a swapped order fails as well as a wrong value.
    layout->shadowDistance = 60;
    layout->Start();
    StartLevel();
    EXPECT_EQ(QualityCalls(), (std::vector<std::string>{"shadow distance 60", "vsync 0"}));
}

TEST_F(LevelFlowTest, LowGraphicsTurnsTheMainLightsShadowsOffAndLightsPerVertex)
{
    // The light must exist under this name, and the graphics mode must be set, before the level
    // starts, because the checks look at what the start did with them.
    GameObject* lightObject = Make(KorvaGame::kMainLightName, Vector3f(0, 10, 0), {"Light"});
    auto* light = static_cast<::Light*>(lightObject->FindComponentOfType(TypeOf<::Light>()));
    ASSERT_NE(light, nullptr);
    save->graphicsMode = VelmirStringNew(KorvaGame::kGraphicsModeFast);
    StartLevel();
    // Compares identity: wrapping the same native light again must give the wrapper the manager
    // already holds. The casts to void* make pointers of different static types comparable.
    EXPECT_EQ(reinterpret_cast<void*>(manager->mainLight), reinterpret_cast<void*>(WrapObject(light)));
    EXPECT_EQ(light->GetSettings().m_Shadows.m_Type, kShadowsNone);
    EXPECT_EQ(light->GetSettings().m_RenderMode, 2);
    EXPECT_FLOAT_EQ(light->GetSettings().m_Intensity, 1.5f);
}

TEST_F(LevelFlowTest, TheLevelEndStoresInOrderThenTheBarCrossesTheLevelUpAndOnlyNewStarsPop)
{
    // Goal 0 was completed in an earlier run; this run completes the other two (two double flips, no attempt lost).
    Stored()["Korva@Goal00"] = 1;
    // The stored goal must be in place before the progress is loaded. The loaded flag is then set
    // by hand, since without it the level shows no goals and no star could pop.
    KorvaGame::MainMenu::LoadGoalProgress();
    KorvaGame::MainMenu::goalTableLoaded = true;
    // Level 1 needs 250 experience, so 240 fills the bar to 240 / 250 = 0.96 and the reward of
    // this run is sure to cross the level.
    save->experience = 240;
    StartLevel();
    EXPECT_EQ(Widgets::GetColor(Star(0)).b, 0.0f) << "completed earlier: shown completed from the start";
    EXPECT_GT(Widgets::GetColor(Star(1)).b, 0.99f);
    EXPECT_EQ(Widgets::GetText(static_cast<KE::Transform*>(Item(manager->goalLabels, 0))), KorvaGame::kGoalFinishText);
    EXPECT_FLOAT_EQ(Widgets::GetColor(static_cast<KE::Transform*>(Item(manager->goalLabels, 1))).a, 0.5f);

    manager->runScore = 5000;
    manager->runDoubleFlips = 2;
    // Queues the random draw that becomes the experience reward: 240 + 300 = 540.
    RandomInts() = {300};
    // Drops what was stored up to here, so that the order checked below holds the level end's
    // writes and nothing from the setup or the start.
    StoreOrder().clear();
    {
        LogCapture log;
        LandTheLastJump();
    }
    // Experience is written twice: first the full 540, then the 290 left once the level-up has
    // taken 250. Goal 0 is written again although it was complete before. An added, dropped or
    // reordered write fails the comparison.
    const std::vector<std::string> order = {"Korva@Best0=5000",    "Korva@Experience=540",  "Korva@Experience=290",
                                            "Korva@PlayerLevel=2", "Korva@UpgradePoints=1", "Korva@Goal00=1",
                                            "Korva@Goal01=1",      "Korva@Goal02=1"};
    EXPECT_EQ(StoreOrder(), order);
    // The target is measured in bars of the old level and is not wrapped: 2.16 means passing a
    // full bar twice and stopping at 0.16. From 0.96 that is a way of 1.2 bars.
    EXPECT_FLOAT_EQ(manager->experienceBarTarget, 540.0f / 250.0f);
    EXPECT_TRUE(manager->progressPanel->get_activeSelf());

    // The bar: 0.96 → 1, restart at 0, → 1, restart at 0, then it stops at the 0.16 left.
    std::vector<float> fills{Widgets::GetFill(manager->experienceBar)};
    // Records the fill after each frame until the stars take over. At 0.3 bars a second a frame
    // adds 0.015, so the 1.2 bars take about 80 frames; the limit of 400 only keeps a stuck
    // animation from running forever.
    for (int frame = 0; frame < 400 && manager->progressPhase && !manager->starsAnimating; ++frame)
    {
        Frame();
        fills.push_back(Widgets::GetFill(manager->experienceBar));
    }
    ASSERT_TRUE(manager->starsAnimating);
    EXPECT_FLOAT_EQ(fills.front(), 0.96f);
    int restarts = 0;
    // The fill otherwise only grows, so a drop between two frames marks a restart. The bar must be
    // seen at exactly 1 and then exactly 0, which means that it is clamped when full and carries
    // no remainder over.
    for (size_t i = 1; i < fills.size(); ++i)
        if (fills[i] < fills[i - 1])
        {
            EXPECT_EQ(fills[i - 1], 1.0f) << "a restart comes only from a full bar";
            EXPECT_EQ(fills[i], 0.0f);
            ++restarts;
        }
    EXPECT_EQ(restarts, 2);
    // The bar stops on the first frame at or past 0.16, so it may overshoot by less than one step
    // of 0.015.
    EXPECT_GE(fills.back(), 0.16f);
    EXPECT_LT(fills.back(), 0.16f + 0.3f * kFrame);
    EXPECT_EQ(Widgets::GetText(manager->experienceLabel), "290 / 500");
    EXPECT_EQ(Widgets::GetText(manager->levelLabel), "Level 2");

    // Stars 1 and 2 pop (grow to 3.7, shrink to 3.0 at 4 per second); star 0 keeps its scale.
    float largest = 0.0f;
    int frames = 0;
    // The counter sits behind the && and is raised only while the stars still move, so after a
    // normal end it equals the number of frames run.
    while (manager->starsAnimating && frames++ < 200)
    {
        Frame();
        largest = std::max(largest, Star(1)->get_localScale().x);
        EXPECT_EQ(Star(0)->get_localScale().x, 3.0f);
    }
    EXPECT_FALSE(manager->starsAnimating);
    EXPECT_GE(largest, 3.7f);
    // Growth turns round only after a frame has found the scale past 3.7, so the peak may lie up
    // to one step of 0.2 above it. The small extra term absorbs rounding.
    EXPECT_LT(largest, 3.7f + 4.0f * kFrame + 1e-4f);
    EXPECT_LE(Star(1)->get_localScale().x, 3.0f);
    EXPECT_LE(Star(2)->get_localScale().x, 3.0f);
    // 0.2 a frame: four frames up to 3.8, the fifth turns and starts down (3.6), three more reach 3.0 and the
    // ninth finds it there.
    EXPECT_EQ(frames, 9);
    EXPECT_EQ(Widgets::GetColor(Star(1)).b, 0.0f);

    // Then the 4 s hold before the results panel.
    EXPECT_TRUE(manager->holdAfterProgress);
    // 80 frames of 0.05 s make up the 4 s. Reaching the time does not show the panel yet; the
    // frame after it does, hence the single extra Frame below.
    for (int frame = 0; frame < 80; ++frame)
        Frame();
    EXPECT_FALSE(manager->resultsPanel->get_activeSelf());
    Frame();
    EXPECT_TRUE(manager->resultsPanel->get_activeSelf());
    EXPECT_FALSE(manager->progressPanel->get_activeSelf());
    EXPECT_FALSE(manager->progressPhase);
}

TEST_F(LevelFlowTest, RetryAfterTheLevelEndStartsAtTheFirstJumpWithThreeAttemptsAndKeepsTheRunsFlipCounts)
{
    StartLevel();
    KE::GameObject* firstJumper = manager->jumperObject;
    manager->runScore = 4200;
    // These values differ from those of a fresh run, so the checks after the retry can tell a
    // field that was reset (score, attempts) from one that was left alone (the flip counts).
    manager->runDoubleFlips = 2;
    manager->runTripleFlips = 1;
    manager->attemptsLeft = 1;
    RandomInts() = {300};
    {
        LogCapture log;
        LandTheLastJump();
    }
    // The level end must have hidden the HUD. Without this, finding it visible after the retry
    // would not prove that the retry turned it on.
    ASSERT_FALSE(manager->hud->get_activeSelf());
    manager->resultsPanel->SetActive(true);
    manager->gameOverPanel->SetActive(true);
    LevelManager::replayMode = true;
    {
        LogCapture log;
        manager->OnRetryButton();
    }
    EXPECT_FALSE(LevelManager::replayMode);
    EXPECT_EQ(manager->jumpIndex, 0);
    EXPECT_EQ(manager->attemptsLeft, 3);
    EXPECT_EQ(manager->runScore, 0);
    EXPECT_EQ(Widgets::GetText(manager->scoreLabel), KorvaGame::kZeroScoreText);
    EXPECT_EQ(Widgets::GetText(manager->attemptsLabel), "3");
    EXPECT_FALSE(manager->resultsPanel->get_activeSelf());
    EXPECT_FALSE(manager->gameOverPanel->get_activeSelf());
    EXPECT_TRUE(manager->hud->get_activeSelf());
    EXPECT_EQ(manager->runDoubleFlips, 2);
    EXPECT_EQ(manager->runTripleFlips, 1);
    // The old pointer is used for its address only, since the jumper it names may be gone by now.
    EXPECT_NE(manager->jumperObject, firstJumper) << "a fresh jumper for the new attempt";
}

TEST_F(LevelFlowTest, WithoutANewStarTheResultsShowAfterTheHold)
{
    // The menu did not load the goal table in this run: no goal display, so no star can pop.
    StartLevel();
    manager->runScore = 100;
    LandTheLastJump();
    int frames = 0;
    // Waits for the bar to finish and the hold to begin, which happens here without a star phase
    // in between.
    while (!manager->holdAfterProgress && frames++ < 100)
        Frame();
    EXPECT_FALSE(manager->starsAnimating);
    int held = 0;
    while (!manager->resultsPanel->get_activeSelf() && held++ < 200)
        Frame();
    // The hold adds the frame time from the frame after the bar stopped until it reaches 4 s (in single
    // precision), and the next frame shows the panel.
    const float dt = static_cast<float>(kFrame);
    // Repeats the manager's sum with the same float additions instead of assuming 80 steps,
    // because 0.05 has no exact binary form and the rounding decides in which frame the sum
    // reaches 4.
    float timer = 0.0f;
    int adds = 0;
    for (; timer < 4.0f; ++adds)
        timer += dt;
    EXPECT_EQ(held, adds + 1);
}

TEST_F(LevelFlowTest, TheMenuButtonFadesTheOverlayInHalfASecondAndLoadsTheMenu)
{
    StartLevel();
    manager->OnMenuButton();
    EXPECT_TRUE(manager->loadingOverlay->get_gameObject()->get_activeSelf());
    LogCapture log;
    // Each frame adds 2 × 0.05 = 0.1 to the alpha, so ten frames bring it to about 1, hence the
    // tolerance. The scene is loaded one frame later, which also sets the alpha to exactly 1.
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    EXPECT_TRUE(LoadedScenes().empty());
    EXPECT_GE(Widgets::GetColor(manager->loadingOverlay).a, 0.999f) << "0.5 s at 2 per second";
    Frame();
    EXPECT_EQ(LoadedScenes(), std::vector<int32_t>{0});
    EXPECT_EQ(Widgets::GetColor(manager->loadingOverlay).a, 1.0f);
    EXPECT_FALSE(manager->loadingMenu);
    // One more frame shows that the load is requested once: with loadingMenu cleared, Update does
    // not ask for the scene again.
    Frame();
    EXPECT_EQ(LoadedScenes().size(), 1u);
}

TEST_F(LevelFlowTest, AnOverlayOnNoGameObjectRaisesANullReferenceAndTheMenuIsNotLoading)
{
    StartLevel();
    // A transform that belongs to no game object: its script wrapper's game object is null.
    auto* loose = static_cast<::Transform*>(
        Object::CreateByType(TypeOf<::Transform>(), TypeOf<::Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->loadingOverlay = Wrap<KE::Transform>(loose);
    // Stays empty when nothing is raised, so a call that returns normally fails the name check
    // below as well.
    std::string raised;
    try
    {
        manager->OnMenuButton();
    }
    catch (const VelmirRaisedException& exception)
    {
        raised = VelmirClassGetName(VelmirObjectGetClass(exception.GetException()));
    }
    // The transform was created directly and not through Make, so the test deletes it itself. This
    // comes before the checks, and loadingOverlay must not be used after it.
    DeleteObjectInstance(loose);
    EXPECT_EQ(raised, "NullReferenceException");
    EXPECT_FALSE(manager->loadingMenu);
}

TEST_F(LevelFlowTest, PracticeScoresNothingTakesNoAttemptHidesTheZoneAndNeverCompletes)
{
    // The mode is static and must be set before the start, which is when the labels, the status
    // panel and the zone markers are hidden.
    LevelManager::practiceMode = true;
    StartLevel();
    EXPECT_FALSE(manager->scoreLabel->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(manager->attemptsLabel->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(manager->statusPanel->get_activeSelf());
    for (int jump = 0; jump < 2; ++jump)
        EXPECT_FALSE(static_cast<KE::GameObject*>(Item(layout->zoneLeftMarkers, jump))->get_activeSelf()) << jump;
    EXPECT_TRUE(manager->nextJumpButton->get_activeSelf());
    {
        LogCapture log;
        manager->ConsumeAttempt();
    }
    EXPECT_EQ(manager->attemptsLeft, 3);
    // The last jump landed: the same jump again after the wait, never the level end.
    {
        LogCapture log;
        manager->OnJumpSelectButton(false);
        EXPECT_EQ(manager->jumpIndex, 1) << "previous on jump 0 is the last";
        // The attempt consumed above is marked as failed; clearing the mark lets the landing be
        // judged as one of a running attempt.
        manager->attemptFailed = false;
        manager->EvaluateLanding();
        EXPECT_EQ(manager->runScore, 0);
        // 60 frames are 3 s, well past the 2 s wait, so a level end would have shown itself by now
        // through the progress panel or a stored experience value.
        for (int frame = 0; frame < 60; ++frame)
            Frame();
    }
    EXPECT_EQ(manager->jumpIndex, 1);
    EXPECT_FALSE(manager->progressPanel->get_activeSelf());
    EXPECT_TRUE(Stored().count(KorvaGame::Keys::kExperience) == 0);
    LogCapture log;
    manager->OnJumpSelectButton(true);
    EXPECT_EQ(manager->jumpIndex, 0) << "next on the last jump is jump 0";
}

TEST_F(LevelFlowTest, ShuffleDrawsTheNextJumpAndEndsOnlyWithTheAttemptsWithTheShuffleBest)
{
    LevelManager::shuffleMode = true;
    StartLevel();
    // A landing in the zone of jump 1 (the last): the next jump is drawn (1 again), so the level goes on.
    manager->jumpIndex = 1;
    // Queued draws are handed out in order; the 1 is the next jump. The last jump was chosen on
    // purpose: in the normal order a landing there would finish the level.
    RandomInts() = {150, 1};
    {
        LogCapture log;
        manager->EvaluateLanding();
    }
    ASSERT_TRUE(manager->attemptLanded);
    EXPECT_EQ(manager->jumpIndex, 1);
    {
        LogCapture log;
        // 45 frames are 2.25 s, just enough to pass the 2 s wait and begin the next attempt.
        for (int frame = 0; frame < 45; ++frame)
            Frame();
    }
    EXPECT_FALSE(manager->progressPanel->get_activeSelf());
    EXPECT_FALSE(manager->attemptLanded) << "a new attempt started";
    const int32_t score = manager->runScore;
    EXPECT_GT(score, 0);

    // Four deaths: the fourth ends the run with the results panel and the shuffle best.
    LogCapture log;
    // Three attempts are left, so three deaths take the count from 3 to 0 and the fourth finds
    // none. The inner loop gives each death up to 3.1 s and stops as soon as the manager clears
    // the failed state.
    for (int death = 0; death < 4; ++death)
    {
        manager->ConsumeAttempt();
        for (int frame = 0; frame < 62 && manager->attemptFailed; ++frame)
            Frame();
    }
    EXPECT_TRUE(log.Contains("Korva.Game: attempt lost, no attempts left")) << log.Text();
    // 255 is what an unsigned byte holds after counting down from 0, so this guards against the
    // fourth death logging a wrapped attempt count.
    EXPECT_FALSE(log.Contains("255")) << log.Text();
    EXPECT_TRUE(manager->resultsPanel->get_activeSelf());
    EXPECT_FALSE(manager->gameOverPanel->get_activeSelf());
    EXPECT_EQ(Widgets::GetText(manager->gameOverTitle), KorvaGame::kShuffleTitleText);
    const KE::Color title = Widgets::GetColor(manager->gameOverTitle);
    EXPECT_EQ(title.r, 1.0f);
    EXPECT_EQ(title.g, 0.0f);
    EXPECT_EQ(title.b, 0.47f);
    EXPECT_EQ(title.a, 1.0f);
    EXPECT_EQ(Widgets::GetText(manager->resultsBestLabel), KorvaGame::kBestPrefix + std::to_string(score));
    // The shuffle result goes under a key of its own, apart from the best score of the normal
    // mode.
    EXPECT_EQ(Stored()[KorvaGame::Keys::kLevel0BestAlt], score);
}

TEST_F(LevelFlowTest, TheTutorialEndButtonsFollowTheFinishedLabel)
{
    StartLevel();
    struct Case
    {
        bool finished;
        bool play;
    };
    // The four cases share one started level, so each pass first resets the panels, labels, stores
    // and loaded scenes. The text of the state label is what tells the buttons whether the
    // tutorial is finished.
    for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}})
    {
        SCOPED_TRACE(std::string(c.finished ? "finished " : "unfinished ") + (c.play ? "play" : "repeat"));
        LoadedScenes().clear();
        Stored().clear();
        // The flag starts opposite to what the button could make of it: false before play, which
        // may set it, and true before repeat, which may clear it. A button that leaves it alone
        // can then be told apart.
        save->tutorialSeen = c.play ? false : true;
        manager->tutorialEndPanel->SetActive(true);
        manager->hintFrame->SetActive(false);
        manager->hintPanel->SetActive(false);
        manager->hud->SetActive(false);
        Widgets::SetText(manager->tutorialStateLabel, c.finished ? KorvaGame::kTutorialFinishedText : "");
        Widgets::SetText(manager->hintLabel, "");
        if (c.play)
            manager->OnTutorialPlayButton();
        else
            manager->OnTutorialRepeatButton();
        if (c.finished)
        {
            EXPECT_EQ(LoadedScenes(), std::vector<int32_t>{1});
            EXPECT_FALSE(save->tutorialSeen) << "play leaves it, repeat clears it";
            // The count must be read before the next line. Indexing a map inserts a zero for an
            // absent key, so after that the play case would look as if it had stored something.
            EXPECT_EQ(Stored().count(KorvaGame::Keys::kTutorialSeen), c.play ? 0u : 1u);
            EXPECT_EQ(Stored()[KorvaGame::Keys::kTutorialSeen], 0);
            continue;
        }
        EXPECT_TRUE(LoadedScenes().empty());
        EXPECT_FALSE(manager->tutorialEndPanel->get_activeSelf());
        EXPECT_TRUE(manager->hintFrame->get_activeSelf());
        if (c.play)
        {
            EXPECT_TRUE(save->tutorialSeen);
            EXPECT_TRUE(manager->hud->get_activeSelf());
        }
        else
        {
            EXPECT_TRUE(manager->hintPanel->get_activeSelf());
            EXPECT_EQ(Widgets::GetText(manager->hintLabel), KorvaGame::kFirstHintText);
        }
    }
}

TEST_F(LevelFlowTest, AStoredCharacterWithoutAPrefabPlaysCharacterZero)
{
    // One index above and one below the single registered prefab, so both ends of the range must
    // fall back.
    for (int32_t character : {7, -1})
    {
        SCOPED_TRACE(character);
        save->characterIndex = character;
        LogCapture log;
        // Start is called directly rather than through StartLevel, whose own capture would take
        // the messages checked here.
        manager->Start();
        ASSERT_TRUE(KE::Object::op_Implicit(manager->jumperObject));
        // The jumper in play must be an instance and not the prefab itself: TearDown destroys the
        // jumper, while the prefab belongs to the test world.
        EXPECT_NE(manager->jumperObject->GetCachedPtr(), ResourceObjects()["Characters/Jumper0"]) << "a clone";
        EXPECT_TRUE(
            log.Contains(("character " + std::to_string(character) + " has no prefab; character 0 plays instead").c_str()))
            << log.Text();
        EXPECT_TRUE(log.Contains("Korva.Game: attempt at jump 0")) << log.Text();
    }
}

TEST_F(LevelFlowTest, OptionButtonsShowTheirSpritesAndTurnAndMirrorRestartTheAttempt)
{
    // Sprites are engine objects; these stand for them (live wrappers of no real sprite).
    VelmirClass* spriteClass = KE::GetCoreModuleClasses().sprite;
    auto sprites = [&](int count)
    {
        VelmirArray* array = VelmirArrayNew(spriteClass, static_cast<uintptr_t>(count));
        for (int i = 0; i < count; ++i)
        {
            auto* sprite = reinterpret_cast<KE::Object*>(VelmirObjectNew(spriteClass));
            // A non-null native pointer makes the wrapper count as a live object. The sprites
            // share that pointer and are told apart by their wrappers, which is what the checks
            // below compare.
            sprite->m_CachedPtr = &m_FakeNative;
            Item(array, i) = sprite;
        }
        return array;
    };
    manager->turnSprites = sprites(2);
    manager->mirrorSprites = sprites(2);
    manager->trickIcons = sprites(6); // the scene gives six: [5] is the fifth trick's
    // Unlocks the tricks at indices 1 to 4, so the trick buttons can step through the whole list
    // without passing over a locked one.
    for (int trick = 1; trick < 5; ++trick)
        save->trickUnlocked[trick] = true;
    StartLevel();
    LogCapture log;
    manager->OnTurnButton();
    EXPECT_EQ(LevelManager::facingYaw, 180.0f);
    EXPECT_EQ(LevelManager::spinDirection, 1);
    EXPECT_EQ(Widgets::GetSprite(manager->turnButton), Item(manager->turnSprites, 1));
    manager->OnTurnButton();
    EXPECT_EQ(Widgets::GetSprite(manager->turnButton), Item(manager->turnSprites, 0));
    manager->OnMirrorButton();
    EXPECT_TRUE(LevelManager::mirrored);
    EXPECT_EQ(Widgets::GetSprite(manager->mirrorButton), Item(manager->mirrorSprites, 0));
    // Counts the attempts logged so far, reading the log afresh on each call. The capture began
    // after StartLevel, so the attempt made by the start is not included.
    const auto attempts = [&log]
    {
        const std::string text = log.Text();
        size_t count = 0;
        for (size_t at = text.find("attempt at jump 0"); at != std::string::npos; at = text.find("attempt at jump 0", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(attempts(), 3u) << "turn, turn and mirror each restart the attempt";
    EXPECT_TRUE(log.Contains("Korva.Game: facing option 180\nKorva.Game: attempt at jump 0")) << log.Text();
    EXPECT_TRUE(log.Contains("Korva.Game: facing option 0\nKorva.Game: attempt at jump 0")) << log.Text();
    EXPECT_TRUE(log.Contains("Korva.Game: mirror option on\nKorva.Game: attempt at jump 0")) << log.Text();
    // Four presses of the first trick from Flip: Roll, Tuck, Pike, Twist (index 4, icon 5); the second trick
    // then steps Flip, Roll, Tuck, Pike and none, never Twist.
    for (int press = 0; press < 4; ++press)
        manager->OnFirstTrickButton();
    EXPECT_EQ(VelmirStringToUTF8(LevelManager::firstTrick), "Twist");
    EXPECT_EQ(Widgets::GetSprite(manager->firstTrickButton), Item(manager->trickIcons, 5));
    std::vector<std::string> seconds;
    // The second trick begins at none, so five presses make one full round and end at none again,
    // which shows icon 0.
    for (int press = 0; press < 5; ++press)
    {
        manager->OnSecondTrickButton();
        seconds.push_back(VelmirStringToUTF8(LevelManager::secondTrick));
    }
    EXPECT_EQ(seconds, (std::vector<std::string>{"Flip", "Roll", "Tuck", "Pike", KorvaGame::kNoSecondTrick}));
    EXPECT_EQ(Widgets::GetSprite(manager->secondTrickButton), Item(manager->trickIcons, 0));
    EXPECT_EQ(attempts(), 3u) << "the trick buttons start no attempt";
}

using ScreenshotTest = GameTest;

TEST_F(ScreenshotTest, KeyUpOfFWritesNumberedFilesInTheDocumentsFolder)
{
    GameObject* object = Make("Screenshots", Vector3f(0, 0, 0));
    auto* taker = AddGameScript<KorvaGame::ScreenshotTaker>(*object, "ScreenshotTaker");
    ASSERT_NE(taker, nullptr);
    LogCapture log;
    taker->Update();
    EXPECT_TRUE(Screenshots().empty()) << "no key released";
    // 102 is the character code of a lower-case f. The value stays set, so each following Update
    // sees a release and writes one file: the counter names it and then goes up, giving 0 and then
    // 1.
    KeyUp() = 102;
    taker->Update();
    taker->Update();
    EXPECT_EQ(Screenshots(), (std::vector<std::string>{"0.png x1", "1.png x1"}));
    // A new component (a new scene) starts again from its scene value.
    GameObject* other = Make("Screenshots", Vector3f(0, 0, 0));
    auto* again = AddGameScript<KorvaGame::ScreenshotTaker>(*other, "ScreenshotTaker");
    // Set after the component is created and before its first Update, as a value saved in a scene
    // would be. The key is still marked as released, so one Update is enough to write the file.
    again->screenshotCounter = 5;
    again->Update();
    EXPECT_EQ(Screenshots().back(), "5.png x1");
}
} // namespace
} // namespace GameTests
