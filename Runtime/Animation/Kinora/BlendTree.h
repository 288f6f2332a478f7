// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Blend tree evaluation: one or two float parameters of a controller become weights for the clips at a tree's
// leaves (1D, 2D simple directional, 2D freeform directional, 2D freeform cartesian, direct), multiplied down
// from the root, with the weighted average duration of the tree. The scratch records are made once per
// synchronized layer of a state machine and reused; an evaluation allocates nothing, reads the shared constant
// and touches only its own records (one animator per job thread).
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/ControllerConstant.h"

class RuntimeBaseAllocator;

namespace kinora
{
struct ValueArray;
struct ValueArrayConstant;

/// The controller's value description and current parameter values (borrowed, set before each evaluation).
struct BlendTreeParams
{
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeaf
{
    float m_Weight = 0.0f;
    int32_t m_ClipIndex = 0; // -1 ends the valid leaves
    float m_ReciprocalDuration = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    int32_t m_LeafIndex = 0; // position among all leaves of the tree, zero-weight leaves counted
};
static_assert(sizeof(BlendTreeLeaf) == 24);

struct BlendTreeResult
{
    BlendTreeLeaf* m_Leaves = nullptr;
    uint32_t m_Capacity = 0;
    float m_Duration = 0.0f;
};

struct BlendTreeScratch
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_NearestChild = nullptr;
    float* m_ChildPolar = nullptr; // two floats per child
    uint32_t m_NodeCount = 0;
};

/// The length (stop minus start time) of each clip of the controller's clip list; a position past the count
/// has length 0. Filled by the owner of the clips.
struct BlendTreeClipLengths
{
    const float* m_Lengths = nullptr;
    uint32_t m_Count = 0;
};

/// Null when the allocator fails; the free functions ignore null.
BlendTreeParams* AllocBlendTreeParams(RuntimeBaseAllocator& allocator);
void FreeBlendTreeParams(BlendTreeParams* params, RuntimeBaseAllocator& allocator);
/// `capacity` default leaves.
BlendTreeResult* AllocBlendTreeResult(uint32_t capacity, RuntimeBaseAllocator& allocator);
void FreeBlendTreeResult(BlendTreeResult* result, RuntimeBaseAllocator& allocator);
/// Four zeroed arrays of `nodeCount` entries (child polar values two per entry); four null arrays for 0.
BlendTreeScratch* AllocBlendTreeScratch(uint32_t nodeCount, RuntimeBaseAllocator& allocator);
void FreeBlendTreeScratch(BlendTreeScratch* scratch, RuntimeBaseAllocator& allocator);

/// Fills `result` with the leaves of positive weight in node order (clip index -1 after the last) and the
/// tree's duration. Children of a node whose parameters are missing, whose blend data is missing or whose blend
/// type is unknown get weight 0. The result's capacity and the scratch's node count must cover the tree's
/// nodes (nodes past them are not visited). Allocates nothing.
void ComputeBlendTreeWeights(const BlendTreeConstant& tree, const BlendTreeParams& params, BlendTreeResult& result,
                             BlendTreeScratch& scratch, const BlendTreeClipLengths& clips);

/// One weight per threshold child for parameter value `x` (thresholds ascending).
void Blend1dWeights(const Blend1dDataConstant& data, float* weights, float x);
void Blend2dSimpleDirectionalWeights(const Blend2dDataConstant& data, float* weights, float x, float y);
/// `polar` holds two floats per child.
void Blend2dFreeformDirectionalWeights(const Blend2dDataConstant& data, float* weights, float* polar, float x, float y);
void Blend2dFreeformCartesianWeights(const Blend2dDataConstant& data, float* weights, float* polar, float x, float y);

/// The float value of parameter `id` (an int converted); false when the controller has no such float or int.
bool ReadFloatParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, float& outValue);
} // namespace kinora
