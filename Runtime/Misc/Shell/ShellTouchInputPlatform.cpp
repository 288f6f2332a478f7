// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/Shell/ShellTouchInputPlatform.h"

#include <cstdio>
#include <cstring>

#include "Platform/iOS/GameController.h"
#include "Platform/iOS/ShellPlatformVersion.h"
#include "PlatformDependent/iPhonePlayer/DeviceInformation.h"
#include "Runtime/Misc/Shell/ShellInputSources.h"

TouchView* ShellTouchInputPlatform::GetKorvaView()
{
    return GetShellTouchView();
}

bool ShellTouchInputPlatform::IsSystemVersionAtLeast(int major, int minor)
{
    if (major < 8 || (major == 8 && minor < 1))
        return true;
    char literal[16];
    std::snprintf(literal, sizeof(literal), "%d.%d", major, minor);
    for (int version = 0; version < kSystemVersionCount; ++version)
        if (std::strcmp(GetSystemVersionLiteral(static_cast<ShellSystemVersion>(version)), literal) == 0)
            return ::IsSystemVersionAtLeast(static_cast<ShellSystemVersion>(version));
    return false;
}

bool ShellTouchInputPlatform::IsStylusCapableModel()
{
    return IsStylusCapableGeneration(GetCurrentDeviceGeneration());
}

int ShellTouchInputPlatform::GetGameControllerCount()
{
    return ::GetGameControllerCount();
}

void ShellTouchInputPlatform::GetGameControllerName(int index, char* buffer, size_t size)
{
    ::GetGameControllerName(index, buffer, size);
}

void InstallShellTouchInputPlatform(bool install)
{
    static ShellTouchInputPlatform s_Platform;
    SetTouchInputPlatform(install ? &s_Platform : nullptr);
}
