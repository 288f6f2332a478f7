// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Component classes for the tests of the component relation tables, the add, remove and destroy rules and the
// game-object queries. Some take the names of engine classes that live in later libraries ("Camera", "Light",
// "MeshRenderer", ...), so that the name-based relation lists and queries find them. Every class records its life
// in one event list, "<class name>.<event>", so that tests can assert the order of calls.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Threads/Thread.h"

class GameObject;
class Transform;

/// The recorded events, in order.
std::vector<std::string>& RuleEvents();

// Actions a test hands to the recording components; each runs once, from the next such call, then is cleared.
struct RuleHooks
{
    void (*onDeactivate)(Component& self) = nullptr;
    void (*onDestroying)(Component& self) = nullptr;
    // Offered every transform message a TestHierarchyHook receives; cleared once it returns true.
    bool (*onHierarchyMessage)(Component& self, const std::string& message) = nullptr;
};
RuleHooks& GetRuleHooks();

// Recording components destroyed so far, and how many of them on another thread than the main thread.
extern std::atomic<int> g_RecordingComponentsDestroyed;
extern std::atomic<int> g_RecordingComponentsDestroyedOffMainThread;
/// Counts one destruction on the calling thread.
void CountRecordingComponentDestruction();

// Records Reset, PostReset, awakening, deactivation, the destroying notice and the component messages.
template <typename Self, typename Base> class RecordingComponent : public Base
{
public:
    explicit RecordingComponent(MemLabelId label) : Base(label) {}
    ~RecordingComponent() override { CountRecordingComponentDestruction(); }
    const Type* GetType() const override { return TypeOf<Self>(); }

    void Reset() override { Record("Reset"); }
    void PostReset() override { Record("PostReset"); }
    void AwakeAfterLoad(int32_t awakeMode) override
    {
        Record("Awake" + std::to_string(awakeMode));
        Base::AwakeAfterLoad(awakeMode);
    }
    void Deactivate(DeactivateKind kind) override
    {
        Record("Deactivate" + std::to_string(kind));
        Base::Deactivate(kind);
        if (auto action = GetRuleHooks().onDeactivate)
        {
            GetRuleHooks().onDeactivate = nullptr;
            action(*this);
        }
    }
    void OnGameObjectDestroying() override
    {
        Record("Destroying");
        if (auto action = GetRuleHooks().onDestroying)
        {
            GetRuleHooks().onDestroying = nullptr;
            action(*this);
        }
    }

    void Record(const std::string& event) const { RuleEvents().push_back(std::string(GetType()->className) + "." + event); }
};

// A behaviour base whose registration with the managers is only recorded.
class RecordingBehaviourBase : public Behaviour
{
public:
    explicit RecordingBehaviourBase(MemLabelId label) : Behaviour(label) {}
    void RegisterWithManagers() override;
    void UnregisterFromManagers() override;
};

#define KORVA_TEST_COMPONENT(Name, Base)                                                                                         \
    class Name : public RecordingComponent<Name, Base>                                                                           \
    {                                                                                                                            \
    public:                                                                                                                      \
        explicit Name(MemLabelId label) : RecordingComponent(label) {}                                                           \
    }

// Stand-ins of engine classes, under their engine names.
KORVA_TEST_COMPONENT(TestCamera, RecordingBehaviourBase);     // "Camera", requires Transform
KORVA_TEST_COMPONENT(TestLight, RecordingBehaviourBase);      // "Light", requires Transform
KORVA_TEST_COMPONENT(TestGUILayer, RecordingBehaviourBase);   // "GUILayer", requires Camera
KORVA_TEST_COMPONENT(TestFlareLayer, RecordingBehaviourBase); // "FlareLayer", requires Camera
KORVA_TEST_COMPONENT(TestRenderer, Component);                // "Renderer", abstract, requires Transform
KORVA_TEST_COMPONENT(TestMeshRenderer, TestRenderer);         // "MeshRenderer"
KORVA_TEST_COMPONENT(TestMeshFilter, Component);              // "MeshFilter"
KORVA_TEST_COMPONENT(TestBoxCollider, Component);             // "BoxCollider", may occur several times
KORVA_TEST_COMPONENT(TestRigidbody, Component);               // "Rigidbody"

// A requirement chain handed in by a test module: A requires B, B requires C.
KORVA_TEST_COMPONENT(TestChainA, Component);
KORVA_TEST_COMPONENT(TestChainB, Component);
KORVA_TEST_COMPONENT(TestChainC, Component);

// TestNeedsShape requires the abstract TestShape, whose concrete classes are TestShapeBox and TestShapeSphere.
KORVA_TEST_COMPONENT(TestNeedsShape, Component);
KORVA_TEST_COMPONENT(TestShape, Component);
KORVA_TEST_COMPONENT(TestShapeBox, TestShape);
KORVA_TEST_COMPONENT(TestShapeSphere, TestShape);

// TestFire and TestWater conflict both ways; TestDeepWater derives from TestWater; TestSteam requires TestFire
// and TestWater at once.
KORVA_TEST_COMPONENT(TestFire, Component);
KORVA_TEST_COMPONENT(TestWater, Component);
KORVA_TEST_COMPONENT(TestDeepWater, TestWater);
KORVA_TEST_COMPONENT(TestSteam, Component);

#undef KORVA_TEST_COMPONENT

// Records "<game object>.<message>" for the three transform messages and offers each to the hierarchy hook.
class TestHierarchyHook : public Component
{
public:
    explicit TestHierarchyHook(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<TestHierarchyHook>(); }
    static void InitializeClass();
};

// An object whose destructor records the thread it ran on.
class TestDeletionProbe : public Object
{
public:
    explicit TestDeletionProbe(MemLabelId label) : Object(label) {}
    ~TestDeletionProbe() override;
    const Type* GetType() const override { return TypeOf<TestDeletionProbe>(); }

    // Written on whichever thread deletes the probe.
    static std::atomic<int> s_Destroyed;
    static std::atomic<int> s_DestroyedOffMainThread;
};

/// Registers the classes above, a test module with the chain's requirements, and relation lists with the test
/// conflicts; before the type registry's numbering.
void RegisterGameObjectUtilityTestClasses();

// Builds game objects through the add rules and destroys what is left of them, with the rules, when the test ends.
class GameObjectRulesTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// An active game object with a Transform and the named components, below `parent` when given.
    GameObject* Make(const char* name, std::initializer_list<const char*> components = {}, GameObject* parent = nullptr);
    /// Records a game object made otherwise, for clean-up.
    void Own(GameObject* gameObject);
    static Transform* TransformOf(const GameObject* gameObject);
    /// The class names of the game object's components, in list order.
    static std::vector<std::string> ComponentNames(const GameObject* gameObject);

private:
    std::vector<InstanceID> m_Made;
};
