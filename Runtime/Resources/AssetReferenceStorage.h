// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide table of assets that native code holds outside the object graph: instance ID to the number of
// references held. The unused-asset collection counts every object in the table as reachable, so it never
// unloads an asset that such a reference still holds.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/InstanceID.h"

class GenericSlowGarbageCollector;

class AssetReferenceStorage
{
public:
    /// An empty table; registers the root-marking handler with the unused-asset collection.
    AssetReferenceStorage();
    /// Unregisters the handler and frees the table.
    ~AssetReferenceStorage();
    AssetReferenceStorage(const AssetReferenceStorage&) = delete;
    AssetReferenceStorage& operator=(const AssetReferenceStorage&) = delete;

    /// Counts one more reference on `id` (an ID of 0 holds nothing and is ignored). Main thread.
    void Retain(InstanceID id);
    /// Counts one reference less on `id`; at 0 the entry leaves the table. An ID not in the table (0 included)
    /// changes nothing. Main thread.
    void Release(InstanceID id);
    /// The references held on `id`; 0 when it is not in the table.
    int32_t GetReferenceCount(InstanceID id) const;
    size_t GetEntryCount() const { return m_References.size(); }

    /// The collection's root handler: asks `collector` to mark every object of the table, in bucket order. The
    /// collector ignores 0, IDs it does not track and objects already marked. Collecting thread.
    static void MarkRoots(void* userData, GenericSlowGarbageCollector& collector);

private:
    core::hash_map<InstanceID, int32_t> m_References;
};

/// The storage, created by the runtime initialisation list or on first use; any thread may create it.
AssetReferenceStorage& GetAssetReferenceStorage();
