// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/GfxDevicePlugins.h"

#include <atomic>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Keeps one list of native plug-ins and carries device events, render events and direct callbacks
// to plug-in code. Device events reach the engine callbacks first and then the list; render events
// reach only the list, each call bracketed by the real device's BeforePluginCallback and
// AfterPluginCallback. The list is a plain vector without a lock, while the renderer kind is
// atomic. The GfxDevice methods that take a callback call just that pointer and don't consult the
// list.
std::vector<NativePluginRecord>& Plugins()
{
    static std::vector<NativePluginRecord> s_Plugins;
    return s_Plugins;
}
std::atomic<int> s_PluginRendererKind{kGfxRendererNull};
} // namespace

void AddNativePlugin(const NativePluginRecord& record)
{
    Plugins().push_back(record);
}

void RemoveNativePlugin(void* plugin)
{
    std::vector<NativePluginRecord>& plugins = Plugins();
    for (size_t i = 0; i < plugins.size(); ++i)
    {
        if (plugins[i].plugin == plugin)
        {
            // Only the first match is removed, so a handle added twice needs two removals. Later
            // records move down by one, which changes the index of each.
            plugins.erase(plugins.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

int GetNativePluginCount()
{
    return static_cast<int>(Plugins().size());
}

const NativePluginRecord* GetNativePlugin(int index)
{
    if (index < 0 || index >= GetNativePluginCount())
        return nullptr;
    // The pointer leads into the vector itself: adding or removing a plug-in can leave it
    // dangling, so fetch it again instead of keeping it.
    return &Plugins()[static_cast<size_t>(index)];
}

int32_t CallNativePluginEntry(int index, void* pointer)
{
    const NativePluginRecord* plugin = GetNativePlugin(index);
    return plugin != nullptr && plugin->entry != nullptr ? plugin->entry(pointer) : 0;
}

void SendGfxDeviceEventToPlugins(void* deviceObject, int rendererKind, int eventType)
{
    // Stored before any callback runs, so one that calls GetPluginRendererKind during initialise
    // already sees the new kind. Other events, shutdown included, leave the stored kind alone.
    if (eventType == kGfxDeviceEventInitialize)
        s_PluginRendererKind.store(rendererKind, std::memory_order_release);
    EngineCallbacks::Get().gfxDeviceEvent.Invoke(eventType);
    for (int i = 0; i < GetNativePluginCount(); ++i)
    {
        const PluginDeviceEventFunction entry = Plugins()[static_cast<size_t>(i)].deviceEvent;
        if (entry != nullptr)
            entry(deviceObject, rendererKind, eventType);
    }
}

int GetPluginRendererKind()
{
    return s_PluginRendererKind.load(std::memory_order_acquire);
}
void ResetPluginRendererKind()
{
    s_PluginRendererKind.store(kGfxRendererNull, std::memory_order_release);
}

void GfxDevice::IssuePluginEventAndData(GfxPluginRenderEventAndDataFunction callback, int eventID, void* data)
{
    if (callback != nullptr)
        callback(eventID, data);
}

void GfxDevice::IssuePluginEvent(GfxPluginRenderEventFunction callback, int eventID)
{
    if (callback != nullptr)
        callback(eventID);
}

void GfxDevice::IssuePluginCustomBlit(GfxPluginCustomBlitFunction callback, const GfxPluginCustomBlitParams& params)
{
    if (callback == nullptr)
        return;
    // The plug-in gets its own copy: it may write into the record, the caller's stays as recorded.
    GfxPluginCustomBlitParams record = params;
    BeforePluginCallback();
    callback(record.command, &record);
    AfterPluginCallback();
}

void GfxDevice::IssueRenderEventToPlugins(int eventID)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& real = GetRealGfxDevice();
    for (int i = 0; i < GetNativePluginCount(); ++i)
    {
        const PluginRenderEventFunction entry = Plugins()[static_cast<size_t>(i)].renderEvent;
        if (entry == nullptr)
            continue;
        real.BeforePluginCallback();
        entry(eventID);
        real.AfterPluginCallback();
    }
}

void GfxDevice::IssuePluginCallback(GfxPluginCallbackFunction callback, void* userData)
{
    // The two hooks run even for a null callback, unlike in IssuePluginCustomBlit, which returns
    // before them.
    BeforePluginCallback();
    if (callback != nullptr)
        callback(userData);
    AfterPluginCallback();
}
