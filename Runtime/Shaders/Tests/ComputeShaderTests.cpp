// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
// Records the compute calls the recording device leaves out.
class ComputeRecordingDevice : public GfxDeviceRecording
{
public:
    // Presents itself as the renderer kind that the test variants carry. The overrides turn calls
    // into short strings, so a test can compare both the order and the arguments.
    ComputeRecordingDevice() : GfxDeviceRecording(kGfxRendererOpenGLES3x) {}
    void SetComputeProgram(ComputeProgram*) override { calls.push_back("SetComputeProgram"); }
    void UpdateComputeConstantBuffers(int count, const uint32_t*, uint32_t dirtyMask, const uint8_t*, size_t, const uint32_t*,
                                      const uint32_t*, const void*) override
    {
        // The mask is written in decimal, with bit i standing for constant buffer i: one buffer
        // that needs uploading reads "1 dirty 1".
        calls.push_back("UpdateComputeConstantBuffers " + std::to_string(count) + " dirty " + std::to_string(dirtyMask));
    }
    void UpdateComputeResources(const void* resources) override
    {
        calls.push_back("UpdateComputeResources");
        // Keeps a full copy of the state, so tests can inspect what was handed over after the
        // dispatch has returned. The cast relies on the caller passing a ComputeShaderKernelState.
        lastResources = *static_cast<const ComputeShaderKernelState*>(resources);
    }
    // Programs and constant buffers: a program is a counter value; its resources are what a kernel with two
    // storage buffers (bindings 5 and 2, the first with a counter at binding 1, offset 8), a texture on unit 4 with
    // sampler 1, an image on unit 3 and a uniform block on binding 6 would reflect to.
    ComputeProgram* CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        // Missing or empty code yields null, which lets a test drive the failed build path.
        if (code == nullptr || size == 0)
            return nullptr;
        // The counter is raised first, so handles run 1, 2, 3 and never equal null. They are only
        // compared, never dereferenced.
        return reinterpret_cast<ComputeProgram*>(static_cast<uintptr_t>(++programsMade));
    }
    void DestroyComputeProgram(ComputeProgram*& program) override
    {
        // The value is recorded before the caller's pointer is cleared, otherwise the list would
        // hold zeros.
        destroyedPrograms.push_back(reinterpret_cast<uintptr_t>(program));
        program = nullptr;
    }
    void ResolveComputeProgramResources(ComputeProgram* program, ComputeKernelResources& kernel,
                                        std::vector<ComputeShaderCB>& constantBuffers,
                                        std::vector<ComputeShaderParam>& valueParams, bool updateOnly) override
    {
        if (program == nullptr || updateOnly)
            return;
        // The kernel is reset before it is filled, whereas constant buffers and value parameters
        // are appended to what the caller passes in.
        kernel = ComputeKernelResources();
        // The last two values are the counter's binding 1 and offset 8. The next buffer leaves
        // them out and so has no counter.
        kernel.buffers.push_back({TestPropertyName("_Items"), 5, -1, -1, 1, 8});
        kernel.buffers.push_back({TestPropertyName("_Weights"), 2});
        kernel.textures.push_back({TestPropertyName("_Ramp"), 4, 2, 1});
        // Normally adds one image on unit 3. Raising resolvedImages adds more on units 4, 5 and so
        // on, to go past the kernel's table size.
        for (int i = 0; i < resolvedImages; ++i)
            kernel.randomWriteTargets.push_back({TestPropertyName("_Output"), 3 + i});
        kernel.constantBuffers.push_back({TestPropertyName("Params"), 6});
        kernel.threadGroupSize[0] = 64;
        ComputeShaderCB params;
        params.name = TestPropertyName("Params");
        params.size = 16;
        ComputeShaderParam gain;
        gain.name = TestPropertyName("_Gain");
        gain.columnCount = 1;
        params.params.push_back(gain);
        constantBuffers.push_back(params);
        // A value parameter outside any constant buffer, returned separately so that it ends up in
        // the kernel's looseParams.
        ComputeShaderParam loose;
        loose.name = TestPropertyName("_Seed");
        loose.offset = 11;
        valueParams.push_back(loose);
    }
    void CreateComputeConstantBuffers(int count, const uint32_t*, uint32_t* outIDs) override
    {
        for (int i = 0; i < count; ++i)
            outIDs[i] = ++constantBuffersMade + 100;
    }
    void DestroyComputeConstantBuffers(int count, uint32_t* ids) override
    {
        for (int i = 0; i < count; ++i)
        {
            // The ID is recorded before the caller's entry is set to 0.
            destroyedConstantBuffers.push_back(ids[i]);
            ids[i] = 0;
        }
    }
    void DispatchComputeProgram(ComputeProgram*, int x, int y, int z) override
    {
        calls.push_back("Dispatch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    void DispatchComputeProgramIndirect(ComputeProgram*, ComputeBufferID args, uint32_t offset) override
    {
        calls.push_back("DispatchIndirect " + std::to_string(args.m_ID) + " " + std::to_string(offset));
    }
    void SetComputeBufferData(ComputeBufferID id, const void*, size_t size, size_t offset) override
    {
        calls.push_back("SetData " + std::to_string(id.m_ID) + " " + std::to_string(size) + " " + std::to_string(offset));
    }
    void CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t offset) override
    {
        calls.push_back("CopyCount " + std::to_string(offset));
    }
    void SetComputeBufferCounterValue(ComputeBufferID, uint32_t value) override
    {
        calls.push_back("Counter " + std::to_string(value));
    }

    std::vector<std::string> calls;
    ComputeShaderKernelState lastResources;
    int programsMade = 0;
    int resolvedImages = 1;
    std::vector<uintptr_t> destroyedPrograms;
    uint32_t constantBuffersMade = 0;
    std::vector<uint32_t> destroyedConstantBuffers;
};

struct ComputeFixture : testing::Test
{
    // The caps are reset first, because a reset after setting bit 14, the compute support flag,
    // would wipe it. Clearing the once-only messages lets each test see errors that an earlier
    // test has already logged.
    void SetUp() override
    {
        ResetGraphicsCaps();
        GetGraphicsCaps().shaderFeatures |= 1u << 14;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        ClearLogMessagesOnce();
    }
    void TearDown() override
    {
        // The device is a member of the fixture, so both global pointers must be cleared before it
        // is destroyed. Resetting the caps keeps the feature bit and context level from reaching
        // later tests.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    static int32_t Name(const char* text) { return TestPropertyName(text); }

    // One variant for kind 11 with a constant buffer (float "_Speed" at 0, int "_Count" at 4), kernel 0 with a
    // texture input expecting 3D, a buffer input and two random-write targets.
    ComputeShaderVariant MakeVariant()
    {
        ComputeShaderVariant variant;
        variant.renderer = kGfxRendererOpenGLES3x;
        variant.level = 2;
        ComputeShaderCB buffer;
        buffer.name = Name("CSParams");
        buffer.size = 32;
        ComputeShaderParam speed;
        speed.name = Name("_Speed");
        speed.columnCount = 1;
        // Copied from the float parameter, so it keeps the column count of 1. Type 1 makes it an
        // integer, and offset 4 places it right after the 4-byte float.
        ComputeShaderParam count = speed;
        count.name = Name("_Count");
        count.type = 1;
        count.offset = 4;
        buffer.params = {speed, count};
        variant.constantBuffers.push_back(buffer);
        ComputeShaderKernel kernel;
        kernel.name = "CSMain";
        // Any non-null address will do, as the recording device never looks behind a program
        // pointer.
        kernel.program = reinterpret_cast<ComputeProgram*>(&program);
        kernel.constantBuffers.push_back({Name("CSParams"), 0, -1});
        // The 3 is the dimension a bound texture must have, which DispatchChecksInOrder first
        // violates with a 2D one.
        kernel.textures.push_back({Name("_Volume"), 0, 3});
        kernel.buffers.push_back({Name("_Points"), 0, -1});
        kernel.randomWriteTargets.push_back({Name("_Result"), 0, 2});
        // Carries -1 in place of a dimension, unlike the texture target before it, and the
        // dispatch accepts it with nothing bound.
        kernel.randomWriteTargets.push_back({Name("_Result_counterBuf"), 1, -1});
        variant.kernels.push_back(kernel);
        return variant;
    }

    ComputeRecordingDevice device;
    int program = 0;
};

class RandomWriteTexture : public Texture
{
public:
    // A 4 by 4 2D texture whose only variable trait is the random-write flag.
    explicit RandomWriteTexture(bool randomWrite) : Texture(kMemTexture) { m_RandomWrite = randomWrite; }
    int GetDimension() const override { return 2; }
    int GetGPUWidth() const override { return 4; }
    int GetGPUHeight() const override { return 4; }
    int GetDataWidth() const override { return 4; }
    int GetDataHeight() const override { return 4; }
};

class MemorylessTexture : public RandomWriteTexture
{
public:
    // Created with random writes allowed, so the random-write check passes and being memoryless is
    // the only thing that can keep it from being bound.
    MemorylessTexture() : RandomWriteTexture(true) {}
    bool IsMemoryless() const override { return true; }
};

// The lookup is a plain function and cannot hold test state, so the tests hand it their textures
// through these pointers.
RandomWriteTexture* s_Writable = nullptr;
RandomWriteTexture* s_ReadOnly = nullptr;
RandomWriteTexture* s_Memoryless = nullptr;
Texture* LookUp(TextureID id)
{
    // IDs 70, 71 and 72 give the writable, read-only and memoryless texture. Other IDs, and
    // pointers no test has set, give null.
    return id.m_ID == 70 ? s_Writable : id.m_ID == 71 ? s_ReadOnly : id.m_ID == 72 ? s_Memoryless : nullptr;
}
} // namespace

// Walks one shader through the dispatch checks by removing one obstacle at a time, so each step
// depends on the bindings and globals left by the steps before it.
TEST_F(ComputeFixture, DispatchChecksInOrder)
{
    ComputeShader shader(kMemShader);
    shader.SetName("TestCompute");
    ASSERT_TRUE(shader.AddVariant(MakeVariant()));
    shader.SelectVariant(24, 0);
    EXPECT_EQ(shader.GetKernelCount(), 0u); // context level 0 finds no variant: an empty one is added
    // The variant has level 2, so a context level of 2 is just enough: a level equal to the
    // context's counts as usable.
    GetGraphicsCaps().gles.contextLevel = 2;
    shader.SelectVariant(24, 0);
    ASSERT_EQ(shader.GetKernelCount(), 1u);

    LogCapture log;
    EXPECT_FALSE(shader.DispatchComputeShader(1, 1, 1, 1, nullptr));
    EXPECT_TRUE(log.Contains("Kernel index (1) out of range"));
    // A bad kernel index is refused before anything is sent to the device.
    EXPECT_TRUE(device.calls.empty());

    // Nothing bound: the texture input is reported first, once per distinct message.
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 1, 1, nullptr));
    EXPECT_TRUE(log.Contains("Compute shader (TestCompute): Property (_Volume) at kernel index (0) is not set"));
    // This empties only the captured text. The once-only record remains, so the same failure below
    // logs nothing.
    log.Clear();
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 1, 1, nullptr));
    EXPECT_TRUE(log.Text().empty());

    // From the globals: a 2D texture where 3D is expected.
    ShaderPropertySheet globals;
    globals.SetTextureWithID(Name("_Volume"), 40, 2);
    // The buffer is set together with the texture, so that once the dimension is corrected the
    // check moves on to the outputs.
    globals.SetBuffer(Name("_Points"), 9);
    globals.SetFloat(Name("_Speed"), 2.5f);
    globals.SetFloat(Name("_Count"), 7.9f);
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 1, 1, &globals));
    EXPECT_TRUE(log.Contains("Property (_Volume) at kernel index (0) has mismatching texture dimension (expected 3, got 2)"));
    globals.SetTextureWithID(Name("_Volume"), 40, 3);
    log.Clear();
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 1, 1, &globals));
    EXPECT_TRUE(log.Contains("Property (_Result) at kernel index (0) is not set"));
    // A texture output of the wrong dimension; the counter buffer target passes unbound.
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Result"), TextureID{50}, 3, false, false));
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 1, 1, &globals));
    EXPECT_TRUE(log.Contains("has mismatching output texture dimension (expected 2, got 3)"));
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Result"), TextureID{50}, 2, false, false));

    device.calls.clear();
    // A zero group count is found after the program, constants and resources have been sent, so
    // three calls are recorded but no dispatch.
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 0, 1, &globals));
    EXPECT_TRUE(log.Contains("Thread group size must be above zero"));
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetComputeProgram", "UpdateComputeConstantBuffers 1 dirty 1",
                                                      "UpdateComputeResources"}));
    float speed;
    int32_t count;
    // Reads the shader's CPU copy of the constant buffer, with the float in bytes 0 to 3 and the
    // integer in bytes 4 to 7.
    std::memcpy(&speed, shader.GetConstantData().data(), 4);
    std::memcpy(&count, shader.GetConstantData().data() + 4, 4);
    EXPECT_EQ(speed, 2.5f);
    EXPECT_EQ(count, 7); // integer parameters take global floats truncated

    device.calls.clear();
    EXPECT_TRUE(shader.DispatchComputeShader(0, 4, 2, 1, &globals));
    EXPECT_EQ(device.calls.back(), "Dispatch 4 2 1");
    // A successful dispatch leaves no constant buffer waiting for upload, which the next checks
    // rely on.
    EXPECT_EQ(shader.GetDirtyMask(), 0u);
    // An unchanged value is not uploaded again; an explicit one leaves the globals alone.
    const float same = 2.5f;
    EXPECT_TRUE(shader.SetValueParam(Name("_Speed"), 4, &same, false));
    EXPECT_EQ(shader.GetDirtyMask(), 0u);
    const float faster = 3.0f;
    EXPECT_TRUE(shader.SetValueParam(Name("_Speed"), 4, &faster, false));
    EXPECT_EQ(shader.GetDirtyMask(), 1u);
    device.calls.clear();
    EXPECT_TRUE(shader.DispatchComputeShaderIndirect(0, ComputeBufferID{12}, 8, &globals));
    // Entry 0 is SetComputeProgram, so entry 1 shows that the changed buffer is uploaded before
    // the indirect dispatch.
    EXPECT_EQ(device.calls[1], "UpdateComputeConstantBuffers 1 dirty 1");
    EXPECT_EQ(device.calls.back(), "DispatchIndirect 12 8");
    std::memcpy(&speed, shader.GetConstantData().data(), 4);
    // The globals still hold 2.5 for this name, so reading 3 shows that the explicit value was not
    // overwritten.
    EXPECT_EQ(speed, 3.0f);

    GetGraphicsCaps().shaderFeatures &= ~(1u << 14);
    // The same arguments succeeded earlier, so the cleared support bit is the only cause of this
    // failure.
    EXPECT_FALSE(shader.DispatchComputeShader(0, 1, 1, 1, &globals));
    EXPECT_TRUE(log.Contains("Platform does not support compute shaders"));
}

TEST_F(ComputeFixture, KernelProgramsTakeTheirBindPointsFromTheDevice)
{
    GetGraphicsCaps().gles.contextLevel = 2;
    const uint8_t code[] = "kernel";
    {
        ComputeShader shader(kMemShader);
        shader.SetName("Reflected");
        ComputeShaderVariant variant;
        variant.renderer = kGfxRendererOpenGLES3x;
        variant.level = 2;
        variant.kernels.resize(1);
        ASSERT_TRUE(shader.AddVariant(variant));
        // Index 1 is past the single entry. The device is not asked for a program, since the first
        // successful build below still gets handle 1.
        EXPECT_FALSE(shader.CreateKernelProgram(1, 0, code, sizeof(code)));
        EXPECT_FALSE(shader.CreateKernelProgram(0, 0, nullptr, 0)); // the device builds nothing
        EXPECT_EQ(shader.GetVariants()[0].kernels[0].program, nullptr);
        ASSERT_TRUE(shader.CreateKernelProgram(0, 0, code, sizeof(code)));
        const ComputeShaderKernel& kernel = shader.GetVariants()[0].kernels[0];
        EXPECT_NE(kernel.program, nullptr);
        EXPECT_EQ(kernel.threadGroupSize[0], 64u);
        ASSERT_EQ(kernel.looseParams.size(), 1u);
        // The variant was added with no constant buffers, so this one comes from the device's
        // reflection.
        EXPECT_EQ(shader.GetVariants()[0].constantBuffers.size(), 1u);

        shader.SelectVariant(24, 0);
        ASSERT_EQ(shader.GetKernelCount(), 1u);
        const ComputeShaderKernelState& state = shader.GetKernelState(0);
        EXPECT_EQ(state.constantBufferBindings[0], 6);
        EXPECT_EQ(state.bufferBindings[0].bindPoint, 5);
        // The counter's offset sits in the upper 32 bits and its binding in the lower: 8 and 1
        // give 0x800000001.
        EXPECT_EQ(state.bufferBindings[0].GetCounterPlacement(), (uint64_t{8} << 32) | 1u);
        EXPECT_EQ(state.bufferBindings[1].bindPoint, 2);
        // A buffer without a counter has all 64 bits set, which cannot be confused with binding 0
        // at offset 0.
        EXPECT_EQ(state.bufferBindings[1].GetCounterPlacement(), ~uint64_t{0});
        EXPECT_EQ(state.textureBindings[0].bindPoint, 4);
        EXPECT_EQ(state.textureBindings[0].samplerBindPoint, 1);
        EXPECT_EQ(state.randomWriteBindings[0].bindPoint, 3);

        // The dispatch hands the device those bind points with what is bound.
        const float gain = 2.0f;
        EXPECT_TRUE(shader.SetValueParam(Name("_Gain"), 4, &gain, false));
        EXPECT_TRUE(shader.SetBufferParam(0, Name("_Items"), ComputeBufferID{31}, false));
        EXPECT_TRUE(shader.SetBufferParam(0, Name("_Weights"), ComputeBufferID{32}, false));
        EXPECT_TRUE(shader.SetTextureParam(0, Name("_Ramp"), TextureID{41}, 2, false, false));
        EXPECT_TRUE(shader.SetTextureParam(0, Name("_Output"), TextureID{42}, 2, false, false));
        // No globals are passed, so every input and output of the kernel has to come from the
        // explicit bindings above.
        ASSERT_TRUE(shader.DispatchComputeShader(0, 1, 1, 1, nullptr));
        EXPECT_EQ(device.lastResources.bufferIDs[0], 31u);
        EXPECT_EQ(device.lastResources.bufferBindings[0].bindPoint, 5);
        EXPECT_EQ(device.lastResources.bufferBindings[1].bindPoint, 2);
        EXPECT_EQ(device.lastResources.textureIDs[0], 41u);
        EXPECT_EQ(device.lastResources.textureBindings[0].bindPoint, 4);
        EXPECT_EQ(device.lastResources.randomWriteTextureIDs[0], 42u);
        EXPECT_EQ(device.lastResources.randomWriteBindings[0].bindPoint, 3);

        // A program whose resources exceed the kernel tables is refused and destroyed; the kernel keeps the old one.
        device.resolvedImages = kMaxComputeRandomWriteTargets + 1;
        LogCapture log;
        EXPECT_FALSE(shader.CreateKernelProgram(0, 0, code, sizeof(code)));
        EXPECT_TRUE(log.Contains("declares more resources than supported"));
        // The refused program was the second one made, so its handle is 2. Handle 1 belongs to the
        // kernel and must not appear yet.
        EXPECT_EQ(device.destroyedPrograms, (std::vector<uintptr_t>{2}));
        EXPECT_EQ(shader.GetVariants()[0].kernels[0].program, reinterpret_cast<ComputeProgram*>(uintptr_t{1}));
        // The resource list survives as well as the program. A list replaced before the check
        // would hold the oversized set here.
        EXPECT_EQ(shader.GetVariants()[0].kernels[0].randomWriteTargets.size(), 1u);
    }
    // The compute shader destroys the program it made and its constant buffer.
    EXPECT_EQ(device.destroyedPrograms, (std::vector<uintptr_t>{2, 1}));
    // The first constant buffer ID is 1 + 100, and a single entry shows that it was released
    // exactly once.
    EXPECT_EQ(device.destroyedConstantBuffers, (std::vector<uint32_t>{101}));
}

TEST_F(ComputeFixture, RandomWriteRequirementAndLimits)
{
    ComputeShader shader(kMemShader);
    ASSERT_TRUE(shader.AddVariant(MakeVariant()));
    // Kind and level match the variant exactly, so it is found although the context level is still
    // at its reset value.
    shader.SelectVariant(kGfxRendererOpenGLES3x, 2);
    RandomWriteTexture writable(true), readOnly(false);
    s_Writable = &writable;
    s_ReadOnly = &readOnly;
    SetComputeTextureLookup(LookUp);
    LogCapture log;
    // Only a texture created without random writes is refused.
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Result"), TextureID{70}, 2, false, true));
    EXPECT_NE(shader.GetKernelState(0).randomWriteFlags[0] & ComputeShaderKernelState::kTextureBoundFlag, 0u);
    EXPECT_FALSE(shader.SetTextureParam(0, Name("_Result"), TextureID{71}, 2, false, true));
    EXPECT_TRUE(log.Contains("Attempting to bind Texture ID 71 as UAV, the texture wasn't created with the UAV usage flag set!"));
    // Kernel index 3 does not exist, so the call fails even though the texture itself is
    // acceptable.
    EXPECT_FALSE(shader.SetTextureParam(3, Name("_Result"), TextureID{70}, 2, false, false));
    EXPECT_TRUE(shader.SetBufferParam(0, Name("_Result"), ComputeBufferID{5}, false));
    // A target holds either a texture or a buffer. Binding the buffer drops the texture flag, so
    // the device does not take the old ID for the current binding.
    EXPECT_EQ(shader.GetKernelState(0).randomWriteFlags[0] & ComputeShaderKernelState::kTextureBoundFlag, 0u);
    // The lookup points at textures local to this test, so it is removed before they go out of
    // scope.
    SetComputeTextureLookup(nullptr);

    ComputeShaderVariant tooMany = MakeVariant();
    // Nine targets exceed the kernel's table, so the variant is refused when added rather than at
    // dispatch.
    tooMany.kernels[0].randomWriteTargets.resize(9);
    EXPECT_FALSE(shader.AddVariant(tooMany));
    ComputeShaderVariant outside = MakeVariant();
    // A 4-byte integer at offset 30 would end at byte 34, beyond the 32-byte buffer.
    outside.constantBuffers[0].params[1].offset = 30;
    EXPECT_FALSE(shader.AddVariant(outside));
}

TEST_F(ComputeFixture, AMemorylessTextureIsAcceptedButNotBound)
{
    ComputeShader shader(kMemShader);
    ASSERT_TRUE(shader.AddVariant(MakeVariant()));
    shader.SelectVariant(kGfxRendererOpenGLES3x, 2);
    MemorylessTexture memoryless;
    s_Memoryless = &memoryless;
    SetComputeTextureLookup(LookUp);
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Volume"), TextureID{72}, 3, false, false));
    EXPECT_TRUE(shader.SetTextureParam(0, Name("_Result"), TextureID{72}, 2, false, true));
    const ComputeShaderKernelState& state = shader.GetKernelState(0);
    // Both calls report success, yet the IDs stay 0 and the flag stays clear, so the device never
    // sees the memoryless texture.
    EXPECT_EQ(state.textureIDs[0], 0u);
    EXPECT_EQ(state.randomWriteTextureIDs[0], 0u);
    EXPECT_EQ(state.randomWriteFlags[0] & ComputeShaderKernelState::kTextureBoundFlag, 0u);
    SetComputeTextureLookup(nullptr);
    s_Memoryless = nullptr;
}

TEST_F(ComputeFixture, ComputeBufferData)
{
    ComputeBuffer buffer(5, 4, 0); // 20 bytes
    ASSERT_NE(buffer.GetGfxBuffer(), nullptr);
    // A live buffer is reachable from the class's own list of buffers.
    EXPECT_EQ(ComputeBuffer::GetFirstBuffer(), &buffer);
    // As long as the largest request below, so a case that asks for 32 bytes still has a full
    // source.
    const uint8_t data[32] = {};
    struct Case
    {
        size_t bytes;
        size_t offset;
        const char* expected; // null: nothing written
    };
    const Case kCases[] = {
        {32, 12, "SetData %u 8 12"}, // 8 bytes left
        {6, 0, "SetData %u 4 0"},    // rounded down to the stride
        {3, 0, nullptr},             // less than one element
        {8, 2, nullptr},             // misaligned offset
        {8, 20, nullptr},            // past the end
        {0, 0, nullptr},
    };
    for (const Case& c : kCases)
    {
        device.calls.clear();
        buffer.SetData(data, c.bytes, c.offset);
        if (c.expected == nullptr)
            EXPECT_TRUE(device.calls.empty()) << c.bytes << " " << c.offset;
        else
        {
            char expected[64];
            // The device chooses the buffer ID, so the expected text is completed at run time.
            std::snprintf(expected, sizeof(expected), c.expected, buffer.GetBufferID().m_ID);
            EXPECT_EQ(device.calls, std::vector<std::string>{expected});
        }
    }
    ComputeBuffer append(4, 4, 2);
    LogCapture log;
    device.calls.clear();
    // The misaligned offset is reported but does not stop the copy: "CopyCount 2" is still
    // expected among the calls.
    ComputeBuffer::CopyCount(&append, &buffer, 2);
    EXPECT_TRUE(log.Contains("dstOffsetBytes must be a multiple of 4"));
    append.SetCounterValue(3);
    buffer.SetCounterValue(3); // not an append or counter buffer
    // Only one counter call appears, because the plain buffer drops its request before the device
    // is reached.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CopyCount 2", "Counter 3"}));

    // 2^40 elements of 2^30 bytes make 2^70 bytes, which a 64-bit product would wrap to 0. The
    // size check has to catch this, or the buffer would look tiny.
    ComputeBuffer huge(uint64_t{1} << 40, uint64_t{1} << 30, 0);
    EXPECT_EQ(huge.GetGfxBuffer(), nullptr);
    EXPECT_TRUE(log.Contains("is too large"));
}

TEST(ComputeBufferTargets, FlagMapping)
{
    struct Case
    {
        uint32_t type;
        uint32_t target;
    };
    // Bit 2 is the default target and is left out when type 1 or 0x100 is present. So 2 gives bits
    // 4 and 2, while 0x103 gives bits 3, 4 and 6 without it.
    const Case kCases[] = {{0, 1u << 2},
                           {1, 1u << 3},
                           {2, (1u << 4) | (1u << 2)},
                           {4, (1u << 5) | (1u << 2)},
                           {0x100, 1u << 6},
                           {0x103, (1u << 3) | (1u << 4) | (1u << 6)}};
    for (const Case& c : kCases)
        EXPECT_EQ(ComputeBuffer::GetTargetFlags(c.type), c.target) << c.type;
    // This test runs without the fixture, so no device has been installed for it. Construction and
    // SetData both have to stop at the missing support bit.
    ResetGraphicsCaps(); // no compute support: no GPU buffer, nothing happens
    ComputeBuffer buffer(4, 4, 0);
    EXPECT_EQ(buffer.GetGfxBuffer(), nullptr);
    const uint8_t data[16] = {};
    buffer.SetData(data, 16, 0);
}

TEST_F(ComputeFixture, VariantChoice)
{
    ComputeShader shader(kMemShader);
    // Two kinds with gaps between their levels, so the cases can tell an exact match, a nearest
    // lower level and a first-of-kind choice apart.
    for (auto [renderer, level] : {std::pair{11, 1}, std::pair{11, 3}, std::pair{11, 6}, std::pair{16, 0}, std::pair{16, 5}})
    {
        ComputeShaderVariant variant;
        variant.renderer = renderer;
        variant.level = level;
        ASSERT_TRUE(shader.AddVariant(variant));
    }
    struct Case
    {
        int kind;
        int level;
        int contextLevel;
        int expectedRenderer;
        int expectedLevel;
    };
    // With context level 4 the candidates are levels 1 and 3, and 3 wins. With 8, level 6 wins
    // because levels 1 and 3 belong to the other family.
    const Case kCases[] = {
        {24, 0, 4, 11, 3}, // the best level below the context's, same family
        {24, 0, 8, 11, 6}, // levels 5..12 form the other family
        {11, 3, 0, 11, 3}, // an exact match
        {16, 9, 0, 16, 0}, // other kinds: the first variant of the kind
        {11, 2, 0, 11, 2}, // no exact match without the search: a new empty variant
    };
    for (const Case& c : kCases)
    {
        // Set for every case, so a context level from one case does not influence the next.
        GetGraphicsCaps().gles.contextLevel = c.contextLevel;
        const ComputeShaderVariant& variant = shader.GetCompatibleVariant(c.kind, c.level);
        EXPECT_EQ(variant.renderer, c.expectedRenderer) << c.kind << " " << c.level;
        EXPECT_EQ(variant.level, c.expectedLevel) << c.kind << " " << c.level;
    }
}
