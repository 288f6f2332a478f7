// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The display of the OpenGL ES shell, in its least form: surfaceless contexts have no usable framebuffer 0, so the
// shell makes a system framebuffer (an RGBA8 colour and a depth 24 stencil 8 render buffer) of the screen size
// and hands it to the device as its back buffer. Frames can be saved as PNG at every present. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GfxDeviceGLES;

/// Makes the system framebuffer of the given size and registers it as the device's back buffer; false on failure.
bool CreateDisplayFramebufferGLES(GfxDeviceGLES& device, int width, int height);
/// Deletes the system framebuffer's GL objects (before the device goes).
void DestroyDisplayFramebufferGLES();
int GetDisplayWidthGLES();
int GetDisplayHeightGLES();

class BlitProgramGLES;
/// The shell's own blit program (opaque; linear-to-sRGB conversion in the linear colour space), prepared on first
/// use; released by the device's destruction (installed as its shell hook).
BlitProgramGLES& GetShellBlitProgram();
void ReleaseShellBlitProgram();

/// At every present: read the frame (CaptureScreenshot, RGBA32), flip its rows and write
/// `folder`/frame-NNNNN.png; the folder is created. A write failure is logged once and frames go on.
/// An empty folder stops saving.
void SetFrameSavingFolderGLES(const std::string& folder);
/// Frames written so far.
int GetSavedFrameCountGLES();

/// 8-bit RGBA PNG of `width` x `height` pixels, rows top first; false with `error` set on failure.
bool WritePngRGBA8(const std::string& path, int width, int height, const uint8_t* pixels, std::string* error);
/// Reads an 8-bit RGBA PNG (other PNG kinds are converted); false with `error` set on failure.
bool ReadPngRGBA8(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels, std::string* error);
