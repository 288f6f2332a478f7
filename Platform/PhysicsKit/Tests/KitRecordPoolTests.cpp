// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The slab pools of the kit's actor and shape records: reuse, slabs across many records, slabs given back as they
// empty and with the pool, two threads at once, and a scene of bodies made and released over and over.
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/PhysicsKit/KitRecordPool.h"
#include "Platform/PhysicsKit/Tests/KitTestWorld.h"

namespace physkit_test
{
namespace
{
// The size of an actor record: slabs of 68.
constexpr size_t kRecordSize = 240;

/// A foundation whose allocator counts the blocks, so that a pool's slabs show as blocks of the kit.
struct CountedFoundation
{
    CountedFoundation()
    {
        foundation = createFoundation(kKitVersion, allocator, errors);
        ownBlocks = allocator.live;
    }
    ~CountedFoundation() { foundation->release(); }
    /// The allocator's blocks beside the foundation's own.
    int64_t blocks() const { return allocator.live - ownBlocks; }
    CountingAllocator allocator;
    int64_t ownBlocks = 0;
    RecordingErrors errors;
    Foundation* foundation = nullptr;
};

std::vector<void*> allocateRecords(RecordPool& pool, size_t count)
{
    std::vector<void*> records;
    for (size_t i = 0; i < count; ++i)
    {
        records.push_back(pool.allocate());
        std::memset(records.back(), 0xA5, kRecordSize); // the whole record is usable
    }
    return records;
}
} // namespace

TEST(RecordPool, AFreedRecordIsTheNextOneHandedOut)
{
    CountedFoundation f;
    RecordPool pool(kRecordSize);
    std::vector<void*> records = allocateRecords(pool, 5);
    pool.deallocate(records[1]);
    pool.deallocate(records[3]);
    EXPECT_EQ(pool.allocate(), records[3]);
    EXPECT_EQ(pool.allocate(), records[1]);
    EXPECT_EQ(pool.getSlabCount(), 1u);
    EXPECT_EQ(f.blocks(), 1) << "one slab, one block of the allocator";
    for (void* r : records)
        pool.deallocate(r);
}

TEST(RecordPool, ManyRecordsSpreadOverSlabsOfTheAllocator)
{
    CountedFoundation f;
    {
        RecordPool pool(kRecordSize);
        ASSERT_EQ(pool.getRecordsPerSlab(), 68u) << "(16 KiB - 32-byte slab header) / 240";
        const size_t count = 3 * pool.getRecordsPerSlab() + 1;
        std::vector<void*> records = allocateRecords(pool, count);
        EXPECT_EQ(pool.getSlabCount(), 4u);
        EXPECT_EQ(f.blocks(), 4);
        EXPECT_EQ(pool.getLiveCount(), count);
        std::set<uintptr_t> distinct;
        for (void* r : records)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
            distinct.insert(reinterpret_cast<uintptr_t>(r));
        }
        EXPECT_EQ(distinct.size(), count);
        // Records 240 bytes apart never overlap.
        for (auto it = distinct.begin(); std::next(it) != distinct.end(); ++it)
            EXPECT_GE(*std::next(it) - *it, kRecordSize);
        for (void* r : records)
            pool.deallocate(r);
        EXPECT_EQ(pool.getLiveCount(), 0u);
    }
    EXPECT_EQ(f.blocks(), 0) << "the pool gives back its slabs";
}

TEST(RecordPool, AnEmptiedSlabGoesBackUnlessItIsTheLastWithRoom)
{
    CountedFoundation f;
    RecordPool pool(kRecordSize);
    const size_t perSlab = pool.getRecordsPerSlab();
    std::vector<void*> records = allocateRecords(pool, 3 * perSlab);
    ASSERT_EQ(pool.getSlabCount(), 3u);
    // The first slab's records, all of them: that slab empties while the others are full, so it is kept.
    for (size_t i = 0; i < perSlab; ++i)
        pool.deallocate(records[i]);
    EXPECT_EQ(pool.getSlabCount(), 3u);
    // The second slab empties while the first has room: it goes back.
    for (size_t i = perSlab; i < 2 * perSlab; ++i)
        pool.deallocate(records[i]);
    EXPECT_EQ(pool.getSlabCount(), 2u);
    EXPECT_EQ(f.blocks(), 2);
    for (size_t i = 2 * perSlab; i < 3 * perSlab; ++i)
        pool.deallocate(records[i]);
    EXPECT_EQ(pool.getSlabCount(), 1u) << "one empty slab stays for the next record";
    // Making and freeing one record over and over takes no new slab.
    for (int i = 0; i < 10; ++i)
        pool.deallocate(pool.allocate());
    EXPECT_EQ(pool.getSlabCount(), 1u);
    EXPECT_EQ(f.blocks(), 1);
}

TEST(RecordPool, TwoThreadsTakeAndFreeRecordsAtOnce)
{
    CountedFoundation f;
    RecordPool pool(kRecordSize);
    constexpr int kRounds = 50, kPerRound = 100;
    bool intact[2] = {true, true};
    auto work = [&pool, &intact](int thread)
    {
        const unsigned char mark = static_cast<unsigned char>(thread + 1);
        for (int round = 0; round < kRounds; ++round)
        {
            std::vector<unsigned char*> mine;
            for (int i = 0; i < kPerRound; ++i)
            {
                mine.push_back(static_cast<unsigned char*>(pool.allocate()));
                std::memset(mine.back(), mark, kRecordSize);
            }
            // No record was handed to the other thread as well: every byte still holds this thread's mark.
            for (unsigned char* r : mine)
                for (size_t b = 0; b < kRecordSize; ++b)
                    intact[thread] = intact[thread] && r[b] == mark;
            for (unsigned char* r : mine)
                pool.deallocate(r);
        }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    EXPECT_TRUE(intact[0]);
    EXPECT_TRUE(intact[1]);
    EXPECT_EQ(pool.getLiveCount(), 0u);
    EXPECT_EQ(pool.getSlabCount(), 1u);
}

// Without a slab from the allocator, an actor or a shape is refused as out of memory, and the next one made once
// memory is back works.
TEST(RecordPool, AnActorOrShapeWithoutASlabIsRefused)
{
    KitTestWorld w;
    w.allocator.refuse = true;
    EXPECT_EQ(w.physics->createRigidDynamic(Transform()), nullptr);
    EXPECT_EQ(w.physics->createRigidStatic(Transform()), nullptr);
    EXPECT_TRUE(w.errors.contains("allocation of"));
    EXPECT_EQ(w.errors.codes.back(), ErrorCode::kOutOfMemory);
    w.allocator.refuse = false;
    RigidDynamic* body = w.physics->createRigidDynamic(Transform());
    ASSERT_NE(body, nullptr);
    w.allocator.refuse = true;
    EXPECT_EQ(body->createShape(BoxGeometry(Vec3(0.5f, 0.5f, 0.5f)), *w.material), nullptr);
    EXPECT_EQ(body->getNbShapes(), 0u);
    w.allocator.refuse = false;
    EXPECT_NE(body->createShape(BoxGeometry(Vec3(0.5f, 0.5f, 0.5f)), *w.material), nullptr);
    EXPECT_EQ(w.physics->getNbShapes(), 1u);
    body->release();
}

// What a host does when it loads and unloads a level: the kit's blocks after the second round are those after the
// first (the records of the second come from the slabs the first left, or slabs made anew for them).
TEST(RecordPool, ASceneOfBodiesMadeAndReleasedOverAndOverDoesNotGrow)
{
    KitTestWorld w;
    const int64_t before = w.allocator.live;
    int64_t afterRound[3] = {};
    for (int64_t& live : afterRound)
    {
        std::vector<RigidDynamic*> bodies;
        for (int i = 0; i < 300; ++i)
            bodies.push_back(w.addDynamicBox(Vec3(float(i % 20) * 2.0f, 1.0f + float(i / 20) * 2.0f, 0), Vec3(0.5f, 0.5f, 0.5f)));
        ASSERT_TRUE(w.step(3));
        w.actors.clear();
        for (RigidDynamic* body : bodies)
            body->release();
        live = w.allocator.live;
    }
    EXPECT_EQ(afterRound[1], afterRound[0]);
    EXPECT_EQ(afterRound[2], afterRound[0]);
    // What stays is one empty slab of each pool, at most, beside the scene's own blocks.
    EXPECT_LE(afterRound[0] - before, 2);
}
} // namespace physkit_test
