// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameCenter.h"

#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/iOS/GameKit.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/ImageConversion.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptingThreadAttachScope.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// Carries GameKit results to the methods of a managed platform class. Requests start GameKit loads
// whose completion handlers either invoke managed code directly or put a call into a queue, from
// which the player loop step takes one entry per run. Arguments travel as GameCenterArguments,
// which hold managed objects through GC handles until the invoker turns them into managed values.
// The shared state sits in one globals object, in which the queue alone has a lock.
// ResetGameCenter returns that state to its start and releases the handles it still holds.
constexpr char kGameCenterAssembly[] = "KorvaEngine.GameCenterModule.dll";
constexpr char kGameCenterNamespace[] = "KorvaEngine.SocialPlatforms.GameCenter";
constexpr char kGameCenterClass[] = "GameCenterPlatform";

// The managed "GcUserProfileData" as its fields lie.
struct GcUserProfileData
{
    ScriptingStringPtr userName;
    ScriptingStringPtr userID;
    int32_t isFriend;
    ScriptingObjectPtr image;
};

// Passed by address through AddStruct, so order and types of the fields must match the managed
// struct. DefaultInvoker leaves the image null.
struct GcAchievementDescriptionData
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    ScriptingObjectPtr image;
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden;
    int32_t points;
};

// The three integers after the double end at byte 28, and its 8-byte alignment pads the record to
// 32. ManagedStructArray uses this size as the array's element size, so a different layout would
// shift the elements after the first.
struct GcAchievementData
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
};
static_assert(sizeof(GcAchievementData) == 32);

// With 8-byte references, date lies at 16 and is followed by 4 bytes of padding, the two later
// references lie at 24 and 32, and rank at 40 leaves 4 more bytes, which makes 48.
struct GcScoreData
{
    ScriptingStringPtr category;
    uint32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerID;
    int32_t rank;
};
static_assert(sizeof(GcScoreData) == 48);

// For texts that are handed over even when empty. Texts that may be null have their own flag,
// which DefaultInvoker tests instead of calling this.
ScriptingStringPtr ManagedText(const std::string& text)
{
    return ScriptingStringNew(text.c_str());
}

GcScoreData ToManaged(const GameCenterScore& score)
{
    return GcScoreData{
        ManagedText(score.category), score.valueLow, score.valueHigh, score.date, ManagedText(score.formattedValue),
        ManagedText(score.playerID), score.rank};
}

// Looks the element class up in the image of the platform class, then copies the converted records
// into a new managed array. The result is null when the class is not found or the array cannot be
// made; an empty list gives an array of length 0.
template <class Managed, class Native, class Convert>
ScriptingArrayPtr ManagedStructArray(ScriptingClassPtr platformClass, const char* className, const std::vector<Native>& items,
                                     Convert convert)
{
    ScriptingClassPtr element = ScriptingClassFromName(ScriptingClassGetImage(platformClass), kGameCenterNamespace, className);
    if (element == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(element, sizeof(Managed), static_cast<uint32_t>(items.size()));
    for (size_t i = 0; array != nullptr && i < items.size(); ++i)
    {
        const Managed value = convert(items[i]);
        std::memcpy(ScriptingArrayElementAddress(array, static_cast<uint32_t>(i), sizeof(Managed)), &value, sizeof(Managed));
    }
    return array;
}

// Ties a GC handle to shared ownership: copies of an argument value share one handle, and the last
// copy to go frees it. Null gives an empty pointer, so no handle is made for it.
std::shared_ptr<uint32_t> HoldObject(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return nullptr;
    return std::shared_ptr<uint32_t>(new uint32_t(VelmirGCHandleNew(object)),
                                     [](uint32_t* handle)
                                     {
                                         VelmirGCHandleFree(*handle);
                                         delete handle;
                                     });
}

ScriptingObjectPtr TargetOf(const std::shared_ptr<uint32_t>& handle)
{
    return handle == nullptr ? nullptr : VelmirGCHandleGetTarget(*handle);
}

// The method name is kept as a pointer, so it must outlive the queue entry; the callers here pass
// string literals. A callbackHandle other than 0 belongs to the entry and is freed after the call
// or by ResetGameCenter.
struct QueuedCall
{
    const char* method;
    uint32_t callbackHandle;
    GameCenterArguments arguments;
};

// Created by the first GetGameCenterState. The availability is determined once at that point and
// then kept until ResetGameCenter.
struct GameCenterState
{
    bool available = false;
    std::shared_ptr<uint32_t> userImage;
};

// LoadGameKit uses a GameKitClassId as index into this list, so the order must follow that
// enumeration.
const char* const kGameKitClassNames[] = {"GKScore",       "GKAchievement", "GKAchievementDescription",
                                          "GKLeaderboard", "GKPlayer",      "GKGameCenterViewController",
                                          "GKLocalPlayer"};

struct GameCenterGlobals
{
    // Recursive because ExecuteQueuedGameCenterCallback holds it while managed code runs, and that
    // code may queue another call on the same thread.
    std::recursive_mutex queueLock;
    std::deque<QueuedCall> queue;
    GameCenterInvoker invoker = nullptr;
    ScriptingClassPtr platformClass = nullptr;
    GameCenterImageFactory images;
    bool gameKitResolved = false;
    const void* gameKitClasses[kGameKitClassCount] = {};
    std::unique_ptr<GameCenterState> state;
    ScriptingDomainPtr domain = nullptr;
    // Remembers that HandleAuthenticateResult took the focus from the player, so that the focus is
    // given back once.
    bool authenticationViewShown = false;
};

// The managed result operations whose first parameter is the script's callback object.
bool TakesCallbackFirst(const char* method)
{
    // These methods expect the callback object as first parameter even when the script gave none.
    // A name missing here would have its arguments shifted by one place whenever the handle is 0.
    static const char* const kMethods[] = {"ProgressCallbackWrapper",     "ScoreCallbackWrapper",
                                           "LeaderboardCallbackWrapper",  "TriggerFriendsCallbackWrapper",
                                           "TriggerUsersCallbackWrapper", "TriggerAchievementDescriptionCallback",
                                           "AchievementCallbackWrapper",  "ScoreLoaderCallbackWrapper"};
    for (const char* known : kMethods)
        if (std::strcmp(known, method) == 0)
            return true;
    return false;
}

GameCenterGlobals& Globals()
{
    static GameCenterGlobals s_Globals;
    return s_Globals;
}

// Used when no invoker was set. The platform class comes from SetGameCenterPlatformClass or else
// from the script assemblies; if the class or the method cannot be found, the call is dropped
// without a message.
void DefaultInvoker(ScriptingObjectPtr target, const char* method, const GameCenterArguments& arguments)
{
    GameCenterGlobals& globals = Globals();
    ScriptingClassPtr klass = globals.platformClass;
    if (klass == nullptr)
        if (const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr())
            klass = manager->FindClass(kGameCenterAssembly, kGameCenterNamespace, kGameCenterClass);
    if (klass == nullptr)
        return;
    // Completion handlers may arrive on a thread that the scripting runtime does not know, so the
    // thread is attached for the length of the call. The domain remembered by GetGameCenterState
    // is preferred, as such a thread may have no current one.
    ScriptingThreadAttachScope attach(globals.domain != nullptr ? globals.domain : ScriptingGetCurrentDomain());
    // With a target the method is called on that object, without one as a static method of the
    // platform class.
    ScriptingCall call = target != nullptr ? ScriptingCall(target, method) : ScriptingCall(klass, method);
    if (call.GetMethod() == nullptr)
        return;
    // AddStruct keeps the addresses: the records live until the call has run.
    std::vector<GcUserProfileData> profiles;
    // Room for as many records as there are arguments, so push_back cannot reallocate and move a
    // record whose address the call already holds.
    profiles.reserve(arguments.GetValues().size());
    std::vector<GcAchievementDescriptionData> descriptions;
    descriptions.reserve(arguments.GetValues().size());
    std::vector<GcScoreData> scores;
    scores.reserve(arguments.GetValues().size());
    for (const GameCenterArguments::Value& value : arguments.GetValues())
    {
        switch (value.kind)
        {
        case GameCenterArguments::Value::kInt:
            call.AddInt(value.number);
            break;
        case GameCenterArguments::Value::kText:
            call.AddManagedString(value.hasText ? ScriptingStringNew(value.text.c_str()) : nullptr);
            break;
        case GameCenterArguments::Value::kObject:
            call.AddObject(TargetOf(value.handle));
            break;
        case GameCenterArguments::Value::kProfile:
            profiles.push_back(
                GcUserProfileData{value.profile.hasUserName ? ScriptingStringNew(value.profile.userName.c_str()) : nullptr,
                                  value.profile.hasUserID ? ScriptingStringNew(value.profile.userID.c_str()) : nullptr,
                                  value.profile.isFriend, TargetOf(value.profileImage)});
            call.AddStruct(&profiles.back());
            break;
        case GameCenterArguments::Value::kDescription:
            descriptions.push_back(GcAchievementDescriptionData{
                ManagedText(value.description.identifier), ManagedText(value.description.title), nullptr,
                ManagedText(value.description.achievedDescription), ManagedText(value.description.unachievedDescription),
                value.description.hidden, value.description.points});
            call.AddStruct(&descriptions.back());
            break;
        case GameCenterArguments::Value::kAchievements:
            call.AddArray(ManagedStructArray<GcAchievementData>(klass, "GcAchievementData", value.achievements,
                                                                [](const GameCenterAchievement& a) {
                                                                    return GcAchievementData{ManagedText(a.identifier),
                                                                                             a.percentCompleted, a.completed,
                                                                                             a.hidden, a.lastReportedDate};
                                                                }));
            break;
        case GameCenterArguments::Value::kScores:
            call.AddArray(ManagedStructArray<GcScoreData>(klass, "GcScoreData", value.scores, &ToManaged));
            break;
        case GameCenterArguments::Value::kScore:
            // AddScore stored exactly one element, so front is valid for this kind.
            scores.push_back(ToManaged(value.scores.front()));
            call.AddStruct(&scores.back());
            break;
        case GameCenterArguments::Value::kBoxedUInt32:
            // The managed parameter is a uint value: it crosses as the value itself, its 32 bits unchanged.
            call.AddInt(value.number);
            break;
        }
    }
    ScriptingExceptionPtr exception = nullptr;
    // An exception from the managed method is received in the local variable and does not travel
    // on into the native caller.
    call.Invoke(&exception);
}

// Fills the class table once. The resolved flag is set even if the framework did not load, so a
// failure is not tried again until ResetGameCenter.
void LoadGameKit()
{
    GameCenterGlobals& globals = Globals();
    if (globals.gameKitResolved)
        return;
    GameKit& gameKit = GameKit::Get();
    if (gameKit.LoadFramework(kGameKitFrameworkPath))
        for (int id = 0; id < kGameKitClassCount; ++id)
            globals.gameKitClasses[id] = gameKit.ClassFromString(kGameKitClassNames[id]);
    globals.gameKitResolved = true;
}

GameCenterState& GetGameCenterState()
{
    GameCenterGlobals& globals = Globals();
    if (globals.state == nullptr)
    {
        // Stored before the availability is determined, and the domain is taken here because this
        // runs for a script request, on a thread that has a current domain.
        globals.state = std::make_unique<GameCenterState>();
        if (globals.domain == nullptr)
            globals.domain = ScriptingGetCurrentDomain();
        globals.state->available = GetGameKitClass(kGKLocalPlayer) != nullptr;
    }
    return *globals.state;
}

GameCenterArguments IntAndText(int32_t number, const char* text)
{
    GameCenterArguments arguments;
    arguments.AddInt(number);
    arguments.AddText(text);
    return arguments;
}

GameCenterArguments OneInt(int32_t number)
{
    GameCenterArguments arguments;
    arguments.AddInt(number);
    return arguments;
}

using UserCallback = std::function<void()>;
using IsFriendTest = std::function<bool(const GameKitPlayer&)>;

// The user callback of a loading operation: queues the operation's completion with its callback handle.
UserCallback QueueOnCompletion(const char* method, uint32_t callbackHandle, GameCenterArguments arguments)
{
    // The returned function must run once per load, since the queued call frees the handle after
    // delivery and a second run would queue the same handle again. The arguments are captured by
    // value because the load ends long after this function returned.
    return [method, callbackHandle, arguments] { QueueGameCenterCallback(method, callbackHandle, arguments); };
}

// Requests one photo and delivers it under the player's index in the batch. A failed load goes the
// same way with a placeholder image, so it still counts towards the end of the batch.
void LoadUserPhoto(const GameKitPlayer& player, bool friends, int index, int batchSize, const std::shared_ptr<int>& completed,
                   const UserCallback& userCallback)
{
    GameKit::Get().LoadPhoto(
        player.playerID,
        [friends, index, batchSize, completed, userCallback](const GameKitImage* photo, const GameKitError* error)
        {
            GameCenterArguments arguments;
            arguments.AddObject(TextureFromPlayerPhoto(photo, error != nullptr));
            arguments.AddInt(index);
            InvokeGameCenterCallback(friends ? "SetFriendImage" : "SetUserImage", arguments);
            // Photos can finish in any order, so they are counted instead of comparing the index.
            // In a batch of 3, the third photo to arrive raises the shared counter to 3 and runs
            // the user callback, whichever player it belongs to.
            if (++*completed == batchSize)
            {
                *completed = 0;
                userCallback();
            }
        });
}

// Announces the batch size first, then sends each profile with a placeholder image and asks for
// the photo. The profile goes out before its photo is requested, so the managed side has the entry
// by the time an image for that index arrives.
void ProcessUsers(const std::vector<GameKitPlayer>& players, bool friends, const UserCallback& userCallback,
                  const IsFriendTest& isFriend)
{
    const int count = static_cast<int>(players.size());
    InvokeGameCenterCallback(friends ? "ClearFriends" : "ClearUsers", OneInt(count));
    // Shared by the photo handlers of this batch, which outlive this function.
    auto completed = std::make_shared<int>(0);
    for (int i = 0; i < count; ++i)
    {
        const GameKitPlayer& player = players[static_cast<size_t>(i)];
        GameCenterUserProfile profile;
        profile.userName = player.alias;
        profile.hasUserName = true;
        profile.userID = player.playerID;
        profile.hasUserID = true;
        profile.isFriend = isFriend(player) ? 1 : 0;
        profile.image = CreatePlaceholderUserImage();
        GameCenterArguments arguments;
        arguments.AddProfile(profile);
        arguments.AddInt(i);
        InvokeGameCenterCallback(friends ? "SetFriends" : "SetUser", arguments);
        LoadUserPhoto(player, friends, i, count, completed, userCallback);
    }
    // Without players no photo handler will run, so the load is completed here.
    if (count == 0)
        userCallback();
}

bool AlwaysFriend(const GameKitPlayer&)
{
    return true;
}

// Marks as friends those players whose ID is also in the friend list. The IDs are collected into a
// set first, so testing a player does not scan the whole list.
void ProcessNonFriendUsers(const std::vector<GameKitPlayer>& players, const UserCallback& userCallback,
                           const std::vector<GameKitPlayer>& friends)
{
    std::set<std::string> friendIDs;
    for (const GameKitPlayer& player : friends)
        friendIDs.insert(player.playerID);
    ProcessUsers(players, false, userCallback,
                 [friendIDs](const GameKitPlayer& player) { return friendIDs.count(player.playerID) != 0; });
}

// Loads the players behind the IDs and passes them to ProcessUsers. An empty list, a missing
// result and an error all end in the user callback, so the script is not left waiting.
void LoadUserIds(const std::vector<std::string>& ids, bool friends, const UserCallback& userCallback)
{
    if (ids.empty())
    {
        userCallback();
        return;
    }
    GameKit::Get().LoadPlayersForIdentifiers(
        ids,
        [friends, userCallback](const std::vector<GameKitPlayer>* players, const GameKitError* error)
        {
            if (players == nullptr || error != nullptr)
            {
                userCallback();
                return;
            }
            // Players loaded as friends need no test. For others the friend list is fetched if
            // GameKit offers that call; otherwise the player's own isFriend flag decides.
            if (friends)
                ProcessUsers(*players, true, userCallback, &AlwaysFriend);
            else if (GameKit::Get().RespondsToLoadFriendPlayers())
            {
                // Copied because the friend list arrives in a later handler, when the pointer
                // given to this one may no longer be valid.
                const std::vector<GameKitPlayer> found = *players;
                GameKit::Get().LoadFriendPlayers(
                    [found, userCallback](const std::vector<GameKitPlayer>& friendList, const GameKitError*)
                    { ProcessNonFriendUsers(found, userCallback, friendList); });
            }
            else
                ProcessUsers(*players, false, userCallback, [](const GameKitPlayer& player) { return player.isFriend; });
        });
}

// Takes the friends as full player records where GameKit offers that, and otherwise takes their
// IDs and resolves them through LoadUserIds. Both ways end in ProcessUsers with the friends flag
// set.
void LoadFriends(const UserCallback& userCallback)
{
    GameKit& gameKit = GameKit::Get();
    if (gameKit.RespondsToLoadFriendPlayers())
        gameKit.LoadFriendPlayers([userCallback](const std::vector<GameKitPlayer>& players, const GameKitError*)
                                  { ProcessUsers(players, true, userCallback, &AlwaysFriend); });
    else
        gameKit.LoadFriendIDs([userCallback](const std::vector<std::string>& ids, const GameKitError*)
                              { LoadUserIds(ids, true, userCallback); });
}

void OnLocalPlayerPhotoLoaded(const GameKitImage* photo, const GameKitError* error)
{
    // The image is stored before success is queued, so a script that asks for the user image
    // inside its callback already finds it.
    GetGameCenterState().userImage = HoldObject(TextureFromPlayerPhoto(photo, error != nullptr));
    QueueGameCenterCallback("AuthenticateCallbackWrapper", 0, IntAndText(1, nullptr));
}

// GameKit may call this more than once for one sign-in. A call with a view controller means that
// the sign-in view is up: the player loses focus and no result is reported yet. A later call
// without one restores the focus and reports the outcome.
void HandleAuthenticateResult(bool viewController, const GameKitError* error)
{
    GameCenterGlobals& globals = Globals();
    if (viewController)
    {
        globals.authenticationViewShown = true;
        SetPlayerFocus(false);
        return;
    }
    if (globals.authenticationViewShown)
    {
        SetPlayerFocus(true);
        globals.authenticationViewShown = false;
    }
    GameKit& gameKit = GameKit::Get();
    // Success is not reported here but after the photo load, in OnLocalPlayerPhotoLoaded. Failure
    // is queued at once with 0 and the error text, or null text when there is no error object.
    if (gameKit.GetLocalPlayer().authenticated)
        gameKit.LoadPhoto(gameKit.GetLocalPlayer().playerID, &OnLocalPlayerPhotoLoaded);
    else
        QueueGameCenterCallback("AuthenticateCallbackWrapper", 0,
                                IntAndText(0, error != nullptr ? error->localizedDescription.c_str() : nullptr));
}

// Returns a raw handle that the caller must pass on to a queue entry, which frees it. Null gives
// 0, the value that the queue reads as no callback.
uint32_t StrongHandle(ScriptingObjectPtr object)
{
    return object != nullptr ? VelmirGCHandleNew(object) : 0;
}
} // namespace

void GameCenterArguments::AddInt(int32_t value)
{
    Value item;
    item.kind = Value::kInt;
    item.number = value;
    m_Values.push_back(std::move(item));
}

// Null and empty text are kept apart by hasText: null reaches the managed method as a null string.
void GameCenterArguments::AddText(const char* text)
{
    Value item;
    item.kind = Value::kText;
    item.hasText = text != nullptr;
    if (text != nullptr)
        item.text = text;
    m_Values.push_back(std::move(item));
}

// The object is held by a GC handle instead of a pointer, because the arguments may wait in the
// queue while the collector runs.
void GameCenterArguments::AddObject(ScriptingObjectPtr object)
{
    Value item;
    item.kind = Value::kObject;
    item.handle = HoldObject(object);
    m_Values.push_back(std::move(item));
}

void GameCenterArguments::AddProfile(const GameCenterUserProfile& profile)
{
    Value item;
    item.kind = Value::kProfile;
    item.profile = profile;
    item.profile.image = nullptr; // held through the handle below
    item.profileImage = HoldObject(profile.image);
    m_Values.push_back(std::move(item));
}

void GameCenterArguments::AddDescription(const GameCenterAchievementDescription& description)
{
    Value item;
    item.kind = Value::kDescription;
    item.description = description;
    m_Values.push_back(std::move(item));
}

void GameCenterArguments::AddAchievements(const std::vector<GameCenterAchievement>& achievements)
{
    Value item;
    item.kind = Value::kAchievements;
    item.achievements = achievements;
    m_Values.push_back(std::move(item));
}

void GameCenterArguments::AddScores(const std::vector<GameCenterScore>& scores)
{
    Value item;
    item.kind = Value::kScores;
    item.scores = scores;
    m_Values.push_back(std::move(item));
}

// Kept in the list that AddScores also uses; the kind tells the invoker to pass a single struct
// instead of an array.
void GameCenterArguments::AddScore(const GameCenterScore& score)
{
    Value item;
    item.kind = Value::kScore;
    item.scores.push_back(score);
    m_Values.push_back(std::move(item));
}

void GameCenterArguments::AddBoxedUInt32(uint32_t value)
{
    Value item;
    item.kind = Value::kBoxedUInt32;
    // The bits are stored unchanged in the signed field: 4294967295 is kept as -1 and reads as
    // 4294967295 again in the managed uint.
    item.number = static_cast<int32_t>(value);
    m_Values.push_back(std::move(item));
}

// Gives the managed object behind an object or profile value, and null for the other kinds. The
// result is a bare pointer, so the value must stay alive while the object is in use.
ScriptingObjectPtr GameCenterArguments::ObjectOf(const Value& value)
{
    if (value.kind == Value::kObject)
        return TargetOf(value.handle);
    if (value.kind == Value::kProfile)
        return TargetOf(value.profileImage);
    return nullptr;
}

void SetGameCenterInvoker(GameCenterInvoker invoker)
{
    Globals().invoker = invoker;
}

void SetGameCenterPlatformClass(ScriptingClassPtr klass)
{
    Globals().platformClass = klass;
}

// Runs at once on the calling thread, unlike QueueGameCenterCallback. The null target makes the
// invoker call a static method.
void InvokeGameCenterCallback(const char* method, const GameCenterArguments& arguments)
{
    GameCenterInvoker invoker = Globals().invoker != nullptr ? Globals().invoker : &DefaultInvoker;
    invoker(nullptr, method, arguments);
}

void InvokeGameCenterInstanceCallback(ScriptingObjectPtr target, const char* method, const GameCenterArguments& arguments)
{
    // A null target would turn this into a static call on the platform class, so it is dropped
    // here.
    if (target == nullptr)
        return;
    GameCenterInvoker invoker = Globals().invoker != nullptr ? Globals().invoker : &DefaultInvoker;
    invoker(target, method, arguments);
}

void ReportGameCenterFocus(bool focused)
{
    SetPlayerFocus(focused);
}

ScriptingObjectPtr TextureFromImage(const GameKitImage& image)
{
    const GameCenterImageFactory& images = Globals().images;
    return images.fromImage != nullptr ? images.fromImage(image) : nullptr;
}

// Can be called from any thread, since the entry is added under the lock. It takes over the
// callback handle; the managed call happens later, when the player loop step reaches the entry.
void QueueGameCenterCallback(const char* method, uint32_t callbackHandle, const GameCenterArguments& arguments)
{
    GameCenterGlobals& globals = Globals();
    std::lock_guard<std::recursive_mutex> lock(globals.queueLock);
    globals.queue.push_back(QueuedCall{method, callbackHandle, arguments});
}

// Delivers the oldest entry and leaves the rest for later runs, so three queued results need three
// player loop steps.
void ExecuteQueuedGameCenterCallback()
{
    GameCenterGlobals& globals = Globals();
    std::lock_guard<std::recursive_mutex> lock(globals.queueLock);
    if (globals.queue.empty())
        return;
    // Copied and removed before the call, so the queue is already consistent if managed code adds
    // to it or asks for its length.
    const QueuedCall call = globals.queue.front();
    globals.queue.pop_front();
    if (call.callbackHandle != 0 || TakesCallbackFirst(call.method))
    {
        // The callback object goes first; a script that gave none still gets its null there, so the arguments
        // after it stay in their places.
        GameCenterArguments withCallback;
        withCallback.AddObject(call.callbackHandle != 0 ? VelmirGCHandleGetTarget(call.callbackHandle) : nullptr);
        for (const GameCenterArguments::Value& value : call.arguments.GetValues())
        {
            if (value.kind == GameCenterArguments::Value::kInt)
                withCallback.AddInt(value.number);
            else if (value.kind == GameCenterArguments::Value::kText)
                withCallback.AddText(value.hasText ? value.text.c_str() : nullptr);
            else if (value.kind == GameCenterArguments::Value::kObject)
                withCallback.AddObject(GameCenterArguments::ObjectOf(value));
            else if (value.kind == GameCenterArguments::Value::kAchievements)
                withCallback.AddAchievements(value.achievements);
            else if (value.kind == GameCenterArguments::Value::kScores)
                withCallback.AddScores(value.scores);
        }
        InvokeGameCenterCallback(call.method, withCallback);
        // Freed after the call, because until then the handle keeps the callback object alive.
        if (call.callbackHandle != 0)
            VelmirGCHandleFree(call.callbackHandle);
    }
    else
        InvokeGameCenterCallback(call.method, call.arguments);
}

size_t GetQueuedGameCenterCallbackCount()
{
    GameCenterGlobals& globals = Globals();
    std::lock_guard<std::recursive_mutex> lock(globals.queueLock);
    return globals.queue.size();
}

ScriptingObjectPtr CreateTexturePlaceholderUserImage()
{
    Texture2D* texture = CreateTexture2D(kMemTexture, 4);
    texture->InitTexture(76, 76, kTexFormatARGB32, 0, 1, -1);
    return GetOrCreateScriptingWrapper(texture);
}

ScriptingObjectPtr TextureFromUIImage(const GameKitImage& image)
{
    Texture2D* texture = CreateTexture2D(kMemTexture, 4);
    // The PNG data is decoded only if the texture could be set up. The wrapper is returned in both
    // cases, so the caller still gets a texture object.
    if (texture->InitTexture(image.width, image.height, kTexFormatARGB32, 0, 1, -1))
        LoadImage(*texture, image.png.data(), image.png.size(), false, false);
    return GetOrCreateScriptingWrapper(texture);
}

void SetGameCenterImageFactory(const GameCenterImageFactory& factory)
{
    Globals().images = factory;
}

// The placeholder comes from the installed factory; without one the result is null, and profiles
// are then sent without an image.
ScriptingObjectPtr CreatePlaceholderUserImage()
{
    const GameCenterImageFactory& images = Globals().images;
    return images.createPlaceholder != nullptr ? images.createPlaceholder() : nullptr;
}

ScriptingObjectPtr TextureFromPlayerPhoto(const GameKitImage* photo, bool hadError)
{
    const GameCenterImageFactory& images = Globals().images;
    // A missing photo gives the placeholder. A photo that cannot be converted for want of a
    // factory function gives the placeholder on error and null otherwise. A photo that did arrive
    // is used even if an error came with it.
    if (photo == nullptr || images.fromImage == nullptr)
        return hadError || photo == nullptr ? CreatePlaceholderUserImage() : nullptr;
    return images.fromImage(*photo);
}

const void* GetGameKitClass(GameKitClassId id)
{
    // A null entry means not loaded yet or not found. LoadGameKit tells the two apart by its flag,
    // so asking again for a missing class does not load the framework again.
    if (Globals().gameKitClasses[id] == nullptr)
        LoadGameKit();
    return Globals().gameKitClasses[id];
}

bool IsGameCenterAvailable()
{
    return GetGameCenterState().available;
}

// Outcomes known at once, not supported or already signed in, are invoked directly. Otherwise the
// handler is installed and the result comes later through the queue.
void GameCenterAuthenticate()
{
    GameCenterState& state = GetGameCenterState();
    if (!state.available)
    {
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", IntAndText(0, "GameCenter is not supported"));
        return;
    }
    GameKit& gameKit = GameKit::Get();
    if (gameKit.GetLocalPlayer().authenticated)
    {
        InvokeGameCenterCallback("AuthenticateCallbackWrapper", IntAndText(1, nullptr));
        return;
    }
    gameKit.SetAuthenticateHandler(&HandleAuthenticateResult);
}

bool GameCenterIsAuthenticated()
{
    // The availability is tested first, so the local player is not asked for when GameKit is
    // missing. The getters below follow the same order and give an empty text or false.
    return GetGameCenterState().available && GameKit::Get().GetLocalPlayer().authenticated;
}

std::string GameCenterGetUserName()
{
    return GetGameCenterState().available ? GameKit::Get().GetLocalPlayer().alias : std::string();
}

std::string GameCenterGetUserID()
{
    return GetGameCenterState().available ? GameKit::Get().GetLocalPlayer().playerID : std::string();
}

bool GameCenterIsUnderage()
{
    return GetGameCenterState().available && GameKit::Get().GetLocalPlayer().underage;
}

// Returns the held image while the player is signed in. Otherwise a new placeholder is made and
// replaces the held one, which also keeps it alive for later calls; the loaded photo takes its
// place in OnLocalPlayerPhotoLoaded.
ScriptingObjectPtr GameCenterGetUserImage()
{
    GameCenterState& state = GetGameCenterState();
    if (GameCenterIsAuthenticated() && TargetOf(state.userImage) != nullptr)
        return TargetOf(state.userImage);
    ScriptingObjectPtr placeholder = CreatePlaceholderUserImage();
    state.userImage = HoldObject(placeholder);
    return placeholder;
}

void GameCenterLoadFriends(ScriptingObjectPtr callback)
{
    GameCenterState& state = GetGameCenterState();
    // Taken before the load starts, because the script may drop its own reference to the callback
    // while the load is running.
    const uint32_t handle = StrongHandle(callback);
    const UserCallback userCallback = QueueOnCompletion("TriggerFriendsCallbackWrapper", handle, OneInt(1));
    if (!state.available)
    {
        // Without GameKit the load ends as an empty one, so the script's callback still runs.
        InvokeGameCenterCallback("ClearFriends", OneInt(0));
        userCallback();
        return;
    }
    LoadFriends(userCallback);
}

void GameCenterLoadUsers(const std::vector<std::string>* ids, ScriptingObjectPtr callback)
{
    const uint32_t handle = StrongHandle(callback);
    const UserCallback userCallback = QueueOnCompletion("TriggerUsersCallbackWrapper", handle, GameCenterArguments());
    // A null list is treated as an empty one: it needs no GameKit, so it skips the class check and
    // completes at once through LoadUserIds.
    const std::vector<std::string> list = ids != nullptr ? *ids : std::vector<std::string>();
    if (!list.empty() && GetGameKitClass(kGKPlayer) == nullptr)
    {
        InvokeGameCenterCallback("ClearUsers", OneInt(0));
        userCallback();
        return;
    }
    LoadUserIds(list, false, userCallback);
}

void InstallGameCenterCallbackStep()
{
    // Makes the player loop drain the queue. Until this has run, queued results pile up without
    // reaching the scripts.
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateExecuteGameCenterCallbacks] = &ExecuteQueuedGameCenterCallback;
}

void ResetGameCenter()
{
    GameCenterGlobals& globals = Globals();
    {
        std::lock_guard<std::recursive_mutex> lock(globals.queueLock);
        // Waiting entries still own their callback handles, which would otherwise have been freed
        // after delivery. Handles inside the arguments need no loop, as they go when the queue is
        // cleared.
        for (const QueuedCall& call : globals.queue)
            if (call.callbackHandle != 0)
                VelmirGCHandleFree(call.callbackHandle);
        globals.queue.clear();
    }
    globals.invoker = nullptr;
    globals.platformClass = nullptr;
    globals.images = GameCenterImageFactory();
    globals.gameKitResolved = false;
    for (const void*& klass : globals.gameKitClasses)
        klass = nullptr;
    // Also releases the handle of the user image. The next GetGameCenterState determines the
    // availability and the domain anew.
    globals.state.reset();
    globals.domain = nullptr;
    globals.authenticationViewShown = false;
}
