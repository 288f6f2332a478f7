// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellApplicationMain.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellDisplayLink.h"
#include "Platform/iOS/ShellFrameClock.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/TapScript.h"

namespace
{
ShellDelegateMaker s_DelegateMaker;
ShellApplicationLoopSettings s_LoopSettings;
std::optional<int> s_EndedWithCode; // set by EndShellApplicationLoop while the loop runs

bool ShouldLeaveLoop()
{
    return s_EndedWithCode.has_value() || !ShellApplication::Get().IsDisplayLinkRunning();
}
} // namespace

void SetShellDelegateMaker(ShellDelegateMaker maker)
{
    s_DelegateMaker = std::move(maker);
}

void SetShellApplicationLoopSettings(const ShellApplicationLoopSettings& settings)
{
    s_LoopSettings = settings;
}

void EndShellApplicationLoop(int exitCode)
{
    if (!s_EndedWithCode.has_value())
        s_EndedWithCode = exitCode;
}

int ShellApplicationMain(int argc, char** argv, const char* delegateClassName)
{
    (void)argc;
    (void)argv;
    s_EndedWithCode.reset();
    std::unique_ptr<ShellApplicationDelegate> delegate;
    if (s_DelegateMaker)
        delegate = s_DelegateMaker(delegateClassName);
    else
        std::fprintf(stderr, "Unable to instantiate the application delegate of class %s\n", delegateClassName);
    if (delegate == nullptr)
        return 1;

    if (!delegate->ApplicationDidFinishLaunching())
        EndShellApplicationLoop(1);
    if (!ShouldLeaveLoop())
    {
        // The first activation schedules the graphics start on the main queue: it runs before the first tick.
        delegate->ApplicationDidBecomeActive();
        ShellMainQueue::Get().Drain();
    }
    ShellDisplayLink& displayLink = ShellDisplayLink::Get();
    ShellFrameClock& frameClock = ShellFrameClock::Get();
    for (long tick = 0; tick < s_LoopSettings.tickCount && !ShouldLeaveLoop(); ++tick)
    {
        displayLink.WaitForNextFrame();
        // The tick's clock (virtual or real) moves first; playing video follows it.
        frameClock.BeginFrame();
        // Media work of the tick (loading, status changes, the end of an item) runs here, in the same ticks in
        // every run; what it hands to the shell waits on the main queue drained below.
        media::RunPendingMediaWork();
        if (s_LoopSettings.events != nullptr)
            for (const PlatformEvent& event : s_LoopSettings.events->PlatformEventsOfFrame(tick))
                delegate->ApplicationReceivedEvent(event, tick);
        delegate->ApplicationPollEvents(tick);
        ShellMainQueue::Get().Drain();
        if (ShouldLeaveLoop())
            break;
        delegate->DisplayLinkFired(tick);
    }
    delegate->ApplicationLoopDidEnd();
    delegate.reset();
    const int exitCode = s_EndedWithCode.value_or(0);
    s_EndedWithCode.reset();
    return exitCode;
}
