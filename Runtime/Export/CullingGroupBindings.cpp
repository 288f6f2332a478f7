// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/CullingGroupBindings.h"

#include "Runtime/Camera/CullingGroup/CullingGroup.h"
#include "Runtime/Export/NativeRelease/NativeObjectRelease.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Main thread (Dispose is called there by contract).
void DisposeInternal(ScriptingObjectPtr self)
{
    DisposeCullingGroup(&ScriptingGetNativeSelf<CullingGroup>(self));
}

// The finalizer's call: the group leaves the culling system's list on the main thread, not here.
void FinalizerFailure(ScriptingObjectPtr self)
{
    FinalizeUndisposedCullingGroup(&ScriptingGetNativeSelf<CullingGroup>(self));
}
} // namespace

void RegisterCullingGroupBindings()
{
    RegisterBinding("KorvaEngine.CullingGroup::DisposeInternal", reinterpret_cast<const void*>(&DisposeInternal));
    RegisterBinding("KorvaEngine.CullingGroup::FinalizerFailure", reinterpret_cast<const void*>(&FinalizerFailure));
}
