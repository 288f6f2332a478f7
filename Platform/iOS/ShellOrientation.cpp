// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellOrientation.h"

#include <cmath>
#include <cstdio>

namespace
{
// Builds rotation matrices and carries interface orientations through them. The angle is recovered
// from the matrix, rounded to whole degrees, and picks a table row, while the orientation picks
// the column. Translation plays no part, and nothing is kept between calls.
constexpr double kShellOrientationDegreesPerRadian = 57.29577951308232;

// Rows: rotation by 90, -90 and ±180 degrees; columns: orientation 1 to 4.
constexpr int kShellOrientationTurns[3][4] = {
    {3, 4, 2, 1},
    {4, 3, 1, 2},
    {2, 1, 4, 3},
};
} // namespace

ShellAffineTransform MakeRotationTransform(float degrees)
{
    const double radians = degrees / kShellOrientationDegreesPerRadian;
    ShellAffineTransform transform;
    transform.a = static_cast<float>(std::cos(radians));
    transform.b = static_cast<float>(std::sin(radians));
    transform.c = -transform.b;
    transform.d = transform.a;
    return transform;
}

int OrientationAfterTransform(int orientation, const ShellAffineTransform& transform)
{
    const float radians = std::atan2(transform.b, transform.a);
    // Rounding absorbs float error: the cosine of 90 degrees comes out tiny rather than 0, yet the
    // angle still reads 90.
    const long degrees = std::lround(radians * kShellOrientationDegreesPerRadian);
    if (degrees == 0)
        return orientation;
    // A half turn can come back from atan2 with either sign, so both share row 2.
    int row = -1;
    if (degrees == 90)
        row = 0;
    else if (degrees == -90)
        row = 1;
    else if (degrees == 180 || degrees == -180)
        row = 2;
    if (row < 0)
    {
        // The platform only rotates by multiples of 90 degrees.
        std::fprintf(stderr,
                     "Assertion failed: rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180\n");
        return orientation;
    }
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %ld\n", degrees);
        return orientation;
    }
    // Orientations count from 1 and columns from 0: orientation 1 turned by 90 reads row 0, column
    // 0 and becomes 3.
    return kShellOrientationTurns[row][orientation - 1];
}
