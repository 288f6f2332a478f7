// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"

#include <cstddef>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ManagedExceptions.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Managed/KorvaEngine/CoreModule/ValueTypeSupport.h"
#include "Runtime/Math/Matrix4x4.h"

namespace KorvaEngine
{
// Elements walks the struct as sixteen consecutive floats and the bindings receive its address, so
// an added or reordered field must fail to compile here. m10 at byte 4 and m01 at byte 16 pin the
// column order.
static_assert(sizeof(Matrix4x4) == sizeof(Matrix4x4f) && sizeof(Matrix4x4) == 64);
static_assert(offsetof(Matrix4x4, m10) == 4 && offsetof(Matrix4x4, m01) == 16 && offsetof(Matrix4x4, m13) == 52 &&
              offsetof(Matrix4x4, m33) == 60);

namespace
{
// Indexing from m00 follows the storage order: m12 is element 1 + 4 * 2 = 9.
const float* Elements(const Matrix4x4& m)
{
    return &m.m00;
}

float* Elements(Matrix4x4& m)
{
    return &m.m00;
}
} // namespace

// Each Vector4 is a column, not a row. TRS and Inverse also start their results from the zero
// matrix, so neither static may be modified.
Matrix4x4 Matrix4x4::s_ZeroMatrix{Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 0)};
Matrix4x4 Matrix4x4::s_IdentityMatrix{Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 1, 0), Vector4(0, 0, 0, 1)};

float Matrix4x4::get_Item(int32_t index) const
{
    // The raise must not return, because the element access follows without an else.
    if (index < 0 || index > 15)
        RaiseIndexOutOfRangeException("Invalid matrix index!");
    return Elements(*this)[index];
}

void Matrix4x4::set_Item(int32_t index, float value)
{
    if (index < 0 || index > 15)
        RaiseIndexOutOfRangeException("Invalid matrix index!");
    Elements(*this)[index] = value;
}

float Matrix4x4::get_Item(int32_t row, int32_t column) const
{
    // Row and column are not checked separately: (5, 0) becomes index 5 and reads m11, while (4,
    // 3) becomes 16 and raises.
    return get_Item(row + column * 4);
}

void Matrix4x4::set_Item(int32_t row, int32_t column, float value)
{
    set_Item(row + column * 4, value);
}

Vector4 Matrix4x4::GetColumn(int32_t index) const
{
    if (index < 0 || index > 3)
        RaiseIndexOutOfRangeException("Invalid column index!");
    // A column is four adjacent floats: index 2 starts at element 8 and covers m02, m12, m22 and
    // m32.
    const float* column = Elements(*this) + index * 4;
    return Vector4(column[0], column[1], column[2], column[3]);
}

void Matrix4x4::SetRow(int32_t index, Vector4 row)
{
    // A row is spread over the columns, four elements apart: row 1 writes elements 1, 5, 9 and 13.
    set_Item(index, 0, row.x);
    set_Item(index, 1, row.y);
    set_Item(index, 2, row.z);
    set_Item(index, 3, row.w);
}

// Column j of the result is lhs applied to column j of rhs, so the product applies rhs to a point
// first and lhs second. The operands are copies and the result is a separate local, so a caller
// may assign the product back to either operand.
Matrix4x4 Matrix4x4::op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
{
    const Vector4 c0 = lhs.GetColumn(0);
    const Vector4 c1 = lhs.GetColumn(1);
    const Vector4 c2 = lhs.GetColumn(2);
    const Vector4 c3 = lhs.GetColumn(3);
    // Left uninitialised by the defaulted constructor; the loop writes all four elements of each
    // of the four columns.
    Matrix4x4 result;
    for (int j = 0; j < 4; ++j)
    {
        const float* r = Elements(rhs) + j * 4;
        float* out = Elements(result) + j * 4;
        // Row 0 of lhs times column j of rhs. The left-to-right order of the additions affects
        // rounding, so regrouping them can change the last bits.
        out[0] = c0.x * r[0] + c1.x * r[1] + c2.x * r[2] + c3.x * r[3];
        out[1] = c0.y * r[0] + c1.y * r[1] + c2.y * r[2] + c3.y * r[3];
        out[2] = c0.z * r[0] + c1.z * r[1] + c2.z * r[2] + c3.z * r[3];
        out[3] = c0.w * r[0] + c1.w * r[1] + c2.w * r[2] + c3.w * r[3];
    }
    return result;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 point) const
{
    const float x = m03 + (m00 * point.x + m01 * point.y + m02 * point.z);
    const float y = m13 + (m10 * point.x + m11 * point.y + m12 * point.z);
    const float z = m23 + (m20 * point.x + m21 * point.y + m22 * point.z);
    // The bottom row yields w. With 0, 0, 0, 1 there, w is 1 and the result equals
    // MultiplyPoint3x4. With 0, 0, 1, 0 a point at z = 4 gets w = 4, and x, y and z are scaled by
    // 0.25.
    const float w = m33 + (m30 * point.x + m31 * point.y + m32 * point.z);
    const float inverseW = 1.0f / w;
    return Vector3(x * inverseW, y * inverseW, z * inverseW);
}

// Ignores the bottom row, so it matches MultiplyPoint only for matrices whose bottom row is 0, 0,
// 0, 1.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 point) const
{
    return Vector3(m03 + (m00 * point.x + m01 * point.y + m02 * point.z), m13 + (m10 * point.x + m11 * point.y + m12 * point.z),
                   m23 + (m20 * point.x + m21 * point.y + m22 * point.z));
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale)
{
    // The function-local static is constructed on the first call and reused afterwards. Its text
    // names the engine method and its parameter types, so the C++ signature must be kept in step
    // with it.
    static Binding<void(const Vector3*, const Quaternion*, const Vector3*, Matrix4x4*)> s_TRS(
        "KorvaEngine.Matrix4x4::TRS_Injected(KorvaEngine.Vector3&,KorvaEngine.Quaternion&,KorvaEngine.Vector3&,KorvaEngine."
        "Matrix4x4&)");
    // Gives the result defined contents before its address goes to the binding.
    Matrix4x4 result = s_ZeroMatrix;
    s_TRS(&position, &rotation, &scale, &result);
    return result;
}

void Matrix4x4::SetTRS(Vector3 position, Quaternion rotation, Vector3 scale)
{
    *this = TRS(position, rotation, scale);
}

Matrix4x4 Matrix4x4::Inverse(Matrix4x4 matrix)
{
    static Binding<void(const Matrix4x4*, Matrix4x4*)> s_Inverse(
        "KorvaEngine.Matrix4x4::Inverse_Injected(KorvaEngine.Matrix4x4&,KorvaEngine.Matrix4x4&)");
    Matrix4x4 result = s_ZeroMatrix;
    // The binding gets the address of the by-value parameter, so the caller's matrix is not
    // touched.
    s_Inverse(&matrix, &result);
    return result;
}

Matrix4x4 Matrix4x4::get_inverse() const
{
    return Inverse(*this);
}

Matrix4x4 Matrix4x4::get_identity()
{
    // Returns a copy, so changes the caller makes do not reach the shared static.
    return s_IdentityMatrix;
}

Matrix4x4 Matrix4x4::get_zero()
{
    return s_ZeroMatrix;
}

bool Matrix4x4::Equals(Matrix4x4 other) const
{
    for (int column = 0; column < 4; ++column)
    {
        if (!GetColumn(column).Equals(other.GetColumn(column)))
            return false;
    }
    return true;
}

bool Matrix4x4::Equals(VelmirObject* other) const
{
    // UnboxIfClass signals a mismatch with null, and the && keeps that null from being
    // dereferenced.
    const void* value = UnboxIfClass(other, GetCoreModuleClasses().matrix4x4);
    return value != nullptr && Equals(*static_cast<const Matrix4x4*>(value));
}

int32_t Matrix4x4::GetHashCode() const
{
    // Each column is shifted differently before the XOR, so matrices with the same columns in
    // another order usually hash differently. Must stay based on the same columns that Equals
    // compares.
    return GetColumn(0).GetHashCode() ^ HashShiftLeft(GetColumn(1).GetHashCode(), 2) ^
           HashShiftRight(GetColumn(2).GetHashCode(), 2) ^ HashShiftRight(GetColumn(3).GetHashCode(), 1);
}

VelmirString* Matrix4x4::ToString() const
{
    // The arguments are listed row by row, against the storage order, so each printed line is a
    // matrix row. The last row ends with a newline too.
    return StringFormatter::Format("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                                   "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                                   {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33});
}
} // namespace KorvaEngine
