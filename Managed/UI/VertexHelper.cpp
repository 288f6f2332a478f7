// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/VertexHelper.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::Color32;
using KorvaEngine::UIVertex;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;
using KorvaEngine::Vector4;

namespace
{
// Element `index` of a list of T; a used-up helper's null list raises NullReferenceException and an index
// outside the list ArgumentOutOfRangeException, as a list's indexer does.
template <typename T> T& VertexHelperElement(VelmirList* list, int32_t index)
{
    // The list is null-checked first, so after ReleaseToPools each element access raises before
    // the index is looked at. The index test itself is VelmirListAddressAt returning null.
    void* address = VelmirListAddressAt(NullCheck(list), index);
    if (address == nullptr)
        VelmirBaseRaise(VelmirGetBaseClasses().argumentOutOfRangeException, "Index was out of range.", "index");
    // The reference points into the list itself, which is what lets WriteVertex assign through it.
    // T is only a cast and is not checked against the list's element type, so the caller must name
    // the type the stream was borrowed with.
    return *static_cast<T*>(address);
}

// The value is handed over by address and without a size, so T must be exactly the element type of
// the list. T is deduced from the argument, so passing a wider or narrower number than the stream
// holds would compile and store wrong data.
template <typename T> void VertexHelperAdd(VelmirList* list, const T& value)
{
    VelmirListAdd(NullCheck(list), &value);
}

// The list fields with the pool each one came from, in declaration order.
struct VertexHelperStream
{
    // A pointer to member rather than an address, so that one constant table serves every helper:
    // Construct, ClearAll and ReleaseToPools apply it to their own object.
    VelmirList* VertexHelper::*field;
    // Used both to borrow and to give back, which keeps a list from ending up in the pool of
    // another element type.
    ListKind kind;
};
// A new stream needs a row here, otherwise it is never borrowed, cleared or released. It also
// needs a Field entry in RegisterUIVertexHelperClasses and a line in each method that names the
// streams one by one.
constexpr VertexHelperStream kVertexHelperStreams[] = {
    {&VertexHelper::m_PositionStream, ListKind::Vector3}, {&VertexHelper::m_ColorStream, ListKind::Color32},
    {&VertexHelper::m_Uv0Stream, ListKind::Vector2},      {&VertexHelper::m_Uv1Stream, ListKind::Vector2},
    {&VertexHelper::m_Uv2Stream, ListKind::Vector2},      {&VertexHelper::m_Uv3Stream, ListKind::Vector2},
    {&VertexHelper::m_NormalStream, ListKind::Vector3},   {&VertexHelper::m_TangentStream, ListKind::Vector4},
    {&VertexHelper::m_IndexStream, ListKind::Int32},
};
} // namespace

// Allocating the object borrows nothing. The lists arrive with Construct, so both New overloads
// must run a constructor before handing the helper out. The class comes from
// RegisterUIVertexHelperClasses, which therefore has to run first.
VertexHelper* VertexHelper::New()
{
    auto* helper = static_cast<VertexHelper*>(VelmirObjectNew(GetUIClasses().vertexHelper));
    helper->Construct();
    return helper;
}

VertexHelper* VertexHelper::New(KorvaEngine::Mesh* mesh)
{
    auto* helper = static_cast<VertexHelper*>(VelmirObjectNew(GetUIClasses().vertexHelper));
    helper->ConstructFromMesh(mesh);
    return helper;
}

// Overwrites the fields without looking at them, so it must run once per helper, or again only
// after ReleaseToPools; otherwise the lists held before would not return to their pools.
void VertexHelper::Construct()
{
    for (const VertexHelperStream& stream : kVertexHelperStreams)
        this->*stream.field = ListRecycler::Get(stream.kind);
}

namespace
{
// Appends every element of a channel array (null or empty adds nothing) to the list.
template <typename T> void VertexHelperAppendArray(VelmirList* list, VelmirArray* values)
{
    // The length is read once, before anything is appended. A null array counts as length 0, so a
    // mesh channel that yields no array needs no special case in ConstructFromMesh.
    const uintptr_t length = values != nullptr ? VelmirArrayGetLength(values) : 0;
    for (uintptr_t i = 0; i < length; ++i)
        VertexHelperAdd(list, *static_cast<const T*>(VelmirArrayAddressAt(values, sizeof(T), i)));
}
} // namespace

void VertexHelper::ConstructFromMesh(KorvaEngine::Mesh* mesh)
{
    // Checked before Construct so that a null mesh raises while no list has been borrowed yet.
    NullCheck(mesh);
    Construct();
    // Each channel is copied at its own length. A mesh with 4 positions and no colours gives 4
    // positions and 0 colours, and ReadVertex(0) would then raise at the colour list although
    // VertexCount returns 4.
    VertexHelperAppendArray<Vector3>(m_PositionStream, mesh->get_vertices());
    VertexHelperAppendArray<Color32>(m_ColorStream, mesh->get_colors32());
    VertexHelperAppendArray<Vector2>(m_Uv0Stream, mesh->get_uv());
    VertexHelperAppendArray<Vector2>(m_Uv1Stream, mesh->get_uv2());
    VertexHelperAppendArray<Vector2>(m_Uv2Stream, mesh->get_uv3());
    VertexHelperAppendArray<Vector2>(m_Uv3Stream, mesh->get_uv4());
    VertexHelperAppendArray<Vector3>(m_NormalStream, mesh->get_normals());
    VertexHelperAppendArray<Vector4>(m_TangentStream, mesh->get_tangents());
    // Only submesh 0 is taken, so the triangles of further submeshes do not reach the helper,
    // while the vertices they use do.
    VertexHelperAppendArray<int32_t>(m_IndexStream, mesh->GetIndices(0));
}

void VertexHelper::WriteToMesh(KorvaEngine::Mesh* mesh)
{
    NullCheck(mesh)->Clear();
    // The count is that of the position list alone. 64999 vertices pass and 65000 raise.
    if (VertexCount() >= kMaxVertices)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), "Mesh can not have more than 65000 vertices");
    // The vertex channels go in before the triangles because the indices refer to those vertices,
    // and the bounds come last because they depend on the positions just written.
    mesh->SetVertices(m_PositionStream);
    mesh->SetColors(m_ColorStream);
    mesh->SetUVs(0, m_Uv0Stream);
    mesh->SetUVs(1, m_Uv1Stream);
    mesh->SetUVs(2, m_Uv2Stream);
    mesh->SetUVs(3, m_Uv3Stream);
    mesh->SetNormals(m_NormalStream);
    mesh->SetTangents(m_TangentStream);
    mesh->SetTriangles(m_IndexStream, 0);
    mesh->RecalculateBounds();
}

// Unlike ReleaseToPools this keeps the fields set, so the helper can be filled again straight
// away.
void VertexHelper::ClearAll()
{
    for (const VertexHelperStream& stream : kVertexHelperStreams)
        UiListClear(this->*stream.field);
}

// Positions stand for all eight vertex lists. The append methods add one element to each list, so
// the lists stay equally long unless a mesh or a loaded stream brought channels of different
// length.
int32_t VertexHelper::VertexCount()
{
    return NullCheck(m_PositionStream)->_size;
}

// Counts single indices, not triangles: one AppendQuad adds two triangles and so raises this by 6.
int32_t VertexHelper::IndexCount()
{
    return NullCheck(m_IndexStream)->_size;
}

void VertexHelper::ReadVertex(UIVertex& vertex, int32_t index)
{
    // The position lookup raises before anything is assigned, so an index outside that list leaves
    // the caller's vertex unchanged. If only a later list is too short, the members before it have
    // already been overwritten.
    vertex.position = VertexHelperElement<Vector3>(m_PositionStream, index);
    vertex.color = VertexHelperElement<Color32>(m_ColorStream, index);
    vertex.uv0 = VertexHelperElement<Vector2>(m_Uv0Stream, index);
    vertex.uv1 = VertexHelperElement<Vector2>(m_Uv1Stream, index);
    vertex.uv2 = VertexHelperElement<Vector2>(m_Uv2Stream, index);
    vertex.uv3 = VertexHelperElement<Vector2>(m_Uv3Stream, index);
    vertex.normal = VertexHelperElement<Vector3>(m_NormalStream, index);
    vertex.tangent = VertexHelperElement<Vector4>(m_TangentStream, index);
}

void VertexHelper::WriteVertex(UIVertex vertex, int32_t index)
{
    // Each line checks the index against its own list. With lists of equal length a bad index
    // raises here and nothing is changed; with unequal lengths the streams written before the
    // short one keep the new values.
    VertexHelperElement<Vector3>(m_PositionStream, index) = vertex.position;
    VertexHelperElement<Color32>(m_ColorStream, index) = vertex.color;
    VertexHelperElement<Vector2>(m_Uv0Stream, index) = vertex.uv0;
    VertexHelperElement<Vector2>(m_Uv1Stream, index) = vertex.uv1;
    VertexHelperElement<Vector2>(m_Uv2Stream, index) = vertex.uv2;
    VertexHelperElement<Vector2>(m_Uv3Stream, index) = vertex.uv3;
    VertexHelperElement<Vector3>(m_NormalStream, index) = vertex.normal;
    VertexHelperElement<Vector4>(m_TangentStream, index) = vertex.tangent;
}

void VertexHelper::ReleaseToPools()
{
    for (const VertexHelperStream& stream : kVertexHelperStreams)
    {
        // NullCheck makes a second release, or Dispose after ReleaseToPools, raise at the first
        // stream instead of passing null to the pool.
        ListRecycler::Release(stream.kind, NullCheck(this->*stream.field));
        // Cleared at once because the pool may lend the list to another helper. A leftover pointer
        // would let this one write into somebody else's geometry.
        this->*stream.field = nullptr;
    }
}

// All three vertex overloads end here, so this is the place that keeps the eight vertex lists
// equally long. A vertex attribute added to the helper must get its element here, even if it is
// only a default.
void VertexHelper::AppendVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
{
    constexpr Vector2 zero{0.0f, 0.0f};
    VertexHelperAdd(m_PositionStream, position);
    VertexHelperAdd(m_ColorStream, color);
    VertexHelperAdd(m_Uv0Stream, uv0);
    VertexHelperAdd(m_Uv1Stream, uv1);
    // The zeros are needed to keep these lists in step with the others. A caller who wants uv2 or
    // uv3 on an appended vertex can set them afterwards with WriteVertex at the new index.
    VertexHelperAdd(m_Uv2Stream, zero);
    VertexHelperAdd(m_Uv3Stream, zero);
    VertexHelperAdd(m_NormalStream, normal);
    VertexHelperAdd(m_TangentStream, tangent);
}

void VertexHelper::AppendSimpleVertex(Vector3 position, Color32 color, Vector2 uv0)
{
    AppendVertex(position, color, uv0, Vector2{0.0f, 0.0f}, s_FallbackNormal, s_FallbackTangent);
}

void VertexHelper::AppendRecord(UIVertex vertex)
{
    AppendVertex(vertex.position, vertex.color, vertex.uv0, vertex.uv1, vertex.normal, vertex.tangent);
}

// The indices are stored as given, and they may refer to vertices that are appended later. The
// order of the three is kept, and with it the winding of the triangle.
void VertexHelper::AppendTriangle(int32_t index0, int32_t index1, int32_t index2)
{
    VertexHelperAdd(m_IndexStream, index0);
    VertexHelperAdd(m_IndexStream, index1);
    VertexHelperAdd(m_IndexStream, index2);
}

void VertexHelper::AppendQuad(VelmirArray* vertices)
{
    // Tested before the first append, so a short array leaves the helper as it was. Elements past
    // the fourth are ignored.
    if (VelmirArrayGetLength(NullCheck(vertices)) < 4)
        VelmirBaseRaise(VelmirGetBaseClasses().indexOutOfRangeException, "Index was outside the bounds of the array.");
    // Must be read before the loop, which raises the count by 4. With 8 vertices present start is
    // 8, the records become vertices 8 to 11, and the triangles are (8, 9, 10) and (10, 11, 8),
    // sharing the edge between 8 and 10.
    const int32_t start = VertexCount();
    for (uintptr_t i = 0; i < 4; ++i)
        AppendRecord(*static_cast<const UIVertex*>(VelmirArrayAddressAt(vertices, sizeof(UIVertex), i)));
    AppendTriangle(start, start + 1, start + 2);
    AppendTriangle(start + 2, start + 3, start);
}

void VertexHelper::LoadVertexStream(VelmirList* vertices, VelmirList* indices)
{
    // The two arguments are independent. With null vertices the present ones stay and only indices
    // are added.
    if (vertices != nullptr)
        KorvaEngine::CanvasRenderer::SplitUIVertexStreamsOnly(vertices, m_PositionStream, m_ColorStream, m_Uv0Stream, m_Uv1Stream,
                                                              m_Uv2Stream, m_Uv3Stream, m_NormalStream, m_TangentStream);
    if (indices != nullptr)
    {
        // The values are copied without an offset, so they must already count from the first
        // vertex of the loaded list. Indices held before the call stay in front of them; a caller
        // who wants only the new ones calls ClearAll first.
        for (int32_t i = 0; i < indices->_size; ++i)
            VertexHelperAdd(m_IndexStream, VertexHelperElement<int32_t>(indices, i));
    }
}

void VertexHelper::LoadTriangleStream(VelmirList* vertices)
{
    if (vertices == nullptr)
        return;
    // The index list is passed along too, so vertices and indices are both rewritten here, unlike
    // in LoadVertexStream. Each run of three records forms one triangle.
    KorvaEngine::CanvasRenderer::SplitUIVertexStreams(vertices, m_PositionStream, m_ColorStream, m_Uv0Stream, m_Uv1Stream,
                                                      m_Uv2Stream, m_Uv3Stream, m_NormalStream, m_TangentStream, m_IndexStream);
}

// The helper's own streams serve as the source here and the argument is the target, the reverse of
// LoadTriangleStream. For a single quad of 4 vertices and 6 indices the list receives 6 records.
void VertexHelper::ExtractTriangleStream(VelmirList* vertices)
{
    if (vertices == nullptr)
        return;
    KorvaEngine::CanvasRenderer::CreateUIVertexStream(vertices, m_PositionStream, m_ColorStream, m_Uv0Stream, m_Uv1Stream,
                                                      m_Uv2Stream, m_Uv3Stream, m_NormalStream, m_TangentStream, m_IndexStream);
}

void RegisterUIVertexHelperClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    // The class record is stored here, and both New overloads read it from there to allocate, so
    // no helper can be created before this function has run.
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* v3 = VelmirClassGetType(c.vector3);
    const VelmirType* v4 = VelmirClassGetType(c.vector4);
    const VelmirType* color32 = VelmirClassGetType(c.color32);
    const VelmirType* vertexType = VelmirClassGetType(GetTextRenderingModuleClasses().uiVertex);
    // Builds the type of a list of the given element type. Its uses below have to agree with the
    // ListKind of the same stream in kVertexHelperStreams, since that pool supplies the list.
    const auto listOf = [&](const VelmirType* element)
    { return VelmirClassGetType(VelmirGenericInstanceGet(base.list, {element})); };
    const VelmirType* vertexListType = listOf(vertexType);

    u.vertexHelper = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                 .name = "VertexHelper",
                                                 .size = sizeof(VertexHelper),
                                                 .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    using H = VertexHelper;
    // Managed overloads share one name and differ in their parameter lists: the two ".ctor"
    // entries and the three "AppendVertex" entries each lead to a separately named C++ method. A
    // changed C++ signature therefore needs the same change in its parameter list here.
    VelmirClassBuilder(u.vertexHelper)
        .Field("m_PositionStream", listOf(v3), &H::m_PositionStream, kVelmirFieldAttributePrivate)
        .Field("m_ColorStream", listOf(color32), &H::m_ColorStream, kVelmirFieldAttributePrivate)
        .Field("m_Uv0Stream", listOf(v2), &H::m_Uv0Stream, kVelmirFieldAttributePrivate)
        .Field("m_Uv1Stream", listOf(v2), &H::m_Uv1Stream, kVelmirFieldAttributePrivate)
        .Field("m_Uv2Stream", listOf(v2), &H::m_Uv2Stream, kVelmirFieldAttributePrivate)
        .Field("m_Uv3Stream", listOf(v2), &H::m_Uv3Stream, kVelmirFieldAttributePrivate)
        .Field("m_NormalStream", listOf(v3), &H::m_NormalStream, kVelmirFieldAttributePrivate)
        .Field("m_TangentStream", listOf(v4), &H::m_TangentStream, kVelmirFieldAttributePrivate)
        .Field("m_IndexStream", listOf(intType), &H::m_IndexStream, kVelmirFieldAttributePrivate)
        .Method<&H::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&H::ConstructFromMesh>(".ctor", voidType, {{VelmirClassGetType(c.mesh), "m"}}, kCoreConstructor)
        .Method<&H::WriteToMesh>("WriteToMesh", voidType, {{VelmirClassGetType(c.mesh), "mesh"}})
        .Method<&H::ClearAll>("ClearAll", voidType, {})
        .Method<&H::VertexCount>("VertexCount", intType, {})
        .Method<&H::IndexCount>("IndexCount", intType, {})
        .Method<&H::ReadVertex>("ReadVertex", voidType,
                                {{VelmirClassGetByRefType(GetTextRenderingModuleClasses().uiVertex), "vertex"}, {intType, "i"}})
        .Method<&H::WriteVertex>("WriteVertex", voidType, {{vertexType, "vertex"}, {intType, "i"}})
        .Method<&H::ReleaseToPools>("ReleaseToPools", voidType, {})
        .Method<&H::Dispose>("Dispose", voidType, {}, kCoreMethod | kVelmirMethodAttributeVirtual)
        .Method<&H::AppendVertex>(
            "AppendVertex", voidType,
            {{v3, "position"}, {color32, "color"}, {v2, "uv0"}, {v2, "uv1"}, {v3, "normal"}, {v4, "tangent"}})
        .Method<&H::AppendSimpleVertex>("AppendVertex", voidType, {{v3, "position"}, {color32, "color"}, {v2, "uv0"}})
        .Method<&H::AppendRecord>("AppendVertex", voidType, {{vertexType, "vertex"}})
        .Method<&H::AppendTriangle>("AppendTriangle", voidType, {{intType, "i0"}, {intType, "i1"}, {intType, "i2"}})
        .Method<&H::AppendQuad>(
            "AppendQuad", voidType,
            {{VelmirClassGetType(VelmirArrayClassGet(GetTextRenderingModuleClasses().uiVertex, 1)), "vertices"}})
        .Method<&H::LoadVertexStream>("LoadVertexStream", voidType, {{vertexListType, "vertices"}, {listOf(intType), "indices"}})
        .Method<&H::LoadTriangleStream>("LoadTriangleStream", voidType, {{vertexListType, "vertices"}})
        .Method<&H::ExtractTriangleStream>("ExtractTriangleStream", voidType, {{vertexListType, "vertices"}})
        .Implements(base.iDisposable);
}
} // namespace KorvaUI
