// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlatformIdentificationTexts.h"

#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/GUID.h"

namespace
{
PlatformIdentificationTexts s_Texts;
PlatformIdentificationSources s_Sources;

std::string Copy(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

void OnGraphicsCapsInitialized()
{
    s_Texts.graphicsDescription =
        s_Sources.graphicsDescription != nullptr ? Copy(s_Sources.graphicsDescription()) : std::string();
}

void OnAnalyticsSessionStateChanged(uint32_t, uint64_t sessionValue, uint64_t)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    s_Texts.buildGUID = build != nullptr ? std::string(GUIDToString(build->GetBuildGUID()).c_str()) : std::string();
    s_Texts.sessionValue = sessionValue;
    s_Texts.cloudUserId = s_Sources.cloudUserId != nullptr ? Copy(s_Sources.cloudUserId()) : std::string();
    const bool allowed = s_Sources.analyticsAllowed != nullptr && s_Sources.analyticsAllowed();
    s_Texts.deviceIdentifier =
        allowed && s_Sources.deviceIdentifier != nullptr ? s_Sources.deviceIdentifier() : std::string("unknown");
}
} // namespace

void SetPlatformIdentificationSources(const PlatformIdentificationSources& sources)
{
    s_Sources = sources;
}

void RegisterPlatformIdentificationCallbacks()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.graphicsCapsInitialized.Register(&OnGraphicsCapsInitialized);
    callbacks.analyticsSessionStateChanged.Register(&OnAnalyticsSessionStateChanged);
}

void UnregisterPlatformIdentificationCallbacks()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.graphicsCapsInitialized.Unregister(&OnGraphicsCapsInitialized);
    callbacks.analyticsSessionStateChanged.Unregister(&OnAnalyticsSessionStateChanged);
}

const PlatformIdentificationTexts& GetPlatformIdentificationTexts()
{
    return s_Texts;
}

void ResetPlatformIdentificationTexts()
{
    s_Texts = PlatformIdentificationTexts();
    s_Sources = PlatformIdentificationSources();
}
