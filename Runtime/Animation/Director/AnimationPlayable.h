// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation playables' common part: the records an Animator hands to a playable tree (evaluation context,
// pass state, pose buffer and target) and AnimationPlayable, the Playable whose operations run the root-motion
// and animation passes, allocate per-playable evaluation memory and collect clips, events and controllers.
// Playables of another type id sit between animation playables and are passed through by port.
// Structure changes on the main thread; the passes run in an Animator's evaluation job, one job per Animator,
// without locks. Animation playables are created with CreateAnimationPlayable and owned by their graph.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Kinora/ClipBinding.h"
#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Utilities/DynamicArray.h"

class AnimationClip;
struct AnimationScriptingClasses;
class Animator;
class AnimatorBoundObjects;
class Object;
namespace kinora
{
struct AvatarConstant;
struct MotionOutput;
struct SkeletonNodeBinding;
struct ValueArray;
struct ValueArrayConstant;
struct ValueMask;
} // namespace kinora

// The playable type id of animation playables; every other id is passed through.
inline constexpr int32_t kAnimationPlayableTypeId = 0;
// Creator flags of animation playables, and of the playables a controller builds for itself.
inline constexpr uint32_t kAnimationPlayableCreatorFlags = 3;
inline constexpr uint32_t kControllerInternalPlayableCreatorFlags = 7;

// What an Animator binds for its playables; filled by the Animator, read only by playables.
struct AnimatorEvaluationContext
{
    int32_t generation = 1; // 1 while unbound
    const kinora::ValueArrayConstant* valueConstant = nullptr;
    const kinora::ValueArray* defaultValues = nullptr;
    const void* evaluationSet = nullptr;
    const kinora::AvatarConstant* avatarConstant = nullptr;
    const kinora::AnimatorClipSet* clipSet = nullptr;                  // per clip its value tables
    const kinora::SkeletonNodeBinding* skeletonNodeBindings = nullptr; // per avatar skeleton node its value indices
    int32_t gravityWeightIndex = -1;
    int32_t humanValueIndex = -1;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    uint8_t hasRootTransformValues = 0;
    uint8_t clipValueCountsFromBindings = 0;
    uint8_t hasRootMotion = 0;
    uint8_t isHuman = 0;
    uint8_t noSecondHumanPose = 0;
    Animator* animator = nullptr;
    AnimatorBoundObjects* boundObjects = nullptr;
};

// What the Animator tells its playables about the frame (beside the avatar's frame parameters).
struct AnimatorAvatarInput
{
    float deltaTime = 0.0f;
    int32_t targetGoal = -1; // match target: -1 none, 1-5 a goal
    float targetNormalizedTime = 1.0f;
    bool includeCycles = false;
    bool keepVelocities = false; // velocities stay per second instead of being multiplied by the delta
    bool footIK = false;
    bool secondIK = false;
};

// One pass's instructions; mixers copy and change it for their inputs.
struct AnimationPassState
{
    bool evaluateGenericValues = false;
    const kinora::ValueMask* neededMask = nullptr;
    AnimatorAvatarInput* avatarInput = nullptr; // the controller playable ends a finished match target in it
    bool additive = false;
    const kinora::HumanPoseMask* bodyMask = nullptr;   // the full mask when null
    const kinora::ValueArray* defaultValues = nullptr; // null: the context's
    const kinora::ValueArray* baseValues = nullptr;    // the layers below, null outside layers
};

// Evaluated values with what was written, the root motion and the human poses (the runtime's result record).
using AnimationPoseBuffer = kinora::PlayableAnimationResult;

// Where a pass writes, with the IK requests OR-accumulated by the evaluated states.
struct AnimationPoseTarget
{
    AnimationPoseBuffer* buffer = nullptr;
    bool footIK = false;
    bool secondIK = false;
};

/// The root and human flags a pose buffer of this context carries.
inline bool ContextHasMotion(const AnimatorEvaluationContext& context)
{
    return context.hasRootMotion || context.isHuman;
}
/// The state's body mask, else the full mask.
const kinora::HumanPoseMask& PassBodyMask(const AnimationPassState& state);
/// The state's default values, else the context's; null for an additive state.
const kinora::ValueArray* PassDefaultValues(const AnimatorEvaluationContext& context, const AnimationPassState& state);

class AnimationPlayable;
class AnimationClipPlayable;
class AnimatorControllerPlayable;

// One clip's time range played in a frame, from which its events are fired.
struct AnimationClipEventRange
{
    AnimationClip* clip = nullptr;
    float currentTime = 0.0f;  // clip time, seconds
    float previousTime = 0.0f; // clip time, seconds
    int32_t stateNameHash = 0;
    int32_t statePathHash = 0;
    int32_t stateFullPathHash = 0;
    float stateNormalizedTime = 0.0f;
    float stateLength = 0.0f;
    float stateSpeed = 0.0f;
    float stateSpeedMultiplier = 0.0f;
    int32_t stateTagHash = 0;
    int32_t stateLoop = 0;
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
    float effectiveSpeed = 0.0f;
    int32_t includeEnd = 1; // 0 when the range was clipped to a transition end on a cycle boundary
};

class AnimationPlayable : public Playable
{
public:
    explicit AnimationPlayable(int32_t playableTypeId = kAnimationPlayableTypeId);

    /// Deallocates the evaluation memory, then the playable's destruction.
    void Destroy() override;
    /// The connection, then the inputs are marked changed whatever the result.
    bool SetInputConnection(Playable* source, int port, int sourceOutputPort) override;

    virtual void AllocateBindings(const AnimatorEvaluationContext& context) { AllocatePlayableMemory(context); }
    /// Defaults: forward to every animation input with the same arguments.
    virtual void ProcessRootMotion(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                   AnimationPoseTarget& target);
    virtual void ProcessAnimation(const AnimatorEvaluationContext& context, const AnimationPassState& state,
                                  AnimationPoseTarget& target);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    /// Clears inputsChanged, then forwards.
    virtual void CapturePose(const AnimatorEvaluationContext& context, AnimationPoseBuffer* pose);
    /// Forwards to input i with weight x input weight i.
    virtual void CollectAnimationEvents(dynamic_array<AnimationClipEventRange>& ranges, float weight);
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& clips);
    virtual void AddObjectUsers(dynamic_array<Object*>& users);
    /// Per node, never recursive: marks allocated and clean.
    virtual void AllocatePlayableMemory(const AnimatorEvaluationContext& context);
    virtual void DeallocatePlayableMemory();
    /// inputsChanged or any animation input's answer.
    virtual bool HasInputsChanged() const;
    /// False without inputs, else the OR of the inputs' answers.
    virtual bool QueryPassFlag() const;
    virtual Object* GetAnimationAsset() const { return nullptr; }
    virtual void SetLastEventWeight(float /*weight*/) {}

    /// The animation playable feeding input `index`, through pass-through playables by their output port; null
    /// for an empty input or an index past the input count.
    AnimationPlayable* GetAnimationInput(int index) const;
    /// The top of this playable's single-output chain of playables of the type id; null when a playable of the
    /// chain feeds two or more outputs.
    AnimationPlayable* FindAnimationRoot(int32_t typeId = kAnimationPlayableTypeId);
    /// Flags the memory for reallocation and tells the animation root that a descendant changed.
    void SetDirty();

    kinora::memory::HeapAllocator m_Allocator{kMemAnimation};
    bool m_InputsChanged = false;
    bool m_PoseCapturePending = false;
    bool m_MemoryDirty = false;
    bool m_DescendantDirty = false;
    bool m_MemoryAllocated = false;
};

/// The managed class of an animation playable or output kind from the animation module's class table (built on
/// first use); null while the scripting runtime lacks it. Main thread.
ScriptingClassPtr GetAnimationPlayableScriptingClass(ScriptingClassPtr AnimationScriptingClasses::*slot);

/// The graph's connection, then the inputs-changed flags of both playables are cleared: a graph built by a
/// controller does not count as a topology change.
bool ConnectAnimationPlayables(AnimationPlayable* source, AnimationPlayable* destination, int sourcePort, int destinationPort);

/// Allocates T (label Director, alignment 16, room for the kind's extension after it), registers it in the
/// graph with creator flags 3 and marks the graph not thread-safe when T is not.
template <typename T, typename... Args>
T* CreateAnimationPlayable(PlayableGraph& graph, const PlayableExtensionKind* kind, Args&&... args)
{
    static_assert(alignof(T) <= 16);
    void* memory = AllocateMemory(sizeof(T) + GetExtensionSize(kind), 16, kMemDirector, 0, __FILE__, __LINE__);
    T* playable = new (memory) T(std::forward<Args>(args)...);
    playable->m_CreatorFlags = kAnimationPlayableCreatorFlags;
    graph.AddPlayable(playable);
    playable->m_ExtensionKind = kind;
    if (!playable->IsThreadSafe())
        graph.MarkNotThreadSafe();
    return playable;
}
