// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlatformIdentificationTexts.h"

#include <gtest/gtest.h>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Checks that two engine events fill the identification texts from sources the fixture supplies,
// and that a callback list holds 128 entries and refuses the next. The fixture sets the sources
// before registering for the events, and the test then fires the events by hand. s_Allowed is what
// the analytics source returns, so flipping it between two events changes the outcome of the
// second.
bool s_Allowed = false;

class PlatformIdentificationTextsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PlatformIdentificationSources sources;
        sources.graphicsDescription = [] { return "OpenGL ES 3.2 on a test device"; };
        sources.cloudUserId = [] { return "cloud-user"; };
        sources.analyticsAllowed = [] { return s_Allowed; };
        sources.deviceIdentifier = [] { return std::string("device-42"); };
        SetPlatformIdentificationSources(sources);
        RegisterPlatformIdentificationCallbacks();
    }
    void TearDown() override
    {
        // Unregistering comes first, so no event can fill the texts again after the reset.
        UnregisterPlatformIdentificationCallbacks();
        ResetPlatformIdentificationTexts();
    }
};

TEST_F(PlatformIdentificationTextsTest, TheTwoEngineEventsFillTheTexts)
{
    EngineCallbacks::Get().graphicsCapsInitialized.Invoke();
    EXPECT_EQ(GetPlatformIdentificationTexts().graphicsDescription, "OpenGL ES 3.2 on a test device");

    s_Allowed = false;
    // The second argument, 77, is the one that arrives as the session value.
    EngineCallbacks::Get().analyticsSessionStateChanged.Invoke(1u, 77u, 0u);
    EXPECT_EQ(GetPlatformIdentificationTexts().sessionValue, 77u);
    EXPECT_EQ(GetPlatformIdentificationTexts().cloudUserId, "cloud-user");
    EXPECT_EQ(GetPlatformIdentificationTexts().deviceIdentifier, "unknown");
    EXPECT_EQ(GetPlatformIdentificationTexts().buildGUID, ""); // no build settings loaded

    s_Allowed = true;
    // The second event replaces "unknown" with the real identifier, so consent is asked for again
    // on each of the two events.
    EngineCallbacks::Get().analyticsSessionStateChanged.Invoke(2u, 78u, 5u);
    EXPECT_EQ(GetPlatformIdentificationTexts().deviceIdentifier, "device-42");
}

void Counting(void* counter)
{
    ++*static_cast<int*>(counter);
}

TEST(CallbackRegistration, A129thCallbackIsRefusedAndTheEarlierOnesStillRun)
{
    CallbackArray<> list;
    // One counter per registration shows which callbacks ran, not just how many.
    int counters[129] = {};
    for (int i = 0; i < 128; ++i)
        list.Register(nullptr, &Counting, &counters[i]);
    LogCapture log;
    // Index 128 is the 129th registration. It is refused with a log message and leaves the list
    // usable.
    list.Register(nullptr, &Counting, &counters[128]);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback.")) << log.Text();
    list.Invoke();
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(counters[i], 1) << i;
    EXPECT_EQ(counters[128], 0);
}
} // namespace
