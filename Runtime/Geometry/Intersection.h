// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Plane, ray, segment and triangle tests, and polygon clipping. Pure; any thread.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector4.h"

/// False as soon as the box lies entirely behind one of the planes; true for count <= 0.
bool IntersectAABBFrustum(const AABB& box, const Plane* planes, int count);
/// IntersectAABBFrustum with the six planes of a frustum.
bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6]);
/// The same test on the planes whose bit is set in mask (bit k for plane k); mask 0 gives true.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, uint32_t mask);

/// Plane groups for the four-at-a-time tests: per group of four planes the vectors (normal x of each),
/// (normal y), (normal z), (distance); a partial last group repeats the last plane. groups needs room for
/// 4 vectors per group. Returns count rounded up to a multiple of 4.
int PrepareOptimizedPlanes(const Plane* planes, int count, Vector4f* groups);
/// IntersectAABBFrustum on plane groups; count as returned by PrepareOptimizedPlanes.
bool IntersectAABBPlaneBoundsOptimized(const AABB& box, const Vector4f* groups, int count);
/// False when the sphere lies entirely behind one of the grouped planes.
bool IntersectSpherePlanesOptimized(const Sphere& sphere, const Vector4f* groups, int count);

/// Only planes facing the ray count; on a hit (t > 0) stores t and returns true.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t);
/// The smallest hit t over the planes (the first plane wins ties) with its index in outIndex;
/// -1 and index -1 when no plane is hit.
float IntersectRayPlanes(const Ray& ray, const Plane* planes, int count, int* outIndex);
/// How far the point lies behind the nearest plane it is behind (a positive depth); 0 when it is in front
/// of every plane.
float DistanceBehindNearestPlane(const Vector3f& point, const Plane* planes, int count);
/// The point where segment a..b crosses the plane; false when it does not (or runs parallel).
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f* out);
/// Sutherland-Hodgman clip of a convex polygon to the front side of the plane. out needs room for
/// 2 x count points; every cut point is also appended to cap (capCount grows, cap needs room for count more).
/// Returns outCount > 0; fewer than 3 input points give nothing.
bool ClipPolygonAgainstPlane(int count, const Vector3f* in, const Plane& plane, int* outCount, Vector3f* out, int* capCount,
                             Vector3f* cap);

/// Moller-Trumbore, both windings; a hit stores t (>= 0).
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
