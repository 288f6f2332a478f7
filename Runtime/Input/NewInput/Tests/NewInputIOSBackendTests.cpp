// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/NewInput/NewInputIOSBackend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/iOS/GameController.h"
#include "Platform/iOS/MotionManager.h"
#include "Platform/iOS/ShellEventClock.h"
#include "Platform/iOS/ShellServices.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/Input/PlatformTouch.h"
#include "Runtime/Input/Tests/FakeTouchInputPlatform.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// The fixture installs this as the platform's time source, so time moves only when a test writes
// to it. That makes event stamps exact: with start-up at 100.0, a touch stamped 99.5 must come out
// as -0.5.
double s_Now = 100.0;
double FixedClock()
{
    return s_Now;
}

using Bytes = std::vector<uint8_t>;

// Receives one event per call during DeliverEvents and appends a copy to the vector behind
// userData. The copy is needed because the tests read the events after the delivery has ended,
// when the system's buffers start over.
void Collect(const InputEventHeader& event, void* userData)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&event);
    // The event's own 16-bit size field, at byte 4, decides how many bytes are copied, so payloads
    // of different lengths come through whole.
    uint16_t size;
    std::memcpy(&size, bytes + 4, 2);
    static_cast<std::vector<Bytes>*>(userData)->push_back(Bytes(bytes, bytes + size));
}

// Copies the value bytewise, since fields such as the double at byte 12 are not aligned. Callers
// name T explicitly because it sets the width written: a plain 1 at offset 56 would be a four-byte
// int and overwrite bytes 58 and 59 too. The range is not checked, so offset + sizeof(T) must fit
// in the vector.
template <typename T> void Put(Bytes& bytes, size_t offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The counterpart of Put, with the same conditions: T must match the width of the field, and the
// field must lie inside the event.
template <typename T> T Get(const Bytes& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The expected 'STAT' event head: size, device, event id, time and format; the rest zero.
Bytes StateEvent(int size, uint16_t deviceId, uint32_t eventId, double time, uint32_t format)
{
    // Starting from zeros matters because tests compare whole vectors: a byte that no Put sets is
    // thereby expected to be zero in the real event, gaps included.
    Bytes bytes(static_cast<size_t>(size), 0);
    Put<uint32_t>(bytes, 0, kInputEventState);
    Put<uint16_t>(bytes, 4, static_cast<uint16_t>(size));
    Put<uint16_t>(bytes, 6, deviceId);
    Put<uint32_t>(bytes, 8, eventId);
    Put<double>(bytes, 12, time);
    // The format ends at byte 23, so the payload offsets in the tests start at 24.
    Put<uint32_t>(bytes, 20, format);
    return bytes;
}

// Gives each test a fixed clock, a fake touch platform, reset simulated hardware and a known view
// and display. A test first sets up capabilities and connected controllers, then calls Start,
// feeds input through Send or the simulated devices, and reads the result with Events. Touches and
// the backend belong to the fixture, which tears them down in a set order.
class NewInputIOSBackendTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Now = 100.0;
        // Has to come before the first realtime read below, since that read takes start-up from
        // whichever source is installed.
        SetPlatformTimeSource(&FixedClock);
        GetRealtimeSinceStartup(); // start-up at 100 s of the platform clock
        SetTouchInputPlatform(&m_Platform);
        GameControllerFramework::Get().Reset();
        MotionHardware::Get().Reset();
        SimulatedSensors::Get().Reset();
        // Controller notifications and sensor samples reach the backend through this queue, so
        // work left over from an earlier test must not run once this test has its own backend.
        ShellMainQueue::Get().Drain();
        DisplayState& display = GetDisplayState();
        // The display state is shared by the whole process and is changed through a reference
        // below, so a copy is kept for TearDown to restore.
        m_SavedDisplay = display;
        // With the view of 320 by 480 points, 640 by 960 pixels gives a scale of 2 on both axes.
        // Vertical positions are also flipped: a touch at (80, 120) becomes x = 80 * 2 = 160 and y
        // = (480 - 120) * 2 = 720.
        display.currentWidth = 640;
        display.currentHeight = 960;
        m_View.origin = Vector2f(0.0f, 0.0f);
        m_View.size = Vector2f(320.0f, 480.0f);
    }
    void TearDown() override
    {
        // Null when a test never started a backend. Some tests have already called Stop
        // themselves, so Stop must bear a second call.
        if (m_Backend != nullptr)
        {
            m_Backend->Stop();
            delete m_Backend;
        }
        // The touches are released only after the backend is gone, so it never holds a touch that
        // has been given up.
        for (PlatformTouch* touch : m_Touches)
            touch->Release();
        ShellMainQueue::Get().Drain();
        GameControllerFramework::Get().Reset();
        MotionHardware::Get().Reset();
        SimulatedSensors::Get().Reset();
        // Comes after Stop, because stopping the backend queues removal events into this system.
        DestroyNewInputSystem();
        // The fake platform is a member of the fixture, so the global pointer to it has to be
        // cleared before the fixture is destroyed.
        SetTouchInputPlatform(nullptr);
        GetDisplayState() = m_SavedDisplay;
        SetPlatformTimeSource(nullptr);
    }

    // Whatever the backend looks at while starting, such as available sensors, the stylus model or
    // controllers already connected, has to be arranged before this call. The pointer is kept in
    // m_Backend, which Send uses and TearDown deletes.
    NewInputIOSBackend& Start()
    {
        m_Backend = new NewInputIOSBackend();
        EXPECT_TRUE(m_Backend->Start());
        Events(); // registration leaves nothing queued; start from an empty buffer
        return *m_Backend;
    }
    // Delivery empties the system's buffers, so each call returns just the events queued since the
    // previous one, and an immediate second call returns none.
    std::vector<Bytes> Events()
    {
        std::vector<Bytes> events;
        GetNewInputSystem().DeliverEvents(&Collect, &events);
        return events;
    }
    // The defaults give recognisable results: the stamp 99.5 turns into -0.5, and a force of 2.0
    // out of 4.0 can be told apart from the pressure of 1.0 that is reported without force touch.
    // The touch stays owned by m_Touches, so a test may change its phase and send it again as the
    // same finger.
    PlatformTouch* MakeTouch(float x, float y, int32_t phase, int32_t type = kTouchTypeDirect)
    {
        PlatformTouch* touch = PlatformTouch::Create(&m_View);
        touch->windowLocation = Vector2f(x, y);
        touch->phase = phase;
        touch->type = type;
        touch->timestamp = 99.5;
        touch->majorRadius = 7.5f;
        touch->force = 2.0f;
        touch->maximumPossibleForce = 4.0f;
        m_Touches.push_back(touch);
        return touch;
    }
    // Passes the same single touch as both sets. Start must have run, since m_Backend is used
    // without a check.
    void Send(PlatformTouch* touch)
    {
        PlatformTouch* const list[] = {touch};
        m_Backend->HandleTouches(TouchSet{list, 1}, TouchSet{list, 1});
    }
    // Device ids start at 1 while the registrations are stored from index 0, hence the
    // subtraction. Id 0 means no device and must not be passed here.
    std::string Description(int32_t id)
    {
        return GetNewInputSystem().GetRegistrations()[static_cast<size_t>(id - 1)].description.c_str();
    }

    FakeTouchInputPlatform m_Platform;
    TouchView m_View;
    DisplayState m_SavedDisplay;
    NewInputIOSBackend* m_Backend = nullptr;
    std::vector<PlatformTouch*> m_Touches;
};
} // namespace

// Fixes the registration order, which other tests depend on when they write device ids as plain
// numbers.
TEST_F(NewInputIOSBackendTest, StartRegistersSensorsAndTheTouchscreenWithOrderedDescriptions)
{
    NewInputIOSBackend& backend = Start();
    const NewInputSystem& system = GetNewInputSystem();
    ASSERT_EQ(system.GetRegistrationCount(), 6);
    // The position in this list plus one is the device id: the accelerometer is 1, the gyroscope
    // 2, gravity 3, attitude 4, linear acceleration 5 and the touchscreen 6.
    const char* const types[] = {"Accelerometer", "Gyroscope", "Gravity", "Attitude", "LinearAcceleration", "Touchscreen"};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Description(i + 1), std::string("{\"interface\":\"iOS\",\"type\":\"") + types[i] +
                                          "\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\"}");
    }
    EXPECT_EQ(backend.GetTouchscreenDeviceId(), 6);
    // Zero stands for no pen: the fake platform does not claim a stylus model here.
    EXPECT_EQ(backend.GetPenDeviceId(), 0);
    // The sensors answer commands; the touchscreen has no callbacks.
    EXPECT_EQ(system.GetPollingEntries().size(), 5u);
}

// Compares all 60 bytes of one touch event, so a moved field or a stray value in a gap fails as
// surely as a wrong coordinate.
TEST_F(NewInputIOSBackendTest, TouchEventsCarryTheirExactBytes)
{
    // Set before Start because the platform's capabilities are cached once they have been read.
    m_Platform.forceTouch = true;
    NewInputIOSBackend& backend = Start();
    PlatformTouch* touch = MakeTouch(80.0f, 120.0f, kTouchPhaseBegan);
    Send(touch);
    const std::vector<Bytes> events = Events();
    ASSERT_EQ(events.size(), 1u);

    // The touch was stamped half a second before start-up, 99.5 - 100.0, and the negative time is
    // kept rather than clamped to zero.
    Bytes expected = StateEvent(60, static_cast<uint16_t>(backend.GetTouchscreenDeviceId()), 1, -0.5, kInputFormatTouch);
    Put<int32_t>(expected, 24, 1);
    // The view's scale of 2 applies to the position: 80 * 2 = 160, and on the next line (480 -
    // 120) * 2 = 720.
    Put<float>(expected, 28, 160.0f);
    Put<float>(expected, 32, 720.0f);
    Put<float>(expected, 44, 2.0f);
    // The one major radius fills both radius fields, and it is not scaled to pixels: 7.5 stays
    // 7.5.
    Put<float>(expected, 48, 7.5f);
    Put<float>(expected, 52, 7.5f);
    Put<uint16_t>(expected, 56, 1);
    Put<uint8_t>(expected, 59, kTouchTypeDirect);
    EXPECT_EQ(events[0], expected);
}

// Follows one touch object through its life. Four sends give three events, because the second end
// finds no live id and is only logged.
TEST_F(NewInputIOSBackendTest, TouchPhasesAndIds)
{
    NewInputIOSBackend& backend = Start();
    // Starts in the moved phase at the bottom edge of the view, so the first event shows both the
    // replaced phase and a y of (480 - 480) * 2 = 0.
    PlatformTouch* touch = MakeTouch(0.0f, 480.0f, kTouchPhaseMoved);
    LogCapture log;
    Send(touch); // first seen while moving: a new id that begins now
    Send(touch);
    touch->phase = kTouchPhaseEnded;
    Send(touch);
    Send(touch); // a second end
    EXPECT_TRUE(log.Contains("Touch was already deallocated"));

    const std::vector<Bytes> events = Events();
    ASSERT_EQ(events.size(), 3u);
    // The first moved send is reported as began (1), the second as moved (2) and the first end as
    // ended (3), all under touch id 1.
    const uint16_t expectedPhases[] = {1, 2, 3};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Get<int32_t>(events[i], 24), 1);
        EXPECT_EQ(Get<uint16_t>(events[i], 56), expectedPhases[i]);
        EXPECT_EQ(Get<float>(events[i], 44), 1.0f); // no force touch: pressure 1
    }
    // y is 0 at the view's bottom edge.
    EXPECT_EQ(Get<float>(events[0], 32), 0.0f);
    EXPECT_EQ(backend.GetLastTouchId(), 1);

    // The opposite edge: y = 0 in the view becomes (480 - 0) * 2 = 960. Sending began again for a
    // touch that already has an id is logged and queues nothing, so one event remains.
    PlatformTouch* top = MakeTouch(0.0f, 0.0f, kTouchPhaseBegan);
    Send(top);
    Send(top);
    EXPECT_TRUE(log.Contains("Touch was already allocated"));
    const std::vector<Bytes> topEvents = Events();
    ASSERT_EQ(topEvents.size(), 1u);
    EXPECT_EQ(Get<float>(topEvents[0], 32), 960.0f);
}

// Seeds the id counter just before each edge and checks the id given to the next new touch.
TEST_F(NewInputIOSBackendTest, TouchIdsWrapInTwosComplementAndSkipZero)
{
    NewInputIOSBackend& backend = Start();
    struct Case
    {
        int32_t last;
        int32_t next;
    };
    // The largest int is followed by the smallest, written as a subtraction because 2147483648
    // does not fit an int literal. After -1 the sum would be 0, which is skipped, so the next id
    // is 1. The last case is the ordinary step of one.
    const Case cases[] = {{2147483647, -2147483647 - 1}, {-1, 1}, {41, 42}};
    for (const Case& c : cases)
    {
        backend.SetLastTouchId(c.last);
        // A new touch object is needed in each round, since one that already has an id would be
        // reported as allocated instead of drawing the next id.
        PlatformTouch* touch = MakeTouch(1.0f, 1.0f, kTouchPhaseBegan);
        Send(touch);
        const std::vector<Bytes> events = Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(Get<int32_t>(events[0], 24), c.next);
    }
}

// Runs the backend twice, first on a model without stylus support, where stylus touches are
// dropped, and then on one with it, where they become pen events.
TEST_F(NewInputIOSBackendTest, StylusTouchesDriveThePen)
{
    {
        NewInputIOSBackend& backend = Start();
        Send(MakeTouch(10.0f, 10.0f, kTouchPhaseBegan, kTouchTypeStylus));
        EXPECT_TRUE(Events().empty()); // no pen device on this model
        EXPECT_EQ(backend.GetPenDeviceId(), 0);
        backend.Stop();
        delete m_Backend;
        // Cleared so that nothing deletes the old backend again. The system is destroyed as well,
        // so that ids in the second run start at 1 and the pen lands on 7, right after the
        // touchscreen.
        m_Backend = nullptr;
        DestroyNewInputSystem();
    }
    m_Platform.stylusModel = true;
    SetTouchInputPlatform(&m_Platform); // forget the cached capabilities
    NewInputIOSBackend& backend = Start();
    ASSERT_EQ(backend.GetPenDeviceId(), 7);
    EXPECT_EQ(Description(7),
              "{\"interface\":\"iOS\",\"type\":\"Pen\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\"}");
    // The centre of the view: 160 * 2 = 320 and (480 - 240) * 2 = 480.
    PlatformTouch* pen = MakeTouch(160.0f, 240.0f, kTouchPhaseBegan, kTouchTypeStylus);
    pen->altitudeAngle = 0.5f;
    pen->azimuthAngle = 1.25f;
    Send(pen);
    pen->phase = kTouchPhaseEnded;
    Send(pen);
    const std::vector<Bytes> events = Events();
    ASSERT_EQ(events.size(), 2u);
    // A pen event is as long as a touch event but is laid out differently: it has no touch id, so
    // the position already starts at byte 24.
    Bytes expected = StateEvent(60, 7, 1, -0.5, kInputFormatPen);
    Put<float>(expected, 24, 320.0f);
    Put<float>(expected, 28, 480.0f);
    Put<float>(expected, 40, 0.5f);
    Put<float>(expected, 44, 1.25f);
    Put<float>(expected, 48, 0.5f);
    Put<uint16_t>(expected, 56, 1);
    EXPECT_EQ(events[0], expected);
    // The same field that held 1 while the pen was down falls to 0 when it ends.
    EXPECT_EQ(Get<uint16_t>(events[1], 56), 0);
    EXPECT_TRUE(Events().empty());
}

// Covers both ways a controller arrives, already connected at Start and announced later, and then
// its removal.
TEST_F(NewInputIOSBackendTest, ControllersRegisterOnceAndLeaveWithTheirRemoval)
{
    GameControllerFramework& framework = GameControllerFramework::Get();
    auto first = std::make_shared<GameController>(true, "Acme");
    framework.Connect(first);
    // Runs the connection notice before any backend exists, so the record checked below can come
    // only from Start looking up the connected controllers.
    ShellMainQueue::Get().Drain();
    NewInputIOSBackend& backend = Start();
    ASSERT_EQ(backend.GetControllerRecords().size(), 1u);
    // Controllers present at Start are registered ahead of the sensors, so this one takes id 1.
    // Its capabilities are a JSON text inside a JSON string, which is why their quotes carry an
    // extra backslash.
    EXPECT_EQ(Description(1), "{\"interface\":\"iOS\",\"type\":\"iOSGameController\",\"product\":\"Acme\",\"manufacturer\":\"\","
                              "\"serial\":\"\",\"version\":\"\",\"capabilities\":\"{\\\"controllerType\\\":1}\"}");

    auto second = std::make_shared<GameController>(false, "", false);
    framework.Connect(second);
    framework.Connect(second); // a second notification for the same controller
    ShellMainQueue::Get().Drain();
    ASSERT_EQ(backend.GetControllerRecords().size(), 2u);
    // Ids are handed out in sequence and registrations are never dropped, so the count equals the
    // id of the newest device.
    const int32_t secondId = GetNewInputSystem().GetRegistrationCount();
    EXPECT_NE(Description(secondId).find("\"product\":\"Unknown\""), std::string::npos);
    EXPECT_NE(Description(secondId).find("{\\\"controllerType\\\":0}"), std::string::npos);
    const int32_t registrations = GetNewInputSystem().GetRegistrationCount();

    framework.Disconnect(second);
    ShellMainQueue::Get().Drain();
    // Removal keeps the registration, so the id of a departed controller is not handed to another
    // device.
    EXPECT_EQ(GetNewInputSystem().GetRegistrationCount(), registrations);
    EXPECT_EQ(backend.GetControllerRecords().size(), 1u);
    // The local pointer is the sole owner left, so neither the backend's record nor the framework
    // keeps the controller alive.
    EXPECT_EQ(second.use_count(), 1); // the record let go of it
    const std::vector<Bytes> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Get<uint32_t>(events[0], 0), kInputEventDeviceRemoved);
    EXPECT_EQ(Get<uint16_t>(events[0], 6), secondId);
}

// Each change queues one event that carries the controller's whole state so far, so the third
// event shows all three changes made to the extended pad.
TEST_F(NewInputIOSBackendTest, ControllerElementsFillTheStateEvent)
{
    GameControllerFramework& framework = GameControllerFramework::Get();
    auto extended = std::make_shared<GameController>(true, "Acme");
    auto plain = std::make_shared<GameController>(false, "Pads");
    framework.Connect(extended);
    framework.Connect(plain);
    ShellMainQueue::Get().Drain();
    Start();

    GameControllerProfile& pad = extended->GetProfile();
    // Three changes here and one on the plain pad give the four events counted below. The plain
    // pad's trigger adds none.
    extended->SetButton(pad.buttonA, true, 1.0f);
    extended->SetDirectionPad(pad.rightThumbstick, 0.25f, -0.5f);
    extended->SetDirectionPad(pad.dpad, 0.0f, 1.0f);
    GameControllerProfile& plainPad = plain->GetProfile();
    plain->SetButton(plainPad.rightTrigger, true, 1.0f); // a plain gamepad has no trigger binding
    plain->SetButton(plainPad.leftShoulder, true, 0.5f);
    ShellMainQueue::Get().Drain();

    const std::vector<Bytes> events = Events();
    ASSERT_EQ(events.size(), 4u);
    // The 100 bytes are the 24 of the head, a 4-byte button mask, 14 floats of button values from
    // byte 28 and 4 floats of stick axes from byte 84. Button n has bit n in the mask and its
    // value at 28 + 4 * n.
    Bytes expected = StateEvent(100, 1, 3, 0.0, kInputFormatGameController);
    // Bit 12 is button A and bit 0 is d-pad up, set because the pad's vertical value is 1.0.
    Put<uint32_t>(expected, 24, (1u << 12) | 1u);
    Put<float>(expected, 28 + 4 * 12, 1.0f);
    Put<float>(expected, 28, 1.0f); // d-pad up
    // The right stick uses the third and fourth axis floats; the first two belong to the left
    // stick and stay zero here.
    Put<float>(expected, 84 + 8, 0.25f);
    Put<float>(expected, 84 + 12, -0.5f);
    EXPECT_EQ(events[2], expected);

    const Bytes& plainEvent = events[3];
    EXPECT_EQ(Get<uint16_t>(plainEvent, 6), 2);
    EXPECT_EQ(Get<uint32_t>(plainEvent, 24), 1u << 6);
    // Slot 9 is the right trigger, which stays zero on a plain gamepad although the button was
    // pressed.
    EXPECT_EQ(Get<float>(plainEvent, 28 + 4 * 9), 0.0f);
    EXPECT_EQ(Get<float>(plainEvent, 28 + 4 * 6), 0.5f);
}

// Checks the commands a sensor accepts and then the events one tick produces, first with the
// sensors disabled and then enabled.
TEST_F(NewInputIOSBackendTest, SensorCommandsAndSamples)
{
    NewInputIOSBackend& backend = Start();
    iphone::NewInput::AccelerometerDevice* accelerometer = backend.GetAccelerometer();
    ASSERT_NE(accelerometer, nullptr);
    // Filled with 7 so that the 0 written by the query can be told from a buffer that was never
    // touched.
    uint8_t flag[4] = {7, 7, 7, 7};
    // The length must match exactly: a four-byte buffer is refused for the one-byte answer, and
    // below, 8 bytes are refused for a four-byte frequency.
    EXPECT_EQ(accelerometer->DeviceCommand(kInputCommandQueryEnabled, flag, 4), -1);
    EXPECT_EQ(accelerometer->DeviceCommand(kInputCommandQueryEnabled, flag, 1), 1);
    EXPECT_EQ(flag[0], 0);
    float frequency = 50.0f;
    EXPECT_EQ(accelerometer->DeviceCommand(kInputCommandSetSamplingFrequency, &frequency, 4), 1);
    EXPECT_EQ(accelerometer->DeviceCommand(kInputCommandSetSamplingFrequency, &frequency, 8), -1);
    EXPECT_EQ(accelerometer->DeviceCommand(MakeInputFourCC('N', 'O', 'P', 'E'), nullptr, 0), -1);

    // Nothing arrives before 'ENBL'.
    MotionManager::TickAll(99.0);
    ShellMainQueue::Get().Drain();
    EXPECT_TRUE(Events().empty());

    EXPECT_EQ(accelerometer->DeviceCommand(kInputCommandEnable, nullptr, 0), 1);
    EXPECT_EQ(backend.GetGyroscope()->DeviceCommand(kInputCommandEnable, nullptr, 0), 1);
    // One motion device stands behind three registrations, so enabling it once turns on gravity,
    // attitude and linear acceleration together.
    EXPECT_EQ(backend.GetMotion()->DeviceCommand(kInputCommandEnable, nullptr, 0), 1);
    EXPECT_EQ(accelerometer->DeviceCommand(kInputCommandQueryEnabled, flag, 1), 1);
    EXPECT_EQ(flag[0], 1);
    SimulatedSensors& sensors = SimulatedSensors::Get();
    sensors.acceleration[0] = 0.25f;
    sensors.attitude[0] = 0.5f;
    sensors.userAcceleration[2] = 0.125f;
    sensors.gyroRotationRate[2] = 2.0f;
    MotionManager::TickAll(99.0);
    ShellMainQueue::Get().Drain();
    std::vector<Bytes> events = Events();
    // One tick gives an event each for the accelerometer and the gyroscope and three for the
    // motion device. The motion events are queued as linear acceleration, attitude, gravity, which
    // is not their registration order, so the device ids run 5, 4, 3.
    ASSERT_EQ(events.size(), 5u);
    Bytes gyro = StateEvent(36, 2, 2, -1.0, kInputFormatGyroscope);
    Put<float>(gyro, 32, 2.0f);
    EXPECT_EQ(events[1], gyro);
    // From here the indexes are one lower than the queue order: the event with id 3 is now at
    // index 1.
    events.erase(events.begin() + 1);

    // The time is the tick's stamp minus start-up, 99.0 - 100.0 = -1.0. Three floats after the
    // head make 36 bytes; the attitude has four and takes 40.
    Bytes accel = StateEvent(36, 1, 1, -1.0, kInputFormatAccelerometer);
    Put<float>(accel, 24, 0.25f);
    Put<float>(accel, 28, -1.0f);
    EXPECT_EQ(events[0], accel);
    Bytes linear = StateEvent(36, 5, 3, -1.0, kInputFormatLinearAcceleration);
    Put<float>(linear, 32, 0.125f);
    EXPECT_EQ(events[1], linear);
    Bytes attitude = StateEvent(40, 4, 4, -1.0, kInputFormatAttitude);
    Put<float>(attitude, 24, 0.5f);
    Put<float>(attitude, 36, 1.0f);
    EXPECT_EQ(events[2], attitude);
    Bytes gravity = StateEvent(36, 3, 5, -1.0, kInputFormatGravity);
    Put<float>(gravity, 28, -1.0f);
    EXPECT_EQ(events[3], gravity);

    EXPECT_EQ(accelerometer->DeviceCommand(kInputCommandDisable, nullptr, 0), 1);
    MotionManager::TickAll(99.0);
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(Events().size(), 4u); // the gyroscope and the motion device's three
}

// The frequency is turned into an interval, 1 / 50 = 0.02 s, for the addressed sensor's stream
// only. The accelerometer keeps its 0.01 s.
TEST_F(NewInputIOSBackendTest, SamplingFrequencySetsTheUpdateInterval)
{
    NewInputIOSBackend& backend = Start();
    float frequency = 50.0f;
    EXPECT_EQ(backend.GetGyroscope()->DeviceCommand(kInputCommandSetSamplingFrequency, &frequency, 4), 1);
    EXPECT_DOUBLE_EQ(backend.GetMotionManager()->GetUpdateInterval(kMotionStreamGyroscope), 0.02);
    EXPECT_DOUBLE_EQ(backend.GetMotionManager()->GetUpdateInterval(kMotionStreamAccelerometer), 0.01);
}

// A sensor that the hardware lacks gets no device object, so its getter returns null and callers
// have to check it.
TEST_F(NewInputIOSBackendTest, MissingSensorsLeaveTheirDevicesAbsentAndStopRemovesTheRest)
{
    MotionHardware::Get().gyroscope = false;
    MotionHardware::Get().deviceMotion = false;
    NewInputIOSBackend& backend = Start();
    EXPECT_NE(backend.GetAccelerometer(), nullptr);
    EXPECT_EQ(backend.GetGyroscope(), nullptr);
    EXPECT_EQ(backend.GetMotion(), nullptr);
    backend.Stop();
    const std::vector<Bytes> events = Events();
    // Only the accelerometer, id 1, is announced as removed; the touchscreen, which was also
    // registered, queues no removal event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Get<uint32_t>(events[0], 0), kInputEventDeviceRemoved);
    EXPECT_EQ(Get<uint16_t>(events[0], 6), 1);
    EXPECT_EQ(GameControllerFramework::Get().GetObserverCount(), 0u);
}

// Checks event time conversion first on the platform clock and then against an uptime supplied by
// the shell.
TEST_F(NewInputIOSBackendTest, EventStampsConvertOnTheShellsEventClock)
{
    // Start-up was at 100 s of the platform clock; the shell's event clock now reads 30 s.
    s_Now = 101.0;
    // Start-up was at 100.0, so the stamp 100.5 gives 0.5. The present time of 101.0 plays no part
    // in it.
    EXPECT_DOUBLE_EQ(ConvertEventTimestamp(100.5), 0.5);
    SetShellSystemUptime(30.0);
    // The stamp lies 30.0 - 29.75 = 0.25 s in the past, and 1.0 s has gone by since start-up, so
    // the event belongs at 0.75.
    EXPECT_DOUBLE_EQ(ConvertEventTimestamp(29.75), 0.75);
    // The uptime is not part of what SetUp and TearDown restore, so it is put back to a negative
    // value here rather than left at 30 for later tests.
    SetShellSystemUptime(-1.0);
}

// An unknown phase is handled differently by the two devices: a touch is logged and dropped, while
// a pen is logged and still queues its new position.
TEST_F(NewInputIOSBackendTest, UnknownPhasesAreReportedTouchesSkippedAndThePenStillQueued)
{
    m_Platform.stylusModel = true;
    NewInputIOSBackend& backend = Start();
    LogCapture log;
    Send(MakeTouch(10.0f, 10.0f, 7));
    EXPECT_TRUE(log.Contains("Unknown touch event: 7"));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(backend.GetLastTouchId(), 0); // no id was given

    PlatformTouch* pen = MakeTouch(160.0f, 240.0f, kTouchPhaseBegan, kTouchTypeStylus);
    Send(pen);
    pen->phase = 9;
    // Moved so that the second pen event is seen to take the new position, (160, 720) in pixels,
    // although its phase is unknown.
    pen->windowLocation = Vector2f(80.0f, 120.0f);
    Send(pen);
    EXPECT_TRUE(log.Contains("Unknown stylus event: 9"));
    const std::vector<Bytes> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(Get<uint16_t>(events[1], 56), 1); // the buttons stay as the began left them
    EXPECT_EQ(Get<float>(events[1], 24), 160.0f);
    EXPECT_EQ(Get<float>(events[1], 28), 720.0f);
}

// On system version 8 the type byte stays zero and the pressure is 1.0, even though the platform
// reports force touch and the touch carries a force of 2.0.
TEST_F(NewInputIOSBackendTest, BeforeNineTheTouchTypeIsLeftOutAndPressureIsOne)
{
    m_Platform.systemMajor = 8;
    m_Platform.forceTouch = true;
    Start();
    Send(MakeTouch(10.0f, 10.0f, kTouchPhaseBegan, kTouchTypeIndirect));
    const std::vector<Bytes> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Get<uint8_t>(events[0], 59), 0);
    EXPECT_EQ(Get<float>(events[0], 44), 1.0f);
}

// Completes the slot checks with the left stick and both triggers, again reading the last event
// because it holds the combined state.
TEST_F(NewInputIOSBackendTest, AnExtendedGamepadsLeftStickAndTriggersFillTheirSlots)
{
    auto extended = std::make_shared<GameController>(true, "Acme");
    GameControllerFramework::Get().Connect(extended);
    ShellMainQueue::Get().Drain();
    Start();
    GameControllerProfile& pad = extended->GetProfile();
    extended->SetDirectionPad(pad.leftThumbstick, 0.5f, -0.25f);
    extended->SetButton(pad.leftTrigger, true, 0.75f);
    // Not pressed, yet with a value: the 0.25 shows up in slot 9 while bit 9 of the mask stays
    // clear, so the mask follows the pressed state and not the value.
    extended->SetButton(pad.rightTrigger, false, 0.25f);
    ShellMainQueue::Get().Drain();

    const std::vector<Bytes> events = Events();
    ASSERT_EQ(events.size(), 3u);
    Bytes expected = StateEvent(100, 1, 3, 0.0, kInputFormatGameController);
    Put<uint32_t>(expected, 24, 1u << 8); // a thumbstick writes its axes only, never the d-pad buttons
    Put<float>(expected, 28 + 4 * 8, 0.75f);
    Put<float>(expected, 28 + 4 * 9, 0.25f);
    Put<float>(expected, 84, 0.5f);
    Put<float>(expected, 88, -0.25f);
    EXPECT_EQ(events[2], expected);
}

// With the framework marked as absent, the backend neither lists the connected controller nor adds
// observers, while the other devices register as usual.
TEST_F(NewInputIOSBackendTest, WithoutTheFrameworkNoControllerIsEnumerated)
{
    GameControllerFramework& framework = GameControllerFramework::Get();
    framework.SetFrameworkPresent(false);
    framework.Connect(std::make_shared<GameController>(true, "Acme"));
    ShellMainQueue::Get().Drain();
    NewInputIOSBackend& backend = Start();
    EXPECT_TRUE(backend.GetControllerRecords().empty());
    EXPECT_EQ(GetNewInputSystem().GetRegistrationCount(), 6); // the five sensors and the touchscreen
    EXPECT_EQ(framework.GetObserverCount(), 0u);
}
