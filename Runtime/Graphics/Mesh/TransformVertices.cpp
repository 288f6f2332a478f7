// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/TransformVertices.h"

#include <cstring>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VertexTransforms.h"

namespace
{
// Upper-left 3x3 of `m`, column-major.
void Upper3x3(const Matrix4x4f& m, float out[9])
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out[r + c * 3] = m.Get(r, c);
}

// Divides the matrix of cofactors by the determinant, which gives the inverse already transposed.
// With diagonal (2, 1, 1) the cofactors are (1, 2, 2) and the determinant is 2, so the result is
// the diagonal (0.5, 1, 1).
void InverseTranspose(const float m[9], float out[9])
{
    auto at = [&](int r, int c) { return m[r + c * 3]; };
    float cof[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Taking the next two rows and columns cyclically gives each cofactor its sign, so no
            // separate plus and minus pattern is applied.
            const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
            cof[r + c * 3] = at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0);
        }
    const float det = at(0, 0) * cof[0] + at(0, 1) * cof[3] + at(0, 2) * cof[6];
    // A determinant of exactly zero has no inverse; the zero scale then yields zero normals
    // instead of infinities or NaNs.
    const float scale = det != 0.0f ? 1.0f / det : 0.0f;
    for (int i = 0; i < 9; ++i)
        out[i] = cof[i] * scale;
}

void Multiply3(const float m[9], const float* v, float* out)
{
    // The input is copied first, so `out` may be the same array as `v`.
    const float x = v[0], y = v[1], z = v[2];
    out[0] = m[0] * x + m[3] * y + m[6] * z;
    out[1] = m[1] * x + m[4] * y + m[7] * z;
    out[2] = m[2] * x + m[5] * y + m[8] * z;
}

// Null counts as true, so a call without extras can still take the vector kernels.
bool ExtrasInSourceStream(const void* extra, uint32_t extraStride, uint32_t sourceStride)
{
    return extra == nullptr || extraStride == sourceStride;
}
} // namespace

// Has to agree with what the loop in TransformVertices writes. Here `extraBytes` counts even if
// the caller has no extra pointer, while the loop then writes no extras, so such a caller passes
// 0. Transformed normals with a constant value and 8 extra bytes give 12 + 12 + 4 + 8 = 36.
uint32_t GetTransformedVertexSize(uint64_t flags, uint32_t extraBytes)
{
    uint32_t size = 12;
    if ((flags & (kTransformNormals | kTransformConstantNormal)) != 0)
        size += 12;
    if ((flags & (kTransformTangents | kTransformConstantTangent)) != 0)
        size += 16;
    if ((flags & kTransformConstantValue) != 0)
        size += 4;
    // Only whole words are copied, so 11 extra bytes count as 8.
    size += extraBytes / 4 * 4;
    if ((flags & kTransformZeroPadding) != 0)
        size += 8;
    return size;
}

void TransformVertices(void* destination, const Matrix4x4f& matrix, uint32_t count, const void* source, uint32_t sourceStride,
                       const void* extra, uint32_t extraStride, uint32_t extraBytes, uint64_t flags)
{
    if (count == 0)
        return;
    const uint32_t bits = static_cast<uint32_t>(flags);
    const uint32_t value = static_cast<uint32_t>(flags >> 32);

    // P mirrors positions: the matrix post-multiplied by scale (sx, sy, 1).
    Matrix4x4f positions = matrix;
    // Negating a column equals scaling the source coordinate by -1 before the matrix: under the
    // identity, x = 2 lands at -2.
    if ((bits & kTransformMirrorX) != 0)
        for (int r = 0; r < 4; ++r)
            positions.Get(r, 0) = -positions.Get(r, 0);
    if ((bits & kTransformMirrorY) != 0)
        for (int r = 0; r < 4; ++r)
            positions.Get(r, 1) = -positions.Get(r, 1);

    const uint8_t* src = static_cast<const uint8_t*>(source);
    // The product is widened to size_t first, so a large count times the stride does not wrap at
    // 32 bits.
    const uint8_t* srcEnd = src + static_cast<size_t>(count) * sourceStride;
    const bool extrasInStream = ExtrasInSourceStream(extra, extraStride, sourceStride);
    const bool normals = (bits & kTransformNormals) != 0;
    const bool tangents = (bits & kTransformTangents) != 0;

    // Sprite vertices of 20 bytes (position and uv) with a colour: the vector kernel with its constants of P.
    if ((bits & kTransformNegateConstants) != 0 && !normals && !tangents && sourceStride == 20 && extraBytes >= 8 &&
        extraBytes <= 11 && extrasInStream && (bits & kTransformConstantValue) != 0 &&
        !((bits & kTransformConstantTangent) != 0 && (bits & kTransformConstantNormal) == 0) &&
        (bits & kTransformZeroPadding) == 0)
    {
        // The constants requested pick the kernel: none, normal, or normal and tangent. A tangent
        // without a normal was excluded above and goes to the loop.
        if ((bits & kTransformConstantNormal) == 0)
            TransformPositionUVVertices<kVertexChannelsPosition>(src, srcEnd, positions, destination, value);
        else if ((bits & kTransformConstantTangent) == 0)
            TransformPositionUVVertices<kVertexChannelsPositionNormal>(src, srcEnd, positions, destination, value);
        else
            TransformPositionUVVertices<kVertexChannelsPositionNormalTangent>(src, srcEnd, positions, destination, value);
        return;
    }
    // Positions with up to five extra words from the same stream.
    if (bits == 0 && extrasInStream && extraBytes < 24)
    {
        // The bound of 24 bytes keeps this table index within 0 to 5, since 23 / 4 = 5. Without an
        // extra pointer it is 0, whatever `extraBytes` says.
        const int words = extra != nullptr ? static_cast<int>(extraBytes / 4) : 0;
        TransformVertexChannelsTable[kVertexChannelsPosition][words](src, srcEnd, extra != nullptr ? extra : source, positions,
                                                                     destination, static_cast<int>(sourceStride));
        return;
    }

    // Built from `matrix`, not from the mirrored copy, so the mirror bits flip positions and leave
    // normals and tangents alone.
    float basis[9];
    Upper3x3(matrix, basis);
    float normalMatrix[9];
    if ((bits & kTransformInverseTranspose) != 0)
        InverseTranspose(basis, normalMatrix);
    else
        std::memcpy(normalMatrix, basis, sizeof(basis));
    const float sign = (bits & kTransformNegateConstants) != 0 ? -1.0f : 1.0f;
    // The third column is the image of (0, 0, 1), so this is a transformed +Z normal, or -Z when
    // negated. It keeps the matrix's scale, as nothing here normalises it.
    const float constantNormal[3] = {sign * normalMatrix[6], sign * normalMatrix[7], sign * normalMatrix[8]};
    // The first column is the image of (1, 0, 0); unlike the normal, only its w takes the sign.
    const float constantTangent[4] = {basis[0], basis[1], basis[2], sign};
    // Source tangents follow the normal only when normals are transformed too; otherwise they are
    // expected right after the position.
    const uint32_t tangentOffset = normals ? 24 : 12;
    const uint32_t words = extraBytes / 4;

    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* extraIt = static_cast<const uint8_t*>(extra);
    for (; src != srcEnd; src += sourceStride)
    {
        float p[3];
        // Going through memcpy lets source and output vertices sit at addresses not aligned for
        // floats.
        std::memcpy(p, src, sizeof(p));
        const Vector3f moved = positions.MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
        const float position[3] = {moved.x, moved.y, moved.z};
        std::memcpy(out, position, 12);
        out += 12;
        if (normals)
        {
            float n[3], result[3];
            std::memcpy(n, src + 12, sizeof(n));
            Multiply3(normalMatrix, n, result);
            std::memcpy(out, result, 12);
            out += 12;
        }
        else if ((bits & kTransformConstantNormal) != 0)
        {
            std::memcpy(out, constantNormal, 12);
            out += 12;
        }
        if (tangents)
        {
            float t[4], result[4];
            std::memcpy(t, src + tangentOffset, sizeof(t));
            Multiply3(basis, t, result);
            // The w component is a sign rather than a direction, so it bypasses the matrix.
            result[3] = t[3];
            std::memcpy(out, result, 16);
            out += 16;
        }
        else if ((bits & kTransformConstantTangent) != 0)
        {
            std::memcpy(out, constantTangent, 16);
            out += 16;
        }
        if ((bits & kTransformConstantValue) != 0)
        {
            std::memcpy(out, &value, 4);
            out += 4;
        }
        // Extras follow the constant value, and their pointer advances by its own stride,
        // independent of the source vertices.
        if (extraIt != nullptr)
        {
            std::memcpy(out, extraIt, words * 4);
            out += words * 4;
            extraIt += extraStride;
        }
        if ((bits & kTransformZeroPadding) != 0)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
    }
}
