// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The registry of one canvas's renderers: the render elements in drawing order and the handles through which
// canvas renderers own them. A re-collection rebuilds the array from the transform hierarchy (depth first,
// parents before children, one placeholder element per nested canvas at the place of its first renderer) and
// numbers every renderer of a sorting canvas's tree with its absolute depth. Main thread only; the geometry jobs
// read the element array, so the clear and free operations wait for the canvas's job fence first.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace UI
{
class Canvas;
struct CanvasRendererData;

// At most this many sub-meshes and materials of one renderer count.
inline constexpr int kMaxCanvasSubMeshes = 8;

// Change kinds of an element: geometry or state changed, or only colour or group alpha.
enum CanvasElementChange : int16_t
{
    kCanvasElementChangedGeometry = 2,
    kCanvasElementChangedColorOnly = 4,
};

// A canvas renderer's hold on one element. Detached: no owner and -1 in the three integers.
struct CanvasElementHandle
{
    CanvasRendererData* owner = nullptr;
    int32_t elementIndex = -1;
    int32_t handleIndex = -1;
    int32_t absoluteDepth = -1;

    bool IsAttached() const { return owner != nullptr; }
    void Detach()
    {
        owner = nullptr;
        elementIndex = handleIndex = absoluteDepth = -1;
    }
};

// One entry of a canvas's element array: what a renderer's synchronisation copied, or a nested canvas's place.
struct CanvasRenderElement
{
    int32_t materials[kMaxCanvasSubMeshes] = {};
    SubMesh subMeshes[kMaxCanvasSubMeshes];
    int32_t subMeshCount = 0;
    TextureID texture;
    TextureID alphaTexture;
    Vector4f texelSize = Vector4f(0, 0, 0, 0);
    SharedMeshData* meshData = nullptr; // +1 ref while set, released by the element's owner
    int32_t elementIndex = 0;
    Matrix4x4f matrix = Matrix4x4f::identity; // renderer space to canvas space
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    // (min.x, min.y, -max.x, -max.y) and (max.x, max.y, -min.x, -min.y) of the canvas-space bounds.
    Vector4f overlapMin = Vector4f(0, 0, 0, 0);
    Vector4f overlapMax = Vector4f(0, 0, 0, 0);
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    float groupAlpha = 1.0f;
    Rectf clipRect;
    int16_t changeKind = 0;
    uint8_t alphaOnlyTexture = 0;
    uint8_t clipping = 0;
    uint8_t nestedCanvas = 0;
    uint8_t flat = 1;
    uint8_t cull = 0;
    uint8_t cullTransparentMesh = 0;

    /// Drops the mesh data reference.
    void ReleaseMeshData();
    /// Stores the canvas-space bounds of `localBounds` through `matrix`, the overlap rectangles and the flat flag.
    void UpdateCanvasBounds();
};

struct CanvasRendererData
{
    explicit CanvasRendererData(MemLabelId label) : handles(label), elements(label) {}
    CanvasRendererData(const CanvasRendererData&) = delete;
    CanvasRendererData& operator=(const CanvasRendererData&) = delete;

    Matrix4x4f rootWorldToLocal = Matrix4x4f::identity;
    dynamic_array<CanvasElementHandle*> handles; // in element order; a slot is null after a removal
    dynamic_array<CanvasRenderElement> elements;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int16_t dirtyBits = 0;
    Canvas* canvas = nullptr; // the canvas that holds this data

    /// Attaches `handle` to a new element at the end; sets both dirty bits.
    void AddElement(CanvasElementHandle& handle);
    /// A new element at the end (the array doubles when full).
    CanvasRenderElement& AppendElement();
    /// Releases the element's mesh data and clears the handle's slot when attached; sets both dirty bits always.
    void RemoveElement(CanvasElementHandle& handle);
    /// Detaches every handle, releases every element's mesh data, zeroes the counts, totals and dirty bits
    /// (the arrays keep their memory).
    void Clear();
    /// As Clear, keeping the totals and dirty bits, and frees the arrays.
    void Free();
};

/// Rebuilds the canvas's elements from its hierarchy when kCanvasRenderersDirty is set, orders its child canvases
/// and numbers the renderers of its sorting canvas's tree. Main thread.
void CollectRenderers(Canvas& canvas);
/// True when `a` draws before `b` among the child canvases of one canvas.
bool CompareChildCanvases(Canvas* a, Canvas* b);
/// Absolute depths of every renderer under the sorting canvas `sortingCanvas`, in drawing order.
void AssignAbsoluteDepths(Canvas& sortingCanvas);
} // namespace UI
