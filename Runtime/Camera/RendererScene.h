// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The renderer scene: the one list of every renderer culling considers. A renderer's scene handle is the index of
// its node; the node, bounds and visibility arrays are parallel and culling reads them flat. While culling and
// rendering hold references into the arrays (the deferred-change counter is raised) additions and removals wait in
// pending lists and are applied between cameras. Static renderers (ordered by occlusion data) come first, dynamic
// ones after; without occlusion data every node is dynamic. Beside it, the renderer scene map keeps one renderer
// list per camera. Main thread only; culling jobs read the arrays while no change can happen.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

class BaseRenderer;

// Node flag bits.
enum RendererSceneNodeFlags : uint32_t
{
    kSceneNodeLODGroupIndexMask = 0x0FFFFFFF,
    kSceneNodeOnWillRenderObject = 1u << 28,
    kSceneNodeRemovalPending = 1u << 29,
    kSceneNodeCastShadowsShift = 30, // 2 bits: the renderer's shadow casting mode
};

inline constexpr uint64_t kDefaultSceneCullMask = 0x8000000000000000ull;

struct RendererSceneNode
{
    uint64_t sceneCullMask = kDefaultSceneCullMask; // the culling-scene handle of the renderer's root
    BaseRenderer* renderer = nullptr;               // null for placeholder nodes
    int32_t layer = 0;
    int32_t staticIndex = -1; // the object index in the occlusion data; -1 for dynamic nodes
    uint16_t lodManagerIndex = 0;
    uint8_t dynamicOccludee = 1; // bit 18 of the renderer flags
    uint8_t lodMask = 0;
    uint32_t reserved = 0;
    uint32_t flags = 0;

    int GetCastShadows() const { return static_cast<int>(flags >> kSceneNodeCastShadowsShift); }
    void SetCastShadows(uint32_t mode)
    {
        flags = (flags & ~(3u << kSceneNodeCastShadowsShift)) | ((mode & 3u) << kSceneNodeCastShadowsShift);
    }
};
static_assert(sizeof(RendererSceneNode) == 40);

// Visibility byte bits.
enum RendererVisibilityBits : uint8_t
{
    kVisibleThisFrame = 1 << 0,
    kVisibleLastFrame = 1 << 1,
    kBecameVisibleSent = 1 << 2,
};

// A node list that owns its renderers (the intermediate renderers, the per-camera lists).
class ObjectPointerArray
{
public:
    explicit ObjectPointerArray(MemLabelId label);
    /// Destroys the owned renderers.
    ~ObjectPointerArray();
    ObjectPointerArray(const ObjectPointerArray&) = delete;
    ObjectPointerArray& operator=(const ObjectPointerArray&) = delete;

    /// Takes ownership of `renderer` and appends its node and world bounds; while locked logs an error, and the
    /// renderer is destroyed and not drawn. Returns whether it was added.
    bool AddRenderer(BaseRenderer* renderer, uint64_t sceneCullMask);
    /// Destroys the renderers at and beyond `count`, then shrinks both arrays.
    void Resize(int count);
    int GetCount() const { return static_cast<int>(m_Nodes.size()); }
    const RendererSceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    void Lock() { ++m_LockCount; }
    void Unlock() { --m_LockCount; }

private:
    dynamic_array<RendererSceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    int32_t m_LockCount = 0;
};

class RendererScene
{
public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    /// Appends a node for the renderer and returns its handle; while changes are deferred, queues the renderer
    /// and returns -1 (the renderer re-adds itself when the changes are applied).
    int32_t AddRenderer(BaseRenderer* renderer, int32_t layer);
    /// Removes the node of `handle` (deferred while changes are deferred); returns the renderer, or null with the
    /// error "Invalid SceneHandle" for a handle out of range.
    BaseRenderer* RemoveRenderer(int32_t handle);
    /// Forgets a deferred addition of `renderer` (it was deactivated before the addition ran).
    void CancelPendingAddition(const BaseRenderer* renderer);

    void BeginDeferredChanges();
    void EndDeferredChanges();
    bool AreChangesDeferred() const { return m_DeferredChangeCount != 0; }
    /// Deferred additions (those without a pending removal of their node first), removals from the highest
    /// handle down, then the additions that followed a removal.
    void ApplyPendingChanges();
    /// Around each camera of a pass.
    void BeforeCamera();
    void AfterCamera();

    /// Sets bit 0 of the visibility bytes of the visible indices (part 0 static, part 1 dynamic, offset by the
    /// static count) and sends became-visible to the nodes newly seen this frame.
    void NotifyBecameVisible(const int32_t* staticVisible, int staticCount, const int32_t* dynamicVisible, int dynamicCount);
    /// Sends became-invisible to nodes seen last frame and not this one, shifts the frame bits and applies the
    /// pending changes.
    void NotifyBecameInvisible();
    /// Every node whose renderer was last moved in `frame` takes its world matrix as the previous one.
    void CatchUpPreviousTransforms(int32_t frame);

    int GetNodeCount() const { return static_cast<int>(m_Nodes.size()); }
    /// Occlusion data is not supported yet: every node is dynamic.
    int GetStaticRendererCount() const { return 0; }
    int GetDynamicRendererCount() const { return GetNodeCount() - GetStaticRendererCount(); }
    RendererSceneNode* GetNodes() { return m_Nodes.data(); }
    const RendererSceneNode* GetNodes() const { return m_Nodes.data(); }
    RendererSceneNode& GetNode(int32_t handle) { return m_Nodes[handle]; }
    AABB* GetBounds() { return m_Bounds.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    AABB& GetBounds(int32_t handle) { return m_Bounds[handle]; }
    uint8_t GetVisibility(int32_t handle) const { return m_Visibility[handle]; }
    int GetPendingAdditionCount() const { return static_cast<int>(m_PendingAdditions.size()); }
    int GetPendingRemovalCount() const { return static_cast<int>(m_PendingRemovals.size()); }

    ObjectPointerArray& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    /// Destroys the intermediate renderers (after presentation each frame).
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Resize(0); }

private:
    struct PendingAddition
    {
        BaseRenderer* renderer;
        uint8_t addWithoutRemoval;
    };
    void RemoveNow(int32_t handle);

    ObjectPointerArray m_IntermediateRenderers;
    dynamic_array<PendingAddition> m_PendingAdditions;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<RendererSceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    int32_t m_DeferredChangeCount = 0;
};

/// The scene, created on first use. Main thread.
RendererScene& GetRendererScene();
/// Destroys the scene (shutdown); the next GetRendererScene makes a new one.
void DestroyRendererScene();

// Per camera renderer lists (canvas batches of camera-space canvases), keyed by camera instance ID.
class RendererSceneMap
{
public:
    RendererSceneMap();
    ~RendererSceneMap();
    RendererSceneMap(const RendererSceneMap&) = delete;
    RendererSceneMap& operator=(const RendererSceneMap&) = delete;

    /// The camera's list, created empty when missing.
    ObjectPointerArray& GetOrCreate(int32_t cameraID);
    /// The camera's list or null.
    ObjectPointerArray* Find(int32_t cameraID);
    /// Empties the camera's list (destroying its renderers); nothing when it has none.
    void Clear(int32_t cameraID);
    void ClearAll();
    /// Destroys the camera's list and forgets the key.
    void Remove(int32_t cameraID);
    int GetListCount() const { return static_cast<int>(m_Lists.size()); }

private:
    core::hash_map<int32_t, ObjectPointerArray*> m_Lists;
};

/// The map, created on first use. Main thread.
RendererSceneMap& GetRendererSceneMap();
void DestroyRendererSceneMap();
