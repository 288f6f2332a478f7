// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/SaveData.h"

#include <algorithm>
#include <string>

#include "Managed/Game/Level.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
// Fills one `SaveData` object from the player preferences and publishes it through
// `SaveDataLoader::data`. `Initialize` allocates the object and passes it through three steps:
// `LoadPreferences` for progress and settings, `ChooseLayout` for the screen, `BuildGoalTable` for
// the level goals. The steps write different fields, so none depends on what another wrote.
// Counters and levels pass through `ReadHeld`, which repairs a stored value outside its range,
// while flags pass through `ReadFlag`, which changes nothing. `RegisterSaveDataClasses` has to run
// first, since it creates the class that `Initialize` allocates from.
SaveData* SaveDataLoader::data = nullptr;
bool SaveDataLoader::initialized = false;

namespace
{
VelmirClass* s_SaveDataClass = nullptr;

int32_t ReadInt(const char* key, int32_t defaultValue = 0)
{
    return KorvaEngine::PlayerPrefs::GetInt(VelmirStringNew(key), defaultValue);
}

// A flag is set only when the stored integer is exactly 1. A missing key, 0, 2 or -1 all read as
// false, and unlike `ReadHeld` nothing is logged or written back.
bool ReadFlag(VelmirString* key)
{
    return KorvaEngine::PlayerPrefs::GetInt(key, 0) == 1;
}

bool ReadFlag(const char* key)
{
    return ReadFlag(VelmirStringNew(key));
}

// The integer under `key` held to [minimum, maximum]. A stored value outside the range is logged and counted in
// `outOfRange`, and the nearer end of the range is used and stored at once; before the first such store the
// preferences store keeps a copy of its file, so the value as it was is not lost and later runs find it repaired.
int32_t ReadHeld(VelmirString* key, int32_t defaultValue, int32_t minimum, int32_t maximum, int& outOfRange)
{
    // A missing key yields `defaultValue`. The callers' defaults lie inside their ranges, so a
    // first run with no stored values logs nothing and writes nothing.
    const int32_t stored = KorvaEngine::PlayerPrefs::GetInt(key, defaultValue);
    const int32_t held = std::clamp(stored, minimum, maximum);
    if (held != stored)
    {
        // The counter is shared by the reads of one load, so two bad values make one copy of the
        // file but two warnings.
        if (outOfRange++ == 0)
            KorvaEngine::PlayerPrefs::KeepDamagedCopy();
        KorvaEngine::PlayerPrefs::SetInt(key, held);
        const std::string text = "Korva.Game: " + VelmirStringToUTF8(key) + " holds " + std::to_string(stored) + ", outside " +
                                 std::to_string(minimum) + " to " + std::to_string(maximum) + "; " + std::to_string(held) +
                                 " is used";
        KorvaEngine::DebugLog::LogWarning(reinterpret_cast<VelmirObject*>(VelmirStringNew(text.c_str())));
    }
    return held;
}

int32_t ReadHeld(const char* key, int32_t defaultValue, int32_t minimum, int32_t maximum, int& outOfRange)
{
    return ReadHeld(VelmirStringNew(key), defaultValue, minimum, maximum, outOfRange);
}

// Fixed goals 1 and 2 of each level (goal 0 is always "complete the level").
struct FixedGoal
{
    uint8_t kind;
    int32_t target;
};
// Indexed by level, then by goal column minus one, because goal 0 has no entry here. Level 2's
// first entry, best score with 4000, ends up in `goals[2][1]`.
constexpr FixedGoal kFixedGoals[kLevelCount][2] = {
    {{kGoalDoubleFlips, 2}, {kGoalNoAttemptLost, 3500}}, {{kGoalDoubleFlips, 3}, {kGoalBestScore, 3500}},
    {{kGoalBestScore, 4000}, {kGoalNoAttemptLost, 0}},   {{kGoalDoubleFlips, 3}, {kGoalNoAttemptLost, 0}},
    {{kGoalDoubleFlips, 2}, {kGoalBestScore, 4000}},     {{kGoalDoubleFlips, 2}, {kGoalBestScore, 5000}},
    {{kGoalDoubleFlips, 2}, {kGoalNoAttemptLost, 0}},    {{kGoalDoubleFlips, 3}, {kGoalNoAttemptLost, 0}},
};
} // namespace

// "Korva@Best" with 3 gives "Korva@Best3". The temporary text lives until the whole expression
// ends, so its pointer is valid while `VelmirStringNew` reads it.
VelmirString* PrefixedKey(const char* prefix, int number)
{
    return VelmirStringNew((std::string(prefix) + std::to_string(number)).c_str());
}

void StoreInt(const char* key, int32_t value)
{
    KorvaEngine::PlayerPrefs::SetInt(VelmirStringNew(key), value);
}

void SaveDataLoader::Initialize()
{
    if (initialized)
        return;
    initialized = true;
    // Published before it is filled, so the registered static field already refers to the object
    // while the steps below allocate strings for it.
    data = static_cast<SaveData*>(VelmirObjectNew(s_SaveDataClass));
    LoadPreferences(data);
    ChooseLayout(data);
    BuildGoalTable(data);
}

// Clears both statics together: with `initialized` left true, `Initialize` would return early and
// `data` would stay null. The stored preferences are untouched, so the next `Initialize` builds a
// new object from them.
void SaveDataLoader::Reset()
{
    data = nullptr;
    initialized = false;
}

void SaveDataLoader::LoadPreferences(SaveData* save)
{
    save->lowFrameRate = ReadFlag(Keys::kLowFrameRate);
    save->soundMuted = ReadFlag(Keys::kSoundMuted);
    if (ReadFlag(Keys::kGraphics))
        save->graphicsMode = VelmirStringNew(kGraphicsModeFast);
    int outOfRange = 0;
    save->failedAttempts = ReadHeld(Keys::kFailedAttempts, 0, 0, INT32_MAX, outOfRange);
    save->pivotStartLandings = ReadHeld(Keys::kPivotStartLandings, 0, 0, INT32_MAX, outOfRange);
    save->doubleFlipLandings = ReadHeld(Keys::kDoubleFlipLandings, 0, 0, INT32_MAX, outOfRange);
    save->tripleFlipLandings = ReadHeld(Keys::kTripleFlipLandings, 0, 0, INT32_MAX, outOfRange);
    save->tutorialSeen = ReadFlag(Keys::kTutorialSeen);
    save->characterIndex = ReadInt(Keys::kCharacter, 0);
    // Read before the experience, whose upper end is computed from the held level. A stored level
    // of 0 becomes 1, which gives the experience the range 0 to 249 at 250 per level; the raw 0
    // would give an upper end of -1, below the minimum, which `std::clamp` does not allow.
    save->playerLevel = ReadHeld(Keys::kPlayerLevel, 1, 1, kMaxPlayerLevel, outOfRange);
    // Play keeps the experience below the level's threshold: a level end that reaches it levels up.
    save->experience = ReadHeld(Keys::kExperience, 0, 0, save->playerLevel * kExperiencePerLevel - 1, outOfRange);
    save->upgradePoints = ReadHeld(Keys::kUpgradePoints, 0, 0, kMaxUpgradePoints, outOfRange);
    for (int slot = 0; slot < kTrickCount; ++slot)
        save->trickUnlocked[slot] = slot == 0 || ReadFlag(PrefixedKey(Keys::kTrickUnlockedPrefix, slot));
    save->trickUpgradeUnlocked = ReadHeld(Keys::kTrickUpgradeUnlocked, 1, 1, kMaxUpgradeLevel, outOfRange);
    save->jumpUpgradeUnlocked = ReadHeld(Keys::kJumpUpgradeUnlocked, 1, 1, kMaxUpgradeLevel, outOfRange);
    save->jumpUpgradeLevel = ReadHeld(Keys::kJumpUpgradeLevel, 1, 1, kMaxUpgradeLevel, outOfRange);
    save->trickUpgradeLevel = ReadHeld(Keys::kTrickUpgradeLevel, 1, 1, kMaxUpgradeLevel, outOfRange);
    for (int i = 0; i < kCharacterCount; ++i)
        save->characterRequiredLevel[i] = kCharacterRequiredLevels[i];
    // Each record starts locked, with zero bests and no requirement, so the code below writes only
    // what differs.
    for (LevelRecord& record : save->levels)
        record = LevelRecord{};
    save->levels[0].unlocked = true;
    save->levels[0].bestScore = ReadHeld(Keys::kLevel0Best, 0, 0, INT32_MAX, outOfRange);
    save->levels[0].bestScoreAlt = ReadHeld(Keys::kLevel0BestAlt, 0, 0, INT32_MAX, outOfRange);
    for (int i = 1; i < kLevelCount; ++i)
    {
        LevelRecord& record = save->levels[i];
        // The bests of a locked level are not read: they stay 0 in memory, and whatever is stored
        // under their keys is neither held to the range nor overwritten.
        if (ReadFlag(PrefixedKey(Keys::kLevelUnlockedPrefix, i)))
        {
            record.unlocked = true;
            record.bestScore = ReadHeld(PrefixedKey(Keys::kBestPrefix, i), 0, 0, INT32_MAX, outOfRange);
            record.bestScoreAlt = ReadHeld(PrefixedKey(Keys::kBestAltPrefix, i), 0, 0, INT32_MAX, outOfRange);
        }
        else
        {
            record.unlockRequirement = 2 * i;
        }
    }
}

int SaveDataLoader::ChooseLayoutIndex(float r)
{
    // The tests run in order and each match overwrites the earlier one (0.5 < r < 0.55 ends with the last).
    int chosen = -1;
    // The bounds are exclusive and leave gaps. 800 / 1280 = 0.625 gives 0, 768 / 1024 = 0.75 gives
    // 2 and 1080 / 1920 = 0.5625 gives 3, while 0.635 falls between two ranges and leaves -1.
    if (r > 0.62f && r < 0.63f)
        chosen = 0;
    if (r > 0.64f && r < 0.67f)
        chosen = 1;
    if (r > 0.7f && r < 0.8f)
        chosen = 2;
    if (r > 0.5f && r < 0.61f)
        chosen = 3;
    if (r > 0.44f && r < 0.55f)
        chosen = 4;
    return chosen;
}

void SaveDataLoader::ChooseLayout(SaveData* save)
{
    save->screenWidth = KorvaEngine::Screen::get_width();
    save->screenHeight = KorvaEngine::Screen::get_height();
    // Both sizes are cast first, because an integer division would cut the ratio of a landscape
    // screen to 0. A portrait screen gives a ratio above 1 and so matches no layout.
    const float ratio =
        static_cast<float>(KorvaEngine::Screen::get_height()) / static_cast<float>(KorvaEngine::Screen::get_width());
    const int index = ChooseLayoutIndex(ratio);
    // With no match `layoutName` is left alone and keeps what the object held before.
    if (index >= 0)
        save->layoutName = VelmirStringNew(kLayoutNames[index]);
}

void SaveDataLoader::BuildGoalTable(SaveData* save)
{
    for (int level = 0; level < kLevelCount; ++level)
    {
        save->goals[level][0] = LevelGoal{false, kGoalCompleteLevel, 0};
        for (int column = 1; column < kGoalsPerLevel; ++column)
            save->goals[level][column] =
                LevelGoal{false, kFixedGoals[level][column - 1].kind, kFixedGoals[level][column - 1].target};
    }
    // The total has no key of its own: it is recounted from the flags, so after a load the two
    // agree.
    save->goalsCompleted = 0;
    // Runs after the table is complete, because the loop above writes every `completed` as false.
    for (int level = 0; level < kLevelCount; ++level)
        for (int column = 0; column < kGoalsPerLevel; ++column)
        {
            // Level 4, column 2 reads "Korva@Goal42". No separator is needed while a column has
            // one digit, since the last digit is then the column.
            const std::string key = std::string(Keys::kGoalPrefix) + std::to_string(level) + std::to_string(column);
            if (ReadFlag(key.c_str()))
            {
                save->goals[level][column].completed = true;
                ++save->goalsCompleted;
            }
        }
}

void RegisterSaveDataClasses(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    // Kept for `Initialize`, and needed below as the type of the loader's `data` field. The size
    // covers the whole struct, so the inline tables have room though they are not listed as
    // fields.
    s_SaveDataClass = VelmirImageAddClass(image, {.nameSpace = "Korva.Game", .name = "SaveData", .size = sizeof(SaveData)});
    // The scalar fields and the two strings (which the collector must see); the fixed tables are native storage.
    VelmirClassBuilder(s_SaveDataClass)
        .Field("failedAttempts", intType, &SaveData::failedAttempts)
        .Field("pivotStartLandings", intType, &SaveData::pivotStartLandings)
        .Field("doubleFlipLandings", intType, &SaveData::doubleFlipLandings)
        .Field("tripleFlipLandings", intType, &SaveData::tripleFlipLandings)
        .Field("tutorialSeen", boolType, &SaveData::tutorialSeen)
        .Field("goalsCompleted", intType, &SaveData::goalsCompleted)
        .Field("characterIndex", intType, &SaveData::characterIndex)
        .Field("playerLevel", intType, &SaveData::playerLevel)
        .Field("experience", intType, &SaveData::experience)
        .Field("upgradePoints", intType, &SaveData::upgradePoints)
        .Field("trickUpgradeUnlocked", intType, &SaveData::trickUpgradeUnlocked)
        .Field("trickUpgradeLevel", intType, &SaveData::trickUpgradeLevel)
        .Field("jumpUpgradeUnlocked", intType, &SaveData::jumpUpgradeUnlocked)
        .Field("jumpUpgradeLevel", intType, &SaveData::jumpUpgradeLevel)
        .Field("screenWidth", intType, &SaveData::screenWidth)
        .Field("screenHeight", intType, &SaveData::screenHeight)
        .Field("layoutName", stringType, &SaveData::layoutName)
        .Field("graphicsMode", stringType, &SaveData::graphicsMode)
        .Field("soundMuted", boolType, &SaveData::soundMuted)
        .Field("lowFrameRate", boolType, &SaveData::lowFrameRate);
    VelmirClass* loader = VelmirImageAddClass(
        image,
        {.nameSpace = "Korva.Game", .name = "SaveDataLoader", .parent = core.scriptBehaviour, .size = sizeof(SaveDataLoader)});
    VelmirClassBuilder(loader)
        .StaticField("data", VelmirClassGetType(s_SaveDataClass), &SaveDataLoader::data)
        .StaticField("initialized", boolType, &SaveDataLoader::initialized)
        .Method<&SaveDataLoader::Awake>("Awake", voidType, {})
        .Method<&SaveDataLoader::Initialize>("Initialize", voidType, {});
}
} // namespace KorvaGame
