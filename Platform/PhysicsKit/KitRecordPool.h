// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Private to the kit's .cpp files: the pools of slabs that hold the kit's actor and shape records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace physkit
{
/// Records of one size in slabs, each slab one block of the kit's allocator callback (so the host counts them
/// under the kit's label). A record then costs its own size: as a block of its own it also paid the host
/// allocator's header and the system heap's size word and rounding, 32 bytes for an actor or a shape in the engine.
///
/// A slab (kSlabBytes, one block):
///
///   +0 Slab (links, chain of freed records, counts)   +kHeaderBytes record 0, record 1, ... (each `stride` apart)
///
/// A slab hands out its never-used records in order first (a fresh slab's pages become resident only as records
/// are taken), then its freed ones, last freed first. A slab whose records are all free goes back to the allocator
/// at once, unless no other slab has room: that one empty slab is kept, so that creating and releasing one record
/// over and over allocates no slab each time. The destructor returns every slab. So a scene created and released
/// over and over reuses the same slabs and does not grow.
///
/// Any thread: one mutex guards each pool. Under AddressSanitizer a free record is poisoned.
class RecordPool
{
public:
    static constexpr size_t kSlabBytes = 16 * 1024;

    /// `recordSize` at most a slab's room; records are 16-byte aligned, like the allocator's blocks.
    explicit RecordPool(size_t recordSize);
    /// Returns every slab; no record may be live.
    ~RecordPool();
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    /// Uninitialised storage for one record; null (reported as out of memory) when the allocator has no slab.
    void* allocate();
    /// Gives back a record from allocate() of this pool; null is ignored.
    void deallocate(void* record);

    uint32_t getRecordsPerSlab() const { return m_RecordsPerSlab; }
    uint32_t getSlabCount() const;
    uint32_t getLiveCount() const;

private:
    struct FreeRecord
    {
        FreeRecord* next;
    };
    struct Slab
    {
        Slab* previousWithRoom;
        Slab* nextWithRoom;
        FreeRecord* freeRecords; // freed records, last freed first
        uint32_t live;
        uint32_t used; // records ever handed out: those from `used` on were never touched
    };
    static constexpr size_t kHeaderBytes = (sizeof(Slab) + 15) & ~size_t(15);

    bool hasRoom(const Slab& slab) const { return slab.freeRecords != nullptr || slab.used < m_RecordsPerSlab; }
    unsigned char* recordAt(Slab& slab, uint32_t index) const;
    Slab* slabOf(const void* record) const;
    Slab* newSlab();
    void releaseSlab(Slab* slab);
    void linkWithRoom(Slab* slab);
    void unlinkWithRoom(Slab* slab);

    const size_t m_Stride;
    const uint32_t m_RecordsPerSlab;
    mutable std::mutex m_Mutex;
    Slab* m_WithRoom = nullptr; // slabs with a free record, the one to take from first
    std::vector<Slab*> m_Slabs; // every slab, by address: a record's slab is the last one at or below it
    uint32_t m_Live = 0;
};
} // namespace physkit
