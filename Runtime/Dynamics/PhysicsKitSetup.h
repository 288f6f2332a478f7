// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide kit objects of the physics layer and their life: kit start-up and shutdown (run by the
// physics manager's class hooks), scene creation and release, the simulation filter shader, and the
// completion task that tells the main thread a step has finished. Main thread, except where noted.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/PhysicsKit/KitScene.h"
#include "Runtime/Geometry/AABB.h"

namespace physkit
{
class Foundation;
class Physics;
class Cooking;
class Material;
class ControllerManager;
} // namespace physkit

/// Tells the main thread that a kit step has finished. The manager initialises it before each step and
/// passes it to the scene's simulate as the completion task.
class CompletionTask : public physkit::LightCpuTask
{
public:
    /// Task manager of the scene, no continuation, one reference, not done.
    void Init(physkit::Scene& scene);
    void run() override { m_Done.store(1); }
    const char* getName() const override { return "Completion Task"; }
    /// Waits until run() happened, running queued engine jobs meanwhile (yielding when there is none), so the
    /// wait ends even without worker threads. Returns true. Main thread.
    bool WaitForCompletion();
    bool IsDone() const { return m_Done.load() != 0; }

private:
    std::atomic<int32_t> m_Done{0};
    physkit::Scene* m_Scene = nullptr;
};

struct PhysicsKitObjects
{
    physkit::Foundation* foundation = nullptr;
    physkit::Physics* physics = nullptr;
    physkit::Cooking* cooking = nullptr;
    physkit::Scene* scene = nullptr;
    physkit::Material* defaultMaterial = nullptr;
    physkit::ControllerManager* controllerManager = nullptr;
    bool initialized = false; // set at the end of start-up, cleared first at shutdown
};

/// The kit objects (all null before start-up and after shutdown).
PhysicsKitObjects& GetPhysicsKit();
/// True while the kit's physics object exists.
bool IsPhysicsKitLoaded();

/// Kit start-up: foundation (every error code except debug and performance warnings), physics object
/// (length 1, mass 1000, speed 10), height fields and extensions, cooking (skin width 0.025, area epsilon
/// 0.06), the start-up scene (no adaptive force, persistent contacts, sweep and prune, pairs mode 0, empty
/// bounds, one subdivision) and its controller manager. Failures are logged ("Couldn't load physics",
/// "PxInitExtensions failed!") and start-up continues.
void InitializePhysicsKit();
/// Kit shutdown: controller manager, scene, cooking, extensions, default material, physics, foundation.
void CleanupPhysicsKit();

/// Creates the scene from these settings and makes it the kit's scene (the old one must be released first):
/// gravity (0, -9.81, 0), the filter shader below, the engine's job dispatcher, solver batch 32, continuous
/// detection always, adaptive force, kinematic pairs (bit 0) and kinematic-static pairs (bit 1) of
/// contactPairsMode and persistent contacts when asked; broad-phase type 1 adds subdivisions² regions over
/// the horizontal plane of worldBounds. The controller manager is recreated when one exists; the default
/// material gets (1, 1, 0.01).
physkit::Scene* CreatePhysicsScene(bool adaptiveForce, bool usePersistentContacts, int broadphaseType, int contactPairsMode,
                                   const AABB& worldBounds, int worldSubdivisions);
/// Releases the kit's scene (waiting for a running step first).
void ReleasePhysicsScene();

/// Layer question of the filter shader: true when layers a and b do not collide. Installed by the physics
/// manager (its layer collision matrix); without one every layer collides.
using PhysicsLayerIgnoreQuery = bool (*)(int layerA, int layerB);
/// Collider question of the filter shader: true when the two colliders (the pointers in filter words 1 and
/// 3) ignore each other. Installed by the colliders' code; without one no pair is ignored.
using PhysicsColliderIgnoreQuery = bool (*)(const void* colliderA, const void* colliderB);
void SetPhysicsFilterQueries(PhysicsLayerIgnoreQuery layers, PhysicsColliderIgnoreQuery colliders);
/// Each question on its own (the manager installs the layers, the colliders' class the collider question).
void SetPhysicsLayerIgnoreQuery(PhysicsLayerIgnoreQuery layers);
void SetPhysicsColliderIgnoreQuery(PhysicsColliderIgnoreQuery colliders);
void GetPhysicsFilterQueries(PhysicsLayerIgnoreQuery& layers, PhysicsColliderIgnoreQuery& colliders);

/// The simulation filter shader. Filter data: word 0 = layer (bits 0-7) | requested report flags << 8;
/// words 1 and 3 = low and high half of the owning collider's address; word 2 = 0x10 collisions off,
/// 0x20 mesh geometry, and the continuous-detection bits. Called on the kit's step thread.
physkit::FilterResult PhysicsSimulationFilterShader(uint32_t attributes0, const physkit::FilterData& data0, uint32_t attributes1,
                                                    const physkit::FilterData& data1, uint32_t& pairFlags, void* userData);
