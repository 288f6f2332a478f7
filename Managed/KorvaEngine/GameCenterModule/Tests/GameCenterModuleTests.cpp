// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The social records and the social API over stand-in Game Center bindings that record what reaches the engine:
// the interop conversions, the new query's defaults, the sign-in gate, the pending sign-in callback, the caches
// and the leaderboard load's user filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialPlatform.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialRecords.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace GameCenterModuleTests
{
namespace
{
using namespace KorvaEngine::SocialPlatforms;
using namespace KorvaEngine::SocialPlatforms::GameCenter;
using CoreModuleTests::CatchManaged;

// This tick count is the one that prints as 01/01/1970 00:00:00 in the date test below; one second
// adds 10000000 ticks to it.
constexpr int64_t kEpochTicks = 621355968000000000;

// The stand-in engine.
bool s_Authenticated = false;
// One entry per recorded binding call, in call order and with the arguments written into the text.
// Tests mostly compare the entire list, so an extra or repeated call fails them as surely as a
// missing one.
std::vector<std::string> s_NativeCalls;
// Rewritten by each FakeLoadScores call. It starts out false for every test, so reading true
// proves both that a load reached the binding and that the filter came as null.
bool s_UserFilterWasNull = false;

// Reads the flag at the moment of the call, so a test can change the sign-in state halfway through
// without binding anything again.
bool FakeGetAuthenticated()
{
    return s_Authenticated;
}
// Records the request and answers nothing. The sign-in therefore stays pending until a test calls
// AuthenticateCallbackWrapper itself, which lets a test act between request and answer.
void FakeAuthenticate()
{
    s_NativeCalls.push_back("Authenticate");
}
VelmirString* FakeUserName()
{
    return VelmirStringNew("Ada");
}
// Tests look for exactly this id to see that the local player's record was filled through the
// bindings.
VelmirString* FakeUserID()
{
    return VelmirStringNew("G:42");
}
bool FakeUnderage()
{
    return false;
}
// Textures the placeholder profiles asked the engine for, as "<width>x<height>".
std::vector<std::string> s_CreatedTextures;
// Passes the texture format through unchanged. FakeCreateTexture2D records the size alone, so no
// test depends on the number returned here.
int32_t FakeGraphicsFormat(int32_t textureFormat, bool)
{
    return textureFormat;
}
// Notes the size and reports success without making anything behind the texture object, which lets
// the tests run without a graphics device.
bool FakeCreateTexture2D(KorvaEngine::Texture2D*, int32_t width, int32_t height, int32_t, int32_t, void*)
{
    s_CreatedTextures.push_back(std::to_string(width) + "x" + std::to_string(height));
    return true;
}

VelmirObject* FakeUserImage()
{
    return nullptr;
}
void FakeReportScore(int64_t score, VelmirString* board, VelmirObject*)
{
    s_NativeCalls.push_back("ReportScore " + std::to_string(score) + " " + VelmirStringToUTF8(board));
}
// std::to_string writes a double with six decimals, so a progress of 100.0 would be recorded as
// "100.000000", not "100".
void FakeReportProgress(VelmirString* id, double progress, VelmirObject*)
{
    s_NativeCalls.push_back("ReportProgress " + VelmirStringToUTF8(id) + " " + std::to_string(progress));
}
void FakeLoadAchievements(VelmirObject*)
{
    s_NativeCalls.push_back("LoadAchievements");
}
void FakeResetAll()
{
    s_NativeCalls.push_back("ResetAllAchievements");
}
// Notes whether the user filter was null before recording the board and range. Scope arguments are
// ignored, so a test cannot see them through this fake.
void* FakeLoadScores(VelmirObject*, VelmirString* id, int32_t from, int32_t count, VelmirArray* userIDs, int32_t, int32_t,
                     VelmirObject*)
{
    s_UserFilterWasNull = userIDs == nullptr;
    s_NativeCalls.push_back("LoadScores " + VelmirStringToUTF8(id) + " " + std::to_string(from) + " " + std::to_string(count));
    // The static gives the returned handle an address that is non-null and stays valid after the
    // call. All loads share it, and the fakes never read through it.
    static int s_Record = 0;
    return &s_Record;
}
// Answers true for whatever handle it is given. A test that sees "not loading" thus knows that the
// answer was reached without this binding.
bool FakeLoading(void*)
{
    return true;
}

// What the test callbacks received.
std::vector<std::string> s_Answers;

void TestSuccess(bool success)
{
    s_Answers.push_back(success ? "true" : "false");
}
void TestSecondSuccess(bool success)
{
    s_Answers.push_back(std::string("second ") + (success ? "true" : "false"));
}
// Keeps a null array apart from an empty one: null is recorded as "null", an array without
// elements as "array 0".
void TestProgress(VelmirArray* achievements)
{
    s_Answers.push_back(achievements == nullptr ? "null" : "array " + std::to_string(VelmirArrayGetLength(achievements)));
}

// These three stay null until LoadSocialTestTypes has run; the delegates the tests build need
// them.
const VelmirMethod* s_TestSuccess = nullptr;
const VelmirMethod* s_TestSecondSuccess = nullptr;
const VelmirMethod* s_TestProgress = nullptr;

// Builds a managed class whose static methods are the three native test functions, because a
// managed delegate needs a method record to point at and cannot take a bare function pointer.
void LoadSocialTestTypes(VelmirImage* image)
{
    // The Game Center assembly is opened first, since the Progress signature below needs its
    // achievementProgress class.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kGameCenterModuleAssembly);
    const KorvaEngine::GameCenterModuleClasses& g = KorvaEngine::GetGameCenterModuleClasses();
    // Static methods need no target object, which is why the tests create their delegates with a
    // null target.
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    VelmirClassBuilder builder(VelmirImageAddClass(image, {.nameSpace = "SocialTests", .name = "Callbacks", .size = 16}));
    builder.Method<&TestSuccess>("Success", voidType, {{boolType, "success"}}, kStatic);
    // GetLastMethod refers to the method added last, so it has to be read before the next Method
    // call.
    s_TestSuccess = builder.GetLastMethod();
    builder.Method<&TestSecondSuccess>("SecondSuccess", voidType, {{boolType, "success"}}, kStatic);
    s_TestSecondSuccess = builder.GetLastMethod();
    // The parameter type is a one-dimensional array of the module's own achievement class,
    // matching the array that TestProgress measures.
    builder.Method<&TestProgress>("Progress", voidType,
                                  {{VelmirClassGetType(VelmirArrayClassGet(g.achievementProgress, 1)), "achievements"}}, kStatic);
    s_TestProgress = builder.GetLastMethod();
}

// Gives each test a runtime with the Game Center module loaded, the engine bindings replaced by
// the fakes above and the recorders empty. The helpers shorten the steps that most tests share:
// making a callback, signing in and reading the log.
class GameCenterModuleTest : public CoreModuleTests::CoreModuleTest
{
protected:
    // The steps run in a fixed order: register the assemblies, let the base fixture set up, open
    // the test assembly, bind the fakes, then clear the recorders. Clearing comes last so that
    // nothing recorded during set-up leaks into the test body.
    void SetUp() override
    {
        // SetUp runs once per test, but this flag lives as long as the process, so the test
        // assembly is registered a single time however many tests run.
        static bool registered = false;
        KorvaEngine::RegisterGameCenterModuleAssembly();
        if (!registered)
        {
            VelmirRegisterAssembly("SocialTests.dll", &LoadSocialTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test goes on to build
        // delegates from method pointers that were not set.
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "SocialTests.dll"), nullptr);
        constexpr char kPlatform[] = "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::";
        // Each key is the full class name, two colons and the method name, without a parameter
        // list. The casts drop the function types, so the compiler cannot check a fake against its
        // binding: a changed binding signature must be copied to the fake by hand.
        const std::pair<std::string, const void*> calls[] = {
            {std::string(kPlatform) + "GetAuthenticated", reinterpret_cast<const void*>(&FakeGetAuthenticated)},
            {std::string(kPlatform) + "Authenticate", reinterpret_cast<const void*>(&FakeAuthenticate)},
            {std::string(kPlatform) + "Internal_UserName", reinterpret_cast<const void*>(&FakeUserName)},
            {std::string(kPlatform) + "Internal_UserID", reinterpret_cast<const void*>(&FakeUserID)},
            {std::string(kPlatform) + "GetIsUnderage", reinterpret_cast<const void*>(&FakeUnderage)},
            {std::string(kPlatform) + "GetUserImage", reinterpret_cast<const void*>(&FakeUserImage)},
            {std::string(kPlatform) + "InternalReportScore", reinterpret_cast<const void*>(&FakeReportScore)},
            {std::string(kPlatform) + "InternalReportProgress", reinterpret_cast<const void*>(&FakeReportProgress)},
            {std::string(kPlatform) + "InternalLoadAchievements", reinterpret_cast<const void*>(&FakeLoadAchievements)},
            {std::string(kPlatform) + "ResetAllAchievements", reinterpret_cast<const void*>(&FakeResetAll)},
            {"KorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores",
             reinterpret_cast<const void*>(&FakeLoadScores)},
            {"KorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading",
             reinterpret_cast<const void*>(&FakeLoading)},
            {"KorvaEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat",
             reinterpret_cast<const void*>(&FakeGraphicsFormat)},
            {"KorvaEngine.Texture2D::Internal_CreateImpl", reinterpret_cast<const void*>(&FakeCreateTexture2D)},
        };
        for (const auto& [name, function] : calls)
            VelmirAddInternalCall(name.c_str(), function);
        // The recorders are globals shared by all tests in the process. Without this reset a test
        // would see the calls, answers and sign-in state left by the one before it.
        s_Authenticated = false;
        s_NativeCalls.clear();
        s_Answers.clear();
        s_UserFilterWasNull = false;
        s_CreatedTextures.clear();
    }
    const KorvaEngine::GameCenterModuleClasses& Classes() { return KorvaEngine::GetGameCenterModuleClasses(); }
    GameCenterPlatform* Platform() { return ActiveSocialPlatform::get_Instance(); }
    // A default argument is evaluated at each call, so this picks up s_TestSuccess as it is after
    // loading, not the null it was initialised with.
    VelmirDelegate* Success(const VelmirMethod* method = s_TestSuccess)
    {
        return VelmirDelegateCreate(Classes().successCallback, nullptr, method);
    }
    // Delivers a sign-in answer without a request, so no "Authenticate" entry appears in
    // s_NativeCalls. The flag is set before the wrapper runs, so that the bindings already report
    // a signed-in player while the wrapper does its work.
    void SignIn()
    {
        s_Authenticated = true;
        GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    }
    // Returns the message texts in logging order and drops the rest of each line, so a comparison
    // with a full list also catches unexpected messages.
    std::vector<std::string> LogTexts()
    {
        std::vector<std::string> texts;
        for (const CoreModuleTests::ManagedLogLine& line : CoreModuleTests::RecordedManagedLog())
            texts.push_back(line.text);
        return texts;
    }
};

// The names are plain strings, so renaming a class or method still compiles and would show up only
// here or when the engine looks it up. Only the presence of a name is checked, not its parameters;
// the failing name is printed.
TEST_F(GameCenterModuleTest, TheAssemblyHoldsTheEntryPointsTheEngineLooksUp)
{
    VelmirImage* image = Classes().image;
    for (const char* name :
         {"GameCenterPlatform", "GcAchievementData", "GcAchievementDescriptionData", "GcScoreData", "GcUserProfileData"})
        EXPECT_NE(VelmirClassFromName(image, "KorvaEngine.SocialPlatforms.GameCenter", name), nullptr) << name;
    for (const char* name : {"AchievementCallbackWrapper",
                             "AuthenticateCallbackWrapper",
                             "ClearAchievementDescriptions",
                             "ClearFriends",
                             "ClearUsers",
                             "LeaderboardCallbackWrapper",
                             "PopulateLocalUser",
                             "ProgressCallbackWrapper",
                             "SafeSetUserImage",
                             "ScoreCallbackWrapper",
                             "ScoreLoaderCallbackWrapper",
                             "SetAchievementDescription",
                             "SetAchievementDescriptionImage",
                             "SetFriendImage",
                             "SetFriends",
                             "SetUser",
                             "SetUserImage",
                             "TriggerAchievementDescriptionCallback",
                             "TriggerFriendsCallbackWrapper",
                             "TriggerResetAchievementCallback",
                             "TriggerUsersCallbackWrapper"})
        EXPECT_TRUE(CoreModuleTests::HasMethodNamed(Classes().gameCenterPlatform, name)) << name;
    for (const char* name : {"SetScores", "SetLocalScore", "SetMaxRange", "SetTitle"})
        EXPECT_TRUE(CoreModuleTests::HasMethodNamed(Classes().gcLeaderboard, name)) << name;
}

// ---- Records ----

TEST_F(GameCenterModuleTest, ScoreValuesJoinTheUnsignedLowAndSignedHighWords)
{
    struct Case
    {
        uint32_t low;
        int32_t high;
        int64_t value;
    };
    // The value is high * 4294967296 + low. With low 0xFFFFFFFE and high -1 that is -4294967296 +
    // 4294967294 = -2. The first case guards against sign-extending the low word, which would turn
    // 4294967295 into -1.
    const Case cases[] = {{0xFFFFFFFFu, 0, 4294967295LL}, {0xFFFFFFFEu, -1, -2}, {1234u, 0, 1234}, {0u, 1, 4294967296LL}};
    for (const Case& c : cases)
    {
        GcScoreData data{VelmirStringNew("korva.total"), c.low, c.high, 0, VelmirStringNew("1"), VelmirStringNew("G:1"), 3, 0};
        LeaderboardScore* score = data.ToLeaderboardScore();
        EXPECT_EQ(score->get_value(), c.value) << c.low << " " << c.high;
        EXPECT_EQ(score->m_Rank, 3);
        // The record carries a date of 0 seconds, which has to land exactly on the 1970 tick count
        // with no local time offset added.
        EXPECT_EQ(static_cast<int64_t>(score->m_Date), kEpochTicks);
    }
}

// The expected dates are exact tick counts, so a conversion that applied the machine's time zone
// would fail wherever local time differs from UTC.
TEST_F(GameCenterModuleTest, DatesAreWholeSecondsAfterNineteenSeventyWithoutTimeZone)
{
    // The two integers after the progress are the completed and hidden flags: 1 and 0 here,
    // swapped to 0 and 1 in the second record.
    GcAchievementData zero{VelmirStringNew("korva.first"), 100.0, 1, 0, 0, 0};
    AchievementProgress* progress = zero.ToAchievementProgress();
    EXPECT_EQ(static_cast<int64_t>(progress->get_lastReportedDate()), kEpochTicks);
    EXPECT_TRUE(progress->get_completed());
    EXPECT_FALSE(progress->get_hidden());
    // The text form writes the progress 100.0 without decimals and the two flags as True and
    // False.
    EXPECT_EQ(VelmirStringToUTF8(progress->ToString()), "korva.first - 100 - True - False - 01/01/1970 00:00:00");

    // 86400 seconds, one day, must add 86400 * 10000000 = 864000000000 ticks.
    GcAchievementData later{VelmirStringNew("x"), 5.0, 0, 1, 86400, 0};
    EXPECT_EQ(static_cast<int64_t>(later.ToAchievementProgress()->get_lastReportedDate()), kEpochTicks + 86400LL * 10000000);
}

// The flag is compared with 1 and not merely tested for non-zero, so 2 and -1 both give a player
// who is not a friend. The presence comes out as Unknown for every flag tried.
TEST_F(GameCenterModuleTest, OnlyFlagOneIsAFriendAndPresenceIsAlwaysThree)
{
    for (int32_t flag : {0, 1, 2, -1})
    {
        GcUserProfileData data{VelmirStringNew("Ada"), VelmirStringNew("G:1"), flag, nullptr};
        PlayerProfile* profile = data.ToPlayerProfile();
        EXPECT_EQ(profile->get_isFriend(), flag == 1) << flag;
        EXPECT_EQ(profile->get_presence(), PlayerPresence::Unknown);
    }
    GcUserProfileData data{VelmirStringNew("Ada"), VelmirStringNew("G:1"), 1, nullptr};
    EXPECT_EQ(VelmirStringToUTF8(data.ToPlayerProfile()->ToString()), "G:1 - Ada - True - Unknown");
}

TEST_F(GameCenterModuleTest, ANewLeaderboardQueryHasItsDefaults)
{
    LeaderboardQuery* query = Platform()->NewLeaderboardQuery();
    EXPECT_EQ(query->get_range().from, 1);
    EXPECT_EQ(query->get_range().count, 10);
    EXPECT_EQ(query->get_timeScope(), LeaderboardTimeScope::AllTime);
    EXPECT_EQ(query->get_userScope(), LeaderboardUserScope::Everyone);
    EXPECT_EQ(query->m_MaxRange, 0u);
    // Scores and user filter start as empty arrays, not null, so code that reads their length
    // needs no null check on a new query.
    ASSERT_NE(query->m_Scores, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(query->m_Scores), 0u);
    ASSERT_NE(query->GetUserFilter(), nullptr);
    EXPECT_EQ(VelmirArrayGetLength(query->GetUserFilter()), 0u);
    EXPECT_EQ(VelmirStringToUTF8(query->get_id()), SocialTexts::kLeaderboard);
    // The local player's score names the same placeholder board as the query, and its rank of -1
    // cannot be mistaken for a real first or later place.
    EXPECT_EQ(VelmirStringToUTF8(query->m_LocalUserScore->get_leaderboardID()), SocialTexts::kLeaderboard);
    EXPECT_EQ(query->m_LocalUserScore->m_Rank, -1);
    // Loading reads 'False' although FakeLoading would answer true, so a query that was never
    // loaded is reported as idle without asking the engine.
    EXPECT_EQ(VelmirStringToUTF8(query->ToString()),
              "ID: 'unknown-leaderboard' Title: 'unknown-leaderboard' Loading: 'False' Range: [1,10] MaxRange: '0' "
              "Scores: '0' UserScope: 'Everyone' TimeScope: 'AllTime' UserFilter: '0");
}

TEST_F(GameCenterModuleTest, ALeaderboardHandleFillsOnlyItsOwnQuery)
{
    LeaderboardQuery* query = Platform()->NewLeaderboardQuery();
    // VelmirObjectNew only allocates; the explicit Construct call is what ties the handle to the
    // query.
    GcLeaderboard* handle = static_cast<GcLeaderboard*>(VelmirObjectNew(Classes().gcLeaderboard));
    handle->Construct(query);
    EXPECT_TRUE(handle->Contains(query));
    // Both queries carry the same default id, so this shows that Contains goes by the query object
    // and not by its id.
    EXPECT_FALSE(handle->Contains(Platform()->NewLeaderboardQuery()));
    handle->SetTitle(VelmirStringNew("Distance"));
    handle->SetMaxRange(7);
    EXPECT_EQ(VelmirStringToUTF8(query->m_Title), "Distance");
    EXPECT_EQ(query->m_MaxRange, 7u);

    // A handle that has lost its query must ignore what arrives for it. SetTitle and SetScores run
    // without raising, and the earlier title stays in the query.
    handle->m_GenericLeaderboard = nullptr;
    handle->SetTitle(VelmirStringNew("Other"));
    handle->SetScores(nullptr);
    EXPECT_EQ(VelmirStringToUTF8(query->m_Title), "Distance");
}

// ---- Platform ----

TEST_F(GameCenterModuleTest, BeforeSignInTheLocalPlayerIsOneUnauthenticatedPlaceholder)
{
    LocalPlayer* player = SocialService::GetLocalPlayer();
    ASSERT_NE(player, nullptr);
    // A second read gives the same object, so callers may hold on to the player they received.
    EXPECT_EQ(SocialService::GetLocalPlayer(), player);
    EXPECT_FALSE(player->get_authenticated());
    EXPECT_EQ(VelmirStringToUTF8(player->get_id()), SocialTexts::kProfileID);
    EXPECT_EQ(VelmirStringToUTF8(player->get_userName()), SocialTexts::kProfileName);
    ASSERT_NE(player->get_friends(), nullptr);
    EXPECT_EQ(VelmirArrayGetLength(player->get_friends()), 0u);
    // The placeholder picture: one new 32 x 32 texture, made by the engine.
    ASSERT_NE(player->get_image(), nullptr);
    EXPECT_EQ(VelmirObjectGetClass(player->get_image()), KorvaEngine::GetCoreModuleClasses().texture2D);
    // The picture was read more than once above, yet a single creation is recorded: the texture is
    // made once and kept.
    EXPECT_EQ(s_CreatedTextures, (std::vector<std::string>{"32x32"}));

    // Signed in natively but never populated: the first read fills the record.
    s_Authenticated = true;
    // No sign-in answer was delivered here; turning the flag on is enough. The pointer taken
    // earlier also reports the signed-in state afterwards, so the record is filled in place and
    // not replaced by a new one.
    EXPECT_EQ(VelmirStringToUTF8(SocialService::GetLocalPlayer()->get_id()), "G:42");
    EXPECT_TRUE(player->get_authenticated());
}

// A refused call has three visible effects: its callback gets false before the call returns, one
// message is logged, and nothing arrives at the engine. Two refused calls therefore give two
// answers and two messages.
TEST_F(GameCenterModuleTest, SignedOutReportsAnswerFalseAtOnceAndReachNoBinding)
{
    SocialService::ReportScore(1234, VelmirStringNew("korva.total"), Success());
    SocialService::ReportProgress(VelmirStringNew("korva.first"), 100.0, Success());
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"false", "false"}));
    EXPECT_TRUE(s_NativeCalls.empty());
    EXPECT_EQ(LogTexts(),
              (std::vector<std::string>{SocialPlatformTexts::kMustAuthenticate, SocialPlatformTexts::kMustAuthenticate}));

    // Signed in, the same calls reach the engine and answer nothing themselves.
    SignIn();
    // Drops the two "false" answers from the signed-out half, so that the final check sees only
    // what the signed-in call adds.
    s_Answers.clear();
    SocialService::ReportScore(1234, VelmirStringNew("korva.total"), Success());
    EXPECT_EQ(s_NativeCalls, std::vector<std::string>{"ReportScore 1234 korva.total"});
    EXPECT_TRUE(s_Answers.empty());
}

// The caller gets an array of length 0 and not null, so a callback can read the length without a
// check even when nobody is signed in.
TEST_F(GameCenterModuleTest, SignedOutAchievementLoadsAnswerAnEmptyArray)
{
    Platform()->LoadAchievements(VelmirDelegateCreate(Classes().achievementProgressCallback, nullptr, s_TestProgress));
    EXPECT_EQ(s_Answers, std::vector<std::string>{"array 0"});
    EXPECT_TRUE(s_NativeCalls.empty());
}

TEST_F(GameCenterModuleTest, TheSignInAnswerPopulatesThePlayerEvenWithoutACallback)
{
    s_Authenticated = true;
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    // The static is read directly on purpose: GetLocalPlayer can fill the record itself, which
    // would hide a wrapper that had failed to do so.
    LocalPlayer* player = GameCenterPlatform::s_LocalPlayer;
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->get_authenticated());
    EXPECT_EQ(VelmirStringToUTF8(player->get_userName()), "Ada");
    EXPECT_EQ(VelmirStringToUTF8(player->get_id()), "G:42");
}

// There is one slot for the pending callback. Both requests reach the engine, but the second
// overwrites the slot, so the first caller is never answered.
TEST_F(GameCenterModuleTest, ASecondSignInBeforeTheAnswerReplacesTheFirstCallback)
{
    LocalPlayer* player = SocialService::GetLocalPlayer();
    player->Authenticate(Success());
    player->Authenticate(Success(s_TestSecondSuccess));
    EXPECT_EQ(s_NativeCalls, (std::vector<std::string>{"Authenticate", "Authenticate"}));
    s_Authenticated = true;
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    // The slot is emptied by the first answer. This second answer finds nothing to call, which is
    // why "second true" appears once.
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    EXPECT_EQ(s_Answers, std::vector<std::string>{"second true"});
}

TEST_F(GameCenterModuleTest, ANullSignInCallbackIsSkippedWhenTheAnswerArrives)
{
    SocialService::GetLocalPlayer()->Authenticate(nullptr);
    s_Authenticated = true;
    // The answer arrives with result 0 and an error text while the bindings report a signed-in
    // player. CatchManaged turns a managed raise into a value, so that its absence can be checked.
    std::optional<CoreModuleTests::Raised> raised =
        CatchManaged([] { GameCenterPlatform::AuthenticateCallbackWrapper(0, VelmirStringNew("GameCenter is not supported")); });
    EXPECT_FALSE(raised.has_value());
    EXPECT_EQ(GameCenterPlatform::s_AuthenticateCallback, nullptr);
    // The id is filled although the result was 0, because the sign-in state is taken from the
    // binding and not from the result argument.
    EXPECT_EQ(VelmirStringToUTF8(SocialService::GetLocalPlayer()->get_id()), "G:42");
}

// A new query holds an empty filter array, but the engine has to receive null in its place. The
// recorded range 1 10 is the query's default range.
TEST_F(GameCenterModuleTest, AQueryLoadWithAnEmptyUserFilterPassesNull)
{
    SignIn();
    LeaderboardQuery* query = Platform()->NewLeaderboardQuery();
    // Before the load no handle belongs to the query, so it counts as not loading; after it, one
    // handle is kept and FakeLoading's true comes through.
    EXPECT_FALSE(Platform()->GetLoading(query));
    Platform()->LoadScoresForQuery(query, Success());
    EXPECT_TRUE(s_UserFilterWasNull);
    EXPECT_EQ(s_NativeCalls.back(), "LoadScores unknown-leaderboard 1 10");
    EXPECT_TRUE(Platform()->GetLoading(query));
    EXPECT_EQ(GameCenterPlatform::s_LeaderboardHandles->_size, 1);

    // A foreign implementation of the query interface is refused.
    std::optional<CoreModuleTests::Raised> raised = CatchManaged([&] { Platform()->GetLoading(VelmirStringNew("not a query")); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.InvalidCastException");
}

TEST_F(GameCenterModuleTest, CachesKeepTheirArrayForTheSameSizeAndIgnoreOutsideIndices)
{
    GameCenterPlatform::ClearFriends(3);
    VelmirArray* friends = GameCenterPlatform::s_FriendCache;
    // Clearing to the same size keeps the array object, while clearing from 3 to 2 replaces it.
    // Code that holds the old array would then no longer see the cache.
    GameCenterPlatform::ClearFriends(3);
    EXPECT_EQ(GameCenterPlatform::s_FriendCache, friends);
    GameCenterPlatform::ClearFriends(2);
    EXPECT_NE(GameCenterPlatform::s_FriendCache, friends);

    GameCenterPlatform::ClearFriends(3);
    GameCenterPlatform::SetFriends(GcUserProfileData{VelmirStringNew("Bo"), VelmirStringNew("G:2"), 1, nullptr}, 0);
    GameCenterPlatform::SetFriendImage(nullptr, 5);
    EXPECT_EQ(LogTexts(),
              (std::vector<std::string>{SocialPlatformTexts::kUserImageIndexOutOfRange, SocialPlatformTexts::kUserImageIgnored}));
    // In a cache of three the valid indices are 0 to 2, so 3 is the first one outside. It is
    // logged and does not raise.
    GameCenterPlatform::SetFriends(GcUserProfileData{VelmirStringNew("Cy"), VelmirStringNew("G:3"), 0, nullptr}, 3);
    EXPECT_EQ(LogTexts().back(), SocialPlatformTexts::kProfileIndexOutOfRange);

    // The index failure of a description outside the cache is the runtime's.
    GameCenterPlatform::ClearAchievementDescriptions(1);
    // Here the cache has one entry, so index 1 is just outside. Unlike the friends above,
    // descriptions raise for such an index and do not log it.
    std::optional<CoreModuleTests::Raised> raised =
        CatchManaged([] { GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData{}, 1); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.IndexOutOfRangeException");
}

// The reset callback is not consumed by an answer, unlike the sign-in callback: one registration
// answers both triggers, in order, while the engine sees a single reset request.
TEST_F(GameCenterModuleTest, TheResetCallbackStaysAndRunsForEveryResult)
{
    Platform()->ResetAllAchievements(Success());
    GameCenterPlatform::TriggerResetAchievementCallback(true);
    GameCenterPlatform::TriggerResetAchievementCallback(false);
    EXPECT_EQ(s_Answers, (std::vector<std::string>{"true", "false"}));
    EXPECT_EQ(s_NativeCalls, std::vector<std::string>{"ResetAllAchievements"});
}
} // namespace
} // namespace GameCenterModuleTests
