// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of the object model's tests: the object model started as the engine starts it, with a few test
// classes registered beside the real ones, plus a persistent manager and a scripting runtime to spy on.
#pragma once

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PersistentObjectStore.h"

// TestThing (concrete) with subclasses TestThingA and TestThingB, under EditorExtension.
class TestThing : public EditorExtension
{
public:
    explicit TestThing(MemLabelId label) : EditorExtension(label) {}
    ~TestThing() override;
    const Type* GetType() const override { return TypeOf<TestThing>(); }
    void Reset() override;
    void CleanupBeforeDestroy() override;

    // What happened to the most recent TestThing, for tests that cannot hold on to the object.
    static InstanceID s_LastCleanedUpID;
    static bool s_LastWasReset;
    static int s_Destroyed;
};

class TestThingA : public TestThing
{
public:
    explicit TestThingA(MemLabelId label) : TestThing(label) {}
    const Type* GetType() const override { return TypeOf<TestThingA>(); }
};

class TestThingB : public TestThing
{
public:
    explicit TestThingB(MemLabelId label) : TestThing(label) {}
    const Type* GetType() const override { return TypeOf<TestThingB>(); }
};

class TestAsset : public NamedObject
{
public:
    explicit TestAsset(MemLabelId label) : NamedObject(label) {}
    const Type* GetType() const override { return TypeOf<TestAsset>(); }
};

// Stand-ins for a global and a per-scene manager, registered under the names their slots expect.
class TestBuildSettings : public GlobalGameManager
{
public:
    explicit TestBuildSettings(MemLabelId label) : GlobalGameManager(label) {}
    const Type* GetType() const override { return TypeOf<TestBuildSettings>(); }
};

class TestRenderSettings : public LevelGameManager
{
public:
    explicit TestRenderSettings(MemLabelId label) : LevelGameManager(label) {}
    const Type* GetType() const override { return TypeOf<TestRenderSettings>(); }
};

class TestPlayerSettings : public GlobalGameManager
{
public:
    explicit TestPlayerSettings(MemLabelId label) : GlobalGameManager(label) {}
    const Type* GetType() const override { return TypeOf<TestPlayerSettings>(); }
};

class TestInputManager : public GlobalGameManager
{
public:
    explicit TestInputManager(MemLabelId label) : GlobalGameManager(label) {}
    const Type* GetType() const override { return TypeOf<TestInputManager>(); }
};

class TestGlobalManager : public GlobalGameManager
{
public:
    explicit TestGlobalManager(MemLabelId label) : GlobalGameManager(label) {}
    const Type* GetType() const override { return TypeOf<TestGlobalManager>(); }
};

/// Creates a registered object of class T with a new run-time ID.
template <typename T> T* CreateTestObject()
{
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

/// The instance IDs of the first two objects the test world created, before any test ran.
InstanceID GetFirstRuntimeInstanceID(int index);

// A persistent manager that serves objects put into it by ID and records what it was asked.
class FakePersistentObjectStore : public IPersistentObjectStore
{
public:
    FakePersistentObjectStore() { SetPersistentObjectStore(this); }
    ~FakePersistentObjectStore() { SetPersistentObjectStore(nullptr); }

    Object* LoadObject(InstanceID id) override;
    Object* FindObjectBeingLoaded(InstanceID id) override;
    Object* FindOrLoadObjectThreaded(InstanceID id, int heldLocks) override;
    bool IsObjectAvailable(InstanceID id) override;
    void MakeObjectUnpersistent(InstanceID id, int mode) override;
    LocalFileReference InstanceIDToFileReference(InstanceID id) override;
    InstanceID FileReferenceToInstanceID(const LocalFileReference& reference) override;
    InstanceID PathAndLocalIDToInstanceID(const char* path, int64_t localID) override;

    // Objects "in the file": loading one registers it under its ID.
    struct FileObject
    {
        InstanceID id;
        const Type* type;
        int64_t localID;
    };
    std::vector<FileObject> fileObjects;
    std::vector<std::string> calls;
};
