// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The UI layout check's script assembly "KorvaUILayoutCheck.dll" that the UI layout check bundle's level0 carries a
// component of ("korva-build-data --ui-layout-check"): "Korva.UILayoutCheck.LayoutLogger" logs at start the scale
// factor the screen-relative rule of the canvas scaler gives for the player's screen, after every update the
// screen rectangles of the stacked images, the toggle, its check mark and the slider's fill and handle, and every
// value the toggle and the slider report, so that a headless run shows in its log what the saved frames must hold.
#pragma once

inline constexpr char kUILayoutCheckAssembly[] = "KorvaUILayoutCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterUILayoutCheckScripts();
