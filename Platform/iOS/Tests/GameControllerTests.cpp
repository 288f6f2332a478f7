// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GameController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Platform/iOS/MotionManager.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/Tests/RecordingControllerSink.h"

namespace
{
class GameControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GameControllerFramework::Get().Reset();
        ShellMainQueue::Get().Drain();
    }
    void TearDown() override
    {
        GameControllerFramework::Get().Reset();
        ShellMainQueue::Get().Drain();
        MotionHardware::Get().Reset();
        SimulatedSensors::Get().Reset();
    }
};
} // namespace

TEST_F(GameControllerTest, NamesTellProfileConnectionIndexAndVendor)
{
    GameControllerFramework& framework = GameControllerFramework::Get();
    framework.Connect(std::make_shared<GameController>(true, "Acme", true, true));
    framework.Connect(std::make_shared<GameController>(false, "Pads Inc", true, false));
    framework.Connect(std::make_shared<GameController>(false, "Forwarded Pad", true, true));
    EXPECT_EQ(GetGameControllerCount(), 3);
    char name[64];
    GetGameControllerName(0, name, sizeof(name));
    EXPECT_STREQ(name, "[extended,wired] joystick 1 by Acme");
    GetGameControllerName(1, name, sizeof(name));
    EXPECT_STREQ(name, "[basic,wireless] joystick 2 by Pads Inc");
    GetGameControllerName(2, name, sizeof(name));
    EXPECT_STREQ(name, "[basic,unknown] joystick 3 by Forwarded Pad");
    GetGameControllerName(3, name, sizeof(name));
    EXPECT_STREQ(name, "unknown");
    GetGameControllerName(0, name, 10);
    EXPECT_STREQ(name, "[extended");

    framework.SetFrameworkPresent(false);
    EXPECT_EQ(GetGameControllerCount(), 0);
    GetGameControllerName(0, name, sizeof(name));
    EXPECT_STREQ(name, "unknown");
}

TEST_F(GameControllerTest, NotificationsAndValueChangesArriveOnTheMainQueue)
{
    GameControllerFramework& framework = GameControllerFramework::Get();
    int connects = 0;
    const int token = framework.AddObserver(kGameControllerDidConnectNotification, [&] { ++connects; });
    auto controller = std::make_shared<GameController>(false, "Acme");
    framework.Connect(controller);
    EXPECT_EQ(connects, 0);
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(connects, 1);

    std::string changed;
    controller->GetGamepad()->valueChangedHandler = [&](GameControllerProfile& profile, GameControllerElement& element)
    { changed = &element == &profile.buttonA ? "A" : "other"; };
    controller->SetButton(controller->GetGamepad()->buttonA, true, 1.0f);
    EXPECT_EQ(changed, "");
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(changed, "A");

    framework.RemoveObserver(token);
    framework.Connect(std::make_shared<GameController>(false, "Other"));
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(connects, 1);
}

TEST_F(GameControllerTest, PollingReportsSticksElementsAndAggregatedButtons)
{
    GameControllerFramework& framework = GameControllerFramework::Get();
    auto extended = std::make_shared<GameController>(true, "Acme");
    auto plain = std::make_shared<GameController>(false, "Pads");
    framework.Connect(extended);
    framework.Connect(plain);
    GameControllerProfile& pad = extended->GetProfile();
    extended->SetDirectionPad(pad.leftThumbstick, 0.5f, 0.25f);
    extended->SetButton(pad.rightTrigger, true, 0.75f);
    plain->SetDirectionPad(plain->GetProfile().dpad, -1.0f, 0.0f);
    ShellMainQueue::Get().Drain();

    RecordingControllerSink sink;
    PollGameControllers(sink);
    EXPECT_EQ(sink.axes["1:0"], 0.5f);
    EXPECT_EQ(sink.axes["1:1"], -0.25f);
    EXPECT_EQ(sink.axes["1:11"], 0.75f);
    EXPECT_TRUE(sink.keys["joystick 1 button 11"]);
    EXPECT_EQ(sink.axes["2:0"], -1.0f);
    EXPECT_TRUE(sink.keys["joystick 2 button 7"]); // d-pad left
    EXPECT_EQ(sink.axes.count("2:10"), 0u);        // a plain gamepad has no triggers
    EXPECT_TRUE(sink.keys["joystick button 11"]);
    EXPECT_TRUE(sink.keys["joystick button 7"]);
    EXPECT_FALSE(sink.keys["joystick button 14"]);
}

TEST_F(GameControllerTest, MotionStreamsDeliverSamplesOnlyWhileStarted)
{
    MotionHardware::Get().gyroscope = false;
    MotionManager manager;
    EXPECT_TRUE(manager.IsAvailable(kMotionStreamAccelerometer));
    EXPECT_FALSE(manager.IsAvailable(kMotionStreamGyroscope));

    int accelerometerSamples = 0;
    double lastY = 0.0;
    manager.StartAccelerometerUpdates(
        [&](const MotionVectorSample& sample)
        {
            ++accelerometerSamples;
            lastY = sample.y;
            EXPECT_EQ(sample.timestamp, 3.0);
        });
    manager.StartGyroUpdates([&](const MotionVectorSample&) { ADD_FAILURE() << "no gyroscope on this device"; });
    EXPECT_TRUE(manager.IsActive(kMotionStreamAccelerometer));
    EXPECT_FALSE(manager.IsActive(kMotionStreamGyroscope));

    SimulatedSensors::Get().acceleration[1] = -0.5f;
    MotionManager::TickAll(3.0);
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(accelerometerSamples, 1);
    EXPECT_EQ(lastY, -0.5);

    // A sample posted before the stream stopped is not delivered.
    manager.Tick(3.0);
    manager.StopUpdates(kMotionStreamAccelerometer);
    ShellMainQueue::Get().Drain();
    EXPECT_EQ(accelerometerSamples, 1);
}

#include "Platform/iOS/LocationService.h"

TEST(ShellSensorOrientation, ReadingsTurnToTheContentOrientation)
{
    struct Case
    {
        int32_t orientation;
        float x, y;      // acceleration (1, 2) turned
        float heading10; // magnetic heading 10° turned
    };
    const Case cases[] = {{1, 1, 2, 10}, {2, -1, -2, 190}, {3, -2, 1, 100}, {4, 2, -1, 280}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        float x = 1;
        float y = 2;
        RemapToContentOrientation(c.orientation, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(TurnHeadingToContentOrientation(10.0f, c.orientation), c.heading10);
    }
    const float identity[4] = {0, 0, 0, 1};
    float turned[4];
    AttitudeForContentOrientation(identity, 2, turned);
    EXPECT_EQ(turned[2], 1.0f);
    EXPECT_EQ(turned[3], 0.0f);
}

TEST(ShellSensorOrientation, AntiParallelGravityGivesAHalfTurn)
{
    const float up[3] = {0, 0, 1};
    const float down[3] = {0, 0, -1};
    float q[4];
    FromToRotation(up, down, q);
    EXPECT_EQ(q[0], 0.0f);
    EXPECT_EQ(q[1], 0.0f);
    EXPECT_EQ(q[2], 1.0f);
    EXPECT_EQ(q[3], 0.0f);
    const float tiny[3] = {0, 0, 1e-9f};
    FromToRotation(tiny, down, q);
    EXPECT_EQ(q[3], 1.0f);
}

TEST(ShellLocation, UpdatesAndFailuresSetTheStatuses)
{
    LocationServiceState::Get().Reset();
    LocationServiceDelegate::DidUpdateLocation(1.5e9, 60.17f, 24.94f, 12.0f, 5.0f, 3.0f);
    const float raw[3] = {1, 2, 3};
    LocationServiceDelegate::DidUpdateHeading(1.5e9, 10.0f, 20.0f, raw, 4);
    const LocationServiceState& state = LocationServiceState::Get();
    EXPECT_EQ(state.locationStatus, kLocationRunning);
    EXPECT_EQ(state.latitude, 60.17f);
    EXPECT_EQ(state.magneticHeading, 280.0f);
    EXPECT_EQ(state.rawMagnetometer[0], 2.0f);
    EXPECT_FALSE(LocationServiceDelegate::ShouldDisplayHeadingCalibration());
    LocationServiceDelegate::DidFail();
    EXPECT_EQ(state.locationStatus, kLocationFailed);
    EXPECT_EQ(state.headingStatus, kLocationFailed);
    LocationServiceState::Get().Reset();
}

namespace
{
std::vector<std::string> s_LocationStoreCalls;
} // namespace

TEST(ShellLocation, PositionsAndTurnedHeadingsReachTheInstalledStore)
{
    s_LocationStoreCalls.clear();
    LocationServiceStore store;
    store.storeLocation = [](double timestamp, float latitude, float longitude, float altitude, float horizontal, float vertical)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "location %.0f %.2f %.2f %.1f %.1f %.1f", timestamp, static_cast<double>(latitude),
                      static_cast<double>(longitude), static_cast<double>(altitude), static_cast<double>(horizontal),
                      static_cast<double>(vertical));
        s_LocationStoreCalls.push_back(line);
    };
    store.storeHeading = [](float magnetic, float trueHeading, float x, float y, float z, double timestamp)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "heading %.0f %.0f %.0f %.0f %.0f %.0f", static_cast<double>(magnetic),
                      static_cast<double>(trueHeading), static_cast<double>(x), static_cast<double>(y), static_cast<double>(z),
                      timestamp);
        s_LocationStoreCalls.push_back(line);
    };
    SetLocationServiceStore(store);
    LocationServiceDelegate::DidUpdateLocation(1.5e9, 60.17f, 24.94f, 12.0f, 5.0f, 3.0f);
    const float raw[3] = {1, 2, 3};
    LocationServiceDelegate::DidUpdateHeading(1.5e9, 10.0f, 20.0f, raw, 2);
    LocationServiceDelegate::DidFail(); // statuses only
    SetLocationServiceStore(LocationServiceStore());
    LocationServiceDelegate::DidUpdateLocation(1.0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f); // nowhere to go
    const std::vector<std::string> expected = {"location 1500000000 60.17 24.94 12.0 5.0 3.0",
                                               "heading 190 200 -1 -2 3 1500000000"};
    EXPECT_EQ(s_LocationStoreCalls, expected);
    LocationServiceState::Get().Reset();
}

TEST_F(GameControllerTest, TwoControllersPressingAKeepTheAggregatedButtonDown)
{
    ResetGameControllerPolling();
    GameControllerFramework& framework = GameControllerFramework::Get();
    auto first = std::make_shared<GameController>(true, "Acme");
    auto second = std::make_shared<GameController>(true, "Acme");
    framework.Connect(first);
    framework.Connect(second);
    first->SetButton(first->GetProfile().buttonA, true, 1.0f);
    second->SetButton(second->GetProfile().buttonA, true, 1.0f);
    RecordingControllerSink sink;
    PollGameControllers(sink);
    EXPECT_TRUE(sink.keys["joystick 1 button 14"]);
    EXPECT_TRUE(sink.keys["joystick 2 button 14"]);
    EXPECT_TRUE(sink.keys["joystick button 14"]);
    first->SetButton(first->GetProfile().buttonA, false, 0.0f);
    PollGameControllers(sink);
    EXPECT_FALSE(sink.keys["joystick 1 button 14"]);
    EXPECT_TRUE(sink.keys["joystick button 14"]);
}

TEST_F(GameControllerTest, PauseTogglesAreReportedOnceAndTwoPressesCancel)
{
    ResetGameControllerPolling();
    auto controller = std::make_shared<GameController>(true, "Acme");
    GameControllerFramework::Get().Connect(controller);
    RecordingControllerSink sink;
    PollGameControllers(sink); // installs the pause handler
    controller->PressPause();
    PollGameControllers(sink);
    EXPECT_TRUE(sink.keys["joystick 1 button 0"]);
    EXPECT_TRUE(sink.keys["joystick button 0"]);
    PollGameControllers(sink);
    EXPECT_FALSE(sink.keys["joystick 1 button 0"]);
    controller->PressPause();
    controller->PressPause();
    PollGameControllers(sink);
    EXPECT_FALSE(sink.keys["joystick 1 button 0"]);
}

TEST_F(GameControllerTest, WithoutTheFrameworkTheAggregatedButtonsAreReportedReleased)
{
    ResetGameControllerPolling();
    GameControllerFramework::Get().SetFrameworkPresent(false);
    RecordingControllerSink sink;
    PollGameControllers(sink);
    EXPECT_EQ(sink.keys.size(), 17u);
    for (const auto& [name, pressed] : sink.keys)
        EXPECT_FALSE(pressed) << name;
}

TEST_F(GameControllerTest, TheAggregatedButtonsKeyCodesAreLookedUpOnceNotEveryPoll)
{
    ResetGameControllerPolling();
    GameControllerFramework::Get().SetFrameworkPresent(false);
    RecordingControllerSink sink;
    PollGameControllers(sink);
    EXPECT_EQ(sink.lookups, 17);
    PollGameControllers(sink);
    PollGameControllers(sink);
    EXPECT_EQ(sink.lookups, 17) << "later polls report the codes found by the first";
    EXPECT_EQ(sink.keys.size(), 17u);
    EXPECT_FALSE(sink.keys["joystick button 16"]);
}

TEST_F(GameControllerTest, AButtonPastTheTableIsRefusedBeforeAnyReport)
{
    ResetGameControllerPolling();
    RecordingControllerSink sink;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReportAggregatedJoystickButton(sink, 1, 17, true));
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Joystick 1 button 17 is outside the 17 buttons of a joystick; not reported"), std::string::npos) << log;
    EXPECT_TRUE(sink.keys.empty());
    EXPECT_TRUE(ReportAggregatedJoystickButton(sink, 1, 16, true));
}

TEST_F(GameControllerTest, AControllerWithoutAttitudeEstimatesItFromGravity)
{
    ResetGameControllerPolling();
    auto controller = std::make_shared<GameController>(true, "Acme");
    controller->SetHasMotion(true);
    GameControllerMotion& motion = *controller->GetMotion();
    motion.hasAttitudeAndRotationRate = false;
    motion.gravity[2] = 1.0f; // upside down
    GameControllerFramework::Get().Connect(controller);
    RecordingControllerSink sink;
    PollGameControllers(sink);
    EXPECT_EQ(sink.axes["1:17"], 1.0f);
    EXPECT_EQ(sink.axes["1:24"], 0.0f);
    EXPECT_EQ(sink.axes["1:26"], 1.0f);
    EXPECT_EQ(sink.axes["1:27"], 0.0f);
}
