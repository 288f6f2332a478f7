// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Platform/iOS/FrameSaver.h"

namespace
{
int s_FrameSaverTestForwarded = -2;

void FrameSaverTestForward(int number)
{
    s_FrameSaverTestForwarded = number;
}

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
        std::filesystem::remove_all(m_Folder);
        s_FrameSaverTestForwarded = -2;
    }
    void TearDown() override
    {
        SetSavedFrameSelectionForwarder(nullptr);
        SetFrameSavingSelectedOnly(false);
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
    EXPECT_EQ(s_FrameSaverTestForwarded, 5);
    EXPECT_FALSE(IsNextFrameSaved()) << "the selection has not reached the presenting thread yet";
    ApplySavedFrameSelection(5);
    ASSERT_TRUE(IsNextFrameSaved());
    SaveDisplayFrame(4, 2, FrameSaverTestRead, nullptr);
    EXPECT_FALSE(IsNextFrameSaved()) << "a present consumes the selection";
    EXPECT_EQ(GetSavedFrameCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/frame-00005.png"));
}

TEST_F(FrameSaverTests, WithoutAForwarderASelectionAppliesAtOnce)
{
    SetFrameSavingFolder(m_Folder);
    SetFrameSavingSelectedOnly(true);
    SelectSavedFrame(3);
    EXPECT_EQ(s_FrameSaverTestForwarded, -2);
    EXPECT_TRUE(IsNextFrameSaved());
    SelectSavedFrame(-1);
    EXPECT_FALSE(IsNextFrameSaved());
}
} // namespace
