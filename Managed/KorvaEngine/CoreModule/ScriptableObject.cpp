// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"

namespace KorvaEngine
{
// Gives script-defined objects their native side in two ways: Construct passes an existing wrapper
// to the engine, while CreateInstance passes only a type and returns the wrapper it gets back,
// without calling Construct itself.
void ScriptableObject::Construct()
{
    static Binding<void(ScriptableObject*)> s_CreateScriptableObject(
        "KorvaEngine.ScriptableObject::CreateScriptableObject(KorvaEngine.ScriptableObject)");
    s_CreateScriptableObject(this);
}

ScriptableObject* ScriptableObject::CreateInstance(VelmirObject* type)
{
    static Binding<ScriptableObject*(VelmirObject*)> s_Create(
        "KorvaEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type)");
    return s_Create(type);
}
} // namespace KorvaEngine
