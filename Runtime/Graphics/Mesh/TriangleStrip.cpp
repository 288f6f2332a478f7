// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/TriangleStrip.h"

namespace
{
template <typename Index> bool IsDegenerate(const Index* t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

template <typename Index> uint32_t CountTriangles(const Index* indices, uint32_t count)
{
    uint32_t triangles = 0;
    // Adding to `j` rather than subtracting from `count` matters: with a count of 0 or 1, the
    // unsigned `count - 2` would wrap to a huge bound.
    for (uint32_t j = 0; j + 2 < count; ++j)
        triangles += IsDegenerate(indices + j) ? 0 : 1;
    return triangles;
}

template <typename Index> void Convert(const Index* indices, uint32_t count, uint32_t* destination)
{
    for (uint32_t j = 0; j + 2 < count; ++j)
    {
        const Index* t = indices + j;
        if (IsDegenerate(t))
            continue;
        // Parity comes from the strip position, not from the number of triangles written, so
        // skipped ones still flip the winding. In 5 5 6 7, triangle 0 is degenerate and triangle 1
        // is written as 6 5 7.
        const bool odd = (j & 1) != 0;
        *destination++ = odd ? t[1] : t[0];
        *destination++ = odd ? t[0] : t[1];
        *destination++ = t[2];
    }
}

// Counts first so that the array is resized once and Convert fills exactly the new tail. The
// resize may move the storage, so `indices` must not point into `triangles`.
template <typename Index> void Append(const Index* indices, uint32_t count, dynamic_array<uint32_t>& triangles)
{
    const size_t start = triangles.size();
    triangles.resize_initialized(start + 3 * static_cast<size_t>(CountTriangles(indices, count)), 0);
    Convert(indices, count, triangles.data() + start);
}
} // namespace

uint32_t CountTrianglesInStrip(const uint16_t* indices, uint32_t count)
{
    return CountTriangles(indices, count);
}

uint32_t CountTrianglesInStrip(const uint32_t* indices, uint32_t count)
{
    return CountTriangles(indices, count);
}

void ConvertStripToTriangles(const uint16_t* indices, uint32_t count, uint32_t* destination)
{
    Convert(indices, count, destination);
}

void ConvertStripToTriangles(const uint32_t* indices, uint32_t count, uint32_t* destination)
{
    Convert(indices, count, destination);
}

void AppendStripAsTriangles(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& triangles)
{
    Append(indices, count, triangles);
}

void AppendStripAsTriangles(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& triangles)
{
    Append(indices, count, triangles);
}
