// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestWorld.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility/Tests/GameObjectUtilityTestWorld.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/Transform/Tests/RectTransformTestWorld.h"
#include "Runtime/Transform/Tests/TransformTestWorld.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// Boots the object model once for the whole test program and supplies the doubles that tests
// observe. The global environment registers the test classes, notes the IDs of the first two
// run-time objects and, after the last test, destroys leftover level managers while their classes
// are still registered. TestThing reports what happened to it through static members, which
// outlive the object but also carry over from test to test. The fake store answers from its list
// of file objects and logs each request first, so a test can compare the exact sequence of calls.
InstanceID TestThing::s_LastCleanedUpID = 0;
bool TestThing::s_LastWasReset = false;
int TestThing::s_Destroyed = 0;

TestThing::~TestThing()
{
    // Runs for TestThingA and TestThingB too, so tests compare differences in this count.
    ++s_Destroyed;
}

void TestThing::Reset()
{
    s_LastWasReset = true;
}

void TestThing::CleanupBeforeDestroy()
{
    // Read here because the ID is still set at this stage; by the time a test looks, the object is
    // gone.
    s_LastCleanedUpID = GetInstanceID();
}

namespace
{
InstanceID s_FirstRuntimeIDs[2] = {};

void RegisterObjectTestClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    // Concrete and not final, because the next two registrations derive from it.
    registry.RegisterType(MakeTypeRegistrationRecord<TestThing, EditorExtension>(9001, "TestThing", "", "Test", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<TestThingB, TestThing>(9003, "TestThingB", "", "Test", kTypeFinal));
    registry.RegisterType(MakeTypeRegistrationRecord<TestThingA, TestThing>(9002, "TestThingA", "", "Test", kTypeFinal));
    registry.RegisterType(MakeTypeRegistrationRecord<TestAsset, NamedObject>(9004, "TestAsset", "", "Test", kTypeFinal));
    registry.RegisterType(
        MakeTypeRegistrationRecord<TestBuildSettings, GlobalGameManager>(9005, "BuildSettings", "", "Test", kTypeFinal));
    registry.RegisterType(
        MakeTypeRegistrationRecord<TestRenderSettings, LevelGameManager>(9006, "RenderSettings", "", "Test", kTypeFinal));
    registry.RegisterType(
        MakeTypeRegistrationRecord<TestPlayerSettings, GlobalGameManager>(9008, "PlayerSettings", "", "Test", kTypeFinal));
    registry.RegisterType(
        MakeTypeRegistrationRecord<TestInputManager, GlobalGameManager>(9009, "InputManager", "", "Test", kTypeFinal));
    registry.RegisterType(
        MakeTypeRegistrationRecord<TestGlobalManager, GlobalGameManager>(9007, "TestGlobalManager", "", "Test", kTypeFinal));
}

// Starts the object model the way the engine does: runtime initialisers (the object model's among them),
// value types, class registrations, numbering, the manager table's expected classes.
class ObjectTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterObjectTestClasses();
        RegisterGameObjectTestClasses();
        RegisterTransformTestClasses();
        RegisterRectTransformTestClasses();
        RegisterGameObjectUtilityTestClasses();
        // Comes after every registration so that the test classes take part in the numbering.
        InitializeRegisteredClasses();

        // Taken before any test can use up IDs. Deleting an object does not give its ID back, so
        // the two rounds yield -12 and then -14.
        for (InstanceID& id : s_FirstRuntimeIDs)
        {
            TestThing* thing = CreateTestObject<TestThing>();
            id = thing->GetInstanceID();
            DeleteObjectInstance(thing);
        }
    }
    void TearDown() override
    {
        DestroyLeftoverLevelManagers();
        CleanupRegisteredClasses();
        ExecuteCleanup();
    }

    // Tests create scenes (each with its level game managers) and leave them loaded; their managers are objects
    // of this world and go with it, as an unload would take them.
    static void DestroyLeftoverLevelManagers()
    {
        // Slots are emptied first so that the table keeps no pointer to a manager deleted below.
        for (int slot = KorvaScene::kFirstLevelManagerSlot;
             slot < KorvaScene::kFirstLevelManagerSlot + KorvaScene::kLevelManagerCount; ++slot)
            SetManagerInTable(slot, nullptr);
        // Collected before deleting, since each deletion changes the registry being searched. The
        // order does not matter, so no sorting is asked for.
        dynamic_array<Object*> managers(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<LevelGameManager>(), managers, false);
        for (Object* manager : managers)
            DeleteObjectInstance(manager);
    }
};

// Runs during static initialisation, before the tests start; googletest takes ownership of the
// environment and deletes it.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ObjectTestEnvironment);
} // namespace

// The index must be 0 or 1; both entries are 0 until SetUp has run.
InstanceID GetFirstRuntimeInstanceID(int index)
{
    return s_FirstRuntimeIDs[index];
}

Object* FakePersistentObjectStore::LoadObject(InstanceID id)
{
    calls.push_back("LoadObject " + std::to_string(id));
    for (const FileObject& file : fileObjects)
        if (file.id == id)
        {
            Object* object = Object::CreateByType(file.type, file.type, id, kMemBaseObject, kCreateObjectDefault);
            object->SetIsPersistent(true);
            return object;
        }
    return nullptr;
}

Object* FakePersistentObjectStore::FindObjectBeingLoaded(InstanceID id)
{
    calls.push_back("FindObjectBeingLoaded " + std::to_string(id));
    return nullptr;
}

Object* FakePersistentObjectStore::FindOrLoadObjectThreaded(InstanceID id, int)
{
    // An ID found neither in memory nor in fileObjects, such as 900, logs three calls: this one,
    // FindObjectBeingLoaded from the thread-safe lookup, then LoadObject.
    calls.push_back("FindOrLoadObjectThreaded " + std::to_string(id));
    Object* object = InstanceIDToObjectThreadSafe(id, true);
    return object != nullptr ? object : LoadObject(id);
}

bool FakePersistentObjectStore::IsObjectAvailable(InstanceID id)
{
    calls.push_back("IsObjectAvailable " + std::to_string(id));
    for (const FileObject& file : fileObjects)
        if (file.id == id)
            return true;
    return false;
}

// Only logged: the entry stays in fileObjects, so a later lookup can load the ID again.
void FakePersistentObjectStore::MakeObjectUnpersistent(InstanceID id, int mode)
{
    calls.push_back("MakeObjectUnpersistent " + std::to_string(id) + " " + std::to_string(mode));
}

LocalFileReference FakePersistentObjectStore::InstanceIDToFileReference(InstanceID id)
{
    calls.push_back("InstanceIDToFileReference " + std::to_string(id));
    for (const FileObject& file : fileObjects)
        if (file.id == id)
            return LocalFileReference{1, file.localID};
    return LocalFileReference();
}

// Matches the path ID alone, and the first entry with it wins; 0 means there is no such object.
InstanceID FakePersistentObjectStore::FileReferenceToInstanceID(const LocalFileReference& reference)
{
    calls.push_back("FileReferenceToInstanceID " + std::to_string(reference.m_FileID) + " " + std::to_string(reference.m_PathID));
    for (const FileObject& file : fileObjects)
        if (file.localID == reference.m_PathID)
            return file.id;
    return 0;
}

InstanceID FakePersistentObjectStore::PathAndLocalIDToInstanceID(const char* path, int64_t localID)
{
    calls.push_back(std::string("PathAndLocalIDToInstanceID ") + path + " " + std::to_string(localID));
    for (const FileObject& file : fileObjects)
        if (file.localID == localID)
            return file.id;
    return 0;
}
