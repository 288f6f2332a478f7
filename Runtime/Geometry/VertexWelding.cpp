// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Geometry/VertexWelding.h"

#include <cstring>

namespace
{
uint32_t Bits(float value)
{
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t SlotOf(const Vector3f& position, uint32_t mask)
{
    // Unsigned arithmetic wraps without undefined behaviour. The shifts fold high bits into the
    // low ones that the mask keeps.
    const uint32_t h = (Bits(position.x) + 11u * Bits(position.y) - 17u * Bits(position.z)) & 0x7FFFFFFFu;
    return mask & (h ^ (h >> 12) ^ (h >> 22));
}

uint32_t TableSizeFor(size_t count)
{
    // Smallest power of two not below count: 5 gives 8, and 0 gives 1, so that size - 1 is a
    // usable mask.
    uint32_t size = 1;
    while (size < count)
        size <<= 1;
    return size;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap)
{
    const size_t count = positions.size();
    remap.resize_uninitialized(count);
    const uint32_t tableSize = TableSizeFor(count);
    const uint32_t mask = tableSize - 1;
    // Chain heads first, then one link per output vertex.
    dynamic_array<int32_t> work(kMemTempAlloc);
    // -1 marks an empty slot and the end of a chain.
    work.resize_initialized(tableSize + count, -1);
    int32_t* heads = work.data();
    int32_t* links = work.data() + tableSize;

    int32_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Compaction in place works because written never exceeds i: a store lands on a vertex
        // that was already read.
        const Vector3f position = positions[i];
        const uint32_t slot = SlotOf(position, mask);
        int32_t match = -1;
        for (int32_t j = heads[slot]; j >= 0; j = links[j])
        {
            // Chains hold output indices, so this reads the compacted part of the array.
            const Vector3f& placed = positions[static_cast<size_t>(j)];
            if (placed.x == position.x && placed.y == position.y && placed.z == position.z)
            {
                match = j;
                break;
            }
        }
        if (match >= 0)
        {
            remap[i] = match;
            continue;
        }
        remap[i] = written;
        positions[static_cast<size_t>(written)] = position;
        // The new vertex must take over the old head before it becomes the head, or the rest of
        // the chain is lost.
        links[written] = heads[slot];
        heads[slot] = written;
        ++written;
    }
    // With no merge every vertex was stored onto itself and the remap is the identity, so the
    // indices already fit.
    if (static_cast<size_t>(written) == count)
        return false;
    positions.resize_uninitialized(static_cast<size_t>(written));
    for (uint32_t& index : indices)
        index = static_cast<uint32_t>(remap[index]);
    return true;
}
