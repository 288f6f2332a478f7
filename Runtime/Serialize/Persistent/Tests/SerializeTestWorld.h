// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of the serialization tests: the object model started as the engine starts it, one test class
// whose references the reference walks follow, and a persistent manager that serves objects "from a file".
#pragma once

#include <vector>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"

// Holds references the way hierarchy classes do: a strong one and strong children (0x41, followed by the
// reachability collector) and a weak one (0x1, like a transform's parent).
class TestLinkedObject : public Object
{
public:
    explicit TestLinkedObject(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<TestLinkedObject>(); }
    using Object::TransferVirtual;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Strong, "m_Strong", kStrongReferenceMetaFlag | kHiddenMetaFlag);
        transfer.Transfer(m_Weak, "m_Weak", kHiddenMetaFlag);
        transfer.Transfer(m_Children, "m_Children", kStrongReferenceMetaFlag | kHiddenMetaFlag);
    }

    PPtr<Object> m_Strong;
    PPtr<Object> m_Weak;
    std::vector<PPtr<Object>> m_Children;
    // How the reference walks visited this object.
    int m_RemapVisits = 0;
    TransferFlags m_LastRemapFlags = kNoTransferFlags;
};

/// A registered TestLinkedObject with a new run-time ID.
TestLinkedObject* CreateLinkedObject();

// A TestLinkedObject whose class carries the collector's no-traversal attribute.
class TestOpaqueLinkedObject : public TestLinkedObject
{
public:
    explicit TestOpaqueLinkedObject(MemLabelId label) : TestLinkedObject(label) {}
    const Type* GetType() const override { return TypeOf<TestOpaqueLinkedObject>(); }
};

// A component on a scene game object that refers to one asset ("m_Link").
class TestLinkedComponent : public Component
{
public:
    explicit TestLinkedComponent(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<TestLinkedComponent>(); }
    using Component::TransferVirtual;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_Link, "m_Link");
    }
    PPtr<Object> m_Link;
};

// Serves TestLinkedObjects for the IDs listed in `fileObjectIDs`, creating them on first load.
class TestObjectFileStore : public IPersistentObjectStore
{
public:
    TestObjectFileStore() { SetPersistentObjectStore(this); }
    ~TestObjectFileStore() { SetPersistentObjectStore(nullptr); }

    Object* LoadObject(InstanceID id) override;
    Object* FindObjectBeingLoaded(InstanceID) override { return nullptr; }
    Object* FindOrLoadObjectThreaded(InstanceID id, int) override { return LoadObject(id); }
    bool IsObjectAvailable(InstanceID id) override;
    void MakeObjectUnpersistent(InstanceID, int) override {}
    LocalFileReference InstanceIDToFileReference(InstanceID) override { return {}; }
    InstanceID FileReferenceToInstanceID(const LocalFileReference&) override { return kInstanceIDNone; }
    InstanceID PathAndLocalIDToInstanceID(const char*, int64_t) override { return kInstanceIDNone; }

    std::vector<InstanceID> fileObjectIDs;
    std::vector<InstanceID> loadedIDs;
};
