// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/XR/XRCallbackHub.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Null until first use and again after clean-up; GetXRCallbackHub fills it on demand.
XRCallbackHub* s_Hub = nullptr;

void EarlyUpdateStep()
{
    XRCallbackHub& hub = GetXRCallbackHub();
    hub.earlyUpdateFirst.Invoke();
    hub.earlyUpdateSecond.Invoke();
}

void UpdateStep()
{
    GetXRCallbackHub().update.Invoke();
}

void FixedUpdateStep()
{
    GetXRCallbackHub().fixedUpdate.Invoke();
}

void FrameStartedHook()
{
    XRCallbackHub& hub = GetXRCallbackHub();
    // The count is checked first so that an empty list does not cost a change of device ownership.
    if (!hub.flag && hub.frameStartedRender.GetNumRegistered() > 0)
    {
        // With a render thread, the callbacks talk to the device from the main thread while they own it.
        const bool threaded = GetGfxThreadingMode() == kGfxThreadingModeThreaded && IsGfxDevice();
        if (threaded)
            GetGfxDevice().AcquireThreadOwnership();
        hub.frameStartedRender.Invoke(nullptr);
        // The condition is evaluated once, so the release matches the acquire even if a callback
        // changes the threading mode.
        if (threaded)
            GetGfxDevice().ReleaseThreadOwnership();
    }
    // Runs on every frame start, whatever the flag and the render list say.
    hub.frameStarted.Invoke();
}

void FrameCompleteHook()
{
    GetXRCallbackHub().frameComplete.Invoke();
}

void AfterPresentHook()
{
    GetXRCallbackHub().afterPresent.Invoke();
}

void PauseChanged(bool paused)
{
    GetXRCallbackHub().pauseChanged.Invoke(paused);
}

void InitializeHub(void*)
{
    GetXRCallbackHub();
}

void CleanupHub(void*)
{
    DestroyXRCallbackHub();
}

RuntimeInitCleanupRegistration s_XRCallbackHubRegistration(&InitializeHub, &CleanupHub, -100);
} // namespace

// The step and hook slots are plain assignments, so a second hub simply overwrites them with the
// same functions.
XRCallbackHub::XRCallbackHub()
{
    PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    loop.stepFunctions[kInitializationXREarlyUpdate] = &EarlyUpdateStep;
    loop.stepFunctions[kEarlyUpdateXRUpdate] = &UpdateStep;
    loop.stepFunctions[kFixedUpdateXRFixedUpdate] = &FixedUpdateStep;
    loop.frameStartedSecond = &FrameStartedHook;
    loop.frameComplete = &FrameCompleteHook;
    loop.afterPresent = &AfterPresentHook;
    CallbackArray<bool>& pause = EngineCallbacks::Get().playerPauseChanged;
    // The pause event is a list that survives the hub, so the check keeps a re-created hub from
    // registering the handler twice and delivering each pause change twice.
    if (!pause.IsRegistered(&PauseChanged))
        pause.Register(&PauseChanged);
}

XRCallbackHub& GetXRCallbackHub()
{
    if (s_Hub == nullptr)
        s_Hub = KORVA_NEW(XRCallbackHub, kMemVR)();
    return *s_Hub;
}

XRCallbackHub* GetXRCallbackHubPtr()
{
    return s_Hub;
}

void DestroyXRCallbackHub()
{
    KORVA_DELETE(s_Hub, kMemVR);
    // Clearing the pointer makes the next GetXRCallbackHub build a new hub instead of returning
    // freed memory.
    s_Hub = nullptr;
}
