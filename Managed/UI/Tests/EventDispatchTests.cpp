// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The event dispatch: which components receive an event, in which order, and how failures are contained.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace UITests
{
namespace
{
using Calls = std::vector<std::string>;
using KorvaUI::EventDispatch;

// Builds small object trees, attaches TestHandler components and sends events through
// EventDispatch, then compares the shared log from UITestCalls() with the expected "id:Event"
// strings. Handler() gives a component its id and mode, so a log entry tells which component ran
// and for which event. Execute targets one object and answers with a bool, while ExecuteUpward and
// FindHandlerObject climb the parents and answer with the object that takes the event, or null.
// Where a logged failure is expected, the LogCapture is created before the dispatch whose message
// it has to hold.
class EventDispatchTest : public UITest
{
protected:
    TestHandler* Handler(GameObject* object, int32_t id, int32_t mode = kTestHandlerPlain, const char* className = "TestHandler")
    {
        auto* handler = Add<TestHandler>(*object, UITestClass(kUITestNamespace, className));
        handler->m_Id = id;
        handler->m_Mode = mode;
        return handler;
    }
    // Dispatch works on the managed object, while Make returns the native one. Results are
    // compared by pointer below, so repeated calls for one object have to yield the same wrapper.
    KorvaEngine::GameObject* Managed(GameObject* object) { return reinterpret_cast<KorvaEngine::GameObject*>(Wrap(object)); }
    KorvaUI::PointerEvent* Pointer() { return KorvaUI::PointerEvent::New(nullptr); }
};

TEST_F(EventDispatchTest, HandlersRunInComponentOrderAndAThrowDoesNotStopTheNext)
{
    GameObject* object = Make("Target");
    // The throwing handler is added first on purpose: in second place, a dispatch that stopped at
    // a throw would still produce both log entries.
    Handler(object, 1, kTestHandlerThrow);
    Handler(object, 2);
    LogCapture log;
    EXPECT_TRUE(EventDispatch::Execute<KorvaUI::PointerClickHandler>(Managed(object), Pointer()));
    EXPECT_EQ(UITestCalls(), (Calls{"1:PointerClick", "2:PointerClick"}));
    EXPECT_TRUE(log.Contains("handler failed")) << log.Text();
}

TEST_F(EventDispatchTest, DisabledBehavioursAndInactiveObjectsReceiveNothing)
{
    GameObject* disabledOwner = Make("Disabled");
    Handler(disabledOwner, 1)->set_enabled(false);
    EXPECT_FALSE(EventDispatch::Execute<KorvaUI::PointerDownHandler>(Managed(disabledOwner), Pointer()));
    EXPECT_FALSE(EventDispatch::HasHandler<KorvaUI::PointerDownHandler>(Managed(disabledOwner)));

    GameObject* inactive = Make("Inactive");
    Handler(inactive, 2);
    // The component itself stays enabled here; only its object is switched off, which must be
    // enough to block delivery.
    Managed(inactive)->SetActive(false);
    EXPECT_FALSE(EventDispatch::Execute<KorvaUI::PointerDownHandler>(Managed(inactive), Pointer()));
    EXPECT_TRUE(UITestCalls().empty());
}

TEST_F(EventDispatchTest, UpwardExecutionStopsAtTheFirstObjectThatTakesTheEvent)
{
    GameObject* root = Make("Root");
    GameObject* parent = Make("Parent", root);
    GameObject* child = Make("Child", parent);
    Handler(parent, 1);
    Handler(root, 2);
    // The walk starts at Child, which has no handler, moves to Parent and ends there. A missing
    // "2:PointerClick" in the log proves that Root was not reached.
    EXPECT_EQ(EventDispatch::ExecuteUpward<KorvaUI::PointerClickHandler>(Managed(child), Pointer()), Managed(parent));
    EXPECT_EQ(UITestCalls(), (Calls{"1:PointerClick"}));
    EXPECT_EQ(EventDispatch::FindHandlerObject<KorvaUI::PointerClickHandler>(Managed(child)), Managed(parent));

    GameObject* lonely = Make("Lonely", Make("LonelyRoot"));
    // Neither Lonely nor its root has a handler, so the walk runs past the top and yields null.
    EXPECT_EQ(EventDispatch::ExecuteUpward<KorvaUI::PointerClickHandler>(Managed(lonely), Pointer()), nullptr);
    EXPECT_EQ(EventDispatch::FindHandlerObject<KorvaUI::PointerClickHandler>(nullptr), nullptr);
    EXPECT_EQ(EventDispatch::ExecuteUpward<KorvaUI::PointerClickHandler>(nullptr, Pointer()), nullptr);
}

TEST_F(EventDispatchTest, AWrongRecordTypeForAPointerKindIsLoggedNotRaised)
{
    GameObject* object = Make("Target");
    Handler(object, 1);
    KorvaUI::UiEvent* plain = KorvaUI::UiEvent::NewOf(KorvaUI::GetUIClasses().uiEvent, nullptr);
    LogCapture log;
    // True here means that a handler was found, not that its body ran: the record is rejected and
    // the call log stays empty.
    EXPECT_TRUE(EventDispatch::Execute<KorvaUI::PointerDownHandler>(Managed(object), plain));
    EXPECT_TRUE(UITestCalls().empty());
    EXPECT_TRUE(log.Contains("Invalid type: Korva.UI.UiEvent passed to event expecting Korva.UI.PointerEvent")) << log.Text();
    // The plain record is right for a selection kind.
    EXPECT_TRUE(EventDispatch::Execute<KorvaUI::SubmitHandler>(Managed(object), plain));
    EXPECT_EQ(UITestCalls(), (Calls{"1:Submit"}));
}

// A walk started from inside a handler borrows its own chain list: the outer walk's list is left alone and both
// lists go back to the pool.
TEST_F(EventDispatchTest, ANestedUpwardWalkUsesItsOwnChainList)
{
    GameObject* outerRoot = Make("OuterRoot");
    GameObject* outerChild = Make("OuterChild", outerRoot);
    GameObject* innerRoot = Make("InnerRoot");
    GameObject* innerChild = Make("InnerChild", Make("InnerMiddle", innerRoot));
    // The outer chain has two objects and the inner one three. Handler 1 starts the second walk at
    // m_Other while the first walk is still delivering, so both need a chain list at the same
    // moment.
    TestHandler* outer = Handler(outerRoot, 1, kTestHandlerNestedUpward);
    outer->m_Other = Managed(innerChild);
    Handler(innerRoot, 2);
    KorvaUI::ObjectPool* pool = EventDispatch::ChainListPool();
    EXPECT_EQ(EventDispatch::ExecuteUpward<KorvaUI::PointerClickHandler>(Managed(outerChild), Pointer()), Managed(outerRoot));
    EXPECT_EQ(UITestCalls(), (Calls{"1:PointerClick", "2:PointerClick"}));
    // One list for each of the two overlapping walks; a shared list would give 1. The zero below
    // shows that both were handed back.
    EXPECT_EQ(pool->get_createdCount(), 2);
    EXPECT_EQ(pool->get_inUseCount(), 0);
}
} // namespace
} // namespace UITests
