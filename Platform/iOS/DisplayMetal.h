// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The display of the Metal shell, headless: the main screen is a colour texture of the screen's size (RGBA8,
// origin top left as on the platform) with a depth texture (Depth32Float) that the Metal device renders into as its
// back buffer. At a present that the frame saver wants, the frame's command buffer also copies the screen into a
// shared buffer; once that command buffer completed, the rows are handed to the frame saver (FrameSaver.h). The
// screen is read through the layer, never through the device. Main thread.
#pragma once

/// Installs the Metal device's shell hooks for a screen of `width` × `height` pixels (before the device is
/// created): initialising rendering creates the layer's device, the display's two command queues and the screen
/// texture. False for a size that is not positive.
bool InstallDisplayMetal(int width, int height);
/// Drops the screen, the queues, the device reference and the hooks (after the device is destroyed).
void ShutdownDisplayMetal();
/// The screen's size once rendering was initialised; 0 before.
int GetDisplayWidthMetal();
int GetDisplayHeightMetal();
