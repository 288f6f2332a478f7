// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Intrusive reference count for objects handed between threads. The creator holds the first
// reference; the last Release destroys the object on whichever thread that happens.
#pragma once

#include <atomic>

#include "Runtime/Allocator/MemoryMacros.h"

// Destroys the object and frees it under the label it was allocated with.
struct SharedObjectDeleteReleaseOp
{
    template <typename T> static void Release(T* object, MemLabelId label)
    {
        object->~T();
        FreeMemoryNoexcept(static_cast<void*>(object), label);
    }
};

template <typename T, bool ThreadSafe, typename ReleaseOp = SharedObjectDeleteReleaseOp> class SharedObject
{
public:
    explicit SharedObject(MemLabelId label) : m_Label(label) {}
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    // First virtual slot: a hook no type of this system overrides with behaviour.
    virtual void OnSharedObjectHook() {}
    virtual ~SharedObject() = default;

    /// Adds `count` references at once (a batch of holders counted together).
    void AddRef(int count = 1) const
    {
        if constexpr (ThreadSafe)
            m_RefCount.fetch_add(count, std::memory_order_relaxed);
        else
            m_RefCount.store(m_RefCount.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    }

    void Release() const
    {
        int before;
        if constexpr (ThreadSafe)
        {
            before = m_RefCount.fetch_sub(1, std::memory_order_release);
            // The acquire that pairs with every earlier release decrement, as an acquire load of the count itself
            // rather than a standalone fence, which ThreadSanitizer cannot see.
            if (before == 1)
                (void)m_RefCount.load(std::memory_order_acquire);
        }
        else
        {
            before = m_RefCount.load(std::memory_order_relaxed);
            m_RefCount.store(before - 1, std::memory_order_relaxed);
        }
        if (before == 1)
        {
            MemLabelId label = m_Label;
            ReleaseOp::Release(const_cast<T*>(static_cast<const T*>(this)), label);
        }
    }

    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    mutable std::atomic<int> m_RefCount{1};
};

template <typename T, typename ReleaseOp = SharedObjectDeleteReleaseOp>
using ThreadSharedObject = SharedObject<T, true, ReleaseOp>;

template <typename T, typename ReleaseOp = SharedObjectDeleteReleaseOp>
using SingleThreadedSharedObject = SharedObject<T, false, ReleaseOp>;
