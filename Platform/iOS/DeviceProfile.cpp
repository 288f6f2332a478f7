// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DeviceProfile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Runtime/Utilities/SmallInputFile.h"

namespace
{
// Accepts plain decimal digits within the inclusive range and writes `out` only on success. For
// the range 1 to 16384, "750" gives 750, while "0", "16385", "+750" and an empty text are refused.
bool DeviceProfileWhole(const std::string& text, long minimum, long maximum, int32_t& out)
{
    // The digits are checked first because strtol itself would accept leading blanks, a sign and
    // trailing text.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtol reports overflow only through errno and never clears it, so an older error left there
    // would refuse a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || value < minimum || value > maximum)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Exactly "0" or "1": "true" and "01" are refused and leave `out` as it was.
bool DeviceProfileFlag(const std::string& text, bool& out)
{
    if (text != "0" && text != "1")
        return false;
    out = text == "1";
    return true;
}

// The carriage return counts as blank because getline splits at the line feed only, so a file with
// CRLF line ends leaves one on each line. " 750\r" has begin 1 and end 3, which gives "750".
std::string DeviceProfileTrim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    const size_t end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}
} // namespace

bool DeviceProfile::Parse(const std::string& name, const std::string& text, DeviceProfile& profile, std::string& error)
{
    // Lines are applied to a copy of the caller's profile, so a key the text lacks keeps the
    // caller's value, and a bad line halfway leaves no partial change behind.
    DeviceProfile parsed = profile;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        // Counted before blank lines are skipped, so the number in an error is the line's place in
        // the file, from 1.
        ++number;
        // A '#' starts a comment anywhere in the line, inside a value too: "Model=a#b" gives the
        // model "a". Without one, find returns npos and substr keeps the whole line.
        const std::string trimmed = DeviceProfileTrim(line.substr(0, line.find('#')));
        if (trimmed.empty())
            continue;
        auto fail = [&](const std::string& reason)
        {
            error = name + ":" + std::to_string(number) + ": " + reason;
            return false;
        };
        // Only the first '=' separates, so a value may hold more of them: "Model=a=b" gives "a=b".
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos)
            return fail("expected 'KEY=VALUE'");
        const std::string key = DeviceProfileTrim(trimmed.substr(0, equals));
        const std::string value = DeviceProfileTrim(trimmed.substr(equals + 1));
        if (key == "SystemVersion")
        {
            // The empty test has to come first, since front() on an empty string is undefined.
            if (value.empty() || value.find_first_not_of("0123456789.") != std::string::npos || value.front() == '.')
                return fail("the system version must be dotted numbers, not '" + value + "'");
            parsed.systemVersion = value;
        }
        else if (key == "ScreenWidth" || key == "ScreenHeight")
        {
            if (!DeviceProfileWhole(value, 1, 16384, key == "ScreenWidth" ? parsed.screenWidth : parsed.screenHeight))
                return fail("'" + key + "' must be a whole number of pixels from 1 to 16384, not '" + value + "'");
        }
        else if (key == "ScreenScale")
        {
            char* end = nullptr;
            errno = 0;
            const float scale = std::strtof(value.c_str(), &end);
            // An empty value needs its own test, because `end` then already points at the
            // terminator. strtof also reads "nan", which would pass both range comparisons, so
            // isfinite refuses it. Trailing text as in "2x" leaves `end` at the 'x'.
            if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(scale) || scale <= 0.0f || scale > 8.0f)
                return fail("the screen scale must be a number above 0 and at most 8, not '" + value + "'");
            parsed.screenScale = scale;
        }
        else if (key == "MaximumFramesPerSecond")
        {
            if (!DeviceProfileWhole(value, 1, 1000, parsed.maximumFramesPerSecond))
                return fail("the maximum frame rate must be a whole number from 1 to 1000, not '" + value + "'");
        }
        else if (key == "Idiom")
        {
            if (value != "phone" && value != "tablet")
                return fail("the idiom must be 'phone' or 'tablet', not '" + value + "'");
            parsed.idiom = value == "tablet" ? 1 : 0;
        }
        else if (key == "Model")
        {
            if (value.empty())
                return fail("the model must not be empty");
            parsed.model = value;
        }
        else if (key == "AppleLanguages")
        {
            // A repeated key replaces the earlier list instead of adding to it. Items are trimmed
            // and blank ones dropped: "en, ,fr" gives "en" and "fr", and an empty value gives an
            // empty list.
            parsed.languages.clear();
            std::stringstream items(value);
            for (std::string item; std::getline(items, item, ',');)
                if (!DeviceProfileTrim(item).empty())
                    parsed.languages.push_back(DeviceProfileTrim(item));
        }
        else if (key == "AdvertisingFramework" || key == "AdvertisingTrackingEnabled")
        {
            if (!DeviceProfileFlag(value, key == "AdvertisingFramework" ? parsed.advertisingFramework
                                                                        : parsed.advertisingTrackingEnabled))
                return fail("'" + key + "' must be 0 or 1, not '" + value + "'");
        }
        else if (key == "AdvertisingIdentifier")
            parsed.advertisingIdentifier = value;
        else
            return fail("unknown key '" + key + "'");
    }
    // Reached only when each line was accepted; this is the one place the caller's profile
    // changes.
    profile = parsed;
    return true;
}

// A profile is a dozen "KEY=VALUE" lines; a larger file is surely no device profile.
constexpr size_t kDeviceProfileMaxFileSize = 64 * 1024;

bool DeviceProfile::Load(const std::string& path, DeviceProfile& profile, std::string& error)
{
    std::string text;
    if (!ReadSmallInputFile(path, kDeviceProfileMaxFileSize, &text, &error))
    {
        error = "device profile " + error;
        return false;
    }
    // The path serves as the name, so a bad line is reported as "path:line: reason".
    return Parse(path, text, profile, error);
}
