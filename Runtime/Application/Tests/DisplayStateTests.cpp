// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Application/DisplayState.h"

namespace
{
// Checks the one global DisplayState that surface reports, size requests and orientation requests
// all read and change. A report corrects the platform's orientation to fit the aspect ratio, and a
// requested size is turned to match the orientation in force, so the order of the calls matters.
// The fixture resets the global before and after each test, because sizes and orientations left
// behind would change the results of the next one.
class DisplayStateTest : public testing::Test
{
protected:
    void SetUp() override { GetDisplayState() = DisplayState{}; }
    void TearDown() override { GetDisplayState() = DisplayState{}; }
};

struct SurfaceCase
{
    int32_t width;
    int32_t height;
    int32_t platformOrientation;
    int32_t expected;
};
} // namespace

TEST_F(DisplayStateTest, SurfaceReportCorrectsTheOrientationByTheAspectRatio)
{
    // The first four cases contradict the aspect ratio and are corrected. The two directions are
    // not inverses: portrait on a wide surface becomes landscape left, but landscape left on a
    // tall one becomes upside-down portrait. Matching, unknown and square cases keep the reported
    // orientation.
    const SurfaceCase kCases[] = {
        {1334, 750, kPortrait, kLandscapeLeft},
        {1334, 750, kPortraitUpsideDown, kLandscapeRight},
        {750, 1334, kLandscapeLeft, kPortraitUpsideDown},
        {750, 1334, kLandscapeRight, kPortrait},
        {750, 1334, kPortrait, kPortrait},
        {1334, 750, kLandscapeRight, kLandscapeRight},
        {1334, 750, kOrientationUnknown, kOrientationUnknown},
        {800, 800, kLandscapeLeft, kLandscapeLeft},
    };
    // The state is not reset between cases; each report has to overwrite what the previous one
    // left.
    for (const SurfaceCase& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " orientation " << c.platformOrientation);
        EXPECT_EQ(ReportDisplaySurface(c.width, c.height, c.platformOrientation), c.expected);
        const DisplayState& state = GetDisplayState();
        EXPECT_EQ(state.currentOrientation, c.expected);
        EXPECT_EQ(state.systemWidth, c.width);
        EXPECT_EQ(state.systemHeight, c.height);
        EXPECT_EQ(state.currentWidth, c.width);
        EXPECT_EQ(state.currentHeight, c.height);
    }
}

TEST_F(DisplayStateTest, ARequestedSizeFollowsTheScreenOrientation)
{
    ReportDisplaySurface(1334, 750, kLandscapeLeft);
    RequestDisplaySize(640, 1136);
    // The request was tall, 640 x 1136, but the screen is in landscape, so the sides are stored
    // exchanged.
    EXPECT_EQ(GetDisplayState().requestedWidth, 1136);
    EXPECT_EQ(GetDisplayState().requestedHeight, 640);

    // The surface report in portrait swaps it back and makes it the current size.
    ReportDisplaySurface(750, 1334, kPortrait);
    const DisplayState& state = GetDisplayState();
    EXPECT_EQ(state.requestedWidth, 640);
    EXPECT_EQ(state.requestedHeight, 1136);
    EXPECT_EQ(state.currentWidth, 640);
    EXPECT_EQ(state.currentHeight, 1136);
    int32_t width = 0, height = 0;
    GetRenderingSurfaceSize(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 1136);
}

TEST_F(DisplayStateTest, WithoutARequestTheSurfaceIsTheSystemSize)
{
    ReportDisplaySurface(750, 1334, kPortrait);
    // Neither 0 nor -1 counts as a requested size, so the rendering surface stays at the reported
    // 750 x 1334.
    RequestDisplaySize(0, -1);
    int32_t width = 0, height = 0;
    GetRenderingSurfaceSize(&width, &height);
    EXPECT_EQ(width, 750);
    EXPECT_EQ(height, 1334);
}

TEST_F(DisplayStateTest, AnOrientationRequestIsPendingUntilCleared)
{
    ReportDisplaySurface(750, 1334, kPortrait);
    RequestDisplaySize(1136, 640);
    EXPECT_EQ(GetDisplayState().requestedWidth, 640);
    EXPECT_FALSE(IsOrientationRequestPending());
    // With no request pending, the orientation to apply is the current one.
    EXPECT_EQ(GetOrientationToApply(), kPortrait);

    RequestDisplayOrientation(kLandscapeRight);
    EXPECT_TRUE(IsOrientationRequestPending());
    EXPECT_FALSE(IsAutorotationRequested());
    EXPECT_EQ(GetOrientationToApply(), kLandscapeRight);
    // The orientation request turns the stored 640 x 1136 at once, without waiting for a surface
    // report.
    EXPECT_EQ(GetDisplayState().requestedWidth, 1136);
    EXPECT_EQ(GetDisplayState().requestedHeight, 640);
    // Later size requests follow the requested orientation, not the current one.
    RequestDisplaySize(480, 960);
    EXPECT_EQ(GetDisplayState().requestedWidth, 960);

    ClearOrientationRequest();
    EXPECT_FALSE(IsOrientationRequestPending());
    // No surface report has made landscape current, so clearing the request falls back to the
    // reported portrait.
    EXPECT_EQ(GetOrientationToApply(), kPortrait);
}

TEST_F(DisplayStateTest, AutorotationNeverSwapsTheRequestedSize)
{
    RequestDisplaySize(640, 1136);
    RequestDisplayOrientation(kAutorotation);
    EXPECT_TRUE(IsAutorotationRequested());
    // Autorotation names no fixed orientation to match, so the size keeps its sides as requested.
    EXPECT_EQ(GetDisplayState().requestedWidth, 640);
    EXPECT_EQ(GetDisplayState().requestedHeight, 1136);
    RequestDisplayOrientation(kPortrait);
    EXPECT_FALSE(IsAutorotationRequested());
}

TEST_F(DisplayStateTest, SafeAreaIsStoredAsReported)
{
    ReportDisplaySafeArea(0.0f, 34.0f, 750.0f, 1244.5f);
    const DisplayState& state = GetDisplayState();
    EXPECT_EQ(state.safeAreaX, 0.0f);
    EXPECT_EQ(state.safeAreaY, 34.0f);
    EXPECT_EQ(state.safeAreaWidth, 750.0f);
    EXPECT_EQ(state.safeAreaHeight, 1244.5f);
}
