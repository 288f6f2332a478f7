// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/CharacterJoint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitJoint.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Builds the kit's D6 joint for a joint component and keeps it in step with the component's
// fields. Create makes the kit joint if there is none, sets motions, limits and springs, and hands
// over to FinishCreate for the shared settings, the actors and the local frames. Setters store
// their value first and touch the kit joint only while it is valid, so changes made without one
// take effect at the next Create. Loading, deactivation and a new connected body go through Create
// and Release.
constexpr float kPi = 3.14159265358979f;

float Radians(float degrees)
{
    return degrees / 360.0f * 2.0f * kPi;
}

// NaN fails every comparison and would fall through unchanged, so it is caught first and becomes
// the low bound.
float Clamp(float value, float low, float high)
{
    if (std::isnan(value))
        return low;
    return value < low ? low : (value > high ? high : value);
}

void ClampCommon(SoftJointLimit& limit)
{
    limit.bounciness = Clamp(limit.bounciness, 0.0f, 1.0f);
    limit.contactDistance = Clamp(limit.contactDistance, 0.0f, kJointLargestValue);
}

// Zero is kept, because ApplySwingLimit takes it to mean a locked axis. Any other angle ends up
// between 3 and 177 degrees: 1 becomes 3, -10 becomes 3 and 200 becomes 177. NaN needs its own
// test, since it is not less than 3.
SoftJointLimit ClampSwing(SoftJointLimit limit)
{
    if (limit.limit != 0.0f)
        limit.limit = limit.limit < 3.0f || std::isnan(limit.limit) ? 3.0f : std::min(limit.limit, 177.0f);
    ClampCommon(limit);
    return limit;
}

SoftJointLimitSpring ClampSpring(SoftJointLimitSpring spring)
{
    spring.spring = Clamp(spring.spring, 0.0f, kJointLargestValue);
    spring.damper = Clamp(spring.damper, 0.0f, kJointLargestValue);
    return spring;
}

// Null when there is no component, game object or transform. The frame code then treats local
// values as world values.
Transform* TransformOf(const Component* component)
{
    GameObject* gameObject = component ? component->GetGameObjectPtr() : nullptr;
    return gameObject ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// The break limits start out infinite, while the kit is given the largest finite float instead.
// Other values pass through unchanged.
float KitForce(float value)
{
    return std::isinf(value) && value > 0.0f ? 3.4028235e38f : value;
}

// Expects three perpendicular unit vectors. The inner read steps from x to y and z as consecutive
// floats, so it depends on the layout of Vector3f.
Quaternionf RotationFromColumns(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    Matrix3x3f matrix;
    const Vector3f* columns[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            matrix.Get(r, c) = (&columns[c]->x)[r];
    Quaternionf rotation;
    MatrixToQuaternion(matrix, rotation);
    return Normalize(rotation);
}

// Expects a unit axis. It crosses with X unless the axis lies close to X, where the product would
// shrink towards zero; then it uses Y. For (1,0,0) the result is (0,0,1).
Vector3f AnyPerpendicular(const Vector3f& axis)
{
    const Vector3f other = std::fabs(axis.x) < 0.9f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
    return Normalize(Cross(axis, other));
}
} // namespace

Joint::Joint(MemLabelId label)
    : Component(label), m_BreakForce(std::numeric_limits<float>::infinity()),
      m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

Joint::~Joint() = default;

CharacterJoint::CharacterJoint(MemLabelId label) : Joint(label) {}

CharacterJoint::~CharacterJoint() = default;

Rigidbody* Joint::GetOwnBody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject ? static_cast<Rigidbody*>(gameObject->FindComponentOfType(TypeOf<Rigidbody>())) : nullptr;
}

// A body on an inactive game object counts as none, so the joint is tied to the world for that
// time.
Rigidbody* Joint::GetActiveConnectedBody() const
{
    Rigidbody* body = m_ConnectedBody;
    if (body == nullptr || body->GetGameObjectPtr() == nullptr || !body->GetGameObjectPtr()->IsActiveInHierarchy())
        return nullptr;
    return body;
}

// The kit joint object stays in place after it breaks, so a non-null pointer alone does not mean
// that the joint still holds.
bool Joint::IsJointValid() const
{
    return m_Joint != nullptr && (m_Joint->getConstraintFlags() & physkit::ConstraintFlag::kBroken) == 0;
}

// Takes radians. A limit that bounces gets a tiny distance; otherwise the distance is at least
// 0.2. So 5 degrees, about 0.087, becomes 0.2, while 20 degrees, about 0.349, is kept.
float CharacterJoint::LimitContactDistance(float bounciness, float contactDistance)
{
    if (bounciness > 0.0f)
        return 1e-5f;
    return contactDistance > 0.0f ? std::max(0.2f, contactDistance) : 0.2f;
}

// Can be called again at any time: a valid kit joint is kept and only gets its settings written
// anew, while a broken one is released and replaced.
void CharacterJoint::Create()
{
    if (!IsPhysicsKitLoaded())
        return;
    SyncPhysicsPendingJobs();
    if (m_Joint != nullptr && !IsJointValid())
        Release();
    Rigidbody* own = GetOwnBody();
    if (own == nullptr)
        return; // a joint needs a body on its own game object
    if (m_Joint == nullptr)
    {
        // The body's actor has to exist before the kit joint can be made from it.
        own->Create(true);
        Rigidbody* connected = GetActiveConnectedBody();
        m_Joint = GetPhysicsKit().physics->createD6Joint(own->GetActor(), physkit::Transform(),
                                                         connected ? connected->GetActor() : nullptr, physkit::Transform());
        if (m_Joint == nullptr)
            return;
        m_Joint->setConstraintFlag(physkit::ConstraintFlag::kVisualization, true);
        // The joint was made with default local poses, so FinishCreate must still work out the
        // real ones.
        m_FramesDirty = true;
    }
    // The position is fixed on all three axes and rotation is limited on all three. The limit
    // methods below may lock a rotation axis again.
    m_Joint->setMotion(physkit::D6Axis::kX, physkit::D6Motion::kLocked);
    m_Joint->setMotion(physkit::D6Axis::kY, physkit::D6Motion::kLocked);
    m_Joint->setMotion(physkit::D6Axis::kZ, physkit::D6Motion::kLocked);
    m_Joint->setMotion(physkit::D6Axis::kTwist, physkit::D6Motion::kLimited);
    m_Joint->setMotion(physkit::D6Axis::kSwing1, physkit::D6Motion::kLimited);
    m_Joint->setMotion(physkit::D6Axis::kSwing2, physkit::D6Motion::kLimited);
    m_Joint->setProjectionLinearTolerance(m_ProjectionDistance);
    m_Joint->setProjectionAngularTolerance(Radians(m_ProjectionAngle));
    m_Joint->setConstraintFlag(physkit::ConstraintFlag::kProjection, m_EnableProjection);
    // The twist limits must come before the springs, because ApplySprings reads the restitution
    // back from the kit joint to choose the contact distance.
    ApplyTwistLimits();
    ApplySwingLimit(1);
    ApplySwingLimit(2);
    ApplySprings();
    FinishCreate();
}

// The part of the setup that does not depend on the kind of joint. It ends with the frames,
// because they depend on which actors the joint holds and where those are.
void Joint::FinishCreate()
{
    SyncPhysicsPendingJobs();
    if (!IsJointValid())
        return;
    m_Joint->setBreakForce(KitForce(m_BreakForce), KitForce(m_BreakTorque));
    m_Joint->userData = this;
    // These three setters are called with the fields' own values, which leaves the fields as they
    // are and sends them to the kit joint.
    SetEnablePreprocessing(m_EnablePreprocessing);
    SetMassScale(m_MassScale);
    SetConnectedMassScale(m_ConnectedMassScale);
    m_Joint->setConstraintFlag(physkit::ConstraintFlag::kCollisionEnabled, m_EnableCollision);
    m_Joint->setConstraintFlag(physkit::ConstraintFlag::kVisualization, true);
    // The actors as they are now: both bodies in the scene at their transform poses (a connected body on an
    // inactive object: the world).
    Rigidbody* own = GetOwnBody();
    if (own == nullptr)
        return;
    own->Create(true);
    own->SyncActorPoseFromTransform();
    Rigidbody* connected = GetActiveConnectedBody();
    if (connected)
    {
        connected->Create(true);
        connected->SyncActorPoseFromTransform();
    }
    physkit::RigidActor* actor0 = nullptr;
    physkit::RigidActor* actor1 = nullptr;
    m_Joint->getActors(actor0, actor1);
    physkit::RigidActor* wanted0 = own->GetActor();
    physkit::RigidActor* wanted1 = connected ? connected->GetActor() : nullptr;
    // The actors can differ from those the joint was made with, for example when the connected
    // body became active or its actor was only created just above. The local poses are relative to
    // the actors, so they have to be worked out again.
    if (actor0 != wanted0 || actor1 != wanted1)
    {
        m_Joint->setActors(wanted0, wanted1);
        UpdateFrames(kFrameRotations | kFramePositions);
    }
    if (m_FramesDirty)
    {
        UpdateFrames(kFrameRotations | kFramePositions);
        m_FramesDirty = false;
    }
}

// Takes the part of the swing axis that is perpendicular to the main axis: (1,0,0) with swing
// (1,1,0) gives (0,1,0). A main axis near zero becomes X, and a swing axis parallel to the main
// one is replaced by some perpendicular.
void CharacterJoint::CalculateGlobalFrame(Vector3f& anchor, Vector3f& primaryAxis, Vector3f& secondaryAxis) const
{
    const Transform* own = TransformOf(this);
    Vector3f axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : m_Axis;
    axis = Normalize(axis);
    Vector3f swing = m_SwingAxis - axis * Dot(m_SwingAxis, axis);
    swing = SqrMagnitude(swing) < 1e-10f ? AnyPerpendicular(axis) : Normalize(swing);
    anchor = own ? own->TransformPoint(m_Anchor) : m_Anchor;
    primaryAxis = own ? own->TransformDirection(axis) : axis;
    secondaryAxis = own ? own->TransformDirection(swing) : swing;
}

// There is no swing axis at this level, so any direction perpendicular to the axis serves as the
// second one.
void Joint::CalculateGlobalFrame(Vector3f& anchor, Vector3f& primaryAxis, Vector3f& secondaryAxis) const
{
    const Transform* own = TransformOf(this);
    const Vector3f axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1, 0, 0) : Normalize(m_Axis);
    anchor = own ? own->TransformPoint(m_Anchor) : m_Anchor;
    primaryAxis = own ? own->TransformDirection(axis) : axis;
    secondaryAxis = own ? own->TransformDirection(AnyPerpendicular(axis)) : AnyPerpendicular(axis);
}

// Turns the world anchor and axes into one local pose for each body. The flags say whether
// positions, rotations or both are rewritten.
void Joint::UpdateFrames(int flags)
{
    SyncPhysicsPendingJobs();
    const Transform* own = TransformOf(this);
    if (m_Joint == nullptr || own == nullptr)
        return;
    Vector3f worldAnchor, worldPrimary, worldSecondary;
    CalculateGlobalFrame(worldAnchor, worldPrimary, worldSecondary);

    Rigidbody* connectedBody = GetActiveConnectedBody();
    const Transform* connected = connectedBody ? TransformOf(connectedBody) : nullptr;
    // The derived anchor is stored in the field itself, in the connected body's space, or in world
    // space when there is no such body.
    if (m_AutoConfigureConnectedAnchor)
        m_ConnectedAnchor = connected ? connected->InverseTransformPoint(worldAnchor) : worldAnchor;
    const Vector3f connectedWorldAnchor = connected ? connected->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;

    // The pose comes in as the joint's current local pose, so a part whose flag is not set keeps
    // its value.
    auto frameIn = [&](const Transform* frame, const Vector3f& anchor, physkit::Transform pose)
    {
        // Only rotation and position are undone here, not scale. An unrotated body at (1,0,0) with
        // its anchor at world (3,0,0) gets the local position (2,0,0).
        const Quaternionf inverse = frame ? Conjugate(frame->GetRotation()) : Quaternionf(0, 0, 0, 1);
        const Vector3f origin = frame ? frame->GetPosition() : Vector3f(0, 0, 0);
        if (flags & kFramePositions)
            pose.p = ToKit(RotateByQuaternion(inverse, anchor - origin));
        if (flags & kFrameRotations)
        {
            const Vector3f x = RotateByQuaternion(inverse, worldPrimary);
            const Vector3f y = RotateByQuaternion(inverse, worldSecondary);
            // The third column is the cross product of the first two, so the frame is right-handed
            // and its x axis is the joint's main axis.
            pose.q = ToKit(RotationFromColumns(x, y, Cross(x, y)));
        }
        return pose;
    };
    m_Joint->setLocalPose(0, frameIn(own, worldAnchor, m_Joint->getLocalPose(0)));
    m_Joint->setLocalPose(1, frameIn(connected, connectedWorldAnchor, m_Joint->getLocalPose(1)));
}

// The setters come through here, so a change on an inactive object or a broken joint is only
// stored.
void Joint::UpdateFramesIfValid(int flags)
{
    if (GetGameObjectPtr() && GetGameObjectPtr()->IsActiveInHierarchy() && IsJointValid())
        UpdateFrames(flags);
}

void CharacterJoint::ApplyTwistLimits()
{
    if (!IsJointValid())
        return;
    // Starts from the limit the kit joint already has, so the spring values written by
    // ApplySprings are kept.
    physkit::JointAngularLimitPair limit = m_Joint->getTwistLimit();
    limit.restitution = m_LowTwistLimit.bounciness;
    limit.lower = Radians(m_LowTwistLimit.limit);
    limit.upper = Radians(m_HighTwistLimit.limit);
    // One kit limit covers both ends of the twist, and its bounciness and contact distance are
    // taken from the low limit.
    limit.contactDistance = LimitContactDistance(m_LowTwistLimit.bounciness, Radians(m_LowTwistLimit.contactDistance));
    m_Joint->setMotion(physkit::D6Axis::kTwist, physkit::D6Motion::kLimited);
    m_Joint->setTwistLimit(limit);
    // Equal ends leave no room to twist, so the axis is locked. It was set to limited first, so
    // that a lock from earlier values is lifted once the ends differ again.
    if (limit.lower == limit.upper)
        m_Joint->setMotion(physkit::D6Axis::kTwist, physkit::D6Motion::kLocked);
}

// Any value other than 1 means the second swing axis.
void CharacterJoint::ApplySwingLimit(int which)
{
    if (!IsJointValid())
        return;
    const SoftJointLimit& source = which == 1 ? m_Swing1Limit : m_Swing2Limit;
    const physkit::D6Axis axis = which == 1 ? physkit::D6Axis::kSwing1 : physkit::D6Axis::kSwing2;
    // Both swing axes share one cone, so only this axis's angle is replaced. Restitution and
    // contact distance are common to both, and the axis applied last decides them.
    physkit::JointLimitCone cone = m_Joint->getSwingLimit();
    cone.restitution = source.bounciness;
    // With a limit of zero the axis is locked below, and 90 degrees goes into the cone in place of
    // the zero.
    const float angle = source.limit == 0.0f ? kPi / 2.0f : Radians(source.limit);
    (which == 1 ? cone.yAngle : cone.zAngle) = angle;
    cone.contactDistance = LimitContactDistance(source.bounciness, Radians(source.contactDistance));
    m_Joint->setMotion(axis, physkit::D6Motion::kLimited);
    m_Joint->setSwingLimit(cone);
    if (source.limit == 0.0f)
        m_Joint->setMotion(axis, physkit::D6Motion::kLocked);
}

void CharacterJoint::ApplySprings()
{
    if (!IsJointValid())
        return;
    physkit::JointAngularLimitPair twist = m_Joint->getTwistLimit();
    twist.stiffness = m_TwistLimitSpring.spring;
    twist.damping = m_TwistLimitSpring.damper;
    twist.contactDistance = LimitContactDistance(twist.restitution, Radians(m_LowTwistLimit.contactDistance));
    m_Joint->setTwistLimit(twist);
    physkit::JointLimitCone swing = m_Joint->getSwingLimit();
    swing.stiffness = m_SwingLimitSpring.spring;
    swing.damping = m_SwingLimitSpring.damper;
    m_Joint->setSwingLimit(swing);
}

// Does nothing without a kit joint, so repeated calls are harmless. Both bodies are woken, because
// a sleeping body would not react to the loss of the joint. Marking the frames dirty makes the
// next Create compute them anew.
void Joint::Release()
{
    SyncPhysicsPendingJobs();
    if (m_Joint == nullptr)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    m_FramesDirty = true;
    if (Rigidbody* connected = m_ConnectedBody)
        connected->WakeUp();
    if (Rigidbody* own = GetOwnBody())
        own->WakeUp();
}

void Joint::GetConstraintForce(Vector3f& linear, Vector3f& angular) const
{
    physkit::Vec3 force, torque;
    if (m_Joint != nullptr)
        m_Joint->getForce(force, torque);
    linear = FromKit(force);
    angular = FromKit(torque);
}

void Joint::AwakeAfterLoad(int32_t awakeMode)
{
    SyncPhysicsPendingJobs();
    Component::AwakeAfterLoad(awakeMode);
    if (GetGameObjectPtr() && GetGameObjectPtr()->IsActiveInHierarchy())
        Create();
    else
        Release();
}

// The kit joint goes before the base class does its part, because Release finds the joint's own
// body through the game object.
void Joint::Deactivate(DeactivateKind kind)
{
    Release();
    Component::Deactivate(kind);
}

void Joint::CleanupBeforeDestroy()
{
    Release();
    Component::CleanupBeforeDestroy();
}

// Writes the fields only; an existing kit joint sees the defaults at the next Create.
void Joint::Reset()
{
    Component::Reset();
    // The anchor sits at the top of the renderer bounds; no renderer reports bounds to the physics here.
    m_Anchor = Vector3f(0, 0, 0);
    m_ConnectedAnchor = Vector3f(0, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1, 0, 0);
    m_MassScale = 1.0f;
    m_ConnectedMassScale = 1.0f;
}

void CharacterJoint::Reset()
{
    Joint::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0, 0};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0, 0};
    m_Swing1Limit = SoftJointLimit{40.0f, 0, 0};
    m_Swing2Limit = SoftJointLimit{40.0f, 0, 0};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    // A joint cannot connect a body to itself, so such a reference is cleared.
    if (m_ConnectedBody.GetInstanceID() != kInstanceIDNone && static_cast<Rigidbody*>(m_ConnectedBody) == GetOwnBody())
        m_ConnectedBody = RigidbodyReference();
    m_MassScale = Clamp(m_MassScale, 0.0f, 3.4028235e38f);
    m_ConnectedMassScale = Clamp(m_ConnectedMassScale, 0.0f, 3.4028235e38f);
}

void CharacterJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    // The low limit first, against the clamped high one; then the high one against the corrected low one.
    m_LowTwistLimit.limit =
        std::min(Clamp(m_LowTwistLimit.limit, -177.0f, 177.0f), Clamp(m_HighTwistLimit.limit, -177.0f, 177.0f));
    ClampCommon(m_LowTwistLimit);
    // With low 50 and high 30 loaded, low has just become 30 and high stays 30. Low can then not
    // exceed high, and equal ends make ApplyTwistLimits lock the axis.
    m_HighTwistLimit.limit = std::max(Clamp(m_HighTwistLimit.limit, -177.0f, 177.0f), m_LowTwistLimit.limit);
    ClampCommon(m_HighTwistLimit);
    m_Swing1Limit = ClampSwing(m_Swing1Limit);
    m_Swing2Limit = ClampSwing(m_Swing2Limit);
    m_TwistLimitSpring = ClampSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampSpring(m_SwingLimitSpring);
    m_ProjectionDistance = Clamp(m_ProjectionDistance, 0.0f, kJointLargestValue);
    m_ProjectionAngle = Clamp(m_ProjectionAngle, 0.0f, 180.0f);
}

// Passing null ties the joint to the world. The kit joint is dropped and built again, not given
// new actors.
void Joint::SetConnectedBody(Rigidbody* body)
{
    m_ConnectedBody = RigidbodyReference(body ? body->GetInstanceID() : kInstanceIDNone);
    Release();
    if (GetGameObjectPtr() && GetGameObjectPtr()->IsActiveInHierarchy())
        Create();
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    SyncPhysicsPendingJobs();
    m_Anchor = anchor;
    UpdateFramesIfValid(kFramePositions);
}

// While the connected anchor is configured automatically, the frame update of a live joint
// overwrites the value given here with the derived one.
void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    SyncPhysicsPendingJobs();
    m_ConnectedAnchor = anchor;
    UpdateFramesIfValid(kFramePositions);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    SyncPhysicsPendingJobs();
    m_AutoConfigureConnectedAnchor = value;
    UpdateFramesIfValid(kFrameRotations | kFramePositions);
}

// Turning the axis does not move the anchor, so only the rotations are rewritten.
void Joint::SetAxis(const Vector3f& axis)
{
    SyncPhysicsPendingJobs();
    m_Axis = axis;
    UpdateFramesIfValid(kFrameRotations);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    SyncPhysicsPendingJobs();
    m_SwingAxis = axis;
    UpdateFramesIfValid(kFrameRotations);
}

// The kit takes force and torque in one call, so each of the two setters sends the other's stored
// value along.
void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (IsJointValid())
        m_Joint->setBreakForce(KitForce(m_BreakForce), KitForce(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (IsJointValid())
        m_Joint->setBreakForce(KitForce(m_BreakForce), KitForce(m_BreakTorque));
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (IsJointValid())
        m_Joint->setConstraintFlag(physkit::ConstraintFlag::kCollisionEnabled, value);
}

void Joint::SetEnablePreprocessing(bool value)
{
    m_EnablePreprocessing = value;
    if (IsJointValid())
    {
        // The kit flag has the opposite sense: it is set when preprocessing is off. The response
        // threshold goes with it, zero when on and 1e-8 when off.
        m_Joint->setConstraintFlag(physkit::ConstraintFlag::kDisablePreprocessing, !value);
        m_Joint->setMinResponseThreshold(value ? 0.0f : 1e-8f);
    }
}

// One scale goes to both the inverse mass and the inverse inertia of the joint's own body; the
// connected body has its own setter.
void Joint::SetMassScale(float scale)
{
    m_MassScale = scale;
    if (IsJointValid())
    {
        m_Joint->setInvMassScale0(scale);
        m_Joint->setInvInertiaScale0(scale);
    }
}

void Joint::SetConnectedMassScale(float scale)
{
    m_ConnectedMassScale = scale;
    if (IsJointValid())
    {
        m_Joint->setInvMassScale1(scale);
        m_Joint->setInvInertiaScale1(scale);
    }
}

// Limited by the stored high limit: with high at 70, asking for 100 gives 70. To move both limits
// up, set the high one first.
void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = limit;
    m_LowTwistLimit.limit = std::min(Clamp(limit.limit, -177.0f, 177.0f), m_HighTwistLimit.limit);
    ClampCommon(m_LowTwistLimit);
    ApplyTwistLimits();
}

// The mirror case: with low at -20, asking for -50 gives -20. To move both limits down, set the
// low one first.
void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = limit;
    m_HighTwistLimit.limit = std::max(Clamp(limit.limit, -177.0f, 177.0f), m_LowTwistLimit.limit);
    ClampCommon(m_HighTwistLimit);
    ApplyTwistLimits();
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = ClampSwing(limit);
    ApplySwingLimit(1);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = ClampSwing(limit);
    ApplySwingLimit(2);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = ClampSpring(spring);
    ApplySprings();
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = ClampSpring(spring);
    ApplySprings();
}

void CharacterJoint::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}
void CharacterJoint::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}
// Remapping deals with references to other objects, so besides the base class's data only the
// connected body is visited.
void Joint::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
}
void CharacterJoint::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
void CharacterJoint::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// The abstract Joint is registered before CharacterJoint, which names it as its base.
void RegisterJointClasses()
{
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<Joint, Component>(kJointClassID, "Joint", "", "Physics", kTypeAbstract));
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<CharacterJoint, Joint>(kCharacterJointClassID, "CharacterJoint", "",
                                                                                     "Physics", kTypeConcrete));
}
