// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/MeshEffects.h"

#include <algorithm>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::Color32;
using KorvaEngine::UIVertex;
using KorvaEngine::Vector2;

namespace
{
// A vertex-helper over a mesh, released to the pools on every way out.
struct MeshEffectHelperScope
{
    // Has to be non-null, because the destructor calls Dispose through it without a check;
    // ModifyMesh fills it straight from VertexHelper::New.
    VertexHelper* helper;
    ~MeshEffectHelperScope() { helper->Dispose(); }
};

// A pooled UIVertex list, returned on every way out.
struct MeshEffectBorrowedVertices
{
    VelmirList* list = ListRecycler::Get(ListKind::UIVertex);
    ~MeshEffectBorrowedVertices()
    {
        // Destructors are implicitly noexcept, so an exception escaping from Release would
        // terminate the process, also when the list is returned during unwinding. The release
        // therefore goes through RunGuarded.
        RunGuarded([this] { ListRecycler::Release(ListKind::UIVertex, list); });
    }
};

UIVertex& MeshEffectVertexAt(VelmirList* list, int32_t index)
{
    // The reference points into the list's own storage. Don't hold it across VelmirListAdd, since
    // a growing list may move its elements; AppendShadowCopies fetches it again after each add.
    return *static_cast<UIVertex*>(VelmirListAddressAt(list, index));
}
} // namespace

// ---- BaseMeshEffect ------------------------------------------------------------------------------------------

UiGraphic* BaseMeshEffect::get_EffectGraphic()
{
    // IsAlive instead of a plain null test also catches a cached graphic that has since been
    // destroyed. When the object has no graphic the lookup result is not alive either, so the next
    // call searches again and callers have to check what they get.
    if (!IsAlive(m_Graphic))
        m_Graphic = static_cast<UiGraphic*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetUIClasses().uiGraphic))));
    return m_Graphic;
}

void BaseMeshEffect::MarkGraphicGeometryDirty()
{
    UiGraphic* graphic = get_EffectGraphic();
    // The getter may still have found nothing, hence the second check; an effect without a graphic
    // skips the marking silently. Nothing is recomputed here, the effect only asks its graphic for
    // new geometry.
    if (IsAlive(graphic))
        graphic->CallMarkGeometryDirty();
}

void BaseMeshEffect::ModifyMesh(KorvaEngine::Mesh* mesh)
{
    MeshEffectHelperScope scope{VertexHelper::New(mesh)};
    // BaseMeshEffect has no helper form of its own in C++ and its ModifyMesh is not a C++ virtual,
    // so the call goes through GraphicModifiers to reach the form of the concrete effect.
    GraphicModifiers::ModifyMesh(this, scope.helper);
    // Reached only when the effect returned normally. If it throws, this write is skipped and the
    // half-edited helper is not copied into the mesh.
    scope.helper->WriteToMesh(mesh);
}

// ---- Shadow --------------------------------------------------------------------------------------------------

void Shadow::Construct()
{
    // The defaults are written straight to the fields. Going through the setters would look up the
    // graphic and mark it dirty while the object is still being constructed.
    m_ShadowColor = KorvaEngine::Color(0.0f, 0.0f, 0.0f, 0.5f);
    m_ShadowOffset = Vector2{1.0f, -1.0f};
    m_MultiplyGraphicAlpha = true;
}

void Shadow::set_ShadowColor(KorvaEngine::Color value)
{
    m_ShadowColor = value;
    MarkGraphicGeometryDirty();
}

void Shadow::set_ShadowOffset(Vector2 value)
{
    // Each component is limited on its own, so the direction can change: (1200, -300) becomes
    // (600, -300), not a scaled-down vector.
    const Vector2 clamped{std::clamp(value.x, -kMaxOffset, kMaxOffset), std::clamp(value.y, -kMaxOffset, kMaxOffset)};
    // The comparison uses the clamped value. With 600 stored, a request for 900 on the same axis
    // clamps to 600 and, if the other component also matches, causes no rebuild. Since the test is
    // approximate, a change below its tolerance is dropped and the old value stays.
    if (Vector2::op_Equality(m_ShadowOffset, clamped))
        return;
    m_ShadowOffset = clamped;
    MarkGraphicGeometryDirty();
}

void Shadow::set_MultiplyGraphicAlpha(bool value)
{
    // Stored without comparing, so setting the current value again still marks the geometry dirty.
    m_MultiplyGraphicAlpha = value;
    MarkGraphicGeometryDirty();
}

void Shadow::AppendShadowCopies(VelmirList* vertices, Color32 color, int32_t start, int32_t end, float dx, float dy)
{
    // `end` is a fixed argument, so vertices appended by the loop are not visited, and an empty
    // range does nothing. The range must lie inside the list. With A B C and the range 0 to 3, the
    // result is A' B' C' A B C: the shadows take the old places and the originals follow, which
    // puts the shadows beneath.
    for (int32_t i = start; i < end; ++i)
    {
        // Taken by value, because the add below may move the list's storage and leave a reference
        // dangling.
        UIVertex vertex = MeshEffectVertexAt(vertices, i);
        // Has to come before the edits below, so that the appended vertex is still the unchanged
        // original.
        VelmirListAdd(vertices, &vertex);
        // Read before the colour is replaced, as the alpha scaling needs the original vertex's
        // value.
        const uint8_t ownAlpha = vertex.color.a;
        vertex.position.x += dx;
        vertex.position.y += dy;
        vertex.color = color;
        // The product is computed in 32 bits, where its maximum of 255 * 255 = 65025 fits, and the
        // division brings it back to 0..255, rounding down. A shadow alpha of 128 on a vertex
        // alpha of 128 gives 16384 / 255 = 64; a vertex alpha of 255 leaves 128 unchanged. Without
        // the flag, a fully transparent vertex still casts a shadow with the full shadow alpha.
        if (m_MultiplyGraphicAlpha)
            vertex.color.a = static_cast<uint8_t>(static_cast<int32_t>(color.a) * ownAlpha / 255);
        MeshEffectVertexAt(vertices, i) = vertex;
    }
}

void Shadow::ModifyMesh(VertexHelper* helper)
{
    // The check belongs here because the graphic also calls disabled modifiers. Returning before
    // the helper is touched leaves the geometry as it was.
    if (!CallIsActive(this))
        return;
    MeshEffectBorrowedVertices vertices;
    // In this form every three vertices make one triangle and no indices are shared, so vertices
    // can be copied and shifted without rebuilding indices. A quad of two triangles arrives as 6
    // entries and leaves as 12.
    helper->ExtractTriangleStream(vertices.list);
    // The size is read before the call starts, so the range covers just the original vertices
    // although the list doubles during the call.
    AppendShadowCopies(vertices.list, Color32::op_Implicit(m_ShadowColor), 0, vertices.list->_size, m_ShadowOffset.x,
                       m_ShadowOffset.y);
    // The list already contains the originals besides the shadows, so the helper is emptied before
    // it takes the list back.
    helper->ClearAll();
    helper->LoadTriangleStream(vertices.list);
}

// ---- Outline -------------------------------------------------------------------------------------------------

void Outline::ModifyMesh(VertexHelper* helper)
{
    // Outline does not go through Shadow::ModifyMesh, so it needs its own activity check.
    if (!CallIsActive(this))
        return;
    MeshEffectBorrowedVertices vertices;
    helper->ExtractTriangleStream(vertices.list);
    // Taken before the first append; the ranges below are multiples of this original count.
    const int32_t n = vertices.list->_size;
    const float x = m_ShadowOffset.x;
    const float y = m_ShadowOffset.y;
    const Color32 color = Color32::op_Implicit(m_ShadowColor);
    // Each call shadows the unchanged copies the one before appended.
    AppendShadowCopies(vertices.list, color, 0, n, x, y);
    // After the first call the untouched geometry sits at n..2n, so this call turns that block
    // into the second shadow and appends the geometry again. With n = 6 the ranges are 0..6,
    // 6..12, 12..18 and 18..24, and the list ends with 30 vertices, the originals at 24..30. A
    // wrong range would shadow a shadow or leave a copy of the geometry between the shadows.
    AppendShadowCopies(vertices.list, color, n, 2 * n, x, -y);
    AppendShadowCopies(vertices.list, color, 2 * n, 3 * n, -x, y);
    AppendShadowCopies(vertices.list, color, 3 * n, 4 * n, -x, -y);
    helper->ClearAll();
    helper->LoadTriangleStream(vertices.list);
}

// ---- PositionAsUV1 -------------------------------------------------------------------------------------------

void PositionAsUV1::ModifyMesh(VertexHelper* helper)
{
    UIVertex vertex{};
    const int32_t count = helper->VertexCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // The whole vertex is read and written back, so the attributes other than uv1 keep their
        // values.
        helper->ReadVertex(vertex, i);
        // Replaces whatever uv1 held and drops z. The position is the one present when this effect
        // runs, so shadow copies added before it get their own shifted positions.
        vertex.uv1 = Vector2{vertex.position.x, vertex.position.y};
        helper->WriteVertex(vertex, i);
    }
}

void RegisterUIMeshEffectClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    // The types below are taken from the class tables immediately, so the component base, graphic,
    // vertex helper, modifier interface and vertex list have to be registered before this function
    // runs.
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    const VelmirType* colorType = VelmirClassGetType(c.color);
    const VelmirType* color32Type = VelmirClassGetType(c.color32);
    const VelmirType* meshType = VelmirClassGetType(c.mesh);
    const VelmirType* helperType = VelmirClassGetType(u.vertexHelper);
    const VelmirType* graphicType = VelmirClassGetType(u.uiGraphic);
    const VelmirType* vertexListType = VelmirClassGetType(GetTextRenderingModuleClasses().uiVertexList);
    constexpr uint32_t kProtectedOverride =
        kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kVirtual = kCoreMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kStored = kVelmirFieldAttributePrivate;

    VelmirClass* vertexEffect = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                            .name = "VertexEffectBase",
                                                            .parent = u.uiComponentBase,
                                                            .size = sizeof(UiComponentBase),
                                                            .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract});
    // The `true` argument makes the obsolete note an error; the interface below passes `false`.
    VelmirClassBuilder(vertexEffect)
        .AbstractMethod("ModifyVertices", voidType, {{vertexListType, "vertices"}})
        .Attribute(u.obsoleteNote, &InitObsoleteNote<kModifyVerticesObsoleteText, true>)
        .ClassAttribute(u.obsoleteNote, &InitObsoleteNote<kVertexEffectObsoleteText, true>);
    VelmirClass* vertexModifier =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "IVertexListModifier", .kind = kVelmirClassKindInterface});
    VelmirClassBuilder(vertexModifier)
        .AbstractMethod("ModifyVertices", voidType, {{vertexListType, "verts"}})
        .ClassAttribute(u.obsoleteNote, &InitObsoleteNote<kVertexModifierObsoleteText, false>);

    // Each class is added before the ones that name it as parent: this one before Shadow and
    // PositionAsUV1, Shadow before Outline.
    u.baseMeshEffect = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                   .name = "BaseMeshEffect",
                                                   .parent = u.uiComponentBase,
                                                   .size = sizeof(BaseMeshEffect),
                                                   .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract});
    using B = BaseMeshEffect;
    // m_Graphic is left out of serialization because it is only a cache that get_EffectGraphic
    // fills again. The two ModifyMesh entries differ by parameter: the mesh form is implemented
    // here and calls the helper form, which stays abstract for the concrete effects.
    VelmirClassBuilder(u.baseMeshEffect)
        .Field("m_Graphic", graphicType, &B::m_Graphic, kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Method<&B::get_EffectGraphic>("get_EffectGraphic", graphicType, {}, kCoreSpecialMethod)
        .Method<&B::OnEnable>("OnEnable", voidType, {}, kProtectedOverride)
        .Method<&B::OnDisable>("OnDisable", voidType, {}, kProtectedOverride)
        .Method<&B::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", voidType, {}, kProtectedOverride)
        .Method<static_cast<void (B::*)(Mesh*)>(&B::ModifyMesh)>("ModifyMesh", voidType, {{meshType, "mesh"}}, kVirtual)
        .AbstractMethod("ModifyMesh", voidType, {{helperType, "vh"}})
        .Property("EffectGraphic", "get_EffectGraphic", nullptr)
        .Implements(u.meshModifier);

    u.shadow = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "Shadow", .parent = u.baseMeshEffect, .size = sizeof(Shadow)});
    using S = Shadow;
    using AppendForm = void (S::*)(VelmirList*, Color32, int32_t, int32_t, float, float);
    // A named initializer_list keeps its backing array alive as long as itself, so both append
    // methods below can share this one.
    const std::initializer_list<VelmirParameterDefinition> appendParameters = {{vertexListType, "verts"}, {color32Type, "color"},
                                                                               {intType, "start"},        {intType, "end"},
                                                                               {floatType, "x"},          {floatType, "y"}};
    // An Attribute call applies to the member added just before it, so each serializeField has to
    // stay directly behind its field.
    VelmirClassBuilder(u.shadow)
        .Field("m_ShadowColor", colorType, &S::m_ShadowColor, kStored)
        .Attribute(c.serializeField)
        .Field("m_ShadowOffset", v2, &S::m_ShadowOffset, kStored)
        .Attribute(c.serializeField)
        .Field("m_MultiplyGraphicAlpha", boolType, &S::m_MultiplyGraphicAlpha, kStored)
        .Attribute(c.serializeField)
        .Method<&S::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&S::get_ShadowColor>("get_ShadowColor", colorType, {}, kCoreSpecialMethod)
        .Method<&S::set_ShadowColor>("set_ShadowColor", voidType, {{colorType, "value"}}, kCoreSpecialMethod)
        .Method<&S::get_ShadowOffset>("get_ShadowOffset", v2, {}, kCoreSpecialMethod)
        .Method<&S::set_ShadowOffset>("set_ShadowOffset", voidType, {{v2, "value"}}, kCoreSpecialMethod)
        .Method<&S::get_MultiplyGraphicAlpha>("get_MultiplyGraphicAlpha", boolType, {}, kCoreSpecialMethod)
        .Method<&S::set_MultiplyGraphicAlpha>("set_MultiplyGraphicAlpha", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<static_cast<AppendForm>(&S::AppendShadowCopies)>("AppendShadowCopies", voidType, appendParameters,
                                                                 kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig)
        .Method<static_cast<AppendForm>(&S::AppendShadow)>("AppendShadow", voidType, appendParameters,
                                                           kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig)
        .Method<static_cast<void (S::*)(VertexHelper*)>(&S::ModifyMesh)>("ModifyMesh", voidType, {{helperType, "vh"}}, kVirtual)
        .Property("ShadowColor", "get_ShadowColor", "set_ShadowColor")
        .Property("ShadowOffset", "get_ShadowOffset", "set_ShadowOffset")
        .Property("MultiplyGraphicAlpha", "get_MultiplyGraphicAlpha", "set_MultiplyGraphicAlpha")
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kShadowMenuPath>);

    u.outline =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "Outline", .parent = u.shadow, .size = sizeof(Outline)});
    // Outline adds no fields; colour, offset and alpha flag, with their accessors, come from
    // Shadow, and only the helper form of ModifyMesh is replaced.
    VelmirClassBuilder(u.outline)
        .Method<&Outline::ModifyMesh>("ModifyMesh", voidType, {{helperType, "vh"}}, kVirtual)
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kOutlineMenuPath>);

    u.positionAsUV1 = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "PositionAsUV1", .parent = u.baseMeshEffect, .size = sizeof(PositionAsUV1)});
    VelmirClassBuilder(u.positionAsUV1)
        .Method<&PositionAsUV1::ModifyMesh>("ModifyMesh", voidType, {{helperType, "vh"}}, kVirtual)
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kPositionAsUV1MenuPath>);
}
} // namespace KorvaUI
