// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/SmallInputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// A scratch folder with one regular file of ten bytes, one folder and one pipe in it.
class SmallInputFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the six X
        // characters in place.
        char pattern[] = "/tmp/korva-small-inputXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        std::FILE* file = std::fopen(Path("ten.txt").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("0123456789", file);
        // Closing flushes the buffered text; before that the file might still be empty on disk.
        std::fclose(file);
        ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
        // Nothing ever opens the pipe for writing, so a plain blocking open for reading would hang
        // the test.
        ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    }
    // The contents go first, because rmdir removes only an empty folder.
    void TearDown() override
    {
        std::remove(Path("ten.txt").c_str());
        rmdir(Path("folder").c_str());
        unlink(Path("pipe").c_str());
        rmdir(m_Folder.c_str());
    }
    std::string Path(const char* name) const { return m_Folder + "/" + name; }

    std::string m_Folder;
};
} // namespace

TEST_F(SmallInputFileTest, ReadsARegularFileUpToItsBound)
{
    std::string text;
    std::string error;
    // The bound is inclusive: ten bytes pass with a limit of 10, while the table below shows them
    // refused with a limit of 9.
    ASSERT_TRUE(ReadSmallInputFile(Path("ten.txt"), 10, &text, &error)) << error;
    EXPECT_EQ(text, "0123456789");
}

// Each refusal comes at once (a pipe with no writer included) and names the path.
TEST_F(SmallInputFileTest, RefusesWhatIsNotASmallRegularFileByName)
{
    const struct
    {
        const char* name;
        size_t maxBytes;
        const char* reason;
        // True only when the path names nothing. "ten.txt/below" fails because a parent is a
        // regular file, and that is not reported as missing.
        bool missing;
    } kCases[] = {
        {"folder", 1024, "is not a regular file", false},
        {"pipe", 1024, "is not a regular file", false},
        {"ten.txt", 9, "is too large (10 bytes, at most 9)", false},
        {"absent.txt", 1024, "cannot be read: No such file or directory", true},
        {"ten.txt/below", 1024, "cannot be read: Not a directory", false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that a refusal leaves the caller's text as it was.
        std::string text = "kept";
        std::string error;
        EXPECT_FALSE(ReadSmallInputFile(Path(c.name), c.maxBytes, &text, &error));
        EXPECT_EQ(error, "'" + Path(c.name) + "' " + c.reason);
        EXPECT_EQ(text, "kept");
        // The lower-level open must refuse the same cases and leave the file pointer null, so the
        // caller has nothing to close.
        SmallInputFile input;
        EXPECT_FALSE(OpenSmallInputFile(Path(c.name).c_str(), c.maxBytes, &input));
        EXPECT_EQ(input.file, nullptr);
        EXPECT_EQ(input.missing, c.missing);
    }
}

TEST_F(SmallInputFileTest, RefusesADeviceThatNeverEnds)
{
    std::string text;
    std::string error;
    // The device delivers bytes without end, so the kind of file has to decide, not the amount
    // read. The expected message names the kind, not the size.
    EXPECT_FALSE(ReadSmallInputFile("/dev/zero", 1024, &text, &error));
    EXPECT_EQ(error, "'/dev/zero' is not a regular file");
}
