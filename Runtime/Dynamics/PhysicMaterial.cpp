// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/PhysicMaterial.h"

#include <cfloat>

#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Brings a friction into [0, FLT_MAX]. There is no limit at 1: 0.6 and 3 both pass unchanged,
// while -0.5 becomes 0.
float ClampFriction(float value)
{
    // The negated test is deliberate in effect: every comparison with a value that is not a number
    // is false, so such a value also ends as 0. Writing it as value < 0 would let it through.
    if (!(value >= 0.0f))
        return 0.0f;
    // Positive infinity is the one value that exceeds FLT_MAX, so the result is always finite.
    return value > FLT_MAX ? FLT_MAX : value;
}

float ClampBounciness(float value)
{
    // As in ClampFriction, the negated form also turns a value that is not a number into 0. Above
    // the range, 1.5 becomes 1.
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

int32_t ClampCombine(int32_t mode)
{
    // The range test relies on the modes being numbered without gaps from 0 to 3; -1 and 4 both
    // become kCombineAverage.
    return mode >= kCombineAverage && mode <= kCombineMaximum ? mode : kCombineAverage;
}

physkit::CombineMode ToKitCombine(int32_t mode)
{
    // The cast needs the kit's enumeration to use the same numbers as PhysicMaterialCombine.
    // Clamping first keeps unknown numbers from reaching the kit.
    return static_cast<physkit::CombineMode>(ClampCombine(mode));
}
} // namespace

PhysicMaterial::PhysicMaterial(MemLabelId label) : NamedObject(label) {}

PhysicMaterial::~PhysicMaterial()
{
    // After CleanupBeforeDestroy this finds a null pointer and does nothing; it covers objects
    // destroyed without that call.
    ReleaseKitMaterial();
}

void PhysicMaterial::AwakeAfterLoad(int32_t awakeMode)
{
    NamedObject::AwakeAfterLoad(awakeMode);
    // Loaded values are corrected before they are pushed to the kit below.
    CheckConsistency();
    // An existing kit material is updated in place, so shapes that already use it see the loaded
    // values without being rebuilt. Otherwise GetKitMaterial creates one, or does nothing while
    // the kit is not loaded.
    if (m_KitMaterial != nullptr)
        ApplyToKit();
    else
        GetKitMaterial();
}

void PhysicMaterial::CleanupBeforeDestroy()
{
    ReleaseKitMaterial();
    NamedObject::CleanupBeforeDestroy();
}

void PhysicMaterial::Reset()
{
    NamedObject::Reset();
    m_DynamicFriction = kDefaultFriction;
    m_StaticFriction = kDefaultFriction;
    m_Bounciness = 0.0f;
    m_FrictionCombine = kCombineAverage;
    m_BounceCombine = kCombineAverage;
    // Refreshes a kit material that exists but does not create one.
    ApplyToKit();
}

void PhysicMaterial::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_DynamicFriction = ClampFriction(m_DynamicFriction);
    m_StaticFriction = ClampFriction(m_StaticFriction);
    m_Bounciness = ClampBounciness(m_Bounciness);
    m_FrictionCombine = ClampCombine(m_FrictionCombine);
    m_BounceCombine = ClampCombine(m_BounceCombine);
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    // The field is written first because ApplyToKit copies from the fields. The stored value is
    // the clamped one, so the getter may return something other than what was passed in. The other
    // setters work the same way.
    m_DynamicFriction = ClampFriction(value);
    ApplyToKit();
}

void PhysicMaterial::SetStaticFriction(float value)
{
    m_StaticFriction = ClampFriction(value);
    ApplyToKit();
}

void PhysicMaterial::SetBounciness(float value)
{
    m_Bounciness = ClampBounciness(value);
    ApplyToKit();
}

void PhysicMaterial::SetFrictionCombine(int32_t mode)
{
    m_FrictionCombine = ClampCombine(mode);
    ApplyToKit();
}

void PhysicMaterial::SetBounceCombine(int32_t mode)
{
    m_BounceCombine = ClampCombine(mode);
    ApplyToKit();
}

physkit::Material* PhysicMaterial::GetKitMaterial()
{
    // Nothing is remembered when the kit is not loaded or creation fails, so a later call tries
    // again.
    if (m_KitMaterial == nullptr && IsPhysicsKitLoaded())
    {
        // The argument order is static friction, then dynamic friction, the reverse of the order
        // in which the fields are declared.
        m_KitMaterial = GetPhysicsKit().physics->createMaterial(ClampFriction(m_StaticFriction), ClampFriction(m_DynamicFriction),
                                                                ClampBounciness(m_Bounciness));
        if (m_KitMaterial != nullptr)
        {
            // The back pointer leads from the kit material to this asset; ReleaseKitMaterial
            // clears it so that it cannot outlive the asset.
            m_KitMaterial->userData = this;
            // The creation call takes no combine modes, so they are set in this second step.
            ApplyToKit();
        }
    }
    return m_KitMaterial;
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial == nullptr)
        return;
    // Shapes that still use it keep it alive; the physics object forgets it at once.
    m_KitMaterial->userData = nullptr;
    if (IsPhysicsKitLoaded())
        m_KitMaterial->release();
    // Clearing the pointer makes a repeated release harmless and lets GetKitMaterial create a new
    // one later.
    m_KitMaterial = nullptr;
}

// The values are clamped again because Transfer writes the fields directly, and a copy may be
// taken before CheckConsistency has run. The fields themselves stay as they are.
void PhysicMaterial::CopyTo(physkit::Material& material) const
{
    material.setDynamicFriction(ClampFriction(m_DynamicFriction));
    material.setStaticFriction(ClampFriction(m_StaticFriction));
    material.setRestitution(ClampBounciness(m_Bounciness));
    material.setFrictionCombineMode(ToKitCombine(m_FrictionCombine));
    material.setRestitutionCombineMode(ToKitCombine(m_BounceCombine));
}

void PhysicMaterial::ApplyToKit()
{
    if (m_KitMaterial != nullptr)
        CopyTo(*m_KitMaterial);
}

void PhysicMaterial::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void PhysicMaterial::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void PhysicMaterial::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // None of this class's own fields is a reference, so only the base class has anything to pass
    // on.
    NamedObject::Transfer(transfer);
}

void PhysicMaterial::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void PhysicMaterial::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

namespace
{
// Collects the live materials into a temporary array first and then calls the function on each.
// The unchecked cast relies on the search returning only PhysicMaterial objects.
template <class Function> void ForEachPhysicMaterial(Function function)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<PhysicMaterial>(), materials, false);
    for (Object* object : materials)
        function(*static_cast<PhysicMaterial*>(object));
}
} // namespace

void ReleaseAllPhysicMaterialKitMaterials()
{
    ForEachPhysicMaterial([](PhysicMaterial& material) { material.ReleaseKitMaterial(); });
}

void RecreateAllPhysicMaterialKitMaterials()
{
    // Running the awake step again clamps the fields and then creates the kit material where it
    // was released, or refreshes it where it still exists. The kit has to be loaded by then,
    // otherwise nothing is created.
    ForEachPhysicMaterial([](PhysicMaterial& material) { material.AwakeAfterLoad(0); });
}

PhysicMaterial* ResolvePhysicMaterial(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = InstanceIDToObject(instanceID);
    // The type test must come before the static cast, since an instance ID can name an object of
    // any class. Classes derived from PhysicMaterial are accepted.
    if (object == nullptr || !object->GetType()->IsDerivedFrom(TypeOf<PhysicMaterial>()))
        return nullptr;
    return static_cast<PhysicMaterial*>(object);
}

void RegisterPhysicMaterialClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<PhysicMaterial, NamedObject>(
        kPhysicMaterialClassID, "PhysicMaterial", "", "Physics", kTypeConcrete));
}
