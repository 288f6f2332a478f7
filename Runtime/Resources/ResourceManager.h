// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The project-wide manager of the assets scripts load by path: for every loadable path the objects stored
// under it, and for every such object the objects it needs loaded with it. A global manager (manager-table
// slot 12) read once from the global managers file at start-up and only read afterwards. Main thread.
#pragma once

#include <cstring>
#include <map>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

// One object with the objects it depends on.
struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

// Container keys compare byte-wise as unsigned bytes over the common length, the shorter key first.
struct ResourcePathLess
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        const int result = common != 0 ? std::memcmp(a.c_str(), b.c_str(), common) : 0;
        return result != 0 ? result < 0 : a.size() < b.size();
    }
};

// The container's nodes live under the Resource label.
template <typename T> struct ResourceAllocator
{
    using value_type = T;
    ResourceAllocator() = default;
    template <typename U> ResourceAllocator(const ResourceAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemResource, count * sizeof(T), alignof(T))); }
    void deallocate(T* pointer, size_t) { KORVA_FREE(kMemResource, pointer); }
    template <typename U> bool operator==(const ResourceAllocator<U>&) const { return true; }
};

// Several entries may share a path; entries with equal paths keep the order in which they were read.
using ResourceContainer =
    std::multimap<core::string, PPtr<Object>, ResourcePathLess, ResourceAllocator<std::pair<const core::string, PPtr<Object>>>>;

// Stored as a map ("Array" of "pair" with "first" and "second"). The remapping kind visits only the references:
// the keys are paths and hold none, and leaving them alone keeps equal keys in their stored order.
template <> struct SerializeTraits<ResourceContainer>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString()
    {
        static const char* const name = CommonTypeName("map");
        return name;
    }
    template <class TransferFunction> static void Transfer(ResourceContainer& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsRemapping())
        {
            for (auto& entry : data)
                transfer.Transfer(entry.second, "second");
        }
        else
        {
            transfer.TransferSTLStyleMap(data, kNoMetaFlags);
            transfer.Align();
        }
    }
};

class ResourceManager : public GlobalGameManager
{
public:
    using PathRange = std::pair<ResourceContainer::const_iterator, ResourceContainer::const_iterator>;

    /// An empty manager; the dependency array lives under `label`, the container's nodes under Resource.
    explicit ResourceManager(MemLabelId label);
    /// Frees the container's nodes and the dependency arrays.
    ~ResourceManager() override;

    const Type* GetType() const override { return TypeOf<ResourceManager>(); }
    /// The manager only lists other objects: dependency tracking need not follow it.
    bool SkipsDependencyTracking() const override { return true; }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// The manager bases' part, "m_Container" and "m_DependentAssets". Both reads end by sorting the dependency
    /// array by object instance ID.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// The entries stored under the ASCII lower-cased `path`, in stored order; empty when there are none. A key
    /// holding upper-case letters is never found. No log. Main thread.
    PathRange GetPathRange(const core::string& path) const;
    /// Loads the objects the object `id` depends on, transitively: first every ScriptAsset among them, then all
    /// the others. An object without a dependency record ends its branch silently. Main thread.
    void PreloadDependencies(InstanceID id);

    /// Logs one error per file that container entries are stored in and that does not exist (after the persistent
    /// manager's path remapping), with the number of entries lost: without it a missing file shows only as null
    /// script loads. Main thread, once the managers are loaded.
    void ReportMissingFiles() const;

    const ResourceContainer& GetContainer() const { return m_Container; }
    /// Adds an entry under the ASCII lower-cased `path` and, when `dependencies` is not empty, the object's
    /// dependency record (kept sorted). For the tools that write the manager. Main thread.
    void AddResource(const core::string& path, InstanceID object, const dynamic_array<InstanceID>& dependencies);
    /// Sorted by ascending m_Object instance ID after every read.
    const dynamic_array<ResourceManager_Dependency>& GetDependentAssets() const { return m_DependentAssets; }

private:
    void SortDependentAssets();
    const ResourceManager_Dependency* FindDependency(InstanceID id) const;
    /// One visit of a pass: loads the dependencies of `onlyType` (every dependency when null), then visits them.
    void PreloadDependenciesRecursive(InstanceID id, const Type* onlyType, core::hash_map<InstanceID, bool>& visited);

    dynamic_array<ResourceManager_Dependency> m_DependentAssets;
    ResourceContainer m_Container;
};

/// The resource manager of the manager table, or null before the global managers are loaded. Main thread.
ResourceManager* GetResourceManagerPtr();
/// The resource manager of the manager table; present once start-up has loaded the global managers. Main thread.
ResourceManager& GetResourceManager();

template <class TransferFunction> void ResourceManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::IsReading())
        SortDependentAssets();
}
