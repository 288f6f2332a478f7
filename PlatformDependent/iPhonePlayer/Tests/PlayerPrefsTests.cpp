// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Platform/iOS/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// The standard store is made once per process, under the output folder set when it is first used: point that
// folder into the run's scratch folder (removed when the process exits) before any test touches the preferences.
class PlayerPrefsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = std::string(TestRunFolder()) + "PlayerPrefsTests";
        SetPlayerOutputFolder(folder.c_str());
        // The first use of the standard store, so the output folder has to be set above it. The
        // path is kept so that tests can open the same file again.
        s_Path = UserDefaults::Standard().GetFilePath();
    }
    static std::string s_Path;
};
std::string PlayerPrefsTest::s_Path;

core::string S(const char* text)
{
    return core::string(text);
}

TEST_F(PlayerPrefsTest, TheStoreLivesInTheOutputFolder)
{
    EXPECT_EQ(s_Path, std::string(GetPlayerOutputFolder().c_str()) + "/Library/Preferences/UserDefaults.txt");
}

TEST_F(PlayerPrefsTest, EveryAtSignOfAKeyBecomesAnUnderscore)
{
    EXPECT_EQ(PlayerPrefsMapKey(S("a@b@@c")), S("a_b__c"));
    EXPECT_EQ(PlayerPrefsMapKey(S("Plain Key.1")), S("Plain Key.1"));
    // Written under one spelling and read under the other, which shows that both setting and
    // getting map the key. "level@1" and "level_1" are therefore one record.
    EXPECT_TRUE(PlayerPrefsSetInt(S("level@1"), 5));
    EXPECT_EQ(PlayerPrefsGetInt(S("level_1"), 0), 5);
    EXPECT_TRUE(PlayerPrefsSetString(S("name_x"), S("Ann")));
    EXPECT_EQ(PlayerPrefsGetString(S("name@x"), S("")), S("Ann"));
}

TEST_F(PlayerPrefsTest, ARecordOfAnotherKindAnswersTheDefault)
{
    PlayerPrefsSetString(S("TextKey"), S("12"));
    PlayerPrefsSetInt(S("IntKey"), 12);
    // Written straight to the store to get a real number there. It is not rounded to 3 for an
    // integer request but answers the default, like the text "12" does.
    UserDefaults::Standard().SetReal("RealKey", 3.75);
    EXPECT_EQ(PlayerPrefsGetInt(S("TextKey"), -1), -1);
    EXPECT_EQ(PlayerPrefsGetString(S("IntKey"), S("none")), S("none"));
    EXPECT_EQ(PlayerPrefsGetInt(S("RealKey"), -1), -1);
    EXPECT_EQ(PlayerPrefsGetString(S("RealKey"), S("none")), S("none"));
    EXPECT_EQ(PlayerPrefsGetInt(S("MissingKey"), 42), 42);
    EXPECT_EQ(PlayerPrefsGetString(S("MissingKey"), S("d")), S("d"));
}

TEST_F(PlayerPrefsTest, WideIntegersAreReadThroughThe32BitConversion)
{
    // Conversion keeps the low 32 bits: 2^32 + 7 leaves 7, and INT32_MAX + 1 has only the top bit
    // set, which reads as INT32_MIN. Neither is clamped or replaced by the default.
    UserDefaults::Standard().SetInteger("Wide", (int64_t(1) << 32) + 7);
    UserDefaults::Standard().SetInteger("Above", int64_t(INT32_MAX) + 1);
    EXPECT_EQ(PlayerPrefsGetInt(S("Wide"), 0), 7);
    EXPECT_EQ(PlayerPrefsGetInt(S("Above"), 0), INT32_MIN);
}

TEST_F(PlayerPrefsTest, ValuesReachTheFileAtSyncAndReadBack)
{
    PlayerPrefsSetInt(S("Stars@3"), 3);
    PlayerPrefsSetInt(S("Negative"), INT32_MIN);
    PlayerPrefsSetString(S("Player"), S("J\xC3\xBCrgen"));
    // Setting a value changes memory and marks the store dirty; the sync writes the file and
    // clears the mark.
    EXPECT_TRUE(UserDefaults::Standard().IsDirty());
    PlayerPrefsSync();
    EXPECT_FALSE(UserDefaults::Standard().IsDirty());

    // A second store on the same path reads the file itself, so these values come from disk and
    // not from the shared object. The key is looked up in its mapped form, since the store knows
    // nothing of the '@' spelling.
    UserDefaults reloaded(s_Path);
    EXPECT_EQ(reloaded.Get("Stars_3").integer, 3);
    EXPECT_EQ(reloaded.Get("Negative").integer, INT32_MIN);
    EXPECT_EQ(reloaded.Get("Player").text, "J\xC3\xBCrgen");

    PlayerPrefsSetInt(S("Stars@3"), 2);
    // Still the old 3: the new value is in memory alone until the next sync, after which a fresh
    // store reads 2.
    EXPECT_EQ(UserDefaults(s_Path).Get("Stars_3").integer, 3);
    PlayerPrefsSync();
    EXPECT_EQ(UserDefaults(s_Path).Get("Stars_3").integer, 2);
}
} // namespace
