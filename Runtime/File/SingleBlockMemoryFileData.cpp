// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/File/SingleBlockMemoryFileData.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

// Keeps a file's bytes in one contiguous buffer, either its own, which is reallocated as the file
// grows, or one supplied by the caller, which cannot exceed its initial length. Write, SetLength
// and Clone make room through GrowLocked, which expects the mutex to be held and leaves updating
// m_Length to them. LockData exposes the buffer itself and holds the mutex until UnlockData, so it
// cannot move meanwhile.
SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label)
    : MemoryFileData(label), m_Data(nullptr), m_Length(0), m_Capacity(0), m_DataLabel(label), m_OwnsData(true)
{
}

// A null buffer gives an empty file that owns its storage and can grow. An owned buffer must come
// from the allocator under `label`, as it is later reallocated and freed there. m_Capacity is set
// from m_Length, so m_Length must be declared first.
SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t length, bool takeOwnership)
    : MemoryFileData(label), m_Data(static_cast<uint8_t*>(buffer)), m_Length(buffer != nullptr ? length : 0),
      m_Capacity(m_Length), m_DataLabel(label), m_OwnsData(takeOwnership || buffer == nullptr)
{
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_OwnsData)
        KORVA_FREE(m_DataLabel, m_Data);
}

bool SingleBlockMemoryFileData::LockData(void*& outData)
{
    m_Mutex.Lock();
    outData = m_Length != 0 ? m_Data : nullptr;
    return outData != nullptr;
}

void SingleBlockMemoryFileData::UnlockData(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    Mutex::ScopedLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    const uint64_t count = size < m_Length - position ? size : m_Length - position;
    std::memcpy(destination, m_Data + position, size_t(count));
    return count;
}

uint64_t SingleBlockMemoryFileData::GrowLocked(uint64_t length)
{
    // A borrowed buffer is never reallocated: the request is cut to its capacity, so callers must
    // use the returned length.
    if (!m_OwnsData && length > m_Capacity)
        length = m_Capacity;
    if (length > m_Capacity)
    {
        // Doubling keeps repeated small appends from reallocating each time: from capacity 100, a
        // length of 101 gives 200, while 500 gives exactly 500.
        const uint64_t capacity = 2 * m_Capacity > length ? 2 * m_Capacity : length;
        m_Data = static_cast<uint8_t*>(KORVA_REALLOC(m_DataLabel, m_Data, size_t(capacity)));
        m_Capacity = capacity;
    }
    // Clears new memory as well as bytes left behind by an earlier shrink, which keeps the
    // capacity.
    if (length > m_Length)
        std::memset(m_Data + m_Length, 0, size_t(length - m_Length));
    return length;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::ScopedLock lock(m_Mutex);
    const uint64_t end = position + size;
    if (end < position)
        return 0;
    const uint64_t grownEnd = GrowLocked(end > m_Length ? end : m_Length);
    if (position >= grownEnd)
        return 0;
    // Only a borrowed buffer shortens the write: with capacity 100, writing 20 bytes at 90 stores
    // 10.
    const uint64_t count = end < grownEnd ? size : grownEnd - position;
    std::memcpy(m_Data + position, source, size_t(count));
    if (position + count > m_Length)
        m_Length = position + count;
    return count;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    Mutex::ScopedLock lock(m_Mutex);
    m_Length = GrowLocked(length);
}

uint64_t SingleBlockMemoryFileData::Size()
{
    Mutex::ScopedLock lock(m_Mutex);
    return m_Length;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::ScopedLock lock(m_Mutex);
    // The copy owns its storage even when the source borrows its buffer, so it can grow.
    SingleBlockMemoryFileData* copy = KORVA_NEW(SingleBlockMemoryFileData, kMemFile)(kMemFile);
    copy->GrowLocked(m_Length);
    if (m_Length != 0)
        std::memcpy(copy->m_Data, m_Data, size_t(m_Length));
    copy->m_Length = m_Length;
    return copy;
}
