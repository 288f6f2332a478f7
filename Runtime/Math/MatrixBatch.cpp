// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/MatrixBatch.h"

#include <immintrin.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Multiplies and transposes 4x4 matrices by loading the four columns into SSE registers, computing
// there and storing the result last. MultiplyColumn is the core: Multiply applies it to each
// column of the right factor, and the pair and chain functions run Multiply in a loop. Since each
// product is complete in registers before its store, an output element may share memory with the
// inputs of the same index.
struct Columns
{
    __m128 c0, c1, c2, c3;
};

inline Columns LoadColumns(const Matrix4x4f* m)
{
    // The unaligned loads and stores are needed because m_Data is a plain float array with only
    // the alignment of float; the aligned forms would fault on other addresses.
    const float* p = m->m_Data;
    return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)};
}

inline void StoreColumns(const Columns& c, Matrix4x4f* m)
{
    float* p = m->m_Data;
    _mm_storeu_ps(p, c.c0);
    _mm_storeu_ps(p + 4, c.c1);
    _mm_storeu_ps(p + 8, c.c2);
    _mm_storeu_ps(p + 12, c.c3);
}

// lhs.col0 * c.x + lhs.col1 * c.y + lhs.col2 * c.z + lhs.col3 * c.w, summed in that order.
inline __m128 MultiplyColumn(const Columns& lhs, __m128 c)
{
    __m128 r = _mm_mul_ps(lhs.c0, _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 0)));
    r = _mm_add_ps(r, _mm_mul_ps(lhs.c1, _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1))));
    r = _mm_add_ps(r, _mm_mul_ps(lhs.c2, _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 2, 2, 2))));
    return _mm_add_ps(r, _mm_mul_ps(lhs.c3, _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3))));
}

inline Columns Multiply(const Columns& lhs, const Columns& rhs)
{
    // Column j of a product is lhs times column j of rhs, so the four columns are independent of
    // each other.
    return {MultiplyColumn(lhs, rhs.c0), MultiplyColumn(lhs, rhs.c1), MultiplyColumn(lhs, rhs.c2), MultiplyColumn(lhs, rhs.c3)};
}
} // namespace

void Matrix4x4Multiply(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    const Columns a = LoadColumns(lhs);
    const Columns b = LoadColumns(rhs);
    StoreColumns(Multiply(a, b), out);
}

void Matrix4x4Transpose(const Matrix4x4f* src, Matrix4x4f* out)
{
    Columns c = LoadColumns(src);
    // The macro rewrites its four arguments in place, so c is a modifiable local copy.
    _MM_TRANSPOSE4_PS(c.c0, c.c1, c.c2, c.c3);
    StoreColumns(c, out);
}

void Matrix4x4MultiplyPairs(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out, int count)
{
    KORVA_ASSERT(count >= 1, "Matrix4x4MultiplyPairs: count %d must be at least 1", count);
    // Elements run in ascending order, so out must not overlap an input at a shifted index: with
    // out equal to lhs + 1, the first store would replace lhs[1] before it is read.
    for (int i = 0; i < count; ++i)
        StoreColumns(Multiply(LoadColumns(lhs + i), LoadColumns(rhs + i)), out + i);
}

void Matrix4x4MultiplyChain(const Matrix4x4f* base, const Matrix4x4f* mid, const Matrix4x4f* right, Matrix4x4f* out, int count)
{
    KORVA_ASSERT(count >= 1, "Matrix4x4MultiplyChain: count %d must be at least 1", count);
    // The base stays in registers for the whole batch; mid[i] is consumed before out[i] is stored.
    const Columns b = LoadColumns(base);
    for (int i = 0; i < count; ++i)
    {
        const Columns m = LoadColumns(mid + i);
        const Columns r = LoadColumns(right + i);
        // The grouping (base * mid) * right is part of the result: float products round
        // differently when regrouped.
        StoreColumns(Multiply(Multiply(b, m), r), out + i);
    }
}
