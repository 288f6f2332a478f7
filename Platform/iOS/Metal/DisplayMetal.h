// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The display of the Metal shell, headless: the main screen is a display surface's Metal buffers
// (DisplaySurfaceMetal.h) over a layer lending three drawables of the screen's size (BGRA8, its sRGB form or wide
// colour; origin top left as on the platform), rebuilt between frames when the main display's surface asks for
// another size, sample count or colour format. The Metal device renders into the surface's proxy until it first needs the screen,
// then into the drawable's texture; with multisampling it renders into a multisample target resolved and copied to the screen at
// present. Presentation is scheduled on the frame's command buffer. A frame the frame saver wants is read through
// the layer (the screen's view of the presented drawable, never through the device) once that command buffer
// completed, and handed to the frame saver (FrameSaver.h); a window present (SetScreenPresentMetal) is handed the
// same texture. Thread: the one that runs the device's work.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

/// Installs the Metal device's shell hooks for a screen of `width` × `height` pixels rendered with `msaaSamples`
/// samples (1: straight into the screen), before the device is created: initialising rendering creates the
/// layer's device, the display's two command queues and the display surface's buffers. With `framebufferOnly`
/// the screen's drawables are render targets only (the device refuses to read them). False for a size that is not
/// positive or a sample count below 1.
bool InstallDisplayMetal(int width, int height, int msaaSamples = 1, bool framebufferOnly = true);
/// What the screen's buffers are built from: the screen's size, the rendering size, the sample count (1 or less:
/// none), sRGB and wide colour (the colour format follows the last two).
struct DisplayBuffersMetal
{
    int systemWidth = 0;
    int systemHeight = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    int msaaSamples = 1;
    bool srgb = false;
    bool wideColor = false;
    bool operator==(const DisplayBuffersMetal&) const = default;
};
/// Asks for the screen's buffers to be rebuilt from `buffers` (the main display's surface record). Before rendering
/// was initialised the initialisation takes them; afterwards they are rebuilt at the end of the current frame, on
/// the device's thread, where no pass renders into the buffers being released (the next frame's back buffer is
/// the new one). False, asking nothing, for a size that is not positive. Any thread.
bool RequestDisplayBuffersMetal(const DisplayBuffersMetal& buffers);
/// The buffers last asked for (installed or requested). Any thread.
DisplayBuffersMetal GetRequestedDisplayBuffersMetal();
/// The screen's pixels as the layer reads them (a 32-bit word each: BGRA8 in either form, or wide colour) made RGBA8
/// in place, as the frame saver takes them. Any thread.
void ConvertScreenPixelsMetal(metal::PixelFormat format, uint32_t* pixels, size_t count);
/// Drops the display surface, the queues, the device reference and the hooks (after the device is destroyed).
void ShutdownDisplayMetal();
/// The screen's size once rendering was initialised; 0 before.
int GetDisplayWidthMetal();
int GetDisplayHeightMetal();
/// The screen's layer once rendering was initialised (tests count its presentations); null before.
metal::Layer* GetDisplayLayerMetal();

/// Shows the screen somewhere besides the layer (a desktop window): called on the device's thread after each frame
/// that presented a drawable, once that frame completed, with the texture the layer then shows.
using ScreenPresentMetal = void (*)(metal::Texture& screen);
/// Installs (or with null removes) the screen's window present.
void SetScreenPresentMetal(ScreenPresentMetal present);
/// The texture ID that stands for the screen's back buffer (the screen manager's lower-resolution blit texture): at
/// each present the final blit first maps it, in the device's texture map, to the back buffer's colour texture
/// (the resolved one when multisampled), so the engine samples the frame through it. An ID above the map's maximum
/// is reported and maps nothing; an invalid ID (the default, and after shutdown) maps nothing.
void SetDisplayBlitTextureMetal(TextureID texture);
/// Installs (or with null removes) what is told at each present, once the frame is resolved (the render delegate's
/// notification). Set before frames run.
void SetFrameResolvedCallbackMetal(void (*callback)());
