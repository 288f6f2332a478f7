// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/PhysicsRaycasters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/PhysicsQueryDelegates.h"
#include "Managed/UI/UIAssembly.h"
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
namespace
{
using KorvaEngine::Camera;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

// Resizes the reused hit array when the wanted size changed.
VelmirArray* PhysicsRaycasterHitArray(VelmirArray*& hits, int32_t& lastSize, int32_t wanted, VelmirClass* hitClass)
{
    // A null array counts as a size change, so the first cast allocates whatever `lastSize` holds.
    // After that, a wanted size of 8 following 8 returns the same array, while 16 following 8
    // replaces it. A reused array still holds hits of earlier casts past the new count, so callers
    // must read only the count the query returned.
    if (hits == nullptr || lastSize != wanted)
    {
        hits = VelmirArrayNew(hitClass, static_cast<uintptr_t>(wanted));
        lastSize = wanted;
    }
    return hits;
}

// Both raycasters need a camera component on their game object.
void PhysicsRaycasterRequireCamera(VelmirObject* attribute)
{
    // Runs as the class attribute's initializer for both raycasters, so the camera class is looked
    // up when the attribute is filled in, not at registration.
    static_cast<KorvaEngine::RequiredComponents*>(attribute)->m_Type0 =
        VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().camera));
}

// Builds one result and adds it to the caller's list. The sorting values default to 0, which the
// 3D raycaster relies on; the 2D one passes those of the hit object's renderer.
void PhysicsRaycasterAppend(VelmirList* results, KorvaEngine::GameObject* target, RaycasterBase* module, float distance,
                            Vector3 position, Vector3 normal, Vector2 screenPoint, int32_t sortingLayer = 0,
                            int32_t sortingOrder = 0)
{
    RaycastResult result{};
    result.sortingLayer = sortingLayer;
    result.sortingOrder = sortingOrder;
    result.m_GameObject = target;
    result.module = module;
    result.distance = distance;
    // The index is the list's size before the add, so it counts results that were already there:
    // with 3 entries present, the next one gets index 3. Hits must therefore be appended in their
    // final order.
    result.index = static_cast<float>(results->_size);
    result.worldPosition = position;
    result.worldNormal = normal;
    result.screenPoint = screenPoint;
    VelmirListAdd(results, &result);
}
} // namespace

// The default mask is -1, which has every bit set, so the AND in `get_effectiveMask` leaves the
// camera's culling mask unchanged until a narrower mask is set.
void PhysicsRaycaster::Construct()
{
    m_EventMask = kNoEventMask;
}

// Keeps the camera component once found and searches again only when the kept one is no longer
// alive. The main camera is returned but not stored in `m_EventCamera`, so a camera added to the
// object later takes over on the next call, and a change of main camera is seen at once. The
// result can still be dead or null when neither exists, so callers test it.
Camera* PhysicsRaycaster::get_raycastCamera()
{
    if (!IsAlive(m_EventCamera))
        m_EventCamera = static_cast<Camera*>(
            NullCheck(get_gameObject())
                ->GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().camera))));
    return IsAlive(m_EventCamera) ? m_EventCamera : Camera::get_main();
}

int32_t PhysicsRaycaster::get_depth()
{
    Camera* camera = get_raycastCamera();
    // The cast drops the fraction toward zero: a camera depth of 1.9 gives 1, and -0.5 gives 0.
    // Cameras whose depths differ only in the fraction thus report the same depth.
    return IsAlive(camera) ? static_cast<int32_t>(camera->get_depth()) : kNoCameraDepth;
}

int32_t PhysicsRaycaster::get_effectiveMask()
{
    Camera* camera = get_raycastCamera();
    // A layer must be in both masks to be hit: a culling mask of binary 0111 with an event mask of
    // 0101 leaves 0101. With no camera the result is -1, all layers, and not 0.
    return IsAlive(camera) ? (camera->get_cullingMask() & m_EventMask) : kNoEventMask;
}

void PhysicsRaycaster::RayForPointer(PointerEvent* record, KorvaEngine::Ray* outRay, float* outDistance)
{
    // The camera is used without a test, so callers must check `get_raycastCamera` first, as both
    // `Raycast` methods do.
    Camera* camera = get_raycastCamera();
    *outRay = camera->ScreenPointToRay(record->position, Camera::kEyeMono);
    // Dividing the depth between the clip planes by the direction's z stretches it for slanted
    // rays: planes at 1 and 101 with z of 0.5 give 200. The near-zero test avoids the division by
    // zero, and the absolute value keeps the distance positive when z is negative.
    const float z = outRay->m_Direction.z;
    *outDistance = KorvaEngine::Mathf::Approximately(z, 0.0f)
                       ? std::numeric_limits<float>::infinity()
                       : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / z);
}

// False means that the query is absent, and then the outputs are left untouched. True with a count
// of 0 means that the query ran and hit nothing. Pass `twoD` as true only on a
// `Physics2DRaycaster`, because the buffer path casts `this` to that type.
bool PhysicsRaycaster::CastPointer(PointerEvent* record, bool twoD, VelmirArray** outHits, int32_t* outCount)
{
    KorvaEngine::Ray ray;
    float distance = 0.0f;
    RayForPointer(record, &ray, &distance);
    PhysicsQueryDelegates* queries = PhysicsQueryDelegates::Instance();
    const int32_t mask = get_effectiveMask();
    // Zero means no limit: the query returns its own array, and the count is that array's length,
    // or 0 for a null array.
    if (m_MaxRayIntersections == 0)
    {
        if ((twoD ? queries->RayAllIntersections2D : queries->RayAllHits3D) == nullptr)
            return false;
        *outHits = twoD ? queries->CallAllIntersections2D(ray, distance, mask) : queries->CallAllHits3D(ray, distance, mask);
        *outCount = *outHits != nullptr ? static_cast<int32_t>(VelmirArrayGetLength(*outHits)) : 0;
        return true;
    }
    // The delegate is tested before the buffer is touched, so a build without the query allocates
    // no hit array.
    if ((twoD ? queries->RayIntersectionsIntoBuffer2D : queries->RayHitsIntoBuffer3D) == nullptr)
        return false;
    const KorvaEngine::PhysicsModuleClasses& physics = KorvaEngine::GetPhysicsModuleClasses();
    // A reference to the field, not a copy of the pointer, so that a newly allocated array is
    // stored back in the raycaster and found again by the next cast. The element class must match
    // the chosen field, since the hits are later read with that struct's size.
    VelmirArray*& buffer = twoD ? static_cast<Physics2DRaycaster*>(this)->m_Hits2D : m_Hits;
    *outHits = PhysicsRaycasterHitArray(buffer, m_LastMaxRayIntersections, m_MaxRayIntersections,
                                        twoD ? physics.raycastHit2D : physics.raycastHit);
    *outCount = twoD ? queries->CallIntersectionsIntoBuffer2D(ray, *outHits, distance, mask)
                     : queries->CallHitsIntoBuffer3D(ray, *outHits, distance, mask);
    return true;
}

// Casts in 3D and appends the hits nearest first. A missing camera, a pointer outside the camera's
// pixels or an absent query leaves `results` as it was.
void PhysicsRaycaster::Raycast(PointerEvent* record, VelmirList* results)
{
    Camera* camera = get_raycastCamera();
    if (!IsAlive(camera))
        return;
    const KorvaEngine::Rect pixels = camera->get_pixelRect();
    const Vector2 p = record->position;
    // The test is written as a negated "inside" so that a NaN coordinate, which fails every
    // comparison, is also rejected. For a rectangle from 0 to 1920, x = 0 casts and x = 1920 does
    // not, so cameras side by side do not both claim the shared edge.
    if (!(p.x >= pixels.get_xMin() && p.x < pixels.get_xMax() && p.y >= pixels.get_yMin() && p.y < pixels.get_yMax()))
        return;
    VelmirArray* hits = nullptr;
    int32_t count = 0;
    if (!CastPointer(record, false, &hits, &count))
        return;
    // Must come before the element address is taken, because the array may be null or empty when
    // nothing was hit.
    if (count <= 0)
        return;
    auto* first = static_cast<KorvaEngine::RaycastHit*>(VelmirArrayAddressAt(hits, sizeof(KorvaEngine::RaycastHit), 0));
    // Sorts in place and only over `count` elements, since the reused buffer can be longer and
    // hold old hits behind them. The order of hits at equal distance is not defined.
    if (count > 1)
        std::sort(first, first + count,
                  [](const KorvaEngine::RaycastHit& a, const KorvaEngine::RaycastHit& b) { return a.m_Distance < b.m_Distance; });
    for (int32_t i = 0; i < count; ++i)
    {
        KorvaEngine::Collider* collider = first[i].get_collider();
        // A hit whose collider is gone is still appended, with a null game object, so consumers of
        // the list must expect null there.
        PhysicsRaycasterAppend(results, IsAlive(collider) ? collider->get_gameObject() : nullptr, this, first[i].m_Distance,
                               first[i].m_Point, first[i].m_Normal, p);
    }
}

void Physics2DRaycaster::Raycast(PointerEvent* record, VelmirList* results)
{
    Camera* camera = get_raycastCamera();
    // This test also protects `RayForPointer`, which `CastPointer` calls and which uses the camera
    // unchecked.
    if (!IsAlive(camera))
        return;
    VelmirArray* hits = nullptr;
    int32_t count = 0;
    if (!CastPointer(record, true, &hits, &count))
        return;
    const Vector3 eye = NullCheck(camera->get_transform())->get_position();
    for (int32_t i = 0; i < count; ++i)
    {
        const auto& hit =
            *static_cast<KorvaEngine::RaycastHit2D*>(VelmirArrayAddressAt(hits, sizeof(KorvaEngine::RaycastHit2D), i));
        auto* collider = static_cast<KorvaEngine::Component*>(hit.get_collider());
        KorvaEngine::GameObject* target = IsAlive(collider) ? collider->get_gameObject() : nullptr;
        int32_t sortingLayer = 0;
        int32_t sortingOrder = 0;
        SortingOf(target, &sortingLayer, &sortingOrder);
        const Vector3 point(hit.m_Point.x, hit.m_Point.y, 0.0f);
        // The distance is measured here from the camera to the hit point, taken at z = 0, and not
        // read from the hit. With the camera at (0, 0, -10) and a hit at (3, 4) it is the square
        // root of 125, about 11.18.
        const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
        PhysicsRaycasterAppend(results, target, this, std::sqrt(dx * dx + dy * dy + dz * dz), point,
                               Vector3(hit.m_Normal.x, hit.m_Normal.y, 0.0f), record->position, sortingLayer, sortingOrder);
    }
}

// Both outputs are zeroed before the tests, so each early return leaves a defined 0 and 0.
void Physics2DRaycaster::SortingOf(KorvaEngine::GameObject* target, int32_t* outLayer, int32_t* outOrder)
{
    *outLayer = 0;
    *outOrder = 0;
    if (!IsAlive(target))
        return;
    auto* renderer = static_cast<KorvaEngine::Renderer*>(
        target->GetComponent(VelmirTypeGetObject(VelmirClassGetType(KorvaEngine::GetCoreModuleClasses().renderer))));
    if (!IsAlive(renderer))
        return;
    *outLayer = renderer->get_sortingLayerID();
    *outOrder = renderer->get_sortingOrder();
}

// The base, pointer event and raycast result classes must already be registered in `UIClasses`,
// since their types are read here. Field and method names are what managed code binds to, so they
// must stay in step with the structs.
void RegisterUIPhysicsRaycasterClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const PhysicsModuleClasses& p = GetPhysicsModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* cameraType = VelmirClassGetType(c.camera);
    const VelmirType* resultListType =
        VelmirClassGetType(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(u.raycastResult)}));
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);
    constexpr uint32_t kOverride = kCoreMethod | kVelmirMethodAttributeVirtual;
    // For run-time state: the found camera and the hit buffers are rebuilt on demand and stay out
    // of saved data. The event mask and hit limit carry the serialize attribute instead.
    constexpr uint32_t kHidden = kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized;

    u.physicsRaycaster = VelmirImageAddClass(
        image,
        {.nameSpace = kUINamespace, .name = "PhysicsRaycaster", .parent = u.raycasterBase, .size = sizeof(PhysicsRaycaster)});
    using P = PhysicsRaycaster;
    VelmirClassBuilder(u.physicsRaycaster)
        .Field("m_EventCamera", cameraType, &P::m_EventCamera, kHidden)
        .Field("m_EventMask", VelmirClassGetType(c.layerMask), &P::m_EventMask, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_MaxRayIntersections", intType, &P::m_MaxRayIntersections, kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_LastMaxRayIntersections", intType, &P::m_LastMaxRayIntersections, kHidden)
        .Field("m_Hits", VelmirClassGetType(VelmirArrayClassGet(p.raycastHit, 1)), &P::m_Hits, kHidden)
        .Method<&P::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&P::get_raycastCamera>("get_raycastCamera", cameraType, {}, kOverride | kVelmirMethodAttributeSpecialName)
        .Method<&P::get_depth>("get_depth", intType, {}, kOverride | kVelmirMethodAttributeSpecialName)
        .Method<&P::get_effectiveMask>("get_effectiveMask", intType, {}, kCoreSpecialMethod)
        .Method<&P::get_eventMask>("get_eventMask", VelmirClassGetType(c.layerMask), {}, kCoreSpecialMethod)
        .Method<&P::set_eventMask>("set_eventMask", voidType, {{VelmirClassGetType(c.layerMask), "value"}}, kCoreSpecialMethod)
        .Method<&P::get_maxHits>("get_maxHits", intType, {}, kCoreSpecialMethod)
        .Method<&P::set_maxHits>("set_maxHits", voidType, {{intType, "value"}}, kCoreSpecialMethod)
        .Method<&P::Raycast>("Raycast", voidType, {{pointerType, "eventData"}, {resultListType, "resultAppendList"}}, kOverride)
        .Property("raycastCamera", "get_raycastCamera", nullptr)
        .Property("depth", "get_depth", nullptr)
        .Property("effectiveMask", "get_effectiveMask", nullptr)
        .Property("eventMask", "get_eventMask", "set_eventMask")
        .Property("maxHits", "get_maxHits", "set_maxHits")
        .ClassAttribute(c.requiredComponents, &PhysicsRaycasterRequireCamera)
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kPhysicsRaycasterMenuPath>);

    // Added after `physicsRaycaster` is set, because that class is its parent.
    u.physics2DRaycaster = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                       .name = "Physics2DRaycaster",
                                                       .parent = u.physicsRaycaster,
                                                       .size = sizeof(Physics2DRaycaster)});
    // Adds just the 2D buffer and its own `Raycast`; camera, masks and hit limit come from the
    // parent class.
    VelmirClassBuilder(u.physics2DRaycaster)
        .Field("m_Hits2D", VelmirClassGetType(VelmirArrayClassGet(p.raycastHit2D, 1)), &Physics2DRaycaster::m_Hits2D, kHidden)
        .Method<&Physics2DRaycaster::Raycast>("Raycast", voidType,
                                              {{pointerType, "eventData"}, {resultListType, "resultAppendList"}}, kOverride)
        .ClassAttribute(c.requiredComponents, &PhysicsRaycasterRequireCamera)
        .ClassAttribute(c.componentMenuPath, &InitComponentMenu<kPhysics2DRaycasterMenuPath>);
}
} // namespace KorvaUI
