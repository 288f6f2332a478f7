// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scene's lighting as render jobs read it: a copy taken on the main thread before the jobs start, so that every
// job of one camera render sees the same ambient lighting while the main thread may change the settings.
#pragma once

#include <cstdint>

#include "Runtime/Math/SphericalHarmonicsL2.h"

class RenderSettings;

struct SceneLightingSnapshot
{
    SphericalHarmonicsL2 ambientSH;   // the render settings' ambient probe in use
    SHShaderConstants ambientVectors; // ambientSH as korva_SHAr .. korva_SHC (SHC.w = 1)
    float realtimeScale = 1.0f;       // realtime GI probe scale; no realtime GI exists yet
    // The active light probe asset's data; all null while no light probes exist.
    const void* probeData = nullptr;
    const void* bakedCoefficients = nullptr;
    const void* bakedOcclusion = nullptr;
    const void* realtimeCoefficients = nullptr;
    uint8_t probeFlags = 0; // bit 0: the scene has light probes; bit 1: and tetrahedra
};

/// Fills the snapshot from the render settings (zero ambient without them). Main thread.
void CaptureSceneLightingSettings(SceneLightingSnapshot& snapshot, const RenderSettings* renderSettings);
