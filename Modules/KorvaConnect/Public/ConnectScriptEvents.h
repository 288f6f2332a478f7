// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the connect client tells the scripts: session state changes and the remote settings' fetch, update and
// completion. The script side's receivers (Managed/KorvaEngine/KorvaAnalyticsModule) are installed here by the player
// at start-up, so that this library never links the script-side code; with none installed, or any entry null,
// nothing reaches the scripts. Main thread: installed at start-up, called where the client calls it.
#pragma once

#include <cstdint>

namespace KorvaConnect
{
struct ConnectScriptEvents
{
    /// A session state (AnalyticsSessionState) with the session's id and run time in milliseconds, and whether
    /// the session is a new one.
    void (*sessionStateChanged)(uint32_t state, int64_t sessionId, int64_t sessionElapsedMs, bool sessionChanged) = nullptr;
    /// Before the configuration request is built.
    void (*remoteSettingsBeforeFetch)() = nullptr;
    /// A configuration fetch completed: from the server or the cache, settings changed, the server's response code.
    void (*remoteSettingsUpdateCompleted)(bool fromServer, bool settingsChanged, int32_t responseCode) = nullptr;
    /// The remote settings were updated, from the server or the cache.
    void (*remoteSettingsUpdated)(bool fromServer) = nullptr;
};

/// Installs the receivers (copied); a default-made table removes them.
void SetConnectScriptEvents(const ConnectScriptEvents& events);
/// The installed receivers.
const ConnectScriptEvents& GetConnectScriptEvents();
} // namespace KorvaConnect
