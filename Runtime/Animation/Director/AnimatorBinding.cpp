// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Animator's binding: its avatar data, the clip set of its outputs' clips bound below its avatar root, and the
// evaluation context its playables read.
#include <cstring>

#include "Runtime/Animation/AnimatedValueWriters.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorTransformBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorAvatarData.h"
#include "Runtime/Animation/Director/AnimatorBoundObjects.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// The event listeners of an Animator are told of an unbind with this code.
constexpr int kAnimatorUnboundEvent = 3;

// Gives null both for a missing GameObject and for one without a Transform, so callers test one
// result for both cases.
Transform* AnimatorBindingTransformOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// A human with a skeleton of zero nodes counts as not human. BindClips, UpdateEvaluationContext
// and RestoreDefaultValues share this test, so the human records, the context's isHuman and the
// default pose write agree on it.
bool AnimatorBindingHasHumanSkeleton(const kinora::AvatarConstant* avatar)
{
    const kinora::Human* human = avatar != nullptr ? avatar->m_Human.Get() : nullptr;
    const kinora::Skeleton* skeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    return skeleton != nullptr && skeleton->m_NodeCount > 0;
}

// Extends an unfinished CRC by one path element, so a child's path hash costs only its own name.
// With "Hips" fed first, a child "Spine" continues it to the hash of "Hips/Spine". The caller
// keeps the unfinished value for deeper children and applies CRCDone only to compare.
uint32_t AnimatorBindingContinuePath(uint32_t runningCrc, bool first, const Transform& child)
{
    if (!first)
        runningCrc = CRCFeed(runningCrc, "/", 1);
    const char* name = child.GetGameObject().GetName();
    return CRCFeed(runningCrc, name, std::strlen(name));
}

// How many skeleton nodes are found below `candidate`: walking the skeleton from its root node, each node is
// looked for among the children of the Transform matched to its parent, by path. Without a Transform hierarchy:
// the pairs (direct child, skeleton name) whose hashes agree.
int AnimatorBindingCountMatches(Transform& candidate, const kinora::AvatarConstant& avatar, bool hierarchy)
{
    if (!hierarchy)
    {
        // Names are compared alone, without a path, and a name listed twice in the array counts
        // twice for one child.
        const uint32_t* names = avatar.m_SkeletonNameIDArray.Get();
        int count = 0;
        for (int32_t c = 0; c < candidate.GetChildCount(); ++c)
        {
            const char* name = candidate.GetChild(c)->GetGameObject().GetName();
            const uint32_t hash = CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name)));
            for (uint32_t i = 0; i < avatar.m_SkeletonNameIDCount; ++i)
                count += names[i] == hash ? 1 : 0;
        }
        return count;
    }
    // The skeleton must have at least one node, as slot 0 is written below without a check;
    // GetAvatarRoot tests this before it calls.
    const kinora::Skeleton& skeleton = *avatar.m_AvatarSkeleton.Get();
    const kinora::Node* nodes = skeleton.m_Node.Get();
    const uint32_t* ids = skeleton.m_ID.Get();
    dynamic_array<Transform*> matched(kMemTempAlloc);
    dynamic_array<uint32_t> running(kMemTempAlloc);
    matched.resize_initialized(skeleton.m_NodeCount, nullptr);
    running.resize_initialized(skeleton.m_NodeCount, CRCBegin());
    // The candidate stands in for the root node whatever its own name is, and it is not counted.
    // For a skeleton root/Hips/Spine, a candidate with Hips and Spine below it gives 2, one with
    // only Hips gives 1.
    matched[0] = &candidate;
    int count = 0;
    // Parents come before their children in a skeleton.
    for (uint32_t node = 1; node < skeleton.m_NodeCount; ++node)
    {
        const int32_t parent = nodes[node].m_ParentId;
        // A node whose parent was not found is skipped, so one missing Transform rules out its
        // whole branch. The test against the node index keeps the lookup to slots that are already
        // settled.
        if (parent < 0 || static_cast<uint32_t>(parent) >= node || matched[parent] == nullptr)
            continue;
        Transform* parentTransform = matched[parent];
        for (int32_t c = 0; c < parentTransform->GetChildCount(); ++c)
        {
            Transform* child = parentTransform->GetChild(c);
            // The separator is left out for children of the root node, because skeleton paths
            // start below the root and do not contain its name.
            const uint32_t crc = AnimatorBindingContinuePath(running[parent], parent == 0, *child);
            if (CRCDone(crc) == ids[node])
            {
                matched[node] = child;
                running[node] = crc;
                ++count;
                break;
            }
        }
    }
    return count;
}

// Parents are stored before their children, depth first. The early exit in GetAvatarRoot relies on
// this order: all descendants of a Transform come after it in the array.
void AnimatorBindingCollectTree(Transform& root, dynamic_array<Transform*>& out)
{
    out.push_back(&root);
    for (int32_t c = 0; c < root.GetChildCount(); ++c)
        AnimatorBindingCollectTree(*root.GetChild(c), out);
}

// Releases and reallocates the evaluation memory of a playable and its animation inputs.
void AnimatorBindingReallocate(AnimationPlayable& playable, const AnimatorEvaluationContext& context)
{
    playable.DeallocatePlayableMemory();
    playable.AllocatePlayableMemory(context);
    for (int i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* input = playable.GetAnimationInput(i))
            AnimatorBindingReallocate(*input, context);
}

void AnimatorBindingDeallocate(AnimationPlayable& playable)
{
    playable.DeallocatePlayableMemory();
    for (int i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* input = playable.GetAnimationInput(i))
            AnimatorBindingDeallocate(*input);
}
} // namespace

// Finds the animation playable that feeds an output. An entry on a pass-through playable with port
// 1 continues at that playable's input 1, and the port then becomes the output port of the source
// connected there. The result is null when the chain ends in an empty input or a port is out of
// range; the type id test is what makes the final cast valid.
AnimationPlayable* Animator::ResolveOutputPlayable(const AnimatorOutputEntry& entry)
{
    Playable* current = entry.source.Resolve();
    int port = entry.sourcePort;
    // Pass-through playables lead on through their input at the port the chain entered by.
    while (current != nullptr && current->m_PlayableTypeId != kAnimationPlayableTypeId)
    {
        if (port < 0 || port >= current->GetInputCount())
            return nullptr;
        const PlayableInputPort& input = current->GetInput(port);
        port = input.m_SourceOutputPort;
        current = input.m_Source;
    }
    return static_cast<AnimationPlayable*>(current);
}

// Null until BindClips has succeeded, and again after ReleaseClipBindings. The pointer must not be
// kept across a rebind, which destroys the bindings.
const ControllerBindings* Animator::GetControllerBindings() const
{
    return m_AvatarData->controllerBindings;
}

// Binds on demand. A failed Rebind leaves the condition false, so the next call tries again; it
// stays false while the GameObject is inactive, for example.
bool Animator::IsInitialized()
{
    if (!m_AvatarData->ready || m_AvatarData->controllerBindings == nullptr)
        Rebind();
    return m_AvatarData->ready && m_AvatarData->controllerBindings != nullptr;
}

// Can bind the Animator as a side effect. The result may still be null, as when there is no avatar
// constant and no Transform hierarchy to build a default one for.
const kinora::AvatarConstant* Animator::GetAvatarConstant()
{
    if (!m_AvatarData->ready)
        IsInitialized();
    return m_AvatarData->avatarConstant;
}

// Searches the Animator's Transform and everything below it for the one that matches the most
// skeleton nodes, and remembers the winner by instance ID. An ID is kept rather than a pointer, so
// a Transform that no longer exists is not returned and the search runs again. ClearBindings sets
// the ID to 0 to force a new search.
Transform* Animator::GetAvatarRoot()
{
    Transform* self = AnimatorBindingTransformOf(GetGameObjectPtr());
    if (self == nullptr)
        return nullptr;
    if (m_AvatarRootID != 0)
    {
        if (Object* cached = InstanceIDToObject(m_AvatarRootID); cached != nullptr && cached->Is<Transform>())
            return static_cast<Transform*>(cached);
    }
    Transform* best = self;
    const Avatar* avatar = GetAvatar();
    const kinora::AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    const kinora::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton != nullptr && skeleton->m_NodeCount > 0 && constant->m_SkeletonNameIDArray.Get() != nullptr)
    {
        dynamic_array<Transform*> tree(kMemTempAlloc);
        AnimatorBindingCollectTree(*self, tree);
        int bestCount = 0;
        // The loop can stop early because of the parent-first order. With 10 Transforms and a best
        // count of 6 at index 3, 10 - 3 - 1 = 6 remain, and the next candidate has at most 5 below
        // it.
        for (size_t i = 0; i < tree.size(); ++i)
        {
            const int count = AnimatorBindingCountMatches(*tree[i], *constant, m_HasTransformHierarchy);
            // Only a strictly higher count wins, so a tie keeps the Transform met first, and with
            // no match at all the Animator's own Transform stays the root.
            if (count > bestCount)
            {
                bestCount = count;
                best = tree[i];
            }
            // No later Transform can do better than the ones that remain below it.
            if (bestCount >= static_cast<int>(tree.size() - i - 1))
                break;
        }
    }
    m_AvatarRootID = best->GetInstanceID();
    return best;
}

// Rebuilds everything from the avatar up. The order matters: the avatar data feeds the clip
// bindings, these feed the evaluation context, and the playables allocate their memory from that
// context.
void Animator::Rebind()
{
    // ClearBindings refuses to release during a write, so without the same test here the build
    // below would overwrite records that are still held.
    if ((m_EvaluationFlags & kEvaluationWriting) != 0)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    // Leaves before anything is cleared, so bindings that an inactive Animator already has are
    // kept.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    ClearBindings();
    BuildAvatarData();
    if (m_AvatarData->avatarConstant == nullptr)
        return;
    if (!m_Graph.IsValid())
        CreateGraph();
    // The Animator's own controller playable is left out of this loop; it is created below when it
    // is missing.
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        if (playable != m_ControllerPlayable && !playable->IsValid() && playable->GetController() != nullptr)
            playable->Rebuild();
    // Graph and playables must be in place before BindClips, which collects the clips through the
    // playables of the outputs.
    if (GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable == nullptr)
    {
        CreateControllerPlayable();
        // An unregistered Animator gets its playable without starting the graph, which matches
        // ClearBindings stopping the graph in that state.
        if (PlayableGraph* graph = m_Graph.Resolve(); graph != nullptr && IsRegistered())
            graph->Play();
    }
    // If BindClips fails there are no controller bindings, and UpdateEvaluationContext then leaves
    // the context at its defaults apart from the Animator and its bound objects.
    BindClips();
    UpdateEvaluationContext();
    PreparePlayables();
    CollectRendererMaterials();
}

// Fills the avatar half of the data. It can end with a constant set but ready still false when no
// root Transform is found; BindClips then does nothing.
void Animator::BuildAvatarData()
{
    AnimatorAvatarData& data = *m_AvatarData;
    Avatar* avatar = GetAvatar();
    kinora::AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    if (avatar != nullptr)
        avatar->AddUser(m_AvatarUsers);
    if (constant == nullptr)
    {
        // Without an avatar a Transform hierarchy is animated through a default avatar of no skeleton.
        if (!m_HasTransformHierarchy)
            return;
        constant =
            kinora::BuildAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, kinora::XformIdentity(), data.allocator);
        if (constant == nullptr)
            return;
        // Set before the root lookup can fail, so that ReleaseAvatarData frees the default
        // constant on that path too. An Avatar's own constant leaves it false and is not freed
        // here.
        data.ownsAvatarConstant = true;
    }
    data.avatarConstant = constant;
    Transform* root = GetAvatarRoot();
    if (root == nullptr)
        return;
    // Both ways of binding fill the same field, so ReleaseAvatarData needs no distinction between
    // them.
    data.skeletonBindings = m_HasTransformHierarchy ? BindSkeletonTransforms(*root, *constant, data.allocator)
                                                    : BindExposedTransforms(*root, *constant, data.allocator);
    data.ready = true;
    ReadAvatarRoot();
}

// Reads the Animator's own Transform, not the avatar root that GetAvatarRoot finds, which may lie
// deeper. Without a Transform the previous value stays.
void Animator::ReadAvatarRoot()
{
    Transform* transform = AnimatorBindingTransformOf(GetGameObjectPtr());
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    const Vector3f scale = transform->GetWorldScaleLossy();
    m_AvatarData->avatarX.t = {position.x, position.y, position.z, 0.0f};
    m_AvatarData->avatarX.q = {rotation.x, rotation.y, rotation.z, rotation.w};
    m_AvatarData->avatarX.s = {scale.x, scale.y, scale.z, 1.0f};
}

// Chooses the clip set, binds it below the avatar root and allocates what the passes evaluate
// into. It succeeds as a whole or leaves controllerBindings null, which is the state IsInitialized
// tests.
void Animator::BindClips()
{
    // Releases first, so repeated calls do not leak the earlier bindings, and the outputs'
    // playables drop their memory before the records are replaced.
    ReleaseClipBindings();
    AnimatorAvatarData& data = *m_AvatarData;
    if (!data.ready || data.avatarConstant == nullptr)
        return;
    const AnimationSetBindings* set = nullptr;
    // A lone output with a controller constant uses the controller's clip set, which stays outside
    // this Animator's ownership. With two outputs, or without a controller, a set is built from
    // the clips of all outputs plus the bound clip and kept in ownClipSet for release.
    if (m_Outputs.size() == 1 && GetRuntimeControllerConstant(GetRuntimeAnimatorController()) != nullptr)
        set = GetRuntimeControllerClipBindingSet(GetRuntimeAnimatorController());
    else
    {
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        for (const AnimatorOutputEntry& entry : m_Outputs)
            if (AnimationPlayable* playable = ResolveOutputPlayable(entry))
                playable->CollectAnimationClips(clips);
        if (AnimationClip* boundClip = m_BoundObjects->GetClip())
            clips.push_back(boundClip);
        data.ownClipSet = BuildAnimationSetBindings(clips, data.allocator);
        set = data.ownClipSet;
    }
    Transform* root = GetAvatarRoot();
    if (set == nullptr || root == nullptr)
        return;
    data.clipSet = set;
    const kinora::AvatarConstant& avatar = *data.avatarConstant;
    data.controllerBindings =
        m_HasTransformHierarchy
            ? BindControllerToHierarchy(*set, *root, avatar, m_AllowConstantClipSamplingOptimization, data.allocator)
            : BindControllerToOptimizedHierarchy(*set, *root, avatar, *data.skeletonBindings,
                                                 m_AllowConstantClipSamplingOptimization, data.allocator);
    if (data.controllerBindings == nullptr)
        return;
    const bool human = AnimatorBindingHasHumanSkeleton(&avatar);
    // For a generic avatar any one of these asks for root motion, for example a motion bone index
    // other than -1 with m_ApplyRootMotion off. For a human one the allocation below passes false
    // whatever this gives, and UpdateEvaluationContext likewise reports no root motion.
    const bool motion = m_ApplyRootMotion || human || avatar.m_RootMotionBoneIndex != -1 ||
                        (set->clipSet != nullptr && (set->clipSet->m_Flags & 1) != 0);
    data.pose = kinora::AllocPlayableAnimationResult(data.controllerBindings->values->constant, motion && !human, human, true,
                                                     data.allocator);
    const kinora::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (!m_HasTransformHierarchy && skeleton != nullptr && skeleton->m_NodeCount > 0)
    {
        data.localPose = kinora::AllocSkeletonPose(*skeleton, data.allocator);
        data.globalPose = kinora::AllocSkeletonPose(*skeleton, data.allocator);
    }
    // The human records are allocated only when the pose exists. If they fail, the pose is dropped
    // as well, which leads into the cleanup below.
    if (data.pose != nullptr && human && !AllocateHumanData())
    {
        kinora::FreePlayableAnimationResult(data.pose, data.allocator);
        data.pose = nullptr;
    }
    // Bindings without a pose must not remain, or IsInitialized would report an Animator that has
    // nothing to evaluate into. The clip set and skeleton poses stay until the next
    // ReleaseClipBindings.
    if (data.pose == nullptr)
    {
        DestroyControllerBindings(data.controllerBindings, data.allocator);
        data.controllerBindings = nullptr;
    }
}

// Allocates all four records or none: on a failure it logs the error and releases those that were
// obtained.
bool Animator::AllocateHumanData()
{
    AnimatorAvatarData& data = *m_AvatarData;
    AnimatorHumanData& human = data.human;
    const kinora::AvatarConstant& avatar = *data.avatarConstant;
    // Written Transforms need only the local avatar pose; an optimized hierarchy composes its own global pose.
    human.params = kinora::AllocAvatarFrameParams(avatar, data.allocator);
    human.memory = kinora::AllocAvatarMemory(data.allocator);
    human.scratch = kinora::AllocAvatarScratch(avatar, data.allocator);
    human.result = kinora::AllocAvatarResult(avatar, true, data.allocator);
    // The result and scratch records can exist without their inner poses, so one pose of each is
    // tested as well.
    if (human.params != nullptr && human.memory != nullptr && human.scratch != nullptr && human.result != nullptr &&
        human.result->m_LocalPose != nullptr && human.scratch->m_HumanPoses[0] != nullptr)
        return true;
    KORVA_ERROR_OBJECT(GetInstanceID(), "No memory for the human evaluation of Animator %s", GetGameObject().GetName());
    ReleaseHumanData();
    return false;
}

// Also runs after a partial allocation, so any of the four may be null here. Resetting the struct
// clears the pointers and both flags, which makes a second call harmless to the released records.
void Animator::ReleaseHumanData()
{
    AnimatorAvatarData& data = *m_AvatarData;
    AnimatorHumanData& human = data.human;
    if (human.params != nullptr)
        data.allocator.Deallocate(human.params);
    kinora::FreeAvatarMemory(human.memory, data.allocator);
    kinora::FreeAvatarScratch(human.scratch, data.allocator);
    kinora::FreeAvatarResult(human.result, data.allocator);
    human = AnimatorHumanData();
}

// Undoes BindClips and leaves the avatar data alone. Each pointer is cleared after its release
// because ClearBindings and the next BindClips both come through here.
void Animator::ReleaseClipBindings()
{
    AnimatorAvatarData& data = *m_AvatarData;
    // Skin-matrix jobs may still be reading the pose, so they must finish before it is freed.
    SyncFence(data.fence);
    // The playables were allocated from a context that points into these bindings, so their memory
    // goes first.
    for (const AnimatorOutputEntry& entry : m_Outputs)
        if (AnimationPlayable* playable = ResolveOutputPlayable(entry))
            AnimatorBindingDeallocate(*playable);
    DestroyControllerBindings(data.controllerBindings, data.allocator);
    data.controllerBindings = nullptr;
    DestroyAnimationSetBindings(data.ownClipSet, data.allocator);
    data.ownClipSet = nullptr;
    // Only cleared, not destroyed: it is either the same pointer as ownClipSet or the controller's
    // set.
    data.clipSet = nullptr;
    kinora::FreePlayableAnimationResult(data.pose, data.allocator);
    data.pose = nullptr;
    ReleaseHumanData();
    kinora::FreeSkeletonPose(data.localPose, data.allocator);
    data.localPose = nullptr;
    kinora::FreeSkeletonPose(data.globalPose, data.allocator);
    data.globalPose = nullptr;
    data.skeletonPoseOutputReady = false;
    *m_Context = AnimatorEvaluationContext();
    // The context held raw pointers into the bindings just freed, so it is reset and only the two
    // links that outlive a binding are restored.
    m_Context->animator = this;
    m_Context->boundObjects = m_BoundObjects;
}

// Must come after ReleaseClipBindings, as ClearBindings does it, because the controller bindings
// were made from the constant and, in an optimized hierarchy, from the skeleton bindings.
void Animator::ReleaseAvatarData()
{
    AnimatorAvatarData& data = *m_AvatarData;
    DestroySkeletonTransformBindings(data.skeletonBindings, data.allocator);
    data.skeletonBindings = nullptr;
    if (data.ownsAvatarConstant)
        kinora::FreeBuiltAvatarConstant(data.avatarConstant, data.allocator);
    data.avatarConstant = nullptr;
    data.ownsAvatarConstant = false;
    data.ready = false;
}

void Animator::UpdateEvaluationContext()
{
    // Each rebind gets a new number: 5 becomes 6, while -1 and 0 both become 2, so the values 0
    // and 1 are never produced here.
    m_BindGeneration = m_BindGeneration == -1 || m_BindGeneration == 0 ? 2 : m_BindGeneration + 1;
    AnimatorEvaluationContext& context = *m_Context;
    // Starting from defaults keeps pointers of an earlier binding from surviving when there are no
    // bindings now.
    context = AnimatorEvaluationContext();
    context.animator = this;
    context.boundObjects = m_BoundObjects;
    const AnimatorAvatarData& data = *m_AvatarData;
    const ControllerBindings* bindings = data.controllerBindings;
    if (bindings != nullptr)
    {
        context.generation = m_BindGeneration;
        // These are borrowed pointers into the bindings and the avatar data; they hold until the
        // next release.
        context.valueConstant = bindings->values->constant;
        context.defaultValues = bindings->values->values;
        context.evaluationSet = data.clipSet;
        context.avatarConstant = data.avatarConstant;
        context.clipSet = data.clipSet->clipSet;
        context.skeletonNodeBindings = bindings->values->nodeIndices;
        context.gravityWeightIndex = context.clipSet != nullptr ? context.clipSet->m_FirstIndex : -1;
        context.rootPositionIndex = bindings->rootPositionCurve;
        context.rootRotationIndex = bindings->rootRotationCurve;
        context.rootScaleIndex = bindings->rootScaleCurve;
        context.hasRootTransformValues = HasRootTransformBindings(*bindings, false) ? 1 : 0;
        context.clipValueCountsFromBindings = 0;
        context.isHuman = AnimatorBindingHasHumanSkeleton(data.avatarConstant) ? 1 : 0;
        context.hasRootMotion = !context.isHuman && data.pose != nullptr && data.pose->m_RootMotion != nullptr ? 1 : 0;
    }
    m_BoundObjects->Resolve(context);
}

// Needs the finished context: each output's playable tree is reallocated from it before the
// playable captures the pose.
void Animator::PreparePlayables()
{
    const AnimatorEvaluationContext& context = *m_Context;
    for (const AnimatorOutputEntry& entry : m_Outputs)
    {
        if (AnimationPlayable* playable = ResolveOutputPlayable(entry))
        {
            AnimatorBindingReallocate(*playable, context);
            playable->CapturePose(context, m_AvatarData->pose);
        }
    }
}

void Animator::RestoreDefaultValues()
{
    const ControllerBindings* bindings = m_AvatarData->controllerBindings;
    if (bindings == nullptr)
        return;
    // The defaults come from the bindings, so this must run before they are released; without
    // bindings nothing is written.
    const kinora::ValueArray& defaults = *bindings->values->values;
    WriteFloatCurveValues(*bindings, defaults);
    WriteObjectReferenceCurveValues(*bindings, defaults);
    WriteIntCurveValues(*bindings, defaults);
    Transform* self = AnimatorBindingTransformOf(GetGameObjectPtr());
    const uint64_t systems = GetWriteChangeSystems();
    // The skeleton's default pose goes first, so that Transform curves bound to the same
    // Transforms have the last word.
    if (m_AvatarData->skeletonBindings != nullptr && m_AvatarData->skeletonBindings->defaultPose != nullptr &&
        AnimatorBindingHasHumanSkeleton(m_AvatarData->avatarConstant))
        WriteSkeletonPoseToTransforms(*m_AvatarData->skeletonBindings, *m_AvatarData->skeletonBindings->defaultPose, 1, systems);
    WriteTransformCurveValues(*bindings, defaults, m_ApplyRootMotion ? self : nullptr, systems);
    // Queued once, after both Transform writes.
    if (self != nullptr)
        self->QueueChanges();
}

// Releases in the reverse order of the build, and only outside a write. Listeners are told first,
// while the bindings still exist.
void Animator::ClearBindings()
{
    if ((m_EvaluationFlags & kEvaluationWriting) != 0)
        return;
    NotifyEventListeners(kAnimatorUnboundEvent);
    SyncFence(m_AvatarData->fence);
    m_AvatarRootID = 0;
    ReleaseClipBindings();
    ReleaseAvatarData();
    // Only an unregistered Animator stops its graph; during a rebind of a registered one the graph
    // and controller playable carry on. The playable is released after ReleaseClipBindings, which
    // still reaches it through the outputs, and is kept when the controller state has to survive a
    // disable.
    if (!IsRegistered())
    {
        if (PlayableGraph* graph = m_Graph.Resolve())
        {
            graph->Stop();
            if (!m_KeepAnimatorControllerStateOnDisable)
                ReleaseControllerPlayable();
        }
    }
    // Ends the registration that BuildAvatarData makes with the Avatar; the next build adds it
    // again.
    m_AvatarUsers.Clear();
}
