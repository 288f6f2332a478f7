// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Modules/PlayerPreferences.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Checks the replaceable hooks behind the integer player preferences: a reader, a writer and a
// keeper of damaged copies. The test hooks below answer from a fixed key or record their arguments
// in static variables, which the fixture resets before each test. Each test installs the hooks it
// needs, calls the public functions and compares the answers with the recorded values, also after
// the hooks are removed.
int32_t PlayerPreferencesTestReader(const core::string& key, int32_t defaultValue)
{
    return key == "Answer" ? 42 : defaultValue;
}

// Static because the hooks are plain functions and have no object in which to record their calls.
core::string s_PlayerPreferencesWrittenKey;
int32_t s_PlayerPreferencesWrittenValue = 0;
int s_PlayerPreferencesKeptCopies = 0;

bool PlayerPreferencesTestWriter(const core::string& key, int32_t value)
{
    s_PlayerPreferencesWrittenKey = key;
    s_PlayerPreferencesWrittenValue = value;
    return true;
}

void PlayerPreferencesTestKeeper()
{
    ++s_PlayerPreferencesKeptCopies;
}

class PlayerPreferencesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_PlayerPreferencesWrittenKey = core::string();
        s_PlayerPreferencesWrittenValue = 0;
        s_PlayerPreferencesKeptCopies = 0;
    }
    // The hooks are process-wide, so they are removed even when a test leaves one installed; the
    // next test then starts without them.
    void TearDown() override
    {
        SetPlayerPreferenceIntReader(nullptr);
        SetPlayerPreferenceIntWriter(nullptr);
        SetPlayerPreferenceDamagedCopyKeeper(nullptr);
    }
};
} // namespace

TEST_F(PlayerPreferencesTest, WithoutAReaderEveryKeyAnswersTheDefault)
{
    SetPlayerPreferenceIntReader(nullptr);
    // The default 7 differs from the test reader's 42, so the result tells which of the two
    // answered.
    EXPECT_EQ(ReadPlayerPreferenceInt(core::string("Answer"), 7), 7);
}

TEST_F(PlayerPreferencesTest, TheInstalledReaderAnswersUntilItIsRemoved)
{
    SetPlayerPreferenceIntReader(&PlayerPreferencesTestReader);
    EXPECT_EQ(ReadPlayerPreferenceInt(core::string("Answer"), 7), 42);
    // An installed reader also receives the caller's default and returns it for a key it does not
    // know.
    EXPECT_EQ(ReadPlayerPreferenceInt(core::string("Other"), 7), 7);
    SetPlayerPreferenceIntReader(nullptr);
    EXPECT_EQ(ReadPlayerPreferenceInt(core::string("Answer"), 7), 7);
}

TEST_F(PlayerPreferencesTest, WithoutAWriterOrKeeperNothingIsStoredOrKept)
{
    // With no writer the call reports failure instead of claiming that the value was stored.
    EXPECT_FALSE(WritePlayerPreferenceInt(core::string("Stars"), 3));
    KeepDamagedPlayerPreferenceCopy();
    EXPECT_EQ(s_PlayerPreferencesWrittenKey, core::string());
    EXPECT_EQ(s_PlayerPreferencesKeptCopies, 0);
}

TEST_F(PlayerPreferencesTest, TheInstalledWriterAndKeeperServeUntilTheyAreRemoved)
{
    SetPlayerPreferenceIntWriter(&PlayerPreferencesTestWriter);
    SetPlayerPreferenceDamagedCopyKeeper(&PlayerPreferencesTestKeeper);
    EXPECT_TRUE(WritePlayerPreferenceInt(core::string("Stars"), 3));
    KeepDamagedPlayerPreferenceCopy();
    EXPECT_EQ(s_PlayerPreferencesWrittenKey, core::string("Stars"));
    EXPECT_EQ(s_PlayerPreferencesWrittenValue, 3);
    EXPECT_EQ(s_PlayerPreferencesKeptCopies, 1);
    SetPlayerPreferenceIntWriter(nullptr);
    SetPlayerPreferenceDamagedCopyKeeper(nullptr);
    // Tries 4 after 3 was stored: the recorded value staying 3 proves that the removed writer was
    // not called, beyond the false result.
    EXPECT_FALSE(WritePlayerPreferenceInt(core::string("Stars"), 4));
    KeepDamagedPlayerPreferenceCopy();
    EXPECT_EQ(s_PlayerPreferencesWrittenValue, 3);
    EXPECT_EQ(s_PlayerPreferencesKeptCopies, 1);
}
