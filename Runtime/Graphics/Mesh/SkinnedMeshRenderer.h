// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// SkinnedMeshRenderer: the renderer of a mesh deformed by bones and blend shapes. It names its mesh, one bone
// transform per bind pose and a root bone; its bounds live in root-bone space (computed from the mesh's per-bone
// boxes) and its world frame is the root bone's position and rotation. Each frame the renderers that are visible
// or update while offscreen are skinned into a vertex buffer of their own, which replaces the mesh's first stream
// when drawn; a renderer that has just become visible is skinned when it is queued. The skinning runs on the CPU in
// the renderer's skin record (SkinMeshInfo), or, with the "gpuSkinning" player setting on a device that can, in the
// device from the renderer's pose buffer (blend shapes keep a renderer on the CPU). A renderer without bone
// transforms takes its bones from the skeleton of the Animator above it, computed in a job. Last frame's skinned
// vertices are kept for motion vectors. Main thread; the skin and bone-matrix jobs run on workers, each writing
// only its renderer's buffer or matrices, and are waited on before those change.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobFence.h"

class Animator;
class GfxBuffer;
class Mesh;
class Transform;
class RendererScene;
struct SkinMatrixJobData;
struct SkinMeshInfo;
struct SkinnedTransformJobData;
struct TransformAccess;
struct TransformHierarchy;

inline constexpr int kSkinnedMeshRendererClassID = 137;

// One prepared device skinning call: the mesh's source streams, the layout the device reads them with (bone
// indices and weights in the texture coordinate 1 and 2 slots) and the record handed to GfxDevice::SkinOnGPU. A
// compute call instead names the renderer's influence buffer and reads the pose, destination, counts and position
// channels from `data`.
struct SkinnedGPUSkinCall
{
    GfxBuffer* streams[4] = {};
    uint32_t strides[4] = {};
    GfxSkinOnGPUData data{};
    bool compute = false;
    GfxBuffer* influences = nullptr;
};

class SkinnedMeshRenderer : public Renderer
{
public:
    explicit SkinnedMeshRenderer(MemLabelId label);
    ~SkinnedMeshRenderer() override;
    const Type* GetType() const override { return TypeOf<SkinnedMeshRenderer>(); }

    /// Leaves the mesh's user list and deletes the skinned vertex buffers, then the renderer behaviour.
    void CleanupBeforeDestroy() override;
    /// The renderer behaviour, UpdateCachedMesh, the manager's record refreshed, the previous buffer dropped.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Quality 0, no offscreen updates, skinned motion vectors on, zero bounds (the dirty flag kept).
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// The renderer behaviour, then UnbindFromAnimator.
    void Deactivate(DeactivateKind kind) override;
    /// Requests skinning before the next draw; the manager's visible bit.
    void BecameVisible() override;
    void BecameInvisible() override;
    void OnEnterScene() override;
    void OnLeaveScene() override;
    /// No node without a mesh or when skinning fails (-1); a renderer asked to skin (or without a skinned buffer)
    /// is skinned first. The node draws the mesh with the skinned buffer as its first stream.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters) override;
    /// World matrix of the root bone's position and rotation, bounds from m_AABB (or, updating offscreen, from the
    /// bones). Reads only what the main thread prepared (PrepareForUpdate), so it may run in transform jobs.
    void ApplyTransformUpdate(const RendererUpdateJobHeader& header) override;

    // Fields.
    void SetMesh(Mesh* mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    /// Resolves m_Mesh; a change joins the new mesh's user list and asks for a transform update.
    void UpdateCachedMesh();
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetRootBone(Transform* root);
    bool HasRootBone() const { return m_RootBone.GetInstanceID() != 0; }
    /// The root bone when it is loaded and alive, else the renderer's own transform.
    Transform* GetActualRootBone() const;
    int GetBindposeCount() const;
    int32_t GetQuality() const { return m_Quality; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    /// Also the manager's update-offscreen and tracked bits.
    void SetUpdateWhenOffscreen(bool on);
    bool GetSkinnedMotionVectors() const { return m_SkinnedMotionVectors; }
    /// Off also drops the previous skinned buffer.
    void SetSkinnedMotionVectors(bool on);
    const AABB& GetLocalAABB() const { return m_AABB; }
    /// Bounds in root-bone space, kept until the mesh, bones or root bone change.
    void SetLocalAABB(const AABB& bounds);
    /// The bounds are computed again from the bones at the next update.
    void InvalidateBounds();
    bool IsAABBDirty() const { return m_DirtyAABB; }

    /// min(m_Quality, or the quality level's "blendWeights" when 0 and asked for, else 4; the mesh's
    /// BlendIndices dimension).
    int GetBonesPerVertex(bool useQualitySettings) const;
    /// 1 + the last channel (below both the weight count and the mesh's channel count) weighted above 0.0001.
    int GetActiveBlendShapeCount() const;
    float GetBlendShapeWeight(int index) const;
    /// Grows the weights to the mesh's channel count when needed; an index outside it logs "Array index (%d) is
    /// out of bounds (size=%d)" and changes nothing.
    void SetBlendShapeWeight(int index, float value);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    /// For each bind pose: its bone's local-to-world matrix (a missing bone gives the identity). False without a
    /// mesh.
    bool CalculateBoneWorldMatrices(Matrix4x4f* out, int count) const;
    /// The skin matrices: `rootInverse` times each bone world matrix times the bone's bind pose.
    bool CalculateSkinMatrices(const Matrix4x4f& rootInverse, Matrix4x4f* out, int count) const;
    /// The union of the mesh's per-bone boxes (in bone space) moved by `matrices`; bones that influence no vertex are skipped.
    /// False when the mesh's bone indices or per-bone boxes do not cover `count` bones (as prepared on the main
    /// thread: this reads only the mesh's caches).
    bool CalculateBoundsFromBoneMatrices(const Matrix4x4f* matrices, int count, AABB& out) const;
    /// The bounds in root-bone space from the current bone poses.
    bool CalculateRootLocalBounds(AABB& out) const;
    /// Main thread, before transform updates: the mesh's bone check and per-bone boxes, then m_AABB when dirty.
    void PrepareForUpdate();

    // Bones from an Animator skeleton: a renderer without bone transforms whose mesh has bind poses takes its bone
    // matrices from the nearest Animator above it (through the animation interface), matching the mesh's bone
    // name hashes to skeleton nodes.
    bool IsSkeletonDriven() const { return m_Bones.empty() && GetBindposeCount() > 0; }
    /// Without a mesh, or with a mesh that has bone indices.
    bool IsMeshSkinned() const;
    /// Binds to the first Animator on this game object or its parents. Errors: "Bones do not match bindpose." when
    /// the mesh's bone hashes do not match its bind poses. Without skeleton nodes for the bones the renderer stays
    /// bound with none (no skeleton matrices) until it is unbound. The Animator clearing its bindings (event 3) or
    /// being destroyed unbinds the renderer.
    void BindToAnimator();
    /// Waits for the bone-matrix job, forgets the Animator and its nodes, drops the manager's record.
    void UnbindFromAnimator();
    Animator* GetBoundAnimator() const { return m_BoundAnimator; }
    /// The bound Animator as a component (its game object and transform); null while unbound.
    Component* GetBoundAnimatorComponent() const { return m_BoundAnimatorComponent; }
    const dynamic_array<uint16_t>& GetSkeletonBoneIndices() const { return m_SkeletonBoneIndices; }
    uint16_t GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }
    /// Fills a skeleton job record for `count` bones (binding first when unbound); false when the renderer has
    /// no skeleton nodes or no skeleton job is installed. With bind poses the record holds a reference to them.
    /// The output is left to the caller.
    bool FillSkeletonJob(SkinMatrixJobData& record, int count, bool withBindPoses, bool unmultiplied, bool ownsRecord);
    /// The skin matrices into `out` (16-byte aligned, `count` of them). Skeleton-driven renderers: a job scheduled
    /// after the Animator's evaluation writes them; `outFence` and the renderer's bone-matrix fence name it.
    /// Otherwise computed here, `outFence` left empty. False when nothing is written.
    bool ScheduleBoneMatrices(JobFence& outFence, Matrix4x4f* out, int count);
    /// Waits for the last scheduled bone-matrix job.
    void SyncBoneMatrices();

    /// A skin record for this frame's CPU skinning (bone matrices, weights, blend shapes, source stream), or null
    /// ("Bone weights do not match bones." when the mesh's indices exceed its bind poses).
    SkinMeshInfo* PrepareSkinJob();
    /// The skin matrices of the current pose (root-bone inverse, bone world matrices, bind poses) into `out`.
    bool ComputeBoneMatrices(Matrix4x4f* out, int count) const;
    /// The skinned vertex buffer for the mesh's first stream: kept when its size, stride and writer (CPU or the
    /// device's skinning) still fit, else made again. Main thread, a graphics device present.
    GfxBuffer* EnsureSkinnedVertexBuffer(bool forGPU = false);
    GfxBuffer* GetSkinnedVertexBuffer() const { return m_Skinned.buffer; }
    /// Last frame's skinned vertices, kept for motion vectors; null before the second skinned frame or with
    /// skinned motion vectors off.
    GfxBuffer* GetPreviousSkinnedVertexBuffer() const { return m_PreviousSkinned.buffer; }
    /// With skinned motion vectors on: the skinned buffer becomes the previous one and the next skinning writes
    /// the other (once per frame, before the frame's skinning). Main thread.
    void SwapSkinnedVertexBuffers();
    GfxBuffer* GetGPUSkinPoseBuffer() const { return m_GPUSkinPoseBuffer; }
    /// The mesh has bind poses and bone indices, its first stream holds just the positions, normals and tangents
    /// the device writes, and no blend shape is active: the device may skin it.
    bool CanSkinOnGPU() const;
    /// Skins into the skinned vertex buffer now, on the device when GPU skinning is enabled and the renderer can,
    /// else on the CPU; false when nothing was skinned.
    bool SkinNow();
    /// Skins on the CPU into the skinned vertex buffer: a worker job deforms into the buffer's write area (after
    /// the bone-matrix job when there is one) and FinishPendingFill ends the write. False when no record could be
    /// made.
    bool SkinOnCPU();
    /// Waits for the CPU skinning job still writing the skinned buffer and ends the buffer write. Before the
    /// buffer is drawn, made again or swapped. Main thread.
    void FinishPendingFill();
    bool HasPendingFill() const { return m_PendingFill; }
    /// Has the device skin the mesh with `matrices` (bind-pose count of them) into the skinned vertex buffer;
    /// `lastInBatch` makes the device run every queued skinning job. False, with an error, when the device gives
    /// no pose buffer ("Failed to create GPU skin pose buffer!"); the next frame tries again.
    bool SkinOnGPU(const Matrix4x4f* matrices, int count, bool lastInBatch);
    /// SkinOnGPU up to the device call: buffers made, the pose uploaded, `out` filled. False (nothing queued) when
    /// the mesh cannot be skinned by the device now.
    bool PrepareSkinOnGPU(const Matrix4x4f* matrices, int count, SkinnedGPUSkinCall& out);
    /// The compute path of PrepareSkinOnGPU (the device's capability `hasComputeSkinning`): the pose buffer sized to
    /// the bones (remade under the same compute-buffer ID), the influence buffer, the pose uploaded.
    bool PrepareSkinOnCompute(const Matrix4x4f* matrices, int count, int bonesPerVertex, SkinnedGPUSkinCall& out);
    GfxBuffer* GetComputeSkinPoseBuffer() const { return m_ComputeSkinPoseBuffer; }
    /// Queues a prepared call on the device and counts it in the frame statistics.
    static void IssueSkinOnGPU(SkinnedGPUSkinCall& call, bool lastInBatch);
    bool IsSkinRequested() const { return m_SkinRequested; }

    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

private:
    void DeleteSkinnedBuffers();
    /// The manager's bone cache record is dropped (bones, root bone or mesh changed).
    void InvalidateBoneCache();

    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB = AABB::zero;
    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    bool m_SkinnedMotionVectors = true;
    bool m_DirtyAABB = true;
    bool m_SkinRequested = false;
    // A skinned vertex buffer and the description it was made with.
    struct SkinnedBuffer
    {
        GfxBuffer* buffer = nullptr;
        uint32_t size = 0;
        uint32_t stride = 0;
        bool forGPU = false;
    };
    static void DeleteSkinnedBuffer(SkinnedBuffer& buffer);
    SkinnedBuffer m_Skinned;                  // this frame's skinned vertices
    SkinnedBuffer m_PreviousSkinned;          // last frame's, with m_SkinnedMotionVectors
    GfxBuffer* m_GPUSkinPoseBuffer = nullptr; // the device's bone matrices of this renderer, made on first GPU skin
    // Compute skinning: the bone matrices (bone count x 64 bytes) and the mesh's influences for the bones per vertex
    // in use, copied when the mesh's weights, the count or the vertex count change.
    GfxBuffer* m_ComputeSkinPoseBuffer = nullptr;
    GfxBuffer* m_ComputeSkinInfluences = nullptr;
    uint32_t m_ComputeInfluencesVersion = 0;
    int m_ComputeInfluencesBones = 0;
    ListNode<Object> m_MeshUserNode;
    int32_t m_ManagerIndex = -1;
    JobFence m_BoneMatrixFence;  // the last skeleton bone-matrix job
    JobFence m_PendingFillFence; // the CPU skinning job writing m_Skinned
    bool m_PendingFill = false;  // m_Skinned's write is open until FinishPendingFill
    Animator* m_BoundAnimator = nullptr;
    Component* m_BoundAnimatorComponent = nullptr; // the same object, for its transform and event listeners
    dynamic_array<uint16_t> m_SkeletonBoneIndices;
    uint16_t m_RootSkeletonIndex = 0;
};

// A flattened copy of the part of a transform hierarchy that leads to one renderer's bones: slot 0 is the root
// bone's inverse (or the identity), slots 1.. are hierarchy nodes in parent-before-child order, so one forward pass
// over the hierarchy's local poses gives every bone matrix without touching Transform objects. A renderer whose
// bones are an Animator's skeleton has slot 0 alone, its common root being the Animator's node.
struct SkinnedBoneCacheRecord
{
    int32_t commonRoot = 0; // instance ID of the common root's game object (the bucket key)
    TransformHierarchy* hierarchy = nullptr;
    int32_t rendererNode = -1;
    int32_t commonRootNode = -1;
    bool anyBoneFound = false;
    dynamic_array<int32_t> parentSlot; // per slot the slot of its parent (0 for the top)
    dynamic_array<int32_t> node;       // per slot its hierarchy node (unused for slot 0)
    dynamic_array<int32_t> boneSlot;   // per bone the slot holding its matrix (0: missing bone)
};

// What the last full transform update of the skinned renderers did, for diagnostics.
struct SkinnedTransformUpdateStats
{
    bool jobBitSets = false; // some renderer was tracked, so the jobs marked what they refreshed
    uint32_t listed = 0;     // renderers without a valid record refreshed on the main thread from the jobs' list
    uint32_t pending = 0;    // tracked renderers the jobs did not reach, refreshed by the pending pass
};

// The skinned renderers in the renderer scene. Each has a slot with visible, update-offscreen, tracked and dirty
// bits and, while valid, a bone cache record. Records are chained in buckets by their common root; two
// hierarchy-change systems drop them when the hierarchy they copied changes shape: one watches each common root
// (shared by every record keyed by it), one each renderer's own node. A renderer without a valid record (bones
// in two hierarchies, bounds not computed yet) is served from its Transforms. Main thread.
class SkinnedMeshRendererManager
{
public:
    /// Registers the two hierarchy-change systems.
    SkinnedMeshRendererManager();
    /// Unregisters them, then frees every record.
    ~SkinnedMeshRendererManager();
    SkinnedMeshRendererManager(const SkinnedMeshRendererManager&) = delete;
    SkinnedMeshRendererManager& operator=(const SkinnedMeshRendererManager&) = delete;

    void AddRenderer(SkinnedMeshRenderer& renderer);
    void RemoveRenderer(SkinnedMeshRenderer& renderer);
    void SetVisible(SkinnedMeshRenderer& renderer, bool visible);
    bool IsVisible(const SkinnedMeshRenderer& renderer) const;
    /// Marks the slot dirty and drops its record (bones, root bone, mesh or bounds changed).
    void Invalidate(SkinnedMeshRenderer& renderer);
    /// Invalidate, and the update-offscreen and tracked bits taken again from the renderer.
    void RefreshRenderer(SkinnedMeshRenderer& renderer);
    /// A record for every dirty slot whose renderer's bounds are computed; slots that cannot have one stay dirty.
    void RebuildDirtyRecords();
    bool HasRecord(const SkinnedMeshRenderer& renderer) const;
    /// Root bone, visible or updating offscreen: refreshed every update.
    bool IsTracked(const SkinnedMeshRenderer& renderer) const;
    int GetRendererCount() const { return m_RendererCount; }
    int32_t GetRootSystem() const { return m_RootSystem; }
    int32_t GetRendererSystem() const { return m_RendererSystem; }

    /// The skinning matrices (`rootInverse` times bone world matrix times bind pose) from the record when the
    /// renderer has a valid one, else from its bone Transforms. False without a mesh or when no bone resolved.
    bool GetSkinMatrices(const SkinnedMeshRenderer& renderer, const Matrix4x4f& rootInverse, const Matrix4x4f* bindPoses,
                         Matrix4x4f* out, int count) const;
    /// The renderers that are visible or update while offscreen, in slot order.
    void SelectRenderersToSkin(dynamic_array<SkinnedMeshRenderer*>& out) const;
    /// Skins the renderers in two batches, keeping their order: those the device can skin (GPU skinning enabled
    /// and CanSkinOnGPU) first, the last of them running the device's queue, then the rest on the CPU. A renderer
    /// whose bone matrices or pose buffer cannot be had keeps its last skinned vertices.
    static void SkinRenderers(const dynamic_array<SkinnedMeshRenderer*>& renderers);
    /// The frame's step before transform updates: bounds and mesh caches prepared, dirty records rebuilt, the
    /// tracked renderers marked pending for the transform update, the selection skinned.
    void UpdateAllSkinnedMeshes();

    // The type's share of the renderer update manager's transform update (registered by the class). A full update
    // refreshes every changed renderer in the transform jobs, the renderers without a valid record on the main
    // thread afterwards, then every pending (tracked) renderer no job reached, grouped by hierarchy into at most 16
    // jobs. Begin and finish run on the main thread, the transform job on workers, several at once.
    RendererUpdateJobHeader* BeginTransformUpdate(RendererScene& scene);
    RendererUpdateJobHeader* BeginSingleTransformUpdate(RendererScene& scene, SkinnedMeshRenderer& renderer);
    void RunTransformJob(SkinnedTransformJobData& data, uint32_t jobIndex, const TransformAccess* accesses, uint32_t count) const;
    void FinishTransformUpdate(SkinnedTransformJobData* data);
    const SkinnedTransformUpdateStats& GetLastTransformUpdateStats() const { return m_LastTransformUpdate; }
    bool IsPending(const SkinnedMeshRenderer& renderer) const;

    // Hierarchy-change callbacks (through the global dispatch).
    void OnRendererNodesChanged(const TransformAccess* entries, uint32_t count);
    void OnRootNodesChanged(const TransformAccess* entries, uint32_t count);

private:
    bool IsValidSlot(int32_t slot) const;
    void UpdateTracked(int32_t slot);
    void BuildRecord(int32_t slot);
    void BuildSkeletonRecord(int32_t slot);
    void RegisterRecord(int32_t slot, SkinnedBoneCacheRecord* record);
    /// Unlinks the slot's record from its bucket and clears its interests; false when it has none.
    void DropRecord(int32_t slot);
    bool BucketHasKey(int32_t key, int32_t exceptSlot) const;
    void UnlinkFromBucket(int32_t slot);
    /// Refreshes the slots set in `work`: those without a valid record here, the others in jobs by hierarchy.
    /// Returns how many were refreshed.
    uint32_t UpdateTrackedRenderers(const dynamic_array<uint8_t>& work, const RendererUpdateJobHeader& header);

    static constexpr uint32_t kBucketCount = 1024;
    dynamic_array<SkinnedMeshRenderer*> m_Renderers; // null for a free slot
    dynamic_array<SkinnedBoneCacheRecord*> m_Records;
    dynamic_array<int32_t> m_NextInBucket;
    dynamic_array<uint8_t> m_Visible;
    dynamic_array<uint8_t> m_UpdateOffscreen;
    dynamic_array<uint8_t> m_Tracked;
    dynamic_array<uint8_t> m_Dirty;
    dynamic_array<uint8_t> m_Pending; // tracked slots waiting for this update's transform refresh
    dynamic_array<int32_t> m_FreeSlots;
    SkinnedTransformUpdateStats m_LastTransformUpdate;
    int32_t m_Buckets[kBucketCount];
    int m_RendererCount = 0;
    int32_t m_RendererSystem = -1;
    int32_t m_RootSystem = -1;
};

/// Created when the class initialises, destroyed at its clean-up; null outside.
SkinnedMeshRendererManager* GetSkinnedMeshRendererManagerPtr();

/// The player setting "gpuSkinning" is on and the graphics device can skin meshes itself. Main thread.
bool IsGPUSkinningEnabled();

/// The root bone name hash of the mesh of the SkinnedMeshRenderer on the Transform's GameObject; 0 without such a
/// renderer or mesh. The animation bindings' skinned-mesh lookup: the player installs it. Main thread.
uint32_t SkinnedMeshRootBoneNameHash(Transform& transform);

/// Registers SkinnedMeshRenderer (class ID 137). Part of RegisterMeshClasses; before the registry's numbering.
void RegisterSkinnedMeshRendererClass();
