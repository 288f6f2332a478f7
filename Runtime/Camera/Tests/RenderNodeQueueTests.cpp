// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Renderers of type "LineRenderer" whose node building runs in the preparation jobs: the job writes a node for
// renderers with an even tag and skips the others.
class JobWrittenRenderer : public BaseRenderer
{
public:
    // The line renderer type ties these objects to whatever functions a test registers for
    // kRendererLine.
    explicit JobWrittenRenderer(int32_t value) : BaseRenderer(kRendererLine), tag(value) {}
    // Returning the index unchanged reports that no node was written; WriteHoldingNodeOnMainThread
    // returns the index plus one after writing its node.
    int AddAsRenderNode(RenderNodeQueue&, const RenderNodeParameters& parameters) override { return parameters.nodeIndex; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int) const override { return 0; }
    int32_t tag;
};

// `count` of them (tags 0, 1, ...) with their scene nodes, listed in tag order.
struct TaggedRenderers
{
    explicit TaggedRenderers(int count) : nodes(count), indices(count)
    {
        for (int i = 0; i < count; ++i)
        {
            renderers.push_back(std::make_unique<JobWrittenRenderer>(i));
            // The scene nodes hold raw pointers. Each renderer has its own heap allocation, so the
            // pointers stay valid while the vector of owners grows, and the struct must outlive
            // each queue preparation that reads it.
            nodes[i].renderer = renderers.back().get();
            indices[i] = i;
        }
    }
    std::vector<std::unique_ptr<JobWrittenRenderer>> renderers;
    std::vector<RendererSceneNode> nodes;
    std::vector<int32_t> indices;
};

// The write index moves only when a node is written, so a range fills its slots from the front and
// leaves the unused ones behind them. Tags 4, 5, 6 and 7 give two nodes, for 4 and 6, and advance
// the index by two.
void WriteEvenNodesInJob(RenderNodeJobOutput& output, const RendererSceneNode* const* nodes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto* renderer = static_cast<const JobWrittenRenderer*>(nodes[i]->renderer);
        if (renderer->tag % 2 != 0)
            continue;
        RenderNode& node = output.queue->GetNode(output.writeIndex++);
        RenderNode::InitCommonPart(*renderer, node, 0.0f);
        // Set after InitCommonPart so that the tag is the id that remains; the tests identify
        // nodes by it.
        node.instanceID = renderer->tag;
    }
}

int s_CleanupCalls = 0;
void CountCleanup(RenderNodeQueue&, int)
{
    ++s_CleanupCalls;
}

// Nodes that hold references on one sheet and one material's shared data: what their clean-up callbacks saw, in
// call order, as {tag, the sheet's reference count at the call, the material's}.
ShaderPropertySheet* s_HeldSheet = nullptr;
// These are globals because a clean-up callback receives only the queue and a node index, with no
// pointer to test state.
SharedMaterialData* s_HeldMaterial = nullptr;
std::vector<std::tuple<int32_t, int, int>> s_CleanupLog;
// Only reads the counts, so each entry shows how many references were still held at the moment of
// the call.
void LogCleanup(RenderNodeQueue& queue, int nodeIndex)
{
    s_CleanupLog.emplace_back(queue.GetNode(nodeIndex).instanceID, s_HeldSheet->GetRefCount(), s_HeldMaterial->GetRefCount());
}

// By tag % 4: 0 a callback and one sheet reference; 1 nothing; 2 an array of two sheet references and two
// materials; 3 a callback, one sheet reference and one material, written on the main thread.
int HeldReferencesOf(int32_t tag)
{
    static constexpr int kReferences[4] = {1, 0, 2, 1};
    return kReferences[tag % 4];
}
int HeldMaterialsOf(int32_t tag)
{
    static constexpr int kMaterials[4] = {0, 0, 2, 1};
    return kMaterials[tag % 4];
}

// Both the job path and the main-thread path build their nodes here, differing only in the side
// allocator they pass. Several job ranges can run this against the same sheet and material, so it
// relies on reference counts that allow concurrent increments.
void WriteHoldingNode(const JobWrittenRenderer& renderer, RenderNodeSideAllocator& sideData, RenderNode& node)
{
    RenderNode::InitCommonPart(renderer, node, 0.0f);
    node.instanceID = renderer.tag;
    // Two sheets are stored per material slot.
    ShaderPropertySheet* sheets[2] = {s_HeldSheet, s_HeldSheet};
    const int count = HeldReferencesOf(renderer.tag);
    const int materials = HeldMaterialsOf(renderer.tag);
    // An array of sheets needs one slot per entry, while a single sheet covers the whole node and
    // needs none. Tag 0 therefore gets 0 slots, tag 2 gets max(2, 2) = 2, and tag 3 gets max(0, 1)
    // = 1.
    node.materialCount = std::max(count > 1 ? count : 0, materials);
    // The sheets get no AddRef here: SetCustomProperties takes one reference per entry, which the
    // tests confirm by counting base plus held. The material references below are taken by hand.
    RenderNode::SetCustomProperties(sheets, count, sideData, node);
    if (materials > 0)
    {
        // The array comes from the side allocator, so it is never freed on its own and lives with
        // the queue's other side data.
        node.materials = static_cast<RenderNodeMaterial*>(sideData.Allocate(sizeof(RenderNodeMaterial) * materials));
        for (int m = 0; m < materials; ++m)
        {
            // One reference per slot, to match the one that a reset drops for each slot.
            s_HeldMaterial->AddRef();
            node.materials[m] = {s_HeldMaterial, -1};
        }
    }
    if (renderer.tag % 4 == 0 || renderer.tag % 4 == 3)
        node.cleanupCallback = &LogCleanup;
}

// Every fourth renderer is handed to the main-thread list instead of being written, and the write
// index does not move for it. Its node is produced later by WriteHoldingNodeOnMainThread and so
// lands after all nodes written by jobs.
void WriteHoldingNodesInJob(RenderNodeJobOutput& output, const RendererSceneNode* const* nodes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto* renderer = static_cast<const JobWrittenRenderer*>(nodes[i]->renderer);
        if (renderer->tag % 4 == 3)
            output.mainThreadList->push_back(nodes[i]);
        else
            WriteHoldingNode(*renderer, *output.sideData, output.queue->GetNode(output.writeIndex++));
    }
}

// Writes at the index it is given and returns the next free one. It uses the queue's own side
// allocator, where the job version uses the one in its output.
int WriteHoldingNodeOnMainThread(RenderNodeQueue& queue, BaseRenderer& renderer, const RenderNodeParameters& parameters)
{
    WriteHoldingNode(static_cast<const JobWrittenRenderer&>(renderer), queue.GetSideData(), queue.GetNode(parameters.nodeIndex));
    return parameters.nodeIndex + 1;
}

// Keeps the game objects behind the test renderers so that TearDown can destroy them, and turns
// lists of renderers into the visible parts that node preparation reads.
class RenderNodeQueueFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyTestGameObject(object);
    }
    RenderTestRenderer* Make(const char* name)
    {
        RenderTestRenderer* renderer = CreateTestRendererObject(name);
        m_Objects.push_back(renderer->GetGameObjectPtr());
        return renderer;
    }
    // The renderer scene's nodes of the given renderers as the dynamic part of a cull.
    RenderNodeVisibleParts Visible(const std::vector<RenderTestRenderer*>& renderers)
    {
        // The returned parts point into m_Indices and into the scene's node array, so they hold
        // only until the next call to Visible or a change that moves the scene's nodes.
        m_Indices.clear();
        for (RenderTestRenderer* renderer : renderers)
            m_Indices.push_back(renderer->GetSceneHandle());
        RenderNodeVisibleParts parts;
        parts.nodes[1] = GetRendererScene().GetNodes();
        parts.indices[1] = m_Indices.data();
        parts.counts[1] = static_cast<int>(m_Indices.size());
        return parts;
    }

    std::vector<GameObject*> m_Objects;
    std::vector<int32_t> m_Indices;
};

TEST_F(RenderNodeQueueFixture, NothingVisibleLeavesTheQueueUnchanged)
{
    RenderNodeQueue queue(kMemRenderer);
    RenderNodeVisibleParts parts;
    EXPECT_EQ(PrepareRenderNodes(queue, parts), nullptr);
    // The result tells whether some visible entry ended up without a node. With no entries at all
    // there is nothing to miss, so it is false.
    EXPECT_FALSE(PrepareSceneRenderNodes(queue, parts));
    EXPECT_EQ(queue.GetNodeCount(), 0);
}

TEST_F(RenderNodeQueueFixture, NoRoomForTheVisibleNodesPreparesNothingAndIsReported)
{
    // Counts no memory can hold a node for (the second also overflows an int): refused before any entry is read.
    struct Case
    {
        int counts[2];
        const char* message;
    };
    // INT_MAX / 2 is 1073741823, and twice INT_MAX is 4294967294. Summed in a 32-bit int the
    // second total would wrap to -2, so the message also shows that the sum is formed in a wider
    // type.
    const Case cases[] = {
        {{INT_MAX / 2, 0}, "Out of memory for 1073741823 render nodes: the visible renderers are not drawn"},
        {{INT_MAX, INT_MAX}, "Out of memory for 4294967294 render nodes: the visible renderers are not drawn"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        RenderNodeQueue queue(kMemRenderer);
        RenderNodeVisibleParts parts;
        parts.counts[1] = c.counts[0];
        parts.counts[2] = c.counts[1];
        LogCapture log;
        EXPECT_EQ(PrepareRenderNodes(queue, parts), nullptr);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(queue.GetNodeCount(), 0);
    }
}

TEST_F(RenderNodeQueueFixture, VisibleRenderersOfASmallSceneBecomeNodesInCullOrder)
{
    RenderTestRenderer* a = Make("a");
    RenderTestRenderer* b = Make("b");
    // In the scene but not in the visible list: the node count of 2 below shows that preparation
    // follows the cull, not the scene's contents.
    RenderTestRenderer* hidden = Make("hidden");
    (void)hidden;
    a->GetGameObject().SetLayer(4);
    a->SetSortingOrder(3);
    static_cast<Transform*>(b->GetGameObject().FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(7, 0, 0));
    // Brings the scene nodes up to date with the layer, sorting order and position set above,
    // before preparation reads them.
    UpdateAllRenderers();

    RenderNodeQueue queue(kMemRenderer);
    // "b" is listed first although it was created second, so the node order has to come from the
    // list.
    EXPECT_FALSE(PrepareSceneRenderNodes(queue, Visible({b, a})));
    ASSERT_EQ(queue.GetNodeCount(), 2);
    const RenderNode& first = queue.GetNode(0);
    const RenderNode& second = queue.GetNode(1);
    EXPECT_EQ(first.instanceID, b->GetInstanceID());
    EXPECT_EQ(first.renderer, static_cast<BaseRenderer*>(b));
    // Element 12 is the x translation of a column-major matrix, here the 7 set on the transform.
    EXPECT_FLOAT_EQ(first.worldMatrix.m_Data[12], 7.0f);
    EXPECT_EQ(second.instanceID, a->GetInstanceID());
    EXPECT_EQ(second.layer, 4);
    // The low half, 0x8003, is the sorting order 3 on top of 0x8000.
    EXPECT_EQ(second.renderData.sortingKey, 0x80008003u);
    EXPECT_EQ(second.materialCount, 1);
    ASSERT_NE(second.materials, nullptr);
    // The empty slot draws with the default material: render queue -1.
    EXPECT_EQ(second.materials[0].customRenderQueue, -1);
    EXPECT_EQ(second.lightProbeProxyVolumeIndex, 0xFFFF);
    EXPECT_EQ(second.anchorProbeIndex, -1);
}

TEST_F(RenderNodeQueueFixture, MaterialSlotsCarryTheMaterialsQueueAndAHeldSharedRecord)
{
    RenderTestRenderer* renderer = Make("r");
    Material* material = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(material);
    material->Reset();
    material->AwakeAfterLoad(0);
    material->SetCustomRenderQueue(2450);
    // Two slots but only the first gets a material, so one node shows both a custom queue and the
    // -1 of an empty slot.
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(0, material);
    {
        RenderNodeQueue queue(kMemRenderer);
        PrepareSceneRenderNodes(queue, Visible({renderer}));
        ASSERT_EQ(queue.GetNodeCount(), 1);
        const RenderNode& node = queue.GetNode(0);
        ASSERT_EQ(node.materialCount, 2);
        EXPECT_EQ(node.materials[0].customRenderQueue, 2450);
        ASSERT_NE(node.materials[0].sharedMaterialData, nullptr);
        EXPECT_EQ(node.materials[0].sharedMaterialData, material->GetSharedMaterialData());
        // At least two: the material's own reference and the one the node holds. The queue's
        // destruction at the end of this block gives the node's back, which the exact count of 1
        // afterwards checks.
        EXPECT_GE(material->GetSharedMaterialData()->GetRefCount(), 2);
        EXPECT_EQ(node.materials[1].customRenderQueue, -1);
    }
    EXPECT_EQ(material->GetSharedMaterialData()->GetRefCount(), 1);
    // Empties the slots first so that the renderer no longer refers to the material when it is
    // destroyed.
    renderer->SetMaterialCount(0);
    DestroyObjectWithRules(material, true);
}

TEST_F(RenderNodeQueueFixture, SlotsWithoutTheirOwnSheetFallBackToTheRendererSheet)
{
    RenderTestRenderer* renderer = Make("r");
    renderer->SetMaterialCount(2);
    // Each sheet starts with the reference this test owns, and the test gives it up at the end.
    auto* own = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    auto* shared = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    renderer->SetPerMaterialProperties(0, own);
    renderer->SetCustomProperties(shared);
    {
        RenderNodeQueue queue(kMemRenderer);
        PrepareSceneRenderNodes(queue, Visible({renderer}));
        ASSERT_EQ(queue.GetNodeCount(), 1);
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(node.customPropertiesWord & 1u, 1u);
        EXPECT_EQ(node.GetCustomPropertiesForSlot(0), own);
        EXPECT_EQ(node.GetCustomPropertiesForSlot(1), shared);
        // Three holders: this test, the renderer and the node. The shared sheet also gets just one
        // reference from the node, since only slot 1 falls back to it.
        EXPECT_EQ(own->GetRefCount(), 3);
        EXPECT_EQ(shared->GetRefCount(), 3);
        // Drops the node's references while the queue itself stays alive, which brings both counts
        // from 3 to 2.
        queue.Reset(true);
        EXPECT_EQ(own->GetRefCount(), 2);
        EXPECT_EQ(shared->GetRefCount(), 2);
    }
    // The renderer lets go of both sheets here, so the two Release calls below give up the last
    // references.
    renderer->SetMaterialCount(0);
    renderer->SetCustomProperties(nullptr);
    own->Release();
    shared->Release();
}

TEST_F(RenderNodeQueueFixture, ANodePendingRemovalGetsNoNode)
{
    RenderTestRenderer* kept = Make("kept");
    RenderTestRenderer* leaving = Make("leaving");
    // Collected while both renderers are still enabled, so the list keeps the handle of the one
    // about to leave.
    RenderNodeVisibleParts parts = Visible({kept, leaving});
    RendererScene& scene = GetRendererScene();
    // While changes are deferred, disabling a renderer only marks its scene node for removal. The
    // node array stays in place, and the handles in the visible list still point at the right
    // entries.
    scene.BeginDeferredChanges();
    leaving->SetEnabled(false);
    RenderNodeQueue queue(kMemRenderer);
    // True because one of the two visible entries produced no node.
    EXPECT_TRUE(PrepareSceneRenderNodes(queue, parts));
    scene.EndDeferredChanges();
    scene.AfterCamera();
    ASSERT_EQ(queue.GetNodeCount(), 1);
    EXPECT_EQ(queue.GetNode(0).instanceID, kept->GetInstanceID());
}

TEST_F(RenderNodeQueueFixture, JobWrittenRangesAreCompactedInRangeOrder)
{
    // Registration is global to the renderer type, so the test clears it at the end. There is no
    // main-thread function because the job never defers a renderer.
    RegisterRenderNodeTypeFunctions(kRendererLine, nullptr, &WriteEvenNodesInJob);
    // Enough entries for several job ranges; odd tags leave gaps inside every range.
    constexpr int kCount = 700;
    TaggedRenderers tagged(kCount);
    RenderNodeVisibleParts parts;
    // The 700 entries are split over two parts that share one node array: part 0 lists tags 0 to
    // 299 and part 3 lists 300 to 699. The parts between them stay empty, and the result must
    // still run on without a break.
    parts.nodes[0] = tagged.nodes.data();
    parts.indices[0] = tagged.indices.data();
    parts.counts[0] = 300;
    parts.nodes[3] = tagged.nodes.data();
    parts.indices[3] = tagged.indices.data() + 300;
    parts.counts[3] = kCount - 300;
    RenderNodeQueue queue(kMemRenderer);
    EXPECT_TRUE(PrepareSceneRenderNodes(queue, parts));
    // Half of the tags are even, which gives 350 nodes, and node i must carry tag 2 * i. Node 150,
    // for example, has tag 300, the first one of part 3.
    ASSERT_EQ(queue.GetNodeCount(), kCount / 2);
    for (int i = 0; i < queue.GetNodeCount(); ++i)
        ASSERT_EQ(queue.GetNode(i).instanceID, 2 * i);
    RegisterRenderNodeTypeFunctions(kRendererLine, nullptr, nullptr);
}

TEST_F(RenderNodeQueueFixture, ResetRunsTheCallbacksAndReleasesOfJobAndMainThreadNodesInNodeOrder)
{
    RegisterRenderNodeTypeFunctions(kRendererLine, &WriteHoldingNodeOnMainThread, &WriteHoldingNodesInJob);
    s_HeldSheet = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    s_HeldMaterial = KORVA_NEW(SharedMaterialData, kMemMaterial)();
    // Taken after creation so that the expected counts do not depend on what a new object starts
    // with.
    const int base = s_HeldSheet->GetRefCount();
    const int materialBase = s_HeldMaterial->GetRefCount();
    // Enough entries for several job ranges, each with nodes of every kind.
    constexpr int kCount = 700;
    TaggedRenderers tagged(kCount);
    RenderNodeVisibleParts parts;
    parts.nodes[1] = tagged.nodes.data();
    parts.indices[1] = tagged.indices.data();
    parts.counts[1] = kCount;
    // Node order: the jobs' nodes in cull order, then the main thread's. Each node's callback runs before its own
    // references go and after those of every node before it.
    std::vector<int32_t> order;
    // The first pass collects the tags written by jobs, the second those left to the main thread.
    // Eight tags would give 0, 1, 2, 4, 5, 6, 3, 7.
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t tag = 0; tag < kCount; ++tag)
            if ((tag % 4 == 3) == (pass == 1))
                order.push_back(tag);
    int held = 0;
    int heldMaterials = 0;
    // Each group of four tags holds 1 + 0 + 2 + 1 = 4 sheet references and 3 material references,
    // so 175 groups hold 700 and 525.
    for (int32_t tag : order)
    {
        held += HeldReferencesOf(tag);
        heldMaterials += HeldMaterialsOf(tag);
    }
    std::vector<std::tuple<int32_t, int, int>> expectedLog;
    int remaining = held;
    int remainingMaterials = heldMaterials;
    // Replays the reset on paper. Tag 0 logs 700 sheets and 525 materials above the bases and then
    // drops one sheet; tag 1 holds nothing; tag 2 drops two of each without logging; so tag 4 logs
    // 697 and 523.
    for (int32_t tag : order)
    {
        if (tag % 4 == 0 || tag % 4 == 3)
            expectedLog.emplace_back(tag, base + remaining, materialBase + remainingMaterials);
        // Subtracted after the entry is logged, because a callback still sees its own node's
        // references.
        remaining -= HeldReferencesOf(tag);
        remainingMaterials -= HeldMaterialsOf(tag);
    }

    // The first frame ends with a reset that keeps the memory, the second with the queue's destruction.
    std::optional<RenderNodeQueue> queue(std::in_place, kMemRenderer);
    for (int frame = 0; frame < 2; ++frame)
    {
        // Both frames are compared with the same expected log, so entries of the first must not
        // remain for the second.
        s_CleanupLog.clear();
        EXPECT_FALSE(PrepareSceneRenderNodes(*queue, parts)); // a node for every renderer
        ASSERT_EQ(queue->GetNodeCount(), kCount);
        for (int i = 0; i < kCount; ++i)
            ASSERT_EQ(queue->GetNode(i).instanceID, order[i]);
        EXPECT_EQ(s_HeldSheet->GetRefCount(), base + held);
        EXPECT_EQ(s_HeldMaterial->GetRefCount(), materialBase + heldMaterials);
        if (frame == 0)
            queue->Reset(true);
        else
            queue.reset();
        EXPECT_EQ(s_CleanupLog, expectedLog) << "frame " << frame;
        EXPECT_EQ(s_HeldSheet->GetRefCount(), base) << "frame " << frame;
        EXPECT_EQ(s_HeldMaterial->GetRefCount(), materialBase) << "frame " << frame;
    }
    // The counts are back at their bases, so this gives up the test's own reference. The globals
    // are then cleared so that no later callback reads a released object.
    s_HeldSheet->Release();
    s_HeldSheet = nullptr;
    s_HeldMaterial->Release();
    s_HeldMaterial = nullptr;
    RegisterRenderNodeTypeFunctions(kRendererLine, nullptr, nullptr);
}

// The loop runs alone below its first 128 entries and in chunks of a few microseconds' work far above: either way the
// job-written nodes come in cull order, the main thread's after them, and a reset drops every reference they hold.
TEST_F(RenderNodeQueueFixture, NodesKeepCullOrderWithinOneCallAndAcrossManyChunks)
{
    RegisterRenderNodeTypeFunctions(kRendererLine, &WriteHoldingNodeOnMainThread, &WriteHoldingNodesInJob);
    s_HeldSheet = KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    s_HeldMaterial = KORVA_NEW(SharedMaterialData, kMemMaterial)();
    const int base = s_HeldSheet->GetRefCount();
    const int materialBase = s_HeldMaterial->GetRefCount();
    // 100 entries stay below the 128 of the single run, while 20000 are enough to be split into
    // many chunks.
    for (const int count : {100, 20000})
    {
        SCOPED_TRACE(count);
        TaggedRenderers tagged(count);
        RenderNodeVisibleParts parts;
        parts.nodes[1] = tagged.nodes.data();
        parts.indices[1] = tagged.indices.data();
        parts.counts[1] = count;
        std::vector<int32_t> order;
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t tag = 0; tag < count; ++tag)
                if ((tag % 4 == 3) == (pass == 1))
                    order.push_back(tag);

        RenderNodeQueue queue(kMemRenderer);
        EXPECT_FALSE(PrepareSceneRenderNodes(queue, parts));
        ASSERT_EQ(queue.GetNodeCount(), count);
        std::vector<int32_t> tags;
        for (int i = 0; i < count; ++i)
            tags.push_back(queue.GetNode(i).instanceID);
        // Whole vectors are compared in one step, so a wrong order is reported once and not for
        // each of up to 20000 nodes.
        EXPECT_EQ(tags, order);
        // Cleared right before the reset so that the log holds only the calls made by this queue.
        s_CleanupLog.clear();
        queue.Reset(true);
        // Tags with remainder 0 or 3 have a callback, which is half of them: 50 of 100 and 10000
        // of 20000.
        EXPECT_EQ(static_cast<int>(s_CleanupLog.size()), count / 2);
        // Checked while the queue is still alive, so it is the reset and not the destructor that
        // returned the references.
        EXPECT_EQ(s_HeldSheet->GetRefCount(), base);
        EXPECT_EQ(s_HeldMaterial->GetRefCount(), materialBase);
    }
    s_HeldSheet->Release();
    s_HeldSheet = nullptr;
    s_HeldMaterial->Release();
    s_HeldMaterial = nullptr;
    RegisterRenderNodeTypeFunctions(kRendererLine, nullptr, nullptr);
}

TEST_F(RenderNodeQueueFixture, ResettingOrDestroyingAQueueCallsEveryCleanupCallbackOnce)
{
    RenderTestRenderer* a = Make("a");
    RenderTestRenderer* b = Make("b");
    // The counter is global, so it starts from zero here whatever ran before.
    s_CleanupCalls = 0;
    {
        RenderNodeQueue queue(kMemRenderer);
        PrepareSceneRenderNodes(queue, Visible({a, b}));
        ASSERT_EQ(queue.GetNodeCount(), 2);
        // The callbacks are set by hand on finished nodes, since these renderers are prepared
        // without the functions other tests register.
        queue.GetNode(0).cleanupCallback = &CountCleanup;
        queue.GetNode(1).cleanupCallback = &CountCleanup;
        // Gives the queue a block of side memory beyond what its nodes use, so its destruction has
        // that to handle along with the callbacks.
        void* side = queue.AllocateSideData(40000);
        EXPECT_NE(side, nullptr);
    }
    // Read after the block has ended, because it is the queue's destructor that makes the two
    // calls.
    EXPECT_EQ(s_CleanupCalls, 2);
}
} // namespace

namespace
{
// A cull whose dynamic part shows exactly `renderers`, in that order.
void SetVisible(CullResults& results, const std::vector<RenderTestRenderer*>& renderers)
{
    RendererScene& scene = GetRendererScene();
    // The list refers to the scene's own arrays, so the scene must not change its nodes between
    // this call and the use of the results.
    results.parameters.renderers[1] = CullingRendererList{scene.GetBounds(), scene.GetNodes(), scene.GetNodeCount()};
    // Reserves room for exactly this many entries; the loop then raises the count with each handle
    // it stores.
    results.AllocateVisibleList(1, static_cast<int>(renderers.size()));
    for (RenderTestRenderer* renderer : renderers)
        results.visible[1].indices[results.visible[1].count++] = renderer->GetSceneHandle();
}
} // namespace

TEST_F(RenderNodeQueueFixture, ACameraRenderReusesTheNodeStorageOfTheLastFinishedOne)
{
    RenderTestRenderer* a = Make("a");
    RenderTestRenderer* b = Make("b");
    UpdateAllRenderers();
    // Removes a spare scene that an earlier test may have left, so the first request here starts
    // without one.
    DestroySpareSharedRendererScene();

    SharedRendererScene* first = nullptr;
    const RenderNode* firstNodes = nullptr;
    {
        CullResults results;
        SetVisible(results, {a, b});
        first = GetSharedRendererScene(results);
        ASSERT_EQ(first->visibleNodes.GetNodeCount(), 2);
        // Kept only for comparing addresses. The results are destroyed at the end of this block,
        // and the pointer is never read through afterwards.
        firstNodes = &first->visibleNodes.GetNode(0);
    }
    // The next render gets the same scene and node memory, emptied and filled with its own renderers.
    {
        CullResults results;
        SetVisible(results, {b});
        SharedRendererScene* second = GetSharedRendererScene(results);
        EXPECT_EQ(second, first);
        // Only the new results hold the reused scene; nothing is left over from its previous use.
        EXPECT_EQ(second->GetRefCount(), 1);
        ASSERT_EQ(second->visibleNodes.GetNodeCount(), 1);
        EXPECT_EQ(&second->visibleNodes.GetNode(0), firstNodes);
        EXPECT_EQ(second->visibleNodes.GetNode(0).instanceID, b->GetInstanceID());

        // A render while that scene is still held gets a scene of its own; of the two released, one is kept.
        second->AddRef();
        CullResults other;
        SetVisible(other, {a});
        SharedRendererScene* third = GetSharedRendererScene(other);
        EXPECT_NE(third, second);
        EXPECT_EQ(third->visibleNodes.GetNode(0).instanceID, a->GetInstanceID());
        // Gives back the extra reference only. The two results drop theirs at the end of the
        // block, "other" first because it was declared last.
        second->Release();
    }
    DestroySpareSharedRendererScene();
}

TEST_F(RenderNodeQueueFixture, TheSceneIsBuiltOnceAndOutlivesItsCullingResultsWhileHeld)
{
    RenderTestRenderer* a = Make("a");
    UpdateAllRenderers();
    SharedRendererScene* held = nullptr;
    {
        CullResults results;
        SetVisible(results, {a});
        held = GetSharedRendererScene(results);
        // Asking again with the same results returns the scene already built, and the count below
        // shows that its node was not added twice.
        EXPECT_EQ(GetSharedRendererScene(results), held);
        EXPECT_EQ(held->visibleNodes.GetNodeCount(), 1) << "the second request prepares nothing again";
        held->AddRef(); // a render-loop context
    }
    // The results are gone; the context's reference keeps the nodes.
    EXPECT_EQ(held->GetRefCount(), 1);
    ASSERT_EQ(held->visibleNodes.GetNodeCount(), 1);
    EXPECT_EQ(held->visibleNodes.GetNode(0).instanceID, a->GetInstanceID());
    // The last reference: the scene must not be used through this pointer from here on.
    held->Release();

    CullResults empty;
    SetVisible(empty, {});
    // An empty cull still yields a scene, not a null pointer, and it must show no nodes even if it
    // takes over storage that has just held one.
    EXPECT_EQ(GetSharedRendererScene(empty)->visibleNodes.GetNodeCount(), 0);
}
