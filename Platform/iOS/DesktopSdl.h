// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// SDL2, loaded the first time the desktop shell opens a window: a player that never opens one (the headless runs,
// the checks) never maps the library nor what it loads (X11, Wayland, PulseAudio, ALSA, D-Bus, the sound codecs),
// several MiB of resident memory. The shell calls SDL only through the table below; its headers give the types.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <string>

// The SDL functions the shell calls.
#define KORVA_DESKTOP_SDL_FUNCTIONS(X)                                                                                           \
    X(SDL_CreateWindow)                                                                                                          \
    X(SDL_DestroyWindow)                                                                                                         \
    X(SDL_GL_CreateContext)                                                                                                      \
    X(SDL_GL_DeleteContext)                                                                                                      \
    X(SDL_GL_GetDrawableSize)                                                                                                    \
    X(SDL_GL_MakeCurrent)                                                                                                        \
    X(SDL_GL_SetAttribute)                                                                                                       \
    X(SDL_GL_SetSwapInterval)                                                                                                    \
    X(SDL_GL_SwapWindow)                                                                                                         \
    X(SDL_GameControllerClose)                                                                                                   \
    X(SDL_GameControllerGetAxis)                                                                                                 \
    X(SDL_GameControllerGetButton)                                                                                               \
    X(SDL_GameControllerGetJoystick)                                                                                             \
    X(SDL_GameControllerName)                                                                                                    \
    X(SDL_GameControllerOpen)                                                                                                    \
    X(SDL_GetCurrentVideoDriver)                                                                                                 \
    X(SDL_GetDisplayUsableBounds)                                                                                                \
    X(SDL_GetError)                                                                                                              \
    X(SDL_GetHint)                                                                                                               \
    X(SDL_GetWindowSize)                                                                                                         \
    X(SDL_InitSubSystem)                                                                                                         \
    X(SDL_JoystickInstanceID)                                                                                                    \
    X(SDL_PollEvent)                                                                                                             \
    X(SDL_QuitSubSystem)                                                                                                         \
    X(SDL_SetHint)                                                                                                               \
    X(SDL_Vulkan_CreateSurface)                                                                                                  \
    X(SDL_Vulkan_GetDrawableSize)                                                                                                \
    X(SDL_Vulkan_GetInstanceExtensions)

struct DesktopSdl
{
#define KORVA_DESKTOP_SDL_POINTER(name) decltype(&::name) name = nullptr;
    KORVA_DESKTOP_SDL_FUNCTIONS(KORVA_DESKTOP_SDL_POINTER)
#undef KORVA_DESKTOP_SDL_POINTER
};

/// Loads the library and its functions once (any thread); false, with `error` saying why, when it cannot.
bool LoadDesktopSdl(std::string& error);
/// The loaded functions; only after LoadDesktopSdl succeeded (a window was opened), else a fatal error.
const DesktopSdl& Sdl();
