// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/iOS/GameController.h"

// A report sink that records what a poll reports: each axis by "joystick:axis", each key by its name.
class RecordingControllerSink final : public GameControllerReportSink
{
public:
    void ReportJoystickAxis(int joystick, int axis, float value) override
    {
        axes[std::to_string(joystick) + ":" + std::to_string(axis)] = value;
    }
    // Codes of its own: 1 + the name's place in the order the names were first asked for.
    void ReportKeyState(int32_t keyCode, bool pressed) override
    {
        keys[s_KeyNames.at(static_cast<size_t>(keyCode) - 1)] = pressed;
    }
    int32_t KeyCodeForName(const char* keyName) override
    {
        ++lookups;
        const auto found = std::find(s_KeyNames.begin(), s_KeyNames.end(), keyName);
        if (found != s_KeyNames.end())
            return static_cast<int32_t>(found - s_KeyNames.begin()) + 1;
        s_KeyNames.push_back(keyName);
        return static_cast<int32_t>(s_KeyNames.size());
    }
    std::map<std::string, float> axes;
    std::map<std::string, bool> keys;
    int lookups = 0;
    // Shared by every sink, as one name table is: the poll keeps the any-joystick codes it found first.
    static inline std::vector<std::string> s_KeyNames;
};
