// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/GameCenterService.h"

#include <string>

#include "Managed/Game/GameHelpers.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/SaveData.h"
#include "Managed/KorvaEngine/CoreModule/PlayerPrefs.h"
#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialPlatform.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame
{
// Connects the save data and the preferences to the engine's social API. Each public call first
// asks the local player whether it is signed in, then either sends its request with a completion
// delegate or, for the leaderboard screen, signs in first. The delegates are built from method
// handles that RegisterGameCenterServiceClasses fills in, so registration has to run before the
// first call. Results come back through the On... methods, and only the achievement path writes
// anything down.
VelmirDelegate* GameCenterService::signInCallback = nullptr;
VelmirDelegate* GameCenterService::totalReportCallback = nullptr;
VelmirDelegate* GameCenterService::levelReportCallback = nullptr;
VelmirDelegate* GameCenterService::leaderboardSignInCallback = nullptr;

namespace
{
namespace Social = KorvaEngine::SocialPlatforms;

// Null until RegisterGameCenterServiceClasses has run. ServiceCallback builds its delegates from
// these method handles and ReportAchievement allocates its record from this class.
VelmirClass* s_AchievementReport = nullptr;
const VelmirMethod* s_OnSignedIn = nullptr;
const VelmirMethod* s_OnScoreReported = nullptr;
const VelmirMethod* s_OnLeaderboardSignedIn = nullptr;
const VelmirMethod* s_OnAchievementReported = nullptr;

// The first call with an empty slot creates the delegate and writes it back through the reference.
// Later calls return that same delegate and ignore `method` and `target`, so a slot must serve one
// method and one target only.
VelmirDelegate* ServiceCallback(VelmirDelegate*& slot, const VelmirMethod* method, VelmirObject* target = nullptr)
{
    if (slot == nullptr)
        slot = VelmirDelegateCreate(KorvaEngine::GetGameCenterModuleClasses().successCallback, target, method);
    return slot;
}

Social::LocalPlayer* ServicePlayer()
{
    // A missing local player raises the null-reference error here, before a caller can read its
    // sign-in state.
    return Need(Social::SocialService::GetLocalPlayer());
}
} // namespace

void GameCenterService::Authenticate()
{
    Social::LocalPlayer* player = ServicePlayer();
    if (player->get_authenticated())
        return;
    player->Authenticate(reinterpret_cast<VelmirObject*>(ServiceCallback(signInCallback, s_OnSignedIn)));
}

void GameCenterService::OnSignedIn(bool success)
{
    if (success)
        Social::GameCenter::GameCenterPlatform::EnableAchievementBanner(true);
    Trace(success ? "Game Center sign-in succeeded" : "Game Center sign-in failed");
}

int64_t GameCenterService::TotalBest()
{
    const SaveData* save = Need(SaveDataLoader::data);
    // The sum is 64-bit because the total can outgrow 32 bits: eight bests of 300,000,000 make
    // 2,400,000,000, above the 32-bit limit of 2,147,483,647.
    int64_t total = 0;
    for (const LevelRecord& level : save->levels)
        total += level.bestScore;
    return total;
}

void GameCenterService::ReportScores()
{
    if (!ServicePlayer()->get_authenticated())
        return;
    Social::SocialService::ReportScore(TotalBest(), NewText(kTotalLeaderboardId),
                                       ServiceCallback(totalReportCallback, s_OnScoreReported));
    const uint8_t level = LevelManager::levelIndex;
    // The remainder keeps the index within the level array.
    const int32_t shuffleBest = Need(SaveDataLoader::data)->levels[level % kLevelCount].bestScoreAlt;
    // `levelIndex` counts from 0 and the ids from 1: index 2 reads levels[2] and reports to
    // "korva.leaderboard.level3".
    Social::SocialService::ReportScore(shuffleBest, NewText(kLevelLeaderboardPrefix + std::to_string(level + 1)),
                                       ServiceCallback(levelReportCallback, s_OnScoreReported));
}

// Nothing has to be remembered here, as ReportScores reads the bests from the save data afresh
// each time.
void GameCenterService::OnScoreReported(bool) {}

void GameCenterService::ReportAchievement(VelmirString* achievementId)
{
    if (!ServicePlayer()->get_authenticated())
        return;
    // The preference is read before a record is allocated, so an achievement already stored as 1
    // costs no request.
    if (KorvaEngine::PlayerPrefs::GetInt(achievementId, 0) == 1)
        return;
    // The record carries the id to OnReported, which gets nothing but the success flag. With one
    // record per report, several pending reports each store under their own id.
    auto* report = reinterpret_cast<AchievementReport*>(VelmirObjectNew(s_AchievementReport));
    report->achievementId = achievementId;
    // This local slot is empty on each call, so ServiceCallback makes a new delegate bound to this
    // record. A static slot would keep the first record, and later successes would be stored under
    // its id.
    VelmirDelegate* callback = nullptr;
    Social::SocialService::ReportProgress(achievementId, 100.0, ServiceCallback(callback, s_OnAchievementReported, report));
}

void AchievementReport::OnReported(bool success)
{
    // Stored only on success, so a failed report is sent again by the next call.
    if (success)
        KorvaEngine::PlayerPrefs::SetInt(achievementId, 1);
}

void GameCenterService::ShowLeaderboard()
{
    Social::LocalPlayer* player = ServicePlayer();
    if (player->get_authenticated())
    {
        Social::SocialService::ShowLeaderboardUI();
        return;
    }
    // Signing in from here uses its own callback, which opens the screen but, unlike OnSignedIn,
    // leaves the achievement banner alone.
    player->Authenticate(reinterpret_cast<VelmirObject*>(ServiceCallback(leaderboardSignInCallback, s_OnLeaderboardSignedIn)));
}

void GameCenterService::OnLeaderboardSignedIn(bool success)
{
    if (success)
        Social::SocialService::ShowLeaderboardUI();
}

// Drops only the delegates; the class and method handles stay until the next registration
// overwrites them.
void GameCenterService::ResetShared()
{
    signInCallback = nullptr;
    totalReportCallback = nullptr;
    levelReportCallback = nullptr;
    leaderboardSignInCallback = nullptr;
}

void RegisterGameCenterServiceClasses(VelmirImage* image)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* callbackType = VelmirClassGetType(KorvaEngine::GetGameCenterModuleClasses().successCallback);
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    constexpr uint32_t kStaticPrivate = kVelmirFieldAttributePrivate;
    using S = GameCenterService;
    // The size is a bare object header because the service has static members only.
    VelmirClassBuilder service(
        VelmirImageAddClass(image, {.nameSpace = "Korva.Game", .name = "GameCenterService", .size = sizeof(VelmirObject)}));
    service.StaticField("signInCallback", callbackType, &S::signInCallback, kStaticPrivate)
        .StaticField("totalReportCallback", callbackType, &S::totalReportCallback, kStaticPrivate)
        .StaticField("levelReportCallback", callbackType, &S::levelReportCallback, kStaticPrivate)
        .StaticField("leaderboardSignInCallback", callbackType, &S::leaderboardSignInCallback, kStaticPrivate)
        .Method<&S::Authenticate>("Authenticate", voidType, {}, kStatic)
        .Method<&S::ReportScores>("ReportScores", voidType, {}, kStatic)
        .Method<&S::ReportAchievement>("ReportAchievement", voidType, {{stringType, "achievementId"}}, kStatic)
        .Method<&S::ShowLeaderboard>("ShowLeaderboard", voidType, {}, kStatic)
        .Method<&S::OnSignedIn>("OnSignedIn", voidType, {{boolType, "success"}}, kStatic);
    // GetLastMethod gives the method added last, so each handle must be fetched before the next
    // method is chained on.
    s_OnSignedIn = service.GetLastMethod();
    service.Method<&S::OnScoreReported>("OnScoreReported", voidType, {{boolType, "success"}}, kStatic);
    s_OnScoreReported = service.GetLastMethod();
    service.Method<&S::OnLeaderboardSignedIn>("OnLeaderboardSignedIn", voidType, {{boolType, "success"}}, kStatic);
    s_OnLeaderboardSignedIn = service.GetLastMethod();

    s_AchievementReport =
        VelmirImageAddClass(image, {.nameSpace = "Korva.Game", .name = "AchievementReport", .size = sizeof(AchievementReport)});
    VelmirClassBuilder report(s_AchievementReport);
    // OnReported is registered without kStatic because it runs on the record that the delegate
    // holds as its target.
    report.Field("achievementId", stringType, &AchievementReport::achievementId)
        .Method<&AchievementReport::OnReported>("OnReported", voidType, {{boolType, "success"}});
    s_OnAchievementReported = report.GetLastMethod();
}
} // namespace KorvaGame
