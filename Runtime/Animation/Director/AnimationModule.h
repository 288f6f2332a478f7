// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation module: its registration with the runtime module registry, its start-up (the IAnimation object,
// the skin matrix job, the script class flags of state machine behaviours) and shutdown (all three removed);
// KinoraAnimation, the IAnimation the other modules reach the animation runtime through; and the skin matrix job
// (its record, SkinMatrixJobData, is shared with the skinned renderers in Runtime/Modules/AnimationInterface.h).
// Registration, start-up and shutdown on the main thread; the job on a worker.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Modules/AnimationInterface.h"
#include "Runtime/Transform/TransformHierarchy.h"

class Matrix4x4f;
class ScriptAssetCache;

class KinoraAnimation final : public IAnimation
{
public:
    bool GetSkeletonBoneIndices(Animator& animator, const uint32_t* bonePathHashes, int32_t count, int16_t* outNodes) override;
    void RegisterAnimationBinding(const Type* type, int32_t index, IAnimationBinding* binding) override;
    JobFence* GetAnimatorSkinningFence(Animator& animator) override;
    IAnimatedPropertyEvaluator* CreatePropertyEvaluator(const AnimatedPropertyCurve* curves, size_t count,
                                                        VelmirObject* object) override;
    void DestroyPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) override;
};

/// Writes every output matrix of the job (identities without a pose); with freeWhenDone releases the mesh data
/// reference and the record.
void SkinMatrixJob(void* jobData);

/// Sets the state machine behaviour flags of a new script cache from its class.
void CacheAnimationScriptClassFlags(ScriptAssetCache& cache);

struct RuntimeModuleDescriptor;

/// The module's six {constraint class, Transform} type pairs, handed to the module registry; static.
const RuntimeModuleDescriptor* GetAnimationModuleTypeList();
/// Fills the animation module's registry entry: the type list, start-up and shutdown below. Called with the class
/// registration.
void RegisterAnimationModule();
void AnimationModuleStartup();
void AnimationModuleShutdown();
