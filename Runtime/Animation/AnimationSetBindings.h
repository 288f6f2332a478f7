// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The binding set of a list of clips (what a controller plays): every distinct curve target over all clips gets a
// kind and an index in one shared value layout; transform curves holding the same constant in every clip are kept
// apart with their values; every clip gets 16-bit tables from the shared layout to its own value positions.
//
// Ownership: the set and everything it points at come from the caller's runtime allocator and go back through
// DestroyAnimationSetBindings; the clips are not owned. Threads: main thread while building; read-only after.
#pragma once

#include <cstdint>

#include "Runtime/Animation/AnimationClipRecords.h"
#include "Runtime/Animation/Kinora/ClipBinding.h"
#include "Runtime/Utilities/DynamicArray.h"

class AnimationClip;
class RuntimeBaseAllocator;

struct TransformCurveTarget
{
    uint32_t path = 0;
    uint32_t attribute = 0;
};

struct AnimationSetBindings
{
    uint64_t floatCurveCount = 0;
    GenericBinding* floatCurves = nullptr;
    uint64_t intCurveCount = 0;
    GenericBinding* intCurves = nullptr;
    uint64_t pptrCurveCount = 0;
    GenericBinding* pptrCurves = nullptr;
    int32_t animatedTransformCount = 0; // transform curves before this position vary, the rest are constant
    uint64_t transformCurveCount = 0;
    TransformCurveTarget* transformCurves = nullptr;
    uint64_t constantValueCount = 0;
    float* constantValues = nullptr; // the constant transform curves' values, in transform curve order
    // Per clip: its 16-bit tables, and its value count in m_BuilderData. m_FirstIndex is the "GravityWeight" value
    // index (-1 when absent), m_Flags 1 when any clip has motion or root curves.
    kinora::AnimatorClipSet* clipSet = nullptr;
};

/// 4 for rotations, 3 for positions, scales and Euler rotations, 1 for any other attribute.
int GetTransformAttributeComponentCount(uint32_t attribute);

/// The set of `clips` (null entries stay null and bind nothing). A clip with more values than its 16-bit tables can
/// address is refused with an error naming it: its tables stay null and its value count 0. Null when the
/// allocator fails.
AnimationSetBindings* BuildAnimationSetBindings(const dynamic_array<AnimationClip*>& clips, RuntimeBaseAllocator& allocator);
AnimationSetBindings* BuildAnimationSetBindingsFromPPtrs(const dynamic_array<PPtr<AnimationClip>>& clips,
                                                         RuntimeBaseAllocator& allocator);
/// Null does nothing.
void DestroyAnimationSetBindings(AnimationSetBindings* set, RuntimeBaseAllocator& allocator);
