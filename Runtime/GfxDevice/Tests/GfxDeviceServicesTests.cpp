// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Math/Color.h"

namespace
{
// Covers the smaller services of the graphics device: end-of-frame sync, counted data, async jobs,
// constant and tracked buffers, stereo draws, render passes and the shared dynamic VBO. The
// helpers above the tests plug into the device as subclasses, callbacks or recorders and note what
// reached them, and the tests then compare those notes. Some hooks and logs are process-wide, so a
// test resets the ones it relies on and unhooks what it installed before its objects go away.
class FrameSyncDevice : public GfxDeviceRecording
{
public:
    FrameSyncDevice() : GfxDeviceRecording(kGfxRendererNull) {}
    bool ShouldSyncAtFrameRender() const override { return m_SyncAtFrameRender; }
    bool m_SyncAtFrameRender = true;
};

// Installed as the frame provider; the value 17 must come out again in the recording VBO's
// m_Frame.
uint32_t FrameValue()
{
    return 17;
}

// The counter belongs to the test and must outlive the object, because it is read after the
// destructor has run.
struct CountingData : GfxRefCountedData
{
    explicit CountingData(int* destroyed) : m_Destroyed(destroyed) {}
    ~CountingData() override { ++*m_Destroyed; }
    int* m_Destroyed;
};

struct TestArg : GfxAsyncCommandArg
{
    explicit TestArg(std::vector<std::string>* log) : m_Log(log) {}
    void OnComplete() override { m_Log->push_back("complete"); }
    std::vector<std::string>* m_Log;
};

// The cast holds because the test passes TestArg objects alone. The " device" suffix is added when
// m_Device is already set as the job runs, which proves that ExecuteAsync fills it in beforehand.
void RunArg(GfxAsyncCommandArg* arg, void* userData)
{
    auto* testArg = static_cast<TestArg*>(arg);
    testArg->m_Log->push_back(std::string("run ") + static_cast<const char*>(userData) +
                              (arg->m_Device != nullptr ? " device" : ""));
}

// Both vectors grow together, so the same index gives the name and the texture of one setter call.
// They live at namespace scope because the setter is a plain function without a context argument.
std::vector<TextureID> g_GlobalTextures;
std::vector<int32_t> g_GlobalTextureNames;
void RecordGlobalTexture(int32_t name, TextureID texture)
{
    g_GlobalTextureNames.push_back(name);
    g_GlobalTextures.push_back(texture);
}

// -1 stands for "the dispatcher did not run"; the test puts it back before a call that should do
// nothing.
int g_SkinGroups = -1;
void RecordSkinning(GfxDevice&, const ComputeSkinningDispatch& dispatch, GfxBuffer*, GfxBuffer*, GfxBuffer*, GfxBuffer*, int)
{
    g_SkinGroups = dispatch.groupsX;
}

// Stands in for the platform's stereo code and keeps the eye indices and instance factors in call
// order.
class EyeRecorder : public ISinglePassStereoImpl
{
public:
    void UpdateStereoConstants(int eye, bool onlyEyeIndex) override
    {
        (void)onlyEyeIndex;
        m_Eyes.push_back(eye);
    }
    void DrawWithInstanceFactor(int factor) override { m_Draws.push_back(factor); }
    std::vector<int> m_Eyes;
    std::vector<int> m_Draws;
};
} // namespace

TEST(GfxDeviceServices, EndOfFrameGpuSyncOnlyWhenTheDeviceDoesNotSyncAtFrameRender)
{
    FrameSyncDevice* device = KORVA_NEW(FrameSyncDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    SetDynamicVBOFrameProvider(FrameValue);
    CreateGPUFencePool();
    GPUFence* fence = AcquireGPUFence();
    // While the device syncs at frame render, this call must leave both things alone: no dynamic
    // VBO is created and the fence stays at generation 1.
    EndOfFrameGpuSync();
    EXPECT_EQ(device->CountCalls("CreateDynamicVBO"), 0);
    EXPECT_EQ(fence->generation.load(), 1u);
    device->m_SyncAtFrameRender = false;
    // With the flag off, the same call passes the provider's 17 to the dynamic VBO, creating it on
    // the way, and completes the fence, whose generation goes from 1 to 2.
    EndOfFrameGpuSync();
    EXPECT_EQ(static_cast<DynamicVBORecording&>(device->GetDynamicVBO()).m_Frame, 17u);
    EXPECT_EQ(fence->generation.load(), 2u);
    // The pool goes while the device still exists, and the global device pointers are cleared
    // before the delete so that none of them is left dangling.
    DestroyGPUFencePool();
    SetDynamicVBOFrameProvider(nullptr);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    KORVA_DELETE(device, kMemGfxDevice);
}

TEST(GfxDeviceServices, ReferenceCountedReleasesAndAsyncCommands)
{
    ScopedTestGfxDevice device;
    int destroyed = 0;
    CountingData* data = new CountingData(&destroyed);
    // Mesh and texture release share this one count: 2 to 1 in the first call, 1 to 0 in the
    // second, which destroys the object. It must not be touched after that.
    data->m_RefCount = 2;
    device->ReleaseSharedMeshData(data);
    EXPECT_EQ(destroyed, 0);
    device->ReleaseSharedTextureData(data);
    EXPECT_EQ(destroyed, 1);

    std::vector<std::string> log;
    TestArg* first = new TestArg(&log);
    TestArg* second = new TestArg(&log);
    GfxAsyncCommandArg* args[2] = {first, second};
    static char s_UserData[] = "job";
    // Jobs run in array order, and each is completed before the next one starts. That is why the
    // expected log alternates "run" and "complete".
    device->ExecuteAsync(2, RunArg, args, s_UserData, nullptr);
    const std::vector<std::string> expected = {"run job device", "complete", "run job device", "complete"};
    EXPECT_EQ(log, expected);
    device->ReleaseAsyncCommandArg(first);
    device->ReleaseAsyncCommandArg(second);
}

TEST(GfxDeviceServices, ConstantBufferBlocksAndBufferTracking)
{
    ScopedTestGfxDevice device;
    const int sizes[2] = {16, 48};
    void* blocks[2] = {nullptr, nullptr};
    device->AllocConstantBufferData(sizes, 2, blocks);
    ASSERT_NE(blocks[0], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[1]) % 16, 0u);
    const int names[2] = {1, 2};
    // The update uses up the blocks and nulls the caller's pointer, so the memory cannot be
    // written through it again by mistake.
    device->UpdateConstantBuffersFromData(nullptr, names, sizes, blocks, 2);
    EXPECT_EQ(blocks[0], nullptr);

    GfxBufferDesc desc;
    desc.size = 8;
    GfxBuffer* a = device->CreateBuffer(desc);
    GfxBuffer* b = device->CreateBuffer(desc);
    // InitializeBuffer is what links a buffer into the tracked list, at the head. After a and then
    // b, the list reads b, a.
    device->InitializeBuffer(a, nullptr, 0);
    device->InitializeBuffer(b, nullptr, 0);
    EXPECT_EQ(device->GetTrackedBuffers(), b);
    device->TrackBuffer(a); // linking a linked buffer moves it to the head
    EXPECT_EQ(device->GetTrackedBuffers(), a);
    EXPECT_EQ(a->m_ListNext, b);
    EXPECT_EQ(b->m_ListNext, nullptr);
    // Deleting unlinks the buffer first. With a at the head, b takes its place, and deleting b
    // leaves the list empty.
    device->DeleteBuffer(a);
    EXPECT_EQ(device->GetTrackedBuffers(), b);
    device->DeleteBuffer(b);
    EXPECT_EQ(device->GetTrackedBuffers(), nullptr);
}

TEST(GfxDeviceServices, SmallDefaultsAndHooks)
{
    ScopedTestGfxDevice device;
    device->SetStencilReference(9);
    EXPECT_EQ(device->GetStencilReference(), 9);
    device->SetCapsOverride(5);
    EXPECT_EQ(GetGraphicsCaps().capsOverride, 5);
    EXPECT_EQ(device->GetDefaultFormatA(), 90u);
    EXPECT_EQ(device->GetDefaultFormatB(), 141u);
    GetGraphicsCaps().maxRenderTextureSize = 1024;
    // The limit is inclusive, and one side beyond it is enough to refuse: 1024 x 1024 passes, 1025
    // x 8 does not.
    EXPECT_TRUE(device->IsRenderTextureSizeSupported(1024, 1024));
    EXPECT_FALSE(device->IsRenderTextureSizeSupported(1025, 8));
    // A new device starts out dirty, so the flag is cleared first; otherwise the check below would
    // pass without InvalidateState doing anything.
    device->ClearStateDirty();
    device->InvalidateState();
    EXPECT_TRUE(device->IsStateDirty());
    EXPECT_EQ(device->GetDeviceFlags().invalidatedValue, -1);
    device->PresentFrameEx(-1);
    EXPECT_EQ(device->CountCalls("PresentFrame"), 1);
    // Zeroed so that the 1 x 1 seen below must have been written by the call, although 64 x 64 was
    // asked for.
    int width = 0, height = 0;
    device->CreateStreamingTexture2D(TextureID{3}, 64, 64, &width, &height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(device->GetDeviceCacheKey(), 0u);
    EXPECT_TRUE(device->GetDeviceHintA());
    EXPECT_EQ(device->PrepareDisplay(0, RectInt{}), 0);

    SetComputeSkinningDispatcher(nullptr);
    g_SkinGroups = -1;
    device->SkinOnGPUCompute(nullptr, nullptr, nullptr, nullptr, 100, 2, 1); // no shader: nothing
    EXPECT_EQ(g_SkinGroups, -1);
    SetComputeSkinningDispatcher(RecordSkinning);
    // 100 vertices at 64 to a group round up to 2 groups.
    device->SkinOnGPUCompute(nullptr, nullptr, nullptr, nullptr, 100, 2, 1);
    EXPECT_EQ(g_SkinGroups, 2);
    g_SkinGroups = -1;
    device->SkinOnGPUCompute(nullptr, nullptr, nullptr, nullptr, 100, 2, 16); // unsupported channels
    EXPECT_EQ(g_SkinGroups, -1);
    SetComputeSkinningDispatcher(nullptr);
}

TEST(GfxDeviceServices, StereoModeZeroDrawsOnceWithEyeTwo)
{
    ScopedTestGfxDevice device;
    EyeRecorder recorder;
    device->GetSinglePassStereoSupport().Initialize(&*device, &recorder);
    // Constants are sent before the draw and the draw is issued separately, so each recorder list
    // gets one entry here: eye 2, then factor 1.
    device->BeforeDrawCall();
    device->GetSinglePassStereoSupport().DispatchDraw();
    EXPECT_EQ(recorder.m_Eyes, std::vector<int>{2});
    EXPECT_EQ(recorder.m_Draws, std::vector<int>{1});
    device->SetStereoActiveEye(kStereoscopicEyeLeft);
    device->BeforeDrawCall();
    EXPECT_EQ(recorder.m_Eyes.back(), 2); // stereo is off
    Matrix4x4f view = Matrix4x4f::identity;
    view.m_Data[12] = 2.0f;
    device->SetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView, view);
    EXPECT_EQ(device->GetStereoMatrix(kStereoscopicEyeRight, kStereoMatrixView).m_Data[12], 2.0f);
    // Detaches the recorder before it is destroyed. It is declared after the device, so it goes
    // out of scope first.
    device->GetSinglePassStereoSupport().Initialize(&*device, nullptr);
}

TEST(GfxDeviceServices, RenderPassBindsFrameBufferInputs)
{
    ScopedTestGfxDevice device;
    SetGlobalTexturePropertySetter(RecordGlobalTexture);
    g_GlobalTextures.clear();
    g_GlobalTextureNames.clear();
    RenderSurfaceBase* color = device->AllocRenderSurface(true);
    color->textureID = TextureID{61};
    color->width = color->height = 4;
    RenderSurfaceBase* input = device->AllocRenderSurface(true);
    input->textureID = TextureID{62};
    input->width = input->height = 4;
    RenderPassAttachment attachments[2] = {};
    attachments[0].surface = color;
    attachments[1].surface = input;
    const int32_t colors0[1] = {1};
    const int32_t colors1[1] = {0};
    const int32_t inputs1[1] = {1};
    // Sub-pass 0 has no inputs and writes attachment 1. Sub-pass 1 reads attachment 1 as its input
    // and writes attachment 0.
    const RenderPassSubPass subPasses[2] = {{nullptr, 0, colors0, 1, 0}, {inputs1, 1, colors1, 1, 0}};
    device->BeginRenderPass(RenderPassSetup{attachments, 2, subPasses, 2, -1});
    EXPECT_TRUE(g_GlobalTextures.empty());
    // Entering sub-pass 1 publishes its input: attachment 1 is the surface with texture 62, bound
    // under the name of input slot 0.
    device->NextSubPass();
    ASSERT_EQ(g_GlobalTextures.size(), 1u);
    EXPECT_EQ(g_GlobalTextures[0].m_ID, 62u);
    EXPECT_EQ(g_GlobalTextureNames[0], TestPropertyName("_KorvaFBInput0"));
    device->EndRenderPass();
    SetGlobalTexturePropertySetter(nullptr);
    device->DeallocRenderSurface(color);
    device->DeallocRenderSurface(input);
}

TEST(GfxDeviceServices, DynamicVBOIsCreatedOnceWhenThreadsRace)
{
    ScopedTestGfxDevice device;
    std::atomic<bool> go{false};
    DynamicVBO* seen[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Holding the threads here until they are all started makes their first
                // GetDynamicVBO calls overlap as far as possible.
                while (!go.load())
                    std::this_thread::yield();
                // Each thread writes its own element and the array is read after the joins, so no
                // lock is needed.
                seen[t] = &device->GetDynamicVBO();
            });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    for (DynamicVBO* vbo : seen)
        EXPECT_EQ(vbo, seen[0]);
    // Equal pointers alone would not show a second VBO that was created and dropped; the call
    // count does.
    EXPECT_EQ(device->CountCalls("CreateDynamicVBO"), 1);
}
