// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The six-degree-of-freedom joint: each linear axis and the twist and two swing rotations of frame 1
// relative to frame 0 are locked, limited or free. Twist turns about frame 0's x axis; swing 1 about y,
// swing 2 about z. A joint breaks when the force or torque it needed in a step exceeds its break values.
#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/KitTypes.h"

namespace physkit
{
class RigidActor;
struct JointData;

enum class D6Axis : uint32_t
{
    kX = 0,
    kY = 1,
    kZ = 2,
    kTwist = 3,
    kSwing1 = 4,
    kSwing2 = 5,
};

enum class D6Motion : uint32_t
{
    kLocked = 0,
    kLimited = 1,
    kFree = 2,
};

/// Common limit settings: bounce at the limit, the distance inside the limit where it starts acting, and
/// a spring (stiffness > 0 makes the limit soft).
struct JointLimitParameters
{
    float restitution = 0.0f;
    float contactDistance = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    bool isValid() const
    {
        return std::isfinite(restitution) && restitution >= 0.0f && restitution <= 1.0f && std::isfinite(contactDistance) &&
               contactDistance >= 0.0f && std::isfinite(stiffness) && stiffness >= 0.0f && std::isfinite(damping) &&
               damping >= 0.0f;
    }
};

/// Twist range [lower, upper] in radians, within (-π, π).
struct JointAngularLimitPair : JointLimitParameters
{
    float upper = 0.0f, lower = 0.0f;
    JointAngularLimitPair() = default;
    JointAngularLimitPair(float lowerLimit, float upperLimit, float contact = 0.0f) : upper(upperLimit), lower(lowerLimit)
    {
        contactDistance = contact;
    }
    bool isValid() const
    {
        return JointLimitParameters::isValid() && std::isfinite(lower) && std::isfinite(upper) && lower <= upper &&
               lower > -3.1416f && upper < 3.1416f;
    }
};

/// Swing cone half angles in radians: yAngle about y (swing 1), zAngle about z (swing 2), each in (0, π).
struct JointLimitCone : JointLimitParameters
{
    float yAngle = 1.5707964f, zAngle = 1.5707964f;
    JointLimitCone() = default;
    JointLimitCone(float y, float z, float contact = 0.0f) : yAngle(y), zAngle(z) { contactDistance = contact; }
    bool isValid() const
    {
        return JointLimitParameters::isValid() && std::isfinite(yAngle) && std::isfinite(zAngle) && yAngle > 0.0f &&
               zAngle > 0.0f && yAngle < 3.1416f && zAngle < 3.1416f;
    }
};

/// Distance limit of the limited linear axes, from 0 to value.
struct JointLinearLimit : JointLimitParameters
{
    float value = 3.4028235e38f;
    bool isValid() const { return JointLimitParameters::isValid() && value >= 0.0f && !std::isnan(value); }
};

namespace ConstraintFlag
{
enum : uint32_t
{
    kBroken = 1,
    kProjectToActor0 = 2,
    kProjectToActor1 = 4,
    kProjection = kProjectToActor0 | kProjectToActor1,
    kCollisionEnabled = 8,
    kVisualization = 32,
    kDisablePreprocessing = 512,
};
}

class D6Joint
{
public:
    void setMotion(D6Axis axis, D6Motion motion);
    D6Motion getMotion(D6Axis axis) const;
    void setLinearLimit(const JointLinearLimit& limit);
    JointLinearLimit getLinearLimit() const;
    void setTwistLimit(const JointAngularLimitPair& limit);
    JointAngularLimitPair getTwistLimit() const;
    void setSwingLimit(const JointLimitCone& limit);
    JointLimitCone getSwingLimit() const;

    /// Projection settings are kept for the host (see the folder README).
    void setProjectionLinearTolerance(float tolerance);
    float getProjectionLinearTolerance() const;
    void setProjectionAngularTolerance(float tolerance);
    float getProjectionAngularTolerance() const;

    /// ConstraintFlag bits; kBroken is set by the kit only and cannot be set or cleared here.
    void setConstraintFlag(uint32_t flag, bool value);
    void setConstraintFlags(uint32_t flags);
    uint32_t getConstraintFlags() const;
    /// The joint breaks once the force (N) or torque (N m) it applied in a step exceeds these; largest
    /// float (the default) never breaks.
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const;
    /// Force and torque (about the joint anchor) applied to actor 0 in the last step, world frame.
    void getForce(Vec3& linear, Vec3& angular) const;
    void setMinResponseThreshold(float threshold);
    float getMinResponseThreshold() const;

    /// Kept for the host; the solver treats both actors at their own masses (see README).
    void setInvMassScale0(float scale);
    float getInvMassScale0() const;
    void setInvInertiaScale0(float scale);
    float getInvInertiaScale0() const;
    void setInvMassScale1(float scale);
    float getInvInertiaScale1() const;
    float getInvMassScale1() const;
    void setInvInertiaScale1(float scale);

    /// Null stands for the world. Both null, or the same actor twice, is refused.
    void setActors(RigidActor* actor0, RigidActor* actor1);
    void getActors(RigidActor*& actor0, RigidActor*& actor1) const;
    /// Frame of the joint relative to actor index 0 or 1 (to the world when that actor is null).
    void setLocalPose(uint32_t actorIndex, const Transform& pose);
    Transform getLocalPose(uint32_t actorIndex) const;

    void release();
    void* userData = nullptr;

private:
    friend struct KitAccess;
    D6Joint() = default;
    ~D6Joint() = default;
    JointData* m_Data = nullptr;
};
} // namespace physkit
