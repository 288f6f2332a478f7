// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Threads/SharedObject.h"

namespace
{
// Races two threads to drop the two references to one object, 200 times over, and counts
// destructor runs. The counter lives outside the object, is zeroed before each round and is read
// after the join, when both releases are done.
std::atomic<int> s_Destroyed{0};

class CountedShared : public ThreadSharedObject<CountedShared>
{
public:
    CountedShared() : ThreadSharedObject<CountedShared>(kMemTest) {}
    ~CountedShared() override { ++s_Destroyed; }
};
} // namespace

TEST(SharedObject, ReleasedByTwoThreadsAtOnceIsDestroyedExactlyOnce)
{
    for (int round = 0; round < 200; ++round)
    {
        s_Destroyed = 0;
        CountedShared* shared = KORVA_NEW(CountedShared, kMemTest)();
        shared->AddRef();
        EXPECT_EQ(shared->GetRefCount(), 2);
        std::thread other([shared] { shared->Release(); });
        shared->Release();
        other.join();
        EXPECT_EQ(s_Destroyed.load(), 1);
    }
}
