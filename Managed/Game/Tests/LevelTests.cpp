// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The level manager's judgement of landings and its attempt bookkeeping: zone edges, rounding of the base
// points, flips, the next jump, and the attempts that a death takes.
#include <gtest/gtest.h>

#include <limits>

#include "Managed/Game/Jumper.h"
#include "Managed/Game/JumperRules.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/Tests/GameTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace GameTests
{
namespace
{
using KorvaGame::LevelManager;
namespace KE = KorvaEngine;

// The rows pin the formula at 20 points per unit of drop, 100 for full uprightness and 300 per
// flip. Halves must go to the even neighbour: 12.5 gives 12 and 13.5 gives 14. Rounding halves up
// would turn the first row into 13, and cutting the fraction would turn the second into 13, so the
// pair tells the three ways apart.
TEST(LevelRulesTest, BasePointsRoundHalvesToEven)
{
    struct Case
    {
        float drop;
        float uprightness;
        uint8_t flips;
        int32_t points;
    };
    const Case cases[] = {
        {0.625f, 0.0f, 0, 12}, // 12.5
        {0.675f, 0.0f, 0, 14}, // 13.5
        {2.0f, 1.0f, 2, 740},  // 40 + 100 + 600
        {0.0f, 0.3f, 1, 330},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KorvaGame::LandingBasePoints(c.drop, c.uprightness, c.flips), c.points) << c.drop << " " << c.uprightness;
}

// The zone reaches 0.15 beyond either marker, edge included: 9.85 is inside for a left marker at
// 10, and 20.16 is outside for a right marker at 20. The height must stay below the markers'
// height plus 1, edge excluded, so 1.99 passes and 2.0 does not. A height of 0, below the markers,
// still counts as inside.
TEST(LevelRulesTest, TheZoneKeepsItsEdges)
{
    // Markers: left x 10, right x 20 at height 1.
    struct Case
    {
        float x;
        float y;
        bool inside;
    };
    // Every ordered comparison with NaN is false, so a rule written as "not left of, not right of"
    // would accept it. The NaN rows hold the rule to conditions that must be true for a landing
    // inside.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {9.85f, 0.0f, true},  {9.84f, 0.0f, false},       {20.15f, 0.0f, true},     {20.16f, 0.0f, false},
        {15.0f, 1.99f, true}, {15.0f, 2.0f, false},       {kNaN, 0.0f, false},      {15.0f, kNaN, false},
        {kNaN, kNaN, false},  {15.0f, -kInfinity, false}, {kInfinity, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KorvaGame::LandingInsideZone(c.x, c.y, 10.0f, 20.0f, 1.0f), c.inside) << c.x << ", " << c.y;
}

// Tricks are numbered 0 to 4, and 5 stands for no second trick. A press moves on to the next
// number that is unlocked and not held by the other button, wrapping at the end. The second button
// also passes over 4, so from 3 it goes to 5.
TEST(LevelRulesTest, TrickButtonsStepThroughTheUnlockedTricks)
{
    const bool all[5] = {true, true, true, true, true};
    const bool firstOnly[5] = {true, false, false, false, false};
    const bool someLocked[5] = {true, false, true, false, true};
    struct Case
    {
        const char* name;
        int32_t first;
        int32_t second;
        // Points to one of the three arrays above, which therefore have to outlive the table.
        const bool* unlocked;
        int32_t nextFirst;
        int32_t nextSecond;
    };
    const Case cases[] = {
        {"all open", 0, 5, all, 1, 0 + 1},           // second from none wraps to 0, which is the first: takes 1
        {"skips the second trick", 0, 1, all, 2, 2}, // first 0 -> 1 is the second: 2; second 1 -> 2
        {"last wraps to the first", 4, 5, all, 0, 0},
        {"twist is never a second trick", 1, 3, all, 2, 5}, // 3 -> none
        {"locked tricks are passed over", 0, 5, someLocked, 2, 2},
        {"nothing else open keeps the first", 0, 5, firstOnly, 0, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KorvaGame::NextFirstTrick(c.first, c.second, c.unlocked), c.nextFirst);
        EXPECT_EQ(KorvaGame::NextSecondTrick(c.first, c.second, c.unlocked), c.nextSecond);
    }
    // Whatever it starts from, the second trick reaches "none" within five presses.
    for (int32_t start = 0; start <= 5; ++start)
    {
        int32_t k = start;
        int presses = 0;
        // The body runs before the condition is looked at, so the start at 5 has to go all the way
        // round instead of passing with no press. The limit of 6 ends a cycle that never reaches
        // 5, and the check below then fails on it.
        do
        {
            k = KorvaGame::NextSecondTrick(0, k, all);
            ++presses;
        } while (k != 5 && presses < 6);
        EXPECT_LE(presses, 5) << start;
    }
}

// Builds a level of two jumps by hand and lets the tests call the manager's methods directly. With
// the values from SetUp, a plain Evaluate() is a successful landing on jump 0, so a test changes
// only the value it is about. Part of the state is in static fields of LevelManager, which are
// assigned here before every test.
class LevelManagerTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        KorvaGame::SaveDataLoader::Initialize();
        GameObject* level = Make("Level", Vector3f(0, 0, 0));
        manager = AddGameScript<LevelManager>(*level, "LevelManager");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // manager without checking it again.
        ASSERT_NE(manager, nullptr);
        LevelManager::instance = manager;
        manager->attemptsLeft = 3;
        manager->jumpCount = 2;
        // The list holds the addresses of the fields, so the loop fills the manager's own
        // pointers, and each field gets an object of its own.
        for (KE::Transform** label :
             {&manager->scoreLabel, &manager->attemptsLabel, &manager->landingScoreLabel, &manager->flipBonusLabel})
            *label = Wrap<KE::Transform>(Component(*Make("Label", Vector3f(0, 0, 0))));
        // Jump 0 starts at height 5 and lands between x 0 and x 4 at height 1; jump 1 is a pivot start.
        KE::Vector3* starts = static_cast<KE::Vector3*>(VelmirArrayAddressAt(manager->jumpStartPoints, sizeof(KE::Vector3), 0));
        // The start height of 5 over markers at height 1 gives the drop of 4 that the tests
        // expect, worth 4 * 20 = 80 points.
        starts[0] = KE::Vector3(-2, 5, 0);
        *static_cast<bool*>(VelmirArrayAddressAt(manager->pivotStartJumps, 1, 1)) = true;
        SetMarker(manager->zoneLeftMarkers, Make("Left", Vector3f(0, 1, 0)));
        SetMarker(manager->zoneRightMarkers, Make("Right", Vector3f(4, 1, 0)));
        for (KE::GameObject** panel : {&manager->replayButton, &manager->hintFrame, &manager->hud, &manager->progressPanel,
                                       &manager->gameOverPanel, &manager->resultsPanel})
            *panel = Wrap<KE::GameObject>(Make("Panel", Vector3f(0, 0, 0)));
        // These three panels start hidden, so a test that finds one of them open knows that the
        // call under test opened it.
        manager->progressPanel->SetActive(false);
        manager->gameOverPanel->SetActive(false);
        manager->resultsPanel->SetActive(false);
        for (KE::Transform** widget :
             {&manager->resultsBestLabel, &manager->resultsScoreLabel, &manager->levelLabel, &manager->experienceLabel,
              &manager->pointsLabel, &manager->gameOverTitle, &manager->experienceBar, &manager->turnButton,
              &manager->mirrorButton, &manager->firstTrickButton, &manager->secondTrickButton})
            *widget = Wrap<KE::Transform>(Component(*Make("Widget", Vector3f(0, 0, 0))));
        LevelManager::cameraRig = Wrap<KE::Transform>(Component(*Make("Camera Rig", Vector3f(0, 0, 0))));
        GameObject* jumperObject = Make("Jumper", Vector3f(0, 0, 0));
        jumper = AddGameScript<KorvaGame::PlayerController>(*jumperObject, "PlayerController");
        ASSERT_NE(jumper, nullptr);
        // The anchor decides where a landing counts. At x 2 it is midway between the markers at 0
        // and 4, and its height of 1.2 is below the limit of 1 + 1 = 2, so the landing succeeds
        // until a test moves the anchor.
        anchor = Make("Anchor", Vector3f(2, 1.2f, 0), {"SphereCollider"});
        jumper->barAnchor = Wrap<KE::Transform>(Component(*anchor));
        LevelManager::currentJumper = jumper;
        // A name that matches no trick earns no bonus, which leaves the base points as the whole
        // score and makes exact sums possible.
        LevelManager::firstTrick = VelmirStringNew("Unknown");
        LevelManager::secondTrick = VelmirStringNew(KorvaGame::kNoSecondTrick);
    }

    static ::Transform* Component(GameObject& object)
    {
        return static_cast<::Transform*>(object.FindComponentOfType(TypeOf<::Transform>()));
    }

    // Stores a wrapped object straight into the slot of the given jump. The array has to exist
    // already and be longer than that index; nothing is resized here. The default of 0 serves the
    // tests that stay on the first jump.
    void SetMarker(VelmirArray* markers, GameObject* marker, uintptr_t jump = 0)
    {
        *static_cast<void**>(VelmirArrayAddressAt(markers, sizeof(void*), jump)) = Wrap<KE::GameObject>(marker);
    }

    // Judges one landing from whatever the test has set before: the anchor's position,
    // landingUprightness, lastFlips and jumpIndex. The log is captured for the length of the call,
    // and its text is not checked.
    void Evaluate()
    {
        LogCapture log;
        manager->EvaluateLanding();
    }

    LevelManager* manager = nullptr;
    KorvaGame::PlayerController* jumper = nullptr;
    GameObject* anchor = nullptr;
};

// Drop 4 gives 80, full uprightness 100 and two flips 600, together 780. The jump index moves on
// and the double flip is stored during the evaluation itself, with no Update in between.
TEST_F(LevelManagerTest, ALandingInTheZoneScoresAndMovesToTheNextJump)
{
    manager->landingUprightness = 1.0f;
    manager->lastFlips = 2;
    Evaluate();
    EXPECT_TRUE(manager->attemptLanded);
    EXPECT_FALSE(manager->attemptFailed);
    EXPECT_FLOAT_EQ(manager->dropHeight, 4.0f);
    EXPECT_EQ(manager->runScore, 80 + 100 + 600) << "an unknown trick earns no bonus";
    EXPECT_EQ(manager->jumpIndex, 1);
    EXPECT_EQ(manager->runDoubleFlips, 1);
    EXPECT_EQ(Stored()[KorvaGame::Keys::kDoubleFlipLandings], 1);
    // count() looks a key up without creating it. Reading it with [] would insert the key with 0
    // and could not tell "never stored" from "stored as 0".
    EXPECT_EQ(Stored().count(KorvaGame::Keys::kPivotStartLandings), 0u) << "jump 0 is a bar start";
}

// The bonus is checked as a range: on top of the 80 points for the drop, "Twist" has to bring at
// least 750 and less than 1000.
TEST_F(LevelManagerTest, TheFirstTrickAddsItsBonus)
{
    LevelManager::firstTrick = VelmirStringNew("Twist");
    Evaluate();
    EXPECT_GE(manager->runScore, 80 + 750);
    EXPECT_LT(manager->runScore, 80 + 1000);
}

TEST_F(LevelManagerTest, ALandingOutsideTheZoneFailsWithoutTakingAnAttempt)
{
    // 4.2 lies past the right marker at 4 by more than the 0.15 allowed, while the height is
    // unchanged, so x alone makes this landing fail.
    static_cast<::Transform*>(anchor->FindComponentOfType(TypeOf<::Transform>()))->SetPosition(Vector3f(4.2f, 1.2f, 0));
    Evaluate();
    EXPECT_TRUE(manager->attemptFailed);
    EXPECT_FALSE(manager->attemptLanded);
    EXPECT_EQ(manager->runScore, 0);
    EXPECT_EQ(manager->jumpIndex, 0);
    // A missed zone only marks the attempt as failed. The counter goes down in ConsumeAttempt,
    // which is a separate call.
    EXPECT_EQ(manager->attemptsLeft, 3);
}

TEST_F(LevelManagerTest, PracticeAndReplayLandingsScoreNothing)
{
    // Each mode is switched on through its address and off again at the end of the round, so the
    // two are never on together.
    for (bool* mode : {&LevelManager::practiceMode, &LevelManager::replayMode})
    {
        *mode = true;
        // Cleared so that the second round has to set the flag itself and cannot pass on what the
        // first round left.
        manager->attemptLanded = false;
        Evaluate();
        EXPECT_TRUE(manager->attemptLanded);
        EXPECT_EQ(manager->runScore, 0);
        EXPECT_EQ(manager->jumpIndex, 0);
        *mode = false;
    }
}

// The counter is an unsigned byte, so the death after 0 wraps to 255, and 255 is the state that
// means no attempts are left. With 3 at the start there are four deaths, and 0 still leaves one
// more try. A change to a signed type or a stop at 0 would break the game over that depends on
// this.
TEST_F(LevelManagerTest, DeathsTakeAttemptsUntilTheCounterWraps)
{
    const uint8_t expected[] = {2, 1, 0, 255};
    const char* const lines[] = {"attempt lost, 2 attempts left", "attempt lost, 1 attempt left", "attempt lost, 0 attempts left",
                                 "attempt lost, no attempts left"};
    for (int i = 0; i < 4; ++i)
    {
        // A fresh capture for every death, so a line has to come from the call just made. The
        // texts also fix the singular in "1 attempt left".
        LogCapture log;
        manager->ConsumeAttempt();
        EXPECT_EQ(manager->attemptsLeft, expected[i]);
        EXPECT_TRUE(manager->attemptFailed);
        EXPECT_TRUE(log.Contains(lines[i])) << log.Text();
    }
    LevelManager::practiceMode = true;
    {
        LogCapture log;
        manager->ConsumeAttempt();
    }
    EXPECT_EQ(manager->attemptsLeft, 255) << "practice takes no attempt";
}
// The end of an attempt once its wait is over (the waits themselves count frame time).
TEST_F(LevelManagerTest, AFailedAttemptWithoutAttemptsLeftEndsTheRun)
{
    manager->attemptsLeft = 255; // the fourth death
    manager->attemptFailed = true;
    // The timer is set past the wait by hand, so a single Update reaches the end of the attempt
    // without running any frames.
    manager->endTimer = 3.0f;
    LogCapture log;
    manager->Update();
    EXPECT_FALSE(manager->attemptFailed);
    EXPECT_EQ(manager->endTimer, 0.0f);
    EXPECT_EQ(Stored()[KorvaGame::Keys::kFailedAttempts], 1);
    EXPECT_TRUE(log.Contains("Korva.Game: game over, run score 0")) << log.Text();
}

TEST_F(LevelManagerTest, AFailedReplayLeavesReplayModeWithoutCountingAFailure)
{
    // Apart from this mode and the hidden hint frame, the state is that of a game over. The mode
    // alone has to turn it into the end of a replay, with no failure stored.
    LevelManager::replayMode = true;
    manager->attemptsLeft = 255;
    manager->attemptFailed = true;
    manager->endTimer = 3.0f;
    // Hidden first, so that its being active afterwards shows that leaving the replay brought it
    // back.
    manager->hintFrame->SetActive(false);
    LogCapture log;
    manager->Update();
    EXPECT_FALSE(LevelManager::replayMode);
    EXPECT_TRUE(manager->hintFrame->get_activeSelf());
    EXPECT_EQ(Stored().count(KorvaGame::Keys::kFailedAttempts), 0u);
    EXPECT_TRUE(log.Contains("Korva.Game: replay ends")) << log.Text();
}

// Level 0's goals: finish the level, two double flips, no attempt lost.
TEST_F(LevelManagerTest, ALevelEndStoresTheBestTheExperienceAndTheReachedGoals)
{
    KorvaGame::SaveData* save = KorvaGame::SaveDataLoader::data;
    // Level 1 needs 250 experience. With 240 in hand, a gain of 250 to 349 gives 490 to 589, which
    // always passes that threshold, and the 240 to 339 left over stay below the 500 of level 2.
    // That makes exactly one level-up certain.
    save->experience = 240;
    manager->runScore = 5000;
    manager->runDoubleFlips = 2;
    {
        LogCapture log;
        manager->RunLevelEnd();
    }
    namespace Keys = KorvaGame::Keys;
    EXPECT_EQ(Stored()[Keys::kLevel0Best], 5000);
    EXPECT_EQ(save->levels[0].bestScore, 5000);
    // The gain varies within a range, so it is read back from the manager, and the later
    // expectations are computed from it.
    const int32_t gained = manager->experienceGained;
    EXPECT_GE(gained, 250);
    EXPECT_LT(gained, 350);
    // The bar aims at the sum before the level-up takes its 250, divided by the old threshold. A
    // gain of 250 gives 490 / 250 = 1.96, so a target above 1 is normal here.
    EXPECT_FLOAT_EQ(manager->experienceBarTarget, static_cast<float>(240 + gained) / 250.0f);
    EXPECT_EQ(save->experience, 240 + gained - 250) << "one level-up";
    EXPECT_EQ(Stored()[Keys::kExperience], save->experience);
    EXPECT_EQ(save->playerLevel, 2);
    EXPECT_EQ(Stored()[Keys::kPlayerLevel], 2);
    EXPECT_EQ(Stored()[Keys::kUpgradePoints], 1);
    // The two digits are the level and the goal, so "Korva@Goal02" is the third goal of level 0.
    // It counts as reached because attemptsLeft still has the 3 from SetUp.
    for (const char* goal : {"Korva@Goal00", "Korva@Goal01", "Korva@Goal02"})
        EXPECT_EQ(Stored()[goal], 1) << goal;
    for (int goal = 0; goal < 3; ++goal)
        EXPECT_TRUE(save->goals[0][goal].completed) << goal;
    EXPECT_TRUE(manager->progressPhase);
    EXPECT_TRUE(manager->progressPanel->get_activeSelf());
    EXPECT_FALSE(manager->hud->get_activeSelf());
    EXPECT_FALSE(manager->attemptLanded);
}

// At the highest player level a level-up keeps the level and the points where they are and still takes the
// threshold, so the experience stays below it and the next level end's sums cannot overflow.
TEST_F(LevelManagerTest, ALevelEndAtTheHighestLevelKeepsTheLevelAndTheExperienceBelowTheThreshold)
{
    namespace Keys = KorvaGame::Keys;
    KorvaGame::SaveData* save = KorvaGame::SaveDataLoader::data;
    const int32_t threshold = KorvaGame::kMaxPlayerLevel * 250;
    save->playerLevel = KorvaGame::kMaxPlayerLevel;
    // One below the threshold, so that any gain makes the first run level up. It leaves gained -
    // 1, which is 249 to 348, for the second run to start from.
    save->experience = threshold - 1;
    save->upgradePoints = KorvaGame::kMaxUpgradePoints;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        const int32_t before = save->experience;
        {
            LogCapture log;
            manager->RunLevelEnd();
        }
        const int32_t gained = manager->experienceGained;
        // The first run always takes the upper branch. The second may take either, depending on
        // the gain and the threshold, so the expected value is worked out the same way for both.
        EXPECT_EQ(save->experience, before + gained >= threshold ? before + gained - threshold : before + gained);
        EXPECT_LT(save->experience, threshold);
        EXPECT_EQ(Stored()[Keys::kExperience], save->experience);
        EXPECT_EQ(save->playerLevel, KorvaGame::kMaxPlayerLevel);
        EXPECT_EQ(save->upgradePoints, KorvaGame::kMaxUpgradePoints);
    }
    EXPECT_EQ(Stored()[Keys::kPlayerLevel], KorvaGame::kMaxPlayerLevel) << "the first run levelled up";
    EXPECT_EQ(Stored()[Keys::kUpgradePoints], KorvaGame::kMaxUpgradePoints);
}

TEST_F(LevelManagerTest, CountersAndTheRunScoreStopAtTheirMaximum)
{
    namespace Keys = KorvaGame::Keys;
    KorvaGame::SaveData* save = KorvaGame::SaveDataLoader::data;
    save->doubleFlipLandings = INT32_MAX;
    save->pivotStartLandings = INT32_MAX;
    save->failedAttempts = INT32_MAX;
    // Only 10 points fit below the maximum, and two flips alone bring 600, so a plain addition
    // would overflow. The sum has to stop at INT32_MAX.
    manager->runScore = INT32_MAX - 10;
    manager->lastFlips = 2;
    manager->jumpIndex = 1; // the pivot start, with the same markers
    // Markers are kept per jump, so slot 1 needs its own pair before a landing on jump 1 can be
    // judged.
    SetMarker(manager->zoneLeftMarkers, Make("Left", Vector3f(0, 1, 0)), 1);
    SetMarker(manager->zoneRightMarkers, Make("Right", Vector3f(4, 1, 0)), 1);
    Evaluate();
    EXPECT_TRUE(manager->attemptLanded);
    EXPECT_EQ(manager->runScore, INT32_MAX);
    EXPECT_EQ(save->doubleFlipLandings, INT32_MAX);
    EXPECT_EQ(Stored()[Keys::kDoubleFlipLandings], INT32_MAX);
    EXPECT_EQ(save->pivotStartLandings, INT32_MAX);
    EXPECT_EQ(Stored()[Keys::kPivotStartLandings], INT32_MAX);

    // The landing above set this flag. It is cleared so that the next Update has only the failed
    // attempt to end.
    manager->attemptLanded = false;
    manager->attemptsLeft = 255; // the fourth death: the game over follows
    manager->attemptFailed = true;
    manager->endTimer = 3.0f;
    LogCapture log;
    manager->Update();
    EXPECT_EQ(save->failedAttempts, INT32_MAX);
    EXPECT_EQ(Stored()[Keys::kFailedAttempts], INT32_MAX);
}

TEST_F(LevelManagerTest, ALevelEndBelowTheBestKeepsItAndOnlyReachedGoalsCount)
{
    KorvaGame::SaveData* save = KorvaGame::SaveDataLoader::data;
    save->levels[0].bestScore = 9000;
    save->experience = 0;
    save->playerLevel = 2; // 500 to the next level: one level end gains at most 349
    manager->runScore = 5000;
    // One short of the two double flips the second goal asks for, so its key must stay unwritten.
    manager->runDoubleFlips = 1;
    manager->attemptsLeft = 0; // three deaths on the way: the attempts label showed 0
    {
        LogCapture log;
        manager->RunLevelEnd();
    }
    // A lower score writes no key at all, and the 9000 in memory stays as it was.
    EXPECT_EQ(Stored().count(KorvaGame::Keys::kLevel0Best), 0u);
    EXPECT_EQ(save->levels[0].bestScore, 9000);
    EXPECT_EQ(save->playerLevel, 2) << "below 500 experience";
    EXPECT_EQ(Stored()[KorvaGame::Keys::kExperience], save->experience);
    EXPECT_EQ(Stored().count(KorvaGame::Keys::kPlayerLevel), 0u);
    EXPECT_EQ(Stored()["Korva@Goal00"], 1) << "the level is completed anyway";
    EXPECT_EQ(Stored().count("Korva@Goal01"), 0u);
    EXPECT_EQ(Stored().count("Korva@Goal02"), 0u);
}

TEST_F(LevelManagerTest, TheGameOverOfANormalRunStoresNothingAndAShuffleRunKeepsItsBest)
{
    manager->runScore = 1200;
    {
        LogCapture log;
        manager->ShowGameOver();
    }
    EXPECT_TRUE(manager->gameOverPanel->get_activeSelf());
    EXPECT_FALSE(manager->resultsPanel->get_activeSelf());
    // Emptiness also shows that neither SetUp nor loading the save data stores any key.
    EXPECT_TRUE(Stored().empty());

    // Closed again, so that the second game over has to choose the results panel and leave this
    // one shut.
    manager->gameOverPanel->SetActive(false);
    LevelManager::shuffleMode = true;
    {
        LogCapture log;
        manager->ShowGameOver();
    }
    EXPECT_TRUE(manager->resultsPanel->get_activeSelf());
    EXPECT_FALSE(manager->gameOverPanel->get_activeSelf());
    EXPECT_EQ(Stored()[KorvaGame::Keys::kLevel0BestAlt], 1200);
    EXPECT_EQ(KorvaGame::SaveDataLoader::data->levels[0].bestScoreAlt, 1200);
}

TEST_F(LevelManagerTest, TrickButtonsChangeTheSharedOptionAndTheJumperAtOnce)
{
    LevelManager::firstTrick = VelmirStringNew("Flip");
    LevelManager::secondTrick = VelmirStringNew(KorvaGame::kNoSecondTrick);
    // "Flip" is number 0 and "Roll" number 1. With Roll as the only trick opened here, the first
    // button has exactly one place to go.
    KorvaGame::SaveDataLoader::data->trickUnlocked[1] = true; // "Roll"
    {
        LogCapture log;
        manager->OnFirstTrickButton();
        EXPECT_TRUE(log.Contains("Korva.Game: jumper's first trick is now Roll")) << log.Text();
    }
    EXPECT_EQ(VelmirStringToUTF8(LevelManager::firstTrick), "Roll");
    // The option is held twice, in the static field and in the current jumper. Both must change
    // with the press, or the jumper would go on with the old trick.
    EXPECT_EQ(VelmirStringToUTF8(jumper->firstTrick), "Roll");
    manager->OnSecondTrickButton();
    EXPECT_EQ(VelmirStringToUTF8(LevelManager::secondTrick), "Flip") << "none wraps to the first trick, Roll is taken";
    EXPECT_EQ(VelmirStringToUTF8(jumper->secondTrick), "Flip");
    // From Flip, number 0, the button passes 1 because it is the first trick, 2 and 3 because they
    // are locked, and 4 because it is never a second trick. That leaves none.
    manager->OnSecondTrickButton();
    EXPECT_EQ(VelmirStringToUTF8(LevelManager::secondTrick), KorvaGame::kNoSecondTrick) << "Roll is the first, the rest locked";
}

TEST_F(LevelManagerTest, ALandingAfterTheLastJumpCompletesTheLevel)
{
    // The index equals jumpCount, which is 2, so no jump remains, and the landed attempt ends the
    // level instead of starting another jump.
    manager->jumpIndex = 2; // past both jumps
    manager->attemptLanded = true;
    manager->endTimer = 2.0f;
    LogCapture log;
    manager->Update();
    EXPECT_FALSE(manager->attemptLanded);
    EXPECT_TRUE(log.Contains("Korva.Game: level complete")) << log.Text();
}
} // namespace
} // namespace GameTests
