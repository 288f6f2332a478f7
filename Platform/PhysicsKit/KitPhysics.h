// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The physics object: makes scenes, actors, materials, meshes, height fields and joints, and counts shapes.
// One exists per foundation. Main thread.
#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/KitCooking.h"
#include "Platform/PhysicsKit/KitTypes.h"

namespace physkit
{
class Foundation;
class Scene;
struct SceneDesc;
class RigidDynamic;
class RigidStatic;
class RigidActor;
class Material;
class ConvexMesh;
class TriangleMesh;
class HeightField;
struct HeightFieldDesc;
class InputStream;
class D6Joint;
struct PhysicsData;

class Physics : public PhysicsInsertionCallback
{
public:
    const ToleranceScale& getTolerancesScale() const;
    Foundation& getFoundation() const;

    /// Null (error) for an invalid descriptor (no dispatcher, non-finite gravity, no filter shader).
    Scene* createScene(const SceneDesc& desc);
    uint32_t getNbScenes() const;

    /// Actors at a pose; null (error) for an invalid pose.
    RigidDynamic* createRigidDynamic(const Transform& pose);
    RigidStatic* createRigidStatic(const Transform& pose);

    /// Null (error) for negative or non-finite friction or restitution outside [0, 1].
    Material* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    uint32_t getNbMaterials() const;
    /// Materials in creation order, from startIndex; returns the number written.
    uint32_t getMaterials(Material** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;

    /// Every shape that exists, attached to an actor in a scene or not.
    uint32_t getNbShapes() const;

    /// Meshes from cooked bytes; null (error) when the bytes are not a valid cooked mesh of that kind.
    ConvexMesh* createConvexMesh(InputStream& stream);
    TriangleMesh* createTriangleMesh(InputStream& stream);
    uint32_t getNbConvexMeshes() const;
    uint32_t getNbTriangleMeshes() const;
    HeightField* createHeightField(const HeightFieldDesc& desc);
    uint32_t getNbHeightFields() const;

    /// A six-degree-of-freedom joint between actor0 and actor1 (null = the world) with its frames
    /// relative to each; every motion starts locked. Null (error) when both actors are null or equal.
    D6Joint* createD6Joint(RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1, const Transform& localFrame1);

    Physics& getPhysics() override { return *this; }
    /// Refused (error) while scenes, actors or joints exist.
    void release();

private:
    friend Physics* createPhysics(uint32_t, Foundation&, const ToleranceScale&, bool);
    friend struct KitAccess;
    Physics() = default;
    ~Physics() = default;
    PhysicsData* m_Data = nullptr;
};

/// Null (error) on a version mismatch, an invalid scale, or when a physics object exists.
Physics* createPhysics(uint32_t version, Foundation& foundation, const ToleranceScale& scale,
                       bool trackOutstandingAllocations = false);
/// Height-field support is always present; registering is accepted for hosts that ask for it.
void registerHeightFields(Physics& physics);
/// Extension start and stop (accepted; counted so a close matches an init).
bool initExtensions(Physics& physics);
void closeExtensions();
} // namespace physkit
