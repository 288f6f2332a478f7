// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Mesh effects: components beside a graphic that rewrite its geometry after it was populated (the graphic calls
// every IMeshModifier on its object, enabled or not). `BaseMeshEffect` finds and caches the graphic of its object,
// marks the graphic's geometry dirty when the effect is switched on or off or animated, and adapts the mesh form of
// ModifyMesh to the vertex-helper form (the helper is released on every path, a managed exception included).
// `Shadow` draws a tinted, offset copy of every triangle beneath the geometry; `Outline` four of them, one per
// diagonal; `PositionAsUV1` stores each vertex's position in its second texture coordinate. Shadow and outline work
// on the triangle-list form: vertices earlier in the list are drawn beneath later ones. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/UI/UiComponentBase.h"

struct VelmirImage;
struct VelmirList;

namespace KorvaEngine
{
struct Mesh;
}

namespace KorvaUI
{
struct UiGraphic;
struct VertexHelper;

inline constexpr char kVertexEffectObsoleteText[] = "Use BaseMeshEffect instead";
inline constexpr char kModifyVerticesObsoleteText[] = "Use BaseMeshEffect.ModifyMeshes instead";
inline constexpr char kVertexModifierObsoleteText[] = "Use IMeshModifier instead";
inline constexpr char kShadowMenuPath[] = "UI/Effects/Shadow";
inline constexpr char kOutlineMenuPath[] = "UI/Effects/Outline";
inline constexpr char kPositionAsUV1MenuPath[] = "UI/Effects/Position As UV1";

// "Korva.UI.BaseMeshEffect" (abstract; IMeshModifier).
struct BaseMeshEffect : UiComponentBase
{
    UiGraphic* m_Graphic; // the object's graphic, looked up again while missing or destroyed

    UiGraphic* get_EffectGraphic();
    void OnEnable() { MarkGraphicGeometryDirty(); }
    void OnDisable() { MarkGraphicGeometryDirty(); }
    void OnDidApplyAnimationProperties() { MarkGraphicGeometryDirty(); }
    /// A helper over the mesh, the effect's helper form, the helper written back into the mesh; the helper is
    /// released also when the effect throws, and the exception goes on to the caller.
    void ModifyMesh(KorvaEngine::Mesh* mesh);

protected:
    void MarkGraphicGeometryDirty();
};

// "Korva.UI.Shadow".
struct Shadow : BaseMeshEffect
{
    KorvaEngine::Color m_ShadowColor;    // stored; (0, 0, 0, 0.5)
    KorvaEngine::Vector2 m_ShadowOffset; // stored; (1, -1), each component within -600..600
    bool m_MultiplyGraphicAlpha;         // stored; true

    static constexpr float kMaxOffset = 600.0f;

    void Construct();
    KorvaEngine::Color get_ShadowColor() { return m_ShadowColor; }
    /// Stores without comparing and marks the graphic's geometry dirty.
    void set_ShadowColor(KorvaEngine::Color value);
    KorvaEngine::Vector2 get_ShadowOffset() { return m_ShadowOffset; }
    /// Clamps each component to -600..600; a value approximately equal to the stored one does nothing.
    void set_ShadowOffset(KorvaEngine::Vector2 value);
    bool get_MultiplyGraphicAlpha() { return m_MultiplyGraphicAlpha; }
    void set_MultiplyGraphicAlpha(bool value);

    /// For each vertex of [start, end): appends an unchanged copy at the end of the list, then turns the vertex
    /// itself into the shadow (moved by (dx, dy), coloured `color`, its alpha scaled by the vertex's own when the
    /// graphic's alpha is multiplied).
    void AppendShadowCopies(VelmirList* vertices, KorvaEngine::Color32 color, int32_t start, int32_t end, float dx, float dy);
    void AppendShadow(VelmirList* vertices, KorvaEngine::Color32 color, int32_t start, int32_t end, float dx, float dy)
    {
        AppendShadowCopies(vertices, color, start, end, dx, dy);
    }
    /// One shadow copy beneath the geometry; nothing while the effect is not active.
    void ModifyMesh(VertexHelper* helper);
};

// "Korva.UI.Outline".
struct Outline : Shadow
{
    /// Copies shifted by (x, y), (x, -y), (-x, y), (-x, -y), then the geometry on top; nothing while not active.
    void ModifyMesh(VertexHelper* helper);
};

// "Korva.UI.PositionAsUV1".
struct PositionAsUV1 : BaseMeshEffect
{
    /// uv1 = (position x, position y) for every vertex, also while the component is disabled.
    void ModifyMesh(VertexHelper* helper);
};

// "Korva.UI.VertexEffectBase" (abstract, obsolete as an error) and "Korva.UI.IVertexListModifier" (obsolete): the
// former vertex-list effect forms, kept so that old scripts name them; no behaviour.

/// Registers the effect base, the three effects and the two obsolete forms.
void RegisterUIMeshEffectClasses(VelmirImage* image);
} // namespace KorvaUI
