// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

#include <algorithm>
#include <new>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBatchSource.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/RendererTextureStreaming.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
int s_MeshRendererCount = 0;

void HandleMeshChanged(Component* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->UpdateLocalAABB();
}

void HandleMeshDeleted(Component* receiver, int, MessageData&)
{
    // The dying mesh detaches the user nodes itself; the renderer forgets both meshes.
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(receiver);
    renderer.SetSharedMeshPointersToNull();
    renderer.UpdateLocalAABB();
}

// The mesh filter's way to the game object's renderer.
void AssignFromFilter(GameObject& gameObject, int32_t meshInstanceID)
{
    auto* renderer = static_cast<MeshRenderer*>(gameObject.FindComponentOfType(TypeOf<MeshRenderer>()));
    if (renderer != nullptr && renderer->GetSharedMeshID() != meshInstanceID)
        renderer->SetSharedMesh(meshInstanceID);
}

// What mip streaming measures a renderer's textures by: the mesh of the game object's filter, else the skinned
// renderer's own, with its first two UV sets' presence and metrics.
bool MeshRendererStreamingMetrics(Renderer& renderer, float outMetrics[2], bool outHasUV[2])
{
    Mesh* mesh = nullptr;
    if (GameObject* object = renderer.GetGameObjectPtr())
        if (auto* filter = static_cast<MeshFilter*>(object->FindComponentOfType(TypeOf<MeshFilter>())))
            mesh = filter->GetSharedMesh();
    if (mesh == nullptr && renderer.Is<SkinnedMeshRenderer>())
        mesh = static_cast<SkinnedMeshRenderer&>(renderer).GetCachedMesh();
    if (mesh == nullptr)
        return false;
    const VertexData& vertices = mesh->GetVertexData();
    for (int uvSet = 0; uvSet < 2; ++uvSet)
    {
        outHasUV[uvSet] = vertices.HasChannel(kShaderChannelTexCoord0 + uvSet);
        outMetrics[uvSet] = mesh->GetMeshMetric(uvSet);
    }
    return true;
}

// One draw of the node's submesh; with `previousPositions` the record's extra buffer is bound as well.
void DrawMeshRenderNodeBuffers(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex, bool previousPositions)
{
    const auto* references = static_cast<const MeshRenderingReferences*>(nodes[nodeIndex].customData);
    if (references == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    MeshBuffers buffers;
    DrawBuffersRange range{};
    if (!GetMeshDrawRange(device, buffers, range, *references, channels, subsetIndex, 0))
        return;
    // The range as for the plain draw; the buffers again, this time with the extra stream.
    if (previousPositions && !GetMeshBuffersForNode(device, buffers, *references, channels, 0))
        return;
    DrawMeshBuffers(device, buffers, references->meshData->GetIndexSize(), &range, 1);
}
} // namespace

void DrawMeshRenderNode(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex)
{
    DrawMeshRenderNodeBuffers(nodes, nodeIndex, channels, subsetIndex, false);
}

void DrawMeshRenderNodeWithPreviousPositions(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex)
{
    DrawMeshRenderNodeBuffers(nodes, nodeIndex, channels, subsetIndex, true);
}

namespace
{
// The mesh a preparation job's run of nodes shares and its shared records: neighbouring renderers mostly draw one
// mesh, and a reference per node written into its records' counts makes every preparation job contend for those
// two cache lines. The references the run's later nodes hold are counted in one step when the mesh changes or the
// run ends (the mesh's own references keep the records alive meanwhile: the main thread waits for the jobs).
class MeshReferenceBatch
{
public:
    MeshReferenceBatch() = default;
    MeshReferenceBatch(const MeshReferenceBatch&) = delete;
    MeshReferenceBatch& operator=(const MeshReferenceBatch&) = delete;
    ~MeshReferenceBatch() { Count(); }

    // The mesh's records for one more node, its references held.
    void Acquire(Mesh& mesh, MeshRenderingReferences& references)
    {
        if (&mesh != m_Mesh)
        {
            Count();
            m_Mesh = &mesh;
            m_MeshData = mesh.AcquireSharedMeshData();
            m_RenderingData = mesh.AcquireSharedMeshRenderingData();
        }
        else
            ++m_Uncounted;
        references.meshData = m_MeshData;
        references.renderingData = m_RenderingData;
    }

private:
    void Count()
    {
        if (m_Uncounted == 0)
            return;
        m_MeshData->AddRef(m_Uncounted);
        m_RenderingData->AddRef(m_Uncounted);
        m_Uncounted = 0;
    }

    Mesh* m_Mesh = nullptr;
    SharedMeshData* m_MeshData = nullptr;
    SharedMeshRenderingData* m_RenderingData = nullptr;
    int m_Uncounted = 0;
};

// `batch`: the preparation job's run, or null on the main thread.
MeshRenderingReferences& WriteMeshDrawRecord(RenderNode& node, RenderNodeSideAllocator& sideData, Mesh& mesh, int32_t userValue,
                                             MeshReferenceBatch* batch = nullptr)
{
    node.meshReference = static_cast<int32_t>(mesh.GetMeshID());
    auto* references = new (sideData.Allocate(sizeof(MeshRenderingReferences))) MeshRenderingReferences();
    // Each acquired record is one reference held by the node until its clean-up.
    if (batch != nullptr)
        batch->Acquire(mesh, *references);
    else
    {
        references->meshData = mesh.AcquireSharedMeshData();
        references->renderingData = mesh.AcquireSharedMeshRenderingData();
    }
    references->userValue = userValue;
    node.customData = references;
    node.renderCallback = &DrawMeshRenderNode;
    node.cleanupCallback = &ReleaseMeshRenderNode;
    return *references;
}

bool IsMeshUploadPending(const Mesh& mesh)
{
    return (mesh.GetDirtyFlags() & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0;
}

// The mesh part of a mesh renderer's node, the same in both forms: the draw record holding both meshes' shared
// records, the callbacks and the batching flags.
void AttachMeshRendererParts(const MeshRenderer& renderer, Mesh& mesh, RenderNode& node, RenderNodeSideAllocator& sideData,
                             MeshReferenceBatch* batch = nullptr)
{
    MeshRenderingReferences& references = WriteMeshDrawRecord(node, sideData, mesh, renderer.GetInstanceID(), batch);
    if (Mesh* additional = renderer.GetCachedAdditionalVertexStreams())
    {
        references.additionalMeshData = additional->AcquireSharedMeshData();
        references.additionalRenderingData = additional->AcquireSharedMeshRenderingData();
    }
    node.batchCallback = &DrawMeshRenderNodeBatch;
    // A statically batched renderer draws part of a combined mesh: it is batched with its neighbours, not instanced.
    node.instancingFlags =
        kRenderNodeDynamicBatchCandidate | (renderer.GetRenderData().subMeshCount == 0 ? kRenderNodeInstancing : 0u);
}

// The job form of MeshRenderer::AddAsRenderNode; false when the renderer needs the main thread: a mesh with changes
// to upload, or a renderer part that cannot be written in a job.
bool WriteMeshRenderNodeInJob(RenderNodeJobOutput& output, const RendererSceneNode& entry, const MeshRenderer& renderer,
                              MeshReferenceBatch& batch)
{
    Mesh* mesh = renderer.GetCachedMesh();
    if (mesh == nullptr)
        return true; // no node, as on the main thread
    const Mesh* additional = renderer.GetCachedAdditionalVertexStreams();
    if (IsMeshUploadPending(*mesh) || (additional != nullptr && IsMeshUploadPending(*additional)))
        return false;
    RenderNode& node = output.queue->GetNode(output.writeIndex);
    const RenderNodeVisibleParts& visible = *output.visible;
    const float lodFade = GetNodeLODFade(visible.lodMasks, visible.lodFades, visible.lodGroupCount, entry);
    if (!renderer.WriteRenderNodeInJob(output, node, lodFade))
        return false;
    AttachMeshRendererParts(renderer, *mesh, node, *output.sideData, &batch);
    ++output.writeIndex;
    return true;
}

// The mesh renderers' job add function: nodes written in the preparation jobs, the renderers that need the main
// thread left to it.
void AddMeshRenderNodesInJob(RenderNodeJobOutput& output, const RendererSceneNode* const* entries, int count)
{
    MeshReferenceBatch batch;
    for (int i = 0; i < count; ++i)
    {
        const RendererSceneNode& entry = *entries[i];
        if ((entry.flags & kSceneNodeRemovalPending) != 0)
            continue;
        // Another renderer kind under the mesh renderer's type number (a stand-in) writes on the main thread.
        const auto* renderer = dynamic_cast<const MeshRenderer*>(entry.renderer);
        if (renderer == nullptr || !WriteMeshRenderNodeInJob(output, entry, *renderer, batch))
            output.mainThreadList->push_back(&entry);
    }
}
} // namespace

MeshRenderingReferences& AttachMeshDrawRecord(RenderNodeQueue& queue, int nodeIndex, Mesh& mesh, int32_t userValue)
{
    return WriteMeshDrawRecord(queue.GetNode(nodeIndex), queue.GetSideData(), mesh, userValue);
}

void ReleaseMeshRenderNode(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (auto* references = static_cast<MeshRenderingReferences*>(node.customData))
    {
        ReleaseMeshRenderingReferences(*references);
        references->~MeshRenderingReferences();
    }
    node.customData = nullptr;
}

bool AddCommandBufferMeshNode(int32_t meshID, RenderNodeQueue& queue, int nodeIndex)
{
    auto* mesh = dynamic_cast<Mesh*>(InstanceIDToObject(InstanceID(meshID)));
    if (mesh == nullptr)
        return false;
    if (IsMeshUploadPending(*mesh))
        mesh->CreateMesh();
    AttachMeshDrawRecord(queue, nodeIndex, *mesh, 0);
    return true;
}

bool GetCommandBufferMeshDraw(const RenderNode& node, uint32_t channels, int subMesh, CommandBufferMeshDraw& out)
{
    const auto* references = static_cast<const MeshRenderingReferences*>(node.customData);
    if (references == nullptr || !IsGfxDevice())
        return false;
    MeshBuffers buffers;
    if (!GetMeshDrawRange(GetGfxDevice(), buffers, out.range, *references, channels, subMesh, 0))
        return false;
    static_assert(sizeof(buffers.streams) / sizeof(buffers.streams[0]) ==
                  sizeof(out.vertexBuffers) / sizeof(out.vertexBuffers[0]));
    out.indexBuffer = buffers.indexBuffer;
    out.indexStride = references->meshData->GetIndexSize();
    out.vertexBufferCount = buffers.streamCount;
    for (int stream = 0; stream < buffers.streamCount; ++stream)
    {
        out.vertexBuffers[stream] = buffers.streams[stream].buffer;
        out.strides[stream] = buffers.streams[stream].stride;
    }
    out.declaration = buffers.declaration;
    return true;
}

MeshRenderer::MeshRenderer(MemLabelId label) : Renderer(kRendererMesh, label), m_MeshUserNode(this), m_AdditionalUserNode(this) {}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::SetSharedMeshPointersToNull()
{
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
}

void MeshRenderer::CleanupBeforeDestroy()
{
    m_MeshUserNode.RemoveFromList();
    m_AdditionalUserNode.RemoveFromList();
    Renderer::CleanupBeforeDestroy();
}

void MeshRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Renderer::AwakeAfterLoad(awakeMode);
    UpdateCachedMesh();
}

void MeshRenderer::OnEnterScene()
{
    Renderer::OnEnterScene();
    ++s_MeshRendererCount;
}

void MeshRenderer::OnLeaveScene()
{
    --s_MeshRendererCount;
    Renderer::OnLeaveScene();
}

int MeshRenderer::GetMeshRendererCount()
{
    return s_MeshRendererCount;
}

void MeshRenderer::SetSharedMesh(int32_t instanceID)
{
    m_SharedMeshID = instanceID;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = ResolveMesh(m_SharedMeshID);
    if (mesh != m_CachedMesh)
    {
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        m_CachedMesh = mesh;
        m_MeshUserNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUserNode);
    }
    Mesh* additional = ResolveMesh(m_AdditionalVertexStreams.GetInstanceID());
    if (additional != m_CachedAdditionalMesh)
    {
        m_CachedAdditionalMesh = additional;
        m_AdditionalUserNode.RemoveFromList();
        if (additional != nullptr)
            additional->AddObjectUser(m_AdditionalUserNode);
    }
    UpdateLocalAABB();
}

void MeshRenderer::UpdateLocalAABB()
{
    AABB bounds = AABB::zero;
    if (m_CachedMesh != nullptr)
    {
        const RendererRenderData& data = GetRenderData();
        const uint32_t subMeshCount = m_CachedMesh->GetSubMeshCount();
        if (data.subMeshCount == 0)
            bounds = m_CachedMesh->GetLocalAABB();
        else
        {
            // A static batch draws submeshes [first, first + count) of the combined mesh.
            MinMaxAABB box;
            const uint32_t end = std::min<uint32_t>(data.firstSubMesh + data.subMeshCount, subMeshCount);
            for (uint32_t i = data.firstSubMesh; i < end; ++i)
            {
                const AABB& sub = m_CachedMesh->GetSubMesh(i).localAABB;
                box.Encapsulate(sub.GetMin());
                box.Encapsulate(sub.GetMax());
            }
            if (box.IsValid())
                bounds = AABB(box.GetCenter(), box.GetExtent());
        }
    }
    m_LocalBounds = bounds;
    RequestTransformInfoUpdate();
}

int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    return m_CachedMesh != nullptr && GetRenderData().subMeshCount != 0 ? m_CachedMesh->GetInstanceID() : 0;
}

int MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters)
{
    if (m_CachedMesh == nullptr)
        return parameters.nodeIndex;
    if (IsMeshUploadPending(*m_CachedMesh))
        m_CachedMesh->CreateMesh();
    const int next = Renderer::AddAsRenderNode(queue, parameters);
    AttachMeshRendererParts(*this, *m_CachedMesh, queue.GetNode(parameters.nodeIndex), queue.GetSideData());
    return next;
}

template <class TransferFunction> void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kHiddenMetaFlag);
}

void MeshRenderer::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void MeshRenderer::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void MeshRenderer::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void MeshRenderer::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void MeshRenderer::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void MeshRenderer::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<MeshRenderer>(), kOnDidModifyMesh, &HandleMeshChanged, nullptr);
    table.RegisterCallback(TypeOf<MeshRenderer>(), kOnDidModifyMeshBounds, &HandleMeshChanged, nullptr);
    table.RegisterCallback(TypeOf<MeshRenderer>(), kOnDidModifyMeshDelete, &HandleMeshDeleted, TypeOf<Mesh>());
    SetMeshFilterRendererAssigner(&AssignFromFilter);
    SetRendererStreamingMeshQuery(&MeshRendererStreamingMetrics);
    SetCommandBufferMeshNodeFunction(&AddCommandBufferMeshNode);
    SetCommandBufferMeshDrawFunction(&GetCommandBufferMeshDraw);
    RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, &AddMeshRenderNodesInJob);
}

void MeshRenderer::PostInitializeClass()
{
    // Class hooks run in class-ID order, so the renderer base (25) creates the update manager after this class
    // (23) initialised. World matrices and bounds come from the generic transform job, which reads the local
    // bounds UpdateLocalAABB sets.
    GetRendererUpdateManager().RegisterType(kRendererMesh, 0, &Renderer::DefaultTransformJob, &Renderer::DefaultBeginAll,
                                            &Renderer::DefaultBeginOne, &Renderer::DefaultEnd);
}

void MeshRenderer::CleanupClass()
{
    SetMeshFilterRendererAssigner(nullptr);
    SetRendererStreamingMeshQuery(nullptr);
    SetCommandBufferMeshNodeFunction(nullptr);
    SetCommandBufferMeshDrawFunction(nullptr);
    RegisterRenderNodeTypeFunctions(kRendererMesh, nullptr, nullptr);
}

void RegisterMeshRendererClass()
{
    TypeRegistrationRecord record =
        MakeTypeRegistrationRecord<MeshRenderer, Renderer>(kMeshRendererClassID, "MeshRenderer", "", "Core", kTypeConcrete);
    record.initializeClass = &MeshRenderer::InitializeClass;
    record.postInitializeClass = &MeshRenderer::PostInitializeClass;
    record.cleanupClass = &MeshRenderer::CleanupClass;
    GetTypeRegistry().RegisterType(record);
}
