// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Platform/iOS/DeviceProfile.h"

// Feeds KEY=VALUE text to DeviceProfile::Parse and checks both outcomes. Accepted text sets the
// fields it names in the caller's profile, and a bad line refuses the text with an error made of
// the given name, the line number and the reason.
TEST(DeviceProfile, DefaultsAreTheUsualScreenAndKeysOverrideThem)
{
    DeviceProfile profile;
    EXPECT_EQ(profile.screenWidth, 750);
    EXPECT_EQ(profile.model, "x86_64");
    std::string error;
    ASSERT_TRUE(DeviceProfile::Parse("d",
                                     "# a tablet\nSystemVersion=9.3.5\nScreenWidth=2048\nScreenHeight = 1536\nScreenScale=2\n"
                                     "MaximumFramesPerSecond=120\nIdiom=tablet\nModel=iPad6,11\nAppleLanguages=fi-FI, en\n"
                                     "AdvertisingFramework=1\nAdvertisingTrackingEnabled=1\nAdvertisingIdentifier=ABC\n",
                                     profile, error))
        << error;
    EXPECT_EQ(profile.systemVersion, "9.3.5");
    EXPECT_EQ(profile.screenHeight, 1536);
    EXPECT_EQ(profile.maximumFramesPerSecond, 120);
    EXPECT_EQ(profile.idiom, 1);
    EXPECT_EQ(profile.model, "iPad6,11");
    EXPECT_EQ(profile.languages, (std::vector<std::string>{"fi-FI", "en"}));
    EXPECT_TRUE(profile.advertisingFramework);
    EXPECT_EQ(profile.advertisingIdentifier, "ABC");
    // Parses into the profile that already holds two languages. An empty value must replace them
    // with an empty list, not keep them and not leave one empty string.
    ASSERT_TRUE(DeviceProfile::Parse("d", "AppleLanguages=\n", profile, error));
    EXPECT_TRUE(profile.languages.empty());
}

TEST(DeviceProfile, RefusesEachBadLineWithFileAndLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"ScreenWidth 750", "d:1: expected 'KEY=VALUE'"},
        {"\nScreenWidth=0", "d:2: 'ScreenWidth' must be a whole number of pixels from 1 to 16384, not '0'"},
        {"ScreenHeight=-5", "d:1: 'ScreenHeight' must be a whole number of pixels from 1 to 16384, not '-5'"},
        {"ScreenScale=0", "d:1: the screen scale must be a number above 0 and at most 8, not '0'"},
        {"ScreenScale=nan", "d:1: the screen scale must be a number above 0 and at most 8, not 'nan'"},
        {"MaximumFramesPerSecond=fast", "d:1: the maximum frame rate must be a whole number from 1 to 1000, not 'fast'"},
        {"Idiom=watch", "d:1: the idiom must be 'phone' or 'tablet', not 'watch'"},
        {"SystemVersion=eleven", "d:1: the system version must be dotted numbers, not 'eleven'"},
        {"Model=", "d:1: the model must not be empty"},
        {"AdvertisingFramework=yes", "d:1: 'AdvertisingFramework' must be 0 or 1, not 'yes'"},
        {"Colour=blue", "d:1: unknown key 'Colour'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A fresh profile for each case, so the width checked at the end is the default. The
        // ScreenWidth=0 case is the one that would show a value stored before it was checked.
        DeviceProfile profile;
        std::string error;
        EXPECT_FALSE(DeviceProfile::Parse("d", c.text, profile, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(profile.screenWidth, 750); // unchanged
    }
}
