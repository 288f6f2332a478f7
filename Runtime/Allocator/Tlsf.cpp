// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/Tlsf.h"

#include <cstdint>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Serves allocations from one caller-supplied memory area by keeping free blocks in lists by size
// class, with two levels of bitmaps that tell which lists hold blocks. Memalign adjusts the
// request, takes a block from a list whose blocks are large enough, cuts off the surplus and marks
// the block used; Free marks it free, merges it with free neighbours and files the result. Between
// calls no two free blocks are adjacent, and a block's free bit, its successor's previous-free bit
// and its list entry agree. Nothing here locks, so calls on one pool must not overlap.
constexpr int kSlIndexCountLog2 = 5;
constexpr int kAlignSizeLog2 = 3;
constexpr size_t kAlignSize = size_t(1) << kAlignSizeLog2;
constexpr int kFlIndexMax = 32;
constexpr int kSlIndexCount = 1 << kSlIndexCountLog2;
constexpr int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
constexpr int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
constexpr size_t kSmallBlockSize = size_t(1) << kFlIndexShift;
static_assert(kFlIndexCount == 25 && kSlIndexCount == 32 && kSmallBlockSize == 256);

constexpr size_t kBlockFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;

struct BlockHeader
{
    BlockHeader* prevPhysical; // only valid while the previous block is free
    size_t size;               // payload size | flag bits
    BlockHeader* nextFree;     // only valid while this block is free
    BlockHeader* prevFree;
};

// The payload starts right after the size field; the previous-block link overlaps the end of the
// previous block's payload.
constexpr size_t kBlockOverhead = sizeof(size_t);
// For a 24-byte payload at address P, the header starts at P - 16 and the size field is at P - 8.
// The next header starts at P + 16, inside this payload, so its size field falls at P + 24 and its
// payload at P + 32.
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// A free block's payload must hold nextFree, prevFree and the next block's prevPhysical: three
// pointers, 24 bytes.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFlIndexMax;
// One size field for the first block and one for the sentinel. The sentinel's free-list links
// would lie past the pool's end, so it must never enter a list.
constexpr size_t kPoolOverhead = 2 * kBlockOverhead;
static_assert(kBlockSizeMin == 24);

struct Control
{
    // Its own links are overwritten as list heads come and go, which spares those paths a null
    // check; no search follows them.
    BlockHeader blockNull; // end of every free list
    uint32_t flBitmap;
    uint32_t slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};
static_assert(sizeof(Control) == 6536);
static_assert(sizeof(Control) + kPoolOverhead + kBlockSizeMin == 6576);

int FindFirstSet(uint32_t word)
{
    return word == 0 ? -1 : __builtin_ctz(word);
}

// Index of the highest set bit: 255 gives 7, 256 gives 8. Zero is handled apart because the
// builtin has no defined result for it.
int FindLastSet(size_t size)
{
    return size == 0 ? -1 : 63 - __builtin_clzll(static_cast<unsigned long long>(size));
}

size_t BlockSize(const BlockHeader* block)
{
    return block->size & ~(kBlockFreeBit | kPrevFreeBit);
}

// Keeps the two flag bits, so `size` must be a multiple of 8, and a header laid over old memory
// must be zeroed first.
void SetBlockSize(BlockHeader* block, size_t size)
{
    block->size = size | (block->size & (kBlockFreeBit | kPrevFreeBit));
}

bool IsLast(const BlockHeader* block)
{
    return BlockSize(block) == 0;
}
bool IsFree(const BlockHeader* block)
{
    return (block->size & kBlockFreeBit) != 0;
}
void SetFree(BlockHeader* block)
{
    block->size |= kBlockFreeBit;
}
void SetUsed(BlockHeader* block)
{
    block->size &= ~kBlockFreeBit;
}
bool IsPrevFree(const BlockHeader* block)
{
    return (block->size & kPrevFreeBit) != 0;
}
void SetPrevFree(BlockHeader* block)
{
    block->size |= kPrevFreeBit;
}
void SetPrevUsed(BlockHeader* block)
{
    block->size &= ~kPrevFreeBit;
}

BlockHeader* BlockFromPointer(const void* pointer)
{
    return reinterpret_cast<BlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) - kBlockStartOffset);
}

void* BlockToPointer(const BlockHeader* block)
{
    return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(block)) + kBlockStartOffset;
}

BlockHeader* OffsetToBlock(const void* pointer, ptrdiff_t offset)
{
    return reinterpret_cast<BlockHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) + offset);
}

// Taking off 8 bytes lands on the next block's prevPhysical field. The zero-sized sentinel has no
// successor, so walks must stop there.
BlockHeader* NextBlock(const BlockHeader* block)
{
    return OffsetToBlock(BlockToPointer(block), static_cast<ptrdiff_t>(BlockSize(block) - kBlockOverhead));
}

BlockHeader* LinkNext(BlockHeader* block)
{
    BlockHeader* next = NextBlock(block);
    next->prevPhysical = block;
    return next;
}

// Writes the back link into the last 8 bytes of the block's payload, so the payload must already
// be given up.
void MarkAsFree(BlockHeader* block)
{
    BlockHeader* next = LinkNext(block);
    SetPrevFree(next);
    SetFree(block);
}

// The successor's prevPhysical is left as it is, because those bytes now belong to the payload.
void MarkAsUsed(BlockHeader* block)
{
    BlockHeader* next = NextBlock(block);
    SetPrevUsed(next);
    SetUsed(block);
}

size_t TlsfAlignUp(size_t value, size_t alignment)
{
    return (value + (alignment - 1)) & ~(alignment - 1);
}

uintptr_t AlignPointerUp(uintptr_t value, size_t alignment)
{
    return (value + (alignment - 1)) & ~static_cast<uintptr_t>(alignment - 1);
}

// Rounds a request up to the alignment and the minimum block; 0 when it cannot be served.
size_t AdjustRequestSize(size_t size, size_t alignment)
{
    if (size == 0 || size > kBlockSizeMax)
        return 0;
    size_t aligned = TlsfAlignUp(size, alignment);
    // Tested again because rounding can raise a size to the limit.
    if (aligned >= kBlockSizeMax)
        return 0;
    // A request of 1 byte becomes 24, and 25 becomes 32.
    return aligned > kBlockSizeMin ? aligned : kBlockSizeMin;
}

// Below 256 each list spans 8 bytes, so 104 goes to level 0, list 13. Above, the top bit picks the
// level and the next five bits the list: for 1000 the top bit is 9, 1000 >> 4 is 62, the XOR
// strips the leading 32 to give list 30, and the level is 9 - 7 = 2. That list holds 992 to 1007.
void MappingInsert(size_t size, int* fl, int* sl)
{
    if (size < kSmallBlockSize)
    {
        *fl = 0;
        *sl = static_cast<int>(size) / static_cast<int>(kSmallBlockSize / kSlIndexCount);
    }
    else
    {
        int last = FindLastSet(size);
        *sl = static_cast<int>(size >> (last - kSlIndexCountLog2)) ^ kSlIndexCount;
        *fl = last - (kFlIndexShift - 1);
    }
}

// Rounds up to the next class so that any block of the found list fits.
void MappingSearch(size_t size, int* fl, int* sl)
{
    // Adding the class width less one moves a size to the next class unless it starts one: 1000 +
    // 15 = 1015 maps to list 31, which begins at 1008, while 992 stays in list 30. Smaller sizes
    // are already exact multiples of their 8-byte step.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FindLastSet(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fl, sl);
}
} // namespace

struct Tlsf::Impl
{
    // The Tlsf pointer is the address of the Control at the start of the area, so the class must
    // not gain data members of its own.
    static Control* ControlOf(const Tlsf* tlsf) { return reinterpret_cast<Control*>(const_cast<Tlsf*>(tlsf)); }

    // Tries the requested level from list sl upwards, then the lowest non-empty higher level,
    // where any list is large enough. On success fl and sl name the list found, which the caller
    // needs for the removal.
    static BlockHeader* SearchSuitableBlock(Control* control, int* fl, int* sl)
    {
        uint32_t slMap = control->slBitmap[*fl] & (~0u << *sl);
        if (slMap == 0)
        {
            // Shifting a 32-bit value by 32 is undefined, hence the test.
            uint32_t flMap = *fl + 1 < 32 ? control->flBitmap & (~0u << (*fl + 1)) : 0;
            if (flMap == 0)
                return nullptr;
            *fl = FindFirstSet(flMap);
            slMap = control->slBitmap[*fl];
        }
        *sl = FindFirstSet(slMap);
        return control->blocks[*fl][*sl];
    }

    // fl and sl must be the class the block was filed under, or the list head and bitmaps go
    // stale.
    static void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
    {
        BlockHeader* prev = block->prevFree;
        BlockHeader* next = block->nextFree;
        next->prevFree = prev;
        prev->nextFree = next;
        if (control->blocks[fl][sl] == block)
        {
            control->blocks[fl][sl] = next;
            // An emptied list must drop its bit, and an emptied level its first-level bit, or
            // searches would be led to blockNull.
            if (next == &control->blockNull)
            {
                control->slBitmap[fl] &= ~(1u << sl);
                if (control->slBitmap[fl] == 0)
                    control->flBitmap &= ~(1u << fl);
            }
        }
    }

    static void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
    {
        BlockHeader* current = control->blocks[fl][sl];
        block->nextFree = current;
        block->prevFree = &control->blockNull;
        current->prevFree = block;
        control->blocks[fl][sl] = block;
        control->flBitmap |= 1u << fl;
        control->slBitmap[fl] |= 1u << sl;
    }

    // Derives the list from the stored size, so it must run before that size changes.
    static void BlockRemove(Control* control, BlockHeader* block)
    {
        int fl;
        int sl;
        MappingInsert(BlockSize(block), &fl, &sl);
        RemoveFreeBlock(control, block, fl, sl);
    }

    static void BlockInsert(Control* control, BlockHeader* block)
    {
        int fl;
        int sl;
        MappingInsert(BlockSize(block), &fl, &sl);
        InsertFreeBlock(control, block, fl, sl);
    }

    // The extra 32 bytes are the tail's 8-byte size field and its minimum payload of 24.
    static bool CanSplit(const BlockHeader* block, size_t size) { return BlockSize(block) >= sizeof(BlockHeader) + size; }

    // Splits off the tail beyond `size` as a new free block and returns it.
    static BlockHeader* Split(BlockHeader* block, size_t size)
    {
        // Cutting 1000 at 104 leaves a tail of 1000 - (104 + 8) = 888. The tail's previous-free
        // bit and back link are left to the caller, as they depend on whether the front stays
        // free.
        BlockHeader* remaining = OffsetToBlock(BlockToPointer(block), static_cast<ptrdiff_t>(size - kBlockOverhead));
        size_t remainingSize = BlockSize(block) - (size + kBlockOverhead);
        // These bytes were payload; without the reset SetBlockSize would keep two stale bits as
        // flags.
        remaining->size = 0;
        SetBlockSize(remaining, remainingSize);
        SetBlockSize(block, size);
        MarkAsFree(remaining);
        return remaining;
    }

    // The added amount is a multiple of 8, so `previous` keeps its own flags.
    static BlockHeader* Absorb(BlockHeader* previous, BlockHeader* block)
    {
        previous->size += BlockSize(block) + kBlockOverhead;
        LinkNext(previous);
        return previous;
    }

    // The neighbour leaves its list before it grows. The result may start at a lower address than
    // the block passed in.
    static BlockHeader* MergePrevious(Control* control, BlockHeader* block)
    {
        if (IsPrevFree(block))
        {
            BlockHeader* previous = block->prevPhysical;
            BlockRemove(control, previous);
            block = Absorb(previous, block);
        }
        return block;
    }

    static BlockHeader* MergeNext(Control* control, BlockHeader* block)
    {
        BlockHeader* next = NextBlock(block);
        // The sentinel is marked used, which stops merging at the pool's end.
        if (IsFree(next))
        {
            BlockRemove(control, next);
            block = Absorb(block, next);
        }
        return block;
    }

    // The tail needs no merge: the block was free, so its successor is in use.
    static void TrimFree(Control* control, BlockHeader* block, size_t size)
    {
        if (CanSplit(block, size))
        {
            BlockHeader* remaining = Split(block, size);
            LinkNext(block);
            SetPrevFree(remaining);
            BlockInsert(control, remaining);
        }
    }

    // Unlike TrimFree, this writes no back link into the tail, since that would overwrite the last
    // 8 bytes of live payload. The tail may border a free block here, so it is merged before
    // filing.
    static void TrimUsed(Control* control, BlockHeader* block, size_t size)
    {
        if (CanSplit(block, size))
        {
            BlockHeader* remaining = Split(block, size);
            SetPrevUsed(remaining);
            remaining = MergeNext(control, remaining);
            BlockInsert(control, remaining);
        }
    }

    // Gives the first `size` bytes of a free block back to the free lists; returns the rest.
    static BlockHeader* TrimFreeLeading(Control* control, BlockHeader* block, size_t size)
    {
        BlockHeader* remaining = block;
        if (CanSplit(block, size))
        {
            // Cutting 8 bytes early makes room for the size field, so the returned payload starts
            // exactly `size` bytes after the old one. A gap of 88 leaves a front block of 80.
            remaining = Split(block, size - kBlockOverhead);
            SetPrevFree(remaining);
            LinkNext(block);
            BlockInsert(control, block);
        }
        return remaining;
    }

    static BlockHeader* LocateFree(Control* control, size_t size)
    {
        if (size == 0)
            return nullptr;
        int fl;
        int sl;
        MappingSearch(size, &fl, &sl);
        // Rounding up in MappingSearch can pass the last level, as it does for 2^32 - 8.
        if (fl >= kFlIndexCount)
            return nullptr;
        BlockHeader* block = SearchSuitableBlock(control, &fl, &sl);
        if (block == nullptr || block == &control->blockNull)
            return nullptr;
        RemoveFreeBlock(control, block, fl, sl);
        return block;
    }

    static void* PrepareUsed(Control* control, BlockHeader* block, size_t size)
    {
        if (block == nullptr)
            return nullptr;
        // Trimming must come first, so that MarkAsUsed clears the previous-free bit of the new
        // tail and not of the block behind it.
        TrimFree(control, block, size);
        MarkAsUsed(block);
        return BlockToPointer(block);
    }

    static BlockHeader* FirstBlock(const Tlsf* tlsf)
    {
        const uint8_t* pool = reinterpret_cast<const uint8_t*>(tlsf) + sizeof(Control);
        return OffsetToBlock(pool, -static_cast<ptrdiff_t>(kBlockOverhead));
    }
};

size_t Tlsf::GetMinimumPoolSize()
{
    return sizeof(Control) + kPoolOverhead + kBlockSizeMin;
}

Tlsf* Tlsf::Create(void* memory, size_t bytes)
{
    size_t minimum = GetMinimumPoolSize();
    if (bytes < minimum)
    {
        PrintConsole("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(minimum));
        return nullptr;
    }
    Control* control = static_cast<Control*>(memory);
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    control->flBitmap = 0;
    for (int fl = 0; fl < kFlIndexCount; ++fl)
    {
        control->slBitmap[fl] = 0;
        for (int sl = 0; sl < kSlIndexCount; ++sl)
            control->blocks[fl][sl] = &control->blockNull;
    }

    // One free block spanning the pool, then a zero-sized used sentinel that ends every walk.
    uint8_t* pool = static_cast<uint8_t*>(memory) + sizeof(Control);
    size_t poolBytes = bytes - sizeof(Control);
    // With the minimum of 6576 bytes, 40 remain after the control structure and the block gets 24.
    size_t blockBytes = (poolBytes - kPoolOverhead) & ~(kAlignSize - 1);
    if (blockBytes > kBlockSizeMax)
        blockBytes = kBlockSizeMax & ~(kAlignSize - 1);
    BlockHeader* block = OffsetToBlock(pool, -static_cast<ptrdiff_t>(kBlockOverhead));
    block->size = 0;
    SetBlockSize(block, blockBytes);
    SetFree(block);
    // The first block's prevPhysical overlaps the last entry of control->blocks. If this bit were
    // set, MergePrevious would take that list head for a neighbour.
    SetPrevUsed(block);
    Impl::BlockInsert(control, block);
    // The sentinel is located through the block's size, which must therefore be set by now.
    BlockHeader* sentinel = LinkNext(block);
    sentinel->size = 0;
    SetUsed(sentinel);
    SetPrevFree(sentinel);
    return reinterpret_cast<Tlsf*>(control);
}

void* Tlsf::Memalign(size_t alignment, size_t size)
{
    Control* control = Impl::ControlOf(this);
    size_t adjusted = AdjustRequestSize(size, kAlignSize);
    if (adjusted == 0)
        return nullptr;
    // Room for the aligned payload plus a leading gap large enough to become a free block itself.
    constexpr size_t kGapMinimum = sizeof(BlockHeader);
    size_t alignedSize = adjusted;
    if (alignment > kAlignSize)
    {
        // For 100 bytes at alignment 64, adjusted is 104 and the search asks for 104 + 64 + 32 =
        // 200, rounded to 256.
        alignedSize = AdjustRequestSize(adjusted + alignment + kGapMinimum, alignment);
        if (alignedSize == 0)
            return nullptr;
    }
    BlockHeader* block = Impl::LocateFree(control, alignedSize);
    if (block != nullptr && alignment > kAlignSize)
    {
        uintptr_t pointer = reinterpret_cast<uintptr_t>(BlockToPointer(block));
        uintptr_t aligned = AlignPointerUp(pointer, alignment);
        size_t gap = aligned - pointer;
        // Such a gap is too small for a block, so the payload moves further. From 1000 with
        // alignment 64, 1024 leaves only 24, so it moves to 1088 with a gap of 88. The gap never
        // exceeds alignment + 24, which the enlarged request covers.
        if (gap != 0 && gap < kGapMinimum)
        {
            size_t gapRemain = kGapMinimum - gap;
            size_t offset = gapRemain > alignment ? gapRemain : alignment;
            aligned = AlignPointerUp(aligned + offset, alignment);
            gap = aligned - pointer;
        }
        if (gap != 0)
            block = Impl::TrimFreeLeading(control, block, gap);
    }
    // Trims to `adjusted`, so the surplus asked for to reach the alignment returns to the lists.
    return Impl::PrepareUsed(control, block, adjusted);
}

void Tlsf::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    Control* control = Impl::ControlOf(this);
    BlockHeader* block = BlockFromPointer(pointer);
    MarkAsFree(block);
    block = Impl::MergePrevious(control, block);
    block = Impl::MergeNext(control, block);
    // Filed last, because the list depends on the merged size.
    Impl::BlockInsert(control, block);
}

bool Tlsf::ResizeInPlace(void* pointer, size_t size)
{
    Control* control = Impl::ControlOf(this);
    BlockHeader* block = BlockFromPointer(pointer);
    BlockHeader* next = NextBlock(block);
    size_t currentSize = BlockSize(block);
    // Merging also gains the neighbour's size field: 24 + 104 + 8 = 136. A request for 100 then
    // needs 104, and TrimUsed cuts off a free tail of 24.
    size_t combined = currentSize + BlockSize(next) + kBlockOverhead;
    size_t adjusted = AdjustRequestSize(size, kAlignSize);
    if (adjusted == 0)
        return false;
    if (adjusted > currentSize && (!IsFree(next) || adjusted > combined))
        return false;
    if (adjusted > currentSize)
    {
        Impl::MergeNext(control, block);
        // The merge leaves the following block's previous-free bit set; this clears it.
        MarkAsUsed(block);
    }
    Impl::TrimUsed(control, block, adjusted);
    return true;
}

// Can exceed the size requested, through rounding or a surplus too small to split off.
size_t Tlsf::GetBlockSize(const void* pointer)
{
    return BlockSize(BlockFromPointer(pointer));
}

int Tlsf::Check() const
{
    const Control* control = Impl::ControlOf(this);
    int errors = 0;
    for (int fl = 0; fl < kFlIndexCount; ++fl)
    {
        for (int sl = 0; sl < kSlIndexCount; ++sl)
        {
            bool flBit = (control->flBitmap & (1u << fl)) != 0;
            bool slBit = (control->slBitmap[fl] & (1u << sl)) != 0;
            const BlockHeader* block = control->blocks[fl][sl];
            if (!flBit && slBit)
                ++errors; // second-level bit without its first-level bit
            if (!slBit)
            {
                if (block != &control->blockNull)
                    ++errors; // list present without its bit
                continue;
            }
            if (block == &control->blockNull)
                ++errors; // bit set on an empty list
            for (; block != &control->blockNull; block = block->nextFree)
            {
                int blockFl;
                int blockSl;
                MappingInsert(BlockSize(block), &blockFl, &blockSl);
                if (!IsFree(block) || IsPrevFree(block) || BlockSize(block) < kBlockSizeMin)
                    ++errors; // free blocks are merged with free neighbours, so none follows another
                // The successor of a free block must be in use and carry the previous-free bit.
                if (IsFree(NextBlock(block)) || !IsPrevFree(NextBlock(block)))
                    ++errors;
                if (blockFl != fl || blockSl != sl)
                    ++errors; // block sits in the wrong list
            }
        }
    }
    return errors;
}

void Tlsf::WalkPool(Walker walker, void* user) const
{
    // The header is read again after `walker` returns, so a walker that frees or resizes blocks
    // can alter the walk.
    for (const BlockHeader* block = Impl::FirstBlock(this); !IsLast(block); block = NextBlock(block))
    {
        void* pointer = BlockToPointer(block);
        if (walker != nullptr)
            walker(pointer, BlockSize(block), !IsFree(block), user);
        else
            PrintConsole("\t%p %s size: %x (%p)\n", pointer, IsFree(block) ? "free" : "used",
                         static_cast<unsigned>(BlockSize(block)), static_cast<const void*>(block));
    }
}
