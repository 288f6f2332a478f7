// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/Tests/SerializeTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/BaseClasses/CollectorAttributes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"
#include "Runtime/Serialize/Persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// Builds the object model that the serialization tests run in, and supplies linked objects whose
// references can be walked. A global test environment registers and initializes the classes before
// the first test and undoes this after the last. Linked objects come from CreateLinkedObject as
// run-time objects, or from TestObjectFileStore as persistent ones for the IDs a test lists. Walks
// with a PPtrRemapTransfer go through the shared Transfer templates, and a linked object counts
// its visits, so a test can tell whether a walk reached it.
void TestLinkedObject::TransferVirtual(PPtrRemapTransfer& transfer)
{
    ++m_RemapVisits;
    m_LastRemapFlags = transfer.GetFlags();
    Transfer(transfer);
}

void TestLinkedComponent::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

TestLinkedObject* CreateLinkedObject()
{
    return static_cast<TestLinkedObject*>(
        Object::CreateByType(TypeOf<TestLinkedObject>(), TypeOf<TestLinkedObject>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// An ID that is not listed gives null and leaves no trace. Each load that succeeds is appended to
// loadedIDs, which shows a test both the number and the order of loads.
Object* TestObjectFileStore::LoadObject(InstanceID id)
{
    if (!IsObjectAvailable(id))
        return nullptr;
    loadedIDs.push_back(id);
    Object* object =
        Object::CreateByType(TypeOf<TestLinkedObject>(), TypeOf<TestLinkedObject>(), id, kMemBaseObject, kCreateObjectDefault);
    // Persistence changes how the unused-asset collection treats the object: its
    // keep-non-persistent option does not make this one a root.
    object->SetIsPersistent(true);
    return object;
}

bool TestObjectFileStore::IsObjectAvailable(InstanceID id)
{
    return std::find(fileObjectIDs.begin(), fileObjectIDs.end(), id) != fileObjectIDs.end();
}

namespace
{
// Starts the object model the way the engine does, with the test class registered beside the real ones.
class SerializeTestEnvironment : public testing::Environment
{
public:
    // The order matters: every class has to be registered before InitializeRegisteredClasses
    // numbers the registry, and the redirects are built on the finished registry.
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        GetTypeRegistry().RegisterType(
            MakeTypeRegistrationRecord<TestLinkedObject, Object>(9101, "TestLinkedObject", "", "Test", kTypeFinal));
        TypeRegistrationRecord opaque = MakeTypeRegistrationRecord<TestOpaqueLinkedObject, TestLinkedObject>(
            9102, "TestOpaqueLinkedObject", "", "Test", kTypeFinal);
        // Static because the type record keeps a pointer to this array, which must outlive the
        // function.
        static const TypeAttribute kOpaqueAttributes[] = {{kCollectorNoTraversalAttributeKey, 0}};
        opaque.type.attributes = kOpaqueAttributes;
        opaque.type.attributeCount = 1;
        GetTypeRegistry().RegisterType(opaque);
        GetTypeRegistry().RegisterType(
            MakeTypeRegistrationRecord<TestLinkedComponent, Component>(9103, "TestLinkedComponent", "", "Test", kTypeFinal));
        GenericSlowGarbageCollector::RegisterCollectorAttributeKinds();
        RegisterSerializedFileTestClasses();
        RegisterPersistentManagerTestClasses();
        InitializeRegisteredClasses();
        BuildClassIDRedirects();
    }
    // Undoes SetUp in reverse, so the redirects go while the classes they were built from are
    // still registered.
    void TearDown() override
    {
        ClearClassIDRedirects();
        CleanupRegisteredClasses();
        ExecuteCleanup();
    }
};

// Initializing this static registers the environment before the tests run. GoogleTest takes
// ownership of the pointer and deletes it.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new SerializeTestEnvironment);
} // namespace
