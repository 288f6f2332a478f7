// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `UiGraphic`: the base of every component drawn on a canvas. It keeps the tint colour and material an object is
// drawn with, marks geometry and material dirty (which queues it once in the canvas rebuild registry), rebuilds
// them in the first graphic pass through the shared vertex helper and the shared work mesh, hands the result to
// the canvas renderer on its object, answers its share of a UI raycast and fades the renderer's colour.
// `CanvasGraphicRegistry` lists the graphics of each canvas for the raycasters.
//
// Overridable members are called through the runtime (a subclass's override runs). The other components on the
// object change the material (`IRenderMaterialModifier`), edit the geometry (`IMeshModifier`) and veto raycasts
// (`IRaycastLocationFilter`). A renderer that is gone fails rebuilds with the engine's destroyed-object error.
// Main thread; one helper and one mesh serve all graphics, which is safe because rebuilds never nest.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/UiComponentBase.h"

struct VelmirDelegate;
struct VelmirImage;
struct VelmirList;

namespace KorvaEngine
{
struct Camera;
struct Canvas;
struct CanvasRenderer;
struct Material;
struct Mesh;
struct RectTransform;
struct Texture;
struct Texture2D;
struct Transform;
} // namespace KorvaEngine

namespace KorvaUI
{
struct IndexedUniqueList;
struct TweenDriver;
struct VertexHelper;

inline constexpr char kFillVertexListObsoleteText[] = "Use OnPopulateMesh instead.";
inline constexpr char kPopulateMeshObsoleteText[] = "Use OnPopulateMesh(VertexHelper vh) instead.";
// The hide flags of the shared work mesh: not shown, not saved, not unloaded.
inline constexpr int32_t kSharedWorkMeshHideFlags = 61;

// "Korva.UI.UiGraphic" (abstract).
struct UiGraphic : UiComponentBase
{
    // Declaration order is the stored order of the managed fields.
    KorvaEngine::Material* m_AssignedMaterial; // stored; former key "m_Mat"
    KorvaEngine::Color m_TintColor;            // stored
    bool m_ReceivesRaycasts;                   // stored
    KorvaEngine::RectTransform* m_CachedRectTransform;
    KorvaEngine::CanvasRenderer* m_CachedCanvasRenderer;
    KorvaEngine::Canvas* m_CachedCanvas;
    bool m_GeometryDirty;
    bool m_RenderMaterialDirty;
    VelmirDelegate* m_LayoutDirtiedHandlers; // System.Action, or null
    VelmirDelegate* m_GeometryDirtiedHandlers;
    VelmirDelegate* m_MaterialDirtiedHandlers;
    TweenDriver* m_TintTweenRunner;
    bool m_LegacyMeshPath;

    /// The constructor: white, raycast target, the legacy mesh path and a tween runner hosted by this graphic.
    void Construct();

    static KorvaEngine::Material* get_SharedDefaultUiMaterial();
    static KorvaEngine::Mesh* get_SharedWorkMesh();
    static VertexHelper* SharedVertexHelper();
    static KorvaEngine::Color MakeAlphaOnlyColor(float alpha) { return KorvaEngine::Color(0.0f, 0.0f, 0.0f, alpha); }

    KorvaEngine::Color get_TintColor() { return m_TintColor; }
    /// Stores a colour differing in any component exactly and then marks the geometry dirty.
    void set_TintColor(KorvaEngine::Color value);
    bool get_ReceivesRaycasts() { return m_ReceivesRaycasts; }
    void set_ReceivesRaycasts(bool value) { m_ReceivesRaycasts = value; }
    bool get_LegacyMeshPath() { return m_LegacyMeshPath; }
    void set_LegacyMeshPath(bool value) { m_LegacyMeshPath = value; }
    int32_t get_RenderDepth();
    KorvaEngine::RectTransform* get_OwnRectTransform();
    KorvaEngine::CanvasRenderer* get_OwnCanvasRenderer();
    KorvaEngine::Canvas* get_OwningCanvas();
    KorvaEngine::Material* get_FallbackMaterial() { return get_SharedDefaultUiMaterial(); }
    /// The stored material when set and alive, else the (overridable) fallback material.
    KorvaEngine::Material* get_AssignedMaterial();
    void set_AssignedMaterial(KorvaEngine::Material* value);
    /// The assigned material passed through every material modifier on the object, in component order.
    KorvaEngine::Material* get_EffectiveMaterial();
    KorvaEngine::Texture* get_PrimaryTexture();

    void MarkAllDirty();
    void MarkLayoutDirty();
    void MarkGeometryDirty();
    void MarkMaterialDirty();
    void HandleCullStateChanged();

    // CanvasElement.
    /// Pass 3 on an unculled renderer: geometry (when dirty), then material (when dirty).
    void Rebuild(int32_t pass);
    KorvaEngine::Transform* GetTransform();
    void LayoutRebuildFinished() {}
    void GraphicRebuildFinished() {}

    void PushMaterialToRenderer();
    void RebuildGeometry();
    void FillVertexListObsolete(VelmirList*) {}
    /// The default geometry: one quad over the pixel-snapped rect in the tint colour.
    void OnPopulateMesh(VertexHelper* helper);
    /// The obsolete mesh form: the helper form, then the shared helper written into `mesh`.
    void OnPopulateMeshObsolete(KorvaEngine::Mesh* mesh);
    void ResizeToNativeSize() {}
    KorvaEngine::Rect GetPixelSnappedRect();
    KorvaEngine::Vector2 SnapPointToPixels(KorvaEngine::Vector2 point);
    /// The filters of the object and its ancestors up to an override-sorting canvas; false on the first veto.
    bool PassesRaycastFilters(KorvaEngine::Vector2 screenPoint, KorvaEngine::Camera* eventCamera);
    void FadeTintTo(KorvaEngine::Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void FadeTintTo(KorvaEngine::Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRgb);
    void FadeAlphaTo(float alpha, float duration, bool ignoreTimeScale);

    void AddLayoutDirtiedHandler(VelmirDelegate* action);
    void RemoveLayoutDirtiedHandler(VelmirDelegate* action);
    void AddGeometryDirtiedHandler(VelmirDelegate* action);
    void RemoveGeometryDirtiedHandler(VelmirDelegate* action);
    void AddMaterialDirtiedHandler(VelmirDelegate* action);
    void RemoveMaterialDirtiedHandler(VelmirDelegate* action);

    // Engine hooks.
    void OnEnable();
    void OnDisable();
    void OnRectTransformDimensionsChange();
    void OnBeforeTransformParentChanged();
    void OnTransformParentChanged();
    void OnDidApplyAnimationProperties() { CallMarkAllDirty(); }
    void OnCanvasHierarchyChanged();

    /// The overridable members through the runtime.
    void CallMarkAllDirty();
    void CallMarkLayoutDirty();
    void CallMarkGeometryDirty();
    void CallMarkMaterialDirty();
    KorvaEngine::Color CallTintColor();
    bool CallReceivesRaycasts();
    KorvaEngine::Material* CallAssignedMaterial();
    KorvaEngine::Material* CallEffectiveMaterial();
    KorvaEngine::Texture* CallPrimaryTexture();
    void CallRebuildGeometry();
    void CallPushMaterialToRenderer();
    void CallOnPopulateMesh(VertexHelper* helper);
    bool CallPassesRaycastFilters(KorvaEngine::Vector2 screenPoint, KorvaEngine::Camera* eventCamera);

    /// The tint as a 32-bit colour: each channel clamped to 0..1, times 255, truncated.
    static KorvaEngine::Color32 ToVertexColor(KorvaEngine::Color color);

private:
    void FindOwningCanvas();
    void GenerateMeshViaVertexHelper();
    void GenerateMeshViaMesh();
    void RunModifiers(VelmirObject* target, bool helperForm);
};
static_assert(sizeof(UiGraphic) > sizeof(KorvaEngine::Object));

// "Korva.UI.CanvasGraphicRegistry": canvas → ordered set of its graphics.
struct CanvasGraphicRegistry : VelmirObject
{
    VelmirObject* m_GraphicsByCanvas; // Dictionary<Canvas, IndexedUniqueList>

    static CanvasGraphicRegistry* Instance();
    /// A missing or destroyed canvas does nothing.
    static void RegisterGraphic(KorvaEngine::Canvas* canvas, UiGraphic* graphic);
    /// Removes the graphic; the canvas's entry goes with its last graphic.
    static void UnregisterGraphic(KorvaEngine::Canvas* canvas, UiGraphic* graphic);
    /// The canvas's set, or one shared empty set when it has none; callers must not change it.
    static IndexedUniqueList* GraphicsOf(KorvaEngine::Canvas* canvas);
    /// Whether the canvas has an entry (for tests and diagnostics).
    static bool HasEntry(KorvaEngine::Canvas* canvas);
    /// Forgets the instance, the shared statics and the methods of an earlier domain.
    static void Reset();
};

// Calls of the graphic-side interfaces on any implementation (a managed exception propagates).
struct GraphicModifiers
{
    static KorvaEngine::Material* ModifyRenderMaterial(VelmirObject* modifier, KorvaEngine::Material* material);
    static void ModifyMesh(VelmirObject* modifier, VertexHelper* helper);
    static void ModifyMeshObsolete(VelmirObject* modifier, KorvaEngine::Mesh* mesh);
    static bool AcceptsRaycastAt(VelmirObject* filter, KorvaEngine::Vector2 screenPoint, KorvaEngine::Camera* eventCamera);
};

void RegisterUIGraphicClasses(VelmirImage* image);
} // namespace KorvaUI
