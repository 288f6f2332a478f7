// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// CPU vertex kernels on 4-wide float registers: transforming packed vertex streams by one matrix,
// position + texture-coordinate vertices, and skinning with one, two or four bones per vertex.
// Every kernel processes at least one vertex (src < srcEnd) and writes nothing past its last output vertex.
#pragma once

#include <cstdint>

class Matrix4x4f;

/// Vertex channels at the start of each source record: position (12 bytes) at 0, normal (12) at 12,
/// tangent (16: x, y, z, w) at 24.
enum VertexChannelSet
{
    kVertexChannelsPosition = 0,
    kVertexChannelsPositionNormal = 1,
    kVertexChannelsPositionNormalTangent = 2,
    kVertexChannelSetCount = 3,
};

/// Skin record for two bones per vertex.
struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};
static_assert(sizeof(BoneWeights2) == 16);

/// Skin record for four bones per vertex.
struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneWeights4) == 32);

/// Transforms the channels of each vertex in [src, srcEnd) (records srcStride bytes apart) by matrix and
/// writes them packed to out, each followed by kExtraBytes copied verbatim from extraSrc (which advances by
/// srcStride too). Positions get the full affine transform, normals and tangents the 3x3 part (not
/// normalised; tangent w copied). Output stride: 12, 24 or 40 bytes by channel set, plus kExtraBytes.
template <int kChannelSet, int kExtraBytes>
void TransformVertexChannels(const void* src, const void* srcEnd, const void* extraSrc, const Matrix4x4f& matrix, void* out,
                             int srcStride);

using TransformVertexChannelsFunc = void (*)(const void* src, const void* srcEnd, const void* extraSrc, const Matrix4x4f& matrix,
                                             void* out, int srcStride);
/// [channel set][extra bytes / 4] for extra bytes 0, 4, 8, 12, 16 and 20.
inline constexpr int kTransformVertexExtraSizes = 6;
extern const TransformVertexChannelsFunc TransformVertexChannelsTable[kVertexChannelSetCount][kTransformVertexExtraSizes];

/// Source vertices of 20 bytes: position, then a texture coordinate copied unchanged. Output per vertex:
/// position, [normal -(col2)], [tangent (col0, -1)], colour, texture coordinate: 24, 36 or 52 bytes for
/// channel sets position, position + normal, position + normal + tangent.
template <int kChannelSet>
void TransformPositionUVVertices(const void* src, const void* srcEnd, const Matrix4x4f& matrix, void* out, uint32_t colour);

/// Skins each packed source vertex (12, 24 or 40 bytes by channel set) with its skin record (an int32 bone
/// index for one bone, BoneWeights2 or BoneWeights4) and writes it to out in the source layout.
/// Weights are used as stored; bone indices are not checked (the caller guarantees they are in range).
template <int kBonesPerVertex, int kChannelSet>
void SkinVertices(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* skin, void* out);
