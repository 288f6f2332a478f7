// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal device's constant buffers: the buffers of the bound programs live in regions of per-frame scratch
// memory (256 KiB-granular allocations, 64-byte aligned members), grouped into five ring slots. A write into a
// region the GPU may already read (the slot is bound) moves the whole slot region behind it first, so draws already
// encoded keep their values; an unchanged small write costs a comparison. Owner thread of the device.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Metal/MetalObjects.h"

class MetalScratchBuffer;

/// The buffer argument table of one shader stage: 31 buffers with offsets, the range changed since applied and,
/// within it, the range whose buffer (not only its offset) changed.
struct MetalBufferBindings
{
    static constexpr int kCount = 31;
    metal::Ref<metal::Buffer> buffers[kCount];
    uint32_t offsets[kCount] = {};
    uint32_t lengths[kCount] = {}; // bytes the binding covers (constant buffers); 0: to the end
    int dirtyMin = kCount;
    int dirtyMax = -1;
    int bufferDirtyMin = kCount;
    int bufferDirtyMax = -1;

    /// Marks the slot to be sent whole, whatever it held.
    void Set(int index, metal::Buffer* buffer, uint32_t offset, uint32_t length = 0);
    /// The render stages' binding: a slot keeping its buffer, offset and length stays clean; one keeping its buffer
    /// and length is marked for an offset update only.
    void Update(int index, metal::Buffer* buffer, uint32_t offset, uint32_t length = 0);
    /// Empties both ranges (after they were sent).
    void MarkApplied();
    /// Forgets every binding and the dirty range.
    void Clear();
};

/// The key of a constant buffer: byte size in the high 32 bits, the interned name in the low 32 bits.
constexpr uint64_t MakeConstantBufferKey(int32_t name, int32_t size)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32 | static_cast<uint32_t>(name);
}

class MetalConstantBufferManager
{
public:
    static constexpr int kSlotCount = 5;
    static constexpr int kStageCount = 6;
    static constexpr int kBoundStages = 3; // compute, vertex, fragment
    static constexpr uint32_t kPageSize = 0x40000;
    static constexpr int kMemberAlignment = 64;

    enum SlotState : int32_t
    {
        kEmpty = 0,
        kLayoutNeeded = 1,
        kWritten = 2,
        kBound = 3,
        kRebindNeeded = 4,
    };

    struct Ring
    {
        metal::Ref<metal::Buffer> buffer;
        uint8_t* contents = nullptr;
        int32_t baseOffset = 0;
        int32_t usableSize = 0; // 0: closed, the next layout or move takes new memory
        int32_t cursor = 0;     // start of the current region inside the allocation
        int32_t layoutSize = 0;
        int32_t usedMark = 0;
        int32_t state = kEmpty;
    };

    struct Descriptor
    {
        uint64_t key;
        int32_t slot;
        int32_t size;
        int32_t offset;
        int32_t bindIndex[kStageCount];
        int32_t declaredSize; // the size the program declares, before any per-draw sizing
    };

    /// The scratch memory the regions come from; the device's general scratch buffer.
    void SetScratchBuffer(MetalScratchBuffer* scratch) { m_Scratch = scratch; }
    /// The keys of "KorvaDrawCallInfo", "KorvaStereoGlobals" and "KorvaStereoEyeIndex".
    void SetSpecialKeys(uint64_t drawCallInfo, uint64_t stereoGlobals, uint64_t stereoEyeIndex);

    void ResetForPrograms();
    /// Registers the constant buffer `key` of a program of `stage` at `bindIndex`; a key already registered only
    /// gains the stage's bind index. The descriptor index.
    int RegisterConstantBuffer(uint64_t key, int32_t size, int32_t kind, int stage, int32_t bindIndex);
    int FindConstantBuffer(uint64_t key) const;
    /// Batched draws: `size` bytes of `buffer` at `offset` become ring slot `slot`'s region (2: per-item data, 3: a
    /// user buffer) and the constant buffer at `bindIndex` of `stage`, bound by the next BindAll. The descriptor
    /// index, or -1 for a stage or slot outside the ranges.
    int RegisterExternalBuffer(int stage, int32_t bindIndex, int slot, int32_t size, metal::Buffer* buffer, uint32_t offset);
    /// Writes `length` bytes at `byteOffset` of descriptor `index`'s buffer; false when nothing changed (an
    /// unchanged write of at most 64 bytes into a bound slot, an empty slot or index -1).
    bool Write(int index, int32_t byteOffset, const void* data, int32_t length);
    /// Binds the descriptors of written or forgotten slots to the three bound stages; those slots become bound.
    void BindAll(MetalBufferBindings (&stages)[kBoundStages]);
    /// Binds the per-draw slot (draw call info and stereo eye index) when it changed.
    void BindPerDrawSlot(MetalBufferBindings (&stages)[kBoundStages]);
    void Layout(int slot);
    /// A new size for the descriptor whose key equals `key`; unknown keys change nothing.
    void Resize(uint64_t key, int32_t size);
    /// A new size for the descriptor of the buffer named `name`, whatever its size now (-1: the size its program
    /// declares). The descriptor index, or -1 when no buffer has the name.
    int ResizeNamed(int32_t name, int32_t size);
    /// `UpdateConstantBuffer`: writes the whole buffer `key`; without data or descriptor nothing.
    void Update(uint64_t key, const void* data, int32_t size);

    void ResetForFrame();
    void EndOfCommit();
    void MarkForRebind();

    /// The current regions of the laid-out slots, kept across a program change (the internal clear).
    struct SavedContents
    {
        int32_t layoutSize[kSlotCount] = {};
        std::vector<uint8_t> bytes[kSlotCount];
    };
    void SaveContents(SavedContents& out) const;
    /// Copies each saved region back into its slot when the slot's layout has the same size again.
    void RestoreContents(const SavedContents& saved);

    const Ring& GetRing(int slot) const { return m_Rings[slot]; }
    const std::vector<Descriptor>& GetDescriptors() const { return m_Descriptors; }
    int GetDrawCallInfoIndex() const { return m_DrawCallInfoIndex; }
    int GetStereoGlobalsIndex() const { return m_StereoGlobalsIndex; }
    int GetStereoEyeIndexIndex() const { return m_StereoEyeIndexIndex; }
    /// Region moves made by writes into bound slots (tests count copies).
    int GetRegionMoveCount() const { return m_RegionMoves; }
    /// The address of descriptor `index`'s bytes in the current region.
    uint8_t* GetDescriptorBytes(int index);

private:
    void EnsureAllocation(Ring& ring, int32_t needed);
    void BindDescriptor(const Descriptor& descriptor, MetalBufferBindings (&stages)[kBoundStages]);

    Ring m_Rings[kSlotCount];
    std::vector<Descriptor> m_Descriptors;
    uint64_t m_DrawCallInfoKey = ~0ull;
    uint64_t m_StereoGlobalsKey = ~0ull;
    uint64_t m_StereoEyeIndexKey = ~0ull;
    int m_DrawCallInfoIndex = -1;
    int m_StereoGlobalsIndex = -1;
    int m_StereoEyeIndexIndex = -1;
    MetalScratchBuffer* m_Scratch = nullptr;
    int m_RegionMoves = 0;
};

/// Converts `count` prepared floats to the member type `typeCode` (0 float, 1 int, 2 bool, 3 half, 4 short, 5 and
/// above int) and writes them at `byteOffset` of descriptor `index`; nothing for index -1. Runs below 2000 converted
/// bytes stay on the stack, longer ones use a temporary allocation.
void WriteTypedConstants(MetalConstantBufferManager& manager, int index, int typeCode, int32_t byteOffset, const float* values,
                         int count);

/// The conversions of the typed writes.
uint16_t FloatToHalfRoundAway(float value);
int32_t FloatToInt32Saturating(float value);

/// Temporary allocations made by WriteTypedConstants (tests check that short runs make none).
int GetTypedConstantTemporaryAllocationCount();
