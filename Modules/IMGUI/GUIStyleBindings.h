// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script classes GUIStyle and GUIStyleState: each wrapper owns one native record
// (GUIStyleRecord.h), made and freed through these bindings; the style's offsets are handed out by address so
// that the script RectOffset wrappers read and write them in place. Also the default font of the styles that
// have none of their own, and style drawing for the scripts (repaint events of the scripts' display, through
// the renderer the module sets). Main thread only.
#pragma once

#include "Runtime/Utilities/InstanceID.h"

class GUIStyleRenderer;

/// Registers the "KorvaEngine.GUIStyle::…" and "KorvaEngine.GUIStyleState::…" bindings; before the root domain
/// starts.
void RegisterGUIStyleBindings();
/// The font of the styles without a font of their own, as the scripts' skin last set it (0 for none).
InstanceID GetGUIStyleDefaultFont();
/// Native style and state records alive (made by the bindings and not yet freed).
int GetLiveGUIStyleRecordCount();
/// What the scripts' style drawing draws through (the module gives the device's at start-up); null draws nothing.
/// The renderer must outlive its use.
void SetGUIStyleBindingsRenderer(GUIStyleRenderer* renderer);
