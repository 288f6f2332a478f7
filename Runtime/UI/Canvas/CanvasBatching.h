// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Canvas batching: the sort gives every batch input a depth from a uniform grid over the canvas plane (inputs
// that do not overlap, or that could be drawn in one call anyway, share a depth) and orders the inputs by depth,
// material and texture; the build groups the sorted inputs into batches (one material) and sub-batches (one draw
// with one property sheet, at most 65535 vertices) and fills the geometry copy records of the fill. Both run on
// one job thread each, reading the inputs and writing the output records and the canvas's CanvasBatchData, which
// the main thread leaves alone until the canvas's fence completes.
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

class ShaderPropertySheet;

namespace UI
{
class Canvas;

// Cell size when the inputs or the canvas give none.
inline constexpr int kCanvasDefaultCellSize = 120;
// The largest float below 2^31 that truncates to an int.
inline constexpr float kCanvasMaxCellSize = 2147483520.0f;
inline constexpr float kCanvasDefaultBucketSize = 0.1f;
inline constexpr uint32_t kCanvasMaxSubBatchVertices = 65535;

// Results of the compatibility test of an earlier input against a later one, first hit wins.
enum CanvasBatchBreak : int
{
    kCanvasBatchCompatible = 0,
    kCanvasBatchNotFlat = 1,
    kCanvasBatchNestedCanvas = 2,
    kCanvasBatchMaterial = 4,
    kCanvasBatchClipping = 8,
    kCanvasBatchTexture = 16,
    kCanvasBatchAlpha8 = 32,
    kCanvasBatchClipRect = 64,
};

// One drawable sub-mesh of a renderer (or a nested canvas's place), prepared from the canvas's elements.
struct CanvasBatchInput
{
    int32_t materialID = 0;
    TextureID textureID;
    TextureID alphaTextureID;
    Vector4f texelSize = Vector4f(0, 0, 0, 0);
    SharedMeshData* meshData = nullptr; // counted, except for a nested canvas's place
    SubMesh subMesh;
    int32_t inputIndex = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    Vector4f overlapMin = Vector4f(0, 0, 0, 0);
    Vector4f overlapMax = Vector4f(0, 0, 0, 0);
    MinMaxAABB bounds;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    float groupAlpha = 1.0f;
    Rectf clipRect = Rectf(0, 0, 0, 0);
    uint8_t isAlpha8 = 0;
    uint8_t clipEnabled = 0;
    uint8_t isNestedCanvas = 0;
    uint8_t isFlat = 1;
    uint8_t isActive = 1;
};

// What the fill copies for one sorted input.
struct CanvasGeometryCopy
{
    SharedMeshData* meshData = nullptr; // counted while active
    uint32_t firstVertex = 0;           // the sub-mesh's smallest stored index
    uint32_t meshBaseVertex = 0;        // added to stored indices to find the mesh's vertices
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    int32_t indexCount = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    uint32_t baseVertex = 0;
    uint8_t isActive = 0;
};

struct CanvasBatch
{
    int32_t isNestedCanvas = 0;
    int32_t materialID = 0;
    int32_t firstSubBatch = 0;
    int32_t subBatchCount = 0;
};

struct CanvasSubBatch
{
    ShaderPropertySheet* sheet = nullptr; // +1 ref of the canvas; batch renderers hold their own
    DrawBuffersRange range = {-1, 0, 0, 0, 0, 0, 0};
};

struct CanvasBatchData
{
    explicit CanvasBatchData(MemLabelId label) : batches(label), subBatches(label) {}
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;

    dynamic_array<CanvasBatch> batches;
    dynamic_array<CanvasSubBatch> subBatches; // kept across builds so that their sheets are reused
    int32_t usedSubBatches = 0;
    MinMaxAABB bounds;
    uint32_t channelMask = 0;

    /// Drops every sub-batch's sheet and empties both lists.
    void Release();
};

/// The minimum cell size from the canvas rectangle: 120 without a rect transform, else max(w, h) x bucket size
/// (at least 1). Main thread.
int GetSortingCellSize(Canvas& canvas, float bucketSize);
/// The cell size the inputs' bounds give: 120 when empty.
int GetCellSizeFromBounds(const MinMaxAABB& bounds, float bucketSize);
/// The compatibility test of earlier input `a` against later input `b`.
int CompareBatchInputs(const CanvasBatchInput& a, const CanvasBatchInput& b);
/// Orders `count` inputs and writes copies of them, in order, to `output`. `outDepths`, when given, receives each
/// output record's depth. Any thread.
void SortCanvasBatchInputs(const CanvasBatchInput* inputs, int count, CanvasBatchInput* output, int cellSize,
                           int32_t* outDepths = nullptr);
/// Fills the batch data and `count` geometry copies from the sorted inputs; takes a mesh-data reference per
/// active copy. Inputs of more than 65535 vertices are left out with a warning. Any thread.
void BuildCanvasBatches(CanvasBatchData& data, const CanvasBatchInput* sorted, CanvasGeometryCopy* copies, int count,
                        const ColorRGBAf& tint, bool linear);
/// Interns the six sheet property names; main thread, once at start-up (the canvas class does it).
void InitializeCanvasBatchPropertyNames();
} // namespace UI
