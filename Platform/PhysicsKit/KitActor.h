// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Actors and shapes. A rigid static never moves by simulation; a rigid dynamic is simulated or, with the
// kinematic flag, follows the targets it is given. Each actor carries shapes (geometry, material, flags,
// filter words and a pose relative to the actor). Actors and shapes belong to the Physics object that made
// them; release() destroys them. All calls are main-thread calls and must not overlap a running step
// (between Scene::simulate and Scene::fetchResults).
#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitTypes.h"

namespace physkit
{
class Scene;
class RigidActor;
class D6Joint;
struct ActorData;
struct ShapeData;

class Shape
{
public:
    /// ShapeFlag bits. Simulation together with trigger is refused (error) and nothing changes.
    void setFlags(uint32_t flags);
    void setFlag(uint32_t flag, bool value) { setFlags(withFlag(getFlags(), flag, value)); }
    uint32_t getFlags() const;

    /// Setting the simulation filter data (even to the same words) makes the scene filter this shape's
    /// pairs again before the next step.
    void setSimulationFilterData(const FilterData& data);
    FilterData getSimulationFilterData() const;
    void setQueryFilterData(const FilterData& data);
    FilterData getQueryFilterData() const;

    /// Distances kept for the host. The contact offset also bounds the separation at which a pair counts
    /// as touching for contact reports (sum of both shapes' offsets). Non-finite or (rest ≥ contact)
    /// values are refused.
    void setRestOffset(float offset);
    float getRestOffset() const;
    void setContactOffset(float offset);
    float getContactOffset() const;

    /// Pose relative to the owning actor; an invalid pose is refused.
    void setLocalPose(const Transform& pose);
    Transform getLocalPose() const;

    GeometryType getGeometryType() const;
    GeometryHolder getGeometry() const;
    /// Replaces the geometry with one of the same type; a different type or invalid values are refused.
    /// Mass is not recomputed (RigidBodyExt::setMassAndUpdateInertia does that).
    void setGeometry(const Geometry& geometry);
    bool getBoxGeometry(BoxGeometry& out) const;
    bool getSphereGeometry(SphereGeometry& out) const;
    bool getCapsuleGeometry(CapsuleGeometry& out) const;
    bool getConvexMeshGeometry(ConvexMeshGeometry& out) const;
    bool getTriangleMeshGeometry(TriangleMeshGeometry& out) const;
    bool getHeightFieldGeometry(HeightFieldGeometry& out) const;

    /// The first material is the one contacts use. Null entries or a count of 0 are refused.
    void setMaterials(Material* const* materials, uint16_t count);
    uint16_t getNbMaterials() const;
    uint32_t getMaterials(Material** buffer, uint32_t bufferSize) const;

    /// The actor the shape is attached to (never null while the shape exists).
    RigidActor* getActor() const;
    void* userData = nullptr;

private:
    friend struct KitAccess;
    Shape() = default;
    ~Shape() = default;
    ShapeData* m_Data = nullptr;
};

class Actor
{
public:
    ActorType getType() const;
    bool is(ActorType type) const { return getType() == type; }
    /// The scene holding the actor, or null.
    Scene* getScene() const;
    /// ActorFlag bits: gravity and sleep notifications apply to dynamics; visualization is kept.
    void setActorFlag(uint32_t flag, bool value);
    uint32_t getActorFlags() const;
    /// World bounds of all shapes (inflated by inflation around their centre), without any margin.
    Bounds3 getWorldBounds(float inflation = 1.0f) const;
    /// Removes the actor from its scene (bodies touching it wake), detaches its joints and destroys it
    /// with its shapes.
    void release();
    void* userData = nullptr;

protected:
    friend struct KitAccess;
    Actor() = default;
    ~Actor() = default;
    ActorData* m_Data = nullptr;
};

class RigidActor : public Actor
{
public:
    /// Pose of the actor frame. An invalid pose is refused (error) and the old pose stays. Dynamic
    /// actors in a scene wake when autowake is set.
    void setGlobalPose(const Transform& pose, bool autowake = true);
    Transform getGlobalPose() const;

    /// Creates a shape on this actor; null (error) for an invalid geometry, no material, a simulation
    /// trigger, or a triangle mesh / height field as simulation shape of a non-kinematic dynamic.
    Shape* createShape(const Geometry& geometry, const Material& material,
                       uint32_t flags = ShapeFlag::kSimulationShape | ShapeFlag::kSceneQueryShape | ShapeFlag::kVisualization);
    Shape* createShape(const Geometry& geometry, Material* const* materials, uint16_t count, uint32_t flags);
    /// Detaches and destroys the shape; pairs it touched end (reported with the removed-shape flag).
    void detachShape(Shape& shape, bool wakeOnLostTouch = true);
    uint32_t getNbShapes() const;
    /// Copies up to bufferSize shapes starting at startIndex; returns the number written.
    uint32_t getShapes(Shape** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;
    uint32_t getNbConstraints() const;

protected:
    RigidActor() = default;
    ~RigidActor() = default;
};

class RigidStatic : public RigidActor
{
private:
    friend struct KitAccess;
    RigidStatic() = default;
    ~RigidStatic() = default;
};

class RigidBody : public RigidActor
{
public:
    /// Mass of the body; zero, negative or non-finite values are refused.
    void setMass(float mass);
    float getMass() const;
    float getInvMass() const;
    /// Principal moments of inertia in the mass frame; a component of 0 means infinite inertia about
    /// that axis. Negative or non-finite values are refused.
    void setMassSpaceInertiaTensor(const Vec3& m);
    Vec3 getMassSpaceInertiaTensor() const;
    /// Centre of mass and principal axes relative to the actor frame.
    void setCMassLocalPose(const Transform& pose);
    Transform getCMassLocalPose() const;

    void setLinearVelocity(const Vec3& v, bool autowake = true);
    Vec3 getLinearVelocity() const;
    void setAngularVelocity(const Vec3& w, bool autowake = true);
    Vec3 getAngularVelocity() const;

    /// ForceMode decides how the vector applies (see KitTypes.h). Ignored (error) on a kinematic body or
    /// outside a scene; non-finite vectors are refused.
    void addForce(const Vec3& force, ForceMode mode = ForceMode::kForce, bool autowake = true);
    void addTorque(const Vec3& torque, ForceMode mode = ForceMode::kForce, bool autowake = true);
    void clearForce(ForceMode mode = ForceMode::kForce);
    void clearTorque(ForceMode mode = ForceMode::kForce);

    /// RigidBodyFlag bits (kinematic, continuous collision detection).
    void setRigidBodyFlag(uint32_t flag, bool value);
    uint32_t getRigidBodyFlags() const;

protected:
    RigidBody() = default;
    ~RigidBody() = default;
};

class RigidDynamic : public RigidBody
{
public:
    /// Kinematic bodies only, in a scene: the body moves to the target during the next step (with the
    /// velocity that takes it there) and the target is then consumed.
    void setKinematicTarget(const Transform& target);
    bool getKinematicTarget(Transform& target) const;

    /// Linear and angular damping: each step multiplies the velocity by max(0, 1 - damping × dt).
    void setLinearDamping(float damping);
    float getLinearDamping() const;
    void setAngularDamping(float damping);
    float getAngularDamping() const;
    /// The angular speed is clamped to this after every step (default 7 rad/s).
    void setMaxAngularVelocity(float maxAngularVelocity);
    float getMaxAngularVelocity() const;
    /// Upper bound of the speed at which penetration is resolved (see the folder README).
    void setMaxDepenetrationVelocity(float maxVelocity);
    float getMaxDepenetrationVelocity() const;

    /// Mass-normalized kinetic energy below which the body may fall asleep (default 0.005).
    void setSleepThreshold(float threshold);
    float getSleepThreshold() const;
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();

    /// Position iterations 1..255 and velocity iterations 1..255; other values are refused.
    void setSolverIterationCounts(uint32_t minPositionIters, uint32_t minVelocityIters = 1);
    void getSolverIterationCounts(uint32_t& minPositionIters, uint32_t& minVelocityIters) const;

private:
    friend struct KitAccess;
    RigidDynamic() = default;
    ~RigidDynamic() = default;
};

/// Helpers over rigid bodies.
struct RigidBodyExt
{
    /// Sets the mass and derives centre of mass, principal inertia and its rotation from the body's shapes
    /// as uniform solids (box, sphere, capsule, convex mesh). Trigger shapes never count; shapes without
    /// the simulation flag count only with includeNonSimShapes. massLocalPose, when given, fixes the centre
    /// of mass. Without any counted shape: false, and mass, unit inertia and a zero centre are set.
    static bool setMassAndUpdateInertia(RigidBody& body, float mass, const Vec3* massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);
    /// A force (in the given mode) at a world position: the force plus the torque it makes about the
    /// centre of mass.
    static void addForceAtPos(RigidBody& body, const Vec3& force, const Vec3& pos, ForceMode mode = ForceMode::kForce,
                              bool wakeup = true);
};
} // namespace physkit
