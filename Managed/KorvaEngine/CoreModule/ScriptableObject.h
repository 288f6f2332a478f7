// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.ScriptableObject: the base of script-defined engine objects that are not components. It is the
// one engine object class whose managed constructor makes the native object: the constructor hands the new
// wrapper to the engine, which creates the native object and binds it. It adds no field.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Object.h"

namespace KorvaEngine
{
struct ScriptableObject : Object
{
    /// The constructor's body: asks the engine to create and bind the native object.
    void Construct();
    /// A new scriptable object of the script class `type` (its creation messages sent); null for a null type.
    static ScriptableObject* CreateInstance(VelmirObject* type);
};
static_assert(sizeof(ScriptableObject) == sizeof(Object));
} // namespace KorvaEngine
