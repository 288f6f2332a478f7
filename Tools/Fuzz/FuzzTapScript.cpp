// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the player's tap and platform-event script ("--taps FILE") as korva-player reads it: touches,
// taps, sensor readings, platform events, keyboard lines with quoted UTF-16 texts, location and heading lines;
// a script that parses is then walked frame by frame as the shell delivers it.
#include <cstdint>
#include <string>

#include "Platform/iOS/TapScript.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TapScript script;
    std::string error;
    if (!script.Parse("fuzz", text, error))
        return 0;
    // The frames around every event a script names (a script of huge frame numbers must not be walked one by one).
    const int64_t last = script.GetLastFrame();
    for (int64_t frame : {int64_t(0), int64_t(1), last - 1, last, last + 1})
    {
        script.EventsOfFrame(frame);
        script.SensorEventsOfFrame(frame);
        for (const PlatformEvent& event : script.PlatformEventsOfFrame(frame))
            GetPlatformEventName(event.kind);
    }
    for (const TapEvent& event : script.GetEvents())
        script.PlatformEventsOfFrame(event.frame);
    return 0;
}
