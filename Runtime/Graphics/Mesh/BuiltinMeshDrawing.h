// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The deferred passes draw their light volumes and reflection boxes with built-in meshes, but the render loops
// cannot link meshes: the mesh library installs the drawing at class registration (SetBuiltinMeshDrawFunction).
// Part of RegisterMeshClasses. Main thread.
#pragma once

#include <cstdint>

class GfxDevice;
class Matrix4x4f;
class Mesh;

/// Installs DrawBuiltinResourceMesh and HasBuiltinResourceMesh as the render loops' built-in mesh drawing.
void InstallBuiltinMeshDrawing();

/// Draws the built-in resource mesh `meshName` ("icosphere.fbx", "icosahedron.fbx", "pyramid.fbx" or "Cube.fbx")
/// with `matrix` as the world matrix and the applied pass's `channels`. False (nothing drawn) without the mesh.
bool DrawBuiltinResourceMesh(const char* meshName, const Matrix4x4f& matrix, int channels);
/// Whether the built-in resources hold the mesh. Each mesh is looked up once the resources are set up and its
/// reference kept; a mesh they lack is not asked for again, and not reported (the caller draws a screen quad
/// over the same pixels instead).
bool HasBuiltinResourceMesh(const char* meshName);

/// Sets the device's world matrix and draws every submesh of `mesh` with `channels`. False when the mesh has no
/// buffers or submeshes.
bool DrawMeshWithMatrix(GfxDevice& device, Mesh& mesh, const Matrix4x4f& matrix, uint32_t channels);
