// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Application (process facts and switches through bindings, and the managed ends of the engine's
// process notifications), KorvaEngine.BeforeRenderCallbacks, KorvaEngine.ClassLibraryInitializer,
// KorvaEngine.BootConfigData, KorvaEngine.Display and KorvaEngine.Cursor. The engine calls the notification
// methods by name on the main thread; nothing in the engine API fills the handler slots, so each notification
// ends without calling script code unless a handler was placed there.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirDelegate;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
class Application
{
public:
    static bool get_isPlaying();
    /// The platform value: 8 on this platform.
    static int32_t get_platform();
    static VelmirString* get_dataPath();
    static void OpenURL(VelmirString* url);
    static void set_targetFrameRate(int32_t value);
    /// Always false: there is no editor.
    static bool get_isEditor() { return false; }

    static void CallLowMemory();
    /// The main-thread handler only when `invokedOnMainThread`, then the any-thread handler.
    static void CallLogCallback(VelmirString* message, VelmirString* stackTrace, int32_t type, bool invokedOnMainThread);
    /// True unless a handler answers false; a raising handler is logged and the walk goes on.
    static bool Internal_ApplicationWantsToQuit();
    static void Internal_ApplicationQuit();
    static void InvokeOnBeforeRender();

    // The handler slots (static fields of the managed class; C++ globals so the collector sees them).
    static VelmirDelegate* s_LowMemoryHandler;     // LowMemoryCallback
    static VelmirDelegate* s_LogHandlerMainThread; // LogCallback
    static VelmirDelegate* s_LogHandlerAnyThread;  // LogCallback
    static VelmirDelegate* s_WantsToQuitHandlers;  // WantsToQuitCallback (multicast, returns bool)
    static VelmirDelegate* s_QuittingHandlers;     // System.Action (multicast)

    /// Empties the slots; the loader calls it when the assembly is opened again.
    static void Reset();
};

// One entry of the before-render list.
struct BeforeRenderOrderBlock
{
    int32_t order;
    VelmirDelegate* callback; // System.Action; may be null
};
static_assert(sizeof(BeforeRenderOrderBlock) == 16);

class BeforeRenderCallbacks
{
public:
    /// Under the list's lock: each block's callback in order, the count read again at every step. The lock is
    /// released also when a callback raises (the exception then propagates).
    static void Invoke();
    /// The list (List<OrderBlock>), made by the static constructor; it is its own lock.
    static VelmirList* GetList();

    static VelmirList* s_OrderBlocks;
    static void Reset();
};

class ClassLibraryInitializer
{
public:
    /// Installs the managed console writer that reaches the engine log.
    static void Init();
};

struct BootConfigData : VelmirObject
{
    void* m_BootConfigPtr;

    /// ArgumentException for a zero address.
    void Construct(void* nativeHandle);
    static BootConfigData* WrapBootConfigData(void* nativeHandle);
};
VELMIR_ASSERT_OFFSET(BootConfigData, m_BootConfigPtr, 16)

/// The message of the exception a zero boot-configuration address raises.
inline constexpr char kBootConfigNullMessage[] = "The boot configuration address is zero";

struct Display : VelmirObject
{
    void* m_DisplayHandle; // 0: the placeholder display

    void Construct() { m_DisplayHandle = nullptr; }
    void Construct(void* handle) { m_DisplayHandle = handle; }
    static Display* New(void* handle);

    int32_t get_renderingWidth();
    int32_t get_renderingHeight();
    int32_t get_systemWidth();
    int32_t get_systemHeight();
    /// (relative x, relative y, display index) for a screen point, its coordinates truncated toward zero.
    static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);
    /// Null raises NullReferenceException; an empty array keeps the list; else display i over handle i.
    static void RecreateDisplayList(VelmirArray* nativeDisplays);
    static void FireDisplaysUpdated();
    static VelmirArray* get_displays() { return s_Displays; }
    static Display* get_main() { return s_MainDisplay; }

    static VelmirArray* s_Displays; // Display[]
    static Display* s_MainDisplay;
    static VelmirDelegate* s_DisplaysUpdated; // DisplaysUpdatedDelegate
    /// The static constructor: one placeholder display (handle 0), which is the main display.
    static void Reset();
};
VELMIR_ASSERT_OFFSET(Display, m_DisplayHandle, 16)

class Cursor
{
public:
    /// The lock-state value of the screen manager.
    static int32_t get_lockState();
};
} // namespace KorvaEngine
