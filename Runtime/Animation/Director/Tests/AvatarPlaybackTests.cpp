// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Animator's recorder: a ring keeps the newest frames, seeks select by time, copies are owned blocks.
#include <gtest/gtest.h>

#include "Runtime/Animation/Director/AvatarPlayback.h"
#include "Runtime/Animation/Kinora/AnimatorMemory.h"
#include "Runtime/Animation/Kinora/ControllerConstant.h"
#include "Runtime/Animation/Kinora/Tests/ControllerTestConstants.h"
#include "Runtime/Testing/LogCapture.h"

namespace AvatarPlaybackTests
{
namespace
{
// Fixture with one live avatar memory that is overwritten before each recording. Recorded frames
// can show different numbers only if the recorder copies the memory, so the frame checks test the
// copying too.
class AvatarPlaybackTest : public testing::Test
{
protected:
    void TearDown() override { kinora::FreeAvatarMemory(m_Memory, m_Heap); }
    /// Records frames numbered first..last, each at one second after the one before; the avatar memory's root x
    /// carries the number.
    void RecordFrames(AvatarPlayback& playback, int first, int last, kinora::ControllerMemory* controller = nullptr)
    {
        // Both ends are included, so 1 to 5 records five frames. In a fresh recorder the first
        // lies at time 0, which makes a frame's time its number minus one.
        for (int frame = first; frame <= last; ++frame)
        {
            m_Memory->m_AvatarX.t.x = static_cast<float>(frame);
            playback.Record(*m_Memory, controller, 1.0f);
        }
    }
    // Gives -1 for a missing frame, a number no test records, so a null result fails the
    // comparison instead of crashing.
    static float FrameNumber(const kinora::AvatarMemory* memory) { return memory != nullptr ? memory->m_AvatarX.t.x : -1.0f; }

    kinora::memory::HeapAllocator m_Heap{kMemAnimation};
    // The initialiser uses m_Heap, and members are initialised in declaration order, so m_Heap
    // must stay above this line.
    kinora::AvatarMemory* m_Memory = kinora::AllocAvatarMemory(m_Heap);
};

TEST_F(AvatarPlaybackTest, ARingOfThreeKeepsTheNewestThreeFrames)
{
    AvatarPlayback playback(kMemAnimation);
    // Before anything is recorded both times read -1, which keeps an empty recorder apart from one
    // whose only frame is at time 0.
    EXPECT_EQ(playback.GetCursorTime(), -1.0f);
    EXPECT_EQ(playback.GetStopTime(), -1.0f);
    playback.SetCapacity(3);
    RecordFrames(playback, 1, 5);
    // Frames 1..5 at times 0..4: frame 3 (time 2) is the oldest left, at ring position 2.
    EXPECT_EQ(playback.GetFirstIndex(), 2);
    // Frame n goes to position (n - 1) % 3: frame 4 replaces frame 1 at position 0 and frame 5
    // replaces frame 2 at position 1, the newest.
    EXPECT_EQ(playback.GetLastIndex(), 1);
    EXPECT_EQ(FrameNumber(playback.GetFrames()[2].avatarMemory), 3.0f);
    EXPECT_EQ(FrameNumber(playback.GetFrames()[0].avatarMemory), 4.0f);
    EXPECT_EQ(FrameNumber(playback.GetFrames()[1].avatarMemory), 5.0f);
    EXPECT_EQ(playback.GetStopTime(), 4.0f);
}

// One seek and its result. With the frames recorded here, expectedFrame is expectedTime plus one.
struct SeekCase
{
    const char* name;
    float time;
    float expectedTime;
    float expectedFrame;
};

class AvatarPlaybackSeekTest : public AvatarPlaybackTest, public testing::WithParamInterface<SeekCase>
{
};

// A time between frames falls back to the earlier one, 3.5 to 3. Times outside the recording are
// clamped: 0.5 gives the oldest frame at 2, and 10 the newest at 4.
TEST_P(AvatarPlaybackSeekTest, SelectsTheLastFrameNotLaterThanTheTime)
{
    AvatarPlayback playback(kMemAnimation);
    playback.SetCapacity(3);
    RecordFrames(playback, 1, 5); // times 2, 3, 4 remain
    kinora::AvatarMemory* avatar = nullptr;
    kinora::ControllerMemory* controller = nullptr;
    EXPECT_EQ(playback.SeekToTime(GetParam().time, avatar, controller), GetParam().expectedTime);
    EXPECT_EQ(FrameNumber(avatar), GetParam().expectedFrame);
    // The frames were recorded without a controller, so the seek has none to give.
    EXPECT_EQ(controller, nullptr);
    // The cursor takes the time of the chosen frame, not the time asked for: after a seek to 3.5
    // it reads 3.
    EXPECT_EQ(playback.GetCursorTime(), GetParam().expectedTime);
}

// The last argument names each test after its case. gtest requires these names to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AvatarPlaybackSeekTest,
                         testing::Values(SeekCase{"BeforeTheFirst", 0.5f, 2.0f, 3.0f}, SeekCase{"OnAFrame", 3.0f, 3.0f, 4.0f},
                                         SeekCase{"BetweenFrames", 3.5f, 3.0f, 4.0f},
                                         SeekCase{"AfterTheNewest", 10.0f, 4.0f, 5.0f}),
                         [](const testing::TestParamInfo<SeekCase>& info) { return std::string(info.param.name); });

TEST_F(AvatarPlaybackTest, AnUnboundedRecorderAppendsAndASeekMarksTheStateMachinesForARebuild)
{
    // Holds the controller constant, which is still in use after the maker inside the lambda is
    // gone.
    kinora::memory::ChainedAllocator records(kMemAnimation);
    auto* constant = [&]
    {
        KinoraTests::ControllerMaker make(records);
        kinora::StateConstant* state = make.ClipState(1, 0);
        return make.Controller({make.StateMachine({state})});
    }();
    kinora::ControllerMemory* controller = kinora::AllocControllerMemory(*constant, m_Heap);
    ASSERT_NE(controller, nullptr);
    AvatarPlayback playback(kMemAnimation);
    // Capacity 0 means no ring: all four frames are kept.
    playback.SetCapacity(0);
    RecordFrames(playback, 1, 4, controller);
    EXPECT_EQ(playback.GetFrames().size(), 4u);
    kinora::AvatarMemory* avatar = nullptr;
    kinora::ControllerMemory* restored = nullptr;
    EXPECT_EQ(playback.SeekToTime(1.0f, avatar, restored), 1.0f);
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored, controller) << "a copy, owned by the recorder";
    // The seek sets the flag on the recorded copy alone; the live controller's state machine stays
    // unmarked.
    EXPECT_TRUE(restored->m_StateMachineMemory.Get()[0]->m_ResetPlayableGraph);
    EXPECT_FALSE(controller->m_StateMachineMemory.Get()[0]->m_ResetPlayableGraph);
    // The test frees the controller it allocated. The restored one belongs to the recorder and
    // must not be freed here.
    kinora::FreeControllerMemory(controller, m_Heap);
}

// SetCapacity is left out on purpose. Recording then logs one message and stores nothing, and a
// seek returns 0 with no memory.
TEST_F(AvatarPlaybackTest, WithoutStorageRecordingOnlyWarns)
{
    AvatarPlayback playback(kMemAnimation);
    LogCapture log;
    RecordFrames(playback, 1, 1);
    EXPECT_EQ(log.Messages(), "Could not record Animator. Frame allocation has failed.\n");
    EXPECT_TRUE(playback.GetFrames().empty());
    kinora::AvatarMemory* avatar = nullptr;
    kinora::ControllerMemory* controller = nullptr;
    EXPECT_EQ(playback.SeekToTime(1.0f, avatar, controller), 0.0f);
    EXPECT_EQ(avatar, nullptr);
}

TEST_F(AvatarPlaybackTest, AfterAClearARingRecordsAfresh)
{
    AvatarPlayback playback(kMemAnimation);
    playback.SetCapacity(2);
    // Three frames in a ring of two make it wrap, so its first index is no longer 0 when Clear is
    // called.
    RecordFrames(playback, 1, 3);
    playback.Clear();
    EXPECT_EQ(playback.GetCursorTime(), -1.0f);
    // No new SetCapacity is needed after Clear. Both the position and the time start again at 0.
    RecordFrames(playback, 7, 7);
    EXPECT_EQ(playback.GetFirstIndex(), 0);
    EXPECT_EQ(playback.GetStopTime(), 0.0f);
    EXPECT_EQ(FrameNumber(playback.GetFrames()[0].avatarMemory), 7.0f);
}
} // namespace
} // namespace AvatarPlaybackTests
