// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The web request module's script side: the binding of the script certificate handler's release, the weak scripting
// handles behind the handlers' links to their managed wrappers, and the resolution of redirect locations through the
// script utility KorvaEngineInternal.WebRequestUtils.RedirectTo.
// Threads: registration at start-up on the main thread; the resolution runs where the request resolves its
// redirects (the main thread's jobs), a thread attached to the scripting runtime.
#pragma once

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/ScriptingTypes.h"

/// Registers "KorvaEngine.Networking.CertificateHandler::Release" and installs the script redirect resolution and
/// the handlers' weak links to their managed wrappers into the web request module. Start-up, before the root domain
/// starts.
void RegisterWebRequestBindings();

/// The next URL of a redirect: `redirectTo` (RedirectTo of WebRequestUtils) called with the current URL and the
/// "Location" text. A managed exception is logged after "KorvaWebRequest redirect failed: " and gives the empty
/// text, as does a missing method; the request then ends instead of sending its next exchange nowhere.
core::string ResolveRedirectWithScripts(ScriptingMethodPtr redirectTo, const core::string& url, const core::string& location);
