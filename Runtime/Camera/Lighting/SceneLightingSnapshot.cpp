// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/GI/LightmapSettings.h"

// Fills the snapshot in three independent steps: ambient light, realtime scale, then probes. Each
// step also writes its fallback, so a reused snapshot keeps nothing from an earlier capture. The
// ambient values are held in the snapshot itself, but the probe fields point into the active
// asset, which must outlive their readers.
void CaptureSceneLightingSettings(SceneLightingSnapshot& snapshot, const RenderSettings* renderSettings)
{
    if (renderSettings != nullptr)
        snapshot.ambientSH = renderSettings->GetAmbientProbeInUse();
    else
        snapshot.ambientSH.SetZero();
    snapshot.ambientSH.GetShaderConstants(snapshot.ambientVectors);
    LightmapSettings* lightmaps = GetLightmapSettings();
    snapshot.realtimeScale = lightmaps != nullptr ? lightmaps->GetSharedData().m_GISettings.m_IndirectOutputScale : 1.0f;
    const LightProbes* probes = GetActiveLightProbes();
    if (probes != nullptr && probes->GetData().GetNumProbes() > 0)
    {
        snapshot.probeData = &probes->GetData();
        snapshot.bakedCoefficients = &probes->GetBakedCoefficients();
        snapshot.bakedOcclusion = &probes->GetBakedLightOcclusion();
        snapshot.realtimeCoefficients = probes->GetRealtimeCoefficients();
        // Probes without tetrahedra give 1 (bit 0 alone); with at least one tetrahedron the value
        // is 3 (1 + 2).
        snapshot.probeFlags = probes->GetData().GetNumTetrahedra() > 0 ? 3 : 1;
    }
    else
    {
        snapshot.probeData = nullptr;
        snapshot.bakedCoefficients = nullptr;
        snapshot.bakedOcclusion = nullptr;
        snapshot.realtimeCoefficients = nullptr;
        snapshot.probeFlags = 0;
    }
}
