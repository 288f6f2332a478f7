// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The displays of the OpenGL ES shell: surfaceless contexts have no usable framebuffer 0, so the shell makes a
// system framebuffer (an RGBA8 colour and a depth 24 stencil 8 render buffer) of the screen size for the main
// display and hands it to the device as its back buffer, and buffers of their own for other displays, which it
// presents after the main one. Frames can be saved as PNG at every present. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/iOS/DisplayBufferPlan.h"

class GfxDeviceGLES;

/// Makes the system framebuffer of the given size and registers it as the device's back buffer; false on failure.
bool CreateDisplayFramebufferGLES(GfxDeviceGLES& device, int width, int height);
/// Makes the display's buffers as PlanDisplayBuffersGLES plans them (system framebuffer, rendering-size target,
/// multisample framebuffer, depth) and registers the one the engine renders into as the device's back buffer;
/// present resolves and scales onto the system framebuffer. False, with the reason logged, on failure.
bool CreateDisplayBuffersGLES(GfxDeviceGLES& device, const DisplayBufferRequestGLES& request);
/// The plan of the buffers made last.
DisplayBufferPlanGLES GetDisplayBufferPlanGLES();
/// The GL name of the framebuffer the engine renders into; 0 while there is none.
uint32_t GetDisplayRenderingFramebufferGLES();
/// Deletes the display's GL objects (before the device goes).
void DestroyDisplayFramebufferGLES();

/// Another display (an external screen, `handle` its screen's): its own buffers as PlanDisplayBuffersGLES plans them,
/// cleared to black, never the device's back buffer (the device forgets its bindings afterwards). Replaces the
/// display's earlier buffers; false, with the reason logged, on failure.
bool CreateOtherDisplayBuffersGLES(GfxDeviceGLES& device, uintptr_t handle, const DisplayBufferRequestGLES& request);
/// Deletes them (before the device goes); nothing for a display without buffers.
void DestroyOtherDisplayBuffersGLES(uintptr_t handle);
/// Its system framebuffer's GL name; 0 while there is none.
uint32_t GetOtherDisplayFramebufferGLES(uintptr_t handle);
/// Its present: resolves and scales its buffers onto its system framebuffer and hands the frame to the frame saver
/// as display `displayIndex`'s (display-D-frame-NNNNN.png). Main thread, the device's context current.
void PresentOtherDisplayGLES(uintptr_t handle, int displayIndex);
/// Run at every saved main present after the main display's frame (null: none): the shell presents its other
/// displays there. Main thread.
void SetOtherDisplaysPresentGLES(void (*present)());
int GetDisplayWidthGLES();
int GetDisplayHeightGLES();
/// The system framebuffer's GL name; 0 while there is none.
uint32_t GetDisplayFramebufferGLES();
/// Called at every presented frame once it is resolved (before it is scaled onto the screen); null: none. Main
/// thread.
void SetFrameResolvedCallbackGLES(void (*callback)());
/// Run at every presented frame after it was saved, with the system framebuffer's GL name and size: the desktop
/// shell draws it into its window there (null: none). Main thread, the device's context current.
void SetScreenPresentGLES(void (*present)(uint32_t framebuffer, int width, int height));
/// Asked at every present before the frame is saved: false skips it (frames rendered for layout only, an inactive
/// application). Null: every present counts. Main thread.
void SetPresentGateGLES(bool (*gate)());

class BlitProgramGLES;
/// The shell's own blit program (opaque; linear-to-sRGB conversion in the linear colour space), prepared on first
/// use; released by the device's destruction (installed as its shell hook).
BlitProgramGLES& GetShellBlitProgram();
void ReleaseShellBlitProgram();

/// Saves every present through the shell's frame saver (FrameSaver.h; the frame read with CaptureScreenshot,
/// RGBA32) into `folder`; an empty folder stops saving. Main thread.
void SetFrameSavingFolderGLES(const std::string& folder);
/// GetSavedFrameCount of the frame saver. Main thread.
int GetSavedFrameCountGLES();

/// Reads an 8-bit RGBA PNG (other PNG kinds are converted); false with `error` set on failure.
bool ReadPngRGBA8(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels, std::string* error);
