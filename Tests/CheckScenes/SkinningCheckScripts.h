// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The skinning check's script assembly "KorvaSkinningCheck.dll" that the skinning check bundle's level0 carries a
// component of ("korva-build-data --skinning-check"): "Korva.SkinningCheck.BendBone", on the cylinder's child bone,
// turns the bone about z by 90 degrees x frame / 30 (frame counted from 0, held at 90 degrees from frame 30 on) and
// logs each frame's angle, so that the saved frames show the skinned cylinder bending by a known pose.
#pragma once

inline constexpr char kSkinningCheckAssembly[] = "KorvaSkinningCheck.dll";

/// Makes the assembly known to the scripting runtime; before the root domain starts; later calls do nothing.
void RegisterSkinningCheckScripts();
