// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace metal;

using MetalCommandBufferTests = MetalLayerTest;

// Records work into command buffers of m_Queue and checks what reaches the CPU: the order and
// thread of the completion handlers, a buffer's status, bytes in Shared buffers and the messages a
// LogCapture collects for refused calls. The usual path is to make a command buffer, open an
// encoder, end it before the next one is opened, commit and wait, and only then read results.
// Buffers run in the order they were enqueued, and a commit enqueues a buffer that has no place
// yet. SetCompletionsHeld and SetHazardCheckingEnabled take no device or queue, so whatever turns
// one on also turns it off again.
TEST_F(MetalCommandBufferTests, CommitOrderDoesNotChangeEnqueueOrder)
{
    // The handlers append to `order` on another thread than the one that checks it, so both sides
    // take this lock.
    std::mutex mutex;
    std::string order;
    Ref<CommandBuffer> buffers[3];
    const char names[] = {'A', 'B', 'C'};
    for (int i = 0; i < 3; ++i)
    {
        buffers[i] = m_Queue->MakeCommandBuffer();
        // Fixes the places A, B, C in the queue before any commit, which is what the reversed
        // commits below are measured against.
        buffers[i]->Enqueue();
        // Copied into the handler, because the loop variable has moved on by the time the handler
        // runs.
        const char name = names[i];
        buffers[i]->AddCompletedHandler(
            [&mutex, &order, name](CommandBuffer&)
            {
                std::lock_guard lock(mutex);
                order += name;
            });
    }
    // C goes first on purpose. The status check after it cannot race with the GPU, because A and B
    // are not committed until the lines that follow it.
    buffers[2]->Commit();
    EXPECT_EQ(buffers[2]->Status(), CommandBufferStatus::Committed); // held back by A and B
    buffers[0]->Commit();
    buffers[1]->Commit();
    // Waiting for C alone is enough: it is last in the queue, so the handlers of A and B have run
    // by the time its own has.
    buffers[2]->WaitUntilCompleted();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, "ABC");
}

// Each handler notes its index and whether it runs on the right thread. The list must then be
// exactly 0 to 99, which rules out lost, repeated and reordered calls at once.
TEST_F(MetalCommandBufferTests, HandlersOfAHundredBuffersRunOnceInOrderOnTheCompletionThread)
{
    std::mutex mutex;
    std::vector<int> calls;
    // Atomic because the handlers count up before they take the lock.
    std::atomic<int> wrongThread{0};
    std::vector<Ref<CommandBuffer>> buffers;
    for (int i = 0; i < 100; ++i)
    {
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        // `i` is captured by value so that each handler keeps its own index. The rest is captured
        // by reference, which works because the wait below outlasts the handlers.
        buffer->AddCompletedHandler(
            [&, i](CommandBuffer&)
            {
                char name[32] = {};
                pthread_getname_np(pthread_self(), name, sizeof(name));
                // A Linux thread name holds at most 15 characters and a terminating zero, so the
                // expected name is cut to 15 before it is compared.
                if (!IsCompletionThread() || std::string(kCompletionThreadName).substr(0, 15) != name)
                    ++wrongThread;
                std::lock_guard lock(mutex);
                calls.push_back(i);
            });
        buffer->Commit();
        buffers.push_back(buffer);
    }
    buffers.back()->WaitUntilCompleted();
    std::lock_guard lock(mutex);
    // Fatal on purpose: the loop below indexes 100 entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(calls.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(calls[i], i);
    EXPECT_EQ(wrongThread.load(), 0);
}

// WaitUntilCompleted must return after the handlers have run, not merely after the GPU has
// finished, so that a caller may read what a handler wrote without a lock of its own.
TEST_F(MetalCommandBufferTests, WaitUntilCompletedSeesTheHandlersEffects)
{
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    int value = 0; // plain int: the wait must order the handler's write before the read
    buffer->AddCompletedHandler([&value](CommandBuffer&) { value = 42; });
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_EQ(value, 42);
    EXPECT_EQ(buffer->Status(), CommandBufferStatus::Completed);
}

// The waiting thread is also the one that would have to commit `first`, so a wait that blocked
// here could never end. The layer logs the reason and returns.
TEST_F(MetalCommandBufferTests, WaitingBehindAnUncommittedBufferIsReportedInsteadOfHanging)
{
    Ref<CommandBuffer> first = m_Queue->MakeCommandBuffer();
    first->SetLabel("first");
    // Gives `first` the place ahead of `second`. Without it nothing would hold `second` back and
    // its wait would simply succeed.
    first->Enqueue();
    Ref<CommandBuffer> second = m_Queue->MakeCommandBuffer();
    second->SetLabel("second");
    second->Commit();
    {
        LogCapture log;
        second->WaitUntilCompleted();
        EXPECT_TRUE(log.Contains("WaitUntilCompleted: the command buffer 'second' waits behind an uncommitted command buffer"))
            << log.Text();
        log.Clear();
        // The other way to wait forever: this buffer has nothing ahead of it but was never
        // committed itself.
        first->WaitUntilScheduled();
        EXPECT_TRUE(log.Contains("WaitUntilScheduled: the command buffer 'first' is not committed")) << log.Text();
    }
    // Frees both buffers, which shows that the refused waits left them usable: the same wait on
    // `second` now runs to its end.
    first->Commit();
    second->WaitUntilCompleted();
    EXPECT_EQ(first->Status(), CommandBufferStatus::Completed);
}

// A command buffer has at most one open encoder. The refused request returns null and leaves the
// first encoder open, and ending that one makes room for the next.
TEST_F(MetalCommandBufferTests, ASecondOpenEncoderIsReported)
{
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    buffer->SetLabel("frame");
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    ASSERT_TRUE(blit);
    LogCapture log;
    EXPECT_FALSE(buffer->MakeBlitCommandEncoder());
    EXPECT_TRUE(log.Contains("MakeBlitCommandEncoder: the command buffer 'frame' already has an open encoder")) << log.Text();
    blit->EndEncoding();
    Ref<BlitCommandEncoder> next = buffer->MakeBlitCommandEncoder();
    ASSERT_TRUE(next);
    next->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
}

// The three commands overlap, so the expected bytes also depend on their running in the order they
// were recorded: fill, copy over it, then a small fill.
TEST_F(MetalCommandBufferTests, SharedContentsSeeBlitCopiesAndFillsOfAnyAlignment)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The initial bytes are passed at creation because a Private buffer has no CPU pointer to
    // write through, as the null Contents below confirms.
    Ref<Buffer> source = m_Device->NewBufferWithBytes(bytes, sizeof(bytes), StorageMode::Private);
    Ref<Buffer> target = m_Device->NewBuffer(32, StorageMode::Shared);
    ASSERT_TRUE(source && target);
    EXPECT_EQ(source->Contents(), nullptr);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->FillBuffer(target.Get(), 0, 32, 0xEE); // whole words
    blit->CopyFromBuffer(source.Get(), 0, target.Get(), 4, 16);
    blit->FillBuffer(target.Get(), 21, 3, 0x7A); // unaligned start and length
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    const auto* out = static_cast<const uint8_t*>(target->Contents());
    for (int i = 0; i < 32; ++i)
    {
        // Bytes 4 to 19 hold the copied 1 to 16, hence i - 3. Byte 20 shares a four-byte word with
        // the fill of bytes 21 to 23 and must keep 0xEE, so a fill that rounded its range out to
        // whole words would be caught here.
        const int expected = i < 4 ? 0xEE : i < 20 ? i - 3 : i < 21 ? 0xEE : i < 24 ? 0x7A : 0xEE;
        EXPECT_EQ(out[i], expected) << "byte " << i;
    }
}

// A refused copy or fill is logged and leaves the encoder and its command buffer usable, so the
// test can still end, commit and wait as usual.
TEST_F(MetalCommandBufferTests, OutOfRangeCopiesAndZeroLengthBuffersAreRefused)
{
    LogCapture log;
    EXPECT_FALSE(m_Device->NewBuffer(0, StorageMode::Shared));
    EXPECT_TRUE(log.Contains("NewBuffer: length 0 is not allowed")) << log.Text();
    Ref<Buffer> small = m_Device->NewBuffer(16, StorageMode::Shared);
    small->SetLabel("small");
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    log.Clear();
    // Offset 8 plus 9 bytes ends at 17, one past the 16 of the buffer. The destination range 0 to
    // 8 fits, so the message is about the source.
    blit->CopyFromBuffer(small.Get(), 8, small.Get(), 0, 9);
    EXPECT_TRUE(log.Contains("CopyFromBuffer: 9 bytes from offset 8 of 'small' (16 bytes)")) << log.Text();
    log.Clear();
    // SIZE_MAX + 2 wraps round to 1, which a plain check of offset plus length against 16 would
    // accept. The range check has to hold without that sum.
    blit->FillBuffer(small.Get(), SIZE_MAX, 2, 0);
    EXPECT_TRUE(log.Contains("do not fit 'small' (16 bytes)")) << log.Text();
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
}

// Recording a copy makes the command buffer take a reference on its buffers, so callers may drop
// theirs right after encoding.
TEST_F(MetalCommandBufferTests, AReleasedBufferLivesUntilTheCommandBufferUsingItCompleted)
{
    Ref<Buffer> target = m_Device->NewBuffer(64, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    {
        // Lives in an inner block so that the test's own reference is gone before the commit.
        Ref<Buffer> source = m_Device->NewBuffer(64, StorageMode::Shared);
        std::memset(source->Contents(), 0x5C, 64);
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromBuffer(source.Get(), 0, target.Get(), 0, 64);
        blit->EndEncoding();
        EXPECT_EQ(source->RefCount(), 2); // ours and the command buffer's
    }                                     // released by its owner before the GPU ran the copy
    // Keeps the command buffer from completing during the commit. It is lifted again before the
    // wait, since a buffer that is held back does not complete.
    SetCompletionsHeld(true);
    buffer->Commit();
    SetCompletionsHeld(false);
    buffer->WaitUntilCompleted();
    // The last of the 64 bytes, so the copy must have run over its whole length from a source only
    // the command buffer kept alive.
    EXPECT_EQ(static_cast<const uint8_t*>(target->Contents())[63], 0x5C);
}

TEST_F(MetalCommandBufferTests, WaitingForCompletionsToFinishOutlastsTheCompletionThreadsRelease)
{
    Ref<Buffer> source = m_Device->NewBuffer(64, StorageMode::Shared);
    Ref<Buffer> target = m_Device->NewBuffer(64, StorageMode::Shared);
    {
        Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
        Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
        blit->CopyFromBuffer(source.Get(), 0, target.Get(), 0, 64);
        blit->EndEncoding();
        // A slow handler keeps the command buffer, and the reference it holds on `source`, alive on the completion
        // thread well after the commit.
        buffer->AddCompletedHandler([](CommandBuffer&) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
        buffer->Commit();
    } // the completion thread holds the command buffer's last reference
    // No reference to the command buffer is left to wait on, so this waits for the completion
    // thread's work as a whole. Without it the count below would still be 2 while the handler
    // sleeps.
    WaitForCompletionsToFinish();
    EXPECT_EQ(source->RefCount(), 1); // the command buffer was released before the wait returned
}

// Clears slice 1 of a two-slice texture without drawing anything, then copies that slice out in
// the same command buffer, so the copy depends on the clear that was recorded before it.
TEST_F(MetalCommandBufferTests, ARenderPassClearsATextureSliceThatABlitReadsBack)
{
    TextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 2;
    descriptor.arrayLength = 2;
    Ref<Texture> texture = m_Device->NewTexture(descriptor);
    ASSERT_TRUE(texture);
    // 4 x 2 pixels of 4 bytes are 32 bytes, and the copy below lays them out in rows of 16.
    Ref<Buffer> readback = m_Device->NewBuffer(4 * 2 * 4, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    pass.colorAttachments[0].slice = 1;
    pass.colorAttachments[0].loadAction = LoadAction::Clear;
    // Leaves the decision open: it has to be made on the encoder before EndEncoding, as happens
    // below.
    pass.colorAttachments[0].storeAction = StoreAction::Unknown;
    pass.colorAttachments[0].clearColor = {1.0, 0.5, 0.0, 1.0};
    Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
    ASSERT_TRUE(render);
    render->SetColorStoreAction(StoreAction::Store, 0); // decided after opening, as a deferred store
    render->EndEncoding();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyFromTexture(texture.Get(), 1, 0, readback.Get(), 0, 16);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    const auto* pixels = static_cast<const uint8_t*>(readback->Contents());
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(pixels[i * 4 + 0], 255) << "pixel " << i;
        // 0.5 x 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of 1.
        EXPECT_NEAR(pixels[i * 4 + 1], 128, 1) << "pixel " << i;
        EXPECT_EQ(pixels[i * 4 + 2], 0) << "pixel " << i;
        EXPECT_EQ(pixels[i * 4 + 3], 255) << "pixel " << i;
    }
}

// What a device reports is decided by the DeviceProfile it was made with, so a test can ask for a
// weaker or stronger device.
TEST_F(MetalCommandBufferTests, CapabilitiesComeFromTheProfile)
{
    EXPECT_EQ(m_Device->Name(), "Korva Metal stand-in (lavapipe)");
    EXPECT_TRUE(m_Device->SupportsFeatureSet(5));
    EXPECT_TRUE(m_Device->SupportsFeatureSet(4));
    EXPECT_FALSE(m_Device->SupportsFeatureSet(7)); // tessellation patches are not modelled
    EXPECT_FALSE(m_Device->SupportsTextureSampleCount(3));
    EXPECT_TRUE(m_Device->SupportsTextureSampleCount(1));
    DeviceProfile profile;
    // Only what is listed counts: feature set 4, which the default device has, is missing here,
    // while the listed count of 2 samples is accepted.
    profile.featureSets = {1};
    profile.sampleCounts = {1, 2};
    Ref<Device> other = Device::CreateSystemDefaultDevice(profile);
    EXPECT_FALSE(other->SupportsFeatureSet(4));
    EXPECT_TRUE(other->SupportsTextureSampleCount(2));
}
} // namespace

namespace
{
// The same fixture with the check of CPU writes against GPU reads turned on for the length of one
// test.
class MetalHazardCheckerTests : public MetalCommandBufferTests
{
protected:
    void SetUp() override
    {
        MetalCommandBufferTests::SetUp();
        SetHazardCheckingEnabled(true);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a fatal failure in the test body too, so the switch does
        // not stay on for later tests.
        SetHazardCheckingEnabled(false);
        MetalCommandBufferTests::TearDown();
    }
};

// A CPU write is reported only if it overlaps bytes that an uncompleted command buffer reads. Here
// the GPU reads bytes 16 to 31 of `vertices`.
TEST_F(MetalHazardCheckerTests, AWriteIntoARangeAnInFlightBufferReadsIsReportedUntilItCompleted)
{
    Ref<Buffer> vertices = m_Device->NewBuffer(64, StorageMode::Shared);
    vertices->SetLabel("vertices");
    Ref<Buffer> target = m_Device->NewBuffer(64, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyFromBuffer(vertices.Get(), 16, target.Get(), 0, 16);
    blit->EndEncoding();
    // Set before the commit, so that the buffer is certain to be uncompleted while the writes
    // below are noted, however fast the GPU is.
    SetCompletionsHeld(true);
    buffer->Commit();
    LogCapture log;
    // Bytes 0 to 15 and 32 to 39 touch the read range at either end without sharing a byte with
    // it, so an off-by-one in the overlap test would show.
    NoteCpuWrite(*vertices, 0, 16); // just before the read range
    NoteCpuWrite(*vertices, 32, 8); // just after it
    NoteCpuWrite(*target, 0, 16);   // a range the GPU writes, not reads
    EXPECT_EQ(log.Text(), "");
    // Bytes 30 to 33, of which 30 and 31 lie inside the read range: a partial overlap is enough.
    NoteCpuWrite(*vertices, 30, 4);
    EXPECT_TRUE(log.Contains("CPU write of 4 bytes at offset 30 into buffer 'vertices' while an uncompleted command "
                             "buffer reads 16 bytes at offset 16"))
        << log.Text();
    SetCompletionsHeld(false);
    buffer->WaitUntilCompleted();
    log.Clear();
    // Covers exactly the range that was read, and stays silent now that the command buffer has
    // completed.
    NoteCpuWrite(*vertices, 16, 16);
    EXPECT_EQ(log.Text(), "");
}
} // namespace

namespace
{
// The place in the queue comes from Enqueue or Commit, not from creation: `main` is made first but
// must run second, and its copy must see the fill of `secondary`.
TEST_F(MetalCommandBufferTests, ABufferEnqueuedAtCreationRunsBeforeAMainBufferEnqueuedLaterAtCommit)
{
    Ref<Buffer> shared = m_Device->NewBuffer(16, StorageMode::Shared);
    Ref<Buffer> result = m_Device->NewBuffer(16, StorageMode::Shared);
    Ref<CommandBuffer> main = m_Queue->MakeCommandBuffer(); // created first, enqueued only by its commit
    Ref<CommandBuffer> secondary = m_Queue->MakeCommandBuffer();
    secondary->Enqueue();
    Ref<BlitCommandEncoder> write = secondary->MakeBlitCommandEncoder();
    write->FillBuffer(shared.Get(), 0, 16, 0x42);
    write->EndEncoding();
    Ref<BlitCommandEncoder> read = main->MakeBlitCommandEncoder();
    read->CopyFromBuffer(shared.Get(), 0, result.Get(), 0, 16);
    read->EndEncoding();
    main->Commit(); // behind the uncommitted secondary buffer: held back
    EXPECT_EQ(main->Status(), CommandBufferStatus::Committed);
    secondary->Commit();
    main->WaitUntilCompleted();
    EXPECT_EQ(secondary->Status(), CommandBufferStatus::Completed);
    const auto* bytes = static_cast<const uint8_t*>(result->Contents());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes[i], 0x42) << "byte " << i;
}

TEST_F(MetalCommandBufferTests, OptionalMethodsAndDescriptorClassesAreFoundByName)
{
    EXPECT_TRUE(m_Device->RespondsTo("supportsTextureSampleCount:"));
    EXPECT_FALSE(m_Device->RespondsTo("drawPatches:"));
    DeviceProfile profile;
    // Takes a single method away from the device. The others stay, as `setLabel:` shows.
    profile.methodsWithout = {"supportsTextureSampleCount:"};
    Ref<Device> older = Device::CreateSystemDefaultDevice(profile);
    EXPECT_FALSE(older->RespondsTo("supportsTextureSampleCount:"));
    EXPECT_TRUE(older->RespondsTo("setLabel:"));

    const DescriptorClass* pass = ClassNamed("MTLRenderPassDescriptor");
    ASSERT_NE(pass, nullptr);
    EXPECT_STREQ(pass->name, "MTLRenderPassDescriptor");
    // A known name with one more letter must not match, so the lookup compares whole names and not
    // prefixes. A null name finds nothing.
    EXPECT_EQ(ClassNamed("MTLRenderPassDescriptorX"), nullptr);
    EXPECT_EQ(ClassNamed(nullptr), nullptr);
}
} // namespace

namespace
{
TEST_F(MetalCommandBufferTests, AMultisampleAttachmentResolvesIntoASingleSampleTexture)
{
    TextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 2;
    // Made before the descriptor is switched to four samples. The order matters, because one
    // descriptor serves both textures.
    Ref<Texture> resolved = m_Device->NewTexture(descriptor);
    descriptor.textureType = TextureType::Type2DMultisample;
    descriptor.sampleCount = 4;
    Ref<Texture> samples = m_Device->NewTexture(descriptor);
    ASSERT_TRUE(resolved && samples);
    Ref<Buffer> readback = m_Device->NewBuffer(4 * 2 * 4, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = samples;
    pass.colorAttachments[0].loadAction = LoadAction::Clear;
    // Writes the four samples of each pixel, combined into one, to resolveTexture when the pass
    // ends. The copy then reads that texture, since a multisampled one cannot be copied.
    pass.colorAttachments[0].storeAction = StoreAction::MultisampleResolve;
    pass.colorAttachments[0].clearColor = {0.0, 1.0, 0.0, 1.0};
    pass.colorAttachments[0].resolveTexture = resolved;
    Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
    ASSERT_TRUE(render);
    render->EndEncoding();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyFromTexture(resolved.Get(), 0, 0, readback.Get(), 0, 16);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    const auto* pixels = static_cast<const uint8_t*>(readback->Contents());
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(pixels[i * 4 + 0], 0) << "pixel " << i;
        EXPECT_EQ(pixels[i * 4 + 1], 255) << "pixel " << i;
        EXPECT_EQ(pixels[i * 4 + 3], 255) << "pixel " << i;
    }
}

TEST_F(MetalCommandBufferTests, MultisampleTexturesOfAnUnsupportedShapeAreRefusedAndNeverCopied)
{
    struct Case
    {
        uint32_t samples;
        uint32_t levels;
        const char* message;
    };
    // The first row fails on its sample count alone. The second has a supported count but asks for
    // two mipmap levels, which a multisample texture cannot have.
    const Case cases[] = {
        {3, 1, "NewTexture: the device does not support 3 samples"},
        {4, 2, "NewTexture: 4 samples need a multisample texture of one level and one slice"},
    };
    for (const Case& row : cases)
    {
        TextureDescriptor descriptor;
        descriptor.textureType = TextureType::Type2DMultisample;
        descriptor.sampleCount = row.samples;
        descriptor.mipmapLevelCount = row.levels;
        LogCapture log;
        EXPECT_FALSE(m_Device->NewTexture(descriptor)) << row.samples;
        EXPECT_TRUE(log.Contains(row.message)) << log.Text();
    }
    TextureDescriptor descriptor;
    descriptor.textureType = TextureType::Type2DMultisample;
    descriptor.sampleCount = 4;
    Ref<Texture> samples = m_Device->NewTexture(descriptor);
    ASSERT_TRUE(samples);
    samples->SetLabel("Samples");
    Ref<Buffer> readback = m_Device->NewBuffer(4, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    LogCapture log;
    // Refused while encoding, with the label in the message. The command buffer still commits and
    // completes afterwards.
    blit->CopyFromTexture(samples.Get(), 0, 0, readback.Get(), 0, 4);
    EXPECT_TRUE(log.Contains("CopyFromTexture: 'Samples' is multisampled: resolve it first")) << log.Text();
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
}

// A 4-sample depth attachment cleared and resolved: its resolve texture holds the clear depth (the depth store
// action decided after opening, as a deferred store). A memoryless attachment is never loaded, stored or copied.
TEST_F(MetalCommandBufferTests, MultisampledDepthResolvesAndMemorylessAttachmentsAreNeverLoadedOrStored)
{
    TextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 2;
    descriptor.format = PixelFormat::Depth32Float;
    Ref<Texture> resolved = m_Device->NewTexture(descriptor);
    descriptor.textureType = TextureType::Type2DMultisample;
    descriptor.sampleCount = 4;
    Ref<Texture> samples = m_Device->NewTexture(descriptor);
    ASSERT_TRUE(resolved && samples);
    Ref<Buffer> readback = m_Device->NewBuffer(4 * 2 * 4, StorageMode::Shared);
    Ref<CommandBuffer> buffer = m_Queue->MakeCommandBuffer();
    RenderPassDescriptor pass;
    pass.depthAttachment.texture = samples;
    pass.depthAttachment.loadAction = LoadAction::Clear;
    pass.depthAttachment.storeAction = StoreAction::Unknown;
    // 0.25 is exact in binary floating point, as are four equal samples resolved to one, so the
    // depths are compared without a tolerance.
    pass.depthAttachment.clearDepth = 0.25;
    pass.depthAttachment.resolveTexture = resolved;
    Ref<RenderCommandEncoder> render = buffer->MakeRenderCommandEncoder(pass);
    ASSERT_TRUE(render);
    render->SetDepthStoreAction(StoreAction::MultisampleResolve);
    render->EndEncoding();
    Ref<BlitCommandEncoder> blit = buffer->MakeBlitCommandEncoder();
    blit->CopyFromTexture(resolved.Get(), 0, 0, readback.Get(), 0, 16);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    const auto* depths = static_cast<const float*>(readback->Contents());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(depths[i], 0.25f) << "pixel " << i;

    TextureDescriptor colour;
    colour.width = colour.height = 4;
    colour.storage = StorageMode::Memoryless;
    Ref<Texture> memoryless = m_Device->NewTexture(colour);
    ASSERT_TRUE(memoryless);
    memoryless->SetLabel("Transient");
    struct Case
    {
        LoadAction load;
        StoreAction store;
        bool refused;
    };
    // A memoryless texture has no contents outside a pass, so loading fails even with nothing to
    // store, and storing fails even after a clear. Only clear with don't-care is left.
    const Case cases[] = {
        {LoadAction::Load, StoreAction::DontCare, true},
        {LoadAction::Clear, StoreAction::Store, true},
        {LoadAction::Clear, StoreAction::DontCare, false},
    };
    // One command buffer serves all rows: a refused pass opens no encoder, and an accepted one is
    // ended before the next row.
    Ref<CommandBuffer> second = m_Queue->MakeCommandBuffer();
    for (const Case& c : cases)
    {
        RenderPassDescriptor transient;
        transient.colorAttachments[0].texture = memoryless;
        transient.colorAttachments[0].loadAction = c.load;
        transient.colorAttachments[0].storeAction = c.store;
        LogCapture log;
        Ref<RenderCommandEncoder> encoder = second->MakeRenderCommandEncoder(transient);
        EXPECT_EQ(!encoder, c.refused);
        EXPECT_EQ(log.Contains("the memoryless texture 'Transient' cannot be loaded or stored"), c.refused) << log.Text();
        if (encoder)
            encoder->EndEncoding();
    }
    Ref<BlitCommandEncoder> copy = second->MakeBlitCommandEncoder();
    LogCapture log;
    copy->CopyFromTexture(memoryless.Get(), 0, 0, readback.Get(), 0, 16);
    EXPECT_TRUE(log.Contains("CopyFromTexture: 'Transient' is memoryless")) << log.Text();
    copy->EndEncoding();
    second->Commit();
    second->WaitUntilCompleted();
}
} // namespace
