// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// korva-player on a desktop: the device's screen in a window (Platform/iOS/DesktopWindow.h) that the OpenGL ES
// device renders into or the Metal device's screen is shown in, sound on the system's audio device, and the window's
// events as the device's: the lifecycle, rotation and keyboard events go to the application controller between
// frames like scripted ones, the keys to the engine's key states, the touches to the frame after the script's. Main
// thread.
#pragma once

#include <functional>
#include <string>

struct DeviceProfile;
struct PlatformEvent;

/// Opens the window of the device's screen and makes the shell of the rendering API (OpenGL ES, or Metal with
/// `metal`) and the audio kit's automatic output use it; false with the reason in `error` (nothing changed then).
bool OpenDesktopRun(const DeviceProfile& device, bool metal, std::string& error);
/// Closes the window and returns the shell to its headless contexts; after the player shut down.
void CloseDesktopRun();
bool IsDesktopRunOpen();
/// True while the window is open for OpenGL ES (it cannot show the Metal screen).
bool IsDesktopRunOpenGLES();

/// Reads the window's events of a tick: platform events go to `deliver` in order, keys are set, touches wait for
/// the frame. Nothing without a window.
void PollDesktopEvents(const std::function<void(const PlatformEvent&)>& deliver);
/// Delivers the touches of the last poll as frame `frame`'s; true when there were any.
bool DeliverDesktopTouches(long frame);
