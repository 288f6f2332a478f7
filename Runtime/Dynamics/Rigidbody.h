// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The rigid body component: one dynamic kit actor per body, the serialized body settings forwarded to it, and
// the operations the physics manager and the colliders use (mass distribution from the shapes, freeze
// constraints, pose read-back). Colliders on the body's game object and below it become the actor's shapes.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/RootMotionMessages.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace physkit
{
class RigidDynamic;
struct Transform;
enum class ForceMode : uint32_t;
} // namespace physkit

class MessageDescriptor;

inline constexpr int kRigidbodyClassID = 54;

// Freeze flags of m_Constraints.
enum RigidbodyConstraints : int32_t
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
};

class Rigidbody : public Component
{
public:
    static constexpr int kSerializeVersion = 2;
    static constexpr float kMinimumMass = 1e-7f;
    static constexpr float kMaximumMass = 1e9f;

    explicit Rigidbody(MemLabelId label);
    ~Rigidbody() override;
    const Type* GetType() const override { return TypeOf<Rigidbody>(); }

    void CleanupBeforeDestroy() override;
    /// Creates the actor (in the scene while the game object is active), re-applies the settings (unless bit 0
    /// of the mode is set), takes the transform pose and joins the manager's depth list.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Re-creates the actor outside the scene with its state kept (not for kind 2); leaves the depth list.
    void Deactivate(DeactivateKind kind) override;
    void Reset() override;
    void CheckConsistency() override;
    /// Rewrites the contact-report bits of filter word 0 of every shape (the layer bits stay).
    void OnSupportedMessagesChanged(uint32_t mask) override;
    /// As OnSupportedMessagesChanged, from the handlers on the game object itself (native components included).
    void RefreshContactReportBits();
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Version 2. A version-1 type tree's "m_FreezeRotation" true becomes constraints 112, false 0.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// A new actor (in the scene when asked); an existing one is replaced with its state copied.
    void Create(bool addToScene);
    /// Detaches the shapes, removes and releases the actor; with `reattachColliders` active colliders re-create
    /// their shapes ignoring this body.
    void ReleaseActor(bool reattachColliders);
    /// Mass and inertia from the non-trigger shapes (unit inertia and the stored mass without any).
    void UpdateMassDistribution();
    /// The freeze flags: frozen position axes keep the transform's centre of mass and lose their velocity,
    /// frozen rotation axes get infinite inertia and no angular velocity.
    void ApplyConstraints();
    /// Sets the actor pose (and kinematic target) from the transform.
    void SyncActorPoseFromTransform();
    /// The transform moved (transform sync and kinematic write-back): a kinematic body retargets to the transform
    /// pose, a dynamic one stops interpolating until the next step; with `teleport` the actor takes the transform
    /// pose when it differs.
    void TransformChanged(bool teleport);
    bool IsKinematicTargetPending() const { return m_KinematicTargetPending; }

    physkit::RigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }

    float GetMass() const { return m_Mass; }
    /// Clamped to [1e-7, 1e9]; NaN is refused with an error and the old mass stays.
    void SetMass(float mass);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool value);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool value);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int32_t mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool value);
    uint8_t GetInterpolation() const { return m_Interpolate; }
    /// 0 none, 1 interpolate, 2 extrapolate; the body joins the manager's interpolation list while the mode is
    /// not 0 and the actor is in the scene.
    void SetInterpolation(uint8_t mode);

    /// The pose saved before the last step and whether the body was moved directly since.
    struct InterpolationRecord
    {
        Vector3f previousPosition = Vector3f(0, 0, 0);
        Quaternionf previousRotation = Quaternionf(0, 0, 0, 1);
        bool poseSetDirectly = true;
    };
    /// Null unless the body is in the manager's interpolation list.
    InterpolationRecord* GetInterpolationRecord() { return m_Record.get(); }
    /// Where the body sits in the manager's depth and interpolation lists, so that leaving them is O(1); written
    /// by the manager only.
    struct ManagerListSlots
    {
        uint32_t depthList = 0;
        uint32_t depthIndex = 0;
        uint32_t interpolationIndex = 0;
    };
    ManagerListSlots& GetManagerListSlots() { return m_ListSlots; }
    /// The manager emptied its lists (it is being destroyed): the body is in none of them any more.
    void ForgetManagerLists()
    {
        m_InDepthList = false;
        m_Record.reset();
    }

    Vector3f GetVelocity() const;
    /// Frozen position axes become zero.
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    /// Frozen rotation axes become zero (position flags do not matter).
    void SetAngularVelocity(const Vector3f& velocity);
    /// The actor's world position and rotation (after the automatic transform sync).
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    /// Moves the actor (with `teleport`); a kinematic body also retargets (and keeps `targetPending`), a dynamic
    /// one stops interpolating until the next step.
    void SetPosition(const Vector3f& position, bool teleport = true, bool targetPending = false);
    /// As SetPosition; a non-finite rotation or one whose length is 0.01 or more away from 1 is refused with
    /// "Rotation quaternions must be unit length.".
    void SetRotation(const Quaternionf& rotation, bool teleport = true, bool targetPending = false);
    /// Clamped to [1, 255].
    void SetSolverIterations(int count);
    void SetSolverVelocityIterations(int count);
    /// An explicit inertia tensor; a component not above 1.1920929e-7 is refused with an error.
    void SetInertiaTensor(const Vector3f& tensor);
    /// An explicit centre of mass in the actor frame.
    void SetCenterOfMass(const Vector3f& centre);
    bool IsSleeping() const;
    void WakeUp();

    /// Ignored outside the scene, for a zero vector and on a kinematic body. Modes: 1 impulse, 2 velocity
    /// change (impulse × mass), 5 acceleration (force × mass), anything else a force.
    void AddForce(const Vector3f& force, int mode);
    /// As AddForce without mass scaling: 1 impulse, 2 velocity change, 5 acceleration, else a force.
    void AddTorque(const Vector3f& torque, int mode);
    static void ConvertForceMode(const Vector3f& in, int mode, float mass, Vector3f& out, physkit::ForceMode& kitMode);

    /// Root motion: a kinematic body moves by the delta and turns to the target rotation; a dynamic one takes
    /// the animated horizontal velocity (delta / time step, in its own frame) with the vertical part blended by
    /// the gravity weight, and the target rotation. Marks the record handled; nothing without an actor or when
    /// it is handled already.
    void ApplyRootMotion(RootMotionRecord& motion);

    /// The actor's global pose, without synchronisation (the manager writes it back to the transform).
    void GetGlobalPose(Vector3f& position, Quaternionf& rotation) const;

private:
    // Moves the actor to `pose`; a kinematic body in a scene gets it as its target, keeping the part of the
    // pending target (position or rotation) that this change does not set.
    void ApplyPose(const physkit::Transform& pose, bool setsPosition, bool teleport, bool targetPending);
    void ApplyCollisionDetectionToShapes();
    // The report bits of every shape of the actor, set where they change (the layer bits stay).
    void WriteContactReportBits();
    void JoinDepthList();
    void UpdateInterpolationRegistration();

    physkit::RigidDynamic* m_Actor = nullptr;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_InScene = false;
    bool m_ImplicitInertiaTensor = true;
    bool m_ImplicitCenterOfMass = true;
    bool m_UseGravity = true;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    bool m_IsKinematic = false; // with the flags below, so that no padding follows a lone flag
    bool m_KinematicTargetPending = false;
    uint8_t m_Interpolate = 0;
    bool m_InDepthList = false;
    ManagerListSlots m_ListSlots;
    // Made when the body joins the interpolation list and dropped when it leaves: most bodies do not
    // interpolate, and the pointer is 24 bytes smaller than the record in every body.
    std::unique_ptr<InterpolationRecord> m_Record;
};

/// Registers Rigidbody (class ID 54, module "Physics"). Main thread, before TypeRegistry::Initialize.
void RegisterRigidbodyClass();

template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(1))
        {
            bool freezeRotation = false;
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
            transfer.Align();
            m_Constraints = freezeRotation ? int32_t(kFreezeRotation) : 0;
        }
        else
            transfer.Transfer(m_Constraints, "m_Constraints");
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}
