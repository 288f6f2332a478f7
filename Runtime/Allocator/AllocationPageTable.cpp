// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/AllocationPageTable.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// Records which addresses are live blocks, as single bits in a sparse tree of tables reached
// through a region per upper address half. An address is split into indices; Insert builds the
// missing path and sets the bit, RemoveAddress clears it and gives back tables that became empty,
// and FindLeaf walks the same path for lookups. Changes must be serialised by the caller. Lookups
// may overlap them only in retaining mode, which relies on acquire loads here pairing with release
// stores in Insert and TakeRegion.
struct AddressParts
{
    uint32_t upper;
    uint32_t level1;
    uint32_t level2;
    uint32_t level3;
    uint32_t word;
    uint32_t bit;
};

// Example: 0x12345678 gives upper 0, level1 9, level2 13, level3 2, word 5, bit 39. The low four
// bits are dropped, so addresses within the same 16 bytes share one bit.
AddressParts SplitAddress(uint64_t address)
{
    uint32_t lower = static_cast<uint32_t>(address);
    return {static_cast<uint32_t>(address >> 32),
            (lower >> 25) & 127,
            (lower >> 18) & 127,
            (lower >> 13) & 31,
            (lower >> 10) & 7,
            (lower >> 4) & 63};
}

AddressParts SplitAddress(const void* pointer)
{
    return SplitAddress(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
}

// Slots, words and region fields are accessed atomically: in retaining mode Contains runs without the lock. On
// x86-64 these are plain moves.
template <typename T> T LoadAcquire(const T& field)
{
    // atomic_ref is built on a non-const object, hence the cast; the field is only loaded, never
    // written.
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}

template <typename T> void StoreRelease(T& field, T value)
{
    // Pairs with LoadAcquire: a reader that sees the stored pointer also sees everything written
    // to the table before it.
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}
} // namespace

// Level1 and Level2 are both Node<128>, so they draw on the same two spares.
template <> AllocationPageTable::Node<128>** AllocationPageTable::SparesOf<AllocationPageTable::Node<128>>()
{
    return m_SpareNode128;
}

template <> AllocationPageTable::Level3** AllocationPageTable::SparesOf<AllocationPageTable::Level3>()
{
    return m_SpareLevel3;
}

template <> AllocationPageTable::Leaf** AllocationPageTable::SparesOf<AllocationPageTable::Leaf>()
{
    return m_SpareLeaf;
}

// Returns a zeroed table, or null when memory is refused. The byte count grows only on success.
template <typename T> T* AllocationPageTable::NewTable()
{
    // The tables emptied last are taken again first: a block allocated and freed over and over would otherwise
    // allocate and free a whole path of tables each time. An emptied table is all zero, as a new one is.
    T* table = nullptr;
    // The swap takes the spare and leaves null in its slot, so one table cannot be handed out
    // twice.
    T** spares = SparesOf<T>();
    for (int i = 0; i < kSpareCount && table == nullptr; ++i)
        std::swap(table, spares[i]);
    if (table == nullptr)
        // Tables come straight from the system: the allocators that own this table serve the manager itself.
        table = static_cast<T*>(CallocChecked(1, sizeof(T)));
    if (table != nullptr)
        m_TableBytes += sizeof(T);
    return table;
}

// Outside the destructor the table must be all zero when it arrives, because NewTable hands spares
// out again without clearing them.
template <typename T> void AllocationPageTable::FreeTable(T* table)
{
    // Counted as freed: the spares are the table's own cache.
    m_TableBytes -= sizeof(T);
    T** spares = SparesOf<T>();
    for (int i = 0; i < kSpareCount; ++i)
    {
        if (spares[i] == nullptr)
        {
            spares[i] = table;
            return;
        }
    }
    std::free(table);
}

// Walks each region's tree depth first, since a table's entries must be read before it is given
// up. No lookup may still be running.
AllocationPageTable::~AllocationPageTable()
{
    for (int r = 0; r < m_RegionCapacity; ++r)
    {
        Level1* root = m_Regions[r].root;
        if (root == nullptr)
            continue;
        for (void* entry1 : root->entries)
        {
            Level2* level2 = static_cast<Level2*>(entry1);
            if (level2 == nullptr)
                continue;
            for (void* entry2 : level2->entries)
            {
                Level3* level3 = static_cast<Level3*>(entry2);
                if (level3 == nullptr)
                    continue;
                for (void* entry3 : level3->entries)
                {
                    if (entry3 != nullptr)
                        FreeTable(static_cast<Leaf*>(entry3));
                }
                FreeTable(level3);
            }
            FreeTable(level2);
        }
        FreeTable(root);
    }
    if (m_Regions != m_InlineRegions)
    {
        m_TableBytes -= sizeof(Region) * m_RegionCapacity;
        std::free(m_Regions);
    }
    for (Region* retired : m_RetiredRegions)
        std::free(retired);
    // Freed last, because the FreeTable calls above may have parked tables here. They can still
    // hold old entries, but nothing takes them again.
    for (int i = 0; i < kSpareCount; ++i)
    {
        std::free(m_SpareNode128[i]);
        std::free(m_SpareLevel3[i]);
        std::free(m_SpareLeaf[i]);
    }
}

// Returns the region in use for an upper half, or null. A null root marks a region as free,
// whatever its upper field says.
AllocationPageTable::Region* AllocationPageTable::FindRegion(uint32_t upper) const
{
    // The capacity is read first: it grows only after the larger array is published, so a reader never scans past
    // the end of the array it reads.
    const int capacity = LoadAcquire(m_RegionCapacity);
    Region* regions = LoadAcquire(m_Regions);
    // Addresses below 4 GB always use the first region.
    if (upper == 0)
        return LoadAcquire(regions[0].root) != nullptr ? &regions[0] : nullptr;
    for (int r = 1; r < capacity; ++r)
    {
        // The root is loaded before the upper half: seeing the root guarantees that the upper half
        // stored before it is visible too.
        if (LoadAcquire(regions[r].root) != nullptr && LoadAcquire(regions[r].upper) == upper)
            return &regions[r];
    }
    return nullptr;
}

// Finds a free region for an upper half that has none, or null when growing fails. The region
// counts as taken only once Insert stores its root, so a failed Insert leaves it free without any
// undoing.
AllocationPageTable::Region* AllocationPageTable::TakeRegion(uint32_t upper)
{
    if (upper == 0)
        return &m_Regions[0];
    // Slot 0 is reserved for upper half 0, so the search starts at 1 even when slot 0 is free.
    for (int r = 1; r < m_RegionCapacity; ++r)
    {
        if (m_Regions[r].root == nullptr)
        {
            // Published by the root's store: readers look at the upper half only under a root.
            StoreRelease(m_Regions[r].upper, upper);
            return &m_Regions[r];
        }
    }
    int newCapacity = m_RegionCapacity * 2;
    Region* regions = static_cast<Region*>(CallocChecked(static_cast<size_t>(newCapacity), sizeof(Region)));
    if (regions == nullptr)
        return nullptr;
    std::memcpy(regions, m_Regions, sizeof(Region) * m_RegionCapacity);
    Region* old = m_Regions;
    int oldCapacity = m_RegionCapacity;
    // The first slot past the copied ones: growing from 5 to 10 regions gives slot 5.
    Region* region = &regions[oldCapacity];
    // A plain write is enough, as no reader can reach the new array before it is published below.
    region->upper = upper;
    StoreRelease(m_Regions, regions);
    StoreRelease(m_RegionCapacity, newCapacity);
    // The first array is a member of this object: it is neither freed nor counted in the table
    // bytes.
    if (old != m_InlineRegions)
    {
        m_TableBytes -= sizeof(Region) * oldCapacity;
        int slot = 0;
        while (m_RetainTables && slot < kRetiredRegionArrayCount && m_RetiredRegions[slot] != nullptr)
            ++slot;
        if (m_RetainTables && slot < kRetiredRegionArrayCount)
            m_RetiredRegions[slot] = old; // a reader may still scan it
        else
            std::free(old);
    }
    m_TableBytes += sizeof(Region) * newCapacity;
    return region;
}

// Entering a pointer twice succeeds and changes nothing the second time, so a single removal is
// enough to clear it.
bool AllocationPageTable::Insert(const void* pointer)
{
    AddressParts parts = SplitAddress(pointer);
    Region* region = FindRegion(parts.upper);
    if (region == nullptr)
    {
        region = TakeRegion(parts.upper);
        if (region == nullptr)
            return false;
    }

    // Create every missing table first so that a refusal leaves nothing half-entered.
    Level1* root = region->root;
    // The new* pointers remember which tables this call made: only those are given back on failure
    // or linked on success.
    Level1* newRoot = nullptr;
    if (root == nullptr)
    {
        root = newRoot = NewTable<Level1>();
        if (root == nullptr)
            return false;
    }
    Level2* level2 = static_cast<Level2*>(root->entries[parts.level1]);
    Level2* newLevel2 = nullptr;
    if (level2 == nullptr)
        level2 = newLevel2 = NewTable<Level2>();
    Level3* level3 = level2 != nullptr ? static_cast<Level3*>(level2->entries[parts.level2]) : nullptr;
    Level3* newLevel3 = nullptr;
    if (level2 != nullptr && level3 == nullptr)
        level3 = newLevel3 = NewTable<Level3>();
    Leaf* leaf = level3 != nullptr ? static_cast<Leaf*>(level3->entries[parts.level3]) : nullptr;
    Leaf* newLeaf = nullptr;
    if (level3 != nullptr && leaf == nullptr)
        leaf = newLeaf = NewTable<Leaf>();
    // A refusal at any level leaves the leaf null. The new tables are not linked anywhere yet, so
    // giving them back restores the previous state.
    if (leaf == nullptr)
    {
        if (newLevel3 != nullptr)
            FreeTable(newLevel3);
        if (newLevel2 != nullptr)
            FreeTable(newLevel2);
        if (newRoot != nullptr)
            FreeTable(newRoot);
        return false;
    }

    // Published from the leaf up, each table complete before a reader can reach it.
    const uint64_t mask = uint64_t(1) << parts.bit;
    // The count goes up only when the bit was clear. Counting a duplicate would keep the leaf from
    // ever reaching zero.
    if ((leaf->words[parts.word] & mask) == 0)
    {
        StoreRelease(leaf->words[parts.word], leaf->words[parts.word] | mask);
        ++leaf->used;
    }
    if (newLeaf != nullptr)
    {
        StoreRelease(level3->entries[parts.level3], static_cast<void*>(newLeaf));
        ++level3->used;
    }
    if (newLevel3 != nullptr)
    {
        StoreRelease(level2->entries[parts.level2], static_cast<void*>(newLevel3));
        ++level2->used;
    }
    if (newLevel2 != nullptr)
    {
        StoreRelease(root->entries[parts.level1], static_cast<void*>(newLevel2));
        ++root->used;
    }
    // Stored last: this makes a new region, and the whole path under it, visible to FindRegion.
    if (newRoot != nullptr)
        StoreRelease(region->root, newRoot);
    return true;
}

// Clears the bit without touching the memory at the address, then frees emptied tables upwards,
// stopping at the first one still in use.
bool AllocationPageTable::RemoveAddress(uintptr_t address)
{
    AddressParts parts = SplitAddress(static_cast<uint64_t>(address));
    Region* region = FindRegion(parts.upper);
    if (region == nullptr)
        return false;
    Level2* level2 = static_cast<Level2*>(region->root->entries[parts.level1]);
    Level3* level3 = level2 != nullptr ? static_cast<Level3*>(level2->entries[parts.level2]) : nullptr;
    Leaf* leaf = level3 != nullptr ? static_cast<Leaf*>(level3->entries[parts.level3]) : nullptr;
    const uint64_t mask = uint64_t(1) << parts.bit;
    // An address that was not entered leaves here before any count changes, so a repeated removal
    // cannot drive a count below zero.
    if (leaf == nullptr || (leaf->words[parts.word] & mask) == 0)
        return false;
    StoreRelease(leaf->words[parts.word], leaf->words[parts.word] & ~mask);
    // Retained tables stay in place, empty, so that readers without the lock never meet a freed one.
    if (--leaf->used != 0 || m_RetainTables)
        return true;
    Level1* root = region->root;
    // The leaf is all zero by now, as FreeTable requires. The parent's slot is cleared before the
    // parent itself may be given up, so that one is zero as well.
    FreeTable(leaf);
    level3->entries[parts.level3] = nullptr;
    if (--level3->used != 0)
        return true;
    FreeTable(level3);
    level2->entries[parts.level2] = nullptr;
    if (--level2->used != 0)
        return true;
    FreeTable(level2);
    root->entries[parts.level1] = nullptr;
    if (--root->used != 0)
        return true;
    FreeTable(root);
    // Frees the region's slot, which TakeRegion may then give to a different upper half.
    region->root = nullptr;
    return true;
}

// Stops with null at the first missing table. A leaf that is found says nothing yet about the
// pointer's own bit. Without retaining mode the result holds only until a removal empties the
// leaf.
const void* AllocationPageTable::FindLeaf(const void* pointer) const
{
    static_assert(offsetof(Leaf, words) == 0, "LeafContains reads a leaf's words from its start");
    AddressParts parts = SplitAddress(pointer);
    const Region* region = FindRegion(parts.upper);
    if (region == nullptr)
        return nullptr;
    // Needs no null check: FindRegion returns only regions with a root, and in retaining mode a
    // root is never taken away.
    const Level1* root = LoadAcquire(region->root);
    const Level2* level2 = static_cast<const Level2*>(LoadAcquire(root->entries[parts.level1]));
    if (level2 == nullptr)
        return nullptr;
    const Level3* level3 = static_cast<const Level3*>(LoadAcquire(level2->entries[parts.level2]));
    if (level3 == nullptr)
        return nullptr;
    return LoadAcquire(level3->entries[parts.level3]);
}

bool AllocationPageTable::Contains(const void* pointer) const
{
    const void* leaf = FindLeaf(pointer);
    return leaf != nullptr && LeafContains(leaf, pointer);
}

// Reads the regions without atomics, unlike FindRegion, so it must not overlap an Insert or a
// removal.
int AllocationPageTable::GetUsedRegionCount() const
{
    int count = 0;
    for (int r = 0; r < m_RegionCapacity; ++r)
    {
        if (m_Regions[r].root != nullptr)
            ++count;
    }
    return count;
}
