// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The connection of an Animator's animation data to its scene: skeleton nodes to the Transforms under the avatar
// root (full hierarchy) or the exposed Transforms of an optimized hierarchy, and every curve of the Animator's
// clip set to the Transform, component or script field it animates, with the value array the evaluation writes
// and the default values read from the scene.
//
// Ownership: the records come from the caller's runtime allocator and go back through their Destroy functions,
// which also remove the destroy listeners they registered on their targets. A destroyed target clears exactly the
// entries aimed at it. Threads: main thread (binding, destroy notifications); the writers read them in jobs.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/AnimationBinding.h"

class RuntimeBaseAllocator;
class Transform;
struct AnimationSetBindings;
namespace kinora
{
struct AvatarConstant;
struct SkeletonNodeBinding;
struct SkeletonPose;
struct ValueArray;
struct ValueArrayConstant;
} // namespace kinora

// An exposed Transform of an optimized hierarchy: the skeleton node of its own name and the node that drives it.
struct ExposedTransform
{
    Transform* transform = nullptr;
    int32_t node = -1;
    int32_t drivingNode = -1;
};

struct SkeletonTransformBindings
{
    int32_t nodeCount = 0;                // 0 in an optimized hierarchy
    Transform** nodeTransforms = nullptr; // per skeleton node, null when not bound
    int32_t rootGameObjectID = 0;         // full hierarchy only
    uint32_t exposedCount = 0;            // optimized hierarchy only
    ExposedTransform* exposed = nullptr;
    kinora::SkeletonPose* defaultPose = nullptr; // full hierarchy with skeleton nodes only
};

// The values the evaluation writes: the layout without the dropped transform curves, its value array (holding
// the scene's defaults after binding) and, for an avatar with skeleton nodes, per node its value indices.
struct BoundValueArrays
{
    kinora::ValueArrayConstant* constant = nullptr;
    kinora::ValueArray* values = nullptr;
    kinora::SkeletonNodeBinding* nodeIndices = nullptr;
    const AnimationSetBindings* set = nullptr;
};

struct ControllerBindings
{
    uint32_t transformCurveCount = 0;
    BoundCurve* transformCurves = nullptr; // kind = the transform attribute, target = the Transform
    uint32_t floatCurveCount = 0;
    BoundCurve* floatCurves = nullptr;
    uint32_t intCurveCount = 0;
    BoundCurve* intCurves = nullptr;
    uint32_t pptrCurveCount = 0;
    BoundCurve* pptrCurves = nullptr;
    BoundValueArrays* values = nullptr;
    bool writesOnlyAnimatedTransforms = false;
    int32_t rootPositionCurve = -1; // among the position curves, the one aimed at the avatar root
    int32_t rootRotationCurve = -1; // among the rotation and Euler curves
    int32_t rootScaleCurve = -1;    // among the scale curves
    uint32_t exposedScaleCount = 0; // optimized hierarchy: per exposed item, 1 when a scale curve drives it
    uint8_t* exposedScale = nullptr;
};

/// The optimized hierarchy's skinned-mesh lookup: the root bone name hash of the mesh of a SkinnedMeshRenderer on
/// the Transform's GameObject, 0 without one. Installed by the renderer that owns skinned meshes.
using SkinnedRootBoneLookup = uint32_t (*)(Transform& transform);
void SetSkinnedRootBoneLookup(SkinnedRootBoneLookup lookup);

/// Full hierarchy: per skeleton node of a humanoid's bones (and the hips' ancestors) the first Transform in
/// depth-first order with the node's path, and the default pose read from them. Null when the allocator fails.
SkeletonTransformBindings* BindSkeletonTransforms(Transform& root, const kinora::AvatarConstant& avatar,
                                                  RuntimeBaseAllocator& allocator);
/// Optimized hierarchy: the root's children whose name (or skinned mesh root bone) names a skeleton node.
SkeletonTransformBindings* BindExposedTransforms(Transform& root, const kinora::AvatarConstant& avatar,
                                                 RuntimeBaseAllocator& allocator);
/// Removes the listeners and frees everything; null is ignored.
void DestroySkeletonTransformBindings(SkeletonTransformBindings* bindings, RuntimeBaseAllocator& allocator);

/// Binds every curve of `set` below `root` (full hierarchy) and reads the default values from the scene. With
/// `allowConstantOptimization` the trailing constant transform curves that already hold in the scene are dropped.
/// Null when the allocator fails.
ControllerBindings* BindControllerToHierarchy(const AnimationSetBindings& set, Transform& root,
                                              const kinora::AvatarConstant& avatar, bool allowConstantOptimization,
                                              RuntimeBaseAllocator& allocator);
/// The same over an optimized hierarchy: transform curves address skeleton nodes, whose defaults come from the
/// avatar's skeleton pose.
ControllerBindings* BindControllerToOptimizedHierarchy(const AnimationSetBindings& set, Transform& root,
                                                       const kinora::AvatarConstant& avatar,
                                                       const SkeletonTransformBindings& exposed, bool allowConstantOptimization,
                                                       RuntimeBaseAllocator& allocator);
/// Removes the listeners and frees everything; null is ignored.
void DestroyControllerBindings(ControllerBindings* bindings, RuntimeBaseAllocator& allocator);

/// With `scaleOnly`, whether a curve animates the avatar root's scale; otherwise its position, rotation or scale.
bool HasRootTransformBindings(const ControllerBindings& bindings, bool scaleOnly);
