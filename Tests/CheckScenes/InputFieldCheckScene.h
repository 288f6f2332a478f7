// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The input field check bundle ("korva-build-data --ui-input-check DIR"): the game's data with level0 replaced by a
// camera, an event system with its standalone input module and an overlay canvas with a graphic raycaster holding
// an input field of at most 8 characters whose label is white text in the built-in font, size 48, over a fully
// transparent image, so that an empty field leaves the camera's clear colour and a filled one shows only its
// glyphs. The field edits through the on-screen keyboard; the logger of the check's assembly
// ("KorvaInputFieldCheck.dll") reports its events and what its label shows. Main thread, runtime started.
#pragma once

/// The scene description of the check's level0. The field's rectangle is x 100 to 650, y 617 to 717 in screen
/// pixels from the lower left (centred on the middle of the game's 1334-pixel-high screen, so it holds the same
/// points whichever way up y runs); the label fills it.
const char* GetInputFieldCheckSceneDescription();

/// Writes the player data into `bundleFolder` with the check scene as level0. False, with the reason logged, on
/// the first failure.
bool BuildInputFieldCheckData(const char* bundleFolder);
