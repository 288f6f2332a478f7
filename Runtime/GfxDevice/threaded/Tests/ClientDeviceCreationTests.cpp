// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Checks what CreateGfxDeviceForRenderer() returns for each threading mode, for an OpenGL ES
// renderer and for a back end that fails. The fixture registers factories that build
// CreationTestDevice, whose destructor notes its thread in this variable: 1 for the main thread, 0
// for another, -1 while none has been destroyed.
int g_CreationDestroyedOnMainThread = -1;

// Remembers on which thread it was destroyed.
class CreationTestDevice : public GfxDeviceRecording
{
public:
    using GfxDeviceRecording::GfxDeviceRecording;
    ~CreationTestDevice() override { g_CreationDestroyedOnMainThread = Thread::CurrentThreadIsMainThread() ? 1 : 0; }
};

GfxDevice* MakeCreationTestDevice(GfxDeviceRenderer renderer)
{
    return KORVA_NEW(CreationTestDevice, kMemGfxDevice)(renderer);
}
// Plays a back end that cannot be created.
GfxDevice* FailCreationTestDevice(GfxDeviceRenderer)
{
    return nullptr;
}

// Registers the test back ends for the null renderer and an OpenGL ES one; puts the mode and pointers back.
class ClientDeviceCreation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterRealGfxDeviceFactory(kGfxRendererNull, MakeCreationTestDevice);
        RegisterRealGfxDeviceFactory(kGfxRendererOpenGLES3x, MakeCreationTestDevice);
        // The variable is global and would otherwise carry over the value of the previous test.
        g_CreationDestroyedOnMainThread = -1;
    }
    void TearDown() override
    {
        UnregisterRealGfxDeviceFactory(kGfxRendererNull);
        UnregisterRealGfxDeviceFactory(kGfxRendererOpenGLES3x);
        // The mode and the real device are process-wide, so they are put back for the tests that
        // follow.
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        SetRealGfxDevice(nullptr);
        SetRealGfxDeviceThread();
    }
};
} // namespace

TEST_F(ClientDeviceCreation, EachModeGetsItsDeviceAndMessage)
{
    struct ModeCase
    {
        GfxThreadingMode mode;
        const char* message; // null: no client
        // Whether the worker is expected to run on a thread of its own.
        bool thread;
    };
    const ModeCase cases[] = {
        {kGfxThreadingModeDirect, nullptr, false},
        {kGfxThreadingModeNonThreadedClient, "GfxDevice: creating device client; threaded=0\n", false},
        {kGfxThreadingModeThreaded, "GfxDevice: creating device client; threaded=1\n", true},
        {kGfxThreadingModeLegacyJobs, "GfxDevice: creating device client; threaded=1\n", true},
        {kGfxThreadingModeNativeJobs, "GfxDevice: creating device client; threaded=1\n", true},
    };
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.mode));
        SetGfxThreadingMode(c.mode);
        // A new capture for each mode, so the exact comparison below sees only the messages of
        // this creation.
        LogCapture log;
        GfxDevice* device = CreateGfxDeviceForRenderer(kGfxRendererNull, 0);
        ASSERT_NE(device, nullptr);
        // The cast tells a client from a bare back end: it gives null in direct mode, where the
        // factory's device is returned itself.
        auto* client = dynamic_cast<GfxDeviceClient*>(device);
        EXPECT_EQ(client != nullptr, c.message != nullptr);
        EXPECT_EQ(log.Text(), c.message != nullptr ? c.message : "");
        if (client != nullptr)
        {
            // The global real device must be the one the client wraps, not the client.
            EXPECT_EQ(&GetRealGfxDevice(), client->GetRealDevice());
            EXPECT_EQ(client->GetWorker()->IsStarted(), c.thread);
            if (c.thread)
            {
                EXPECT_STREQ(client->GetWorker()->GetThread().GetName(), "KorvaGfxDeviceWorker");
                EXPECT_EQ(client->GetWorker()->GetThread().GetPriority(), kGfxWorkerPriority);
            }
        }
        // The real device is destroyed on the main thread, after the worker has quit.
        KORVA_DELETE(device, kMemGfxDevice);
        // The global pointer would otherwise still refer to the device just deleted when the next
        // mode is tried.
        SetRealGfxDevice(nullptr);
        EXPECT_EQ(g_CreationDestroyedOnMainThread, 1);
    }
}

TEST_F(ClientDeviceCreation, OpenGLESRenderersNeverGetAClient)
{
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    LogCapture log;
    GfxDevice* device = CreateGfxDeviceForRenderer(kGfxRendererOpenGLES3x, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(dynamic_cast<GfxDeviceClient*>(device), nullptr);
    // The requested threaded mode is not kept: creation switches it to direct to match the bare
    // device.
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
    EXPECT_FALSE(log.Contains("creating device client"));
    KORVA_DELETE(device, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
}

TEST_F(ClientDeviceCreation, AFailingBackEndLeavesNoClientAndRestoresTheMode)
{
    // Replaces the working factory from SetUp(); TearDown() unregisters by renderer, so it removes
    // this one too.
    RegisterRealGfxDeviceFactory(kGfxRendererNull, FailCreationTestDevice);
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(CreateGfxDeviceForRenderer(kGfxRendererNull, 0), nullptr);
    // Unlike the OpenGL ES case, the mode requested before the failure is still in force.
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeThreaded);
    // Still -1, as no test device was built and so none was destroyed.
    EXPECT_EQ(g_CreationDestroyedOnMainThread, -1);
}
