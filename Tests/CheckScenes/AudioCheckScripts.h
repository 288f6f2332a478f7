// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio check's script assembly "KorvaAudioCheck.dll" that the audio check bundle's level0 carries a component
// of ("korva-build-data --audio-check"): the class "Korva.AudioCheck.AudioCheckBehaviour" drives the scene's sources
// through the script audio API on the game time, so that the mix of a headless run on a virtual frame clock holds
// the timeline the audio checker measures: "beep" plays at 0.5 s; "tone" plays at 2.0 s with volume 1 - (t - 2)
// and stops at 3.0 s; "far" plays from 3.5 s to 4.5 s.
#pragma once

inline constexpr char kAudioCheckAssembly[] = "KorvaAudioCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterAudioCheckScripts();
