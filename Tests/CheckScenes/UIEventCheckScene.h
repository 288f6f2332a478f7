// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The UI event check bundle ("korva-build-data --ui-event-check DIR"): the game's data with level0 replaced by a
// camera, an event system with its standalone input module and an overlay canvas holding a red rectangle, the
// target, which a raycaster of the check's assembly ("KorvaUIEventCheck.dll") reports under the pointer inside its
// screen rectangle. A headless run with scripted taps logs what the target received; its click turns the
// rectangle green. Main thread, runtime started.
#pragma once

/// The scene description of the check's level0. The target's screen rectangle, drawn red, is x 100 to 400, y 467 to
/// 867 from the lower left (centred on the middle of the game's 1334-pixel-high screen, so it holds the same points
/// whichever way up y runs). The
/// event system's initial selection and the module's forced activation are written under their former keys
/// ("m_Selected", "m_AllowActivationOnMobileDevice").
const char* GetUIEventCheckSceneDescription();

/// Writes the player data into `bundleFolder` with the check scene as level0. False, with the reason logged, on
/// the first failure.
bool BuildUIEventCheckData(const char* bundleFolder);

/// The UI tap check bundle ("korva-build-data --ui-tap-check DIR"): level0 holds an event system updating before
/// the other scripts, an overlay canvas with a graphic raycaster and "TapButton" over the left half of the screen (a
/// white image and a button tinting it grey, pure red while pressed, without fade), and a check script that logs
/// the button's clicks and the frames in which the game's tap test holds.
const char* GetUITapCheckSceneDescription();
bool BuildUITapCheckData(const char* bundleFolder);
