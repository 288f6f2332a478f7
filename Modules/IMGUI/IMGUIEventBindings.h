// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script class Event: each script event owns one GUIEventData, created and freed through
// these bindings; its fields are read here, queued GUI input is popped into it, and it can become the current
// event of its display's GUI state (the scripts' master event does so before every GUI pass). Also the
// GUIUtility bindings the scripts' frame entry points call. Main thread only.
#pragma once

struct GUIEventData;
struct GUIState;

/// Registers the "KorvaEngine.Event::…" and "KorvaEngine.GUIUtility::…" bindings and the style bindings
/// (GUIStyleBindings.h); before the root domain starts.
void RegisterIMGUIBindings();

/// A record as Internal_Create makes it (type ignore, the given display); freed by DestroyScriptGUIEvent.
GUIEventData* CreateScriptGUIEvent(int displayIndex);
/// Frees a record (null ignored); a display whose current event it was gets a fresh record of its own.
void DestroyScriptGUIEvent(GUIEventData* event);
/// Makes the record the current event of its display's GUI state (ignored for a display outside 0..7, logged);
/// that display's state then answers the scripts' GUI depth, pixels per point and changed flag.
void SetScriptGUIEventCurrent(GUIEventData* event);
/// The system copy buffer scripts read and write through GUIUtility.systemCopyBuffer: the process's own text on
/// this platform (a device shell hands its pasteboard in and out through these).
const char* GetGUISystemCopyBuffer();
/// Null empties it.
void SetGUISystemCopyBuffer(const char* text);
/// The type scripts read: the stored type filtered by the GUI state of the record's display.
int GetScriptGUIEventType(const GUIEventData& event);
/// The GUI state of the display whose GUI pass the scripts are in (the one their master event was last made
/// current on); null without a GUI manager.
GUIState* GetScriptGUIState();
