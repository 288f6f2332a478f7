// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The effects check's script assembly "KorvaEffectsCheck.dll" that the effects check bundle's level0 carries a
// component of ("korva-build-data --effects-check"): "Korva.EffectsCheck.EffectToggle", on the camera, turns the
// camera's BlurOptimized off and on with each tap and logs every change, so that a headless run's saved frames show
// the blurred image before the tap and the sharp one after it. "Korva.EffectsCheck.EffectStages" (the colour check,
// "--effects-colour-check") moves the camera to its next stage of colour effects with each tap.
#pragma once

inline constexpr char kEffectsCheckAssembly[] = "KorvaEffectsCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterEffectsCheckScripts();
