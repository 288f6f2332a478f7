// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mesh's CPU editing operations: vertex channels, index ranges and submeshes, clearing, bounds, copying with a
// transform, and the queries physics and texture streaming use. Every change first makes the shared data private,
// then marks what changed and tells the users. Main thread.
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TriangleStrip.h"
#include "Runtime/Graphics/Mesh/VertexDataConversion.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint32_t kPositionBit = 1u << kShaderChannelVertex;
constexpr uint32_t kBlendIndicesBit = 1u << kShaderChannelBlendIndices;

// Copies a caller array of `count` elements of `elementSize` bytes into one channel of the vertex data.
void CopyIntoChannel(VertexData& data, int channel, const void* values, uint32_t count, size_t elementSize)
{
    StrideIterator<uint8_t> it = data.GetChannelStrideIterator<uint8_t>(channel);
    // The iterator is null when there is no storage to write for the channel, and the copy is then
    // skipped. Otherwise the caller must already have given the channel a format of `elementSize`
    // bytes: the source is tightly packed but the channel is strided, so larger elements would run
    // into the channels beside it.
    if (it.pointer == nullptr)
        return;
    const uint8_t* source = static_cast<const uint8_t*>(values);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&it[i], source + i * elementSize, elementSize);
}

// Converts `channel` of `source` into `out` as `format` x `dimension`, tightly packed; zeros when it is absent.
void ExtractChannel(const VertexData& source, int channel, uint8_t format, uint8_t dimension, void* out)
{
    const uint32_t count = source.GetVertexCount();
    // The caller's buffer must hold this many bytes. For 100 vertices as three 4-byte floats that
    // is 100 * 4 * 3 = 1200.
    const size_t bytes = static_cast<size_t>(count) * GetVertexChannelFormatSize(format) * dimension;
    if (count == 0)
        return;
    if (!source.HasChannel(channel) || source.GetData() == nullptr)
    {
        std::memset(out, 0, bytes);
        return;
    }
    VertexData target;
    // `target` describes the caller's memory as a vertex buffer with this one channel, so the
    // general conversion writes straight into `out` with no intermediate copy.
    target.SetSingleChannel(count, channel, {format, dimension});
    target.SetExternalData(static_cast<uint8_t*>(out));
    ConvertVertexData(count, 1u << channel, source, target);
    // Detaches the caller's memory before `target` goes out of scope, because `target` does not
    // own it.
    target.SetExternalData(nullptr);
}

// The test is written as a negated "greater than" so that a NaN length also ends in the zero
// vector, as do lengths of 1e-5 or less. Nothing is ever divided by a length near zero.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 1e-5f))
        return Vector3f(0, 0, 0);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// The inverse transpose of the matrix's upper-left 3x3 (cofactors over the determinant), column-major 3x3.
void InverseTranspose3x3(const Matrix4x4f& m, float out[9])
{
    auto at = [&](int r, int c) { return m.Get(r, c); };
    float cof[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Taking the other two rows and columns cyclically builds the cofactor's sign into the
            // order of the products. For r = 0, c = 1 it gives m12 * m20 - m10 * m22, which is
            // already the negated minor.
            const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
            cof[r][c] = at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0);
        }
    const float det = at(0, 0) * cof[0][0] + at(0, 1) * cof[0][1] + at(0, 2) * cof[0][2];
    // The sign of the determinant matters even though CopyTransformed normalizes the result: for a
    // mirror scale (-1, 1, 1) the cofactors are (1, -1, -1), and dividing by -1 restores (-1, 1,
    // 1). With a determinant of zero the bare cofactors are used; a scale of (1, 1, 0) leaves only
    // the z entry, so normals of the flattened mesh end up along z.
    const float scale = det != 0.0f ? 1.0f / det : 1.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r + c * 3] = cof[r][c] * scale;
}

// Reads element (r, c) at m[r + c * 3], the same column-major order InverseTranspose3x3 writes.
Vector3f Multiply3x3(const float m[9], const Vector3f& v)
{
    return Vector3f(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                    m[2] * v.x + m[5] * v.y + m[8] * v.z);
}
} // namespace

// Decides which vertex stream each channel lives in after a resize. Requested blend indices, or
// blend shapes on the mesh, force a fixed split; otherwise the present split is kept.
// ResizeVertices falls back on this when its caller gives no layout.
VertexStreamsLayout Mesh::GetStreamsLayout(uint32_t requestedChannels) const
{
    VertexStreamsLayout layout;
    if ((requestedChannels & kBlendIndicesBit) != 0 || !m_Shapes.channels.empty())
    {
        // Skinning and blend shapes rewrite position, normal and tangent: those stay together, apart from the rest.
        layout.channelMasks[0] = 0x7;
        // If any channel of bits 3 to 11 is requested, those take stream 1 and the blend channels
        // stream 2. Otherwise the blend channels move up to stream 1, so no empty stream is left
        // in between.
        if ((requestedChannels & 0xff8) != 0)
        {
            layout.channelMasks[1] = 0xff8;
            layout.channelMasks[2] = kChannelMaskBlend;
        }
        else
            layout.channelMasks[1] = kChannelMaskBlend;
        return layout;
    }
    layout = GetVertexData().GetStreamLayout();
    // Stream 0 takes whatever streams 1 to 3 do not claim, so a channel the mesh did not have
    // before still gets a stream.
    layout.channelMasks[0] = kChannelMaskAll & ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]);
    return layout;
}

// `channelMask` is the complete set of channels wanted afterwards, not an addition: present
// channels missing from it are dropped. With channels 0b0011 present and a mask of 0b0110, bit 2
// is added, bit 0 removed and bit 1 keeps its format; forcing 0b0010 would make bit 1 take the
// given format too. Forced bits outside the mask are ignored. Marking the change and notifying are
// left to the caller.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, uint32_t forcedChannels, const ChannelFormats* formats,
                          const VertexStreamsLayout* layout)
{
    UnshareMeshData();
    VertexData& data = m_SharedMeshData->m_VertexData;
    const uint32_t current = data.GetChannelMask();
    const VertexStreamsLayout streams = layout != nullptr ? *layout : GetStreamsLayout(channelMask);
    // Channels that are new, or forced, take the given (or default) formats; the rest keep theirs.
    const uint32_t add = (channelMask & ~current) | (forcedChannels & channelMask);
    data.Resize(vertexCount, add, current & ~channelMask, streams, formats != nullptr ? *formats : GetDefaultChannelFormats());
}

// Gives one channel exactly this format, adding it if needed, and leaves the vertex count and the
// other channels' formats alone. It does not unshare, so callers must have called UnshareMeshData
// first; otherwise other holders of the shared record would see the change.
void Mesh::ResizeVertexDataForChannel(int channel, uint8_t format, uint8_t dimension)
{
    VertexData& data = m_SharedMeshData->m_VertexData;
    const uint32_t bit = 1u << channel;
    const ChannelInfo& info = data.GetChannel(channel);
    // A channel that already matches keeps its storage, so setting the same kind of values
    // repeatedly does not rebuild the vertex data.
    if (info.IsValid() && info.format == format && info.GetDimension() == dimension && data.GetData() != nullptr)
        return;
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    formats[channel] = {format, dimension};
    const uint32_t mask = data.GetChannelMask() | bit;
    // Only `bit` is passed as added, so of the whole `formats` table just this channel's entry
    // takes effect.
    data.Resize(data.GetVertexCount(), bit, 0, GetStreamsLayout(mask), formats);
}

// Channels that are already present keep their format, and when none is missing nothing is marked
// or notified.
void Mesh::AddChannels(uint32_t mask)
{
    const uint32_t missing = mask & ~GetVertexData().GetChannelMask();
    if (missing == 0)
        return;
    ResizeVertices(GetVertexCount(), GetVertexData().GetChannelMask() | missing);
    SetChannelsDirty(missing, false);
}

// Unlike AddChannels, this can change the format of an existing channel. It marks the channel and
// notifies even when the format already matched.
void Mesh::AddChannelWithFormat(int channel, uint8_t format, uint8_t dimension)
{
    if (channel < 0 || channel >= kShaderChannelCount)
        return;
    UnshareMeshData();
    ResizeVertexDataForChannel(channel, format, dimension);
    SetChannelsDirty(1u << channel, false);
}

void Mesh::RemoveChannels(uint32_t mask)
{
    // Worked out before the resize, because afterwards the vertex data no longer shows which
    // channels were there to be reported as changed.
    const uint32_t present = mask & GetVertexData().GetChannelMask();
    if (present == 0)
        return;
    ResizeVertices(GetVertexCount(), GetVertexData().GetChannelMask() & ~present);
    SetChannelsDirty(present, false);
}

// The weight arrays cleared here belong to the shared record, so the data must be private by the
// time this runs. The version goes up on each call, whether or not anything was cached.
void Mesh::ClearSkinCaches()
{
    m_CachedBonesAABB.clear();
    m_SharedMeshData->m_BoneWeights1.clear();
    m_SharedMeshData->m_BoneWeights2.clear();
    m_SharedMeshData->m_BoneWeights4.clear();
    m_MaxBoneIndex = -1;
    ++m_SkinWeightsVersion;
}

// Drops what was derived from positions and indices. Changes to other channels, such as normals or
// colours, do not need it.
void Mesh::MarkGeometryChanged()
{
    m_CollisionMeshData.MarkStale();
    m_CachedBonesAABB.clear();
}

// The common last step of an edit: turns the changed channels into dirty flags, drops the derived
// data that depends on them and notifies the users. The notification goes out even for an empty
// mask. When a blend channel is in the mask this also empties m_BoneWeights4, so code that fills
// that array must do so after this call.
void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_DirtyFlags |= kMeshVerticesDirty;
    if (indicesChanged)
        m_DirtyFlags |= kMeshIndicesDirty;
    if (indicesChanged || (channelMask & kPositionBit) != 0)
        MarkGeometryChanged();
    // New bone weights: the influence views, the bone-index check and the per-bone bounds are recomputed.
    if ((channelMask & kChannelMaskBlend) != 0)
        ClearSkinCaches();
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    const uint32_t old = GetVertexCount();
    const SharedMeshData& shared = *m_SharedMeshData;
    // Only a shrinking array can leave indices pointing past the end, so the scan is skipped
    // otherwise. It runs before anything is unshared or written, so a refused call leaves the mesh
    // as it was.
    if (count < old)
    {
        for (const SubMesh& sub : shared.m_SubMeshes)
        {
            for (uint32_t i = 0; i < sub.indexCount; ++i)
            {
                // The sum is taken in 64 bits so that a large base vertex cannot wrap round and
                // pass the test. Shrinking from 8 to 4 vertices is refused when index 5 is in use
                // with base vertex 0.
                if (static_cast<uint64_t>(shared.GetIndex(sub.firstByte, i)) + sub.baseVertex >= count)
                {
                    KORVA_ERROR_OBJECT(GetInstanceID(), "Mesh.vertices is too small. The supplied vertex array has less vertices "
                                                        "than are referenced by the triangles array.");
                    return;
                }
            }
        }
    }
    // A null array with a nonzero count is ignored without an error, while null with a count of
    // zero goes on and empties the mesh.
    if (positions == nullptr && count != 0)
        return;
    UnshareMeshData();
    // This reference stays in use across ResizeVertices, which unshares again; it relies on that
    // second call leaving an already private record in place.
    VertexData& data = m_SharedMeshData->m_VertexData;
    const uint32_t otherChannels = data.GetChannelMask() & ~kPositionBit;
    if (count != old)
    {
        ResizeVertices(count, data.GetChannelMask() | kPositionBit);
        // Vertices added at the end get default values in every channel but position, which the
        // copy below writes in full. Growing from 4 to 6 fills vertices 4 and 5.
        if (old != 0 && count > old && otherChannels != 0)
            data.FillDefaultValues(old, count - old, otherChannels);
    }
    // Positions may have been stored in another format. They must be three floats before the copy,
    // which writes sizeof(Vector3f) bytes per vertex.
    ResizeVertexDataForChannel(kShaderChannelVertex, kChannelFormatFloat, 3);
    CopyIntoChannel(data, kShaderChannelVertex, positions, count, sizeof(Vector3f));
    m_DirtyFlags |= kMeshVerticesDirty;
    MarkGeometryChanged();
    NotifyObjectUsers(kOnDidModifyMesh);
    // With an unchanged count the stored bounds stay as they were, so moved positions show in them
    // only after RecalculateBounds runs.
    if (count != old)
        RecalculateBounds();
}

// The common pattern of the channel setters other than positions: no values remove the channel; otherwise one
// value per vertex is required, and the channel takes the setter's layout.
bool Mesh::WriteChannelValues(const ChannelSetter& setter, const void* values, uint32_t count)
{
    UnshareMeshData();
    VertexData& data = m_SharedMeshData->m_VertexData;
    // Removing the channel counts as success, even if it was not there, so the calling setter
    // still marks the vertices dirty and notifies.
    if (values == nullptr || count == 0)
    {
        if (data.HasChannel(setter.channel))
            ResizeVertices(data.GetVertexCount(), data.GetChannelMask() & ~(1u << setter.channel));
        return true;
    }
    // Unlike SetVertices, these setters cannot change the vertex count, so positions have to be
    // set first. On a mismatch the channel keeps its old values, and the false result stops the
    // caller from notifying.
    if (count != data.GetVertexCount())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                           GetShaderChannelName(setter.channel));
        return false;
    }
    ResizeVertexDataForChannel(setter.channel, setter.format, setter.dimension);
    CopyIntoChannel(m_SharedMeshData->m_VertexData, setter.channel, values, count, setter.elementSize);
    return true;
}

// Positions are untouched, so the collision data and the bounds stay valid and only the vertex
// flag is set.
void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    if (!WriteChannelValues({kShaderChannelNormal, kChannelFormatFloat, 3, sizeof(Vector3f)}, normals, count))
        return;
    m_DirtyFlags |= kMeshVerticesDirty;
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    if (!WriteChannelValues({kShaderChannelTangent, kChannelFormatFloat, 4, sizeof(Vector4f)}, tangents, count))
        return;
    m_DirtyFlags |= kMeshVerticesDirty;
    NotifyObjectUsers(kOnDidModifyMesh);
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    if (!WriteChannelValues({kShaderChannelColor, kChannelFormatFloat, 4, sizeof(ColorRGBAf)}, colors, count))
        return;
    m_DirtyFlags |= kMeshVerticesDirty;
    NotifyObjectUsers(kOnDidModifyMesh);
}

// Writes the same channel as SetColors but in the packed colour format. The last of the two to be
// called decides how colours are stored.
void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    if (!WriteChannelValues({kShaderChannelColor, kChannelFormatColor, 4, sizeof(ColorRGBA32)}, colors, count))
        return;
    m_DirtyFlags |= kMeshVerticesDirty;
    NotifyObjectUsers(kOnDidModifyMesh);
}

// `values` holds `dimension` floats per vertex, tightly packed: with dimension 2, vertex i starts
// at values[2 * i]. A set outside 0 to 7 or a dimension outside 1 to 4 is ignored silently.
void Mesh::SetUV(int uvSet, const float* values, int dimension, uint32_t count)
{
    if (uvSet < 0 || uvSet > 7 || dimension < 1 || dimension > 4)
        return;
    const int channel = kShaderChannelTexCoord0 + uvSet;
    if (!WriteChannelValues({channel, kChannelFormatFloat, static_cast<uint8_t>(dimension), sizeof(float) * dimension}, values,
                            count))
        return;
    SetChannelsDirty(1u << channel, false);
}

// Stores the weights twice: as the two blend channels of the vertex data, and as the
// four-influence array in the shared record. A null or empty input removes both blend channels.
void Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareMeshData();
    VertexData& data = m_SharedMeshData->m_VertexData;
    ClearSkinCaches();
    m_SharedMeshData->m_BoneWeights4.clear();
    if (weights == nullptr || count == 0)
    {
        if ((data.GetChannelMask() & kChannelMaskBlend) != 0)
            ResizeVertices(data.GetVertexCount(), data.GetChannelMask() & ~kChannelMaskBlend);
        SetChannelsDirty(kChannelMaskBlend, false);
        return;
    }
    if (count != data.GetVertexCount())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(),
                           "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                           "Mesh.vertices array.");
        return;
    }
    ChannelFormats formats;
    std::memcpy(formats, GetDefaultChannelFormats(), sizeof(formats));
    formats[kShaderChannelBlendWeights] = {kChannelFormatFloat, 4};
    formats[kShaderChannelBlendIndices] = {kChannelFormatUInt32, 4};
    // The blend channels are passed as forced, so they take four floats and four 32-bit indices
    // even if they existed in another format. Without that the copies below could write more bytes
    // per vertex than the channel has.
    ResizeVertices(count, data.GetChannelMask() | kChannelMaskBlend, kChannelMaskBlend, &formats, nullptr);
    // The iterators are fetched after the resize, which can move the vertex storage.
    StrideIterator<float> w = data.GetChannelStrideIterator<float>(kShaderChannelBlendWeights);
    StrideIterator<int32_t> b = data.GetChannelStrideIterator<int32_t>(kShaderChannelBlendIndices);
    if (w.pointer != nullptr && b.pointer != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            std::memcpy(&w[i], weights[i].weight, sizeof(weights[i].weight));
            std::memcpy(&b[i], weights[i].boneIndex, sizeof(weights[i].boneIndex));
        }
    }
    SetChannelsDirty(kChannelMaskBlend, false);
    // This has to follow SetChannelsDirty, which clears m_BoneWeights4 through ClearSkinCaches;
    // assigned any earlier, the array would be emptied again.
    m_SharedMeshData->m_BoneWeights4.assign(weights, weights + count);
}

// `out` must have room for one tightly packed value per vertex. This and the other Extract methods
// convert from whatever format is stored, so callers need not know it.
void Mesh::ExtractVertexChannel(int channel, uint8_t format, uint8_t dimension, void* out) const
{
    ExtractChannel(GetVertexData(), channel, format, dimension, out);
}

void Mesh::ExtractVertexArray(Vector3f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelVertex, kChannelFormatFloat, 3, out);
}

void Mesh::ExtractNormalArray(Vector3f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelNormal, kChannelFormatFloat, 3, out);
}

void Mesh::ExtractColorArray(ColorRGBAf* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelColor, kChannelFormatFloat, 4, out);
}

void Mesh::ExtractColorArray32(ColorRGBA32* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelColor, kChannelFormatColor, 4, out);
}

void Mesh::ExtractUVArray(int uvSet, float* out, int dimension) const
{
    // A bad set or dimension leaves `out` untouched, whereas a valid set the mesh lacks fills it
    // with zeros.
    if (uvSet < 0 || uvSet > 7 || dimension < 1 || dimension > 4)
        return;
    ExtractChannel(GetVertexData(), kShaderChannelTexCoord0 + uvSet, kChannelFormatFloat, static_cast<uint8_t>(dimension), out);
}

// Indices and submeshes ------------------------------------------------------------------------------------------

bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t options,
                      uint32_t baseVertex)
{
    // Replaces one submesh's range inside the index buffer that all submeshes share, moving the
    // ranges behind it. Every check comes before UnshareMeshData, so a false result means the mesh
    // is unchanged.
    const int32_t id = GetInstanceID();
    if (indices == nullptr && count != 0)
    {
        KORVA_ERROR_OBJECT(id, "failed setting triangles. triangles is NULL");
        return false;
    }
    if (submesh >= GetSubMeshCount())
    {
        KORVA_ERROR_OBJECT(id, "Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if (topology == kMeshTopologyTriangles && count % 3 != 0)
    {
        KORVA_ERROR_OBJECT(id, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    // The width of the caller's indices is independent of the mesh's own index format; the write
    // loop below converts between them.
    const bool input16 = (options & kMeshIndices16Bit) != 0;
    auto inputIndex = [&](uint32_t i) -> uint32_t
    { return input16 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i]; };
    const uint32_t vertexCount = GetVertexCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        // The base vertex counts towards the limit. With 100 vertices and a base vertex of 90,
        // index 9 is accepted and index 10 is refused.
        if (static_cast<uint64_t>(inputIndex(i)) + baseVertex >= vertexCount)
        {
            KORVA_ERROR_OBJECT(id,
                               "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, "
                               "VertexCount: %d",
                               static_cast<int>(count), static_cast<int>(vertexCount));
            return false;
        }
    }

    UnshareMeshData();
    SharedMeshData& shared = *m_SharedMeshData;
    const uint32_t size = shared.GetIndexSize();
    dynamic_array<uint8_t>& buffer = shared.m_IndexBuffer;
    SubMesh& sub = shared.m_SubMeshes[submesh];
    // A range that does not fit the buffer (never produced by these operations) is taken as ending at its end.
    const size_t begin = std::min<size_t>(sub.firstByte, buffer.size());
    const size_t oldBytes = std::min<size_t>(static_cast<size_t>(sub.indexCount) * size, buffer.size() - begin);
    const size_t newBytes = static_cast<size_t>(count) * size;
    // Only the difference in size is cut out or inserted. Going from six 16-bit indices to three
    // removes 12 - 6 = 6 bytes, and the bytes of later submeshes move down by 6. Removing them
    // from the front of the range is fine because the whole range is rewritten below.
    if (newBytes < oldBytes)
        buffer.erase(buffer.begin() + begin, buffer.begin() + begin + (oldBytes - newBytes));
    else if (newBytes > oldBytes)
        buffer.insert(buffer.begin() + begin + oldBytes, newBytes - oldBytes, uint8_t(0));
    sub.firstByte = static_cast<uint32_t>(begin);
    sub.indexCount = count;
    sub.topology = topology;
    // Lays the later submeshes end to end behind this one, which relies on the ranges being stored
    // in submesh order without gaps. Earlier submeshes do not move.
    for (size_t j = submesh + 1; j < shared.m_SubMeshes.size(); ++j)
        shared.m_SubMeshes[j].firstByte = shared.m_SubMeshes[j - 1].firstByte + shared.m_SubMeshes[j - 1].indexCount * size;

    // Taken only after the erase or insert, since growing the buffer can reallocate it.
    uint8_t* destination = buffer.data() + begin;
    uint32_t smallest = UINT32_MAX, largest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t value = inputIndex(i);
        if (size == 2)
        {
            const uint16_t narrow = static_cast<uint16_t>(value);
            std::memcpy(destination + i * 2, &narrow, 2);
        }
        else
            std::memcpy(destination + i * 4, &value, 4);
        const uint32_t stored = size == 2 ? (value & 0xffffu) : value;
        smallest = std::min(smallest, stored);
        largest = std::max(largest, stored);
    }
    sub.baseVertex = baseVertex;
    if (count != 0)
    {
        // The vertex range is counted without the base vertex: indices 4, 7 and 5 give a first
        // vertex of 4 and a count of 7 - 4 + 1 = 4.
        sub.firstVertex = smallest;
        sub.vertexCount = largest - smallest + 1;
    }
    else
    {
        // An empty range is reset completely, or the starting value UINT32_MAX would end up in the
        // first vertex.
        sub.baseVertex = 0;
        sub.firstVertex = 0;
        sub.vertexCount = 0;
    }
    // Updates only this submesh's box, not that of the whole mesh. With the option set, the
    // submesh keeps the box it had.
    if ((options & kMeshIndicesDontRecalculateBounds) == 0)
        RecalculateSubMeshBounds(submesh);
    m_DirtyFlags |= kMeshIndicesDirty;
    MarkGeometryChanged();
    NotifyObjectUsers(kOnDidModifyMesh);
    return true;
}

bool Mesh::SetIndicesWithBounds(const uint32_t* indices, uint32_t count, uint32_t submesh, int32_t topology, bool calculateBounds,
                                uint32_t baseVertex)
{
    // No 16-bit option is passed, because the indices given here are 32-bit.
    return SetIndices(indices, count, submesh, topology,
                      calculateBounds ? 0u : static_cast<uint32_t>(kMeshIndicesDontRecalculateBounds), baseVertex);
}

// Rewrites the whole index buffer in the other width. The result is built in a separate buffer
// first, so an index that does not fit fails the call before the mesh is touched.
bool Mesh::SetIndexFormatConverting(uint32_t format)
{
    SharedMeshData& shared = *m_SharedMeshData;
    KORVA_FAIL_COND_V(format > kMeshIndexFormat32, false, "Mesh '%s': unknown index format %u", GetName(), format);
    if (format == shared.m_IndexFormat)
        return true;
    const uint32_t count = shared.GetIndexCount();
    dynamic_array<uint8_t> converted(GetMemoryLabel());
    converted.reserve(static_cast<size_t>(count) * GetMeshIndexSize(format));
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t value = shared.GetIndex(0, i);
        // Only the stored index has to fit, not its sum with the base vertex. A submesh with base
        // vertex 70000 and index 10 can therefore still use 16 bits.
        KORVA_FAIL_COND_V(format == kMeshIndexFormat16 && value > 0xffff, false,
                          "Mesh '%s': index %u does not fit 16-bit indices", GetName(), value);
        const size_t at = converted.size();
        converted.resize_uninitialized(at + GetMeshIndexSize(format));
        if (format == kMeshIndexFormat16)
        {
            const uint16_t narrow = static_cast<uint16_t>(value);
            std::memcpy(converted.data() + at, &narrow, 2);
        }
        else
            std::memcpy(converted.data() + at, &value, 4);
    }
    UnshareMeshData();
    SharedMeshData& own = *m_SharedMeshData;
    // Must be read before m_IndexFormat changes, since the offsets below are still in units of the
    // old size.
    const uint32_t oldSize = own.GetIndexSize();
    own.m_IndexBuffer = converted;
    own.m_IndexFormat = format;
    // Byte offsets are turned into index positions and back: going from 16 to 32 bits, offset 24
    // is index 12 and becomes 48.
    for (SubMesh& sub : own.m_SubMeshes)
        sub.firstByte = sub.firstByte / oldSize * GetMeshIndexSize(format);
    SetChannelsDirty(0, true);
    return true;
}

// Returns the indices as stored, whatever the topology, and replaces what `out` held. After an
// error `out` is empty.
void Mesh::GetIndices(dynamic_array<uint32_t>& out, uint32_t submesh, bool addBaseVertex) const
{
    out.clear();
    if (submesh >= GetSubMeshCount())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& sub = m_SharedMeshData->m_SubMeshes[submesh];
    const uint32_t add = addBaseVertex ? sub.baseVertex : 0;
    out.reserve(sub.indexCount);
    for (uint32_t i = 0; i < sub.indexCount; ++i)
        out.push_back(m_SharedMeshData->GetIndex(sub.firstByte, i) + add);
}

// Returns a triangle list for triangles, quads and strips. Unlike GetIndices it appends to `out`
// without clearing it, which lets GetAllTriangles collect all submeshes in one array.
void Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t submesh, bool addBaseVertex) const
{
    if (submesh >= GetSubMeshCount())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    const SharedMeshData& shared = *m_SharedMeshData;
    const SubMesh& sub = shared.m_SubMeshes[submesh];
    const uint32_t add = addBaseVertex ? sub.baseVertex : 0;
    auto index = [&](uint32_t i) { return shared.GetIndex(sub.firstByte, i) + add; };
    switch (sub.topology)
    {
    case kMeshTopologyTriangles:
        for (uint32_t i = 0; i < sub.indexCount; ++i)
            out.push_back(index(i));
        break;
    case kMeshTopologyQuads:
        // An incomplete quad at the end is dropped: 10 indices give two quads, or 12 output
        // indices.
        for (uint32_t q = 0; q + 4 <= sub.indexCount; q += 4)
        {
            const uint32_t a = index(q), b = index(q + 1), c = index(q + 2), d = index(q + 3);
            // Splits the quad along its a-c diagonal; both halves keep the quad's winding.
            const uint32_t triangles[6] = {a, b, c, a, c, d};
            for (uint32_t value : triangles)
                out.push_back(value);
        }
        break;
    case kMeshTopologyTriangleStrip:
    {
        // The strip's indices in 32 bits first: the index buffer may hold either size.
        dynamic_array<uint32_t> strip(kMemTempAlloc);
        strip.resize_uninitialized(sub.indexCount);
        for (uint32_t i = 0; i < sub.indexCount; ++i)
            strip[i] = index(i);
        AppendStripAsTriangles(strip.data(), sub.indexCount, out);
        break;
    }
    default:
        KORVA_ERROR_OBJECT(GetInstanceID(), "Failed getting triangles. Submesh topology is lines or points.");
        break;
    }
}

void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    // Base vertices are added so that the indices of all submeshes refer to the same vertex array.
    // A submesh of lines or points logs an error and adds nothing, and the others are still
    // collected.
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        GetTriangles(out, i, true);
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    SharedMeshData& shared = *m_SharedMeshData;
    const uint32_t current = GetSubMeshCount();
    if (count == current)
        return;
    if (count == 0)
    {
        shared.m_IndexBuffer.clear();
        shared.m_IndexBuffer.shrink_to_fit();
        shared.m_SubMeshes.clear();
    }
    else if (count < current)
    {
        // Cuts the buffer where the first dropped submesh begins, which works because ranges are
        // stored in submesh order. With three submeshes of 12 bytes each, a count of 1 cuts at
        // byte 12.
        const size_t cut = std::min<size_t>(shared.m_SubMeshes[count].firstByte, shared.m_IndexBuffer.size());
        shared.m_IndexBuffer.resize_uninitialized(cut);
        shared.m_SubMeshes.resize_uninitialized(count);
    }
    else
    {
        // New submeshes are empty and all start at the end of the buffer; SetIndices shifts the
        // later ones once an earlier one gets indices.
        SubMesh added;
        added.firstByte = static_cast<uint32_t>(shared.m_IndexBuffer.size());
        shared.m_SubMeshes.resize_initialized(count, added);
        if (recalculateBounds)
            RecalculateBounds();
    }
    SetChannelsDirty(0, true);
}

// Leaves one empty submesh rather than none, so SetIndices on submesh 0 works straight afterwards.
// With `keepVertexLayout` the channels and their streams survive with zero vertices.
void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    SharedMeshData& shared = *m_SharedMeshData;
    // Saved before the vertex data is emptied, so that the final SetChannelsDirty still reports
    // the channels that were there.
    const uint32_t mask = shared.m_VertexData.GetChannelMask();
    shared.m_SubMeshes.clear();
    shared.m_SubMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    shared.m_IndexBuffer.clear();
    shared.m_IndexBuffer.shrink_to_fit();
    if (shared.m_VertexData.GetVertexCount() != 0 || mask != 0)
    {
        if (keepVertexLayout)
            shared.m_VertexData.Resize(0, 0, 0, shared.m_VertexData.GetStreamLayout(), GetDefaultChannelFormats());
        else
        {
            VertexData empty;
            empty.SetOwnerLabel(shared.m_VertexData.GetOwnerLabel());
            shared.m_VertexData.Swap(empty);
            // Set here because the mask can be zero while the vertex count was not, and
            // SetChannelsDirty would then leave the vertex flag unset.
            m_DirtyFlags |= kMeshVerticesDirty;
        }
    }
    // Called explicitly because SetChannelsDirty clears these only when the mesh had a blend
    // channel.
    ClearSkinCaches();
    SetChannelsDirty(mask, true);
}

// Neither unshares nor notifies; its callers do both, which lets RecalculateBounds run it for each
// submesh and notify just once.
void Mesh::RecalculateSubMeshBoundsInternal(uint32_t submesh)
{
    SharedMeshData& shared = *m_SharedMeshData;
    SubMesh& sub = shared.m_SubMeshes[submesh];
    StrideIterator<Vector3f> positions =
        shared.m_VertexData.GetCheckedChannel<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();
    MinMaxAABB box;
    if (positions.pointer != nullptr)
    {
        for (uint32_t i = 0; i < sub.indexCount; ++i)
        {
            const uint64_t vertex = static_cast<uint64_t>(shared.GetIndex(sub.firstByte, i)) + sub.baseVertex;
            // Indices that point past the vertex data are skipped instead of being read.
            if (vertex < vertexCount)
                box.Encapsulate(positions[vertex]);
        }
    }
    // With no positions or no usable index the box never becomes valid, and a zero box is stored
    // instead of the untouched extremes.
    sub.localAABB = box.IsValid() ? AABB(box.GetCenter(), box.GetExtent()) : AABB::zero;
}

void Mesh::RecalculateSubMeshBounds(uint32_t submesh)
{
    if (submesh >= GetSubMeshCount())
        return;
    UnshareMeshData();
    RecalculateSubMeshBoundsInternal(submesh);
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    NotifyBoundsListeners();
}

void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    const VertexData& data = m_SharedMeshData->m_VertexData;
    MinMaxAABB box;
    StrideIterator<Vector3f> positions = data.GetCheckedChannel<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    const uint32_t count = data.GetVertexCount();
    if (count != 0 && positions.pointer != nullptr)
    {
        // The mesh's box covers every vertex, including those no index refers to, while the
        // submesh boxes cover only referenced ones.
        for (uint32_t i = 0; i < count; ++i)
            box.Encapsulate(positions[i]);
        // Each blend-shape frame counts as if fully applied.
        for (const BlendShapeVertex& shape : m_Shapes.vertices)
            if (shape.index < count)
                box.Encapsulate(positions[shape.index] + shape.vertex);
    }
    m_LocalAABB = count != 0 && box.IsValid() ? AABB(box.GetCenter(), box.GetExtent()) : AABB::zero;
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubMeshBoundsInternal(i);
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    NotifyBoundsListeners();
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareMeshData();
    SharedMeshData& shared = *m_SharedMeshData;
    const SharedMeshData& from = *source.m_SharedMeshData;
    {
        // The copy is swapped in, so the mesh's previous vertex data is released at the end of
        // this block and `source` is never modified by the transform below.
        VertexData copy(shared.m_VertexData.GetOwnerLabel(), from.m_VertexData, from.m_VertexData.GetChannelMask());
        shared.m_VertexData.Swap(copy);
    }
    VertexData& data = shared.m_VertexData;
    const uint32_t count = data.GetVertexCount();
    StrideIterator<Vector3f> positions = data.GetCheckedChannel<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    if (positions.pointer != nullptr)
        for (uint32_t i = 0; i < count; ++i)
            positions[i] = matrix.MultiplyPoint3(positions[i]);
    StrideIterator<Vector3f> normals = data.GetCheckedChannel<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3);
    if (normals.pointer != nullptr)
    {
        float inverseTranspose[9];
        // Normals need the inverse transpose to stay perpendicular under uneven scale. With scale
        // (2, 1, 1), the normal (1, 1, 0) becomes (0.5, 1, 0) and the surface direction (1, -1, 0)
        // becomes (2, -1, 0); their dot product is 1 - 1 = 0.
        InverseTranspose3x3(matrix, inverseTranspose);
        for (uint32_t i = 0; i < count; ++i)
            normals[i] = NormalizeOrZero(Multiply3x3(inverseTranspose, normals[i]));
    }
    StrideIterator<Vector4f> tangents = data.GetCheckedChannel<Vector4f>(kShaderChannelTangent, kChannelFormatFloat, 4);
    if (tangents.pointer != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // Tangents lie along the surface, so they take the matrix itself, without its
            // translation. Their w is left as copied.
            const Vector3f t = NormalizeOrZero(matrix.MultiplyVector3(Vector3f(tangents[i].x, tangents[i].y, tangents[i].z)));
            tangents[i].x = t.x;
            tangents[i].y = t.y;
            tangents[i].z = t.z;
        }
    }
    shared.m_IndexBuffer = from.m_IndexBuffer;
    shared.m_IndexFormat = from.m_IndexFormat;
    shared.m_SubMeshes = from.m_SubMeshes;
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionMeshData.MarkStale();
    SetChannelsDirty(data.GetChannelMask(), true);
    // Needed for a source without blend channels: SetChannelsDirty would then leave this mesh's
    // old weight caches in place.
    ClearSkinCaches();
}

float Mesh::GetMeshMetric(int uvSetIndex) const
{
    if (uvSetIndex == 0 || uvSetIndex == 1)
        return m_MeshMetrics[uvSetIndex];
    // Only UV sets 0 and 1 have a metric. Any other index logs an error and gets the neutral value
    // 1.
    KORVA_ERROR_OBJECT(GetInstanceID(), "Invalid uvSetIndex %d for GetMeshMetric on %s", uvSetIndex, GetName());
    return 1.0f;
}

// Stored data of older versions ----------------------------------------------------------------------------------

void Mesh::ReadLegacyArrays(const dynamic_array<Vector3f>& vertices, const dynamic_array<Vector2f>& uv0,
                            const dynamic_array<Vector2f>& uv1, const dynamic_array<Vector4f>& tangents,
                            const dynamic_array<Vector3f>& normals, const dynamic_array<ColorRGBA32>& colors)
{
    // The position array alone sets the vertex count, and each array that is not empty contributes
    // its channel.
    const uint32_t count = static_cast<uint32_t>(vertices.size());
    uint32_t channels = 0;
    if (!vertices.empty())
        channels |= 1u << kShaderChannelVertex;
    if (!normals.empty())
        channels |= 1u << kShaderChannelNormal;
    if (!tangents.empty())
        channels |= 1u << kShaderChannelTangent;
    if (!colors.empty())
        channels |= 1u << kShaderChannelColor;
    if (!uv0.empty())
        channels |= 1u << kShaderChannelTexCoord0;
    if (!uv1.empty())
        channels |= 1u << kShaderChannelTexCoord1;
    VertexData& data = m_SharedMeshData->m_VertexData;
    // All channels are passed as forced, so they take the default formats. The copies below rely
    // on those formats having the element sizes of the arrays.
    if (count != data.GetVertexCount() || channels != data.GetChannelMask())
        ResizeVertices(count, channels, channels, nullptr, nullptr);
    auto fill = [&](int channel, const void* values, size_t elements, size_t elementSize)
    {
        // Copies no more than the shorter of the two lengths: with 10 vertices, 8 normals fill the
        // first 8 and 12 normals are cut to 10.
        if (elements != 0)
            CopyIntoChannel(data, channel, values, static_cast<uint32_t>(std::min<size_t>(count, elements)), elementSize);
    };
    fill(kShaderChannelVertex, vertices.data(), vertices.size(), sizeof(Vector3f));
    fill(kShaderChannelNormal, normals.data(), normals.size(), sizeof(Vector3f));
    fill(kShaderChannelTangent, tangents.data(), tangents.size(), sizeof(Vector4f));
    fill(kShaderChannelColor, colors.data(), colors.size(), sizeof(ColorRGBA32));
    fill(kShaderChannelTexCoord0, uv0.data(), uv0.size(), sizeof(Vector2f));
    fill(kShaderChannelTexCoord1, uv1.data(), uv1.size(), sizeof(Vector2f));
}

void Mesh::ApplyLegacySkin(const dynamic_array<BoneWeights4>& skin)
{
    // An empty array keeps the weights the mesh has, whereas passing it on to SetBoneWeights would
    // remove them.
    if (skin.empty())
        return;
    // The vertices must already be in place, because the number of weights is compared with the
    // current vertex count.
    if (skin.size() != GetVertexCount())
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Serialized bone weights have unexpected size");
        return;
    }
    SetBoneWeights(skin.data(), static_cast<uint32_t>(skin.size()));
}
