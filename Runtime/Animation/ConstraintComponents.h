// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The six constraint components (position, rotation, scale, parent, aim and look-at) over their common base, and
// the builders that turn one of them into a constraint job record (ConstraintSolve.h): rest values, offsets, axis
// masks and weight by the component's evaluation mode, the resolved sources, the aim settings. Class IDs 1880..1886
// (no other class uses them). Main thread.
//
// The constraint manager (ConstraintManager.h) collects, orders and solves them each frame.
#pragma once

#include "Runtime/Animation/ConstraintSolve.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"

class Transform;

inline constexpr int kConstraintComponentClassID = 1886;

// One source: a transform and its weight.
struct ConstraintSource
{
    PPtr<Transform> m_SourceTransform;
    float m_Weight = 1.0f;

    static const char* GetTypeString() { return "ConstraintSource"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_SourceTransform, "sourceTransform");
        transfer.Transfer(m_Weight, "weight");
    }
};

// 0 the stored values; 1 to 3 replace stored values for editing operations (see the builders).
enum ConstraintEvaluationMode : int32_t
{
    kConstraintEvaluateNormal = 0,
    kConstraintEvaluateNeutral = 1,
    kConstraintEvaluateNeutralFullWeight = 2,
    kConstraintEvaluateOffsetsOnly = 3,
};

class ConstraintComponent : public Behaviour
{
public:
    explicit ConstraintComponent(MemLabelId label) : Behaviour(label) {}
    const Type* GetType() const override { return TypeOf<ConstraintComponent>(); }
    /// Joins the constraint manager's list (while registered: enabled on an active GameObject).
    void RegisterWithManagers() override;
    void UnregisterFromManagers() override { m_ManagerNode.RemoveFromList(); }
    /// The constraint manager's collection walk: joins the frame's evaluation when it participates.
    void Update() override;

    virtual float GetWeight() const { return m_Weight; }
    virtual bool IsConstraintActive() const { return m_Active != 0; }
    virtual bool UsesOffsetsAndAxes() const { return m_UseOffsetsAndAxes != 0; }
    virtual const dynamic_array<ConstraintSource>& GetSources() const { return m_Sources; }
    virtual int32_t GetEvaluationMode() const { return m_EvaluationMode; }
    /// Fills `record` from this component (see ConstraintComponents.h's builders).
    virtual void BuildJob(ConstraintJobData& record) const = 0;

    void SetWeight(float weight) { m_Weight = weight; }
    void SetActive(bool active) { m_Active = active ? 1 : 0; }
    void SetUseOffsetsAndAxes(bool use) { m_UseOffsetsAndAxes = use ? 1 : 0; }
    void SetEvaluationMode(int32_t mode) { m_EvaluationMode = mode; }
    virtual void AddSource(const ConstraintSource& source) { m_Sources.push_back(source); }
    /// Removes the source at `index`; nothing for an index out of range.
    virtual void RemoveSource(size_t index)
    {
        if (index < m_Sources.size())
            m_Sources.erase(m_Sources.begin() + index);
    }
    dynamic_array<ConstraintSource>& EditSources() { return m_Sources; }

    /// Behaviour's fields, then weight, active flag, offsets-and-axes flag and the sources.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Active, "m_Active", kBoolByteMetaFlag);
        transfer.Transfer(m_UseOffsetsAndAxes, "m_UseOffsetsAndAxes", kBoolByteMetaFlag);
        transfer.Align();
        transfer.Transfer(m_Sources, "m_Sources");
    }

private:
    float m_Weight = 1.0f;
    uint8_t m_Active = 1;
    uint8_t m_UseOffsetsAndAxes = 1;
    int32_t m_EvaluationMode = kConstraintEvaluateNormal; // set by editing operations, not stored
    dynamic_array<ConstraintSource> m_Sources{kMemAnimation};
    BehaviourListNode m_ManagerNode{this};
};

// The transfers every constraint type forwards to its own Transfer, written once.
template <class Derived> class ConstraintComponentTransfers : public ConstraintComponent
{
public:
    explicit ConstraintComponentTransfers(MemLabelId label) : ConstraintComponent(label) {}
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
};

class PositionConstraint : public ConstraintComponentTransfers<PositionConstraint>
{
public:
    explicit PositionConstraint(MemLabelId label) : ConstraintComponentTransfers(label) {}
    const Type* GetType() const override { return TypeOf<PositionConstraint>(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void BuildJob(ConstraintJobData& record) const override;

    Vector3f m_PositionAtRest = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_PositionOffset = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t m_PositionAxes = 7;
};

class RotationConstraint : public ConstraintComponentTransfers<RotationConstraint>
{
public:
    explicit RotationConstraint(MemLabelId label) : ConstraintComponentTransfers(label) {}
    const Type* GetType() const override { return TypeOf<RotationConstraint>(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void BuildJob(ConstraintJobData& record) const override;

    Vector3f m_RotationAtRest = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_RotationOffset = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t m_RotationAxes = 7;
};

class ScaleConstraint : public ConstraintComponentTransfers<ScaleConstraint>
{
public:
    explicit ScaleConstraint(MemLabelId label) : ConstraintComponentTransfers(label) {}
    const Type* GetType() const override { return TypeOf<ScaleConstraint>(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void BuildJob(ConstraintJobData& record) const override;

    Vector3f m_ScaleAtRest = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f m_ScaleOffset = Vector3f(1.0f, 1.0f, 1.0f);
    int32_t m_ScaleAxes = 7;
};

class ParentConstraint : public ConstraintComponentTransfers<ParentConstraint>
{
public:
    explicit ParentConstraint(MemLabelId label) : ConstraintComponentTransfers(label) {}
    const Type* GetType() const override { return TypeOf<ParentConstraint>(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void BuildJob(ConstraintJobData& record) const override;
    /// Adds the source with zero offsets, keeping the offset arrays in step with the sources.
    void AddSource(const ConstraintSource& source) override;
    /// Removes the source and its offsets.
    void RemoveSource(size_t index) override;

    Vector3f m_PositionAtRest = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_RotationAtRest = Vector3f(0.0f, 0.0f, 0.0f);
    dynamic_array<Vector3f> m_PositionOffsets = dynamic_array<Vector3f>(kMemAnimation);
    dynamic_array<Vector3f> m_RotationOffsets = dynamic_array<Vector3f>(kMemAnimation);
    int32_t m_Axes = 63;
};

class AimConstraint : public ConstraintComponentTransfers<AimConstraint>
{
public:
    explicit AimConstraint(MemLabelId label) : ConstraintComponentTransfers(label) {}
    const Type* GetType() const override { return TypeOf<AimConstraint>(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void BuildJob(ConstraintJobData& record) const override;

    Vector3f m_RotationAtRest = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_RotationOffset = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_AimVector = Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f m_UpVector = Vector3f(0.0f, 1.0f, 0.0f);
    Vector3f m_WorldUpVector = Vector3f(0.0f, 1.0f, 0.0f);
    PPtr<Transform> m_WorldUpObject = PPtr<Transform>();
    int32_t m_WorldUpType = 0;
    int32_t m_RotationAxes = 7;
};

class LookAtConstraint : public ConstraintComponentTransfers<LookAtConstraint>
{
public:
    explicit LookAtConstraint(MemLabelId label) : ConstraintComponentTransfers(label) {}
    const Type* GetType() const override { return TypeOf<LookAtConstraint>(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    void BuildJob(ConstraintJobData& record) const override;

    Vector3f m_RotationAtRest = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_RotationOffset = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_UpVector = Vector3f(0.0f, 1.0f, 0.0f);
    PPtr<Transform> m_WorldUpObject = PPtr<Transform>();
    uint8_t m_UseUpObject = 0;
};

// Instantiated once, in ConstraintComponents.cpp.
extern template class ConstraintComponentTransfers<PositionConstraint>;
extern template class ConstraintComponentTransfers<RotationConstraint>;
extern template class ConstraintComponentTransfers<ScaleConstraint>;
extern template class ConstraintComponentTransfers<ParentConstraint>;
extern template class ConstraintComponentTransfers<AimConstraint>;
extern template class ConstraintComponentTransfers<LookAtConstraint>;

/// Registers ConstraintComponent (1886, abstract) and the six constraints (1880..1885) with module "Animation".
/// Before the type registry's numbering.
void RegisterConstraintClasses();
