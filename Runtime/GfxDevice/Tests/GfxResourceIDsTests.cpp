// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

// Tests the IDs handed out for textures and compute buffers, and the paged table that maps an ID
// to a native object. Texture IDs start at 11 and come back only after many others have been
// freed, while compute buffer IDs just count up. The table creates pages of 1024 slots on first
// write and answers null for whatever was never stored. Threaded tests check their final results
// after joining. The last two tests go through a device installed for their duration, whose
// registrations show up in the process-wide table.
TEST(TextureIDAllocator, FirstIDsAndReuseDelay)
{
    TextureIDAllocator allocator;
    const TextureID first = allocator.Create();
    EXPECT_EQ(first.m_ID, 11u);
    EXPECT_EQ(allocator.Create().m_ID, 12u);
    allocator.Free(TextureID{}); // nothing for 0
    allocator.Free(first);
    std::vector<TextureID> others;
    // Only 11 is waiting during these 1024 creations, so each of them has to be a new ID.
    for (int i = 0; i < 1024; ++i)
        others.push_back(allocator.Create());
    for (const TextureID& id : others)
        EXPECT_NE(id.m_ID, 11u);
    for (const TextureID& id : others)
        allocator.Free(id); // 1025 waiting now
    // The ID freed first is the first to return, once 1025 are waiting.
    EXPECT_EQ(allocator.Create().m_ID, 11u);
}

TEST(TextureIDAllocator, ThreadsGetDistinctIDs)
{
    TextureIDAllocator allocator;
    // One list per thread, so the pushes need no lock.
    std::vector<TextureID> results[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&allocator, &results, t]
            {
                for (int i = 0; i < 500; ++i)
                {
                    results[t].push_back(allocator.Create());
                    // Each thread gives back 167 of its 500 IDs and keeps 333. Kept IDs are never
                    // freed, so none may appear twice across the lists.
                    if (i % 3 == 0)
                    {
                        allocator.Free(results[t].back());
                        results[t].pop_back();
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint32_t> seen;
    for (const auto& list : results)
    {
        for (const TextureID& id : list)
            EXPECT_TRUE(seen.insert(id.m_ID).second) << id.m_ID;
    }
}

TEST(ResourceIDTable, PagesLimitsAndLookups)
{
    ResourceIDTable table;
    int objects[3];
    // 5000 / 1024 is page 4, slot 904. Only that page is created, not the ones before it.
    table.UpdateResource(5000, &objects[0]);
    EXPECT_TRUE(table.HasPage(4));
    EXPECT_FALSE(table.HasPage(0));
    EXPECT_FALSE(table.HasPage(1));
    EXPECT_EQ(table.GetResource(5000), &objects[0]);
    EXPECT_EQ(table.GetResource(4096), nullptr); // same page, never written
    EXPECT_EQ(table.GetResource(1024), nullptr); // page absent
    // The highest valid ID, 1024 * 1024 - 1, is the last slot of page 1023.
    table.UpdateResource(1048575, &objects[1]);
    EXPECT_TRUE(table.HasPage(1023));
    EXPECT_EQ(table.GetResource(1048575), &objects[1]);
    {
        LogCapture log;
        table.UpdateResource(1048576, &objects[2]);
        EXPECT_TRUE(log.Contains("Resource ID out of range in UpdateResource: 1048576 (max is 1048575)"));
    }
    // Lookups past the table answer none instead of reading past the page array.
    EXPECT_EQ(table.GetResource(1048576), nullptr);
    EXPECT_EQ(table.GetResource(0xFFFFFFFFu), nullptr);
    // Storing null empties the slot; the page itself goes only with FreeAll.
    table.UpdateResource(5000, nullptr);
    EXPECT_EQ(table.GetResource(5000), nullptr);
    table.FreeAll();
    EXPECT_FALSE(table.HasPage(4));
    EXPECT_EQ(table.GetResource(1048575), nullptr);
}

TEST(ResourceIDTable, ConcurrentWritersCreateOnePageAndReadersSeeZeroedSlots)
{
    ResourceIDTable table;
    static int s_Objects[8];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&table, t]
            {
                // All four writers race to create page 7, then fill a quarter each: thread 2
                // writes slots 512 to 767.
                for (uint32_t i = 0; i < 256; ++i)
                    table.UpdateResource(7 * 1024 + static_cast<uint32_t>(t) * 256 + i, &s_Objects[t]);
            });
        threads.emplace_back(
            [&table]
            {
                for (uint32_t i = 0; i < 1024; ++i)
                {
                    // A reader may come before the page, before the slot's write or after it, so
                    // null and a pointer into s_Objects are both right. Anything else would be an
                    // uninitialised slot.
                    void* value = table.GetResource(7 * 1024 + i);
                    EXPECT_TRUE(value == nullptr || (value >= &s_Objects[0] && value < &s_Objects[8]));
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // A write lost to a competing page creation would show here as null. Slot 600 belongs to
    // writer 600 / 256 = 2.
    for (uint32_t i = 0; i < 1024; ++i)
        EXPECT_EQ(table.GetResource(7 * 1024 + i), &s_Objects[i / 256]);
}

TEST(ComputeBufferID, CountsUpAndIsNeverReused)
{
    ScopedTestGfxDevice device;
    const ComputeBufferID a = device->CreateComputeBufferID();
    // Freed before the next creation, so an allocator that recycled IDs could return `a` again.
    device->FreeComputeBufferID(a);
    const ComputeBufferID b = device->CreateComputeBufferID();
    EXPECT_GE(a.m_ID, 1u);
    EXPECT_EQ(b.m_ID, a.m_ID + 1);
}

TEST(GfxDevice, OwnedTextureIDsAndNativeRegistration)
{
    ScopedTestGfxDevice device;
    const TextureID owned = device->CreateOwnedTextureID();
    EXPECT_GE(owned.m_ID, 11u);
    EXPECT_EQ(device->GetOwnedTextureIDCount(), 1);
    int native = 0;
    // Registration puts the pointer in the global table under the texture's ID, and unregistering
    // sets that slot back to null.
    device->RegisterNativeTexture(owned, &native);
    EXPECT_EQ(GetResourceIDTable().GetResource(owned.m_ID), &native);
    device->UnregisterNativeTexture(owned);
    EXPECT_EQ(GetResourceIDTable().GetResource(owned.m_ID), nullptr);
    // Zeroed, so the surface starts without a texture ID and the call has to assign one. The test
    // then frees it.
    RenderSurfaceBase surface{};
    device->EnsureSurfaceTextureID(&surface);
    EXPECT_TRUE(surface.textureID.IsValid());
    device->FreeTextureID(surface.textureID);
}
