// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Platform/iOS/ShellOrientation.h"

// Passes rotation transforms to OrientationAfterTransform for the orientations 1 to 4, and checks
// that an orientation or angle it does not handle is reported and leaves the orientation as it
// was.
TEST(ShellOrientation, RotationsTurnEachOrientation)
{
    struct Case
    {
        float degrees;
        int turned[4]; // of orientations 1 to 4
    };
    // The rows agree with each other: 90 degrees takes 1 to 3 and 3 to 2, and 180 degrees takes 1
    // straight to 2. The -90 row undoes the 90 row, taking 3 back to 1.
    const Case cases[] = {
        {0.0f, {1, 2, 3, 4}},   {90.0f, {3, 4, 2, 1}},   {-90.0f, {4, 3, 1, 2}},
        {180.0f, {2, 1, 4, 3}}, {-180.0f, {2, 1, 4, 3}}, {89.6f, {3, 4, 2, 1}}, // the angle is rounded to whole degrees
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        for (int orientation = 1; orientation <= 4; ++orientation)
            EXPECT_EQ(OrientationAfterTransform(orientation, MakeRotationTransform(c.degrees)), c.turned[orientation - 1]);
    }
}

TEST(ShellOrientation, AnUnknownOrientationIsPrintedAndKept)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(OrientationAfterTransform(5, MakeRotationTransform(90.0f)), 5);
    EXPECT_EQ(OrientationAfterTransform(0, MakeRotationTransform(0.0f)), 0); // no rotation: nothing to say
    // The captured output holds one line for two calls, so it comes from the first, and the call
    // with no rotation printed nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rotation unhandled: 90\n");
}

TEST(ShellOrientation, AnAngleOffTheQuarterTurnsIsReportedAndChangesNothing)
{
    testing::internal::CaptureStderr();
    // Orientation 2 is a known one, so the angle alone causes the report. The failed assertion
    // does not stop the process, and the caller still gets its 2 back.
    EXPECT_EQ(OrientationAfterTransform(2, MakeRotationTransform(45.0f)), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Assertion failed: rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180\n");
}
