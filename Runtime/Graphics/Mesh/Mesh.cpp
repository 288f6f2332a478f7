// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mesh's construction, shared records, lifetime and serialized form. Editing operations are in
// MeshEditing.cpp, the upload in MeshUpload.cpp.
#include "Runtime/Graphics/Mesh/Mesh.h"

#include "Runtime/Graphics/Mesh/BuiltinMeshDrawing.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/TextMeshWriter.h"
#include "Runtime/Graphics/Sprites/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PhysicsModuleInterface.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/VersionedIndexFreeList.h"

// Builds, loads, checks and tears down meshes whose geometry and device-side records live in two
// reference-counted objects that others may hold as well. Code that changes a record unshares it
// first, so the change lands in a private copy while other holders keep what they acquired. One
// Transfer template serves writing, reading and type tree building, and a read ends in a
// validation that empties a mesh whose ranges do not fit. Awakening then uploads the mesh and
// gives it an ID; cleanup tells users and listeners before it releases the records and the ID.
MessageDescriptor kOnDidModifyMesh("OnDidModifyMesh", kMessageOptionNone);
MessageDescriptor kOnDidModifyMeshBounds("OnDidModifyMeshBounds", kMessageOptionNone);
// Sent from CleanupBeforeDestroy while the mesh still has its shared records, so a receiver can
// still query the mesh.
MessageDescriptor kOnDidModifyMeshDelete("OnDidModifyMeshDelete", kMessageOptionNone, TypeOf<Mesh>());

namespace
{
// The process-wide list of run-time mesh IDs; IDs are never 0.
struct MeshIDGenerator
{
    VersionedIndexFreeList ids{kMemRenderer};
};
RuntimeStatic<MeshIDGenerator> s_MeshIDGenerator(kMemRenderer, "Rendering", "MeshIDGenerator");
} // namespace

// The test for 0 comes first, so a mesh that has not been awakened is answered without creating
// the ID list.
bool IsMeshIDValid(uint32_t meshID)
{
    return meshID != 0 && s_MeshIDGenerator.EnsureCreated()->ids.IsValid(meshID);
}

// The mesh starts with one reference to each of its two new records. Its ID is not assigned here
// but in AwakeAfterLoad.
Mesh::Mesh(MemLabelId label)
    : NamedObject(label), m_SharedMeshData(KORVA_NEW(SharedMeshData, label)(label)),
      m_SharedMeshRenderingData(KORVA_NEW(SharedMeshRenderingData, label)(label)), m_BoneNameHashes(label),
      m_CachedBonesAABB(label)
{
    // A new mesh has one default submesh, the same state a refused read leaves behind.
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
}

Mesh::~Mesh()
{
    // After CleanupBeforeDestroy this is a second Release of the collision data, so that call has
    // to accept data already released. The two record pointers are null by then and are skipped.
    m_CollisionMeshData.Release();
    // Objects destroyed without teardown (never registered) still give back their shared records.
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
    if (m_SharedMeshRenderingData != nullptr)
        m_SharedMeshRenderingData->Release();
}

// Reads through the shared record, so it must not be called once CleanupBeforeDestroy has set that
// pointer to null.
uint32_t Mesh::GetVertexCount() const
{
    return m_SharedMeshData->m_VertexData.GetVertexCount();
}

core::string Mesh::GetMeshName() const
{
    return core::string(GetName());
}

core::string Mesh::GetAssetPath() const
{
    return core::string();
}

// Makes this mesh the sole holder of its geometry, and has to run before a write to it. With two
// holders, the mesh takes a copy, the old record drops to one reference and the other holder keeps
// it unchanged. References into the record taken before the call may point at the old one
// afterwards, so take them again.
void Mesh::UnshareMeshData()
{
    if (m_SharedMeshData->GetRefCount() == 1)
        return;
    // The copy is made before the release, because giving up the reference first could leave
    // nothing to copy from.
    SharedMeshData* copy = KORVA_NEW(SharedMeshData, GetMemoryLabel())(GetMemoryLabel(), *m_SharedMeshData);
    m_SharedMeshData->Release();
    m_SharedMeshData = copy;
}

// The same copy-on-write step for the device-side record; the two records are counted apart, so
// unsharing one leaves the other shared.
void Mesh::UnshareRenderingData()
{
    if (m_SharedMeshRenderingData->GetRefCount() == 1)
        return;
    SharedMeshRenderingData* copy =
        KORVA_NEW(SharedMeshRenderingData, GetMemoryLabel())(GetMemoryLabel(), *m_SharedMeshRenderingData);
    m_SharedMeshRenderingData->Release();
    m_SharedMeshRenderingData = copy;
}

// The caller owns the added reference and has to Release it. While it is held the count is above
// 1, so the next edit that unshares goes to a copy and the holder's record stays as it was.
SharedMeshData* Mesh::AcquireSharedMeshData()
{
    m_SharedMeshData->AddRef();
    return m_SharedMeshData;
}

SharedMeshRenderingData* Mesh::AcquireSharedMeshRenderingData()
{
    m_SharedMeshRenderingData->AddRef();
    return m_SharedMeshRenderingData;
}

// Changes just the hint bit; the vertex and index dirty bits kept in the same byte survive.
void Mesh::SetSecondBufferHint(bool on)
{
    m_DirtyFlags = static_cast<uint8_t>(on ? m_DirtyFlags | kMeshSecondBufferHint : m_DirtyFlags & ~kMeshSecondBufferHint);
}

// An index other than 0 or 1 is ignored, which keeps the write inside the two stored metrics.
void Mesh::SetMeshMetric(int uvSetIndex, float value)
{
    if (uvSetIndex == 0 || uvSetIndex == 1)
        m_MeshMetrics[uvSetIndex] = value;
}

// Replaces all the bind poses; a count of 0 removes them. The cached bone bounds are dropped with
// the old poses, so they cannot be used with the new ones.
void Mesh::SetBindPoses(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    m_SharedMeshData->m_BindPoses.assign(poses, poses + count);
    m_CachedBonesAABB.clear();
}

void Mesh::AwakeAfterLoadThreaded()
{
    // The records are null once the mesh has been cleaned up, and there is then nothing to cook
    // from.
    if (m_SharedMeshData == nullptr)
        return;
    // The collision data cooks the triangle mesh first, then the convex mesh, each only when asked and missing.
    m_CollisionMeshData.CookIfNeeded(*this);
}

void Mesh::AwakeAfterLoad(int32_t awakeMode)
{
    NamedObject::AwakeAfterLoad(awakeMode);
    UploadMeshData(!m_IsReadable);
    // The ID is allocated at the first awakening and kept at later ones, so it stays the same
    // until cleanup frees it.
    if (m_MeshID == 0)
        m_MeshID = s_MeshIDGenerator.EnsureCreated()->ids.Allocate();
}

// Sends a message, with this mesh as its data, to the objects in the user list. Handlers are
// looked up by each user's runtime type, and users whose type has none are passed over. The
// handlers receive the user as a Component, so just components belong in this list.
void Mesh::NotifyObjectUsers(const MessageDescriptor& message)
{
    MessageData data(TypeOf<Mesh>(), static_cast<Object*>(this));
    const MessageDispatchTable& table = GetMessageDispatchTable();
    ListNode<Object>* node = m_ObjectUsers.GetFirst();
    while (node != nullptr)
    {
        // The successor is read first: a receiver may leave the list.
        ListNode<Object>* next = m_ObjectUsers.GetNext(node);
        Object* owner = node->GetOwner();
        // A negative message index is not a valid table position, so no lookup is made with it.
        if (owner != nullptr && message.messageIndex >= 0)
        {
            const RuntimeTypeIndex typeIndex = owner->GetRuntimeTypeIndex();
            if (table.HasHandler(typeIndex, message.messageIndex))
                table.GetHandler(typeIndex, message.messageIndex)(reinterpret_cast<Component*>(owner), message.messageIndex,
                                                                  data);
        }
        node = next;
    }
}

// Calls the bounds listeners directly, without the message table. The successor is read before the
// call here too, since a listener may take itself off the list.
void Mesh::NotifyBoundsListeners()
{
    ListNode<MeshBoundsListener>* node = m_BoundsListeners.GetFirst();
    while (node != nullptr)
    {
        ListNode<MeshBoundsListener>* next = m_BoundsListeners.GetNext(node);
        if (node->GetOwner() != nullptr)
            node->GetOwner()->OnMeshBoundsChanged(*this);
        node = next;
    }
}

void Mesh::CleanupBeforeDestroy()
{
    // The records double as the mark that cleanup has not run yet: a second call finds them null
    // and does not notify or release again.
    if (m_SharedMeshData != nullptr)
    {
        // Users and listeners are told first, while the geometry is still there, and each list is
        // emptied once its members have been told, so no later notification reaches them through
        // this mesh.
        NotifyObjectUsers(kOnDidModifyMeshDelete);
        m_ObjectUsers.Clear();
        ListNode<MeshBoundsListener>* node = m_BoundsListeners.GetFirst();
        while (node != nullptr)
        {
            ListNode<MeshBoundsListener>* next = m_BoundsListeners.GetNext(node);
            if (node->GetOwner() != nullptr)
                node->GetOwner()->OnMeshDeleted(*this);
            node = next;
        }
        m_BoundsListeners.Clear();
        m_CollisionMeshData.Release();
        // ReleaseAll has to act on a record that this mesh alone holds; a holder that acquired the
        // rendering record earlier keeps the old one.
        UnshareRenderingData();
        if (IsGfxDevice())
            m_SharedMeshRenderingData->ReleaseAll(GetGfxDevice());
        // With the device-side record given up, both vertices and indices count as not uploaded.
        m_DirtyFlags = static_cast<uint8_t>(m_DirtyFlags | kMeshVerticesDirty | kMeshIndicesDirty);
        m_SharedMeshData->Release();
        m_SharedMeshRenderingData->Release();
        m_SharedMeshData = nullptr;
        m_SharedMeshRenderingData = nullptr;
    }
    if (m_MeshID != 0)
    {
        // The ID is freed once and then set to 0, so a repeated cleanup cannot free it again.
        s_MeshIDGenerator.EnsureCreated()->ids.Free(m_MeshID);
        m_MeshID = 0;
    }
    NamedObject::CleanupBeforeDestroy();
}

// Serialization -----------------------------------------------------------------------------------------------

void Mesh::ReadBakedCollisionMesh(dynamic_array<uint8_t>& bytes, bool convex)
{
    if (bytes.empty())
        return;
    // Without a physics module the cooked bytes are simply dropped, and the mesh has no collision
    // mesh from this read.
    IPhysics* physics = GetPhysicsModule();
    if (physics != nullptr)
    {
        const PhysicsMesh mesh = physics->CreateMeshFromCookedData(convex, bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Just a result of the requested kind is kept, and it takes the place of an earlier mesh,
        // which is released first. In the other cases the earlier mesh stays and whatever was
        // created is given back to the physics module.
        if (convex && mesh.convexMesh != nullptr)
        {
            if (m_CollisionMeshData.m_ConvexMesh != nullptr)
                physics->ReleaseConvexMesh(m_CollisionMeshData.m_ConvexMesh);
            m_CollisionMeshData.m_ConvexMesh = mesh.convexMesh;
        }
        else if (!convex && mesh.triangleMesh != nullptr)
        {
            if (m_CollisionMeshData.m_TriangleMesh != nullptr)
                physics->ReleaseTriangleMesh(m_CollisionMeshData.m_TriangleMesh);
            m_CollisionMeshData.m_TriangleMesh = mesh.triangleMesh;
        }
        else
            physics->ReleasePhysicsMesh(mesh);
    }
    bytes.clear();
}

// Reverses the bytes of each index in place: the 16-bit index 34 12 becomes 12 34, and a 32-bit
// one swaps its outer and then its inner pair. The index format must already be known, since it
// gives the width. Bytes left over after the last whole index are not touched.
void Mesh::SwapIndexBufferBytes()
{
    dynamic_array<uint8_t>& buffer = m_SharedMeshData->m_IndexBuffer;
    const size_t size = m_SharedMeshData->GetIndexSize();
    for (size_t i = 0; i + size <= buffer.size(); i += size)
    {
        for (size_t a = 0, b = size - 1; a < b; ++a, --b)
            std::swap(buffer[i + a], buffer[i + b]);
    }
}

// The order of the calls is the stored layout, shared by reading and writing, so moving, adding or
// removing a field changes the format and needs a new version with a branch for old data.
template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    constexpr bool kReading = TransferFunction::IsReading();
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    // Reading overwrites the geometry, so it needs a private record, and the reference below must
    // be taken after this step or it would name the record left to the other holders.
    if constexpr (kReading)
        UnshareMeshData();
    SharedMeshData& shared = *m_SharedMeshData;

    transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kHiddenMetaFlag);
    transfer.Align();
    transfer.Transfer(m_Shapes, "m_Shapes", kHiddenMetaFlag);
    transfer.Transfer(shared.m_BindPoses, "m_BindPose", kHiddenMetaFlag);
    transfer.Align();
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kHiddenMetaFlag);
    transfer.Align();
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kHiddenMetaFlag);

    // The compression rule: raw geometry travels in the index buffer and vertex data unless the mesh is stored
    // compressed (never for an in-memory duplicate). Compressed indices are 16-bit, so a mesh with 32-bit indices
    // is written raw with compression 0 rather than lose them.
    uint8_t compression = m_MeshCompression;
    // The choice is made on a local copy, so writing a mesh raw does not change the compression
    // setting it keeps in memory.
    if constexpr (TransferFunction::IsWriting())
    {
        if (compression > 3 || shared.m_IndexFormat != kMeshIndexFormat16 || transfer.HasFlag(kTransferSkipHierarchyLinks))
            compression = 0;
    }
    if constexpr (TransferFunction::IsBuildingTypeTree())
        compression = 0;
    transfer.Transfer(compression, "m_MeshCompression", kHiddenMetaFlag);
    if constexpr (kReading)
        m_MeshCompression = compression;
    const bool raw = compression == 0 || transfer.HasFlag(kTransferSkipHierarchyLinks);

    transfer.Transfer(m_IsReadable, "m_IsReadable", kHiddenMetaFlag);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kHiddenMetaFlag);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kHiddenMetaFlag);
    transfer.Align();
    // The format is stored as a signed number but kept unsigned. A stored -1 turns into
    // 4294967295, which ValidateAfterRead refuses as an unknown format.
    int32_t indexFormat = static_cast<int32_t>(shared.m_IndexFormat);
    transfer.Transfer(indexFormat, "m_IndexFormat", kHiddenMetaFlag);
    if constexpr (kReading)
        shared.m_IndexFormat = static_cast<uint32_t>(indexFormat);

    // The field has to be transferred even for a compressed mesh, or the fields after it would
    // shift. Writing then stores an empty array, and reading leaves the mesh's own buffer alone
    // for Decompress to fill.
    dynamic_array<uint8_t> discardedIndices(kMemTempAlloc);
    transfer.Transfer(raw ? shared.m_IndexBuffer : discardedIndices, "m_IndexBuffer", kHiddenMetaFlag);
    transfer.Align();

    bool legacyVertices = false;
    dynamic_array<BoneWeights4> skin(kMemTempAlloc);
    // Older layouts are handled just for type tree reads. A version 7 mesh has its skin stored
    // apart and then the vertex data; a version 5 mesh has the skin and six separate arrays, and
    // no vertex data field is read for it.
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(8))
        {
            transfer.Transfer(skin, "m_Skin", kHiddenMetaFlag);
            transfer.Align();
            if (transfer.IsVersionAtMost(5))
            {
                legacyVertices = true;
                dynamic_array<Vector3f> vertices(kMemTempAlloc), normals(kMemTempAlloc);
                dynamic_array<Vector2f> uv0(kMemTempAlloc), uv1(kMemTempAlloc);
                dynamic_array<Vector4f> tangents(kMemTempAlloc);
                dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
                transfer.Transfer(vertices, "m_Vertices", kHiddenMetaFlag);
                transfer.Transfer(uv0, "m_UV", kHiddenMetaFlag);
                transfer.Transfer(uv1, "m_UV1", kHiddenMetaFlag);
                transfer.Transfer(tangents, "m_Tangents", kHiddenMetaFlag);
                transfer.Transfer(normals, "m_Normals", kHiddenMetaFlag);
                transfer.Transfer(colors, "m_Colors", kHiddenMetaFlag);
                // For a compressed mesh the old arrays are still read to get past them, but its
                // geometry comes from the compressed record.
                if (raw)
                    ReadLegacyArrays(vertices, uv0, uv1, tangents, normals, colors);
            }
        }
    }
    if (!legacyVertices)
    {
        if (raw)
            transfer.Transfer(shared.m_VertexData, "m_VertexData", kHiddenMetaFlag);
        else
        {
            VertexData discarded;
            transfer.Transfer(discarded, "m_VertexData", kHiddenMetaFlag);
        }
        transfer.Align();
    }
    // Bone weights stored beside the vertices (version 8 and older) join the vertex data once it is read.
    if (raw && !skin.empty())
        ApplyLegacySkin(skin);

    // The record is transferred for raw meshes as well, left empty when writing, so the layout is
    // the same in both cases.
    CompressedMesh compressed;
    if constexpr (TransferFunction::IsWriting())
    {
        if (!raw)
            compressed.Compress(*this, GetMeshCompressionSettings(compression));
    }
    transfer.Transfer(compressed, "m_CompressedMesh", kHiddenMetaFlag);
    // A failed decode is noted instead of ending the read, so the remaining fields are still
    // consumed; ValidateAfterRead acts on it at the end.
    bool compressedDamaged = false;
    if constexpr (kReading)
    {
        // A type tree read can find that the stored data has no such field. An absent or empty
        // record is not decoded and does not count as a failed decode.
        bool present = true;
        if constexpr (TransferFunction::IsReadingTypeTree())
            present = transfer.DidReadLastField();
        if (!raw && present && !compressed.IsEmpty())
            compressedDamaged = compressed.Decompress(*this) != kCompressedMeshDecoded;
    }

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kHiddenMetaFlag);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kHiddenMetaFlag);

    // Cooked collision meshes are loaded into the physics module and never kept or written back.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc), bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kHiddenMetaFlag);
    transfer.Align();
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kHiddenMetaFlag);
    transfer.Align();
    transfer.Transfer(m_MeshMetrics[0], "m_MeshMetrics[0]");
    transfer.Transfer(m_MeshMetrics[1], "m_MeshMetrics[1]");

    if constexpr (kReading)
    {
        ReadBakedCollisionMesh(bakedConvex, true);
        ReadBakedCollisionMesh(bakedTriangles, false);
        if (transfer.HasFlag(kTransferSwapByteOrder))
        {
            SwapIndexBufferBytes();
            if constexpr (TransferFunction::IsReadingTypeTree())
            {
                if (!legacyVertices)
                    shared.m_VertexData.SwapEndianness();
            }
        }
        // This comes last because it reads the indices as numbers and so needs them in the
        // machine's byte order, with the vertex count settled.
        ValidateAfterRead(compressedDamaged ? "compressed geometry does not fit its vertex count" : nullptr);
    }
}

// Checks from the outside in and stops at the first problem. A problem handed in by the caller
// skips the checks and goes straight to the refusal.
void Mesh::ValidateAfterRead(const char* problem)
{
    // Stored data is outside input: ranges that do not fit the buffers would be read out of bounds later by
    // bounds, upload and physics cooking, so such a mesh is refused as a whole.
    SharedMeshData& shared = *m_SharedMeshData;
    // The format is checked first, since the index size used by the later checks depends on it.
    if (problem == nullptr && shared.m_IndexFormat > kMeshIndexFormat32)
        problem = "unknown index format";
    else if (problem == nullptr && shared.m_IndexBuffer.size() % shared.GetIndexSize() != 0)
        problem = "index buffer size is not a whole number of indices";
    else if (problem == nullptr)
    {
        const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();
        const size_t indexSize = shared.GetIndexSize();
        // Sums are taken in 64 bits so that a large stored offset cannot wrap: 4294967292 + 8
        // would be 4 in 32 bits and look like a small range. The range is checked before the loop
        // reads its indices, so that loop stays inside the buffer.
        for (const SubMesh& sub : shared.m_SubMeshes)
        {
            if (sub.topology < kMeshTopologyTriangles || sub.topology > kMeshTopologyPoints)
                problem = "unknown submesh topology";
            else if (sub.firstByte % indexSize != 0 ||
                     static_cast<uint64_t>(sub.firstByte) + static_cast<uint64_t>(sub.indexCount) * indexSize >
                         shared.m_IndexBuffer.size())
                problem = "submesh range outside the index buffer";
            else
            {
                // The base vertex is added before the comparison. With 100 vertices and a base of
                // 90, index 9 is the last one accepted and index 10 is refused.
                for (uint32_t i = 0; i < sub.indexCount && problem == nullptr; ++i)
                    if (static_cast<uint64_t>(shared.GetIndex(sub.firstByte, i)) + sub.baseVertex >= vertexCount)
                        problem = "index outside the vertices";
            }
            if (problem != nullptr)
                break;
        }
    }
    if (problem == nullptr)
    {
        ValidateSkinAfterRead();
        return;
    }
    KORVA_ERROR_OBJECT(GetInstanceID(), "Mesh '%s': stored mesh data is damaged (%s); the mesh is left empty", GetName(),
                       problem);
    // Format, buffer, submeshes and vertices are reset together, so what remains is consistent: no
    // indices, one default submesh and no vertices.
    shared.m_IndexFormat = kMeshIndexFormat16;
    shared.m_IndexBuffer.clear();
    shared.m_SubMeshes.clear();
    shared.m_SubMeshes.push_back(SubMesh());
    shared.m_VertexData.Resize(0, 0, kChannelMaskAll, VertexStreamsLayout(), GetDefaultChannelFormats());
    m_LocalAABB = AABB::zero;
}

// Runs just for a mesh whose geometry passed. Damage found here costs the mesh its bind poses or
// its blend shapes, while the geometry is kept.
void Mesh::ValidateSkinAfterRead()
{
    // A bind pose that is not finite would turn every vertex it moves into NaN: the mesh is drawn unskinned.
    SharedMeshData& shared = *m_SharedMeshData;
    for (const Matrix4x4f& pose : shared.m_BindPoses)
    {
        const float* m = pose.GetPtr();
        if (std::all_of(m, m + 16, [](float value) { return std::isfinite(value); }))
            continue;
        KORVA_ERROR_OBJECT(GetInstanceID(), "Mesh '%s': stored bind poses are not finite; the mesh is drawn unskinned",
                           GetName());
        // One bad pose removes all of them, as the others could not be used by bone index with a
        // gap. The loop has to end here because clearing the array invalidates the range it walks.
        shared.m_BindPoses.clear();
        break;
    }
    // Blend shapes whose frames, vertices or channels point outside their arrays are dropped as a whole.
    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();
    // The three loops collect into one flag, so a single bad entry is enough and the error is
    // logged once.
    bool damaged = false;
    for (const MeshBlendShape& shape : m_Shapes.shapes)
        damaged |= static_cast<uint64_t>(shape.firstVertex) + shape.vertexCount > m_Shapes.vertices.size();
    for (const BlendShapeVertex& delta : m_Shapes.vertices)
        damaged |= delta.index >= vertexCount;
    // Negative values are ruled out before the casts, which would turn them into huge numbers. A
    // channel starting at frame 3 with 2 frames needs at least 5 entries both in the shapes and in
    // the full weights.
    for (const MeshBlendShapeChannel& channel : m_Shapes.channels)
        damaged |=
            channel.frameIndex < 0 || channel.frameCount < 0 ||
            static_cast<uint64_t>(channel.frameIndex) + static_cast<uint64_t>(channel.frameCount) > m_Shapes.shapes.size() ||
            static_cast<uint64_t>(channel.frameIndex) + static_cast<uint64_t>(channel.frameCount) > m_Shapes.fullWeights.size();
    if (damaged)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Mesh '%s': stored blend shapes reach outside the mesh; they are dropped", GetName());
        m_Shapes.Clear();
    }
}

// Transfer is a template defined in this source, and these overloads are where it is used with
// each concrete transfer, so a new kind of transfer needs an overload here.
void Mesh::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Mesh::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Mesh::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // A mesh holds no object references.
    NamedObject::Transfer(transfer);
}

void Mesh::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Mesh::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void RegisterMeshClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(MakeTypeRegistrationRecord<Mesh, NamedObject>(kMeshClassID, "Mesh", "", "Core", kTypeConcrete));
    TypeRegistrationRecord filter =
        MakeTypeRegistrationRecord<MeshFilter, Component>(kMeshFilterClassID, "MeshFilter", "", "Core", kTypeConcrete);
    // The initialiser is set on the local record before it is registered, so the registry receives
    // it with the rest.
    filter.initializeClass = &MeshFilter::InitializeClass;
    registry.RegisterType(filter);
    RegisterMeshRendererClass();
    RegisterSkinnedMeshRendererClass();
    RegisterSpriteClasses();
    InstallTextMeshWriter();
    InstallBuiltinMeshDrawing();
}

// Gives null both for an ID without an object and for an object of another type. The type test is
// what makes the cast valid, so callers have just the null case to handle.
Mesh* ResolveMesh(int32_t instanceID)
{
    Object* object = InstanceIDToObject(instanceID);
    return object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
}
