// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/Simd/VectorisedRoutines.h"

#include <xmmintrin.h>

namespace math
{
namespace
{
inline __m128 Splat(float f)
{
    return _mm_set1_ps(f);
}

// mask ? a : b, lane by lane.
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 SignBits(__m128 v)
{
    return _mm_and_ps(v, Splat(-0.0f));
}

inline __m128 AbsValue(__m128 v)
{
    return _mm_andnot_ps(Splat(-0.0f), v);
}

// An estimate of +-infinity (u = 0) or 0 (u infinite) cannot be refined: a Newton step would turn it into NaN.
inline __m128 UnrefinableLanes(__m128 u)
{
    return _mm_or_ps(_mm_cmpeq_ps(u, _mm_setzero_ps()), _mm_cmpeq_ps(AbsValue(u), Splat(__builtin_inff())));
}

// 1/u: hardware estimate refined by two Newton-Raphson steps.
inline __m128 Reciprocal(__m128 u)
{
    const __m128 estimate = _mm_rcp_ps(u);
    __m128 e = estimate;
    e = _mm_mul_ps(e, _mm_sub_ps(Splat(2.0f), _mm_mul_ps(u, e)));
    e = _mm_mul_ps(e, _mm_sub_ps(Splat(2.0f), _mm_mul_ps(u, e)));
    return Select(UnrefinableLanes(u), estimate, e);
}

// 1/sqrt(u): hardware estimate refined by two Newton-Raphson steps.
inline __m128 ReciprocalSqrt(__m128 u)
{
    const __m128 estimate = _mm_rsqrt_ps(u);
    const __m128 halfU = _mm_mul_ps(Splat(0.5f), u);
    __m128 e = estimate;
    e = _mm_mul_ps(e, _mm_sub_ps(Splat(1.5f), _mm_mul_ps(halfU, _mm_mul_ps(e, e))));
    e = _mm_mul_ps(e, _mm_sub_ps(Splat(1.5f), _mm_mul_ps(halfU, _mm_mul_ps(e, e))));
    return Select(UnrefinableLanes(u), estimate, e);
}

constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kPi = 3.14159265358979323846f;

// Arctangent of u >= 0: P(u) on [0, 1], pi/2 - P(1/u) above.
inline __m128 ArctanNonNegative(__m128 u)
{
    const __m128 big = _mm_cmpgt_ps(u, Splat(1.0f));
    const __m128 a = Select(big, Reciprocal(u), u);
    const __m128 a2 = _mm_mul_ps(a, a);
    const __m128 a4 = _mm_mul_ps(a2, a2);
    const __m128 a6 = _mm_mul_ps(a4, a2);
    const __m128 a8 = _mm_mul_ps(a4, a4);
    const __m128 a10 = _mm_mul_ps(a8, a2);
    const __m128 a12 = _mm_mul_ps(a8, a4);
    __m128 sum = _mm_sub_ps(Splat(0.99999946f), _mm_mul_ps(Splat(0.3332646f), a2));
    sum = _mm_add_ps(sum, _mm_mul_ps(Splat(0.19881524f), a4));
    sum = _mm_sub_ps(sum, _mm_mul_ps(Splat(0.13487266f), a6));
    sum = _mm_add_ps(sum, _mm_mul_ps(Splat(0.08387136f), a8));
    sum = _mm_sub_ps(sum, _mm_mul_ps(Splat(0.037013143f), a10));
    sum = _mm_add_ps(sum, _mm_mul_ps(Splat(0.007862508f), a12));
    const __m128 p = _mm_mul_ps(a, sum);
    return Select(big, _mm_sub_ps(Splat(kHalfPi), p), p);
}

// sign(n) * (d < 0 ? pi - A(|n/d|) : A(|n/d|)); the result before the sign is never negative.
inline __m128 Atan2(__m128 n, __m128 d)
{
    const __m128 a = ArctanNonNegative(AbsValue(_mm_div_ps(n, d)));
    const __m128 r = Select(_mm_cmplt_ps(d, _mm_setzero_ps()), _mm_sub_ps(Splat(kPi), a), a);
    return _mm_or_ps(r, SignBits(n));
}

// sign(s) * A(|s| / sqrt(1 - s^2)); |s| = 1 gives +-pi/2 through the infinite reciprocal square root.
inline __m128 Arcsin(__m128 s)
{
    const __m128 t = _mm_mul_ps(AbsValue(s), ReciprocalSqrt(_mm_sub_ps(Splat(1.0f), _mm_mul_ps(s, s))));
    return _mm_or_ps(ArctanNonNegative(t), SignBits(s));
}

// What one rotation order draws from the quaternion's products.
struct EulerInputs
{
    float n[3];       // atan2 numerators per axis (the middle axis's entry is unused)
    float d[3];       // atan2 denominators per axis
    float s;          // the middle sine
    float sign;       // sign of the middle angle
    int middle;       // axis of the middle angle
    int zeroAxis;     // gimbal lock: the last-applied axis, set to 0
    int atanAxis;     // gimbal lock: the first-applied axis, atan2(N, D)
    float a, b, c, e; // gimbal lock: N = 2 (ab + ce), D = (c^2 - a^2) + (b^2 - e^2)
};

// Lane masks selecting lane 0, 1 or 2.
inline __m128 LaneMask(int lane)
{
    const float on = __builtin_bit_cast(float, 0xFFFFFFFFu);
    return _mm_setr_ps(lane == 0 ? on : 0.0f, lane == 1 ? on : 0.0f, lane == 2 ? on : 0.0f, 0.0f);
}
} // namespace

float4 QuaternionToEulerFloat4(float4 q, int order)
{
    if (order < 0 || order > 5)
        return float4(_mm_setzero_ps());

    // Doubled products: (2xw, 2yw, 2zw, 2ww), (2xy, 2yz, 2zx, 2ww); squares (xx, yy, zz, ww).
    const __m128 q2 = _mm_add_ps(q.v, q.v);
    const __m128 withW = _mm_mul_ps(q2, _mm_shuffle_ps(q.v, q.v, _MM_SHUFFLE(3, 3, 3, 3)));
    const __m128 cross = _mm_mul_ps(q2, _mm_shuffle_ps(q.v, q.v, _MM_SHUFFLE(3, 0, 2, 1)));
    const __m128 squares = _mm_mul_ps(q.v, q.v);
    alignas(16) float w[4], c[4], sq[4];
    _mm_store_ps(w, withW);
    _mm_store_ps(c, cross);
    _mm_store_ps(sq, squares);
    const float xw2 = w[0], yw2 = w[1], zw2 = w[2];
    const float xy2 = c[0], yz2 = c[1], xz2 = c[2];
    const float xx = sq[0], yy = sq[1], zz = sq[2], ww = sq[3];
    const float dx = ww + xx - yy - zz;
    const float dy = ww - xx + yy - zz;
    const float dz = ww - xx - yy + zz;

    EulerInputs in{};
    switch (order)
    {
    case 0:
        in = {{yz2 + xw2, 0, xy2 + zw2}, {dz, 1, dx}, xz2 - yw2, -1, 1, 2, 0, xz2, zw2, yw2, xy2};
        break;
    case 1:
        in = {{xw2 - yz2, yw2 - xz2, 0}, {dy, dx, 1}, xy2 + zw2, 1, 2, 1, 0, xy2, yw2, zw2, xz2};
        break;
    case 2:
        in = {{yz2 + xw2, xz2 + yw2, 0}, {dy, dx, 1}, xy2 - zw2, -1, 2, 0, 1, xy2, xw2, zw2, yz2};
        break;
    case 3:
        in = {{0, yw2 - xz2, zw2 - xy2}, {1, dz, dy}, yz2 + xw2, 1, 0, 2, 1, xy2, xw2, zw2, yz2};
        break;
    case 4:
        in = {{0, xz2 + yw2, xy2 + zw2}, {1, dz, dy}, yz2 - xw2, -1, 0, 1, 2, xz2, xw2, yw2, yz2};
        break;
    default:
        in = {{xw2 - yz2, 0, zw2 - xy2}, {dz, 1, dx}, xz2 + yw2, 1, 1, 0, 2, xz2, xw2, yw2, yz2};
        break;
    }
    in.n[in.middle] = 0.0f;
    in.d[in.middle] = 1.0f;

    __m128 s = Splat(in.s);
    if (in.s * in.s >= 0.99999595f)
    {
        // Gimbal lock: the last-applied axis is 0 (atan2(0, 1)), the first-applied one takes the rest.
        in.n[in.zeroAxis] = 0.0f;
        in.d[in.zeroAxis] = 1.0f;
        in.n[in.atanAxis] = 2.0f * (in.a * in.b + in.c * in.e);
        in.d[in.atanAxis] = (-(in.a * in.a) + in.c * in.c) + (-(in.e * in.e) + in.b * in.b);
        s = _mm_min_ps(_mm_max_ps(s, Splat(-1.0f)), Splat(1.0f));
    }
    const __m128 outer = Atan2(_mm_setr_ps(in.n[0], in.n[1], in.n[2], 0.0f), _mm_setr_ps(in.d[0], in.d[1], in.d[2], 1.0f));
    const __m128 middle = _mm_mul_ps(Splat(in.sign), Arcsin(s));
    // Lane 3 of outer is atan2(0, 1) = 0.
    return float4(Select(LaneMask(in.middle), middle, outer));
}

namespace
{
// One value broadcast to all four lanes: the decomposition below reads like scalar code, but every
// operation is a register operation and every choice a lane select, so it has no data-dependent branch.
struct Lanes
{
    __m128 v;
};

inline Lanes L(float f)
{
    return {_mm_set1_ps(f)};
}
inline Lanes operator+(Lanes a, Lanes b)
{
    return {_mm_add_ps(a.v, b.v)};
}
inline Lanes operator-(Lanes a, Lanes b)
{
    return {_mm_sub_ps(a.v, b.v)};
}
inline Lanes operator-(Lanes a)
{
    return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))};
}
inline Lanes operator*(Lanes a, Lanes b)
{
    return {_mm_mul_ps(a.v, b.v)};
}
inline __m128 Less(Lanes a, Lanes b)
{
    return _mm_cmplt_ps(a.v, b.v);
}
inline Lanes Select(__m128 mask, Lanes a, Lanes b)
{
    return {Select(mask, a.v, b.v)};
}
inline void SwapIf(__m128 mask, Lanes& a, Lanes& b)
{
    const Lanes oldA = a;
    a = Select(mask, b, a);
    b = Select(mask, oldA, b);
}
// When mask is set: a takes b and b takes -a (a swap that keeps the determinant's sign).
inline void NegatingSwapIf(__m128 mask, Lanes& a, Lanes& b)
{
    const Lanes negA = -a;
    a = Select(mask, b, a);
    b = Select(mask, negA, b);
}

using Matrix = Lanes[3][3]; // [row][column]

// Columns p and q of m (read as x_p, x_q per row) turn by the plane rotation (c, s):
// x_p' = c x_p + s x_q, x_q' = -s x_p + c x_q.
inline void RotateColumns(Matrix& m, int p, int q, Lanes c, Lanes s)
{
    for (int r = 0; r < 3; ++r)
    {
        const Lanes xp = m[r][p], xq = m[r][q];
        m[r][p] = c * xp + s * xq;
        m[r][q] = c * xq - s * xp;
    }
}

inline void RotateRows(Matrix& m, int p, int q, Lanes c, Lanes s)
{
    for (int k = 0; k < 3; ++k)
    {
        const Lanes xp = m[p][k], xq = m[q][k];
        m[p][k] = c * xp + s * xq;
        m[q][k] = c * xq - s * xp;
    }
}

constexpr int kJacobiSweeps = 5;
constexpr float kGamma = 5.8284273f; // 3 + 2 sqrt(2)
constexpr float kCosPiOver8 = 0.9238795f;
constexpr float kSinPiOver8 = 0.38268343f;
constexpr float kQREpsilon = 1e-15f;
constexpr float kSingularValueEpsilon = 1e-6f;
} // namespace

float3x3 SvdInverseFloat3x3(const float3x3& m)
{
    // McAdams, Selle, Tamstorf, Teran and Sifakis (2011), "Computing the singular value decomposition of
    // 3x3 matrices with minimal branching and elementary floating point operations".
    Matrix a;
    const float4 columns[3] = {m.m0, m.m1, m.m2};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            a[r][c] = L(columns[c].Get(r));

    // 1. S = A^T A.
    Matrix s;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s[i][j] = a[0][i] * a[0][j] + a[1][i] * a[1][j] + a[2][i] * a[2][j];

    // 2. Jacobi sweeps with approximate Givens rotations; V accumulates as the quaternion (x, y, z, w).
    // Pair (p, q) turns about axis k: (0, 1) about z, (1, 2) about x, (2, 0) about y.
    static const int kPairs[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    Lanes qv[4] = {L(0.0f), L(0.0f), L(0.0f), L(1.0f)};
    for (int sweep = 0; sweep < kJacobiSweeps; ++sweep)
    {
        for (const int* pair : kPairs)
        {
            const int p = pair[0], q = pair[1], k = pair[2];
            Lanes ch = L(2.0f) * (s[p][p] - s[q][q]);
            Lanes sh = s[p][q];
            const __m128 exact = Less(L(kGamma) * sh * sh, ch * ch);
            const Lanes w = {ReciprocalSqrt((ch * ch + sh * sh).v)};
            ch = Select(exact, w * ch, L(kCosPiOver8));
            sh = Select(exact, w * sh, L(kSinPiOver8));
            const Lanes c = ch * ch - sh * sh;
            const Lanes sn = L(2.0f) * sh * ch;
            RotateColumns(s, p, q, c, sn);
            RotateRows(s, p, q, c, sn);

            // qv = qv * r with r = sh along axis k and ch as w.
            Lanes r[4] = {L(0.0f), L(0.0f), L(0.0f), ch};
            r[k] = sh;
            const Lanes x = qv[3] * r[0] + qv[0] * r[3] + qv[1] * r[2] - qv[2] * r[1];
            const Lanes y = qv[3] * r[1] - qv[0] * r[2] + qv[1] * r[3] + qv[2] * r[0];
            const Lanes z = qv[3] * r[2] + qv[0] * r[1] - qv[1] * r[0] + qv[2] * r[3];
            const Lanes ww = qv[3] * r[3] - qv[0] * r[0] - qv[1] * r[1] - qv[2] * r[2];
            qv[0] = x;
            qv[1] = y;
            qv[2] = z;
            qv[3] = ww;
        }
    }
    const Lanes norm = {ReciprocalSqrt((qv[0] * qv[0] + qv[1] * qv[1] + qv[2] * qv[2] + qv[3] * qv[3]).v)};
    for (Lanes& component : qv)
        component = component * norm;

    Matrix v;
    {
        const Lanes x = qv[0], y = qv[1], z = qv[2], w = qv[3];
        const Lanes two = L(2.0f), one = L(1.0f);
        v[0][0] = one - two * (y * y + z * z);
        v[1][0] = two * (x * y + w * z);
        v[2][0] = two * (x * z - w * y);
        v[0][1] = two * (x * y - w * z);
        v[1][1] = one - two * (x * x + z * z);
        v[2][1] = two * (y * z + w * x);
        v[0][2] = two * (x * z + w * y);
        v[1][2] = two * (y * z - w * x);
        v[2][2] = one - two * (x * x + y * y);
    }

    // 3. B = A V, columns ordered by decreasing norm (swapping the same columns of V).
    Matrix b;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            b[r][c] = a[r][0] * v[0][c] + a[r][1] * v[1][c] + a[r][2] * v[2][c];
    Lanes rho[3];
    for (int c = 0; c < 3; ++c)
        rho[c] = b[0][c] * b[0][c] + b[1][c] * b[1][c] + b[2][c] * b[2][c];
    static const int kSortPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const int* pair : kSortPairs)
    {
        const int i = pair[0], j = pair[1];
        const __m128 smaller = Less(rho[i], rho[j]);
        for (int r = 0; r < 3; ++r)
        {
            NegatingSwapIf(smaller, b[r][i], b[r][j]);
            NegatingSwapIf(smaller, v[r][i], v[r][j]);
        }
        SwapIf(smaller, rho[i], rho[j]);
    }

    // 4. QR factorisation of B by Givens rotations: B = U R, Sigma = diag(R).
    Matrix u = {{L(1.0f), L(0.0f), L(0.0f)}, {L(0.0f), L(1.0f), L(0.0f)}, {L(0.0f), L(0.0f), L(1.0f)}};
    static const int kGivens[3][3] = {{0, 1, 0}, {0, 2, 0}, {1, 2, 1}}; // rows p, q; column cleared
    for (const int* givens : kGivens)
    {
        const int p = givens[0], q = givens[1], column = givens[2];
        const Lanes a1 = b[p][column], a2 = b[q][column];
        const Lanes length = {_mm_sqrt_ps((a1 * a1 + a2 * a2).v)};
        Lanes sh = Select(Less(L(kQREpsilon), length), a2, L(0.0f));
        Lanes ch = Lanes{AbsValue(a1.v)} + Lanes{_mm_max_ps(length.v, _mm_set1_ps(kQREpsilon))};
        SwapIf(Less(a1, L(0.0f)), sh, ch);
        const Lanes w = {ReciprocalSqrt((ch * ch + sh * sh).v)};
        ch = ch * w;
        sh = sh * w;
        const Lanes c = ch * ch - sh * sh;
        const Lanes sn = L(2.0f) * ch * sh;
        RotateRows(b, p, q, c, sn);
        RotateColumns(u, p, q, c, sn);
    }

    // 5. Pseudo-inverse V diag(1 / sigma) U^T, dropping vanishing singular values.
    Lanes inverseSigma[3];
    for (int i = 0; i < 3; ++i)
    {
        const __m128 kept = _mm_cmpge_ps(AbsValue(b[i][i].v), _mm_set1_ps(kSingularValueEpsilon));
        inverseSigma[i] = {_mm_and_ps(kept, Reciprocal(b[i][i].v))};
    }
    float out[3][3];
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            const Lanes x =
                v[r][0] * inverseSigma[0] * u[c][0] + v[r][1] * inverseSigma[1] * u[c][1] + v[r][2] * inverseSigma[2] * u[c][2];
            out[r][c] = _mm_cvtss_f32(x.v);
        }
    }
    float3x3 result;
    result.m0 = float4(out[0][0], out[1][0], out[2][0], 0.0f);
    result.m1 = float4(out[0][1], out[1][1], out[2][1], 0.0f);
    result.m2 = float4(out[0][2], out[1][2], out[2][2], 0.0f);
    return result;
}
} // namespace math
