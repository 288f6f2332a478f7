// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The skin matrices of a skinned mesh under an Animator whose hierarchy is optimized away: one column-major 4x4
// matrix per mesh bone from the Animator's global skeleton pose, raw or relative to the root bone (times the
// bind poses when given). Every output matrix is written, the identity on failure. Runs in a worker job; reads
// the pose only.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"

class Matrix4x4f;
namespace kinora
{
struct AffineX;
}

// The global skeleton pose an Animator answers: one affine matrix per skeleton node and the root bone's global
// rotation.
struct SkinMatrixPose
{
    const kinora::AffineX* nodes = nullptr;
    uint32_t nodeCount = 0;
    kinora::float4 rootRotation{0.0f, 0.0f, 0.0f, 1.0f};
};

/// Writes `boneCount` matrices (16 floats each) at `output`. Without a pose: the error "no animated pose. thread
/// failure." and identities. An output not 16-byte aligned logs "Skin matrices must be 16-byte aligned" and is
/// still written (with unaligned stores). A bone node outside the pose gives the identity.
void WriteSkinMatrices(const SkinMatrixPose* pose, const uint16_t* boneNodes, int32_t rootBoneNode, int32_t boneCount,
                       const Matrix4x4f* bindPoses, bool raw, float* output);
