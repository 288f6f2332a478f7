// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The immediate-mode GUI module's start-up and shutdown. Start-up creates the GUI manager, fills the
// "PreUpdate/IMGUISendQueuedEvents" step (queued events) and the display-overlay hook (the repaint of each
// display after its cameras), and publishes the script module as the process's IIMGUI, suppressing the GUI
// while the scripting domain reloads. Main thread.
#pragma once

class GUIManager;
class IMGUIScriptModule;

/// Fills the module's static record so the engine's module start-up runs it; before the modules start.
void RegisterIMGUIModule();
void StartIMGUIModule();
void CleanupIMGUIModule();
/// The manager between start-up and shutdown, else null.
GUIManager* GetGUIManagerPtr();
/// The script module between start-up and shutdown, else null.
IMGUIScriptModule* GetIMGUIScriptModulePtr();
