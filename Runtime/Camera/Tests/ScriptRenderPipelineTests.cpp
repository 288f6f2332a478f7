// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A scene whose graphics settings name a script pipeline asset renders through the script pipeline: the camera pass
// hands its cameras to the managed render pipeline manager, whose pipeline (made once from the asset) records them
// and draws each through the render context's built-in camera drawing.
#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/RenderPipelineManager.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The cameras each frame's pipeline call was handed, as native cameras.
std::vector<std::vector<Camera*>> s_ScriptPipelineFrames;
VelmirClass* s_ScriptPipelineClass = nullptr;
VelmirClass* s_ScriptPipelineAssetClass = nullptr;

// The script pipeline: records the cameras and asks the engine to draw each the built-in way.
struct ScriptTestPipeline : VelmirObject
{
    bool get_disposed() { return false; }
    void Render(KorvaEngine::ScriptableRenderContext context, VelmirArray* cameras)
    {
        auto* loop = static_cast<ScriptableRenderContext*>(context.m_Ptr);
        std::vector<Camera*> frame;
        for (uintptr_t i = 0; i < VelmirArrayGetLength(cameras); ++i)
        {
            auto* wrapper = *static_cast<VelmirObject**>(VelmirArrayAddressAt(cameras, sizeof(VelmirObject*), i));
            Object* native = InstanceIDToObject(GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(wrapper)));
            Camera* camera = native != nullptr && native->Is<Camera>() ? static_cast<Camera*>(native) : nullptr;
            frame.push_back(camera);
            loop->GetRenderCallback()(camera, loop->GetRenderCallbackUserData());
        }
        s_ScriptPipelineFrames.push_back(frame);
    }
};

// The pipeline asset: a script object of the scene's data.
struct ScriptTestPipelineAsset : KorvaEngine::ScriptableObject
{
    int32_t m_CreateCount;

    VelmirObject* CreatePipeline()
    {
        ++m_CreateCount;
        return VelmirObjectNew(s_ScriptPipelineClass);
    }
    void DestroyCreatedInstances() {}
};

void LoadScriptPipelineTestTypes(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    constexpr uint32_t kImplementation = kVelmirMethodAttributePublic | kVelmirMethodAttributeVirtual | kVelmirMethodAttributeFinal;
    s_ScriptPipelineClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "ScriptTestPipeline", .size = sizeof(ScriptTestPipeline)});
    VelmirClassBuilder(s_ScriptPipelineClass)
        .Method<&ScriptTestPipeline::get_disposed>("get_disposed", VelmirCorlibType(kVelmirCorlibBoolean), {}, kImplementation)
        .Method<&ScriptTestPipeline::Render>(
            "Render", voidType,
            {{VelmirClassGetType(c.scriptableRenderContext), "renderContext"},
             {VelmirClassGetType(VelmirArrayClassGet(c.camera, 1)), "cameras"}},
            kImplementation)
        .Implements(c.iPipeline);
    s_ScriptPipelineAssetClass = VelmirImageAddClass(image, {.nameSpace = "Tests",
                                                             .name = "ScriptTestPipelineAsset",
                                                             .parent = c.scriptableObject,
                                                             .size = sizeof(ScriptTestPipelineAsset)});
    VelmirClassBuilder(s_ScriptPipelineAssetClass)
        .Field("m_CreateCount", VelmirCorlibType(kVelmirCorlibInt32), &ScriptTestPipelineAsset::m_CreateCount)
        .Method<&ScriptTestPipelineAsset::CreatePipeline>("CreatePipeline", VelmirClassGetType(c.iPipeline), {}, kImplementation)
        .Method<&ScriptTestPipelineAsset::DestroyCreatedInstances>("DestroyCreatedInstances", voidType, {}, kImplementation)
        .Implements(c.iPipelineAsset);
}

ScriptingImagePtr ScriptPipelineFindImage(const char* name)
{
    return std::string(name) == KorvaEngine::kCoreModuleAssembly ? KorvaEngine::GetCoreModuleClasses().image : nullptr;
}

ScriptingClassPtr ScriptPipelineFindClass(const char* assembly, const char* nameSpace, const char* className)
{
    ScriptingImagePtr image = ScriptPipelineFindImage(assembly);
    return image != nullptr ? VelmirClassFromName(image, nameSpace, className) : nullptr;
}

constexpr ScriptingManagerHooks kScriptPipelineHooks = {
    .findClass = &ScriptPipelineFindClass,
    .findLoadedAssemblyImage = &ScriptPipelineFindImage,
};

class ScriptRenderPipelineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("ScriptPipelineTests.dll", &LoadScriptPipelineTestTypes);
            registered = true;
        }
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, "ScriptPipelineTests.dll"), nullptr);
        // The engine's table of core classes, found in the opened core module as the player finds them.
        SetScriptingManagerHooks(&kScriptPipelineHooks);
        BuildCoreScriptingClasses();
        SetManagerInTable(kManagerGraphicsSettings, &*m_Graphics);
        m_Scripting = KORVA_NEW(ScriptAssemblyManager, kMemBaseObject)(kMemBaseObject);
        SetManagerInTable(kManagerScriptAssembly, m_Scripting);
        s_ScriptPipelineFrames.clear();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            object->SetScriptWrapper(nullptr); // destruction without the manager keeps wrappers bound
        for (GameObject* object : m_GameObjects)
            DestroyTestGameObject(object);
        SetManagerInTable(kManagerScriptAssembly, nullptr);
        KORVA_DELETE(m_Scripting, kMemBaseObject);
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
        DestroyCoreScriptingClasses();
        SetScriptingManagerHooks(nullptr);
        ScriptingRuntimeShutdown();
    }

    // A camera that clears to `color`, with its managed wrapper.
    Camera* MakeCamera(const char* name, const ColorRGBAf& color)
    {
        Camera* camera = CreateTestCameraObject(name);
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(color);
        m_GameObjects.push_back(camera->GetGameObjectPtr());
        m_Objects.push_back(camera);
        CreateScriptingWrapper(KorvaEngine::GetCoreModuleClasses().camera, camera);
        return camera;
    }
    // The pipeline asset named by the graphics settings. In the player its native side is a script object; script
    // behaviours are not registered in this world, so a plain game object stands in under the managed asset.
    ScriptTestPipelineAsset* MakeAsset()
    {
        auto* native = static_cast<GameObject*>(
            Object::CreateByType(TypeOf<GameObject>(), TypeOf<GameObject>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_GameObjects.push_back(native);
        m_Objects.push_back(native);
        auto* asset = reinterpret_cast<ScriptTestPipelineAsset*>(CreateScriptingWrapper(s_ScriptPipelineAssetClass, native));
        m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(native->GetInstanceID()));
        return asset;
    }

    SettingsTestObject<GraphicsSettings> m_Graphics;
    ScriptAssemblyManager* m_Scripting = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(ScriptRenderPipelineTest, TheCameraPassRendersThroughTheScriptPipelineOfTheAsset)
{
    ScopedTestGfxDevice device;
    ASSERT_NE(GetCoreScriptingClassesPtr()->renderPipelineManagerDoRenderLoopInternal, nullptr);
    Camera* first = MakeCamera("First", ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    Camera* second = MakeCamera("Second", ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    second->SetDepth(1.0f);
    ScriptTestPipelineAsset* asset = MakeAsset();
    ASSERT_TRUE(IsScriptableRenderPipelineActive());
    LogCapture log; // the render context finds no blit shader in this world

    GetRenderManager().RenderCameras(0);
    GetRenderManager().RenderCameras(0);

    ASSERT_EQ(s_ScriptPipelineFrames.size(), 2u) << log.Text();
    for (const std::vector<Camera*>& frame : s_ScriptPipelineFrames)
        EXPECT_EQ(frame, (std::vector<Camera*>{first, second})) << "both cameras, in depth order";
    EXPECT_EQ(asset->m_CreateCount, 1) << "one pipeline for the asset";
    // Each camera drew through the context's built-in drawing: its clear, once per frame.
    EXPECT_EQ(device->CountCalls("Clear(7, 1, 0, 0, 1, 1, 0)"), 2);
    EXPECT_EQ(device->CountCalls("Clear(7, 0, 0, 1, 1, 1, 0)"), 2);
}

TEST_F(ScriptRenderPipelineTest, WithoutAnAssetTheBuiltInLoopsRenderAndTheScriptPipelineIsNotCalled)
{
    ScopedTestGfxDevice device;
    MakeCamera("Plain", ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    ASSERT_FALSE(IsScriptableRenderPipelineActive());
    GetRenderManager().RenderCameras(0);
    EXPECT_TRUE(s_ScriptPipelineFrames.empty());
    EXPECT_EQ(device->CountCalls("Clear(7, 0, 1, 0, 1, 1, 0)"), 1);
}
