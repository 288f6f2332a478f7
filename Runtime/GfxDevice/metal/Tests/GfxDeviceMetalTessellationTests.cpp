// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/GfxDeviceMetalDrawTests.h"

#include "Runtime/Testing/LogCapture.h"

namespace
{
// Feature set 7 brings tessellation to the device.
class GfxDeviceMetalTessellationTests : public GfxDeviceMetalDrawTests
{
protected:
    // Overrides the fixture's profile, so every test of this class runs on a device that reports
    // feature set 7 beside 5, 1 and 4.
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        profile.featureSets = {5, 1, 4, 7};
        return profile;
    }

    /// A program drawing patches whose mesh input is channel 0 (attribute 0), as the fixture's vertex program.
    GpuProgramMetal* MakePatchProgram(const std::array<uint32_t, 5>& words, const std::string& source)
    {
        // The blob names its entry point "tessVert", so each source passed in has to declare a
        // vertex function of that name. The words go in the order partition mode, winding, maximum
        // factor, patches per group, base index.
        const dynamic_array<uint8_t> blob = MakeTessellationBlob("tessVert", 2, words, source);
        GpuProgramCreateInfo info;
        info.inputChannelMask = 1;
        info.channelValues[0] = 0;
        GpuProgram* program = m_Device->CreateGpuProgram(23, blob, info);
        // The program joins m_Owned, so a test that destroys it by hand has to take it out of that
        // list first, as StageInputPipelinesAreKeyedByStrideAndDieWithTheirProgram does.
        m_Owned.push_back(program);
        return static_cast<GpuProgramMetal*>(program);
    }

    /// The tessellated key of `program` with the blue fragment program, the fixture's declaration and one stream of
    /// stride 12.
    metal::PipeKey TessellatedKey(GpuProgramMetal* program, uint16_t firstVertexBufferIndex)
    {
        // Value initialisation zeroes the fields that are not set below, so two keys built from
        // the same arguments do not differ by leftover memory.
        metal::PipeKey key{};
        key.vertexProgram = program;
        key.fragmentProgram = m_Fragment;
        key.vertexDeclaration = m_Declaration;
        key.outputRemap = kMetalNoRemap;
        key.formatSetIndex = RegisterColorFormatSet();
        // The control points are laid out at this buffer index and the patch data at the next one:
        // with 2, the layout test finds them at 2 and 3.
        key.firstVertexBufferIndex = firstVertexBufferIndex;
        key.tessellated = 1;
        // Each byte of the strides starts at 255, which sets an unused stream apart from one whose
        // stride is really 0. Only stream 0 then gets a real value, 12 bytes for three floats.
        std::memset(key.streamStrides, 255, sizeof(key.streamStrides));
        key.streamStrides[0] = 12;
        return key;
    }

    /// The target cleared to the clear colour, `program` and the blue fragment program bound.
    void BeginPatchDraw(GpuProgramMetal* program)
    {
        // The target is set before the clear because the clear acts on the bound target. Clearing
        // here also wipes what an earlier case of the same test drew, so a stale blue pixel cannot
        // pass for a new one.
        SetColorTarget(m_Target);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        // The position in the array selects the stage: the patch program takes the vertex slot, 1,
        // and the fragment program slot 2. A null entry leaves its stage without a program.
        GpuProgram* programs[6] = {nullptr, program, m_Fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    }

    // Compares the whole target and stops at the first wrong pixel, which spares the log thousands
    // of repeats. ASSERT_EQ returns from this helper only, so the calling test goes on with its
    // next statement.
    void ExpectEveryPixel(uint32_t colour)
    {
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], colour) << "pixel " << i;
    }
};

TEST_F(GfxDeviceMetalTessellationTests, AProgramDrawingPatchesTakesItsDefaultsAndFindsItsPatchKernel)
{
    // The blob's words are requests; the expected fields are what the program makes of them. A
    // maximum factor of 0 becomes 64, 7 goes up to the even 8 and 16 stays as it is. Patches per
    // group of 0 become 10, while 4 is kept.
    struct Case
    {
        const char* name;
        std::array<uint32_t, 5> words; // partition mode, winding, maximum factor, patches per group, base index
        const std::string* source;
        uint32_t expectedPatchesPerGroup;
        uint32_t expectedMaxFactor;
        bool expectedKernel;
    };
    // Case holds pointers to strings, so this copy has to be a named local that outlives the loop.
    // A library without a patch kernel is no failure: the program still draws patches and only
    // HasPatchKernel turns false.
    const std::string patchOnly = kPatchFunctionSource;
    const Case cases[] = {
        {"factor and patches per group left 0", {1, 0, 0, 0, 0}, &kPatchKernelSource, 10, 64, true},
        {"an odd factor; the blob's patches per group", {1, 0, 7, 4, 0}, &kPatchKernelSource, 4, 8, true},
        {"no patch kernel in the library", {1, 0, 16, 0, 0}, &patchOnly, 10, 16, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GpuProgramMetal* program = MakePatchProgram(c.words, *c.source);
        EXPECT_FALSE(program->IsFailed());
        EXPECT_TRUE(program->DrawsPatches());
        EXPECT_EQ(program->GetTessellation().patchesPerThreadgroup, c.expectedPatchesPerGroup);
        EXPECT_EQ(program->GetTessellation().maxFactor, c.expectedMaxFactor);
        EXPECT_EQ(program->HasPatchKernel(), c.expectedKernel);
        if (c.expectedKernel)
            EXPECT_EQ(program->GetPatchKernel()->Type(), metal::FunctionType::Kernel);
    }
    // The counter-check: a program without a patch function has to answer false and leave its
    // tessellation values at 0, or ordinary draws would take the patch path.
    EXPECT_FALSE(m_Vertex->DrawsPatches()) << "an ordinary vertex function";
    EXPECT_EQ(m_Vertex->GetTessellation().maxFactor, 0u);
}

// The factor step function is the post-tessellation function's declaration (per patch when it makes none); a word
// the section line does not know fails the library, named by section and line.
TEST_F(GfxDeviceMetalTessellationTests, ThePipelinesFactorStepFunctionFollowsTheFunctionsDeclaration)
{
    using Step = metal::TessellationFactorStepFunction;
    struct Case
    {
        // The text put after the patch declaration in the shader source, not the five numeric
        // words of the blob, which are the same in each case.
        const char* words;
        Step expected;
    };
    const Case cases[] = {
        {"", Step::PerPatch},
        {" factors constant", Step::Constant},
        {" factors per-patch", Step::PerPatch},
        {" factors per-instance", Step::PerInstance},
        {" factors per-patch-and-per-instance", Step::PerPatchAndPerInstance},
    };
    // What remains of the shared source once the head of its first line is cut off, so that a
    // factors clause can go in between. The cut goes by length and does not compare the text, so
    // kPatchFunctionSource has to begin with exactly this string.
    const std::string body =
        std::string(kPatchFunctionSource).substr(std::strlen("#pragma korva_function vertex tessVert patch triangle 3"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.words);
        GpuProgramMetal* program = MakePatchProgram(
            {1, 0, 0, 0, 0}, std::string("#pragma korva_function vertex tessVert patch triangle 3") + c.words + body);
        ASSERT_FALSE(program->IsFailed());
        EXPECT_EQ(program->GetTessellation().factorStepFunction, c.expected);
        // The step function is checked twice, on the program that parsed it and on the pipeline
        // descriptor here, so a value that is parsed but not handed on is caught too.
        metal::RenderPipelineState* pipeline = program->GetPipelineState(TessellatedKey(program, 0));
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->Descriptor().tessellationFactorStepFunction, c.expected);
    }

    // Declared after the loop, so that the capture belongs to the failing program alone and not to
    // the five that build.
    LogCapture log;
    // The prelude pushes the declaration to the second line of the source. The message has to say
    // "tessVert:2", which a reported position stuck at 1 would not match.
    GpuProgramMetal* program = MakePatchProgram(
        {1, 0, 0, 0, 0}, "// prelude\n#pragma korva_function vertex tessVert patch triangle 3 factors sometimes" + body);
    EXPECT_TRUE(program->IsFailed());
    // A library that fails leaves no half-set patch state behind: the program reports that it
    // draws no patches, even though its blob carried tessellation words.
    EXPECT_FALSE(program->DrawsPatches());
    EXPECT_TRUE(log.Contains("tessVert:2: the factors of a post-tessellation vertex function step as 'factors "
                             "constant|per-patch|per-instance|per-patch-and-per-instance'\n"))
        << log.Text();
}

// Control points of a float and a three-float vector, patch data of a float, a three-float vector and an int pair.
const char* const kMixedStageInputSource = R"(#pragma korva_function vertex tessVert patch triangle 3
layout(location = 0) in vec3 points[];
layout(location = 1) in float weights[];
layout(location = 2) patch in float scale;
layout(location = 3) patch in vec3 offset;
layout(location = 4) patch in ivec2 flags;
void main()
{
    gl_Position = vec4(gl_TessCoord.x * points[0] * weights[0] * scale + offset, float(flags.x));
}
)";

TEST_F(GfxDeviceMetalTessellationTests, ATessellatedKeyLaysTheControlPointsOutAsStageInput)
{
    using metal::VertexFormat;
    using metal::VertexStepFunction;
    // One expected entry of the vertex descriptor. Control points and patch data share a single
    // range of attribute indices and are told apart by their buffer index, 2 or 3.
    struct Attribute
    {
        uint32_t index;
        VertexFormat format;
        uint32_t offset, bufferIndex;
    };
    struct Case
    {
        const char* name;
        std::string source;
        std::vector<Attribute> attributes;
        uint32_t controlPointStride, patchStride;
    };
    // In the mixed case the control point's vec3 fills bytes 0 to 15 and its float sits at 16; the
    // end, 20, goes up to a multiple of 16 and gives a stride of 32. In the patch data the float
    // is at 0, the vec3 moves from 4 to 16 and the int pair sits at 32; the end, 40, goes up to
    // 48.
    const Case cases[] = {
        {"two four-float control points, no patch data",
         kPatchKernelSource,
         {{0, VertexFormat::Float4, 0, 2}, {1, VertexFormat::Float4, 16, 2}},
         32,
         0},
        {"three floats take 16 bytes; each pass sits at its own buffer index, its stride a multiple of its largest",
         kMixedStageInputSource,
         {{0, VertexFormat::Float3, 0, 2},
          {1, VertexFormat::Float, 16, 2},
          {2, VertexFormat::Float, 0, 3},
          {3, VertexFormat::Float3, 16, 3},
          {4, VertexFormat::Int2, 32, 3}},
         32,
         48},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Winding 1 and a maximum factor of 64 are chosen so that the descriptor checks at the end
        // of the loop see values that differ from zero defaults.
        GpuProgramMetal* program = MakePatchProgram({1, 1, 64, 0, 0}, c.source);
        // A first vertex buffer index of 2, not 0, shows that the layouts are placed relative to
        // the key's value: control points at 2, patch data at 3.
        metal::RenderPipelineState* pipeline = program->GetPipelineState(TessellatedKey(program, 2));
        ASSERT_NE(pipeline, nullptr);
        const metal::VertexDescriptor& vertex = pipeline->Descriptor().vertexDescriptor;
        for (const Attribute& a : c.attributes)
        {
            SCOPED_TRACE(::testing::Message() << "attribute " << a.index);
            EXPECT_EQ(vertex.attributes[a.index].format, a.format);
            EXPECT_EQ(vertex.attributes[a.index].offset, a.offset);
            EXPECT_EQ(vertex.attributes[a.index].bufferIndex, a.bufferIndex);
        }
        EXPECT_EQ(vertex.layouts[2].stride, c.controlPointStride);
        EXPECT_EQ(vertex.layouts[2].stepFunction, VertexStepFunction::PerPatchControlPoint);
        EXPECT_EQ(vertex.layouts[2].stepRate, 1u);
        // Without per-patch input the layout after the control points has to keep stride 0, which
        // marks it as unused. Its step function and rate are then of no interest, so they are
        // checked only for a stride other than 0.
        EXPECT_EQ(vertex.layouts[3].stride, c.patchStride) << "the per-patch layout";
        if (c.patchStride != 0)
        {
            EXPECT_EQ(vertex.layouts[3].stepFunction, VertexStepFunction::PerPatch);
            EXPECT_EQ(vertex.layouts[3].stepRate, 1u);
        }
        // The program reports the same strides as the descriptor. They have to agree, since the
        // kernel writes the control points and patch data that the pipeline then fetches with the
        // descriptor's strides.
        EXPECT_EQ(program->GetControlPointStride(), c.controlPointStride);
        EXPECT_EQ(program->GetPatchStride(), c.patchStride);
        // The blob asks for 64 and the pipeline gets 16. A program's own maxFactor can stand at
        // 64, as AProgramDrawingPatchesTakesItsDefaultsAndFindsItsPatchKernel shows, so the limit
        // is applied when the pipeline descriptor is filled.
        EXPECT_EQ(pipeline->Descriptor().maxTessellationFactor, 16u);
        EXPECT_EQ(pipeline->Descriptor().tessellationOutputWindingOrder, 1u);
    }
}

// The start of a patch kernel that copies each vertex it reads as stage input (the position channel) into a control
// point: the control points at binding 0, the factors and the parameter record at `factorsBinding` and the next.
std::string CopyingPatchKernel(int factorsBinding)
{
    // The text ends before main, which the caller appends. Pass 1 for `factorsBinding` without
    // patch data and 2 when the patch data takes binding 1. The low 16 bits of `controlPoints` are
    // the points per patch. Threads past the last patch return before the write: with one patch of
    // three points, thread 3 gets patch index 1 and stops, so it does not write beyond the block.
    // Just one thread per patch gets true, so each patch's factors are written once.
    return "#pragma korva_function kernel patchKernel\n"
           "layout(location = 0) in vec4 position;\n"
           "layout(set = 2, binding = 0, scalar) writeonly buffer ControlPoints { vec4 points[]; };\n"
           "layout(set = 2, binding = " +
           std::to_string(factorsBinding) + ") writeonly buffer Factors { uint factors[]; };\n" +
           "layout(set = 2, binding = " + std::to_string(factorsBinding + 1) +
           ") readonly buffer Parameters { uint patchCount; uint controlPoints; };\n" + R"(
// Copies the thread's control point; true on the thread of the first control point of patch `patchIndex`.
bool CopyControlPoint(out uint patchIndex)
{
    const uint pointsPerPatch = controlPoints & 0xFFFFu;
    const uint point = gl_GlobalInvocationID.x;
    patchIndex = point / pointsPerPatch;
    if (patchIndex >= patchCount)
        return false;
    points[point] = position;
    return point % pointsPerPatch == 0u;
}
)";
}

// One triangle patch: the patch kernel copies its control points and gives every patch factors of 1.
const std::string kPatchDrawSource = R"(#pragma korva_function vertex tessVert patch triangle 3
layout(location = 0) in vec4 points[];
void main() { gl_Position = gl_TessCoord.x * points[0] + gl_TessCoord.y * points[1] + gl_TessCoord.z * points[2]; }
)" + CopyingPatchKernel(1) + R"(void main()
{
    uint patchIndex;
    if (!CopyControlPoint(patchIndex))
        return;
    factors[patchIndex * 2u] = packHalf2x16(vec2(1.0));
    factors[patchIndex * 2u + 1u] = packHalf2x16(vec2(1.0));
}
)";

TEST_F(GfxDeviceMetalTessellationTests, APatchDrawnThroughItsKernelCoversTheTrianglesPixels)
{
    struct Case
    {
        const char* name;
        const char* source;
        bool drawn;
        bool indexed;
        // Both are counts of elements, not bytes: firstIndex 3 becomes byte 6 with 16-bit indices,
        // and baseVertex 1 becomes byte 12 with a stride of 12.
        uint32_t firstIndex, baseVertex; // leading indices and vertices that the range skips
    };
    const std::string withoutKernel = kPatchFunctionSource;
    // DrawBuffers has to draw from index bytes 6 and 2 without a message, whereas
    // DrawIndexedNullGeometry refuses byte 6, as NullGeometryWithAPatchProgramDrawsItsPatches
    // shows. A change to one path's alignment rule should not be carried over to the other.
    const Case cases[] = {
        {"the kernel feeds the patch", kPatchDrawSource.c_str(), true, false, 0, 0},
        {"indices from byte 6, off the driver's binding step", kPatchDrawSource.c_str(), true, true, 3, 0},
        {"a base vertex of 1 (byte 12) with indices from byte 2; a second stream the kernel does not read",
         kPatchDrawSource.c_str(), true, true, 1, 1},
        {"without a patch kernel nothing is drawn", withoutKernel.c_str(), false, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GpuProgramMetal* program = MakePatchProgram({1, 0, 0, 0, 0}, c.source);
        ASSERT_TRUE(program->DrawsPatches());
        BeginPatchDraw(program);
        m_Device->ResetFrameStats();
        // The skipped vertices are filled with 9, far outside the clip volume. If the base vertex
        // were ignored, one of them would become a corner of the triangle and the pixel comparison
        // would fail.
        std::vector<float> positions(c.baseVertex * 3, 9.0f);
        positions.insert(positions.end(), kDrawClockwise.begin(), kDrawClockwise.end());
        GfxBuffer* vertices = MakeVertices(positions);
        // The skipped indices are 7, which no vertex of this test has, since there are at most
        // four. A draw that started at the front of the index buffer would not give the expected
        // triangle.
        std::vector<uint16_t> indices(c.firstIndex, 7);
        indices.insert(indices.end(), {0, 1, 2});
        GfxBuffer* streams[2] = {vertices, vertices};
        const uint32_t strides[2] = {12, 12};
        DrawBuffersRange range{};
        range.firstIndexByte = c.firstIndex * 2;
        range.indexCount = 3;
        range.baseVertex = c.baseVertex;
        range.vertexCount = 3;
        range.instanceCount = 1;
        LogCapture log;
        // Without indices the index buffer is null, but the index size of 2 is still passed. The
        // second stream is bound only in the base vertex case; it is the same buffer again, and
        // the kernel's single attribute does not use it.
        m_Device->DrawBuffers(c.indexed ? MakeIndices(indices) : nullptr, 2, streams, strides, c.baseVertex != 0 ? 2 : 1, &range,
                              1, m_Declaration);
        // The log has to stay empty in the case without a patch kernel too: that draw is dropped
        // silently and shows only in the zero counts below.
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, c.drawn ? 1 : 0);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, c.drawn ? 1 : 0);
        // The statistics count the three control points that go in, not the vertices the
        // tessellator produces.
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.vertices, c.drawn ? 3 : 0);
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                // A negative coverage marks a pixel that is left out of the comparison. For the
                // others 1 means that the triangle covers the pixel.
                const int coverage = DrawCoverage(x, y);
                if (coverage < 0)
                    continue;
                ASSERT_EQ(pixels[y * 64 + x], coverage == 1 && c.drawn ? kDrawBlue : kDrawClear) << "pixel " << x << ", " << y;
            }
        // The loop skips pixels by what DrawCoverage answers. This fixed pixel, column 32 of row
        // 40, is compared in each case whatever the helper says.
        EXPECT_EQ(pixels[40 * 64 + 32], c.drawn ? kDrawBlue : kDrawClear);
    }
}

// The stage input of a patch kernel's pipeline key: the vertex program's channel 0 (attribute 0) from the
// declaration's stream, offset and format, a layout per used stream from the first stage-input buffer index,
// stepping by thread position (through the index buffer just below it with an index type) or, at stride 0, constant.
TEST_F(GfxDeviceMetalTessellationTests, APatchKernelKeyLaysOutItsStageInput)
{
    using Step = metal::StageInputStepFunction;
    struct Case
    {
        const char* name;
        // The index type is the size of an index in bytes: 2 gives UInt16, 4 gives UInt32, and 0
        // means a draw without indices.
        uint8_t stream, offset, indexType, stride;
        metal::StageInputLayoutDescriptor expectedLayout;
        metal::IndexType expectedIndexType;
    };
    // With stride 0 the layout does not carry the 0 over: it gets stride 16, the constant step
    // function and a step rate of 0, the rate Metal wants for constant data. The index type stays
    // UInt16 there, as in the case without indices.
    const Case cases[] = {
        {"without indices: by thread position", 0, 0, 0, 12, {12, Step::ThreadPositionInGridX, 1}, metal::IndexType::UInt16},
        {"16-bit indices", 0, 4, 2, 16, {16, Step::ThreadPositionInGridXIndexed, 1}, metal::IndexType::UInt16},
        {"32-bit indices from stream 1", 1, 0, 4, 12, {12, Step::ThreadPositionInGridXIndexed, 1}, metal::IndexType::UInt32},
        {"stride 0: one value for every thread", 0, 0, 2, 0, {16, Step::Constant, 0}, metal::IndexType::UInt16},
    };
    GpuProgramMetal* program = MakePatchProgram({1, 0, 0, 0, 0}, kPatchDrawSource);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexChannelsInfo channels{};
        // Stream, offset, format 0 and three components, which together have to come out as Float3
        // below.
        channels.channels[0] = {c.stream, c.offset, 0, 3};
        MetalComputePipelineKey key;
        // The key holds the kernel and the program as plain addresses. A cached pipeline must
        // therefore not outlive its program, or a later program at the same address could be given
        // the old pipeline.
        key.function = reinterpret_cast<uintptr_t>(program->GetPatchKernel());
        key.stageInputLayout = program;
        // This points into the declaration object, not at a copy, so the declaration has to stay
        // alive while the key is in use.
        key.vertexFormats = &static_cast<const VertexDeclarationMetal*>(m_Device->GetVertexDeclaration(channels))->GetChannels();
        key.indexType = c.indexType;
        // Stream n is bound at 4 + n and the index buffer just below the first stream. With
        // indices in stream 1 the vertices are therefore at 5, while the indices stay at 3.
        key.firstBufferIndex = 4;
        std::memset(key.streamStrides, 255, sizeof(key.streamStrides));
        key.streamStrides[c.stream] = c.stride;
        metal::ComputePipelineState* pipeline = m_Device->GetComputePipeline(key, program->GetPatchKernel());
        ASSERT_NE(pipeline, nullptr);
        const metal::ComputePipelineDescriptor& descriptor = pipeline->Descriptor();
        ASSERT_TRUE(descriptor.hasStageInput);
        const metal::StageInputOutputDescriptor& stageInput = descriptor.stageInputDescriptor;
        EXPECT_EQ(stageInput.attributes[0].format, metal::VertexFormat::Float3);
        EXPECT_EQ(stageInput.attributes[0].offset, c.offset);
        EXPECT_EQ(stageInput.attributes[0].bufferIndex, 4u + c.stream);
        // Goes through the whole binding table, not just the expected slot, so that a layout left
        // over for an unused stream is caught. Each other slot has to equal a default-constructed
        // layout.
        for (uint32_t index = 0; index < metal::kMaxBufferBindings; ++index)
        {
            const metal::StageInputLayoutDescriptor& layout = stageInput.layouts[index];
            const metal::StageInputLayoutDescriptor expected =
                index == 4u + c.stream ? c.expectedLayout : metal::StageInputLayoutDescriptor{};
            EXPECT_EQ(layout.stride, expected.stride) << "layout " << index;
            EXPECT_EQ(layout.stepFunction, expected.stepFunction) << "layout " << index;
            EXPECT_EQ(layout.stepRate, expected.stepRate) << "layout " << index;
        }
        // Compares plain numbers as well as enumerators: 0, 5 and 7 are Metal's own values for
        // constant, thread position in grid x and its indexed form. Reordering the enum would pass
        // the comparisons above and fail here.
        EXPECT_EQ(static_cast<int>(stageInput.layouts[4 + c.stream].stepFunction), c.stride == 0      ? 0
                                                                                   : c.indexType != 0 ? 7
                                                                                                      : 5)
            << "the platform's step function values";
        EXPECT_EQ(stageInput.indexType, c.expectedIndexType);
        EXPECT_EQ(stageInput.indexBufferIndex, c.indexType != 0 ? 3u : 0u);
    }
}

TEST_F(GfxDeviceMetalTessellationTests, StageInputPipelinesAreKeyedByStrideAndDieWithTheirProgram)
{
    GpuProgramMetal* program = MakePatchProgram({1, 0, 0, 0, 0}, kPatchDrawSource);
    BeginPatchDraw(program);
    // The counts are taken relative to this one, so pipelines that the device already holds do not
    // matter.
    const size_t before = m_Device->GetComputePipelineCount();
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t strides[2] = {12, 16};
    // The instance count stays 0 here, unlike in the tests that compare pixels. This test looks
    // only at the pipeline count, but the draws still have to get as far as building their
    // pipelines.
    DrawBuffersRange range{};
    range.vertexCount = 3;
    LogCapture log;
    for (const uint32_t& stride : strides)
        m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
    EXPECT_EQ(log.Text(), "") << "both pipelines built";
    EXPECT_EQ(m_Device->GetComputePipelineCount(), before + 2) << "keys differing only in a stride";
    // The first stride again, after the second has been used: the cache has to keep both entries
    // and not just the latest one.
    m_Device->DrawBuffers(nullptr, 0, &vertices, &strides[0], 1, &range, 1, m_Declaration);
    EXPECT_EQ(m_Device->GetComputePipelineCount(), before + 2) << "cached";
    // The program leaves m_Owned before it is destroyed, so that the list does not keep a pointer
    // to a dead object. Afterwards both pipelines, for strides 12 and 16, have to be gone.
    m_Owned.erase(std::find(m_Owned.begin(), m_Owned.end(), program));
    m_Device->DestroyGpuProgram(program);
    EXPECT_EQ(m_Device->GetComputePipelineCount(), before) << "the program's stage-input pipelines went with it";
}

// A patch function with no control-point input whose triangle covers the whole target.
const std::string kFullTargetPatchFunction = R"(#pragma korva_function vertex tessVert patch triangle 3
void main()
{
    gl_Position = vec4(-1.0 + 4.0 * gl_TessCoord.y, -1.0 + 4.0 * gl_TessCoord.z, 0.5, 1.0);
}
)";

// The patch kernel gives the first patch factors of 1 and the others factors of 0, so that they cover nothing. The
// patch function reads no control points, so the factors come first in the kernel's buffer table.
const std::string kNullPatchSource = kFullTargetPatchFunction + R"(#pragma korva_function kernel patchKernel
layout(set = 2, binding = 0) writeonly buffer Factors { uint factors[]; };
layout(set = 2, binding = 1) readonly buffer Parameters { uint patchCount; uint controlPoints; };
void main()
{
    const uint pointsPerPatch = controlPoints & 0xFFFFu;
    const uint point = gl_GlobalInvocationID.x;
    const uint patchIndex = point / pointsPerPatch;
    if (patchIndex >= patchCount || point % pointsPerPatch != 0u)
        return;
    const float factor = patchIndex == 0u ? 1.0 : 0.0;
    factors[patchIndex * 2u] = packHalf2x16(vec2(factor));
    factors[patchIndex * 2u + 1u] = packHalf2x16(vec2(factor));
}
)";

// The patch function needs no vertices: the corners of the domain land on (-1, -1), (3, -1) and
// (-1, 3), a triangle that contains the whole target. One patch with factors of 1 therefore
// colours each pixel, and a patch with factors of 0 colours none.
TEST_F(GfxDeviceMetalTessellationTests, NullGeometryWithAPatchProgramDrawsItsPatches)
{
    struct Case
    {
        const char* name;
        bool indexed;
        int count, firstIndex;
        int expectedDrawCalls, expectedTriangles;
        bool covered;
        const char* expectedLog;
    };
    // Patches are the count divided by three, rounded down, so two vertices give none and the draw
    // ends without a message. The statistics count the patches submitted: the second patch of the
    // six indices adds a triangle although the kernel culls it. Index 8 is byte 16, which meets
    // the alignment rule, while index 3 is byte 6 and does not.
    const Case cases[] = {
        {"three vertices: one patch", false, 3, 0, 1, 1, true, ""},
        {"six indices from index 8: two patches, the second culled", true, 6, 8, 1, 2, true, ""},
        {"six indices from index 3 (byte 6): refused", true, 6, 3, 0, 0, false,
         "Metal: a tessellated draw cannot read its indices from byte 6 of the index buffer (the patch kernel needs them at "
         "a multiple of 16 bytes); nothing is drawn\n"},
        {"two vertices make no patch", false, 2, 0, 0, 0, false, ""},
    };
    GpuProgramMetal* program = MakePatchProgram({1, 0, 0, 0, 0}, kNullPatchSource);
    ASSERT_TRUE(program->DrawsPatches());
    // Eight leading zeros put the indices 0 to 5 at byte 16. The kernel works from its thread
    // position and reads no vertex, so the index values do not affect the picture.
    GfxBuffer* indices = MakeIndices({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BeginPatchDraw(program);
        m_Device->ResetFrameStats();
        LogCapture log;
        if (c.indexed)
            m_Device->DrawIndexedNullGeometry(0, indices, c.count, 1, c.firstIndex);
        else
            m_Device->DrawNullGeometry(0, c.count, 1);
        EXPECT_EQ(log.Text(), c.expectedLog);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, c.expectedDrawCalls);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, c.expectedTriangles);
        ExpectEveryPixel(c.covered ? kDrawBlue : kDrawClear);
    }
}

// Two patches of one triangle over the lower-left half of the lower-left quarter; the patch kernel copies the
// control points and writes each patch's data {colour, offset}: patch 0 green where it is, patch 1 blue moved by
// (1, 1) into the upper-right quarter.
const std::string kPatchDataSource = R"(#pragma korva_function vertex tessVert patch triangle 3
layout(location = 0) in vec4 points[];
layout(location = 1) patch in vec4 colour;
layout(location = 2) patch in vec2 offset;
layout(location = 0) out vec4 shade;
void main()
{
    gl_Position = gl_TessCoord.x * points[0] + gl_TessCoord.y * points[1] + gl_TessCoord.z * points[2] +
                  vec4(offset, 0.0, 0.0);
    shade = colour;
}
#pragma korva_function fragment shadeFrag
layout(location = 0) in vec4 shade;
layout(location = 0) out vec4 result;
void main() { result = shade; }
)" + CopyingPatchKernel(2) + R"(struct PatchElement
{
    vec4 colour;
    vec2 offset;
    vec2 unused;
};
layout(set = 2, binding = 1, scalar) writeonly buffer PatchData { PatchElement patches[]; };
void main()
{
    uint patchIndex;
    if (!CopyControlPoint(patchIndex))
        return;
    patches[patchIndex].colour = patchIndex == 0u ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0);
    patches[patchIndex].offset = vec2(patchIndex == 0u ? 0.0 : 1.0);
    factors[patchIndex * 2u] = packHalf2x16(vec2(1.0));
    factors[patchIndex * 2u + 1u] = packHalf2x16(vec2(1.0));
}
)";

// The patch data block (patches x patch stride, at a multiple of 64 bytes in the tessellation scratch buffer) is
// taken only for a program with per-patch input: between the control points and the factors.
TEST_F(GfxDeviceMetalTessellationTests, ThePatchKernelsPatchDataReachesEachPatch)
{
    constexpr uint32_t kGreen = MetalTestPixel(0, 255, 0, 255);
    // The corners (-1, -1), (0, -1) and (-1, 0). Both patches use the same triangle, so a blue
    // copy in the upper-right quarter can only come from the second patch's own offset.
    const std::vector<float> triangle = {-1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    std::vector<float> twoTriangles = triangle;
    twoTriangles.insert(twoTriangles.end(), triangle.begin(), triangle.end());
    struct Pixel
    {
        float x, y; // normalised device coordinates
        uint32_t colour;
    };
    struct Case
    {
        const char* name;
        const std::string* source;
        const char* fragment;
        const std::vector<float>* vertices;
        // A vec4 and a vec2 end at byte 24 and round up to 32. The kernel's PatchElement reaches
        // the same 32 bytes through its unused vec2; if the two differed, patch 1 would be read
        // from the wrong place.
        uint32_t expectedPatchStride;
        // Control points take 16 bytes each, although the source vertices take 12, and a patch's
        // factors take 8: four half floats, three for the edges and one for the inside. Two
        // patches: 6 x 16 = 96, up to 128, plus 2 x 32 = 192, plus 2 x 8 = 208. One patch without
        // patch data: 48, up to 64, plus 8 = 72.
        uint32_t expectedScratchBytes;
        std::vector<Pixel> pixels;
    };
    const Case cases[] = {
        {"two patches: 96 bytes of control points, 64 of patch data from byte 128, 16 of factors from 192",
         &kPatchDataSource,
         "shadeFrag",
         &twoTriangles,
         32,
         208,
         {{-0.9f, -0.9f, kGreen}, {0.1f, 0.1f, kDrawBlue}, {-0.1f, -0.1f, kDrawClear}, {0.9f, 0.9f, kDrawClear}}},
        {"no per-patch input: 48 bytes of control points, the factors from byte 64",
         &kPatchDrawSource,
         "frag",
         &triangle,
         0,
         72,
         {{-0.9f, -0.9f, kDrawBlue}, {0.1f, 0.1f, kDrawClear}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GpuProgramMetal* program = MakePatchProgram({1, 0, 0, 0, 0}, *c.source);
        // "frag" stands for the fixture's blue program. The patch data case needs its own fragment
        // function, built from the same source, because the colour reaches the pixel through the
        // `shade` output.
        GpuProgramMetal* fragment = std::strcmp(c.fragment, "frag") == 0 ? m_Fragment : MakeProgram(24, c.fragment, *c.source);
        SetColorTarget(m_Target);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GpuProgram* programs[6] = {nullptr, program, fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        // A 64-byte probe leaves the scratch buffer at a multiple of 64, where the draw's blocks start.
        MetalScratchBuffer& scratch = m_Device->GetTessellationScratchBuffer();
        MetalScratchAllocation probe;
        scratch.Allocate(64, &probe, 64);
        ASSERT_NE(scratch.GetCurrentRecord(), nullptr);
        // Read after the probe, so that the difference below holds the draw's blocks and the
        // padding between them, but not the padding in front of the first.
        const uint32_t before = scratch.GetCurrentRecord()->position;
        GfxBuffer* vertices = MakeVertices(*c.vertices);
        const uint32_t stride = 12;
        DrawBuffersRange range{};
        range.vertexCount = static_cast<uint32_t>(c.vertices->size() / 3);
        range.instanceCount = 1;
        m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
        EXPECT_EQ(program->GetPatchStride(), c.expectedPatchStride);
        // The subtraction has a meaning only while the draw stays in the record that the probe
        // used, since each record counts its own position.
        EXPECT_EQ(scratch.GetCurrentRecord()->position - before, c.expectedScratchBytes);
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        for (const Pixel& pixel : c.pixels)
        {
            // Rows run downwards while y runs upwards, hence the flipped sign. The point (-0.9,
            // -0.9) gives column 3 and row 60, and (0.1, 0.1) gives column 35 and row 28.
            const int column = static_cast<int>((pixel.x + 1.0f) * 32.0f);
            const int row = static_cast<int>((1.0f - pixel.y) * 32.0f);
            EXPECT_EQ(pixels[row * 64 + column], pixel.colour) << "at " << pixel.x << ", " << pixel.y;
        }
    }
}

// Two patches: the triangle of the patch data test and its copy moved by (1, 1). The patch kernel copies each
// instance's control points; its factors do not step per patch, and it writes them once, or not at all.
std::string ConstantFactorSource(const char* step, bool writesFactors)
{
    // The kernel runs over a grid of points by instances. Each instance's control points follow
    // those of the one before: with two patches of three points, thread (4, 1) writes element 1 x
    // 6 + 4 = 10. Only thread (0, 0) writes the factors, because there is a single record for all
    // patches and instances.
    return std::string("#pragma korva_function vertex tessVert patch triangle 3 factors ") + step + R"(
layout(location = 0) in vec4 points[];
void main() { gl_Position = gl_TessCoord.x * points[0] + gl_TessCoord.y * points[1] + gl_TessCoord.z * points[2]; }
#pragma korva_function kernel patchKernel
layout(location = 0) in vec4 position;
layout(set = 2, binding = 0, scalar) writeonly buffer ControlPoints { vec4 points[]; };
layout(set = 2, binding = 1) writeonly buffer Factors { uint factors[]; };
layout(set = 2, binding = 2) readonly buffer Parameters { uint patchCount; uint controlPoints; };
void main()
{
    const uint pointsPerPatch = controlPoints & 0xFFFFu;
    const uint point = gl_GlobalInvocationID.x;
    if (point / pointsPerPatch >= patchCount)
        return;
    points[gl_GlobalInvocationID.y * patchCount * pointsPerPatch + point] = position;
)" +
           (writesFactors
                ? "    if (gl_GlobalInvocationID.xy == uvec2(0u))\n        factors[0] = factors[1] = packHalf2x16(vec2(1.0));\n"
                : "") +
           "}\n";
}

// A program whose factors do not step per patch takes one 64-byte record of the general scratch buffer (beside the
// 64-byte parameter record), zeroed, and no factor block of the tessellation scratch buffer: every patch of every
// instance reads the record.
TEST_F(GfxDeviceMetalTessellationTests, AConstantFactorProgramDrawsEveryPatchFromOneRecord)
{
    // The second triangle has the corners (0, 0), (1, 0) and (0, 1). It is given as vertices here,
    // since this program has no patch data to move a copy with.
    const std::vector<float> twoTriangles = {-1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, -1.0f, 0.0f, 0.0f,
                                             0.0f,  0.0f,  0.0f, 1.0f, 0.0f,  0.0f, 0.0f,  1.0f, 0.0f};
    struct Case
    {
        const char* name;
        const char* step;
        bool writesFactors;
        uint32_t instances;
        // Six control points of 16 bytes make 96 for each instance, so two instances take 192. A
        // factor block in this buffer would push the position beyond that.
        uint32_t expectedTessellationBytes; // the control points only
        bool drawn;
    };
    // The last case depends on the record being zeroed for each draw. With old contents left in
    // it, factors of 1 from an earlier case could draw the patches.
    const Case cases[] = {
        {"constant: the kernel's one record draws both patches", "constant", true, 1, 96, true},
        {"per instance: two instances read the one record too", "per-instance", true, 2, 192, true},
        {"a kernel that writes no factors: the zeroed record culls both patches", "constant", false, 1, 96, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GpuProgramMetal* program = MakePatchProgram({1, 0, 0, 0, 0}, ConstantFactorSource(c.step, c.writesFactors));
        ASSERT_TRUE(program->HasPatchKernel());
        BeginPatchDraw(program);
        m_Device->ResetFrameStats();
        // 64-byte probes leave both scratch buffers at a multiple of 64, where the draw's blocks start.
        MetalScratchBuffer* scratches[2] = {&m_Device->GetScratchBuffer(), &m_Device->GetTessellationScratchBuffer()};
        uint32_t before[2];
        for (int i = 0; i < 2; ++i)
        {
            MetalScratchAllocation probe;
            scratches[i]->Allocate(64, &probe, 64);
            ASSERT_NE(scratches[i]->GetCurrentRecord(), nullptr);
            before[i] = scratches[i]->GetCurrentRecord()->position;
        }
        GfxBuffer* vertices = MakeVertices(twoTriangles);
        const uint32_t stride = 12;
        DrawBuffersRange range{};
        range.vertexCount = 6;
        range.instanceCount = c.instances;
        LogCapture log;
        m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
        EXPECT_EQ(log.Text(), "");
        // 64 bytes for the factors and 64 for the parameters, in the case with two instances as
        // well: neither record grows with the instance count.
        EXPECT_EQ(scratches[0]->GetCurrentRecord()->position - before[0], 128u) << "the factor and parameter records";
        EXPECT_EQ(scratches[1]->GetCurrentRecord()->position - before[1], c.expectedTessellationBytes);
        // A draw counts even when zero factors cull all its patches, because the culling happens
        // on the GPU after submission.
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 1);
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        const uint32_t patchColour = c.drawn ? kDrawBlue : kDrawClear;
        // Two pixels inside the triangles and two outside, the same positions that the patch data
        // test works out from its coordinates: (-0.9, -0.9) is column 3, row 60.
        const struct
        {
            int column, row;
            uint32_t colour;
        } expected[] = {{3, 60, patchColour}, {35, 28, patchColour}, {28, 35, kDrawClear}, {60, 3, kDrawClear}};
        for (const auto& pixel : expected)
            EXPECT_EQ(pixels[pixel.row * 64 + pixel.column], pixel.colour) << "at " << pixel.column << ", " << pixel.row;
    }
}

// The patch kernel takes its factor from the red channel of the texture in vertex slot 0: 1 draws the patch, 0 culls it.
const std::string kTexturedPatchSource = kFullTargetPatchFunction + R"(#pragma korva_function kernel patchKernel
layout(set = 2, binding = 0) writeonly buffer Factors { uint factors[]; };
layout(set = 5, binding = 0) uniform texture2D factorTexture;
layout(set = 5, binding = 32) uniform sampler factorSampler;
void main()
{
    if (gl_GlobalInvocationID.x != 0u)
        return;
    const float factor = textureLod(sampler2D(factorTexture, factorSampler), vec2(0.5), 0.0).r;
    factors[0] = packHalf2x16(vec2(factor));
    factors[1] = packHalf2x16(vec2(factor));
}
)";

TEST_F(GfxDeviceMetalTessellationTests, ThePatchKernelSamplesTheVertexStagesTextures)
{
    struct Case
    {
        const char* name;
        uint8_t red;
        bool covered;
    };
    const Case cases[] = {
        {"red 1: factors of 1", 255, true},
        {"red 0: factors of 0 cull the patch", 0, false},
    };
    GpuProgramMetal* program = MakePatchProgram({1, 0, 0, 0, 0}, kTexturedPatchSource);
    ASSERT_TRUE(program->DrawsPatches());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxTextureBinding binding{};
        // Both cases use the same texture ID. The texture is deleted at the end of each pass, so
        // the second upload starts afresh and cannot show the first one's texel.
        binding.texture.m_ID = 61;
        // The texture is a single texel, so the kernel's sample at (0.5, 0.5) returns this red
        // value: 255 reads as 1 and 0 as 0.
        const uint8_t texel[4] = {c.red, 0, 0, 255};
        m_Device->UploadTexture2D(binding.texture, 2, texel, 4, 1, 1, GetGraphicsFormat(4, 0), 1, 0, 0);
        BeginPatchDraw(program);
        // The texture is bound for the vertex stage although the patch function samples nothing.
        // Only the kernel reads it, so the result shows that the vertex stage's bindings are
        // handed on to the kernel.
        m_Device->SetTextures(kShaderVertex, 1, &binding);
        LogCapture log;
        m_Device->DrawNullGeometry(0, 3, 1);
        EXPECT_EQ(log.Text(), "");
        ExpectEveryPixel(c.covered ? kDrawBlue : kDrawClear);
        m_Device->DeleteTexture(binding.texture);
    }
}

TEST_F(GfxDeviceMetalTessellationTests, IndirectDrawsWithAPatchProgramAreRefused)
{
    GpuProgramMetal* program = MakePatchProgram({1, 0, 0, 0, 0}, kNullPatchSource);
    // The arguments describe a real draw of three vertices and one instance, so the refusal cannot
    // be mistaken for an empty draw. The ID 91 is how the three calls below name this buffer.
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 91, {3, 1, 0, 0, 0}));
    GfxBuffer* indices = MakeIndices({0, 1, 2});
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    BeginPatchDraw(program);
    LogCapture log;
    // Each of the three indirect entry points needs its own refusal. The scratch blocks of a patch
    // draw are sized from its vertex and instance counts, and here those counts are in GPU memory.
    m_Device->DrawNullGeometryIndirect(0, ComputeBufferID{91}, 0);
    m_Device->DrawIndexedNullGeometryIndirect(0, indices, ComputeBufferID{91}, 0);
    m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{91}, 0);
    // One message per call, in call order, each opening with the name of its entry point, so a
    // missing or doubled refusal shows up.
    EXPECT_EQ(log.Messages(), "DrawNullGeometryIndirect: a program drawing patches cannot draw from GPU arguments; nothing is "
                              "drawn\nDrawIndexedNullGeometryIndirect: a program drawing patches cannot draw from GPU "
                              "arguments; nothing is drawn\nDrawBuffersIndirect: a program drawing patches cannot draw "
                              "from GPU arguments; nothing is drawn\n");
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 0);
    // The clear still has to reach the target: a refused draw leaves the work before it in place.
    ExpectEveryPixel(kDrawClear);
}
} // namespace
