// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Masking of graphics. Stencil side: a `Mask` draws its own graphic with a stencil-writing copy of the graphic's
// material and, after its children, a pop copy that undoes its bit; every `MaskableUiGraphic` below it draws with a
// copy that passes only where all bits of the masks above are set. `StencilMaterialCache` shares those copies
// between holders (reference counted; a copy is destroyed with its last holder). `MaskHierarchyUtility` counts
// masks, finds the sorting root and the rect masks that clip a graphic, and tells the maskable components below a
// mask that it changed. Rectangular side: a `RectMask2D` (a `ClipProvider`) computes a clip rectangle once per
// canvas update, the overlap of its own rect with every enclosing rect mask, hands it to the canvas renderers of
// the graphics registered with it and culls those wholly outside it.
//
// `MaskableUiGraphic` is the base of `Image`, `RawImage` and `Text`. Its stencil copy is its material modifier
// (`IRenderMaterialModifier`), so it changes the material of the next material rebuild; every state change marks
// the material dirty. A base material without the stencil properties is used unmasked (one warning per request);
// a mask nested 8 deep or more draws with its base material (one error per material rebuild). Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/UiComponentBase.h"

struct VelmirClass;
struct VelmirImage;
struct VelmirList;

namespace KorvaEngine
{
namespace Events
{
struct KorvaEvent;
}
} // namespace KorvaEngine

namespace KorvaUI
{
struct IndexedUniqueList;
struct RectMask2D;

// The engine's stencil numbering.
inline constexpr int32_t kStencilOpKeep = 0;
inline constexpr int32_t kStencilOpZero = 1;
inline constexpr int32_t kStencilOpReplace = 2;
inline constexpr int32_t kStencilCompareEqual = 3;
inline constexpr int32_t kStencilCompareAlways = 8;
inline constexpr int32_t kColorWriteAll = 15;
inline constexpr int32_t kColorWriteNone = 0;
// Masks nested this deep or deeper have no stencil bit left.
inline constexpr int32_t kMaxStencilDepth = 8;
// The hide flags of a stencil copy: not shown, not saved, not unloaded.
inline constexpr int32_t kStencilCopyHideFlags = 61;
inline constexpr char kStencilAlphaClipKeyword[] = "UI_STENCIL_ALPHA_CLIP";
inline constexpr char kMaskNotUsedObsoleteText[] = "Not used anymore.";
inline constexpr char kMaskMenuPath[] = "UI/Mask";
inline constexpr char kRectMask2DMenuPath[] = "UI/Rect Mask 2D";
inline constexpr int32_t kMaskMenuOrder = 13; // both masks

// "Korva.UI.StencilMaterialEntry": one shared copy and what it was made from.
struct StencilMaterialEntry : VelmirObject
{
    KorvaEngine::Material* m_BaseMaterial;
    KorvaEngine::Material* m_StencilCopy;
    int32_t m_RefCount;
    int32_t m_StencilRef;
    int32_t m_StencilOp;
    int32_t m_StencilCompare;
    int32_t m_ReadMask;
    int32_t m_WriteMask;
    bool m_AlphaClip;
    int32_t m_ColorWriteMask;
};

// "Korva.UI.StencilMaterialCache" (static).
struct StencilMaterialCache
{
    /// The base material itself when the reference is 0 or less with all colour channels written, when the base
    /// is null, or (with a warning naming the property) when it lacks a stencil property; otherwise the shared copy
    /// for these values, made on first request. Each returned copy counts one holder.
    static KorvaEngine::Material* AcquireStencilMaterial(KorvaEngine::Material* baseMaterial, int32_t stencilRef,
                                                         int32_t operation, int32_t comparison, int32_t colorWriteMask,
                                                         int32_t readMask, int32_t writeMask);
    /// The full form with read and write masks 255.
    static KorvaEngine::Material* AcquireStencilMaterial(KorvaEngine::Material* baseMaterial, int32_t stencilRef,
                                                         int32_t operation, int32_t comparison, int32_t colorWriteMask);
    /// The obsolete form: none, and nothing happens.
    static KorvaEngine::Material* AcquireObsolete(KorvaEngine::Material*, int32_t) { return nullptr; }
    /// Drops one holder of the copy; the last one destroys it (deferred). Null, destroyed and unknown copies do
    /// nothing.
    static void ReleaseStencilMaterial(KorvaEngine::Material* copy);
    /// Destroys every copy (deferred) and empties the cache.
    static void DestroyAllStencilMaterials();
    /// The entries, first to last (tests and diagnostics).
    static VelmirList* Entries();
    /// Forgets the cache of an earlier domain.
    static void Reset();
};

// "Korva.UI.UiObjectUtility" (static).
struct UiObjectUtility
{
    /// The engine's deferred destroy; null or destroyed objects do nothing.
    static void DestroyDeferred(KorvaEngine::Object* object);
    /// While playing, a game object is detached from its parent first, then destroyed deferred; when not playing
    /// the object is destroyed at once.
    static void DestroyDetached(KorvaEngine::Object* object);
};

// "Korva.UI.MaskHierarchyUtility" (static). Every temporary list comes from the list recycler and goes back on
// every path.
struct MaskHierarchyUtility
{
    /// `RefreshStencilState` on every stencil-maskable component in the component's object's active descendants
    /// (its own object excluded).
    static void NotifyStencilChildren(KorvaEngine::Component* component);
    /// `RefreshClipping` on every rect clippable there, likewise.
    static void NotifyClipChildren(KorvaEngine::Component* component);
    /// The transform of the nearest canvas at or above `transform` that overrides sorting, else of the outermost
    /// canvas; none without a canvas.
    static KorvaEngine::Transform* FindSortingRootTransform(KorvaEngine::Transform* transform);
    /// The active masks strictly above `transform` up to and including `stop` (one per object at most).
    static int32_t CountStencilDepth(KorvaEngine::Transform* transform, KorvaEngine::Transform* stop);
    static bool IsAncestorOrSelf(KorvaEngine::Transform* ancestor, KorvaEngine::Transform* transform);
    /// The nearest usable rect mask above the clippable (not on its own object), unless a canvas that overrides
    /// sorting lies between; none otherwise.
    static RectMask2D* FindClippingMaskFor(VelmirObject* clippable);
    /// The usable rect masks at and above `mask` that clip together, outermost first, into `result`.
    static void CollectClippingMasks(RectMask2D* mask, VelmirList* result);
};

// "Korva.UI.Mask": limits what its children draw to the shape of the graphic on its object.
struct Mask : UiComponentBase
{
    KorvaEngine::RectTransform* m_MaskRectTransformCache;
    bool m_DrawMaskGraphic; // stored; former key "m_ShowGraphic"
    UiGraphic* m_MaskGraphicCache;
    KorvaEngine::Material* m_StencilWriteMaterial;
    KorvaEngine::Material* m_StencilPopMaterial;

    void Construct() { m_DrawMaskGraphic = true; }
    bool get_DrawMaskGraphic() { return m_DrawMaskGraphic; }
    /// A change marks the mask graphic's material dirty.
    void set_DrawMaskGraphic(bool value);
    KorvaEngine::RectTransform* get_MaskRectTransform();
    UiGraphic* get_MaskGraphic();
    bool IsMaskingActive();
    void SiblingGraphicToggled() {}
    /// The stencil-writing copy for the mask's depth (and its pop copy on the renderer).
    KorvaEngine::Material* ModifyRenderMaterial(KorvaEngine::Material* baseMaterial);
    bool AcceptsRaycastAt(KorvaEngine::Vector2 screenPoint, KorvaEngine::Camera* eventCamera);
    void OnEnable();
    void OnDisable();
    bool CallIsMaskingActive();
};

// "Korva.UI.MaskableUiGraphic" (abstract).
struct MaskableUiGraphic : UiGraphic
{
    bool m_RecomputeStencil;
    KorvaEngine::Material* m_StencilMaterial;
    RectMask2D* m_ClippingMask;
    bool m_AcceptsMasks;
    bool m_IncludeForMaskingObsolete;
    KorvaEngine::Events::KorvaEvent* m_CullStateChanged; // stored, CullStateEvent
    bool m_ShouldRecalculateObsolete;
    int32_t m_StencilDepth;

    /// The graphic's constructor and the maskable defaults (recompute, accepts masks, a new cull event).
    void Construct();

    bool get_AcceptsMasks() { return m_AcceptsMasks; }
    void set_AcceptsMasks(bool value);
    KorvaEngine::Events::KorvaEvent* get_CullStateChanged() { return m_CullStateChanged; }
    void set_CullStateChanged(KorvaEngine::Events::KorvaEvent* value) { m_CullStateChanged = value; }
    /// The stencil-testing copy for the graphic's mask depth, or the base material.
    KorvaEngine::Material* ModifyRenderMaterial(KorvaEngine::Material* baseMaterial);
    void RefreshStencilState();
    void RefreshClipping() { RefreshClippingMask(); }
    KorvaEngine::GameObject* ClippableObject();
    KorvaEngine::RectTransform* ClippableRect() { return get_OwnRectTransform(); }
    void ParentMaskChangedObsolete() {}
    /// Registers with the rect mask that clips it now, leaving the previous one (which un-culls it).
    void RefreshClippingMask();
    void CullAgainst(KorvaEngine::Rect clipRect, bool valid);
    void ApplyClipRect(KorvaEngine::Rect clipRect, bool valid);
    void SetCulled(bool culled);
    KorvaEngine::Rect RectInRootCanvasSpace();

    void OnEnable();
    void OnDisable();
    void OnTransformParentChanged();
    void OnCanvasHierarchyChanged();

private:
    void RefreshAfterHierarchyChange();
};

// "Korva.UI.RectMask2D": clips the graphics below it to its rect.
struct RectMask2D : UiComponentBase
{
    KorvaEngine::RectTransform* m_RectTransformCache;
    IndexedUniqueList* m_Clippables;
    bool m_RecomputeClipMasks;
    VelmirList* m_ClipMasks; // List<RectMask2D>
    KorvaEngine::Rect m_LastClipRect;
    bool m_ReapplyClipRect;
    KorvaEngine::Canvas* m_RootCanvasCache;

    void Construct();
    /// The outermost active canvas at or above the mask (cached while alive); none without one.
    KorvaEngine::Canvas* RootCanvasOf();
    /// The mask's rect in the space of its root canvas's transform; the zero rect without a canvas.
    KorvaEngine::Rect get_canvasRect();
    KorvaEngine::RectTransform* get_rectTransform();
    KorvaEngine::Rect RectInRootCanvasSpace();
    void RegisterClippable(VelmirObject* clippable);
    /// Clears the clippable's clip rect and removes it.
    void UnregisterClippable(VelmirObject* clippable);
    /// Once per canvas update: the clip rect to the clippables and their culling.
    void ApplyClipping();
    bool AcceptsRaycastAt(KorvaEngine::Vector2 screenPoint, KorvaEngine::Camera* eventCamera);
    void OnEnable();
    void OnDisable();
    void OnTransformParentChanged() { m_RecomputeClipMasks = true; }
    void OnCanvasHierarchyChanged();
};

// "Korva.UI.CanvasRectCalculator" (static here: corners are computed on the stack).
struct CanvasRectCalculator
{
    /// The rect transform's rect in the space of the canvas's transform; the zero rect for a missing canvas.
    static KorvaEngine::Rect CanvasRectOf(KorvaEngine::RectTransform* rectTransform, KorvaEngine::Canvas* canvas);
};

// A component list borrowed from the list recycler for one hierarchy walk and handed back on every path.
struct MaskingComponentList
{
    MaskingComponentList();
    ~MaskingComponentList();
    MaskingComponentList(const MaskingComponentList&) = delete;
    MaskingComponentList& operator=(const MaskingComponentList&) = delete;
    int32_t Count() const;
    VelmirObject* At(int32_t i) const;
    /// The active components of `klass` on the component's object and its parents, nearest first.
    void FillInParents(KorvaEngine::Component* component, VelmirClass* klass);

    VelmirList* list;
};

/// The rect transform's four world corners: lower left, upper left, upper right, lower right.
void RectWorldCorners(KorvaEngine::RectTransform* rectTransform, KorvaEngine::Vector3 corners[4]);

/// Registers the masking classes (after the graphic base, before the graphics that derive from the maskable one).
void RegisterUIMaskingClasses(VelmirImage* image);
/// The rect mask's members (RectClipping.cpp); called by RegisterUIMaskingClasses.
void RegisterUIRectClippingClasses(VelmirImage* image);
} // namespace KorvaUI
