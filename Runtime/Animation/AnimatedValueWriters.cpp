// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimatedValueWriters.h"

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimatorTransformBindings.h"
#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/ValueArray.h"
#include "Runtime/Animation/PropertyLayout.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Copies evaluated animation values into bound object fields and Transforms. Field curves go
// through WriteCurves, which pairs each curve with its value slot and notifies the changed
// objects. The pose and transform writers synchronise once, through the first bound Transform, and
// then write by unsynchronised access, which relies on their Transforms sharing one hierarchy.
// Values are matched to curves by position, so curve order and value order must agree, and slots
// beyond the value counts are skipped.
Vector3f WriterVector(const kinora::float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf WriterRotation(const kinora::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Tells each changed object once per run of its curves: a change on another object first tells the pending one.
class ChangedObjectNotifier
{
public:
    // Objects are compared with the pending one only, so curves ordered A, A, B, A tell A twice
    // and B once.
    void Changed(Object* target)
    {
        if (target == m_Pending)
            return;
        Flush();
        m_Pending = target;
    }
    void Flush()
    {
        if (m_Pending != nullptr)
            m_Pending->AwakeAfterLoad(kAwakeFromAnimation);
        // Clearing the pointer makes a repeated Flush do nothing.
        m_Pending = nullptr;
    }

private:
    Object* m_Pending = nullptr;
};

// `write` gets the curve and its index and returns whether the target must be notified. Curves of
// kind 0 are skipped but still use up their index, so later curves keep their slots.
template <class Write> void WriteCurves(const BoundCurve* curves, uint32_t count, Write write)
{
    ChangedObjectNotifier notifier;
    for (uint32_t i = 0; i < count; ++i)
        if (curves[i].kind != 0 && write(curves[i], i))
            notifier.Changed(curves[i].targetObject);
    // The last run has no following object to trigger its notification.
    notifier.Flush();
}
} // namespace

void WriteFloatCurveValues(const ControllerBindings& bindings, const kinora::ValueArray& values)
{
    // The count test comes first, so a value array shorter than the curve list is not read past
    // its end.
    WriteCurves(bindings.floatCurves, bindings.floatCurveCount,
                [&](const BoundCurve& curve, uint32_t i)
                { return i < values.m_FloatCount && SetBoundFloatValue(curve, values.m_FloatValues[i]); });
}

void WriteIntCurveValues(const ControllerBindings& bindings, const kinora::ValueArray& values)
{
    WriteCurves(bindings.intCurves, bindings.intCurveCount,
                [&](const BoundCurve& curve, uint32_t i)
                { return i < values.m_IntCount && SetBoundFloatValue(curve, static_cast<float>(values.m_IntValues[i])); });
}

void WriteObjectReferenceCurveValues(const ControllerBindings& bindings, const kinora::ValueArray& values)
{
    // Object references are stored behind the plain integers in the same array: with 3 int curves,
    // reference curve 0 reads m_IntValues[3].
    const uint32_t first = bindings.intCurveCount;
    WriteCurves(bindings.pptrCurves, bindings.pptrCurveCount,
                [&](const BoundCurve& curve, uint32_t i)
                { return first + i < values.m_IntCount && SetBoundPPtrValue(curve, values.m_IntValues[first + i]); });
}

void WriteSkeletonPoseToTransforms(const SkeletonTransformBindings& bindings, const kinora::SkeletonPose& pose, int32_t firstNode,
                                   uint64_t extraSystems)
{
    int32_t first = firstNode < 0 ? 0 : firstNode;
    // Nodes may be unbound; the first bound one is needed for the synchronised access below.
    while (first < bindings.nodeCount && bindings.nodeTransforms[first] == nullptr)
        ++first;
    if (first >= bindings.nodeCount)
        return;
    // One wait for the hierarchy's jobs; the rest of the hierarchy is then this writer's.
    bindings.nodeTransforms[first]->GetTransformAccess();
    const kinora::xform* x = pose.m_X.Get();
    // Stops at the shorter of bindings and pose. `i` starts at 0 or above, so the unsigned cast
    // keeps its value.
    for (int32_t i = first; i < bindings.nodeCount && static_cast<uint32_t>(i) < pose.m_Count; ++i)
    {
        const Transform* transform = bindings.nodeTransforms[i];
        if (transform == nullptr)
            continue;
        const TransformAccess access = transform->GetTransformAccessUnsynced();
        access.hierarchy->SetLocalPosition(access.nodeIndex, WriterVector(x[i].t), extraSystems, 0);
        access.hierarchy->SetLocalRotation(access.nodeIndex, WriterRotation(x[i].q), extraSystems);
    }
}

void WriteTransformCurveValues(const ControllerBindings& bindings, const kinora::ValueArray& values, const Transform* excluded,
                               uint64_t extraSystems)
{
    uint32_t first = 0;
    // This may pick the excluded Transform, which still serves for the wait although it is not
    // written.
    while (first < bindings.transformCurveCount && bindings.transformCurves[first].targetObject == nullptr)
        ++first;
    if (first >= bindings.transformCurveCount)
        return;
    static_cast<const Transform*>(bindings.transformCurves[first].targetObject)->GetTransformAccess();
    // Each value kind has its own array and so its own counter. For curves position, rotation,
    // position, the slots are position 0, rotation 0 and position 1, even if the first curve has
    // no target.
    uint32_t position = 0, rotation = 0, scale = 0;
    for (uint32_t i = 0; i < bindings.transformCurveCount; ++i)
    {
        const BoundCurve& curve = bindings.transformCurves[i];
        const auto* transform = static_cast<const Transform*>(curve.targetObject);
        // Every curve takes its slot, written or not, so that later curves read theirs.
        uint32_t index = 0;
        switch (curve.kind)
        {
        case kTransformAttributePosition:
            index = position++;
            break;
        case kTransformAttributeRotation:
        // Euler curves share the rotation counter because their values are also read from
        // m_QuaternionValues.
        case kTransformAttributeEuler:
            index = rotation++;
            break;
        case kTransformAttributeScale:
            index = scale++;
            break;
        default:
            // Other kinds take no slot, so they do not shift later curves.
            continue;
        }
        // Must stay after the switch: skipping earlier would leave the counter behind, and later
        // curves would read the wrong values.
        if (transform == nullptr || transform == excluded)
            continue;
        const TransformAccess access = transform->GetTransformAccessUnsynced();
        if (curve.kind == kTransformAttributePosition && index < values.m_PositionCount)
            access.hierarchy->SetLocalPosition(access.nodeIndex, WriterVector(values.m_PositionValues[index]), extraSystems, 0);
        else if (curve.kind == kTransformAttributeScale && index < values.m_ScaleCount)
            access.hierarchy->SetLocalScale(access.nodeIndex, WriterVector(values.m_ScaleValues[index]), extraSystems);
        else if ((curve.kind == kTransformAttributeRotation || curve.kind == kTransformAttributeEuler) &&
                 index < values.m_QuaternionCount)
            access.hierarchy->SetLocalRotation(access.nodeIndex, WriterRotation(values.m_QuaternionValues[index]), extraSystems);
    }
}

void WriteRootTransformValues(const ControllerBindings& bindings, const kinora::ValueArray& values, Transform& root,
                              bool rootMotion, uint64_t extraSystems)
{
    // An index of -1 means that the root has no such curve.
    const int32_t position = bindings.rootPositionCurve;
    const int32_t rotation = bindings.rootRotationCurve;
    const int32_t scale = bindings.rootScaleCurve;
    if (!rootMotion)
    {
        if (position != -1 && static_cast<uint32_t>(position) < values.m_PositionCount)
            root.SetLocalPositionWithSystems(WriterVector(values.m_PositionValues[position]), extraSystems);
        if (rotation != -1 && static_cast<uint32_t>(rotation) < values.m_QuaternionCount)
            root.SetLocalRotationWithSystems(WriterRotation(values.m_QuaternionValues[rotation]), extraSystems);
    }
    // Scale is written with or without root motion.
    if (scale != -1 && static_cast<uint32_t>(scale) < values.m_ScaleCount)
        root.SetLocalScaleWithSystems(WriterVector(values.m_ScaleValues[scale]), extraSystems);
    // Runs even when no curve was written.
    root.QueueChanges();
}

// Translation and rotation come from `root`, not from the value array, and are written
// unconditionally. Nothing is queued here, unlike in WriteRootTransformValues, so that is left to
// the caller.
void WriteRootTransformInHierarchy(const ControllerBindings& bindings, const kinora::xform& root,
                                   const kinora::ValueArray& values, TransformHierarchy& hierarchy, uint32_t node,
                                   uint64_t extraSystems)
{
    const int32_t scale = bindings.rootScaleCurve;
    if (scale != -1 && static_cast<uint32_t>(scale) < values.m_ScaleCount)
        hierarchy.SetLocalScale(node, WriterVector(values.m_ScaleValues[scale]), extraSystems);
    hierarchy.SetLocalPosition(node, WriterVector(root.t), extraSystems, 0);
    hierarchy.SetLocalRotation(node, WriterRotation(root.q), extraSystems);
}
