// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/MultiBlocksMemoryFileData.h"
#include "Runtime/File/SingleBlockMemoryFileData.h"

namespace
{
// Checks the two in-memory byte stores behind memory files, one split into fixed-size blocks and
// one kept in a single buffer. The tests write known bytes, read them back across block edges,
// gaps and the end of the data, and compare sizes and counts. Position-based patterns make a
// misplaced or stale byte visible, and a small holder gives back the creator's reference when a
// test ends. Literals such as 8190 assume a block edge just after them, so they depend on the
// default block size.
constexpr uint64_t kBlock = MultiBlocksMemoryFileData::kDefaultBlockSize;

// Byte i of a pattern: distinct across neighbouring blocks, never zero.
uint8_t PatternByte(uint64_t i)
{
    // Values run from 1 to 251: i = 250 gives 251 and i = 251 wraps to 1. Zero is left free to
    // mean "never written".
    return uint8_t(i % 251 + 1);
}

// The pattern depends on the absolute position, so Pattern(8995, 5) equals the last five bytes of
// Pattern(0, 9000) and a partial read can be checked on its own.
std::vector<uint8_t> Pattern(uint64_t from, uint64_t count)
{
    std::vector<uint8_t> bytes(count);
    for (uint64_t i = 0; i < count; ++i)
        bytes[i] = PatternByte(from + i);
    return bytes;
}

// Holds the creator's reference for the length of a test.
template <typename T> struct Held
{
    T* data;
    explicit Held(T* created) : data(created) {}
    // A copy would release the same reference a second time.
    Held(const Held&) = delete;
    ~Held() { data->Release(); }
    T* operator->() { return data; }
};

Held<MultiBlocksMemoryFileData> NewBlocks()
{
    // Returned as a temporary, which needs no copy; a named local would not compile with the copy
    // constructor deleted.
    return Held<MultiBlocksMemoryFileData>(KORVA_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, kBlock));
}
} // namespace

TEST(MultiBlocksMemoryFileData, ReadsCrossBlockBoundaries)
{
    auto data = NewBlocks();
    const std::vector<uint8_t> written = Pattern(0, 9000);
    ASSERT_EQ(data->Write(0, written.size(), written.data()), 9000u);
    ASSERT_EQ(data->GetBlockCount(), 2u);

    struct Case
    {
        uint64_t position, size, expected;
    };
    const Case kCases[] = {
        {8190, 10, 10},                 // end of block 0 and start of block 1
        {0, 9000, 9000}, {8995, 10, 5}, // cut at the end of the file
        {9000, 10, 0},   {9001, 10, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.position);
        // The filler keeps a byte that Read counts but does not store from passing as a zero.
        std::vector<uint8_t> out(c.size, 0xEE);
        // From 8995 only 9000 - 8995 = 5 bytes remain, so 5 is returned. A start at or past the
        // end gives 0, not a wrapped-around difference.
        ASSERT_EQ(data->Read(c.position, c.size, out.data()), c.expected);
        out.resize(c.expected);
        EXPECT_EQ(out, Pattern(c.position, c.expected));
    }
}

TEST(MultiBlocksMemoryFileData, WriteFarPastTheEndLeavesUnwrittenBlocksEmptyAndZero)
{
    auto data = NewBlocks();
    const uint8_t one = 7;
    // The result counts the caller's byte only, not the gap before it, while the size becomes
    // 20000 + 1.
    EXPECT_EQ(data->Write(20000, 1, &one), 1u);
    EXPECT_EQ(data->Size(), 20001u);
    EXPECT_FALSE(data->IsBlockAllocated(0));
    EXPECT_FALSE(data->IsBlockAllocated(1));
    EXPECT_TRUE(data->IsBlockAllocated(2));

    // With a non-zero filler, Read has to store zeros for the unallocated blocks; skipping them
    // would leave 0xEE behind.
    std::vector<uint8_t> out(20001, 0xEE);
    ASSERT_EQ(data->Read(0, out.size(), out.data()), 20001u);
    EXPECT_EQ(out[20000], 7);
    out.pop_back();
    EXPECT_EQ(out, std::vector<uint8_t>(20000, 0));
}

TEST(MultiBlocksMemoryFileData, WriteInsideTheFileKeepsTheBlocksAfterIt)
{
    auto data = NewBlocks();
    const std::vector<uint8_t> written = Pattern(0, 3 * kBlock);
    data->Write(0, written.size(), written.data());
    // Zero does not occur in the pattern, so the changed byte differs from the one it replaces.
    const uint8_t x = 0;
    EXPECT_EQ(data->Write(5, 1, &x), 1u);

    EXPECT_EQ(data->Size(), 3 * kBlock);
    std::vector<uint8_t> out(3 * kBlock);
    data->Read(0, out.size(), out.data());
    std::vector<uint8_t> expected = written;
    expected[5] = 0;
    EXPECT_EQ(out, expected);
}

TEST(MultiBlocksMemoryFileData, ShrinkingFreesBlocksAndGrowingAgainReadsZeros)
{
    auto data = NewBlocks();
    const std::vector<uint8_t> written = Pattern(0, 3 * kBlock);
    data->Write(0, written.size(), written.data());

    data->SetLength(100);
    EXPECT_EQ(data->Size(), 100u);
    EXPECT_EQ(data->GetBlockCount(), 1u);
    // Block 0 stayed allocated through the shrink, so its old bytes from 100 on must not come
    // back. The pattern has no zeros, which makes a stale byte show.
    data->SetLength(2 * kBlock);
    std::vector<uint8_t> out(2 * kBlock);
    ASSERT_EQ(data->Read(0, out.size(), out.data()), 2 * kBlock);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 100), Pattern(0, 100));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 100, out.end()), std::vector<uint8_t>(2 * kBlock - 100, 0));
    // Growing changes the length without allocating: block 1 lies inside the file and still has no
    // storage.
    EXPECT_FALSE(data->IsBlockAllocated(1));
}

TEST(MultiBlocksMemoryFileData, CloneCopiesWrittenBlocksOnly)
{
    auto data = NewBlocks();
    const std::vector<uint8_t> tail = Pattern(0, 10);
    data->Write(2 * kBlock, tail.size(), tail.data());
    // Clone hands over a new reference, which the holder releases.
    Held<MultiBlocksMemoryFileData> copy(static_cast<MultiBlocksMemoryFileData*>(data->Clone()));

    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->Size(), data->Size());
    EXPECT_FALSE(copy->IsBlockAllocated(0));
    EXPECT_TRUE(copy->IsBlockAllocated(2));
    const uint8_t x = 0;
    data->Write(2 * kBlock, 1, &x); // the copy has bytes of its own
    std::vector<uint8_t> out(10);
    copy->Read(2 * kBlock, 10, out.data());
    EXPECT_EQ(out, tail);
}

TEST(MultiBlocksMemoryFileData, LockDataGivesTheContentInOnePiece)
{
    auto data = NewBlocks();
    // Starts non-null so that the check below proves a failed lock resets the pointer.
    void* content = reinterpret_cast<void*>(1);
    EXPECT_FALSE(data->LockData(content));
    EXPECT_EQ(content, nullptr);
    // Unlocking with the null pointer of a failed lock is accepted.
    data->UnlockData(content);

    // The first length fits in one block; the second needs three, whose bytes must still appear
    // contiguous.
    for (uint64_t length : {uint64_t(100), 2 * kBlock + 3})
    {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> written = Pattern(0, length);
        data->Write(0, length, written.data());
        ASSERT_TRUE(data->LockData(content));
        EXPECT_EQ(std::memcmp(content, written.data(), length), 0);
        data->UnlockData(content);
    }
}

TEST(SingleBlockMemoryFileData, OwnedStorageGrowsAndZeroesGaps)
{
    Held<SingleBlockMemoryFileData> data(KORVA_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile));
    EXPECT_EQ(data->Write(4, 3, "abc"), 3u);
    EXPECT_EQ(data->Size(), 7u);
    char out[8] = {};
    EXPECT_EQ(data->Read(0, 8, out), 7u);
    // The explicit length is needed because the literal begins with zero bytes, where a plain
    // conversion would stop.
    EXPECT_EQ(std::string(out, 7), std::string("\0\0\0\0abc", 7));
    data->SetLength(2);
    // Byte 4 held 'a' before the shrink to 2, so this shows that regrown bytes are cleared.
    data->SetLength(5);
    EXPECT_EQ(data->Read(0, 8, out), 5u);
    EXPECT_EQ(std::string(out, 5), std::string(5, '\0'));
    EXPECT_EQ(data->Read(6, 1, out), 0u);
}

TEST(SingleBlockMemoryFileData, ForeignBufferIsNotCopiedAndNeverGrows)
{
    // Six bytes, of which only five are handed over; the '!' reveals a write past the given size.
    char buffer[6] = {'h', 'e', 'l', 'l', 'o', '!'};
    Held<SingleBlockMemoryFileData> data(KORVA_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, buffer, 5, false));
    // Position 3 of 5 leaves room for two bytes, so only "LO" is stored.
    EXPECT_EQ(data->Write(3, 4, "LOLO"), 2u); // cut at the end of the buffer
    EXPECT_EQ(std::string(buffer, 6), "helLO!");
    EXPECT_EQ(data->Write(5, 1, "x"), 0u);
    EXPECT_EQ(data->Size(), 5u);
    data->SetLength(10);
    EXPECT_EQ(data->Size(), 5u);
    EXPECT_EQ(buffer[5], '!');

    void* content = nullptr;
    ASSERT_TRUE(data->LockData(content));
    EXPECT_EQ(content, buffer);
    data->UnlockData(content);

    Held<MemoryFileData> copy(data->Clone());
    EXPECT_EQ(copy->Write(5, 3, "abc"), 3u); // the clone owns its bytes and grows
    EXPECT_EQ(copy->Size(), 8u);
    EXPECT_EQ(data->Size(), 5u);
}

TEST(SingleBlockMemoryFileData, OwnedBufferIsTakenOverAndFreed)
{
    // Allocated with the same label the object gets, since passing true makes the object
    // responsible for freeing it. The test must not free it itself.
    char* buffer = static_cast<char*>(KORVA_MALLOC(kMemFile, 4));
    std::memcpy(buffer, "data", 4);
    Held<SingleBlockMemoryFileData> data(KORVA_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile, buffer, 4, true));
    EXPECT_EQ(data->Write(4, 5, "-more"), 5u); // grows past the given buffer
    char out[9] = {};
    EXPECT_EQ(data->Read(0, 9, out), 9u);
    EXPECT_EQ(std::string(out, 9), "data-more");
}
