// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shell's answers to the touch input (TouchInputPlatform): the engine view the shell's touches are in, the
// system version flags, the stylus models by device generation, the connected game controllers by count and name.
// The desktop screens report no force touch and the engine view takes many touches. The controllers are polled by
// the shell's input update right after the touches (UpdateShellInputSources), so the touch input's own poll does
// nothing here. Alerts are dismissed at once and the run loop is not run: the player has no modal alerts. Main
// thread.
#pragma once

#include "Runtime/Input/TouchInputPlatform.h"

class ShellTouchInputPlatform final : public TouchInputPlatform
{
public:
    TouchView* GetKorvaView() override;
    /// Against the system version the shell started with.
    bool IsSystemVersionAtLeast(int major, int minor) override;
    bool IsForceTouchCapable() override { return false; }
    bool IsStylusCapableModel() override;
    bool IsMultipleTouchEnabled() override { return true; }
    int GetGameControllerCount() override;
    void GetGameControllerName(int index, char* buffer, size_t size) override;
    void PollGameControllers() override {}
    void StopDeviceOrientationNotifications() override {}
    void PresentAlert(const char*, const char*, const char*, bool* dismissed) override { *dismissed = true; }
    void RunLoopFor(double) override {}
};

/// Installs the shell's platform into the touch input (true, at start-up) or puts the null platform back (false).
void InstallShellTouchInputPlatform(bool install);
