// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/NewInput/NewInputSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Testing/LogCapture.h"

namespace
{
// A copy of one delivered event that stays valid after the delivery. The bytes include the header,
// so offsets into them are offsets into the event.
struct DeliveredEvent
{
    uint32_t type;
    uint16_t size;
    uint16_t deviceId;
    uint32_t eventId;
    std::vector<uint8_t> bytes;
};

// Appends without clearing, so repeated deliveries can gather into one vector, as the test with
// several producers does.
void NewInputSystemCollect(const InputEventHeader& event, void* userData)
{
    auto* events = static_cast<std::vector<DeliveredEvent>*>(userData);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&event);
    DeliveredEvent delivered;
    std::memcpy(&delivered.type, bytes, 4);
    std::memcpy(&delivered.size, bytes + 4, 2);
    std::memcpy(&delivered.deviceId, bytes + 6, 2);
    std::memcpy(&delivered.eventId, bytes + 8, 4);
    delivered.bytes.assign(bytes, bytes + delivered.size);
    events->push_back(delivered);
}

// An event of `size` bytes with `type`, the device id and a recognisable fill after the header.
std::vector<uint8_t> MakeEvent(uint32_t type, int size, uint16_t deviceId = 1, uint32_t stateFormat = 0x41424344)
{
    // Holds at least 24 bytes whatever size is asked for, because the header fields and the format
    // are always written. The size field still carries the requested value, so events with a size
    // of 7 can be built without writing out of range.
    std::vector<uint8_t> bytes(static_cast<size_t>(size < 24 ? 24 : size), 0);
    const uint16_t size16 = static_cast<uint16_t>(size);
    std::memcpy(bytes.data(), &type, 4);
    std::memcpy(bytes.data() + 4, &size16, 2);
    std::memcpy(bytes.data() + 6, &deviceId, 2);
    const double time = 2.5;
    std::memcpy(bytes.data() + 12, &time, 8);
    std::memcpy(bytes.data() + 20, &stateFormat, 4);
    // Each byte depends on its position, so shifted or mixed-up data shows: byte 24 holds 168, and
    // byte 37 holds 259 - 256 = 3.
    for (size_t i = 24; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

void Queue(NewInputSystem& system, std::vector<uint8_t>& event)
{
    system.QueueEvent(reinterpret_cast<InputEventHeader*>(event.data()));
}

// Counts how often it is polled; the constructor argument decides whether it asks for polling at
// all.
class CountingDevice final : public InputDeviceCallbacks
{
public:
    explicit CountingDevice(bool wantsPolling) : m_WantsPolling(wantsPolling) {}
    int64_t DeviceCommand(uint32_t, void*, int32_t) override { return -1; }
    void Poll() override { polls.fetch_add(1); }
    bool WantsPolling() override { return m_WantsPolling; }
    // Atomic because the polling thread raises it while the test's thread reads it.
    std::atomic<int> polls{0};

private:
    bool m_WantsPolling;
};

// Destroying the system after each test lets the next one begin with empty buffers and with event
// and device ids starting at 1 again.
class NewInputSystemTest : public testing::Test
{
protected:
    void TearDown() override { DestroyNewInputSystem(); }
    NewInputSystem& System() { return GetNewInputSystem(); }
    std::vector<DeliveredEvent> Deliver()
    {
        std::vector<DeliveredEvent> events;
        System().DeliverEvents(&NewInputSystemCollect, &events);
        return events;
    }
};
} // namespace

// The first character takes the highest byte, so little-endian memory holds the code backwards and
// 'STAT' reads as "TATS".
TEST(InputEvents, FourCCsAreBigEndianCharactersStoredLittleEndian)
{
    const uint32_t code = MakeInputFourCC('S', 'T', 'A', 'T');
    uint8_t bytes[4];
    std::memcpy(bytes, &code, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "TATS");
}

// Fills the system up to its limit and checks that each further attempt fails with id 0 and adds
// no registration.
TEST_F(NewInputSystemTest, RegistrationsStopAtTheLimitAndKeepFailing)
{
    NewInputSystem& system = System();
    const core::string description("{}");
    int32_t last = 0;
    for (int i = 0; i < NewInputSystem::kMaxDeviceRegistrations; ++i)
        last = system.RegisterDevice(description, nullptr);
    // The last valid id is also the largest value that fits the event's 16-bit device field.
    EXPECT_EQ(last, 65535);

    LogCapture log;
    EXPECT_EQ(system.RegisterDevice(core::string("{\"product\":\"Pad\"}"), nullptr), 0);
    EXPECT_TRUE(log.Contains("Couldn't register input device ({\"product\":\"Pad\"}); exceeded maximum number of device "
                             "registrations (65535)\n"));
    EXPECT_EQ(system.RegisterDevice(description, nullptr), 0);
    EXPECT_EQ(system.GetRegistrations().size(), 65535u);
}

// A state event above 1024 bytes is not dropped but sent as several delta events, each with its
// own event id and with the original device, time and format.
TEST_F(NewInputSystemTest, OversizedStateIsSplitIntoDeltaChunks)
{
    std::vector<uint8_t> state = MakeEvent(kInputEventState, 1025, 3);
    Queue(System(), state);
    const std::vector<DeliveredEvent> events = Deliver();
    ASSERT_EQ(events.size(), 2u);
    // A delta has a 28-byte head, which leaves 1024 - 28 = 996 bytes of state in each chunk. The
    // state here is 1025 - 24 = 1001 bytes, so the second chunk starts at 996 and carries the last
    // 5 bytes, 33 in all.
    const uint32_t expectedOffsets[] = {0, 996};
    const uint16_t expectedSizes[] = {1024, 33};
    for (size_t i = 0; i < 2; ++i)
    {
        const DeliveredEvent& delta = events[i];
        EXPECT_EQ(delta.type, kInputEventDeltaState);
        EXPECT_EQ(delta.size, expectedSizes[i]);
        EXPECT_EQ(delta.deviceId, 3);
        EXPECT_EQ(delta.eventId, i + 1);
        uint32_t format, offset;
        double time;
        std::memcpy(&time, delta.bytes.data() + 12, 8);
        std::memcpy(&format, delta.bytes.data() + 20, 4);
        std::memcpy(&offset, delta.bytes.data() + 24, 4);
        EXPECT_EQ(time, 2.5);
        EXPECT_EQ(format, 0x41424344u);
        EXPECT_EQ(offset, expectedOffsets[i]);
        // The delta's payload starts at byte 28 and the state's at byte 24, so the chunk's offset
        // counts from the start of the state and not of the event.
        EXPECT_EQ(0, std::memcmp(delta.bytes.data() + 28, state.data() + 24 + offset, delta.size - 28u));
    }
}

TEST_F(NewInputSystemTest, EventSizesOutsideTheLimitsAreDropped)
{
    struct Case
    {
        uint32_t type;
        int size;
        bool queued;
    };
    // Both limits are inclusive: 8 and 1024 pass, 7 does not. Splitting is for state events only,
    // so a removal event of 1025 bytes is dropped.
    const Case cases[] = {
        {kInputEventState, 1024, true},
        {kInputEventDeviceRemoved, 1025, false},
        {kInputEventState, 7, false},
        {kInputEventState, 8, true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> event = MakeEvent(c.type, c.size);
        Queue(System(), event);
        const std::vector<DeliveredEvent> events = Deliver();
        ASSERT_EQ(events.size(), c.queued ? 1u : 0u) << c.size;
        if (c.queued)
        {
            EXPECT_EQ(events[0].type, c.type);
            EXPECT_EQ(events[0].size, c.size);
            // The comparison starts after the event id, which the system assigns. An event of 8
            // bytes has nothing beyond it, and its negative length would turn into a huge size_t.
            if (c.size > 12)
                EXPECT_EQ(0, std::memcmp(events[0].bytes.data() + 12, event.data() + 12, static_cast<size_t>(c.size - 12)));
        }
    }
}

// Each event starts on a four-byte boundary, but its size field keeps the true, unrounded size.
TEST_F(NewInputSystemTest, MainThreadEventsAlignToFourBytes)
{
    NewInputSystem& system = System();
    // The two odd sizes are each padded to 24 bytes, so the events start at 0, 24 and 48 and the
    // loop below can step by 24. The last one ends at 48 + 20 = 68.
    for (int size : {21, 22, 20})
    {
        std::vector<uint8_t> event = MakeEvent(kInputEventDeviceRemoved, size);
        Queue(system, event);
    }
    const uint8_t* buffer = system.GetMainThreadBuffer().data();
    uint16_t sizes[3];
    uint32_t ids[3];
    for (int i = 0; i < 3; ++i)
    {
        std::memcpy(&sizes[i], buffer + 24 * i + 4, 2);
        std::memcpy(&ids[i], buffer + 24 * i + 8, 4);
    }
    EXPECT_EQ(sizes[0], 21);
    EXPECT_EQ(sizes[1], 22);
    EXPECT_EQ(sizes[2], 20);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 2u);
    EXPECT_EQ(ids[2], 3u);
    EXPECT_EQ(system.GetMainThreadWriteOffset(), 68u);
    EXPECT_EQ(system.GetMainThreadEventCount(), 3u);
}

// Events from the main thread and from a worker go into separate buffers but draw on one id
// counter, and delivery merges them by that order.
TEST_F(NewInputSystemTest, EventIdsRunAcrossBothBuffersAndDeliveryKeepsQueueOrder)
{
    NewInputSystem& system = System();
    std::vector<uint8_t> first = MakeEvent(kInputEventState, 30);
    Queue(system, first);
    // Joined at once, so the worker's event is certain to fall between the two from the main
    // thread.
    std::thread(
        [&]
        {
            std::vector<uint8_t> worker = MakeEvent(kInputEventState, 40);
            Queue(system, worker);
        })
        .join();
    std::vector<uint8_t> third = MakeEvent(kInputEventState, 50);
    Queue(system, third);
    EXPECT_EQ(system.GetThreadEventCount(), 1u);

    const std::vector<DeliveredEvent> events = Deliver();
    ASSERT_EQ(events.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(events[i].eventId, i + 1);
        // The sizes 30, 40 and 50 identify the events, so this shows the order of queueing and not
        // just a run of ids.
        EXPECT_EQ(events[i].size, 30 + 10 * i);
    }
    // Both buffers start over: nothing is delivered twice.
    EXPECT_EQ(system.GetMainThreadWriteOffset(), 0u);
    EXPECT_TRUE(Deliver().empty());
}

// Each frame queues 8 * 1000 = 8000 bytes. Over 50 frames that would be 400000 if space were not
// reused.
TEST_F(NewInputSystemTest, TheMainThreadBufferStaysBoundedWhenDrainedEveryFrame)
{
    NewInputSystem& system = System();
    for (int frame = 0; frame < 50; ++frame)
    {
        for (int i = 0; i < 8; ++i)
        {
            std::vector<uint8_t> event = MakeEvent(kInputEventState, 1000);
            Queue(system, event);
        }
        // Even without a consumer the update has to empty the buffer, or it would grow from frame
        // to frame.
        SetNewInputEventConsumer(nullptr, nullptr);
        NewInputUpdate();
    }
    EXPECT_LE(system.GetMainThreadBuffer().size(), 8192u + 1024u);
}

// Only the ids 1 and 2 exist here, so 0, -1 and 3 queue nothing. The negative time of the accepted
// event does not hinder it, and without a payload its size is the bare 20-byte header.
TEST_F(NewInputSystemTest, HeaderEventsNeedARegisteredDevice)
{
    NewInputSystem& system = System();
    const core::string description("{}");
    system.RegisterDevice(description, nullptr);
    system.RegisterDevice(description, nullptr);
    for (int32_t id : {0, -1, 3})
        system.QueueHeaderEvent(kInputEventDeviceRemoved, id, 1.0);
    EXPECT_TRUE(Deliver().empty());
    system.QueueHeaderEvent(kInputEventDeviceRemoved, 2, -1.0);
    const std::vector<DeliveredEvent> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].deviceId, 2);
    EXPECT_EQ(events[0].size, 20);
}

// Removal drops the polling entry and queues an event but leaves the registration, so ids are
// never reused.
TEST_F(NewInputSystemTest, RemovingADeviceQueuesItsRemovalAndKeepsItsRegistration)
{
    NewInputSystem& system = System();
    CountingDevice pad(false);
    const int32_t plain = system.RegisterDevice(core::string("{}"), nullptr);
    const int32_t withCallbacks = system.RegisterDevice(core::string("{}"), &pad);
    // Only the device with callbacks has an entry, even though it does not want polling. Removing
    // the plain device therefore leaves the count at 1.
    ASSERT_EQ(system.GetPollingEntries().size(), 1u);

    system.RemoveDevice(plain, 4.0);
    EXPECT_EQ(system.GetPollingEntries().size(), 1u);
    system.RemoveDevice(withCallbacks, 5.0);
    EXPECT_TRUE(system.GetPollingEntries().empty());
    EXPECT_EQ(system.GetRegistrations().size(), 2u);

    const std::vector<DeliveredEvent> events = Deliver();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, kInputEventDeviceRemoved);
    EXPECT_EQ(events[0].deviceId, plain);
    EXPECT_EQ(events[1].deviceId, withCallbacks);
    // A later registration gets a fresh id.
    EXPECT_EQ(system.RegisterDevice(core::string("{}"), nullptr), 3);
}

// The polling thread is started by the first device that asks for it; one that does not ask is
// never polled, even once the thread runs.
TEST_F(NewInputSystemTest, OnlyDevicesThatWantPollingArePolled)
{
    NewInputSystem& system = System();
    CountingDevice quiet(false);
    system.RegisterDevice(core::string("{}"), &quiet);
    EXPECT_FALSE(system.IsPollingThreadRunning());

    CountingDevice polled(true);
    system.RegisterDevice(core::string("{}"), &polled);
    EXPECT_TRUE(system.IsPollingThreadRunning());
    // Waits without a time limit for two polls, which shows that the thread repeats its round and
    // does not run just once.
    while (polled.polls.load() < 2)
        std::this_thread::yield();
    // Stops the thread while both devices are still alive. They are locals, and a poll after the
    // end of this scope would reach a destroyed object.
    system.Shutdown();
    EXPECT_FALSE(system.IsPollingThreadRunning());
    EXPECT_EQ(quiet.polls.load(), 0);
}

// A worker normally waits when the ring is full. After Shutdown it must give up instead, or the
// join here would never return.
TEST_F(NewInputSystemTest, AfterShutdownAWorkerFacingAFullRingGivesUp)
{
    NewInputSystem& system = System();
    system.Shutdown();
    // Each 1024-byte event takes 1028 ring bytes: seven fit, the rest find the ring full and are dropped.
    std::thread(
        [&]
        {
            for (int i = 0; i < 12; ++i)
            {
                std::vector<uint8_t> event = MakeEvent(kInputEventState, 1024);
                Queue(system, event);
            }
        })
        .join();
    // Seven events take 7 * 1028 = 7196 bytes, and an eighth would need 8224. The seven that fit
    // can still be delivered after the shutdown.
    EXPECT_EQ(system.GetThreadEventCount(), 7u);
    EXPECT_EQ(Deliver().size(), 7u);
}

// Four producers queue more than the ring can hold at once, so they have to wait for room while
// this thread drains it.
TEST_F(NewInputSystemTest, WorkerProducersWaitForRoomWhileTheMainThreadDrains)
{
    NewInputSystem& system = System();
    system.Initialize();
    constexpr int kThreads = 4;
    constexpr int kEventsPerThread = 300;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
    {
        // The thread number is captured by value because the loop changes it while earlier threads
        // are running.
        producers.emplace_back(
            [&system, t]
            {
                for (int i = 0; i < kEventsPerThread; ++i)
                {
                    // Sizes run from 24 to 24 + 4 * 49 = 220 and then repeat, so the size tells an
                    // event's place in its producer's sequence. The device id names the producer.
                    std::vector<uint8_t> event = MakeEvent(kInputEventState, 24 + 4 * (i % 50), static_cast<uint16_t>(t + 1));
                    Queue(system, event);
                }
            });
    }
    std::vector<DeliveredEvent> events;
    // Drains before joining: the producers queue about 146000 bytes together, and waiting for them
    // first would leave them stuck on a full ring.
    while (events.size() < static_cast<size_t>(kThreads * kEventsPerThread))
    {
        system.DeliverEvents(&NewInputSystemCollect, &events);
        std::this_thread::yield();
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(events.size(), static_cast<size_t>(kThreads * kEventsPerThread));
    int perDevice[kThreads] = {};
    for (const DeliveredEvent& event : events)
    {
        ASSERT_GE(event.deviceId, 1);
        ASSERT_LE(event.deviceId, kThreads);
        // Each producer's events arrive in its own order, with their bytes intact.
        EXPECT_EQ(event.size, 24 + 4 * (perDevice[event.deviceId - 1]++ % 50));
        // Checks the last byte of the fill, which would differ if an event were cut short or
        // overwritten. An event of 24 bytes has no fill to check.
        if (event.size > 24)
            EXPECT_EQ(event.bytes[event.size - 1], static_cast<uint8_t>((event.size - 1) * 7));
    }
}

namespace
{
// Queues one more event for every event it receives, until it has queued three.
struct RequeueingConsumer
{
    NewInputSystem* system;
    int requeued = 0;
    // The ids in the order received, which show what belonged to which delivery.
    std::vector<uint32_t> ids;
};

// Runs inside DeliverEvents and queues into the same system. The event's id is read before
// anything is queued, and the event is not used again afterwards.
void Requeue(const InputEventHeader& event, void* userData)
{
    auto* consumer = static_cast<RequeueingConsumer*>(userData);
    uint32_t id;
    std::memcpy(&id, reinterpret_cast<const uint8_t*>(&event) + 8, 4);
    consumer->ids.push_back(id);
    // The counter rises with every event, not just with those queued, so after the first nine it
    // stands at 9 and the second delivery adds nothing.
    if (consumer->requeued++ < 3)
    {
        std::vector<uint8_t> more = MakeEvent(kInputEventState, 1000);
        Queue(*consumer->system, more);
    }
}
} // namespace

// A delivery covers what was queued when it began, so a consumer that answers events with new ones
// cannot keep it running forever.
TEST_F(NewInputSystemTest, EventsQueuedWhileDeliveringWaitForTheNextDelivery)
{
    NewInputSystem& system = System();
    for (int i = 0; i < 9; ++i)
    {
        std::vector<uint8_t> event = MakeEvent(kInputEventState, 1000);
        Queue(system, event);
    }
    RequeueingConsumer consumer{&system};
    system.DeliverEvents(&Requeue, &consumer);
    EXPECT_EQ(consumer.ids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The three events queued by the callback are kept rather than wiped when the delivered ones
    // are cleared. The next delivery hands them over under the following ids, 10 to 12.
    EXPECT_EQ(system.GetMainThreadEventCount(), 3u);
    consumer.ids.clear();
    system.DeliverEvents(&Requeue, &consumer);
    EXPECT_EQ(consumer.ids, (std::vector<uint32_t>{10, 11, 12}));
    EXPECT_EQ(system.GetMainThreadEventCount(), 0u);
}
