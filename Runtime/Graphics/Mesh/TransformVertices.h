// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// TransformVertices: copies a range of vertices into tightly packed output already transformed by one matrix,
// appending constant attributes and extra words on the way (dynamic batching, sprites, draw utilities). Common
// layouts go to the vector kernels of Runtime/Math/VertexTransforms; everything else to one portable loop that
// writes the same layout. Any thread; the callers own both buffers.
#pragma once

#include <cstdint>

class Matrix4x4f;

/// Low 32 bits of the flags word of TransformVertices; the high 32 bits are the constant value of bit 3.
enum TransformVerticesFlags : uint32_t
{
    kTransformNormals = 1u << 0,          // transform the source normal
    kTransformTangents = 1u << 1,         // transform the source tangent
    kTransformConstantNormal = 1u << 2,   // write a constant normal
    kTransformConstantValue = 1u << 3,    // write the constant 32-bit value
    kTransformZeroPadding = 1u << 4,      // append 8 zero bytes
    kTransformConstantTangent = 1u << 5,  // write a constant tangent
    kTransformInverseTranspose = 1u << 6, // normals use the inverse transpose of the upper-left 3x3
    kTransformNegateConstants = 1u << 7,  // negate the constant normal, tangent w = -1
    kTransformMirrorX = 1u << 8,
    kTransformMirrorY = 1u << 9,
};

/// Bytes of one output vertex for `flags` and `extraBytes` (position, normal, tangent, value, extra words, zeros).
uint32_t GetTransformedVertexSize(uint64_t flags, uint32_t extraBytes);

/// Writes `count` output vertices to `destination`. Source vertices are `sourceStride` apart: position (3 floats),
/// then the normal (3 floats) when normals are transformed, then the tangent (4 floats) when tangents are. With
/// `extra`, extraBytes / 4 words are copied per vertex from it (advancing by `extraStride`). The vector paths may
/// store 16 bytes at each output position: callers leave 16 writable bytes after the last output vertex.
void TransformVertices(void* destination, const Matrix4x4f& matrix, uint32_t count, const void* source, uint32_t sourceStride,
                       const void* extra, uint32_t extraStride, uint32_t extraBytes, uint64_t flags);
