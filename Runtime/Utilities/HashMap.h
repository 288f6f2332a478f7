// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Open-addressing hash map with stored hashes and triangular probing under a memory label.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/TriviallyRelocatable.h"

namespace core
{
/// Robert Jenkins' 32-bit integer mix.
constexpr uint32_t HashInteger32(uint32_t a)
{
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a;
}

// Default key hashes: integers, enums and pointers. Other keys bring their own hasher.
template <typename T, typename Enable = void> struct hash;

template <typename T> struct hash<T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
{
    uint32_t operator()(T value) const
    {
        if constexpr (sizeof(T) <= 4)
            return HashInteger32(static_cast<uint32_t>(value));
        else
        {
            const uint64_t wide = static_cast<uint64_t>(value);
            return HashInteger32(static_cast<uint32_t>(wide) ^ HashInteger32(static_cast<uint32_t>(wide >> 32)));
        }
    }
};

template <typename T> struct hash<T*>
{
    uint32_t operator()(const T* pointer) const { return hash<uintptr_t>()(reinterpret_cast<uintptr_t>(pointer)); }
};

template <typename T> struct equal_to
{
    bool operator()(const T& a, const T& b) const { return a == b; }
};

/// The bucket count a full open-addressing table is rebuilt with (hash_map, pointer_set): the first table's size
/// while none is allocated, the same size when deleted buckets fill most of it (the rebuild drops them), else twice the
/// size. Live and deleted buckets stay at most two thirds of the table.
constexpr uint32_t NextTableBucketCount(bool allocated, uint32_t bucketCount, uint32_t liveCount, uint32_t firstBucketCount)
{
    if (!allocated)
        return firstBucketCount;
    if (2 * static_cast<uint64_t>(liveCount) * 3 < static_cast<uint64_t>(bucketCount) * 2)
        return bucketCount;
    return bucketCount * 2;
}

// Buckets are {stored hash, key, value}; the stored hash is the key's hash with its two low bits
// cleared, so 0xFFFFFFFF (empty) and 0xFFFFFFFE (deleted) never collide with one. The first bucket of a
// key is (hash >> 2) & mask, and probing moves 1, 2, 3, ... buckets on. Live and deleted buckets
// together stay at most two thirds of the table. A map that never held anything points at one shared
// static empty bucket, so it costs no allocation. Not thread-safe; owners lock around shared instances.
template <typename Key, typename Value, typename Hasher = hash<Key>, typename Equal = equal_to<Key>> class hash_map
{
public:
    struct value_type
    {
        const Key first;
        [[no_unique_address]] Value second; // an empty value type takes no room: a set costs its keys only
    };
    using key_type = Key;
    using mapped_type = Value;
    using size_type = size_t;

private:
    static constexpr uint32_t kEmptyHash = 0xFFFFFFFFu;
    static constexpr uint32_t kDeletedHash = 0xFFFFFFFEu;
    static constexpr uint32_t kFirstBucketCount = 64;

    struct Bucket
    {
        uint32_t hash;
        union
        {
            value_type entry;
        };
        constexpr Bucket() : hash(kEmptyHash) {}
        ~Bucket() {}
    };

    template <bool kConst> class iterator_base
    {
    public:
        using reference = std::conditional_t<kConst, const value_type&, value_type&>;
        using pointer = std::conditional_t<kConst, const value_type*, value_type*>;
        using BucketPointer = std::conditional_t<kConst, const Bucket*, Bucket*>;

        iterator_base() = default;
        iterator_base(BucketPointer bucket, BucketPointer end) : m_Bucket(bucket), m_End(end) { skip_free(); }
        operator iterator_base<true>() const { return iterator_base<true>(m_Bucket, m_End); }

        reference operator*() const { return m_Bucket->entry; }
        pointer operator->() const { return &m_Bucket->entry; }
        iterator_base& operator++()
        {
            ++m_Bucket;
            skip_free();
            return *this;
        }
        bool operator==(const iterator_base& other) const { return m_Bucket == other.m_Bucket; }

    private:
        friend class hash_map;
        void skip_free()
        {
            while (m_Bucket != m_End && m_Bucket->hash >= kDeletedHash)
                ++m_Bucket;
        }
        BucketPointer m_Bucket = nullptr;
        BucketPointer m_End = nullptr;
    };

public:
    using iterator = iterator_base<false>;
    using const_iterator = iterator_base<true>;

    explicit hash_map(MemLabelId label = kMemHashMap) : m_Label(label) {}
    hash_map(const hash_map& other) : m_Label(other.m_Label) { copy_from(other); }
    hash_map(hash_map&& other) noexcept : m_Label(other.m_Label) { take(other); }
    ~hash_map() { release(); }

    hash_map& operator=(const hash_map& other)
    {
        if (this != &other)
        {
            release();
            reset_to_shared();
            copy_from(other);
        }
        return *this;
    }
    hash_map& operator=(hash_map&& other) noexcept
    {
        if (this != &other)
        {
            release();
            m_Label = other.m_Label;
            take(other);
        }
        return *this;
    }

    size_type size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    /// 1 while the map uses the shared empty table.
    size_type bucket_count() const { return static_cast<size_type>(m_Mask) + 1; }
    MemLabelId get_memory_label() const { return m_Label; }
    /// Grows the table to at least `bucketCount` buckets (rounded up to a power of two) so that the
    /// entries a caller expects fit without rehashing; never shrinks.
    void reserve_buckets(size_type bucketCount)
    {
        uint32_t rounded = kFirstBucketCount;
        while (rounded < bucketCount)
            rounded *= 2;
        if (m_Buckets == shared_empty_table() || rounded > bucket_count())
            rebuild(rounded);
    }
    /// Grows the table so that `count` entries in all fit without rehashing (live entries stay at most two
    /// thirds of the buckets); never shrinks, and allocates nothing for a count the map already holds.
    void reserve(size_type count)
    {
        if (count > m_Count)
            reserve_buckets(count * 3 / 2 + 1);
    }

    iterator begin() { return iterator(m_Buckets, buckets_end()); }
    iterator end() { return iterator(buckets_end(), buckets_end()); }
    const_iterator begin() const { return const_iterator(m_Buckets, buckets_end()); }
    const_iterator end() const { return const_iterator(buckets_end(), buckets_end()); }

    /// end() when the key is absent.
    iterator find(const Key& key) { return iterator(find_bucket(key), buckets_end()); }
    const_iterator find(const Key& key) const { return const_iterator(find_bucket(key), buckets_end()); }
    bool contains(const Key& key) const { return find_bucket(key) != buckets_end(); }
    size_type count(const Key& key) const { return contains(key) ? 1 : 0; }

    /// Leaves an existing entry unchanged and answers false with it.
    std::pair<iterator, bool> insert(const Key& key, const Value& value)
    {
        if (m_InsertionsLeft == 0)
        {
            // Growth moves every entry, and the arguments may refer to one.
            const Key keyCopy(key);
            const Value valueCopy(value);
            grow();
            return place(keyCopy, &valueCopy);
        }
        return place(key, &value);
    }
    /// The value of the key, inserted value-initialised (0 for numbers and pointers) when absent.
    Value& operator[](const Key& key)
    {
        if (m_InsertionsLeft == 0)
        {
            const Key keyCopy(key);
            grow();
            return place(keyCopy, nullptr).first->second;
        }
        return place(key, nullptr).first->second;
    }

    /// Marks the key's bucket deleted; returns the number of entries removed (0 or 1).
    size_type erase(const Key& key)
    {
        Bucket* bucket = find_bucket(key);
        if (bucket == buckets_end())
            return 0;
        erase_bucket(bucket);
        return 1;
    }
    /// Returns the iterator to the next entry.
    iterator erase(iterator position)
    {
        erase_bucket(position.m_Bucket);
        ++position;
        return position;
    }
    /// Removes every entry and frees the table.
    void clear()
    {
        release();
        reset_to_shared();
    }

    void swap(hash_map& other) noexcept
    {
        hash_map temporary(std::move(other));
        other = std::move(*this);
        *this = std::move(temporary);
    }

private:
    static Bucket* shared_empty_table() { return &s_EmptyTable; }
    Bucket* buckets_end() const { return m_Buckets + bucket_count(); }
    static uint32_t stored_hash(const Key& key) { return static_cast<uint32_t>(Hasher()(key)) & ~3u; }

    Bucket* find_bucket(const Key& key) const
    {
        const uint32_t hash = stored_hash(key);
        uint32_t index = (hash >> 2) & m_Mask;
        for (uint32_t step = 1;; ++step)
        {
            Bucket* bucket = m_Buckets + index;
            if (bucket->hash == hash && Equal()(bucket->entry.first, key))
                return bucket;
            if (bucket->hash == kEmptyHash)
                return buckets_end();
            index = (index + step) & m_Mask;
        }
    }

    // Requires an insertion left.
    std::pair<iterator, bool> place(const Key& key, const Value* value)
    {
        const uint32_t hash = stored_hash(key);
        uint32_t index = (hash >> 2) & m_Mask;
        Bucket* firstDeleted = nullptr;
        Bucket* bucket;
        for (uint32_t step = 1;; ++step)
        {
            bucket = m_Buckets + index;
            if (bucket->hash == hash && Equal()(bucket->entry.first, key))
                return {iterator(bucket, buckets_end()), false};
            if (bucket->hash == kEmptyHash)
                break;
            if (bucket->hash == kDeletedHash && firstDeleted == nullptr)
                firstDeleted = bucket;
            index = (index + step) & m_Mask;
        }
        if (firstDeleted != nullptr)
            bucket = firstDeleted;
        else
            --m_InsertionsLeft;
        if (value != nullptr)
            new (&bucket->entry) value_type{key, *value};
        else
            new (&bucket->entry) value_type{key, Value()};
        bucket->hash = hash;
        ++m_Count;
        return {iterator(bucket, buckets_end()), true};
    }

    void erase_bucket(Bucket* bucket)
    {
        bucket->entry.~value_type();
        bucket->hash = kDeletedHash;
        --m_Count;
    }

    void grow() { rebuild(NextTableBucketCount(m_Buckets != shared_empty_table(), m_Mask + 1, m_Count, kFirstBucketCount)); }

    Bucket* allocate_table(uint32_t bucketCount)
    {
        constexpr size_t alignment = alignof(Bucket) > 4 ? alignof(Bucket) : 4;
        Bucket* buckets = static_cast<Bucket*>(
            AllocateMemory(sizeof(Bucket) * bucketCount, alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        for (uint32_t i = 0; i < bucketCount; ++i)
            new (buckets + i) Bucket();
        return buckets;
    }

    void rebuild(uint32_t bucketCount)
    {
        Bucket* buckets = allocate_table(bucketCount);
        const uint32_t mask = bucketCount - 1;
        if (m_Buckets != shared_empty_table())
        {
            for (Bucket* old = m_Buckets; old != buckets_end(); ++old)
            {
                if (old->hash >= kDeletedHash)
                    continue;
                uint32_t index = (old->hash >> 2) & mask;
                for (uint32_t step = 1; buckets[index].hash != kEmptyHash; ++step)
                    index = (index + step) & mask;
                new (&buckets[index].entry) value_type(std::move(old->entry));
                buckets[index].hash = old->hash;
                old->entry.~value_type();
            }
            FreeMemory(m_Buckets, m_Label);
        }
        m_Buckets = buckets;
        m_Mask = mask;
        m_InsertionsLeft = bucketCount * 2 / 3 - m_Count;
    }

    void copy_from(const hash_map& other)
    {
        if (other.m_Buckets == shared_empty_table())
            return;
        m_Buckets = allocate_table(static_cast<uint32_t>(other.bucket_count()));
        for (size_type i = 0; i < other.bucket_count(); ++i)
        {
            const Bucket& source = other.m_Buckets[i];
            if ((source.hash) < kDeletedHash) // parenthesised: older clang reads "hash <" as a template
                new (&m_Buckets[i].entry) value_type(source.entry);
            m_Buckets[i].hash = source.hash;
        }
        m_Mask = other.m_Mask;
        m_Count = other.m_Count;
        m_InsertionsLeft = other.m_InsertionsLeft;
    }

    void take(hash_map& other)
    {
        m_Buckets = other.m_Buckets;
        m_Mask = other.m_Mask;
        m_Count = other.m_Count;
        m_InsertionsLeft = other.m_InsertionsLeft;
        other.reset_to_shared();
    }

    void reset_to_shared()
    {
        m_Buckets = shared_empty_table();
        m_Mask = 0;
        m_Count = 0;
        m_InsertionsLeft = 0;
    }

    // The shared table is never written and never freed.
    void release()
    {
        if (m_Buckets == shared_empty_table())
            return;
        if constexpr (!std::is_trivially_destructible_v<value_type>)
        {
            for (Bucket* bucket = m_Buckets; bucket != buckets_end(); ++bucket)
            {
                if ((bucket->hash) < kDeletedHash)
                    bucket->entry.~value_type();
            }
        }
        FreeMemory(m_Buckets, m_Label);
    }

    static inline Bucket s_EmptyTable;

    Bucket* m_Buckets = shared_empty_table();
    uint32_t m_Mask = 0;
    uint32_t m_Count = 0;
    uint32_t m_InsertionsLeft = 0;
    MemLabelId m_Label;
};
} // namespace core

template <typename Key, typename Value, typename Hasher, typename Equal>
struct IsTriviallyRelocatable<core::hash_map<Key, Value, Hasher, Equal>> : std::true_type
{
};
