// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The physic material asset: friction, bounciness and how two touching materials combine them. Each material
// owns one kit material while the kit is loaded; colliders that reference the asset give their shapes that kit
// material, the physics manager copies its default material's values onto the kit's default one. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"

namespace physkit
{
class Material;
}

inline constexpr int kPhysicMaterialClassID = 134;

// How the values of two touching materials combine; the stronger mode of the two wins (average < minimum <
// multiply < maximum).
enum PhysicMaterialCombine : int32_t
{
    kCombineAverage = 0,
    kCombineMinimum = 1,
    kCombineMultiply = 2,
    kCombineMaximum = 3,
};

class PhysicMaterial : public NamedObject
{
public:
    static constexpr float kDefaultFriction = 0.6f;

    explicit PhysicMaterial(MemLabelId label);
    ~PhysicMaterial() override;
    const Type* GetType() const override { return TypeOf<PhysicMaterial>(); }

    /// Creates (or refreshes) the kit material from the fields while the kit is loaded.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Releases the kit material.
    void CleanupBeforeDestroy() override;
    void Reset() override;
    /// Frictions below 0 (or not a number) become 0, bounciness is kept in [0, 1], unknown combine modes become
    /// the average.
    void CheckConsistency() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    int32_t GetFrictionCombine() const { return m_FrictionCombine; }
    int32_t GetBounceCombine() const { return m_BounceCombine; }
    /// Each setter clamps as CheckConsistency does and updates the kit material (shapes using it see the change).
    void SetDynamicFriction(float value);
    void SetStaticFriction(float value);
    void SetBounciness(float value);
    void SetFrictionCombine(int32_t mode);
    void SetBounceCombine(int32_t mode);

    /// The kit material, created on first use while the kit is loaded; null without the kit.
    physkit::Material* GetKitMaterial();
    /// Releases the kit material (scene re-creation and kit shutdown); the next use creates it again.
    void ReleaseKitMaterial();
    /// Writes the values onto a kit material (the manager's default material takes them this way).
    void CopyTo(physkit::Material& material) const;

private:
    void ApplyToKit();

    float m_DynamicFriction = kDefaultFriction;
    float m_StaticFriction = kDefaultFriction;
    float m_Bounciness = 0.0f;
    int32_t m_FrictionCombine = kCombineAverage;
    int32_t m_BounceCombine = kCombineAverage;
    physkit::Material* m_KitMaterial = nullptr;
};

/// Registers PhysicMaterial (class ID 134, module "Physics"). Before TypeRegistry::Initialize.
void RegisterPhysicMaterialClass();
/// Every live physic material releases its kit material, or (re)creates it. Main thread.
void ReleaseAllPhysicMaterialKitMaterials();
void RecreateAllPhysicMaterialKitMaterials();
/// The physic material an instance ID names, or null (none, or an object of another class).
PhysicMaterial* ResolvePhysicMaterial(int32_t instanceID);

template <class TransferFunction> void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "m_DynamicFriction");
    transfer.Transfer(m_StaticFriction, "m_StaticFriction");
    transfer.Transfer(m_Bounciness, "m_Bounciness");
    transfer.Transfer(m_FrictionCombine, "m_FrictionCombine");
    transfer.Transfer(m_BounceCombine, "m_BounceCombine");
}
