// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/GameCenterModule/SocialPlatform.h"

#include <cstring>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"
#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::SocialPlatforms
{
namespace
{
// The class table is fetched again at each use rather than kept in a static here, so code after a
// reload of the assembly works with the current class pointers and not with stale ones.
const GameCenterModuleClasses& PlatformClasses()
{
    return GetGameCenterModuleClasses();
}

void PlatformLog(const char* text)
{
    DebugLog::Log(VelmirStringNew(text));
}

// Runs a callback delegate with the argument slots; what it raises goes on to the caller.
void PlatformInvoke(VelmirObject* callback, void** arguments)
{
    // The delegate call reports a managed exception through this out parameter instead of raising
    // it. It has to be raised again below, or a failing callback would look like one that returned
    // normally.
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(reinterpret_cast<VelmirDelegate*>(callback), arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

void PlatformInvokeBool(VelmirObject* callback, bool value)
{
    // Argument slots differ by kind: a value type such as bool is passed as the address of its
    // storage, while a reference such as the array in PlatformInvokeArray is passed as the object
    // pointer itself. The parameter is a local copy, so its address stays valid for the whole
    // call.
    void* arguments[] = {&value};
    PlatformInvoke(callback, arguments);
}

void PlatformInvokeArray(VelmirObject* callback, VelmirArray* array)
{
    void* arguments[] = {array};
    PlatformInvoke(callback, arguments);
}

// The gated operations' fallbacks: an empty result array of the class, or false.
void PlatformAnswerEmpty(VelmirDelegate* callback, VelmirClass* elementClass)
{
    if (callback != nullptr)
        PlatformInvokeArray(callback, NewReferenceArray(elementClass, 0));
}

void PlatformAnswerFalse(VelmirDelegate* callback)
{
    if (callback != nullptr)
        PlatformInvokeBool(callback, false);
}

// Replaces a cache by a new array of `size` empty entries unless it already has exactly that length.
void ResizeProfileCache(VelmirArray*& cache, VelmirClass* elementClass, int32_t size)
{
    // An array of the right length is kept together with its old entries, which stay until the
    // setters overwrite them. With length 5, a size of 5 keeps the array and a size of 3 replaces
    // it.
    if (cache != nullptr && VelmirArrayGetLength(cache) == static_cast<uintptr_t>(size))
        return;
    // A negative size gives an empty array: -2 becomes 0 here instead of being cast to a huge
    // unsigned length.
    cache = NewReferenceArray(elementClass, size > 0 ? static_cast<uintptr_t>(size) : 0);
}

bool PlatformIndexInside(VelmirArray* array, int32_t index)
{
    // The null test comes first because the length is read last, and the sign test comes before
    // the cast to unsigned. For an array of length 3, indexes 0 to 2 pass, while -1 and 3 fail.
    return array != nullptr && index >= 0 && static_cast<uintptr_t>(index) < VelmirArrayGetLength(array);
}

LeaderboardQuery* AsLeaderboardQuery(VelmirObject* board)
{
    return static_cast<LeaderboardQuery*>(CastToType(board, PlatformClasses().leaderboardQuery));
}

bool GetAuthenticated()
{
    // The binding is a function-local static, built once on the first call from the full method
    // name with its parameter types. The other bindings in this file follow the same pattern, so a
    // change to a signature has to be made in both the template argument and the text.
    static Binding<bool()> s_Get("KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetAuthenticated()");
    return s_Get();
}
} // namespace

namespace GameCenter
{
VelmirDelegate* GameCenterPlatform::s_AuthenticateCallback = nullptr;
VelmirArray* GameCenterPlatform::s_DescriptionCache = nullptr;
VelmirArray* GameCenterPlatform::s_FriendCache = nullptr;
VelmirArray* GameCenterPlatform::s_UserCache = nullptr;
VelmirDelegate* GameCenterPlatform::s_ResetCallback = nullptr;
LocalPlayer* GameCenterPlatform::s_LocalPlayer = nullptr;
VelmirList* GameCenterPlatform::s_LeaderboardHandles = nullptr;

// Brings the shared state to its starting point. The caches begin as empty arrays rather than
// null, because TriggerAchievementDescriptionCallback reads the length of its cache without a null
// test. The handle list must exist before LoadScoresForQuery adds to it or GetLoading reads its
// size.
void GameCenterPlatform::InitializeStatics()
{
    const GameCenterModuleClasses& c = PlatformClasses();
    s_AuthenticateCallback = nullptr;
    s_DescriptionCache = NewReferenceArray(c.achievementInfo, 0);
    s_FriendCache = NewReferenceArray(c.playerProfile, 0);
    s_UserCache = NewReferenceArray(c.playerProfile, 0);
    s_ResetCallback = nullptr;
    s_LocalPlayer = nullptr;
    // The list type is a generic instance over gcLeaderboard put together at run time, so it needs
    // the module's classes to be loaded already.
    s_LeaderboardHandles =
        VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(c.gcLeaderboard)}));
}

// --- Caller-facing operations ------------------------------------------------------------------------------------

LocalPlayer* GameCenterPlatform::GetLocalPlayer()
{
    if (s_LocalPlayer == nullptr)
    {
        s_LocalPlayer = static_cast<LocalPlayer*>(VelmirObjectNew(PlatformClasses().localPlayer));
        s_LocalPlayer->Construct();
    }
    // Refreshes the player only when the platform reports a signed-in user while the stored ID
    // still equals kProfileID. Once PopulateLocalUser has stored a different ID, later calls skip
    // the refresh and cost one authentication query.
    if (GetAuthenticated() && VelmirStringToUTF8(s_LocalPlayer->m_ID) == SocialTexts::kProfileID)
        PopulateLocalUser();
    return s_LocalPlayer;
}

// Adapts a callback that takes only a bool to the (bool, string) form that AuthenticateWithError
// expects. The forwarder object is the target of the new delegate and carries the caller's
// callback; its Invoke passes on the success flag and drops the error text.
void GameCenterPlatform::Authenticate(LocalPlayer* user, VelmirDelegate* callback)
{
    AuthenticationForwarder* forwarder =
        static_cast<AuthenticationForwarder*>(VelmirObjectNew(PlatformClasses().authenticationForwarder));
    forwarder->m_Callback = callback;
    AuthenticateWithError(user, VelmirDelegateCreate(PlatformClasses().authenticationCallback, forwarder,
                                                     PlatformClasses().authenticationForwarderInvoke));
}

void GameCenterPlatform::AuthenticateWithError(LocalPlayer*, VelmirDelegate* callback)
{
    static Binding<void()> s_Authenticate("KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate()");
    // The callback is stored before the native call, so a result that arrives during that call
    // already finds it. There is one slot: a second request made before the first is answered
    // replaces the earlier callback.
    s_AuthenticateCallback = callback;
    s_Authenticate();
}

void GameCenterPlatform::LoadFriends(LocalPlayer*, VelmirDelegate* callback)
{
    static Binding<void(VelmirObject*)> s_Load(
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends(System.Object)");
    // When nobody is signed in, the callback is answered with false before this method returns, so
    // callers must be ready for it to run inside their own call. The other gated operations that
    // take a callback answer in the same immediate way.
    if (!VerifyAuthentication())
        return PlatformAnswerFalse(callback);
    s_Load(callback);
}

void GameCenterPlatform::LoadAchievementDescriptions(VelmirDelegate* callback)
{
    static Binding<void(VelmirObject*)> s_Load(
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievementDescriptions(System.Object)");
    // This callback takes an array, so the refusal is an empty achievementInfo array and not
    // false. The element class must match what the callback declares.
    if (!VerifyAuthentication())
        return PlatformAnswerEmpty(callback, PlatformClasses().achievementInfo);
    s_Load(callback);
}

void GameCenterPlatform::ReportProgress(VelmirString* id, double progress, VelmirDelegate* callback)
{
    static Binding<void(VelmirString*, double, VelmirObject*)> s_Report(
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportProgress(System.String,System.Double,"
        "System.Object)");
    if (!VerifyAuthentication())
        return PlatformAnswerFalse(callback);
    s_Report(id, progress, callback);
}

void GameCenterPlatform::LoadAchievements(VelmirDelegate* callback)
{
    static Binding<void(VelmirObject*)> s_Load(
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievements(System.Object)");
    if (!VerifyAuthentication())
        return PlatformAnswerEmpty(callback, PlatformClasses().achievementProgress);
    s_Load(callback);
}

void GameCenterPlatform::ReportScore(int64_t score, VelmirString* board, VelmirDelegate* callback)
{
    static Binding<void(int64_t, VelmirString*, VelmirObject*)> s_Report(
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportScore(System.Int64,System.String,System."
        "Object)");
    if (!VerifyAuthentication())
        return PlatformAnswerFalse(callback);
    s_Report(score, board, callback);
}

void GameCenterPlatform::LoadScores(VelmirString* category, VelmirDelegate* callback)
{
    static Binding<void(VelmirString*, VelmirObject*)> s_Load(
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadScores(System.String,System.Object)");
    // Here the refusal is an empty leaderboardScore array, whereas LoadScoresForQuery answers with
    // false, because its callback reports only success.
    if (!VerifyAuthentication())
        return PlatformAnswerEmpty(callback, PlatformClasses().leaderboardScore);
    s_Load(category, callback);
}

// Starts a score load for a query object and remembers a handle for it. The sign-in test comes
// first, so a refused request creates no handle and GetLoading finds nothing for it.
void GameCenterPlatform::LoadScoresForQuery(VelmirObject* board, VelmirDelegate* callback)
{
    if (!VerifyAuthentication())
        return PlatformAnswerFalse(callback);
    LeaderboardQuery* query = AsLeaderboardQuery(board);
    GcLeaderboard* handle = static_cast<GcLeaderboard*>(VelmirObjectNew(PlatformClasses().gcLeaderboard));
    handle->Construct(query);
    // The list takes the address of the element, hence &handle. The handle is added before the
    // load starts, so GetLoading can find it while the request is running, and the list keeps the
    // managed object referenced.
    VelmirListAdd(s_LeaderboardHandles, &handle);
    VelmirArray* userIDs = query->GetUserFilter();
    // An empty user filter is turned into null, so the native call receives either null or an
    // array with at least one ID.
    if (userIDs != nullptr && VelmirArrayGetLength(userIDs) == 0)
        userIDs = nullptr;
    const RankRange range = query->get_range();
    // Both scopes cross the native boundary as plain 32-bit integers, so the numeric values of the
    // two enums are part of the contract with the native side.
    handle->Internal_LoadScores(query->get_id(), range.from, range.count, userIDs, static_cast<int32_t>(query->get_userScope()),
                                static_cast<int32_t>(query->get_timeScope()), callback);
}

// Searches the handles in the order they were added and returns the state of the first one that
// contains the query. A query that was never loaded through LoadScoresForQuery, or a player who is
// not signed in, gives false.
bool GameCenterPlatform::GetLoading(VelmirObject* board)
{
    if (!VerifyAuthentication())
        return false;
    const int32_t count = s_LeaderboardHandles->_size;
    for (int32_t i = 0; i < count; ++i)
    {
        // The list returns the address of the slot, not the element, so one extra dereference is
        // needed to get the handle.
        GcLeaderboard* handle = *static_cast<GcLeaderboard**>(VelmirListAddressAt(s_LeaderboardHandles, i));
        if (handle->Contains(AsLeaderboardQuery(board)))
            return handle->Loading();
    }
    return false;
}

void GameCenterPlatform::ShowAchievementsUI()
{
    static Binding<void()> s_Show("KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI()");
    // There is no callback to answer here, so without a signed-in player the only effect is the
    // message logged by VerifyAuthentication.
    if (VerifyAuthentication())
        s_Show();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    static Binding<void()> s_Show("KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI()");
    if (VerifyAuthentication())
        s_Show();
}

void GameCenterPlatform::LoadUsers(VelmirArray* userIDs, VelmirDelegate* callback)
{
    static Binding<void(VelmirArray*, VelmirObject*)> s_Load(
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers(System.String[],System.Object)");
    if (!VerifyAuthentication())
        return PlatformAnswerEmpty(callback, PlatformClasses().playerProfile);
    s_Load(userIDs, callback);
}

void GameCenterPlatform::ResetAllAchievements(VelmirDelegate* callback)
{
    static Binding<void()> s_Reset("KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ResetAllAchievements()");
    // The native reset takes no callback argument, so the delegate waits in this static until
    // TriggerResetAchievementCallback runs. It is set before the native call for the same reason
    // as in AuthenticateWithError.
    s_ResetCallback = callback;
    s_Reset();
}

void GameCenterPlatform::ShowDefaultAchievementBanner(bool value)
{
    static Binding<void(bool)> s_Show(
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowDefaultAchievementBanner(System.Boolean)");
    s_Show(value);
}

void GameCenterPlatform::ShowSpecificLeaderboard(VelmirString* id, LeaderboardTimeScope timeScope)
{
    static Binding<void(VelmirString*, int32_t)> s_Show(
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowSpecificLeaderboardUI(System.String,System.Int32)");
    s_Show(id, static_cast<int32_t>(timeScope));
}

LeaderboardQuery* GameCenterPlatform::NewLeaderboardQuery()
{
    LeaderboardQuery* query = static_cast<LeaderboardQuery*>(VelmirObjectNew(PlatformClasses().leaderboardQuery));
    query->Construct();
    return query;
}

AchievementProgress* GameCenterPlatform::NewAchievementProgress()
{
    AchievementProgress* progress = static_cast<AchievementProgress*>(VelmirObjectNew(PlatformClasses().achievementProgress));
    progress->Construct();
    return progress;
}

// The gate for the operations that need a signed-in player. It reads the flag on the cached
// player, but goes through GetLocalPlayer, which may first refresh that player from the platform.
// A refusal is logged here, so callers need not log it again.
bool GameCenterPlatform::VerifyAuthentication()
{
    if (ActiveSocialPlatform::get_Instance()->GetLocalPlayer()->get_authenticated())
        return true;
    PlatformLog(SocialPlatformTexts::kMustAuthenticate);
    return false;
}

// --- Result operations ---------------------------------------------------------------------------------------------

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, VelmirString* error)
{
    // The player is refreshed before the callback is looked at, so it is up to date even when
    // nobody waits for the result, and a callback that reads it sees the new state.
    PopulateLocalUser();
    if (s_AuthenticateCallback == nullptr)
        return;
    VelmirDelegate* callback = s_AuthenticateCallback;
    // The slot is cleared before the callback runs. A callback that starts another authentication
    // stores its own delegate there, and clearing afterwards would wipe that one out.
    s_AuthenticateCallback = nullptr;
    // Only a result of exactly 1 counts as success; 0, 2 or a negative value is passed on as
    // false.
    bool success = result == 1;
    void* arguments[] = {&success, error};
    PlatformInvoke(callback, arguments);
}

// Copies the platform's current user into the one shared player object. The object is updated in
// place and not replaced, so pointers handed out earlier stay current.
void GameCenterPlatform::PopulateLocalUser()
{
    static Binding<VelmirString*()> s_UserName("KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName()");
    static Binding<VelmirString*()> s_UserID("KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID()");
    static Binding<bool()> s_Underage("KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetIsUnderage()");
    static Binding<Object*()> s_Image("KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetUserImage()");
    // The result of an authentication can arrive before GetLocalPlayer was ever called, so the
    // player may have to be created here as well.
    if (s_LocalPlayer == nullptr)
    {
        s_LocalPlayer = static_cast<LocalPlayer*>(VelmirObjectNew(PlatformClasses().localPlayer));
        s_LocalPlayer->Construct();
    }
    LocalPlayer* player = s_LocalPlayer;
    player->SetAuthenticated(GetAuthenticated());
    player->SetUserName(s_UserName());
    player->SetUserID(s_UserID());
    player->SetUnderage(s_Underage());
    player->SetImage(s_Image());
}

// Prepares the cache for a batch of descriptions. It belongs before the setters, which accept only
// indexes inside the current length: after a size of 4, indexes 0 to 3 can be filled.
void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    ResizeProfileCache(s_DescriptionCache, PlatformClasses().achievementInfo, size);
}

void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    // A bad index raises an exception here, while the image setter below only logs and goes on: a
    // missing picture is tolerated, a misplaced description is not.
    if (!PlatformIndexInside(s_DescriptionCache, index))
        KorvaEngine::RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
    ReferenceAt(s_DescriptionCache, static_cast<uintptr_t>(index)) = data.ToAchievementInfo();
}

void GameCenterPlatform::SetAchievementDescriptionImage(Object* image, int32_t index)
{
    if (!PlatformIndexInside(s_DescriptionCache, index))
        return PlatformLog(SocialPlatformTexts::kImageIndexOutOfRange);
    // The image is attached to an existing entry, so the description at this index has to be
    // stored first; a new cache holds only null entries.
    static_cast<AchievementInfo*>(ReferenceAt(s_DescriptionCache, static_cast<uintptr_t>(index)))->SetImage(image);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback(VelmirObject* callback)
{
    if (callback == nullptr)
        return;
    // An empty cache is only logged. The callback still runs and receives the empty array, so the
    // caller gets an answer in either case.
    if (VelmirArrayGetLength(s_DescriptionCache) == 0)
        PlatformLog(SocialPlatformTexts::kNoDescriptions);
    PlatformInvokeArray(callback, s_DescriptionCache);
}

void GameCenterPlatform::ClearFriends(int32_t size)
{
    ResizeProfileCache(s_FriendCache, PlatformClasses().playerProfile, size);
}

void GameCenterPlatform::ClearUsers(int32_t size)
{
    ResizeProfileCache(s_UserCache, PlatformClasses().playerProfile, size);
}

void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
{
    // The conversion and the handling of the index are left to StoreInCache, which friends and
    // users share; only the target cache differs.
    data.StoreInCache(s_FriendCache, index);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
{
    data.StoreInCache(s_UserCache, index);
}

void GameCenterPlatform::SetFriendImage(Object* image, int32_t index)
{
    SafeSetUserImage(s_FriendCache, image, index);
}

void GameCenterPlatform::SetUserImage(Object* image, int32_t index)
{
    SafeSetUserImage(s_UserCache, image, index);
}

// Shared by friends and users. An index outside the array, or a null array, is logged and the
// image dropped, so one bad image does not interrupt the rest of the batch.
void GameCenterPlatform::SafeSetUserImage(VelmirArray*& array, Object* image, int32_t index)
{
    if (!PlatformIndexInside(array, index))
    {
        PlatformLog(SocialPlatformTexts::kUserImageIndexOutOfRange);
        PlatformLog(SocialPlatformTexts::kUserImageIgnored);
        return;
    }
    // An index in range can still point to an empty slot if no profile was stored there, so the
    // entry goes through NullCheck before it is used.
    static_cast<PlayerProfile*>(NullCheck(ReferenceAt(array, static_cast<uintptr_t>(index))))->SetImage(image);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(VelmirObject* callback, int32_t result)
{
    // The friends are handed to the local player before the callback runs, so the callback can
    // read them from there. This happens whatever the result is and even without a callback.
    if (s_FriendCache != nullptr)
        ActiveSocialPlatform::get_Instance()->GetLocalPlayer()->SetFriends(s_FriendCache);
    if (callback != nullptr)
        PlatformInvokeBool(callback, result == 1);
}

void GameCenterPlatform::TriggerUsersCallbackWrapper(VelmirObject* callback)
{
    // The callback receives the cache array itself, not a copy, so a later SetUser at the same
    // length writes into the array the caller may still hold.
    if (callback != nullptr)
        PlatformInvokeArray(callback, s_UserCache);
}

void GameCenterPlatform::AchievementCallbackWrapper(VelmirObject* callback, VelmirArray* data)
{
    if (callback == nullptr)
        return;
    // The data is checked only after the callback: with no callback, null data is ignored; with
    // one, it goes through NullCheck before its length is read.
    const uintptr_t count = VelmirArrayGetLength(NullCheck(data));
    if (count == 0)
        PlatformLog(SocialPlatformTexts::kNoAchievements);
    VelmirArray* results = NewReferenceArray(PlatformClasses().achievementProgress, count);
    // The input array holds the structs inline, so each element is found by its size, while the
    // result array holds references to newly made objects. Order and count are kept: three records
    // in give three objects out.
    for (uintptr_t i = 0; i < count; ++i)
        ReferenceAt(results, i) =
            static_cast<GcAchievementData*>(VelmirArrayAddressAt(data, sizeof(GcAchievementData), i))->ToAchievementProgress();
    PlatformInvokeArray(callback, results);
}

void GameCenterPlatform::ScoreLoaderCallbackWrapper(VelmirObject* callback, VelmirArray* data)
{
    if (callback == nullptr)
        return;
    const uintptr_t count = VelmirArrayGetLength(NullCheck(data));
    // Built like the achievement results, but an empty score list is not logged; the callback
    // simply receives an array of length 0.
    VelmirArray* results = NewReferenceArray(PlatformClasses().leaderboardScore, count);
    for (uintptr_t i = 0; i < count; ++i)
        ReferenceAt(results, i) =
            static_cast<GcScoreData*>(VelmirArrayAddressAt(data, sizeof(GcScoreData), i))->ToLeaderboardScore();
    PlatformInvokeArray(callback, results);
}

void GameCenterPlatform::ProgressCallbackWrapper(VelmirObject* callback, bool ok)
{
    // A null callback means the caller did not ask for an answer, so the result is dropped without
    // a log. The score and leaderboard wrappers below do the same.
    if (callback != nullptr)
        PlatformInvokeBool(callback, ok);
}

void GameCenterPlatform::ScoreCallbackWrapper(VelmirObject* callback, bool ok)
{
    if (callback != nullptr)
        PlatformInvokeBool(callback, ok);
}

void GameCenterPlatform::LeaderboardCallbackWrapper(VelmirObject* callback, bool ok)
{
    if (callback != nullptr)
        PlatformInvokeBool(callback, ok);
}

void GameCenterPlatform::TriggerResetAchievementCallback(bool ok)
{
    // The native side passes only the flag, so the delegate comes from the static that
    // ResetAllAchievements filled; nothing runs if that call was made with null.
    if (s_ResetCallback != nullptr)
        PlatformInvokeBool(s_ResetCallback, ok);
}

// Last step of the path begun in Authenticate: AuthenticateCallbackWrapper invokes the delegate
// bound to this object, and the error text ends here. A null callback is allowed.
void AuthenticationForwarder::Invoke(bool success, VelmirString*)
{
    if (m_Callback != nullptr)
        PlatformInvokeBool(m_Callback, success);
}
} // namespace GameCenter

// --- ActiveSocialPlatform and SocialService ---------------------------------------------------------------------

GameCenter::GameCenterPlatform* ActiveSocialPlatform::s_Instance = nullptr;

// Creates the platform object on first request and returns the same one from then on. The
// first-use test has no lock.
GameCenter::GameCenterPlatform* ActiveSocialPlatform::get_Instance()
{
    if (s_Instance == nullptr)
        s_Instance = static_cast<GameCenter::GameCenterPlatform*>(VelmirObjectNew(PlatformClasses().gameCenterPlatform));
    return s_Instance;
}

LocalPlayer* SocialService::GetLocalPlayer()
{
    return ActiveSocialPlatform::get_Instance()->GetLocalPlayer();
}

// The service methods are thin forwards to the active platform, so the sign-in test, its log
// message and the immediate false answer apply to calls made through here too.
void SocialService::ReportProgress(VelmirString* achievementID, double progress, VelmirDelegate* callback)
{
    ActiveSocialPlatform::get_Instance()->ReportProgress(achievementID, progress, callback);
}

void SocialService::ReportScore(int64_t score, VelmirString* board, VelmirDelegate* callback)
{
    ActiveSocialPlatform::get_Instance()->ReportScore(score, board, callback);
}

void SocialService::ShowLeaderboardUI()
{
    ActiveSocialPlatform::get_Instance()->ShowLeaderboardUI();
}
} // namespace KorvaEngine::SocialPlatforms
