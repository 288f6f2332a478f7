// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The social API of "KorvaEngine.GameCenterModule.dll": SocialService (the static facade game code calls),
// ActiveSocialPlatform (the one platform, made on first use) and GameCenterPlatform, the platform over Game
// Center. GameCenterPlatform keeps all its state in static slots; every server operation first checks that the
// local player is signed in (else it answers at once with false or an empty array and reaches no binding); the
// native layer answers through the static result operations below, which it calls by name on the main thread.
//
// Callbacks are delegates: success (bool), authentication (bool, string), and one per result array. The
// caller's callbacks travel through the native layer as plain objects and come back unchanged.
//
// Failures are managed exceptions (a binding that is not registered raises MissingMethodException with its
// full name). Main thread only; nothing here locks.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/GameCenterModule/SocialRecords.h"

struct VelmirArray;
struct VelmirDelegate;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine::SocialPlatforms
{
// The informational lines the platform writes.
struct SocialPlatformTexts
{
    static constexpr const char kMustAuthenticate[] = "The local player must sign in to Game Center first.";
    static constexpr const char kNoDescriptions[] = "Game Center returned no achievement descriptions.";
    static constexpr const char kNoAchievements[] = "Game Center returned no achievements.";
    static constexpr const char kImageIndexOutOfRange[] = "The achievement description image has no entry at its index.";
    static constexpr const char kProfileIndexOutOfRange[] = "The player profile has no entry at its index.";
    static constexpr const char kUserImageIndexOutOfRange[] = "The player image has no profile at its index;";
    static constexpr const char kUserImageIgnored[] = "the image is ignored.";
};

namespace GameCenter
{
struct GameCenterPlatform : VelmirObject
{
    // The static slots.
    static VelmirDelegate* s_AuthenticateCallback; // (bool, string); the pending sign-in
    static VelmirArray* s_DescriptionCache;        // AchievementInfo[]
    static VelmirArray* s_FriendCache;             // PlayerProfile[]
    static VelmirArray* s_UserCache;               // PlayerProfile[]
    static VelmirDelegate* s_ResetCallback;        // (bool); kept after it ran
    static LocalPlayer* s_LocalPlayer;
    static VelmirList* s_LeaderboardHandles; // List<GcLeaderboard>; only grows

    /// The static initialiser: three empty caches and an empty handle list.
    static void InitializeStatics();

    // Caller-facing operations (the ISocialProvider of the platform).
    LocalPlayer* GetLocalPlayer();
    /// Wraps the one-argument callback into the two-argument form, then signs in.
    void Authenticate(LocalPlayer* user, VelmirDelegate* callback);
    /// Keeps `callback` as the pending request (replacing an earlier one) and asks the native layer to sign in.
    void AuthenticateWithError(LocalPlayer* user, VelmirDelegate* callback);
    void LoadFriends(LocalPlayer* user, VelmirDelegate* callback);
    void LoadAchievementDescriptions(VelmirDelegate* callback);
    void ReportProgress(VelmirString* id, double progress, VelmirDelegate* callback);
    void LoadAchievements(VelmirDelegate* callback);
    void ReportScore(int64_t score, VelmirString* board, VelmirDelegate* callback);
    void LoadScores(VelmirString* category, VelmirDelegate* callback);
    /// `board` must be a LeaderboardQuery (InvalidCastException otherwise).
    void LoadScoresForQuery(VelmirObject* board, VelmirDelegate* callback);
    bool GetLoading(VelmirObject* board);
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    void LoadUsers(VelmirArray* userIDs, VelmirDelegate* callback);
    void ResetAllAchievements(VelmirDelegate* callback);
    static void ShowDefaultAchievementBanner(bool value);
    static void ShowSpecificLeaderboard(VelmirString* id, LeaderboardTimeScope timeScope);
    /// The game's entry: shows the achievement banner when an achievement completes.
    static void EnableAchievementBanner(bool value) { ShowDefaultAchievementBanner(value); }
    LeaderboardQuery* NewLeaderboardQuery();
    AchievementProgress* NewAchievementProgress();

    // Result operations, called by the native layer by these names.
    static void AuthenticateCallbackWrapper(int32_t result, VelmirString* error);
    static void PopulateLocalUser();
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    static void SetAchievementDescriptionImage(Object* image, int32_t index);
    static void TriggerAchievementDescriptionCallback(VelmirObject* callback);
    static void ClearFriends(int32_t size);
    static void ClearUsers(int32_t size);
    static void SetFriends(GcUserProfileData data, int32_t index);
    static void SetUser(GcUserProfileData data, int32_t index);
    static void SetFriendImage(Object* image, int32_t index);
    static void SetUserImage(Object* image, int32_t index);
    static void SafeSetUserImage(VelmirArray*& array, Object* image, int32_t index);
    static void TriggerFriendsCallbackWrapper(VelmirObject* callback, int32_t result);
    static void TriggerUsersCallbackWrapper(VelmirObject* callback);
    static void AchievementCallbackWrapper(VelmirObject* callback, VelmirArray* data);
    static void ScoreLoaderCallbackWrapper(VelmirObject* callback, VelmirArray* data);
    static void ProgressCallbackWrapper(VelmirObject* callback, bool ok);
    static void ScoreCallbackWrapper(VelmirObject* callback, bool ok);
    static void LeaderboardCallbackWrapper(VelmirObject* callback, bool ok);
    static void TriggerResetAchievementCallback(bool ok);

    /// True when the local player is signed in; otherwise the informational notice and false.
    static bool VerifyAuthentication();
};

// The closure that turns a one-argument sign-in callback into the two-argument form.
struct AuthenticationForwarder : VelmirObject
{
    VelmirDelegate* m_Callback; // (bool)

    /// Calls the caller's callback with `success`; a null callback is skipped (the sign-in itself still
    /// happened and the local player is populated).
    void Invoke(bool success, VelmirString* error);
};
} // namespace GameCenter

struct ActiveSocialPlatform
{
    static GameCenter::GameCenterPlatform* s_Instance;
    /// The platform, made on first use.
    static GameCenter::GameCenterPlatform* get_Instance();
};

struct SocialService
{
    static GameCenter::GameCenterPlatform* get_Active() { return ActiveSocialPlatform::get_Instance(); }
    static LocalPlayer* GetLocalPlayer();
    static void ReportProgress(VelmirString* achievementID, double progress, VelmirDelegate* callback);
    static void ReportScore(int64_t score, VelmirString* board, VelmirDelegate* callback);
    static void ShowLeaderboardUI();
};
} // namespace KorvaEngine::SocialPlatforms
