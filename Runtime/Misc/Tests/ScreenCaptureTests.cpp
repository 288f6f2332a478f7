// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The screen capture module over a recording device: the step's gates, the PNG of the screen's size or of n
// times its size, the store failure, and what a super-size capture restores.
#include "Runtime/Misc/ScreenCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace
{
// Width and height from a PNG file's header; {0, 0} when it is not one.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A PNG starts with an 8-byte signature, then the 4-byte length and 4-byte type of the IHDR
    // chunk. The width therefore starts at byte 16 and the height at byte 20, and 24 bytes cover
    // both.
    unsigned char header[24] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof(header)) || header[1] != 'P' || header[2] != 'N' || header[3] != 'G')
        return {0, 0};
    // PNG numbers are big-endian: a width of 40 is stored as 00 00 00 28 in hexadecimal.
    auto big = [&](int at)
    { return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 | header[at + 3]; };
    return {big(16), big(20)};
}

class ScreenCaptureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = KORVA_NEW(GfxDeviceRecording, kMemGfxDevice)();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        // Starts from a default display state, so the 40 x 30 surface reported below does not mix
        // with what an earlier test left.
        GetDisplayState() = DisplayState{};
        CreateScreenManager();
        ReportDisplaySurface(40, 30, kLandscapeLeft);
        InitializeRenderManager();
        ClearPendingScreenshot();
        // Another test or the environment may already have created the file system. The fixture
        // destroys it only if it made it.
        m_OwnFileSystem = GetFileSystem() == nullptr;
        if (m_OwnFileSystem)
            CreateFileSystem();
        m_Folder = std::filesystem::path(TestRunFolder()) / "ScreenCaptureTests";
        // Removes what an interrupted run may have left, so a file found later comes from this
        // test.
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        RegisterScreenCaptureModule(m_Modules);
        // Registering only enters the module in the registry; its initialize callbacks have to be
        // invoked before the tests use GetCaptureScreenshot.
        m_Modules.GetInitializeCallbacks().Invoke();
    }
    void TearDown() override
    {
        m_Modules.GetCleanupCallbacks().Invoke();
        ClearPendingScreenshot();
        CleanupRenderManager();
        if (m_OwnFileSystem)
            DestroyFileSystem();
        ReleaseScreenManager();
        GetDisplayState() = DisplayState{};
        // Both global pointers are cleared before the device is deleted, so neither is left
        // pointing at freed memory.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        KORVA_DELETE(m_Device, kMemGfxDevice);
        std::filesystem::remove_all(m_Folder);
    }
    // Records a request for `name` in the test folder, as the binding does for the documents folder.
    void Request(const std::string& name, int32_t superSize)
    {
        SetPendingScreenshotForTests(PendingScreenshot{true, (m_Folder / name).string(), superSize, 1});
    }

    // Owned by the fixture: created in SetUp and deleted in TearDown.
    GfxDeviceRecording* m_Device = nullptr;
    RuntimeModuleRegistry m_Modules;
    bool m_OwnFileSystem = false;
    std::filesystem::path m_Folder;
};

TEST_F(ScreenCaptureTest, TheCaptureWritesAPngOfTheScreenOrOfNTimesIt)
{
    // Factors 0 and 1 both give the plain screen size. Above that both sides are multiplied:
    // factor 3 turns 40 x 30 into 120 x 90.
    const struct
    {
        int32_t superSize;
        uint32_t width, height;
    } cases[] = {{0, 40, 30}, {1, 40, 30}, {2, 80, 60}, {3, 120, 90}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.superSize);
        const std::string name = "shot" + std::to_string(c.superSize) + ".png";
        Request(name, c.superSize);
        ASSERT_NE(GetCaptureScreenshot(), nullptr);
        // Calls the capture directly, without the checks that UpdateCaptureScreenshot makes first.
        GetCaptureScreenshot()->CaptureNow();
        // The request is already used up when CaptureNow returns, before the wait for the writer.
        EXPECT_FALSE(GetPendingScreenshot().pending);
        // The file may not be complete until the writer has finished, so its header is read after
        // this.
        WaitForScreenshotWriter();
        EXPECT_EQ(PngSize((m_Folder / name).string()), std::make_pair(c.width, c.height));
    }
}

TEST_F(ScreenCaptureTest, TheStepWaitsForARenderedFrameOnADeviceThatReadsFrames)
{
    Request("later.png", 1);
    // With rendering reported for this frame, the device is the reason left for the step to hold
    // back. The request must stay pending rather than be dropped.
    SetRenderingThisFrame(true);
    UpdateCaptureScreenshot(); // the recording device reads no frames
    EXPECT_TRUE(GetPendingScreenshot().pending);
    EXPECT_FALSE(std::filesystem::exists(m_Folder / "later.png"));
}

TEST_F(ScreenCaptureTest, AStoreFailureIsLoggedWithThePath)
{
    // The subfolder is never created, so opening the file for writing fails.
    Request("missing-folder/shot.png", 1);
    LogCapture log;
    GetCaptureScreenshot()->CaptureNow();
    // The failure may be logged as late as the write itself, so the log is read after the wait.
    WaitForScreenshotWriter();
    const std::string expected = "Failed to store screen shot (" + (m_Folder / "missing-folder/shot.png").string() + ")";
    EXPECT_TRUE(log.Contains(expected.c_str())) << log.Text();
}
} // namespace
