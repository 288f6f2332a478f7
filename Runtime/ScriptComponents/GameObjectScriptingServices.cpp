// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/GameObjectScriptingServices.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectScripting.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Null when there is no script assembly manager, which callers treat as an empty script list.
// Otherwise it points at the manager's list, so it must not be kept beyond the manager's life.
const dynamic_array<PPtr<ScriptAsset>>* ManagerScripts()
{
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    return manager != nullptr ? &manager->GetScripts() : nullptr;
}

class GameObjectScriptingServices final : public IGameObjectScripting
{
public:
    // Null has three causes that the caller cannot tell apart: no manager, no script asset of that
    // name, or an asset whose class is null.
    ScriptingClassPtr FindScriptClassByName(const char* name) override
    {
        const dynamic_array<PPtr<ScriptAsset>>* scripts = ManagerScripts();
        ScriptAsset* script = scripts != nullptr ? FindScriptAssetByName(*scripts, name) : nullptr;
        return script != nullptr ? script->GetClass() : nullptr;
    }

    ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr systemType) override
    {
        return ScriptingClassFromSystemType(systemType);
    }

    ScriptingClassPtr GetClassOfNativeType(const Type* type) override { return GetScriptingClassForNativeType(type); }

    bool IsClassOrSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) override
    {
        // Both classes are checked first, so a null on either side answers false and never reaches
        // the scripting backend.
        return klass != nullptr && parent != nullptr && ScriptingClassIsSubclassOf(klass, parent);
    }

    const char* GetClassName(ScriptingClassPtr klass) override
    {
        const char* name = ScriptingClassGetName(klass);
        return name != nullptr ? name : "";
    }

    const char* GetClassNamespace(ScriptingClassPtr klass) override
    {
        const char* nameSpace = ScriptingClassGetNamespace(klass);
        return nameSpace != nullptr ? nameSpace : "";
    }

    core::string GetClassFullName(ScriptingClassPtr klass) override
    {
        core::string name(GetClassNamespace(klass), kMemString);
        // The dot is added only after a non-empty namespace: KorvaEngine and Canvas give
        // KorvaEngine.Canvas, while a class in the global namespace gives just its name, without a
        // leading dot.
        if (!name.empty())
            name += ".";
        name += GetClassName(klass);
        return name;
    }

    ScriptAsset* FindScriptAssetForClass(ScriptingClassPtr klass) override
    {
        const dynamic_array<PPtr<ScriptAsset>>* scripts = ManagerScripts();
        // The leading :: is required: this member hides the free function of the same name, so an
        // unqualified call would not find it.
        return scripts != nullptr && klass != nullptr ? ::FindScriptAssetForClass(*scripts, klass) : nullptr;
    }

    ScriptAsset* CreateScriptAssetForClass(ScriptingClassPtr klass) override { return ::CreateScriptAssetForClass(klass); }

    ScriptClassCheck CheckScriptClass(ScriptAsset* script) override
    {
        // A null script is treated as a missing one and ends in the default case as not compiled.
        switch (script != nullptr ? script->GetScriptType() : kScriptTypeMissing)
        {
        case kScriptTypeBehaviour:
            return kScriptClassIsBehaviour;
        case kScriptTypeInterface:
            return kScriptClassIsInterface;
        case kScriptTypeAbstract:
            return kScriptClassIsAbstract;
        case kScriptTypeGeneric:
            return kScriptClassIsGeneric;
        // A scriptable object is a valid script type but cannot be a component, so it gets the
        // same answer as a class with an unrelated base.
        case kScriptTypeScriptableObject:
        case kScriptTypeNotDerived:
            return kScriptClassNotDerivedFromBehaviour;
        default: // not resolved yet, no class, missing script
            return kScriptClassNotCompiled;
        }
    }

    const char* GetScriptClassName(ScriptAsset* script) override
    {
        return script != nullptr ? script->GetScriptClassName().c_str() : "";
    }

    ScriptingClassPtr GetDisallowMultipleClass(ScriptingClassPtr klass) override
    {
        return GetManagedAttributeManager().GetParentTypeDisallowingMultipleInclusion(klass);
    }

    // Appends to `out` without clearing it, one entry per element of the attribute manager's
    // array, in array order. Duplicates are kept.
    void GetRequiredComponentClasses(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) override
    {
        ScriptingArrayPtr types = GetManagedAttributeManager().GetRequiredComponents(klass);
        const uint32_t count = ScriptingArrayLength(types);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The array holds references to System.Type objects, so the element size is that of an
            // object pointer, and each element still has to be converted to its class.
            ScriptingObjectPtr type =
                *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementAddress(types, i, sizeof(ScriptingObjectPtr)));
            out.push_back(ScriptingClassFromSystemType(type));
        }
    }

    ScriptingClassPtr GetComponentScriptClass(const Component& scriptComponent) override
    {
        if (!scriptComponent.Is<ScriptBehaviour>())
            return nullptr;
        const ScriptBehaviour& behaviour = static_cast<const ScriptBehaviour&>(scriptComponent);
        // A behaviour without a managed instance reports null, even if its class is known.
        return behaviour.GetInstance() != nullptr ? behaviour.GetClass() : nullptr;
    }

    bool AttachScript(Component& scriptComponent, ScriptAsset* script, ScriptingClassPtr klass) override
    {
        if (!scriptComponent.Is<ScriptBehaviour>())
        {
            KORVA_ERROR("A script can only be attached to a script component.");
            return false;
        }
        // The ID is read before the script is set because the component may no longer exist
        // afterwards.
        const InstanceID id = scriptComponent.GetInstanceID();
        ScriptBehaviour& behaviour = static_cast<ScriptBehaviour&>(scriptComponent);
        // The script asset takes precedence; `klass` is used only when no asset is given.
        if (script != nullptr)
            behaviour.SetScript(script->GetInstanceID());
        else
            behaviour.SetScriptClass(klass);
        // Looks the component up by ID instead of touching the reference, which may be dangling by
        // now. False means that it did not survive the attachment.
        return FindObjectInInstanceIDMap(id) != nullptr;
    }

    bool IsScriptComponentBeingDestroyed(const Component& scriptComponent) override
    {
        return scriptComponent.Is<ScriptBehaviour>() && static_cast<const ScriptBehaviour&>(scriptComponent).IsDestroying();
    }

    ScriptingObjectPtr GetOrCreateWrapper(Object& object) override { return GetOrCreateScriptingWrapper(&object); }
};

// The class has no data members, so one static instance serves all callers. Its address also
// identifies the installed implementation on removal.
GameObjectScriptingServices s_Services;
} // namespace

void InstallGameObjectScripting()
{
    KORVA_ASSERT_MAIN_THREAD();
    SetGameObjectScripting(&s_Services);
}

void RemoveGameObjectScripting()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Another implementation installed in the meantime is left in place, and a second removal does
    // nothing.
    if (GetGameObjectScripting() == &s_Services)
        SetGameObjectScripting(nullptr);
}
