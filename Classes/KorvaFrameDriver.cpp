// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/KorvaFrameDriver.h"

#include <algorithm>

#include "Classes/DisplayManager.h"
#include "Classes/KorvaAppController.h"
#include "Platform/iOS/ShellDisplayLink.h"

namespace
{
// Written by CallbackFramerateChange and read by ShouldProcessTouchEventsEachFrame; it stays false
// until a first rate change has been applied.
bool s_FrameDriverTouchPump = false;
} // namespace

// Stops at the first success: with candidates 4, 3, 2 and a failing 4 it returns 3 and never tries
// 2. An empty list gives 0.
int32_t ChooseRenderingAPI(const int32_t* candidates, int count, bool (*tryCreate)(int32_t api))
{
    for (int i = 0; i < count; ++i)
    {
        const int32_t api = candidates[i];
        if (api != kApiOpenGLES2 && api != kApiOpenGLES3 && api != kApiMetal)
            continue;
        if (tryCreate(api))
            return api;
    }
    return kApiNone;
}

void StoreSelectedRenderingAPI(int32_t api)
{
    ShellLifecycleFlags& flags = GetShellLifecycleFlags();
    if (flags.renderingAPISelected)
        ShellAssertionFailure("[KorvaAppController selectRenderingApi] called twice");
    flags.renderingAPI = api;
    // Kept apart from the code because 0 can be stored too, when no candidate worked; only this
    // flag tells that from no selection yet.
    flags.renderingAPISelected = true;
}

int32_t KorvaSelectedRenderingAPI()
{
    const ShellLifecycleFlags& flags = GetShellLifecycleFlags();
    if (!flags.renderingAPISelected)
    {
        ShellAssertionFailure("[KorvaAppController renderingAPI] called before [KorvaAppController selectRenderingApi]");
        return kApiNone;
    }
    return flags.renderingAPI;
}

FrameRateChoice ChooseFrameRate(int32_t fps, int32_t screenMaximum, int32_t targetFrameRate, int32_t processorCount)
{
    if (fps <= 0)
        fps = targetFrameRate;
    FrameRateChoice choice;
    // Compared before the cap but after the fallback: 120 on a screen maximum of 60 with 2
    // processors gives 60 and true, while 0 with a target of 30 gives 30 and false.
    choice.processTouchEventsEachFrame = fps >= screenMaximum && processorCount > 1;
    choice.preferredFramesPerSecond = std::min(fps, screenMaximum);
    return choice;
}

void CallbackFramerateChange(int32_t fps)
{
    const KorvaAppEngine& engine = GetShellEngine();
    DisplayManager* manager = DisplayManager::Instance();
    const DisplayConnection* main = manager != nullptr ? manager->GetMainDisplay() : nullptr;
    // Without a display manager or main display the maximum is taken as 60, so the rate is still
    // capped.
    const int32_t screenMaximum = main != nullptr ? main->GetScreen()->maximumFramesPerSecond : 60;
    const int32_t target = engine.getTargetFrameRate != nullptr ? engine.getTargetFrameRate() : 30;
    const int32_t processors = engine.getProcessorCount != nullptr ? engine.getProcessorCount() : 1;
    const FrameRateChoice choice = ChooseFrameRate(fps, screenMaximum, target, processors);
    s_FrameDriverTouchPump = choice.processTouchEventsEachFrame;
    ShellDisplayLink::Get().SetPreferredFramesPerSecond(choice.preferredFramesPerSecond);
}

bool ShouldProcessTouchEventsEachFrame()
{
    return s_FrameDriverTouchPump;
}

bool ShouldPresentFrame()
{
    const ShellLifecycleFlags& flags = GetShellLifecycleFlags();
    // Either flag alone holds the frame back; KorvaView::RecreateRenderingSurface raises
    // skipPresent around its layout frames.
    return !flags.skipPresent && !flags.didResignActive;
}
