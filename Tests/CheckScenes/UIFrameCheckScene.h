// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The UI frame check bundle ("korva-build-data --ui-frame-check DIR"): the game's data with level0 replaced by a
// camera and an overlay canvas holding two canvas renderers and a nested canvas with a third, the builder's unit
// quad, a material on the level's copy of "UI/Default", and the filler script of the check's assembly ("KorvaUIFrameCheck.dll")
// that gives the renderers the quad, the material and their colours at start and toggles the nested canvas's own sorting on each
// tap. A headless run with --save-frames shows the rectangles over the camera's clear colour. Main thread, runtime started.
#pragma once

/// The scene description of the check's level0. In screen pixels from the lower left corner: red (100, 100) to
/// (300, 300), green (200, 200) to (400, 400) in the nested canvas, blue (600, 100) to (700, 200).
const char* GetUIFrameCheckSceneDescription();

/// Writes the player data into `bundleFolder` with the check scene as level0. False, with the reason logged, on
/// the first failure.
bool BuildUIFrameCheckData(const char* bundleFolder);

/// The UI layout check's level0: a scaled overlay canvas with a vertical group of three images, a toggle and a
/// slider, and the layout check's logger ("KorvaUILayoutCheck.dll"); see the scene text for the rectangles.
const char* GetUILayoutCheckSceneDescription();

/// Writes the player data into `bundleFolder` with the layout check scene as level0. False, with the reason
/// logged, on the first failure.
bool BuildUILayoutCheckData(const char* bundleFolder);
// The UI text check bundle ("korva-build-data --ui-text-check DIR"): level0 is a camera and an overlay canvas with
// one text label, 400 x 80 at the top left corner, white, size 48, "Korva 0", and the ticker script of the same
// assembly, which gives the label the built-in font and counts the taps into it ("Korva 1", "Korva 2", ...).

/// The scene description of the text check's level0.
const char* GetUITextCheckSceneDescription();
/// Writes the player data into `bundleFolder` with the text check scene as level0. False (logged) on failure.
bool BuildUITextCheckData(const char* bundleFolder);

// The UI mask check bundle ("korva-build-data --ui-mask-check DIR"): level0 is a camera and an overlay canvas with
// a green image carrying a stencil mask, (100, 100) to (300, 300) in screen pixels from the lower left, over a red
// image 50 pixels larger on every side, and a rect mask (400, 100) to (600, 300) over a blue image as much larger.
// Each larger image must show only inside its mask.

/// The scene description of the mask check's level0.
const char* GetUIMaskCheckSceneDescription();
/// Writes the player data into `bundleFolder` with the mask check scene as level0. False (logged) on failure.
bool BuildUIMaskCheckData(const char* bundleFolder);

// The UI world check bundle ("korva-build-data --ui-world-check DIR"): level0 is a camera looking at a world-space
// canvas 5 units ahead whose green image fills its 2 x 2 unit rect, a black box between the camera and the image's
// left half, and an overlay canvas with a blue rectangle (320, 700) to (430, 760) in screen pixels from the lower
// left, across the border between box and image. The image shows only where the box does not hide it; the blue
// rectangle covers both. A script with OnGUI counts its runs per frame by event type and logs them.

/// The scene description of the world check's level0.
const char* GetUIWorldCheckSceneDescription();
/// Writes the player data into `bundleFolder` with the world check scene as level0. False (logged) on failure.
bool BuildUIWorldCheckData(const char* bundleFolder);
