// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VertexTransforms.h"

namespace
{
// Deforms mesh vertices on the CPU, from allocating the job record to releasing it. One aligned
// block holds the SkinMeshInfo, its pose matrices and its blend-shape weights, so a single free
// returns them all. SkinJob picks the destination and calls DeformSkinnedMesh, which applies blend
// shapes to a temporary copy and then skins that into the destination. The vector path runs only
// if boneIndicesInPose is set, which CheckSkinBoneIndices does after scanning the influences;
// otherwise the generic path skins and ignores bones outside the pose.
constexpr size_t kCacheLine = 64;
// Rounded up to whole cache lines so that the pose behind the header starts aligned: a 200-byte
// record would take (200 + 63) / 64 * 64 = 256 bytes.
constexpr size_t kHeaderSize = (sizeof(SkinMeshInfo) + kCacheLine - 1) / kCacheLine * kCacheLine;
// Blend-shape weights at or below this change nothing.
constexpr float kBlendShapeMinimumWeight = 0.0001f;

// Tangents without normals map to position only here. SkinVerticesOptimized turns that combination
// away before asking, so no tangents are lost.
int ChannelSetOf(const SkinMeshInfo& info)
{
    if (!info.hasNormals)
        return kVertexChannelsPosition;
    return info.hasTangents ? kVertexChannelsPositionNormalTangent : kVertexChannelsPositionNormal;
}

// Adds `scale` x the frame's deltas to the stream.
void ApplyFrame(const SkinMeshInfo& info, const BlendShapeData& shapes, int frame, float scale, uint8_t* vertices)
{
    // Weights at or below the threshold (or NaN) leave the frame out; a frame never applies more than once.
    if (frame < 0 || static_cast<size_t>(frame) >= shapes.shapes.size() || !(scale > kBlendShapeMinimumWeight))
        return;
    // A weight of 150 against a full weight of 100 arrives as 1.5 and is applied as 1.
    scale = std::min(scale, 1.0f);
    const MeshBlendShape& shape = shapes.shapes[static_cast<size_t>(frame)];
    // The range is cut at the end of the stored deltas, so a frame that claims more vertices than
    // exist applies those it has.
    const size_t end = std::min<size_t>(static_cast<size_t>(shape.firstVertex) + shape.vertexCount, shapes.vertices.size());
    for (size_t i = shape.firstVertex; i < end; ++i)
    {
        const BlendShapeVertex& delta = shapes.vertices[i];
        // Deltas are sparse and each names its target vertex; one that points past the stream
        // would write outside the buffer.
        if (delta.index >= static_cast<uint32_t>(info.vertexCount))
            continue;
        // In floats, a vertex is position at 0 to 2, normal at 3 to 5 and tangent at 6 to 9. The
        // tangent's fourth component is left alone by the deltas.
        float* v = reinterpret_cast<float*>(vertices + static_cast<size_t>(delta.index) * info.vertexStride);
        v[0] += delta.vertex.x * scale;
        v[1] += delta.vertex.y * scale;
        v[2] += delta.vertex.z * scale;
        if (info.hasNormals && shape.hasNormals)
        {
            v[3] += delta.normal.x * scale;
            v[4] += delta.normal.y * scale;
            v[5] += delta.normal.z * scale;
        }
        // Normals are required too because the tangent offset of 6 floats holds only when a normal
        // precedes it.
        if (info.hasNormals && info.hasTangents && shape.hasNormals && shape.hasTangents)
        {
            float* t = v + 6;
            t[0] += delta.tangent.x * scale;
            t[1] += delta.tangent.y * scale;
            t[2] += delta.tangent.z * scale;
        }
    }
}

// The blended matrix of one vertex: sum of weight x pose[bone] over its influences (one bone: that pose).
void BlendMatrix(const SkinMeshInfo& info, const uint8_t* influence, float out[16])
{
    auto accumulate = [&](int32_t bone, float weight)
    {
        if (bone < 0 || bone >= info.boneCount)
            return; // an index outside the pose adds nothing rather than reading past it
        const float* m = info.pose[bone].GetPtr();
        for (int k = 0; k < 16; ++k)
            out[k] += weight * m[k];
    };
    // The sum must start from zero. If every influence is outside the pose the matrix stays zero
    // and the vertex lands on the origin.
    std::memset(out, 0, 16 * sizeof(float));
    if (info.bonesPerVertex == 1)
    {
        // A one-bone influence is a bare index with no stored weight, so it counts with weight 1.
        int32_t bone;
        std::memcpy(&bone, influence, 4);
        accumulate(bone, 1.0f);
    }
    else if (info.bonesPerVertex == 2)
    {
        BoneWeights2 record;
        std::memcpy(&record, influence, sizeof(record));
        for (int b = 0; b < 2; ++b)
            accumulate(record.boneIndex[b], record.weight[b]);
    }
    else
    {
        BoneWeights4 record;
        std::memcpy(&record, influence, sizeof(record));
        for (int b = 0; b < 4; ++b)
            accumulate(record.boneIndex[b], record.weight[b]);
    }
}
} // namespace

// Bytes from one vertex's influence to the next. Two bones take two float weights and two 32-bit
// indices, 16 bytes; four bones take 32; a single bone is just its index, 4.
int GetBoneInfluenceSize(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 2:
        return 16;
    case 3:
        return 1;
    case 4:
        return 32;
    default:
        return 4;
    }
}

// Returns a record with one reference, to be given up through ReleaseSkinMeshInfo. Negative counts
// are treated as 0. The pose and the weights are not initialised, so the caller must fill them
// before the job runs.
SkinMeshInfo* AllocateSkinMeshInfo(int boneCount, int blendShapeWeightCount)
{
    boneCount = std::max(boneCount, 0);
    blendShapeWeightCount = std::max(blendShapeWeightCount, 0);
    // A matrix takes one 64-byte line, so 3 bones and 5 weights need the header plus 192 plus 20
    // bytes. One matrix slot is reserved even without bones, although `pose` is then left null.
    const size_t poseBytes = std::max<size_t>(kCacheLine, kCacheLine * static_cast<size_t>(boneCount));
    const size_t size = kHeaderSize + poseBytes + sizeof(float) * static_cast<size_t>(blendShapeWeightCount);
    uint8_t* block = static_cast<uint8_t*>(KORVA_MALLOC_ALIGNED(kMemTempJobAlloc, size, kCacheLine));
    std::memset(block, 0, kHeaderSize);
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    uint8_t* poseStorage = block + kHeaderSize;
    if (reinterpret_cast<uintptr_t>(poseStorage) % kCacheLine != 0)
        KORVA_ERROR("cachedPose should be cache line aligned");
    info->pose = boneCount > 0 ? reinterpret_cast<Matrix4x4f*>(poseStorage) : nullptr;
    info->blendShapeWeights = reinterpret_cast<float*>(poseStorage + poseBytes);
    info->blendShapeWeightCount = blendShapeWeightCount;
    info->boneCount = boneCount;
    // Relaxed order is enough because no other thread can know the record yet.
    info->refCount.store(1, std::memory_order_relaxed);
    info->releaseAfterDeform = true;
    return info;
}

// Drops one reference; the last one destroys the record. After the call the caller may not touch
// the record unless it holds another reference.
void ReleaseSkinMeshInfo(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by earlier holders visible before the teardown.
    if (info->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The wait comes before any release, so work behind the fence has ended when the mesh data and
    // the block go away.
    if (info->dependency.HasGroup())
        SyncFence(info->dependency);
    if (info->sharedMeshData != nullptr)
        info->sharedMeshData->Release();
    // The record was built with placement new, so its destructor has to be called by hand before
    // the raw block is freed.
    info->~SkinMeshInfo();
    KORVA_FREE(kMemTempJobAlloc, info);
}

// Adds each active channel's deltas to `vertices` in place, so the caller passes a copy of the
// source. Channels add up independently, and surplus weights or channels without a partner are
// ignored.
void ApplyBlendShapes(const SkinMeshInfo& info, const float* weights, int weightCount, void* vertices)
{
    if (info.blendShapes == nullptr)
        return;
    const BlendShapeData& shapes = *info.blendShapes;
    uint8_t* stream = static_cast<uint8_t*>(vertices);
    const int channels = std::min(weightCount, static_cast<int>(shapes.channels.size()));
    for (int c = 0; c < channels; ++c)
    {
        const float weight = weights[c];
        // Written as a negated comparison so that a NaN weight is skipped as well.
        if (!(weight > kBlendShapeMinimumWeight))
            continue;
        const MeshBlendShapeChannel& channel = shapes.channels[static_cast<size_t>(c)];
        const int first = channel.frameIndex, count = channel.frameCount;
        // Summed wide: stored values near the int limit must not wrap into a range that passes.
        if (count <= 0 || first < 0 || static_cast<uint64_t>(first) + static_cast<uint64_t>(count) > shapes.fullWeights.size())
            continue;
        // Frame numbers index fullWeights here and the shapes array in ApplyFrame. Only the first
        // was range checked above; ApplyFrame checks the second itself.
        auto full = [&](int frame) { return shapes.fullWeights[static_cast<size_t>(frame)]; };
        // Up to the first frame's full weight that frame scales in; between two frames they blend; past the last
        // frame the last applies fully.
        if (count == 1 || weight <= full(first))
        {
            // With a full weight of 100, a weight of 25 applies the frame at 0.25. A full weight
            // of 0 gives scale 0 instead of a division by zero.
            const float fw = full(first);
            ApplyFrame(info, shapes, first, fw != 0.0f ? weight / fw : 0.0f, stream);
            continue;
        }
        // Stops at the last frame whose successor's full weight still reaches `weight`, or at the
        // final frame if none does.
        int frame = first;
        while (frame + 1 < first + count && weight > full(frame + 1))
            ++frame;
        if (frame + 1 >= first + count)
        {
            // For positive full weights the ratio is above 1 here, and ApplyFrame clamps it to 1.
            const float fw = full(frame);
            ApplyFrame(info, shapes, frame, fw != 0.0f ? weight / fw : 0.0f, stream);
            continue;
        }
        // With full weights 50 and 100, a weight of 75 gives t = 25 / 50 = 0.5, so both frames are
        // applied at half strength.
        const float span = full(frame + 1) - full(frame);
        const float t = span != 0.0f ? (weight - full(frame)) / span : 1.0f;
        ApplyFrame(info, shapes, frame, 1.0f - t, stream);
        ApplyFrame(info, shapes, frame + 1, t, stream);
    }
}

// Scans every influence index against the pose and records the outcome in boneIndicesInPose. Call
// it once the influences, vertex count and bone count are set, and again if they change, since the
// vector path relies on the flag instead of checking indices itself.
bool CheckSkinBoneIndices(SkinMeshInfo& info)
{
    // Cleared first so that each early failure below leaves the vector path disabled, even if an
    // earlier check had passed.
    info.boneIndicesInPose = 0;
    if (info.boneInfluences == nullptr || info.vertexCount < 0)
        return false;
    const int indexCount = info.bonesPerVertex;
    if (indexCount != 1 && indexCount != 2 && indexCount != 4)
    {
        // The vector path skins only one, two or four bones per vertex and leaves other layouts as they are.
        info.boneIndicesInPose = 1;
        return true;
    }
    const uint8_t* influence = static_cast<const uint8_t*>(info.boneInfluences);
    const int influenceSize = GetBoneInfluenceSize(info.bonesPerVertex);
    // Records of one or two bones keep the indices after the weights, as the four-bone record does.
    const size_t indexOffset = info.bonesPerVertex == 1 ? 0 : sizeof(float) * static_cast<size_t>(indexCount);
    for (int v = 0; v < info.vertexCount; ++v)
    {
        // The indices start at byte 16 of a four-bone record, byte 8 of a two-bone record and byte
        // 0 of a one-bone record.
        const uint8_t* indices = influence + static_cast<size_t>(v) * influenceSize + indexOffset;
        for (int b = 0; b < indexCount; ++b)
        {
            int32_t bone;
            std::memcpy(&bone, indices + sizeof(int32_t) * static_cast<size_t>(b), sizeof(bone));
            // Weights are not looked at: an index outside the pose fails the check even if its
            // weight is 0.
            if (bone < 0 || bone >= info.boneCount)
                return false;
        }
    }
    info.boneIndicesInPose = 1;
    return true;
}

// Returns false, with nothing written, when the generic path must do the work. True means handled,
// which includes an empty mesh and a bone count without a kernel.
bool SkinVerticesOptimized(const SkinMeshInfo& info, const void* source, void* destination)
{
    if ((info.hasTangents && !info.hasNormals) || !info.boneIndicesInPose)
        return false;
    if (info.vertexCount <= 0)
        return true;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint8_t* end = src + static_cast<size_t>(info.vertexCount) * info.vertexStride;
    const int set = ChannelSetOf(info);
// SkinVertices takes the bone count and channel set as template arguments, so the runtime values
// have to be mapped to fixed instantiations. The macro writes out the channel switch for one bone
// count.
#define KORVA_SKIN_SET(bones)                                                                                                    \
    switch (set)                                                                                                                 \
    {                                                                                                                            \
    case kVertexChannelsPosition:                                                                                                \
        SkinVertices<bones, kVertexChannelsPosition>(info.pose, src, end, info.boneInfluences, destination);                     \
        break;                                                                                                                   \
    case kVertexChannelsPositionNormal:                                                                                          \
        SkinVertices<bones, kVertexChannelsPositionNormal>(info.pose, src, end, info.boneInfluences, destination);               \
        break;                                                                                                                   \
    default:                                                                                                                     \
        SkinVertices<bones, kVertexChannelsPositionNormalTangent>(info.pose, src, end, info.boneInfluences, destination);        \
        break;                                                                                                                   \
    }
    // The breaks inside the macro leave only its inner switch. Without the break after each use, a
    // four-bone mesh would go on to be skinned again as two-bone and one-bone.
    switch (info.bonesPerVertex)
    {
    case 4:
        KORVA_SKIN_SET(4) break;
    case 2:
        KORVA_SKIN_SET(2) break;
    case 1:
        KORVA_SKIN_SET(1) break;
    default:
        break; // no kernel: handled, nothing done
    }
#undef KORVA_SKIN_SET
    return true;
}

// Scalar path that also handles tangents without normals and out-of-range bone indices. It blends
// one matrix per vertex and transforms each channel with it.
void SkinVerticesGeneric(const SkinMeshInfo& info, const void* source, void* destination)
{
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const uint8_t* influence = static_cast<const uint8_t*>(info.boneInfluences);
    const int influenceSize = GetBoneInfluenceSize(info.bonesPerVertex);
    // Tangents follow the 12-byte position directly when there are no normals, otherwise they
    // follow position and normal at byte 24.
    const uint32_t tangentOffset = info.hasNormals ? 24 : 12;
    for (int v = 0; v < info.vertexCount; ++v)
    {
        float m[16];
        BlendMatrix(info, influence + static_cast<size_t>(v) * influenceSize, m);
        const uint8_t* in = src + static_cast<size_t>(v) * info.vertexStride;
        uint8_t* out = dst + static_cast<size_t>(v) * info.vertexStride;
        float p[3];
        std::memcpy(p, in, 12);
        // Matrices are column-major, so elements 12 to 14 hold the translation. The bottom row is
        // not used and there is no perspective divide.
        const float position[3] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                                   m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                                   m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
        float normal[3] = {0, 0, 0};
        float tangent[4] = {0, 0, 0, 0};
        if (info.hasNormals)
        {
            float n[3];
            std::memcpy(n, in + 12, 12);
            // Directions use only the upper 3x3 part, without translation. The result is not
            // renormalised, so scale in the pose changes its length.
            for (int r = 0; r < 3; ++r)
                normal[r] = m[r] * n[0] + m[r + 4] * n[1] + m[r + 8] * n[2];
        }
        if (info.hasTangents)
        {
            float t[4];
            std::memcpy(t, in + tangentOffset, 16);
            for (int r = 0; r < 3; ++r)
                tangent[r] = m[r] * t[0] + m[r + 4] * t[1] + m[r + 8] * t[2];
            // The fourth tangent component is carried over untransformed.
            tangent[3] = t[3];
        }
        // Every channel is read before any is written: source and destination may be the same stream.
        std::memcpy(out, position, 12);
        if (info.hasNormals)
            std::memcpy(out + 12, normal, 12);
        if (info.hasTangents)
            std::memcpy(out + tangentOffset, tangent, 16);
    }
}

// Runs the whole deformation on the calling thread: wait, blend shapes, then bones or a plain
// copy. It leaves the reference count alone, so the record outlives the call.
void DeformSkinnedMesh(SkinMeshInfo& info)
{
    // The wait has to precede every read of the record's inputs, which the awaited work may still
    // be producing.
    if (info.dependency.HasGroup())
        SyncFence(info.dependency);
    if (info.destination == nullptr || info.vertexCount <= 0)
        return;
    const size_t bytes = static_cast<size_t>(info.vertexCount) * info.vertexStride;
    const void* source = info.source;
    void* blended = nullptr;
    if (info.blendShapeWeightCount > 0 && info.blendShapes != nullptr)
    {
        // Blending happens in a scratch copy so that the source vertices stay intact for the next
        // deformation.
        blended = KORVA_MALLOC(kMemTempAlloc, bytes);
        std::memcpy(blended, info.source, bytes);
        ApplyBlendShapes(info, info.blendShapeWeights, info.blendShapeWeightCount, blended);
        if (info.boneCount == 0)
        {
            // Without bones the blended copy is the final result. This exit frees it here because
            // the free at the end is not reached.
            std::memcpy(info.destination, blended, bytes);
            KORVA_FREE(kMemTempAlloc, blended);
            return;
        }
        source = blended;
    }
    if (info.boneCount > 0 && info.pose != nullptr)
    {
        // The vector path refuses before writing anything, so the generic path can start over from
        // the same source.
        if (!SkinVerticesOptimized(info, source, info.destination))
            SkinVerticesGeneric(info, source, info.destination);
    }
    else
    {
        std::memcpy(info.destination, source, bytes);
        if (info.pose != nullptr)
        {
            // With no bones but a pose set, the first matrix moves the positions only; normals and
            // tangents stay as copied.
            const Matrix4x4f& matrix = info.pose[0];
            uint8_t* out = static_cast<uint8_t*>(info.destination);
            for (int v = 0; v < info.vertexCount; ++v)
            {
                float p[3];
                std::memcpy(p, out + static_cast<size_t>(v) * info.vertexStride, 12);
                const Vector3f moved = matrix.MultiplyVector3(Vector3f(p[0], p[1], p[2]));
                const float result[3] = {moved.x, moved.y, moved.z};
                std::memcpy(out + static_cast<size_t>(v) * info.vertexStride, result, 12);
            }
        }
    }
    if (blended != nullptr)
        KORVA_FREE(kMemTempAlloc, blended);
}

// Job entry point. It may consume a reference, so whoever schedules it must hold another one to
// read the record afterwards.
void SkinJob(SkinMeshInfo* info)
{
    // The override is applied before deforming because DeformSkinnedMesh looks only at
    // `destination`, and does nothing while that is null.
    if (info->destinationOverride != nullptr)
        info->destination = info->destinationOverride;
    DeformSkinnedMesh(*info);
    // This comes last because the release may free the record, flag included.
    if (info->releaseAfterDeform)
        ReleaseSkinMeshInfo(info);
}
