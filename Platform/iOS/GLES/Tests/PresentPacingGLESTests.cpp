// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include <cstdint>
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
        s_SyncCalls.clear();
        s_FencesMade = 0;
        s_RealWaitAnswers.clear();
    }
    // Puts the scripted sync functions into the live device's table; restored by TearDown.
    void Script(GLESApi& api)
    {
        m_Api = &api;
        s_RealFenceSync = api.gl.glFenceSync;
        s_RealClientWaitSync = api.gl.glClientWaitSync;
        s_RealDeleteSync = api.gl.glDeleteSync;
        api.gl.glFenceSync = ScriptedFenceSync;
        api.gl.glClientWaitSync = ScriptedClientWaitSync;
        api.gl.glDeleteSync = ScriptedDeleteSync;
    }
    void TearDown() override
    {
        if (m_Api == nullptr)
            return;
        m_Api->gl.glFenceSync = s_RealFenceSync;
        m_Api->gl.glClientWaitSync = s_RealClientWaitSync;
        m_Api->gl.glDeleteSync = s_RealDeleteSync;
    }
    GLESApi* m_Api = nullptr;
};

TEST_F(PresentPacingGLESTest, EachPresentWaitsForTheFramePresentedBeforeIt)
{
    ScopedLiveGLESDevice device;
    Script(device->GetApi());
    PresentPacingGLES pacing;
    pacing.Presented(device->GetApi());
    // The first frame has nothing before it to wait for.
    EXPECT_EQ(s_SyncCalls, (std::vector<std::string>{"F1"}));
    pacing.Presented(device->GetApi());
    pacing.Presented(device->GetApi());
    EXPECT_EQ(s_SyncCalls, (std::vector<std::string>{"F1", "F2", "W1", "D1", "F3", "W2", "D2"}));
}

TEST_F(PresentPacingGLESTest, ForgottenFencesAreNeitherWaitedForNorDeleted)
{
    ScopedLiveGLESDevice device;
    Script(device->GetApi());
    PresentPacingGLES pacing;
    pacing.Presented(device->GetApi());
    pacing.Forget();
    pacing.Presented(device->GetApi());
    pacing.Presented(device->GetApi());
    EXPECT_EQ(s_SyncCalls, (std::vector<std::string>{"F1", "F2", "F3", "W2", "D2"}));
}

TEST_F(PresentPacingGLESTest, TheShellsPresentReturnsOnceTheFrameBeforeIsDrawn)
{
    ScopedLiveGLESDevice device;
    GLESApi& api = device->GetApi();
    m_Api = &api;
    s_RealFenceSync = api.gl.glFenceSync;
    s_RealClientWaitSync = api.gl.glClientWaitSync;
    s_RealDeleteSync = api.gl.glDeleteSync;
    api.gl.glClientWaitSync = RecordingClientWaitSync;
    ASSERT_TRUE(CreateDisplayFramebufferGLES(*device, 64, 96));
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
    device->InvalidateState();
    EXPECT_EQ(api.gl.glGetError(), static_cast<uint32_t>(GL_NO_ERROR));
    DestroyDisplayFramebufferGLES();
    // Two waits (for frames 0 and 1), each answered by a drawn frame, not by the time limit or an error.
    ASSERT_EQ(s_RealWaitAnswers.size(), 2u);
    for (uint32_t answer : s_RealWaitAnswers)
        EXPECT_TRUE(answer == GL_ALREADY_SIGNALED || answer == GL_CONDITION_SATISFIED) << answer;
}
} // namespace
