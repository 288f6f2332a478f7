// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The probe check bundle: a scene whose light probes and reflection probe the builder bakes
// (Tools/DataBuilder/LightProbeBake.h). Main thread, runtime started.
#pragma once

/// The probe check bundle ("korva-build-data --probe-check DIR"): the game's data with level0 replaced by a grey
/// sphere (radius 0.5, colour 0.7) at (0, 1.5, 0) lit by light probes only, between a red wall (x -3.5..-2.5,
/// colour (0.8, 0.1, 0.1)) and a green wall (x 2.5..3.5, colour (0.1, 0.8, 0.1)), both y 0..3 and z -4..4, on grey
/// ground (colour 0.5, its top the plane y = 0, 20 x 20) under flat ambient 0.2 and two baked white suns of
/// intensity 0.5 travelling along (0.5, -1, 0) and (-0.5, -1, 0) normalised, each lighting one wall's inner side;
/// the camera at (0, 1.5, -5) looking along +z (field of view 60). The probes hold the walls' bounce. Above it, a
/// chrome sphere (radius 0.5, "Korva/Chrome" in white) at (0, 3, 0) inside a baked reflection probe (box 20 x 20 x
/// 20 around (0, 2, 0)) whose texture is the generated cube map (BuildProbeCubemap).
const char* GetProbeCheckSceneDescription();
bool BuildProbeCheckData(const char* bundleFolder);
