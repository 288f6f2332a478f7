// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirDispatchCache.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
// A direct-mapped table: a pair that collides with another simply replaces it.
constexpr size_t kSlotCount = 256;

struct DispatchSlot
{
    const VelmirClass* klass = nullptr;
    const VelmirMethod* method = nullptr;
    const VelmirMethod* target = nullptr;
    uint64_t generation = 0; // the metadata generation the target was resolved in; 0: empty
};

// Starts above every slot's 0; bumped by each change to the metadata.
std::atomic<uint64_t> s_Generation{1};
// Made on a thread's first dispatch: most threads never run script code.
thread_local std::unique_ptr<DispatchSlot[]> t_Slots;

size_t SlotIndex(const VelmirClass* klass, const VelmirMethod* method)
{
    const uint64_t key = reinterpret_cast<uintptr_t>(klass) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(method);
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 56) & (kSlotCount - 1);
}
} // namespace

const VelmirMethod* VelmirDispatchCacheLookup(const VelmirClass* klass, const VelmirMethod* method,
                                              VelmirDispatchResolver resolve)
{
    // Read before resolving: a change made while this thread resolves leaves the entry stale, not wrong.
    const uint64_t generation = s_Generation.load(std::memory_order_acquire);
    if (t_Slots == nullptr)
        t_Slots = std::make_unique<DispatchSlot[]>(kSlotCount);
    DispatchSlot& slot = t_Slots[SlotIndex(klass, method)];
    if (slot.generation == generation && slot.klass == klass && slot.method == method)
        return slot.target;
    const VelmirMethod* target = resolve(klass, method);
    slot = DispatchSlot{klass, method, target, generation};
    return target;
}

void VelmirDispatchCacheInvalidate()
{
    s_Generation.fetch_add(1, std::memory_order_acq_rel);
}
