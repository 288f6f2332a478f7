// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Binding.h"

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"

namespace KorvaEngine
{

void* ResolveBindingFunction(std::atomic<void*>& slot, const char* fullName)
{
    void* function = slot.load(std::memory_order_acquire);
    if (function != nullptr)
        return function;
    function = VelmirLookupInternalCall(fullName);
    if (function == nullptr)
        VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "MissingMethodException", fullName));
    slot.store(function, std::memory_order_release);
    return function;
}
} // namespace KorvaEngine
