// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptAsset.h"

#include <cstring>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Bit of the awake mode that says the threaded awake has resolved the cache already.
constexpr int32_t kAwakeModeThreadedBit = 2;

bool HasLoadedAssembly(const ScriptAssemblyManager* manager)
{
    if (manager == nullptr)
        return false;
    for (ScriptingImagePtr image : manager->GetAssemblyImages())
        if (image != nullptr)
            return true;
    return false;
}

// The loaded script asset of a listed ID, or null (nothing is loaded from files here).
ScriptAsset* LoadedScript(PPtr<ScriptAsset> reference)
{
    Object* object = FindObjectInInstanceIDMap(reference.GetInstanceID());
    return object != nullptr && object->Is<ScriptAsset>() ? static_cast<ScriptAsset*>(object) : nullptr;
}

// The class name a script stores: nested classes as their outer classes' names and their own joined by "/".
core::string StoredClassName(ScriptingClassPtr klass)
{
    core::string name(ScriptingClassGetName(klass), kMemString);
    for (ScriptingClassPtr outer = ScriptingClassGetDeclaringType(klass); outer != nullptr;
         outer = ScriptingClassGetDeclaringType(outer))
        name = core::string(ScriptingClassGetName(outer), kMemString) + "/" + name;
    return name;
}

// The namespace of the outermost class.
const char* StoredNamespace(ScriptingClassPtr klass)
{
    ScriptingClassPtr outermost = klass;
    while (ScriptingClassGetDeclaringType(outermost) != nullptr)
        outermost = ScriptingClassGetDeclaringType(outermost);
    const char* nameSpace = ScriptingClassGetNamespace(outermost);
    return nameSpace != nullptr ? nameSpace : "";
}

core::string ClassFullName(ScriptingClassPtr klass)
{
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    core::string name(kMemTempAlloc);
    if (nameSpace != nullptr && nameSpace[0] != '\0')
    {
        name = nameSpace;
        name += ".";
    }
    name += ScriptingClassGetName(klass);
    return name;
}
} // namespace

ScriptAsset::ScriptAsset(MemLabelId label)
    : TextAsset(label), m_ExecutionOrder(0), m_PropertiesHash(), m_Cache(nullptr), m_ClassName(kMemString),
      m_Namespace(kMemString), m_AssemblyName(kMemString)
{
}

ScriptAsset::~ScriptAsset()
{
    ReleaseCache();
}

void ScriptAsset::AwakeAfterLoad(int32_t awakeMode)
{
    TextAsset::AwakeAfterLoad(awakeMode);
    if ((awakeMode & kAwakeModeThreadedBit) == 0)
        RebuildCache();
}

void ScriptAsset::AwakeAfterLoadThreaded()
{
    TextAsset::AwakeAfterLoadThreaded();
    RebuildCache();
}

void ScriptAsset::CleanupBeforeDestroy()
{
    ReleaseCache();
    TextAsset::CleanupBeforeDestroy();
}

void ScriptAsset::ReleaseCache()
{
    ScriptAssetCache* cache = m_Cache;
    m_Cache = nullptr;
    ScriptAssetCache::Release(cache);
}

void ScriptAsset::Init(const core::string& text, const core::string& className, const core::string& nameSpace,
                       const core::string& assemblyName, const Hash128& propertiesHash)
{
    KORVA_ASSERT_MAIN_THREAD();
    SetText(text);
    m_ClassName.assign(className.c_str(), className.size());
    m_Namespace.assign(nameSpace.c_str(), nameSpace.size());
    m_AssemblyName.assign(assemblyName.c_str(), assemblyName.size());
    m_PropertiesHash = propertiesHash;
}

void ScriptAsset::RebuildCache()
{
    if (!HasLoadedAssembly(GetScriptAssemblyManagerPtr()))
        return;
    ScriptingClassPtr klass = OptionalScriptingClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    ReleaseCache();
    m_Cache = GetOrCreateScriptAssetCache(klass, m_ExecutionOrder);
}

ScriptingClassPtr ScriptAsset::GetClass() const
{
    return m_Cache != nullptr ? m_Cache->GetClass() : nullptr;
}

int32_t ScriptAsset::GetScriptType() const
{
    return m_Cache != nullptr ? m_Cache->GetScriptType() : kScriptTypeNotInitialized;
}

core::string ScriptAsset::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    core::string name(m_Namespace, kMemString);
    name += ".";
    name += m_ClassName;
    return name;
}

void ScriptAsset::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptAsset::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptAsset::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptAsset::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void ScriptAsset::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

ScriptAsset* CreateScriptAssetForClass(ScriptingClassPtr klass)
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_FAIL_COND_V(klass == nullptr, nullptr, "A script asset can not be created for a null class.");
    ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    KORVA_FAIL_COND_V(manager == nullptr, nullptr, "A script asset for '%s' can not be created before the scripting manager.",
                      ScriptingClassGetName(klass));
    ScriptAsset* script = static_cast<ScriptAsset*>(
        Object::CreateByType(TypeOf<ScriptAsset>(), TypeOf<ScriptAsset>(), 0, kMemTextAsset, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    // The file name under which the manager loaded the class's assembly, so the lookup finds it again.
    core::string assemblyName = manager->GetAssemblyName(manager->GetAssemblyIndex(ScriptingClassGetImage(klass)));
    if (assemblyName.empty() && ScriptingClassGetAssemblyName(klass) != nullptr)
        assemblyName = ScriptingClassGetAssemblyName(klass);
    script->Init(core::string(kMemTempAlloc), StoredClassName(klass), core::string(StoredNamespace(klass), kMemTempAlloc),
                 assemblyName, Hash128());
    manager->AddScript(PPtr<ScriptAsset>(script));
    script->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
    return script;
}

ScriptAsset* FindScriptAssetForClass(const dynamic_array<PPtr<ScriptAsset>>& scripts, ScriptingClassPtr klass)
{
    KORVA_ASSERT_MAIN_THREAD();
    for (PPtr<ScriptAsset> reference : scripts)
    {
        ScriptAsset* script = LoadedScript(reference);
        if (script != nullptr && script->GetCache() != nullptr && script->GetClass() == klass)
            return script;
    }
    return nullptr;
}

ScriptAsset* FindScriptAssetByName(const dynamic_array<PPtr<ScriptAsset>>& scripts, const char* text)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (text == nullptr)
        return nullptr;
    const char* lastDot = std::strrchr(text, '.');
    const core::string nameSpace(text, lastDot != nullptr ? static_cast<size_t>(lastDot - text) : 0, kMemTempAlloc);
    const char* className = lastDot != nullptr ? lastDot + 1 : text;
    for (PPtr<ScriptAsset> reference : scripts)
    {
        ScriptAsset* script = LoadedScript(reference);
        if (script == nullptr || script->GetScriptClassName() != className)
            continue;
        if (lastDot == nullptr || script->GetNameSpace() == nameSpace)
            return script;
    }
    return nullptr;
}

ScriptAsset* GetScriptAssetForInstantiation(ScriptingClassPtr klass)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (klass == nullptr)
    {
        KORVA_ERROR("Instance couldn't be created because type was null.");
        return nullptr;
    }
    const ScriptAssemblyManager* manager = GetScriptAssemblyManagerPtr();
    ScriptAsset* script = manager != nullptr ? FindScriptAssetForClass(manager->GetScripts(), klass) : nullptr;
    const int32_t type = script != nullptr ? script->GetScriptType() : kScriptTypeNotInitialized;
    const core::string name = ClassFullName(klass);
    if (type == kScriptTypeAbstract)
    {
        KORVA_ERROR("Can not create instance of abstract class '%s'.", name.c_str());
        return nullptr;
    }
    if (script == nullptr || !IsValidScriptType(type))
    {
        KORVA_ERROR("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                    name.c_str());
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        KORVA_ERROR("Instance of %s couldn't be created. All script needs to successfully compile first!", name.c_str());
        return nullptr;
    }
    return script;
}
