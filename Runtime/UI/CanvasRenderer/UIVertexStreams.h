// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas renderer's static vertex-stream conversions on script lists: splitting a list of UI vertices into
// per-attribute lists and indices, and building UI vertices from per-attribute lists through an index list.
// A list argument that is null raises ArgumentNullException naming it; a list whose elements are not of the
// expected size raises ArgumentException. Main thread (script calls).
#pragma once

#include "Runtime/BaseClasses/ScriptingObjectHandle.h"

namespace UI
{
/// Positions, normals, colours, uv0 to uv3 and tangents of the vertices, each list made exactly as long as the
/// vertex list.
void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                          ScriptingObjectPtr uv0, ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3,
                          ScriptingObjectPtr normals, ScriptingObjectPtr tangents);
/// The index list becomes 0, 1, ..., n - 1 for the n vertices.
void SplitIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices);
/// One vertex per entry of the index list, built from the component lists at that index. Every index is checked
/// against every component list first: a negative or too large one raises ArgumentException naming the list and
/// the index, and the vertex list stays as it was.
void CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors,
                          ScriptingObjectPtr uv0, ScriptingObjectPtr uv1, ScriptingObjectPtr uv2, ScriptingObjectPtr uv3,
                          ScriptingObjectPtr normals, ScriptingObjectPtr tangents, ScriptingObjectPtr indices);
} // namespace UI
