// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/RenderSettingsBindings.h"

#include <cstdint>

#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// Exposes four fog values to scripts through getters that take no arguments. Each call looks up
// the active render settings again and keeps no pointer, so a getter follows whichever settings
// are active at that moment. The registration function at the end ties each getter's address to
// the name scripts call it by.
int32_t RenderSettings_GetFogMode()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetFogMode() : 0;
}

float RenderSettings_GetFogDensity()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetFogDensity() : 0.0f;
}

float RenderSettings_GetFogStartDistance()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetLinearFogStart() : 0.0f;
}

float RenderSettings_GetFogEndDistance()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetLinearFogEnd() : 0.0f;
}
} // namespace

void RegisterRenderSettingsBindings()
{
    // The cast to an untyped pointer drops the signature, so the compiler cannot check a getter's
    // return type against the script side; change both together.
    RegisterBinding("KorvaEngine.RenderSettings::get_fogMode", reinterpret_cast<const void*>(&RenderSettings_GetFogMode));
    RegisterBinding("KorvaEngine.RenderSettings::get_fogDensity", reinterpret_cast<const void*>(&RenderSettings_GetFogDensity));
    RegisterBinding("KorvaEngine.RenderSettings::get_fogStartDistance",
                    reinterpret_cast<const void*>(&RenderSettings_GetFogStartDistance));
    RegisterBinding("KorvaEngine.RenderSettings::get_fogEndDistance",
                    reinterpret_cast<const void*>(&RenderSettings_GetFogEndDistance));
}
