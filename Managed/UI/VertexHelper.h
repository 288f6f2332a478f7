// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// "Korva.UI.VertexHelper": the scratch buffer a widget graphic builds its geometry in. One list per vertex
// attribute (positions, 32-bit colours, uv0..uv3, normals, tangents) plus triangle indices, all borrowed from
// the widget library's list pools so that rebuilding allocates nothing in steady state. The helper converts its
// content to and from flat lists of UIVertex records through the canvas renderer's native stream functions.
// Ownership: the helper owns its nine lists until ReleaseToPools (also its Dispose) hands them back; any use
// after that raises NullReferenceException. Indices are never checked against the vertex lists. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirImage;
struct VelmirList;

namespace KorvaEngine
{
struct Mesh;
}

namespace KorvaUI
{
struct VertexHelper : VelmirObject
{
    // Declaration order is the stored order of the managed fields.
    VelmirList* m_PositionStream; // List<Vector3>
    VelmirList* m_ColorStream;    // List<Color32>
    VelmirList* m_Uv0Stream;      // List<Vector2>
    VelmirList* m_Uv1Stream;
    VelmirList* m_Uv2Stream;
    VelmirList* m_Uv3Stream;
    VelmirList* m_NormalStream;  // List<Vector3>
    VelmirList* m_TangentStream; // List<Vector4>
    VelmirList* m_IndexStream;   // List<int>, three per triangle

    static constexpr KorvaEngine::Vector3 s_FallbackNormal{0.0f, 0.0f, -1.0f};
    static constexpr KorvaEngine::Vector4 s_FallbackTangent{1.0f, 0.0f, 0.0f, -1.0f};

    /// A new helper with nine empty borrowed lists.
    static VertexHelper* New();
    /// A new helper holding a copy of the mesh's geometry (ConstructFromMesh).
    static VertexHelper* New(KorvaEngine::Mesh* mesh);
    /// Borrows the nine lists (the managed constructor).
    void Construct();
    /// Borrows the nine lists and appends the mesh's positions, 32-bit colours, texture-coordinate sets 0..3,
    /// normals, tangents and the indices of submesh 0 with its base vertex applied. A channel the mesh lacks (or a
    /// mesh that cannot be read, after the mesh's own error) leaves its list empty; a null mesh raises
    /// NullReferenceException.
    void ConstructFromMesh(KorvaEngine::Mesh* mesh);

    /// Empties all nine lists; their storage stays allocated.
    void ClearAll();
    int32_t VertexCount();
    int32_t IndexCount();
    /// Copies element `index` of the eight vertex lists into `vertex`; an index outside the lists raises
    /// ArgumentOutOfRangeException.
    void ReadVertex(KorvaEngine::UIVertex& vertex, int32_t index);
    /// Overwrites element `index` of the eight vertex lists (uv2 and uv3 included); range as ReadVertex.
    void WriteVertex(KorvaEngine::UIVertex vertex, int32_t index);
    /// Clears the mesh (keeping its vertex layout), then writes the lists into it as positions, 32-bit colours,
    /// texture-coordinate sets 0..3, normals, tangents and the triangles of submesh 0, and recalculates its
    /// bounds. At kMaxVertices or more vertices it raises ArgumentException with the mesh already cleared.
    void WriteToMesh(KorvaEngine::Mesh* mesh);
    /// The canvas draws 16-bit indices with room for its own use: this many vertices are refused.
    static constexpr int32_t kMaxVertices = 65000;

    /// Hands the nine lists back to their pools and clears the fields; the helper is unusable afterwards.
    void ReleaseToPools();
    void Dispose() { ReleaseToPools(); }

    /// Appends one element to each vertex list; uv2 and uv3 receive (0, 0).
    void AppendVertex(KorvaEngine::Vector3 position, KorvaEngine::Color32 color, KorvaEngine::Vector2 uv0,
                      KorvaEngine::Vector2 uv1, KorvaEngine::Vector3 normal, KorvaEngine::Vector4 tangent);
    /// uv1 (0, 0), the fallback normal and tangent.
    void AppendSimpleVertex(KorvaEngine::Vector3 position, KorvaEngine::Color32 color, KorvaEngine::Vector2 uv0);
    /// The record's position, colour, uv0, uv1, normal and tangent; its uv2 and uv3 are not kept.
    void AppendRecord(KorvaEngine::UIVertex vertex);
    void AppendTriangle(int32_t index0, int32_t index1, int32_t index2);
    /// Appends the array's first four records, then triangles (s, s+1, s+2) and (s+2, s+3, s) for the vertex
    /// count s before; an array of fewer than four raises IndexOutOfRangeException before anything is appended.
    void AppendQuad(VelmirArray* vertices);

    /// A present record list replaces the vertex lists; a present index list is appended to the indices.
    void LoadVertexStream(VelmirList* vertices, VelmirList* indices);
    /// A present record list replaces the vertex lists and the indices become 0..n-1.
    void LoadTriangleStream(VelmirList* vertices);
    /// A present list is refilled with one record per index, in index order (shared vertices duplicated).
    void ExtractTriangleStream(VelmirList* vertices);
};

/// Registers "Korva.UI.VertexHelper".
void RegisterUIVertexHelperClasses(VelmirImage* image);
} // namespace KorvaUI
