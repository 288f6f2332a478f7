// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/Player/DesktopRun.h"

#include <memory>

#include "Platform/AudioKit/KitDeviceOutput.h"
#include "Platform/iOS/DesktopWindow.h"
#include "Platform/iOS/DeviceProfile.h"
#include "Platform/iOS/GLES/DesktopContextGLES.h"
#include "Platform/iOS/KeyboardDelegate.h"
#include "Platform/iOS/Metal/DesktopContextMetal.h"
#include "Runtime/Input/ShellInputEntryPoints.h"
#include "Runtime/Misc/Shell/ShellInputSources.h"

namespace
{
// A non-null window is what marks the run as open; the other functions here test it first.
std::unique_ptr<DesktopWindow> s_Window;
bool s_Metal = false; // the window shows the Metal device's screen
DesktopInput s_Input;
} // namespace

// The steps that can fail work on a local window, and the shared state is set only after they
// succeed. An early return therefore destroys the window and leaves IsDesktopRunOpen false.
bool OpenDesktopRun(const DeviceProfile& device, bool metal, std::string& error)
{
    DesktopWindowSettings settings;
    settings.pixelWidth = device.screenWidth;
    settings.pixelHeight = device.screenHeight;
    // The division is done in double so that fractions survive: 1125 pixels at scale 2 give 562.5
    // points.
    settings.pointWidth = device.screenWidth / static_cast<double>(device.screenScale);
    settings.pointHeight = device.screenHeight / static_cast<double>(device.screenScale);
    settings.openGLES = !metal;
    settings.vulkan = metal;
    auto window = std::make_unique<DesktopWindow>();
    if (!window->Open(settings, error))
        return false;
    if (metal && !InstallDesktopContextMetal(window.get(), error))
        return false;
    s_Window = std::move(window);
    s_Metal = metal;
    if (!metal)
        InstallDesktopContextGLES(s_Window.get());
    audiokit::SetAutomaticOutputToDevice(true);
    return true;
}

void CloseDesktopRun()
{
    if (s_Window == nullptr)
        return;
    // Undoes OpenDesktopRun: sound and context let go of the window first, because the context was
    // given only a raw pointer to it, and the window is destroyed after that.
    audiokit::SetAutomaticOutputToDevice(false);
    std::string error;
    if (s_Metal)
        InstallDesktopContextMetal(nullptr, error);
    else
        InstallDesktopContextGLES(nullptr);
    s_Window.reset();
    // Drops touches and keys left from the last poll, so that a later run does not deliver them.
    s_Input = DesktopInput();
}

bool IsDesktopRunOpen()
{
    return s_Window != nullptr;
}

bool IsDesktopRunOpenGLES()
{
    return s_Window != nullptr && !s_Metal;
}

void PollDesktopEvents(const std::function<void(const PlatformEvent&)>& deliver)
{
    if (s_Window == nullptr)
        return;
    // One poll fills s_Input for two consumers: keys and platform events are handled here, while
    // touches stay in it until DeliverDesktopTouches.
    s_Window->Poll(OnScreenKeyboardIsActive(), s_Input);
    for (const DesktopInput::Key& key : s_Input.keys)
        KorvaSetKeyState(key.code, key.pressed);
    for (const PlatformEvent& event : s_Input.platformEvents)
        deliver(event);
}

bool DeliverDesktopTouches(long frame)
{
    if (s_Window == nullptr || s_Input.touches.empty())
        return false;
    // The frame number is known only at delivery, so it is stamped on the polled touches here.
    for (TapEvent& touch : s_Input.touches)
        touch.frame = frame;
    DeliverShellTouches(s_Input.touches, frame);
    // Without this, a second call before the next poll would deliver the same touches again.
    s_Input.touches.clear();
    return true;
}
