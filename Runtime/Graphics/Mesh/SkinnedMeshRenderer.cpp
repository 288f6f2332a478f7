// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/BlendshapePropertyBinding.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererInternal.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/AnimationInterface.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Utilities/CRC32.h"

// Deforms a mesh by bones and blend shapes into a vertex buffer owned by the renderer, then draws
// from that buffer. AddAsRenderNode ties the steps together: it skins when needed, closes any open
// buffer write and puts the result in place of the mesh's first stream. SkinNow picks device
// skinning or a CPU job, and both take their pose from ScheduleBoneMatrices, which reads bone
// transforms or an Animator's skeleton. Setters only mark the bounds dirty and drop cached bones;
// PrepareForUpdate and ApplyTransformUpdate do the work later. Two fences guard running jobs, one
// for bone matrices and one for the vertex fill.
SkinnedMeshRendererManager* s_SkinnedMeshRendererManager = nullptr;

namespace
{
constexpr float kSkinnedBlendShapeActiveWeight = 0.0001f;

void HandleSkinnedMeshChanged(Component* receiver, int, MessageData&)
{
    // New geometry: the bounds are computed again from the new per-bone boxes.
    static_cast<SkinnedMeshRenderer*>(receiver)->InvalidateBounds();
}

void HandleSkinnedMeshDeleted(Component* receiver, int, MessageData&)
{
    // The dying mesh detaches the user node itself.
    static_cast<SkinnedMeshRenderer*>(receiver)->SetMesh(nullptr);
}

// A live transform of an instance ID, without loading anything.
Transform* SkinnedRendererLiveTransform(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The ID may belong to an object of another type or to one that is gone, so both cases give
    // null before the cast.
    Object* object = InstanceIDToObject(instanceID);
    return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
}

// A transform without a hierarchy gives class 0, the value for which ApplyTransformUpdate needs
// only position and rotation.
uint32_t SkinnedRendererScaleClass(const Transform& transform)
{
    const TransformAccess access = transform.GetTransformAccessUnsynced();
    return access.hierarchy != nullptr ? access.hierarchy->GetWorldScaleClass(access.nodeIndex) : 0;
}

// BindToAnimator looks the Animator type up in the registry by this ID. When no such type is
// registered, the walk up the parents is skipped and the renderer stays unbound.
constexpr int32_t kSkinnedAnimatorClassID = 95;
constexpr int kSkinnedAnimatorUnbindingEvent = 3; // the Animator clears its bindings

// The bind poses a skeleton job multiplies by: a reference on the mesh's shared data, held until the job (or
// whoever drops the last reference) is done with them.
struct SkinnedBindPoseData : SkinMeshData
{
    // The counted reference behind the bindPoses pointer. FillSkeletonJob acquires it and
    // DestroySkinnedBindPoseData releases it.
    SharedMeshData* shared = nullptr;
};

// Reached through the destroy pointer once the last reference is dropped. The cast holds because
// FillSkeletonJob installs this function only on a SkinnedBindPoseData. The object was built by
// placement new in allocator memory, so the destructor is called by hand and the block goes back
// under the same label.
void DestroySkinnedBindPoseData(SkinMeshData* data)
{
    auto* poses = static_cast<SkinnedBindPoseData*>(data);
    if (poses->shared != nullptr)
        poses->shared->Release();
    poses->~SkinnedBindPoseData();
    KORVA_FREE(kMemTempJobAlloc, poses);
}

// For a record that was never handed to the job; a scheduled one is marked to be freed when the
// job is done.
void FreeSkinnedSkeletonJob(SkinMatrixJobData* record)
{
    // fetch_sub returns the count before the subtraction. With two holders the first sees 2 and
    // leaves the poses alone, the second sees 1 and destroys them.
    if (SkinMeshData* poses = record->meshData; poses != nullptr && poses->refCount.fetch_sub(1) == 1)
        poses->destroy(poses);
    record->~SkinMatrixJobData();
    KORVA_FREE(kMemTempJobAlloc, record);
}

// Serves as the entry for the job queue and for direct calls on the current thread. The function
// is fetched when the work runs, through the same getter that FillSkeletonJob tests before it
// fills a record.
void SkinnedSkeletonJob(void* userData)
{
    if (SkinMatrixJobFunction job = GetSkinMatrixJob())
        job(userData);
}

// "A/B/C" from below `top` down to `transform`; empty when `transform` is not below it.
core::string SkinnedTransformPath(const Transform& top, const Transform& transform)
{
    core::string path;
    for (const Transform* at = &transform; at != &top; at = at->GetParent())
    {
        // The walk ran past the topmost parent without meeting `top`, so a partial path is dropped
        // instead of returned.
        if (at == nullptr)
            return core::string();
        const GameObject* object = at->GetGameObjectPtr();
        const core::string name = object != nullptr ? core::string(object->GetName()) : core::string();
        // Parents are put in front while climbing: for Hips under Armature under `top`, the path
        // grows from "Hips" to "Armature/Hips". The name of `top` itself is left out.
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}

void SkinnedCPUSkinJob(void* userData)
{
    SkinJob(static_cast<SkinMeshInfo*>(userData)); // releases the record
}

void SkinnedAnimatorEvent(void* userData, Object*, int eventCode)
{
    // Unbinding, or the Animator going away: its skeleton is no longer ours to read.
    if (eventCode == kSkinnedAnimatorUnbindingEvent || eventCode == kObjectDestroyedEvent)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindFromAnimator();
}
} // namespace

namespace
{
constexpr uint32_t kSkinnedComputeTarget = 4; // raw access for compute

// Deletes a buffer and hands its compute-buffer ID back (a buffer kept under its ID is remade without this).
void DeleteSkinnedComputeBuffer(GfxBuffer*& buffer)
{
    if (buffer != nullptr && IsGfxDevice())
    {
        // Read before the delete, because the description goes away with the buffer.
        const ComputeBufferID id{buffer->GetDesc().computeBufferID};
        GetGfxDevice().DeleteBuffer(buffer);
        if (id.m_ID != 0)
            GetGfxDevice().FreeComputeBufferID(id);
    }
    buffer = nullptr;
}

// Makes an initialised buffer of `desc`, taking a compute-buffer ID when the description has the compute target
// and none yet.
GfxBuffer* CreateSkinnedBuffer(GfxBufferDesc desc)
{
    GfxDevice& device = GetGfxDevice();
    // `desc` is a copy, so a newly taken ID is not seen by the caller, who reads it from the
    // created buffer's description. An ID that was passed in is kept, which lets a replacement
    // buffer stay known under the old ID.
    if ((desc.target & kSkinnedComputeTarget) != 0 && desc.computeBufferID == 0)
        desc.computeBufferID = device.CreateComputeBufferID().m_ID;
    // If creation fails, the ID is given back below whether it was taken here or passed in, so a
    // caller must not free it again.
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer != nullptr)
        device.InitializeBuffer(buffer, nullptr, 0);
    else if (desc.computeBufferID != 0)
        device.FreeComputeBufferID(ComputeBufferID{desc.computeBufferID});
    return buffer;
}

// Deletes `buffer` but keeps its compute-buffer ID for the one that replaces it.
uint32_t DeleteSkinnedBufferKeepingID(GfxBuffer*& buffer)
{
    // With 0 in the description, CreateSkinnedBuffer takes a fresh ID for a compute buffer.
    if (buffer == nullptr)
        return 0;
    const uint32_t id = buffer->GetDesc().computeBufferID;
    GetGfxDevice().DeleteBuffer(buffer);
    buffer = nullptr;
    return id;
}
} // namespace

// The user node gets a pointer back to this renderer; UpdateCachedMesh links it into the list of
// whichever mesh is in use.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label)
    : Renderer(kRendererSkinnedMesh, label), m_Bones(kMemDynamicArray), m_BlendShapeWeights(label), m_MeshUserNode(this)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // A running bone matrix job reads the memory of m_SkeletonBoneIndices directly, so it has to
    // end before the members are destroyed.
    SyncBoneMatrices();
}

void SkinnedMeshRenderer::CleanupBeforeDestroy()
{
    // The Animator's listener entry holds a raw pointer to this renderer, so it is removed before
    // the object goes away, and so is the node in the mesh's user list. The base class is cleaned
    // up last, once the derived state is gone.
    UnbindFromAnimator();
    m_MeshUserNode.RemoveFromList();
    DeleteSkinnedBuffers();
    if (m_GPUSkinPoseBuffer != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteGPUSkinPoseBuffer(m_GPUSkinPoseBuffer);
    m_GPUSkinPoseBuffer = nullptr;
    DeleteSkinnedComputeBuffer(m_ComputeSkinPoseBuffer);
    DeleteSkinnedComputeBuffer(m_ComputeSkinInfluences);
    Renderer::CleanupBeforeDestroy();
}

// Resets the whole record and not just the pointer, so no size, stride or usage of the deleted
// buffer is left for EnsureSkinnedVertexBuffer to compare against.
void SkinnedMeshRenderer::DeleteSkinnedBuffer(SkinnedBuffer& buffer)
{
    DeleteSkinnedComputeBuffer(buffer.buffer);
    buffer = SkinnedBuffer{};
}

void SkinnedMeshRenderer::DeleteSkinnedBuffers()
{
    // A fill job may still be writing into the memory of m_Skinned; it must end and the write must
    // be closed before the buffer is deleted.
    FinishPendingFill();
    DeleteSkinnedBuffer(m_Skinned);
    DeleteSkinnedBuffer(m_PreviousSkinned);
}

// Keeps the vertices written last as the previous frame's and frees the older buffer for
// rewriting. If one frame writes A, the next writes B with A as previous, and the one after writes
// A again with B as previous. Without motion vectors there is no swap and one buffer is reused.
void SkinnedMeshRenderer::SwapSkinnedVertexBuffers()
{
    // Has to come before the swap: FinishPendingFill ends the write on m_Skinned, which after the
    // swap would be the other buffer.
    FinishPendingFill();
    if (m_SkinnedMotionVectors)
        std::swap(m_Skinned, m_PreviousSkinned);
}

void SkinnedMeshRenderer::SetSkinnedMotionVectors(bool on)
{
    m_SkinnedMotionVectors = on;
    // Once the second buffer is gone, AddAsRenderNode passes the current one as the previous
    // positions.
    if (!on)
        DeleteSkinnedBuffer(m_PreviousSkinned);
}

void SkinnedMeshRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Renderer::AwakeAfterLoad(awakeMode);
    // Loading fills in only the mesh reference. The cached pointer, the mesh's user list and the
    // Animator binding are brought into line with it here.
    UpdateCachedMesh();
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->RefreshRenderer(*this);
    // Vertices of before the load are no previous frame of what is drawn now.
    DeleteSkinnedBuffer(m_PreviousSkinned);
}

void SkinnedMeshRenderer::InvalidateBoneCache()
{
    // The manager exists from InitializeClass to CleanupClass, so calls on it in this file are
    // guarded by a null test.
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->Invalidate(*this);
}

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool on)
{
    m_UpdateWhenOffscreen = on;
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->RefreshRenderer(*this);
}

void SkinnedMeshRenderer::Reset()
{
    Renderer::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_SkinnedMotionVectors = true;
    m_AABB = AABB::zero;
    InvalidateBoneCache();
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveMesh(m_Mesh.GetInstanceID());
    // The skeleton nodes are matched to the mesh's bones: bound again when next asked.
    UnbindFromAnimator();
    // For an unchanged mesh the user node stays linked and the bounds stay as they are, although
    // the Animator has been unbound above in any case.
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    // The node sits in one mesh's list at a time, so it leaves the old list before it joins the
    // new one.
    m_MeshUserNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshUserNode);
    m_DirtyAABB = true;
    InvalidateBoneCache();
    if (IsInScene())
        RequestTransformInfoUpdate();
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    // Unbinding waits for a bone matrix job that is still running. Entries of the new list may be
    // unset or refer to deleted transforms; CalculateBoneWorldMatrices uses identity for those.
    UnbindFromAnimator();
    m_Bones = bones;
    m_DirtyAABB = true;
    InvalidateBoneCache();
    RequestTransformInfoUpdate();
}

void SkinnedMeshRenderer::SetRootBone(Transform* root)
{
    m_RootBone = root;
    // m_AABB is stored in the space of the root bone, so the box means nothing under a new root
    // until it is computed again.
    m_DirtyAABB = true;
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->RefreshRenderer(*this); // the root bone also decides the tracked bit
    RequestTransformInfoUpdate();
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& bounds)
{
    // Bounds given explicitly hold until the geometry or the bones change.
    m_AABB = bounds;
    m_DirtyAABB = false;
    RequestTransformInfoUpdate();
}

// Only marks and requests. The new box is computed when PrepareForUpdate next runs, so several
// changes in a row cost one computation.
void SkinnedMeshRenderer::InvalidateBounds()
{
    m_DirtyAABB = true;
    InvalidateBoneCache();
    RequestTransformInfoUpdate();
}

// An unset or deleted root bone falls back to the renderer's own transform. The result can still
// be null, and the callers in this file then use identity.
Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    if (Transform* root = SkinnedRendererLiveTransform(m_RootBone.GetInstanceID()))
        return root;
    return SkinnedRendererOwnTransform(*this);
}

// This count, and not the length of m_Bones, sizes the pose in the skinning and bounds code;
// missing bones are filled with identity.
int SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh != nullptr ? static_cast<int>(m_CachedMesh->GetBindPoses().size()) : 0;
}

// No mesh counts as skinned, so a true result does not mean that m_CachedMesh may be read. Callers
// test the pointer as well.
bool SkinnedMeshRenderer::IsMeshSkinned() const
{
    return m_CachedMesh == nullptr || m_CachedMesh->GetVertexData().HasChannel(kShaderChannelBlendIndices);
}

// The renderer's own quality comes first, then the current quality level if asked for, then 4. The
// result is capped by what the mesh stores: a quality of 4 on a mesh with two influences per
// vertex gives 2. Without a mesh or bone indices it is 0.
int SkinnedMeshRenderer::GetBonesPerVertex(bool useQualitySettings) const
{
    const int available =
        m_CachedMesh != nullptr ? m_CachedMesh->GetVertexData().GetChannel(kShaderChannelBlendIndices).GetDimension() : 0;
    int wanted = 4;
    if (m_Quality != 0)
        wanted = m_Quality;
    else if (useQualitySettings)
    {
        const QualitySettings* settings = GetQualitySettingsPtr();
        if (settings != nullptr && !settings->GetLevels().empty())
            wanted = settings->GetCurrent().blendWeights;
    }
    return std::min(wanted, available);
}

// Returns the index of the last active channel plus one, not the number of active channels,
// because PrepareSkinJob copies the weights as a prefix. Weights of 0, 50, 0, 0 give 2.
int SkinnedMeshRenderer::GetActiveBlendShapeCount() const
{
    const int channels = m_CachedMesh != nullptr ? m_CachedMesh->GetBlendShapeChannelCount() : 0;
    // The weight array and the mesh's channels can differ in length, for example after a change of
    // mesh. The shorter one sets the limit, so neither is read past its end.
    const int n = std::min(static_cast<int>(m_BlendShapeWeights.size()), channels);
    for (int i = n - 1; i >= 0; --i)
        if (m_BlendShapeWeights[static_cast<size_t>(i)] > kSkinnedBlendShapeActiveWeight)
            return i + 1;
    return 0;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    const int channels = m_CachedMesh != nullptr ? m_CachedMesh->GetBlendShapeChannelCount() : 0;
    // The weight array may be shorter than the channel list, because it grows only when a weight
    // is set. A channel without an entry reads as 0, with no error.
    if (index < 0 || index >= channels || static_cast<size_t>(index) >= m_BlendShapeWeights.size())
        return 0.0f;
    return m_BlendShapeWeights[static_cast<size_t>(index)];
}

void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float value)
{
    const int size = m_CachedMesh != nullptr ? m_CachedMesh->GetBlendShapeChannelCount() : 0;
    if (index < 0 || index >= size)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Array index (%d) is out of bounds (size=%d)", index, size);
        return;
    }
    // Grows to the full channel count at once, with zeros. Setting index 3 on a mesh with 5
    // channels and an empty array leaves 5 entries, 4 of them zero. An array that already covers
    // the index keeps its size.
    if (static_cast<size_t>(index) >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(static_cast<size_t>(size), 0.0f);
    m_BlendShapeWeights[static_cast<size_t>(index)] = value;
}

void SkinnedMeshRenderer::Deactivate(DeactivateKind kind)
{
    Renderer::Deactivate(kind);
    // An inactive renderer neither listens to the Animator nor uses its skeleton. The binding is
    // made again when FillSkeletonJob next needs it.
    UnbindFromAnimator();
}

// Waits for the job behind m_BoneMatrixFence. A fence without a group has nothing to wait for, so
// this can be called at any point, including when no job was ever scheduled.
void SkinnedMeshRenderer::SyncBoneMatrices()
{
    if (m_BoneMatrixFence.HasGroup())
        SyncFence(m_BoneMatrixFence);
}

// Has no return value; the result is read from the members. The renderer ends up unbound, bound
// without skeleton nodes, or bound with one node index for each bind pose. Only the last leaves
// m_SkeletonBoneIndices filled, and FillSkeletonJob tests for exactly that.
void SkinnedMeshRenderer::BindToAnimator()
{
    UnbindFromAnimator();
    const Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const int bindPoses = GetBindposeCount();
    // The lookup further down reads one name hash per bind pose from this array, so a shorter one
    // would be read past its end.
    if (mesh->GetBoneNameHashes().size() != static_cast<size_t>(bindPoses))
    {
        KORVA_ERROR_OBJECT(mesh->GetInstanceID(), "Bones do not match bindpose.");
        return;
    }
    const Type* animatorType = GetTypeRegistry().FindTypeByPersistentID(kSkinnedAnimatorClassID);
    Transform* own = SkinnedRendererOwnTransform(*this);
    Component* animator = nullptr;
    // Starts at the renderer's own object and climbs, so the nearest Animator wins.
    for (Transform* at = own; at != nullptr && animator == nullptr && animatorType != nullptr; at = at->GetParent())
        if (GameObject* object = at->GetGameObjectPtr())
            animator = object->FindComponentOfType(animatorType);
    IAnimation* animation = GetKinoraAnimation();
    if (animator == nullptr || animation == nullptr)
        return;
    // The registered Animator class derives from Component alone, so the component is the Animator.
    m_BoundAnimator = reinterpret_cast<Animator*>(animator);
    m_BoundAnimatorComponent = animator;
    // Listening from here on: even bound without skeleton nodes the renderer must let go of a dying Animator.
    animator->AddEventListener(&SkinnedAnimatorEvent, this);
    // The root index and the index array are about to change, and a job still running would be
    // reading that array's memory.
    SyncBoneMatrices();

    // Node 0 stands when the Animator is on the same game object. Otherwise the root node is
    // looked up by the hash of its name.
    m_RootSkeletonIndex = 0;
    if (animator->GetGameObjectPtr() != GetGameObjectPtr())
    {
        uint32_t hash = mesh->GetRootBoneNameHash();
        if (hash == 0)
        {
            // A mesh without a stored root hash is matched by position in the hierarchy: the path
            // from the Animator's transform down to this one is hashed with CRC32. An empty path
            // gives 0, which the test below takes as no root.
            const Transform* top = SkinnedRendererOwnTransform(*animator);
            const core::string path = top != nullptr && own != nullptr ? SkinnedTransformPath(*top, *own) : core::string();
            hash = path.empty() ? 0 : CRCDone(CRCFeed(CRCBegin(), path.c_str(), path.size()));
        }
        int16_t root = 0;
        // Leaving here keeps the renderer bound without node indices. FillSkeletonJob then fails
        // without searching again, until something unbinds the renderer.
        if (hash == 0 || !animation->GetSkeletonBoneIndices(*m_BoundAnimator, &hash, 1, &root))
            return;
        m_RootSkeletonIndex = static_cast<uint16_t>(root);
    }
    // The entries need no initial value, because the lookup fills them; when it fails, the array
    // is cleared so that none of them is read.
    m_SkeletonBoneIndices.resize_uninitialized(static_cast<size_t>(bindPoses));
    if (!animation->GetSkeletonBoneIndices(*m_BoundAnimator, mesh->GetBoneNameHashes().data(), bindPoses,
                                           reinterpret_cast<int16_t*>(m_SkeletonBoneIndices.data())))
        m_SkeletonBoneIndices.clear();
}

void SkinnedMeshRenderer::UnbindFromAnimator()
{
    // Cheap when nothing is bound, so setters and mesh changes can call it every time. In that
    // case it neither waits for a job nor drops cached bones.
    if (m_BoundAnimator == nullptr)
        return;
    m_BoundAnimatorComponent->RemoveEventListener(&SkinnedAnimatorEvent, this);
    // The job reads m_SkeletonBoneIndices through a raw pointer, so it must end before the array
    // is cleared.
    SyncBoneMatrices();
    m_SkeletonBoneIndices.clear();
    m_BoundAnimator = nullptr;
    m_BoundAnimatorComponent = nullptr;
    m_RootSkeletonIndex = 0;
    InvalidateBoneCache();
}

// Fills in everything but the output, which the caller sets afterwards. Each failure returns
// before the bind poses are allocated, so a false result leaves no reference on the mesh's shared
// data behind. Binding to the Animator happens here, on first use.
bool SkinnedMeshRenderer::FillSkeletonJob(SkinMatrixJobData& record, int count, bool withBindPoses, bool unmultiplied,
                                          bool ownsRecord)
{
    if (m_BoundAnimator == nullptr)
        BindToAnimator();
    // `count` may be smaller than the number of node indices but not larger, since the job reads
    // that many entries.
    if (m_SkeletonBoneIndices.empty() || GetSkinMatrixJob() == nullptr || GetKinoraAnimation() == nullptr ||
        m_CachedMesh == nullptr || static_cast<size_t>(count) > m_SkeletonBoneIndices.size())
        return false;
    record.animator = m_BoundAnimator;
    // A pointer into the member array, not a copy. This is why each change of that array is
    // preceded by a wait for the bone matrix job.
    record.boneNodes = m_SkeletonBoneIndices.data();
    record.rootBoneNode = m_RootSkeletonIndex;
    record.boneCount = count;
    record.meshData = nullptr;
    if (withBindPoses)
    {
        void* memory = KORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SkinnedBindPoseData), alignof(SkinnedBindPoseData));
        auto* poses = new (memory) SkinnedBindPoseData();
        // The reference lets the job go on reading the bind poses while the renderer changes its
        // mesh.
        poses->shared = m_CachedMesh->AcquireSharedMeshData();
        poses->bindPoses = poses->shared->m_BindPoses.data();
        poses->destroy = &DestroySkinnedBindPoseData;
        record.meshData = poses;
    }
    record.raw = unmultiplied ? 1 : 0;
    const Transform* animatorTransform = SkinnedRendererOwnTransform(*m_BoundAnimatorComponent);
    const TransformAccess access =
        animatorTransform != nullptr ? animatorTransform->GetTransformAccessUnsynced() : TransformAccess{nullptr, 0};
    record.animatorHierarchy = access.hierarchy;
    record.animatorNode = access.nodeIndex;
    // Set for the allocated record of ScheduleBoneMatrices, which the job frees, and clear for the
    // one CalculateBoneWorldMatrices keeps on its stack.
    record.freeWhenDone = ownsRecord ? 1 : 0;
    record.output = nullptr;
    return true;
}

// Bone transforms are read at once and `outFence` stays empty. For a skeleton a job writes `out`,
// which must stay alive and unread until `outFence` is done. True with an empty fence means the
// matrices are already complete; false means no job was scheduled.
bool SkinnedMeshRenderer::ScheduleBoneMatrices(JobFence& outFence, Matrix4x4f* out, int count)
{
    outFence = JobFence();
    if (!IsSkeletonDriven())
        return ComputeBoneMatrices(out, count);
    void* memory = KORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SkinMatrixJobData), 16);
    auto* record = new (memory) SkinMatrixJobData();
    if (!FillSkeletonJob(*record, count, true, false, true))
    {
        FreeSkinnedSkeletonJob(record);
        return false;
    }
    if ((reinterpret_cast<uintptr_t>(out) & 15u) != 0)
        KORVA_ERROR("Skin matrices must be 16-byte aligned"); // written all the same, with plain stores
    record->output = out[0].m_Data;
    // After the Animator's evaluation; the Animator's next evaluation waits for this job in turn.
    JobFence* animatorFence = GetKinoraAnimation()->GetAnimatorSkinningFence(*m_BoundAnimator);
    // Copied by value because the Animator's own fence is replaced further down.
    const JobFence after = animatorFence != nullptr ? *animatorFence : JobFence();
    // The member fence is about to be overwritten. An earlier job still behind it could then no
    // longer be waited for through SyncBoneMatrices.
    SyncBoneMatrices();
    // Without a job queue the matrices are computed on this thread, after the Animator's work is
    // done, and the fence handed out stays empty.
    if (GetJobQueue() == nullptr)
    {
        if (after.HasGroup())
            SyncFenceNoClear(after);
        SkinnedSkeletonJob(record);
        return true;
    }
    ScheduleJobDepends(&m_BoneMatrixFence, &SkinnedSkeletonJob, record, after);
    // The new job becomes the Animator's fence, so jobs form a chain. With two renderers on one
    // Animator, the second job waits for the first, and waiting for this single fence covers the
    // evaluation and both jobs.
    if (animatorFence != nullptr)
        *animatorFence = m_BoneMatrixFence;
    outFence = m_BoneMatrixFence;
    return true;
}

// The matrices are complete on return, unlike with ScheduleBoneMatrices, so callers read them
// straight away. They hold no bind pose.
bool SkinnedMeshRenderer::CalculateBoneWorldMatrices(Matrix4x4f* out, int count) const
{
    if (m_CachedMesh == nullptr)
        return false;
    if (IsSkeletonDriven())
    {
        // The skeleton's matrices as they are, computed here once the Animator's evaluation is done. Binding is
        // a cache of the renderer, made on first use.
        SkinMatrixJobData record;
        if (!const_cast<SkinnedMeshRenderer*>(this)->FillSkeletonJob(record, count, false, true, false))
            return false;
        record.output = out[0].m_Data;
        // The fence belongs to the Animator and others may still depend on it, so the wait leaves
        // it uncleared.
        if (JobFence* evaluation = GetKinoraAnimation()->GetAnimatorSkinningFence(*m_BoundAnimator);
            evaluation != nullptr && evaluation->HasGroup())
            SyncFenceNoClear(*evaluation);
        SkinnedSkeletonJob(&record);
        return true;
    }
    for (int i = 0; i < count; ++i)
    {
        // An index past the end of m_Bones, or a transform that is gone, yields identity. With 3
        // bones listed and a count of 5, the last two matrices are identity and the whole output
        // is still written.
        Transform* bone = static_cast<size_t>(i) < m_Bones.size()
                              ? SkinnedRendererLiveTransform(m_Bones[static_cast<size_t>(i)].GetInstanceID())
                              : nullptr;
        out[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    }
    return true;
}

// Builds root inverse times bone world times bind pose. Read from the right, that takes a vertex
// from mesh space to the bone, to the world and then into the root's frame. `out` first receives
// the world matrices and is then overwritten in place.
bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& rootInverse, Matrix4x4f* out, int count) const
{
    if (!CalculateBoneWorldMatrices(out, count))
        return false;
    const dynamic_array<Matrix4x4f>& bindPoses = m_CachedMesh->GetBindPoses();
    for (int i = 0; i < count; ++i)
    {
        const Matrix4x4f& bindPose =
            static_cast<size_t>(i) < bindPoses.size() ? bindPoses[static_cast<size_t>(i)] : Matrix4x4f::identity;
        out[i] = SkinnedRendererProduct(SkinnedRendererProduct(rootInverse, out[i]), bindPose);
    }
    return true;
}

// The per-bone boxes lie in bone space, so the result lies in the space the matrices lead to:
// world matrices give a world box, root-relative ones a root-local box.
bool SkinnedMeshRenderer::CalculateBoundsFromBoneMatrices(const Matrix4x4f* matrices, int count, AABB& out) const
{
    if (m_CachedMesh == nullptr)
        return false;
    // The caches PrepareForUpdate filled: a bone check that passed for `count` bones and one box per bone.
    const int32_t largest = m_CachedMesh->GetMaxBoneIndex();
    const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->PeekCachedBonesAABB();
    // Nothing is computed here when the caches are missing or too short. ApplyTransformUpdate then
    // uses the stored box instead.
    if (largest < 0 || largest >= count || boxes.size() < static_cast<size_t>(count))
        return false;
    MinMaxAABB total;
    for (int i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = boxes[static_cast<size_t>(i)];
        if (!box.IsValid())
            continue; // the bone influences no vertex
        AABB moved;
        TransformAABB(AABB(box.GetCenter(), box.GetExtent()), matrices[i], moved);
        total.Encapsulate(moved.GetMin());
        total.Encapsulate(moved.GetMax());
    }
    // A mesh in which no bone influences a vertex gives an empty box and still counts as success.
    out = total.IsValid() ? AABB(total.GetCenter(), total.GetExtent()) : AABB::zero;
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalBounds(AABB& out) const
{
    const int count = GetBindposeCount();
    SkinnedRendererMatrices matrices(count);
    if (!CalculateBoneWorldMatrices(matrices.data, count))
        return false;
    const Transform* root = GetActualRootBone();
    // Here the inverse includes the root's scale, unlike in ComputeBoneMatrices. It matches
    // ApplyTransformUpdate, which takes the stored box to the world with the root's full matrix.
    const Matrix4x4f worldToRoot = root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (int i = 0; i < count; ++i)
        matrices.data[i] = SkinnedRendererProduct(worldToRoot, matrices.data[i]);
    return CalculateBoundsFromBoneMatrices(matrices.data, count, out);
}

void SkinnedMeshRenderer::PrepareForUpdate()
{
    if (m_CachedMesh != nullptr && IsMeshSkinned())
    {
        // The bone check and per-bone boxes are computed here, once per geometry change, so that transform jobs
        // only read them.
        m_CachedMesh->GetCachedBonesAABB();
    }
    // The per-bone caches above are filled even when the stored box is clean, because a renderer
    // that updates offscreen reads them in its transform updates.
    if (!m_DirtyAABB)
        return;
    if (m_CachedMesh != nullptr && !IsMeshSkinned())
    {
        m_AABB = m_CachedMesh->GetLocalAABB(); // blend shapes only: the mesh's own bounds
        m_DirtyAABB = false;
        return;
    }
    AABB bounds;
    if (CalculateRootLocalBounds(bounds))
    {
        m_AABB = bounds;
        m_DirtyAABB = false;
    }
    else
        m_AABB = AABB::zero; // tried again at the next update
}

void SkinnedMeshRenderer::ApplyTransformUpdate(const RendererUpdateJobHeader& header)
{
    const Transform* root = GetActualRootBone();
    Vector3f position(0, 0, 0);
    Quaternionf rotation(0, 0, 0, 1);
    Matrix4x4f full = Matrix4x4f::identity;
    uint32_t scaleClass = 0;
    if (root != nullptr)
    {
        root->GetPositionAndRotation(&position, &rotation);
        full = root->GetLocalToWorldMatrix();
        scaleClass = SkinnedRendererScaleClass(*root);
    }
    const bool skinned = IsMeshSkinned();
    Matrix4x4f world;
    int32_t transformType;
    // Skinned vertices already carry the bones' scale, since ComputeBoneMatrices removes only the
    // root's position and rotation. The world matrix must therefore be rigid: with a root scaled
    // by 2 and its bones below it, the full matrix would draw the mesh 4 times as large instead of
    // twice.
    if (skinned || scaleClass == 0)
    {
        world.SetTR(position, rotation);
        // The rigid matrix has no scale, so of the root's scale bits only the odd-negative one is
        // passed on.
        transformType = static_cast<int32_t>(scaleClass & kOddNegativeScaleClass);
    }
    else
    {
        world = full;
        transformType = static_cast<int32_t>(scaleClass);
    }
    // Set for every count but 1, including the 0 of a mesh without bone indices. With one bone a
    // vertex follows a single matrix, while a weighted sum of several rotations is in general no
    // longer a rotation.
    if (GetBonesPerVertex(true) != 1)
        transformType |= kNonUniformScaleClass;

    AABB local = m_AABB;
    AABB worldBounds;
    bool fromBones = false;
    // Takes the box from the current pose instead of the stored one. It is found in world space
    // first and then brought into the root's rigid frame.
    if (m_UpdateWhenOffscreen && skinned && m_CachedMesh != nullptr)
    {
        const int count = GetBindposeCount();
        SkinnedRendererMatrices matrices(count);
        if (CalculateBoneWorldMatrices(matrices.data, count) &&
            CalculateBoundsFromBoneMatrices(matrices.data, count, worldBounds))
        {
            InverseTransformAABB(worldBounds, position, rotation, local);
            fromBones = true;
        }
    }
    if (!fromBones)
    {
        // Without scale, position and rotation describe the root completely, so the stored box
        // already fits the world matrix and `local` stays as it is.
        if (scaleClass == 0)
            TransformAABB(local, position, rotation, worldBounds);
        else
        {
            TransformAABB(local, full, worldBounds);
            if (skinned)
            {
                // The root's scale relative to its rigid frame belongs to the local box.
                Matrix4x4f rigidInverse;
                // The local box has to fit the rigid world matrix. With a root scale of 2 and a
                // stored extent of 1, rigid inverse times full leaves just the scale, so the local
                // extent becomes 2, the size the world box has too. An unskinned mesh keeps its
                // box, because its world matrix holds the scale.
                rigidInverse.SetTRInverse(position, rotation);
                TransformAABB(m_AABB, SkinnedRendererProduct(rigidInverse, full), local);
            }
        }
    }

    CommitTransformUpdate(header, world, transformType, local, worldBounds);
}

// Returns a record with one reference owned by the caller, or null. The destination is not set
// yet: the caller fills it in and passes the record to SkinJob, or releases it.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinJob()
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0 || mesh->GetVertexData().GetData() == nullptr)
        return nullptr;
    const int bindPoses = GetBindposeCount();
    const int shapes = GetActiveBlendShapeCount();
    // A mesh whose bone indices exceed its bind poses is not skinned: the kernels would read past the pose.
    if (bindPoses > 0 && !mesh->VerifyBoneIndices(bindPoses))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Bone weights do not match bones.");
        return nullptr;
    }
    const VertexData& data = mesh->GetVertexData();
    // Bind poses without bone indices in the vertices mean no skinning; the record is then made
    // for zero bones and can still carry blend shapes.
    const bool skinned = bindPoses > 0 && data.HasChannel(kShaderChannelBlendIndices);
    SkinMeshInfo* info = AllocateSkinMeshInfo(skinned ? bindPoses : 0, shapes);
    info->vertexCount = static_cast<int32_t>(data.GetVertexCount());
    if (skinned)
    {
        info->bonesPerVertex = GetBonesPerVertex(true);
        info->boneInfluences = mesh->GetSkinInfluences(info->bonesPerVertex);
        if (info->boneInfluences == nullptr)
        {
            ReleaseSkinMeshInfo(info);
            return nullptr;
        }
        // Every index was checked against the bind poses above: the vector kernels may run.
        info->boneIndicesInPose = 1;
        // A skeleton job writes the pose of a skeleton-driven renderer; the deformation waits for it.
        if (!ScheduleBoneMatrices(info->dependency, info->pose, bindPoses) && IsSkeletonDriven())
        {
            ReleaseSkinMeshInfo(info);
            return nullptr;
        }
    }
    if (shapes > 0)
    {
        // The weights are copied, so a later SetBlendShapeWeight does not reach a job already
        // scheduled. GetActiveBlendShapeCount never returns more than the array holds, which keeps
        // the copy in range.
        std::memcpy(info->blendShapeWeights, m_BlendShapeWeights.data(), sizeof(float) * static_cast<size_t>(shapes));
        info->blendShapes = &mesh->GetBlendShapeData();
    }
    const VertexStreamInfo& stream = data.GetStream(0);
    // Vertices, bone influences and blend shapes are passed as pointers into mesh data, not as
    // copies. The reference on the shared mesh data taken below is held as long as the record.
    info->source = data.GetData() + stream.offset;
    info->vertexStride = stream.stride;
    info->hasNormals = data.HasChannel(kShaderChannelNormal) ? 1 : 0;
    info->hasTangents = data.HasChannel(kShaderChannelTangent) ? 1 : 0;
    info->sharedMeshData = mesh->AcquireSharedMeshData();
    return info;
}

bool SkinnedMeshRenderer::ComputeBoneMatrices(Matrix4x4f* out, int count) const
{
    if (m_CachedMesh == nullptr)
        return false;
    const Transform* root = GetActualRootBone();
    // Taken without scale, which leaves the scale in the skinned vertices; ApplyTransformUpdate
    // relies on this when it picks a rigid world matrix.
    const Matrix4x4f rootInverse = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
    // The manager is asked first; without one the same kind of matrices is computed directly.
    if (s_SkinnedMeshRendererManager != nullptr)
        return s_SkinnedMeshRendererManager->GetSkinMatrices(*this, rootInverse, m_CachedMesh->GetBindPoses().data(), out, count);
    return CalculateSkinMatrices(rootInverse, out, count);
}

// Returns the current buffer when size, stride and usage still fit, and otherwise replaces it.
// Null means there is nothing to write to: no mesh, no device, no vertices or a failed creation.
GfxBuffer* SkinnedMeshRenderer::EnsureSkinnedVertexBuffer(bool forGPU)
{
    if (m_CachedMesh == nullptr || !IsGfxDevice())
        return nullptr;
    // The buffer may be deleted or opened for a new write after this, so an earlier fill must be
    // closed first.
    FinishPendingFill();
    const VertexData& data = m_CachedMesh->GetVertexData();
    const uint32_t stride = data.GetStream(0).stride;
    // For example, 1000 vertices with position, normal and tangent at 40 bytes each need 40000
    // bytes.
    const uint32_t size = data.GetVertexCount() * stride;
    // The compute shader writes the skinned buffer as a storage buffer; the device's own skinning as a vertex
    // stream it fills.
    const bool compute = forGPU && GetGraphicsCaps().hasComputeSkinning != 0;
    if (m_Skinned.buffer != nullptr && size == m_Skinned.size && stride == m_Skinned.stride && forGPU == m_Skinned.forGPU &&
        compute == ((m_Skinned.buffer->GetDesc().target & kSkinnedComputeTarget) != 0))
        return m_Skinned.buffer;
    // A compute buffer hands its ID on to its replacement. The pointer is null afterwards, so the
    // next line merely resets the record. In the other case that line deletes the buffer and frees
    // its ID.
    const uint32_t keptID = compute ? DeleteSkinnedBufferKeepingID(m_Skinned.buffer) : 0;
    DeleteSkinnedBuffer(m_Skinned);
    // Last frame's vertices of another layout cannot stand for this one's.
    if (m_PreviousSkinned.size != size || m_PreviousSkinned.stride != stride)
        DeleteSkinnedBuffer(m_PreviousSkinned);
    if (size == 0)
    {
        // No buffer will carry the kept ID, so it goes back to the device.
        if (keptID != 0)
            GetGfxDevice().FreeComputeBufferID(ComputeBufferID{keptID});
        return nullptr;
    }
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = kGfxBufferTargetVertex;
    desc.stride = stride;
    if (compute)
    {
        desc.target |= kSkinnedComputeTarget;
        desc.computeBufferID = keptID;
    }
    else if (forGPU)
        desc.reserved[0] = 3; // usage mode: written by the device's skinning
    else
        desc.reserved[0] = 1; // dynamic: rewritten by the CPU every frame while earlier frames may still read it
    m_Skinned.buffer = CreateSkinnedBuffer(desc);
    // The record was reset above and is filled in only after success, so a failed creation is
    // tried again at the next call.
    if (m_Skinned.buffer == nullptr)
        return nullptr;
    m_Skinned.size = size;
    m_Skinned.stride = stride;
    m_Skinned.forGPU = forGPU;
    return m_Skinned.buffer;
}

// Active blend shapes rule the device out, because the calls used here take only a pose and bone
// influences.
bool SkinnedMeshRenderer::CanSkinOnGPU() const
{
    if (m_CachedMesh == nullptr || m_CachedMesh->GetBindPoses().empty() || GetActiveBlendShapeCount() != 0)
        return false;
    const VertexData& data = m_CachedMesh->GetVertexData();
    // The device writes float positions, normals and tangents packed: the first stream must hold just those.
    const uint32_t packed =
        12u + (data.HasChannel(kShaderChannelNormal) ? 12u : 0u) + (data.HasChannel(kShaderChannelTangent) ? 16u : 0u);
    // The packed stride is 12 for positions, 24 with normals and 40 with tangents as well. If the
    // stream also holds a 4-byte colour after position and normal, its stride is 28 and not 24,
    // and the mesh is skinned on the CPU.
    return data.HasChannel(kShaderChannelBlendIndices) && data.GetStream(0).stride == packed;
}

// The choice is made once: when the device path is taken and fails, the result is false and no CPU
// skinning follows.
bool SkinnedMeshRenderer::SkinNow()
{
    if (IsGPUSkinningEnabled() && CanSkinOnGPU())
    {
        const int count = GetBindposeCount();
        SkinnedRendererMatrices matrices(count);
        JobFence fence;
        if (!ScheduleBoneMatrices(fence, matrices.data, count))
            return false;
        // The job writes into the local `matrices`, so it must also be finished before this block
        // ends.
        if (fence.HasGroup())
            SyncFence(fence); // the device takes the pose now
        return SkinOnGPU(matrices.data, count, true);
    }
    return SkinOnCPU();
}

// Prepares and issues for a single renderer. With several, the two halves can be called
// separately, with `lastInBatch` set on the final call.
bool SkinnedMeshRenderer::SkinOnGPU(const Matrix4x4f* matrices, int count, bool lastInBatch)
{
    SkinnedGPUSkinCall call;
    if (!PrepareSkinOnGPU(matrices, count, call))
        return false;
    IssueSkinOnGPU(call, lastInBatch);
    return true;
}

// `out` is written only after the last check that can fail, on the compute path too, so a false
// result leaves it as it was. `count` must equal the bind pose count exactly.
bool SkinnedMeshRenderer::PrepareSkinOnGPU(const Matrix4x4f* matrices, int count, SkinnedGPUSkinCall& out)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || !IsGfxDevice() || count != GetBindposeCount())
        return false;
    // The same check as the CPU path: the device would read bone matrices past the pose.
    if (!mesh->VerifyBoneIndices(count))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Bone weights do not match bones.");
        return false;
    }
    const int bonesPerVertex = GetBonesPerVertex(true);
    if (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4)
        return false; // the device blends 1, 2 or 4 bones, like the CPU kernels
    if (GetGraphicsCaps().hasComputeSkinning != 0)
        return PrepareSkinOnCompute(matrices, count, bonesPerVertex, out);
    // The pose buffer before the skinned buffer: without one no skinned buffer is made, so a renderer never
    // skinned is not drawn from an unwritten buffer and is tried again when it is next queued.
    GfxDevice& device = GetGfxDevice();
    if (m_GPUSkinPoseBuffer == nullptr)
    {
        m_GPUSkinPoseBuffer = device.CreateAndInitGPUSkinPoseBuffer();
        if (m_GPUSkinPoseBuffer == nullptr)
        {
            KORVA_ERROR_OBJECT(GetInstanceID(), "Failed to create GPU skin pose buffer!");
            return false;
        }
    }
    GfxBuffer* destination = EnsureSkinnedVertexBuffer(true);
    if (destination == nullptr)
        return false;

    const VertexData& data = mesh->GetVertexData();
    uint32_t positionChannels = 0; // bit 0 position, bit 1 normals, bit 2 tangents
    for (int channel = kShaderChannelVertex; channel <= kShaderChannelTangent; ++channel)
        if (data.HasChannel(channel))
            positionChannels |= 1u << channel;
    uint32_t mask = positionChannels | (1u << kShaderChannelBlendIndices);
    // With one bone per vertex there is nothing to blend, so the weights are not requested.
    if (bonesPerVertex > 1)
        mask |= 1u << kShaderChannelBlendWeights;
    MeshBuffers buffers;
    mesh->PrepareDrawStreams(buffers, mask, nullptr, kMeshBuffersNoDeclaration);
    const VertexFormat* format = mesh->GetSharedMeshRenderingData().m_VertexFormat;
    if (format == nullptr || buffers.streamCount == 0)
        return false;
    // The device reads bone indices and weights from the texture coordinate 1 and 2 slots of its layout.
    VertexChannelsInfo channels = format->BuildDeclarationChannels(mask, nullptr);
    channels.channels[kShaderChannelTexCoord1] = channels.channels[kShaderChannelBlendIndices];
    channels.channels[kShaderChannelTexCoord2] = (mask & (1u << kShaderChannelBlendWeights)) != 0
                                                     ? channels.channels[kShaderChannelBlendWeights]
                                                     : VertexChannelsInfo::Channel{};
    // Runs after the two copies, because the original bone index and weight channels are cleared
    // here as well. Each is then described once, in its texture coordinate slot.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (channel > kShaderChannelTangent && channel != kShaderChannelTexCoord1 && channel != kShaderChannelTexCoord2)
            channels.channels[channel] = VertexChannelsInfo::Channel{};
    VertexDeclaration* layout = device.GetVertexDeclarationFromCache(channels, 0);
    if (layout == nullptr)
        return false;

    const GfxSkinPoseData pose{matrices[0].m_Data, count};
    device.UpdateSkinPoseBuffer(m_GPUSkinPoseBuffer, &pose);
    for (int i = 0; i < buffers.streamCount && i < 4; ++i)
    {
        out.streams[i] = buffers.streams[i].buffer;
        out.strides[i] = buffers.streams[i].stride;
    }
    out.data.streamCount = std::min(buffers.streamCount, 4);
    out.data.pose = m_GPUSkinPoseBuffer;
    out.data.destination = destination;
    out.data.vertexCount = static_cast<int>(data.GetVertexCount());
    out.data.bonesPerVertex = bonesPerVertex;
    out.data.sourceLayout = layout;
    out.data.channelFlags = positionChannels;
    return true;
}

bool SkinnedMeshRenderer::PrepareSkinOnCompute(const Matrix4x4f* matrices, int count, int bonesPerVertex, SkinnedGPUSkinCall& out)
{
    Mesh* mesh = m_CachedMesh;
    GfxDevice& device = GetGfxDevice();
    // A matrix is 16 floats of 4 bytes, so 50 bones take 3200 bytes. The buffer is made again only
    // when the bone count changes.
    const uint64_t poseSize = static_cast<uint64_t>(count) * 64;
    if (m_ComputeSkinPoseBuffer == nullptr || m_ComputeSkinPoseBuffer->GetDesc().size != poseSize)
    {
        GfxBufferDesc desc;
        desc.size = poseSize;
        desc.target = kSkinnedComputeTarget;
        desc.stride = 64;
        desc.computeBufferID = DeleteSkinnedBufferKeepingID(m_ComputeSkinPoseBuffer);
        m_ComputeSkinPoseBuffer = CreateSkinnedBuffer(desc);
        if (m_ComputeSkinPoseBuffer == nullptr)
        {
            KORVA_ERROR_OBJECT(GetInstanceID(), "Failed to create compute skin pose buffer!");
            return false;
        }
    }
    const VertexData& data = mesh->GetVertexData();
    const uint32_t vertexCount = data.GetVertexCount();
    const uint64_t influencesSize =
        static_cast<uint64_t>(vertexCount) * static_cast<uint64_t>(GetBoneInfluenceSize(bonesPerVertex));
    // Size alone does not tell whether the influences are current: 2000 vertices with 2 bones at
    // 16 bytes and 1000 with 4 bones at 32 bytes both take 32000. The bones per vertex and the
    // mesh's weight version are compared too.
    if (m_ComputeSkinInfluences == nullptr || m_ComputeSkinInfluences->GetDesc().size != influencesSize ||
        m_ComputeInfluencesBones != bonesPerVertex || m_ComputeInfluencesVersion != mesh->GetSkinWeightsVersion())
    {
        // Tested before the old buffer is deleted, so a mesh that gives no influences leaves the
        // existing buffer in place.
        const void* influences = mesh->GetSkinInfluences(bonesPerVertex);
        if (influences == nullptr || influencesSize == 0)
            return false;
        GfxBufferDesc desc;
        desc.size = influencesSize;
        desc.target = kSkinnedComputeTarget;
        desc.stride = static_cast<uint32_t>(GetBoneInfluenceSize(bonesPerVertex));
        desc.computeBufferID = DeleteSkinnedBufferKeepingID(m_ComputeSkinInfluences);
        m_ComputeSkinInfluences = CreateSkinnedBuffer(desc);
        if (m_ComputeSkinInfluences == nullptr)
            return false;
        device.SetComputeBufferData(ComputeBufferID{m_ComputeSkinInfluences->GetDesc().computeBufferID}, influences,
                                    static_cast<size_t>(influencesSize), 0);
        // Recorded only after the upload, so the two values describe what the buffer holds.
        m_ComputeInfluencesBones = bonesPerVertex;
        m_ComputeInfluencesVersion = mesh->GetSkinWeightsVersion();
    }
    GfxBuffer* destination = EnsureSkinnedVertexBuffer(true);
    if (destination == nullptr)
        return false;
    // The shader reads the mesh's first stream as a storage buffer: the mesh made it compute-readable on upload.
    MeshBuffers buffers;
    // Asking for positions is enough, because normals and tangents lie in the same stream;
    // CanSkinOnGPU requires that packing.
    mesh->PrepareDrawStreams(buffers, 1u << kShaderChannelVertex, nullptr, kMeshBuffersNoDeclaration);
    if (buffers.streamCount == 0 || buffers.streams[0].buffer == nullptr ||
        buffers.streams[0].buffer->GetDesc().computeBufferID == 0)
        return false;
    uint32_t positionChannels = 0; // bit 0 position, bit 1 normals, bit 2 tangents
    for (int channel = kShaderChannelVertex; channel <= kShaderChannelTangent; ++channel)
        if (data.HasChannel(channel))
            positionChannels |= 1u << channel;
    // The pose is uploaded last, after every check that can fail.
    device.UpdateSkinPoseBufferCompute(m_ComputeSkinPoseBuffer, nullptr, matrices, count, nullptr);
    out.compute = true;
    out.influences = m_ComputeSkinInfluences;
    out.streams[0] = buffers.streams[0].buffer;
    out.strides[0] = buffers.streams[0].stride;
    out.data.streamCount = 1;
    out.data.pose = m_ComputeSkinPoseBuffer;
    out.data.destination = destination;
    out.data.vertexCount = static_cast<int>(vertexCount);
    out.data.bonesPerVertex = bonesPerVertex;
    out.data.channelFlags = positionChannels;
    return true;
}

// Takes a call filled by PrepareSkinOnGPU; its compute flag selects the device function. Both
// kinds are counted in the frame statistics.
void SkinnedMeshRenderer::IssueSkinOnGPU(SkinnedGPUSkinCall& call, bool lastInBatch)
{
    GfxDevice& device = GetGfxDevice();
    if (call.compute)
        device.SkinOnGPUCompute(call.streams[0], call.influences, call.data.pose, call.data.destination, call.data.vertexCount,
                                call.data.bonesPerVertex, call.data.channelFlags);
    else
    {
        // These pointers lead into `call` itself. They are set right before use, because after a
        // copy of the call they would still point into the old one.
        call.data.sourceStreams = call.streams;
        call.data.strides = call.strides;
        call.data.flush = lastInBatch;
        device.SkinOnGPU(&call.data);
    }
    device.GetFrameStats().AddGPUSkinning(call.data.vertexCount);
}

bool SkinnedMeshRenderer::SkinOnCPU()
{
    // Prepared before the buffer is made, so a mesh that cannot be skinned does not leave an
    // unwritten buffer behind.
    SkinMeshInfo* info = PrepareSkinJob();
    if (info == nullptr)
        return false;
    // This also closes the previous fill, so the pending fence and flag are free to be used again
    // below.
    GfxBuffer* buffer = EnsureSkinnedVertexBuffer();
    if (buffer == nullptr)
    {
        // A skeleton job may still be writing the pose inside this record; the last release waits
        // for that dependency before it frees the block.
        ReleaseSkinMeshInfo(info);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    void* destination = device.BeginBufferWrite(buffer, 0, m_Skinned.size);
    if (destination == nullptr)
    {
        ReleaseSkinMeshInfo(info);
        return false;
    }
    info->destination = destination;
    // The deformation starts once the bone matrices are written; the write stays open until FinishPendingFill.
    if (GetJobQueue() != nullptr)
    {
        // Copied out first, because the record belongs to the job once it is scheduled and may be
        // freed at any moment. It must not be touched after the next line.
        const JobFence bones = info->dependency;
        ScheduleJobDepends(&m_PendingFillFence, &SkinnedCPUSkinJob, info, bones);
        m_PendingFill = true;
        return true;
    }
    SkinJob(info); // releases the record
    device.EndBufferWrite(buffer, m_Skinned.size);
    return true;
}

// Does nothing without an open write, so each path that reads, swaps or deletes the buffer can
// call it freely.
void SkinnedMeshRenderer::FinishPendingFill()
{
    if (!m_PendingFill)
        return;
    m_PendingFill = false;
    // The job writes straight into the opened buffer memory, so it must end before the write is
    // closed. The size is the one the write was opened with, since m_Skinned is not replaced while
    // a fill is pending.
    SyncFence(m_PendingFillFence);
    if (m_Skinned.buffer != nullptr && IsGfxDevice())
        GetGfxDevice().EndBufferWrite(m_Skinned.buffer, m_Skinned.size);
}

void SkinnedMeshRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    // No skinning need have happened while the renderer was out of view, so the next
    // AddAsRenderNode makes new vertices instead of drawing old ones.
    m_SkinRequested = true;
    if (m_UpdateWhenOffscreen || HasRootBone())
        RequestTransformInfoUpdate();
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->SetVisible(*this, true);
}

void SkinnedMeshRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->SetVisible(*this, false);
}

void SkinnedMeshRenderer::OnEnterScene()
{
    Renderer::OnEnterScene();
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->AddRenderer(*this);
}

void SkinnedMeshRenderer::OnLeaveScene()
{
    FinishPendingFill(); // no write stays open on a renderer nobody draws
    if (s_SkinnedMeshRendererManager != nullptr)
        s_SkinnedMeshRendererManager->RemoveRenderer(*this);
    Renderer::OnLeaveScene();
}

// Returns -1 when there is nothing to draw or skinning fails, and otherwise the base class's
// result.
int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters)
{
    if (m_CachedMesh == nullptr)
        return -1;
    // Pending mesh changes are uploaded first, because device skinning and the draw both read the
    // mesh's buffers.
    if ((m_CachedMesh->GetDirtyFlags() & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0)
        m_CachedMesh->CreateMesh();
    if (m_SkinRequested || m_Skinned.buffer == nullptr)
    {
        // Cleared even if skinning then fails. A renderer that has no buffer is still tried again,
        // through the second half of the test above; one that has a buffer waits for the next
        // request.
        m_SkinRequested = false;
        if (!SkinNow())
            return -1;
    }
    // The write opened by SkinOnCPU must be closed before the buffer is used for drawing, so this
    // is where the frame waits for the fill job.
    FinishPendingFill();
    const int next = Renderer::AddAsRenderNode(queue, parameters);
    // The skinned vertices take the place of the mesh's first stream; the motion-vector pass also reads last
    // frame's (the current ones again until there are two frames).
    MeshRenderingReferences& references = AttachMeshDrawRecord(queue, parameters.nodeIndex, *m_CachedMesh, GetInstanceID());
    references.firstStreamOverride = m_Skinned.buffer;
    references.extraBuffer = m_PreviousSkinned.buffer != nullptr ? m_PreviousSkinned.buffer : m_Skinned.buffer;
    RenderNode& node = queue.GetNode(parameters.nodeIndex);
    node.motionVectorCallback = &DrawMeshRenderNodeWithPreviousPositions;
    // The bit is cleared first, so the renderer's own setting decides whatever the base class put
    // there.
    node.renderData.rendererFlags = (node.renderData.rendererFlags & ~kRendererFlagKeepsLastFramePositions) |
                                    (m_SkinnedMotionVectors ? kRendererFlagKeepsLastFramePositions : 0u);
    return next;
}

// The order of the fields and the alignment steps make up the stored layout. Moving a field or
// dropping an alignment would make existing binary data read wrongly.
template <class TransferFunction> void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", kNotAnimatableMetaFlag);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen");
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kHiddenMetaFlag);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Align();
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kHiddenMetaFlag);
    transfer.Align();
}

// Each overload instantiates the Transfer template for one kind of transfer, which has to happen
// where its definition is visible.
void SkinnedMeshRenderer::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void SkinnedMeshRenderer::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void SkinnedMeshRenderer::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void SkinnedMeshRenderer::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void SkinnedMeshRenderer::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Gives 0 when the object, the renderer or the mesh is missing.
uint32_t SkinnedMeshRootBoneNameHash(Transform& transform)
{
    GameObject* object = transform.GetGameObjectPtr();
    if (object == nullptr)
        return 0;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(object->FindComponentOfType(TypeOf<SkinnedMeshRenderer>()));
    if (renderer == nullptr)
        return 0;
    // The cached mesh may not match the reference yet, so it is resolved here. As a side effect
    // the renderer is unbound from its Animator.
    renderer->UpdateCachedMesh();
    const Mesh* mesh = renderer->GetCachedMesh();
    return mesh != nullptr ? mesh->GetRootBoneNameHash() : 0;
}

void SkinnedMeshRenderer::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<SkinnedMeshRenderer>(), kOnDidModifyMesh, &HandleSkinnedMeshChanged, nullptr);
    table.RegisterCallback(TypeOf<SkinnedMeshRenderer>(), kOnDidModifyMeshDelete, &HandleSkinnedMeshDeleted, TypeOf<Mesh>());
    // Data that stores the mesh reference under the name m_LodMesh is read into m_Mesh.
    RegisterFieldNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterFieldNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
    s_SkinnedMeshRendererManager = KORVA_NEW(SkinnedMeshRendererManager, kMemRenderer)();
    RegisterBlendshapePropertyBinding();
}

void SkinnedMeshRenderer::PostInitializeClass()
{
    // After the renderer base (25) created the update manager; the frame's skinning runs before the transform
    // updates.
    RendererUpdateManager& updates = GetRendererUpdateManager();
    updates.RegisterType(kRendererSkinnedMesh, 0, &SkinnedTransformJob, &SkinnedTransformBeginAll, &SkinnedTransformBeginOne,
                         &SkinnedTransformEnd);
    updates.SetBeforeUpdateCallback(kRendererSkinnedMesh, &SkinnedMeshRendererBeforeUpdate);
}

void SkinnedMeshRenderer::CleanupClass()
{
    UnregisterBlendshapePropertyBinding();
    KORVA_DELETE(s_SkinnedMeshRendererManager, kMemRenderer);
    // A renderer that goes away after this finds null and skips its calls to the manager.
    s_SkinnedMeshRendererManager = nullptr;
}

void RegisterSkinnedMeshRendererClass()
{
    TypeRegistrationRecord record = MakeTypeRegistrationRecord<SkinnedMeshRenderer, Renderer>(
        kSkinnedMeshRendererClassID, "SkinnedMeshRenderer", "", "Core", kTypeConcrete);
    // These functions are only recorded here; the setup itself happens when they are called.
    record.initializeClass = &SkinnedMeshRenderer::InitializeClass;
    record.postInitializeClass = &SkinnedMeshRenderer::PostInitializeClass;
    record.cleanupClass = &SkinnedMeshRenderer::CleanupClass;
    GetTypeRegistry().RegisterType(record);
}
