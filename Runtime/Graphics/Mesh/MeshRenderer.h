// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// MeshRenderer: the renderer of a static (not skinned) mesh. It keeps live pointers to its mesh and to an optional
// mesh of additional vertex streams, listens to their change messages through their user lists, keeps its local
// bounds equal to the mesh's (or to its static batch's submeshes) and writes render nodes that carry a mesh draw
// record. Its mesh comes from the game object's MeshFilter. Main thread; transform updates run in the renderer
// update manager's jobs.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Renderer.h"

class Mesh;

inline constexpr int kMeshRendererClassID = 23;

class MeshRenderer : public Renderer
{
public:
    explicit MeshRenderer(MemLabelId label);
    ~MeshRenderer() override;
    const Type* GetType() const override { return TypeOf<MeshRenderer>(); }

    /// Leaves both meshes' user lists, then the renderer behaviour.
    void CleanupBeforeDestroy() override;
    /// The renderer behaviour, then UpdateCachedMesh.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void OnEnterScene() override;
    void OnLeaveScene() override;
    /// No mesh: no node (the same index back). A changed mesh is uploaded first; the node carries the mesh ID and a
    /// draw record holding the mesh's shared records.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeParameters& parameters) override;
    /// The cached mesh's instance ID while statically batched, else 0.
    int32_t GetStaticBatchMeshID() const override;

    /// Stores the mesh's instance ID, then UpdateCachedMesh.
    void SetSharedMesh(int32_t instanceID);
    int32_t GetSharedMeshID() const { return m_SharedMeshID; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalVertexStreams() const { return m_CachedAdditionalMesh; }
    void SetAdditionalVertexStreams(Mesh* mesh);
    /// Resolves both meshes, joins their user lists (leaving the old ones) and refreshes the local bounds.
    void UpdateCachedMesh();
    /// Local bounds from the mesh (or its static batch's submeshes); zero without a mesh.
    void UpdateLocalAABB();
    /// Forgets both cached meshes (a mesh is being destroyed).
    void SetSharedMeshPointersToNull();

    /// Mesh renderers in the renderer scene.
    static int GetMeshRendererCount();
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

private:
    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalMesh = nullptr;
    uint8_t m_NodeFlagSource = 0; // never set: bit 0 of the node flag word is always set
    ListNode<Object> m_MeshUserNode;
    ListNode<Object> m_AdditionalUserNode;
    int32_t m_SharedMeshID = 0;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

struct RenderNode;
class RenderNodeQueue;
/// The draw callback of nodes carrying a MeshRenderingReferences record: the mesh's buffers (stream 0 replaced by
/// the record's override when set), the submesh's range, one draw. Render thread or main.
void DrawMeshRenderNode(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex);
/// DrawMeshRenderNode with the record's extra buffer (last frame's positions) bound as the extra position
/// stream, for the motion-vector pass.
void DrawMeshRenderNodeWithPreviousPositions(const RenderNode* nodes, int nodeIndex, uint32_t channels, int subsetIndex);
struct MeshRenderingReferences;
/// Gives node `nodeIndex` the mesh's ID and a draw record holding the mesh's shared records (one reference each,
/// dropped by the node's clean-up), with DrawMeshRenderNode and ReleaseMeshRenderNode as its callbacks.
MeshRenderingReferences& AttachMeshDrawRecord(RenderNodeQueue& queue, int nodeIndex, Mesh& mesh, int32_t userValue);
/// The clean-up of such nodes: drops the record's references.
void ReleaseMeshRenderNode(RenderNodeQueue& queue, int nodeIndex);
/// The command buffers' mesh node (installed with the class): the mesh of that instance ID, uploaded first when it
/// has pending changes, attached to the node; false when there is no such mesh.
bool AddCommandBufferMeshNode(int32_t meshID, RenderNodeQueue& queue, int nodeIndex);
struct CommandBufferMeshDraw;
/// The command buffers' mesh draw (installed with the class): the buffers and range of one submesh of such a node's
/// mesh for the requested channels; false when the node has no draw record or the mesh no buffers or submesh.
bool GetCommandBufferMeshDraw(const RenderNode& node, uint32_t channels, int subMesh, CommandBufferMeshDraw& out);

/// Registers MeshRenderer (class ID 23). Part of RegisterMeshClasses; before the registry's numbering.
void RegisterMeshRendererClass();
