// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scripting manager: the global manager (slot 5 of the manager table) that owns the loaded script
// assemblies. When the global managers are loaded it opens the assemblies of its serialized list, sets up the
// class tables, maps every native engine type to its managed class and back, and installs the log's managed
// stack-trace provider. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/ScriptComponents/ScriptingManager.h"
#include "Runtime/Utilities/HashMap.h"

// XXH32 of the text with the seed of the assembly name index.
struct AssemblyNameHash
{
    uint32_t operator()(const core::string& name) const;
};

class ScriptAssemblyManager : public ScriptingManager
{
public:
    /// Stores itself in the manager table's slot 5.
    explicit ScriptAssemblyManager(MemLabelId label);
    /// Removes the stack-trace provider, tears down the class tables, frees the name index.
    ~ScriptAssemblyManager() override;

    /// Runs once, after the serialized fields were read and the runtime is up: opens the assemblies, calls the
    /// managed start-up hooks, sets up the class tables, builds the class maps, installs the stack-trace
    /// provider and announces the domain as ready.
    void AwakeAfterLoad(int32_t awakeMode) override;
    const Type* GetType() const override { return TypeOf<ScriptAssemblyManager>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// The class of that namespace and name in the named assembly: "mscorlib.dll" is the base library; other
    /// names go through the name index (stored name or bare name). A class missing from the first assembly of
    /// the list is also searched in the loaded assemblies flagged for the fallback search. Null when absent; no
    /// message.
    ScriptingClassPtr FindClass(const char* assemblyFileName, const char* nameSpace, const char* name) const;
    /// The image of the first loaded assembly whose stored name is exactly `assemblyFileName`; null when none.
    ScriptingImagePtr FindLoadedAssemblyImage(const char* assemblyFileName) const;
    /// The assembly name at `index` when the index is valid and its image loaded, else the empty string.
    core::string GetAssemblyName(int index) const;
    /// The index of `image` among the loaded images; -1 when absent.
    int GetAssemblyIndex(ScriptingImagePtr image) const;

    /// A new object of the class without running a constructor; null for a null class or when the allocation
    /// fails.
    ScriptingObjectPtr InstantiateObject(ScriptingClassPtr klass) const;

    /// Opens every named assembly in the current domain; images[i] stays null where it does not open, and
    /// each loaded one is entered in the name index under its stored name and its bare name.
    void LoadAssemblies();
    /// Rebuilds both class maps from the type registry and the loaded assemblies.
    void RebuildClassMaps();

private:
    core::hash_map<core::string, int32_t, AssemblyNameHash> m_AssemblyIndexByName;
};

/// The scripting manager; it must exist. Main thread.
ScriptAssemblyManager& GetScriptAssemblyManager();
/// The scripting manager, or null before the global managers are loaded. Main thread.
ScriptAssemblyManager* GetScriptAssemblyManagerPtr();
