// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"

namespace
{
class MotionTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Tests that call CleanupBeforeDestroy themselves leave the deletion to this loop, which
        // runs in order of creation.
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
    }

    template <typename T> T* Make()
    {
        // The fixture owns what it makes, so a test must not delete the object itself.
        T* object = CreateAnimationTestObject<T>();
        m_Objects.push_back(object);
        return object;
    }

private:
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(MotionTest, DestroyedControllerTellsEveryUserBeforeUnlinking)
{
    TestAnimatorController* controller = Make<TestAnimatorController>();
    AnimationClip* clip = Make<AnimationClip>();
    controller->m_Clips.push_back(PPtr<AnimationClip>(clip));
    // Links the clip to the controller, so that the checks at the end have a real link to see
    // removed.
    controller->RefreshClipUsers();
    MotionUserProbe* first = Make<MotionUserProbe>();
    MotionUserProbe* second = Make<MotionUserProbe>();
    controller->GetUsers().AddUser(first->m_Users);
    controller->GetUsers().AddUser(second->m_Users);

    controller->CleanupBeforeDestroy();
    // Comparing the whole list proves that exactly one message arrived. The order matters: once
    // the user list is emptied, there is nobody left to notify.
    EXPECT_EQ(first->m_Received, (std::vector<std::string>{"OnDidModifyAnimatorController"}));
    EXPECT_EQ(second->m_Received, (std::vector<std::string>{"OnDidModifyAnimatorController"}));
    EXPECT_EQ(first->m_Users.GetSize(), 0u);
    EXPECT_EQ(controller->GetDependencies().GetSize(), 0u);
    EXPECT_EQ(clip->GetUsers().GetSize(), 0u);
}

TEST_F(MotionTest, RefreshLinksLoadedClipsOnceEach)
{
    TestAnimatorController* controller = Make<TestAnimatorController>();
    AnimationClip* first = Make<AnimationClip>();
    AnimationClip* second = Make<AnimationClip>();
    controller->m_Clips.push_back(PPtr<AnimationClip>(first));
    controller->m_Clips.push_back(PPtr<AnimationClip>(InstanceID(987654))); // never loaded
    controller->m_Clips.push_back(PPtr<AnimationClip>(second));

    controller->RefreshClipUsers();
    controller->RefreshClipUsers();
    // The id without an object is skipped, which leaves two of the three entries. The second
    // refresh replaces the links of the first; if it added to them, the count here would be 4 and
    // each clip would have two users.
    EXPECT_EQ(controller->GetDependencies().GetSize(), 2u);
    EXPECT_EQ(first->GetUsers().GetSize(), 1u);
    EXPECT_EQ(second->GetUsers().GetSize(), 1u);
}

TEST_F(MotionTest, ClipChangesReachTheControllersThatUseIt)
{
    // The controller is the clip's user: the probe stands in for its dependency list's owner.
    AnimationClip* clip = Make<AnimationClip>();
    MotionUserProbe* probe = Make<MotionUserProbe>();
    clip->AddUser(probe->m_Users);
    // The clip sends the message to its user list directly, so no controller is needed.
    clip->ClipWasModified(true);
    EXPECT_EQ(probe->m_Received, (std::vector<std::string>{"OnDidModifyMotion"}));
}
