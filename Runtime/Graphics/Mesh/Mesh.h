// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mesh asset: vertex data in channels and streams, an index buffer cut into submeshes, bounds, blend shapes,
// bind poses and bone name hashes, cooked collision meshes and two texture-density metrics. The geometry lives in a
// reference-counted SharedMeshData that draw records and the render thread may hold; every edit first makes it
// private (copy-on-write). Edits only set change bits and tell the mesh's users; the device buffers are rebuilt
// lazily by CreateMesh. Main thread, except the binary read and AwakeAfterLoadThreaded (loading thread, before
// the mesh is handed over).
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Modules/CollisionMeshSource.h"

class MessageDescriptor;
struct MeshBuffers;
struct DrawBuffersRange;

inline constexpr int kMeshClassID = 43;

/// Sent to a mesh's users after every vertex or index change; no parameter.
extern MessageDescriptor kOnDidModifyMesh;
/// Sent after a bounds recalculation of the mesh or of one submesh; no parameter.
extern MessageDescriptor kOnDidModifyMeshBounds;
/// Sent by a mesh being torn down; the parameter is the mesh.
extern MessageDescriptor kOnDidModifyMeshDelete;

/// Bits of Mesh::m_DirtyFlags.
enum MeshDirtyFlags : uint8_t
{
    kMeshVerticesDirty = 1 << 0,
    kMeshIndicesDirty = 1 << 1,
    kMeshSecondBufferHint = 1 << 3,
};

/// Options of Mesh::SetIndices.
enum MeshSetIndicesOptions : uint32_t
{
    kMeshIndices16Bit = 1 << 0,
    kMeshIndicesDontRecalculateBounds = 1 << 5,
};

class Mesh;

// Something that wants to hear about a mesh's bounds: called after every bounds recalculation and once when the
// mesh is torn down (the listener is then detached).
class MeshBoundsListener
{
public:
    virtual ~MeshBoundsListener() = default;
    virtual void OnMeshDeleted(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;
};

class Mesh : public NamedObject, public CollisionMeshSource
{
public:
    static constexpr int kSerializeVersion = 9;

    explicit Mesh(MemLabelId label);
    ~Mesh() override;

    const Type* GetType() const override { return TypeOf<Mesh>(); }
    bool SkipsDependencyTracking() const override { return true; }
    /// Device formats, upload, and a mesh ID; non-readable meshes then drop their CPU data.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Cooks the collision meshes m_MeshUsageFlags asks for. Loading thread or main.
    void AwakeAfterLoadThreaded() override;
    /// Tells the users, detaches users and listeners, releases device buffers, shared records and the mesh ID.
    void CleanupBeforeDestroy() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // What physics cooking reads.
    int32_t GetInstanceID() const override { return NamedObject::GetInstanceID(); }
    uint32_t GetVertexCount() const override;
    bool IsReadable() const override { return m_IsReadable; }
    void GetVertexPositions(Vector3f* outPositions) const override { ExtractVertexArray(outPositions); }
    void GetTriangles(dynamic_array<uint32_t>& outIndices) const override { GetAllTriangles(outIndices); }
    uint32_t GetCollisionUsage() const override { return static_cast<uint32_t>(m_MeshUsageFlags); }
    int32_t GetOwnerInstanceID() const override { return 0; }
    core::string GetMeshName() const override;
    core::string GetAssetPath() const override;

    // Shared records.
    /// Copy-on-write: a deep copy replaces the shared data when anybody else holds it.
    void UnshareMeshData();
    /// Copy-on-write of the device-buffer record.
    void UnshareRenderingData();
    /// One more reference for the caller, who releases it.
    SharedMeshData* AcquireSharedMeshData();
    SharedMeshRenderingData* AcquireSharedMeshRenderingData();
    const SharedMeshData& GetSharedMeshData() const { return *m_SharedMeshData; }
    const SharedMeshRenderingData& GetSharedMeshRenderingData() const { return *m_SharedMeshRenderingData; }
    const VertexData& GetVertexData() const { return m_SharedMeshData->m_VertexData; }

    // Vertex channels; failures are logged with the mesh as context and change nothing.
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    /// uvSet 0..7, dimension 1..4 floats; other values are ignored silently.
    void SetUV(int uvSet, const float* values, int dimension, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    /// Resizes to `vertexCount` vertices of `channelMask`, keeping the data of channels that remain. Channels in
    /// `forcedChannels` are re-created in `formats` (all channels take `formats` when given); a null layout takes
    /// the mesh's stream rule.
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t forcedChannels, const ChannelFormats* formats,
                        const VertexStreamsLayout* layout);
    void ResizeVertices(uint32_t vertexCount, uint32_t channelMask)
    {
        ResizeVertices(vertexCount, channelMask, 0, nullptr, nullptr);
    }
    void AddChannels(uint32_t mask);
    void AddChannelWithFormat(int channel, uint8_t format, uint8_t dimension);
    void RemoveChannels(uint32_t mask);
    /// The stream layout a change of channels or count uses (see the skinning rule in MeshEditing.cpp).
    VertexStreamsLayout GetStreamsLayout(uint32_t requestedChannels) const;

    /// Positions as three floats per vertex; `out` holds GetVertexCount() elements.
    void ExtractVertexArray(Vector3f* out) const;
    void ExtractColorArray(ColorRGBAf* out) const;
    void ExtractColorArray32(ColorRGBA32* out) const;
    void ExtractUVArray(int uvSet, float* out, int dimension) const;
    void ExtractNormalArray(Vector3f* out) const;

    // Indices and submeshes.
    bool SetIndices(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t options,
                    uint32_t baseVertex);
    bool SetIndicesWithBounds(const uint32_t* indices, uint32_t count, uint32_t submesh, int32_t topology, bool calculateBounds,
                              uint32_t baseVertex);
    void GetIndices(dynamic_array<uint32_t>& out, uint32_t submesh, bool addBaseVertex) const;
    void GetTriangles(dynamic_array<uint32_t>& out, uint32_t submesh, bool addBaseVertex) const;
    void GetAllTriangles(dynamic_array<uint32_t>& out) const;
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_SharedMeshData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedMeshData->m_SubMeshes[index]; }
    uint32_t GetIndexFormat() const { return m_SharedMeshData->m_IndexFormat; }
    /// For content tools: stores the indices in `format` (0 16-bit, 1 32-bit), converting the buffer. False (and
    /// nothing changed) for an unknown format or when an index does not fit 16 bits.
    bool SetIndexFormatConverting(uint32_t format);
    uint32_t GetTotalIndexCount() const { return m_SharedMeshData->GetIndexCount(); }

    // Whole mesh.
    void Clear(bool keepVertexLayout);
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t submesh);
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    float GetMeshMetric(int uvSetIndex) const;
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

    // Upload and users.
    /// Uploads what bits 0 and 1 of the dirty flags mark. Main thread, a graphics device present.
    void CreateMesh();
    void UploadMeshData(bool markNoLongerReadable);
    /// Uploads a changed readable (or vertex-keeping) mesh first, then fills `out` (GetMeshBuffers). True.
    bool PrepareDrawStreams(MeshBuffers& out, uint32_t channels, const Mesh* additionalStreamsMesh, uint32_t options);
    /// The draw range of a submesh; quads (convertStrips clear) or strips (set) draw their triangle-list form.
    DrawBuffersRange GetSubMeshDrawRange(uint32_t submesh, bool convertStrips) const;
    /// Delivers `message` (the mesh as data) to every user whose class handles it; users may leave meanwhile.
    void NotifyObjectUsers(const MessageDescriptor& message);
    /// Links `node` (owner = the user) at the front of the user list.
    void AddObjectUser(ListNode<Object>& node) { m_ObjectUsers.PushFront(node); }
    void AddBoundsListener(ListNode<MeshBoundsListener>& node) { m_BoundsListeners.PushBack(node); }
    bool HasObjectUsers() const { return !m_ObjectUsers.IsEmpty(); }

    // Fields.
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }
    uint8_t GetDirtyFlags() const { return m_DirtyFlags; }
    void SetSecondBufferHint(bool on);
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    uint32_t GetMeshID() const { return m_MeshID; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_SharedMeshData->m_BindPoses; }
    void SetBindPoses(const Matrix4x4f* poses, uint32_t count);
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    /// One hash of each bone's transform path, in bind-pose order (how skeleton-driven renderers find their
    /// skeleton nodes).
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    /// One record per vertex, or null to remove them; a count other than the vertex count is refused.
    void SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    CollisionMeshData& GetCollisionMeshData() override { return m_CollisionMeshData; }

    // Skinning support (MeshSkinning.cpp). Main thread.
    /// The bone weights as four influences per vertex, derived from the vertex channels on first use and kept
    /// until the weights change; empty without bone weights.
    const dynamic_array<BoneWeights4>& GetBoneWeights4();
    /// True when every bone index is non-negative and below `boneCount`. The first call after the weights change
    /// scans them; later calls compare against the cached largest index (a negative index fails every call
    /// until the weights change).
    bool VerifyBoneIndices(int boneCount);
    /// One box per bind pose in that bone's space around the vertices it influences (with blend-shape
    /// extremes), computed when missing. Empty, with the error "Bone index is not within the number of
    /// bones.", when the bone indices do not fit the bind poses.
    const dynamic_array<MinMaxAABB>& GetCachedBonesAABB();
    /// The per-bone boxes as last computed, without computing them (transform jobs read this).
    const dynamic_array<MinMaxAABB>& PeekCachedBonesAABB() const { return m_CachedBonesAABB; }
    /// The skin job's bone influences for one, two or four bones per vertex (an int32 index; BoneWeights2 with the
    /// two weights scaled to sum to 1; BoneWeights4), built from the four-influence view on first use. Null
    /// without bone weights or for another count.
    const void* GetSkinInfluences(int bonesPerVertex);
    /// -1 not computed, -2 a negative index, else the largest bone index (0 without bone weights).
    int32_t GetMaxBoneIndex() const { return m_MaxBoneIndex; }
    /// Changes whenever the bone weights do (the skin caches are emptied); copies of the influences compare it.
    uint32_t GetSkinWeightsVersion() const { return m_SkinWeightsVersion; }
    int GetBlendShapeChannelCount() const { return static_cast<int>(m_Shapes.channels.size()); }
    /// The channel's name; "" for an index outside the channel list.
    const char* GetBlendShapeChannelName(int index) const;
    /// The first channel whose name hash is `nameHash`, or -1.
    int GetBlendShapeChannelIndex(uint32_t nameHash) const;
    void SetMeshMetric(int uvSetIndex, float value);

private:
    friend struct CompressedMesh; // the decoder rebuilds the geometry in place
    template <class TransferFunction> void TransferGeometry(TransferFunction& transfer);
    void ReadBakedCollisionMesh(dynamic_array<uint8_t>& bytes, bool convex);
    void ReadLegacyArrays(const dynamic_array<Vector3f>& vertices, const dynamic_array<Vector2f>& uv0,
                          const dynamic_array<Vector2f>& uv1, const dynamic_array<Vector4f>& tangents,
                          const dynamic_array<Vector3f>& normals, const dynamic_array<ColorRGBA32>& colors);
    void ApplyLegacySkin(const dynamic_array<BoneWeights4>& skin);
    void SwapIndexBufferBytes();
    void ResizeVertexDataForChannel(int channel, uint8_t format, uint8_t dimension);
    // A vertex channel that a script setter writes: its layout and the size of one script element.
    struct ChannelSetter
    {
        int channel;
        uint8_t format;
        uint8_t dimension;
        size_t elementSize;
    };
    bool WriteChannelValues(const ChannelSetter& setter, const void* values, uint32_t count);
    void RecalculateSubMeshBoundsInternal(uint32_t submesh);
    void NotifyBoundsListeners();
    /// `channel` converted to `format` x `dimension`, tightly packed, into `out` (vertex count elements).
    void ExtractVertexChannel(int channel, uint8_t format, uint8_t dimension, void* out) const;
    void ClearSkinCaches();
    void MarkGeometryChanged();
    /// Refuses stored data whose ranges do not fit the buffers (or that `problem` already names): logs the
    /// damaged-data error and leaves the mesh empty.
    void ValidateAfterRead(const char* problem);
    /// Stored bind poses that are not finite are dropped (the mesh is drawn unskinned); stored blend shapes that
    /// reach outside their arrays are dropped. Each with an error.
    void ValidateSkinAfterRead();

    SharedMeshData* m_SharedMeshData;                   // +1 ref, released in CleanupBeforeDestroy
    SharedMeshRenderingData* m_SharedMeshRenderingData; // +1 ref, released in CleanupBeforeDestroy
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_DirtyFlags = kMeshVerticesDirty | kMeshIndicesDirty;
    AABB m_LocalAABB = AABB::zero;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesAABB;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    uint32_t m_SkinWeightsVersion = 1;
    CollisionMeshData m_CollisionMeshData;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    List<Object> m_ObjectUsers;
    List<MeshBoundsListener> m_BoundsListeners;
    float m_MeshMetrics[2] = {1.0f, 1.0f};
};

/// Registers Mesh (class ID 43) and MeshFilter (class ID 33), module "Core". Before TypeRegistry::Initialize.
void RegisterMeshClasses();
/// The mesh an instance ID names, or null.
Mesh* ResolveMesh(int32_t instanceID);

/// Mesh IDs handed out ("Rendering"/"MeshIDGenerator"), for tests and statistics.
bool IsMeshIDValid(uint32_t meshID);
