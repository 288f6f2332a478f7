// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's built-in meshes, made by code and written through the mesh's own serialization: a unit cube and the
// capsule of the ragdoll's limbs. Main thread; the runtime (object model, mesh classes) must be started.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

class Mesh;

// Local IDs of the meshes in "sharedassets0.assets" (after its preload list, local ID 1).
inline constexpr int64_t kSharedAssetsCubeLocalID = 2;
inline constexpr int64_t kSharedAssetsCapsuleLocalID = 3;

/// A cube of side 1 around the origin: 24 vertices (positions, normals, one uv set), 12 triangles wound clockwise
/// seen from outside, bounds recalculated.
void BuildUnitCubeMesh(Mesh& mesh);
/// A capsule along y of the given radius and total height (hemispheres included): `segments` around, `rings`
/// per hemisphere; positions, normals and one uv set, triangles wound clockwise seen from outside.
void BuildCapsuleMesh(Mesh& mesh, float radius, float height, int segments, int rings);
/// A square from (0, 0, 0) to (1, 1, 0) in the x-y plane, for canvas renderers: 4 vertices (positions, normals
/// along -z, uv 0..1 over the square), 2 triangles, bounds recalculated. Scaled by its transform to any rectangle.
void BuildUnitQuadMesh(Mesh& mesh);
/// Gives a mesh built by BuildUnitCubeMesh lightmap coordinates (uv set `uvSet`: 1 baked, 2 realtime): face f (in the build's
/// order -x, +x, -y, +y, -z, +z) fills cell (f % 3, f / 3) of a 3 x 2 grid over 0..1, inset by kCubeLightmapChartInset of the
/// cell on every side, so that neighbouring charts stay apart under bilinear sampling. False (changing nothing) for a
/// mesh without the cube's 24 vertices.
inline constexpr float kCubeLightmapChartInset = 1.0f / 32.0f;
bool AddUnitCubeLightmapUVs(Mesh& mesh, int uvSet = 1);

/// A test mesh carrying every part of the compressed stored form: a rippled sheet of 6 x 5 vertices (x -1..1, y 0..3)
/// with positions, unit normals and tangents whose z is never near 0 (both signs), tangent w of both signs, a 2D
/// uv set 0 over 0..1, a 3D uv set 1 over 0..3, colours in 0..1, one to four bone influences per vertex (weights
/// summing to 1) over four bones with their bind poses, and 16-bit triangles.
/// A scene's "asset Mesh CompressionCheck" is this mesh; a "property m_MeshCompression N" line after it stores it
/// compressed at level N.
void BuildCompressionCheckMesh(Mesh& mesh);
inline constexpr const char* kCompressionCheckMeshName = "CompressionCheck";

/// Writes `mesh` alone (local ID kMeshAssetLocalID) as an asset file, little-endian with type trees, stored at
/// compression `level`: 0 raw, 1 to 3 quantised with that level's bit counts (a mesh with 32-bit indices is stored
/// raw, its indices would not fit). Sets the mesh's compression to `level`. False (logged) for a level outside 0..3
/// or a failed write.
inline constexpr int64_t kMeshAssetLocalID = 1;
bool SerializeMeshAsset(Mesh& mesh, int level, dynamic_array<uint8_t>& out);

/// The first scene's shared assets: the empty preload list (local ID 1), the cube "Cube" and the capsule
/// "Capsule" (radius 0.5, height 2), little-endian with type trees. False (logged) on failure.
bool SerializeSharedAssetsWithMeshes(dynamic_array<uint8_t>& out);
