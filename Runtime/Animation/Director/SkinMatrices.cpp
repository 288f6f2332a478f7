// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/SkinMatrices.h"

#include <cstring>

#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Column-major 4x4 matrices as 16 floats.
struct SkinMatrix
{
    // The element at row r and column c is m[c * 4 + r], so the translation sits in m[12] to
    // m[14].
    float m[16];
};

constexpr SkinMatrix kSkinIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Gives a * b, which for column vectors applies b first. The order of the arguments matters at
// both calls below.
SkinMatrix SkinMultiply(const SkinMatrix& a, const SkinMatrix& b)
{
    SkinMatrix result{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            result.m[column * 4 + row] = sum;
        }
    return result;
}

SkinMatrix SkinFromAffine(const kinora::AffineX& x)
{
    SkinMatrix result{};
    for (int column = 0; column < 4; ++column)
    {
        const kinora::float4& c = x.m_Columns[column];
        result.m[column * 4 + 0] = c.x;
        result.m[column * 4 + 1] = c.y;
        result.m[column * 4 + 2] = c.z;
        // The fourth row is written as 0, 0, 0, 1 instead of copying the w of the columns, which
        // need not hold those values.
        result.m[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
    }
    return result;
}

/// [R | -R t] with R the rotation of the conjugate of q.
SkinMatrix SkinInverseRoot(const kinora::float4& rotation, const kinora::float4& translation)
{
    // Negating x, y and z gives the conjugate, which is the inverse rotation only for a unit
    // quaternion; nothing is normalized here.
    const float x = -rotation.x, y = -rotation.y, z = -rotation.z, w = rotation.w;
    SkinMatrix r = kSkinIdentity;
    r.m[0] = 1 - 2 * (y * y + z * z);
    r.m[1] = 2 * (x * y + w * z);
    r.m[2] = 2 * (x * z - w * y);
    r.m[4] = 2 * (x * y - w * z);
    r.m[5] = 1 - 2 * (x * x + z * z);
    r.m[6] = 2 * (y * z + w * x);
    r.m[8] = 2 * (x * z + w * y);
    r.m[9] = 2 * (y * z - w * x);
    r.m[10] = 1 - 2 * (x * x + y * y);
    // Uses the rotation already stored in r, so it must come last. With no rotation and a
    // translation of (1, 2, 3) it stores (-1, -2, -3).
    for (int row = 0; row < 3; ++row)
        r.m[12 + row] = -(r.m[row] * translation.x + r.m[4 + row] * translation.y + r.m[8 + row] * translation.z);
    return r;
}
} // namespace

// For each mesh bone, computes inverse root * node * bind pose, or the plain node matrix when
// `raw` is set. `boneNodes`, and `bindPoses` if given, need `boneCount` entries, and `output`
// needs room for 16 times as many floats.
void WriteSkinMatrices(const SkinMatrixPose* pose, const uint16_t* boneNodes, int32_t rootBoneNode, int32_t boneCount,
                       const Matrix4x4f* bindPoses, bool raw, float* output)
{
    if (boneCount <= 0 || output == nullptr)
        return;
    // Misaligned output is reported, then written with plain (unaligned) stores.
    if ((reinterpret_cast<uintptr_t>(output) & 15u) != 0)
        KORVA_ERROR("Skin matrices must be 16-byte aligned");
    if (pose == nullptr || pose->nodes == nullptr)
    {
        KORVA_ERROR("no animated pose. thread failure.");
        for (int32_t i = 0; i < boneCount; ++i)
            std::memcpy(output + i * 16, kSkinIdentity.m, sizeof(kSkinIdentity.m));
        return;
    }
    // Stays the identity for raw output or a root node outside the pose, and the bones then keep
    // their global placement. The rotation comes from the pose's own field and only the position
    // from the node, so a scale in the root node is not undone.
    SkinMatrix inverseRoot = kSkinIdentity;
    if (!raw && rootBoneNode >= 0 && static_cast<uint32_t>(rootBoneNode) < pose->nodeCount)
        inverseRoot = SkinInverseRoot(pose->rootRotation, pose->nodes[rootBoneNode].m_Columns[3]);
    for (int32_t i = 0; i < boneCount; ++i)
    {
        SkinMatrix result = kSkinIdentity;
        const uint32_t node = boneNodes[i];
        // A bone outside the pose keeps the plain identity, without the root or bind pose applied.
        if (node < pose->nodeCount)
        {
            result = SkinFromAffine(pose->nodes[node]);
            if (!raw)
            {
                // With an unrotated root at (0, 1, 0), a node at (0, 3, 0) ends up at (0, 2, 0),
                // its place relative to the root.
                result = SkinMultiply(inverseRoot, result);
                if (bindPoses != nullptr)
                {
                    SkinMatrix bind;
                    // The bind pose is indexed by mesh bone, unlike the node, which goes through
                    // `boneNodes`. The copy takes its 16 floats as they are, so they must be
                    // column-major as well.
                    std::memcpy(bind.m, bindPoses[i].m_Data, sizeof(bind.m));
                    result = SkinMultiply(result, bind);
                }
                // Forces the last row to 0, 0, 0, 1, so that whatever the bind pose brings in its
                // fourth row does not reach the output.
                result.m[3] = result.m[7] = result.m[11] = 0.0f;
                result.m[15] = 1.0f;
            }
        }
        std::memcpy(output + i * 16, result.m, sizeof(result.m));
    }
}
