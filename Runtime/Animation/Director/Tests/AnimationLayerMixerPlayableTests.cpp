// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestWorld.h"
#include "Runtime/Animation/Kinora/AvatarConstant.h"
#include "Runtime/Animation/Kinora/Human.h"
#include "Runtime/Animation/Kinora/Skeleton.h"

namespace AnimationPlayableTests
{
namespace
{
class AnimationLayerMixerTest : public AnimationPlayableTest
{
protected:
    // The skeleton comes from the base fixture's heap and is freed before that fixture is torn
    // down. It is still null in tests that do not set up the avatar.
    void TearDown() override
    {
        kinora::FreeSkeleton(m_Skeleton, m_Heap);
        AnimationPlayableTest::TearDown();
    }
    AnimationLayerMixerPlayable* LayerMixer() { return CreateAnimationPlayable<AnimationLayerMixerPlayable>(*m_Graph, nullptr); }
    /// An avatar whose skeleton has the nodes "hips" (path hash 100) and "root" (200), the root-motion bone.
    void UseAvatarWithRootMotionBone()
    {
        m_Skeleton = kinora::AllocSkeleton(2, 0, m_Heap);
        m_Skeleton->m_ID[0] = 100;
        m_Skeleton->m_ID[1] = 200;
        // The avatar refers to the skeleton without owning it; TearDown frees it.
        m_Avatar.m_AvatarSkeleton.Set(m_Skeleton);
        // An index into the skeleton's nodes, here the one with hash 200. Masks name nodes by path
        // hash instead, so a mask must be matched through the skeleton's IDs.
        m_Avatar.m_RootMotionBoneIndex = 1;
        m_Context.avatarConstant = &m_Avatar;
        m_Context.hasRootMotion = 1;
    }

    kinora::Skeleton* m_Skeleton = nullptr;
    // Kept as a member because the context holds only its address.
    kinora::AvatarConstant m_Avatar;
};

TEST_F(AnimationLayerMixerTest, TheLayersFollowTheInputCountAndMaskChangesMarkTheMixerDirty)
{
    AnimationLayerMixerPlayable* mixer = LayerMixer();
    mixer->SetInputCount(2);
    ASSERT_EQ(mixer->GetLayerCount(), 2);
    EXPECT_TRUE(mixer->m_MemoryDirty);
    EXPECT_EQ(mixer->GetLayer(1).bodyMask, kinora::FullHumanPoseMask());
    EXPECT_EQ(mixer->GetLayer(1).skeletonMask, nullptr);

    // Lowered by hand so that the checks below show which changes raise it: weights and the
    // additive switch do not, new masks do.
    mixer->m_MemoryDirty = false;
    mixer->SetInputWeight(1, 0.5f);
    EXPECT_EQ(mixer->GetLayerWeight(1), 0.5f) << "the input weight is mirrored into the layer";
    // Index 5 lies past the two layers; the call must leave the mixer unmarked.
    mixer->SetLayerWeight(5, 1.0f);
    mixer->SetLayerAdditive(1, true);
    EXPECT_TRUE(mixer->GetLayer(1).additive);
    EXPECT_FALSE(mixer->m_MemoryDirty);

    const kinora::SkeletonMaskElement element{100, 1.0f};
    kinora::SkeletonMask* mask = kinora::AllocSkeletonMask(1, &element, m_Heap);
    mixer->SetLayerMasks(1, kinora::HumanPoseMask{}, mask);
    // The caller's mask is freed before the mixer's is read, so a mixer that merely stored the
    // pointer would be caught here.
    kinora::FreeSkeletonMask(mask, m_Heap);
    EXPECT_TRUE(mixer->m_MemoryDirty);
    ASSERT_NE(mixer->GetLayer(1).skeletonMask, nullptr) << "the mixer keeps its own copy";
    EXPECT_EQ(mixer->GetLayer(1).skeletonMask->m_Data[0].m_PathHash, 100u);

    // A connection made through the graph also grows the layers: index -1 appends a third input to
    // the two that exist.
    ASSERT_TRUE(PlayableGraph::Connect(Leaf({}), mixer, 0, -1));
    EXPECT_EQ(mixer->GetLayerCount(), 3);
}

// One blend of a second layer over the first; expected0 is the result for value 0, the only value
// both layers write.
struct LayerValueCase
{
    const char* name;
    float weight;
    bool additive;
    float expected0;
};

class AnimationLayerValueTest : public AnimationLayerMixerTest, public testing::WithParamInterface<LayerValueCase>
{
};

// An override layer moves the value towards its own by the weight: 0.5 * 6 + 0.5 * 2 = 4. An
// additive one adds its weighted value on top: 2 + 0.5 * 6 = 5. At weight 0 the layer is skipped
// and 2 remains.
TEST_P(AnimationLayerValueTest, ASecondLayerBlendsOverTheFirst)
{
    const LayerValueCase& c = GetParam();
    AnimationLayerMixerPlayable* mixer = LayerMixer();
    ASSERT_TRUE(ConnectAnimationPlayables(Leaf({{0, 2.0f}, {1, 4.0f}}), mixer, 0, -1));
    // The upper leaf leaves value 1 out, so the blend has to work per written value and not over
    // the whole array.
    ASSERT_TRUE(ConnectAnimationPlayables(Leaf({{0, 6.0f}}), mixer, 0, -1));
    mixer->SetInputWeight(0, 1.0f);
    mixer->SetInputWeight(1, c.weight);
    // The layers follow the inputs, so layer 1 can be configured only after the second connection.
    mixer->SetLayerAdditive(1, c.additive);
    Animate(*mixer);
    EXPECT_FLOAT_EQ(Value(0), c.expected0);
    EXPECT_FLOAT_EQ(Value(1), 4.0f) << "a value the upper layer does not write keeps the lower layer's";
    EXPECT_TRUE(Marked(0));
    EXPECT_TRUE(Marked(1));
}

// Layer 0 writes 2 and 4, layer 1 writes 6 to value 0.
INSTANTIATE_TEST_SUITE_P(Cases, AnimationLayerValueTest,
                         testing::Values(LayerValueCase{"OverrideHalf", 0.5f, false, 0.5f * 6 + 0.5f * 2},
                                         LayerValueCase{"OverrideFull", 1.0f, false, 6.0f},
                                         LayerValueCase{"AdditiveHalf", 0.5f, true, 2 + 0.5f * 6},
                                         LayerValueCase{"ZeroWeightIsSkipped", 0.0f, false, 2.0f}),
                         [](const testing::TestParamInfo<LayerValueCase>& info) { return std::string(info.param.name); });

// One upper layer at full weight over a lower one; the cases differ in the mask and the additive
// switch only.
struct LayerMotionCase
{
    const char* name;
    int maskedPathHash; // 0: no skeleton mask
    bool additive;
    float expectedY; // the upper layer moves the root to y 5, the lower one to x 1
};

class AnimationLayerMotionTest : public AnimationLayerMixerTest, public testing::WithParamInterface<LayerMotionCase>
{
};

// Without a skeleton mask the override layer may move the root. With one it may do so only if the
// mask holds the root-motion bone, hash 200; a mask with hash 100 alone shuts it out. An additive
// layer does not move the root here even without a mask.
TEST_P(AnimationLayerMotionTest, OnlyAMaskHoldingTheRootMotionBoneLetsAnOverrideLayerMoveTheRoot)
{
    const LayerMotionCase& c = GetParam();
    UseAvatarWithRootMotionBone();
    // The two motions use different axes, so the result shows which layer it came from.
    const kinora::float4 lowerMotion{1.0f, 0.0f, 0.0f, 0.0f};
    const kinora::float4 upperMotion{0.0f, 5.0f, 0.0f, 0.0f};
    AnimationLayerMixerPlayable* mixer = LayerMixer();
    ASSERT_TRUE(ConnectAnimationPlayables(Leaf({}, &lowerMotion), mixer, 0, -1));
    ASSERT_TRUE(ConnectAnimationPlayables(Leaf({}, &upperMotion), mixer, 0, -1));
    mixer->SetInputWeight(0, 1.0f);
    mixer->SetInputWeight(1, 1.0f);
    mixer->SetLayerAdditive(1, c.additive);
    if (c.maskedPathHash != 0)
    {
        const kinora::SkeletonMaskElement element{static_cast<uint32_t>(c.maskedPathHash), 1.0f};
        kinora::SkeletonMask* mask = kinora::AllocSkeletonMask(1, &element, m_Heap);
        // The body mask stays full, so that the skeleton mask alone decides the outcome.
        mixer->SetLayerMasks(1, kinora::FullHumanPoseMask(), mask);
        kinora::FreeSkeletonMask(mask, m_Heap);
    }
    MoveRoot(*mixer);
    // The flag is set in every case, since the lower layer always supplies a motion.
    EXPECT_TRUE(m_Target->m_MotionFlag);
    EXPECT_FLOAT_EQ(m_Target->m_RootMotion->m_MotionX.t.y, c.expectedY);
    // A full-weight override replaces the motion instead of adding to it: once y is 5, x is 0. If
    // the upper layer is kept out, the lower layer's x of 1 stays.
    EXPECT_FLOAT_EQ(m_Target->m_RootMotion->m_MotionX.t.x, c.expectedY == 0.0f ? 1.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnimationLayerMotionTest,
                         testing::Values(LayerMotionCase{"NoMask", 0, false, 5.0f},
                                         LayerMotionCase{"MaskWithTheBone", 200, false, 5.0f},
                                         LayerMotionCase{"MaskWithoutTheBone", 100, false, 0.0f},
                                         LayerMotionCase{"AdditiveLayer", 0, true, 0.0f}),
                         [](const testing::TestParamInfo<LayerMotionCase>& info) { return std::string(info.param.name); });

// The result depends on the avatar's human: each hand bit survives only if that hand exists, while
// other bits such as the root's pass through.
TEST(AnimationLayerBodyMask, TheHandBitsAreDroppedForHandsTheAvatarLacks)
{
    kinora::Human human;
    kinora::AvatarConstant avatar;
    avatar.m_Human.Set(&human);
    const kinora::HumanPoseMask full = kinora::FullHumanPoseMask();

    kinora::HumanPoseMask mask = LayerBodyMaskForAvatar(full, &avatar);
    EXPECT_FALSE(mask.Test(kinora::kMaskLeftHandBit));
    EXPECT_FALSE(mask.Test(kinora::kMaskRightHandBit));
    EXPECT_TRUE(mask.Test(kinora::kMaskRootBit));

    // The avatar points at this human, so the change is seen by the next call. That call starts
    // again from the full mask, because the first result has already lost both hand bits.
    human.m_HasLeftHand = 1;
    mask = LayerBodyMaskForAvatar(full, &avatar);
    EXPECT_TRUE(mask.Test(kinora::kMaskLeftHandBit));
    EXPECT_FALSE(mask.Test(kinora::kMaskRightHandBit));
}
} // namespace
} // namespace AnimationPlayableTests
