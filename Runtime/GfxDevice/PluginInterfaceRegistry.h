// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The registry through which native plug-ins find engine interfaces by 128-bit identifier, the two interfaces the
// graphics layer registers itself (graphics: renderer kind, device-event callbacks, event ids; profiler
// callbacks), the render-extension and shader-compiler-extension plug-in lists and the compiler extension
// configuration object. Everything is created on first use and lives until static clean-up.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/ShaderKeywordSet.h"

struct PluginInterfaceGUID
{
    uint64_t first;
    uint64_t second;
    bool operator<(const PluginInterfaceGUID& other) const
    {
        return first != other.first ? first < other.first : second < other.second;
    }
};

inline constexpr PluginInterfaceGUID kPluginGraphicsInterfaceGUID = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};
inline constexpr PluginInterfaceGUID kPluginProfilerCallbacksGUID = {0x572FDB38CE3C4B1Full, 0xA6071A9A7C4F52D8ull};

// The table plug-ins receive as the registry.
struct PluginInterfaces
{
    void* (*FindInterface)(const PluginInterfaceGUID* guid);
    void (*AddInterface)(const PluginInterfaceGUID* guid, void* ptr);
    void* (*FindInterfaceByWords)(uint64_t first, uint64_t second);
    void (*AddInterfaceByWords)(uint64_t first, uint64_t second, void* ptr);
};

using PluginDeviceEventCallback = void (*)(int eventType);

struct PluginGraphicsInterface
{
    int32_t (*QueryRendererKind)();
    void (*AddDeviceEventCallback)(PluginDeviceEventCallback callback);
    void (*RemoveDeviceEventCallback)(PluginDeviceEventCallback callback);
    int32_t (*ClaimEventIds)(int32_t count);
};

struct PluginProfilerCategoryDesc
{
    uint16_t id;
    uint16_t reserved;
    uint32_t colour;
    const char* name;
};
static_assert(sizeof(PluginProfilerCategoryDesc) == 16);

struct ProfilerMarker;
using PluginCategoryCallback = void (*)(const PluginProfilerCategoryDesc* desc, void* userData);
using PluginMarkerCallback = void (*)(const ProfilerMarker* marker, void* userData);
using PluginMarkerEventCallback = void (*)(const ProfilerMarker* marker, int eventType, void* userData);
using PluginFrameCallback = void (*)(void* userData);
using PluginThreadCallback = void (*)(const void* threadDesc, void* userData);

struct PluginProfilerCallbacksInterface
{
    int (*AddCategoryCreatedCallback)(PluginCategoryCallback callback, void* userData);
    int (*RemoveCategoryCreatedCallback)(PluginCategoryCallback callback, void* userData);
    int (*AddMarkerCreatedCallback)(PluginMarkerCallback callback, void* userData);
    int (*RemoveMarkerCreatedCallback)(PluginMarkerCallback callback, void* userData);
    int (*AddMarkerEventCallback)(const ProfilerMarker* marker, PluginMarkerEventCallback callback, void* userData);
    int (*RemoveMarkerEventCallback)(const ProfilerMarker* marker, PluginMarkerEventCallback callback, void* userData);
    int (*AddFrameCallback)(PluginFrameCallback callback, void* userData);
    int (*RemoveFrameCallback)(PluginFrameCallback callback, void* userData);
    int (*AddThreadCreatedCallback)(PluginThreadCallback callback, void* userData);
    int (*RemoveThreadCreatedCallback)(PluginThreadCallback callback, void* userData);
};

// What the profiler offers the plug-in callbacks; the engine has no profiler yet, so none is installed and every
// profiler callback function answers -1. A relay is bound to a stored {callback, user data} pair.
class IPluginProfilerHost
{
public:
    using CategoryRelay = void (*)(uint16_t category, void* pair);
    using MarkerRelay = void (*)(const ProfilerMarker* marker, void* pair);
    virtual ~IPluginProfilerHost() = default;
    /// Reports every existing category to the relay at once, and each new one later.
    virtual void AddCategoryRelay(CategoryRelay relay, void* pair) = 0;
    virtual void RemoveCategoryRelay(CategoryRelay relay, void* pair) = 0;
    virtual void AddMarkerRelay(MarkerRelay relay, void* pair) = 0;
    virtual void RemoveMarkerRelay(MarkerRelay relay, void* pair) = 0;
    virtual bool AddFrameCallback(PluginFrameCallback callback, void* userData) = 0;
    virtual bool RemoveFrameCallback(PluginFrameCallback callback, void* userData) = 0;
    virtual bool AddThreadCallback(PluginThreadCallback callback, void* userData) = 0;
    virtual bool RemoveThreadCallback(PluginThreadCallback callback, void* userData) = 0;
};
/// Installs the profiler (null removes it); main thread.
void SetPluginProfilerHost(IPluginProfilerHost* host);

/// The registry's table.
PluginInterfaces* GetPluginInterfaces();
/// The graphics interface table.
PluginGraphicsInterface* GetPluginGraphicsInterface();
/// The profiler callbacks table.
PluginProfilerCallbacksInterface* GetPluginProfilerCallbacksInterface();
/// Runs the deferred freeing of marker event records; called once per frame by the profiler's frame callback.
void ProcessPluginProfilerFrame();
/// Marker event records waiting to be freed (tests).
int GetPendingMarkerEventRecordCount();
/// Invokes every marker event callback registered for `marker` (the profiler's event path).
void InvokePluginMarkerEvent(const ProfilerMarker* marker, int eventType);

// Render extension plug-ins and shader compiler extension plug-ins.
struct RenderExtensionEntry
{
    void* plugin;
    void (*event)(int eventType, void* data);
    bool (*query)(int query, void* data);
};
void AddRenderExtension(const RenderExtensionEntry& entry);
void ClearRenderExtensions();
void NotifyRenderExtensions(int eventType, void* data);
/// Mode 0: no entry answers true; mode 1: some entry answers true; mode 2: asks all, false. Empty list: false.
bool QueryRenderExtensions(int query, int mode);

struct ShaderCompilerExtensionRecord
{
    void* plugin;
    void* entry;
    uint32_t programKindMask;
    uint32_t platformMask;
};
void AddShaderCompilerExtension(const ShaderCompilerExtensionRecord& record);
void ClearShaderCompilerExtensions();
bool ExtensionHandlesPlatform(uint32_t value);
bool ExtensionHandlesProgramKind(uint32_t value);

class IKorvaShaderCompilerExtPluginConfigure
{
public:
    virtual ~IKorvaShaderCompilerExtPluginConfigure() = default;
    virtual void MarkKeyword(const char* keyword) = 0;
    virtual void AddToFirstMask(uint32_t bits) = 0;
    virtual void AddToSecondMask(uint32_t bits) = 0;
};

class KorvaShaderCompilerExtPluginConfigure : public IKorvaShaderCompilerExtPluginConfigure
{
public:
    void MarkKeyword(const char* keyword) override;
    void AddToFirstMask(uint32_t bits) override { m_FirstMask |= bits; }
    void AddToSecondMask(uint32_t bits) override { m_SecondMask |= bits; }

    ShaderKeywordSet m_ReservedKeywords;
    uint32_t m_FirstMask = 0;
    uint32_t m_SecondMask = 0;
};
KorvaShaderCompilerExtPluginConfigure& GetShaderCompilerExtConfigure();
/// True when the set shares a keyword with the reserved keywords.
bool UsesReservedKeywords(const ShaderKeywordSet& keywords);
/// The shader keyword table's index of a name (creating it); installed by the shader code, -1 without.
using KeywordIndexResolver = int (*)(const char* keyword);
void SetKeywordIndexResolver(KeywordIndexResolver resolver);
