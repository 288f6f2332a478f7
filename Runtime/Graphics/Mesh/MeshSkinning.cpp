// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What skinning asks of a mesh: the four-influence view of its bone weights, the bone-index check whose result
// is cached until the weights change, the per-bone bounds a skinned renderer is bounded by, and blend-shape
// channel lookups. Main thread.
#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/TempBufferScope.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr int32_t kMeshBoneIndexUnknown = -1;
constexpr int32_t kMeshBoneIndexNegative = -2;
} // namespace

const dynamic_array<BoneWeights4>& Mesh::GetBoneWeights4()
{
    SharedMeshData& shared = *m_SharedMeshData;
    const VertexData& data = shared.m_VertexData;
    const uint32_t count = data.GetVertexCount();
    if (!data.HasChannel(kShaderChannelBlendIndices) || data.GetData() == nullptr)
    {
        shared.m_BoneWeights4.clear();
        return shared.m_BoneWeights4;
    }
    if (shared.m_BoneWeights4.size() == count)
        return shared.m_BoneWeights4;
    // The channels may hold any stored format: convert both into float weights and 32-bit indices.
    dynamic_array<float> weights(kMemTempAlloc);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    // Zero-filled: a channel format that does not convert leaves its array as it was.
    weights.resize_initialized(static_cast<size_t>(count) * 4, 0.0f);
    indices.resize_initialized(static_cast<size_t>(count) * 4, 0);
    if (data.HasChannel(kShaderChannelBlendWeights))
        ExtractVertexChannel(kShaderChannelBlendWeights, kChannelFormatFloat, 4, weights.data());
    else
    {
        // Bone indices without weights: each vertex follows its first bone alone.
        for (uint32_t v = 0; v < count; ++v)
            weights[static_cast<size_t>(v) * 4] = 1.0f;
    }
    ExtractVertexChannel(kShaderChannelBlendIndices, kChannelFormatSInt32, 4, indices.data());
    shared.m_BoneWeights4.resize_uninitialized(count);
    for (uint32_t v = 0; v < count; ++v)
    {
        std::memcpy(shared.m_BoneWeights4[v].weight, &weights[static_cast<size_t>(v) * 4], 4 * sizeof(float));
        std::memcpy(shared.m_BoneWeights4[v].boneIndex, &indices[static_cast<size_t>(v) * 4], 4 * sizeof(int32_t));
    }
    return shared.m_BoneWeights4;
}

const void* Mesh::GetSkinInfluences(int bonesPerVertex)
{
    const dynamic_array<BoneWeights4>& four = GetBoneWeights4();
    if (four.empty())
        return nullptr;
    SharedMeshData& shared = *m_SharedMeshData;
    switch (bonesPerVertex)
    {
    case 4:
        return four.data();
    case 2:
        if (shared.m_BoneWeights2.size() != four.size())
        {
            shared.m_BoneWeights2.resize_uninitialized(four.size());
            for (size_t v = 0; v < four.size(); ++v)
            {
                const float sum = four[v].weight[0] + four[v].weight[1];
                const float scale = sum != 0.0f ? 1.0f / sum : 0.0f;
                shared.m_BoneWeights2[v] = {{four[v].weight[0] * scale, four[v].weight[1] * scale},
                                            {four[v].boneIndex[0], four[v].boneIndex[1]}};
            }
        }
        return shared.m_BoneWeights2.data();
    case 1:
        if (shared.m_BoneWeights1.size() != four.size())
        {
            shared.m_BoneWeights1.resize_uninitialized(four.size());
            for (size_t v = 0; v < four.size(); ++v)
                shared.m_BoneWeights1[v] = four[v].boneIndex[0];
        }
        return shared.m_BoneWeights1.data();
    default:
        return nullptr;
    }
}

bool Mesh::VerifyBoneIndices(int boneCount)
{
    if (m_MaxBoneIndex == kMeshBoneIndexNegative)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    // Marked negative first: a scan that stops at a negative index leaves it so.
    m_MaxBoneIndex = kMeshBoneIndexNegative;
    int32_t largest = 0;
    for (const BoneWeights4& record : GetBoneWeights4())
    {
        for (int32_t bone : record.boneIndex)
        {
            if (bone < 0)
                return false;
            largest = std::max(largest, bone);
        }
    }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}

const dynamic_array<MinMaxAABB>& Mesh::GetCachedBonesAABB()
{
    const dynamic_array<Matrix4x4f>& bindPoses = GetBindPoses();
    const size_t boneCount = bindPoses.size();
    if (m_CachedBonesAABB.size() == boneCount)
        return m_CachedBonesAABB;
    if (!VerifyBoneIndices(static_cast<int>(boneCount)))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Bone index is not within the number of bones.");
        m_CachedBonesAABB.clear();
        return m_CachedBonesAABB;
    }
    m_CachedBonesAABB.clear();
    m_CachedBonesAABB.resize_initialized(boneCount, MinMaxAABB());
    const dynamic_array<BoneWeights4>& influences = GetBoneWeights4();
    const uint32_t count = std::min<uint32_t>(GetVertexCount(), static_cast<uint32_t>(influences.size()));
    if (count == 0)
        return m_CachedBonesAABB;

    // Without blend shapes both extremes are the position; with them, every delta of every frame added to the
    // base position widens its vertex's range, so the bounds hold for any channel weights.
    const bool hasShapes = !m_Shapes.vertices.empty();
    TempBufferScope baseScope, minimumScope, maximumScope;
    Vector3f* base = KORVA_ALLOC_TEMP_ARRAY(baseScope, Vector3f, count);
    Vector3f* minimum = hasShapes ? KORVA_ALLOC_TEMP_ARRAY(minimumScope, Vector3f, count) : base;
    Vector3f* maximum = hasShapes ? KORVA_ALLOC_TEMP_ARRAY(maximumScope, Vector3f, count) : base;
    if (base == nullptr || minimum == nullptr || maximum == nullptr)
    {
        m_CachedBonesAABB.clear();
        return m_CachedBonesAABB;
    }
    ExtractVertexArray(base);
    if (hasShapes)
    {
        std::memcpy(minimum, base, sizeof(Vector3f) * count);
        std::memcpy(maximum, base, sizeof(Vector3f) * count);
        for (const BlendShapeVertex& delta : m_Shapes.vertices)
        {
            if (delta.index >= count)
                continue; // damaged data: a delta for a vertex the mesh does not have
            const Vector3f moved = base[delta.index] + delta.vertex;
            minimum[delta.index] = Min(minimum[delta.index], moved);
            maximum[delta.index] = Max(maximum[delta.index], moved);
        }
    }
    for (uint32_t v = 0; v < count; ++v)
    {
        const BoneWeights4& record = influences[v];
        for (int k = 0; k < 4; ++k)
        {
            // A NaN weight is not positive and extends nothing.
            if (!(record.weight[k] > 0.0f))
                continue;
            const size_t bone = static_cast<size_t>(record.boneIndex[k]);
            const Matrix4x4f& pose = bindPoses[bone];
            m_CachedBonesAABB[bone].Encapsulate(pose.MultiplyPoint3(minimum[v]));
            if (hasShapes)
                m_CachedBonesAABB[bone].Encapsulate(pose.MultiplyPoint3(maximum[v]));
        }
    }
    return m_CachedBonesAABB;
}

const char* Mesh::GetBlendShapeChannelName(int index) const
{
    if (index < 0 || index >= GetBlendShapeChannelCount())
        return "";
    const char* name = m_Shapes.channels[static_cast<size_t>(index)].name.c_str();
    return name != nullptr ? name : "";
}

int Mesh::GetBlendShapeChannelIndex(uint32_t nameHash) const
{
    for (size_t i = 0; i < m_Shapes.channels.size(); ++i)
        if (m_Shapes.channels[i].nameHash == nameHash)
            return static_cast<int>(i);
    return -1;
}
