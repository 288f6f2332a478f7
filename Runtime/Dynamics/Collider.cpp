// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/Collider.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/ContactDispatch.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"

// Keeps one kit shape in step with each active, enabled collider, for boxes, spheres and capsules
// alike. A derived CreateShape works out the geometry and hands it to CreateShapeAndActor, which
// attaches the shape to the nearest active rigid body up the hierarchy, or to a static actor of
// the collider's own when there is none. Setters and transform changes then edit the live shape
// through UpdateShapePose and ScaleChanged, and ReleaseShape undoes it. The actor's userData tells
// the two cases apart: the rigid body, or null for a static actor. Methods that touch the kit call
// SyncPhysicsPendingJobs first, and they tolerate a null m_Shape, since a collider may have no
// shape at any time.
MessageDescriptor kForceRecreateCollider("ForceRecreateCollider", kMessageOptionNone);

namespace
{
// 2^18 - 1. CreateShapeAndActor compares with >=, so the 262143rd shape is still created and the
// next one is refused.
constexpr uint32_t kMaximumShapes = 262143;
constexpr char kNegativeScaleWarning[] =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to "
    "give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";

constexpr char kStaticBatchWarning[] =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot "
    "be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid "
    "setting the GameObject to Static.";

// Shared by all colliders and null until SetColliderRendererBoundsQuery is called. While it is
// null, the PostReset methods fall back to unit-sized defaults.
ColliderRendererBoundsQuery s_RendererBoundsQuery = nullptr;

// What a collider added from code fits itself to.
struct RendererBounds
{
    AABB localBounds;
    bool staticallyCombined = false;
};

// The bounds of the collider's renderer, when the player installed the query and the renderer has any.
bool FindRendererBounds(const Component& collider, RendererBounds& out)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    return s_RendererBoundsQuery != nullptr && gameObject != nullptr &&
           s_RendererBoundsQuery(*gameObject, out.localBounds, out.staticallyCombined);
}

// Null when the component has no game object or the object has no Transform. Callers then use the
// origin, the identity rotation or scale 1, or give up.
Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

bool IsActive(const Component& component)
{
    return component.GetGameObjectPtr() != nullptr && component.GetGameObjectPtr()->IsActiveInHierarchy();
}

bool IsMeshLikeGeometry(physkit::GeometryType type)
{
    return type == physkit::GeometryType::kTriangleMesh || type == physkit::GeometryType::kHeightField;
}

// Triangle meshes and height fields have no inside, so the kit simulates them only on actors that do not move
// by forces: on a moving body they stay query shapes.
bool SimulatesOn(physkit::GeometryType type, const physkit::RigidActor& actor)
{
    // Everything but a mesh or height field simulates anywhere, and those two still do on a static
    // actor; only a dynamic actor needs the kinematic test below.
    if (!IsMeshLikeGeometry(type) || !actor.is(physkit::ActorType::kRigidDynamic))
        return true;
    return (static_cast<const physkit::RigidDynamic&>(actor).getRigidBodyFlags() & physkit::RigidBodyFlag::kKinematic) != 0;
}

// Works from the shape's current flags, so unrelated ones such as visualization survive. Trigger
// and simulation are kept mutually exclusive: each branch sets at most one of them and clears the
// other. The scene query flag is set in every case. The shape must already be attached, because
// the actor decides whether a mesh may simulate.
uint32_t ShapeFlagsFor(bool trigger, const physkit::Shape& shape)
{
    uint32_t flags = shape.getFlags() | physkit::ShapeFlag::kSceneQueryShape;
    if (trigger)
        return (flags | physkit::ShapeFlag::kTriggerShape) & ~uint32_t(physkit::ShapeFlag::kSimulationShape);
    flags &= ~uint32_t(physkit::ShapeFlag::kTriggerShape);
    if (SimulatesOn(shape.getGeometryType(), *shape.getActor()))
        return flags | physkit::ShapeFlag::kSimulationShape;
    return flags & ~uint32_t(physkit::ShapeFlag::kSimulationShape);
}

// The first material the kit lists serves as the default. Null when the kit is not loaded or holds
// no material, and SetupShape then creates no shape.
physkit::Material* DefaultKitMaterial()
{
    physkit::Material* first = nullptr;
    if (IsPhysicsKitLoaded())
        GetPhysicsKit().physics->getMaterials(&first, 1);
    return first;
}

// The filter shader's collider question: either collider of the pair ignores the other.
bool CollidersIgnoreEachOther(const void* a, const void* b)
{
    // The pointers are the collider addresses that SetupShape splits over the filter words word1
    // and word3, so both must name live colliders when the kit filters a pair.
    const Collider* first = static_cast<const Collider*>(a);
    const Collider* second = static_cast<const Collider*>(b);
    return first->IsIgnoring(*second) || second->IsIgnoring(*first);
}

// One NaN or infinite component is enough to reject the pose. Callers then leave the kit with the
// pose it had instead of passing the bad value on.
bool IsFinitePose(const Vector3f& position, const Quaternionf& rotation)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) && std::isfinite(rotation.x) &&
           std::isfinite(rotation.y) && std::isfinite(rotation.z) && std::isfinite(rotation.w);
}
} // namespace

Collider::Collider(MemLabelId label) : Component(label)
{
    // Without a manager the member keeps its initial value. SetupShape hands the offset to the kit
    // only when it is above 0.
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider()
{
    // Repeats the removal done in CleanupBeforeDestroy, so no trigger pair recorded since then can
    // name the destroyed collider.
    RemoveTriggerPairsOfCollider(*this);
}

// Takes the collider out of everything that holds a pointer to it: the other colliders' ignore
// lists, the transform change registration, the trigger pairs and the kit shape's userData. The
// base cleanup comes last, since the steps before it still use the game object and instance ID.
void Collider::CleanupBeforeDestroy()
{
    // The ignore lists name each other both ways: take this collider out of the others' lists.
    if (std::unique_ptr<std::vector<Collider*>> ignored = std::move(m_IgnoredColliders))
        for (Collider* other : *ignored)
            other->UpdateIgnoreList(*this, false);
    // Normally the deactivation before destruction did this already; a shape must never outlive its collider.
    if (m_RegisteredForTransformChanges && GetGameObjectPtr() != nullptr)
        SetTransformInterest(false);
    RemoveTriggerPairsOfCollider(*this);
    ReleaseShape();
    Component::CleanupBeforeDestroy();
}

// Shape bounds come from the kit, with the actor pose times the shape's local pose and no
// inflation (factor 1). Without a shape the result is a box of zero size at the transform's
// position, or at the origin when there is no transform.
AABB Collider::GetBounds() const
{
    if (m_Shape != nullptr)
    {
        // Syncing may move, replace or release the shape, so m_Shape is tested again afterwards
        // and no kit pointer is held across the call.
        AutoSyncPhysicsTransforms();
        if (m_Shape != nullptr)
        {
            const physkit::Transform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
            const physkit::Bounds3 bounds = physkit::getWorldBounds(m_Shape->getGeometry().any(), pose, 1.0f);
            return AABB(FromKit(bounds.getCenter()), FromKit(bounds.getExtents()));
        }
    }
    const Transform* transform = TransformOf(*this);
    return AABB(transform ? transform->GetPosition() : Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void Collider::TransformChanged(bool moved, bool scaled, bool updateMass)
{
    if (scaled)
    {
        // A scale change also moves the shape, because the derived poses run the local center
        // through TransformPoint: center (1, 0, 0) lies 1 unit from the object at scale 1 and 3
        // units at scale 3. Hence both the pose and the geometry are refreshed.
        UpdateShapePose(updateMass);
        ScaleChanged();
    }
    else if (moved)
        UpdateShapePose(updateMass);
}

// Compares the body the shape hangs on with the one a fresh walk up the hierarchy finds. The shape
// is rebuilt only when they differ, and true tells the caller that this happened. A collider
// without a shape has nothing to move and returns false.
bool Collider::ReattachIfRigidbodyChanged()
{
    if (m_Shape == nullptr || GetAttachedRigidbody() == FindAttachedRigidbody(nullptr))
        return false;
    RecreateShape();
    return true;
}

void Collider::RecreateShape()
{
    if (m_Shape == nullptr)
        return;
    // The virtual CreateShape searches for the body again, so the new shape may land on a
    // different actor than the old one.
    ReleaseShape();
    CreateShape(nullptr);
}

void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    // A collider never collides with itself, and a self entry would make CleanupBeforeDestroy edit
    // its own list.
    if (&other == this)
        return;
    SyncPhysicsPendingJobs();
    // Both colliders keep the pair, so that whichever is destroyed first takes itself out of the other's list
    // and no list is left naming a destroyed collider.
    UpdateIgnoreList(other, ignore);
    other.UpdateIgnoreList(*this, ignore);
}

// Changes this collider's side of the pair only; IgnoreCollision calls it once for each side. The
// list is kept sorted by address without duplicates, which the binary search in IsIgnoring relies
// on. It exists only while it has entries, so a collider that ignores nothing costs the filter a
// single null test.
void Collider::UpdateIgnoreList(Collider& other, bool ignore)
{
    // Setting the filter words again makes the kit filter this shape's pairs anew.
    if (m_Shape != nullptr)
        m_Shape->setSimulationFilterData(m_Shape->getSimulationFilterData());
    if (!m_IgnoredColliders)
    {
        if (ignore)
            m_IgnoredColliders = std::make_unique<std::vector<Collider*>>(1, &other);
        return;
    }
    std::vector<Collider*>& ignored = *m_IgnoredColliders;
    // Gives the place where the pointer is or belongs. With addresses 0x10 and 0x30 in the list,
    // 0x20 gets the position of 0x30 and is inserted before it; asking for 0x30 gives the same
    // position, but as present.
    auto position = std::lower_bound(ignored.begin(), ignored.end(), &other);
    const bool present = position != ignored.end() && *position == &other;
    if (ignore && !present)
        ignored.insert(position, &other);
    else if (!ignore && present)
        ignored.erase(position);
    if (ignored.empty())
        m_IgnoredColliders.reset();
}

bool Collider::IsIgnoring(const Collider& other) const
{
    return m_IgnoredColliders &&
           std::binary_search(m_IgnoredColliders->begin(), m_IgnoredColliders->end(), const_cast<Collider*>(&other));
}

PhysicMaterial* Collider::GetMaterial() const
{
    return ResolvePhysicMaterial(m_Material.GetInstanceID());
}

// Falls back to the default when no material is assigned, when the reference does not resolve, or
// when the material has no kit object. Null is left only if the default is missing too.
physkit::Material* Collider::GetKitMaterial() const
{
    if (PhysicMaterial* material = GetMaterial())
        if (physkit::Material* kit = material->GetKitMaterial())
            return kit;
    return DefaultKitMaterial();
}

// Also used by AwakeAfterLoad to push a loaded material into an existing shape. Clearing the
// reference gives the shape the default material; if no kit material can be found at all, the
// shape keeps its present one.
void Collider::SetMaterial(const PhysicMaterialReference& material)
{
    SyncPhysicsPendingJobs();
    m_Material = material;
    if (m_Shape == nullptr)
        return;
    if (physkit::Material* kit = GetKitMaterial())
        m_Shape->setMaterials(&kit, 1);
}

void Collider::SetTransformInterest(bool on)
{
    // The flag mirrors the registration, so repeated calls register once and unregister once.
    if (on == m_RegisteredForTransformChanges)
        return;
    SetColliderTransformInterest(*this, on);
    m_RegisteredForTransformChanges = on;
}

void Collider::OnSupportedMessagesChanged(uint32_t mask)
{
    SyncPhysicsPendingJobs();
    // A body rewrites the bits of all its shapes itself.
    if (m_Shape == nullptr || GetAttachedRigidbody() != nullptr)
        return;
    // The index is tested first because shifting by a negative count is undefined. With index 3
    // the test reads bit 3, so a mask of 0x08 passes and 0x04 does not.
    if (kOnTriggerStay.messageIndex >= 0 && (mask >> kOnTriggerStay.messageIndex & 1u))
        PromoteTriggerPairsOfCollider(*this);
    physkit::FilterData simulation = m_Shape->getSimulationFilterData();
    // The low 8 bits of word0 hold the layer and stay; the bits above are the contact report bits
    // and are replaced. No body is passed because the early return has ruled one out.
    simulation.word0 = (simulation.word0 & 0xFFu) | ContactReportBits(GetGameObjectPtr(), nullptr);
    m_Shape->setSimulationFilterData(simulation);
}

// Unlike OnSupportedMessagesChanged, this also handles shapes on a body: the bits then come from
// both the collider's own object and the body's object. It asks the game object itself which
// messages it handles and needs no mask from the caller.
void Collider::RefreshContactReportBits()
{
    SyncPhysicsPendingJobs();
    if (m_Shape == nullptr)
        return;
    GameObject* own = GetGameObjectPtr();
    const Rigidbody* body = GetAttachedRigidbody();
    if (kOnTriggerStay.messageIndex >= 0 && own != nullptr && own->WillHandleMessage(kOnTriggerStay))
        PromoteTriggerPairsOfCollider(*this);
    physkit::FilterData simulation = m_Shape->getSimulationFilterData();
    const uint32_t word0 = (simulation.word0 & 0xFFu) | ContactReportBits(own, body ? body->GetGameObjectPtr() : nullptr);
    // Setting the words makes the kit filter the shape's pairs anew: only when they change.
    if (word0 == simulation.word0)
        return;
    simulation.word0 = word0;
    m_Shape->setSimulationFilterData(simulation);
}

// Reads the body off the kit actor, so the answer is the body the shape really hangs on, even if
// the hierarchy has changed since. Null without a shape and for a static actor, whose userData is
// null.
Rigidbody* Collider::GetAttachedRigidbody() const
{
    return m_Shape ? static_cast<Rigidbody*>(m_Shape->getActor()->userData) : nullptr;
}

// Starts at the collider's own object and climbs, so the nearest active body wins. The ignored
// body is passed over as if it were absent, which lets a caller rebuild the shape on the next body
// up, or on a static actor. Bodies on inactive objects are passed over too.
Rigidbody* Collider::FindAttachedRigidbody(const Rigidbody* ignored) const
{
    for (const Transform* transform = TransformOf(*this); transform != nullptr; transform = transform->GetParent())
    {
        GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(gameObject->FindComponentOfType(TypeOf<Rigidbody>()));
        if (body != nullptr && body != ignored && gameObject->IsActiveInHierarchy())
            return body;
    }
    return nullptr;
}

// Expects m_Shape to be null: the CreateShape methods release the old shape first, since
// SetupShape overwrites the pointer. Each failure (kit not loaded, shape limit reached, no actor,
// no material) leaves m_Shape null, so callers must not assume a shape afterwards.
void Collider::CreateShapeAndActor(const physkit::Geometry& geometry, const Rigidbody* ignored)
{
    SyncPhysicsPendingJobs();
    if (!IsPhysicsKitLoaded())
        return;
    PhysicsKitObjects& kit = GetPhysicsKit();
    if (kit.physics->getNbShapes() >= kMaximumShapes)
    {
        KORVA_ERROR("Could not create Collider. You cannot have more than 262143 Colliders enabled in total, including Tree "
                    "Colliders. Try to disable some Colliders or merge adjacent Colliders together.");
        return;
    }
    if (Rigidbody* body = FindAttachedRigidbody(ignored))
    {
        // The collider may get here before its body has an actor, so the body is asked to create
        // one first, and the result is still checked.
        body->Create(true);
        if (body->GetActor() == nullptr)
        {
            KORVA_ERROR("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?");
            return;
        }
        SetupShape(geometry, *body->GetActor(), body->GetCollisionDetectionMode(), !body->GetDetectCollisions());
        if (m_Shape)
        {
            // The local pose must be in place before the mass is computed, because the mass
            // distribution depends on where the shape sits. False is enough here, as the mass is
            // updated right after in any case.
            UpdateShapePose(false);
            body->UpdateMassDistribution();
        }
        return;
    }
    physkit::RigidStatic* actor = kit.physics->createRigidStatic(physkit::Transform());
    if (actor == nullptr)
    {
        KORVA_ERROR("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?");
        return;
    }
    // The null userData marks the actor as the collider's own. GetAttachedRigidbody and
    // ReleaseShape both decide by it.
    actor->userData = nullptr;
    SetupShape(geometry, *actor, 0, false);
    if (m_Shape == nullptr)
    {
        // A static actor without a shape would have no owner to release it later, since the
        // collider reaches its actor only through m_Shape.
        actor->release();
        return;
    }
    // Placed before it enters the scene, so it is never in the scene at the origin first. A pose
    // that is not finite leaves it at the identity pose.
    SetStaticActorPose();
    if (kit.scene)
        kit.scene->addActor(*actor);
}

// Attaches the shape and fills its filter words. word0 is the layer in the low 8 bits with the
// contact report bits above it, and word1 and word3 are the low and high half of the collider's
// address. word2 is a set of bits: 1 static or 2 dynamic, 32 for a mesh or height field, 16 for
// collisions off, plus the detection mode bits. A static box has word2 = 1, a height field on a
// static actor 33.
void Collider::SetupShape(const physkit::Geometry& geometry, physkit::RigidActor& actor, int32_t detectionMode,
                          bool collisionsOff)
{
    physkit::Material* material = GetKitMaterial();
    if (material == nullptr)
        return;
    // The simulation flag is decided before creation, so a trigger, or a mesh on a body that moves
    // by forces, never exists as a simulating shape, not even until setFlags runs.
    const uint32_t simulates = SimulatesOn(geometry.getType(), actor) && !m_IsTrigger ? physkit::ShapeFlag::kSimulationShape : 0u;
    m_Shape = actor.createShape(geometry, &material, 1,
                                simulates | physkit::ShapeFlag::kSceneQueryShape | physkit::ShapeFlag::kVisualization);
    if (m_Shape == nullptr)
        return;
    m_Shape->userData = this;
    // Asked only now because ShapeFlagsFor reads the shape's actor, which exists once the shape is
    // attached.
    const uint32_t flags = ShapeFlagsFor(m_IsTrigger, *m_Shape);
    const bool dynamic = actor.is(physkit::ActorType::kRigidDynamic);
    const uint64_t self = reinterpret_cast<uint64_t>(this);
    physkit::FilterData simulation;
    const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData);
    simulation.word0 = (GetGameObjectPtr() ? (GetGameObjectPtr()->GetLayer() & 0xFF) : 0) |
                       ContactReportBits(GetGameObjectPtr(), body ? body->GetGameObjectPtr() : nullptr);
    simulation.word1 = uint32_t(self);
    simulation.word2 = (IsMeshLikeGeometry(geometry.getType()) ? 32u : 0u) | (dynamic ? 2u : 1u);
    simulation.word3 = uint32_t(self >> 32);
    // Queries get the same layer and collider address but no word2. The copy is taken before the
    // collision-off and detection bits are added, so those affect the simulation alone.
    physkit::FilterData query = simulation;
    query.word2 = 0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
    m_Shape->setFlags(flags);
    m_Shape->setRestOffset(0.0f);
    if (m_ContactOffset > 0.0f)
        m_Shape->setContactOffset(m_ContactOffset);
    if (collisionsOff || detectionMode != 0)
    {
        simulation.word2 |= (collisionsOff ? 16u : 0u) | CollisionDetectionBits(detectionMode);
        m_Shape->setSimulationFilterData(simulation);
    }
}

// Moves the whole actor, not the shape within it: a static actor carries just this collider's
// shape, whose local pose stays the identity. Only for shapes without a body.
void Collider::SetStaticActorPose()
{
    if (m_Shape == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetShapeWorldPose(position, rotation);
    if (!IsFinitePose(position, rotation))
        return;
    m_Shape->getActor()->setGlobalPose(physkit::Transform(ToKit(position), ToKit(rotation)), true);
}

// The base pose is the transform's own. The derived classes override it to add their center, and
// the capsule its direction as well.
void Collider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = TransformOf(*this);
    position = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
    rotation = transform ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
}

// With a body the shape's local pose is rewritten, without one the static actor is moved.
// updateMass requests a new mass distribution even when collider and body share a game object; it
// is meant for changes of the shape itself, such as a new center.
void Collider::UpdateShapePose(bool updateMass)
{
    SyncPhysicsPendingJobs();
    if (m_Shape == nullptr)
        return;
    Rigidbody* body = GetAttachedRigidbody();
    if (body == nullptr)
    {
        SetStaticActorPose();
        return;
    }
    const Transform* bodyTransform = TransformOf(*body);
    if (bodyTransform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetShapeWorldPose(position, rotation);
    // Expresses the world pose in the body's frame; for a unit quaternion the conjugate is the
    // inverse. With the body at (10, 0, 0) turned 90 degrees about y and the shape at (12, 0, 0),
    // the offset (2, 0, 0) turns back into the local position (0, 0, 2). The body's scale plays no
    // part, as the geometry already has the world scale in it.
    const Quaternionf inverseBody = Conjugate(bodyTransform->GetRotation());
    const Vector3f localPosition = RotateByQuaternion(inverseBody, position - bodyTransform->GetPosition());
    const Quaternionf localRotation = Normalize(inverseBody * rotation);
    if (!IsFinitePose(localPosition, localRotation))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "%s%s",
                           "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ",
                           SceneHierarchyPathText(this).c_str());
        return;
    }
    m_Shape->setLocalPose(physkit::Transform(ToKit(localPosition), ToKit(localRotation)));
    physkit::RigidDynamic* actor = body->GetActor();
    // A sleeping body would not react to its moved shape until something else woke it. Kinematic
    // bodies and bodies outside the scene are left alone.
    if (actor && body->IsInScene() && !body->GetIsKinematic())
        actor->wakeUp();
    // A collider on a child object can move relative to the body, which shifts the center of mass.
    // On the body's own object both move together, so the mass is recomputed only on request.
    if (body->GetGameObjectPtr() != GetGameObjectPtr() || updateMass)
        UpdateAttachedBodyMass();
}

void Collider::UpdateAttachedBodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

Vector3f Collider::GetWorldScale() const
{
    const Transform* transform = TransformOf(*this);
    return transform ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
}

// Does nothing without a shape, so callers need no check of their own. A shape on a body is
// detached and the body's actor lives on; a static actor belongs to this collider and is released
// along with its shape.
void Collider::ReleaseShape()
{
    SyncPhysicsPendingJobs();
    if (m_Shape == nullptr)
        return;
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ForgetColliderWarnings(GetInstanceID());
    // The actor is read while the shape is still attached, and m_Shape is cleared before the kit
    // calls, so the member never points at a released shape.
    physkit::RigidActor* actor = m_Shape->getActor();
    physkit::Shape* shape = m_Shape;
    m_Shape = nullptr;
    if (actor->userData != nullptr)
        actor->detachShape(*shape, true);
    else
        actor->release();
}

// The one place that requires all three: no shape yet, the collider enabled, and the object active
// in the hierarchy. It is therefore harmless to call after any change of state.
void Collider::CreateShapeIfNeeded()
{
    if (m_Shape == nullptr && m_Enabled && IsActive(*this))
        CreateShape(nullptr);
}

// Needed when the body becomes or stops being kinematic, because SimulatesOn then answers
// differently for meshes and height fields.
void Collider::RefreshShapeFlags()
{
    if (m_Shape != nullptr)
        m_Shape->setFlags(ShapeFlagsFor(m_IsTrigger, *m_Shape));
}

void Collider::SetIsTrigger(bool value)
{
    SyncPhysicsPendingJobs();
    m_IsTrigger = value;
    if (m_Shape == nullptr)
        return;
    m_Shape->setFlags(ShapeFlagsFor(value, *m_Shape));
    // The flags that decide whether the shape takes part in simulation have changed, so the body
    // recomputes its mass distribution.
    UpdateAttachedBodyMass();
}

void Collider::OnLayersChanged()
{
    SyncPhysicsPendingJobs();
    if (m_Shape == nullptr || GetGameObjectPtr() == nullptr)
        return;
    physkit::FilterData simulation = m_Shape->getSimulationFilterData();
    // Swaps the layer byte and keeps the contact report bits above it: going from layer 3 to layer
    // 8 turns a low byte of 0x03 into 0x08. The query words get the same word0, so that queries
    // and simulation agree on the layer.
    simulation.word0 = (simulation.word0 & ~0xFFu) | (GetGameObjectPtr()->GetLayer() & 0xFF);
    m_Shape->setSimulationFilterData(simulation);
    physkit::FilterData query = m_Shape->getQueryFilterData();
    query.word0 = simulation.word0;
    m_Shape->setQueryFilterData(query);
}

// Runs both on first activation and when values are loaded into a live collider. In the second
// case the shape stays and gets the material and trigger state again. The derived overrides push
// size and center first and then call this one.
void Collider::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    if (!m_Enabled || !IsActive(*this))
    {
        ReleaseShape();
        return;
    }
    SetTransformInterest(true);
    if (m_Shape)
    {
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateShapeIfNeeded();
    UpdateAttachedBodyMass();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    SyncPhysicsPendingJobs();
    // Set before the shape calls below, because CreateShapeIfNeeded reads it: when disabling, it
    // then creates nothing and the release stands.
    m_Enabled = enabled;
    if (enabled && IsActive(*this))
        SetTransformInterest(true);
    if (!enabled)
    {
        SetTransformInterest(false);
        RemoveTriggerPairsOfCollider(*this);
    }
    ReleaseShape();
    CreateShapeIfNeeded();
}

// Removes the trigger pairs, the shape and the transform registration, while the serialized values
// stay, so AwakeAfterLoad can build the shape again on the next activation.
void Collider::Deactivate(DeactivateKind kind)
{
    if (GetGameObjectPtr() != nullptr)
        SetTransformInterest(false);
    RemoveTriggerPairsOfCollider(*this);
    ReleaseShape();
    Component::Deactivate(kind);
}

void Collider::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}
void Collider::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}
void Collider::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // Remapping concerns references to other objects, so beyond the component's own data only the
    // material is visited, not the trigger state or sizes.
    Component::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
}
void Collider::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void Collider::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// ---- Box ----

void BoxCollider::Reset()
{
    Collider::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

void SetColliderRendererBoundsQuery(ColliderRendererBoundsQuery query)
{
    s_RendererBoundsQuery = query;
}

// The setters are used instead of plain assignments so that a shape that already exists follows at
// once.
void BoxCollider::PostReset()
{
    Collider::PostReset();
    RendererBounds renderer;
    if (!FindRendererBounds(*this, renderer))
    {
        SetSize(Vector3f(1, 1, 1));
        SetCenter(Vector3f(0, 0, 0));
        return;
    }
    // The extent is half the box: extent (0.5, 1, 0.5) gives size (1, 2, 1).
    SetSize(renderer.localBounds.GetExtent() * 2.0f);
    SetCenter(renderer.localBounds.GetCenter());
    // A combined mesh's bounds are those of the whole batch, not of this object's original mesh.
    if (m_Shape != nullptr && renderer.staticallyCombined)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->QueueColliderWarning(kStaticBatchWarning, GetInstanceID());
}

// Size times world scale, made positive, halved and kept at or above the minimum, so the kit never
// gets a flat or inverted box. Size (1, 2, 1) at scale (2, -1, 1) gives (2, -2, 1) and half
// extents (1, 1, 0.5). The negative component also queues the warning if a shape exists.
Vector3f BoxCollider::ComputeBoxHalfExtents() const
{
    const Vector3f scale = GetWorldScale();
    const Vector3f v(m_Size.x * scale.x, m_Size.y * scale.y, m_Size.z * scale.z);
    if (m_Shape != nullptr && (v.x < 0.0f || v.y < 0.0f || v.z < 0.0f))
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->QueueColliderWarning(kNegativeScaleWarning, GetInstanceID());
    return Vector3f(std::max(std::fabs(v.x) * 0.5f, kMinimumBoxHalfExtent),
                    std::max(std::fabs(v.y) * 0.5f, kMinimumBoxHalfExtent),
                    std::max(std::fabs(v.z) * 0.5f, kMinimumBoxHalfExtent));
}

void BoxCollider::CreateShape(const Rigidbody* ignored)
{
    SyncPhysicsPendingJobs();
    // Must come before CreateShapeAndActor, which stores the new shape in m_Shape; an old one
    // still there would stay attached with nothing left to release it.
    ReleaseShape();
    CreateShapeAndActor(physkit::BoxGeometry(ToKit(ComputeBoxHalfExtents())), ignored);
}

// The center is a local point, so TransformPoint applies scale, rotation and position to it, while
// the box takes over the transform's rotation unchanged.
void BoxCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = TransformOf(*this);
    position = transform ? transform->TransformPoint(m_Center) : m_Center;
    rotation = transform ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
}

// Replaces the geometry in the existing shape, so its actor, flags, material and filter words stay
// as they are. The new volume changes the mass, hence the update of the body.
void BoxCollider::ScaleChanged()
{
    SyncPhysicsPendingJobs();
    if (m_Shape == nullptr)
        return;
    m_Shape->setGeometry(physkit::BoxGeometry(ToKit(ComputeBoxHalfExtents())));
    UpdateAttachedBodyMass();
}

// ScaleChanged runs even when the size is equal. AwakeAfterLoad relies on that: it passes m_Size
// itself to bring a loaded value into the live shape.
void BoxCollider::SetSize(const Vector3f& size)
{
    SyncPhysicsPendingJobs();
    if (!(size == m_Size))
        m_Size = size;
    ScaleChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    UpdateShapePose(true);
}

void BoxCollider::AwakeAfterLoad(int32_t awakeMode)
{
    if (m_Shape)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Collider::AwakeAfterLoad(awakeMode);
}

void BoxCollider::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}
void BoxCollider::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}
void BoxCollider::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void BoxCollider::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// ---- Sphere ----

void SphereCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::PostReset()
{
    Collider::PostReset();
    RendererBounds renderer;
    if (!FindRendererBounds(*this, renderer))
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0, 0, 0));
        return;
    }
    const Vector3f& extent = renderer.localBounds.GetExtent();
    // The largest half extent is the radius: extent (1, 2, 0.5) gives 2. The sphere reaches every
    // face of the bounds, though the corners may stick out.
    SetRadius(std::max(extent.x, std::max(extent.y, extent.z)));
    SetCenter(renderer.localBounds.GetCenter());
}

// A sphere cannot be stretched, so the largest absolute axis scale applies to all directions:
// radius 0.5 at scale (1, -3, 2) gives 1.5. The minimum keeps a zero radius or scale from
// producing an empty sphere.
float SphereCollider::ComputeSphereRadius() const
{
    const Vector3f s = GetWorldScale();
    const float largest = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
    return std::max(std::fabs(m_Radius * largest), kMinimumRoundSize);
}

void SphereCollider::CreateShape(const Rigidbody* ignored)
{
    SyncPhysicsPendingJobs();
    ReleaseShape();
    CreateShapeAndActor(physkit::SphereGeometry(ComputeSphereRadius()), ignored);
}

void SphereCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = TransformOf(*this);
    position = transform ? transform->TransformPoint(m_Center) : m_Center;
    rotation = transform ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
}

void SphereCollider::ScaleChanged()
{
    SyncPhysicsPendingJobs();
    if (m_Shape == nullptr)
        return;
    m_Shape->setGeometry(physkit::SphereGeometry(ComputeSphereRadius()));
    UpdateAttachedBodyMass();
}

void SphereCollider::SetRadius(float radius)
{
    m_Radius = radius;
    ScaleChanged();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    UpdateShapePose(true);
}

void SphereCollider::AwakeAfterLoad(int32_t awakeMode)
{
    if (m_Shape)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Collider::AwakeAfterLoad(awakeMode);
}

void SphereCollider::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}
void SphereCollider::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}
void SphereCollider::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void SphereCollider::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// ---- Capsule ----

void CapsuleCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::PostReset()
{
    Collider::PostReset();
    RendererBounds renderer;
    if (FindRendererBounds(*this, renderer))
    {
        // The capsule is fitted upright: the wider of x and z gives the radius and the full y size
        // the height. Extent (0.3, 0.9, 0.2) gives radius 0.3 and height 1.8.
        const Vector3f& extent = renderer.localBounds.GetExtent();
        SetRadius(std::max(extent.x, extent.z));
        SetHeight(extent.y * 2.0f);
        SetCenter(renderer.localBounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0, 0, 0));
    }
    SetDirection(1);
}

// m_Height is the total height with both caps, while the kit takes half the length of the cylinder
// between them. Radius 0.5, height 2, direction 1 at scale (1, 2, 3): r = 0.5 * max(3, 1) = 1.5, h
// = 4, length = 4 - 3 = 1, half height 0.5. If the height is less than the diameter, the length
// drops to the minimum and the capsule is nearly a sphere.
void CapsuleCollider::ComputeCapsuleSize(float& radius, float& halfHeight) const
{
    const Vector3f s = GetWorldScale();
    // Indexes x, y and z as an array, which needs the three floats of Vector3f to lie next to each
    // other in that order.
    const float* scale = &s.x;
    // A direction outside 0 to 2 counts as x, matching GetDirectionRotation, which returns the
    // identity for it. The two must agree, or the size would be scaled along another axis than the
    // capsule points.
    const int d = (m_Direction >= 0 && m_Direction <= 2) ? m_Direction : 0;
    const float r = m_Radius * std::max(std::fabs(scale[(d + 1) % 3]), std::fabs(scale[(d + 2) % 3]));
    const float h = std::max(std::fabs(m_Height * scale[d]), kMinimumRoundSize);
    const float length = std::max(h - 2.0f * r, kMinimumRoundSize);
    radius = std::max(r, kMinimumRoundSize);
    halfHeight = length * 0.5f;
}

// The kit's capsule lies along x, so y and z need a quarter turn; 0.70710677 is the sine and
// cosine of 45 degrees, half the angle. Direction 1 turns x to -y and direction 2 turns x to -z;
// the sign does not matter, since a capsule looks the same from both ends.
Quaternionf CapsuleCollider::GetDirectionRotation(int direction)
{
    if (direction == 1)
        return Quaternionf(0.0f, 0.0f, -0.70710677f, 0.70710677f);
    if (direction == 2)
        return Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    return Quaternionf(0, 0, 0, 1);
}

void CapsuleCollider::CreateShape(const Rigidbody* ignored)
{
    SyncPhysicsPendingJobs();
    ReleaseShape();
    float radius = 0.0f, halfHeight = 0.0f;
    ComputeCapsuleSize(radius, halfHeight);
    CreateShapeAndActor(physkit::CapsuleGeometry(radius, halfHeight), ignored);
}

void CapsuleCollider::GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    const Transform* transform = TransformOf(*this);
    position = transform ? transform->TransformPoint(m_Center) : m_Center;
    // The direction turn stands on the right, so it is applied first, in the capsule's own space,
    // and the transform's rotation after it.
    rotation = (transform ? transform->GetRotation() : Quaternionf(0, 0, 0, 1)) * GetDirectionRotation(m_Direction);
}

void CapsuleCollider::ScaleChanged()
{
    SyncPhysicsPendingJobs();
    if (m_Shape == nullptr)
        return;
    float radius = 0.0f, halfHeight = 0.0f;
    ComputeCapsuleSize(radius, halfHeight);
    m_Shape->setGeometry(physkit::CapsuleGeometry(radius, halfHeight));
    UpdateAttachedBodyMass();
}

void CapsuleCollider::SetRadius(float radius)
{
    m_Radius = radius;
    ScaleChanged();
}

void CapsuleCollider::SetHeight(float height)
{
    m_Height = height;
    ScaleChanged();
}

void CapsuleCollider::SetDirection(int direction)
{
    m_Direction = direction;
    UpdateShapePose(true);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    UpdateShapePose(true);
}

void CapsuleCollider::AwakeAfterLoad(int32_t awakeMode)
{
    if (m_Shape)
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        SetDirection(m_Direction);
    }
    Collider::AwakeAfterLoad(awakeMode);
}

void CapsuleCollider::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}
void CapsuleCollider::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}
void CapsuleCollider::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void CapsuleCollider::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Rebuilds the shapes of all enabled colliders on this object and its active descendants; each
// CreateShape looks up its body anew, so shapes move to whichever body is now nearest. An inactive
// object ends the walk for its whole subtree.
void ReattachCollidersBelow(GameObject& gameObject)
{
    if (!gameObject.IsActiveInHierarchy())
        return;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component->GetType()->IsDerivedFrom(TypeOf<Collider>()))
        {
            Collider* collider = static_cast<Collider*>(component);
            if (collider->GetEnabled())
                collider->CreateShape(nullptr);
        }
    }
    if (const Transform* transform = static_cast<Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>())))
        for (int32_t i = 0; i < transform->GetChildCount(); ++i)
            if (GameObject* child = transform->GetChild(i)->GetGameObjectPtr())
                ReattachCollidersBelow(*child);
}

namespace
{
void ColliderLayersChanged(Component* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->OnLayersChanged();
}

void ColliderForceRecreate(Component* receiver, int, MessageData&)
{
    // Rebuilds even if a shape exists, unlike CreateShapeIfNeeded, but under the same conditions:
    // enabled and active. Otherwise nothing is created.
    Collider& collider = *static_cast<Collider*>(receiver);
    if (collider.GetEnabled() && collider.GetGameObjectPtr() && collider.GetGameObjectPtr()->IsActiveInHierarchy())
        collider.CreateShape(nullptr);
}

// Native components report no supported messages, so adding or removing one that handles collision messages leaves
// the game object's message mask as it was: the report bits are recomputed on every such change instead.
void ColliderComponentsChanged(Component* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->RefreshContactReportBits();
}

// Connects messages to the static functions above, whose casts to Collider hold because the
// callbacks are registered for that type. It also installs the ignore query, which lets the filter
// consult the ignore lists.
void InitializeColliderClass()
{
    GetMessageDispatchTable().RegisterCallback(TypeOf<Collider>(), kOnLayersChanged, &ColliderLayersChanged, nullptr);
    GetMessageDispatchTable().RegisterCallback(TypeOf<Collider>(), kOnDidAddComponent, &ColliderComponentsChanged,
                                               TypeOf<Component>());
    GetMessageDispatchTable().RegisterCallback(TypeOf<Collider>(), kOnDidRemoveComponent, &ColliderComponentsChanged,
                                               TypeOf<Component>());
    GetMessageDispatchTable().RegisterCallback(TypeOf<Collider>(), kForceRecreateCollider, &ColliderForceRecreate, nullptr);
    SetPhysicsColliderIgnoreQuery(&CollidersIgnoreEachOther);
}

void CleanupColliderClass()
{
    // Takes the query out again, so that filtering no longer calls into the collider class after
    // its cleanup.
    SetPhysicsColliderIgnoreQuery(nullptr);
}
} // namespace

// The base is registered before the three classes that name it as their base. The initialize and
// cleanup hooks sit on the Collider record alone, so the messages are not registered again for
// each derived class.
void RegisterColliderClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    TypeRegistrationRecord collider =
        MakeTypeRegistrationRecord<Collider, Component>(kColliderClassID, "Collider", "", "Physics", kTypeAbstract);
    collider.initializeClass = &InitializeColliderClass;
    collider.cleanupClass = &CleanupColliderClass;
    registry.RegisterType(collider);
    registry.RegisterType(
        MakeTypeRegistrationRecord<BoxCollider, Collider>(kBoxColliderClassID, "BoxCollider", "", "Physics", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<SphereCollider, Collider>(kSphereColliderClassID, "SphereCollider", "",
                                                                               "Physics", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<CapsuleCollider, Collider>(kCapsuleColliderClassID, "CapsuleCollider", "",
                                                                                "Physics", kTypeConcrete));
}
