// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/ConstraintComponents.h"

#include <algorithm>

#include "Runtime/Animation/ConstraintManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Turns the stored settings of the constraint components into the job records that describe one
// constraint each, and defines how those settings are serialized. A BuildJob first asks
// ConstraintMode which stored values count, then lets ConstraintBuildCommon reset the record and
// fill in the shared part, and only then writes its own fields; the order matters because the
// reset wipes the record. Values the mode leaves out are simply not written and keep the record's
// defaults. Components reach the evaluation through the ConstraintManager, and without one they do
// nothing. The mask below has one bit for each of the three axes.
constexpr int32_t kConstraintAllAxes = 7;

// Widens a stored vector to the four lanes of the job record, with the last lane zero. Positions,
// rotations, scales and direction vectors all pass through here.
kinora::float4 ConstraintFloat3(const Vector3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

// What the evaluation mode makes of a component's stored values.
struct ConstraintModeValues
{
    bool restValues;  // the component's rest values (else neutral)
    bool offsets;     // the component's offsets (else neutral)
    bool axes;        // the component's axis masks (else all axes)
    bool clampWeight; // the clamped weight (else 1)
};

// The one place that decides which stored values an evaluation mode lets through. The results are
// filled by position (rest values, offsets, axes, clamped weight), so reordering the struct's
// fields would silently change the meaning of each case.
ConstraintModeValues ConstraintMode(const ConstraintComponent& component)
{
    switch (component.GetEvaluationMode())
    {
    // Nothing of the component counts but its weight.
    case kConstraintEvaluateNeutral:
        return {false, false, false, true};
    case kConstraintEvaluateNeutralFullWeight:
        return {false, false, false, false};
    // Takes the offsets whether or not the component has its offsets and axes switched on, unlike
    // the default case.
    case kConstraintEvaluateOffsetsOnly:
        return {false, true, false, true};
    // Covers the normal evaluation and any mode value not named above.
    default:
    {
        // One switch governs both the offsets and the axis masks, while the rest values are used
        // either way.
        const bool uses = component.UsesOffsetsAndAxes();
        return {true, uses, uses, true};
    }
    }
}

// Kind, weight, the constrained node and the resolved sources (with zero offsets; Parent fills its own).
void ConstraintBuildCommon(const ConstraintComponent& component, int32_t kind, const ConstraintModeValues& mode,
                           ConstraintJobData& record, dynamic_array<size_t>* sourceIndices = nullptr)
{
    // Clears what an earlier use left in the record, above all its source arrays, which are
    // appended to below.
    record = ConstraintJobData();
    record.kind = kind;
    // A stored weight of 1.5 becomes 1 and -0.2 becomes 0; in the full-weight mode the stored
    // value is ignored.
    record.weight = mode.clampWeight ? std::clamp(component.GetWeight(), 0.0f, 1.0f) : 1.0f;
    // Without a Transform on the GameObject the constrained node keeps its default.
    if (auto* transform = static_cast<Transform*>(component.GetGameObject().FindComponentOfType(TypeOf<Transform>())))
        record.constrained = transform->GetTransformAccess();
    const dynamic_array<ConstraintSource>& sources = component.GetSources();
    for (size_t i = 0; i < sources.size(); ++i)
    {
        Transform* source = sources[i].m_SourceTransform;
        // Empty slots are skipped, so positions in the record can differ from those in the
        // component. With sources A, none, C the record holds two entries, and sourceIndices
        // receives 0 and 2.
        if (source == nullptr)
            continue;
        // The four source arrays grow together, because entry i of each describes the same source.
        record.sources.push_back(source->GetTransformAccess());
        record.sourceWeights.push_back(sources[i].m_Weight);
        record.sourcePositionOffsets.push_back(kinora::float4());
        record.sourceRotationOffsets.push_back(kinora::float4());
        if (sourceIndices != nullptr)
            sourceIndices->push_back(i);
    }
}

// An unset or unresolved reference leaves the record's default world-up object in place.
void ConstraintBuildWorldUp(const PPtr<Transform>& reference, ConstraintJobData& record)
{
    if (Transform* object = reference)
        record.worldUpObject = object->GetTransformAccess();
}
} // namespace

// Calls the derived class's own Transfer through a static cast, so one template gives each
// constraint class its virtual overrides. Derived must be the class that inherits from this
// template, or the cast is invalid.
template <class Derived> void ConstraintComponentTransfers<Derived>::TransferVirtual(BinaryWriteTransfer& transfer)
{
    static_cast<Derived*>(this)->Transfer(transfer);
}

template <class Derived> void ConstraintComponentTransfers<Derived>::TransferVirtual(BinaryReadTransfer& transfer)
{
    static_cast<Derived*>(this)->Transfer(transfer);
}

template <class Derived> void ConstraintComponentTransfers<Derived>::TransferVirtual(PPtrRemapTransfer& transfer)
{
    static_cast<Derived*>(this)->Transfer(transfer);
}

// The type-tree transfers go through TransferObjectAsRoot instead of calling Transfer directly.
template <class Derived> void ConstraintComponentTransfers<Derived>::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*static_cast<Derived*>(this), transfer);
}

template <class Derived> void ConstraintComponentTransfers<Derived>::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*static_cast<Derived*>(this), transfer);
}

// The base class's fields come first, then this class's. Their order is the binary layout, so
// moving or inserting one changes how existing data is read; this holds for the other constraints'
// Transfer functions as well.
template <class TransferFunction> void PositionConstraint::Transfer(TransferFunction& transfer)
{
    ConstraintComponent::Transfer(transfer);
    transfer.Transfer(m_PositionAtRest, "m_PositionAtRest");
    transfer.Transfer(m_PositionOffset, "m_PositionOffset");
    transfer.Transfer(m_PositionAxes, "m_PositionAxes");
}

// The template is defined only in this source file, so it is instantiated here for the five
// transfer types in use.
template void PositionConstraint::Transfer(BinaryWriteTransfer&);
template void PositionConstraint::Transfer(BinaryReadTransfer&);
template void PositionConstraint::Transfer(PPtrRemapTransfer&);
template void PositionConstraint::Transfer(TypeTreeBuildTransfer&);
template void PositionConstraint::Transfer(TypeTreeReadTransfer&);

template <class TransferFunction> void RotationConstraint::Transfer(TransferFunction& transfer)
{
    ConstraintComponent::Transfer(transfer);
    transfer.Transfer(m_RotationAtRest, "m_RotationAtRest");
    transfer.Transfer(m_RotationOffset, "m_RotationOffset");
    transfer.Transfer(m_RotationAxes, "m_RotationAxes");
}

template void RotationConstraint::Transfer(BinaryWriteTransfer&);
template void RotationConstraint::Transfer(BinaryReadTransfer&);
template void RotationConstraint::Transfer(PPtrRemapTransfer&);
template void RotationConstraint::Transfer(TypeTreeBuildTransfer&);
template void RotationConstraint::Transfer(TypeTreeReadTransfer&);

template <class TransferFunction> void ScaleConstraint::Transfer(TransferFunction& transfer)
{
    ConstraintComponent::Transfer(transfer);
    transfer.Transfer(m_ScaleAtRest, "m_ScaleAtRest");
    transfer.Transfer(m_ScaleOffset, "m_ScaleOffset");
    transfer.Transfer(m_ScaleAxes, "m_ScaleAxes");
}

template void ScaleConstraint::Transfer(BinaryWriteTransfer&);
template void ScaleConstraint::Transfer(BinaryReadTransfer&);
template void ScaleConstraint::Transfer(PPtrRemapTransfer&);
template void ScaleConstraint::Transfer(TypeTreeBuildTransfer&);
template void ScaleConstraint::Transfer(TypeTreeReadTransfer&);

// The two offset arrays are stored separately from the source list, so after a read their lengths
// need not match it; BuildJob and RemoveSource check for that. m_Axes packs the position and
// rotation masks into one value.
template <class TransferFunction> void ParentConstraint::Transfer(TransferFunction& transfer)
{
    ConstraintComponent::Transfer(transfer);
    transfer.Transfer(m_PositionAtRest, "m_PositionAtRest");
    transfer.Transfer(m_RotationAtRest, "m_RotationAtRest");
    transfer.Transfer(m_PositionOffsets, "m_PositionOffsets");
    transfer.Transfer(m_RotationOffsets, "m_RotationOffsets");
    transfer.Transfer(m_Axes, "m_Axes");
}

template void ParentConstraint::Transfer(BinaryWriteTransfer&);
template void ParentConstraint::Transfer(BinaryReadTransfer&);
template void ParentConstraint::Transfer(PPtrRemapTransfer&);
template void ParentConstraint::Transfer(TypeTreeBuildTransfer&);
template void ParentConstraint::Transfer(TypeTreeReadTransfer&);

template <class TransferFunction> void AimConstraint::Transfer(TransferFunction& transfer)
{
    ConstraintComponent::Transfer(transfer);
    transfer.Transfer(m_RotationAtRest, "m_RotationAtRest");
    transfer.Transfer(m_RotationOffset, "m_RotationOffset");
    transfer.Transfer(m_AimVector, "m_AimVector");
    transfer.Transfer(m_UpVector, "m_UpVector");
    transfer.Transfer(m_WorldUpVector, "m_WorldUpVector");
    transfer.Transfer(m_WorldUpObject, "m_WorldUpObject");
    transfer.Transfer(m_WorldUpType, "m_WorldUpType");
    transfer.Transfer(m_RotationAxes, "m_RotationAxes");
}

template void AimConstraint::Transfer(BinaryWriteTransfer&);
template void AimConstraint::Transfer(BinaryReadTransfer&);
template void AimConstraint::Transfer(PPtrRemapTransfer&);
template void AimConstraint::Transfer(TypeTreeBuildTransfer&);
template void AimConstraint::Transfer(TypeTreeReadTransfer&);

template <class TransferFunction> void LookAtConstraint::Transfer(TransferFunction& transfer)
{
    ConstraintComponent::Transfer(transfer);
    transfer.Transfer(m_RotationAtRest, "m_RotationAtRest");
    transfer.Transfer(m_RotationOffset, "m_RotationOffset");
    transfer.Transfer(m_UpVector, "m_UpVector");
    transfer.Transfer(m_WorldUpObject, "m_WorldUpObject");
    // Stored as one byte marked as a bool, hence the Align that follows to pad the data after it.
    transfer.Transfer(m_UseUpObject, "m_UseUpObject", kBoolByteMetaFlag);
    transfer.Align();
}

template void LookAtConstraint::Transfer(BinaryWriteTransfer&);
template void LookAtConstraint::Transfer(BinaryReadTransfer&);
template void LookAtConstraint::Transfer(PPtrRemapTransfer&);
template void LookAtConstraint::Transfer(TypeTreeBuildTransfer&);
template void LookAtConstraint::Transfer(TypeTreeReadTransfer&);

// Emits the virtual overrides for the six classes. A new constraint needs a line here as well as
// the instantiations of its own Transfer.
template class ConstraintComponentTransfers<PositionConstraint>;
template class ConstraintComponentTransfers<RotationConstraint>;
template class ConstraintComponentTransfers<ScaleConstraint>;
template class ConstraintComponentTransfers<ParentConstraint>;
template class ConstraintComponentTransfers<AimConstraint>;
template class ConstraintComponentTransfers<LookAtConstraint>;

void ConstraintComponent::RegisterWithManagers()
{
    // Both this and Update do nothing when no manager exists, so a component can live without one.
    if (ConstraintManager* manager = GetConstraintManager())
        manager->AddBehaviour(m_ManagerNode, 0);
}

// Does no evaluation itself; it only hands the component to the manager.
void ConstraintComponent::Update()
{
    if (ConstraintManager* manager = GetConstraintManager())
        manager->Collect(*this);
}

void PositionConstraint::BuildJob(ConstraintJobData& record) const
{
    const ConstraintModeValues mode = ConstraintMode(*this);
    // Has to run before the fields below are set, since it replaces the whole record.
    ConstraintBuildCommon(*this, kConstraintPosition, mode, record);
    if (mode.restValues)
        record.positionAtRest = ConstraintFloat3(m_PositionAtRest);
    if (mode.offsets)
        record.positionOffset = ConstraintFloat3(m_PositionOffset);
    // Bits above the three axes are dropped: a stored 13 (binary 1101) gives 5, the first and
    // third axis. When the mode ignores the masks, all three axes are on.
    record.positionAxes = mode.axes ? (m_PositionAxes & kConstraintAllAxes) : kConstraintAllAxes;
}

void RotationConstraint::BuildJob(ConstraintJobData& record) const
{
    const ConstraintModeValues mode = ConstraintMode(*this);
    ConstraintBuildCommon(*this, kConstraintRotation, mode, record);
    if (mode.restValues)
        record.rotationAtRest = ConstraintFloat3(m_RotationAtRest);
    if (mode.offsets)
        record.rotationOffset = ConstraintFloat3(m_RotationOffset);
    // Same rule as for the position mask: only the low three bits count.
    record.rotationAxes = mode.axes ? (m_RotationAxes & kConstraintAllAxes) : kConstraintAllAxes;
}

// Follows the same steps as position and rotation. When the mode leaves out the rest scale or the
// offset, the neutral value is the one a fresh ConstraintJobData holds.
void ScaleConstraint::BuildJob(ConstraintJobData& record) const
{
    const ConstraintModeValues mode = ConstraintMode(*this);
    ConstraintBuildCommon(*this, kConstraintScale, mode, record);
    if (mode.restValues)
        record.scaleAtRest = ConstraintFloat3(m_ScaleAtRest);
    if (mode.offsets)
        record.scaleOffset = ConstraintFloat3(m_ScaleOffset);
    record.scaleAxes = mode.axes ? (m_ScaleAxes & kConstraintAllAxes) : kConstraintAllAxes;
}

void ParentConstraint::BuildJob(ConstraintJobData& record) const
{
    const ConstraintModeValues mode = ConstraintMode(*this);
    // Maps each entry of the record back to its place in the component's source list, which the
    // offset arrays are indexed by.
    dynamic_array<size_t> used(kMemTempAlloc);
    ConstraintBuildCommon(*this, kConstraintParent, mode, record, &used);
    if (mode.restValues)
    {
        record.positionAtRest = ConstraintFloat3(m_PositionAtRest);
        record.rotationAtRest = ConstraintFloat3(m_RotationAtRest);
    }
    record.positionAxes = mode.axes ? (m_Axes & kConstraintAllAxes) : kConstraintAllAxes;
    // The low three bits are the position axes and the next three the rotation axes: 43 (binary
    // 101011) gives 3 for position and 5 for rotation.
    record.rotationAxes = mode.axes ? ((m_Axes >> 3) & kConstraintAllAxes) : kConstraintAllAxes;
    // Each resolved source takes the offsets stored for it; stored arrays shorter than the sources (damaged data)
    // give zero offsets.
    for (size_t i = 0; i < used.size(); ++i)
    {
        // i counts the record's sources and source the component's. With A, none, C, the second
        // entry (i = 1) reads the offsets stored at 2.
        const size_t source = used[i];
        if (source < m_PositionOffsets.size())
            record.sourcePositionOffsets[i] = ConstraintFloat3(m_PositionOffsets[source]);
        // Checked apart from the positions, because either array can be the shorter one.
        if (source < m_RotationOffsets.size())
            record.sourceRotationOffsets[i] = ConstraintFloat3(m_RotationOffsets[source]);
    }
}

void ParentConstraint::AddSource(const ConstraintSource& source)
{
    // The base class goes first, so that the count read below already includes the new source.
    ConstraintComponent::AddSource(source);
    // Sizing to the source count, not adding a single element, also evens out arrays that were too
    // short: with two sources and no offsets, adding a third leaves three zero offsets.
    m_PositionOffsets.resize_initialized(GetSources().size(), Vector3f(0.0f, 0.0f, 0.0f));
    m_RotationOffsets.resize_initialized(GetSources().size(), Vector3f(0.0f, 0.0f, 0.0f));
}

void ParentConstraint::RemoveSource(size_t index)
{
    // An index past the end is ignored. The test has to come before the base call, which shortens
    // the list.
    if (index >= GetSources().size())
        return;
    ConstraintComponent::RemoveSource(index);
    // The offsets are erased at the same index so that later ones move along with their sources:
    // after removing source 1 of three, the offset of source 2 sits at 1. The bounds test is for
    // arrays shorter than the source list.
    if (index < m_PositionOffsets.size())
        m_PositionOffsets.erase(m_PositionOffsets.begin() + index);
    if (index < m_RotationOffsets.size())
        m_RotationOffsets.erase(m_RotationOffsets.begin() + index);
}

void AimConstraint::BuildJob(ConstraintJobData& record) const
{
    const ConstraintModeValues mode = ConstraintMode(*this);
    ConstraintBuildCommon(*this, kConstraintAim, mode, record);
    if (mode.restValues)
        record.rotationAtRest = ConstraintFloat3(m_RotationAtRest);
    if (mode.offsets)
        record.rotationOffset = ConstraintFloat3(m_RotationOffset);
    record.rotationAxes = mode.axes ? (m_RotationAxes & kConstraintAllAxes) : kConstraintAllAxes;
    // The aim and up vectors and the world-up settings are taken in all modes; only the rest
    // rotation, the offset and the axes depend on the mode.
    record.aimVector = ConstraintFloat3(m_AimVector);
    record.upVector = ConstraintFloat3(m_UpVector);
    record.worldUpVector = ConstraintFloat3(m_WorldUpVector);
    record.worldUpType = m_WorldUpType;
    ConstraintBuildWorldUp(m_WorldUpObject, record);
}

// A look-at is evaluated as an aim constraint with a fixed aim direction, so it sets the aim kind
// and has no record type of its own.
void LookAtConstraint::BuildJob(ConstraintJobData& record) const
{
    const ConstraintModeValues mode = ConstraintMode(*this);
    ConstraintBuildCommon(*this, kConstraintAim, mode, record);
    // The look-at keeps its weight as set in every mode, its rest rotation only in the normal evaluation with its
    // offsets in use, and all axes.
    record.weight = GetWeight();
    if (GetEvaluationMode() == kConstraintEvaluateNormal && UsesOffsetsAndAxes())
        record.rotationAtRest = ConstraintFloat3(m_RotationAtRest);
    // Follows the shared mode rules, unlike the weight and the rest rotation above.
    if (mode.offsets)
        record.rotationOffset = ConstraintFloat3(m_RotationOffset);
    record.rotationAxes = kConstraintAllAxes;
    // The constrained node's local +Z axis is what points at the sources; the component has no
    // setting for it.
    record.aimVector = {0.0f, 0.0f, 1.0f, 0.0f};
    record.upVector = ConstraintFloat3(m_UpVector);
    // The flag chooses between two world-up types: the position of the up object, or the scene's
    // up direction. The object itself is recorded below whichever type is chosen.
    record.worldUpType = m_UseUpObject != 0 ? kConstraintWorldUpObjectPosition : kConstraintWorldUpScene;
    ConstraintBuildWorldUp(m_WorldUpObject, record);
}

void RegisterConstraintClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    // The shared base is registered first and as abstract, and the concrete classes name it as
    // their parent. Each has its own id, 1880 to 1885, and a new constraint needs an unused one.
    registry.RegisterType(MakeTypeRegistrationRecord<ConstraintComponent, Behaviour>(
        kConstraintComponentClassID, "ConstraintComponent", "", "Animation", kTypeAbstract));
    registry.RegisterType(MakeTypeRegistrationRecord<PositionConstraint, ConstraintComponent>(1880, "PositionConstraint", "",
                                                                                              "Animation", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<RotationConstraint, ConstraintComponent>(1881, "RotationConstraint", "",
                                                                                              "Animation", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<ScaleConstraint, ConstraintComponent>(1882, "ScaleConstraint", "",
                                                                                           "Animation", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<ParentConstraint, ConstraintComponent>(1883, "ParentConstraint", "",
                                                                                            "Animation", kTypeConcrete));
    registry.RegisterType(
        MakeTypeRegistrationRecord<AimConstraint, ConstraintComponent>(1884, "AimConstraint", "", "Animation", kTypeConcrete));
    registry.RegisterType(MakeTypeRegistrationRecord<LookAtConstraint, ConstraintComponent>(1885, "LookAtConstraint", "",
                                                                                            "Animation", kTypeConcrete));
}
