// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The UI event check's script assembly "KorvaUIEventCheck.dll" that the UI event check bundle's level0 carries
// components of ("korva-build-data --ui-event-check"): "Korva.UIEventCheck.AreaRaycaster" answers a hit on its
// own game object for pointers inside a screen rectangle (its fields), and "Korva.UIEventCheck.PressLogger" logs
// the select, pointer-down, pointer-up and click events it receives with the frame number, so that a headless run
// with scripted taps shows in its log what the event system delivered. The logger gives the canvas renderer on its
// object the quad and material of its fields in red at start and turns it green on a click, which the saved frames
// show. "Korva.UIEventCheck.TapCheck" is the tap check's script ("--ui-tap-check").
#pragma once

inline constexpr char kUIEventCheckAssembly[] = "KorvaUIEventCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterUIEventCheckScripts();
