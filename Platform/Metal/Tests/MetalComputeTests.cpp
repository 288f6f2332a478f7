// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/MetalComputePipeline.h"
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
using namespace metal;

// Compiles small shader functions at run time, runs them as dispatches or draws and compares the
// words they write into Shared buffers with values worked out on the CPU. MetalComputeTests
// compiles the first library and makes pipelines by function name. MetalStageInputTests adds a
// second library, whose functions write out the attribute they read, and helpers that turn one
// table row into a pipeline, a run and its result words. The index given to SetBuffer is the
// binding number in the shader text, so the two must change together. Refusals are checked through
// the error string or the log.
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

// Holds the library compiled from kComputeTestSource and the two helpers the compute tests share.
class MetalComputeTests : public MetalLayerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure only leaves the function it happens in. Without this macro, SetUp would
        // go on after a failed base SetUp and compile on a device that may not exist.
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(CompileLibrary(kComputeTestSource));
    }

    // Returns null after a non-fatal failure that carries the pipeline's error, so a caller that
    // goes on to use the state asserts it first.
    Ref<ComputePipelineState> Pipeline(const char* name)
    {
        std::string error;
        Ref<Function> function = m_Library->NewFunctionWithName(name);
        Ref<ComputePipelineState> state = NewComputePipelineStateWithFunction(*m_Device, function.Get(), &error);
        EXPECT_TRUE(state) << error;
        return state;
    }

    // Copies the first `count` 32-bit words out of a buffer. It must be Shared, as a Private one
    // has no contents pointer, must hold at least count * 4 bytes, and its command buffer must
    // have completed.
    std::vector<uint32_t> Words(const Ref<Buffer>& buffer, size_t count)
    {
        std::vector<uint32_t> words(count);
        std::memcpy(words.data(), buffer->Contents(), count * 4);
        return words;
    }
};

// The kernel writes i * scale + group width. One word therefore tells both which thread wrote it
// and which group size the shader saw, and that size comes from the dispatch, not from the shader
// text.
TEST_F(MetalComputeTests, DispatchesWriteEveryThreadWithTheGroupSizeOfTheDispatch)
{
    struct Case
    {
        Size groups;
        Size threads;
        uint32_t written; // threads that write (the rest stay zero)
    };
    // The first two rows reach the same 32 threads as 4 x 8 and as 2 x 16, so only the group width
    // in the values tells them apart. The third is one group of an odd size.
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
        // Eight words more than the largest grid writes, so a dispatch that runs too far is seen.
        // The zeros expected there rely on a new Shared buffer starting out zeroed.
        Ref<Buffer> values = m_Device->NewBuffer(40 * 4, StorageMode::Shared);
        Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
        Ref<ComputeCommandEncoder> encoder = commands->MakeComputeCommandEncoder();
        encoder->SetComputePipelineState(fill.Get());
        encoder->SetBuffer(values.Get(), 0, 0);
        encoder->SetBuffer(parameters.Get(), 0, 1);
        encoder->DispatchThreadgroups(c.groups, c.threads);
        // Holds for the empty grid too: it is accepted and counted although no thread runs.
        EXPECT_EQ(encoder->DispatchCount(), 1);
        encoder->EndEncoding();
        commands->Commit();
        commands->WaitUntilCompleted();
        const std::vector<uint32_t> words = Words(values, 40);
        // For value 5 the first row expects 5 * 3 + 8 = 23 and the second 5 * 3 + 16 = 31.
        for (uint32_t i = 0; i < 40; ++i)
            ASSERT_EQ(words[i], i < c.written ? i * 3 + c.threads.width : 0u) << "value " << i;
    }
}

// Pipelines are refused through a null result and the error string, dispatches through the log.
// One encoder takes all three refused dispatches, so each must leave it usable for the next call.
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
    // Comes before any pipeline is set, so the order of the calls is what makes this case.
    encoder->DispatchThreadgroups({1, 1, 1}, {1, 1, 1});
    EXPECT_TRUE(log.Contains("DispatchThreadgroups: no compute pipeline state is set")) << log.Text();
    log.Clear();
    encoder->SetComputePipelineState(fill.Get());
    encoder->SetBuffer(values.Get(), 0, 0);
    // 32 * 32 * 2 is 2048 threads, twice the limit, although no single dimension is large. The
    // limit is on the product.
    encoder->DispatchThreadgroups({1, 1, 1}, {32, 32, 2});
    EXPECT_TRUE(log.Contains("32 x 32 x 2 threads per thread group do not fit kernel 'fill' (at most 1024)")) << log.Text();
    log.Clear();
    // An indirect dispatch reads three 32-bit counts, 12 bytes. From offset 8 they would end at
    // 20, past the 16 bytes of the buffer.
    encoder->DispatchThreadgroupsWithIndirectBuffer(values.Get(), 8, {1, 1, 1});
    EXPECT_TRUE(log.Contains("12 bytes at offset 8 do not fit")) << log.Text();
    // Unlike the empty grid in the test above, a refused dispatch is not counted.
    EXPECT_EQ(encoder->DispatchCount(), 0);
    encoder->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();
}

// The group counts do not exist yet when the second dispatch is encoded. They must be read when
// the GPU gets there, and only after the first dispatch of the same encoder has written them.
TEST_F(MetalComputeTests, AnIndirectDispatchReadsTheCountsAnEarlierDispatchWrote)
{
    Ref<ComputePipelineState> writeArguments = Pipeline("writeArguments");
    Ref<ComputePipelineState> fill = Pipeline("fill");
    const uint32_t scale = 1;
    Ref<Buffer> parameters = m_Device->NewBufferWithBytes(&scale, 4, StorageMode::Shared);
    // Four words: the shader's `counter` in bytes 0 to 3, then the three counts, which is why the
    // indirect dispatch below starts at offset 4.
    Ref<Buffer> arguments = m_Device->NewBuffer(16, StorageMode::Shared); // counts at offset 4
    Ref<Buffer> values = m_Device->NewBuffer(16 * 4, StorageMode::Shared);
    Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
    Ref<ComputeCommandEncoder> encoder = commands->MakeComputeCommandEncoder();
    encoder->SetComputePipelineState(writeArguments.Get());
    encoder->SetBuffer(arguments.Get(), 0, 0);
    encoder->DispatchThreadgroups({1, 1, 1}, {1, 1, 1});
    encoder->SetComputePipelineState(fill.Get());
    // Replaces `arguments` at index 0. Without this, `fill` would write its values over the very
    // counts it is dispatched with.
    encoder->SetBuffer(values.Get(), 0, 0);
    encoder->SetBuffer(parameters.Get(), 0, 1);
    // The counts 3, 1, 1 with groups of 4 threads give 12 threads. With a scale of 1, value i
    // becomes i + 4, and the last four of the 16 words stay zero.
    encoder->DispatchThreadgroupsWithIndirectBuffer(arguments.Get(), 4, {4, 1, 1});
    encoder->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();
    const std::vector<uint32_t> words = Words(values, 16);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(words[i], i < 12 ? i + 4 : 0u) << "3 groups of 4 threads: value " << i;
}

// The kernel stores each texel with red and blue exchanged, so a plain copy of the source, or a
// destination that was never written, would not pass.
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
    // The last argument is the length of a row in bytes: 4 texels of 4 bytes.
    source->ReplaceRegion({0, 0, 4, 4}, 0, 0, texels.data(), 16);
    Ref<SamplerState> sampler = m_Device->NewSamplerState(SamplerDescriptor());
    Ref<Buffer> readback = m_Device->NewBuffer(64, StorageMode::Shared);
    Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
    Ref<ComputeCommandEncoder> encoder = commands->MakeComputeCommandEncoder();
    Ref<ComputePipelineState> image = Pipeline("image");
    encoder->SetComputePipelineState(image.Get());
    // Texture index 0 is the shader's sampled texture at binding 0, and sampler index 0 its
    // sampler at binding 32.
    encoder->SetTexture(source.Get(), 0);
    encoder->SetSamplerState(sampler.Get(), 0);
    // Texture index 1 reaches the shader as the storage image at binding 65. Textures a kernel
    // writes have a binding range of their own, apart from the sampled ones.
    encoder->SetTexture(destination.Get(), 1);
    // 2 x 2 groups of 2 x 2 threads give one thread for each of the 4 x 4 texels.
    encoder->DispatchThreadgroups({2, 2, 1}, {2, 2, 1});
    encoder->EndEncoding();
    // Recorded after the dispatch in the same command buffer, so the copy has to wait for the
    // image writes.
    Ref<BlitCommandEncoder> blit = commands->MakeBlitCommandEncoder();
    blit->CopyFromTexture(destination.Get(), 0, 0, readback.Get(), 0, 16);
    blit->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();
    const std::vector<uint32_t> written = Words(readback, 16);
    // Texel 3 goes in as 0xFF300080, blue 0x30 and red 0x80, and must come out as 0xFF800030. Red
    // is the lowest byte of the word.
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(written[i], 0xFF000000u | 0x80u << 16 | i * 16) << "red and blue exchanged: texel " << i;
}

// The secondary command buffer of the device: made and enqueued after the main one was made, but before the main
// one is enqueued at commit, so its compute write comes first and the draw of the main buffer reads it.
TEST_F(MetalComputeTests, AComputeWriteThenARenderReadOfOneBufferGivesTheWrittenValues)
{
    // Compiled into a library of its own, next to the fixture's library that supplies the vertex
    // and fragment functions of the draw.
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
    // Two floats at offset 0 of buffer index 0, which makes the stride below 8 bytes.
    pipeline.vertexDescriptor.attributes[0] = {VertexFormat::Float2, 0, 0};
    pipeline.vertexDescriptor.layouts[0].stride = 8;
    pipeline.colorAttachments[0].pixelFormat = PixelFormat::RGBA8Unorm;
    Ref<RenderPipelineState> draw = NewRenderPipelineState(*m_Device, pipeline, &error);
    ASSERT_TRUE(draw) << error;

    // The starting colour is what the draw would show if it ran before the compute write or read
    // stale memory.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    Ref<Buffer> colour = m_Device->NewBufferWithBytes(red, sizeof(red), StorageMode::Private);
    // Two triangles of three x, y pairs each, which together cover the whole target, so every
    // pixel can be checked.
    const float quad[12] = {-1, -1, -1, 1, 1, -1, 1, -1, -1, 1, 1, 1};
    Ref<Buffer> vertices = m_Device->NewBufferWithBytes(quad, sizeof(quad), StorageMode::Shared);
    TextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 4;
    Ref<Texture> target = m_Device->NewTexture(descriptor);
    Ref<Buffer> readback = m_Device->NewBuffer(64, StorageMode::Shared);

    Ref<CommandBuffer> main = m_Queue->MakeCommandBuffer();
    Ref<CommandBuffer> secondary = m_Queue->MakeCommandBuffer();
    // Takes the place ahead of `main`, which was made earlier but has no place in the queue yet.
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
    // The same buffer the kernel writes at its index 0. Each stage has its own table of indices,
    // so index 0 of the fragment stage is a separate binding.
    render->SetFragmentBuffer(colour.Get(), 0, 0);
    render->DrawPrimitives(PrimitiveType::Triangle, 0, 6, 1);
    render->EndEncoding();
    Ref<BlitCommandEncoder> blit = main->MakeBlitCommandEncoder();
    blit->CopyFromTexture(target.Get(), 0, 0, readback.Get(), 0, 16);
    blit->EndEncoding();

    // Both buffers are committed before the wait. `main` is last in the queue, so waiting for it
    // covers `secondary` as well, as the status check confirms.
    secondary->Commit();
    main->Enqueue();
    main->Commit();
    main->WaitUntilCompleted();
    EXPECT_EQ(secondary->Status(), CommandBufferStatus::Completed);
    // Bytes 00 FF 00 FF in the order red, green, blue, alpha read as the word 0xFF00FF00 on a
    // little-endian machine.
    for (uint32_t pixel : Words(readback, 16))
        ASSERT_EQ(pixel, 0xFF00FF00u) << "the draw read the compute write (green), not the initial red";
}

// Kernels reading one stage-input attribute as floats, signed or unsigned integers and writing it for their thread.
const char* const kStageInputSource = R"(
#pragma korva_function kernel readFloat
layout(location = 0) in vec4 value;
layout(set = 2, binding = 0, scalar) writeonly buffer Results { vec4 results[]; };
void main() { results[gl_GlobalInvocationID.x] = value; }
#pragma korva_function kernel readInt
layout(location = 0) in ivec4 value;
layout(set = 2, binding = 0, scalar) writeonly buffer Results { ivec4 results[]; };
void main() { results[gl_GlobalInvocationID.x] = value; }
#pragma korva_function kernel readUint
layout(location = 0) in uvec4 value;
layout(set = 2, binding = 0, scalar) writeonly buffer Results { uvec4 results[]; };
void main() { results[gl_GlobalInvocationID.x] = value; }
#pragma korva_function kernel readScalar
layout(location = 3) in float value; // a narrower global takes the first component
layout(set = 2, binding = 0, scalar) writeonly buffer Results { vec4 results[]; };
void main() { results[gl_GlobalInvocationID.x] = vec4(value, 0.0, 0.0, 0.0); }
#pragma korva_function vertex readFloatVertex
layout(location = 0) in vec4 value;
layout(set = 0, binding = 0, scalar) writeonly buffer Results { vec4 results[]; };
void main() { results[gl_VertexIndex] = value; gl_Position = vec4(0.0, 0.0, 0.0, 1.0); gl_PointSize = 1.0; }
#pragma korva_function vertex readIntVertex
layout(location = 0) in ivec4 value;
layout(set = 0, binding = 0, scalar) writeonly buffer Results { ivec4 results[]; };
void main() { results[gl_VertexIndex] = value; gl_Position = vec4(0.0, 0.0, 0.0, 1.0); gl_PointSize = 1.0; }
#pragma korva_function vertex readUintVertex
layout(location = 0) in uvec4 value;
layout(set = 0, binding = 0, scalar) writeonly buffer Results { uvec4 results[]; };
void main() { results[gl_VertexIndex] = value; gl_Position = vec4(0.0, 0.0, 0.0, 1.0); gl_PointSize = 1.0; }
#pragma korva_function fragment nothing
layout(location = 0) out vec4 result;
void main() { result = vec4(0.0); }
)";

// Gives the bit pattern of a float, for example 0x3F800000 for 1.0. The tests compare results as
// raw words, so one table can hold float and integer expectations, and the comparison is exact to
// the bit.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Tests of attributes that a kernel reads per thread, much as a vertex function reads them per
// vertex. Descriptor builds the pipeline description, Run dispatches it, and DrawPoints reads the
// same data through a vertex function for comparison. Buffer index 0 is the result, 1 the elements
// and 2 the indices.
class MetalStageInputTests : public MetalComputeTests
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MetalComputeTests::SetUp());
        std::string error;
        // Kept apart from m_Library, which stays available: one test below takes `fill` from it.
        m_Kernels = NewLibraryWithSource(*m_Device, kStageInputSource, CompileOptions(), &error);
        ASSERT_TRUE(m_Kernels) << error;
    }

    /// A descriptor for kernel `name` reading attribute `location` in `format` at `offset` of buffer index 1 with
    /// the layout `layout`; indexed layouts take their indices from buffer index 2.
    ComputePipelineDescriptor Descriptor(const char* name, VertexFormat format, uint32_t offset,
                                         const StageInputLayoutDescriptor& layout, IndexType indexType = IndexType::UInt16,
                                         uint32_t location = 0)
    {
        ComputePipelineDescriptor descriptor;
        descriptor.computeFunction = m_Kernels->NewFunctionWithName(name);
        descriptor.hasStageInput = true;
        // The 1 is the buffer index the attribute reads from, and it must match the entry of
        // `layouts` filled in on the next line.
        descriptor.stageInputDescriptor.attributes[location] = {format, offset, 1};
        descriptor.stageInputDescriptor.layouts[1] = layout;
        descriptor.stageInputDescriptor.indexType = indexType;
        descriptor.stageInputDescriptor.indexBufferIndex = 2;
        return descriptor;
    }

    /// Runs `threads` threads (one group) of `descriptor`'s pipeline over the region from `origin` of `size` with
    /// the element bytes `elements` bound at `elementOffset` and, when given, the index bytes at `indexOffset`;
    /// returns four words per thread.
    std::vector<uint32_t> Run(const ComputePipelineDescriptor& descriptor, uint32_t threads, const Origin& origin,
                              const Size& size, const std::vector<uint8_t>& elements, size_t elementOffset,
                              const std::vector<uint8_t>& indices = {}, size_t indexOffset = 0)
    {
        std::string error;
        Ref<ComputePipelineState> state = NewComputePipelineState(*m_Device, descriptor, &error);
        EXPECT_TRUE(state) << error;
        // The failure above does not stop the test. Callers check the size of the result before
        // they index it, and an empty one stops them there.
        if (!state)
            return {};
        // The bytes ahead of the elements are 0xEE, so a fetch that drops the binding offset
        // returns a pattern no case expects, rather than a plausible zero.
        std::vector<uint8_t> elementBytes(elementOffset, 0xEE);
        elementBytes.insert(elementBytes.end(), elements.begin(), elements.end());
        Ref<Buffer> elementBuffer = m_Device->NewBufferWithBytes(elementBytes.data(), elementBytes.size(), StorageMode::Shared);
        std::vector<uint8_t> indexBytes(indexOffset, 0xEE);
        indexBytes.insert(indexBytes.end(), indices.begin(), indices.end());
        // Left null for layouts that step by position, and then nothing is bound at index 2.
        Ref<Buffer> indexBuffer =
            indices.empty() ? nullptr : m_Device->NewBufferWithBytes(indexBytes.data(), indexBytes.size(), StorageMode::Shared);
        // Each thread writes one four-component vector of 16 bytes.
        Ref<Buffer> results = m_Device->NewBuffer(threads * 16, StorageMode::Shared);
        // Threads outside the region are expected to read zeros, so the results start from another
        // pattern. A thread that wrote nothing then differs from one that fetched zero.
        std::memset(results->Contents(), 0xAB, threads * 16);
        Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
        Ref<ComputeCommandEncoder> encoder = commands->MakeComputeCommandEncoder();
        encoder->SetComputePipelineState(state.Get());
        encoder->SetBuffer(results.Get(), 0, 0);
        encoder->SetBuffer(elementBuffer.Get(), elementOffset, 1);
        if (indexBuffer)
            encoder->SetBuffer(indexBuffer.Get(), indexOffset, 2);
        // The region decides which threads fetch elements and where their count starts. It is
        // separate from the number of threads dispatched below, and the two may differ.
        encoder->SetStageInRegion(origin, size);
        // One group as wide as the number of threads, so gl_GlobalInvocationID.x runs from 0 to
        // threads - 1 and picks the result slot.
        encoder->DispatchThreadgroups({1, 1, 1}, {threads, 1, 1});
        encoder->EndEncoding();
        commands->Commit();
        commands->WaitUntilCompleted();
        return Words(results, threads * 4);
    }

    /// Draws two points whose vertex function `name` reads attribute 0 in `format` from the elements of `stride`
    /// bytes in `elements` (the driver's vertex fetch) and writes it for its vertex; returns four words per vertex.
    std::vector<uint32_t> DrawPoints(const char* name, VertexFormat format, uint32_t stride, const std::vector<uint8_t>& elements)
    {
        RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = m_Kernels->NewFunctionWithName(name);
        // A fragment function that writes a constant. The results come from the buffer the vertex
        // function writes, and the pixels are never read.
        descriptor.fragmentFunction = m_Kernels->NewFunctionWithName("nothing");
        descriptor.colorAttachments[0].pixelFormat = PixelFormat::RGBA8Unorm;
        descriptor.hasVertexDescriptor = true;
        // Format, offset 0 and buffer index 1, the same index the kernels take their elements
        // from.
        descriptor.vertexDescriptor.attributes[0] = {format, 0, 1};
        descriptor.vertexDescriptor.layouts[1] = {stride, VertexStepFunction::PerVertex, 1};
        std::string error;
        Ref<RenderPipelineState> pipeline = NewRenderPipelineState(*m_Device, descriptor, &error);
        EXPECT_TRUE(pipeline) << error;
        if (!pipeline)
            return {};
        // A small target that exists only because a render pass needs an attachment.
        TextureDescriptor textureDescriptor;
        textureDescriptor.width = textureDescriptor.height = 4;
        Ref<Texture> target = m_Device->NewTexture(textureDescriptor);
        Ref<Buffer> elementBuffer = m_Device->NewBufferWithBytes(elements.data(), elements.size(), StorageMode::Shared);
        Ref<Buffer> results = m_Device->NewBuffer(2 * 16, StorageMode::Shared);
        // The same starting pattern as in Run, so results of the two stay comparable word for word
        // even where something was not written.
        std::memset(results->Contents(), 0xAB, 2 * 16);
        Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        Ref<RenderCommandEncoder> render = commands->MakeRenderCommandEncoder(pass);
        render->SetRenderPipelineState(pipeline.Get());
        // Index 0 is the storage buffer the vertex function writes to. Index 1, bound next, is
        // read only by the vertex fetch.
        render->SetVertexBuffer(results.Get(), 0, 0);
        render->SetVertexBuffer(elementBuffer.Get(), 0, 1);
        // Two points are vertices 0 and 1. Each writes the result slot of its own gl_VertexIndex,
        // in line with threads 0 and 1 in Run.
        render->DrawPrimitives(PrimitiveType::Point, 0, 2, 1);
        render->EndEncoding();
        commands->Commit();
        commands->WaitUntilCompleted();
        return Words(results, 2 * 4);
    }

    // The library compiled from kStageInputSource, null until SetUp has run.
    Ref<Library> m_Kernels;
};

// The raw bytes of the values in the machine's byte order. T is named at each call because it sets
// the width: two uint16_t values give 4 bytes, where the same literals taken as int would give 8.
template <typename T> std::vector<uint8_t> Bytes(std::initializer_list<T> values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// Runs each format over two elements, one of zero bytes and one with the values of the row.
// Components the format lacks must read as 0, and a missing w as 1, which is 1.0 for float kernels
// and the integer 1 for the others.
TEST_F(MetalStageInputTests, EachFormatIsReadWithTheMissingComponentsOfZeroZeroZeroOne)
{
    struct Case
    {
        const char* name;
        const char* kernel;
        VertexFormat format;
        std::vector<uint8_t> element; // element 1; element 0 is zero bytes
        std::array<uint32_t, 4> expected;
        uint32_t expectedZeroW; // w of element 0: 1 (float or integer) where the format has no w
    };
    // The expectations are bit patterns, so the float rows name them here while the integer rows
    // write plain numbers.
    const uint32_t one = FloatBits(1.0f), zero = 0, minusOne = FloatBits(-1.0f);
    // In half precision 0x3C00 is 1.0, 0xC100 is -2.5 and 0x3800 is 0.5. Normalized values are
    // divided by the largest positive value of their type, so signed bytes 0x81 and 0x80 give
    // -127/127 and -128/127, and the latter is clamped to -1.
    const Case cases[] = {
        {"float", "readFloat", VertexFormat::Float, Bytes<float>({1.5f}), {FloatBits(1.5f), zero, zero, one}, one},
        {"float2",
         "readFloat",
         VertexFormat::Float2,
         Bytes<float>({1.5f, -2.0f}),
         {FloatBits(1.5f), FloatBits(-2.0f), zero, one},
         one},
        {"float3",
         "readFloat",
         VertexFormat::Float3,
         Bytes<float>({1.0f, 2.0f, 3.0f}),
         {one, FloatBits(2.0f), FloatBits(3.0f), one},
         one},
        {"float4",
         "readFloat",
         VertexFormat::Float4,
         Bytes<float>({4.0f, 3.0f, 2.0f, 0.5f}),
         {FloatBits(4.0f), FloatBits(3.0f), FloatBits(2.0f), FloatBits(0.5f)},
         zero},
        {"half2", "readFloat", VertexFormat::Half2, Bytes<uint16_t>({0x3C00, 0xC100}), {one, FloatBits(-2.5f), zero, one}, one},
        {"half4",
         "readFloat",
         VertexFormat::Half4,
         Bytes<uint16_t>({0x3C00, 0xC100, 0x0000, 0x3800}),
         {one, FloatBits(-2.5f), zero, FloatBits(0.5f)},
         zero},
        {"unorm8 x4",
         "readFloat",
         VertexFormat::UChar4Normalized,
         Bytes<uint8_t>({255, 0, 255, 0}),
         {one, zero, one, zero},
         zero},
        {"snorm8 x4: -128 and -127 both -1",
         "readFloat",
         VertexFormat::Char4Normalized,
         Bytes<uint8_t>({127, 0x81, 0x80, 0}),
         {one, minusOne, minusOne, zero},
         zero},
        {"unorm16 x2", "readFloat", VertexFormat::UShort2Normalized, Bytes<uint16_t>({0xFFFF, 0}), {one, zero, zero, one}, one},
        {"snorm16 x2",
         "readFloat",
         VertexFormat::Short2Normalized,
         Bytes<uint16_t>({0x7FFF, 0x8000}),
         {one, minusOne, zero, one},
         one},
        {"uchar4", "readUint", VertexFormat::UChar4, Bytes<uint8_t>({1, 2, 200, 255}), {1, 2, 200, 255}, 0},
        {"int", "readInt", VertexFormat::Int, Bytes<int32_t>({-7}), {static_cast<uint32_t>(-7), 0, 0, 1}, 1},
        {"int4",
         "readInt",
         VertexFormat::Int4,
         Bytes<int32_t>({-1, 2, -3, 2147483647}),
         {0xFFFFFFFFu, 2, static_cast<uint32_t>(-3), 2147483647u},
         0},
        {"int2", "readInt", VertexFormat::Int2, Bytes<int32_t>({-5, 6}), {static_cast<uint32_t>(-5), 6, 0, 1}, 1},
        {"int3", "readInt", VertexFormat::Int3, Bytes<int32_t>({1, -2, 3}), {1, static_cast<uint32_t>(-2), 3, 1}, 1},
        {"uint", "readUint", VertexFormat::UInt, Bytes<uint32_t>({4000000000u}), {4000000000u, 0, 0, 1}, 1},
        {"uint3", "readUint", VertexFormat::UInt3, Bytes<uint32_t>({7, 8, 9}), {7, 8, 9, 1}, 1},
        {"uint4", "readUint", VertexFormat::UInt4, Bytes<uint32_t>({1, 2, 3, 0xFFFFFFFFu}), {1, 2, 3, 0xFFFFFFFFu}, 0},
        {"half3",
         "readFloat",
         VertexFormat::Half3,
         Bytes<uint16_t>({0x3C00, 0xC100, 0x3800}),
         {one, FloatBits(-2.5f), FloatBits(0.5f), one},
         one},
        {"unorm8 x2", "readFloat", VertexFormat::UChar2Normalized, Bytes<uint8_t>({255, 0}), {one, zero, zero, one}, one},
        {"unorm8 x3", "readFloat", VertexFormat::UChar3Normalized, Bytes<uint8_t>({0, 255, 255}), {zero, one, one, one}, one},
        {"snorm8 x2", "readFloat", VertexFormat::Char2Normalized, Bytes<uint8_t>({0x81, 127}), {minusOne, one, zero, one}, one},
        {"snorm8 x3",
         "readFloat",
         VertexFormat::Char3Normalized,
         Bytes<uint8_t>({127, 0, 0x80}),
         {one, zero, minusOne, one},
         one},
        {"unorm16 x3",
         "readFloat",
         VertexFormat::UShort3Normalized,
         Bytes<uint16_t>({0, 0xFFFF, 0xFFFF}),
         {zero, one, one, one},
         one},
        {"unorm16 x4",
         "readFloat",
         VertexFormat::UShort4Normalized,
         Bytes<uint16_t>({0xFFFF, 0, 0xFFFF, 0}),
         {one, zero, one, zero},
         zero},
        {"snorm16 x3",
         "readFloat",
         VertexFormat::Short3Normalized,
         Bytes<uint16_t>({0x8000, 0x7FFF, 0}),
         {minusOne, one, zero, one},
         one},
        {"snorm16 x4",
         "readFloat",
         VertexFormat::Short4Normalized,
         Bytes<uint16_t>({0x7FFF, 0x8001, 0, 0x7FFF}),
         {one, minusOne, zero, one},
         zero},
        {"uchar2", "readUint", VertexFormat::UChar2, Bytes<uint8_t>({7, 250}), {7, 250, 0, 1}, 1},
        {"uchar3", "readUint", VertexFormat::UChar3, Bytes<uint8_t>({1, 128, 255}), {1, 128, 255, 1}, 1},
        {"char2", "readInt", VertexFormat::Char2, Bytes<int8_t>({-1, 127}), {static_cast<uint32_t>(-1), 127, 0, 1}, 1},
        {"char3",
         "readInt",
         VertexFormat::Char3,
         Bytes<int8_t>({-128, 5, -2}),
         {static_cast<uint32_t>(-128), 5, static_cast<uint32_t>(-2), 1},
         1},
        {"char4",
         "readInt",
         VertexFormat::Char4,
         Bytes<int8_t>({-128, 127, -1, 0}),
         {static_cast<uint32_t>(-128), 127, 0xFFFFFFFFu, 0},
         0},
        {"ushort2", "readUint", VertexFormat::UShort2, Bytes<uint16_t>({40000, 1}), {40000, 1, 0, 1}, 1},
        {"ushort3", "readUint", VertexFormat::UShort3, Bytes<uint16_t>({0xFFFF, 2, 300}), {0xFFFF, 2, 300, 1}, 1},
        {"ushort4", "readUint", VertexFormat::UShort4, Bytes<uint16_t>({1, 2, 3, 0xFFFF}), {1, 2, 3, 0xFFFF}, 0},
        {"short2", "readInt", VertexFormat::Short2, Bytes<int16_t>({-2, 32767}), {static_cast<uint32_t>(-2), 32767, 0, 1}, 1},
        {"short3",
         "readInt",
         VertexFormat::Short3,
         Bytes<int16_t>({-32768, 4, -5}),
         {static_cast<uint32_t>(-32768), 4, static_cast<uint32_t>(-5), 1},
         1},
        {"short4",
         "readInt",
         VertexFormat::Short4,
         Bytes<int16_t>({1, -1, 1000, -1000}),
         {1, 0xFFFFFFFFu, 1000, static_cast<uint32_t>(-1000)},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The elements are packed without padding, so a three-byte format has a stride of 3 and
        // its second element starts at byte 3, off any four-byte boundary.
        const uint32_t stride = static_cast<uint32_t>(c.element.size());
        // Element 0 is left as zeros. Its w then shows whether a value of 1 comes from the
        // default, or the zero was really read from a format that has a w.
        std::vector<uint8_t> elements(stride, 0);
        elements.insert(elements.end(), c.element.begin(), c.element.end());
        // Two threads over a region two wide with a step rate of 1: thread 0 reads element 0 and
        // thread 1 reads element 1.
        const std::vector<uint32_t> words =
            Run(Descriptor(c.kernel, c.format, 0, {stride, StageInputStepFunction::ThreadPositionInGridX, 1}), 2, {}, {2, 1, 1},
                elements, 0);
        // Two threads of four words each. An empty result from a failed pipeline stops here,
        // before it is indexed.
        ASSERT_EQ(words.size(), 8u);
        // Words 4 to 7 belong to thread 1, which read the element of the row.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(words[4 + i], c.expected[i]) << "component " << i;
        EXPECT_EQ(words[3], c.expectedZeroW) << "element 0: zeros, with a missing w of 1";
        // The vertex stage fetching the same elements through the driver reads the same values.
        EXPECT_EQ(DrawPoints((std::string(c.kernel) + "Vertex").c_str(), c.format, stride, elements), words) << "vertex fetch";
    }
}

// Follows one thread position through the whole lookup: subtract the region's origin, divide by
// the step rate, go through the index buffer if the layout is indexed, then read the element.
// Threads outside the region read zeros.
TEST_F(MetalStageInputTests, StepFunctionsRegionsAndOffsetsPickTheElements)
{
    struct Case
    {
        const char* name;
        StageInputLayoutDescriptor layout;
        IndexType indexType;
        std::vector<uint8_t> indices;
        size_t elementOffset, indexOffset;
        Origin origin;
        Size size;
        std::vector<float> expected; // the x each of five threads reads
    };
    using Step = StageInputStepFunction;
    // With a step rate of 2, thread 3 reads element 3 / 2 = 1 and gets 11. With a region two wide
    // from x 2, threads 2 and 3 read elements 0 and 1, and thread 4 is outside again. With indices
    // 3, 1, 4, 0, 2 and a region from x 1, thread 1 is position 0, takes index 3 and reads 13.
    const Case cases[] = {
        {"by thread position",
         {4, Step::ThreadPositionInGridX, 1},
         IndexType::UInt16,
         {},
         0,
         0,
         {},
         {5, 1, 1},
         {10, 11, 12, 13, 14}},
        {"a region from x 2: positions count from it, threads before and after it read zeros",
         {4, Step::ThreadPositionInGridX, 1},
         IndexType::UInt16,
         {},
         0,
         0,
         {2, 0, 0},
         {2, 1, 1},
         {0, 0, 10, 11, 0}},
        {"a region in y the threads are outside of",
         {4, Step::ThreadPositionInGridX, 1},
         IndexType::UInt16,
         {},
         0,
         0,
         {0, 1, 0},
         {5, 1, 1},
         {0, 0, 0, 0, 0}},
        {"a step rate of 2",
         {4, Step::ThreadPositionInGridX, 2},
         IndexType::UInt16,
         {},
         0,
         0,
         {},
         {5, 1, 1},
         {10, 10, 11, 11, 12}},
        {"16-bit indices",
         {4, Step::ThreadPositionInGridXIndexed, 1},
         IndexType::UInt16,
         Bytes<uint16_t>({3, 1, 4, 0, 2}),
         0,
         0,
         {},
         {5, 1, 1},
         {13, 11, 14, 10, 12}},
        {"32-bit indices",
         {4, Step::ThreadPositionInGridXIndexed, 1},
         IndexType::UInt32,
         Bytes<uint32_t>({4, 4, 0, 1, 3}),
         0,
         0,
         {},
         {5, 1, 1},
         {14, 14, 10, 11, 13}},
        {"indices from a region origin: position 0 is the first index",
         {4, Step::ThreadPositionInGridXIndexed, 1},
         IndexType::UInt16,
         Bytes<uint16_t>({3, 1, 4, 0, 2}),
         0,
         0,
         {1, 0, 0},
         {4, 1, 1},
         {0, 13, 11, 14, 10}},
        {"constant (stride 16): element 0 for every thread",
         {16, Step::Constant, 0},
         IndexType::UInt16,
         {},
         0,
         0,
         {},
         {5, 1, 1},
         {10, 10, 10, 10, 10}},
        {"elements at byte 4 and 16-bit indices at byte 6, off the driver's binding step",
         {4, Step::ThreadPositionInGridXIndexed, 1},
         IndexType::UInt16,
         Bytes<uint16_t>({3, 1, 4, 0, 2}),
         4,
         6,
         {},
         {5, 1, 1},
         {13, 11, 14, 10, 12}},
        {"32-bit indices at byte 20, elements at byte 36",
         {4, Step::ThreadPositionInGridXIndexed, 1},
         IndexType::UInt32,
         Bytes<uint32_t>({2, 0, 1, 4, 3}),
         36,
         20,
         {},
         {5, 1, 1},
         {12, 10, 11, 14, 13}},
    };
    // Element e holds 10 + e, so each result names the element that was read, and none can be
    // mistaken for the zero of a thread outside the region.
    const std::vector<uint8_t> elements = Bytes<float>({10, 11, 12, 13, 14});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // `readScalar` declares its input at location 3, so the attribute is described there, and
        // a lookup that assumed location 0 would fail.
        const std::vector<uint32_t> words = Run(Descriptor("readScalar", VertexFormat::Float, 0, c.layout, c.indexType, 3), 5,
                                                c.origin, c.size, elements, c.elementOffset, c.indices, c.indexOffset);
        ASSERT_EQ(words.size(), 20u);
        // Only the first of a thread's four words carries the fetched value. The kernel sets the
        // others to zero.
        for (int thread = 0; thread < 5; ++thread)
            EXPECT_EQ(words[thread * 4], FloatBits(c.expected[thread])) << "thread " << thread;
    }
}

// Each description is wrong in one point only, so the exact error text shows which check refused
// it.
TEST_F(MetalStageInputTests, StageInputTheLayerCannotFetchIsRefused)
{
    struct Case
    {
        const char* name;
        ComputePipelineDescriptor descriptor;
        const char* expectedError;
    };
    // hasStageInput is left unset, as by a caller who did not know that the kernel reads an
    // attribute.
    ComputePipelineDescriptor plain;
    plain.computeFunction = m_Kernels->NewFunctionWithName("readFloat");
    // The attribute is described at location 1, while the kernel reads location 0.
    ComputePipelineDescriptor noAttribute = Descriptor("readFloat", VertexFormat::Float, 0, {4}, IndexType::UInt16, 1);
    // An empty layout counts as none: the attribute still points at buffer index 1, but nothing
    // describes its elements.
    ComputePipelineDescriptor noLayout = Descriptor("readFloat", VertexFormat::Float, 0, {});
    ComputePipelineDescriptor indexOutside =
        Descriptor("readFloat", VertexFormat::Float, 0, {4, StageInputStepFunction::ThreadPositionInGridXIndexed});
    // The first value past the table of 31 buffer indices. The indexed step function makes the
    // index buffer matter here.
    indexOutside.stageInputDescriptor.indexBufferIndex = 31;
    const Case cases[] = {
        {"no stage-input description", plain,
         "kernel 'readFloat' reads stage input, but the pipeline has no stage-input description"},
        {"no attribute at the input's location", noAttribute,
         "kernel 'readFloat': stage input 'value' (location 0) has no attribute in the stage-input description"},
        {"no layout at the attribute's buffer", noLayout,
         "kernel 'readFloat': stage input 'value' (location 0) reads buffer index 1, which has no layout"},
        {"an index buffer index outside the table", indexOutside,
         "kernel 'readFloat': the index buffer index 31 is outside 0..30"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(NewComputePipelineState(*m_Device, c.descriptor, &error));
        EXPECT_EQ(error, c.expectedError);
    }
    // A kernel without stage input ignores a description.
    ComputePipelineDescriptor fill = Descriptor("readFloat", VertexFormat::Float, 0, {4});
    // Keeps the description and swaps in a kernel without stage-input variables, which must still
    // give a pipeline.
    fill.computeFunction = m_Library->NewFunctionWithName("fill");
    std::string error;
    EXPECT_TRUE(NewComputePipelineState(*m_Device, fill, &error)) << error;

    // A dispatch without the buffer the stage input reads from is refused.
    Ref<ComputePipelineState> state =
        NewComputePipelineState(*m_Device, Descriptor("readFloat", VertexFormat::Float, 0, {4}), &error);
    ASSERT_TRUE(state) << error;
    Ref<Buffer> results = m_Device->NewBuffer(16, StorageMode::Shared);
    Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
    Ref<ComputeCommandEncoder> encoder = commands->MakeComputeCommandEncoder();
    encoder->SetComputePipelineState(state.Get());
    // Binds the results only. Index 1 is left empty on purpose, which cannot be known when the
    // pipeline is made and so has to be found at the dispatch.
    encoder->SetBuffer(results.Get(), 0, 0);
    LogCapture log;
    encoder->DispatchThreadgroups({1, 1, 1}, {1, 1, 1});
    EXPECT_TRUE(log.Contains("DispatchThreadgroups: no buffer at index 1, which kernel 'readFloat' reads stage input from"))
        << log.Text();
    // The refused dispatch is not counted, and the command buffer still commits and completes
    // without it.
    EXPECT_EQ(encoder->DispatchCount(), 0);
    encoder->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();
}

// Stage-input declarations are checked when the library is made, before any pipeline exists. One
// bad line means no library, and the error starts with the function and the line.
TEST_F(MetalStageInputTests, MalformedStageInputLinesFailTheLibraryWithTheirLine)
{
    struct Case
    {
        const char* name;
        const char* source;
        const char* expectedError;
    };
    const Case cases[] = {
        {"a type the fetch cannot fill", "#pragma korva_function kernel k\nlayout(location = 0) in mat4 value;\nvoid main() {}\n",
         "k:2: stage input 'value': a location 0..30 and a type of float, int or uint scalars or vectors\n"},
        {"a location beyond 30", "#pragma korva_function kernel k\n\nlayout(location = 31) in vec4 value;\nvoid main() {}\n",
         "k:3: stage input 'value': a location 0..30 and a type of float, int or uint scalars or vectors\n"},
        {"one location twice",
         "#pragma korva_function kernel k\nlayout(location = 1) in vec4 a;\nlayout(location = 1) in vec4 b;\nvoid main() {}\n",
         "k:3: stage input 'b': location 1 is taken\n"},
        {"not the declaration form", "#pragma korva_function kernel k\nlayout(location = 0) in vec4 a, b;\nvoid main() {}\n",
         "k:2: a stage-input line is 'layout(location = L) in TYPE name;'\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(NewLibraryWithSource(*m_Device, c.source, CompileOptions(), &error));
        EXPECT_EQ(error, c.expectedError);
    }
    // The counterpart to the refused sources: a well-formed declaration at location 3 is reported
    // as that location, not as the first free one.
    std::vector<uint32_t> locations = m_Kernels->NewFunctionWithName("readScalar")->InputLocations();
    EXPECT_EQ(locations, std::vector<uint32_t>{3}) << "a kernel's input locations are its stage input's";
}
} // namespace
