// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/Matrix3x3.h"

#include <cmath>
#include <utility>

#include "Runtime/Math/Matrix4x4.h"

// Inverts, transposes, multiplies and builds rotations of column-major 3x3 matrices. Inversion has
// no elimination of its own: it widens to 4x4, runs Matrix4x4f::InvertFull and narrows the result
// again with this constructor, which keeps only the upper-left block.
Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
    : m_Data{m.m_Data[0], m.m_Data[1], m.m_Data[2], m.m_Data[4], m.m_Data[5], m.m_Data[6], m.m_Data[8], m.m_Data[9], m.m_Data[10]}
{
}

bool Matrix3x3f::Invert()
{
    // Embedded in a 4x4 matrix with (3, 3) = 1, so a singular matrix comes back as all zeros.
    Matrix4x4f m(*this);
    // Passing m as both input and output works because InvertFull reads all of its input before it
    // writes.
    const bool result = Matrix4x4f::InvertFull(m, m);
    *this = Matrix3x3f(m);
    return result;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool result = Invert();
    Transpose();
    return result;
}

void Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Rodrigues' formula. For axis (0, 0, 1) and 90 degrees, c = 0 and s = t = 1, so (1, 0) = 1
    // and (0, 1) = -1: X turns into Y. An axis that is not of unit length gives a matrix that is
    // no rotation.
    Get(0, 0) = c + t * x * x;
    Get(1, 0) = t * x * y + s * z;
    Get(2, 0) = t * x * z - s * y;
    Get(0, 1) = t * x * y - s * z;
    Get(1, 1) = c + t * y * y;
    Get(2, 1) = t * y * z + s * x;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 2) = c + t * z * z;
    return *this;
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.Get(row, col) = a.Get(row, 0) * b.Get(0, col) + a.Get(row, 1) * b.Get(1, col) + a.Get(row, 2) * b.Get(2, col);
    return r;
}
