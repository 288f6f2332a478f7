// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "Runtime/GfxDevice/GfxDevicePlugins.h"
#include "Runtime/Profiler/ProfilerCategory.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Registry: filled during start-up and read afterwards; the mutex only guards plug-ins that add late.
struct Registry
{
    // Taken on every lookup and every addition. It guards the map alone: once FindInterface
    // returns, the caller uses the pointer without the lock.
    std::mutex mutex;
    // The pointers are borrowed. Nothing here deletes or removes an entry, so a registered object
    // must stay valid for as long as plug-ins can look it up.
    std::map<PluginInterfaceGUID, void*> interfaces;
};

Registry& GetRegistry()
{
    static Registry s_Registry;
    return s_Registry;
}

// Null is the answer both for a null guid and for an unknown one, so a caller can't tell the two
// apart. An interface that was registered with a null pointer looks the same too.
void* FindInterface(const PluginInterfaceGUID* guid)
{
    if (guid == nullptr)
        return nullptr;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.interfaces.find(*guid);
    return it != registry.interfaces.end() ? it->second : nullptr;
}

// A second addition under the same guid is dropped without a sign to the caller, and lookups go on
// returning the first pointer.
void AddInterface(const PluginInterfaceGUID* guid, void* ptr)
{
    if (guid == nullptr)
        return;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.interfaces.emplace(*guid, ptr); // the first registration stays
}

void* FindInterfaceByWords(uint64_t first, uint64_t second)
{
    const PluginInterfaceGUID guid{first, second};
    return FindInterface(&guid);
}

// The guid can be a local because AddInterface copies it into the map as the key.
void AddInterfaceByWords(uint64_t first, uint64_t second, void* ptr)
{
    const PluginInterfaceGUID guid{first, second};
    AddInterface(&guid, ptr);
}

std::atomic<int32_t> s_EventIdCounter{9};

int32_t QueryRendererKind()
{
    return GetPluginRendererKind();
}
void AddDeviceEventCallback(PluginDeviceEventCallback callback)
{
    EngineCallbacks::Get().gfxDeviceEvent.Register(callback);
}
void RemoveDeviceEventCallback(PluginDeviceEventCallback callback)
{
    EngineCallbacks::Get().gfxDeviceEvent.Unregister(callback);
}
// Returns the counter's value after the addition, not before it: with the counter at 9, a claim of
// 3 returns 12 and a following claim of 2 returns 14. The single atomic addition keeps concurrent
// claims from reading the same starting value.
int32_t ClaimEventIds(int32_t count)
{
    return s_EventIdCounter.fetch_add(count) + count;
}

// Profiler callbacks.
constexpr size_t kMaxCreatedCallbacks = 4;

// Type-erased callback with its user data, used for both category and marker callbacks. The pair
// doesn't record which kind it holds, so it must only be handed to the relay that casts back to
// the matching function type. The host is given its address, which therefore has to stay fixed
// while the relay is registered.
struct CallbackPair
{
    void* callback;
    void* userData;
};

// One registered marker event callback. While registered, a record is reachable both from
// eventRegistrations and from its marker's chain. After removal it is held by one of the free
// lists until ProcessPluginProfilerFrame deletes it.
struct MarkerEventRecord
{
    PluginMarkerEventCallback callback;
    void* userData;
    MarkerEventRecord* next;
};

// State behind the profiler callback table. Each lock covers the containers declared after it, up
// to the next lock, and no function here takes two of them itself, so there is no lock order to
// keep.
struct ProfilerCallbacks
{
    // At static clean-up: the records still registered and those waiting for their frame go with the object.
    ~ProfilerCallbacks()
    {
        // Records are deleted through the registrations only. The chains point to the same
        // records, so deleting through them as well would free each one twice.
        for (const auto& registration : eventRegistrations)
            delete registration.second;
        for (std::vector<MarkerEventRecord*>& list : freeLists)
            for (MarkerEventRecord* record : list)
                delete record;
    }

    std::mutex categoryLock;
    // Held by unique_ptr so that a pair keeps its address when the vector grows or an earlier
    // element is erased; the host holds that raw address.
    std::vector<std::unique_ptr<CallbackPair>> categoryCallbacks;
    std::mutex markerLock;
    std::vector<std::unique_ptr<CallbackPair>> markerCallbacks;
    std::mutex eventLock;
    // Owns the registered records. The order isn't registration order once something has been
    // removed, because a removal moves the last element into the gap.
    std::vector<std::pair<const ProfilerMarker*, MarkerEventRecord*>> eventRegistrations;
    std::map<const ProfilerMarker*, MarkerEventRecord*> chains; // the marker's chain of event callbacks
    std::mutex freeLock;
    // Removed records go into the list at currentFreeList; the other list holds those that the
    // next effective frame call deletes.
    std::vector<MarkerEventRecord*> freeLists[2];
    int currentFreeList = 0;
};

ProfilerCallbacks& GetProfilerCallbacks()
{
    static ProfilerCallbacks s_Callbacks;
    return s_Callbacks;
}

std::atomic<IPluginProfilerHost*> s_ProfilerHost{nullptr};

// Runs when the host reports a category: turns the pair back into the plug-in's callback and calls
// it. The descriptor lives on this stack frame, so a plug-in that needs it after the call has to
// copy it.
void CategoryRelay(uint16_t category, void* pairPointer)
{
    const CallbackPair* pair = static_cast<const CallbackPair*>(pairPointer);
    const PluginProfilerCategoryDesc desc{category, 0, GetProfilerCategoryColorValue(category),
                                          GetProfilerCategoryName(category)};
    reinterpret_cast<PluginCategoryCallback>(pair->callback)(&desc, pair->userData);
}

void MarkerRelay(const ProfilerMarker* marker, void* pairPointer)
{
    const CallbackPair* pair = static_cast<const CallbackPair*>(pairPointer);
    reinterpret_cast<PluginMarkerCallback>(pair->callback)(marker, pair->userData);
}

// Stores the pair and then hands its address to the host with the relay. Returns -1 without a host
// or when four pairs are already stored, so a fifth addition fails until one is removed. The same
// callback and user data may be added twice and then take two places.
int AddCategoryCreatedCallback(PluginCategoryCallback callback, void* userData)
{
    IPluginProfilerHost* host = s_ProfilerHost.load();
    ProfilerCallbacks& callbacks = GetProfilerCallbacks();
    CallbackPair* pair;
    {
        std::lock_guard<std::mutex> lock(callbacks.categoryLock);
        if (host == nullptr || callbacks.categoryCallbacks.size() >= kMaxCreatedCallbacks)
            return -1;
        callbacks.categoryCallbacks.push_back(
            std::make_unique<CallbackPair>(CallbackPair{reinterpret_cast<void*>(callback), userData}));
        pair = callbacks.categoryCallbacks.back().get();
    }
    // Called after the lock is released, because the host reports existing categories at once: a
    // callback that adds or removes category callbacks from inside that report would otherwise
    // block on categoryLock.
    host->AddCategoryRelay(CategoryRelay, pair);
    return 0;
}

// Removes the first pair whose callback and user data both match exactly. A null userData matches
// only a null one here, unlike in RemoveMarkerEventCallback.
int RemoveCategoryCreatedCallback(PluginCategoryCallback callback, void* userData)
{
    IPluginProfilerHost* host = s_ProfilerHost.load();
    if (host == nullptr)
        return -1;
    ProfilerCallbacks& callbacks = GetProfilerCallbacks();
    // Keeps the pair alive after it leaves the vector. It is freed when the function returns,
    // after the host has been told to drop the relay that uses its address.
    std::unique_ptr<CallbackPair> removed;
    {
        std::lock_guard<std::mutex> lock(callbacks.categoryLock);
        for (auto it = callbacks.categoryCallbacks.begin(); it != callbacks.categoryCallbacks.end(); ++it)
        {
            if ((*it)->callback == reinterpret_cast<void*>(callback) && (*it)->userData == userData)
            {
                removed = std::move(*it);
                callbacks.categoryCallbacks.erase(it);
                break;
            }
        }
    }
    if (removed != nullptr)
        host->RemoveCategoryRelay(CategoryRelay, removed.get());
    return 0; // an absent pair is not an error
}

// Same steps as for categories, with its own lock and its own limit of four pairs.
int AddMarkerCreatedCallback(PluginMarkerCallback callback, void* userData)
{
    IPluginProfilerHost* host = s_ProfilerHost.load();
    ProfilerCallbacks& callbacks = GetProfilerCallbacks();
    CallbackPair* pair;
    {
        std::lock_guard<std::mutex> lock(callbacks.markerLock);
        if (host == nullptr || callbacks.markerCallbacks.size() >= kMaxCreatedCallbacks)
            return -1;
        callbacks.markerCallbacks.push_back(
            std::make_unique<CallbackPair>(CallbackPair{reinterpret_cast<void*>(callback), userData}));
        pair = callbacks.markerCallbacks.back().get();
    }
    host->AddMarkerRelay(MarkerRelay, pair);
    return 0;
}

int RemoveMarkerCreatedCallback(PluginMarkerCallback callback, void* userData)
{
    IPluginProfilerHost* host = s_ProfilerHost.load();
    if (host == nullptr)
        return -1;
    ProfilerCallbacks& callbacks = GetProfilerCallbacks();
    // Outlives the RemoveMarkerRelay call, so the address passed to the host is still valid there.
    std::unique_ptr<CallbackPair> removed;
    {
        std::lock_guard<std::mutex> lock(callbacks.markerLock);
        for (auto it = callbacks.markerCallbacks.begin(); it != callbacks.markerCallbacks.end(); ++it)
        {
            if ((*it)->callback == reinterpret_cast<void*>(callback) && (*it)->userData == userData)
            {
                removed = std::move(*it);
                callbacks.markerCallbacks.erase(it);
                break;
            }
        }
    }
    if (removed != nullptr)
        host->RemoveMarkerRelay(MarkerRelay, removed.get());
    return 0;
}

// Puts a new record at the head of the marker's chain, so the latest registration is called first:
// after adding A and then B, an event calls B, then A. There is no limit on the number and no
// check for duplicates.
int AddMarkerEventCallback(const ProfilerMarker* marker, PluginMarkerEventCallback callback, void* userData)
{
    if (s_ProfilerHost.load() == nullptr)
        return -1;
    ProfilerCallbacks& callbacks = GetProfilerCallbacks();
    MarkerEventRecord* record = new MarkerEventRecord{callback, userData, nullptr};
    std::lock_guard<std::mutex> lock(callbacks.eventLock);
    callbacks.eventRegistrations.emplace_back(marker, record);
    // Indexing creates a null head for a marker seen for the first time, which makes the first
    // record's next null and ends the chain.
    MarkerEventRecord*& head = callbacks.chains[marker];
    record->next = head;
    head = record;
    return 0;
}

// A null marker matches every marker and a null userData matches any user data. With a marker
// given, at most one registration is removed; with a null marker, all matching ones are. Returns
// -1 when nothing matched, whereas the category and marker-created removals return 0.
int RemoveMarkerEventCallback(const ProfilerMarker* marker, PluginMarkerEventCallback callback, void* userData)
{
    if (s_ProfilerHost.load() == nullptr)
        return -1;
    ProfilerCallbacks& callbacks = GetProfilerCallbacks();
    std::vector<std::pair<const ProfilerMarker*, MarkerEventRecord*>> taken;
    {
        std::lock_guard<std::mutex> lock(callbacks.eventLock);
        auto& registrations = callbacks.eventRegistrations;
        for (size_t i = 0; i < registrations.size();)
        {
            MarkerEventRecord* record = registrations[i].second;
            const bool matches = (marker == nullptr || registrations[i].first == marker) && record->callback == callback &&
                                 (userData == nullptr || record->userData == userData);
            if (!matches)
            {
                ++i;
                continue;
            }
            taken.push_back(registrations[i]);
            // The index isn't advanced, since the element moved in hasn't been tested yet:
            // removing A from A, B, C leaves C, B, and C is looked at next.
            registrations[i] = registrations.back(); // replaced by the last one
            registrations.pop_back();
            if (marker != nullptr)
                break;
        }
        if (taken.empty())
            return -1;
        for (const auto& [chainMarker, record] : taken)
        {
            // Walks by the address of the link, so removing the head and removing a later record
            // are the same assignment. The map entry stays even when its chain becomes empty.
            MarkerEventRecord** link = &callbacks.chains[chainMarker];
            while (*link != nullptr && *link != record)
                link = &(*link)->next;
            if (*link == record)
                *link = record->next;
        }
    }
    // The records are out of both containers by now, so no new event can reach them. They are
    // queued rather than deleted, and eventLock has already been released.
    std::lock_guard<std::mutex> freeLock(callbacks.freeLock);
    for (const auto& registration : taken)
        callbacks.freeLists[callbacks.currentFreeList].push_back(registration.second);
    return 0;
}

// Frame and thread callbacks go straight to the host, with no pair or relay kept here. The host's
// true becomes 0; its false, or no host, becomes -1.
int AddFrameCallback(PluginFrameCallback callback, void* userData)
{
    IPluginProfilerHost* host = s_ProfilerHost.load();
    return host != nullptr && host->AddFrameCallback(callback, userData) ? 0 : -1;
}

int RemoveFrameCallback(PluginFrameCallback callback, void* userData)
{
    IPluginProfilerHost* host = s_ProfilerHost.load();
    return host != nullptr && host->RemoveFrameCallback(callback, userData) ? 0 : -1;
}

int AddThreadCreatedCallback(PluginThreadCallback callback, void* userData)
{
    IPluginProfilerHost* host = s_ProfilerHost.load();
    return host != nullptr && host->AddThreadCallback(callback, userData) ? 0 : -1;
}

int RemoveThreadCreatedCallback(PluginThreadCallback callback, void* userData)
{
    IPluginProfilerHost* host = s_ProfilerHost.load();
    return host != nullptr && host->RemoveThreadCallback(callback, userData) ? 0 : -1;
}

PluginInterfaces s_PluginInterfaces = {FindInterface, AddInterface, FindInterfaceByWords, AddInterfaceByWords};
PluginGraphicsInterface s_GraphicsInterface = {QueryRendererKind, AddDeviceEventCallback, RemoveDeviceEventCallback,
                                               ClaimEventIds};
// Filled by position, so the order must follow the struct in the header. An add function and its
// remove function have the same signature, and swapping them would still compile.
PluginProfilerCallbacksInterface s_ProfilerInterface = {
    AddCategoryCreatedCallback, RemoveCategoryCreatedCallback, AddMarkerCreatedCallback, RemoveMarkerCreatedCallback,
    AddMarkerEventCallback,     RemoveMarkerEventCallback,     AddFrameCallback,         RemoveFrameCallback,
    AddThreadCreatedCallback,   RemoveThreadCreatedCallback,
};

// The graphics and profiler interfaces are registered with the registry when it is first used.
void RegisterBuiltinInterfaces()
{
    // Runs before GetPluginInterfaces hands out the table. As the first registration stays, a
    // plug-in can't replace these two interfaces by adding its own under the same guid.
    static std::once_flag s_Once;
    std::call_once(s_Once,
                   []
                   {
                       AddInterface(&kPluginProfilerCallbacksGUID, &s_ProfilerInterface);
                       AddInterface(&kPluginGraphicsInterfaceGUID, &s_GraphicsInterface);
                   });
}

// No lock guards this list or the shader compiler list below, so callers must not change one while
// another thread uses it.
std::vector<RenderExtensionEntry>& RenderExtensions()
{
    static std::vector<RenderExtensionEntry> s_Entries;
    return s_Entries;
}

std::vector<ShaderCompilerExtensionRecord>& ShaderCompilerExtensions()
{
    static std::vector<ShaderCompilerExtensionRecord> s_Records;
    return s_Records;
}

// Null until SetKeywordIndexResolver is called; until then MarkKeyword has no effect.
std::atomic<KeywordIndexResolver> s_KeywordIndexResolver{nullptr};
} // namespace

// Changes the pointer only. Stored pairs and event records are kept, and relays added to a former
// host aren't moved to the new one. It doesn't wait for calls that have already loaded the old
// pointer.
void SetPluginProfilerHost(IPluginProfilerHost* host)
{
    s_ProfilerHost.store(host);
}

PluginInterfaces* GetPluginInterfaces()
{
    RegisterBuiltinInterfaces();
    return &s_PluginInterfaces;
}

PluginGraphicsInterface* GetPluginGraphicsInterface()
{
    return &s_GraphicsInterface;
}
PluginProfilerCallbacksInterface* GetPluginProfilerCallbacksInterface()
{
    return &s_ProfilerInterface;
}

// Deletes the list that isn't current, then makes it the current one. A record queued in list 0
// survives the next call, which empties list 1 and switches to it, and is deleted by the call
// after that. With both lists empty nothing switches.
void ProcessPluginProfilerFrame()
{
    ProfilerCallbacks& callbacks = GetProfilerCallbacks();
    std::lock_guard<std::mutex> lock(callbacks.freeLock);
    if (callbacks.freeLists[0].empty() && callbacks.freeLists[1].empty())
        return;
    // A record waits at least one further frame after it was unlinked: a profiler thread may still call it.
    const int other = 1 - callbacks.currentFreeList;
    for (MarkerEventRecord* record : callbacks.freeLists[other])
        delete record;
    callbacks.freeLists[other].clear();
    callbacks.currentFreeList = other;
}

int GetPendingMarkerEventRecordCount()
{
    ProfilerCallbacks& callbacks = GetProfilerCallbacks();
    std::lock_guard<std::mutex> lock(callbacks.freeLock);
    return static_cast<int>(callbacks.freeLists[0].size() + callbacks.freeLists[1].size());
}

// Callbacks run with eventLock held, so they must not add or remove marker event callbacks: the
// mutex isn't recursive. The lookup uses find so that markers without callbacks don't gain map
// entries.
void InvokePluginMarkerEvent(const ProfilerMarker* marker, int eventType)
{
    ProfilerCallbacks& callbacks = GetProfilerCallbacks();
    std::lock_guard<std::mutex> lock(callbacks.eventLock);
    auto it = callbacks.chains.find(marker);
    for (MarkerEventRecord* record = it != callbacks.chains.end() ? it->second : nullptr; record != nullptr;
         record = record->next)
        record->callback(marker, eventType, record->userData);
}

void AddRenderExtension(const RenderExtensionEntry& entry)
{
    RenderExtensions().push_back(entry);
}
void ClearRenderExtensions()
{
    RenderExtensions().clear();
}

// Iterates over the live list, so an event function must not add or clear render extensions during
// the call.
void NotifyRenderExtensions(int eventType, void* data)
{
    for (const RenderExtensionEntry& entry : RenderExtensions())
    {
        if (entry.event != nullptr)
            entry.event(eventType, data);
    }
}

// Mode 1 stops at the first true answer, so later entries aren't asked; the other modes ask every
// entry that has a query function.
bool QueryRenderExtensions(int query, int mode)
{
    const std::vector<RenderExtensionEntry>& entries = RenderExtensions();
    // Needed for mode 0, which would otherwise answer true for an empty list because no entry said
    // yes.
    if (entries.empty())
        return false;
    bool any = false;
    for (const RenderExtensionEntry& entry : entries)
    {
        // An entry without a query function counts as answering false, so in mode 0 a list made up
        // only of such entries gives true.
        const bool answer = entry.query != nullptr && entry.query(query, nullptr);
        any = any || answer;
        if (mode == 1 && answer)
            return true;
    }
    if (mode == 0)
        return !any;
    return false;
}

void AddShaderCompilerExtension(const ShaderCompilerExtensionRecord& record)
{
    ShaderCompilerExtensions().push_back(record);
}
void ClearShaderCompilerExtensions()
{
    ShaderCompilerExtensions().clear();
}

// True as soon as one record has the bit set. The value is taken modulo 32 to keep the shift
// within the mask's width, so 35 tests bit 3, the same bit as 3 does.
bool ExtensionHandlesPlatform(uint32_t value)
{
    for (const ShaderCompilerExtensionRecord& record : ShaderCompilerExtensions())
    {
        if ((record.platformMask & (1u << (value % 32))) != 0)
            return true;
    }
    return false;
}

bool ExtensionHandlesProgramKind(uint32_t value)
{
    for (const ShaderCompilerExtensionRecord& record : ShaderCompilerExtensions())
    {
        if ((record.programKindMask & (1u << (value % 32))) != 0)
            return true;
    }
    return false;
}

// Adds the keyword's index to the reserved set that UsesReservedKeywords compares against.
// Keywords marked before a resolver is installed are dropped, not kept for later.
void KorvaShaderCompilerExtPluginConfigure::MarkKeyword(const char* keyword)
{
    KeywordIndexResolver resolver = s_KeywordIndexResolver.load();
    if (keyword == nullptr || resolver == nullptr)
        return;
    const int index = resolver(keyword);
    // Rejects the resolver's -1 as well as indices beyond the set's capacity.
    if (index >= 0 && index < ShaderKeywordSet::kMaxKeywords)
        m_ReservedKeywords.Enable(index);
}

KorvaShaderCompilerExtPluginConfigure& GetShaderCompilerExtConfigure()
{
    static KorvaShaderCompilerExtPluginConfigure s_Configure;
    return s_Configure;
}

bool UsesReservedKeywords(const ShaderKeywordSet& keywords)
{
    return keywords.Intersects(GetShaderCompilerExtConfigure().m_ReservedKeywords);
}

void SetKeywordIndexResolver(KeywordIndexResolver resolver)
{
    s_KeywordIndexResolver.store(resolver);
}
