// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The OpenGL ES device as its own stereo implementation, on the live context: the stereo blocks and eye indices in
// its constant-buffer list, per-eye uploads reaching GL, and a side-by-side draw reading each eye's constants.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Math/Color.h"

namespace
{
// The fragment colour shows what the eye's draw read: red the x translation of that eye's view matrix (block
// offset 128 + 64 x eye, last column), green the eye index, blue the x offset of that eye's scale-and-offset.
const char kStereoProbeSource[] = "#version 300 es\n"
                                  "#ifdef VERTEX\n"
                                  "in highp vec4 in_POSITION0;\n"
                                  "void main() { gl_Position = in_POSITION0; }\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "layout(std140) uniform KorvaStereoGlobals { highp vec4 korva_StereoBlock[68]; };\n"
                                  "layout(std140) uniform KorvaStereoEyeIndex { highp vec4 korva_StereoEyeValue; };\n"
                                  "out mediump vec4 fragColor;\n"
                                  "void main() {\n"
                                  "    int eye = int(korva_StereoEyeValue.x);\n"
                                  "    highp vec4 translation = korva_StereoBlock[8 + 4 * eye + 3];\n"
                                  "    highp vec4 scaleOffset = korva_StereoBlock[66 + eye];\n"
                                  "    fragColor = vec4(translation.x * 0.25 + 0.5, float(eye), scaleOffset.z, 1.0);\n"
                                  "}\n"
                                  "#endif\n";

// Matrices are stored column by column, so element 12 is the x of the last column. In the probe
// shader that is korva_StereoBlock[11].x for eye 0, since 11 x 16 bytes = 128 + 48, and element 12
// sits 48 bytes into the view matrix.
Matrix4x4f Translation(float x)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = x;
    return m;
}

// The offset counts bytes and the count counts floats; both together must stay inside the vector.
// The copy through memcpy avoids reading floats through a byte pointer.
std::vector<float> Floats(const std::vector<uint8_t>& bytes, size_t offset, size_t count)
{
    std::vector<float> out(count);
    std::memcpy(out.data(), bytes.data() + offset, count * 4);
    return out;
}

// Gives the 16 elements in storage order, so they compare directly with what Floats reads from a
// block. The comparison is exact, except that -0 equals 0, which matters for inverted matrices.
std::vector<float> MatrixFloats(const Matrix4x4f& m)
{
    return std::vector<float>(m.m_Data, m.m_Data + 16);
}

// Holds the live device and, for tests that draw, the probe's program, vertex buffer and
// declaration. Those stay null until MakeProbe runs, so tests that only look at constant buffers
// do without it.
class StereoGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<ScopedLiveGLESDevice>();
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(Device(), 64, 64));
    }
    void TearDown() override
    {
        // Null in the tests that never call MakeProbe. The buffer and the program belong to the
        // device and so are given back before it is reset.
        if (m_Buffer != nullptr)
            Device().DeleteBuffer(m_Buffer);
        if (m_Program != nullptr)
            Device().DestroyGpuProgram(m_Program);
        DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }
    GfxDeviceGLES& Device() { return **m_Device; }
    // Answers a reference into the device's own list, not a copy, so later changes to the buffer
    // show through it.
    const ConstantBufferGLES& Slot(int slot)
    {
        const int index = Device().GetStereoConstantBufferIndex(slot);
        EXPECT_GE(index, 0) << "slot " << slot;
        // A failed EXPECT does not leave the function, and a reference has to be returned, so a
        // missing slot (-1) falls back to entry 0 instead of indexing out of range.
        return Device().GetConstantBuffers()[static_cast<size_t>(std::max(index, 0))];
    }
    int IndexOf(const char* name, int size)
    {
        // The id packs the property name into the low 32 bits and the byte size into the high 32,
        // so the same name with another size does not match. Going through uint32_t first keeps a
        // negative name value from spreading its sign into the size half.
        const uint64_t id = static_cast<uint32_t>(TestPropertyName(name)) | (static_cast<uint64_t>(size) << 32);
        const std::vector<ConstantBufferGLES>& list = Device().GetConstantBuffers();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return static_cast<int>(i);
        return -1;
    }
    // The GL buffer's contents, read back through a mapping.
    std::vector<uint8_t> ReadGLBuffer(const ConstantBufferGLES& buffer)
    {
        // Sized from the CPU copy, so the result can be compared with it as a whole. If the
        // mapping fails the bytes stay zero.
        std::vector<uint8_t> bytes(buffer.data.size());
        glBindBuffer(GL_COPY_READ_BUFFER, buffer.buffer->GetName());
        const void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(bytes.size()), GL_MAP_READ_BIT);
        if (mapped != nullptr)
            std::memcpy(bytes.data(), mapped, bytes.size());
        glUnmapBuffer(GL_COPY_READ_BUFFER);
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        // The binding above went straight to GL behind the device's back, so whatever the device
        // remembers of the GL state can no longer be relied on.
        Device().InvalidateState();
        return bytes;
    }
    // Compiles the probe and builds its geometry. It has to run before DrawProbe, which uses the
    // program, its parameters, the buffer and the declaration made here.
    void MakeProbe()
    {
        RegisterGfxDeviceGLES();
        dynamic_array<uint8_t> code(kMemTempAlloc);
        // The - 1 leaves out the string's terminating zero, so that only source text reaches the
        // compiler.
        code.assign(reinterpret_cast<const uint8_t*>(kStereoProbeSource),
                    reinterpret_cast<const uint8_t*>(kStereoProbeSource) + sizeof(kStereoProbeSource) - 1);
        m_Program = Device().CreateGpuProgram(4, code, m_Info);
        ASSERT_NE(m_Program, nullptr);
        ASSERT_TRUE(m_Program->IsSupported());
        // One clockwise triangle over the whole target.
        const float vertices[9] = {-1.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f, 3.0f, -1.0f, 0.0f};
        GfxBufferDesc desc;
        desc.size = sizeof(vertices);
        desc.target = kGfxBufferTargetVertex;
        m_Buffer = Device().CreateBuffer(desc);
        Device().InitializeBuffer(m_Buffer, vertices, 0);
        VertexChannelsInfo channels;
        // Zeroes every channel first, so only channel 0, filled in next, differs from zero.
        std::memset(&channels, 0, sizeof(channels));
        channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};
        m_Declaration = Device().GetVertexDeclaration(channels);
    }
    // Binds the probe and draws it over the back buffer; answers the pixels at the middle of both halves.
    std::vector<uint8_t> DrawProbe(bool clear = true)
    {
        // A caller that has set scissor rectangles passes false and clears beforehand, because GL
        // applies the scissor to clears as well.
        if (clear)
            Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        GpuProgram* programs[kShaderTypeCount] = {};
        // One program object carries both stages, since the source holds a VERTEX and a FRAGMENT
        // section; it is handed over in the vertex slot and the other slots stay null.
        programs[kShaderVertex] = m_Program;
        const void* parameters[kShaderTypeCount] = {};
        parameters[kShaderVertex] = m_Info.outputParameters;
        // Binding a program with its (empty) property values gives its uniform blocks their binding indices.
        ShaderPropertySheet sheet(kMemTempAlloc);
        dynamic_array<uint8_t> values(kMemTempAlloc);
        static_cast<const GpuProgramParameters*>(m_Info.outputParameters)->PrepareValues(sheet, values);
        const uint8_t* prepared[kShaderTypeCount] = {};
        // Only a pointer into the values is passed on, so the array has to live until the shaders
        // are set.
        prepared[kShaderVertex] = values.data();
        Device().SetShadersThreadable(programs, parameters, prepared);
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        range.instanceCount = 1;
        // Three floats per vertex, matching the nine floats that MakeProbe uploads.
        const uint32_t stride = 12;
        GfxBuffer* buffers[1] = {m_Buffer};
        Device().DrawBuffers(nullptr, 0, buffers, &stride, 1, &range, 1, m_Declaration);
        std::vector<uint8_t> pixels(64 * 64 * 4);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, 64, 64, pixels.data()));
        std::vector<uint8_t> probes;
        // Columns 16 and 48 are the middles of the two 32-pixel halves, on row 32. The left probe
        // starts at byte (32 * 64 + 16) * 4 = 8256. Alpha is dropped, so the answer is six bytes:
        // RGB of the left half, then RGB of the right.
        for (int x : {16, 48})
            probes.insert(probes.end(), pixels.begin() + (32 * 64 + x) * 4, pixels.begin() + (32 * 64 + x) * 4 + 3);
        return probes;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    // Passed to CreateGpuProgram in MakeProbe; DrawProbe takes outputParameters from it for each
    // bind, so it has to outlive the program's use.
    GpuProgramCreateInfo m_Info;
    GpuProgram* m_Program = nullptr;
    GfxBuffer* m_Buffer = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};

// The expected block size follows from the shader's declaration: 68 vec4 of 16 bytes are 1088
// bytes, and the eye index is a single vec4 of 16.
TEST_F(StereoGLESTest, BlocksAndEyeIndicesAreConstantBuffersWithPerEyeVariants)
{
    // Block 0 for both eyes, block 1 per eye, one eye-index buffer per eye; no buffer of both indices.
    EXPECT_EQ(Slot(kStereoSlotBlock0).data.size(), 1088u);
    EXPECT_EQ(Slot(kStereoSlotBlock1).data.size(), 1088u);
    EXPECT_EQ(Device().GetStereoConstantBufferIndex(kStereoSlotEyeIndices), -1);
    // One scale-and-offset vec4 per eye, scale in xy and offset in zw. Block 0 leaves both eyes on
    // the full target.
    EXPECT_EQ(Floats(Slot(kStereoSlotBlock0).data, kStereoBlockScaleOffset, 8), (std::vector<float>{1, 1, 0, 0, 1, 1, 0, 0}));
    // Block 1 halves the width for both eyes and moves only the right one, by 0.5, which gives the
    // side-by-side layout.
    EXPECT_EQ(Floats(Slot(kStereoSlotBlock1).data, kStereoBlockScaleOffset, 8),
              (std::vector<float>{0.5f, 1, 0, 0, 0.5f, 1, 0.5f, 0}));
    EXPECT_EQ(Floats(Slot(kStereoSlotEyeIndexLeft).data, 0, 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(Floats(Slot(kStereoSlotEyeIndexRight).data, 0, 4), (std::vector<float>{1, 0, 0, 0}));

    const std::vector<ConstantBufferGLES>& list = Device().GetConstantBuffers();
    // Looks the buffers up the way a shader names them, by block name and size. What is found must
    // be the non-stereo entry, whose variants then lead to the per-eye buffers.
    const int globals = IndexOf("KorvaStereoGlobals", 1088);
    const int eyeIndex = IndexOf("KorvaStereoEyeIndex", 16);
    ASSERT_GE(globals, 0);
    ASSERT_GE(eyeIndex, 0);
    EXPECT_EQ(globals, Device().GetStereoConstantBufferIndex(kStereoSlotBlock0));
    const int block1 = Device().GetStereoConstantBufferIndex(kStereoSlotBlock1);
    // Both eyes share block 1 because it holds the matrices of both; the eye index tells the
    // shader which half to read. The eye-index buffers checked below differ per eye instead.
    EXPECT_EQ(list[static_cast<size_t>(globals)].variants[0], block1);
    EXPECT_EQ(list[static_cast<size_t>(globals)].variants[1], block1);
    EXPECT_EQ(list[static_cast<size_t>(eyeIndex)].variants[0], Device().GetStereoConstantBufferIndex(kStereoSlotEyeIndexLeft));
    EXPECT_EQ(list[static_cast<size_t>(eyeIndex)].variants[1], Device().GetStereoConstantBufferIndex(kStereoSlotEyeIndexRight));
}

// Follows values set per eye into the CPU copy of block 1 and from there into the GL buffer. In
// each matrix pair the right eye's matrix lies 64 bytes after the left one's.
TEST_F(StereoGLESTest, PerEyeMatricesReachBlockOneAndItsGLBuffer)
{
    Device().GetSinglePassStereoSupport().SetStereoEnabled(true);
    Matrix4x4f projection = Matrix4x4f::identity;
    projection.m_Data[0] = 2;
    Device().SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixProjection, projection);
    Device().SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, Translation(1));
    Device().SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, Translation(-1));
    Matrix4x4f cameraToWorld = Translation(-1);
    cameraToWorld.m_Data[13] = 2;
    Device().SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixCameraToWorld, cameraToWorld);

    const std::vector<uint8_t>& block = Slot(kStereoSlotBlock1).data;
    EXPECT_EQ(Floats(block, kStereoBlockView, 16), MatrixFloats(Translation(1)));
    EXPECT_EQ(Floats(block, kStereoBlockView + 64, 16), MatrixFloats(Translation(-1)));
    // The inverse is derived from the view, not set by the test: the inverse of a move by 1 is a
    // move by -1, and the other way round for the right eye.
    EXPECT_EQ(Floats(block, kStereoBlockInverseView, 16), MatrixFloats(Translation(-1)));
    EXPECT_EQ(Floats(block, kStereoBlockInverseView + 64, 16), MatrixFloats(Translation(1)));
    // View-projection = device projection x view, the same in the block as in the device's per-eye copies.
    const std::vector<float> blockViewProjection = Floats(block, kStereoBlockViewProjection, 16);
    Matrix4x4f leftViewProjection;
    // Compared with the device's own copy rather than with projection x view worked out here,
    // because the product uses the device projection, which need not equal the matrix passed in.
    Device().GetStereoViewProjectionMatrix(kStereoscopicEyeLeft, leftViewProjection);
    EXPECT_EQ(blockViewProjection, MatrixFloats(leftViewProjection));
    // Without this check the equality above would also hold if neither copy had ever been written.
    EXPECT_NE(blockViewProjection, std::vector<float>(16, 0.0f));
    EXPECT_EQ(Floats(block, kStereoBlockCameraToWorld + 64, 16), MatrixFloats(cameraToWorld));
    // The camera position is the last column of the camera-to-world matrix: x -1 and y 2 as set
    // above, then 0 and 1. The right eye's vec4 comes 16 bytes after the left one's.
    EXPECT_EQ(Floats(block, kStereoBlockCameraPosition + 16, 4), (std::vector<float>{-1, 2, 0, 1}));
    // Block 0 is untouched by per-eye values.
    EXPECT_EQ(Floats(Slot(kStereoSlotBlock0).data, kStereoBlockView, 16), std::vector<float>(16, 0.0f));

    // The per-draw step for an eye uploads the block into its GL buffer.
    Device().SetSinglePassStereo(1);
    Device().SetStereoActiveEye(kStereoscopicEyeLeft);
    Device().BeforeDrawCall();
    // The matrix setters changed only the CPU copy; a cleared dirty flag says the upload ran, and
    // the read-back below shows that the right bytes arrived.
    EXPECT_FALSE(Slot(kStereoSlotBlock1).dirty);
    EXPECT_EQ(ReadGLBuffer(Slot(kStereoSlotBlock1)), block);
    Device().SetSinglePassStereo(0);
}

// With stereo off, the ordinary matrix setters must write both eye slots alike, so that a shader
// indexing the block by eye reads the same matrices whichever index it has.
TEST_F(StereoGLESTest, TheDevicesOwnMatricesFillBothSlotsOfBlockZero)
{
    Matrix4x4f projection = Matrix4x4f::identity;
    projection.m_Data[0] = 3;
    Device().SetProjectionMatrix(projection);
    Device().SetViewMatrix(Translation(2));
    const std::vector<uint8_t>& block = Slot(kStereoSlotBlock0).data;
    for (uint32_t eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye);
        // Expects the device's form of the projection, since the one passed to SetProjectionMatrix
        // may be converted on the way.
        EXPECT_EQ(Floats(block, kStereoBlockProjection + 64 * eye, 16), MatrixFloats(Device().GetDeviceProjectionMatrix()));
        EXPECT_EQ(Floats(block, kStereoBlockView + 64 * eye, 16), MatrixFloats(Translation(2)));
        EXPECT_EQ(Floats(block, kStereoBlockInverseView + 64 * eye, 16), MatrixFloats(Translation(-2)));
        // MultiplyBy puts the view on the right, giving projection x view, the order the block is
        // expected to hold.
        Matrix4x4f viewProjection = Device().GetDeviceProjectionMatrix();
        viewProjection.MultiplyBy(Translation(2));
        EXPECT_EQ(Floats(block, kStereoBlockViewProjection + 64 * eye, 16), MatrixFloats(viewProjection));
    }
    // Block 1 holds per-eye values only.
    EXPECT_EQ(Floats(Slot(kStereoSlotBlock1).data, kStereoBlockView, 16), std::vector<float>(16, 0.0f));
}

// Draws the same triangle with stereo off, with both eyes, with one eye and with scissors. Red is
// translation.x * 0.25 + 0.5, so a view x of 0 gives 0.5, which reads back as 128.
TEST_F(StereoGLESTest, SideBySideDrawReadsEachEyesConstants)
{
    MakeProbe();
    Device().BeginFrame();
    // Without stereo the shaders' own buffers bind: block 0 and a zero eye index.
    EXPECT_EQ(DrawProbe(), (std::vector<uint8_t>{128, 0, 0, 128, 0, 0}));
    // The device's own view fills block 0.
    Device().SetViewMatrix(Translation(0.4f));
    // 0.4 * 0.25 + 0.5 = 0.6, and 0.6 * 255 = 153. Both halves agree because one draw covers the
    // whole target.
    EXPECT_EQ(DrawProbe(), (std::vector<uint8_t>{153, 0, 0, 153, 0, 0}));

    // The two viewports meet at x 32, so the probe at 16 lies in the left one and the probe at 48
    // in the right one. The triangle covers whichever viewport is set.
    Device().SetStereoViewport(kStereoscopicEyeLeft, RectInt{0, 0, 32, 64});
    Device().SetStereoViewport(kStereoscopicEyeRight, RectInt{32, 0, 32, 64});
    // View x 1 gives red 0.75, read back as 191, and view x -1 gives 0.25, read back as 64. These
    // replace the 0.4 of the device's own view once stereo is on.
    Device().SetStereoMatrix(kStereoscopicEyeLeft, kStereoMatrixView, Translation(1));
    Device().SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, Translation(-1));
    Device().GetSinglePassStereoSupport().SetStereoEnabled(true);
    Device().SetSinglePassStereo(1);
    Device().SetStereoActiveEye(kStereoscopicEyeBoth);
    // Left half: view x 1, eye 0, offset 0; right half: view x -1, eye 1, offset 0.5.
    EXPECT_EQ(DrawProbe(), (std::vector<uint8_t>{191, 0, 0, 64, 255, 128}));
    // After a draw for both eyes, the right eye is the one left applied.
    EXPECT_EQ(Device().GetSinglePassStereoSupport().GetAppliedEye(), 1);

    // One eye only: the other half keeps the clear colour.
    Device().SetStereoActiveEye(kStereoscopicEyeRight);
    EXPECT_EQ(DrawProbe(), (std::vector<uint8_t>{0, 0, 0, 64, 255, 128}));

    // Each eye's scissor rectangle: the left one covers the left probe, the right one misses the right probe.
    Device().SetStereoActiveEye(kStereoscopicEyeBoth);
    // Scissoring is off for this clear so that it reaches the whole target; the probe then draws
    // without clearing again.
    Device().DisableScissor();
    Device().Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // The left rectangle spans x 0 to 19 and so contains column 16; the right one spans 32 to 43
    // and stops short of column 48.
    const RectInt scissors[2] = {RectInt{0, 0, 20, 64}, RectInt{32, 0, 12, 64}};
    Device().SetStereoScissorRects(scissors);
    // Scissoring was just disabled, so this shows that setting the rectangles turns it on by
    // itself.
    EXPECT_TRUE(Device().IsScissorEnabled());
    EXPECT_EQ(DrawProbe(false), (std::vector<uint8_t>{191, 0, 0, 0, 0, 0}));
    Device().DisableScissor();

    Device().SetSinglePassStereo(0);
    Device().GetSinglePassStereoSupport().SetStereoEnabled(false);
    Device().EndFrame();
}
} // namespace
