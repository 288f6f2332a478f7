// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test fixture: a shell platform whose answers the test sets, which counts polls and scripts the debug alert.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Input/TouchInputPlatform.h"

// The shell as the touch input sees it: a main view, capabilities the test chooses, a scripted alert.
class FakeTouchInputPlatform final : public TouchInputPlatform
{
public:
    TouchView* GetKorvaView() override { return mainView; }
    bool IsSystemVersionAtLeast(int major, int minor) override
    {
        return systemMajor > major || (systemMajor == major && systemMinor >= minor);
    }
    bool IsForceTouchCapable() override { return forceTouch; }
    bool IsStylusCapableModel() override { return stylusModel; }
    bool IsMultipleTouchEnabled() override { return multipleTouch; }
    int GetGameControllerCount() override { return static_cast<int>(controllers.size()); }
    void GetGameControllerName(int index, char* buffer, size_t size) override
    {
        std::snprintf(buffer, size, "%s", controllers[static_cast<size_t>(index)].c_str());
    }
    void PollGameControllers() override { ++polls; }
    void StopDeviceOrientationNotifications() override { ++orientationStops; }
    void PresentAlert(const char* title, const char* message, const char* button, bool* dismissed) override
    {
        alert = std::string(title) + "|" + message + "|" + button;
        m_Dismissed = dismissed;
    }
    void RunLoopFor(double seconds) override
    {
        runLoopSeconds += seconds;
        if (++runLoops == dismissAfterRuns)
            *m_Dismissed = true;
    }

    TouchView* mainView = nullptr;
    int systemMajor = 12;
    int systemMinor = 0;
    bool forceTouch = false;
    bool stylusModel = false;
    bool multipleTouch = true;
    std::vector<std::string> controllers;
    int polls = 0;
    int orientationStops = 0;
    std::string alert;
    int runLoops = 0;
    double runLoopSeconds = 0.0;
    int dismissAfterRuns = 1;

private:
    bool* m_Dismissed = nullptr;
};
