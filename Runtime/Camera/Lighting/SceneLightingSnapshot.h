// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The scene's lighting as render jobs read it: a copy taken on the main thread before the jobs start, so that every
// job of one camera render sees the same ambient lighting while the main thread may change the settings.
#pragma once

#include <cstdint>

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Utilities/DynamicArray.h"

class RenderSettings;
struct LightProbeData;
struct LightProbeOcclusion;

struct SceneLightingSnapshot
{
    SphericalHarmonicsL2 ambientSH;   // the render settings' ambient probe in use
    SHShaderConstants ambientVectors; // ambientSH as korva_SHAr .. korva_SHC (SHC.w = 1)
    float realtimeScale = 1.0f;       // the GI settings' indirect output scale for realtime probe SH
    // The active light probe asset's arrays (not owned); all null while no asset with probes is active.
    const LightProbeData* probeData = nullptr;
    const dynamic_array<SphericalHarmonicsL2>* bakedCoefficients = nullptr;
    const dynamic_array<LightProbeOcclusion>* bakedOcclusion = nullptr;
    const SphericalHarmonicsL2* realtimeCoefficients = nullptr; // one per probe when set
    uint8_t probeFlags = 0;                                     // bit 0: the scene has light probes; bit 1: and tetrahedra
};

/// Fills the snapshot from the render settings (zero ambient without them), the lightmap settings' GI scale (1
/// without them) and the active light probes (GetActiveLightProbes; null pointers when there is none or it holds
/// no probes). Main thread.
void CaptureSceneLightingSettings(SceneLightingSnapshot& snapshot, const RenderSettings* renderSettings);
