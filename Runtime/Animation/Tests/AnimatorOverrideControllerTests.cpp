// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimatorOverrideController.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"

namespace
{
// Checks how an override controller layers clip replacements over a base controller. Each test
// starts from a base whose clip list is A, B, A, fills the override's entries, and then attaches a
// base with SetController. The results are read back through the resolved clip list, the original
// and replacement lists, and the binding set. Clips are compared by instance ID, so entries that
// resolve to no clip can be checked too. The objects a test makes go through Make, which records
// them for TearDown.
class AnimatorOverrideControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_A = Make<AnimationClip>();
        m_B = Make<AnimationClip>();
        // X and Y are in no controller; they serve only as replacements, so finding X in a result
        // proves that an override was applied.
        m_X = Make<AnimationClip>();
        m_Y = Make<AnimationClip>();
        m_Base = Make<AnimatorController>();
        // The constant is built with the base controller's own allocator, since the controller is
        // what holds it afterwards.
        m_Base->SetControllerConstant(KinoraTests::MakeRichController(m_Base->GetAllocator()));
        // A is listed twice on purpose: the resolved list must keep three slots, while the list of
        // originals must name A once.
        dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
        for (AnimationClip* clip : {m_A, m_B, m_A})
            clips.push_back(PPtr<AnimationClip>(clip));
        m_Base->SetAnimationClips(clips);
        // The override has no base yet. Tests add their entries first and attach the base
        // afterwards.
        m_Override = Make<AnimatorOverrideController>();
    }
    void TearDown() override
    {
        // Deletion runs newest first, so the override goes before the base and clips it refers to,
        // and a probe or copy made in a test goes before all of them.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DeleteObjectInstance(*it);
    }
    template <typename T> T* Make()
    {
        T* object = CreateAnimationTestObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    // Appends straight to the entry list without rebuilding anything, so call it before
    // SetController. The replacement is an ID and not a pointer, which lets a test store 0 or an
    // ID that belongs to no object.
    void Override(AnimationClip* original, InstanceID replacement)
    {
        AnimationClipOverride entry;
        entry.m_OriginalClip = PPtr<AnimationClip>(original);
        entry.m_OverrideClip.SetInstanceID(replacement);
        m_Override->GetClips().push_back(entry);
    }
    // Both overloads copy into a std::vector in the same order, so a failed comparison also shows
    // a wrong order.
    static std::vector<InstanceID> Ids(const dynamic_array<InstanceID>& ids)
    {
        return std::vector<InstanceID>(ids.begin(), ids.end());
    }
    static std::vector<InstanceID> Ids(const dynamic_array<PPtr<AnimationClip>>& clips)
    {
        std::vector<InstanceID> ids;
        for (const PPtr<AnimationClip>& clip : clips)
            ids.push_back(clip.GetInstanceID());
        return ids;
    }
    InstanceID Id(const Object* object) const { return object->GetInstanceID(); }

    AnimationClip* m_A = nullptr;
    AnimationClip* m_B = nullptr;
    AnimationClip* m_X = nullptr;
    AnimationClip* m_Y = nullptr;
    AnimatorController* m_Base = nullptr;
    AnimatorOverrideController* m_Override = nullptr;

private:
    // Kept in creation order, which TearDown walks backwards.
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(AnimatorOverrideControllerTest, OverridesReplaceEveryUseOfTheirClip)
{
    Override(m_A, Id(m_X));
    Override(m_A, Id(m_Y)); // a second element for the same clip loses
    m_Override->SetController(m_Base);
    // Slots 0 and 2 both held A and both become X; slot 1 has no entry and keeps B.
    EXPECT_EQ(Ids(m_Override->GetAnimationClips()), (std::vector<InstanceID>{Id(m_X), Id(m_B), Id(m_X)}));
    std::vector<InstanceID> originals{Id(m_A), Id(m_B)};
    // Instance IDs depend on creation, so the expected originals are sorted rather than assumed to
    // be in the order A, B.
    std::sort(originals.begin(), originals.end());
    EXPECT_EQ(Ids(m_Override->GetOriginalClips()), originals);
    // The copied list runs parallel to the sorted originals: X stands at A's position, and 0 at
    // B's because B has no override.
    std::vector<InstanceID> copied;
    for (InstanceID original : originals)
        copied.push_back(original == Id(m_A) ? Id(m_X) : 0);
    EXPECT_EQ(Ids(m_Override->CopyAnimationClips()), copied);
    ASSERT_NE(m_Override->GetClipBindingSet(), nullptr);
    EXPECT_EQ(m_Override->GetControllerConstant(), m_Base->GetControllerConstant());
}

TEST_F(AnimatorOverrideControllerTest, AnOverrideNamingAMissingClipPlaysTheOriginal)
{
    // An ID that none of the fixture's objects is expected to have, so the replacement pointer
    // does not resolve.
    constexpr InstanceID kMissing = 987654;
    Override(m_A, kMissing);
    m_Override->SetController(m_Base);
    EXPECT_EQ(Ids(m_Override->GetAnimationClips()), (std::vector<InstanceID>{Id(m_A), Id(m_B), Id(m_A)}));
    // Playback falls back to A, yet the copied list still reports the unresolved ID, so the
    // authored reference is not lost.
    const std::vector<InstanceID> copied = Ids(m_Override->CopyAnimationClips());
    EXPECT_NE(std::find(copied.begin(), copied.end(), kMissing), copied.end());
}

TEST_F(AnimatorOverrideControllerTest, AMissingBaseKeepsTheAuthoredOverrides)
{
    Override(m_A, Id(m_X));
    PPtr<RuntimeAnimatorController> missing;
    // The base pointer has a non-zero ID that resolves to nothing, which differs from a pointer
    // that was never set.
    missing.SetInstanceID(424242);
    m_Override->SetController(missing);
    m_Override->Rebuild();
    // The rebuild finds no base and leaves the results empty, but the authored entry must survive
    // so that it can apply again once a base resolves.
    EXPECT_EQ(m_Override->GetClips().size(), 1u);
    EXPECT_EQ(m_Override->GetClipBindingSet(), nullptr);
    EXPECT_TRUE(m_Override->GetAnimationClips().empty());
    EXPECT_EQ(m_Override->GetControllerConstant(), nullptr);
    // Queries that would be forwarded to the base must give a neutral answer without one: an empty
    // string here and false below.
    EXPECT_EQ(m_Override->StringFromID(100), "");
    EXPECT_FALSE(m_Override->IsMultiThreadedStateMachine());
}

TEST_F(AnimatorOverrideControllerTest, BaseAndClipChangesReachTheOverridesUsers)
{
    Override(m_A, Id(m_X));
    m_Override->SetController(m_Base);
    MotionUserProbe* animator = Make<MotionUserProbe>();
    // The probe joins the users of the override, not of the base, so whatever it receives has
    // passed through the override.
    m_Override->GetUsers().AddUser(animator->m_Users);
    const AnimationSetBindings* before = m_Override->GetClipBindingSet();
    ASSERT_NE(before, nullptr);
    m_Base->NotifyUsers(kDidModifyAnimatorController);
    // Comparing the whole list also catches a message delivered twice.
    EXPECT_EQ(animator->m_Received, (std::vector<std::string>{"OnDidModifyAnimatorController"}));
    // The override's clip (linked as a dependency by the rebuild) reaches the same users.
    ASSERT_NE(m_Override->GetClipBindingSet(), nullptr);
    m_X->ClipWasModified(true);
    EXPECT_EQ(animator->m_Received, (std::vector<std::string>{"OnDidModifyAnimatorController", "OnDidModifyAnimatorController"}));
}

TEST_F(AnimatorOverrideControllerTest, StoredFormRoundTrips)
{
    Override(m_A, Id(m_X));
    // An entry with a null replacement has to be stored as well; the size check of 2 below would
    // fail if it were dropped.
    Override(m_B, 0);
    m_Override->SetController(m_Base);
    m_Override->SetName("Jumper Override");
    const std::vector<uint8_t> bytes = WriteAnimationTestObject(*m_Override);
    AnimatorOverrideController* copy = Make<AnimatorOverrideController>();
    ReadAnimationTestObject(*copy, bytes);
    // The stored reference resolves to the same base object because both live in this process.
    EXPECT_EQ(copy->GetController(), m_Base);
    ASSERT_EQ(copy->GetClips().size(), 2u);
    EXPECT_EQ(copy->GetClips()[0].m_OverrideClip.GetInstanceID(), Id(m_X));
    // Writing the copy again and comparing bytes covers stored fields that the checks above do not
    // read.
    EXPECT_EQ(WriteAnimationTestObject(*copy), bytes);
    // Awakening joins the base's users and builds the binding set.
    copy->AwakeAfterLoad(0);
    EXPECT_NE(copy->GetClipBindingSet(), nullptr);
}
