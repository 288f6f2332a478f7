// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GameController.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Platform/iOS/MotionManager.h"
#include "Platform/iOS/ShellServices.h"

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

class RecordingSink final : public GameControllerReportSink
{
public:
    void ReportJoystickAxis(int joystick, int axis, float value) override
    {
        axes[std::to_string(joystick) + ":" + std::to_string(axis)] = value;
    }
    void ReportKeyState(const char* keyName, bool pressed) override { keys[keyName] = pressed; }
    std::map<std::string, float> axes;
    std::map<std::string, bool> keys;
};
} // namespace

TEST_F(GameControllerTest, NamesTellProfileConnectionIndexAndVendor)
{
    GameControllerFramework& framework = GameControllerFramework::Get();
    framework.Connect(std::make_shared<GameController>(true, "Acme", true, true));
    framework.Connect(std::make_shared<GameController>(false, "Pads Inc", true, false));
    framework.Connect(std::make_shared<GameController>(false, "Forwarded Pad", true, true));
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
    controller->GetGamepad()->valueChangedHandler = [&](GameControllerProfile& profile, GameControllerElement& element) {
        changed = &element == &profile.buttonA ? "A" : "other";
    };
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

    RecordingSink sink;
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
    manager.StartAccelerometerUpdates([&](const MotionVectorSample& sample) {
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
