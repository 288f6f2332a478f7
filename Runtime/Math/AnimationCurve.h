// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Keyframed curves over float, Vector3f and Quaternionf: cubic Hermite segments between neighbouring
// keys (cubic Bezier segments where weights are in force), wrap modes before the first and after the
// last key, and a one-segment polynomial cache that makes repeated evaluation inside a segment cheap.
//
// Threads: evaluation writes the cache it uses, so concurrent evaluation needs one CurveCache per
// thread; key changes need exclusive access. Nothing here locks, allocates while evaluating, or logs.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

/// weightedMode bits of a key.
enum WeightedMode : int32_t
{
    kWeightedNone = 0,
    kWeightedIn = 1,
    kWeightedOut = 2,
    kWeightedBoth = 3,
};

/// What a curve does before its first key and at or after its last key.
enum CurveWrapMode : int32_t
{
    kPingPong = 0, // the time bounces back and forth over the key range
    kRepeat = 1,   // the key range repeats
    kClamp = 2,    // the first or last key's value holds
};

/// One key; the slopes are value per time unit (+infinity marks a stepped segment) and the weights are
/// fractions of the segment length.
template <typename T> struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;
    int32_t weightedMode;
    T inWeight;
    T outWeight;

    /// The default key, which also fills a key array grown while reading: time 0 and value 0, slopes 0, no
    /// weighted sides, both weights 1/3.
    KeyframeTpl();
    /// Slopes 0, no weighted sides, both weights 1/3.
    KeyframeTpl(float inTime, const T& inValue);
};

using Keyframe = KeyframeTpl<float>;
static_assert(sizeof(Keyframe) == 28);
static_assert(sizeof(KeyframeTpl<Vector3f>) == 68);
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 88);

/// One segment of a curve in polynomial form: answers for time <= t < timeEnd with
/// ((coeff[0] dt + coeff[1]) dt + coeff[2]) dt + coeff[3], dt = t - time.
template <typename T> struct CurveCache
{
    int32_t index = 0; // left key of the segment; where the next segment search starts (-1: no hint)
    float time = __builtin_inff();
    float timeEnd = 0.0f;
    T coeff[4] = {};

    /// Makes the cache answer for nothing.
    void Reset()
    {
        index = 0;
        time = __builtin_inff();
    }
    T Evaluate(float t) const;
};

template <typename T> class AnimationCurveTpl
{
public:
    using Keyframe = KeyframeTpl<T>;
    using Cache = CurveCache<T>;
    using KeyArray = dynamic_array<Keyframe>;

    /// An empty curve: no keys, both wrap modes Clamp, rotation order 4; keys allocated under `label`.
    explicit AnimationCurveTpl(MemLabelId label);
    /// SetKeys, then the keys sorted by time (keys of equal time end in no defined order).
    AnimationCurveTpl(const Keyframe* first, const Keyframe* last, MemLabelId label) requires std::is_same_v<T, float>;

    /// Copies the keys, dropping those with a non-finite time or value; no sorting.
    void SetKeys(const Keyframe* first, const Keyframe* last) requires std::is_same_v<T, float>;
    /// Inserts in time order and returns the new index; -1 and the keys unchanged when a key with that
    /// exact time exists. The caches are reset in either case.
    int AddKey(const Keyframe& key);
    /// Removes the keys [first, last).
    void EraseKeys(int first, int last) requires std::is_same_v<T, float>;
    /// The key at index; out of range gives the default key (time 0, value 0) and the scripting binding
    /// raises IndexOutOfRangeException "GetKey".
    Keyframe GetKey(int index) const requires std::is_same_v<T, float>;
    /// A non-owning view of the keys (label DynamicArray), valid until the keys change.
    KeyArray GetKeys() requires std::is_same_v<T, float>;
    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    /// (first key time, last key time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetTimeRange() const;

    /// The value at t with the wrap modes; null cache means the curve's own.
    T Evaluate(float t, Cache* cache = nullptr) const;
    /// The value at t with both ends clamped, whatever the wrap modes; null cache means the curve's own.
    T EvaluateClamped(float t, Cache* cache = nullptr) const;
    /// Fills cache with the segment [left, right] shifted by timeOffset.
    void FillCache(int left, int right, float timeOffset, Cache* cache) const;

    /// Multiplies every key time by factor and divides its slopes by it.
    void ScaleTimes(float factor) requires std::is_same_v<T, float>;
    /// Smooth slopes for one key: the neighbours' secants blended by bias (-1 .. 1).
    void AutoTangent(int index, float bias) requires std::is_same_v<T, float>;
    void AutoTangentsAll() requires std::is_same_v<T, float>;
    /// Sets the slopes of the segment index..index+1 to its secant; the caches are left alone.
    void MakeSegmentLinear(int index);
    /// True with at least 2 keys of which one has weighted sides.
    bool HasWeightedKeys() const;
    /// Appends to dest (created empty by the caller) the keys with every weighted segment replaced by
    /// linear segments through samples taken at `sampleRate`; false when no segment is weighted.
    bool ResampleWeightedSegments(AnimationCurveTpl& dest, float sampleRate) const;

    /// Resets both evaluation caches; called after every key change and after reading the keys.
    void InvalidateCache();

    // Evaluation state, written by the const evaluation functions.
    mutable Cache cache;
    mutable Cache clampCache;
    KeyArray m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;

private:
    T EvaluateUncached(float t) const;
    float MapTimeIntoRange(float t) const;
    void LocateSegment(float t, int hint, int* outLeft, int* outRight) const;
    void RemoveNonFiniteKeys() requires std::is_same_v<T, float>;
};

using AnimationCurve = AnimationCurveTpl<float>;
using AnimationCurveVec3 = AnimationCurveTpl<Vector3f>;
using AnimationCurveQuat = AnimationCurveTpl<Quaternionf>;

/// Cubic Hermite interpolation of the segment between two keys at time t (no stepped rule).
template <typename T> T InterpolateHermite(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t);
/// Weighted (Bezier) interpolation of the segment between two keys at time t (no stepped rule).
template <typename T> T InterpolateWeighted(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t);
