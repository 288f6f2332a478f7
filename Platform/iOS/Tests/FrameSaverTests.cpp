// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/iOS/FrameSaver.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives the frame saver through its free functions and checks which presented frames are written
// and how a failure is reported. A selected number takes effect at once or, with a forwarder set,
// only when it is handed to ApplySavedFrameSelection; the next present then saves that frame and
// uses the selection up. These settings outlive a test, so the fixture puts them back.
int s_FrameSaverTestForwarded = -2;

void FrameSaverTestForward(int number)
{
    s_FrameSaverTestForwarded = number;
}

// Takes the place of reading the framebuffer: it fills 4 bytes for each pixel, so 4 * 2 * 4 = 32
// bytes for the frames saved here.
bool FrameSaverTestRead(uint8_t* pixels, int width, int height, void*)
{
    std::memset(pixels, 200, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return true;
}

class FrameSaverTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder =
            ::testing::TempDir() + "/korva-frame-saver-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
        // Files left by an earlier run could otherwise pass for frames saved by this one.
        std::filesystem::remove_all(m_Folder);
        // -2 means that the forwarder was not called; -1 would not do, as it is a number a
        // selection can carry.
        s_FrameSaverTestForwarded = -2;
    }
    void TearDown() override
    {
        SetSavedFrameSelectionForwarder(nullptr);
        SetFrameSavingSelectedOnly(false);
        // An empty folder name turns saving off, which is done before the folder itself is
        // removed.
        SetFrameSavingFolder(std::string());
        std::filesystem::remove_all(m_Folder);
    }

    std::string m_Folder;
};

TEST_F(FrameSaverTests, AForwardedSelectionAppliesWhereTheForwarderDeliversIt)
{
    SetFrameSavingFolder(m_Folder);
    SetFrameSavingSelectedOnly(true);
    SetSavedFrameSelectionForwarder(FrameSaverTestForward);
    SelectSavedFrame(5);
    // The test's forwarder only notes the number and passes nothing on, which leaves the selection
    // undelivered until the test applies it.
    EXPECT_EQ(s_FrameSaverTestForwarded, 5);
    EXPECT_FALSE(IsNextFrameSaved()) << "the selection has not reached the presenting thread yet";
    ApplySavedFrameSelection(5);
    ASSERT_TRUE(IsNextFrameSaved());
    SaveDisplayFrame(4, 2, FrameSaverTestRead, nullptr);
    EXPECT_FALSE(IsNextFrameSaved()) << "a present consumes the selection";
    EXPECT_EQ(GetSavedFrameCount(), 1);
    // The file is named after the selected number, padded to five digits, and not after the count
    // of saved frames, which is 1 here.
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/frame-00005.png"));
    SetFrameSavingFolder(std::string());
    EXPECT_FALSE(HasFrameSavingFailed());
}

TEST_F(FrameSaverTests, WithoutAForwarderASelectionAppliesAtOnce)
{
    SetFrameSavingFolder(m_Folder);
    SetFrameSavingSelectedOnly(true);
    SelectSavedFrame(3);
    EXPECT_EQ(s_FrameSaverTestForwarded, -2);
    EXPECT_TRUE(IsNextFrameSaved());
    // -1 takes back the selection of frame 3 before any present has used it.
    SelectSavedFrame(-1);
    EXPECT_FALSE(IsNextFrameSaved());
}

// A folder that cannot be made, or frames that cannot be written into it, are reported on one line however many
// frames are presented; the presents go on.
TEST_F(FrameSaverTests, AWriteFailureIsLoggedOnce)
{
    struct Case
    {
        const char* name;
        bool folderIsAFile; // else the folder exists and its first two frame names are taken by folders
        const char* error;
    };
    const Case cases[] = {
        {"a folder under a file cannot be made", true, "failed: cannot create the folder"},
        {"frames whose names are folders cannot be written", false, "failed: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first case leaves a plain file at the path where the second needs a folder, so each
        // case starts from nothing.
        std::filesystem::remove_all(m_Folder);
        std::string folder = m_Folder;
        if (c.folderIsAFile)
        {
            // No folder can be created beneath a regular file, whatever rights the user running
            // the test has.
            std::ofstream(m_Folder) << "not a folder";
            folder += "/frames";
        }
        else
        {
            // Selected-only saving is off here, so the two presents use the names of frames 0 and
            // 1, and a file cannot be opened for writing where a folder has its name.
            std::filesystem::create_directories(m_Folder + "/frame-00000.png");
            std::filesystem::create_directories(m_Folder + "/frame-00001.png");
        }
        // Capturing starts before the folder is set, so a failure reported at that point is caught
        // as well as one reported by a present.
        LogCapture log;
        SetFrameSavingFolder(folder);
        SaveDisplayFrame(4, 2, FrameSaverTestRead, nullptr);
        SaveDisplayFrame(4, 2, FrameSaverTestRead, nullptr);
        EXPECT_EQ(GetSavedFrameCount(), 0);
        SetFrameSavingFolder(std::string());
        EXPECT_TRUE(HasFrameSavingFailed()) << "the failure outlives the stop, for the run's exit code";
        const std::string text = log.Text();
        // This opening is the same whatever the reason for the failure, so the second search also
        // finds a repeated report that gives another reason.
        const std::string line = "Saving frames to '" + folder + "' ";
        const size_t first = text.find(line);
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "one line for both frames: " << text;
        EXPECT_NE(text.find(c.error, first), std::string::npos) << text;
    }
}
} // namespace
