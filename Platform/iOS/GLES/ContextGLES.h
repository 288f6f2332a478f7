// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shell's OpenGL ES contexts over EGL, in place of the iOS rendering contexts: a master context on Mesa's
// surfaceless platform (a 1x1 pbuffer on the default display where that platform is missing), a rendering
// context made on first use in the master's share group, and the launch-time API choice. Surfaceless contexts
// have no usable framebuffer 0; the display code makes the system framebuffer (DisplayGLES.h).
#pragma once

/// Creates (once) the EGL display and the master context for OpenGL ES `apiVersion` (2 or 3) and makes it
/// current on the calling thread; false (with an error naming the EGL call) on failure.
bool CreateMasterGraphicsContextGLES(int apiVersion);
/// Makes the rendering context current on the calling thread, creating it on first use; true.
bool MakeRenderingContextCurrentGLES();
/// Clears the calling thread's current context.
void ClearCurrentContextGLES();
/// The EGL context current on the calling thread, or null.
void* GetCurrentContextGLES();
/// Always succeeds and reports the context as not lost.
bool IsContextLostGLES(bool* lost);
/// Presents the frame: runs the present callback (frame saving), then waits until the frame presented before it
/// has been drawn (PresentPacingGLES). Render thread.
void PresentContextGLES();
/// The rendering API chosen at launch (2 ES 2, 3 ES 3); 3 until set.
int GetRenderingAPI();
void SetShellRenderingAPI(int api);
/// The device generation number, from the query the player installs; 0 without one.
int GetDeviceGeneration();
using DeviceGenerationQuery = int (*)();
/// Installs the device generation query (null removes it); main thread, at start-up.
void SetDeviceGenerationQuery(DeviceGenerationQuery query);

using PresentCallbackGLES = void (*)(void* userData);
/// Called at every present before the flush (null removes it).
void SetPresentCallbackGLES(PresentCallbackGLES callback, void* userData);

/// The contexts of a window (the desktop shell's, DesktopContextGLES.h) in place of the surfaceless ones: made,
/// made current (null clears) and destroyed through these. Installed before the master context is made.
struct WindowContextHooksGLES
{
    void* (*createContext)(int apiVersion, void* shareWith) = nullptr; // null on failure, the reason logged
    bool (*makeCurrent)(void* context) = nullptr;
    void (*destroyContext)(void* context) = nullptr;
};
/// Installs the window's hooks (null: the surfaceless contexts again); main thread, before graphics start.
void SetWindowContextHooksGLES(const WindowContextHooksGLES* hooks);

/// Installs the functions above as the OpenGL ES device's shell hooks.
void InstallGLESShellHooks();
/// Releases the contexts and the display (player shutdown); a later creation starts again.
void DestroyGraphicsContextsGLES();
