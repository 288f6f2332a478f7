// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Modules/PlayerPreferences.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
int32_t PlayerPreferencesTestReader(const core::string& key, int32_t defaultValue)
{
    return key == "Answer" ? 42 : defaultValue;
}

class PlayerPreferencesTest : public testing::Test
{
protected:
    void TearDown() override { SetPlayerPreferenceIntReader(nullptr); }
};
} // namespace

TEST_F(PlayerPreferencesTest, WithoutAReaderEveryKeyAnswersTheDefault)
{
    SetPlayerPreferenceIntReader(nullptr);
    EXPECT_EQ(ReadPlayerPreferenceInt(core::string("Answer"), 7), 7);
}

TEST_F(PlayerPreferencesTest, TheInstalledReaderAnswersUntilItIsRemoved)
{
    SetPlayerPreferenceIntReader(&PlayerPreferencesTestReader);
    EXPECT_EQ(ReadPlayerPreferenceInt(core::string("Answer"), 7), 42);
    EXPECT_EQ(ReadPlayerPreferenceInt(core::string("Other"), 7), 7);
    SetPlayerPreferenceIntReader(nullptr);
    EXPECT_EQ(ReadPlayerPreferenceInt(core::string("Answer"), 7), 7);
}
