// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/MetalComputePipeline.h"
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace metal;

const char* const kComputeTestSource = R"(
#pragma korva_function kernel fill
layout(set = 2, binding = 0, scalar) buffer Values { uint values[]; };
layout(set = 2, binding = 1, scalar) readonly buffer Parameters { uint scale; };
void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * scale + gl_WorkGroupSize.x; }
#pragma korva_function kernel writeArguments
layout(set = 2, binding = 0, scalar) buffer Arguments { uint counter; uint counts[3]; };
void main() { counts[0] = 3u; counts[1] = 1u; counts[2] = 1u; }
#pragma korva_function kernel image
layout(set = 5, binding = 0) uniform texture2D source;
layout(set = 5, binding = 32) uniform sampler nearest;
layout(set = 5, binding = 65, rgba8) uniform writeonly image2D destination;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec4 texel = texelFetch(sampler2D(source, nearest), p, 0);
    imageStore(destination, p, texel.bgra);
}
#pragma korva_function vertex vert
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
#pragma korva_function fragment frag
layout(set = 1, binding = 0, scalar) readonly buffer Colour { vec4 colour; };
layout(location = 0) out vec4 result;
void main() { result = colour; }
)";

class MetalComputeTests : public MetalLayerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(CompileLibrary(kComputeTestSource));
    }

    Ref<ComputePipelineState> Pipeline(const char* name)
    {
        std::string error;
        Ref<Function> function = m_Library->NewFunctionWithName(name);
        Ref<ComputePipelineState> state = NewComputePipelineStateWithFunction(*m_Device, function.Get(), &error);
        EXPECT_TRUE(state) << error;
        return state;
    }

    std::vector<uint32_t> Words(const Ref<Buffer>& buffer, size_t count)
    {
        std::vector<uint32_t> words(count);
        std::memcpy(words.data(), buffer->Contents(), count * 4);
        return words;
    }
};

TEST_F(MetalComputeTests, DispatchesWriteEveryThreadWithTheGroupSizeOfTheDispatch)
{
    struct Case
    {
        Size groups;
        Size threads;
        uint32_t written; // threads that write (the rest stay zero)
    };
    const Case cases[] = {
        {{4, 1, 1}, {8, 1, 1}, 32},
        {{2, 1, 1}, {16, 1, 1}, 32},
        {{1, 1, 1}, {5, 1, 1}, 5},
        {{0, 1, 1}, {8, 1, 1}, 0}, // an empty grid dispatches nothing
    };
    Ref<ComputePipelineState> fill = Pipeline("fill");
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->MaxTotalThreadsPerThreadgroup(), 1024u);
    const uint32_t scale = 3;
    Ref<Buffer> parameters = m_Device->NewBufferWithBytes(&scale, 4, StorageMode::Shared);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        Ref<Buffer> values = m_Device->NewBuffer(40 * 4, StorageMode::Shared);
        Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
        Ref<ComputeCommandEncoder> encoder = commands->MakeComputeCommandEncoder();
        encoder->SetComputePipelineState(fill.Get());
        encoder->SetBuffer(values.Get(), 0, 0);
        encoder->SetBuffer(parameters.Get(), 0, 1);
        encoder->DispatchThreadgroups(c.groups, c.threads);
        EXPECT_EQ(encoder->DispatchCount(), 1);
        encoder->EndEncoding();
        commands->Commit();
        commands->WaitUntilCompleted();
        const std::vector<uint32_t> words = Words(values, 40);
        for (uint32_t i = 0; i < 40; ++i)
            ASSERT_EQ(words[i], i < c.written ? i * 3 + c.threads.width : 0u) << "value " << i;
    }
}

TEST_F(MetalComputeTests, RefusedPipelinesAndDispatches)
{
    std::string error;
    Ref<Function> vertex = m_Library->NewFunctionWithName("vert");
    EXPECT_FALSE(NewComputePipelineStateWithFunction(*m_Device, vertex.Get(), &error));
    EXPECT_EQ(error, "function 'vert' is not a kernel function");
    EXPECT_FALSE(NewComputePipelineStateWithFunction(*m_Device, nullptr, &error));
    EXPECT_EQ(error, "the pipeline has no compute function");

    Ref<ComputePipelineState> fill = Pipeline("fill");
    Ref<Buffer> values = m_Device->NewBuffer(16, StorageMode::Shared);
    Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
    Ref<ComputeCommandEncoder> encoder = commands->MakeComputeCommandEncoder();
    LogCapture log;
    encoder->DispatchThreadgroups({1, 1, 1}, {1, 1, 1});
    EXPECT_TRUE(log.Contains("DispatchThreadgroups: no compute pipeline state is set")) << log.Text();
    log.Clear();
    encoder->SetComputePipelineState(fill.Get());
    encoder->SetBuffer(values.Get(), 0, 0);
    encoder->DispatchThreadgroups({1, 1, 1}, {32, 32, 2});
    EXPECT_TRUE(log.Contains("32 x 32 x 2 threads per thread group do not fit kernel 'fill' (at most 1024)")) << log.Text();
    log.Clear();
    encoder->DispatchThreadgroupsWithIndirectBuffer(values.Get(), 8, {1, 1, 1});
    EXPECT_TRUE(log.Contains("12 bytes at offset 8 do not fit")) << log.Text();
    EXPECT_EQ(encoder->DispatchCount(), 0);
    encoder->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();
}

TEST_F(MetalComputeTests, AnIndirectDispatchReadsTheCountsAnEarlierDispatchWrote)
{
    Ref<ComputePipelineState> writeArguments = Pipeline("writeArguments");
    Ref<ComputePipelineState> fill = Pipeline("fill");
    const uint32_t scale = 1;
    Ref<Buffer> parameters = m_Device->NewBufferWithBytes(&scale, 4, StorageMode::Shared);
    Ref<Buffer> arguments = m_Device->NewBuffer(16, StorageMode::Shared); // counts at offset 4
    Ref<Buffer> values = m_Device->NewBuffer(16 * 4, StorageMode::Shared);
    Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
    Ref<ComputeCommandEncoder> encoder = commands->MakeComputeCommandEncoder();
    encoder->SetComputePipelineState(writeArguments.Get());
    encoder->SetBuffer(arguments.Get(), 0, 0);
    encoder->DispatchThreadgroups({1, 1, 1}, {1, 1, 1});
    encoder->SetComputePipelineState(fill.Get());
    encoder->SetBuffer(values.Get(), 0, 0);
    encoder->SetBuffer(parameters.Get(), 0, 1);
    encoder->DispatchThreadgroupsWithIndirectBuffer(arguments.Get(), 4, {4, 1, 1});
    encoder->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();
    const std::vector<uint32_t> words = Words(values, 16);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(words[i], i < 12 ? i + 4 : 0u) << "3 groups of 4 threads: value " << i;
}

TEST_F(MetalComputeTests, AKernelReadsOneTextureAndWritesAnother)
{
    TextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 4;
    Ref<Texture> source = m_Device->NewTexture(descriptor);
    Ref<Texture> destination = m_Device->NewTexture(descriptor);
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = 0xFF000000u | (i * 16) << 16 | 0x80u; // red 0x80, blue i * 16
    source->ReplaceRegion({0, 0, 4, 4}, 0, 0, texels.data(), 16);
    Ref<SamplerState> sampler = m_Device->NewSamplerState(SamplerDescriptor());
    Ref<Buffer> readback = m_Device->NewBuffer(64, StorageMode::Shared);
    Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
    Ref<ComputeCommandEncoder> encoder = commands->MakeComputeCommandEncoder();
    Ref<ComputePipelineState> image = Pipeline("image");
    encoder->SetComputePipelineState(image.Get());
    encoder->SetTexture(source.Get(), 0);
    encoder->SetSamplerState(sampler.Get(), 0);
    encoder->SetTexture(destination.Get(), 1);
    encoder->DispatchThreadgroups({2, 2, 1}, {2, 2, 1});
    encoder->EndEncoding();
    Ref<BlitCommandEncoder> blit = commands->MakeBlitCommandEncoder();
    blit->CopyFromTexture(destination.Get(), 0, 0, readback.Get(), 0, 16);
    blit->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();
    const std::vector<uint32_t> written = Words(readback, 16);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(written[i], 0xFF000000u | 0x80u << 16 | i * 16) << "red and blue exchanged: texel " << i;
}

// The secondary command buffer of the device: made and enqueued after the main one was made, but before the main
// one is enqueued at commit, so its compute write comes first and the draw of the main buffer reads it.
TEST_F(MetalComputeTests, AComputeWriteThenARenderReadOfOneBufferGivesTheWrittenValues)
{
    const char* const source = R"(
#pragma korva_function kernel colour
layout(set = 2, binding = 0, scalar) buffer Colour { vec4 colour; };
void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }
)";
    std::string error;
    Ref<Library> kernels = NewLibraryWithSource(*m_Device, source, CompileOptions(), &error);
    ASSERT_TRUE(kernels) << error;
    Ref<Function> kernel = kernels->NewFunctionWithName("colour");
    Ref<ComputePipelineState> writeColour = NewComputePipelineStateWithFunction(*m_Device, kernel.Get(), &error);
    ASSERT_TRUE(writeColour) << error;
    RenderPipelineDescriptor pipeline;
    pipeline.vertexFunction = m_Library->NewFunctionWithName("vert");
    pipeline.fragmentFunction = m_Library->NewFunctionWithName("frag");
    pipeline.hasVertexDescriptor = true;
    pipeline.vertexDescriptor.attributes[0] = {VertexFormat::Float2, 0, 0};
    pipeline.vertexDescriptor.layouts[0].stride = 8;
    pipeline.colorAttachments[0].pixelFormat = PixelFormat::RGBA8Unorm;
    Ref<RenderPipelineState> draw = NewRenderPipelineState(*m_Device, pipeline, &error);
    ASSERT_TRUE(draw) << error;

    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    Ref<Buffer> colour = m_Device->NewBufferWithBytes(red, sizeof(red), StorageMode::Private);
    const float quad[12] = {-1, -1, -1, 1, 1, -1, 1, -1, -1, 1, 1, 1};
    Ref<Buffer> vertices = m_Device->NewBufferWithBytes(quad, sizeof(quad), StorageMode::Shared);
    TextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 4;
    Ref<Texture> target = m_Device->NewTexture(descriptor);
    Ref<Buffer> readback = m_Device->NewBuffer(64, StorageMode::Shared);

    Ref<CommandBuffer> main = m_Queue->MakeCommandBuffer();
    Ref<CommandBuffer> secondary = m_Queue->MakeCommandBuffer();
    secondary->Enqueue();
    Ref<ComputeCommandEncoder> compute = secondary->MakeComputeCommandEncoder();
    compute->SetComputePipelineState(writeColour.Get());
    compute->SetBuffer(colour.Get(), 0, 0);
    compute->DispatchThreadgroups({1, 1, 1}, {1, 1, 1});
    compute->EndEncoding();

    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].loadAction = LoadAction::Clear;
    Ref<RenderCommandEncoder> render = main->MakeRenderCommandEncoder(pass);
    render->SetRenderPipelineState(draw.Get());
    render->SetVertexBuffer(vertices.Get(), 0, 0);
    render->SetFragmentBuffer(colour.Get(), 0, 0);
    render->DrawPrimitives(PrimitiveType::Triangle, 0, 6, 1);
    render->EndEncoding();
    Ref<BlitCommandEncoder> blit = main->MakeBlitCommandEncoder();
    blit->CopyFromTexture(target.Get(), 0, 0, readback.Get(), 0, 16);
    blit->EndEncoding();

    secondary->Commit();
    main->Enqueue();
    main->Commit();
    main->WaitUntilCompleted();
    EXPECT_EQ(secondary->Status(), CommandBufferStatus::Completed);
    for (uint32_t pixel : Words(readback, 16))
        ASSERT_EQ(pixel, 0xFF00FF00u) << "the draw read the compute write (green), not the initial red";
}
} // namespace
