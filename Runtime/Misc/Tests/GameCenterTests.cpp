// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameCenter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Misc/PlayerPause.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
// What reached the managed side, as text: method(arguments), images by their labels.
std::vector<std::string> s_Calls;
std::map<ScriptingObjectPtr, std::string> s_Labels;
int s_Placeholders = 0;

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

ScriptingObjectPtr FakePlaceholder()
{
    return Labelled("placeholder" + std::to_string(++s_Placeholders));
}

ScriptingObjectPtr FakeFromImage(const GameKitImage& image)
{
    return Labelled("photo" + std::to_string(image.width));
}

std::string LabelOf(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return "null";
    const auto found = s_Labels.find(object);
    return found == s_Labels.end() ? "object" : found->second;
}

void Record(const char* method, const GameCenterArguments& arguments)
{
    std::string call = std::string(method) + "(";
    bool first = true;
    for (const GameCenterArguments::Value& value : arguments.GetValues())
    {
        call += first ? "" : ",";
        first = false;
        switch (value.kind)
        {
        case GameCenterArguments::Value::kInt: call += std::to_string(value.number); break;
        case GameCenterArguments::Value::kText: call += value.hasText ? "'" + value.text + "'" : "null"; break;
        case GameCenterArguments::Value::kObject: call += LabelOf(GameCenterArguments::ObjectOf(value)); break;
        case GameCenterArguments::Value::kProfile:
            call += "{" + value.profile.userName + "|" + value.profile.userID + "|" + std::to_string(value.profile.isFriend) + "|" +
                    LabelOf(GameCenterArguments::ObjectOf(value)) + "}";
            break;
        }
    }
    s_Calls.push_back(call + ")");
}

class GameCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(VelmirInitializeRootDomain("GameCenterTests"), nullptr);
        ResetGameCenter();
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
        m_Build = static_cast<BuildSettings*>(
            Object::CreateByType(TypeOf<BuildSettings>(), TypeOf<BuildSettings>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerBuildSettings, m_Build);
        ResetPlayerPauseState();
        SetPlayerFocus(true);
        m_Callback = Labelled("callback");
    }
    void TearDown() override
    {
        ShellMainQueue::Get().Drain();
        ResetGameCenter();
        GameKit::Get().Reset();
        DeleteObjectInstance(m_Build);
        ResetPlayerPauseState();
        s_Labels.clear();
        VelmirRuntimeShutdown();
    }

    // One frame: the shell drains its main queue (GameKit's completions), then the player loop's step runs.
    static void Frame()
    {
        ShellMainQueue::Get().Drain();
        ExecuteQueuedGameCenterCallback();
    }
    static std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(s_Calls);
        return calls;
    }
    static void AddPlayers(std::initializer_list<const char*> ids, bool friends)
    {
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

    BuildSettings* m_Build = nullptr;
    ScriptingObjectPtr m_Callback = nullptr;
};

TEST_F(GameCenterTest, AlreadySignedInAnswersBeforeTheCallReturns)
{
    GameKit::Get().GetLocalPlayer().authenticated = true;
    GameCenterAuthenticate();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper(1,null)"});
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u);
}

TEST_F(GameCenterTest, ASignInViewTakesTheFocusAndSuccessComesAfterThePhoto)
{
    GameKit::Get().GetLocalPlayer().showsSignInView = true;
    GameCenterAuthenticate();
    EXPECT_TRUE(GetPlayerFocus());
    ShellMainQueue::Get().Drain(); // GameKit hands over its view
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_TRUE(TakeCalls().empty());

    GameKit::Get().FinishSignInView();
    ShellMainQueue::Get().Drain(); // the handler again: signed in, the photo is requested
    EXPECT_TRUE(GetPlayerFocus());
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u);
    ExecuteQueuedGameCenterCallback();
    EXPECT_TRUE(TakeCalls().empty());

    ShellMainQueue::Get().Drain(); // the photo request ends
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 1u);
    EXPECT_TRUE(TakeCalls().empty());
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"AuthenticateCallbackWrapper(1,null)"});
    EXPECT_TRUE(GameCenterIsAuthenticated());
    EXPECT_EQ(LabelOf(GameCenterGetUserImage()), "photo96");
}

TEST_F(GameCenterTest, AFailedSignInQueuesTheErrorDescription)
{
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
    ScriptingObjectPtr image = GameCenterGetUserImage();
    EXPECT_EQ(GameCenterGetUserImage(), image);
}

TEST_F(GameCenterTest, NoFriendsThroughTheNewerCallClearsThenTriggers)
{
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
    GameKit::Get().SetHoldPhotoCompletions(true);
    const std::vector<std::string> ids = {"A", "B", "C"};
    GameCenterLoadUsers(&ids, m_Callback);
    ShellMainQueue::Get().Drain(); // the players
    ShellMainQueue::Get().Drain(); // the friends, to tell who is one
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"ClearUsers(3)", "SetUser({alias-A|A|0|placeholder1},0)",
                                                     "SetUser({alias-B|B|0|placeholder2},1)", "SetUser({alias-C|C|0|placeholder3},2)"}));
    ASSERT_EQ(GameKit::Get().GetHeldPhotoCount(), 3u);
    GameKit::Get().ReleaseHeldPhoto(2);
    GameKit::Get().ReleaseHeldPhoto(0);
    GameKit::Get().ReleaseHeldPhoto(0);
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 1u);
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetUserImage(photo12,2)", "SetUserImage(photo10,0)", "SetUserImage(photo11,1)",
                                                     "TriggerUsersCallbackWrapper(callback)"}));
}

TEST_F(GameCenterTest, ANullOrEmptyIDListTriggersWithoutClearing)
{
    GameCenterLoadUsers(nullptr, m_Callback);
    const std::vector<std::string> none;
    GameCenterLoadUsers(&none, m_Callback);
    Frame();
    Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TriggerUsersCallbackWrapper(callback)", "TriggerUsersCallbackWrapper(callback)"}));
}

TEST_F(GameCenterTest, AFailedLookupTriggersWithoutTouchingTheList)
{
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
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerUsersCallbackWrapper(callback)"});
    ExecuteQueuedGameCenterCallback();
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"TriggerFriendsCallbackWrapper(callback,1)"});
}

TEST_F(GameCenterTest, TheModuleInstallsTheQueuedStep)
{
    InstallGameCenterCallbackStep();
    EXPECT_EQ(PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateExecuteGameCenterCallbacks], &ExecuteQueuedGameCenterCallback);
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateExecuteGameCenterCallbacks] = nullptr;
}

// The default delivery reaches a managed stand-in of the platform class.
std::vector<std::string> s_Managed;

void ManagedAuthenticate(int32_t result, VelmirString* error)
{
    s_Managed.push_back("Authenticate " + std::to_string(result) + " " + (error != nullptr ? VelmirStringToUTF8(error) : "null"));
}

void ManagedTriggerUsers(VelmirObject* callback)
{
    s_Managed.push_back("TriggerUsers " + LabelOf(callback));
}

void LoadGameCenterModule(VelmirImage* image)
{
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.SocialPlatforms.GameCenter", .name = "GameCenterPlatform"}))
        .Method<&ManagedAuthenticate>("AuthenticateCallbackWrapper", voidType,
                                      {{VelmirCorlibType(kVelmirCorlibInt32), "result"}, {VelmirCorlibType(kVelmirCorlibString), "error"}},
                                      kStatic)
        .Method<&ManagedTriggerUsers>("TriggerUsersCallbackWrapper", voidType, {{VelmirCorlibType(kVelmirCorlibObject), "callback"}},
                                      kStatic);
}

TEST_F(GameCenterTest, DeliveriesReachTheManagedPlatformClass)
{
    VelmirRegisterAssembly("KorvaEngine.GameCenterModule.dll", &LoadGameCenterModule);
    VelmirAssembly* assembly = VelmirDomainAssemblyOpen(VelmirDomainGet(), "KorvaEngine.GameCenterModule.dll");
    ASSERT_NE(assembly, nullptr);
    SetGameCenterPlatformClass(
        VelmirClassFromName(VelmirAssemblyGetImage(assembly), "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform"));
    SetGameCenterInvoker(nullptr);
    s_Managed.clear();
    GameKit::Get().SetFrameworkPresent(false);
    GameCenterAuthenticate();
    GameCenterLoadUsers(nullptr, m_Callback);
    Frame();
    EXPECT_EQ(s_Managed, (std::vector<std::string>{"Authenticate 0 GameCenter is not supported", "TriggerUsers callback"}));
}
} // namespace
