// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Heaps over one Vulkan memory allocation each: first-fit placement of buffers and textures in its free ranges, the
// bytes of a resource given back when it is made aliasable or destroyed.
#include "Platform/Metal/MetalVulkan.h"
#include "Runtime/Logging/LogAssert.h"

namespace metal
{
// Hands out ranges of a single memory block and takes them back, keeping a free list by offset and
// a count of used bytes, both under the heap's mutex. `Place` fills in a placement and clears its
// `aliasable` flag; the placement's `GiveBack` sets the flag with an atomic exchange, so of
// several calls only the first returns the range and gets true. A placement without a heap gives
// back nothing. A heap whose memory could not be had keeps an empty free list, so placements in it
// simply fail.
bool HeapPlacementVk::GiveBack()
{
    if (!heap || aliasable.exchange(true, std::memory_order_acq_rel))
        return false;
    heap->GiveBack(offset, length);
    return true;
}

HeapVk::HeapVk(VulkanContext& context, const HeapDescriptor& descriptor) : Heap(descriptor), m_Context(context)
{
    const VkMemoryPropertyFlags wanted = descriptor.storage == StorageMode::Shared
                                             ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                             : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    for (uint32_t i = 0; i < context.memoryProperties.memoryTypeCount; ++i)
    {
        if ((context.memoryProperties.memoryTypes[i].propertyFlags & wanted) != wanted)
            continue;
        VkMemoryRequirements requirements{};
        requirements.size = descriptor.size;
        requirements.alignment = 1;
        // With a single type bit set, the allocation can only come from type i, which keeps
        // `m_MemoryType` true for the check in `Place`. Only the first matching type is tried.
        requirements.memoryTypeBits = 1u << i;
        m_Memory = context.Allocate(requirements, wanted);
        m_MemoryType = i;
        break;
    }
    if (m_Memory != VK_NULL_HANDLE && descriptor.storage == StorageMode::Shared &&
        vkMapMemory(context.device, m_Memory, 0, VK_WHOLE_SIZE, 0, &m_Mapped) != VK_SUCCESS)
    {
        vkFreeMemory(context.device, m_Memory, nullptr);
        // Cleared so that the destructor does not free the memory again and the free list below
        // stays empty.
        m_Memory = VK_NULL_HANDLE;
    }
    if (m_Memory != VK_NULL_HANDLE)
        m_Free.emplace(0, descriptor.size);
}

HeapVk::~HeapVk()
{
    // Freeing the memory also ends its mapping, so shared heaps need no separate unmap.
    if (m_Memory != VK_NULL_HANDLE)
        vkFreeMemory(m_Context.device, m_Memory, nullptr);
}

size_t HeapVk::UsedSize() const
{
    std::lock_guard lock(m_Mutex);
    return m_Used;
}

size_t HeapVk::MaxAvailableSize(size_t alignment) const
{
    // Raised to at least 1, as the rounding below divides by it.
    const VkDeviceSize align = std::max<VkDeviceSize>(alignment, 1);
    std::lock_guard lock(m_Mutex);
    VkDeviceSize largest = 0;
    for (const auto& [offset, length] : m_Free)
    {
        const VkDeviceSize start = (offset + align - 1) / align * align;
        // The lengths are unsigned, so padding that swallows the range must be ruled out before
        // subtracting. A range at 100 of 1000 bytes with alignment 256 starts at 256 and offers
        // 844.
        if (start - offset < length)
            largest = std::max(largest, length - (start - offset));
    }
    return static_cast<size_t>(largest);
}

bool HeapVk::Place(const VkMemoryRequirements& requirements, HeapPlacementVk& placement)
{
    // The resource cannot be bound to this heap's memory type, so no free range would help.
    if ((requirements.memoryTypeBits & (1u << m_MemoryType)) == 0)
        return false;
    const VkDeviceSize align = std::max<VkDeviceSize>(requirements.alignment, 1);
    std::lock_guard lock(m_Mutex);
    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        // Copied, not referenced: the values are still needed after the entry is erased.
        const auto [offset, length] = *it;
        const VkDeviceSize start = (offset + align - 1) / align * align;
        if (start - offset >= length || length - (start - offset) < requirements.size)
            continue;
        // The range is split into what lies before the placement, the placement and what lies after it.
        m_Free.erase(it);
        // Alignment padding stays free and is not counted as used. Placing 512 bytes at alignment
        // 256 in the range 100 to 1100 leaves 100 to 256 and 768 to 1100.
        if (start > offset)
            m_Free.emplace(offset, start - offset);
        const VkDeviceSize end = start + requirements.size;
        if (end < offset + length)
            m_Free.emplace(end, offset + length - end);
        m_Used += static_cast<size_t>(requirements.size);
        placement.heap = Ref<HeapVk>::Share(this);
        placement.offset = start;
        placement.length = requirements.size;
        // Stored last with release order, so that the exchange in the placement's `GiveBack` sees
        // the offset and length written above.
        placement.aliasable.store(false, std::memory_order_release);
        return true;
    }
    return false;
}

// The range must be exactly one that `Place` handed out; nothing here checks it.
void HeapVk::GiveBack(VkDeviceSize offset, VkDeviceSize length)
{
    std::lock_guard lock(m_Mutex);
    m_Used -= static_cast<size_t>(length);
    auto [it, inserted] = m_Free.emplace(offset, length);
    // Joined with the free ranges it touches, so that later placements find the whole run.
    if (auto next = std::next(it); next != m_Free.end() && it->first + it->second == next->first)
    {
        it->second += next->second;
        m_Free.erase(next);
    }
    // Runs after the join with the next range, so one call can close a gap on both sides: with 0
    // to 256 and 768 to 1024 free, giving back 256 to 768 leaves a single range of 1024 bytes.
    if (it != m_Free.begin())
        if (auto previous = std::prev(it); previous->first + previous->second == it->first)
        {
            previous->second += it->second;
            m_Free.erase(it);
        }
}

Ref<Buffer> HeapVk::NewBuffer(size_t length)
{
    KORVA_FAIL_COND_V(length == 0, nullptr, "Heap NewBuffer: length 0 is not allowed");
    // A full heap gives null without an error, as the platform's: callers fall back to a buffer of their own.
    auto buffer = Ref<BufferVk>::Adopt(new BufferVk(*this, m_Context, length));
    // Whether the buffer found room is known only once it is constructed; one that did not is
    // released here.
    return buffer->IsValid() ? Ref<Buffer>(buffer) : nullptr;
}

Ref<Texture> HeapVk::NewTexture(const TextureDescriptor& descriptor)
{
    // The memory type was chosen from the heap's storage mode, so a texture of another mode cannot
    // be served from it.
    KORVA_FAIL_COND_V(descriptor.storage != Storage(), nullptr,
                      "Heap NewTexture: the texture's storage mode %d is not the heap's (%d)",
                      static_cast<int>(descriptor.storage), static_cast<int>(Storage()));
    KORVA_FAIL_COND_V(!m_Device, nullptr, "Heap NewTexture: the heap has no device");
    return MakeTextureVk(*m_Device, m_Context, descriptor, this);
}

PurgeableState HeapVk::SetPurgeableState(PurgeableState state)
{
    // Reading and replacing under one lock gives each concurrent caller the state it actually
    // replaced.
    std::lock_guard lock(m_Mutex);
    const PurgeableState before = m_Purgeable;
    if (state != PurgeableState::KeepCurrent)
        m_Purgeable = state;
    return before;
}
} // namespace metal
