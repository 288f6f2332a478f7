// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Geometry the effects draw themselves instead of a plain blit. QuadDrawingHelper's static operations draw textured
// quads with the immediate-mode GL interface, every pass of the material, and leave the destination active: a plane
// filling the camera's view at a distance, a one-texel frame around a render target and a rectangle in normalised
// screen space. The screen grid mesh caches hold, for one grid size at a time, the point-sprite meshes that cover a
// W x H target one cell per texel (10833 quads or 21666 triangles per mesh, all under 65 536 vertices); the meshes
// carry hide flags 52 and are destroyed when the size changes or the cache is released. The caches are
// process-wide static state shared by every camera and effect. Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/ImageEffects/EffectGeometry.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

struct VelmirArray;
struct VelmirImage;

namespace KorvaEngine
{
struct Camera;
struct Material;
struct Mesh;
struct RenderTexture;
struct Texture;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
struct QuadDrawingHelper : ScriptBehaviour
{
    /// The plane at distance `distance` in front of `camera` (its projection, field of view and aspect), textured
    /// with `source`, drawn into `destination`.
    static void DrawCameraAlignedPlane(float distance, Texture* source, RenderTexture* destination, Material* material,
                                       Camera* camera);
    /// Columns one texel wide and rows one texel high along the four edges of `destination`.
    static void DrawBorderFrame(RenderTexture* destination, Material* material);
    /// The rectangle x1..x2 x y1..y2 of the unit square, textured with `source`, drawn into `destination`.
    static void DrawQuad(float x1, float x2, float y1, float y2, Texture* source, RenderTexture* destination, Material* material);
    /// Logs the helper's fixed informational line; nothing else.
    void LogNotice();
};

// The point-sprite grid meshes of one cell shape (ScreenQuadMeshCache and ScreenTriangleMeshCache).
template <GridCellShape Shape> struct ScreenGridMeshCache
{
    // The meshes of the current grid in cell order (a Mesh[]; null before the first request) and the grid's cells.
    static inline VelmirArray* gridMeshes = nullptr;
    static inline int32_t gridCellCount = 0;

    /// False without meshes or when any of them is missing or destroyed.
    static bool AreMeshesValid();
    /// Destroys every live mesh at once and empties the cache.
    static void ReleaseMeshes();
    /// The meshes of a width x height grid: the cached ones when they are valid and of the same cell count, else
    /// new ones (the previous meshes destroyed first). An empty grid stores and returns an empty array.
    static VelmirArray* GetGridMeshes(int32_t width, int32_t height);
    /// One mesh of `count` cells from cell `cellOffset` of the grid, hide flags 52.
    static Mesh* BuildGridMesh(int32_t count, int32_t cellOffset, int32_t width, int32_t height);
};
using ScreenQuadMeshCache = ScreenGridMeshCache<GridCellShape::kQuad>;
using ScreenTriangleMeshCache = ScreenGridMeshCache<GridCellShape::kTriangle>;

/// Registers QuadDrawingHelper (runs in edit mode, requires a camera) in `image`.
VelmirClass* RegisterQuadDrawingHelper(VelmirImage* image);
} // namespace KorvaEngine::ImageEffects
