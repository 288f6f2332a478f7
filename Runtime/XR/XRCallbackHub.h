// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The hub through which XR code runs at fixed points of the frame: nine callback lists, filled by XR modules and
// invoked from player-loop steps and hooks. Created at initialisation (order -100, before every other XR object)
// or by the first hook that runs; cleanup frees it without uninstalling the hooks, so a later hook makes a fresh,
// empty hub. Main thread only.
#pragma once

#include "Runtime/Utilities/CallbackArray.h"

struct XRCallbackHub
{
    // The lists by number.
    CallbackArray<> earlyUpdateFirst;        // 0: "Initialization/XREarlyUpdate", first
    CallbackArray<> earlyUpdateSecond;       // 1: "Initialization/XREarlyUpdate", after list 0
    CallbackArray<> update;                  // 2: "EarlyUpdate/XRUpdate"
    CallbackArray<> fixedUpdate;             // 3: "FixedUpdate/XRFixedUpdate"
    CallbackArray<> frameStarted;            // 4: frame started, after list 8
    CallbackArray<> frameComplete;           // 5: frame complete
    CallbackArray<> afterPresent;            // 6: after the frame was presented
    CallbackArray<bool> pauseChanged;        // 7: the player's pause changed (now paused)
    CallbackArray<void*> frameStartedRender; // 8: frame started, before list 4, under the device's thread ownership
    bool flag = false;                       // nothing sets it; while set, list 8 is skipped

    /// Clears the lists and installs the hub's hooks into the player loop and the pause-change event.
    XRCallbackHub();
};

/// The hub, created when missing.
XRCallbackHub& GetXRCallbackHub();
/// The hub or null.
XRCallbackHub* GetXRCallbackHubPtr();
/// Frees the hub (the hooks stay installed).
void DestroyXRCallbackHub();
