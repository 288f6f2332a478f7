// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A small humanoid for the retargeting and IK tests: node 0 the root, node b + 1 human bone b (parents as the
// body's), a standing reference pose, joint axes on every bone but the hips (a turned joint frame, limits of one
// radian, twist applied first), and the human record mapping all 25 bones. Owns its records.
#pragma once

#include <cmath>

#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Kinora/Tests/KinoraTestUtilities.h"

namespace KinoraTests
{
// Two numberings meet here: axes and the accessors' arguments go by bone, nodes and poses by bone
// + 1. Tests set the local pose through Local and read the result through Global.
class TestHumanoid
{
public:
    static constexpr uint32_t kNodeCount = kinora::kHumanBoneCount + 1;

    TestHumanoid()
    {
        using kinora::float4;
        // Indexed by bone and relative to the parent: -0.45 in y means that far below the parent,
        // not a height.
        static const float4 kOffsets[kinora::kHumanBoneCount] = {
            {0.0f, 1.0f, 0.0f, 0.0f},    {-0.1f, -0.05f, 0.0f, 0.0f}, {0.1f, -0.05f, 0.0f, 0.0f},   {0.0f, -0.45f, 0.0f, 0.0f},
            {0.0f, -0.45f, 0.0f, 0.0f},  {0.0f, -0.45f, 0.0f, 0.0f},  {0.0f, -0.45f, 0.0f, 0.0f},   {0.0f, 0.1f, 0.0f, 0.0f},
            {0.0f, 0.15f, 0.0f, 0.0f},   {0.0f, 0.15f, 0.0f, 0.0f},   {0.0f, 0.15f, 0.0f, 0.0f},    {0.0f, 0.1f, 0.0f, 0.0f},
            {-0.05f, 0.1f, 0.0f, 0.0f},  {0.05f, 0.1f, 0.0f, 0.0f},   {-0.1f, 0.0f, 0.0f, 0.0f},    {0.1f, 0.0f, 0.0f, 0.0f},
            {-0.3f, 0.0f, 0.0f, 0.0f},   {0.3f, 0.0f, 0.0f, 0.0f},    {-0.25f, 0.0f, 0.0f, 0.0f},   {0.25f, 0.0f, 0.0f, 0.0f},
            {0.0f, -0.05f, 0.1f, 0.0f},  {0.0f, -0.05f, 0.1f, 0.0f},  {-0.03f, 0.05f, 0.08f, 0.0f}, {0.03f, 0.05f, 0.08f, 0.0f},
            {0.0f, -0.03f, 0.05f, 0.0f},
        };
        m_Skeleton = kinora::AllocSkeleton(kNodeCount, kinora::kHumanBoneCount, m_Allocator);
        m_Reference = kinora::AllocSkeletonPose(*m_Skeleton, m_Allocator);
        kinora::Node* nodes = m_Skeleton->m_Node.Get();
        nodes[0] = {-1, -1};
        for (int bone = 0; bone < kinora::kHumanBoneCount; ++bone)
        {
            const int32_t node = bone + 1;
            // The + 1 turns a parent bone into its node, and a parent of -1 into root node 0. The
            // hips node gets axes index -1, so entry 0 of the axes array is filled below but no
            // node refers to it.
            nodes[node] = {kinora::HumanBoneParent(bone) + 1, bone == kinora::kHips ? -1 : bone};
            m_Skeleton->m_ID.Get()[node] = 1000u + static_cast<uint32_t>(bone);
            // Only the translation is written; rotation and scale stay as AllocSkeletonPose left
            // them.
            m_Reference->m_X.Get()[node].t = kOffsets[bone];
            kinora::Axes& axes = m_Skeleton->m_AxesArray.Get()[bone];
            // The frames differ from bone to bone and the two sides from each other: bone 10 has
            // turn 0.5, so m_PreQ turns 0.5 radian about z and m_PostQ 0.25 about x. Both are unit
            // quaternions, and bone 0 gets the identity.
            const float turn = 0.05f * static_cast<float>(bone);
            axes.m_PreQ = {0.0f, 0.0f, std::sin(turn * 0.5f), std::cos(turn * 0.5f)};
            axes.m_PostQ = {std::sin(turn * 0.25f), 0.0f, 0.0f, std::cos(turn * 0.25f)};
            axes.m_Limit.m_Min = {-1.0f, -1.0f, -1.0f, 0.0f};
            axes.m_Limit.m_Max = {1.0f, 1.0f, 1.0f, 0.0f};
            axes.m_Type = 1;
            axes.m_Length = 0.1f;
            m_Human.m_HumanBoneIndex[bone] = node;
        }
        // The human record refers to the same skeleton and reference pose that the destructor
        // frees through the raw pointers, so it must not be used after this object is gone.
        m_Human.m_Skeleton.Set(m_Skeleton);
        m_Human.m_SkeletonPose.Set(m_Reference);
        // The reference pose is not copied into either pose here; a test that wants to start from
        // it has to do so itself.
        m_Local = kinora::AllocSkeletonPose(*m_Skeleton, m_Allocator);
        m_Global = kinora::AllocSkeletonPose(*m_Skeleton, m_Allocator);
    }
    ~TestHumanoid()
    {
        kinora::FreeSkeletonPose(m_Global, m_Allocator);
        kinora::FreeSkeletonPose(m_Local, m_Allocator);
        kinora::FreeSkeletonPose(m_Reference, m_Allocator);
        kinora::FreeSkeleton(m_Skeleton, m_Allocator);
    }
    // A copy would free the same four blocks a second time.
    TestHumanoid(const TestHumanoid&) = delete;
    TestHumanoid& operator=(const TestHumanoid&) = delete;

    const kinora::Axes& AxesOf(int bone) const { return m_Skeleton->m_AxesArray.Get()[bone]; }
    // Returns a reference into m_Local, so writing to it poses the bone. Bone -1 reaches the root
    // node.
    kinora::xform& Local(int bone) { return m_Local->m_X.Get()[bone + 1]; }
    /// The global transform of a bone's node from the local pose.
    kinora::xform Global(int bone)
    {
        // The whole pose is worked out again on each call, so edits made through Local show at
        // once, and m_Global is left untouched. The transform is copied before the scratch pose is
        // freed.
        kinora::SkeletonPose* scratch = kinora::AllocSkeletonPose(*m_Skeleton, m_Allocator);
        kinora::SkeletonPoseToGlobal(*m_Skeleton, *m_Local, *scratch);
        const kinora::xform x = scratch->m_X.Get()[bone + 1];
        kinora::FreeSkeletonPose(scratch, m_Allocator);
        return x;
    }

    CountingAllocator m_Allocator;
    kinora::Skeleton* m_Skeleton = nullptr;
    kinora::SkeletonPose* m_Reference = nullptr;
    kinora::SkeletonPose* m_Local = nullptr;
    kinora::SkeletonPose* m_Global = nullptr;
    kinora::Human m_Human;
};
} // namespace KinoraTests
