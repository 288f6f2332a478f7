// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What modules that must not depend on the animation module (skinned meshes, playables, renderers) ask of it:
// the IAnimation object the animation module installs (GetKinoraAnimation) and the skin matrix job it hands to
// the skinned mesh code. Both are null until the animation module starts and again after its shutdown. Main
// thread, except the job itself (a worker job).
#pragma once

#include <cstddef>
#include <cstdint>

class Animator;
class IAnimationBinding;
class IAnimatedPropertyEvaluator;
struct AnimatedPropertyCurve;
struct JobFence;
struct Type;
struct VelmirObject;

class IAnimation
{
public:
    /// Per bone path hash the skeleton node of the Animator's avatar; false for an Animator that keeps its
    /// Transform hierarchy, without an avatar skeleton, or at the first bone not found (logged).
    virtual bool GetSkeletonBoneIndices(Animator& animator, const uint32_t* bonePathHashes, int32_t count,
                                        int16_t* outNodes) = 0;
    /// Routes curves of `type` with customType `index` through `binding` (not owned).
    virtual void RegisterAnimationBinding(const Type* type, int32_t index, IAnimationBinding* binding) = 0;
    /// The fence the Animator waits for before it evaluates again; a skin matrix job depends on it and then
    /// replaces it with its own.
    virtual JobFence* GetAnimatorSkinningFence(Animator& animator) = 0;
    /// A property evaluator over the curves for the managed object; null when nothing binds.
    virtual IAnimatedPropertyEvaluator* CreatePropertyEvaluator(const AnimatedPropertyCurve* curves, size_t count,
                                                                VelmirObject* object) = 0;
    /// Destroys the held evaluator (null is ignored) and sets the holder to null.
    virtual void DestroyPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) = 0;
    virtual ~IAnimation() = default;
};

/// The skin matrix job: one call per skinned mesh with its job data (the animation module's record).
using SkinMatrixJobFunction = void (*)(void* jobData);
/// Null until the animation module starts.
SkinMatrixJobFunction GetSkinMatrixJob();
/// Animation module only.
void SetSkinMatrixJob(SkinMatrixJobFunction job);
