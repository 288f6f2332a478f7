// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GLES/ContextGLES.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Platform/iOS/GLES/PresentPacingGLES.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESShell.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// EGL, loaded when the first context is made (or found when the desktop window's library has loaded it): a player
// that draws nothing (no graphics, the null device) never maps it nor the GL dispatch library it loads.
#define KORVA_EGL_FUNCTIONS(X)                                                                                                   \
    X(eglBindAPI)                                                                                                                \
    X(eglChooseConfig)                                                                                                           \
    X(eglCreateContext)                                                                                                          \
    X(eglCreatePbufferSurface)                                                                                                   \
    X(eglDestroyContext)                                                                                                         \
    X(eglDestroySurface)                                                                                                         \
    X(eglGetCurrentContext)                                                                                                      \
    X(eglGetDisplay)                                                                                                             \
    X(eglGetError)                                                                                                               \
    X(eglGetProcAddress)                                                                                                         \
    X(eglInitialize)                                                                                                             \
    X(eglMakeCurrent)                                                                                                            \
    X(eglQueryString)                                                                                                            \
    X(eglReleaseThread)                                                                                                          \
    X(eglTerminate)

// The pointer types are taken from the EGL headers through decltype, which needs no EGL symbol at
// link time. A name added to the list above gains both its pointer here and its lookup in
// ResolveEgl.
struct EglFunctions
{
#define KORVA_EGL_POINTER(name) decltype(&::name) name = nullptr;
    KORVA_EGL_FUNCTIONS(KORVA_EGL_POINTER)
#undef KORVA_EGL_POINTER
};

constexpr const char* kEglLibraryName = "libEGL.so.1";

// The functions of an opened library, or none when one is missing.
bool ResolveEgl(void* library, EglFunctions& functions)
{
    bool complete = true;
// `#name` turns the list entry into the symbol name for dlsym. The walk goes on after a miss and
// still writes the pointers it finds, so the table counts only when the result is true.
#define KORVA_EGL_RESOLVE(name)                                                                                                  \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                                 \
    complete = complete && functions.name != nullptr;
    KORVA_EGL_FUNCTIONS(KORVA_EGL_RESOLVE)
#undef KORVA_EGL_RESOLVE
    return complete;
}

EglFunctions s_Egl;
// Turns true once, after s_Egl is filled, and never goes back, because the library is not closed.
std::atomic<bool> s_EglLoaded{false};
std::mutex s_EglMutex;

// Loads the library (never closed, as a device's driver stays) unless `onlyIfPresent` and it is not in the process.
// Global, as a linked library is: the OpenGL ES loader finds eglGetProcAddress among the process's symbols.
bool LoadEgl(bool onlyIfPresent)
{
    // The acquire pairs with the release store below: a thread that reads true here also sees the
    // filled table, without taking the mutex.
    if (s_EglLoaded.load(std::memory_order_acquire))
        return true;
    std::lock_guard<std::mutex> lock(s_EglMutex);
    // Another thread may have finished loading while this one waited. The mutex already orders its
    // writes, so a relaxed read is enough.
    if (s_EglLoaded.load(std::memory_order_relaxed))
        return true;
    // With RTLD_NOLOAD, dlopen returns null for a library that is not in the process instead of
    // loading it. For GetCurrentContextGLES that is an ordinary answer, so it is not logged.
    void* library = dlopen(kEglLibraryName, RTLD_NOW | RTLD_GLOBAL | (onlyIfPresent ? RTLD_NOLOAD : 0));
    if (library == nullptr)
    {
        if (!onlyIfPresent)
        {
            const char* reason = dlerror();
            KORVA_ERROR("EGL: cannot load %s: %s", kEglLibraryName, reason != nullptr ? reason : "unknown error");
        }
        return false;
    }
    // On failure s_EglLoaded stays false, so a later call tries again and nobody may use the
    // partly filled table.
    if (!ResolveEgl(library, s_Egl))
    {
        KORVA_ERROR("EGL: %s lacks a function the shell calls", kEglLibraryName);
        return false;
    }
    s_EglLoaded.store(true, std::memory_order_release);
    return true;
}

// Only after LoadEgl succeeded.
const EglFunctions& Egl()
{
    return s_Egl;
}

// The display made through EGL itself, with its two contexts, guarded by s_Mutex. The master comes
// first; the rendering context is made from the master's configuration and version and shares its
// objects. `display` is set only after LoadEgl succeeded, so a value other than EGL_NO_DISPLAY
// also means that Egl() may be used.
struct ContextState
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLSurface pbuffer = EGL_NO_SURFACE; // only on the default-display fallback
    EGLContext master = EGL_NO_CONTEXT;
    EGLContext rendering = EGL_NO_CONTEXT;
    int apiVersion = 0;
    // Set once eglInitialize succeeded. A change of API version replaces the contexts but keeps
    // the display, so this stays true until DestroyGraphicsContextsGLES.
    bool initialized = false;
    bool surfaceless = false;
};

// Held by the callers of the functions named Locked. It is not recursive, so those must not call
// the public functions that take it. Where both mutexes are needed, this one is taken before
// s_EglMutex.
std::mutex s_Mutex;
ContextState s_State;
// Only handed out through the shell hook; the contexts go by the version passed to
// CreateMasterGraphicsContextGLES.
int s_RenderingAPI = 3;
DeviceGenerationQuery s_DeviceGenerationQuery = nullptr;
PresentCallbackGLES s_PresentCallback = nullptr;
// The window's contexts, when a window took the place of the surfaceless display.
bool s_HasWindowHooks = false;
WindowContextHooksGLES s_WindowHooks;
void* s_WindowMaster = nullptr;
void* s_WindowRendering = nullptr;
// Has a meaning only while s_WindowMaster is set; destroying the contexts leaves the old number
// here.
int s_WindowApiVersion = 0;
// The render thread's presents; its fences go with the contexts.
PresentPacingGLES s_PresentPacing;

// Must run while s_WindowHooks still holds the hooks that made the contexts. The calling thread
// lets go of its context before either is destroyed. Contexts that were never made are skipped, so
// a second call destroys nothing twice.
void DestroyWindowContextsLocked()
{
    s_PresentPacing.Forget();
    s_WindowHooks.makeCurrent(nullptr);
    if (s_WindowRendering != nullptr)
        s_WindowHooks.destroyContext(s_WindowRendering);
    if (s_WindowMaster != nullptr)
        s_WindowHooks.destroyContext(s_WindowMaster);
    s_WindowMaster = s_WindowRendering = nullptr;
}

// With a version 3 master, a call for 2 destroys both contexts and makes a version 2 master; the
// rendering context follows at the next MakeWindowRenderingCurrentLocked. A call for 3 only makes
// the existing master current again.
bool CreateWindowMasterLocked(int apiVersion)
{
    if (s_WindowMaster != nullptr && s_WindowApiVersion != apiVersion)
        DestroyWindowContextsLocked();
    if (s_WindowMaster == nullptr)
    {
        s_WindowMaster = s_WindowHooks.createContext(apiVersion, nullptr);
        if (s_WindowMaster == nullptr)
            return false;
        s_WindowApiVersion = apiVersion;
    }
    return s_WindowHooks.makeCurrent(s_WindowMaster);
}

// Makes the rendering context at the first call, since it needs the master to share with and the
// master's version. False while there is no master.
bool MakeWindowRenderingCurrentLocked()
{
    if (s_WindowMaster == nullptr)
        return false;
    if (s_WindowRendering == nullptr)
    {
        s_WindowRendering = s_WindowHooks.createContext(s_WindowApiVersion, s_WindowMaster);
        if (s_WindowRendering == nullptr)
            return false;
    }
    return s_WindowHooks.makeCurrent(s_WindowRendering);
}
void* s_PresentUserData = nullptr;

bool HasClientExtension(const char* name)
{
    // Without a display, the query asks for the client extensions, those that can be used before a
    // display exists. An EGL that has none to report returns null, and OpenDisplay then takes the
    // default display.
    const char* list = Egl().eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(name);
    // Matches whole names only: looking for `EGL_A` in `EGL_AB EGL_A`, the first hit is followed
    // by `B` and is passed over, and the second ends the list and counts. The test for the list's
    // start comes first, so found[-1] is not read before the string.
    for (const char* found = std::strstr(list, name); found != nullptr; found = std::strstr(found + 1, name))
        if ((found == list || found[-1] == ' ') && (found[length] == ' ' || found[length] == '\0'))
            return true;
    return false;
}

// Keeps the EGL driver's modules loaded for the life of the process, as a device's driver stays. eglTerminate
// would unload them, and what the driver keeps in its own globals once it compiled a shader would then read as
// leaks to the process's leak check.
void KeepDriverModulesLoaded()
{
    std::vector<std::string> names;
    // The callback is a plain C function pointer, so the lambda captures nothing and gets the
    // vector through `data`. Each name is copied into a string, and returning 0 keeps the walk
    // going.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int
        {
            const char* name = info->dlpi_name;
            if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libgallium") != nullptr))
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            return 0;
        },
        &names);
    // Opened again outside the iteration: the handles are never closed, and no-delete keeps them past eglTerminate.
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool OpenDisplay(ContextState& state)
{
    if (HasClientExtension("EGL_MESA_platform_surfaceless") && HasClientExtension("EGL_EXT_platform_base"))
    {
        // An extension's function has to be asked for through eglGetProcAddress; it is not among
        // those ResolveEgl looks up, whose absence would fail the whole load.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(Egl().eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr)
            state.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    // Decided before the fallback below, so it tells which way the display was found.
    // MakeCurrentLocked uses it to see whether a pbuffer is needed.
    state.surfaceless = state.display != EGL_NO_DISPLAY;
    if (!state.surfaceless)
        state.display = Egl().eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (state.display == EGL_NO_DISPLAY)
    {
        KORVA_ERROR("EGL: no display available");
        return false;
    }
    if (Egl().eglInitialize(state.display, nullptr, nullptr) != EGL_TRUE)
    {
        KORVA_ERROR("EGL: eglInitialize failed (0x%x)", Egl().eglGetError());
        // Without this, DestroyGraphicsContextsGLES would take the display for an open one.
        state.display = EGL_NO_DISPLAY;
        return false;
    }
    // After eglInitialize, which loads the driver; before it the walk could miss the driver's
    // modules.
    KeepDriverModulesLoaded();
    state.initialized = true;
    return true;
}

// Opens the display on first use only. When a later step fails the display stays open, and the
// next attempt goes on from there.
bool CreateMasterLocked(ContextState& state, int apiVersion)
{
    if (!state.initialized && !OpenDisplay(state))
        return false;
    if (Egl().eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE)
    {
        KORVA_ERROR("EGL: Egl().eglBindAPI(EGL_OPENGL_ES_API) failed (0x%x)", Egl().eglGetError());
        return false;
    }
    // Has to agree with the major version in the context attributes below: 2 gives the ES2 bit and
    // version 2.0, 3 gives the ES3 bit and version 3.0.
    const EGLint renderable = apiVersion >= 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                       renderable,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_NONE};
    EGLint configCount = 0;
    // eglChooseConfig also succeeds when nothing matches and then reports a count of 0, so both
    // are tested. The sizes asked for are minimums.
    if (Egl().eglChooseConfig(state.display, configAttributes, &state.config, 1, &configCount) != EGL_TRUE || configCount == 0)
    {
        KORVA_ERROR("EGL: no RGBA8 depth 24 stencil 8 configuration for OpenGL ES %d", apiVersion);
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, apiVersion >= 3 ? 3 : 2, EGL_CONTEXT_MINOR_VERSION, 0,
                                        EGL_NONE};
    state.master = Egl().eglCreateContext(state.display, state.config, EGL_NO_CONTEXT, contextAttributes);
    if (state.master == EGL_NO_CONTEXT)
    {
        KORVA_ERROR("EGL: eglCreateContext failed (0x%x)", Egl().eglGetError());
        return false;
    }
    state.apiVersion = apiVersion;
    return true;
}

// Passing EGL_NO_CONTEXT releases the thread's context and needs no surface. The pbuffer is made
// at the first context that needs one and is then shared by master and rendering context.
bool MakeCurrentLocked(ContextState& state, EGLContext context)
{
    EGLSurface surface = EGL_NO_SURFACE;
    if (context != EGL_NO_CONTEXT && !state.surfaceless)
    {
        // The default display needs a surface to make a context current: a 1x1 pbuffer serves.
        if (state.pbuffer == EGL_NO_SURFACE)
        {
            const EGLint attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            state.pbuffer = Egl().eglCreatePbufferSurface(state.display, state.config, attributes);
        }
        surface = state.pbuffer;
    }
    if (Egl().eglMakeCurrent(state.display, surface, surface, context) != EGL_TRUE)
    {
        KORVA_ERROR("EGL: eglMakeCurrent failed (0x%x)", Egl().eglGetError());
        return false;
    }
    return true;
}
} // namespace

// Makes the master if needed and leaves it current on the calling thread. A repeated call with the
// same version makes no new context, while another version replaces both.
bool CreateMasterGraphicsContextGLES(int apiVersion)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // Also for the window's contexts, which its own library makes: the OpenGL ES loader asks EGL for extensions.
    if (!LoadEgl(false))
        return false;
    if (s_HasWindowHooks)
        return CreateWindowMasterLocked(apiVersion);
    if (s_State.master != EGL_NO_CONTEXT && s_State.apiVersion != apiVersion)
    {
        // Another API version was asked for: start over with a new master.
        s_PresentPacing.Forget();
        // EGL only marks a context for deletion while it is current on a thread, so it is released
        // before it is destroyed.
        Egl().eglMakeCurrent(s_State.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (s_State.rendering != EGL_NO_CONTEXT)
            Egl().eglDestroyContext(s_State.display, s_State.rendering);
        Egl().eglDestroyContext(s_State.display, s_State.master);
        s_State.master = s_State.rendering = EGL_NO_CONTEXT;
    }
    // The display is still initialised after a version change, so only the configuration and the
    // context are made anew.
    if (s_State.master == EGL_NO_CONTEXT && !CreateMasterLocked(s_State, apiVersion))
        return false;
    return MakeCurrentLocked(s_State, s_State.master);
}

bool MakeRenderingContextCurrentGLES()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_HasWindowHooks)
        return MakeWindowRenderingCurrentLocked();
    if (s_State.master == EGL_NO_CONTEXT)
        return false;
    if (s_State.rendering == EGL_NO_CONTEXT)
    {
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, s_State.apiVersion >= 3 ? 3 : 2, EGL_CONTEXT_MINOR_VERSION, 0,
                                     EGL_NONE};
        // Passing the master shares textures, buffers and programs between the two contexts.
        // Framebuffer and vertex array objects are not shared in OpenGL ES and belong to the
        // context that made them.
        s_State.rendering = Egl().eglCreateContext(s_State.display, s_State.config, s_State.master, attributes);
        if (s_State.rendering == EGL_NO_CONTEXT)
        {
            KORVA_ERROR("EGL: eglCreateContext (rendering) failed (0x%x)", Egl().eglGetError());
            return false;
        }
    }
    // One thread at a time: the previous owner has released it (ClearCurrentContextGLES) before this call.
    return MakeCurrentLocked(s_State, s_State.rendering);
}

void ClearCurrentContextGLES()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_HasWindowHooks)
    {
        s_WindowHooks.makeCurrent(nullptr);
        return;
    }
    // The check also covers a call before any context was made, when the EGL functions may not be
    // loaded.
    if (s_State.display != EGL_NO_DISPLAY)
        Egl().eglMakeCurrent(s_State.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Asks EGL itself and not the state above, so it also sees a context made by other code. It does
// not take s_Mutex.
void* GetCurrentContextGLES()
{
    // Without the library in the process no context can be current.
    if (!LoadEgl(true))
        return nullptr;
    EGLContext context = Egl().eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

// Answers that the query worked and that the context is not lost, without asking EGL; `lost` may
// be null.
bool IsContextLostGLES(bool* lost)
{
    if (lost != nullptr)
        *lost = false;
    return true;
}

// The callback runs before the pacing is told of the present. s_Mutex is not held here, so the
// callback may call the functions of this file that take it.
void PresentContextGLES()
{
    if (s_PresentCallback != nullptr)
        s_PresentCallback(s_PresentUserData);
    if (gGL != nullptr)
        s_PresentPacing.Presented(*gGL);
}

int GetRenderingAPI()
{
    return s_RenderingAPI;
}
void SetShellRenderingAPI(int api)
{
    s_RenderingAPI = api;
}
// 0 until a query is installed.
int GetDeviceGeneration()
{
    return s_DeviceGenerationQuery != nullptr ? s_DeviceGenerationQuery() : 0;
}
void SetDeviceGenerationQuery(DeviceGenerationQuery query)
{
    s_DeviceGenerationQuery = query;
}

void SetPresentCallbackGLES(PresentCallbackGLES callback, void* userData)
{
    s_PresentCallback = callback;
    s_PresentUserData = userData;
}

// Only hands over function pointers: no library is loaded and no context made until one of them is
// called.
void InstallGLESShellHooks()
{
    GLESShellHooks hooks;
    hooks.createMasterContext = CreateMasterGraphicsContextGLES;
    hooks.makeRenderingContextCurrent = MakeRenderingContextCurrentGLES;
    hooks.clearCurrentContext = ClearCurrentContextGLES;
    hooks.getCurrentContext = GetCurrentContextGLES;
    hooks.isContextLost = IsContextLostGLES;
    hooks.presentContext = PresentContextGLES;
    hooks.getRenderingAPI = GetRenderingAPI;
    hooks.getDeviceGeneration = GetDeviceGeneration;
    hooks.releaseShellBlitProgram = ReleaseShellBlitProgram;
    SetGLESShellHooks(hooks);
}

void SetWindowContextHooksGLES(const WindowContextHooksGLES* hooks)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // The old contexts are destroyed through the old hooks, so this comes before the hooks are
    // replaced.
    if (s_HasWindowHooks)
        DestroyWindowContextsLocked();
    s_HasWindowHooks = hooks != nullptr;
    // The hooks are copied, so the caller's struct need not outlive the call. Null brings back the
    // contexts made through EGL here.
    s_WindowHooks = hooks != nullptr ? *hooks : WindowContextHooksGLES{};
}

// Any other thread must have released its context by now, since only the calling thread's is
// cleared here. Contexts and pbuffer go before the display they belong to. With nothing open the
// call does nothing.
void DestroyGraphicsContextsGLES()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_HasWindowHooks)
    {
        DestroyWindowContextsLocked();
        return;
    }
    if (s_State.display == EGL_NO_DISPLAY)
        return;
    s_PresentPacing.Forget();
    Egl().eglMakeCurrent(s_State.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (s_State.rendering != EGL_NO_CONTEXT)
        Egl().eglDestroyContext(s_State.display, s_State.rendering);
    if (s_State.master != EGL_NO_CONTEXT)
        Egl().eglDestroyContext(s_State.display, s_State.master);
    if (s_State.pbuffer != EGL_NO_SURFACE)
        Egl().eglDestroySurface(s_State.display, s_State.pbuffer);
    Egl().eglTerminate(s_State.display);
    Egl().eglReleaseThread();
    // Clears `initialized` too, so the next CreateMasterGraphicsContextGLES opens the display
    // again; the loaded EGL functions stay.
    s_State = ContextState{};
}
