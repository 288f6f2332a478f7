// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The animation runtime inside the real player: the game's test world, frames of the default player loop, and
// in the animation step of each frame one evaluation job per character on four workers, as the animator's
// evaluation jobs will run them.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "Managed/Game/Tests/GameTestWorld.h"
#include "Runtime/Animation/Kinora/Tests/KinoraWorkload.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"

namespace KinoraTests
{
namespace
{
constexpr int kAnimationLoopCharacters = 4;
constexpr int kAnimationLoopFrames = 30;
constexpr int kAnimationLoopEvaluations = 1000; // per character and frame

struct AnimationLoopFrame
{
    std::array<std::unique_ptr<KinoraCharacter>, kAnimationLoopCharacters> characters;
    std::array<double, kAnimationLoopCharacters> checksums{};
    int frame = 0;
    int stepsRun = 0;
};

AnimationLoopFrame* s_AnimationLoopFrame = nullptr;

void AnimationLoopEvaluateCharacter(void* userData, unsigned index)
{
    AnimationLoopFrame& state = *static_cast<AnimationLoopFrame*>(userData);
    state.checksums[index] += state.characters[index]->Evaluate(state.frame, kAnimationLoopEvaluations);
}

/// The animation step: one job per character, waited for before the loop goes on.
void AnimationLoopStep()
{
    AnimationLoopFrame& state = *s_AnimationLoopFrame;
    JobFence fence;
    ScheduleJobForEach(&fence, &AnimationLoopEvaluateCharacter, &state, kAnimationLoopCharacters, nullptr, 1);
    SyncFences(&fence, 1);
    ++state.frame;
    ++state.stepsRun;
}

class AnimationPlayerLoopTest : public GameTests::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // Four workers for this world, as the player runs them.
        ShutdownJobSystem();
        CleanupJobSystem();
        InitializeJobSystem(4);
    }
    void TearDown() override
    {
        PlayerLoopCallbacks::Get().stepFunctions[kPreLateUpdateDirectorUpdateAnimationBegin] = nullptr;
        s_AnimationLoopFrame = nullptr;
        FreePlayerLoops();
        GameTest::TearDown();
    }
};

TEST_F(AnimationPlayerLoopTest, EvaluationJobsInThePlayerLoopMatchASingleThreadedRunAndAllocateNothing)
{
    AnimationLoopFrame state;
    for (int i = 0; i < kAnimationLoopCharacters; ++i)
        state.characters[i] = std::make_unique<KinoraCharacter>(i);
    s_AnimationLoopFrame = &state;
    PlayerLoopCallbacks::Get().stepFunctions[kPreLateUpdateDirectorUpdateAnimationBegin] = &AnimationLoopStep;
    for (int frame = 0; frame < kAnimationLoopFrames; ++frame)
    {
        SetWorldPlayingThisFrame(true);
        PlayerLoop();
    }
    ASSERT_EQ(state.stepsRun, kAnimationLoopFrames);

    for (int i = 0; i < kAnimationLoopCharacters; ++i)
    {
        EXPECT_EQ(state.characters[i]->AllocationsSinceSetUp(), 0) << "character " << i;
        KinoraCharacter reference(i);
        double expected = 0.0;
        for (int frame = 0; frame < kAnimationLoopFrames; ++frame)
            expected += reference.Evaluate(frame, kAnimationLoopEvaluations);
        EXPECT_EQ(state.checksums[i], expected) << "character " << i;
    }
}
} // namespace
} // namespace KinoraTests
