// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameCenter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialPlatform.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Platform/iOS/GameKit.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/ImageConversion.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Misc/GameCenterBindings.h"
#include "Runtime/Misc/GameCenterScores.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
// What reached the managed side, as text: method(arguments), images by their labels.
std::vector<std::string> s_Calls;
std::map<ScriptingObjectPtr, std::string> s_Labels;
// Number of the last placeholder handed out. Tests compare the numbers, so it starts at 0 for each
// test and the first placeholder is "placeholder1".
int s_Placeholders = 0;

// Looks the class up on each call instead of keeping it: the fixture starts and shuts down the
// runtime around each test, and a class pointer kept from one test would belong to a runtime that
// is gone.
VelmirClass* ObjectClass()
{
    return VelmirClassFromName(VelmirGetCorlib(), "System", "Object");
}

ScriptingObjectPtr Labelled(const std::string& label)
{
    ScriptingObjectPtr object = VelmirObjectNew(ObjectClass());
    s_Labels[object] = label;
    return object;
}

// Gives a new object with a new number each time, so a recorded call shows which request made the
// image. A photo that fails after two users got placeholder1 and placeholder2, for instance, shows
// up as placeholder3.
ScriptingObjectPtr FakePlaceholder()
{
    return Labelled("placeholder" + std::to_string(++s_Placeholders));
}

// Builds the label from the width alone, so photos that a test wants to tell apart need different
// widths: a photo 12 wide is recorded as "photo12".
ScriptingObjectPtr FakeFromImage(const GameKitImage& image)
{
    return Labelled("photo" + std::to_string(image.width));
}

std::string LabelOf(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return "null";
    // An object the tests didn't label reads as "object", which keeps it distinct from a missing
    // one, written "null".
    const auto found = s_Labels.find(object);
    return found == s_Labels.end() ? "object" : found->second;
}

// Stands in for the delivery to scripts and turns one call into one string. A call on an instance
// gets the target's label in front, as in board.SetTitle('Leaderboard distance'); a null target
// gives the bare method name, as in ClearUsers(3). The expected strings in the tests depend on
// this format to the character.
void Record(ScriptingObjectPtr target, const char* method, const GameCenterArguments& arguments)
{
    std::string call = (target != nullptr ? LabelOf(target) + "." : std::string()) + method + "(";
    bool first = true;
    for (const GameCenterArguments::Value& value : arguments.GetValues())
    {
        call += first ? "" : ",";
        first = false;
        switch (value.kind)
        {
        case GameCenterArguments::Value::kInt:
            call += std::to_string(value.number);
            break;
        case GameCenterArguments::Value::kText:
            // Quotes separate an empty text, '', from an absent one, null. A successful sign-in
            // passes an absent error: AuthenticateCallbackWrapper(1,null).
            call += value.hasText ? "'" + value.text + "'" : "null";
            break;
        case GameCenterArguments::Value::kObject:
            call += LabelOf(GameCenterArguments::ObjectOf(value));
            break;
        case GameCenterArguments::Value::kProfile:
            // The friend flag prints as 1 or 0 and the image by its label, so a friend F1 still
            // waiting for a photo reads {alias-F1|F1|1|placeholder1}.
            call += "{" + value.profile.userName + "|" + value.profile.userID + "|" + std::to_string(value.profile.isFriend) +
                    "|" + LabelOf(GameCenterArguments::ObjectOf(value)) + "}";
            break;
        case GameCenterArguments::Value::kDescription:
            call += "{" + value.description.identifier + "|" + value.description.title + "|" +
                    std::to_string(value.description.points) + "}";
            break;
        case GameCenterArguments::Value::kAchievements:
            call += "[";
            // Each entry ends with a space, the last one included, so a single achievement reads
            // [a:100:1:1700000000 ]. The percentage loses its fraction in the cast, so two values
            // within the same whole percent look alike here.
            for (const GameCenterAchievement& a : value.achievements)
                call += a.identifier + ":" + std::to_string(static_cast<int>(a.percentCompleted)) + ":" +
                        std::to_string(a.completed) + ":" + std::to_string(a.lastReportedDate) + " ";
            call += "]";
            break;
        case GameCenterArguments::Value::kScores:
        case GameCenterArguments::Value::kScore:
            // A list and a single score share this code because both keep their entries in the
            // scores vector; only the brackets differ. The 64-bit value arrives as two halves and
            // prints low/high: 4294967301, which is 2^32 + 5, reads 5/1, while 900 reads 900/0.
            call += value.kind == GameCenterArguments::Value::kScores ? "[" : "{";
            for (const GameCenterScore& score : value.scores)
                call += score.category + ":" + score.playerID + ":" + std::to_string(score.valueLow) + "/" +
                        std::to_string(score.valueHigh) + ":" + std::to_string(score.rank) + " ";
            call += value.kind == GameCenterArguments::Value::kScores ? "]" : "}";
            break;
        case GameCenterArguments::Value::kBoxedUInt32:
            // The prefix tells a boxed unsigned value from a plain integer, which would otherwise
            // print the same digits.
            call += "u32:" + std::to_string(static_cast<uint32_t>(value.number));
            break;
        }
    }
    s_Calls.push_back(call + ")");
}

// Gives each test a fresh scripting runtime, reset module state and a reset GameKit double, with
// calls to scripts recorded as text. Time moves only when a test drains the main queue or runs the
// queued step, so the point at which an answer arrives can be checked exactly.
class GameCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first, since the labelled objects made further down need a running domain.
        // If it fails, the fatal assertion leaves SetUp and the test body is skipped.
        ASSERT_NE(VelmirInitializeRootDomain("GameCenterTests"), nullptr);
        ResetGameCenter();
        ResetGameCenterScores();
        GameKit::Get().Reset();
        SetGameCenterInvoker(&Record);
        GameCenterImageFactory images;
        images.createPlaceholder = &FakePlaceholder;
        images.fromImage = &FakeFromImage;
        SetGameCenterImageFactory(images);
        s_Calls.clear();
        s_Labels.clear();
        s_Placeholders = 0;
        // The focus reaches scripts once the build settings exist.
        m_Build = static_cast<BuildSettings*>(Object::CreateByType(TypeOf<BuildSettings>(), TypeOf<BuildSettings>(),
                                                                   kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerBuildSettings, m_Build);
        ResetPlayerPauseState();
        // Tests begin with the focus held, so that finding it gone afterwards proves a GameKit
        // screen took it.
        SetPlayerFocus(true);
        // Made after the labels are cleared; any earlier and its label would be lost, and expected
        // strings containing "callback" would read "object".
        m_Callback = Labelled("callback");
    }
    void TearDown() override
    {
        // Completions a test left waiting run now, before the state and the runtime they may reach
        // are taken down.
        ShellMainQueue::Get().Drain();
        ResetGameCenter();
        ResetGameCenterScores();
        GameKit::Get().Reset();
        // Placeholder images (the script side's profile images among them) are textures the test made; they go
        // while the scripting runtime that holds their wrappers is still up.
        DeleteTextures();
        DeleteObjectInstance(m_Build);
        ResetPlayerPauseState();
        // The keys point to objects of the runtime that shuts down next, so they are dropped
        // first.
        s_Labels.clear();
        VelmirRuntimeShutdown();
    }

    static void DeleteTextures()
    {
        // The textures are gathered into a list before the first one is deleted, so the search
        // isn't running while objects disappear. Calling this again is harmless: the second search
        // finds an empty list.
        dynamic_array<Object*> textures(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<Texture2D>(), textures, false);
        for (Object* texture : textures)
            DeleteObjectInstance(texture);
    }
    // One frame: the shell drains its main queue (GameKit's completions), then the player loop's step runs.
    static void Frame()
    {
        // Draining first lets a completion that arrives in this frame also be delivered in it.
        // Work posted during a drain waits for the next one, so a load with several round trips
        // needs a frame for each. The step after it delivers one queued callback, so two waiting
        // callbacks need two frames as well.
        ShellMainQueue::Get().Drain();
        ExecuteQueuedGameCenterCallback();
    }
    // Hands over the recorded calls and leaves the record empty, so each check sees just what
    // happened since the previous one. Tests also call it for the emptying alone, to drop the
    // calls of their preparation.
    static std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(s_Calls);
        return calls;
    }
    static void AddPlayers(std::initializer_list<const char*> ids, bool friends)
    {
        // Widths count up from 10 in the order of the IDs, which gives each player a recognisable
        // photo: for A, B and C the labels are photo10, photo11 and photo12.
        int width = 10;
        for (const char* id : ids)
        {
            GameKitPlayer player;
            player.playerID = id;
            player.alias = std::string("alias-") + id;
            player.isFriend = friends;
            player.photo.width = width++;
            GameKit::Get().AddPlayer(player);
        }
    }

    // Created in SetUp and deleted in TearDown; the manager table is only given the pointer.
    BuildSettings* m_Build = nullptr;
    // Takes the place of a script's callback. With the recording invoker it is never run, just
    // passed through and recognised by its label.
    ScriptingObjectPtr m_Callback = nullptr;
};

TEST_F(GameCenterTest, AlreadySignedInAnswersBeforeTheCallReturns)
{
    GameKit::Get().GetLocalPlayer().authenticated = true;
    GameCenterAuthenticate();
    // Nothing was drained and no step was run, so the recorded call must have been made from
    // inside GameCenterAuthenticate. The empty queue confirms that the answer isn't going to come
    // a second time.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper(1,null)"});
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u);
}

TEST_F(GameCenterTest, ASignInViewTakesTheFocusAndSuccessComesAfterThePhoto)
{
    GameKit::Get().GetLocalPlayer().showsSignInView = true;
    GameCenterAuthenticate();
    // The view arrives through the main queue, so asking to sign in doesn't cost the player the
    // focus yet; it goes when GameKit hands the view over.
    EXPECT_TRUE(GetPlayerFocus());
    ShellMainQueue::Get().Drain(); // GameKit hands over its view
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_TRUE(TakeCalls().empty());

    GameKit::Get().FinishSignInView();
    ShellMainQueue::Get().Drain(); // the handler again: signed in, the photo is requested
    EXPECT_TRUE(GetPlayerFocus());
    // The player is signed in by now, but the photo is still on its way. Running the step with an
    // empty queue shows that success isn't announced early, before the image that scripts may ask
    // for is there.
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u);
    ExecuteQueuedGameCenterCallback();
    EXPECT_TRUE(TakeCalls().empty());

    ShellMainQueue::Get().Drain(); // the photo request ends
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 1u);
    EXPECT_TRUE(TakeCalls().empty());
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper(1,null)"});
    EXPECT_TRUE(GameCenterIsAuthenticated());
    // The label starts with "photo", so the image came from the loaded picture and not from the
    // placeholder factory.
    EXPECT_EQ(LabelOf(GameCenterGetUserImage()), "photo96");
}

TEST_F(GameCenterTest, AFailedSignInQueuesTheErrorDescription)
{
    // With no sign-in there is no photo to wait for, and the error text travels with the answer as
    // its second argument.
    GameKit::Get().GetLocalPlayer().signInSucceeds = false;
    GameKit::Get().GetLocalPlayer().failureDescription = "No network";
    GameCenterAuthenticate();
    Frame(); // the sign-in fails, then the handler queues the answer
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper(0,'No network')"});
    EXPECT_FALSE(GameCenterIsAuthenticated());
}

TEST_F(GameCenterTest, WithoutGameKitEverythingAnswersNotSupported)
{
    // Has to be set before the first call into the module. The GameKit classes are looked up once
    // and the result is kept, so switching the framework off later would have no effect, just as
    // switching it on again further down has none.
    GameKit::Get().SetFrameworkPresent(false);
    GameCenterAuthenticate();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper(0,'GameCenter is not supported')"});
    EXPECT_FALSE(IsGameCenterAvailable());
    EXPECT_FALSE(GameCenterIsAuthenticated());
    EXPECT_FALSE(GameCenterIsUnderage());
    EXPECT_EQ(GameCenterGetUserName(), "");
    EXPECT_EQ(GameCenterGetUserID(), "");
    EXPECT_EQ(LabelOf(GameCenterGetUserImage()), "placeholder1");
    // The class table was resolved once: nothing is found later either.
    GameKit::Get().SetFrameworkPresent(true);
    EXPECT_EQ(GetGameKitClass(kGKLocalPlayer), nullptr);

    // Loads still end, as empty ones, so the scripts' callbacks run.
    GameCenterLoadFriends(m_Callback);
    // The clearing reaches the script during the call, while the trigger waits for the queued
    // step. Splitting the checks around Frame pins down that difference.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ClearFriends(0)"});
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerFriendsCallbackWrapper(callback,1)"});
}

TEST_F(GameCenterTest, TheLocalPlayersAnswersComeFromGameKit)
{
    GameKit::LocalPlayer& local = GameKit::Get().GetLocalPlayer();
    local.alias = "Stuntman";
    local.playerID = "G:42";
    local.underage = true;
    // Name, ID and the underage flag are read without a sign-in; the last check confirms that the
    // player is still not authenticated.
    EXPECT_EQ(GameCenterGetUserName(), "Stuntman");
    EXPECT_EQ(GameCenterGetUserID(), "G:42");
    EXPECT_TRUE(GameCenterIsUnderage());
    EXPECT_FALSE(GameCenterIsAuthenticated());
}

TEST_F(GameCenterTest, UserImageIsNewBeforeSignInAndTheSameAfter)
{
    EXPECT_EQ(LabelOf(GameCenterGetUserImage()), "placeholder1");
    EXPECT_EQ(LabelOf(GameCenterGetUserImage()), "placeholder2");
    GameKit::Get().GetLocalPlayer().authenticated = true;
    // Compared by pointer and not by label: once signed in, repeated calls must return the very
    // same object, where each earlier call made another placeholder.
    ScriptingObjectPtr image = GameCenterGetUserImage();
    EXPECT_EQ(GameCenterGetUserImage(), image);
}

TEST_F(GameCenterTest, NoFriendsThroughTheNewerCallClearsThenTriggers)
{
    // The double offers the newer friends call by default. An empty answer through it still clears
    // the script's list before the trigger; the next test shows the older call leaving that list
    // alone.
    GameCenterLoadFriends(m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ClearFriends(0)", "TriggerFriendsCallbackWrapper(callback,1)"}));
}

TEST_F(GameCenterTest, NoFriendIDsThroughTheOlderCallTriggersWithoutClearing)
{
    GameKit::Get().SetRespondsToLoadFriendPlayers(false);
    GameCenterLoadFriends(m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerFriendsCallbackWrapper(callback,1)"});
}

TEST_F(GameCenterTest, FriendsThroughTheOlderCallAreLookedUpAndSet)
{
    // The older call yields only IDs, so the players behind them need a second round trip and the
    // photo a third. The friend is delivered with a placeholder first, SetFriendImage then
    // replaces the image at the same index, and the trigger comes last.
    GameKit::Get().SetRespondsToLoadFriendPlayers(false);
    AddPlayers({"F1"}, true);
    GameCenterLoadFriends(m_Callback);
    ShellMainQueue::Get().Drain(); // the IDs
    ShellMainQueue::Get().Drain(); // the players
    ShellMainQueue::Get().Drain(); // the photo
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ClearFriends(1)", "SetFriends({alias-F1|F1|1|placeholder1},0)",
                                                     "SetFriendImage(photo10,0)", "TriggerFriendsCallbackWrapper(callback,1)"}));
}

TEST_F(GameCenterTest, UserPhotosFinishingOutOfOrderTriggerOnceAfterTheLast)
{
    AddPlayers({"A", "B", "C"}, false);
    // Keeps finished photos back so that the test can choose the order in which they complete.
    GameKit::Get().SetHoldPhotoCompletions(true);
    const std::vector<std::string> ids = {"A", "B", "C"};
    GameCenterLoadUsers(&ids, m_Callback);
    ShellMainQueue::Get().Drain(); // the players
    ShellMainQueue::Get().Drain(); // the friends, to tell who is one
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"ClearUsers(3)", "SetUser({alias-A|A|0|placeholder1},0)",
                                        "SetUser({alias-B|B|0|placeholder2},1)", "SetUser({alias-C|C|0|placeholder3},2)"}));
    ASSERT_EQ(GameKit::Get().GetHeldPhotoCount(), 3u);
    // The index counts the photos still held, not the players. Releasing 2 completes C and leaves
    // A and B; releasing 0 completes A and moves B to the front; releasing 0 again completes B.
    // The images thus arrive as 2, 0, 1, and each must still land at its own player's index.
    GameKit::Get().ReleaseHeldPhoto(2);
    GameKit::Get().ReleaseHeldPhoto(0);
    GameKit::Get().ReleaseHeldPhoto(0);
    ShellMainQueue::Get().Drain();
    // Three photos finished, yet one trigger is queued: the load counts its outstanding photos and
    // answers when the last is in.
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 1u);
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetUserImage(photo12,2)", "SetUserImage(photo10,0)",
                                                     "SetUserImage(photo11,1)", "TriggerUsersCallbackWrapper(callback)"}));
}

TEST_F(GameCenterTest, LoadedUsersAreToldFriendsByEitherFriendsCallAndAFailedPhotoGivesAPlaceholder)
{
    for (const bool newerCall : {true, false})
    {
        SCOPED_TRACE(newerCall);
        GameKit::Get().Reset();
        GameKit::Get().SetRespondsToLoadFriendPlayers(newerCall);
        // Resetting GameKit doesn't touch this counter. Each pass uses up three placeholders, so
        // without this line the second pass would start at placeholder4 and miss the expected
        // text.
        s_Placeholders = 0;
        GameKitPlayer friendPlayer{"F", "Flyer", true, true, GameKitImage{20, 20, {}}};
        GameKitPlayer stranger{"S", "Skater", false, false, GameKitImage{}};
        GameKit::Get().AddPlayer(friendPlayer);
        GameKit::Get().AddPlayer(stranger);
        const std::vector<std::string> ids = {"F", "S"};
        GameCenterLoadUsers(&ids, m_Callback);
        // Four frames cover the players, the friends lookup by either call, the photos and the
        // trigger. A frame with nothing waiting records nothing, so a spare one does no harm.
        for (int frame = 0; frame < 4; ++frame)
            Frame();
        EXPECT_EQ(TakeCalls(),
                  (std::vector<std::string>{"ClearUsers(2)", "SetUser({Flyer|F|1|placeholder1},0)",
                                            "SetUser({Skater|S|0|placeholder2},1)", "SetUserImage(photo20,0)",
                                            "SetUserImage(placeholder3,1)", "TriggerUsersCallbackWrapper(callback)"}));
    }
}

TEST_F(GameCenterTest, ANullOrEmptyIDListTriggersWithoutClearing)
{
    // A missing list and an empty one take the same path: each load ends with its own trigger, and
    // no ClearUsers appears. Two triggers wait, hence the two frames below.
    GameCenterLoadUsers(nullptr, m_Callback);
    const std::vector<std::string> none;
    GameCenterLoadUsers(&none, m_Callback);
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"TriggerUsersCallbackWrapper(callback)", "TriggerUsersCallbackWrapper(callback)"}));
}

TEST_F(GameCenterTest, AFailedLookupTriggersWithoutTouchingTheList)
{
    // ClearUsers is absent from the expected calls, so the users a script got from an earlier load
    // survive a lookup that fails.
    GameKit::Get().SetPlayerLookupFails(true);
    const std::vector<std::string> ids = {"X"};
    GameCenterLoadUsers(&ids, m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerUsersCallbackWrapper(callback)"});
}

TEST_F(GameCenterTest, TwoCompletionsInOneFrameRunInTwoFrames)
{
    GameCenterLoadUsers(nullptr, m_Callback);
    GameCenterLoadFriends(m_Callback);
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ClearFriends(0)"}); // immediate
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 2u);
    // One step delivers one callback, the oldest first: the users' trigger was queued before the
    // friends' trigger.
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerUsersCallbackWrapper(callback)"});
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerFriendsCallbackWrapper(callback,1)"});
}

// A script that starts another operation from inside its completion: the next completion is queued meanwhile.
void RecordAndQueueAgain(ScriptingObjectPtr target, const char* method, const GameCenterArguments& arguments)
{
    Record(target, method, arguments);
    // Only the reset callback queues a follow-up. If each delivery did so, the ClearUsers call
    // would queue another and the queue would never run empty.
    if (std::string(method) == "TriggerResetAchievementCallback")
        QueueGameCenterCallback("ClearUsers", 0, GameCenterArguments());
}

TEST_F(GameCenterTest, AQueuedCallThatQueuesAnotherDoesNotBlockAndTheOtherRunsNextFrame)
{
    SetGameCenterInvoker(&RecordAndQueueAgain);
    GameCenterArguments arguments;
    arguments.AddInt(1);
    QueueGameCenterCallback("TriggerResetAchievementCallback", 0, arguments);
    // The invoker adds to the queue while this step is delivering from it. The step must neither
    // hang on that nor run the newcomer at once, so one callback is left waiting afterwards.
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerResetAchievementCallback(1)"});
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 1u);
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ClearUsers()"});
}

TEST_F(GameCenterTest, TheModuleInstallsTheQueuedStep)
{
    InstallGameCenterCallbackStep();
    EXPECT_EQ(PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateExecuteGameCenterCallbacks],
              &ExecuteQueuedGameCenterCallback);
    // The callback table is shared by the whole process and outlives the test, so the slot is
    // emptied again.
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateExecuteGameCenterCallbacks] = nullptr;
}

// The default delivery reaches a managed stand-in of the platform class.
std::vector<std::string> s_Managed;
// Filled in when the test assembly is loaded into the domain; the delivery test wraps this method
// in a delegate.
const VelmirMethod* s_ManagedUsers = nullptr;

// Notes the length of the array it is given, with "null" kept apart from 0, so an empty result can
// be told from a missing one.
void ManagedUsers(VelmirArray* users)
{
    s_Managed.push_back("users " + (users != nullptr ? std::to_string(VelmirArrayGetLength(users)) : std::string("null")));
}

// A script callback for the user load, of the platform's profile-array callback type.
void LoadGameCenterDeliveryTestTypes(VelmirImage* image)
{
    // The method declared below takes an array of player profiles, so the module's assembly has to
    // be open before its playerProfile class can be used to form that type.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kGameCenterModuleAssembly);
    const VelmirType* profiles =
        VelmirClassGetType(VelmirArrayClassGet(KorvaEngine::GetGameCenterModuleClasses().playerProfile, 1));
    VelmirClassBuilder builder(
        VelmirImageAddClass(image, {.nameSpace = "GameCenterDeliveryTests", .name = "Callbacks", .size = 16}));
    // Static, which is why the delegate made from it in the test has a null target.
    builder.Method<&ManagedUsers>("Users", VelmirCorlibType(kVelmirCorlibVoid), {{profiles, "users"}},
                                  kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
    s_ManagedUsers = builder.GetLastMethod();
}

TEST_F(GameCenterTest, DeliveriesReachTheManagedPlatformClass)
{
    // Registration of the assembly lasts for the process, while each test has its own domain. The
    // flag keeps a repeated run from registering it twice; opening it below is still done each
    // time.
    static bool registered = false;
    KorvaEngine::RegisterGameCenterModuleAssembly();
    RegisterGameCenterBindings();
    if (!registered)
    {
        VelmirRegisterAssembly("GameCenterDeliveryTests.dll", &LoadGameCenterDeliveryTestTypes);
        registered = true;
    }
    ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kGameCenterModuleAssembly), nullptr);
    ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "GameCenterDeliveryTests.dll"), nullptr);
    SetGameCenterPlatformClass(KorvaEngine::GetGameCenterModuleClasses().gameCenterPlatform);
    // A null invoker drops the recording function and brings back the normal delivery into managed
    // code.
    SetGameCenterInvoker(nullptr);
    s_Managed.clear();
    // Without GameKit the sign-in is answered during the call and the user load only queues its
    // trigger, so the single frame below is enough for both.
    GameKit::Get().SetFrameworkPresent(false);
    GameCenterAuthenticate();
    GameCenterLoadUsers(
        nullptr, VelmirDelegateCreate(KorvaEngine::GetGameCenterModuleClasses().playerProfilesCallback, nullptr, s_ManagedUsers));
    Frame();
    // The sign-in answer populated the script's local player; the user load answered with the (empty) cache.
    using KorvaEngine::SocialPlatforms::GameCenter::GameCenterPlatform;
    ASSERT_NE(GameCenterPlatform::s_LocalPlayer, nullptr);
    EXPECT_FALSE(GameCenterPlatform::s_LocalPlayer->get_authenticated());
    EXPECT_EQ(s_Managed, std::vector<std::string>{"users 0"});
}

TEST_F(GameCenterTest, AnImmediateDeliveryFromAnotherThreadRunsAttachedToTheCachedDomain)
{
    KorvaEngine::RegisterGameCenterModuleAssembly();
    ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kGameCenterModuleAssembly), nullptr);
    SetGameCenterPlatformClass(KorvaEngine::GetGameCenterModuleClasses().gameCenterPlatform);
    SetGameCenterInvoker(nullptr);
    IsGameCenterAvailable(); // the state, and with it the domain, is made on the main thread
    // A completion thread of GameKit fills the script's user list.
    std::thread completion(
        []
        {
            // The worker does nothing to attach itself to the runtime; the delivery has to see to
            // that, using the domain remembered from the main thread.
            GameCenterArguments arguments;
            arguments.AddInt(3);
            InvokeGameCenterCallback("ClearUsers", arguments);
        });
    // The cache is read only after the worker has ended, and the thread must be joined in any case
    // before it goes out of scope.
    completion.join();
    using KorvaEngine::SocialPlatforms::GameCenter::GameCenterPlatform;
    EXPECT_EQ(VelmirArrayGetLength(GameCenterPlatform::s_UserCache), 3u);
}

// ---- Achievements, scores and leaderboards ----

void AddDescriptions(int count, bool failSecondImage)
{
    // Each value follows from the index so the expected text is easy to work out: for i = 2 the
    // description is d2, "Title 2", 30 points, with an image 62 wide. Only index 1 can have a
    // failing image.
    for (int i = 0; i < count; ++i)
    {
        GameKitAchievementDescription description;
        description.identifier = "d" + std::to_string(i);
        description.title = "Title " + std::to_string(i);
        description.maximumPoints = 10 * (i + 1);
        description.image.width = 60 + i;
        description.imageFails = failSecondImage && i == 1;
        GameKit::Get().GetDescriptions().push_back(description);
    }
}

TEST_F(GameCenterTest, DescriptionsLoadWithTheirImagesCountedPerBatch)
{
    AddDescriptions(3, true);
    // Two loads overlap on purpose. Each has three images to wait for, and each must keep its own
    // count: a shared one would mix the batches and trigger at the wrong time. The failed image
    // has to be counted too, or its batch would never finish.
    GameCenterLoadAchievementDescriptions(m_Callback);
    GameCenterLoadAchievementDescriptions(m_Callback);
    ShellMainQueue::Get().Drain(); // both loads answer
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "ClearAchievementDescriptions(3)", "SetAchievementDescription({d0|Title 0|10},0)",
                               "SetAchievementDescription({d1|Title 1|20},1)", "SetAchievementDescription({d2|Title 2|30},2)",
                               "ClearAchievementDescriptions(3)", "SetAchievementDescription({d0|Title 0|10},0)",
                               "SetAchievementDescription({d1|Title 1|20},1)", "SetAchievementDescription({d2|Title 2|30},2)"}));
    ShellMainQueue::Get().Drain(); // six image completions; the failed one sets no image but counts
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "SetAchievementDescriptionImage(photo60,0)", "SetAchievementDescriptionImage(photo62,2)",
                               "SetAchievementDescriptionImage(photo60,0)", "SetAchievementDescriptionImage(photo62,2)"}));
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 2u); // one trigger per batch
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TriggerAchievementDescriptionCallback(callback)",
                                                     "TriggerAchievementDescriptionCallback(callback)"}));
}

TEST_F(GameCenterTest, AFailedDescriptionLoadClearsAndTriggers)
{
    GameKit::Get().GetFailures().descriptions = true;
    GameCenterLoadAchievementDescriptions(m_Callback);
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"ClearAchievementDescriptions(0)", "TriggerAchievementDescriptionCallback(callback)"}));
}

TEST_F(GameCenterTest, AnAchievementLoadReplacesTheCache)
{
    // The fraction of the date is dropped on the way to the script: 1700000000.9 is expected as
    // 1700000000.
    GameKit::Get().GetAchievements()["a"] = GameKitAchievement{"a", 100.0, true, false, 1700000000.9, false};
    GameCenterLoadAchievements(m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AchievementCallbackWrapper(callback,[a:100:1:1700000000 ])"});
    ASSERT_NE(FindCachedAchievement("a"), nullptr);
    // GameKit now knows only "b". If the second load merged its answer into the cache, "a" would
    // still be found there.
    GameKit::Get().GetAchievements().clear();
    GameKit::Get().GetAchievements()["b"] = GameKitAchievement{"b", 10.0, false, false, 0.0, false};
    GameCenterLoadAchievements(m_Callback);
    Frame();
    EXPECT_EQ(FindCachedAchievement("a"), nullptr);
    EXPECT_NE(FindCachedAchievement("b"), nullptr);
    // A failed load leaves the cache as it was and answers an empty array.
    GameKit::Get().GetFailures().achievements = true;
    // Throws away the record of the second load, so the next check holds the failed load's answer
    // alone.
    TakeCalls();
    GameCenterLoadAchievements(m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AchievementCallbackWrapper(callback,[])"});
    EXPECT_NE(FindCachedAchievement("b"), nullptr);
}

TEST_F(GameCenterTest, ProgressIsReportedOnlyWhenItRaisesTheCachedPercentage)
{
    GameKit::Get().GetAchievements()["jump"] = GameKitAchievement{"jump", 50.0, false, false, 0.0, false};
    GameCenterLoadAchievements(m_Callback);
    Frame();
    TakeCalls();

    // 50 equals the cached percentage and so doesn't raise it. The script still gets an answer, 0,
    // and the empty report log proves that nothing was sent to GameKit.
    GameCenterReportProgress("jump", 50.0, m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper(callback,0)"});
    EXPECT_TRUE(GameKit::Get().GetReportLog().empty());

    GameCenterShowDefaultAchievementBanner(true);
    GameCenterReportProgress("jump", 60.0, m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper(callback,1)"});
    EXPECT_EQ(GameKit::Get().GetReportLog(), std::vector<std::string>{"achievement jump 60 banner 1"});
    // After a successful report the cache holds the new percentage, so a second report of 60 would
    // be turned down as the 50 was.
    EXPECT_EQ(FindCachedAchievement("jump")->percentComplete, 60.0);
}

TEST_F(GameCenterTest, AnAchievementAtAHundredIsNotReportedAgainNorForgottenByAReset)
{
    GameKit::Get().GetAchievements()["done"] = GameKitAchievement{"done", 100.0, true, false, 0.0, false};
    GameCenterLoadAchievements(m_Callback);
    Frame();
    TakeCalls();
    // 120 is more than the cached 100, so comparing the two numbers alone would let it through. A
    // finished achievement must be refused all the same, and the cached value must stay at 100.
    GameCenterReportProgress("done", 120.0, m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper(callback,0)"});
    EXPECT_TRUE(GameKit::Get().GetReportLog().empty());
    EXPECT_EQ(FindCachedAchievement("done")->percentComplete, 100.0);
    // A reset leaves the cache as it is.
    GameCenterResetAllAchievements();
    Frame();
    ASSERT_NE(FindCachedAchievement("done"), nullptr);
    EXPECT_EQ(FindCachedAchievement("done")->percentComplete, 100.0);
}

TEST_F(GameCenterTest, AFailedProgressReportKeepsTheOldPercentageSoItCanBeSentAgain)
{
    GameKit::Get().GetAchievements()["jump"] = GameKitAchievement{"jump", 50.0, false, false, 0.0, false};
    GameCenterLoadAchievements(m_Callback);
    Frame();
    TakeCalls();
    GameKit::Get().GetFailures().reports = true;
    GameCenterReportProgress("jump", 70.0, m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper(callback,0)"});
    // The cache still says 50, so the second report of 70 counts as progress and is sent. Had the
    // failed attempt stored 70, the retry would have been refused for not raising the value, and
    // the progress lost.
    EXPECT_EQ(FindCachedAchievement("jump")->percentComplete, 50.0);
    GameKit::Get().GetFailures().reports = false;
    GameCenterReportProgress("jump", 70.0, m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper(callback,1)"});
    EXPECT_EQ(GameKit::Get().GetReportLog(), std::vector<std::string>{"achievement jump 70 banner 0"});
}

TEST_F(GameCenterTest, TheFirstReportWithoutACacheLoadsFirst)
{
    GameKit::Get().GetFailures().achievements = true;
    GameCenterReportProgress("new", 10.0, m_Callback);
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper(callback,0)"});
    // A failed load leaves no cache behind, not an empty one. That is why the next report tries to
    // load again instead of going by an answer that never came.
    EXPECT_FALSE(HasAchievementCache());

    GameKit::Get().GetFailures().achievements = false;
    GameCenterReportProgress("new", 10.0, m_Callback);
    // The load takes one drain and the report another. The cache already exists between the two,
    // before the script hears the outcome.
    ShellMainQueue::Get().Drain(); // the load
    EXPECT_TRUE(HasAchievementCache());
    Frame(); // the report
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ProgressCallbackWrapper(callback,1)"});
    EXPECT_EQ(GameKit::Get().GetReportLog(), std::vector<std::string>{"achievement new 10 banner 0"});
}

TEST_F(GameCenterTest, ResetAndScoreReportsQueueTheirOutcome)
{
    GameCenterResetAllAchievements();
    // 3 * 2^32 + 7 is 12884901895, too large for 32 bits. If the value were narrowed anywhere on
    // its way to GameKit, the report log would show 7.
    GameCenterReportScore((int64_t{3} << 32) + 7, "distance", m_Callback);
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TriggerResetAchievementCallback(1)", "ScoreCallbackWrapper(callback,1)"}));
    EXPECT_EQ(GameKit::Get().GetReportLog(), std::vector<std::string>{"score distance 12884901895"});
    GameKit::Get().GetFailures().reset = true;
    GameKit::Get().GetFailures().reports = true;
    GameCenterResetAllAchievements();
    GameCenterReportScore(9, "distance", m_Callback);
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TriggerResetAchievementCallback(0)", "ScoreCallbackWrapper(callback,0)"}));
}

void AddScores()
{
    // Listed from the highest value down, in line with the ranks 1, 2 and 3 that the tests expect.
    // The first value needs more than 32 bits, so both halves of it matter. The second belongs to
    // the player that the leaderboard test expects as the local score.
    std::vector<GameKitScore>& scores = GameKit::Get().GetScores()["distance"];
    scores.push_back(GameKitScore{"distance", (int64_t{1} << 32) + 5, 1700000000.7, "4294967301 m", "G:8", 0});
    scores.push_back(GameKitScore{"distance", 900, 1700000001.0, "900 m", "G:0000000001", 0});
    scores.push_back(GameKitScore{"distance", 800, 1700000002.0, "800 m", "G:9", 0});
}

TEST_F(GameCenterTest, LoadScoresAsksForTheBestScoreOfAllTime)
{
    AddScores();
    // Three scores are stored but only the first one, rank 1, comes back. A failed load, tried
    // next, answers with an empty array, so the script's callback runs either way.
    GameCenterLoadScores("distance", m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ScoreLoaderCallbackWrapper(callback,[distance:G:8:5/1:1 ])"});
    GameKit::Get().GetFailures().scores = true;
    GameCenterLoadScores("distance", m_Callback);
    Frame();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ScoreLoaderCallbackWrapper(callback,[])"});
}

TEST_F(GameCenterTest, AGcLeaderboardLoadDeliversScoresDetailsThenItsCallback)
{
    AddScores();
    AddPlayers({"G:8", "G:9"}, false);
    // Labelled, so calls made on this object are recorded with "board." in front; the closing
    // callback wrapper is called without a target.
    ScriptingObjectPtr board = Labelled("board");
    const std::vector<std::string> ids = {"G:8", "G:9"};
    GcLeaderboardNativeData* record = GcLeaderboardLoadScores(board, &ids, "distance", 1, 10, 0, 2, m_Callback);
    // The record exists, but its score load can't start until the player IDs have been resolved,
    // so it doesn't count as loading yet.
    EXPECT_FALSE(GcLeaderboardIsLoading(record));
    ShellMainQueue::Get().Drain(); // the players are resolved, the load starts
    EXPECT_TRUE(GcLeaderboardIsLoading(record));
    ShellMainQueue::Get().Drain(); // the scores arrive
    EXPECT_FALSE(GcLeaderboardIsLoading(record));
    ExecuteQueuedGameCenterCallback();
    // The IDs narrow the score list to G:8 and G:9, while G:9 keeps rank 3 from the whole board.
    // The local player's score is delivered separately although its ID wasn't asked for, and the
    // maximum range is still 3. The callback comes last, when the board is already filled.
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"board.SetScores([distance:G:8:5/1:1 distance:G:9:800/0:3 ])",
                                        "board.SetLocalScore({distance:G:0000000001:900/0:2 })", "board.SetMaxRange(u32:3)",
                                        "board.SetTitle('Leaderboard distance')", "LeaderboardCallbackWrapper(callback,1)"}));
    // The record belongs to the caller, who has to dispose of it once the load is over.
    GcLeaderboardDispose(record);
}

TEST_F(GameCenterTest, AGcLeaderboardWhosePlayersCannotBeResolvedLoadsEveryoneAndAFailedLoadAnswersZero)
{
    AddScores();
    // The failed lookup is logged and the load goes on without a player filter, so the list below
    // has three scores where the previous test got two.
    GameKit::Get().SetPlayerLookupFails(true);
    ScriptingObjectPtr board = Labelled("board");
    const std::vector<std::string> ids = {"G:8"};
    testing::internal::CaptureStderr();
    GcLeaderboardNativeData* record = GcLeaderboardLoadScores(board, &ids, "distance", 1, 10, 0, 2, m_Callback);
    Frame();
    Frame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Failed to init leaderboard with player ids The players could not be found.\n"), std::string::npos);
    const std::vector<std::string> calls = TakeCalls();
    // A fatal check, because the lines after it index the vector up to 4.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "board.SetScores([distance:G:8:5/1:1 distance:G:0000000001:900/0:2 distance:G:9:800/0:3 ])");
    EXPECT_EQ(calls[4], "LeaderboardCallbackWrapper(callback,1)");
    GcLeaderboardDispose(record);

    GameKit::Get().GetFailures().scores = true;
    testing::internal::CaptureStderr();
    record = GcLeaderboardLoadScores(board, nullptr, "distance", 1, 10, 0, 2, m_Callback);
    Frame();
    Frame();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to load scores "), std::string::npos);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"LeaderboardCallbackWrapper(callback,0)"});
    GcLeaderboardDispose(record);
    // Disposing of nothing must be accepted as well.
    GcLeaderboardDispose(nullptr);
}

TEST_F(GameCenterTest, DisposingDuringARunningLoadDeliversNothing)
{
    AddScores();
    ScriptingObjectPtr board = Labelled("board");
    GcLeaderboardNativeData* record = GcLeaderboardLoadScores(board, nullptr, "distance", 1, 10, 0, 2, m_Callback);
    // With no IDs to resolve, the load starts inside the call and is running straight away, unlike
    // a load with player IDs.
    EXPECT_TRUE(GcLeaderboardIsLoading(record));
    GcLeaderboardDispose(record);
    // GameKit's completion is still waiting when the record is disposed of. These frames let it
    // run, and it must neither deliver to the board nor queue the callback.
    Frame();
    Frame();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u);
}

TEST_F(GameCenterTest, BothScreensShowAndFinishWithTheFocus)
{
    GameCenterShowAchievementsUI();
    // Showing the screen takes the focus during the call, with no drain needed. It comes back only
    // after the player closes the screen and a frame has passed.
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_EQ(GameKit::Get().GetLastScreen().viewState, 1);
    GameKit::Get().FinishScreen();
    Frame();
    EXPECT_TRUE(GetPlayerFocus());

    GameCenterShowLeaderboardUI();
    EXPECT_FALSE(GameKit::Get().GetLastScreen().hasLeaderboard); // neither a leaderboard nor the time scope 2 is set
    EXPECT_EQ(GameKit::Get().GetLastScreen().timeScope, -1);
    GameKit::Get().FinishScreen();
    Frame();
    EXPECT_TRUE(GetPlayerFocus());

    GameCenterShowSpecificLeaderboardUI("distance", 1);
    EXPECT_EQ(GameKit::Get().GetLastScreen().leaderboardIdentifier, "distance");
    // Given explicitly, the identifier and the time scope reach the screen, whereas the general
    // call before left the scope at -1.
    EXPECT_EQ(GameKit::Get().GetLastScreen().timeScope, 1);
    EXPECT_FALSE(GetPlayerFocus());
    GameKit::Get().FinishScreen();
    Frame();
    EXPECT_TRUE(GetPlayerFocus());
}

TEST_F(GameCenterTest, WithoutGameKitScoreOperationsStillComplete)
{
    GameKit::Get().SetFrameworkPresent(false);
    GameCenterReportProgress("a", 10.0, m_Callback);
    GameCenterReportScore(5, "distance", m_Callback);
    GameCenterLoadScores("distance", m_Callback);
    // The score load is answered during the call; the two reports are only queued, which is why
    // they show up after the frames, one in each.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"ScoreLoaderCallbackWrapper(callback,[])"});
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ProgressCallbackWrapper(callback,0)", "ScoreCallbackWrapper(callback,0)"}));
}
// ---- Player images as textures ----

// KorvaEngine.Object as far as wrappers need it: the native pointer at byte 16.
struct GameCenterImageObjectMirror : VelmirObject
{
    void* m_CachedPtr;
};

// Set whenever the test assembly is loaded into a domain, so it refers to the class of the runtime
// in use; the hook below reads it.
VelmirClass* s_ImageObjectClass = nullptr;

void LoadGameCenterImageModule(VelmirImage* image)
{
    // Taking the size from the mirror struct keeps the managed class and its C++ layout in step:
    // the field registered next must lie inside the object.
    s_ImageObjectClass =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(GameCenterImageObjectMirror)});
    VelmirClassBuilder(s_ImageObjectClass)
        .Field("m_CachedPtr", VelmirCorlibType(kVelmirCorlibIntPtr), &GameCenterImageObjectMirror::m_CachedPtr);
}

// Ignores the type index and gives the same wrapper class for any native type. That is enough
// here, as the tests go from the wrapper back to the native object and check its type there.
ScriptingClassPtr ImageObjectClassForType(uint32_t)
{
    return s_ImageObjectClass;
}

// The real image factory, wrappers of the KorvaEngine.Object class above, and a device for the uploads.
class GameCenterImageTest : public GameCenterTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it starts the runtime that the classes below need, and it
        // installs the fake image factory that the next line replaces.
        GameCenterTest::SetUp();
        SetGameCenterImageFactory(GameCenterImageFactory());
        static bool s_Registered = false;
        if (!s_Registered)
            VelmirRegisterAssembly("GameCenterImageTests.dll", &LoadGameCenterImageModule);
        s_Registered = true;
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "GameCenterImageTests.dll"), nullptr);
        // Static, so the table whose address is handed over still exists after SetUp returns.
        static constexpr ScriptingManagerHooks kHooks = {.getClassForRuntimeTypeIndex = &ImageObjectClassForType};
        SetScriptingManagerHooks(&kHooks);
        m_Device = KORVA_NEW(GfxDeviceRecording, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
    }
    void TearDown() override
    {
        // The uploaded textures go while the device that holds them is still set.
        DeleteTextures();
        // The device is taken out of both places before it is deleted, so neither is left pointing
        // at freed memory while the base class finishes.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KORVA_DELETE(m_Device, kMemGfxDevice);
        SetScriptingManagerHooks(nullptr);
        GameCenterTest::TearDown();
    }
    static Texture2D* TextureOf(ScriptingObjectPtr wrapper)
    {
        // Goes through the wrapper's instance ID and checks the type before casting, so a missing
        // object or one that isn't a texture gives null, which the tests assert against.
        Object* object = FindObjectInInstanceIDMap(GetInstanceIDFromScriptingWrapper(wrapper));
        return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
    }
    GfxDeviceRecording* m_Device = nullptr;
};

TEST_F(GameCenterImageTest, SignedInPlayersPhotoBecomesATextureOfItsPixels)
{
    // A 3 x 2 photo, each texel a different colour.
    uint8_t pixels[3 * 2 * 4];
    // Alpha comes first in this format and stays 255, while the last byte is a constant 7. The
    // middle two change with i, from 0 and 200 at i = 0 to 200 and 50 at i = 5, so they stay
    // within a byte and a swapped texel, row or channel shows in the comparison.
    for (int i = 0; i < 6; ++i)
    {
        pixels[i * 4] = 255;
        pixels[i * 4 + 1] = static_cast<uint8_t>(i * 40);
        pixels[i * 4 + 2] = static_cast<uint8_t>(200 - i * 30);
        pixels[i * 4 + 3] = 7;
    }
    dynamic_array<uint8_t> png(kMemTempAlloc);
    // 12 is the length of a row in bytes: 3 texels of 4 bytes. PNG keeps pixels exactly, which is
    // what allows the byte comparison at the end.
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(3, 2, 12, kTexFormatARGB32, pixels), png));
    GameKit::LocalPlayer& local = GameKit::Get().GetLocalPlayer();
    local.photo = GameKitImage{3, 2, std::vector<uint8_t>(png.begin(), png.end())};
    GameCenterAuthenticate();
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    ASSERT_TRUE(GameCenterIsAuthenticated());

    Texture2D* texture = TextureOf(GameCenterGetUserImage());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 3);
    EXPECT_EQ(texture->GetDataHeight(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    ASSERT_NE(texture->GetSharedTextureData(), nullptr);
    EXPECT_EQ(std::memcmp(texture->GetSharedTextureData()->GetData(), pixels, sizeof(pixels)), 0);
    EXPECT_TRUE(texture->IsUploaded());
    // The comma closes the ID, so looking for texture 1 doesn't also match an upload of texture
    // 12. Exactly one upload is expected.
    const std::string upload = "UploadTexture2D(" + std::to_string(texture->m_TexID.m_ID) + ",";
    EXPECT_EQ(m_Device->CountCalls(upload.c_str()), 1);
}

TEST_F(GameCenterImageTest, WithoutGameKitTheUserImageIsThePlaceholderTexture)
{
    GameKit::Get().SetFrameworkPresent(false);
    GameCenterAuthenticate();
    Texture2D* texture = TextureOf(GameCenterGetUserImage());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 76);
    EXPECT_EQ(texture->GetDataHeight(), 76);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(texture->CountMipmaps(), 1);
    // The placeholder is a texture with a size and a format, but creating it causes no upload to
    // the device.
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_NE(TextureOf(GameCenterGetUserImage()), texture); // a new placeholder before sign-in
}

TEST_F(GameCenterImageTest, APhotoThatCannotBeDecodedShowsThePlaceholderImage)
{
    GameKit::Get().GetLocalPlayer().photo = GameKitImage{96, 96, {0x89, 'b', 'a', 'd'}};
    GameCenterAuthenticate();
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    Texture2D* texture = TextureOf(GameCenterGetUserImage());
    ASSERT_NE(texture, nullptr);
    // The picture claims to be 96 x 96, yet the texture is 8 wide: its size doesn't come from the
    // claimed one. This is also a different substitute from the 76 x 76 ARGB32 placeholder used
    // when there is no photo at all.
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
}
} // namespace
