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
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/BaseClasses/InstanceID.h"

class DelayedCallManager;
class GameObject;
class PhysicsManager;
class ScriptAssemblyManager;
class TimeManager;
struct VelmirClass;
struct VelmirDelegate;

namespace KorvaEngine
{
struct GameObject;
struct Transform;
} // namespace KorvaEngine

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
    kTestElementQueueOtherInPass1 = 1 << 3,     // queues m_Other for layout in pass 1
    kTestElementQueueOtherGraphic = 1 << 4,     // tries to queue m_Other for a graphic rebuild in passes 0 and 3
    kTestElementThrowInGraphicFinished = 1 << 5,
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
};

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

    /// A game object with a transform, under `parent` when given.
    GameObject* Make(const char* name, GameObject* parent = nullptr);
    /// Adds the script component of `klass`, wakes and enables it; its managed instance.
    VelmirObject* AddScript(GameObject& gameObject, VelmirClass* klass);
    template <class T> T* Add(GameObject& gameObject, VelmirClass* klass)
    {
        return reinterpret_cast<T*>(AddScript(gameObject, klass));
    }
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
};
} // namespace UITests
