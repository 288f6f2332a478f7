// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The camera check bundle ("korva-build-data --camera-check DIR"): the game's data with level0 replaced by two
// cameras at the origin looking along +z at a cube straight ahead, lit by flat white ambient light alone so that
// every face shows its material's colour. The main camera fills the screen and carries the check assembly's
// ("KorvaCameraCheck.dll") centre-ray script, which logs the name of the object the ray through the screen's centre
// hits each frame; the second camera draws over the right half of the screen through the assembly's colour-inverting
// image filter. A headless run with --save-frames shows the left half of the cube over the background on the left
// and the whole cube, inverted, on the right. Main thread, runtime started.
#pragma once

/// The scene description of the check's level0. In screen pixels from the lower left corner of the 750 x 1334
/// frame: the background (0.2, 0.4, 0.6) with the cube's near face (0.8, 0.2, 0.4) over [275, 475) x [617, 817),
/// 200 pixels a world unit at its depth, the right half's camera covering [375, 750) x [0, 1334) with the cube's
/// face centred on x = 562.5 over the same rows; the cube is "Target Cube".
const char* GetCameraCheckSceneDescription();

/// Writes the player data into `bundleFolder` with the check scene as level0. False, with the reason logged, on the
/// first failure.
bool BuildCameraCheckData(const char* bundleFolder);
