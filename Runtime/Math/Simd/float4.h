// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// float4: four floats (x, y, z, w) held in one SSE register, for the vectorised math routines.
#pragma once

#include <xmmintrin.h>

namespace math
{
struct float4
{
    __m128 v;

    float4() = default;
    explicit float4(__m128 value) : v(value) {}
    float4(float x, float y, float z, float w) : v(_mm_setr_ps(x, y, z, w)) {}

    /// Lane i (0..3).
    float Get(int i) const
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, v);
        return lanes[i];
    }
};

/// A 3x3 matrix as three float4 columns; the fourth lane of each column carries nothing.
struct float3x3
{
    float4 m0, m1, m2;
};
} // namespace math
