// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GLES/DesktopContextGLES.h"

#include <GLES3/gl3.h>

#include "Platform/iOS/DesktopSdl.h"
#include "Platform/iOS/DesktopWindow.h"
#include "Platform/iOS/GLES/ContextGLES.h"
#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
DesktopWindow* s_Window = nullptr;

void* CreateWindowContext(int apiVersion, void* shareWith)
{
    SDL_Window* window = s_Window->GetHandle();
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, apiVersion >= 3 ? 3 : 2);
    Sdl().SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    Sdl().SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareWith != nullptr ? 1 : 0);
    if (shareWith != nullptr && Sdl().SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(shareWith)) != 0)
    {
        KORVA_ERROR("SDL: cannot make the master context current to share it: %s", Sdl().SDL_GetError());
        return nullptr;
    }
    SDL_GLContext context = Sdl().SDL_GL_CreateContext(window);
    if (context == nullptr)
    {
        KORVA_ERROR("SDL: cannot create an OpenGL ES %d context on the window: %s", apiVersion, Sdl().SDL_GetError());
        return nullptr;
    }
    // The display link paces the frames; waiting for the display's refresh as well would halve a late frame's rate.
    Sdl().SDL_GL_SetSwapInterval(0);
    // The EGL and OpenGL ES driver stack SDL loaded for the context stays for the process's life.
    KeepLoadedModulesResident();
    return context;
}

bool MakeWindowContextCurrent(void* context)
{
    if (Sdl().SDL_GL_MakeCurrent(s_Window->GetHandle(), static_cast<SDL_GLContext>(context)) != 0)
    {
        KORVA_ERROR("SDL: cannot make the OpenGL ES context current: %s", Sdl().SDL_GetError());
        return false;
    }
    return true;
}

void DestroyWindowContext(void* context)
{
    Sdl().SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

// The frame from the system framebuffer onto the window's framebuffer 0, scaled to fit, the rest black. The
// bindings, scissor and clear colour the device may rely on are restored.
void PresentToWindow(uint32_t framebuffer, int width, int height)
{
    if (gGL == nullptr || s_Window == nullptr)
        return;
    GLESApi& api = *gGL;
    int drawableWidth = 0;
    int drawableHeight = 0;
    Sdl().SDL_GL_GetDrawableSize(s_Window->GetHandle(), &drawableWidth, &drawableHeight);
    if (drawableWidth <= 0 || drawableHeight <= 0)
        return;
    s_Window->SetScreenPixelSize(width, height);
    int rect[4];
    s_Window->GetContentRect(drawableWidth, drawableHeight, rect);
    GLint savedRead = 0;
    GLint savedDraw = 0;
    GLint scissor = 0;
    float clearColor[4] = {0, 0, 0, 0};
    api.gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    api.gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    api.gl.glGetIntegerv(GL_SCISSOR_TEST, &scissor);
    api.gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    if (scissor != 0)
        api.gl.glDisable(GL_SCISSOR_TEST);
    api.gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    api.gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    api.gl.glClear(GL_COLOR_BUFFER_BIT);
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // The system framebuffer's rows run bottom up like the window's.
    api.gl.glBlitFramebuffer(0, 0, width, height, rect[0], drawableHeight - rect[1] - rect[3], rect[0] + rect[2],
                             drawableHeight - rect[1], GL_COLOR_BUFFER_BIT, GL_LINEAR);
    Sdl().SDL_GL_SwapWindow(s_Window->GetHandle());
    api.gl.glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    if (scissor != 0)
        api.gl.glEnable(GL_SCISSOR_TEST);
    api.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<uint32_t>(savedRead));
    api.gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<uint32_t>(savedDraw));
}

const WindowContextHooksGLES kWindowHooks = {&CreateWindowContext, &MakeWindowContextCurrent, &DestroyWindowContext};
} // namespace

void InstallDesktopContextGLES(DesktopWindow* window)
{
    // Contexts still made on the previous window go first, while it is still known.
    SetWindowContextHooksGLES(nullptr);
    SetScreenPresentGLES(nullptr);
    s_Window = window;
    if (window == nullptr)
        return;
    SetWindowContextHooksGLES(&kWindowHooks);
    SetScreenPresentGLES(&PresentToWindow);
}
