// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Application.h"

#include <cstring>
#include <initializer_list>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/KorvaLogWriter.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace KorvaEngine
{
// Carries engine notifications to delegates held in static slots and forwards process, display and
// cursor queries to engine bindings. An empty slot ends a notification at once; a filled one runs
// through InvokeDelegate, which raises a managed exception again for the caller. The question
// whether to quit differs: it asks each handler by itself and logs what a handler raises. The
// before-render walk also holds the monitor of its list while callbacks run. Display keeps an
// array and its main entry, which are replaced together.
VelmirDelegate* Application::s_LowMemoryHandler = nullptr;
VelmirDelegate* Application::s_LogHandlerMainThread = nullptr;
VelmirDelegate* Application::s_LogHandlerAnyThread = nullptr;
VelmirDelegate* Application::s_WantsToQuitHandlers = nullptr;
VelmirDelegate* Application::s_QuittingHandlers = nullptr;
// Null until GetList first makes the list, and again after Reset.
VelmirList* BeforeRenderCallbacks::s_OrderBlocks = nullptr;
VelmirArray* Display::s_Displays = nullptr;
Display* Display::s_MainDisplay = nullptr;
VelmirDelegate* Display::s_DisplaysUpdated = nullptr;

namespace
{
// Calls a delegate with the argument slots; its managed exception propagates.
VelmirObject* InvokeDelegate(VelmirDelegate* handler, std::initializer_list<void*> arguments)
{
    VelmirException* exception = nullptr;
    // Slots follow the runtime's invoke convention: a reference argument is the object pointer
    // itself, a value argument the address of the value. The list's storage lives until the call
    // ends.
    VelmirObject* result = VelmirDelegateInvoke(handler, const_cast<void**>(arguments.begin()), &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

// System.Threading.Monitor.Enter / Exit on `lock`.
void CallMonitor(const char* name, VelmirObject* lock)
{
    const VelmirClass* monitor = VelmirGetBaseClasses().monitor;
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(monitor, &iterator))
    {
        // Monitor.Enter also has an overload with a second parameter, which reports whether the
        // lock was taken. The parameter count picks the form that takes just the object.
        if (std::strcmp(VelmirMethodGetName(method), name) != 0 || VelmirMethodGetParamCount(method) != 1)
            continue;
        void* arguments[] = {lock};
        VelmirException* exception = nullptr;
        // Enter and Exit are static methods, hence the null instance.
        VelmirRuntimeInvoke(method, nullptr, arguments, &exception);
        if (exception != nullptr)
            VelmirRaiseException(exception);
        return;
    }
}

} // namespace

bool Application::get_isPlaying()
{
    static Binding<bool()> s_Binding("KorvaEngine.Application::get_isPlaying()");
    return s_Binding();
}

int32_t Application::get_platform()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.Application::get_platform()");
    return s_Binding();
}

VelmirString* Application::get_dataPath()
{
    static Binding<VelmirString*()> s_Binding("KorvaEngine.Application::get_dataPath()");
    return s_Binding();
}

void Application::OpenURL(VelmirString* url)
{
    static Binding<void(VelmirString*)> s_Binding("KorvaEngine.Application::OpenURL(System.String)");
    s_Binding(url);
}

void Application::set_targetFrameRate(int32_t value)
{
    static Binding<void(int32_t)> s_Binding("KorvaEngine.Application::set_targetFrameRate(System.Int32)");
    s_Binding(value);
}

void Application::CallLowMemory()
{
    // The slot is read once into a local, so the test and the call see the same delegate.
    if (VelmirDelegate* handler = s_LowMemoryHandler)
        InvokeDelegate(handler, {});
}

void Application::CallLogCallback(VelmirString* message, VelmirString* stackTrace, int32_t type, bool invokedOnMainThread)
{
    if (invokedOnMainThread)
        if (VelmirDelegate* handler = s_LogHandlerMainThread)
            InvokeDelegate(handler, {message, stackTrace, &type});
    // Reached for main-thread messages too, which therefore go to both handlers. If the first one
    // raises, this one is not called.
    if (VelmirDelegate* handler = s_LogHandlerAnyThread)
        InvokeDelegate(handler, {message, stackTrace, &type});
}

bool Application::Internal_ApplicationWantsToQuit()
{
    // The walk works on this one delegate, even if a handler changes the slot meanwhile.
    VelmirDelegate* handlers = s_WantsToQuitHandlers;
    const int count = VelmirDelegateGetInvocationCount(handlers);
    for (int i = 0; i < count; ++i)
    {
        // Entries are invoked one at a time because a multicast call returns just the last answer.
        // With answers true, false, true it would yield true; this loop stops at the second and
        // returns false.
        VelmirDelegate* entry = VelmirDelegateGetInvocationEntry(handlers, i);
        VelmirException* exception = nullptr;
        // Invoked directly, not through InvokeDelegate, so that the exception stays here to be
        // logged instead of ending the walk.
        VelmirObject* answer = VelmirDelegateInvoke(entry, nullptr, &exception);
        if (exception != nullptr)
        {
            DebugLog::LogException(exception);
            continue;
        }
        // The answer is a boxed bool. A null answer counts as consent, and the first false leaves
        // the remaining handlers unasked.
        if (answer != nullptr && !*static_cast<const bool*>(VelmirObjectUnbox(answer)))
            return false;
    }
    return true;
}

void Application::Internal_ApplicationQuit()
{
    // Here the handlers run as one multicast call, and an exception goes on to the caller.
    if (VelmirDelegate* handlers = s_QuittingHandlers)
        InvokeDelegate(handlers, {});
}

void Application::InvokeOnBeforeRender()
{
    BeforeRenderCallbacks::Invoke();
}

void Application::Reset()
{
    s_LowMemoryHandler = nullptr;
    s_LogHandlerMainThread = nullptr;
    s_LogHandlerAnyThread = nullptr;
    s_WantsToQuitHandlers = nullptr;
    s_QuittingHandlers = nullptr;
}

VelmirList* BeforeRenderCallbacks::GetList()
{
    if (s_OrderBlocks == nullptr)
    {
        // The element type comes from the core class table, which must be filled before the first
        // call.
        const VelmirType* block = VelmirClassGetType(GetCoreModuleClasses().beforeRenderOrderBlock);
        s_OrderBlocks = VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {block}));
    }
    return s_OrderBlocks;
}

void BeforeRenderCallbacks::Invoke()
{
    // Kept in a local so that Enter and Exit act on the same object, even if a callback leads to
    // Reset and the static changes.
    VelmirList* list = GetList();
    // Taken before the try block: if Enter itself raises, Exit must not run for a lock that is not
    // held.
    CallMonitor("Enter", list);
    try
    {
        // A callback may add blocks: the count is read again at every step.
        for (int32_t i = 0; i < list->_size; ++i)
        {
            // Fetched anew at each step, because adding a block can make the list move its items.
            // The pointer is not used again once the callback has started.
            const auto* block = static_cast<const BeforeRenderOrderBlock*>(VelmirListAddressAt(list, i));
            if (block->callback != nullptr)
                InvokeDelegate(block->callback, {});
        }
    }
    catch (...)
    {
        // The lock is released on this path and on the normal one below; leaving it out here would
        // keep the monitor held after a raising callback.
        CallMonitor("Exit", list);
        throw;
    }
    CallMonitor("Exit", list);
}

void BeforeRenderCallbacks::Reset()
{
    s_OrderBlocks = nullptr;
}

void ClassLibraryInitializer::Init()
{
    KorvaLogWriter::Install();
}

void BootConfigData::Construct(void* nativeHandle)
{
    if (nativeHandle == nullptr)
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), kBootConfigNullMessage);
    // Reached only with a non-null address, since the raise above leaves the method.
    m_BootConfigPtr = nativeHandle;
}

BootConfigData* BootConfigData::WrapBootConfigData(void* nativeHandle)
{
    auto* data = static_cast<BootConfigData*>(VelmirObjectNew(GetCoreModuleClasses().bootConfigData));
    data->Construct(nativeHandle);
    return data;
}

Display* Display::New(void* handle)
{
    auto* display = static_cast<Display*>(VelmirObjectNew(GetCoreModuleClasses().display));
    display->Construct(handle);
    return display;
}

int32_t Display::get_renderingWidth()
{
    static Binding<void(void*, int32_t*, int32_t*)> s_Binding(
        "KorvaEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    // The binding reports both extents at once, so each getter receives the pair and drops the
    // half it does not need.
    int32_t width = 0, height = 0;
    s_Binding(m_DisplayHandle, &width, &height);
    return width;
}

int32_t Display::get_renderingHeight()
{
    static Binding<void(void*, int32_t*, int32_t*)> s_Binding(
        "KorvaEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    int32_t width = 0, height = 0;
    s_Binding(m_DisplayHandle, &width, &height);
    return height;
}

int32_t Display::get_systemWidth()
{
    // The system extents come from a different binding than the rendering extents above; the two
    // pairs need not be equal.
    static Binding<void(void*, int32_t*, int32_t*)> s_Binding(
        "KorvaEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    int32_t width = 0, height = 0;
    s_Binding(m_DisplayHandle, &width, &height);
    return width;
}

int32_t Display::get_systemHeight()
{
    static Binding<void(void*, int32_t*, int32_t*)> s_Binding(
        "KorvaEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    int32_t width = 0, height = 0;
    s_Binding(m_DisplayHandle, &width, &height);
    return height;
}

Vector3 Display::RelativeMouseAt(Vector3 inputMouseCoordinates)
{
    static Binding<int32_t(int32_t, int32_t, int32_t*, int32_t*)> s_Binding(
        "KorvaEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)");
    // Example: an input of (100.9, -0.5, 3) is asked as (100, 0). The input z plays no part, and
    // the z of the result carries the display index.
    int32_t relativeX = 0, relativeY = 0;
    // Conversion to int truncates toward zero.
    const int32_t display = s_Binding(static_cast<int32_t>(inputMouseCoordinates.x),
                                      static_cast<int32_t>(inputMouseCoordinates.y), &relativeX, &relativeY);
    return Vector3(static_cast<float>(relativeX), static_cast<float>(relativeY), static_cast<float>(display));
}

void Display::RecreateDisplayList(VelmirArray* nativeDisplays)
{
    if (nativeDisplays == nullptr)
        VelmirRaiseNullReferenceException();
    const uintptr_t count = VelmirArrayGetLength(nativeDisplays);
    if (count == 0)
        return;
    // The new array is filled before the statics change, so an exception part-way leaves the old
    // list and main display in place.
    VelmirArray* displays = VelmirArrayNew(GetCoreModuleClasses().display, count);
    for (uintptr_t i = 0; i < count; ++i)
    {
        // The source elements are bare native addresses, while the target elements are references
        // to new managed displays.
        void* handle = *static_cast<void**>(VelmirArrayAddressAt(nativeDisplays, sizeof(void*), i));
        *static_cast<Display**>(VelmirArrayAddressAt(displays, sizeof(Display*), i)) = New(handle);
    }
    s_Displays = displays;
    // Index 0 exists because an empty input returned above. The main display is the same object as
    // the first array entry, not a copy.
    s_MainDisplay = *static_cast<Display**>(VelmirArrayAddressAt(displays, sizeof(Display*), 0));
}

void Display::FireDisplaysUpdated()
{
    // RecreateDisplayList does not call this, so handlers hear of a new list only through this
    // separate notification.
    if (VelmirDelegate* handler = s_DisplaysUpdated)
        InvokeDelegate(handler, {});
}

void Display::Reset()
{
    s_DisplaysUpdated = nullptr;
    // Allocates managed objects, so the display class must be registered by now. Array entry 0 and
    // the main display end up as one object, as after RecreateDisplayList.
    s_Displays = VelmirArrayNew(GetCoreModuleClasses().display, 1);
    s_MainDisplay = New(nullptr);
    *static_cast<Display**>(VelmirArrayAddressAt(s_Displays, sizeof(Display*), 0)) = s_MainDisplay;
}

int32_t Cursor::get_lockState()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.Cursor::get_lockState()");
    return s_Binding();
}
} // namespace KorvaEngine
