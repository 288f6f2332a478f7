// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object model's start-up for these tests is the global environment of PlayerLoopTests.cpp.
#include <gtest/gtest.h>

#include "Platform/iOS/ShellApplication.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Misc/Shell/ShellSettingsQueries.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Checks that the shell's settings queries answer from the PlayerSettings object in the global
// manager table, and that they have fixed answers when the slot is empty. The fixture creates the
// object and puts it in the table, and the tests change its fields directly and query again, so an
// answer has to follow the current value. The content scale test also brings in a screen manager,
// a screen density and, for one case, quality settings.
class ShellSettingsQueriesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = static_cast<PlayerSettings*>(Object::CreateByType(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(),
                                                                       kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        // The table slot is emptied before the object is deleted, so no query can reach a deleted
        // object through the table.
        SetManagerInTable(kManagerPlayerSettings, nullptr);
        DeleteObjectInstance(m_Settings);
    }

    PlayerSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(ShellSettingsQueriesTest, EachEdgeFollowsItsBitOfTheDeferMode)
{
    struct EdgeCase
    {
        int32_t mode;
        bool top, left, bottom, right;
    };
    // The bits are 1 top, 2 left, 4 bottom and 8 right. Mode 5 is 1 + 4, so top and bottom defer;
    // mode 10 is 2 + 8, so left and right do. Mode 16 sets none of the four bits and defers no
    // edge.
    const EdgeCase kCases[] = {
        {0, false, false, false, false}, {5, true, false, true, false},    {10, false, true, false, true},
        {15, true, true, true, true},    {16, false, false, false, false},
    };
    for (const EdgeCase& c : kCases)
    {
        SCOPED_TRACE(c.mode);
        m_Settings->deferSystemGesturesMode = c.mode;
        EXPECT_EQ(ShouldDeferSystemGesturesTopEdge(), c.top);
        EXPECT_EQ(ShouldDeferSystemGesturesLeftEdge(), c.left);
        EXPECT_EQ(ShouldDeferSystemGesturesBottomEdge(), c.bottom);
        EXPECT_EQ(ShouldDeferSystemGesturesRightEdge(), c.right);
    }
}

TEST_F(ShellSettingsQueriesTest, ThePlayerPausesOnResignBelowBackgroundBehaviourTwo)
{
    const int32_t kBehaviours[] = {0, 1, 2, 3};
    // Matches kBehaviours by index: 0 and 1 pause, 2 and 3 keep running.
    const bool kPauses[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(kBehaviours[i]);
        m_Settings->iosAppInBackgroundBehavior = kBehaviours[i];
        EXPECT_EQ(GetAppBackgroundBehavior(), kBehaviours[i]);
        EXPECT_EQ(ShouldPauseOnResignActive(), kPauses[i]);
    }
}

TEST_F(ShellSettingsQueriesTest, TheShellReadsTheStoredValues)
{
    m_Settings->useOSAutorotation = false;
    m_Settings->accelerometerFrequency = 100;
    m_Settings->hideHomeButton = true;
    EXPECT_FALSE(GetUseOSAutorotation());
    EXPECT_EQ(GetAccelerometerFrequency(), 100);
    EXPECT_TRUE(ShouldHideHomeButton());
    // Both flags are flipped and read again, so a query that returned a constant would fail one of
    // the two halves.
    m_Settings->useOSAutorotation = true;
    m_Settings->hideHomeButton = false;
    EXPECT_TRUE(GetUseOSAutorotation());
    EXPECT_FALSE(ShouldHideHomeButton());
}

TEST_F(ShellSettingsQueriesTest, BeforeTheSettingsAreLoadedNothingIsSet)
{
    // Only the slot is emptied. The object stays alive in m_Settings, and TearDown still deletes
    // it.
    SetManagerInTable(kManagerPlayerSettings, nullptr);
    EXPECT_FALSE(GetUseOSAutorotation());
    EXPECT_EQ(GetAccelerometerFrequency(), 0);
    // Without settings the player still pauses, the same answer as for behaviour 0, while the
    // other yes-or-no queries here answer false.
    EXPECT_TRUE(ShouldPauseOnResignActive());
    EXPECT_FALSE(ShouldDeferSystemGesturesTopEdge());
    EXPECT_FALSE(ShouldHideHomeButton());
    // A scale of -1 means that no target density applies, as in the rejected cases of the content
    // scale test.
    EXPECT_EQ(GetTargetDPIScale(2.0f), -1.0f);
    SetManagerInTable(kManagerPlayerSettings, m_Settings);
}

TEST_F(ShellSettingsQueriesTest, TheContentScaleRendersAtTheTargetDensityOnlyOnDenserScreens)
{
    CreateScreenManager();
    const struct
    {
        int32_t mode;
        int32_t density;
        float qualityFactor; // 0: no quality settings
        float screenDPI;
        // The expected scale is density * quality factor / screen DPI * the passed scale of 2.
        // With 200 on a 326 DPI screen that is about 1.23, and a factor of 0.5 halves it to about
        // 0.61. The result is -1 when the screen is not denser than the target (160, and also
        // exactly 200), when the mode is 0 or when the density is 0.
        float expected;
    } kCases[] = {
        {1, 200, 0.0f, 326.0f, 200.0f / 326.0f * 2.0f},
        {1, 200, 0.5f, 326.0f, 100.0f / 326.0f * 2.0f},
        {1, 200, 0.0f, 160.0f, -1.0f},
        {1, 200, 0.0f, 200.0f, -1.0f},
        {0, 200, 0.0f, 326.0f, -1.0f},
        {1, 0, 0.0f, 326.0f, -1.0f},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.density << " " << c.qualityFactor << " " << c.screenDPI);
        m_Settings->resolutionScalingMode = c.mode;
        m_Settings->targetPixelDensity = c.density;
        ShellApplication::Get().SetScreenDPI(c.screenDPI);
        QualitySettings* quality = nullptr;
        // A factor of 0 leaves the quality slot null, which covers the path where only the player
        // settings count.
        if (c.qualityFactor > 0.0f)
        {
            quality = static_cast<QualitySettings*>(Object::CreateByType(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(),
                                                                         kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            dynamic_array<QualitySetting> levels(kMemTempAlloc);
            levels.push_back(QualitySetting());
            levels[0].resolutionScalingFixedDPIFactor = c.qualityFactor;
            // The single level is made the current one by index 0, so its factor is the one the
            // query reads.
            quality->SetLevels(levels, 0);
            SetManagerInTable(kManagerQualitySettings, quality);
        }
        EXPECT_FLOAT_EQ(GetTargetDPIScale(2.0f), c.expected);
        // Clears the slot before the delete and before the next case, which may run without
        // quality settings.
        SetManagerInTable(kManagerQualitySettings, nullptr);
        DeleteObjectInstance(quality);
    }
    // The screen DPI set by the cases lives in the shared shell application, so it is reset for
    // later tests.
    ShellApplication::Get().Reset();
    ReleaseScreenManager();
}
