// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BlobWriteTransfer.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace
{
uint64_t RaiseToMultiple(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

BlobWriteTransfer::BlobWriteTransfer(dynamic_array<uint8_t>& output, TransferFlags flags, int32_t targetPlatform)
    : TransferBase(flags, MemLabelId(0)), m_Output(&output), m_TargetPlatform(targetPlatform), m_Blocks(kMemSerialization)
{
}

void BlobWriteTransfer::BeginBlock(size_t size, const void* source, size_t alignment)
{
    KORVA_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0, "blob alignment %zu is not a power of two", alignment);
    const uint64_t offset = RaiseToMultiple(m_Output->size(), alignment);
    m_Blocks.push_back({offset, 0, source, size});
    m_Output->resize_initialized(offset + size, 0);
    m_NeedsBlock = false;
}

void BlobWriteTransfer::EndBlock()
{
    KORVA_ASSERT(!m_Blocks.empty(), "blob block closed without one open");
    if (m_Blocks.empty())
        return;
    m_Blocks.pop_back();
    // With no block left the next value starts a tree of its own.
    m_NeedsBlock = m_Blocks.empty();
}

void BlobWriteTransfer::WriteOffsetPtr(bool nonNull, size_t alignment)
{
    m_NeedsBlock = nonNull;
    const Block& top = m_Blocks.back();
    const int64_t slot = static_cast<int64_t>(top.offset + top.cursor);
    const int64_t target = static_cast<int64_t>(RaiseToMultiple(m_Output->size(), alignment));
    const int64_t distance = nonNull ? target - slot : 0;
    WriteAtCursor(&distance, sizeof(distance));
}

bool BlobWriteTransfer::BeginSlot(const void* field)
{
    const bool ownBlock = m_NeedsBlock;
    if (ownBlock)
        BeginBlock(8, field, 8);
    AlignCursor(8);
    return ownBlock;
}

void BlobWriteTransfer::AlignCursor(size_t alignment)
{
    Block& top = m_Blocks.back();
    top.cursor += (0 - (top.offset + top.cursor)) & (alignment - 1);
}

void BlobWriteTransfer::WriteAtCursor(const void* source, size_t size)
{
    Block& top = m_Blocks.back();
    // The size pass and this pass walk the same Transfer function, so a value never falls outside its block;
    // a hand-made block that is too small must not let it spill into the next one.
    KORVA_FAIL_COND(top.cursor + size > top.size, "blob value of %zu bytes at %llu does not fit its block of %llu bytes", size,
                    static_cast<unsigned long long>(top.cursor), static_cast<unsigned long long>(top.size));
    std::memcpy(m_Output->data() + top.offset + top.cursor, source, size);
    top.cursor += size;
}
