// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio check bundle ("korva-build-data --audio-check DIR"): the game's data with level0 replaced by a scene
// that a headless run with "--audio-out" mixes into a file the audio checker measures. Main thread, runtime started.
#pragma once

/// The scene description of the audio check's level0: a listener at the origin; "Beep" (2D, the builder's 1000 Hz
/// tone of 1 s, volume 0.5) and "Tone" (2D, looping 440 Hz); and the check script of "KorvaAudioCheck.dll" that
/// plays them on its timeline.
const char* GetAudioCheckSceneDescription();

/// Writes the player data into `bundleFolder` as BuildPlayerData does, then level0 (and its sounds) as the audio
/// check scene. False, with the reason logged, on the first failure.
bool BuildAudioCheckData(const char* bundleFolder);
