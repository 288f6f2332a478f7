// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/GradientBindings.h"

#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
void* GradientInit()
{
    // The pointer is returned untyped; the managed object keeps it, and Cleanup gets it back from
    // there.
    return Gradient_Bindings::Init();
}

void GradientCleanup(ScriptingObjectPtr self)
{
    // The native pointer is read from self and cast back to the type that Init created.
    Gradient_Bindings::Cleanup(static_cast<Gradient*>(ScriptingGetNativePointerSelf(self)));
}

// A new binding needs just a row here, as RegisterGradientBindings passes the whole table.
const ScriptingBinding kGradientBindings[] = {
    {"KorvaEngine.Gradient::Init", reinterpret_cast<const void*>(&GradientInit)},
    {"KorvaEngine.Gradient::Cleanup", reinterpret_cast<const void*>(&GradientCleanup)},
};
} // namespace

void RegisterGradientBindings()
{
    RegisterBindings(kGradientBindings);
}
