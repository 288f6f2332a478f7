// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Matrix4x4: sixteen floats stored column by column, the layout of the engine's Matrix4x4f.
// Element (row r, column c) is index r + 4c. Products and point transforms are done here; TRS and inversion
// go to bindings.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

struct VelmirObject;
struct VelmirString;

namespace KorvaEngine
{
struct Quaternion;

struct Matrix4x4
{
    // Column 0, then columns 1, 2 and 3.
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;

    Matrix4x4() = default;
    constexpr Matrix4x4(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
        : m00(column0.x), m10(column0.y), m20(column0.z), m30(column0.w), m01(column1.x), m11(column1.y), m21(column1.z),
          m31(column1.w), m02(column2.x), m12(column2.y), m22(column2.z), m32(column2.w), m03(column3.x), m13(column3.y),
          m23(column3.z), m33(column3.w)
    {
    }

    /// Index 0..15; any other index raises System.IndexOutOfRangeException.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    /// The element at index row + 4 * column: only the combined index is checked.
    float get_Item(int32_t row, int32_t column) const;
    void set_Item(int32_t row, int32_t column, float value);

    /// Column 0..3; any other index raises System.IndexOutOfRangeException.
    Vector4 GetColumn(int32_t index) const;
    /// Sets elements index, index + 4, index + 8 and index + 12 through the checked index.
    void SetRow(int32_t index, Vector4 row);

    static Matrix4x4 op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs);
    /// Projective transform: divides by the transformed w (0 gives infinities).
    Vector3 MultiplyPoint(Vector3 point) const;
    /// Affine transform, no division.
    Vector3 MultiplyPoint3x4(Vector3 point) const;

    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    void SetTRS(Vector3 position, Quaternion rotation, Vector3 scale);
    /// General inverse computed natively.
    static Matrix4x4 Inverse(Matrix4x4 matrix);
    Matrix4x4 get_inverse() const;
    static Matrix4x4 get_identity();
    static Matrix4x4 get_zero();

    /// Exact, column by column.
    bool Equals(Matrix4x4 other) const;
    /// False unless `other` is a boxed Matrix4x4.
    bool Equals(VelmirObject* other) const;
    int32_t GetHashCode() const;
    VelmirString* ToString() const;

    static Matrix4x4 s_ZeroMatrix;
    static Matrix4x4 s_IdentityMatrix;
};

inline Matrix4x4 operator*(const Matrix4x4& lhs, const Matrix4x4& rhs)
{
    return Matrix4x4::op_Multiply(lhs, rhs);
}
} // namespace KorvaEngine
