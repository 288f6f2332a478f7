// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Triangle strips as triangle lists: strip triangle j is (i[j], i[j+1], i[j+2]), kept only when its three indices
// differ, and written with its first two indices swapped when j is odd, so every triangle keeps the strip's
// winding. Strips of fewer than 3 indices give no triangles. No state; any thread.
#pragma once
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

/// The number of triangles a strip of `count` indices gives (degenerate ones left out).
uint32_t CountTrianglesInStrip(const uint16_t* indices, uint32_t count);
uint32_t CountTrianglesInStrip(const uint32_t* indices, uint32_t count);
/// Writes the strip's triangles to `destination`, three 32-bit indices each (3 x CountTrianglesInStrip entries).
void ConvertStripToTriangles(const uint16_t* indices, uint32_t count, uint32_t* destination);
void ConvertStripToTriangles(const uint32_t* indices, uint32_t count, uint32_t* destination);
/// Appends the strip's triangles after what `triangles` holds.
void AppendStripAsTriangles(const uint16_t* indices, uint32_t count, dynamic_array<uint32_t>& triangles);
void AppendStripAsTriangles(const uint32_t* indices, uint32_t count, dynamic_array<uint32_t>& triangles);
