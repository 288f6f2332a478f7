// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include "Runtime/GfxDevice/GfxDevice.h"

// Reduces a vertex channel description to one flag per stream and keeps four recently used
// declarations in front of the device's lookup. The list stores declarations and keys by slot and
// moves only the slot numbers in order.
VertexDeclaration::VertexDeclaration(const VertexChannelsInfo& channels) : m_StreamUsed{0, 0, 0, 0}
{
    for (const VertexChannelsInfo::Channel& channel : channels.channels)
    {
        if ((channel.dimension & 7) != 0 && channel.stream < 4)
            m_StreamUsed[channel.stream] = 1;
    }
}

void GfxDeviceVertexDeclarationMRU::Reset()
{
    std::memset(declarations, 0, sizeof(declarations));
    std::memset(static_cast<void*>(keys), 0, sizeof(keys));
    std::memset(order, 0xFF, sizeof(order));
}

VertexDeclaration* GfxDeviceVertexDeclarationMRU::Lookup(GfxDevice& device, const VertexChannelsInfo& channels)
{
    int used = 0;
    for (; used < 4 && order[used] != 0xFF; ++used)
    {
        const uint8_t slot = order[used];
        if (keys[slot] == channels)
        {
            // With order 2, 0, 1 a hit on slot 0 gives 0, 2, 1; positions behind the hit stay.
            for (int i = used; i > 0; --i)
                order[i] = order[i - 1];
            order[0] = slot;
            return declarations[slot];
        }
    }
    // Slots are handed out as 0, 1, 2, 3, so until the list is full the used count is itself the
    // next free slot.
    const uint8_t slot = used == 4 ? order[3] : static_cast<uint8_t>(used);
    keys[slot] = channels;
    declarations[slot] = device.GetVertexDeclaration(channels);
    // Shift back one position (the last drops out when all four are used) and put the slot in front.
    const int last = used == 4 ? 3 : used;
    for (int i = last; i > 0; --i)
        order[i] = order[i - 1];
    order[0] = slot;
    return declarations[slot];
}
