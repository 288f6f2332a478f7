// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/InputQuitRequests.h"

namespace
{
// Plain bytes: only the main thread touches them.
bool s_ExitRequested = false;
bool s_StopRequested = false;
} // namespace

bool IsInputExitRequested()
{
    return s_ExitRequested;
}

bool IsInputStopRequested()
{
    return s_StopRequested;
}

void SetInputExitRequested(bool requested)
{
    s_ExitRequested = requested;
}

void SetInputStopRequested(bool requested)
{
    s_StopRequested = requested;
}
