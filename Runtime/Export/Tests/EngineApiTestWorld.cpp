// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/Tests/EngineApiTestWorld.h"

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace EngineApiTests
{
namespace
{
// Builds and takes down the world that the engine API tests run in. Opening the script assembly
// runs LoadEngineApiScripts, which defines the managed classes and fills the class pointers that
// the attribute initializers read later. SetUp depends on its order: base world, registrations,
// attribute manager, script assemblies, then the delayed-call and tag managers. TearDown destroys
// the tracked game objects first and the managers last. The remaining functions find classes, make
// tracked game objects and turn managed exceptions into plain values.
struct Mover : KorvaEngine::ScriptBehaviour
{
    // Gives the class the shape of an IEnumerable, but there is nothing to iterate: callers get
    // null.
    VelmirObject* GetEnumerator() { return nullptr; }
    void Ping() { ++MoverPings(); }
};
struct Other : KorvaEngine::ScriptBehaviour
{
};
struct Data : KorvaEngine::ScriptableObject
{
};

// Classes the attribute initializers name (set while the assembly loads).
VelmirClass* s_Other = nullptr;
// Both pointers must be set before an attribute naming them is constructed, because the
// initializers read them at that moment.
VelmirClass* s_Mover = nullptr;

// Attribute fields hold managed System.Type objects, not class pointers, so the class is converted
// by way of its type.
VelmirObject* TypeObject(VelmirClass* klass)
{
    return VelmirTypeGetObject(VelmirClassGetType(klass));
}

void RequireOther(VelmirObject* attribute)
{
    static_cast<KorvaEngine::RequiredComponents*>(attribute)->m_Type0 = TypeObject(s_Other);
}

// Fills the second slot and leaves the first alone, so code that stops at an empty first slot
// would miss Mover.
void RequireMover(VelmirObject* attribute)
{
    static_cast<KorvaEngine::RequiredComponents*>(attribute)->m_Type1 = TypeObject(s_Mover);
}

void OrderFive(VelmirObject* attribute)
{
    static_cast<KorvaEngine::DefaultExecutionOrder*>(attribute)->m_Order = 5;
}

// An attribute whose construction raises.
void BrokenOrder(VelmirObject*)
{
    VelmirRaiseException(
        VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidOperationException", "broken order"));
}

// The script classes that carry attributes.
void AddAttributedScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    // The classes made here add no fields, so the size of Other fits them all; they differ just in
    // parent and attributes.
    auto add = [&](const char* name, VelmirClass* parent)
    { return VelmirImageAddClass(image, {.nameSpace = "Tests", .name = name, .parent = parent, .size = sizeof(Other)}); };
    VelmirClass* soloBase = add("SoloBase", core.scriptBehaviour);
    VelmirClassBuilder(soloBase).ClassAttribute(core.singleInstanceComponent);
    // Base and derived class both carry the attribute, so a search up the hierarchy from Solo
    // meets it twice.
    VelmirClassBuilder(add("Solo", soloBase)).ClassAttribute(core.singleInstanceComponent);
    VelmirClassBuilder(add("NeedsOther", core.scriptBehaviour)).ClassAttribute(core.requiredComponents, &RequireOther);
    // Uses s_Other as the parent, so Other has to be defined before this function is called.
    VelmirClassBuilder(add("NeedsMover", s_Other)).ClassAttribute(core.requiredComponents, &RequireMover);
    VelmirClass* ordered = add("Ordered", core.scriptBehaviour);
    VelmirClassBuilder(ordered).ClassAttribute(core.defaultExecutionOrder, &OrderFive);
    // Has no attribute of its own; an order of 5 can reach it through Ordered alone.
    add("OrderedChild", ordered);
    VelmirClassBuilder(add("EditorScript", core.scriptBehaviour)).ClassAttribute(core.runInEditMode);
    VelmirClassBuilder(add("BrokenOrder", core.scriptBehaviour)).ClassAttribute(core.defaultExecutionOrder, &BrokenOrder);
}

// The core module's classes serve as parents here, so that module has to be loaded before this
// one. SetUp lists it earlier for that reason.
void LoadEngineApiScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    VelmirClass* enumerable = VelmirGetBaseClasses().iEnumerable;
    VelmirClassBuilder(VelmirImageAddClass(
                           image, {.nameSpace = "Tests", .name = "Mover", .parent = core.scriptBehaviour, .size = sizeof(Mover)}))
        .Method<&Mover::GetEnumerator>("GetEnumerator", VelmirClassGetType(VelmirGetBaseClasses().iEnumerator), {})
        .Method<&Mover::Ping>("Ping", VelmirCorlibType(kVelmirCorlibVoid), {})
        .Implements(enumerable);
    // The pointer to the new class was used up inside the builder chain, so it is fetched again by
    // name.
    s_Mover = VelmirClassFromName(image, "Tests", "Mover");
    s_Other = VelmirImageAddClass(image,
                                  {.nameSpace = "Tests", .name = "Other", .parent = core.scriptBehaviour, .size = sizeof(Other)});
    VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "Data", .parent = core.scriptableObject, .size = sizeof(Data)});
    AddAttributedScripts(image);
}
} // namespace

// Returns a reference so that tests can reset the counter as well as read it. All Mover objects
// share it and SetUp does not clear it, so a test sets it to 0 before counting.
int& MoverPings()
{
    static int s_Pings = 0;
    return s_Pings;
}

// Returns nullopt when the call ends normally; exceptions that are not managed ones pass through.
// The name joins namespace and class, as in "System" + "." + "InvalidOperationException", so a
// class without a namespace gets a leading dot. A null message becomes an empty string.
std::optional<Raised> CatchManagedCall(void (*call)(void*), void* context)
{
    try
    {
        call(context);
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirClass* klass = VelmirObjectGetClass(raised.GetException());
        VelmirString* message = raised.GetException()->m_Message;
        return Raised{std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass),
                      message != nullptr ? VelmirStringToUTF8(message) : ""};
    }
    return std::nullopt;
}

// The marker keeps a null string apart from an empty one in comparisons.
std::string Text(ScriptingStringPtr string)
{
    return string != nullptr ? VelmirStringToUTF8(string) : "<null string>";
}

void EngineApiTest::SetUp()
{
    // Comes first because the steps below need the object model and the root domain it sets up.
    SceneLoadTest::SetUp();
    // Static, so that the assembly is registered once per process although SetUp runs for each
    // test.
    static bool registered = false;
    if (!registered)
    {
        VelmirRegisterAssembly("EngineApiScripts.dll", &LoadEngineApiScripts);
        registered = true;
    }
    // The class proxies the scripting classes' registration linked in register now, as the engine's module
    // start-up would run them.
    ExecuteInitializations();
    // The engine's initialisation makes the attribute queries' manager.
    CreateManagedAttributeManager();
    m_Scripts = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
        TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // As a player build lists them: the engine facade, the core module, the scripts.
    dynamic_array<core::string> names(kMemTempAlloc);
    // Names and types are parallel lists matched by position: the facade has type 0, the core
    // module 2 and the scripts 1. Adding an assembly means adding to both at the same place.
    names.push_back(core::string(KorvaEngine::kEngineFacadeAssembly));
    names.push_back(core::string(KorvaEngine::kCoreModuleAssembly));
    names.push_back(core::string("EngineApiScripts.dll"));
    dynamic_array<int32_t> types(kMemTempAlloc);
    types.push_back(0);
    types.push_back(2);
    types.push_back(1);
    m_Scripts->SetAssemblyList(names, types);
    {
        // The engine's managed assembly lacks classes that other parts of the engine bring; their lookups log.
        LogCapture log;
        // Works from the list set above, so SetAssemblyList must come before it. The capture ends
        // with this block, which leaves later messages visible to the tests.
        m_Scripts->AwakeAfterLoad(0);
    }
    m_Calls = static_cast<DelayedCallManager*>(Object::CreateByType(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0,
                                                                    kMemBaseObject, kCreateObjectDefault));
    // The table is given a pointer that this fixture still owns; TearDown empties the slot and
    // deletes the manager.
    SetManagerInTable(kManagerDelayedCall, m_Calls);
    m_Tags = static_cast<TagManager*>(
        Object::CreateByType(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // No saved data is read into this manager, so Reset gives it its starting contents before it
    // goes into the table.
    m_Tags->Reset();
    SetManagerInTable(kManagerTag, m_Tags);
}

void EngineApiTest::TearDown()
{
    // IDs are kept instead of pointers because a test, or the destruction of a parent, may already
    // have removed an object. The lookup then gives null and the entry is skipped.
    for (InstanceID id : m_Objects)
        if (Object* object = FindObjectInInstanceIDMap(id))
            DestroyObjectWithRules(object, false);
    // Drops calls still pending before the base world they could refer to is taken down.
    m_Calls->ClearAll();
    SceneLoadTest::TearDown();
    // Gathered into an array first, so that the deletions do not disturb the search.
    dynamic_array<Object*> scripts(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<ScriptAsset>(), scripts, false);
    for (Object* script : scripts)
        DeleteObjectInstance(script);
    // Each slot is emptied before its manager is deleted, so the table never holds a dangling
    // pointer.
    SetManagerInTable(kManagerDelayedCall, nullptr);
    DeleteObjectInstance(m_Calls);
    SetManagerInTable(kManagerTag, nullptr);
    DeleteObjectInstance(m_Tags);
    DeleteObjectInstance(m_Scripts);
    FreeManagedAttributeManager();
}

// The namespace is passed on unchanged, so it must be given in full, as CoreType does with
// "KorvaEngine".
ScriptingClassPtr EngineApiTest::CoreClass(const char* nameSpace, const char* name)
{
    return VelmirClassFromName(KorvaEngine::GetCoreModuleClasses().image, nameSpace, name);
}

ScriptingObjectPtr EngineApiTest::CoreType(const char* name)
{
    return ScriptingClassGetSystemType(CoreClass("KorvaEngine", name));
}

// Asks the assembly manager, not the runtime, so the file name must match the entry in SetUp's
// list.
ScriptingClassPtr EngineApiTest::Script(const char* name) const
{
    return m_Scripts->FindClass("EngineApiScripts.dll", "Tests", name);
}

ScriptingObjectPtr EngineApiTest::ScriptType(const char* name) const
{
    return ScriptingClassGetSystemType(Script(name));
}

GameObject* EngineApiTest::MakeGameObject(const char* name, GameObject* parent)
{
    GameObject* gameObject = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
    // Recorded before parenting, so TearDown finds the object whatever happens next.
    m_Objects.push_back(gameObject->GetInstanceID());
    if (parent != nullptr)
    {
        Transform* transform = static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
        // The parent's transform is used without a check, so the parent must have one.
        transform->SetParent(static_cast<Transform*>(parent->FindComponentOfType(TypeOf<Transform>())), false);
    }
    return gameObject;
}

ScriptingObjectPtr EngineApiTest::WrapObject(Object* object)
{
    return GetOrCreateScriptingWrapper(object);
}
} // namespace EngineApiTests
