// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/EngineCallbacks.h"

#include <cstddef>
#include <new>

#include "Runtime/Utilities/RuntimeInitCleanup.h"

// Every array has the same layout whatever its signature, so member n sits at n array sizes.
constexpr size_t kCallbackArraySize = sizeof(CallbackArray<>);
static_assert(sizeof(CallbackArray<int, AwakeAfterLoadQueue&, int>) == kCallbackArraySize);
static_assert(sizeof(EngineCallbacks) == 66 * kCallbackArraySize);
static_assert(offsetof(EngineCallbacks, unused13) == 13 * kCallbackArraySize);
static_assert(offsetof(EngineCallbacks, unused20) == 20 * kCallbackArraySize);
static_assert(offsetof(EngineCallbacks, scriptingDomainReady) == 27 * kCallbackArraySize);
static_assert(offsetof(EngineCallbacks, lowMemory) == 35 * kCallbackArraySize);
static_assert(offsetof(EngineCallbacks, rendererTypeEvent) == 46 * kCallbackArraySize);
static_assert(offsetof(EngineCallbacks, logMessage) == 59 * kCallbackArraySize);
static_assert(offsetof(EngineCallbacks, lightProbesChanged) == 63 * kCallbackArraySize);
static_assert(offsetof(EngineCallbacks, gfxDeviceEvent) == 65 * kCallbackArraySize);

namespace
{
constinit EngineCallbacks s_EngineCallbacks;

// Rebuilt in place: the record is far too large for a temporary on the stack.
void ClearEngineCallbacks(void*)
{
    new (&s_EngineCallbacks) EngineCallbacks;
}

RuntimeInitCleanupRegistration s_EngineCallbacksCleanup(nullptr, ClearEngineCallbacks);
} // namespace

EngineCallbacks& EngineCallbacks::Get()
{
    return s_EngineCallbacks;
}
