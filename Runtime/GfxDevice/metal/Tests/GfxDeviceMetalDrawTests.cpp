// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/GfxDeviceMetalDrawTests.h"

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/DrawBatch.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalStateObjects.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Draws small scenes through the Metal device and checks the pixels, the pipeline descriptors, the
// draw counters and the log text. The fixture supplies the device, a vertex and a fragment
// program, a 64 by 64 target and a vertex declaration; its helpers clear the target, bind and
// draw, and ReadPixels returns the result with the top row first. Pipeline tests skip the drawing:
// they fill a PipeKey and ask the vertex program for its pipeline. Dynamic geometry goes through
// GetChunk, a copy into the chunk, ReleaseChunk and DrawChunk, in that order. Objects put into
// m_Owned, m_Buffers or m_Surfaces are left to the fixture.
const std::vector<float> kDrawCounterClockwise = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};

TEST_F(GfxDeviceMetalDrawTests, ATriangleDrawnFromProgramBlobsReadsBackExactly)
{
    ASSERT_FALSE(m_Vertex->IsFailed());
    ASSERT_FALSE(m_Fragment->IsFailed());
    m_Device->ResetFrameStats();
    DrawTriangle(kDrawClockwise);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.vertices, 3);
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    int inside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // DrawCoverage gives 1 for a pixel inside the triangle and 0 for one outside; a
            // negative value leaves the pixel out of the comparison. Adding up the rest counts the
            // inside pixels, and the lower bound of 400 after the loop keeps the test from passing
            // on a coverage that finds hardly any.
            const int coverage = DrawCoverage(x, y);
            if (coverage < 0)
                continue;
            inside += coverage;
            ASSERT_EQ(pixels[y * 64 + x], coverage == 1 ? kDrawBlue : kDrawClear) << "pixel " << x << ", " << y;
        }
    EXPECT_GT(inside, 400);
    EXPECT_EQ(pixels[0], kDrawClear);
    EXPECT_EQ(pixels[63 * 64 + 63], kDrawClear);
    // An index is row * 64 + column, so this is column 32 of row 40: x = 32.5 / 32 - 1 = 0.02 and
    // y = 1 - 40.5 / 32 = -0.27, a little below the centre. Many tests below probe this one pixel
    // to tell whether the triangle was drawn.
    EXPECT_EQ(pixels[40 * 64 + 32], kDrawBlue);
}

TEST_F(GfxDeviceMetalDrawTests, AStreamThatIsAlsoAComputeBufferIsReadAfterItsCounter)
{
    const ComputeBufferID id = m_Device->CreateComputeBufferID();
    // The third argument makes the vertex buffer a compute buffer too, which puts a 4-byte counter
    // in front of the positions. A binding that ignored it would read each position one float
    // early, and the triangle would land elsewhere.
    DrawTriangle(kDrawClockwise, 0, id.m_ID);
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    EXPECT_EQ(pixels[40 * 64 + 32], kDrawBlue);
    EXPECT_EQ(pixels[0], kDrawClear);
    EXPECT_EQ(pixels[40 * 64 + 10], kDrawClear);
    m_Device->FreeComputeBufferID(id);
}

TEST_F(GfxDeviceMetalDrawTests, BackFaceCullingKeepsTheClockwiseTriangleAndDropsTheReversedOne)
{
    DrawTriangle(kDrawClockwise, 2);
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
    DrawTriangle(kDrawCounterClockwise, 2);
    // The whole target has to be clear, which also relies on DrawTriangle clearing it first:
    // otherwise the blue of the triangle before would still be there.
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], kDrawClear) << "pixel " << i;
}

/// The OpenGL ES device's frame of `positions` (a blue triangle over red, back faces culled): RGBA32 rows, bottom
/// row first.
std::vector<uint8_t> DrawGLESFrame(const std::vector<float>& positions)
{
    // One source holds both stages, separated by the VERTEX and FRAGMENT defines, so a single
    // GpuProgram covers the two.
    static const char kSource[] = "#version 300 es\n"
                                  "#ifdef VERTEX\n"
                                  "in highp vec4 in_POSITION0;\n"
                                  "void main() { gl_Position = in_POSITION0; }\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "out mediump vec4 fragColor;\n"
                                  "void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n"
                                  "#endif\n";
    std::vector<uint8_t> pixels(64 * 64 * 4);
    LogCapture startupLog; // the device's start-up report
    ScopedLiveGLESDevice gles;
    EXPECT_NE(gles.Get(), nullptr);
    // Without a device or a display framebuffer the caller gets 64 * 64 * 4 zero bytes. Zero is
    // transparent black, which is neither the clear colour nor the triangle's, so the comparison
    // fails rather than passing on an empty frame.
    if (gles.Get() == nullptr || !CreateDisplayFramebufferGLES(*gles, 64, 64))
        return pixels;
    RegisterGfxDeviceGLES();
    dynamic_array<uint8_t> code(kMemTempAlloc);
    // The minus 1 leaves the terminating NUL of the literal out of the program code.
    code.assign(reinterpret_cast<const uint8_t*>(kSource), reinterpret_cast<const uint8_t*>(kSource) + sizeof(kSource) - 1);
    GpuProgramCreateInfo info;
    GpuProgram* program = gles->CreateGpuProgram(4, code, info);
    GfxBufferDesc desc;
    desc.size = positions.size() * 4;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* buffer = gles->CreateBuffer(desc);
    gles->InitializeBuffer(buffer, positions.data(), 0);
    VertexChannelsInfo channels{};
    channels.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* declaration = gles->GetVertexDeclaration(channels);
    gles->BeginFrame();
    gles->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    GfxRasterState raster{};
    raster.cullMode = 2;
    gles->SetRasterState(gles->CreateRasterState(raster));
    // Only slot 1 is filled, since the program already contains the fragment stage; the Metal
    // tests put a separate program into slot 2. The parameters that CreateGpuProgram stored in
    // info go into the same slot.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const void* parameters[kShaderTypeCount] = {nullptr, info.outputParameters};
    gles->SetShadersThreadable(programs, parameters, nullptr);
    DrawBuffersRange range{};
    range.vertexCount = 3;
    range.instanceCount = 1;
    const uint32_t stride = 12;
    gles->DrawBuffers(nullptr, 0, &buffer, &stride, 1, &range, 1, declaration);
    // The picture is taken inside the frame, before EndFrame and before the buffer, the program
    // and the display framebuffer are released.
    EXPECT_TRUE(gles->CaptureScreenshot(0, 0, 64, 64, pixels.data()));
    gles->EndFrame();
    gles->DeleteBuffer(buffer);
    gles->DestroyGpuProgram(program);
    DestroyDisplayFramebufferGLES();
    return pixels;
}

TEST_F(GfxDeviceMetalDrawTests, ACulledOneSidedTriangleLandsOnThePixelsOfTheOpenGLESDevice)
{
    // A right-angled triangle, clockwise on the screen, with its corners off the pixel grid: a frame upside down
    // or mirrored would differ.
    const std::vector<float> clockwise = {-0.61f, -0.43f, 0.0f, -0.61f, 0.57f, 0.0f, 0.37f, -0.43f, 0.0f};
    DrawTriangle(clockwise, 2);
    const std::vector<uint32_t> metal = ReadPixels(m_Target);
    const std::vector<uint8_t> gles = DrawGLESFrame(clockwise);
    int covered = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // The OpenGL ES rows start at the bottom and the Metal rows at the top, so row y is
            // compared with row 63 - y: Metal row 0 with OpenGL ES row 63. Each pixel there takes
            // 4 bytes.
            const uint8_t* p = &gles[(static_cast<size_t>(63 - y) * 64 + static_cast<size_t>(x)) * 4];
            const uint32_t glesPixel = MetalTestPixel(p[0], p[1], p[2], p[3]);
            ASSERT_EQ(metal[y * 64 + x], glesPixel) << "pixel " << x << ", " << y;
            covered += glesPixel == kDrawBlue;
        }
    // Two empty frames would agree as well, so the triangle has to be there. It is 0.98 * 32 =
    // 31.4 pixels wide and 32 high, which makes about 500 pixels; 400 leaves room at the edges.
    EXPECT_GT(covered, 400);
}

TEST_F(GfxDeviceMetalDrawTests, AFailedProgramSkipsItsDrawsAndSaysWhy)
{
    LogCapture log;
    const std::string brokenSource = "#pragma korva_function fragment frag\nvoid main() { undefined_call(); }\n";
    GpuProgramMetal* broken = MakeProgram(24, "frag", brokenSource);
    EXPECT_TRUE(broken->IsFailed());
    EXPECT_FALSE(broken->IsSupported()) << "the shader falls back instead of drawing nothing";
    EXPECT_TRUE(log.Contains("frag:2: error")) << log.Text();
    EXPECT_TRUE(log.Contains("undefined_call")) << log.Text();
    // The description, the failure reason the compiler never gives as an empty line part, then the source.
    EXPECT_TRUE(log.Contains(("\n\n\n" + brokenSource).c_str())) << log.Text();
    // Emptied so that the exact match below sees the second failure alone. This source does
    // compile; it just has no function named 'absent'.
    log.Clear();
    GpuProgramMetal* missing = MakeProgram(24, "absent", kDrawTestSource);
    EXPECT_TRUE(missing->IsFailed());
    EXPECT_FALSE(missing->IsSupported());
    EXPECT_EQ(log.Text(), "Metal: Failed to get shader entry point 'absent'\n");
    // DrawTriangle binds m_Fragment, so replacing it sends the broken program through the normal
    // draw path. The clear still happens and leaves the red the last check looks for.
    m_Fragment = broken;
    m_Device->ResetFrameStats();
    DrawTriangle(kDrawClockwise);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 0) << "no pipeline: the draw is skipped";
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawClear);
}

// A blob without the magic: the source offset in word 0, the entry name "vert" at offset 4, then the source.
dynamic_array<uint8_t> MakeBareProgramBlob()
{
    const std::string source = kDrawTestSource;
    dynamic_array<uint8_t> bare;
    // Four bytes for the offset word and five for "vert" with its NUL, so the source begins at
    // byte 9.
    const uint32_t sourceOffset = 4 + 5;
    // The new bytes have no defined value yet. The three copies below fill them without a gap: 0
    // to 3, 4 to 8, and 9 to the end.
    bare.resize_uninitialized(sourceOffset + source.size());
    std::memcpy(bare.data(), &sourceOffset, 4);
    std::memcpy(bare.data() + 4, "vert", 5);
    std::memcpy(bare.data() + sourceOffset, source.data(), source.size());
    return bare;
}

TEST_F(GfxDeviceMetalDrawTests, ProgramBlobsWithAndWithoutHeader)
{
    // Without the magic: the source offset in word 0 and the entry name at offset 4.
    const dynamic_array<uint8_t> bare = MakeBareProgramBlob();
    GpuProgramMetal* program = GpuProgramMetal::Create(23, bare.data(), bare.size());
    EXPECT_FALSE(program->IsFailed());
    EXPECT_EQ(program->GetEntryName(), "vert");
    // A blob without a header has no version word, and the program reports 0 for it. Stage 1
    // follows from the program type 23 passed in, not from the blob.
    EXPECT_EQ(program->GetVersion(), 0u);
    EXPECT_EQ(program->GetStage(), 1);
    EXPECT_TRUE(program->IsSupported());
    delete program;
}

// A malformed blob gives an empty program that says why and is unsupported, so that its shader falls back.
TEST_F(GfxDeviceMetalDrawTests, MalformedProgramBlobsAreRefusedByName)
{
    const dynamic_array<uint8_t> bare = MakeBareProgramBlob();
    const uint32_t pastEnd = 1000;
    dynamic_array<uint8_t> offsetPastEnd = bare;
    std::memcpy(offsetPastEnd.data(), &pastEnd, 4);
    dynamic_array<uint8_t> unterminated = bare;
    unterminated[8] = 'x'; // the NUL after "vert": the name runs on through the source to the end
    // With an empty source the offset equals the blob's size. That is the boundary case: an offset
    // exactly at the end is refused like one beyond it.
    const dynamic_array<uint8_t> empty = MakeMetalProgramBlob("vert", "");
    const struct
    {
        const char* name;
        // A reference, so the arrays above have to outlive the table. The size is kept apart from
        // the blob because the first case passes 3 bytes of the otherwise valid one, too few for
        // its 4-byte offset word.
        const dynamic_array<uint8_t>& blob;
        size_t size;
        const char* reason;
    } kCases[] = {
        {"shorter than a word", bare, 3, "it is shorter than its first word"},
        {"source offset past the end", offsetPastEnd, offsetPastEnd.size(), "its source or entry name starts past its end"},
        {"source offset at the end", empty, empty.size(), "its source or entry name starts past its end"},
        {"entry name without its end", unterminated, unterminated.size(), "its entry name does not end inside it"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        GpuProgramMetal* program = GpuProgramMetal::Create(23, c.blob.data(), c.size);
        EXPECT_EQ(program->GetSource(), "");
        EXPECT_EQ(program->GetEntryName(), "");
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(log.Text(), "Metal: a program blob of " + std::to_string(c.size) + " bytes is refused: " + c.reason + "\n");
        delete program;
    }
}

TEST_F(GfxDeviceMetalDrawTests, TheBlobsTessellationWordsAreKept)
{
    struct Case
    {
        const char* name;
        uint32_t version;
        int32_t expectedBaseIndex;
    };
    const Case cases[] = {
        {"version 2 reads the vertex-buffer base index", 2, 5},
        {"version 1 leaves it 0", 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The five words are partition mode, winding order, maximum factor, patches per
        // threadgroup and vertex-buffer base index. Both versions get the same words, 5 as the
        // last, but a program of version 1 does not read that one and reports 0.
        const dynamic_array<uint8_t> blob = MakeTessellationBlob("vert", c.version, {1, 1, 64, 8, 5});
        GpuProgramMetal* program = GpuProgramMetal::Create(23, blob.data(), blob.size());
        const MetalProgramTessellation& tessellation = program->GetTessellation();
        EXPECT_FALSE(program->IsFailed());
        EXPECT_EQ(tessellation.partitionMode, 1u);
        EXPECT_EQ(tessellation.outputWindingOrder, 1u);
        EXPECT_EQ(tessellation.maxFactor, 64u);
        EXPECT_EQ(tessellation.patchesPerThreadgroup, 8u);
        EXPECT_EQ(tessellation.vertexBufferBaseIndex, c.expectedBaseIndex);
        delete program;
    }
    // Without header the words are not there: every field stays 0.
    const dynamic_array<uint8_t> bare = MakeBareProgramBlob();
    GpuProgramMetal* program = GpuProgramMetal::Create(23, bare.data(), bare.size());
    const MetalProgramTessellation& tessellation = program->GetTessellation();
    // Four unsigned fields checked through one sum. The base index is signed and is checked by
    // itself.
    EXPECT_EQ(tessellation.partitionMode + tessellation.outputWindingOrder + tessellation.maxFactor +
                  tessellation.patchesPerThreadgroup,
              0u);
    EXPECT_EQ(tessellation.vertexBufferBaseIndex, 0);
    delete program;
}

TEST(MetalTessellationDefaults, FillWhatTheBlobLeftOpen)
{
    struct Case
    {
        const char* name;
        uint32_t controlPoints;
        uint32_t patchesPerThreadgroup;
        uint32_t maxFactor;
        uint32_t expectedPatchesPerThreadgroup;
        uint32_t expectedMaxFactor;
    };
    // The patches per group come from 32 divided by the control points, rounded down: 32 / 3 = 10,
    // 32 / 4 = 8, 32 / 33 = 0. No control points must give 0 without dividing. The factor must end
    // up even: 15 becomes 16 and 1 becomes 2, while 0 means not given and becomes 64. A patch
    // count the blob did give is kept, as the 5 shows.
    const Case cases[] = {
        {"three control points: 10 patches a group, factor 0 becomes 64", 3, 0, 0, 10, 64},
        {"four control points: 8 patches a group", 4, 0, 16, 8, 16},
        {"no control points: no patches a group", 0, 0, 8, 0, 8},
        {"more control points than 32: none a group", 33, 0, 8, 0, 8},
        {"the blob's patches per group stay", 3, 5, 8, 5, 8},
        {"an odd factor takes the next even one", 3, 0, 15, 10, 16},
        {"factor 1 becomes 2", 3, 0, 1, 10, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MetalProgramTessellation tessellation;
        // Partition mode and winding order get values other than 0, so that the checks at the end
        // notice if the defaults overwrite them.
        tessellation.partitionMode = 2;
        tessellation.outputWindingOrder = 1;
        tessellation.patchesPerThreadgroup = c.patchesPerThreadgroup;
        tessellation.maxFactor = c.maxFactor;
        MetalApplyTessellationDefaults(tessellation, c.controlPoints);
        EXPECT_EQ(tessellation.patchesPerThreadgroup, c.expectedPatchesPerThreadgroup);
        EXPECT_EQ(tessellation.maxFactor, c.expectedMaxFactor);
        EXPECT_EQ(tessellation.partitionMode, 2u);
        EXPECT_EQ(tessellation.outputWindingOrder, 1u);
    }
}

TEST_F(GfxDeviceMetalDrawTests, ATessellatedPipelineTakesTheProgramsSettingsWithTheFactorCappedAt16)
{
    struct Case
    {
        const char* name;
        uint8_t tessellated;
        uint32_t programFactor;
        uint32_t expectedFactor;
        uint32_t expectedPartition;
    };
    // The cap works as a minimum: 64 becomes 16, while 16 and 10 pass through. The last row asks
    // for 64 as well, but its 16 is the descriptor's own default, as the partition mode 0 in place
    // of the program's 3 shows.
    const Case cases[] = {
        {"a factor of 64 becomes 16", 1, 64, 16, 3},
        {"16 stays", 1, 16, 16, 3},
        {"10 stays", 1, 10, 10, 3},
        {"an untessellated key keeps the descriptor's defaults", 0, 64, 16, 0},
    };
    const uint16_t formatSet = RegisterColorFormatSet();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const dynamic_array<uint8_t> blob = MakeTessellationBlob("vert", 2, {3, 1, c.programFactor, 0, 0});
        GpuProgramCreateInfo info;
        GpuProgram* vertex = m_Device->CreateGpuProgram(23, blob, info);
        m_Owned.push_back(vertex);
        metal::PipeKey key{};
        key.vertexProgram = static_cast<GpuProgramMetal*>(vertex);
        key.fragmentProgram = m_Fragment;
        key.outputRemap = kMetalNoRemap;
        key.formatSetIndex = formatSet;
        key.tessellated = c.tessellated;
        // Fills every stride with 255. Zero would not do for a stream that is not given, since a
        // stride of 0 has a meaning of its own: one constant value for the whole draw.
        std::memset(key.streamStrides, 255, sizeof(key.streamStrides));
        metal::RenderPipelineState* pipeline = static_cast<GpuProgramMetal*>(vertex)->GetPipelineState(key);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->Descriptor().maxTessellationFactor, c.expectedFactor);
        EXPECT_EQ(pipeline->Descriptor().tessellationPartitionMode, c.expectedPartition);
        // The blob's winding order is 1, so a tessellated pipeline shows 1 and an untessellated
        // one the default 0. That happens to be the flag itself.
        EXPECT_EQ(pipeline->Descriptor().tessellationOutputWindingOrder, c.tessellated);
    }
}

TEST_F(GfxDeviceMetalDrawTests, WithoutTessellationAPatchFunctionKeepsTheBlobsWords)
{
    // The patch count and the maximum factor are 0 in this blob. Filling in the defaults would
    // turn the factor into 64, so the zeros checked below show that the program was not treated as
    // one that draws patches.
    const dynamic_array<uint8_t> blob = MakeTessellationBlob("tessVert", 2, {1, 0, 0, 0, 0}, kPatchKernelSource);
    GpuProgramCreateInfo info;
    GpuProgram* program = m_Device->CreateGpuProgram(23, blob, info);
    m_Owned.push_back(program);
    const auto* metalProgram = static_cast<GpuProgramMetal*>(program);
    EXPECT_FALSE(metalProgram->DrawsPatches());
    EXPECT_FALSE(metalProgram->HasPatchKernel());
    EXPECT_EQ(metalProgram->GetTessellation().patchesPerThreadgroup, 0u);
    EXPECT_EQ(metalProgram->GetTessellation().maxFactor, 0u);
}

TEST_F(GfxDeviceMetalDrawTests, FastMathAndRemapVariants)
{
    EXPECT_TRUE(m_Vertex->GetLastCompileOptions().fastMathEnabled);
    // The marker is an ordinary comment in the shader text, and its presence alone turns fast math
    // off for that program.
    GpuProgramMetal* noFastMath = MakeProgram(23, "vert", std::string("// KORVA_DISABLE_FASTMATH\n") + kDrawTestSource);
    EXPECT_FALSE(noFastMath->GetLastCompileOptions().fastMathEnabled);
    // The remap key is read nibble by nibble from its low end. The low half 0x01234576 gives
    // 6,7,5,4,3,2,1,0 for XLT_REMAP_I, and the high half 0x01234567 gives 7,6,5,4,3,2,1,0 for
    // XLT_REMAP_O. With kMetalNoRemap the source stays as it is, without any define.
    EXPECT_EQ(m_Vertex->SourceForRemap(kMetalNoRemap), kDrawTestSource);
    EXPECT_EQ(m_Vertex->SourceForRemap(0x0123456701234576ull),
              std::string("#define XLT_REMAP_I {6,7,5,4,3,2,1,0}\n#define XLT_REMAP_O {7,6,5,4,3,2,1,0}\n") + kDrawTestSource);
    EXPECT_NE(m_Fragment->GetFunction(0x0123456701234576ull), nullptr) << "a remapped variant compiles too";
    EXPECT_NE(m_Fragment->GetFunction(0x0123456701234576ull), m_Fragment->GetFunction(kMetalNoRemap));
}

TEST_F(GfxDeviceMetalDrawTests, AnotherStreamStrideIsAnotherPipeline)
{
    DrawTriangle(kDrawClockwise);
    const int builds = m_Vertex->GetPipelineBuildCount();
    EXPECT_EQ(builds, 1);
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    GfxBuffer* streams[3] = {vertices, vertices, vertices};
    // Only the third stream differs, 12 against 16, and the declaration reads none of it; its
    // stride is part of the pipeline key all the same. The first triangle was drawn with a single
    // stream, so {12, 12, 12} is new as well and the loop adds two builds.
    const uint32_t strides[2][3] = {{12, 12, 12}, {12, 12, 16}};
    DrawBuffersRange range{};
    range.vertexCount = 3;
    for (const auto& streamStrides : strides)
        m_Device->DrawBuffers(nullptr, 0, streams, streamStrides, 3, &range, 1, m_Declaration);
    EXPECT_EQ(m_Vertex->GetPipelineBuildCount(), builds + 2);
    // The second set of strides again: the pipeline is found in the cache and the count stays
    // where it was.
    m_Device->DrawBuffers(nullptr, 0, streams, strides[1], 3, &range, 1, m_Declaration);
    EXPECT_EQ(m_Vertex->GetPipelineBuildCount(), builds + 2) << "cached";
}

// Every channel format and component count the capabilities allow has a vertex format to fetch it in (the engine
// converts only what they refuse); the one-component 8- and 16-bit and half channels they refuse have none.
TEST_F(GfxDeviceMetalDrawTests, EveryChannelTheCapsAllowHasAVertexFormat)
{
    const MetalCaps& caps = GetMetalCaps();
    for (uint8_t format = 0; format < 13; ++format)
        for (uint8_t dimension = 1; dimension <= 4; ++dimension)
        {
            // Bit dimension - 1 of the mask stands for that number of components, so four
            // components are bit 3. The expectation is wider than the mask: two to four components
            // have a vertex format whether or not the capabilities allow them, and with one
            // component the mask decides.
            const bool allowed = (caps.vertexFormatComponents[format] & (1u << (dimension - 1))) != 0;
            EXPECT_EQ(MetalChannelVertexFormat(format, dimension) != metal::VertexFormat::Invalid, allowed || dimension > 1)
                << "format " << int(format) << ", " << int(dimension) << " components";
        }
    EXPECT_EQ(MetalChannelVertexFormat(11, 1), metal::VertexFormat::UInt);
    EXPECT_EQ(MetalChannelVertexFormat(10, 4), metal::VertexFormat::Short4);
    EXPECT_EQ(MetalChannelVertexFormat(13, 4), metal::VertexFormat::Invalid) << "no format 13";
    EXPECT_EQ(MetalChannelVertexFormat(0, 5), metal::VertexFormat::Invalid) << "no fifth component";
}

// The vertex descriptor of a pipeline: each channel the program reads in the format of its channel format and
// dimension, each stream's layout with its stride, and a stride-0 stream (a value for the whole draw) with stride 16
// and the constant step function.
TEST_F(GfxDeviceMetalDrawTests, VertexLayoutsFollowChannelFormatsAndStreamStrides)
{
    using metal::VertexFormat;
    using metal::VertexStepFunction;
    struct Case
    {
        const char* name;
        uint8_t format, dimension, stride;
        VertexFormat expected;
        uint32_t layoutStride;
        VertexStepFunction step;
    };
    // 0xF9 is 1111 1001 in binary; its low three bits are 001, one component, hence Float with
    // stride 4. In the last row the stride 0 is replaced by 16 and the step function becomes
    // Constant. The other rows keep their stride and step once per vertex.
    const Case cases[] = {
        {"float3", 0, 3, 12, VertexFormat::Float3, 12, VertexStepFunction::PerVertex},
        {"half4", 1, 4, 8, VertexFormat::Half4, 8, VertexStepFunction::PerVertex},
        {"unorm8 x4", 2, 4, 4, VertexFormat::UChar4Normalized, 4, VertexStepFunction::PerVertex},
        {"snorm8 x4", 4, 4, 4, VertexFormat::Char4Normalized, 4, VertexStepFunction::PerVertex},
        {"half3", 1, 3, 6, VertexFormat::Half3, 6, VertexStepFunction::PerVertex},
        {"unorm8 x3 (format 3)", 3, 3, 3, VertexFormat::UChar3Normalized, 3, VertexStepFunction::PerVertex},
        {"snorm8 x2", 4, 2, 2, VertexFormat::Char2Normalized, 2, VertexStepFunction::PerVertex},
        {"unorm16 x4", 5, 4, 8, VertexFormat::UShort4Normalized, 8, VertexStepFunction::PerVertex},
        {"only the low three bits of the dimension count", 0, 0xF9, 4, VertexFormat::Float, 4, VertexStepFunction::PerVertex},
        {"stride 0", 0, 3, 0, VertexFormat::Float3, 16, VertexStepFunction::Constant},
    };
    const uint16_t formatSet = RegisterColorFormatSet();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexChannelsInfo channels{};
        channels.channels[0] = {0, 0, c.format, c.dimension};
        metal::PipeKey key{};
        key.vertexProgram = m_Vertex;
        key.fragmentProgram = m_Fragment;
        key.vertexDeclaration = m_Device->GetVertexDeclaration(channels);
        key.outputRemap = kMetalNoRemap;
        key.formatSetIndex = formatSet;
        std::memset(key.streamStrides, 255, sizeof(key.streamStrides));
        // Overrides the 255 for stream 0, the one stream the declaration reads.
        key.streamStrides[0] = c.stride;
        metal::RenderPipelineState* pipeline = m_Vertex->GetPipelineState(key);
        ASSERT_NE(pipeline, nullptr);
        const metal::VertexDescriptor& vertex = pipeline->Descriptor().vertexDescriptor;
        EXPECT_EQ(vertex.attributes[0].format, c.expected);
        EXPECT_EQ(vertex.layouts[0].stride, c.layoutStride);
        EXPECT_EQ(vertex.layouts[0].stepFunction, c.step);
    }
}

// A blend record other than the default on a format the platform cannot blend (32-bit float) is reported and
// built without blending; the default record asks for nothing and prints nothing, and a blendable format blends.
TEST_F(GfxDeviceMetalDrawTests, BlendingOnAFormatThatCannotBlendIsReportedAndLeftOff)
{
    GfxBlendState opaque;
    GfxBlendState additive;
    // Moves the destination factors away from the default record, and that alone counts as asking
    // for blending. The additive record is used with both formats below; their different format
    // sets keep the two pipeline keys apart.
    additive.renderTarget[0].dstBlend = additive.renderTarget[0].dstBlendAlpha = 1;
    struct Case
    {
        const char* name;
        metal::PixelFormat format;
        const GfxBlendState* blend;
        bool blends;
        const char* message;
    };
    const Case cases[] = {
        {"default record, float format", metal::PixelFormat::RGBA32Float, &opaque, false, ""},
        {"additive, float format", metal::PixelFormat::RGBA32Float, &additive, false,
         "Metal: Blending not supported for format 4\n"},
        {"additive, 8-bit format", metal::PixelFormat::RGBA8Unorm, &additive, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const metal::PipeKey key = TriangleKey(c.blend, RegisterColorFormatSet(c.format));
        // Opened before the pipeline is built, since the report comes from the build. The empty
        // message in two rows means that nothing at all may be printed.
        LogCapture log;
        metal::RenderPipelineState* pipeline = m_Vertex->GetPipelineState(key);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->Descriptor().colorAttachments[0].blendingEnabled, c.blends);
        EXPECT_EQ(log.Text(), c.message);
    }
}

// Unless the targets blend separately, every colour attachment takes blend record 0 with its write mask, whatever
// the other records hold.
TEST_F(GfxDeviceMetalDrawTests, EveryTargetTakesBlendRecordZeroUnlessTheTargetsBlendSeparately)
{
    MetalRenderTargetFormatKey formats{};
    formats.colorFormats[0] = formats.colorFormats[1] = static_cast<uint16_t>(metal::PixelFormat::RGBA8Unorm);
    formats.colorCount = 2;
    formats.sampleCount = 1;
    // The two attachments share one format, so the differences checked below can come only from
    // the blend records. The key stores the registered set as a 16-bit index.
    const uint16_t formatSet = static_cast<uint16_t>(m_Device->GetRenderTargetFormatRegistry().Register(formats));
    GfxBlendState blends[2]; // the key names its blend state by address, as the device's interned states are
    for (const uint8_t separate : {0, 1})
    {
        SCOPED_TRACE(separate != 0 ? "separate records" : "record 0 for both");
        // Each pass uses an element of its own. Changing one shared object between the passes
        // would leave its address the same, and the second pass could be given the pipeline cached
        // for the first.
        GfxBlendState& blend = blends[separate];
        blend.separateMRTBlend = separate;
        blend.renderTarget[0].dstBlend = 1; // additive, red only
        blend.renderTarget[0].writeMask = 1;
        blend.renderTarget[1].writeMask = 8; // alpha only
        LogCapture log;
        metal::RenderPipelineState* pipeline = m_Vertex->GetPipelineState(TriangleKey(&blend, formatSet));
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(log.Text(), "");
        const metal::RenderPipelineColorAttachmentDescriptor& first = pipeline->Descriptor().colorAttachments[0];
        EXPECT_TRUE(first.blendingEnabled);
        EXPECT_EQ(first.writeMask, 1u);
        EXPECT_EQ(first.destinationRGBBlendFactor, metal::BlendFactor::One);
        const metal::RenderPipelineColorAttachmentDescriptor& second = pipeline->Descriptor().colorAttachments[1];
        EXPECT_TRUE(second.blendingEnabled) << "a record other than the default blends";
        // Separate targets keep their own mask, 8 (alpha). Otherwise record 0 applies to both and
        // the second attachment gets 1 (red). The destination factor follows the same rule: Zero
        // from its own record, One from record 0.
        EXPECT_EQ(second.writeMask, separate != 0 ? 8u : 1u);
        EXPECT_EQ(second.destinationRGBBlendFactor, separate != 0 ? metal::BlendFactor::Zero : metal::BlendFactor::One);
    }
}

// Alpha to coverage needs samples to cover: a single-sample pass's pipeline leaves it off whatever the blend state
// asks, a four-sample one keeps it.
TEST_F(GfxDeviceMetalDrawTests, AlphaToCoverageOnlyWithMoreThanOneSample)
{
    // One blend state serves both passes. The sample count is part of the registered format set,
    // so the two keys still differ and each pass gets a pipeline of its own.
    GfxBlendState blend;
    blend.alphaToMask = 1;
    for (const auto& [samples, expected] : {std::pair{1, false}, std::pair{4, true}})
    {
        SCOPED_TRACE(::testing::Message() << samples << " samples");
        const metal::PipeKey key =
            TriangleKey(&blend, RegisterColorFormatSet(metal::PixelFormat::RGBA8Unorm, static_cast<uint8_t>(samples)));
        metal::RenderPipelineState* pipeline = m_Vertex->GetPipelineState(key);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->Descriptor().sampleCount, static_cast<uint32_t>(samples));
        EXPECT_EQ(pipeline->Descriptor().alphaToCoverageEnabled, expected);
    }
}

TEST_F(GfxDeviceMetalDrawTests, AFailingPipelineIsReportedOnceAndStaysNull)
{
    // The vertex function reads attribute 0, which a declaration without that channel does not give.
    VertexChannelsInfo none{};
    VertexDeclaration* empty = m_Device->GetVertexDeclaration(none);
    SetColorTarget(m_Target);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    DrawBuffersRange range{};
    range.vertexCount = 3;
    m_Device->ResetFrameStats();
    LogCapture log;
    // Three identical draws, yet one message and one build: the failed result is cached as well,
    // so the later draws find the null pipeline and skip without trying again. A build on each
    // draw would repeat both the cost and the log line.
    for (int i = 0; i < 3; ++i)
        m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, empty);
    EXPECT_EQ(log.Text(), "Metal: Error creating pipeline state (): vertex function 'vert' reads attribute 0, which the vertex "
                          "descriptor does not give\n");
    // The parentheses in the message hold the program's name, which is empty here because this
    // test sets none.
    EXPECT_EQ(m_Vertex->GetPipelineBuildCount(), 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 0);
}

// The shader system names each program it creates: pipeline errors then say which shader failed. The empty vertex
// program of a pass without one is not the device's own and keeps no name.
TEST_F(GfxDeviceMetalDrawTests, AProgramsNameAppearsInItsPipelineErrors)
{
    m_Device->SetGpuProgramName(m_Vertex, "Korva/Crate");
    EXPECT_EQ(m_Vertex->GetLabel(), "Korva/Crate");
    GpuProgramCreateInfo info;
    // An empty blob gives a program of kind -1, in contrast to the vertex kind 1 and the fragment
    // kind 2. Naming it further down must be harmless, so the call is made without any expectation
    // on the program.
    GpuProgram* dummy = m_Device->CreateGpuProgram(23, dynamic_array<uint8_t>(), info);
    ASSERT_NE(dummy, nullptr);
    m_Owned.push_back(dummy);
    EXPECT_EQ(dummy->m_ProgramKind, -1);
    m_Device->SetGpuProgramName(dummy, "Korva/Empty");

    VertexChannelsInfo none{};
    SetColorTarget(m_Target);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    DrawBuffersRange range{};
    range.vertexCount = 3;
    LogCapture log;
    m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Device->GetVertexDeclaration(none));
    EXPECT_EQ(log.Text(), "Metal: Error creating pipeline state (Korva/Crate): vertex function 'vert' reads attribute 0, which "
                          "the vertex descriptor does not give\n");
}

TEST_F(GfxDeviceMetalDrawTests, DynamicChunksSitAtMultiplesOfTheVertexStride)
{
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    // The frame's constant buffer page comes first; an allocation of 100 bytes follows at an aligned place.
    MetalScratchAllocation before;
    // Aligned to 256 and 100 bytes long, so the scratch position ends 100 bytes past a multiple of
    // 256. That is no multiple of 24, which makes the rounding below visible.
    m_Device->GetScratchBuffer().Allocate(100, &before, 256);
    const uint32_t end = before.offset + before.size;
    ASSERT_EQ(end % 256, 100u);
    m_Device->ResetFrameStats();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(24, 3, 0, 0, 0, &chunk));
    const MetalDynamicVBO::ChunkRecord* record = MetalDynamicVBO::GetChunkRecord(chunk, false);
    // Rounds the end up to the next multiple of the stride: an end of 356 gives (356 + 23) / 24 *
    // 24 = 360. The chunk then starts a whole number of vertices into the buffer, and it lies in
    // the same buffer as the allocation before it.
    EXPECT_EQ(record->vertices.offset, (end + 23) / 24 * 24);
    EXPECT_EQ(record->vertices.offset % 24, 0u);
    EXPECT_EQ(record->vertices.buffer.Get(), before.buffer.Get());
    vbo.ReleaseChunk(chunk, 3, 0);
    DynamicVBOChunkHandle indexed;
    // Three vertices of 12 bytes and three indices of 2 bytes. The index data, too, is placed at a
    // multiple of the 12-byte vertex stride.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 2, 3, 0, &indexed));
    EXPECT_EQ(MetalDynamicVBO::GetChunkRecord(indexed, false)->indices.offset % 12, 0u);
    vbo.ReleaseChunk(indexed, 3, 3);
    const GfxBackendCounters& uploads = m_Device->GetFrameStats().m_Backend;
    EXPECT_EQ(uploads.vertexUploads, 2);
    // Three vertices of 24 bytes from the first chunk and three of 12 from the second. The three
    // 2-byte indices are counted separately as 6 bytes.
    EXPECT_EQ(uploads.vertexUploadBytes, 72 + 36);
    EXPECT_EQ(uploads.indexUploads, 1);
    EXPECT_EQ(uploads.indexUploadBytes, 6);
    // A new frame drops the records, so looking up the old handles without creating gives null.
    vbo.NewFrame(1);
    EXPECT_EQ(MetalDynamicVBO::GetChunkRecord(chunk, false), nullptr);
    EXPECT_EQ(MetalDynamicVBO::GetChunkRecord(indexed, false), nullptr);
}

// Tells whether a chunk record is still as created: no buffers, zero counts, strides and offsets,
// and topology -1. The topology cannot start at 0, because 0 is a value callers pass for a real
// draw. The lookup test below uses this for the new record and for the ones added in front of it.
bool IsFreshChunkRecord(const MetalDynamicVBO::ChunkRecord& record)
{
    return !record.hasIndices && record.vertexStride == 0 && record.indexStride == 0 && record.vertexCount == 0 &&
           record.indexCount == 0 && record.vertexByteOffset == 0 && record.indexByteOffset == 0 && record.topology == -1 &&
           !record.vertices.buffer && record.vertices.contents == nullptr && !record.indices.buffer;
}

TEST_F(GfxDeviceMetalDrawTests, ChunkRecordsLiveInTheArrayTheirFrameTagSelects)
{
    constexpr int32_t kTagged = static_cast<int32_t>(0x80000001u);
    constexpr int kNoNewFrame = -1;
    struct Case
    {
        const char* name;
        int32_t frame;  // the handle's frame field
        uint32_t index; // the record index it names
        int newFrame;   // NewFrame between creating the record and looking it up again
        bool kept;
    };
    // The frame field of the handle selects the array: 2 is even and goes to P0, 3 is odd and goes
    // to P1, and the tagged value with its top bit set goes to T. NewFrame empties by its own
    // parity: frame 1 clears P1 and T but leaves P0, and frame 4 clears P0.
    const Case cases[] = {
        {"a tagged handle of index 70 grows a fresh array T to 71 records", kTagged, 70, kNoNewFrame, true},
        {"an odd NewFrame leaves array P0 alone", 2, 0, 1, true},
        {"an odd NewFrame empties array P1", 3, 0, 1, false},
        {"an odd NewFrame empties array T", kTagged, 0, 1, false},
        {"an even NewFrame empties array P0", 2, 5, 4, false},
    };
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An even and an odd frame together empty the three arrays, so a record left over from the
        // case before cannot be found.
        vbo.NewFrame(0);
        vbo.NewFrame(1);
        DynamicVBOChunkHandle handle;
        // Ids start at 1, so record index 70 has id 71.
        handle.id = c.index + 1;
        handle.frame = c.frame;
        ASSERT_EQ(MetalDynamicVBO::GetChunkRecord(handle, false), nullptr) << "the arrays start empty";
        // With true the lookup grows the array up to this record. With false, as in the line
        // before and further down, it only searches and gives null when the record is not there.
        MetalDynamicVBO::ChunkRecord* created = MetalDynamicVBO::GetChunkRecord(handle, true);
        ASSERT_NE(created, nullptr);
        EXPECT_TRUE(IsFreshChunkRecord(*created));
        // A mark that no fresh record carries. Finding 7 again shows that the same record came
        // back and not a new one.
        created->vertexStride = 7;
        if (c.newFrame != kNoNewFrame)
            vbo.NewFrame(static_cast<uint32_t>(c.newFrame));
        const MetalDynamicVBO::ChunkRecord* found = MetalDynamicVBO::GetChunkRecord(handle, false);
        ASSERT_EQ(found != nullptr, c.kept);
        if (!c.kept)
            continue;
        EXPECT_EQ(found->vertexStride, 7u);
        DynamicVBOChunkHandle other = handle;
        // Growing the array also makes the records in front of the requested one. For index 70
        // these are ids 1 to 70, and they must be untouched; id 72 is the first one outside.
        for (other.id = 1; other.id <= c.index; ++other.id)
            ASSERT_TRUE(IsFreshChunkRecord(*MetalDynamicVBO::GetChunkRecord(other, false))) << "record " << other.id - 1;
        other.id = c.index + 2;
        EXPECT_EQ(MetalDynamicVBO::GetChunkRecord(other, false), nullptr) << "the array holds exactly index + 1 records";
    }
}

TEST_F(GfxDeviceMetalDrawTests, AChunkHandleOfAnEarlierFrameTouchesNothing)
{
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    EXPECT_TRUE(vbo.HasFrameTaggedHandles()) << "whichever thread made the device";
    vbo.NewFrame(5);
    DynamicVBOChunkHandle stale;
    // In frame 5 the handle's frame field is 5 + 1 = 6 with the top bit set, 0x80000006. The frame
    // is part of the handle because ids begin again with each frame: the chunk of frame 6 gets the
    // same id, and the frame field is what tells them apart.
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, 0, &stale));
    EXPECT_EQ(stale.frame, static_cast<int32_t>(0x80000006u)) << "frame + 1 with the top bit";
    vbo.ReleaseChunk(stale, 3, 0);
    vbo.NewFrame(6);
    DynamicVBOChunkHandle current;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, 0, 0, &current));
    ASSERT_EQ(current.id, stale.id) << "numbering restarts every frame";
    // The current chunk was made with 4 vertices. Had the stale handle been matched by its id
    // alone, this release would have changed its count to 1.
    vbo.ReleaseChunk(stale, 1, 0);
    EXPECT_EQ(MetalDynamicVBO::GetChunkRecord(current, false)->vertexCount, 4u) << "the stale release changed nothing";
    m_Device->ResetFrameStats();
    SetColorTarget(m_Target);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    // Target, programs and declaration are in place, so the outdated handle is the reason nothing
    // is drawn.
    vbo.DrawChunk(stale, m_Declaration, nullptr);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 0);
}

TEST_F(GfxDeviceMetalDrawTests, AQuadFromTheDynamicBufferCoversItsPixels)
{
    ClearTargetAndBindTheTriangleProgram();
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, 0, kPrimitiveQuads, &chunk));
    // The left half of the target, as one quad without indices.
    const float quad[12] = {-1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f};
    // The vertex pointer is written between GetChunk and ReleaseChunk. The corners run around the
    // quad: lower left, upper left, upper right, lower right.
    std::memcpy(chunk.vertexData, quad, sizeof(quad));
    vbo.ReleaseChunk(chunk, 4, 0);
    m_Device->ResetFrameStats();
    vbo.DrawChunk(chunk, m_Declaration, nullptr);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, 2) << "drawn as two indexed triangles";
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    // x from -1 to 0 covers columns 0 to 31 exactly. Checking each pixel also catches a gap along
    // the diagonal where the two triangles meet, and a quad one column too wide.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(pixels[y * 64 + x], x < 32 ? kDrawBlue : kDrawClear) << "pixel " << x << ", " << y;
}

TEST_F(GfxDeviceMetalDrawTests, AChunkWhoseDeclarationReadsStreamOneGetsTheDefaultVertexBuffer)
{
    SetColorTarget(m_Target);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    VertexChannelsInfo twoStreams{};
    twoStreams.channels[0] = {0, 0, 0, 3};
    twoStreams.channels[3] = {1, 0, 0, 4}; // colour from stream 1
    VertexDeclaration* withColour = m_Device->GetVertexDeclaration(twoStreams);
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    // The first pass reads only the positions in stream 0. The second also reads a colour from
    // stream 1, which the chunk does not contain, so the device has to bind something there for
    // the vertex fetch.
    for (VertexDeclaration* declaration : {m_Declaration, withColour})
    {
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, 0, &chunk));
        std::memcpy(chunk.vertexData, kDrawClockwise.data(), 36);
        vbo.ReleaseChunk(chunk, 3, 0);
        vbo.DrawChunk(chunk, declaration, nullptr);
    }
    // Stream 1's stride is part of the pipeline key: the second draw needed a pipeline of its own.
    EXPECT_EQ(m_Vertex->GetPipelineBuildCount(), 2);
}

// A chunk without indices is drawn from its vertices alone (no index buffer: an indexed draw of no indices would
// draw nothing); one with indices through them.
TEST_F(GfxDeviceMetalDrawTests, AChunkIsDrawnThroughIndicesOnlyWhenItHasThem)
{
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    for (const uint32_t indexCount : {0u, 3u})
    {
        SCOPED_TRACE(indexCount);
        ClearTargetAndBindTheTriangleProgram();
        DynamicVBOChunkHandle chunk;
        // Without indices both the index size and the index count are 0, and chunk.indexData is
        // not touched. With them there are three indices of 2 bytes, and ReleaseChunk is told the
        // same count.
        ASSERT_TRUE(vbo.GetChunk(12, 3, indexCount != 0 ? 2 : 0, indexCount, 0, &chunk));
        std::memcpy(chunk.vertexData, kDrawClockwise.data(), 36);
        const uint16_t indices[3] = {0, 1, 2};
        if (indexCount != 0)
            std::memcpy(chunk.indexData, indices, sizeof(indices));
        vbo.ReleaseChunk(chunk, 3, indexCount);
        ASSERT_EQ(MetalDynamicVBO::GetChunkRecord(chunk, false)->hasIndices, indexCount != 0);
        m_Device->ResetFrameStats();
        vbo.DrawChunk(chunk, m_Declaration, nullptr);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 1);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, 1);
        EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
    }
}

TEST_F(GfxDeviceMetalDrawTests, StateBindingsMarkOnlyWhatChanged)
{
    // A draw applies the pending states and leaves both dirty flags off, which is the starting
    // point the rest of the test needs.
    DrawTriangle(kDrawClockwise, 2);
    ASSERT_FALSE(m_Device->IsRasterStateDirty());
    ASSERT_FALSE(m_Device->IsDepthStencilStateDirty());
    GfxRasterState raster{};
    raster.cullMode = 2;
    // A description with the same contents leads to the same state object, so setting it changes
    // nothing and the flag stays off.
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    EXPECT_FALSE(m_Device->IsRasterStateDirty()) << "the same raster state again";
    GfxStencilState stencil{};
    DeviceStencilState* stencilState = m_Device->CreateStencilState(stencil);
    m_Device->SetStencilState(stencilState, 5);
    EXPECT_TRUE(m_Device->IsDepthStencilStateDirty());
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    DrawBuffersRange range{};
    range.vertexCount = 3;
    m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
    ASSERT_FALSE(m_Device->IsDepthStencilStateDirty());
    m_Device->SetStencilState(stencilState, 5);
    EXPECT_FALSE(m_Device->IsDepthStencilStateDirty()) << "the same state and reference";
    // The state object is unchanged; the reference value alone, 3 after 5, makes the depth and
    // stencil state dirty.
    m_Device->SetStencilState(stencilState, 3);
    EXPECT_TRUE(m_Device->IsDepthStencilStateDirty()) << "a new reference value";
}

TEST_F(GfxDeviceMetalDrawTests, InvertedCullingSwapsTheCulledFaceAndTheDepthStencilState)
{
    DrawTriangle(kDrawClockwise, 2);
    // Kept to compare addresses. The inversion flips the front face, so the faces of the stencil
    // state trade places too and another depth-stencil state has to be bound.
    const metal::DepthStencilState* before = m_Device->GetLastDepthStencilState();
    ASSERT_NE(before, nullptr);
    m_Device->SetGlobalInvertCulling(true);
    DrawTriangle(kDrawClockwise, 2);
    EXPECT_NE(m_Device->GetLastDepthStencilState(), before) << "the front-face flip is part of the key";
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawClear) << "the clockwise triangle is now the back face";
    DrawTriangle(kDrawCounterClockwise, 2);
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
    m_Device->SetGlobalInvertCulling(false);
}

// Back-face culling under each inversion: the object's inversion undoes the global one (the culled face swaps when
// exactly one is set), and an inverted projection makes the counter-clockwise winding the front face.
TEST_F(GfxDeviceMetalDrawTests, CullingSwapsUnderOneInversionAndTheInvertedProjectionFacesCounterClockwise)
{
    struct Case
    {
        const char* name;
        bool globalInvert, objectInvert, invertProjection;
        bool clockwiseDrawn; // else only the counter-clockwise triangle is
    };
    // In these rows the clockwise triangle is drawn when an even number of the three flags is set:
    // none, both cull inversions, or the projection with the global one. A single flag swaps the
    // visible winding. Both windings are drawn in each case, so a device that culled nothing, or
    // everything, would fail.
    const Case cases[] = {
        {"no inversion", false, false, false, true},        {"global inversion", true, false, false, false},
        {"object inversion", false, true, false, false},    {"both inversions cancel", true, true, false, true},
        {"inverted projection", false, false, true, false}, {"inverted projection and global inversion", true, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device->SetGlobalInvertCulling(c.globalInvert);
        m_Device->SetObjectInvertCulling(c.objectInvert);
        m_Device->SetInvertProjectionMatrix(c.invertProjection);
        DrawTriangle(kDrawClockwise, 2);
        EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], c.clockwiseDrawn ? kDrawBlue : kDrawClear) << "clockwise";
        DrawTriangle(kDrawCounterClockwise, 2);
        EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], c.clockwiseDrawn ? kDrawClear : kDrawBlue) << "counter-clockwise";
    }
    // Puts the device back to no inversion after the last case.
    m_Device->SetGlobalInvertCulling(false);
    m_Device->SetObjectInvertCulling(false);
    m_Device->SetInvertProjectionMatrix(false);
}

TEST_F(GfxDeviceMetalDrawTests, DepthStencilStatesReverseDepthAndOmitUnusedFaces)
{
    GfxDepthState depth{};
    depth.depthFunc = 2; // less
    depth.depthWrite = 1;
    GfxStencilState stencil{};
    stencil.stencilFuncFront = 0;
    stencil.stencilFuncBack = 3;
    stencil.stencilPassOpBack = 2;
    MetalDepthStencilKey key;
    // Clears the padding together with the fields, so swapStencilFaces is 0 for the first state.
    // The key points at the local depth and stencil descriptions, which therefore have to live as
    // long as it is used.
    std::memset(&key, 0, sizeof(key));
    key.depth = &depth;
    key.stencil = &stencil;
    key.depthWriteAllowed = 1;
    key.stencilAllowed = 1;
    metal::Ref<metal::DepthStencilState> state = CreateMetalDepthStencilState(m_Device->GetMTLDevice(), key, false);
    // The depth buffer is reversed, so "less" turns into Greater. A stencil face with compare
    // function 0 is left out of the descriptor altogether. The back face has 3, which becomes
    // Equal, and its pass operation 2 becomes Replace.
    EXPECT_EQ(state->Descriptor().depthCompare, metal::CompareFunction::Greater);
    EXPECT_TRUE(state->Descriptor().depthWriteEnabled);
    EXPECT_FALSE(state->Descriptor().hasFrontStencil) << "front compare 0";
    ASSERT_TRUE(state->Descriptor().hasBackStencil);
    EXPECT_EQ(state->Descriptor().back.compare, metal::CompareFunction::Equal);
    EXPECT_EQ(state->Descriptor().back.depthStencilPass, metal::StencilOperation::Replace);
    EXPECT_EQ(state->Label(), "DepthState");
    // With the faces swapped, the descriptor's front takes the back face's settings, and the
    // unused front settings leave the descriptor's back empty.
    key.swapStencilFaces = 1;
    state = CreateMetalDepthStencilState(m_Device->GetMTLDevice(), key, false);
    EXPECT_TRUE(state->Descriptor().hasFrontStencil) << "flipped front face: the faces are exchanged";
    EXPECT_FALSE(state->Descriptor().hasBackStencil);
    // The depth state still asks for writes; the key's permission takes precedence and turns them
    // off.
    key.depthWriteAllowed = 0;
    EXPECT_FALSE(CreateMetalDepthStencilState(m_Device->GetMTLDevice(), key, false)->Descriptor().depthWriteEnabled);
}

TEST_F(GfxDeviceMetalDrawTests, ABufferPropertyBindsItsComputeBufferAtTheProgramsBufferIndex)
{
    // The program reads the second colour of a compute buffer at buffer index 1, after the buffer's counter.
    const char* source = "#pragma korva_function fragment frag\n"
                         "layout(set = 1, binding = 1, scalar) readonly buffer _Palette { uint counter; vec4 colours[]; };\n"
                         "layout(location = 0) out vec4 result;\n"
                         "void main() { result = colours[1]; }\n";
    GpuProgramMetal* fragment = MakeProgram(24, "frag", source);
    ASSERT_FALSE(fragment->IsFailed());
    GpuProgramParameters parameters;
    // The name matches the buffer in the source, and the 1 is its binding there. The compute
    // buffer itself is named only later, by its id in the packed values.
    parameters.AddBufferParam("_Palette", 1, nullptr);
    const ComputeBufferID palette = m_Device->CreateComputeBufferID();
    GfxBufferDesc desc;
    desc.size = 32;
    desc.target = 4;
    desc.computeBufferID = palette.m_ID;
    GfxBuffer* buffer = m_Device->CreateBuffer(desc);
    // Two colours, white and then green, 32 bytes together. The counter shifts them by 4 in the
    // region, so colours[1] is read at byte 20. Reading the first element by mistake would show
    // white, not green.
    const float colours[8] = {1, 1, 1, 1, 0, 1, 0, 1};
    m_Device->InitializeBuffer(buffer, colours, 0);
    m_Buffers.push_back(buffer);
    // The packed values: an empty global block, no textures, buffer parameter 0 naming the compute buffer.
    const std::vector<uint32_t> values = {0x0000FFFFu, 0u, 0u, palette.m_ID, 0xFFFFFFFFu, 0u};

    SetColorTarget(m_Target);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    BindFragmentWithValues(fragment, parameters, values);
    const uint32_t stride = 12;
    DrawBuffersRange range{};
    range.vertexCount = 3;
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    EXPECT_EQ(pixels[40 * 64 + 32], MetalTestPixel(0, 255, 0, 255));
    EXPECT_EQ(pixels[0], kDrawClear);
    m_Device->FreeComputeBufferID(palette);
}

TEST_F(GfxDeviceMetalDrawTests, AChangedConstantMovesTheRegionAndTheEarlierDrawKeepsItsValue)
{
    const char* source = "#pragma korva_function fragment frag\n"
                         "layout(set = 1, binding = 0, scalar) readonly buffer FGlobals { layout(offset = 16) vec4 _Colour; };\n"
                         "layout(location = 0) out vec4 result;\n"
                         "void main() { result = _Colour; }\n";
    GpuProgramMetal* fragment = MakeProgram(24, "frag", source);
    ASSERT_FALSE(fragment->IsFailed());
    constexpr int32_t kGlobalsName = 4242;
    GpuProgramParameters parameters;
    // The layout mirrors the shader's block: 32 bytes at binding 0, with _Colour at offset 16. For
    // that reason the float arrays further down start with four zeros and hold the colour in
    // elements 4 to 7.
    parameters.ResizeConstantBuffers(1);
    ConstantBuffer& globals = parameters.GetConstantBuffer(0);
    globals.name = kGlobalsName;
    globals.size = 32;
    globals.bindIndex = 0;
    parameters.AddValueParameter("_Colour", 16, 0, 0, 1, 4, 0, 0);
    parameters.ComputeValuesBufferSize();
    // The packed values: an empty global block, the constant buffer's block with one vector, no textures.
    const uint32_t green[4] = {0x00000000u, 0x3F800000u, 0x00000000u, 0x3F800000u};
    std::vector<uint32_t> values = {0x0000FFFFu, (1u << 16) | 0u};
    values.insert(values.end(), std::begin(green), std::end(green));
    values.insert(values.end(), {0x0000FFFFu, 0u, 0xFFFFFFFFu, 0u});

    SetColorTarget(m_Target);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    BindFragmentWithValues(fragment, parameters, values);
    const uint32_t stride = 12;
    DrawBuffersRange range{};
    range.vertexCount = 3;
    const std::vector<float> left = {-1.0f, -1.0f, 0.0f, -0.5f, 1.0f, 0.0f, -0.1f, -1.0f, 0.0f};
    const std::vector<float> right = {0.1f, -1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f};
    GfxBuffer* leftVertices = MakeVertices(left);
    GfxBuffer* rightVertices = MakeVertices(right);
    LogCapture log; // constants move to fresh regions: the hazard checker must stay quiet
    m_Device->DrawBuffers(nullptr, 0, &leftVertices, &stride, 1, &range, 1, m_Declaration);
    // Taken after the first draw, because from then on recorded GPU work refers to the constant
    // region. Writing the same green compares equal and moves nothing. The blue write must go to a
    // fresh region, or the first draw would read blue when the GPU gets to it.
    const int movesBefore = m_Device->GetConstantBuffers().GetRegionMoveCount();
    const float sameGreen[8] = {0, 0, 0, 0, 0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->UpdateConstantBuffer(kGlobalsName, 32, sameGreen);
    EXPECT_EQ(m_Device->GetConstantBuffers().GetRegionMoveCount(), movesBefore) << "an unchanged write moves nothing";
    const float blue[8] = {0, 0, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f};
    m_Device->UpdateConstantBuffer(kGlobalsName, 32, blue);
    EXPECT_EQ(m_Device->GetConstantBuffers().GetRegionMoveCount(), movesBefore + 1);
    m_Device->DrawBuffers(nullptr, 0, &rightVertices, &stride, 1, &range, 1, m_Declaration);
    // A property sheet reaches the same member through the program's layout.
    ShaderPropertySheet sheet(kMemTempAlloc);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The name comes from the program's own layout, so the sheet addresses the same _Colour member
    // that UpdateConstantBuffer wrote as raw bytes.
    sheet.SetVector(parameters.GetConstantBuffers()[0].values[0].name, white);
    m_Device->ApplyShaderProperties(sheet);
    const std::vector<float> middle = {-0.05f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.05f, -1.0f, 0.0f};
    GfxBuffer* middleVertices = MakeVertices(middle);
    m_Device->DrawBuffers(nullptr, 0, &middleVertices, &stride, 1, &range, 1, m_Declaration);
    EXPECT_EQ(log.Text(), "");
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    // Row 60 lies near the bottom, where the triangles are widest: column 10 is x = -0.67 in the
    // left one, 54 is 0.70 in the right one and 32 is 0.02 in the middle one. Column 29 is x =
    // -0.08, in the gap between left and middle, and shows that the three did not run together.
    EXPECT_EQ(pixels[60 * 64 + 10], MetalTestPixel(0, 255, 0, 255)) << "the first draw read the value of its time";
    EXPECT_EQ(pixels[60 * 64 + 54], kDrawBlue);
    EXPECT_EQ(pixels[60 * 64 + 32], MetalTestPixel(255, 255, 255, 255));
    EXPECT_EQ(pixels[60 * 64 + 29], kDrawClear);
}

TEST_F(GfxDeviceMetalDrawTests, IndirectArgumentsAreReadByTheGpu)
{
    ASSERT_EQ(GetMetalCaps().hasIndirectDraw, 1);
    // Four words, 16 bytes: three vertices and one instance come first.
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 77, {3, 1, 0, 0}));
    ClearTargetAndBindTheTriangleProgram();
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{77}, 0);
    LogCapture log;
    // Offset 4 plus 16 bytes of arguments ends at 20, past the buffer's 16. The draw is refused
    // with a message, so the encoder still counts one draw.
    m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{77}, 4);
    EXPECT_TRUE(
        log.Contains("DrawBuffersIndirect: 16 bytes of arguments at offset 4 outside compute buffer 'Compute_77' of 16 bytes"))
        << log.Text();
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
}

TEST_F(GfxDeviceMetalDrawTests, AnIndexBufferThatIsAlsoAComputeBufferIsReadAfterItsCounter)
{
    // With 0 as the last argument there is no argument buffer and the draw is a direct one. The
    // second call takes its counts from buffer 85. Both have to skip the counter in front of the
    // indices.
    DrawThroughComputeIndices(kDrawClockwise, 84, 0);
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 85, {3, 1, 0, 0, 0}));
    DrawThroughComputeIndices(kDrawClockwise, 86, 85);
}

TEST_F(GfxDeviceMetalDrawTests, RangesSharingABaseVertexCountOneBatchAndADrawCallEach)
{
    SetColorTarget(m_Target);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    // The triangle is stored twice, so the third range can start at vertex 3 and still draw the
    // same shape.
    std::vector<float> positions = kDrawClockwise;
    positions.insert(positions.end(), kDrawClockwise.begin(), kDrawClockwise.end());
    GfxBuffer* vertices = MakeVertices(positions);
    const uint32_t stride = 12;
    DrawBuffersRange ranges[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        ranges[i].firstVertex = i == 2 ? 3 : 0;
        ranges[i].vertexCount = 3;
        ranges[i].instanceCount = i == 1 ? 2 : 1;
    }
    m_Device->ResetFrameStats();
    m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, ranges, 3, m_Declaration);
    const GfxDrawCounters& draw = m_Device->GetFrameStats().m_Draw;
    EXPECT_EQ(draw.drawCalls, 3);
    EXPECT_EQ(draw.batches, 1);
    // One triangle, then two instances, then one: 1 + 2 + 1 = 4 triangles and 3 + 6 + 3 = 12
    // vertices. The encoder sees three draws, because instances do not add draw calls.
    EXPECT_EQ(draw.triangles, 4) << "the second range draws two instances";
    EXPECT_EQ(draw.vertices, 12);
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 3);
}

// The buffer binding table sends what changed and no more: a stream rebound at another base vertex goes out as an
// offset update (a full binding where the device lacks them), an unchanged stream not at all, and several changed
// slots in one range call.
TEST_F(GfxDeviceMetalDrawTests, BufferBindingsSendOnlyWhatChangedInTheFewestCalls)
{
    // A reference to the capabilities the device reads, changed by the loop, with a copy beside it
    // for restoring them. The loop uses only EXPECT checks, so a failure does not leave the
    // function before the copy is put back.
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    std::vector<float> positions = kDrawClockwise;
    // Two more vertices make five, so that base vertex 2 with three vertices still reads inside
    // the buffer (vertices 2 to 4).
    positions.insert(positions.end(), kDrawClockwise.begin(), kDrawClockwise.begin() + 6);
    GfxBuffer* vertices = MakeVertices(positions);
    const uint32_t strides[3] = {12, 12, 12};
    struct Case
    {
        const char* name;
        bool offsetUpdates;
        int streams;
        uint32_t baseVertices[3]; // one range each
        int buffers, offsets, ranges;
    };
    // With one stream, base vertices 0, 1, 2 cost one full binding and two offset updates, or
    // three full bindings where offsets cannot be updated. An unchanged base costs the first
    // binding alone. Three streams go out together in one range call and are not sent again for
    // the later draws.
    const Case cases[] = {
        {"base vertex moves", true, 1, {0, 1, 2}, 1, 2, 0},
        {"base vertex moves, no offset updates", false, 1, {0, 1, 2}, 3, 0, 0},
        {"unchanged", true, 1, {0, 0, 0}, 1, 0, 0},
        {"three streams", true, 3, {0, 0, 0}, 0, 0, 1},
    };
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.hasBufferOffsetUpdate = c.offsetUpdates ? 1 : 0;
        // A new target for each case starts a new render encoder, so its call counts begin at zero
        // and nothing is bound from the case before.
        SetColorTarget(MakeColorTarget(16, 16));
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        GfxBuffer* streams[3] = {vertices, vertices, vertices};
        DrawBuffersRange ranges[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            ranges[i].baseVertex = c.baseVertices[i];
            ranges[i].vertexCount = 3;
            ranges[i].instanceCount = 1;
        }
        m_Device->DrawBuffers(nullptr, 0, streams, strides, c.streams, ranges, 3, m_Declaration);
        const metal::RenderCommandEncoder& encoder = *m_Device->GetRenderContext().renderEncoder;
        EXPECT_EQ(encoder.DrawCount(), 3);
        EXPECT_EQ(encoder.BufferCalls().buffers, c.buffers);
        EXPECT_EQ(encoder.BufferCalls().offsets, c.offsets);
        EXPECT_EQ(encoder.BufferCalls().ranges, c.ranges);
    }
    caps = saved;
}

/// A triangle of half width `halfWidth` around (centre, 0), clockwise on the screen or reversed.
void AppendBatchTriangle(std::vector<float>& positions, float centre, float halfWidth, bool clockwise)
{
    const float left[3] = {centre - halfWidth, -halfWidth, 0.0f};
    const float top[3] = {centre, halfWidth, 0.0f};
    const float right[3] = {centre + halfWidth, -halfWidth, 0.0f};
    // Left, top, right runs clockwise on the screen because y points up; exchanging the last two
    // corners reverses it. Each call adds three corners, nine floats.
    for (const float* corner : {left, clockwise ? top : right, clockwise ? right : top})
        positions.insert(positions.end(), corner, corner + 3);
}

TEST_F(GfxDeviceMetalDrawTests, ABatchItemWithoutPipelineIsSkippedAndTheNextTakesItsOwnRecords)
{
    // Each item's colour is its per-item data, read at fragment buffer 0.
    GpuProgramMetal* itemColour = MakeProgram(24, "itemColour", R"(#pragma korva_function fragment itemColour
layout(set = 1, binding = 0, scalar) readonly buffer ItemData { vec4 colour; };
layout(location = 0) out vec4 result;
void main() { result = colour; }
)");
    // Three triangles side by side: left, middle, right.
    std::vector<float> positions;
    for (const float centre : {-0.6f, 0.0f, 0.6f})
        AppendBatchTriangle(positions, centre, 0.2f, true);
    auto* vertices = static_cast<BufferMetal*>(MakeVertices(positions));
    VertexChannelsInfo none{};
    // The middle mesh's declaration lacks the position the vertex function reads: no pipeline.
    const DrawBatchMesh meshes[3] = {{nullptr, 1, {{vertices, 12}}, m_Declaration},
                                     {nullptr, 1, {{vertices, 12}}, m_Device->GetVertexDeclaration(none)},
                                     {nullptr, 1, {{vertices, 12}}, m_Declaration}};
    DrawBuffersRange ranges[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        ranges[i].firstVertex = static_cast<uint32_t>(3 * i);
        ranges[i].vertexCount = 3;
    }
    // One colour for each item. Yellow belongs to the item without a pipeline and must not appear
    // anywhere. If the skipped item's record were not stepped over, the third triangle would come
    // out yellow instead of blue.
    const float itemColours[3][4] = {{0, 1, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}};
    LogCapture log;
    std::vector<uint32_t> pixels;
    // Ten frames, because the message about the skipped item must not come back with each of them.
    // The log stays open over the whole loop, and the pixels are read in the last frame.
    for (int frame = 0; frame < 10; ++frame)
    {
        SetColorTarget(m_Target);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GpuProgram* programs[6] = {nullptr, m_Vertex, itemColour, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        auto* items = static_cast<DrawBatchEntry*>(KORVA_MALLOC(kMemTempJobAlloc, 3 * sizeof(DrawBatchEntry)));
        for (int i = 0; i < 3; ++i)
            items[i] = {nullptr, kDrawBatchNextMesh, 1, 0, {0, 0, 0}};
        DrawBatch batch{};
        batch.itemCount = 3;
        batch.items = items;
        batch.ranges = ranges;
        batch.meshes = meshes;
        batch.itemData = reinterpret_cast<const uint8_t*>(itemColours);
        batch.itemDataBindMask = 1u << 26; // fragment stage, buffer index 0
        // One vec4 an item: the third item's colour starts at byte 2 * 16 = 32.
        batch.itemDataSize = 16;
        m_Device->ResetFrameStats();
        m_Device->DrawBatch(batch);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 2) << "frame " << frame;
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.batches, 2) << "frame " << frame;
        if (frame == 9)
            pixels = ReadPixels(m_Target);
        else
            m_Device->PresentFrame();
    }
    // Triangle centres (x at 0.8, 1.0 and 1.6 times 32 pixels, y just below the middle).
    EXPECT_EQ(pixels[34 * 64 + 13], MetalTestPixel(0, 255, 0, 255));
    EXPECT_EQ(pixels[34 * 64 + 32], kDrawClear);
    EXPECT_EQ(pixels[34 * 64 + 51], kDrawBlue) << "the third item reads its own data, not the skipped item's";
    const std::string text = log.Text();
    const std::string error = "Metal: DrawBatch skips item 1: no pipeline state for vertex program '' with fragment program ''";
    size_t errors = 0;
    // Counts how often the message occurs; each search starts one character after the last hit.
    // Finding it once over ten frames, and no such message for items 0 and 2, is the expected
    // outcome.
    for (size_t at = text.find(error); at != std::string::npos; at = text.find(error, at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << text;
    EXPECT_EQ(text.find("Metal: DrawBatch skips item 0"), std::string::npos) << text;
    EXPECT_EQ(text.find("Metal: DrawBatch skips item 2"), std::string::npos) << text;
}

TEST_F(GfxDeviceMetalDrawTests, BatchItemsBindTheirUserBuffersTexturesAndCulling)
{
    // The colour is the user buffer's tint times the texture in fragment slot 0.
    GpuProgramMetal* tinted = MakeProgram(24, "tinted", R"(#pragma korva_function fragment tinted
layout(set = 1, binding = 1, scalar) readonly buffer UserData { vec4 tint; };
layout(set = 4, binding = 0) uniform texture2D itemTexture;
layout(set = 4, binding = 32) uniform sampler itemSampler;
layout(location = 0) out vec4 result;
void main() { result = tint * texture(sampler2D(itemTexture, itemSampler), vec2(0.5)); }
)");
    GfxTextureBinding textures[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        // White, grey, white: the third item reads grey if the second one's record were not passed over.
        const uint8_t level = i == 1 ? 128 : 255;
        // One opaque texel for each texture, so the sampling position does not matter and the
        // level scales the tint directly.
        const uint8_t texel[4] = {level, level, level, 255};
        textures[i].texture.m_ID = static_cast<uint32_t>(51 + i);
        m_Device->UploadTexture2D(textures[i].texture, 2, texel, 4, 1, 1, GetGraphicsFormat(4, 0), 1, 0, 0);
    }
    const float tints[2][4] = {{0, 1, 0, 1}, {0, 0, 1, 1}};
    BufferMetal* userBuffers[2];
    for (int i = 0; i < 2; ++i)
    {
        GfxBufferDesc desc;
        desc.size = sizeof(tints[i]);
        desc.target = kGfxBufferTargetVertex;
        userBuffers[i] = static_cast<BufferMetal*>(m_Device->CreateBuffer(desc));
        m_Device->InitializeBuffer(userBuffers[i], tints[i], 0);
        m_Buffers.push_back(userBuffers[i]);
    }
    // Four triangles: clockwise, reversed, clockwise, reversed; back faces culled.
    std::vector<float> positions;
    // The centres are -0.75, -0.25, 0.25 and 0.75, which puts them at columns 8, 24, 40 and 56.
    // Even triangles are clockwise and odd ones reversed.
    for (int i = 0; i < 4; ++i)
        AppendBatchTriangle(positions, -0.75f + 0.5f * static_cast<float>(i), 0.15f, i % 2 == 0);
    auto* vertices = static_cast<BufferMetal*>(MakeVertices(positions));
    const DrawBatchMesh mesh = {nullptr, 1, {{vertices, 12}}, m_Declaration};
    DrawBuffersRange ranges[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        ranges[i].firstVertex = static_cast<uint32_t>(3 * i);
        ranges[i].vertexCount = 3;
    }
    SetColorTarget(m_Target);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    GfxRasterState raster{};
    raster.cullMode = 2;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    GpuProgram* programs[6] = {nullptr, m_Vertex, tinted, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    auto* items = static_cast<DrawBatchEntry*>(KORVA_MALLOC(kMemTempJobAlloc, 4 * sizeof(DrawBatchEntry)));
    // Green through its fragment record; the reversed one drawn under inverted culling, tinted blue, with its texture
    // among the user-buffer item's stage records; blue (the last user buffer stays bound); culled.
    items[0] = {userBuffers[0], kDrawBatchUseUserBuffer | kDrawBatchNextMesh, 1, 1, {0, 0, 0}};
    items[1] = {userBuffers[1], kDrawBatchUseUserBuffer | kDrawBatchInvertCulling, 1, 0, {0, 1, 0}};
    items[2] = {nullptr, 0, 1, 1, {0, 0, 0}};
    // The same winding as the second triangle but without inverted culling, so it is dropped. That
    // also shows that the inversion of item 1 did not carry over to the items after it.
    items[3] = {nullptr, 0, 1, 0, {0, 0, 0}};
    DrawBatch batch{};
    batch.itemCount = 4;
    batch.items = items;
    batch.ranges = ranges;
    batch.textures = textures;
    batch.meshes = &mesh;
    batch.userBufferBindMask = 1u << 26 | 1u << 8; // fragment stage, buffer index 1
    m_Device->ResetFrameStats();
    m_Device->DrawBatch(batch);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 4) << "a culled triangle is still a draw call";
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    // Triangle centres at x 8, 24, 40 and 56, just below the middle.
    EXPECT_EQ(pixels[33 * 64 + 8], MetalTestPixel(0, 255, 0, 255));
    // Blue times the grey texture, level 128: the second item read textures[1] through its stage
    // records. The third then reads textures[2], which is white, so its blue stays at full
    // strength.
    EXPECT_EQ(pixels[33 * 64 + 24], MetalTestPixel(0, 0, 128, 255));
    EXPECT_EQ(pixels[33 * 64 + 40], kDrawBlue);
    EXPECT_EQ(pixels[33 * 64 + 56], kDrawClear);
    // The textures are not in one of the fixture's lists, so they are deleted here; the user
    // buffers are in m_Buffers.
    for (const GfxTextureBinding& binding : textures)
        m_Device->DeleteTexture(binding.texture);
}

// Without a declaration each attribute of the vertex function takes the format named like its type, all from the
// one constant layout 0.
TEST_F(GfxDeviceMetalDrawTests, AttributesWithoutDeclarationTakeTheirTypesFormatFromOneConstantLayout)
{
    // Location 1 is left out on purpose: the descriptor must keep attribute 1 invalid and not
    // close the gap. The three types differ, so each format can be traced to its own declaration.
    GpuProgramMetal* typed = MakeProgram(23, "vert",
                                         "#pragma korva_function vertex vert\n"
                                         "layout(location = 0) in vec2 corner;\n"
                                         "layout(location = 2) in ivec4 ids;\n"
                                         "layout(location = 3) in uint flags;\n"
                                         "void main() { gl_Position = vec4(corner, float(ids.x + int(flags)), 1.0); }\n");
    ASSERT_FALSE(typed->IsFailed());
    metal::PipeKey key{};
    key.vertexProgram = typed;
    key.fragmentProgram = m_Fragment;
    key.outputRemap = kMetalNoRemap;
    key.formatSetIndex = RegisterColorFormatSet();
    std::memset(key.streamStrides, 255, sizeof(key.streamStrides));
    metal::RenderPipelineState* pipeline = typed->GetPipelineState(key);
    ASSERT_NE(pipeline, nullptr);
    const metal::VertexDescriptor& vertex = pipeline->Descriptor().vertexDescriptor;
    EXPECT_EQ(vertex.attributes[0].format, metal::VertexFormat::Float2);
    EXPECT_EQ(vertex.attributes[1].format, metal::VertexFormat::Invalid);
    EXPECT_EQ(vertex.attributes[2].format, metal::VertexFormat::Int4);
    EXPECT_EQ(vertex.attributes[3].format, metal::VertexFormat::UInt);
    // The attributes share buffer 0 at offset 0, so they read the same bytes. The stride of 16 is
    // enough for the largest of them, the ivec4.
    for (const int attribute : {0, 2, 3})
    {
        EXPECT_EQ(vertex.attributes[attribute].bufferIndex, 0u);
        EXPECT_EQ(vertex.attributes[attribute].offset, 0u);
    }
    EXPECT_EQ(vertex.layouts[0].stride, 16u);
    EXPECT_EQ(vertex.layouts[0].stepFunction, metal::VertexStepFunction::Constant);
    // Metal asks for a step rate of 0 together with the constant step function.
    EXPECT_EQ(vertex.layouts[0].stepRate, 0u);
}

TEST_F(GfxDeviceMetalDrawTests, AVertexFunctionWithoutAttributesDrawsWithoutVertexLayouts)
{
    // The corners come from gl_VertexIndex, so no vertex buffer or declaration is involved. The
    // triangle (-1,-1), (-1,3), (3,-1) reaches far enough outside to contain the whole clip
    // square, which is why no pixel may keep the red of the clear.
    const char* source = "#pragma korva_function vertex vert\n"
                         "const vec2 kCorners[3] = vec2[3](vec2(-1.0, -1.0), vec2(-1.0, 3.0), vec2(3.0, -1.0));\n"
                         "void main() { gl_Position = vec4(kCorners[gl_VertexIndex], 0.0, 1.0); }\n";
    GpuProgramMetal* fullScreen = MakeProgram(23, "vert", source);
    ASSERT_FALSE(fullScreen->IsFailed());
    SetColorTarget(m_Target);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    GpuProgram* programs[6] = {nullptr, fullScreen, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    m_Device->ResetFrameStats();
    m_Device->DrawNullGeometry(0, 3, 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, 1);
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], kDrawBlue) << "pixel " << i;
}

// A depth surface takes part in the pass: cleared to the far value of the reversed depth buffer (0), the depth
// state's test (reversed: less-equal passes greater-equal depths) keeps the green triangle at depth 0.75 over the
// red one drawn after it at 0.25; without a depth surface the later red one shows.
TEST_F(GfxDeviceMetalDrawTests, ADepthSurfaceKeepsTheNearerTriangleUnderTheReversedDepthTest)
{
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    GpuProgramMetal* red = MakeProgram(24, "red", kDepthDrawSource);
    GpuProgramMetal* vertex = MakeProgram(23, "vert", kDepthDrawSource);
    RenderSurfaceMetal* depth = MakeDepthTarget(64, 64);
    ASSERT_TRUE(depth->texture);
    for (const bool withDepth : {true, false})
    {
        SCOPED_TRACE(withDepth ? "with a depth surface" : "without");
        RenderTargetSetup setup{};
        setup.color[0] = m_Target;
        setup.depth = withDepth ? depth : nullptr;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        m_Device->SetRenderTargets(setup);
        // Flags 3 clear colour and depth together; 1, as used elsewhere, clears colour alone.
        // Without a depth surface the same call is made and only the colour matters.
        m_Device->Clear(3, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GfxDepthState depthState{};
        depthState.depthFunc = 4; // less-equal
        depthState.depthWrite = 1;
        m_Device->SetDepthState(m_Device->CreateDepthState(depthState));
        GfxRasterState raster{};
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        // In the reversed buffer a larger depth is nearer. Green at 0.75 passes against the
        // cleared 0 and is stored; red at 0.25 is then tested as 0.25 >= 0.75 and rejected.
        // Without the depth surface nothing is tested and the triangle drawn last wins.
        for (const auto& [program, z] : {std::pair<GpuProgramMetal*, float>{green, 0.75f}, {red, 0.25f}})
        {
            GpuProgram* programs[6] = {nullptr, vertex, program, nullptr, nullptr, nullptr};
            m_Device->SetShadersThreadable(programs, nullptr, nullptr);
            GfxBuffer* vertices = MakeVertices({-1.0f, -1.0f, z, -1.0f, 3.0f, z, 3.0f, -1.0f, z});
            const uint32_t stride = 12;
            DrawBuffersRange range{};
            range.vertexCount = 3;
            range.instanceCount = 1;
            m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
        }
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        EXPECT_EQ(pixels[0], withDepth ? MetalTestPixel(0, 255, 0, 255) : MetalTestPixel(255, 0, 0, 255));
        EXPECT_EQ(pixels[63 * 64 + 63], pixels[0]);
    }
}

// A clear of colour alone while the pass is open is drawn inside it: colour target 0 takes the clear colour and the
// depth the first draw wrote stays, so the same triangle drawn again with a strict depth test is rejected
// everywhere (with the depth cleared as well it would show).
TEST_F(GfxDeviceMetalDrawTests, AColourOnlyClearInsideAnOpenPassLeavesTheDepthUntouched)
{
    RenderSurfaceMetal* depth = MakeDepthTarget(64, 64);
    ASSERT_TRUE(depth->texture);
    // A depth clear inside the pass writes the far plane, whatever depth it asks for.
    for (const auto& [clearFlags, clearDepth] : {std::pair{1, 1.0f}, std::pair{3, 1.0f}, std::pair{3, 0.25f}})
    {
        SCOPED_TRACE(::testing::Message() << "clear flags " << clearFlags << ", depth " << clearDepth);
        RenderTargetSetup setup{};
        setup.color[0] = m_Target;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        m_Device->SetRenderTargets(setup);
        m_Device->Clear(3, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
        GfxRasterState raster{};
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        // Sets the depth state and the programs again on each call, so the two draws around the
        // clear differ in their depth function alone. The triangle covers the whole target at
        // depth 0.5.
        const auto draw = [&](int8_t depthFunc)
        {
            GfxDepthState depthState{};
            depthState.depthFunc = depthFunc;
            depthState.depthWrite = 1;
            m_Device->SetDepthState(m_Device->CreateDepthState(depthState));
            m_Device->SetShadersThreadable(programs, nullptr, nullptr);
            GfxBuffer* vertices = MakeVertices({-1.0f, -1.0f, 0.5f, -1.0f, 3.0f, 0.5f, 3.0f, -1.0f, 0.5f});
            const uint32_t stride = 12;
            DrawBuffersRange range{};
            range.vertexCount = 3;
            range.instanceCount = 1;
            m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
        };
        draw(4); // less-equal: over the cleared depth
        ASSERT_TRUE(m_Device->GetRenderContext().encoderOpen);
        // Clear must not raise this count: ending the pass and starting another would do so. The
        // assertion above makes sure that there is an open pass to stay in.
        const int passes = m_Device->GetRenderEncoderCount();
        m_Device->Clear(clearFlags, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), clearDepth, 0);
        EXPECT_EQ(m_Device->GetRenderEncoderCount(), passes) << "drawn inside the open pass";
        // After a clear of colour alone the stored depth is still 0.5, and 0.5 > 0.5 fails, so the
        // green of the clear remains. After a clear with flags 3 the depth is the far value 0, 0.5
        // > 0 passes and the triangle shows blue.
        draw(2); // less: only where the depth is farther than the triangle
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        const uint32_t expected = clearFlags == 1 ? MetalTestPixel(0, 255, 0, 255) : kDrawBlue;
        EXPECT_EQ(pixels[0], expected);
        EXPECT_EQ(pixels[32 * 64 + 32], expected);
        EXPECT_EQ(pixels[63 * 64 + 63], expected);
    }
}

TEST_F(GfxDeviceMetalDrawTests, ProgramsCarryTheirStageAsProgramKind)
{
    // The threaded client reports a stage active when its program's kind is that stage.
    EXPECT_EQ(m_Vertex->m_ProgramKind, 1);
    EXPECT_EQ(m_Fragment->m_ProgramKind, 2);
}

TEST_F(GfxDeviceMetalDrawTests, TheTexturesOfPreparedValuesAreBoundForTheDraw)
{
    const char* source = "#pragma korva_function fragment frag\n"
                         "layout(set = 4, binding = 0) uniform texture2D _MainTex_t;\n"
                         "layout(set = 4, binding = 32) uniform sampler _MainTex_s;\n"
                         "layout(location = 0) out vec4 result;\n"
                         "void main() { result = texture(sampler2D(_MainTex_t, _MainTex_s), vec2(0.5)); }\n";
    GpuProgramMetal* fragment = MakeProgram(24, "frag", source);
    ASSERT_FALSE(fragment->IsFailed());
    constexpr TextureFormat kRGBA32 = 4;
    std::vector<uint8_t> green;
    // Sixteen texels for a 4 by 4 texture, 64 bytes in total.
    for (int texel = 0; texel < 16; ++texel)
        green.insert(green.end(), {0, 255, 0, 255});
    TextureID texture;
    texture.m_ID = 41;
    m_Device->UploadTexture2D(texture, 2, green.data(), static_cast<int>(green.size()), 4, 4, GetGraphicsFormat(kRGBA32, 0), 1, 0,
                              0);
    GpuProgramParameters parameters;
    parameters.AddTextureParam("_MainTex", 0, 0, false, 2, nullptr);
    parameters.ComputeValuesBufferSize();
    // The packed values: an empty global block, then the texture section with one binding, no buffers or samplers.
    std::vector<uint32_t> values = {0x0000FFFFu, 1u};
    AppendTextureBinding(values, 0, 0, texture);
    values.insert(values.end(), {0xFFFFFFFFu, 0u});

    SetColorTarget(m_Target);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    BindFragmentWithValues(fragment, parameters, values);
    DrawFullScreenTriangle();
    EXPECT_EQ(ReadPixels(m_Target)[32 * 64 + 32], MetalTestPixel(0, 255, 0, 255))
        << "the default texture would read transparent black";
    // The texture is not in one of the fixture's lists, so the test removes it itself.
    m_Device->DeleteTexture(texture);
}

TEST_F(GfxDeviceMetalDrawTests, ADepthSurfaceIsSampledThroughItsTextureID)
{
    auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(false));
    m_Surfaces.push_back(surface);
    surface->width = surface->height = 16;
    surface->depth = 1;
    surface->dimension = 2;
    // The id and the size are set before the platform texture is created, since creation registers
    // the texture under this id.
    surface->textureID.m_ID = 42;
    m_Device->CreateDepthRenderSurfacePlatform(surface, 2);
    ASSERT_TRUE(surface->texture);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(surface->textureID), surface->texture.Get());
    // Destroying the platform side also takes the id out of the texture table, so a later lookup
    // gives null and not a pointer to a texture that is gone.
    m_Device->DestroyRenderSurfacePlatform(surface);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(surface->textureID), nullptr);
}

// At file scope because the destroy function is a plain function pointer: the lambda handed over
// cannot capture a local variable to report through.
void* s_DrawTestDestroyedSubProgram = nullptr;

TEST_F(GfxDeviceMetalDrawTests, DestroySubProgramHandsTheVariantToTheShaderSystem)
{
    SetSubProgramDestroyFunction([](void* subProgram) { s_DrawTestDestroyedSubProgram = subProgram; });
    // Any address will do. The device passes it on unread, and the test compares nothing but the
    // pointer.
    int variant = 0;
    m_Device->DestroySubProgram(&variant);
    // The hook is global, so it is removed before the check; later tests must not reach this
    // lambda.
    SetSubProgramDestroyFunction(nullptr);
    EXPECT_EQ(s_DrawTestDestroyedSubProgram, &variant);
    s_DrawTestDestroyedSubProgram = nullptr;
}
} // namespace
