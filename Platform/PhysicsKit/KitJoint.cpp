// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The six-degree-of-freedom joint over btGeneric6DofSpring2Constraint. The Bullet constraint exists while
// the joint's actors are in one scene; it is rebuilt when the actors change. Joint feedback gives the force
// read-back, and the break test compares that force (the step's impulse over dt) with the break values.
#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
// Euler decomposition twist (x), swing 1 (y), swing 2 (z): the middle angle stays inside ±90°.
constexpr float kMaxMiddleAngle = 1.5607964f;

// The fixed body is Bullet's shared zero-mass body, so a joint to a static actor or to the world
// pulls only on the other side. A static actor's pose therefore has to enter through bulletFrame
// instead.
btRigidBody& bodyOf(ActorData* actor)
{
    if (actor && actor->isDynamic())
        return *actor->body;
    return btTypedConstraint::getFixedBody();
}

/// The joint frame in the frame Bullet uses for that side: the centre-of-mass frame of a dynamic, the
/// world for a static actor or none.
btTransform bulletFrame(ActorData* actor, const Transform& local)
{
    if (!actor)
        return toBt(local);
    // The pose is baked in at this call, because the fixed body knows nothing of the actor. The
    // frame follows a later change of that pose only when applyFrames or a new attach computes it
    // again.
    if (!actor->isDynamic())
        return toBt(actor->pose * local);
    // The local pose is given from the actor's origin, but Bullet measures from the centre of
    // mass. Without rotation, a centre of mass at (0, 1, 0) and a joint frame at (0, 3, 0) give
    // (0, 2, 0).
    return toBt(actor->cmassLocal.getInverse() * local);
}

void softLimit(btGeneric6DofSpring2Constraint* c, int axis, const JointLimitParameters& p)
{
    // Both values are written on every call, so an axis that was soft returns to a hard limit once
    // its stiffness is set back to 0.
    float erp = kJointLimitErp, cfm = 0.0f;
    if (p.stiffness > 0.0f)
    {
        // Spring k and damper c as error reduction and softness at a 60 Hz step.
        const float h = 1.0f / 60.0f;
        // Positive stiffness keeps this above zero even without damping. Stiffness 600 and damping
        // 10 give h * k = 10 and denom = 20, hence erp = 0.5 and cfm = 0.05.
        const float denom = h * p.stiffness + p.damping;
        erp = h * p.stiffness / denom;
        cfm = 1.0f / denom;
    }
    c->setParam(BT_CONSTRAINT_STOP_ERP, erp, axis);
    c->setParam(BT_CONSTRAINT_STOP_CFM, cfm, axis);
    if (axis >= 3)
        c->setBounce(axis, p.restitution);
}
} // namespace

// Swaps the frames of the live constraint without rebuilding it. With no constraint there is
// nothing to do, since attach reads localPose itself.
void JointData::applyFrames()
{
    if (constraint)
        constraint->setFrames(bulletFrame(actors[0], localPose[0]), bulletFrame(actors[1], localPose[1]));
}

// Copies the stored motions and limits to Bullet. The setters store first and then call this, so a
// change made while the joint is detached is held until attach calls it again.
void JointData::applyLimits()
{
    if (!constraint)
        return;
    for (int axis = 0; axis < 3; ++axis)
    {
        switch (motion[axis])
        {
        case D6Motion::kLocked:
            // Equal lower and upper limits hold the axis at zero offset.
            constraint->setLimit(axis, 0.0f, 0.0f);
            break;
        case D6Motion::kFree:
            // Bullet treats a lower limit above the upper one as no limit, so the order 1, -1 is
            // what frees the axis.
            constraint->setLimit(axis, 1.0f, -1.0f);
            break;
        case D6Motion::kLimited:
            // The range is symmetric and applies to each axis by itself: a value of 0.5 allows
            // -0.5 to 0.5 on every limited axis.
            constraint->setLimit(axis, -linearLimit.value, linearLimit.value);
            break;
        }
        softLimit(constraint, axis, linearLimit);
    }
    // Rows follow the angular axes 3, 4 and 5. Swing 1 is the middle Euler angle and is capped
    // just short of 90 degrees, where the decomposition degenerates; the default yAngle of
    // 1.5707964 thus reaches Bullet as 1.5607964. The stored limit is not changed.
    const float limits[3][2] = {{twistLimit.lower, twistLimit.upper},
                                {-std::min(swingLimit.yAngle, kMaxMiddleAngle), std::min(swingLimit.yAngle, kMaxMiddleAngle)},
                                {-swingLimit.zAngle, swingLimit.zAngle}};
    for (int i = 0; i < 3; ++i)
    {
        const int axis = 3 + i;
        switch (motion[axis])
        {
        case D6Motion::kLocked:
            constraint->setLimit(axis, 0.0f, 0.0f);
            break;
        case D6Motion::kFree:
            constraint->setLimit(axis, 1.0f, -1.0f);
            break;
        case D6Motion::kLimited:
            constraint->setLimit(axis, limits[i][0], limits[i][1]);
            break;
        }
        softLimit(constraint, axis, i == 0 ? static_cast<const JointLimitParameters&>(twistLimit) : swingLimit);
    }
}

// Builds the constraint once its conditions hold and otherwise returns quietly, so it can be
// called whenever an actor's state may have changed. On success constraint, scene and the entry in
// the scene's joint list are set together, and detach clears all three together.
void JointData::attach()
{
    if (constraint)
        return;
    SceneData* scene0 = actors[0] ? actors[0]->scene : nullptr;
    SceneData* scene1 = actors[1] ? actors[1]->scene : nullptr;
    // A null actor means the world and needs no scene, but a given actor that is not in a scene
    // holds the joint back.
    if ((actors[0] && !scene0) || (actors[1] && !scene1))
        return;
    SceneData* s = scene0 ? scene0 : scene1;
    if (!s || (scene0 && scene1 && scene0 != scene1))
        return;
    const bool dynamic0 = actors[0] && actors[0]->isDynamic(), dynamic1 = actors[1] && actors[1]->isDynamic();
    // With no dynamic side both bodies would be the fixed body, leaving the solver nothing to
    // move.
    if (!dynamic0 && !dynamic1)
        return;
    // RO_XYZ makes x the first, y the middle and z the last angle, which the twist and swing rows
    // in applyLimits and the cap on swing 1 depend on.
    constraint = new btGeneric6DofSpring2Constraint(bodyOf(actors[0]), bodyOf(actors[1]), bulletFrame(actors[0], localPose[0]),
                                                    bulletFrame(actors[1], localPose[1]), RO_XYZ);
    constraint->setUserConstraintPtr(this);
    // Bullet keeps this pointer and writes to it while solving, so the JointData must stay at its
    // address until detach has deleted the constraint.
    constraint->setJointFeedback(&feedback);
    constraint->enableFeedback(true);
    // A broken joint whose constraint is rebuilt stays switched off.
    constraint->setEnabled((flags & ConstraintFlag::kBroken) == 0);
    applyLimits();
    scene = s;
    // Bullet's second argument disables collision between the linked bodies, hence the inverted
    // test.
    s->world->addConstraint(constraint, (flags & ConstraintFlag::kCollisionEnabled) == 0);
    s->joints.push_back(this);
}

// Undoes attach and does nothing when no constraint exists. Motions, limits, local poses and flags
// stay in the JointData, so a later attach restores the same setup.
void JointData::detach()
{
    if (!constraint)
        return;
    // The world holds a plain pointer to the constraint, so it must be removed before the delete.
    scene->world->removeConstraint(constraint);
    scene->joints.erase(std::find(scene->joints.begin(), scene->joints.end(), this));
    delete constraint;
    constraint = nullptr;
    scene = nullptr;
}

// Needs a live constraint and feedback from a finished step. Bullet's feedback is already divided
// by the time step, which is why dt goes unused.
void JointData::readForce(float dt)
{
    // Leaving early keeps the force and torque of the breaking step readable through getForce, and
    // prevents a second break report.
    if (flags & ConstraintFlag::kBroken)
        return;
    // Force and torque on actor 0 (or, against the world, minus those on actor 1) with the torque taken
    // about the joint anchor rather than the body's centre of mass.
    const bool onA = actors[0] && actors[0]->isDynamic();
    const btRigidBody& body = onA ? constraint->getRigidBodyA() : constraint->getRigidBodyB();
    const btVector3 f = onA ? feedback.m_appliedForceBodyA : feedback.m_appliedForceBodyB;
    const btVector3 t = onA ? feedback.m_appliedTorqueBodyA : feedback.m_appliedTorqueBodyB;
    const btTransform& frame = onA ? constraint->getFrameOffsetA() : constraint->getFrameOffsetB();
    // The frame offset is relative to the centre of mass, as bulletFrame made it, so this product
    // is the anchor in world space.
    const btVector3 anchor = body.getCenterOfMassTransform() * frame.getOrigin();
    // Moves the torque from the centre of mass to the anchor. With the centre at the origin, the
    // anchor at (1, 0, 0) and a force (0, 10, 0) acting there, t is (0, 0, 10) and the cross
    // product (0, 0, -10), leaving no torque about the anchor.
    const btVector3 aboutAnchor = t + (body.getCenterOfMassPosition() - anchor).cross(f);
    const float sign = onA ? 1.0f : -1.0f;
    force = fromBt(f * sign);
    torque = fromBt(aboutAnchor * sign);
    (void)dt;
    // Each magnitude is tested alone and must exceed its value: a force of (60, 80, 0) has
    // magnitude 100 and does not break a joint with breakForce 100.
    if (force.magnitude() > breakForce || torque.magnitude() > breakTorque)
    {
        flags |= ConstraintFlag::kBroken;
        // The constraint stays in the world, only disabled, so detach still finds it in place.
        constraint->setEnabled(false);
        // A sleeping body would hang where the joint held it, so dynamic, non-kinematic bodies are
        // woken to react to the loss.
        for (ActorData* a : actors)
            if (a && a->isDynamic() && !a->isKinematic())
                a->body->activate(true);
        // The callback is not called from here; the report is only queued, and only if the scene
        // has a callback.
        if (scene->desc.simulationEventCallback)
            scene->breakReports.push_back(ConstraintInfo{joint, joint->userData});
    }
}

D6Joint* Physics::createD6Joint(RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1,
                                const Transform& localFrame1)
{
    // All checks come before the first allocation, so a refused call leaves nothing to undo.
    if ((!actor0 && !actor1) || actor0 == actor1)
    {
        KIT_INVALID("Physics::createD6Joint: needs two different actors, or one actor and the world");
        return nullptr;
    }
    if (!localFrame0.isValid() || !localFrame1.isValid())
    {
        KIT_INVALID("Physics::createD6Joint: invalid local frame");
        return nullptr;
    }
    D6Joint* joint = KitAccess::make<D6Joint>();
    JointData* d = kitNew<JointData>();
    d->joint = joint;
    d->physics = m_Data;
    d->actors[0] = actor0 ? KitAccess::data(actor0) : nullptr;
    d->actors[1] = actor1 ? KitAccess::data(actor1) : nullptr;
    d->localPose[0] = localFrame0;
    d->localPose[1] = localFrame1;
    KitAccess::setData(joint, d);
    ++m_Data->jointCount;
    // Each actor lists the joints that refer to it; setActors and release rely on finding this
    // entry when they erase it.
    for (ActorData* a : d->actors)
        if (a)
            a->joints.push_back(d);
    // May build nothing yet, for example when an actor is not in a scene. The joint is still
    // returned and keeps its settings.
    d->attach();
    return joint;
}

void D6Joint::setMotion(D6Axis axis, D6Motion motion)
{
    const uint32_t index = static_cast<uint32_t>(axis);
    // The unsigned casts make these two comparisons enough to keep the index inside the motion
    // array and the value within the enum.
    if (index > 5 || static_cast<uint32_t>(motion) > 2)
        return (void)KIT_INVALID("D6Joint::setMotion: unknown axis %u or motion %u", index, static_cast<uint32_t>(motion));
    m_Data->motion[index] = motion;
    m_Data->applyLimits();
}

D6Motion D6Joint::getMotion(D6Axis axis) const
{
    // An axis beyond the last one reads as swing 2 rather than running past the array.
    return m_Data->motion[std::min(static_cast<uint32_t>(axis), 5u)];
}

void D6Joint::setLinearLimit(const JointLinearLimit& limit)
{
    if (!limit.isValid())
        return (void)KIT_INVALID("D6Joint::setLinearLimit: invalid limit");
    m_Data->linearLimit = limit;
    m_Data->applyLimits();
}

JointLinearLimit D6Joint::getLinearLimit() const
{
    return m_Data->linearLimit;
}

void D6Joint::setTwistLimit(const JointAngularLimitPair& limit)
{
    if (!limit.isValid())
        return (void)KIT_INVALID("D6Joint::setTwistLimit: lower %g and upper %g must be finite, ordered and within (-pi, pi)",
                                 limit.lower, limit.upper);
    m_Data->twistLimit = limit;
    m_Data->applyLimits();
}

JointAngularLimitPair D6Joint::getTwistLimit() const
{
    return m_Data->twistLimit;
}

void D6Joint::setSwingLimit(const JointLimitCone& limit)
{
    if (!limit.isValid())
        return (void)KIT_INVALID("D6Joint::setSwingLimit: angles %g and %g must be within (0, pi)", limit.yAngle, limit.zAngle);
    m_Data->swingLimit = limit;
    m_Data->applyLimits();
}

JointLimitCone D6Joint::getSwingLimit() const
{
    // Returns the angles as they were set, not the capped yAngle that Bullet receives.
    return m_Data->swingLimit;
}

void D6Joint::setProjectionLinearTolerance(float tolerance)
{
    if (!std::isfinite(tolerance) || tolerance < 0.0f)
        return (void)KIT_INVALID("D6Joint::setProjectionLinearTolerance: %g is not finite and >= 0", tolerance);
    m_Data->projectionLinear = tolerance;
}

float D6Joint::getProjectionLinearTolerance() const
{
    return m_Data->projectionLinear;
}

void D6Joint::setProjectionAngularTolerance(float tolerance)
{
    if (!std::isfinite(tolerance) || tolerance < 0.0f || tolerance > 3.1415927f)
        return (void)KIT_INVALID("D6Joint::setProjectionAngularTolerance: %g is outside [0, pi]", tolerance);
    m_Data->projectionAngular = tolerance;
}

float D6Joint::getProjectionAngularTolerance() const
{
    return m_Data->projectionAngular;
}

void D6Joint::setConstraintFlags(uint32_t flags)
{
    JointData& d = *m_Data;
    // The broken bit is taken from the stored flags, never from the caller. With 9 stored (broken
    // and collision enabled), passing 0 gives 1: collision goes off and the joint stays broken.
    flags = (flags & ~ConstraintFlag::kBroken) | (d.flags & ConstraintFlag::kBroken);
    // Must be worked out before the stored flags are overwritten below.
    const bool collisionChanged = ((flags ^ d.flags) & ConstraintFlag::kCollisionEnabled) != 0;
    d.flags = flags;
    if (collisionChanged && d.constraint)
    {
        // Bullet decides about collision between the two bodies when the constraint is added.
        d.scene->world->removeConstraint(d.constraint);
        d.scene->world->addConstraint(d.constraint, (flags & ConstraintFlag::kCollisionEnabled) == 0);
    }
}

void D6Joint::setConstraintFlag(uint32_t flag, bool value)
{
    // Going through setConstraintFlags keeps the broken bit protected and re-adds the constraint
    // when the collision bit changes.
    setConstraintFlags(withFlag(m_Data->flags, flag, value));
}
uint32_t D6Joint::getConstraintFlags() const
{
    return m_Data->flags;
}

void D6Joint::setBreakForce(float force, float torque)
{
    // Infinity passes and means that the value is never exceeded; NaN is refused because every
    // comparison with it in readForce would be false. Raising the values does not mend a joint
    // that is already broken.
    if (std::isnan(force) || std::isnan(torque) || force < 0.0f || torque < 0.0f)
        return (void)KIT_INVALID("D6Joint::setBreakForce: (%g, %g) must be >= 0", force, torque);
    m_Data->breakForce = force;
    m_Data->breakTorque = torque;
}

void D6Joint::getBreakForce(float& force, float& torque) const
{
    force = m_Data->breakForce;
    torque = m_Data->breakTorque;
}

void D6Joint::getForce(Vec3& linear, Vec3& angular) const
{
    // These are the values of the last readForce that ran to its end; detaching does not reset
    // them.
    linear = m_Data->force;
    angular = m_Data->torque;
}

void D6Joint::setMinResponseThreshold(float threshold)
{
    if (!std::isfinite(threshold) || threshold < 0.0f)
        return (void)KIT_INVALID("D6Joint::setMinResponseThreshold: %g is not finite and >= 0", threshold);
    m_Data->minResponseThreshold = threshold;
}

float D6Joint::getMinResponseThreshold() const
{
    return m_Data->minResponseThreshold;
}

namespace
{
// Shared check for the four scale setters; what is the setter's name for the error text. On
// failure the setter keeps the old scale.
bool validScale(float v, const char* what)
{
    if (std::isfinite(v) && v >= 0.0f)
        return true;
    KIT_INVALID("D6Joint::%s: %g is not finite and >= 0", what, v);
    return false;
}
} // namespace

void D6Joint::setInvMassScale0(float scale)
{
    if (validScale(scale, "setInvMassScale0"))
        m_Data->invMassScale[0] = scale;
}
float D6Joint::getInvMassScale0() const
{
    return m_Data->invMassScale[0];
}
void D6Joint::setInvInertiaScale0(float scale)
{
    if (validScale(scale, "setInvInertiaScale0"))
        m_Data->invInertiaScale[0] = scale;
}
float D6Joint::getInvInertiaScale0() const
{
    return m_Data->invInertiaScale[0];
}
void D6Joint::setInvMassScale1(float scale)
{
    if (validScale(scale, "setInvMassScale1"))
        m_Data->invMassScale[1] = scale;
}
float D6Joint::getInvMassScale1() const
{
    return m_Data->invMassScale[1];
}
void D6Joint::setInvInertiaScale1(float scale)
{
    if (validScale(scale, "setInvInertiaScale1"))
        m_Data->invInertiaScale[1] = scale;
}
float D6Joint::getInvInertiaScale1() const
{
    return m_Data->invInertiaScale[1];
}

void D6Joint::setActors(RigidActor* actor0, RigidActor* actor1)
{
    JointData& d = *m_Data;
    if ((!actor0 && !actor1) || actor0 == actor1)
        return (void)KIT_INVALID("D6Joint::setActors: needs two different actors, or one actor and the world");
    // The constraint refers to the old bodies and their scene, so it has to go before the actors
    // are replaced. Limits, local poses and the broken flag carry over to the new pair.
    d.detach();
    for (ActorData* a : d.actors)
        if (a)
            a->joints.erase(std::find(a->joints.begin(), a->joints.end(), &d));
    d.actors[0] = actor0 ? KitAccess::data(actor0) : nullptr;
    d.actors[1] = actor1 ? KitAccess::data(actor1) : nullptr;
    for (ActorData* a : d.actors)
        if (a)
            a->joints.push_back(&d);
    d.attach();
}

void D6Joint::getActors(RigidActor*& actor0, RigidActor*& actor1) const
{
    actor0 = m_Data->actors[0] ? m_Data->actors[0]->rigid() : nullptr;
    actor1 = m_Data->actors[1] ? m_Data->actors[1]->rigid() : nullptr;
}

void D6Joint::setLocalPose(uint32_t actorIndex, const Transform& pose)
{
    if (actorIndex > 1 || !pose.isValid())
        return (void)KIT_INVALID("D6Joint::setLocalPose: index %u must be 0 or 1 and the pose valid", actorIndex);
    m_Data->localPose[actorIndex] = pose;
    m_Data->applyFrames();
}

Transform D6Joint::getLocalPose(uint32_t actorIndex) const
{
    // Any index above 1 reads the frame of actor 1.
    return m_Data->localPose[actorIndex > 1 ? 1 : actorIndex];
}

void D6Joint::release()
{
    JointData* d = m_Data;
    // Comes first because the Bullet constraint points to the feedback inside d, which is freed
    // below.
    d->detach();
    for (ActorData* a : d->actors)
        if (a)
        {
            a->joints.erase(std::find(a->joints.begin(), a->joints.end(), d));
            // Bodies that the joint may have been holding are woken, but only those in a scene and
            // not kinematic.
            if (a->isDynamic() && a->scene && !a->isKinematic())
                a->body->activate(true);
        }
    // The count is reached through d, so it has to drop before d is deleted.
    --d->physics->jointCount;
    kitDelete(d);
    KitAccess::destroy(this);
}
} // namespace physkit
