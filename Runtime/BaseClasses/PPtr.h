// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Persistent references: a PPtr stores only the target's instance ID and finds (or loads) the object when
// followed. Direct references store the pointer and are resolved once, when their owner is read; both take
// the same serialized form, a pair {m_FileID, m_PathID}.
#pragma once

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"

template <typename T> class PPtr
{
public:
    PPtr() = default;
    explicit PPtr(InstanceID id) : m_InstanceID(id) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : kInstanceIDNone) {}

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : kInstanceIDNone;
        return *this;
    }

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID id) { m_InstanceID = id; }

    /// Null for ID 0 (no lookup); the live object; else the object loaded from its file; else null. The type
    /// was tested when the ID was read or assigned. Main thread.
    operator T*() const
    {
        if (m_InstanceID == kInstanceIDNone)
            return nullptr;
        return static_cast<T*>(InstanceIDToObject(m_InstanceID));
    }
    T* operator->() const { return static_cast<T*>(InstanceIDToObject(m_InstanceID)); }
    T& operator*() const { return *static_cast<T*>(InstanceIDToObject(m_InstanceID)); }

    /// The reference as a field of its owner's Transfer function. Under the remapping kind the ID goes to the
    /// transfer's functor and takes its answer when the transfer writes back.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static_assert(TransferFunction::IsRemapping(), "references have no form for this transfer kind");
        transfer.RemapReference(m_InstanceID);
    }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

private:
    InstanceID m_InstanceID = kInstanceIDNone;
};

/// The serialized pair of a reference. With file references: the persistent manager's file reference of the
/// ID ({0, 0} for 0 or unknown IDs); without: the instance ID as file ID and a path ID of 0.
inline LocalFileReference InstanceIDToSerializedReference(InstanceID id, bool fileReferences)
{
    if (fileReferences)
        return InstanceIDToFileReference(id);
    LocalFileReference reference;
    reference.m_FileID = id;
    return reference;
}

/// The instance ID of a serialized pair. With file references: the persistent manager's ID of the reference;
/// without: the file ID is the instance ID and the path ID is ignored.
inline InstanceID SerializedReferenceToInstanceID(const LocalFileReference& reference, bool fileReferences)
{
    return fileReferences ? FileReferenceToInstanceID(reference) : reference.m_FileID;
}

/// Resolves a direct reference that was read or remapped: the object when it exists and derives from T,
/// else null. `threaded` when reading on the loading thread.
template <typename T> T* ResolveDirectReference(InstanceID id, bool threaded)
{
    Object* object = ResolveInstanceID(id, threaded);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}
