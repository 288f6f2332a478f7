// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/UIModule/Canvas.h"

#include <algorithm>
#include <atomic>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Plane.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"

namespace KorvaEngine
{
// Gives scripts the canvas, canvas renderer and rect transform utilities, mostly by forwarding to
// the native engine. A forwarder keeps a function-local static Binding, built from the managed
// signature of the engine method, and calls it with the receiver first; structs travel by pointer.
// The logic that lives here is the will-render event, the conversion of a screen point to a world
// and then a local point on a rect, and the recursive mirroring and swapping of layouts. The event
// slot is shared process-wide and changed by compare-and-swap, so subscribing needs no lock.
VelmirDelegate* Canvas::willRenderCanvases = nullptr;
// Null until StaticConstructor creates the array.
VelmirArray* RectTransformUtility::cornerScratch = nullptr;

namespace
{
// Replaces the event's delegate list by compare-and-swap until no other thread changed it meanwhile. A result of
// another delegate type (a handler of a foreign type was combined in) raises InvalidCastException.
template <typename Change> void CanvasReplaceWillRender(Change change)
{
    // The event is an ordinary static pointer, so atomicity comes from the atomic_ref wrapped
    // around it. Any access that can run alongside a subscription has to go through one too, as
    // SendWillRenderCanvases does.
    std::atomic_ref<VelmirDelegate*> slot(Canvas::willRenderCanvases);
    VelmirDelegate* current = slot.load(std::memory_order_acquire);
    for (;;)
    {
        // May run several times for one call, so the change must only compute a new list from the
        // one it is given. If two threads add A and B to an empty event and A wins, B's attempt
        // fails and is repeated on the list that already holds A.
        VelmirDelegate* replacement = change(current);
        // A null result is valid and means no handler is left, so it skips the class check.
        // Checking before the exchange keeps a delegate of a foreign type from ever being visible
        // in the slot.
        if (replacement != nullptr &&
            VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(replacement)) != GetUIModuleClasses().willRenderCanvasesHandler)
            VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidCastException", nullptr));
        // On failure the exchange writes the value it found into current, so the loop needs no
        // fresh load. The weak form may also fail for no reason, which merely costs another round.
        // The release half makes the new delegate's contents visible to a thread that loads the
        // slot with acquire.
        if (slot.compare_exchange_weak(current, replacement, std::memory_order_acq_rel, std::memory_order_acquire))
            return;
    }
}
} // namespace

// The lambda combines onto whatever list is current at each attempt, so handlers added by other
// threads in the meantime are kept.
void Canvas::add_willRenderCanvases(VelmirDelegate* value)
{
    CanvasReplaceWillRender([value](VelmirDelegate* current) { return VelmirDelegateCombine(current, value); });
}

// Uses the same retry loop as adding. The slot may end up null, which SendWillRenderCanvases takes
// as nobody listening.
void Canvas::remove_willRenderCanvases(VelmirDelegate* value)
{
    CanvasReplaceWillRender([value](VelmirDelegate* current) { return VelmirDelegateRemove(current, value); });
}

// Reads the slot once and invokes that list. A handler that subscribes or unsubscribes during the
// call replaces the slot, not the list being run, so the change counts from the next send.
void Canvas::SendWillRenderCanvases()
{
    VelmirDelegate* listeners = std::atomic_ref<VelmirDelegate*>(willRenderCanvases).load(std::memory_order_acquire);
    if (listeners == nullptr)
        return;
    // The invocation reports a handler's exception through this out value; it is raised again
    // afterwards so that it reaches the caller instead of being lost.
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(listeners, nullptr, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

// The pattern of the forwarders below: the Binding is constructed on the first call, which C++
// makes thread-safe for a function-local static, and reused afterwards. The string must spell the
// managed signature exactly, and the compiler does not check it against the C++ function type
// beside it.
int32_t Canvas::get_renderMode()
{
    static Binding<int32_t(Canvas*)> s_Binding("KorvaEngine.Canvas::get_renderMode()");
    return s_Binding(this);
}
bool Canvas::get_isRootCanvas()
{
    static Binding<bool(Canvas*)> s_Binding("KorvaEngine.Canvas::get_isRootCanvas()");
    return s_Binding(this);
}
float Canvas::get_scaleFactor()
{
    static Binding<float(Canvas*)> s_Binding("KorvaEngine.Canvas::get_scaleFactor()");
    return s_Binding(this);
}
// Parameters appear in the signature under their .NET names, so a float is System.Single here, a
// bool System.Boolean and an int32_t System.Int32. Changing a parameter type means changing both
// the template argument and the string.
void Canvas::set_scaleFactor(float value)
{
    static Binding<void(Canvas*, float)> s_Binding("KorvaEngine.Canvas::set_scaleFactor(System.Single)");
    s_Binding(this, value);
}
float Canvas::get_referencePixelsPerUnit()
{
    static Binding<float(Canvas*)> s_Binding("KorvaEngine.Canvas::get_referencePixelsPerUnit()");
    return s_Binding(this);
}
void Canvas::set_referencePixelsPerUnit(float value)
{
    static Binding<void(Canvas*, float)> s_Binding("KorvaEngine.Canvas::set_referencePixelsPerUnit(System.Single)");
    s_Binding(this, value);
}
bool Canvas::get_pixelPerfect()
{
    static Binding<bool(Canvas*)> s_Binding("KorvaEngine.Canvas::get_pixelPerfect()");
    return s_Binding(this);
}
int32_t Canvas::get_renderOrder()
{
    static Binding<int32_t(Canvas*)> s_Binding("KorvaEngine.Canvas::get_renderOrder()");
    return s_Binding(this);
}
bool Canvas::get_overrideSorting()
{
    static Binding<bool(Canvas*)> s_Binding("KorvaEngine.Canvas::get_overrideSorting()");
    return s_Binding(this);
}
void Canvas::set_overrideSorting(bool value)
{
    static Binding<void(Canvas*, bool)> s_Binding("KorvaEngine.Canvas::set_overrideSorting(System.Boolean)");
    s_Binding(this, value);
}
int32_t Canvas::get_sortingOrder()
{
    static Binding<int32_t(Canvas*)> s_Binding("KorvaEngine.Canvas::get_sortingOrder()");
    return s_Binding(this);
}
void Canvas::set_sortingOrder(int32_t value)
{
    static Binding<void(Canvas*, int32_t)> s_Binding("KorvaEngine.Canvas::set_sortingOrder(System.Int32)");
    s_Binding(this, value);
}
int32_t Canvas::get_targetDisplay()
{
    static Binding<int32_t(Canvas*)> s_Binding("KorvaEngine.Canvas::get_targetDisplay()");
    return s_Binding(this);
}
int32_t Canvas::get_sortingLayerID()
{
    static Binding<int32_t(Canvas*)> s_Binding("KorvaEngine.Canvas::get_sortingLayerID()");
    return s_Binding(this);
}
void Canvas::set_sortingLayerID(int32_t value)
{
    static Binding<void(Canvas*, int32_t)> s_Binding("KorvaEngine.Canvas::set_sortingLayerID(System.Int32)");
    s_Binding(this, value);
}
// The engine returns an object reference, which is passed on unchanged; callers have to decide
// themselves how to treat a null.
Canvas* Canvas::get_rootCanvas()
{
    static Binding<Canvas*(Canvas*)> s_Binding("KorvaEngine.Canvas::get_rootCanvas()");
    return s_Binding(this);
}
Camera* Canvas::get_worldCamera()
{
    static Binding<Camera*(Canvas*)> s_Binding("KorvaEngine.Canvas::get_worldCamera()");
    return s_Binding(this);
}
// A static method on the managed side, so the bound function type has no receiver argument.
Material* Canvas::GetDefaultCanvasMaterial()
{
    static Binding<Material*()> s_Binding("KorvaEngine.Canvas::GetDefaultCanvasMaterial()");
    return s_Binding();
}
Material* Canvas::GetETC1SupportedCanvasMaterial()
{
    static Binding<Material*()> s_Binding("KorvaEngine.Canvas::GetETC1SupportedCanvasMaterial()");
    return s_Binding();
}
float CanvasGroup::get_alpha()
{
    static Binding<float(CanvasGroup*)> s_Binding("KorvaEngine.CanvasGroup::get_alpha()");
    return s_Binding(this);
}
void CanvasGroup::set_alpha(float value)
{
    static Binding<void(CanvasGroup*, float)> s_Binding("KorvaEngine.CanvasGroup::set_alpha(System.Single)");
    s_Binding(this, value);
}
bool CanvasGroup::get_interactable()
{
    static Binding<bool(CanvasGroup*)> s_Binding("KorvaEngine.CanvasGroup::get_interactable()");
    return s_Binding(this);
}
bool CanvasGroup::get_blocksRaycasts()
{
    static Binding<bool(CanvasGroup*)> s_Binding("KorvaEngine.CanvasGroup::get_blocksRaycasts()");
    return s_Binding(this);
}
bool CanvasGroup::get_ignoreParentGroups()
{
    static Binding<bool(CanvasGroup*)> s_Binding("KorvaEngine.CanvasGroup::get_ignoreParentGroups()");
    return s_Binding(this);
}
void CanvasRenderer::set_hasPopInstruction(bool value)
{
    static Binding<void(CanvasRenderer*, bool)> s_Binding("KorvaEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)");
    s_Binding(this, value);
}
// SetMaterialAndTexture reads this count to decide whether a material slot has to be added.
int32_t CanvasRenderer::get_materialCount()
{
    static Binding<int32_t(CanvasRenderer*)> s_Binding("KorvaEngine.CanvasRenderer::get_materialCount()");
    return s_Binding(this);
}
void CanvasRenderer::set_materialCount(int32_t value)
{
    static Binding<void(CanvasRenderer*, int32_t)> s_Binding("KorvaEngine.CanvasRenderer::set_materialCount(System.Int32)");
    s_Binding(this, value);
}
void CanvasRenderer::set_popMaterialCount(int32_t value)
{
    static Binding<void(CanvasRenderer*, int32_t)> s_Binding("KorvaEngine.CanvasRenderer::set_popMaterialCount(System.Int32)");
    s_Binding(this, value);
}
int32_t CanvasRenderer::get_absoluteDepth()
{
    static Binding<int32_t(CanvasRenderer*)> s_Binding("KorvaEngine.CanvasRenderer::get_absoluteDepth()");
    return s_Binding(this);
}
bool CanvasRenderer::get_hasMoved()
{
    static Binding<bool(CanvasRenderer*)> s_Binding("KorvaEngine.CanvasRenderer::get_hasMoved()");
    return s_Binding(this);
}
bool CanvasRenderer::get_cull()
{
    static Binding<bool(CanvasRenderer*)> s_Binding("KorvaEngine.CanvasRenderer::get_cull()");
    return s_Binding(this);
}
void CanvasRenderer::set_cull(bool value)
{
    static Binding<void(CanvasRenderer*, bool)> s_Binding("KorvaEngine.CanvasRenderer::set_cull(System.Boolean)");
    s_Binding(this, value);
}
// Structs are not passed by value across the binding: the _Injected entry takes a reference, hence
// the Color& in the signature. The pointer refers to this function's own parameter and is valid
// only for the duration of the call.
void CanvasRenderer::SetColor(Color color)
{
    static Binding<void(CanvasRenderer*, const Color*)> s_Binding(
        "KorvaEngine.CanvasRenderer::SetColor_Injected(KorvaEngine.Color&)");
    s_Binding(this, &color);
}
void CanvasRenderer::EnableRectClipping(Rect rect)
{
    static Binding<void(CanvasRenderer*, const Rect*)> s_Binding(
        "KorvaEngine.CanvasRenderer::EnableRectClipping_Injected(KorvaEngine.Rect&)");
    s_Binding(this, &rect);
}
void CanvasRenderer::DisableRectClipping()
{
    static Binding<void(CanvasRenderer*)> s_Binding("KorvaEngine.CanvasRenderer::DisableRectClipping()");
    s_Binding(this);
}
void CanvasRenderer::SetMaterial(Material* material, int32_t index)
{
    static Binding<void(CanvasRenderer*, Material*, int32_t)> s_Binding(
        "KorvaEngine.CanvasRenderer::SetMaterial(KorvaEngine.Material,System.Int32)");
    s_Binding(this, material, index);
}
// A struct result comes back through a pointer as well, so the bound function returns void and
// fills a local that starts out zeroed.
Color CanvasRenderer::GetColor()
{
    static Binding<void(CanvasRenderer*, Color*)> s_Binding("KorvaEngine.CanvasRenderer::GetColor_Injected(KorvaEngine.Color&)");
    Color result{};
    s_Binding(this, &result);
    return result;
}

// Convenience for the common single-material case: the material goes into slot 0, and the texture
// is set after it.
void CanvasRenderer::SetMaterialAndTexture(Material* material, Texture* texture)
{
    // Slot 0 has to exist before SetMaterial writes to it. A count of 0 becomes 1, while a count
    // of 3 stays 3, so further material slots are not dropped.
    set_materialCount(std::max(1, get_materialCount()));
    SetMaterial(material, 0);
    SetTexture(texture);
}

void CanvasRenderer::SetPopMaterial(Material* material, int32_t index)
{
    static Binding<void(CanvasRenderer*, Material*, int32_t)> s_Binding(
        "KorvaEngine.CanvasRenderer::SetPopMaterial(KorvaEngine.Material,System.Int32)");
    s_Binding(this, material, index);
}
void CanvasRenderer::SetTexture(Texture* texture)
{
    static Binding<void(CanvasRenderer*, Texture*)> s_Binding("KorvaEngine.CanvasRenderer::SetTexture(KorvaEngine.Texture)");
    s_Binding(this, texture);
}
void CanvasRenderer::SetAlphaTexture(Texture* texture)
{
    static Binding<void(CanvasRenderer*, Texture*)> s_Binding("KorvaEngine.CanvasRenderer::SetAlphaTexture(KorvaEngine.Texture)");
    s_Binding(this, texture);
}
void CanvasRenderer::SetMesh(Mesh* mesh)
{
    static Binding<void(CanvasRenderer*, Mesh*)> s_Binding("KorvaEngine.CanvasRenderer::SetMesh(KorvaEngine.Mesh)");
    s_Binding(this, mesh);
}
void CanvasRenderer::Clear()
{
    static Binding<void(CanvasRenderer*)> s_Binding("KorvaEngine.CanvasRenderer::Clear()");
    s_Binding(this);
}
// Splits in two engine calls, first the vertex attributes and then the indices. Callers that need
// no indices can use SplitUIVertexStreamsOnly alone.
void CanvasRenderer::SplitUIVertexStreams(VelmirObject* vertices, VelmirObject* positions, VelmirObject* colors,
                                          VelmirObject* uv0, VelmirObject* uv1, VelmirObject* uv2, VelmirObject* uv3,
                                          VelmirObject* normals, VelmirObject* tangents, VelmirObject* indices)
{
    SplitUIVertexStreamsOnly(vertices, positions, colors, uv0, uv1, uv2, uv3, normals, tangents);
    SplitIndicesStreamsInternal(vertices, indices);
}
// The lists travel as System.Object, so neither the compiler nor the signature notices two swapped
// arguments. Mind the order: normals and tangents come last here, although UIVertex stores them
// directly after the position.
void CanvasRenderer::SplitUIVertexStreamsOnly(VelmirObject* vertices, VelmirObject* positions, VelmirObject* colors,
                                              VelmirObject* uv0, VelmirObject* uv1, VelmirObject* uv2, VelmirObject* uv3,
                                              VelmirObject* normals, VelmirObject* tangents)
{
    using O = VelmirObject*;
    // The nine O parameters must match the nine System.Object entries in the string; adding a
    // stream means extending both.
    static Binding<void(O, O, O, O, O, O, O, O, O)> s_Binding(
        "KorvaEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,System.Object,"
        "System.Object,System.Object,System.Object,System.Object,System.Object)");
    s_Binding(vertices, positions, colors, uv0, uv1, uv2, uv3, normals, tangents);
}
void CanvasRenderer::SplitIndicesStreamsInternal(VelmirObject* vertices, VelmirObject* indices)
{
    static Binding<void(VelmirObject*, VelmirObject*)> s_Binding(
        "KorvaEngine.CanvasRenderer::SplitIndicesStreamsInternal(System.Object,System.Object)");
    s_Binding(vertices, indices);
}
// Takes the same lists in the same order as SplitUIVertexStreams, but the indices go along in one
// engine call, which makes ten arguments instead of nine.
void CanvasRenderer::CreateUIVertexStream(VelmirObject* vertices, VelmirObject* positions, VelmirObject* colors,
                                          VelmirObject* uv0, VelmirObject* uv1, VelmirObject* uv2, VelmirObject* uv3,
                                          VelmirObject* normals, VelmirObject* tangents, VelmirObject* indices)
{
    using O = VelmirObject*;
    static Binding<void(O, O, O, O, O, O, O, O, O, O)> s_Binding(
        "KorvaEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,System.Object,"
        "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)");
    s_Binding(vertices, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, indices);
}
Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    // Adjacent string literals are joined without a separator, so the pieces form one signature; a
    // stray space at a break would change the name being looked up. The last Vector2& is the
    // result, which is why the function returns void.
    static Binding<void(const Vector2*, Transform*, Canvas*, Vector2*)> s_Binding(
        "KorvaEngine.RectTransformUtility::PixelAdjustPoint_Injected(KorvaEngine.Vector2&,KorvaEngine.Transform,KorvaEngine."
        "Canvas,"
        "KorvaEngine.Vector2&)");
    Vector2 result{};
    s_Binding(&point, elementTransform, canvas, &result);
    return result;
}

// The rect transform and canvas are passed as object references, and only the resulting Rect needs
// the out pointer.
Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    static Binding<void(RectTransform*, Canvas*, Rect*)> s_Binding(
        "KorvaEngine.RectTransformUtility::PixelAdjustRect_Injected(KorvaEngine.RectTransform,KorvaEngine.Canvas,KorvaEngine."
        "Rect&)");
    Rect result{};
    s_Binding(rectTransform, canvas, &result);
    return result;
}

// The bool comes back directly as the return value; only the point needs the _Injected form.
bool RectTransformUtility::PointInRectangle(Vector2 screenPoint, RectTransform* rect, Camera* camera)
{
    static Binding<bool(const Vector2*, RectTransform*, Camera*)> s_Binding(
        "KorvaEngine.RectTransformUtility::PointInRectangle_Injected(KorvaEngine.Vector2&,KorvaEngine.RectTransform,KorvaEngine."
        "Camera)");
    return s_Binding(&screenPoint, rect, camera);
}

// Chooses between a perspective through a camera and plain screen space. The camera is tested with
// the engine's own object conversion, not by comparing the pointer with null.
Ray RectTransformUtility::ScreenPointToRay(Camera* camera, Vector2 screenPoint)
{
    if (Object::op_Implicit(camera))
        return camera->ScreenPointToRay(Vector3(screenPoint.x, screenPoint.y, 0.0f));
    // Without a camera, screen coordinates serve as world x and y, and the ray runs along +z from
    // z = -100. Screen point (200, 150) starts at (200, 150, -100) and meets a rect lying in the
    // plane z = 0 at distance 100.
    return Ray(Vector3(screenPoint.x, screenPoint.y, -100.0f), Vector3(0.0f, 0.0f, 1.0f));
}

// Intersects the ray through the screen point with the plane of the rect. The plane is unbounded
// and the hit is not compared with the rect's edges, so true does not mean that the point lies
// inside the rect.
bool RectTransformUtility::ScreenPointToWorldOnRect(RectTransform* rect, Vector2 screenPoint, Camera* camera, Vector3& worldPoint)
{
    // Written before anything can fail, so a false result leaves the caller with the zero vector
    // instead of an old value.
    worldPoint = Vector3(0.0f, 0.0f, 0.0f);
    const Ray ray = ScreenPointToRay(camera, screenPoint);
    // Raises the managed exception a script expects for a null argument. The ray is built first,
    // so an error from the camera surfaces before this one.
    if (rect == nullptr)
        VelmirRaiseNullReferenceException();
    // The normal is the rect's local -z axis turned into world space, and the plane passes through
    // the rect's position. For an unrotated rect it is (0, 0, -1), facing the ray that is used
    // when there is no camera.
    const Plane plane(rect->get_rotation() * Vector3(0.0f, 0.0f, -1.0f), rect->get_position());
    float distance = 0.0f;
    if (!plane.Raycast(ray, distance))
        return false;
    worldPoint = ray.GetPoint(distance);
    return true;
}

// Takes the world hit into the rect's own space. For an unrotated, unscaled rect at (100, 50, 0)
// without a camera, screen point (130, 70) hits (130, 70, 0) and yields (30, 20). A miss returns
// false with localPoint at zero.
bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                              Vector2& localPoint)
{
    localPoint = Vector2{0.0f, 0.0f};
    Vector3 worldPoint;
    if (!ScreenPointToWorldOnRect(rect, screenPoint, camera, worldPoint))
        return false;
    // A null rect cannot get this far, as the call above raises for it. Local z is dropped because
    // the hit lies in the rect's plane, where it is zero up to rounding.
    const Vector3 local = rect->InverseTransformPoint(worldPoint);
    localPoint = Vector2{local.x, local.y};
    return true;
}

namespace
{
// Calls `visit` with each child of `rect`, in order, that is a rect transform.
template <typename Visit> void ForEachRectTransformChild(RectTransform* rect, Visit visit)
{
    VelmirClass* rectTransformClass = GetCoreModuleClasses().rectTransform;
    // The child count is read again on every pass, so a visitor that adds or removes children
    // affects the rest of the walk.
    for (int32_t i = 0; i < rect->get_childCount(); ++i)
    {
        Transform* child = rect->GetChild(i);
        // The class check is what makes the cast below valid. A child with a plain transform is
        // skipped together with everything beneath it, since the recursive callers descend only
        // through visited children.
        if (child != nullptr && VelmirClassIsSubclassOf(VelmirObjectGetClass(child), rectTransformClass, false))
            visit(static_cast<RectTransform*>(child));
    }
}
} // namespace

// Mirrors a rect along one axis, 0 for x and 1 for y, leaving its size alone. Mirroring twice
// restores the layout up to rounding. A null rect is ignored, unlike in ScreenPointToWorldOnRect.
void RectTransformUtility::MirrorLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    if (rect == nullptr)
        return;
    // Descendants are mirrored completely, with keepPositioning false, whatever the caller passed;
    // that flag applies only to the rect the call started with.
    if (recursive)
        ForEachRectTransformChild(rect, [axis](RectTransform* child) { MirrorLayoutOnAxis(child, axis, false, true); });
    // The pivot is a fraction of the rect, so mirroring takes it to its complement: 0.2 becomes
    // 0.8. This happens even when the position is kept.
    Vector2 pivot = rect->get_pivot();
    pivot.set_Item(axis, 1.0f - pivot.get_Item(axis));
    rect->set_pivot(pivot);
    if (keepPositioning)
        return;
    // The anchored position is an offset, not a fraction, so it changes sign: 30 becomes -30.
    Vector2 position = rect->get_anchoredPosition();
    position.set_Item(axis, -position.get_Item(axis));
    rect->set_anchoredPosition(position);
    Vector2 anchorMin = rect->get_anchorMin();
    Vector2 anchorMax = rect->get_anchorMax();
    // Saved because anchorMin is overwritten before anchorMax is derived from it. Anchors 0.1 and
    // 0.4 become 0.6 and 0.9; using the new minimum instead would give a maximum of 0.4, below the
    // minimum.
    const float oldMin = anchorMin.get_Item(axis);
    anchorMin.set_Item(axis, 1.0f - anchorMax.get_Item(axis));
    anchorMax.set_Item(axis, 1.0f - oldMin);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

// Exchanges x and y throughout the layout. As in MirrorLayoutOnAxis, null is ignored and
// descendants are swapped in full regardless of the caller's keepPositioning.
void RectTransformUtility::SwapLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    if (rect == nullptr)
        return;
    if (recursive)
        ForEachRectTransformChild(rect, [](RectTransform* child) { SwapLayoutAxes(child, false, true); });
    rect->set_pivot(Transposed(rect->get_pivot()));
    // Size is swapped along with the pivot even when the position is kept, so a size delta of
    // (160, 30) becomes (30, 160).
    rect->set_sizeDelta(Transposed(rect->get_sizeDelta()));
    if (keepPositioning)
        return;
    // Position and anchors change together: anchors (0, 0.5) to (1, 0.5), stretched horizontally,
    // become (0.5, 0) to (0.5, 1), stretched vertically.
    rect->set_anchoredPosition(Transposed(rect->get_anchoredPosition()));
    rect->set_anchorMin(Transposed(rect->get_anchorMin()));
    rect->set_anchorMax(Transposed(rect->get_anchorMax()));
}

// Allocates a managed array of four Vector3, so the core module's classes must be loaded by then.
// Running it again would replace the array with a new one.
void RectTransformUtility::StaticConstructor()
{
    cornerScratch = VelmirArrayNew(GetCoreModuleClasses().vector3, 4);
}

// The enum crosses the binding as a plain int32_t, while the signature names the managed enum,
// with a slash because it is nested in UISystemProfilerApi.
void UISystemProfilerApi::BeginSample(SampleType type)
{
    static Binding<void(int32_t)> s_Binding(
        "KorvaEngine.UISystemProfilerApi::BeginSample(KorvaEngine.UISystemProfilerApi/SampleType)");
    s_Binding(type);
}
void UISystemProfilerApi::EndSample(SampleType type)
{
    static Binding<void(int32_t)> s_Binding(
        "KorvaEngine.UISystemProfilerApi::EndSample(KorvaEngine.UISystemProfilerApi/SampleType)");
    s_Binding(type);
}
// A static method like the two above, so the name and the object are its only arguments, both
// passed on as references.
void UISystemProfilerApi::AddMarker(VelmirString* name, Object* obj)
{
    static Binding<void(VelmirString*, Object*)> s_Binding(
        "KorvaEngine.UISystemProfilerApi::AddMarker(System.String,KorvaEngine.Object)");
    s_Binding(name, obj);
}
} // namespace KorvaEngine
