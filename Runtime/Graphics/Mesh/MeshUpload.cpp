// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mesh's device side: the upload of changed vertex streams and indices (quads and strips get a triangle-list
// form appended for the device), the after-load conversion to device formats and the dropping of CPU data of
// non-readable meshes, draw streams and draw ranges. Main thread.
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/TriangleStrip.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Hands one reference of a mesh's shared data to the device, which drops it after the upload commands ran.
struct SharedMeshDataDeviceReference : GfxRefCountedData
{
    // Takes over a reference without adding one: the caller must already have called AddRef for
    // it, as CreateMesh does, because the destructor gives exactly one back.
    explicit SharedMeshDataDeviceReference(SharedMeshData* data) : m_Data(data) {}
    ~SharedMeshDataDeviceReference() override { m_Data->Release(); }
    SharedMeshData* m_Data;
};

// Values are read back from an index buffer of the same width, so the 16-bit cast loses nothing.
// The bytes are copied because `out` is plain byte storage.
void AppendIndex(dynamic_array<uint8_t>& out, uint32_t value, uint32_t size)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + size);
    if (size == 2)
    {
        const uint16_t narrow = static_cast<uint16_t>(value);
        std::memcpy(out.data() + at, &narrow, 2);
    }
    else
        std::memcpy(out.data() + at, &value, 4);
}

// Appends the triangle-list form of every quads and strip submesh to `indices` and records where it went.
void AppendTriangleListForms(SharedMeshData& shared, dynamic_array<uint8_t>& indices)
{
    // `indices` must already begin with a copy of the mesh's own index buffer. The originals then
    // keep their offsets and the lists follow them, while the source indices are still read from
    // `shared`, so growing `indices` cannot disturb the reads.
    const uint32_t size = shared.GetIndexSize();
    for (SubMesh& sub : shared.m_SubMeshes)
    {
        auto index = [&](uint32_t i) { return shared.GetIndex(sub.firstByte, i); };
        if (sub.topology == kMeshTopologyQuads && sub.indexCount >= 4)
        {
            sub.convertedFirstByte = static_cast<uint32_t>(indices.size());
            // Leftover indices that do not fill a quad are dropped: with 10 indices the loop runs
            // for q = 0 and 4, and the count below gives 6 * (10 / 4) = 12.
            for (uint32_t q = 0; q + 4 <= sub.indexCount; q += 4)
            {
                const uint32_t a = index(q), b = index(q + 1), c = index(q + 2), d = index(q + 3);
                // Splits the quad along its a-c diagonal; both triangles keep the quad's winding.
                for (uint32_t value : {a, b, c, a, c, d})
                    AppendIndex(indices, value, size);
            }
            sub.convertedIndexCount = 6 * (sub.indexCount / 4);
        }
        else if (sub.topology == kMeshTopologyTriangleStrip && sub.indexCount >= 3)
        {
            sub.convertedFirstByte = static_cast<uint32_t>(indices.size());
            dynamic_array<uint32_t> strip(kMemTempAlloc);
            strip.resize_uninitialized(sub.indexCount);
            for (uint32_t i = 0; i < sub.indexCount; ++i)
                strip[i] = index(i);
            dynamic_array<uint32_t> triangles(kMemTempAlloc);
            AppendStripAsTriangles(strip.data(), sub.indexCount, triangles);
            for (uint32_t value : triangles)
                AppendIndex(indices, value, size);
            // The count comes from what was really appended, not from a formula on the strip
            // length.
            sub.convertedIndexCount = static_cast<uint32_t>(triangles.size());
        }
    }
}
} // namespace

// Uploads whatever the dirty flags name, in a fixed order: check the bounds, build the triangle
// lists, take the device's reference, fill the buffers, then hand the reference over and clear the
// flags.
void Mesh::CreateMesh()
{
    const Vector3f center = m_LocalAABB.GetCenter();
    const float lengthSquared = center.x * center.x + center.y * center.y + center.z * center.z;
    // One test covers all three axes, since an infinity or NaN in any of them carries into the
    // sum. A finite centre is also refused when its square overflows a float, from about 1.8e19
    // on.
    if (!std::isfinite(lengthSquared))
    {
        const Vector3f min = m_LocalAABB.GetMin(), max = m_LocalAABB.GetMax();
        KORVA_ERROR_OBJECT(
            GetInstanceID(),
            "Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to "
            "errors exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh "
            "is exported without any errors.",
            GetName(), min.x, min.y, min.z, max.x, max.y, max.z);
        m_LocalAABB = AABB::zero;
        Clear(true);
        return;
    }
    // Without a device the dirty flags stay set, so the changes are still pending for a later
    // call.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();

    const bool verticesDirty = (m_DirtyFlags & kMeshVerticesDirty) != 0;
    const bool indicesDirty = (m_DirtyFlags & kMeshIndicesDirty) != 0;
    const uint32_t hint = (m_DirtyFlags & kMeshSecondBufferHint) != 0 ? 1 : 0;

    dynamic_array<uint8_t> converted(kMemTempAlloc);
    bool hasConverted = false;
    if (indicesDirty && !m_SharedMeshData->m_IndexBuffer.empty())
    {
        bool needsConversion = false;
        for (const SubMesh& sub : m_SharedMeshData->m_SubMeshes)
            needsConversion |= sub.topology == kMeshTopologyQuads || sub.topology == kMeshTopologyTriangleStrip;
        if (needsConversion)
        {
            converted = m_SharedMeshData->m_IndexBuffer;
            // Must come before the conversion, which writes converted offsets and counts into the
            // submesh records of the shared data.
            UnshareMeshData();
            AppendTriangleListForms(*m_SharedMeshData, converted);
            hasConverted = true;
        }
    }

    // Bound only now because unsharing may have put another object behind m_SharedMeshData. From
    // the AddRef on, each path has to reach ReleaseSharedMeshData below; an early return in
    // between would leak the reference.
    SharedMeshData& shared = *m_SharedMeshData;
    shared.AddRef(); // the device's reference, handed back after the upload commands
    UnshareRenderingData();
    SharedMeshRenderingData& rendering = *m_SharedMeshRenderingData;

    if (verticesDirty)
    {
        const VertexData& data = shared.m_VertexData;
        const bool hasBoneWeights = data.HasChannel(kShaderChannelBlendIndices) || data.HasChannel(kShaderChannelBlendWeights);
        for (uint32_t s = 0; s < kMaxVertexStreams; ++s)
        {
            const VertexStreamInfo& stream = data.GetStream(static_cast<int>(s));
            if (stream.channelMask == 0 || data.GetVertexCount() == 0)
            {
                // A stream that no longer holds anything gives up its old buffer, so a draw cannot
                // pick up stale vertices.
                rendering.ReleaseVertexBuffer(device, static_cast<int>(s));
                continue;
            }
            GfxBufferDesc desc;
            // Widened before multiplying, so large meshes do not wrap at 32 bits.
            desc.size = static_cast<uint64_t>(data.GetVertexCount()) * stream.stride;
            desc.target = kGfxBufferTargetVertex;
            desc.reserved[0] = 0; // static usage
            desc.reserved[1] = hint;
            desc.stride = stream.stride;
            desc.computeBufferID = 0;
            GfxBuffer*& buffer = rendering.m_Streams[s].buffer;
            if (buffer != nullptr)
            {
                // A compute-readable buffer hands its ID on to its replacement.
                if (buffer->GetDesc().computeBufferID != 0)
                {
                    desc.target = kGfxBufferTargetVertex | 4;
                    desc.computeBufferID = buffer->GetDesc().computeBufferID;
                }
                // The old buffer's description is read above, before this call ends its life.
                // Buffers are replaced rather than resized, so their size and stride always match
                // the new stream.
                device.DeleteBuffer(buffer);
                buffer = nullptr;
            }
            // The skinning compute shader reads the streams of skinned meshes that hold what it skins.
            constexpr uint32_t kComputeSkinnedChannels = 0x3007; // position, normal, tangent, blend weights, indices
            // Only a stream that inherited no ID gets a new one, which keeps one ID per stream
            // across repeated uploads.
            if (desc.computeBufferID == 0 && hasBoneWeights && GetGraphicsCaps().hasComputeSkinning != 0 &&
                (stream.channelMask & kComputeSkinnedChannels) != 0)
            {
                desc.target = kGfxBufferTargetVertex | 4;
                desc.computeBufferID = device.CreateComputeBufferID().m_ID;
            }
            buffer = device.CreateBuffer(desc);
            if (buffer != nullptr)
            {
                // Vertex data may have been allocated without bytes; null is then passed on
                // instead of an offset from a null pointer.
                device.InitializeBuffer(buffer, data.GetData() != nullptr ? data.GetData() + stream.offset : nullptr, 0);
                device.SetBufferName(buffer, GetName());
            }
            rendering.m_Streams[s].stride = stream.stride;
        }
        rendering.m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(data.GetChannelsInfo());
    }

    if (indicesDirty)
    {
        const uint32_t size = shared.GetIndexSize();
        // The appended lists go to the device only: m_IndexBuffer keeps the original indices, and
        // the submeshes' convertedFirstByte values are offsets into the device buffer.
        const dynamic_array<uint8_t>& source = hasConverted ? converted : shared.m_IndexBuffer;
        const uint32_t count = static_cast<uint32_t>(source.size() / size);
        if (count == 0)
            rendering.ReleaseIndexBuffer(device);
        else
        {
            GfxBufferDesc desc;
            desc.size = static_cast<uint64_t>(count) * size;
            desc.target = kGfxBufferTargetIndex;
            desc.reserved[1] = hint;
            desc.stride = size;
            rendering.UpdateIndexBuffer(device, desc, source.data());
            if (rendering.m_IndexBuffer != nullptr)
                device.SetBufferName(rendering.m_IndexBuffer, GetName());
        }
    }

    device.ReleaseSharedMeshData(new SharedMeshDataDeviceReference(&shared));
    // The second-buffer hint is left set, so later uploads pass the same hint.
    m_DirtyFlags = static_cast<uint8_t>(m_DirtyFlags & ~(kMeshVerticesDirty | kMeshIndicesDirty));
}

// Converts first, uploads second and drops CPU data last: the upload reads the very arrays that
// are freed at the end.
void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCaches();

    ChannelFormats formats;
    uint32_t changed = 0;
    ChooseDeviceChannelFormats(GetDefaultVertexFormatCaps(), GetVertexData(), formats, changed);
    if (changed != 0)
    {
        // The conversion rewrites the vertex data in place, so the mesh needs its own copy first.
        // Marking the vertices dirty afterwards makes CreateMesh rebuild the streams in the new
        // formats.
        UnshareMeshData();
        VertexData& data = m_SharedMeshData->m_VertexData;
        data.Resize(data.GetVertexCount(), changed, 0, GetStreamsLayout(data.GetChannelMask()), formats);
        m_DirtyFlags |= kMeshVerticesDirty;
    }
    if ((m_DirtyFlags & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0)
        CreateMesh();
    if (m_IsReadable || m_SharedMeshData->HasBoneWeights())
        return; // skinning reads the CPU vertices
    // The upload above may have left the device holding a reference to this data until its
    // commands have run, so the mesh separates from it before freeing anything.
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedMeshData->m_VertexData.Deallocate();
    if (!m_KeepIndices)
    {
        m_SharedMeshData->m_IndexBuffer.clear();
        // Clearing alone would keep the capacity allocated.
        m_SharedMeshData->m_IndexBuffer.shrink_to_fit();
    }
}

bool Mesh::PrepareDrawStreams(MeshBuffers& out, uint32_t channels, const Mesh* additionalStreamsMesh, uint32_t options)
{
    // Pending changes are uploaded just before drawing, but only while the mesh is readable or
    // keeps its vertices; otherwise the CPU arrays may already be gone and the existing buffers
    // are used.
    if ((m_IsReadable || m_KeepVertices) && (m_DirtyFlags & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0)
        CreateMesh();
    // `out` is left untouched here although the result is true.
    if (!IsGfxDevice())
        return true;
    GetMeshBuffers(GetGfxDevice(), out, *m_SharedMeshData, *m_SharedMeshRenderingData,
                   additionalStreamsMesh != nullptr ? additionalStreamsMesh->m_SharedMeshData : nullptr,
                   additionalStreamsMesh != nullptr ? additionalStreamsMesh->m_SharedMeshRenderingData : nullptr, channels,
                   nullptr, options);
    return true;
}

DrawBuffersRange Mesh::GetSubMeshDrawRange(uint32_t submesh, bool convertStrips) const
{
    // `submesh` must be below the submesh count.
    const SubMesh& sub = m_SharedMeshData->m_SubMeshes[submesh];
    DrawBuffersRange range{sub.topology, sub.firstByte, sub.indexCount, sub.baseVertex, sub.firstVertex, sub.vertexCount, 0};
    if ((convertStrips && sub.topology == kMeshTopologyTriangleStrip) || (!convertStrips && sub.topology == kMeshTopologyQuads))
    {
        // The base vertex and vertex range stay as they are, because the triangle list refers to
        // the same vertices as the original indices. The converted fields are filled by
        // CreateMesh, so the index upload has to come first.
        range.topology = kMeshTopologyTriangles;
        range.firstIndexByte = sub.convertedFirstByte;
        range.indexCount = sub.convertedIndexCount;
    }
    return range;
}
