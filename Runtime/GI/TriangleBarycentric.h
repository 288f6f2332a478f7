// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Barycentric coordinates of a point in a triangle in space, computed in the coordinate plane onto which the
// triangle projects with the largest area (one division, no square root). Pure; any thread.
#pragma once

#include "Runtime/Math/Vector3.h"

/// (u, v, w): the weights of a, b and c (w = 1 − u − v). A point off the plane gives the weights of its projection
/// along the dropped axis; points outside give negative weights, unclamped. A degenerate triangle (|twice the
/// projected area| below 1e-12) gives (1/3, 1/3, 1/3) instead of infinite weights.
Vector3f ComputeTriangleBarycentric(const Vector3f triangle[3], const Vector3f& p);
