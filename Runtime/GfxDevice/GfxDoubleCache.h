// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A cache of device objects described completely by a small key, read without a lock on the render thread.
// Lookups probe the current open-addressing table lock-free; insertions take a mutex and, when the table must
// grow, build a new table beside the old one, publish it with one atomic store and free the old table at the
// end of the following frame, when no lookup can still be probing it.
//
// Read protocol: a bucket's key is written before its value is published with release order; readers load the
// value with acquire. A reader that finds the key with a null value (a writer is creating it) or misses takes
// the locked path, so a creator never runs twice for one key. Key words are copied with relaxed atomic loads:
// a torn read can only make a reader miss and lock. Tables, their buckets and the deletors that free replaced tables
// are allocated under the GfxDevice label.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/EndOfFrameCallback.h"
#include "Runtime/Threads/Mutex.h"

/// XXH32 over the bytes with the seed 0x8F37154B.
uint32_t GfxGenericHashBytes(const void* data, size_t size);

template <typename Key> struct GfxGenericHash
{
    uint32_t operator()(const Key& key) const { return GfxGenericHashBytes(&key, sizeof(Key)); }
};

template <typename Key> struct MemCmpEqualTo
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};

namespace GfxDoubleCacheConcurrencyPolicy
{
struct LocklessGet
{
};
} // namespace GfxDoubleCacheConcurrencyPolicy

// Empty keys are all 0xFE bytes, deleted keys all 0xFF.
template <typename Key> struct GfxDoubleCacheDefaultEmptyDeletedGenerator
{
    static Key Empty()
    {
        Key key;
        std::memset(static_cast<void*>(&key), 0xFE, sizeof(Key));
        return key;
    }
    static Key Deleted()
    {
        Key key;
        std::memset(static_cast<void*>(&key), 0xFF, sizeof(Key));
        return key;
    }
};

namespace GfxDoubleCacheDetail
{
/// Tables alive in the process (tests watch delayed freeing with it).
std::atomic<int>& LiveTableCount();
} // namespace GfxDoubleCacheDetail

template <typename Key, typename Value, typename Hash = GfxGenericHash<Key>, typename Equal = MemCmpEqualTo<Key>,
          typename Policy = GfxDoubleCacheConcurrencyPolicy::LocklessGet,
          typename EmptyDeleted = GfxDoubleCacheDefaultEmptyDeletedGenerator<Key>>
class GfxDoubleCache
{
    static_assert(std::is_pointer_v<Value>, "values are pointers: null marks an entry being created");
    static_assert(sizeof(Key) % 4 == 0 && std::is_trivially_copyable_v<Key>, "keys are copied as 32-bit words");

public:
    static constexpr uint32_t kMinBuckets = 32;

    struct Bucket
    {
        uint32_t keyWords[sizeof(Key) / 4];
        std::atomic<Value> value;
    };

    struct Table
    {
        uint32_t bucketCount;
        uint32_t count;   // live entries
        uint32_t deleted; // deleted buckets
        Bucket* buckets;
    };

    GfxDoubleCache() { m_Table.store(NewTable(kMinBuckets), std::memory_order_release); }
    ~GfxDoubleCache() { FreeTable(m_Table.load(std::memory_order_acquire)); }
    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    /// The value for `key`, created with `creator(key)` under the mutex when absent. Any thread.
    template <typename Creator> Value Get(const Key& key, Creator&& creator)
    {
        if (Value found = TryGetLockFree(key))
            return found;
        Mutex::ScopedLock lock(m_Mutex);
        Table* table = m_Table.load(std::memory_order_acquire);
        const uint32_t hash = Hash()(key);
        Bucket* bucket = FindForInsert(*table, key, hash);
        if (bucket != nullptr && KeyEquals(*bucket, key))
            return bucket->value.load(std::memory_order_acquire);
        // Deleted buckets count against the load as live ones do: they lengthen every probe until a rehash drops them.
        const bool reusesDeleted = IsDeleted(*bucket);
        if (table->count + table->deleted + (reusesDeleted ? 0 : 1) <= table->bucketCount / 2)
        {
            if (reusesDeleted)
                --table->deleted;
            StoreKey(*bucket, key);
            ++table->count;
            const Value value = creator(key);
            bucket->value.store(value, std::memory_order_release);
            return value;
        }
        Table* grown = Rehash(*table, table->count + 1);
        m_Table.store(grown, std::memory_order_release);
        RegisterEndOfFrameCallback(KORVA_NEW(DelayedDeletor, kMemGfxDevice)(table), true);
        const Value value = creator(key);
        Bucket* slot = FindForInsert(*grown, key, hash);
        StoreKey(*slot, key);
        slot->value.store(value, std::memory_order_release);
        ++grown->count;
        return value;
    }

    /// The lock-free half of Get: null when absent or still being created. Any thread.
    Value TryGetLockFree(const Key& key) const
    {
        const Table* table = m_Table.load(std::memory_order_acquire);
        return Probe(*table, key, Hash()(key));
    }

    /// Removes `key` and returns its value (null when absent); under the mutex. A reader that loaded the value just
    /// before may still hold it: the caller frees it only where no lookup of another thread can be using it.
    Value Erase(const Key& key)
    {
        Mutex::ScopedLock lock(m_Mutex);
        Table* table = m_Table.load(std::memory_order_acquire);
        Bucket* bucket = FindForInsert(*table, key, Hash()(key));
        if (bucket == nullptr || IsDeleted(*bucket) || IsEmpty(*bucket) || !KeyEquals(*bucket, key))
            return nullptr;
        const Value value = bucket->value.exchange(nullptr, std::memory_order_acq_rel);
        StoreKey(*bucket, EmptyDeleted::Deleted());
        --table->count;
        ++table->deleted;
        return value;
    }

    /// Empties the cache (back to 32 buckets); values are not destroyed. The old table lives until the end of the
    /// next frame.
    void Clear()
    {
        Mutex::ScopedLock lock(m_Mutex);
        Table* old = m_Table.exchange(NewTable(kMinBuckets), std::memory_order_acq_rel);
        RegisterEndOfFrameCallback(KORVA_NEW(DelayedDeletor, kMemGfxDevice)(old), true);
    }

    /// Calls `function(key, value)` for every entry; under the mutex.
    template <typename Function> void ForEach(Function&& function)
    {
        Mutex::ScopedLock lock(m_Mutex);
        Table* table = m_Table.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < table->bucketCount; ++i)
        {
            Bucket& bucket = table->buckets[i];
            if (!IsEmpty(bucket) && !IsDeleted(bucket))
                function(LoadKey(bucket), bucket.value.load(std::memory_order_acquire));
        }
    }

    uint32_t GetBucketCount() const { return m_Table.load(std::memory_order_acquire)->bucketCount; }
    uint32_t GetCount() const { return m_Table.load(std::memory_order_acquire)->count; }
    const Table* GetCurrentTable() const { return m_Table.load(std::memory_order_acquire); }
    /// A lock-free lookup in a given table (tests read a replaced table with it).
    static Value LookupInTable(const Table& table, const Key& key) { return Probe(table, key, Hash()(key)); }

private:
    class DelayedDeletor : public EndOfFrameCallback
    {
    public:
        explicit DelayedDeletor(Table* table) : m_DoomedTable(table) {}
        void Invoke() override
        {
            FreeTable(m_DoomedTable);
            KORVA_DELETE(this, kMemGfxDevice);
        }

    private:
        Table* m_DoomedTable;
    };

    static Key LoadKey(const Bucket& bucket)
    {
        uint32_t words[sizeof(Key) / 4];
        for (size_t i = 0; i < sizeof(Key) / 4; ++i)
            words[i] = __atomic_load_n(&bucket.keyWords[i], __ATOMIC_RELAXED);
        Key key;
        std::memcpy(static_cast<void*>(&key), words, sizeof(Key));
        return key;
    }

    static void StoreKey(Bucket& bucket, const Key& key)
    {
        uint32_t words[sizeof(Key) / 4];
        std::memcpy(words, &key, sizeof(Key));
        for (size_t i = 0; i < sizeof(Key) / 4; ++i)
            __atomic_store_n(&bucket.keyWords[i], words[i], __ATOMIC_RELAXED);
    }

    static bool KeyEquals(const Bucket& bucket, const Key& key) { return Equal()(LoadKey(bucket), key); }
    static bool IsEmpty(const Bucket& bucket)
    {
        const Key key = LoadKey(bucket);
        const Key empty = EmptyDeleted::Empty();
        return std::memcmp(&key, &empty, sizeof(Key)) == 0;
    }
    static bool IsDeleted(const Bucket& bucket)
    {
        const Key key = LoadKey(bucket);
        const Key deleted = EmptyDeleted::Deleted();
        return std::memcmp(&key, &deleted, sizeof(Key)) == 0;
    }

    // Probes from the hashed bucket at distances 1, 3, 6, 10, ... and stops at an empty bucket.
    static Value Probe(const Table& table, const Key& key, uint32_t hash)
    {
        const uint32_t mask = table.bucketCount - 1;
        uint32_t position = hash & mask;
        for (uint32_t step = 1; step <= table.bucketCount; ++step)
        {
            const Bucket& bucket = table.buckets[position];
            if (IsEmpty(bucket))
                return nullptr;
            if (!IsDeleted(bucket) && KeyEquals(bucket, key))
                return bucket.value.load(std::memory_order_acquire);
            position = (position + step) & mask;
        }
        return nullptr;
    }

    // The bucket holding the key, else the first deleted bucket passed, else the empty bucket that ends the probe.
    static Bucket* FindForInsert(Table& table, const Key& key, uint32_t hash)
    {
        const uint32_t mask = table.bucketCount - 1;
        uint32_t position = hash & mask;
        Bucket* firstDeleted = nullptr;
        for (uint32_t step = 1; step <= table.bucketCount; ++step)
        {
            Bucket& bucket = table.buckets[position];
            if (IsEmpty(bucket))
                return firstDeleted != nullptr ? firstDeleted : &bucket;
            if (IsDeleted(bucket))
            {
                if (firstDeleted == nullptr)
                    firstDeleted = &bucket;
            }
            else if (KeyEquals(bucket, key))
                return &bucket;
            position = (position + step) & mask;
        }
        return firstDeleted;
    }

    static Table* NewTable(uint32_t bucketCount)
    {
        auto* buckets = static_cast<Bucket*>(KORVA_MALLOC(kMemGfxDevice, sizeof(Bucket) * bucketCount));
        for (uint32_t i = 0; i < bucketCount; ++i)
            new (&buckets[i]) Bucket;
        Table* table = KORVA_NEW(Table, kMemGfxDevice){bucketCount, 0, 0, buckets};
        const Key empty = EmptyDeleted::Empty();
        for (uint32_t i = 0; i < bucketCount; ++i)
        {
            StoreKey(table->buckets[i], empty);
            table->buckets[i].value.store(nullptr, std::memory_order_relaxed);
        }
        GfxDoubleCacheDetail::LiveTableCount().fetch_add(1, std::memory_order_relaxed);
        return table;
    }

    static void FreeTable(Table* table)
    {
        if (table == nullptr)
            return;
        static_assert(std::is_trivially_destructible_v<Bucket>, "buckets are freed without destruction");
        KORVA_FREE(kMemGfxDevice, table->buckets);
        KORVA_DELETE(table, kMemGfxDevice);
        GfxDoubleCacheDetail::LiveTableCount().fetch_sub(1, std::memory_order_relaxed);
    }

    // A table of the smallest power of two, at least 32, whose half holds `elements`, with every live entry.
    static Table* Rehash(const Table& old, uint32_t elements)
    {
        uint32_t size = kMinBuckets;
        while (size / 2 < elements)
            size *= 2;
        Table* table = NewTable(size);
        for (uint32_t i = 0; i < old.bucketCount; ++i)
        {
            const Bucket& bucket = old.buckets[i];
            if (IsEmpty(bucket) || IsDeleted(bucket))
                continue;
            const Key key = LoadKey(bucket);
            Bucket* slot = FindForInsert(*table, key, Hash()(key));
            StoreKey(*slot, key);
            slot->value.store(bucket.value.load(std::memory_order_acquire), std::memory_order_relaxed);
            ++table->count;
        }
        return table;
    }

    std::atomic<Table*> m_Table{nullptr};
    Mutex m_Mutex;
};
