// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A self-relative pointer: the signed byte distance from the pointer's own address to its target, 0 for
// null. Structures linked only by these can be copied as one block anywhere and used in place.
#pragma once

#include <cstddef>
#include <cstdint>

template <class T> class OffsetPtr
{
public:
    using element_type = T;

    OffsetPtr() = default;
    // A copy would point elsewhere: the distance only holds at the pointer's own address.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    /// The target, or null.
    T* Get() { return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(this) + m_Offset); }
    const T* Get() const
    {
        return m_Offset == 0 ? nullptr : reinterpret_cast<const T*>(reinterpret_cast<const char*>(this) + m_Offset);
    }
    /// Points at `target` (null clears). A target at the pointer's own address cannot be expressed.
    void Set(T* target) { m_Offset = target == nullptr ? 0 : reinterpret_cast<char*>(target) - reinterpret_cast<char*>(this); }

    T* operator->() { return Get(); }
    const T* operator->() const { return Get(); }
    T& operator*() { return *Get(); }
    const T& operator*() const { return *Get(); }
    T& operator[](size_t index) { return Get()[index]; }
    const T& operator[](size_t index) const { return Get()[index]; }

    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset = 0;
};
static_assert(sizeof(OffsetPtr<int>) == 8 && alignof(OffsetPtr<int>) == 8);
