// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Open-addressing set of pointers under a memory label: a bucket is the pointer alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/HashMap.h"

namespace core
{
// The same table as hash_map (first bucket (hash >> 2) & mask, triangular probing, live and deleted buckets
// at most two thirds of the table, one shared static empty bucket before the first insert), but a bucket holds
// only the pointer: null marks an empty bucket and the address 1, which no object of two bytes or more can
// have, a deleted one. A set of N pointers costs 8 bytes a bucket instead of hash_map's 16, and the hash is
// computed again when the table grows. Null is never a member. Not thread-safe; owners lock around shared
// instances.
template <typename T> class pointer_set
{
    static constexpr uint32_t kFirstBucketCount = 64;

public:
    using value_type = T*;
    using size_type = size_t;

    class const_iterator
    {
    public:
        const_iterator() = default;
        const_iterator(T* const* bucket, T* const* end) : m_Bucket(bucket), m_End(end) { skip_free(); }

        T* operator*() const { return *m_Bucket; }
        const_iterator& operator++()
        {
            ++m_Bucket;
            skip_free();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_Bucket == other.m_Bucket; }

    private:
        void skip_free()
        {
            while (m_Bucket != m_End && !is_live(*m_Bucket))
                ++m_Bucket;
        }
        T* const* m_Bucket = nullptr;
        T* const* m_End = nullptr;
    };

    explicit pointer_set(MemLabelId label = kMemHashMap) : m_Label(label) {}
    pointer_set(const pointer_set&) = delete;
    pointer_set& operator=(const pointer_set&) = delete;
    ~pointer_set() { release(); }

    size_type size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    /// 1 while the set uses the shared empty table.
    size_type bucket_count() const { return static_cast<size_type>(m_Mask) + 1; }

    const_iterator begin() const { return const_iterator(m_Buckets, buckets_end()); }
    const_iterator end() const { return const_iterator(buckets_end(), buckets_end()); }

    bool contains(const T* pointer) const
    {
        const uint32_t hash = hash_of(pointer);
        uint32_t index = (hash >> 2) & m_Mask;
        for (uint32_t step = 1;; ++step)
        {
            const T* bucket = m_Buckets[index];
            if (bucket == nullptr)
                return false;
            if (bucket == pointer)
                return true;
            index = (index + step) & m_Mask;
        }
    }

    /// False when the pointer was already in the set, and for null, which is never inserted.
    bool insert(T* pointer)
    {
        if (!is_live(pointer))
            return false;
        if (m_InsertionsLeft == 0)
            grow();
        const uint32_t hash = hash_of(pointer);
        uint32_t index = (hash >> 2) & m_Mask;
        T** firstDeleted = nullptr;
        T** bucket;
        for (uint32_t step = 1;; ++step)
        {
            bucket = m_Buckets + index;
            if (*bucket == nullptr)
                break;
            if (*bucket == pointer)
                return false;
            if (*bucket == deleted() && firstDeleted == nullptr)
                firstDeleted = bucket;
            index = (index + step) & m_Mask;
        }
        if (firstDeleted != nullptr)
            bucket = firstDeleted;
        else
            --m_InsertionsLeft;
        *bucket = pointer;
        ++m_Count;
        return true;
    }

    /// Returns the number of pointers removed (0 or 1).
    size_type erase(const T* pointer)
    {
        const uint32_t hash = hash_of(pointer);
        uint32_t index = (hash >> 2) & m_Mask;
        for (uint32_t step = 1;; ++step)
        {
            T** bucket = m_Buckets + index;
            if (*bucket == nullptr)
                return 0;
            if (*bucket == pointer && is_live(pointer))
            {
                *bucket = deleted();
                --m_Count;
                return 1;
            }
            index = (index + step) & m_Mask;
        }
    }

    /// Removes every pointer and frees the table.
    void clear()
    {
        release();
        m_Buckets = shared_empty_table();
        m_Mask = 0;
        m_Count = 0;
        m_InsertionsLeft = 0;
    }

private:
    static T* deleted() { return reinterpret_cast<T*>(uintptr_t{1}); }
    static bool is_live(const T* bucket) { return reinterpret_cast<uintptr_t>(bucket) > 1; }
    static uint32_t hash_of(const T* pointer) { return hash<const T*>()(pointer) & ~3u; }
    static T** shared_empty_table() { return &s_EmptyTable; }
    T** buckets_end() const { return m_Buckets + bucket_count(); }

    void grow() { rebuild(NextTableBucketCount(m_Buckets != shared_empty_table(), m_Mask + 1, m_Count, kFirstBucketCount)); }

    void rebuild(uint32_t bucketCount)
    {
        T** buckets = static_cast<T**>(
            AllocateMemory(sizeof(T*) * bucketCount, alignof(T*), m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        for (uint32_t i = 0; i < bucketCount; ++i)
            buckets[i] = nullptr;
        const uint32_t mask = bucketCount - 1;
        if (m_Buckets != shared_empty_table())
        {
            for (T** old = m_Buckets; old != buckets_end(); ++old)
            {
                if (!is_live(*old))
                    continue;
                uint32_t index = (hash_of(*old) >> 2) & mask;
                for (uint32_t step = 1; buckets[index] != nullptr; ++step)
                    index = (index + step) & mask;
                buckets[index] = *old;
            }
            FreeMemory(m_Buckets, m_Label);
        }
        m_Buckets = buckets;
        m_Mask = mask;
        m_InsertionsLeft = bucketCount * 2 / 3 - m_Count;
    }

    // The shared table is never written and never freed.
    void release()
    {
        if (m_Buckets != shared_empty_table())
            FreeMemory(m_Buckets, m_Label);
    }

    static inline T* s_EmptyTable = nullptr;

    T** m_Buckets = shared_empty_table();
    uint32_t m_Mask = 0;
    uint32_t m_Count = 0;
    uint32_t m_InsertionsLeft = 0;
    MemLabelId m_Label;
};
} // namespace core
