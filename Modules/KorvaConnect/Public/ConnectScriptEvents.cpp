// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/ConnectScriptEvents.h"

namespace KorvaConnect
{
namespace
{
ConnectScriptEvents s_ConnectScriptEvents;
} // namespace

void SetConnectScriptEvents(const ConnectScriptEvents& events)
{
    s_ConnectScriptEvents = events;
}

const ConnectScriptEvents& GetConnectScriptEvents()
{
    return s_ConnectScriptEvents;
}
} // namespace KorvaConnect
