// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of korva_managed_ui_tests (UITestWorld.h), started once as a global test environment. The scripting
// runtime's collector is initialised by the executable's start-up step (korva_velmir_test_startup).
#include "Managed/UI/Tests/UITestWorld.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <utility>

#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/SpriteAtlas.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Clipping.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/PhysicsQueryDelegates.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/TextFontSettings.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/VertexHelper.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontFaces.h"
#include "Modules/TextRendering/Public/FreeTypeFaces.h"
#include "Modules/TextRendering/ScriptBindings/TextRenderingBindings.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/RenderClassRegistration.h"
#include "Runtime/Dynamics/PhysicsBindings.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Tests/PhysicsScriptingClasses.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBindings.h"
#include "Runtime/Graphics/SceneRenderingBindings.h"
#include "Runtime/Graphics/Sprites/SpriteBindings.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Graphics/Textures/Texture2DBindings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptAsset.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/ScriptComponents/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBindings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestMain.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/UIBindings.h"
#include "Runtime/UI/UIModule.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace UITests
{
namespace
{
// One log shared by the test classes, in the order the calls happen. Tests read it through
// UITestCalls, and UITest::SetUp empties it.
std::vector<std::string> s_Calls;
std::function<void()> s_ClickAction;
std::vector<KorvaEngine::Color> s_Colors;
std::vector<float> s_Floats;
// The answer that both TestPhysics2D queries give. Tests fill it through UITest2DHits.
std::vector<KorvaEngine::RaycastHit2D> s_2DHits;
int s_ProfilerSamples = 0;
// What TestInputSource reports. It keeps its values until a test changes them or the next SetUp
// restores the defaults.
ScriptedInput s_Input;
int32_t s_CursorLock = 0;

int32_t WorldCursorLock()
{
    return s_CursorLock;
}

// Sorting layers in the tests: the layer id's value is the id itself, negated, so that order and id differ.
int32_t WorldSortingLayerValue(int32_t layerId)
{
    // Layer 3 gets the value -3 and layer 5 gets -5, so code that compared ids instead of values
    // would sort the two the other way round.
    return -layerId;
}

// The machine the tests run on reports no desktop family, as the player does.
int32_t WorldOperatingSystemFamily()
{
    return 0;
}
// Test time in seconds. It stands still until AdvanceClockTo moves it, so timings don't depend on
// the speed of the machine.
double s_ClockSeconds = 0.0;

double WorldClock()
{
    return s_ClockSeconds;
}

// Bound to both BeginSample and EndSample, so one complete begin and end pair adds 2 to the count.
void WorldProfilerSample(int32_t)
{
    ++s_ProfilerSamples;
}

// Puts the element's id before the call, as in "7:rebuild1", so that the order of calls across
// several elements can be compared as plain strings.
void Note(int32_t id, const std::string& call)
{
    s_Calls.push_back(std::to_string(id) + ":" + call);
}

// Raises a managed InvalidOperationException and does not come back, so the code after a call to
// it is skipped in the method that fails.
[[noreturn]] void RaiseTestFailure(const char* what)
{
    VelmirBaseRaise(VelmirGetBaseClasses().invalidOperationException, what);
}

// Expands over the given kinds and binds one Handle instantiation for each. The method name and
// the parameter type are read from the dispatch interface itself, so the implementation matches
// the interface method without a second table of names to keep in step.
template <int32_t... Kinds> void AddTestHandlerKinds(VelmirClassBuilder& builder, std::integer_sequence<int32_t, Kinds...>)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    // Interface methods are filled by virtual methods, hence the virtual flag.
    constexpr uint32_t kImplementation =
        kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    using KorvaUI::EventDispatch;
    using KorvaUI::HandlerKind;
    (builder.Method<&TestHandler::Handle<Kinds>>(
         VelmirMethodGetName(EventDispatch::HandlerMethodOf(static_cast<HandlerKind>(Kinds))), voidType,
         {{VelmirMethodGetParam(EventDispatch::HandlerMethodOf(static_cast<HandlerKind>(Kinds)), 0), "eventData"}},
         kImplementation),
     ...);
    (builder.Implements(EventDispatch::InterfaceOf(static_cast<HandlerKind>(Kinds))), ...);
}

// The handler classes share the native layout of TestHandler and differ in their registered name
// and interfaces. The parent is the script behaviour class, so instances can be added to game
// objects as components.
VelmirClass* AddTestHandlerClass(VelmirImage* image, const char* name)
{
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = kUITestNamespace,
                                                     .name = name,
                                                     .parent = KorvaEngine::GetCoreModuleClasses().scriptBehaviour,
                                                     .size = sizeof(TestHandler)});
    VelmirClassBuilder(klass)
        .Field("m_Id", intType, &TestHandler::m_Id)
        .Field("m_Mode", intType, &TestHandler::m_Mode)
        .Field("m_Other", VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().gameObject), &TestHandler::m_Other);
    return klass;
}

void RegisterTestHandlerClasses(VelmirImage* image)
{
    using KorvaUI::HandlerKind;
    {
        // The sequence runs from 0 to kHandlerKindCount - 1, so this class handles every kind and
        // picks up a newly added kind without a change here.
        VelmirClassBuilder all(AddTestHandlerClass(image, "TestHandler"));
        AddTestHandlerKinds(all, std::make_integer_sequence<int32_t, KorvaUI::kHandlerKindCount>{});
    }
    {
        // Handles the click alone. A press or a drag finds no handler on this class, which lets
        // tests tell the object that takes the press from the one that takes the click.
        VelmirClassBuilder click(AddTestHandlerClass(image, "TestClickHandler"));
        AddTestHandlerKinds(click, std::integer_sequence<int32_t, static_cast<int32_t>(HandlerKind::PointerClick)>{});
    }
    {
        // Handles press and release but has no click interface.
        VelmirClassBuilder down(AddTestHandlerClass(image, "TestDownHandler"));
        AddTestHandlerKinds(down, std::integer_sequence<int32_t, static_cast<int32_t>(HandlerKind::PointerDown),
                                                        static_cast<int32_t>(HandlerKind::PointerUp)>{});
    }
    {
        // Handles the four drag kinds and neither press nor click.
        VelmirClassBuilder drag(AddTestHandlerClass(image, "TestDragHandler"));
        AddTestHandlerKinds(
            drag, std::integer_sequence<int32_t, static_cast<int32_t>(HandlerKind::InitializePotentialDrag),
                                        static_cast<int32_t>(HandlerKind::BeginDrag), static_cast<int32_t>(HandlerKind::Drag),
                                        static_cast<int32_t>(HandlerKind::EndDrag)>{});
    }
}

void RegisterTestGraphicClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const KorvaUI::UIClasses& u = KorvaUI::GetUIClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* materialType = VelmirClassGetType(c.material);
    constexpr uint32_t kImplementation = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig |
                                         kVelmirMethodAttributeVirtual | kVelmirMethodAttributeFinal;

    // Registered without fields, methods or interfaces of its own, so in the metadata it has just
    // what it inherits from the graphic class.
    VelmirImageAddClass(
        image, {.nameSpace = kUITestNamespace, .name = "TestGraphic", .parent = u.uiGraphic, .size = sizeof(TestGraphic)});

    VelmirClass* filter = VelmirImageAddClass(image, {.nameSpace = kUITestNamespace,
                                                      .name = "TestRaycastFilter",
                                                      .parent = c.scriptBehaviour,
                                                      .size = sizeof(TestRaycastFilter)});
    // The interface is what makes a component count as a raycast filter. The method's name and
    // parameter types have to agree with it.
    VelmirClassBuilder(filter)
        .Field("m_Id", intType, &TestRaycastFilter::m_Id)
        .Field("m_Accept", boolType, &TestRaycastFilter::m_Accept)
        .Method<&TestRaycastFilter::AcceptsRaycastAt>(
            "AcceptsRaycastAt", boolType, {{VelmirClassGetType(c.vector2), "sp"}, {VelmirClassGetType(c.camera), "eventCamera"}},
            kImplementation)
        .Implements(u.raycastLocationFilter);

    VelmirClass* modifier = VelmirImageAddClass(image, {.nameSpace = kUITestNamespace,
                                                        .name = "TestGraphicModifier",
                                                        .parent = c.scriptBehaviour,
                                                        .size = sizeof(TestGraphicModifier)});
    // Both overloads are registered under the name ModifyMesh and differ only in the parameter
    // type, a mesh or a vertex helper. The name alone can't tell them apart, so keep each native
    // method with its own parameter type.
    VelmirClassBuilder(modifier)
        .Field("m_Id", intType, &TestGraphicModifier::m_Id)
        .Field("m_Replacement", materialType, &TestGraphicModifier::m_Replacement)
        .Method<&TestGraphicModifier::ModifyRenderMaterial>("ModifyRenderMaterial", materialType,
                                                            {{materialType, "baseMaterial"}}, kImplementation)
        .Method<&TestGraphicModifier::ModifyMeshObsolete>("ModifyMesh", voidType, {{VelmirClassGetType(c.mesh), "mesh"}},
                                                          kImplementation)
        .Method<&TestGraphicModifier::ModifyMesh>("ModifyMesh", voidType, {{VelmirClassGetType(u.vertexHelper), "verts"}},
                                                  kImplementation)
        .Implements(u.renderMaterialModifier)
        .Implements(u.meshModifier);
}

void RegisterTestRaycasterAndSource(VelmirImage* image)
{
    using namespace KorvaEngine;
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const KorvaUI::UIClasses& u = KorvaUI::GetUIClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* rectType = VelmirClassGetType(c.rect);
    constexpr uint32_t kOverride = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    // Property accessors carry the special-name flag in addition to the flags of an ordinary
    // override.
    constexpr uint32_t kAccessor = kOverride | kVelmirMethodAttributeSpecialName;
    // The list of rectangles is registered here, while the other two list types are only fetched.
    // It has to exist before it can type the m_Rects field below and before
    // TestRaycaster::Construct makes such a list.
    VelmirClass* rectList = VelmirGenericInstanceRegister(VelmirGetBaseClasses().list, {rectType});
    VelmirClass* goList = VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(c.gameObject)});
    const VelmirType* resultListType =
        VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.raycastResult)}));

    // The constructor is registered because the raycaster needs its two lists before AddTarget or
    // Raycast can run. The three getters carry the names of the base class's properties, so that
    // code holding a base raycaster reaches these values.
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = kUITestNamespace, .name = "TestRaycaster", .parent = u.raycasterBase, .size = sizeof(TestRaycaster)}))
        .Field("m_Targets", VelmirClassGetType(goList), &TestRaycaster::m_Targets)
        .Field("m_Rects", VelmirClassGetType(rectList), &TestRaycaster::m_Rects)
        .Field("m_SortOrder", intType, &TestRaycaster::m_SortOrder)
        .Field("m_RenderOrder", intType, &TestRaycaster::m_RenderOrder)
        .Field("m_Camera", VelmirClassGetType(c.camera), &TestRaycaster::m_Camera)
        .Method<&TestRaycaster::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&TestRaycaster::Raycast>(
            "Raycast", voidType, {{VelmirClassGetType(u.pointerEvent), "eventData"}, {resultListType, "resultAppendList"}},
            kOverride)
        .Method<&TestRaycaster::get_raycastCamera>("get_raycastCamera", VelmirClassGetType(c.camera), {}, kAccessor)
        .Method<&TestRaycaster::get_sortOrderPriority>("get_sortOrderPriority", intType, {}, kAccessor)
        .Method<&TestRaycaster::get_renderOrderPriority>("get_renderOrderPriority", intType, {}, kAccessor);

    using S = TestInputSource;
    // Each method carries the name and signature of a query of the input source class, so input
    // modules that ask their source get the values of s_Input instead of the device's.
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = kUITestNamespace, .name = "TestInputSource", .parent = u.inputSource, .size = sizeof(TestInputSource)}))
        .Method<&S::get_mousePresent>("get_mousePresent", boolType, {}, kAccessor)
        .Method<&S::GetMouseButtonDown>("GetMouseButtonDown", boolType, {{intType, "button"}}, kOverride)
        .Method<&S::GetMouseButtonUp>("GetMouseButtonUp", boolType, {{intType, "button"}}, kOverride)
        .Method<&S::GetMouseButton>("GetMouseButton", boolType, {{intType, "button"}}, kOverride)
        .Method<&S::get_mousePosition>("get_mousePosition", v2, {}, kAccessor)
        .Method<&S::get_mouseScrollDelta>("get_mouseScrollDelta", v2, {}, kAccessor)
        .Method<&S::get_touchSupported>("get_touchSupported", boolType, {}, kAccessor)
        .Method<&S::get_touchCount>("get_touchCount", intType, {}, kAccessor)
        .Method<&S::GetTouch>("GetTouch", VelmirClassGetType(c.touch), {{intType, "index"}}, kOverride)
        .Method<&S::GetAxisRaw>("GetAxisRaw", floatType, {{stringType, "axisName"}}, kOverride)
        .Method<&S::GetButtonDown>("GetButtonDown", boolType, {{stringType, "buttonName"}}, kOverride);

    const KorvaEngine::PhysicsModuleClasses& p = GetPhysicsModuleClasses();
    const VelmirType* rayType = VelmirClassGetType(c.ray);
    const VelmirType* hits2D = VelmirClassGetType(VelmirArrayClassGet(p.raycastHit2D, 1));
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    // A class of static methods only, so its instance size is the bare object header. The
    // parameter lists have to fit the delegate fields that UseUITest2DQueries binds them to: three
    // parameters for the array query and four for the buffer query.
    VelmirClassBuilder(
        VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "TestPhysics2D", .size = sizeof(VelmirObject)}))
        .Method<&TestPhysics2D::IntersectRayAll>("IntersectRayAll", hits2D,
                                                 {{rayType, "ray"}, {floatType, "distance"}, {intType, "layerMask"}}, kStatic)
        .Method<&TestPhysics2D::IntersectRayIntoBuffer>(
            "IntersectRayIntoBuffer", intType,
            {{rayType, "ray"}, {hits2D, "results"}, {floatType, "distance"}, {intType, "layerMask"}}, kStatic);
}

// Builds the test assembly's classes. It reads the core and UI class tables for parents,
// interfaces and field types, so both must be filled before it runs; UIEnvironment therefore opens
// the UI assembly first.
void LoadUITestAssembly(VelmirImage* image)
{
    using namespace KorvaEngine;
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const KorvaUI::UIClasses& u = KorvaUI::GetUIClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* passType = VelmirClassGetType(u.rebuildPass);
    constexpr uint32_t kImplementation = kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig |
                                         kVelmirMethodAttributeVirtual | kVelmirMethodAttributeFinal;

    RegisterTestHandlerClasses(image);
    RegisterTestRaycasterAndSource(image);
    RegisterTestGraphicClasses(image);
    RegisterLayoutTestClasses(image);

    // A component form of the canvas element: it derives from the script behaviour class and so
    // has a game object and a native side that can be destroyed.
    VelmirClass* element = VelmirImageAddClass(
        image, {.nameSpace = kUITestNamespace, .name = "TestElement", .parent = c.scriptBehaviour, .size = sizeof(TestElement)});
    // m_Other is typed as a plain object, so it can refer to a TestElement or to a
    // TestPlainElement.
    VelmirClassBuilder(element)
        .Field("m_Id", intType, &TestElement::m_Id)
        .Field("m_Mode", intType, &TestElement::m_Mode)
        .Field("m_Other", objectType, &TestElement::m_Other)
        .Method<&TestElement::Rebuild>("Rebuild", voidType, {{passType, "executing"}}, kImplementation)
        .Method<&TestElement::GetTransform>("GetTransform", VelmirClassGetType(c.transform), {}, kImplementation)
        .Method<&TestElement::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kImplementation)
        .Method<&TestElement::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kImplementation)
        .Method<&TestElement::IsDestroyed>("IsDestroyed", boolType, {}, kImplementation)
        .Implements(u.canvasElement);

    // Implements the same interface as TestElement without being a component. No parent is named,
    // so it has no game object, and it serves wherever a test needs a simple managed object with
    // an id.
    VelmirClass* plain =
        VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "TestPlainElement", .size = sizeof(TestPlainElement)});
    VelmirClassBuilder(plain)
        .Field("m_Id", intType, &TestPlainElement::m_Id)
        .Method<&TestPlainElement::Rebuild>("Rebuild", voidType, {{passType, "executing"}}, kImplementation)
        .Method<&TestPlainElement::GetTransform>("GetTransform", VelmirClassGetType(c.transform), {}, kImplementation)
        .Method<&TestPlainElement::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kImplementation)
        .Method<&TestPlainElement::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kImplementation)
        .Method<&TestPlainElement::IsDestroyed>("IsDestroyed", boolType, {}, kImplementation)
        .Implements(u.canvasElement);

    // Implements the clip provider interface on a plain object. The object pool tests also use it
    // as a class to create instances of.
    VelmirClassBuilder(
        VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "TestClipper", .size = sizeof(TestClipper)}))
        .Field("m_Calls", intType, &TestClipper::m_Calls)
        .Method<&TestClipper::ApplyClipping>("ApplyClipping", voidType, {}, kImplementation)
        .Implements(u.clipProvider);

    // The listener methods are static, so the delegates made for them have no target object. They
    // are looked up by the names given here, so renaming one means changing its UITest listener
    // function too.
    VelmirClassBuilder(
        VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "TweenListener", .size = sizeof(VelmirObject)}))
        .Method<&TweenListener::OnColor>("OnColor", voidType, {{VelmirClassGetType(c.color), "color"}},
                                         kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic)
        .Method<&TweenListener::OnFloat>("OnFloat", voidType, {{VelmirCorlibType(kVelmirCorlibSingle), "value"}},
                                         kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic)
        .Method<&TweenListener::OnFirstTrigger>("OnFirstTrigger", voidType, {{VelmirClassGetType(u.uiEvent), "eventData"}},
                                                kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic)
        .Method<&TweenListener::OnSecondTrigger>("OnSecondTrigger", voidType, {{VelmirClassGetType(u.uiEvent), "eventData"}},
                                                 kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic)
        .Method<&TweenListener::OnClick>("OnClick", voidType, {}, kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic)
        .Method<&TweenListener::OnText>("OnText", voidType, {{VelmirCorlibType(kVelmirCorlibString), "value"}},
                                        kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);

    const VelmirType* rectType = VelmirClassGetType(c.rect);
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kUITestNamespace, .name = "TestMask", .size = sizeof(TestMask)}))
        .Field("m_Rect", rectType, &TestMask::m_Rect)
        .Method<&TestMask::get_canvasRect>("get_canvasRect", rectType, {});
}

// The screen the cameras' pixel rectangles follow.
class UITestScreen : public ScreenManager
{
public:
    // The size is fixed, so tests can write pixel positions as constants: the centre of the screen
    // is at 500, 400.
    int32_t GetWidth() const override { return 1000; }
    int32_t GetHeight() const override { return 800; }
};
// Made by UIEnvironment::SetUp and deleted in its TearDown. The screen manager's global pointer
// refers to it in between.
UITestScreen* s_Screen = nullptr;

int32_t WorldRelativeMouseAt(int32_t, int32_t, int32_t* outX, int32_t* outY)
{
    *outX = 0;
    *outY = 0;
    return 0;
}
// Owned by UIEnvironment like the screen, and deleted once it is no longer the current device.
GfxDeviceRecording* s_Device = nullptr;

// Handed to StartPhysicsScriptingClasses as a callback, so these classes are added as part of that
// start and not after it.
void RegisterUIWorldRenderClasses()
{
    RegisterTextureClasses();
    RegisterShaderClasses();
    RegisterRenderClasses();
    // The meshes graphics write their geometry into, sprites, which images display, and the canvases they draw on.
    RegisterMeshClasses();
    RegisterUIClasses();
    // Fonts, which texts draw with.
    RegisterTextRenderingClasses();
    // Animators, which selectables with the animate transition set triggers on.
    RegisterAnimationClasses();
    RegisterAnimatorClass();
}

// Sets up what is costly or can exist only once in the process: native classes, bindings, the
// device and the scripting domain. What a test can change is made anew by UITest::SetUp.
class UIEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // The physics scripting world with the render classes (cameras) added.
        StartPhysicsScriptingClasses(&RegisterUIWorldRenderClasses);
        s_Screen = new UITestScreen();
        SetScreenManagerInstance(s_Screen);
        // A recording device and the built-in textures (the white texture graphics draw with).
        s_Device = new GfxDeviceRecording();
        // The device has to be current before the built-in textures are made, as they are created
        // on it. TearDown keeps the reverse order.
        SetGfxDevice(s_Device);
        InitializeBuiltinTextures();
        // The assemblies are registered before the scripting domain starts, so that they can be
        // found by name when the domain or the calls below open them.
        KorvaEngine::RegisterIMGUIModuleAssembly();
        KorvaUI::RegisterUIAssembly();
        RegisterCameraBindings();
        // The canvas renderer's natives (the vertex helper's stream conversions among them) and the sprite queries.
        RegisterUIBindings();
        RegisterSpriteBindings();
        RegisterMeshBindings();
        RegisterTexture2DBindings();
        // The renderer's sorting, which the 2D raycaster reads.
        RegisterSceneRenderingBindings();
        // The material natives stencil copies are made and set with.
        RegisterShaderBindings();
        // The FreeType library has to be running before a font face can be opened.
        FreeTypeStartup();
        RegisterTextRenderingBindings();
        VelmirRegisterAssembly(kUITestAssembly, &LoadUITestAssembly);
        RegisterPhysicsBindings();
        const char* const arguments[] = {""};
        // An ASSERT leaves SetUp at once. Nothing below can work without a domain, so the later
        // steps are not tried after a failed start.
        ASSERT_TRUE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
        // Opened before the test assembly, whose loader takes parents and interfaces from the UI
        // class table.
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaUI::kUIAssembly), nullptr);
        // Components added at run time (the default input source) consult the class attributes, as in the player.
        CreateManagedAttributeManager();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), kUITestAssembly), nullptr);
        // The UI profiler's samples are counted (after the start, which registers the engine's bindings).
        VelmirAddInternalCall("KorvaEngine.UISystemProfilerApi::BeginSample(KorvaEngine.UISystemProfilerApi/SampleType)",
                              reinterpret_cast<const void*>(&WorldProfilerSample));
        VelmirAddInternalCall("KorvaEngine.UISystemProfilerApi::EndSample(KorvaEngine.UISystemProfilerApi/SampleType)",
                              reinterpret_cast<const void*>(&WorldProfilerSample));
        // Answers from s_CursorLock at each call, so SetUITestCursorLock takes effect at the next
        // query.
        VelmirAddInternalCall("KorvaEngine.Cursor::get_lockState", reinterpret_cast<const void*>(&WorldCursorLock));
        // The display mapping answers the zero vector, as the player's does: raycasters use the event position.
        VelmirAddInternalCall("KorvaEngine.Display::RelativeMouseAtImpl", reinterpret_cast<const void*>(&WorldRelativeMouseAt));
        VelmirAddInternalCall("KorvaEngine.SortingLayer::GetLayerValueFromID",
                              reinterpret_cast<const void*>(&WorldSortingLayerValue));
        VelmirAddInternalCall("KorvaEngine.SystemInfo::GetOperatingSystemFamily",
                              reinterpret_cast<const void*>(&WorldOperatingSystemFamily));
    }
    void TearDown() override
    {
        SetPlatformTimeSource(nullptr);
        // The module and the face registry let go of their faces before the library itself shuts
        // down, since FreeType faces belong to the library that opened them.
        TextRendering::CleanupTextRenderingModule();
        ShutdownFontFaceRegistry();
        FreeTypeShutdown();
        FreeManagedAttributeManager();
        StopPhysicsScriptingWorld();
        // Runs while the device is still current, because the textures were made on it.
        CleanupBuiltinTextures();
        // The global pointer is cleared before the object is deleted, so it doesn't point at freed
        // memory in between. The screen below is handled the same way.
        SetGfxDevice(nullptr);
        delete s_Device;
        SetScreenManagerInstance(nullptr);
        delete s_Screen;
    }
};

// Makes a manager without entering it in the manager table. The caller does that where it is
// needed and later destroys the object with DeleteObjectInstance.
template <class T> T* WorldCreateManager()
{
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

// The mode bits can be combined and are tested in a fixed order. The call is logged first, so even
// a rebuild that raises appears in the log.
void TestElement::Rebuild(int32_t pass)
{
    Note(m_Id, "rebuild" + std::to_string(pass));
    // Raising ends the method, so the queue and unregister bits below have no effect when this one
    // is set.
    if ((m_Mode & kTestElementThrowInRebuild) != 0)
        RaiseTestFailure("rebuild failed");
    // Registers the other element from inside a running rebuild, which shows how the registry
    // treats a layout request made while it is going through its queue.
    if ((m_Mode & kTestElementQueueOtherInPass1) != 0 && pass == 1)
        KorvaUI::CanvasRebuildRegistry::TryRegisterForLayoutRebuild(m_Other);
    // Takes the other element out in the middle of a rebuild, in pass 1 and again in pass 3, to
    // exercise a queue that changes while it is being worked through.
    if ((m_Mode & kTestElementUnregisterOtherInPass) != 0 && (pass == 1 || pass == 3))
        KorvaUI::CanvasRebuildRegistry::UnregisterFromRebuild(m_Other);
    // The registry's answer goes into the log as well: "4:graphicQueued1" when element 4 got the
    // other one queued and "4:graphicQueued0" when it was refused.
    if ((m_Mode & kTestElementQueueOtherGraphic) != 0 && (pass == 0 || pass == 3))
        Note(m_Id,
             std::string("graphicQueued") + (KorvaUI::CanvasRebuildRegistry::TryRegisterForGraphicRebuild(m_Other) ? "1" : "0"));
}

KorvaEngine::Transform* TestElement::GetTransform()
{
    return get_transform();
}

// Logged before the possible failure, so a test can check that the remaining elements still get
// their call after this one raised.
void TestElement::LayoutRebuildFinished()
{
    Note(m_Id, "layoutDone");
    if ((m_Mode & kTestElementThrowInLayoutFinished) != 0)
        RaiseTestFailure("layout done failed");
}

void TestElement::GraphicRebuildFinished()
{
    Note(m_Id, "graphicDone");
    if ((m_Mode & kTestElementThrowInGraphicFinished) != 0)
        RaiseTestFailure("graphic done failed");
}

// Leaves no entry in the log, since a test's expected list of calls would otherwise depend on how
// often the registry asks.
bool TestElement::IsDestroyed()
{
    if ((m_Mode & kTestElementThrowInIsDestroyed) != 0)
        RaiseTestFailure("destroyed query failed");
    // The managed object can outlive its native side, so a non-null this pointer proves nothing;
    // IsAlive is what decides.
    return !KorvaUI::IsAlive(this);
}

// Has no mode bits: a plain element records its calls and never raises or changes the queues.
void TestPlainElement::Rebuild(int32_t pass)
{
    Note(m_Id, "rebuild" + std::to_string(pass));
}

void TestPlainElement::LayoutRebuildFinished()
{
    Note(m_Id, "layoutDone");
}

void TestPlainElement::GraphicRebuildFinished()
{
    Note(m_Id, "graphicDone");
}

// Values go to a list of their own and not into s_Calls, so they can be compared as numbers and
// not as text.
void TweenListener::OnColor(KorvaEngine::Color color)
{
    s_Colors.push_back(color);
}

void TweenListener::OnFloat(float value)
{
    s_Floats.push_back(value);
}

void TweenListener::OnClick()
{
    s_Calls.push_back("clicked");
    // Calling an empty std::function would throw, and the action is empty unless the test has set
    // one. The click is logged before the action runs, so calls the action causes come after
    // "clicked".
    if (s_ClickAction)
        s_ClickAction();
}

// Returns the variable itself, so a test sets the action by assigning to the result. SetUp empties
// it again, so an action that captured a test's locals doesn't reach the next test.
std::function<void()>& UITestClickAction()
{
    return s_ClickAction;
}

// The target is null because OnClick is static. Entry 0 of eventAction is the action without
// parameters; entry 1 takes one and has to be made concrete with a type first, as the other
// listeners do.
VelmirDelegate* UITestClickListener()
{
    return VelmirDelegateCreate(KorvaEngine::Events::GetEventClasses().eventAction[0], nullptr,
                                KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), "OnClick"));
}

// The prefix keeps the text apart from other entries: the value "abc" is logged as "text:abc", and
// empty text still leaves "text:".
void TweenListener::OnText(VelmirString* value)
{
    s_Calls.push_back("text:" + VelmirStringToUTF8(value));
}

VelmirDelegate* UITestTextListener()
{
    // The delegate class must be the action over string, because its parameter has to agree with
    // that of OnText.
    VelmirClass* action =
        VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {VelmirCorlibType(kVelmirCorlibString)});
    return VelmirDelegateCreate(action, nullptr, KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), "OnText"));
}

void TweenListener::OnFirstTrigger(VelmirObject*)
{
    s_Calls.push_back("first");
}

void TweenListener::OnSecondTrigger(VelmirObject*)
{
    s_Calls.push_back("second");
}

// The name picks the method, OnFirstTrigger or OnSecondTrigger. With two different listeners on
// one trigger, the log shows the order in which they were called.
VelmirDelegate* UITestTriggerListener(const char* methodName)
{
    const VelmirType* uiEvent = VelmirClassGetType(KorvaUI::GetUIClasses().uiEvent);
    VelmirClass* action = VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {uiEvent});
    return VelmirDelegateCreate(action, nullptr,
                                KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), methodName));
}

// The common body behind the handler methods. The entry pairs the handler's id with the name of
// the kind, and the mode bits then add side effects. Raising comes last, so a handler that fails
// has still logged, marked and dispatched.
void TestHandler::Note(int32_t kind, VelmirObject* record)
{
    UITestCalls().push_back(std::to_string(m_Id) + ":" +
                            KorvaUI::EventDispatch::KindName(static_cast<KorvaUI::HandlerKind>(kind)));
    // The cast is not checked, so this bit may be set only for events whose record derives from
    // UsableEvent.
    if ((m_Mode & kTestHandlerMarkUsed) != 0)
        static_cast<KorvaUI::UsableEvent*>(record)->MarkUsed();
    // Starts a second dispatch while the first is still running, which tests that the two don't
    // disturb each other's state. m_Other is where the upward search begins.
    if ((m_Mode & kTestHandlerNestedUpward) != 0)
        KorvaUI::EventDispatch::ExecuteUpward<KorvaUI::PointerClickHandler>(m_Other, static_cast<KorvaUI::UiEvent*>(record));
    // Asks for another selection from within the select event. It is limited to that kind because
    // other events would otherwise change the selection too, and it needs a current event system.
    if ((m_Mode & kTestHandlerSelectAgain) != 0 && kind == static_cast<int32_t>(KorvaUI::HandlerKind::Select))
        KorvaUI::EventSystem::get_current()->SelectObject(m_Other);
    if ((m_Mode & kTestHandlerThrow) != 0)
        RaiseTestFailure("handler failed");
}

// Both orders start at the smallest int32, so a value set by a test is greater than the default
// unless it is that same number.
void TestRaycaster::Construct()
{
    m_Targets = KorvaUI::NewUiList(KorvaEngine::GetCoreModuleClasses().gameObject);
    m_Rects = KorvaUI::NewUiList(KorvaEngine::GetCoreModuleClasses().rect);
    m_SortOrder = INT32_MIN;
    m_RenderOrder = INT32_MIN;
}

// m_Targets and m_Rects are parallel: entry i of one belongs to entry i of the other. Adding to
// both here keeps them at the same length, which Raycast relies on.
void TestRaycaster::AddTarget(KorvaEngine::GameObject* target, KorvaEngine::Rect rect)
{
    KorvaUI::UiListAddObject(m_Targets, target);
    VelmirListAdd(m_Rects, &rect);
}

// Reports the targets under the event's position in the order they were added, without sorting. It
// appends to results and leaves entries from other raycasters in place.
void TestRaycaster::Raycast(KorvaUI::PointerEvent* record, VelmirList* results)
{
    for (int32_t i = 0; i < m_Targets->_size; ++i)
    {
        const auto& rect = *static_cast<KorvaEngine::Rect*>(VelmirListAddressAt(m_Rects, i));
        const KorvaEngine::Vector2 p = record->position;
        // The lower edges belong to the rectangle and the upper ones don't. With x from 0 to 100,
        // a point at 0 hits and one at 100 misses, so a point on the border of two adjoining
        // rectangles hits just one of them.
        if (p.x < rect.get_xMin() || p.x >= rect.get_xMax() || p.y < rect.get_yMin() || p.y >= rect.get_yMax())
            continue;
        // Starts from zero, so the fields not set below hold zero values in the reported hit.
        KorvaUI::RaycastResult result{};
        result.m_GameObject = static_cast<KorvaEngine::GameObject*>(KorvaUI::UiListItem(m_Targets, i));
        result.module = this;
        // Distance is the target's place among all targets, and index is the number of results
        // before it. If target 0 is missed and the list is empty, target 1 gets distance 1 and
        // index 0.
        result.distance = static_cast<float>(i);
        result.index = static_cast<float>(results->_size);
        result.screenPoint = p;
        VelmirListAdd(results, &result);
    }
}

bool TestInputSource::get_mousePresent()
{
    return s_Input.mousePresent;
}
// Reports the scripted state as it stands. The flag does not clear itself after a frame, so a test
// that wants a single press must reset it before the next one.
bool TestInputSource::GetMouseButtonDown(int32_t button)
{
    return s_Input.buttonDown[button];
}
bool TestInputSource::GetMouseButtonUp(int32_t button)
{
    return s_Input.buttonUp[button];
}
bool TestInputSource::GetMouseButton(int32_t button)
{
    return s_Input.buttonHeld[button];
}
KorvaEngine::Vector2 TestInputSource::get_mousePosition()
{
    return s_Input.mousePosition;
}
KorvaEngine::Vector2 TestInputSource::get_mouseScrollDelta()
{
    return s_Input.scroll;
}
bool TestInputSource::get_touchSupported()
{
    return s_Input.touchSupported;
}
// The count follows the list of touches, so adding or removing an entry is all a test has to do.
int32_t TestInputSource::get_touchCount()
{
    return static_cast<int32_t>(s_Input.touches.size());
}
KorvaEngine::Touch TestInputSource::GetTouch(int32_t index)
{
    // at() checks the range, so an index beyond the scripted touches throws std::out_of_range
    // instead of reading stray memory. A negative index becomes a huge one and throws as well.
    return s_Input.touches.at(static_cast<size_t>(index));
}
float TestInputSource::GetAxisRaw(VelmirString* axisName)
{
    const std::string name = VelmirStringToUTF8(axisName);
    // Axes other than these two read as 0, so a module set up with different axis names sees no
    // movement.
    return name == "Horizontal" ? s_Input.horizontal : (name == "Vertical" ? s_Input.vertical : 0.0f);
}
bool TestInputSource::GetButtonDown(VelmirString* buttonName)
{
    const std::string name = VelmirStringToUTF8(buttonName);
    // A button is down when its exact name is in the list; upper and lower case count as
    // different.
    return std::find(s_Input.buttonsDown.begin(), s_Input.buttonsDown.end(), name) != s_Input.buttonsDown.end();
}

// Hands out the live state, so a change is seen at the next query without another call.
ScriptedInput& UITestInput()
{
    return s_Input;
}

// Builds a touch from zero, so the fields without a parameter here stay zero.
KorvaEngine::Touch UITestTouch(int32_t fingerId, float x, float y, int32_t phase, int32_t type)
{
    KorvaEngine::Touch touch{};
    touch.m_FingerId = fingerId;
    touch.m_Position = KorvaEngine::Vector2{x, y};
    touch.m_Phase = phase;
    touch.m_Type = type;
    return touch;
}

void SetUITestCursorLock(int32_t state)
{
    s_CursorLock = state;
}

std::vector<KorvaEngine::Color>& UITestColors()
{
    return s_Colors;
}

std::vector<float>& UITestFloats()
{
    return s_Floats;
}

// Ignores the ray, the distance and the layer mask: the hits are what the test prepared, in the
// same order. With none prepared it returns an array of length 0 and not null.
VelmirArray* TestPhysics2D::IntersectRayAll(KorvaEngine::Ray, float, int32_t)
{
    VelmirArray* hits = VelmirArrayNew(KorvaEngine::GetPhysicsModuleClasses().raycastHit2D, s_2DHits.size());
    for (size_t i = 0; i < s_2DHits.size(); ++i)
        *static_cast<KorvaEngine::RaycastHit2D*>(VelmirArrayAddressAt(hits, sizeof(KorvaEngine::RaycastHit2D), i)) = s_2DHits[i];
    return hits;
}

// Fills the caller's buffer and returns the number written, not the number available: 5 prepared
// hits and a buffer of 3 give 3. Entries beyond the count keep their old contents.
int32_t TestPhysics2D::IntersectRayIntoBuffer(KorvaEngine::Ray, VelmirArray* results, float, int32_t)
{
    const size_t count = std::min<size_t>(s_2DHits.size(), VelmirArrayGetLength(results));
    for (size_t i = 0; i < count; ++i)
        *static_cast<KorvaEngine::RaycastHit2D*>(VelmirArrayAddressAt(results, sizeof(KorvaEngine::RaycastHit2D), i)) =
            s_2DHits[i];
    return static_cast<int32_t>(count);
}

std::vector<KorvaEngine::RaycastHit2D>& UITest2DHits()
{
    return s_2DHits;
}

void UseUITest2DQueries()
{
    KorvaUI::PhysicsQueryDelegates* queries = KorvaUI::PhysicsQueryDelegates::Instance();
    VelmirClass* standIn = UITestClass(kUITestNamespace, "TestPhysics2D");
    const auto bind = [&](const char* field, const char* method, int32_t parameters)
    {
        // The delegate class is read from the field's own type, so the delegate is sure to fit the
        // field it is stored in. A misspelt field name would leave no type to read.
        const VelmirType* type =
            VelmirFieldGetType(VelmirClassGetFieldFromName(KorvaUI::GetUIClasses().physicsQueryDelegates, field));
        return VelmirDelegateCreate(VelmirClassFromType(type), nullptr, KorvaUI::FindUiMethod(standIn, method, parameters));
    };
    queries->RayAllIntersections2D = bind("RayAllIntersections2D", "IntersectRayAll", 3);
    queries->RayIntersectionsIntoBuffer2D = bind("RayIntersectionsIntoBuffer2D", "IntersectRayIntoBuffer", 4);
}

// The action is made concrete over the colour type to agree with the parameter of OnColor. The
// colours it receives are collected in UITestColors.
VelmirDelegate* UITestColorListener()
{
    const VelmirType* color = VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().color);
    VelmirClass* action = VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {color});
    return VelmirDelegateCreate(action, nullptr,
                                KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), "OnColor"));
}

VelmirDelegate* UITestFloatListener()
{
    VelmirClass* action =
        VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {VelmirCorlibType(kVelmirCorlibSingle)});
    return VelmirDelegateCreate(action, nullptr,
                                KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), "OnFloat"));
}

// Returned by reference, so a test can also clear the log halfway and look only at the calls that
// follow.
std::vector<std::string>& UITestCalls()
{
    return s_Calls;
}

int UITestProfilerSamples()
{
    return s_ProfilerSamples;
}

VelmirClass* UITestClass(const char* nameSpace, const char* name)
{
    // Only two assemblies are searched: the test namespace leads to the test assembly, and any
    // other namespace to the UI assembly. Classes of the engine modules have to come from their
    // own class tables.
    const char* assembly = std::string(nameSpace) == kUITestNamespace ? kUITestAssembly : KorvaUI::kUIAssembly;
    VelmirAssembly* opened = VelmirDomainAssemblyOpen(VelmirDomainGet(), assembly);
    return VelmirClassFromName(VelmirAssemblyGetImage(opened), nameSpace, name);
}

// Builds the managers and loads the scripts, then empties the static state. Statics live as long
// as the process, so without these resets a test's outcome could depend on which tests ran before
// it.
void UITest::SetUp()
{
    // Started before the managers and stopped after them in TearDown, so it is available for their
    // whole lifetime.
    m_JobSystem.emplace(2);
    s_ClockSeconds = 0.0;
    // The test clock is set to 0 and installed before the time manager exists, so ResetTime starts
    // from 0 and not from the machine's time.
    SetPlatformTimeSource(&WorldClock);
    m_Physics = WorldCreateManager<PhysicsManager>();
    SetManagerInTable(kManagerPhysics, m_Physics);
    m_Time = WorldCreateManager<TimeManager>();
    SetManagerInTable(kManagerTime, m_Time);
    m_Time->ResetTime(true);
    m_Calls = WorldCreateManager<DelayedCallManager>();
    SetManagerInTable(kManagerDelayedCall, m_Calls);
    // Kept in m_Scripts alone and not entered in the manager table. It has to exist before
    // LoadScriptAssemblies, which works through it.
    m_Scripts = WorldCreateManager<ScriptAssemblyManager>();
    LoadScriptAssemblies(KorvaEngine::kEngineFacadeAssembly);
    s_Calls.clear();
    s_ClickAction = nullptr;
    s_Input = ScriptedInput{};
    s_CursorLock = 0;
    // These hold managed objects in static fields. An event system or raycaster left over from an
    // earlier test would otherwise still be asked for input.
    KorvaUI::EventSystem::Reset();
    KorvaUI::RaycasterRegistry::Reset();
    KorvaUI::PhysicsQueryDelegates::Reset();
    s_Colors.clear();
    s_Floats.clear();
    s_2DHits.clear();
    s_ProfilerSamples = 0;
    // Drops the subscribers along with the event, so that a canvas update in this test doesn't
    // call listeners of an earlier one. The font and atlas events below are cleared for the same
    // reason.
    KorvaEngine::Canvas::willRenderCanvases = nullptr;
    KorvaUI::CanvasRebuildRegistry::Reset();
    KorvaUI::ClipProviderRegistry::Reset();
    KorvaUI::ListRecycler::Reset();
    KorvaUI::FontTextureTracker::Reset();
    KorvaEngine::Font::textureRebuilt = nullptr;
    KorvaUI::Image::ResetAtlasWatch();
    KorvaEngine::U2D::SpriteAtlasManager::onAtlasRegistered = nullptr;
}

// Takes things down in the order of their dependence: the game objects first, then pending calls
// and dropped wrappers, then the script assets, and the managers these rely on last.
void UITest::TearDown()
{
    // Objects are kept by instance ID because a test may have destroyed some itself; the lookup
    // then gives null and the entry is skipped. Going from newest to oldest removes a child before
    // the parent it was made under.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (GameObject* object = static_cast<GameObject*>(FindObjectInInstanceIDMap(*it)))
            DestroyObjectWithRules(object, true);
    m_Objects.clear();
    // Calls still waiting would otherwise refer to the objects just destroyed.
    m_Calls->ClearAll();
    // Managed wrappers this test dropped release their native records (coroutines) now, while the test's managers
    // still exist, instead of at a later test's collection or not at all.
    VelmirGCCollect();
    VelmirGCRunFinalizers();
    // The assets are gathered first and deleted afterwards, so the search is finished before the
    // set of objects changes.
    dynamic_array<Object*> scripts(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<ScriptAsset>(), scripts, false);
    for (Object* script : scripts)
        DeleteObjectInstance(script);
    // The static references are dropped here too, so that this test's objects are not kept or
    // called between its end and the next SetUp.
    KorvaEngine::Canvas::willRenderCanvases = nullptr;
    KorvaUI::CanvasRebuildRegistry::Reset();
    KorvaUI::ClipProviderRegistry::Reset();
    KorvaUI::ListRecycler::Reset();
    KorvaUI::EventSystem::Reset();
    KorvaUI::RaycasterRegistry::Reset();
    KorvaUI::PhysicsQueryDelegates::Reset();
    // Each table entry is cleared before its manager is deleted, so a lookup during the deletion
    // finds null and not an object that is half gone.
    SetManagerInTable(kManagerDelayedCall, nullptr);
    DeleteObjectInstance(m_Calls);
    DeleteObjectInstance(m_Scripts);
    SetManagerInTable(kManagerPhysics, nullptr);
    DeleteObjectInstance(m_Physics);
    SetManagerInTable(kManagerTime, nullptr);
    DeleteObjectInstance(m_Time);
    // WorldClock is removed only after the time manager is gone, so that manager doesn't see the
    // time jump from the test clock to another source.
    SetPlatformTimeSource(nullptr);
    m_JobSystem.reset();
}

// Gives the script manager the assemblies by name and has it load them. The facade name is a
// parameter, so a caller can load the same set behind a different facade.
void UITest::LoadScriptAssemblies(const char* facadeName)
{
    // The two arrays are parallel: types[i] belongs to names[i], so each push to one needs a push
    // to the other.
    dynamic_array<core::string> names(kMemTempAlloc);
    dynamic_array<int32_t> types(kMemTempAlloc);
    for (const char* name :
         {facadeName, KorvaEngine::kCoreModuleAssembly, KorvaEngine::kPhysicsModuleAssembly, KorvaEngine::kUIModuleAssembly,
          KorvaEngine::kTextRenderingModuleAssembly, KorvaEngine::kAnimationModuleAssembly})
    {
        names.push_back(core::string(name));
        types.push_back(2);
    }
    // The UI assembly and the test assembly go in with a different type value from the engine
    // assemblies, hence the second loop.
    for (const char* name : {KorvaUI::kUIAssembly, kUITestAssembly})
    {
        names.push_back(core::string(name));
        types.push_back(1);
    }
    m_Scripts->SetAssemblyList(names, types);
    // The engine's assemblies here lack classes that other subsystems bring; their lookups log.
    LogCapture log;
    // The capture above lasts until the end of the function, so messages logged by this load are
    // caught.
    m_Scripts->AwakeAfterLoad(0);
}

// Makes an object with a plain Transform and notes its ID, so TearDown destroys it even if the
// test stops early. Without a parent it stays at the root.
GameObject* UITest::Make(const char* name, GameObject* parent)
{
    GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
    m_Objects.push_back(object->GetInstanceID());
    if (parent != nullptr)
        static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()))
            ->SetParent(static_cast<Transform*>(parent->FindComponentOfType(TypeOf<Transform>())), false);
    return object;
}

// Ignores the point and the camera and answers with m_Accept. Each question is logged, so a test
// can see which filters were asked and in what order.
bool TestRaycastFilter::AcceptsRaycastAt(KorvaEngine::Vector2, KorvaEngine::Camera*)
{
    s_Calls.push_back(std::to_string(m_Id) + ":filter");
    return m_Accept;
}

KorvaEngine::Material* TestGraphicModifier::ModifyRenderMaterial(KorvaEngine::Material* material)
{
    s_Calls.push_back(std::to_string(m_Id) + ":material");
    // With no replacement set, the incoming material is passed on unchanged, so several modifiers
    // in a row can be followed in the log without altering the result.
    return m_Replacement != nullptr ? m_Replacement : material;
}

void TestGraphicModifier::ModifyMesh(KorvaUI::VertexHelper*)
{
    s_Calls.push_back(std::to_string(m_Id) + ":mesh");
}

// Has its own entry in the log, so a test can tell which of the two ModifyMesh overloads was
// called.
void TestGraphicModifier::ModifyMeshObsolete(KorvaEngine::Mesh*)
{
    s_Calls.push_back(std::to_string(m_Id) + ":legacyMesh");
}

namespace
{
// Leaves the object inactive so that the caller can finish it first. The rectangle measures 100 by
// 100 with default anchors, and the ID goes into the given list for TearDown.
GameObject* WorldInactiveRect(const char* name, GameObject* parent, std::vector<InstanceID>& objects)
{
    GameObject* object = CreateGameObject(core::string(name), false, 0, "RectTransform", nullptr);
    objects.push_back(object->GetInstanceID());
    auto* rect = static_cast<UI::RectTransform*>(object->FindComponentOfType(TypeOf<UI::RectTransform>()));
    if (parent != nullptr)
        rect->SetParent(static_cast<Transform*>(parent->FindComponentOfType(TypeOf<Transform>())), false);
    rect->SetSizeDelta(Vector2f(100.0f, 100.0f));
    return object;
}
} // namespace

// Activation comes last, when the parent and the size are already set, so components never see the
// object half prepared.
GameObject* UITest::MakeRect(const char* name, GameObject* parent)
{
    GameObject* object = WorldInactiveRect(name, parent, m_Objects);
    object->Activate();
    return object;
}

// The canvas is added and switched to overlay mode while the object is still inactive, so its
// first activation already happens in that mode.
GameObject* UITest::MakeCanvas(const char* name, GameObject* parent)
{
    GameObject* object = WorldInactiveRect(name, parent, m_Objects);
    auto* canvas = static_cast<UI::Canvas*>(AddComponentByName(*object, "Canvas", nullptr));
    canvas->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    object->Activate();
    return object;
}

// The canvas renderer goes on before the graphic, because the object is active by now and the
// script awakes as it is added; it then finds the renderer it draws through.
TestGraphic* UITest::MakeGraphic(const char* name, GameObject* parent)
{
    GameObject* object = MakeRect(name, parent);
    AddComponentByName(*object, "CanvasRenderer", nullptr);
    return Add<TestGraphic>(*object, UITestClass(kUITestNamespace, "TestGraphic"));
}

// Returns the managed instance of the new component, or null for a null class, in which case
// nothing is added.
VelmirObject* UITest::AddScript(GameObject& gameObject, VelmirClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptBehaviour* behaviour = AddAwakeScriptComponent(gameObject, klass);
    return reinterpret_cast<VelmirObject*>(behaviour->GetInstance());
}

// The pointer passes through void, so the compiler can't adjust it: it must be the address of the
// native Object itself. The wrapper is created if the object has none yet.
VelmirObject* UITest::Wrap(const void* object)
{
    return reinterpret_cast<VelmirObject*>(GetOrCreateScriptingWrapper(const_cast<Object*>(static_cast<const Object*>(object))));
}

// The ID stays in m_Objects. TearDown copes with that, because its lookup finds nothing for a
// destroyed object.
void UITest::Destroy(GameObject* gameObject)
{
    DestroyObjectWithRules(gameObject, true);
}

// Takes a point in time and not a step: going to 1.0 and then to 1.5 gives a second frame of half
// a second. The new time reaches the time manager only through Update.
void UITest::AdvanceClockTo(double seconds)
{
    s_ClockSeconds = seconds;
    m_Time->Update();
}

// The clock moves first, so delayed calls that fall due at the new time run in this same frame.
// Calls outside the dynamic frame rate mode are not run here.
void UITest::Frame(double seconds)
{
    AdvanceClockTo(seconds);
    m_Calls->Update(kRunDynamicFrameRate);
}
} // namespace UITests

void TestStartupBeforeTests()
{
    // GoogleTest takes ownership of the environment and deletes it, so it is created with new and
    // not kept. It has to be added before the tests run for its SetUp to take part.
    testing::AddGlobalTestEnvironment(new UITests::UIEnvironment);
}
