// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Avatar.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/Skeleton.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using namespace kinora;

// Checks how an avatar holds, repairs, stores and validates its constant. MakeHumanAvatar builds a
// small skeleton and a human whose nodes match the avatar's by path hash, and the tests then
// change one detail or ask for a consistency check. Stored data goes through a write and a read
// into a second avatar, so the checks made on reading are exercised too. Two kinds of damage are
// told apart: a bad skeleton drops the whole constant, while a missing limb bone drops only the
// human.
class AvatarTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
    }
    // Objects are recorded as they are made, so tests never delete them by hand.
    template <typename T> T* Make()
    {
        T* object = CreateAnimationTestObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    /// An avatar skeleton of `avatarNodes` chained nodes with path hashes 1000 + i, and a human whose skeleton has
    /// `humanNodes` nodes named like the avatar's last ones (in reverse), with `indexCount` human index entries.
    Avatar* MakeHumanAvatar(uint32_t avatarNodes, uint32_t humanNodes, uint32_t indexCount)
    {
        Avatar* avatar = Make<Avatar>();
        // Every block of the constant comes from the avatar's own allocator, because the avatar
        // holds the constant after SetAvatarConstant.
        RuntimeBaseAllocator& allocator = avatar->GetAllocator();
        AvatarConstant* constant = AllocAvatarConstant(allocator);
        Skeleton* skeleton = AllocSkeleton(avatarNodes, 0, allocator);
        for (uint32_t i = 0; i < avatarNodes; ++i)
        {
            // Node 0 gets parent -1 and is the root; each later node hangs from the one before it.
            // With 4 nodes the parents are -1, 0, 1, 2, so a parent comes before its child, as
            // reading requires.
            skeleton->m_Node[i].m_ParentId = static_cast<int32_t>(i) - 1;
            skeleton->m_ID[i] = 1000 + i;
        }
        constant->m_AvatarSkeleton.Set(skeleton);
        // Poses are sized from the skeleton, so it must be complete in node count before they are
        // allocated.
        constant->m_AvatarSkeletonPose.Set(AllocSkeletonPose(*skeleton, allocator));
        constant->m_DefaultPose.Set(AllocSkeletonPose(*skeleton, allocator));
        // With no human nodes the avatar stays generic, and indexCount is then ignored.
        if (humanNodes != 0)
        {
            // Human is constructed in place in allocator memory, with the 16-byte alignment
            // requested explicitly.
            Human* human = new (allocator.Allocate(sizeof(Human), 16)) Human();
            Skeleton* humanSkeleton = AllocSkeleton(humanNodes, 0, allocator);
            for (uint32_t i = 0; i < humanNodes; ++i)
            {
                humanSkeleton->m_Node[i].m_ParentId = static_cast<int32_t>(i) - 1;
                // The hashes run backwards from the avatar's last node. With 25 avatar nodes,
                // human node 0 gets 1024 and node 19 gets 1005. This needs humanNodes to be no
                // larger than avatarNodes, or some hashes would match no avatar node.
                humanSkeleton->m_ID[i] = 1000 + avatarNodes - 1 - i;
            }
            human->m_Skeleton.Set(humanSkeleton);
            // The bones the humanoid steps need are mapped (onto the last node: the tests here look at indices only).
            for (int bone : {kHips, kSpine, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot,
                             kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand})
                human->m_HumanBoneIndex[bone] = static_cast<int32_t>(humanNodes) - 1;
            human->m_SkeletonPose.Set(AllocSkeletonPose(*humanSkeleton, allocator));
            constant->m_Human.Set(human);
            int32_t* indices = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * indexCount, 4));
            // Every entry starts at -1, so a valid index found later must have been written by the
            // consistency check.
            for (uint32_t i = 0; i < indexCount; ++i)
                indices[i] = -1;
            constant->m_HumanSkeletonIndexArray.Set(indices);
            // The count is taken as given and may differ from humanNodes, which lets a test build
            // an index array of the wrong length.
            constant->m_HumanSkeletonIndexCount = indexCount;
        }
        avatar->SetAvatarConstant(constant, 0);
        return avatar;
    }

private:
    std::vector<Object*> m_Objects;
};

TEST_F(AvatarTest, AFreshAvatarHasNoConstantAndIsNotHuman)
{
    Avatar* avatar = Make<Avatar>();
    EXPECT_EQ(avatar->GetAvatarConstant(), nullptr);
    EXPECT_FALSE(avatar->IsHuman());
    // Writing it stores a default constant, which reads back without a human.
    Avatar* copy = Make<Avatar>();
    // The source still has no constant, so this covers writing an avatar that was never given one.
    ReadAnimationTestObject(*copy, WriteAnimationTestObject(*avatar));
    ASSERT_NE(copy->GetAvatarConstant(), nullptr);
    EXPECT_FALSE(copy->IsHuman());
    // Without a human there is nothing to map, so the index count must stay 0.
    copy->CheckConsistency();
    EXPECT_EQ(copy->GetAvatarConstant()->m_HumanSkeletonIndexCount, 0u);
}

TEST_F(AvatarTest, CheckConsistencyMapsEveryHumanNodeByPathHashOnce)
{
    // The index array has 15 entries for 20 human nodes, a mismatch that the consistency check has
    // to correct.
    Avatar* avatar = MakeHumanAvatar(25, 20, 15);
    EXPECT_TRUE(avatar->IsHuman());
    avatar->CheckConsistency();
    const AvatarConstant& constant = *avatar->GetAvatarConstant();
    ASSERT_EQ(constant.m_HumanSkeletonIndexCount, 20u);
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[0], 24); // human node 0 is named like avatar node 24
    // Human node 19 has hash 1000 + 25 - 1 - 19 = 1005, which is avatar node 5. Because the order
    // is reversed, mapping by position instead of by hash would fail here.
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[19], 5);
    const int32_t* array = constant.m_HumanSkeletonIndexArray.Get();
    // The count now matches, so a second check must keep the array. An unchanged pointer shows
    // that it was not allocated again.
    avatar->CheckConsistency();
    EXPECT_EQ(avatar->GetAvatarConstant()->m_HumanSkeletonIndexArray.Get(), array);
}

TEST_F(AvatarTest, LoadingNotifiesEveryUser)
{
    Avatar* avatar = MakeHumanAvatar(3, 2, 2);
    MotionUserProbe* first = Make<MotionUserProbe>();
    MotionUserProbe* second = Make<MotionUserProbe>();
    avatar->AddUser(first->m_Users);
    avatar->AddUser(second->m_Users);
    // Awakening sends the message. Two users are registered so that a loop stopping after the
    // first would be noticed.
    avatar->AwakeAfterLoad(0);
    EXPECT_EQ(first->m_Received, (std::vector<std::string>{"OnDidModifyAvatar"}));
    EXPECT_EQ(second->m_Received, (std::vector<std::string>{"OnDidModifyAvatar"}));
}

TEST_F(AvatarTest, ARoundTripKeepsTheConstantAndAReadWithBadIndicesDropsIt)
{
    Avatar* avatar = MakeHumanAvatar(4, 2, 2);
    avatar->SetName("Jumper");
    const std::vector<uint8_t> bytes = WriteAnimationTestObject(*avatar);
    Avatar* copy = Make<Avatar>();
    ReadAnimationTestObject(*copy, bytes);
    ASSERT_NE(copy->GetAvatarConstant(), nullptr);
    // Equal bytes show that nothing in the constant was lost or altered by the read.
    EXPECT_EQ(WriteAnimationTestObject(*copy), bytes);

    // A parent after its own node would send evaluation past the node it is computing.
    avatar->GetAvatarConstant()->m_AvatarSkeleton->m_Node[1].m_ParentId = 3;
    // Capture has to begin before the read, since the message is logged while the data is being
    // checked.
    LogCapture log;
    Avatar* damaged = Make<Avatar>();
    damaged->SetName("Jumper");
    // Writing does not reject the bad parent; the read does. Node 1 now names node 3 as its
    // parent, which breaks the rule that parents come first.
    ReadAnimationTestObject(*damaged, WriteAnimationTestObject(*avatar));
    // The whole constant is dropped, so callers must be ready for a null constant after a read.
    EXPECT_EQ(damaged->GetAvatarConstant(), nullptr);
    EXPECT_TRUE(log.Contains(
        "Avatar Jumper has a damaged avatar constant (a skeleton node has a parent after itself or axes that do not exist)"))
        << log.Text();
}

TEST_F(AvatarTest, AHumanWithoutTheLimbBonesLoadsAsGeneric)
{
    Avatar* avatar = MakeHumanAvatar(4, 2, 2);
    avatar->SetName("Jumper");
    // One required bone is unmapped, while the skeleton stays valid.
    avatar->GetAvatarConstant()->m_Human->m_HumanBoneIndex[kLeftHand] = -1;
    LogCapture log;
    Avatar* copy = Make<Avatar>();
    copy->SetName("Jumper");
    ReadAnimationTestObject(*copy, WriteAnimationTestObject(*avatar));
    // Unlike a damaged skeleton, this keeps the constant, so the avatar can still animate as a
    // generic one.
    ASSERT_NE(copy->GetAvatarConstant(), nullptr);
    EXPECT_FALSE(copy->IsHuman());
    EXPECT_TRUE(copy->GetAvatarConstant()->m_Human.IsNull());
    // The index array belongs to the human mapping, so its count must go to 0 together with the
    // human.
    EXPECT_EQ(copy->GetAvatarConstant()->m_HumanSkeletonIndexCount, 0u);
    // Compares the complete log, so any second message would fail the test as well.
    EXPECT_EQ(log.Messages(), "Avatar Jumper is human but does not map the bone LeftHand; it animates as a generic avatar.\n");
}
} // namespace
