// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The compressed rotation curve: key times as packed hundredths, packed quaternions and 6-bit slopes. Kept apart
// from the packed vectors themselves so that their users need not link the animation curves.
#include <algorithm>
#include <cmath>

#include "Runtime/Math/PackedBitVector.h"

namespace
{
constexpr int kCompressedCurveSlopeBits = 6;
constexpr float kCompressedCurveDefaultWeight = 0.33333334f;

// The x, y, z, w order must match the constructor arguments used when the slopes are unpacked.
void CompressedCurveCopyQuat(const Quaternionf& q, float* out)
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}
} // namespace

// Splits the keys into three parallel streams: times, values and slopes. Weights and the rotation
// order are not stored. Keys must be in time order, because the time steps are unsigned
// differences.
void CompressedAnimationCurve::CompressQuatCurve(const core::string& path, const AnimationCurveQuat& curve)
{
    const auto& keys = curve.m_Curve;
    const int count = static_cast<int>(keys.size());

    // Starting from 0 means only negative times shift the curve: a first key at 0.5 keeps its
    // offset, while one at -1 moves to 0. The shift itself is not stored.
    float earliest = 0.0f;
    for (const auto& key : keys)
        earliest = std::min(earliest, key.time);
    dynamic_array<uint32_t> timeSteps(kMemTempAlloc);
    timeSteps.resize_uninitialized(static_cast<size_t>(count));
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        // Times beyond the 32-bit range of hundredths saturate rather than overflow the conversion.
        const float scaled = std::min((keys[i].time - earliest) * 100.0f, 4294967040.0f);
        const uint32_t hundredths = static_cast<uint32_t>(scaled);
        // Differences are taken after truncation, so the truncation error does not build up: times
        // 0, 0.5 and 1.25 become 0, 50 and 125 hundredths and are stored as 0, 50 and 75.
        timeSteps[i] = hundredths - previous;
        previous = hundredths;
    }
    m_Times.PackInts(timeSteps.data(), count);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[i] = keys[i].value;
    m_Values.PackQuats(values.data(), count);

    // In-slopes of every key, then out-slopes; the second half is kept only when an out-slope differs.
    dynamic_array<float> slopes(kMemTempAlloc);
    // Eight floats per key, four for each direction. With 3 keys the in-slopes fill 0..11 and the
    // out-slopes 12..23, so key 1's out-slope starts at (3 + 1) * 4 = 16.
    slopes.resize_uninitialized(static_cast<size_t>(count) * 8);
    bool outEqualsIn = true;
    for (int i = 0; i < count; ++i)
    {
        CompressedCurveCopyQuat(keys[i].inSlope, &slopes[static_cast<size_t>(i) * 4]);
        CompressedCurveCopyQuat(keys[i].outSlope, &slopes[static_cast<size_t>(count + i) * 4]);
        for (int c = 0; c < 4; ++c)
            outEqualsIn = outEqualsIn && slopes[static_cast<size_t>(i) * 4 + c] == slopes[static_cast<size_t>(count + i) * 4 + c];
    }
    // The item count is the only record of which layout was written; decompression tells the two
    // apart by it.
    const int slopeCount = outEqualsIn ? count * 4 : count * 8;
    m_Slopes.PackFloats(slopes.data(), 1, sizeof(float), slopeCount, kCompressedCurveSlopeBits, false);

    m_PreInfinity = curve.m_PreInfinity;
    m_PostInfinity = curve.m_PostInfinity;
    m_Path = path;
}

// On failure the curve is left without keys, while its wrap modes and the path stay as they were.
bool CompressedAnimationCurve::DecompressQuatCurve(core::string& path, AnimationCurveQuat& curve) const
{
    curve.m_Curve.clear();
    curve.InvalidateCache();
    const uint32_t count = m_Times.m_NumItems;
    const uint64_t slopeItems = m_Slopes.m_NumItems;
    // The counts must agree before the arrays are indexed by key. The 64-bit factors keep the
    // products from wrapping for large counts. An empty curve passes with all counts 0.
    if (m_Values.m_NumItems != count || (slopeItems != 4ull * count && slopeItems != 8ull * count))
        return false;

    dynamic_array<uint32_t> timeSteps(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    timeSteps.resize_uninitialized(count);
    values.resize_uninitialized(count);
    slopes.resize_uninitialized(static_cast<size_t>(slopeItems));
    if (!m_Times.UnpackInts(timeSteps.data()) || !m_Values.UnpackQuats(values.data()) ||
        !m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float), 0, -1))
        return false;

    const bool hasOutSlopes = slopeItems == 8ull * count;
    curve.m_Curve.resize_uninitialized(count);
    // Whole hundredths are summed in double and scaled once per key, so no rounding error
    // accumulates: steps 0, 50 and 75 give times 0, 0.5 and 1.25.
    double elapsedHundredths = 0.0;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto& key = curve.m_Curve[i];
        elapsedHundredths += timeSteps[i];
        key.time = static_cast<float>(elapsedHundredths * 0.01);
        key.value = values[i];
        const float* in = &slopes[static_cast<size_t>(i) * 4];
        // Without a second half, the in-slope serves for both directions.
        const float* out = hasOutSlopes ? &slopes[static_cast<size_t>(count + i) * 4] : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
        // The key array was resized without initialization, so every field has to be assigned
        // here, the weights too, even though no side is weighted.
        key.weightedMode = kWeightedNone;
        const Quaternionf weight(kCompressedCurveDefaultWeight, kCompressedCurveDefaultWeight, kCompressedCurveDefaultWeight,
                                 kCompressedCurveDefaultWeight);
        key.inWeight = weight;
        key.outWeight = weight;
    }
    curve.m_PreInfinity = m_PreInfinity;
    curve.m_PostInfinity = m_PostInfinity;
    // The keys were written directly into the array, so cached segments have to be dropped again
    // before the curve is evaluated.
    curve.InvalidateCache();
    path = m_Path;
    return true;
}
