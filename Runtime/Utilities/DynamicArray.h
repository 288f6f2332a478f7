// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Growable array under a memory label, which may also be a non-owning view of someone else's elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/TriviallyRelocatable.h"

// Growth: push_back doubles (the first buffer holds one element); insert doubles unless the new
// elements need more, then it grows exactly; resize doubles unless asked to be exact or the request
// is at least twice the capacity; reserve, copy and assignment are exact. The top bit of the capacity
// marks an external buffer: never freed or reallocated; the first growth copies it into an owned one.
// Not thread-safe; owners lock around shared instances.
template <typename T, size_t Align = 0> class dynamic_array
{
public:
    using value_type = T;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = const T*;

    dynamic_array() = default;
    // Construct with a label through parentheses: braces would pick the initializer-list constructor and
    // store the label's number as an element.
    explicit dynamic_array(MemLabelId label) : m_label(label) {}
    // `dynamic_array<uint32_t> x{kMemTempAlloc}` would store the label's number as the only element of an array
    // under the default label; this overload turns that mistake into a compile error.
    template <typename U = T>
    requires std::is_convertible_v<MemLabelIdentifier, U> dynamic_array(std::initializer_list<MemLabelIdentifier>)
    = delete;
    dynamic_array(std::initializer_list<T> values, MemLabelId label = kMemDynamicArray) : m_label(label)
    {
        assign(values.begin(), values.end());
    }
    /// Takes the source's label; the capacity is exactly the source's size.
    dynamic_array(const dynamic_array& other) : dynamic_array(other, other.m_label) {}
    dynamic_array(const dynamic_array& other, MemLabelId label) : m_label(label) { assign(other.begin(), other.end()); }
    /// Takes over the buffer (owned or external) and the label; the source is left empty.
    dynamic_array(dynamic_array&& other) noexcept { take(other); }
    ~dynamic_array() { release(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            release();
            take(other);
        }
        return *this;
    }

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_type capacity() const { return m_capacity & ~kExternalBit; }
    bool owns_data() const { return (m_capacity & kExternalBit) == 0; }
    MemLabelId get_memory_label() const { return m_label; }
    /// Only for an array that holds no buffer yet; the label of an existing buffer cannot change.
    void set_memory_label(MemLabelId label) { m_label = label; }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    T& operator[](size_type index) { return m_data[index]; }
    const T& operator[](size_type index) const { return m_data[index]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    /// Exact growth to at least `count` elements; an external buffer is copied into an owned one. When the
    /// memory cannot be had (the memory manager reports it) the array stays as it was and false is returned;
    /// resize and insert then leave the array unchanged too, assign leaves it empty.
    bool reserve(size_type count);

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    template <typename... TArgs> T& emplace_back(TArgs&&... args)
    {
        if (m_size + 1 > capacity())
        {
            // The arguments may refer into this array: build the element before the buffer moves.
            T element(std::forward<TArgs>(args)...);
            if (!reserve(grown_capacity(1)) && !reserve(m_size + 1))
                out_of_memory(); // no element to return a reference to
            return *new (m_data + m_size++) T(std::move(element));
        }
        return *new (m_data + m_size++) T(std::forward<TArgs>(args)...);
    }
    void pop_back()
    {
        --m_size;
        m_data[m_size].~T();
    }

    /// Inserts `count` copies of `value` before `position`; returns the first inserted element.
    iterator insert(const_iterator position, size_type count, const T& value);
    iterator insert(const_iterator position, const T& value) { return insert(position, 1, value); }
    /// Inserts the elements of [first, last), which must not lie inside this array.
    iterator insert(const_iterator position, const T* first, const T* last);

    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last);

    /// New elements are not initialised (default-constructed for types that need construction).
    void resize_uninitialized(size_type count, bool exact = false);
    /// New elements are left unconstructed for a caller that writes each one whole before reading it (render nodes
    /// filled by jobs): growing by 100k elements then costs no per-element constructor run. Trivially copyable
    /// types only.
    void resize_for_overwrite(size_type count, bool exact = false);
    /// New elements become copies of `value`.
    void resize_initialized(size_type count, const T& value = T(), bool exact = false);

    /// Destroys the elements and keeps the buffer.
    void clear() { shrink_size(0); }
    /// Destroys the elements and frees an owned buffer.
    void clear_dealloc()
    {
        release();
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }
    /// An owned buffer is cut to the size; an external one stays as it is.
    void shrink_to_fit();

    /// Replaces the contents with copies of [first, last).
    void assign(const T* first, const T* last);
    /// Makes the array a view of [first, last): never freed, copied on its first growth.
    void assign_external(T* first, T* last)
    {
        release();
        m_data = first;
        m_size = static_cast<size_type>(last - first);
        m_capacity = m_size | kExternalBit;
    }

    void swap(dynamic_array& other) noexcept
    {
        dynamic_array temporary(std::move(other));
        other.take(*this);
        take(temporary);
    }

private:
    static constexpr size_type kExternalBit = size_type(1) << 63;
    static constexpr size_t kAlignment = Align != 0 ? Align : alignof(T);
    static constexpr bool kRelocatable = kIsTriviallyRelocatable<T>;

    size_type grown_capacity(size_type extra) const
    {
        const size_type doubled = 2 * capacity();
        const size_type needed = m_size + extra;
        return doubled > needed ? doubled : needed;
    }
    // A count whose bytes cannot be expressed asks for SIZE_MAX bytes, which the memory manager refuses with
    // its overflow report.
    static size_t byte_count(size_type count) { return count > SIZE_MAX / sizeof(T) ? SIZE_MAX : count * sizeof(T); }
    T* allocate(size_type count)
    {
        return static_cast<T*>(AllocateMemory(byte_count(count), kAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__));
    }
    [[noreturn]] static void out_of_memory() { __builtin_trap(); }
    void take(dynamic_array& other)
    {
        m_data = other.m_data;
        m_label = other.m_label;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    // Elements of an external buffer belong to its owner and are not destroyed here.
    void shrink_size(size_type count)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            if (owns_data())
            {
                for (size_type i = count; i < m_size; ++i)
                    m_data[i].~T();
            }
        }
        m_size = count;
    }
    void release()
    {
        if (!owns_data())
            return;
        shrink_size(0);
        if (m_data != nullptr)
            FreeMemory(m_data, m_label);
    }
    // Moves [index, size) up by `count` places within reserved capacity; the gap is left raw.
    void open_gap(size_type index, size_type count);
    // False when the memory cannot be had; a doubled capacity that fails is retried exactly.
    bool grow_for_resize(size_type count, bool exact)
    {
        const size_type current = capacity();
        if (current >= count)
            return true;
        if (exact || count >= 2 * current)
            return reserve(count);
        return reserve(2 * current) || reserve(count);
    }

    T* m_data = nullptr;
    MemLabelId m_label = kMemDynamicArray;
    size_type m_size = 0;
    size_type m_capacity = 0;
};

template <typename T, size_t Align> bool dynamic_array<T, Align>::reserve(size_type count)
{
    if (count <= capacity())
        return true;
    if (!owns_data())
    {
        T* buffer = allocate(count);
        if (buffer == nullptr)
            return false;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (m_size != 0)
                std::memcpy(static_cast<void*>(buffer), m_data, m_size * sizeof(T));
        }
        else
        {
            for (size_type i = 0; i < m_size; ++i)
                new (buffer + i) T(m_data[i]);
        }
        m_data = buffer;
        m_capacity = count;
        return true;
    }
    if constexpr (kRelocatable)
    {
        T* buffer = static_cast<T*>(
            ReallocateMemory(m_data, byte_count(count), kAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return false;
        m_data = buffer;
    }
    else
    {
        T* buffer = allocate(count);
        if (buffer == nullptr)
            return false;
        for (size_type i = 0; i < m_size; ++i)
        {
            new (buffer + i) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        if (m_data != nullptr)
            FreeMemory(m_data, m_label);
        m_data = buffer;
    }
    m_capacity = count;
    return true;
}

template <typename T, size_t Align> void dynamic_array<T, Align>::open_gap(size_type index, size_type count)
{
    if constexpr (kRelocatable)
    {
        if (m_size != index)
            std::memmove(static_cast<void*>(m_data + index + count), m_data + index, (m_size - index) * sizeof(T));
    }
    else
    {
        // From the back, each target slot is either past the end or was vacated by an earlier step.
        for (size_type i = m_size; i-- > index;)
        {
            new (m_data + i + count) T(std::move(m_data[i]));
            m_data[i].~T();
        }
    }
}

template <typename T, size_t Align>
typename dynamic_array<T, Align>::iterator dynamic_array<T, Align>::insert(const_iterator position, size_type count,
                                                                           const T& value)
{
    const size_type index = static_cast<size_type>(position - m_data);
    if (count == 0)
        return m_data + index;
    T copy(value); // `value` may refer into this array
    if (m_size + count > capacity() && !reserve(grown_capacity(count)) && !reserve(m_size + count))
        return m_data + index;
    open_gap(index, count);
    // Every slot of the gap is raw storage now: the moved-from elements were destroyed.
    for (size_type i = 0; i < count; ++i)
        new (m_data + index + i) T(copy);
    m_size += count;
    return m_data + index;
}

template <typename T, size_t Align>
typename dynamic_array<T, Align>::iterator dynamic_array<T, Align>::insert(const_iterator position, const T* first, const T* last)
{
    const size_type index = static_cast<size_type>(position - m_data);
    const size_type count = static_cast<size_type>(last - first);
    if (count == 0)
        return m_data + index;
    if (m_size + count > capacity() && !reserve(grown_capacity(count)) && !reserve(m_size + count))
        return m_data + index;
    open_gap(index, count);
    for (size_type i = 0; i < count; ++i)
        new (m_data + index + i) T(first[i]);
    m_size += count;
    return m_data + index;
}

template <typename T, size_t Align>
typename dynamic_array<T, Align>::iterator dynamic_array<T, Align>::erase(const_iterator first, const_iterator last)
{
    const size_type index = static_cast<size_type>(first - m_data);
    const size_type count = static_cast<size_type>(last - first);
    if (count == 0)
        return m_data + index;
    if constexpr (kRelocatable)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (size_type i = index; owns_data() && i < index + count; ++i)
                m_data[i].~T();
        }
        if (m_size != index + count)
            std::memmove(static_cast<void*>(m_data + index), m_data + index + count, (m_size - index - count) * sizeof(T));
        m_size -= count;
    }
    else
    {
        for (size_type i = index; i + count < m_size; ++i)
            m_data[i] = std::move(m_data[i + count]);
        shrink_size(m_size - count);
    }
    return m_data + index;
}

template <typename T, size_t Align> void dynamic_array<T, Align>::resize_uninitialized(size_type count, bool exact)
{
    if (count <= m_size)
    {
        shrink_size(count);
        return;
    }
    if (!grow_for_resize(count, exact))
        return;
    if constexpr (!std::is_trivially_default_constructible_v<T>)
    {
        for (size_type i = m_size; i < count; ++i)
            new (m_data + i) T();
    }
    m_size = count;
}

template <typename T, size_t Align> void dynamic_array<T, Align>::resize_for_overwrite(size_type count, bool exact)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "only elements that are written whole may stay unconstructed");
    if (count <= m_size)
    {
        shrink_size(count);
        return;
    }
    if (!grow_for_resize(count, exact))
        return;
    m_size = count;
}

template <typename T, size_t Align> void dynamic_array<T, Align>::resize_initialized(size_type count, const T& value, bool exact)
{
    if (count <= m_size)
    {
        shrink_size(count);
        return;
    }
    T copy(value); // `value` may refer into this array
    if (!grow_for_resize(count, exact))
        return;
    for (size_type i = m_size; i < count; ++i)
        new (m_data + i) T(copy);
    m_size = count;
}

template <typename T, size_t Align> void dynamic_array<T, Align>::shrink_to_fit()
{
    if (!owns_data() || m_size == capacity())
        return;
    if (m_size == 0)
    {
        clear_dealloc();
        return;
    }
    if constexpr (kRelocatable)
    {
        T* buffer = static_cast<T*>(
            ReallocateMemory(m_data, m_size * sizeof(T), kAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return;
        m_data = buffer;
    }
    else
    {
        T* buffer = allocate(m_size);
        if (buffer == nullptr)
            return;
        for (size_type i = 0; i < m_size; ++i)
        {
            new (buffer + i) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        FreeMemory(m_data, m_label);
        m_data = buffer;
    }
    m_capacity = m_size;
}

template <typename T, size_t Align> void dynamic_array<T, Align>::assign(const T* first, const T* last)
{
    if (first >= m_data && first < m_data + m_size)
    {
        // A range of the own elements: build the copy aside first.
        dynamic_array copy(m_label);
        copy.assign(first, last);
        swap(copy);
        return;
    }
    const size_type count = static_cast<size_type>(last - first);
    shrink_size(0);
    if (!reserve(count))
        return;
    if constexpr (std::is_trivially_copyable_v<T>)
    {
        if (count != 0)
            std::memcpy(static_cast<void*>(m_data), first, count * sizeof(T));
    }
    else
    {
        for (size_type i = 0; i < count; ++i)
            new (m_data + i) T(first[i]);
    }
    m_size = count;
}

template <typename T, size_t Align> struct IsTriviallyRelocatable<dynamic_array<T, Align>> : std::true_type
{
};
