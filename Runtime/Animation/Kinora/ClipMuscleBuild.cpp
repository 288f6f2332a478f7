// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/ClipMuscleBuild.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/Kinora/ClipMotion.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Animation/Kinora/StreamedClip.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace kinora
{
namespace
{
// Derives the values a new clip constant needs from its clip, by sampling the curves through a
// scratch sampler. The steps have an order: the constant is created with one delta per curve, its
// times, settings and human curve indices are set, the start and stop values are sampled, and the
// average speeds come last because they can read the start rotation stored by that step. One
// sample buffer is reused by every sample call of a sampler, so values needed later are copied
// out. The image length is computed separately, from the counts alone.
constexpr int kClipBuildRootBase = 7;
constexpr int kClipBuildMotionBase = 0;

// The alignment must be a power of two, since the mask clears the low bits: 13 raised to 4 gives
// (13 + 3) & ~3 = 16, and 16 stays 16.
uint64_t ClipBuildAlign(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Appends a block as the blob writer does: raised to its alignment at the end of the image.
void ClipBuildAppend(uint64_t& size, uint64_t blockSize, uint64_t alignment)
{
    // An empty block adds neither bytes nor padding. Otherwise the padding comes first: after 20
    // bytes, a 16-byte block of alignment 8 starts at 24 and ends at 40.
    if (blockSize != 0)
        size = ClipBuildAlign(size, alignment) + blockSize;
}

// The clip's samples at `time`; false when temporary memory runs out.
struct ClipBuildSampler
{
    explicit ClipBuildSampler(const Clip& clip) : m_Clip(clip), m_Allocator(kMemTempAlloc)
    {
        // Either allocation can fail on its own, so IsValid tests both pointers and has to be
        // asked before Sample dereferences them.
        m_State = AllocClipState(clip, m_Allocator);
        m_Samples = AllocClipSamples(clip, m_Allocator);
    }
    ~ClipBuildSampler()
    {
        FreeClipSamples(m_Samples, m_Allocator);
        FreeClipState(m_State, m_Allocator);
    }
    bool IsValid() const { return m_State != nullptr && m_Samples != nullptr; }
    // The returned pointer belongs to the sampler; its values last until the next call or the
    // sampler's destruction.
    const float* Sample(float time)
    {
        SampleClip(m_Clip, time, *m_State, *m_Samples);
        return m_Samples->m_Samples;
    }

    const Clip& m_Clip;
    memory::HeapAllocator m_Allocator;
    ClipState* m_State = nullptr;
    ClipSamples* m_Samples = nullptr;
};
} // namespace

ClipMuscleConstant* CreateClipMuscleConstant(Clip& clip, RuntimeBaseAllocator& allocator)
{
    ClipMuscleConstant* constant = AllocClipMuscleConstant(allocator);
    if (constant == nullptr)
        return nullptr;
    // Stores the address and no copy, so the clip has to outlive the constant.
    constant->m_Clip.Set(&clip);
    const uint32_t count = GetClipCurveCount(clip);
    if (count != 0)
    {
        void* block = allocator.Allocate(sizeof(ValueDelta) * count, alignof(ValueDelta));
        if (block == nullptr)
            return nullptr;
        // The block is raw memory: each delta is constructed in place before the constant points
        // at it.
        ValueDelta* deltas = static_cast<ValueDelta*>(block);
        for (uint32_t i = 0; i < count; ++i)
            new (&deltas[i]) ValueDelta();
        constant->m_ValueArrayDelta.Set(deltas);
    }
    constant->m_ValueArrayCount = count;
    constant->m_ValueArrayReferencePoseCount = 0;
    return constant;
}

// Relies on the times, the index table and the value count being set already. The count has to
// equal the clip's curve count, because that many samples are copied. Without scratch memory the
// constant is left as it was.
void InitClipMuscleDeltaValues(ClipMuscleConstant& constant, bool human)
{
    ClipBuildSampler sampler(*constant.m_Clip.Get());
    if (!sampler.IsValid())
        return;
    const uint32_t count = constant.m_ValueArrayCount;
    dynamic_array<float> start(kMemTempAlloc);
    const float* values = sampler.Sample(constant.m_StartTime);
    // Copied out because sampling the stop time overwrites the same buffer.
    start.assign(values, values + count);
    const float* stop = sampler.Sample(constant.m_StopTime);
    ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    for (uint32_t i = 0; i < count; ++i)
        deltas[i] = {start[i], stop[i]};
    constant.m_StartX = GetXFromValues(constant, start.data(), kClipBuildRootBase);
    constant.m_StopX = GetXFromValues(constant, stop, kClipBuildRootBase);
    if (!human)
        return;
    HumanPose startPose;
    HumanPose stopPose;
    ResetHumanPoseTransforms(startPose);
    ResetHumanPoseTransforms(stopPose);
    GetHumanPoseFromValues(constant, start.data(), startPose);
    GetHumanPoseFromValues(constant, stop, stopPose);
    SubtractHumanPose(constant.m_DeltaPose, startPose, stopPose);
    constant.m_LeftFootStartX = startPose.m_GoalArray[0].m_X;
    constant.m_RightFootStartX = startPose.m_GoalArray[1].m_X;
}

// Averages the velocity of each step, taken relative to the transform at the step's own beginning.
// There is one sample more than there are steps: from 0.5 to 2.5 with 4 steps, dt is 0.5 and five
// samples are taken. Needs m_StartX from InitClipMuscleDeltaValues when the orientation settings
// use it.
void InitClipMuscleAverageSpeed(ClipMuscleConstant& constant, int sampleCount)
{
    constant.m_AverageSpeed = float3();
    constant.m_AverageAngularSpeed = 0.0f;
    const float dt = sampleCount > 0 ? (constant.m_StopTime - constant.m_StartTime) / static_cast<float>(sampleCount) : 0.0f;
    // A zero-length clip has no speed; dividing by its zero step would store infinities or NaN.
    if (!(dt != 0.0f) || !std::isfinite(dt))
        return;
    ClipBuildSampler sampler(*constant.m_Clip.Get());
    if (!sampler.IsValid())
        return;
    const bool motion = HasMotionCurves(constant);
    // Keeping the original orientation takes the start's rotation out of the offset, so the offset cancels in each
    // step and the speeds stay those of the turn about the vertical axis.
    float4 offset = ClipMotionOrientationOffset(constant.m_OrientationOffsetY);
    if (constant.m_KeepOriginalOrientation)
        offset = NormalizeQuat(QuatMul(offset, Conjugate(constant.m_StartX.q)));
    float4 speedSum;
    float angularSum = 0.0f;
    xform previous;
    float t = constant.m_StartTime;
    for (int i = 0; i <= sampleCount; ++i, t += dt)
    {
        const float* values = sampler.Sample(t);
        xform x;
        if (motion)
            x = GetXFromValues(constant, values, kClipBuildMotionBase);
        else
        {
            const xform root = GetXFromValues(constant, values, kClipBuildRootBase);
            x.t = root.t;
            // With m_LoopBlendOrientation the heading is the start's at every sample, so the steps
            // hold no turn and the angular speed comes out as 0.
            const float4 r = constant.m_LoopBlendOrientation ? constant.m_StartX.q : root.q;
            x.q = NormalizeQuat(QuatMul(offset, ClipMotionHeading(r)));
        }
        if (i >= 1)
        {
            xform step = XformInvMul(previous, x);
            if (constant.m_Mirror)
                step = MirrorXform(step);
            // Keeps the ratio finite at a half turn: y = 1 and w = 0 give atan(1e6), which doubled
            // is just under pi.
            const float w = std::fabs(step.q.w) < 1e-6f ? 1e-6f : step.q.w;
            // Twice the arctangent of y / w is the turn about the vertical axis in radians, the
            // same for q and -q. A quarter turn has y = w, so 2 * atan(1) = pi / 2.
            angularSum += 2.0f * std::atan(step.q.y / w) / dt;
            speedSum += step.t * (1.0f / dt);
        }
        previous = x;
    }
    const float n = static_cast<float>(sampleCount);
    constant.m_AverageAngularSpeed = angularSum / n;
    float4 average = speedSum * (1.0f / n);
    if (constant.m_LoopBlendPositionXZ)
        average.x = average.z = 0.0f;
    if (constant.m_LoopBlendPositionY)
        average.y = 0.0f;
    constant.m_AverageSpeed = float3(average.x, average.y, average.z, 0.0f);
}

dynamic_array<float> SampleClipCurves(const Clip& clip, float time)
{
    dynamic_array<float> result(kMemTempAlloc);
    ClipBuildSampler sampler(clip);
    if (!sampler.IsValid())
        return result;
    const float* samples = sampler.Sample(time);
    // The values are copied because the sampler frees its buffer when this function returns.
    result.assign(samples, samples + GetClipCurveCount(clip));
    return result;
}

uint32_t MeasureClipMuscleConstantImage(const ClipMuscleConstant& constant)
{
    // The blob writer appends each pointee right after the structure holding its slot, depth first.
    uint64_t size = sizeof(ClipMuscleConstant);
    // Padding depends on the running size, so these calls have to keep the writer's order. Counts
    // are widened to 64 bits before they are multiplied.
    if (const Clip* clip = constant.m_Clip.Get())
    {
        ClipBuildAppend(size, sizeof(Clip), alignof(Clip));
        ClipBuildAppend(size, uint64_t{clip->m_StreamedClip.dataCount} * sizeof(uint32_t), alignof(uint32_t));
        ClipBuildAppend(size, uint64_t{clip->m_DenseClip.m_SampleArrayCount} * sizeof(float), alignof(float));
        ClipBuildAppend(size, uint64_t{clip->m_ConstantClip.dataCount} * sizeof(float), alignof(float));
        if (const ValueArrayConstant* binding = clip->m_Binding.Get())
        {
            ClipBuildAppend(size, sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
            ClipBuildAppend(size, uint64_t{binding->m_Count} * sizeof(ValueConstant), alignof(ValueConstant));
        }
    }
    ClipBuildAppend(size, uint64_t{constant.m_ValueArrayCount} * sizeof(ValueDelta), alignof(ValueDelta));
    ClipBuildAppend(size, uint64_t{constant.m_ValueArrayReferencePoseCount} * sizeof(float), alignof(float));
    return static_cast<uint32_t>(size);
}
} // namespace kinora
