// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_physics_scripting_tests (PhysicsScriptingTestWorld.h), started once as a global test
// environment. The scripting runtime's collector is initialised by the executable's start-up step
// (korva_velmir_test_startup).
#include "Runtime/Dynamics/Tests/PhysicsScriptingTestWorld.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/PhysicsBindings.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Tests/PhysicsScriptingClasses.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/ScriptComponents/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestMain.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace PhysicsScriptingTests
{
namespace
{
// The game object the stand-in component binding was asked for (this build's core module may have no managed
// GameObject class to wrap it in).
InstanceID s_AskedGameObject = 0;

// The test script: copies each collision it receives.
struct CollisionRecorder : KorvaEngine::ScriptBehaviour
{
    void OnCollisionEnter(KorvaEngine::Collision* collision)
    {
        RecordedCollision record;
        // This is first the ID of the script component. It is replaced by the ID of its game
        // object, which tests can compare with what Make returned; if the component isn't found,
        // the component's ID stays.
        record.receiver = GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(this));
        if (::Object* behaviour = FindObjectInInstanceIDMap(record.receiver))
            record.receiver = static_cast<::Component*>(behaviour)->GetGameObjectPtr()->GetInstanceID();
        // The values are copied out, so that tests can look at them after the callback has
        // returned.
        record.impulse = collision->m_Impulse;
        record.relativeVelocity = collision->m_RelativeVelocity;
        record.colliderID = GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(collision->get_collider()));
        record.rigidbodyID = GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(collision->m_Rigidbody));
        // Cleared first, so that an ID left by an earlier collision can't pass for this one's
        // answer.
        s_AskedGameObject = 0;
        VelmirObject* gameObject = collision->get_gameObject();
        // When the call gives no wrapper, the ID that ComponentGameObject noted during it is used
        // instead. Either way the record names the game object that was asked for.
        record.gameObjectID = gameObject != nullptr
                                  ? GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(gameObject))
                                  : s_AskedGameObject;
        VelmirArray* contacts = collision->get_contacts();
        const uintptr_t count = contacts != nullptr ? VelmirArrayGetLength(contacts) : 0;
        // The size is read from the array's own class. The copy below steps by 36 bytes, so this
        // tells a test whether the copied contacts can be relied on.
        record.contactArrayHas36ByteElements =
            contacts != nullptr && VelmirArrayElementSize(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(contacts))) == 36;
        for (uintptr_t i = 0; i < count; ++i)
            record.contacts.push_back(*static_cast<KorvaEngine::ContactPoint*>(VelmirArrayAddressAt(contacts, 36, i)));
        // Asked of the copied contact, and just when there is one; otherwise the record keeps its
        // default.
        if (count > 0)
            record.firstThisColliderID =
                GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(record.contacts[0].get_thisCollider()));
        RecordedCollisions().push_back(record);
    }
};

void LoadTestScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    // The physics assembly is opened before its Collision class is used as the parameter type of
    // the script's method.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kPhysicsModuleAssembly);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* collision = VelmirClassGetType(KorvaEngine::GetPhysicsModuleClasses().collision);
    // The size has to be that of the native struct, since instances made by the runtime are used
    // as CollisionRecorder objects. The name and the parameter type are what the engine sees of
    // the message method.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = "Korva.PhysicsTests",
                                                   .name = "CollisionRecorder",
                                                   .parent = core.scriptBehaviour,
                                                   .size = sizeof(CollisionRecorder)}))
        .Method<&CollisionRecorder::OnCollisionEnter>("OnCollisionEnter", voidType, {{collision, "collision"}});
}

// The component's game object, for Collision.gameObject until the engine's component bindings provide it.
ScriptingObjectPtr ComponentGameObject(ScriptingObjectPtr self)
{
    // A wrapper can outlive its native object; the pointer is then null and the function returns
    // null without noting an ID.
    Object* object = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(self));
    // The ID is noted before the wrapper is asked for, so it is there even if no wrapper can be
    // made.
    if (object != nullptr)
        s_AskedGameObject = static_cast<Component*>(object)->GetGameObjectPtr()->GetInstanceID();
    return object != nullptr ? GetOrCreateScriptingWrapper(static_cast<Component*>(object)->GetGameObjectPtr()) : nullptr;
}

class PhysicsScriptingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        StartPhysicsScriptingClasses();
        // The scripts and bindings are registered before the root domain starts, so that they are
        // known when it loads assemblies and calls into the engine.
        VelmirRegisterAssembly(kTestScriptsAssembly, &LoadTestScripts);
        RegisterPhysicsBindings();
        // Steps in only when no binding has this name yet, so one that the engine brings is not
        // replaced.
        if (VelmirLookupInternalCall("KorvaEngine.Component::get_gameObject") == nullptr)
            VelmirAddInternalCall("KorvaEngine.Component::get_gameObject", reinterpret_cast<const void*>(&ComponentGameObject));
        const char* const arguments[] = {""};
        ASSERT_TRUE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
    }
    void TearDown() override { StopPhysicsScriptingWorld(); }
};
} // namespace

std::vector<RecordedCollision>& RecordedCollisions()
{
    // Made at the first call and shared by the script and the tests. It lives as long as the
    // process, so SetUp has to empty it for each test.
    static std::vector<RecordedCollision> s_Collisions;
    return s_Collisions;
}

void PhysicsScriptingTest::SetUp()
{
    m_JobSystem.emplace(2);
    m_Physics = static_cast<PhysicsManager*>(Object::CreateByType(TypeOf<PhysicsManager>(), TypeOf<PhysicsManager>(),
                                                                  kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // Each manager goes into the table as soon as it exists, so that the code run by the later
    // steps can look it up.
    SetManagerInTable(kManagerPhysics, m_Physics);
    m_Calls = static_cast<DelayedCallManager*>(Object::CreateByType(TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0,
                                                                    kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerDelayedCall, m_Calls);
    m_Scripts = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
        TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    dynamic_array<int32_t> types(kMemTempAlloc);
    // `names` and `types` are parallel lists: entry i of one belongs to entry i of the other. The
    // engine's assemblies get type 2 and the test scripts get type 1.
    for (const char* name :
         {KorvaEngine::kEngineFacadeAssembly, KorvaEngine::kCoreModuleAssembly, KorvaEngine::kPhysicsModuleAssembly})
    {
        names.push_back(core::string(name));
        types.push_back(2);
    }
    names.push_back(core::string(kTestScriptsAssembly));
    types.push_back(1);
    m_Scripts->SetAssemblyList(names, types);
    {
        // The engine's assemblies here lack classes that other subsystems bring; their lookups log.
        LogCapture log;
        m_Scripts->AwakeAfterLoad(0);
    }
    // Emptied last, so a test starts with no collisions, whatever the previous one recorded.
    RecordedCollisions().clear();
}

void PhysicsScriptingTest::TearDown()
{
    // Newest objects first, and through their IDs, so those that are already gone are skipped.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
            DestroyObjectWithRules(object, true);
    // Calls still waiting are dropped once the objects are gone, before the manager that holds
    // them is deleted.
    m_Calls->ClearAll();
    dynamic_array<Object*> scripts(kMemTempAlloc);
    // The script assets are collected first and deleted afterwards, so the search doesn't run over
    // objects that are being removed. Otherwise they would pile up from test to test.
    FindAllObjectsOfType(TypeOf<ScriptAsset>(), scripts, false);
    for (Object* script : scripts)
        DeleteObjectInstance(script);
    SetManagerInTable(kManagerDelayedCall, nullptr);
    DeleteObjectInstance(m_Calls);
    DeleteObjectInstance(m_Scripts);
    // The physics manager goes last of the managers, after the objects that used it, and leaves
    // the table before it is deleted. The job system follows it.
    SetManagerInTable(kManagerPhysics, nullptr);
    DeleteObjectInstance(m_Physics);
    m_JobSystem.reset();
}

GameObject* PhysicsScriptingTest::Make(const char* name, const Vector3f& position, const char* first, const char* second)
{
    GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
    // Kept as an ID for TearDown, and noted before components are added, so the object is cleaned
    // up in any case.
    m_Objects.push_back(object->GetInstanceID());
    static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
    // Components are added in the order given, after the transform was placed; a name that is null
    // is skipped.
    for (const char* component : {first, second})
        if (component != nullptr)
            AddComponentsByName(*object, component, nullptr);
    return object;
}

ScriptBehaviour* PhysicsScriptingTest::AddRecorder(GameObject& gameObject)
{
    ScriptingClassPtr klass = m_Scripts->FindClass(kTestScriptsAssembly, "Korva.PhysicsTests", "CollisionRecorder");
    // Null tells the test that the script class wasn't found, so the result has to be checked
    // before use.
    if (klass == nullptr)
        return nullptr;
    return AddAwakeScriptComponent(gameObject, klass);
}

VelmirObject* PhysicsScriptingTest::WrapObject(Object* object)
{
    return reinterpret_cast<VelmirObject*>(GetOrCreateScriptingWrapper(object));
}
} // namespace PhysicsScriptingTests

void TestStartupBeforeTests()
{
    // The framework takes ownership of the environment. It must be added before the tests run, as
    // its SetUp starts the scripting world that the fixture's SetUp builds on.
    testing::AddGlobalTestEnvironment(new PhysicsScriptingTests::PhysicsScriptingEnvironment);
}
