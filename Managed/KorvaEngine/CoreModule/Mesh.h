// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Mesh: the script face of the engine's mesh. Vertex channels go in and out as managed arrays (or the
// backing arrays of lists) through the channel operations of TypedGenerics.h; indices, clearing and bounds are
// binding wrappers. Access to a mesh that cannot be read and a submesh out of range are logged errors (the call
// then does nothing or answers an empty array); only a texture-coordinate set outside 0..7 raises
// ArgumentException. Instance members raise NullReferenceException on a destroyed mesh. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Object.h"

struct VelmirArray;
struct VelmirObject;

namespace KorvaEngine
{
struct Mesh : Object
{
    // Mesh/InternalShaderChannel: the engine's shader channel numbers.
    enum InternalShaderChannel : int32_t
    {
        kChannelVertex = 0,
        kChannelNormal = 1,
        kChannelTangent = 2,
        kChannelColor = 3,
        kChannelTexCoord0 = 4,
    };
    // Mesh/InternalVertexChannelType: 32-bit float or 8-bit colour components.
    enum InternalVertexChannelType : int32_t
    {
        kChannelTypeFloat = 0,
        kChannelTypeColor = 2,
    };
    // MeshTopology 0: triangle lists.
    static constexpr int32_t kTopologyTriangles = 0;

    /// The constructor's body: a new, empty, readable engine mesh bound to this wrapper.
    void Construct();
    /// A new mesh wrapper with its engine mesh.
    static Mesh* New();

    /// Channel of texture-coordinate set `uvIndex` (4 + index); ArgumentException outside 0..7.
    static int32_t GetUVChannel(int32_t uvIndex);

    bool get_canAccess();
    int32_t get_subMeshCount();

    // Channel arrays: a new array of one element per vertex (Vector3, Vector4, Vector2 or Color32); empty when the
    // mesh cannot be read (after the engine's error) or lacks the channel.
    VelmirArray* get_vertices();
    VelmirArray* get_normals();
    VelmirArray* get_tangents();
    VelmirArray* get_uv();
    VelmirArray* get_uv2();
    VelmirArray* get_uv3();
    VelmirArray* get_uv4();
    VelmirArray* get_colors32();
    // Whole arrays (null stores an empty channel).
    void set_vertices(VelmirArray* values);
    void set_uv(VelmirArray* values);
    void set_uv2(VelmirArray* values);
    // Lists (List<Vector3>, List<Vector4>, List<Color32>, List<Vector2>): their count elements.
    void SetVertices(VelmirObject* list);
    void SetNormals(VelmirObject* list);
    void SetTangents(VelmirObject* list);
    void SetColors(VelmirObject* list);
    /// Texture-coordinate set `channel` (0..7, two components); an error is logged for any other set.
    void SetUVs(int32_t channel, VelmirObject* list);

    /// Replaces every submesh by one of triangles (null: no indices) and recalculates the bounds.
    void set_triangles(VelmirArray* triangles);
    /// The triangle indices of `submesh`; empty after a logged error.
    VelmirArray* GetTriangles(int32_t submesh, bool applyBaseVertex);
    VelmirArray* GetTriangles(int32_t submesh) { return GetTriangles(submesh, true); }
    /// Sets the count elements of the List<int> as the triangles of `submesh`.
    void SetTriangles(VelmirObject* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex);
    void SetTriangles(VelmirObject* triangles, int32_t submesh) { SetTriangles(triangles, submesh, true, 0); }
    /// The indices of `submesh` whatever their topology; empty after a logged error.
    VelmirArray* GetIndices(int32_t submesh, bool applyBaseVertex);
    VelmirArray* GetIndices(int32_t submesh) { return GetIndices(submesh, true); }
    /// Sets the whole int array as the indices of `submesh` with `topology`.
    void SetIndices(VelmirArray* indices, int32_t topology, int32_t submesh, bool calculateBounds, int32_t baseVertex);
    void SetIndices(VelmirArray* indices, int32_t topology, int32_t submesh) { SetIndices(indices, topology, submesh, true, 0); }

    /// Empties the mesh and keeps its vertex layout.
    void Clear();
    /// Recomputes the local bounds; an error naming the mesh when it cannot be read.
    void RecalculateBounds();

private:
    // The access and submesh checks of the index operations: false after logging why.
    bool CheckCanAccessSubmesh(int32_t submesh, bool triangles);
    void SetIndicesFromArray(int32_t submesh, int32_t topology, VelmirArray* indices, int32_t count, bool calculateBounds,
                             int32_t baseVertex);
};
static_assert(sizeof(Mesh) == sizeof(Object));

// The fixed texts of the mesh's logged errors (the argument is the mesh's name or the triangles/indices word).
namespace MeshTexts
{
inline constexpr char kNotReadableFormat[] =
    "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)";
inline constexpr char kSubmeshOutOfBoundsFormat[] = "Failed accessing %s. Submesh index %d is out of bounds (submesh count %d).";
inline constexpr char kRecalculateBoundsFormat[] = "Not allowed to call RecalculateBounds() on mesh '%s'";
inline constexpr char kInvalidUVChannel[] = "The texture coordinate set must lie between 0 and 7.";
} // namespace MeshTexts
} // namespace KorvaEngine
