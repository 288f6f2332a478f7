// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Metal/MetalCommandBuffer.h"
#include "Platform/Metal/Tests/MetalTexelBytes.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalShell.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Modules/EndOfFrameCallback.h"
#include "Runtime/Modules/VRDevice.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
using GfxDeviceMetalTests = MetalDeviceTest;

// This test builds the device the way the engine does, through the factory registered for its
// renderer, so it sets up the global state itself instead of using the fixture. Caps, shell hooks
// and the factory table outlive a test, so they are reset before and again after; leftovers would
// let one test pass on another's caps.
TEST(GfxDeviceMetalCreationTests, TheFactoryOfRenderer16CreatesTheDeviceAndPrintsItsCaps)
{
    ResetGraphicsCaps();
    ResetMetalCaps();
    RemoveHeadlessMetalShell();
    RegisterGfxDeviceMetal();
    // The capture has to start before the device is created, because the caps line is printed
    // during creation and would be gone by the time the pointer comes back.
    LogCapture log;
    GfxDevice* device = CreateRealGfxDevice(kGfxRendererMetal);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(log.Contains("Initializing Metal device caps: Korva Metal stand-in (lavapipe)\n")) << log.Text();
    EXPECT_EQ(device->GetRenderer(), kGfxRendererMetal);
    EXPECT_EQ(GetMetalDevice(), device);
    EXPECT_NE(KorvaCurrentMTLCommandBuffer(), nullptr) << "the first frame starts at creation";
    EXPECT_EQ(GetGraphicsCaps().rendererString, "Korva Metal stand-in (lavapipe)");
    EXPECT_EQ(GetGraphicsCaps().usesReverseZ, 1);
    // Deleting the device also clears the global that GetMetalDevice returns. The factory is a
    // separate registration and stays until it is removed by hand below.
    KORVA_DELETE(device, kMemGfxDevice);
    EXPECT_EQ(GetMetalDevice(), nullptr);
    UnregisterRealGfxDeviceFactory(kGfxRendererMetal);
    RemoveHeadlessMetalShell();
    ResetMetalCaps();
    ResetGraphicsCaps();
}

// A name queued before the registry starts is written back through its address later, so a device made (and freed)
// before then must queue none of its own. The first device made here lets names of static storage that device code
// interns on first use queue once, as they may.
TEST(GfxDeviceMetalCreationTests, ADeviceMadeBeforeThePropertyNamesStartQueuesNoName)
{
    // This takes the property name registry back to its state before start, where new names are
    // queued instead of interned at once. InitializeFastPropertyNames at the end starts it again,
    // since later tests expect a running registry.
    CleanupFastPropertyNames();
    ResetGraphicsCaps();
    ResetMetalCaps();
    InstallHeadlessMetalShell();
    int queuedBefore = 0;
    for (int device = 0; device < 2; ++device)
    {
        SCOPED_TRACE(device);
        // The count is overwritten on each pass, so after the loop it holds the value taken
        // between the two devices. If the first device leaves 3 static names queued, the second
        // pass records 3, and the count must still be 3 once the second device is gone.
        queuedBefore = GetDeferredFastPropertyNameCount();
        GfxDevice* metalDevice = CreateGfxDeviceMetal();
        ASSERT_NE(metalDevice, nullptr);
        KORVA_DELETE(metalDevice, kMemGfxDevice);
    }
    EXPECT_EQ(GetDeferredFastPropertyNameCount(), queuedBefore) << "the second device queued names of its own";
    RemoveHeadlessMetalShell();
    ResetMetalCaps();
    ResetGraphicsCaps();
    InitializeFastPropertyNames();
}

TEST(GfxDeviceMetalCreationTests, AShellWithoutAMetalDeviceMakesCreationFail)
{
    MetalShellHooks hooks;
    // Only the hook that yields the Metal device is replaced, and it yields none. Creation then
    // has to give back null and also leave GetMetalDevice null, so that no caller picks up a
    // half-made device through the global.
    hooks.initRendering = []() -> metal::Device* { return nullptr; };
    SetMetalShellHooks(hooks);
    EXPECT_EQ(CreateGfxDeviceMetal(), nullptr);
    EXPECT_EQ(GetMetalDevice(), nullptr);
    RemoveHeadlessMetalShell();
}

// Each presented frame takes one of four semaphore slots and gets it back when the GPU completes
// that frame. With completions held back the four slots run out, so the fifth PresentFrame has to
// block until they are let go.
TEST_F(GfxDeviceMetalTests, TheFifthFrameWaitsForTheGpuToCompleteOne)
{
    EXPECT_EQ(m_Device->GetFrameSemaphore().GetCount(), 4) << "the frame semaphore starts full";
    // Completions are held before the first present. Otherwise an early frame could finish at once
    // and free a slot, and the fifth present would go through without waiting.
    metal::SetCompletionsHeld(true);
    for (int i = 0; i < 4; ++i)
        m_Device->PresentFrame();
    std::atomic<bool> fifthDone{false};
    // The fifth present runs on its own thread because it is expected to block; on the test's
    // thread it would stop the very code that releases the completions.
    std::thread fifth(
        [this, &fifthDone]
        {
            m_Device->PresentFrame();
            fifthDone = true;
        });
    // The pause can only err towards passing: if the thread is slow to start, the flag is still
    // false. A device that does not wait has 200 ms to set the flag and be caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // This check must not be an ASSERT. Returning from here would destroy a thread that is still
    // joinable, which ends the whole process.
    EXPECT_FALSE(fifthDone.load()) << "four frames are committed and none completed";
    // Completions have to be released before the join, or the join would wait for a present that
    // waits for them.
    metal::SetCompletionsHeld(false);
    fifth.join();
    EXPECT_TRUE(fifthDone.load());
    // FinishRendering and the waiting commit put later work behind the fifth frame, so its
    // completion handler has run before the counters are read. Counting starts at 1, so after five
    // presents the current frame is 6.
    m_Device->FinishRendering();
    m_Device->CommitCommandBuffer(2);
    // The fifth frame was frame 5; its handler has run once the later commit completed.
    EXPECT_EQ(m_Device->GetFrameCounters().lastCompletedFrameIndex.load(), 5);
    EXPECT_EQ(m_Device->GetFrameCounters().frameIndex.load(), 6);
}

// After the plain commit there is no command buffer whose completion could hand the frame's slot
// back, so CommitFrame has to leave the semaphore full itself. If it lost the slot the count would
// be 3, and four such frames would make the next present wait for good.
TEST_F(GfxDeviceMetalTests, ACommitWithoutCommandBufferStillReturnsTheFrameSlot)
{
    m_Device->CommitCommandBuffer(0);
    ASSERT_EQ(KorvaCurrentMTLCommandBuffer(), nullptr);
    m_Device->CommitFrame();
    EXPECT_EQ(m_Device->GetFrameSemaphore().GetCount(), 4);
}

TEST_F(GfxDeviceMetalTests, FinishRenderingLeavesAFreshCommandBuffer)
{
    metal::CommandBuffer* before = KorvaCurrentMTLCommandBuffer();
    ASSERT_NE(before, nullptr);
    // The extra reference keeps the old buffer alive past FinishRendering. Without it the status
    // check at the end could read freed memory, and a new buffer might be given the same address,
    // which would upset the comparison of the two pointers.
    metal::Ref<metal::CommandBuffer> kept = metal::Ref<metal::CommandBuffer>::Share(before);
    m_Device->FinishRendering();
    metal::CommandBuffer* after = KorvaCurrentMTLCommandBuffer();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->Status(), metal::CommandBufferStatus::NotEnqueued);
    EXPECT_NE(kept->Status(), metal::CommandBufferStatus::NotEnqueued) << "the old one was committed";
}

// Compute work is recorded in a secondary command buffer beside the main one. A commit that waits
// has to finish the secondary buffer before the main one is even enqueued, so that main work
// relying on compute results finds them written.
TEST_F(GfxDeviceMetalTests, AWaitingCommitCompletesTheSecondaryBufferBeforeTheMainOneIsEnqueued)
{
    ASSERT_NE(m_Device->GetComputeEncoder(), nullptr);
    // Both references are copies, because the commit empties the ones in the render context, as
    // the last two checks show. The handlers and the final status checks still need the buffers
    // after that.
    metal::Ref<metal::CommandBuffer> secondary = m_Device->GetRenderContext().secondaryCommandBuffer;
    metal::Ref<metal::CommandBuffer> main = m_Device->GetRenderContext().commandBuffer;
    ASSERT_TRUE(secondary);
    EXPECT_EQ(secondary->Status(), metal::CommandBufferStatus::Enqueued) << "enqueued when created";
    // Completion handlers may run on another thread, so the mutex guards both the order string and
    // the recorded status.
    std::mutex mutex;
    std::string order;
    // The starting value is one the test does not expect, so a handler that never ran cannot be
    // taken for a main buffer that was not yet enqueued.
    metal::CommandBufferStatus mainStatusWhenSecondaryCompleted = metal::CommandBufferStatus::Error;
    secondary->AddCompletedHandler(
        [&](metal::CommandBuffer&)
        {
            std::lock_guard lock(mutex);
            order += 'S';
            mainStatusWhenSecondaryCompleted = main->Status();
        });
    main->AddCompletedHandler(
        [&](metal::CommandBuffer&)
        {
            std::lock_guard lock(mutex);
            order += 'M';
        });
    // Mode 2 waits for completion, so both handlers are done before the locals they capture by
    // reference go out of scope. The lock is taken only afterwards; holding it across the commit
    // would block the handlers and with them the wait.
    m_Device->CommitCommandBuffer(2);
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, "SM");
    EXPECT_EQ(mainStatusWhenSecondaryCompleted, metal::CommandBufferStatus::NotEnqueued);
    EXPECT_EQ(main->Status(), metal::CommandBufferStatus::Completed);
    EXPECT_FALSE(m_Device->GetRenderContext().commandBuffer);
    EXPECT_FALSE(m_Device->GetRenderContext().secondaryCommandBuffer);
}

// How a clear is carried out depends on whether a pass is open. The first clear meets none and is
// folded into the load actions of the pass it opens; the second meets an open pass, whose load
// actions have already taken effect, so it has to be drawn over the target.
TEST_F(GfxDeviceMetalTests, TheFirstClearBecomesLoadActionsAndTheSecondStillClearsInsideTheFrame)
{
    RenderSurfaceMetal* target = MakeColorTarget(8, 8);
    SetColorTarget(target);
    EXPECT_FALSE(m_Device->GetRenderContext().encoderOpen) << "passes open lazily";
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    ASSERT_TRUE(m_Device->GetRenderContext().encoderOpen);
    const metal::RenderPassColorAttachment& attachment = m_Device->GetRenderContext().descriptor.colorAttachments[0];
    EXPECT_EQ(attachment.loadAction, metal::LoadAction::Clear);
    EXPECT_EQ(attachment.clearColor.red, 1.0);
    EXPECT_EQ(attachment.clearColor.green, 0.0);
    EXPECT_EQ(attachment.storeAction, metal::StoreAction::Store);
    // The encoder count is taken here and compared after the second clear. Drawing would leave it
    // unchanged, whereas ending the pass and opening a new one with a clear load action would
    // raise it.
    const int passes = m_Device->GetRenderEncoderCount();
    GfxBlendState ownBlend{};
    ownBlend.renderTarget[0].writeMask = 7;
    // The clear binds a blend state of its own in order to draw. Setting one made by the test lets
    // the pointer comparison below show that the caller's state was put back and not merely some
    // default.
    DeviceBlendState* blend = m_Device->CreateBlendState(ownBlend);
    m_Device->SetBlendState(blend);
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    ASSERT_TRUE(m_Device->GetRenderContext().encoderOpen);
    EXPECT_EQ(m_Device->GetRenderEncoderCount(), passes) << "drawn inside the open pass";
    EXPECT_EQ(m_Device->GetRenderContext().renderEncoder->DrawCount(), 1);
    EXPECT_EQ(reinterpret_cast<const DeviceBlendState*>(m_Device->GetRenderContext().blend), blend)
        << "the caller's state is back";
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex)) << "and its programs (none)";
    // The final colour tells the two clears apart: red would mean that only the load action
    // reached the texture, green means that the drawn clear covered it as well.
    const std::vector<uint32_t> pixels = ReadPixels(target);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], MetalTestPixel(0, 255, 0, 255)) << "pixel " << i;
}

TEST_F(GfxDeviceMetalTests, AParallelPassTakesTheDevicesDrawsOnItsFirstSubEncoderAndStoresAtItsEnd)
{
    RenderSurfaceMetal* target = MakeColorTarget(4, 4);
    SetColorTarget(target);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0); // opens the targets' pass, which clears
    ASSERT_TRUE(m_Device->GetRenderContext().encoderOpen);
    // The descriptor is copied by value, since the render context's own one belongs to the pass
    // that is about to end. The copy is then changed to load; left on clear, the parallel pass
    // would wipe the target to red again when it starts.
    metal::RenderPassDescriptor pass = m_Device->GetRenderContext().descriptor;
    m_Device->EndRenderEncoder();
    // The same targets again, as a parallel pass that loads.
    pass.colorAttachments[0].loadAction = metal::LoadAction::Load;
    m_Device->BeginRenderEncoder(pass, true);
    // This is a reference to the live context, so the checks after EndRenderEncoder see the
    // updated fields and not a snapshot from the time the pass was open.
    const MetalRenderContext& context = m_Device->GetRenderContext();
    ASSERT_TRUE(context.encoderOpen);
    EXPECT_TRUE(context.parallel);
    ASSERT_TRUE(context.parallelEncoder);
    // A job's sub-encoder, made after the device's, runs after it.
    metal::Ref<metal::RenderCommandEncoder> job = context.parallelEncoder->MakeRenderCommandEncoder();
    ASSERT_TRUE(job);
    // The job's sub-encoder records nothing and is ended at once. Metal requires each sub-encoder
    // to be ended before its parallel encoder is, and the device ends only its own in
    // EndRenderEncoder.
    job->EndEncoding();
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_EQ(context.renderEncoder->DrawCount(), 1) << "the clear is drawn by the device's sub-encoder";
    m_Device->EndRenderEncoder();
    EXPECT_FALSE(context.parallelEncoder);
    EXPECT_FALSE(context.parallel);
    // All 16 pixels of the 4x4 target are green only if the draw went into the parallel pass and
    // the pass stored its result when it ended.
    EXPECT_EQ(ReadPixels(target), std::vector<uint32_t>(16, MetalTestPixel(0, 255, 0, 255)));
}

// Closing a pass costs a store and a load of its targets, so SetRenderTargets compares the new
// setup with the active one and leaves the encoder open when they name the same surfaces.
TEST_F(GfxDeviceMetalTests, SettingTheActiveTargetsAgainKeepsTheOpenPass)
{
    RenderSurfaceMetal* target = MakeColorTarget(4, 4);
    SetColorTarget(target);
    // The pass is opened without a clear, so there is an open encoder for the next call to keep or
    // to close.
    m_Device->EnsureRenderEncoder();
    ASSERT_TRUE(m_Device->GetRenderContext().encoderOpen);
    RenderTargetSetup same{};
    same.color[0] = target;
    same.colorCount = 1;
    same.cubeFace = -1;
    same.depthSlice = -1;
    same.colorLoadAction[0] = 2; // other load actions alone change nothing
    m_Device->SetRenderTargets(same);
    EXPECT_TRUE(m_Device->GetRenderContext().encoderOpen);
    // The second target has the same size as the first, so what closes the pass is the change of
    // surface and not a change of shape. The viewport then covers the new target, here 4 by 4 from
    // the origin.
    RenderSurfaceMetal* other = MakeColorTarget(4, 4);
    SetColorTarget(other);
    EXPECT_FALSE(m_Device->GetRenderContext().encoderOpen);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), other);
    EXPECT_EQ(m_Device->GetViewport(), (RectInt{0, 0, 4, 4}));
}

// PresentFrame has to close whatever pass is open, commit it, and point the device back at its
// placeholder surfaces, so that the next frame does not go on drawing into a target of the last
// one.
TEST_F(GfxDeviceMetalTests, PresentingEndsThePassAndFallsBackToThePlaceholderSurfaces)
{
    RenderSurfaceMetal* target = MakeColorTarget(4, 4);
    SetColorTarget(target);
    m_Device->Clear(1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    m_Device->PresentFrame();
    EXPECT_FALSE(m_Device->GetRenderContext().encoderOpen);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), &m_Device->GetPlaceholderColorSurface());
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), &m_Device->GetPlaceholderDepthSurface());
    EXPECT_EQ(m_Device->GetPlaceholderColorSurface().loadAction, 1) << "each frame starts by clearing the screen";
    // Nothing was drawn after the clear, so the blue exists only as a load action. It reaches the
    // texture only if the pass was ended and committed, which makes this a check that presenting
    // does not drop a pass without draws.
    const std::vector<uint32_t> pixels = ReadPixels(target);
    EXPECT_EQ(pixels[0], MetalTestPixel(0, 0, 255, 255)) << "the frame's pass was stored";
}

// The device client hands the device its own back-buffer records, of the generic record size: the device draws
// into its placeholders and never reads them as its own larger records.
TEST_F(GfxDeviceMetalTests, BackBufferRecordsOfTheGenericSizeStandForThePlaceholders)
{
    // The blocks have exactly the size of the base record. A device that treated them as its own
    // record type would read past their end, so the size itself is part of the test.
    auto* color = static_cast<RenderSurfaceBase*>(KORVA_MALLOC(kMemGfxDevice, sizeof(RenderSurfaceBase)));
    auto* depth = static_cast<RenderSurfaceBase*>(KORVA_MALLOC(kMemGfxDevice, sizeof(RenderSurfaceBase)));
    // The allocation is raw memory and no constructor runs, so the fields are zeroed before the
    // few that matter are set.
    std::memset(static_cast<void*>(color), 0, sizeof(RenderSurfaceBase));
    std::memset(static_cast<void*>(depth), 0, sizeof(RenderSurfaceBase));
    color->isColor = 1;
    color->isBackBuffer = depth->isBackBuffer = 1;
    color->samples = depth->samples = 1;
    // Another target is made active first, so that moving to the back buffer records is a real
    // change of targets and not a repeat of the placeholders that a new frame starts with.
    RenderSurfaceMetal* target = MakeColorTarget(4, 4);
    SetColorTarget(target);
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    setup.depthSlice = -1;
    m_Device->SetRenderTargets(setup);
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    // The device answers with the addresses of its own placeholders and not with the pointers it
    // was given. That is also why the records can be freed below while the device lives on.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), &m_Device->GetPlaceholderColorSurface());
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), &m_Device->GetPlaceholderDepthSurface());
    KORVA_FREE(kMemGfxDevice, color);
    KORVA_FREE(kMemGfxDevice, depth);
}

// The profile is replaced so that the fixture's device reports feature sets with deferred store
// actions. With them a pass is encoded with its store action left open, and the device decides
// only when the pass ends.
class GfxDeviceMetalDeferredStoreTests : public MetalDeviceTest
{
protected:
    metal::DeviceProfile Profile() const override
    {
        metal::DeviceProfile profile;
        profile.featureSets = {5, 1, 4, 7};
        return profile;
    }
};

// The store action is settled when the pass ends, which leaves time for DiscardContents to drop a
// target that nobody will read. The loop runs the same pass with and without the discard, so the
// difference can come only from that call.
TEST_F(GfxDeviceMetalDeferredStoreTests, DiscardingTheActiveTargetTurnsThePendingStoreIntoDontCare)
{
    // The rest of the test means nothing without the capability: the store action would be fixed
    // when the pass starts, and Unknown would not appear.
    ASSERT_EQ(GetMetalCaps().hasDeferredStoreActions, 1);
    for (const bool discard : {false, true})
    {
        SCOPED_TRACE(discard ? "discarded" : "kept");
        RenderSurfaceMetal* target = MakeColorTarget(4, 4);
        SetColorTarget(target);
        m_Device->Clear(1, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
        // The encoder is held by reference because ending the pass releases the one in the
        // context, while its descriptor is read again afterwards to see the final store action.
        metal::Ref<metal::RenderCommandEncoder> encoder = m_Device->GetRenderContext().renderEncoder;
        ASSERT_TRUE(encoder);
        EXPECT_EQ(encoder->Descriptor().colorAttachments[0].storeAction, metal::StoreAction::Unknown);
        if (discard)
            m_Device->DiscardContents(target);
        // The discard has to come before this call. Once the pass has ended its store action is
        // settled, and discarding could no longer save the write.
        m_Device->EndCurrentRenderPass(false);
        EXPECT_EQ(encoder->Descriptor().colorAttachments[0].storeAction,
                  discard ? metal::StoreAction::DontCare : metal::StoreAction::Store);
        // The surface's own load action follows the outcome as well: 0 when the pass was stored, 2
        // when its contents were dropped. The next pass over the surface starts from this value.
        EXPECT_EQ(target->loadAction, discard ? 2 : 0);
    }
}

TEST_F(GfxDeviceMetalTests, TheBaseRefusesBuffersAndForwardsDeclarationsToTheDevice)
{
    GfxDeviceMetalBase& base = *m_Device;
    LogCapture log;
    // Naming the base class in the call bypasses virtual dispatch, so the base's version runs even
    // though the object is the full device. A plain call would reach the override and test
    // something else.
    EXPECT_EQ(base.GfxDeviceMetalBase::CreateBuffer(GfxBufferDesc()), nullptr);
    EXPECT_TRUE(log.Contains("Can't allocate buffers from graphics jobs")) << log.Text();
    VertexChannelsInfo channels{};
    channels.channels[0] = {0, 0, 0, 3};
    EXPECT_EQ(base.GfxDeviceMetalBase::GetVertexDeclaration(channels), m_Device->GetVertexDeclaration(channels));
    // The comparison above would also hold if both calls returned null, so this line makes sure
    // that there is a real declaration behind it.
    EXPECT_NE(m_Device->GetVertexDeclaration(channels), nullptr);
}

// The camera constants of both eyes' shared block follow the flip of the projection, as they follow its setters.
TEST_F(GfxDeviceMetalTests, InvertingTheProjectionUpdatesTheSharedStereoBlock)
{
    Matrix4x4f projection = Matrix4x4f::identity;
    // Entry 5 is the Y scale on the diagonal, and inverting negates it, so 2 has to read as -2.
    // The view matrix is given an offset of 3 so that projection and view-projection differ, and a
    // block filled from the wrong matrix is noticed.
    projection.m_Data[5] = 2.0f;
    projection.m_Data[13] = 0.5f;
    Matrix4x4f view = Matrix4x4f::identity;
    view.m_Data[12] = 3.0f;
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view);
    // Inverting comes first and undoing it second, so both directions have to reach the block. An
    // update made only when the flag is switched on would leave the stale -2 in place on the
    // second pass.
    for (bool invert : {true, false})
    {
        SCOPED_TRACE(invert);
        m_Device->SetInvertProjectionMatrix(invert);
        const Matrix4x4f* matrices = m_Device->GetBuiltinParamValues().matrices;
        EXPECT_EQ(matrices[kShaderMatProj].m_Data[5], invert ? -2.0f : 2.0f);
        const uint8_t* block = m_Device->GetSinglePassStereoSupport().GetBlock(0);
        for (int eye = 0; eye < 2; ++eye)
        {
            // Each matrix takes 64 bytes, 16 floats of 4, and the two eyes' copies lie one after
            // the other, so eye 1 starts 64 bytes after eye 0. Without separate eye matrices both
            // copies must equal the camera's.
            EXPECT_EQ(std::memcmp(block + kStereoBlockProjection + 64 * eye, matrices[kShaderMatProj].m_Data, 64), 0);
            EXPECT_EQ(std::memcmp(block + kStereoBlockViewProjection + 64 * eye, matrices[kShaderMatViewProj].m_Data, 64), 0);
        }
    }
}

// A render pass lists colour and depth attachments in one array, while encoder slots count colours
// alone. The depth sits in the middle here, so attachment 2 has to move down to colour slot 1, and
// the sub-pass indices have to be translated in the same way.
TEST_F(GfxDeviceMetalTests, RenderPassesSkipTheDepthAttachmentInTheColourSlotsAndRemapSubPasses)
{
    RenderSurfaceMetal* first = MakeColorTarget(8, 8);
    RenderSurfaceMetal* second = MakeColorTarget(8, 8);
    RenderSurfaceMetal* depth = MakeDepthTarget(8, 8);
    RenderPassAttachment attachments[3] = {};
    attachments[0].surface = first;
    attachments[0].loadAction = 1; // clear
    attachments[0].clearColor[1] = 1.0f;
    attachments[0].clearColor[3] = 1.0f;
    attachments[1].surface = depth;
    attachments[2].surface = second;
    const int32_t outputs[1] = {2};
    const int32_t inputs[1] = {1};
    RenderPassSubPass subPass{inputs, 1, outputs, 1, 0};
    // The last value is the index of the depth attachment, here 1. It is what takes that entry out
    // of the colour slots and leaves two colour targets out of three attachments.
    RenderPassSetup setup{attachments, 3, &subPass, 1, 1};
    m_Device->BeginRenderPass(setup);
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 2);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), first);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(1), second);
    EXPECT_EQ(m_Device->GetActiveRenderDepthSurface(), depth);
    // The upper half of the key describes the outputs and the lower half the inputs, four bits
    // each, with entry 0 lowest. In the resting key checked further down both of these digits are
    // 7, so neither 1 nor 6 can be a leftover.
    EXPECT_EQ((m_Device->GetRemapKey() >> 32) & 0xF, 1u) << "output 2 is colour slot 1";
    EXPECT_EQ(m_Device->GetRemapKey() & 0xF, 6u) << "the depth attachment read as input becomes 7, minus one";
    m_Device->EnsureRenderEncoder();
    ASSERT_TRUE(m_Device->GetRenderContext().encoderOpen);
    m_Device->EndRenderPass();
    EXPECT_EQ(m_Device->GetRemapKey(), 0x0123456701234567ull);
    EXPECT_TRUE(m_Device->GetRenderContext().encoderOpen) << "the pass's encoder stays open";
    SetColorTarget(MakeColorTarget(8, 8));
    EXPECT_FALSE(m_Device->GetRenderContext().encoderOpen) << "the next SetRenderTargets closes it";
    EXPECT_EQ(ReadPixels(first)[0], MetalTestPixel(0, 255, 0, 255)) << "the pass's clear colour";
}

// Instanced draws size an instancing buffer for their instance count and name it without that size: after
// BindConstantBuffers with a count the next update resizes the buffer to its own size and fills it; with 0 the
// buffer is back at the size its program declares. Other buffers keep taking only updates of their own size.
TEST_F(GfxDeviceMetalTests, AnInstancingBufferTakesTheSizeOfEachDrawAndThenItsDeclaredSize)
{
    // The two names are arbitrary ids. What matters is that they differ, so that an update meant
    // for one buffer cannot match the other.
    constexpr int32_t kInstancing = 4242;
    constexpr int32_t kOther = 4243;
    MetalConstantBufferManager& constants = m_Device->GetConstantBuffers();
    constants.ResetForPrograms();
    const int instancing = constants.RegisterConstantBuffer(MakeConstantBufferKey(kInstancing, 128), 128, 1, 1, 3);
    const int other = constants.RegisterConstantBuffer(MakeConstantBufferKey(kOther, 64), 64, 0, 1, 4);
    // The data is long enough for the largest draw, 64 bytes for each of 5 instances. Byte values
    // count up and wrap after 255, so byte 300 holds 44; data copied from a wrong offset would not
    // compare equal.
    std::vector<uint8_t> five(320);
    for (size_t i = 0; i < five.size(); ++i)
        five[i] = static_cast<uint8_t>(i);
    // The lambda returns a copy of the current descriptor on each call, so the checks see the
    // state after the latest update and do not hold on to a reference into the manager's storage.
    const auto descriptor = [&constants](int index) { return constants.GetDescriptors()[static_cast<size_t>(index)]; };

    m_Device->UpdateConstantBuffer(kInstancing, 320, five.data());
    EXPECT_EQ(descriptor(instancing).size, 128) << "not sized per draw: an update of another size is not this buffer's";

    // Five instances grow the buffer from its declared 128 bytes to 320, and three shrink it to
    // 192. Going down as well as up shows that the size follows each draw and not the largest one
    // seen.
    for (const int instances : {5, 3})
    {
        SCOPED_TRACE(::testing::Message() << instances << " instances");
        const int32_t bytes = 64 * instances;
        m_Device->BindConstantBuffers(&kInstancing, &kInstancing, 1, instances);
        m_Device->UpdateConstantBuffer(kInstancing, bytes, five.data());
        EXPECT_EQ(descriptor(instancing).size, bytes);
        // The key combines the name with the size, so it has to change along with the buffer. A
        // key left at the old size would no longer describe the buffer it stands for.
        EXPECT_EQ(descriptor(instancing).key, MakeConstantBufferKey(kInstancing, bytes));
        const uint8_t* written = constants.GetDescriptorBytes(instancing);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(written, written + bytes), std::vector<uint8_t>(five.begin(), five.begin() + bytes));
    }
    // The neighbouring buffer was not bound with an instance count, so an update of 128 bytes does
    // not match its 64 and has to leave it alone.
    m_Device->UpdateConstantBuffer(kOther, 128, five.data());
    EXPECT_EQ(descriptor(other).size, 64);

    // A count of 0 ends the per-draw sizing, and the declared size is back at once, before any new
    // update. The update of 320 bytes after it is therefore ignored, just like the first one in
    // this test.
    m_Device->BindConstantBuffers(&kInstancing, &kInstancing, 1, 0);
    EXPECT_EQ(descriptor(instancing).size, 128);
    EXPECT_EQ(descriptor(instancing).key, MakeConstantBufferKey(kInstancing, 128));
    m_Device->UpdateConstantBuffer(kInstancing, 320, five.data());
    EXPECT_EQ(descriptor(instancing).size, 128) << "no longer sized per draw";
}

// The first attachment's packed word holds signed fields: all ones in a field is -1, so a pass over an array
// surface without a face or slice renders into slice 0 instead of a slice a million past its end.
TEST_F(GfxDeviceMetalTests, APassReadsTheSignedFieldsOfItsPackedTargetWord)
{
    auto* array = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
    // The surface is listed with the fixture's before anything can fail, because an ASSERT returns
    // from the test at once and would otherwise leave it without an owner.
    m_Surfaces.push_back(array);
    array->width = 8;
    array->height = 8;
    array->depth = 3;
    array->dimension = 5;
    ASSERT_TRUE(m_Device->CreateColorRenderSurfacePlatform(array, 8));
    struct Case
    {
        uint32_t packed;
        int32_t cubeFace, mipLevel, depthSlice;
        uint32_t slice;
    };
    // The top hex digit is the cube face and the lowest digits are the slice, with the mip level
    // between them. 0xF0000002 therefore reads as face -1, mip 0, slice 2. In the last row a face
    // of 3 is given too, yet an array surface takes its slice from the slice field and renders
    // into 1.
    const Case cases[] = {
        {0xFFFFFFFFu, -1, -1, -1, 0},
        {0xF0000002u, -1, 0, 2, 2},
        {0x30000001u, 3, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << c.packed);
        RenderPassAttachment attachment{};
        attachment.surface = array;
        attachment.loadAction = 1;
        attachment.target = c.packed;
        const int32_t outputs[1] = {0};
        RenderPassSubPass subPass{nullptr, 0, outputs, 1, 0};
        m_Device->BeginRenderPass(RenderPassSetup{&attachment, 1, &subPass, 1, -1});
        const MetalTargetSurfaceSet& targets = m_Device->GetRenderContext().targets;
        EXPECT_EQ(targets.cubeFace, c.cubeFace);
        EXPECT_EQ(targets.mipLevel, c.mipLevel);
        EXPECT_EQ(targets.depthSlice, c.depthSlice);
        // BeginRenderPass only records the targets. The attachment's slice is filled in when the
        // encoder opens, so the pass has to be opened before it is read.
        m_Device->EnsureRenderEncoder();
        ASSERT_TRUE(m_Device->GetRenderContext().encoderOpen);
        EXPECT_EQ(m_Device->GetRenderContext().descriptor.colorAttachments[0].slice, c.slice);
        m_Device->EndRenderPass();
        // EndRenderPass leaves the encoder open, so moving to another target closes it. The next
        // case then has to build a fresh descriptor for the same surface and cannot inherit this
        // one's slice.
        SetColorTarget(MakeColorTarget(8, 8));
    }
}
} // namespace

namespace
{
// Cube surfaces are sampled as cubes (a point light's shadow map) and volume surfaces as arrays of their slices.
TEST_F(MetalDeviceTest, EveryColourRenderFormatMakesItsPixelFormatClearsToExactBitsAndIsClaimedWhenMade)
{
    // Each colour render texture format (1 and 3 are depth formats) in its linear and, where it has one, sRGB graphics
    // format: the surface's pixel format, whether the caps claim it, and the texel bits (in the platform's layout, the
    // integer formats as integers) after a clear to `colour`; claimed formats are multisampled, and a 4-sample surface
    // made, unless the layer renders them through its single-sample stand-in (RGBA4444) or the platform's rule drops
    // it (RGBA32Float). The extended-range formats
    // 26 and 27 are made always (the display's wide colour) but claimed only with feature set 7, which the default profile lacks,
    // as on the platform; 21 (video) is not made.
    using metal::PixelFormat;
    // Texels are spelled out by value, and the type of each value decides how many bytes it adds.
    // That is why the table writes uint16_t or an unsigned suffix explicitly.
    const auto bytes = [](auto... values) { return metal::MetalTexelBytes(values...); };
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    // These values have exact half and single precision forms, for example 0.5 is 0x3800 and 2 is
    // 0x4000 as a half. The comparison can therefore be bit for bit, with no rounding tolerance.
    const ColorRGBAf floats(0.5f, 1.0f, 2.0f, 0.25f);
    const ColorRGBAf integers(1.0f, 2.0f, 3.0f, 65535.0f);
    const std::vector<uint8_t> opaqueRedBGRA = {0, 0, 255, 255};
    // Extended range: red and alpha code 894 (1.0), green and blue 384 (0); each channel in the high 10 bits of 16,
    // blue first, or blue, green, red in bits 0..9, 10..19, 20..29.
    const std::vector<uint8_t> redXR = bytes(uint16_t{384 << 6}, uint16_t{384 << 6}, uint16_t{894 << 6}, uint16_t{894 << 6});
    const std::vector<uint8_t> redXRNarrow = bytes(384u | 384u << 10 | 894u << 20);
    struct Case
    {
        RenderTextureFormat renderFormat;
        GraphicsFormat format;
        PixelFormat pixelFormat;
        bool claimed;
        bool multisampled; // claimed with 4 samples (the default profile's)
        ColorRGBAf colour;
        std::vector<uint8_t> texel;
    };
    // The packed rows can be worked out by hand. In B5G6R5 red fills the top five bits, 0xF800. In
    // RGB10A2 red is the low ten bits and alpha the top two, 0xC00003FF. In RG11B10Float red is
    // the low 11 bits, and 1.0 is exponent 15 above six mantissa bits, 15 << 6.
    const Case cases[] = {
        {0, 8, PixelFormat::BGRA8Unorm, true, true, red, opaqueRedBGRA},
        {0, 4, PixelFormat::BGRA8Unorm_sRGB, true, true, red, opaqueRedBGRA},
        {2, 48, PixelFormat::RGBA16Float, true, true, floats,
         bytes(uint16_t{0x3800}, uint16_t{0x3C00}, uint16_t{0x4000}, uint16_t{0x3400})},
        {4, 69, PixelFormat::B5G6R5Unorm, true, true, red, bytes(uint16_t{0xF800})},
        {5, 67, PixelFormat::ABGR4Unorm, true, false, red, bytes(uint16_t{0xF00F})},
        {6, 71, PixelFormat::A1BGR5Unorm, true, true, red, bytes(uint16_t{0xF801})},
        {7, 142, PixelFormat::RGBA8Unorm, true, true, red, {255, 0, 0, 255}},
        {8, 75, PixelFormat::RGB10A2Unorm, true, true, red, bytes(0xC00003FFu)},
        {9, 143, PixelFormat::RG11B10Float, true, true, red, bytes(15u << 6)},
        {10, 24, PixelFormat::RGBA16Unorm, true, true, red, bytes(uint16_t{65535}, uint16_t{0}, uint16_t{0}, uint16_t{65535})},
        {11, 52, PixelFormat::RGBA32Float, true, false, floats, bytes(0.5f, 1.0f, 2.0f, 0.25f)},
        {12, 50, PixelFormat::RG32Float, true, true, floats, bytes(0.5f, 1.0f)},
        {13, 46, PixelFormat::RG16Float, true, true, floats, bytes(uint16_t{0x3800}, uint16_t{0x3C00})},
        {14, 49, PixelFormat::R32Float, true, true, floats, bytes(0.5f)},
        {15, 45, PixelFormat::R16Float, true, true, floats, bytes(uint16_t{0x3800})},
        {16, 5, PixelFormat::R8Unorm, true, true, red, {255}},
        {16, 1, PixelFormat::R8Unorm_sRGB, true, true, red, {255}},
        {17, 44, PixelFormat::RGBA32Uint, true, true, integers, bytes(1u, 2u, 3u, 65535u)},
        {18, 42, PixelFormat::RG32Uint, true, true, integers, bytes(1u, 2u)},
        {19, 41, PixelFormat::R32Uint, true, true, integers, bytes(1u)},
        {20, 59, PixelFormat::BGRA8Unorm, true, true, red, opaqueRedBGRA},
        {20, 57, PixelFormat::BGRA8Unorm_sRGB, true, true, red, opaqueRedBGRA},
        {21, 146, PixelFormat::Invalid, false, false, red, {}},
        {22, 74, PixelFormat::RG11B10Float, true, true, red, bytes(15u << 6)},
        {23, 22, PixelFormat::RG16Unorm, true, true, red, bytes(uint16_t{65535}, uint16_t{0})},
        {24, 32, PixelFormat::RGBA16Uint, true, true, integers, bytes(uint16_t{1}, uint16_t{2}, uint16_t{3}, uint16_t{65535})},
        {25, 6, PixelFormat::RG8Unorm, true, true, red, {255, 0}},
        {25, 2, PixelFormat::RG8Unorm_sRGB, true, true, red, {255, 0}},
        {26, 86, PixelFormat::BGRA10_XR, false, false, red, redXR},
        {26, 85, PixelFormat::BGRA10_XR_sRGB, false, false, red, redXR},
        {27, 84, PixelFormat::BGR10_XR, false, false, red, redXRNarrow},
        {27, 83, PixelFormat::BGR10_XR_sRGB, false, false, red, redXRNarrow},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "render texture format " << c.renderFormat << ", graphics format " << c.format);
        ASSERT_EQ(MetalRenderTargetPixelFormat(c.format), c.pixelFormat);
        // Bit 0x8 of the usage mask claims the format as a render target, and bit 0x400, read
        // further down, claims it with four samples. Some formats can be made without being
        // claimed, so the claim is compared with the table before the surface is made.
        EXPECT_EQ((GetGraphicsCaps().formatUsage[c.format] & 0x8u) != 0, c.claimed);
        LogCapture log;
        RenderSurfaceMetal* surface = MakeFormatTarget(c.format);
        if (c.pixelFormat == PixelFormat::Invalid)
        {
            EXPECT_FALSE(surface->texture);
            EXPECT_TRUE(
                log.Contains(("Metal: the stand-in cannot render into graphics format " + std::to_string(c.format)).c_str()))
                << log.Text();
            continue;
        }
        ASSERT_TRUE(surface->texture) << log.Text();
        ASSERT_EQ(surface->texture->Descriptor().format, c.pixelFormat);
        if (c.claimed)
        {
            EXPECT_EQ((GetGraphicsCaps().formatUsage[c.format] & 0x400u) != 0, c.multisampled);
            // The multisampled attempt gets a capture of its own. A format without the four-sample
            // claim may log a refusal, and that text must not end up in the outer log, which has
            // to be empty at the end of the case.
            LogCapture refusal;
            RenderSurfaceMetal* multisampled = MakeFormatTarget(c.format, 4);
            if (c.multisampled)
                EXPECT_TRUE(multisampled->texture) << refusal.Text();
        }
        // The sizes are compared before the contents, so that a mistyped row in the table stops
        // here and is not reported as a wrong clear.
        ASSERT_EQ(metal::BytesPerPixel(c.pixelFormat), c.texel.size());
        ExpectClearedTexels(surface, c.colour, c.texel);
        EXPECT_EQ(log.Text(), "");
    }
}

// A surface the device cannot make reports the failure (the surface is then marked failed) and says why, instead of
// standing as made with no texture.
TEST_F(MetalDeviceTest, RenderSurfacesThatCannotBeMadeFailByName)
{
    // The limit is read from the caps, so the row one past it follows the device: with a limit of
    // 16384 the message has to name 16385x4. One side over the limit is enough for a refusal.
    const int limit = GetGraphicsCaps().maxRenderTextureSize;
    const std::string tooLarge = std::to_string(limit + 1);
    struct Case
    {
        const char* name;
        bool color;
        int width;
        int height;
        GraphicsFormat format; // colour surfaces; depth surfaces take depth format 2
        int samples;
        std::string message;
    };
    // The last column is matched as part of the log text, so most rows give only the beginning
    // that names the size or the format. Depth rows leave the format at 0, since it is not used
    // for them.
    const Case cases[] = {
        {"colour larger than the limit", true, 100000, 100000, 8, 1,
         "Metal: cannot create a render surface of 100000x100000: each side must be from 1 to the device's limit of " +
             std::to_string(limit)},
        {"colour one past the limit", true, limit + 1, 4, 8, 1, "Metal: cannot create a render surface of " + tooLarge + "x4"},
        {"colour of no pixels", true, 0, 0, 8, 1, "Metal: cannot create a render surface of 0x0"},
        {"colour of negative width", true, -4, 4, 8, 1, "Metal: cannot create a render surface of -4x4"},
        {"colour of a format the stand-in cannot render", true, 4, 4, 146, 1,
         "Metal: the stand-in cannot render into graphics format 146"},
        // RGBA4444 renders through a single-sample stand-in: the layer refuses its multisampled texture.
        {"colour texture the layer refuses", true, 4, 4, 67, 4, "NewTexture: pixel format"},
        {"depth larger than the limit", false, 100000, 100000, 0, 1, "Metal: cannot create a render surface of 100000x100000"},
        {"depth of no pixels", false, 0, 4, 0, 1, "Metal: cannot create a render surface of 0x4"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(c.color));
        m_Surfaces.push_back(surface);
        surface->width = c.width;
        surface->height = c.height;
        surface->depth = 1;
        surface->dimension = 2;
        surface->samples = c.samples;
        LogCapture log;
        // Colour and depth surfaces go through separate creation calls, and both have to keep the
        // same contract: return false, leave the texture empty and log the reason.
        const bool made = c.color ? m_Device->CreateColorRenderSurfacePlatform(surface, c.format)
                                  : m_Device->CreateDepthRenderSurfacePlatform(surface, 2);
        EXPECT_FALSE(made);
        EXPECT_FALSE(surface->texture);
        EXPECT_TRUE(log.Contains(c.message.c_str())) << log.Text();
    }
}

TEST_F(MetalDeviceTest, CubeAndVolumeRenderSurfacesMakeTexturesOfTheirShape)
{
    struct Case
    {
        int dimension;
        int depth;
        metal::TextureType type;
        uint32_t slices;
    };
    // The surface's depth means something different in each shape. A cube has six slices whatever
    // its depth, an array has one slice per unit of depth, and a volume is a single slice whose
    // depth is part of its extent.
    const Case cases[] = {
        {2, 1, metal::TextureType::Type2D, 1},
        {4, 1, metal::TextureType::TypeCube, 6},
        {5, 3, metal::TextureType::Type2DArray, 3},
        {3, 3, metal::TextureType::Type3D, 1},
    };
    for (const Case& row : cases)
    {
        auto* surface = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
        m_Surfaces.push_back(surface);
        surface->width = 8;
        surface->height = 8;
        surface->depth = row.depth;
        surface->dimension = row.dimension;
        m_Device->CreateColorRenderSurfacePlatform(surface, 8);
        ASSERT_TRUE(surface->texture) << row.dimension;
        EXPECT_EQ(surface->texture->Descriptor().textureType, row.type) << row.dimension;
        EXPECT_EQ(surface->texture->Descriptor().SliceCount(), row.slices) << row.dimension;
    }
}
// A volume target is rendered into plane by plane: the pass's depth slice names the plane, the others keep what
// they held.
TEST_F(MetalDeviceTest, AVolumeTargetIsRenderedIntoThePlaneItsTargetsName)
{
    auto* volume = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(true));
    m_Surfaces.push_back(volume);
    volume->width = volume->height = 4;
    volume->depth = 3;
    volume->dimension = 3;
    ASSERT_TRUE(m_Device->CreateColorRenderSurfacePlatform(volume, 8));
    ASSERT_EQ(volume->texture->Descriptor().depth, 3u);
    // Planes 0 and 2 get different colours, so a pass that ignored the slice would leave blue in
    // plane 0, and one that cleared the whole volume would do so too.
    for (const auto& [plane, colour] :
         {std::pair{0, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f)}, std::pair{2, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f)}})
    {
        RenderTargetSetup setup{};
        setup.color[0] = volume;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = plane;
        // The surface stays the same and only the slice changes, yet this has to close the open
        // pass. If it did not, the second clear would be drawn into plane 0, where the first pass
        // is still rendering.
        m_Device->SetRenderTargets(setup);
        m_Device->Clear(1, colour, 1.0f, 0);
        ASSERT_TRUE(m_Device->GetRenderContext().encoderOpen);
        EXPECT_EQ(m_Device->GetRenderContext().descriptor.colorAttachments[0].slice, static_cast<uint32_t>(plane));
    }
    EXPECT_EQ(ReadPixels(volume, 0, 0), std::vector<uint32_t>(16, MetalTestPixel(255, 0, 0, 255)));
    EXPECT_EQ(ReadPixels(volume, 0, 2), std::vector<uint32_t>(16, MetalTestPixel(0, 0, 255, 255)));
}

// Depth surfaces take the shape of their targets: a cube's depth is a cube whose face the pass renders into, an
// array's an array; a volume's depth is one plane (2D). Each face keeps its own depth.
TEST_F(MetalDeviceTest, DepthSurfacesOfCubeAndArrayTargetsHaveTheirShapeAndEachFaceItsDepth)
{
    struct Case
    {
        int dimension;
        int depth;
        metal::TextureType type;
        uint32_t slices;
    };
    // A volume of depth 4 gets a flat depth surface, because it is rendered one plane at a time
    // and needs only a single plane of depth.
    const Case cases[] = {
        {4, 1, metal::TextureType::TypeCube, 6},
        {5, 3, metal::TextureType::Type2DArray, 3},
        {3, 4, metal::TextureType::Type2D, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "dimension " << c.dimension);
        auto* depth = static_cast<RenderSurfaceMetal*>(m_Device->AllocRenderSurface(false));
        m_Surfaces.push_back(depth);
        depth->width = depth->height = 8;
        depth->depth = c.depth;
        depth->dimension = c.dimension;
        ASSERT_TRUE(m_Device->CreateDepthRenderSurfacePlatform(depth, 2));
        ASSERT_TRUE(depth->texture && depth->stencilTexture);
        EXPECT_EQ(depth->texture->Descriptor().textureType, c.type);
        EXPECT_EQ(depth->texture->Descriptor().SliceCount(), c.slices);
        EXPECT_EQ(depth->stencilTexture->Descriptor().SliceCount(), c.slices);
        // Creation has rewritten the record's dimension from 3 to 2, so code reading it later sees
        // the shape that was really made. With one slice there is nothing to tell apart, and the
        // clears below are skipped.
        if (c.slices == 1)
        {
            EXPECT_EQ(depth->dimension, 2);
            continue;
        }
        // Slice 0 cleared to the far plane (stored 0 reversed), then the last slice to 0.25 (stored 0.75).
        const uint32_t last = c.slices - 1;
        // The last slice is 5 for the cube and 2 for the array. Depth is stored reversed, as one
        // minus the given value, so clearing to 1 stores 0 and clearing to 0.25 stores 0.75.
        for (const auto& [slice, clearDepth] : {std::pair{0u, 1.0f}, std::pair{last, 0.25f}})
        {
            RenderTargetSetup setup{};
            setup.depth = depth;
            // A cube is addressed through the face and an array through the slice, with the other
            // field at -1 for none. Both ways have to end up in the same slice field of the depth
            // and stencil attachments.
            setup.cubeFace = c.dimension == 4 ? static_cast<int>(slice) : -1;
            setup.depthSlice = c.dimension == 5 ? static_cast<int>(slice) : -1;
            m_Device->SetRenderTargets(setup);
            m_Device->Clear(6, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), clearDepth, 1);
            ASSERT_TRUE(m_Device->GetRenderContext().encoderOpen);
            EXPECT_EQ(m_Device->GetRenderContext().descriptor.depthAttachment.slice, slice);
            EXPECT_EQ(m_Device->GetRenderContext().descriptor.stencilAttachment.slice, slice);
            // Ending the pass here stores this slice before the targets move on to the next one.
            m_Device->EndCurrentRenderPass(false);
        }
        // Depth comes back as 32-bit words, so the expected floats are turned into their bit
        // patterns. The copy through memcpy does this without breaking the aliasing rules.
        const auto bits = [](float value)
        {
            uint32_t word;
            std::memcpy(&word, &value, 4);
            return word;
        };
        EXPECT_EQ(ReadPixels(depth, 0, 0), std::vector<uint32_t>(64, bits(0.0f)));
        EXPECT_EQ(ReadPixels(depth, 0, last), std::vector<uint32_t>(64, bits(0.75f)));
    }
}

TEST_F(MetalDeviceTest, ExtendedRangeRenderSurfacesAreClearedAndReadBackInTheirOwnLayout)
{
    struct Case
    {
        GraphicsFormat format;
        metal::PixelFormat pixelFormat;
        std::vector<uint8_t> texel; // after a clear to (0.5, 1, 0, 1): codes red 639, green 894, blue 384, alpha 894
    };
    // A value v is stored as code 384 + 510 * v, so 0.5 becomes 639 and 1 becomes 894. Codes below
    // 384 are left for negative values and those above 894 for values brighter than 1.
    const uint32_t packed = 384u | 894u << 10 | 639u << 20;
    const std::vector<uint8_t> narrow = {static_cast<uint8_t>(packed), static_cast<uint8_t>(packed >> 8),
                                         static_cast<uint8_t>(packed >> 16), static_cast<uint8_t>(packed >> 24)};
    // Each channel in the high 10 bits of 16, blue first.
    const std::vector<uint8_t> wide = {0x00, 0x60, 0x80, 0xDF, 0xC0, 0x9F, 0x80, 0xDF};
    // The sRGB forms hold red's sRGB encoding: code 759.
    const uint32_t packedSrgb = 384u | 894u << 10 | 759u << 20;
    const std::vector<uint8_t> narrowSrgb = {static_cast<uint8_t>(packedSrgb), static_cast<uint8_t>(packedSrgb >> 8),
                                             static_cast<uint8_t>(packedSrgb >> 16), static_cast<uint8_t>(packedSrgb >> 24)};
    // Only red differs from the linear bytes, since 0 and 1 encode to themselves and alpha stays
    // linear. 0.5 encodes to about 0.735, code 759; shifted up by six bits that is 0xBDC0, stored
    // low byte first as C0 BD.
    const std::vector<uint8_t> wideSrgb = {0x00, 0x60, 0x80, 0xDF, 0xC0, 0xBD, 0x80, 0xDF};
    const Case cases[] = {
        {84, metal::PixelFormat::BGR10_XR, narrow},
        {83, metal::PixelFormat::BGR10_XR_sRGB, narrowSrgb},
        {86, metal::PixelFormat::BGRA10_XR, wide},
        {85, metal::PixelFormat::BGRA10_XR_sRGB, wideSrgb},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(::testing::Message() << "graphics format " << row.format);
        RenderSurfaceMetal* surface = MakeFormatTarget(row.format);
        ASSERT_TRUE(surface->texture);
        ASSERT_EQ(surface->texture->Descriptor().format, row.pixelFormat);
        ExpectClearedTexels(surface, ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f), row.texel);
    }
}
} // namespace

namespace
{
using MetalNativeTextureMapThreads = MetalDeviceTest;

// A plug-in's thread reads the native texture map without a lock while the device's thread hands out more textures
// and grows the map under it.
TEST_F(MetalNativeTextureMapThreads, AReaderKeepsFindingItsTextureWhileAnotherThreadInserts)
{
    // Each call registers a 1x1 texture under the given id and then asks for its native pointer,
    // which is the step that hands the texture out and enters it in the map.
    const auto handOut = [this](uint32_t id)
    {
        metal::TextureDescriptor descriptor;
        descriptor.width = descriptor.height = 1;
        m_Device->GetTextures().Register(TextureID{id}, m_Device->GetMTLDevice().NewTexture(descriptor));
        return m_Device->GetNativeTexturePointer(TextureID{id});
    };
    // The watched texture is handed out before the reader starts, so there is no moment at which
    // failing to find it would be correct, and each miss counts as an error.
    metal::Texture* watched = static_cast<metal::Texture*>(handOut(300));
    ASSERT_NE(watched, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> misses{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
            {
                if (GetMetalNativeTextureMap().TryGetLockFree(TextureID{300}) != watched)
                    misses.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    // Waiting for the first read makes sure that the inserts overlap with a running reader.
    // Otherwise all of them could be over before the thread is scheduled.
    while (reads.load() == 0)
        std::this_thread::yield();
    for (uint32_t id = 301; id < 365; ++id)
        EXPECT_NE(handOut(id), nullptr);
    done.store(true);
    reader.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_GE(GetMetalNativeTextureMap().GetBucketCount(), 256u) << "65 handed-out textures grew the map";
    // Tables replaced while growing are kept until the end of a frame, because a reader without a
    // lock may still be searching an old one. The callbacks run only after the join, when no
    // reader is left.
    TriggerEndOfFrameCallbacks(); // the replaced tables
    TriggerEndOfFrameCallbacks();
}
} // namespace

namespace
{
// A VR device that only answers whether it presents on a queue of its own.
class OwnQueueVRDevice : public IVRDevice
{
public:
    bool IsActive() const override { return true; }
    float GetAspect(const Rectf&, int, int) const override { return 1.0f; }
    Matrix4x4f GetEyeViewMatrix(int) const override { return Matrix4x4f::identity; }
    Matrix4x4f GetEyeProjectionMatrix(int) const override { return Matrix4x4f::identity; }
    void GetCullingMatrices(Matrix4x4f&, Matrix4x4f&) const override {}
    void CameraWillCull(const Camera&, Matrix4x4f&, Matrix4x4f&) override {}
    bool GetEyeViewport(int, const Rectf&, Rectf&) const override { return false; }
    float GetRenderScale() const override { return 1.0f; }
    bool SupportsSinglePass(const Camera&) const override { return false; }
    bool GetSeparation(float&) const override { return false; }
    void BeginCamera(Camera&, bool) override {}
    void BeginEye(Camera&, int, int) override {}
    void EndEye(Camera&, int) override {}
    // This is the answer the test depends on: it makes the device move the screen's passes to the
    // second queue. The other overrides return neutral values so that the class can be
    // instantiated.
    bool PresentsOnOwnCommandQueue() const override { return true; }
};
} // namespace

// Passes for the screen go to the queue the VR device presents from, while render texture passes
// stay on the first. The test goes through one of each, checks that work recorded before the
// switch survives, and repeats the screen pass without the VR device.
TEST_F(GfxDeviceMetalTests, AVRDeviceWithItsOwnQueueGetsTheScreensPassesOnTheSecondQueue)
{
    metal::CommandQueue* first = GetMetalShellHooks().getCommandQueue(0);
    metal::CommandQueue* second = GetMetalShellHooks().getCommandQueue(1);
    // The later checks tell the queues apart by pointer, so they would prove nothing if the shell
    // returned the same queue for both indices.
    ASSERT_NE(first, second);
    OwnQueueVRDevice vr;
    // The device is a local registered in a global, so it has to be taken out again before the
    // test returns. For that reason only EXPECT is used until SetVRDevice(nullptr), as an ASSERT
    // could leave a dangling pointer behind.
    SetVRDevice(&vr);
    // The headless display has no drawable: the screen's pass renders into a texture of our own.
    RenderSurfaceMetal& screen = m_Device->GetPlaceholderColorSurface();
    screen.texture = MakeColorTarget(4, 4)->texture;

    RenderSurfaceMetal* target = MakeColorTarget(4, 4);
    SetColorTarget(target);
    m_Device->Clear(1, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->EnsureRenderEncoder(); // the clear alone only sets load actions
    EXPECT_EQ(GfxDeviceMetalBase::GetCurrentCommandQueue(), first) << "a render texture pass stays on the first queue";

    SetColorTarget(&screen);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->EnsureRenderEncoder(); // the clear alone only sets load actions
    EXPECT_EQ(GfxDeviceMetalBase::GetCurrentCommandQueue(), second) << "the screen's pass moves to the second queue";
    // The screen's pass is ended while the VR device is still set, so it is finished under the
    // same queue choice it was opened with.
    m_Device->EndCurrentRenderPass(true);
    SetVRDevice(nullptr);

    // The render texture's pass went to the first queue before the switch and was not lost.
    const std::vector<uint32_t> pixels = ReadPixels(target);
    EXPECT_EQ(pixels[0], MetalTestPixel(0, 255, 0, 255));

    // Without such a device the screen stays on the first queue.
    SetColorTarget(&screen);
    m_Device->Clear(1, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    m_Device->EnsureRenderEncoder(); // the clear alone only sets load actions
    // The current queue was the second one when this pass began, so finding the first shows that
    // the choice is made anew for each screen pass and does not stick.
    EXPECT_EQ(GfxDeviceMetalBase::GetCurrentCommandQueue(), first);
    m_Device->EndCurrentRenderPass(true);
    // The placeholder belongs to the device, not to the test. Its borrowed texture is released
    // once the pass is over, so that the device is left as the fixture made it.
    screen.texture = {};
}
