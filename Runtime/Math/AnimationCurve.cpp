// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Component access shared by the three value types: evaluation works component by component.
template <typename T> struct CurveValue;

// Stores time-ordered keys and evaluates the curve through them for floats, vectors and
// quaternions, one component at a time. Evaluate first tries the cached segment, then maps the
// time by the infinity mode, finds the two neighbouring keys, turns them into a cubic and caches
// it. Weighted segments and times outside the keys in modes other than clamp and repeat go through
// EvaluateUncached instead. The curve owns two caches that const evaluation writes to when the
// caller passes none, so code that changes keys must reset them. Lookup relies on the keys being
// sorted by time.
template <> struct CurveValue<float>
{
    static constexpr int kCount = 1;
    // A stepped component holds its own left value; quaternions step all four components together.
    static constexpr bool kStepAllComponents = false;
    static float& At(float& v, int) { return v; }
    static float At(const float& v, int) { return v; }
};

template <> struct CurveValue<Vector3f>
{
    static constexpr int kCount = 3;
    static constexpr bool kStepAllComponents = false;
    static float& At(Vector3f& v, int i) { return v[i]; }
    static float At(const Vector3f& v, int i) { return v[i]; }
};

template <> struct CurveValue<Quaternionf>
{
    static constexpr int kCount = 4;
    static constexpr bool kStepAllComponents = true;
    static float& At(Quaternionf& v, int i) { return v[i]; }
    static float At(const Quaternionf& v, int i) { return v[i]; }
};

// For a quaternion this is four zeros, not the identity rotation. It serves as the flat slope and
// as the result of evaluating a curve without keys.
template <typename T> T Zero()
{
    T v;
    for (int i = 0; i < CurveValue<T>::kCount; ++i)
        CurveValue<T>::At(v, i) = 0.0f;
    return v;
}

template <typename T> T Filled(float f)
{
    T v;
    for (int i = 0; i < CurveValue<T>::kCount; ++i)
        CurveValue<T>::At(v, i) = f;
    return v;
}

// At this weight on both sides the Bezier form equals the Hermite form: the time control points
// lie at 1/3 and 2/3, so the curve parameter is the normalised time itself.
constexpr float kOneThird = 1.0f / 3.0f; // 0.33333334f
constexpr float kInfinity = __builtin_inff();

// Infinity or NaN: all eight exponent bits set.
bool IsFinite(float f)
{
    uint32_t bits;
    // Copies the bits because reading a float through an integer pointer would break the aliasing
    // rules.
    std::memcpy(&bits, &f, sizeof(bits));
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// A stepped segment: the left key's out slope or the right key's in slope is +infinity.
bool IsStepped(float outSlope, float inSlope)
{
    return outSlope == kInfinity || inSlope == kInfinity;
}

template <typename T> bool IsAnyComponentStepped(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    for (int i = 0; i < CurveValue<T>::kCount; ++i)
    {
        if (IsStepped(CurveValue<T>::At(left.outSlope, i), CurveValue<T>::At(right.inSlope, i)))
            return true;
    }
    return false;
}

// Applies the stepped rule to an interpolated value: stepped components take the left key's value.
template <typename T> T ApplySteps(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, T value)
{
    using V = CurveValue<T>;
    // An infinite slope can leave infinity or NaN in the interpolated value, so stepped components
    // are overwritten here. A quaternion is replaced as a whole, since mixing held and
    // interpolated components would give an unrelated rotation.
    if constexpr (V::kStepAllComponents)
    {
        if (IsAnyComponentStepped(left, right))
            return left.value;
        return value;
    }
    else
    {
        for (int i = 0; i < V::kCount; ++i)
        {
            if (IsStepped(V::At(left.outSlope, i), V::At(right.inSlope, i)))
                V::At(value, i) = V::At(left.value, i);
        }
        return value;
    }
}

// Looks only at the two sides that face the segment: the left key's in side and the right key's
// out side belong to the neighbouring segments.
template <typename T> bool IsWeightedSegment(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    return (left.weightedMode & kWeightedOut) != 0 || (right.weightedMode & kWeightedIn) != 0;
}

// sign(x) * exp(ln|x| / 3): the logarithm in single precision, division and exponential in double.
float CubeRoot(float x)
{
    // Zero needs no special case: its logarithm is -infinity, whose exponential is 0. The sign is
    // put back afterwards because the logarithm takes the absolute value.
    const float logarithm = std::log(std::fabs(x));
    const double root = std::exp(static_cast<double>(logarithm) / 3.0);
    return static_cast<float>(x < 0.0f ? -root : root);
}

// NaN fails both comparisons, so a root that could not be computed counts as out of range.
bool InUnitRange(float s)
{
    return s >= 0.0f && s <= 1.0f;
}

// s in [0, 1] with x(s) = u for the time Bezier with control points 0, w1, q, 1.
float SolveBezierParameter(float u, float w1, float q)
{
    // Expanding 3s(1-s)^2 w1 + 3s^2(1-s) q + s^3 by powers of s gives these three coefficients.
    // Leading coefficients within eps of zero are treated as zero below, so that nothing is
    // divided by a tiny number.
    const float a = 3.0f * w1 - 3.0f * q + 1.0f;
    const float b = 3.0f * q - 6.0f * w1;
    const float c = 3.0f * w1;
    const float eps = 0.001f;
    if (std::fabs(a) > eps)
    {
        // Cardano on a s^3 + b s^2 + c s - u = 0.
        const float o = -b / (3.0f * a);
        // Substituting s = o + z removes the square term and leaves z^3 + 3 r z - 2 qq = 0. The
        // sign of d then tells how many real roots there are.
        const float qq = o * o * o + (b * c + 3.0f * a * u) / (6.0f * a * a);
        const float r = c / (3.0f * a) - o * o;
        const float d = qq * qq + r * r * r;
        if (d < 0.0f)
        {
            // Three real roots: the cosine form finds them without complex numbers, at angles a
            // third of a turn apart (2.0943952 is 2 pi / 3). The first one inside [0, 1] is taken.
            const float phi = std::atan2(std::sqrt(-d), qq);
            const float m = CubeRoot(std::sqrt(qq * qq - d));
            const float candidates[3] = {o + 2.0f * m * std::cos(phi / 3.0f), o + 2.0f * m * std::cos(phi / 3.0f + 2.0943952f),
                                         o + 2.0f * m * std::cos(phi / 3.0f - 2.0943952f)};
            for (float s : candidates)
            {
                if (InUnitRange(s))
                    return s;
            }
        }
        else
        {
            const float root = std::sqrt(d);
            const float s = o + CubeRoot(qq + root) + CubeRoot(qq - root);
            if (InUnitRange(s))
                return s;
        }
    }
    else if (std::fabs(b) > eps)
    {
        // The cubic term is negligible, so b s^2 + c s - u = 0 is solved and both roots are tried.
        const float k = std::sqrt(c * c + 4.0f * b * u);
        const float s0 = (-c - k) / (2.0f * b);
        if (InUnitRange(s0))
            return s0;
        const float s1 = (k - c) / (2.0f * b);
        if (InUnitRange(s1))
            return s1;
    }
    else
    {
        // Both higher terms vanish, for instance with both weights at 1/3: a = 1 - 2 + 1 = 0, b =
        // 2 - 2 = 0 and c = 1, so s = u.
        return std::fabs(c) <= eps ? 0.0f : u / c;
    }
    // No root landed in the range, for example because rounding put one just below 0 or just above
    // 1. The nearer end of the segment is used.
    return u < 0.5f ? 0.0f : 1.0f;
}

// m1 and m2 are slopes already multiplied by the segment's length. w2 is measured back from the
// right key, hence the control point at 1 - w2. With y0 = 0, y3 = 1, flat slopes and weights of
// 1/3, u = 0.5 gives s = 0.5 and 0.375 + 0.125 = 0.5.
float CubicBezierValue(float u, float y0, float m1, float w1, float y3, float m2, float w2)
{
    const float s = SolveBezierParameter(u, w1, 1.0f - w2);
    const float p1 = y0 + m1 * w1;
    const float p2 = y3 - m2 * w2;
    const float t = 1.0f - s;
    return t * t * t * y0 + 3.0f * s * t * t * p1 + 3.0f * s * s * t * p2 + s * s * s * y3;
}

// floor for the sample indices: non-negative values truncate, negative ones subtract 0.99999994 first.
int FloorToInt(float x)
{
    return x >= 0.0f ? static_cast<int>(x) : static_cast<int>(x - 0.99999994f);
}

// begin + (c - d floor(c / d)); an empty range maps to begin.
float RepeatTime(float t, float begin, float end)
{
    // Range 1 to 3: t = 6 gives c = 5 and d = 2, so 1 + (5 - 4) = 2. Rounding down makes it work
    // below the range too: t = 0 gives c = -1, so 1 + (-1 + 2) = 2.
    const float c = t - begin;
    const float d = end - begin;
    if (d == 0.0f)
        return begin;
    return begin + (c - d * std::floor(c / d));
}
} // namespace

template <typename T> KeyframeTpl<T>::KeyframeTpl() : KeyframeTpl(0.0f, Zero<T>()) {}

// The weights get a usable default but have no effect until weightedMode sets the bit of their
// side.
template <typename T>
KeyframeTpl<T>::KeyframeTpl(float inTime, const T& inValue)
    : time(inTime), value(inValue), inSlope(Zero<T>()), outSlope(Zero<T>()), weightedMode(kWeightedNone),
      inWeight(Filled<T>(kOneThird)), outWeight(Filled<T>(kOneThird))
{
}

template <typename T> T CurveCache<T>::Evaluate(float t) const
{
    // Measured from the start of the cached interval, which FillCache may have shifted by whole
    // repeats, so the caller's own time is passed in. coeff[3] is the value at that start.
    const float dt = t - time;
    T result;
    for (int i = 0; i < CurveValue<T>::kCount; ++i)
    {
        const float c0 = CurveValue<T>::At(coeff[0], i), c1 = CurveValue<T>::At(coeff[1], i);
        const float c2 = CurveValue<T>::At(coeff[2], i), c3 = CurveValue<T>::At(coeff[3], i);
        CurveValue<T>::At(result, i) = ((c0 * dt + c1) * dt + c2) * dt + c3;
    }
    return result;
}

template <typename T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabelId label)
    : m_Curve(label), m_PreInfinity(kClamp), m_PostInfinity(kClamp), m_RotationOrder(4)
{
}

// Members for float curves only keep their bodies under `if constexpr` as well: clang instantiates constrained
// members of an explicitly instantiated class whatever their constraints say.
template <typename T>
AnimationCurveTpl<T>::AnimationCurveTpl(const Keyframe* first, const Keyframe* last,
                                        MemLabelId label) requires std::is_same_v<T, float> : AnimationCurveTpl(label)
{
    if constexpr (std::is_same_v<T, float>)
    {
        SetKeys(first, last);
        // SetKeys keeps the order it is given, so the sort happens here. Keys with equal times are
        // all kept, in no guaranteed order.
        std::sort(m_Curve.begin(), m_Curve.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
        InvalidateCache();
    }
}

// Each evaluation method has its own cache and both may hold a cubic built from old keys. A cache
// the caller passed in is not reached from here and must be reset by its owner.
template <typename T> void AnimationCurveTpl<T>::InvalidateCache()
{
    cache.Reset();
    clampCache.Reset();
}

// Does not sort: the caller must supply keys in ascending time, or lookup picks wrong segments.
template <typename T>
void AnimationCurveTpl<T>::SetKeys(const Keyframe* first, const Keyframe* last) requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        m_Curve.assign(first, last);
        RemoveNonFiniteKeys();
        InvalidateCache();
    }
}

template <typename T> void AnimationCurveTpl<T>::RemoveNonFiniteKeys() requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        // Slopes are left out of the test because an infinite slope is valid and marks a step. A
        // NaN time would break the ordering that the binary searches need.
        Keyframe* end = std::remove_if(m_Curve.begin(), m_Curve.end(),
                                       [](const Keyframe& k) { return !IsFinite(k.time) || !IsFinite(k.value); });
        m_Curve.erase(end, m_Curve.end());
    }
}

// Inserts at the sorted position and returns the new index, or -1 when a key with exactly that
// time exists. With keys at 0, 1 and 2, adding 1.5 returns 2 and adding 1 returns -1.
template <typename T> int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    const Keyframe* position =
        std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time, [](const Keyframe& k, float time) { return k.time < time; });
    if (position != m_Curve.end() && position->time == key.time)
        return -1;
    // The index comes from the pointer insert returns, because inserting may move the array and
    // leave `position` dangling.
    const Keyframe* inserted = m_Curve.insert(position, key);
    return static_cast<int>(inserted - m_Curve.begin());
}

// Removes the half-open range [first, last) after clamping it. With five keys, (-2, 3) removes the
// first three, while (4, 1) becomes (4, 4) and removes none.
template <typename T> void AnimationCurveTpl<T>::EraseKeys(int first, int last) requires std::is_same_v<T, float>
{
    const int count = GetKeyCount();
    first = std::clamp(first, 0, count);
    last = std::clamp(last, first, count);
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

template <typename T>
typename AnimationCurveTpl<T>::Keyframe AnimationCurveTpl<T>::GetKey(int index) const requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        // An index outside the array yields a key at time 0 with value 0 instead of an error.
        if (index < 0 || index >= GetKeyCount())
            return Keyframe(0.0f, 0.0f);
    }
    return m_Curve[index];
}

template <typename T> typename AnimationCurveTpl<T>::KeyArray AnimationCurveTpl<T>::GetKeys() requires std::is_same_v<T, float>
{
    KeyArray view(kMemDynamicArray);
    if (!m_Curve.empty())
        view.assign_external(m_Curve.begin(), m_Curve.end());
    return view;
}

template <typename T> std::pair<float, float> AnimationCurveTpl<T>::GetTimeRange() const
{
    // The inverted range is neutral when ranges are merged by minimum and maximum, and no time
    // lies inside it.
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_Curve.front().time, m_Curve.back().time};
}

// Finds the keys around t, trying a few steps from the hint before a binary search. The curve must
// have at least one key. At the last key's time both results are the last index, a zero-length
// segment that evaluates to that key's value.
template <typename T> void AnimationCurveTpl<T>::LocateSegment(float t, int hint, int* outLeft, int* outRight) const
{
    const int n = GetKeyCount();
    // A hint from a cache of other keys may lie outside the array: it is then no hint.
    if (hint >= 0 && hint < n)
    {
        if (m_Curve[hint].time < t)
        {
            // Keys are sorted, so the first one later than t closes the segment. With keys at 0,
            // 1, 2, 3, 4, hint 0 and t = 2.5, the third step finds key 3 and returns 2 and 3.
            for (int s = 0; s < 3; ++s)
            {
                const int j = hint + 1 + s;
                if (j < n && m_Curve[j].time > t)
                {
                    *outLeft = hint + s;
                    *outRight = std::min(hint + s + 1, n - 1);
                    return;
                }
            }
        }
        else
        {
            // The hinted key is at or after t, so this walks back, starting with the hint itself,
            // to the first key not later than t.
            for (int s = 0; s < 3; ++s)
            {
                const int j = hint - s;
                if (j >= 0 && m_Curve[j].time <= t)
                {
                    *outLeft = j;
                    *outRight = std::min(j + 1, n - 1);
                    return;
                }
            }
        }
    }
    const Keyframe* upper =
        std::upper_bound(m_Curve.begin(), m_Curve.end(), t, [](float time, const Keyframe& k) { return time < k.time; });
    const int p = static_cast<int>(upper - m_Curve.begin());
    // A time that rounding left just below the first key uses the first segment.
    *outLeft = std::max(p - 1, 0);
    *outRight = std::min(p, n - 1);
}

template <typename T> void AnimationCurveTpl<T>::FillCache(int left, int right, float timeOffset, Cache* c) const
{
    using V = CurveValue<T>;
    const Keyframe& l = m_Curve[left];
    const Keyframe& r = m_Curve[right];
    c->index = left;
    // The interval is stored in the caller's time. For keys from 0 to 2 repeated, t = 5 maps to 1
    // with offset 4, so a segment from 1 to 2 is cached as 5 to 6.
    c->time = l.time + timeOffset;
    c->timeEnd = r.time + timeOffset;
    // The lower bound keeps the divisions below finite when both keys share one time.
    const float dx = std::max(r.time - l.time, 0.0001f);
    // Decided before the loop, because one stepped component makes a quaternion hold all four.
    const bool stepAll = V::kStepAllComponents && IsAnyComponentStepped(l, r);
    for (int i = 0; i < V::kCount; ++i)
    {
        const float dy = V::At(r.value, i) - V::At(l.value, i);
        const float m1 = V::At(l.outSlope, i);
        const float m2 = V::At(r.inSlope, i);
        if (stepAll || IsStepped(m1, m2))
        {
            // A stepped segment holds the left value.
            V::At(c->coeff[0], i) = 0.0f;
            V::At(c->coeff[1], i) = 0.0f;
            V::At(c->coeff[2], i) = 0.0f;
        }
        else
        {
            // Hermite segment rewritten as a cubic in the time since the left key. With dx = 2, dy
            // = 4 and flat slopes, coeff[0] = -1 and coeff[1] = 3, and at dt = 2 that gives -8 +
            // 12 = 4, the full rise.
            V::At(c->coeff[0], i) = (m1 * dx + m2 * dx - 2.0f * dy) / (dx * dx * dx);
            V::At(c->coeff[1], i) = (3.0f * dy - 2.0f * m1 * dx - m2 * dx) / (dx * dx);
            V::At(c->coeff[2], i) = m1;
        }
        V::At(c->coeff[3], i) = V::At(l.value, i);
    }
}

namespace
{
// Makes the cubic constant over [time, timeEnd). The index is left alone, so it still serves as a
// hint for the next lookup.
template <typename T> void SetConstantCache(CurveCache<T>* c, float time, float timeEnd, const T& value)
{
    c->time = time;
    c->timeEnd = timeEnd;
    c->coeff[0] = Zero<T>();
    c->coeff[1] = Zero<T>();
    c->coeff[2] = Zero<T>();
    c->coeff[3] = value;
}
} // namespace

template <typename T> T AnimationCurveTpl<T>::Evaluate(float t, Cache* c) const
{
    const int n = GetKeyCount();
    if (n == 1)
        return m_Curve[0].value;
    // With no cache given, this const method writes into the curve itself. Threads that evaluate
    // one curve at the same time must therefore each pass their own cache.
    if (c == nullptr)
        c = &cache;
    // Tested before the keys are looked at, even before the check for an empty curve, so a cache
    // that was not reset after an edit would answer with the old shape.
    if (c->time <= t && t < c->timeEnd)
        return c->Evaluate(t);
    if (n == 0)
        return Zero<T>();
    const float begin = m_Curve[0].time;
    const float end = m_Curve[n - 1].time;
    // AddKey does not filter its input, so a key with an infinite or NaN time can be present.
    // Wrapping and searching would be meaningless with it.
    if (!IsFinite(begin) || !IsFinite(end))
        return Zero<T>();

    float tt = t;
    float offset = 0.0f;
    if (t >= end)
    {
        if (m_PostInfinity == kRepeat)
        {
            // The end itself counts as past the range here, so with keys from 0 to 2 a repeating
            // curve maps t = 2 to 0. The clamping keeps rounding in RepeatTime from leaving the
            // range.
            tt = std::min(std::max(RepeatTime(t, begin, end), begin), end);
            offset = t - tt;
        }
        else if (m_PostInfinity == kClamp)
        {
            SetConstantCache(c, end, kInfinity, m_Curve[n - 1].value);
            return m_Curve[n - 1].value;
        }
        else
        {
            // A mirrored pass runs backwards in time, which a cached segment moved by an offset
            // cannot express.
            return EvaluateUncached(t);
        }
    }
    else if (t < begin)
    {
        if (m_PreInfinity == kRepeat)
        {
            tt = RepeatTime(t, begin, end);
            offset = t - tt;
        }
        else if (m_PreInfinity == kClamp)
        {
            // The start must be finite: from -infinity, dt would be infinite and its product with
            // the zero coefficients NaN. Times before this window refill the cache. The infinite
            // end used for post-clamping is merely compared.
            SetConstantCache(c, t - 1000.0f, begin, m_Curve[0].value);
            return m_Curve[0].value;
        }
        else
        {
            return EvaluateUncached(t);
        }
    }

    int left, right;
    LocateSegment(tt, c->index, &left, &right);
    if (IsWeightedSegment(m_Curve[left], m_Curve[right]))
        return EvaluateUncached(t); // weighted segments are never cached
    FillCache(left, right, offset, c);
    // Takes t, not tt, since the cached interval was shifted by the offset.
    return c->Evaluate(t);
}

// Ignores the infinity modes and holds the end values on both sides. It keeps a separate cache
// because the same time outside the keys can give a different result in Evaluate.
template <typename T> T AnimationCurveTpl<T>::EvaluateClamped(float t, Cache* c) const
{
    const int n = GetKeyCount();
    if (n == 1)
        return m_Curve[0].value;
    if (c == nullptr)
        c = &clampCache;
    if (c->time <= t && t < c->timeEnd)
        return c->Evaluate(t);
    if (n == 0)
        return Zero<T>();
    const float begin = m_Curve[0].time;
    const float end = m_Curve[n - 1].time;
    if (t > end)
    {
        SetConstantCache(c, end, kInfinity, m_Curve[n - 1].value);
    }
    else if (t < begin)
    {
        SetConstantCache(c, t - 1000.0f, begin, m_Curve[0].value);
    }
    else
    {
        int left, right;
        LocateSegment(t, c->index, &left, &right);
        if (IsWeightedSegment(m_Curve[left], m_Curve[right]))
            return EvaluateUncached(t);
        FillCache(left, right, 0.0f, c);
    }
    return c->Evaluate(t);
}

// Needs at least one key. Modes other than clamp and ping-pong are treated as repeat.
template <typename T> float AnimationCurveTpl<T>::MapTimeIntoRange(float t) const
{
    const float begin = m_Curve.front().time;
    const float end = m_Curve.back().time;
    if (t >= begin && t <= end)
        return t;
    const int32_t mode = t < begin ? m_PreInfinity : m_PostInfinity;
    if (mode == kClamp)
        return t < begin ? begin : end;
    const float c = t - begin;
    const float d = end - begin;
    if (d == 0.0f)
        return begin; // an empty range has nowhere else to map to
    if (mode == kPingPong)
    {
        // Folds time over a period of twice the range. For keys from 0 to 2, t = 3 gives e = 3 - 0
        // - 2 = 1 and maps to 1 on the way back, while t = 5 gives e = 1 - 2 = -1 and maps to 1
        // going forward.
        const float e = c - 2.0f * d * std::floor(c / (2.0f * d)) - d;
        return begin + (d - std::fabs(e));
    }
    return begin + (c - d * std::floor(c / d));
}

template <typename T> T AnimationCurveTpl<T>::EvaluateUncached(float t) const
{
    const int n = GetKeyCount();
    if (n == 0)
        return Zero<T>();
    if (n == 1)
        return m_Curve[0].value;
    const float tw = MapTimeIntoRange(t);
    int left, right;
    // The curve's own cache supplies a starting point for the search and is not written.
    LocateSegment(tw, cache.index, &left, &right);
    const Keyframe& l = m_Curve[left];
    const Keyframe& r = m_Curve[right];
    const T value = IsWeightedSegment(l, r) ? InterpolateWeighted(l, r, tw) : InterpolateHermite(l, r, tw);
    // Must come last: with an infinite slope the interpolation itself may have produced infinity
    // or NaN.
    return ApplySteps(l, r, value);
}

template <typename T> void AnimationCurveTpl<T>::ScaleTimes(float factor) requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        for (Keyframe& k : m_Curve)
        {
            // Slopes are value per time, so they shrink as time stretches: with factor 2, a key at
            // 3 with slope 4 moves to 6 with slope 2. The factor must be positive, as zero divides
            // the slopes by zero and a negative one reverses the key order. Infinite slopes stay
            // infinite, so steps survive.
            k.time *= factor;
            k.inSlope /= factor;
            k.outSlope /= factor;
        }
        InvalidateCache();
    }
}

template <typename T> void AnimationCurveTpl<T>::AutoTangent(int index, float bias) requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        const int n = GetKeyCount();
        if (n < 2 || index < 0 || index >= n)
            return;
        // Keys closer than this in time give slope 0 instead of an infinite or NaN secant.
        const float kMinDeltaTime = 0.00001f;
        auto secant = [kMinDeltaTime](const Keyframe& a, const Keyframe& b)
        {
            const float dt = b.time - a.time;
            return std::fabs(dt) > kMinDeltaTime ? (b.value - a.value) / dt : 0.0f;
        };
        Keyframe& key = m_Curve[index];
        if (index == 0)
        {
            // An end key has one neighbour, so the secant towards it is used on both sides. Only
            // the weight facing that neighbour is reset.
            const float slope = secant(key, m_Curve[1]);
            key.inSlope = slope;
            key.outSlope = slope;
            key.outWeight = kOneThird;
        }
        else if (index == n - 1)
        {
            const float slope = secant(m_Curve[index - 1], key);
            key.inSlope = slope;
            key.outSlope = slope;
            key.inWeight = kOneThird;
        }
        else
        {
            const float sl = secant(m_Curve[index - 1], key);
            const float sr = secant(key, m_Curve[index + 1]);
            // Bias 0 averages the two secants, 1 takes the left one and -1 the right one. With sl
            // = 2 and sr = 4, bias 0 gives 3 and bias 0.5 gives 1.5 + 1 = 2.5.
            const float slope = (bias + 1.0f) * 0.5f * sl + (1.0f - bias) * 0.5f * sr;
            key.inSlope = slope;
            key.outSlope = slope;
            key.inWeight = kOneThird;
            key.outWeight = kOneThird;
        }
        InvalidateCache();
    }
}

template <typename T> void AnimationCurveTpl<T>::AutoTangentsAll() requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        // The order of the calls does not matter, because AutoTangent reads times and values but
        // writes slopes and weights.
        for (int i = 0; i < GetKeyCount(); ++i)
            AutoTangent(i, 0.0f);
    }
}

template <typename T> void AnimationCurveTpl<T>::MakeSegmentLinear(int index)
{
    if (GetKeyCount() < 2 || index < 0 || index + 1 >= GetKeyCount())
        return;
    Keyframe& a = m_Curve[index];
    Keyframe& b = m_Curve[index + 1];
    for (int i = 0; i < CurveValue<T>::kCount; ++i)
    {
        // A Hermite segment whose two slopes equal its secant is a straight line. The keys need
        // different times. The caches are not reset here; ResampleWeightedSegments does that once
        // after its last segment.
        const float slope = (CurveValue<T>::At(a.value, i) - CurveValue<T>::At(b.value, i)) / (a.time - b.time);
        CurveValue<T>::At(a.outSlope, i) = slope;
        CurveValue<T>::At(b.inSlope, i) = slope;
    }
}

template <typename T> bool AnimationCurveTpl<T>::HasWeightedKeys() const
{
    // A single key forms no segment, so its weights cannot matter.
    if (GetKeyCount() < 2)
        return false;
    for (const Keyframe& k : m_Curve)
    {
        if (k.weightedMode != kWeightedNone)
            return true;
    }
    return false;
}

template <typename T> bool AnimationCurveTpl<T>::ResampleWeightedSegments(AnimationCurveTpl& dest, float sampleRate) const
{
    const int n = GetKeyCount();
    if (n < 2)
        return false;
    // Appends a key and straightens the segment that ends at it. With one key in dest the index is
    // -1, which MakeSegmentLinear ignores.
    auto appendLinear = [&dest](const Keyframe& key)
    {
        dest.m_Curve.push_back(key);
        dest.MakeSegmentLinear(dest.GetKeyCount() - 2);
    };
    bool converted = false;
    for (int i = 0; i + 1 < n; ++i)
    {
        const Keyframe& k = m_Curve[i];
        const Keyframe& next = m_Curve[i + 1];
        if (!IsWeightedSegment(k, next))
        {
            if (converted)
                dest.m_Curve.push_back(next);
            continue;
        }
        if (!converted)
        {
            // Keys before the first weighted segment are held back until one is found. Without
            // any, nothing is appended to dest and the result is false.
            for (int j = 0; j < i; ++j)
                dest.m_Curve.push_back(m_Curve[j]);
        }
        dest.m_Curve.push_back(Keyframe(k.time, k.value));
        // Samples lie on the grid of sampleRate, strictly between the indices nearest the two
        // keys. At rate 30, keys at 0.1 and 0.2 give indices 3 and 6, so samples are taken at 4/30
        // and 5/30.
        const int i0 = FloorToInt(k.time * sampleRate + 0.5f);
        const int i1 = FloorToInt(next.time * sampleRate + 0.5f);
        for (int j = i0 + 1; j < i1; ++j)
        {
            const float time = static_cast<float>(j) / sampleRate;
            appendLinear(Keyframe(time, Evaluate(time)));
        }
        appendLinear(Keyframe(next.time, next.value));
        converted = true;
    }
    // Keys were pushed straight into the array, bypassing the reset in AddKey.
    dest.InvalidateCache();
    return converted;
}

template <typename T> T InterpolateHermite(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t)
{
    using V = CurveValue<T>;
    const float dx = right.time - left.time;
    float u = 0.0f;
    // Keys at the same time leave u at 0, where the basis weights give exactly the left value.
    if (dx != 0.0f)
        u = (t - left.time) / dx;
    const float u2 = u * u;
    const float u3 = u2 * u;
    const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float h10 = u3 - 2.0f * u2 + u;
    const float h11 = u3 - u2;
    const float h01 = 3.0f * u2 - 2.0f * u3;
    T result;
    for (int i = 0; i < V::kCount; ++i)
    {
        // Slopes are scaled to the unit interval of u. The test for zero length matters with a
        // stepped key, since 0 times infinity is NaN and would spoil the result.
        const float m1 = dx != 0.0f ? dx * V::At(left.outSlope, i) : 0.0f;
        const float m2 = dx != 0.0f ? dx * V::At(right.inSlope, i) : 0.0f;
        V::At(result, i) = h10 * m1 + h00 * V::At(left.value, i) + h11 * m2 + h01 * V::At(right.value, i);
    }
    return result;
}

template <typename T> T InterpolateWeighted(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float t)
{
    using V = CurveValue<T>;
    const float dx = right.time - left.time;
    if (dx == 0.0f)
        return left.value;
    const float u = (t - left.time) / dx;
    T result;
    for (int i = 0; i < V::kCount; ++i)
    {
        // A stored weight counts only if the key's mode has the bit for this side; otherwise 1/3
        // gives that side its unweighted shape. Components may have different weights, so the time
        // equation is solved separately for each.
        const float w1 = (left.weightedMode & kWeightedOut) != 0 ? V::At(left.outWeight, i) : kOneThird;
        const float w2 = (right.weightedMode & kWeightedIn) != 0 ? V::At(right.inWeight, i) : kOneThird;
        V::At(result, i) = CubicBezierValue(u, V::At(left.value, i), dx * V::At(left.outSlope, i), w1, V::At(right.value, i),
                                            dx * V::At(right.inSlope, i), w2);
    }
    return result;
}

// The template bodies live in this source file, so other sources can link only against the types
// instantiated here. A further value type needs a CurveValue specialisation and its own lines in
// this list.
template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template struct CurveCache<float>;
template struct CurveCache<Vector3f>;
template struct CurveCache<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
template float InterpolateHermite(const KeyframeTpl<float>&, const KeyframeTpl<float>&, float);
template Vector3f InterpolateHermite(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, float);
template Quaternionf InterpolateHermite(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&, float);
template float InterpolateWeighted(const KeyframeTpl<float>&, const KeyframeTpl<float>&, float);
template Vector3f InterpolateWeighted(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, float);
template Quaternionf InterpolateWeighted(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&, float);
