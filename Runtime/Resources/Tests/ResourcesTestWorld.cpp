// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Resources/Tests/ResourcesTestWorld.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Resources/ResourcesRegistration.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// Enters the new object in the shared list, which is how the fixture finds the assets that a test
// or a load left alive.
ResourceTestAsset::ResourceTestAsset(MemLabelId label) : Object(label)
{
    Instances().push_back(this);
}

ResourceTestAsset::~ResourceTestAsset()
{
    // The constructor entered this object, so the search finds it. Erasing it here also lets the
    // loop in the fixture's TearDown come to an end.
    std::vector<ResourceTestAsset*>& instances = Instances();
    instances.erase(std::find(instances.begin(), instances.end(), this));
}

void ResourceTestAsset::AwakeAfterLoad(int32_t awakeMode)
{
    (void)awakeMode;
    // The mode plays no part; tests read from this list what was loaded and in which order.
    AwakeOrder().push_back(GetInstanceID());
}

void ResourceTestAsset::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void ResourceTestAsset::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void ResourceTestAsset::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    // The type tree is built through the root helper, while the two binary overloads transfer the
    // field directly.
    TransferObjectAsRoot(*this, transfer);
}

std::vector<ResourceTestAsset*>& ResourceTestAsset::Instances()
{
    // A local static is constructed on first use, so it does not depend on the initialisation
    // order of globals.
    static std::vector<ResourceTestAsset*> s_Instances;
    return s_Instances;
}

std::vector<InstanceID>& ResourceTestAsset::AwakeOrder()
{
    static std::vector<InstanceID> s_Order;
    return s_Order;
}

void ResourcesFileTest::SetUp()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
    // holds the real folder name.
    char pattern[] = "/tmp/korva-resources-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    CreateFileSystem();
    CreateAsyncReadManager();
    m_Manager = CreatePersistentManager();
    // The list is static and would otherwise still hold the IDs of the previous test.
    ResourceTestAsset::AwakeOrder().clear();
}

void ResourcesFileTest::TearDown()
{
    // Each deletion runs the destructor, which shortens the list, so the loop takes the front anew
    // instead of iterating.
    while (!ResourceTestAsset::Instances().empty())
    {
        ResourceTestAsset* asset = ResourceTestAsset::Instances().front();
        // An asset that the ID map leads back to is deleted as an instance; one that it does not
        // know under its ID takes the other path.
        if (FindObjectInInstanceIDMap(asset->GetInstanceID()) == asset)
            DeleteObjectInstance(asset);
        else
            DeleteUnregisteredObject(asset);
    }
    // The managers go in the reverse order of their creation, after the assets.
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    std::error_code error;
    // With an error code the call does not throw, so a folder that cannot be removed does not fail
    // the test.
    std::filesystem::remove_all(m_Root, error);
}

core::string ResourcesFileTest::PathOf(const std::string& name) const
{
    return core::string((m_Root + "/" + name).c_str());
}

void ResourcesFileTest::WriteAssetFile(const std::string& name, const std::vector<TestAssetRecord>& records) const
{
    // A name may contain folders, for example "a/b", and they must exist before the writer opens
    // the file.
    std::filesystem::create_directories(std::filesystem::path(m_Root + "/" + name).parent_path());
    SerializedAssetFileWriter writer(kMemTempAlloc);
    for (const TestAssetRecord& record : records)
    {
        Object* object = Object::CreateByType(record.type, record.type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(object, nullptr);
        // The cast requires the type of each record to be derived from ResourceTestAsset.
        static_cast<ResourceTestAsset*>(object)->m_Value = record.value;
        const bool added = writer.AddObject(record.localID, *object);
        // The object is needed just for the add, and deleting it before the assertion keeps a
        // failed add from leaving it behind.
        DeleteObjectInstance(object);
        ASSERT_TRUE(added);
    }
    ASSERT_TRUE(writer.WriteToFile(PathOf(name)));
}

InstanceID ResourcesFileTest::IDOf(const std::string& name, int64_t localID) const
{
    // Uses the same path as WriteAssetFile, so the ID matches the written object; the file need
    // not exist.
    return m_Manager->PathAndLocalIDToInstanceID(PathOf(name).c_str(), localID);
}

namespace
{
// Starts the object model the way the engine does, with the content managers and the asset stand-ins registered.
class ResourcesTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        SetMainThreadID();
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterResourceClasses();
        TypeRegistry& registry = GetTypeRegistry();
        // The shared base is registered under its own name, and the five classes after it name it
        // as their parent.
        registry.RegisterType(
            MakeTypeRegistrationRecord<ResourceTestAsset, Object>(9501, "ResourceTestAsset", "", "Test", kTypeConcrete));
        registry.RegisterType(
            MakeTypeRegistrationRecord<TestMaterial, ResourceTestAsset>(21, "Material", "", "Test", kTypeFinal));
        registry.RegisterType(
            MakeTypeRegistrationRecord<TestTexture2D, ResourceTestAsset>(28, "Texture2D", "", "Test", kTypeFinal));
        registry.RegisterType(
            MakeTypeRegistrationRecord<TestScriptAsset, ResourceTestAsset>(115, "ScriptAsset", "", "Test", kTypeFinal));
        registry.RegisterType(MakeTypeRegistrationRecord<TestFont, ResourceTestAsset>(128, "Font", "", "Test", kTypeFinal));
        registry.RegisterType(MakeTypeRegistrationRecord<TestSprite, ResourceTestAsset>(213, "Sprite", "", "Test", kTypeFinal));
        // Comes after the last registration, and the steps below work on the completed registry.
        registry.Initialize();
        GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
        FillManagerTypes();
        // Runs the class initialisers, among them the one that registers the scene-load handler of
        // the runtime-initialise manager.
        registry.CallInitializeClass();
        registry.CallPostInitializeClass();
        GetMessageDispatchTable().Initialize();
        BuildClassIDRedirects();
    }
    void TearDown() override
    {
        ClearClassIDRedirects();
        GetMessageDispatchTable().Clear();
        GetTypeRegistry().CallCleanupClass();
        ExecuteCleanup();
    }
};

// Constructing this global registers the environment before the tests run; GoogleTest takes
// ownership and deletes it.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ResourcesTestEnvironment);
} // namespace
