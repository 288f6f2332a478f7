// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DesktopSdl.h"

#include <dlfcn.h>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Loads SDL2 at run time and fills a table of function pointers, so the program does not link
// against it. The first call to either public function does the loading, and its result, success
// or failure, is kept for the life of the process. LoadDesktopSdl reports a failure to its caller,
// while Sdl treats it as fatal.
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

struct LoadedSdl
{
    DesktopSdl functions;
    std::string error; // empty once every function was found
};

LoadedSdl Load()
{
    LoadedSdl loaded;
    // Never closed: SDL keeps threads and atexit handlers of its own while the process runs.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* reason = dlerror();
        loaded.error = std::string("cannot load ") + kLibraryName + ": " + (reason != nullptr ? reason : "unknown error");
        return loaded;
    }
// Keeps only the first missing name as the error, though the remaining functions are still looked
// up.
#define KORVA_DESKTOP_SDL_RESOLVE(name)                                                                                          \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                          \
    if (loaded.functions.name == nullptr && loaded.error.empty())                                                                \
        loaded.error = std::string(kLibraryName) + " has no " #name;
    KORVA_DESKTOP_SDL_FUNCTIONS(KORVA_DESKTOP_SDL_RESOLVE)
#undef KORVA_DESKTOP_SDL_RESOLVE
    return loaded;
}

const LoadedSdl& TheSdl()
{
    // C++ initialises a local static once even when threads race here, and a failed load is not
    // tried again.
    static const LoadedSdl loaded = Load();
    return loaded;
}
} // namespace

bool LoadDesktopSdl(std::string& error)
{
    const LoadedSdl& loaded = TheSdl();
    if (loaded.error.empty())
        return true;
    error = loaded.error;
    return false;
}

const DesktopSdl& Sdl()
{
    const LoadedSdl& loaded = TheSdl();
    if (!loaded.error.empty())
        KORVA_FATAL("SDL is needed but %s", loaded.error.c_str());
    return loaded.functions;
}
