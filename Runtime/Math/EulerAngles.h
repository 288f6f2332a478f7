// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Euler angles (radians, about X, Y and Z) and their conversion to and from quaternions.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

/// The order in which the three axis rotations are applied to a vector.
enum RotationOrder
{
    kOrderXYZ = 0, // X, then Y, then Z: qz * qy * qx
    kOrderXZY = 1, // qy * qz * qx
    kOrderYZX = 2, // qx * qz * qy
    kOrderYXZ = 3, // qz * qx * qy
    kOrderZXY = 4, // Z, then X, then Y: qy * qx * qz; the engine's default
    kOrderZYX = 5, // qx * qy * qz
    kRotationOrderCount = 6,
    kOrderDefault = kOrderZXY,
};

/// The quaternion of the angles applied in the given order; an order outside 0..5 gives the identity.
Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order);
/// The angles of a unit quaternion for the given order. Near gimbal lock (middle angle within about 0.1 degree
/// of +-90) the first-applied axis gets 0 and the last-applied one the rest. An order outside 0..5 gives 0.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order);
