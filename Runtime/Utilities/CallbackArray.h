// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fixed-capacity, allocation-free list of plain function callbacks for one event signature.
#pragma once

#include <cstdint>

#include "Runtime/Logging/LogAssert.h"

inline constexpr uint32_t kMaxCallback = 128;

// Entries keep registration order. A callback may unregister itself or others while the array is
// being invoked: the entry is only cleared then, and the array is compacted once the invocation ends.
// Registering during an invocation appends an entry that the running invocation also reaches.
// A zeroed array is empty and valid, so static arrays need no constructor to run.
// No locking: one thread at a time per array.
template <typename... TArgs> class CallbackArray
{
public:
    using FunctionType = void (*)(TArgs...);
    using FunctionWithUserDataType = void (*)(void* userData, TArgs...);

    constexpr CallbackArray() = default;

    /// Adds `function`, or when it is null `functionWithUserData`; at 128 entries reports an error and adds nothing.
    void Register(FunctionType function, FunctionWithUserDataType functionWithUserData = nullptr, void* userData = nullptr)
    {
        if (m_Count == kMaxCallback)
        {
            KORVA_ERROR("Callback registration failed. Increase kMaxCallback.");
            return;
        }
        Entry& entry = m_Entries[m_Count++];
        if (function != nullptr)
        {
            entry.function = reinterpret_cast<GenericFunction>(function);
            entry.hasUserData = false;
        }
        else
        {
            entry.function = reinterpret_cast<GenericFunction>(functionWithUserData);
            entry.hasUserData = true;
        }
        entry.userData = userData;
    }

    /// Removes the first entry with this function and user data; no match does nothing.
    void Unregister(FunctionType function, void* userData = nullptr)
    {
        UnregisterGeneric(reinterpret_cast<GenericFunction>(function), userData);
    }
    void Unregister(FunctionWithUserDataType function, void* userData)
    {
        UnregisterGeneric(reinterpret_cast<GenericFunction>(function), userData);
    }

    /// True when an entry with this function and user data is registered.
    bool IsRegistered(FunctionType function, void* userData = nullptr) const
    {
        return Find(reinterpret_cast<GenericFunction>(function), userData) != kNotFound;
    }
    bool IsRegistered(FunctionWithUserDataType function, void* userData) const
    {
        return Find(reinterpret_cast<GenericFunction>(function), userData) != kNotFound;
    }

    uint32_t GetNumRegistered() const { return m_Count; }

    /// Calls every entry in registration order, user data first for entries registered with it.
    void Invoke(TArgs... args)
    {
        const CallbackArray* outer = m_Invoking;
        m_Invoking = this;
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            const Entry entry = m_Entries[i];
            if (entry.function == nullptr)
                continue;
            if (entry.hasUserData)
                reinterpret_cast<FunctionWithUserDataType>(entry.function)(entry.userData, args...);
            else
                reinterpret_cast<FunctionType>(entry.function)(args...);
        }
        m_Invoking = outer;
        // A nested invocation leaves compaction to the outermost one, whose walk it would disturb.
        if (outer == nullptr && m_NeedsCompaction)
            Compact();
    }

private:
    // Any function pointer converts to this type and back unchanged.
    using GenericFunction = void (*)();
    static constexpr uint32_t kNotFound = ~0u;

    struct Entry
    {
        GenericFunction function = nullptr;
        void* userData = nullptr;
        bool hasUserData = false;
    };

    uint32_t Find(GenericFunction function, void* userData) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            if (m_Entries[i].function == function && m_Entries[i].userData == userData)
                return i;
        }
        return kNotFound;
    }

    void UnregisterGeneric(GenericFunction function, void* userData)
    {
        const uint32_t index = function != nullptr ? Find(function, userData) : kNotFound;
        if (index == kNotFound)
            return;
        if (m_Invoking != nullptr)
        {
            m_Entries[index] = Entry();
            m_NeedsCompaction = true;
            return;
        }
        for (uint32_t i = index + 1; i < m_Count; ++i)
            m_Entries[i - 1] = m_Entries[i];
        m_Entries[--m_Count] = Entry();
    }

    void Compact()
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            if (m_Entries[i].function != nullptr)
                m_Entries[kept++] = m_Entries[i];
        }
        for (uint32_t i = kept; i < m_Count; ++i)
            m_Entries[i] = Entry();
        m_Count = kept;
        m_NeedsCompaction = false;
    }

    Entry m_Entries[kMaxCallback] = {};
    uint32_t m_Count = 0;
    const CallbackArray* m_Invoking = nullptr;
    bool m_NeedsCompaction = false;
};
