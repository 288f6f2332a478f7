// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object model's start-up for these tests is the global environment of PlayerLoopTests.cpp.
#include <gtest/gtest.h>

#include "Platform/iOS/ShellApplication.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Misc/PlayerLifecycle/ScreenOrientationSetup.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Loaded player settings and the screen manager of engine start-up.
class ScreenOrientationSetupTest : public testing::Test
{
protected:
    // The display state and the shell application are process-wide, so both are reset before each
    // test. The settings go into their manager slot before the screen manager is created, the
    // state in which the functions under test expect to run.
    void SetUp() override
    {
        GetDisplayState() = DisplayState{};
        ShellApplication::Get().Reset();
        m_Settings = static_cast<PlayerSettings*>(Object::CreateByType(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(),
                                                                       kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerPlayerSettings, m_Settings);
        CreateScreenManager();
    }
    // The slot is emptied before the object is deleted, so the manager table never points at freed
    // settings.
    void TearDown() override
    {
        ReleaseScreenManager();
        SetManagerInTable(kManagerPlayerSettings, nullptr);
        DeleteObjectInstance(m_Settings);
        GetDisplayState() = DisplayState{};
        ShellApplication::Get().Reset();
    }

    // Owned by the fixture; the manager table only holds the pointer.
    PlayerSettings* m_Settings = nullptr;
};
} // namespace

// Runs the whole path from the stored setting to the screen manager and the display state. Setting
// 2 must give kLandscapeRight and 3 kLandscapeLeft, a pair that is easily swapped.
TEST_F(ScreenOrientationSetupTest, DefaultOrientationMapsToTheScreensCodes)
{
    struct OrientationCase
    {
        int32_t setting;
        int32_t expected;
    };
    const OrientationCase kCases[] = {
        {0, kPortrait}, {1, kPortraitUpsideDown}, {2, kLandscapeRight}, {3, kLandscapeLeft}, {4, kAutorotation},
    };
    // The screen manager is kept between the cases, yet a stale request cannot pass, because each
    // row expects a different code.
    for (const OrientationCase& c : kCases)
    {
        SCOPED_TRACE(c.setting);
        GetDisplayState() = DisplayState{};
        m_Settings->defaultScreenOrientation = c.setting;
        ApplyScreenOrientationFromPlayerSettings();
        EXPECT_EQ(GetScreenManager().GetRequestedOrientation(), c.expected);
        EXPECT_EQ(GetDisplayState().requestedOrientation, c.expected);
        // Only setting 4 may turn autorotation on; the four fixed orientations must leave it off.
        EXPECT_EQ(GetDisplayState().autorotation, c.expected == kAutorotation);
    }
}

// Calls the inner step directly. Setting 4 is ignored here although
// ApplyScreenOrientationFromPlayerSettings turns it into kAutorotation, so that case has to be
// handled outside ApplyDefaultOrientation.
TEST_F(ScreenOrientationSetupTest, ApplyDefaultOrientationIgnoresAutoRotationAndUnknownValues)
{
    for (int32_t setting : {4, 5, -1})
    {
        SCOPED_TRACE(setting);
        ApplyDefaultOrientation(setting);
        EXPECT_EQ(GetScreenManager().GetRequestedOrientation(), kOrientationUnknown);
        EXPECT_FALSE(GetDisplayState().orientationRequested);
    }
}

TEST_F(ScreenOrientationSetupTest, AllowedOrientationsFollowTheAutorotationFlags)
{
    struct AllowedCase
    {
        bool portrait, upsideDown, landscapeRight, landscapeLeft;
        uint32_t expected;
    };
    // The rows with one flag catch two flags wired to each other's bit. The last row follows a
    // non-zero mask, so it also proves that old bits are replaced and not added to.
    const AllowedCase kCases[] = {
        {true, true, true, true, kAllowPortrait | kAllowPortraitUpsideDown | kAllowLandscapeLeft | kAllowLandscapeRight},
        {true, false, false, false, kAllowPortrait},
        {false, true, false, false, kAllowPortraitUpsideDown},
        {false, false, true, false, kAllowLandscapeRight},
        {false, false, false, true, kAllowLandscapeLeft},
        {false, false, false, false, 0},
    };
    for (const AllowedCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.expected);
        m_Settings->allowedAutorotateToPortrait = c.portrait;
        m_Settings->allowedAutorotateToPortraitUpsideDown = c.upsideDown;
        m_Settings->allowedAutorotateToLandscapeRight = c.landscapeRight;
        m_Settings->allowedAutorotateToLandscapeLeft = c.landscapeLeft;
        ApplyAllowedOrientationsFromPlayerSettings();
        // The screen manager and the shell must end up with the same mask.
        EXPECT_EQ(GetScreenManager().GetAllowedOrientations(), c.expected);
        EXPECT_EQ(ShellApplication::Get().GetEnabledOrientations(), c.expected);
    }
}

TEST_F(ScreenOrientationSetupTest, NothingIsAppliedBeforeThePlayerSettingsAreLoaded)
{
    // Only the slot is emptied; the fixture still owns the object and the pointer goes back at the
    // end.
    SetManagerInTable(kManagerPlayerSettings, nullptr);
    ApplyScreenOrientationFromPlayerSettings();
    EXPECT_EQ(GetScreenManager().GetAllowedOrientations(), 0u);
    EXPECT_EQ(GetScreenManager().GetRequestedOrientation(), kOrientationUnknown);
    SetManagerInTable(kManagerPlayerSettings, m_Settings);
}
