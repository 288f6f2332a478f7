// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The geometry builders of the widget image: one plain quad, a nine-slice, a grid of repeated tiles (or one quad
// whose texture coordinates repeat) and partial fills cut along an edge or a circular sweep. They read what the
// image and its displayed sprite hold through an `ImageGeometryInput` and fill the shared vertex helper.
// Rectangles of texture coordinates are (x0, y0, x1, y1) in a Vector4; borders and padding (left, bottom, right,
// top). Corner arrays run bottom-left, top-left, top-right, bottom-right. Main thread; no allocation.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

namespace KorvaUI
{
struct VertexHelper;

// The partial-fill shapes ("Korva.UI.Image/PartialFillShape").
enum PartialFillShape : int32_t
{
    kFillAlongX = 0,
    kFillAlongY = 1,
    kFillSweep90 = 2,
    kFillSweep180 = 3,
    kFillSweep360 = 4,
};

// What the builders read from the image and its displayed sprite; the sprite's values are zero without one.
struct ImageGeometryInput
{
    bool hasSprite = false;
    KorvaEngine::Vector4 outerUv{};    // the sprite's rect in its texture
    KorvaEngine::Vector4 innerUv{};    // the same inset by the borders
    KorvaEngine::Vector4 padding{};    // sprite pixels
    KorvaEngine::Vector4 border{};     // sprite pixels
    KorvaEngine::Vector2 spriteSize{}; // the sprite's rect size in pixels
    bool hasSliceBorder = false;       // the image's own test (a sprite with a non-zero border)
    // Repeated mode tiles through texture coordinates: no sprite, or an unpacked sprite without slice border
    // whose texture wraps (repeat mode).
    bool textureRepeats = false;
    KorvaEngine::Color32 color{255, 255, 255, 255};
    KorvaEngine::Rect snappedRect{}; // the graphic's pixel-snapped rect
    KorvaEngine::Rect ownRect{};     // the rect transform's unsnapped rect
    KorvaEngine::Vector2 pivot{};    // the rect transform's pivot
    float pixelsPerUiUnit = 1.0f;
    bool drawSliceCentre = true;
    float fillFraction = 1.0f;
    int32_t fillStart = 0;
    int32_t fillShape = kFillSweep360;
    bool sweepClockwise = true;
    // The image: named and given as the context of the too-many-tiles error.
    KorvaEngine::Object* context = nullptr;
};

// The vertex count at which a tile grid is reduced: the vertex helper refuses to write this many.
inline constexpr double kImageTileVertexLimit = 65000.0;

struct ImageGeometry
{
    /// (x0, y0, x1, y1) of the area the sprite's pixels occupy in the snapped rect, padding removed; with
    /// `keepAspect` the rect first shrinks to the sprite's aspect about the pivot.
    static KorvaEngine::Vector4 ComputeDrawRect(const ImageGeometryInput& in, bool keepAspect);
    /// Scales the border from the own rect to `rect`, then squeezes each axis's pair to fit inside the rect.
    static KorvaEngine::Vector4 FitBordersToRect(const ImageGeometryInput& in, KorvaEngine::Vector4 border,
                                                 KorvaEngine::Rect rect);
    static void AppendQuadRect(VertexHelper* helper, KorvaEngine::Vector2 positionMin, KorvaEngine::Vector2 positionMax,
                               KorvaEngine::Color32 color, KorvaEngine::Vector2 uvMin, KorvaEngine::Vector2 uvMax);
    static void AppendQuadCorners(VertexHelper* helper, const KorvaEngine::Vector3 corners[4], KorvaEngine::Color32 color,
                                  const KorvaEngine::Vector3 uvs[4]);

    static void BuildPlainMesh(const ImageGeometryInput& in, VertexHelper* helper, bool keepAspect);
    static void BuildNineSliceMesh(const ImageGeometryInput& in, VertexHelper* helper);
    /// Logs an error naming the context object when the tile grid must be made coarser to stay under the
    /// vertex limit; drawing goes on with the coarser grid.
    static void BuildRepeatedMesh(const ImageGeometryInput& in, VertexHelper* helper);
    static void BuildPartialMesh(const ImageGeometryInput& in, VertexHelper* helper, bool keepAspect);

    /// False when the quad is dropped (fill below 0.001); else cuts corners and uvs around the pivot corner.
    static bool CutForSweep(KorvaEngine::Vector3 corners[4], KorvaEngine::Vector3 uvs[4], float fill, bool invert, int32_t pivot);
    static void CutQuadForSweep(KorvaEngine::Vector3 quad[4], float cosine, float sine, bool invert, int32_t pivot);
};
} // namespace KorvaUI
