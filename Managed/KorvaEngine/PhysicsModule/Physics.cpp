// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"

namespace KorvaEngine
{
namespace
{
// Answers ray queries in three forms: whether anything is hit, the details of one hit, and an
// array of hits. The many public overloads only fill in defaults or unpack a Ray, then meet in one
// of three helpers. Each helper turns the direction into a unit ray and calls its native binding,
// or reports no hit without a native call when the direction is too short. Hits carry collider
// instance IDs, which the hit structs look up and check against the loaded physics classes on
// demand.
constexpr float kPhysicsInfinity = std::numeric_limits<float>::infinity();

// The unit ray of a query, or false when the direction is too short to send one.
bool MakeQueryRay(Vector3 origin, Vector3 direction, Ray& out)
{
    // The length is used to normalise: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). The
    // caller's maxDistance is not scaled by it.
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated comparison so that a NaN length is refused too; "length <= limit" would
    // let it through. On refusal the output ray is left untouched.
    if (!(length > kSmallestPositiveFloat))
        return false;
    out.m_Origin = origin;
    out.m_Direction = Vector3(direction.x / length, direction.y / length, direction.z / length);
    return true;
}

bool QueryTest(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t interaction)
{
    // The parameter list in the name and the C++ signature describe the same native function, so a
    // change to one needs the same change in the other. The same holds for the two bindings below.
    static Binding<bool(Ray*, float, int32_t, int32_t)> s_Test(
        "KorvaEngine.Physics::Query_RaycastTest_Injected(KorvaEngine.Ray&,System.Single,System.Int32,KorvaEngine."
        "QueryTriggerInteraction)");
    Ray ray;
    if (!MakeQueryRay(origin, direction, ray))
        return false;
    return s_Test(&ray, maxDistance, layerMask, interaction);
}

bool QueryHit(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask, int32_t interaction)
{
    static Binding<bool(Ray*, float, RaycastHit*, int32_t, int32_t)> s_Raycast(
        "KorvaEngine.Physics::Internal_Raycast_Injected(KorvaEngine.Ray&,System.Single,KorvaEngine.RaycastHit&,System.Int32,"
        "KorvaEngine.QueryTriggerInteraction)");
    // Cleared before the direction is checked, so a refused query leaves zeros in the caller's
    // struct rather than an earlier hit.
    std::memset(&hitInfo, 0, sizeof(RaycastHit));
    Ray ray;
    if (!MakeQueryRay(origin, direction, ray))
        return false;
    return s_Raycast(&ray, maxDistance, &hitInfo, layerMask, interaction);
}

VelmirArray* QueryAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t interaction)
{
    static Binding<VelmirArray*(Ray*, float, int32_t, int32_t)> s_RaycastAll(
        "KorvaEngine.Physics::Internal_RaycastAll_Injected(KorvaEngine.Ray&,System.Single,System.Int32,KorvaEngine."
        "QueryTriggerInteraction)");
    Ray ray;
    if (!MakeQueryRay(origin, direction, ray))
        return VelmirArrayNew(GetPhysicsModuleClasses().raycastHit, 0);
    return s_RaycastAll(&ray, maxDistance, layerMask, interaction);
}

bool IsInstanceOf(VelmirObject* object, VelmirClass* klass)
{
    // A null class, as when the physics classes are not loaded, counts as no match.
    if (object == nullptr || klass == nullptr)
        return false;
    VelmirClass* actual = VelmirObjectGetClass(object);
    return actual == klass || VelmirClassIsSubclassOf(actual, klass, false);
}
} // namespace

Collider* RaycastHit::get_collider() const
{
    Object* object = Object::FindObjectFromInstanceID(m_Collider);
    // The ID may resolve to no object or to one of another class; the check makes both come back
    // as null and keeps the static cast valid.
    return IsInstanceOf(object, GetPhysicsModuleClasses().collider) ? static_cast<Collider*>(object) : nullptr;
}

Object* RaycastHit2D::get_collider() const
{
    Object* object = Object::FindObjectFromInstanceID(m_Collider);
    // Returned as a plain Object after the class check, so no cast is needed here.
    return IsInstanceOf(object, GetPhysicsModuleClasses().collider2D) ? object : nullptr;
}

// --- ray queries --------------------------------------------------------------------------------------------------

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return QueryTest(origin, direction, maxDistance, layerMask, queryTriggerInteraction);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
{
    // Leaving out the trigger argument passes kQueryTriggerUseGlobal; the shorter overloads in
    // each family do the same.
    return QueryTest(origin, direction, maxDistance, layerMask, kQueryTriggerUseGlobal);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance)
{
    return QueryTest(origin, direction, maxDistance, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction)
{
    // Without a distance the query has no length limit.
    return QueryTest(origin, direction, kPhysicsInfinity, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                      int32_t queryTriggerInteraction)
{
    // Overloads with hitInfo go to QueryHit, which overwrites the struct even when the answer is
    // false.
    return QueryHit(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
{
    return QueryHit(origin, direction, hitInfo, maxDistance, layerMask, kQueryTriggerUseGlobal);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance)
{
    return QueryHit(origin, direction, hitInfo, maxDistance, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo)
{
    return QueryHit(origin, direction, hitInfo, kPhysicsInfinity, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}

bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    // The ray's direction is normalised again in the helper, so a Ray whose fields were set
    // directly need not hold a unit vector, and one with a zero direction hits nothing.
    return QueryTest(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, queryTriggerInteraction);
}
bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask)
{
    return QueryTest(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, kQueryTriggerUseGlobal);
}
bool Physics::Raycast(Ray ray, float maxDistance)
{
    return QueryTest(ray.m_Origin, ray.m_Direction, maxDistance, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}
bool Physics::Raycast(Ray ray)
{
    return QueryTest(ray.m_Origin, ray.m_Direction, kPhysicsInfinity, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}

bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return QueryHit(ray.m_Origin, ray.m_Direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}
bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance, int32_t layerMask)
{
    return QueryHit(ray.m_Origin, ray.m_Direction, hitInfo, maxDistance, layerMask, kQueryTriggerUseGlobal);
}
bool Physics::Raycast(Ray ray, RaycastHit& hitInfo, float maxDistance)
{
    return QueryHit(ray.m_Origin, ray.m_Direction, hitInfo, maxDistance, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}
bool Physics::Raycast(Ray ray, RaycastHit& hitInfo)
{
    return QueryHit(ray.m_Origin, ray.m_Direction, hitInfo, kPhysicsInfinity, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}

VelmirArray* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                 int32_t queryTriggerInteraction)
{
    // The trigger mode is passed on unchanged, while the three shorter overloads below supply the
    // global setting.
    return QueryAll(origin, direction, maxDistance, layerMask, queryTriggerInteraction);
}
VelmirArray* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask)
{
    return QueryAll(origin, direction, maxDistance, layerMask, kQueryTriggerUseGlobal);
}
VelmirArray* Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance)
{
    return QueryAll(origin, direction, maxDistance, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}
VelmirArray* Physics::RaycastAll(Vector3 origin, Vector3 direction)
{
    return QueryAll(origin, direction, kPhysicsInfinity, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}

VelmirArray* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return QueryAll(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, queryTriggerInteraction);
}
VelmirArray* Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask)
{
    return QueryAll(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, kQueryTriggerUseGlobal);
}
VelmirArray* Physics::RaycastAll(Ray ray, float maxDistance)
{
    return QueryAll(ray.m_Origin, ray.m_Direction, maxDistance, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}
VelmirArray* Physics::RaycastAll(Ray ray)
{
    return QueryAll(ray.m_Origin, ray.m_Direction, kPhysicsInfinity, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}

int32_t Physics::RaycastNonAlloc(Ray ray, VelmirArray* results, float maxDistance, int32_t layerMask,
                                 int32_t queryTriggerInteraction)
{
    // Checked before the query, so a null array raises even when the direction is too short to hit
    // anything.
    if (results == nullptr)
        VelmirRaiseException(VelmirExceptionArgumentNull("results"));
    VelmirArray* hits = QueryAll(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, queryTriggerInteraction);
    // The smaller length wins: 5 hits into an array of 3 copy 3 and return 3, and 2 hits into the
    // same array return 2. An empty results array gives 0.
    const uintptr_t count = std::min(VelmirArrayGetLength(hits), VelmirArrayGetLength(results));
    // Hits are copied by value in the order the query returned them. Elements from count onwards
    // keep their old contents, so callers should read only as many as the return value says.
    for (uintptr_t i = 0; i < count; ++i)
        *static_cast<RaycastHit*>(VelmirArrayAddressAt(results, sizeof(RaycastHit), i)) =
            *static_cast<RaycastHit*>(VelmirArrayAddressAt(hits, sizeof(RaycastHit), i));
    return static_cast<int32_t>(count);
}
int32_t Physics::RaycastNonAlloc(Ray ray, VelmirArray* results, float maxDistance, int32_t layerMask)
{
    // The shorter overloads call the full one rather than QueryAll, so the null check and the
    // length limit apply to them as well.
    return RaycastNonAlloc(ray, results, maxDistance, layerMask, kQueryTriggerUseGlobal);
}
int32_t Physics::RaycastNonAlloc(Ray ray, VelmirArray* results, float maxDistance)
{
    return RaycastNonAlloc(ray, results, maxDistance, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}
int32_t Physics::RaycastNonAlloc(Ray ray, VelmirArray* results)
{
    return RaycastNonAlloc(ray, results, kPhysicsInfinity, kDefaultRaycastLayers, kQueryTriggerUseGlobal);
}
} // namespace KorvaEngine
