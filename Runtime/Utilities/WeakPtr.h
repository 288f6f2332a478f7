// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Weak pointers: holders keep a reference on a shared control block, not on the target. The owner
// of the target sets the block's target pointer and clears it when the target goes away.
#pragma once

#include "Runtime/Threads/SharedObject.h"

class WeakPtrSharedData : public ThreadSharedObject<WeakPtrSharedData>
{
public:
    /// The reference count starts at 1, held by the creator.
    explicit WeakPtrSharedData(MemLabelId label) : ThreadSharedObject<WeakPtrSharedData>(label) {}
    ~WeakPtrSharedData() override = default;

    /// The target object, or null once it is gone; the caller must not free it.
    virtual void* GetTargetObject() const = 0;
};

template <typename T> class WeakPtr
{
public:
    // The control block of one target type.
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(MemLabelId label, T* target) : WeakPtrSharedData(label), m_Target(target) {}

        void* GetTargetObject() const override { return m_Target; }
        T* GetTarget() const { return m_Target; }
        /// Owner of the target only: null when the target is destroyed.
        void SetTarget(T* target) { m_Target = target; }

    private:
        T* m_Target;
    };

    WeakPtr() = default;
    /// Takes a reference of its own on `data` (null allowed).
    explicit WeakPtr(SharedData* data) : m_Data(data)
    {
        if (m_Data != nullptr)
            m_Data->AddRef();
    }
    WeakPtr(const WeakPtr& other) : WeakPtr(other.m_Data) {}
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (other.m_Data != nullptr)
            other.m_Data->AddRef();
        if (m_Data != nullptr)
            m_Data->Release();
        m_Data = other.m_Data;
        return *this;
    }
    ~WeakPtr()
    {
        if (m_Data != nullptr)
            m_Data->Release();
    }

    /// The target, or null when it is gone or nothing is referenced.
    T* Get() const { return m_Data != nullptr ? m_Data->GetTarget() : nullptr; }

private:
    SharedData* m_Data = nullptr;
};
