// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The skinning check bundle ("korva-build-data --skinning-check DIR"): the game's data with level0 replaced by a
// black cylinder skinned to two bones in front of a white clear colour. The cylinder (radius 0.25) runs from y = -1
// to y = 1 around the y axis; the root bone "Cylinder Root" sits at (0, -1, 0), its child "Bend" at the origin, and
// the script of "KorvaSkinningCheck.dll" on "Bend" turns it about z by 90 degrees over frames 0 to 30. Main thread,
// runtime started.
#pragma once

class Mesh;

/// The geometry the check's frame is compared with (korva-check-skinned-frame computes it again on its own).
inline constexpr float kSkinningCheckRadius = 0.25f;
inline constexpr int kSkinningCheckSegments = 16;
inline constexpr int kSkinningCheckRings = 9; // rings of vertices from y = -1 to y = 1, 0.25 apart

/// The check's mesh "SkinnedCylinder" (the builder makes it by code): positions, normals, 16-bit triangles wound
/// clockwise seen from outside, open ends. Vertices at y <= -0.25 follow bone 0 alone, at y >= 0.25 bone 1 alone,
/// in between both linearly ((y + 0.25) / 0.5 for bone 1); bind poses for the bones at (0, -1, 0) and the origin
/// with the renderer at the origin.
void BuildSkinnedCylinderMesh(Mesh& mesh);

/// The scene description of the check's level0: a camera at (0, 0, -4) looking along +z over a white clear colour
/// and the skinned cylinder.
const char* GetSkinningCheckSceneDescription();

/// Writes the player data into `bundleFolder` with the check scene as level0. False, with the reason logged, on the
/// first failure.
bool BuildSkinningCheckData(const char* bundleFolder);
/// BuildSkinningCheckData with the "gpuSkinning" player setting on: the graphics device skins the cylinder.
bool BuildGPUSkinningCheckData(const char* bundleFolder);
