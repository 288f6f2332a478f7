// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's frame render and present steps, on a recording device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerGraphics.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
class PlayerGraphicsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = KORVA_NEW(GfxDeviceRecording, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        RegisterPlayerGraphicsSteps();
        SetIsBatchmode(false);
        SetRenderingThisFrame(true);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KORVA_DELETE(m_Device, kMemGfxDevice);
    }
    // The frame-level calls of the log, in order.
    std::vector<std::string> FrameCalls() const
    {
        std::vector<std::string> calls;
        for (const std::string& line : m_Device->GetLog())
            if (line == "BeginFrame" || line == "EndFrame" || line == "PresentFrame")
                calls.push_back(line);
        return calls;
    }
    static void RunStep(int step) { PlayerLoopCallbacks::Get().stepFunctions[step](); }

    GfxDeviceRecording* m_Device = nullptr;
};

TEST_F(PlayerGraphicsTest, FrameWithImmediatePresentEndsAndPresents)
{
    RenderPlayerFrame(true);
    EXPECT_EQ(FrameCalls(), (std::vector<std::string>{"BeginFrame", "EndFrame", "PresentFrame"}));
    EXPECT_FALSE(HasPlayerRenderedFrame()); // presented: nothing is left to present
    EXPECT_EQ(m_Device->CountCalls("SetSRGBWrite"), 1);
}

TEST_F(PlayerGraphicsTest, APresentTurnsTheProjectionFlipOffAndLeavesNothingToPresent)
{
    RunStep(kPostLateUpdateFinishFrameRendering);
    EXPECT_TRUE(HasPlayerRenderedFrame());
    m_Device->SetInvertProjectionMatrix(true); // the frame ended on a flipped render texture
    RunStep(kPostLateUpdatePresentAfterDraw);
    EXPECT_FALSE(m_Device->IsInvertProjectionMatrix());
    EXPECT_FALSE(HasPlayerRenderedFrame());
}

// Frames present right after drawing, so the counters start again at the end of the loop, not before the update.
TEST_F(PlayerGraphicsTest, FrameCountersStartAgainAtTheEndOfTheLoop)
{
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    stats.m_Draw.drawCalls = 7;
    stats.m_Batch.setPassCalls = 3;
    RunStep(kEarlyUpdateResetFrameStatsAfterPresent);
    EXPECT_EQ(stats.m_Draw.drawCalls, 7);
    RunStep(kPostLateUpdateProfilerEndFrame);
    EXPECT_EQ(stats.m_Draw.drawCalls, 0);
    EXPECT_EQ(stats.m_Batch.setPassCalls, 0);
}

// Hooks 5 and 6 of display 0, in that order, before the frame ends.
std::vector<std::string> s_DisplayHookCalls;
TEST_F(PlayerGraphicsTest, DisplayHooksRunAfterTheCamerasOfTheDisplay)
{
    PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    const PlayerLoopDisplayHook savedAfterCameras = callbacks.afterDisplayCameras;
    const PlayerLoopDisplayHook savedOverlay = callbacks.displayOverlay;
    s_DisplayHookCalls.clear();
    callbacks.afterDisplayCameras = [](int display) { s_DisplayHookCalls.push_back("cameras done " + std::to_string(display)); };
    callbacks.displayOverlay = [](int display) { s_DisplayHookCalls.push_back("overlay " + std::to_string(display)); };
    RenderPlayerFrame(true);
    EXPECT_EQ(s_DisplayHookCalls, (std::vector<std::string>{"cameras done 0", "overlay 0"}));
    callbacks.afterDisplayCameras = savedAfterCameras;
    callbacks.displayOverlay = savedOverlay;
}

TEST_F(PlayerGraphicsTest, LoopStepsRenderThenPresentAfterDraw)
{
    ASSERT_EQ(GetFramePresentMode(), 1);
    RunStep(kEarlyUpdatePresentBeforeUpdate); // mode 1: nothing is presented before the update
    RunStep(kPostLateUpdateFinishFrameRendering);
    EXPECT_EQ(FrameCalls(), (std::vector<std::string>{"BeginFrame"}));
    RunStep(kPostLateUpdatePresentAfterDraw);
    EXPECT_EQ(FrameCalls(), (std::vector<std::string>{"BeginFrame", "EndFrame", "PresentFrame"}));
}

TEST_F(PlayerGraphicsTest, BatchFramesRenderNothing)
{
    SetIsBatchmode(true);
    SetRenderingThisFrame(false);
    RunStep(kPostLateUpdateFinishFrameRendering);
    RunStep(kPostLateUpdatePresentAfterDraw);
    EXPECT_TRUE(FrameCalls().empty());
    SetIsBatchmode(false);
}

TEST(PlayerGraphicsWithoutDeviceTest, NoRenderingAPIMeansNoDevice)
{
    SetPlayerRenderingAPI(0);
    EXPECT_TRUE(PlayerCreateGraphicsDevice());
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_STREQ(PlayerCheckGraphicsRequirements(), "");
    RenderPlayerFrame(true); // nothing to render into, nothing happens
    PlayerDestroyGraphicsDevice();
}

// A shell API without a back end makes no device: creation fails and leaves neither the readback and upload
// services nor their loop steps behind. (The live start-up and shutdown with them run in the player's frame-saving
// test under the leak checker.)
TEST(PlayerGraphicsWithoutDeviceTest, FailedCreationLeavesNoDeviceServices)
{
    constexpr int kNoBackEndAPI = 99;
    SetPlayerRenderingAPI(kNoBackEndAPI);
    EXPECT_FALSE(PlayerCreateGraphicsDevice());
    EXPECT_FALSE(IsGfxDevice());
    PlayerLoopStepFunction* steps = PlayerLoopCallbacks::Get().stepFunctions;
    EXPECT_EQ(GetAsyncReadbackManager(), nullptr);
    EXPECT_EQ(GetAsyncUploadManager(), nullptr);
    EXPECT_EQ(steps[kEarlyUpdateUpdateAsyncReadbackManager], nullptr);
    EXPECT_EQ(steps[kInitializationAsyncUploadTimeSlicedUpdate], nullptr);
    SetPlayerRenderingAPI(0);
}
} // namespace
