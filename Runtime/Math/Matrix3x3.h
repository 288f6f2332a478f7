// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// 3x3 float matrix, column-major (element (r, c) at index c * 3 + r), acting on column vectors.
#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() = default;
    /// Nine floats in column-major order.
    constexpr Matrix3x3f(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12, float m22)
        : m_Data{m00, m10, m20, m01, m11, m21, m02, m12, m22}
    {
    }
    /// The upper-left 3x3 block (float indices 0, 1, 2, 4, 5, 6, 8, 9, 10).
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    float Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    float operator[](int index) const { return m_Data[index]; }

    Vector3f GetColumn(int column) const { return Vector3f(m_Data[column * 3], m_Data[column * 3 + 1], m_Data[column * 3 + 2]); }
    void SetColumn(int column, const Vector3f& v)
    {
        m_Data[column * 3] = v.x;
        m_Data[column * 3 + 1] = v.y;
        m_Data[column * 3 + 2] = v.z;
    }

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z, m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }

    /// Inverse in place; false, with all nine elements 0, when singular (an exact zero pivot).
    bool Invert();
    /// Invert, then transposes whatever Invert left (the normal matrix); returns Invert's result.
    bool InvertTranspose();
    void Transpose();
    /// Rotation about the unit axis by angle radians; returns this matrix.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};
static_assert(sizeof(Matrix3x3f) == 36);

inline constexpr Matrix3x3f Matrix3x3f::identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr Matrix3x3f Matrix3x3f::zero{0, 0, 0, 0, 0, 0, 0, 0, 0};

/// a * b (b applied first).
Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);
