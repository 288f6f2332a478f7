// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas rebuild registry, run as the player runs it: by the canvases' will-render event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Clipping.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace UITests
{
namespace
{
using KorvaUI::CanvasRebuildRegistry;
using Calls = std::vector<std::string>;

// Tests queue elements, fire a frame and compare the recorded calls, written as "id:event", with
// the expected order. In those records passes 0 to 2 are the layout passes and 3 and 4 the graphic
// passes; a done call follows the last pass of its side.
class CanvasRebuildRegistryTest : public UITest
{
protected:
    // A test element with the id on a new object under `parent`.
    TestElement* Element(int32_t id, GameObject* parent = nullptr, int32_t mode = kTestElementPlain)
    {
        const std::string name = "Element" + std::to_string(id);
        GameObject* object = Make(name.c_str(), parent);
        // Kept by id so that a test can parent a later element under this object or destroy it;
        // using an id twice in one test would replace the earlier entry.
        m_ObjectsById[id] = object;
        auto* element = Add<TestElement>(*object, UITestClass(kUITestNamespace, "TestElement"));
        element->m_Id = id;
        element->m_Mode = mode;
        return element;
    }
    // Fires the canvases' will-render event once, as the canvas manager does every frame.
    static void RenderFrame() { KorvaEngine::Canvas::SendWillRenderCanvases(); }
    // Expected rebuild calls with the pass as the outer loop and `last` included: order {1, 2}
    // with passes 0 to 1 gives 1:rebuild0, 2:rebuild0, 1:rebuild1, 2:rebuild1.
    static Calls Passes(const std::vector<int32_t>& order, int first, int last)
    {
        Calls calls;
        for (int pass = first; pass <= last; ++pass)
            for (int32_t id : order)
                calls.push_back(std::to_string(id) + ":rebuild" + std::to_string(pass));
        return calls;
    }
    static Calls Append(Calls a, const Calls& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    std::map<int32_t, GameObject*> m_ObjectsById;
};

TEST_F(CanvasRebuildRegistryTest, LayoutPassesRunShallowerElementsFirst)
{
    GameObject* root = Make("Root");
    TestElement* depth1 = Element(1, root);
    TestElement* depth2 = Element(2, m_ObjectsById[1]);
    TestElement* depth3 = Element(3, m_ObjectsById[2]);
    // Queued as 3, 1, 2, so the expected 1, 2, 3 matches neither the queuing order nor its reverse
    // and can only come from sorting by depth.
    for (TestElement* element : {depth3, depth1, depth2})
        EXPECT_TRUE(CanvasRebuildRegistry::TryRegisterForLayoutRebuild(element));
    RenderFrame();
    EXPECT_EQ(UITestCalls(), Append(Passes({1, 2, 3}, 0, 2), {"1:layoutDone", "2:layoutDone", "3:layoutDone"}));
}

TEST_F(CanvasRebuildRegistryTest, AnElementQueuedTwiceIsRebuiltOncePerPass)
{
    TestElement* element = Element(1);
    EXPECT_TRUE(CanvasRebuildRegistry::TryRegisterForLayoutRebuild(element));
    EXPECT_FALSE(CanvasRebuildRegistry::TryRegisterForLayoutRebuild(element));
    RenderFrame();
    EXPECT_EQ(UITestCalls(), Append(Passes({1}, 0, 2), {"1:layoutDone"}));
    // The queue emptied: the next frame rebuilds nothing.
    UITestCalls().clear();
    RenderFrame();
    EXPECT_TRUE(UITestCalls().empty());
}

// Element 1 queues element 2 while pass 1 is running. Element 2 is still reached in that same
// pass, after element 1, then takes part in pass 2 and is told it is done like an element queued
// from the start.
TEST_F(CanvasRebuildRegistryTest, AnElementQueuedDuringPassOneGetsTheRestOfItButNeverPassZero)
{
    TestElement* queuer = Element(1, nullptr, kTestElementQueueOtherInPass1);
    TestElement* late = Element(2);
    queuer->m_Other = late;
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(queuer);
    RenderFrame();
    EXPECT_EQ(UITestCalls(),
              (Calls{"1:rebuild0", "1:rebuild1", "2:rebuild1", "1:rebuild2", "2:rebuild2", "1:layoutDone", "2:layoutDone"}));
}

TEST_F(CanvasRebuildRegistryTest, GraphicQueuingIsRefusedOnlyDuringTheGraphicPasses)
{
    TestElement* asker = Element(1, nullptr, kTestElementQueueOtherGraphic);
    TestElement* other = Element(2);
    asker->m_Other = other;
    // Queued on both sides so that the asker runs in a layout pass and in a graphic pass, and can
    // make its request once in each phase.
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(asker);
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(asker);
    LogCapture log;
    RenderFrame();
    const Calls& calls = UITestCalls();
    // Pass 0 (layout) queued the other element; pass 3 (graphic) was refused.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "1:graphicQueued1"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "1:graphicQueued0"), 1);
    // The request accepted in pass 0 takes effect in the same frame: the other element joins the
    // graphic passes that follow the layout ones.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "2:rebuild3"), 1);
    const std::string messages = log.Messages();
    size_t errors = 0;
    // Restarting the search one character after each hit counts every occurrence. One error is
    // expected, since the layout-pass request was accepted and only the graphic-pass one refused.
    for (size_t at = messages.find("for a graphic rebuild while"); at != std::string::npos;
         at = messages.find("for a graphic rebuild while", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << messages;
}

TEST_F(CanvasRebuildRegistryTest, UnregisteringDuringThePassesIsRefusedAndTheElementIsRebuiltNormally)
{
    TestElement* remover = Element(1, nullptr, kTestElementUnregisterOtherInPass);
    TestElement* other = Element(2);
    remover->m_Other = other;
    // Both elements are queued on both sides, so each phase has an entry whose removal can be
    // refused. Element 2 loses its graphic entry in pass 1, which is why no 2:rebuild3 or
    // 2:rebuild4 is expected.
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(remover);
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(other);
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(remover);
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(other);
    LogCapture log;
    RenderFrame();
    // Pass 1 refuses the layout side; outside the graphic passes the graphic side goes at once (done, removed). Pass
    // 3 refuses the graphic side; the layout side, its passes over, says done again though the element left its
    // queue.
    EXPECT_EQ(UITestCalls(),
              (Calls{"1:rebuild0", "2:rebuild0", "1:rebuild1", "2:graphicDone", "2:rebuild1", "1:rebuild2", "2:rebuild2",
                     "1:layoutDone", "2:layoutDone", "1:rebuild3", "2:layoutDone", "1:rebuild4", "1:graphicDone"}));
    const std::string messages = log.Messages();
    size_t refusals = 0;
    for (size_t at = messages.find("from a rebuild queue while"); at != std::string::npos;
         at = messages.find("from a rebuild queue while", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << messages;
}

TEST_F(CanvasRebuildRegistryTest, ADestroyedElementIsDroppedBeforePassZeroAndStillToldItIsDone)
{
    TestElement* kept = Element(1);
    TestElement* destroyed = Element(2);
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(kept);
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(destroyed);
    // The element to be destroyed is queued on both sides, so both of its done calls are expected,
    // layout first, ahead of the first rebuild of element 1.
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(destroyed);
    Destroy(m_ObjectsById[2]);
    RenderFrame();
    EXPECT_EQ(UITestCalls(), Append({"2:layoutDone", "2:graphicDone"}, Append(Passes({1}, 0, 2), {"1:layoutDone"})));
}

TEST_F(CanvasRebuildRegistryTest, AnElementThatIsNoEngineObjectIsAlwaysRebuilt)
{
    // Allocated directly from its class, with no GameObject behind it, so there is no engine
    // object whose destruction could take it out of the queue. Only the graphic side is queued,
    // hence passes 3 and 4 alone.
    auto* plain = reinterpret_cast<TestPlainElement*>(VelmirObjectNew(UITestClass(kUITestNamespace, "TestPlainElement")));
    plain->m_Id = 7;
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(plain);
    RenderFrame();
    EXPECT_EQ(UITestCalls(), Append(Passes({7}, 3, 4), {"7:graphicDone"}));
}

TEST_F(CanvasRebuildRegistryTest, ARebuildThatThrowsIsLoggedAndThePassGoesOn)
{
    GameObject* root = Make("Root");
    TestElement* failing = Element(1, root, kTestElementThrowInRebuild);
    // A child of the failing element, so it is sorted after it and its rebuilds show that the pass
    // continued. The failing element is not dropped either: it is called in all three passes and
    // told it is done.
    TestElement* next = Element(2, m_ObjectsById[1]);
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(failing);
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(next);
    LogCapture log;
    RenderFrame();
    EXPECT_EQ(UITestCalls(), Append(Passes({1, 2}, 0, 2), {"1:layoutDone", "2:layoutDone"}));
    EXPECT_TRUE(log.Contains("rebuild failed")) << log.Text();
}

TEST_F(CanvasRebuildRegistryTest, WithBothQueuesEmptyTheProfilerSampleAndTheClippingStepStillRun)
{
    auto* clipper = reinterpret_cast<TestClipper*>(VelmirObjectNew(UITestClass(kUITestNamespace, "TestClipper")));
    KorvaUI::ClipProviderRegistry::Register(clipper);
    // Nothing is queued in this test, so the registry is reached explicitly before the frame is
    // fired.
    CanvasRebuildRegistry::Instance();
    RenderFrame();
    EXPECT_EQ(clipper->m_Calls, 1);
    EXPECT_EQ(UITestProfilerSamples(), 2);
    EXPECT_TRUE(UITestCalls().empty());
}

TEST_F(CanvasRebuildRegistryTest, UnregisteringOutsideThePassesTellsBothSidesAndDropsTheElement)
{
    TestElement* element = Element(1);
    CanvasRebuildRegistry::TryRegisterForLayoutRebuild(element);
    CanvasRebuildRegistry::TryRegisterForGraphicRebuild(element);
    CanvasRebuildRegistry::UnregisterFromRebuild(element);
    // Both done calls arrive during the unregistering itself, before a frame is rendered, with the
    // layout side first.
    EXPECT_EQ(UITestCalls(), (Calls{"1:layoutDone", "1:graphicDone"}));
    UITestCalls().clear();
    RenderFrame();
    EXPECT_TRUE(UITestCalls().empty());
}

// A done notification or destroyed query that throws must neither stop the rebuild nor leave the registry with
// its flags set: the next frame registers, unregisters and rebuilds normally.
TEST_F(CanvasRebuildRegistryTest, ThrowingNotificationsAreLoggedAndTheNextFrameRunsNormally)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        bool graphic;
        const char* logged;
    };
    // The `graphic` flag selects the queue for both elements, so that a throwing done call belongs
    // to the side that is processed.
    const Case cases[] = {
        {"layout done throws", kTestElementThrowInLayoutFinished, false, "layout done failed"},
        {"graphic done throws", kTestElementThrowInGraphicFinished, true, "graphic done failed"},
        {"destroyed query throws", kTestElementThrowInIsDestroyed, false, "destroyed query failed"},
    };
    int32_t id = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Three new ids are used per case: 10, 11 and 12 for the first, 13, 14 and 15 for the
        // second.
        TestElement* faulty = Element(id++, nullptr, c.mode);
        TestElement* neighbour = Element(id++);
        if (c.graphic)
        {
            CanvasRebuildRegistry::TryRegisterForGraphicRebuild(faulty);
            CanvasRebuildRegistry::TryRegisterForGraphicRebuild(neighbour);
        }
        else
        {
            CanvasRebuildRegistry::TryRegisterForLayoutRebuild(faulty);
            CanvasRebuildRegistry::TryRegisterForLayoutRebuild(neighbour);
        }
        LogCapture log;
        RenderFrame();
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // The neighbour after the faulty element was still told it is done.
        const std::string done = std::to_string(neighbour->m_Id) + (c.graphic ? ":graphicDone" : ":layoutDone");
        EXPECT_EQ(std::count(UITestCalls().begin(), UITestCalls().end(), done), 1);
        EXPECT_FALSE(CanvasRebuildRegistry::IsRebuildingLayout());
        EXPECT_FALSE(CanvasRebuildRegistry::IsRebuildingGraphics());

        UITestCalls().clear();
        log.Clear();
        TestElement* fresh = Element(id++);
        // The second registration can succeed only if the unregistering emptied the entry, as a
        // queued element is refused. Unregistering reports done on both sides though only the
        // graphic side was queued, which accounts for the two leading calls expected below.
        EXPECT_TRUE(CanvasRebuildRegistry::TryRegisterForGraphicRebuild(fresh));
        CanvasRebuildRegistry::UnregisterFromRebuild(fresh);
        EXPECT_TRUE(CanvasRebuildRegistry::TryRegisterForGraphicRebuild(fresh));
        RenderFrame();
        const std::string freshId = std::to_string(fresh->m_Id);
        // An exact comparison: a faulty or neighbouring element left in a queue by the previous
        // frame would add calls here.
        EXPECT_EQ(UITestCalls(), (Calls{freshId + ":layoutDone", freshId + ":graphicDone", freshId + ":rebuild3",
                                        freshId + ":rebuild4", freshId + ":graphicDone"}));
        // The capture was cleared after the faulty frame, so this covers the second frame and its
        // registrations alone.
        EXPECT_EQ(log.Messages(), "") << c.what;
        UITestCalls().clear();
    }
}
} // namespace
} // namespace UITests
