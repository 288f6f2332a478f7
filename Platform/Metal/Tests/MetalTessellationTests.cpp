// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace metal;

// A triangle and a quad patch, placed by their control points; the quad's red is u squared, so how finely the
// patch is cut shows in the interpolated colour.
const char* const kTessellationTestSource = R"(
#pragma korva_function vertex triangleVert patch triangle 3
layout(location = 0) in vec4 points[];
void main() { gl_Position = gl_TessCoord.x * points[0] + gl_TessCoord.y * points[1] + gl_TessCoord.z * points[2]; }
#pragma korva_function vertex quadVert patch quad 4
layout(location = 0) in vec4 points[];
layout(location = 0) out float red;
void main()
{
    const vec2 uv = gl_TessCoord.xy;
    gl_Position = mix(mix(points[0], points[1], uv.x), mix(points[3], points[2], uv.x), uv.y);
    red = uv.x * uv.x;
}
#pragma korva_function vertex colourVert patch triangle 3
layout(location = 0) in vec4 points[];
layout(location = 1) patch in vec3 colour;
layout(location = 2) patch in int shown;
layout(location = 0) out vec3 shade;
void main()
{
    gl_Position = gl_TessCoord.x * points[0] + gl_TessCoord.y * points[1] + gl_TessCoord.z * points[2];
    shade = shown != 0 ? colour : vec3(1.0);
}
#pragma korva_function vertex flatVert
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
#pragma korva_function fragment green
layout(location = 0) out vec4 result;
void main() { result = vec4(0.0, 1.0, 0.0, 1.0); }
#pragma korva_function fragment colour
layout(location = 0) in vec3 shade;
layout(location = 0) out vec4 result;
void main() { result = vec4(shade, 1.0); }
#pragma korva_function fragment shade
layout(location = 0) in float red;
layout(location = 0) out vec4 result;
void main() { result = vec4(red, 0.0, 0.0, 1.0); }
)";

// Half floats hold a 5-bit exponent biased by 15 and 10 bits of fraction, so 0x4200 is 2^(16-15) *
// (1 + 512/1024) = 3. The factor vectors below are uploaded as these raw bits, two bytes each.
constexpr uint16_t kHalfOne = 0x3C00;
constexpr uint16_t kHalfTwo = 0x4000;
constexpr uint16_t kHalfThree = 0x4200;
// Pixels are compared as 32-bit words with red in the lowest byte and alpha in the highest, so
// opaque green is 0xFF00FF00 and opaque blue 0xFFFF0000. The partition test relies on the same
// order when it masks a pixel with 0xFF to get its red.
constexpr uint32_t kTessellationGreen = 0xFF00FF00u;
constexpr uint32_t kTessellationBlack = 0xFF000000u;
constexpr uint32_t kTessellationBlue = 0xFFFF0000u;
constexpr uint32_t kTessellationWhite = 0xFFFFFFFFu;

// Tests of tessellated patch drawing, in two styles. Tests of results build a pipeline with
// Pipeline or PatchDataDescriptor, render through Draw and compare the pixels read back. Tests of
// refusals change one thing in a working setup and compare the error text, or draw through a
// PatchEncoder and look at the encoder's draw count and the captured log. The functions come by
// name from m_Library, so a renamed function in the source string must be renamed in the tests and
// in the expected messages too.
class MetalTessellationTests : public MetalLayerTest
{
protected:
    void SetUp() override
    {
        // Both calls are wrapped so that a fatal failure in the base set-up returns from here
        // before the library is compiled; a plain call would carry on after the failure.
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(CompileLibrary(kTessellationTestSource));
    }

    /// A pipeline of `vertex` (control points: float pairs, one per control point) and `fragment`.
    Ref<RenderPipelineState> Pipeline(const char* vertex, const char* fragment, uint32_t partitionMode = 1,
                                      uint32_t maxFactor = 16,
                                      TessellationFactorStepFunction step = TessellationFactorStepFunction::PerPatch)
    {
        // The defaults are the plainest case: mode 1 cuts by whole numbers, and a maximum of 16
        // lies above the factors 1 to 3 used in these tests, so clamping shows only where a test
        // lowers it.
        RenderPipelineDescriptor descriptor = PipelineDescriptor(vertex, fragment);
        descriptor.hasVertexDescriptor = true;
        // The buffer gives two floats while the functions declare vec4 points. Vertex fetch fills
        // z with 0 and w with 1, and since the weights in the functions add up to 1, the resulting
        // position keeps w = 1.
        descriptor.vertexDescriptor.attributes[0] = {VertexFormat::Float2, 0, 0};
        // The stride of 8 is one pair of floats. Stepping per patch control point is what lets the
        // function see its points as an array: with 3 points per patch, patch 1 starts at pair 3,
        // byte 24.
        descriptor.vertexDescriptor.layouts[0] = {8, VertexStepFunction::PerPatchControlPoint, 1};
        descriptor.tessellationPartitionMode = partitionMode;
        descriptor.maxTessellationFactor = maxFactor;
        descriptor.tessellationFactorStepFunction = step;
        std::string error;
        Ref<RenderPipelineState> state = NewRenderPipelineState(*m_Device, descriptor, &error);
        // An EXPECT, since ASSERT macros return without a value and cannot be used in a function
        // that returns one. The caller can get a null state, which is why tests check the result
        // before drawing with it.
        EXPECT_TRUE(state) << error;
        return state;
    }

    /// "colourVert" with its per-patch colour (three floats) and shown flag (an int) in 16-byte elements of buffer 1.
    RenderPipelineDescriptor PatchDataDescriptor()
    {
        // Starts from the descriptor of a pipeline that was built, which brings along the
        // control-point layout in buffer 0 and the tessellation settings. Only the functions and
        // the patch data are then replaced or added.
        RenderPipelineDescriptor descriptor = Pipeline("triangleVert", "green")->Descriptor();
        descriptor.vertexFunction = m_Library->NewFunctionWithName("colourVert");
        descriptor.fragmentFunction = m_Library->NewFunctionWithName("colour");
        // The initialisers read format, offset, buffer index. The colour fills bytes 0 to 11 and
        // the flag bytes 12 to 15, so an element is exactly the 16 bytes of the stride, and the
        // data of patch n starts at byte 16 * n.
        descriptor.vertexDescriptor.attributes[1] = {VertexFormat::Float3, 0, 1};
        descriptor.vertexDescriptor.attributes[2] = {VertexFormat::Int, 12, 1};
        descriptor.vertexDescriptor.layouts[1] = {16, VertexStepFunction::PerPatch, 1};
        return descriptor;
    }

    /// A render encoder into a 4 x 4 target with a triangle patch's three points in vertex buffer 0 and the half
    /// factors of 1 of `patches` patches.
    struct PatchEncoder
    {
        // Held here because tests bind the factors themselves, some of them with a null buffer or
        // a bad offset. The target and the point buffer are not kept in this struct.
        Ref<Buffer> factors;
        Ref<CommandBuffer> buffer;
        Ref<RenderCommandEncoder> render;

        // Must be called once after the last draw. The encoder has to be ended before its command
        // buffer may be committed, and the wait keeps the test's buffers alive until the GPU has
        // finished with them.
        void End() const
        {
            render->EndEncoding();
            buffer->Commit();
            buffer->WaitUntilCompleted();
        }
    };
    PatchEncoder OpenPatchEncoder(size_t patches)
    {
        // Enough points for one patch, whatever `patches` says. That count sizes the factors
        // alone, so a test that has two patches accepted on this encoder would need three more
        // points here.
        const float points[6] = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f};
        // A triangle patch takes four halves, three edge factors and one inside factor, so a
        // record is 8 bytes and `patches` = 2 gives a buffer of 16 bytes. The refusal tests depend
        // on this exact size.
        const std::vector<uint16_t> ones(patches * 4, kHalfOne);
        PatchEncoder encoder;
        encoder.factors = m_Device->NewBufferWithBytes(ones.data(), ones.size() * 2, StorageMode::Shared);
        TextureDescriptor textureDescriptor;
        textureDescriptor.width = 4;
        textureDescriptor.height = 4;
        Ref<Texture> target = m_Device->NewTexture(textureDescriptor);
        encoder.buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        encoder.render = encoder.buffer->MakeRenderCommandEncoder(pass);
        encoder.render->SetVertexBuffer(m_Device->NewBufferWithBytes(points, sizeof(points), StorageMode::Shared).Get(), 0, 0);
        return encoder;
    }

    // Filled by position in the case tables: {8, 0, 2, 2, 8} means factors from byte 8, patches 0
    // and 1, two instances, and 8 bytes further into the factors for the second instance.
    // Reordering the fields would change the meaning of those tables without a compile error.
    struct PatchDraw
    {
        size_t factorOffset;
        size_t patchStart;
        size_t patchCount;
        size_t instanceCount = 1;
        size_t factorInstanceStride = 0;
    };

    /// Draws the patches of `points` (x, y pairs) with the half factors `factors` into an 8 x 8 target cleared to
    /// black and reads it back.
    std::vector<uint32_t> Draw(RenderPipelineState* pipeline, uint32_t controlPoints, const std::vector<float>& points,
                               const std::vector<uint16_t>& factors, const PatchDraw& draw,
                               const std::vector<uint32_t>& patchData = {})
    {
        TextureDescriptor textureDescriptor;
        textureDescriptor.width = 8;
        textureDescriptor.height = 8;
        Ref<Texture> target = m_Device->NewTexture(textureDescriptor);
        // Sizes are in bytes: 4 for a float here, 2 for a half in the factor buffer, and 4 for a
        // word of patch data further down.
        Ref<Buffer> vertices = m_Device->NewBufferWithBytes(points.data(), points.size() * 4, StorageMode::Shared);
        Ref<Buffer> factorBuffer = m_Device->NewBufferWithBytes(factors.data(), factors.size() * 2, StorageMode::Shared);
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        // The clear matters for the result: tests expect pixels of culled or undrawn patches to be
        // exactly opaque black.
        pass.colorAttachments[0].loadAction = LoadAction::Clear;
        pass.colorAttachments[0].clearColor = {0.0, 0.0, 0.0, 1.0};
        Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
        render->SetRenderPipelineState(pipeline);
        render->SetVertexBuffer(vertices.Get(), 0, 0);
        // Patch data is bound at index 1, the buffer its layout steps through. Pipelines without
        // such data pass no vector and leave the index unset.
        if (!patchData.empty())
            render->SetVertexBuffer(
                m_Device->NewBufferWithBytes(patchData.data(), patchData.size() * 4, StorageMode::Shared).Get(), 0, 1);
        // The factor buffer is encoder state rather than an argument of the draw, so it has to be
        // set before DrawPatches.
        render->SetTessellationFactorBuffer(factorBuffer.Get(), draw.factorOffset, draw.factorInstanceStride);
        render->DrawPatches(controlPoints, draw.patchStart, draw.patchCount, nullptr, 0, draw.instanceCount, 0);
        // A draw whose patches are all culled still counts as one. This tells a black target
        // caused by zero factors from one caused by a refused draw, which would leave the count at
        // 0.
        EXPECT_EQ(render->DrawCount(), 1);
        // Encoding has to end before the command buffer goes to ReadBack, which gets it
        // uncommitted: a command buffer cannot take another encoder or be committed while one is
        // open.
        render->EndEncoding();
        return ReadBack<uint32_t>(*buffer, target.Get());
    }
};

TEST_F(MetalTessellationTests, APostTessellationVertexFunctionKnowsItsPatches)
{
    const Ref<Function> triangle = m_Library->NewFunctionWithName("triangleVert");
    EXPECT_EQ(triangle->Type(), FunctionType::Vertex);
    EXPECT_EQ(triangle->PatchType(), PatchType::Triangle);
    EXPECT_EQ(triangle->PatchControlPointCount(), 3u);
    EXPECT_EQ(triangle->InputLocations(), std::vector<uint32_t>{0});
    EXPECT_EQ(m_Library->NewFunctionWithName("quadVert")->PatchType(), PatchType::Quad);
    EXPECT_EQ(m_Library->NewFunctionWithName("flatVert")->PatchType(), PatchType::None);
    EXPECT_EQ(m_Library->NewFunctionWithName("flatVert")->PatchControlPointCount(), 0u);

    struct Step
    {
        const char* words;
        TessellationFactorStepFunction expected;
    };
    // The words follow the control-point count directly, which is why each of them begins with a
    // space.
    const Step steps[] = {
        {"", TessellationFactorStepFunction::PerPatch},
        {" factors constant", TessellationFactorStepFunction::Constant},
        {" factors per-patch", TessellationFactorStepFunction::PerPatch},
        {" factors per-instance", TessellationFactorStepFunction::PerInstance},
        {" factors per-patch-and-per-instance", TessellationFactorStepFunction::PerPatchAndPerInstance},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.words);
        std::string error;
        const Ref<Library> library = NewLibraryWithSource(
            *m_Device, std::string("#pragma korva_function vertex v patch quad 4") + step.words + "\nvoid main() {}\n",
            CompileOptions(), &error);
        ASSERT_TRUE(library) << error;
        EXPECT_EQ(library->NewFunctionWithName("v")->TessellationFactorStepFunction(), step.expected);
    }
    // In turn: the keyword without a step, a step that does not exist, a misspelt keyword, a
    // second step after a valid one, and a stray number. Trailing words are thus an error instead
    // of being ignored.
    const char* const wrongSteps[] = {"factors", "factors per-vertex", "factor constant", "factors constant per-patch", "3"};
    for (const char* words : wrongSteps)
    {
        SCOPED_TRACE(words);
        std::string error;
        const std::string source =
            std::string("// prelude\n#pragma korva_function vertex v patch triangle 3 ") + words + "\nvoid main() {}\n";
        EXPECT_FALSE(NewLibraryWithSource(*m_Device, source, CompileOptions(), &error));
        EXPECT_EQ(error, "v:2: the factors of a post-tessellation vertex function step as 'factors "
                         "constant|per-patch|per-instance|per-patch-and-per-instance'");
    }

    // An unknown patch type, control-point counts just outside either end of 1..32, and a misspelt
    // keyword.
    const char* const wrong[] = {"patch line 2", "patch triangle 0", "patch quad 33", "patches triangle 3"};
    for (const char* words : wrong)
    {
        SCOPED_TRACE(words);
        std::string error;
        const std::string source = std::string("#pragma korva_function vertex v ") + words + "\nvoid main() {}\n";
        EXPECT_FALSE(NewLibraryWithSource(*m_Device, source, CompileOptions(), &error));
        EXPECT_EQ(error, "line 1: a post-tessellation vertex function is 'vertex NAME patch triangle|quad N' with N 1..32");
    }
}

// Each draw shows which factor record a patch read, because the middle record culls and its
// neighbours draw. The record's byte is the factor offset, plus 8 * patch index when stepping per
// patch, plus instance * instance stride when stepping per instance. The patch index counts from
// the start of the buffer, not from the first patch drawn.
TEST_F(MetalTessellationTests, PatchesTakeTheirFactorsFromTheFactorBufferAtThePatchStart)
{
    // Patch 0 the lower-left half of the target, patch 1 the upper-right half (rows of the readback count from the
    // top). Factor records: all ones, one with an edge of 0 (the patch is culled), all ones. Instances draw the same
    // patches, so a patch shows when one of its instances' records draws it.
    const std::vector<float> points = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    // Three records of 8 bytes, at bytes 0, 8 and 16. The 0 that culls is the second edge factor
    // of the record at byte 8; a patch with an edge factor of 0 is dropped whole.
    const std::vector<uint16_t> factors = {kHalfOne, kHalfOne, kHalfOne, kHalfOne, kHalfOne, 0,
                                           kHalfOne, kHalfOne, kHalfOne, kHalfOne, kHalfOne, kHalfOne};
    using Step = TessellationFactorStepFunction;
    struct Case
    {
        const char* name;
        Step step;
        PatchDraw draw;
        bool lowerLeft;
        bool upperRight;
    };
    // Example for {8, 1, 1}: stepping per patch, patch 1 reads byte 8 + 8 = 16 and is drawn;
    // constant, it reads byte 8 and is culled. Example for {0, 0, 2, 2, 8} per patch and per
    // instance: instance 0 reads bytes 0 and 8 and draws patch 0, instance 1 reads bytes 8 and 16
    // and draws patch 1.
    const Case cases[] = {
        {"both patches from the first record: the second is culled", Step::PerPatch, {0, 0, 2}, true, false},
        {"from the second record: the first is culled", Step::PerPatch, {8, 0, 2}, false, true},
        {"the second patch alone reads the record after the first", Step::PerPatch, {8, 1, 1}, false, true},
        {"the second patch alone from the start reads the culling record", Step::PerPatch, {0, 1, 1}, false, false},
        {"per patch, the instance stride unused: both instances read records 0 and 1",
         Step::PerPatch,
         {0, 0, 2, 2, 8},
         true,
         false},
        {"constant: both patches read the first record", Step::Constant, {0, 0, 2}, true, true},
        {"constant: both patches read the culling record", Step::Constant, {8, 0, 2}, false, false},
        {"constant: the last record serves two patches", Step::Constant, {16, 0, 2}, true, true},
        {"constant: the second patch alone reads the record at the offset", Step::Constant, {8, 1, 1}, false, false},
        {"per instance: instance 0 culls both, instance 1 draws both", Step::PerInstance, {8, 0, 2, 2, 8}, true, true},
        {"per instance: one instance reads the culling record", Step::PerInstance, {8, 0, 2, 1, 8}, false, false},
        {"per patch and per instance: instance 0 draws patch 0, instance 1 patch 1",
         Step::PerPatchAndPerInstance,
         {0, 0, 2, 2, 8},
         true,
         true},
        {"per patch and per instance: one instance", Step::PerPatchAndPerInstance, {0, 0, 2, 1, 8}, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The step function is part of the pipeline, so each case needs its own; the offset and
        // the instance stride are set on the encoder.
        Ref<RenderPipelineState> pipeline = Pipeline("triangleVert", "green", 1, 16, c.step);
        ASSERT_TRUE(pipeline);
        const std::vector<uint32_t> pixels = Draw(pipeline.Get(), 3, points, factors, c.draw);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                if (x == y)
                    continue; // on the shared edge
                // Rows count downwards, so a pixel with x < y lies below the diagonal. Pixel (1,
                // 6) has its centre at clip position (-0.625, -0.625), inside patch 0.
                const bool drawn = x < y ? c.lowerLeft : c.upperRight;
                ASSERT_EQ(pixels[y * 8 + x], drawn ? kTessellationGreen : kTessellationBlack) << "pixel " << x << ", " << y;
            }
    }
}

// The cuts cannot be seen directly, so they are measured through a curve: red is exact at the cuts
// and runs straight between them. More cuts bring it closer to u squared, hence lower values at
// the same column.
TEST_F(MetalTessellationTests, ThePartitionModeAndTheMaximumFactorDecideWhereThePatchIsCut)
{
    // One quad patch over the whole target; the red of columns 1 and 3 (u = 3/16 and 7/16) is u squared
    // interpolated between the cuts along u.
    const std::vector<float> points = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
    struct Case
    {
        const char* name;
        uint32_t partitionMode;
        uint32_t maxFactor;
        uint16_t factor;
        int redColumn1;
        int redColumn3;
    };
    // At u = 3/16 and no cut, red is 3/16 * 255 = 48. With a cut at 1/2, where red is 1/4, it is
    // 3/16 * 1/2 * 255 = 24. Mode 0 raises factor 3 to 4, and the cut at 1/4 with red 1/16 gives
    // 3/16 * 1/4 * 255 = 12. At u = 7/16 with thirds, red is 1/9 + (7/16 - 1/3) = 0.215, or 55.
    const Case cases[] = {
        {"factor 1: no cut inside, red is u", 1, 16, kHalfOne, 48, 112},
        {"integer factor 2: a cut at 1/2", 1, 16, kHalfTwo, 24, 56},
        {"integer factor 3: cuts at thirds", 1, 16, kHalfThree, 16, 55},
        {"power of two: factor 3 cuts in quarters", 0, 16, kHalfThree, 12, 52},
        {"factor 2 clamped to the maximum 1", 1, 1, kHalfTwo, 48, 112},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ref<RenderPipelineState> pipeline = Pipeline("quadVert", "shade", c.partitionMode, c.maxFactor);
        ASSERT_TRUE(pipeline);
        // A quad patch takes six halves, four edges and two insides. Giving them all one value
        // makes an even grid, so the cuts along u are the same in each row.
        const std::vector<uint16_t> factors(6, c.factor);
        const std::vector<uint32_t> pixels = Draw(pipeline.Get(), 4, points, factors, {0, 0, 1});
        for (int y = 0; y < 8; ++y)
        {
            // Unorm conversion of the interpolated value may round either way by one step.
            EXPECT_NEAR(static_cast<int>(pixels[y * 8 + 1] & 0xFF), c.redColumn1, 1) << "row " << y;
            EXPECT_NEAR(static_cast<int>(pixels[y * 8 + 3] & 0xFF), c.redColumn3, 1) << "row " << y;
        }
    }
}

// The reported types are those the function declares, not those of a vertex format: the points are
// Float4 here although the tests feed them as Float2.
TEST_F(MetalTessellationTests, AFunctionReportsItsControlPointAndPatchDataWithTheirTypes)
{
    const std::vector<Attribute>& attributes = m_Library->NewFunctionWithName("colourVert")->StageInputAttributes();
    ASSERT_EQ(attributes.size(), 3u);
    // In order: attribute index, type, whether it is patch data, whether it is control-point data.
    // The two flags exclude each other, and both are false for an ordinary vertex function, as
    // checked below.
    const Attribute expected[] = {
        {0, DataType::Float4, false, true}, {1, DataType::Float3, true, false}, {2, DataType::Int, true, false}};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(attributes[i].attributeIndex, expected[i].attributeIndex);
        EXPECT_EQ(attributes[i].attributeType, expected[i].attributeType);
        EXPECT_EQ(attributes[i].patchData, expected[i].patchData);
        EXPECT_EQ(attributes[i].patchControlPointData, expected[i].patchControlPointData);
    }
    // Locations 1 and 2 are left out, since patch data does not go through the vertex fetch that
    // serves the control points. They show up among the stage input attributes instead.
    EXPECT_EQ(m_Library->NewFunctionWithName("colourVert")->InputLocations(), std::vector<uint32_t>{0}) << "fetched per vertex";
    const Attribute& flat = m_Library->NewFunctionWithName("flatVert")->StageInputAttributes().at(0);
    EXPECT_EQ(flat.attributeType, DataType::Float2);
    EXPECT_FALSE(flat.patchData || flat.patchControlPointData);

    // A matrix is refused when the library is made, so the error appears before any pipeline or
    // vertex descriptor exists.
    std::string error;
    EXPECT_FALSE(NewLibraryWithSource(*m_Device,
                                      "#pragma korva_function vertex matrixVert patch quad 4\n"
                                      "layout(location = 3) patch in mat2 m;\nvoid main() { gl_Position = vec4(m[0], m[1]); }\n",
                                      CompileOptions(), &error));
    EXPECT_EQ(error, "matrixVert: stage input 3 is of a type the layer does not read (32-bit float, int or uint scalars and "
                     "vectors)\n");
}

// Checks that patch data is picked by the patch's index in the whole buffer, and that the float
// and int members of an element are both read at their own offset.
TEST_F(MetalTessellationTests, EachPatchReadsItsOwnElementOfThePerPatchData)
{
    // The two patches of the factor test; patch 0 (lower left) blue, patch 1 (upper right) green; a patch whose
    // flag is 0 is white.
    const std::vector<float> points = {-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    // Two records of ones, so neither patch is culled and the colours depend on the patch data
    // alone.
    const std::vector<uint16_t> factors(8, kHalfOne);
    // The data is uploaded as 32-bit words so that floats and ints fit one vector; 0x3F800000 is
    // the bit pattern of 1.0f.
    constexpr uint32_t kZero = 0, kOne = 0x3F800000u;
    struct Case
    {
        const char* name;
        PatchDraw draw;
        std::vector<uint32_t> patchData; // per patch: colour (three floats), shown
        uint32_t lowerLeft;
        uint32_t upperRight;
    };
    // The elements differ so that a wrong index shows: with patch 1 drawn alone, reading element 0
    // would give blue instead of green, and the lower left keeps the black of the clear. The flag
    // 7 checks that a value other than 1 also counts as shown.
    const Case cases[] = {
        {"both patches", {0, 0, 2}, {kZero, kZero, kOne, 1, kZero, kOne, kZero, 1}, kTessellationBlue, kTessellationGreen},
        {"the second patch alone reads the second element",
         {0, 1, 1},
         {kZero, kZero, kOne, 1, kZero, kOne, kZero, 1},
         kTessellationBlack,
         kTessellationGreen},
        {"the int member of each element",
         {0, 0, 2},
         {kZero, kZero, kOne, 0, kZero, kOne, kZero, 7},
         kTessellationWhite,
         kTessellationGreen},
    };
    std::string error;
    Ref<RenderPipelineState> pipeline = NewRenderPipelineState(*m_Device, PatchDataDescriptor(), &error);
    ASSERT_TRUE(pipeline) << error;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> pixels = Draw(pipeline.Get(), 3, points, factors, c.draw, c.patchData);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if (x != y)
                    ASSERT_EQ(pixels[y * 8 + x], x < y ? c.lowerLeft : c.upperRight) << "pixel " << x << ", " << y;
    }
}

// First the pipeline checks, which need only the descriptor, then the draw checks, which need the
// bound buffer and the patch count.
TEST_F(MetalTessellationTests, PerPatchDataTheLayerCannotReadIsRefused)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one breaks
        // a single rule of a descriptor that is otherwise accepted, so the message can be traced
        // to that change.
        void (*change)(VertexDescriptor&);
        const char* message;
    };
    // The flag takes 4 bytes. At offset 10 it would end at 14, inside the stride of 16, so the
    // alignment is what refuses it; at offset 12 with a stride of 12 it is aligned but would end
    // at 16, outside the element.
    const Case cases[] = {
        {"not given", [](VertexDescriptor& v) { v.attributes[2] = {}; },
         "vertex function 'colourVert' reads attribute 2, which the vertex descriptor does not give"},
        {"stepping per control point",
         [](VertexDescriptor& v) { v.layouts[1].stepFunction = VertexStepFunction::PerPatchControlPoint; },
         "attribute 1 is patch data, but its layout does not step per patch"},
        {"a format to convert", [](VertexDescriptor& v) { v.attributes[1].format = VertexFormat::Float4; },
         "attribute 1 is patch data in another format than the function reads, which the layer does not convert"},
        {"an offset off the word", [](VertexDescriptor& v) { v.attributes[2].offset = 10; },
         "attribute 2 is patch data at offset 10 of a stride of 16: both must be multiples of 4, the data inside the stride"},
        {"past the stride", [](VertexDescriptor& v) { v.layouts[1].stride = 12; },
         "attribute 2 is patch data at offset 12 of a stride of 12: both must be multiples of 4, the data inside the stride"},
        {"from a second buffer",
         [](VertexDescriptor& v)
         {
             // The layout is copied along with the new index, so buffer 2 steps per patch with a
             // valid stride and the second buffer itself is the one thing left to refuse.
             v.attributes[2].bufferIndex = 2;
             v.layouts[2] = v.layouts[1];
         },
         "attribute 2 is patch data from a second buffer, which the layer does not model"},
        {"a control point stepping per patch",
         [](VertexDescriptor& v) { v.layouts[0].stepFunction = VertexStepFunction::PerPatch; },
         "attribute 0 steps per patch, but the function reads it per control point"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, or the changes would pile up and a later case could fail for
        // an earlier reason.
        RenderPipelineDescriptor descriptor = PatchDataDescriptor();
        c.change(descriptor.vertexDescriptor);
        std::string error;
        EXPECT_FALSE(NewRenderPipelineState(*m_Device, descriptor, &error));
        EXPECT_EQ(error, c.message);
    }

    // Draws: the buffer the data comes from must be set, at a word, and hold every drawn patch's element.
    std::string error;
    Ref<RenderPipelineState> pipeline = NewRenderPipelineState(*m_Device, PatchDataDescriptor(), &error);
    ASSERT_TRUE(pipeline) << error;
    // 20 bytes hold one element of 16 at offset 4 exactly, while two patches need 32 and do not
    // fit even at offset 0. The label is set because the messages name the buffer by it.
    Ref<Buffer> patchData = m_Device->NewBuffer(20, StorageMode::Shared);
    patchData->SetLabel("patch data");
    const PatchEncoder encoder = OpenPatchEncoder(2);
    RenderCommandEncoder* render = encoder.render.Get();
    render->SetRenderPipelineState(pipeline.Get());
    render->SetTessellationFactorBuffer(encoder.factors.Get(), 0, 0);
    struct DrawCase
    {
        const char* name;
        Buffer* buffer;
        size_t offset;
        size_t patchCount;
        const char* message;
    };
    const DrawCase draws[] = {
        {"no buffer", nullptr, 0, 1, "DrawPatches: the pipeline '' reads patch data from buffer 1, which is not set"},
        {"an offset off the word", patchData.Get(), 2, 1,
         "DrawPatches: patch data at offset 2 of buffer 'patch data', not a multiple of 4"},
        {"elements for fewer patches than drawn", patchData.Get(), 0, 2,
         "DrawPatches: 32 bytes of patch data at offset 0 outside buffer 'patch data'"},
        {"one patch fits", patchData.Get(), 4, 1, ""},
    };
    // All cases share one encoder, and the refused draws come first: they expect a draw count of
    // 0, which the accepted draw at the end raises to 1. The checks in the loop are EXPECTs, so a
    // failing case does not return before the encoder is ended.
    for (const DrawCase& c : draws)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Set again for each case, since a binding lasts on the encoder; null clears index 1. The
        // offset is accepted here and judged by the draw, which knows the pipeline's patch data.
        render->SetVertexBuffer(c.buffer, c.offset, 1);
        render->DrawPatches(3, 0, c.patchCount, nullptr, 0, 1, 0);
        EXPECT_EQ(render->DrawCount(), *c.message == '\0' ? 1 : 0);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    encoder.End();
}

// The step function in the descriptor, the vertex function and the kind of draw have to agree. The
// first part checks the first two when a pipeline is made, the second part checks the draw against
// the pipeline that is set.
TEST_F(MetalTessellationTests, PatchAndOrdinaryDrawsAreRefusedWithTheOtherPipeline)
{
    Ref<RenderPipelineState> patches = Pipeline("triangleVert", "green");
    RenderPipelineDescriptor flatDescriptor = PipelineDescriptor("flatVert", "green");
    flatDescriptor.hasVertexDescriptor = true;
    flatDescriptor.vertexDescriptor.attributes[0] = {VertexFormat::Float2, 0, 0};
    // Only the stride is given; the step function keeps its default, which suits an ordinary
    // vertex function. This pipeline must be made before the descriptor is changed for the
    // refusals below.
    flatDescriptor.vertexDescriptor.layouts[0].stride = 8;
    std::string error;
    Ref<RenderPipelineState> flat = NewRenderPipelineState(*m_Device, flatDescriptor, &error);
    ASSERT_TRUE(patches && flat) << error;
    // Stepping per control point needs a post-tessellation function, and such a function needs it (or a constant).
    flatDescriptor.vertexDescriptor.layouts[0].stepFunction = VertexStepFunction::PerPatchControlPoint;
    EXPECT_FALSE(NewRenderPipelineState(*m_Device, flatDescriptor, &error));
    EXPECT_EQ(error, "attribute 0 steps per control point, but the vertex function draws no patches");
    RenderPipelineDescriptor patchDescriptor = patches->Descriptor();
    patchDescriptor.vertexDescriptor.layouts[0].stepFunction = VertexStepFunction::PerVertex;
    EXPECT_FALSE(NewRenderPipelineState(*m_Device, patchDescriptor, &error));
    EXPECT_EQ(error, "attribute 0 of a post-tessellation vertex function steps neither per control point nor not at all");
    // Stepping per patch gets a different message from stepping per vertex, because it would make
    // the attribute patch data, which the function does not declare at location 0.
    patchDescriptor.vertexDescriptor.layouts[0].stepFunction = VertexStepFunction::PerPatch;
    EXPECT_FALSE(NewRenderPipelineState(*m_Device, patchDescriptor, &error));
    EXPECT_EQ(error, "attribute 0 steps per patch, but the function reads it per control point");

    // Factors for one patch, 8 bytes, so that the case with two patches asks for 16 and runs past
    // the end.
    const PatchEncoder encoder = OpenPatchEncoder(1);
    RenderCommandEncoder* render = encoder.render.Get();
    Buffer* factors = encoder.factors.Get();
    struct Case
    {
        const char* name;
        RenderPipelineState* pipeline;
        bool patchDraw;
        size_t controlPoints;
        size_t patchCount;
        bool withFactors;
        const char* message;
    };
    // Apart from the fault it names, each case is set up to draw, so the expected message cannot
    // come from another check.
    const Case cases[] = {
        {"patches with an ordinary pipeline", flat.Get(), true, 3, 1, true, "pipeline '' draws no patches"},
        {"triangles with a patch pipeline", patches.Get(), false, 3, 1, true,
         "pipeline '' has a post-tessellation vertex function and draws only patches"},
        {"a control-point count the function does not take", patches.Get(), true, 4, 1, true,
         "DrawPatches: 4 control points, but function 'triangleVert' takes 3"},
        {"factors for fewer patches than drawn", patches.Get(), true, 3, 2, true,
         "DrawPatches: 16 bytes of factors at offset 0 outside buffer"},
        {"no factor buffer", patches.Get(), true, 3, 1, false, "DrawPatches: no tessellation factor buffer is set"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A capture for each case, so that a message logged by an earlier draw cannot satisfy this
        // one.
        LogCapture log;
        render->SetRenderPipelineState(c.pipeline);
        // Pipeline and factors are both set again each time, because either would otherwise carry
        // over from the case before.
        render->SetTessellationFactorBuffer(c.withFactors ? factors : nullptr, 0, 0);
        if (c.patchDraw)
            render->DrawPatches(c.controlPoints, 0, c.patchCount, nullptr, 0, 1, 0);
        else
            render->DrawPrimitives(PrimitiveType::Triangle, 0, 3, 1);
        EXPECT_EQ(render->DrawCount(), 0);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    LogCapture log;
    render->SetRenderPipelineState(patches.Get());
    render->SetTessellationFactorBuffer(factors, 0, 0);
    // The factor buffer stands in as the patch index buffer; that it is not null is enough for the
    // refusal.
    render->DrawPatches(3, 0, 1, factors, 0, 1, 0);
    EXPECT_TRUE(log.Contains("DrawPatches: patch index buffers are not modelled")) << log.Text();
    // The valid offset 0 set above is still in force after this refusal. The next draw proves it,
    // and the count of 1 also shows that the draw with the index buffer was not recorded.
    render->SetTessellationFactorBuffer(factors, 2, 0);
    EXPECT_TRUE(log.Contains("SetTessellationFactorBuffer: offset 2 and instance stride 0 must be multiples of 4")) << log.Text();
    render->DrawPatches(3, 0, 1, nullptr, 0, 1, 0);
    EXPECT_EQ(render->DrawCount(), 1) << "the refused offset left the factors as they were";
    encoder.End();
}
} // namespace
