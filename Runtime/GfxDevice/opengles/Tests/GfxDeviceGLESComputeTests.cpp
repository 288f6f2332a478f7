// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Compute, memory barriers and transform-feedback skinning through the OpenGL ES device's GfxDevice operations on
// a live OpenGL ES 3.1 context (Mesa llvmpipe).
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// With eight invocations to a group, a dispatch of four groups fills elements 0 to 31. The shader
// makes no bounds check, so the bound buffer needs eight 32-bit elements for every group
// dispatched. `scale` is a loose uniform: with 3, element 5 becomes 5 * 5 * 3 = 75. A test that
// doesn't set it gets zeros, the initial value of a GL uniform.
constexpr const char kGfxDeviceGLESComputeWriteSquares[] = R"(#version 310 es
layout(local_size_x = 8) in;
layout(std430, binding = 0) buffer Out { uint values[]; };
uniform uint scale;
void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * i * scale; }
)";

// Reads a buffer through a buffer texture and writes through a buffer image and a storage buffer.
constexpr const char kBufferTextures[] = R"(#version 310 es
#extension GL_EXT_texture_buffer : require
layout(local_size_x = 8) in;
uniform highp samplerBuffer source;
layout(r32f, binding = 1) writeonly uniform highp imageBuffer doubled;
layout(std430, binding = 0) buffer Out { float values[]; };
void main()
{
    int i = int(gl_GlobalInvocationID.x);
    float value = texelFetch(source, i).r;
    values[i] = value + 1.0;
    imageStore(doubled, i, vec4(value * 2.0));
}
)";

// One invocation writes one texel, so the group counts of the dispatch are the width and height
// that get filled. The green value 0.5 falls between two 8-bit steps (0.5 * 255 = 127.5), so a
// reader has to accept 127 as well as 128.
constexpr const char kFillImage[] = R"(#version 310 es
layout(local_size_x = 1) in;
layout(rgba8, binding = 0) writeonly uniform highp image2D target;
void main() { imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(1.0, 0.5, 0.0, 1.0)); }
)";

// A triangle over the middle of the target; the fragment stage samples unit 0 in the middle of the texture, or
// writes green.
const char kGfxDeviceGLESComputeTriangleSource[] = "#version 300 es\n"
                                                   "#ifdef VERTEX\n"
                                                   "in highp vec4 in_POSITION0;\n"
                                                   "uniform highp mat4 korva_ObjectToWorld;\n"
                                                   "void main() { gl_Position = korva_ObjectToWorld * in_POSITION0; }\n"
                                                   "#endif\n"
                                                   "#ifdef FRAGMENT\n"
                                                   "out mediump vec4 fragColor;\n"
                                                   "void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"
                                                   "#endif\n";
// The texture coordinate is constant, so the triangle has one colour and a single pixel is enough
// to check it. Like the source above, this is a char array and not a pointer, because UseProgram
// is given `sizeof` of it as the length.
const char kSamplingSource[] = "#version 300 es\n"
                               "#ifdef VERTEX\n"
                               "in highp vec4 in_POSITION0;\n"
                               "uniform highp mat4 korva_ObjectToWorld;\n"
                               "void main() { gl_Position = korva_ObjectToWorld * in_POSITION0; }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "uniform mediump sampler2D _MainTex;\n"
                               "out mediump vec4 fragColor;\n"
                               "void main() { fragColor = texture(_MainTex, vec2(0.5, 0.5)); }\n"
                               "#endif\n";

// glMemoryBarrier calls of the device, recorded in front of the real entry point.
std::vector<uint32_t> s_BarrierLog;
// The entry point that SetUp takes out of the device's table and TearDown puts back. It lives at
// file scope because a GL entry point carries no user data through which the replacement could
// find it. It has to be set before LoggingMemoryBarrier goes into the table, since that function
// calls it without a check.
void (*s_RealMemoryBarrier)(uint32_t) = nullptr;
// Stands in for the table entry, so it sees the barriers issued through the device's table and not
// those called directly as glMemoryBarrier, such as the one in ReadImageRow. It passes the bits
// on, because the tests also check data that depends on the barrier taking effect.
void LoggingMemoryBarrier(uint32_t bits)
{
    s_BarrierLog.push_back(bits);
    s_RealMemoryBarrier(bits);
}

// Gives each test its own device with a 64 x 64 display framebuffer, a triangle to draw and the
// barrier log. Graphics programs made by UseProgram and buffers made by CreateBuffer are recorded
// and released in TearDown. Compute programs, textures, constant buffers and pose buffers aren't
// recorded, so a test that makes them has to release them itself while the device is alive.
class ComputeDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Compute needs OpenGL ES 3.1; the default level of ScopedLiveGLESDevice is 3.0. The
        // device is held through a pointer so that TearDown can choose the moment it is destroyed.
        m_Device = std::make_unique<ScopedLiveGLESDevice>(ScopedLiveGLESDevice::kES31);
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_NE(GetGLESCaps().featureMask & kGLESFeatureCompute, 0u);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, 64, 64));
        RegisterGfxDeviceGLES();
        // Under an identity matrix, clip position c lands on pixel (c + 1) * 32, so the corners
        // are at (16, 16), (32, 48) and (48, 16). That is why the tests read (32, 28) as a pixel
        // inside the triangle, and (1, 1) or (4, 60) as background.
        const float vertices[9] = {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f};
        GfxBufferDesc desc;
        desc.size = sizeof(vertices);
        desc.target = kGfxBufferTargetVertex;
        m_Triangle = Device().CreateBuffer(desc);
        Device().InitializeBuffer(m_Triangle, vertices, 0);
        VertexChannelsInfo channels;
        std::memset(&channels, 0, sizeof(channels));
        // Byte offset 0, format 0, three components. The memset leaves the other channels with
        // zero components, so position is the one attribute this layout describes.
        channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};
        m_TriangleLayout = Device().GetVertexDeclaration(channels);
        // The log outlives a test, so entries of the previous one have to go. The hook is
        // installed as the last step, after the fixture has made its own buffer and layout, so a
        // test starts with an empty log and can expect exact counts.
        s_BarrierLog.clear();
        s_RealMemoryBarrier = Api().gl.glMemoryBarrier;
        Api().gl.glMemoryBarrier = LoggingMemoryBarrier;
    }
    void TearDown() override
    {
        // Googletest runs TearDown even when an assertion in SetUp failed, so there may be no
        // device here. Everything made on the device is released inside this block, while the
        // device still exists; the framebuffer and the device follow.
        if (m_Device->Get() != nullptr)
        {
            Api().gl.glMemoryBarrier = s_RealMemoryBarrier;
            for (GpuProgram* program : m_Programs)
                Device().DestroyGpuProgram(program);
            // These go after the programs, because each one owns the parameters of the program
            // created with it.
            m_Infos.clear();
            for (GfxBuffer* buffer : m_Buffers)
                Device().DeleteBuffer(buffer);
            if (m_Triangle != nullptr)
                Device().DeleteBuffer(m_Triangle);
        }
        DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }
    // The first dereference is the unique_ptr's, the second is ScopedLiveGLESDevice's own
    // operator.
    GfxDeviceGLES& Device() { return **m_Device; }
    GLESApi& Api() { return Device().GetApi(); }

    // Compiles one text that holds both stages under VERTEX and FRAGMENT and leaves it bound for
    // the following draws. `size` counts the terminating zero, so callers pass `sizeof` of the
    // array; a strlen would cut off the last character of the source. The program and its creation
    // info stay alive until TearDown.
    void UseProgram(const char* source, size_t size)
    {
        // Held by pointer so that the info keeps its address when the vector grows: the device is
        // handed `outputParameters` out of it below, and a later UseProgram in the same test adds
        // another entry.
        m_Infos.push_back(std::make_unique<GpuProgramCreateInfo>()); // owns the program's parameters
        GpuProgramCreateInfo& info = *m_Infos.back();
        dynamic_array<uint8_t> code(kMemTempAlloc);
        code.assign(reinterpret_cast<const uint8_t*>(source), reinterpret_cast<const uint8_t*>(source) + size - 1);
        GpuProgram* program = Device().CreateGpuProgram(4, code, info);
        ASSERT_NE(program, nullptr);
        m_Programs.push_back(program);
        GpuProgram* programs[kShaderTypeCount] = {};
        // The single program object covers the vertex and fragment stages, so it goes into the
        // vertex slot and the other slots stay null.
        programs[kShaderVertex] = program;
        const void* parameters[kShaderTypeCount] = {};
        parameters[kShaderVertex] = info.outputParameters;
        Device().SetShadersThreadable(programs, parameters, nullptr);
    }
    // The triangle of three packed positions in `positions` (the fixture's own by default).
    void DrawTriangle(GfxBuffer* positions = nullptr)
    {
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        range.instanceCount = 1;
        // Three packed floats, as m_TriangleLayout describes them. A buffer passed in `positions`
        // must have the same packing and hold at least three vertices, 36 bytes.
        const uint32_t stride = 12;
        GfxBuffer* buffers[1] = {positions != nullptr ? positions : m_Triangle};
        Device().DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, m_TriangleLayout);
    }
    // A one-invocation dispatch of `source` writing the compute buffer `id` at binding 0; the caller destroys the
    // program.
    ComputeProgram* DispatchWriting(const char* source, ComputeBufferID id)
    {
        ComputeProgram* program = CreateComputeProgram(source);
        EXPECT_NE(program, nullptr);
        // A fatal ASSERT can't be used in a function that returns a value, so a failed compile is
        // reported by the EXPECT above and passed on as null. Callers assert on the result before
        // they go on.
        if (program == nullptr)
            return nullptr;
        Device().BindComputeBuffer(id, 0, true, true);
        Device().DispatchComputeProgram(program, 1, 1, 1);
        return program;
    }
    // Reads one pixel of the current render target as red, green, blue, alpha. The values are
    // widened to int so that they compare directly with vectors of int literals and work in
    // EXPECT_NEAR. A failed capture fails the test but doesn't end it.
    std::vector<int> Pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        EXPECT_TRUE(Device().CaptureScreenshot(x, y, 1, 1, rgba));
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    // The buffer belongs to the fixture, which deletes it in TearDown, so a test must not delete
    // it. A `computeID` other than 0 ties the buffer to an id from CreateComputeBufferID, by which
    // the compute calls then name it. `data` spans `size` bytes, or is null where the contents are
    // written later.
    GfxBuffer* CreateBuffer(uint64_t size, uint32_t target, uint32_t computeID, const void* data)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.stride = 4;
        desc.computeBufferID = computeID;
        GfxBuffer* buffer = Device().CreateBuffer(desc);
        Device().InitializeBuffer(buffer, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    ComputeProgram* CreateComputeProgram(const char* source)
    {
        return Device().CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    }
    // Returns the contents as floats, read straight through the GL buffer and not through the
    // compute buffer calls, so it also works for buffers without a compute id. The size has to be
    // a multiple of 4, or the copy would run past the vector. If the map fails, the test fails and
    // the result is all zeros.
    std::vector<float> ReadBuffer(GfxBuffer* buffer)
    {
        const size_t size = static_cast<size_t>(buffer->GetDesc().size);
        const uint32_t name = static_cast<BufferGLES*>(buffer)->GetGLName();
        std::vector<float> values(size / 4);
        const void* mapped = Api().MapBuffer(name, kGLBufferCopyRead, 0, size, GL_MAP_READ_BIT);
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr)
            std::memcpy(values.data(), mapped, size);
        Api().UnmapBuffer(name, kGLBufferCopyRead);
        return values;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    std::vector<GpuProgram*> m_Programs;
    std::vector<std::unique_ptr<GpuProgramCreateInfo>> m_Infos;
    std::vector<GfxBuffer*> m_Buffers;
    // Made directly on the device and not through CreateBuffer, so it isn't in m_Buffers and
    // TearDown deletes it separately.
    GfxBuffer* m_Triangle = nullptr;
    VertexDeclaration* m_TriangleLayout = nullptr;
};

TEST_F(ComputeDeviceTest, DispatchWritesAStorageBufferReadBackThroughTheDevice)
{
    // The id is made first and given to the buffer's descriptor through its m_ID. From then on the
    // binding and the read-back name the buffer by this id alone.
    const ComputeBufferID id = Device().CreateComputeBufferID();
    CreateBuffer(32 * 4, 1u << 2, id.m_ID, nullptr);
    ComputeProgram* program = CreateComputeProgram(kGfxDeviceGLESComputeWriteSquares);
    ASSERT_NE(program, nullptr);

    ComputeShaderParam scale;
    scale.type = 5; // unsigned
    scale.columnCount = 1;
    // For a loose uniform, the offset field carries the GL uniform location, not a byte offset.
    scale.offset = Api().gl.glGetUniformLocation(reinterpret_cast<ComputeProgramGLES*>(program)->program, "scale");
    const uint32_t three = 3;
    Device().SetComputeUniform(program, &scale, 4, &three);
    Device().BindComputeBuffer(id, 0, true, true);
    Device().DispatchComputeProgram(program, 4, 1, 1);

    // The 7 is a marker: expected values are multiples of 3, so an element that the read left
    // alone can't pass by chance. The last element should be 31 * 31 * 3 = 2883.
    std::vector<uint32_t> values(32, 7u);
    Device().GetComputeBufferData(id, values.data(), 32 * 4, 0);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(values[i], i * i * 3) << i;
    // The read waited for the shader's write with one buffer-update barrier.
    ASSERT_EQ(s_BarrierLog.size(), 1u);
    EXPECT_EQ(s_BarrierLog[0], static_cast<uint32_t>(GL_BUFFER_UPDATE_BARRIER_BIT));

    // Unknown ids and reads past the end leave the destination alone.
    std::vector<uint32_t> untouched(4, 7u);
    Device().GetComputeBufferData(ComputeBufferID{id.m_ID + 1000}, untouched.data(), 16, 0);
    // The read starts at byte 120 and would end at 136, past the 128 bytes of the buffer. Eight
    // bytes would still be in range, but the expected behaviour is to refuse the whole read, not
    // to shorten it.
    Device().GetComputeBufferData(id, untouched.data(), 16, 32 * 4 - 8);
    EXPECT_EQ(untouched, (std::vector<uint32_t>(4, 7u)));

    Device().DestroyComputeProgram(program);
    // DestroyComputeProgram clears the caller's pointer as well.
    EXPECT_EQ(program, nullptr);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}

TEST_F(ComputeDeviceTest, ConstantBuffersFeedTheDispatchUntilDestroyed)
{
    constexpr const char kScaled[] = R"(#version 310 es
layout(local_size_x = 8) in;
layout(std430, binding = 0) buffer Out { uint values[]; };
layout(std140, binding = 1) uniform Params { uint scale; uint bias; };
void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * scale + bias; }
)";
    const ComputeBufferID id = Device().CreateComputeBufferID();
    CreateBuffer(8 * 4, 1u << 2, id.m_ID, nullptr);
    ComputeProgram* program = CreateComputeProgram(kScaled);
    ASSERT_NE(program, nullptr);
    // The two uints of Params take 8 bytes, but a std140 block is padded to a multiple of 16, so
    // the buffer has to be that large.
    const uint32_t sizes[1] = {16};
    uint32_t constants[1] = {};
    Device().CreateComputeConstantBuffers(1, sizes, constants);
    ASSERT_NE(constants[0], 0u);

    // Bytes 16..31 of the constant data are this buffer's; binding point 1.
    const uint32_t data[8] = {0, 0, 0, 0, 5, 2, 0, 0};
    // Offset 16 skips the first four uints of `data`, so the buffer receives 5, 2, 0, 0: `scale`
    // is 5 and `bias` is 2. Element 7 then comes out as 7 * 5 + 2 = 37. Data taken from offset 0
    // would give zeros.
    const uint32_t offsets[1] = {16};
    const int32_t bindings[1] = {1};
    Device().UpdateComputeConstantBuffers(1, constants, 1u, reinterpret_cast<const uint8_t*>(data), sizeof(data), offsets, sizes,
                                          bindings);
    Device().BindComputeBuffer(id, 0, true, true);
    Device().DispatchComputeProgram(program, 1, 1, 1);
    std::vector<uint32_t> values(8);
    Device().GetComputeBufferData(id, values.data(), 8 * 4, 0);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], i * 5 + 2) << i;

    Device().DestroyComputeConstantBuffers(1, constants);
    EXPECT_EQ(constants[0], 0u);
    Device().DestroyComputeProgram(program);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}

TEST_F(ComputeDeviceTest, DrawSamplingADispatchedImageWaitsForItOnce)
{
    const TextureID texture = Device().CreateTextureID();
    // No pixels are supplied: this makes the 4 x 4 texture that the dispatch fills. Its colour can
    // therefore come from the shader alone.
    Device().UploadTexture2D(texture, 2, nullptr, 0, 4, 4, 8, 1, 0, 0);
    ComputeProgram* fill = CreateComputeProgram(kFillImage);
    ASSERT_NE(fill, nullptr);
    Device().BindImageTexture(texture, 0);
    // Four by four groups of one invocation cover the sixteen texels.
    Device().DispatchComputeProgram(fill, 4, 4, 1);
    EXPECT_TRUE(s_BarrierLog.empty()); // nothing written before the dispatch

    Device().BeginFrame();
    Device().SetWorldMatrix(Matrix4x4f::identity);
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    UseProgram(kSamplingSource, sizeof(kSamplingSource));
    GfxTextureBinding binding{};
    binding.index = 0;
    binding.texture = texture;
    // The first draw has to wait for the image write and the second has to find nothing left to
    // wait for, so the log holds one entry after both. The texture is set again before the second
    // draw to show that binding it anew doesn't bring the barrier back.
    for (int draw = 0; draw < 2; ++draw)
    {
        Device().SetTextures(kShaderFragment, 1, &binding);
        DrawTriangle();
        ASSERT_EQ(s_BarrierLog.size(), 1u) << "draw " << draw;
    }
    EXPECT_NE(s_BarrierLog[0] & GL_TEXTURE_FETCH_BARRIER_BIT, 0u);
    // The barrier may hold further bits besides the texture fetch, but none outside the set meant
    // for draws.
    EXPECT_EQ(s_BarrierLog[0] & ~kBarrierMaskDraw, 0u);
    // The draw sampled what the dispatch wrote.
    const std::vector<int> middle = Pixel(32, 28);
    EXPECT_EQ(middle[0], 255);
    EXPECT_NEAR(middle[1], 128, 1);
    EXPECT_EQ(middle[2], 0);
    Device().EndFrame();

    Device().DestroyComputeProgram(fill);
    Device().DeleteTexture(texture);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}

// A vertex stream written by a dispatch (as compute skinning writes its skinned vertices) is drawn after one
// vertex-attribute barrier.
TEST_F(ComputeDeviceTest, AVertexStreamWrittenByADispatchIsDrawnAfterTheVertexAttributeBarrier)
{
    // Under std430 a float array has a stride of 4 bytes, so nine floats give the same 36 packed
    // bytes that DrawTriangle reads with its stride of 12. An array of vec3 would be spaced 16
    // bytes apart and would not match the layout.
    constexpr const char kWriteTriangle[] = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) writeonly buffer Vertices { float positions[9]; };
void main() {
  const float corners[9] = float[9](-0.5, -0.5, 0.0, 0.0, 0.5, 0.0, 0.5, -0.5, 0.0);
  for (int i = 0; i < 9; ++i) positions[i] = corners[i];
}
)";
    const ComputeBufferID id = Device().CreateComputeBufferID();
    const float zeros[9] = {};
    // The stream serves as a vertex buffer and, through its id, as a compute buffer. It starts as
    // zeros, a triangle without area, so the pixel checked below turns green only if the draw used
    // the positions that the shader wrote.
    GfxBuffer* stream = CreateBuffer(sizeof(zeros), kGfxBufferTargetVertex | 4u, id.m_ID, zeros);
    ComputeProgram* program = DispatchWriting(kWriteTriangle, id);
    ASSERT_NE(program, nullptr);

    Device().BeginFrame();
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    UseProgram(kGfxDeviceGLESComputeTriangleSource, sizeof(kGfxDeviceGLESComputeTriangleSource));
    // Cleared right before the draw, so that the entry counted next comes from the draw and not
    // from the steps that prepared it.
    s_BarrierLog.clear();
    DrawTriangle(stream);
    ASSERT_EQ(s_BarrierLog.size(), 1u);
    EXPECT_NE(s_BarrierLog[0] & GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, 0u);
    EXPECT_EQ(Pixel(32, 28), (std::vector<int>{0, 255, 0, 255}));
    // Drawn again without a new write: no barrier.
    s_BarrierLog.clear();
    DrawTriangle(stream);
    EXPECT_TRUE(s_BarrierLog.empty());
    Device().EndFrame();
    Device().DestroyComputeProgram(program);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}

TEST_F(ComputeDeviceTest, IndirectDrawWaitsForArgumentsWrittenByADispatch)
{
    // The four words follow GL's layout for a non-indexed indirect draw: vertex count 3, one
    // instance, first vertex 0, and a last word that stays 0. They fill the 16 bytes of the
    // buffer, which is created without contents, so the draw depends on the dispatch for its
    // arguments.
    constexpr const char kWriteArguments[] = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Args { uint arguments[4]; };
void main() { arguments[0] = 3u; arguments[1] = 1u; arguments[2] = 0u; arguments[3] = 0u; }
)";
    // The triangle of the other tests, made from the vertex index alone.
    constexpr const char kFromVertexID[] =
        "#version 310 es\n"
        "#ifdef VERTEX\n"
        "void main() {\n"
        "  const vec2 corners[3] = vec2[3](vec2(-0.5, -0.5), vec2(0.0, 0.5), vec2(0.5, -0.5));\n"
        "  gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);\n"
        "}\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "out mediump vec4 fragColor;\n"
        "void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"
        "#endif\n";
    const ComputeBufferID id = Device().CreateComputeBufferID();
    CreateBuffer(16, 0x40, id.m_ID, nullptr);
    ComputeProgram* program = DispatchWriting(kWriteArguments, id);
    ASSERT_NE(program, nullptr);

    Device().BeginFrame();
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    UseProgram(kFromVertexID, sizeof(kFromVertexID));
    Device().DrawNullGeometryIndirect(kPrimitiveTriangles, id, 0);
    // The log hasn't been cleared since SetUp, so this count also shows that the dispatch itself
    // issued no barrier.
    ASSERT_EQ(s_BarrierLog.size(), 1u);
    EXPECT_NE(s_BarrierLog[0] & GL_COMMAND_BARRIER_BIT, 0u);
    EXPECT_EQ(s_BarrierLog[0] & ~kBarrierMaskIndirectDraw, 0u);
    EXPECT_EQ(Pixel(32, 28), (std::vector<int>{0, 255, 0, 255}));
    // An unknown arguments buffer draws nothing.
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    // This id belongs to no buffer. The target was cleared to blue just before, so a pixel that
    // stays blue shows that the draw was skipped, and the glGetError check at the end shows that
    // it was skipped without a GL error.
    Device().DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID{id.m_ID + 1000}, 0);
    EXPECT_EQ(Pixel(32, 28), (std::vector<int>{0, 0, 255, 255}));
    Device().EndFrame();
    Device().DestroyComputeProgram(program);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}

// Two storage buffers and an image at explicit bindings that differ from their declaration order, a uniform block,
// a loose uniform and a sampler.
constexpr const char kDeclaredBindings[] = R"(#version 310 es
layout(local_size_x = 4, local_size_y = 1, local_size_z = 1) in;
layout(std430, binding = 3) readonly buffer Source { uint source[]; };
layout(std430, binding = 1) writeonly buffer Destination { uint destination[]; };
layout(rgba8, binding = 2) writeonly uniform highp image2D Result;
layout(std140) uniform Params { uint scale; };
uniform uint bias;
uniform highp sampler2D Lookup;
void main()
{
    uint i = gl_GlobalInvocationID.x;
    destination[i] = source[i] * scale + bias + uint(texelFetch(Lookup, ivec2(0, 0), 0).r * 255.0 + 0.5);
    imageStore(Result, ivec2(int(i), 0), vec4(float(i) / 255.0, 1.0, 0.0, 1.0));
}
)";

// Row 0 of an RGBA8 2D texture, read through a framebuffer of its own after the shader writes landed.
std::vector<uint8_t> ReadImageRow(GfxDeviceGLES& device, uint32_t texture, int width)
{
    // Called directly, so it doesn't reach the barrier log and can't disturb a test's counts. It
    // covers all kinds of access, because the image written by the shader is read next through a
    // framebuffer.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The filler makes a framebuffer that isn't complete visible: glReadPixels is then skipped,
    // and 0xEE matches neither the small red values nor the 255 in green that the caller expects.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * 4, 0xEE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    // The framebuffer binding was changed with plain GL calls that the device didn't see. Without
    // this, the device could skip a bind that it believes is still in place.
    device.InvalidateState();
    return pixels;
}

// Looks an entry up by name, so that tests don't depend on the order in which the driver lists
// resources. Returns null if there is no such entry. The pointer leads into `list` and is valid
// until that list changes.
const ComputeShaderResource* FindResource(const std::vector<ComputeShaderResource>& list, const char* name)
{
    for (const ComputeShaderResource& entry : list)
        if (entry.name == TestPropertyName(name))
            return &entry;
    return nullptr;
}

TEST_F(ComputeDeviceTest, ReflectionGivesTheDeclaredBindPoints)
{
    ComputeProgram* program = CreateComputeProgram(kDeclaredBindings);
    ASSERT_NE(program, nullptr);
    ComputeKernelResources kernel;
    kernel.textures.push_back({TestPropertyName("_Stale"), 9, 2}); // a full resolve starts from empty lists
    std::vector<ComputeShaderCB> constantBuffers;
    std::vector<ComputeShaderParam> values;
    Device().ResolveComputeProgramResources(program, kernel, constantBuffers, values, false);

    // The group size comes from the local_size layout of the shader, not from anything set on
    // `kernel` beforehand.
    EXPECT_EQ(kernel.threadGroupSize[0], 4u);
    EXPECT_EQ(kernel.threadGroupSize[1], 1u);
    EXPECT_EQ(kernel.threadGroupSize[2], 1u);
    ASSERT_EQ(kernel.textures.size(), 1u); // the stale entry is gone
    EXPECT_EQ(kernel.textures[0].name, TestPropertyName("Lookup"));
    // `Lookup` declares no binding, so it has the default unit 0, unlike the buffers and the image
    // below with their explicit numbers.
    EXPECT_EQ(kernel.textures[0].bindPoint, 0);
    EXPECT_EQ(kernel.textures[0].dimension, 2);
    ASSERT_EQ(kernel.buffers.size(), 2u);
    ASSERT_NE(FindResource(kernel.buffers, "Source"), nullptr);
    ASSERT_NE(FindResource(kernel.buffers, "Destination"), nullptr);
    EXPECT_EQ(FindResource(kernel.buffers, "Source")->bindPoint, 3);
    EXPECT_EQ(FindResource(kernel.buffers, "Destination")->bindPoint, 1);
    // -1 means that the buffer has no counter; the shader declares no atomic counter.
    EXPECT_EQ(FindResource(kernel.buffers, "Source")->counterBindPoint, -1);
    ASSERT_EQ(kernel.randomWriteTargets.size(), 1u);
    EXPECT_EQ(kernel.randomWriteTargets[0].name, TestPropertyName("Result"));
    EXPECT_EQ(kernel.randomWriteTargets[0].bindPoint, 2);
    ASSERT_EQ(kernel.constantBuffers.size(), 1u);
    EXPECT_EQ(kernel.constantBuffers[0].name, TestPropertyName("Params"));
    ASSERT_EQ(constantBuffers.size(), 1u);
    // The block holds a single 4-byte uint, but its reported size is padded to 16. That is the
    // size a buffer bound to it needs.
    EXPECT_EQ(constantBuffers[0].size, 16);
    ASSERT_EQ(constantBuffers[0].params.size(), 1u);
    EXPECT_EQ(constantBuffers[0].params[0].name, TestPropertyName("scale"));
    EXPECT_EQ(constantBuffers[0].params[0].type, 5);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, TestPropertyName("bias"));
    EXPECT_GE(values[0].offset, 0); // its uniform location

    // An update keeps the lists and moves entries to the program's bind points; a target the program no longer
    // declares goes away, and a known constant buffer is not added twice.
    kernel.buffers[0].bindPoint = 7;
    // Plants wrong values for the update to correct: 7 is not a binding of this program, and a
    // counter bind point of 0 has to go back to -1. The `_Gone` target is in the list but not in
    // the shader, so the update has to drop it.
    kernel.buffers[0].counterBindPoint = 0;
    kernel.randomWriteTargets.push_back({TestPropertyName("_Gone"), 5, -1});
    Device().ResolveComputeProgramResources(program, kernel, constantBuffers, values, true);
    EXPECT_EQ(kernel.buffers.size(), 2u);
    // Which of the two buffers is listed first isn't fixed, so the expected binding is chosen by
    // the entry's name.
    EXPECT_EQ(kernel.buffers[0].bindPoint, kernel.buffers[0].name == TestPropertyName("Source") ? 3 : 1);
    EXPECT_EQ(kernel.buffers[0].counterBindPoint, -1);
    ASSERT_EQ(kernel.randomWriteTargets.size(), 1u);
    EXPECT_EQ(kernel.randomWriteTargets[0].name, TestPropertyName("Result"));
    EXPECT_EQ(constantBuffers.size(), 1u);
    EXPECT_EQ(kernel.constantBuffers.size(), 1u);

    // Nothing happens for no program.
    ComputeKernelResources untouched;
    untouched.buffers.push_back({TestPropertyName("Source"), 11, -1});
    // With the flag false, a resolve normally starts by emptying the lists, as the `_Stale` entry
    // showed. Without a program it must return before that, so the planted entry survives.
    Device().ResolveComputeProgramResources(nullptr, untouched, constantBuffers, values, false);
    EXPECT_EQ(untouched.buffers.size(), 1u);
    Device().DestroyComputeProgram(program);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}

TEST_F(ComputeDeviceTest, ComputeShaderDispatchBindsTheReflectedBindPoints)
{
    ComputeShader shader(kMemShader);
    shader.SetName("DeclaredBindings");
    ComputeShaderVariant variant;
    // The variant is labelled with the renderer and context level of the live device, so that it
    // is one this device can select. Its kernel is added with nothing but a name; the resources
    // seen in the kernel state further down come from the program's reflection.
    variant.renderer = static_cast<int32_t>(Device().GetRenderer());
    variant.level = GetGraphicsCaps().gles.contextLevel;
    ComputeShaderKernel kernel;
    kernel.name = "CSMain";
    variant.kernels.push_back(kernel);
    ASSERT_TRUE(shader.AddVariant(variant));
    ASSERT_TRUE(
        shader.CreateKernelProgram(0, 0, reinterpret_cast<const uint8_t*>(kDeclaredBindings), std::strlen(kDeclaredBindings)));
    shader.SelectVariant(24, 0);
    ASSERT_EQ(shader.GetKernelCount(), 1u);
    const ComputeShaderKernelState& state = shader.GetKernelState(0);
    EXPECT_EQ(state.bufferCount, 2);
    EXPECT_EQ(state.randomWriteCount, 1);
    EXPECT_EQ(state.randomWriteBindings[0].bindPoint, 2);
    // `Params` has no explicit binding in the shader, so its block is at binding point 0.
    EXPECT_EQ(state.constantBufferBindings[0], 0);

    constexpr int kCount = 8;
    ComputeBuffer source(kCount, 4, 0);
    ComputeBuffer destination(kCount, 4, 0);
    ASSERT_NE(source.GetGfxBuffer(), nullptr);
    std::vector<uint32_t> input(kCount);
    for (int i = 0; i < kCount; ++i)
        input[static_cast<size_t>(i)] = static_cast<uint32_t>(10 + i);
    source.SetData(input.data(), input.size() * 4, 0);
    // A recognisable value that can't be mistaken for a result, since the expected results run
    // from 39 to 60. Reading it back before the dispatch shows that SetData reached the GL buffer,
    // so a later change has to come from the shader.
    std::vector<uint32_t> poison(kCount, 0xDEADu);
    destination.SetData(poison.data(), poison.size() * 4, 0);
    std::vector<uint32_t> output(kCount, 0);
    Device().GetComputeBufferData(destination.GetBufferID(), output.data(), output.size() * 4, 0); // upload seen
    EXPECT_EQ(output, poison);
    const TextureID image = Device().CreateTextureID();
    Device().UploadTexture2D(image, 2, nullptr, 0, kCount, 1, 8, 1, 0, 0);
    const TextureID lookup = Device().CreateTextureID();
    // The red value 4 is sampled as 4 / 255, and the shader turns it back with * 255.0 + 0.5, so
    // the lookup adds exactly 4 to every element. If `Lookup` were bound to the wrong unit, the
    // sums would be off.
    const uint8_t lookupTexel[4] = {4, 0, 0, 255};
    Device().UploadTexture2D(lookup, 2, lookupTexel, 4, 1, 1, 8, 1, 0, 0);

    const uint32_t scale = 3, bias = 5;
    EXPECT_TRUE(shader.SetValueParam(TestPropertyName("scale"), 4, &scale, false));
    EXPECT_TRUE(shader.SetValueParam(TestPropertyName("bias"), 4, &bias, false));
    EXPECT_TRUE(shader.SetBufferParam(0, TestPropertyName("Source"), source.GetBufferID(), false));
    EXPECT_TRUE(shader.SetBufferParam(0, TestPropertyName("Destination"), destination.GetBufferID(), false));
    EXPECT_TRUE(shader.SetTextureParam(0, TestPropertyName("Result"), image, 2, false, false));
    EXPECT_TRUE(shader.SetTextureParam(0, TestPropertyName("Lookup"), lookup, 2, false, false));
    // The shader runs four invocations to a group, so 8 / 4 = 2 groups cover the eight elements.
    ASSERT_TRUE(shader.DispatchComputeShader(0, kCount / 4, 1, 1, nullptr));

    // Each resource was bound where the program declared it.
    GLint bound = 0;
    // Asks GL itself what is bound at the indexed points 3 and 1. Source and Destination are
    // declared in the opposite order of their numbers, so binding them by position in a list would
    // show up here.
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), static_cast<BufferGLES*>(source.GetGfxBuffer())->GetGLName());
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 1, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), static_cast<BufferGLES*>(destination.GetGfxBuffer())->GetGLName());
    const uint32_t imageName = FindTextureRecord(image)->name;
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 2, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), imageName);

    // And the dispatch computed with them; reading its storage buffer back waited for its writes.
    s_BarrierLog.clear();
    Device().GetComputeBufferData(destination.GetBufferID(), output.data(), output.size() * 4, 0);
    ASSERT_EQ(s_BarrierLog.size(), 1u);
    EXPECT_EQ(s_BarrierLog[0], static_cast<uint32_t>(GL_BUFFER_UPDATE_BARRIER_BIT));
    // Source element i is 10 + i, times the scale 3, plus the bias 5, plus 4 from the lookup
    // texture. Element 0 is 10 * 3 + 5 + 4 = 39 and element 7 is 17 * 3 + 5 + 4 = 60.
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(output[static_cast<size_t>(i)], static_cast<uint32_t>((10 + i) * 3 + 5 + 4)) << i;
    const std::vector<uint8_t> row = ReadImageRow(Device(), imageName, kCount);
    for (int i = 0; i < kCount; ++i)
    {
        // The shader stores i / 255 in red, which an 8-bit channel holds exactly, so the byte read
        // back is i itself.
        EXPECT_EQ(row[static_cast<size_t>(i) * 4], i) << i;
        EXPECT_EQ(row[static_cast<size_t>(i) * 4 + 1], 255) << i;
    }
    Device().DeleteTexture(image);
    Device().DeleteTexture(lookup);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}

TEST_F(ComputeDeviceTest, RandomWriteTargetPastTheTableIsRefused)
{
    // Has to exist before the call whose message it is to catch.
    LogCapture capture;
    Device().SetRandomWriteTargetTexture(8, TextureID{5});
    EXPECT_NE(capture.Text().find("Random write target index out of bounds"), std::string::npos);
    EXPECT_FALSE(Device().HasActiveRandomWriteTarget());
    // Index 2 is within the table, while the refused index 8 above left no target active. No
    // buffer with id 9 was made and nothing is drawn here: the test covers the bookkeeping of
    // targets, not their binding in GL.
    Device().SetRandomWriteTargetBuffer(2, ComputeBufferID{9});
    EXPECT_TRUE(Device().HasActiveRandomWriteTarget());
    Device().ClearRandomWriteTargets();
    EXPECT_FALSE(Device().HasActiveRandomWriteTarget());
}

TEST_F(ComputeDeviceTest, AppendBufferCounterIsBoundWhereTheProgramDeclaresIt)
{
    // The counter named after its storage block belongs to that block.
    constexpr const char kAppend[] = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Items { uint items[]; };
layout(binding = 1, offset = 4) uniform atomic_uint Items_counter;
void main() { uint slot = atomicCounterIncrement(Items_counter); items[slot] = 7u; }
)";
    ComputeShader shader(kMemShader);
    shader.SetName("Append");
    ComputeShaderVariant variant;
    variant.renderer = static_cast<int32_t>(Device().GetRenderer());
    variant.level = GetGraphicsCaps().gles.contextLevel;
    // One kernel without a name or resources. What is checked below was filled in by
    // CreateKernelProgram from the program's reflection.
    variant.kernels.resize(1);
    ASSERT_TRUE(shader.AddVariant(variant));
    ASSERT_TRUE(shader.CreateKernelProgram(0, 0, reinterpret_cast<const uint8_t*>(kAppend), std::strlen(kAppend)));
    const ComputeShaderKernel& kernel = shader.GetVariants()[0].kernels[0];
    ASSERT_EQ(kernel.buffers.size(), 1u);
    EXPECT_EQ(kernel.buffers[0].name, TestPropertyName("Items"));
    EXPECT_EQ(kernel.buffers[0].bindPoint, 0);
    // Binding 1 and byte offset 4 come from the layout of `Items_counter`. The offset matters: the
    // counter is the second 32-bit word in the buffer bound there, so ignoring it would make the
    // shader count in the wrong word.
    EXPECT_EQ(kernel.buffers[0].counterBindPoint, 1);
    EXPECT_EQ(kernel.buffers[0].counterOffset, 4);
    shader.SelectVariant(24, 0);

    // An append buffer whose count starts at 2: three invocations fill slots 2, 3 and 4.
    ComputeBuffer items(8, 4, 2);
    ASSERT_NE(items.GetGfxBuffer(), nullptr);
    const std::vector<uint32_t> zeros(8, 0u);
    items.SetData(zeros.data(), zeros.size() * 4, 0);
    // Sets the start of the count. atomicCounterIncrement returns the value before the increment,
    // so the three invocations get 2, 3 and 4 in some order. They write the same 7, so the order
    // makes no difference to the result.
    items.SetCounterValue(2);
    EXPECT_TRUE(shader.SetBufferParam(0, TestPropertyName("Items"), items.GetBufferID(), false));
    ASSERT_TRUE(shader.DispatchComputeShader(0, 3, 1, 1, nullptr));
    // Filled with 99, which occurs nowhere in the expected contents, so a read-back that delivered
    // nothing would fail.
    std::vector<uint32_t> values(8, 99u);
    Device().GetComputeBufferData(items.GetBufferID(), values.data(), values.size() * 4, 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{0, 0, 7, 7, 7, 0, 0, 0}));
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}

// A draw appends to a random-write buffer through the counter its program declares; the count, copied into draw
// arguments, draws the appended points from the buffer the next draw's properties name.
TEST_F(ComputeDeviceTest, ADrawAppendsThroughItsCounterAndTheNextDrawReadsThePointsFromItsProperties)
{
    // Every fragment of the triangle appends its own clip-space position (the target is 64 x 64).
    constexpr const char kAppendFragments[] = "#version 310 es\n"
                                              "#ifdef VERTEX\n"
                                              "in highp vec4 in_POSITION0;\n"
                                              "uniform highp mat4 korva_ObjectToWorld;\n"
                                              "void main() { gl_Position = korva_ObjectToWorld * in_POSITION0; }\n"
                                              "#endif\n"
                                              "#ifdef FRAGMENT\n"
                                              "layout(std430, binding = 1) writeonly buffer Points { highp vec4 points[]; };\n"
                                              "layout(binding = 1, offset = 0) uniform atomic_uint Points_counter;\n"
                                              "out mediump vec4 fragColor;\n"
                                              "void main() {\n"
                                              "  uint slot = atomicCounterIncrement(Points_counter);\n"
                                              "  if (slot < 4096u) points[slot] = vec4(gl_FragCoord.xy / 32.0 - 1.0, 0.0, 1.0);\n"
                                              "  fragColor = vec4(1.0, 0.0, 0.0, 1.0);\n"
                                              "}\n"
                                              "#endif\n";
    // Takes its positions from the storage buffer by vertex index and has no vertex attributes.
    // The appended values lead back to the pixel they came from: a fragment centre at 32.5 is
    // stored as 32.5 / 32 - 1 = 0.015625, which the 64-pixel viewport maps to 32.5 again. The
    // block sits at binding 2, not at 1 as in the appending program, so the buffer has to be found
    // by name.
    constexpr const char kDrawPoints[] = "#version 310 es\n"
                                         "#ifdef VERTEX\n"
                                         "layout(std430, binding = 2) readonly buffer Points { highp vec4 points[]; };\n"
                                         "void main() { gl_Position = points[gl_VertexID]; gl_PointSize = 1.0; }\n"
                                         "#endif\n"
                                         "#ifdef FRAGMENT\n"
                                         "out mediump vec4 fragColor;\n"
                                         "void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"
                                         "#endif\n";
    // Room for 4096 elements of 16 bytes, one vec4 for every pixel of the 64 x 64 target. The
    // shader's test `slot < 4096u` is the same limit, so the two have to change together.
    ComputeBuffer points(4096, 16, 2); // an append buffer
    ASSERT_NE(points.GetGfxBuffer(), nullptr);
    const ComputeBufferID arguments = Device().CreateComputeBufferID();
    // Zero vertices and one instance. CopyComputeBufferCount later replaces the first word with
    // the number of appended points, and the instance count has to stay 1 for anything to be
    // drawn.
    const uint32_t drawArguments[4] = {0, 1, 0, 0};
    CreateBuffer(16, 0x40, arguments.m_ID, drawArguments);

    Device().BeginFrame();
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    UseProgram(kAppendFragments, sizeof(kAppendFragments));
    // The count starts at 0, so the first fragment writes slot 0 and the final count equals the
    // number of fragments appended.
    points.SetCounterValue(0);
    Device().SetRandomWriteTargetBuffer(1, points.GetBufferID());
    DrawTriangle();
    // Ends the random-write binding before the count is read and before the buffer is used as
    // input of the next draw.
    Device().ClearRandomWriteTargets();
    Device().CopyComputeBufferCount(points.GetBufferID(), arguments, 0);
    uint32_t written[4] = {};
    Device().GetComputeBufferData(arguments, written, sizeof(written), 0);
    // The triangle is 32 pixels wide and 32 high, so about 512 fragments are expected. The limits
    // are loose because the exact number depends on which edge pixels are covered. A count of 4096
    // or more would mean fragments well beyond the triangle.
    EXPECT_GT(written[0], 100u) << "one point per fragment of the triangle";
    EXPECT_LT(written[0], 4096u);
    EXPECT_EQ(written[1], 1u);

    // The points drawn over a blue target cover the triangle again, in green.
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    UseProgram(kDrawPoints, sizeof(kDrawPoints));
    ShaderPropertySheet properties(kMemTempAlloc);
    properties.SetBuffer(TestPropertyName("Points"), points.GetBufferID().m_ID, 0);
    Device().ApplyShaderProperties(properties);
    Device().DrawNullGeometryIndirect(kPrimitivePoints, arguments, 0);
    // Green can come from the second program alone: the first one wrote red, and the clear removed
    // that.
    EXPECT_EQ(Pixel(32, 28), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(4, 60), (std::vector<int>{0, 0, 255, 255})) << "outside the triangle";
    Device().EndFrame();
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}

// A packed sampler setting (compute shaders' inline samplers) becomes one shared sampler object: its filter reads the
// top level only, and its wraps follow the texture parameters' rule.
TEST_F(ComputeDeviceTest, SamplerSettingsBecomeSharedSamplerObjects)
{
    ASSERT_TRUE(GetGLESCaps().hasSamplerObjects);
    // The setting packs four fields of two bits: filter 2 in the lowest, then the wraps for the
    // three axes, repeat (0), clamp (1) and mirror (2). That makes 2 + 0 + 16 + 128 = 146. The
    // three wraps differ so that a mix-up between axes would be noticed.
    const int trilinearRepeatClampMirror = 2 | (0 << 2) | (1 << 4) | (2 << 6);
    Device().BindTextureToUnit(0, GL_TEXTURE_2D, 3, trilinearRepeatClampMirror);
    GLint sampler = 0;
    // GL reports the sampler binding of the active unit, so unit 3 has to be made active before
    // the query.
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    ASSERT_NE(sampler, 0);
    GLint value = -1;
    glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetSamplerParameteriv(static_cast<GLuint>(sampler), GL_TEXTURE_WRAP_R, &value);
    EXPECT_EQ(value, GL_MIRRORED_REPEAT);
    // Another unit with the same setting binds the same object.
    Device().BindTextureToUnit(0, GL_TEXTURE_2D, 4, trilinearRepeatClampMirror);
    GLint other = 0;
    glActiveTexture(GL_TEXTURE4);
    glGetIntegerv(GL_SAMPLER_BINDING, &other);
    EXPECT_EQ(other, sampler);
    // The test switched the active texture unit behind the device's back, so the cached state is
    // dropped before the device is used again.
    Device().InvalidateState();
}

// A multisampled surface that shaders sample multisampled is a multisampled texture: drawn into through its
// framebuffer, resolved from it, and left alone by the sampler settings, which such a texture has none of.
TEST_F(ComputeDeviceTest, BindMultisampledSurfacesAreMultisampledTextures)
{
    RenderSurfaceBase* multisampled =
        Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 4, 1, 2, 8, 0x4000 /* bound multisampled */);
    ASSERT_NE(multisampled, nullptr);
    const TextureGLES* record = FindTextureRecord(multisampled->textureID);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->target, static_cast<uint32_t>(GL_TEXTURE_2D_MULTISAMPLE));
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, record->name);
    GLint samples = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES, &samples);
    // The request for four samples is limited to what the driver offers, so the expected number
    // depends on the context.
    EXPECT_EQ(samples, std::min(4, GetGLESCaps().maxSamples));
    Device().InvalidateState();
    // Must leave the texture's parameters alone. Setting a filter or wrap mode on a multisampled
    // target is a GL error, which CheckErrors would find after the resolve.
    Device().SetTextureParams(multisampled->textureID, 2, 1, 1, 1, 1, 1, 0.0f, 1);
    RenderSurfaceBase* resolved = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 1, 1, 2, 8, 0);
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, multisampled, nullptr);
    Device().SetRenderTargets(setup);
    Device().Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    // glReadPixels can't read a multisampled framebuffer, so the colour is checked in the
    // single-sampled surface that this resolve writes. Its pixel holds magenta only if both the
    // clear and the resolve worked.
    Device().ResolveColorSurface(multisampled, resolved);
    EXPECT_TRUE(Api().CheckErrors("multisampled texture", "", 0));
    InitRenderTargetSetup(setup, resolved, nullptr);
    Device().SetRenderTargets(setup);
    uint8_t pixel[4] = {};
    ASSERT_TRUE(Device().CaptureScreenshot(3, 3, 1, 1, pixel));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
    for (RenderSurfaceBase* surface : {multisampled, resolved})
    {
        // Copied first, because the surface is gone by the time its texture id is freed.
        const TextureID id = surface->textureID;
        Device().DestroyRenderSurface(surface);
        Device().FreeTextureID(id);
    }
}

// Binding codes with bit 31 (a texture) or bit 30 (an image) read and write a compute buffer through a buffer texture
// of 32-bit floats, which follows the buffer to a new GL buffer.
TEST_F(ComputeDeviceTest, BufferTextureCodesReadAndWriteTheComputeBuffer)
{
    ASSERT_TRUE(GetGLESCaps().hasTextureBuffer);
    const float input[8] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    const ComputeBufferID source = Device().CreateComputeBufferID();
    const ComputeBufferID doubled = Device().CreateComputeBufferID();
    const ComputeBufferID output = Device().CreateComputeBufferID();
    GfxBuffer* sourceBuffer = CreateBuffer(sizeof(input), 1u << 2, source.m_ID, nullptr);
    CreateBuffer(sizeof(input), 1u << 2, doubled.m_ID, nullptr);
    CreateBuffer(sizeof(input), 1u << 2, output.m_ID, nullptr);
    Device().SetComputeBufferData(source, input, sizeof(input), 0);
    ComputeProgram* program = CreateComputeProgram(kBufferTextures);
    ASSERT_NE(program, nullptr);
    // Without the top two bits, the code is the binding number that kBufferTextures uses: unit 0
    // for `source`, image binding 1 for `doubled`. The plain 0 of the third call is storage
    // binding 0, so texture unit 0 and storage binding 0 are in use together without a clash.
    Device().BindComputeBuffer(source, static_cast<int>(0x80000000u | 0u), true, false);
    Device().BindComputeBuffer(doubled, (1 << 30) | 1, false, true);
    Device().BindComputeBuffer(output, 0, false, true);
    Device().DispatchComputeProgram(program, 1, 1, 1);
    float values[8] = {};
    Device().GetComputeBufferData(output, values, sizeof(values), 0);
    float twice[8] = {};
    Device().GetComputeBufferData(doubled, twice, sizeof(twice), 0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(values[i], input[i] + 1.0f) << i;
        EXPECT_EQ(twice[i], input[i] * 2.0f) << i;
    }
    // Rewritten while the dispatch may still read it, the source moves to another GL buffer; the texture follows.
    const uint32_t first = static_cast<BufferGLES*>(sourceBuffer)->GetGLName();
    const float next[8] = {10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f};
    Device().UpdateBuffer(sourceBuffer, next, 0);
    // The new name shows that the update didn't write into the old storage. A buffer texture
    // refers to one particular GL buffer, so it has to be attached again when the name changes.
    EXPECT_NE(static_cast<BufferGLES*>(sourceBuffer)->GetGLName(), first);
    Device().BindComputeBuffer(source, static_cast<int>(0x80000000u | 0u), true, false);
    Device().DispatchComputeProgram(program, 1, 1, 1);
    Device().GetComputeBufferData(output, values, sizeof(values), 0);
    // The new input gives 17 + 1 = 18. A texture still attached to the old buffer would give 7 + 1
    // = 8.
    EXPECT_EQ(values[7], 18.0f);
    EXPECT_TRUE(Api().CheckErrors("buffer textures", "", 0));
    Device().DestroyComputeProgram(program);
}

TEST_F(ComputeDeviceTest, RenderTextureCapabilitiesOfTheLiveDevice)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLESCaps& gles = GetGLESCaps();
    // The context level isn't on the same scale as the shell's API number: the fixture asks for
    // kES31, which is 4, and the caps report 3.
    ASSERT_EQ(caps.gles.contextLevel, 3);
    // An OpenGL ES 3.1 context renders into every dimension but cube arrays, with depth and shadow textures.
    EXPECT_EQ(caps.hasRenderToCubemap, 1);
    EXPECT_EQ(caps.hasRenderToDepthCubemap, 1);
    EXPECT_EQ(caps.has2DArrayTexture, 1);
    EXPECT_EQ(caps.hasCubeArrayTexture, 0);
    EXPECT_EQ(caps.hasRenderTo3DTexture, 1);
    EXPECT_EQ(caps.hasNativeDepthTexture, 1);
    EXPECT_EQ(caps.hasNativeShadowMap, 1);
    EXPECT_EQ(caps.hasMipMappedRenderTextures, 1);
    // Depends on the driver, so the expected value is worked out from the detected sample count
    // and not written down as a constant.
    EXPECT_EQ(caps.hasMultisampledRenderTextures, gles.maxSamples > 1 ? 1 : 0);
    EXPECT_EQ(caps.hasMultisampledTextureSampling, caps.hasMultisampledRenderTextures);
    EXPECT_EQ(caps.hasMultisampled2DArrayTextures, 0);
    EXPECT_EQ(caps.hasMemorylessMultisampling, gles.hasMultisampledRenderToTexture ? 1 : 0);
    EXPECT_EQ(caps.noRenderTextureFlip, 1);
    EXPECT_NE(caps.shaderFeatures & kGLESFeatureCompute, 0u);
}

TEST_F(ComputeDeviceTest, InstancingIsReportedByTheLiveDevice)
{
    EXPECT_EQ(GetGraphicsCaps().hasInstancing, 1);
    EXPECT_NE(GetGLESCaps().featureMask & kGLESFeatureInstancing, 0u);
    EXPECT_TRUE(Instancing::IsEnabled());
    // Renderer 11 with uniform buffers: per-draw sized buffers in buckets of 32 instances.
    EXPECT_TRUE(Instancing::HasBucketedPerDrawSizes());
    // The limit is the driver's constant buffer size, but no more than 65536 bytes even where the
    // driver allows larger ones.
    EXPECT_EQ(Instancing::GetMaxBufferSize(), static_cast<uint32_t>(std::min(GetGraphicsCaps().maxConstantBufferSize, 65536)));
}

TEST_F(ComputeDeviceTest, ImmediateGeometryDrawsWithTheBoundProgram)
{
    Device().BeginFrame();
    Device().SetWorldMatrix(Matrix4x4f::identity);
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    UseProgram(kGfxDeviceGLESComputeTriangleSource, sizeof(kGfxDeviceGLESComputeTriangleSource));
    ASSERT_TRUE(Device().IsShaderActive(kShaderVertex));
    // Starts listening before ImmediateBegin, so a complaint about a missing program at any point
    // of the sequence would be caught.
    LogCapture log;
    Device().ImmediateBegin(kPrimitiveTriangles);
    Device().ImmediateVertex(-0.5f, -0.5f, 0.0f);
    Device().ImmediateVertex(0.0f, 0.5f, 0.0f);
    Device().ImmediateVertex(0.5f, -0.5f, 0.0f);
    Device().ImmediateEnd();
    EXPECT_FALSE(log.Contains("GL.End requires material.SetPass before!"));
    EXPECT_EQ(Pixel(32, 28), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(1, 1), (std::vector<int>{0, 0, 255, 255}));
    Device().EndFrame();
}

// Skinning through SkinOnGPU: one interleaved stream (kSkinSourceFloats per vertex), bone indices in texture
// coordinate 1 and weights in texture coordinate 2.
class SkinningDeviceTest : public ComputeDeviceTest
{
protected:
    static constexpr uint8_t kSkinTestUInt32Format = 11; // the vertex channel format of 32-bit unsigned integers
    static constexpr int kBones = 5;
    static constexpr int kVertices = 29;

    // Fills bones and vertices with pseudo-random values. The seed is fixed by the caller, so a
    // failure can be repeated with the same data.
    void MakeData(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        std::uniform_real_distribution<float> weight(0.05f, 1.0f);
        m_Bones.assign(kBones * 16, 0.0f);
        // In a column-major matrix, elements 3, 7, 11 and 15 form the bottom row. They are set to
        // 0, 0, 0, 1, which keeps the matrices affine as skinning expects; the other twelve are
        // random.
        for (int b = 0; b < kBones; ++b)
            for (int i = 0; i < 16; ++i)
                m_Bones[b * 16 + i] = (i % 4 == 3) ? (i == 15 ? 1.0f : 0.0f) : value(random);
        m_Source.assign(static_cast<size_t>(kVertices) * kSkinSourceFloats, 0.0f);
        for (int v = 0; v < kVertices; ++v)
        {
            float* in = &m_Source[static_cast<size_t>(v) * kSkinSourceFloats];
            for (int i = 0; i < 10; ++i)
                in[i] = value(random);
            float sum = 0;
            for (int b = 0; b < 4; ++b)
            {
                // An index from 0 to 4, stored as a float. Weights start at 0.05, so the sum of
                // four is at least about 0.2 and the division below is never by zero.
                in[10 + b] = static_cast<float>(random() % kBones);
                in[14 + b] = weight(random);
                sum += in[14 + b];
            }
            for (int b = 0; b < 4; ++b)
                in[14 + b] /= sum;
        }
    }
    VertexDeclaration* SourceLayout(int bonesPerVertex, uint8_t indexFormat = 0)
    {
        VertexChannelsInfo channels;
        std::memset(&channels, 0, sizeof(channels));
        // The offsets follow the interleaved vertex: position at 0, normal at 12, tangent at 24,
        // indices at 40, weights at 56, with 72 bytes to a vertex. Indices and weights get as many
        // components as there are bones in use, so with 2 bones the last two values of each are
        // skipped and not read.
        channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};
        channels.channels[1] = VertexChannelsInfo::Channel{0, 12, 0, 3};
        channels.channels[2] = VertexChannelsInfo::Channel{0, 24, 0, 4};
        channels.channels[5] = VertexChannelsInfo::Channel{0, 40, indexFormat, static_cast<uint8_t>(bonesPerVertex)};
        channels.channels[6] = VertexChannelsInfo::Channel{0, 56, 0, static_cast<uint8_t>(bonesPerVertex)};
        return Device().GetVertexDeclaration(channels);
    }
    // Queues one job skinning the current data into a new destination; returns the destination.
    // With `integerIndices` the bone indices are stored as 32-bit unsigned integers (a mesh's BlendIndices format).
    GfxBuffer* Skin(GfxBuffer* pose, int bonesPerVertex, bool flush, bool integerIndices = false)
    {
        // A copy, so that m_Source keeps its indices as floats: CpuSkinReference reads them in
        // that form.
        std::vector<float> data = m_Source;
        if (integerIndices)
            for (int v = 0; v < kVertices; ++v)
                for (int b = 0; b < 4; ++b)
                {
                    // Converts the value and puts the integer's bits into the same four bytes, so
                    // 3.0f becomes the integer 3 while offsets and stride stay as they are. A
                    // plain assignment would turn it back into a float.
                    const uint32_t index = static_cast<uint32_t>(data[static_cast<size_t>(v) * kSkinSourceFloats + 10 + b]);
                    std::memcpy(&data[static_cast<size_t>(v) * kSkinSourceFloats + 10 + b], &index, 4);
                }
        GfxBuffer* source = CreateBuffer(data.size() * 4, kGfxBufferTargetVertex, 0, data.data());
        GfxBuffer* destination = CreateBuffer(kVertices * kSkinOutFloats * 4, kGfxBufferTargetVertex, 0, nullptr);
        GfxBuffer* streams[1] = {source};
        const uint32_t strides[1] = {kSkinSourceFloats * 4};
        // Without `flush` the work is done by a later call, so source and destination have to
        // outlive this function. They do, because CreateBuffer leaves them to the fixture until
        // TearDown.
        GfxSkinOnGPUData job{streams,
                             strides,
                             1,
                             pose,
                             destination,
                             kVertices,
                             bonesPerVertex,
                             SourceLayout(bonesPerVertex, integerIndices ? kSkinTestUInt32Format : 0),
                             7u,
                             flush};
        Device().SkinOnGPU(&job);
        return destination;
    }
    // Compares with the CPU result for the same data and bone count. Call it after a flush has
    // drawn the job and before MakeData replaces the bones and vertices that the job used.
    void ExpectMatchesCpu(GfxBuffer* destination, int bonesPerVertex)
    {
        std::vector<float> expected;
        CpuSkinReference(m_Source, m_Bones, bonesPerVertex, kVertices, expected);
        const std::vector<float> skinned = ReadBuffer(destination);
        ASSERT_EQ(skinned.size(), expected.size());
        // The tolerance is 1e-5 for values up to 1 and grows in proportion beyond that: for an
        // expected 8 it is 8e-5. This allows for rounding that differs between the shader and the
        // CPU.
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(skinned[i], expected[i], 1e-5 * std::max(1.0f, std::fabs(expected[i]))) << "float " << i;
    }

    std::vector<float> m_Bones;
    std::vector<float> m_Source;
};

TEST_F(SkinningDeviceTest, SkinOnGPUMatchesCpuSkinningAndFlushesQueuedJobs)
{
    GfxBuffer* pose = Device().CreateGPUSkinPoseBuffer();
    ASSERT_NE(pose, nullptr);
    MakeData(42);
    const GfxSkinPoseData bones{m_Bones.data(), kBones};
    Device().UpdateSkinPoseBuffer(pose, &bones);

    // A job without flush is only queued; the next job's flush draws both.
    GfxBuffer* four = Skin(pose, 4, false);
    GfxBuffer* two = Skin(pose, 2, true);
    ExpectMatchesCpu(four, 4);
    ExpectMatchesCpu(two, 2);
    // A further job after a completed flush, to show that the queue can be used again, this time
    // with one bone per vertex.
    GfxBuffer* one = Skin(pose, 1, true);
    ExpectMatchesCpu(one, 1);
    // Starts as 1 so that the check can't pass unless the query wrote to it. Rasteriser discard
    // left on would make later draws produce no pixels.
    uint8_t discard = 1;
    Api().gl.glGetBooleanv(GL_RASTERIZER_DISCARD, &discard);
    EXPECT_EQ(discard, 0);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
    Device().DeleteGPUSkinPoseBuffer(pose);
}

TEST_F(SkinningDeviceTest, IntegerBoneIndicesAreReadAsFloats)
{
    GfxBuffer* pose = Device().CreateGPUSkinPoseBuffer();
    ASSERT_NE(pose, nullptr);
    MakeData(7);
    const GfxSkinPoseData bones{m_Bones.data(), kBones};
    Device().UpdateSkinPoseBuffer(pose, &bones);
    // The two jobs differ in bone count, and both read integer indices. The CPU reference works
    // from the float indices, so a match shows that the stored integers were read as the numbers
    // they stand for and not as float bit patterns.
    GfxBuffer* four = Skin(pose, 4, false, true);
    GfxBuffer* one = Skin(pose, 1, true, true);
    ExpectMatchesCpu(four, 4);
    ExpectMatchesCpu(one, 1);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
    Device().DeleteGPUSkinPoseBuffer(pose);
}

TEST_F(SkinningDeviceTest, DrawAfterDispatchAndSkinningStillDrawsCorrectly)
{
    Device().BeginFrame();
    Device().SetWorldMatrix(Matrix4x4f::identity);
    UseProgram(kGfxDeviceGLESComputeTriangleSource, sizeof(kGfxDeviceGLESComputeTriangleSource));
    DrawTriangle(); // the device's caches now hold the draw program, its vertex array and attributes

    // A dispatch with its own program and storage buffer, then a skinning flush with rasterisation off.
    const ComputeBufferID id = Device().CreateComputeBufferID();
    CreateBuffer(32 * 4, 1u << 2, id.m_ID, nullptr);
    ComputeProgram* program = CreateComputeProgram(kGfxDeviceGLESComputeWriteSquares);
    ASSERT_NE(program, nullptr);
    Device().BindComputeBuffer(id, 0, true, true);
    // The results aren't looked at, and `scale` isn't set. The dispatch is here for the GL program
    // and storage buffer that it leaves bound.
    Device().DispatchComputeProgram(program, 4, 1, 1);
    GfxBuffer* pose = Device().CreateGPUSkinPoseBuffer();
    MakeData(7);
    const GfxSkinPoseData bones{m_Bones.data(), kBones};
    Device().UpdateSkinPoseBuffer(pose, &bones);
    Skin(pose, 2, true);

    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    // UseProgram isn't called again, so the device itself has to bring back the program, vertex
    // array and attributes that the dispatch and the skinning replaced. A cache that still took
    // them for current would draw wrongly here or not at all.
    DrawTriangle();
    EXPECT_EQ(Pixel(32, 28), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(1, 1), (std::vector<int>{0, 0, 255, 255}));
    // GL agrees with the shadow.
    int32_t current = 0;
    // Compares the program GL has in use with the one the API wrapper remembers. If they differed,
    // a later bind could be left out as unnecessary.
    Api().gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<uint32_t>(current), Api().GetCurrentProgram());
    uint8_t discard = 1;
    Api().gl.glGetBooleanv(GL_RASTERIZER_DISCARD, &discard);
    EXPECT_EQ(discard, 0);
    Device().EndFrame();

    Device().DestroyComputeProgram(program);
    Device().DeleteGPUSkinPoseBuffer(pose);
    EXPECT_EQ(Api().gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
}
} // namespace
