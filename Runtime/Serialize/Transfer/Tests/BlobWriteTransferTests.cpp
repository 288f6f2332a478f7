// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BlobWriteTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Serialize/Transfer/BlobSizeTransfer.h"

namespace
{
// Writes small structures into blobs with BlobWriteTransfer and checks sizes, slot values and
// padding byte by byte, then uses a relocated copy in place through ordinary member access. The
// structures list their fields in declaration order, because the blob has to match their memory
// layout for that second step. A pointer is stored as an 8-byte distance measured from its own
// slot, and its pointee goes into a block after the structure that holds it. BlobSizeTransfer is
// held to the same layouts through sizeof.
struct PointerToInt
{
    OffsetPtr<int32_t> value;
    static const char* GetTypeString() { return "PointerToInt"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
};

// The pointer needs 8-byte alignment, so seven bytes of padding follow the flag and the structure
// takes 16 bytes.
struct ByteThenPointer
{
    uint8_t flag = 0;
    OffsetPtr<int32_t> value;
    static const char* GetTypeString() { return "ByteThenPointer"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(value, "value");
    }
};

// As an array element this takes 16 bytes: the number at 0, a gap of four, the pointer slot at 8.
struct Element
{
    int32_t number = 0;
    OffsetPtr<int32_t> extra;
    static const char* GetTypeString() { return "Element"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(number, "number");
        transfer.Transfer(extra, "extra");
    }
};

// The count travels beside the pointer and tells the transfer how many elements the pointee block
// holds.
struct ElementList
{
    uint32_t count = 0;
    OffsetPtr<Element> elements;
    static const char* GetTypeString() { return "ElementList"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.TransferOffsetPtrArray(elements, count, "elements");
    }
};

// The 16-byte alignment exceeds that of a pointer slot, so a block of this type can need padding
// in front of it.
struct alignas(16) Wide
{
    float lanes[4] = {};
    static const char* GetTypeString() { return "Wide"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        for (float& lane : lanes)
            transfer.Transfer(lane, "lane");
    }
};

// Mixes field sizes so that several kinds of gap occur in one root, with one pointee aligned more
// strictly than the root and one less.
struct Mixed
{
    uint8_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
    OffsetPtr<Wide> wide;
    double d = 0;
    uint16_t shortCount = 0;
    OffsetPtr<uint16_t> shorts;
    static const char* GetTypeString() { return "Mixed"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(wide, "wide");
        transfer.Transfer(d, "d");
        transfer.Transfer(shortCount, "shortCount");
        transfer.TransferOffsetPtrArray(shorts, shortCount, "shorts");
    }
};

struct TwoPointers
{
    PointerToInt a;
    PointerToInt b;
    static const char* GetTypeString() { return "TwoPointers"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// The blob is filled while the root is transferred, so the root's pointees must still be alive
// during this call.
template <class T> dynamic_array<uint8_t> WriteBlob(T& root)
{
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    BlobWriteTransfer transfer(blob, kNoTransferFlags, kBlobTargetRunningPlatform);
    transfer.Transfer(root, "Base");
    return blob;
}

int64_t ReadInt64(const dynamic_array<uint8_t>& blob, size_t offset)
{
    int64_t value;
    // Copying the bytes lets a value be read at any offset without an alignment requirement. The
    // caller has to keep the offset plus the value's size within the blob.
    std::memcpy(&value, blob.data() + offset, sizeof(value));
    return value;
}

int32_t ReadInt32(const dynamic_array<uint8_t>& blob, size_t offset)
{
    int32_t value;
    std::memcpy(&value, blob.data() + offset, sizeof(value));
    return value;
}

// Copies a blob to 16-aligned memory somewhere else, where its structures are used in place.
class RelocatedBlob
{
public:
    // Dividing and adding one gives enough 16-byte chunks for any size, even zero: 70 bytes take 5
    // chunks, or 80 bytes.
    explicit RelocatedBlob(const dynamic_array<uint8_t>& blob) : m_Storage(blob.size() / 16 + 1)
    {
        std::memcpy(m_Storage.data(), blob.data(), blob.size());
    }
    // The reference points into the storage, so it must not outlive this object. Pointers inside
    // still resolve after the copy because their distances are relative to their slots.
    template <class T> const T& Root() const { return *reinterpret_cast<const T*>(m_Storage.data()); }

private:
    struct alignas(16) Chunk
    {
        uint8_t bytes[16];
    };
    std::vector<Chunk> m_Storage;
};
} // namespace

TEST(BlobWriteTransfer, PointerToAnIntegerPointsAtTheBlockRightAfterTheRoot)
{
    int32_t target = 0x12345678;
    PointerToInt root;
    root.value.Set(&target);
    const dynamic_array<uint8_t> blob = WriteBlob(root);

    ASSERT_EQ(blob.size(), 12u);
    // The slot is at 0 and the integer at 8, so the distance is 8.
    EXPECT_EQ(ReadInt64(blob, 0), 8);
    EXPECT_EQ(ReadInt32(blob, 8), 0x12345678);
    EXPECT_EQ(*RelocatedBlob(blob).Root<PointerToInt>().value, 0x12345678);
}

TEST(BlobWriteTransfer, NullPointerWritesZeroAndAppendsNothing)
{
    PointerToInt root;
    const dynamic_array<uint8_t> blob = WriteBlob(root);
    // Just the root's slot remains, and a stored distance of 0 reads back as null.
    ASSERT_EQ(blob.size(), 8u);
    EXPECT_EQ(ReadInt64(blob, 0), 0);
    EXPECT_EQ(RelocatedBlob(blob).Root<PointerToInt>().value.Get(), nullptr);
}

TEST(BlobWriteTransfer, PointerAfterAByteTakesTheNextEightByteSlotAndTheGapIsZero)
{
    int32_t target = -5;
    ByteThenPointer root;
    root.flag = 0xAB;
    root.value.Set(&target);
    const dynamic_array<uint8_t> blob = WriteBlob(root);

    ASSERT_EQ(blob.size(), 20u);
    EXPECT_EQ(blob[0], 0xAB);
    // The padding bytes are part of the output and must be zero, not leftover memory.
    for (size_t i = 1; i < 8; ++i)
        EXPECT_EQ(blob[i], 0) << i;
    EXPECT_EQ(ReadInt64(blob, 8), 8); // the slot at 8, the integer's block at 16
    EXPECT_EQ(ReadInt32(blob, 16), -5);
    const RelocatedBlob relocated(blob);
    EXPECT_EQ(relocated.Root<ByteThenPointer>().flag, 0xAB);
    EXPECT_EQ(*relocated.Root<ByteThenPointer>().value, -5);
}

TEST(BlobWriteTransfer, IdenticalPointeesAreWrittenTwice)
{
    // Equal values at different addresses: the writer must not merge them, so the size is two
    // slots plus two integers, 24 bytes.
    int32_t first = 42;
    int32_t second = 42;
    TwoPointers root;
    root.a.value.Set(&first);
    root.b.value.Set(&second);
    const dynamic_array<uint8_t> blob = WriteBlob(root);

    ASSERT_EQ(blob.size(), 24u);
    EXPECT_EQ(ReadInt64(blob, 0), 16); // slot 0 -> 16
    EXPECT_EQ(ReadInt64(blob, 8), 12); // slot 8 -> 20
    EXPECT_EQ(ReadInt32(blob, 16), 42);
    EXPECT_EQ(ReadInt32(blob, 20), 42);
}

TEST(BlobWriteTransfer, ArrayPointeeIsOneBlockAndItsElementsPointeesFollowIt)
{
    int32_t extras[2] = {100, 200};
    Element elements[2];
    elements[0].number = 1;
    elements[0].extra.Set(&extras[0]);
    elements[1].number = 2;
    elements[1].extra.Set(&extras[1]);
    ElementList root;
    root.count = 2;
    root.elements.Set(elements);
    const dynamic_array<uint8_t> blob = WriteBlob(root);

    // root 0..16 | elements 16..48 | extras[0] 48..52 | extras[1] 52..56
    ASSERT_EQ(blob.size(), 56u);
    EXPECT_EQ(ReadInt32(blob, 0), 2);
    // The slot at 8 plus 8 reaches the elements at 16.
    EXPECT_EQ(ReadInt64(blob, 8), 8);
    EXPECT_EQ(ReadInt32(blob, 16), 1);
    // Element 0 has its slot at 16 + 8 = 24, and 24 more reaches 48. Both elements come before
    // either extra, which keeps the array contiguous for indexing.
    EXPECT_EQ(ReadInt64(blob, 24), 24);
    EXPECT_EQ(ReadInt32(blob, 32), 2);
    // Element 1 has its slot at 32 + 8 = 40, and 12 more reaches 52.
    EXPECT_EQ(ReadInt64(blob, 40), 12);

    RelocatedBlob relocated(blob);
    const ElementList& list = relocated.Root<ElementList>();
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.elements[1].number, 2);
    EXPECT_EQ(*list.elements[0].extra, 100);
    EXPECT_EQ(*list.elements[1].extra, 200);
}

TEST(BlobWriteTransfer, EmptyArrayWritesANullSlot)
{
    Element element;
    ElementList root;
    root.elements.Set(&element); // a stale pointer with a count of 0 is not followed
    const dynamic_array<uint8_t> blob = WriteBlob(root);
    // The root's 16 bytes are all there is; no element block is appended.
    ASSERT_EQ(blob.size(), 16u);
    EXPECT_EQ(ReadInt64(blob, 8), 0);
}

TEST(BlobWriteTransfer, BlocksOpenAtTheAlignmentOfTheirPointee)
{
    Wide wide;
    for (int i = 0; i < 4; ++i)
        wide.lanes[i] = 0.5f * static_cast<float>(i + 1);
    uint16_t shorts[3] = {7, 8, 9};
    Mixed root;
    root.a = 1;
    root.b = 2;
    root.c = 3;
    root.wide.Set(&wide);
    root.d = 2.5;
    root.shortCount = 3;
    root.shorts.Set(shorts);
    const dynamic_array<uint8_t> blob = WriteBlob(root);

    // Root: a@0 b@2 c@4 wide@8 d@16 shortCount@24 shorts@32, end 40. The Wide block opens at 48 (16-aligned),
    // ends at 64; the three uint16 follow at 64 (2-aligned), end 70.
    ASSERT_EQ(BlobSizeTransfer::GetSize(root), sizeof(Mixed));
    ASSERT_EQ(blob.size(), 70u);
    // Slot 8 plus 40 gives 48, the first multiple of 16 at or after the root's end at 40.
    EXPECT_EQ(ReadInt64(blob, 8), 40);
    EXPECT_EQ(ReadInt64(blob, 32), 32);
    for (size_t i = 40; i < 48; ++i)
        EXPECT_EQ(blob[i], 0) << i;

    RelocatedBlob relocated(blob);
    const Mixed& copy = relocated.Root<Mixed>();
    EXPECT_EQ(copy.a, 1);
    EXPECT_EQ(copy.b, 2);
    EXPECT_EQ(copy.c, 3u);
    EXPECT_DOUBLE_EQ(copy.d, 2.5);
    // Holds because offset 48 is a multiple of 16 and the copy itself starts on a 16-byte
    // boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.wide.Get()) % 16, 0u);
    EXPECT_FLOAT_EQ(copy.wide->lanes[3], 2.0f);
    EXPECT_EQ(copy.shorts[0], 7);
    EXPECT_EQ(copy.shorts[2], 9);
}

TEST(BlobSizeTransfer, StructureSizeMatchesItsMemoryLayout)
{
    // The pointers stay null here: the size covers the structure alone, not its pointees. A bare
    // integer works as a root too.
    ByteThenPointer byteThenPointer;
    ElementList list;
    Wide wide;
    EXPECT_EQ(BlobSizeTransfer::GetSize(byteThenPointer), sizeof(ByteThenPointer));
    EXPECT_EQ(BlobSizeTransfer::GetSize(list), sizeof(ElementList));
    EXPECT_EQ(BlobSizeTransfer::GetSize(wide), sizeof(Wide));
    int32_t value = 0;
    EXPECT_EQ(BlobSizeTransfer::GetSize(value), 4u);
}
