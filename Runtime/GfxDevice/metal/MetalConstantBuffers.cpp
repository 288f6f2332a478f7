// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

namespace
{
// Programs register their constant buffers as descriptors in ring slots, writes fill the
// CPU-visible region of a slot, and the bind calls turn descriptors into entries of the per-stage
// argument tables. Ring state steers the flow: registration or a resize asks for a layout, the
// first write performs it, binding marks the region as possibly in use by the GPU, and a later
// write moves the slot to new space before changing it. Descriptors hold offsets relative to the
// ring's cursor, so moving a region relocates all its members at once. The typed writes at the end
// convert floats to the member type and pass through the same write path.
constexpr int kConstantStackBytes = 2000;
int s_TypedConstantTemporaryAllocations = 0;

// Works for positive multiples and non-negative values: with 64, a size of 100 gives 163 / 64 * 64
// = 128, while 64 stays 64 and 0 stays 0.
int32_t ConstantRoundUp(int32_t value, int32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

// Does no comparison, so even an identical binding is sent again. Both dirty ranges are single
// intervals: setting 2 and then 9 leaves 2 to 9 dirty, including the untouched entries between
// them.
void MetalBufferBindings::Set(int index, metal::Buffer* buffer, uint32_t offset, uint32_t length)
{
    if (index < 0 || index >= kCount)
        return;
    buffers[index] = metal::Ref<metal::Buffer>::Share(buffer);
    offsets[index] = offset;
    lengths[index] = length;
    dirtyMin = std::min(dirtyMin, index);
    dirtyMax = std::max(dirtyMax, index);
    bufferDirtyMin = std::min(bufferDirtyMin, index);
    bufferDirtyMax = std::max(bufferDirtyMax, index);
}

void MetalBufferBindings::Update(int index, metal::Buffer* buffer, uint32_t offset, uint32_t length)
{
    if (index < 0 || index >= kCount)
        return;
    // A changed length takes the full path too, because the offset-only path below leaves the
    // recorded length as it is.
    if (buffers[index].Get() != buffer || lengths[index] != length)
    {
        Set(index, buffer, offset, length);
        return;
    }
    if (offsets[index] == offset)
        return;
    // The buffer range stays as it was, which is what tells an offset move from a buffer change.
    offsets[index] = offset;
    dirtyMin = std::min(dirtyMin, index);
    dirtyMax = std::max(dirtyMax, index);
}

void MetalBufferBindings::MarkApplied()
{
    dirtyMin = bufferDirtyMin = kCount;
    dirtyMax = bufferDirtyMax = -1;
}

// Dropping the references leaves nothing dirty, so clearing by itself sends nothing. A later
// Update with a real buffer differs from the null entry and goes through Set.
void MetalBufferBindings::Clear()
{
    for (int i = 0; i < kCount; ++i)
    {
        buffers[i] = nullptr;
        offsets[i] = 0;
        lengths[i] = 0;
    }
    MarkApplied();
}

// ---------------------------------------------------------------------------------------------------------------
// The manager.

void MetalConstantBufferManager::SetSpecialKeys(uint64_t drawCallInfo, uint64_t stereoGlobals, uint64_t stereoEyeIndex)
{
    m_DrawCallInfoKey = drawCallInfo;
    m_StereoGlobalsKey = stereoGlobals;
    m_StereoEyeIndexKey = stereoEyeIndex;
}

// Cursor and layout size survive on purpose: the next Layout steps over the last region, which
// encoded draws may still read. The three special indices point into the descriptor list and must
// be dropped with it.
void MetalConstantBufferManager::ResetForPrograms()
{
    m_Descriptors.clear();
    for (Ring& ring : m_Rings)
        ring.state = kEmpty;
    m_DrawCallInfoIndex = m_StereoGlobalsIndex = m_StereoEyeIndexIndex = -1;
}

// Slot choice: kind 1 goes to slot 1 before the special keys are looked at, draw call info and
// stereo eye index go to the per-draw slot 4, and everything else, stereo globals included, shares
// slot 0. Nothing is laid out here, so a series of registrations costs one layout at the first
// write.
int MetalConstantBufferManager::RegisterConstantBuffer(uint64_t key, int32_t size, int32_t kind, int stage, int32_t bindIndex)
{
    if (stage < 0 || stage >= kStageCount)
        return -1;
    const int existing = FindConstantBuffer(key);
    if (existing >= 0)
    {
        m_Descriptors[existing].bindIndex[stage] = bindIndex;
        return existing;
    }
    const int index = static_cast<int>(m_Descriptors.size());
    int32_t slot = 0;
    if (kind == 1)
        slot = 1;
    else if (key == m_DrawCallInfoKey)
    {
        slot = 4;
        m_DrawCallInfoIndex = index;
    }
    else if (key == m_StereoEyeIndexKey)
    {
        slot = 4;
        m_StereoEyeIndexIndex = index;
    }
    else if (key == m_StereoGlobalsKey)
        m_StereoGlobalsIndex = index;
    Descriptor descriptor{key, slot, size, 0, {-1, -1, -1, -1, -1, -1}, size};
    descriptor.bindIndex[stage] = bindIndex;
    m_Descriptors.push_back(descriptor);
    m_Rings[slot].state = kLayoutNeeded;
    return index;
}

int MetalConstantBufferManager::FindConstantBuffer(uint64_t key) const
{
    for (size_t i = 0; i < m_Descriptors.size(); ++i)
        if (m_Descriptors[i].key == key)
            return static_cast<int>(i);
    return -1;
}

// On return the ring either has room for the needed bytes at its cursor or, when no scratch memory
// could be had, has null contents, which callers must check. A new allocation restarts the cursor
// at 0.
void MetalConstantBufferManager::EnsureAllocation(Ring& ring, int32_t needed)
{
    if (ring.buffer && ring.cursor + needed <= ring.usableSize)
        return;
    // Rounds up to whole pages of 262144 bytes: 300000 needed bytes become 524288. A need of 0
    // stays 0 here and is raised to one page in the call below.
    const int32_t size = static_cast<int32_t>((static_cast<uint32_t>(needed) + kPageSize - 1) & ~(kPageSize - 1));
    MetalScratchAllocation allocation;
    if (m_Scratch == nullptr || m_Scratch->Allocate(static_cast<uint32_t>(std::max(size, static_cast<int32_t>(kPageSize))),
                                                    &allocation, kMemberAlignment) == nullptr)
    {
        ring.buffer = nullptr;
        ring.contents = nullptr;
        ring.usableSize = 0;
        ring.cursor = 0;
        return;
    }
    ring.buffer = allocation.buffer;
    ring.contents = allocation.contents;
    // The contents pointer refers to the start of the buffer, not of this allocation, so each
    // address is contents + baseOffset + cursor + member offset.
    ring.baseOffset = static_cast<int32_t>(allocation.offset);
    ring.usableSize = static_cast<int32_t>(allocation.size);
    ring.cursor = 0;
}

// Packs the slot's descriptors in registration order. Sizes 100 and 16 get offsets 0 and 128 and a
// layout size of 192. The bytes of the previous region are not carried over; RestoreContents does
// that where it is wanted.
void MetalConstantBufferManager::Layout(int slot)
{
    Ring& ring = m_Rings[slot];
    // Steps over the old region before its size is overwritten below; otherwise the new layout
    // would land on bytes that encoded draws may read.
    ring.cursor += ring.layoutSize;
    int32_t offset = 0;
    for (Descriptor& descriptor : m_Descriptors)
    {
        if (descriptor.slot != slot)
            continue;
        descriptor.offset = offset;
        offset += ConstantRoundUp(descriptor.size, kMemberAlignment);
    }
    ring.layoutSize = offset;
    EnsureAllocation(ring, offset);
    ring.state = kWritten;
}

// The address holds only until the next layout, region move or reset of the slot. External slots
// have no contents pointer and give null.
uint8_t* MetalConstantBufferManager::GetDescriptorBytes(int index)
{
    if (index < 0 || index >= static_cast<int>(m_Descriptors.size()))
        return nullptr;
    const Descriptor& descriptor = m_Descriptors[index];
    Ring& ring = m_Rings[descriptor.slot];
    if (ring.contents == nullptr)
        return nullptr;
    return ring.contents + ring.baseOffset + ring.cursor + descriptor.offset;
}

// The first write after registration or a resize lays the slot out; writes to a region not yet
// bound go in place; writes to a bound one go through the copy below.
bool MetalConstantBufferManager::Write(int index, int32_t byteOffset, const void* data, int32_t length)
{
    if (index < 0 || index >= static_cast<int>(m_Descriptors.size()) || data == nullptr || length <= 0)
        return false;
    Ring& ring = m_Rings[m_Descriptors[index].slot];
    if (ring.state == kEmpty)
        return false;
    if (ring.state == kLayoutNeeded)
        Layout(m_Descriptors[index].slot);
    uint8_t* destination = GetDescriptorBytes(index);
    if (destination == nullptr)
        return false;
    destination += byteOffset;
    if (ring.state == kBound || ring.state == kRebindNeeded)
    {
        // The comparison is bytewise, so 0.0 and -0.0 count as different. Runs longer than 64
        // bytes skip it and move the region even when nothing changed.
        if (length <= 64 && std::memcmp(destination, data, static_cast<size_t>(length)) == 0)
            return false;
        // Copy on write: the GPU may read the bound region; the whole slot moves right behind it.
        const uint8_t* old = ring.contents + ring.baseOffset + ring.cursor;
        // Holds a reference to the old buffer, since EnsureAllocation may replace the ring's own
        // one while the copy below still reads from it.
        const metal::Ref<metal::Buffer> oldBuffer = ring.buffer;
        const int32_t layoutSize = ring.layoutSize;
        ring.cursor += layoutSize;
        EnsureAllocation(ring, layoutSize);
        if (ring.contents == nullptr)
            return false;
        // The whole slot is copied, not just the written member, because its other members move
        // along with the cursor.
        std::memcpy(ring.contents + ring.baseOffset + ring.cursor, old, static_cast<size_t>(layoutSize));
        // Makes the next bind send the new offsets, and lets further writes before that bind go in
        // place without another move.
        ring.state = kWritten;
        ++m_RegionMoves;
        // The earlier address points into the old region, so it is computed again from the moved
        // cursor.
        destination = GetDescriptorBytes(index) + byteOffset;
    }
    metal::NoteCpuWrite(*ring.buffer, static_cast<size_t>(destination - ring.contents), static_cast<size_t>(length));
    std::memcpy(destination, data, static_cast<size_t>(length));
    return true;
}

// Null contents make Write refuse the slot, and the written state makes the next BindAll pick it
// up. A ring holds one region, so descriptors of other stages in the same slot follow the latest
// buffer as well.
int MetalConstantBufferManager::RegisterExternalBuffer(int stage, int32_t bindIndex, int slot, int32_t size,
                                                       metal::Buffer* buffer, uint32_t offset)
{
    if (stage < 0 || stage >= kStageCount || (slot != 2 && slot != 3))
        return -1;
    Ring& ring = m_Rings[slot];
    ring.buffer = metal::Ref<metal::Buffer>::Share(buffer);
    ring.contents = nullptr;
    ring.baseOffset = static_cast<int32_t>(offset);
    ring.usableSize = 0;
    ring.cursor = 0;
    ring.layoutSize = size;
    ring.state = kWritten;
    // One descriptor per slot and stage binding: a later item's region replaces the earlier one's.
    for (size_t index = 0; index < m_Descriptors.size(); ++index)
    {
        Descriptor& descriptor = m_Descriptors[index];
        if (descriptor.slot == slot && descriptor.bindIndex[stage] == bindIndex)
        {
            descriptor.size = size;
            return static_cast<int>(index);
        }
    }
    Descriptor descriptor{0, slot, size, 0, {-1, -1, -1, -1, -1, -1}, size};
    descriptor.bindIndex[stage] = bindIndex;
    m_Descriptors.push_back(descriptor);
    return static_cast<int>(m_Descriptors.size() - 1);
}

// Six stages can register bind indices, but only the first three have a table here. A negative
// index means the stage does not use the buffer.
void MetalConstantBufferManager::BindDescriptor(const Descriptor& descriptor, MetalBufferBindings (&stages)[kBoundStages])
{
    const Ring& ring = m_Rings[descriptor.slot];
    for (int stage = 0; stage < kBoundStages; ++stage)
    {
        if (descriptor.bindIndex[stage] < 0)
            continue;
        const auto offset = static_cast<uint32_t>(ring.baseOffset + ring.cursor + descriptor.offset);
        // The compute stage's encoders change under the table: its bindings always go out whole.
        if (stage == 0)
            stages[stage].Set(descriptor.bindIndex[stage], ring.buffer.Get(), offset, static_cast<uint32_t>(descriptor.size));
        else
            stages[stage].Update(descriptor.bindIndex[stage], ring.buffer.Get(), offset, static_cast<uint32_t>(descriptor.size));
    }
}

void MetalConstantBufferManager::BindAll(MetalBufferBindings (&stages)[kBoundStages])
{
    // Slots already bound are skipped, as the tables still hold their entries.
    for (const Descriptor& descriptor : m_Descriptors)
    {
        const int32_t state = m_Rings[descriptor.slot].state;
        if (state == kWritten || state == kRebindNeeded)
            BindDescriptor(descriptor, stages);
    }
    // States change only after the loop above: several descriptors share a ring, and marking it
    // bound at the first would skip the rest.
    for (Ring& ring : m_Rings)
        if (ring.state == kLayoutNeeded || ring.state == kWritten || ring.state == kRebindNeeded)
            ring.state = kBound;
}

// Lets a draw that changes only its per-draw values rebind slot 4 without touching the other
// slots. Once BindAll has bound the slot, this does nothing until a write, a resize or
// MarkForRebind changes its state.
void MetalConstantBufferManager::BindPerDrawSlot(MetalBufferBindings (&stages)[kBoundStages])
{
    Ring& ring = m_Rings[4];
    if (ring.state != kLayoutNeeded && ring.state != kWritten && ring.state != kRebindNeeded)
        return;
    if (ring.state == kLayoutNeeded)
        Layout(4);
    for (const int index : {m_DrawCallInfoIndex, m_StereoEyeIndexIndex})
        if (index >= 0)
            BindDescriptor(m_Descriptors[index], stages);
    ring.state = kBound;
}

// The size is part of the key, so the descriptor gets a new key and later lookups must use it. Its
// position in the list stays, which keeps the special indices valid.
void MetalConstantBufferManager::Resize(uint64_t key, int32_t size)
{
    const int index = FindConstantBuffer(key);
    if (index < 0)
        return;
    Descriptor& descriptor = m_Descriptors[index];
    descriptor.size = size;
    descriptor.key = MakeConstantBufferKey(static_cast<int32_t>(key & 0xFFFFFFFFu), size);
    m_Rings[descriptor.slot].state = kLayoutNeeded;
}

int MetalConstantBufferManager::ResizeNamed(int32_t name, int32_t size)
{
    for (size_t index = 0; index < m_Descriptors.size(); ++index)
    {
        Descriptor& descriptor = m_Descriptors[index];
        // External descriptors have key 0 and would otherwise match a name of 0.
        if (descriptor.slot == 2 || descriptor.slot == 3 || static_cast<uint32_t>(descriptor.key) != static_cast<uint32_t>(name))
            continue;
        const int32_t wanted = size < 0 ? descriptor.declaredSize : size;
        // An unchanged size keeps the current layout and its bytes; a changed one means a new
        // region that has to be filled again.
        if (descriptor.size != wanted)
        {
            descriptor.size = wanted;
            descriptor.key = MakeConstantBufferKey(name, wanted);
            m_Rings[descriptor.slot].state = kLayoutNeeded;
        }
        return static_cast<int>(index);
    }
    return -1;
}

void MetalConstantBufferManager::Update(uint64_t key, const void* data, int32_t size)
{
    if (data == nullptr)
        return;
    const int index = FindConstantBuffer(key);
    if (index >= 0)
        Write(index, 0, data, size);
}

// Slot 0 starts on a fresh page, slots 1 and 4 go on in their allocation behind the last region,
// and slots 2 and 3 let go of their shared buffers.
void MetalConstantBufferManager::ResetForFrame()
{
    Ring& general = m_Rings[0];
    general.usableSize = 0;
    general.cursor = 0;
    general.layoutSize = 0;
    EnsureAllocation(general, static_cast<int32_t>(kPageSize));
    general.usedMark = 0;
    for (const int slot : {1, 4})
    {
        m_Rings[slot].cursor += m_Rings[slot].layoutSize;
        // The cursor has already stepped over the region; a size left here would make the next
        // Layout step over it a second time.
        m_Rings[slot].layoutSize = 0;
    }
    for (const int slot : {2, 3})
        m_Rings[slot] = Ring();
    m_Descriptors.clear();
    for (Ring& ring : m_Rings)
        ring.state = kEmpty;
    m_DrawCallInfoIndex = m_StereoGlobalsIndex = m_StereoEyeIndexIndex = -1;
}

// Contents and cursor stay, so a write into a bound slot can still copy the old region into the
// new allocation.
void MetalConstantBufferManager::EndOfCommit()
{
    for (Ring& ring : m_Rings)
        ring.usableSize = 0;
}

// Has to run before ResetForPrograms, which empties the slots; a slot without a written region is
// stored with size -1 and skipped on restore.
void MetalConstantBufferManager::SaveContents(SavedContents& out) const
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        const Ring& ring = m_Rings[slot];
        out.layoutSize[slot] = -1;
        out.bytes[slot].clear();
        if (ring.state < kWritten || ring.contents == nullptr)
            continue;
        out.layoutSize[slot] = ring.layoutSize;
        const uint8_t* region = ring.contents + ring.baseOffset + ring.cursor;
        out.bytes[slot].assign(region, region + ring.layoutSize);
    }
}

// Runs after the new programs are registered, because it lays out their slots in order to compare
// sizes.
void MetalConstantBufferManager::RestoreContents(const SavedContents& saved)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (saved.layoutSize[slot] < 0)
            continue;
        Ring& ring = m_Rings[slot];
        if (ring.state == kLayoutNeeded)
            Layout(slot);
        if (ring.state == kEmpty || ring.layoutSize != saved.layoutSize[slot] || ring.contents == nullptr ||
            saved.bytes[slot].empty())
            continue;
        if (ring.state == kBound || ring.state == kRebindNeeded)
            Layout(slot); // a fresh region: the bound one may be read by encoded draws
        uint8_t* region = ring.contents + ring.baseOffset + ring.cursor;
        metal::NoteCpuWrite(*ring.buffer, static_cast<size_t>(region - ring.contents), saved.bytes[slot].size());
        std::memcpy(region, saved.bytes[slot].data(), saved.bytes[slot].size());
    }
}

// Needed when the tables lost their entries while the regions are still good: the next bind sends
// them again, and a write still treats the region as in use by the GPU.
void MetalConstantBufferManager::MarkForRebind()
{
    for (Ring& ring : m_Rings)
        if (ring.state == kBound)
            ring.state = kRebindNeeded;
}

// ---------------------------------------------------------------------------------------------------------------
// Typed writes.

uint16_t FloatToHalfRoundAway(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    // The added 0x100 bit matters when the kept bits are all zero: 0x7F800001 becomes 0x7D00
    // instead of the infinity 0x7C00.
    if (magnitude > 0x7F800000u) // NaN keeps its top mantissa bits and stays a NaN
        return static_cast<uint16_t>(sign | 0x7C00u | ((magnitude & 0x7FFFFFu) >> 13) | 0x100u);
    if (magnitude >= 0x477FF000u) // 65520 and above round to infinity
        return static_cast<uint16_t>(sign | 0x7C00u);
    if (magnitude >= 0x38800000u) // normal halves
    {
        // Moves the exponent from bias 127 to bias 15: 1.0 has exponent 127, giving 15 and the
        // half 0x3C00.
        const uint32_t exponent = (magnitude >> 23) - 127 + 15;
        const uint32_t mantissa = magnitude & 0x7FFFFFu;
        uint32_t half = exponent << 10 | mantissa >> 13;
        // Example of the carry: 0x3FFFF000, just below 2, gives 0x3FFF with a remainder of exactly
        // 0x1000 and becomes 0x4000, which is 2.0. It cannot reach infinity, as 65520 and above
        // returned earlier.
        if ((mantissa & 0x1FFFu) >= 0x1000u)
            ++half; // ties away from zero; a carry moves into the exponent
        return static_cast<uint16_t>(sign | half);
    }
    // Subnormal halves: units of 2^-24.
    const uint32_t exponent = magnitude >> 23;
    const uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
    // For 2^-24 the exponent is 103 and the shift 23, which gives 1. For 2^-25 the shift is 24:
    // the quotient is 0, but the tie rounds up to 1. Anything smaller becomes a signed zero.
    const uint32_t shift = 126 - exponent;
    if (exponent == 0 || shift > 24)
        return sign;
    uint32_t half = mantissa >> shift;
    if ((mantissa >> (shift - 1)) & 1u)
        ++half;
    return static_cast<uint16_t>(sign | half);
}

// Casting a float outside the int range is undefined in C++, so the limits are tested first. The
// upper test uses 2^31 because a float cannot hold 2^31 - 1. Values in range truncate toward zero:
// -2.7 gives -2.
int32_t FloatToInt32Saturating(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int GetTypedConstantTemporaryAllocationCount()
{
    return s_TypedConstantTemporaryAllocations;
}

void WriteTypedConstants(MetalConstantBufferManager& manager, int index, int typeCode, int32_t byteOffset, const float* values,
                         int count)
{
    if (index == -1)
        return;
    if (typeCode == 0)
    {
        manager.Write(index, byteOffset, values, 4 * count);
        return;
    }
    const int valueSize = typeCode == 2 ? 1 : (typeCode == 3 || typeCode == 4) ? 2 : 4;
    const int bytes = valueSize * count;
    if (count == 0)
    {
        manager.Write(index, byteOffset, nullptr, 0);
        return;
    }
    alignas(4) uint8_t stackBytes[kConstantStackBytes];
    uint8_t* converted = stackBytes;
    // 999 halves take 1998 bytes and stay on the stack; 1000 take 2000 and use the allocation.
    if (bytes >= kConstantStackBytes)
    {
        converted = static_cast<uint8_t*>(
            KORVA_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(bytes), static_cast<size_t>(valueSize)));
        ++s_TypedConstantTemporaryAllocations;
    }
    for (int i = 0; i < count; ++i)
    {
        const float value = values[i];
        switch (typeCode)
        {
        case 2:
            // NaN compares unequal to zero and becomes 1; -0.0 becomes 0.
            converted[i] = value != 0.0f ? 1 : 0;
            break;
        case 3:
        {
            const uint16_t half = FloatToHalfRoundAway(value);
            std::memcpy(converted + 2 * i, &half, 2);
            break;
        }
        case 4:
        {
            // Saturates to 32 bits first, then keeps the low 16, so values beyond the short range
            // wrap: 70000 becomes 4464 and -1 becomes 0xFFFF.
            const uint16_t low = static_cast<uint16_t>(static_cast<uint32_t>(FloatToInt32Saturating(value)) & 0xFFFFu);
            std::memcpy(converted + 2 * i, &low, 2);
            break;
        }
        default:
        {
            const int32_t integer = FloatToInt32Saturating(value);
            std::memcpy(converted + 4 * i, &integer, 4);
            break;
        }
        }
    }
    // One write for the whole run means at most one comparison and one region move, however many
    // values there are.
    manager.Write(index, byteOffset, converted, bytes);
    if (converted != stackBytes)
        KORVA_FREE(kMemTempAlloc, converted);
}
