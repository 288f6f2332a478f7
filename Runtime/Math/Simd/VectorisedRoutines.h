// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rotation and matrix routines for bulk use, written for 4-lane float registers with fixed operation
// counts: library calls and divisions are replaced by polynomials and refined hardware estimates.
#pragma once

#include "Runtime/Math/Simd/float4.h"

namespace math
{
/// Euler angles (lanes x, y, z; radians) of the unit quaternion q for a rotation order 0..5; lane w carries
/// nothing. Near gimbal lock the last-applied axis is 0 and the first-applied one takes the rest.
/// An order outside 0..5 gives the zero vector. Pure; any thread.
float4 QuaternionToEulerFloat4(float4 q, int order);
/// Moore-Penrose pseudo-inverse of m through its singular value decomposition; singular values below 1e-6
/// in magnitude are dropped. Pure, branch-free; any thread.
float3x3 SvdInverseFloat3x3(const float3x3& m);
} // namespace math
