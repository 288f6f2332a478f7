// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/AnimatorController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using namespace kinora;

// Counts the blocks by walking the allocator's linked list; an allocator with no first block gives
// 0. The read tests use it to tell a single sized block from storage that merely exists.
size_t ControllerAssetBlocks(const memory::ChainedAllocator& allocator)
{
    size_t count = 0;
    for (const memory::ChainedAllocator::Block* block = allocator.GetFirstBlock(); block != nullptr; block = block->next)
        ++count;
    return count;
}

// Fixture that owns the objects made through Make and deletes them in the order they were made.
// MakeController creates the controller before its clips, so the controller is deleted while its
// clips still exist. Most tests write a controller to bytes, sometimes patch those bytes, and read
// them into a fresh controller.
class AnimatorControllerTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
    }
    // The object is registered as soon as it exists, so a failed ASSERT later in the test does not
    // leak it. Callers must not delete it themselves.
    template <typename T> T* Make()
    {
        T* object = CreateAnimationTestObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    /// A controller named "Jumper" holding the rich test constant, strings and `clipCount` clips.
    AnimatorController* MakeController(uint32_t clipCount = 4)
    {
        AnimatorController* controller = Make<AnimatorController>();
        controller->SetName("Jumper");
        // The constant is built in the controller's own allocator, the one whose blocks and cursor
        // the read tests inspect.
        controller->SetControllerConstant(KinoraTests::MakeRichController(controller->GetAllocator()));
        // The keys are given out of order on purpose of no test; they are stored ascending, so 11
        // "Speed" comes before 100 "Idle" in the bytes.
        controller->SetStrings({{100, core::string("Idle")}, {11, core::string("Speed")}});
        dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
        // The clips are empty objects, enough for references. Fewer than four leave the rich
        // constant naming clips that the list lacks, which a read rejects.
        for (uint32_t i = 0; i < clipCount; ++i)
            clips.push_back(PPtr<AnimationClip>(Make<AnimationClip>()));
        controller->SetAnimationClips(clips);
        return controller;
    }

private:
    std::vector<Object*> m_Objects;
};

TEST_F(AnimatorControllerTest, AStoredControllerReadsIntoOneBlockAndRewritesIdentically)
{
    AnimatorController* controller = MakeController();
    const std::vector<uint8_t> bytes = WriteAnimationTestObject(*controller);
    EXPECT_GT(controller->GetControllerSize(), 48u);

    AnimatorController* copy = Make<AnimatorController>();
    ReadAnimationTestObject(*copy, bytes);
    ASSERT_NE(copy->GetControllerConstant(), nullptr);
    EXPECT_EQ(copy->GetControllerSize(), controller->GetControllerSize());
    EXPECT_EQ(ControllerAssetBlocks(copy->GetAllocator()), 1u);
    // The cursor stands exactly one controller size past the block's start, so the stored size
    // matches what the read used: nothing spilled into a second block and nothing was left over.
    EXPECT_EQ(copy->GetAllocator().GetCursor(), copy->GetAllocator().GetFirstBlock()->dataStart + copy->GetControllerSize());
    // Comparing the rewritten bytes covers the fields that have no check of their own here.
    EXPECT_EQ(WriteAnimationTestObject(*copy), bytes);
    EXPECT_STREQ(copy->StringFromID(100).c_str(), "Idle");
    // An unknown ID gives an empty string.
    EXPECT_STREQ(copy->StringFromID(12345).c_str(), "");
    EXPECT_EQ(copy->GetAnimationClips().size(), 4u);
    EXPECT_TRUE(copy->IsMultiThreadedStateMachine());
}

TEST_F(AnimatorControllerTest, AStoredSizeOfZeroStillReads)
{
    AnimatorController* controller = MakeController();
    std::vector<uint8_t> bytes = WriteAnimationTestObject(*controller);
    // The size follows the name (a 4-byte length, "Jumper", padding to 4).
    const size_t sizeOffset = 4 + 8;
    uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + sizeOffset, 4);
    // Confirms that offset 12 (4 for the length, 6 for the name, 2 for padding) really is the size
    // field before the next step overwrites it.
    ASSERT_EQ(stored, controller->GetControllerSize());
    std::memset(bytes.data() + sizeOffset, 0, 4);
    AnimatorController* copy = Make<AnimatorController>();
    ReadAnimationTestObject(*copy, bytes);
    ASSERT_NE(copy->GetControllerConstant(), nullptr);
    // With no size to go by, the number of blocks is left open; the test only asks that the
    // constant was allocated and read.
    EXPECT_GT(ControllerAssetBlocks(copy->GetAllocator()), 0u);
    EXPECT_EQ(copy->GetControllerConstant()->m_LayerCount, 2u);
}

TEST_F(AnimatorControllerTest, DuplicateStringKeysKeepTheFirstText)
{
    AnimatorController* controller = MakeController();
    // The keys start out distinct and the duplicate is made in the bytes, so that it is the read
    // that meets it.
    controller->SetStrings({{7, core::string("first")}, {8, core::string("other")}});
    std::vector<uint8_t> bytes = WriteAnimationTestObject(*controller);
    // Entries follow in ascending order: rewrite key 8 as 7.
    const uint8_t other[] = {8, 0, 0, 0, 5, 0, 0, 0, 'o', 't', 'h', 'e', 'r'};
    // The pattern spans the key 8, the length 5 and the text, so a stray 8 elsewhere is not
    // patched. Its first byte is the low byte of the key, so changing that one byte turns key 8
    // into 7.
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(other), std::end(other));
    ASSERT_NE(found, bytes.end());
    *found = 7;
    AnimatorController* copy = Make<AnimatorController>();
    ReadAnimationTestObject(*copy, bytes);
    EXPECT_STREQ(copy->StringFromID(7).c_str(), "first");
    // Key 8 no longer exists, and its text was dropped instead of replacing "first".
    EXPECT_STREQ(copy->StringFromID(8).c_str(), "");
}

TEST_F(AnimatorControllerTest, AControllerNeverReadWritesAnEmptyConstantAndKeepsIt)
{
    AnimatorController* controller = Make<AnimatorController>();
    const std::vector<uint8_t> bytes = WriteAnimationTestObject(*controller);
    // Checked on the written controller itself: after the write it holds a constant with no
    // layers, whose default values are still present and not null.
    ASSERT_NE(controller->GetControllerConstant(), nullptr);
    EXPECT_EQ(controller->GetControllerConstant()->m_LayerCount, 0u);
    ASSERT_FALSE(controller->GetControllerConstant()->m_DefaultValues.IsNull());
    AnimatorController* copy = Make<AnimatorController>();
    ReadAnimationTestObject(*copy, bytes);
    ASSERT_NE(copy->GetControllerConstant(), nullptr);
    EXPECT_EQ(copy->GetControllerConstant()->m_StateMachineCount, 0u);
}

TEST_F(AnimatorControllerTest, AwakeBuildsTheBindingSetOnceAndNothingWithoutAConstant)
{
    AnimatorController* empty = Make<AnimatorController>();
    // Without a constant there is nothing to bind, so waking the controller leaves the set null.
    empty->AwakeAfterLoad(0);
    EXPECT_EQ(empty->GetClipBindingSet(), nullptr);

    AnimatorController* controller = MakeController();
    controller->AwakeAfterLoad(0);
    const AnimationSetBindings* set = controller->GetClipBindingSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->clipSet->m_ClipCount, 4u);
    EXPECT_EQ(controller->GetDependencies().GetSize(), 4u);
    // A second wake keeps the same set, so a pointer taken after the first one stays valid.
    controller->AwakeAfterLoad(0);
    EXPECT_EQ(controller->GetClipBindingSet(), set);
}

TEST_F(AnimatorControllerTest, CleanupReleasesTheConstantAndTellsTheUsers)
{
    AnimatorController* controller = MakeController();
    controller->AwakeAfterLoad(0);
    MotionUserProbe* probe = Make<MotionUserProbe>();
    controller->GetUsers().AddUser(probe->m_Users);
    // Called by hand while the probe is still linked, so that its effects can be checked. TearDown
    // deletes the controller afterwards, so cleanup must leave it fit for deletion.
    controller->CleanupBeforeDestroy();
    EXPECT_EQ(controller->GetControllerConstant(), nullptr);
    EXPECT_EQ(controller->GetClipBindingSet(), nullptr);
    // The flag is not reset along with the constant and the set.
    EXPECT_TRUE(controller->IsMultiThreadedStateMachine());
    // Comparing the whole list also proves that the user is told just once.
    EXPECT_EQ(probe->m_Received, (std::vector<std::string>{"OnDidModifyAnimatorController"}));
}

TEST_F(AnimatorControllerTest, ClipChangesReachTheControllersUsersLastLinkedFirst)
{
    AnimatorController* controller = MakeController(1);
    controller->AwakeAfterLoad(0); // links the controller into the clip's users
    MotionUserProbe* first = Make<MotionUserProbe>();
    MotionUserProbe* second = Make<MotionUserProbe>();
    controller->GetUsers().AddUser(first->m_Users);
    controller->GetUsers().AddUser(second->m_Users);
    AnimationClip* clip = controller->GetAnimationClips()[0];
    // Arrivals is shared by the probes, so it is emptied right before the change; entries from
    // earlier would spoil the order check.
    MotionUserProbe::Arrivals().clear();
    // The change travels in two steps: the clip tells the controller, and the controller passes it
    // on to its own users as a controller change.
    clip->ClipWasModified(true);
    EXPECT_EQ(first->m_Received, (std::vector<std::string>{"OnDidModifyAnimatorController"}));
    EXPECT_EQ(second->m_Received, (std::vector<std::string>{"OnDidModifyAnimatorController"}));
    // The last linked user hears it first.
    EXPECT_EQ(MotionUserProbe::Arrivals(), (std::vector<const MotionUserProbe*>{second, first}));
}

TEST_F(AnimatorControllerTest, AConstantWhoseIndicesDoNotHoldIsLoggedAndDropped)
{
    // The rich constant plays clips 0..3; with two clips its leaves name clips that are not there.
    AnimatorController* controller = MakeController(2);
    // Writing does not reject the bad indices; the check happens on reading, which is why the log
    // capture starts after this line.
    const std::vector<uint8_t> bytes = WriteAnimationTestObject(*controller);
    LogCapture log;
    AnimatorController* copy = Make<AnimatorController>();
    ReadAnimationTestObject(*copy, bytes);
    EXPECT_EQ(copy->GetControllerConstant(), nullptr);
    EXPECT_TRUE(
        log.Contains("Animator Controller Jumper has a damaged controller constant (a blend tree leaf plays a clip outside the "
                     "clip list); it is not used."))
        << log.Text();
    // The dropped constant stays null, so waking this copy takes the same path as a controller
    // that never had one.
    copy->AwakeAfterLoad(0);
    EXPECT_EQ(copy->GetClipBindingSet(), nullptr);
}

TEST_F(AnimatorControllerTest, BehaviourRangesOutsideTheIndicesDropTheConstant)
{
    for (const uint32_t count : {2u, 3u})
    {
        SCOPED_TRACE(count);
        AnimatorController* controller = MakeController();
        StateMachineBehaviourVectorDescription description;
        description.m_StateMachineBehaviourRanges.push_back({StateKey{202, 0}, StateRange{1, count}});
        // The indices 0, 1, 1 stay within the two behaviours added below, so the length of the
        // range is the only thing that can fail.
        description.m_StateMachineBehaviourIndices.push_back(0);
        description.m_StateMachineBehaviourIndices.push_back(1);
        description.m_StateMachineBehaviourIndices.push_back(1);
        dynamic_array<PPtr<Object>> behaviours(kMemDynamicArray);
        behaviours.push_back(PPtr<Object>());
        behaviours.push_back(PPtr<Object>());
        controller->SetBehaviours(description, behaviours);
        LogCapture log;
        AnimatorController* copy = Make<AnimatorController>();
        ReadAnimationTestObject(*copy, WriteAnimationTestObject(*controller));
        // Three indices: a range of two from index 1 fits, one of three does not.
        EXPECT_EQ(copy->GetControllerConstant() != nullptr, count == 2);
        EXPECT_EQ(log.Contains("Animator Controller Jumper has behaviour ranges outside its behaviour indices; it is not used."),
                  count == 3)
            << log.Text();
        // The behaviour description is kept even when the constant is dropped.
        EXPECT_EQ(copy->GetBehaviourVectorDescription().m_StateMachineBehaviourRanges.size(), 1u);
    }
}

TEST_F(AnimatorControllerTest, AReadThatStopsLeavesAValidEmptyConstant)
{
    AnimatorController* controller = MakeController();
    std::vector<uint8_t> bytes = WriteAnimationTestObject(*controller);
    // The clip count after the strings (the last one "Idle"): far more clips than bytes. The constant before it
    // was read whole, but the object's read stopped.
    const uint8_t idle[] = {'I', 'd', 'l', 'e'};
    // "Idle" is four bytes long and needs no padding, so the clip count starts right at found + 4.
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(idle), std::end(idle));
    ASSERT_NE(found, bytes.end());
    const int32_t huge = 0x10000000;
    std::memcpy(&*(found + 4), &huge, 4);
    LogCapture log;
    AnimatorController* copy = Make<AnimatorController>();
    ReadAnimationTestObject(*copy, bytes);
    // A stopped read leaves an empty constant, unlike a constant with bad indices, which leaves
    // null. Callers can meet either result.
    ASSERT_NE(copy->GetControllerConstant(), nullptr);
    EXPECT_EQ(copy->GetControllerConstant()->m_LayerCount, 0u);
    EXPECT_EQ(copy->GetControllerConstant()->m_StateMachineCount, 0u);
    EXPECT_TRUE(log.Contains("exceeds the")) << log.Text();
}

// Empty fixture that puts the test on the type tree support. It has neither Make nor the TearDown
// of AnimatorControllerTest, so its test deletes its own objects.
class AnimatorControllerTypeTree : public TypeTreeReadTest
{
};

TEST_F(AnimatorControllerTypeTree, TheStoredLayoutReadsTheControllerBack)
{
    AnimatorController* controller = CreateAnimationTestObject<AnimatorController>();
    controller->SetControllerConstant(KinoraTests::MakeRichController(controller->GetAllocator()));
    controller->SetStrings({{100, core::string("Idle")}});
    std::vector<AnimationClip*> clips;
    dynamic_array<PPtr<AnimationClip>> references(kMemDynamicArray);
    for (int i = 0; i < 4; ++i)
    {
        clips.push_back(CreateAnimationTestObject<AnimationClip>());
        references.push_back(PPtr<AnimationClip>(clips.back()));
    }
    controller->SetAnimationClips(references);
    TypeTree tree(kMemTypeTree);
    // Runs the controller's own transfer to record its layout in the tree. The reader below walks
    // this tree, so the layout comes from the same code that writes the bytes.
    TypeTreeBuildTransfer build(tree, kNoTransferFlags, controller, static_cast<int32_t>(sizeof(AnimatorController)));
    controller->TransferVirtual(build);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    // Steps through the siblings until there is no next one, which leaves the last stored field. A
    // field added after it would fail the name check below.
    TypeTreeIterator last = tree.Root().FirstChild();
    while (!last.Next().IsNull())
        last = last.Next();
    EXPECT_STREQ(last.Name(), "m_MultiThreadedStateMachine");
    EXPECT_EQ(last.GetNode().m_MetaFlag & 1, 1);
    const std::vector<uint8_t> bytes = WriteAnimationTestObject(*controller);

    AnimatorController* read = CreateAnimationTestObject<AnimatorController>();
    {
        // The reader lives only in this block, so it is gone before the result is checked and the
        // objects are deleted.
        StoredReader reader(tree.Root(), bytes);
        read->TransferVirtual(*reader);
    }
    ASSERT_NE(read->GetControllerConstant(), nullptr);
    // Reading through the stored layout must lose nothing: writing the result again gives the same
    // bytes.
    EXPECT_EQ(WriteAnimationTestObject(*read), bytes);
    DeleteObjectInstance(read);
    DeleteObjectInstance(controller);
    // The clips go last, after both controllers that refer to them.
    for (AnimationClip* clip : clips)
        DeleteObjectInstance(clip);
}
} // namespace
