// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/PhysicsModule.h"

#include <cmath>
#include <cstring>

#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/CollisionMesh.h"
#include "Runtime/Dynamics/ContactDispatch.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Raycast.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr char kPhysicsModuleAssembly[] = "KorvaEngine.PhysicsModule.dll";
// Element stride of the managed contact array. ConvertCollisionToScripting uses it to create the
// array, to address an element and to size the copy, so it has to match the managed struct byte
// for byte.
constexpr size_t kContactPointSize = 36;

// Null means the module is not running. StartPhysicsModule and CleanupPhysicsModule both test it,
// which makes a repeated call of either one do nothing.
PhysicsModule* s_Module = nullptr;

// The record's contact point in the managed layout.
struct ManagedContactPoint
{
    // Whole structs are copied into the managed array, so the order of these fields is the order
    // the managed side reads. Swapping two fields of equal size would still build but would mix up
    // their values.
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};
// Two vectors of 12 bytes, two IDs and one float of 4 bytes each: 12 + 12 + 4 + 4 + 4 = 36. Adding
// a field here stops the build until the stride is changed too.
static_assert(sizeof(ManagedContactPoint) == kContactPointSize);

// Where the managed Collision keeps its fields, found by name once per class.
struct CollisionLayout
{
    // The two class pointers are the cache key: the offsets below belong to exactly this pair.
    ScriptingClassPtr collisionClass = nullptr;
    ScriptingClassPtr contactPointClass = nullptr;
    // Byte offsets from the start of the managed object; -1 marks a field that was not found.
    int32_t impulse = -1, relativeVelocity = -1, rigidbody = -1, collider = -1, contacts = -1;
};

// Returns -1 for a missing field, because 0 or more could be a real offset.
int32_t FieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
    return field != nullptr ? ScriptingFieldGetOffset(field) : -1;
}

// Returns null when either class or any of the five fields is missing, so a caller that gets a
// layout can write through all its offsets unchecked. The pointer refers to a static that a later
// call may refill.
const CollisionLayout* GetCollisionLayout()
{
    static CollisionLayout s_Layout;
    ScriptingClassPtr collision = OptionalScriptingClass(kPhysicsModuleAssembly, "KorvaEngine", "Collision");
    ScriptingClassPtr contactPoint = OptionalScriptingClass(kPhysicsModuleAssembly, "KorvaEngine", "ContactPoint");
    if (collision == nullptr || contactPoint == nullptr)
        return nullptr;
    // Both classes are looked up on each call, but the field names are searched again only when a
    // class pointer differs from the cached one. This keeps stale offsets from being used with a
    // different class.
    if (s_Layout.collisionClass != collision || s_Layout.contactPointClass != contactPoint)
    {
        s_Layout.collisionClass = collision;
        s_Layout.contactPointClass = contactPoint;
        s_Layout.impulse = FieldOffset(collision, "m_Impulse");
        s_Layout.relativeVelocity = FieldOffset(collision, "m_RelativeVelocity");
        s_Layout.rigidbody = FieldOffset(collision, "m_Rigidbody");
        s_Layout.collider = FieldOffset(collision, "m_Collider");
        s_Layout.contacts = FieldOffset(collision, "m_Contacts");
    }
    const CollisionLayout& l = s_Layout;
    // One missing field rejects the whole layout; a write at offset -1 would land in front of the
    // object.
    if (l.impulse < 0 || l.relativeVelocity < 0 || l.rigidbody < 0 || l.collider < 0 || l.contacts < 0)
        return nullptr;
    return &s_Layout;
}

// Copies sizeof(T) raw bytes, so T must have exactly the size and layout of the managed field.
// Nothing checks this, nor that the offset is valid; GetCollisionLayout has done the latter.
template <typename T> void StoreField(ScriptingObjectPtr object, int32_t offset, const T& value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(T));
}

int32_t PhysicsModuleInstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Gives null both for a component without a game object and for a game object without a Transform;
// GetColliderShapeInfo then falls back to an identity pose and unit scale.
Transform* PhysicsModuleTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// Signs are dropped first, so mirrored axes count by their size: (1, -3, 2) gives 3.
float LargestAbsComponent(const Vector3f& v)
{
    return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
}

// The rotation that turns the y axis into the capsule's direction axis (none for y itself).
Quaternionf CapsuleAxisRotation(int direction)
{
    // Sine and cosine of 45 degrees, half of the 90 degree turn, as a quaternion stores the half
    // angle. A negative turn about z takes y to x, and a positive turn about x takes y to z.
    constexpr float kHalfSqrt2 = 0.70710677f;
    if (direction == 0)
        return Quaternionf(0.0f, 0.0f, -kHalfSqrt2, kHalfSqrt2); // y -> x
    if (direction == 2)
        return Quaternionf(kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2); // y -> z
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void DoNothing() {}
} // namespace

void PhysicsModule::OverlapBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                               int32_t layerMask, int32_t triggerInteraction, OverlapCollector& collector)
{
    PhysicsQuery::OverlapBox(center, halfExtents, rotation, layerMask, triggerInteraction, collector);
}

// Describes a collider in world space as kind, centre, rotation and full size. A false result does
// not mean outInfo is untouched: the collider and mesh fields are written before the shape type is
// known, so callers must go by the return value.
bool PhysicsModule::GetColliderShapeInfo(Object* object, ColliderShapeInfo& outInfo)
{
    if (object == nullptr || !object->Is(TypeOf<Collider>()))
        return false;
    Collider* collider = static_cast<Collider*>(object);
    const Transform* transform = PhysicsModuleTransformOf(*collider);
    const Quaternionf worldRotation = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
    const Vector3f worldScale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    outInfo.collider = collider;
    outInfo.mesh = nullptr;
    // Receives the rotation from GetShapeWorldPose, which is discarded; the branches take the
    // transform's rotation instead, and the capsule adds its axis turn to that.
    Quaternionf unused;
    if (object->Is(TypeOf<BoxCollider>()))
    {
        const BoxCollider& box = *static_cast<BoxCollider*>(collider);
        outInfo.kind = ColliderShapeInfo::kBox;
        box.GetShapeWorldPose(outInfo.center, unused);
        outInfo.rotation = worldRotation;
        // Half extents are doubled because size holds full edge lengths: half extents (0.5, 1, 2)
        // give (1, 2, 4).
        outInfo.size = box.ComputeBoxHalfExtents() * 2.0f;
        return true;
    }
    if (object->Is(TypeOf<SphereCollider>()))
    {
        const SphereCollider& sphere = *static_cast<SphereCollider*>(collider);
        outInfo.kind = ColliderShapeInfo::kSphere;
        sphere.GetShapeWorldPose(outInfo.center, unused);
        outInfo.rotation = worldRotation;
        // A sphere cannot stretch along one axis, so the largest absolute scale applies to all
        // three. Radius 0.5 under scale (1, -3, 2) gives 2 * 0.5 * 3 = 3.
        const float diameter = 2.0f * std::fabs(sphere.GetRadius()) * LargestAbsComponent(worldScale);
        outInfo.size = Vector3f(diameter, diameter, diameter);
        return true;
    }
    if (object->Is(TypeOf<CapsuleCollider>()))
    {
        const CapsuleCollider& capsule = *static_cast<CapsuleCollider*>(collider);
        outInfo.kind = ColliderShapeInfo::kCapsule;
        capsule.GetShapeWorldPose(outInfo.center, unused);
        // The size below is laid out with the length along y, so the axis turn is applied first,
        // in local space, and the world rotation after it. Swapping the factors would turn about
        // the world axes.
        outInfo.rotation = worldRotation * CapsuleAxisRotation(capsule.GetDirection());
        float radius = 0.0f, halfHeight = 0.0f;
        capsule.ComputeCapsuleSize(radius, halfHeight);
        // The straight part between the two caps; the caps add one radius at each end. With radius
        // 0.5 and half height 0.5 the length is 1 and the size (1, 2, 1).
        const float length = 2.0f * halfHeight;
        outInfo.size = Vector3f(2.0f * radius, length + 2.0f * radius, 2.0f * radius);
        return true;
    }
    if (object->Is(TypeOf<MeshCollider>()))
    {
        const CollisionMeshSource* mesh =
            ResolveCollisionMeshSource(static_cast<MeshCollider*>(collider)->GetSharedMesh().GetInstanceID());
        // A mesh collider whose shared mesh cannot be resolved has no shape to report.
        if (mesh == nullptr)
            return false;
        outInfo.kind = ColliderShapeInfo::kMesh;
        outInfo.center = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        outInfo.rotation = worldRotation;
        // For a mesh, size carries the world scale to apply to the mesh data, not its dimensions
        // as in the other kinds.
        outInfo.size = worldScale;
        outInfo.mesh = mesh;
        return true;
    }
    return false;
}

// Appends to outColliders and leaves entries already there alone. Bit 0 of flags keeps disabled
// colliders; without it they are filtered out, which may change the order of the appended ones.
void PhysicsModule::GetColliders(GameObject& gameObject, bool includeInactive, uint32_t flags,
                                 dynamic_array<Collider*>& outColliders)
{
    dynamic_array<Component*> found(kMemTempAlloc);
    GetComponentsInChildren(gameObject, includeInactive, TypeOf<Collider>(), found);
    // Marks where this call's entries begin, so the filter below cannot remove what the caller had
    // collected before.
    const size_t first = outColliders.size();
    for (Component* component : found)
        outColliders.push_back(static_cast<Collider*>(component));
    if ((flags & 1u) != 0)
        return;
    for (size_t i = first; i < outColliders.size();)
    {
        // The index advances only past an enabled collider. After a removal the same slot holds
        // the former last entry, which still has to be tested: [A off, B, C] becomes [C, B], and C
        // is looked at next.
        if (outColliders[i]->GetEnabled())
        {
            ++i;
            continue;
        }
        outColliders[i] = outColliders[outColliders.size() - 1];
        outColliders.resize_uninitialized(outColliders.size() - 1);
    }
}

void PhysicsModule::SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetRigidbodyState(Rigidbody& body, RigidbodyState& outState)
{
    outState.position = body.GetPosition();
    outState.rotation = body.GetRotation();
    outState.velocity = body.GetVelocity();
    outState.angularVelocity = body.GetAngularVelocity();
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Rigidbody& body)
{
    return body.GetVelocity();
}

// Without a physics manager the answer is zero gravity, which a caller cannot tell from a manager
// set to zero.
Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetGravity() : Vector3f(0, 0, 0);
}

bool PhysicsModule::GetRigidbodyIsKinematic(Rigidbody& body)
{
    return body.GetIsKinematic();
}

void PhysicsModule::SetCapsuleColliderHeight(CapsuleCollider& capsule, float height)
{
    capsule.SetHeight(height);
}

// Builds the managed Collision as seen by the receiving side, so one record can serve both bodies
// through its flipped flag. Returns null if the layout is unavailable or the object cannot be
// created.
ScriptingObjectPtr PhysicsModule::ConvertCollisionToScripting(const CollisionRecord& record)
{
    const CollisionLayout* layout = GetCollisionLayout();
    if (layout == nullptr)
        return nullptr;
    // Side 1 receives: the other side is the first; side 0 receives: the other side is the second, and the
    // stored velocity (first minus second) is turned round.
    const bool flipped = record.flipped != 0;
    Rigidbody* otherBody = flipped ? record.bodies[0] : record.bodies[1];
    Collider* otherCollider = flipped ? record.colliders[0] : record.colliders[1];
    // The result is the other side's velocity minus the receiver's. With the first at (3, 0, 0)
    // and the second at (1, 0, 0) the record holds (2, 0, 0): the second side gets that value, the
    // first gets (-2, 0, 0).
    const Vector3f relativeVelocity = flipped ? record.relativeVelocity : -record.relativeVelocity;

    ScriptingObjectPtr collision = ScriptingInstantiateObject(layout->collisionClass);
    if (collision == nullptr)
        return nullptr;
    const uint32_t count = static_cast<uint32_t>(record.contacts.size());
    ScriptingArrayPtr contacts = ScriptingArrayNew(layout->contactPointClass, kContactPointSize, count);
    // If the array could not be created the loop is skipped, and the collision is still returned
    // with a null contacts field.
    for (uint32_t i = 0; i < count && contacts != nullptr; ++i)
    {
        const ContactPointRecord& source = record.contacts[i];
        ManagedContactPoint point;
        point.point = source.point;
        // Normal and collider IDs are stored from the first side's view, so all three have to
        // change together for the second side.
        point.normal = flipped ? -source.normal : source.normal;
        const int32_t thisID = PhysicsModuleInstanceIDOf(source.thisCollider);
        const int32_t otherID = PhysicsModuleInstanceIDOf(source.otherCollider);
        point.thisColliderInstanceID = flipped ? otherID : thisID;
        point.otherColliderInstanceID = flipped ? thisID : otherID;
        point.separation = source.separation;
        std::memcpy(ScriptingArrayElementAddress(contacts, i, kContactPointSize), &point, kContactPointSize);
    }
    StoreField(collision, layout->impulse, record.totalImpulse);
    StoreField(collision, layout->relativeVelocity, relativeVelocity);
    StoreField(collision, layout->rigidbody, GetOrCreateScriptingWrapper(otherBody));
    StoreField(collision, layout->collider, GetOrCreateScriptingWrapper(otherCollider));
    StoreField(collision, layout->contacts, contacts);
    return collision;
}

// Hands out the ID held by the reference, without resolving the material here.
int32_t PhysicsModule::GetColliderMaterial(Collider& collider)
{
    return collider.GetMaterialReference().GetInstanceID();
}

// Returns 0 for a collider of another type; the type test must come before the downcast.
int32_t PhysicsModule::GetMeshColliderSharedMesh(Collider& meshCollider)
{
    if (!meshCollider.Is(TypeOf<MeshCollider>()))
        return 0;
    return static_cast<MeshCollider&>(meshCollider).GetSharedMesh().GetInstanceID();
}

PhysicsMesh PhysicsModule::CookMesh(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags,
                                    const Matrix4x4f& transform, uint32_t transformFlags, float skinWidth)
{
    return CookPhysicsMesh(mesh, convex, cookingFlags, transform, transformFlags, skinWidth);
}

bool PhysicsModule::CookMeshData(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags,
                                 dynamic_array<uint8_t>& outBytes)
{
    return CookPhysicsMeshData(mesh, convex, cookingFlags, outBytes);
}

// The helpers skip null, so a PhysicsMesh holding just one of the two kinds can be passed. The
// struct is const and keeps its pointers, which must not be used as if still owned afterwards.
void PhysicsModule::ReleasePhysicsMesh(const PhysicsMesh& mesh)
{
    ReleaseTriangleMesh(mesh.triangleMesh);
    ReleaseConvexMesh(mesh.convexMesh);
}

// Returns null when the kit has no physics object.
physkit::HeightField* PhysicsModule::CreateHeightField(const physkit::HeightFieldDesc& desc)
{
    physkit::Physics* physics = GetPhysicsKit().physics;
    return physics != nullptr ? physics->createHeightField(desc) : nullptr;
}

void PhysicsModule::ReleaseTriangleMesh(physkit::TriangleMesh* mesh)
{
    if (mesh != nullptr)
        mesh->release();
}

void PhysicsModule::ReleaseConvexMesh(physkit::ConvexMesh* mesh)
{
    if (mesh != nullptr)
        mesh->release();
}

PhysicsMesh PhysicsModule::CreateMeshFromCookedData(bool convex, const void* bytes, uint32_t count)
{
    return CreatePhysicsMeshFromCookedData(convex, bytes, count);
}

// The block must have been allocated under kMemPhysics, the label it is freed with; null is
// ignored.
void PhysicsModule::Free(void* block)
{
    if (block != nullptr)
        FreeMemory(block, kMemPhysics);
}

void PhysicsModule::AutoSyncTransforms()
{
    AutoSyncPhysicsTransforms();
}

bool PhysicsModule::GetAutoSyncTransforms()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetAutoSyncTransforms();
}

// Without a physics manager the value is dropped, and GetAutoSyncTransforms keeps returning false.
void PhysicsModule::SetAutoSyncTransforms(bool value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetAutoSyncTransforms(value);
}

void StartPhysicsModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = KORVA_NEW(PhysicsModule, kMemPhysics)();
    SetPhysicsModule(s_Module);
}

void CleanupPhysicsModule()
{
    if (s_Module == nullptr)
        return;
    // The registration is cleared before the delete, so the registered interface never points at a
    // freed module.
    SetPhysicsModule(nullptr);
    KORVA_DELETE(s_Module, kMemPhysics);
    s_Module = nullptr;
}

void RegisterPhysicsModule()
{
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModulePhysics);
    // This slot needs no work, so it gets an empty function instead of a null pointer.
    module.reserved = &DoNothing;
    module.initialize = &StartPhysicsModule;
    module.cleanup = &CleanupPhysicsModule;
}
