// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The pools of slabs behind the kit's actor and shape records.
#include "Platform/PhysicsKit/KitRecordPool.h"

#include <algorithm>
#include <cassert>

#include "Platform/PhysicsKit/KitInternal.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer a free record is marked unreadable, so a touch of it is reported at the
// spot. The mark covers whole strides, padding included.
#define KIT_POISON_RECORD(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KIT_UNPOISON_RECORD(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
// Both arguments are still evaluated and then dropped, so callers compile the same without the
// sanitizer.
#define KIT_POISON_RECORD(address, size) ((void)(address), (void)(size))
#define KIT_UNPOISON_RECORD(address, size) ((void)(address), (void)(size))
#endif

namespace physkit
{
// The stride is at least a FreeRecord, since a freed record holds its own link, and is rounded up
// to 16. A record of 100 bytes gets (100 + 15) & ~15 = 112; with a 32-byte header a slab then
// holds (16384 - 32) / 112 = 146.
RecordPool::RecordPool(size_t recordSize)
    : m_Stride((std::max(recordSize, sizeof(FreeRecord)) + 15) & ~size_t(15)),
      m_RecordsPerSlab(static_cast<uint32_t>((kSlabBytes - kHeaderBytes) / m_Stride))
{
    assert(m_RecordsPerSlab > 0 && "a record larger than a slab's room");
}

RecordPool::~RecordPool()
{
    assert(m_Live == 0 && "records outlive their pool");
    // releaseSlab() erases the slab from m_Slabs, which ends the loop; taking the last one moves
    // no other entry.
    while (!m_Slabs.empty())
        releaseSlab(m_Slabs.back());
}

unsigned char* RecordPool::recordAt(Slab& slab, uint32_t index) const
{
    return reinterpret_cast<unsigned char*>(&slab) + kHeaderBytes + index * m_Stride;
}

RecordPool::Slab* RecordPool::slabOf(const void* record) const
{
    // Finds the first slab that starts above the record; the one before it holds the record. This
    // relies on m_Slabs staying sorted and on the caller holding the mutex. std::less orders
    // pointers into unrelated blocks, which a plain < does not promise.
    const auto after = std::upper_bound(m_Slabs.begin(), m_Slabs.end(), record,
                                        [](const void* r, const Slab* s) { return std::less<const void*>()(r, s); });
    assert(after != m_Slabs.begin() && "not a record of this pool");
    return *(after - 1);
}

RecordPool::Slab* RecordPool::newSlab()
{
    void* memory = kitAllocate(kSlabBytes, "physkit", __FILE__, __LINE__);
    if (!memory)
        return nullptr;
    Slab* slab = new (memory) Slab{nullptr, nullptr, nullptr, 0, 0};
    KIT_POISON_RECORD(recordAt(*slab, 0), m_RecordsPerSlab * m_Stride);
    m_Slabs.insert(std::upper_bound(m_Slabs.begin(), m_Slabs.end(), slab, std::less<Slab*>()), slab);
    linkWithRoom(slab);
    return slab;
}

void RecordPool::releaseSlab(Slab* slab)
{
    // A full slab is not in the list and its links are null, so unlinking it would set m_WithRoom
    // to null and lose the slabs that are there.
    if (hasRoom(*slab))
        unlinkWithRoom(slab);
    m_Slabs.erase(std::lower_bound(m_Slabs.begin(), m_Slabs.end(), slab, std::less<Slab*>()));
    // The poison must be lifted before the block goes back, as its next owner may write to it.
    KIT_UNPOISON_RECORD(recordAt(*slab, 0), m_RecordsPerSlab * m_Stride);
    kitDeallocate(slab);
}

void RecordPool::linkWithRoom(Slab* slab)
{
    slab->previousWithRoom = nullptr;
    slab->nextWithRoom = m_WithRoom;
    if (m_WithRoom)
        m_WithRoom->previousWithRoom = slab;
    m_WithRoom = slab;
}

void RecordPool::unlinkWithRoom(Slab* slab)
{
    if (slab->previousWithRoom)
        slab->previousWithRoom->nextWithRoom = slab->nextWithRoom;
    else
        m_WithRoom = slab->nextWithRoom;
    if (slab->nextWithRoom)
        slab->nextWithRoom->previousWithRoom = slab->previousWithRoom;
    slab->previousWithRoom = slab->nextWithRoom = nullptr;
}

void* RecordPool::allocate()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    Slab* slab = m_WithRoom ? m_WithRoom : newSlab();
    if (!slab)
        return nullptr;
    unsigned char* record;
    // A freed record is taken before a never-used one, so `used` grows only while the chain is
    // empty.
    if (slab->freeRecords)
    {
        record = reinterpret_cast<unsigned char*>(slab->freeRecords);
        // The link to the next freed record lies inside this one, so it is unpoisoned before being
        // read.
        KIT_UNPOISON_RECORD(record, m_Stride);
        slab->freeRecords = slab->freeRecords->next;
    }
    else
    {
        record = recordAt(*slab, slab->used++);
        KIT_UNPOISON_RECORD(record, m_Stride);
    }
    ++slab->live;
    ++m_Live;
    if (!hasRoom(*slab))
        unlinkWithRoom(slab);
    return record;
}

void RecordPool::deallocate(void* record)
{
    if (!record)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    Slab* slab = slabOf(record);
    // Read before the record joins the chain: afterwards the slab has room in any case, and a slab
    // already in the list would be linked twice.
    const bool hadRoom = hasRoom(*slab);
    // The link is written first and the record poisoned after it.
    slab->freeRecords = new (record) FreeRecord{slab->freeRecords};
    KIT_POISON_RECORD(record, m_Stride);
    --slab->live;
    --m_Live;
    if (!hadRoom)
        linkWithRoom(slab);
    // An empty slab goes back unless it is the only one with room (then it serves the next record).
    if (slab->live == 0 && (m_WithRoom != slab || slab->nextWithRoom != nullptr))
        releaseSlab(slab);
}

uint32_t RecordPool::getSlabCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<uint32_t>(m_Slabs.size());
}

uint32_t RecordPool::getLiveCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Live;
}
} // namespace physkit
