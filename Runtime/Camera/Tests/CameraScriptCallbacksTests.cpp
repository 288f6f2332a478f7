// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What scripts hear of camera renders: the managed camera events around culling and rendering, and OnRenderObject
// after each camera's lens flares. A small managed assembly stands in for the core module's event methods and
// holds the script classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
struct EventScriptObject : VelmirObject
{
    void* m_CachedPtr;
};
VelmirClass* s_EventObjectClass = nullptr;
VelmirClass* s_BehaviourClass = nullptr;
VelmirClass* s_RenderObjectScript = nullptr;
VelmirClass* s_PlainScript = nullptr;
const VelmirMethod* s_PreCullMethod = nullptr;
const VelmirMethod* s_PreRenderMethod = nullptr;
const VelmirMethod* s_PostRenderMethod = nullptr;
std::vector<std::pair<std::string, void*>> s_Heard; // (event, native camera)

// Runs inside each managed camera event the tests hear, with the event's name.
std::function<void(const std::string&)> s_EventHook;
void Hear(const char* event, VelmirObject* camera)
{
    s_Heard.push_back({event, camera != nullptr ? static_cast<EventScriptObject*>(camera)->m_CachedPtr : nullptr});
    if (s_EventHook)
        s_EventHook(event);
}
void HearPreCull(VelmirObject* camera)
{
    Hear("PreCull", camera);
}
void HearPreRender(VelmirObject* camera)
{
    Hear("PreRender", camera);
}
void HearPostRender(VelmirObject* camera)
{
    Hear("PostRender", camera);
}

// OnRenderObject of a script instance: records the behaviour's game object, and runs the test's hook.
std::function<void(ScriptBehaviour&)> s_RenderObjectHook;
struct DrawerScript : EventScriptObject
{
    void OnRenderObject()
    {
        auto* behaviour = static_cast<ScriptBehaviour*>(m_CachedPtr);
        s_Heard.push_back({std::string("RenderObject ") + behaviour->GetGameObject().GetName(), nullptr});
        if (s_RenderObjectHook)
            s_RenderObjectHook(*behaviour);
    }
};

void LoadCameraEventTestAssembly(VelmirImage* image)
{
    s_EventObjectClass =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(EventScriptObject)});
    VelmirClassBuilder(s_EventObjectClass)
        .Field("m_CachedPtr", VelmirCorlibType(kVelmirCorlibIntPtr), &EventScriptObject::m_CachedPtr);
    VelmirClassBuilder hooks(VelmirImageAddClass(image, {.nameSpace = "CameraEventTests", .name = "Hooks", .size = 16}));
    const VelmirType* object = VelmirClassGetType(s_EventObjectClass);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const uint32_t flags = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    hooks.Method<&HearPreCull>("FireOnPreCull", voidType, {{object, "cam"}}, flags);
    s_PreCullMethod = hooks.GetLastMethod();
    hooks.Method<&HearPreRender>("FireOnPreRender", voidType, {{object, "cam"}}, flags);
    s_PreRenderMethod = hooks.GetLastMethod();
    hooks.Method<&HearPostRender>("FireOnPostRender", voidType, {{object, "cam"}}, flags);
    s_PostRenderMethod = hooks.GetLastMethod();

    s_BehaviourClass = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "ScriptBehaviour", .parent = s_EventObjectClass, .size = sizeof(EventScriptObject)});
    s_RenderObjectScript = VelmirImageAddClass(
        image,
        {.nameSpace = "CameraEventTests", .name = "Drawer", .parent = s_BehaviourClass, .size = sizeof(EventScriptObject)});
    VelmirClassBuilder(s_RenderObjectScript).Method<&DrawerScript::OnRenderObject>("OnRenderObject", voidType, {});
    s_PlainScript = VelmirImageAddClass(
        image, {.nameSpace = "CameraEventTests", .name = "Plain", .parent = s_BehaviourClass, .size = sizeof(EventScriptObject)});
}

class CameraScriptCallbacksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetRenderTestScreenSize(64, 64);
        static const bool registered = (VelmirRegisterAssembly("CameraEventTests.dll", &LoadCameraEventTestAssembly), true);
        (void)registered;
        ASSERT_NE(ScriptingRuntimeInitialize(".", ".", 0, nullptr), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "CameraEventTests.dll"), nullptr);
        CoreScriptingClasses& classes = GetCoreScriptingClasses();
        classes.cameraFireOnPreCull = s_PreCullMethod;
        classes.cameraFireOnPreRender = s_PreRenderMethod;
        classes.cameraFireOnPostRender = s_PostRenderMethod;
        classes.scriptBehaviour = s_BehaviourClass;
        m_Camera = CreateTestCameraObject("Scripted Camera");
        CreateScriptingWrapper(s_EventObjectClass, m_Camera);
        s_Heard.clear();
    }
    void TearDown() override
    {
        CoreScriptingClasses& classes = GetCoreScriptingClasses();
        classes.cameraFireOnPreCull = nullptr;
        classes.cameraFireOnPreRender = nullptr;
        classes.cameraFireOnPostRender = nullptr;
        s_RenderObjectHook = nullptr;
        s_EventHook = nullptr;
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
        classes.scriptBehaviour = nullptr;
        m_Camera->SetScriptWrapper(nullptr);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        ScriptingRuntimeShutdown();
        SetRenderTestScreenSize(1280, 720);
    }

    // An active game object with a transform and one enabled script component of the class.
    ScriptBehaviour* AddScriptObject(const char* name, VelmirClass* script)
    {
        GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", "ScriptBehaviour", nullptr);
        m_Objects.push_back(object);
        auto* behaviour = static_cast<ScriptBehaviour*>(object->FindComponentOfType(TypeOf<ScriptBehaviour>()));
        behaviour->SetScriptClass(script);
        EXPECT_NE(behaviour->GetInstance(), nullptr);
        return behaviour;
    }

    ScopedTestGfxDevice m_Device;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Objects;
};

// The frame's camera pass raises each event once per render, in culling and rendering order.
TEST_F(CameraScriptCallbacksTest, EachRenderOfTheFramePassRaisesPreCullPreRenderAndPostRenderOnce)
{
    GetRenderManager().RenderCameras(0);
    GetRenderManager().RenderCameras(0);
    const std::vector<std::pair<std::string, void*>> expected = {
        {"PreCull", m_Camera}, {"PreRender", m_Camera}, {"PostRender", m_Camera},
        {"PreCull", m_Camera}, {"PreRender", m_Camera}, {"PostRender", m_Camera},
    };
    EXPECT_EQ(s_Heard, expected);
}

// A render that asks for no script callbacks (a replacement-shader render) raises neither render event.
TEST_F(CameraScriptCallbacksTest, RenderWithoutScriptCallbacksRaisesNoRenderEvents)
{
    struct Case
    {
        uint32_t flags;
        std::vector<std::pair<std::string, void*>> expected;
    };
    const Case cases[] = {
        {kRenderFlagActivateTarget, {{"PreRender", m_Camera}, {"PostRender", m_Camera}}},
        {kRenderFlagActivateTarget | kRenderFlagNoScriptCallbacks, {}},
    };
    for (const Case& c : cases)
    {
        CullResults results;
        m_Camera->Cull(results);
        ASSERT_NE(results.culled, 0);
        s_Heard.clear();
        m_Camera->Render(results, *GetShaderGlobalContext(), c.flags, nullptr);
        EXPECT_EQ(s_Heard, c.expected) << "flags " << c.flags;
    }
}

// A camera that is disabled is not culled, but scripts still hear that culling was asked for.
TEST_F(CameraScriptCallbacksTest, ADisabledCameraHearsPreCullButIsNotRendered)
{
    m_Camera->SetEnabled(false);
    CullResults results;
    m_Camera->Cull(results);
    EXPECT_EQ(results.culled, 0);
    const std::vector<std::pair<std::string, void*>> expected = {{"PreCull", m_Camera}};
    EXPECT_EQ(s_Heard, expected);
}
// Each camera render ends its lens-flare stage, after the post-render event, with OnRenderObject of every enabled
// script that has it, in the order the scripts were enabled; a disabled script is not called.
TEST_F(CameraScriptCallbacksTest, EveryEnabledOnRenderObjectScriptRunsOncePerCameraRenderInEnablingOrder)
{
    ScriptBehaviour* second = AddScriptObject("Second", s_RenderObjectScript);
    ScriptBehaviour* first = AddScriptObject("First", s_RenderObjectScript);
    AddScriptObject("Plain", s_PlainScript);
    first->SetEnabled(false);
    second->SetEnabled(false);
    second->SetEnabled(true);
    first->SetEnabled(true);
    s_Heard.clear();
    GetRenderManager().RenderCameras(0);
    const std::vector<std::pair<std::string, void*>> expected = {
        {"PreCull", m_Camera},           {"PreRender", m_Camera}, {"PostRender", m_Camera}, {"RenderObject Second", nullptr},
        {"RenderObject First", nullptr},
    };
    EXPECT_EQ(s_Heard, expected);

    first->SetEnabled(false);
    s_Heard.clear();
    GetRenderManager().RenderCameras(0);
    const std::vector<std::pair<std::string, void*>> disabled = {
        {"PreCull", m_Camera}, {"PreRender", m_Camera}, {"PostRender", m_Camera}, {"RenderObject Second", nullptr}};
    EXPECT_EQ(s_Heard, disabled);
}

// During the walk a script that disables another one not yet called keeps it from being called, and one enabled
// by it waits for the next render.
TEST_F(CameraScriptCallbacksTest, ScriptsEnabledOrDisabledDuringTheWalkWaitForTheNextRender)
{
    ScriptBehaviour* a = AddScriptObject("A", s_RenderObjectScript);
    ScriptBehaviour* b = AddScriptObject("B", s_RenderObjectScript);
    ScriptBehaviour* c = AddScriptObject("C", s_RenderObjectScript);
    c->SetEnabled(false);
    s_RenderObjectHook = [&](ScriptBehaviour& behaviour)
    {
        if (&behaviour != a)
            return;
        b->SetEnabled(false);
        c->SetEnabled(true);
    };
    auto renderObjects = [&]
    {
        s_Heard.clear();
        GetRenderManager().RenderCameras(0);
        std::vector<std::string> names;
        for (const auto& [event, camera] : s_Heard)
            if (event.rfind("RenderObject ", 0) == 0)
                names.push_back(event.substr(13));
        return names;
    };
    EXPECT_EQ(renderObjects(), (std::vector<std::string>{"A"}));
    s_RenderObjectHook = nullptr;
    EXPECT_EQ(renderObjects(), (std::vector<std::string>{"A", "C"}));
}
// OnRenderObject draws before the final image effects, which then take its drawing in with the rest of the scene.
TEST_F(CameraScriptCallbacksTest, OnRenderObjectRunsBeforeTheFinalImageEffects)
{
    AddScriptObject("Drawer", s_RenderObjectScript);
    const float black[4] = {0, 0, 0, 0};
    RenderingCommandBuffer* final = NewRenderingCommandBuffer(kMemRenderer);
    final->ClearRenderTarget(kGfxClearStencil, black, 1.0f, 18);
    m_Camera->AddCommandBuffer(kCameraEventBeforeImageEffects, final);
    const char* const finalEffects = "Clear(4, 0, 0, 0, 0, 1, 18)";
    int finalEffectsBeforeDrawer = -1;
    s_RenderObjectHook = [&](ScriptBehaviour&) {
        finalEffectsBeforeDrawer =
            static_cast<int>(std::count(m_Device->GetLog().begin(), m_Device->GetLog().end(), finalEffects));
    };
    m_Device->ClearLog();
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(finalEffectsBeforeDrawer, 0);
    EXPECT_EQ(std::count(m_Device->GetLog().begin(), m_Device->GetLog().end(), finalEffects), 1);
    m_Camera->RemoveAllCommandBuffers();
    final->Release();
}
// The scene is culled by the time the pre-render callbacks run: a one-frame draw they add is refused with an error
// (it could not be drawn), while one added before culling is taken.
TEST_F(CameraScriptCallbacksTest, OneFrameDrawsAddedBeforeRenderingAreRefusedButNotBeforeCulling)
{
    std::vector<std::pair<std::string, bool>> added;
    s_EventHook = [&](const std::string& event)
    {
        if (event == "PostRender")
            return;
        auto* renderer = new IntermediateRenderer();
        renderer->Initialize(Matrix4x4f::identity, AABB(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)), 0, 0, 0, 0);
        added.push_back({event, GetRendererScene().GetIntermediateRenderers().AddRenderer(renderer, 0x8000000000000000ull)});
    };
    LogCapture log;
    GetRenderManager().RenderCameras(0);
    const std::vector<std::pair<std::string, bool>> expected = {{"PreCull", true}, {"PreRender", false}};
    EXPECT_EQ(added, expected);
    EXPECT_TRUE(log.Contains("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as "
                             "OnPreRender, called Graphics.DrawMesh."))
        << log.Text();
    GetRendererScene().GetIntermediateRenderers().Resize(0);
}
} // namespace
