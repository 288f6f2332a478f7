// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Native plug-ins and the device: the engine's one list of loaded plug-ins with their device-event, render-event
// and general entries, and the sender of device events (initialise 0, shut down 1).
#pragma once

#include <cstdint>

enum GfxDeviceEventType : int
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

using PluginDeviceEventFunction = void (*)(void* deviceObject, int rendererKind, int eventType);
using PluginRenderEventFunction = void (*)(int eventID);
using PluginEntryFunction = int32_t (*)(void* pointer);

struct NativePluginRecord
{
    void* plugin;
    PluginDeviceEventFunction deviceEvent; // may be null
    PluginRenderEventFunction renderEvent; // may be null
    PluginEntryFunction entry = nullptr;   // may be null
};

/// Appends a loaded plug-in; main thread.
void AddNativePlugin(const NativePluginRecord& record);
/// Removes the plug-in with that handle; main thread.
void RemoveNativePlugin(void* plugin);
int GetNativePluginCount();
const NativePluginRecord* GetNativePlugin(int index);
/// Plug-in `index`'s general entry with `pointer`; 0 when the index is out of range or the entry is absent.
int32_t CallNativePluginEntry(int index, void* pointer);

/// Initialise records the renderer kind; then the engine's device-event callbacks, then every plug-in's entry
/// in list order (the list is re-read after each call, since a call may change it).
void SendGfxDeviceEventToPlugins(void* deviceObject, int rendererKind, int eventType);
/// The renderer kind of the last initialise event; 4 before any.
int GetPluginRendererKind();
/// Test support: back to 4.
void ResetPluginRendererKind();
