// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Canvas batching: depths from the grid, the order of the sorted inputs, batches and sub-batches, colours.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/UI/Canvas/CanvasBatching.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// A flat input covering (x0, y0)-(x1, y1) of a 4-vertex, 6-index quad.
UI::CanvasBatchInput Quad(float x0, float y0, float x1, float y1, int32_t material, uint32_t texture)
{
    UI::CanvasBatchInput input;
    input.materialID = material;
    input.textureID.m_ID = texture;
    // Storing the far edges negated lets one component-wise "less than" between one quad's min and
    // another's max test overlap from both sides. For x ranges 0 to 50 and 50 to 100, the third
    // component compares -50 with -50, so quads that just touch do not overlap.
    input.overlapMin = Vector4f(x0, y0, -x1, -y1);
    input.overlapMax = Vector4f(x1, y1, -x0, -y0);
    input.bounds = MinMaxAABB(Vector3f(x0, y0, 0), Vector3f(x1, y1, 0));
    // The range checks add these up: two quads in one sub-batch give 8 vertices and 12 indices.
    input.subMesh.vertexCount = 4;
    input.subMesh.indexCount = 6;
    return input;
}

UI::CanvasBatchInput Nested()
{
    // Material and texture are 0 here; the flag alone makes it a barrier between its neighbours.
    UI::CanvasBatchInput input = Quad(0, 0, 10, 10, 0, 0);
    input.isNestedCanvas = 1;
    return input;
}

struct SortResult
{
    std::vector<int32_t> order; // input indices in sorted order
    std::vector<int32_t> depths;
};

// Takes the inputs by value, so that numbering them leaves the caller's case table unchanged.
SortResult SortInputs(std::vector<UI::CanvasBatchInput> inputs, int cellSize = 100)
{
    // The sort moves whole inputs, and this number is how each one is recognised afterwards.
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i].inputIndex = static_cast<int32_t>(i);
    // The sort receives bare pointers, so both output arrays must have their full length before
    // the call.
    std::vector<UI::CanvasBatchInput> sorted(inputs.size());
    SortResult result;
    result.depths.resize(inputs.size());
    UI::SortCanvasBatchInputs(inputs.data(), static_cast<int>(inputs.size()), sorted.data(), cellSize, result.depths.data());
    for (const UI::CanvasBatchInput& input : sorted)
        result.order.push_back(input.inputIndex);
    return result;
}

class CanvasBatchingTest : public testing::Test
{
protected:
    // Runs once per test, although a test may call Build several times on the same data.
    void TearDown() override { data.Release(); }
    // Does no sorting: the inputs are batched in the order in which the test lists them.
    void Build(const std::vector<UI::CanvasBatchInput>& sorted, const ColorRGBAf& tint = ColorRGBAf(1, 1, 1, 1),
               bool linear = false)
    {
        // One fresh record per input, so an earlier Build in the same test leaves nothing behind.
        copies.assign(sorted.size(), UI::CanvasGeometryCopy());
        UI::BuildCanvasBatches(data, sorted.data(), copies.data(), static_cast<int>(sorted.size()), tint, linear);
    }
    UI::CanvasBatchData data{kMemDefault};
    std::vector<UI::CanvasGeometryCopy> copies;
};
} // namespace

TEST(CanvasBatchSort, DepthsFollowOverlapAndCompatibility)
{
    struct Case
    {
        const char* name;
        std::vector<UI::CanvasBatchInput> inputs;
        std::vector<int32_t> order;
        std::vector<int32_t> depths;
    };
    // In the touching case all depths are 0, so material 1 precedes material 2 and texture 3
    // precedes 8, giving 2, 1, 0. In the zero-width case inputs 2 and 3 both get depth 2 behind
    // the barrier, and input 3 goes first for its lower material. In the last case 0x80000000
    // would be negative as a signed number and would sort ahead of 5.
    const Case cases[] = {
        {"overlapping, same material and texture: one depth",
         {Quad(0, 0, 50, 50, 1, 7), Quad(25, 25, 75, 75, 1, 7)},
         {0, 1},
         {0, 0}},
        {"overlapping with another texture: the later one goes one deeper",
         {Quad(0, 0, 50, 50, 1, 7), Quad(25, 25, 75, 75, 1, 8)},
         {0, 1},
         {0, 1}},
        {"touching only: depth 0 for both, ordered by material then texture",
         {Quad(0, 0, 50, 50, 2, 9), Quad(50, 0, 100, 50, 1, 8), Quad(100, 0, 150, 50, 1, 3)},
         {2, 1, 0},
         {0, 0, 0}},
        {"a nested canvas between two compatible inputs keeps them apart",
         {Quad(0, 0, 50, 50, 1, 7), Nested(), Quad(200, 200, 250, 250, 1, 7)},
         {0, 1, 2},
         {0, 1, 2}},
        {"an input that is not flat does the same",
         {Quad(0, 0, 50, 50, 1, 7),
          []
          {
              // Lies clear of both neighbours and shares their material and texture, so the extra
              // depths come from the flat flag alone.
              UI::CanvasBatchInput raised = Quad(300, 300, 310, 310, 1, 7);
              raised.isFlat = 0;
              return raised;
          }(),
          Quad(200, 200, 250, 250, 1, 7)},
         {0, 1, 2},
         {0, 1, 2}},
        {"a zero-width input on a cell border covers no cell and takes the grid's base after the barrier",
         {Quad(0, 0, 50, 50, 1, 7), Nested(), Quad(100, 0, 100, 50, 2, 7), Quad(0, 0, 50, 50, 1, 8)},
         {0, 1, 3, 2},
         {0, 1, 2, 2}},
        {"texture IDs compare unsigned", {Quad(0, 0, 10, 10, 1, 0x80000000u), Quad(20, 0, 30, 10, 1, 5)}, {1, 0}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Uses the default cell size of 100, which is what puts the zero-width quad at x = 100 on
        // a cell border.
        const SortResult result = SortInputs(c.inputs);
        EXPECT_EQ(result.order, c.order);
        EXPECT_EQ(result.depths, c.depths);
    }
}

// Changes one field at a time, so each expected code belongs to a single difference. The codes are
// separate powers of two.
TEST(CanvasBatchSort, CompatibilityCodes)
{
    const UI::CanvasBatchInput base = Quad(0, 0, 10, 10, 1, 7);
    auto with = [&](auto change)
    {
        UI::CanvasBatchInput input = base;
        change(input);
        return UI::CompareBatchInputs(base, input);
    };
    EXPECT_EQ(with([](UI::CanvasBatchInput&) {}), UI::kCanvasBatchCompatible);
    EXPECT_EQ(with([](UI::CanvasBatchInput& i) { i.isFlat = 0; }), 1);
    EXPECT_EQ(with([](UI::CanvasBatchInput& i) { i.isNestedCanvas = 1; }), 2);
    EXPECT_EQ(with([](UI::CanvasBatchInput& i) { i.materialID = 2; }), 4);
    EXPECT_EQ(with([](UI::CanvasBatchInput& i) { i.clipEnabled = 1; }), 8);
    EXPECT_EQ(with([](UI::CanvasBatchInput& i) { i.textureID.m_ID = 8; }), 16);
    EXPECT_EQ(with([](UI::CanvasBatchInput& i) { i.isAlpha8 = 1; }), 32);
    // The alpha texture and the texel size are not compared.
    EXPECT_EQ(with(
                  [](UI::CanvasBatchInput& i)
                  {
                      i.alphaTextureID.m_ID = 3;
                      i.texelSize = Vector4f(1, 1, 1, 1);
                  }),
              0);
}

TEST(CanvasBatchSort, CellSizes)
{
    // A default-constructed box yields the default cell size instead of one computed from an
    // extent.
    EXPECT_EQ(UI::GetCellSizeFromBounds(MinMaxAABB(), 0.1f), UI::kCanvasDefaultCellSize);
    // Extent 500 (a 1000-wide box) x 0.1.
    EXPECT_EQ(UI::GetCellSizeFromBounds(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1000, 200, 0)), 0.1f), 50);
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so a huge extent still gives a cell
    // size that fits an int.
    EXPECT_EQ(UI::GetCellSizeFromBounds(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1e30f, 1, 0)), 1.0f), 2147483520);
}

TEST_F(CanvasBatchingTest, OverlappingQuadsOfOneMaterialMakeOneSubBatch)
{
    Build({Quad(0, 0, 50, 50, 1, 7), Quad(25, 25, 75, 75, 1, 7)});
    // An assertion rather than an expectation, because the next line would index an empty array if
    // no batch had been made.
    ASSERT_EQ(data.batches.size(), 1u);
    EXPECT_EQ(data.batches[0].subBatchCount, 1);
    ASSERT_EQ(data.usedSubBatches, 1);
    const DrawBuffersRange& range = data.subBatches[0].range;
    EXPECT_EQ(range.vertexCount, 8u);
    EXPECT_EQ(range.indexCount, 12u);
    EXPECT_EQ(range.baseVertex, 0u);
    // The second quad reports the base vertex of the sub-batch it shares, 0, and not 4, where its
    // own vertices would begin.
    EXPECT_EQ(copies[1].baseVertex, 0u);
    // The bounds join both quads: x from 0 to 50 and from 25 to 75 reaches 75.
    EXPECT_EQ(data.bounds.m_Max.x, 75.0f);
}

TEST_F(CanvasBatchingTest, TexturesSplitSubBatchesAndMaterialsSplitBatches)
{
    // The first two inputs share material 1 and make one batch with two sub-batches. Material 2
    // starts the second batch and the nested canvas is the third. The last input equals the one
    // before the nested canvas, but cannot join it across that barrier, hence four batches.
    Build({Quad(0, 0, 10, 10, 1, 7), Quad(0, 0, 10, 10, 1, 8), Quad(0, 0, 10, 10, 2, 8), Nested(), Quad(0, 0, 10, 10, 2, 8)});
    ASSERT_EQ(data.batches.size(), 4u);
    EXPECT_EQ(data.batches[0].subBatchCount, 2);
    EXPECT_EQ(data.batches[1].materialID, 2);
    EXPECT_EQ(data.batches[2].isNestedCanvas, 1);
    // A nested canvas takes a batch of its own but has no geometry to copy here.
    EXPECT_EQ(copies[3].isActive, 0);
    // The second sub-batch starts after the first quad: index byte offset 6 x 2, base vertex 4.
    EXPECT_EQ(data.subBatches[1].range.firstIndexByte, 12u);
    EXPECT_EQ(data.subBatches[1].range.baseVertex, 4u);
}

TEST_F(CanvasBatchingTest, LargeInputsSplitIntoSubBatchesOfOneBatch)
{
    // Just the vertex count is raised, since batching works from the counts and no mesh is needed.
    UI::CanvasBatchInput big = Quad(0, 0, 10, 10, 1, 7);
    big.subMesh.vertexCount = 40000;
    UI::CanvasBatchInput other = big;
    other.subMesh.vertexCount = 30000;
    Build({big, other});
    ASSERT_EQ(data.batches.size(), 1u);
    // 40000 + 30000 is 70000, above the 65535 vertices of one draw, so the second input opens a
    // new sub-batch. Material and texture are equal, so the batch stays the same.
    EXPECT_EQ(data.batches[0].subBatchCount, 2);
    EXPECT_EQ(data.subBatches[1].range.baseVertex, 40000u);

    // One input above 65535 vertices is left out with a warning.
    UI::CanvasBatchInput huge = big;
    huge.subMesh.vertexCount = 70000;
    // Has to exist before Build, or the warning would be missed.
    LogCapture log;
    Build({huge});
    EXPECT_TRUE(log.Contains("A canvas mesh of 70000 vertices exceeds the 65535 vertices of one draw and is left out."));
    // The input that was left out keeps its record, marked inactive, so records and inputs still
    // match by index.
    EXPECT_EQ(copies[0].isActive, 0);
}

TEST_F(CanvasBatchingTest, ClipRectanglesWithinTheToleranceShareASubBatch)
{
    UI::CanvasBatchInput a = Quad(0, 0, 10, 10, 1, 7);
    a.clipEnabled = 1;
    a.clipRect = Rectf(0, 0, 100, 100);
    UI::CanvasBatchInput b = a;
    b.clipRect = Rectf(0, 0, 100.0000005f, 100);
    UI::CanvasBatchInput c = a;
    // One whole unit wider, which is beyond the tolerance, so this input gets its own sub-batch.
    c.clipRect = Rectf(0, 0, 101, 100);
    Build({a, b, c});
    EXPECT_EQ(data.batches[0].subBatchCount, 2);
    // Two quads of 4 vertices: a and b share the first sub-batch.
    EXPECT_EQ(data.subBatches[0].range.vertexCount, 8u);
}

TEST_F(CanvasBatchingTest, SubBatchSheetHoldsTheSixProperties)
{
    UI::CanvasBatchInput input = Quad(0, 0, 10, 10, 1, 7);
    input.isAlpha8 = 1;
    input.alphaTextureID.m_ID = 9;
    input.texelSize = Vector4f(0.5f, 0.25f, 2, 4);
    UI::CanvasBatchInput clipped = Quad(0, 0, 10, 10, 1, 7);
    clipped.clipEnabled = 1;
    clipped.clipRect = Rectf(1, 2, 3, 4);
    Build({input, clipped});
    ASSERT_EQ(data.usedSubBatches, 2);
    // Returns false and leaves `out` untouched when the sheet lacks the property. The array is
    // reused below, so each call is asserted before its values are compared.
    auto vectorOf = [](const ShaderPropertySheet& sheet, const char* name, float out[4])
    {
        FastPropertyName property;
        property.Init(name);
        const int index = sheet.FindVectorPropertyIndex(property.index);
        if (index < 0)
            return false;
        sheet.GetVector(index, out);
        return true;
    };
    float value[4] = {};
    ASSERT_TRUE(vectorOf(*data.subBatches[0].sheet, "_TextureSampleAdd", value));
    // For an alpha-only texture 1 is added to red and 0 to alpha, so the texture's own alpha is
    // kept.
    EXPECT_EQ(value[0], 1.0f);
    EXPECT_EQ(value[3], 0.0f);
    ASSERT_TRUE(vectorOf(*data.subBatches[0].sheet, "_MainTex_TexelSize", value));
    EXPECT_EQ(value[1], 0.25f);
    ASSERT_TRUE(vectorOf(*data.subBatches[0].sheet, "_ClipRect", value));
    // Without clipping the left edge is minus infinity, so no position falls outside it.
    EXPECT_TRUE(std::isinf(value[0]) && value[0] < 0);
    ASSERT_TRUE(vectorOf(*data.subBatches[1].sheet, "_ClipRect", value));
    // The sheet holds corners, not a size: x 1 plus width 3 is 4, and y 2 plus height 4 is 6.
    EXPECT_EQ(value[2], 4.0f);
    EXPECT_EQ(value[3], 6.0f);
    // The clip rectangle is among the six even though this input has clipping off.
    EXPECT_EQ(data.subBatches[0].sheet->GetPropertyCount(), 6);
}

TEST_F(CanvasBatchingTest, CopyColoursTintAndConvert)
{
    UI::CanvasBatchInput input = Quad(0, 0, 10, 10, 1, 7);
    Build({input}, ColorRGBAf(1, 1, 1, 0.5f));
    // The colour is rounded to bytes: 0.5 x 255 is 127.5, which becomes 128, so the result is
    // slightly above 0.5.
    EXPECT_FLOAT_EQ(copies[0].color.a, 128.0f / 255.0f);
    // Already an exact byte value, so rounding to bytes does not shift it and the conversion alone
    // decides the result.
    input.color = ColorRGBAf(128.0f / 255.0f, 1, 1, 1);
    Build({input}, ColorRGBAf(1, 1, 1, 1), true);
    // 128 / 255 through the sRGB curve is 0.2158, which is 55 as a byte.
    EXPECT_EQ(static_cast<int>(copies[0].color.r * 255.0f + 0.5f), 55);
    EXPECT_EQ(copies[0].color.a, 1.0f);
}
