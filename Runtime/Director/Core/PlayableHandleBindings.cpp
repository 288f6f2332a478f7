// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Director/Core/PlayableHandleBindings.h"

#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// The managed value {node, version, padding} has the native handle's layout.
bool PlayableHandle_IsValid(const HPlayable* handle)
{
    // A null address counts as an invalid handle and does not raise.
    return handle != nullptr && handle->IsValid();
}

ScriptingObjectPtr PlayableHandle_GetPlayableType(const HPlayable* handle)
{
    // A null address, a stale handle and a node without a target all end up as null here and raise
    // the same exception.
    Playable* playable = handle != nullptr ? handle->Resolve() : nullptr;
    if (playable == nullptr)
        RaiseScriptingException("System", "InvalidOperationException", "This PlayableHandle is not valid");
    return ScriptingClassGetSystemType(playable->GetPlayableType());
}
} // namespace

int CheckPlayableHandle(const HPlayable& handle, bool allowNull)
{
    if (handle.IsValid())
        return 1;
    // Only the exact pair {null, 0xFFFFFFFF} counts as the null handle. A zeroed value {null, 0}
    // differs in its version, so it gets the message for a playable that was never created.
    if (!(handle == HPlayable::Null()))
        RaiseScriptingException("System", "InvalidOperationException",
                                "The Playable is invalid. It has either been Disposed or was never created.");
    if (!allowNull)
        RaiseScriptingException("System", "ArgumentNullException", "The Playable is null.");
    // Also reached by a permitted null handle, so with allowNull a result of 1 does not promise
    // that Resolve gives a playable.
    return 1;
}

void RegisterPlayableHandleBindings()
{
    RegisterBinding("KorvaEngine.Playables.PlayableHandle::IsValid_Injected",
                    reinterpret_cast<const void*>(&PlayableHandle_IsValid));
    RegisterBinding("KorvaEngine.Playables.PlayableHandle::GetPlayableType_Injected",
                    reinterpret_cast<const void*>(&PlayableHandle_GetPlayableType));
}
