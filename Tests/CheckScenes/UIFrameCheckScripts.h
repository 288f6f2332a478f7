// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The UI frame check's script assembly "KorvaUIFrameCheck.dll" that the UI frame check bundle's level0 carries a
// component of ("korva-build-data --ui-frame-check"): "Korva.UIFrameCheck.CanvasFiller" gives its three canvas
// renderers the quad, a material (the level's for red and green, the canvas's default for blue) and their colours
// at start, toggles the nested canvas's own sorting (order -1) on each tap, and logs on every update what the
// canvases drew in the previous frame (the renderers' absolute depths and the batch counts of both canvases), so
// that a headless run shows in its log what the saved frames must hold. "Korva.UIFrameCheck.TextTicker" of the text
// check ("--ui-text-check") gives its label the built-in font, counts each tap into the label ("Korva 1", ...) and
// logs every frame's string and the number of glyphs the font's texture holds. "Korva.UIFrameCheck.GUICounter" of
// the world check ("--ui-world-check") counts its OnGUI runs by event type and logs on every update how many it had
// since the last; it queues one key event for the GUI in the first pre-update after its start.
#pragma once

inline constexpr char kUIFrameCheckAssembly[] = "KorvaUIFrameCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterUIFrameCheckScripts();
