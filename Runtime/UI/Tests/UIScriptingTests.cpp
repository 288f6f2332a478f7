// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script classes of "KorvaEngine.UIModule.dll" over the real canvas bindings: managed canvases, groups and
// renderers reach their native objects by binding name, and the engine's once-per-frame call, found by
// name in the module's Canvas class, reaches the script handlers of the canvas event.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Export/TransformBindings.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"
#include "Runtime/UI/UIBindings.h"

namespace
{
// Used both to register the test assembly and to open it in SetUp; the two must agree or the
// opening fails.
constexpr char kUIScriptingTestAssembly[] = "UIScriptingTests.dll";

// Global because the handler is static and has no object to count in. SetUp resets it, so each
// test counts from 0.
int s_UIScriptingHandlerCalls = 0;

// A script class with a handler of the canvas event and a handler of another delegate type.
struct UIScriptingListener : VelmirObject
{
    // NewHandler takes the first method of this class, so a method added to the class has to come
    // after this one.
    static void OnWillRender() { ++s_UIScriptingHandlerCalls; }
};
// Both class pointers are filled by the load function below, so they are usable only once SetUp
// has opened the test assembly.
VelmirClass* s_UIScriptingListenerClass = nullptr;
VelmirClass* s_UIScriptingOtherHandlerClass = nullptr;

// Handed to the runtime when the test assembly is registered; `image` is the assembly the classes
// are added to.
void LoadUIScriptingTestTypes(VelmirImage* image)
{
    // The struct derives from VelmirObject, so its sizeof already includes the object header.
    s_UIScriptingListenerClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "UIScriptingListener", .size = sizeof(UIScriptingListener)});
    // Binds the C++ function to a script method with no parameters and a void return, which is the
    // shape a handler needs.
    VelmirClassBuilder(s_UIScriptingListenerClass)
        .Method<&UIScriptingListener::OnWillRender>("OnWillRender", VelmirCorlibType(kVelmirCorlibVoid), {});
    // Also void and without parameters, so OnWillRender fits this type too. A refusal by the event
    // is then about the delegate's type and not about its signature.
    s_UIScriptingOtherHandlerClass = VelmirDelegateTypeRegister(image, {.nameSpace = "Tests", .name = "OtherHandler"},
                                                                VelmirCorlibType(kVelmirCorlibVoid), {});
}

// Drives the script classes against native objects made by the test: Wrap attaches a script object
// to a native one, and the test writes on one side and reads on the other. SetUp needs the
// assemblies registered, then the runtime started, then the assemblies opened, then the bindings
// registered. The canvas event is a static field, so it is cleared on both sides of a test.
// NewHandler makes the delegates for the event tests.
class UIScriptingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KorvaEngine::RegisterUIModuleAssembly();
        // Static, so it outlives the fixture object: SetUp runs for each test of the class, but
        // the test assembly is registered once per process.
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
        // Comes after the registration above, which ties the name to the load function that
        // supplies the listener and handler classes.
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, kUIScriptingTestAssembly), nullptr);
        // The utility tests also go through transforms and a camera, so those two sets of bindings
        // are needed beside the canvas ones.
        RegisterUIBindings();
        RegisterTransformBindings();
        RegisterCameraBindings();
        // A handler left in the field would be called by the next test's frame and spoil its
        // count.
        KorvaEngine::Canvas::willRenderCanvases = nullptr;
        s_UIScriptingHandlerCalls = 0;
    }
    void TearDown() override
    {
        // Cleared before the shutdown, so that the static field doesn't keep a delegate of a
        // runtime that has ended.
        KorvaEngine::Canvas::willRenderCanvases = nullptr;
        ScriptingRuntimeShutdown();
    }

    // The cast is unchecked: `klass` must be the script class that `Managed` describes, and
    // `object` a native object of the matching type.
    template <typename Managed> static Managed* Wrap(Object* object, VelmirClass* klass)
    {
        return reinterpret_cast<Managed*>(CreateScriptingWrapper(klass, object));
    }
    static VelmirDelegate* NewHandler(VelmirClass* delegateClass)
    {
        // A null iterator starts the walk over the methods, so the one call below yields the first
        // method.
        void* iterator = nullptr;
        const VelmirMethod* method = VelmirClassGetMethods(s_UIScriptingListenerClass, &iterator);
        // The target is null because OnWillRender is static.
        return VelmirDelegateCreate(delegateClass, nullptr, method);
    }
};
} // namespace

TEST_F(UIScriptingTest, AManagedCanvasSetsAndReadsItsSortingOrderThroughTheNatives)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    auto* managed = Wrap<KorvaEngine::Canvas>(canvas, KorvaEngine::GetUIModuleClasses().canvas);
    // Written through the script class and read from the native canvas, so the value must have
    // crossed; the next pair reads it back through the script class as well.
    managed->set_sortingOrder(12);
    EXPECT_EQ(canvas->GetSortingOrder(), 12);
    managed->set_sortingOrder(70000); // cut to 16 bits
    // 70000 - 65536 = 4464: the script side sees the stored value, not the one it passed.
    EXPECT_EQ(managed->get_sortingOrder(), 4464);
    // The canvas was created without a parent, so it is its own root, and the root it returns must
    // equal its own wrapper.
    EXPECT_TRUE(managed->get_isRootCanvas());
    EXPECT_EQ(managed->get_renderMode(), UI::kRenderModeScreenSpaceOverlay);
    // Uses the engine's equality operator for objects rather than comparing the two pointers.
    EXPECT_TRUE(KorvaEngine::Object::op_Equality(managed->get_rootCanvas(), managed));
    DestroyUITestObject(canvas->GetGameObjectPtr());
}

TEST_F(UIScriptingTest, ADestroyedCanvasRaisesNullReferenceWithAnEmptyMessage)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    auto* managed = Wrap<KorvaEngine::Canvas>(canvas, KorvaEngine::GetUIModuleClasses().canvas);
    // Without the script assembly manager destruction keeps the wrapper bound: the test detaches it as destruction does.
    canvas->SetScriptWrapper(nullptr);
    // The script object stays alive and callable; only its native canvas is gone.
    DestroyUITestObject(canvas->GetGameObjectPtr());
    std::string message = "unset";
    // The order returned is dropped, as only the exception counts. A call that raised nothing
    // would fail the comparison too.
    EXPECT_EQ(CatchUITestException([&] { managed->get_sortingOrder(); }, &message),
              std::optional<std::string>("System.NullReferenceException"));
    EXPECT_EQ(message, "");
}

// Walks one handler through the event's life: none, subscribed twice, once, none again. The
// counter is never reset in between, so each expected number is a running total.
TEST_F(UIScriptingTest, TheEngineCallFoundByNameRunsEachSubscriptionOfTheCanvasEvent)
{
    // The engine's class table takes the method by name from the module's Canvas class, as here.
    ScriptingMethodPtr send = ScriptingFindMethodByName(KorvaEngine::GetUIModuleClasses().canvas, "SendWillRenderCanvases");
    // Fatal, since each frame below invokes this method.
    ASSERT_NE(send, nullptr);
    // Builds a new call for each frame. An exception from a handler comes back through the
    // pointer, so it has to be checked here or it would go unnoticed.
    const auto frame = [send]
    {
        ScriptingCall call(send);
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
    };
    frame(); // nobody subscribed: nothing runs
    EXPECT_EQ(s_UIScriptingHandlerCalls, 0);
    // One delegate, added twice below. The event doesn't merge equal handlers, so a single frame
    // runs it twice.
    VelmirDelegate* handler = NewHandler(KorvaEngine::GetUIModuleClasses().willRenderCanvasesHandler);
    KorvaEngine::Canvas::add_willRenderCanvases(handler);
    KorvaEngine::Canvas::add_willRenderCanvases(handler);
    frame();
    EXPECT_EQ(s_UIScriptingHandlerCalls, 2);
    // Takes away one of the two equal entries. The next frame adds one call, 2 + 1 = 3.
    KorvaEngine::Canvas::remove_willRenderCanvases(handler);
    frame();
    EXPECT_EQ(s_UIScriptingHandlerCalls, 3);
    KorvaEngine::Canvas::remove_willRenderCanvases(handler);
    // Removing the last entry leaves null and not an empty delegate, the same state the test began
    // with.
    EXPECT_EQ(KorvaEngine::Canvas::willRenderCanvases, nullptr);
}

TEST_F(UIScriptingTest, AHandlerOfAnotherDelegateTypeIsRefusedWithInvalidCast)
{
    // Into an empty list the combination is the foreign handler itself, which the event refuses.
    VelmirDelegate* other = NewHandler(s_UIScriptingOtherHandlerClass);
    // The handler has a fitting signature but the wrong delegate class, and that alone makes the
    // event raise.
    EXPECT_EQ(CatchUITestException([&] { KorvaEngine::Canvas::add_willRenderCanvases(other); }),
              std::optional<std::string>("System.InvalidCastException"));
    // The exception comes before the field is written, so the event stays empty.
    EXPECT_EQ(KorvaEngine::Canvas::willRenderCanvases, nullptr);
}

// Two components on one object, each with a wrapper of its own class. Values are set on one side
// and read on the other, or sent out and back.
TEST_F(UIScriptingTest, GroupAndRendererMembersReachTheirNativeObjects)
{
    GameObject* object = CreateUITestObject("Image");
    UI::CanvasGroup* group = AddTestCanvasGroup(object, 0.5f);
    UI::CanvasRenderer* renderer = AddTestCanvasRenderer(object);
    auto* managedGroup = Wrap<KorvaEngine::CanvasGroup>(group, KorvaEngine::GetUIModuleClasses().canvasGroup);
    auto* managedRenderer = Wrap<KorvaEngine::CanvasRenderer>(renderer, KorvaEngine::GetUIModuleClasses().canvasRenderer);
    // 0.5 and 0.25 have exact float values, so they can be compared without a tolerance.
    EXPECT_EQ(managedGroup->get_alpha(), 0.5f);
    managedGroup->set_alpha(0.25f);
    EXPECT_EQ(group->GetAlpha(), 0.25f);
    // Compared with the native flag instead of a fixed value, so the check holds whichever way the
    // helper set up the group.
    EXPECT_EQ(managedGroup->AcceptsRaycast(KorvaEngine::Vector2{}, nullptr), group->GetBlocksRaycasts());
    // Fatal, because the next step only shows the count being raised if it starts at 0.
    ASSERT_EQ(managedRenderer->get_materialCount(), 0);
    managedRenderer->SetMaterialAndTexture(nullptr, nullptr); // a count of 0 is raised to 1
    EXPECT_EQ(managedRenderer->get_materialCount(), 1);
    managedRenderer->SetColor(KorvaEngine::Color{1.0f, 0.0f, 0.0f, 0.5f});
    EXPECT_EQ(managedRenderer->GetColor().a, 0.5f);
    DestroyUITestObject(object);
}

// The script methods return their results by value, while the natives underneath write through
// references; null arguments must come through both layers.
TEST_F(UIScriptingTest, RectTransformUtilityPassesValuesByReferenceAndNullsAsNull)
{
    using KorvaEngine::RectTransformUtility;
    // With no rect and no canvas the result is the zero rectangle.
    const KorvaEngine::Rect zero = RectTransformUtility::PixelAdjustRect(nullptr, nullptr);
    EXPECT_EQ(zero.m_Width, 0.0f);
    EXPECT_EQ(zero.m_Height, 0.0f);
    // Without a canvas there is no pixel grid to snap to, so the fractions survive.
    const KorvaEngine::Vector2 point =
        RectTransformUtility::PixelAdjustPoint(KorvaEngine::Vector2{10.3f, 4.2f}, nullptr, nullptr);
    EXPECT_EQ(point.x, 10.3f);
    EXPECT_EQ(point.y, 4.2f);
    // A null rectangle gives a plain false here, whereas ScreenPointToLocalPointInRectangle raises
    // for one.
    EXPECT_FALSE(RectTransformUtility::ContainsScreenPoint(nullptr, KorvaEngine::Vector2{1.0f, 1.0f}, nullptr));
    // Exchanges the two components, (1, 2) to (2, 1).
    const KorvaEngine::Vector2 swapped = RectTransformUtility::Transposed(KorvaEngine::Vector2{1.0f, 2.0f});
    EXPECT_EQ(swapped.x, 2.0f);
    EXPECT_EQ(swapped.y, 1.0f);
}

TEST_F(UIScriptingTest, ScreenPointToRayUsesTheCameraOrStartsAtMinus100)
{
    using KorvaEngine::RectTransformUtility;
    // Without a camera the screen point is taken as a world position: the ray starts at (30, 40,
    // -100) and runs along positive z.
    const KorvaEngine::Ray plain = RectTransformUtility::ScreenPointToRay(nullptr, KorvaEngine::Vector2{30.0f, 40.0f});
    EXPECT_EQ(plain.m_Origin.x, 30.0f);
    EXPECT_EQ(plain.m_Origin.y, 40.0f);
    EXPECT_EQ(plain.m_Origin.z, -100.0f);
    EXPECT_EQ(plain.m_Direction.z, 1.0f);

    Camera* camera = CreateUITestCamera("Camera");
    // Moved away from the origin, so the expected ray depends on the camera's own transform.
    TransformOf(camera->GetGameObjectPtr())->SetPosition(Vector3f(1.0f, 2.0f, -10.0f));
    auto* managed = Wrap<KorvaEngine::Camera>(camera, KorvaEngine::GetCoreModuleClasses().camera);
    // The native camera gives the reference for the same point. The script path may differ by
    // rounding, hence the small tolerance.
    const Ray expected = camera->ScreenPointToRay(Vector2f(30.0f, 40.0f));
    const KorvaEngine::Ray ray = RectTransformUtility::ScreenPointToRay(managed, KorvaEngine::Vector2{30.0f, 40.0f});
    EXPECT_NEAR(ray.m_Origin.x, expected.origin.x, 1e-5f);
    EXPECT_NEAR(ray.m_Origin.z, expected.origin.z, 1e-5f);
    EXPECT_NEAR(ray.m_Direction.y, expected.direction.y, 1e-5f);
    EXPECT_NEAR(ray.m_Direction.z, expected.direction.z, 1e-5f);
    // A destroyed camera counts as none.
    camera->SetScriptWrapper(nullptr);
    DestroyUITestObject(camera->GetGameObjectPtr());
    // `managed` isn't null, but its native camera is gone. The start at -100 shows that the method
    // tests for a live object and not just for a null pointer.
    EXPECT_EQ(RectTransformUtility::ScreenPointToRay(managed, KorvaEngine::Vector2{30.0f, 40.0f}).m_Origin.z, -100.0f);
}

// A null camera is used throughout, so the rays start at z = -100 and run straight along z, and
// the expected points can be worked out by hand.
TEST_F(UIScriptingTest, AScreenPointFallsOnTheRectanglesPlaneInItsLocalSpace)
{
    using KorvaEngine::RectTransformUtility;
    GameObject* object = CreateUITestObject("Panel");
    Transform* transform = TransformOf(object);
    transform->SetPosition(Vector3f(100.0f, 50.0f, 5.0f));
    // The pointer is held as a Transform, but the UI test objects carry a rect transform, which is
    // why that script class is used.
    auto* rect = Wrap<KorvaEngine::RectTransform>(transform, KorvaEngine::GetCoreModuleClasses().rectTransform);
    KorvaEngine::Vector3 world;
    // The ray starts at (130, 70, -100) and meets the panel's plane z = 5 after 105 units.
    ASSERT_TRUE(RectTransformUtility::ScreenPointToWorldOnRect(rect, KorvaEngine::Vector2{130.0f, 70.0f}, nullptr, world));
    EXPECT_FLOAT_EQ(world.z, 5.0f);
    // Pre-filled with 9, so the result must have been written by the call.
    KorvaEngine::Vector2 local{9.0f, 9.0f};
    ASSERT_TRUE(
        RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, KorvaEngine::Vector2{130.0f, 70.0f}, nullptr, local));
    // The panel is neither turned nor scaled, so the local point is the difference to its
    // position: 130 - 100 = 30 and 70 - 50 = 20.
    EXPECT_FLOAT_EQ(local.x, 30.0f);
    EXPECT_FLOAT_EQ(local.y, 20.0f);

    // Behind the ray's start (z = -100), the plane is missed: no hit, and both outputs are zero.
    transform->SetPosition(Vector3f(100.0f, 50.0f, -200.0f));
    // Set to non-zero values again, so the zeros checked below show that a miss clears the output
    // instead of leaving it alone.
    world = KorvaEngine::Vector3(7.0f, 7.0f, 7.0f);
    // The plane at z = -200 lies at distance -200 - (-100) = -100 along the ray, and a negative
    // distance is no hit.
    EXPECT_FALSE(RectTransformUtility::ScreenPointToWorldOnRect(rect, KorvaEngine::Vector2{130.0f, 70.0f}, nullptr, world));
    EXPECT_EQ(world.x, 0.0f);
    EXPECT_EQ(world.z, 0.0f);
    local = KorvaEngine::Vector2{9.0f, 9.0f};
    EXPECT_FALSE(
        RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, KorvaEngine::Vector2{130.0f, 70.0f}, nullptr, local));
    EXPECT_EQ(local.x, 0.0f);
    EXPECT_EQ(local.y, 0.0f);

    std::string message = "unset";
    // A missing camera is allowed, a missing rect is not: the method needs the rect for the plane
    // and the local space.
    EXPECT_EQ(CatchUITestException(
                  [&]
                  { RectTransformUtility::ScreenPointToLocalPointInRectangle(nullptr, KorvaEngine::Vector2{}, nullptr, local); },
                  &message),
              std::optional<std::string>("System.NullReferenceException"));
    DestroyUITestObject(object);
}

namespace
{
// The layouts below are filled by position, so the field order matters: pivot, anchored position,
// anchor min, anchor max, size delta. All five have the same type, and a swap would compile.
struct UIScriptingLayout
{
    Vector2f pivot, anchoredPosition, anchorMin, anchorMax, sizeDelta;
};

// Writes all five values, so a case never depends on what a new rect transform starts with.
void SetUIScriptingLayout(UI::RectTransform& rect, const UIScriptingLayout& layout)
{
    rect.SetAnchorMin(layout.anchorMin);
    rect.SetAnchorMax(layout.anchorMax);
    rect.SetPivot(layout.pivot);
    rect.SetSizeDelta(layout.sizeDelta);
    rect.SetAnchoredPosition(layout.anchoredPosition);
}

// The managed classes of the two transform types, so that GetChild can wrap the children.
ScriptingClassPtr UIScriptingTransformClass(uint32_t runtimeTypeIndex)
{
    // The type index is compared for equality, so a plain transform isn't taken for a rect
    // transform. Types other than these two get null.
    if (runtimeTypeIndex == TypeOf<UI::RectTransform>()->runtimeTypeIndex)
        return KorvaEngine::GetCoreModuleClasses().rectTransform;
    if (runtimeTypeIndex == TypeOf<Transform>()->runtimeTypeIndex)
        return KorvaEngine::GetCoreModuleClasses().transform;
    return nullptr;
}

// Mirrored values come from subtractions such as 1 - 0.4, which floats hold only nearly, hence the
// tolerance. The label tells which of the five values differs.
void ExpectUIScriptingLayout(UI::RectTransform& rect, const UIScriptingLayout& layout)
{
    const auto expect = [](const Vector2f& got, const Vector2f& want, const char* what)
    {
        EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
        EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    };
    expect(rect.GetPivot(), layout.pivot, "pivot");
    expect(rect.GetAnchoredPosition(), layout.anchoredPosition, "anchored position");
    expect(rect.GetAnchorMin(), layout.anchorMin, "anchor min");
    expect(rect.GetAnchorMax(), layout.anchorMax, "anchor max");
    expect(rect.GetSizeDelta(), layout.sizeDelta, "size delta");
}
} // namespace

TEST_F(UIScriptingTest, MirrorAndSwapChangeTheLayoutOfTheRectAndOfItsRectTransformChildren)
{
    using KorvaEngine::RectTransformUtility;
    // The x and y of each value differ, so a mirror on the wrong axis or a missed swap can't give
    // the right result by chance.
    const UIScriptingLayout start{Vector2f(0.2f, 0.7f), Vector2f(10.0f, -4.0f), Vector2f(0.1f, 0.3f), Vector2f(0.4f, 0.9f),
                                  Vector2f(50.0f, 20.0f)};
    // Parent and child have separate expectations because the flags act on them differently.
    struct Case
    {
        const char* name;
        std::function<void(KorvaEngine::RectTransform*)> apply;
        UIScriptingLayout parent; // the child, recursed into, always changes its positioning too
        UIScriptingLayout child;
    };
    // Mirroring x turns the pivot into 1 - 0.2 = 0.8 and the position into -10. The anchors change
    // places as they flip: the new minimum is 1 - 0.4 = 0.6 and the new maximum 1 - 0.1 = 0.9,
    // which keeps minimum below maximum. The size stays.
    const UIScriptingLayout mirroredX{Vector2f(0.8f, 0.7f), Vector2f(-10.0f, -4.0f), Vector2f(0.6f, 0.3f), Vector2f(0.9f, 0.9f),
                                      Vector2f(50.0f, 20.0f)};
    // The same on y: pivot 1 - 0.7 = 0.3, position 4, anchors from 1 - 0.9 = 0.1 to 1 - 0.3 = 0.7.
    const UIScriptingLayout mirroredY{Vector2f(0.2f, 0.3f), Vector2f(10.0f, 4.0f), Vector2f(0.1f, 0.1f), Vector2f(0.4f, 0.7f),
                                      Vector2f(50.0f, 20.0f)};
    // Each of the five pairs has its x and y exchanged, so the size goes from 50 by 20 to 20 by
    // 50.
    const UIScriptingLayout swapped{Vector2f(0.7f, 0.2f), Vector2f(-4.0f, 10.0f), Vector2f(0.3f, 0.1f), Vector2f(0.9f, 0.4f),
                                    Vector2f(20.0f, 50.0f)};
    // When the positioning is kept, a mirror changes the pivot only; anchors and position stay at
    // their start values.
    UIScriptingLayout pivotMirroredOnly = start;
    pivotMirroredOnly.pivot = Vector2f(0.8f, 0.7f);
    // A swap that keeps the positioning still exchanges the size along with the pivot.
    UIScriptingLayout swappedKeepingPosition = start;
    swappedKeepingPosition.pivot = Vector2f(0.7f, 0.2f);
    swappedKeepingPosition.sizeDelta = Vector2f(20.0f, 50.0f);
    // The last flag decides whether children are included: with it off, in "mirror x alone", the
    // child keeps the start layout. The flag before it keeps the positioning, for the outer rect
    // alone.
    const Case cases[] = {
        {"mirror x", [](KorvaEngine::RectTransform* r) { RectTransformUtility::MirrorLayoutOnAxis(r, 0, false, true); },
         mirroredX, mirroredX},
        {"mirror y", [](KorvaEngine::RectTransform* r) { RectTransformUtility::MirrorLayoutOnAxis(r, 1, false, true); },
         mirroredY, mirroredY},
        {"mirror x keeping positioning",
         [](KorvaEngine::RectTransform* r) { RectTransformUtility::MirrorLayoutOnAxis(r, 0, true, true); }, pivotMirroredOnly,
         mirroredX},
        {"mirror x alone", [](KorvaEngine::RectTransform* r) { RectTransformUtility::MirrorLayoutOnAxis(r, 0, false, false); },
         mirroredX, start},
        {"swap", [](KorvaEngine::RectTransform* r) { RectTransformUtility::SwapLayoutAxes(r, false, true); }, swapped, swapped},
        {"swap keeping positioning", [](KorvaEngine::RectTransform* r) { RectTransformUtility::SwapLayoutAxes(r, true, true); },
         swappedKeepingPosition, swapped},
    };
    // Static, so the table stays valid for as long as its address is set.
    static constexpr ScriptingManagerHooks kHooks = {.getClassForRuntimeTypeIndex = &UIScriptingTransformClass};
    SetScriptingManagerHooks(&kHooks);
    // The calls change the layouts in place, so each case builds its own parent and children.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* parent = CreateUITestObject("Parent");
        GameObject* child = CreateUITestObject("Child", parent);
        // A plain transform among the children is skipped.
        GameObject* plain = CreateGameObjectWithComponents(core::string("Plain"), "Transform", nullptr);
        // Attached to the same parent, so the recursion comes across it beside the rect transform
        // child.
        TransformOf(plain)->SetParent(TransformOf(parent), false);
        // Non-zero and different on x and y, so a mirror or a swap applied by mistake would show.
        const Vector3f plainPosition(3.0f, 4.0f, 0.0f);
        TransformOf(plain)->SetLocalPosition(plainPosition);
        // The cast is unchecked and relies on the UI test objects having a rect transform; the
        // plain object above must not go through it.
        auto& parentRect = static_cast<UI::RectTransform&>(*TransformOf(parent));
        auto& childRect = static_cast<UI::RectTransform&>(*TransformOf(child));
        SetUIScriptingLayout(parentRect, start);
        SetUIScriptingLayout(childRect, start);
        // Only the parent is passed in; changes to the child come from the recursion.
        c.apply(Wrap<KorvaEngine::RectTransform>(&parentRect, KorvaEngine::GetCoreModuleClasses().rectTransform));
        ExpectUIScriptingLayout(parentRect, c.parent);
        ExpectUIScriptingLayout(childRect, c.child);
        EXPECT_EQ(TransformOf(plain)->GetLocalPosition(), plainPosition);
        DestroyUITestObject(parent);
    }
    // Removed again, so the transform lookup doesn't stay in force after this test.
    SetScriptingManagerHooks(nullptr);
    RectTransformUtility::MirrorLayoutOnAxis(nullptr, 0, false, true); // null does nothing
    RectTransformUtility::SwapLayoutAxes(nullptr, false, true);
}

// No utility method is called first, so the shared array must exist once the module has been
// loaded.
TEST_F(UIScriptingTest, TheCornerScratchHoldsFourVectors)
{
    ASSERT_NE(KorvaEngine::RectTransformUtility::cornerScratch, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(KorvaEngine::RectTransformUtility::cornerScratch), 4u);
}
