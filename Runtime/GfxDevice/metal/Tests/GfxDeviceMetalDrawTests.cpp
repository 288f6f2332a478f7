// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawBatch.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalStateObjects.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
const char* const kDrawTestSource = R"(#pragma korva_function vertex vert
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
#pragma korva_function fragment frag
layout(location = 0) out vec4 result;
void main() { result = vec4(0.0, 0.0, 1.0, 1.0); }
)";

constexpr uint32_t kDrawClear = MetalTestPixel(255, 0, 0, 255);
constexpr uint32_t kDrawBlue = MetalTestPixel(0, 0, 255, 255);

class GfxDeviceMetalDrawTests : public MetalDeviceTest
{
protected:
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        SetMetalGpuProgramFactory(CreateGpuProgramMetal);
        m_Vertex = MakeProgram(23, "vert", kDrawTestSource);
        m_Fragment = MakeProgram(24, "frag", kDrawTestSource);
        VertexChannelsInfo channels{};
        channels.channels[0] = {0, 0, 0, 3};
        m_Declaration = m_Device->GetVertexDeclaration(channels);
        m_Target = MakeColorTarget(64, 64);
    }
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        for (GpuProgram* program : m_Owned)
            m_Device->DestroyGpuProgram(program);
        MetalDeviceTest::TearDown();
    }

    GpuProgramMetal* MakeProgram(int type, const char* entry, const std::string& source)
    {
        const dynamic_array<uint8_t> blob = MakeMetalProgramBlob(entry, source);
        GpuProgramCreateInfo info;
        info.inputChannelMask = type == 23 ? 1 : 0;
        for (int32_t& value : info.channelValues)
            value = -1;
        info.channelValues[0] = 0;
        GpuProgram* program = m_Device->CreateGpuProgram(type, blob, info);
        m_Owned.push_back(program);
        return static_cast<GpuProgramMetal*>(program);
    }

    /// The index of the target format set of one colour attachment of `format` with `samples` samples.
    uint16_t RegisterColorFormatSet(metal::PixelFormat format = metal::PixelFormat::RGBA8Unorm, uint8_t samples = 1)
    {
        MetalRenderTargetFormatKey formats{};
        formats.colorFormats[0] = static_cast<uint16_t>(format);
        formats.colorCount = 1;
        formats.sampleCount = samples;
        return static_cast<uint16_t>(m_Device->GetRenderTargetFormatRegistry().Register(formats));
    }

    /// The key of the triangle programs drawing one 12-byte stream through the fixture's declaration with `blend`
    /// into the target format set `formatSet`.
    metal::PipeKey TriangleKey(const GfxBlendState* blend, uint16_t formatSet) const
    {
        metal::PipeKey key{};
        key.vertexProgram = m_Vertex;
        key.fragmentProgram = m_Fragment;
        key.vertexDeclaration = m_Declaration;
        key.blendState = blend;
        key.outputRemap = kMetalNoRemap;
        key.formatSetIndex = formatSet;
        std::memset(key.streamStrides, 255, sizeof(key.streamStrides));
        key.streamStrides[0] = 12;
        return key;
    }

    /// A vertex buffer of `positions`; with a compute buffer ID also a compute buffer (skinned vertices are).
    GfxBuffer* MakeVertices(const std::vector<float>& positions, uint32_t computeBufferID = 0)
    {
        GfxBufferDesc desc;
        desc.size = positions.size() * 4;
        desc.target = kGfxBufferTargetVertex | (computeBufferID != 0 ? 4u : 0u);
        desc.computeBufferID = computeBufferID;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc);
        m_Device->InitializeBuffer(buffer, positions.data(), 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    /// The 16-bit indices `values`; with a compute buffer ID also a compute buffer (its hidden counter in front).
    GfxBuffer* MakeIndices(const std::vector<uint16_t>& values, uint32_t computeBufferID = 0)
    {
        GfxBufferDesc desc;
        desc.size = values.size() * 2;
        desc.target = kGfxBufferTargetIndex | (computeBufferID != 0 ? 4u : 0u);
        desc.stride = 2;
        desc.computeBufferID = computeBufferID;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc);
        m_Device->InitializeBuffer(buffer, values.data(), 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    /// Makes the fixture's target the active one, cleared to red, and binds the fixture's program pair.
    void ClearTargetAndBindTheTriangleProgram()
    {
        SetColorTarget(m_Target);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    }

    /// Draws the triangle `positions` through the indices 0, 1, 2 of an index buffer that is also compute buffer
    /// `computeBufferID`, directly or, with an `arguments` compute buffer, indirectly. Read from the counter on, the
    /// indices would be 0, 0, 1 and cover nothing.
    void DrawThroughComputeIndices(const std::vector<float>& positions, uint32_t computeBufferID, uint32_t arguments)
    {
        GfxBuffer* indices = MakeIndices({0, 1, 2}, computeBufferID);
        GfxBuffer* vertices = MakeVertices(positions);
        const uint32_t stride = 12;
        ClearTargetAndBindTheTriangleProgram();
        if (arguments != 0)
            m_Device->DrawBuffersIndirect(indices, 2, &vertices, &stride, 1, m_Declaration, ComputeBufferID{arguments}, 0);
        else
        {
            DrawBuffersRange range{};
            range.topology = 0;
            range.indexCount = 3;
            range.vertexCount = 3;
            range.instanceCount = 1;
            m_Device->DrawBuffers(indices, 2, &vertices, &stride, 1, &range, 1, m_Declaration);
        }
        EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
    }

    /// Clears the target, binds the programs and draws the triangle `positions` (x, y, z three times).
    void DrawTriangle(const std::vector<float>& positions, int cullMode = 0, uint32_t computeBufferID = 0)
    {
        SetColorTarget(m_Target);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        DrawWith(m_Fragment, positions, cullMode, computeBufferID);
    }

    /// Binds the vertex program with `fragment` and draws the triangle `positions` into the active targets (from a
    /// vertex buffer that is also a compute buffer when `computeBufferID` is not 0).
    void DrawWith(GpuProgramMetal* fragment, const std::vector<float>& positions, int cullMode, uint32_t computeBufferID = 0)
    {
        GfxRasterState raster{};
        raster.cullMode = cullMode;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GpuProgram* programs[6] = {nullptr, m_Vertex, fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        DrawVertices(MakeVertices(positions, computeBufferID));
    }

    /// Draws the triangle in `vertices` (x, y, z three times) with the bound programs into the active targets.
    void DrawVertices(GfxBuffer* vertices)
    {
        const uint32_t stride = 12;
        DrawBuffersRange range{};
        range.topology = 0;
        range.vertexCount = 3;
        range.instanceCount = 1;
        m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
    }

    /// Binds the vertex program with `fragment`, whose parameters come with the packed values `values`.
    void BindFragmentWithValues(GpuProgramMetal* fragment, const GpuProgramParameters& parameters,
                                const std::vector<uint32_t>& values)
    {
        GpuProgram* programs[6] = {nullptr, m_Vertex, fragment, nullptr, nullptr, nullptr};
        const void* programParameters[6] = {nullptr, nullptr, &parameters, nullptr, nullptr, nullptr};
        const uint8_t* prepared[6] = {nullptr, nullptr, reinterpret_cast<const uint8_t*>(values.data()),
                                      nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, programParameters, prepared);
    }

    /// One triangle covering the whole target, drawn with the bound programs.
    void DrawFullScreenTriangle()
    {
        GfxBuffer* vertices = MakeVertices({-1.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f, 3.0f, -1.0f, 0.0f});
        const uint32_t stride = 12;
        DrawBuffersRange range{};
        range.vertexCount = 3;
        range.instanceCount = 1;
        m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
    }

    /// Appends a texture binding of the packed values' texture section.
    static void AppendTextureBinding(std::vector<uint32_t>& values, int index, int samplerIndex, TextureID texture)
    {
        GfxTextureBinding binding;
        std::memset(static_cast<void*>(&binding), 0, sizeof(binding));
        binding.index = index;
        binding.samplerIndex = samplerIndex;
        binding.texture = texture;
        values.resize(values.size() + sizeof(binding) / 4);
        std::memcpy(&values[values.size() - sizeof(binding) / 4], &binding, sizeof(binding));
    }

    GpuProgramMetal* m_Vertex = nullptr;
    GpuProgramMetal* m_Fragment = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    RenderSurfaceMetal* m_Target = nullptr;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<GpuProgram*> m_Owned;
};

// Bottom left, top, bottom right: clockwise on the screen, the platform's default front face.
const std::vector<float> kDrawClockwise = {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
const std::vector<float> kDrawCounterClockwise = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};

/// Which pixels of a 64 x 64 target the triangle covers: 1 inside, 0 outside, -1 within half a pixel of an edge.
int DrawCoverage(int x, int y)
{
    // Pixel centre in normalised coordinates, y up.
    const float px = (x + 0.5f) / 32.0f - 1.0f;
    const float py = 1.0f - (y + 0.5f) / 32.0f;
    const float ax = -0.5f, ay = -0.5f, bx = 0.0f, by = 0.5f, cx = 0.5f, cy = -0.5f;
    const auto edge = [px, py](float x0, float y0, float x1, float y1)
    {
        const float length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
        return ((x1 - x0) * (py - y0) - (y1 - y0) * (px - x0)) / length * 32.0f; // signed distance in pixels
    };
    const float e0 = edge(ax, ay, bx, by);
    const float e1 = edge(bx, by, cx, cy);
    const float e2 = edge(cx, cy, ax, ay);
    if (std::fabs(e0) < 0.5f || std::fabs(e1) < 0.5f || std::fabs(e2) < 0.5f)
        return -1;
    return (e0 < 0 && e1 < 0 && e2 < 0) ? 1 : 0;
}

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
            const int coverage = DrawCoverage(x, y);
            if (coverage < 0)
                continue;
            inside += coverage;
            ASSERT_EQ(pixels[y * 64 + x], coverage == 1 ? kDrawBlue : kDrawClear) << "pixel " << x << ", " << y;
        }
    EXPECT_GT(inside, 400);
    EXPECT_EQ(pixels[0], kDrawClear);
    EXPECT_EQ(pixels[63 * 64 + 63], kDrawClear);
    EXPECT_EQ(pixels[40 * 64 + 32], kDrawBlue);
}

TEST_F(GfxDeviceMetalDrawTests, AStreamThatIsAlsoAComputeBufferIsReadAfterItsCounter)
{
    const ComputeBufferID id = m_Device->CreateComputeBufferID();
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
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], kDrawClear) << "pixel " << i;
}

/// The OpenGL ES device's frame of `positions` (a blue triangle over red, back faces culled): RGBA32 rows, bottom
/// row first.
std::vector<uint8_t> DrawGLESFrame(const std::vector<float>& positions)
{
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
    if (gles.Get() == nullptr || !CreateDisplayFramebufferGLES(*gles, 64, 64))
        return pixels;
    RegisterGfxDeviceGLES();
    dynamic_array<uint8_t> code(kMemTempAlloc);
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
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const void* parameters[kShaderTypeCount] = {nullptr, info.outputParameters};
    gles->SetShadersThreadable(programs, parameters, nullptr);
    DrawBuffersRange range{};
    range.vertexCount = 3;
    range.instanceCount = 1;
    const uint32_t stride = 12;
    gles->DrawBuffers(nullptr, 0, &buffer, &stride, 1, &range, 1, declaration);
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
            const uint8_t* p = &gles[(static_cast<size_t>(63 - y) * 64 + static_cast<size_t>(x)) * 4];
            const uint32_t glesPixel = MetalTestPixel(p[0], p[1], p[2], p[3]);
            ASSERT_EQ(metal[y * 64 + x], glesPixel) << "pixel " << x << ", " << y;
            covered += glesPixel == kDrawBlue;
        }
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
    log.Clear();
    GpuProgramMetal* missing = MakeProgram(24, "absent", kDrawTestSource);
    EXPECT_TRUE(missing->IsFailed());
    EXPECT_FALSE(missing->IsSupported());
    EXPECT_EQ(log.Text(), "Metal: Failed to get shader entry point 'absent'\n");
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
    const uint32_t sourceOffset = 4 + 5;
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
    const dynamic_array<uint8_t> empty = MakeMetalProgramBlob("vert", "");
    const struct
    {
        const char* name;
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

// A blob with header whose version and tessellation words (partition mode, winding, maximum factor, patches per
// thread group, vertex-buffer base index) are given.
dynamic_array<uint8_t> MakeTessellationBlob(const char* entry, uint32_t version, const std::array<uint32_t, 5>& words,
                                            const std::string& source = kDrawTestSource)
{
    dynamic_array<uint8_t> blob = MakeMetalProgramBlob(entry, source);
    std::memcpy(blob.data() + 8, &version, 4);
    std::memcpy(blob.data() + 16, words.data(), sizeof(words));
    return blob;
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
        std::memset(key.streamStrides, 255, sizeof(key.streamStrides));
        metal::RenderPipelineState* pipeline = static_cast<GpuProgramMetal*>(vertex)->GetPipelineState(key);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->Descriptor().maxTessellationFactor, c.expectedFactor);
        EXPECT_EQ(pipeline->Descriptor().tessellationPartitionMode, c.expectedPartition);
        EXPECT_EQ(pipeline->Descriptor().tessellationOutputWindingOrder, c.tessellated);
    }
}

// A post-tessellation vertex function with two control-point inputs, with and without the library's patch kernel.
const char* const kPatchFunctionSource = R"(#pragma korva_function vertex tessVert patch triangle 3
layout(location = 0) in vec4 points[];
layout(location = 1) in vec4 offsets[];
void main() { gl_Position = gl_TessCoord.x * points[0] + gl_TessCoord.y * points[1] + gl_TessCoord.z * points[2] + offsets[0]; }
)";
const std::string kPatchKernelSource = std::string(kPatchFunctionSource) + "#pragma korva_function kernel patchKernel\n"
                                                                           "void main() {}\n";

// Feature set 7 brings tessellation to the device.
class GfxDeviceMetalTessellationTests : public GfxDeviceMetalDrawTests
{
protected:
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        profile.featureSets = {5, 1, 4, 7};
        return profile;
    }

    /// A program drawing patches whose mesh input is channel 0 (attribute 0), as the fixture's vertex program.
    GpuProgramMetal* MakePatchProgram(const std::array<uint32_t, 5>& words, const std::string& source)
    {
        const dynamic_array<uint8_t> blob = MakeTessellationBlob("tessVert", 2, words, source);
        GpuProgramCreateInfo info;
        info.inputChannelMask = 1;
        info.channelValues[0] = 0;
        GpuProgram* program = m_Device->CreateGpuProgram(23, blob, info);
        m_Owned.push_back(program);
        return static_cast<GpuProgramMetal*>(program);
    }

    /// The tessellated key of `program` with the blue fragment program, the fixture's declaration and one stream of
    /// stride 12.
    metal::PipeKey TessellatedKey(GpuProgramMetal* program, uint16_t firstVertexBufferIndex)
    {
        metal::PipeKey key{};
        key.vertexProgram = program;
        key.fragmentProgram = m_Fragment;
        key.vertexDeclaration = m_Declaration;
        key.outputRemap = kMetalNoRemap;
        key.formatSetIndex = RegisterColorFormatSet();
        key.firstVertexBufferIndex = firstVertexBufferIndex;
        key.tessellated = 1;
        std::memset(key.streamStrides, 255, sizeof(key.streamStrides));
        key.streamStrides[0] = 12;
        return key;
    }

    /// The target cleared to the clear colour, `program` and the blue fragment program bound.
    void BeginPatchDraw(GpuProgramMetal* program)
    {
        SetColorTarget(m_Target);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GpuProgram* programs[6] = {nullptr, program, m_Fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    }

    void ExpectEveryPixel(uint32_t colour)
    {
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], colour) << "pixel " << i;
    }
};

TEST_F(GfxDeviceMetalTessellationTests, AProgramDrawingPatchesTakesItsDefaultsAndFindsItsPatchKernel)
{
    struct Case
    {
        const char* name;
        std::array<uint32_t, 5> words; // partition mode, winding, maximum factor, patches per group, base index
        const std::string* source;
        uint32_t expectedPatchesPerGroup;
        uint32_t expectedMaxFactor;
        bool expectedKernel;
    };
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
    const std::string body =
        std::string(kPatchFunctionSource).substr(std::strlen("#pragma korva_function vertex tessVert patch triangle 3"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.words);
        GpuProgramMetal* program = MakePatchProgram(
            {1, 0, 0, 0, 0}, std::string("#pragma korva_function vertex tessVert patch triangle 3") + c.words + body);
        ASSERT_FALSE(program->IsFailed());
        EXPECT_EQ(program->GetTessellation().factorStepFunction, c.expected);
        metal::RenderPipelineState* pipeline = program->GetPipelineState(TessellatedKey(program, 0));
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(pipeline->Descriptor().tessellationFactorStepFunction, c.expected);
    }

    LogCapture log;
    GpuProgramMetal* program = MakePatchProgram(
        {1, 0, 0, 0, 0}, "// prelude\n#pragma korva_function vertex tessVert patch triangle 3 factors sometimes" + body);
    EXPECT_TRUE(program->IsFailed());
    EXPECT_FALSE(program->DrawsPatches());
    EXPECT_TRUE(log.Contains("tessVert:2: the factors of a post-tessellation vertex function step as 'factors "
                             "constant|per-patch|per-instance|per-patch-and-per-instance'\n"))
        << log.Text();
}

TEST_F(GfxDeviceMetalDrawTests, WithoutTessellationAPatchFunctionKeepsTheBlobsWords)
{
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
        GpuProgramMetal* program = MakePatchProgram({1, 1, 64, 0, 0}, c.source);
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
        EXPECT_EQ(vertex.layouts[3].stride, c.patchStride) << "the per-patch layout";
        if (c.patchStride != 0)
        {
            EXPECT_EQ(vertex.layouts[3].stepFunction, VertexStepFunction::PerPatch);
            EXPECT_EQ(vertex.layouts[3].stepRate, 1u);
        }
        EXPECT_EQ(program->GetControlPointStride(), c.controlPointStride);
        EXPECT_EQ(program->GetPatchStride(), c.patchStride);
        EXPECT_EQ(pipeline->Descriptor().maxTessellationFactor, 16u);
        EXPECT_EQ(pipeline->Descriptor().tessellationOutputWindingOrder, 1u);
    }
}

// The start of a patch kernel that copies each vertex it reads as stage input (the position channel) into a control
// point: the control points at binding 0, the factors and the parameter record at `factorsBinding` and the next.
std::string CopyingPatchKernel(int factorsBinding)
{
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
        uint32_t firstIndex, baseVertex; // leading indices and vertices that the range skips
    };
    const std::string withoutKernel = kPatchFunctionSource;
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
        std::vector<float> positions(c.baseVertex * 3, 9.0f);
        positions.insert(positions.end(), kDrawClockwise.begin(), kDrawClockwise.end());
        GfxBuffer* vertices = MakeVertices(positions);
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
        m_Device->DrawBuffers(c.indexed ? MakeIndices(indices) : nullptr, 2, streams, strides, c.baseVertex != 0 ? 2 : 1, &range,
                              1, m_Declaration);
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, c.drawn ? 1 : 0);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, c.drawn ? 1 : 0);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.vertices, c.drawn ? 3 : 0);
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const int coverage = DrawCoverage(x, y);
                if (coverage < 0)
                    continue;
                ASSERT_EQ(pixels[y * 64 + x], coverage == 1 && c.drawn ? kDrawBlue : kDrawClear) << "pixel " << x << ", " << y;
            }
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
        uint8_t stream, offset, indexType, stride;
        metal::StageInputLayoutDescriptor expectedLayout;
        metal::IndexType expectedIndexType;
    };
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
        channels.channels[0] = {c.stream, c.offset, 0, 3};
        MetalComputePipelineKey key;
        key.function = reinterpret_cast<uintptr_t>(program->GetPatchKernel());
        key.stageInputLayout = program;
        key.vertexFormats = &static_cast<const VertexDeclarationMetal*>(m_Device->GetVertexDeclaration(channels))->GetChannels();
        key.indexType = c.indexType;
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
        for (uint32_t index = 0; index < metal::kMaxBufferBindings; ++index)
        {
            const metal::StageInputLayoutDescriptor& layout = stageInput.layouts[index];
            const metal::StageInputLayoutDescriptor expected =
                index == 4u + c.stream ? c.expectedLayout : metal::StageInputLayoutDescriptor{};
            EXPECT_EQ(layout.stride, expected.stride) << "layout " << index;
            EXPECT_EQ(layout.stepFunction, expected.stepFunction) << "layout " << index;
            EXPECT_EQ(layout.stepRate, expected.stepRate) << "layout " << index;
        }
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
    const size_t before = m_Device->GetComputePipelineCount();
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t strides[2] = {12, 16};
    DrawBuffersRange range{};
    range.vertexCount = 3;
    LogCapture log;
    for (const uint32_t& stride : strides)
        m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
    EXPECT_EQ(log.Text(), "") << "both pipelines built";
    EXPECT_EQ(m_Device->GetComputePipelineCount(), before + 2) << "keys differing only in a stride";
    m_Device->DrawBuffers(nullptr, 0, &vertices, &strides[0], 1, &range, 1, m_Declaration);
    EXPECT_EQ(m_Device->GetComputePipelineCount(), before + 2) << "cached";
    m_Owned.erase(std::find(m_Owned.begin(), m_Owned.end(), program));
    m_Device->DestroyGpuProgram(program);
    EXPECT_EQ(m_Device->GetComputePipelineCount(), before) << "the program's stage-input pipelines went with it";
}

TEST_F(GfxDeviceMetalDrawTests, FastMathAndRemapVariants)
{
    EXPECT_TRUE(m_Vertex->GetLastCompileOptions().fastMathEnabled);
    GpuProgramMetal* noFastMath = MakeProgram(23, "vert", std::string("// KORVA_DISABLE_FASTMATH\n") + kDrawTestSource);
    EXPECT_FALSE(noFastMath->GetLastCompileOptions().fastMathEnabled);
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
    const uint32_t strides[2][3] = {{12, 12, 12}, {12, 12, 16}};
    DrawBuffersRange range{};
    range.vertexCount = 3;
    for (const auto& streamStrides : strides)
        m_Device->DrawBuffers(nullptr, 0, streams, streamStrides, 3, &range, 1, m_Declaration);
    EXPECT_EQ(m_Vertex->GetPipelineBuildCount(), builds + 2);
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
    const uint16_t formatSet = static_cast<uint16_t>(m_Device->GetRenderTargetFormatRegistry().Register(formats));
    GfxBlendState blends[2]; // the key names its blend state by address, as the device's interned states are
    for (const uint8_t separate : {0, 1})
    {
        SCOPED_TRACE(separate != 0 ? "separate records" : "record 0 for both");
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
        EXPECT_EQ(second.writeMask, separate != 0 ? 8u : 1u);
        EXPECT_EQ(second.destinationRGBBlendFactor, separate != 0 ? metal::BlendFactor::Zero : metal::BlendFactor::One);
    }
}

// Alpha to coverage needs samples to cover: a single-sample pass's pipeline leaves it off whatever the blend state
// asks, a four-sample one keeps it.
TEST_F(GfxDeviceMetalDrawTests, AlphaToCoverageOnlyWithMoreThanOneSample)
{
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
    for (int i = 0; i < 3; ++i)
        m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, empty);
    EXPECT_EQ(log.Text(), "Metal: Error creating pipeline state (): vertex function 'vert' reads attribute 0, which the vertex "
                          "descriptor does not give\n");
    EXPECT_EQ(m_Vertex->GetPipelineBuildCount(), 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 0);
}

TEST_F(GfxDeviceMetalDrawTests, DynamicChunksSitAtMultiplesOfTheVertexStride)
{
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    // The frame's constant buffer page comes first; an allocation of 100 bytes follows at an aligned place.
    MetalScratchAllocation before;
    m_Device->GetScratchBuffer().Allocate(100, &before, 256);
    const uint32_t end = before.offset + before.size;
    ASSERT_EQ(end % 256, 100u);
    m_Device->ResetFrameStats();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(24, 3, 0, 0, 0, &chunk));
    const MetalDynamicVBO::ChunkRecord* record = MetalDynamicVBO::GetChunkRecord(chunk, false);
    EXPECT_EQ(record->vertices.offset, (end + 23) / 24 * 24);
    EXPECT_EQ(record->vertices.offset % 24, 0u);
    EXPECT_EQ(record->vertices.buffer.Get(), before.buffer.Get());
    vbo.ReleaseChunk(chunk, 3, 0);
    DynamicVBOChunkHandle indexed;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 2, 3, 0, &indexed));
    EXPECT_EQ(MetalDynamicVBO::GetChunkRecord(indexed, false)->indices.offset % 12, 0u);
    vbo.ReleaseChunk(indexed, 3, 3);
    const GfxBackendCounters& uploads = m_Device->GetFrameStats().m_Backend;
    EXPECT_EQ(uploads.vertexUploads, 2);
    EXPECT_EQ(uploads.vertexUploadBytes, 72 + 36);
    EXPECT_EQ(uploads.indexUploads, 1);
    EXPECT_EQ(uploads.indexUploadBytes, 6);
    vbo.NewFrame(1);
    EXPECT_EQ(MetalDynamicVBO::GetChunkRecord(chunk, false), nullptr);
    EXPECT_EQ(MetalDynamicVBO::GetChunkRecord(indexed, false), nullptr);
}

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
        vbo.NewFrame(0);
        vbo.NewFrame(1);
        DynamicVBOChunkHandle handle;
        handle.id = c.index + 1;
        handle.frame = c.frame;
        ASSERT_EQ(MetalDynamicVBO::GetChunkRecord(handle, false), nullptr) << "the arrays start empty";
        MetalDynamicVBO::ChunkRecord* created = MetalDynamicVBO::GetChunkRecord(handle, true);
        ASSERT_NE(created, nullptr);
        EXPECT_TRUE(IsFreshChunkRecord(*created));
        created->vertexStride = 7;
        if (c.newFrame != kNoNewFrame)
            vbo.NewFrame(static_cast<uint32_t>(c.newFrame));
        const MetalDynamicVBO::ChunkRecord* found = MetalDynamicVBO::GetChunkRecord(handle, false);
        ASSERT_EQ(found != nullptr, c.kept);
        if (!c.kept)
            continue;
        EXPECT_EQ(found->vertexStride, 7u);
        DynamicVBOChunkHandle other = handle;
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
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, 0, 0, &stale));
    EXPECT_EQ(stale.frame, static_cast<int32_t>(0x80000006u)) << "frame + 1 with the top bit";
    vbo.ReleaseChunk(stale, 3, 0);
    vbo.NewFrame(6);
    DynamicVBOChunkHandle current;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, 0, 0, &current));
    ASSERT_EQ(current.id, stale.id) << "numbering restarts every frame";
    vbo.ReleaseChunk(stale, 1, 0);
    EXPECT_EQ(MetalDynamicVBO::GetChunkRecord(current, false)->vertexCount, 4u) << "the stale release changed nothing";
    m_Device->ResetFrameStats();
    SetColorTarget(m_Target);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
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
    std::memcpy(chunk.vertexData, quad, sizeof(quad));
    vbo.ReleaseChunk(chunk, 4, 0);
    m_Device->ResetFrameStats();
    vbo.DrawChunk(chunk, m_Declaration, nullptr);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, 2) << "drawn as two indexed triangles";
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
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
    DrawTriangle(kDrawClockwise, 2);
    ASSERT_FALSE(m_Device->IsRasterStateDirty());
    ASSERT_FALSE(m_Device->IsDepthStencilStateDirty());
    GfxRasterState raster{};
    raster.cullMode = 2;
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
    m_Device->SetStencilState(stencilState, 3);
    EXPECT_TRUE(m_Device->IsDepthStencilStateDirty()) << "a new reference value";
}

TEST_F(GfxDeviceMetalDrawTests, InvertedCullingSwapsTheCulledFaceAndTheDepthStencilState)
{
    DrawTriangle(kDrawClockwise, 2);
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
    std::memset(&key, 0, sizeof(key));
    key.depth = &depth;
    key.stencil = &stencil;
    key.depthWriteAllowed = 1;
    key.stencilAllowed = 1;
    metal::Ref<metal::DepthStencilState> state = CreateMetalDepthStencilState(m_Device->GetMTLDevice(), key, false);
    EXPECT_EQ(state->Descriptor().depthCompare, metal::CompareFunction::Greater);
    EXPECT_TRUE(state->Descriptor().depthWriteEnabled);
    EXPECT_FALSE(state->Descriptor().hasFrontStencil) << "front compare 0";
    ASSERT_TRUE(state->Descriptor().hasBackStencil);
    EXPECT_EQ(state->Descriptor().back.compare, metal::CompareFunction::Equal);
    EXPECT_EQ(state->Descriptor().back.depthStencilPass, metal::StencilOperation::Replace);
    EXPECT_EQ(state->Label(), "DepthState");
    key.swapStencilFaces = 1;
    state = CreateMetalDepthStencilState(m_Device->GetMTLDevice(), key, false);
    EXPECT_TRUE(state->Descriptor().hasFrontStencil) << "flipped front face: the faces are exchanged";
    EXPECT_FALSE(state->Descriptor().hasBackStencil);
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
    parameters.AddBufferParam("_Palette", 1, nullptr);
    const ComputeBufferID palette = m_Device->CreateComputeBufferID();
    GfxBufferDesc desc;
    desc.size = 32;
    desc.target = 4;
    desc.computeBufferID = palette.m_ID;
    GfxBuffer* buffer = m_Device->CreateBuffer(desc);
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
    sheet.SetVector(parameters.GetConstantBuffers()[0].values[0].name, white);
    m_Device->ApplyShaderProperties(sheet);
    const std::vector<float> middle = {-0.05f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.05f, -1.0f, 0.0f};
    GfxBuffer* middleVertices = MakeVertices(middle);
    m_Device->DrawBuffers(nullptr, 0, &middleVertices, &stride, 1, &range, 1, m_Declaration);
    EXPECT_EQ(log.Text(), "");
    const std::vector<uint32_t> pixels = ReadPixels(m_Target);
    EXPECT_EQ(pixels[60 * 64 + 10], MetalTestPixel(0, 255, 0, 255)) << "the first draw read the value of its time";
    EXPECT_EQ(pixels[60 * 64 + 54], kDrawBlue);
    EXPECT_EQ(pixels[60 * 64 + 32], MetalTestPixel(255, 255, 255, 255));
    EXPECT_EQ(pixels[60 * 64 + 29], kDrawClear);
}

/// The arguments of an indirect draw in compute buffer `id` (four words, five for indexed draws).
template <size_t N> GfxBuffer* MakeIndirectArguments(GfxDeviceMetal& device, uint32_t id, const uint32_t (&words)[N])
{
    GfxBufferDesc desc;
    desc.size = sizeof(words);
    desc.target = 0x40;
    desc.computeBufferID = id;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    device.InitializeBuffer(buffer, nullptr, 0);
    device.SetComputeBufferData(ComputeBufferID{id}, words, sizeof(words), 0);
    return buffer;
}

TEST_F(GfxDeviceMetalDrawTests, IndirectArgumentsAreReadByTheGpu)
{
    ASSERT_EQ(GetMetalCaps().hasIndirectDraw, 1);
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 77, {3, 1, 0, 0}));
    ClearTargetAndBindTheTriangleProgram();
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{77}, 0);
    LogCapture log;
    m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{77}, 4);
    EXPECT_TRUE(
        log.Contains("DrawBuffersIndirect: 16 bytes of arguments at offset 4 outside compute buffer 'Compute_77' of 16 bytes"))
        << log.Text();
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
}

TEST_F(GfxDeviceMetalDrawTests, AnIndexBufferThatIsAlsoAComputeBufferIsReadAfterItsCounter)
{
    DrawThroughComputeIndices(kDrawClockwise, 84, 0);
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 85, {3, 1, 0, 0, 0}));
    DrawThroughComputeIndices(kDrawClockwise, 86, 85);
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
        uint32_t expectedPatchStride;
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
        const uint32_t before = scratch.GetCurrentRecord()->position;
        GfxBuffer* vertices = MakeVertices(*c.vertices);
        const uint32_t stride = 12;
        DrawBuffersRange range{};
        range.vertexCount = static_cast<uint32_t>(c.vertices->size() / 3);
        range.instanceCount = 1;
        m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, m_Declaration);
        EXPECT_EQ(program->GetPatchStride(), c.expectedPatchStride);
        EXPECT_EQ(scratch.GetCurrentRecord()->position - before, c.expectedScratchBytes);
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        for (const Pixel& pixel : c.pixels)
        {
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
    const std::vector<float> twoTriangles = {-1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, -1.0f, 0.0f, 0.0f,
                                             0.0f,  0.0f,  0.0f, 1.0f, 0.0f,  0.0f, 0.0f,  1.0f, 0.0f};
    struct Case
    {
        const char* name;
        const char* step;
        bool writesFactors;
        uint32_t instances;
        uint32_t expectedTessellationBytes; // the control points only
        bool drawn;
    };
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
        EXPECT_EQ(scratches[0]->GetCurrentRecord()->position - before[0], 128u) << "the factor and parameter records";
        EXPECT_EQ(scratches[1]->GetCurrentRecord()->position - before[1], c.expectedTessellationBytes);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 1);
        const std::vector<uint32_t> pixels = ReadPixels(m_Target);
        const uint32_t patchColour = c.drawn ? kDrawBlue : kDrawClear;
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
        binding.texture.m_ID = 61;
        const uint8_t texel[4] = {c.red, 0, 0, 255};
        m_Device->UploadTexture2D(binding.texture, 2, texel, 4, 1, 1, GetGraphicsFormat(4, 0), 1, 0, 0);
        BeginPatchDraw(program);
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
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 91, {3, 1, 0, 0, 0}));
    GfxBuffer* indices = MakeIndices({0, 1, 2});
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    BeginPatchDraw(program);
    LogCapture log;
    m_Device->DrawNullGeometryIndirect(0, ComputeBufferID{91}, 0);
    m_Device->DrawIndexedNullGeometryIndirect(0, indices, ComputeBufferID{91}, 0);
    m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{91}, 0);
    EXPECT_EQ(log.Messages(), "DrawNullGeometryIndirect: a program drawing patches cannot draw from GPU arguments; nothing is "
                              "drawn\nDrawIndexedNullGeometryIndirect: a program drawing patches cannot draw from GPU "
                              "arguments; nothing is drawn\nDrawBuffersIndirect: a program drawing patches cannot draw "
                              "from GPU arguments; nothing is drawn\n");
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 0);
    ExpectEveryPixel(kDrawClear);
}

class GfxDeviceMetalCpuIndirectTests : public GfxDeviceMetalDrawTests
{
protected:
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        profile.featureSets = {5, 1}; // no feature set 4: no indirect draws on the GPU
        return profile;
    }
};

TEST_F(GfxDeviceMetalCpuIndirectTests, WithoutGpuIndirectDrawsTheArgumentsAreReadAfterTheGpuWroteThem)
{
    ASSERT_EQ(GetMetalCaps().hasIndirectDraw, 0);
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 78, {0, 1, 0, 0}));
    GfxBufferDesc counterDesc;
    counterDesc.size = 4;
    counterDesc.target = 0x10; // a counter
    counterDesc.computeBufferID = 79;
    GfxBuffer* counter = m_Device->CreateBuffer(counterDesc);
    m_Device->InitializeBuffer(counter, nullptr, 0);
    m_Buffers.push_back(counter);
    m_Device->SetComputeBufferCounterValue(ComputeBufferID{79}, 3);
    SetColorTarget(m_Target);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // The GPU writes the vertex count (3) into the arguments; the CPU read waits for that.
    m_Device->CopyComputeBufferCount(ComputeBufferID{79}, ComputeBufferID{78}, 0);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{78}, 0);
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
}

TEST_F(GfxDeviceMetalCpuIndirectTests, AnIndexedDrawReadsItsIndexAndInstanceCountsOnTheCpu)
{
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 80, {3, 1, 0, 0, 0}));
    GfxBuffer* indices = MakeIndices({0, 1, 2});
    ClearTargetAndBindTheTriangleProgram();
    GfxBuffer* vertices = MakeVertices(kDrawClockwise);
    const uint32_t stride = 12;
    m_Device->DrawBuffersIndirect(indices, 2, &vertices, &stride, 1, m_Declaration, ComputeBufferID{80}, 0);
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
    EXPECT_EQ(ReadPixels(m_Target)[40 * 64 + 32], kDrawBlue);
}

TEST_F(GfxDeviceMetalCpuIndirectTests, AnIndexBufferThatIsAlsoAComputeBufferIsReadAfterItsCounter)
{
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 87, {3, 1, 0, 0, 0}));
    DrawThroughComputeIndices(kDrawClockwise, 88, 87);
}

TEST_F(GfxDeviceMetalDrawTests, RangesSharingABaseVertexCountOneBatchAndADrawCallEach)
{
    SetColorTarget(m_Target);
    GpuProgram* programs[6] = {nullptr, m_Vertex, m_Fragment, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, nullptr, nullptr);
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
    EXPECT_EQ(draw.triangles, 4) << "the second range draws two instances";
    EXPECT_EQ(draw.vertices, 12);
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 3);
}

// The buffer binding table sends what changed and no more: a stream rebound at another base vertex goes out as an
// offset update (a full binding where the device lacks them), an unchanged stream not at all, and several changed
// slots in one range call.
TEST_F(GfxDeviceMetalDrawTests, BufferBindingsSendOnlyWhatChangedInTheFewestCalls)
{
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    std::vector<float> positions = kDrawClockwise;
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
    const float itemColours[3][4] = {{0, 1, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}};
    LogCapture log;
    std::vector<uint32_t> pixels;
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
    EXPECT_EQ(pixels[33 * 64 + 24], MetalTestPixel(0, 0, 128, 255));
    EXPECT_EQ(pixels[33 * 64 + 40], kDrawBlue);
    EXPECT_EQ(pixels[33 * 64 + 56], kDrawClear);
    for (const GfxTextureBinding& binding : textures)
        m_Device->DeleteTexture(binding.texture);
}

// Without a declaration each attribute of the vertex function takes the format named like its type, all from the
// one constant layout 0.
TEST_F(GfxDeviceMetalDrawTests, AttributesWithoutDeclarationTakeTheirTypesFormatFromOneConstantLayout)
{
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
    for (const int attribute : {0, 2, 3})
    {
        EXPECT_EQ(vertex.attributes[attribute].bufferIndex, 0u);
        EXPECT_EQ(vertex.attributes[attribute].offset, 0u);
    }
    EXPECT_EQ(vertex.layouts[0].stride, 16u);
    EXPECT_EQ(vertex.layouts[0].stepFunction, metal::VertexStepFunction::Constant);
    EXPECT_EQ(vertex.layouts[0].stepRate, 0u);
}

TEST_F(GfxDeviceMetalDrawTests, AVertexFunctionWithoutAttributesDrawsWithoutVertexLayouts)
{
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
} // namespace

namespace
{
const char* const kDepthDrawSource = R"(#pragma korva_function vertex vert
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
#pragma korva_function fragment green
layout(location = 0) out vec4 result;
void main() { result = vec4(0.0, 1.0, 0.0, 1.0); }
#pragma korva_function fragment red
layout(location = 0) out vec4 result;
void main() { result = vec4(1.0, 0.0, 0.0, 1.0); }
)";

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
        m_Device->Clear(3, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GfxDepthState depthState{};
        depthState.depthFunc = 4; // less-equal
        depthState.depthWrite = 1;
        m_Device->SetDepthState(m_Device->CreateDepthState(depthState));
        GfxRasterState raster{};
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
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
        const int passes = m_Device->GetRenderEncoderCount();
        m_Device->Clear(clearFlags, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), clearDepth, 0);
        EXPECT_EQ(m_Device->GetRenderEncoderCount(), passes) << "drawn inside the open pass";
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
    m_Device->DeleteTexture(texture);
}

// A device whose name says NVIDIA sends sampler ranges as single calls.
class GfxDeviceMetalNvidiaDrawTests : public GfxDeviceMetalDrawTests
{
protected:
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        profile.name = "Korva stand-in NVIDIA GPU";
        return profile;
    }
};

// Four textures with their samplers bound in one go reach the draw as one texture range and four single sampler
// calls, and each slot samples with its own sampler: repeating at u = 1.25 reads texel 0, which the layer's
// clamping stand-in for an unbound sampler would not.
TEST_F(GfxDeviceMetalNvidiaDrawTests, SamplerRangesAreSentAsSingleCallsAndEachSamplerIsBound)
{
    ASSERT_EQ(GetMetalCaps().isNVIDIA, 1);
    const char* source = "#pragma korva_function fragment frag\n"
                         "layout(set = 4, binding = 0) uniform texture2D t0;\n"
                         "layout(set = 4, binding = 1) uniform texture2D t1;\n"
                         "layout(set = 4, binding = 2) uniform texture2D t2;\n"
                         "layout(set = 4, binding = 3) uniform texture2D t3;\n"
                         "layout(set = 4, binding = 32) uniform sampler s0;\n"
                         "layout(set = 4, binding = 33) uniform sampler s1;\n"
                         "layout(set = 4, binding = 34) uniform sampler s2;\n"
                         "layout(set = 4, binding = 35) uniform sampler s3;\n"
                         "layout(location = 0) out vec4 result;\n"
                         "void main() {\n"
                         "    const vec2 uv = vec2(1.25, 0.5);\n"
                         "    result = texture(sampler2D(t0, s0), uv) + texture(sampler2D(t1, s1), uv) +\n"
                         "             texture(sampler2D(t2, s2), uv) + texture(sampler2D(t3, s3), uv);\n"
                         "}\n";
    GpuProgramMetal* fragment = MakeProgram(24, "frag", source);
    ASSERT_FALSE(fragment->IsFailed());
    constexpr TextureFormat kRGBA32 = 4;
    // Texture i: 2 x 1, texel 0 holds its share of the colour, texel 1 nothing; point-sampled, repeating.
    const uint8_t shares[4][4] = {{64, 0, 0, 0}, {0, 64, 0, 0}, {0, 0, 64, 0}, {0, 0, 0, 255}};
    GpuProgramParameters parameters;
    std::vector<uint32_t> values = {0x0000FFFFu, 4u};
    for (int i = 0; i < 4; ++i)
    {
        TextureID texture;
        texture.m_ID = 50 + i;
        std::vector<uint8_t> texels(shares[i], shares[i] + 4);
        texels.insert(texels.end(), 4, 0);
        m_Device->UploadTexture2D(texture, 2, texels.data(), 8, 2, 1, GetGraphicsFormat(kRGBA32, 0), 1, 0, 0);
        const std::string name = "_T" + std::to_string(i);
        parameters.AddTextureParam(name.c_str(), i, i, false, 2, nullptr);
        AppendTextureBinding(values, i, i, texture);
    }
    parameters.ComputeValuesBufferSize();
    values.insert(values.end(), {0xFFFFFFFFu, 0u});

    SetColorTarget(m_Target);
    m_Device->EnsureRenderEncoder();
    BindFragmentWithValues(fragment, parameters, values);
    DrawFullScreenTriangle();
    const std::vector<MetalBindingCall>& calls = m_Device->GetTextureBindings().LastCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_FALSE(calls[0].sampler);
    EXPECT_TRUE(calls[0].range);
    EXPECT_EQ(calls[0].first, 0);
    EXPECT_EQ(calls[0].count, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(calls[1 + i].sampler) << i;
        EXPECT_FALSE(calls[1 + i].range) << i;
        EXPECT_EQ(calls[1 + i].first, i);
        EXPECT_EQ(calls[1 + i].count, 1) << i;
    }
    EXPECT_EQ(ReadPixels(m_Target)[32 * 64 + 32], MetalTestPixel(64, 64, 64, 255));
}

TEST_F(GfxDeviceMetalDrawTests, ADepthSurfaceIsSampledThroughItsTextureID)
{
    auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(false));
    m_Surfaces.push_back(surface);
    surface->width = surface->height = 16;
    surface->depth = 1;
    surface->dimension = 2;
    surface->textureID.m_ID = 42;
    m_Device->CreateDepthRenderSurfacePlatform(surface, 2);
    ASSERT_TRUE(surface->texture);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(surface->textureID), surface->texture.Get());
    m_Device->DestroyRenderSurfacePlatform(surface);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(surface->textureID), nullptr);
}

void* s_DrawTestDestroyedSubProgram = nullptr;

TEST_F(GfxDeviceMetalDrawTests, DestroySubProgramHandsTheVariantToTheShaderSystem)
{
    SetSubProgramDestroyFunction([](void* subProgram) { s_DrawTestDestroyedSubProgram = subProgram; });
    int variant = 0;
    m_Device->DestroySubProgram(&variant);
    SetSubProgramDestroyFunction(nullptr);
    EXPECT_EQ(s_DrawTestDestroyedSubProgram, &variant);
    s_DrawTestDestroyedSubProgram = nullptr;
}

// Covers the left part of the screen up to the vertical edge at normalised x = `edge`.
std::vector<float> LeftOf(float edge)
{
    return {edge, -1.0f, 0.5f, edge, 3.0f, 0.5f, edge - 4.0f, -1.0f, 0.5f};
}
const std::vector<float> kFullScreen = {-1.0f, -1.0f, 0.5f, -1.0f, 3.0f, 0.5f, 3.0f, -1.0f, 0.5f};

class GfxDeviceMetalSurfaceTests : public GfxDeviceMetalDrawTests
{
protected:
    /// A 16 x 16 surface: colour RGBA8 or depth of `depthFormat`, with `samples` and the generic `flags`.
    RenderSurfaceMetal* MakeSurface(bool colour, int samples, uint32_t flags = 0, uint32_t surfaceFlags = 0, int depthFormat = 2)
    {
        auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(colour));
        m_Surfaces.push_back(surface);
        surface->width = surface->height = 16;
        surface->depth = 1;
        surface->dimension = 2;
        surface->samples = samples;
        surface->flags = flags;
        surface->surfaceFlags = surfaceFlags;
        if (colour)
            m_Device->CreateColorRenderSurfacePlatform(surface, 8);
        else
            m_Device->CreateDepthRenderSurfacePlatform(surface, depthFormat);
        return surface;
    }

    void SetTargets(RenderSurfaceMetal* color, RenderSurfaceMetal* depth, uint8_t colorStore = 0, uint8_t depthStore = 0)
    {
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        setup.colorStoreAction[0] = colorStore;
        setup.depthStoreAction = depthStore;
        m_Device->SetRenderTargets(setup);
    }

    /// Draws the left half of the targets with `fragment` under a depth test that always passes, writing stencil 1 there.
    void MarkTheLeftHalfInStencil(GpuProgramMetal* fragment)
    {
        GfxDepthState depthState{};
        depthState.depthFunc = 8;
        depthState.depthWrite = 0;
        m_Device->SetDepthState(m_Device->CreateDepthState(depthState));
        GfxStencilState write{};
        write.enabled = 1;
        write.stencilPassOpFront = write.stencilPassOpBack = 2; // replace
        m_Device->SetStencilState(m_Device->CreateStencilState(write), 1);
        DrawWith(fragment, LeftOf(0.0f), 0);
    }
    /// Draws the whole targets with `fragment` where the stencil holds 1.
    void DrawWhereTheStencilIsMarked(GpuProgramMetal* fragment)
    {
        GfxStencilState test{};
        test.enabled = 1;
        test.stencilFuncFront = test.stencilFuncBack = 3; // equal
        m_Device->SetStencilState(m_Device->CreateStencilState(test), 1);
        DrawWith(fragment, kFullScreen, 0);
    }

    /// A fresh 16 x 16 target cleared to red, under single-pass stereo `mode` (-1: off; eyes side by side in the
    /// left and right halves) with `eye` active.
    RenderSurfaceMetal* BeginStereoTarget(int mode, StereoscopicEye eye)
    {
        RenderSurfaceMetal* target = MakeSurface(true, 1);
        SetTargets(target, nullptr);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Device->SetStereoViewport(kStereoscopicEyeLeft, RectInt{0, 0, 8, 16});
        m_Device->SetStereoViewport(kStereoscopicEyeRight, RectInt{8, 0, 8, 16});
        m_Device->GetSinglePassStereoSupport().SetStereoEnabled(mode > 0);
        m_Device->SetSinglePassStereo(std::max(mode, 0));
        m_Device->SetStereoActiveEye(eye);
        return target;
    }
    void EndStereo()
    {
        m_Device->SetSinglePassStereo(0);
        m_Device->SetStereoActiveEye(kStereoscopicEyeMono);
        m_Device->GetSinglePassStereoSupport().SetStereoEnabled(false);
    }

    /// The pixels `surface` resolved into, read through a single-sample surface that adopts its resolve texture
    /// (and samples it under its own texture ID).
    std::vector<uint32_t> ReadResolved(RenderSurfaceMetal* surface)
    {
        auto* resolved = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
        m_Surfaces.push_back(resolved);
        resolved->textureID.m_ID = 77;
        m_Device->ResolveColorSurface(surface, resolved);
        EXPECT_EQ(resolved->texture.Get(), surface->resolveTexture.Get());
        const MetalTextureEntry* entry = m_Device->GetTextures().Find(resolved->textureID);
        EXPECT_TRUE(entry != nullptr && entry->texture.Get() == surface->resolveTexture.Get() && !entry->resolvedTexture);
        return ReadPixels(resolved);
    }
};

// A 4-sample target (private or memoryless) cleared and half covered resolves, in its pass's store action, into its
// single-sample twin: whole pixels take the draw or the clear colour, the column the edge halves takes the mean of
// the two (clear values chosen so that the mean is exact in 8 bits).
TEST_F(GfxDeviceMetalSurfaceTests, AFourSampleTargetResolvesTheMeanOfItsSamples)
{
    GpuProgramMetal* blue = m_Fragment;
    for (const uint32_t flags : {0u, static_cast<uint32_t>(kSurfaceMemoryless)})
    {
        SCOPED_TRACE(flags != 0 ? "memoryless" : "private");
        RenderSurfaceMetal* target = MakeSurface(true, 4, flags);
        ASSERT_TRUE(target->texture && target->resolveTexture);
        EXPECT_EQ(target->texture->Descriptor().textureType, metal::TextureType::Type2DMultisample);
        EXPECT_EQ(target->texture->Descriptor().storage,
                  flags != 0 ? metal::StorageMode::Memoryless : metal::StorageMode::Private);
        EXPECT_EQ(target->resolveTexture->Descriptor().sampleCount, 1u);
        EXPECT_EQ(target->resolveTexture->Descriptor().storage, metal::StorageMode::Private);
        SetTargets(target, nullptr);
        m_Device->Clear(1, ColorRGBAf(0.4f, 0.0f, 0.2f, 1.0f), 1.0f, 0);
        // The edge halves column 8 (normalised x 0 to 0.125): two of its four samples lie left of the middle.
        DrawWith(blue, LeftOf(0.0625f), 0);
        const std::vector<uint32_t> pixels = ReadResolved(target);
        for (const int y : {0, 15})
        {
            EXPECT_EQ(pixels[y * 16 + 0], kDrawBlue);
            EXPECT_EQ(pixels[y * 16 + 7], kDrawBlue);
            EXPECT_EQ(pixels[y * 16 + 8], MetalTestPixel(51, 0, 153, 255));
            EXPECT_EQ(pixels[y * 16 + 9], MetalTestPixel(102, 0, 51, 255));
            EXPECT_EQ(pixels[y * 16 + 15], MetalTestPixel(102, 0, 51, 255));
        }
    }
}

// The load, store and resolve actions of the pass a surface opens, by the device's store-and-resolve and depth
// resolve support, the surface's sample count, flags and the setup's store code.
TEST_F(GfxDeviceMetalSurfaceTests, LoadStoreAndResolveActionsFollowTheSurfaceAndTheDevice)
{
    using metal::LoadAction;
    using metal::StoreAction;
    constexpr uint32_t kNoAutoResolve = 0x4000;
    struct Case
    {
        const char* name;
        bool depth;
        int samples;
        uint32_t flags;
        uint32_t surfaceFlags;
        uint8_t storeCode;
        bool storeAndResolve;
        bool depthResolve;
        StoreAction expected;
        bool resolves; // into the surface's own twin
        LoadAction load;
    };
    const Case cases[] = {
        {"4x, store, store-and-resolve", false, 4, 0, 0, 0, true, true, StoreAction::StoreAndMultisampleResolve, true,
         LoadAction::Load},
        {"4x, store, no store-and-resolve", false, 4, 0, 0, 0, false, true, StoreAction::MultisampleResolve, true,
         LoadAction::Load},
        {"4x, store and resolve", false, 4, 0, 0, 2, true, true, StoreAction::StoreAndMultisampleResolve, true, LoadAction::Load},
        {"4x, resolve", false, 4, 0, 0, 1, true, true, StoreAction::MultisampleResolve, true, LoadAction::Load},
        {"4x, don't care still resolves", false, 4, 0, 0, 3, true, true, StoreAction::MultisampleResolve, true, LoadAction::Load},
        {"4x without automatic resolve", false, 4, kNoAutoResolve, 0, 0, true, true, StoreAction::Store, false, LoadAction::Load},
        {"4x memoryless: never loaded nor stored", false, 4, kSurfaceMemoryless, 0, 0, true, true,
         StoreAction::MultisampleResolve, true, LoadAction::DontCare},
        {"4x under surface flag 4: single-sampled", false, 4, 0, 4, 0, false, true, StoreAction::Store, false, LoadAction::Load},
        {"1x, store", false, 1, 0, 0, 0, false, true, StoreAction::Store, false, LoadAction::Load},
        {"1x, don't care", false, 1, 0, 0, 3, false, true, StoreAction::DontCare, false, LoadAction::Load},
        {"4x depth resolves", true, 4, 0, 0, 0, false, true, StoreAction::MultisampleResolve, true, LoadAction::Load},
        {"4x depth without depth resolve is never stored", true, 4, 0, 0, 0, false, false, StoreAction::DontCare, false,
         LoadAction::Load},
        {"4x depth beside store-and-resolve is never stored", true, 4, 0, 0, 0, true, true, StoreAction::DontCare, false,
         LoadAction::Load},
        {"1x depth, store", true, 1, 0, 0, 0, false, true, StoreAction::Store, false, LoadAction::Load},
    };
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.hasStoreAndResolve = c.storeAndResolve ? 1 : 0;
        caps.hasDepthResolve = c.depthResolve ? 1 : 0;
        RenderSurfaceMetal* color =
            c.depth ? MakeSurface(true, c.samples) : MakeSurface(true, c.samples, c.flags, c.surfaceFlags);
        RenderSurfaceMetal* depth = c.depth ? MakeSurface(false, c.samples, c.flags, c.surfaceFlags) : nullptr;
        RenderSurfaceMetal* surface = c.depth ? depth : color;
        ASSERT_TRUE(surface->texture);
        SetTargets(color, depth, c.storeCode, c.storeCode);
        m_Device->EnsureRenderEncoder();
        metal::Ref<metal::RenderCommandEncoder> encoder = m_Device->GetRenderContext().renderEncoder;
        ASSERT_TRUE(encoder);
        const metal::RenderPassDescriptor& pass = encoder->Descriptor();
        if (c.depth)
        {
            EXPECT_EQ(pass.depthAttachment.storeAction, c.expected);
            EXPECT_EQ(pass.depthAttachment.loadAction, c.load);
            EXPECT_EQ(pass.depthAttachment.resolveTexture.Get(), c.resolves ? surface->resolveTexture.Get() : nullptr);
            ASSERT_TRUE(pass.stencilAttachment.texture);
            EXPECT_EQ(pass.stencilAttachment.storeAction, c.samples > 1 ? StoreAction::DontCare : StoreAction::Store);
            if (c.samples > 1)
                EXPECT_EQ(surface->storeAction, 3) << "the depth store code is forced to don't care";
        }
        else
        {
            EXPECT_EQ(pass.colorAttachments[0].storeAction, c.expected);
            EXPECT_EQ(pass.colorAttachments[0].loadAction, c.load);
            EXPECT_EQ(pass.colorAttachments[0].resolveTexture.Get(), c.resolves ? surface->resolveTexture.Get() : nullptr);
            EXPECT_EQ(pass.colorAttachments[0].texture->Descriptor().sampleCount,
                      (c.surfaceFlags & 4) != 0 ? 1u : 1u * c.samples);
        }
        m_Device->EndCurrentRenderPass(false);
        m_Device->CommitCommandBuffer(2);
    }
    caps = saved;
}

// With store actions decided when the pass ends, a multisampled depth target still ends as don't care and a
// multisampled colour target with store code 0 as store-and-resolve.
TEST_F(GfxDeviceMetalSurfaceTests, DeferredStoreActionsAreDecidedAtTheEndOfThePass)
{
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    caps.hasDeferredStoreActions = caps.hasStoreAndResolve = 1;
    RenderSurfaceMetal* color = MakeSurface(true, 4);
    RenderSurfaceMetal* depth = MakeSurface(false, 4);
    SetTargets(color, depth);
    m_Device->EnsureRenderEncoder();
    metal::Ref<metal::RenderCommandEncoder> encoder = m_Device->GetRenderContext().renderEncoder;
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->Descriptor().colorAttachments[0].storeAction, metal::StoreAction::Unknown);
    EXPECT_EQ(encoder->Descriptor().depthAttachment.storeAction, metal::StoreAction::Unknown);
    EXPECT_EQ(encoder->Descriptor().stencilAttachment.storeAction, metal::StoreAction::Unknown);
    m_Device->EndCurrentRenderPass(false);
    EXPECT_EQ(encoder->Descriptor().colorAttachments[0].storeAction, metal::StoreAction::StoreAndMultisampleResolve);
    EXPECT_EQ(encoder->Descriptor().depthAttachment.storeAction, metal::StoreAction::DontCare);
    EXPECT_EQ(encoder->Descriptor().stencilAttachment.storeAction, metal::StoreAction::DontCare);
    m_Device->CommitCommandBuffer(2);
    caps = saved;
}

// A depth surface with stencil: a first draw writes 1 into the stencil where it covers (left half), a second
// full-screen draw passes only where the stencil equals 1; where the pass has no stencil the state is left out and
// the second draw covers everything.
TEST_F(GfxDeviceMetalSurfaceTests, AStencilWriteMasksALaterStencilTestedDraw)
{
    GpuProgramMetal* blue = m_Fragment;
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    for (const int depthFormat : {2, 1})
    {
        SCOPED_TRACE(::testing::Message() << "depth format " << depthFormat);
        RenderSurfaceMetal* color = MakeSurface(true, 1);
        RenderSurfaceMetal* depth = MakeSurface(false, 1, 0, 0, depthFormat);
        ASSERT_EQ(static_cast<bool>(depth->stencilTexture), depthFormat == 2);
        SetTargets(color, depth);
        m_Device->Clear(7, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        MarkTheLeftHalfInStencil(blue);
        DrawWhereTheStencilIsMarked(green);
        const std::vector<uint32_t> pixels = ReadPixels(color);
        const uint32_t green8 = MetalTestPixel(0, 255, 0, 255);
        EXPECT_EQ(pixels[0], green8);
        EXPECT_EQ(pixels[15 * 16 + 7], green8);
        EXPECT_EQ(pixels[8], depthFormat == 2 ? MetalTestPixel(255, 0, 0, 255) : green8);
        EXPECT_EQ(pixels[15 * 16 + 15], depthFormat == 2 ? MetalTestPixel(255, 0, 0, 255) : green8);
    }
}

// A clear inside the open pass keeps the stencil an earlier draw wrote unless it clears stencil too: the left half
// marked 1 passes the later equal-to-1 test after a colour-only clear, and nothing passes after a stencil clear.
TEST_F(GfxDeviceMetalSurfaceTests, AColourOnlyClearInsideAnOpenPassLeavesTheStencilUntouched)
{
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    const uint32_t green8 = MetalTestPixel(0, 255, 0, 255);
    const uint32_t white = MetalTestPixel(255, 255, 255, 255);
    for (const int clearFlags : {1, 5})
    {
        SCOPED_TRACE(::testing::Message() << "clear flags " << clearFlags);
        RenderSurfaceMetal* color = MakeSurface(true, 1);
        SetTargets(color, MakeSurface(false, 1, 0, 0, 2));
        m_Device->Clear(7, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        MarkTheLeftHalfInStencil(m_Fragment);
        const int passes = m_Device->GetRenderEncoderCount();
        m_Device->Clear(clearFlags, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
        EXPECT_EQ(m_Device->GetRenderEncoderCount(), passes) << "drawn inside the open pass";
        DrawWhereTheStencilIsMarked(green);
        const std::vector<uint32_t> pixels = ReadPixels(color);
        EXPECT_EQ(pixels[15 * 16 + 3], clearFlags == 1 ? green8 : white) << "the marked left half";
        EXPECT_EQ(pixels[15 * 16 + 12], white) << "the unmarked right half";
    }
}

// Null geometry under single-pass stereo: side by side (mode 1) it is drawn once per active eye in that eye's
// viewport (the left and right halves), by instancing (mode 2) once with twice the instances when both eyes are
// drawn. Instance 0 covers the left half of the viewport, instance 1 the right half. Statistics count the instances
// drawn, once per call.
TEST_F(GfxDeviceMetalSurfaceTests, StereoDrawsOncePerEyeSideBySideAndDoublesInstancesWhenInstanced)
{
    const char* source = "#pragma korva_function vertex vert\n"
                         "const vec2 kCorners[3] = vec2[3](vec2(0.0, -1.0), vec2(0.0, 3.0), vec2(-4.0, -1.0));\n"
                         "void main() {\n"
                         "  vec2 corner = kCorners[gl_VertexIndex] * vec2(gl_InstanceIndex == 0 ? 1.0 : -1.0, 1.0);\n"
                         "  gl_Position = vec4(corner, 0.0, 1.0);\n"
                         "}\n";
    GpuProgramMetal* halves = MakeProgram(23, "vert", source);
    ASSERT_FALSE(halves->IsFailed());
    const uint32_t b = kDrawBlue;
    const uint32_t r = kDrawClear;
    struct Case
    {
        const char* name;
        int mode; // -1: stereo off
        StereoscopicEye eye;
        int draws;
        int triangles;
        uint32_t columns[4]; // pixels in columns 1, 5, 9 and 13
    };
    const Case cases[] = {
        {"stereo off", -1, kStereoscopicEyeMono, 1, 1, {b, b, r, r}},
        {"side by side, both eyes", 1, kStereoscopicEyeBoth, 2, 1, {b, r, b, r}},
        {"side by side, right eye", 1, kStereoscopicEyeRight, 1, 1, {r, r, b, r}},
        {"side by side, left eye", 1, kStereoscopicEyeLeft, 1, 1, {b, r, r, r}},
        {"instanced, both eyes", 2, kStereoscopicEyeBoth, 1, 2, {b, b, b, b}},
        {"instanced, one eye", 2, kStereoscopicEyeLeft, 1, 1, {b, b, r, r}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* target = BeginStereoTarget(c.mode, c.eye);
        GfxRasterState raster{};
        raster.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GpuProgram* programs[6] = {nullptr, halves, m_Fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        m_Device->ResetFrameStats();
        m_Device->DrawNullGeometry(0, 3, 1);
        EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), c.draws);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, 1);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, c.triangles);
        EndStereo();
        const std::vector<uint32_t> pixels = ReadPixels(target);
        for (int i = 0; i < 4; ++i)
            for (const int y : {0, 15})
                EXPECT_EQ(pixels[y * 16 + 1 + 4 * i], c.columns[i]) << "column " << 1 + 4 * i << ", row " << y;
    }

    // DrawBuffers goes the same way: instanced for both eyes, every range's instances double.
    BeginStereoTarget(2, kStereoscopicEyeBoth);
    m_Device->ResetFrameStats();
    DrawWith(m_Fragment, LeftOf(0.0f), 0);
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.triangles, 2);
    EXPECT_EQ(m_Device->GetFrameStats().m_Draw.vertices, 6);
    EndStereo();
}

// The stereo constants of each eye: a fragment program colours its pixels with the camera position of the eye it
// reads from "KorvaStereoEyeIndex" in "KorvaStereoGlobals". Without stereo the draw reads block 0 (the camera of
// both eyes, yellow), an eye drawn side by side or by instancing block 1 (left green, right blue); side by side the
// indirect draw goes once per eye like the others.
TEST_F(GfxDeviceMetalSurfaceTests, EachStereoEyeReadsItsOwnConstants)
{
    GpuProgramMetal* eyeColour = MakeProgram(24, "eyeColour", R"(#pragma korva_function fragment eyeColour
layout(set = 1, binding = 0, scalar) readonly buffer KorvaStereoGlobals { layout(offset = 1024) vec4 cameraPosition[2]; };
layout(set = 1, binding = 1, scalar) readonly buffer KorvaStereoEyeIndex { int eyeIndex; };
layout(location = 0) out vec4 result;
void main() { result = cameraPosition[eyeIndex]; }
)");
    ASSERT_FALSE(eyeColour->IsFailed());
    GpuProgramParameters parameters;
    parameters.ResizeConstantBuffers(2);
    parameters.GetConstantBuffer(0).name = ResolveFastPropertyNameNow("KorvaStereoGlobals");
    parameters.GetConstantBuffer(0).size = kStereoBlockSize;
    parameters.GetConstantBuffer(0).bindIndex = 0;
    parameters.GetConstantBuffer(1).name = ResolveFastPropertyNameNow("KorvaStereoEyeIndex");
    parameters.GetConstantBuffer(1).size = 16;
    parameters.GetConstantBuffer(1).bindIndex = 1;
    parameters.ComputeValuesBufferSize();
    const auto camera = [](float x, float y, float z)
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        matrix.m_Data[12] = x;
        matrix.m_Data[13] = y;
        matrix.m_Data[14] = z;
        return matrix;
    };
    m_Device->SetStereoMatrix(kStereoscopicEyeBoth, kStereoMatrixCameraToWorld, camera(1, 1, 0));
    m_Device->SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixCameraToWorld, camera(0, 1, 0));
    m_Device->SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixCameraToWorld, camera(0, 0, 1));
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 81, {3, 1, 0, 0}));
    GfxBuffer* vertices = MakeVertices(kFullScreen);
    const uint32_t stride = 12;

    const uint32_t y = MetalTestPixel(255, 255, 0, 255);
    const uint32_t g = MetalTestPixel(0, 255, 0, 255);
    const uint32_t b = kDrawBlue;
    const uint32_t r = kDrawClear;
    struct Case
    {
        const char* name;
        int mode; // -1: stereo off
        StereoscopicEye eye;
        bool indirect;
        int draws;
        uint32_t left, right; // pixels in columns 2 and 13
    };
    const Case cases[] = {
        {"stereo off", -1, kStereoscopicEyeMono, false, 1, y, y},
        {"side by side, both eyes", 1, kStereoscopicEyeBoth, false, 2, g, b},
        {"side by side, right eye", 1, kStereoscopicEyeRight, false, 1, r, b},
        {"instanced, right eye", 2, kStereoscopicEyeRight, false, 1, b, b},
        {"indirect, stereo off", -1, kStereoscopicEyeMono, true, 1, y, y},
        {"indirect, side by side, both eyes", 1, kStereoscopicEyeBoth, true, 2, g, b},
        {"indirect, side by side, left eye", 1, kStereoscopicEyeLeft, true, 1, g, r},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* target = BeginStereoTarget(c.mode, c.eye);
        GfxRasterState raster{};
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GpuProgram* programs[6] = {nullptr, m_Vertex, eyeColour, nullptr, nullptr, nullptr};
        const void* programParameters[6] = {nullptr, nullptr, &parameters, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, programParameters, nullptr);
        const auto draw = [&]
        {
            if (c.indirect)
            {
                m_Device->DrawBuffersIndirect(nullptr, 0, &vertices, &stride, 1, m_Declaration, ComputeBufferID{81}, 0);
                return;
            }
            DrawVertices(vertices);
        };
        draw();
        EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), c.draws);
        if (c.mode < 0 && !c.indirect)
        {
            // The same constants again: every piece compares equal, no region moves.
            const int moves = m_Device->GetConstantBuffers().GetRegionMoveCount();
            draw();
            EXPECT_EQ(m_Device->GetConstantBuffers().GetRegionMoveCount(), moves);
        }
        EndStereo();
        const std::vector<uint32_t> pixels = ReadPixels(target);
        for (const int row : {0, 15})
        {
            EXPECT_EQ(pixels[row * 16 + 2], c.left) << "row " << row;
            EXPECT_EQ(pixels[row * 16 + 13], c.right) << "row " << row;
        }
    }
}

// A surface with mips (flag 0x02) has the full chain of its size, a multisampled one a single level; with
// automatic mips (0x80 as well) the chain is filled when a pass into it ends.
TEST_F(GfxDeviceMetalSurfaceTests, MipMappedSurfacesHaveTheirChainAndGenerateItAfterAPass)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        int samples;
        uint32_t levels;
        bool generated;
    };
    const Case cases[] = {
        {"no mips", 0, 1, 1, false},
        {"mips", 0x02, 1, 5, false},
        {"automatic mips", 0x82, 1, 5, true},
        {"multisampled", 0x82, 4, 1, false},
    };
    const uint32_t green = MetalTestPixel(0, 255, 0, 255);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* surface = MakeSurface(true, c.samples, c.flags);
        ASSERT_TRUE(surface->texture);
        EXPECT_EQ(surface->texture->Descriptor().mipmapLevelCount, c.levels);
        if (!c.generated)
            continue;
        SetTargets(surface, nullptr);
        m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
        SetTargets(MakeSurface(true, 1), nullptr); // ends the pass
        EXPECT_EQ(ReadPixels(surface, 2), std::vector<uint32_t>(16, green));
        EXPECT_EQ(ReadPixels(surface, 4), std::vector<uint32_t>(1, green));
    }
}

// Without store-and-resolve, surface flag 4 is dropped while an active target renders into the surface's texture;
// other surfaces, and every surface on a device with store-and-resolve, keep it.
TEST_F(GfxDeviceMetalSurfaceTests, SurfaceFlagFourIsRefusedForActiveTargetsWithoutStoreAndResolve)
{
    struct Case
    {
        const char* name;
        bool storeAndResolve;
        int active; // 0 no, 1 as the colour target, 2 as the depth target
        uint32_t expected;
    };
    const Case cases[] = {
        {"inactive", false, 0, 5},
        {"active colour", false, 1, 1},
        {"active depth", false, 2, 1},
        {"active colour, store-and-resolve", true, 1, 5},
    };
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.hasStoreAndResolve = c.storeAndResolve ? 1 : 0;
        RenderSurfaceMetal* color = MakeSurface(true, 4);
        RenderSurfaceMetal* depth = MakeSurface(false, 4);
        SetTargets(c.active == 0 ? MakeSurface(true, 1) : color, c.active == 0 ? nullptr : depth);
        RenderSurfaceMetal* surface = c.active == 2 ? depth : color;
        m_Device->SetSurfaceFlags(surface, 5);
        EXPECT_EQ(surface->surfaceFlags, c.expected);
    }
    caps = saved;
}

// Leaving the targets: on a device with neither store-and-resolve nor depth resolve, multisampled surfaces that
// stop being targets lose surface flag 4; with depth resolve they keep it. Each change of targets counts once, the
// active targets again not at all.
TEST_F(GfxDeviceMetalSurfaceTests, TargetChangesCountAndResetSurfaceFlagFourWithoutResolveSupport)
{
    MetalCaps& caps = GetMetalCaps();
    const MetalCaps saved = caps;
    for (const bool depthResolve : {false, true})
    {
        SCOPED_TRACE(depthResolve ? "depth resolve" : "no resolve support");
        caps.hasStoreAndResolve = 0;
        caps.hasDepthResolve = depthResolve ? 1 : 0;
        RenderSurfaceMetal* color = MakeSurface(true, 4, 0, 4);
        RenderSurfaceMetal* depth = MakeSurface(false, 4, 0, 4);
        color->textureID.m_ID = 93;
        depth->textureID.m_ID = 94;
        m_Device->ResetFrameStats();
        SetTargets(color, depth);
        SetTargets(color, depth);
        EXPECT_EQ(m_Device->GetFrameStats().m_Frame.renderTargetChanges, 1);
        SetTargets(MakeSurface(true, 1), nullptr);
        EXPECT_EQ(m_Device->GetFrameStats().m_Frame.renderTargetChanges, 2);
        EXPECT_EQ(color->surfaceFlags, depthResolve ? 4u : 0u);
        EXPECT_EQ(depth->surfaceFlags, depthResolve ? 4u : 0u);
    }
    caps = saved;
}

// A surface aliased under another texture ID: shaders sampling that ID read the surface's texture.
TEST_F(GfxDeviceMetalSurfaceTests, AnAliasedSurfaceRegistersItsTextureUnderTheNewID)
{
    RenderSurfaceMetal* source = MakeSurface(true, 1);
    source->textureID.m_ID = 91;
    RenderSurfaceBase* alias = m_Device->AliasRenderSurface(TextureID{92}, source);
    const MetalTextureEntry* entry = m_Device->GetTextures().Find(TextureID{92});
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texture.Get(), source->texture.Get());
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(alias)->texture.Get(), source->texture.Get());
    m_Device->DeallocRenderSurface(alias);
}

// The active depth target's depth (cleared to 0.25, stored reversed as 0.75) copied into another depth surface's
// texture; the pass it ended reopens keeping its colour.
TEST_F(GfxDeviceMetalSurfaceTests, ResolveDepthIntoTextureCopiesTheActiveDepth)
{
    RenderSurfaceMetal* color = MakeSurface(true, 1);
    RenderSurfaceMetal* depth = MakeSurface(false, 1, 0, 0, 1);
    RenderSurfaceMetal* destination = MakeSurface(false, 1, 0, 0, 1);
    SetTargets(color, depth);
    m_Device->Clear(3, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.25f, 0);
    const int encoders = m_Device->GetRenderEncoderCount();
    m_Device->ResolveDepthIntoTexture(color, destination);
    EXPECT_FALSE(m_Device->GetRenderContext().encoderOpen);
    DrawWith(m_Fragment, LeftOf(0.0f), 0);
    EXPECT_EQ(m_Device->GetRenderEncoderCount(), encoders + 1);
    const std::vector<uint32_t> pixels = ReadPixels(color);
    EXPECT_EQ(pixels[0], kDrawBlue);
    EXPECT_EQ(pixels[15], kDrawClear) << "the reopened pass loads what the first one stored";
    const float stored = 0.75f;
    uint32_t storedBits;
    std::memcpy(&storedBits, &stored, 4);
    EXPECT_EQ(ReadPixels(destination), std::vector<uint32_t>(256, storedBits));
}

// Viewport and scissor rectangles have their origin at the bottom left: a flipped (or back-buffer) target takes
// them moved to the top left, others as given; the getters return them as given.
TEST_F(GfxDeviceMetalSurfaceTests, ViewportAndScissorOfFlippedTargetsMoveTheirOriginToTheTop)
{
    for (const uint32_t flags : {0u, static_cast<uint32_t>(kSurfaceFlipped)})
    {
        SCOPED_TRACE(flags != 0 ? "flipped" : "not flipped");
        RenderSurfaceMetal* target = MakeSurface(true, 1, flags);
        SetTargets(target, nullptr);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        m_Device->SetViewport(RectInt{0, 0, 16, 8});
        m_Device->SetScissorRect(RectInt{0, 0, 16, 4});
        EXPECT_EQ(m_Device->GetViewport(), (RectInt{0, 0, 16, 8}));
        EXPECT_EQ(m_Device->GetScissorRect(), (RectInt{0, 0, 16, 4}));
        DrawWith(m_Fragment, kFullScreen, 0);
        m_Device->DisableScissor();
        const std::vector<uint32_t> pixels = ReadPixels(target);
        for (int row = 0; row < 16; ++row)
        {
            const bool drawn = flags != 0 ? row >= 12 : row < 4;
            EXPECT_EQ(pixels[row * 16 + 5], drawn ? kDrawBlue : kDrawClear) << "row " << row;
        }
    }
}

// Null geometry drawn through indices: the vertex program places its corners by vertex index; the first three
// indices are a degenerate triangle, the next three the left half. Statistics count the indices drawn; the indirect
// forms take count, instances and first index (or first vertex) from their arguments and count nothing.
TEST_F(GfxDeviceMetalSurfaceTests, IndexedNullGeometryDrawsTheIndicesFromItsFirstIndex)
{
    GpuProgramMetal* corners = MakeProgram(23, "vert",
                                           "#pragma korva_function vertex vert\n"
                                           "const vec2 kCorners[3] = vec2[3](vec2(0.0, -1.0), vec2(0.0, 3.0), "
                                           "vec2(-4.0, -1.0));\n"
                                           "void main() { gl_Position = vec4(kCorners[gl_VertexIndex], 0.0, 1.0); }\n");
    ASSERT_FALSE(corners->IsFailed());
    GfxBufferDesc desc;
    desc.size = 12;
    desc.target = kGfxBufferTargetIndex;
    desc.stride = 2;
    GfxBuffer* indices = m_Device->CreateBuffer(desc);
    const uint16_t values[6] = {0, 0, 0, 0, 1, 2};
    m_Device->InitializeBuffer(indices, values, 0);
    m_Buffers.push_back(indices);
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 82, {3, 1, 3, 0, 0}));
    m_Buffers.push_back(MakeIndirectArguments(*m_Device, 83, {3, 1, 0, 0})); // vertices 0 to 2, without indices
    // The same indices in a buffer that compute also reads, after its hidden counter: read from the counter on, index
    // 3 would start at the second 0.
    GfxBuffer* computeIndices = MakeIndices({0, 0, 0, 0, 1, 2}, 89);
    struct Case
    {
        const char* name;
        bool indirect;
        int firstIndex;
        bool drawn;
        bool compute = false;
        bool indexed = true;
    };
    const Case cases[] = {
        {"from index 3", false, 3, true},
        {"from index 0: degenerate", false, 0, false},
        {"indirect, from index 3", true, 0, true},
        {"compute buffer, from index 3", false, 3, true, true},
        {"compute buffer, indirect, from index 3", true, 0, true, true},
        {"indirect without indices", true, 0, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* target = MakeSurface(true, 1);
        SetTargets(target, nullptr);
        m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GfxRasterState raster{};
        raster.cullMode = 0;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GpuProgram* programs[6] = {nullptr, corners, m_Fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        m_Device->ResetFrameStats();
        GfxBuffer* drawn = c.compute ? computeIndices : indices;
        if (!c.indexed)
            m_Device->DrawNullGeometryIndirect(0, ComputeBufferID{83}, 0);
        else if (c.indirect)
            m_Device->DrawIndexedNullGeometryIndirect(0, drawn, ComputeBufferID{82}, 0);
        else
            m_Device->DrawIndexedNullGeometry(0, drawn, 3, 1, c.firstIndex);
        EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.drawCalls, c.indirect ? 0 : 1);
        EXPECT_EQ(m_Device->GetFrameStats().m_Draw.vertices, c.indirect ? 0 : 3);
        const std::vector<uint32_t> pixels = ReadPixels(target);
        EXPECT_EQ(pixels[3], c.drawn ? kDrawBlue : kDrawClear);
        EXPECT_EQ(pixels[15 * 16 + 3], c.drawn ? kDrawBlue : kDrawClear);
        EXPECT_EQ(pixels[12], kDrawClear);
    }
}

// The raster state at draw time beyond culling: wireframe draws a triangle's edges only, a raster state without
// depth clipping keeps a triangle beyond the far plane (clamped), and a depth bias moves a draw off the depth an
// identical earlier one wrote, so that an equal depth test drops it.
TEST_F(GfxDeviceMetalSurfaceTests, WireframeDepthClampAndDepthBiasApplyAtDrawTime)
{
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    const auto triangle = [](float z) { return std::vector<float>{-0.8f, -0.8f, z, 0.0f, 0.8f, z, 0.8f, -0.8f, z}; };
    const auto draw = [this](GpuProgramMetal* fragment, const std::vector<float>& positions, const GfxRasterState& raster)
    {
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GpuProgram* programs[6] = {nullptr, m_Vertex, fragment, nullptr, nullptr, nullptr};
        m_Device->SetShadersThreadable(programs, nullptr, nullptr);
        DrawVertices(MakeVertices(positions));
    };
    const uint32_t g = MetalTestPixel(0, 255, 0, 255);
    struct Case
    {
        const char* name;
        bool wireframe;
        uint8_t depthClip;
        float z;
        int biasedRedraw; // -1: none; else the depth bias of a green redraw under an equal depth test
        // Pixels (8, 10) inside and (8, 14), just below the bottom edge: outside, but on the edge's line.
        uint32_t inside, edge;
    };
    const uint32_t r = kDrawClear;
    const Case cases[] = {
        {"filled", false, 1, 0.5f, -1, kDrawBlue, r},
        {"wireframe", true, 1, 0.5f, -1, r, kDrawBlue},
        {"beyond the far plane, clipped", false, 1, 1.5f, -1, r, r},
        {"beyond the far plane, clamped", false, 0, 1.5f, -1, kDrawBlue, r},
        {"redrawn without bias", false, 1, 0.5f, 0, g, r},
        {"redrawn with bias", false, 1, 0.5f, 4, kDrawBlue, r},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceMetal* color = MakeSurface(true, 1);
        SetTargets(color, MakeSurface(false, 1, 0, 0, 1));
        m_Device->Clear(3, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GfxDepthState always{};
        always.depthFunc = 8;
        always.depthWrite = 1;
        m_Device->SetDepthState(m_Device->CreateDepthState(always));
        m_Device->SetWireframe(c.wireframe);
        GfxRasterState raster{};
        raster.cullMode = 0;
        raster.depthClip = c.depthClip;
        draw(m_Fragment, triangle(c.z), raster);
        if (c.biasedRedraw >= 0)
        {
            GfxDepthState equal{};
            equal.depthFunc = 3;
            equal.depthWrite = 0;
            m_Device->SetDepthState(m_Device->CreateDepthState(equal));
            raster.depthBias = c.biasedRedraw;
            draw(green, triangle(c.z), raster);
        }
        m_Device->SetWireframe(false);
        const std::vector<uint32_t> pixels = ReadPixels(color);
        EXPECT_EQ(pixels[10 * 16 + 8], c.inside);
        EXPECT_EQ(pixels[14 * 16 + 8], c.edge);
    }
}

// Disabling the scissor inside an open pass sets the full target on the encoder first: the next draw covers it all.
TEST_F(GfxDeviceMetalSurfaceTests, DisablingTheScissorInAnOpenPassLetsTheNextDrawCoverTheTarget)
{
    GpuProgramMetal* green = MakeProgram(24, "green", kDepthDrawSource);
    RenderSurfaceMetal* target = MakeSurface(true, 1);
    SetTargets(target, nullptr);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->SetScissorRect(RectInt{0, 0, 4, 4});
    DrawWith(m_Fragment, kFullScreen, 0);
    m_Device->DisableScissor();
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    DrawWith(green, kFullScreen, 0);
    EXPECT_EQ(ReadPixels(target), std::vector<uint32_t>(256, MetalTestPixel(0, 255, 0, 255)));
}

// A matrix written again unchanged after a draw costs no region move and no binding call on the encoder.
TEST_F(GfxDeviceMetalSurfaceTests, AnUnchangedMatrixAfterADrawSendsNothingToTheEncoder)
{
    GpuProgramMetal* fragment = MakeProgram(24, "frag",
                                            "#pragma korva_function fragment frag\n"
                                            "layout(set = 1, binding = 0, scalar) readonly buffer FGlobals { mat4 m; };\n"
                                            "layout(location = 0) out vec4 result;\n"
                                            "void main() { result = m[0]; }\n");
    ASSERT_FALSE(fragment->IsFailed());
    constexpr int32_t kGlobalsName = 4343;
    GpuProgramParameters parameters;
    parameters.ResizeConstantBuffers(1);
    parameters.GetConstantBuffer(0).name = kGlobalsName;
    parameters.GetConstantBuffer(0).size = 64;
    parameters.GetConstantBuffer(0).bindIndex = 0;
    parameters.ComputeValuesBufferSize();
    RenderSurfaceMetal* target = MakeSurface(true, 1);
    SetTargets(target, nullptr);
    GpuProgram* programs[6] = {nullptr, m_Vertex, fragment, nullptr, nullptr, nullptr};
    const void* programParameters[6] = {nullptr, nullptr, &parameters, nullptr, nullptr, nullptr};
    m_Device->SetShadersThreadable(programs, programParameters, nullptr);
    float matrix[16] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->UpdateConstantBuffer(kGlobalsName, 64, matrix);
    GfxBuffer* vertices = MakeVertices(kFullScreen);
    DrawVertices(vertices);
    const metal::RenderCommandEncoder& encoder = *m_Device->GetRenderContext().renderEncoder;
    const metal::RenderCommandEncoder::BufferCallCounts before = encoder.BufferCalls();
    const int moves = m_Device->GetConstantBuffers().GetRegionMoveCount();
    m_Device->UpdateConstantBuffer(kGlobalsName, 64, matrix);
    m_Device->UpdateConstantBuffer(kGlobalsName, 64, matrix);
    DrawVertices(vertices);
    EXPECT_EQ(encoder.DrawCount(), 2);
    EXPECT_EQ(m_Device->GetConstantBuffers().GetRegionMoveCount(), moves);
    EXPECT_EQ(encoder.BufferCalls().buffers, before.buffers);
    EXPECT_EQ(encoder.BufferCalls().offsets, before.offsets);
    EXPECT_EQ(encoder.BufferCalls().ranges, before.ranges);
    EXPECT_EQ(ReadPixels(target)[5 * 16 + 5], MetalTestPixel(0, 255, 0, 255));
}
} // namespace
