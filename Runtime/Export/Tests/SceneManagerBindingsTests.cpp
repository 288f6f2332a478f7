// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Scenes, resources and scriptable objects as script code reaches them: the managed SceneManager, Scene,
// Resources and ScriptableObject over their bindings.
#include "Runtime/Export/SceneManagerBindings.h"

#include <gtest/gtest.h>

#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Coroutines.h"
#include "Managed/KorvaEngine/CoreModule/SceneManagement.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Export/Tests/EngineApiTestWorld.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace EngineApiTests
{
namespace
{
using KorvaEngine::LoadSceneMode;
using KorvaEngine::Scene;
using KorvaEngine::SceneManager;

// What one call of the load binding carried. The name is reduced to whether it was null, so no
// managed string is held after the call.
struct LoadRequest
{
    bool nameIsNull;
    int32_t buildIndex;
    bool isAdditive;
    bool mustCompleteNextFrame;
};
// Shared with the tests because the recorder is registered as a plain function pointer and can
// carry no state of its own.
std::vector<LoadRequest> s_LoadRequests;

// Must match the parameter list in the registered name: string, 32-bit integer and two booleans.
// It is registered through a cast, so the compiler cannot check this. Returning null tells the
// caller that there is no operation.
VelmirObject* RecordLoad(VelmirString* name, int32_t buildIndex, bool isAdditive, bool mustCompleteNextFrame)
{
    s_LoadRequests.push_back({name == nullptr, buildIndex, isAdditive, mustCompleteNextFrame});
    return nullptr;
}

// Adds nothing to EngineApiTest; it gives these tests their own suite name.
class SceneManagerBindingsTest : public EngineApiTest
{
};
} // namespace

TEST_F(SceneManagerBindingsTest, LoadSceneByIndexAsksForANextFrameLoadAdditiveOnlyForMode1)
{
    // Registered under the full name, this recorder takes the place of the engine's binding for the managed
    // members (the asynchronous binding itself is tested below).
    VelmirAddInternalCall("KorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,"
                          "System.Boolean,System.Boolean)",
                          reinterpret_cast<const void*>(&RecordLoad));
    // The list outlives a single test run, so it is emptied before the calls are counted.
    s_LoadRequests.clear();
    SceneManager::LoadScene(3, LoadSceneMode::Additive);
    SceneManager::LoadScene(4, LoadSceneMode::Single);
    // Mode 2 must count as not additive, which shows that the mode is compared with Additive and
    // not merely tested for being nonzero.
    SceneManager::LoadScene(5, static_cast<LoadSceneMode>(2));
    SceneManager::LoadScene(6);
    // Fatal on purpose: the loop below indexes four entries.
    ASSERT_EQ(s_LoadRequests.size(), 4u);
    const bool additive[] = {true, false, false, false};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(s_LoadRequests[i].nameIsNull);
        // The scenes were requested as 3, 4, 5 and 6, so entry i must hold 3 + i; for i = 2 that
        // is 5, the call with mode 2.
        EXPECT_EQ(s_LoadRequests[i].buildIndex, static_cast<int32_t>(3 + i));
        EXPECT_EQ(s_LoadRequests[i].isAdditive, additive[i]) << i;
        EXPECT_TRUE(s_LoadRequests[i].mustCompleteNextFrame);
    }
}

TEST_F(SceneManagerBindingsTest, AsyncBindingsReturnAnOperationBoundToItsManagedObjectOrNull)
{
    auto* operation = static_cast<KorvaEngine::AsyncOperation*>(KorvaEngine::Resources::UnloadUnusedAssets());
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(operation), KorvaEngine::GetCoreModuleClasses().asyncOperation);
    // The managed object holds its native operation as a bare pointer, which the test uses to
    // watch both sides.
    auto* native = static_cast<AsyncOperation*>(operation->m_OperationPtr);
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->HasScriptingObject());
    // Completion lets go of the managed object; its finalizer then drops the last reference (run here, so the
    // test does not wait for the collector).
    ASSERT_TRUE(PumpUntilDone(native));
    EXPECT_FALSE(native->HasScriptingObject());
    KorvaEngine::AsyncOperation::Finalize(operation);
    // The finalizer has given up its reference, so the pointer is cleared to keep a later
    // finalizer run by the collector from releasing the operation again. The native pointer must
    // not be used from here on either.
    operation->m_OperationPtr = nullptr;

    // A scene that is not in the build: the scene manager refuses (and says why), the binding gives null.
    void* load = VelmirLookupInternalCall("KorvaEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal");
    using Load = VelmirObject* (*)(VelmirString*, int32_t, bool, bool);
    LogCapture log;
    // The binding is called directly with a null name, so the build index 42 selects the scene.
    // Refusal shows as a null result with a log message, not as an exception.
    EXPECT_EQ(reinterpret_cast<Load>(load)(nullptr, 42, false, true), nullptr);
    EXPECT_TRUE(log.Contains("Scene with build index: 42 couldn't be loaded"));
}

TEST_F(SceneManagerBindingsTest, SceneEventsWithoutListenersDoNothing)
{
    // The events are static fields and could still hold listeners from elsewhere, so they are
    // cleared before each one is raised with nobody listening.
    SceneManager::sceneLoaded = nullptr;
    SceneManager::sceneUnloaded = nullptr;
    SceneManager::activeSceneChanged = nullptr;
    EXPECT_FALSE(CatchManaged([] { SceneManager::Internal_SceneLoaded(Scene{1}, LoadSceneMode::Single); }).has_value());
    EXPECT_FALSE(CatchManaged([] { SceneManager::Internal_SceneUnloaded(Scene{1}); }).has_value());
    EXPECT_FALSE(CatchManaged([] { SceneManager::Internal_ActiveSceneChanged(Scene{1}, Scene{2}); }).has_value());
}

TEST_F(SceneManagerBindingsTest, ScenesAreEqualOnlyToBoxedScenesWithTheSameHandle)
{
    const Scene scene{7};
    const Scene same{7};
    const Scene other{8};
    const int32_t seven = 7;
    EXPECT_TRUE(scene.Equals(VelmirValueBox(KorvaEngine::GetCoreModuleClasses().scene, &same)));
    EXPECT_FALSE(scene.Equals(VelmirValueBox(KorvaEngine::GetCoreModuleClasses().scene, &other)));
    // The boxed integer holds the same 7 as the scene's handle but has another class, so equality
    // has to check the class as well as the value.
    EXPECT_FALSE(scene.Equals(VelmirValueBox(VelmirGetCorlibClass(kVelmirCorlibInt32), &seven)));
    EXPECT_FALSE(scene.Equals(nullptr));
    // The hash code is the handle itself, so equal scenes also have equal hash codes.
    EXPECT_EQ(scene.GetHashCode(), 7);
}

TEST_F(SceneManagerBindingsTest, ResourcesLoadByPathAndType)
{
    GameObject* ship = MakeGameObject("Ship");
    // This resource manager starts without the test's entry; it is filled below by reading bytes,
    // the way stored data would be.
    auto* resources = static_cast<ResourceManager*>(
        Object::CreateByType(TypeOf<ResourceManager>(), TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerResource, resources);
    ExpectedBytes stored;
    // Pairs the path "folder/item" with the ship's instance ID. The ship must exist already, as
    // the entry refers to it by that ID.
    stored.Int(1).String("folder/item").Reference(ship->GetInstanceID()).Int(0);
    ReadObjectBytes(*resources, stored.Get(), kNoTransferFlags);

    // Backslashes and capitals: the lookup goes to "folder/item"; a type only a component of the stored game
    // object has gives that component.
    KorvaEngine::Object* transform = KorvaEngine::Resources::Load(VelmirStringNew("Folder\\Item"), CoreType("Transform"));
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->m_CachedPtr, ship->FindComponentOfType(TypeOf<Transform>()));
    // Without a type the stored game object itself comes back, whereas the lookup above with
    // Transform gave its component.
    EXPECT_EQ(KorvaEngine::Resources::Load(VelmirStringNew("folder/item"))->m_CachedPtr, ship);
    // An unknown path is an ordinary miss and gives null; no exception is raised.
    EXPECT_EQ(KorvaEngine::Resources::Load(VelmirStringNew("folder/other"), CoreType("Transform")), nullptr);

    // Nothing is stored under "x", yet the call raises instead of returning null, so a null type
    // is an error even where the path would find nothing.
    std::optional<Raised> nullType = CatchManaged([] { KorvaEngine::Resources::Load(VelmirStringNew("x"), nullptr); });
    ASSERT_TRUE(nullType.has_value());
    EXPECT_EQ(nullType->className, "System.ArgumentNullException");
    std::optional<Raised> builtinNullType =
        CatchManaged([] { KorvaEngine::Resources::GetBuiltinResource(nullptr, VelmirStringNew("x")); });
    ASSERT_TRUE(builtinNullType.has_value());
    EXPECT_EQ(builtinNullType->className, "System.ArgumentNullException");
    std::optional<Raised> emptyPath =
        CatchManaged([] { KorvaEngine::Resources::GetBuiltinResource(CoreType("Transform"), VelmirStringNew("")); });
    ASSERT_TRUE(emptyPath.has_value());
    EXPECT_EQ(emptyPath->className, "System.ArgumentException");
    EXPECT_EQ(emptyPath->message, "Invalid path");

    // The table entry is cleared before the manager is deleted, so that no lookup reaches a
    // deleted instance.
    SetManagerInTable(kManagerResource, nullptr);
    DeleteObjectInstance(resources);
}

TEST_F(SceneManagerBindingsTest, CreateInstanceMakesAScriptableObjectOfTheType)
{
    KorvaEngine::ScriptableObject* data = KorvaEngine::ScriptableObject::CreateInstance(ScriptType("Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(data), Script("Data"));
    ASSERT_NE(data->m_CachedPtr, nullptr);
    // On the native side a scriptable object is a ScriptBehaviour, reached through the wrapper's
    // cached pointer.
    EXPECT_TRUE(static_cast<Object*>(data->m_CachedPtr)->Is<ScriptBehaviour>());
    // A null type gives null here, unlike Resources::Load, which raises for one.
    EXPECT_EQ(KorvaEngine::ScriptableObject::CreateInstance(nullptr), nullptr);
    // The test made this native object and so destroys it, while the cached pointer still leads to
    // it.
    DestroyObjectWithRules(static_cast<Object*>(data->m_CachedPtr), false);
}
} // namespace EngineApiTests
