// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Renderer, Light and QualitySettings as script code uses them: the managed members call the scene
// rendering bindings, which reach the renderer, the light and the current quality level; a destroyed self raises.
#include "Runtime/Graphics/SceneRenderingBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

namespace
{
// Gives each test a freshly started script runtime with the core module opened and the bindings
// registered. A test stores the native object it makes in m_Renderer or m_Light at once, so that
// TearDown can destroy it even when an assertion ends the test early.
class SceneRenderingBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The steps build on each other: the core module is registered, the runtime starts, its
        // domain opens that module, and the bindings come last. A failed assertion here makes
        // gtest skip the test body, but TearDown still runs and finds both pointers null.
        KorvaEngine::RegisterCoreModuleAssembly();
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterSceneRenderingBindings();
    }
    void TearDown() override
    {
        if (m_Renderer != nullptr)
        {
            // The native object drops its wrapper before it is destroyed, and both steps come
            // before the runtime shuts down, so no native object is left pointing at a managed
            // object of a runtime that is gone.
            m_Renderer->SetScriptWrapper(nullptr);
            DestroyTestGameObject(m_Renderer->GetGameObjectPtr());
        }
        if (m_Light != nullptr)
        {
            m_Light->SetScriptWrapper(nullptr);
            DestroyTestGameObject(m_Light->GetGameObjectPtr());
        }
        ScriptingRuntimeShutdown();
    }

    // Creates the managed object for a native one and views it as T. The cast is unchecked, so
    // klass has to be the script class that T mirrors.
    template <class T> static T* Wrap(VelmirClass* klass, Object* native)
    {
        return reinterpret_cast<T*>(CreateScriptingWrapper(klass, native));
    }

    // Non-null means that TearDown still has to destroy the object. A test that destroys it
    // earlier must set the pointer back to null.
    RenderTestRenderer* m_Renderer = nullptr;
    Light* m_Light = nullptr;
};
} // namespace

TEST_F(SceneRenderingBindingsTest, EveryBindingTextResolves)
{
    // Each text names the class, the member and the parameter types. Nothing is called through the
    // results, so this covers registration alone; the tests below cover behaviour.
    const char* const names[] = {"KorvaEngine.Renderer::get_enabled()",
                                 "KorvaEngine.Renderer::set_enabled(System.Boolean)",
                                 "KorvaEngine.Renderer::get_sortingLayerID()",
                                 "KorvaEngine.Renderer::get_sortingOrder()",
                                 "KorvaEngine.Light::set_shadows(KorvaEngine.LightShadows)",
                                 "KorvaEngine.Light::set_renderMode(KorvaEngine.LightRenderMode)",
                                 "KorvaEngine.Light::set_intensity(System.Single)",
                                 "KorvaEngine.QualitySettings::set_shadowDistance(System.Single)",
                                 "KorvaEngine.QualitySettings::set_vSyncCount(System.Int32)"};
    for (const char* name : names)
        EXPECT_NE(VelmirLookupInternalCall(name), nullptr) << name;
}

TEST_F(SceneRenderingBindingsTest, ARendererIsSwitchedOffAndOnAndADestroyedOneRaises)
{
    m_Renderer = CreateTestRendererObject("model");
    auto* renderer = Wrap<KorvaEngine::Renderer>(KorvaEngine::GetCoreModuleClasses().renderer, m_Renderer);
    EXPECT_TRUE(renderer->get_enabled());
    renderer->set_enabled(false);
    // Reads the native renderer directly before asking the script getter, so a setter and getter
    // that merely agreed with each other would not pass.
    EXPECT_FALSE(m_Renderer->GetEnabled());
    EXPECT_FALSE(renderer->get_enabled());
    renderer->set_enabled(true);
    EXPECT_TRUE(m_Renderer->GetEnabled());

    // Does early what TearDown would do, then clears the pointer so that the renderer is not
    // destroyed twice. The managed object in the local variable stays, now without a native object
    // behind it.
    m_Renderer->SetScriptWrapper(nullptr);
    DestroyTestGameObject(m_Renderer->GetGameObjectPtr());
    m_Renderer = nullptr;
    bool raised = false;
    try
    {
        renderer->set_enabled(false);
    }
    catch (const VelmirRaisedException& exception)
    {
        // Managed exceptions of different classes arrive in C++ as the same VelmirRaisedException,
        // so the class name of the carried object tells them apart. If nothing is thrown, raised
        // stays false and the test fails.
        VelmirClass* klass = VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(exception.GetException()));
        raised = std::string(VelmirClassGetName(klass)) == "NullReferenceException";
    }
    EXPECT_TRUE(raised);
}

// The sorting order reads back signed; the layer ID is the tag manager's unique ID at the renderer's layer value,
// and without a tag manager the renderer's own ID.
TEST_F(SceneRenderingBindingsTest, ARendererReadsBackItsSortingLayerAndOrder)
{
    using Query = int32_t (*)(ScriptingObjectPtr);
    // Here the name is given without a parameter list, unlike the texts in the first test. The
    // cast to Query is unchecked: both getters must take just the script object and return a
    // 32-bit integer.
    const auto layerID = reinterpret_cast<Query>(VelmirLookupInternalCall("KorvaEngine.Renderer::get_sortingLayerID"));
    const auto order = reinterpret_cast<Query>(VelmirLookupInternalCall("KorvaEngine.Renderer::get_sortingOrder"));
    ASSERT_NE(layerID, nullptr);
    ASSERT_NE(order, nullptr);
    m_Renderer = CreateTestRendererObject("model");
    auto* renderer = Wrap<KorvaEngine::Renderer>(KorvaEngine::GetCoreModuleClasses().renderer, m_Renderer);
    // A negative order shows that the sign survives the trip through the binding.
    m_Renderer->SetSortingOrder(-5);
    // The first argument is the layer's unique ID, the second its layer value. No tag manager is
    // in the table yet, so the 77 stored here is what comes back.
    m_Renderer->SetSortingLayer(77, 1);
    EXPECT_EQ(order(renderer), -5);
    EXPECT_EQ(layerID(renderer), 77);
    // The script members read the same values through these bindings.
    EXPECT_EQ(renderer->get_sortingOrder(), -5);
    EXPECT_EQ(renderer->get_sortingLayerID(), 77);

    SettingsTestObject<TagManager> tags;
    // Layer values count from the Default entry, not from the start of the list: Back is -1,
    // Default 0 and Front 1. The renderer still has value 1, so its ID now reads 4242 although 77
    // is stored in it.
    dynamic_array<SortingLayerEntry> layers(kMemTempAlloc);
    layers.push_back(SortingLayerEntry{core::string("Back"), 31});
    layers.push_back(SortingLayerEntry{core::string("Default"), 0});
    layers.push_back(SortingLayerEntry{core::string("Front"), 4242});
    const core::string layerNames[TagManager::kLayerCount];
    tags->ApplySerializedState(nullptr, layerNames, TagManager::kLayerCount, layers);
    SetManagerInTable(kManagerTag, &*tags);
    EXPECT_EQ(layerID(renderer), 4242);
    EXPECT_EQ(renderer->get_sortingLayerID(), 4242);
    // Value -1 is one entry before Default, which is Back with ID 31; the stored ID 0 is not used.
    m_Renderer->SetSortingLayer(0, -1);
    EXPECT_EQ(layerID(renderer), 31);
    // Value 9 lies past the last layer. The expected 0 is the ID of Default and also the ID passed
    // in here.
    m_Renderer->SetSortingLayer(0, 9);
    EXPECT_EQ(layerID(renderer), 0);
    // The table holds a bare pointer to a local object, so the entry is cleared before that object
    // goes out of scope. The checks above are EXPECTs, which do not return early, so this line is
    // reached when one fails.
    SetManagerInTable(kManagerTag, nullptr);
}

TEST_F(SceneRenderingBindingsTest, ALightTakesItsShadowsRenderModeAndIntensity)
{
    // The component names form a variable argument list that ends at the null pointer.
    GameObject* object = CreateGameObjectWithComponents(core::string("sun"), "Transform", "Light", nullptr);
    m_Light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
    // Shadows start switched on, so that setting None below is a visible change.
    m_Light->SetShadowType(1);
    auto* light = Wrap<KorvaEngine::Light>(KorvaEngine::GetCoreModuleClasses().light, m_Light);
    light->set_shadows(KorvaEngine::LightShadows::None);
    light->set_renderMode(KorvaEngine::LightRenderMode::ForceVertex);
    light->set_intensity(1.5f);
    // The native settings hold plain numbers: None arrives as 0 and ForceVertex as 2. The value
    // 1.5 is exact in binary, so the intensity can be compared for equality.
    EXPECT_EQ(m_Light->GetSharedLightData().settings.m_Shadows.m_Type, 0);
    EXPECT_EQ(m_Light->GetSharedLightData().settings.m_RenderMode, 2);
    EXPECT_EQ(m_Light->GetSharedLightData().settings.m_Intensity, 1.5f);
}

// Shadows and render modes outside 0..2 raise an argument error and leave the light as it was.
TEST_F(SceneRenderingBindingsTest, ALightRefusesShadowsAndRenderModesOutOfRange)
{
    GameObject* object = CreateGameObjectWithComponents(core::string("sun"), "Transform", "Light", nullptr);
    m_Light = static_cast<Light*>(object->FindComponentOfType(TypeOf<Light>()));
    // Both settings start at 1, in the middle of the accepted range, so a refused call that still
    // wrote 3, -1 or a default would be noticed.
    m_Light->SetShadowType(1);
    m_Light->SetRenderMode(1);
    auto* light = Wrap<KorvaEngine::Light>(KorvaEngine::GetCoreModuleClasses().light, m_Light);
    // Runs the call and returns "Class: message" for a managed exception, or an empty string when
    // nothing was raised, so one comparison checks class and text together.
    const auto raised = [](auto call)
    {
        try
        {
            call();
        }
        catch (const VelmirRaisedException& exception)
        {
            return std::string(VelmirClassGetName(VelmirObjectGetClass(exception.GetException()))) + ": " +
                   VelmirStringToUTF8(exception.GetException()->m_Message);
        }
        return std::string();
    };
    // The nearest values outside the range 0 to 2, one at each end.
    for (int value : {3, -1})
    {
        SCOPED_TRACE(value);
        EXPECT_EQ(raised([&] { light->set_shadows(static_cast<KorvaEngine::LightShadows>(value)); }),
                  "ArgumentException: Invalid value for shadows");
        EXPECT_EQ(raised([&] { light->set_renderMode(static_cast<KorvaEngine::LightRenderMode>(value)); }),
                  "ArgumentException: Invalid value for renderMode");
    }
    EXPECT_EQ(m_Light->GetSharedLightData().settings.m_Shadows.m_Type, 1);
    EXPECT_EQ(m_Light->GetSharedLightData().settings.m_RenderMode, 1);
    // The upper bound 2 is still accepted, and the earlier refusals do not keep the setter from
    // working.
    EXPECT_EQ(raised([&] { light->set_shadows(KorvaEngine::LightShadows::Soft); }), "");
    EXPECT_EQ(m_Light->GetSharedLightData().settings.m_Shadows.m_Type, 2);
}

TEST_F(SceneRenderingBindingsTest, QualitySettingsChangeTheCurrentLevel)
{
    SettingsTestObject<QualitySettings> quality;
    dynamic_array<QualitySetting> levels(kMemTempAlloc);
    levels.push_back(MakeDefaultQualitySetting(0));
    levels.push_back(MakeDefaultQualitySetting(1));
    quality->SetLevels(levels, 1);
    // The script setters are static and take no object, so the settings must be in the manager
    // table before the first of them is called.
    SetManagerInTable(kManagerQualitySettings, &*quality);
    KorvaEngine::QualitySettings::set_shadowDistance(60.0f);
    KorvaEngine::QualitySettings::set_vSyncCount(0);
    EXPECT_EQ(quality->GetShadowDistance(), 60.0f);
    EXPECT_EQ(quality->GetCurrent().vSyncCount, 0);
    // A second, different count shows that the setter stores its argument; the 0 above could also
    // have been a starting value.
    KorvaEngine::QualitySettings::set_vSyncCount(2);
    EXPECT_EQ(quality->GetCurrent().vSyncCount, 2);
    // A negative distance is raised to 0 without an error: -5 reads back as 0.
    KorvaEngine::QualitySettings::set_shadowDistance(-5.0f);
    EXPECT_EQ(quality->GetShadowDistance(), 0.0f);
    // The table must not keep a pointer to the local settings object once the test returns.
    SetManagerInTable(kManagerQualitySettings, nullptr);
}
