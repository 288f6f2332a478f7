// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What modules that must not depend on the animation module (skinned meshes, playables, renderers) ask of it:
// the IAnimation object the animation module installs (GetKinoraAnimation) and the skin matrix job it hands to
// the skinned mesh code. Both are null until the animation module starts and again after its shutdown. Main
// thread, except the job itself (a worker job).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class Animator;
class IAnimationBinding;
class IAnimatedPropertyEvaluator;
struct AnimatedPropertyCurve;
class Matrix4x4f;
struct JobFence;
struct TransformHierarchy;
struct Type;
struct VelmirObject;

class IAnimation
{
public:
    /// Per bone path hash the skeleton node of the Animator's avatar; false for an Animator that keeps its
    /// Transform hierarchy, without an avatar skeleton, or at the first bone not found (logged).
    virtual bool GetSkeletonBoneIndices(Animator& animator, const uint32_t* bonePathHashes, int32_t count, int16_t* outNodes) = 0;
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

// The mesh data a skin matrix job reads its bind poses from: shared by reference count, destroyed (under its own
// label, by `destroy`) when the last reference goes.
struct SkinMeshData
{
    std::atomic<int32_t> refCount{1};
    const Matrix4x4f* bindPoses = nullptr; // one per bone, or null
    void (*destroy)(SkinMeshData* data) = nullptr;
};

// One skinned mesh's skin matrix job, filled by the skinned renderer (under the temporary job label when the job
// frees it) and read by the animation module's job.
struct SkinMatrixJobData
{
    Animator* animator = nullptr;
    const uint16_t* boneNodes = nullptr; // per mesh bone its skeleton node
    int32_t rootBoneNode = 0;
    int32_t boneCount = 0;
    SkinMeshData* meshData = nullptr;                // with a reference: every output times its bind pose
    uint8_t raw = 0;                                 // the skeleton's global matrices as they are
    TransformHierarchy* animatorHierarchy = nullptr; // where the Animator's transform lives
    uint32_t animatorNode = 0;
    uint8_t freeWhenDone = 0; // the job drops its mesh data reference and frees this record
    float* output = nullptr;  // boneCount column-major 4x4 matrices, 16-byte aligned
};

/// The skin matrix job: one call per skinned mesh with its SkinMatrixJobData.
using SkinMatrixJobFunction = void (*)(void* jobData);
/// Null until the animation module starts.
SkinMatrixJobFunction GetSkinMatrixJob();
/// Animation module only.
void SetSkinMatrixJob(SkinMatrixJobFunction job);
