// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/NewInput/NewInputPlayerLoopSteps.h"

#include "Runtime/Input/NewInput/NewInputIOSBackend.h"
#include "Runtime/Input/NewInput/NewInputSystem.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/XR/XRInputBridges.h"
#include "Runtime/XR/XRRegistries.h"

void RegisterNewInputPlayerLoopSteps()
{
    PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateNewInputUpdate] = &NewInputUpdate;
    SetNewInputTouchBackendFactory(&CreateNewInputIOSBackend);
    // The XR objects come and go with the initialisation list; asking for them here keeps their units (and so their
    // registrations) in the player.
    (void)GetXRInputPluginInterface();
    (void)XRInputTracking::IsActive();
}
