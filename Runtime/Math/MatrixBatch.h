// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Bulk 4x4 matrix products on 4-wide float registers (one register per matrix column).
// Matrices need no particular alignment. Counts must be at least 1.
#pragma once

class Matrix4x4f;

/// out = lhs * rhs; both inputs are read completely first, so out may be lhs or rhs. Any thread.
void Matrix4x4Multiply(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out);
/// out = transpose of src; out may be src. Any thread.
void Matrix4x4Transpose(const Matrix4x4f* src, Matrix4x4f* out);
/// out[i] = lhs[i] * rhs[i] for i < count (count >= 1). Any thread.
void Matrix4x4MultiplyPairs(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out, int count);
/// out[i] = (base * mid[i]) * right[i] for i < count (count >= 1); out may be mid. Any thread.
void Matrix4x4MultiplyChain(const Matrix4x4f* base, const Matrix4x4f* mid, const Matrix4x4f* right, Matrix4x4f* out, int count);
