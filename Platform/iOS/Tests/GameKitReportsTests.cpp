// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The local Game Center's record of reports: written when a report completes, read back by a later run, a bad
// line refused with its file and line, a failed write leaving the old file; and the data file's framework line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/iOS/GameKit.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace
{
class GameKitReportsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = std::filesystem::path(TestRunFolder()) /
                   (std::string("GameKitReports_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_Folder);
        m_Path = (m_Folder / "GameCenter" / "Reports.txt").string();
        GameKit::Get().Reset();
        GameKit::Get().SetReportFile(m_Path);
        ShellMainQueue::Get().Drain();
    }
    void TearDown() override
    {
        GameKit::Get().Reset();
        std::filesystem::remove_all(m_Folder);
    }
    std::vector<std::string> FileLines() const
    {
        std::vector<std::string> lines;
        std::ifstream file(m_Path);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }
    void ReportBoth()
    {
        GameKitScore score;
        score.leaderboardIdentifier = "korva.total";
        score.value = 1234;
        GameKit::Get().ReportScore(score, [](const GameKitError*) {});
        GameKitAchievement achievement;
        achievement.identifier = "korva.first";
        achievement.percentComplete = 100.0;
        GameKit::Get().ReportAchievements({achievement}, [](const GameKitError*) {});
    }

    std::filesystem::path m_Folder;
    std::string m_Path;
};

TEST_F(GameKitReportsTest, CompletedReportsAreRecordedAndReadBackByTheNextRun)
{
    ReportBoth();
    EXPECT_FALSE(std::filesystem::exists(m_Path)); // nothing is written before the completions run
    ShellMainQueue::Get().Drain();
    const std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("score korva\\.total 1234 [0-9]+"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("achievement korva\\.first 100 [0-9]+"))) << lines[1];
    EXPECT_FALSE(std::filesystem::exists(m_Path + ".tmp"));

    // The next run: a fresh GameKit reads the record and answers with it.
    GameKit::Get().Reset();
    GameKit::Get().SetReportFile(m_Path);
    std::string error;
    ASSERT_TRUE(GameKit::Get().LoadReportFile(error)) << error;
    EXPECT_EQ(GameKit::Get().GetReportRecord(), lines);
    ASSERT_EQ(GameKit::Get().GetScores()["korva.total"].size(), 1u);
    EXPECT_EQ(GameKit::Get().GetScores()["korva.total"][0].value, 1234);
    EXPECT_TRUE(GameKit::Get().GetAchievements()["korva.first"].completed);

    // A further report appends to what was read.
    GameKitScore score;
    score.leaderboardIdentifier = "korva.total";
    score.value = 99;
    GameKit::Get().ReportScore(score, [](const GameKitError*) {});
    ShellMainQueue::Get().Drain();
    ASSERT_EQ(FileLines().size(), 3u);
    EXPECT_EQ(FileLines()[1], lines[1]);
}

TEST_F(GameKitReportsTest, ABadLineIsRefusedWithFileAndLineAndTheRecordStaysEmpty)
{
    const struct
    {
        const char* text;
        std::string message;
    } cases[] = {
        {"score korva.total 12 100\nscore korva.total twelve 100\n", ":2: the score 'twelve' is not an integer"},
        {"achievement korva.first 100\n", ":1: expected 'score LEADERBOARD VALUE DATE' or 'achievement ID PERCENT DATE'"},
        {"medal korva.first 100 7\n", ":1: unknown report kind 'medal'"},
        {"achievement korva.first 100 yesterday\n", ":1: the date 'yesterday' is not a number"},
    };
    for (const auto& c : cases)
    {
        std::filesystem::create_directories(std::filesystem::path(m_Path).parent_path());
        std::ofstream(m_Path) << c.text;
        GameKit::Get().Reset();
        GameKit::Get().SetReportFile(m_Path);
        std::string error;
        EXPECT_FALSE(GameKit::Get().LoadReportFile(error));
        EXPECT_EQ(error, m_Path + c.message);
        EXPECT_TRUE(GameKit::Get().GetReportRecord().empty());
        EXPECT_TRUE(GameKit::Get().GetScores().empty());
        EXPECT_TRUE(GameKit::Get().GetAchievements().empty());
    }
}

TEST_F(GameKitReportsTest, AFailedWriteIsLoggedAndLeavesTheOldFile)
{
    std::filesystem::create_directories(std::filesystem::path(m_Path).parent_path());
    std::ofstream(m_Path) << "score korva.total 5 100\n";
    std::string error;
    ASSERT_TRUE(GameKit::Get().LoadReportFile(error)) << error;
    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(m_Path + ".tmp");
    testing::internal::CaptureStderr();
    ReportBoth();
    ShellMainQueue::Get().Drain();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("GameKit: the report record was not saved: cannot write '" + m_Path + ".tmp'"), std::string::npos) << log;
    EXPECT_EQ(FileLines(), std::vector<std::string>{"score korva.total 5 100"});

    // The next write carries the lines the failed one could not save.
    std::filesystem::remove_all(m_Path + ".tmp");
    GameKitScore score;
    score.leaderboardIdentifier = "korva.total";
    score.value = 6;
    GameKit::Get().ReportScore(score, [](const GameKitError*) {});
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(FileLines().size(), 4u);
}

TEST_F(GameKitReportsTest, TheDataFileCanSayTheFrameworkIsMissing)
{
    const std::string data = (m_Folder / "GameKit.txt").string();
    std::filesystem::create_directories(m_Folder);
    std::ofstream(data) << "framework 0\n";
    std::string error;
    ASSERT_TRUE(GameKit::Get().LoadDataFile(data, error)) << error;
    EXPECT_FALSE(GameKit::Get().LoadFramework(kGameKitFrameworkPath));
    std::ofstream(data) << "framework maybe\n";
    EXPECT_FALSE(GameKit::Get().LoadDataFile(data, error));
    EXPECT_EQ(error, data + ":1: expected 'local KEY VALUE', 'player ID FRIEND ALIAS' or 'framework 0|1'");
}
} // namespace
