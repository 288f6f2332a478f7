// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// 4x4 float matrix, column-major (element (r, c) at index c * 4 + r), acting on column vectors:
// in a product A * B, B is applied first. An affine matrix keeps its translation in indices 12, 13, 14
// and its last row (indices 3, 7, 11, 15) at (0, 0, 0, 1).
#pragma once

#include <cstddef>

#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
struct Quaternionf;

class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() = default;
    /// Sixteen floats in column-major order, copied as they stand.
    constexpr explicit Matrix4x4f(const float* data)
    {
        for (int i = 0; i < 16; ++i)
            m_Data[i] = data[i];
    }
    /// Columns 0..2 from the 3x3 matrix with 0 in row 3; column 3 is (0, 0, 0, 1).
    explicit Matrix4x4f(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    float Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& v)
    {
        m_Data[12] = v.x;
        m_Data[13] = v.y;
        m_Data[14] = v.z;
    }

    /// 3x3 part times v plus the translation (row 3 ignored).
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    /// 3x3 part times v.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z, m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    Matrix4x4f& SetIdentity();
    /// Columns 0, 1, 2 are x, y, z with 0 in row 3; column 3 is (0, 0, 0, 1).
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    /// Rows 0, 1, 2 are x, y, z with 0 in column 3; row 3 is (0, 0, 0, 1).
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    /// Columns x, y, z, translation pos; last row (0, 0, 0, 1).
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    /// Diagonal (s.x, s.y, s.z, 1), all else 0.
    Matrix4x4f& SetScale(const Vector3f& s);
    /// this = this * diag(s.x, s.y, s.z, 1).
    Matrix4x4f& Scale(const Vector3f& s);
    /// Identity with column 3 = (t, 1).
    Matrix4x4f& SetTranslate(const Vector3f& t);
    /// this = this * translation(t).
    Matrix4x4f& Translate(const Vector3f& t);
    /// this = this * other; other may be this.
    Matrix4x4f& MultiplyBy(const Matrix4x4f& other);
    /// Leibniz expansion summed in double precision, rounded to float.
    float GetDeterminant() const;
    Matrix4x4f& Transpose();

    /// Perspective projection, fovy in degrees; clip depth -1..1, camera looking along -Z.
    Matrix4x4f& SetPerspective(float fovy, float aspect, float zNear, float zFar);
    /// Perspective projection from the cotangent of half the field of view.
    Matrix4x4f& SetPerspectiveCotan(float cotan, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    /// Rewrites only elements 10 and 14 for a new depth range, keeping the projection's kind.
    void AdjustDepthRange(float zNear, float zFar);

    /// out_i = 3x3 part * in_i for i < count (strides in bytes); nothing for count <= 0; out may be in.
    void TransformDirections(const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count) const;
    /// out_i = 3x3 part * in_i + translation; nothing for count <= 0; out may be in when the strides are equal.
    void TransformPoints3x4(const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count) const;

    /// Rotation of q (not normalised), then translation pos.
    Matrix4x4f& SetTR(const Vector3f& pos, const Quaternionf& q);
    /// Rotation of q with column c scaled by s[c], then translation pos.
    Matrix4x4f& SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& s);
    /// The inverse of SetTR for a unit q.
    Matrix4x4f& SetTRInverse(const Vector3f& pos, const Quaternionf& q);

    /// General inverse by Gauss-Jordan elimination with partial pivoting; out may be in.
    /// On an exact zero pivot all of out is 0 and the result is false.
    static bool InvertFull(const Matrix4x4f& in, Matrix4x4f& out);
    /// Inverse of an affine matrix (only the 3x4 part is read); out must not be in.
    /// When det^2 (in double) is below 1e-25 all of out is 0 and the result is false.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);

    static const Matrix4x4f identity;

    // Serialized form: fields "eRC" (row R, column C) run row by row while memory runs column by column.
    struct SerializedField
    {
        const char* name;
        int index;
    };
    static const SerializedField kSerializedFields[16];
};
static_assert(sizeof(Matrix4x4f) == 64);

namespace MatrixDetail
{
inline constexpr float kIdentityData[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
inline constexpr Matrix4x4f Matrix4x4f::identity{MatrixDetail::kIdentityData};

inline constexpr Matrix4x4f::SerializedField Matrix4x4f::kSerializedFields[16] = {
    {"e00", 0}, {"e01", 4}, {"e02", 8},  {"e03", 12}, {"e10", 1}, {"e11", 5}, {"e12", 9},  {"e13", 13},
    {"e20", 2}, {"e21", 6}, {"e22", 10}, {"e23", 14}, {"e30", 3}, {"e31", 7}, {"e32", 11}, {"e33", 15},
};

/// out = a * b for affine a and b; out must be neither a nor b.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
/// True when every element difference has |d| <= tolerance (a NaN difference gives false).
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);

/// The scale part of a renderer's transform type, from the 3x3 part's column lengths (callers pass 1e-5):
/// 0 no scale, 1 uniform scale, 2 non-uniform scale.
int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance);
