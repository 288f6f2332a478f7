// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

namespace
{
// Exercises MetalConstantBufferManager and the typed writes that feed it. A test registers buffers
// under a key made of an ID and a size, writes values, and calls BindAll, which enters buffers and
// offsets into one MetalBufferBindings per stage. Writing lays the slot out when needed; once a
// slot has been bound, a changed value moves it to a new region, because encoded draws still read
// the old one. The tests follow these steps through the ring state, the move counter and the dirty
// range of the bindings.
float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// The member order matters: members are destroyed in reverse, so the manager goes before the
// scratch buffer it points to, and the scratch buffer before the device, counters and retired
// records it was built with.
class MetalConstantBuffersTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = metal::Device::CreateSystemDefaultDevice();
        ASSERT_TRUE(m_Device);
        m_Scratch = std::make_unique<MetalScratchBuffer>(*m_Device, m_Counters, m_Retired, MetalScratchBuffer::kGeneral,
                                                         4 * 1024 * 1024, 16, 4);
        m_Manager.SetScratchBuffer(m_Scratch.get());
        // The first key marks the draw call info. A test below registers the same ID 900 and size
        // 16 and expects it in slot 4, so the two places have to agree.
        m_Manager.SetSpecialKeys(MakeConstantBufferKey(900, 16), MakeConstantBufferKey(901, 1088),
                                 MakeConstantBufferKey(902, 16));
        m_Manager.ResetForFrame();
    }

    /// Reads `count` bytes of descriptor `index` as written.
    std::vector<uint8_t> Bytes(int index, int count)
    {
        const uint8_t* bytes = m_Manager.GetDescriptorBytes(index);
        return std::vector<uint8_t>(bytes, bytes + count);
    }

    metal::Ref<metal::Device> m_Device;
    MetalFrameCounters m_Counters;
    MetalRetiredScratchRecords m_Retired;
    std::unique_ptr<MetalScratchBuffer> m_Scratch;
    MetalConstantBufferManager m_Manager;
    MetalBufferBindings m_Bindings[MetalConstantBufferManager::kBoundStages];
};

TEST_F(MetalConstantBuffersTests, TypedWritesConvertEachFloatToTheMembersType)
{
    struct Case
    {
        // Type 0 keeps the float's bits. Type 1 truncates toward zero, so -3.9 gives -3, and 3e10
        // is clamped to 0x7FFFFFFF. Type 2 gives 0 for either zero and 1 otherwise, NaN included.
        // Type 4 keeps 16 bits: 40000 is 0x9C40 and -1.7 becomes 0xFFFF. Type 7 truncates 3.9 like
        // type 1.
        int type;
        float value;
        // Expected bytes in little-endian order, as they lie in the buffer; their number is the
        // size of the converted member.
        std::vector<uint8_t> bytes;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The type 3 rows test half-float rounding at its limits. 65520 lies midway between 65504 and
    // 65536 and becomes infinity, while 65519 still rounds down to 0x7BFF. Ties round away from
    // zero: 1 + 2^-11 gives 0x3C01 instead of the even 0x3C00, and 2^-25, half the smallest
    // subnormal, gives 0x0001. 2^-26 is below that half and gives 0.
    const Case cases[] = {
        {2, 1.0f, {1}},
        {2, -0.0f, {0}},
        {2, std::nanf(""), {1}},
        {2, 0.5f, {1}},
        {3, 1.0f, {0x00, 0x3C}},
        {3, -2.5f, {0x00, 0xC1}},
        {3, 65504.0f, {0xFF, 0x7B}},
        {3, 65519.0f, {0xFF, 0x7B}},
        {3, 65520.0f, {0x00, 0x7C}},
        {3, 1.0f + std::ldexp(1.0f, -11), {0x01, 0x3C}},
        {3, std::ldexp(1.0f, -24), {0x01, 0x00}},
        {3, std::ldexp(1.0f, -25), {0x01, 0x00}},
        {3, std::ldexp(1.0f, -26), {0x00, 0x00}},
        {3, -inf, {0x00, 0xFC}},
        {3, FloatFromBits(0x7FC00000u), {0x00, 0x7F}},
        {4, 40000.0f, {0x40, 0x9C}},
        {4, -1.7f, {0xFF, 0xFF}},
        {1, 3.9f, {3, 0, 0, 0}},
        {1, -3.9f, {0xFD, 0xFF, 0xFF, 0xFF}},
        {1, 3e10f, {0xFF, 0xFF, 0xFF, 0x7F}},
        {7, 3.9f, {3, 0, 0, 0}},
        {0, 1.0f, {0x00, 0x00, 0x80, 0x3F}},
    };
    const int index = m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(1, 64), 64, 0, 1, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " value " << c.value);
        // Refills all 8 bytes before each case. This removes the previous result and shows that a
        // conversion leaves the bytes behind its member alone, which is why the expected bytes are
        // padded with 0xEE too.
        const std::vector<uint8_t> cleared(8, 0xEE);
        m_Manager.Write(index, 0, cleared.data(), 8);
        WriteTypedConstants(m_Manager, index, c.type, 0, &c.value, 1);
        std::vector<uint8_t> expected = c.bytes;
        expected.resize(8, 0xEE);
        EXPECT_EQ(Bytes(index, 8), expected);
    }
}

TEST_F(MetalConstantBuffersTests, RunsOfTwoThousandConvertedBytesUseATemporaryAllocation)
{
    const int index = m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(1, 4096), 4096, 0, 1, 0);
    const std::vector<float> values(1000, 1.0f);
    // The counter may already hold allocations from earlier tests, so only its increase is
    // checked.
    const int before = GetTypedConstantTemporaryAllocationCount();
    WriteTypedConstants(m_Manager, index, 3, 0, values.data(), 999);
    EXPECT_EQ(GetTypedConstantTemporaryAllocationCount(), before) << "1998 bytes stay on the stack";
    // 1000 values of 2 bytes reach 2000 bytes, where the temporary allocation starts. The bytes at
    // 1998 and 1999 are the last value, 1.0 as 0x3C00, and show that the run was written to its
    // end.
    WriteTypedConstants(m_Manager, index, 3, 0, values.data(), 1000);
    EXPECT_EQ(GetTypedConstantTemporaryAllocationCount(), before + 1);
    EXPECT_EQ(Bytes(index, 2000)[1998], 0x00);
    EXPECT_EQ(Bytes(index, 2000)[1999], 0x3C);
}

TEST_F(MetalConstantBuffersTests, AParameterWithoutConstantBufferWritesNothing)
{
    const int index = m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(1, 16), 16, 0, 1, 0);
    const float value = 5.0f;
    WriteTypedConstants(m_Manager, -1, 1, 0, &value, 1);
    // A write to a valid index would have laid the slot out first; registration alone leaves it in
    // this state.
    EXPECT_EQ(m_Manager.GetRing(0).state, MetalConstantBufferManager::kLayoutNeeded) << "not even laid out";
    EXPECT_EQ(index, 0);
}

TEST_F(MetalConstantBuffersTests, AProgramPairSharingABufferGetsOneDescriptorWithTwoBindIndices)
{
    const uint64_t key = MakeConstantBufferKey(7, 128);
    EXPECT_EQ(m_Manager.RegisterConstantBuffer(key, 128, 0, 1, 2), 0);
    // The same key returns the existing descriptor, and just the bind index of the second stage is
    // added to it.
    EXPECT_EQ(m_Manager.RegisterConstantBuffer(key, 128, 0, 2, 5), 0);
    ASSERT_EQ(m_Manager.GetDescriptors().size(), 1u);
    EXPECT_EQ(m_Manager.GetDescriptors()[0].bindIndex[1], 2);
    EXPECT_EQ(m_Manager.GetDescriptors()[0].bindIndex[2], 5);
    EXPECT_EQ(m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(7, 64), 64, 0, 1, 3), 1) << "another size is another buffer";
    EXPECT_EQ(m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(900, 16), 16, 0, 1, 4), 2);
    EXPECT_EQ(m_Manager.GetDescriptors()[2].slot, 4) << "the draw call info lives in the per-draw slot";
    EXPECT_EQ(m_Manager.GetDrawCallInfoIndex(), 2);
}

TEST_F(MetalConstantBuffersTests, AnUnchangedMatrixAfterADrawCostsNoCopyAndNoRebind)
{
    const int index = m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(3, 64), 64, 0, 1, 1);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    EXPECT_TRUE(m_Manager.Write(index, 0, matrix, 64));
    m_Manager.BindAll(m_Bindings); // the draw
    ASSERT_EQ(m_Bindings[1].dirtyMax, 1);
    // Empties the dirty range by hand, minimum above maximum, as if the bindings had been passed
    // on to the encoder. A rebind would then raise dirtyMax above -1 again.
    m_Bindings[1].dirtyMin = MetalBufferBindings::kCount;
    m_Bindings[1].dirtyMax = -1;
    EXPECT_FALSE(m_Manager.Write(index, 0, matrix, 64));
    EXPECT_FALSE(m_Manager.Write(index, 0, matrix, 64));
    m_Manager.BindAll(m_Bindings);
    EXPECT_EQ(m_Manager.GetRegionMoveCount(), 0);
    EXPECT_EQ(m_Bindings[1].dirtyMax, -1) << "nothing was rebound";
}

TEST_F(MetalConstantBuffersTests, AChangedValueMovesTheWholeSlotAndKeepsTheOldRegionForEncodedDraws)
{
    const int first = m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(3, 16), 16, 0, 1, 0);
    // The buffers belong to different stages but share slot 0, so they are laid out and moved
    // together.
    const int second = m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(4, 16), 16, 0, 2, 3);
    const float a = 1.0f;
    const float b = 2.0f;
    const float c = 3.0f;
    m_Manager.Write(first, 0, &a, 4);
    m_Manager.Write(second, 0, &b, 4);
    m_Manager.BindAll(m_Bindings);
    // Offset and pointer have to be saved before the next write, since both describe the new
    // region after the move.
    const uint32_t oldOffset = m_Bindings[1].offsets[0];
    const uint8_t* oldFirst = m_Manager.GetDescriptorBytes(first);
    EXPECT_TRUE(m_Manager.Write(first, 0, &c, 4));
    EXPECT_EQ(m_Manager.GetRegionMoveCount(), 1);
    float read = 0.0f;
    std::memcpy(&read, oldFirst, 4);
    EXPECT_EQ(read, 1.0f) << "the encoded draw still reads the old value";
    std::memcpy(&read, m_Manager.GetDescriptorBytes(second), 4);
    EXPECT_EQ(read, 2.0f) << "the other buffer of the slot moved with it";
    m_Manager.BindAll(m_Bindings);
    // Each 16-byte buffer takes 64 bytes. If the old region starts at 0, the buffers lie at 0 and
    // 64, and after the move at 128 and 192.
    EXPECT_EQ(m_Bindings[1].offsets[0], oldOffset + 128) << "two 64-byte members behind the old region";
    EXPECT_EQ(m_Bindings[2].offsets[3], oldOffset + 192);
}

TEST_F(MetalConstantBuffersTests, ALayoutOf300KiBTakesA512KiBAllocation)
{
    m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(5, 300 * 1024), 300 * 1024, 0, 1, 0);
    // Layout is called directly because registering a buffer allocates nothing yet.
    m_Manager.Layout(0);
    EXPECT_EQ(m_Manager.GetRing(0).usableSize, 512 * 1024);
    EXPECT_EQ(m_Manager.GetRing(0).cursor, 0);
}

TEST_F(MetalConstantBuffersTests, ResizingAnUnknownKeyChangesNothingAndAKnownOneNeedsALayout)
{
    const int index = m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(6, 32), 32, 0, 1, 0);
    m_Manager.Layout(0);
    // The size is part of the key, so ID 6 with 48 bytes does not find the buffer registered with
    // 32. The successful call below changes the key as well, and the buffer is then known under
    // size 64.
    m_Manager.Resize(MakeConstantBufferKey(6, 48), 64);
    EXPECT_EQ(m_Manager.GetRing(0).state, MetalConstantBufferManager::kWritten);
    m_Manager.Resize(MakeConstantBufferKey(6, 32), 64);
    EXPECT_EQ(m_Manager.GetDescriptors()[index].key, MakeConstantBufferKey(6, 64));
    EXPECT_EQ(m_Manager.GetRing(0).state, MetalConstantBufferManager::kLayoutNeeded);
}

TEST_F(MetalConstantBuffersTests, InvalidationMarksBoundSlotsForRebinding)
{
    const int index = m_Manager.RegisterConstantBuffer(MakeConstantBufferKey(8, 16), 16, 0, 2, 6);
    const float value = 4.0f;
    m_Manager.Write(index, 0, &value, 4);
    m_Manager.BindAll(m_Bindings);
    // Drops the bindings without telling the manager, whose slot still counts as bound. Without
    // MarkForRebind the next BindAll would leave them empty, because no value has changed.
    m_Bindings[2].Clear();
    m_Manager.MarkForRebind();
    EXPECT_EQ(m_Manager.GetRing(0).state, MetalConstantBufferManager::kRebindNeeded);
    m_Manager.BindAll(m_Bindings);
    EXPECT_NE(m_Bindings[2].buffers[6].Get(), nullptr);
    EXPECT_EQ(m_Manager.GetRing(0).state, MetalConstantBufferManager::kBound);
}
} // namespace
