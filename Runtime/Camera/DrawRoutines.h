// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Drawing without vertex buffers (procedural draws), with quads emulated through the device's shared quad index
// buffer where the device has no quad topology. Main thread (the thread that records device commands).
#pragma once

/// Draws `vertexCount` vertices of `topology` without vertex buffers, `instanceCount` times. Instancing without
/// device support logs "Can't do instanced Graphics.DrawProcedural"; emulated quads need at least 4 vertices and,
/// beyond 16384 quads, 32-bit indices ("Too much quads ..." otherwise).
void DrawProcedural(int topology, int vertexCount, int instanceCount);
