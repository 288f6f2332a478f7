// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Hands the remote configuration document of a connect client to the readers of its top-level sections
// ("connect", "analytics", "prefs", ...). A text is parsed only when its hash differs from the last one applied;
// each registered section present in the root object gets its readers called (sections in byte order of their
// names), then the "updated" callbacks hear whether anything changed. The "request" callbacks run before each
// configuration request is built.
// Ownership: counted reference (1 at creation); sections stay until the registry dies.
// Threads: Apply on the handler's worker (readers and updated listeners run there, under the registry's lock);
// registration on the main thread takes the same lock, so a reader unregistered there is neither running nor called
// again once the call returns. The lock is recursive: a reader may unregister itself while it runs. The request
// callbacks are registered and run on the main thread alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CallbackArray.h"

namespace KorvaConnect
{
// The parsed document a section reader receives; see ConnectJson.h.
struct ConfigDocument;

class ConfigRegistry
{
public:
    /// (section name, document, fetched from server).
    using SectionCallbacks = CallbackArray<const char*, const ConfigDocument&, bool>;
    /// (fetched from server, changed, response code).
    using UpdatedCallbacks = CallbackArray<bool, bool, int32_t>;

    ConfigRegistry() = default;
    /// Use Release; public only for the allocator.
    ~ConfigRegistry();
    ConfigRegistry(const ConfigRegistry&) = delete;
    ConfigRegistry& operator=(const ConfigRegistry&) = delete;

    /// A reader of section `name` (the section is made on first use), or its removal; under the lock.
    void RegisterSection(const char* name, SectionCallbacks::FunctionWithUserDataType reader, void* userData);
    void UnregisterSection(const char* name, SectionCallbacks::FunctionWithUserDataType reader, void* userData);
    /// A listener of every application attempt, or its removal; under the lock.
    void RegisterUpdated(UpdatedCallbacks::FunctionWithUserDataType listener, void* userData);
    void UnregisterUpdated(UpdatedCallbacks::FunctionWithUserDataType listener, void* userData);
    /// The readers registered for `name`; 0 for a section never named.
    uint32_t GetSectionReaderCount(const char* name);
    CallbackArray<>& GetRequestCallbacks() { return m_RequestCallbacks; }

    /// Applies `text` when `parse` is set and its hash changed; always runs the updated callbacks. Returns
    /// whether the sections were applied (`changed`).
    bool Apply(const core::string& text, bool fetchedFromServer, bool parse, int32_t responseCode);
    /// Forgets the last hash, so the next text is applied even when equal.
    void ResetHash() { m_Hash[0] = m_Hash[1] = 0; }

    void AddRef() { m_RefCount.fetch_add(1); }
    /// Deletes the registry at zero.
    void Release();

private:
    /// The readers of `name`, made empty on first use; with the lock held.
    SectionCallbacks& SectionOf(const char* name);

    Mutex m_Lock;
    std::map<core::string, SectionCallbacks*> m_Sections;
    CallbackArray<> m_RequestCallbacks;
    UpdatedCallbacks m_UpdatedCallbacks;
    uint64_t m_Hash[2] = {0, 0};
    std::atomic<int32_t> m_RefCount{1};
};

/// A new registry (reference count 1).
ConfigRegistry* CreateConfigRegistry();
} // namespace KorvaConnect
