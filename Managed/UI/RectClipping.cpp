// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The rectangular side of masking (Masking.h): `RectMask2D`, the clippable side of `MaskableUiGraphic`, the rect
// mask lookups of `MaskHierarchyUtility` and the canvas-space conversion.
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/TypedGenerics.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/Clipping.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Masking.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::Canvas;
using KorvaEngine::Rect;
using KorvaEngine::Transform;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

namespace
{
// Handles looked up on the rectClippable interface rather than on a class, so the mask can drive
// whatever object implements it. Filled at the end of RegisterUIRectClippingClasses.
struct RectClipMethods
{
    const VelmirMethod* applyClipRect = nullptr;
    const VelmirMethod* cullAgainst = nullptr;
    const VelmirMethod* clippableRect = nullptr;
    const VelmirMethod* clippableObject = nullptr;
};
RectClipMethods s_RectClipMethods;

// Stands in wherever there is no usable rect. Where it is passed to a clippable, a false flag goes
// with it, and that flag decides the outcome.
const Rect kRectClipZero(0.0f, 0.0f, 0.0f, 0.0f);

// Whether a canvas of the list overrides sorting without lying at or above `transform`.
bool RectClipSortingCanvasBetween(const MaskingComponentList& canvases, Transform* transform)
{
    // One hit is enough, so the direction of the walk has no effect on the answer.
    for (int32_t i = canvases.Count() - 1; i >= 0; --i)
    {
        auto* canvas = static_cast<Canvas*>(canvases.At(i));
        // Take canvas A above a mask, and canvas B between the mask and a graphic. Seen from the
        // mask, A is an ancestor and is skipped; B is not, so B gives true if it overrides
        // sorting.
        if (!MaskHierarchyUtility::IsAncestorOrSelf(canvas->get_transform(), transform) && canvas->get_overrideSorting())
            return true;
    }
    return false;
}

// Reads corners 0 and 2 alone, so the array must keep the order of RectWorldCorners. Corners (10,
// 20) and (110, 70) give x 10, y 20, width 100, height 50. A flipped rect comes out with a
// negative size.
Rect RectClipFromCorners(const Vector3 corners[4])
{
    return Rect(corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y);
}

// Exact comparison without tolerance: the smallest difference counts as a change and makes
// ApplyClipping hand out the rect again.
bool RectClipSame(const Rect& a, const Rect& b)
{
    return a.get_x() == b.get_x() && a.get_y() == b.get_y() && a.get_width() == b.get_width() && a.get_height() == b.get_height();
}
} // namespace

// Fills the array in the order min/min, min/max, max/max, max/min. RectClipFromCorners depends on
// the opposite corners being at 0 and 2.
void RectWorldCorners(KorvaEngine::RectTransform* rectTransform, Vector3 corners[4])
{
    const Rect r = rectTransform->get_rect();
    const Vector3 local[4] = {Vector3(r.get_xMin(), r.get_yMin(), 0.0f), Vector3(r.get_xMin(), r.get_yMax(), 0.0f),
                              Vector3(r.get_xMax(), r.get_yMax(), 0.0f), Vector3(r.get_xMax(), r.get_yMin(), 0.0f)};
    for (int i = 0; i < 4; ++i)
        corners[i] = rectTransform->TransformPoint(local[i]);
}

// Measures in the space of the given canvas itself, not of its root canvas. Without a live canvas
// the result is the zero rect.
Rect CanvasRectCalculator::CanvasRectOf(KorvaEngine::RectTransform* rectTransform, Canvas* canvas)
{
    if (!IsAlive(canvas))
        return kRectClipZero;
    Vector3 corners[4];
    RectWorldCorners(rectTransform, corners);
    Transform* canvasTransform = canvas->get_transform();
    for (Vector3& corner : corners)
        corner = canvasTransform->InverseTransformPoint(corner);
    return RectClipFromCorners(corners);
}

// ---- MaskHierarchyUtility (rect masks) ---------------------------------------------------------------------------

RectMask2D* MaskHierarchyUtility::FindClippingMaskFor(VelmirObject* clippable)
{
    // Rect and object are asked for through the interface, so the clippable may be of another
    // class than MaskableUiGraphic.
    auto* rect = static_cast<KorvaEngine::RectTransform*>(CallManaged(s_RectClipMethods.clippableRect, clippable));
    auto* own = static_cast<KorvaEngine::GameObject*>(CallManaged(s_RectClipMethods.clippableObject, clippable));
    MaskingComponentList masks;
    masks.FillInParents(rect, GetUIClasses().rectMask2D);
    RectMask2D* candidate = nullptr;
    for (int32_t i = 0; i < masks.Count(); ++i)
    {
        auto* mask = static_cast<RectMask2D*>(masks.At(i));
        // A mask on the clippable's own object does not clip that clippable, and a disabled mask
        // is passed over in favour of the next one in the list.
        if (!SameObject(mask->get_gameObject(), own) && mask->get_isActiveAndEnabled())
        {
            candidate = mask;
            break;
        }
    }
    // Leaves before the canvases are gathered, as they matter only for a mask that was found.
    if (candidate == nullptr)
        return nullptr;
    MaskingComponentList canvases;
    canvases.FillInParents(rect, KorvaEngine::GetUIModuleClasses().canvas);
    // A canvas that sorts on its own between mask and clippable cuts the link. The answer is then
    // null; the search does not go on to a mask further along.
    return RectClipSortingCanvasBetween(canvases, candidate->get_transform()) ? nullptr : candidate;
}

// Refills the list from scratch, so a caller can pass the same one again. Unlike
// FindClippingMaskFor, it does not skip a candidate for sitting on the starting object, so the
// mask's own rect can take part.
void MaskHierarchyUtility::CollectClippingMasks(RectMask2D* mask, VelmirList* result)
{
    UiListClear(result);
    MaskingComponentList masks;
    masks.FillInParents(mask, GetUIClasses().rectMask2D);
    MaskingComponentList canvases;
    canvases.FillInParents(mask, KorvaEngine::GetUIModuleClasses().canvas);
    // Walking from the back puts the masks into the result in the reverse of the order in which
    // they were gathered.
    for (int32_t i = masks.Count() - 1; i >= 0; --i)
    {
        auto* candidate = static_cast<RectMask2D*>(masks.At(i));
        if (!UiComponentBase::CallIsActive(candidate))
            continue;
        // The canvases are those found from the starting mask, gathered once and tested against
        // each active candidate. A candidate cut off by a sorting canvas is left out, while the
        // others stay.
        if (!RectClipSortingCanvasBetween(canvases, candidate->get_transform()))
            UiListAddObject(result, candidate);
    }
}

// ---- RectMask2D --------------------------------------------------------------------------------------------------

void RectMask2D::Construct()
{
    // Both containers are used without a null check elsewhere in the class, so the constructor
    // must have run before a clippable registers or the mask is enabled.
    m_Clippables = IndexedUniqueList::New();
    m_ClipMasks = NewUiList(GetUIClasses().rectMask2D);
}

// Takes the last canvas of the parent list and keeps it while it is alive. The result is null when
// there is no canvas, which callers must handle; that null is not final, since the next call
// searches again.
Canvas* RectMask2D::RootCanvasOf()
{
    if (!IsAlive(m_RootCanvasCache))
    {
        MaskingComponentList canvases;
        canvases.FillInParents(this, KorvaEngine::GetUIModuleClasses().canvas);
        m_RootCanvasCache = canvases.Count() > 0 ? static_cast<Canvas*>(canvases.At(canvases.Count() - 1)) : nullptr;
    }
    return m_RootCanvasCache;
}

// Looked up once and then reused. A null result is retried on the next call.
KorvaEngine::RectTransform* RectMask2D::get_rectTransform()
{
    if (m_RectTransformCache == nullptr)
        m_RectTransformCache = static_cast<KorvaEngine::RectTransform*>(
            KorvaEngine::GetComponentOfType(this, KorvaEngine::GetCoreModuleClasses().rectTransform));
    return m_RectTransformCache;
}

Rect RectMask2D::get_canvasRect()
{
    return CanvasRectCalculator::CanvasRectOf(get_rectTransform(), RootCanvasOf());
}

// Goes one step further than get_canvasRect, to the root canvas of the canvas found, which is the
// space ApplyClipping compares in. Without a canvas the corners stay in world space instead of
// giving a zero rect.
Rect RectMask2D::RectInRootCanvasSpace()
{
    Vector3 corners[4];
    RectWorldCorners(get_rectTransform(), corners);
    if (Canvas* canvas = RootCanvasOf(); canvas != nullptr)
    {
        Transform* root = canvas->get_rootCanvas()->get_transform();
        for (Vector3& corner : corners)
            corner = root->InverseTransformPoint(corner);
    }
    return RectClipFromCorners(corners);
}

// Safe to repeat for a clippable already held, since AddIfAbsent keeps one entry; a repeat still
// raises both flags. Null is ignored.
void RectMask2D::RegisterClippable(VelmirObject* clippable)
{
    if (clippable == nullptr)
        return;
    m_RecomputeClipMasks = true;
    m_Clippables->AddIfAbsent(clippable);
    // A newcomer has no clip rect yet. Without this flag ApplyClipping would see an unchanged rect
    // and hand it nothing.
    m_ReapplyClipRect = true;
}

void RectMask2D::UnregisterClippable(VelmirObject* clippable)
{
    if (clippable == nullptr)
        return;
    m_RecomputeClipMasks = true;
    // Locals, because CallManaged takes the addresses of value arguments. The false flag tells the
    // clippable to stop clipping; MaskableUiGraphic answers it with DisableRectClipping. Skipping
    // this would leave the old rect on an object that no mask looks after any more.
    Rect zero = kRectClipZero;
    bool invalid = false;
    CallManaged(s_RectClipMethods.applyClipRect, clippable, {&zero, &invalid});
    m_Clippables->Remove(clippable);
    m_ReapplyClipRect = true;
}

void RectMask2D::ApplyClipping()
{
    Canvas* rootCanvas = RootCanvasOf();
    // Returns with both flags untouched, so the pending work is done by a later call, once there
    // is a canvas.
    if (rootCanvas == nullptr)
        return;
    if (m_RecomputeClipMasks)
    {
        // The parent walk is costly next to the rest, so the mask list is kept until a flag asks
        // for a new one.
        MaskHierarchyUtility::CollectClippingMasks(this, m_ClipMasks);
        m_RecomputeClipMasks = false;
    }
    bool valid = false;
    Rect clipRect = Clipping::IntersectMaskRects(m_ClipMasks, valid);
    const int32_t renderMode = rootCanvas->get_rootCanvas()->get_renderMode();
    // Culling everything at once is considered in render modes 0 and 1 alone; in other modes the
    // overlap is not even computed. It applies when the combined clip rect does not touch this
    // mask's own rect, so nothing beneath could show.
    const bool culledAll = (renderMode == 0 || renderMode == 1) && !clipRect.Overlaps(RectInRootCanvasSpace(), true);
    // Must be read before m_LastClipRect is overwritten at the end.
    const bool changed = !RectClipSame(clipRect, m_LastClipRect);
    const bool force = m_ReapplyClipRect;
    VelmirClass* maskableClass = GetUIClasses().maskableUiGraphic;
    for (int32_t i = 0; i < m_Clippables->get_Count(); ++i)
    {
        VelmirObject* clippable = m_Clippables->get_Item(i);
        // The rect goes out when it differs from the last one, or when a registration or removal
        // has raised m_ReapplyClipRect.
        if (changed || force)
            CallManaged(s_RectClipMethods.applyClipRect, clippable, {&clipRect, &valid});
        // A maskable graphic whose renderer has not moved under an unchanged clip rect keeps its
        // cull state, so the overlap test is spared. This holds even when the clip rect was just
        // reapplied. Clippables of other classes are tested on each call.
        if (VelmirClassIsSubclassOf(VelmirObjectGetClass(clippable), maskableClass, false) && !changed &&
            !static_cast<MaskableUiGraphic*>(clippable)->get_OwnCanvasRenderer()->get_hasMoved())
            continue;
        // With culledAll the false flag alone makes MaskableUiGraphic::CullAgainst cull, whatever
        // the rect.
        Rect against = culledAll ? kRectClipZero : clipRect;
        bool againstValid = culledAll ? false : valid;
        CallManaged(s_RectClipMethods.cullAgainst, clippable, {&against, &againstValid});
    }
    m_LastClipRect = clipRect;
    m_ReapplyClipRect = false;
}

// A disabled mask lets each point through. An enabled one accepts just the points inside its
// rectangle.
bool RectMask2D::AcceptsRaycastAt(Vector2 screenPoint, KorvaEngine::Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return true;
    return KorvaEngine::RectTransformUtility::PointInRectangle(screenPoint, get_rectTransform(), eventCamera);
}

// The mask is registered as a clip provider before its children are notified, and the mask list is
// marked stale because the set of enabled masks has changed.
void RectMask2D::OnEnable()
{
    m_RecomputeClipMasks = true;
    ClipProviderRegistry::Register(this);
    MaskHierarchyUtility::NotifyClipChildren(this);
}

void RectMask2D::OnDisable()
{
    // Empties the set without switching off clipping on the members. That happens in
    // UnregisterClippable, which a graphic calls from RefreshClippingMask once it finds another
    // mask or none.
    m_Clippables->Clear();
    UiListClear(m_ClipMasks);
    ClipProviderRegistry::Unregister(this);
    MaskHierarchyUtility::NotifyClipChildren(this);
}

void RectMask2D::OnCanvasHierarchyChanged()
{
    // The mask may now sit under another canvas while the cached one is still alive, so the
    // IsAlive test in RootCanvasOf would not notice.
    m_RootCanvasCache = nullptr;
    m_RecomputeClipMasks = true;
}

// ---- MaskableUiGraphic (clippable side) --------------------------------------------------------------------------

void MaskableUiGraphic::RefreshClippingMask()
{
    // Null for a graphic that is inactive or does not accept masks, which below makes it leave the
    // mask it had.
    RectMask2D* found =
        m_AcceptsMasks && UiComponentBase::CallIsActive(this) ? MaskHierarchyUtility::FindClippingMaskFor(this) : nullptr;
    // The activity test is reached only when the found mask is the current live one, so it does
    // not run on null.
    if (IsAlive(m_ClippingMask) && (!SameObject(found, m_ClippingMask) || !UiComponentBase::CallIsActive(found)))
    {
        m_ClippingMask->UnregisterClippable(this);
        // The old mask may have culled this graphic and will not test it again, so it is made
        // visible here. A new mask can cull it later.
        SetCulled(false);
    }
    // Also runs when the mask stays the same; that raises the mask's flags and gets the clip rect
    // applied afresh.
    if (IsAlive(found) && UiComponentBase::CallIsActive(found))
        found->RegisterClippable(this);
    m_ClippingMask = found;
}

// An invalid rect means nothing can show, so the graphic is culled. With a valid clip rect
// spanning x 0 to 100, a graphic from x 150 to 200 does not overlap and is culled too.
void MaskableUiGraphic::CullAgainst(Rect clipRect, bool valid)
{
    SetCulled(!valid || !clipRect.Overlaps(RectInRootCanvasSpace(), true));
}

// Here an invalid rect means no clipping at all, the opposite of its effect in CullAgainst.
void MaskableUiGraphic::ApplyClipRect(Rect clipRect, bool valid)
{
    KorvaEngine::CanvasRenderer* renderer = get_OwnCanvasRenderer();
    if (valid)
        renderer->EnableRectClipping(clipRect);
    else
        renderer->DisableRectClipping();
}

void MaskableUiGraphic::SetCulled(bool culled)
{
    KorvaEngine::CanvasRenderer* renderer = get_OwnCanvasRenderer();
    // Listeners and the profiler marker thus hear of changes only, not of each test that confirms
    // the present state.
    if (renderer->get_cull() == culled)
        return;
    // Set before the listeners run, so that they find the renderer in its new state.
    renderer->set_cull(culled);
    KorvaEngine::UISystemProfilerApi::AddMarker(
        NewUiText("MaskableUiGraphic.cullStateChanged (" + std::string(culled ? "culled" : "visible") + ")"), this);
    void* slots[1] = {&culled};
    m_CullStateChanged->Invoke(slots);
    HandleCullStateChanged();
}

// Yields the rect in the space of the root canvas, as the mask does for its own, so that the two
// can be compared. Without a live canvas the corners stay in world space.
Rect MaskableUiGraphic::RectInRootCanvasSpace()
{
    Vector3 corners[4];
    RectWorldCorners(get_OwnRectTransform(), corners);
    if (Canvas* canvas = get_OwningCanvas(); IsAlive(canvas))
    {
        // Fetched once for the four corners.
        const KorvaEngine::Matrix4x4 toRoot = NullCheck(canvas->get_rootCanvas()->get_transform())->get_worldToLocalMatrix();
        for (Vector3& corner : corners)
            corner = toRoot.MultiplyPoint(corner);
    }
    return RectClipFromCorners(corners);
}

// ---- registration ------------------------------------------------------------------------------------------------

void RegisterUIRectClippingClasses(VelmirImage*)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* rectType = VelmirClassGetType(c.rect);
    const VelmirType* v2 = VelmirClassGetType(c.vector2);
    // The caches, flags and lists are rebuilt at run time, hence not serialized.
    constexpr uint32_t kTransient = kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized;
    constexpr uint32_t kVirtual = kCoreMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kProtectedOverride =
        kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeVirtual;
    const VelmirType* maskType = VelmirClassGetType(u.rectMask2D);
    // The rectClippable interface must already be registered, with its methods: its type is used
    // here and its methods are looked up at the end.
    const VelmirType* clippableType = VelmirClassGetType(u.rectClippable);
    using R = RectMask2D;
    VelmirClassBuilder(u.rectMask2D)
        .Field("m_RectTransformCache", VelmirClassGetType(c.rectTransform), &R::m_RectTransformCache, kTransient)
        .Field("m_Clippables", VelmirClassGetType(u.indexedUniqueList), &R::m_Clippables, kTransient)
        .Field("m_RecomputeClipMasks", boolType, &R::m_RecomputeClipMasks, kTransient)
        .Field("m_ClipMasks", VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {maskType})),
               &R::m_ClipMasks, kTransient)
        .Field("m_LastClipRect", rectType, &R::m_LastClipRect, kTransient)
        .Field("m_ReapplyClipRect", boolType, &R::m_ReapplyClipRect, kTransient)
        .Field("m_RootCanvasCache", VelmirClassGetType(GetUIModuleClasses().canvas), &R::m_RootCanvasCache, kTransient)
        .Method<&R::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&R::get_canvasRect>("get_canvasRect", rectType, {}, kCoreSpecialMethod)
        .Method<&R::get_rectTransform>("get_rectTransform", VelmirClassGetType(c.rectTransform), {}, kCoreSpecialMethod)
        .Method<&R::RootCanvasOf>("RootCanvasOf", VelmirClassGetType(GetUIModuleClasses().canvas), {}, kCoreMethod)
        .Method<&R::RectInRootCanvasSpace>("RectInRootCanvasSpace", rectType, {}, kCoreMethod)
        .Method<&R::RegisterClippable>("RegisterClippable", voidType, {{clippableType, "clippable"}}, kCoreMethod)
        .Method<&R::UnregisterClippable>("UnregisterClippable", voidType, {{clippableType, "clippable"}}, kCoreMethod)
        .Method<&R::ApplyClipping>("ApplyClipping", voidType, {}, kVirtual)
        .Method<&R::AcceptsRaycastAt>("AcceptsRaycastAt", boolType, {{v2, "sp"}, {VelmirClassGetType(c.camera), "eventCamera"}},
                                      kVirtual)
        .Method<&R::OnEnable>("OnEnable", voidType, {}, kProtectedOverride)
        .Method<&R::OnDisable>("OnDisable", voidType, {}, kProtectedOverride)
        .Method<&R::OnTransformParentChanged>("OnTransformParentChanged", voidType, {}, kProtectedOverride)
        .Method<&R::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged", voidType, {}, kProtectedOverride)
        .Property("canvasRect", "get_canvasRect", nullptr)
        .Property("rectTransform", "get_rectTransform", nullptr)
        .Implements(u.clipProvider)
        .Implements(u.raycastLocationFilter)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kRectMask2DMenuPath, kMaskMenuOrder>);

    s_RectClipMethods = RectClipMethods{};
    // The number is the parameter count: rect and flag for the first two, none for the two
    // getters. The argument lists in the calls above must match it.
    s_RectClipMethods.applyClipRect = FindUiMethod(u.rectClippable, "ApplyClipRect", 2);
    s_RectClipMethods.cullAgainst = FindUiMethod(u.rectClippable, "CullAgainst", 2);
    s_RectClipMethods.clippableRect = FindUiMethod(u.rectClippable, "ClippableRect", 0);
    s_RectClipMethods.clippableObject = FindUiMethod(u.rectClippable, "ClippableObject", 0);
}
} // namespace KorvaUI
