// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The screen's start-up orientation and allowed auto-rotation from the player settings. The player settings
// number the orientations 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left, 4 auto; the
// screen manager's codes are 1, 2, 4, 3 and 5. Main thread, engine start-up without graphics.
#pragma once

#include <cstdint>

/// Allows auto-rotation to each orientation the player settings allow: portrait, portrait upside down,
/// landscape right and landscape left.
void ApplyAllowedOrientationsFromPlayerSettings();
/// Requests portrait (0), portrait upside down (1), landscape right (2) or landscape left (3); any other value
/// (auto-rotation among them) requests nothing.
void ApplyDefaultOrientation(int32_t playerSettingsOrientation);
/// The start-up step: the allowed orientations, then auto-rotation when the default orientation is 4, else
/// ApplyDefaultOrientation. Nothing before the player settings are loaded.
void ApplyScreenOrientationFromPlayerSettings();
