// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.GameCenterModule.dll": the social records and API (SocialRecords.h,
// SocialPlatform.h). Its loader opens the core module first.
#pragma once

struct VelmirClass;
struct VelmirImage;
struct VelmirMethod;

namespace KorvaEngine
{
inline constexpr const char kGameCenterModuleAssembly[] = "KorvaEngine.GameCenterModule.dll";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct GameCenterModuleClasses
{
    VelmirImage* image = nullptr;
    // KorvaEngine.SocialPlatforms
    VelmirClass* playerPresence = nullptr;
    VelmirClass* leaderboardUserScope = nullptr;
    VelmirClass* leaderboardTimeScope = nullptr;
    VelmirClass* playerProfile = nullptr;
    VelmirClass* localPlayer = nullptr;
    VelmirClass* achievementProgress = nullptr;
    VelmirClass* achievementInfo = nullptr;
    VelmirClass* leaderboardScore = nullptr;
    VelmirClass* rankRange = nullptr;
    VelmirClass* leaderboardQuery = nullptr;
    VelmirClass* iLocalPlayer = nullptr;
    VelmirClass* iLeaderboardQuery = nullptr;
    VelmirClass* iSocialProvider = nullptr;
    VelmirClass* activeSocialPlatform = nullptr;
    VelmirClass* successCallback = nullptr;        // (bool)
    VelmirClass* authenticationCallback = nullptr; // (bool, string)
    VelmirClass* achievementInfoCallback = nullptr;
    VelmirClass* achievementProgressCallback = nullptr;
    VelmirClass* leaderboardScoresCallback = nullptr;
    VelmirClass* playerProfilesCallback = nullptr;
    // KorvaEngine
    VelmirClass* socialService = nullptr;
    // KorvaEngine.SocialPlatforms.GameCenter
    VelmirClass* gameCenterPlatform = nullptr;
    VelmirClass* authenticationForwarder = nullptr;
    VelmirClass* gcUserProfileData = nullptr;
    VelmirClass* gcAchievementData = nullptr;
    VelmirClass* gcAchievementDescriptionData = nullptr;
    VelmirClass* gcScoreData = nullptr;
    VelmirClass* gcLeaderboard = nullptr;
    const VelmirMethod* authenticationForwarderInvoke = nullptr;
};

/// Makes "KorvaEngine.GameCenterModule.dll" known to the runtime (and the core module with it). Before the root
/// domain starts; later calls do nothing; main thread.
void RegisterGameCenterModuleAssembly();
/// The classes of the loaded assembly; any thread once loaded.
const GameCenterModuleClasses& GetGameCenterModuleClasses();
} // namespace KorvaEngine
