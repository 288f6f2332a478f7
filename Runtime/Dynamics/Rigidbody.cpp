// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/Rigidbody.h"

#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ContactDispatch.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Null when the component has no game object or that object has no Transform; callers have to
// check.
Transform* RigidbodyTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

bool IsGameObjectActive(const Component& component)
{
    return component.GetGameObjectPtr() != nullptr && component.GetGameObjectPtr()->IsActiveInHierarchy();
}

std::vector<physkit::Shape*> ShapesOf(const physkit::RigidActor& actor)
{
    // Returns a copy of the actor's shape list, so callers may detach or release shapes while
    // looping over it.
    std::vector<physkit::Shape*> shapes(actor.getNbShapes());
    if (!shapes.empty())
        actor.getShapes(shapes.data(), uint32_t(shapes.size()));
    return shapes;
}

// The first test is negated so that NaN, which fails every comparison, ends up at the minimum
// rather than passing through.
float ClampMass(float mass)
{
    if (!(mass >= Rigidbody::kMinimumMass))
        return Rigidbody::kMinimumMass;
    return mass > Rigidbody::kMaximumMass ? Rigidbody::kMaximumMass : mass;
}
} // namespace

Rigidbody::Rigidbody(MemLabelId label) : Component(label) {}

Rigidbody::~Rigidbody() = default;

void Rigidbody::CleanupBeforeDestroy()
{
    // False leaves the colliders without shapes, because a body that is about to go must not be
    // handed to CreateShape. This happens before the base class cleans up.
    ReleaseActor(false);
    Component::CleanupBeforeDestroy();
}

// Makes sure that the body has an actor and that it is in or out of the scene as asked. A change
// of scene state is done by building a new actor, not by moving the old one.
void Rigidbody::Create(bool addToScene)
{
    SyncPhysicsPendingJobs();
    if (!IsPhysicsKitLoaded())
        return;
    // Nothing to do when an actor exists with the wanted scene state. A missing actor is created
    // even for addToScene false, so an inactive body can still hold its settings in the kit.
    if (m_Actor != nullptr && m_InScene == addToScene)
        return;
    PhysicsKitObjects& kit = GetPhysicsKit();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Created before the old actor is released: if the kit fails here, the body keeps the actor it
    // had.
    physkit::RigidDynamic* actor = kit.physics->createRigidDynamic(physkit::Transform());
    if (actor == nullptr)
    {
        KORVA_ERROR("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?");
        return;
    }
    if (manager)
    {
        actor->setSolverIterationCounts(uint32_t(manager->GetDefaultSolverIterations()),
                                        uint32_t(manager->GetDefaultSolverVelocityIterations()));
        actor->setSleepThreshold(manager->GetSleepThreshold());
    }
    // The link back from the kit: query filters read userData of a dynamic actor as its Rigidbody.
    actor->userData = this;
    actor->setRigidBodyFlag(physkit::RigidBodyFlag::kEnableCCD, m_CollisionDetection != 0);

    physkit::RigidDynamic* old = m_Actor;
    // First creation: the stored fields are written straight to the actor, as there is no earlier
    // state to carry over and no shape is attached yet.
    if (old == nullptr)
    {
        m_Actor = actor;
        m_InScene = addToScene;
        // Unit inertia is a placeholder until UpdateMassDistribution derives the real tensor from
        // the shapes.
        actor->setMassSpaceInertiaTensor(physkit::Vec3(1, 1, 1));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(physkit::ActorFlag::kDisableGravity, !m_UseGravity);
        actor->setRigidBodyFlag(physkit::RigidBodyFlag::kKinematic, m_IsKinematic);
        m_AppliedCollisionDetection = m_CollisionDetection;
    }
    else
    {
        // Re-creation (the body enters or leaves the scene): the new actor takes over the old one's state.
        const physkit::Transform massFrame = old->getCMassLocalPose();
        // Everything from here to the pose is read by value, because ReleaseActor below destroys
        // the old actor. State that exists only in the kit, such as velocities and the sleep
        // threshold, would be lost otherwise.
        const physkit::Vec3 inertia = old->getMassSpaceInertiaTensor();
        const physkit::Vec3 velocity = old->getLinearVelocity();
        const physkit::Vec3 angularVelocity = old->getAngularVelocity();
        uint32_t positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old->getSleepThreshold();
        const float maxAngularVelocity = old->getMaxAngularVelocity();
        const float maxDepenetration = old->getMaxDepenetrationVelocity();
        const physkit::Transform pose = old->getGlobalPose();
        ReleaseActor(true);
        m_Actor = actor;
        m_InScene = addToScene;
        // The pose is set before the actor joins the scene, so it does not appear at the origin
        // first.
        actor->setGlobalPose(pose, false);
        // An explicitly set tensor belongs to the old mass frame's orientation, so both are
        // restored together while the position part stays as it is. An implicit tensor is derived
        // again by SetMass further down.
        if (!m_ImplicitInertiaTensor)
        {
            actor->setCMassLocalPose(physkit::Transform(actor->getCMassLocalPose().p, massFrame.q));
            actor->setMassSpaceInertiaTensor(inertia);
        }
        // The counterpart for an explicit centre of mass: the old position with the orientation
        // the actor has now.
        if (!m_ImplicitCenterOfMass)
            actor->setCMassLocalPose(physkit::Transform(massFrame.p, actor->getCMassLocalPose().q));
        // A kinematic body has no velocity of its own (the kit refuses one), so only a dynamic body takes the
        // old velocities over.
        const bool dynamicBody = !m_IsKinematic;
        if (dynamicBody)
        {
            m_Actor->setLinearVelocity(velocity, false);
            m_Actor->setAngularVelocity(angularVelocity, false);
        }
        // The new actor started with the manager's defaults; these calls put back values that may
        // have been set on this body alone.
        actor->setSolverIterationCounts(positionIterations, velocityIterations);
        actor->setSleepThreshold(sleepThreshold);
        const bool kinematic = m_IsKinematic;
        m_IsKinematic = !kinematic; // forces the flag to be written
        SetIsKinematic(kinematic);
        // The setters read the body's own fields and write them to the new actor, which m_Actor
        // must already point to.
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        actor->setMaxAngularVelocity(maxAngularVelocity);
        actor->setMaxDepenetrationVelocity(maxDepenetration);
        // Velocities set before the scene admits the actor are kept by the kit; put them through the freeze flags.
        if (dynamicBody)
        {
            SetVelocity(FromKit(velocity));
            SetAngularVelocity(FromKit(angularVelocity));
        }
    }
    // Joining the scene comes after the state was written, so the simulation does not see a
    // half-configured body.
    if (addToScene && kit.scene)
        kit.scene->addActor(*actor);
    UpdateInterpolationRegistration();
}

void Rigidbody::OnSupportedMessagesChanged(uint32_t mask)
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    // The index is checked first because a negative one means the message has no slot, and
    // shifting by a negative count is undefined. With index 3, mask 8 gives 8 >> 3 & 1 = 1, so the
    // trigger-stay message is handled.
    if (kOnTriggerStay.messageIndex >= 0 && (mask >> kOnTriggerStay.messageIndex & 1u))
        PromoteTriggerPairsOfRigidbody(*this);
    WriteContactReportBits();
}

// The same work as OnSupportedMessagesChanged, but it asks the game object which messages it
// handles instead of relying on a mask. It serves component changes, which deliver no mask.
void Rigidbody::RefreshContactReportBits()
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (kOnTriggerStay.messageIndex >= 0 && gameObject != nullptr && gameObject->WillHandleMessage(kOnTriggerStay))
        PromoteTriggerPairsOfRigidbody(*this);
    WriteContactReportBits();
}

void Rigidbody::WriteContactReportBits()
{
    for (physkit::Shape* shape : ShapesOf(*m_Actor))
    {
        const Collider* collider = static_cast<const Collider*>(shape->userData);
        physkit::FilterData data = shape->getSimulationFilterData();
        // The low byte is kept and everything above it is replaced by fresh report bits, so bits
        // that no longer apply disappear. The result depends on both the body's and the collider's
        // game object, which can differ for colliders on children.
        const uint32_t word0 =
            (data.word0 & 0xFFu) | ContactReportBits(GetGameObjectPtr(), collider ? collider->GetGameObjectPtr() : nullptr);
        // Setting the words makes the kit filter the shape's pairs anew: only when they change.
        if (word0 == data.word0)
            continue;
        data.word0 = word0;
        shape->setSimulationFilterData(data);
    }
}

// Keeps one invariant: m_Record exists exactly while the body should be interpolated. It can be
// called after any change to the mode, the actor or the scene state, and does nothing when both
// already agree.
void Rigidbody::UpdateInterpolationRegistration()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // All conditions are needed: a mode other than 0, an actor that is in the scene, and a manager
    // to keep the list.
    const bool wanted = m_Interpolate != 0 && m_Actor != nullptr && m_InScene && manager != nullptr;
    if (wanted == (m_Record != nullptr))
        return;
    if (wanted)
    {
        // The record is in place before the manager learns of the body, and on the way out it is
        // freed only after the manager has dropped the body.
        m_Record = std::make_unique<InterpolationRecord>();
        manager->AddToInterpolationList(*this);
        return;
    }
    if (manager != nullptr)
        manager->RemoveFromInterpolationList(*this);
    // Reached without a manager as well, so the record does not outlive the actor during shutdown.
    m_Record.reset();
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    UpdateInterpolationRegistration();
}

// Detaches the shapes, destroys the actor and clears the bookkeeping that depends on it. Calling
// it without an actor is allowed and still tidies up the interpolation and depth lists.
void Rigidbody::ReleaseActor(bool reattachColliders)
{
    SyncPhysicsPendingJobs();
    if (m_Actor != nullptr)
    {
        std::vector<Collider*> colliders;
        for (physkit::Shape* shape : ShapesOf(*m_Actor))
            if (Collider* collider = static_cast<Collider*>(shape->userData))
            {
                // The colliders are remembered before their shapes go, since the shapes are the
                // only path from the actor to them.
                colliders.push_back(collider);
                collider->ReleaseShape();
            }
        // The actor leaves its scene before it is released. Both the flag and the kit's own scene
        // pointer are checked, as the actor may have been created while no scene was there.
        if (m_InScene && m_Actor->getScene())
            m_Actor->getScene()->removeActor(*m_Actor, true);
        m_Actor->release();
        m_Actor = nullptr;
        m_InScene = false;
        if (reattachColliders)
            for (Collider* collider : colliders)
                if (IsGameObjectActive(*collider) && collider->GetEnabled())
                    collider->CreateShape(this);
        // Marks the present settings as applied, so ApplyCollisionDetectionToShapes writes nothing
        // until one of them changes again.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    UpdateInterpolationRegistration();
    if (m_InDepthList)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->RemoveFromDepthList(*this);
        m_InDepthList = false;
    }
}

// Derives mass, centre of mass and inertia from the attached shapes, except for the parts that
// were set explicitly. It has to run after changes to the mass, the shapes or the kinematic state.
void Rigidbody::UpdateMassDistribution()
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    // A kinematic body is not moved by forces, so its inertia is not needed; SetIsKinematic calls
    // this again when the body turns dynamic.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_ImplicitInertiaTensor && !m_ImplicitCenterOfMass)
        return;
    // The loop only looks for one shape that is not a trigger. A single call then covers the whole
    // actor, and the function returns from inside the loop.
    for (physkit::Shape* shape : ShapesOf(*m_Actor))
    {
        if (shape->getFlags() & physkit::ShapeFlag::kTriggerShape)
            continue;
        const physkit::Transform massFrame = m_Actor->getCMassLocalPose();
        const physkit::Vec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        // Null lets the kit work out the centre of mass from the shapes; otherwise the explicit
        // centre is kept and the inertia is computed around it.
        physkit::RigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_ImplicitCenterOfMass ? nullptr : &massFrame.p, false);
        // The call above overwrote the explicit tensor and its axes, so the saved ones are put
        // back; the centre of mass just determined stays.
        if (!m_ImplicitInertiaTensor)
        {
            m_Actor->setCMassLocalPose(physkit::Transform(m_Actor->getCMassLocalPose().p, massFrame.q));
            m_Actor->setMassSpaceInertiaTensor(inertia);
        }
        // Recomputing the inertia undid the zeros that freeze rotation axes, so the constraints
        // have to be applied again afterwards.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    // Only triggers (or nothing): the stored mass with unit inertia at the actor's origin.
    if (m_ImplicitCenterOfMass)
        m_Actor->setCMassLocalPose(physkit::Transform(physkit::Vec3(), m_Actor->getCMassLocalPose().q));
    if (m_ImplicitInertiaTensor)
    {
        m_Actor->setMass(m_Mass);
        // With no solid shape there is no volume to derive inertia from, and a unit tensor keeps
        // the body rotatable.
        m_Actor->setMassSpaceInertiaTensor(physkit::Vec3(1, 1, 1));
    }
    if (m_Constraints != 0)
        ApplyConstraints();
}

// Puts the freeze flags into effect: frozen position axes go back to the Transform's coordinates
// and lose their velocity, frozen rotation axes get zero inertia.
void Rigidbody::ApplyConstraints()
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    const Transform* transform = RigidbodyTransformOf(*this);
    const physkit::Transform massFrame = m_Actor->getCMassLocalPose();
    const physkit::Transform pose = m_Actor->getGlobalPose();
    // Works with the centre of mass in world space instead of the actor's origin, since the linear
    // velocity belongs to that point.
    const Vector3f actorCentre = FromKit(pose.p) + RotateByQuaternion(FromKit(pose.q), FromKit(massFrame.p));
    Vector3f centre = actorCentre;
    Vector3f velocity = FromKit(m_Actor->getLinearVelocity());
    if (transform && (m_Constraints & (kFreezePositionX | kFreezePositionY | kFreezePositionZ)))
    {
        // Where the centre of mass would lie if the body stood exactly at its Transform; frozen
        // axes take their coordinate from here.
        const Vector3f transformCentre =
            transform->GetPosition() + RotateByQuaternion(transform->GetRotation(), FromKit(massFrame.p));
        const int flags[3] = {kFreezePositionX, kFreezePositionY, kFreezePositionZ};
        for (int axis = 0; axis < 3; ++axis)
            if (m_Constraints & flags[axis])
            {
                (&centre.x)[axis] = (&transformCentre.x)[axis];
                (&velocity.x)[axis] = 0.0f;
            }
    }
    // The kit refuses velocities on kinematic bodies.
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(ToKit(velocity), false);
    if (m_Constraints & kFreezeRotation)
    {
        // Angular velocity and inertia in the mass frame; zero inertia is infinite inertia to the kit.
        const Quaternionf massRotation = FromKit(pose.q) * FromKit(massFrame.q);
        Vector3f angular = RotateByQuaternion(Conjugate(massRotation), FromKit(m_Actor->getAngularVelocity()));
        Vector3f inertia = FromKit(m_Actor->getMassSpaceInertiaTensor());
        const int flags[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
        bool changed = false;
        // Axes whose inertia is already 0 were frozen earlier and are skipped, so repeated calls
        // do not write to the actor again.
        for (int axis = 0; axis < 3; ++axis)
            if ((m_Constraints & flags[axis]) && (&inertia.x)[axis] > 0.0f)
            {
                (&inertia.x)[axis] = 0.0f;
                (&angular.x)[axis] = 0.0f;
                changed = true;
            }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(ToKit(inertia));
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(ToKit(RotateByQuaternion(massRotation, angular)), true);
        }
    }
    // Back from the centre of mass to the actor's origin. With a centre 1 above the origin, no
    // rotation and a Transform at y = 5 frozen in Y, the centre goes to 6 and the origin to 6 - 1
    // = 5.
    const Vector3f position = centre - RotateByQuaternion(FromKit(pose.q), FromKit(massFrame.p));
    m_Actor->setGlobalPose(physkit::Transform(ToKit(position), pose.q), false);
}

// Forces the Transform's pose on the actor without comparing the two, unlike TransformChanged.
// AwakeAfterLoad uses it to place a freshly activated body.
void Rigidbody::SyncActorPoseFromTransform()
{
    SyncPhysicsPendingJobs();
    const Transform* transform = RigidbodyTransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const physkit::Transform pose(ToKit(transform->GetPosition()), ToKit(transform->GetRotation()));
    if (m_IsKinematic && m_InScene)
    {
        m_Actor->setKinematicTarget(pose);
        m_KinematicTargetPending = true;
    }
    // Runs for kinematic bodies too: the target above takes effect with the next simulation step,
    // while this moves the actor at once.
    m_Actor->setGlobalPose(pose, true);
}

namespace
{
// Poses count as equal within a squared distance of 9.9999994e-11 and quaternions equal up to sign.
bool SamePose(const physkit::Transform& a, const physkit::Transform& b)
{
    // A squared tolerance, so positions may differ by about 0.00001 units.
    const float kTolerance = 9.9999994e-11f;
    const physkit::Vec3 d = a.p - b.p;
    if (d.dot(d) > kTolerance)
        return false;
    const float same = (a.q.x - b.q.x) * (a.q.x - b.q.x) + (a.q.y - b.q.y) * (a.q.y - b.q.y) + (a.q.z - b.q.z) * (a.q.z - b.q.z) +
                       (a.q.w - b.q.w) * (a.q.w - b.q.w);
    // A quaternion and its negation describe the same rotation. For q and -q the first sum is 4
    // for unit quaternions, but this one is 0.
    const float flipped = (a.q.x + b.q.x) * (a.q.x + b.q.x) + (a.q.y + b.q.y) * (a.q.y + b.q.y) +
                          (a.q.z + b.q.z) * (a.q.z + b.q.z) + (a.q.w + b.q.w) * (a.q.w + b.q.w);
    return same <= kTolerance || flipped <= kTolerance;
}
} // namespace

// Carries a Transform change over to the actor. Kinematic bodies receive a target to move to; with
// `teleport` the pose is also written directly.
void Rigidbody::TransformChanged(bool teleport)
{
    const Transform* transform = RigidbodyTransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    SyncPhysicsPendingJobs();
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(&position, &rotation);
    const physkit::Transform transformPose(ToKit(position), ToKit(rotation));
    if (m_IsKinematic)
    {
        if (m_InScene)
        {
            physkit::Transform target;
            // Compares against the target already set, if there is one, because the actor's
            // current pose lags behind it until the next step.
            if (!m_Actor->getKinematicTarget(target))
                target = m_Actor->getGlobalPose();
            if (!SamePose(target, transformPose))
                m_Actor->setKinematicTarget(transformPose);
        }
        m_KinematicTargetPending = true;
    }
    else if (m_Record)
        m_Record->poseSetDirectly = true;
    // An unchanged pose is not written again.
    if (teleport && !SamePose(m_Actor->getGlobalPose(), transformPose))
        m_Actor->setGlobalPose(transformPose, true);
}

void Rigidbody::JoinDepthList()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const Transform* transform = RigidbodyTransformOf(*this);
    if (manager == nullptr || transform == nullptr)
        return;
    // Leaves the list before joining again: the depth may have changed with the hierarchy, and the
    // body must not be listed twice.
    if (m_InDepthList)
        manager->RemoveFromDepthList(*this);
    m_InDepthList = false;
    if (!m_InScene)
        return;
    // Depth is the number of ancestors: 0 for a root object, 2 for a grandchild.
    int depth = 0;
    for (const Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
        ++depth;
    manager->AddToDepthList(*this, depth);
    m_InDepthList = true;
}

// Brings the actor in line with the loaded fields. The order matters: create the actor, apply
// settings, place it, attach colliders, and only then compute the mass from the shapes.
void Rigidbody::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    const bool active = IsGameObjectActive(*this);
    SetRigidbodyTransformInterest(*this, active);
    Create(active);
    // Create returns early when a fitting actor already exists, so newly loaded values would not
    // reach it without these setters.
    if ((awakeMode & 1) == 0 && m_Actor != nullptr)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    if (active)
        SyncActorPoseFromTransform();
    // Only a kinematic body moves by targets, so a flag left from before loading is dropped.
    if (!m_IsKinematic)
        m_KinematicTargetPending = false;
    // Colliders already on the game object or below it become shapes of this body.
    if (active && GetGameObjectPtr() != nullptr)
        ReattachCollidersBelow(*GetGameObjectPtr());
    // Needs the shapes attached just above, since they determine the inertia and the centre of
    // mass.
    UpdateMassDistribution();
    JoinDepthList();
}

void Rigidbody::Deactivate(DeactivateKind kind)
{
    RemoveTriggerPairsOfRigidbody(*this);
    SetRigidbodyTransformInterest(*this, false);
    // Replaces the actor by one outside the scene, which preserves velocities and settings for a
    // later activation. When the whole game object is being destroyed that work would be wasted.
    if (kind != kDeactivateWillDestroyGameObject)
        Create(false);
    // Create(false) already leaves the list when it replaces the actor; this covers the paths
    // where it was not called or returned early.
    if (m_InDepthList)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->RemoveFromDepthList(*this);
        m_InDepthList = false;
    }
    Component::Deactivate(kind);
}

void Rigidbody::Reset()
{
    Component::Reset();
    // With an actor the setters are used, so that the kit and the fields change together; without
    // one the plain fields are enough, and Create writes them later.
    if (m_Actor != nullptr)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = 0;
        m_AppliedCollisionDetection = 0;
        m_DetectCollisions = true;
        m_AppliedDetectCollisions = true;
    }
    m_Interpolate = 0;
    UpdateInterpolationRegistration();
}

void Rigidbody::CheckConsistency()
{
    Component::CheckConsistency();
    // The negated test also replaces NaN from loaded data by the minimum. Large masses are not
    // limited here, unlike in SetMass.
    if (!(m_Mass > kMinimumMass))
        m_Mass = kMinimumMass;
}

void Rigidbody::SetMass(float mass)
{
    SyncPhysicsPendingJobs();
    // Clamping would turn NaN into the smallest mass and silently make the body weightless.
    if (std::isnan(mass))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Rigidbody mass must be a number; the body keeps its mass %g. %s", m_Mass,
                           SceneHierarchyPathText(this).c_str());
        return;
    }
    m_Mass = ClampMass(mass);
    // Inertia derived from the shapes scales with the mass and must be recomputed; an explicit
    // tensor stays, and only the mass itself is written.
    if (m_ImplicitInertiaTensor)
        UpdateMassDistribution();
    else if (m_Actor)
        m_Actor->setMass(m_Mass);
}

void Rigidbody::SetDrag(float drag)
{
    SyncPhysicsPendingJobs();
    // Stored before the actor is checked, so a value set while no actor exists is applied when
    // Create builds one.
    m_Drag = drag;
    if (m_Actor)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    SyncPhysicsPendingJobs();
    m_AngularDrag = drag;
    if (m_Actor)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool value)
{
    SyncPhysicsPendingJobs();
    m_UseGravity = value;
    if (m_Actor)
    {
        // The kit's flag has the opposite meaning, hence the negation.
        m_Actor->setActorFlag(physkit::ActorFlag::kDisableGravity, !value);
        // A sleeping body would stay where it is although gravity now acts on it, so it is woken.
        if (value && m_InScene && !m_IsKinematic && m_Actor->isSleeping())
            m_Actor->wakeUp();
    }
}

// Switches between moved by forces and moved by targets. The steps before and after the kit's flag
// change are order-sensitive because of the mesh shapes.
void Rigidbody::SetIsKinematic(bool value)
{
    SyncPhysicsPendingJobs();
    m_IsKinematic = value;
    if (m_Actor == nullptr)
        return;
    // Compares with the flag in the kit and not with the field, which may have been loaded or
    // assigned without reaching the actor.
    const bool current = (m_Actor->getRigidBodyFlags() & physkit::RigidBodyFlag::kKinematic) != 0;
    if (current == value)
        return;
    // Triangle meshes simulate only while the body is kinematic: they stop before it starts moving by forces (the
    // kit refuses the switch otherwise) and simulate again once it is kinematic.
    if (!value)
        for (physkit::Shape* shape : ShapesOf(*m_Actor))
            if (shape->getGeometryType() == physkit::GeometryType::kTriangleMesh ||
                shape->getGeometryType() == physkit::GeometryType::kHeightField)
                shape->setFlags(shape->getFlags() & ~uint32_t(physkit::ShapeFlag::kSimulationShape));
    m_Actor->setRigidBodyFlag(physkit::RigidBodyFlag::kKinematic, value);
    if (value)
        for (physkit::Shape* shape : ShapesOf(*m_Actor))
            if (Collider* collider = static_cast<Collider*>(shape->userData))
                collider->RefreshShapeFlags();
    UpdateInterpolationRegistration();
    UpdateMassDistribution();
    // Read back from the kit, so the field reflects what the actor really is should the switch
    // have been refused.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & physkit::RigidBodyFlag::kKinematic) != 0;
    m_KinematicTargetPending = value;
    if (!m_IsKinematic)
        WakeUp();
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    SyncPhysicsPendingJobs();
    if (m_Constraints == constraints)
        return;
    // Non-zero when at least one flag is released: old bits 6 and new bits 2 leave 4. The body is
    // woken because a freed axis may let it move again.
    if (m_Constraints & ~constraints)
        WakeUp();
    m_Constraints = constraints;
    // Re-deriving the inertia gives a released rotation axis its inertia back, then the rest is re-applied.
    UpdateMassDistribution();
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    SyncPhysicsPendingJobs();
    m_CollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    m_Actor->setRigidBodyFlag(physkit::RigidBodyFlag::kEnableCCD, mode != 0);
    // CCD is a flag on the actor, but the mode also lives in each shape's filter words, so both
    // have to be updated.
    ApplyCollisionDetectionToShapes();
}

void Rigidbody::SetDetectCollisions(bool value)
{
    SyncPhysicsPendingJobs();
    m_DetectCollisions = value;
    if (m_Actor == nullptr)
        return;
    ApplyCollisionDetectionToShapes();
    WakeUp();
}

void Rigidbody::ApplyCollisionDetectionToShapes()
{
    // Filter words are written only after a real change, as writing them makes the kit filter the
    // shape's pairs again.
    if (m_AppliedCollisionDetection == m_CollisionDetection && m_AppliedDetectCollisions == m_DetectCollisions)
        return;
    for (physkit::Shape* shape : ShapesOf(*m_Actor))
    {
        physkit::FilterData data = shape->getSimulationFilterData();
        // Clears the bits owned by this function and keeps the rest of word2. Bit 16 is set while
        // collision detection is off.
        data.word2 &= ~uint32_t(4 | 8 | 16);
        data.word2 |= CollisionDetectionBits(m_CollisionDetection) | (m_DetectCollisions ? 0u : 16u);
        shape->setSimulationFilterData(data);
    }
    m_AppliedCollisionDetection = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor ? FromKit(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    Vector3f v = velocity;
    // Frozen axes lose their share of the velocity: (3, 4, 5) with Y frozen becomes (3, 0, 5).
    if (m_Constraints & kFreezePositionX)
        v.x = 0.0f;
    if (m_Constraints & kFreezePositionY)
        v.y = 0.0f;
    if (m_Constraints & kFreezePositionZ)
        v.z = 0.0f;
    m_Actor->setLinearVelocity(ToKit(v), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor ? FromKit(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    Vector3f w = velocity;
    if (m_Constraints & kFreezeRotation)
    {
        // The freeze flags act on the axes of the mass frame.
        const Quaternionf massRotation = FromKit(m_Actor->getGlobalPose().q) * FromKit(m_Actor->getCMassLocalPose().q);
        // Into the mass frame, where the frozen components are cleared, and back again below.
        // Clearing world axes would freeze the wrong direction as soon as the body is rotated.
        Vector3f local = RotateByQuaternion(Conjugate(massRotation), w);
        if (m_Constraints & kFreezeRotationX)
            local.x = 0.0f;
        if (m_Constraints & kFreezeRotationY)
            local.y = 0.0f;
        if (m_Constraints & kFreezeRotationZ)
            local.z = 0.0f;
        w = RotateByQuaternion(massRotation, local);
    }
    m_Actor->setAngularVelocity(ToKit(w), true);
}

Vector3f Rigidbody::GetPosition() const
{
    // Pending transform edits go to the actor first, so the caller does not read a pose older than
    // the Transform's. Without an actor the result is the origin.
    AutoSyncPhysicsTransforms();
    return m_Actor ? FromKit(m_Actor->getGlobalPose().p) : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::GetRotation() const
{
    AutoSyncPhysicsTransforms();
    return m_Actor ? FromKit(m_Actor->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
}

void Rigidbody::SetPosition(const Vector3f& position, bool teleport, bool targetPending)
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    // Starts from the actor's pose so that the rotation is kept; ApplyPose is told which half of
    // the pose is new.
    physkit::Transform pose = m_Actor->getGlobalPose();
    pose.p = ToKit(position);
    ApplyPose(pose, true, teleport, targetPending);
}

void Rigidbody::SetRotation(const Quaternionf& rotation, bool teleport, bool targetPending)
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    const float length = Magnitude(rotation);
    // Accepts lengths strictly between about 0.99 and 1.01, and the rotation is passed on without
    // being normalised: 0.995 passes, 1.02 is refused. The negated comparison also refuses a
    // length that is not a number.
    if (!std::isfinite(rotation.x) || !std::isfinite(rotation.y) || !std::isfinite(rotation.z) || !std::isfinite(rotation.w) ||
        !(std::fabs(length - 1.0f) < 0.01f))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Rotation quaternions must be unit length.");
        return;
    }
    physkit::Transform pose = m_Actor->getGlobalPose();
    pose.q = ToKit(rotation);
    ApplyPose(pose, false, teleport, targetPending);
}

// Shared end of SetPosition and SetRotation, which have checked that the actor exists.
// `setsPosition` tells which half of `pose` the caller meant to change.
void Rigidbody::ApplyPose(const physkit::Transform& pose, bool setsPosition, bool teleport, bool targetPending)
{
    if (m_IsKinematic)
    {
        if (m_InScene)
        {
            physkit::Transform target;
            if (!m_Actor->getKinematicTarget(target))
                target = m_Actor->getGlobalPose();
            // Only the new half replaces the pending target. After SetPosition followed by
            // SetRotation in the same step, the second call finds the new position in the target
            // and keeps it; using `pose` whole would discard it.
            m_Actor->setKinematicTarget(setsPosition ? physkit::Transform(pose.p, target.q)
                                                     : physkit::Transform(target.p, pose.q));
        }
        m_KinematicTargetPending = targetPending;
    }
    else if (m_Record)
        m_Record->poseSetDirectly = true;
    if (teleport)
        m_Actor->setGlobalPose(pose, true);
}

namespace
{
// Limits the count to 1 through 255, so 0 becomes 1 and 300 becomes 255.
uint32_t ClampIterations(int count)
{
    return count < 1 ? 1u : (count > 255 ? 255u : uint32_t(count));
}
} // namespace

void Rigidbody::SetSolverIterations(int count)
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    uint32_t positionIterations = 0, velocityIterations = 0;
    // The kit sets both counts in one call, so the one that should stay is read first.
    m_Actor->getSolverIterationCounts(positionIterations, velocityIterations);
    m_Actor->setSolverIterationCounts(ClampIterations(count), velocityIterations);
}

void Rigidbody::SetSolverVelocityIterations(int count)
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    uint32_t positionIterations = 0, velocityIterations = 0;
    m_Actor->getSolverIterationCounts(positionIterations, velocityIterations);
    m_Actor->setSolverIterationCounts(positionIterations, ClampIterations(count));
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    SyncPhysicsPendingJobs();
    m_ImplicitInertiaTensor = false;
    if (m_Actor == nullptr)
        return;
    const float kMinimum = 1.1920929e-7f;
    if (tensor.x > kMinimum && tensor.y > kMinimum && tensor.z > kMinimum)
        m_Actor->setMassSpaceInertiaTensor(ToKit(tensor));
    else
        KORVA_ERROR("Inertia tensor must be larger then zero in all coordinates.");
}

void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr)
        return;
    // The centre is written before the flag is cleared and the mass updated, because
    // UpdateMassDistribution reads the explicit centre back from the actor.
    m_Actor->setCMassLocalPose(physkit::Transform(ToKit(centre), m_Actor->getCMassLocalPose().q));
    m_ImplicitCenterOfMass = false;
    UpdateMassDistribution();
}

bool Rigidbody::IsSleeping() const
{
    // A body without an actor or outside the scene counts as sleeping; the kit is asked only for
    // actors that take part in the simulation.
    return m_Actor == nullptr || !m_InScene || m_Actor->isSleeping();
}

void Rigidbody::WakeUp()
{
    // Bodies outside the scene and kinematic ones are left alone, so callers may use this without
    // checking the state first.
    if (m_Actor && m_InScene && !m_IsKinematic && m_Actor->isSleeping())
        m_Actor->wakeUp();
}

// Reduces the engine's force modes to the two the kit is given here. Modes that ignore mass, 2 and
// 5, are multiplied by it in advance: a velocity change of (0, 3, 0) at mass 2 becomes an impulse
// of (0, 6, 0). Unknown modes act as a plain force.
void Rigidbody::ConvertForceMode(const Vector3f& in, int mode, float mass, Vector3f& out, physkit::ForceMode& kitMode)
{
    switch (mode)
    {
    case 1:
        out = in;
        kitMode = physkit::ForceMode::kImpulse;
        break;
    case 2:
        out = in * mass;
        kitMode = physkit::ForceMode::kImpulse;
        break;
    case 5:
        out = in * mass;
        kitMode = physkit::ForceMode::kForce;
        break;
    default:
        out = in;
        kitMode = physkit::ForceMode::kForce;
        break;
    }
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    SyncPhysicsPendingJobs();
    // A zero force is dropped, so it does not wake the body.
    if (m_Actor == nullptr || !m_InScene || m_IsKinematic || (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f))
        return;
    Vector3f converted;
    physkit::ForceMode kitMode;
    ConvertForceMode(force, mode, m_Mass, converted, kitMode);
    m_Actor->addForce(ToKit(converted), kitMode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    SyncPhysicsPendingJobs();
    if (m_Actor == nullptr || !m_InScene || m_IsKinematic || (torque.x == 0.0f && torque.y == 0.0f && torque.z == 0.0f))
        return;
    // Torque is not converted through ConvertForceMode: angular acceleration depends on the
    // inertia tensor rather than the mass, so the kit's own velocity-change and acceleration modes
    // are used.
    physkit::ForceMode kitMode = physkit::ForceMode::kForce;
    if (mode == 1)
        kitMode = physkit::ForceMode::kImpulse;
    else if (mode == 2)
        kitMode = physkit::ForceMode::kVelocityChange;
    else if (mode == 5)
        kitMode = physkit::ForceMode::kAcceleration;
    m_Actor->addTorque(ToKit(torque), kitMode, true);
}

// Moves the body by an animation's motion, once per record. A kinematic body takes the pose over
// directly; a dynamic one receives a velocity, so it still collides on the way.
void Rigidbody::ApplyRootMotion(RootMotionRecord& motion)
{
    if (m_Actor == nullptr || motion.handled)
        return;
    SyncPhysicsPendingJobs();
    if (m_IsKinematic)
    {
        AutoSyncPhysicsTransforms();
        SetPosition(FromKit(m_Actor->getGlobalPose().p) + motion.deltaPosition);
        SetRotation(motion.targetRotation);
        motion.handled = true;
        return;
    }
    const TimeManager* time = GetTimeManagerPtr();
    // Turns the displacement into a velocity: 0.1 units at an inverse step of 50 gives 5 units per
    // second. Without a time manager it is 0.
    const float inverseStep = time ? time->GetInvDeltaTime() : 0.0f;
    const Quaternionf rotation = FromKit(m_Actor->getGlobalPose().q);
    const Quaternionf inverse = Conjugate(rotation);
    // Both velocities are expressed in the body's own frame, so that the vertical blend below
    // follows the body's up axis.
    const Vector3f animated = RotateByQuaternion(inverse, motion.deltaPosition * inverseStep);
    const Vector3f current = RotateByQuaternion(inverse, GetVelocity());
    const float w = motion.gravityWeight;
    // The weight decides who controls the vertical speed: 1 keeps the body's own, 0 takes the
    // animation's. With weight 0.25, a current speed of -4 and an animated one of 2, the result is
    // -1 + 1.5 = 0.5.
    const Vector3f local(animated.x, w * current.y + (1.0f - w) * animated.y, animated.z);
    if ((m_Actor->getActorFlags() & physkit::ActorFlag::kDisableGravity) == 0)
        if (const PhysicsManager* manager = GetPhysicsManagerPtr())
            AddForce(manager->GetGravity() * -(1.0f - w), 0);
    // Goes through the setter so that frozen position axes stay at rest.
    SetVelocity(RotateByQuaternion(rotation, local));
    const Quaternionf& target = motion.targetRotation;
    // An invalid target only costs the rotation; the velocity above is already set and the record
    // still counts as handled.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z) || !std::isfinite(target.w) ||
        !(std::fabs(Magnitude(target) - 1.0f) < 0.01f))
        KORVA_ERROR_OBJECT(GetInstanceID(), "Rotation quaternions must be unit length.");
    else
    {
        physkit::Transform pose = m_Actor->getGlobalPose();
        pose.q = ToKit(target);
        m_Actor->setGlobalPose(pose, true);
    }
    motion.handled = true;
}

void Rigidbody::GetGlobalPose(Vector3f& position, Quaternionf& rotation) const
{
    const physkit::Transform pose = m_Actor ? m_Actor->getGlobalPose() : physkit::Transform();
    position = FromKit(pose.p);
    rotation = FromKit(pose.q);
}

void Rigidbody::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Rigidbody::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Rigidbody::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // Remapping references visits only the Component part. A reference stored in Rigidbody itself
    // would not be remapped unless it is added here.
    Component::Transfer(transfer);
}

void Rigidbody::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Rigidbody::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

namespace
{
void RigidbodyAnimatorMove(Component* receiver, int, MessageData& data)
{
    // A message without a record is ignored. The record is changed in place, so its handled flag
    // is visible to the sender.
    if (RootMotionRecord* motion = data.GetData<RootMotionRecord*>())
        static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*motion);
}

// Native components report no supported messages: a handler joining or leaving the body's game object changes no
// mask, so the report bits of all the body's shapes are recomputed on every component change.
void RigidbodyComponentsChanged(Component* receiver, int, MessageData&)
{
    static_cast<Rigidbody*>(receiver)->RefreshContactReportBits();
}

// Run through the type registration record. It connects the body to animation motion and to
// components being added or removed, which is what keeps the contact report bits current.
void InitializeRigidbodyClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<Rigidbody>(), kOnAnimatorMoveBuiltin, &RigidbodyAnimatorMove,
                           TypeOf<NonObjectType::RootMotionData>());
    table.RegisterCallback(TypeOf<Rigidbody>(), kOnDidAddComponent, &RigidbodyComponentsChanged, TypeOf<Component>());
    table.RegisterCallback(TypeOf<Rigidbody>(), kOnDidRemoveComponent, &RigidbodyComponentsChanged, TypeOf<Component>());
}
} // namespace

void RegisterRigidbodyClass()
{
    TypeRegistrationRecord record =
        MakeTypeRegistrationRecord<Rigidbody, Component>(kRigidbodyClassID, "Rigidbody", "", "Physics", kTypeConcrete);
    // Must be set before RegisterType is given the record, or the message callbacks might not be
    // registered.
    record.initializeClass = &InitializeRigidbodyClass;
    GetTypeRegistry().RegisterType(record);
}
