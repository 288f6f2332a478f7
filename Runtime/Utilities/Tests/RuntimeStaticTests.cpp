// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Counts its own constructions and destructions, so a test can tell one object from an extra one
// made and thrown away. The counters are atomic because the racing test may construct from several
// threads.
struct Tracked
{
    static inline std::atomic<int> s_Constructed{0};
    static inline std::atomic<int> s_Destroyed{0};
    int value = 42;
    Tracked() { ++s_Constructed; }
    ~Tracked() { ++s_Destroyed; }
};

class RuntimeStaticTest : public testing::Test
{
protected:
    // The counters are static and outlast each test, so they start again from zero here.
    void SetUp() override
    {
        Tracked::s_Constructed = 0;
        Tracked::s_Destroyed = 0;
    }
    // Belongs to the fixture, so it outlives the holders, which are locals of the test bodies and
    // refer to it.
    RuntimeInitCleanupList m_List;
};
} // namespace

TEST_F(RuntimeStaticTest, CreateLaterWaitsForInitialisationAndCleanupDestroys)
{
    // The flag true puts creation off until the list runs its initialisations, so Get answers null
    // until then.
    RuntimeStatic<Tracked> holder(kMemTest, "Area", "Object", true, m_List);
    EXPECT_EQ(holder.Get(), nullptr);
    m_List.ExecuteInitializations();
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_EQ(holder.Get()->value, 42);
    // The object is placed on a 16-byte boundary, although its single int needs less.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(holder.Get()) % 16, 0u);
    m_List.ExecuteCleanup();
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(Tracked::s_Constructed, 1);
    EXPECT_EQ(Tracked::s_Destroyed, 1);
}

TEST_F(RuntimeStaticTest, CreateAtOnceHoldsItsObjectImmediately)
{
    RuntimeStatic<Tracked> holder(kMemTest, "Area", "Object", false, m_List);
    EXPECT_NE(holder.Get(), nullptr);
    // The object already exists, so this run must not build a second one; the count stays at 1.
    m_List.ExecuteInitializations();
    EXPECT_EQ(Tracked::s_Constructed, 1);
    m_List.ExecuteCleanup();
    EXPECT_EQ(Tracked::s_Destroyed, 1);
}

TEST_F(RuntimeStaticTest, NamesAreCutTo31Characters)
{
    // Of these 40 characters the first 31 stay: three full runs of ten digits and one more "0".
    // The null object name reads back as an empty string.
    RuntimeStatic<Tracked> holder(kMemTest, "0123456789012345678901234567890123456789", nullptr, true, m_List);
    EXPECT_STREQ(holder.GetAreaName(), "0123456789012345678901234567890");
    EXPECT_STREQ(holder.GetObjectName(), "");
    EXPECT_EQ(holder.GetMemoryLabel(), MemLabelId(kMemTest));
}

TEST_F(RuntimeStaticTest, RacingFirstUsesCreateOneObject)
{
    for (int round = 0; round < 50; ++round)
    {
        // A new holder each round gives the threads a first use to race for. The list is never run
        // here, so EnsureCreated is the only thing that can create the object.
        RuntimeStatic<Tracked> holder(kMemTest, "Race", "Tracked", true, m_List);
        std::atomic<bool> go{false};
        // Sized before the threads start, and each thread writes only its own element. No lock is
        // needed, since the elements are read after the joins.
        std::vector<Tracked*> seen(4, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
        {
            // The index is captured by value because the loop changes it while threads run. The
            // rest is captured by reference and stays alive until the joins.
            threads.emplace_back(
                [&, i]
                {
                    // Holds the threads back until all of them exist, so that their calls overlap
                    // as much as possible.
                    while (!go.load())
                        std::this_thread::yield();
                    seen[i] = holder.EnsureCreated();
                });
        }
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        for (Tracked* object : seen)
            EXPECT_EQ(object, seen[0]);
        // No clean-up run takes place here, so each round destroys its own object, which gives the
        // 50 destructions counted below.
        holder.Destroy();
    }
    // One object for each of the 50 rounds. A thread that built a spare object and dropped it
    // after losing the race would raise this count.
    EXPECT_EQ(Tracked::s_Constructed, 50);
    EXPECT_EQ(Tracked::s_Destroyed, 50);
}
