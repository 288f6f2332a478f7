// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/iOS/GLES/ContextGLES.h"
#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Platform/iOS/GLES/PresentPacingGLES.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

namespace
{
// The sync calls the pacing makes, in order: "F<n>" a fence made (the n-th), "W<n>" a wait for it with the flush
// bit, "w<n>" one without, "D<n>" its deletion. The scripted fences are never real: the wait answers at once.
std::vector<std::string> s_SyncCalls;
uintptr_t s_FencesMade = 0;

void* ScriptedFenceSync(uint32_t, uint32_t)
{
    ++s_FencesMade;
    s_SyncCalls.push_back("F" + std::to_string(s_FencesMade));
    return reinterpret_cast<void*>(s_FencesMade);
}
uint32_t ScriptedClientWaitSync(void* sync, uint32_t flags, uint64_t)
{
    const bool flush = (flags & GL_SYNC_FLUSH_COMMANDS_BIT) != 0;
    s_SyncCalls.push_back((flush ? "W" : "w") + std::to_string(reinterpret_cast<uintptr_t>(sync)));
    return GL_ALREADY_SIGNALED;
}
void ScriptedDeleteSync(void* sync)
{
    s_SyncCalls.push_back("D" + std::to_string(reinterpret_cast<uintptr_t>(sync)));
}

// The real driver's waits, with what each answered.
void* (*s_RealFenceSync)(uint32_t, uint32_t) = nullptr;
uint32_t (*s_RealClientWaitSync)(void*, uint32_t, uint64_t) = nullptr;
void (*s_RealDeleteSync)(void*) = nullptr;
std::vector<uint32_t> s_RealWaitAnswers;
uint32_t RecordingClientWaitSync(void* sync, uint32_t flags, uint64_t timeout)
{
    const uint32_t answer = s_RealClientWaitSync(sync, flags, timeout);
    s_RealWaitAnswers.push_back(answer);
    return answer;
}

class PresentPacingGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureLiveGLESContext());
        m_Device = std::make_unique<ScopedLiveGLESDevice>();
        ASSERT_NE(m_Device->Get(), nullptr);
        s_SyncCalls.clear();
        s_FencesMade = 0;
        s_RealWaitAnswers.clear();
        GLESApi& api = Api();
        s_RealFenceSync = api.gl.glFenceSync;
        s_RealClientWaitSync = api.gl.glClientWaitSync;
        s_RealDeleteSync = api.gl.glDeleteSync;
    }
    // The device's table gets its own sync functions back before the device goes.
    void TearDown() override
    {
        if (m_Device == nullptr || m_Device->Get() == nullptr)
            return;
        GLESApi& api = Api();
        api.gl.glFenceSync = s_RealFenceSync;
        api.gl.glClientWaitSync = s_RealClientWaitSync;
        api.gl.glDeleteSync = s_RealDeleteSync;
        m_Device.reset();
    }
    GLESApi& Api() { return (*m_Device)->GetApi(); }
    // Puts the scripted sync functions into the live device's table.
    void Script()
    {
        Api().gl.glFenceSync = ScriptedFenceSync;
        Api().gl.glClientWaitSync = ScriptedClientWaitSync;
        Api().gl.glDeleteSync = ScriptedDeleteSync;
    }
    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
};

TEST_F(PresentPacingGLESTest, EachPresentWaitsForTheFramePresentedBeforeIt)
{
    Script();
    PresentPacingGLES pacing;
    pacing.Presented(Api());
    // The first frame has nothing before it to wait for.
    EXPECT_EQ(s_SyncCalls, (std::vector<std::string>{"F1"}));
    pacing.Presented(Api());
    pacing.Presented(Api());
    EXPECT_EQ(s_SyncCalls, (std::vector<std::string>{"F1", "F2", "W1", "D1", "F3", "W2", "D2"}));
}

TEST_F(PresentPacingGLESTest, ForgottenFencesAreNeitherWaitedForNorDeleted)
{
    Script();
    PresentPacingGLES pacing;
    pacing.Presented(Api());
    pacing.Forget();
    pacing.Presented(Api());
    pacing.Presented(Api());
    EXPECT_EQ(s_SyncCalls, (std::vector<std::string>{"F1", "F2", "F3", "W2", "D2"}));
}

TEST_F(PresentPacingGLESTest, TheShellsPresentReturnsOnceTheFrameBeforeIsDrawn)
{
    GLESApi& api = Api();
    api.gl.glClientWaitSync = RecordingClientWaitSync;
    ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, 64, 96));
    for (int frame = 0; frame < 3; ++frame)
    {
        api.gl.glBindFramebuffer(GL_FRAMEBUFFER, GetDisplayRenderingFramebufferGLES());
        api.gl.glClearColor(0.25f * static_cast<float>(frame), 0.0f, 0.0f, 1.0f);
        api.gl.glClear(GL_COLOR_BUFFER_BIT);
        PresentContextGLES();
        // The first present also waits for whatever an earlier test presented last.
        if (frame == 0)
            s_RealWaitAnswers.clear();
    }
    (*m_Device)->InvalidateState();
    EXPECT_EQ(api.gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
    DestroyDisplayFramebufferGLES();
    // Two waits (for frames 0 and 1), each answered by a drawn frame, not by the time limit or an error.
    ASSERT_EQ(s_RealWaitAnswers.size(), 2u);
    for (uint32_t answer : s_RealWaitAnswers)
        EXPECT_TRUE(answer == GL_ALREADY_SIGNALED || answer == GL_CONDITION_SATISFIED) << answer;
}
} // namespace
