// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalCompute.h"

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Compute buffers are bound from their first byte: kernels see the 4-byte hidden counter in front of the data.
const char* const kFillKernel = R"(#pragma korva_function kernel computeMain
layout(set = 2, binding = 0, scalar) buffer Values { uint counter; uint values[]; };
layout(set = 2, binding = 1, scalar) readonly buffer Constants { uint scale; uint bias; };
void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * scale + bias; }
)";

// Writes the group counts {3, 1, 1} of an indirect dispatch after the counter of its buffer.
const char* const kArgumentsKernel = R"(#pragma korva_function kernel computeMain
layout(set = 2, binding = 0, scalar) buffer Arguments { uint counter; uint counts[3]; };
void main() { counts[0] = 3u; counts[1] = 1u; counts[2] = 1u; }
)";

// Reads texture slot 0 and writes slot 1 with red and blue exchanged.
const char* const kSwapKernel = R"(#pragma korva_function kernel computeMain
layout(set = 5, binding = 0) uniform texture2D source;
layout(set = 5, binding = 32) uniform sampler nearest;
layout(set = 5, binding = 65, rgba8) uniform writeonly image2D destination;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(destination, p, texelFetch(sampler2D(source, nearest), p, 0).bgra);
}
)";

// Builds the blob that CreateComputeProgram takes: the source text without a terminating zero,
// then the threadgroup size as three 32-bit words in host byte order. The blob is therefore always
// 12 bytes longer than the source.
std::vector<uint8_t> MakeComputeBlob(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
{
    std::vector<uint8_t> blob(source.begin(), source.end());
    const uint32_t threads[3] = {x, y, z};
    const auto* bytes = reinterpret_cast<const uint8_t*>(threads);
    blob.insert(blob.end(), bytes, bytes + sizeof(threads));
    return blob;
}

// Adds compute helpers to the device fixture. A test makes its buffers and programs, calls
// PrepareDispatch, dispatches, and reads the result with ReadComputeBuffer. Objects made through
// MakeProgram and MakeComputeBuffer belong to the fixture, which releases them while the device
// still exists; a test that destroys one itself has to take it off the list.
class MetalComputeTests : public MetalDeviceTest
{
protected:
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        // The loop variable is a reference because DestroyComputeProgram takes the caller's
        // pointer itself and sets it to null.
        for (ComputeProgram*& program : m_Programs)
            m_Device->DestroyComputeProgram(program);
        // The base class comes last, since the deletions above still need m_Device.
        MetalDeviceTest::TearDown();
    }

    ComputeProgram* MakeProgram(const std::string& source, uint32_t threads)
    {
        const std::vector<uint8_t> blob = MakeComputeBlob(source, threads, 1, 1);
        ComputeProgram* program = m_Device->CreateComputeProgram(blob.data(), blob.size());
        // A failed creation is not recorded, so TearDown sees real programs only; the null goes
        // back to the test, which has to check it.
        if (program != nullptr)
            m_Programs.push_back(program);
        return program;
    }

    /// A compute buffer of `size` bytes under `id` (no counter).
    void MakeComputeBuffer(uint32_t id, uint64_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = 0x4;
        desc.computeBufferID = id;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc);
        // No initial data is given. The tests count on the contents reading as zero, as they
        // expect 0 in words that no thread has written.
        m_Device->InitializeBuffer(buffer, nullptr, 0);
        m_Buffers.push_back(buffer);
    }

    /// SetComputeProgram, constants {scale, bias} at bind index 1 and compute buffer `output` as random-write
    /// buffer 0.
    void PrepareDispatch(ComputeProgram* program, uint32_t output, uint32_t scale, uint32_t bias)
    {
        m_Device->SetComputeProgram(program);
        const uint32_t constants[2] = {scale, bias};
        // Describes one constant buffer with ID 0, whose 8 bytes start at offset 0 of the data.
        // Bind index 1 has to match the binding of Constants in kFillKernel, as bind point 0 below
        // has to match Values.
        const uint32_t offsets[1] = {0};
        const uint32_t sizes[1] = {sizeof(constants)};
        const int32_t bindings[1] = {1};
        const uint32_t ids[1] = {0};
        m_Device->UpdateComputeConstantBuffers(1, ids, 1, reinterpret_cast<const uint8_t*>(constants), sizeof(constants), offsets,
                                               sizes, bindings);
        ComputeShaderKernelState state;
        state.randomWriteCount = 1;
        state.randomWriteBufferIDs[0] = output;
        state.randomWriteBindings[0].bindPoint = 0;
        // The state is a local variable, filled completely before this call. The dispatch itself
        // is left to the caller, so direct and indirect dispatches share this preparation.
        m_Device->UpdateComputeResources(&state);
    }

    std::vector<uint32_t> ReadComputeBuffer(uint32_t id, size_t words)
    {
        // The pattern differs from any value the tests expect, so a word the read-back fails to
        // fill cannot pass for a zero in the buffer.
        std::vector<uint32_t> values(words, 0xDEADBEEFu);
        // Offset 0 is the first word after the hidden counter: what a kernel stores in values[0]
        // arrives as element 0.
        m_Device->GetComputeBufferData(ComputeBufferID{id}, values.data(), words * 4, 0);
        return values;
    }

    std::vector<GfxBuffer*> m_Buffers;
    std::vector<ComputeProgram*> m_Programs;
};

TEST_F(MetalComputeTests, ProgramCreationMessages)
{
    struct Case
    {
        std::string source;
        uint32_t threads[3];
        size_t truncateTo; // 0: the whole blob
        const char* name;
        bool created;
        const char* message;
    };
    // Creation fails for a missing computeMain, for source that does not compile and for a blob of
    // 8 bytes, which is shorter than the 12 bytes of thread counts alone. Too large a threadgroup
    // is merely reported: 32 * 32 * 2 = 2048 exceeds 1024, yet the program is still created.
    const Case cases[] = {
        {kFillKernel, {8, 1, 1}, 0, "Fill", true, ""},
        {"#pragma korva_function kernel otherMain\nvoid main() {}\n",
         {8, 1, 1},
         0,
         "Other",
         false,
         "Metal: Failed to get shader entry point\n"},
        {kFillKernel,
         {32, 32, 2},
         0,
         "Big",
         true,
         "Metal: Compute shader (Big) has 2048 threads in a threadgroup which is more than the supported max of 1024 in this "
         "device\n"},
        {"#pragma korva_function kernel computeMain\nvoid main() { undefined_call(); }\n",
         {1, 1, 1},
         0,
         "Broken",
         false,
         "Metal: Failed to create compute library\n"},
        {kFillKernel, {1, 1, 1}, 8, "Short", false, "Metal: Failed to create compute library\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blob = MakeComputeBlob(c.source, c.threads[0], c.threads[1], c.threads[2]);
        if (c.truncateTo != 0)
            blob.resize(c.truncateTo);
        LogCapture log;
        MetalComputeProgram* program = m_Device->CreateComputeProgramNamed(blob.data(), blob.size(), c.name);
        EXPECT_EQ(program != nullptr, c.created);
        // The compiler's own wording is not fixed by the test. Just the offending identifier and
        // the exact tail of the log are compared here; the other cases compare the complete log.
        if (c.source.find("undefined_call") != std::string::npos)
        {
            // As for render programs: the compiler's text, an empty reason and the source come first.
            const std::string text = log.Text();
            EXPECT_NE(text.find("undefined_call"), std::string::npos) << text;
            EXPECT_TRUE(text.ends_with("\n\n\n" + c.source + c.message)) << text;
        }
        else
            EXPECT_EQ(log.Text(), c.message);
        if (program != nullptr)
        {
            EXPECT_EQ(program->threadGroupSize[0], c.threads[0]);
            EXPECT_EQ(program->threadGroupSize[2], c.threads[2]);
            EXPECT_EQ(program->pipeline->ComputeFunction()->Label(), c.name);
            // DestroyComputeProgram needs a modifiable ComputeProgram pointer, hence the named
            // variable instead of a cast in the call. The program is not in m_Programs, so it must
            // be destroyed here.
            auto* handle = reinterpret_cast<ComputeProgram*>(program);
            m_Device->DestroyComputeProgram(handle);
            EXPECT_EQ(handle, nullptr);
        }
    }
}

TEST_F(MetalComputeTests, DestroyingAProgramErasesItsPipelineAndANewProgramBuildsAnother)
{
    ComputeProgram* first = MakeProgram(kFillKernel, 8);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_Device->GetComputePipelineCount(), 1u);
    // Holding a reference keeps the first pipeline alive after its program is destroyed. Without
    // it the second pipeline could be allocated at the same address, and the final comparison
    // would fail by chance.
    const metal::Ref<metal::ComputePipelineState> kept = reinterpret_cast<MetalComputeProgram*>(first)->pipeline;
    m_Device->DestroyComputeProgram(m_Programs.back());
    // Takes the destroyed program off the list, so that TearDown does not handle it again.
    m_Programs.pop_back();
    EXPECT_EQ(m_Device->GetComputePipelineCount(), 0u);
    ComputeProgram* second = MakeProgram(kFillKernel, 8);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_Device->GetComputePipelineCount(), 1u);
    EXPECT_NE(reinterpret_cast<MetalComputeProgram*>(second)->pipeline.Get(), kept.Get());
}

TEST_F(MetalComputeTests, RandomWriteTargets)
{
    LogCapture log;
    // Index 8 and index -1 are both refused with a message and leave no target active, whether the
    // target is a buffer or a texture.
    m_Device->SetRandomWriteTargetBuffer(8, ComputeBufferID{5});
    m_Device->SetRandomWriteTargetTexture(-1, TextureID{5});
    EXPECT_EQ(log.Messages(), "Random write target index out of bounds\nRandom write target index out of bounds\n");
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
    m_Device->SetRandomWriteTargetTexture(3, TextureID{9});
    // A slot holds one target at a time: setting a buffer in slot 3 clears the texture set just
    // before, whose ID goes back to 0.
    m_Device->SetRandomWriteTargetBuffer(3, ComputeBufferID{5});
    const MetalRandomWriteTargets& targets = m_Device->GetRandomWriteTargets();
    EXPECT_EQ(targets.textures[3], 0u);
    EXPECT_EQ(targets.buffers[3], 5u);
    EXPECT_EQ(targets.highest, 3);
    EXPECT_TRUE(m_Device->HasActiveRandomWriteTarget());
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasActiveRandomWriteTarget());
}

// The dispatch is in the frame command buffer, not committed yet: the read-back commits it, waits and goes on with a
// fresh one.
TEST_F(MetalComputeTests, ADispatchWritesItsRandomWriteBufferWithItsConstants)
{
    MakeComputeBuffer(11, 16 * 4);
    ComputeProgram* fill = MakeProgram(kFillKernel, 4);
    ASSERT_NE(fill, nullptr);
    // With scale 3 and bias 100, thread i writes i * 3 + 100, so the last of the 12 threads stores
    // 133 in word 11. Words 12 to 15 show that no further thread ran.
    PrepareDispatch(fill, 11, 3, 100);
    m_Device->DispatchComputeProgram(fill, 3, 1, 1);
    // Has to be taken before the read-back, which replaces the command buffer of the render
    // context.
    const metal::CommandBuffer* frame = m_Device->GetRenderContext().commandBuffer.Get();
    const std::vector<uint32_t> values = ReadComputeBuffer(11, 16);
    EXPECT_NE(m_Device->GetRenderContext().commandBuffer.Get(), frame);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(values[i], i < 12 ? i * 3 + 100 : 0u) << "3 groups of 4 threads: value " << i;
}

TEST_F(MetalComputeTests, AKernelReadsATextureAndWritesARandomWriteTexture)
{
    std::vector<uint32_t> texels(16);
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = MetalTestPixel(0x80, 0, static_cast<uint8_t>(i * 16), 0xFF);
    const TextureID source{77};
    m_Device->UploadTexture2D(source, 2, reinterpret_cast<const uint8_t*>(texels.data()), 64, 4, 4, GetGraphicsFormat(4, 0), 1, 0,
                              0);
    RenderSurfaceMetal* destination = MakeColorTarget(4, 4);
    const TextureID destinationID{78};
    // The kernel state names textures by ID, so the render target's texture needs one before it
    // can be bound for writing.
    m_Device->RegisterNativeTexture(destinationID, destination->texture.Get());
    ComputeProgram* swap = MakeProgram(kSwapKernel, 2);
    ASSERT_NE(swap, nullptr);
    m_Device->SetComputeProgram(swap);
    ComputeShaderKernelState state;
    state.textureCount = 1;
    state.textureIDs[0] = source.m_ID;
    state.textureBindings[0].bindPoint = 0;
    state.textureBindings[0].samplerBindPoint = 0;
    state.randomWriteCount = 1;
    state.randomWriteFlags[0] = ComputeShaderKernelState::kTextureBoundFlag;
    state.randomWriteTextureIDs[0] = destinationID.m_ID;
    // The flag marks the bind point as a texture and the low bits hold slot 1, which the kernel
    // declares as binding 65. Source texture and sampler both use slot 0, at bindings 0 and 32.
    state.randomWriteBindings[0].bindPoint = static_cast<int32_t>(ComputeShaderKernelState::kTextureBoundFlag | 1u);
    m_Device->UpdateComputeResources(&state);
    m_Device->DispatchComputeProgram(swap, 2, 4, 1); // groups of 2 x 1 threads: the 4 x 4 texels
    const std::vector<uint32_t> written = ReadPixels(destination);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(written[i], MetalTestPixel(static_cast<uint8_t>(i * 16), 0, 0x80, 0xFF)) << "texel " << i;
    // TearDown of this fixture tracks buffers and programs but no texture IDs, so the test removes
    // both itself.
    m_Device->DeleteTexture(source);
    m_Device->DeleteTexture(destinationID);
}

// Indirect dispatch whose counts an earlier dispatch of the same command buffer writes: read by the GPU with
// feature set 4, else on the CPU, which must first let that dispatch run.
class MetalComputeIndirectTests : public MetalComputeTests, public ::testing::WithParamInterface<bool>
{
protected:
    // True keeps the default profile, whose feature sets allow indirect draws.
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        if (!GetParam())
            profile.featureSets = {5, 1}; // no feature set 4: indirect arguments are read on the CPU
        return profile;
    }
};

TEST_P(MetalComputeIndirectTests, CountsWrittenByAnEarlierDispatchOfTheSameCommandBuffer)
{
    // Makes sure that the parameter really selects the path. Otherwise both runs could pass
    // through the same one unnoticed.
    EXPECT_EQ(GetMetalCaps().hasIndirectDraw != 0, GetParam());
    MakeComputeBuffer(21, 16); // counts after the counter, at offset 0 of the data
    MakeComputeBuffer(22, 16 * 4);
    ComputeProgram* arguments = MakeProgram(kArgumentsKernel, 1);
    ComputeProgram* fill = MakeProgram(kFillKernel, 4);
    ASSERT_NE(arguments, nullptr);
    ASSERT_NE(fill, nullptr);
    LogCapture log; // constants of the second dispatch go to a fresh region: the hazard checker stays quiet
    // The arguments kernel reads no constants; the zeros are there because PrepareDispatch always
    // sends a pair.
    PrepareDispatch(arguments, 21, 0, 0);
    m_Device->DispatchComputeProgram(arguments, 1, 1, 1);
    PrepareDispatch(fill, 22, 1, 1);
    // The counts must be read after the first dispatch has run. Read too early they would still be
    // zero, no group would start and the values would all stay 0 instead of 1 to 12.
    m_Device->DispatchComputeProgramIndirect(fill, ComputeBufferID{21}, 0);
    const std::vector<uint32_t> values = ReadComputeBuffer(22, 16);
    for (uint32_t i = 0; i < 16; ++i)
        ASSERT_EQ(values[i], i < 12 ? i + 1 : 0u) << "3 groups of 4 threads: value " << i;
    EXPECT_EQ(log.Text(), "");
}

TEST_P(MetalComputeIndirectTests, ArgumentsOutsideTheBufferOrAnUnknownBufferDispatchNothing)
{
    MakeComputeBuffer(21, 16);
    MakeComputeBuffer(22, 16 * 4);
    const uint32_t counts[3] = {1, 1, 1};
    // The counts are valid on purpose: if one of the dispatches below ran after all, its 4 threads
    // would leave 1 to 4 in buffer 22.
    m_Device->SetComputeBufferData(ComputeBufferID{21}, counts, sizeof(counts), 0);
    ComputeProgram* fill = MakeProgram(kFillKernel, 4);
    ASSERT_NE(fill, nullptr);
    LogCapture log;
    PrepareDispatch(fill, 22, 1, 1);
    // Three 32-bit counts take 12 bytes, and 8 + 12 = 20 passes the end of the 16-byte buffer. The
    // last offset that would fit is 4.
    m_Device->DispatchComputeProgramIndirect(fill, ComputeBufferID{21}, 8);
    EXPECT_EQ(log.Messages(),
              "DispatchComputeProgramIndirect: 12 bytes of arguments at offset 8 outside compute buffer 'Compute_21' of 16 "
              "bytes\n");
    // Program, constants and resources are set again, as a refused dispatch still ends the compute
    // encoding.
    PrepareDispatch(fill, 22, 1, 1);
    m_Device->DispatchComputeProgramIndirect(fill, ComputeBufferID{99}, 0);
    EXPECT_EQ(m_Device->GetRenderContext().computeEncoder.Get(), nullptr) << "the compute encoding ends all the same";
    const std::vector<uint32_t> values = ReadComputeBuffer(22, 16);
    EXPECT_EQ(values, std::vector<uint32_t>(16, 0u));
}

// Runs each parameterized test twice, with false for arguments read on the CPU and true for
// arguments read by the GPU.
INSTANTIATE_TEST_SUITE_P(GpuAndCpuArguments, MetalComputeIndirectTests, ::testing::Bool());
} // namespace
