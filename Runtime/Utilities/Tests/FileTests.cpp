// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/File/FilePathEntry.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/File.h"

using FileTest = FileTestFolder;

TEST_F(FileTest, ReadsAtAnOffsetOrSequentially)
{
    WriteFile("data", "0123456789");
    File file;
    ASSERT_TRUE(file.Open("data", kFileModeRead, 0));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetFileLength(), 10u);
    // Zeroed so that the three bytes read below are followed by a terminator for the string
    // comparison.
    char buffer[8] = {};
    EXPECT_EQ(file.Read(4, buffer, 3), 3u);
    EXPECT_STREQ(buffer, "456");
    // A read at an explicit offset also moves the position: 4 + 3 = 7. That leaves 3 of the 10
    // bytes for the next read, which asks for 5.
    EXPECT_EQ(file.GetPosition(), 7u);
    EXPECT_EQ(file.Read(buffer, 5), 3u); // continues at the accessor's offset, up to the end
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_EQ(file.Read(20, buffer, 0), 0u);
    // Even an empty read past the end of the file moves the position to its offset.
    EXPECT_EQ(file.GetPosition(), 20u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Read(buffer, 1), 0u);
}

TEST_F(FileTest, OpeningAgainReleasesThePreviousFile)
{
    WriteFile("a", "a");
    WriteFile("b", "bb");
    File file;
    ASSERT_TRUE(file.Open("a", kFileModeRead, 0));
    ASSERT_TRUE(file.Open(FilePathEntry(PathOf("b").c_str()), kFileModeRead, 0));
    // Length and position now belong to "b", with no Close in between.
    EXPECT_EQ(file.GetFileLength(), 2u);
    EXPECT_EQ(file.GetPosition(), 0u);
}

TEST_F(FileTest, RetryFlagStillFailsOnAFileThatNeverOpens)
{
    File file;
    EXPECT_FALSE(file.Open("never", kFileModeRead, File::kOpenFlagRetry));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open("never", kFileModeRead, File::kOpenFlagNone));
    // Closing a file that never opened counts as success.
    EXPECT_TRUE(file.Close());
}
