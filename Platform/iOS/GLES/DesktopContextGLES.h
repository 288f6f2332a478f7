// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The OpenGL ES half of the desktop shell: the device's contexts are made on the window through SDL (EGL, the
// library the engine's loader opens too), and every presented frame, once read for saving, is drawn from the
// system framebuffer into the window, scaled to fit and centred on black, then swapped. The engine renders into the
// same system framebuffer as headless, so saved frames are what the window shows. Main thread.
#pragma once

class DesktopWindow;

/// Makes the OpenGL ES shell render into `window` (open, made with an OpenGL ES context); null returns to the
/// surfaceless contexts. Before graphics start.
void InstallDesktopContextGLES(DesktopWindow* window);
