// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/KorvaAnalytics/Public/CustomEvents.h"
#include "Modules/KorvaConnect/Public/ConnectService.h"

namespace CustomEventsTests
{
using namespace KorvaAnalyticsService;

// Checks the custom event limiter and the JSON envelope of custom events against a clock the tests
// set by hand. The fixture installs that clock, then gives the limiter its configuration and a
// callback which stores each limit report as text. A test sends events through the limiter, moves
// the clock or edits the configuration, and compares both the returned codes and the stored
// reports. Other tests build an event and compare its size, its parameter count or its exact JSON.
uint64_t s_FakeTime = 0;
uint64_t ReadFakeTime()
{
    return s_FakeTime;
}

// Overwrites the event's timestamp with 5, so the whole JSON text can be compared literally.
std::string Envelope(CloudWebService::CloudServiceEvent& event)
{
    event.ts = 5;
    core::string text;
    CloudWebService::WriteEventEnvelope(event, text, 1, "analytics");
    return text.c_str();
}

// userData is the vector given to the limiter's constructor. The event is turned into text at
// once, so the tests compare strings and keep no reference to it.
void RecordLimitEvent(void* userData, CloudWebService::CloudServiceEvent& event)
{
    static_cast<std::vector<std::string>*>(userData)->push_back(Envelope(event));
}

class CustomEventsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_FakeTime = 1000;
        KorvaConnect::SetConnectRealtimeClock(&ReadFakeTime);
    }
    // The clock hook is set through a free function, not through the fixture, so it has to be
    // undone here or it would outlast the test.
    void TearDown() override { KorvaConnect::SetConnectRealtimeClock(nullptr); }

    KorvaConnect::AnalyticsConfigValue m_Config;
    std::vector<std::string> m_LimitEvents;
    // Declared last because members are initialised in order and this one is given the two above
    // it. Tests change m_Config after construction and expect the limiter to follow.
    CustomEventLimiter m_Limiter{m_Config, &RecordLimitEvent, &m_LimitEvents};
};

TEST_F(CustomEventsTest, NameCountAndSizeLimits)
{
    struct Case
    {
        size_t nameLength;
        int parameters;
        size_t stringLength;
        int32_t expected;
    };
    // The cases come in pairs on either side of a limit: a name of 100 or 101 characters, 10 or 11
    // parameters, a total size of 500 or 501.
    const Case cases[] = {
        {100, 0, 0, kCustomEventOk},          {101, 0, 0, kCustomEventSizeLimit}, {1, 10, 0, kCustomEventOk},
        {1, 11, 0, kCustomEventTooManyItems}, {1, 0, 499, kCustomEventOk},        {1, 0, 500, kCustomEventSizeLimit},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nameLength << " " << c.parameters << " " << c.stringLength);
        UserCustomEvent event(std::string(c.nameLength, 'n').c_str());
        // The number in the name keeps parameters distinct (p0, p1 and so on); a repeated name
        // would be refused and end the test here.
        for (int i = 0; i < c.parameters; ++i)
            ASSERT_TRUE(event.AddBool(("p" + std::to_string(i)).c_str(), true));
        if (c.stringLength != 0)
        {
            ASSERT_TRUE(event.AddString("a", std::string(c.stringLength, 's').c_str()));
            EXPECT_EQ(event.GetTotalSize(), c.stringLength + 1);
        }
        EXPECT_EQ(m_Limiter.CheckCustomEventLimits(event), c.expected);
    }
}

TEST_F(CustomEventsTest, ARepeatedParameterNameIsRefused)
{
    UserCustomEvent event("e");
    ASSERT_TRUE(event.AddString("x", "abc"));
    EXPECT_FALSE(event.AddBool("x", true));
    // Still 1 + 3 from the first add: the refused one changes neither the size nor the count, even
    // though its type differs.
    EXPECT_EQ(event.GetTotalSize(), 4u);
    EXPECT_EQ(event.GetParameterCount(), 1u);
}

TEST_F(CustomEventsTest, ParametersAreWrittenInTheOrderAdded)
{
    UserCustomEvent event("jump");
    // The names are not in alphabetical order, so a writer that sorted them would fail the
    // comparison.
    event.AddString("z", "top");
    event.AddInt32("a", -3);
    // The largest 64-bit unsigned value, which has to come out with every digit and no sign.
    event.AddUInt64("m", 18446744073709551615ull);
    event.AddBool("b", false);
    EXPECT_EQ(Envelope(event), "{\"type\":\"analytics.custom.v1\",\"msg\":{\"ts\":5,\"name\":\"jump\",\"custom_params\":"
                               "{\"z\":\"top\",\"a\":-3,\"m\":18446744073709551615,\"b\":false}}}");
    // Without parameters "custom_params" is left out altogether, while an empty name is still
    // written.
    UserCustomEvent bare("");
    EXPECT_EQ(Envelope(bare), "{\"type\":\"analytics.custom.v1\",\"msg\":{\"ts\":5,\"name\":\"\"}}");
}

TEST_F(CustomEventsTest, TheHourlyWindowReportsDropsOnceAndResumesWithTheirCount)
{
    UserCustomEvent event("e");
    // No custom limit is configured, so this uses up the default of 100 events.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(m_Limiter.CheckCustomEventLimits(event), kCustomEventOk) << i;
    s_FakeTime += 250;
    EXPECT_EQ(m_Limiter.CheckCustomEventLimits(event), kCustomEventTooMany);
    // A second refusal adds to the dropped count but not to the reports.
    EXPECT_EQ(m_Limiter.CheckCustomEventLimits(event), kCustomEventTooMany);
    // The counters start at zero, so the first window runs from start-up.
    EXPECT_EQ(m_LimitEvents, (std::vector<std::string>{"{\"type\":\"analytics.customLimitReached.v1\",\"msg\":{\"ts\":5,"
                                                       "\"limit\":100,\"time_remaining_in_msec\":1250,"
                                                       "\"limit_reached_in_msec\":3598750}}"}));
    // Exactly one hour after zero already belongs to the next window. The first call there is
    // accepted and reports the two refused events.
    s_FakeTime = 3600000;
    EXPECT_EQ(m_Limiter.CheckCustomEventLimits(event), kCustomEventOk);
    ASSERT_EQ(m_LimitEvents.size(), 2u);
    EXPECT_EQ(m_LimitEvents[1], "{\"type\":\"analytics.customLimitResumed.v1\",\"msg\":{\"ts\":5,\"dropped_events\":2}}");
}

TEST_F(CustomEventsTest, ANamedLimitCountsOnlyItsOwnEvents)
{
    KorvaConnect::LimitEventConfig jump;
    jump.max_event_per_hour = 3;
    m_Config.custom_limits[core::string("jump")] = jump;
    UserCustomEvent jumpEvent("jump");
    UserCustomEvent other("run");
    std::vector<int32_t> results;
    for (int i = 0; i < 5; ++i)
        results.push_back(m_Limiter.CheckCustomEventLimits(jumpEvent));
    EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 0, 5, 5}));
    EXPECT_EQ(m_Limiter.CheckCustomEventLimits(other), kCustomEventOk);
    ASSERT_EQ(m_LimitEvents.size(), 1u);
    // The trailing comma makes sure the limit is 3 and not a longer number that starts with 3.
    EXPECT_NE(m_LimitEvents[0].find("\"limit\":3,"), std::string::npos);
    EXPECT_NE(m_LimitEvents[0].find("\"name\":\"jump\""), std::string::npos);
    // The event has already used up its limit, yet the expected answer is that it is disabled, so
    // that check wins over the count.
    m_Config.custom_limits[core::string("jump")].enabled = false;
    EXPECT_EQ(m_Limiter.CheckCustomEventLimits(jumpEvent), kCustomEventDisabled);
}
} // namespace CustomEventsTests
