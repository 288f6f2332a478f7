// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// CPU skinning: the per-renderer, per-frame job record (SkinMeshInfo) with its pose and blend-shape weights stored
// inline in one job-allocator block, its reference count, and the deformation: blend shapes first, then skinning
// by one, two or four bones per vertex. A record is built on the main thread and deformed on one job thread;
// whichever holder releases it last frees it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Jobs/JobFence.h"

class Matrix4x4f;
class SharedMeshData;
struct BlendShapeData;

struct SkinMeshInfo
{
    void* destinationOverride;  // set after preparation; replaces `destination` when the job starts
    const void* source;         // positions, then normals, then tangents, tightly packed
    void* destination;          // same layout as the source
    int32_t vertexStride;       // 12, 24 or 40
    const void* boneInfluences; // per vertex: int32 bone (1 bone), BoneWeights2 (2) or BoneWeights4 (4)
    int32_t bonesPerVertex;
    int32_t boneCount; // pose matrices; 0 means no skinning
    int32_t vertexCount;
    uint8_t hasNormals;
    uint8_t hasTangents;
    // Set by CheckSkinBoneIndices when every influence names a pose matrix; only then may the vector kernels run.
    uint8_t boneIndicesInPose;
    // Inline pose (64-byte aligned) when skinning; without skinning null, or one matrix whose 3x3 part moves the
    // positions (no translation).
    Matrix4x4f* pose;
    float* blendShapeWeights; // inline, one per blend-shape channel
    int32_t blendShapeWeightCount;
    const BlendShapeData* blendShapes;
    JobFence dependency;            // waited for before deforming
    SharedMeshData* sharedMeshData; // +1 ref (or null), dropped with the record
    std::atomic<int32_t> refCount;
    bool releaseAfterDeform;
};

/// Bytes of one bone-influence record for a bones-per-vertex count (1: 4, 2: 16, 3: 1, 4: 32; others as 1).
int GetBoneInfluenceSize(int bonesPerVertex);

/// One block under "TempJobAlloc": the zeroed header from a 64-byte boundary, room for max(1, boneCount) matrices,
/// then the weights. Reference count 1, release flag set; `pose` points at the inline storage when boneCount > 0.
SkinMeshInfo* AllocateSkinMeshInfo(int boneCount, int blendShapeWeightCount);
/// Drops one reference; the last waits for the dependency, drops the shared mesh data and frees the block. Null is
/// ignored. Any thread.
void ReleaseSkinMeshInfo(SkinMeshInfo* info);
/// Checks the bone indices of every influence once, when the record's influences, bones per vertex, bone count
/// and vertex count are set, and records whether all of them lie in the pose. The vector kernels read the pose
/// without bounds checks, so a record with an index outside it is skinned by the portable kernel, where such an
/// index adds nothing. Returns the result it records.
bool CheckSkinBoneIndices(SkinMeshInfo& info);
/// Blend shapes, then skinning (or a copy). Nothing without a destination. Job thread or main.
void DeformSkinnedMesh(SkinMeshInfo& info);
/// The job entry: applies the destination override, deforms, then releases when the record asks for it.
void SkinJob(SkinMeshInfo* info);
/// The vector kernels; false when the stream has tangents without normals (not handled) or when the record's bone
/// indices were not all found inside the pose (CheckSkinBoneIndices).
bool SkinVerticesOptimized(const SkinMeshInfo& info, const void* source, void* destination);
/// The portable kernels (any stride of the three attribute sets).
void SkinVerticesGeneric(const SkinMeshInfo& info, const void* source, void* destination);
/// Adds the blend shapes weighted by `weights` (one per channel) to the stream at `vertices` (layout of `info`).
void ApplyBlendShapes(const SkinMeshInfo& info, const float* weights, int weightCount, void* vertices);
