// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/Tests/PersistentManagerTestSupport.h"

#include <algorithm>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/SerializedFile/ExternalFileReference.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/ResourceImage.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"

// Implements the classes and the fixture that the manager tests load and inspect. The fixture
// writes small files with the serialized file writer, turns a file name and local ID into an
// instance ID and loads objects by that ID, while PersistentTestObject records what it sees during
// its read and its awake. Two static lists outlast a single test: the live instances, which
// teardown empties, and the awake order, which setup clears.
PersistentTestObject::PersistentTestObject(MemLabelId label) : Object(label)
{
    Instances().push_back(this);
}

PersistentTestObject::~PersistentTestObject()
{
    std::vector<PersistentTestObject*>& instances = Instances();
    // Relies on the constructor having listed this object, since erasing needs a valid position.
    instances.erase(std::find(instances.begin(), instances.end(), this));
}

std::vector<PersistentTestObject*>& PersistentTestObject::Instances()
{
    // Being local to the function, the list is built on first use and so exists before the first
    // object is added.
    static std::vector<PersistentTestObject*> s_Instances;
    return s_Instances;
}

std::vector<InstanceID>& PersistentTestObject::AwakeOrder()
{
    static std::vector<InstanceID> s_Order;
    return s_Order;
}

void PersistentTestObject::AwakeAfterLoad(int32_t awakeMode)
{
    m_AwakeModes.push_back(awakeMode);
    AwakeOrder().push_back(GetInstanceID());
    // Looked up during the awake, because afterwards it could no longer be told whether the
    // referenced object was registered before or after this call.
    m_ReferenceWasRegisteredAtAwake = FindObjectInInstanceIDMap(m_ReferenceID) != nullptr;
}

void PersistentTestObject::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void PersistentTestObject::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
    m_ResourceImageSizes.clear();
    for (int slot = 0; slot < kResourceImageSlotCount; ++slot)
    {
        const ResourceImage* image = transfer.GetStream().GetResourceImage(slot);
        // -1 marks a slot without an image, which keeps it apart from an image of size 0.
        m_ResourceImageSizes.push_back(image != nullptr ? static_cast<int64_t>(image->GetSize()) : -1);
    }
    // The pair holds no path, so its meaning depends on the file being read, and it has to be
    // translated during the read.
    m_ReferenceID = FileReferenceToInstanceID(LocalFileReference{m_FileID, m_PathID});
    switch (static_cast<ReferenceFollow>(m_Follow))
    {
    case ReferenceFollow::kNone:
        break;
    case ReferenceFollow::kDereference:
        // Asks for a full load from inside a read. For a target that is not loaded yet the manager
        // refuses and the result is null.
        m_Followed = InstanceIDToObject(m_ReferenceID);
        break;
    case ReferenceFollow::kThreaded:
        m_Followed = ResolveInstanceID(m_ReferenceID, (transfer.GetFlags() & kTransferOnLoadingThread) != 0);
        break;
    }
}

void PersistentTestObject::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    transfer.Transfer(*this, "Base");
}

void PersistentTestReferrer::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptBehaviour::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptBehaviour::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    transfer.Transfer(*this, "Base");
}

void ScriptAsset::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void ScriptAsset::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    transfer.Transfer(*this, "Base");
}

// The class IDs given here are the numbers that files store for their types, so they must differ
// from each other.
void RegisterPersistentManagerTestClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(MakeTypeRegistrationRecord<PersistentTestObject, Object>(
        kPersistentTestObjectClassID, "PersistentTestObject", "", "Test", kTypeFinal));
    registry.RegisterType(MakeTypeRegistrationRecord<PersistentTestAbstract, Object>(
        kPersistentTestAbstractClassID, "PersistentTestAbstract", "", "Test", kTypeAbstract));
    registry.RegisterType(MakeTypeRegistrationRecord<ScriptBehaviour, Object>(kTestScriptBehaviourClassID, "TestScriptBehaviour",
                                                                              "", "Test", kTypeFinal));
    registry.RegisterType(
        MakeTypeRegistrationRecord<ScriptAsset, Object>(kTestScriptAssetClassID, "TestScriptAsset", "", "Test", kTypeFinal));
    registry.RegisterType(MakeTypeRegistrationRecord<PersistentTestReferrer, Object>(
        kPersistentTestReferrerClassID, "PersistentTestReferrer", "", "Test", kTypeFinal));
}

void PersistentManagerTest::SetUp()
{
    SerializedFileTest::SetUp();
    m_Manager = CreatePersistentManager();
    // The list is static and would otherwise still hold the IDs of the previous test.
    PersistentTestObject::AwakeOrder().clear();
}

void PersistentManagerTest::TearDown()
{
    // Registered objects leave through the registry; objects still waiting for integration were never
    // registered.
    while (!PersistentTestObject::Instances().empty())
    {
        // Takes the front afresh on each turn, because deleting the object erases it from this
        // same list.
        PersistentTestObject* object = PersistentTestObject::Instances().front();
        // Compares the pointer itself, so an object whose ID is registered for another instance is
        // not deleted through the registry.
        if (FindObjectInInstanceIDMap(object->GetInstanceID()) == object)
            DeleteObjectInstance(object);
        else
            DeleteUnregisteredObject(object);
    }
    // Comes after the objects, since deleting a persistent object is recorded in the manager.
    DestroyPersistentManager();
    SerializedFileTest::TearDown();
}

// The externals are numbered in the order given, so the first path becomes file ID 1. A failed
// ASSERT leaves only this function, and the calling test goes on.
void PersistentManagerTest::WriteTestFile(const std::string& name, const std::vector<TestFileObject>& objects,
                                          const std::vector<std::string>& externals) const
{
    SerializedAssetFileWriter writer(kMemTempAlloc);
    for (const std::string& path : externals)
    {
        ExternalFileReference reference;
        reference.m_Path = core::string(path.c_str());
        writer.AddExternalReference(reference);
    }
    for (const TestFileObject& stored : objects)
    {
        // Merely carries the fields to the writer. It leaves the instance list at the end of each
        // turn, so teardown does not meet it.
        PersistentTestObject object(kMemTempAlloc);
        object.m_Value = stored.value;
        object.m_Follow = static_cast<int32_t>(stored.follow);
        object.m_FileID = stored.reference.m_FileID;
        object.m_PathID = stored.reference.m_PathID;
        ASSERT_TRUE(writer.AddObject(stored.localID, object));
    }
    ASSERT_TRUE(writer.WriteToFile(PathOf(name)));
}

// May hand out a new ID, so the first call for an object also fixes its place in the ID order.
InstanceID PersistentManagerTest::IDOf(const std::string& name, int64_t localID) const
{
    return m_Manager->PathAndLocalIDToInstanceID(PathOf(name).c_str(), localID);
}

// The cast is unchecked, so the stored object must be a PersistentTestObject. A failed load stays
// null.
PersistentTestObject* PersistentManagerTest::Load(const std::string& name, int64_t localID) const
{
    return static_cast<PersistentTestObject*>(InstanceIDToObject(IDOf(name, localID)));
}
