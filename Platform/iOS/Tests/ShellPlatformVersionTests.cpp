// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Platform/iOS/ShellPlatformVersion.h"

// Compares dotted version texts, checks the flags derived from a system version, and reads from a
// process status file whether a tracer is attached. InitPlatformVersionFlags fills flags that the
// whole process shares, and GetPlatformVersionFlags and IsSystemVersionAtLeast answer from them,
// so it has to run before either is asked. The tracer query takes the file's path, which lets the
// test hand it files of its own.
TEST(ShellPlatformVersion, ComparesComponentsAsNumbers)
{
    struct Case
    {
        const char* left;
        const char* right;
        int sign;
    };
    const Case cases[] = {
        {"9.3.5", "9.1", 1},                                           // a third component above an equal start
        {"10.0", "10.1", -1},                                          // not a text comparison: "10.0" < "10.1"
        {"10.0", "9.3", 1},                                            // 10 > 9 although '1' < '9'
        {"11", "11.0", 0},                                             // a missing component counts as 0
        {"11.0", "11.0", 0},  {"8.1.0", "8.2", -1}, {"x.2", "0.2", 0}, // a component that is no number counts as 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        const int result = CompareVersionNumbers(c.left, c.right);
        // Only the sign of the result counts, not its size. The expression brings any int down to
        // -1, 0 or 1: a result of 7 gives 1 - 0 = 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST(ShellPlatformVersion, FlagsFollowTheSystemVersion)
{
    struct Case
    {
        const char* system;
        ShellSystemVersion highestTrue; // every flag above it is false
    };
    // A system version between two known ones gets the flags up to the lower one: 9.3.5 reaches
    // 9.1, and 10.3.4 reaches 10.3.
    const Case cases[] = {
        {"11.0", kSystemVersion11_0},
        {"9.3.5", kSystemVersion9_1},
        {"11.2", kSystemVersion11_2},
        {"10.3.4", kSystemVersion10_3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.system);
        InitPlatformVersionFlags(c.system);
        const PlatformVersionFlags& flags = GetPlatformVersionFlags();
        for (bool early : flags.earlyVersions)
            EXPECT_TRUE(early);
        for (int i = 0; i < kSystemVersionCount; ++i)
        {
            SCOPED_TRACE(GetSystemVersionLiteral(static_cast<ShellSystemVersion>(i)));
            // This relies on the enumerators rising with the version, so that one index splits the
            // true flags from the false ones. A new enumerator has to be put in at its place in
            // that order.
            EXPECT_EQ(flags.atLeast[i], i <= c.highestTrue);
            EXPECT_EQ(IsSystemVersionAtLeast(static_cast<ShellSystemVersion>(i)), i <= c.highestTrue);
        }
    }
    // Leaves the shared flags at 11.0 for later tests, not at the last case's 10.3.4.
    InitPlatformVersionFlags("11.0");
}

TEST(ShellPlatformVersion, ReadsTheTracerFromTheStatusFile)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "ShellPlatformVersionTests";
    std::filesystem::create_directories(folder);
    struct Case
    {
        const char* name;
        const char* contents;
        bool readable;
        bool traced;
    };
    // On Linux a TracerPid of 0 means that no process is tracing. A file without the line or
    // without its number makes the query fail, which is a different answer from "not traced".
    const Case cases[] = {
        {"untraced", "Name:\tkorva\nTracerPid:\t0\nUid:\t1000\n", true, false},
        {"traced", "Name:\tkorva\nTracerPid:\t4242\n", true, true},
        {"no tracer line", "Name:\tkorva\n", false, false},
        {"tracer without number", "TracerPid:\t\n", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / "status").string();
        // The cases share one path; opening with "w" empties the file, so nothing of the previous
        // case stays in it.
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(c.contents, file);
        std::fclose(file);
        // Starts as the opposite of the expected answer, so a query that returns true without
        // storing anything fails the check.
        bool traced = !c.traced;
        EXPECT_EQ(QueryProcessTraced(path.c_str(), &traced), c.readable);
        if (c.readable)
        {
            EXPECT_EQ(traced, c.traced);
        }
    }
    bool traced = false;
    EXPECT_FALSE(QueryProcessTraced((folder / "missing").string().c_str(), &traced));
    // The test process itself answers.
    EXPECT_TRUE(QueryProcessTraced("/proc/self/status", &traced));
    std::filesystem::remove_all(folder);
}
