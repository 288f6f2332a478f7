// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/PlayerPlugIns.h"

#include "Managed/KorvaEngine/KorvaAnalyticsModule/Analytics.h"
#include "Modules/KorvaConnect/Public/ConnectScriptEvents.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Export/DebugBindings.h"
#include "Runtime/Modules/PlayerPreferences.h"

namespace
{
// Adapts the connect client's callback to the analytics class. The state is converted by number,
// so the values of AnalyticsSessionState have to match the numbers the client reports.
void PlayerPlugInsSessionStateChanged(uint32_t state, int64_t sessionId, int64_t sessionElapsedMs, bool sessionChanged)
{
    KorvaEngine::Analytics::AnalyticsSessionInfo::CallSessionStateChanged(
        static_cast<KorvaEngine::Analytics::AnalyticsSessionState>(state), sessionId, sessionElapsedMs, sessionChanged);
}
} // namespace

// Only hands over function addresses; no preference is read or written here. A repeated call
// installs the same functions again.
void InstallPlayerPlugIns()
{
    // The global managers read stored preferences (the quality level) in their awake, through this store.
    SetPlayerPreferenceIntReader(&PlayerPrefsGetInt);
    // Goes to the same PlayerPrefs store as the reader above; replace the two together, or stored
    // values would not be read back.
    SetPlayerPreferenceIntWriter(&PlayerPrefsSetInt);
    SetPlayerPreferenceDamagedCopyKeeper(&PlayerPrefsKeepDamagedCopy);
    SetUnhandledExceptionTextsStore(&StoreUnhandledExceptionTexts);
    KorvaConnect::ConnectScriptEvents events;
    // The one event that needs an adapter, for its state argument; the other three point straight
    // at their receivers.
    events.sessionStateChanged = &PlayerPlugInsSessionStateChanged;
    events.remoteSettingsBeforeFetch = &KorvaEngine::RemoteSettings::RemoteSettingsBeforeFetchFromServer;
    events.remoteSettingsUpdateCompleted = &KorvaEngine::RemoteSettings::RemoteSettingsUpdateCompleted;
    events.remoteSettingsUpdated = &KorvaEngine::RemoteSettings::RemoteSettingsUpdated;
    KorvaConnect::SetConnectScriptEvents(events);
}
