// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Merges vertices with identical positions before a mesh becomes collision data: exact (floats compared with
// ==), stable (the first occurrence keeps its place) and linear in the vertex count through a power-of-two hash
// table. Any thread; the arrays belong to the caller.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

/// Welds `positions` in place and rewrites `indices` to the welded vertices; `remap` becomes old -> new index
/// (the identity when nothing merged). True when at least one vertex merged; false leaves positions and indices
/// unchanged. Every index must be below the vertex count.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap);
