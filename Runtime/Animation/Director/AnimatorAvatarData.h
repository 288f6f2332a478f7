// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What a bound Animator evaluates with: its avatar constant (its Avatar's, or a default one it owns), the
// skeleton and controller bindings to its scene, the clip set they were built from, the pose buffer the passes
// evaluate into and the frame's avatar input and root values. Owned by the Animator (AnimatorBinding.cpp builds
// and releases it); the passes use it from the Animator's evaluation job and the main thread between the jobs.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Jobs/JobFence.h"

struct AnimationSetBindings;
struct ControllerBindings;
struct SkeletonTransformBindings;
namespace kinora
{
struct AvatarConstant;
struct AvatarFrameParams;
struct AvatarMemory;
struct AvatarResult;
struct AvatarScratch;
struct SkeletonPose;
} // namespace kinora

// What a human Animator retargets and solves with (all null for a generic avatar): the frame parameters, the root
// and feet kept across frames, the human skeleton poses of the solve and the result's three human poses (the third
// carries the IK goals the scripts set) and local avatar skeleton pose.
struct AnimatorHumanData
{
    kinora::AvatarFrameParams* params = nullptr;
    kinora::AvatarMemory* memory = nullptr;
    kinora::AvatarScratch* scratch = nullptr;
    kinora::AvatarResult* result = nullptr;
    bool firstRetarget = false; // the solve of this frame's first pass computes the goal hints
    bool applyNow = false;      // the next solve runs (a script set goals in an IK layer pass)
};

// The Animator's root motion of the last first pass, in world space.
struct AnimatorRootMotion
{
    kinora::float4 deltaPosition;
    kinora::float4 deltaRotation{0.0f, 0.0f, 0.0f, 1.0f};
    kinora::float4 velocity;
    kinora::float4 angularVelocity;
};

struct AnimatorAvatarData
{
    kinora::memory::HeapAllocator allocator{kMemAnimation}; // every record below
    kinora::AvatarConstant* avatarConstant = nullptr;
    bool ownsAvatarConstant = false; // a default constant built for an Animator without avatar
    bool ready = false;
    SkeletonTransformBindings* skeletonBindings = nullptr;
    ControllerBindings* controllerBindings = nullptr;
    AnimationSetBindings* ownClipSet = nullptr;    // built from the outputs' clips; null when the controller's is used
    const AnimationSetBindings* clipSet = nullptr; // what the controller bindings were built from
    AnimationPoseBuffer* pose = nullptr;           // what the passes evaluate into
    kinora::SkeletonPose* localPose = nullptr;     // optimized hierarchies with skeleton nodes: the composed pose
    kinora::SkeletonPose* globalPose = nullptr;    // and its global form (root node at the avatar root)
    AnimatorHumanData human;                       // human avatars with a skeleton
    AnimatorAvatarInput input;
    kinora::xform avatarX = kinora::XformIdentity(); // the Animator Transform's world root before the motion
    AnimatorRootMotion rootMotion;
    bool rootMotionRequested = false; // every output of positive weight asks for root motion
    bool firstEval = true;            // cleared after an evaluation with a non-zero delta
    bool skeletonPoseOutputReady = false;
    bool writePending = false;
    JobFence fence; // skin-matrix jobs that read the pose leave their fence here
};
