// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/MatrixBatch.h"
#include "Runtime/Math/Quaternion.h"

// Builds, combines, inverts and classifies column-major 4x4 matrices that act on column vectors,
// with the translation in elements 12 to 14. Scale and Translate append on the right, so the new
// step acts on a point before whatever the matrix already held. There are two inverses: InvertFull
// eliminates with pivoting and takes any 4x4 matrix, projections included, while InvertAffine uses
// cofactors and presumes a bottom row of 0 0 0 1. Both report a singular input by returning false
// with an all-zero output.
Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        m_Data[c * 4 + 0] = m.m_Data[c * 3 + 0];
        m_Data[c * 4 + 1] = m.m_Data[c * 3 + 1];
        m_Data[c * 4 + 2] = m.m_Data[c * 3 + 2];
        m_Data[c * 4 + 3] = 0.0f;
    }
    m_Data[12] = 0.0f;
    m_Data[13] = 0.0f;
    m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // Each group of four is one column in memory, so x, y and z are where the unit axes end up.
    const float data[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1};
    std::memcpy(m_Data, data, sizeof(data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // The vectors become rows here. For an orthonormal basis that makes this matrix the inverse of
    // the one SetBasis builds.
    const float data[16] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, 0, 0, 0, 1};
    std::memcpy(m_Data, data, sizeof(data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y,
                                                       const Vector3f& z)
{
    // SetBasis must come first, since it writes zeros over the translation.
    SetBasis(x, y, z);
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    const float data[16] = {s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1};
    std::memcpy(m_Data, data, sizeof(data));
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Scaling whole columns is this * scale. Row 3 is included so that the product also holds for
    // projection matrices.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            m_Data[c * 4 + r] *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    *this = identity;
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // The last column becomes this matrix times (t, 1), so t is measured in the matrix's own axes:
    // with a scale of 2 on X, a t.x of 1 adds 2 to element 12.
    for (int r = 0; r < 4; ++r)
        m_Data[12 + r] += m_Data[r] * t.x + m_Data[4 + r] * t.y + m_Data[8 + r] * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::MultiplyBy(const Matrix4x4f& other)
{
    // The product goes to a temporary so that no source element is overwritten while it is still
    // needed, even when other is this matrix.
    Matrix4x4f temp;
    Matrix4x4Multiply(this, &other, &temp);
    *this = temp;
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    // Leibniz expansion: sum over the 24 permutations p of sign(p) * m(0,p0) m(1,p1) m(2,p2) m(3,p3).
    static const int8_t kPermutations[24][5] = {
        {0, 1, 2, 3, 1},  {0, 1, 3, 2, -1}, {0, 2, 1, 3, -1}, {0, 2, 3, 1, 1},  {0, 3, 1, 2, 1},  {0, 3, 2, 1, -1},
        {1, 0, 2, 3, -1}, {1, 0, 3, 2, 1},  {1, 2, 0, 3, 1},  {1, 2, 3, 0, -1}, {1, 3, 0, 2, -1}, {1, 3, 2, 0, 1},
        {2, 0, 1, 3, 1},  {2, 0, 3, 1, -1}, {2, 1, 0, 3, -1}, {2, 1, 3, 0, 1},  {2, 3, 0, 1, 1},  {2, 3, 1, 0, -1},
        {3, 0, 1, 2, -1}, {3, 0, 2, 1, 1},  {3, 1, 0, 2, 1},  {3, 1, 2, 0, -1}, {3, 2, 0, 1, -1}, {3, 2, 1, 0, 1},
    };
    double sum = 0.0;
    // In each entry, p[0] to p[3] are the columns taken from rows 0 to 3 and p[4] is the sign.
    // Summing in double loses less when large products cancel; only the total is rounded to float.
    for (const int8_t* p : kPermutations)
    {
        const double product = static_cast<double>(Get(0, p[0])) * static_cast<double>(Get(1, p[1])) *
                               static_cast<double>(Get(2, p[2])) * static_cast<double>(Get(3, p[3]));
        sum += p[4] > 0 ? product : -product;
    }
    return static_cast<float>(sum);
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Starting c at r + 1 visits each pair once; a full loop would swap every pair back.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovy, float aspect, float zNear, float zFar)
{
    // fovy is the full vertical angle in degrees and half is half of it in radians. A fovy of 90
    // gives 45 degrees and a cotangent of 1. A fovy of 0 would divide by zero.
    const float half = (fovy * 0.5f) / 360.0f * 2.0f * kPI;
    const float cotangent = std::cos(half) / std::sin(half);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Has to follow SetPerspectiveCotan, which clears the matrix and puts the plain cotangent
    // here. An aspect of 2 halves the x scale.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotan, float zNear, float zFar)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    m_Data[0] = cotan;
    m_Data[5] = cotan;
    // The view looks down -Z, and element 11 makes w = -z. With zNear 1 and zFar 3, elements 10
    // and 14 are -2 and -3: z = -1 gives (2 - 3) / 1 = -1 and z = -3 gives (6 - 3) / 3 = 1, so
    // depth runs from -1 to 1.
    m_Data[10] = (zNear + zFar) / (zNear - zFar);
    m_Data[11] = -1.0f;
    m_Data[14] = (zNear + zNear) * zFar / (zNear - zFar);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    std::memset(m_Data, 0, sizeof(m_Data));
    // Maps the box to -1..1 on each axis. With left 0 and right 4, element 0 is 0.5 and element 12
    // is -1, so x = 4 lands on 1. Equal bounds on an axis would divide by zero.
    m_Data[0] = 2.0f / (right - left);
    m_Data[5] = 2.0f / (top - bottom);
    m_Data[10] = -2.0f / (zFar - zNear);
    m_Data[12] = -(left + right) / (right - left);
    m_Data[13] = -(bottom + top) / (top - bottom);
    m_Data[14] = -(zNear + zFar) / (zFar - zNear);
    m_Data[15] = 1.0f;
    return *this;
}

void Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    // A bottom row of exactly 0 0 0 1 marks an orthographic matrix. Only elements 10 and 14 are
    // replaced, so the x and y mapping survives. The other branch presumes element 11 is -1, as
    // SetPerspectiveCotan leaves it.
    const bool orthographic = m_Data[3] == 0.0f && m_Data[7] == 0.0f && m_Data[11] == 0.0f && m_Data[15] == 1.0f;
    if (orthographic)
    {
        m_Data[10] = -2.0f / (zFar - zNear);
        m_Data[14] = -(zNear + zFar) / (zFar - zNear);
    }
    else
    {
        m_Data[10] = -(zNear + zFar) / (zFar - zNear);
        m_Data[14] = (zFar * -2.0f) * zNear / (zFar - zNear);
    }
}

void Matrix4x4f::TransformDirections(const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count) const
{
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    // Strides count bytes, not vectors, so the loop can walk one field of an interleaved vertex
    // array. Copying with memcpy puts no alignment demand on either pointer.
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        // The whole input is read before the output is stored, so in and out may coincide.
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        const Vector3f r = MultiplyVector3(v);
        std::memcpy(dst, &r, sizeof(r));
    }
}

void Matrix4x4f::TransformPoints3x4(const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count) const
{
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        const Vector3f r = MultiplyPoint3(v);
        std::memcpy(dst, &r, sizeof(r));
    }
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& pos, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    // Multiplying the columns gives rotation * scale, so a point is scaled first, then rotated,
    // then moved by pos.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m_Data[c * 4 + r] *= s[c];
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& pos, const Quaternionf& q)
{
    // The conjugate of a unit quaternion is the inverse rotation. Translate appends on the right,
    // so a point first loses pos and is then rotated back, which undoes SetTR.
    QuaternionToMatrix(Quaternionf(-q.x, -q.y, -q.z, q.w), *this);
    Translate(-pos);
    return *this;
}

// Gaussian elimination with row pivoting, then back substitution, turns [in | I] into [I |
// inverse]. out is written only after in has been copied, so both may be the same matrix, which
// Matrix3x3f::Invert depends on.
bool Matrix4x4f::InvertFull(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Augmented 4 x 8 array [in | I]; rows are exchanged by exchanging the row pointers.
    float rows[4][8];
    for (int i = 0; i < 4; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[i][c] = in.Get(i, c);
            rows[i][4 + c] = i == c ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    auto fail = [&out]()
    {
        std::memset(out.m_Data, 0, sizeof(out.m_Data));
        return false;
    };
    // Removes pivot row p's column-k multiple from row r: columns k+1..3 always, 4..7 where p is non-zero.
    auto eliminate = [](float* r, const float* p, int k)
    {
        // Column k of r keeps its old value instead of becoming 0; no later step reads it.
        const float m = r[k] / p[k];
        for (int c = k + 1; c < 4; ++c)
            r[c] -= m * p[c];
        for (int c = 4; c < 8; ++c)
            if (p[c] != 0.0f)
                r[c] -= m * p[c];
    };

    // Comparing from the bottom up carries the largest first element into r0: 1, 2, 5, 3 becomes
    // 5, 1, 2, 3. With the largest pivot the multipliers stay within -1..1, which limits the
    // growth of rounding errors.
    if (std::fabs(r3[0]) > std::fabs(r2[0]))
        std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0]))
        std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0]))
        std::swap(r1, r0);
    // Only an exact zero counts as singular, so a nearly singular matrix succeeds with very large
    // elements.
    if (r0[0] == 0.0f)
        return fail();
    eliminate(r1, r0, 0);
    eliminate(r2, r0, 0);
    eliminate(r3, r0, 0);

    // r0 is settled and takes no further part in the pivot search.
    if (std::fabs(r3[1]) > std::fabs(r2[1]))
        std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1]))
        std::swap(r2, r1);
    if (r1[1] == 0.0f)
        return fail();
    eliminate(r2, r1, 1);
    eliminate(r3, r1, 1);

    if (std::fabs(r3[2]) > std::fabs(r2[2]))
        std::swap(r3, r2);
    if (r2[2] == 0.0f)
        return fail();
    eliminate(r3, r2, 2);
    if (r3[3] == 0.0f)
        return fail();

    // Back substitution on columns 4..7.
    float s = 1.0f / r3[3];
    for (int c = 4; c < 8; ++c)
        r3[c] *= s;

    // Rows are solved from the bottom up, since each one needs the finished rows below it.
    float m2 = r2[3];
    s = 1.0f / r2[2];
    for (int c = 4; c < 8; ++c)
        r2[c] = s * (r2[c] - r3[c] * m2);
    // Column 3 is cleared from r1 and r0 using the finished r3. Dividing them by their own pivots
    // waits until their remaining columns are cleared too.
    const float m1 = r1[3];
    for (int c = 4; c < 8; ++c)
        r1[c] -= r3[c] * m1;
    const float m0 = r0[3];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r3[c] * m0;

    const float n1 = r1[2];
    s = 1.0f / r1[1];
    for (int c = 4; c < 8; ++c)
        r1[c] = s * (r1[c] - r2[c] * n1);
    const float n0 = r0[2];
    for (int c = 4; c < 8; ++c)
        r0[c] -= r2[c] * n0;

    const float p0 = r0[1];
    s = 1.0f / r0[0];
    for (int c = 4; c < 8; ++c)
        r0[c] = s * (r0[c] - r1[c] * p0);

    // The pointers, not the storage order of rows, hold the pivoted order; reading rows[i]
    // directly would return the inverse with its rows mixed up.
    const float* finalRows[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            out.Get(i, c) = finalRows[i][4 + c];
    return true;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    const float m00 = in.Get(0, 0), m01 = in.Get(0, 1), m02 = in.Get(0, 2);
    const float m10 = in.Get(1, 0), m11 = in.Get(1, 1), m12 = in.Get(1, 2);
    const float m20 = in.Get(2, 0), m21 = in.Get(2, 1), m22 = in.Get(2, 2);

    // Positive and negative products are summed apart, which keeps cancellation to the last step.
    const float products[6] = {m00 * m11 * m22,  m10 * m21 * m02,  m20 * m01 * m12,
                               -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12};
    float positive = 0.0f;
    float negative = 0.0f;
    for (float p : products)
    {
        if (p >= 0.0f)
            positive += p;
        else
            negative += p;
    }
    const float det = positive + negative;
    // Squaring removes the sign, so the limit is a determinant of about 3.2e-13 in size. A uniform
    // scale s has determinant s cubed, so scales below roughly 7e-5 are rejected here although
    // InvertFull may still invert them.
    if (static_cast<double>(det * det) < 1e-25)
    {
        std::memset(out.m_Data, 0, sizeof(out.m_Data));
        return false;
    }

    const float inv = 1.0f / det;
    // Each element is a cofactor of the transposed 3x3 block divided by the determinant.
    out.Get(0, 0) = (m11 * m22 - m21 * m12) * inv;
    out.Get(0, 1) = -(m01 * m22 - m21 * m02) * inv;
    out.Get(0, 2) = (m01 * m12 - m11 * m02) * inv;
    out.Get(1, 0) = -(m10 * m22 - m20 * m12) * inv;
    out.Get(1, 1) = (m00 * m22 - m20 * m02) * inv;
    out.Get(1, 2) = -(m00 * m12 - m10 * m02) * inv;
    out.Get(2, 0) = (m10 * m21 - m20 * m11) * inv;
    out.Get(2, 1) = -(m00 * m21 - m20 * m01) * inv;
    out.Get(2, 2) = (m00 * m11 - m10 * m01) * inv;

    // The translation is read from in while out is written: out must be a different matrix.
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(out.Get(r, 0) * in.Get(0, 3) + out.Get(r, 1) * in.Get(1, 3) + out.Get(r, 2) * in.Get(2, 3));
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

// Presumes that a and b both have a bottom row of 0 0 0 1 and does not check it. out is filled
// while a and b are still being read, so it must be a different matrix from both.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
        out.Get(r, 3) = a.Get(r, 3) + (a.Get(r, 0) * b.Get(0, 3) + a.Get(r, 1) * b.Get(1, 3) + a.Get(r, 2) * b.Get(2, 3));
    }
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        // The negated form makes a NaN difference count as unequal.
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= tolerance))
            return false;
    }
    return true;
}

// Returns 0 for no scale, 1 for uniform and 2 for non-uniform scale, judged by axis lengths alone.
// Scales 2, 2, 2 give a ratio of 1 and so 1, while 1, 1, 2 give a ratio of 2 and, for a small
// tolerance, 2. Mirroring does not show: -1, 1, 1 counts as no scale.
int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance)
{
    const float lengths[3] = {SqrMagnitude(m.GetAxisX()), SqrMagnitude(m.GetAxisY()), SqrMagnitude(m.GetAxisZ())};
    float minLength = lengths[0];
    float maxLength = lengths[0];
    for (int i = 1; i < 3; ++i)
    {
        minLength = lengths[i] < minLength ? lengths[i] : minLength;
        maxLength = lengths[i] > maxLength ? lengths[i] : maxLength;
    }
    // The squared lengths are compared with the unsquared bounds on purpose.
    if (minLength >= 1.0f - tolerance && maxLength <= 1.0f + tolerance)
        return 0;
    // A collapsed axis counts as non-uniform, even when all three lengths are zero and therefore
    // equal.
    if (minLength == 0.0f)
        return 2;
    if (std::sqrt(maxLength) / std::sqrt(minLength) < 1.0f + tolerance)
        return 1;
    return 2;
}
