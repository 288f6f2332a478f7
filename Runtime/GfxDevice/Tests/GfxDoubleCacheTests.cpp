// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Modules/EndOfFrameCallback.h"

namespace
{
// Checks a hash cache with lock-free lookups that moves to a larger table as it fills, and a
// vertex declaration cache that uses one in threaded mode. The cache tests map a TestKey to a
// pointer into a static array, so the right answer for a key follows from its field a and is
// compared by address. Creators bump counters, which tells a hit from a creation. Replaced tables
// are released by end-of-frame callbacks, which is why tests flush frames before counting tables
// or after leaving some behind. The last test runs one scenario in both threading modes.
struct TestKey
{
    uint32_t a;
    uint32_t b;
};
using TestCache = GfxDoubleCache<TestKey, int*>;

// Runs the end-of-frame callbacks of any earlier test so the live-table count starts settled.
void FlushFrames()
{
    // Twice, because a replaced table outlives the first end of frame and is freed at the second.
    TriggerEndOfFrameCallbacks();
    TriggerEndOfFrameCallbacks();
}
} // namespace

TEST(GfxDoubleCache, GrowsAtThe17thKeyAndKeepsTheOldTableForAFrame)
{
    FlushFrames();
    // The count spans all caches in the process, so the checks below compare against this baseline
    // instead of fixed numbers.
    const int liveBefore = GfxDoubleCacheDetail::LiveTableCount().load();
    static int s_Values[40];
    TestCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    int creations = 0;
    auto creator = [&creations](const TestKey& key)
    {
        ++creations;
        return &s_Values[key.a];
    };
    // Sixteen keys fill exactly half of the 32 buckets, which does not yet cause growth.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(cache.Get(TestKey{i, 7}, creator), &s_Values[i]);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    // Held across the growth on purpose. The pointer may be read only until the second
    // end-of-frame trigger below.
    const TestCache::Table* old = cache.GetCurrentTable();
    // Key 17 would take more than half of 32 buckets, so the table doubles to 64.
    EXPECT_EQ(cache.Get(TestKey{16, 7}, creator), &s_Values[16]);
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    EXPECT_EQ(cache.GetCount(), 17u);
    EXPECT_EQ(creations, 17);
    // Hits do not create again, in the new table and the old one alike.
    for (uint32_t i = 0; i < 17; ++i)
        EXPECT_EQ(cache.Get(TestKey{i, 7}, creator), &s_Values[i]);
    EXPECT_EQ(creations, 17);
    EXPECT_EQ(TestCache::LookupInTable(*old, TestKey{3, 7}), &s_Values[3]);
    // Two tables belong to this cache now: the current one with 64 buckets and the replaced one
    // with 32.
    EXPECT_EQ(GfxDoubleCacheDetail::LiveTableCount().load(), liveBefore + 2);
    TriggerEndOfFrameCallbacks(); // end of this frame: the old table is still readable
    EXPECT_EQ(TestCache::LookupInTable(*old, TestKey{5, 7}), &s_Values[5]);
    TriggerEndOfFrameCallbacks(); // end of the next frame: freed
    // Only the current table is left, and `old` dangles from here on.
    EXPECT_EQ(GfxDoubleCacheDetail::LiveTableCount().load(), liveBefore + 1);
    EXPECT_EQ(cache.TryGetLockFree(TestKey{99, 7}), nullptr);

    // Clear drops the keys and also goes back to the starting size; key 3 was still found before
    // it.
    cache.Clear();
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(cache.TryGetLockFree(TestKey{3, 7}), nullptr);
    FlushFrames();
}

TEST(GfxDoubleCache, ErasedKeysAreGoneAndTheirBucketsServeNewKeysWithoutGrowth)
{
    static int s_Values[32];
    TestCache cache;
    const auto creator = [](const TestKey& key) { return &s_Values[key.a]; };
    // The count goes 16, 8, 16 while 24 different keys pass through. If erased keys kept their
    // places for good, 24 would exceed half of 32 and force growth.
    for (uint32_t i = 0; i < 16; ++i)
        cache.Get(TestKey{i, 1}, creator);
    // Erase hands back the stored value, or null when the key is absent, as the repeated erase of
    // key 3 shows.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(cache.Erase(TestKey{i, 1}), &s_Values[i]);
    EXPECT_EQ(cache.Erase(TestKey{3, 1}), nullptr) << "already gone";
    EXPECT_EQ(cache.GetCount(), 8u);
    for (uint32_t i = 16; i < 24; ++i)
        cache.Get(TestKey{i, 1}, creator);
    // 16 live keys fit 32 buckets: the deleted ones were reused or dropped by a rehash of the same size.
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    EXPECT_EQ(cache.GetCount(), 16u);
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(cache.TryGetLockFree(TestKey{i, 1}), i < 8 ? nullptr : &s_Values[i]) << i;
    FlushFrames();
}

TEST(GfxDoubleCache, AValueBeingCreatedIsNotReturnedLockFree)
{
    static int s_Value = 0;
    TestCache cache;
    // Starts non-null, so the null seen at the end proves that the creator ran and its lookup
    // found nothing.
    int* seenInside = &s_Value;
    cache.Get(TestKey{1, 2},
              [&cache, &seenInside](const TestKey& key)
              {
                  seenInside = cache.TryGetLockFree(key); // the key is in, its value not yet
                  return &s_Value;
              });
    EXPECT_EQ(seenInside, nullptr);
    // Once Get has returned, the same lookup finds the value.
    EXPECT_EQ(cache.TryGetLockFree(TestKey{1, 2}), &s_Value);
}

TEST(GfxDoubleCache, TwoThreadsAskingOneNewKeyRunTheCreatorOnce)
{
    static int s_Values[64];
    TestCache cache;
    std::atomic<int> creations{0};
    // Holds the threads back until all four exist, so that they compete for the same keys.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // Sized up front so that each thread writes its own 64 slots without a lock or a reallocation;
    // thread 2 fills 128 to 191.
    std::vector<int*> results(4 * 64, nullptr);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (uint32_t i = 0; i < 64; ++i)
                {
                    results[static_cast<size_t>(t) * 64 + i] = cache.Get(TestKey{i, 0},
                                                                         [&creations](const TestKey& key)
                                                                         {
                                                                             creations.fetch_add(1);
                                                                             return &s_Values[key.a];
                                                                         });
                }
            });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    // 256 calls to Get ask for 64 different keys, so a second creation of any key would push this
    // past 64.
    EXPECT_EQ(creations.load(), 64);
    // Every thread must get the same pointer for a key: slot 130 is thread 2 with key 2, hence
    // s_Values[2].
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], &s_Values[i % 64]);
    EXPECT_EQ(cache.GetBucketCount(), 128u);
    FlushFrames();
}

namespace
{
class TestDeclaration : public VertexDeclaration
{
public:
    explicit TestDeclaration(const VertexChannelsInfo& channels) : VertexDeclaration(channels), m_Channels(channels) {}
    VertexChannelsInfo m_Channels;
};

class TestDeclarationCache : public VertexDeclarationCache
{
public:
    // The cache's Clear does not destroy declarations, so this class owns them through m_Made.
    // Deleting here works because the override and m_Made still exist while this destructor body
    // runs.
    ~TestDeclarationCache() override
    {
        for (VertexDeclaration* declaration : m_Made)
            DestroyVertexDeclaration(declaration);
    }
    int m_Creations = 0;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& channels) override
    {
        ++m_Creations;
        m_Made.push_back(new TestDeclaration(channels));
        return m_Made.back();
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { delete declaration; }

private:
    std::vector<VertexDeclaration*> m_Made;
};
} // namespace

TEST(VertexDeclarationCache, MapWhenDirectDoubleCacheWhenThreaded)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeDirect, kGfxThreadingModeThreaded})
    {
        // Set before the cache is constructed, since the cache is expected to follow the mode in
        // force.
        SetGfxThreadingMode(mode);
        TestDeclarationCache cache;
        EXPECT_EQ(cache.UsesDoubleCache(), mode == kGfxThreadingModeThreaded);
        VertexChannelsInfo a{}, b{};
        // The two layouts differ only in the first field of channel 0, which must be enough to get
        // separate declarations.
        a.channels[0] = {0, 0, 0, 3};
        b.channels[0] = {1, 0, 0, 3};
        VertexDeclaration* declarationA = cache.GetVertexDeclaration(a);
        EXPECT_EQ(cache.GetVertexDeclaration(a), declarationA);
        EXPECT_NE(cache.GetVertexDeclaration(b), declarationA);
        EXPECT_EQ(cache.m_Creations, 2);
        EXPECT_EQ(declarationA->m_StreamUsed[0], 1);
        cache.Clear(); // forgets, does not destroy
        EXPECT_NE(cache.GetVertexDeclaration(a), nullptr);
        // The third creation shows that `a` was forgotten; its first declaration stays in m_Made
        // until the cache goes away.
        EXPECT_EQ(cache.m_Creations, 3);
    }
    // The mode is process-wide, so it is put back for later tests.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    FlushFrames();
}
