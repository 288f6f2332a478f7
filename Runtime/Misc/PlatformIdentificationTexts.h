// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Identification texts the platform layer keeps up to date from two engine events, for crash and analytics
// reports: the graphics description when the graphics capabilities are final, and at each analytics session
// event the build GUID, the session value, the cloud user ID and the device identifier ("unknown" while
// analytics may not use it). Main thread.
#pragma once

#include <cstdint>
#include <string>

struct PlatformIdentificationTexts
{
    std::string graphicsDescription;
    std::string buildGUID;
    uint64_t sessionValue = 0;
    std::string cloudUserId;
    std::string deviceIdentifier;
};

// Where the texts come from; each null source gives the empty text (the device identifier "unknown").
struct PlatformIdentificationSources
{
    const char* (*graphicsDescription)() = nullptr; // the first text of the graphics capabilities
    const char* (*cloudUserId)() = nullptr;
    bool (*analyticsAllowed)() = nullptr; // false: the device identifier reads "unknown"
    std::string (*deviceIdentifier)() = nullptr;
};

void SetPlatformIdentificationSources(const PlatformIdentificationSources& sources);
/// Registers the two callbacks (graphics capabilities initialised, analytics session state changed); runtime
/// start-up. Unregister at shutdown.
void RegisterPlatformIdentificationCallbacks();
void UnregisterPlatformIdentificationCallbacks();
const PlatformIdentificationTexts& GetPlatformIdentificationTexts();
/// Back to empty texts and no sources; for tests.
void ResetPlatformIdentificationTexts();
