// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/KorvaConnect/Public/ConnectScriptEvents.h"
#include "Modules/KorvaConnect/Public/ConnectService.h"
#include "Modules/KorvaConnect/Tests/ConnectTestSupport.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace ConnectServiceTests
{
using KorvaConnect::KorvaConnectService;

// Checks the session rules of KorvaConnectService: when a new id is made, what counts as elapsed
// time, which changes are announced, and how ids are stored. The fixture sets the fake clock to
// 1000 ms, clears the connect preferences and registers a recorder that appends to
// s_Announcements. Tests then drive a service through SetSessionState or the engine callbacks and
// move the clock by hand, so no test waits in real time. Script announcements go through a
// separate receiver and list.
struct Announcement
{
    uint32_t state;
    uint64_t id;
    uint64_t elapsed;
};
// At file scope because the callback is a plain function without an object to write to; SetUp
// empties it for each test.
std::vector<Announcement> s_Announcements;
void RecordAnnouncement(uint32_t state, uint64_t id, uint64_t elapsed)
{
    s_Announcements.push_back({state, id, elapsed});
}

class ConnectServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Announcements.clear();
        ConnectTestSupport::UseFakeConnectClock(1000);
        ConnectTestSupport::UseTestPlayerPrefs();
        EngineCallbacks::Get().analyticsSessionStateChanged.Register(&RecordAnnouncement);
    }
    void TearDown() override
    {
        // The callback list belongs to a global object that outlives the test, so the recorder has
        // to be taken out again.
        EngineCallbacks::Get().analyticsSessionStateChanged.Unregister(&RecordAnnouncement);
        ConnectTestSupport::RestoreConnectClock();
    }
    KorvaConnectService m_Service;
};

TEST_F(ConnectServiceTest, AResumeWithinThirtyMinutesKeepsTheSession)
{
    struct Case
    {
        uint64_t pause;
        bool newSession;
    };
    // 1800000 ms is 30 * 60 * 1000, exactly thirty minutes, and still keeps the session; one
    // millisecond more starts a new one.
    for (const Case c : {Case{1800000, false}, Case{1800001, true}})
    {
        SCOPED_TRACE(c.pause);
        // A service of its own for each case, so the second does not continue the first one's
        // session.
        KorvaConnectService service;
        service.SetSessionState(KorvaConnect::kSessionStarted);
        ASSERT_TRUE(service.GetSessionChanged());
        const uint64_t first = service.GetSessionId();
        ConnectTestSupport::AdvanceFakeConnectClock(2000);
        service.SetSessionState(KorvaConnect::kSessionPaused);
        ConnectTestSupport::AdvanceFakeConnectClock(c.pause);
        service.SetSessionState(KorvaConnect::kSessionResumed);
        EXPECT_EQ(service.GetSessionChanged(), c.newSession);
        EXPECT_EQ(service.GetSessionId() != first, c.newSession);
        // The session ran 2000 ms before the pause. A kept session still reports 2000, without the
        // pause, and a new one starts from 0.
        EXPECT_EQ(service.GetSessionElapsedMs(), c.newSession ? 0u : 2000u);
        EXPECT_EQ(KorvaConnect::GetUInt64Pref("korva.player_sessionid", 0), service.GetSessionId());
    }
}

TEST_F(ConnectServiceTest, PausesBeforeAStartAndRepeatedPausesAreIgnored)
{
    m_Service.SetSessionState(KorvaConnect::kSessionPaused);
    m_Service.SetSessionState(KorvaConnect::kSessionResumed);
    EXPECT_TRUE(s_Announcements.empty());
    m_Service.SetSessionState(KorvaConnect::kSessionStarted);
    m_Service.SetSessionState(KorvaConnect::kSessionPaused);
    m_Service.SetSessionState(KorvaConnect::kSessionPaused);
    // One start and one pause: the second pause adds nothing, and neither did the two calls before
    // the start.
    ASSERT_EQ(s_Announcements.size(), 2u);
    EXPECT_EQ(s_Announcements[0].state, 1u);
    EXPECT_EQ(s_Announcements[1].state, 2u);
    EXPECT_EQ(s_Announcements[1].id, m_Service.GetSessionId());
}

TEST_F(ConnectServiceTest, ElapsedTimeCountsOnlyRunningTime)
{
    m_Service.SetSessionState(KorvaConnect::kSessionStarted);
    ConnectTestSupport::AdvanceFakeConnectClock(10000);
    m_Service.SetSessionState(KorvaConnect::kSessionPaused);
    ConnectTestSupport::AdvanceFakeConnectClock(5000);
    EXPECT_EQ(m_Service.GetSessionElapsedMs(), 10000u);
    m_Service.SetSessionState(KorvaConnect::kSessionResumed);
    ConnectTestSupport::AdvanceFakeConnectClock(3000);
    // 10000 ms before the pause plus 3000 ms after it; the 5000 ms in between are left out.
    EXPECT_EQ(m_Service.GetSessionElapsedMs(), 13000u);
}

TEST_F(ConnectServiceTest, SessionIdsNeverSetBitSixtyThree)
{
    KorvaConnectService service;
    uint64_t seen = 0;
    for (int i = 0; i < 10000; ++i)
    {
        service.SetSessionState(KorvaConnect::kSessionStarted);
        // The ids are combined with OR, so a single id with bit 63 set would leave that bit in the
        // result. Scripts receive the id as int64_t, where such an id would turn negative.
        seen |= service.GetSessionId();
        service.SetSessionState(KorvaConnect::kSessionStopped);
    }
    EXPECT_EQ(seen >> 63, 0u);
    EXPECT_NE(seen >> 62, 0u); // the ids do use the bits below
}

TEST_F(ConnectServiceTest, TheNotificationsDriveTheSession)
{
    m_Service.RegisterCallbacks();
    // Registering twice must count as once: after the single UnregisterCallbacks below, a pause no
    // longer reaches the service and the state stays 1.
    m_Service.RegisterCallbacks();
    EngineCallbacks::Get().playerPauseChanged.Invoke(true); // before any start: ignored
    EXPECT_EQ(m_Service.GetSessionState(), 0u);
    m_Service.SetSessionState(KorvaConnect::kSessionStarted);
    EngineCallbacks::Get().playerPauseChanged.Invoke(true);
    EXPECT_EQ(m_Service.GetSessionState(), 2u);
    EngineCallbacks::Get().playerPauseChanged.Invoke(false);
    EXPECT_EQ(m_Service.GetSessionState(), 3u);
    EngineCallbacks::Get().playerQuit.Invoke();
    EXPECT_EQ(m_Service.GetSessionState(), 0u);
    m_Service.SetSessionState(KorvaConnect::kSessionStarted);
    m_Service.UnregisterCallbacks();
    EngineCallbacks::Get().playerPauseChanged.Invoke(true);
    EXPECT_EQ(m_Service.GetSessionState(), 1u);
}

TEST_F(ConnectServiceTest, AllZeroUserIdsAreReplacedAndKept)
{
    PlayerPrefsSetString(core::string("korva.cloud_userid"), core::string("00000000000000000000000000000000"));
    const core::string made = KorvaConnect::GetCloudUserId(nullptr);
    EXPECT_EQ(made.size(), 32u);
    EXPECT_STRNE(made.c_str(), "00000000000000000000000000000000");
    // The second call returns the same id, so the generated one was stored and not made anew.
    EXPECT_STREQ(KorvaConnect::GetCloudUserId(nullptr).c_str(), made.c_str());
    PlayerPrefsSetString(core::string("korva.cloud_userid"), core::string());
    // With the stored id cleared, the callback supplies one, and the next line shows that it is
    // also written to the preferences.
    EXPECT_STREQ(KorvaConnect::GetCloudUserId([] { return core::string("legacy"); }).c_str(), "legacy");
    EXPECT_STREQ(PlayerPrefsGetString(core::string("korva.cloud_userid"), core::string()).c_str(), "legacy");
}
// Ids held before the preferences are replaced are written back after; empty or zero ones are not written.
TEST_F(ConnectServiceTest, HeldIdsAreWrittenBackAfterThePreferencesChanged)
{
    const core::string userKey("korva.cloud_userid");
    const core::string sessionKey("korva.player_sessionid");
    PlayerPrefsSetString(userKey, core::string("0123456789abcdef0123456789abcdef"));
    // 2^63 - 1, the largest id with bit 63 clear. It is kept as decimal text, so all 19 digits
    // must survive the round trip.
    KorvaConnect::SetUInt64Pref("korva.player_sessionid", 9223372036854775807ull);
    // false takes the ids from the preferences, true puts them back; whatever is written in
    // between is overwritten.
    KorvaConnectService::HoldIds(false);
    PlayerPrefsSetString(userKey, core::string("replaced"));
    PlayerPrefsSetString(sessionKey, core::string("5"));
    KorvaConnectService::HoldIds(true);
    EXPECT_STREQ(PlayerPrefsGetString(userKey, core::string()).c_str(), "0123456789abcdef0123456789abcdef");
    EXPECT_STREQ(PlayerPrefsGetString(sessionKey, core::string()).c_str(), "9223372036854775807");
    EXPECT_EQ(KorvaConnect::GetUInt64Pref("korva.player_sessionid", 0), 9223372036854775807ull);

    PlayerPrefsSetString(userKey, core::string());
    PlayerPrefsSetString(sessionKey, core::string("0"));
    // This second hold must also forget the ids of the first, or they would come back here in
    // place of "kept" and 7.
    KorvaConnectService::HoldIds(false);
    PlayerPrefsSetString(userKey, core::string("kept"));
    PlayerPrefsSetString(sessionKey, core::string("7"));
    KorvaConnectService::HoldIds(true);
    EXPECT_STREQ(PlayerPrefsGetString(userKey, core::string()).c_str(), "kept");
    EXPECT_EQ(KorvaConnect::GetUInt64Pref("korva.player_sessionid", 0), 7u);
}

// What a script receiver gets: the same values as the engine callback but with signed numbers,
// plus whether the change began a new session.
struct ScriptAnnouncement
{
    uint32_t state;
    int64_t id;
    int64_t elapsed;
    bool changed;
};
std::vector<ScriptAnnouncement> s_ScriptAnnouncements;
void RecordScriptAnnouncement(uint32_t state, int64_t id, int64_t elapsed, bool changed)
{
    s_ScriptAnnouncements.push_back({state, id, elapsed, changed});
}

TEST_F(ConnectServiceTest, SessionChangesReachTheInstalledScriptReceiverOnly)
{
    // The fixture's SetUp clears only s_Announcements, so this list is emptied here.
    s_ScriptAnnouncements.clear();
    m_Service.SetSessionState(KorvaConnect::kSessionStarted);
    EXPECT_TRUE(s_ScriptAnnouncements.empty());
    KorvaConnect::ConnectScriptEvents events;
    events.sessionStateChanged = &RecordScriptAnnouncement;
    KorvaConnect::SetConnectScriptEvents(events);
    ConnectTestSupport::AdvanceFakeConnectClock(500);
    m_Service.SetSessionState(KorvaConnect::kSessionPaused);
    // An empty set of events removes the receiver. Left installed, it would go on recording in
    // later tests.
    KorvaConnect::SetConnectScriptEvents(KorvaConnect::ConnectScriptEvents());
    m_Service.SetSessionState(KorvaConnect::kSessionResumed);
    // Only the pause is recorded: the start came before the receiver was installed and the resume
    // after it was removed. The clock moved 500 ms in between, and a pause does not begin a new
    // session.
    ASSERT_EQ(s_ScriptAnnouncements.size(), 1u);
    EXPECT_EQ(s_ScriptAnnouncements[0].state, 2u);
    EXPECT_EQ(s_ScriptAnnouncements[0].id, static_cast<int64_t>(m_Service.GetSessionId()));
    EXPECT_EQ(s_ScriptAnnouncements[0].elapsed, 500);
    EXPECT_FALSE(s_ScriptAnnouncements[0].changed);
}
} // namespace ConnectServiceTests
