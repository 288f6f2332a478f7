// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Frustum corners and the shapes built from them for shadow and light-scissor computations.
//
// Frustum corner order (normalized device coordinates): (-1,-1,-1), (1,-1,-1), (1,1,-1), (-1,1,-1), then the
// same four with z = 1. Corners 0..3 are the near face, 4..7 the far face; corner k + 4 lies behind corner k.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/DynamicArray.h"

class Matrix4x4f;

/// Each normalized-device corner through the matrix (w = 1), divided by w; a corner with |w| <= 1e-7
/// becomes (0, 0, 0).
void GetFrustumCornersFromClipToWorld(const Matrix4x4f& clipToWorld, Vector3f corners[8]);
/// The slice between two fractions of the frustum's depth; out may be in.
void LerpFrustumCorners(const Vector3f in[8], Vector3f out[8], float nearT, float farT);
/// A sphere around a frustum slice from corners 0, 3, 5 and 7. Degenerate (flat) input gets the sphere
/// around the bounding box of all eight corners.
void BoundingSphereOfFrustum(const Vector3f corners[8], Vector3f* outCenter, float* outRadius);
/// out[0] = the apex (the matrix translation); out[1..4] = the far quad at distance range with half size
/// range / k along the matrix's x and y axes.
void GetSpotLightPyramid(const Matrix4x4f& matrix, float range, float k, Vector3f out[5]);

/// Working buffer limits of CalculateProjectedBoundsOfPolygons.
inline constexpr int kMaxProjectedPolygons = 8;
inline constexpr int kMaxProjectedVertices = 64;
/// The normalized-device bounds, clamped to [-1, 1], of convex polygons (points listed polygon after
/// polygon, vertexCounts per polygon) projected by matrix with clipping in homogeneous space; empty when
/// nothing is in view. Input beyond the buffer limits is reported and gives the whole view [-1, 1].
void CalculateProjectedBoundsOfPolygons(const Vector3f* points, const uint8_t* vertexCounts, int polygonCount,
                                        const Matrix4x4f& matrix, MinMaxAABB& out);
/// Appends to outPoints the points of the frustum clipped to bounds and, for each, its extrusion toward the
/// light (against lightDirection) to where it leaves the bounds: every part of the bounds that can cast a
/// shadow into the frustum lies within them. outPoints is unchanged when nothing of the frustum is inside.
void CalculateShadowHullPoints(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& bounds,
                               dynamic_array<Vector3f>& outPoints);
