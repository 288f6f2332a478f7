// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The event system: which system works, the module choice, the selection and the order of raycast hits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Runtime/Testing/LogCapture.h"

namespace UITests
{
namespace
{
using Calls = std::vector<std::string>;
using KorvaUI::EventSystem;
using KorvaUI::RaycastResult;
using KorvaUI::StandaloneInputModule;

// Runs EventSystem against scripted input and raycasters and checks what it activates, selects,
// sorts and delivers. System() puts an event system and a standalone module on one object, so a
// test sets touches or device flags in UITestInput() before it calls Update() by hand. Raycaster()
// supplies hits with chosen priorities, and Handler() writes delivered events to the log from
// UITestCalls(). Selection, hit comparison and the record types are tested by direct calls,
// without a frame.
class EventSystemTest : public UITest
{
protected:
    // An event system with a standalone module reading the test input, on its own object.
    EventSystem* System(const char* name, StandaloneInputModule** outModule = nullptr)
    {
        GameObject* object = Make(name);
        auto* system = Add<EventSystem>(*object, KorvaUI::GetUIClasses().eventSystem);
        auto* module = Add<StandaloneInputModule>(*object, KorvaUI::GetUIClasses().standaloneInputModule);
        // Without the override the module falls back to a plain InputSource, and the values a test
        // puts in UITestInput() would not reach it.
        module->set_sourceOverride(Add<KorvaUI::InputSource>(*object, UITestClass(kUITestNamespace, "TestInputSource")));
        if (outModule != nullptr)
            *outModule = module;
        return system;
    }
    KorvaEngine::GameObject* Managed(GameObject* object) { return reinterpret_cast<KorvaEngine::GameObject*>(Wrap(object)); }
    TestHandler* Handler(GameObject* object, int32_t id, int32_t mode = kTestHandlerPlain)
    {
        auto* handler = Add<TestHandler>(*object, UITestClass(kUITestNamespace, "TestHandler"));
        handler->m_Id = id;
        handler->m_Mode = mode;
        return handler;
    }
    // INT32_MIN is the lowest possible value, so a raycaster given it for both priorities loses to
    // one that has anything higher in either.
    TestRaycaster* Raycaster(int32_t sortOrder, int32_t renderOrder)
    {
        auto* raycaster = Add<TestRaycaster>(*Make("Raycaster"), UITestClass(kUITestNamespace, "TestRaycaster"));
        raycaster->m_SortOrder = sortOrder;
        raycaster->m_RenderOrder = renderOrder;
        return raycaster;
    }
};

TEST_F(EventSystemTest, OnlyTheCurrentSystemWorksAndTheSetterMovesAListedOneToTheFront)
{
    EventSystem* first = System("First");
    EventSystem* second = System("Second");
    // The system added first stays current when another one is added.
    EXPECT_EQ(EventSystem::get_current(), first);
    first->Update();
    second->Update();
    EXPECT_NE(first->get_activeModule(), nullptr);
    EXPECT_EQ(second->get_activeModule(), nullptr);

    EventSystem::set_current(second);
    EXPECT_EQ(EventSystem::get_current(), second);
    // The earlier Update of this system ran while it was not current and chose no module, so it
    // has to be updated again before the check.
    second->Update();
    EXPECT_NE(second->get_activeModule(), nullptr);

    EventSystem* disabled = System("Disabled");
    disabled->set_enabled(false);
    // A disabled system cannot become current: the call leaves the previous choice in place.
    EventSystem::set_current(disabled);
    EXPECT_EQ(EventSystem::get_current(), second);
}

TEST_F(EventSystemTest, TheFrameInWhichTheModuleChangesDoesNotProcess)
{
    EventSystem* system = System("System");
    TestRaycaster* raycaster = Raycaster(INT32_MIN, INT32_MIN);
    GameObject* button = Make("Button");
    Handler(button, 1);
    // The touch at (50, 50) lies inside this rectangle, so an empty log after the first Update
    // cannot be blamed on a missed hit.
    raycaster->AddTarget(Managed(button), {0, 0, 100, 100});
    UITestInput().touches = {UITestTouch(0, 50, 50, 0)};
    AdvanceClockTo(1.0);
    // Going from no module to the standalone one counts as a change, and that uses up this frame.
    system->Update();
    EXPECT_NE(system->get_activeModule(), nullptr);
    EXPECT_TRUE(UITestCalls().empty());
    // The module is already active now, so this Update processes input. The log is searched for
    // one entry instead of being compared whole, which leaves room for other events of the same
    // press.
    UITestInput().touches = {UITestTouch(0, 50, 50, 1)};
    AdvanceClockTo(1.1);
    system->Update();
    // The touch is first seen in the processing frame: it presses there.
    EXPECT_EQ(std::count(UITestCalls().begin(), UITestCalls().end(), "1:PointerDown"), 1);
}

TEST_F(EventSystemTest, WithoutASupportedModuleNothingRunsAndNoPointerIsOverUi)
{
    StandaloneInputModule* module = nullptr;
    EventSystem* system = System("System", &module);
    // Both touch and mouse are off, which leaves the only module on the object unsupported.
    UITestInput().touchSupported = false;
    UITestInput().mousePresent = false;
    system->Update();
    // The second Update matters because a frame that changes the module does not process; one call
    // alone would not show that the state stays empty.
    system->Update();
    EXPECT_EQ(system->get_activeModule(), nullptr);
    EXPECT_FALSE(system->IsPointerOverUi(0));
    EXPECT_FALSE(system->IsPointerOverUi());
}

TEST_F(EventSystemTest, SelectingTheSelectedObjectSendsNothing)
{
    EventSystem* system = System("System");
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    Handler(a, 1);
    Handler(b, 2);
    system->SelectObject(Managed(a));
    system->SelectObject(Managed(a));
    system->SelectObject(Managed(b));
    // Three calls give three entries: selecting A logs "1:Select", repeating it logs nothing, and
    // moving to B deselects A before B is told.
    EXPECT_EQ(UITestCalls(), (Calls{"1:Select", "1:Deselect", "2:Select"}));
    EXPECT_EQ(system->get_currentSelection(), Managed(b));
}

TEST_F(EventSystemTest, ASelectHandlerThatSelectsAgainIsRefusedAndTheOuterSelectionCompletes)
{
    EventSystem* system = System("System");
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    // While A is being told of its selection, its handler calls back to select B, so the second
    // request arrives inside the first.
    Handler(a, 1, kTestHandlerSelectAgain)->m_Other = Managed(b);
    Handler(b, 2);
    LogCapture log;
    system->SelectObject(Managed(a));
    EXPECT_EQ(system->get_currentSelection(), Managed(a));
    // The flag has to be down again once the outer call returns, even though a nested request was
    // turned away in between.
    EXPECT_FALSE(system->get_selectionInProgress());
    // B carries a handler too, so the absence of "2:Select" shows that the refused request sent no
    // event.
    EXPECT_EQ(UITestCalls(), (Calls{"1:Select"}));
    EXPECT_TRUE(log.Contains("Attempting to select B while already selecting an object.")) << log.Text();
}

TEST_F(EventSystemTest, TheDefaultSourceIsAPlainInputSourceAddedOnceSubtypesArePassedOver)
{
    GameObject* object = Make("System");
    Add<EventSystem>(*object, KorvaUI::GetUIClasses().eventSystem);
    auto* module = Add<StandaloneInputModule>(*object, KorvaUI::GetUIClasses().standaloneInputModule);
    // The subtype is added before the first get_source() call, so the search has a candidate that
    // it must pass over.
    auto* subtype = Add<KorvaUI::InputSource>(*object, UITestClass(kUITestNamespace, "TestInputSource"));
    KorvaUI::InputSource* source = module->get_source();
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source, subtype);
    // Comparing the exact class is needed, since an object of a subtype would fit the pointer type
    // just as well.
    EXPECT_EQ(VelmirObjectGetClass(source), KorvaUI::GetUIClasses().inputSource);
    // The same pointer on a second call shows that the source is found again and not added a
    // second time.
    EXPECT_EQ(module->get_source(), source);
    // An override wins over the default.
    module->set_sourceOverride(subtype);
    EXPECT_EQ(module->get_source(), subtype);
}

TEST_F(EventSystemTest, HitOrder)
{
    TestRaycaster* plain = Raycaster(INT32_MIN, INT32_MIN);
    TestRaycaster* sortFirst = Raycaster(5, INT32_MIN);
    TestRaycaster* renderFirst = Raycaster(INT32_MIN, 3);
    // Value initialisation leaves the other fields at zero, so two results tie on whatever a case
    // does not set.
    auto result = [](TestRaycaster* module, float distance, float index)
    {
        RaycastResult r{};
        r.module = module;
        r.distance = distance;
        r.index = index;
        return r;
    };
    auto with = [](RaycastResult r, int32_t layer, int32_t order, int32_t depth)
    {
        r.sortingLayer = layer;
        r.sortingOrder = order;
        r.depth = depth;
        return r;
    };
    // NaN is unequal to every number and both < and > are false for it, so its place in the order
    // has to be pinned down by a case of its own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        RaycastResult left, right;
        // Negative means that left is sorted before right.
        int expected; // sign
    };
    // Most rows give the winner worse values in the weaker criteria, so a wrong ranking would flip
    // the result. In "higher depth first" the left hit wins with depth 2 against 1, although its
    // distance is 9 against 1 and its index 1 against 0.
    const Case cases[] = {
        {"higher sort priority first, whatever the distance", result(sortFirst, 9, 1), result(plain, 1, 0), -1},
        {"higher render priority first", result(plain, 1, 0), result(renderFirst, 9, 1), 1},
        // The test layer values are the negated ids: id 1 (value -1) draws after id 2 (value -2).
        {"later sorting layer first", with(result(plain, 9, 1), 1, 0, 0), with(result(plain, 1, 0), 2, 0, 0), -1},
        {"higher sorting order first", with(result(plain, 9, 1), 0, 4, 0), with(result(plain, 1, 0), 0, 3, 0), -1},
        {"higher depth first", with(result(plain, 9, 1), 0, 0, 2), with(result(plain, 1, 0), 0, 0, 1), -1},
        {"nearer first", result(plain, 1, 1), result(plain, 2, 0), -1},
        {"a NaN distance differs and sorts first", result(plain, nan, 1), result(plain, 2, 0), -1},
        {"equal distances: lower index first", result(plain, 2, 0), result(plain, 2, 1), -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t order = EventSystem::CompareHits(c.left, c.right);
        // Only the sign counts, so any magnitude is folded to -1, 0 or 1: a result of -7 becomes 0
        // - 1 = -1.
        EXPECT_EQ((order > 0) - (order < 0), c.expected);
        // Swapping the arguments must flip the sign, for NaN as well. Sorting relies on this; a
        // comparison that favoured its left side both ways would define no order.
        const int32_t reverse = EventSystem::CompareHits(c.right, c.left);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.expected);
    }
}

TEST_F(EventSystemTest, CollectedHitsAreSortedAcrossRaycasters)
{
    EventSystem* system = System("System");
    TestRaycaster* back = Raycaster(INT32_MIN, INT32_MIN);
    TestRaycaster* front = Raycaster(1, INT32_MIN);
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    GameObject* c = Make("C");
    back->AddTarget(Managed(a), {0, 0, 10, 10});
    back->AddTarget(Managed(b), {0, 0, 10, 10});
    front->AddTarget(Managed(c), {0, 0, 10, 10});
    KorvaUI::PointerEvent* record = KorvaUI::PointerEvent::New(system);
    // The point lies inside all three 10 by 10 rectangles, so three hits are expected.
    record->position = {5, 5};
    VelmirList* results = KorvaUI::NewUiList(KorvaUI::GetUIClasses().raycastResult);
    system->CollectRaycastHits(record, results);
    // A fatal check, because the loop below reads three elements.
    ASSERT_EQ(results->_size, 3);
    std::vector<KorvaEngine::GameObject*> order;
    for (int32_t i = 0; i < 3; ++i)
        order.push_back(static_cast<RaycastResult*>(VelmirListAddressAt(results, i))->m_GameObject);
    // C comes first since its raycaster has sort priority 1 against INT32_MIN, although that
    // raycaster was created last. A and B share a raycaster and keep the order in which they were
    // added.
    EXPECT_EQ(order, (std::vector<KorvaEngine::GameObject*>{Managed(c), Managed(a), Managed(b)}));
}

TEST_F(EventSystemTest, PointerRecordsKeepThePreviousPressAndMoveOnAnyDelta)
{
    EventSystem* system = System("EventSystem");
    KorvaUI::PointerEvent* record = KorvaUI::PointerEvent::New(system);
    KorvaEngine::GameObject* first = Managed(Make("First"));
    KorvaEngine::GameObject* second = Managed(Make("Second"));
    record->set_pressedObject(first);
    record->set_pressedObject(second);
    EXPECT_EQ(record->previousPressed, first);
    // Without a guard for equal values, this call would push Second into previousPressed and lose
    // First.
    record->set_pressedObject(second);
    EXPECT_EQ(record->previousPressed, first) << "the same value changes nothing";
    // Releasing also counts as a change: Second moves to previousPressed and the current press
    // becomes null.
    record->set_pressedObject(nullptr);
    EXPECT_EQ(record->previousPressed, second);
    EXPECT_EQ(record->get_pressedObject(), nullptr);

    // The tiny delta rules out a tolerance. Its square, 1e-40, is below the smallest normal float,
    // so a check on squared length with a threshold would report no movement.
    struct Case
    {
        KorvaEngine::Vector2 delta;
        bool moving;
    } cases[] = {{{0.0f, 0.0f}, false}, {{1e-20f, 0.0f}, true}, {{0.0f, -3.0f}, true}};
    for (const Case& c : cases)
    {
        record->delta = c.delta;
        EXPECT_EQ(record->IsMoving(), c.moving) << c.delta.x << ", " << c.delta.y;
    }
}

TEST_F(EventSystemTest, AClearedRaycastResultHasNoHitNoTextAndAnUpwardNormal)
{
    RaycastResult result{};
    // Distance and normal get values that differ from the cleared state, so the checks below can
    // pass only if Clear() really writes them.
    result.distance = 3.0f;
    result.worldNormal = KorvaEngine::Vector3(1.0f, 0.0f, 0.0f);
    result.Clear();
    EXPECT_EQ(result.distance, 0.0f);
    EXPECT_EQ(result.worldNormal.x, 0.0f);
    EXPECT_EQ(result.worldNormal.y, 1.0f);
    EXPECT_EQ(result.worldNormal.z, 0.0f);
    EXPECT_FALSE(result.get_hasHit());
    EXPECT_EQ(result.Text(), "");
}
} // namespace
} // namespace UITests
