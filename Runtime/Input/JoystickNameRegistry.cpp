// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/JoystickNameRegistry.h"

#include <cstring>

#include "Runtime/Input/TouchInputPlatform.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Numbers custom joysticks behind the platform's game controllers: a joystick's number is the size
// of the platform list plus its index in m_Custom. GetJoystickNumber both adds unknown names and
// drives the throttled refresh of the platform list, while SetConnected and IsConnected look up
// names already added. Entries are never removed from m_Custom, so an index stays fixed, but the
// number built on it shifts whenever a refresh finds a different controller count.
constexpr double kRefreshInterval = 1.0;
constexpr size_t kControllerNameSize = 256;

RuntimeStatic<JoystickNameRegistry> s_JoystickNameRegistry(kMemManager, "Managers", "JoystickNameRegistry");
} // namespace

JoystickNameRegistry::JoystickNameRegistry() : m_PlatformNames(kMemInput), m_Custom(kMemInput), m_LastRefresh(-1.0) {}

int32_t JoystickNameRegistry::GetJoystickNumber(const char* name)
{
    if (name == nullptr)
        return -1;
    size_t index = 0;
    while (index < m_Custom.size() && std::strcmp(m_Custom[index].name.c_str(), name) != 0)
        ++index;
    if (index == m_Custom.size())
        m_Custom.push_back({core::string(name, kMemInput), true});

    const double now = GetRealtimeSinceStartup();
    // The negative start value forces a refresh on the first call, whatever the clock reads. After
    // a refresh at 10.0 s, a call at 11.0 s still uses the old list, since the gap must exceed the
    // interval.
    if (m_LastRefresh < 0.0 || now - m_LastRefresh > kRefreshInterval)
    {
        RefreshPlatformNames();
        m_LastRefresh = now;
    }
    // Computed after the refresh because that can change the list size: with two controllers,
    // index 1 gives 3.
    return static_cast<int32_t>(m_PlatformNames.size() + index);
}

void JoystickNameRegistry::SetConnected(const char* name, bool connected)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (name == nullptr)
        return;
    for (CustomJoystick& joystick : m_Custom)
        if (std::strcmp(joystick.name.c_str(), name) == 0)
            joystick.connected = connected;
}

bool JoystickNameRegistry::IsConnected(const char* name) const
{
    if (name == nullptr)
        return false;
    for (const CustomJoystick& joystick : m_Custom)
        if (std::strcmp(joystick.name.c_str(), name) == 0)
            return joystick.connected;
    return false;
}

void JoystickNameRegistry::RefreshPlatformNames()
{
    KORVA_ASSERT_MAIN_THREAD();
    m_PlatformNames.clear();
    TouchInputPlatform& platform = GetTouchInputPlatform();
    const int count = platform.GetGameControllerCount();
    char buffer[kControllerNameSize];
    for (int i = 0; i < count; ++i)
    {
        platform.GetGameControllerName(i, buffer, sizeof(buffer));
        m_PlatformNames.push_back(core::string(buffer, kMemInput));
    }
}

JoystickNameRegistry& GetJoystickNameRegistry()
{
    return *s_JoystickNameRegistry.EnsureCreated();
}
