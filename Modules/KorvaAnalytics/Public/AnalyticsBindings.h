// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script classes CustomEventData and KorvaAnalyticsHandler (the analytics module's
// assembly calls them by binding name): a custom event is a native UserCustomEvent owned by its script object; a
// handler holds one reference to the analytics client (none when the player has no analytics client).
#pragma once

namespace KorvaAnalyticsService
{
/// Registers the bindings ("KorvaEngine.Analytics.CustomEventData::...",
/// "KorvaEngine.Analytics.KorvaAnalyticsHandler::..." and the remote configuration settings' destructor). The
/// player's binding families call it. Main thread, before the root domain starts.
void RegisterKorvaAnalyticsBindings();
} // namespace KorvaAnalyticsService
