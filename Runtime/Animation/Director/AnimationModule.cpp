// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Director/AnimationModule.h"

#include <iterator>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorAvatarData.h"
#include "Runtime/Animation/Director/SkinMatrices.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Director/Core/AnimatedPropertyEvaluator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Connects the animation runtime to the rest of the engine through one module object, a skinning
// job and a script class callback. Registration only fills the module's registry entry; the
// start-up function stored there creates the object and installs the hooks, and shutdown takes
// them out before deleting it. The instance pointer doubles as the started flag for both. Skinning
// maps bone path hashes to skeleton nodes, and the job later turns the animator's pose at such
// nodes into matrices.
KinoraAnimation* s_AnimationModuleInstance = nullptr;

// Does nothing; gives the reserved slot of the registry entry a callable function.
void AnimationModuleNothing() {}
} // namespace

// Looks up each hash in the avatar's skeleton and stops at the first miss. On false the output may
// be partly written: with three bones and the second unknown, entry 0 holds its node, entry 1
// holds -1 and entry 2 is untouched. A count of 0 succeeds if there is a skeleton.
bool KinoraAnimation::GetSkeletonBoneIndices(Animator& animator, const uint32_t* bonePathHashes, int32_t count, int16_t* outNodes)
{
    // An Animator that keeps its Transforms leaves its skinned meshes their own bones.
    if (animator.GetHasTransformHierarchy())
        return false;
    const kinora::AvatarConstant* avatar = animator.GetAvatarConstant();
    const kinora::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t node = kinora::NodeIndexOfPathHash(*skeleton, bonePathHashes[i]);
        // Nodes are stored in 16 bits, so an index has to be at most 32767; -1 keeps its value in
        // the cast.
        outNodes[i] = static_cast<int16_t>(node);
        if (node == -1)
        {
            // The avatar constant can be there without an Avatar asset, hence the fallbacks in the
            // message.
            const Avatar* asset = animator.GetAvatar();
            KORVA_ERROR_OBJECT(asset != nullptr ? asset->GetInstanceID() : 0,
                               "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is "
                               "generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                               asset != nullptr ? asset->GetName() : "NULL");
            return false;
        }
    }
    return true;
}

// Without a binding cache the registration is dropped and the caller gets no sign of it.
void KinoraAnimation::RegisterAnimationBinding(const Type* type, int32_t index, IAnimationBinding* binding)
{
    if (AnimationBindingCache* cache = GetAnimationBindingCache())
        cache->RegisterBinding(type, index, binding);
}

// Points into the animator's avatar data, so the caller does not own the fence and must not keep
// it beyond that data.
JobFence* KinoraAnimation::GetAnimatorSkinningFence(Animator& animator)
{
    return &animator.GetAvatarData().fence;
}

IAnimatedPropertyEvaluator* KinoraAnimation::CreatePropertyEvaluator(const AnimatedPropertyCurve* curves, size_t count,
                                                                     VelmirObject* object)
{
    return AnimatedPropertyEvaluator::Create(curves, count, object);
}

void KinoraAnimation::DestroyPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator)
{
    if (evaluator == nullptr)
        return;
    // The caller's pointer is cleared afterwards so that it cannot be used or destroyed a second
    // time.
    DestroyAnimatedPropertyEvaluator(*evaluator);
    *evaluator = nullptr;
}

void SkinMatrixJob(void* jobData)
{
    auto* data = static_cast<SkinMatrixJobData*>(jobData);
    kinora::memory::HeapAllocator temporary(kMemTempJobAlloc);
    // Stays null when there is no animator, because the test below then never asks for a pose.
    kinora::AffinePose* pose = nullptr;
    SkinMatrixPose skin;
    const bool posed = data->animator != nullptr &&
                       data->animator->GetGlobalSkeletonPose(data->rootBoneNode, temporary, pose, skin.rootRotation);
    if (posed)
    {
        // Borrows the node array of the pose, which is why the pose is freed only after the
        // matrices are written.
        skin.nodes = pose->m_X.Get();
        skin.nodeCount = pose->m_Count;
    }
    const Matrix4x4f* bindPoses = data->meshData != nullptr ? data->meshData->bindPoses : nullptr;
    WriteSkinMatrices(posed ? &skin : nullptr, data->boneNodes, data->rootBoneNode, data->boneCount, bindPoses, data->raw != 0,
                      data->output);
    kinora::FreeAffinePose(pose, temporary);
    // With the flag at 0 the caller keeps both the record and its mesh data reference.
    if (data->freeWhenDone == 0)
        return;
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. With two jobs
    // on one mesh, the first sees 2 and leaves it, the second sees 1 and destroys it.
    if (SkinMeshData* mesh = data->meshData; mesh != nullptr && mesh->refCount.fetch_sub(1) == 1 && mesh->destroy != nullptr)
        mesh->destroy(mesh);
    // Comes last because the mesh pointer is read from the record. The record must have been
    // allocated under this same label.
    FreeMemory(data, kMemTempJobAlloc);
}

// Writes both flags on each call, false included, so no earlier state remains. If the animation
// classes or the script's class are missing, both become false. The shared flag depends on the
// attribute alone, not on the class being a state machine behaviour.
void CacheAnimationScriptClassFlags(ScriptAssetCache& cache)
{
    const AnimationScriptingClasses* classes = GetAnimationScriptingClassesPtr();
    ScriptingClassPtr klass = cache.GetClass();
    const bool behaviour = classes != nullptr && klass != nullptr && classes->stateMachineBehaviour != nullptr &&
                           ScriptingClassIsSubclassOf(klass, classes->stateMachineBehaviour);
    cache.SetIsStateMachineBehaviour(behaviour);
    cache.SetIsSharedBetweenAnimators(classes != nullptr && klass != nullptr &&
                                      classes->sharedBetweenAnimatorsAttribute != nullptr &&
                                      ScriptingClassHasAttribute(klass, classes->sharedBetweenAnimatorsAttribute));
}

void AnimationModuleStartup()
{
    // A repeated start-up returns here, which keeps the callback from being registered twice and
    // the instance from being replaced.
    if (s_AnimationModuleInstance != nullptr)
        return;
    SetSkinMatrixJob(&SkinMatrixJob);
    s_AnimationModuleInstance = KORVA_NEW(KinoraAnimation, kMemAnimation)();
    SetKinoraAnimation(s_AnimationModuleInstance);
    EngineCallbacks::Get().scriptClassResolved.Register(&CacheAnimationScriptClassFlags);
}

void AnimationModuleShutdown()
{
    if (s_AnimationModuleInstance == nullptr)
        return;
    // The hooks and the global interface pointer are withdrawn before the delete, so that nobody
    // reaches the instance through them once it is freed.
    EngineCallbacks::Get().scriptClassResolved.Unregister(&CacheAnimationScriptClassFlags);
    SetSkinMatrixJob(nullptr);
    SetKinoraAnimation(nullptr);
    KORVA_DELETE(s_AnimationModuleInstance, kMemAnimation);
    // Lets a later start-up run again.
    s_AnimationModuleInstance = nullptr;
}

const RuntimeModuleDescriptor* GetAnimationModuleTypeList()
{
    // The six constraints the constraint manager updates; each acts on its game object's Transform.
    static const RuntimeModuleTypePair s_Pairs[] = {
        {TypeOf<PositionConstraint>(), TypeOf<Transform>()}, {TypeOf<RotationConstraint>(), TypeOf<Transform>()},
        {TypeOf<ScaleConstraint>(), TypeOf<Transform>()},    {TypeOf<ParentConstraint>(), TypeOf<Transform>()},
        {TypeOf<AimConstraint>(), TypeOf<Transform>()},      {TypeOf<LookAtConstraint>(), TypeOf<Transform>()},
    };
    // The descriptor refers to the pair array, so both are static and outlive the call.
    static const RuntimeModuleDescriptor s_List{s_Pairs, std::size(s_Pairs)};
    return &s_List;
}

void RegisterAnimationModule()
{
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModuleAnimation);
    // Copied by value; the copy still refers to the static pair array. Nothing is started here,
    // only the entry is filled.
    module.descriptor = *GetAnimationModuleTypeList();
    module.reserved = &AnimationModuleNothing;
    module.initialize = &AnimationModuleStartup;
    module.cleanup = &AnimationModuleShutdown;
}
