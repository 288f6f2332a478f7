// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/BufferGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Lends out GL buffers by usage and size, and decides from frame numbers when one may be reused.
// BufferGLES::EnsureDataBuffer asks Acquire for a buffer, whose GL storage is often created only
// by the first Upload or Map. MarkUsed stamps the frame of last use, and Release uses that stamp
// to put the buffer in a pool or on the pending list. AdvanceFrame has to run once per frame,
// since it moves the completed frame forward and brings pending buffers back.
BufferManagerGLES* s_Manager = nullptr;

uint32_t UsageHint(int usage)
{
    switch (usage)
    {
    case kDataBufferStaticVertex:
    case kDataBufferStaticIndex:
    case kDataBufferStaticOther:
        return GL_STATIC_DRAW;
    case kDataBufferStreamVertex:
    case kDataBufferStreamIndex:
        return GL_STREAM_DRAW;
    case kDataBufferCopyVertex:
        return GL_STATIC_COPY;
    case kDataBufferDynamicVertex:
    case kDataBufferDynamicIndex:
    case kDataBufferConstant:
    case kDataBufferCompute:
    case kDataBufferAtomicCounters:
        return GL_DYNAMIC_DRAW;
    default:
        PrintConsole("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
        return GL_DYNAMIC_DRAW;
    }
}
} // namespace

// Without createNow the object holds only a size and no GL name. With it, the storage is created
// and cleared in full.
DataBufferGLES::DataBufferGLES(BufferManagerGLES& manager, size_t size, int usage, bool createNow)
    : m_Manager(manager), m_Size(size), m_Usage(usage), m_UsageHint(UsageHint(usage))
{
    if (createNow)
    {
        Recreate(size, nullptr);
        gGL->ClearBuffer(m_Name, GetTarget(), 0, size);
    }
}

// The order of the usage enum matters here: 0 to 2 are vertex kinds and 4 to 6 index kinds.
// Copy-vertex (3) falls between the two ranges and takes the generic target.
int DataBufferGLES::GetTarget() const
{
    const GLESCaps& caps = GetGLESCaps();
    const int generic = caps.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray;
    if (m_Usage <= kDataBufferStreamVertex)
        return caps.useOwnBufferTargets ? kGLBufferArray : generic;
    if (m_Usage >= kDataBufferStaticIndex && m_Usage <= kDataBufferStreamIndex)
        return caps.useOwnBufferTargets ? kGLBufferElementArray : caps.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferElementArray;
    return generic;
}

void DataBufferGLES::Recreate(size_t size, const void* data)
{
    // Both 0 and 0xFFFFFFFF count as "no name yet". An existing name is kept and only gets new
    // storage, so names held elsewhere stay valid.
    if (m_Name == 0 || m_Name == 0xFFFFFFFFu)
        m_Name = gGL->CreateBuffer(GetTarget(), size, data, m_UsageHint);
    else
        gGL->BufferData(m_Name, GetTarget(), size, data, m_UsageHint);
    m_Size = size;
    m_StorageFrame = m_Manager.GetCurrentFrame();
    m_HasStorage = true;
}

// Growing goes through Recreate with null data, so the earlier contents are not preserved.
void DataBufferGLES::EnsureStorage(size_t size)
{
    if (m_HasStorage && m_Size >= size)
        return;
    Recreate(size, nullptr);
}

void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    if (!m_HasStorage)
    {
        // A write covering the whole buffer creates and fills the storage in one call. Writing 40
        // bytes into a 64-byte buffer instead allocates all 64 first and then updates the range.
        if (offset == 0 && size == m_Size)
        {
            Recreate(size, data);
            MarkWritten();
            return;
        }
        Recreate(m_Size, nullptr);
    }
    if (data != nullptr)
        gGL->BufferSubData(m_Name, GetTarget(), offset, size, data);
    MarkWritten();
}

void* DataBufferGLES::Map(size_t offset, size_t size, uint32_t access)
{
    if (!m_HasStorage)
        Recreate(m_Size, nullptr);
    // Remembered for Unmap, which leaves the write frame alone after a mapping that could only
    // read.
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return gGL->MapBuffer(m_Name, GetTarget(), offset, size, access);
}

void DataBufferGLES::FlushRange(size_t offset, size_t size)
{
    if (GetGLESCaps().hasMapBufferRange)
        gGL->FlushMappedBuffer(m_Name, GetTarget(), offset, size);
}

void DataBufferGLES::Unmap()
{
    gGL->UnmapBuffer(m_Name, GetTarget());
    if (!m_ReadOnlyMapping)
        MarkWritten();
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    EnsureStorage(destinationOffset + size);
    gGL->CopyBufferSubData(source.m_Name, m_Name, sourceOffset, destinationOffset, size);
    MarkWritten();
}

void DataBufferGLES::MarkWritten()
{
    m_WriteFrame = m_Manager.GetCurrentFrame();
}
// Busy tracking rests on this stamp alone; MarkWritten does not make a buffer busy. Without it, a
// buffer the GPU still reads would go straight back to a pool.
void DataBufferGLES::MarkUsed()
{
    m_LastUseFrame = m_Manager.GetCurrentFrame();
}
void DataBufferGLES::Release()
{
    m_Manager.Release(this);
}

// Only the GL side goes away. The object survives with its size, and a later Upload or Map creates
// storage under a new name.
void DataBufferGLES::Destroy()
{
    if (gGL != nullptr)
        gGL->DeleteBuffer(m_Name);
    m_Name = 0;
    m_HasStorage = false;
}

bool DataBufferGLES::IsBusy() const
{
    return m_LastUseFrame <= m_Manager.GetCurrentFrame() && m_LastUseFrame > m_Manager.GetLastCompletedFrame();
}

BufferManagerGLES& BufferManagerGLES::Get()
{
    if (s_Manager == nullptr)
        s_Manager = new BufferManagerGLES();
    return *s_Manager;
}

// Buffers still on loan hold a reference to the manager, so they must be released before this
// call.
void BufferManagerGLES::Destroy()
{
    delete s_Manager;
    s_Manager = nullptr;
}

BufferManagerGLES::~BufferManagerGLES()
{
    // Deleting a DataBufferGLES does not delete its GL name, so the names have to go first.
    ReleaseAll();
    for (DataBufferGLES* buffer : m_Pending)
        delete buffer;
    for (auto& pool : m_Pools)
        for (auto& entry : pool)
            delete entry.second;
    if (gGL != nullptr && gGL->gl.glDeleteSync != nullptr)
        for (Fence& fence : m_Fences)
            gGL->gl.glDeleteSync(fence.sync);
}

DataBufferGLES* BufferManagerGLES::Acquire(size_t size, int usage, bool zeroFill)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
        usage = kDataBufferStaticOther;
    auto& pool = m_Pools[usage];
    // Finds the smallest pooled buffer that fits. If that one exceeds the limit, every later one
    // does too, so one check is enough.
    auto found = pool.lower_bound(size);
    if (found != pool.end())
    {
        const size_t minimum = static_cast<size_t>(GetGLESCaps().minBufferSize);
        // The limit stops small requests from tying up large buffers. For 1000 bytes, a 1400-byte
        // buffer passes and a 1600-byte one is refused, unless minBufferSize is at least 1600.
        // Compute buffers must match exactly.
        const size_t limit = usage == kDataBufferCompute ? size : std::max(size * 3 / 2, minimum);
        if (found->first <= limit)
        {
            DataBufferGLES* buffer = found->second;
            pool.erase(found);
            if (zeroFill)
                gGL->ClearBuffer(buffer->GetName(), buffer->GetTarget(), 0, size);
            return buffer;
        }
    }
    const size_t newSize = usage == kDataBufferCompute ? size : std::max<size_t>(size, 64);
    return new DataBufferGLES(*this, newSize, usage, zeroFill);
}

// The caller gives up the pointer here. The pool key is the size at this moment, so the buffer
// must not be resized while pooled.
void BufferManagerGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsBusy())
        m_Pending.push_back(buffer);
    else
        m_Pools[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
}

void BufferManagerGLES::AdvanceFrame()
{
    // Without sync objects both counters rise together and stay four apart: a buffer used in frame
    // 4 stays busy until the fourth call makes the completed frame 4.
    if (GetGLESCaps().hasSyncObjects && gGL != nullptr && gGL->gl.glFenceSync != nullptr)
    {
        while (!m_Fences.empty())
        {
            Fence& fence = m_Fences.front();
            // The zero timeout makes this a poll that never stalls. Fences are queued in frame
            // order, so the first unsignaled one ends the search.
            if (gGL->gl.glClientWaitSync(fence.sync, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_LastCompletedFrame = fence.frame;
            gGL->gl.glDeleteSync(fence.sync);
            m_Fences.pop_front();
        }
        // The fence carries the frame that is ending, so it must be inserted before the counter is
        // raised.
        m_Fences.push_back(Fence{gGL->gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
    }
    else
        ++m_LastCompletedFrame;
    ++m_CurrentFrame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsBusy())
        {
            ++i;
            continue;
        }
        m_Pools[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
        // The last entry fills the gap and i stays put, so the moved buffer is examined next.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }
    if (m_CurrentFrame % 10 == 0)
        Prune();
}

void BufferManagerGLES::Prune()
{
    for (auto& pool : m_Pools)
        for (auto entry = pool.begin(); entry != pool.end();)
        {
            DataBufferGLES* buffer = entry->second;
            // Larger buffers are dropped sooner. At 600,000 bytes the term reaches its cap of 50,
            // so an age of 9 frames is enough; a 64-byte buffer has to reach 59.
            const double sizeTerm = std::min(static_cast<double>(buffer->GetSize()) * 0.00016666666, 50.0);
            const double age = static_cast<double>(m_CurrentFrame - buffer->GetLastUseFrame());
            if (age + sizeTerm >= 59.0 && !buffer->IsBusy())
            {
                buffer->Destroy();
                delete buffer;
                entry = pool.erase(entry);
            }
            else
                ++entry;
        }
}

// The objects stay in their lists without storage, so they can still be lent out afterwards.
void BufferManagerGLES::ReleaseAll()
{
    for (DataBufferGLES* buffer : m_Pending)
        buffer->Destroy();
    for (auto& pool : m_Pools)
        for (auto& entry : pool)
            entry.second->Destroy();
}

int GetBufferUsageGLES(const GfxBufferDesc& desc)
{
    const uint32_t mode = desc.reserved[0];
    // Compute bits win over index and vertex bits. For an index buffer, mode 2 gives 6 (stream),
    // while mode 3 falls back to dynamic.
    if ((desc.target & 0x7C) != 0)
        return kDataBufferCompute;
    if ((desc.target & kGfxBufferTargetIndex) != 0)
        return mode < 3 ? static_cast<int>(4 + mode) : kDataBufferDynamicIndex;
    if ((desc.target & kGfxBufferTargetVertex) != 0)
        return mode < 4 ? static_cast<int>(mode) : kDataBufferDynamicVertex;
    return kDataBufferStaticVertex;
}

BufferGLES::BufferGLES(const GfxBufferDesc& desc) : GfxBuffer(desc), m_Usage(GetBufferUsageGLES(desc)) {}

BufferGLES::~BufferGLES()
{
    if (m_DataBuffer != nullptr)
        m_DataBuffer->Release();
}

void BufferGLES::EnsureDataBuffer(size_t size)
{
    // A busy buffer is swapped even when it is large enough, which avoids overwriting data the GPU
    // may be reading. Nothing is copied to the replacement, so the caller has to write the
    // contents again.
    if (m_DataBuffer != nullptr && m_DataBuffer->GetSize() >= size && !m_DataBuffer->IsBusy())
    {
        if (m_Usage == kDataBufferCopyVertex)
            m_DataBuffer->EnsureStorage(size);
        return;
    }
    if (m_DataBuffer != nullptr)
        m_DataBuffer->Release();
    // Compute buffers are requested zero-filled, so they have storage at once. Copy-vertex buffers
    // get theirs just below, and the other usages wait for their first write or mapping.
    m_DataBuffer = BufferManagerGLES::Get().Acquire(size, m_Usage, m_Usage == kDataBufferCompute);
    if (m_Usage == kDataBufferCopyVertex)
        m_DataBuffer->EnsureStorage(size);
}
