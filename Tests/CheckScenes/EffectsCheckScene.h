// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The effects check bundle ("korva-build-data --effects-check DIR"): the game's data with level0 replaced by a
// camera over black squares (a checkerboard and a bar above it) on its white clear colour, the camera carrying a
// BlurOptimized (no down-sample, blur size 3, two iterations) on the builder's "Korva/Effects/BlurOptimized" and the
// toggle script of the check's assembly ("KorvaEffectsCheck.dll") that turns the blur off and on with each tap. A
// headless run with --save-frames shows the blurred image before the tap and the sharp one after it. The chain
// check ("--effects-chain-check") draws every effect's shader in one camera; the colour check
// ("--effects-colour-check") switches between colour effects with taps; the fog check ("--effects-fog-check") fogs
// cubes by their distance. Main thread, runtime started.
#pragma once

/// The scene description of the check's level0. In screen pixels from the lower left corner of the 750 x 1334
/// frame: a 4 x 4 checkerboard of 100-pixel squares from (175, 467) to (575, 867) whose lower left square is black,
/// and a black bar from (100, 1100) to (300, 1140).
const char* GetEffectsCheckSceneDescription();

/// The scene description of the chain check's level0: the same squares under a camera carrying every effect at once
/// (the seven antialiasing modes, the optimized bloom and blur with their five-tap passes, the cone-tap blur, twirl,
/// vortex, sepia and grayscale), ending with the ramp correction without a ramp, which draws every pixel white.
const char* GetEffectsChainCheckSceneDescription();

/// The scene description of the colour check's level0: the same squares over the orange clear colour (1, 0.5,
/// 0.25), the camera drawing them through grayscale; the check script's first tap adds a vignette of intensity 0.5
/// without aberration, its second switches to the curves correction with saturation 0, its third to the luminance
/// edge detection alone, its fourth to the lookup correction's identity volume, its fifth to the ramp correction
/// with the builder's colour ramp.
const char* GetEffectsColourCheckSceneDescription();

/// The scene description of the second chain check's level0: the same squares under a camera carrying the
/// tonemapping, camera motion blur and both depths of field in their modes, ending with the ramp correction without a
/// ramp, which draws every pixel white.
const char* GetEffectsMotionAndFocusChainCheckSceneDescription();

/// The scene description of the fog check's level0: a camera at the origin looking along +z with a global fog
/// (distance fog only, linear from 10 to 110, white) over three black cubes whose near faces lie 10, 50 and 90 units
/// away, on the blue clear colour (0.25, 0.5, 1) that the fog leaves alone.
const char* GetEffectsFogCheckSceneDescription();

enum class EffectsCheckKind
{
    kBlur,                // the blur toggled by taps
    kChain,               // every effect at once
    kColour,              // the colour effects switched by taps
    kFog,                 // the global fog over cubes at three distances
    kMotionAndFocusChain, // the high-dynamic-range, motion and focus effects at once
};

/// Writes the player data into `bundleFolder` with the check scene of `kind` as level0. False, with the reason
/// logged, on the first failure.
bool BuildEffectsCheckData(const char* bundleFolder, EffectsCheckKind kind);
