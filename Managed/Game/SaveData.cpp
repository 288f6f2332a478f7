// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/SaveData.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
SaveData* SaveDataLoader::data = nullptr;
bool SaveDataLoader::initialized = false;

namespace
{
VelmirClass* s_SaveDataClass = nullptr;

int32_t ReadInt(const char* key, int32_t defaultValue = 0)
{
    return KorvaEngine::PlayerPrefs::GetInt(VelmirStringNew(key), defaultValue);
}

bool ReadFlag(VelmirString* key)
{
    return KorvaEngine::PlayerPrefs::GetInt(key, 0) == 1;
}

bool ReadFlag(const char* key)
{
    return ReadFlag(VelmirStringNew(key));
}

int32_t ReadInt(VelmirString* key)
{
    return KorvaEngine::PlayerPrefs::GetInt(key, 0);
}

// Fixed goals 1 and 2 of each level (goal 0 is always "complete the level").
struct FixedGoal
{
    uint8_t kind;
    int32_t target;
};
constexpr FixedGoal kFixedGoals[kLevelCount][2] = {
    {{kGoalDoubleFlips, 2}, {kGoalNoAttemptLost, 3500}}, {{kGoalDoubleFlips, 3}, {kGoalBestScore, 3500}},
    {{kGoalBestScore, 4000}, {kGoalNoAttemptLost, 0}},   {{kGoalDoubleFlips, 3}, {kGoalNoAttemptLost, 0}},
    {{kGoalDoubleFlips, 2}, {kGoalBestScore, 4000}},     {{kGoalDoubleFlips, 2}, {kGoalBestScore, 5000}},
    {{kGoalDoubleFlips, 2}, {kGoalNoAttemptLost, 0}},    {{kGoalDoubleFlips, 3}, {kGoalNoAttemptLost, 0}},
};
} // namespace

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
    data = static_cast<SaveData*>(VelmirObjectNew(s_SaveDataClass));
    LoadPreferences(data);
    ChooseLayout(data);
    BuildGoalTable(data);
}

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
    save->failedAttempts = ReadInt(Keys::kFailedAttempts);
    save->pivotStartLandings = ReadInt(Keys::kPivotStartLandings);
    save->doubleFlipLandings = ReadInt(Keys::kDoubleFlipLandings);
    save->tripleFlipLandings = ReadInt(Keys::kTripleFlipLandings);
    save->tutorialSeen = ReadFlag(Keys::kTutorialSeen);
    save->characterIndex = ReadInt(Keys::kCharacter, 0);
    save->playerLevel = ReadInt(Keys::kPlayerLevel, 1);
    save->experience = ReadInt(Keys::kExperience);
    save->upgradePoints = ReadInt(Keys::kUpgradePoints);
    for (int slot = 0; slot < kTrickCount; ++slot)
        save->trickUnlocked[slot] = slot == 0 || ReadFlag(PrefixedKey(Keys::kTrickUnlockedPrefix, slot));
    save->trickUpgradeUnlocked = ReadInt(Keys::kTrickUpgradeUnlocked, 1);
    save->jumpUpgradeUnlocked = ReadInt(Keys::kJumpUpgradeUnlocked, 1);
    save->jumpUpgradeLevel = ReadInt(Keys::kJumpUpgradeLevel, 1);
    save->trickUpgradeLevel = ReadInt(Keys::kTrickUpgradeLevel, 1);
    for (int i = 0; i < kCharacterCount; ++i)
        save->characterRequiredLevel[i] = kCharacterRequiredLevels[i];
    for (LevelRecord& record : save->levels)
        record = LevelRecord{};
    save->levels[0].unlocked = true;
    save->levels[0].bestScore = ReadInt(Keys::kLevel0Best);
    save->levels[0].bestScoreAlt = ReadInt(Keys::kLevel0BestAlt);
    for (int i = 1; i < kLevelCount; ++i)
    {
        LevelRecord& record = save->levels[i];
        if (ReadFlag(PrefixedKey(Keys::kLevelUnlockedPrefix, i)))
        {
            record.unlocked = true;
            record.bestScore = ReadInt(PrefixedKey(Keys::kBestPrefix, i));
            record.bestScoreAlt = ReadInt(PrefixedKey(Keys::kBestAltPrefix, i));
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
    const float ratio =
        static_cast<float>(KorvaEngine::Screen::get_height()) / static_cast<float>(KorvaEngine::Screen::get_width());
    const int index = ChooseLayoutIndex(ratio);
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
    save->goalsCompleted = 0;
    for (int level = 0; level < kLevelCount; ++level)
        for (int column = 0; column < kGoalsPerLevel; ++column)
        {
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
