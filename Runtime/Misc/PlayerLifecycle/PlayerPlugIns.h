// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's services in the plug-in points of the libraries below it: the preference store for the object model
// and the script bindings (Runtime/Modules/PlayerPreferences.h), the platform services' store of unhandled script
// exception texts (Runtime/Export/DebugBindings.h) and the script side's receivers of the connect client's events
// (Modules/KorvaConnect/Public/ConnectScriptEvents.h). Main thread.
#pragma once

/// Installs every service above; the engine's start-up calls it, and test fixtures that need a service.
void InstallPlayerPlugIns();
