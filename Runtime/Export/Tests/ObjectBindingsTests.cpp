// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/ObjectBindings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Coroutines.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/SceneManagerBindings.h"
#include "Runtime/Input/Tests/TimeManagerTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/SceneManager/KorvaScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BasicString.h"

namespace ObjectBindingsTests
{
namespace
{
// The full class name of the managed exception that left a call, if any.
template <typename F> std::optional<std::string> CatchManaged(F&& call)
{
    // Only a VelmirRaisedException becomes a value here; any other C++ exception passes through to
    // the test framework. An empty optional therefore means that the call returned normally.
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        // Namespace and name are joined with a dot, so "System" and "NullReferenceException"
        // compare as "System.NullReferenceException".
        VelmirClass* klass = VelmirObjectGetClass(raised.GetException());
        return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass);
    }
    return std::nullopt;
}

// A null managed string becomes the text "<null string>", so a missing result shows up as a
// readable mismatch and is not handed to the converter.
std::string Text(VelmirString* string)
{
    return string != nullptr ? VelmirStringToUTF8(string) : "<null string>";
}

// Script code reaches the engine through KorvaEngine.Object's members, which call the registered bindings.
class ObjectBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        // A fatal failure here leaves SetUp and skips the test body, but TearDown still runs.
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        SetScriptingManagerHooks(&kHooks);
        RegisterObjectBindings();
        // The fixture makes the delayed call manager itself and enters it in the manager table, so
        // the calls that Object::Destroy schedules land in an instance whose records the tests can
        // count through m_Calls.
        m_Calls = static_cast<DelayedCallManager*>(Object::CreateByType(
            TypeOf<DelayedCallManager>(), TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kManagerDelayedCall, m_Calls);
    }
    void TearDown() override
    {
        // Objects are looked up by ID because many tests destroy theirs first. A destroyed object
        // is no longer in the map and is skipped, where a kept pointer would dangle.
        for (InstanceID id : m_Objects)
            if (Object* gameObject = FindObjectInInstanceIDMap(id))
                DestroyObjectWithRules(gameObject, false);
        // The table entry goes before the instance is deleted, so the table does not point at a
        // deleted manager.
        SetManagerInTable(kManagerDelayedCall, nullptr);
        DeleteObjectInstance(m_Calls);
        SetScriptingManagerHooks(nullptr);
        // The shutdown test at the end of this file has already called this once, so there the
        // call has to work a second time.
        ScriptingRuntimeShutdown();
    }

    // Answers for the core module only and gives null for other names. The comparison builds a
    // std::string from the name, so the name must not be null.
    static ScriptingImagePtr FindLoadedAssemblyImage(const char* name)
    {
        return std::string(name) == KorvaEngine::kCoreModuleAssembly ? KorvaEngine::GetCoreModuleClasses().image : nullptr;
    }
    // The hooks are installed by address, so they need static storage that lasts until TearDown
    // removes them. The members not named here keep their default values.
    static constexpr ScriptingManagerHooks kHooks = {.findLoadedAssemblyImage = &FindLoadedAssemblyImage};

    GameObject* MakeGameObject(const char* name)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
        // Recording the ID hands the object to TearDown. The newest object is at the back, which
        // Last() and the tests that read m_Objects.back() depend on.
        m_Objects.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    static Transform* TransformOf(GameObject* gameObject)
    {
        return static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
    }
    // A new game object and its managed wrapper (the engine-object base class stands in for the game object's).
    KorvaEngine::Object* Make(const char* name)
    {
        GameObject* gameObject = MakeGameObject(name);
        return static_cast<KorvaEngine::Object*>(CreateScriptingWrapper(KorvaEngine::GetCoreModuleClasses().object, gameObject));
    }
    // Meant for use right after Make: another Make moves the back on, and after MakeDead the last
    // ID belongs to a destroyed object, so the lookup gives null.
    GameObject* Last() { return static_cast<GameObject*>(FindObjectInInstanceIDMap(m_Objects.back())); }
    // A wrapper whose object was destroyed: without the script assembly manager destruction keeps the wrapper
    // bound, so the test detaches it as destruction does.
    KorvaEngine::Object* MakeDead()
    {
        KorvaEngine::Object* wrapper = Make("Dead");
        GameObject* gameObject = Last();
        // The wrapper has to be detached while the game object still exists. Otherwise the
        // returned wrapper would stay bound to a destroyed object and not behave as a dead one.
        gameObject->SetScriptWrapper(nullptr);
        DestroyObjectWithRules(gameObject, false);
        return wrapper;
    }

    TimeManagerTestWorld m_Time; // delayed calls are timed by the time manager
    // Created in SetUp and deleted in TearDown; the manager table only borrows it.
    DelayedCallManager* m_Calls = nullptr;
    // IDs in order of creation, including those of objects that have since been destroyed.
    std::vector<InstanceID> m_Objects;
};
} // namespace

TEST_F(ObjectBindingsTest, DestroyRemovesTheObjectAfterTheDelayAndIgnoresNullOrDeadObjects)
{
    KorvaEngine::Object* now = Make("Now");
    // The ID is saved at once, since the next Make puts another one at the back.
    const InstanceID nowID = m_Objects.back();
    KorvaEngine::Object* later = Make("Later");
    const InstanceID laterID = m_Objects.back();
    KorvaEngine::Object* dead = MakeDead();

    struct Case
    {
        KorvaEngine::Object* object;
        float delay;
        uint32_t scheduled;
    };
    // The counts are running totals: null and the dead wrapper leave 0 records, "Now" makes it 1
    // and "Later" makes it 2. The order of the cases therefore matters.
    const Case cases[] = {{nullptr, 0.0f, 0u}, {dead, 0.0f, 0u}, {now, 0.0f, 1u}, {later, 5.0f, 2u}};
    for (const Case& c : cases)
    {
        EXPECT_FALSE(CatchManaged([&] { KorvaEngine::Object::Destroy(c.object, c.delay); }).has_value());
        EXPECT_EQ(m_Calls->GetRecordCount(), c.scheduled);
    }
    // Both wait for the delayed calls (the end of the frame without delay), which destroy them.
    EXPECT_NE(FindObjectInInstanceIDMap(nowID), nullptr);
    EXPECT_NE(FindObjectInInstanceIDMap(laterID), nullptr);
    // ClearAll ends the wait without a frame having to pass. The check after it covers the object
    // that had no delay.
    m_Calls->ClearAll();
    EXPECT_EQ(FindObjectInInstanceIDMap(nowID), nullptr);
}

TEST_F(ObjectBindingsTest, DestroyImmediateDestroysNowWhateverTheFlag)
{
    for (bool allowDestroyingAssets : {false, true})
    {
        // Each flag value needs an object of its own, as the call destroys it before returning.
        // Unlike with Destroy, no delayed call has to run first.
        KorvaEngine::Object* wrapper = Make("Immediate");
        const InstanceID id = m_Objects.back();
        KorvaEngine::Object::DestroyImmediate(wrapper, allowDestroyingAssets);
        EXPECT_EQ(FindObjectInInstanceIDMap(id), nullptr) << allowDestroyingAssets;
    }
    // The cast gives both list elements the same type, which the braced list needs for its type to
    // be deduced.
    for (KorvaEngine::Object* nothing : {static_cast<KorvaEngine::Object*>(nullptr), MakeDead()})
        EXPECT_FALSE(CatchManaged([&] { KorvaEngine::Object::DestroyImmediate(nothing, false); }).has_value());
}

TEST_F(ObjectBindingsTest, NamesAndTexts)
{
    KorvaEngine::Object* object = Make("Crate");
    KorvaEngine::Object* dead = MakeDead();
    EXPECT_EQ(Text(object->get_name()), "Crate");
    object->set_name(VelmirStringNew("Barrel"));
    EXPECT_EQ(Text(object->get_name()), "Barrel");
    // "Crate" was made first, so it is at the front; the back holds the dead object's ID. Reading
    // the native name shows that the setter changed the engine object and not just something on
    // the managed side.
    EXPECT_EQ(std::string(FindObjectInInstanceIDMap(m_Objects.front())->GetName()), "Barrel");
    // The wrapper was made with the class of KorvaEngine.Object, yet the text says GameObject, so
    // the type in parentheses follows the engine object and not the wrapper's class.
    EXPECT_EQ(Text(object->ToString()), "Barrel (KorvaEngine.GameObject)");

    struct Case
    {
        KorvaEngine::Object* object;
        const char* text;
    };
    // The bindings are called directly so that null can be passed as the object. Null and dead
    // wrappers act alike: turning them into text gives "null", while reading the name or setting
    // the name or hide flags raises.
    for (const Case& c : {Case{nullptr, "null"}, Case{dead, "null"}})
    {
        EXPECT_EQ(Text(Object_ToString(c.object)), c.text);
        EXPECT_EQ(CatchManaged([&] { Object_GetName(c.object); }), "System.NullReferenceException");
        EXPECT_EQ(CatchManaged([&] { Object_SetName(c.object, VelmirStringNew("x")); }), "System.NullReferenceException");
        EXPECT_EQ(CatchManaged([&] { Object_SetHideFlags(c.object, 0); }), "System.NullReferenceException");
    }
}

TEST_F(ObjectBindingsTest, HideFlagsReachTheObject)
{
    KorvaEngine::Object* object = Make("Hidden");
    object->set_hideFlags(KorvaEngine::HideFlags::HideAndDontSave);
    GameObject* gameObject = Last();
    EXPECT_EQ(gameObject->GetHideFlags(), 61u);
    // Going back to 0 shows that the setter replaces the flags and does not add to those already
    // set.
    object->set_hideFlags(KorvaEngine::HideFlags::None);
    EXPECT_EQ(gameObject->GetHideFlags(), 0u);
}

TEST_F(ObjectBindingsTest, FindObjectFromInstanceIDGivesTheWrapperOrNull)
{
    KorvaEngine::Object* object = Make("Found");
    const InstanceID id = m_Objects.back();
    struct Case
    {
        int32_t id;
        KorvaEngine::Object* expected;
    };
    // Pointers are compared, so a live ID must give back the very wrapper that Make created, not a
    // second one for the same object. Zero and an ID that no object here has both give null.
    for (const Case& c : {Case{id, object}, Case{0, nullptr}, Case{-987654, nullptr}})
        EXPECT_EQ(KorvaEngine::Object::FindObjectFromInstanceID(c.id), c.expected) << c.id;
}

TEST_F(ObjectBindingsTest, DontDestroyOnLoadMovesRootObjectsOnly)
{
    KorvaEngine::Object* root = Make("Root");
    GameObject* rootObject = Last();
    KorvaEngine::Object* child = Make("Child");
    GameObject* childObject = Last();
    // Parenting is what makes the second object a non-root; until then both would qualify for the
    // move.
    TransformOf(childObject)->SetParent(TransformOf(rootObject), false);

    KorvaEngine::Object::DontDestroyOnLoad(root);
    EXPECT_EQ(TransformOf(rootObject)->GetScene(), &GetSceneManager().GetDontDestroyOnLoadScene());

    // The capture starts after the call for the root, so the message found below comes from the
    // call for the child.
    LogCapture log;
    KorvaEngine::Object::DontDestroyOnLoad(child);
    EXPECT_TRUE(log.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    for (KorvaEngine::Object* nothing : {static_cast<KorvaEngine::Object*>(nullptr), MakeDead()})
        EXPECT_FALSE(CatchManaged([&] { KorvaEngine::Object::DontDestroyOnLoad(nothing); }).has_value());
}

namespace
{
// Kept outside the operation so that it can still be read after the operation is gone.
int s_OperationsDestroyed = 0;

// An operation that reports itself done from the start, so the test needs no real loading, and
// whose destructor makes its release visible.
class FinishedOperation final : public AsyncOperation
{
public:
    FinishedOperation() : AsyncOperation(kMemDefault) {}
    ~FinishedOperation() override { ++s_OperationsDestroyed; }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};
} // namespace

// An operation handed to scripts (Resources.UnloadUnusedAssets and the like) belongs to its wrapper once it has
// completed; a wrapper that scripts still hold when the player quits is finalized by the runtime's shutdown, which
// drops the operation's last reference.
TEST_F(ObjectBindingsTest, AnOperationWhoseWrapperOutlivesTheRunIsReleasedAtShutdown)
{
    CoreScriptingClasses& core = GetCoreScriptingClasses();
    // The wrapper class is swapped for the core module's just while wrapping. It is restored
    // before the first assertion, because a failing ASSERT leaves the test and would leave the
    // global changed.
    const ScriptingClassPtr saved = core.asyncOperation;
    core.asyncOperation = KorvaEngine::GetCoreModuleClasses().asyncOperation;
    s_OperationsDestroyed = 0;
    auto* operation = KORVA_NEW(FinishedOperation, kMemDefault)();
    ScriptingObjectPtr wrapper = WrapAsyncOperationForScript(operation);
    core.asyncOperation = saved;
    ASSERT_NE(wrapper, nullptr);
    // The handle is a root for the collector and is not freed in this test: the wrapper has to be
    // alive still when the runtime shuts down.
    const uint32_t kept = VelmirGCHandleNew(wrapper); // a script's field keeps the wrapper
    ASSERT_NE(kept, 0u);

    operation->InvokeCoroutine(); // completion: the operation lets go of its wrapper
    EXPECT_FALSE(operation->HasScriptingObject());
    // A full collection with finalizers must leave the count at 0, which proves that the handle,
    // and no longer the operation, keeps the wrapper alive.
    VelmirGCCollect();
    VelmirGCRunFinalizers();
    EXPECT_EQ(s_OperationsDestroyed, 0) << "the wrapper is still reachable";

    // Shutdown finalizes the wrapper even though the handle still holds it. The count must then be
    // exactly 1: the operation is released, and only once.
    ScriptingRuntimeShutdown();
    EXPECT_EQ(s_OperationsDestroyed, 1);
}
} // namespace ObjectBindingsTests
