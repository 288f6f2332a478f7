// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's saved progress and settings: `SaveData` is the in-memory image of the player preferences that every
// game component reads (one object per program run, published by `SaveDataLoader::data`). Components that change a
// value store it at once under the same key (the keys below); nothing writes the whole record back. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;
struct VelmirString;

namespace KorvaGame
{
inline constexpr int kLevelCount = 8;
inline constexpr int kGoalsPerLevel = 3;
inline constexpr int kTrickCount = 5;
inline constexpr int kCharacterCount = 9;
// The player level each character needs before it can be chosen.
inline constexpr int32_t kCharacterRequiredLevels[kCharacterCount] = {0, 0, 0, 4, 4, 4, 9, 9, 9};

// The ranges the save data is held to, on load and at every change, so that no sum or product of the game's
// arithmetic (a level's experience threshold is `playerLevel` × 250) can overflow. A level-up gives one upgrade
// point, so the points never exceed the levels gained.
inline constexpr int32_t kMaxPlayerLevel = 9999;
inline constexpr int32_t kMaxUpgradePoints = kMaxPlayerLevel;
inline constexpr int32_t kMaxUpgradeLevel = 3;

// Goal kinds the level results evaluate.
enum GoalKind : uint8_t
{
    kGoalCompleteLevel = 0,
    kGoalDoubleFlips = 1,
    kGoalBestScore = 2,
    kGoalTripleFlips = 3,
    kGoalNoAttemptLost = 4,
};

struct LevelRecord
{
    int32_t bestScore;    // normal play
    int32_t bestScoreAlt; // shuffle mode
    bool unlocked;
    int32_t unlockRequirement; // 2 × index for a level loaded as locked, else 0
};

struct LevelGoal
{
    bool completed;
    uint8_t kind;
    int32_t target;
};

// Preference keys. A prefix key is completed by the decimal text of a number (the goal prefix by the level row and
// then the goal column). Level 0's bests use the same keys as the other levels' ("Best0", "BestShuffle0"), so the
// results screen's writes are read back for every level alike.
namespace Keys
{
inline constexpr char kLowFrameRate[] = "Korva@LowFrameRate";
inline constexpr char kSoundMuted[] = "Korva@SoundMuted";
inline constexpr char kGraphics[] = "Korva@Graphics";
inline constexpr char kFailedAttempts[] = "Korva@FailedAttempts";
inline constexpr char kPivotStartLandings[] = "Korva@PivotStartLandings";
inline constexpr char kDoubleFlipLandings[] = "Korva@DoubleFlipLandings";
inline constexpr char kTripleFlipLandings[] = "Korva@TripleFlipLandings";
inline constexpr char kTutorialSeen[] = "Korva@TutorialSeen";
inline constexpr char kCharacter[] = "Korva@Character";
inline constexpr char kPlayerLevel[] = "Korva@PlayerLevel";
inline constexpr char kExperience[] = "Korva@Experience";
inline constexpr char kUpgradePoints[] = "Korva@UpgradePoints";
inline constexpr char kTrickUnlockedPrefix[] = "Korva@TrickUnlocked";
inline constexpr char kTrickUpgradeUnlocked[] = "Korva@TrickUpgradeUnlocked";
inline constexpr char kTrickUpgradeLevel[] = "Korva@TrickUpgradeLevel";
inline constexpr char kJumpUpgradeUnlocked[] = "Korva@JumpUpgradeUnlocked";
inline constexpr char kJumpUpgradeLevel[] = "Korva@JumpUpgradeLevel";
inline constexpr char kLevel0Best[] = "Korva@Best0";
inline constexpr char kLevel0BestAlt[] = "Korva@BestShuffle0";
inline constexpr char kLevelUnlockedPrefix[] = "Korva@LevelUnlocked";
inline constexpr char kBestPrefix[] = "Korva@Best";
inline constexpr char kBestAltPrefix[] = "Korva@BestShuffle";
inline constexpr char kGoalPrefix[] = "Korva@Goal";
} // namespace Keys

// The two graphics-mode values: the first is loaded when the graphics key holds 1; the menu's toggle writes the
// second.
inline constexpr char kGraphicsModeFast[] = "Fast";
inline constexpr char kGraphicsModeFancy[] = "Fancy";

// The five layout names, chosen by the screen's height-to-width ratio.
inline constexpr const char* kLayoutNames[5] = {"Wide10", "Classic", "Tablet", "Wide9", "Tall"};

// A plain managed object (no engine object): "Korva.Game.SaveData". The fixed-size tables are stored inline.
struct SaveData : VelmirObject
{
    int32_t failedAttempts;
    int32_t pivotStartLandings;
    int32_t doubleFlipLandings;
    int32_t tripleFlipLandings;
    bool tutorialSeen;
    int32_t goalsCompleted;
    int32_t characterIndex;
    int32_t playerLevel;
    int32_t experience;
    int32_t upgradePoints;
    bool trickUnlocked[kTrickCount];
    int32_t trickUpgradeUnlocked;
    int32_t trickUpgradeLevel;
    int32_t jumpUpgradeUnlocked;
    int32_t jumpUpgradeLevel;
    int32_t characterRequiredLevel[kCharacterCount];
    LevelRecord levels[kLevelCount];
    int32_t screenWidth;
    int32_t screenHeight;
    VelmirString* layoutName;
    VelmirString* graphicsMode;
    bool soundMuted;
    bool lowFrameRate;
    LevelGoal goals[kLevelCount][kGoalsPerLevel];
};

// "Korva.Game.SaveDataLoader": the script component that builds the save data once per program run. Its Awake
// runs `Initialize`, so the data is there before any game component's Start reads it.
struct SaveDataLoader : KorvaEngine::ScriptBehaviour
{
    static SaveData* data;
    static bool initialized;

    /// Loads once per program run; later calls (a second scene's loader) keep the existing object.
    static void Initialize();
    void Awake() { Initialize(); }

    /// Reads every value and holds it to its range: a stored value outside it is logged, and the value at the nearer end
    /// of the range is used and stored, after the preferences store has kept a copy of its file (once per run).
    static void LoadPreferences(SaveData* save);
    static void ChooseLayout(SaveData* save);
    static void BuildGoalTable(SaveData* save);
    /// The layout name index (0..4) for a height-to-width ratio; -1 when none matches.
    static int ChooseLayoutIndex(float ratio);

    /// Forgets the loaded data (tests and a restarted runtime).
    static void Reset();
};

/// `counter` + 1, held at `maximum`; the new value (a statistic or a level that has reached its maximum stays there).
inline int32_t CountUp(int32_t& counter, int32_t maximum = INT32_MAX)
{
    if (counter < maximum)
        ++counter;
    return counter;
}

/// Stores `value` under `key` and keeps nothing else (the components' "store at once" helper).
void StoreInt(const char* key, int32_t value);
/// `prefix` followed by the decimal text of `number`.
VelmirString* PrefixedKey(const char* prefix, int number);

void RegisterSaveDataClasses(VelmirImage* image);
} // namespace KorvaGame
