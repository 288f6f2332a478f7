// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GL buffer objects of the OpenGL ES device. A DataBufferGLES is one GL buffer; the process-wide pool
// BufferManagerGLES lends them out by usage and size and takes them back, keeping a released buffer pending while
// the GPU may still read it (per-frame fences), so that no GL buffer is rewritten while busy. BufferGLES is the
// device's GfxBuffer over a data buffer. Render thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class BufferManagerGLES;

enum DataBufferUsageGLES : int
{
    kDataBufferStaticVertex = 0,
    kDataBufferDynamicVertex = 1,
    kDataBufferStreamVertex = 2,
    kDataBufferCopyVertex = 3,
    kDataBufferStaticIndex = 4,
    kDataBufferDynamicIndex = 5,
    kDataBufferStreamIndex = 6,
    kDataBufferStaticOther = 7,
    kDataBufferConstant = 8,
    kDataBufferCompute = 9,
    kDataBufferAtomicCounters = 10,
    kDataBufferUsageCount = 11,
};

class DataBufferGLES
{
public:
    DataBufferGLES(BufferManagerGLES& manager, size_t size, int usage, bool createNow);
    /// Creates the storage (on the existing name, or a new one) and records size and frame.
    void Recreate(size_t size, const void* data);
    void EnsureStorage(size_t size);
    void Upload(size_t offset, size_t size, const void* data);
    void* Map(size_t offset, size_t size, uint32_t access);
    void FlushRange(size_t offset, size_t size);
    void Unmap();
    void CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);
    void MarkWritten();
    void MarkUsed();
    /// Back to the pool (pending while busy).
    void Release();
    /// Deletes the GL name.
    void Destroy();
    /// The last-use frame is not above the current frame and above the last completed frame.
    bool IsBusy() const;
    /// The buffer target (GLESApi numbering) of this usage.
    int GetTarget() const;

    uint32_t GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    uint32_t GetLastUseFrame() const { return m_LastUseFrame; }
    void SetLastUseFrame(uint32_t frame) { m_LastUseFrame = frame; }

private:
    BufferManagerGLES& m_Manager;
    uint32_t m_Name = 0;
    size_t m_Size;
    int m_Usage;
    uint32_t m_UsageHint;
    bool m_HasStorage = false;
    bool m_ReadOnlyMapping = false;
    uint32_t m_StorageFrame = 0;
    uint32_t m_WriteFrame = 0;
    uint32_t m_LastUseFrame = 0;
};

class BufferManagerGLES
{
public:
    /// The pool, created on first use.
    static BufferManagerGLES& Get();
    /// Frees the pool and every buffer it holds (device destruction).
    static void Destroy();

    /// A pooled buffer of at least `size` bytes and at most max(size * 3 / 2, 64) (usage 9: exactly `size`), else
    /// a new one; zero fill clears the first `size` bytes.
    DataBufferGLES* Acquire(size_t size, int usage, bool zeroFill);
    void Release(DataBufferGLES* buffer);
    /// End of frame: completed fences, a new fence, the frame counter, pending buffers back, pruning every 10th frame.
    void AdvanceFrame();
    /// Deletes the GL names of every pending and pooled buffer (context loss).
    void ReleaseAll();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetLastCompletedFrame() const { return m_LastCompletedFrame; }
    size_t GetPooledCount(int usage) const { return m_Pools[usage].size(); }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    BufferManagerGLES() = default;
    ~BufferManagerGLES();
    void Prune();

    uint32_t m_CurrentFrame = 4;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<size_t, DataBufferGLES*> m_Pools[kDataBufferUsageCount];
    struct Fence
    {
        void* sync;
        uint32_t frame;
    };
    std::list<Fence> m_Fences;
    uint32_t m_LastCompletedFrame = 0;
};

// The device's GfxBuffer.
class BufferGLES : public GfxBuffer
{
public:
    explicit BufferGLES(const GfxBufferDesc& desc);
    ~BufferGLES() override;

    /// Keeps the data buffer when it is large enough and idle, else swaps it for a pooled one.
    void EnsureDataBuffer(size_t size);
    int GetUsage() const { return m_Usage; }
    uint32_t GetUsageMode() const { return GetDesc().reserved[0]; }
    DataBufferGLES* GetDataBuffer() const { return m_DataBuffer; }
    uint32_t GetGLName() const { return m_DataBuffer != nullptr ? m_DataBuffer->GetName() : 0; }

    DataBufferGLES* m_DataBuffer = nullptr;
    int m_Usage = 0;
    std::vector<uint8_t> m_Staging;
    bool m_Mapped = false;
    size_t m_WriteOffset = 0;
};

/// The usage of a buffer description: compute kinds 9, index 4 + mode (mode below 3, else 5), vertex the mode
/// (below 4, else 1), neither 0.
int GetBufferUsageGLES(const GfxBufferDesc& desc);
