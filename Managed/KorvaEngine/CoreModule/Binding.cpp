// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Binding.h"

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"

namespace KorvaEngine
{

namespace
{
// Wrappers resolved in an earlier generation look their names up again; 0 is no wrapper's.
std::atomic<uint32_t> s_BindingGeneration{1};
} // namespace

void* ResolveBindingFunction(std::atomic<void*>& slot, std::atomic<uint32_t>& generation, const char* fullName)
{
    // Read once, before the lookup, so the pointer is stamped with the generation in which its
    // search began; if the counter moved on meanwhile, the next call would search again.
    const uint32_t current = s_BindingGeneration.load(std::memory_order_acquire);
    void* function = slot.load(std::memory_order_acquire);
    // A new wrapper fails on its null slot; one resolved earlier keeps its old pointer and is told
    // apart only by its generation.
    if (function != nullptr && generation.load(std::memory_order_acquire) == current)
        return function;
    function = VelmirLookupInternalCall(fullName);
    if (function == nullptr)
        VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "MissingMethodException", fullName));
    slot.store(function, std::memory_order_release);
    generation.store(current, std::memory_order_release);
    return function;
}

void ForgetResolvedBindings()
{
    // Wrappers stamped 1 stop matching once the counter reads 2, so no list of them is needed.
    s_BindingGeneration.fetch_add(1, std::memory_order_acq_rel);
}
} // namespace KorvaEngine
