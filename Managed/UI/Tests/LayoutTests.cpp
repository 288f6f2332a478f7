// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The size query over scripted size sources and layout elements (priority, no-opinion values, inactive
// providers, the ideal floor, ties), the element's defaults, change detection and engine messages, and the rebuild
// driver: how far a request climbs, coalescing per root, destroyed roots, the pass order and where the walks stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Tests/LayoutTestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

namespace UITests
{
namespace
{
using KorvaUI::CanvasRebuildRegistry;
using KorvaUI::LayoutElement;
using KorvaUI::LayoutQuery;
using KorvaUI::LayoutRebuildTask;

// The helpers work on the shared registry instance, so a count includes whatever earlier steps
// left in the layout queue. Tests that check a count after setting up containers therefore drain
// first.
class LayoutQueryTest : public LayoutTest
{
protected:
    LayoutElement* AddElement(GameObject* object)
    {
        return Add<LayoutElement>(*object, KorvaUI::GetUILayoutClasses().layoutElement);
    }
    static int32_t QueuedCount() { return CanvasRebuildRegistry::Instance()->layoutQueue->get_Count(); }
    // Runs a whole canvas rebuild, which also empties the layout queue. After it, QueuedCount
    // measures just the steps that follow.
    static void Drain() { CanvasRebuildRegistry::Instance()->RunRebuild(); }
};

TEST_F(LayoutQueryTest, NoProvidersOrNoRectGiveZero)
{
    GameObject* object = MakeRect("Plain");
    KorvaEngine::RectTransform* rect = ScriptRect(object);
    for (int32_t axis : {0, 1})
    {
        EXPECT_EQ(LayoutQuery::MinimumSize(rect, axis), 0.0f);
        EXPECT_EQ(LayoutQuery::IdealSize(rect, axis), 0.0f);
        EXPECT_EQ(LayoutQuery::StretchSize(rect, axis), 0.0f);
    }
    // A null rect answers 0 even where the fallback says otherwise.
    EXPECT_EQ(LayoutQuery::ResolveProperty(nullptr, KorvaUI::LayoutProperty::MinimumWidth, 5.0f), 0.0f);
    Destroy(object);
    // The script rect pointer is still non-null here, but its native object is gone. The query
    // treats it like a null rect and answers 0, not the fallback 5.
    EXPECT_EQ(LayoutQuery::ResolveProperty(rect, KorvaUI::LayoutProperty::MinimumWidth, 5.0f), 0.0f);
}

// One row per rule: the providers on one object and the resolved minimum width.
struct QueryCase
{
    const char* name;
    bool withFreshElement;
    // With -1 neither setter runs, so a fresh element keeps its default priority 1 and its default
    // minimum of -1.
    int32_t elementPriority; // -1: no element values set
    float elementMinimum;
    std::vector<std::pair<int32_t, float>> sources; // priority, minimum width
    float expected;
};

TEST_F(LayoutQueryTest, PriorityThenLargestValueWins)
{
    // In the second row the element has priority 1 but a minimum of -1, so the source at priority
    // 0 still supplies 30. In the fifth row the element states 0 at priority 1, and that 0 beats
    // the 100 below it.
    const std::vector<QueryCase> cases = {
        {"fresh element alone", true, -1, 0.0f, {}, 0.0f},
        {"fresh element does not block lower priorities", true, -1, 0.0f, {{0, 30.0f}}, 30.0f},
        {"priority beats size", true, 1, 10.0f, {{0, 100.0f}}, 10.0f},
        {"equal priorities take the larger", false, -1, 0.0f, {{0, 10.0f}, {0, 100.0f}}, 100.0f},
        {"zero is an opinion", true, 1, 0.0f, {{0, 100.0f}}, 0.0f},
        {"negative values do not raise the priority", false, -1, 0.0f, {{5, -1.0f}, {0, 40.0f}}, 40.0f},
    };
    for (const QueryCase& row : cases)
    {
        // A new object per row keeps the providers of one case from competing in the next.
        GameObject* object = MakeRect(row.name);
        if (row.withFreshElement)
        {
            LayoutElement* element = AddElement(object);
            if (row.elementPriority >= 0)
            {
                element->set_sourcePriority(row.elementPriority);
                element->set_minimumWidth(row.elementMinimum);
            }
        }
        int32_t id = 0;
        // The ids only tell the sources of one object apart; the priority and the minimum width
        // decide the result.
        for (const auto& [priority, minimum] : row.sources)
            AddSizeSource(object, ++id, priority, {minimum});
        EXPECT_EQ(LayoutQuery::MinimumWidth(ScriptRect(object)), row.expected) << row.name;
    }
}

TEST_F(LayoutQueryTest, DisabledOrInactiveProvidersAreIgnored)
{
    GameObject* object = MakeRect("Object");
    LayoutElement* element = AddElement(object);
    element->set_sourcePriority(5);
    element->set_minimumWidth(7.0f);
    AddSizeSource(object, 1, 0, {100.0f});
    // At priority 5 the element's 7 would beat the source's 100 at priority 0, so an answer of 100
    // shows that the disabled element was left out altogether.
    element->set_enabled(false);
    EXPECT_EQ(LayoutQuery::MinimumWidth(ScriptRect(object)), 100.0f);
    object->Deactivate(kDeactivateNormal);
    // The source is still enabled, but its object is inactive, so no provider remains and the
    // width falls back to 0.
    EXPECT_EQ(LayoutQuery::MinimumWidth(ScriptRect(object)), 0.0f);
}

TEST_F(LayoutQueryTest, IdealNeverBelowMinimumAndNonZeroAxesAnswerHeights)
{
    GameObject* object = MakeRect("Object");
    // The six sizes are minimum, ideal and stretch width, then minimum, ideal and stretch height.
    // The ideal width of 50 is deliberately below the minimum of 80, so IdealSize has to raise it
    // to 80.
    AddSizeSource(object, 1, 0, {80.0f, 50.0f, 2.0f, 33.0f, 44.0f, 3.0f});
    KorvaEngine::RectTransform* rect = ScriptRect(object);
    EXPECT_EQ(LayoutQuery::IdealSize(rect, 0), 80.0f);
    // Axis 0 means width and every other number tried here means height: 2 and -1 both reach the
    // last three sizes.
    EXPECT_EQ(LayoutQuery::MinimumSize(rect, 2), 33.0f);
    EXPECT_EQ(LayoutQuery::IdealSize(rect, 2), 44.0f);
    EXPECT_EQ(LayoutQuery::StretchSize(rect, -1), 3.0f);
    VelmirObject* winner = nullptr;
    EXPECT_EQ(LayoutQuery::ResolveProperty(rect, KorvaUI::LayoutProperty::StretchWidth, 0.0f, &winner), 2.0f);
    EXPECT_NE(winner, nullptr);
}

TEST_F(LayoutQueryTest, AmongEqualValuesTheFirstProviderInComponentOrderWins)
{
    GameObject* object = MakeRect("Object");
    TestSizeSource* first = AddSizeSource(object, 1, 0, {30.0f});
    // It ties with the first source in both priority and value. A later provider has to be
    // strictly better to take over, so the first one stays the winner.
    AddSizeSource(object, 2, 0, {30.0f});
    VelmirObject* winner = nullptr;
    EXPECT_EQ(LayoutQuery::ResolveProperty(ScriptRect(object), KorvaUI::LayoutProperty::MinimumWidth, 0.0f, &winner), 30.0f);
    EXPECT_EQ(winner, first);
    // The fallback stands when nobody states a value: no winner.
    EXPECT_EQ(LayoutQuery::ResolveProperty(ScriptRect(object), KorvaUI::LayoutProperty::MinimumHeight, 0.0f, &winner), 0.0f);
    // The variable still held the first source from the query above, so this also shows that the
    // query resets the winner when no provider states a value.
    EXPECT_EQ(winner, nullptr);
}

TEST_F(LayoutQueryTest, AFreshElementHasNoOpinionAndPriorityOne)
{
    LayoutElement* element = AddElement(MakeRect("Object"));
    EXPECT_FALSE(element->get_excludeFromLayout());
    // A negative size means no opinion. That is why adding an element changes no size until one of
    // its values is set, although its priority 1 already ranks above sources at 0.
    for (float value : {element->get_minimumWidth(), element->get_minimumHeight(), element->get_idealWidth(),
                        element->get_idealHeight(), element->get_stretchWidth(), element->get_stretchHeight()})
        EXPECT_EQ(value, -1.0f);
    EXPECT_EQ(element->get_sourcePriority(), 1);
}

TEST_F(LayoutQueryTest, EnablingDisablingOrMovingAnElementRequestsARebuild)
{
    GameObject* parent = MakeRect("Parent");
    // Both parents need a container of their own: a request climbs from the child to its
    // container, and without one there would be no root to queue.
    AddArranger(parent, "TestContainer", 1);
    GameObject* other = MakeRect("Other");
    AddArranger(other, "TestContainer", 2);
    GameObject* child = MakeRect("Child", parent);
    LayoutElement* element = AddElement(child);
    element->set_enabled(false);
    // Clears the requests made by the set-up and by the disabling, so the next count belongs to
    // the enabling alone.
    Drain();
    element->set_enabled(true);
    EXPECT_EQ(QueuedCount(), 1);
    Drain();
    // Its sizes stop counting once disabled: the group is laid out again.
    element->set_enabled(false);
    EXPECT_EQ(QueuedCount(), 1);
    Drain();
    element->set_enabled(true);
    Drain();
    // Leaving one group for another requests the rebuild of both.
    NativeRect(child)->SetParent(NativeRect(other), false);
    // There is one task for each of the two roots. The old group has to be requested too, or it
    // would keep the space laid out for a child that has left.
    EXPECT_EQ(QueuedCount(), 2);
    Drain();
    // No value differs here, yet a request is queued: this callback does not compare sizes the way
    // the setters do.
    element->OnDidApplyAnimationProperties();
    EXPECT_EQ(QueuedCount(), 1);
}

TEST_F(LayoutQueryTest, ElementRequestsOnlyRealChangesWhileUsable)
{
    GameObject* parent = MakeRect("Parent");
    AddArranger(parent, "TestContainer", 1);
    GameObject* child = MakeRect("Child", parent);
    LayoutElement* element = AddElement(child);
    element->set_minimumWidth(10.0f);
    Drain();
    // Writing the value already held queues nothing; the change from 10 to 11 below does.
    element->set_minimumWidth(10.0f);
    EXPECT_EQ(QueuedCount(), 0);
    element->set_minimumWidth(11.0f);
    EXPECT_EQ(QueuedCount(), 1);
    Drain();
    element->set_enabled(false);
    // Disabling queues a rebuild of its own, which must be gone before the setter's effect can be
    // counted.
    Drain();
    element->set_minimumWidth(12.0f);
    // A disabled element still stores the new value but requests nothing. Enabling it later makes
    // the request, so the value is not lost to layout.
    EXPECT_EQ(element->m_MinimumWidth, 12.0f);
    EXPECT_EQ(QueuedCount(), 0);
}

class LayoutRebuildTest : public LayoutQueryTest
{
protected:
    // The cast relies on the layout queue holding rebuild tasks only. The index must be below
    // QueuedCount, so callers assert the count first.
    static KorvaEngine::Transform* QueuedRoot(int32_t index)
    {
        return static_cast<LayoutRebuildTask*>(CanvasRebuildRegistry::Instance()->layoutQueue->get_Item(index))->GetTransform();
    }
    static KorvaUI::ObjectPool* TaskPool() { return static_cast<KorvaUI::ObjectPool*>(LayoutRebuildTask::Pool()); }
};

TEST_F(LayoutRebuildTest, RequestsClimbThroughActiveContainers)
{
    GameObject* a = MakeRect("A");
    AddArranger(a, "TestContainer", 1);
    GameObject* b = MakeRect("B", a);
    TestArranger* inner = AddArranger(b, "TestContainer", 2);
    GameObject* e = MakeRect("E", b);
    Drain();
    LayoutRebuildTask::RequestRebuild(ScriptRect(e));
    ASSERT_EQ(QueuedCount(), 1);
    // The climb starts at E, passes B's container and ends at A, the topmost container of the
    // unbroken chain.
    EXPECT_TRUE(KorvaUI::SameObject(QueuedRoot(0), ScriptRect(a)));
    Drain();

    // With B's container disabled E is its own root, queued only once it carries an active driver.
    inner->set_enabled(false);
    // Disabling the container makes a request as well, so it is drained before E is asked about
    // again.
    Drain();
    LayoutRebuildTask::RequestRebuild(ScriptRect(e));
    // The climb needs an active container at each level. B breaks the chain, so A is not reached
    // although its own container is still active, and E itself drives nothing.
    EXPECT_EQ(QueuedCount(), 0);
    AddArranger(e, "TestArranger", 3);
    Drain();
    LayoutRebuildTask::RequestRebuild(ScriptRect(e));
    ASSERT_EQ(QueuedCount(), 1);
    EXPECT_TRUE(KorvaUI::SameObject(QueuedRoot(0), ScriptRect(e)));
}

TEST_F(LayoutRebuildTest, ReappliedDrivenPropertiesRequestARebuild)
{
    GameObject* root = MakeRect("Root");
    AddArranger(root, "TestContainer", 1);
    GameObject* child = MakeRect("Child", root);
    Drain();
    // The engine's notification reaches the rebuilder (subscribed with its class state) through the script
    // rect transform's static sender, once however often the class state is made.
    LayoutRebuildTask::Pool();
    KorvaEngine::RectTransform::SendReapplyDrivenProperties(ScriptRect(child));
    // The child has no container or driver of its own, so the queued root is its parent's, as with
    // any other request.
    ASSERT_EQ(QueuedCount(), 1);
    EXPECT_TRUE(KorvaUI::SameObject(QueuedRoot(0), ScriptRect(root)));
    Drain();
    // The native rect transform's own sender goes through the scripting hook to the same place.
    NativeRect(child)->SendReapplyDrivenProperties();
    EXPECT_EQ(QueuedCount(), 1);
}

TEST_F(LayoutRebuildTest, LooseElementWithoutContainerQueuesNothing)
{
    GameObject* parent = MakeRect("Parent");
    GameObject* loose = MakeRect("Loose", parent);
    LayoutElement* element = AddElement(loose);
    Drain();
    // This is a real change on an enabled element, so the element does ask. The request is dropped
    // because no container is above it and an element only states sizes, it drives nothing.
    element->set_idealHeight(25.0f);
    EXPECT_EQ(QueuedCount(), 0);
}

TEST_F(LayoutRebuildTest, RequestsCoalescePerRootAndTasksReturnToThePool)
{
    GameObject* root = MakeRect("Root");
    AddArranger(root, "TestContainer", 1);
    GameObject* child = MakeRect("Child", root);
    Drain();
    UITestCalls().clear();
    // The child's request climbs to Root and the next one starts there. Both tasks stand for the
    // same root, so the queue takes just the first.
    LayoutRebuildTask::RequestRebuild(ScriptRect(child));
    LayoutRebuildTask::RequestRebuild(ScriptRect(root));
    EXPECT_EQ(QueuedCount(), 1);
    EXPECT_EQ(TaskPool()->get_inUseCount(), 1); // the refused second task is back at once
    Drain();
    EXPECT_EQ(TaskPool()->get_inUseCount(), 0);
    // Two requests led to one pass: container 1 arranged the width once, then the height once.
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"1:aw", "1:ah"}));
}

TEST_F(LayoutRebuildTest, ATaskWhoseRootWasDestroyedIsDroppedAndReturnsToThePool)
{
    GameObject* root = MakeRect("Root");
    AddArranger(root, "TestContainer", 1);
    Drain();
    UITestCalls().clear();
    LayoutRebuildTask::RequestRebuild(ScriptRect(root));
    ASSERT_EQ(QueuedCount(), 1);
    // The pointer is kept so the task can be examined after its root is destroyed and again once
    // it is back in the pool.
    auto* task = static_cast<LayoutRebuildTask*>(CanvasRebuildRegistry::Instance()->layoutQueue->get_Item(0));
    EXPECT_EQ(VelmirStringToUTF8(task->ToString()),
              "(Layout Rebuild Task for) " + VelmirStringToUTF8(ScriptRect(root)->ToString()));
    // Tasks for the same root hash alike, which any hash-based search for duplicates depends on.
    EXPECT_EQ(task->GetHashCode(), ScriptRect(root)->GetHashCode());
    Destroy(root);
    EXPECT_TRUE(task->IsDestroyed());
    Drain();
    // The queued task is discarded without a layout call, and it still goes back to the pool like
    // one that ran.
    EXPECT_TRUE(UITestCalls().empty());
    EXPECT_EQ(QueuedCount(), 0);
    EXPECT_EQ(TaskPool()->get_inUseCount(), 0);
    EXPECT_EQ(task->GetTransform(), nullptr); // detached on its way back
}

TEST_F(LayoutRebuildTest, ChildrenSizeFirstAndArrangersRunTopDownSelfFirst)
{
    GameObject* group = MakeRect("Group");
    AddArranger(group, "TestContainer", 1);
    AddSizeSource(group, 2, 0, {});
    AddArranger(group, "TestSelfArranger", 5);
    GameObject* child = MakeRect("Child", group);
    AddSizeSource(child, 3, 0, {});
    AddArranger(child, "TestArranger", 4);
    Drain();
    UITestCalls().clear();
    LayoutRebuildTask::RebuildNow(ScriptRect(group));
    // The c entries are size steps and the a entries arrange steps. For the width, child source 3
    // comes before group source 2; then self arranger 5 runs before container 1, although it was
    // added later, and child arranger 4 comes last. The whole width pass ends before the height
    // pass starts, so heights can build on final widths.
    EXPECT_EQ(UITestCalls(),
              (std::vector<std::string>{"3:cw", "2:cw", "5:aw", "1:aw", "4:aw", "3:ch", "2:ch", "5:ah", "1:ah", "4:ah"}));
}

TEST_F(LayoutRebuildTest, WalksStopBelowObjectsWithoutSizesOrDrivers)
{
    GameObject* root = MakeRect("Root");
    AddArranger(root, "TestContainer", 1);
    AddSizeSource(root, 2, 0, {});
    // Middle carries neither a size source nor a driver, so both walks end there, and the leaf's
    // source 3 and arranger 4 do not appear in the first log.
    GameObject* middle = MakeRect("Middle", root);
    GameObject* leaf = MakeRect("Leaf", middle);
    AddSizeSource(leaf, 3, 0, {});
    AddArranger(leaf, "TestArranger", 4);
    Drain();
    UITestCalls().clear();
    LayoutRebuildTask::RebuildNow(ScriptRect(root));
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"2:cw", "1:aw", "2:ch", "1:ah"}));

    // A plain driver in the middle lets the arrange walks through; the size walks still stop there.
    AddArranger(middle, "TestArranger", 5);
    Drain();
    UITestCalls().clear();
    LayoutRebuildTask::RebuildNow(ScriptRect(root));
    // Arranger 5 opens the way to 4 for the arrange steps. Source 3 is still missing, because an
    // arranger states no size and the size walk needs more than that to go on.
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"2:cw", "1:aw", "5:aw", "4:aw", "2:ch", "1:ah", "5:ah", "4:ah"}));
}

TEST_F(LayoutRebuildTest, RebuildNowWithoutRootTakesNoTask)
{
    try
    {
        LayoutRebuildTask::RebuildNow(nullptr);
        ADD_FAILURE() << "no error for a missing root";
    }
    catch (const VelmirRaisedException& raised)
    {
        EXPECT_EQ(KorvaUI::UiClassName(raised.GetException()), "System.NullReferenceException");
    }
    // The missing root is detected before a task is taken, so the error cannot leave one behind in
    // use.
    EXPECT_EQ(TaskPool()->get_createdCount(), 0);
    GameObject* gone = MakeRect("Gone");
    KorvaEngine::RectTransform* rect = ScriptRect(gone);
    Destroy(gone);
    // Unlike null, a destroyed root raises nothing: the call returns quietly, again without taking
    // a task.
    LayoutRebuildTask::RebuildNow(rect);
    EXPECT_EQ(TaskPool()->get_createdCount(), 0);
}
} // namespace
} // namespace UITests
