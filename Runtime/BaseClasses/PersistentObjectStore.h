// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the object model asks of the persistent manager: loading objects of serialized files by instance ID
// and translating references between instance IDs and file references. The serialization layer sits above
// the object model, so its persistent manager installs itself here when it is created; until then (and in
// the object model's own tests) no object is persistent, nothing loads and references have no file form.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/InstanceID.h"

class Object;
struct Type;

// A reference as a serialized file stores it: 0 names the file itself, N its external reference N.
struct LocalFileReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0; // the object's local ID in that file
};

class IPersistentObjectStore
{
public:
    /// Reads, registers and awakens the object of a positive ID; null when no file provides it.
    virtual Object* LoadObject(InstanceID id) = 0;
    /// The object of that ID that the loading thread created but has not registered yet, or null.
    virtual Object* FindObjectBeingLoaded(InstanceID id) = 0;
    /// The object from the instance-ID map, else loaded on the calling (loading) thread; `heldLocks` says which
    /// of the manager's locks the caller already holds.
    virtual Object* FindOrLoadObjectThreaded(InstanceID id, int heldLocks) = 0;
    /// True when a known serialized file lists that object with a concrete class.
    virtual bool IsObjectAvailable(InstanceID id) = 0;
    /// Forgets that the object belongs to a serialized file and clears its persistent bit.
    virtual void MakeObjectUnpersistent(InstanceID id, int mode) = 0;
    /// The file reference of an ID relative to the file being written; {0, 0} for 0 or an unknown ID.
    virtual LocalFileReference InstanceIDToFileReference(InstanceID id) = 0;
    /// The ID of a reference read from the file being read, allocated on first sight; 0 for {0, 0}.
    virtual InstanceID FileReferenceToInstanceID(const LocalFileReference& reference) = 0;
    /// The positive ID of the object with `localID` in the serialized file `path`, allocated on first sight.
    virtual InstanceID PathAndLocalIDToInstanceID(const char* path, int64_t localID) = 0;
    /// The class the serialized file providing the object lists it with (the file opened on first use), with that
    /// file's path and the object's local ID; null (outputs untouched) when no file provides it, as in stores
    /// that keep no files. Any thread.
    virtual const Type* FindStoredObjectType(InstanceID id, core::string* outPath, int64_t* outLocalID)
    {
        (void)id, (void)outPath, (void)outLocalID;
        return nullptr;
    }

protected:
    ~IPersistentObjectStore() = default;
};

/// Installs the persistent manager (null removes it); main thread, at its creation and destruction.
void SetPersistentObjectStore(IPersistentObjectStore* store);
/// The installed persistent manager or null; any thread.
IPersistentObjectStore* GetPersistentObjectStore();

/// Null for IDs of 0 or less and without a persistent manager; otherwise the manager loads the object.
Object* LoadPersistentObject(InstanceID id);
/// {0, 0} for ID 0 or without a persistent manager.
LocalFileReference InstanceIDToFileReference(InstanceID id);
/// 0 for {0, 0} or without a persistent manager.
InstanceID FileReferenceToInstanceID(const LocalFileReference& reference);
/// The ID of the object with `localID` in the serialized file `path`; 0 without a persistent manager.
InstanceID PathAndLocalIDToInstanceID(const char* path, int64_t localID);
