// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <GLES3/gl32.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/iOS/FrameSaver.h"
#include "Platform/iOS/GLES/ContextGLES.h"
#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives the display buffers on a live OpenGL ES device: a test makes buffers, clears the engine's
// framebuffer to a fixed colour, presents, and reads one pixel back from the system framebuffer.
// The cases cover scaling and resolving, rendering straight to the screen, a second display saved
// as PNG, a refused size, and the discards of a present. The counter and the discard list here are
// filled by functions that run during a present, so a test resets them before presenting. The
// fixture clears the shell's hooks and buffers, which outlive a single test.
int s_DisplayFramesResolved = 0;
void CountDisplayFrameResolved()
{
    ++s_DisplayFramesResolved;
}

// Clears the framebuffer the engine renders into, presents, and reads a pixel of the system framebuffer near its
// far corner (outside a 75 % target: only the scaling blit reaches it).
void ClearPresentAndRead(GfxDeviceGLES& device, uint8_t pixel[4])
{
    GLESApi& api = device.GetApi();
    // With a screen-sized plan this is the system framebuffer itself; otherwise the colour reaches
    // the screen only through the present.
    api.gl.glBindFramebuffer(GL_FRAMEBUFFER, GetDisplayRenderingFramebufferGLES());
    // Green at 0.5 is 127.5 of 255 and may round either way, so callers accept 128 give or take 1.
    api.gl.glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    api.gl.glClear(GL_COLOR_BUFFER_BIT);
    // The bind and clear went straight to GL, so the device must drop the state it remembers
    // before the present relies on it.
    device.InvalidateState();
    PresentContextGLES();
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GetDisplayFramebufferGLES());
    // The main display must be larger than 60 by 90, since pixels read outside a framebuffer are
    // undefined.
    api.gl.glReadPixels(60, 90, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    device.InvalidateState();
}

class DisplayBuffersGLESTest : public testing::Test
{
protected:
    // Runs even when a failed ASSERT has left the test body early, so hooks and buffers do not
    // leak into the next test.
    void TearDown() override
    {
        // The hook goes first, so that no later present can reach the other display once its
        // buffers are deleted.
        SetOtherDisplaysPresentGLES(nullptr);
        SetFrameSavingFolderGLES(std::string());
        DestroyOtherDisplayBuffersGLES(kOtherScreen);
        DestroyDisplayFramebufferGLES();
    }
    // PresentTheOtherDisplay repeats this value as a literal, because a free function cannot reach
    // a protected member; change both together.
    static constexpr uintptr_t kOtherScreen = 2;
};

// Each discard the present asks for, as "<framebuffer>:<attachments>": the framebuffer S (the system framebuffer),
// R (else where the engine renders) or T (another: the target), read through its target's binding; the
// attachments C (colour 0), D (depth), S (stencil). The real call runs after.
std::vector<std::string> s_DisplayDiscards;
// Must be set before RecordDisplayDiscard is installed, which calls it without a check.
void (*s_RealInvalidateFramebuffer)(uint32_t, int32_t, const uint32_t*) = nullptr;
void RecordDisplayDiscard(uint32_t target, int32_t count, const uint32_t* attachments)
{
    GLint bound = 0;
    // A discard names a binding point and not a framebuffer, so the name has to be queried.
    // GL_FRAMEBUFFER counts as the draw binding, as it does in GL.
    gGL->gl.glGetIntegerv(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    const uint32_t name = static_cast<uint32_t>(bound);
    // The system framebuffer is compared first: on a screen-sized display both names are equal,
    // and the entry must read "S:DS", not "R:DS".
    std::string entry = name == GetDisplayFramebufferGLES() ? "S" : name == GetDisplayRenderingFramebufferGLES() ? "R" : "T";
    entry += ':';
    // Letters follow the order of the call's attachments, so depth before stencil gives "DS" and
    // the reverse would give "SD".
    for (int32_t i = 0; i < count; ++i)
        entry += attachments[i] == GL_COLOR_ATTACHMENT0 ? 'C' : attachments[i] == GL_DEPTH_ATTACHMENT ? 'D' : 'S';
    s_DisplayDiscards.push_back(entry);
    s_RealInvalidateFramebuffer(target, count, attachments);
}

// The other screen is display 1 of the list.
void PresentTheOtherDisplay()
{
    // The 2 is the handle the buffers were made with; the 1 only selects the frame count and the
    // file name, display-1-frame-NNNNN.png.
    PresentOtherDisplayGLES(2, 1);
}
} // namespace

TEST_F(DisplayBuffersGLESTest, AReducedMultisampledTargetResolvesAndScalesOntoTheScreen)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    DisplayBufferRequestGLES request;
    request.systemWidth = 64;
    request.systemHeight = 96;
    request.targetWidth = 48; // 75 %
    request.targetHeight = 72;
    request.msaaSamples = 4;
    ASSERT_TRUE(CreateDisplayBuffersGLES(*device, request));
    const DisplayBufferPlanGLES plan = GetDisplayBufferPlanGLES();
    EXPECT_TRUE(plan.msaa);
    EXPECT_TRUE(plan.target);
    // The engine draws into the multisample framebuffer, so the colour read later has passed
    // through both the resolve and the scaling.
    EXPECT_NE(GetDisplayRenderingFramebufferGLES(), GetDisplayFramebufferGLES());
    s_DisplayFramesResolved = 0;
    SetFrameResolvedCallbackGLES(&CountDisplayFrameResolved);
    uint8_t pixel[4] = {};
    ClearPresentAndRead(*device, pixel);
    // TearDown does not clear this callback, so it is removed here, before a check can end the
    // test.
    SetFrameResolvedCallbackGLES(nullptr);
    EXPECT_EQ(s_DisplayFramesResolved, 1);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    // The device is a local that goes at the end of this body, so the buffers are deleted while it
    // still lives.
    DestroyDisplayFramebufferGLES();
}

TEST_F(DisplayBuffersGLESTest, AScreenSizedDisplayRendersIntoTheSystemFramebuffer)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    ASSERT_TRUE(CreateDisplayFramebufferGLES(*device, 64, 96));
    // Equal sizes and no samples leave nothing to resolve or scale, so one framebuffer serves both
    // purposes.
    EXPECT_EQ(GetDisplayRenderingFramebufferGLES(), GetDisplayFramebufferGLES());
    EXPECT_EQ(GetDisplayBufferPlanGLES().depthFormat, kDisplayDepth24Stencil8);
    uint8_t pixel[4] = {};
    ClearPresentAndRead(*device, pixel);
    EXPECT_EQ(pixel[0], 255);
    DestroyDisplayFramebufferGLES();
}

TEST_F(DisplayBuffersGLESTest, WithoutDepthAndStencilTheFramebufferIsStillComplete)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    DisplayBufferRequestGLES request;
    // Target and system sizes match, so leaving out depth and stencil is the one thing this
    // request changes.
    request.systemWidth = request.targetWidth = 64;
    request.systemHeight = request.targetHeight = 96;
    request.disableDepthAndStencil = true;
    ASSERT_TRUE(CreateDisplayBuffersGLES(*device, request));
    EXPECT_EQ(GetDisplayBufferPlanGLES().depthFormat, 0u);
    DestroyDisplayFramebufferGLES();
}

TEST_F(DisplayBuffersGLESTest, AnotherDisplayIsPresentedAndSavedAfterTheMainOne)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    ASSERT_TRUE(CreateDisplayFramebufferGLES(*device, 64, 96));
    DisplayBufferRequestGLES request;
    request.systemWidth = 160;
    request.systemHeight = 90;
    request.targetWidth = 80; // rendered at half size, scaled up at present
    request.targetHeight = 45;
    // A handle that has no buffers yet answers 0 rather than failing.
    EXPECT_EQ(GetOtherDisplayFramebufferGLES(kOtherScreen), 0u);
    ASSERT_TRUE(CreateOtherDisplayBuffersGLES(*device, kOtherScreen, request));
    const uint32_t other = GetOtherDisplayFramebufferGLES(kOtherScreen);
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, GetDisplayFramebufferGLES());
    // The main display's rendering framebuffer is still the device's.
    EXPECT_EQ(GetDisplayRenderingFramebufferGLES(), GetDisplayFramebufferGLES());

    // The process id keeps test processes that run side by side out of each other's folder.
    const std::string folder = testing::TempDir() + "OtherDisplayFrames_" + std::to_string(::getpid());
    // Frames left by an earlier run would satisfy the file checks below without anything being
    // saved.
    std::filesystem::remove_all(folder);
    SetFrameSavingFolderGLES(folder);
    SetOtherDisplaysPresentGLES(&PresentTheOtherDisplay);
    uint8_t pixel[4] = {};
    ClearPresentAndRead(*device, pixel);
    // The second present shows that numbering advances on both displays: each has frames 00000 and
    // 00001.
    ClearPresentAndRead(*device, pixel);
    EXPECT_EQ(pixel[0], 255); // the main display shows what the engine drew
    EXPECT_EQ(GetSavedFrameCountGLES(), 2);
    EXPECT_EQ(GetSavedDisplayFrameCount(1), 2);
    for (const char* name : {"display-1-frame-00000.png", "display-1-frame-00001.png"})
    {
        SCOPED_TRACE(name);
        int width = 0;
        int height = 0;
        std::vector<uint8_t> pixels;
        std::string error;
        // Fatal on failure, because the pixel access below needs a loaded 160 by 90 image.
        ASSERT_TRUE(ReadPngRGBA8(folder + "/" + name, &width, &height, &pixels, &error)) << error;
        EXPECT_EQ(width, 160);
        EXPECT_EQ(height, 90);
        // Never drawn to: black all over.
        const uint8_t* corner = &pixels[(static_cast<size_t>(89) * 160 + 159) * 4];
        // The corner is pixel 89 * 160 + 159 = 14399, the last of 14400. The bytes are unsigned,
        // so a sum of 0 means each one is 0.
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
        EXPECT_EQ(corner[3], 255);
    }
    EXPECT_TRUE(std::filesystem::exists(folder + "/frame-00001.png"));

    DestroyOtherDisplayBuffersGLES(kOtherScreen);
    EXPECT_EQ(GetOtherDisplayFramebufferGLES(kOtherScreen), 0u);
    // The hook is still installed and still calls the other display's present; the count of 2
    // below shows that it saved nothing.
    ClearPresentAndRead(*device, pixel); // a display without buffers presents nothing
    EXPECT_EQ(GetSavedDisplayFrameCount(1), 2);
    // Saving stops before the folder is removed, so no later present writes into it.
    SetFrameSavingFolderGLES(std::string());
    std::filesystem::remove_all(folder);
}

TEST_F(DisplayBuffersGLESTest, AnotherDisplayOfNoSizeIsRefused)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    DisplayBufferRequestGLES request;
    // Only the heights are set; the widths keep their default of 0, which the logged 0x90 shows.
    request.systemHeight = request.targetHeight = 90;
    // Has to exist before the call, to catch the reason it logs.
    LogCapture log;
    EXPECT_FALSE(CreateOtherDisplayBuffersGLES(*device, kOtherScreen, request));
    EXPECT_TRUE(log.Contains("Display: invalid size 0x90 rendered at 0x90")) << log.Text();
    EXPECT_EQ(GetOtherDisplayFramebufferGLES(kOtherScreen), 0u);
}

TEST_F(DisplayBuffersGLESTest, EachPresentDiscardsWhatNeedNotBeStored)
{
    ScopedLiveGLESDevice device;
    ASSERT_NE(device.Get(), nullptr);
    struct Case
    {
        const char* what;
        int targetWidth, targetHeight, samples;
        std::vector<std::string> discards;
    };
    // Without samples the engine renders into the target itself, so that framebuffer is reported
    // as R and no T entry appears.
    const Case cases[] = {
        // The samples' depth and stencil before the resolve; then every buffer of the spent framebuffers, and the
        // system framebuffer's depth and stencil.
        {"75 % with 4 samples", 48, 72, 4, {"R:DS", "R:CDS", "T:CDS", "S:DS"}},
        {"75 % without samples", 48, 72, 0, {"R:CDS", "S:DS"}},
        // Rendered straight into the screen's buffer: its colour is what the screen shows.
        {"screen size", 64, 96, 0, {"S:DS"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DisplayBufferRequestGLES request;
        request.systemWidth = 64;
        request.systemHeight = 96;
        request.targetWidth = c.targetWidth;
        request.targetHeight = c.targetHeight;
        request.msaaSamples = c.samples;
        ASSERT_TRUE(CreateDisplayBuffersGLES(*device, request));
        s_RealInvalidateFramebuffer = device->GetApi().gl.glInvalidateFramebuffer;
        // Installed after the buffers are made, so only discards from the present onwards are
        // recorded.
        device->GetApi().gl.glInvalidateFramebuffer = &RecordDisplayDiscard;
        s_DisplayDiscards.clear();
        uint8_t pixel[4] = {};
        ClearPresentAndRead(*device, pixel);
        // Put back before the checks and before the buffers are deleted, so the recorder never
        // outlasts its case.
        device->GetApi().gl.glInvalidateFramebuffer = s_RealInvalidateFramebuffer;
        // Compares order as well as content: discarding the samples' colour before the resolve
        // would lose the picture.
        EXPECT_EQ(s_DisplayDiscards, c.discards);
        EXPECT_EQ(pixel[0], 255) << "the screen's colour is kept";
        EXPECT_NEAR(pixel[1], 128, 1);
        // Each case starts without buffers, so the next plan cannot reuse those of the one before.
        DestroyDisplayFramebufferGLES();
    }
}
