// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Parallel render encoders: sub-encoders of one pass, encoded on several threads, whose commands run in the order
// the sub-encoders were made.
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Testing/LogCapture.h"

namespace
{
using namespace metal;

// A full-screen triangle in the colour of fragment buffer 0.
const char* const kParallelTestSource = R"(
#pragma korva_function vertex vert
void main()
{
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
#pragma korva_function fragment fill
layout(set = 1, binding = 0) readonly buffer Fill { vec4 colour; } fill;
layout(location = 0) out vec4 result;
void main() { result = fill.colour; }
)";

// RGBA8 texels read as little-endian words: red is the lowest byte and alpha the highest, so
// opaque red is 0xFF0000FF.
constexpr uint32_t kPassBlack = 0xFF000000u;
constexpr uint32_t kPassRed = 0xFF0000FFu;
constexpr uint32_t kPassGreen = 0xFF00FF00u;
constexpr uint32_t kPassBlue = 0xFFFF0000u;

class MetalParallelRenderTests : public MetalLayerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MetalLayerTest::SetUp());
        // Has to come before PipelineDescriptor, which looks its functions up in m_Library.
        ASSERT_NO_FATAL_FAILURE(CompileLibrary(kParallelTestSource));
        std::string error;
        m_Pipeline = NewRenderPipelineState(*m_Device, PipelineDescriptor("vert", "fill"), &error);
        ASSERT_TRUE(m_Pipeline) << error;
        TextureDescriptor descriptor;
        descriptor.width = descriptor.height = 4;
        m_Target = m_Device->NewTexture(descriptor);
        // Tests edit this descriptor freely: the fixture object is made anew for each test, so no
        // change reaches the next one.
        m_Pass.colorAttachments[0].texture = m_Target;
        m_Pass.colorAttachments[0].loadAction = LoadAction::Clear;
        m_Pass.colorAttachments[0].clearColor = {0.0, 0.0, 0.0, 1.0};
    }

    /// Fills `scissor` of the pass with `rgba` (through `pipeline`, by default the single-sampled one).
    void Fill(RenderCommandEncoder& encoder, const float (&rgba)[4], ScissorRect scissor = {0, 0, 4, 4},
              RenderPipelineState* pipeline = nullptr)
    {
        // Several threads call this at once, so it changes nothing but the encoder it was given;
        // the device and the pipeline are shared. The parameter is a reference to an array, which
        // makes sizeof give 16 bytes and not the size of a pointer. The local reference ends with
        // the call, before the draw has run, so the encoding side has to keep the buffer alive.
        Ref<Buffer> colour = m_Device->NewBufferWithBytes(rgba, sizeof(rgba), StorageMode::Shared);
        encoder.SetRenderPipelineState(pipeline != nullptr ? pipeline : m_Pipeline.Get());
        encoder.SetFragmentBuffer(colour.Get(), 0, 0);
        // The triangle covers the whole target; the scissor alone (x, y, width, height) decides
        // which pixels change. {0, 0, 4, 2} is the two top rows.
        encoder.SetScissorRect(scissor);
        // No vertex buffer is needed: indices 0, 1 and 2 give the corners (-1, -1), (3, -1) and
        // (-1, 3), which enclose the target.
        encoder.DrawPrimitives(PrimitiveType::Triangle, 0, 3, 1);
    }

    Ref<RenderPipelineState> m_Pipeline;
    // What the tests read back: the colour target itself, or the resolve texture when the pass is
    // multisampled.
    Ref<Texture> m_Target;
    RenderPassDescriptor m_Pass;
};

constexpr float kPassRedFill[4] = {1, 0, 0, 1};
constexpr float kPassGreenFill[4] = {0, 1, 0, 1};
constexpr float kPassBlueFill[4] = {0, 0, 1, 1};

TEST_F(MetalParallelRenderTests, SubEncodersRunInTheOrderTheyWereMadeWhateverThreadEncodesThem)
{
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<ParallelRenderCommandEncoder> parallel = buffer->MakeParallelRenderCommandEncoder(m_Pass);
    ASSERT_TRUE(parallel);
    // These three calls fix the order of drawing: red below, green over it, blue on top. They are
    // made on this thread before any other starts.
    Ref<RenderCommandEncoder> whole = parallel->MakeRenderCommandEncoder();
    Ref<RenderCommandEncoder> left = parallel->MakeRenderCommandEncoder();
    Ref<RenderCommandEncoder> top = parallel->MakeRenderCommandEncoder();
    ASSERT_TRUE(whole && left && top);
    // Encoded and ended last made first, on threads of their own; the middle two at once.
    std::thread(
        [&]
        {
            // Blue is finished before the other two begin. If commands ran in the order of
            // encoding, red would cover it.
            Fill(*top, kPassBlueFill, {0, 0, 4, 2});
            top->EndEncoding();
        })
        .join();
    std::thread wholeThread(
        [&]
        {
            Fill(*whole, kPassRedFill);
            whole->EndEncoding();
        });
    std::thread leftThread(
        [&]
        {
            Fill(*left, kPassGreenFill, {0, 0, 2, 4});
            left->EndEncoding();
        });
    // Both threads must be done before the parent ends, since a sub-encoder still open at that
    // point is left out of the pass.
    wholeThread.join();
    leftThread.join();
    parallel->EndEncoding();
    const std::vector<uint32_t> pixels = ReadBack<uint32_t>(*buffer, m_Target.Get());
    EXPECT_EQ(pixels[0], kPassBlue) << "top left: the last sub-encoder drew over both others";
    EXPECT_EQ(pixels[3], kPassBlue);
    EXPECT_EQ(pixels[3 * 4 + 0], kPassGreen) << "bottom left: the second drew over the first";
    EXPECT_EQ(pixels[3 * 4 + 3], kPassRed) << "bottom right: only the first drew";
}

TEST_F(MetalParallelRenderTests, ThePassLoadsBeforeTheFirstAndStoresAfterTheLast)
{
    // Without sub-encoders the pass still clears.
    {
        // Green instead of the fixture's black, so that the second half of the test can tell
        // loaded texels from a clear.
        m_Pass.colorAttachments[0].clearColor = {0.0, 1.0, 0.0, 1.0};
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        Ref<ParallelRenderCommandEncoder> parallel = buffer->MakeParallelRenderCommandEncoder(m_Pass);
        ASSERT_TRUE(parallel);
        // Ending a parallel encoder that has no sub-encoders is no error, so nothing may be
        // logged.
        LogCapture log;
        parallel->EndEncoding();
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(ReadBack<uint32_t>(*buffer, m_Target.Get()), std::vector<uint32_t>(16, kPassGreen));
    }
    // A later pass that loads, with the store action decided at the end: the first sub-encoder sees the loaded
    // texels, the clear of the pass is not repeated before the second.
    m_Pass.colorAttachments[0].loadAction = LoadAction::Load;
    // Unknown puts the decision off; SetColorStoreAction has to settle it before the parallel
    // encoder ends.
    m_Pass.colorAttachments[0].storeAction = StoreAction::Unknown;
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<ParallelRenderCommandEncoder> parallel = buffer->MakeParallelRenderCommandEncoder(m_Pass);
    ASSERT_TRUE(parallel);
    Ref<RenderCommandEncoder> first = parallel->MakeRenderCommandEncoder();
    Ref<RenderCommandEncoder> second = parallel->MakeRenderCommandEncoder();
    Fill(*first, kPassRedFill, {0, 0, 1, 1});
    first->EndEncoding();
    Fill(*second, kPassBlueFill, {3, 3, 1, 1});
    second->EndEncoding();
    parallel->SetColorStoreAction(StoreAction::Store, 0);
    parallel->EndEncoding();
    const std::vector<uint32_t> pixels = ReadBack<uint32_t>(*buffer, m_Target.Get());
    EXPECT_EQ(pixels[0], kPassRed);
    EXPECT_EQ(pixels[15], kPassBlue);
    // Texel 5 is (1, 1), which neither scissor touches: its green comes from the earlier pass. Red
    // at (0, 0) also shows that starting the second sub-encoder did not load again over the first
    // one's work.
    EXPECT_EQ(pixels[5], kPassGreen);
}

TEST_F(MetalParallelRenderTests, AResolvingPassResolvesWhatEverySubEncoderDrew)
{
    RenderPipelineDescriptor pipelineDescriptor = PipelineDescriptor("vert", "fill");
    // Has to equal the target's sample count; the fixture's pipeline is single-sampled, so Fill is
    // handed this one instead.
    pipelineDescriptor.sampleCount = 4;
    std::string error;
    Ref<RenderPipelineState> multisampled = NewRenderPipelineState(*m_Device, pipelineDescriptor, &error);
    ASSERT_TRUE(multisampled) << error;
    TextureDescriptor samples;
    samples.textureType = TextureType::Type2DMultisample;
    samples.width = samples.height = 4;
    samples.sampleCount = 4;
    Ref<Texture> target = m_Device->NewTexture(samples);
    ASSERT_TRUE(target);
    m_Pass.colorAttachments[0].texture = target;
    m_Pass.colorAttachments[0].storeAction = StoreAction::MultisampleResolve;
    // The samples are drawn into `target`, but the test reads m_Target, so it sees only what the
    // resolve wrote.
    m_Pass.colorAttachments[0].resolveTexture = m_Target;
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<ParallelRenderCommandEncoder> parallel = buffer->MakeParallelRenderCommandEncoder(m_Pass);
    ASSERT_TRUE(parallel);
    // Pointers to whole arrays of four floats: Fill takes a reference to such an array and would
    // not accept a plain float pointer.
    const float(*fills[2])[4] = {&kPassRedFill, &kPassBlueFill};
    for (uint32_t half = 0; half < 2; ++half)
    {
        Ref<RenderCommandEncoder> encoder = parallel->MakeRenderCommandEncoder();
        // Half 0 fills columns 0 and 1, half 1 columns 2 and 3. Texels 4 and 7 are the outer
        // columns of row 1, one from each half.
        Fill(*encoder, *fills[half], {2 * half, 0, 2, 4}, multisampled.Get());
        encoder->EndEncoding();
    }
    parallel->EndEncoding();
    const std::vector<uint32_t> pixels = ReadBack<uint32_t>(*buffer, m_Target.Get());
    EXPECT_EQ(pixels[4], kPassRed) << "the first sub-encoder's samples are kept for the resolve";
    EXPECT_EQ(pixels[7], kPassBlue);
}

TEST_F(MetalParallelRenderTests, ASubEncoderNotEndedIsLeftOutWithAnError)
{
    m_Pass.colorAttachments[0].clearColor = {0.0, 0.0, 0.0, 1.0};
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<ParallelRenderCommandEncoder> parallel = buffer->MakeParallelRenderCommandEncoder(m_Pass);
    ASSERT_TRUE(parallel);
    Ref<RenderCommandEncoder> ended = parallel->MakeRenderCommandEncoder();
    Ref<RenderCommandEncoder> open = parallel->MakeRenderCommandEncoder();
    Fill(*ended, kPassRedFill, {0, 0, 2, 4});
    ended->EndEncoding();
    // Blue over the whole target: if these commands ran, both texels checked at the end would be
    // blue.
    Fill(*open, kPassBlueFill);
    {
        LogCapture log;
        EXPECT_FALSE(buffer->MakeBlitCommandEncoder()) << "the parallel encoder is the open one";
        EXPECT_TRUE(log.Contains("already has an open encoder")) << log.Text();
    }
    {
        LogCapture log;
        parallel->EndEncoding();
        // Sub-encoders are numbered from 0 in the order they were made: `ended` is 0 and `open` is
        // 1.
        EXPECT_TRUE(log.Contains("EndEncoding: render encoder 1 of the parallel render encoder was not ended")) << log.Text();
    }
    {
        LogCapture log;
        EXPECT_FALSE(parallel->MakeRenderCommandEncoder());
        EXPECT_TRUE(log.Contains("MakeRenderCommandEncoder: the parallel render encoder was already ended")) << log.Text();
    }
    // ReadBack opens a blit encoder on the same buffer, so this also shows that the failed
    // sub-encoder did not block the command buffer.
    const std::vector<uint32_t> pixels = ReadBack<uint32_t>(*buffer, m_Target.Get());
    EXPECT_EQ(pixels[0], kPassRed);
    EXPECT_EQ(pixels[3], kPassBlack) << "the commands of the encoder left open are not run";
}

TEST_F(MetalParallelRenderTests, APassWithoutAttachmentsIsRefusedAsForOneEncoder)
{
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    LogCapture log;
    EXPECT_FALSE(buffer->MakeParallelRenderCommandEncoder(RenderPassDescriptor()));
    EXPECT_TRUE(log.Contains("the pass has no attachment")) << log.Text();
    EXPECT_TRUE(buffer->MakeBlitCommandEncoder()) << "a refused pass leaves no encoder open";
}
} // namespace
