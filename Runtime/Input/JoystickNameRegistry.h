// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Joystick numbers for named devices: the connected game controllers come first, in the platform's order, then
// custom joysticks (extended-reality devices) in the order they were first named. A runtime static created on
// first use. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class JoystickNameRegistry
{
public:
    JoystickNameRegistry();

    /// The number of the custom joystick `name` (appended, connected, on first sight): the platform controller
    /// count plus its index. The platform list is refreshed when more than 1 s of real time passed since the last
    /// refresh. -1 for null.
    int32_t GetJoystickNumber(const char* name);
    /// Sets the connected flag of every custom joystick named `name`.
    void SetConnected(const char* name, bool connected);

    const dynamic_array<core::string>& GetPlatformNames() const { return m_PlatformNames; }
    /// The custom joystick's connected flag; false for an unknown name.
    bool IsConnected(const char* name) const;

private:
    struct CustomJoystick
    {
        core::string name;
        bool connected;
    };

    void RefreshPlatformNames();

    dynamic_array<core::string> m_PlatformNames;
    dynamic_array<CustomJoystick> m_Custom;
    double m_LastRefresh; // real time of the last refresh; negative before the first
};

/// The registry, created on first use (memory area "Managers", object "JoystickNameRegistry"). Main thread.
JoystickNameRegistry& GetJoystickNameRegistry();
