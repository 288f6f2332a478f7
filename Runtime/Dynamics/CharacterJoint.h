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

// Version-1 limit record: limit and bounciness with the spring of that limit in the record itself.
struct SoftJointLimitVersion1
{
    float limit = 0.0f;
    float bounciness = 0.0f;
    float spring = 0.0f;
    float damper = 0.0f;
    static const char* GetTypeString() { return "SoftJointLimit_Korva4"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
};

/// The abstract base of joints: a kit joint between the rigid body of the joint's game object and an optional
/// connected body (or the world), its anchors and axis, break force and torque, collision between the two bodies,
/// preprocessing and mass scales. A joint needs a rigid body on its own game object.
class Joint : public Component
{
public:
    explicit Joint(MemLabelId label);
    ~Joint() override;
    const Type* GetType() const override { return TypeOf<Joint>(); }

    void CleanupBeforeDestroy() override;
    /// Creates the kit joint while the game object is active, else releases it.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(DeactivateKind kind) override;
    /// Anchor at the top of the renderer bounds (none here: the origin), connected anchor 0, automatic connected
    /// anchor, axis (1, 0, 0), mass scales 1.
    void Reset() override;
    /// Clears a connected body that is the own body and clamps the mass scales to [0, 3.4028235e38].
    void CheckConsistency() override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;

    /// A kit joint exists and the kit has not broken it.
    bool IsJointValid() const;
    physkit::D6Joint* GetKitJoint() const { return m_Joint; }
    /// Builds the kit joint of the kind (a broken one is released first).
    virtual void Create() = 0;
    /// Releases the kit joint and wakes both bodies; the next Create recomputes the frames.
    void Release();
    /// The constraint's current force and torque (zeros without a kit joint).
    void GetConstraintForce(Vector3f& linear, Vector3f& angular) const;

    Rigidbody* GetConnectedBody() const { return m_ConnectedBody; }
    void SetConnectedBody(Rigidbody* body);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    virtual void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    const Vector3f& GetAxis() const { return m_Axis; }
    virtual void SetAxis(const Vector3f& axis);
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    /// +infinity means never; the kit gets 3.4028235e38 instead.
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    bool GetEnableCollision() const { return m_EnableCollision; }
    virtual void SetEnableCollision(bool value);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void SetEnablePreprocessing(bool value);
    float GetMassScale() const { return m_MassScale; }
    void SetMassScale(float scale);
    float GetConnectedMassScale() const { return m_ConnectedMassScale; }
    void SetConnectedMassScale(float scale);

    /// World anchor, primary axis and secondary axis of the joint frame.
    virtual void CalculateGlobalFrame(Vector3f& anchor, Vector3f& primaryAxis, Vector3f& secondaryAxis) const;

protected:
    static constexpr int kFrameRotations = 1;
    static constexpr int kFramePositions = 2;

    /// Break force, user data, preprocessing, mass scales, collision; both bodies in the scene at their transform
    /// poses; the actors and, when dirty, the frames.
    void FinishCreate();
    /// Recomputes the kit frames (1 rotations, 2 positions); with the automatic connected anchor the connected
    /// anchor follows the own anchor.
    void UpdateFrames(int flags);
    /// UpdateFrames while the game object is active and the joint valid.
    virtual void UpdateFramesIfValid(int flags);
    Rigidbody* GetOwnBody() const;
    Rigidbody* GetActiveConnectedBody() const;
    template <class TransferFunction> void TransferJointHead(TransferFunction& transfer);
    template <class TransferFunction> void TransferJointTail(TransferFunction& transfer);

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
};

/// A kit six-axis joint with the linear axes locked, the twist about the axis limited between a low and a high
/// limit and the swings about the swing axis and the third axis limited, with springs and projection.
class CharacterJoint : public Joint
{
public:
    static constexpr int kSerializeVersion = 2;
    explicit CharacterJoint(MemLabelId label);
    ~CharacterJoint() override;
    const Type* GetType() const override { return TypeOf<CharacterJoint>(); }

    /// The joint's defaults, zero springs, twist -20 / 70, swings 40, projection 0.1 and 180 degrees.
    void Reset() override;
    /// Joint's check, then every limit, spring and projection value clamped.
    void CheckConsistency() override;
    using Joint::TransferVirtual;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Version 2. A version-1 type tree's limits are "SoftJointLimit_Korva4" records: each keeps its limit and
    /// bounciness (contact distance 0), the twist spring takes the larger spring and damper of the two twist
    /// limits, the swing spring those of the two swing limits.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void Create() override;
    void CalculateGlobalFrame(Vector3f& anchor, Vector3f& primaryAxis, Vector3f& secondaryAxis) const override;

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    void SetSwingAxis(const Vector3f& axis);
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);

    /// The limit contact distance handed to the kit: 1e-5 for a bouncy limit, else max(0.2, c) (0.2 for c = 0).
    static float LimitContactDistance(float bounciness, float contactDistance);

private:
    void ApplyTwistLimits();
    void ApplySwingLimit(int which);
    void ApplySprings();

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

/// Registers Joint (class ID 57, abstract) and CharacterJoint (class ID 144). Before TypeRegistry::Initialize.
void RegisterJointClasses();

template <class TransferFunction> void Joint::TransferJointHead(TransferFunction& transfer)
{
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Axis, "m_Axis");
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

template <class TransferFunction> void Joint::TransferJointTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
    transfer.Align();
    transfer.Transfer(m_MassScale, "m_MassScale");
    transfer.Transfer(m_ConnectedMassScale, "m_ConnectedMassScale");
}

template <class TransferFunction> void CharacterJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    TransferJointHead(transfer);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    bool version1 = false;
    if constexpr (TransferFunction::IsReadingTypeTree())
        version1 = transfer.IsVersionAtMost(1);
    if (version1)
    {
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            SoftJointLimitVersion1 low, high, swing1, swing2;
            transfer.Transfer(low, "m_LowTwistLimit");
            transfer.Transfer(high, "m_HighTwistLimit");
            transfer.Transfer(swing1, "m_Swing1Limit");
            transfer.Transfer(swing2, "m_Swing2Limit");
            m_LowTwistLimit = SoftJointLimit{low.limit, low.bounciness, 0.0f};
            m_HighTwistLimit = SoftJointLimit{high.limit, high.bounciness, 0.0f};
            m_Swing1Limit = SoftJointLimit{swing1.limit, swing1.bounciness, 0.0f};
            m_Swing2Limit = SoftJointLimit{swing2.limit, swing2.bounciness, 0.0f};
            m_TwistLimitSpring = SoftJointLimitSpring{low.spring > high.spring ? low.spring : high.spring,
                                                      low.damper > high.damper ? low.damper : high.damper};
            m_SwingLimitSpring = SoftJointLimitSpring{swing1.spring > swing2.spring ? swing1.spring : swing2.spring,
                                                      swing1.damper > swing2.damper ? swing1.damper : swing2.damper};
        }
    }
    else
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferJointTail(transfer);
}
