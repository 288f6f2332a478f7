// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The messages an Animator sends about the root motion of its GameObject: "OnAnimatorMove" (to scripts, which then
// move the object themselves) and "OnAnimatorMoveBuiltin" (to components that move the object in their own way,
// such as a physics body, with the record below).
#pragma once

#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

/// The argument of "OnAnimatorMoveBuiltin": the position change of the frame, the rotation to reach, how much of the
/// vertical velocity gravity keeps (0..1) and whether a receiver already applied it.
struct RootMotionRecord
{
    Vector3f deltaPosition = Vector3f(0, 0, 0);
    Quaternionf targetRotation = Quaternionf(0, 0, 0, 1);
    float gravityWeight = 0.0f;
    bool handled = false;
};

extern MessageDescriptor kOnAnimatorMoveBuiltin;
extern MessageDescriptor kOnAnimatorMove;
