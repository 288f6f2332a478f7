// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/SaveData.h"

#include "Managed/Game/Tests/GameTestWorld.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Testing/LogCapture.h"

namespace GameTests
{
namespace
{
using KorvaGame::SaveData;
using KorvaGame::SaveDataLoader;
namespace Keys = KorvaGame::Keys;

// Turns a null string into "<null>", so that a table of expected names can hold the null case as
// plain text and a failed comparison prints it.
std::string Text(VelmirString* text)
{
    return text != nullptr ? VelmirStringToUTF8(text) : std::string("<null>");
}

class SaveDataTest : public GameTest
{
};

// Nothing is put into Stored() before Initialize, so each value checked here is the one the loader
// falls back to when its key is absent.
TEST_F(SaveDataTest, WithoutPreferencesOnlyTheFirstLevelAndTrickAreOpen)
{
    SaveDataLoader::Initialize();
    const SaveData* save = SaveDataLoader::data;
    // An ASSERT, because the lines below dereference the pointer and the test must stop if there
    // is no object.
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->playerLevel, 1);
    EXPECT_EQ(save->trickUpgradeLevel, 1);
    EXPECT_EQ(save->trickUpgradeUnlocked, 1);
    EXPECT_EQ(save->jumpUpgradeLevel, 1);
    EXPECT_EQ(save->jumpUpgradeUnlocked, 1);
    EXPECT_EQ(save->characterIndex, 0);
    EXPECT_EQ(save->upgradePoints, 0);
    EXPECT_FALSE(save->tutorialSeen);
    EXPECT_FALSE(save->soundMuted);
    EXPECT_EQ(save->graphicsMode, nullptr);
    // Slot 0 is open although no key was stored for it; the other slots need a stored flag.
    EXPECT_TRUE(save->trickUnlocked[0]);
    for (int slot = 1; slot < KorvaGame::kTrickCount; ++slot)
        EXPECT_FALSE(save->trickUnlocked[slot]) << slot;
    EXPECT_TRUE(save->levels[0].unlocked);
    EXPECT_EQ(save->levels[0].unlockRequirement, 0);
    for (int i = 1; i < KorvaGame::kLevelCount; ++i)
    {
        // A locked level asks for twice its index, so level 3 asks for 6, while the open level 0
        // asks for 0.
        EXPECT_FALSE(save->levels[i].unlocked) << i;
        EXPECT_EQ(save->levels[i].unlockRequirement, 2 * i) << i;
    }
    EXPECT_EQ(save->goalsCompleted, 0);
    // Characters open in groups of three: indices 0 to 2 need level 0, 3 to 5 need level 4 and 6
    // to 8 need level 9. The loop indexes this array up to kCharacterCount, so a further character
    // needs a further entry here.
    const int32_t required[] = {0, 0, 0, 4, 4, 4, 9, 9, 9};
    for (int i = 0; i < KorvaGame::kCharacterCount; ++i)
        EXPECT_EQ(save->characterRequiredLevel[i], required[i]) << i;
    // The fixed goal table: column 0 completes the level, columns 1 and 2 per level.
    EXPECT_EQ(save->goals[0][0].kind, KorvaGame::kGoalCompleteLevel);
    // The first index of goals is the level and the second the column, so this is level 0, column
    // 1.
    EXPECT_EQ(save->goals[0][1].kind, KorvaGame::kGoalDoubleFlips);
    EXPECT_EQ(save->goals[0][1].target, 2);
    EXPECT_EQ(save->goals[0][2].kind, KorvaGame::kGoalNoAttemptLost);
    EXPECT_EQ(save->goals[0][2].target, 3500);
    EXPECT_EQ(save->goals[5][2].kind, KorvaGame::kGoalBestScore);
    EXPECT_EQ(save->goals[5][2].target, 5000);
    EXPECT_EQ(save->goals[7][1].target, 3);
}

TEST_F(SaveDataTest, StoredValuesAreLoadedAndOnlyOneCountsAsTrue)
{
    // The digits at the end of a goal key are level and column: "Korva@Goal31" lands in
    // goals[3][1]. The flags stored as 2 and 5 are there to show that a value other than 1 reads
    // as false.
    Stored() = {{Keys::kPlayerLevel, 6},     {Keys::kExperience, 40},      {Keys::kUpgradePoints, 3},
                {Keys::kCharacter, 4},       {Keys::kTutorialSeen, 1},     {Keys::kSoundMuted, 2},
                {Keys::kLowFrameRate, 1},    {Keys::kGraphics, 1},         {"Korva@TrickUnlocked2", 1},
                {"Korva@TrickUnlocked3", 5}, {Keys::kJumpUpgradeLevel, 3}, {Keys::kDoubleFlipLandings, 9},
                {"Korva@Goal31", 1},         {"Korva@Goal00", 1},          {"Korva@Goal72", 0}};
    SaveDataLoader::Initialize();
    const SaveData* save = SaveDataLoader::data;
    EXPECT_EQ(save->playerLevel, 6);
    EXPECT_EQ(save->experience, 40);
    EXPECT_EQ(save->upgradePoints, 3);
    EXPECT_EQ(save->characterIndex, 4);
    EXPECT_TRUE(save->tutorialSeen);
    EXPECT_FALSE(save->soundMuted); // 2 is not 1
    EXPECT_TRUE(save->lowFrameRate);
    // The preference is a number, but the loaded field is a string: 1 becomes kGraphicsModeFast,
    // and with no stored value the field stays null.
    EXPECT_EQ(Text(save->graphicsMode), KorvaGame::kGraphicsModeFast);
    EXPECT_TRUE(save->trickUnlocked[2]);
    EXPECT_FALSE(save->trickUnlocked[3]);
    EXPECT_EQ(save->jumpUpgradeLevel, 3);
    EXPECT_EQ(save->doubleFlipLandings, 9);
    EXPECT_TRUE(save->goals[3][1].completed);
    EXPECT_TRUE(save->goals[0][0].completed);
    EXPECT_FALSE(save->goals[7][2].completed);
    // The count comes from the goal flags that were loaded: Goal31 and Goal00 hold 1 and count,
    // Goal72 holds 0 and does not.
    EXPECT_EQ(save->goalsCompleted, 2);
}

TEST_F(SaveDataTest, OnlyUnlockedLevelsLoadTheirBests)
{
    // Level 0 has best-score keys of its own, while the later levels carry their index in the key.
    // Level 3 gets both scores but no unlock flag, which is the case this test is about.
    Stored() = {{Keys::kLevel0Best, 1200},    {Keys::kLevel0BestAlt, 800}, {"Korva@LevelUnlocked2", 1}, {"Korva@Best2", 3100},
                {"Korva@BestShuffle2", 2900}, {"Korva@Best3", 5000},       {"Korva@BestShuffle3", 4000}};
    SaveDataLoader::Initialize();
    const SaveData* save = SaveDataLoader::data;
    EXPECT_EQ(save->levels[0].bestScore, 1200);
    EXPECT_EQ(save->levels[0].bestScoreAlt, 800);
    EXPECT_TRUE(save->levels[2].unlocked);
    EXPECT_EQ(save->levels[2].bestScore, 3100);
    EXPECT_EQ(save->levels[2].bestScoreAlt, 2900);
    // Unlocking clears the requirement, which would be 2 * 2 = 4 for this level if it were locked.
    EXPECT_EQ(save->levels[2].unlockRequirement, 0);
    EXPECT_FALSE(save->levels[3].unlocked);
    // 5000 and 4000 are stored for this level, yet both bests stay 0 because its unlock flag is
    // missing.
    EXPECT_EQ(save->levels[3].bestScore, 0);
    EXPECT_EQ(save->levels[3].bestScoreAlt, 0);
    EXPECT_EQ(save->levels[3].unlockRequirement, 6);
}

TEST_F(SaveDataTest, TheScreenRatioChoosesTheLayout)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        const char* layout;
    };
    // The layout follows width divided by height. 2048x1536 is 1.33 and gives "Tablet", 960x640 is
    // 1.5 and gives "Classic", 1280x800 is 1.6 and gives "Wide10", 1000x550 is 1.82 and gives
    // "Wide9", and 1000x500 is 2.0 and gives "Tall". The ratios 1.59 and 1.0 match no layout and
    // leave the name null.
    const Case cases[] = {
        {1136, 640, "Wide9"},  {1334, 750, "Wide9"}, {960, 640, "Classic"}, {2048, 1536, "Tablet"}, {2436, 1125, "Tall"},
        {1280, 800, "Wide10"}, {1000, 500, "Tall"},  {1000, 550, "Wide9"},  {1000, 630, "<null>"},  {1000, 1000, "<null>"},
    };
    for (const Case& c : cases)
    {
        // Initialize keeps an object that already exists, so without the Reset each round would
        // still see the first screen. The new size has to be set before Initialize, which reads
        // it.
        SaveDataLoader::Reset();
        SetScreen(c.width, c.height);
        SaveDataLoader::Initialize();
        EXPECT_EQ(Text(SaveDataLoader::data->layoutName), c.layout) << c.width << "x" << c.height;
        EXPECT_EQ(SaveDataLoader::data->screenWidth, c.width);
        EXPECT_EQ(SaveDataLoader::data->screenHeight, c.height);
    }
}

TEST_F(SaveDataTest, StoredValuesOutsideTheirRangesAreHeldToThemAndTheFileIsKept)
{
    struct Case
    {
        const char* key;
        int32_t stored;
        // A lambda without captures converts to this plain function pointer, which lets each row
        // pick the field its key is loaded into.
        int32_t (*read)(const SaveData&);
        int32_t held;
    };
    // Each row stores a single key, so the other values are at their defaults. That is why 250
    // experience is held to 249: the player level is 1 there, and the limit is 1 * 250 - 1.
    const Case cases[] = {
        {Keys::kPlayerLevel, INT32_MAX, [](const SaveData& s) { return s.playerLevel; }, KorvaGame::kMaxPlayerLevel},
        {Keys::kPlayerLevel, INT32_MIN, [](const SaveData& s) { return s.playerLevel; }, 1},
        {Keys::kPlayerLevel, 0, [](const SaveData& s) { return s.playerLevel; }, 1},
        {Keys::kUpgradePoints, -5, [](const SaveData& s) { return s.upgradePoints; }, 0},
        {Keys::kUpgradePoints, INT32_MAX, [](const SaveData& s) { return s.upgradePoints; }, KorvaGame::kMaxUpgradePoints},
        {Keys::kExperience, -1, [](const SaveData& s) { return s.experience; }, 0},
        // Level 1's threshold is 250: play never leaves the experience at or above it.
        {Keys::kExperience, 250, [](const SaveData& s) { return s.experience; }, 249},
        {Keys::kJumpUpgradeLevel, 100, [](const SaveData& s) { return s.jumpUpgradeLevel; }, 3},
        {Keys::kJumpUpgradeUnlocked, 100, [](const SaveData& s) { return s.jumpUpgradeUnlocked; }, 3},
        {Keys::kTrickUpgradeLevel, 0, [](const SaveData& s) { return s.trickUpgradeLevel; }, 1},
        {Keys::kTrickUpgradeUnlocked, -7, [](const SaveData& s) { return s.trickUpgradeUnlocked; }, 1},
        {Keys::kFailedAttempts, -1, [](const SaveData& s) { return s.failedAttempts; }, 0},
        {Keys::kTripleFlipLandings, INT32_MIN, [](const SaveData& s) { return s.tripleFlipLandings; }, 0},
        {Keys::kLevel0Best, -100, [](const SaveData& s) { return s.levels[0].bestScore; }, 0},
    };
    for (const Case& c : cases)
    {
        // Adds the key and the stored value to the message of a failure inside the loop, since the
        // rows share the same check lines.
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        SaveDataLoader::Reset();
        // The assignment replaces the whole set of preferences, so the bad value of the previous
        // row cannot cause a second correction in this one.
        Stored() = {{c.key, c.stored}};
        StoreOrder().clear();
        LogCapture log;
        SaveDataLoader::Initialize();
        EXPECT_EQ(c.read(*SaveDataLoader::data), c.held);
        // The warning is checked in two pieces, up to "outside " and from "; " on, so the wording
        // of the range between them is left open. A stored player level of 0 must give "holds 0,
        // outside " and "; 1 is used".
        const std::string warning = "Korva.Game: " + std::string(c.key) + " holds " + std::to_string(c.stored) + ", outside ";
        EXPECT_TRUE(log.Contains(warning.c_str())) << log.Text();
        EXPECT_TRUE(log.Contains(("; " + std::to_string(c.held) + " is used").c_str())) << log.Text();
        // The file as it was is kept before the held value is stored in its place.
        EXPECT_EQ(StoreOrder(), (std::vector<std::string>{kKeepDamagedCopyEntry, c.key + ("=" + std::to_string(c.held))}));
    }
    // Several values out of range: one copy, then each held value.
    SaveDataLoader::Reset();
    Stored() = {{Keys::kPlayerLevel, INT32_MAX}, {Keys::kUpgradePoints, -5}, {Keys::kJumpUpgradeLevel, 100}};
    StoreOrder().clear();
    LogCapture log;
    SaveDataLoader::Initialize();
    // The copy comes once and before the first write, so it still holds all three bad values. The
    // order of the three writes is part of the comparison too.
    EXPECT_EQ(StoreOrder(), (std::vector<std::string>{kKeepDamagedCopyEntry, "Korva@PlayerLevel=9999", "Korva@UpgradePoints=0",
                                                      "Korva@JumpUpgradeLevel=3"}));
}

TEST_F(SaveDataTest, TheEndsOfTheRangesAreKeptAsStored)
{
    // The limits themselves are valid. Experience may reach the player level times 250, less one,
    // and failedAttempts has only a lower limit, so INT32_MAX passes unchanged.
    Stored() = {{Keys::kPlayerLevel, KorvaGame::kMaxPlayerLevel},
                {Keys::kExperience, KorvaGame::kMaxPlayerLevel * 250 - 1},
                {Keys::kUpgradePoints, 0},
                {Keys::kJumpUpgradeLevel, 3},
                {Keys::kTrickUpgradeUnlocked, 1},
                {Keys::kFailedAttempts, INT32_MAX}};
    LogCapture log;
    SaveDataLoader::Initialize();
    const SaveData* save = SaveDataLoader::data;
    EXPECT_EQ(save->playerLevel, KorvaGame::kMaxPlayerLevel);
    EXPECT_EQ(save->experience, KorvaGame::kMaxPlayerLevel * 250 - 1);
    EXPECT_EQ(save->jumpUpgradeLevel, 3);
    EXPECT_EQ(save->failedAttempts, INT32_MAX);
    // Values in range cause no warning, no copy of the file and no write back.
    EXPECT_EQ(log.Text(), "");
    EXPECT_TRUE(StoreOrder().empty());
}

TEST_F(SaveDataTest, ASecondInitializeKeepsTheObjectAndItsChanges)
{
    SaveDataLoader::Initialize();
    SaveData* first = SaveDataLoader::data;
    first->upgradePoints = 7;
    // Changed behind the loader's back after the first load: the level staying at 1 below proves
    // that the second Initialize does not read the preferences again.
    Stored()[Keys::kPlayerLevel] = 9;
    SaveDataLoader::Initialize();
    EXPECT_EQ(SaveDataLoader::data, first);
    EXPECT_EQ(SaveDataLoader::data->upgradePoints, 7);
    EXPECT_EQ(SaveDataLoader::data->playerLevel, 1);
}

TEST_F(SaveDataTest, TheDataSurvivesACollection)
{
    Stored()[Keys::kGraphics] = 1;
    SaveDataLoader::Initialize();
    // The save object and its strings must stay reachable for the collector through
    // SaveDataLoader::data; the strings are read only after the collection to prove it.
    VelmirGCCollect();
    EXPECT_EQ(Text(SaveDataLoader::data->graphicsMode), KorvaGame::kGraphicsModeFast);
    EXPECT_EQ(Text(SaveDataLoader::data->layoutName), "Wide9");
}

TEST_F(SaveDataTest, StoreIntWritesThroughThePreferences)
{
    // The value is written without a call to Initialize in this test, so StoreInt does not depend
    // on one having been made here.
    KorvaGame::StoreInt(Keys::kUpgradePoints, 4);
    EXPECT_EQ(Stored()[Keys::kUpgradePoints], 4);
}
} // namespace
} // namespace GameTests
