// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/NewInput/NewInputPlayerLoopSteps.h"

#include "Runtime/Input/NewInput/NewInputIOSBackend.h"
#include "Runtime/Input/NewInput/NewInputSystem.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"

// Installs two function pointers, NewInputUpdate for the per-frame step and
// CreateNewInputIOSBackend for touch input; until a NewInputSystem exists, the step does nothing.
void RegisterNewInputPlayerLoopSteps()
{
    PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateNewInputUpdate] = &NewInputUpdate;
    SetNewInputTouchBackendFactory(&CreateNewInputIOSBackend);
}
