// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the headless device profile ("--device FILE"): "KEY=VALUE" lines with version texts, screen
// sizes, scales, rates, languages and advertising fields. A profile that parses must hold only values in range.
#include <cstdint>
#include <string>

#include "Platform/iOS/DeviceProfile.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    DeviceProfile profile;
    std::string error;
    if (!DeviceProfile::Parse("fuzz", text, profile, error))
        return 0;
    const bool inRange = profile.screenWidth >= 1 && profile.screenWidth <= 16384 && profile.screenHeight >= 1 &&
                         profile.screenHeight <= 16384 && profile.screenScale > 0.0f && profile.screenScale <= 8.0f &&
                         profile.maximumFramesPerSecond >= 1 && profile.maximumFramesPerSecond <= 1000 &&
                         (profile.idiom == 0 || profile.idiom == 1);
    if (!inRange)
        __builtin_trap();
    return 0;
}
