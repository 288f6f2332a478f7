// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The compute-level effect shaders the builder ships as their Metal programs, on lavapipe: the camera motion blur's
// filter type 3 drawn through our Metal-shaped layer, the depth of field's scatter drawn by the Metal device; the same
// results as the OpenGL ES tests of the same passes (ComputeLevelEffectShadersGLESTests).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/MetalPrograms.h"

namespace
{
// Writes `values` floats into the constant member `name` of `pair`'s buffer; false when the pair has no such member.
bool SetMetalConstant(const MetalProgramPair& pair, std::vector<uint8_t>& buffer, const char* name, const float* values,
                      size_t count)
{
    // The offset is in bytes and the copy is not checked against the buffer's size, so the caller
    // passes a buffer of the pair's constantBufferSize and a count that fits the member.
    for (const MetalProgramConstant& constant : pair.constants)
        if (constant.name == name)
        {
            std::memcpy(buffer.data() + constant.offset, values, count * sizeof(float));
            return true;
        }
    return false;
}

// Turns the GLSL pass into a pair of Metal programs, compiles both, draws the 8 x 4 image into a 2
// x 1 float target and copies that into a buffer the CPU can read. The engine's Metal device takes
// no part; the layer's objects are used directly.
TEST(ComputeLevelEffectShadersMetal, TheMotionTilePassTakesTheLargestVelocityOfEachTile)
{
    const std::string pass = GetEffectShaderPassSources(kCameraMotionBlurComputeLevelShaderName).at(0);
    MetalProgramPair pair;
    std::string error;
    ASSERT_TRUE(WriteMetalPrograms(pass, pair, error)) << error;
    ASSERT_TRUE(CheckMetalPrograms(pair, error)) << error;
    // The vertex program reads channels 0 and 4, and the vertex descriptor below fills exactly
    // these attributes. On OpenGL ES the same two inputs were bound to locations 0 and 1.
    ASSERT_EQ(pair.vertex.inputChannels, (std::vector<uint32_t>{0, 4}));
    const MetalProgramTexture* mainTexture = nullptr;
    // The pointer refers into the pair's texture list, so the pair must not be rewritten before
    // the slot is read for the draw.
    for (const MetalProgramTexture& texture : pair.fragment.textures)
        if (texture.name == "_MainTex")
            mainTexture = &texture;
    ASSERT_NE(mainTexture, nullptr);

    metal::Ref<metal::Device> device = metal::Device::CreateSystemDefaultDevice();
    ASSERT_TRUE(device);
    metal::Ref<metal::Library> vertexLibrary =
        metal::NewLibraryWithSource(*device, pair.vertex.source, metal::CompileOptions(), &error);
    ASSERT_TRUE(vertexLibrary) << error;
    metal::Ref<metal::Library> fragmentLibrary =
        metal::NewLibraryWithSource(*device, pair.fragment.source, metal::CompileOptions(), &error);
    ASSERT_TRUE(fragmentLibrary) << error;
    metal::RenderPipelineDescriptor descriptor;
    // Each stage is its own library, so the two entry functions come from different ones.
    descriptor.vertexFunction = vertexLibrary->NewFunctionWithName(kMetalVertexEntryName);
    descriptor.fragmentFunction = fragmentLibrary->NewFunctionWithName(kMetalFragmentEntryName);
    // Buffer 0 of each stage is the constant buffer; the vertices come from buffer 1.
    descriptor.hasVertexDescriptor = true;
    // A four-float position at byte 0 and two texture coordinates at byte 16, both from buffer 1.
    // The stride of 24 bytes is the six floats of a vertex.
    descriptor.vertexDescriptor.attributes[0] = {metal::VertexFormat::Float4, 0, 1};
    descriptor.vertexDescriptor.attributes[4] = {metal::VertexFormat::Float2, 16, 1};
    descriptor.vertexDescriptor.layouts[1].stride = 24;
    // Has to be the format of the texture drawn into. Float storage also keeps -4 and values above
    // 1, which a normalised format would clamp.
    descriptor.colorAttachments[0].pixelFormat = metal::PixelFormat::RGBA32Float;
    metal::Ref<metal::RenderPipelineState> pipeline = metal::NewRenderPipelineState(*device, descriptor, &error);
    ASSERT_TRUE(pipeline) << error;

    // An 8 x 4 velocity image, zero but for (1, 0) at texel (1, 1) and (3, -4) at texel (5, 2).
    std::vector<float> velocities(8 * 4 * 4, 0.0f);
    velocities[(1 * 8 + 1) * 4] = 1.0f;
    velocities[(2 * 8 + 5) * 4] = 3.0f;
    velocities[(2 * 8 + 5) * 4 + 1] = -4.0f;
    metal::TextureDescriptor textureDescriptor;
    textureDescriptor.format = metal::PixelFormat::RGBA32Float;
    textureDescriptor.width = 8;
    textureDescriptor.height = 4;
    metal::Ref<metal::Texture> velocity = device->NewTexture(textureDescriptor);
    // A row is 8 texels of 16 bytes, 128 bytes.
    velocity->ReplaceRegion({0, 0, 8, 4}, 0, 0, velocities.data(), 8 * 16);
    // The same descriptor makes the target. Its format carries over, and the size shrinks to one
    // pixel for each 4 x 4 block.
    textureDescriptor.width = 2;
    textureDescriptor.height = 1;
    metal::Ref<metal::Texture> tiles = device->NewTexture(textureDescriptor);
    metal::Ref<metal::SamplerState> sampler = device->NewSamplerState(metal::SamplerDescriptor());

    // Starts zeroed, so members that are not written below read as 0. Both stages share this one
    // block.
    std::vector<uint8_t> constants(pair.constantBufferSize, 0);
    const float tile = 4.0f;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A member missing from the pair fails the test here, where OpenGL ES would ignore an unknown
    // uniform.
    ASSERT_TRUE(SetMetalConstant(pair, constants, KorvaEngine::ImageEffects::ShaderProperties::kMaxRadiusOrTile, &tile, 1));
    for (const char* matrix : {"korva_ObjectToWorld", "korva_MatrixVP"})
        ASSERT_TRUE(SetMetalConstant(pair, constants, matrix, identity, 16)) << matrix;
    // Created from the finished bytes, so all constants have to be written before this point.
    metal::Ref<metal::Buffer> constantBuffer =
        device->NewBufferWithBytes(constants.data(), constants.size(), metal::StorageMode::Shared);
    // Two triangles over the target: clip-space positions and their texture coordinates.
    const float quad[] = {-1, -1, 0, 1, 0, 0, 1, -1, 0, 1, 1, 0, 1,  1, 0, 1, 1, 1,
                          -1, -1, 0, 1, 0, 0, 1, 1,  0, 1, 1, 1, -1, 1, 0, 1, 0, 1};
    metal::Ref<metal::Buffer> vertices = device->NewBufferWithBytes(quad, sizeof(quad), metal::StorageMode::Shared);
    // Two pixels of 16 bytes, in shared storage so that the CPU can read them through Contents.
    metal::Ref<metal::Buffer> readback = device->NewBuffer(2 * 16, metal::StorageMode::Shared);

    metal::Ref<metal::CommandQueue> queue = device->NewCommandQueue();
    metal::Ref<metal::CommandBuffer> commands = queue->MakeCommandBuffer();
    metal::RenderPassDescriptor renderPass;
    renderPass.colorAttachments[0].texture = tiles;
    renderPass.colorAttachments[0].loadAction = metal::LoadAction::Clear;
    metal::Ref<metal::RenderCommandEncoder> render = commands->MakeRenderCommandEncoder(renderPass);
    render->SetRenderPipelineState(pipeline.Get());
    // The constants go to index 0 of both stages. The vertices go to index 1, the buffer index
    // named in the vertex descriptor.
    render->SetVertexBuffer(constantBuffer.Get(), 0, 0);
    render->SetFragmentBuffer(constantBuffer.Get(), 0, 0);
    render->SetVertexBuffer(vertices.Get(), 0, 1);
    // The slot comes from the translated program and is not assumed to be 0. The texture and its
    // sampler are bound under the same number.
    const int slot = static_cast<int>(mainTexture->slot);
    render->SetFragmentTexture(velocity.Get(), slot);
    render->SetFragmentSamplerState(sampler.Get(), slot);
    render->DrawPrimitives(metal::PrimitiveType::Triangle, 0, 6, 1);
    // A command buffer has one open encoder at a time, so the render pass is ended before the blit
    // encoder is made.
    render->EndEncoding();
    metal::Ref<metal::BlitCommandEncoder> blit = commands->MakeBlitCommandEncoder();
    blit->CopyFromTexture(tiles.Get(), 0, 0, readback.Get(), 0, 2 * 16);
    blit->EndEncoding();
    commands->Commit();
    // The readback buffer holds the result only once the GPU has finished the copy.
    commands->WaitUntilCompleted();

    float result[8];
    // Floats 0 to 3 are the left tile and 4 to 7 the right one. The velocity (3, -4) has to come
    // through whole, sign included.
    std::memcpy(result, readback->Contents(), sizeof(result));
    EXPECT_EQ(result[0], 1.0f);
    EXPECT_EQ(result[1], 0.0f);
    EXPECT_EQ(result[4], 3.0f);
    EXPECT_EQ(result[5], -4.0f);
}

// A pass's stage as the device reads the blob's reflection of it: the constant buffer's members, the textures at
// their slots, the storage buffers at their buffer indices.
void ScatterStageParameters(const MetalProgramPair& pair, const MetalProgramStage& stage, GpuProgramParameters& parameters)
{
    // The constants belong to the pair and not to the stage, so both stages describe the same
    // block. A pair without constants gets no constant buffer at all.
    if (!pair.constants.empty())
    {
        // The list is resized before a reference into it is taken, so the reference stays good
        // while the fields are filled in.
        parameters.ResizeConstantBuffers(1);
        ConstantBuffer& globals = parameters.GetConstantBuffer(0);
        globals.name = InternPropertyName(kMetalConstantBufferName);
        globals.size = static_cast<int32_t>(pair.constantBufferSize);
        // Index 0 is the place the constant buffer has in each stage, which is why storage buffers
        // start at index 1 in the checks below.
        globals.bindIndex = 0;
        for (const MetalProgramConstant& constant : pair.constants)
            parameters.AddValueParameter(constant.name.c_str(), static_cast<int>(constant.offset),
                                         static_cast<int>(constant.arraySize), static_cast<int>(constant.dataType),
                                         static_cast<int>(constant.rows), static_cast<int>(constant.columns), 0,
                                         constant.matrix ? 1 : 0);
    }
    // Textures and storage buffers are taken from the one stage, so a resource used by the vertex
    // program alone is not listed for the fragment program.
    for (const MetalProgramTexture& texture : stage.textures)
        parameters.AddTextureParam(texture.name.c_str(), static_cast<int>(texture.slot), static_cast<int>(texture.slot), false,
                                   static_cast<int>(texture.dimension), nullptr);
    for (const MetalProgramBuffer& buffer : stage.buffers)
        parameters.AddBufferParam(buffer.name.c_str(), static_cast<int>(buffer.index), nullptr);
    // Comes last, because the size is worked out from the parameters added above.
    parameters.ComputeValuesBufferSize();
}

// The scatter's passes drawn by the Metal device itself (headless, on the layer): programs, parameters, the point
// buffer as a random-write target, its count copied into the indirect arguments, the sprites drawn from them.
class ScatterMetalDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are global, so they are cleared before the device is made, to keep an
        // earlier test's values out. The headless shell and the program factory are also in place
        // before the device is created.
        ResetGraphicsCaps();
        ResetMetalCaps();
        InstallHeadlessMetalShell(metal::DeviceProfile());
        SetMetalGpuProgramFactory(CreateGpuProgramMetal);
        m_Device = CreateGfxDeviceMetal();
        // A failure here leaves m_Device null. GoogleTest still runs TearDown after it, which is
        // why TearDown checks the pointer.
        ASSERT_NE(m_Device, nullptr);
        m_Target = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
        // The size and dimension are filled in before the platform call, which receives the
        // surface and takes them from there.
        m_Target->width = m_Target->height = 16;
        m_Target->depth = 1;
        m_Target->dimension = 2;
        m_Device->CreateColorRenderSurfacePlatform(m_Target, 8);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Everything made through the device is released before the device itself is deleted.
            for (GpuProgram* program : m_Programs)
                m_Device->DestroyGpuProgram(program);
            for (GfxBuffer* buffer : m_Buffers)
            {
                // The ID is copied out first, because the descriptor belongs to the buffer that
                // the next line deletes.
                const ComputeBufferID id{buffer->GetDesc().computeBufferID};
                m_Device->DeleteBuffer(buffer);
                // MakeBuffer stores 0 for a buffer without a compute ID, so there is nothing to
                // free for it.
                if (id.m_ID != 0)
                    m_Device->FreeComputeBufferID(id);
            }
            for (TextureID texture : m_Textures)
                m_Device->DeleteTexture(texture);
            m_Device->DestroyRenderSurfacePlatform(m_Target);
            m_Device->DeallocRenderSurface(m_Target);
            KORVA_DELETE(m_Device, kMemGfxDevice);
        }
        // Outside the null check, since SetUp installs the shell before it knows whether the
        // device can be created.
        RemoveHeadlessMetalShell();
        ResetMetalCaps();
        ResetGraphicsCaps();
    }

    /// Makes pass `pass` of the scatter shader the device's programs.
    void UsePass(int pass)
    {
        // The pass is 0 or 1, the range of m_Pairs and m_Parameters. A failed ASSERT in here
        // returns from this method alone, so the test calls it inside ASSERT_NO_FATAL_FAILURE.
        std::string error;
        ASSERT_TRUE(WriteMetalPrograms(GetEffectShaderPassSources(kDepthOfFieldScatterShaderName).at(static_cast<size_t>(pass)),
                                       m_Pairs[pass], error))
            << error;
        const MetalProgramPair& pair = m_Pairs[pass];
        GpuProgram* programs[kShaderTypeCount] = {};
        const void* parameters[kShaderTypeCount] = {};
        // Stage 1 is the vertex program and stage 2 the fragment program. Metal has a program for
        // each, where the OpenGL ES test fills the vertex slot with one program for both.
        for (int stage = 1; stage <= 2; ++stage)
        {
            const MetalProgramStage& source = stage == 1 ? pair.vertex : pair.fragment;
            GpuProgramCreateInfo info;
            // The mask has one bit for each channel the stage reads, and -1 marks a channel it
            // does not read. Channels 0 and 4 give 1 + 16 = 17; a stage without vertex inputs
            // keeps 0.
            info.inputChannelMask = 0;
            for (int32_t& value : info.channelValues)
                value = -1;
            for (uint32_t channel : source.inputChannels)
            {
                info.inputChannelMask |= 1 << channel;
                info.channelValues[channel] = static_cast<int32_t>(channel);
            }
            const dynamic_array<uint8_t> blob =
                MakeMetalProgramBlob(stage == 1 ? kMetalVertexEntryName : kMetalFragmentEntryName, source.source);
            programs[stage] = m_Device->CreateGpuProgram(stage == 1 ? 23 : 24, blob, info);
            ASSERT_NE(programs[stage], nullptr);
            // A program object can exist and still have failed, so the flag is checked as well as
            // the pointer. The message prints the Metal source for that case.
            ASSERT_FALSE(static_cast<GpuProgramMetal*>(programs[stage])->IsFailed()) << source.source;
            m_Programs.push_back(programs[stage]);
            ScatterStageParameters(pair, source, m_Parameters[pass][stage - 1]);
            // The device gets a pointer to these parameters, so they live in the fixture and
            // outlast this call.
            parameters[stage] = &m_Parameters[pass][stage - 1];
        }
        // Called after the loop, so the device receives both stages of the pass together.
        m_Device->SetShadersThreadable(programs, parameters, nullptr);
    }

    GfxBuffer* MakeBuffer(uint32_t target, size_t size, const void* data, bool compute)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        // An ID of 0 stands for a plain buffer; TearDown relies on it to tell which IDs to free.
        desc.computeBufferID = compute ? m_Device->CreateComputeBufferID().m_ID : 0u;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc);
        // The data may be null, as it is for the point buffer, whose contents come from the append
        // pass.
        m_Device->InitializeBuffer(buffer, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    TextureID MakeTexture(const std::vector<uint8_t>& rgba, int size)
    {
        const TextureID texture = m_Device->CreateTextureID();
        // The image is square with four bytes a pixel, so rgba has to hold size * size * 4 bytes:
        // 1024 for the 16 x 16 images and 4 for the sprite shape.
        m_Device->UploadTexture2D(texture, 2, rgba.data(), static_cast<int>(rgba.size()), size, size, 8, 1, 0, 0);
        m_Textures.push_back(texture);
        return texture;
    }

    /// The target's pixel (x, y) as red, green, blue, alpha (the device makes the target BGRA8 or RGBA8), y counted
    /// from the bottom row as the OpenGL ES test reads them.
    std::vector<int> Pixel(int x, int y)
    {
        // The device's drawing is ended and committed before the copy, which runs on a queue of
        // its own. Without that the target might not hold the draws yet.
        m_Device->EndCurrentRenderPass(true);
        m_Device->CommitCommandBuffer(2);
        metal::Ref<metal::Buffer> readback = m_Device->GetMTLDevice().NewBuffer(16 * 16 * 4, metal::StorageMode::Shared);
        metal::Ref<metal::CommandQueue> queue = m_Device->GetMTLDevice().NewCommandQueue();
        metal::Ref<metal::CommandBuffer> buffer = queue->MakeCommandBuffer();
        metal::Ref<metal::BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        // Copies the whole target, 16 rows of 64 bytes, although one pixel is returned.
        blit->CopyFromTexture(m_Target->texture.Get(), 0, 0, readback.Get(), 0, 16 * 4);
        blit->EndEncoding();
        buffer->Commit();
        buffer->WaitUntilCompleted();
        // Metal stores the top row first, so y is turned round: pixel (8, 8) is row 15 - 8 = 7, at
        // byte (7 * 16 + 8) * 4 = 480.
        const uint8_t* p = static_cast<const uint8_t*>(readback->Contents()) + ((15 - y) * 16 + x) * 4;
        // Red and blue trade places between the two formats, while green and alpha stay at bytes 1
        // and 3.
        const bool bgra = m_Target->texture->Descriptor().format == metal::PixelFormat::BGRA8Unorm;
        return {p[bgra ? 2 : 0], p[1], p[bgra ? 0 : 2], p[3]};
    }

    // Plain pointers: TearDown releases the target and then the device.
    GfxDeviceMetal* m_Device = nullptr;
    RenderSurfaceMetal* m_Target = nullptr;
    // Indexed by pass, append first and sprite second. They are kept so that the test can look at
    // the buffers each pass was given.
    MetalProgramPair m_Pairs[2];
    // Indexed by pass and then by stage - 1, so vertex is 0 and fragment is 1.
    GpuProgramParameters m_Parameters[2][2];
    // These three lists are what TearDown releases. The helpers add what they create, so the test
    // itself frees nothing.
    std::vector<GpuProgram*> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<TextureID> m_Textures;
};

// The OpenGL ES test's case (ComputeLevelEffectShadersGLESTests) and its results: one bright, fully blurred pixel
// among dark ones gives one point, its pixel shows the surroundings, and its 6-pixel sprite is drawn around it.
TEST_F(ScatterMetalDeviceTest, TheScatterAppendsTheBrightPixelAndDrawsItsSpriteAsOnOpenGLES)
{
    namespace Props = KorvaEngine::ImageEffects::ShaderProperties;
    // Both images are filled with 26 in all four bytes, and the loop then clears the source's
    // alpha, its circle of confusion. The blurred image keeps 26 there; the alphas expected below,
    // 255 and 0, are the source's.
    std::vector<uint8_t> image(16 * 16 * 4, 26), around(16 * 16 * 4, 26);
    for (size_t i = 3; i < image.size(); i += 4)
        image[i] = 0;
    // Byte 544, pixel (8, 8). The quad puts texture coordinate 0 at the bottom edge, so row 8 of
    // the upload is row 8 from the bottom in Pixel.
    const size_t bright = (8 * 16 + 8) * 4;
    image[bright] = 255;
    image[bright + 1] = 128;
    image[bright + 2] = 64;
    image[bright + 3] = 255; // the circle of confusion
    const TextureID source = MakeTexture(image, 16);
    const TextureID blurred = MakeTexture(around, 16);
    const TextureID shape = MakeTexture({255, 255, 255, 255}, 1);
    // The full-target quad of the OpenGL ES test: positions and texture coordinates.
    const float quad[] = {-1, -1, 0, 0, 0, 1, 1, 0, 1, 1, 1, -1, 0, 1, 0, -1, -1, 0, 0, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
    GfxBuffer* vertices = MakeBuffer(kGfxBufferTargetVertex, sizeof(quad), quad, false);
    // Zeroed, so the channels left out below are not part of the layout.
    VertexChannelsInfo channels{};
    channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};
    channels.channels[4] = VertexChannelsInfo::Channel{0, 12, 0, 2};
    VertexDeclaration* layout = m_Device->GetVertexDeclaration(channels);
    // Room for 64 points, 1792 bytes, where one is expected. The buffer's counter tells how many
    // of them hold data.
    GfxBuffer* points = MakeBuffer(0x10 | 4, 64 * 28, nullptr, true); // counted, seven floats a point
    const ComputeBufferID pointsID{points->GetDesc().computeBufferID};
    // The first word is the number of points to draw and is replaced by the copied count; the
    // second asks for one instance.
    const uint32_t drawArguments[4] = {0, 1, 0, 0};
    GfxBuffer* arguments = MakeBuffer(0x40, sizeof(drawArguments), drawArguments, true);
    const ComputeBufferID argumentsID{arguments->GetDesc().computeBufferID};

    RenderTargetSetup setup{};
    setup.color[0] = m_Target;
    setup.colorCount = 1;
    // With -1 for both, neither a cube face nor a depth slice is selected.
    setup.cubeFace = -1;
    setup.depthSlice = -1;
    m_Device->SetRenderTargets(setup);
    GfxRasterState raster{};
    m_Device->SetRasterState(m_Device->CreateRasterState(raster)); // no culling
    // The blit vertex's matrices are the device's built-in ones.
    m_Device->SetWorldMatrix(Matrix4x4f::identity);
    m_Device->SetViewMatrix(Matrix4x4f::identity);
    m_Device->SetProjectionMatrix(Matrix4x4f::identity);
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    ASSERT_NO_FATAL_FAILURE(UsePass(0));
    // The append pass writes the point buffer at fragment buffer index 1 through its counter.
    ASSERT_EQ(m_Pairs[0].fragment.buffers.size(), 1u);
    // Checks the translated program against what the test does next: the index found here has to
    // be the one given to SetRandomWriteTargetBuffer.
    EXPECT_EQ(m_Pairs[0].fragment.buffers[0].name, Props::kPointBuffer);
    EXPECT_EQ(m_Pairs[0].fragment.buffers[0].index, 1u);
    EXPECT_TRUE(m_Pairs[0].fragment.buffers[0].counter);
    ShaderPropertySheet appendProperties(kMemTempAlloc);
    appendProperties.SetTextureWithID(InternPropertyName(Props::kMainTexture), source.m_ID, 2);
    appendProperties.SetTextureWithID(InternPropertyName(Props::kBlurredColourTexture), blurred.m_ID, 2);
    appendProperties.SetFloat(InternPropertyName(Props::kSpawnHeuristic), 0.5f);
    const float bokeh[4] = {2.0f, 1.0f, 0.2f, 3.0f}; // scale, intensity, threshold, blur width
    appendProperties.SetVector(InternPropertyName(Props::kBokehParameters), bokeh);
    // Follows UsePass, since the sheet itself does not say which program its values are for.
    m_Device->ApplyShaderProperties(appendProperties);
    // The count copied below is this draw's own only if the counter starts from 0.
    m_Device->SetComputeBufferCounterValue(pointsID, 0);
    m_Device->SetRandomWriteTargetBuffer(1, pointsID);
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 6;
    range.instanceCount = 1;
    // Five floats a vertex, three for position and two for texture coordinates, matching the byte
    // offsets 0 and 12 in the layout.
    const uint32_t stride = 20;
    m_Device->DrawBuffers(nullptr, 0, &vertices, &stride, 1, &range, 1, layout);
    // The sprite pass reads the buffer this pass wrote, so the write binding is removed first.
    m_Device->ClearRandomWriteTargets();
    // Pixel also commits the draw, so the appended points have been submitted before the count is
    // copied and read.
    EXPECT_EQ(Pixel(8, 8), (std::vector<int>{26, 26, 26, 255})) << "the point's pixel shows its surroundings";
    EXPECT_EQ(Pixel(3, 3), (std::vector<int>{26, 26, 26, 0})) << "the others are copied";
    m_Device->CopyComputeBufferCount(pointsID, argumentsID, 0);
    uint32_t count[4] = {};
    m_Device->GetComputeBufferData(argumentsID, count, sizeof(count), 0);
    // Stops here if the count is wrong, since the point and the sprite below both depend on
    // exactly one point.
    ASSERT_EQ(count[0], 1u);
    float point[7] = {};
    m_Device->GetComputeBufferData(pointsID, point, sizeof(point), 0);
    EXPECT_FLOAT_EQ(point[0], 8.5f / 16.0f);
    // Counted from the bottom, as on OpenGL ES: 8.5 / 16 = 0.53125. Counted from Metal's top row,
    // the same pixel would be row 7 and give 7.5 / 16.
    EXPECT_FLOAT_EQ(point[1], 8.5f / 16.0f);
    // The bright pixel's alpha of 255 is a circle of 1.0, and 1.0 x 2.0 x 3.0 is 6.
    EXPECT_FLOAT_EQ(point[5], 6.0f) << "circle x scale x blur width";

    // Black replaces the copied image, so pixels outside the sprite can be told from the 26 of the
    // first pass.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    ASSERT_NO_FATAL_FAILURE(UsePass(1));
    // The sprite pass reads it at vertex buffer index 1, after the constant buffer.
    ASSERT_EQ(m_Pairs[1].vertex.buffers.size(), 1u);
    EXPECT_EQ(m_Pairs[1].vertex.buffers[0].index, 1u);
    // This pass reads the points without appending, so its view of the buffer has no counter.
    EXPECT_FALSE(m_Pairs[1].vertex.buffers[0].counter);
    ShaderPropertySheet spriteProperties(kMemTempAlloc);
    spriteProperties.SetBuffer(InternPropertyName(Props::kPointBuffer), pointsID.m_ID, 0);
    spriteProperties.SetTextureWithID(InternPropertyName(Props::kMainTexture), shape.m_ID, 2);
    m_Device->ApplyShaderProperties(spriteProperties);
    // Draws as many points as the copied count says, one here, without a vertex buffer: the vertex
    // program fetches the point by itself.
    m_Device->DrawNullGeometryIndirect(kPrimitivePoints, argumentsID, 0);
    EXPECT_EQ(Pixel(8, 8), (std::vector<int>{255, 128, 64, 255}));
    // Two pixels from the bright one in each direction, so the sprite covers it. Pixel (2, 2), six
    // away in each direction, stays black.
    EXPECT_EQ(Pixel(6, 10), (std::vector<int>{255, 128, 64, 255})) << "inside the 6-pixel sprite";
    EXPECT_EQ(Pixel(2, 2), (std::vector<int>{0, 0, 0, 255})) << "outside it";
}
} // namespace
