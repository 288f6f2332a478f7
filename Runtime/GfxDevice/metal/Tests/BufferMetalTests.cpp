// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/metal/Tests/MetalTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using BufferMetalTests = MetalDeviceTest;

// Checks how the Metal device sizes, names, writes and reads back its buffers by looking at the
// region, the bytes inside the native buffer that a BufferMetal currently uses. Each test creates
// a buffer from a descriptor, initializes it and then touches it through the device: a
// BeginBufferWrite and EndBufferWrite pair, or calls that name a compute buffer by id. A write to
// a dynamic buffer (usage 1 in reserved[0]) can move the region, so a pointer from
// GetRegionContents has to be fetched again afterwards, while a static buffer (usage 0) stays put.
// Whether it moves depends on state the device shares between buffers: the frame counters and the
// current command buffer.
GfxBufferDesc MakeBufferDesc(uint64_t size, uint32_t target, uint32_t usage, uint32_t computeID = 0)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.reserved[0] = usage;
    desc.computeBufferID = computeID;
    return desc;
}

TEST_F(BufferMetalTests, AZeroSizedBufferIsOneByteLong)
{
    GfxBuffer* buffer = m_Device->CreateBuffer(MakeBufferDesc(0, kGfxBufferTargetVertex, 0));
    // The capture opens after CreateBuffer, so the exact text match covers only what
    // InitializeBuffer and the calls after it print.
    LogCapture log;
    m_Device->InitializeBuffer(buffer, nullptr, 0);
    EXPECT_EQ(log.Text(), "Metal: buffer with 0 size was requested\n");
    auto* metalBuffer = static_cast<BufferMetal*>(buffer);
    EXPECT_EQ(metalBuffer->GetRegionSize(), 1u);
    EXPECT_NE(metalBuffer->GetNativeBuffer(), nullptr);
    m_Device->DeleteBuffer(buffer);
}

TEST_F(BufferMetalTests, ADynamicBufferWrittenTwiceInAFrameMovesAndKeepsTheOtherBytes)
{
    GfxBuffer* buffer = m_Device->CreateBuffer(MakeBufferDesc(16, kGfxBufferTargetVertex, 1));
    const std::vector<uint8_t> initial{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    m_Device->InitializeBuffer(buffer, initial.data(), 0);
    auto* metalBuffer = static_cast<BufferMetal*>(buffer);
    const uint8_t* firstRegion = metalBuffer->GetRegionContents();
    // Offset 4, size 2: the returned pointer already stands at offset 4, so bytes[0] becomes byte
    // 4 of the buffer. The other 14 bytes have to be carried into the new region, because the
    // caller fills in only its two.
    auto* bytes = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 4, 2));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(metalBuffer->WasRelocated()) << "stamped with the current frame, which has not completed";
    bytes[0] = 0xAA;
    bytes[1] = 0xBB;
    m_Device->EndBufferWrite(buffer, 2);
    const uint8_t* region = metalBuffer->GetRegionContents();
    EXPECT_NE(region, firstRegion);
    const std::vector<uint8_t> expected{0, 1, 2, 3, 0xAA, 0xBB, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(std::vector<uint8_t>(region, region + 16), expected);
    EXPECT_EQ(std::vector<uint8_t>(firstRegion, firstRegion + 16), initial) << "the GPU may still read the old region";
    m_Device->DeleteBuffer(buffer);
}

// A plug-in handed a dynamic buffer's Metal buffer may read it on the GPU in the current frame: the next write moves
// to a fresh region, while the same write into a buffer nobody asked for goes in place once its frame completed.
TEST_F(BufferMetalTests, ADynamicBufferHandedToAPluginMovesOnItsNextWrite)
{
    const uint8_t initial[16] = {};
    GfxBuffer* kept = m_Device->CreateBuffer(MakeBufferDesc(16, kGfxBufferTargetVertex, 1));
    GfxBuffer* handedOut = m_Device->CreateBuffer(MakeBufferDesc(16, kGfxBufferTargetVertex, 1));
    m_Device->InitializeBuffer(kept, initial, 0);
    m_Device->InitializeBuffer(handedOut, initial, 0);
    // These four calls push the last completed frame past the stamp both buffers got at
    // initialization. The assertion below pins that down: with the frame still pending, the kept
    // buffer would move as well and the two cases could not be told apart.
    m_Device->PresentFrame();
    m_Device->PresentFrame();
    m_Device->FinishRendering();
    m_Device->CommitCommandBuffer(2);
    ASSERT_GT(m_Device->GetFrameCounters().lastCompletedFrameIndex.load(), static_cast<BufferMetal*>(kept)->GetFrameStamp());
    // The request itself is what changes the outcome: after it, handedOut counts as possibly in
    // use by the GPU, although no frame has touched it since. The kept buffer differs in nothing
    // but this call.
    EXPECT_EQ(m_Device->GetNativeBufferPointer(handedOut), static_cast<BufferMetal*>(handedOut)->GetNativeBuffer());
    EXPECT_EQ(m_Device->GetNativeBufferPointer(nullptr), nullptr);
    for (GfxBuffer* buffer : {kept, handedOut})
    {
        const bool moves = buffer == handedOut;
        SCOPED_TRACE(moves ? "handed out" : "kept");
        const uint8_t* region = static_cast<BufferMetal*>(buffer)->GetRegionContents();
        ASSERT_NE(m_Device->BeginBufferWrite(buffer, 0, 4), nullptr);
        EXPECT_EQ(static_cast<BufferMetal*>(buffer)->WasRelocated(), moves);
        m_Device->EndBufferWrite(buffer, 4);
        EXPECT_EQ(static_cast<BufferMetal*>(buffer)->GetRegionContents() != region, moves);
        m_Device->DeleteBuffer(buffer);
    }
}

TEST_F(BufferMetalTests, AStaticBufferIsWrittenInPlace)
{
    GfxBuffer* buffer = m_Device->CreateBuffer(MakeBufferDesc(8, kGfxBufferTargetIndex, 0));
    const uint8_t initial[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    m_Device->InitializeBuffer(buffer, initial, 0);
    auto* metalBuffer = static_cast<BufferMetal*>(buffer);
    const uint8_t* region = metalBuffer->GetRegionContents();
    // The size given here is 0, yet the pointer is the start of the region and all eight bytes can
    // be reached through it; the number of bytes written is given to EndBufferWrite. Because
    // nothing moves, the old region pointer is still good for the check after the write.
    auto* bytes = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 0, 0));
    EXPECT_EQ(bytes, region);
    EXPECT_FALSE(metalBuffer->WasRelocated());
    bytes[7] = 9;
    m_Device->EndBufferWrite(buffer, 8);
    EXPECT_EQ(region[7], 9);
    m_Device->DeleteBuffer(buffer);
}

TEST_F(BufferMetalTests, AComputeBufferKeepsItsCounterInFrontOfTheData)
{
    // The 16 bytes asked for become a region of 20: four bytes of counter, then the data. Data
    // offset n is therefore region byte n + 4, and the id 7 gives both the name and the key for
    // the lookup.
    GfxBuffer* buffer = m_Device->CreateBuffer(MakeBufferDesc(16, 0x20, 0, 7));
    const uint8_t initial[16] = {0xFF};
    m_Device->InitializeBuffer(buffer, initial, 0);
    auto* metalBuffer = static_cast<BufferMetal*>(buffer);
    EXPECT_EQ(metalBuffer->GetRegionSize(), 20u);
    EXPECT_EQ(metalBuffer->GetName(), "Compute_7");
    EXPECT_EQ(metalBuffer->GetNativeBuffer()->Label(), "Compute_7");
    ASSERT_EQ(m_Device->FindComputeBuffer(ComputeBufferID{7}), metalBuffer);
    const uint8_t* region = metalBuffer->GetRegionContents();
    std::vector<uint8_t> expected(20, 0);
    expected[4] = 0xFF;
    EXPECT_EQ(std::vector<uint8_t>(region, region + 20), expected) << "a zero counter, then the initial data";

    const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    m_Device->SetComputeBufferData(ComputeBufferID{7}, data, 16, 0);
    // Fetched again because the data call may have moved the region. Data byte 0 is at region[4]
    // and data byte 15 at region[19].
    region = metalBuffer->GetRegionContents();
    EXPECT_EQ(region[4], 1);
    EXPECT_EQ(region[19], 16);
    uint8_t out[16] = {};
    // The size comes before the offset: 16 bytes from offset 8. Only data bytes 8 to 15 (values 9
    // to 16) exist there, so the read is cut to 8 bytes and the second half of out shows 0.
    m_Device->GetComputeBufferData(ComputeBufferID{7}, out, 16, 8);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), (std::vector<uint8_t>{9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "8 bytes follow offset 8";

    m_Device->SetComputeBufferCounterValue(ComputeBufferID{7}, 42);
    uint32_t counter = 0;
    std::memcpy(&counter, metalBuffer->GetRegionContents(), 4);
    EXPECT_EQ(counter, 42u);

    m_Device->DeleteBuffer(buffer);
    EXPECT_EQ(m_Device->FindComputeBuffer(ComputeBufferID{7}), nullptr) << "deleted buffers leave the id map";
}

TEST_F(BufferMetalTests, ReadingAtOrPastTheEndOfAComputeBufferCopiesNothing)
{
    GfxBuffer* buffer = m_Device->CreateBuffer(MakeBufferDesc(16, 0x4, 0, 3));
    m_Device->InitializeBuffer(buffer, nullptr, 0);
    struct Case
    {
        size_t offset;
        size_t size;
        const char* message;
    };
    // Offset 16 is the first one outside and 17 lies beyond it. Cut to 32 bits, 4294967296 would
    // become 0 and look valid. In the last case offset plus size wraps around: 8 + (2^64 - 5)
    // gives 3, which a plain comparison of the sum with 16 would let through. A read that merely
    // runs over the end is shortened, but one whose end wraps is refused.
    const Case cases[] = {
        {16, 4, "GetComputeBufferData: offset 16 (size 4) outside compute buffer 'Compute_3' of 16 bytes"},
        {17, 4, "GetComputeBufferData: offset 17 (size 4) outside compute buffer 'Compute_3' of 16 bytes"},
        {size_t{1} << 32, 4, "GetComputeBufferData: offset 4294967296 (size 4) outside compute buffer 'Compute_3' of 16 bytes"},
        {8, SIZE_MAX - 4,
         "GetComputeBufferData: offset 8 (size 18446744073709551611) outside compute buffer 'Compute_3' of 16 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // The pattern differs from the zeros in the buffer, so even a copy of zeros would show.
        // The array has room for four bytes, far fewer than the last case asks for.
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        LogCapture log;
        m_Device->GetComputeBufferData(ComputeBufferID{3}, out, c.size, c.offset);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(4, 0xEE));
    }
    m_Device->DeleteBuffer(buffer);
}

TEST_F(BufferMetalTests, ACounterValueOnABufferWithoutCounterChangesNothing)
{
    GfxBuffer* buffer = m_Device->CreateBuffer(MakeBufferDesc(8, 0x4, 0, 5));
    m_Device->InitializeBuffer(buffer, nullptr, 0);
    m_Device->SetComputeBufferCounterValue(ComputeBufferID{5}, 99);
    const uint8_t* region = static_cast<BufferMetal*>(buffer)->GetRegionContents();
    // Twelve bytes are the four in front of the data plus the eight of data: the 99 must turn up
    // in neither.
    EXPECT_EQ(std::vector<uint8_t>(region, region + 12), std::vector<uint8_t>(12, 0));
    m_Device->DeleteBuffer(buffer);
}

TEST_F(BufferMetalTests, ReadingACountCopiedByTheCurrentCommandBufferSubmitsAndWaitsForIt)
{
    GfxBuffer* source = m_Device->CreateBuffer(MakeBufferDesc(4, 0x10, 0, 1));
    GfxBuffer* destination = m_Device->CreateBuffer(MakeBufferDesc(8, 0x4, 0, 2));
    m_Device->InitializeBuffer(source, nullptr, 0);
    m_Device->InitializeBuffer(destination, nullptr, 0);
    m_Device->SetComputeBufferCounterValue(ComputeBufferID{1}, 1234);
    // Kept for comparison only; once its work is submitted, the pointer must not be followed.
    metal::CommandBuffer* before = KorvaCurrentMTLCommandBuffer();
    // Copies the counter of buffer 1 to data offset 4 of buffer 2. This is GPU work recorded in
    // the current command buffer, so a CPU read that did not submit it and wait would find the 0
    // from initialization.
    m_Device->CopyComputeBufferCount(ComputeBufferID{1}, ComputeBufferID{2}, 4);
    uint32_t value = 0;
    m_Device->GetComputeBufferData(ComputeBufferID{2}, &value, 4, 4);
    EXPECT_EQ(value, 1234u);
    EXPECT_NE(KorvaCurrentMTLCommandBuffer(), before) << "the copy's command buffer was submitted; a fresh one follows";
    EXPECT_NE(KorvaCurrentMTLCommandBuffer(), nullptr);
    m_Device->DeleteBuffer(source);
    m_Device->DeleteBuffer(destination);
}

TEST_F(BufferMetalTests, OnlyAStaticBufferIsWrittenUnderAnInFlightRead)
{
    for (const uint32_t usage : {0u, 1u})
    {
        SCOPED_TRACE(usage);
        GfxBuffer* buffer = m_Device->CreateBuffer(MakeBufferDesc(16, kGfxBufferTargetVertex, usage));
        const uint8_t initial[16] = {};
        m_Device->InitializeBuffer(buffer, initial, 0);
        m_Device->SetBufferName(buffer, "Vertices");
        auto* metalBuffer = static_cast<BufferMetal*>(buffer);
        metal::Ref<metal::Buffer> copy = m_Device->GetMTLDevice().NewBuffer(16, metal::StorageMode::Shared);
        // With completions held, the flushed command buffer stays uncompleted and the blit counts
        // as a read in flight. The hold has to be on before the flush. The blit reads bytes 0 to
        // 15, and the write below to bytes 8 to 11 falls inside them.
        metal::SetCompletionsHeld(true);
        metal::Ref<metal::BlitCommandEncoder> blit = m_Device->GetBlitEncoder();
        blit->CopyFromBuffer(metalBuffer->GetNativeBuffer(), metalBuffer->GetRegionOffset(), copy.Get(), 0, 16);
        blit->EndEncoding();
        m_Device->FlushCommands();
        LogCapture log;
        auto* bytes = static_cast<uint8_t*>(m_Device->BeginBufferWrite(buffer, 8, 4));
        bytes[0] = 1;
        m_Device->EndBufferWrite(buffer, 4);
        if (usage == 0)
            EXPECT_TRUE(log.Contains("CPU write of 4 bytes at offset 8 into buffer 'Vertices' while an uncompleted command "
                                     "buffer reads 16 bytes at offset 0"))
                << log.Text();
        else
            EXPECT_EQ(log.Text(), "") << "a dynamic buffer moved to a fresh region";
        // The hold is global state, so it is lifted before the device finishes its work and before
        // the next usage value starts.
        metal::SetCompletionsHeld(false);
        m_Device->FinishRendering();
        m_Device->DeleteBuffer(buffer);
    }
}
} // namespace
