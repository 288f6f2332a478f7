// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fields every transfer kind shares, in this order: the transfer flags, an optional user allocator and
// the memory label of the object being transferred.
#pragma once

#include <cstddef>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"

/// Allocator that readers of blob-structured data use for the structures they rebuild.
class TransferUserAllocator
{
public:
    /// Returns null when out of memory; the memory belongs to the allocator's owner.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* memory) = 0;

protected:
    ~TransferUserAllocator() = default;
};

class TransferBase
{
public:
    explicit TransferBase(TransferFlags flags = kNoTransferFlags, MemLabelId memoryLabel = kMemDefault)
        : m_Flags(flags), m_MemoryLabel(memoryLabel)
    {
    }

    TransferFlags GetFlags() const { return m_Flags; }
    bool HasFlag(TransferFlags flag) const { return (m_Flags & flag) != 0; }
    /// Flag 0x1: references travel as file references through the persistent manager.
    bool UsesFileReferences() const { return HasFlag(kTransferFileReferences); }

    TransferUserAllocator* GetUserAllocator() const { return m_UserAllocator; }
    void SetUserAllocator(TransferUserAllocator* allocator) { m_UserAllocator = allocator; }

    /// The label under which readers grow the arrays and strings of the object being transferred.
    MemLabelId GetMemoryLabel() const { return m_MemoryLabel; }
    void SetMemoryLabel(MemLabelId label) { m_MemoryLabel = label; }

    /// The JSON kinds hide this: some value types take another form in JSON than in the binary kinds.
    static constexpr bool IsJson() { return false; }

    // Defaults for the kinds without type trees or meta-flag stacks; the kinds that have them hide these.
    void AddMetaFlag(TransferMetaFlags) {}
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsVersionAtMost(int) const { return false; }
    bool DidReadLastField() const { return true; }

private:
    TransferFlags m_Flags;
    TransferUserAllocator* m_UserAllocator = nullptr;
    MemLabelId m_MemoryLabel;
};
