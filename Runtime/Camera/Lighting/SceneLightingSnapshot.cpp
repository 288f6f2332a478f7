// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"

#include "Runtime/Camera/Lighting/RenderSettings.h"

void CaptureSceneLightingSettings(SceneLightingSnapshot& snapshot, const RenderSettings* renderSettings)
{
    if (renderSettings != nullptr)
        snapshot.ambientSH = renderSettings->GetAmbientProbeInUse();
    else
        snapshot.ambientSH.SetZero();
    snapshot.ambientSH.GetShaderConstants(snapshot.ambientVectors);
    snapshot.realtimeScale = 1.0f;
    // Light probe assets and lightmap settings come with their subsystems: no probes.
    snapshot.probeData = snapshot.bakedCoefficients = snapshot.bakedOcclusion = snapshot.realtimeCoefficients = nullptr;
    snapshot.probeFlags = 0;
}
