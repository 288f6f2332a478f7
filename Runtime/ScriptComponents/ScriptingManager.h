// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The state of the scripting manager that its serialized form and the class maps share: the script assets of
// the build, the assembly list with one image per assembly, the common class table and the maps between
// native engine types and their managed classes. ScriptAssemblyManager is the one concrete manager.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class ScriptAsset;
class ScriptAssetCache;

// The reverse class map: the native type whose own managed class is `klass`.
struct NativeTypeForClass
{
    ScriptingClassPtr klass;
    const Type* nativeType;
};

// Nodes of the script cache map live under the ScriptManager label.
template <typename T> struct ScriptCacheMapAllocator
{
    using value_type = T;

    ScriptCacheMapAllocator() = default;
    template <typename U> ScriptCacheMapAllocator(const ScriptCacheMapAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemScriptManager, count * sizeof(T), alignof(T))); }
    void deallocate(T* pointer, size_t) { KORVA_FREE(kMemScriptManager, pointer); }

    template <typename U> bool operator==(const ScriptCacheMapAllocator<U>&) const { return true; }
};

class ScriptingManager : public GlobalGameManager
{
public:
    static constexpr int kSerializeVersion = 3;
    // Bits of an m_AssemblyTypes word that put the assembly into the fallback search of FindClass.
    static constexpr int32_t kFallbackSearchAssemblyMask = 6;

    explicit ScriptingManager(MemLabelId label);
    ~ScriptingManager() override;

    /// The script assets of the build, sorted by instance ID without duplicates.
    const dynamic_array<PPtr<ScriptAsset>>& GetScripts() const { return m_Scripts; }
    /// Assembly file names in the order of the serialized list.
    const dynamic_array<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    const dynamic_array<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    /// One image per assembly name, null where the assembly did not open; empty before the assemblies load.
    const dynamic_array<ScriptingImagePtr>& GetAssemblyImages() const { return m_Images; }
    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }

    /// Replaces the serialized lists (as a load would); the images are not touched. Main thread.
    void SetAssemblyList(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types);
    /// Adds a script asset reference unless it is listed already; keeps the list sorted. Main thread.
    void AddScript(PPtr<ScriptAsset> script);

    /// The managed class of the native type's runtime type index: its own or its nearest base's; null when
    /// none or before the class maps are built. Any thread after start-up.
    ScriptingClassPtr GetClassForNativeType(const Type* type) const;
    /// The same by runtime type index; null outside the map.
    ScriptingClassPtr GetClassForRuntimeTypeIndex(uint32_t runtimeTypeIndex) const;
    /// The native type whose own managed class is `klass`; null when none (binary search).
    const Type* GetNativeTypeForClass(ScriptingClassPtr klass) const;
    /// The reverse map, sorted by class address, one entry per class.
    const dynamic_array<NativeTypeForClass>& GetNativeTypesByClass() const { return m_NativeTypesByClass; }

    // The script cache map is written by the loading thread (ScriptAsset::RebuildCache while a script asset
    // awakes after a threaded load) while the main thread reads and erases it: every map operation below holds
    // the map's lock, and caches are released after it is dropped.

    /// The cache map's entry of the class, retained for the caller (who releases it); null when none. Any thread.
    ScriptAssetCache* FindScriptCache(ScriptingClassPtr klass) const;
    /// Stores the cache under its class key unless a non-null cache is stored there; the map's reference is the
    /// one the cache was built with. True when the map now holds this cache. Any thread (the loading thread
    /// through ScriptAsset::RebuildCache).
    bool InsertScriptCache(ScriptAssetCache* cache);
    /// Erases the entry of the key when only the map holds its cache (count below 2) and releases that cache.
    /// Main thread.
    void RemoveUnusedScriptCache(uint64_t classKey);
    /// The number of entries in the map. Any thread.
    size_t GetScriptCacheCount() const;

    /// "m_Scripts" as a "set" of "PPtr<ScriptAsset>", "m_AssemblyNames" as a "vector" of "string",
    /// "m_AssemblyTypes" as a "vector" of "int" (class version 3). Remapping visits every script reference.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    using ScriptCacheMap = std::map<uint64_t, ScriptAssetCache*, std::less<uint64_t>,
                                    ScriptCacheMapAllocator<std::pair<const uint64_t, ScriptAssetCache*>>>;

    /// Empties the map and drops its reference of every cache; users still holding one keep their cache alive.
    /// Runs first in the manager's destruction.
    void ReleaseScriptCaches();

    dynamic_array<PPtr<ScriptAsset>> m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    dynamic_array<ScriptingClassPtr> m_ClassesByNativeType; // index: runtime type index
    ScriptCacheMap m_ScriptCaches;                          // by class key; one counted reference per cache
    mutable Mutex m_ScriptCachesMutex;                      // guards m_ScriptCaches
    dynamic_array<NativeTypeForClass> m_NativeTypesByClass;
    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    dynamic_array<ScriptingImagePtr> m_Images; // index-aligned with m_AssemblyNames

private:
    void SortScripts();
};

template <class TransferFunction> void ScriptingManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.TransferWithTypeString(m_Scripts, "m_Scripts", CommonTypeName("set"));
    if constexpr (TransferFunction::IsRemapping())
    {
        if (transfer.IsWritingBack())
            SortScripts();
        return;
    }
    if constexpr (TransferFunction::IsReading())
        SortScripts();
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
}
