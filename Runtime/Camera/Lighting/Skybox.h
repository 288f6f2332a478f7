// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Drawing the skybox of a camera that clears to it: a material whose active subshader has six passes draws six
// textured faces (one pass each), any other material a tessellated unit sphere with every normal pass, both centred
// on the camera at a large scale under a projection whose far plane lies at infinity. The sun's colour and
// direction are set for the sky's shaders. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class Material;

/// The sky sphere as a triangle list of unit directions: the octahedron subdivided three times (512 triangles),
/// then, when `refineHorizon`, the triangles near the horizon split twice (|y| thresholds 0.5 and 0.25).
void BuildSkyboxSphere(dynamic_array<Vector3f>& outDirections, bool refineHorizon);
/// The sky's projection from the camera's projection with near plane `nearPlane`: its far plane moved to infinity
/// (elements 10, 11, 14 = epsilon - 1, -1, near x (epsilon - 2)); the identity for orthographic cameras.
Matrix4x4f CalculateSkyboxProjection(const Matrix4x4f& projectionWithNear, float nearPlane, bool orthographic);
/// The six-face form: a subshader of exactly six passes whose shader does not ask for the sphere (flag bit 0).
bool DrawsSkyboxAsSixFaces(int passCount, uint32_t runtimeShaderFlags);
/// Draws the material around the camera; nothing for a null material. The device's matrices are restored.
void DrawSkybox(Material* material, Camera& camera);
/// One face of the six-face form (0..5: +z, -z, +x, -x, +y, -y, corners at distance 1 around the origin) with the
/// material's pass `face` of its active subshader; nothing when that pass is missing or not a normal pass. Under the
/// device's current matrices.
void DrawSkyboxFace(Material& material, int face);
/// The unit sphere (horizon refined) with every normal pass of the material's active subshader, under the device's
/// current matrices.
void DrawSkyboxSphere(Material& material);

/// The epsilon that keeps the sky just inside the far plane at infinity.
inline constexpr float kSkyboxProjectionEpsilon = 1e-6f;
