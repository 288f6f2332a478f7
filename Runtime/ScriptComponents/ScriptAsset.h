// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script asset: names a managed script class by assembly, namespace and class name and holds one counted
// reference to that class's shared message method cache. Its text stays empty. The scripting manager lists
// every script asset (sorted instance IDs); the lookups below go from a class to its script and back.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class ScriptAssetCache;

class ScriptAsset : public TextAsset
{
public:
    static constexpr int kSerializeVersion = 5;

    explicit ScriptAsset(MemLabelId label);
    /// Releases the cache when CleanupBeforeDestroy did not run.
    ~ScriptAsset() override;

    const Type* GetType() const override { return TypeOf<ScriptAsset>(); }
    /// Resolves the cache, unless the awake mode has bit 2 set (the threaded awake did it already).
    void AwakeAfterLoad(int32_t awakeMode) override;
    void AwakeAfterLoadThreaded() override;
    /// Releases the cache.
    void CleanupBeforeDestroy() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// Fills a script made at run time: the text, the class it names and the layout hash. Main thread.
    void Init(const core::string& text, const core::string& className, const core::string& nameSpace,
              const core::string& assemblyName, const Hash128& propertiesHash);

    /// Releases the current cache and takes the shared cache of the named class (found through the runtime's
    /// class lookup, nested names written "Outer/Inner"). Does nothing while no assembly is loaded. Main thread, or the
    /// loading thread in AwakeAfterLoadThreaded.
    void RebuildCache();

    /// The cache's class; null without a cache or for a missing class.
    ScriptingClassPtr GetClass() const;
    /// The cache's kind (ScriptType); -1 without a cache.
    int32_t GetScriptType() const;
    /// The current cache (not retained for the caller); null until resolved.
    ScriptAssetCache* GetCache() const { return m_Cache; }
    /// Namespace "." class name; the class name alone with an empty namespace.
    core::string GetScriptFullClassName() const;

    const core::string& GetScriptClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }

    /// The NamedObject fields, then (version 5) "m_ExecutionOrder" (int), "m_PropertiesHash" (Hash128),
    /// "m_ClassName", "m_Namespace" and "m_AssemblyName" (strings). No references.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void ReleaseCache();

    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    ScriptAssetCache* m_Cache; // one counted reference, null until resolved
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
};

template <class TransferFunction> void ScriptAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder");
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash");
    transfer.Transfer(m_ClassName, "m_ClassName");
    transfer.Transfer(m_Namespace, "m_Namespace");
    // Written too, so that a written script asset reads back to the same class.
    transfer.Transfer(m_AssemblyName, "m_AssemblyName");
}

/// A new script asset of the class with a run-time instance ID, listed in the scripting manager and resolved
/// (awake mode 4). Null after an error log for a null class or without a scripting manager. Main thread.
ScriptAsset* CreateScriptAssetForClass(ScriptingClassPtr klass);
/// The first loaded script of the list whose cache class is `klass`; null when none. Main thread.
ScriptAsset* FindScriptAssetForClass(const dynamic_array<PPtr<ScriptAsset>>& scripts, ScriptingClassPtr klass);
/// Without a "." in `text` the first loaded script whose class name equals it; otherwise the text splits at its
/// last "." into namespace and class name, which must both match. Null when none. Main thread.
ScriptAsset* FindScriptAssetByName(const dynamic_array<PPtr<ScriptAsset>>& scripts, const char* text);
/// The script of a class that a scriptable object is created from: its kind must be valid and its class set.
/// Logs an error and returns null otherwise (null class, no script, abstract, not compiled). Main thread.
ScriptAsset* GetScriptAssetForInstantiation(ScriptingClassPtr klass);
