// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RendererScene.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Holds the scene's renderers in parallel arrays of nodes, bounds and visibility bytes, indexed by
// scene handle, and keeps separate lists of owned renderers per camera ID. Additions and removals
// act at once unless a deferred section is open; then they queue until ApplyPendingChanges replays
// them. Finished culling arrives through OnSceneCullingFinished, which marks the visible nodes and
// sends the became-visible calls. NotifyBecameInvisible sends the opposite calls and ages the
// marks for the next frame. Both singletons are created on first use and freed by their destroy
// functions.
RendererScene* s_RendererScene = nullptr;
RendererSceneMap* s_RendererSceneMap = nullptr;

// Finished scene culling: the renderers of the static and dynamic parts that the camera sees.
void OnSceneCullingFinished(void* userData, CullResults& results)
{
    static_cast<RendererScene*>(userData)->NotifyBecameVisible(results.visible[0].indices, results.visible[0].count,
                                                               results.visible[1].indices, results.visible[1].count);
}

RendererSceneNode MakeNode(BaseRenderer* renderer, int32_t layer)
{
    RendererSceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    // A null renderer is accepted and leaves the flag-derived fields as the node's defaults.
    if (renderer != nullptr)
    {
        const uint32_t flags = renderer->GetRendererFlags();
        node.dynamicOccludee = static_cast<uint8_t>((flags >> kRendererFlagDynamicOccludeeShift) & 1u);
        node.SetCastShadows(flags >> kRendererFlagCastShadowsShift);
    }
    return node;
}
} // namespace

ObjectPointerArray::ObjectPointerArray(MemLabelId label) : m_Nodes(label), m_Bounds(label) {}

ObjectPointerArray::~ObjectPointerArray()
{
    Resize(0);
}

bool ObjectPointerArray::AddRenderer(BaseRenderer* renderer, uint64_t sceneCullMask)
{
    if (m_LockCount != 0)
    {
        KORVA_ERROR("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as "
                    "OnPreRender, called Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier "
                    "in the frame, to in OnPreCull, for example.");
        // The array owns what it is given: a renderer it cannot take is not drawn and must not leak.
        delete renderer;
        // After false the renderer is already deleted, so the caller must drop its pointer.
        return false;
    }
    // The renderer must not be null here: its layer and bounds are read without a test.
    RendererSceneNode node = MakeNode(renderer, renderer->GetLayer());
    node.sceneCullMask = sceneCullMask;
    m_Nodes.push_back(node);
    m_Bounds.push_back(renderer->GetWorldBoundsRaw());
    return true;
}

// Only shrinks; a count at or above the current one changes nothing. Resizing five renderers to 2
// deletes those at 2, 3 and 4, which must happen before the nodes holding their pointers are cut
// off.
void ObjectPointerArray::Resize(int count)
{
    const int current = GetCount();
    if (count >= current)
        return;
    for (int i = count; i < current; ++i)
        delete m_Nodes[i].renderer;
    m_Nodes.resize_uninitialized(count);
    m_Bounds.resize_uninitialized(count);
}

RendererScene::RendererScene()
    : m_IntermediateRenderers(kMemRenderer), m_PendingAdditions(kMemRenderer), m_PendingRemovals(kMemRenderer),
      m_Nodes(kMemRenderer), m_Bounds(kMemRenderer), m_Visibility(kMemRenderer)
{
    EngineCallbacks::Get().sceneCullingFinished.Register(nullptr, &OnSceneCullingFinished, this);
}

RendererScene::~RendererScene()
{
    // Needs the same function and user data as the registration, so that later culling cannot call
    // into a destroyed scene.
    EngineCallbacks::Get().sceneCullingFinished.Unregister(&OnSceneCullingFinished, this);
    m_IntermediateRenderers.Resize(0);
}

int32_t RendererScene::AddRenderer(BaseRenderer* renderer, int32_t layer)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (m_DeferredChangeCount == 0)
    {
        m_Nodes.push_back(MakeNode(renderer, layer));
        // The bounds are not read from the renderer here; the slot is only added to keep the three
        // arrays the same length.
        m_Bounds.push_back(AABB::zero);
        m_Visibility.push_back(0);
        return static_cast<int32_t>(m_Nodes.size()) - 1;
    }
    // One entry per renderer: adding the same renderer again while changes are deferred reuses its
    // entry.
    PendingAddition* entry = nullptr;
    for (PendingAddition& pending : m_PendingAdditions)
        if (pending.renderer == renderer)
            entry = &pending;
    if (entry == nullptr)
        entry = &m_PendingAdditions.emplace_back(PendingAddition{renderer, 1});
    entry->addWithoutRemoval = 1;
    // A renderer whose node is still waiting to be removed must be added after that removal.
    for (int32_t handle : m_PendingRemovals)
        if (handle >= 0 && handle < GetNodeCount() && m_Nodes[handle].renderer == renderer)
            entry->addWithoutRemoval = 0;
    // No handle exists yet; the renderer enters the arrays when ApplyPendingChanges calls its
    // ReAddToScene.
    return -1;
}

BaseRenderer* RendererScene::RemoveRenderer(int32_t handle)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (handle < 0 || handle >= GetNodeCount())
    {
        KORVA_ERROR("Invalid SceneHandle");
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[handle].renderer;
    if (m_DeferredChangeCount != 0)
    {
        // Removing also cancels a queued addition. The emptied entry stays in the list and is
        // skipped when changes are applied.
        for (PendingAddition& pending : m_PendingAdditions)
            if (pending.renderer == renderer)
                pending.renderer = nullptr;
        m_Nodes[handle].flags |= kSceneNodeRemovalPending;
        // A handle is queued once. Applied twice, the second removal would hit whichever node had
        // been moved into the freed slot.
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return renderer;
    }
    RemoveNow(handle);
    return renderer;
}

void RendererScene::RemoveNow(int32_t handle)
{
    if (handle < GetStaticRendererCount())
    {
        // Static nodes keep their place: their order follows the occlusion data.
        m_Visibility[handle] = 0;
        // The slot stays in the arrays without a renderer, so walks over the nodes must test for
        // null.
        m_Nodes[handle].renderer = nullptr;
        return;
    }
    const int32_t last = GetNodeCount() - 1;
    if (handle != last)
    {
        // The last node fills the gap, which avoids shifting the rest but changes their order.
        // With ten nodes, removing handle 4 moves node 9 to slot 4, and its renderer must learn
        // the new handle, since 9 is then out of range.
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last];
        if (m_Nodes[handle].renderer != nullptr)
            m_Nodes[handle].renderer->SetSceneHandle(handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

// Needed before a renderer with a queued addition is destroyed; otherwise ApplyPendingChanges
// would call through a dangling pointer.
void RendererScene::CancelPendingAddition(const BaseRenderer* renderer)
{
    for (PendingAddition& pending : m_PendingAdditions)
        if (pending.renderer == renderer)
            pending.renderer = nullptr;
}

void RendererScene::BeginDeferredChanges()
{
    KORVA_ASSERT_MAIN_THREAD();
    ++m_DeferredChangeCount;
    m_IntermediateRenderers.Lock();
}

void RendererScene::EndDeferredChanges()
{
    KORVA_ASSERT_MAIN_THREAD();
    KORVA_ASSERT(m_DeferredChangeCount > 0, "unbalanced EndDeferredChanges");
    // Sections nest by count. Closing the last one applies nothing by itself; the queued changes
    // wait for the next ApplyPendingChanges.
    --m_DeferredChangeCount;
    m_IntermediateRenderers.Unlock();
}

void RendererScene::ApplyPendingChanges()
{
    KORVA_ASSERT_MAIN_THREAD();
    if (m_DeferredChangeCount != 0)
        return;
    // Additions re-enter AddRenderer through the renderers; work on a copy so they cannot disturb the walk.
    dynamic_array<PendingAddition> additions(kMemTempAlloc);
    additions.swap(m_PendingAdditions);
    // Additions that do not wait for a removal come first. They append at the end, so the handles
    // queued for removal still name the same nodes.
    for (const PendingAddition& pending : additions)
        if (pending.addWithoutRemoval != 0 && pending.renderer != nullptr)
            pending.renderer->ReAddToScene();
    // Removal runs from the highest handle down, because each one may move the last node into the
    // gap. With ten nodes and handles 3 and 9 queued, 9 is popped first and node 8 then fills slot
    // 3. In ascending order node 9 would move to slot 3, handle 9 would be out of range, and that
    // node would survive.
    std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
    for (size_t i = m_PendingRemovals.size(); i-- > 0;)
    {
        const int32_t handle = m_PendingRemovals[i];
        if (handle >= 0 && handle < GetNodeCount())
            RemoveNow(handle);
    }
    m_PendingRemovals.clear();
    for (const PendingAddition& pending : additions)
        if (pending.addWithoutRemoval == 0 && pending.renderer != nullptr)
            pending.renderer->ReAddToScene();
}

void RendererScene::BeforeCamera()
{
    ApplyPendingChanges();
}

void RendererScene::AfterCamera()
{
    ApplyPendingChanges();
}

void RendererScene::NotifyBecameVisible(const int32_t* staticVisible, int staticCount, const int32_t* dynamicVisible,
                                        int dynamicCount)
{
    // Static indices are node indices already, while dynamic ones count from the first dynamic
    // node: with 100 static nodes, dynamic index 5 is node 105. Indices outside the node array are
    // skipped.
    const int32_t staticOffset = GetStaticRendererCount();
    const int32_t nodeCount = GetNodeCount();
    for (int i = 0; i < staticCount; ++i)
        if (staticVisible[i] >= 0 && staticVisible[i] < nodeCount)
            m_Visibility[staticVisible[i]] |= kVisibleThisFrame;
    for (int i = 0; i < dynamicCount; ++i)
    {
        const int32_t index = dynamicVisible[i] + staticOffset;
        if (index >= 0 && index < nodeCount)
            m_Visibility[index] |= kVisibleThisFrame;
    }
    // The calls below may add or remove renderers. Deferring those changes keeps the node count
    // and the order fixed during the loop.
    BeginDeferredChanges();
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        // Equality, not a bit test: a node already notified this frame carries the sent bit, and
        // one seen last frame carries the aged bit, so neither is notified again when another
        // camera sees it.
        if (m_Visibility[i] != kVisibleThisFrame || m_Nodes[i].renderer == nullptr)
            continue;
        m_Nodes[i].renderer->RendererBecameVisible();
        m_Visibility[i] |= kBecameVisibleSent;
    }
    EndDeferredChanges();
}

void RendererScene::NotifyBecameInvisible()
{
    BeginDeferredChanges();
    const int32_t nodeCount = GetNodeCount();
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        // Only the last-frame mark is left, so the renderer was seen in the previous frame and by
        // no camera since.
        if (m_Visibility[i] == kVisibleLastFrame && m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->RendererBecameInvisible();
        // This frame's mark becomes last frame's and the other bits drop out. A node seen in frame
        // 1 and not in frame 2 is aged once, gets its invisible call on the second pass and ends
        // at 0. Running this twice in a frame would send that call too early.
        m_Visibility[i] = static_cast<uint8_t>((m_Visibility[i] & kVisibleThisFrame) << 1);
    }
    EndDeferredChanges();
    // Has to follow EndDeferredChanges, as it returns without effect while a section is open.
    ApplyPendingChanges();
}

void RendererScene::CatchUpPreviousTransforms(int32_t frame)
{
    // Commits only renderers whose previous matrix is stamped with exactly this frame; the others
    // keep theirs.
    for (RendererSceneNode& node : m_Nodes)
        if (node.renderer != nullptr && node.renderer->GetPreviousMatrixFrame() == frame)
            node.renderer->CommitPreviousMatrix();
}

RendererScene& GetRendererScene()
{
    // Created on the main thread only (every caller is there), so no lock guards the creation.
    if (s_RendererScene == nullptr)
        s_RendererScene = KORVA_NEW(RendererScene, kMemRenderer)();
    return *s_RendererScene;
}

void DestroyRendererScene()
{
    KORVA_DELETE(s_RendererScene, kMemRenderer);
    // The null lets a later GetRendererScene create a new scene instead of returning the freed
    // one.
    s_RendererScene = nullptr;
}

RendererSceneMap::RendererSceneMap() : m_Lists(kMemRenderer) {}

RendererSceneMap::~RendererSceneMap()
{
    // The map owns its lists, and deleting a list also deletes the renderers in it.
    for (auto& entry : m_Lists)
        KORVA_DELETE(entry.second, kMemRenderer);
}

// Each list is its own heap object, so the returned reference survives later insertions and ends
// only when the camera's entry is removed or the map destroyed.
ObjectPointerArray& RendererSceneMap::GetOrCreate(int32_t cameraID)
{
    auto found = m_Lists.find(cameraID);
    if (found != m_Lists.end())
        return *found->second;
    ObjectPointerArray* list = KORVA_NEW(ObjectPointerArray, kMemRenderer)(kMemRenderer);
    m_Lists.insert(cameraID, list);
    return *list;
}

ObjectPointerArray* RendererSceneMap::Find(int32_t cameraID)
{
    auto found = m_Lists.find(cameraID);
    return found != m_Lists.end() ? found->second : nullptr;
}

// Deletes the camera's renderers but keeps its list, so references to the list stay valid. A
// camera without a list gets none.
void RendererSceneMap::Clear(int32_t cameraID)
{
    if (ObjectPointerArray* list = Find(cameraID))
        list->Resize(0);
}

void RendererSceneMap::ClearAll()
{
    for (auto& entry : m_Lists)
        entry.second->Resize(0);
}

void RendererSceneMap::Remove(int32_t cameraID)
{
    auto found = m_Lists.find(cameraID);
    if (found == m_Lists.end())
        return;
    // Deleted before the erase, since the list pointer is read through the iterator that the erase
    // invalidates.
    KORVA_DELETE(found->second, kMemRenderer);
    m_Lists.erase(found);
}

RendererSceneMap& GetRendererSceneMap()
{
    if (s_RendererSceneMap == nullptr)
        s_RendererSceneMap = KORVA_NEW(RendererSceneMap, kMemRenderer)();
    return *s_RendererSceneMap;
}

void DestroyRendererSceneMap()
{
    KORVA_DELETE(s_RendererSceneMap, kMemRenderer);
    s_RendererSceneMap = nullptr;
}
