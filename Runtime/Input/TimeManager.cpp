// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/TimeManager.h"

namespace
{
constinit TimeManager s_TimeManager;
}

TimeManager& GetTimeManager()
{
    return s_TimeManager;
}
