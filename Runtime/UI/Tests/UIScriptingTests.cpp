// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script classes of "KorvaEngine.UIModule.dll" over the real canvas bindings: managed canvases, groups and
// renderers reach their native objects by binding name, and the engine's once-per-frame call, found by
// name in the module's Canvas class, reaches the script handlers of the canvas event.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"
#include "Runtime/UI/UIBindings.h"

namespace
{
constexpr char kUIScriptingTestAssembly[] = "UIScriptingTests.dll";

int s_UIScriptingHandlerCalls = 0;

// A script class with a handler of the canvas event and a handler of another delegate type.
struct UIScriptingListener : VelmirObject
{
    static void OnWillRender() { ++s_UIScriptingHandlerCalls; }
};
VelmirClass* s_UIScriptingListenerClass = nullptr;
VelmirClass* s_UIScriptingOtherHandlerClass = nullptr;

void LoadUIScriptingTestTypes(VelmirImage* image)
{
    s_UIScriptingListenerClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "UIScriptingListener", .size = sizeof(UIScriptingListener)});
    VelmirClassBuilder(s_UIScriptingListenerClass)
        .Method<&UIScriptingListener::OnWillRender>("OnWillRender", VelmirCorlibType(kVelmirCorlibVoid), {});
    s_UIScriptingOtherHandlerClass = VelmirDelegateTypeRegister(image, {.nameSpace = "Tests", .name = "OtherHandler"},
                                                                VelmirCorlibType(kVelmirCorlibVoid), {});
}

class UIScriptingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KorvaEngine::RegisterUIModuleAssembly();
        static bool s_TestAssemblyRegistered = false;
        if (!s_TestAssemblyRegistered)
        {
            s_TestAssemblyRegistered = true;
            VelmirRegisterAssembly(kUIScriptingTestAssembly, &LoadUIScriptingTestTypes);
        }
        const char* arguments[] = {""};
        VelmirDomain* domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kUIModuleAssembly), nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, kUIScriptingTestAssembly), nullptr);
        RegisterUIBindings();
        KorvaEngine::Canvas::willRenderCanvases = nullptr;
        s_UIScriptingHandlerCalls = 0;
    }
    void TearDown() override
    {
        KorvaEngine::Canvas::willRenderCanvases = nullptr;
        ScriptingRuntimeShutdown();
    }

    template <typename Managed> static Managed* Wrap(Object* object, VelmirClass* klass)
    {
        return reinterpret_cast<Managed*>(CreateScriptingWrapper(klass, object));
    }
    static VelmirDelegate* NewHandler(VelmirClass* delegateClass)
    {
        void* iterator = nullptr;
        const VelmirMethod* method = VelmirClassGetMethods(s_UIScriptingListenerClass, &iterator);
        return VelmirDelegateCreate(delegateClass, nullptr, method);
    }
};
} // namespace

TEST_F(UIScriptingTest, AManagedCanvasSetsAndReadsItsSortingOrderThroughTheNatives)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    auto* managed = Wrap<KorvaEngine::Canvas>(canvas, KorvaEngine::GetUIModuleClasses().canvas);
    managed->set_sortingOrder(12);
    EXPECT_EQ(canvas->GetSortingOrder(), 12);
    managed->set_sortingOrder(70000); // cut to 16 bits
    EXPECT_EQ(managed->get_sortingOrder(), 4464);
    EXPECT_TRUE(managed->get_isRootCanvas());
    EXPECT_EQ(managed->get_renderMode(), UI::kRenderModeScreenSpaceOverlay);
    EXPECT_TRUE(KorvaEngine::Object::op_Equality(managed->get_rootCanvas(), managed));
    DestroyUITestObject(canvas->GetGameObjectPtr());
}

TEST_F(UIScriptingTest, ADestroyedCanvasRaisesNullReferenceWithAnEmptyMessage)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    auto* managed = Wrap<KorvaEngine::Canvas>(canvas, KorvaEngine::GetUIModuleClasses().canvas);
    // Without the script assembly manager destruction keeps the wrapper bound: the test detaches it as destruction does.
    canvas->SetScriptWrapper(nullptr);
    DestroyUITestObject(canvas->GetGameObjectPtr());
    std::string message = "unset";
    EXPECT_EQ(CatchUITestException([&] { managed->get_sortingOrder(); }, &message),
              std::optional<std::string>("System.NullReferenceException"));
    EXPECT_EQ(message, "");
}

TEST_F(UIScriptingTest, TheEngineCallFoundByNameRunsEachSubscriptionOfTheCanvasEvent)
{
    // The engine's class table takes the method by name from the module's Canvas class, as here.
    ScriptingMethodPtr send = ScriptingFindMethodByName(KorvaEngine::GetUIModuleClasses().canvas, "SendWillRenderCanvases");
    ASSERT_NE(send, nullptr);
    const auto frame = [send] {
        ScriptingCall call(send);
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
    };
    frame(); // nobody subscribed: nothing runs
    EXPECT_EQ(s_UIScriptingHandlerCalls, 0);
    VelmirDelegate* handler = NewHandler(KorvaEngine::GetUIModuleClasses().willRenderCanvasesHandler);
    KorvaEngine::Canvas::add_willRenderCanvases(handler);
    KorvaEngine::Canvas::add_willRenderCanvases(handler);
    frame();
    EXPECT_EQ(s_UIScriptingHandlerCalls, 2);
    KorvaEngine::Canvas::remove_willRenderCanvases(handler);
    frame();
    EXPECT_EQ(s_UIScriptingHandlerCalls, 3);
    KorvaEngine::Canvas::remove_willRenderCanvases(handler);
    EXPECT_EQ(KorvaEngine::Canvas::willRenderCanvases, nullptr);
}

TEST_F(UIScriptingTest, AHandlerOfAnotherDelegateTypeIsRefusedWithInvalidCast)
{
    // Into an empty list the combination is the foreign handler itself, which the event refuses.
    VelmirDelegate* other = NewHandler(s_UIScriptingOtherHandlerClass);
    EXPECT_EQ(CatchUITestException([&] { KorvaEngine::Canvas::add_willRenderCanvases(other); }),
              std::optional<std::string>("System.InvalidCastException"));
    EXPECT_EQ(KorvaEngine::Canvas::willRenderCanvases, nullptr);
}

TEST_F(UIScriptingTest, GroupAndRendererMembersReachTheirNativeObjects)
{
    GameObject* object = CreateUITestObject("Image");
    UI::CanvasGroup* group = AddTestCanvasGroup(object, 0.5f);
    UI::CanvasRenderer* renderer = AddTestCanvasRenderer(object);
    auto* managedGroup = Wrap<KorvaEngine::CanvasGroup>(group, KorvaEngine::GetUIModuleClasses().canvasGroup);
    auto* managedRenderer = Wrap<KorvaEngine::CanvasRenderer>(renderer, KorvaEngine::GetUIModuleClasses().canvasRenderer);
    EXPECT_EQ(managedGroup->get_alpha(), 0.5f);
    managedGroup->set_alpha(0.25f);
    EXPECT_EQ(group->GetAlpha(), 0.25f);
    EXPECT_EQ(managedGroup->AcceptsRaycast(KorvaEngine::Vector2{}, nullptr), group->GetBlocksRaycasts());
    ASSERT_EQ(managedRenderer->get_materialCount(), 0);
    managedRenderer->SetMaterialAndTexture(nullptr, nullptr); // a count of 0 is raised to 1
    EXPECT_EQ(managedRenderer->get_materialCount(), 1);
    managedRenderer->SetColor(KorvaEngine::Color{1.0f, 0.0f, 0.0f, 0.5f});
    EXPECT_EQ(managedRenderer->GetColor().a, 0.5f);
    DestroyUITestObject(object);
}

TEST_F(UIScriptingTest, RectTransformUtilityPassesValuesByReferenceAndNullsAsNull)
{
    using KorvaEngine::RectTransformUtility;
    const KorvaEngine::Rect zero = RectTransformUtility::PixelAdjustRect(nullptr, nullptr);
    EXPECT_EQ(zero.m_Width, 0.0f);
    EXPECT_EQ(zero.m_Height, 0.0f);
    const KorvaEngine::Vector2 point = RectTransformUtility::PixelAdjustPoint(KorvaEngine::Vector2{10.3f, 4.2f}, nullptr, nullptr);
    EXPECT_EQ(point.x, 10.3f);
    EXPECT_EQ(point.y, 4.2f);
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(nullptr, KorvaEngine::Vector2{1.0f, 1.0f}, nullptr));
    const KorvaEngine::Vector2 swapped = RectTransformUtility::Transposed(KorvaEngine::Vector2{1.0f, 2.0f});
    EXPECT_EQ(swapped.x, 2.0f);
    EXPECT_EQ(swapped.y, 1.0f);
}
