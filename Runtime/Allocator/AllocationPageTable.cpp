// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Allocator/AllocationPageTable.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
struct AddressParts
{
    uint32_t upper;
    uint32_t level1;
    uint32_t level2;
    uint32_t level3;
    uint32_t word;
    uint32_t bit;
};

AddressParts SplitAddress(uint64_t address)
{
    uint32_t lower = static_cast<uint32_t>(address);
    return {static_cast<uint32_t>(address >> 32),
            (lower >> 25) & 127,
            (lower >> 18) & 127,
            (lower >> 13) & 31,
            (lower >> 9) & 15,
            (lower >> 4) & 31};
}

AddressParts SplitAddress(const void* pointer)
{
    return SplitAddress(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
}
} // namespace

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

template <typename T> T* AllocationPageTable::NewTable()
{
    // The tables emptied last are taken again first: a block allocated and freed over and over would otherwise
    // allocate and free a whole path of tables each time. An emptied table is all zero, as a new one is.
    T* table = nullptr;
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
    for (int i = 0; i < kSpareCount; ++i)
    {
        std::free(m_SpareNode128[i]);
        std::free(m_SpareLevel3[i]);
        std::free(m_SpareLeaf[i]);
    }
}

AllocationPageTable::Region* AllocationPageTable::FindRegion(uint32_t upper) const
{
    // Addresses below 4 GB always use the first region.
    if (upper == 0)
        return m_Regions[0].root != nullptr ? &m_Regions[0] : nullptr;
    for (int r = 1; r < m_RegionCapacity; ++r)
    {
        if (m_Regions[r].root != nullptr && m_Regions[r].upper == upper)
            return &m_Regions[r];
    }
    return nullptr;
}

AllocationPageTable::Region* AllocationPageTable::TakeRegion(uint32_t upper)
{
    if (upper == 0)
        return &m_Regions[0];
    for (int r = 1; r < m_RegionCapacity; ++r)
    {
        if (m_Regions[r].root == nullptr)
        {
            m_Regions[r].upper = upper;
            return &m_Regions[r];
        }
    }
    int newCapacity = m_RegionCapacity * 2;
    Region* regions = static_cast<Region*>(CallocChecked(static_cast<size_t>(newCapacity), sizeof(Region)));
    if (regions == nullptr)
        return nullptr;
    std::memcpy(regions, m_Regions, sizeof(Region) * m_RegionCapacity);
    if (m_Regions != m_InlineRegions)
    {
        m_TableBytes -= sizeof(Region) * m_RegionCapacity;
        std::free(m_Regions);
    }
    m_TableBytes += sizeof(Region) * newCapacity;
    Region* region = &regions[m_RegionCapacity];
    m_Regions = regions;
    m_RegionCapacity = newCapacity;
    region->upper = upper;
    return region;
}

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

    if (newRoot != nullptr)
        region->root = newRoot;
    if (newLevel2 != nullptr)
    {
        root->entries[parts.level1] = newLevel2;
        ++root->used;
    }
    if (newLevel3 != nullptr)
    {
        level2->entries[parts.level2] = newLevel3;
        ++level2->used;
    }
    if (newLeaf != nullptr)
    {
        level3->entries[parts.level3] = newLeaf;
        ++level3->used;
    }
    const uintptr_t mask = uintptr_t(1) << parts.bit;
    if ((leaf->words[parts.word] & mask) == 0)
    {
        leaf->words[parts.word] |= mask;
        ++leaf->used;
    }
    return true;
}

bool AllocationPageTable::RemoveAddress(uintptr_t address)
{
    AddressParts parts = SplitAddress(static_cast<uint64_t>(address));
    Region* region = FindRegion(parts.upper);
    if (region == nullptr)
        return false;
    Level2* level2 = static_cast<Level2*>(region->root->entries[parts.level1]);
    Level3* level3 = level2 != nullptr ? static_cast<Level3*>(level2->entries[parts.level2]) : nullptr;
    Leaf* leaf = level3 != nullptr ? static_cast<Leaf*>(level3->entries[parts.level3]) : nullptr;
    const uintptr_t mask = uintptr_t(1) << parts.bit;
    if (leaf == nullptr || (leaf->words[parts.word] & mask) == 0)
        return false;
    leaf->words[parts.word] &= ~mask;
    if (--leaf->used != 0)
        return true;
    Level1* root = region->root;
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
    region->root = nullptr;
    return true;
}

bool AllocationPageTable::Contains(const void* pointer) const
{
    AddressParts parts = SplitAddress(pointer);
    const Region* region = FindRegion(parts.upper);
    if (region == nullptr)
        return false;
    const Level2* level2 = static_cast<const Level2*>(region->root->entries[parts.level1]);
    if (level2 == nullptr)
        return false;
    const Level3* level3 = static_cast<const Level3*>(level2->entries[parts.level2]);
    if (level3 == nullptr)
        return false;
    const Leaf* leaf = static_cast<const Leaf*>(level3->entries[parts.level3]);
    return leaf != nullptr && (leaf->words[parts.word] & (1u << parts.bit)) != 0;
}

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
