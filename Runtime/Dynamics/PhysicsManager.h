// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The project-wide physics manager (slot 9 of the manager table): the physics settings read from the global
// managers file, the layer collision matrix the filter shader consults, and the simulation step. The kit
// objects it drives are process-wide (PhysicsKitSetup) and live from its class initialisation to its class
// clean-up. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/DeclaredPPtr.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Collider;
class PhysicMaterial;
class Rigidbody;
namespace physkit
{
class Scene;
}
inline constexpr char kPhysicMaterialReferenceTypeName[] = "PPtr<PhysicMaterial>";
using PhysicMaterialReference = DeclaredPPtr<PhysicMaterial, kPhysicMaterialReferenceTypeName>;

// Class ID under which the manager is registered (RegisterPhysicsClasses).
inline constexpr int kPhysicsManagerClassID = 55;
inline constexpr int kPhysicsLayerCount = 32;

class PhysicsManager : public GlobalGameManager
{
public:
    static constexpr int kSerializeVersion = 7;

    explicit PhysicsManager(MemLabelId label);
    ~PhysicsManager() override;

    const Type* GetType() const override { return TypeOf<PhysicsManager>(); }
    /// Empties the interpolation list, the depth lists and the pending warnings (the bodies forget that they
    /// were listed) and drops the recorded contacts and trigger pairs. The scene keeps its event receiver: it
    /// belongs to the scene, which outlives the manager.
    void CleanupBeforeDestroy() override;
    /// While the kit is loaded: the scene takes the gravity and the bounce threshold, and the default kit
    /// material the values of the default material (0.6 / 0.6 / 0 while none resolves).
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// The defaults of the settings table (the kit-bound ones only while the kit is loaded); clears the
    /// last simulation time and step and the trigger pairs.
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// The serialized settings (version 7). Reads go through the setters and clamps; a type-tree read of
    /// version 1 takes "m_RaycastsHitTriggers", of version 3 "m_EnablePCM"; a stored layer matrix of fewer
    /// than 32 entries is filled up with 0xFFFFFFFF (extras are dropped), so layer lookups stay in bounds.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Kit start-up: the old field names, the kit objects (PhysicsKitSetup) and the layer question of the
    /// filter shader. Registered as the class's initialisation hook.
    static void InitializeClass();
    /// Kit shutdown. Registered as the class's clean-up hook.
    static void CleanupClass();
    /// After a scene load unloaded the previous scene's objects: when the scene holds no actor any more, it is
    /// created anew from the settings (adaptive force, contacts generation, broad phase, pairs mode, world
    /// bounds), the physic materials re-create their kit materials and the gravity and bounce threshold apply.
    void RecreateSceneIfEmpty();

    /// One simulation step of `step` seconds. Refused with a warning when the step is not above 0 or when
    /// called from inside a step's callbacks. Without a loaded kit, or while the scene has no dynamic body,
    /// nothing is simulated.
    void Simulate(float step);
    bool IsInSimulation() const { return m_InSimulation; }
    /// Pushes the transform changes of bodies (first) and colliders since the last sync into the kit.
    void SyncTransforms();
    /// SyncTransforms while automatic transform sync is on; scene queries, collider bounds and body pose reads
    /// call it first.
    void AutoSyncTransforms();
    /// Waits for the physics jobs that must finish before kit objects are touched (batched queries register
    /// their fences here) and forgets them. Every operation that touches kit objects of bodies calls it first.
    void SyncPendingJobs();
    /// A job whose work reads kit objects; SyncPendingJobs waits for it.
    void AddPendingJobFence(const JobFence& fence);
    double GetLastSimulationTime() const { return m_LastSimulationTime; }
    float GetLastSimulationStep() const { return m_LastSimulationStep; }

    const PhysicMaterialReference& GetDefaultMaterial() const { return m_DefaultMaterial; }
    /// The kit's default material takes the values of this material (0.6 / 0.6 / 0 while none resolves).
    void SetDefaultMaterial(const PhysicMaterialReference& material);
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetBounceThreshold() const { return m_BounceThreshold; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    /// A value above 0 is stored (while the kit is loaded); 0 or less is refused with an error.
    void SetDefaultContactOffset(float offset);
    int GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    int GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    int GetContactsGeneration() const { return m_ContactsGeneration; }
    int GetContactPairsMode() const { return m_ContactPairsMode; }
    int GetBroadphaseType() const { return m_BroadphaseType; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    int GetWorldSubdivisions() const { return m_WorldSubdivisions; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    float GetClothInterCollisionDistance() const { return m_ClothInterCollisionDistance; }
    void SetClothInterCollisionDistance(float value);
    float GetClothInterCollisionStiffness() const { return m_ClothInterCollisionStiffness; }
    void SetClothInterCollisionStiffness(float value);
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    /// True when layers a and b do not collide. A layer outside 0..31 logs "layer numbers must be between 0
    /// and 31" and answers false.
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    void SetLayerCollisionMatrix(const dynamic_array<uint32_t>& matrix);

    /// Bodies in the scene by transform hierarchy depth (depths of 63 and more share the last list), so that
    /// write-back moves parents before children.
    static constexpr int kDepthListCount = 64;
    void AddToDepthList(Rigidbody& body, int depth);
    void RemoveFromDepthList(Rigidbody& body);
    /// Copies the simulated poses of the awake, non-kinematic bodies to their transforms, shallow depths first.
    void WriteBackBodyPoses();
    void AddToInterpolationList(Rigidbody& body);
    void RemoveFromInterpolationList(Rigidbody& body);
    /// Between fixed steps: interpolating bodies show the pose t = elapsed / last step of the way from the pose
    /// before the last step to the current one; extrapolating bodies move on by their velocities over the
    /// elapsed time. Parents before children. While the last step is not above 0 (none yet, or reset) t is 1.
    void UpdateInterpolation(double currentTime);
    /// Before a frame's fixed steps: the transforms of the listed awake bodies take the simulated poses again.
    void ResetInterpolatedTransformPosition();
    /// A collider warning printed (once per text and collider) at the next simulation step.
    void QueueColliderWarning(const char* text, int32_t colliderInstanceID);
    /// Drops the collider's queued warnings (its shape was released: what they describe is gone).
    void ForgetColliderWarnings(int32_t colliderInstanceID);
    void PrintPendingWarnings();

private:
    static bool IsKitLoadedForSettings();
    /// One error naming the bodies the kit put back because the step left them non-finite.
    static void ReportRefusedBodies(const physkit::Scene& scene, float step);
    void ApplyDefaultMaterial();
    void PadLayerCollisionMatrix();

    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    PhysicMaterialReference m_DefaultMaterial;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    int32_t m_ContactsGeneration;
    bool m_QueriesHitBackfaces;
    bool m_AutoSimulation;
    double m_LastSimulationTime = 0.0;
    float m_LastSimulationStep = 0.0f;
    bool m_AutoSyncTransforms;
    bool m_InSimulation = false;
    float m_ClothInterCollisionDistance;
    float m_ClothInterCollisionStiffness;
    bool m_ClothInterCollisionSettingsToggle;
    int32_t m_ContactPairsMode;
    int32_t m_BroadphaseType;
    AABB m_WorldBounds;
    int32_t m_WorldSubdivisions;
    std::vector<Rigidbody*> m_DepthLists[kDepthListCount];
    std::vector<Rigidbody*> m_InterpolationList;
    struct PendingWarning
    {
        const char* text;
        int32_t instanceID;
    };
    std::vector<PendingWarning> m_PendingWarnings;
    dynamic_array<JobFence> m_PendingJobFences;
};

/// Whether the game world plays this frame, asked by the physics player-loop steps. The player installs its
/// answer at start-up (a library above filling a plug-in point of this one); without one the world plays.
using PhysicsWorldPlayingQuery = bool (*)();
void SetPhysicsWorldPlayingQuery(PhysicsWorldPlayingQuery query);
/// The installed answer (true without one).
bool IsPhysicsWorldPlaying();

/// FixedUpdate/PhysicsFixedUpdate, filled into its slot by PhysicsManager::InitializeClass and emptied by its
/// clean-up: while the world plays and auto simulation is on, one Simulate of the time manager's fixed
/// timestep. (The interpolation steps come with the rigid bodies.)
void PhysicsFixedUpdateStep();
/// PreUpdate/PhysicsUpdate: while the world plays, UpdateInterpolation at the time manager's current time.
void PhysicsUpdateStep();
/// EarlyUpdate/PhysicsResetInterpolatedTransformPosition: when a fixed step is due this frame and the world
/// plays, ResetInterpolatedTransformPosition.
void PhysicsResetInterpolatedTransformPositionStep();

/// The manager in slot 9, or null before the global managers are loaded. Main thread.
PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();

/// Registers the physics classes with the type registry (PhysicsManager, class ID 55, module "Physics",
/// with its initialisation and clean-up hooks) and fills the physics entry of the runtime module list (the
/// module that registers IPhysics). Main thread, start-up, before TypeRegistry::Initialize.
void RegisterPhysicsClasses();

/// Prints and empties the queued collider warnings (the first thing each simulation step does): each text with
/// its collider's scene hierarchy path, once per text and collider.
void FlushColliderWarnings();
/// "Scene hierarchy path \"<path>\"" for a component in a scene, empty otherwise (used in physics messages).
core::string SceneHierarchyPathText(const Object* object);

/// The change systems through which transform changes of bodies and colliders reach the kit: registered when a
/// scene is created, released with it. Main thread.
void RegisterPhysicsTransformSystems();
void UnregisterPhysicsTransformSystems();
/// Drops the pending changes of the collider and body systems (after the physics wrote the transforms itself).
void ClearPhysicsTransformChanges();
/// Counts colliders per game object: the first switches the collider systems on for its transform, the last
/// one leaving switches them off.
void SetColliderTransformInterest(Collider& collider, bool on);
/// Switches the body systems on or off for the body's transform.
void SetRigidbodyTransformInterest(Rigidbody& body, bool on);

/// The manager's SyncPendingJobs and AutoSyncTransforms, when the manager exists (components call these before
/// they touch the kit). Main thread.
void SyncPhysicsPendingJobs();
void AutoSyncPhysicsTransforms();

template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    constexpr bool kReading = TransferFunction::IsReading();
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    float sleepThreshold = m_SleepThreshold;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    float contactOffset = m_DefaultContactOffset;
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    int32_t solverIterations = m_DefaultSolverIterations;
    transfer.Transfer(solverIterations, "m_DefaultSolverIterations");
    int32_t velocityIterations = m_DefaultSolverVelocityIterations;
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    float clothDistance = m_ClothInterCollisionDistance;
    transfer.Transfer(clothDistance, "m_ClothInterCollisionDistance");
    float clothStiffness = m_ClothInterCollisionStiffness;
    transfer.Transfer(clothStiffness, "m_ClothInterCollisionStiffness");
    transfer.Transfer(m_ContactsGeneration, "m_ContactsGeneration");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    transfer.Align();
    transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
    transfer.Transfer(m_ClothInterCollisionSettingsToggle, "m_ClothInterCollisionSettingsToggle", 0x800000);
    transfer.Align();
    transfer.Transfer(m_ContactPairsMode, "m_ContactPairsMode");
    transfer.Transfer(m_BroadphaseType, "m_BroadphaseType");
    transfer.Transfer(m_WorldBounds, "m_WorldBounds");
    transfer.Transfer(m_WorldSubdivisions, "m_WorldSubdivisions");
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(1))
            transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        if (transfer.IsVersionAtMost(3))
        {
            bool enablePCM = m_ContactsGeneration == 1;
            transfer.Transfer(enablePCM, "m_EnablePCM");
            m_ContactsGeneration = enablePCM ? 1 : 0;
        }
    }
    if constexpr (kReading)
    {
        const bool kitLoaded = IsKitLoadedForSettings();
        if (kitLoaded)
        {
            m_SleepThreshold = sleepThreshold;
            m_DefaultSolverIterations = solverIterations < 1 ? 1 : (solverIterations > 255 ? 255 : solverIterations);
            m_DefaultSolverVelocityIterations =
                velocityIterations < 1 ? 1 : (velocityIterations > 255 ? 255 : velocityIterations);
        }
        SetDefaultContactOffset(contactOffset);
        SetClothInterCollisionDistance(clothDistance);
        SetClothInterCollisionStiffness(clothStiffness);
        PadLayerCollisionMatrix();
    }
}
