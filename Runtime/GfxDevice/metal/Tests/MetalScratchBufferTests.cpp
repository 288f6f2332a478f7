// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <gtest/gtest.h>

#include <memory>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises how MetalScratchBuffer places short-lived allocations: packing one frame's requests
// into a buffer, queueing records until their frame completes, rebuilding or trimming them, and
// putting GPU-only buffers in a heap. The tests drive time by hand through a fake clock and frame
// counters. NextFrame starts a frame, yet earlier frames count as completed only after
// CompleteAll, so a test can keep records in flight as long as it needs. The last test uses a
// whole graphics device instead, whose PresentFrame moves the counters.
constexpr int32_t kMiB = 1024 * 1024;

// Time stands still until a test writes a new value, so a slow run cannot end a measuring window
// by itself.
double s_ScratchTestClock = 0.0;
double ScratchTestClock()
{
    return s_ScratchTestClock;
}

// A test's scratch buffer is a local of the test body, so it is destroyed before TearDown and
// before the device, counters and retired list it was built on.
class MetalScratchBufferTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_ScratchTestClock = 0.0;
        MetalScratchBuffer::SetClockForTests(ScratchTestClock);
        m_Device = metal::Device::CreateSystemDefaultDevice();
        // A fatal failure here makes gtest skip the test body but still run TearDown, so the clock
        // is put back even without a device.
        ASSERT_TRUE(m_Device);
    }
    // The clock is set through a static function and would otherwise stay in force for later tests
    // in the same process.
    void TearDown() override { MetalScratchBuffer::SetClockForTests(nullptr); }

    // Each test picks limits small enough to reach in a few allocations: Make(256, 2, 1) may hold
    // two records, and two requests of 200 bytes already use both.
    std::unique_ptr<MetalScratchBuffer> Make(int32_t minimumSize, int32_t maximumRecords, int32_t minimumKept)
    {
        return std::make_unique<MetalScratchBuffer>(*m_Device, m_Counters, m_Retired, MetalScratchBuffer::kGeneral, minimumSize,
                                                    maximumRecords, minimumKept);
    }
    void NextFrame(MetalScratchBuffer& scratch)
    {
        // The index moves first so that FrameUpdate already sees the new frame. The completed
        // index is left alone, so the frame just ended still counts as in use by the GPU.
        m_Counters.frameIndex.fetch_add(1);
        scratch.FrameUpdate();
    }
    /// Every frame before the current one has completed.
    void CompleteAll() { m_Counters.lastCompletedFrameIndex = m_Counters.frameIndex.load(); }

    metal::Ref<metal::Device> m_Device;
    MetalFrameCounters m_Counters;
    // Receives records that may still be in use when an instance is destroyed. It is declared
    // after the device and so destroyed before it, which lets leftover records go while the device
    // exists.
    MetalRetiredScratchRecords m_Retired;
};

class MetalHeapScratchBufferTests : public MetalScratchBufferTests
{
protected:
    void SetUp() override
    {
        // The ASSERT in the base SetUp returns only from that function; this wrapper stops here as
        // well.
        ASSERT_NO_FATAL_FAILURE(MetalScratchBufferTests::SetUp());
        // The caps are shared by the whole process, so the old value is saved before it is
        // overwritten and put back in TearDown.
        m_HadHeaps = GetMetalCaps().isOS10WithFeatureSet5;
        GetMetalCaps().isOS10WithFeatureSet5 = 1;
    }
    void TearDown() override
    {
        GetMetalCaps().isOS10WithFeatureSet5 = m_HadHeaps;
        MetalScratchBufferTests::TearDown();
    }
    std::unique_ptr<MetalScratchBuffer> MakeTessellation(int32_t minimumSize, uint64_t heapSize)
    {
        auto scratch = std::make_unique<MetalScratchBuffer>(*m_Device, m_Counters, m_Retired, MetalScratchBuffer::kTessellation,
                                                            minimumSize, 1, 4);
        // Set before the caller can allocate, so the first buffer already finds the intended heap
        // size.
        scratch->SetHeapSize(heapSize);
        return scratch;
    }

    uint8_t m_HadHeaps = 0;
};

TEST_F(MetalHeapScratchBufferTests, TessellationBuffersArePlacedInAPrivateVolatileHeap)
{
    auto scratch = MakeTessellation(4096, 64 * 1024);
    MetalScratchAllocation allocation;
    EXPECT_EQ(scratch->Allocate(100, &allocation, 64), nullptr) << "GPU-only memory has no CPU address";
    ASSERT_TRUE(allocation.buffer);
    const metal::Heap* heap = scratch->GetHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(allocation.buffer->GetHeap(), heap);
    EXPECT_EQ(allocation.buffer->Storage(), metal::StorageMode::Private);
    EXPECT_EQ(heap->Label(), "HeapScratchBuffer5");
    EXPECT_EQ(heap->Storage(), metal::StorageMode::Private);
    EXPECT_GE(heap->Size(), 64u * 1024);
    // A heap rounds a buffer's size for placement, so the expected value comes from the device. It
    // is computed for 4096, the minimum size, because the request for 100 bytes still creates a
    // buffer of that size.
    EXPECT_EQ(heap->UsedSize(), m_Device->HeapBufferSizeAndAlign(4096, metal::StorageMode::Private).size);
    // KeepCurrent changes nothing and returns the present state, which makes it a query. The call
    // is not const, hence the cast.
    EXPECT_EQ(const_cast<metal::Heap*>(heap)->SetPurgeableState(metal::PurgeableState::KeepCurrent),
              metal::PurgeableState::Volatile);
}

TEST_F(MetalHeapScratchBufferTests, AFullHeapFallsBackToAPlainBuffer)
{
    auto scratch = MakeTessellation(4096, 4096);
    MetalScratchAllocation inHeap;
    scratch->Allocate(4096, &inHeap, 0);
    ASSERT_TRUE(inHeap.buffer);
    EXPECT_NE(inHeap.buffer->GetHeap(), nullptr);
    // Capturing starts after the heap is filled, so the empty text below speaks for the fallback
    // alone.
    LogCapture log;
    MetalScratchAllocation plain;
    // 8192 bytes are twice the size the heap was set up with. The non-null address shows that the
    // fallback memory is visible to the CPU, unlike heap memory.
    EXPECT_NE(scratch->Allocate(8192, &plain, 0), nullptr);
    ASSERT_TRUE(plain.buffer);
    EXPECT_EQ(plain.buffer->GetHeap(), nullptr);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(MetalHeapScratchBufferTests, MarkedHeapBuffersBecomeAliasableAtTheNextFrameUpdate)
{
    auto scratch = MakeTessellation(4096, 64 * 1024);
    MetalScratchAllocation allocation;
    scratch->Allocate(100, &allocation, 0);
    ASSERT_TRUE(allocation.buffer);
    EXPECT_TRUE(scratch->MarkAliasable(allocation));
    EXPECT_TRUE(scratch->MarkAliasable(allocation)) << "listed once";
    // Marking only lists the buffer; its heap space stays reserved until FrameUpdate, so the rest
    // of the frame can still use it.
    EXPECT_FALSE(allocation.buffer->IsAliasable());
    NextFrame(*scratch);
    EXPECT_TRUE(allocation.buffer->IsAliasable());
    // The used size drops to zero although the allocation still holds a reference: being
    // aliasable, not being released, gives the space back.
    EXPECT_EQ(scratch->GetHeap()->UsedSize(), 0u);
    MetalScratchAllocation plain;
    plain.buffer = m_Device->NewBuffer(16, metal::StorageMode::Shared);
    EXPECT_FALSE(scratch->MarkAliasable(plain));
}

TEST_F(MetalHeapScratchBufferTests, WithoutHeapSupportTessellationBuffersArePlain)
{
    // Cleared before the instance is built, so a heap size set afterwards has no effect and no
    // heap appears.
    GetMetalCaps().isOS10WithFeatureSet5 = 0;
    auto scratch = MakeTessellation(4096, 64 * 1024);
    MetalScratchAllocation allocation;
    EXPECT_NE(scratch->Allocate(100, &allocation, 0), nullptr);
    ASSERT_TRUE(allocation.buffer);
    EXPECT_EQ(allocation.buffer->GetHeap(), nullptr);
    EXPECT_EQ(scratch->GetHeap(), nullptr);
    EXPECT_FALSE(scratch->MarkAliasable(allocation));
}

TEST_F(MetalScratchBufferTests, AllocationsOfOneFrameShareABufferAtAlignedOffsets)
{
    auto scratch = Make(4096, 16, 4);
    MetalScratchAllocation first;
    MetalScratchAllocation second;
    uint8_t* a = scratch->Allocate(100, &first, 0);
    uint8_t* b = scratch->Allocate(50, &second, 64);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(first.offset, 0u);
    // The first request ends at byte 100, and the next multiple of 64 is 128. The second then ends
    // at 178, well inside the 4096-byte buffer.
    EXPECT_EQ(second.offset, 128u);
    EXPECT_EQ(first.buffer.Get(), second.buffer.Get());
    EXPECT_EQ(b - a, 128);
    EXPECT_EQ(first.buffer->Label(), "ScratchBuffer0_0");
}

TEST_F(MetalScratchBufferTests, TheFirstAllocationOfANewFrameNeverContinuesThePreviousRecord)
{
    auto scratch = Make(4096, 16, 4);
    MetalScratchAllocation first;
    scratch->Allocate(16, &first, 0);
    NextFrame(*scratch);
    MetalScratchAllocation second;
    scratch->Allocate(16, &second, 0);
    // Only 16 of 4096 bytes were taken, so the change of buffer comes from the new frame and not
    // from lack of room. The queue holds the first record; the current one is not counted.
    EXPECT_EQ(second.offset, 0u);
    EXPECT_NE(second.buffer.Get(), first.buffer.Get()) << "the first frame has not completed";
    EXPECT_EQ(scratch->GetQueueLength(), 1u);
}

TEST_F(MetalScratchBufferTests, ALargeRequestGetsTheNextPowerOfTwo)
{
    auto scratch = Make(4 * kMiB, 16, 4);
    MetalScratchAllocation allocation;
    ASSERT_NE(scratch->Allocate(5 * kMiB, &allocation, 0), nullptr);
    // 5 MiB exceeds the 4 MiB minimum, and the next power of two is 8 MiB.
    EXPECT_EQ(allocation.buffer->Length(), static_cast<size_t>(8 * kMiB));
}

TEST_F(MetalScratchBufferTests, AFullQueueWithoutFreeRecordsRebuildsTheOldest)
{
    // Call 1 fills record A and call 2 record B, with buffers 0 and 1. Call 3 may not add a
    // record, so A leaves the queue and gets buffer 2 while B is queued; call 4 gives B buffer 3.
    // The labels checked below carry these buffer numbers.
    auto scratch = Make(256, 2, 1);
    MetalScratchAllocation allocations[4];
    for (MetalScratchAllocation& allocation : allocations)
        scratch->Allocate(200, &allocation, 0); // each fills a record: the next one needs another
    // Two records were made; the third and fourth allocations rebuilt the oldest queued one each time.
    EXPECT_EQ(scratch->GetQueueLength(), 1u);
    EXPECT_EQ(allocations[2].buffer->Label(), "ScratchBuffer0_2");
    EXPECT_EQ(allocations[3].buffer->Label(), "ScratchBuffer0_3");
    EXPECT_EQ(allocations[0].buffer->RefCount(), 1) << "only the caller still holds the replaced buffer";
}

TEST_F(MetalScratchBufferTests, AFreeRecordTooSmallForTheRequestGetsABiggerBuffer)
{
    auto scratch = Make(256, 4, 1);
    MetalScratchAllocation first;
    scratch->Allocate(100, &first, 0);
    m_Counters.frameIndex.fetch_add(1); // no frame update: nothing measured, so the oldest free record is reused
    CompleteAll();
    MetalScratchAllocation big;
    ASSERT_NE(scratch->Allocate(1000, &big, 0), nullptr);
    // 1000 bytes do not fit the old 256-byte buffer and round up to 1024. The limit of four
    // records would have allowed a new one, yet the free record is taken first.
    EXPECT_EQ(big.buffer->Length(), 1024u);
    EXPECT_EQ(scratch->GetQueueLength(), 0u) << "the record was reused, not added";
    // The first allocation still holds the old buffer, so its address cannot have been reused and
    // the comparison is meaningful.
    EXPECT_NE(big.buffer.Get(), first.buffer.Get());
}

TEST_F(MetalScratchBufferTests, TwoBuffersInAFrameOfAOneFrameWindowSetTheTargetToSix)
{
    auto scratch = Make(256, 16, 1);
    s_ScratchTestClock = 11.0; // the window restarts at the first update
    MetalScratchAllocation allocation;
    scratch->Allocate(200, &allocation, 0);
    // 200 + 200 exceeds 256, so this frame needs two buffers. The target of 6 is three times that,
    // just as one buffer gives 3 further down.
    scratch->Allocate(200, &allocation, 0);
    NextFrame(*scratch);
    EXPECT_EQ(scratch->GetTargetCount(), 6);
    scratch->Allocate(200, &allocation, 0);
    // This is 10.5 after the restart at 11.0, long enough for another window, so the earlier peak
    // of two buffers no longer counts.
    s_ScratchTestClock = 21.5;
    NextFrame(*scratch);
    EXPECT_EQ(scratch->GetTargetCount(), 3) << "a new window measures only its own frame";
}

TEST_F(MetalScratchBufferTests, TheTrimRunsOnTheSixtiethUpdateAndFreesAThirdOfItsBudget)
{
    // One record from the first frame and seven from the loop make eight, exactly the limit, so
    // none has to be rebuilt. The last is current and the other seven are queued.
    auto scratch = Make(256, 8, 1);
    MetalScratchAllocation allocation;
    scratch->Allocate(200, &allocation, 0);
    for (int frame = 1; frame < 8; ++frame) // updates 1 to 7, one buffer a frame: the target becomes 3
    {
        NextFrame(*scratch);
        scratch->Allocate(200, &allocation, 0);
    }
    ASSERT_EQ(scratch->GetQueueLength(), 7u) << "nothing was free, so every frame made a record";
    ASSERT_EQ(scratch->GetTargetCount(), 3);
    // This has to follow the loop: with completed frames in between, records would have been
    // reused and the queue would not have grown to seven.
    CompleteAll(); // the seven queued records are free
    for (int update = 8; update <= 59; ++update)
        NextFrame(*scratch);
    EXPECT_EQ(scratch->GetQueueLength(), 7u) << "nothing before the 60th update";
    NextFrame(*scratch);
    // A third of 7, rounded down, is 2, which leaves 5 queued records, still above the target of
    // 3.
    EXPECT_EQ(scratch->GetQueueLength(), 5u) << "a budget of 7 frees at most 2";
}

using MetalRetiredScratchTests = MetalDeviceTest;

TEST_F(MetalRetiredScratchTests, AnInUseRecordOfADestroyedInstanceIsFreedOnTheNextTenthFrameAfterCompletion)
{
    MetalFrameCounters& counters = m_Device->GetFrameCounters();
    // Built on the device's own counters and retired list, so that presenting frames on the device
    // can free what this instance leaves behind.
    auto scratch = std::make_unique<MetalScratchBuffer>(m_Device->GetMTLDevice(), counters, m_Device->GetRetiredScratchRecords(),
                                                        MetalScratchBuffer::kBufferContents, 64, 1, 1);
    MetalScratchAllocation allocation;
    scratch->Allocate(16, &allocation, 0);
    metal::Buffer* buffer = allocation.buffer.Get();
    buffer->Retain(); // watch the buffer outlive the allocation record
    // Drops the caller's reference. What remains is the record's own and the one retained by hand,
    // so a count of 1 at the end proves that the record let go.
    allocation = MetalScratchAllocation();
    scratch.reset();
    ASSERT_EQ(m_Device->GetRetiredScratchRecords().records.size(), 1u) << "the GPU may still use the current record";
    // Stops at a frame number ending in 9, so that the next present reaches a multiple of ten.
    while (counters.frameIndex.load() % 10 != 9)
        m_Device->PresentFrame();
    m_Device->CommitCommandBuffer(2);
    m_Device->EnsureCommandBuffer();
    // Completion alone frees nothing; the list is emptied during the present that follows.
    EXPECT_EQ(m_Device->GetRetiredScratchRecords().records.size(), 1u);
    m_Device->PresentFrame(); // frame number 10 after its predecessor completed
    EXPECT_EQ(m_Device->GetRetiredScratchRecords().records.size(), 0u);
    EXPECT_EQ(buffer->RefCount(), 1);
    // Balances the Retain above; the raw pointer must not be used after this.
    buffer->Release();
}
} // namespace
