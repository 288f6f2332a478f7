// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Modules/EndOfFrameCallback.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Exercises the end-of-frame callback queues with callbacks that leave a trace when invoked. Most
// tests register callbacks with the flag for this frame or the next, trigger the frame end and
// compare a shared log string. The death test uses the error stream instead, because its callbacks
// run in a separate process. Callbacks are registered by address, so each test keeps them alive
// until their last trigger.
class RecordingCallback : public EndOfFrameCallback
{
public:
    RecordingCallback(std::string* log, const char* name) : m_Log(log), m_Name(name) {}
    void Invoke() override { *m_Log += m_Name + " "; }

private:
    std::string* m_Log;
    std::string m_Name;
};

// Queues another callback while the trigger runs.
class QueueingCallback : public EndOfFrameCallback
{
public:
    QueueingCallback(std::string* log, EndOfFrameCallback* sameFrame, EndOfFrameCallback* nextFrame)
        : m_Log(log), m_SameFrame(sameFrame), m_NextFrame(nextFrame)
    {
    }
    // Registers from inside the running trigger, so the queue changes while it is being worked
    // through.
    void Invoke() override
    {
        *m_Log += "queueing ";
        RegisterEndOfFrameCallback(m_SameFrame, false);
        RegisterEndOfFrameCallback(m_NextFrame, true);
    }

private:
    std::string* m_Log;
    EndOfFrameCallback* m_SameFrame;
    EndOfFrameCallback* m_NextFrame;
};
} // namespace

TEST(EndOfFrameCallback, NextFrameCallbackRunsOneTriggerLater)
{
    std::string log;
    RecordingCallback now(&log, "now");
    RecordingCallback later(&log, "later");
    // Queued first on purpose: the flag, not the order of registration, must decide that it runs
    // second.
    RegisterEndOfFrameCallback(&later, true);
    RegisterEndOfFrameCallback(&now, false);
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(log, "now ");
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(log, "now later ");
    // A third trigger adds nothing, which shows that a callback runs once per registration.
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(log, "now later ");
}

TEST(EndOfFrameCallback, CallbacksQueuedWhileTriggeringRunInTheirFrame)
{
    std::string log;
    RecordingCallback sameFrame(&log, "same");
    RecordingCallback nextFrame(&log, "next");
    QueueingCallback queueing(&log, &sameFrame, &nextFrame);
    RegisterEndOfFrameCallback(&queueing, false);
    TriggerEndOfFrameCallbacks();
    // "same" joins the trigger already in progress and runs after the callback that queued it;
    // "next" waits for the following trigger.
    EXPECT_EQ(log, "queueing same ");
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(log, "queueing same next ");
}

TEST(EndOfFrameCallback, CallbacksQueuedFromOtherThreadsAllRun)
{
    std::string log;
    // All 64 copies append to the same log. The vector is not resized afterwards, so the element
    // addresses given to the queue stay valid.
    std::vector<RecordingCallback> callbacks(64, RecordingCallback(&log, "x"));
    std::thread producer(
        [&]
        {
            // The producer takes the even elements and the test thread the odd ones, 32 each, so
            // both threads register at the same time without sharing an element.
            for (size_t i = 0; i < callbacks.size(); i += 2)
                RegisterEndOfFrameCallback(&callbacks[i], false);
        });
    for (size_t i = 1; i < callbacks.size(); i += 2)
        RegisterEndOfFrameCallback(&callbacks[i], false);
    // Every registration must be finished before the trigger for the count to be exact. The
    // unsynchronised log is written only by the trigger.
    producer.join();
    TriggerEndOfFrameCallbacks();
    // Each run appends "x " (two characters), so 64 runs give 128. Only the length is checked,
    // since the queue order depends on thread timing.
    EXPECT_EQ(log.size(), 64u * 2);
}

namespace
{
// Writes its name to the error stream, which the death-test harness captures.
class ReportingCallback : public EndOfFrameCallback
{
public:
    explicit ReportingCallback(const char* name) : m_Name(name) {}
    void Invoke() override { std::fprintf(stderr, "%s ran\n", m_Name); }

private:
    const char* m_Name;
};
} // namespace

TEST(EndOfFrameCallbackDeathTest, CleanUpAtExitRunsBothQueues)
{
    // The statement runs in a child process, so the clean-up and exit do not touch the other
    // tests. The pattern expects this-frame's line directly before next-frame's, with no trigger
    // called in between.
    EXPECT_EXIT(
        {
            ExecuteInitializations(); // as at start-up: clean-up only undoes what initialisation did
            static ReportingCallback thisFrame("this-frame");
            static ReportingCallback nextFrame("next-frame");
            RegisterEndOfFrameCallback(&thisFrame, false);
            RegisterEndOfFrameCallback(&nextFrame, true);
            ExecuteCleanup();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "this-frame ran\nnext-frame ran");
}
