// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/Canvas/CanvasBatching.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Turns a canvas's flat list of inputs into draw calls in two steps. SortCanvasBatchInputs gives
// each input a depth, using CompareBatchInputs to decide whether overlapping inputs may share one,
// and writes them out in draw order. BuildCanvasBatches walks that order once, cutting it into
// batches and sub-batches, filling a property sheet per sub-batch and a geometry copy per input.
// The property names are file-wide state and must be interned before the first build. Sheets
// survive from build to build inside CanvasBatchData and are reused only while nobody else holds
// them.
constexpr float kCanvasClipRectTolerance = 1e-6f;

FastPropertyName s_CanvasMainTex;
FastPropertyName s_CanvasMainTexTexelSize;
FastPropertyName s_CanvasAlphaTex;
FastPropertyName s_CanvasTextureSampleAdd;
FastPropertyName s_CanvasUseClipRect;
FastPropertyName s_CanvasClipRect;

struct CanvasSortRecord
{
    // Position in the array given to the sort, not CanvasBatchInput::inputIndex; the final copy
    // loop reads through it.
    int32_t inputIndex;
    int32_t depth;
    int32_t materialID;
    uint32_t textureID;
};

// An input already placed, stored in each grid cell its rectangle touches. The depth is relative
// to the current run's base, so entries are comparable only until the grid is cleared.
struct CanvasGridEntry
{
    Vector4f overlapMin;
    Vector4f overlapMax;
    int32_t input;
    int32_t relativeDepth;
};

// Open-rectangle overlap: b's max greater than a's min in all four components.
bool CanvasRectanglesOverlap(const CanvasGridEntry& earlier, const UI::CanvasBatchInput& later)
{
    // The comparisons are strict, so rectangles that merely share an edge do not overlap and can
    // share a depth.
    return later.overlapMax.x > earlier.overlapMin.x && later.overlapMax.y > earlier.overlapMin.y &&
           later.overlapMax.z > earlier.overlapMin.z && later.overlapMax.w > earlier.overlapMin.w;
}

bool CanvasClipRectsDiffer(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) > kCanvasClipRectTolerance || std::fabs(a.y - b.y) > kCanvasClipRectTolerance ||
           std::fabs(a.width - b.width) > kCanvasClipRectTolerance || std::fabs(a.height - b.height) > kCanvasClipRectTolerance;
}

int CanvasCellSizeFromExtent(float extent, float bucketSize)
{
    // The cap comes before the cast because converting a float beyond the int range is undefined.
    return static_cast<int>(std::min(std::fabs(extent) * bucketSize, UI::kCanvasMaxCellSize));
}

uint8_t CanvasToByte(float value)
{
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Takes everything from the sub-batch's first input. That holds for the others because the build
// ends a sub-batch when the main texture, alpha-only flag or clipping changes.
void FillCanvasSubBatchSheet(ShaderPropertySheet& sheet, const UI::CanvasBatchInput& input)
{
    sheet.ReserveProperties(6);
    sheet.SetTextureWithID(s_CanvasMainTex.index, input.textureID.m_ID, 2);
    const float texel[4] = {input.texelSize.x, input.texelSize.y, input.texelSize.z, input.texelSize.w};
    sheet.SetVector(s_CanvasMainTexTexelSize.index, texel);
    sheet.SetTextureWithID(s_CanvasAlphaTex.index, input.alphaTextureID.m_ID, 2);
    const float add[4] = {input.isAlpha8 ? 1.0f : 0.0f, input.isAlpha8 ? 1.0f : 0.0f, input.isAlpha8 ? 1.0f : 0.0f, 0.0f};
    sheet.SetVector(s_CanvasTextureSampleAdd.index, add);
    sheet.SetFloat(s_CanvasUseClipRect.index, input.clipEnabled ? 1.0f : 0.0f);
    const float infinity = std::numeric_limits<float>::infinity();
    const Rectf& r = input.clipRect;
    // The clip vector holds min and max corners, not a size: x 10, y 20, width 100, height 50
    // gives (10, 20, 110, 70). Without clipping the corners are infinite, so the rectangle
    // excludes nothing.
    const float clip[4] = {input.clipEnabled ? r.x : -infinity, input.clipEnabled ? r.y : -infinity,
                           input.clipEnabled ? r.x + r.width : infinity, input.clipEnabled ? r.y + r.height : infinity};
    sheet.SetVector(s_CanvasClipRect.index, clip);
}
} // namespace

namespace UI
{
void CanvasBatchData::Release()
{
    // Walks the whole list, not just usedSubBatches, because entries beyond it may still own
    // sheets from a larger earlier build. Only the canvas's reference goes; a batch renderer's own
    // reference keeps its sheet alive.
    for (CanvasSubBatch& subBatch : subBatches)
        if (subBatch.sheet != nullptr)
            subBatch.sheet->Release();
    subBatches.clear();
    batches.clear();
    usedSubBatches = 0;
}

void InitializeCanvasBatchPropertyNames()
{
    s_CanvasMainTex.Init("_MainTex");
    s_CanvasMainTexTexelSize.Init("_MainTex_TexelSize");
    s_CanvasAlphaTex.Init("_AlphaTex");
    s_CanvasTextureSampleAdd.Init("_TextureSampleAdd");
    s_CanvasUseClipRect.Init("_UseClipRect");
    s_CanvasClipRect.Init("_ClipRect");
}

int GetSortingCellSize(Canvas& canvas, float bucketSize)
{
    RectTransform* rect = canvas.GetRectTransformPtr();
    if (rect == nullptr)
        return kCanvasDefaultCellSize;
    const Rectf& r = rect->GetRect();
    const int size = CanvasCellSizeFromExtent(std::max(r.width, r.height), bucketSize);
    // Truncation can leave 0, which the sort would divide by, so small canvases get 1. With bucket
    // size 0.1, a longer side of 1920 gives 192 and one of 5 gives 1.
    return size < 2 ? 1 : size;
}

// Unlike GetSortingCellSize this has no lower limit: a small valid extent truncates to 0, so the
// result must be combined with a minimum before it serves as a cell size.
int GetCellSizeFromBounds(const MinMaxAABB& bounds, float bucketSize)
{
    if (!bounds.IsValid())
        return kCanvasDefaultCellSize;
    const Vector3f extent = bounds.GetExtent();
    return CanvasCellSizeFromExtent(std::max(extent.x, extent.y), bucketSize);
}

// Not symmetric: flatness and nesting are tested on `b` alone, since the sort puts only flat,
// non-nested inputs in its grid and passes those as `a`.
int CompareBatchInputs(const CanvasBatchInput& a, const CanvasBatchInput& b)
{
    if (!b.isFlat)
        return kCanvasBatchNotFlat;
    if (b.isNestedCanvas)
        return kCanvasBatchNestedCanvas;
    if (a.materialID != b.materialID)
        return kCanvasBatchMaterial;
    if (a.clipEnabled != b.clipEnabled)
        return kCanvasBatchClipping;
    if (!(a.textureID == b.textureID))
        return kCanvasBatchTexture;
    if (a.isAlpha8 != b.isAlpha8)
        return kCanvasBatchAlpha8;
    // Rectangles matter only when both inputs clip; a leftover rectangle on an unclipped input
    // never breaks a batch.
    if (a.clipEnabled && b.clipEnabled && CanvasClipRectsDiffer(a.clipRect, b.clipRect))
        return kCanvasBatchClipRect;
    return kCanvasBatchCompatible;
}

// Places inputs one at a time, looking up earlier ones in the grid cells they touch, then sorts by
// the depths found. Example: A (material 1) gets 0, B (material 2) over A gets 1, C (material 1)
// touching neither gets 0; the order becomes A, C, B and A and C can share a draw. `output` must
// not overlap `inputs`, and `cellSize` must be positive.
void SortCanvasBatchInputs(const CanvasBatchInput* inputs, int count, CanvasBatchInput* output, int cellSize, int32_t* outDepths)
{
    std::vector<CanvasSortRecord> records(static_cast<size_t>(count));
    std::map<std::pair<int, int>, std::vector<CanvasGridEntry>> grid;
    int32_t maxDepth = 0, base = 0;
    bool inBarrierRun = false;
    const float c = static_cast<float>(cellSize);
    for (int i = 0; i < count; ++i)
    {
        const CanvasBatchInput& input = inputs[i];
        if (!input.isFlat || input.isNestedCanvas)
        {
            // A non-flat input or nested canvas gets a depth of its own, above everything before
            // it, so nothing can be reordered across it.
            records[i] = {i, ++maxDepth, 0, 0};
            inBarrierRun = true;
            continue;
        }
        if (inBarrierRun)
        {
            // The run separates everything before it from everything after it.
            ++maxDepth;
            // Later inputs start at the new base, which already lies above all earlier depths, so
            // old entries need no more tests. With maxDepth 2, two barriers take 3 and 4 and the
            // next flat input starts at base 5.
            grid.clear();
            base = maxDepth;
            inBarrierRun = false;
        }
        const int x0 = static_cast<int>(std::floor(input.overlapMin.x / c));
        // The last cell is exclusive: with cells of 120, a rectangle from 0 to 120 touches cell 0
        // only, matching the strict overlap test.
        const int x1 = static_cast<int>(std::ceil(input.overlapMax.x / c)) - 1;
        const int y0 = static_cast<int>(std::floor(input.overlapMin.y / c));
        const int y1 = static_cast<int>(std::ceil(input.overlapMax.y / c)) - 1;
        int32_t relative = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
            {
                auto cell = grid.find({x, y});
                if (cell == grid.end())
                    continue;
                // Stays -1 when nothing in this cell overlaps the input, which then may use
                // relative depth 0.
                int32_t highest = -1;
                bool compatible = true;
                for (const CanvasGridEntry& entry : cell->second)
                {
                    if (!CanvasRectanglesOverlap(entry, input))
                        continue;
                    if (entry.relativeDepth > highest)
                    {
                        highest = entry.relativeDepth;
                        // A deeper entry makes conflicts with shallower ones irrelevant, since the
                        // input will be drawn after those anyway.
                        compatible = true;
                    }
                    if (entry.relativeDepth == highest &&
                        CompareBatchInputs(inputs[entry.input], input) != kCanvasBatchCompatible)
                        compatible = false;
                }
                // The input may join the deepest overlapping depth only if it is compatible with
                // every overlapping entry there. Two such entries at depth 2, one with another
                // material, push it to 3.
                const int32_t cellDepth = highest < 0 ? 0 : (compatible ? highest : highest + 1);
                relative = std::max(relative, cellDepth);
            }
        const int32_t depth = base + relative;
        maxDepth = std::max(maxDepth, depth);
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                grid[{x, y}].push_back({input.overlapMin, input.overlapMax, i, relative});
        records[i] = {i, depth, input.materialID, input.textureID.m_ID};
    }
    // Inputs at one depth either do not overlap or are compatible, so grouping them by material
    // and texture cannot change the picture. The final index comparison keeps overlapping
    // compatible inputs in their given order and makes the result repeatable, as std::sort is not
    // stable.
    std::sort(records.begin(), records.end(),
              [](const CanvasSortRecord& a, const CanvasSortRecord& b)
              {
                  if (a.depth != b.depth)
                      return a.depth < b.depth;
                  if (a.materialID != b.materialID)
                      return a.materialID < b.materialID;
                  if (a.textureID != b.textureID)
                      return a.textureID < b.textureID;
                  return a.inputIndex < b.inputIndex;
              });
    for (int i = 0; i < count; ++i)
    {
        output[i] = inputs[records[i].inputIndex];
        if (outDepths != nullptr)
            outDepths[i] = records[i].depth;
    }
}

// `copies[i]` belongs to `sorted[i]`, and every slot is overwritten without releasing what it
// held, so references from an earlier build must be dropped first.
void BuildCanvasBatches(CanvasBatchData& data, const CanvasBatchInput* sorted, CanvasGeometryCopy* copies, int count,
                        const ColorRGBAf& tint, bool linear)
{
    data.batches.clear();
    // The sub-batch list itself is not cleared, so its sheets can be reused; entries from
    // usedSubBatches on are stale.
    data.usedSubBatches = 0;
    data.bounds.Init();
    // The tint is rounded to 8-bit steps before any gamma conversion, so 0.5 becomes 128/255.
    // Alpha is never converted.
    ColorRGBAf t(CanvasToByte(tint.r) / 255.0f, CanvasToByte(tint.g) / 255.0f, CanvasToByte(tint.b) / 255.0f,
                 CanvasToByte(tint.a) / 255.0f);
    if (linear)
        t = ColorRGBAf(GammaToLinearSpace(t.r), GammaToLinearSpace(t.g), GammaToLinearSpace(t.b), t.a);

    // Running totals for the whole canvas, giving each sub-batch its place in the shared vertex
    // and index buffers.
    uint32_t vertices = 0, indices = 0;
    int p = 0;
    while (p < count)
    {
        const CanvasBatchInput& first = sorted[p];
        if (first.isNestedCanvas)
        {
            // A placeholder without sub-batches that marks where DrawOverlay draws the child
            // canvas.
            data.batches.push_back({1, 0, 0, 0});
            copies[p] = CanvasGeometryCopy();
            ++p;
            continue;
        }
        data.batches.push_back({0, first.materialID, data.usedSubBatches, 0});
        CanvasBatch& batch = data.batches.back();
        int q = p;
        while (q < count && (q == p || (!sorted[q].isNestedCanvas && sorted[q].materialID == first.materialID)))
        {
            const CanvasBatchInput& head = sorted[q];
            if (head.subMesh.vertexCount > kCanvasMaxSubBatchVertices)
            {
                // No sub-batch can hold it: 16-bit indices reach 65535 vertices at most.
                KORVA_WARNING("A canvas mesh of %u vertices exceeds the %u vertices of one draw and is left out.",
                              head.subMesh.vertexCount, kCanvasMaxSubBatchVertices);
                copies[q] = CanvasGeometryCopy();
                ++q;
                continue;
            }
            if (data.usedSubBatches == static_cast<int32_t>(data.subBatches.size()))
                data.subBatches.push_back(CanvasSubBatch());
            CanvasSubBatch& subBatch = data.subBatches[data.usedSubBatches++];
            // One reference is the canvas's own, so two or more mean another holder. Clearing the
            // sheet in place would change what that holder draws.
            if (subBatch.sheet != nullptr && subBatch.sheet->GetRefCount() >= 2)
            {
                // A batch renderer of an earlier frame still draws with it.
                subBatch.sheet->Release();
                subBatch.sheet = nullptr;
            }
            if (subBatch.sheet == nullptr)
                subBatch.sheet = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
            else
                subBatch.sheet->Clear(true);
            FillCanvasSubBatchSheet(*subBatch.sheet, head);
            // Offsets are in bytes with 16-bit indices: after 300 indices the range starts at byte
            // 600. The counts are filled in once the loop below knows them.
            subBatch.range = {0, indices * 2, 0, vertices, 0, 0, 0};
            const uint32_t baseVertex = vertices;
            uint32_t subBatchVertices = 0;
            int r = q;
            for (; r < count; ++r)
            {
                const CanvasBatchInput& input = sorted[r];
                // The head is always accepted, so each sub-batch takes at least one input and the
                // outer loop advances.
                if (r != q &&
                    (input.isNestedCanvas || input.materialID != head.materialID || input.clipEnabled != head.clipEnabled ||
                     !(input.textureID == head.textureID) || input.isAlpha8 != head.isAlpha8 ||
                     (head.clipEnabled && CanvasClipRectsDiffer(input.clipRect, head.clipRect))))
                    break;
                // With 40000 vertices in, a mesh of 30000 starts a new sub-batch in the same
                // batch. An oversized mesh also stops here and is skipped when it becomes the next
                // head.
                if (subBatchVertices + input.subMesh.vertexCount > kCanvasMaxSubBatchVertices)
                    break;
                CanvasGeometryCopy& copy = copies[r];
                copy.meshData = input.meshData;
                if (copy.meshData != nullptr)
                    copy.meshData->AddRef();
                copy.firstVertex = input.subMesh.firstVertex;
                copy.meshBaseVertex = input.subMesh.baseVertex;
                copy.vertexCount = input.subMesh.vertexCount;
                copy.firstIndexByte = input.subMesh.firstByte;
                copy.indexCount = static_cast<int32_t>(input.subMesh.indexCount);
                copy.matrix = input.matrix;
                ColorRGBAf c = input.color;
                if (linear)
                    c = ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
                copy.color = ColorRGBAf(t.r * c.r, t.g * c.g, t.b * c.b, t.a * c.a * input.groupAlpha);
                // The sub-batch's first vertex, the same for all its copies, not where this copy's
                // own vertices begin.
                copy.baseVertex = baseVertex;
                copy.isActive = 1;
                vertices += input.subMesh.vertexCount;
                indices += input.subMesh.indexCount;
                subBatchVertices += input.subMesh.vertexCount;
                if (input.bounds.IsValid())
                {
                    data.bounds.Encapsulate(input.bounds.m_Min);
                    data.bounds.Encapsulate(input.bounds.m_Max);
                }
            }
            subBatch.range.vertexCount = vertices - baseVertex;
            // Halving the byte offset gives back the starting index: a start at byte 600 and a
            // total of 480 leave 180.
            subBatch.range.indexCount = indices - subBatch.range.firstIndexByte / 2;
            ++batch.subBatchCount;
            q = r;
        }
        p = q;
    }
}
} // namespace UI
