// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the OpenGL ES device asks of the application shell: the master context, making the rendering context
// current, presenting, context loss and the launch-time API choice. The shell installs its implementation
// (Platform/iOS ContextGLES.cpp, over EGL) before the device is created; without one creation fails cleanly.
#pragma once

struct GLESShellHooks
{
    /// Creates the master context for OpenGL ES `apiVersion` (2 or 3) and makes it current; false on failure.
    bool (*createMasterContext)(int apiVersion) = nullptr;
    /// Makes the rendering context current on the calling thread (made on first use); true.
    bool (*makeRenderingContextCurrent)() = nullptr;
    void (*clearCurrentContext)() = nullptr;
    /// The native context current on the calling thread, or null.
    void* (*getCurrentContext)() = nullptr;
    /// Success, with `lost` telling whether the context was lost.
    bool (*isContextLost)(bool* lost) = nullptr;
    void (*presentContext)() = nullptr;
    /// The rendering API chosen at launch (2 ES 2, 3 ES 3, 4 Metal).
    int (*getRenderingAPI)() = nullptr;
    int (*getDeviceGeneration)() = nullptr;
    /// Releases the shell's own blit program (device destruction).
    void (*releaseShellBlitProgram)() = nullptr;
};

void SetGLESShellHooks(const GLESShellHooks& hooks);
const GLESShellHooks& GetGLESShellHooks();
