// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Game Center service over the social API, with the world's platform bindings: sign-in once, the two score
// reports, achievements reported once, and the leaderboard screen behind a sign-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/Game/GameCenterService.h"
#include "Managed/Game/Level.h"
#include "Managed/Game/SaveData.h"
#include "Managed/Game/Tests/GameTestWorld.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Testing/LogCapture.h"

namespace GameTests
{
namespace
{
using KorvaGame::GameCenterService;
using Calls = std::vector<std::string>;

// Drives the service against the world's fake social platform: a test calls the service, gives the
// platform's answers itself and compares the recorded calls. Save data is initialised before each
// test, because the score test fills its levels. A sign-in takes two steps, the request and then
// SocialSignInAnswer, so a test can look at the state between them.
class GameCenterServiceTest : public GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        KorvaGame::SaveDataLoader::Initialize();
    }
    // Leaves the service signed in with an empty call list, so the expectations that follow count
    // only later calls.
    void SignIn()
    {
        LogCapture log;
        GameCenterService::Authenticate();
        SocialSignInAnswer(true);
        SocialCalls().clear();
    }
};

TEST_F(GameCenterServiceTest, ASecondSignInAfterSuccessDoesNothing)
{
    LogCapture log;
    GameCenterService::Authenticate();
    EXPECT_EQ(SocialCalls(), Calls{"authenticate"});
    SocialSignInAnswer(true);
    EXPECT_EQ(SocialCalls(), (Calls{"authenticate", "banner"})) << "success turns the achievement banner on";
    GameCenterService::Authenticate();
    EXPECT_EQ(SocialCalls().size(), 2u);
    EXPECT_TRUE(log.Contains("Korva.Game: Game Center sign-in succeeded")) << log.Text();
}

TEST_F(GameCenterServiceTest, ScoresGoToTheTotalAndTheLevelBoardAsA64BitSum)
{
    KorvaGame::SaveData* save = KorvaGame::SaveDataLoader::data;
    GameCenterService::ReportScores();
    EXPECT_TRUE(SocialCalls().empty()) << "signed out: nothing, and nothing kept";
    SignIn();
    // One value of two billion fits in a signed 32-bit integer but two do not, so the expected
    // 16000000000 over eight levels shows that the sum is 64-bit.
    for (KorvaGame::LevelRecord& level : save->levels)
        level.bestScore = 2000000000;
    // The level board gets bestScoreAlt, not bestScore, and level index 7 belongs to the board
    // that ends in level8.
    save->levels[7].bestScoreAlt = 4321;
    KorvaGame::LevelManager::levelIndex = 7;
    EXPECT_EQ(GameCenterService::TotalBest(), 16000000000LL);
    GameCenterService::ReportScores();
    EXPECT_EQ(SocialCalls(), (Calls{"score 16000000000 korva.leaderboard.total", "score 4321 korva.leaderboard.level8"}));
    // Two reports are waiting, one for each board. The return value only says that a callback was
    // there to answer.
    EXPECT_TRUE(SocialAnswer(false)) << "results are ignored";
    EXPECT_TRUE(SocialAnswer(true));
}

TEST_F(GameCenterServiceTest, AnAchievementIsReportedUntilOneReportSucceeds)
{
    VelmirString* id = VelmirStringNew("korva.achievement.level5");
    GameCenterService::ReportAchievement(id);
    EXPECT_TRUE(SocialCalls().empty()) << "signed out";
    SignIn();
    GameCenterService::ReportAchievement(id);
    EXPECT_EQ(SocialCalls(), Calls{"progress korva.achievement.level5"});
    // A callback must be waiting here, or the storage check below would prove nothing.
    ASSERT_TRUE(SocialAnswer(false));
    EXPECT_EQ(Stored().count("korva.achievement.level5"), 0u) << "a failure stores nothing";
    GameCenterService::ReportAchievement(id);
    EXPECT_EQ(SocialCalls().size(), 2u) << "reported again";
    ASSERT_TRUE(SocialAnswer(true));
    EXPECT_EQ(Stored()["korva.achievement.level5"], 1);
    GameCenterService::ReportAchievement(id);
    EXPECT_EQ(SocialCalls().size(), 2u) << "never again";
}

TEST_F(GameCenterServiceTest, AStoredAchievementIsNotReportedEvenOnAFreshSignIn)
{
    // The stored value alone marks the id as done, since no report has run in this test.
    Stored()["korva.achievement.triple10"] = 1;
    SignIn();
    GameCenterService::ReportAchievement(VelmirStringNew("korva.achievement.triple10"));
    EXPECT_TRUE(SocialCalls().empty());
}

TEST_F(GameCenterServiceTest, TheLeaderboardOpensOnlyAfterASuccessfulSignIn)
{
    LogCapture log;
    GameCenterService::ShowLeaderboard();
    EXPECT_EQ(SocialCalls(), Calls{"authenticate"});
    SocialSignInAnswer(false);
    EXPECT_EQ(SocialCalls(), Calls{"authenticate"}) << "a failed sign-in opens nothing";
    GameCenterService::ShowLeaderboard();
    SocialSignInAnswer(true);
    // The screen was asked for twice but opens once, for the request whose sign-in succeeded. No
    // banner call is expected on this path.
    EXPECT_EQ(SocialCalls(), (Calls{"authenticate", "authenticate", "leaderboard"}));
    GameCenterService::ShowLeaderboard();
    EXPECT_EQ(SocialCalls().back(), "leaderboard");
    EXPECT_EQ(SocialCalls().size(), 4u) << "signed in: at once";
}
} // namespace
} // namespace GameTests
