// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Colliders: the abstract base that owns one kit shape and decides which actor carries it (the nearest active
// rigid body on the game object or above it, else a static actor of its own), and the box, sphere and capsule
// kinds that turn their sizes and the world scale into kit geometry. Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include <vector>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace physkit
{
class Shape;
class Geometry;
class Material;
class RigidActor;
} // namespace physkit
class MessageDescriptor;
class Rigidbody;

/// Sent to a hierarchy whose colliders must re-create their shapes (a body woke above them); no data.
extern MessageDescriptor kForceRecreateCollider;

inline constexpr int kColliderClassID = 56;
inline constexpr int kBoxColliderClassID = 65;
inline constexpr int kSphereColliderClassID = 135;
inline constexpr int kCapsuleColliderClassID = 136;

// Smallest sizes handed to the kit.
inline constexpr float kMinimumBoxHalfExtent = 1.1920929e-7f;
inline constexpr float kMinimumRoundSize = 1e-5f;

/// Simulation filter word 2 bits of a collision detection mode: 1 → 4 (continuous against statics), 2 → 4 | 8.
inline uint32_t CollisionDetectionBits(int32_t mode)
{
    return mode == 1 ? 4u : (mode == 2 ? 4u | 8u : 0u);
}

class Collider : public Component
{
public:
    explicit Collider(MemLabelId label);
    ~Collider() override;
    const Type* GetType() const override { return TypeOf<Collider>(); }

    void AwakeAfterLoad(int32_t awakeMode) override;
    void Deactivate(DeactivateKind kind) override;
    /// Leaves the ignore lists of the colliders this one ignores.
    void CleanupBeforeDestroy() override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    /// Releases the shape and creates it again when the collider is enabled on an active game object.
    void SetEnabled(bool enabled) override;
    /// On a static actor: the contact-report bits of filter word 0 from the handlers of the game object.
    void OnSupportedMessagesChanged(uint32_t mask) override;
    /// The contact-report bits of the shape from the handlers on the collider's and its body's game objects (native
    /// components included), set only when they change; trigger pairs move to the stay set when a stay handler is
    /// there. Run when a component joins or leaves the collider's game object.
    void RefreshContactReportBits();
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    bool GetIsTrigger() const { return m_IsTrigger; }
    /// Triggers are query and trigger shapes without simulation, and do not count for the body's mass.
    void SetIsTrigger(bool value);
    /// The shape's flags anew from the trigger setting, the geometry and the actor (a body became kinematic).
    void RefreshShapeFlags();
    physkit::Shape* GetShape() const { return m_Shape; }
    /// The body whose actor carries the shape, or null (no shape, or a static actor).
    Rigidbody* GetAttachedRigidbody() const;
    /// The rigid body of this game object or the nearest ancestor whose game object is active (not `ignored`).
    Rigidbody* FindAttachedRigidbody(const Rigidbody* ignored) const;

    /// Builds the geometry of the kind and attaches a new shape (an existing one is released first).
    virtual void CreateShape(const Rigidbody* ignored) = 0;
    void ReleaseShape();
    void CreateShapeIfNeeded();
    /// Places the shape: a static actor moves to the shape's world pose; on a body the local pose follows the
    /// transform relative to the body (non-finite results are refused and the old pose stays).
    void UpdateShapePose(bool updateMass);
    /// The shape's world pose without scale; the base takes the transform's position and rotation.
    virtual void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const;
    /// The layer changed: only the low 8 bits of filter word 0 follow it.
    void OnLayersChanged();

    /// World bounds of the shape (after the automatic transform sync); without a shape the transform's position
    /// with zero extents.
    AABB GetBounds() const;
    /// The transform moved or was scaled: a scale change rebuilds the geometry as well.
    void TransformChanged(bool moved, bool scaled, bool updateMass);
    /// Rebuilds the geometry for a new world scale (the kinds; the base has none).
    virtual void ScaleChanged() {}
    /// With a shape: when the body that should carry it is not the one that does, the shape is re-created.
    /// True when it was.
    bool ReattachIfRigidbodyChanged();
    /// Releases the shape, then creates it again.
    void RecreateShape();

    /// Pairs of this collider and `other` are not simulated while `ignore` holds. Both colliders record the pair,
    /// so destroying either one leaves no list naming it. Nothing for the collider itself.
    void IgnoreCollision(Collider& other, bool ignore);
    /// `other` is in this collider's ignore list.
    bool IsIgnoring(const Collider& other) const;

    /// The material reference (none: the default kit material).
    PhysicMaterial* GetMaterial() const;
    const PhysicMaterialReference& GetMaterialReference() const { return m_Material; }
    void SetMaterial(const PhysicMaterialReference& material);
    /// The kit material of the reference, else the kit's first material (the default one).
    physkit::Material* GetKitMaterial() const;

protected:
    void CreateShapeAndActor(const physkit::Geometry& geometry, const Rigidbody* ignored);
    void UpdateAttachedBodyMass();
    Vector3f GetWorldScale() const;

    physkit::Shape* m_Shape = nullptr;
    PhysicMaterialReference m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    bool m_RegisteredForTransformChanges = false;
    float m_ContactOffset = 0.0f;
    // Sorted by address, no duplicates. Made by the first ignored pair and dropped with the last: almost no
    // collider has one, and the pointer is 16 bytes smaller than an empty array in every collider.
    std::unique_ptr<std::vector<Collider*>> m_IgnoredColliders;

private:
    void SetTransformInterest(bool on);
    void UpdateIgnoreList(Collider& other, bool ignore);
    void SetupShape(const physkit::Geometry& geometry, physkit::RigidActor& actor, int32_t detectionMode, bool collisionsOff);
    void SetStaticActorPose();
};

/// What the game object's renderer tells a collider added from code: true, with its bounds in local space and
/// whether it draws a statically combined mesh, when the game object has a renderer with non-empty local bounds.
/// The renderers sit above physics: the player installs the answer at start-up; without one no collider finds a
/// renderer.
using ColliderRendererBoundsQuery = bool (*)(const GameObject& gameObject, AABB& outLocalBounds, bool& outStaticallyCombined);
void SetColliderRendererBoundsQuery(ColliderRendererBoundsQuery query);

class BoxCollider : public Collider
{
public:
    static constexpr int kSerializeVersion = 2;
    explicit BoxCollider(MemLabelId label) : Collider(label) {}
    const Type* GetType() const override { return TypeOf<BoxCollider>(); }
    void Reset() override;
    /// Added from code, through the setters: size twice the renderer's extents and centre its bounds' centre,
    /// else size 1 and centre 0. With a shape over a statically combined mesh, queues the static-batch warning.
    void PostReset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Version 2; version 1's "m_Extents" (half sizes) reads as twice the size.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void CreateShape(const Rigidbody* ignored) override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    /// |size × lossy scale| / 2 per axis, at least 1.1920929e-7. With a shape, a negative product queues the
    /// negative-scale warning (printed at the next simulation step).
    Vector3f ComputeBoxHalfExtents() const;
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    /// Rebuilds the geometry for a new world scale.
    void ScaleChanged() override;

private:
    Vector3f m_Center = Vector3f(0, 0, 0);
    Vector3f m_Size = Vector3f(1, 1, 1);
};

class SphereCollider : public Collider
{
public:
    static constexpr int kSerializeVersion = 2;
    explicit SphereCollider(MemLabelId label) : Collider(label) {}
    const Type* GetType() const override { return TypeOf<SphereCollider>(); }
    void Reset() override;
    /// Added from code, through the setters: radius the renderer's largest extent and centre its bounds' centre,
    /// else radius 0.5 and centre 0.
    void PostReset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void CreateShape(const Rigidbody* ignored) override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    /// |radius × the largest |scale| component|, at least 1e-5.
    float ComputeSphereRadius() const;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    void ScaleChanged() override;

private:
    float m_Radius = 0.5f;
    Vector3f m_Center = Vector3f(0, 0, 0);
};

class CapsuleCollider : public Collider
{
public:
    explicit CapsuleCollider(MemLabelId label) : Collider(label) {}
    const Type* GetType() const override { return TypeOf<CapsuleCollider>(); }
    void Reset() override;
    /// Added from code, through the setters: radius the larger of the renderer's x and z extents, height twice its
    /// y extent and centre its bounds' centre, else radius 0.5, height 1 and centre 0; direction 1 (y) either way.
    void PostReset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void CreateShape(const Rigidbody* ignored) override;
    /// Rotation = transform rotation × the direction rotation (the kit capsule lies along its local x axis).
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;
    /// Radius from the two scale components across the direction, length = |height × scale along it| − 2 r;
    /// every value at least 1e-5.
    void ComputeCapsuleSize(float& radius, float& halfHeight) const;
    /// Direction 1 (y): a quarter turn about z; 2 (z): a quarter turn about y; else identity.
    static Quaternionf GetDirectionRotation(int direction);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    /// Only moves the shape (the geometry keeps its size until the next rebuild).
    void SetDirection(int direction);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    void ScaleChanged() override;

private:
    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int32_t m_Direction = 1;
    Vector3f m_Center = Vector3f(0, 0, 0);
};

/// Every enabled collider on the game object and below it on active game objects re-creates its shape, so
/// that it attaches to the nearest body. Main thread.
void ReattachCollidersBelow(GameObject& gameObject);

/// Registers Collider (abstract), BoxCollider, SphereCollider and CapsuleCollider. Before TypeRegistry::Initialize.
void RegisterColliderClasses();

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled", 257);
    transfer.Align();
}

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(1))
        {
            Vector3f extents = m_Size * 0.5f;
            transfer.Transfer(extents, "m_Extents");
            m_Size = extents * 2.0f;
        }
        else
            transfer.Transfer(m_Size, "m_Size");
    }
    else
        transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
}

template <class TransferFunction> void SphereCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center");
}

template <class TransferFunction> void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}
