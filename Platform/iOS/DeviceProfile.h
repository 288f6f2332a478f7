// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The headless device korva-player pretends to be, read from a profile file ("--device FILE"): "KEY=VALUE" lines
// ("#" comments and blank lines skipped). Keys: "SystemVersion" (dotted numbers), "ScreenWidth" and "ScreenHeight"
// (pixels, 1 to 16384), "ScreenScale" (above 0, at most 8), "MaximumFramesPerSecond" (1 to 1000), "Idiom" ("phone"
// or "tablet"), "Model" (the hardware model text, "iPad6,11"), "AppleLanguages" (comma-separated, may be empty),
// "AdvertisingFramework" and "AdvertisingTrackingEnabled" (0 or 1), "AdvertisingIdentifier". Missing keys keep the
// defaults below, which are the device the player always was. Any thread (plain data).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DeviceProfile
{
    std::string systemVersion = "11.0";
    int32_t screenWidth = 750;
    int32_t screenHeight = 1334;
    float screenScale = 2.0f;
    int32_t maximumFramesPerSecond = 60;
    int32_t idiom = 0; // 0 phone, 1 tablet
    std::string model = "x86_64";
    std::vector<std::string> languages;
    bool advertisingFramework = false;
    bool advertisingTrackingEnabled = false;
    std::string advertisingIdentifier;

    /// False with "NAME:LINE: reason" in `error` at the first bad line (an unknown key, a line without "=", a value
    /// out of range); the profile is unchanged then.
    static bool Parse(const std::string& name, const std::string& text, DeviceProfile& profile, std::string& error);
    /// Reads and parses the file; a file that cannot be read is refused with its name.
    static bool Load(const std::string& path, DeviceProfile& profile, std::string& error);
};
