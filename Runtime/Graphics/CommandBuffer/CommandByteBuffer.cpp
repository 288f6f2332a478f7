// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/CommandBuffer/CommandByteBuffer.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

// Gives a copied command stream a block of its own and frees it at the end of its life. The block
// is allocated and freed under the object's m_Label, so the label must stay the same while a block
// is held.
CommandByteBuffer::CommandByteBuffer(const CommandByteBuffer& other)
    : m_Label(other.m_Label), m_Capacity(other.m_Capacity), m_Size(other.m_Size), m_UserData(other.m_UserData)
{
    // The copy below writes size bytes into a block of capacity bytes, so size must not exceed it.
    KORVA_ASSERT(other.m_Size <= other.m_Capacity, "command stream holds %llu bytes in a block of %llu",
                 static_cast<unsigned long long>(other.m_Size), static_cast<unsigned long long>(other.m_Capacity));
    m_Data = static_cast<uint8_t*>(
        AllocateMemory(static_cast<size_t>(m_Capacity), kAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
    // A source without a block has written nothing, whatever its size field says.
    if (m_Data != nullptr && other.m_Data != nullptr && m_Size != 0)
        std::memcpy(m_Data, other.m_Data, static_cast<size_t>(m_Size));
}

CommandByteBuffer::~CommandByteBuffer()
{
    if (m_Data != nullptr)
        FreeMemory(m_Data, m_Label);
}
