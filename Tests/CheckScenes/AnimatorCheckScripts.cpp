// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/AnimatorCheckScripts.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/Animator.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Registers a script assembly with one class, ChainCheck, which switches the model's Animator
// between two poses and logs each frame whether the results are right. Update sets the "Curl"
// parameter on two fixed frames. LateUpdate reads the layer's state and transition from the
// Animator, selects the matching pose tables and reports on local pose, world pose and collider
// position. The free functions supply the expected values and the comparisons. Nothing is kept
// between frames in the script itself; the frame number and the Animator's own state decide what
// happens.
constexpr char kAnimatorCheckNamespace[] = "Korva.AnimatorCheck";
// Values the Animator computed and values the check expects agree to this much (float blending and normalising).
constexpr float kAnimatorCheckTolerance = 1e-5f;

// Plain quaternion and vector maths of the check's own, so that the engine's results are compared with a
// computation that does not share its code.
struct AnimatorCheckFrame
{
    float position[3];
    float rotation[4];
};

// The product a * b applies b first and then a, so a parent's rotation goes on the left. The
// components are ordered x, y, z, w. The four locals allow out to be the same array as a or b.
// Example: 90 degrees about y, (0, 0.7071, 0, 0.7071), multiplied by itself gives (0, 1, 0, 0),
// which is 180 degrees.
void AnimatorCheckQuatMul(const float a[4], const float b[4], float out[4])
{
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

// Needs a quaternion of unit length, otherwise the result is distorted. Example: 90 degrees about
// y turns (0, 0, 1) into (1, 0, 0): c is (0.7071, 0, 0) and cc is (0, 0, -0.5), so x becomes 2 *
// 0.7071 * 0.7071 = 1 and z becomes 1 - 1 = 0.
void AnimatorCheckRotate(const float q[4], const float v[3], float out[3])
{
    // v + 2w (q x v) + 2 q x (q x v)
    const float c[3] = {q[1] * v[2] - q[2] * v[1], q[2] * v[0] - q[0] * v[2], q[0] * v[1] - q[1] * v[0]};
    const float cc[3] = {q[1] * c[2] - q[2] * c[1], q[2] * c[0] - q[0] * c[2], q[0] * c[1] - q[1] * c[0]};
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] + 2.0f * (q[3] * c[i] + cc[i]);
}

// The larger difference of two positions, or of two rotations taken with the same sign.
float AnimatorCheckDifference(const float* a, const float* b, int count)
{
    float dot = 0.0f;
    for (int i = 0; i < count; ++i)
        dot += a[i] * b[i];
    // A quaternion and its negation are the same rotation, so b is flipped when the two point
    // apart: (0, 0, 0, 1) against (0, 0, 0, -1) differs by 0. A count of 4 marks a rotation;
    // positions are never flipped, so 1 against -1 differs by 2.
    const float sign = count == 4 && dot < 0.0f ? -1.0f : 1.0f;
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = std::fmax(largest, std::fabs(a[i] - sign * b[i]));
    return largest;
}

// The pose `weight` of the way from `from` to `to`, blended as the Animator's mixer does: positions linearly,
// rotations summed with aligned signs and normalised.
AnimatorCheckBonePose AnimatorCheckBlend(const AnimatorCheckBonePose& from, const AnimatorCheckBonePose& to, float weight)
{
    AnimatorCheckBonePose blended{};
    for (int i = 0; i < 3; ++i)
        blended.position[i] = from.position[i] * (1.0f - weight) + to.position[i] * weight;
    float dot = 0.0f;
    for (int i = 0; i < 4; ++i)
        dot += from.rotation[i] * to.rotation[i];
    // Without the aligned sign the sum could take the long way round, or cancel out to zero when
    // the two are opposite signs of one rotation.
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    float length = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        blended.rotation[i] = from.rotation[i] * (1.0f - weight) + sign * to.rotation[i] * weight;
        length += blended.rotation[i] * blended.rotation[i];
    }
    // For unit inputs and a weight from 0 to 1 the aligned sum is never shorter than about 0.707,
    // so the division is well defined. Example: halfway from no rotation to 90 degrees about y
    // sums to (0, 0.3536, 0, 0.8536) with length 0.9239, giving (0, 0.3827, 0, 0.9239), which is
    // 45 degrees.
    length = std::sqrt(length);
    for (float& value : blended.rotation)
        value /= length;
    return blended;
}

// The pose table of a state of the check's controller; null for another state.
const AnimatorCheckBonePose* AnimatorCheckStatePose(const std::string& state)
{
    // These are the controller's state names, not the clip names "Reach" and "Curl".
    if (state == "Reaching")
        return kAnimatorCheckReachPose;
    if (state == "Curling")
        return kAnimatorCheckCurlPose;
    return nullptr;
}

AnimatorCheckFrame AnimatorCheckWorld(const Transform& transform)
{
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    return {{position.x, position.y, position.z}, {rotation.x, rotation.y, rotation.z, rotation.w}};
}

AnimatorCheckFrame AnimatorCheckLocal(const Transform& transform)
{
    const Vector3f position = transform.GetLocalPosition();
    const Quaternionf rotation = transform.GetLocalRotation();
    return {{position.x, position.y, position.z}, {rotation.x, rotation.y, rotation.z, rotation.w}};
}

std::string AnimatorCheckValues(const float* values, int count)
{
    std::string text;
    char number[32];
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(number, sizeof(number), i == 0 ? "%.6f" : " %.6f", values[i]);
        text += number;
    }
    return text;
}

struct ChainCheck : KorvaEngine::ScriptBehaviour
{
    void Update()
    {
        Animator* animator = NativeAnimator();
        if (animator == nullptr)
            return Log("frame " + std::to_string(Frame()) + ": the model has no Animator");
        if (Frame() == kAnimatorCheckCurlFrame || Frame() == kAnimatorCheckUncurlFrame)
        {
            const bool curl = Frame() == kAnimatorCheckCurlFrame;
            animator->SetBoolString("Curl", curl);
            // The value is read back from the Animator, so the log shows what the controller holds
            // and not what was asked for.
            Log("frame " + std::to_string(Frame()) + ": Curl " + (animator->GetBoolString("Curl") ? "on" : "off"));
        }
    }

    // After the frame's animation: the state the layer is in, its transition time and the three checks.
    void LateUpdate()
    {
        Animator* animator = NativeAnimator();
        AnimatorControllerPlayable* playable = animator != nullptr ? animator->GetControllerPlayable() : nullptr;
        // Layer 0 is the controller's only layer. Each step of this chain passes a null on, so a
        // missing Animator, playable or memory ends in the one message below.
        const kinora::StateMachineMemory* memory = playable != nullptr ? playable->GetStateMachineMemory(0) : nullptr;
        if (memory == nullptr)
            return Log("frame " + std::to_string(Frame()) + ": the Animator has no state machine");
        const std::string current = StateName(*animator, *playable, 0);
        // State 1, the next state, is asked for only during a transition; otherwise the name stays
        // empty and is not used.
        const std::string next = memory->m_InTransition ? StateName(*animator, *playable, 1) : std::string();
        const AnimatorCheckBonePose* from = AnimatorCheckStatePose(current);
        // Outside a transition both ends are the same pose and the weight below is 0, so CheckPose
        // needs no separate case for a settled state.
        const AnimatorCheckBonePose* to = memory->m_InTransition ? AnimatorCheckStatePose(next) : from;
        char head[96];
        if (memory->m_InTransition)
            std::snprintf(head, sizeof(head), "frame %d %s to %s T %.4f", Frame(), current.c_str(), next.c_str(),
                          memory->m_TransitionTime);
        else
            std::snprintf(head, sizeof(head), "frame %d %s", Frame(), current.c_str());
        // Also reached when StateName answers "?", because that name has no pose table either.
        if (from == nullptr || to == nullptr)
            return Log(std::string(head) + ": not a state of the check");
        // The transition time is used directly as the blend weight, so it is read as a fraction of
        // the transition and not as seconds: 0.25 expects a pose a quarter of the way to the next
        // state.
        const float weight = memory->m_InTransition ? memory->m_TransitionTime : 0.0f;
        Log(std::string(head) + ": pose " + CheckPose(from, to, weight) + ", world " + CheckWorld() + ", physics " +
            CheckPhysics());
    }

    // Each bone's local values against the (blended) pose of the states.
    std::string CheckPose(const AnimatorCheckBonePose* from, const AnimatorCheckBonePose* to, float weight) const
    {
        // Stops at the first bone that differs, so the message names the bone nearest the model
        // and says nothing about those below it.
        for (int bone = 0; bone < kAnimatorCheckBoneCount; ++bone)
        {
            const Transform* transform = Bone(bone);
            if (transform == nullptr)
                return std::string(kAnimatorCheckBoneNames[bone]) + " missing";
            const AnimatorCheckBonePose expected = AnimatorCheckBlend(from[bone], to[bone], weight);
            const AnimatorCheckFrame local = AnimatorCheckLocal(*transform);
            if (AnimatorCheckDifference(local.position, expected.position, 3) > kAnimatorCheckTolerance ||
                AnimatorCheckDifference(local.rotation, expected.rotation, 4) > kAnimatorCheckTolerance)
                return std::string(kAnimatorCheckBoneNames[bone]) + " at " + AnimatorCheckValues(local.position, 3) + " / " +
                       AnimatorCheckValues(local.rotation, 4) + " instead of " + AnimatorCheckValues(expected.position, 3) +
                       " / " + AnimatorCheckValues(expected.rotation, 4);
        }
        return "ok";
    }

    // Each bone's world values against the model's world pose and the local values composed down the chain: what
    // the ragdoll copies at death.
    std::string CheckWorld() const
    {
        // The first bone is a direct child of the model, so the model's world pose is the first
        // parent.
        AnimatorCheckFrame parent = AnimatorCheckWorld(ModelTransform());
        for (int bone = 0; bone < kAnimatorCheckBoneCount; ++bone)
        {
            const Transform& transform = *Bone(bone);
            const AnimatorCheckFrame local = AnimatorCheckLocal(transform);
            AnimatorCheckFrame composed{};
            // World position is the parent's position plus the local position turned by the
            // parent's rotation. Scale is left out, which holds because the scene gives a scale
            // only to the cube children and none to the model or the bones. Example: below a model
            // at (0.5, -1, 2) turned 30 degrees about y, a local (0, 0, 1) lands at (1, -1,
            // 2.866).
            AnimatorCheckRotate(parent.rotation, local.position, composed.position);
            for (int i = 0; i < 3; ++i)
                composed.position[i] += parent.position[i];
            AnimatorCheckQuatMul(parent.rotation, local.rotation, composed.rotation);
            const AnimatorCheckFrame world = AnimatorCheckWorld(transform);
            if (AnimatorCheckDifference(world.position, composed.position, 3) > kAnimatorCheckTolerance ||
                AnimatorCheckDifference(world.rotation, composed.rotation, 4) > kAnimatorCheckTolerance)
                return std::string(kAnimatorCheckBoneNames[bone]) + " at " + AnimatorCheckValues(world.position, 3) +
                       " instead of " + AnimatorCheckValues(composed.position, 3);
            // Continues from the engine's world value and not from the composed one, so each bone
            // is tested for a single step: rounding does not build up along the chain, and an
            // error is reported at the bone where it starts.
            parent = world;
        }
        return "ok";
    }

    // The tip's box collider (centred on the tip) where the tip is: its bounds come from the physics scene after
    // the transform sync, which moves the collider only when the Animator's write marked it.
    std::string CheckPhysics() const
    {
        const Transform& tip = *Bone(kAnimatorCheckBoneCount - 1);
        // The static cast is valid because the lookup asks for the Collider type; a null result
        // stays null and is handled below.
        const auto* collider = static_cast<const Collider*>(tip.GetGameObject().FindComponentOfType(TypeOf<Collider>()));
        if (collider == nullptr)
            return "no collider on the tip";
        const AABB bounds = collider->GetBounds();
        const AnimatorCheckFrame world = AnimatorCheckWorld(tip);
        const float center[3] = {bounds.GetCenter().x, bounds.GetCenter().y, bounds.GetCenter().z};
        // Tested before the centre, so that a collider with empty bounds is reported as such and
        // not as one in the wrong place.
        if (bounds.GetExtent().x <= 0.0f)
            return "the tip's collider has no shape";
        // The centre can be compared without regard to rotation: the axis-aligned bounds of a
        // turned box grow evenly on both sides and keep the box's centre.
        if (AnimatorCheckDifference(center, world.position, 3) > kAnimatorCheckTolerance)
            return "collider at " + AnimatorCheckValues(center, 3) + " instead of " + AnimatorCheckValues(world.position, 3);
        return "ok";
    }

    const Transform& ModelTransform() const
    {
        return *static_cast<const Transform*>(NativeComponent()->GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    }

    Transform* Bone(int bone) const
    {
        // The paths start at the model, and the bone is looked up again on each call, so no
        // pointer is held from one frame to the next. The result is null when the path finds
        // nothing, which CheckPose reports as a missing bone.
        return const_cast<Transform&>(ModelTransform()).FindRelative(kAnimatorCheckBonePaths[bone], false);
    }

    // The native script component (the wrapper's base names shadow the native classes here).
    const ::Component* NativeComponent() const
    {
        // Gives null when the cached pointer is null or refers to an object that is not a
        // component; NativeAnimator passes that on as having no Animator.
        return dynamic_cast<const ::Component*>(static_cast<const ::Object*>(m_CachedPtr));
    }

    Animator* NativeAnimator() const
    {
        const ::Component* component = NativeComponent();
        return component != nullptr ? static_cast<Animator*>(component->GetGameObject().FindComponentOfType(TypeOf<Animator>()))
                                    : nullptr;
    }

    // The name of the layer's current (which 0) or next (1) state, from the controller's strings.
    static std::string StateName(const Animator& animator, const AnimatorControllerPlayable& playable, int which)
    {
        AnimatorStateInfo info;
        const auto* controller = dynamic_cast<const AnimatorController*>(animator.GetRuntimeAnimatorController());
        // The info is filled in by GetStateInfo and read only after it succeeds. The "?" returned
        // here matches no state of the check.
        if (controller == nullptr || !playable.GetStateInfo(0, which, info))
            return "?";
        // The state is known by its name hash only; the controller's string table turns it back
        // into text, which is copied into the returned string.
        return controller->StringFromID(static_cast<uint32_t>(info.nameHash)).c_str();
    }

    // The player's frame number counted from 0.
    static int Frame() { return KorvaEngine::Time::get_frameCount() - 1; }

    static void Log(const std::string& text)
    {
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(("Animator check: " + text).c_str())));
    }
};

void LoadAnimatorCheckScripts(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    // The namespace and class name must equal those on the scene's "script" line, or the scene's
    // component will not find this class. The size covers the native layout including the
    // ScriptBehaviour base, so it has to follow the struct, as sizeof does.
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kAnimatorCheckNamespace,
                                                   .name = "ChainCheck",
                                                   .parent = c.scriptBehaviour,
                                                   .size = sizeof(ChainCheck)}))
        .Method<&ChainCheck::Update>("Update", voidType, {})
        .Method<&ChainCheck::LateUpdate>("LateUpdate", voidType, {});
}
} // namespace

void RegisterAnimatorCheckScripts()
{
    // Makes repeated calls harmless: only the first one registers the assembly. The class itself
    // is added later, when LoadAnimatorCheckScripts is called with the image.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kAnimatorCheckAssembly, &LoadAnimatorCheckScripts);
}
