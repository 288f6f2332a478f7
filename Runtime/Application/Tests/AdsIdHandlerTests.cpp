// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Application/AdsIdHandler.h"

namespace
{
// Exercises how an AdsIdHandler queues listeners and answers them, using listeners that append
// each callback to a log owned by the test. Several listeners share one log, so the order of its
// entries is the order of notification. Requests are answered before RequestAdsId returns, which
// lets a test inspect the log right after the call. The fixture installs a fake identifier source
// around each of its tests, while the plain tests install none.
struct Notification
{
    std::string listener;
    std::string advertisingId;
    bool trackingEnabled;
    std::string errorText;
};

class RecordingListener : public IAdsIdListener
{
public:
    RecordingListener(std::vector<Notification>* log, const char* name) : m_Log(log), m_Name(name) {}
    void OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled, const core::string& errorText) override
    {
        // Copies both strings out of the callback's references, so an entry stays readable after
        // the callback has returned.
        m_Log->push_back({m_Name, advertisingId.c_str(), trackingEnabled, errorText.c_str()});
    }

private:
    std::vector<Notification>* m_Log;
    std::string m_Name;
};

// Makes a second request from inside its callback, once.
class RerequestingListener : public IAdsIdListener
{
public:
    RerequestingListener(AdsIdHandler* handler, IAdsIdListener* next) : m_Handler(handler), m_Next(next) {}
    void OnAdsIdReceived(const core::string&, bool, const core::string&) override
    {
        ++m_Calls;
        if (m_Next != nullptr)
        {
            IAdsIdListener* next = m_Next;
            // Cleared before the nested request: a callback arriving during that request then
            // finds null and only counts, instead of requesting again without end.
            m_Next = nullptr;
            m_Handler->RequestAdsId(next);
        }
    }
    int m_Calls = 0;

private:
    AdsIdHandler* m_Handler;
    IAdsIdListener* m_Next;
};

const char* FakeIdentifier()
{
    return "6D92078A-8246-4BA4-AE5B-76104861E7DC";
}
bool FakeTrackingAllowed()
{
    return true;
}

// Installs a platform that has an identifier for the lifetime of the fixture.
class AdsIdHandlerWithPlatform : public testing::Test
{
protected:
    // The source is installed by address, so it has to be removed in TearDown, before the fixture
    // and its m_Source are destroyed.
    void SetUp() override { SetAdvertisingIdentifierSource(&m_Source); }
    void TearDown() override { SetAdvertisingIdentifierSource(nullptr); }

    AdvertisingIdentifierSource m_Source = {&FakeIdentifier, &FakeTrackingAllowed};
};
} // namespace

TEST(AdsIdHandler, WithoutPlatformIdentifierListenerGetsEmptyIdAndNoTracking)
{
    AdsIdHandler handler;
    std::vector<Notification> log;
    RecordingListener listener(&log, "a");

    // The request succeeds even without an identifier; the listener is still called, with empty
    // values and no error text.
    EXPECT_TRUE(handler.RequestAdsId(&listener));

    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].advertisingId, "");
    EXPECT_FALSE(log[0].trackingEnabled);
    EXPECT_EQ(log[0].errorText, "");
    EXPECT_EQ(handler.GetListenerCount(), 0u);
}

TEST_F(AdsIdHandlerWithPlatform, TwoRequestsNotifyEachListenerExactlyOnce)
{
    AdsIdHandler handler;
    std::vector<Notification> log;
    RecordingListener first(&log, "first");
    RecordingListener second(&log, "second");

    handler.RequestAdsId(&first);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].listener, "first");
    EXPECT_EQ(log[0].advertisingId, FakeIdentifier());
    EXPECT_TRUE(log[0].trackingEnabled);

    handler.RequestAdsId(&second);
    // Were the first listener still queued, the second request would call it again and the log
    // would hold 3 entries.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].listener, "second");
    EXPECT_EQ(handler.GetAdvertisingId(), FakeIdentifier());
    EXPECT_TRUE(handler.IsTrackingEnabled());
}

TEST_F(AdsIdHandlerWithPlatform, QueuedListenersAreNotifiedOldestFirst)
{
    AdsIdHandler handler;
    std::vector<Notification> log;
    RecordingListener a(&log, "a");
    RecordingListener b(&log, "b");
    RecordingListener c(&log, "c");

    handler.AddListener(&a);
    handler.AddListener(&b);
    // Adding only queues: both listeners wait until the request for `c` answers all three.
    EXPECT_EQ(handler.GetListenerCount(), 2u);
    handler.RequestAdsId(&c);

    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].listener, "a");
    EXPECT_EQ(log[1].listener, "b");
    EXPECT_EQ(log[2].listener, "c");
    EXPECT_EQ(handler.GetListenerCount(), 0u);
}

TEST_F(AdsIdHandlerWithPlatform, ListenerRequestingFromItsCallbackIsServedWithoutDoubleCalls)
{
    AdsIdHandler handler;
    std::vector<Notification> log;
    RecordingListener inner(&log, "inner");
    RecordingListener later(&log, "later");
    RerequestingListener outer(&handler, &inner);

    handler.AddListener(&outer);
    handler.AddListener(&later);
    handler.NotifyListeners();

    // A count of 2 would mean that `outer` was still queued when its nested request walked the
    // listeners.
    EXPECT_EQ(outer.m_Calls, 1);
    // The nested request is answered at once; the outer walk then goes on with the listener after `outer`.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].listener, "inner");
    EXPECT_EQ(log[1].listener, "later");
    EXPECT_EQ(handler.GetListenerCount(), 0u);
}

TEST(AdsIdHandler, DestroyingWithQueuedListenersDoesNotCallThem)
{
    std::vector<Notification> log;
    RecordingListener a(&log, "a");
    RecordingListener b(&log, "b");
    {
        // The inner scope destroys the handler while both listeners and the log are still alive,
        // so a call from its destructor would show up in the log.
        AdsIdHandler handler;
        handler.AddListener(&a);
        handler.AddListener(&b);
        EXPECT_EQ(handler.GetListenerCount(), 2u);
    }
    EXPECT_TRUE(log.empty());
}

TEST(AdsIdHandler, ProcessWideHandlerIsOneObject)
{
    EXPECT_EQ(&GetAdsIdHandler(), &GetAdsIdHandler());
}
