// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/Shell/ShellTouchInputPlatform.h"

#include "Platform/iOS/GameController.h"
#include "Platform/iOS/ShellPlatformVersion.h"
#include "PlatformDependent/iPhonePlayer/DeviceInformation.h"
#include "Runtime/Misc/Shell/ShellInputSources.h"

// Forwards the touch input's questions to the shell's free functions and keeps no state of its
// own.
TouchView* ShellTouchInputPlatform::GetKorvaView()
{
    return GetShellTouchView();
}

bool ShellTouchInputPlatform::IsSystemVersionAtLeast(int major, int minor)
{
    return IsSystemVersionNumberAtLeast(major, minor);
}

bool ShellTouchInputPlatform::IsStylusCapableModel()
{
    return IsStylusCapableGeneration(GetCurrentDeviceGeneration());
}

int ShellTouchInputPlatform::GetGameControllerCount()
{
    // The leading :: picks the free function; without it this method would call itself endlessly.
    return ::GetGameControllerCount();
}

void ShellTouchInputPlatform::GetGameControllerName(int index, char* buffer, size_t size)
{
    ::GetGameControllerName(index, buffer, size);
}

void InstallShellTouchInputPlatform(bool install)
{
    // Static, so the pointer handed to the touch input stays valid after this function returns.
    static ShellTouchInputPlatform s_Platform;
    SetTouchInputPlatform(install ? &s_Platform : nullptr);
}
