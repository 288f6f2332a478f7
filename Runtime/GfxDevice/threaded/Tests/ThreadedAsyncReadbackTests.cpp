// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedAsyncReadbackData.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// A device whose readbacks finish when the request's `kind` is 0 and stay in flight otherwise until an update
// that waits. Submitting a request with `x` 1 parks the caller inside the device until the test opens the gate.
class ReadbackTestDevice : public GfxDeviceNull
{
public:
    void SubmitAsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequestDesc& desc) override
    {
        ++submits;
        if (desc.x == 1)
        {
            parked.Signal();
            gate.WaitForSignal();
        }
        data->status = desc.kind == 0 ? 0 : kGfxReadbackInProgress;
    }
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override
    {
        ++updates;
        if (wait)
            data->status = 0;
    }
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override
    {
        deletedOnMainThread = Thread::CurrentThreadIsMainThread() ? 1 : 0;
        GfxDeviceNull::DeleteAsyncReadbackData(data);
    }
    using GfxDeviceNull::SubmitAsyncReadback;
    using GfxDeviceNull::UpdateAsyncReadbackData;

    std::atomic<int> submits{0};
    std::atomic<int> updates{0};
    std::atomic<int> deletedOnMainThread{-1};
    Semaphore parked;
    Semaphore gate;
};

struct ReadbackTestRig
{
    explicit ReadbackTestRig(bool threaded)
        : real(KORVA_NEW(ReadbackTestDevice, kMemGfxDevice)()), client(std::make_unique<GfxDeviceClient>(real, threaded))
    {
    }
    ReadbackTestDevice* real;
    std::unique_ptr<GfxDeviceClient> client; // destroys the real device
};

GfxAsyncReadbackRequestDesc ReadbackTestRequest(bool finishes, bool parks = false)
{
    GfxAsyncReadbackRequestDesc desc;
    desc.kind = finishes ? 0 : 1;
    desc.x = parks ? 1 : 0;
    return desc;
}

class ThreadedAsyncReadbackModes : public testing::TestWithParam<bool>
{
};
} // namespace

// The client hands out its own record in both modes; a waiting update finishes the request and the delete frees
// the real record on the thread that owns the device (the worker when threaded).
TEST_P(ThreadedAsyncReadbackModes, SubmitUpdateWaitAndDelete)
{
    const bool threaded = GetParam();
    ReadbackTestRig rig(threaded);
    GfxAsyncReadbackData* data = rig.client->CreateAsyncReadbackData();
    ASSERT_NE(dynamic_cast<ThreadedAsyncReadbackData*>(data), nullptr);
    EXPECT_EQ(data->status, INT32_MAX);

    rig.client->SubmitAsyncReadback(data, ReadbackTestRequest(false));
    EXPECT_EQ(data->status, kGfxReadbackInProgress);
    rig.client->UpdateAsyncReadbackData(data, true);
    EXPECT_EQ(data->status, 0);
    EXPECT_EQ(rig.real->submits.load(), 1);
    EXPECT_EQ(rig.real->updates.load(), 1);

    rig.client->DeleteAsyncReadbackData(data);
    rig.client->FinishRendering();
    EXPECT_EQ(rig.real->deletedOnMainThread.load(), threaded ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(ThreadedAsyncReadback, ThreadedAsyncReadbackModes, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "NotThreaded"; });

// The first request has finished and is mirrored while the second is still being submitted: the status stays in
// progress (the update goes to the worker) and is taken only from the mirror of request 2.
TEST(ThreadedAsyncReadback, TwoSubmitsTakeTheMirrorOnlyOfTheSecondRequest)
{
    ReadbackTestRig rig(true);
    auto* data = static_cast<ThreadedAsyncReadbackData*>(rig.client->CreateAsyncReadbackData());
    rig.client->SubmitAsyncReadback(data, ReadbackTestRequest(true));
    rig.client->SubmitAsyncReadback(data, ReadbackTestRequest(false, true));
    rig.real->parked.WaitForSignal(); // the worker is inside the second submit, the first one is mirrored

    EXPECT_EQ(data->completedRequest.load(), 1);
    EXPECT_EQ(data->mirroredStatus.load(), 0);
    rig.client->UpdateAsyncReadbackData(data, false);
    EXPECT_EQ(data->status, kGfxReadbackInProgress);

    rig.real->gate.Signal();
    rig.client->UpdateAsyncReadbackData(data, true);
    EXPECT_EQ(data->completedRequest.load(), 2);
    EXPECT_EQ(data->status, 0);
    EXPECT_EQ(rig.real->updates.load(), 2); // the queued update without wait, then the one that waited
    rig.client->DeleteAsyncReadbackData(data);
}

// Polling a finished request costs no command: the status comes from the mirror alone.
TEST(ThreadedAsyncReadback, UpdateWithoutWaitOnAFinishedRequestWritesNothing)
{
    ReadbackTestRig rig(true);
    GfxAsyncReadbackData* data = rig.client->CreateAsyncReadbackData();
    rig.client->SubmitAsyncReadback(data, ReadbackTestRequest(true));
    rig.client->FinishRendering();
    rig.client->UpdateAsyncReadbackData(data, false);
    EXPECT_EQ(data->status, 0);
    rig.client->UpdateAsyncReadbackData(data, false);
    rig.client->FinishRendering();
    EXPECT_EQ(rig.real->updates.load(), 0);
    rig.client->DeleteAsyncReadbackData(data);
}
