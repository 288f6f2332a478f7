// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed camera events around culling and rendering, heard by a small managed assembly whose static methods
// stand in for the core module's camera event methods.
#include <gtest/gtest.h>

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
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// Records which camera events native code raises, in what order and for which camera. The loader
// callback builds a managed object class and three static hooks, leaving their handles in
// file-level statics. For each test, SetUp copies those handles into the core scripting class
// table and gives a native camera a wrapper of the managed class. Each hook then appends its event
// name and the wrapper's native pointer to one shared list, which the tests compare whole, so a
// missing, extra or reordered event fails.
struct EventScriptObject : VelmirObject
{
    // Must hold the same address as the Camera pointer converted to void*, because the expected
    // lists are built from m_Camera.
    void* m_CachedPtr;
};
VelmirClass* s_EventObjectClass = nullptr;
const VelmirMethod* s_PreCullMethod = nullptr;
const VelmirMethod* s_PreRenderMethod = nullptr;
const VelmirMethod* s_PostRenderMethod = nullptr;
std::vector<std::pair<std::string, void*>> s_Heard; // (event, native camera)

void Hear(const char* event, VelmirObject* camera)
{
    // A null managed camera is recorded as a null pointer, so it shows up as a mismatch in the
    // comparison instead of being dereferenced. The cast is unchecked and relies on the wrapper
    // having the EventScriptObject layout.
    s_Heard.push_back({event, camera != nullptr ? static_cast<EventScriptObject*>(camera)->m_CachedPtr : nullptr});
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

void LoadCameraEventTestAssembly(VelmirImage* image)
{
    // Added before the hooks, whose parameter type is taken from this class. The size comes from
    // the struct so that it covers the m_CachedPtr field.
    s_EventObjectClass =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "Object", .size = sizeof(EventScriptObject)});
    VelmirClassBuilder(s_EventObjectClass)
        .Field("m_CachedPtr", VelmirCorlibType(kVelmirCorlibIntPtr), &EventScriptObject::m_CachedPtr);
    VelmirClassBuilder hooks(VelmirImageAddClass(image, {.nameSpace = "CameraEventTests", .name = "Hooks", .size = 16}));
    const VelmirType* object = VelmirClassGetType(s_EventObjectClass);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const uint32_t flags = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    hooks.Method<&HearPreCull>("FireOnPreCull", voidType, {{object, "cam"}}, flags);
    // GetLastMethod has to be read before the next Method call, or this handle would name a later
    // hook.
    s_PreCullMethod = hooks.GetLastMethod();
    hooks.Method<&HearPreRender>("FireOnPreRender", voidType, {{object, "cam"}}, flags);
    s_PreRenderMethod = hooks.GetLastMethod();
    hooks.Method<&HearPostRender>("FireOnPostRender", voidType, {{object, "cam"}}, flags);
    s_PostRenderMethod = hooks.GetLastMethod();
}

class CameraManagedEventsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetRenderTestScreenSize(64, 64);
        // The static initializer registers the assembly once per process, although SetUp runs for
        // every test; the comma expression just yields true for the flag.
        static const bool registered = (VelmirRegisterAssembly("CameraEventTests.dll", &LoadCameraEventTestAssembly), true);
        (void)registered;
        ASSERT_NE(ScriptingRuntimeInitialize(".", ".", 0, nullptr), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "CameraEventTests.dll"), nullptr);
        CoreScriptingClasses& classes = GetCoreScriptingClasses();
        // Copied only after the assembly is open, since the loader callback is what sets these
        // statics.
        classes.cameraFireOnPreCull = s_PreCullMethod;
        classes.cameraFireOnPreRender = s_PreRenderMethod;
        classes.cameraFireOnPostRender = s_PostRenderMethod;
        m_Camera = CreateTestCameraObject("Scripted Camera");
        CreateScriptingWrapper(s_EventObjectClass, m_Camera);
        // Cleared last, so that events from an earlier test or from this setup don't count.
        s_Heard.clear();
    }
    void TearDown() override
    {
        // The table entries and the wrapper are let go while the runtime is still up, so the
        // native side keeps no handles into it after shutdown.
        CoreScriptingClasses& classes = GetCoreScriptingClasses();
        classes.cameraFireOnPreCull = nullptr;
        classes.cameraFireOnPreRender = nullptr;
        classes.cameraFireOnPostRender = nullptr;
        m_Camera->SetScriptWrapper(nullptr);
        DestroyTestGameObject(&m_Camera->GetGameObject());
        ScriptingRuntimeShutdown();
        SetRenderTestScreenSize(1280, 720);
    }

    // As a member, the device exists before SetUp creates the camera and outlives its destruction
    // in TearDown.
    ScopedTestGfxDevice m_Device;
    Camera* m_Camera = nullptr;
};

// The frame's camera pass raises each event once per render, in culling and rendering order.
TEST_F(CameraManagedEventsTest, EachRenderOfTheFramePassRaisesPreCullPreRenderAndPostRenderOnce)
{
    // Two passes with no clear between them must give six entries, which also catches an event
    // raised only on the first pass.
    GetRenderManager().RenderCameras(0);
    GetRenderManager().RenderCameras(0);
    const std::vector<std::pair<std::string, void*>> expected = {
        {"PreCull", m_Camera}, {"PreRender", m_Camera}, {"PostRender", m_Camera},
        {"PreCull", m_Camera}, {"PreRender", m_Camera}, {"PostRender", m_Camera},
    };
    EXPECT_EQ(s_Heard, expected);
}

// A render that asks for no script callbacks (a replacement-shader render) raises neither render event.
TEST_F(CameraManagedEventsTest, RenderWithoutScriptCallbacksRaisesNoRenderEvents)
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
        // Without a successful cull, the empty list expected in the second case could pass merely
        // because nothing was rendered.
        ASSERT_NE(results.culled, 0);
        // Drops the PreCull that Cull raised, leaving only what Render itself raises.
        s_Heard.clear();
        m_Camera->Render(results, *GetShaderGlobalContext(), c.flags, nullptr);
        EXPECT_EQ(s_Heard, c.expected) << "flags " << c.flags;
    }
}

// A camera that is disabled is not culled, but scripts still hear that culling was asked for.
TEST_F(CameraManagedEventsTest, ADisabledCameraHearsPreCullButIsNotRendered)
{
    m_Camera->SetEnabled(false);
    CullResults results;
    // Cull is called directly here, so the single PreCull comes from Cull itself and not from the
    // frame pass.
    m_Camera->Cull(results);
    EXPECT_EQ(results.culled, 0);
    const std::vector<std::pair<std::string, void*>> expected = {{"PreCull", m_Camera}};
    EXPECT_EQ(s_Heard, expected);
}
} // namespace
