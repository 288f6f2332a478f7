// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Mesh.h"

#include <cstdio>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/InternalUtilities.h"
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// An error text through DebugLog, with `context` as its object.
void MeshLogError(const std::string& text, Object* context)
{
    // The UTF-8 text becomes a managed string first; the cast is needed because LogError takes a
    // plain object as its message.
    DebugLog::LogError(reinterpret_cast<VelmirObject*>(VelmirStringNew(text.c_str())), context);
}

// The format must hold exactly two %s, the word first and the name second. snprintf bounds the
// text to the buffer, so a very long mesh name shortens the message instead of overrunning it.
std::string MeshFormat(const char* format, const char* word, const std::string& name)
{
    char text[512];
    std::snprintf(text, sizeof(text), format, word, name.c_str());
    return text;
}

// Null counts as length 0, which lets the index setters take a null array without a separate
// branch.
int32_t MeshArrayLength(VelmirArray* array)
{
    return array != nullptr ? static_cast<int32_t>(VelmirArrayGetLength(array)) : 0;
}

// Allocates a new array on each call, so callers of the failing getters receive a non-null int
// array they do not share.
VelmirArray* MeshEmptyIntArray()
{
    return VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibInt32), 0);
}

// At file scope because GetIndices and GetTriangles both call it; the other bindings are local to
// their one function.
Binding<VelmirArray*(Mesh*, int32_t, bool)> s_MeshGetIndicesImpl("KorvaEngine.Mesh::GetIndicesImpl(System.Int32,System.Boolean)");
} // namespace

void Mesh::Construct()
{
    static Binding<void(Mesh*)> s_Binding("KorvaEngine.Mesh::Internal_Create(KorvaEngine.Mesh)");
    s_Binding(this);
}

Mesh* Mesh::New()
{
    // Allocation and construction are separate steps: the wrapper has no engine mesh until
    // Construct has run, so it must not be handed out before that.
    auto* mesh = static_cast<Mesh*>(VelmirObjectNew(GetCoreModuleClasses().mesh));
    mesh->Construct();
    return mesh;
}

int32_t Mesh::GetUVChannel(int32_t uvIndex)
{
    // Checked before the addition, so a bad set number cannot turn into another valid channel: -1
    // would give 3, the colour channel. Set 3 gives channel 7.
    if (uvIndex < 0 || uvIndex >= kMeshUVChannelCount)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), MeshTexts::kInvalidUVChannel, "uvIndex");
    return kChannelTexCoord0 + uvIndex;
}

bool Mesh::get_canAccess()
{
    static Binding<bool(Mesh*)> s_Binding("KorvaEngine.Mesh::get_canAccess()");
    return s_Binding(this);
}

int32_t Mesh::get_subMeshCount()
{
    static Binding<int32_t(Mesh*)> s_Binding("KorvaEngine.Mesh::get_subMeshCount()");
    return s_Binding(this);
}

VelmirArray* Mesh::get_vertices()
{
    // The class passed is the element type of the returned array, so it has to fit the channel:
    // three floats for positions and normals, four for tangents, two for texture coordinates.
    return GetAllocArrayFromChannel(this, GetCoreModuleClasses().vector3, kChannelVertex);
}
VelmirArray* Mesh::get_normals()
{
    return GetAllocArrayFromChannel(this, GetCoreModuleClasses().vector3, kChannelNormal);
}
VelmirArray* Mesh::get_tangents()
{
    return GetAllocArrayFromChannel(this, GetCoreModuleClasses().vector4, kChannelTangent);
}
VelmirArray* Mesh::get_uv()
{
    return GetAllocArrayFromChannel(this, GetCoreModuleClasses().vector2, GetUVChannel(0));
}
VelmirArray* Mesh::get_uv2()
{
    return GetAllocArrayFromChannel(this, GetCoreModuleClasses().vector2, GetUVChannel(1));
}
VelmirArray* Mesh::get_uv3()
{
    return GetAllocArrayFromChannel(this, GetCoreModuleClasses().vector2, GetUVChannel(2));
}
VelmirArray* Mesh::get_uv4()
{
    return GetAllocArrayFromChannel(this, GetCoreModuleClasses().vector2, GetUVChannel(3));
}
VelmirArray* Mesh::get_colors32()
{
    // Colours state their component type and a dimension of 1, as the whole Color32 counts as one
    // packed value. SetColors must pass the same pair.
    return GetAllocArrayFromChannel(this, GetCoreModuleClasses().color32, kChannelColor, kChannelTypeColor, 1);
}

void Mesh::set_vertices(VelmirArray* values)
{
    SetArrayForChannel(this, kChannelVertex, values);
}
void Mesh::set_uv(VelmirArray* values)
{
    // The set number is fixed, so GetUVChannel cannot raise here.
    SetArrayForChannel(this, GetUVChannel(0), values);
}
void Mesh::set_uv2(VelmirArray* values)
{
    SetArrayForChannel(this, GetUVChannel(1), values);
}

void Mesh::SetVertices(VelmirObject* list)
{
    SetListForChannel(this, kChannelVertex, list);
}
void Mesh::SetNormals(VelmirObject* list)
{
    SetListForChannel(this, kChannelNormal, list);
}
void Mesh::SetTangents(VelmirObject* list)
{
    SetListForChannel(this, kChannelTangent, list);
}
void Mesh::SetColors(VelmirObject* list)
{
    SetListForChannel(this, kChannelColor, kChannelTypeColor, 1, list);
}
void Mesh::SetUVs(int32_t channel, VelmirObject* list)
{
    // Passes the set number itself, not a shader channel, together with 2 components. Going
    // through GetUVChannel would raise for a bad set instead of logging.
    SetUvsImpl(this, channel, 2, list);
}

// Shared gate of the per-submesh index operations. `triangles` only selects the word in the
// message; it does not test the submesh's topology.
bool Mesh::CheckCanAccessSubmesh(int32_t submesh, bool triangles)
{
    const char* word = triangles ? "triangles" : "indices";
    // Readability comes first, so an unreadable mesh logs only that error and its submesh count is
    // not asked for.
    if (!get_canAccess())
    {
        MeshLogError(MeshFormat(MeshTexts::kNotReadableFormat, word, VelmirStringToUTF8(get_name())), nullptr);
        return false;
    }
    const int32_t count = get_subMeshCount();
    // With a count of 2, submeshes 0 and 1 pass and 2 is refused; a count of 0 refuses every
    // index.
    if (submesh < 0 || submesh >= count)
    {
        char text[256];
        std::snprintf(text, sizeof(text), MeshTexts::kSubmeshOutOfBoundsFormat, word, submesh, count);
        MeshLogError(text, this);
        return false;
    }
    return true;
}

// Does no checking of its own: callers test access, and the submesh where there is one,
// beforehand.
void Mesh::SetIndicesFromArray(int32_t submesh, int32_t topology, VelmirArray* indices, int32_t count, bool calculateBounds,
                               int32_t baseVertex)
{
    static Binding<bool(Mesh*, int32_t, int32_t, VelmirArray*, int32_t, bool, int32_t)> s_Binding(
        "KorvaEngine.Mesh::SetIndicesImpl(System.Int32,KorvaEngine.MeshTopology,System.Array,System.Int32,System.Boolean,System."
        "Int32)");
    // The binding's bool result is dropped, so callers are not told whether the indices were
    // accepted.
    s_Binding(this, submesh, topology, indices, count, calculateBounds, baseVertex);
}

void Mesh::set_triangles(VelmirArray* triangles)
{
    // Access is tested directly because the -1 used below would fail the range test of
    // CheckCanAccessSubmesh.
    if (!get_canAccess())
    {
        MeshLogError(MeshFormat(MeshTexts::kNotReadableFormat, "triangles", VelmirStringToUTF8(get_name())), nullptr);
        return;
    }
    // Submesh -1 stands for the whole mesh. A null array goes through with count 0.
    SetIndicesFromArray(-1, kTopologyTriangles, triangles, MeshArrayLength(triangles), true, 0);
}

VelmirArray* Mesh::GetIndices(int32_t submesh, bool applyBaseVertex)
{
    // A refused request still returns an array, so scripts can loop over the result without a null
    // test.
    if (!CheckCanAccessSubmesh(submesh, false))
        return MeshEmptyIntArray();
    return s_MeshGetIndicesImpl(this, submesh, applyBaseVertex);
}

VelmirArray* Mesh::GetTriangles(int32_t submesh, bool applyBaseVertex)
{
    if (!CheckCanAccessSubmesh(submesh, true))
        return MeshEmptyIntArray();
    // The same call as in GetIndices; the two methods differ only in the word their error messages
    // use.
    return s_MeshGetIndicesImpl(this, submesh, applyBaseVertex);
}

void Mesh::SetTriangles(VelmirObject* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex)
{
    if (!CheckCanAccessSubmesh(submesh, true))
        return;
    // A list's backing array may be longer than the list, so the count is sent separately: 6
    // indices in an array of capacity 8 must send 6, or stale slots would become triangles.
    SetIndicesFromArray(submesh, kTopologyTriangles, NoAllocHelpers::ExtractArrayFromList(triangles), SafeLength(triangles),
                        calculateBounds, baseVertex);
}

void Mesh::SetIndices(VelmirArray* indices, int32_t topology, int32_t submesh, bool calculateBounds, int32_t baseVertex)
{
    if (!CheckCanAccessSubmesh(submesh, false))
        return;
    // Here the array is the caller's own, so its full length is the count.
    SetIndicesFromArray(submesh, topology, indices, MeshArrayLength(indices), calculateBounds, baseVertex);
}

void Mesh::Clear()
{
    static Binding<void(Mesh*, bool)> s_Binding("KorvaEngine.Mesh::ClearImpl(System.Boolean)");
    // The argument is what keeps the vertex layout while the contents are emptied.
    s_Binding(this, true);
}

void Mesh::RecalculateBounds()
{
    static Binding<void(Mesh*)> s_Binding("KorvaEngine.Mesh::RecalculateBoundsImpl()");
    // Only sets up the binding; the engine is asked to recalculate after the access test below.
    if (!get_canAccess())
    {
        char text[512];
        // The temporary string lives until the end of this statement, so its c_str() may be used
        // inside the call but must not be stored.
        std::snprintf(text, sizeof(text), MeshTexts::kRecalculateBoundsFormat, VelmirStringToUTF8(get_name()).c_str());
        MeshLogError(text, this);
        return;
    }
    s_Binding(this);
}
} // namespace KorvaEngine
