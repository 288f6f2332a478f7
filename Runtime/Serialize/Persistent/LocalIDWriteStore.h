// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The object store for writing one file by hand (the data builder, scene tests): it names the objects being
// written by the local IDs the writer gives them in that file; nothing else is persistent or loadable.
#pragma once

#include <map>

#include "Runtime/BaseClasses/PersistentObjectStore.h"

class LocalIDWriteStore : public IPersistentObjectStore
{
public:
    Object* LoadObject(InstanceID) override { return nullptr; }
    Object* FindObjectBeingLoaded(InstanceID) override { return nullptr; }
    Object* FindOrLoadObjectThreaded(InstanceID, int) override { return nullptr; }
    bool IsObjectAvailable(InstanceID) override { return false; }
    void MakeObjectUnpersistent(InstanceID, int) override {}
    /// {0, local ID} for an object listed in `localIDs`, else {0, 0}.
    LocalFileReference InstanceIDToFileReference(InstanceID id) override
    {
        const auto found = localIDs.find(id);
        return found == localIDs.end() ? LocalFileReference() : LocalFileReference{0, found->second};
    }
    InstanceID FileReferenceToInstanceID(const LocalFileReference&) override { return kInstanceIDNone; }
    InstanceID PathAndLocalIDToInstanceID(const char*, int64_t) override { return kInstanceIDNone; }

    std::map<InstanceID, int64_t> localIDs; // instance ID -> local ID in the file being written
};
