// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Resources/ResourceManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
using VisitedSet = core::hash_map<InstanceID, bool>;

// The class of the object of `id`: the live object's, else the one its file records, without loading it.
const Type* GetClassWithoutLoading(InstanceID id)
{
    // A live object answers for itself and the file record is asked only for the rest. The result
    // can be null, so callers must test it before use.
    if (const Object* object = FindObjectInInstanceIDMap(id))
        return object->GetType();
    PathNamePersistentManager* manager = GetPersistentManager();
    return manager != nullptr ? manager->GetSerializedTypeOfInstanceID(id) : nullptr;
}

// The scripting layer's script asset class, found by name: it is registered above this library. Null when this
// build has none.
const Type* FindScriptAssetType()
{
    return GetTypeRegistry().FindTypeByName("ScriptAsset");
}
} // namespace

ResourceManager::ResourceManager(MemLabelId label) : GlobalGameManager(label), m_DependentAssets(label) {}

ResourceManager::~ResourceManager() = default;

ResourceManager::PathRange ResourceManager::GetPathRange(const core::string& path) const
{
    // Asking for "UI/Icon" searches for "ui/icon", the same form in which AddResource stores its
    // keys.
    return m_Container.equal_range(core::ToLower(path));
}

void ResourceManager::AddResource(const core::string& path, InstanceID object, const dynamic_array<InstanceID>& dependencies)
{
    // A multimap puts a new entry after those with an equal key, so adding a path twice gives two
    // entries in call order.
    m_Container.emplace(core::ToLower(path), PPtr<Object>(object));
    // An object without dependencies gets no record; FindDependency returns null for it, and
    // preloading ends that branch.
    if (dependencies.empty())
        return;
    ResourceManager_Dependency record;
    record.m_Object = PPtr<Object>(object);
    for (InstanceID dependency : dependencies)
        record.m_Dependencies.push_back(PPtr<Object>(dependency));
    m_DependentAssets.push_back(record);
    // FindDependency searches by halving, so the array must be in order again before the next
    // lookup.
    SortDependentAssets();
}

// Counts the entries per file first and then checks each file once, so a missing file gives one
// error and not one per resource.
void ResourceManager::ReportMissingFiles() const
{
    PathNamePersistentManager* persistent = GetPersistentManager();
    if (persistent == nullptr)
        return;
    // Entries per file index; a build stores its resources in a few files.
    dynamic_array<std::pair<int32_t, int>> entriesOfFile(kMemTempAlloc);
    // Held until the function returns, so the file paths in the second loop are read under the
    // same lock as the references.
    PersistentManagerScopedLock lock(*persistent, kLockFileMutex, kLockFlagNone);
    for (const auto& entry : m_Container)
    {
        GlobalFileReference reference;
        // An ID that cannot be traced to a file says nothing about a missing one, so it is not
        // counted.
        if (!persistent->GetRemapper().InstanceIDToGlobalReference(entry.second.GetInstanceID(), &reference))
            continue;
        // Entries in files 3, 5 and 3 give the pairs (3, 2) and (5, 1).
        auto found =
            std::find_if(entriesOfFile.begin(), entriesOfFile.end(),
                         [&reference](const std::pair<int32_t, int>& file) { return file.first == reference.fileIndex; });
        if (found != entriesOfFile.end())
            ++found->second;
        else
            entriesOfFile.push_back({reference.fileIndex, 1});
    }
    for (const auto& [fileIndex, count] : entriesOfFile)
    {
        const core::string path = persistent->ResolvePath(persistent->GetFilePath(fileIndex));
        if (!path.empty() && !IsFileCreated(path))
            KORVA_ERROR("The resource file '%s' is missing: %d resource%s stored in it cannot be loaded", path.c_str(), count,
                        count == 1 ? "" : "s");
    }
}

void ResourceManager::PreloadDependencies(InstanceID id)
{
    KORVA_ASSERT_MAIN_THREAD();
    VisitedSet visited(kMemTempAlloc);
    const Type* scriptAssetType = FindScriptAssetType();
    // A null filter means "load everything" to the recursive call, so without the class this pass
    // is skipped, not run with null.
    if (scriptAssetType != nullptr)
        PreloadDependenciesRecursive(id, scriptAssetType, visited);
    // The second pass needs an empty set: the root was marked in the first, so the walk would
    // return at once and dependencies of other classes would stay unloaded.
    visited.clear();
    PreloadDependenciesRecursive(id, nullptr, visited);
}

void ResourceManager::PreloadDependenciesRecursive(InstanceID id, const Type* onlyType, VisitedSet& visited)
{
    if (visited.contains(id))
        return;
    const ResourceManager_Dependency* dependency = FindDependency(id);
    if (dependency == nullptr)
        return;
    // Marked before the loop so that cycles end: if A needs B and B needs A, the visit to A from B
    // returns at once. Objects without a record are not marked, as their visit ends above anyway.
    visited.insert(id, true);
    // The record stays valid: nothing below changes the dependency array.
    for (const PPtr<Object>& reference : dependency->m_Dependencies)
    {
        const InstanceID dependencyID = reference.GetInstanceID();
        // The returned object is ignored; the call is made for the loading it does.
        if (onlyType == nullptr)
            InstanceIDToObject(dependencyID);
        else if (const Type* type = GetClassWithoutLoading(dependencyID); type != nullptr && type->IsDerivedFrom(onlyType))
            InstanceIDToObject(dependencyID);
        // Visited even when the filter did not load it, because a script asset may sit behind an
        // object of another class: with A needing a material and the material needing a script
        // asset, the first pass still reaches the latter.
        PreloadDependenciesRecursive(dependencyID, onlyType, visited);
    }
}

const ResourceManager_Dependency* ResourceManager::FindDependency(InstanceID id) const
{
    const auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), id,
                                        [](const ResourceManager_Dependency& element, InstanceID key)
                                        { return element.m_Object.GetInstanceID() < key; });
    // lower_bound gives the first record whose ID is not below the key: with records for 4 and 9,
    // a search for 7 lands on 9 and must be rejected.
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != id)
        return nullptr;
    return found;
}

void ResourceManager::SortDependentAssets()
{
    // Must stay the same order as the comparison in FindDependency, ascending by the object's
    // instance ID.
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(),
              [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
              { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

// Each overload ties the shared Transfer template to one transfer kind, so the field order is
// written down once; the type-tree kinds go through TransferObjectAsRoot instead of calling it
// directly.
void ResourceManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void ResourceManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void ResourceManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void ResourceManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void ResourceManager::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

ResourceManager* GetResourceManagerPtr()
{
    // The cast is unchecked and relies on this slot holding a ResourceManager; an empty slot stays
    // null.
    return static_cast<ResourceManager*>(GetManagerFromTable(kManagerResource));
}

ResourceManager& GetResourceManager()
{
    // Dereferences without a test, so code that may run before the global managers are loaded must
    // use GetResourceManagerPtr and check for null.
    return *GetResourceManagerPtr();
}
