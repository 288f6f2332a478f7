// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The platform's application loop of the headless shell. ShellApplicationMain makes the application delegate by
// its class name, delivers the launch and the first activation, and then runs display-link ticks: each tick waits
// for the display refresh, moves the frame clock, runs the media work, delivers the tick's scripted platform events
// (between frames, never during one), drains the main queue and fires the display link. The loop ends after the
// run's tick count, when the display link is destroyed or when EndShellApplicationLoop asks. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

struct PlatformEvent;
class TapScript;

/// The application delegate as the loop drives it.
class ShellApplicationDelegate
{
public:
    virtual ~ShellApplicationDelegate() = default;
    /// The launch; false ends the loop before the first tick with exit code 1.
    virtual bool ApplicationDidFinishLaunching() = 0;
    virtual void ApplicationDidBecomeActive() = 0;
    /// One scripted platform event of `tick`, in script order.
    virtual void ApplicationReceivedEvent(const PlatformEvent& event, long tick) = 0;
    /// After the tick's scripted events: the delegate reads the platform's own (a desktop window's).
    virtual void ApplicationPollEvents(long tick) { (void)tick; }
    /// The display link fired in `tick` (whether a frame runs is the delegate's decision).
    virtual void DisplayLinkFired(long tick) = 0;
    /// The loop is over; the delegate is destroyed right after.
    virtual void ApplicationLoopDidEnd() {}
};

/// Makes the delegate of the class named `className`; null when no such class is known (the maker reports it).
using ShellDelegateMaker = std::function<std::unique_ptr<ShellApplicationDelegate>(const std::string& className)>;
/// Installs the maker the loop asks for its delegate, as the platform finds a class by name; empty forgets it.
void SetShellDelegateMaker(ShellDelegateMaker maker);

struct ShellApplicationLoopSettings
{
    long tickCount = 1;                // display-link ticks to run, whether or not frames run in them
    const TapScript* events = nullptr; // the platform events of each tick; null: none; not owned
};
void SetShellApplicationLoopSettings(const ShellApplicationLoopSettings& settings);

/// Ends the loop before its next step; ShellApplicationMain then returns `exitCode` (as a start-up failure ends
/// the process with its code, but with the delegate and the loop's teardown run).
void EndShellApplicationLoop(int exitCode);

/// Runs the application loop with the delegate of class `delegateClassName`; returns 0 after a loop that ran to
/// its end, the code of EndShellApplicationLoop, or 1 when the delegate cannot be made or does not launch.
/// `argc` and `argv` are the process's arguments, which the loop itself does not read.
int ShellApplicationMain(int argc, char** argv, const char* delegateClassName);
