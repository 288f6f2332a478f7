// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The social API over the real Game Center bindings and wrappers: signing in on a device without Game Center
// answers at once with the platform's text, and a leaderboard without a native load disposes quietly.
#include "Runtime/Misc/GameCenterBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialPlatform.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Platform/iOS/GameKit.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture2DBindings.h"
#include "Runtime/Misc/GameCenter.h"
#include "Runtime/Misc/GameCenterScores.h"
#include "Runtime/Shaders/GraphicsBindings.h"

namespace
{
using namespace KorvaEngine::SocialPlatforms;

// Drives the managed social classes and records what the script side receives. Static native
// functions are registered as methods of a small test class, wrapped in delegates and passed as
// callbacks; they flatten their arguments into strings in file-level vectors, which the tests
// compare whole. A test sets up the GameKit singleton, signs in, starts a load, and then
// alternates between draining the main queue and running queued callbacks until the results have
// arrived. The fixture resets that shared state before and after each test.
std::vector<std::string> s_SignInAnswers;

// The flag and the text become one string, such as "false GameCenter is not supported". A missing
// error is written as "null", which keeps it apart from an empty one.
void RecordSignIn(bool success, VelmirString* error)
{
    s_SignInAnswers.push_back(std::string(success ? "true " : "false ") +
                              (error != nullptr ? VelmirStringToUTF8(error) : "null"));
}

// The texts of the achievement records a script received, one per record.
std::vector<std::string> s_Received;

std::string Text(VelmirString* text)
{
    return text != nullptr ? VelmirStringToUTF8(text) : "null";
}

// Joins id, title, achieved text, unachieved text, hidden and points with bars, in that order. The
// boolean is printed as 0 or 1.
void RecordDescriptions(VelmirArray* descriptions)
{
    for (uintptr_t i = 0; i < VelmirArrayGetLength(descriptions); ++i)
    {
        // The array holds references, so the element size is that of a pointer and the address
        // found is that of a slot, which is read once more to reach the object.
        AchievementInfo* info = *static_cast<AchievementInfo**>(VelmirArrayAddressAt(descriptions, sizeof(void*), i));
        s_Received.push_back(Text(info->get_id()) + "|" + Text(info->get_title()) + "|" + Text(info->get_achievedDescription()) +
                             "|" + Text(info->get_unachievedDescription()) + "|" + std::to_string(info->get_hidden()) + "|" +
                             std::to_string(info->get_points()));
    }
}

// std::to_string prints the percentage with six decimals, so 40 becomes "40.000000". The last
// field is not the date but whether it equals the fixed second 1700000000, which keeps the
// expected text free of date formatting.
void RecordAchievements(VelmirArray* achievements)
{
    for (uintptr_t i = 0; i < VelmirArrayGetLength(achievements); ++i)
    {
        AchievementProgress* progress = *static_cast<AchievementProgress**>(VelmirArrayAddressAt(achievements, sizeof(void*), i));
        s_Received.push_back(Text(progress->get_id()) + "|" + std::to_string(progress->get_percentCompleted()) + "|" +
                             std::to_string(progress->get_completed()) + "|" + std::to_string(progress->get_hidden()) + "|" +
                             std::to_string(progress->get_lastReportedDate() == DateFromUnixSeconds(1700000000.0)));
    }
}

// Filled while the test assembly loads, so they can be used only after SetUp has opened it.
const VelmirMethod* s_RecordSignIn = nullptr;
const VelmirMethod* s_RecordDescriptions = nullptr;
const VelmirMethod* s_RecordAchievements = nullptr;

// The callbacks take typed one-dimensional arrays, so their parameter types are built from the
// element class.
const VelmirType* ArrayOf(VelmirClass* element)
{
    return VelmirClassGetType(VelmirArrayClassGet(element, 1));
}

void LoadGameCenterBindingTestTypes(VelmirImage* image)
{
    // The module is opened first because its classes are needed below for the parameter types of
    // the callbacks.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kGameCenterModuleAssembly);
    const KorvaEngine::GameCenterModuleClasses& classes = KorvaEngine::GetGameCenterModuleClasses();
    VelmirClassBuilder builder(
        VelmirImageAddClass(image, {.nameSpace = "GameCenterBindingTests", .name = "Callbacks", .size = 16}));
    builder.Method<&RecordSignIn>(
        "SignIn", VelmirCorlibType(kVelmirCorlibVoid),
        {{VelmirCorlibType(kVelmirCorlibBoolean), "success"}, {VelmirCorlibType(kVelmirCorlibString), "error"}},
        kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
    // Must be read before the next Method call, after which the builder's last method is a
    // different one.
    s_RecordSignIn = builder.GetLastMethod();
    // The parameter is an array of achievement infos, matching the cast that RecordDescriptions
    // makes on each slot.
    builder.Method<&RecordDescriptions>("Descriptions", VelmirCorlibType(kVelmirCorlibVoid),
                                        {{ArrayOf(classes.achievementInfo), "descriptions"}},
                                        kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
    s_RecordDescriptions = builder.GetLastMethod();
    builder.Method<&RecordAchievements>("Achievements", VelmirCorlibType(kVelmirCorlibVoid),
                                        {{ArrayOf(classes.achievementProgress), "achievements"}},
                                        kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
    s_RecordAchievements = builder.GetLastMethod();
}

class GameCenterBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs for each test, but the test assembly is to be registered once per process,
        // hence a static local.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("GameCenterBindingTests.dll", &LoadGameCenterBindingTestTypes);
            registered = true;
        }
        KorvaEngine::RegisterGameCenterModuleAssembly();
        RegisterGameCenterBindings();
        // The local player's placeholder picture is a script texture made by the engine.
        RegisterGraphicsBindings();
        RegisterTexture2DBindings();
        // All registrations come before this point, and the assemblies are opened by name only
        // once the domain exists.
        VelmirDomain* domain = VelmirInitializeRootDomain("GameCenterBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kGameCenterModuleAssembly), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, "GameCenterBindingTests.dll"), nullptr);
        ResetGameCenter();
        ResetGameCenterScores();
        GameKit::Get().Reset();
        SetGameCenterInvoker(nullptr);
        // Possible only now: the class comes from the module opened above.
        SetGameCenterPlatformClass(KorvaEngine::GetGameCenterModuleClasses().gameCenterPlatform);
        s_SignInAnswers.clear();
        s_Received.clear();
        // Taken at the end of SetUp, so textures that exist by now, whoever made them, are left
        // alone by TearDown.
        FindAllObjectsOfType(TypeOf<Texture2D>(), m_TexturesBefore, true);
    }
    void TearDown() override
    {
        // Work still queued runs before the state it may use is reset.
        ShellMainQueue::Get().Drain();
        ResetGameCenter();
        ResetGameCenterScores();
        GameKit::Get().Reset();
        // Sign-ins make placeholder user images: free the ones this test made, whatever runs after it.
        dynamic_array<Object*> textures(kMemDynamicArray);
        // Comparing with the snapshot by pointer finds the new textures: with A and B before and
        // A, B and C now, only C is deleted.
        FindAllObjectsOfType(TypeOf<Texture2D>(), textures, true);
        for (Object* texture : textures)
            if (std::find(m_TexturesBefore.begin(), m_TexturesBefore.end(), texture) == m_TexturesBefore.end())
                DeleteObjectInstance(texture);
        // Comes after the textures are deleted, so the runtime is still up while they go.
        VelmirRuntimeShutdown();
    }

    dynamic_array<Object*> m_TexturesBefore{kMemDynamicArray};
};

TEST_F(GameCenterBindingsTest, SigningInWithoutGameCenterAnswersAtOnceWithThePlatformText)
{
    // Set before signing in, since the sign-in has to meet the missing framework.
    GameKit::Get().SetFrameworkPresent(false);
    GameCenter::GameCenterPlatform* platform = ActiveSocialPlatform::get_Instance();
    // The delegate has no target object because the recorded method is static.
    platform->AuthenticateWithError(
        SocialService::GetLocalPlayer(),
        VelmirDelegateCreate(KorvaEngine::GetGameCenterModuleClasses().authenticationCallback, nullptr, s_RecordSignIn));
    // Nothing is drained before this check, so the answer must have been given during the call
    // itself. The vector also proves that it was given once.
    EXPECT_EQ(s_SignInAnswers, std::vector<std::string>{"false GameCenter is not supported"});
    EXPECT_FALSE(SocialService::GetLocalPlayer()->get_authenticated());
}

TEST_F(GameCenterBindingsTest, AQueryLoadFillsTheQueryThroughItsHandle)
{
    GameKit::Get().GetLocalPlayer().authenticated = true;
    // The score of 900 belongs to another player and 400 to the local one, so the best score
    // cannot be mistaken for the local player's own.
    for (int64_t value : {900, 400})
    {
        GameKitScore score;
        score.leaderboardIdentifier = "korva.total";
        score.value = value;
        score.playerID = value == 900 ? "G:8" : GameKit::Get().GetLocalPlayer().playerID;
        GameKit::Get().GetScores()["korva.total"].push_back(score);
    }
    GameCenter::GameCenterPlatform* platform = ActiveSocialPlatform::get_Instance();
    // No callback is needed here; the assertion on the next line checks the signed-in state
    // directly.
    platform->AuthenticateWithError(SocialService::GetLocalPlayer(), nullptr);
    ASSERT_TRUE(SocialService::GetLocalPlayer()->get_authenticated());
    LeaderboardQuery* query = platform->NewLeaderboardQuery();
    query->set_id(VelmirStringNew("korva.total"));
    // Also without a callback: the results are expected in the query object itself.
    platform->LoadScoresForQuery(query, nullptr);
    // Each round drains the shell's queue and then runs queued script callbacks, in that order, so
    // a result delivered by the drain can be handed on in the same round. The fixed bound makes a
    // load that never finishes fail the checks instead of hanging.
    for (int frame = 0; frame < 4; ++frame)
    {
        ShellMainQueue::Get().Drain();
        ExecuteQueuedGameCenterCallback();
    }
    // Stops the test here if no scores arrived, before the length of a null array is asked for.
    ASSERT_NE(query->m_Scores, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(query->m_Scores), 2u);
    EXPECT_EQ(query->m_MaxRange, 2u);
    EXPECT_EQ(VelmirStringToUTF8(query->m_Title), "Leaderboard korva.total");
    // 400 shows that the local player was matched by player identifier and not by rank.
    EXPECT_EQ(query->m_LocalUserScore->get_value(), 400);
    EXPECT_FALSE(platform->GetLoading(query));
}

TEST_F(GameCenterBindingsTest, ALeaderboardWithoutANativeLoadDisposesQuietly)
{
    GameCenter::GcLeaderboard* handle =
        static_cast<GameCenter::GcLeaderboard*>(VelmirObjectNew(KorvaEngine::GetGameCenterModuleClasses().gcLeaderboard));
    // Creating the object and constructing it are separate steps. Only a query is passed in and no
    // load is started, so Dispose meets a handle without native work.
    handle->Construct(ActiveSocialPlatform::get_Instance()->NewLeaderboardQuery());
    EXPECT_FALSE(handle->Loading());
    handle->Dispose();
    EXPECT_EQ(handle->m_Handle, nullptr);
}

TEST_F(GameCenterBindingsTest, AchievementRecordsReachTheScriptWithEveryField)
{
    GameKit& gameKit = GameKit::Get();
    gameKit.GetLocalPlayer().authenticated = true;
    // Each text differs from the others, so two swapped fields would change the expected string.
    GameKitAchievementDescription description;
    description.identifier = "korva.landing";
    description.title = "Soft Landing";
    description.achievedDescription = "Landed";
    description.unachievedDescription = "Land once";
    description.hidden = true;
    description.maximumPoints = 25;
    gameKit.GetDescriptions().push_back(description);
    // 40.0 is the percentage, followed by completed as false and hidden as true, which gives
    // "40.000000|0|1". The time ends in .6, yet the record must equal 1700000000 exactly: the
    // fraction is dropped, as rounding would give 1700000001.
    gameKit.GetAchievements()["korva.landing"] = GameKitAchievement{"korva.landing", 40.0, false, true, 1700000000.6, false};

    GameCenter::GameCenterPlatform* platform = ActiveSocialPlatform::get_Instance();
    platform->AuthenticateWithError(SocialService::GetLocalPlayer(), nullptr);
    ASSERT_TRUE(SocialService::GetLocalPlayer()->get_authenticated());
    const KorvaEngine::GameCenterModuleClasses& classes = KorvaEngine::GetGameCenterModuleClasses();
    // Both loads are started before either is waited for, and both recorders append to s_Received.
    platform->LoadAchievementDescriptions(VelmirDelegateCreate(classes.achievementInfoCallback, nullptr, s_RecordDescriptions));
    platform->LoadAchievements(VelmirDelegateCreate(classes.achievementProgressCallback, nullptr, s_RecordAchievements));
    for (int frame = 0; frame < 4; ++frame)
    {
        ShellMainQueue::Get().Drain();
        ExecuteQueuedGameCenterCallback();
    }
    // Order matters in this comparison: the achievement arrives first although the descriptions
    // were requested first.
    EXPECT_EQ(s_Received,
              (std::vector<std::string>{"korva.landing|40.000000|0|1|1", "korva.landing|Soft Landing|Landed|Land once|1|25"}));
}
} // namespace
