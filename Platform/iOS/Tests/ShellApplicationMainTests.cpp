// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellApplicationMain.h"
#include "Platform/iOS/ShellDisplayLink.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/TapScript.h"

namespace
{
// Runs the application's main loop with a delegate that writes each callback into one shared list
// of strings, then compares that list with the order the loop must keep. A test installs a maker,
// calls ShellApplicationMain and reads the list once the loop has returned. The maker and the
// delegate's destructor write to the same list, so creation and destruction have their place in
// the order too. The application, the display link, the loop settings and the maker outlive a
// test, so the fixture sets up before each one and undoes it afterwards.
std::vector<std::string> s_Calls;

// Records what the loop asks of it; the launch posts work on the main queue as the first activation does.
class RecordingDelegate final : public ShellApplicationDelegate
{
public:
    // Ticks count from 0, so -1 matches none of them and the loop runs to its tick limit unless a
    // test sets one of these two.
    long endLoopAtTick = -1;
    long destroyDisplayLinkAtTick = -1;
    bool launches = true;

    // The loop holds the delegate through a unique_ptr, and this entry shows when it lets go:
    // after "end", not before.
    ~RecordingDelegate() override { s_Calls.push_back("destroyed"); }
    bool ApplicationDidFinishLaunching() override
    {
        s_Calls.push_back("launch");
        return launches;
    }
    // The work is posted rather than run here, so "queued start" shows that the main queue is
    // drained after the activation and before the first poll.
    void ApplicationDidBecomeActive() override
    {
        s_Calls.push_back("active");
        ShellMainQueue::Get().Post([] { s_Calls.push_back("queued start"); });
    }
    void ApplicationReceivedEvent(const PlatformEvent& event, long tick) override
    {
        s_Calls.push_back(std::string(GetPlatformEventName(event.kind)) + " " + std::to_string(tick));
    }
    void ApplicationPollEvents(long tick) override { s_Calls.push_back("poll " + std::to_string(tick)); }
    void DisplayLinkFired(long tick) override
    {
        s_Calls.push_back("tick " + std::to_string(tick));
        // Both checks come after the tick has been recorded, so the tick that ends the loop is
        // still in the list. The 3 must come back as the exit code.
        if (tick == endLoopAtTick)
            EndShellApplicationLoop(3);
        if (tick == destroyDisplayLinkAtTick)
            ShellApplication::Get().DestroyDisplayLink();
    }
    void ApplicationLoopDidEnd() override { s_Calls.push_back("end"); }
};

class ShellApplicationMainTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        ShellApplication::Get().Reset();
        // Without pacing the loop does not sleep between ticks.
        ShellDisplayLink::Get().SetPaced(false);
        std::string error;
        ASSERT_TRUE(m_Events.Parse("events.txt", "1 event resign-active\n1 event become-active\n2 event memory-warning\n", error))
            << error;
        // The limit of 4 gives ticks 0 to 3, which covers the scripted events in ticks 1 and 2.
        // The settings point at m_Events, so the script must live as long as they are installed.
        SetShellApplicationLoopSettings({4, &m_Events});
    }
    void TearDown() override
    {
        SetShellDelegateMaker(nullptr);
        // Drops the pointer to m_Events while the fixture, and with it the script, still exists.
        SetShellApplicationLoopSettings({});
        ShellApplication::Get().Reset();
        ShellDisplayLink::Get().Reset();
    }
    // Makes a RecordingDelegate for "Recorder" only, set up by `configure`.
    void InstallMaker(void (*configure)(RecordingDelegate&))
    {
        // `configure` is a plain function pointer captured by value, so the maker stays usable
        // after this method returns. For the same reason a test can pass only lambdas without
        // captures.
        SetShellDelegateMaker(
            [configure](const std::string& className) -> std::unique_ptr<ShellApplicationDelegate>
            {
                s_Calls.push_back("make " + className);
                if (className != "Recorder")
                    return nullptr;
                auto delegate = std::make_unique<RecordingDelegate>();
                // Set up before the loop gets the delegate, since the first callback, the launch,
                // already reads `launches`.
                configure(*delegate);
                return delegate;
            });
    }

    TapScript m_Events;
};
} // namespace

TEST_F(ShellApplicationMainTest, LaunchActivationThenTicksWithTheirEventsBetweenFrames)
{
    InstallMaker([](RecordingDelegate&) {});
    char name[] = "korva-player";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ShellApplicationMain(1, argv, "Recorder"), 0);
    // The platform's own events are read after the tick's scripted ones, before its frame.
    const std::vector<std::string> expected = {
        "make Recorder",   "launch",          "active", "queued start", "poll 0",           "tick 0",
        "resign-active 1", "become-active 1", "poll 1", "tick 1",       "memory-warning 2", "poll 2",
        "tick 2",          "poll 3",          "tick 3", "end",          "destroyed",
    };
    EXPECT_EQ(s_Calls, expected);
}

TEST_F(ShellApplicationMainTest, TheLoopEndsWhereItIsAskedOrTheDisplayLinkGoes)
{
    const struct
    {
        const char* name;
        void (*configure)(RecordingDelegate&);
        int exitCode;
        const char* lastTick;
    } cases[] = {
        {"ended with a code in tick 1", [](RecordingDelegate& d) { d.endLoopAtTick = 1; }, 3, "tick 1"},
        {"display link destroyed in tick 2", [](RecordingDelegate& d) { d.destroyDisplayLinkAtTick = 2; }, 0, "tick 2"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Each case runs a loop of its own, so the list starts empty and Reset makes the display
        // link run again if an earlier case destroyed it.
        s_Calls.clear();
        ShellApplication::Get().Reset();
        InstallMaker(test.configure);
        EXPECT_EQ(ShellApplicationMain(0, nullptr, "Recorder"), test.exitCode);
        // size() is unsigned: with fewer than three entries the index size() - 3 below would wrap
        // round to a huge number, so the test has to stop here.
        ASSERT_GE(s_Calls.size(), 3u);
        // The list ends with the last tick, "end" and "destroyed". With endLoopAtTick at 1 the
        // third entry from the end is "tick 1", although the limit would allow ticks up to 3.
        EXPECT_EQ(s_Calls[s_Calls.size() - 3], test.lastTick); // no tick after it
        EXPECT_EQ(s_Calls[s_Calls.size() - 2], "end");
    }
}

TEST_F(ShellApplicationMainTest, ADelegateThatDoesNotLaunchRunsNoTick)
{
    InstallMaker([](RecordingDelegate& d) { d.launches = false; });
    EXPECT_EQ(ShellApplicationMain(0, nullptr, "Recorder"), 1);
    // A failed launch skips the activation, the polls and the ticks, but the delegate still hears
    // of the loop's end before it is destroyed.
    const std::vector<std::string> expected = {"make Recorder", "launch", "end", "destroyed"};
    EXPECT_EQ(s_Calls, expected);
}

TEST_F(ShellApplicationMainTest, AnUnknownDelegateClassEndsWithCodeOne)
{
    InstallMaker([](RecordingDelegate&) {});
    EXPECT_EQ(ShellApplicationMain(0, nullptr, "NoSuchController"), 1);
    // There is no "destroyed" entry because the maker returned null and no delegate ever existed.
    EXPECT_EQ(s_Calls, std::vector<std::string>{"make NoSuchController"});
    // The second way to get no delegate: no maker is installed, so not even a "make" entry can be
    // written. The exit code is the same, and the message names the class that was asked for.
    SetShellDelegateMaker(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShellApplicationMain(0, nullptr, "KorvaAppController"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to instantiate the application delegate of class KorvaAppController\n");
}
