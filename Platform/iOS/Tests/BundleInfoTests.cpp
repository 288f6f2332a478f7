// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/BundleInfo.h"

#include <gtest/gtest.h>

namespace
{
// Checks that lines of bundle text override the defaults field by field, and that a bundle that
// cannot be found still gives a full set of defaults.
TEST(BundleInfo, ReadsTheKeysAndKeepsDefaultsForTheMissingOnes)
{
    // Spaces around an equals sign are trimmed, while the one inside "Launch Screen" is kept; the
    // comment and the line without an equals sign do not stop the lines after them from being
    // read.
    const BundleInfo info = BundleInfo::Parse("# the game's bundle\n"
                                              "CFBundleIdentifier = com.example.stunts\n"
                                              "CFBundleShortVersionString=2.3\n"
                                              "a line without an equals sign\n"
                                              "UILaunchStoryboardName=Launch Screen\n");
    EXPECT_EQ(info.identifier, "com.example.stunts");
    EXPECT_EQ(info.shortVersion, "2.3");
    // No line sets the bundle version, so this is its default.
    EXPECT_EQ(info.bundleVersion, "1");
    EXPECT_EQ(info.launchStoryboardName, "Launch Screen");
    EXPECT_FALSE(info.executablePath.empty());
}

TEST(BundleInfo, AMissingFileGivesTheDefaults)
{
    const BundleInfo info = BundleInfo::Load("/nonexistent-bundle");
    EXPECT_EQ(info.identifier, "com.korva.game");
    EXPECT_EQ(info.shortVersion, "1.0");
    EXPECT_TRUE(info.launchStoryboardName.empty());
}
} // namespace
