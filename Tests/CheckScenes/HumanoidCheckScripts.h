// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The humanoid check's script assembly "KorvaHumanoidCheck.dll" that the humanoid check bundle's level0 carries a
// component of ("korva-build-data --humanoid-check"): "Korva.HumanoidCheck.BendOnTap", on the humanoid, sets its
// Animator's bool "Bend" on a tap and logs, after each frame's animation, the left hand's world position and how
// far the forearm (elbow to hand) has turned from where it pointed in the first frame, so that a headless run shows
// the clip switch in the pose the Animator wrote. "Korva.HumanoidCheck.AimAtHead", on a marker, gives the marker's
// LookAtConstraint the humanoid's head as its source through the script constraint API and logs how far the
// marker's forward axis is off the head.
#pragma once

inline constexpr char kHumanoidCheckAssembly[] = "KorvaHumanoidCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterHumanoidCheckScripts();
