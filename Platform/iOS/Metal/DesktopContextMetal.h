// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The Metal half of the desktop shell: the layer's Vulkan instance is made with the surface extensions SDL names for
// the window, and every presented frame, once read for saving, is copied from the screen's texture into the window's
// swapchain image (the window's Vulkan surface, made through SDL), scaled to fit and centred on black, then
// presented. The device renders into the same drawables as headless, so saved frames are what the window shows.
// Thread: the one that runs the device's work.
#pragma once

#include <string>

class DesktopWindow;

/// Makes the Metal shell show its screen in `window` (open, made for Vulkan); null returns to the headless screen.
/// Before the Metal device is made (its instance takes the window's extensions): false with the reason in `error`
/// when SDL names none or the device already exists.
bool InstallDesktopContextMetal(DesktopWindow* window, std::string& error);
/// Lets go of the window's swapchain and surface (made again at the next present): before the layer's device and
/// instance end, after the device's last present.
void ReleaseDesktopWindowTargetMetal();
