// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Resources/AssetReferenceStorage.h"

#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Keeps a reference count per instance ID and offers the counted IDs to the unused-asset
// collection as roots. Retain and Release only edit the table; the constructor registers MarkRoots
// with the storage as its user data, so the collection walks that same table when it gathers
// roots.
RuntimeStatic<AssetReferenceStorage> s_AssetReferenceStorage(kMemAssetReference, "Managers", "AssetReferenceStorage");
} // namespace

AssetReferenceStorage::AssetReferenceStorage() : m_References(kMemAssetReference)
{
    EngineCallbacks::Get().collectUnusedAssetRoots.Register(nullptr, &MarkRoots, this);
}

AssetReferenceStorage::~AssetReferenceStorage()
{
    // Runs before the members are destroyed, so the collection no longer holds a pointer to this
    // storage when the table goes.
    EngineCallbacks::Get().collectUnusedAssetRoots.Unregister(&MarkRoots, this);
}

void AssetReferenceStorage::Retain(InstanceID id)
{
    if (id != kInstanceIDNone)
        ++m_References[id];
}

void AssetReferenceStorage::Release(InstanceID id)
{
    auto entry = m_References.find(id);
    if (entry == m_References.end())
        return;
    // Two Retains need two Releases: the count goes 2, 1, 0 and the entry is erased, which is why
    // MarkRoots can mark by key without reading counts.
    if (--entry->second <= 0)
        m_References.erase(entry);
}

int32_t AssetReferenceStorage::GetReferenceCount(InstanceID id) const
{
    auto entry = m_References.find(id);
    return entry != m_References.end() ? entry->second : 0;
}

void AssetReferenceStorage::MarkRoots(void* userData, GenericSlowGarbageCollector& collector)
{
    const AssetReferenceStorage& storage = *static_cast<const AssetReferenceStorage*>(userData);
    for (const auto& entry : storage.m_References)
        collector.MarkInstanceID(entry.first);
}

AssetReferenceStorage& GetAssetReferenceStorage()
{
    return *s_AssetReferenceStorage.EnsureCreated();
}
