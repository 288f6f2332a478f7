// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Rigid bodies: mass properties, velocities, forces, kinematic targets, damping, sleep and the mass helpers.
#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
void RigidBody::setMass(float mass)
{
    ActorData& a = *dynamicData(this);
    // The finite test also refuses NaN. Zero is refused because getInvMass() divides by the stored
    // mass.
    if (!std::isfinite(mass) || mass <= 0.0f)
        return (void)KIT_INVALID("RigidBody::setMass: %g is not a finite mass > 0", mass);
    a.mass = mass;
    applyBodyMass(a);
}

float RigidBody::getMass() const
{
    return dynamicData(this)->mass;
}
float RigidBody::getInvMass() const
{
    // Worked out from the stored mass, not read from Bullet's body: a mass of 4 gives 0.25,
    // whatever inverse mass the solver holds.
    return 1.0f / dynamicData(this)->mass;
}

// The three values are the moments about the axes of the centre-of-mass frame, so their meaning
// depends on the rotation set by setCMassLocalPose(). Zero is accepted on an axis.
void RigidBody::setMassSpaceInertiaTensor(const Vec3& m)
{
    ActorData& a = *dynamicData(this);
    if (!m.isFinite() || m.x < 0.0f || m.y < 0.0f || m.z < 0.0f)
        return (void)KIT_INVALID("RigidBody::setMassSpaceInertiaTensor: (%g, %g, %g) must be finite and >= 0", m.x, m.y, m.z);
    a.inertia = m;
    applyBodyMass(a);
}

Vec3 RigidBody::getMassSpaceInertiaTensor() const
{
    return dynamicData(this)->inertia;
}

void RigidBody::setCMassLocalPose(const Transform& pose)
{
    ActorData& a = *dynamicData(this);
    if (!pose.isValid())
        return (void)KIT_INVALID("RigidBody::setCMassLocalPose: invalid pose");
    // Taken while the old centre of mass is still stored, so the actor keeps its place and only
    // the centre moves within it.
    const Transform actorPose = a.getPose();
    a.cmassLocal = pose;
    // Bullet's body sits at the centre of mass, not at the actor's origin. An unrotated actor at
    // (10, 0, 0) with a centre at (0, 1, 0) puts the body at (10, 1, 0).
    const btTransform com = toBt(actorPose * pose);
    a.body->setWorldTransform(com);
    // Bullet keeps a second transform for interpolation; left alone, it would still hold the old
    // centre.
    a.body->setInterpolationWorldTransform(com);
    // Bullet places shapes and joint frames relative to the body's transform, so both must be
    // worked out again for the new centre.
    rebuildBodyShape(a);
    for (JointData* j : a.joints)
        j->applyFrames();
}

Transform RigidBody::getCMassLocalPose() const
{
    return dynamicData(this)->cmassLocal;
}

void RigidBody::setLinearVelocity(const Vec3& v, bool autowake)
{
    ActorData& a = *dynamicData(this);
    if (!v.isFinite())
        return (void)KIT_INVALID("RigidBody::setLinearVelocity: the velocity is not finite");
    if (a.isKinematic())
        return (void)KIT_BADOP("RigidBody::setLinearVelocity: not on a kinematic body");
    a.body->setLinearVelocity(toBt(v));
    // A body outside a scene takes the velocity without being activated. With autowake false a
    // sleeping body takes it too, but stays asleep.
    if (autowake && a.scene)
        a.body->activate(true);
}

Vec3 RigidBody::getLinearVelocity() const
{
    return fromBt(dynamicData(this)->body->getLinearVelocity());
}

void RigidBody::setAngularVelocity(const Vec3& w, bool autowake)
{
    ActorData& a = *dynamicData(this);
    if (!w.isFinite())
        return (void)KIT_INVALID("RigidBody::setAngularVelocity: the velocity is not finite");
    if (a.isKinematic())
        return (void)KIT_BADOP("RigidBody::setAngularVelocity: not on a kinematic body");
    a.body->setAngularVelocity(toBt(w));
    if (autowake && a.scene)
        a.body->activate(true);
}

Vec3 RigidBody::getAngularVelocity() const
{
    return fromBt(dynamicData(this)->body->getAngularVelocity());
}

namespace
{
// Shared gate of addForce() and addTorque(). It reports the reason itself, with `what` as the
// method's name, so the caller just returns. The scene is tested before the kinematic flag, so a
// kinematic body outside a scene is reported as not in a scene.
bool forceAllowed(const ActorData& a, const Vec3& v, const char* what)
{
    if (!v.isFinite())
    {
        KIT_INVALID("RigidBody::%s: the vector is not finite", what);
        return false;
    }
    if (!a.scene)
    {
        KIT_BADOP("RigidBody::%s: the body is not in a scene", what);
        return false;
    }
    if (a.isKinematic())
    {
        KIT_BADOP("RigidBody::%s: not on a kinematic body", what);
        return false;
    }
    return true;
}

// A finite force can still be too large for the body: refused when the velocity it gives (at once, or per second
// of the step for forces) would not be finite, or its square would not be (Bullet squares speeds for sleeping,
// continuous detection and bounds), so the body never holds a velocity it cannot move with.
bool isFiniteSpeed(const btVector3& v)
{
    // In single precision a speed of 1e20 is finite but its square, 1e40, is beyond the largest
    // float, about 3.4e38, and is refused.
    return std::isfinite(v.length2());
}

// Predicts the velocity with the same factors addForce() uses, without changing the body. Keep the
// cases of the two methods in step. With mass 2, speed 3 and a force of 10 along the motion,
// kForce tests 3 + 10 * 0.5 = 8.
bool linearResultFinite(const ActorData& a, const Vec3& force, ForceMode mode)
{
    const btRigidBody& body = *a.body;
    const btVector3 f = toBt(force);
    switch (mode)
    {
    case ForceMode::kForce:
    {
        // The force is judged together with those already gathered: two forces of 3e38 are each
        // finite, but their sum overflows a float.
        const btVector3 total = body.getTotalForce() + f;
        return isFiniteBt(total) && isFiniteSpeed(body.getLinearVelocity() + total * body.getInvMass());
    }
    case ForceMode::kAcceleration:
    {
        // An acceleration joins the same total as a force, so it is first turned into one by the
        // mass.
        const btVector3 total = body.getTotalForce() + f * a.mass;
        return isFiniteBt(total) && isFiniteSpeed(body.getLinearVelocity() + total * body.getInvMass());
    }
    case ForceMode::kImpulse:
        // The linear factor is included because Bullet's applyCentralImpulse() multiplies by it:
        // an impulse along a locked axis adds no speed.
        return isFiniteSpeed(body.getLinearVelocity() + f * body.getLinearFactor() * body.getInvMass());
    case ForceMode::kVelocityChange:
        return isFiniteSpeed(body.getLinearVelocity() + f);
    }
    return true;
}

bool angularResultFinite(const ActorData& a, const Vec3& torque, ForceMode mode)
{
    const btRigidBody& body = *a.body;
    const btVector3 t = toBt(torque);
    // The tensor is in world space, like the torque and the angular velocity, so no change of axes
    // is needed.
    const btMatrix3x3& inverseInertia = body.getInvInertiaTensorWorld();
    switch (mode)
    {
    case ForceMode::kForce:
    {
        const btVector3 total = body.getTotalTorque() + t;
        return isFiniteBt(total) && isFiniteSpeed(body.getAngularVelocity() + inverseInertia * total);
    }
    case ForceMode::kAcceleration:
        return isFiniteBt(toBt(a.pendingAngularAcceleration + torque)) && isFiniteSpeed(body.getAngularVelocity() + t);
    case ForceMode::kImpulse:
        // The tensor is applied first and the angular factor then scales each component, in the
        // order Bullet's applyTorqueImpulse() uses.
        return isFiniteSpeed(body.getAngularVelocity() + inverseInertia * t * body.getAngularFactor());
    case ForceMode::kVelocityChange:
        return isFiniteSpeed(body.getAngularVelocity() + t);
    }
    return true;
}
} // namespace

void RigidBody::addForce(const Vec3& force, ForceMode mode, bool autowake)
{
    ActorData& a = *dynamicData(this);
    if (!forceAllowed(a, force, "addForce"))
        return;
    // Tested before the body is touched, so a refused force neither changes nor wakes it.
    if (!linearResultFinite(a, force, mode))
        return (void)KIT_INVALID("RigidBody::addForce: the force would make the body's velocity non-finite");
    switch (mode)
    {
    case ForceMode::kForce:
        // Forces and accelerations are gathered by Bullet and act over the step, while the impulse
        // and velocity-change cases alter the velocity at once.
        a.body->applyCentralForce(toBt(force));
        break;
    case ForceMode::kAcceleration:
        // Multiplying by the mass makes the result independent of it: an acceleration of 2.5 on a
        // mass of 4 becomes a force of 10, which Bullet divides by 4 again.
        a.body->applyCentralForce(toBt(force * a.mass));
        break;
    case ForceMode::kImpulse:
        a.body->applyCentralImpulse(toBt(force));
        break;
    case ForceMode::kVelocityChange:
        a.body->setLinearVelocity(a.body->getLinearVelocity() + toBt(force));
        break;
    }
    if (autowake)
        a.body->activate(true);
}

void RigidBody::addTorque(const Vec3& torque, ForceMode mode, bool autowake)
{
    ActorData& a = *dynamicData(this);
    if (!forceAllowed(a, torque, "addTorque"))
        return;
    if (!angularResultFinite(a, torque, mode))
        return (void)KIT_INVALID("RigidBody::addTorque: the torque would make the body's angular velocity non-finite");
    switch (mode)
    {
    case ForceMode::kForce:
        a.body->applyTorque(toBt(torque));
        break;
    case ForceMode::kAcceleration:
        // Kept in the actor, apart from Bullet's total torque, which is why clearTorque() can drop
        // one and leave the other.
        a.pendingAngularAcceleration = a.pendingAngularAcceleration + torque;
        break;
    case ForceMode::kImpulse:
        a.body->applyTorqueImpulse(toBt(torque));
        break;
    case ForceMode::kVelocityChange:
        a.body->setAngularVelocity(a.body->getAngularVelocity() + toBt(torque));
        break;
    }
    if (autowake)
        a.body->activate(true);
}

void RigidBody::clearForce(ForceMode mode)
{
    ActorData& a = *dynamicData(this);
    // Adds the opposite of the gathered total. Forces and accelerations share that total, so
    // clearing either mode clears both. The other two modes leave nothing to clear, having changed
    // the velocity already.
    if (mode == ForceMode::kForce || mode == ForceMode::kAcceleration)
        a.body->applyCentralForce(-a.body->getTotalForce());
}

void RigidBody::clearTorque(ForceMode mode)
{
    ActorData& a = *dynamicData(this);
    if (mode == ForceMode::kForce)
        a.body->applyTorque(-a.body->getTotalTorque());
    else if (mode == ForceMode::kAcceleration)
        a.pendingAngularAcceleration = Vec3();
}

void RigidBody::setRigidBodyFlag(uint32_t flag, bool value)
{
    ActorData& a = *dynamicData(this);
    if (flag == RigidBodyFlag::kKinematic)
    {
        // Setting the value it already has must do nothing, or it would wipe the velocities or the
        // target and restart the sleep timer.
        if (a.isKinematic() == value)
            return;
        // Checked before anything changes, so a refused call leaves the body fully kinematic. Mesh
        // shapes that are not simulated do not stand in the way.
        if (!value)
            for (ShapeData* s : a.shapes)
                if (s->isSimulation() && isMeshLike(s->geometry.type))
                    return (void)KIT_BADOP(
                        "RigidBody::setRigidBodyFlag: a body with simulated triangle meshes must stay kinematic");
        // The flag is written first because applyBodyMass() is given only the actor and has to
        // find the new state there.
        a.bodyFlags = withFlag(a.bodyFlags, flag, value);
        applyBodyMass(a);
        if (value)
        {
            // Kinematic bodies refuse velocities from the setters, so whatever the body had as a
            // dynamic one is cleared here.
            a.body->setLinearVelocity(btVector3(0, 0, 0));
            a.body->setAngularVelocity(btVector3(0, 0, 0));
            // In this state Bullet does not put the body to sleep.
            a.body->forceActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            // A target from the kinematic time no longer applies, and getKinematicTarget() returns
            // false from here on.
            a.hasTarget = false;
            // Bullet's setActivationState() does not leave DISABLE_DEACTIVATION, so the state has
            // to be forced.
            a.body->forceActivationState(ACTIVE_TAG);
            a.body->setDeactivationTime(0.0f);
            // Bullet's setGravity() turns the acceleration into a force with the body's current
            // mass, so this must come after applyBodyMass().
            if (a.scene && !(a.actorFlags & ActorFlag::kDisableGravity))
                a.body->setGravity(a.scene->world->getGravity());
        }
        bumpGenerations(a);
        return;
    }
    a.bodyFlags = withFlag(a.bodyFlags, flag, value);
    // The other flags are only stored; this one also needs Bullet's continuous detection settings
    // brought up to date.
    if (flag == RigidBodyFlag::kEnableCCD)
        updateCcd(a);
}

uint32_t RigidBody::getRigidBodyFlags() const
{
    return dynamicData(this)->bodyFlags;
}

// ---- Rigid dynamic -----------------------------------------------------------------------------------------

void RigidDynamic::setKinematicTarget(const Transform& target)
{
    ActorData& a = *m_Data;
    if (!target.isValid())
        return (void)KIT_INVALID("RigidDynamic::setKinematicTarget: invalid pose");
    // Unlike wakeUp() and putToSleep(), which quietly do nothing for a body in the wrong state,
    // this reports the misuse.
    if (!a.isKinematic() || !a.scene)
        return (void)KIT_BADOP("RigidDynamic::setKinematicTarget: the body must be kinematic and in a scene");
    a.hasTarget = true;
    a.pose = target;
}

bool RigidDynamic::getKinematicTarget(Transform& target) const
{
    // Without a target the caller's transform is left as it was.
    if (!m_Data->hasTarget)
        return false;
    target = m_Data->target();
    return true;
}

namespace
{
bool validNonNegative(float v)
{
    // Refuses NaN and the infinities as well as negative values. Zero passes, so damping can be
    // turned off.
    return std::isfinite(v) && v >= 0.0f;
}
} // namespace

void RigidDynamic::setLinearDamping(float damping)
{
    if (!validNonNegative(damping))
        return (void)KIT_INVALID("RigidDynamic::setLinearDamping: %g is not finite and >= 0", damping);
    // Only the actor's record changes here; Bullet's own damping is not set by this call.
    m_Data->linearDamping = damping;
}

float RigidDynamic::getLinearDamping() const
{
    return m_Data->linearDamping;
}

void RigidDynamic::setAngularDamping(float damping)
{
    if (!validNonNegative(damping))
        return (void)KIT_INVALID("RigidDynamic::setAngularDamping: %g is not finite and >= 0", damping);
    m_Data->angularDamping = damping;
}

float RigidDynamic::getAngularDamping() const
{
    return m_Data->angularDamping;
}

void RigidDynamic::setMaxAngularVelocity(float maxAngularVelocity)
{
    if (!validNonNegative(maxAngularVelocity))
        return (void)KIT_INVALID("RigidDynamic::setMaxAngularVelocity: %g is not finite and >= 0", maxAngularVelocity);
    m_Data->maxAngularVelocity = maxAngularVelocity;
}

float RigidDynamic::getMaxAngularVelocity() const
{
    return m_Data->maxAngularVelocity;
}

void RigidDynamic::setMaxDepenetrationVelocity(float maxVelocity)
{
    // Stricter than the damping and angular speed limits: zero is refused too.
    if (!std::isfinite(maxVelocity) || maxVelocity <= 0.0f)
        return (void)KIT_INVALID("RigidDynamic::setMaxDepenetrationVelocity: %g is not finite and > 0", maxVelocity);
    m_Data->maxDepenetrationVelocity = maxVelocity;
}

float RigidDynamic::getMaxDepenetrationVelocity() const
{
    return m_Data->maxDepenetrationVelocity;
}

void RigidDynamic::setSleepThreshold(float threshold)
{
    if (!validNonNegative(threshold))
        return (void)KIT_INVALID("RigidDynamic::setSleepThreshold: %g is not finite and >= 0", threshold);
    m_Data->sleepThreshold = threshold;
    // Unlike the damping values, the threshold is applied right after being stored.
    applySleepThreshold(*m_Data);
}

float RigidDynamic::getSleepThreshold() const
{
    return m_Data->sleepThreshold;
}
bool RigidDynamic::isSleeping() const
{
    // Only a body Bullet has put to sleep counts. One that is merely waiting to sleep, or is kept
    // from sleeping because it is kinematic, reads as awake.
    return m_Data->body->getActivationState() == ISLAND_SLEEPING;
}

void RigidDynamic::wakeUp()
{
    ActorData& a = *m_Data;
    if (!a.scene || a.isKinematic())
        return;
    a.body->activate(true);
}

void RigidDynamic::putToSleep()
{
    ActorData& a = *m_Data;
    if (!a.scene || a.isKinematic())
        return;
    // The motion and the gathered forces are cleared first, so the body does not carry on with
    // them when something wakes it.
    a.body->setLinearVelocity(btVector3(0, 0, 0));
    a.body->setAngularVelocity(btVector3(0, 0, 0));
    a.body->clearForces();
    a.body->setActivationState(ISLAND_SLEEPING);
}

void RigidDynamic::setSolverIterationCounts(uint32_t minPositionIters, uint32_t minVelocityIters)
{
    // Both counts are checked before either is stored, so a refused call never changes just one of
    // them.
    if (minPositionIters < 1 || minPositionIters > 255 || minVelocityIters < 1 || minVelocityIters > 255)
        return (void)KIT_INVALID("RigidDynamic::setSolverIterationCounts: (%u, %u) must both be in 1..255", minPositionIters,
                                 minVelocityIters);
    m_Data->positionIterations = minPositionIters;
    m_Data->velocityIterations = minVelocityIters;
}

void RigidDynamic::getSolverIterationCounts(uint32_t& minPositionIters, uint32_t& minVelocityIters) const
{
    minPositionIters = m_Data->positionIterations;
    minVelocityIters = m_Data->velocityIterations;
}

// ---- Rigid body helpers ------------------------------------------------------------------------------------

bool RigidBodyExt::setMassAndUpdateInertia(RigidBody& body, float mass, const Vec3* massLocalPose, bool includeNonSimShapes)
{
    ActorData& a = *dynamicData(&body);
    if (!std::isfinite(mass) || mass <= 0.0f)
    {
        KIT_INVALID("RigidBodyExt::setMassAndUpdateInertia: %g is not a finite mass > 0", mass);
        return false;
    }
    if (massLocalPose && !massLocalPose->isFinite())
    {
        KIT_INVALID("RigidBodyExt::setMassAndUpdateInertia: the centre of mass is not finite");
        return false;
    }
    // One shape's share, in the actor's axes: its volume, its centre and its inertia about that
    // centre. The inertia is for a density of 1 until the real density is known, after the loop.
    struct Part
    {
        float volume;
        btVector3 centre;
        btMatrix3x3 inertia;
    };
    std::vector<Part> parts;
    float totalVolume = 0.0f;
    btVector3 moment(0, 0, 0);
    for (ShapeData* s : a.shapes)
    {
        // Triggers are left out even when includeNonSimShapes is true.
        if (s->isTrigger() || (!s->isSimulation() && !includeNonSimShapes))
            continue;
        Part part;
        Vec3 centre;
        // A shape without mass properties is skipped and adds neither volume nor inertia.
        if (!computeMassProperties(s->geometry, part.volume, centre, part.inertia))
            continue;
        const btMatrix3x3 r(toBt(s->localPose.q));
        // Turns the tensor from the shape's axes to the actor's. A box with moments (1, 2, 3)
        // rotated by 90 degrees about z gets (2, 1, 3).
        part.inertia = r * part.inertia * r.transpose();
        part.centre = toBt(s->localPose.transform(centre));
        totalVolume += part.volume;
        // Weights each centre by volume: a volume of 1 at x = 0 and one of 3 at x = 4 give 12, and
        // 12 / 4 puts the common centre at x = 3.
        moment += part.centre * part.volume;
        parts.push_back(part);
    }
    a.mass = mass;
    // The negated test also catches a NaN volume. The mass is still applied on this path, with a
    // unit inertia and the centre at the actor's origin; false tells the caller that the shapes
    // gave no result.
    if (parts.empty() || !(totalVolume > 0.0f))
    {
        a.inertia = Vec3(1, 1, 1);
        body.setCMassLocalPose(Transform(Vec3(), a.cmassLocal.q));
        applyBodyMass(a);
        return false;
    }
    // A centre given by the caller replaces the computed one, and the inertia below is then taken
    // about that point.
    const btVector3 com = massLocalPose ? toBt(*massLocalPose) : moment / totalVolume;
    btMatrix3x3 total(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& p : parts)
    {
        const btVector3 d = p.centre - com;
        // Parallel axis theorem, moving a part's inertia from its own centre to the common one.
        // For d = (2, 0, 0) the diagonal is (0, 4, 4); a volume of 3 makes it (0, 12, 12).
        const btMatrix3x3 shift(d.dot(d) - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(),
                                d.dot(d) - d.y() * d.y(), -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(),
                                d.dot(d) - d.z() * d.z());
        total = total + p.inertia + shift.scaled(btVector3(p.volume, p.volume, p.volume));
    }
    // One density for all shapes, so that their masses add up to the one asked for: a mass of 10
    // over a volume of 4 gives 2.5.
    const float density = mass / totalVolume;
    // Taken before the loop scales the tensor in place, which is why the comparison there
    // multiplies it by the density.
    const float trace = total[0][0] + total[1][1] + total[2][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            total[i][j] *= density;
            if (i != j && std::fabs(total[i][j]) <= 1e-6f * trace * density)
                total[i][j] = 0.0f; // rounding of rotated shapes, not a real product of inertia
        }
    btMatrix3x3 rotation;
    // Leaves the principal moments on the diagonal of `total` and their axes in `rotation`.
    // Bullet's method is iterative; it stops at the tolerance or after 32 steps.
    total.diagonalize(rotation, 1e-6f, 32);
    a.inertia = Vec3(total[0][0], total[1][1], total[2][2]);
    btQuaternion q;
    rotation.getRotation(q);
    // The moments hold only in the axes just found, so the frame's rotation must be stored along
    // with them. The quaternion is normalised because the conversion from a matrix rounds.
    body.setCMassLocalPose(Transform(fromBt(com), fromBt(q.normalized())));
    // Comes last, once mass, inertia and frame are all stored.
    applyBodyMass(a);
    return true;
}

void RigidBodyExt::addForceAtPos(RigidBody& body, const Vec3& force, const Vec3& pos, ForceMode mode, bool wakeup)
{
    ActorData& a = *dynamicData(&body);
    if (!pos.isFinite())
        return (void)KIT_INVALID("RigidBodyExt::addForceAtPos: the position is not finite");
    // The origin of Bullet's body is the centre of mass in world space, so `pos` and `force` must
    // be in world space too.
    const Vec3 com = fromBt(a.body->getWorldTransform().getOrigin());
    body.addForce(force, mode, wakeup);
    // The lever arm crossed with the force gives the turning part: a force of (3, 0, 0) applied 2
    // above the centre, at (0, 2, 0) from it, gives a torque of (0, 0, -6). A force through the
    // centre gives none.
    body.addTorque((pos - com).cross(force), mode, wakeup);
}
} // namespace physkit
