// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/Version.h"

#include <gtest/gtest.h>

#include "Runtime/Testing/LogCapture.h"

// Pins down how Version text is parsed, compared and ordered, and what the build constants hold.
// The table test parses each row under its own log capture and checks five fields plus the logged
// message. The later tests lean on that parser, since they compare versions built from text.
// Rejected text still yields a Version holding the fields read before the bad character.
TEST(Version, ParseTable)
{
    struct VersionCase
    {
        const char* text;
        // Major, minor, revision, release type, release number. The letters a, b, f, p and x map
        // to types 0 to 4; text that ends before a letter expects 2, while an error there leaves
        // 0.
        int32_t fields[5];
        const char* error; // null when parsing succeeds silently
    };
    const VersionCase cases[] = {
        {"7.2.11f1", {7, 2, 11, 2, 1}, nullptr},
        {"7", {7, 0, 0, 2, 0}, nullptr},
        {"5.0.0a1", {5, 0, 0, 0, 1}, nullptr},
        {"5.0.0b3", {5, 0, 0, 1, 3}, nullptr},
        {"5.0.0p2", {5, 0, 0, 3, 2}, nullptr},
        {"7.2.11F1", {7, 2, 11, 2, 1}, nullptr},
        {"7.2.11x5", {7, 2, 11, 4, 0}, nullptr},
        {"7.2.11f1 (5a3c91e0d7b2)", {7, 2, 11, 2, 1}, nullptr},
        {"", {0, 0, 0, 2, 0}, nullptr},
        {"7,2", {7, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got ,"},
        {"7.2.11q1", {7, 2, 11, 0, 0}, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"v7", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"7.2.11fz", {7, 2, 11, 2, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got z"},
    };
    for (const VersionCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Must exist before the Version below, because parsing in the constructor is what writes
        // the log.
        LogCapture log;
        Version version(c.text);
        EXPECT_EQ(version.GetMajor(), c.fields[0]);
        EXPECT_EQ(version.GetMinor(), c.fields[1]);
        EXPECT_EQ(version.GetRevision(), c.fields[2]);
        EXPECT_EQ(version.GetReleaseType(), c.fields[3]);
        EXPECT_EQ(version.GetReleaseNumber(), c.fields[4]);
        if (c.error != nullptr)
            EXPECT_TRUE(log.Contains(c.error)) << log.Text();
        else
            EXPECT_EQ(log.Text(), "");
    }
}

// Default construction differs from parsing empty text, which gives release type 2 in the table
// above.
TEST(Version, DefaultIsAllZeros)
{
    Version version;
    EXPECT_EQ(version, Version("0.0.0a0"));
}

TEST(Version, OrdersByFieldsInSequence)
{
    EXPECT_TRUE(Version("5.0.0a1") < Version("5.0.0b1"));
    EXPECT_TRUE(Version("5.0.0b1") < Version("5.0.0f1"));
    EXPECT_TRUE(Version("5.0.0a1") < Version("5.0.0f1"));
    EXPECT_FALSE(Version("7.2.11f1") < Version("7.2.11f1"));
    EXPECT_TRUE(Version("7.2.11f1") < Version("7.2.11f2"));
    // The minor number decides before type and release number count: 2 < 3, although f9 exceeds
    // a1.
    EXPECT_TRUE(Version("7.2.11f9") < Version("7.3.0a1"));
    EXPECT_TRUE(Version("5.0.0a1") < Version("7.2.11f1"));
    EXPECT_FALSE(Version("7.2.11f1") < Version("5.0.0a1"));
}

TEST(Version, BuildConstants)
{
    EXPECT_STREQ(GetBuildBranch(), "7.2/release");
    EXPECT_STREQ(GetEngineVersionString(), "7.2.11f1 (5a3c91e0d7b2)");
    EXPECT_EQ(GetEngineVersion(), Version("7.2.11f1"));
    EXPECT_STREQ(kBuildBannerFormat, "Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'");
}
