// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One bit per live block, looked up by address, so an allocator can tell its own pointers apart
// without reading the memory they point at.
#pragma once

#include <cstddef>
#include <cstdint>

// The upper 32 address bits pick a region; the lower 32 bits walk four levels:
//   bits 25..31 -> 128 entries, bits 18..24 -> 128 entries, bits 13..17 -> 32 entries,
//   bits 10..12 -> one of 8 words of a leaf, bits 4..9 -> the bit in that word.
// Blocks are at least 16 bytes apart, so one bit per 16 bytes of address space is enough.
// Every table keeps a count of its used entries and is freed when the count drops to zero (the last emptied
// tables are kept back for the next ones needed, so one block allocated and freed over and over does not
// allocate a path of tables each time).
// Changes are not thread-safe: the owning allocator serialises Insert and Remove. In retaining mode
// (SetRetainTables) tables stay in place once made, even when empty, so Contains may also run without the
// allocator's lock, concurrently with changes: every slot, word and region is read and written atomically, and a
// table is published only once it is complete.
class AllocationPageTable
{
public:
    AllocationPageTable() = default;
    ~AllocationPageTable();
    /// Before the first Insert.
    void SetRetainTables(bool retain) { m_RetainTables = retain; }
    AllocationPageTable(const AllocationPageTable&) = delete;
    AllocationPageTable& operator=(const AllocationPageTable&) = delete;

    /// Enters a pointer. Returns false, entering nothing, when the system refuses memory for a table.
    bool Insert(const void* pointer);
    /// Removes a pointer entered before; others are ignored. Tables left empty are freed. True when the pointer
    /// was entered.
    bool Remove(const void* pointer) { return RemoveAddress(reinterpret_cast<uintptr_t>(pointer)); }
    /// The same by address, for blocks the system has already released or moved.
    bool RemoveAddress(uintptr_t address);
    bool Contains(const void* pointer) const;
    /// The leaf that holds a pointer's bit, or null. In retaining mode a leaf stays where it is, so a caller may
    /// remember it for every address with the same LeafKeyOf and ask LeafContains instead of walking again.
    const void* FindLeaf(const void* pointer) const;
    static bool LeafContains(const void* leaf, const void* pointer)
    {
        // A leaf starts with its words (see Leaf): bits 10..12 pick the word, bits 4..9 the bit.
        const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
        const uint64_t* words = static_cast<const uint64_t*>(leaf);
        const uint64_t word = __atomic_load_n(&words[(address >> 10) & 7], __ATOMIC_ACQUIRE);
        return (word >> ((address >> 4) & 63) & 1) != 0;
    }
    static uintptr_t LeafKeyOf(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) >> 13; }

    /// Bytes held by the tables themselves.
    size_t GetBookkeepingBytes() const { return m_TableBytes; }
    /// Distinct upper address halves currently in use.
    int GetUsedRegionCount() const;

    /// The shard of an address when several tables, each with its own lock, split the address space between them:
    /// one shard per 64 MiB stretch (the size and alignment of a system heap arena, so the blocks of one thread's
    /// arena share a shard and different arenas mostly do not), spread by Fibonacci hashing. `shardBits`: log2 of
    /// the shard count.
    static constexpr unsigned ShardOf(uintptr_t address, int shardBits)
    {
        return static_cast<unsigned>(((static_cast<uint64_t>(address) >> 26) * 0x9E3779B97F4A7C15ull) >> (64 - shardBits));
    }

    // Address space is spread over many upper halves on 64-bit Linux (thread arenas, mmap blocks,
    // sanitizer heaps): the region table starts with five entries and grows when they are taken.
    static constexpr int kInitialRegionCount = 5;

private:
    static constexpr int kLevel1Count = 128;
    static constexpr int kLevel2Count = 128;
    static constexpr int kLevel3Count = 32;
    static constexpr int kLeafWordCount = 8;

    template <int Count> struct Node
    {
        void* entries[Count];
        size_t used;
    };
    using Level1 = Node<kLevel1Count>;
    using Level2 = Node<kLevel2Count>;
    using Level3 = Node<kLevel3Count>;
    // Every table is an array of 8-byte slots plus its count: 1032, 1032, 264 and 72 bytes (a leaf's 8 words use
    // all 64 bits each: 512 blocks of 16 bytes).
    struct Leaf
    {
        uint64_t words[kLeafWordCount];
        size_t used;
    };
    struct Region
    {
        uint32_t upper;
        Level1* root;
    };

    Region* FindRegion(uint32_t upper) const;
    Region* TakeRegion(uint32_t upper);
    template <typename T> T* NewTable();
    template <typename T> void FreeTable(T* table);
    template <typename T> T** SparesOf();

    Region m_InlineRegions[kInitialRegionCount] = {};
    Region* m_Regions = m_InlineRegions;
    int m_RegionCapacity = kInitialRegionCount;
    size_t m_TableBytes = 0;
    bool m_RetainTables = false;
    // Region arrays outgrown in retaining mode, kept for readers that may still be scanning them.
    static constexpr int kRetiredRegionArrayCount = 24;
    Region* m_RetiredRegions[kRetiredRegionArrayCount] = {};
    // Emptied tables kept for reuse (not counted in the bookkeeping bytes); freed with the table. Two of each kind:
    // the first two levels are tables of the same kind, and a lone block's path holds one of each.
    static constexpr int kSpareCount = 2;
    Node<128>* m_SpareNode128[kSpareCount] = {};
    Level3* m_SpareLevel3[kSpareCount] = {};
    Leaf* m_SpareLeaf[kSpareCount] = {};
};
