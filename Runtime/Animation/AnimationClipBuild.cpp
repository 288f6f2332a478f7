// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The build of a clip's muscle clip from its curves: every curve is sorted into streamed, dense or constant storage
// (ClipCurveGroups) with its binding, root curves may derive motion curves, and the three forms are written into a
// runtime Clip in the clip allocator, around which the muscle constant and its derived values are made.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Kinora/ClipBinding.h"
#include "Runtime/Animation/Kinora/ClipMuscleBuild.h"
#include "Runtime/Animation/Kinora/HumanCurveNames.h"
#include "Runtime/Animation/Kinora/StreamedClip.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/EulerAngles.h"

namespace
{
// Transform values reach the muscle clip only through the position, rotation, Euler and scale
// kinds. A float curve whose binding has this type is dropped with a warning, and an
// object-reference curve on it is skipped.
constexpr int32_t kClipBuildTransformClassID = 4;
// Human curve slots 0 to 6 are the motion curves. BuildMuscleClip tests an Animator float curve's
// slot against this count to learn whether the clip already holds motion of its own.
constexpr int kClipBuildMotionCurveSlots = 7; // MotionT.xyz and MotionQ.xyzw
constexpr int kClipBuildSpeedSamples = 20;
// The lowest finite float. A stream key at this time sorts ahead of ordinary keys, so a streamed
// curve has a value even before its first real key.
constexpr float kClipBuildLowestTime = -3.4028235e38f;
// The bit pattern of positive infinity, written as a raw word. Read back as a float it is later
// than any finite key time, so it can close the stream.
constexpr uint32_t kClipBuildEndFrameTime = 0x7F800000u;

enum ClipBuildGroup
{
    // The numeric order is also the order of curve indices: streamed curves come first, then
    // dense, then constant. ClipBuildCount and the flattening of the bindings both walk the groups
    // this way, so renumbering one without the other would shift the indices.
    kClipBuildStreamed = 0,
    kClipBuildDense = 1,
    kClipBuildConstant = 2,
};

enum ClipBuildKind
{
    // The values index the component and byte tables, and the first four also index the transform
    // attribute table. A new or moved kind must be matched in those tables and in the switches on
    // kind.
    kClipBuildPosition,
    kClipBuildRotation,
    kClipBuildEuler,
    kClipBuildScale,
    kClipBuildFloat,
    kClipBuildKindCount,
};

// Transform binding attributes of position, rotation, Euler rotation and scale curves.
constexpr uint32_t kClipBuildTransformAttribute[] = {1, 2, 4, 3};
// Per kind: components, and the bytes per key and per dense sample the dense test weighs.
constexpr int kClipBuildComponents[] = {3, 4, 3, 3, 1};
constexpr float kClipBuildKeyBytes[] = {60.0f, 76.0f, 60.0f, 60.0f, 28.0f};
constexpr float kClipBuildSampleBytes[] = {12.0f, 16.0f, 12.0f, 12.0f, 4.0f};

// These overloads flatten a key's value, slope or coefficient into floats so that the rest of the
// build can ignore the kind. Only as many entries as the type has components are written; callers
// pass room for four and must not read the others.
void ClipBuildComponents(const float& v, float* out)
{
    out[0] = v;
}
void ClipBuildComponents(const Vector3f& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
// The x, y, z, w order is relied on elsewhere: the MotionQ names follow it, and FillReferencePose
// reads and writes quaternions in the same order.
void ClipBuildComponents(const Quaternionf& v, float* out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

// One curve kept for the build: its keys as float components, whatever its kind.
struct ClipBuildCurve
{
    int kind = kClipBuildFloat;
    // The pointer is borrowed from a clip record, a resampled copy or a derived curve, which must
    // stay in place until ClipBuildRuntimeClip returns. It is null for object-reference curves,
    // and `kind` decides the type it is cast back to.
    const void* curve = nullptr; // AnimationCurveTpl of the kind
    // Keys of the whole curve, not per component; ClipBuildCount multiplies by the components.
    uint32_t keyCount = 0;
    const dynamic_array<PPtrKeyframe>* pptrKeys = nullptr;
};

// One scalar component from `time` onward. The last coefficient is the constant term, so a held
// value has zeros in the first three. A rotation segment therefore becomes four of these with
// consecutive curve indices.
struct ClipBuildStreamKey
{
    float time;
    int32_t curve;
    float coeff[4];
};

// The builder: curves by group and kind with their bindings, the muscle index table and the clip's time range.
struct ClipCurveGroups
{
    // Maps a human curve slot to the flat curve index across the three groups, with -1 where the
    // clip has no such curve. It ends up as the muscle constant's index array, which
    // FillReferencePose reads again.
    int32_t muscleIndex[kinora::kHumanCurveCount];
    struct Group
    {
        // Entry i of `curves[kind]` belongs to entry i of `bindings[kind]`, so the two must be
        // appended to together. There are six arrays, one per kind and a last one for object
        // references, and each initializer puts its array on the temporary label.
        dynamic_array<ClipBuildCurve> curves[kClipBuildKindCount + 1]{
            dynamic_array<ClipBuildCurve>(kMemTempAlloc), dynamic_array<ClipBuildCurve>(kMemTempAlloc),
            dynamic_array<ClipBuildCurve>(kMemTempAlloc), dynamic_array<ClipBuildCurve>(kMemTempAlloc),
            dynamic_array<ClipBuildCurve>(kMemTempAlloc), dynamic_array<ClipBuildCurve>(kMemTempAlloc)};
        dynamic_array<GenericBinding> bindings[kClipBuildKindCount + 1]{
            dynamic_array<GenericBinding>(kMemTempAlloc), dynamic_array<GenericBinding>(kMemTempAlloc),
            dynamic_array<GenericBinding>(kMemTempAlloc), dynamic_array<GenericBinding>(kMemTempAlloc),
            dynamic_array<GenericBinding>(kMemTempAlloc), dynamic_array<GenericBinding>(kMemTempAlloc)};
        // Counts float components, not records: one position and one rotation make 7.
        uint32_t curveCount = 0;
        // Component keys before stream lead-ins are added. It only sizes a reservation, so it need
        // not be exact.
        uint32_t keyCount = 0;
    } groups[3];
    uint32_t totalCurveCount = 0;
    // Start above stop denotes an empty range. BuildMuscleClip overwrites both from GetRange, and
    // ClipBuildDenseFrameCount copes if the range is still empty.
    float startTime = __builtin_inff();
    float stopTime = -__builtin_inff();
    float sampleRate = 30.0f;

    ClipCurveGroups() { std::fill(std::begin(muscleIndex), std::end(muscleIndex), -1); }
};
// Object references take the slot after the real kinds. Loops that run up to and including this
// value reach them, but the component table has no entry here, so the width of 1 is chosen by hand
// in those loops.
constexpr int kClipBuildPPtr = kClipBuildKindCount;

// Whether every key holds the first value with zero slopes, within the kind's tolerance.
template <typename T> bool ClipBuildIsConstant(const AnimationCurveTpl<T>& curve, int components, bool rotation)
{
    // A single float is compared by absolute difference and a vector by its sum of squares. As
    // 1e-12 is 1e-6 squared, both tests allow the same distance of 1e-6.
    const float tolerance = components == 1 ? 1e-6f : 1e-12f;
    float first[4];
    // Reads the first key unconditionally, so the curve must not be empty; ClipBuildClassify drops
    // empty curves before asking.
    ClipBuildComponents(curve.m_Curve[0].value, first);
    auto withinTolerance = [&](const float* values, float sign, const float* reference)
    {
        float sum = 0.0f;
        for (int c = 0; c < components; ++c)
        {
            // A null reference compares with zero, which is how slopes are tested. A sign of -1
            // compares with the negated reference, which is how an opposite quaternion is
            // accepted.
            const float d = values[c] - sign * (reference != nullptr ? reference[c] : 0.0f);
            if (components == 1)
                return std::fabs(d) <= tolerance;
            sum += d * d;
        }
        return sum <= tolerance;
    };
    // A NaN or infinite value can't be shown equal to itself by subtraction, so such a curve is
    // never called constant and goes on to the other storage tests.
    for (int c = 0; c < components; ++c)
        if (!std::isfinite(first[c]))
            return false;
    for (const KeyframeTpl<T>& key : curve.m_Curve)
    {
        float value[4], in[4], out[4];
        ClipBuildComponents(key.value, value);
        ClipBuildComponents(key.inSlope, in);
        ClipBuildComponents(key.outSlope, out);
        // Equal values are not enough: a slope makes the curve leave the value between two keys.
        // An infinite slope fails here too, so a stepped curve is not constant even when its
        // values agree.
        if (!withinTolerance(in, 1.0f, nullptr) || !withinTolerance(out, 1.0f, nullptr))
            return false;
        // A rotation and its negation are the same rotation.
        if (!withinTolerance(value, 1.0f, first) && !(rotation && withinTolerance(value, -1.0f, first)))
            return false;
    }
    return true;
}

// The group a curve goes to, or -1 to drop it.
template <typename T> int ClipBuildClassify(const AnimationCurveTpl<T>& curve, int kind, float sampleRate, bool highQuality)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return -1;
    // Keys are taken to be in time order, so the first and last give the span. A non-finite end
    // time drops the whole curve, as neither a span nor a sortable stream key could come from it.
    const float first = curve.m_Curve[0].time;
    const float last = curve.m_Curve[n - 1].time;
    if (!std::isfinite(first) || !std::isfinite(last))
        return -1;
    const int components = kClipBuildComponents[kind];
    // Tested before the quality flag, so a curve that never moves is stored as one value per
    // component even in a high-quality clip.
    if (ClipBuildIsConstant(curve, components, kind == kClipBuildRotation))
        return kClipBuildConstant;
    if (highQuality)
        return kClipBuildStreamed;
    // A non-finite slope holds a jump at an exact key time. Dense frames sit at fixed times and
    // could miss it, so such a curve stays keyed.
    for (const KeyframeTpl<T>& key : curve.m_Curve)
    {
        float in[4], out[4];
        ClipBuildComponents(key.inSlope, in);
        ClipBuildComponents(key.outSlope, out);
        for (int c = 0; c < components; ++c)
            if (!std::isfinite(in[c]) || !std::isfinite(out[c]))
                return kClipBuildStreamed;
    }
    const float duration = last - first;
    // Keys are kept when they cost less than samples. For a position curve over 2 seconds at 60
    // samples per second the samples weigh 120 * 12 = 1440: 10 keys weigh 600 and stay streamed,
    // while 30 keys weigh 1800 and go on to the spacing test.
    if (static_cast<float>(n) * kClipBuildKeyBytes[kind] < (duration / (1.0f / sampleRate)) * kClipBuildSampleBytes[kind])
        return kClipBuildStreamed;
    // Keys closer together than a frame would be lost between samples, so the curve stays
    // streamed. The margin forgives rounding: at 60 per second a frame is about 0.01667 s, so a
    // gap of 0.0165 passes and one of 0.016 does not.
    for (int i = 1; i < n; ++i)
        if (std::fabs(curve.m_Curve[i].time - curve.m_Curve[i - 1].time) - 1.0f / sampleRate < -0.0005f)
            return kClipBuildStreamed;
    return kClipBuildDense;
}

// Keeps the address of `curve`, not a copy, so the caller must not move or free it before the
// runtime clip is written. A dropped curve adds no binding either, which keeps the two arrays in
// step.
template <typename T>
void ClipBuildGroupCurve(ClipCurveGroups& groups, const AnimationCurveTpl<T>& curve, int kind, const GenericBinding& binding,
                         bool highQuality)
{
    const int group = ClipBuildClassify(curve, kind, groups.sampleRate, highQuality);
    if (group < 0)
        return;
    groups.groups[group].curves[kind].push_back({kind, &curve, static_cast<uint32_t>(curve.GetKeyCount()), nullptr});
    groups.groups[group].bindings[kind].push_back(binding);
}

// The binding of a float or object-reference curve, through the process's binding cache (its custom bindings).
GenericBinding ClipBuildPropertyBinding(const core::string& path, const Type* type, InstanceID script,
                                        const core::string& attribute, bool pptr)
{
    GenericBinding binding;
    // Without a process cache a temporary one answers this single call, so a clip can be built
    // either way.
    if (const AnimationBindingCache* cache = GetAnimationBindingCache())
        cache->CreateGenericBinding(path, type, script, attribute, pptr, binding);
    else
        AnimationBindingCache().CreateGenericBinding(path, type, script, attribute, pptr, binding);
    return binding;
}

// `kind` must be one of the four transform kinds, as the attribute table ends there. The table is
// needed because the numbers don't follow the enum: Euler is kind 2 but attribute 4, scale is kind
// 3 and attribute 3.
GenericBinding ClipBuildTransformBinding(const core::string& path, int kind)
{
    GenericBinding binding;
    CreateTransformBinding(path, static_cast<TransformAttribute>(kClipBuildTransformAttribute[kind]), binding);
    return binding;
}

// Must run after the last curve is grouped and before ClipBuildRuntimeClip, which sizes its
// storage from these counts. For example, if the streamed group holds one position and one
// rotation, it has 7 curves, and a muscle float that comes first in the dense group gets flat
// index 7.
void ClipBuildCount(ClipCurveGroups& groups)
{
    uint32_t firstIndex = 0;
    for (ClipCurveGroups::Group& group : groups.groups)
    {
        group.curveCount = 0;
        group.keyCount = 0;
        for (int kind = 0; kind <= kClipBuildPPtr; ++kind)
        {
            const uint32_t components = kind == kClipBuildPPtr ? 1u : static_cast<uint32_t>(kClipBuildComponents[kind]);
            for (size_t i = 0; i < group.curves[kind].size(); ++i)
            {
                const ClipBuildCurve& curve = group.curves[kind][i];
                const uint32_t keys = curve.keyCount;
                // The attribute doubles as the slot in the muscle table, so it is checked against
                // the table size before it is used. If two curves bind the same slot, the one
                // visited later wins.
                if (kind == kClipBuildFloat && IsMuscleBinding(group.bindings[kind][i]) &&
                    group.bindings[kind][i].attribute < static_cast<uint32_t>(kinora::kHumanCurveCount))
                    groups.muscleIndex[group.bindings[kind][i].attribute] = static_cast<int32_t>(firstIndex + group.curveCount);
                group.curveCount += components;
                group.keyCount += keys * components;
            }
        }
        firstIndex += group.curveCount;
    }
    groups.totalCurveCount = firstIndex;
}

// Calls `visit(curve, kind, firstCurveIndex)` for every curve of a group in curve-index order.
template <typename Visit> void ClipBuildForEachCurve(const ClipCurveGroups::Group& group, Visit&& visit)
{
    // Indices restart at 0 for the group, unlike the flat ones in ClipBuildCount, because each
    // storage form has its own array. The steps must match the component counts used there, or
    // values would be written over a neighbour's.
    uint32_t index = 0;
    for (int kind = 0; kind <= kClipBuildPPtr; ++kind)
        for (const ClipBuildCurve& curve : group.curves[kind])
        {
            visit(curve, kind, index);
            index += kind == kClipBuildPPtr ? 1u : static_cast<uint32_t>(kClipBuildComponents[kind]);
        }
}

template <typename T> void ClipBuildEvaluate(const void* curve, float time, float* out)
{
    ClipBuildComponents(static_cast<const AnimationCurveTpl<T>*>(curve)->Evaluate(time), out);
}

void ClipBuildEvaluateAny(const ClipBuildCurve& curve, float time, float* out)
{
    switch (curve.kind)
    {
    case kClipBuildRotation:
        ClipBuildEvaluate<Quaternionf>(curve.curve, time, out);
        break;
    case kClipBuildFloat:
        ClipBuildEvaluate<float>(curve.curve, time, out);
        break;
    // Covers position, Euler and scale. An object-reference curve would be wrong here, as its
    // curve pointer is null, but those are only ever put in the streamed group and this function
    // serves the dense one.
    default:
        ClipBuildEvaluate<Vector3f>(curve.curve, time, out);
        break;
    }
}

// Used for the constant group, where the first value stands for the whole curve. The first key
// exists because classification drops curves without keys.
void ClipBuildFirstValueAny(const ClipBuildCurve& curve, float* out)
{
    switch (curve.kind)
    {
    case kClipBuildRotation:
        ClipBuildComponents(static_cast<const AnimationCurveQuat*>(curve.curve)->m_Curve[0].value, out);
        break;
    case kClipBuildFloat:
        ClipBuildComponents(static_cast<const AnimationCurve*>(curve.curve)->m_Curve[0].value, out);
        break;
    default:
        ClipBuildComponents(static_cast<const AnimationCurveVec3*>(curve.curve)->m_Curve[0].value, out);
        break;
    }
}

// Turns a curve of n keys into at most n + 1 stream keys per component: a lead-in, n - 1 cubic
// segments and a final hold. A rotation with 3 keys gives (1 + 2 + 1) * 4 = 16. The last key has
// no segment after it and needs the hold to stop the previous cubic from running on.
template <typename T>
void ClipBuildStreamKeys(const AnimationCurveTpl<T>& curve, uint32_t firstIndex, int components,
                         dynamic_array<ClipBuildStreamKey>& keys)
{
    const int n = curve.GetKeyCount();
    float value[4];
    ClipBuildComponents(curve.m_Curve[0].value, value);
    // The lead-in holds the first value for times before the first key. A curve that already
    // starts at the lowest time gets none, since it would put two keys for one curve at the same
    // time.
    if (curve.m_Curve[0].time != kClipBuildLowestTime)
        for (int c = 0; c < components; ++c)
            keys.push_back({kClipBuildLowestTime, static_cast<int32_t>(firstIndex + c), {0.0f, 0.0f, 0.0f, value[c]}});
    // A single key makes no segment, so such a curve consists of the lead-in and the hold alone.
    for (int i = 0; i + 1 < n; ++i)
    {
        typename AnimationCurveTpl<T>::Cache cache;
        curve.FillCache(i, i + 1, 0.0f, &cache);
        float coeff[4][4];
        for (int k = 0; k < 4; ++k)
            ClipBuildComponents(cache.coeff[k], coeff[k]);
        for (int c = 0; c < components; ++c)
            keys.push_back({curve.m_Curve[i].time,
                            static_cast<int32_t>(firstIndex + c),
                            {coeff[0][c], coeff[1][c], coeff[2][c], coeff[3][c]}});
    }
    ClipBuildComponents(curve.m_Curve[n - 1].value, value);
    for (int c = 0; c < components; ++c)
        keys.push_back({curve.m_Curve[n - 1].time, static_cast<int32_t>(firstIndex + c), {0.0f, 0.0f, 0.0f, value[c]}});
}

void ClipBuildStreamAny(const ClipBuildCurve& curve, uint32_t index, dynamic_array<ClipBuildStreamKey>& keys,
                        AnimationClipBindingConstant& bindings)
{
    switch (curve.kind)
    {
    case kClipBuildRotation:
        ClipBuildStreamKeys(*static_cast<const AnimationCurveQuat*>(curve.curve), index, 4, keys);
        break;
    case kClipBuildFloat:
        ClipBuildStreamKeys(*static_cast<const AnimationCurve*>(curve.curve), index, 1, keys);
        break;
    case kClipBuildPPtr:
        for (size_t i = 0; i < curve.pptrKeys->size(); ++i)
        {
            const PPtrKeyframe& key = (*curve.pptrKeys)[i];
            // The stream can hold only floats, so an object is stored as its position in the
            // mapping table. With 5 entries already there, the next two keys stream the values 5
            // and 6. Repeated objects are not merged: each key adds an entry.
            const float m = static_cast<float>(bindings.pptrCurveMapping.size());
            bindings.pptrCurveMapping.push_back(key.value);
            // The first key is moved to the lowest time instead of getting a separate lead-in, so
            // its object also applies before the key's own time. Only the constant term is set, so
            // the index holds still until the next key and is never blended.
            keys.push_back({i == 0 ? kClipBuildLowestTime : key.time, static_cast<int32_t>(index), {0.0f, 0.0f, 0.0f, m}});
        }
        break;
    default:
        ClipBuildStreamKeys(*static_cast<const AnimationCurveVec3*>(curve.curve), index, 3, keys);
        break;
    }
}

// Returns false only when the allocation fails. A count of zero succeeds without allocating and
// leaves `data` untouched, so callers must not follow the pointer then.
bool ClipBuildAllocFloats(uint32_t& count, OffsetPtr<float>& data, uint32_t n, RuntimeBaseAllocator& allocator)
{
    count = n;
    if (n == 0)
        return true;
    float* block = static_cast<float*>(allocator.Allocate(sizeof(float) * n, alignof(float)));
    if (block == nullptr)
        return false;
    std::fill(block, block + n, 0.0f);
    data.Set(block);
    return true;
}

// The dense frame count: whole-number spans get one more frame than their sample count, so the stop is covered.
// A clip without a span (its range is still +inf..-inf) or a reversed one gets the least count; a span too long for
// an int saturates, and its samples are then refused by the size check below.
int32_t ClipBuildDenseFrameCount(float start, float stop, float sampleRate)
{
    // One second at 30 samples per second gives p = 30. Adding 0.99999994 rounds to 31 in float,
    // and one more makes 32 frames: frame 30 lands on the stop and frame 31 lies past it. A span
    // of 30.5 frames also gives 32.
    const float p = (stop - start) * sampleRate;
    // Written as a negated comparison so that NaN takes this path as well.
    if (!(p >= 0.0f))
        return 2;
    const float rounded = std::trunc(p + 0.99999994f);
    // Compared while still a float, because casting a value outside the int range is undefined.
    if (rounded >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return std::max(static_cast<int32_t>(rounded) + 1, 2);
}

// Needs the counts and muscle indices from ClipBuildCount. A null result may leave blocks behind
// in the allocator; they are not freed one by one here, and the caller gets rid of them by
// discarding the muscle clip.
kinora::ClipMuscleConstant* ClipBuildRuntimeClip(ClipCurveGroups& groups, AnimationClipBindingConstant& bindings,
                                                 RuntimeBaseAllocator& allocator)
{
    // Both tables are rebuilt from nothing. Bindings go in group and then kind order to match the
    // curve indices, one per curve and not per component. The mapping must be empty before
    // streaming starts, since stream values are positions in it.
    bindings.genericBindings.clear();
    bindings.pptrCurveMapping.clear();
    for (const ClipCurveGroups::Group& group : groups.groups)
        for (int kind = 0; kind <= kClipBuildPPtr; ++kind)
            for (const GenericBinding& binding : group.bindings[kind])
                bindings.genericBindings.push_back(binding);

    kinora::Clip* clip = kinora::AllocClip(allocator);
    if (clip == nullptr)
        return nullptr;
    // The value description starts empty, as writing and reading make it, so the measured image is the stored one.
    void* binding = allocator.Allocate(sizeof(kinora::ValueArrayConstant), alignof(kinora::ValueArrayConstant));
    if (binding == nullptr)
        return nullptr;
    clip->m_Binding.Set(new (binding) kinora::ValueArrayConstant());

    // Constant curves hold their first value.
    const ClipCurveGroups::Group& constantGroup = groups.groups[kClipBuildConstant];
    if (!kinora::AllocConstantClipData(clip->m_ConstantClip, constantGroup.curveCount, allocator))
        return nullptr;
    ClipBuildForEachCurve(constantGroup, [&](const ClipBuildCurve& curve, int, uint32_t index)
                          { ClipBuildFirstValueAny(curve, clip->m_ConstantClip.data.Get() + index); });

    // Dense curves are sampled at every frame.
    const ClipCurveGroups::Group& denseGroup = groups.groups[kClipBuildDense];
    kinora::DenseClip& dense = clip->m_DenseClip;
    dense.m_FrameCount = ClipBuildDenseFrameCount(groups.startTime, groups.stopTime, groups.sampleRate);
    dense.m_CurveCount = denseGroup.curveCount;
    dense.m_SampleRate = groups.sampleRate;
    dense.m_BeginTime = groups.startTime;
    // Multiplied in 64 bits so that a saturated frame count can't wrap: 2147483647 frames of 3
    // curves is over the 32-bit limit and is refused. With no dense curves the product is 0, so a
    // very long clip without them still builds.
    const uint64_t denseSamples = static_cast<uint64_t>(dense.m_FrameCount) * dense.m_CurveCount;
    if (denseSamples > std::numeric_limits<uint32_t>::max())
    {
        KORVA_ERROR("The animation clip's dense curves hold too many samples to build");
        return nullptr;
    }
    if (!ClipBuildAllocFloats(dense.m_SampleArrayCount, dense.m_SampleArray, static_cast<uint32_t>(denseSamples), allocator))
        return nullptr;
    // The curve-count test matters: with no dense curves there is no sample array to write to, and
    // the frame count may still be huge.
    for (int32_t frame = 0; frame < dense.m_FrameCount && dense.m_CurveCount != 0; ++frame)
    {
        // Computed from the frame number instead of adding a step each time, so rounding errors
        // don't build up over a long clip.
        const float time = dense.m_BeginTime + static_cast<float>(frame) / dense.m_SampleRate;
        // Samples are stored frame by frame, with the curves side by side. With 3 curves, frame 2
        // starts at element 6.
        float* row = dense.m_SampleArray.Get() + static_cast<size_t>(frame) * dense.m_CurveCount;
        ClipBuildForEachCurve(denseGroup, [&](const ClipBuildCurve& curve, int, uint32_t index)
                              { ClipBuildEvaluateAny(curve, time, row + index); });
    }

    // Streamed curves become keys sorted by time, then curve, grouped into frames that end with the end frame.
    const ClipCurveGroups::Group& streamedGroup = groups.groups[kClipBuildStreamed];
    dynamic_array<ClipBuildStreamKey> keys(kMemTempAlloc);
    // Only an estimate, as lead-in keys are not in the count; the array grows if it needs to.
    keys.reserve(streamedGroup.keyCount + 4);
    ClipBuildForEachCurve(streamedGroup, [&](const ClipBuildCurve& curve, int, uint32_t index)
                          { ClipBuildStreamAny(curve, index, keys, bindings); });
    // Time order lets equal times form one frame below. The sort is stable so that keys equal in
    // both time and curve keep the order in which the curve produced them.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ClipBuildStreamKey& a, const ClipBuildStreamKey& b)
                     { return a.time != b.time ? a.time < b.time : a.curve < b.curve; });
    // A frame is its time bits, its key count and then five words per key: the curve index and
    // four coefficients. A frame with 3 keys takes 2 + 3 * 5 = 17 words.
    dynamic_array<uint32_t> words(kMemTempAlloc);
    for (size_t i = 0; i < keys.size();)
    {
        size_t end = i;
        while (end < keys.size() && keys[end].time == keys[i].time)
            ++end;
        uint32_t time;
        // Copies the float's bits unchanged; a cast would convert the number, and reading it
        // through an integer pointer is undefined.
        std::memcpy(&time, &keys[i].time, sizeof(time));
        words.push_back(time);
        words.push_back(static_cast<uint32_t>(end - i));
        for (; i < end; ++i)
        {
            words.push_back(static_cast<uint32_t>(keys[i].curve));
            for (float coefficient : keys[i].coeff)
            {
                uint32_t bits;
                std::memcpy(&bits, &coefficient, sizeof(bits));
                words.push_back(bits);
            }
        }
    }
    // The closing frame is written even when there are no streamed curves, so the stream is at
    // least two words long and the allocation below is never empty.
    words.push_back(kClipBuildEndFrameTime);
    words.push_back(0);
    kinora::StreamedClip& streamed = clip->m_StreamedClip;
    uint32_t* data = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * words.size(), alignof(uint32_t)));
    if (data == nullptr)
        return nullptr;
    std::memcpy(data, words.data(), sizeof(uint32_t) * words.size());
    streamed.data.Set(data);
    streamed.dataCount = static_cast<uint32_t>(words.size());
    streamed.curveCount = streamedGroup.curveCount;

    kinora::ClipMuscleConstant* constant = kinora::CreateClipMuscleConstant(*clip, allocator);
    // The table is copied as it is, because its flat indices already follow the streamed, dense,
    // constant order.
    if (constant != nullptr)
        std::copy(std::begin(groups.muscleIndex), std::end(groups.muscleIndex), constant->m_IndexArray);
    return constant;
}

// A derived motion curve: wrap modes Clamp, rotation order 4, as a new curve record has.
struct ClipBuildDerivedCurve
{
    const char* name;
    AnimationCurve curve{kMemTempAlloc};
};

// Appends straight to the key array without sorting or refreshing the curve's cache. Callers must
// add keys in time order and call InvalidateCache when they are done.
void ClipBuildAddKey(AnimationCurve& curve, float time, float value, float inSlope, float outSlope)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    curve.m_Curve.push_back(key);
}

template <typename T>
void ClipBuildDeriveFromKeys(const AnimationCurveTpl<T>& source, const char* const* names, int components,
                             dynamic_array<ClipBuildDerivedCurve>& derived)
{
    // `derived` may already hold curves from another root record, so the new ones are reached by
    // offset. Indices are used because adding an element can move the earlier ones.
    const size_t first = derived.size();
    for (int c = 0; c < components; ++c)
        derived.emplace_back().name = names[c];
    // Only time, value and slopes are carried over. Tangent weights are not, which is one reason
    // callers pass the curve through ClipBuildResampled first.
    for (const KeyframeTpl<T>& key : source.m_Curve)
    {
        float value[4], in[4], out[4];
        ClipBuildComponents(key.value, value);
        ClipBuildComponents(key.inSlope, in);
        ClipBuildComponents(key.outSlope, out);
        for (int c = 0; c < components; ++c)
            ClipBuildAddKey(derived[first + c].curve, key.time, value[c], in[c], out[c]);
    }
    for (int c = 0; c < components; ++c)
        derived[first + c].curve.InvalidateCache();
}

constexpr const char* kClipBuildMotionT[] = {"MotionT.x", "MotionT.y", "MotionT.z"};
constexpr const char* kClipBuildMotionQ[] = {"MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w"};

// MotionQ sampled from a root Euler curve at the sample rate, sign-continuous, with smooth tangents.
void ClipBuildDeriveFromEuler(const AnimationCurveVec3& euler, float sampleRate, dynamic_array<ClipBuildDerivedCurve>& derived)
{
    const size_t first = derived.size();
    for (const char* name : kClipBuildMotionQ)
        derived.emplace_back().name = name;
    const int keyCount = euler.GetKeyCount();
    // The four curves were already added and stay without keys; ClipBuildClassify drops them
    // later.
    if (keyCount == 0)
        return;
    const float a = euler.m_Curve[0].time;
    const float b = euler.m_Curve[keyCount - 1].time;
    // Both ends are sampled: 0 to 1 s at 60 per second gives 60 + 1 = 61 keys. When the span isn't
    // a whole number of frames the last key falls past the end by less than a frame; 0.99 s also
    // gives 61.
    const int n = static_cast<int>(std::ceil((b - a) * sampleRate) + 1.0);
    kinora::float4 previous = kinora::QuaternionIdentity();
    for (int i = 0; i < n; ++i)
    {
        const float t = a + static_cast<float>(i) / sampleRate;
        const Vector3f angles = euler.Evaluate(t);
        kinora::float4 q =
            kinora::EulerDegreesToQuaternion(kinora::float4(angles.x, angles.y, angles.z, 0.0f), euler.m_RotationOrder);
        // A quaternion and its negation are the same rotation, but a sign change between
        // neighbouring keys would make the component curves swing through zero. Flipping to the
        // side of the previous key prevents that. The identity start makes the first key's w
        // non-negative.
        if (kinora::Dot(previous, q) < 0.0f)
            q = -q;
        const float components[4] = {q.x, q.y, q.z, q.w};
        for (int c = 0; c < 4; ++c)
            ClipBuildAddKey(derived[first + c].curve, t, components[c], 0.0f, 0.0f);
        previous = q;
    }
    // A smooth tangent depends on the neighbouring keys, so the slopes are set in a second pass
    // once the keys are in place. The zero slopes given above are placeholders.
    for (int c = 0; c < 4; ++c)
    {
        AnimationCurve& curve = derived[first + c].curve;
        curve.InvalidateCache();
        for (int k = 0; k < curve.GetKeyCount(); ++k)
            curve.AutoTangent(k, 0.0f);
    }
}

// A copy with weighted segments resampled when the curve has weighted keys, else the curve itself.
template <typename T>
const AnimationCurveTpl<T>& ClipBuildResampled(const AnimationCurveTpl<T>& curve, float sampleRate,
                                               dynamic_array<AnimationCurveTpl<T>*>& copies)
{
    if (!curve.HasWeightedKeys())
        return curve;
    // `copies` owns the new curve. It holds pointers so that growing the array doesn't move curves
    // whose addresses the groups have kept.
    AnimationCurveTpl<T>* copy = new AnimationCurveTpl<T>(kMemTempAlloc);
    copies.push_back(copy);
    // If resampling fails the copy takes the original keys, so the caller still gets a usable
    // curve.
    if (!curve.ResampleWeightedSegments(*copy, sampleRate))
        *copy = curve;
    return *copy;
}

// Frees the resampled curves when BuildMuscleClip returns, whichever return is taken. The groups
// still hold their addresses by then but no longer follow them.
template <typename T> struct ClipBuildCopies
{
    dynamic_array<AnimationCurveTpl<T>*> curves{kMemTempAlloc};
    ~ClipBuildCopies()
    {
        for (AnimationCurveTpl<T>* curve : curves)
            delete curve;
    }
};
} // namespace

void AnimationClip::EnsureMuscleClip()
{
    // The test is for null, not for usable. A clip without curves or events has a muscle clip of
    // size 0 and is not rebuilt on each call, while a legacy clip stays null and BuildMuscleClip
    // returns early.
    if (m_MuscleClip == nullptr)
        BuildMuscleClip();
}

void AnimationClip::BuildMuscleClip()
{
    // Discarding resets the allocator that holds the old muscle clip, so nothing may keep a
    // pointer into it across a build. It also takes the old clip out of the range computed below.
    DiscardMuscleClip();
    if (m_Legacy)
        return;
    // Marks the range as not computed so that GetRange works it out again from the current curves
    // and events. This has to come before the call.
    m_CachedRange = {kRangeNotComputed, -kRangeNotComputed};
    ClipCurveGroups groups;
    const std::pair<float, float> range = GetRange();
    groups.startTime = range.first;
    groups.stopTime = range.second;
    groups.sampleRate = m_SampleRate;
    const bool hasEvents = !m_Events.empty();

    m_HasRootCurves = false;
    m_HasMotionFloatCurves = false;
    // Looks for motion curves that the clip holds itself, recognised by the hash of their
    // attribute name on the Animator type. This must finish before the position and rotation
    // loops, which use the answer to decide whether to derive any.
    for (const FloatCurve& record : m_FloatCurves)
    {
        if (record.type == nullptr || record.type->persistentTypeID != kAnimatorClassID)
            continue;
        const int32_t slot = kinora::HumanCurveIndexFromHash(AnimationBindingHash(record.attribute));
        if (slot >= 0 && slot < kClipBuildMotionCurveSlots)
        {
            m_HasMotionFloatCurves = true;
            break;
        }
    }

    ClipBuildCopies<Vector3f> vectorCopies;
    ClipBuildCopies<Quaternionf> rotationCopies;
    ClipBuildCopies<float> floatCopies;
    dynamic_array<ClipBuildDerivedCurve> derived(kMemTempAlloc);
    // Motion float curves already in the clip take precedence over ones derived from the root
    // position and rotation, which would bind to the same human slots.
    const bool deriveFromTransforms = !m_HasMotionFloatCurves && m_DeriveMotionCurves;

    for (const Vector3Curve& record : m_PositionCurves)
    {
        const AnimationCurveVec3& curve = ClipBuildResampled(record.curve, m_SampleRate, vectorCopies.curves);
        // An empty path is the root the clip is played on, the only transform that motion can be
        // derived from.
        if (record.path.empty())
        {
            m_HasRootCurves = true;
            if (deriveFromTransforms)
                ClipBuildDeriveFromKeys(curve, kClipBuildMotionT, 3, derived);
        }
        ClipBuildGroupCurve(groups, curve, kClipBuildPosition, ClipBuildTransformBinding(record.path, kClipBuildPosition),
                            m_UseHighQualityCurve);
    }
    for (const QuaternionCurve& record : m_RotationCurves)
    {
        const AnimationCurveQuat& curve = ClipBuildResampled(record.curve, m_SampleRate, rotationCopies.curves);
        if (record.path.empty())
        {
            m_HasRootCurves = true;
            if (deriveFromTransforms)
                ClipBuildDeriveFromKeys(curve, kClipBuildMotionQ, 4, derived);
        }
        ClipBuildGroupCurve(groups, curve, kClipBuildRotation, ClipBuildTransformBinding(record.path, kClipBuildRotation),
                            m_UseHighQualityCurve);
    }
    for (const Vector3Curve& record : m_EulerCurves)
    {
        const AnimationCurveVec3& curve = ClipBuildResampled(record.curve, m_SampleRate, vectorCopies.curves);
        if (record.path.empty())
        {
            m_HasRootCurves = true;
            if (m_DeriveMotionCurves)
                ClipBuildDeriveFromEuler(curve, m_SampleRate, derived);
        }
        GenericBinding binding = ClipBuildTransformBinding(record.path, kClipBuildEuler);
        // Three angles mean nothing without the order they are applied in, so the order travels in
        // the binding next to the curve.
        binding.customType = static_cast<uint8_t>(curve.m_RotationOrder);
        ClipBuildGroupCurve(groups, curve, kClipBuildEuler, binding, m_UseHighQualityCurve);
    }
    // A scale curve on the root neither counts as a root curve nor yields motion.
    for (const Vector3Curve& record : m_ScaleCurves)
    {
        const AnimationCurveVec3& curve = ClipBuildResampled(record.curve, m_SampleRate, vectorCopies.curves);
        ClipBuildGroupCurve(groups, curve, kClipBuildScale, ClipBuildTransformBinding(record.path, kClipBuildScale),
                            m_UseHighQualityCurve);
    }
    // Shared by the derived curves and the clip's own. A refused curve is left out before
    // grouping, so it uses no index, and the build carries on.
    auto groupFloatCurve = [&](const AnimationCurve& curve, const GenericBinding& binding)
    {
        if (binding.typeID == kClipBuildTransformClassID)
        {
            KORVA_WARNING(
                "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
            return;
        }
        ClipBuildGroupCurve(groups, curve, kClipBuildFloat, binding, m_UseHighQualityCurve);
    };
    const Type* animator = GetTypeRegistry().GetOrCreateUnregisteredType(kAnimatorClassID);
    // The groups keep the addresses of these curves, so `derived` must not grow from here on.
    // Being grouped ahead of the clip's float curves, they get the lower indices within a group
    // they share.
    for (const ClipBuildDerivedCurve& curve : derived)
    {
        groupFloatCurve(curve.curve, ClipBuildPropertyBinding(core::string(), animator, 0, core::string(curve.name), false));
    }
    for (const FloatCurve& record : m_FloatCurves)
    {
        const AnimationCurve& curve = ClipBuildResampled(record.curve, m_SampleRate, floatCopies.curves);
        groupFloatCurve(
            curve, ClipBuildPropertyBinding(record.path, record.type, record.script.GetInstanceID(), record.attribute, false));
    }
    for (const PPtrCurve& record : m_PPtrCurves)
    {
        // Object-reference curves don't pass through ClipBuildClassify, so empty ones have to be
        // skipped here. A null type is accepted and left to the binding.
        if (record.curve.empty() || (record.type != nullptr && record.type->persistentTypeID == kClipBuildTransformClassID))
            continue;
        // Objects can't be blended or sampled, so these curves are always streamed, whatever the
        // quality flag says.
        ClipCurveGroups::Group& streamed = groups.groups[kClipBuildStreamed];
        streamed.curves[kClipBuildPPtr].push_back(
            {kClipBuildPPtr, nullptr, static_cast<uint32_t>(record.curve.size()), &record.curve});
        streamed.bindings[kClipBuildPPtr].push_back(
            ClipBuildPropertyBinding(record.path, record.type, record.script.GetInstanceID(), record.attribute, true));
    }

    ClipBuildCount(groups);
    // The default muscle clip records that a build took place, and its size of 0 makes
    // GetUsableMuscleClip return null. A clip with events but no curves goes on and gets a real
    // muscle clip.
    if (groups.totalCurveCount == 0 && !hasEvents)
    {
        m_MuscleClip = kinora::AllocClipMuscleConstant(m_ClipAllocator);
        m_MuscleClipSize = 0;
        return;
    }
    m_MuscleClip = ClipBuildRuntimeClip(groups, m_ClipBindingConstant, m_ClipAllocator);
    if (m_MuscleClip == nullptr)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "No memory to build the muscle clip of Animation Clip %s", GetName());
        // Resets the allocator, which also reclaims blocks from a build that stopped halfway, and
        // empties the partly filled binding table.
        DiscardMuscleClip();
        return;
    }
    m_MuscleClipSize = kinora::MeasureClipMuscleConstantImage(*m_MuscleClip);
    // IsHumanMotion answers from the muscle clip as it stands, so the pointer and the size must be
    // set before this line.
    ApplyClipSettings(*m_MuscleClip, IsHumanMotion());
}

// The additive reference pose: the reference clip sampled at `time`, copied into the muscle clip's value layout
// where the pair's bindings show the same target on both sides (rotations converted between quaternion and Euler
// forms when each side holds one form only), then the human curves both clips map. Values without a counterpart
// stay 0. The pose comes from `allocator`, the muscle clip's own.
void FillReferencePose(kinora::ClipMuscleConstant& muscleClip, const kinora::ClipMuscleConstant& reference,
                       const AnimationSetBindings& bindings, RuntimeBaseAllocator& allocator, float time)
{
    const uint32_t count = muscleClip.m_ValueArrayCount;
    float* pose = count != 0 ? static_cast<float*>(allocator.Allocate(sizeof(float) * count, alignof(float))) : nullptr;
    // Returns before the count is set, so the muscle clip never claims a pose it has no memory
    // for. A count of zero is not a failure and continues with a null pose.
    if (count != 0 && pose == nullptr)
        return;
    std::fill(pose, pose + count, 0.0f);
    muscleClip.m_ValueArrayReferencePoseCount = count;
    muscleClip.m_ValueArrayReferencePose.Set(pose);
    const kinora::Clip* referenceClip = reference.m_Clip.Get();
    const kinora::AnimatorClipSet* set = bindings.clipSet;
    // The pose remains all zeros. Entries 0 and 1 of the set are read below, so fewer than two
    // clips can't be compared.
    if (referenceClip == nullptr || set == nullptr || set->m_ClipCount < 2)
        return;
    const dynamic_array<float> samples = kinora::SampleClipCurves(*referenceClip, time);
    kinora::memory::HeapAllocator scratch(kMemTempAlloc);
    // Needed only for its counts of positions, rotations, scales and floats, which bound the
    // binding tables. It comes from a scratch heap and is freed at the end.
    kinora::ValueArray* layout = kinora::AllocValueArray(set->m_ValueConstant, scratch);
    if (layout == nullptr)
        return;
    const kinora::ClipBinding& own = set->m_Clips[0].m_Binding;
    const kinora::ClipBinding& other = set->m_Clips[1].m_Binding;
    // Copies `n` values when both indices name values inside their arrays.
    auto copy = [&](int32_t to, int32_t from, uint32_t n)
    {
        // An index of -1 means that side lacks the value. The sign tests come first because adding
        // the unsigned `n` would wrap a negative index. With 10 values, writing 3 from index 8
        // would reach 11, so nothing is copied.
        if (to >= 0 && from >= 0 && to + n <= count && from + n <= samples.size())
            std::copy_n(samples.data() + from, n, pose + to);
    };
    // Handles a missing table on this clip's side. Callers pass a count of 0 when the reference's
    // table is missing, so `visit` runs only with both present.
    auto each = [](const int16_t* table, uint32_t n, auto visit)
    {
        if (table != nullptr)
            for (uint32_t v = 0; v < n; ++v)
                visit(v);
    };
    each(own.m_PositionIndex, other.m_PositionIndex != nullptr ? layout->m_PositionCount : 0,
         [&](uint32_t v) { copy(own.m_PositionIndex[v], other.m_PositionIndex[v], 3); });
    each(own.m_ScaleIndex, other.m_ScaleIndex != nullptr ? layout->m_ScaleCount : 0,
         [&](uint32_t v) { copy(own.m_ScaleIndex[v], other.m_ScaleIndex[v], 3); });
    each(own.m_FloatIndex, other.m_FloatIndex != nullptr ? layout->m_FloatCount : 0,
         [&](uint32_t v) { copy(own.m_FloatIndex[v], other.m_FloatIndex[v], 1); });
    const bool rotations = own.m_QuaternionIndex != nullptr && own.m_EulerIndex != nullptr &&
                           other.m_QuaternionIndex != nullptr && other.m_EulerIndex != nullptr;
    each(own.m_QuaternionIndex, rotations ? layout->m_QuaternionCount : 0,
         [&](uint32_t v)
         {
             const int32_t ownQ = own.m_QuaternionIndex[v], ownE = own.m_EulerIndex[v];
             const int32_t otherQ = other.m_QuaternionIndex[v], otherE = other.m_EulerIndex[v];
             if ((ownQ != -1 && ownE != -1) || (otherQ != -1 && otherE != -1))
                 return; // a rotation held in both forms on either side
             if (ownQ != -1 && otherQ != -1)
                 copy(ownQ, otherQ, 4);
             else if (ownE != -1 && otherE != -1)
                 copy(ownE, otherE, 3);
             else if (ownE != -1 && otherQ >= 0 && ownE + 3u <= count && otherQ + 4u <= samples.size())
             {
                 const float* q = samples.data() + otherQ;
                 // The result is written into this clip's curve and so uses this clip's rotation
                 // order. The conversion gives radians while Euler curves hold degrees: 1.5708
                 // becomes 90.
                 const Vector3f radians =
                     QuaternionToEuler(Quaternionf(q[0], q[1], q[2], q[3]), static_cast<RotationOrder>(own.m_EulerOrder[v]));
                 constexpr float kDegreesPerRadian = 57.29578f;
                 pose[ownE] = radians.x * kDegreesPerRadian;
                 pose[ownE + 1] = radians.y * kDegreesPerRadian;
                 pose[ownE + 2] = radians.z * kDegreesPerRadian;
             }
             else if (ownQ >= 0 && otherE >= 0 && ownQ + 4u <= count && otherE + 3u <= samples.size())
             {
                 const float* e = samples.data() + otherE;
                 // Here the angles come from the reference clip, so its rotation order applies and
                 // not this clip's.
                 const kinora::float4 q = kinora::EulerDegreesToQuaternion({e[0], e[1], e[2], 0.0f}, other.m_EulerOrder[v]);
                 pose[ownQ] = q.x;
                 pose[ownQ + 1] = q.y;
                 pose[ownQ + 2] = q.z;
                 pose[ownQ + 3] = q.w;
             }
         });
    // Human curves are matched by slot, so they need no entry in the pair's bindings. Slots that
    // either clip lacks hold -1 and are skipped by `copy`.
    for (int slot = 0; slot < kinora::kHumanCurveCount; ++slot)
        copy(muscleClip.m_IndexArray[slot], reference.m_IndexArray[slot], 1);
    kinora::FreeValueArray(layout, scratch);
}

void AnimationClip::ApplyClipSettings(kinora::ClipMuscleConstant& muscleClip, bool human)
{
    const ClipSettings& s = m_ClipSettings;
    muscleClip.m_StartTime = s.startTime;
    muscleClip.m_StopTime = s.stopTime;
    muscleClip.m_OrientationOffsetY = s.orientationOffsetY;
    muscleClip.m_Level = s.level;
    muscleClip.m_CycleOffset = s.cycleOffset;
    muscleClip.m_LoopTime = s.loopTime;
    muscleClip.m_LoopBlend = s.loopBlend;
    muscleClip.m_LoopBlendOrientation = s.loopBlendOrientation;
    muscleClip.m_LoopBlendPositionY = s.loopBlendPositionY;
    muscleClip.m_LoopBlendPositionXZ = s.loopBlendPositionXZ;
    muscleClip.m_KeepOriginalOrientation = s.keepOriginalOrientation;
    muscleClip.m_KeepOriginalPositionY = s.keepOriginalPositionY;
    muscleClip.m_KeepOriginalPositionXZ = s.keepOriginalPositionXZ;
    muscleClip.m_HeightFromFeet = s.heightFromFeet;
    muscleClip.m_Mirror = s.mirror;
    // The derived values are computed from the muscle clip alone, so the settings, start and stop
    // time among them, must already be in it.
    kinora::InitClipMuscleDeltaValues(muscleClip, human);
    kinora::InitClipMuscleAverageSpeed(muscleClip, kClipBuildSpeedSamples);

    // A reference clip without a muscle clip is built first; one naming this clip (directly or through others)
    // finds a muscle clip already set, so builds never recurse.
    AnimationClip* reference = s.hasAdditiveReferencePose ? static_cast<AnimationClip*>(s.additiveReferencePoseClip) : nullptr;
    if (reference == nullptr)
        return;
    // If A names B and B names A, building A sets A's muscle clip first and then builds B, which
    // finds A's ready, samples it and returns to A.
    if (reference->m_MuscleClip == nullptr)
        reference->BuildMuscleClip();
    // A legacy reference has no muscle clip and one without curves or events has size 0. Either
    // way this clip keeps its settings and goes without a reference pose.
    const kinora::ClipMuscleConstant* referenceMuscleClip = reference->GetUsableMuscleClip();
    if (referenceMuscleClip == nullptr)
        return;
    kinora::memory::HeapAllocator heap(kMemAnimation);
    dynamic_array<AnimationClip*> pair(kMemTempAlloc);
    // The order matters: FillReferencePose takes entry 0 as the clip being filled and entry 1 as
    // the reference.
    pair.push_back(this);
    pair.push_back(reference);
    AnimationSetBindings* bindings = BuildAnimationSetBindings(pair, heap);
    if (bindings == nullptr)
        return;
    // The pose comes from the clip's own allocator because it must live as long as the muscle
    // clip. The bindings are temporary and go back to the heap they came from.
    FillReferencePose(muscleClip, *referenceMuscleClip, *bindings, m_ClipAllocator, s.additiveReferencePoseTime);
    DestroyAnimationSetBindings(bindings, heap);
}
