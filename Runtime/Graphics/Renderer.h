// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The abstract component base of every renderer that draws a game object (class ID 25). It holds the material
// slots, static batching information, sorting data, probe and lightmap settings, and decides when the renderer
// joins the renderer scene: while enabled, renderable and on an active game object. Renderer kinds derive from it
// and register their type with the renderer update manager and the render-node functions. Main thread; custom
// property sheets are shared with render jobs (their reference counts are atomic).
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Utilities/DynamicArray.h"

class GameObject;
class Material;
class RendererScene;
class Transform;
class ShaderPropertySheet;
struct RendererUpdateJobHeader;
struct TransformAccess;
struct RenderNode;
struct RenderNodeJobOutput;
class RenderNodeSideAllocator;

inline constexpr int kRendererClassID = 25;

class MessageDescriptor;
/// Sent to the renderer's game object when the first camera starts seeing it / the last stops; no parameter.
extern MessageDescriptor kOnBecameVisible;
extern MessageDescriptor kOnBecameInvisible;
/// Sent per camera to the game objects of the renderers it culls; tracked in the supported-messages mask.
extern MessageDescriptor kOnWillRenderObject;
/// Event codes the renderer's event listeners receive.
inline constexpr int kRendererEventBecameVisible = 0;
inline constexpr int kRendererEventBecameInvisible = 1;

class Renderer : public Component, public BaseRenderer
{
public:
    Renderer(RendererType type, MemLabelId label);
    /// A renderer of unknown type; the class is abstract, so only the type system's factory form has this shape.
    explicit Renderer(MemLabelId label) : Renderer(kRendererUnknown, label) {}
    /// Releases the renderer-wide and per-material property sheets.
    ~Renderer() override;
    const Type* GetType() const override { return TypeOf<Renderer>(); }

    /// Leaves the LOD group (when LOD groups exist) and the renderer scene.
    void CleanupBeforeDestroy() override;
    /// Joins the renderer scene when enabled, renderable and active; refreshes the sorting key and node flags.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Clamps the static batch's submesh count to the material count.
    void CheckConsistency() override;
    /// A renderer added from code starts with one empty material slot.
    void PostReset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void Deactivate(DeactivateKind kind) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    /// Stores the flag and joins or leaves the renderer scene accordingly.
    void SetEnabled(bool enabled) override;
    /// Keeps the scene node's OnWillRenderObject bit equal to the game object's interest in that message.
    void OnSupportedMessagesChanged(uint32_t mask) override;

    /// Sets the visible flag (a camera sees the renderer), tells the event listeners (event 0), then sends
    /// "OnBecameVisible" to the game object. Kinds add their own steps.
    virtual void BecameVisible();
    /// Clears the visible flag, sends "OnBecameInvisible" to the game object, then tells the listeners (event 1).
    virtual void BecameInvisible();
    /// Entered / left the renderer scene (probe anchors register here when probes exist).
    virtual void OnEnterScene() {}
    virtual void OnLeaveScene() {}
    /// Stores the second switch renderer kinds use (nothing to draw) and updates scene membership.
    void SetRenderable(bool renderable);
    bool IsRenderable() const { return m_Renderable; }
    /// (sorting layer value + 0x8000) << 16 | (sorting order + 0x8000), in 32-bit arithmetic.
    virtual void UpdateSortingKey();

    // BaseRenderer.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters) override;
    /// The renderer part of AddAsRenderNode from a preparation job, into `node` with side data from the job's
    /// range; false, with nothing held, when part of it needs the main thread (a probe anchor, a light probe walk,
    /// a material that is not loaded or not ready, more per-material sheets than the stack holds). Preparation
    /// jobs, while the main thread waits for them; the renderer is only read.
    bool WriteRenderNodeInJob(const RenderNodeJobOutput& output, RenderNode& node, float lodFade) const;
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    int32_t GetMaterialID(int index) const override { return m_Materials[index].GetInstanceID(); }
    void SetSceneHandle(int32_t handle) override { m_SceneHandle = handle; }
    void ReAddToScene() override { RefreshSceneNodeFlags(); }
    void RendererBecameVisible() override { BecameVisible(); }
    void RendererBecameInvisible() override { BecameInvisible(); }
    int32_t GetPreviousMatrixFrame() const override { return m_PreviousMatrixFrame; }
    int32_t GetRendererInstanceID() const override { return GetInstanceID(); }

    // Materials.
    PPtr<Material> GetMaterial(int index) const { return m_Materials[index]; }
    void SetMaterial(int index, Material* material);
    /// Stores a material by instance ID (animation curves), without resolving it; ignored past the slots.
    void SetMaterialReference(int index, InstanceID material);
    /// Resizes the material slots (new ones empty), trims the per-material sheets and the static batch count.
    void SetMaterialCount(int count);
    /// The sheet of material slot `index`; null when none.
    ShaderPropertySheet* GetPerMaterialProperties(int index) const;
    /// Stores `sheet` (a reference taken) for material slot `index`, growing the per-material array to the
    /// material count.
    void SetPerMaterialProperties(int index, ShaderPropertySheet* sheet);

    // Static batching, sorting, flags.
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void ClearStaticBatchInfo();
    void SetStaticBatchRoot(Transform* root);
    /// The bounds in local space that the transform update takes.
    AABB GetLocalBounds() const { return GetLocalBoundsForUpdate(); }
    int32_t GetSortingLayerID() const { return m_SortingLayerID; }
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingLayer(int32_t uniqueID, int16_t value);
    void SetSortingOrder(int16_t order);
    int GetCastShadows() const { return static_cast<int>((GetRendererFlags() >> kRendererFlagCastShadowsShift) & 3u); }
    void SetCastShadows(int mode);
    bool GetReceiveShadows() const { return ((GetRendererFlags() >> kRendererFlagReceiveShadowsShift) & 1u) != 0; }
    bool IsVisibleInScene() const { return (GetRendererFlags() & kRendererFlagVisible) != 0; }
    int GetLightProbeUsage() const { return static_cast<int>((GetRendererFlags() >> kRendererFlagLightProbeUsageShift) & 7u); }
    int GetReflectionProbeUsage() const
    {
        return static_cast<int>((GetRendererFlags() >> kRendererFlagReflectionProbeUsageShift) & 3u);
    }

    // Scene membership and transform information.
    int32_t GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    /// Joins or leaves the renderer scene so that it is in exactly while it should be.
    void UpdateSceneMembership();
    void AddToScene();
    void RemoveFromScene();
    /// Membership, sorting key, then the node's cast-shadows and dynamic-occludee fields.
    void RefreshSceneNodeFlags();
    /// The node's OnWillRenderObject bit from the supported-messages mask `mask`; nothing outside the scene.
    void UpdateWillRenderObjectFlag(uint32_t mask);
    /// The node's LOD fields from the renderer's LOD group membership (group 0 and mask 0 outside any group).
    void UpdateLODInfoInScene();
    /// Membership in record `groupIndex` of the LOD manager with bit i of `lodMask` set for each LOD i that lists
    /// the renderer; group 0 leaves every group. What a LOD group hands its renderers; the scene node follows.
    void SetLODGroupMembership(uint32_t groupIndex, uint8_t lodMask);
    uint32_t GetLODGroupIndex() const { return m_LODGroupIndex; }
    uint8_t GetLODMask() const { return m_LODMask; }
    /// The transform whose position light and reflection probes are sampled at instead of the bounds' centre;
    /// a renderer in the scene moves its registration with the probe anchor manager along.
    void SetProbeAnchor(Transform* anchor);
    /// The light probe cell found for the renderer's last render node: the next walk starts there.
    int32_t GetLightProbeTetrahedronHint() const { return m_LightProbeTetrahedronHint; }
    /// Marks the transform changed for the type's update when in the scene.
    void RequestTransformInfoUpdate();
    /// The static batch root's transform (or the identity transform) when statically batched, else the own one.
    Transform* GetTransformForRendering() const;
    Matrix4x4f GetRenderingLocalToWorldMatrix() const;
    /// World bounds, brought up to date first.
    const AABB& GetWorldAABB();
    /// Brings world and previous matrices, transform type and bounds up to date.
    void UpdateTransformInfo();

    /// What a type's transform job does for one renderer: world matrix and transform type from the rendering
    /// transform, the previous matrix by the motion-vector frame rule, bounds from GetLocalBoundsForUpdate, and
    /// the scene's bounds entry. Worker jobs, for renderers of their own transforms only. Kinds whose world frame
    /// is not their own transform (skinned renderers follow their root bone) replace it.
    virtual void ApplyTransformUpdate(const RendererUpdateJobHeader& header);
    /// The generic transform job: every renderer of the job's type on the game objects of the given transforms.
    static void DefaultTransformJob(RendererUpdateJobHeader* data, uint32_t jobIndex, const TransformAccess* accesses,
                                    const uint64_t* changeMasks, uint32_t count);
    /// Job data for the generic job (the header alone), its single-renderer form and its end.
    static RendererUpdateJobHeader* DefaultBeginAll(RendererScene& scene, int flags);
    static RendererUpdateJobHeader* DefaultBeginOne(RendererScene& scene, Renderer& renderer, int flags);
    static void DefaultEnd(RendererUpdateJobHeader* data, int flags);

    /// The renderer's slot in the texture streaming manager (-1 when not registered).
    int32_t& TextureStreamingIndex() { return m_TextureStreamingIndex; }

    /// The hidden game object "InternalIdentityTransform"'s transform; null outside class start-up..clean-up.
    static Transform* GetIdentityTransform();

protected:
    /// The end of every transform update: the previous matrix by the motion-vector frame rule, the transform
    /// information, and the scene's bounds entry.
    void CommitTransformUpdate(const RendererUpdateJobHeader& header, const Matrix4x4f& world, int32_t transformType,
                               const AABB& localBounds, const AABB& worldBounds);
    /// The bounds in the renderer's local space that the transform update uses; kinds supply their mesh's.
    virtual AABB GetLocalBoundsForUpdate() const { return m_LocalBounds; }

private:
    void ReleasePerMaterialProperties(int from);
    /// The node's custom properties: one entry per material slot with per-material sheets (the renderer-wide sheet
    /// where a slot has none), else the renderer-wide sheet; a reference on each.
    void SetNodeCustomProperties(RenderNodeSideAllocator& sideData, RenderNode& node) const;
    bool NeedsMainThreadForRenderNode(const RenderNodeJobOutput& output) const;
    /// Node preparation's probe data: the probe bounds and anchor probe from the anchor manager, and for light
    /// probe usages 1 and 2 the active probes' cell containing the anchor position (else the centre of the
    /// bounds), walked from the cell found last time, which is kept for the next frame (-1 without cells).
    void UpdateLightProbeSample(RenderNode& node);

    dynamic_array<PPtr<Material>> m_Materials;
    int32_t m_SceneHandle = -1;
    dynamic_array<ShaderPropertySheet*> m_PerMaterialProperties;
    PPtr<Transform> m_StaticBatchRoot;
    int32_t m_LightProbeTetrahedronHint = -1;
    PPtr<Transform> m_ProbeAnchor;
    PPtr<Transform> m_PreviousProbeAnchor;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    void* m_LODGroup = nullptr; // set by LOD groups, which this system does not register
    uint32_t m_LODGroupIndex = 0;
    uint8_t m_LODMask = 0;
    int32_t m_TextureStreamingIndex = -1;
    bool m_Enabled = true;
    bool m_Renderable = true;
    int32_t m_PreviousMatrixFrame = -1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
};

/// Registers Renderer (25, abstract) with the type registry. Main thread, before the registry's numbering.
void RegisterRendererClass();

/// The local bounds of the game object's renderer when they are not empty (a renderer without a mesh has none),
/// and whether it draws a statically combined mesh; false without such a renderer. What colliders added from code
/// fit themselves to. Main thread.
bool GetRendererBoundsForColliders(const GameObject& gameObject, AABB& outLocalBounds, bool& outStaticallyCombined);
