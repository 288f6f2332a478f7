// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The arithmetic of the image effects' own geometry, kept apart from the calls into the engine so that it can be
// checked without a device: the point-sprite grids of the screen mesh caches, the camera-aligned plane, the
// one-texel border frame and the mirrored parameters of the rotation distortion. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

namespace KorvaEngine::ImageEffects
{
// The two kinds of point-sprite grid: four vertices and two triangles per cell, or three vertices and one triangle.
enum class GridCellShape
{
    kQuad,
    kTriangle,
};

// Cells per mesh, chosen so that a full mesh stays under 65 536 vertices (43 332 for quads, 64 998 for triangles).
constexpr int32_t kQuadCellsPerMesh = 10833;
constexpr int32_t kTriangleCellsPerMesh = 21666;

int32_t CellsPerGridMesh(GridCellShape shape);

/// How many meshes a W x H grid needs: ceil(W*H / cells per mesh); 0 for an empty grid.
int32_t GridMeshCount(GridCellShape shape, int32_t width, int32_t height);

/// The cells of mesh `meshIndex` of a grid of `cellCount` cells: the rest of the grid, at most one mesh's worth.
int32_t GridMeshCellCount(GridCellShape shape, int32_t cellCount, int32_t meshIndex);

// The arrays of one grid mesh, in the order they are handed to the mesh.
struct GridMeshData
{
    std::vector<Vector3> positions;
    std::vector<int32_t> indices;
    std::vector<Vector2> corners; // first texture coordinates: the corner of the sprite
    std::vector<Vector2> cells;   // second texture coordinates: the texel the cell stands for
};

/// The vertices of `count` cells starting at cell `cellOffset` of a `width` x `height` grid (width > 0, height > 0).
/// Every vertex of a cell sits at the cell's clip-space corner (2x/W - 1, 2y/H - 1, 1); cells run row by row from
/// the bottom.
GridMeshData BuildGridMeshData(GridCellShape shape, int32_t count, int32_t cellOffset, int32_t width, int32_t height);

// The rectangle of a plane that fills a camera's view at distance d, in eye space (z = -d).
struct PlaneExtents
{
    float left;
    float right;
    float bottom;
    float top;
    float z;
};

/// The plane for a vertical field of view in degrees, an aspect ratio (width / height) and a distance.
PlaneExtents CameraAlignedPlaneExtents(float fieldOfViewDegrees, float aspect, float distance);

// One rectangle in normalised screen space (0..1 on both axes).
struct ScreenRect
{
    float x0;
    float y0;
    float x1;
    float y1;
};

/// The four rectangles of a one-texel frame around a `width` x `height` target: left and right columns, then
/// bottom and top rows. Sizes must be positive.
std::vector<ScreenRect> BorderFrameRects(int32_t width, int32_t height);

// The values the rotation distortion draws with, after correcting for an upside-down source.
struct RotationDistortionValues
{
    float angleDegrees;
    float angleRadians;
    float centreY;
};

/// Degrees to radians as the effects convert them.
constexpr float kDegreesToRadians = 0.017453292f;

/// A source whose texel height is negative is stored upside down: its centre Y is mirrored (1 - y) and the angle
/// negated; any other source keeps both.
RotationDistortionValues ResolveRotationDistortion(float texelHeight, float angleDegrees, float centreY);
} // namespace KorvaEngine::ImageEffects
