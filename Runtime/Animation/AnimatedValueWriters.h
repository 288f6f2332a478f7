// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Writes an Animator's evaluated values into its scene through the bindings of AnimatorTransformBindings.h:
// Transforms straight into their hierarchy storage (a value counts as changed only when it differs exactly; a
// change marks the node and its descendants for the interested systems plus the caller's extra systems, and is
// never queued: the Animator queues its root afterwards), component and script fields through their bound
// curves, telling each changed object once with AwakeAfterLoad (awake mode 16).
// Threads: the Transform writers may run in the Animator's jobs (one synchronised access per call); the field
// writers call into objects and run on the main thread.
#pragma once

#include <cstdint>

class Transform;
struct ControllerBindings;
struct SkeletonTransformBindings;
struct TransformHierarchy;
namespace kinora
{
struct SkeletonPose;
struct ValueArray;
struct xform;
} // namespace kinora

// The awake mode of the notification of an object whose fields animation changed.
inline constexpr int32_t kAwakeFromAnimation = 16;

void WriteFloatCurveValues(const ControllerBindings& bindings, const kinora::ValueArray& values);
void WriteIntCurveValues(const ControllerBindings& bindings, const kinora::ValueArray& values);
void WriteObjectReferenceCurveValues(const ControllerBindings& bindings, const kinora::ValueArray& values);

/// Every bound node from `firstNode` on takes the pose's translation and rotation (scale is left alone).
void WriteSkeletonPoseToTransforms(const SkeletonTransformBindings& bindings, const kinora::SkeletonPose& pose, int32_t firstNode,
                                   uint64_t extraSystems);
/// The transform curves' values; curves aimed at `excluded` are skipped (their slots still counted).
void WriteTransformCurveValues(const ControllerBindings& bindings, const kinora::ValueArray& values, const Transform* excluded,
                               uint64_t extraSystems);
/// The root curves' values through the Transform's setters (position and rotation only without root motion),
/// then the root is queued.
void WriteRootTransformValues(const ControllerBindings& bindings, const kinora::ValueArray& values, Transform& root,
                              bool rootMotion, uint64_t extraSystems);
/// Scale from the root scale curve, then the evaluated root translation and rotation, into the hierarchy storage.
void WriteRootTransformInHierarchy(const ControllerBindings& bindings, const kinora::xform& root,
                                   const kinora::ValueArray& values, TransformHierarchy& hierarchy, uint32_t node,
                                   uint64_t extraSystems);
