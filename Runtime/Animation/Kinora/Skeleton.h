// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A character's hierarchy (Skeleton: nodes parents first, node 0 the root, path hashes, joint axes) and its
// transforms (SkeletonPose: one xform per node), with the free functions every evaluation step uses on them.
// Records link their arrays through OffsetPtr, so a whole skeleton moves as one block. The functions touch only
// the records passed in and allocate nothing except the Alloc functions; any thread, one character per job.
// Callers guarantee parents-first order and poses at least as long as the skeleton; nothing here checks it.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

class RuntimeBaseAllocator;

namespace kinora
{
/// Parent and joint axes of one node; -1 for none. New nodes are all 0xFF bytes.
struct Node
{
    int32_t m_ParentId;
    int32_t m_AxesId;
};
static_assert(sizeof(Node) == 8);

struct Limit
{
    float4 m_Min{1.0f, 1.0f, 1.0f, 1.0f};
    float4 m_Max{-1.0f, -1.0f, -1.0f, -1.0f};
};

/// Joint frame and limits. The default limit has its minimum above its maximum: "no limits".
struct alignas(16) Axes
{
    float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_Sgn{1.0f, 1.0f, 1.0f, 1.0f};
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;
};

struct Skeleton
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID; // one path hash per node, sharing m_NodeCount
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;
};

/// Affine matrix: rotation-scale columns X, Y, Z (w = 0) and the translation column.
struct alignas(16) AffineX
{
    float4 m_Columns[4];
};

struct AffinePose
{
    uint32_t m_Count = 0;
    OffsetPtr<AffineX> m_X;
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash;
    float m_Weight;
};

struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
};

/// A skeleton of `nodeCount` nodes (-1, -1), zero path hashes and `axesCount` default axes; arrays of count 0 are
/// not allocated. Null when the allocator fails (what was allocated is given back). Free with FreeSkeleton.
Skeleton* AllocSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeBaseAllocator& allocator);
/// Null is ignored.
void FreeSkeleton(Skeleton* skeleton, RuntimeBaseAllocator& allocator);
/// Copies counts, nodes, path hashes and axes into an already allocated skeleton of sufficient size.
void CopySkeletonContents(const Skeleton& source, Skeleton& destination);

/// One identity xform per node; null when the allocator fails.
SkeletonPose* AllocSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator);
/// Null is ignored.
void FreeSkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator);
/// One identity affine matrix per node (translation column 0); null when the allocator fails.
AffinePose* AllocAffinePose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator);
void FreeAffinePose(AffinePose* pose, RuntimeBaseAllocator& allocator);
/// A mask of `count` elements copied from `elements`; null when the allocator fails.
SkeletonMask* AllocSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, RuntimeBaseAllocator& allocator);
void FreeSkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator);

/// Copies the first min(counts) transforms.
void CopySkeletonPosePrefix(const SkeletonPose& source, SkeletonPose& destination);
/// destination[map[i]] = source[i] for i < count where map[i] is not -1.
void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map);
/// Matrices of the first min(counts) transforms: columns rotate(q, axis) * s, translation t as stored.
void SkeletonPoseToAffine(const SkeletonPose& source, AffinePose& destination);

/// global[0] = local[0]; global[i] = global[parent(i)] * local[i].
void SkeletonPoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void AffinePoseToGlobal(const Skeleton& skeleton, const AffinePose& local, AffinePose& global);
/// Global entries along the path from `stopNode` down to `node` only (stopNode itself from its parent's global).
void SkeletonPoseToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                               int32_t stopNode);
/// local[n] = inverse(global[parent(n)]) * global[n] from `node` up to `stopNode` inclusive (or a root).
void SkeletonPoseToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                              int32_t stopNode);
/// The chain operations on rotations alone (normalised); translations and scales are neither read nor written.
void RotationsToGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                            int32_t stopNode);
void RotationsToLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                           int32_t stopNode);
/// Global rotation of `node` from local rotations, flipping components by the signs of each ancestor's scale.
float4 GlobalRotationWithMirroring(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);

/// Index of the first node with that path hash, or -1.
int32_t NodeIndexOfPathHash(const Skeleton& skeleton, uint32_t pathHash);
/// map[i] = node of `to` with the path hash of node i of `from` (or -1); map holds from's node count.
void BuildNodeMapByPathHash(int32_t* map, const Skeleton& from, const Skeleton& to);
/// inverse[0 .. to's node count) = -1, then inverse[map[i]] = i for each mapped node i of `from` (later wins).
void InvertNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& from, const Skeleton& to);
} // namespace kinora
