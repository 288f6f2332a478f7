// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The test world of the widget library: the object model with the scripting and physics classes, the scripting
// runtime started once with the engine's assemblies, "KorvaUI.dll" and the test assembly "KorvaUITests.dll"
// (the test components below), every binding registered. Each test gets a time manager on a clock the test sets,
// a delayed-call manager, a physics manager and a scripting manager over those assemblies; the UI profiler's
// samples are counted instead of recorded. The fixture resets the library's registries, pools and the canvas
// event before each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/Raycasters.h"
#include "Managed/UI/UiComponentBase.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Testing/TestJobSystem.h"
#include "Runtime/Utilities/InstanceID.h"

class DelayedCallManager;
class GameObject;
class PhysicsManager;
class ScriptAssemblyManager;
class TimeManager;
struct VelmirArray;
struct VelmirClass;
struct VelmirDelegate;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
struct GameObject;
struct Transform;
} // namespace KorvaEngine

namespace KorvaEngine
{
struct Camera;
struct Material;
struct Mesh;
struct Ray;
struct RaycastHit2D;
} // namespace KorvaEngine

namespace KorvaUI
{
struct PointerEvent;
}

namespace UITests
{
inline constexpr char kUITestAssembly[] = "KorvaUITests.dll";
inline constexpr char kUITestNamespace[] = "Korva.UI.Tests";

// What a test element does besides noting its calls ("<id>:<call>" in UITestCalls()).
enum TestElementMode : int32_t
{
    kTestElementPlain = 0,
    kTestElementThrowInRebuild = 1 << 0,
    kTestElementThrowInLayoutFinished = 1 << 1,
    kTestElementThrowInIsDestroyed = 1 << 2,
    kTestElementQueueOtherInPass1 = 1 << 3, // queues m_Other for layout in pass 1
    kTestElementQueueOtherGraphic = 1 << 4, // tries to queue m_Other for a graphic rebuild in passes 0 and 3
    kTestElementThrowInGraphicFinished = 1 << 5,
    kTestElementUnregisterOtherInPass = 1 << 6, // tries to unregister m_Other in passes 1 and 3
};

// "Korva.UI.Tests.TestElement": a script component implementing CanvasElement.
struct TestElement : KorvaEngine::ScriptBehaviour
{
    int32_t m_Id;
    int32_t m_Mode;
    VelmirObject* m_Other;

    void Rebuild(int32_t pass);
    KorvaEngine::Transform* GetTransform();
    void LayoutRebuildFinished();
    void GraphicRebuildFinished();
    bool IsDestroyed();
};

// "Korva.UI.Tests.TestPlainElement": a CanvasElement that is no engine object.
struct TestPlainElement : VelmirObject
{
    int32_t m_Id;

    void Rebuild(int32_t pass);
    KorvaEngine::Transform* GetTransform() { return nullptr; }
    void LayoutRebuildFinished();
    void GraphicRebuildFinished();
    bool IsDestroyed() { return false; }
};

// "Korva.UI.Tests.TestClipper": a ClipProvider counting its calls.
struct TestClipper : VelmirObject
{
    int32_t m_Calls;

    void ApplyClipping() { ++m_Calls; }
};

// "Korva.UI.Tests.TestMask": answers its stored canvas rectangle.
struct TestMask : VelmirObject
{
    KorvaEngine::Rect m_Rect;

    KorvaEngine::Rect get_canvasRect() { return m_Rect; }
};

// "Korva.UI.Tests.TweenListener": static listeners noting the values of colour and float tweens.
struct TweenListener
{
    static void OnColor(KorvaEngine::Color color);
    static void OnFloat(float value);
    static void OnFirstTrigger(VelmirObject* record);
    static void OnSecondTrigger(VelmirObject* record);
    static void OnClick();
    static void OnText(VelmirString* value);
};
/// A run-time listener for a text event (EventAction`1<string>) noting "text:<value>" in UITestCalls().
VelmirDelegate* UITestTextListener();
/// A run-time listener without arguments (EventAction) noting "clicked" in UITestCalls().
VelmirDelegate* UITestClickListener();
/// Run by that listener after it notes the click; empty at the start of each test.
std::function<void()>& UITestClickAction();
/// A run-time listener for an event trigger's callback (EventAction`1<UiEvent>) noting "<name>" in UITestCalls().
VelmirDelegate* UITestTriggerListener(const char* methodName);

// What a test handler does besides noting "<id>:<kind>" in UITestCalls().
enum TestHandlerMode : int32_t
{
    kTestHandlerPlain = 0,
    kTestHandlerThrow = 1 << 0,        // throws after noting
    kTestHandlerNestedUpward = 1 << 1, // runs an upward PointerClick execution from m_Other inside its handler
    kTestHandlerSelectAgain = 1 << 2,  // selects m_Other through the event system inside its select handler
    kTestHandlerMarkUsed = 1 << 3,     // marks the record used
};

// "Korva.UI.Tests.TestHandler" (every handler kind), "TestClickHandler" (click only), "TestDownHandler" (down and
// up) and "TestDragHandler" (the four drag kinds): script components noting the events they receive.
struct TestHandler : KorvaEngine::ScriptBehaviour
{
    int32_t m_Id;
    int32_t m_Mode;
    KorvaEngine::GameObject* m_Other;

    void Note(int32_t kind, VelmirObject* record);
    template <int32_t Kind> void Handle(VelmirObject* record) { Note(Kind, record); }
};

// "Korva.UI.Tests.TestRaycaster": answers a hit for each target whose rectangle holds the pointer, in target
// order, at distance = its position in the list; its priorities and camera are fields.
struct TestRaycaster : KorvaUI::RaycasterBase
{
    VelmirList* m_Targets; // List<GameObject>
    VelmirList* m_Rects;   // List<Rect>
    int32_t m_SortOrder;
    int32_t m_RenderOrder;
    KorvaEngine::Camera* m_Camera;

    void Construct();
    void AddTarget(KorvaEngine::GameObject* target, KorvaEngine::Rect rect);
    void Raycast(KorvaUI::PointerEvent* record, VelmirList* results);
    KorvaEngine::Camera* get_raycastCamera() { return m_Camera; }
    int32_t get_sortOrderPriority() { return m_SortOrder; }
    int32_t get_renderOrderPriority() { return m_RenderOrder; }
};

// "Korva.UI.Tests.TestInputSource": an input source answering UITestInput().
struct TestInputSource : KorvaUI::InputSource
{
    bool get_mousePresent();
    bool GetMouseButtonDown(int32_t button);
    bool GetMouseButtonUp(int32_t button);
    bool GetMouseButton(int32_t button);
    KorvaEngine::Vector2 get_mousePosition();
    KorvaEngine::Vector2 get_mouseScrollDelta();
    bool get_touchSupported();
    int32_t get_touchCount();
    KorvaEngine::Touch GetTouch(int32_t index);
    float GetAxisRaw(VelmirString* axisName);
    bool GetButtonDown(VelmirString* buttonName);
};

// "Korva.UI.Tests.TestGraphic": a concrete graphic with the base's default geometry.
struct TestGraphic : KorvaUI::UiGraphic
{
};

// "Korva.UI.Tests.TestRaycastFilter": a raycast filter noting "<id>:filter" and answering m_Accept.
struct TestRaycastFilter : KorvaEngine::ScriptBehaviour
{
    int32_t m_Id;
    bool m_Accept;

    bool AcceptsRaycastAt(KorvaEngine::Vector2 screenPoint, KorvaEngine::Camera* eventCamera);
};

// "Korva.UI.Tests.TestGraphicModifier": a material and mesh modifier noting "<id>:material", "<id>:mesh" and
// "<id>:legacyMesh"; it answers m_Replacement when set, else the material it was given, and changes no geometry.
struct TestGraphicModifier : KorvaEngine::ScriptBehaviour
{
    int32_t m_Id;
    KorvaEngine::Material* m_Replacement;

    KorvaEngine::Material* ModifyRenderMaterial(KorvaEngine::Material* material);
    void ModifyMesh(KorvaUI::VertexHelper* helper);
    void ModifyMeshObsolete(KorvaEngine::Mesh* mesh);
};

// "Korva.UI.Tests.TestPhysics2D": stand-ins for the 2D ray queries, which this system's physics lacks. Both
// answer the hits in UITest2DHits(); the buffer query copies as many as fit.
struct TestPhysics2D
{
    static VelmirArray* IntersectRayAll(KorvaEngine::Ray ray, float distance, int32_t layerMask);
    static int32_t IntersectRayIntoBuffer(KorvaEngine::Ray ray, VelmirArray* results, float distance, int32_t layerMask);
};
/// The hits the 2D stand-in queries answer; empty at the start of each test.
std::vector<KorvaEngine::RaycastHit2D>& UITest2DHits();
/// Binds the 2D queries of the physics query delegates to the stand-ins (until the fixture resets them).
void UseUITest2DQueries();

// The input a test input source answers (no managed references: plain values the tests set).
struct ScriptedInput
{
    std::vector<KorvaEngine::Touch> touches;
    bool touchSupported = true;
    bool mousePresent = false;
    KorvaEngine::Vector2 mousePosition{0.0f, 0.0f};
    KorvaEngine::Vector2 scroll{0.0f, 0.0f};
    bool buttonDown[3] = {};
    bool buttonUp[3] = {};
    bool buttonHeld[3] = {};
    float horizontal = 0.0f;
    float vertical = 0.0f;
    std::vector<std::string> buttonsDown; // named input buttons pressed this frame
};
ScriptedInput& UITestInput();
/// A touch record of the engine's layout.
KorvaEngine::Touch UITestTouch(int32_t fingerId, float x, float y, int32_t phase, int32_t type = 0);
/// The cursor lock state the engine binding answers (0 at the start of each test).
void SetUITestCursorLock(int32_t state);

/// The values the tween listeners received since the fixture started.
std::vector<KorvaEngine::Color>& UITestColors();
std::vector<float>& UITestFloats();
/// Run-time listeners for colour and float tweens (EventAction`1 delegates) that note their values.
VelmirDelegate* UITestColorListener();
VelmirDelegate* UITestFloatListener();

/// The calls the test objects noted since the fixture started.
std::vector<std::string>& UITestCalls();
/// Begin and end samples of the UI profiler since the fixture started.
int UITestProfilerSamples();

/// A class of the test assembly or of "KorvaUI.dll", by namespace and name.
VelmirClass* UITestClass(const char* nameSpace, const char* name);

class UITest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Lists the engine's assemblies with `facadeName` first, then the widget library and the test assembly, in
    /// the scripting manager, and loads them (SetUp lists the real facade, "KorvaEngine.dll").
    void LoadScriptAssemblies(const char* facadeName);
    /// A game object with a transform, under `parent` when given.
    GameObject* Make(const char* name, GameObject* parent = nullptr);
    /// Adds the script component of `klass`, wakes and enables it; its managed instance.
    VelmirObject* AddScript(GameObject& gameObject, VelmirClass* klass);
    template <class T> T* Add(GameObject& gameObject, VelmirClass* klass)
    {
        return reinterpret_cast<T*>(AddScript(gameObject, klass));
    }
    /// A game object with a rect transform (100 x 100 around its pivot), under `parent` when given.
    GameObject* MakeRect(const char* name, GameObject* parent = nullptr);
    /// A rect object with a screen-space overlay canvas.
    GameObject* MakeCanvas(const char* name, GameObject* parent = nullptr);
    /// A rect object with a canvas renderer and a TestGraphic; the graphic's managed instance.
    TestGraphic* MakeGraphic(const char* name, GameObject* parent);
    /// The managed wrapper of an engine object.
    static VelmirObject* Wrap(const void* object);
    /// Destroys the game object at once.
    void Destroy(GameObject* gameObject);
    /// Sets the clock to `seconds` and runs the time manager's frame update.
    void AdvanceClockTo(double seconds);
    /// One frame at `seconds`: the clock, then the per-frame pass of delayed calls (coroutine steps).
    void Frame(double seconds);

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    PhysicsManager* m_Physics = nullptr;
    ScriptAssemblyManager* m_Scripts = nullptr;
    std::vector<InstanceID> m_Objects;
    std::optional<TestJobSystemScope> m_JobSystem;
};
} // namespace UITests
