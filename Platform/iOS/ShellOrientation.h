// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Interface orientations of the view controllers (1 portrait, 2 portrait upside down, 3 landscape left,
// 4 landscape right) and the 2D transforms that turn between them, as the platform hands them to a rotation.
// Any thread (pure functions).
#pragma once

/// A 2D affine transform: x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct ShellAffineTransform
{
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;
};

/// A rotation by `degrees` about the origin.
ShellAffineTransform MakeRotationTransform(float degrees);

/// The orientation `orientation` turns into under `transform`'s rotation (0, ±90 or ±180 degrees). An
/// orientation outside 1 to 4 is printed as "rotation unhandled: ANGLE" and returned unchanged; any other
/// angle is reported as a broken contract and the orientation returned unchanged.
int OrientationAfterTransform(int orientation, const ShellAffineTransform& transform);
