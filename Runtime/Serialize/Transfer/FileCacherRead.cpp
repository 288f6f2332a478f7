// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/FileCacherRead.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FilePathEntry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
bool IsInProgress(const AsyncReadCommand& request)
{
    // The acquire load makes the buffer contents visible once a finished status published with
    // release order is seen.
    return request.m_Status.load(std::memory_order_acquire) == kAsyncReadInProgress;
}

AsyncReadManager& ReadService()
{
    AsyncReadManager* manager = GetAsyncReadManager();
    if (manager == nullptr)
        KORVA_FATAL("FileCacherRead needs the asynchronous read service, which is not running");
    return *manager;
}
} // namespace

FileCacherRead::FileCacherRead(MemLabelId label, const core::string& path, uint64_t blockSize, bool readAhead)
    : m_Label(label), m_BlockSize(blockSize), m_FileLength(0), m_Path(MakeAbsolutePath(path), kMemString), m_ReadAhead(readAhead)
{
    KORVA_ASSERT(blockSize > 0 && blockSize % 4 == 0, "block sizes are positive multiples of 4");
    FilePathEntry entry(m_Path.c_str());
    m_FileLength = entry.Size();
    for (Slot& slot : m_Slots)
    {
        slot.buffer = static_cast<uint8_t*>(KORVA_MALLOC(m_Label, m_BlockSize));
        slot.request = KORVA_NEW(AsyncReadCommand, m_Label)();
    }
    m_DirectRequest = KORVA_NEW(AsyncReadCommand, m_Label)();
}

FileCacherRead::~FileCacherRead()
{
    // The read thread may still be filling a slot's buffer, so each read must end before its
    // buffer and request are freed. The direct request needs no wait, because ReadDirect issues it
    // synchronously.
    AsyncReadManager& service = ReadService();
    for (Slot& slot : m_Slots)
    {
        service.WaitForCompletion(*slot.request);
        KORVA_FREE(m_Label, slot.buffer);
        KORVA_DELETE(slot.request, m_Label);
    }
    KORVA_DELETE(m_DirectRequest, m_Label);
    service.CloseCachedFile(m_Path);
}

// Picks the slot for a block: one already assigned to it, even if its read is still running, else
// the last slot with no read in progress. The caller compares `blockIndex` to learn which case it
// got.
int FileCacherRead::FindSlot(int32_t index)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Slots[i].blockIndex == index)
            return i;
    }
    for (int i = kSlotCount - 1; i >= 0; --i)
    {
        if (!IsInProgress(*m_Slots[i].request))
            return i;
    }
    // Reached when both slots are being read for other blocks; slot 0 can be reused once its read
    // ends.
    ReadService().WaitForCompletion(*m_Slots[0].request);
    return 0;
}

// Fills in the request without starting it. The block must begin before the end of the file, or
// the subtraction below would wrap; both callers check this.
void FileCacherRead::DescribeBlockRead(Slot& slot, int32_t index)
{
    const uint64_t offset = static_cast<uint64_t>(index) * m_BlockSize;
    AsyncReadCommand& request = *slot.request;
    request.m_Path = m_Path;
    request.m_Buffer = slot.buffer;
    // The last block may be short: with 4096-byte blocks and a 10000-byte file, block 2 starts at
    // 8192 and holds 1808 bytes. LockBlock derives the block's end from this size.
    request.m_Size = std::min(m_BlockSize, m_FileLength - offset);
    request.m_Offset = offset;
    slot.blockIndex = index;
}

void FileCacherRead::ZeroFailedRead(AsyncReadCommand& request)
{
    if (request.m_Status.load(std::memory_order_acquire) != kAsyncReadFailed)
        return;
    // Deterministic contents instead of whatever the buffer held before.
    KORVA_ERROR("Could not read %llu bytes at offset %llu of '%s'", static_cast<unsigned long long>(request.m_Size),
                static_cast<unsigned long long>(request.m_Offset), m_Path.c_str());
    std::memset(request.m_Buffer, 0, request.m_Size);
    // Back to idle, so the failure is reported once. The slot keeps its block index, so locking
    // the block again while it is cached returns the zeros without another read.
    request.m_Status.store(kAsyncReadIdle, std::memory_order_relaxed);
}

void FileCacherRead::LockBlock(int32_t index, const uint8_t** outBegin, const uint8_t** outEnd)
{
    AsyncReadManager& service = ReadService();
    const int slotIndex = FindSlot(index);
    Slot& slot = m_Slots[slotIndex];
    if (slot.blockIndex != index)
    {
        if (static_cast<uint64_t>(index) * m_BlockSize >= m_FileLength)
        {
            // At or past the end of the file: an empty block, never the bytes the slot held before.
            slot.blockIndex = index;
            slot.request->m_Size = 0;
            slot.request->m_Status.store(kAsyncReadIdle, std::memory_order_relaxed);
        }
        else
        {
            DescribeBlockRead(slot, index);
            service.SyncRead(*slot.request);
        }
    }
    // Matters when the slot matched a read-ahead that is still running; its bytes and status are
    // not final until then.
    service.WaitForCompletion(*slot.request);
    ZeroFailedRead(*slot.request);
    slot.locked = 1;
    *outBegin = slot.buffer;
    *outEnd = slot.buffer + slot.request->m_Size;

    if (m_ReadAhead)
    {
        Slot& other = m_Slots[1 - slotIndex];
        const int32_t next = index + 1;
        // Starts a read only if the other slot is idle, lacks the next block, and that block
        // exists. From empty slots, locking block 0 uses slot 1 and queues block 1 into slot 0;
        // locking block 1 then finds slot 0 and can queue block 2 into slot 1.
        if (!IsInProgress(*other.request) && other.blockIndex != next && static_cast<uint64_t>(next) * m_BlockSize < m_FileLength)
        {
            DescribeBlockRead(other, next);
            service.Request(*other.request);
        }
    }
}

void FileCacherRead::UnlockBlock(int32_t index)
{
    for (Slot& slot : m_Slots)
    {
        if (slot.blockIndex == index && slot.locked != 0)
        {
            // Only the flag changes. The bytes and block index remain, so the same block can be
            // locked again without a read.
            slot.locked = 0;
            return;
        }
    }
}

void FileCacherRead::ReadDirect(void* destination, uint64_t position, uint64_t size)
{
    // Comparing against the remaining length avoids overflow in position + size, and the first
    // test keeps the subtraction from wrapping.
    if (position > m_FileLength || m_FileLength - position < size)
        KORVA_ERROR("m_FileSize - position < size");
    // A separate request leaves both cached blocks untouched.
    AsyncReadCommand& request = *m_DirectRequest;
    request.m_Path = m_Path;
    request.m_Buffer = destination;
    request.m_Size = size;
    request.m_Offset = position;
    ReadService().SyncRead(request);
    ZeroFailedRead(request);
}
