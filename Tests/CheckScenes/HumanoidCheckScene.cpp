// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/HumanoidCheckScene.h"

#include <cstdio>
#include <new>
#include <string>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/AvatarEvaluation.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Utilities/CRC32.h"
#include "Tools/DataBuilder/CheckSceneData.h"

namespace
{
// Each bone's position in its parent's space, in the order of the human bones.
constexpr float kHumanoidCheckOffsets[kinora::kHumanBoneCount][3] = {
    {0.0f, 0.0f, 0.0f},   {-0.1f, -0.05f, 0.0f}, {0.1f, -0.05f, 0.0f},   {0.0f, -0.45f, 0.0f},  {0.0f, -0.45f, 0.0f},
    {0.0f, -0.45f, 0.0f}, {0.0f, -0.45f, 0.0f},  {0.0f, 0.1f, 0.0f},     {0.0f, 0.15f, 0.0f},   {0.0f, 0.15f, 0.0f},
    {0.0f, 0.15f, 0.0f},  {0.0f, 0.1f, 0.0f},    {-0.05f, 0.1f, 0.0f},   {0.05f, 0.1f, 0.0f},   {-0.1f, 0.0f, 0.0f},
    {0.1f, 0.0f, 0.0f},   {-0.3f, 0.0f, 0.0f},   {0.3f, 0.0f, 0.0f},     {-0.25f, 0.0f, 0.0f},  {0.25f, 0.0f, 0.0f},
    {0.0f, -0.05f, 0.1f}, {0.0f, -0.05f, 0.1f},  {-0.03f, 0.05f, 0.08f}, {0.03f, 0.05f, 0.08f}, {0.0f, -0.03f, 0.05f},
};

// The bone's path below the humanoid's object ("Hips/Spine/Chest").
std::string HumanoidCheckPath(int bone)
{
    // Recurses until HumanBoneParent gives a negative parent, so the names join from the root bone
    // down. HumanoidCheckSceneText builds its objects from the same two functions, which keeps
    // these paths equal to the objects' real paths below "Humanoid".
    const int parent = kinora::HumanBoneParent(bone);
    const std::string name = kinora::HumanBoneName(bone);
    return parent < 0 ? name : HumanoidCheckPath(parent) + "/" + name;
}

// Node 0 the avatar root, node b + 1 human bone b; the reference pose from the offsets.
bool HumanoidCheckSkeleton(RuntimeBaseAllocator& allocator, bool withAxes, kinora::Skeleton*& skeleton,
                           kinora::SkeletonPose*& pose)
{
    // The extra node is the avatar root, so every node index in here is a bone index plus one: 25
    // bones make 26 nodes. The axes are counted and indexed by bone instead, without that shift.
    const uint32_t nodeCount = kinora::kHumanBoneCount + 1;
    skeleton = kinora::AllocSkeleton(nodeCount, withAxes ? kinora::kHumanBoneCount : 0, allocator);
    // A null skeleton leaves the pose null too, so the one test below covers both allocations.
    pose = skeleton != nullptr ? kinora::AllocSkeletonPose(*skeleton, allocator) : nullptr;
    if (pose == nullptr)
        return false;
    kinora::Node* nodes = skeleton->m_Node.Get();
    nodes[0] = {-1, -1};
    skeleton->m_ID.Get()[0] = 0;
    for (int bone = 0; bone < kinora::kHumanBoneCount; ++bone)
    {
        const uint32_t node = static_cast<uint32_t>(bone) + 1;
        // Adding 1 turns a parent bone into its node, and a parent of -1 into node 0, the avatar
        // root. The second number is the index into m_AxesArray, or -1 for a node without joint
        // axes; the hips get -1 although the loop still fills the slot at their index.
        nodes[node] = {kinora::HumanBoneParent(bone) + 1, withAxes && bone != kinora::kHips ? bone : -1};
        const std::string path = HumanoidCheckPath(bone);
        // The ID is the checksum of the whole path, not of the bone's own name, so renaming one
        // bone changes the ID of every bone below it as well.
        skeleton->m_ID.Get()[node] = CRCDone(CRCFeed(CRCBegin(), path.data(), path.size()));
        const float* offset = kHumanoidCheckOffsets[bone];
        // Sets the translation alone; the rest of the node's transform stays as AllocSkeletonPose
        // left it.
        pose->m_X.Get()[node].t = kinora::float4(offset[0], offset[1], offset[2], 0.0f);
        if (!withAxes)
            continue;
        kinora::Axes& axes = skeleton->m_AxesArray.Get()[bone];
        axes.m_Limit.m_Min = {-1.0f, -1.0f, -1.0f, 0.0f};
        axes.m_Limit.m_Max = {1.0f, 1.0f, 1.0f, 0.0f};
        axes.m_Type = 1;
        axes.m_Length = 0.1f;
    }
    return true;
}

// Writes the fixed objects and assets first, then two objects for each bone. Both clips hold their
// muscle constant from the first key to the second, so a looping state stands still and a change
// of the forearm comes from the transition. The names here are also keys elsewhere: the scripts
// look up "Bend", "Head", "LeftLowerArm" and "LeftHand" by text.
std::string HumanoidCheckSceneText()
{
    std::string text = R"(# The humanoid check: a humanoid whose left forearm a tap bends.
object Main Camera
position 0 0 -3
component Camera
property m_ClearFlags 2
property m_BackGroundColor 1 1 1 1

asset Mesh Cube
asset Shader Korva/Colour
asset Material Black
property m_Shader Korva/Colour
colour _Color 0 0 0 1

asset AnimationClip Rest
key float - Animator "Left Forearm Stretch" 0 0
key float - Animator "Left Forearm Stretch" 1 0
asset AnimationClip Bend
key float - Animator "Left Forearm Stretch" 0 1
key float - Animator "Left Forearm Stretch" 1 1
asset Avatar HumanoidAvatar
asset AnimatorController HumanoidController
parameter Bend bool
clips Rest, Bend
layer Base
state Rest Rest loop nofootik
state Bent Bend loop nofootik
transition Rest Bent if Bend

object Humanoid
component Animator
property m_Avatar HumanoidAvatar
property m_Controller HumanoidController
script KorvaHumanoidCheck.dll Korva.HumanoidCheck BendOnTap

object Marker
position 0.8 0.6 -0.6
component LookAtConstraint
script KorvaHumanoidCheck.dll Korva.HumanoidCheck AimAtHead
object Marker Cube
parent Marker
scale 0.04 0.04 0.2
component MeshFilter
property m_Mesh Cube
component MeshRenderer
property m_Materials Black
)";
    for (int bone = 0; bone < kinora::kHumanBoneCount; ++bone)
    {
        const std::string name = kinora::HumanBoneName(bone);
        const int parent = kinora::HumanBoneParent(bone);
        const float* offset = kHumanoidCheckOffsets[bone];
        char position[96];
        // The offsets come from the table that also fills the avatar's reference pose, so scene
        // and avatar agree at rest. Seven digits hide the float's rounding: -0.05f is written as
        // -0.05.
        std::snprintf(position, sizeof(position), "position %.7g %.7g %.7g\n", offset[0], offset[1], offset[2]);
        // A bone without a parent goes below "Humanoid", the object that carries the Animator,
        // because the avatar's paths start there.
        text += "object " + name + "\nparent " +
                (parent < 0 ? std::string("Humanoid") : std::string(kinora::HumanBoneName(parent))) + "\n" + position;
        // The bone's cube is a child, so that its size does not scale the bones below.
        text += "object " + name + " Cube\nparent " + name +
                "\nscale 0.05 0.05 0.05\ncomponent MeshFilter\nproperty m_Mesh Cube\ncomponent MeshRenderer\nproperty "
                "m_Materials Black\n";
    }
    return text;
}
} // namespace

const char* GetHumanoidCheckSceneDescription()
{
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // and later calls return the same text.
    static const std::string scene = HumanoidCheckSceneText();
    return scene.c_str();
}

// Makes two skeletons with the same nodes: one without axes for the avatar, and one with joint
// axes for the human, whose muscles need them. All of it comes from the avatar's own allocator.
bool BuildHumanoidCheckAvatar(Avatar& avatar)
{
    RuntimeBaseAllocator& allocator = avatar.GetAllocator();
    kinora::Skeleton* avatarSkeleton = nullptr;
    kinora::SkeletonPose* avatarPose = nullptr;
    kinora::SkeletonPose* defaultPose = nullptr;
    kinora::Skeleton* humanSkeleton = nullptr;
    kinora::SkeletonPose* humanPose = nullptr;
    // The order matters: the default pose is sized from avatarSkeleton, which exists once the
    // first call has succeeded, and the first failure skips the rest.
    if (!HumanoidCheckSkeleton(allocator, false, avatarSkeleton, avatarPose) ||
        (defaultPose = kinora::AllocSkeletonPose(*avatarSkeleton, allocator)) == nullptr ||
        !HumanoidCheckSkeleton(allocator, true, humanSkeleton, humanPose))
        return false;
    // The new default pose does not hold the bone offsets yet; it takes them from the avatar pose
    // that HumanoidCheckSkeleton has filled.
    kinora::CopySkeletonPosePrefix(*avatarPose, *defaultPose);
    void* memory = allocator.Allocate(sizeof(kinora::Human), alignof(kinora::Human));
    if (memory == nullptr)
        return false;
    auto* human = new (memory) kinora::Human();
    human->m_Skeleton.Set(humanSkeleton);
    human->m_SkeletonPose.Set(humanPose);
    // The values are node indices of the human skeleton, so bone 0 maps to node 1; node 0 is the
    // root and belongs to no bone.
    for (int bone = 0; bone < kinora::kHumanBoneCount; ++bone)
        human->m_HumanBoneIndex[bone] = bone + 1;
    kinora::AvatarConstant* constant = kinora::BuildAvatarConstant(avatarSkeleton, avatarPose, defaultPose, human, nullptr, -1,
                                                                   kinora::XformIdentity(), allocator);
    if (constant == nullptr)
        return false;
    // Reached once every part has been built, so a false return leaves the avatar's constant as it
    // was.
    avatar.SetAvatarConstant(constant, 0);
    return true;
}

bool BuildHumanoidCheckData(const char* bundleFolder)
{
    return BuildCheckSceneData(bundleFolder, GetHumanoidCheckSceneDescription());
}
