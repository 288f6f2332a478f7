// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixture of the Metal draw tests: the triangle program pair, its vertex declaration and a 64 x 64 colour
// target, with the programs and helpers the draw, tessellation, indirect, sampler and surface suites share.
#pragma once

#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"
#include "Runtime/Math/Color.h"

inline const char* const kDrawTestSource = R"(#pragma korva_function vertex vert
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
#pragma korva_function fragment frag
layout(location = 0) out vec4 result;
void main() { result = vec4(0.0, 0.0, 1.0, 1.0); }
)";

inline constexpr uint32_t kDrawClear = MetalTestPixel(255, 0, 0, 255);

inline constexpr uint32_t kDrawBlue = MetalTestPixel(0, 0, 255, 255);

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
inline const std::vector<float> kDrawClockwise = {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};

/// Which pixels of a 64 x 64 target the triangle covers: 1 inside, 0 outside, -1 within half a pixel of an edge.
inline int DrawCoverage(int x, int y)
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

// A blob with header whose version and tessellation words (partition mode, winding, maximum factor, patches per
// thread group, vertex-buffer base index) are given.
inline dynamic_array<uint8_t> MakeTessellationBlob(const char* entry, uint32_t version, const std::array<uint32_t, 5>& words,
                                                   const std::string& source = kDrawTestSource)
{
    dynamic_array<uint8_t> blob = MakeMetalProgramBlob(entry, source);
    std::memcpy(blob.data() + 8, &version, 4);
    std::memcpy(blob.data() + 16, words.data(), sizeof(words));
    return blob;
}

// A post-tessellation vertex function with two control-point inputs, with and without the library's patch kernel.
inline const char* const kPatchFunctionSource = R"(#pragma korva_function vertex tessVert patch triangle 3
layout(location = 0) in vec4 points[];
layout(location = 1) in vec4 offsets[];
void main() { gl_Position = gl_TessCoord.x * points[0] + gl_TessCoord.y * points[1] + gl_TessCoord.z * points[2] + offsets[0]; }
)";
inline const std::string kPatchKernelSource = std::string(kPatchFunctionSource) + "#pragma korva_function kernel patchKernel\n"
                                                                                  "void main() {}\n";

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

inline const char* const kDepthDrawSource = R"(#pragma korva_function vertex vert
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
#pragma korva_function fragment green
layout(location = 0) out vec4 result;
void main() { result = vec4(0.0, 1.0, 0.0, 1.0); }
#pragma korva_function fragment red
layout(location = 0) out vec4 result;
void main() { result = vec4(1.0, 0.0, 0.0, 1.0); }
)";
