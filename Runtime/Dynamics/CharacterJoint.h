// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Joints: the abstract base between the rigid body of the joint's game object and an optional connected body
// (or the world), and the character joint over a kit six-axis joint with the linear axes locked, the twist and
// both swings limited. The ragdoll's bones hang together by character joints. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DeclaredPPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

namespace physkit
{
class D6Joint;
}
class Rigidbody;
inline constexpr char kRigidbodyReferenceTypeName[] = "PPtr<Rigidbody>";
using RigidbodyReference = DeclaredPPtr<Rigidbody, kRigidbodyReferenceTypeName>;

inline constexpr int kJointClassID = 57;
inline constexpr int kCharacterJointClassID = 144;
// The largest float below 3.4028235e38: the upper clamp of distances, springs and projection.
inline constexpr float kJointLargestValue = 3.4028233e38f;

struct SoftJointLimit
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float contactDistance = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimit"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(contactDistance, "contactDistance");
    }
};

struct SoftJointLimitSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimitSpring"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

class CharacterJoint : public Component
{
public:
    static constexpr int kSerializeVersion = 2;
    explicit CharacterJoint(MemLabelId label);
    ~CharacterJoint() override;
    const Type* GetType() const override { return TypeOf<CharacterJoint>(); }

    void CleanupBeforeDestroy() override;
    /// Creates the kit joint while the game object is active, else releases it.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(DeactivateKind kind) override;
    void Reset() override;
    /// Clears a connected body that is the own body, clamps the mass scales and every limit, spring and
    /// projection value.
    void CheckConsistency() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// A kit joint exists and the kit has not broken it.
    bool IsJointValid() const;
    physkit::D6Joint* GetKitJoint() const { return m_Joint; }
    void Create();
    void Release();
    /// The constraint's current force and torque (zeros without a kit joint).
    void GetConstraintForce(Vector3f& linear, Vector3f& angular) const;

    Rigidbody* GetConnectedBody() const { return m_ConnectedBody; }
    void SetConnectedBody(Rigidbody* body);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    void SetConnectedAnchor(const Vector3f& anchor);
    void SetAutoConfigureConnectedAnchor(bool value);
    void SetAxis(const Vector3f& axis);
    void SetSwingAxis(const Vector3f& axis);
    /// +infinity means never; the kit gets 3.4028235e38 instead.
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    void SetEnableCollision(bool value);

    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);

    /// The limit contact distance handed to the kit: 1e-5 for a bouncy limit, else max(0.2, c) (0.2 for c = 0).
    static float LimitContactDistance(float bounciness, float contactDistance);

private:
    void FinishCreate();
    void UpdateFrames(int flags);
    void UpdateFramesIfValid(int flags);
    void ApplyTwistLimits();
    void ApplySwingLimit(int which);
    void ApplySprings();
    Rigidbody* GetOwnBody() const;
    Rigidbody* GetActiveConnectedBody() const;

    physkit::D6Joint* m_Joint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor = Vector3f(0, 0, 0);
    Vector3f m_ConnectedAnchor = Vector3f(0, 0, 0);
    Vector3f m_Axis = Vector3f(1, 0, 0);
    bool m_FramesDirty = true;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    float m_MassScale = 1.0f;
    float m_ConnectedMassScale = 1.0f;
    RigidbodyReference m_ConnectedBody;

    Vector3f m_SwingAxis = Vector3f(0, 1, 0);
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection = false;
    float m_ProjectionDistance = 0.0f;
    float m_ProjectionAngle = 0.0f;
};

/// Registers CharacterJoint (class ID 144). Before TypeRegistry::Initialize.
void RegisterJointClasses();

template <class TransferFunction> void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Axis, "m_Axis");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
    transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
    transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
    transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
    transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
    transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
    transfer.Align();
    transfer.Transfer(m_MassScale, "m_MassScale");
    transfer.Transfer(m_ConnectedMassScale, "m_ConnectedMassScale");
}
