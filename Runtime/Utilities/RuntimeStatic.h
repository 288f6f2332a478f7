// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A global object on the heap under a memory label, created by the initialisation list or on first use.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// One process-wide spin lock serialises the creation of every runtime static.
void LockRuntimeStaticCreation();
void UnlockRuntimeStaticCreation();
/// Copies at most 31 characters of `name` (null counts as empty) and terminates them.
void CopyRuntimeStaticName(char (&destination)[32], const char* name);

// Declared at namespace scope: the constructor (a static initialiser) links the record into the
// runtime initialisation list at order 0; ExecuteInitializations creates the object unless first use
// did earlier; ExecuteCleanup destroys it; the destructor unlinks the record at process exit.
template <typename T> class RuntimeStatic
{
public:
    /// With `createLater` false the object is created at once, by the static initialiser itself.
    RuntimeStatic(MemLabelId label, const char* areaName, const char* objectName, bool createLater = true,
                  RuntimeInitCleanupList& list = GetRuntimeInitCleanupList())
        : m_Label(label)
    {
        CopyRuntimeStaticName(m_AreaName, areaName);
        CopyRuntimeStaticName(m_ObjectName, objectName);
        list.Register(&m_Node, &InitCallback, &CleanupCallback, 0, this);
        if (!createLater)
            EnsureCreated();
    }
    ~RuntimeStatic() { UnregisterRuntimeInitCleanup(&m_Node); }
    RuntimeStatic(const RuntimeStatic&) = delete;
    RuntimeStatic& operator=(const RuntimeStatic&) = delete;

    /// The object, or null before it was created; never creates; any thread.
    T* Get() const { return m_Object.load(std::memory_order_acquire); }
    /// Creates the object unless it exists; concurrent first uses create exactly one; any thread.
    T* EnsureCreated()
    {
        T* object = m_Object.load(std::memory_order_acquire);
        if (object != nullptr)
            return object;
        LockRuntimeStaticCreation();
        object = m_Object.load(std::memory_order_relaxed);
        if (object == nullptr)
        {
            void* memory = AllocateMemory(sizeof(T), kAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
            object = new (memory) T();
            m_Object.store(object, std::memory_order_release);
        }
        UnlockRuntimeStaticCreation();
        return object;
    }
    /// Destroys the object and frees it under the label; the pointer is null again; main thread.
    void Destroy()
    {
        T* object = m_Object.load(std::memory_order_acquire);
        if (object == nullptr)
            return;
        object->~T();
        FreeMemory(object, m_Label);
        m_Object.store(nullptr, std::memory_order_release);
    }

    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    static constexpr size_t kAlignment = alignof(T) > 16 ? alignof(T) : 16;

    static void InitCallback(void* userData) { static_cast<RuntimeStatic*>(userData)->EnsureCreated(); }
    static void CleanupCallback(void* userData) { static_cast<RuntimeStatic*>(userData)->Destroy(); }

    std::atomic<T*> m_Object{nullptr};
    MemLabelId m_Label;
    char m_AreaName[32];
    char m_ObjectName[32];
    RuntimeInitCleanupNode m_Node;
};
