// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Persistent references: a PPtr stores only the target's instance ID and finds (or loads) the object when
// followed. Direct references store the pointer and are resolved once, when their owner is read; both take
// the same serialized form, a pair {m_FileID, m_PathID}.
#pragma once

#include <type_traits>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// "PPtr<ClassName>" of one class, kept in static storage for the process.
struct ReferenceTypeName
{
    /// Builds the name from the class's registered name; the class must be registered.
    explicit ReferenceTypeName(const Type* type);
    char text[96];
};

/// The reference type name of class T ("PPtr<GameObject>"), built on the first call, which must come after the
/// class's registration. Any thread.
template <typename T> const char* GetReferenceTypeName()
{
    static const ReferenceTypeName name(TypeOf<T>());
    return name.text;
}

/// The serialized pair of a reference: "m_FileID" ("int") and "m_PathID" ("SInt64"), 12 bytes without padding.
/// Writers translate the ID into the pair, readers translate the pair back (both through the persistent
/// manager under file references); the remapping kind hands the ID to its functor instead. `fieldMetaFlags` are
/// the two sub-fields' meta flags.
template <class TransferFunction>
void TransferReferencePair(InstanceID& id, TransferFunction& transfer, TransferMetaFlags fieldMetaFlags);

/// False, with an error naming the file and the object, when the object of `id` is known to be of a class that
/// does not derive from `expected` (a reference read from damaged data); true for ID 0 and for objects no file
/// provides. Any thread.
bool IsReferenceOfClass(InstanceID id, const Type* expected);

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

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

    static const char* GetTypeString() { return GetReferenceTypeName<T>(); }
    /// The reference as a field of its owner's Transfer function: both sub-fields carry meta flags 0x800001.
    /// Under the remapping kind the ID goes to the transfer's functor and takes its answer when the transfer
    /// writes back. A reader tests the class of the object read (as its file lists it): another class reads as
    /// null, since every dereference converts without a test.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferReferencePair(m_InstanceID, transfer, kReferenceFieldMetaFlags);
        if constexpr (TransferFunction::IsReading())
            if (!IsReferenceOfClass(m_InstanceID, TypeOf<T>()))
                m_InstanceID = kInstanceIDNone;
    }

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

template <class TransferFunction>
void TransferReferencePair(InstanceID& id, TransferFunction& transfer, TransferMetaFlags fieldMetaFlags)
{
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.RemapReference(id);
    }
    else
    {
        // A sub-field missing from stored data leaves its half of the pair 0.
        LocalFileReference reference;
        if constexpr (TransferFunction::IsWriting())
            reference = InstanceIDToSerializedReference(id, transfer.UsesFileReferences());
        transfer.Transfer(reference.m_FileID, "m_FileID", fieldMetaFlags);
        transfer.Transfer(reference.m_PathID, "m_PathID", fieldMetaFlags);
        if constexpr (TransferFunction::IsReading())
            id = SerializedReferenceToInstanceID(reference, transfer.UsesFileReferences());
    }
}

// Direct references (a component's game object, a game object's components, a transform's parent and children)
// store the pointer and take the serialized form of a PPtr to the same class, with meta flags 1 on the two
// sub-fields. Readers resolve the ID at once (through the loading thread's lookup under
// kTransferOnLoadingThread); a target that does not derive from T is stored as null. A remapping pass that
// writes back resolves the new ID (not threaded) and type-tests it the same way.
template <typename T> struct SerializeTraits<T*>
{
    static_assert(std::is_base_of_v<Object, T>, "only object pointers are serialized, as references");
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return GetReferenceTypeName<T>(); }
    template <class TransferFunction> static void Transfer(T*& data, TransferFunction& transfer)
    {
        InstanceID id = data != nullptr ? data->GetInstanceID() : kInstanceIDNone;
        TransferReferencePair(id, transfer, kHiddenMetaFlag);
        if constexpr (TransferFunction::IsReading())
            data = ResolveDirectReference<T>(id, transfer.HasFlag(kTransferOnLoadingThread));
        else if constexpr (TransferFunction::IsRemapping())
            if (transfer.IsWritingBack())
                data = ResolveDirectReference<T>(id, false);
    }
};
