// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A renderer without a component: it follows its handle and counts what the scene asks of it.
class SceneTestRenderer : public BaseRenderer
{
public:
    // The array and map tests build renderers without a scene. ReAddToScene goes through the scene
    // pointer, so those renderers must not be asked to re-add themselves.
    explicit SceneTestRenderer(RendererScene* scene = nullptr) : BaseRenderer(kRendererIntermediate), m_Scene(scene) {}
    // Counts through a pointer into the test, because a renderer deleted by an array cannot be
    // asked afterwards. Without a counter the destructor does nothing.
    ~SceneTestRenderer() override
    {
        if (destroyedCount != nullptr)
            ++*destroyedCount;
    }
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeParameters& parameters) override { return parameters.nodeIndex; }
    // ObjectPointerArray::AddRenderer is given no layer, yet its test expects 3 in the node, so
    // this value and those expectations must change together.
    int GetLayer() const override { return 3; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int) const override { return 0; }
    // The fixture writes the handle only when it adds a renderer. A later move, such as node 4
    // becoming node 3 after a removal, has to reach the renderer through a callback like this one.
    void SetSceneHandle(int32_t value) override { handle = value; }
    void ReAddToScene() override { handle = m_Scene->AddRenderer(this, GetLayer()); }
    void RendererBecameVisible() override { ++visibleCount; }
    void RendererBecameInvisible() override { ++invisibleCount; }

    // -1 means no node, the same value AddRenderer returns while changes are deferred.
    int32_t handle = -1;
    int visibleCount = 0;
    int invisibleCount = 0;
    // Borrowed from the test, so the counter must outlive the renderer.
    int* destroyedCount = nullptr;

private:
    RendererScene* m_Scene;
};

class RendererSceneFixture : public testing::Test
{
protected:
    // On an empty scene, renderer i gets handle i. The tests rely on this when they use the same
    // number for a node and for an entry of m_Renderers.
    void AddRenderers(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Renderers.push_back(std::make_unique<SceneTestRenderer>(&m_Scene));
            m_Renderers.back()->handle = m_Scene.AddRenderer(m_Renderers.back().get(), 3);
        }
    }
    // Every renderer that claims a handle sits in that node, and every node's renderer claims it.
    void ExpectHandlesConsistent()
    {
        // Walks the nodes and not m_Renderers, so a removed renderer that the fixture still owns
        // is not looked at.
        for (int i = 0; i < m_Scene.GetNodeCount(); ++i)
        {
            auto* renderer = static_cast<SceneTestRenderer*>(m_Scene.GetNode(i).renderer);
            // A fatal failure returns from this helper before the null pointer is read, but the
            // calling test goes on.
            ASSERT_NE(renderer, nullptr);
            EXPECT_EQ(renderer->handle, i);
        }
    }

    // Declared before m_Renderers and therefore destroyed after it: the renderers hold a pointer
    // to this scene.
    RendererScene m_Scene;
    std::vector<std::unique_ptr<SceneTestRenderer>> m_Renderers;
};

TEST_F(RendererSceneFixture, RemovingADynamicNodeMovesTheLastNodeIntoItsSlot)
{
    AddRenderers(5);
    EXPECT_EQ(m_Scene.RemoveRenderer(3), m_Renderers[3].get());
    EXPECT_EQ(m_Scene.GetNodeCount(), 4);
    // Node 4 was last, so it fills slot 3 and the count drops from 5 to 4. Its renderer must learn
    // the new index, or its next removal would name the wrong node.
    EXPECT_EQ(m_Scene.GetNode(3).renderer, m_Renderers[4].get());
    EXPECT_EQ(m_Renderers[4]->handle, 3);
    ExpectHandlesConsistent();
}

TEST_F(RendererSceneFixture, NewNodesTakeTheRenderersFlagsAndLayer)
{
    AddRenderers(1);
    const RendererSceneNode& node = m_Scene.GetNode(0);
    EXPECT_EQ(node.layer, 3);
    EXPECT_EQ(node.GetCastShadows(), 1);
    EXPECT_EQ(node.dynamicOccludee, 1);
    EXPECT_EQ(node.sceneCullMask, kDefaultSceneCullMask);
    // -1 marks a node without a static index, which is what a dynamic node has.
    EXPECT_EQ(node.staticIndex, -1);
    EXPECT_EQ(m_Scene.GetVisibility(0), 0);
}

TEST_F(RendererSceneFixture, AnInvalidHandleIsReportedAndChangesNothing)
{
    AddRenderers(2);
    // With two nodes the valid handles are 0 and 1: -1 lies below the range, 2 is the first index
    // past it and 100 is far outside.
    for (int32_t handle : {-1, 2, 100})
    {
        // A new capture for each handle, so that a message from an earlier pass cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_EQ(m_Scene.RemoveRenderer(handle), nullptr);
        EXPECT_TRUE(log.Contains("Invalid SceneHandle"));
    }
    EXPECT_EQ(m_Scene.GetNodeCount(), 2);
}

TEST_F(RendererSceneFixture, ChangesDuringCullingWaitUntilAfterTheCamera)
{
    AddRenderers(3);
    m_Scene.BeginDeferredChanges();
    SceneTestRenderer* renderer = m_Renderers[1].get();
    m_Scene.RemoveRenderer(renderer->handle);
    // The removal only marks the node. It keeps its index and still counts until the changes are
    // applied, so indices gathered by culling stay valid.
    EXPECT_TRUE((m_Scene.GetNode(1).flags & kSceneNodeRemovalPending) != 0);
    EXPECT_EQ(m_Scene.AddRenderer(renderer, 3), -1);
    EXPECT_EQ(m_Scene.GetNodeCount(), 3);
    m_Scene.EndDeferredChanges();
    // Applies one removal and one addition: 3 - 1 + 1 leaves three nodes.
    m_Scene.AfterCamera();
    EXPECT_EQ(m_Scene.GetNodeCount(), 3);
    int nodesOfRenderer = 0;
    // Searches by pointer, because the renderer need not return to node 1.
    for (int i = 0; i < m_Scene.GetNodeCount(); ++i)
        nodesOfRenderer += m_Scene.GetNode(i).renderer == renderer ? 1 : 0;
    EXPECT_EQ(nodesOfRenderer, 1);
    EXPECT_EQ(m_Scene.GetPendingAdditionCount(), 0);
    EXPECT_EQ(m_Scene.GetPendingRemovalCount(), 0);
    ExpectHandlesConsistent();
}

TEST_F(RendererSceneFixture, PendingRemovalsRunFromTheHighestHandleDown)
{
    AddRenderers(10);
    m_Scene.BeginDeferredChanges();
    m_Scene.RemoveRenderer(2);
    m_Scene.RemoveRenderer(7);
    m_Scene.RemoveRenderer(7); // listed once
    EXPECT_EQ(m_Scene.GetPendingRemovalCount(), 2);
    m_Scene.EndDeferredChanges();
    // Going down, the node moved into a gap is never itself waiting for removal. With 2 and 9
    // pending, removing 2 first would move node 9 into slot 2 and leave handle 9 past the end.
    m_Scene.ApplyPendingChanges();
    ASSERT_EQ(m_Scene.GetNodeCount(), 8);
    // 7 first: node 9 moves to 7; then 2: node 8 moves to 2.
    EXPECT_EQ(m_Scene.GetNode(7).renderer, m_Renderers[9].get());
    EXPECT_EQ(m_Scene.GetNode(2).renderer, m_Renderers[8].get());
    ExpectHandlesConsistent();
}

TEST_F(RendererSceneFixture, CancelledAdditionIsNotApplied)
{
    AddRenderers(1);
    SceneTestRenderer late(&m_Scene);
    m_Scene.BeginDeferredChanges();
    EXPECT_EQ(m_Scene.AddRenderer(&late, 0), -1);
    // The renderer lives on the stack, so a queued pointer to it must be withdrawn before it goes
    // out of scope.
    m_Scene.CancelPendingAddition(&late);
    m_Scene.EndDeferredChanges();
    m_Scene.AfterCamera();
    EXPECT_EQ(m_Scene.GetNodeCount(), 1);
    EXPECT_EQ(late.handle, -1);
}

TEST_F(RendererSceneFixture, VisibilityNotificationsFollowConsecutiveFrames)
{
    AddRenderers(3);
    // The last argument of NotifyBecameVisible says how many entries count: 2 reports nodes 0 and
    // 2, 1 reports node 0 alone.
    const int32_t seen[] = {0, 2};
    // Frame 1: nodes 0 and 2 become visible.
    m_Scene.NotifyBecameVisible(nullptr, 0, seen, 2);
    m_Scene.NotifyBecameVisible(nullptr, 0, seen, 1); // a second camera: no second message
    m_Scene.NotifyBecameInvisible();
    // Frame 2: node 0 still visible, node 2 no longer.
    m_Scene.NotifyBecameVisible(nullptr, 0, seen, 1);
    // Closes the frame: node 2 was visible in the last frame but not in this one and gets its
    // single invisible message. Node 0 was seen in both and gets none.
    m_Scene.NotifyBecameInvisible();
    EXPECT_EQ(m_Renderers[0]->visibleCount, 1);
    EXPECT_EQ(m_Renderers[0]->invisibleCount, 0);
    EXPECT_EQ(m_Renderers[2]->visibleCount, 1);
    EXPECT_EQ(m_Renderers[2]->invisibleCount, 1);
    EXPECT_EQ(m_Renderers[1]->visibleCount, 0);
    // Closing a frame turns "seen now" into "seen last frame", which is why node 0 gets no second
    // visible message in frame 2.
    EXPECT_EQ(m_Scene.GetVisibility(0), kVisibleLastFrame);
    EXPECT_EQ(m_Scene.GetVisibility(2), 0);
}

TEST(ObjectPointerArray, ALockedArrayRefusesAndDestroysTheRenderer)
{
    int destroyed = 0;
    ObjectPointerArray array(kMemRenderer);
    // The array owns what it is given, so the test never deletes these renderers.
    auto* kept = new SceneTestRenderer();
    kept->destroyedCount = &destroyed;
    EXPECT_TRUE(array.AddRenderer(kept, kDefaultSceneCullMask));
    array.Lock();
    auto* refused = new SceneTestRenderer();
    refused->destroyedCount = &destroyed;
    LogCapture log;
    EXPECT_FALSE(array.AddRenderer(refused, kDefaultSceneCullMask));
    EXPECT_TRUE(log.Contains("Unable to add Renderer to the Scene after Culling."));
    // Only the refused renderer is gone, already inside AddRenderer, so a caller must not touch
    // the pointer after a false result.
    EXPECT_EQ(destroyed, 1);
    array.Unlock();
    EXPECT_EQ(array.GetCount(), 1);
    EXPECT_EQ(array.GetNodes()[0].layer, 3);
    // Shrinking destroys the renderers that drop out, which brings the count from 1 to 2.
    array.Resize(0);
    EXPECT_EQ(destroyed, 2);
}

TEST(RendererSceneMap, PerCameraListsAreCreatedClearedAndRemovedByCameraID)
{
    int destroyed = 0;
    RendererSceneMap map;
    EXPECT_EQ(map.Find(42), nullptr);
    ObjectPointerArray& list = map.GetOrCreate(42);
    // A second request returns the same list, not a new one.
    EXPECT_EQ(&map.GetOrCreate(42), &list);
    for (int i = 0; i < 2; ++i)
    {
        auto* renderer = new SceneTestRenderer();
        renderer->destroyedCount = &destroyed;
        list.AddRenderer(renderer, kDefaultSceneCullMask);
    }
    map.Clear(42);
    // Clear empties the list but keeps it in the map, so the reference still holds here. After
    // Remove it must not be used.
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(destroyed, 2);
    map.Clear(7); // no list: nothing
    map.Remove(42);
    EXPECT_EQ(map.Find(42), nullptr);
    EXPECT_EQ(map.GetListCount(), 0);
}
} // namespace
