// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Modules/CloudWebServices/Public/DispatchBackoff.h"

namespace DispatchBackoffTests
{
using CloudWebService::DispatchBackoff;

dynamic_array<int32_t> Delays(std::initializer_list<int32_t> values)
{
    dynamic_array<int32_t> delays;
    for (int32_t value : values)
        delays.push_back(value);
    return delays;
}

TEST(DispatchBackoff, ConsecutiveFailuresWalkTheListAndRepeatItsLastEntry)
{
    const dynamic_array<int32_t> delays = Delays({1, 2, 30, 60, 120, 300});
    DispatchBackoff backoff;
    std::vector<uint32_t> waits;
    uint32_t now = 1000;
    for (int i = 0; i < 7; ++i)
    {
        const uint32_t delay = backoff.OnFailure(delays, now);
        waits.push_back(delay);
        EXPECT_FALSE(backoff.TakeDue(now + delay - 1));
        EXPECT_TRUE(backoff.TakeDue(now + delay));
        EXPECT_FALSE(backoff.TakeDue(now + delay)); // taken once
        now += delay;
    }
    EXPECT_EQ(waits, (std::vector<uint32_t>{2, 30, 60, 120, 300, 300, 300}));

    backoff.OnDelivered();
    EXPECT_EQ(backoff.OnFailure(delays, now), 2u); // a delivery starts the list again
}

TEST(DispatchBackoff, ResetDuringAWaitShortensItToTheFirstEntry)
{
    const dynamic_array<int32_t> delays = Delays({1, 2, 30, 60, 120, 300});
    DispatchBackoff backoff;
    backoff.OnFailure(delays, 100);
    backoff.OnFailure(delays, 102); // waits 30
    backoff.Reset(delays);
    EXPECT_EQ(backoff.GetDelay(), 1u);
    EXPECT_TRUE(backoff.TakeDue(103));
    EXPECT_EQ(backoff.OnFailure(delays, 200), 2u);

    DispatchBackoff idle;
    idle.Reset(delays); // no wait pending: nothing starts
    EXPECT_EQ(idle.GetDelay(), 0u);
    EXPECT_FALSE(idle.TakeDue(1000000));
}

TEST(DispatchBackoff, EmptyListWaitsSixtySeconds)
{
    const dynamic_array<int32_t> none;
    DispatchBackoff backoff;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(backoff.OnFailure(none, 10), 60u);
    backoff.Reset(none);
    EXPECT_EQ(backoff.GetDelay(), 60u);
}

TEST(DispatchBackoff, WhichResponsesDeliverTheBatch)
{
    struct Case
    {
        uint32_t code;
        bool transferFailed;
        bool delivered;
    };
    const Case cases[] = {
        {200, false, true},  {204, false, true},  {404, false, true},  {400, true, true}, {499, false, true}, {408, false, false},
        {429, false, false}, {500, false, false}, {503, false, false}, {0, true, false},  {200, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CloudWebService::IsBatchDelivered(c.code, c.transferFailed), c.delivered);
    }
}
} // namespace DispatchBackoffTests
