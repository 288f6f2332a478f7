// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/GraphicRaycaster.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Ray.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/PhysicsQueryDelegates.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
using KorvaEngine::Camera;
using KorvaEngine::Canvas;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

namespace
{
// Shared by every raycaster and empty between calls: static storage the collector scans.
VelmirList* s_DepthSortScratch = nullptr;

// Smallest int32, so no priority can rank below it; both priority getters return it for every
// canvas that is not in overlay mode.
constexpr int32_t kRaycasterLowestPriority = std::numeric_limits<int32_t>::min();
constexpr int32_t kRaycasterOverlay = 0;
constexpr int32_t kRaycasterCameraSpace = 1;

Vector3 RaycasterForward(KorvaEngine::Transform* transform)
{
    return transform->get_forward();
}

// Fills in the requirement attribute attached at class registration: a Canvas must sit on the same
// object, which is where get_canvas looks for it.
void RaycasterRequireCanvas(VelmirObject* attribute)
{
    static_cast<KorvaEngine::RequiredComponents*>(attribute)->m_Type0 =
        VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetUIModuleClasses().canvas));
}
} // namespace

// Raycast clears and fills m_HitGraphics without a null check, so this must run before the first
// raycast. The layer mask of -1 has all 32 bits set, so no layer is excluded, but it is consulted
// only once m_BlockingObjects is something other than none.
void GraphicRaycaster::Construct()
{
    m_IgnoreReversedGraphics = true;
    m_BlockingObjects = kBlockerNone;
    m_BlockerLayers = -1;
    m_HitGraphics = NewUiList(GetUIClasses().uiGraphic);
}

Canvas* GraphicRaycaster::get_canvas()
{
    // The cached canvas is looked up again once it is null or destroyed, so callers should go
    // through this getter and not read the field.
    if (!IsAlive(m_CachedCanvas))
        m_CachedCanvas =
            static_cast<Canvas*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetUIModuleClasses().canvas))));
    return m_CachedCanvas;
}

// A null return is a normal answer, telling Raycast to work from screen or display size instead of
// a camera. Overlay canvases always give null, and camera-space canvases give it when their camera
// is unset or destroyed. In any other mode a missing camera falls back to the main camera.
Camera* GraphicRaycaster::get_raycastCamera()
{
    Canvas* canvas = get_canvas();
    const int32_t mode = canvas->get_renderMode();
    if (mode == kRaycasterOverlay)
        return nullptr;
    Camera* world = canvas->get_worldCamera();
    if (mode == kRaycasterCameraSpace && !IsAlive(world))
        return nullptr;
    return IsAlive(world) ? world : Camera::get_main();
}

// Overlay canvases rank by their own sorting order. The others report the lowest value, so an
// overlay canvas with sorting order -5 still ranks above a world-space one.
int32_t GraphicRaycaster::get_sortOrderPriority()
{
    Canvas* canvas = get_canvas();
    return canvas->get_renderMode() == kRaycasterOverlay ? canvas->get_sortingOrder() : kRaycasterLowestPriority;
}

// Takes the render order from the root canvas, so raycasters on nested overlay canvases under one
// root report the same value here.
int32_t GraphicRaycaster::get_renderOrderPriority()
{
    Canvas* canvas = get_canvas();
    return canvas->get_renderMode() == kRaycasterOverlay ? canvas->get_rootCanvas()->get_renderOrder() : kRaycasterLowestPriority;
}

// Appends to `results` and never clears it, so hits already collected there stay in front. Steps
// run in order: pick the display, reject points outside the view, find the blocking distance,
// collect graphics by depth, then drop reversed, behind-camera and blocked ones.
void GraphicRaycaster::Raycast(PointerEvent* record, VelmirList* results)
{
    Canvas* canvas = get_canvas();
    if (!IsAlive(canvas))
        return;
    IndexedUniqueList* graphics = CanvasGraphicRegistry::GraphicsOf(canvas);
    if (graphics->get_Count() == 0)
        return;
    // A destroyed camera is turned into a plain null here, so the pointer comparisons further down
    // are enough.
    Camera* camera = CallRaycastCamera(this);
    if (!IsAlive(camera))
        camera = nullptr;
    const int32_t mode = canvas->get_renderMode();
    // The camera decides the display only when it really drives the canvas; overlay and cameraless
    // canvases use their own target display.
    const int32_t display =
        mode != kRaycasterOverlay && camera != nullptr ? camera->get_targetDisplay() : canvas->get_targetDisplay();

    // The result holds the position relative to a display in x and y and that display's index in
    // z. A result of practically zero length counts as no answer, and the raw event position is
    // used without a display check.
    Vector3 p = KorvaEngine::Display::RelativeMouseAt(Vector3{record->position.x, record->position.y, 0.0f});
    if (p.x * p.x + p.y * p.y + p.z * p.z >= 1e-10f)
    {
        // The pointer is over another display: with z = 1 and a canvas on display 0, nothing can
        // be hit.
        if (static_cast<int32_t>(p.z) != display)
            return;
    }
    else
        p = Vector3{record->position.x, record->position.y, 0.0f};

    Vector2 viewport{0.0f, 0.0f};
    if (camera == nullptr)
    {
        float width = static_cast<float>(KorvaEngine::Screen::get_width());
        float height = static_cast<float>(KorvaEngine::Screen::get_height());
        VelmirArray* displays = KorvaEngine::Display::get_displays();
        // Display 0, or an index beyond the list, keeps the Screen size. For display 1 at
        // 1920x1080, a point at (960, 270) becomes viewport (0.5, 0.25).
        if (display >= 1 && displays != nullptr && static_cast<uintptr_t>(display) < VelmirArrayGetLength(displays))
        {
            auto* target = *static_cast<KorvaEngine::Display**>(VelmirArrayAddressAt(displays, sizeof(void*), display));
            width = static_cast<float>(target->get_systemWidth());
            height = static_cast<float>(target->get_systemHeight());
        }
        viewport = Vector2{p.x / width, p.y / height};
    }
    else
    {
        const Vector3 v = camera->ScreenToViewportPoint(p);
        viewport = Vector2{v.x, v.y};
    }
    // The edges count as inside: exactly 0 and exactly 1 both pass.
    if (viewport.x < 0.0f || viewport.x > 1.0f || viewport.y < 0.0f || viewport.y > 1.0f)
        return;

    // Stays at FLT_MAX unless a physics query reports a hit, so without a blocker the distance
    // test below lets every finite distance through.
    float hitDistance = FLT_MAX;
    KorvaEngine::Ray ray{};
    if (camera != nullptr)
        ray = camera->ScreenPointToRay(Vector2{p.x, p.y}, Camera::kEyeMono);
    // Overlay canvases skip the physics queries, so scene objects never block them.
    if (mode != kRaycasterOverlay && m_BlockingObjects != kBlockerNone)
    {
        float reach = 100.0f;
        // The clip range is measured along the view axis, so a slanted ray needs more length to
        // cover it. With near 0.3, far 1000 and a direction z of 0.5, the reach is 999.7 / 0.5 =
        // 1999.4. A z close to zero would blow up the division, hence infinity.
        if (camera != nullptr)
            reach = KorvaEngine::Mathf::Approximately(ray.m_Direction.z, 0.0f)
                        ? std::numeric_limits<float>::infinity()
                        : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / ray.m_Direction.z);
        PhysicsQueryDelegates* queries = PhysicsQueryDelegates::Instance();
        // Each query runs only when its flag is set and its delegate is present; a missing one
        // leaves hitDistance as it was.
        if ((m_BlockingObjects & kBlockerObjects3D) != 0 && queries->RayFirstHit3D != nullptr)
        {
            VelmirArray* hits = queries->CallAllHits3D(ray, reach, m_BlockerLayers);
            if (hits != nullptr && VelmirArrayGetLength(hits) > 0)
                hitDistance =
                    static_cast<KorvaEngine::RaycastHit*>(VelmirArrayAddressAt(hits, sizeof(KorvaEngine::RaycastHit), 0))
                        ->m_Distance;
        }
        if ((m_BlockingObjects & kBlockerObjects2D) != 0 && queries->RayCast2D != nullptr)
        {
            VelmirArray* hits = queries->CallAllIntersections2D(ray, reach, m_BlockerLayers);
            if (hits != nullptr && VelmirArrayGetLength(hits) > 0)
                hitDistance =
                    static_cast<KorvaEngine::RaycastHit2D*>(VelmirArrayAddressAt(hits, sizeof(KorvaEngine::RaycastHit2D), 0))
                        ->m_Distance;
        }
    }

    // The list is reused between calls and RaycastGraphics only appends, so it must be emptied
    // first or earlier hits would be reported again.
    UiListClear(m_HitGraphics);
    RaycastGraphics(canvas, camera, Vector2{p.x, p.y}, graphics, m_HitGraphics);
    for (int32_t i = 0; i < m_HitGraphics->_size; ++i)
    {
        auto* graphic = static_cast<UiGraphic*>(UiListItem(m_HitGraphics, i));
        KorvaEngine::GameObject* go = graphic->get_gameObject();
        KorvaEngine::Transform* transform = go->get_transform();
        // A graphic counts as facing the viewer when its forward points the same way as the view.
        // Turned 180 degrees about y, its forward is (0, 0, -1) against a view of (0, 0, 1): the
        // dot product is -1 and it is skipped. Edge-on graphics, at 0, are skipped too.
        if (m_IgnoreReversedGraphics)
        {
            const Vector3 facing = RaycasterForward(transform);
            const Vector3 view = camera != nullptr ? RaycasterForward(camera->get_transform()) : Vector3{0.0f, 0.0f, 1.0f};
            if (Vector3::Dot(view, facing) <= 0.0f)
                continue;
        }
        float distance = 0.0f;
        if (camera != nullptr && mode != kRaycasterOverlay)
        {
            const Vector3 n = RaycasterForward(transform);
            // Distance along the ray to the graphic's plane. With the origin at z = 0, direction
            // (0, 0, 1) and an unrotated graphic at z = 10, this gives 10 / 1 = 10. A negative
            // value means the plane lies behind the ray origin. Overlay canvases keep distance 0.
            distance = Vector3::Dot(n, transform->get_position() - ray.m_Origin) / Vector3::Dot(n, ray.m_Direction);
            if (distance < 0.0f)
                continue;
        }
        // A tie goes to the blocker: a graphic at exactly the blocking distance is dropped.
        if (distance >= hitDistance)
            continue;
        RaycastResult result{};
        result.m_GameObject = go;
        result.module = this;
        result.distance = distance;
        // Position in the shared list before the add: with three results already present, this one
        // gets index 3. It therefore keeps rising across raycasters that append to the same list.
        result.index = static_cast<float>(results->_size);
        result.depth = graphic->get_RenderDepth();
        result.sortingLayer = canvas->get_sortingLayerID();
        result.sortingOrder = canvas->get_sortingOrder();
        result.screenPoint = Vector2{p.x, p.y};
        VelmirListAdd(results, &result);
    }
}

// Tests each graphic, sorts the survivors with the greatest depth first and appends them to
// `hits`. The scratch list must be empty on entry, as the loop adds to it without clearing.
void GraphicRaycaster::RaycastGraphics(Canvas* canvas, Camera* camera, Vector2 point, IndexedUniqueList* graphics,
                                       VelmirList* hits)
{
    (void)canvas;
    if (s_DepthSortScratch == nullptr)
        s_DepthSortScratch = NewUiList(GetUIClasses().uiGraphic);
    for (int32_t i = 0; i < graphics->get_Count(); ++i)
    {
        auto* graphic = static_cast<UiGraphic*>(graphics->get_Item(i));
        // A depth of -1 rules a graphic out, as does a culled renderer. These checks and the
        // rectangle test come before the raycast filters, which walk the object and its ancestors
        // and are the costlier step.
        if (graphic->get_RenderDepth() == -1 || !graphic->CallReceivesRaycasts() || graphic->get_OwnCanvasRenderer()->get_cull())
            continue;
        if (!KorvaEngine::RectTransformUtility::PointInRectangle(point, graphic->get_OwnRectTransform(), camera))
            continue;
        // Measures depth at the graphic's own position, not at the point hit, so a large tilted
        // graphic is kept or dropped as a whole.
        if (camera != nullptr &&
            camera->WorldToScreenPoint(graphic->get_OwnRectTransform()->get_position()).z > camera->get_farClipPlane())
            continue;
        if (!graphic->CallPassesRaycastFilters(point, camera))
            continue;
        UiListAddObject(s_DepthSortScratch, graphic);
    }
    // An empty list has no element 0 to take the address of; null with size 0 gives the sort a
    // valid empty range.
    auto** items = s_DepthSortScratch->_size > 0 ? static_cast<UiGraphic**>(VelmirListAddressAt(s_DepthSortScratch, 0)) : nullptr;
    // Sorts the list's storage in place. Stability matters for equal depths, which keep the order
    // of the canvas's set: depths 2, 5, 5, 1 become 5, 5, 2, 1 with the two fives unswapped.
    std::stable_sort(items, items + s_DepthSortScratch->_size,
                     [](UiGraphic* a, UiGraphic* b) { return a->get_RenderDepth() > b->get_RenderDepth(); });
    for (int32_t i = 0; i < s_DepthSortScratch->_size; ++i)
        UiListAddObject(hits, UiListItem(s_DepthSortScratch, i));
    // Restores the empty state the next call relies on, whichever raycaster makes it, and stops
    // the static list from holding on to these graphics.
    UiListClear(s_DepthSortScratch);
}

// The graphic, raycast result, pointer event and raycaster base classes must already be
// registered, because their entries are read here to build list types, signatures and the parent
// link.
void RegisterUIGraphicRaycasterClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* cameraType = VelmirClassGetType(c.camera);
    const VelmirType* canvasType = VelmirClassGetType(GetUIModuleClasses().canvas);
    const VelmirType* graphicListType =
        VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.uiGraphic)}));
    const VelmirType* resultListType =
        VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.raycastResult)}));
    constexpr uint32_t kOverride = kCoreMethod | kVelmirMethodAttributeVirtual;
    constexpr uint32_t kOverrideAccessor = kOverride | kVelmirMethodAttributeSpecialName;
    // For the cached canvas and the hit list: both are rebuilt at run time, so they are kept out
    // of the stored data.
    constexpr uint32_t kHidden = kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized;
    // Drops any list left from an earlier registration; RaycastGraphics creates a new one on first
    // use.
    s_DepthSortScratch = nullptr;

    u.blockerKind = VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "BlockerKind", .kind = kVelmirClassKindEnum});
    VelmirEnumAddMember(u.blockerKind, "None", kBlockerNone);
    VelmirEnumAddMember(u.blockerKind, "Objects2D", kBlockerObjects2D);
    VelmirEnumAddMember(u.blockerKind, "Objects3D", kBlockerObjects3D);
    VelmirEnumAddMember(u.blockerKind, "AllObjects", kBlockerAllObjects);
    const VelmirType* blockerType = VelmirClassGetType(u.blockerKind);

    u.graphicRaycaster = VelmirImageAddClass(
        image,
        {.nameSpace = kUINamespace, .name = "GraphicRaycaster", .parent = u.raycasterBase, .size = sizeof(GraphicRaycaster)});
    using G = GraphicRaycaster;
    // The strings are the names managed code sees and may differ from the C++ members, as with
    // `ignoreReversedGraphics`. Each Attribute call applies to the field just before it, so keep
    // those pairs together when adding or moving fields. Accessors named in a Property must match
    // a registered method name.
    VelmirClassBuilder(u.graphicRaycaster)
        .Field("ignoreReversedGraphics", boolType, &G::m_IgnoreReversedGraphics, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("blockingObjects", blockerType, &G::m_BlockingObjects, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_BlockerLayers", VelmirClassGetType(c.layerMask), &G::m_BlockerLayers, kVelmirFieldAttributeFamily)
        .Attribute(c.serializeField)
        .Field("m_CachedCanvas", canvasType, &G::m_CachedCanvas, kHidden)
        .Field("m_HitGraphics", graphicListType, &G::m_HitGraphics, kHidden)
        .StaticField("s_DepthSortScratch", graphicListType, &s_DepthSortScratch, kCoreStaticField)
        .Method<&G::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&G::get_ignoreReversedGraphics>("get_ignoreReversedGraphics", boolType, {}, kCoreSpecialMethod)
        .Method<&G::set_ignoreReversedGraphics>("set_ignoreReversedGraphics", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&G::get_blockingObjects>("get_blockingObjects", blockerType, {}, kCoreSpecialMethod)
        .Method<&G::set_blockingObjects>("set_blockingObjects", voidType, {{blockerType, "value"}}, kCoreSpecialMethod)
        .Method<&G::get_canvas>("get_canvas", canvasType, {}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeSpecialName)
        .Method<&G::get_raycastCamera>("get_raycastCamera", cameraType, {}, kOverrideAccessor)
        .Method<&G::get_sortOrderPriority>("get_sortOrderPriority", intType, {}, kOverrideAccessor)
        .Method<&G::get_renderOrderPriority>("get_renderOrderPriority", intType, {}, kOverrideAccessor)
        .Method<&G::Raycast>("Raycast", voidType,
                             {{VelmirClassGetType(u.pointerEvent), "eventData"}, {resultListType, "resultAppendList"}}, kOverride)
        .Property("ignoreReversedGraphics", "get_ignoreReversedGraphics", "set_ignoreReversedGraphics")
        .Property("blockingObjects", "get_blockingObjects", "set_blockingObjects")
        .Property("raycastCamera", "get_raycastCamera", nullptr)
        .Property("sortOrderPriority", "get_sortOrderPriority", nullptr)
        .Property("renderOrderPriority", "get_renderOrderPriority", nullptr)
        .ClassAttribute(c.requiredComponents, &RaycasterRequireCanvas)
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kGraphicRaycasterMenuPath>);
}
} // namespace KorvaUI
