// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/MotionSensors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/iOS/LocationService.h"
#include "Platform/iOS/MotionManager.h"
#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellServices.h"

namespace
{
// What the engine would receive, one line per report.
class RecordingMotionSink final : public MotionSensorSink
{
public:
    void QueueAccelerometerSample(float x, float y, float z, double timestamp) override
    {
        Add("accelerometer", {x, y, z, static_cast<float>(timestamp)});
    }
    void StoreGyroRotationRate(float x, float y, float z) override { Add("gyro", {x, y, z}); }
    void StoreGyroRotationRateUnbiased(float x, float y, float z) override { Add("rate", {x, y, z}); }
    void StoreUserAcceleration(float x, float y, float z) override { Add("user", {x, y, z}); }
    void StoreGravity(float x, float y, float z) override { Add("gravity", {x, y, z}); }
    void StoreAttitude(float x, float y, float z, float w) override { Add("attitude", {x, y, z, w}); }

    std::vector<std::string> lines;

private:
    void Add(const char* name, std::initializer_list<float> values)
    {
        std::string line = name;
        for (float value : values)
        {
            char text[32];
            // Adding zero folds a turned -0 into 0.
            std::snprintf(text, sizeof(text), " %.2f", static_cast<double>(value + 0.0f));
            line += text;
        }
        lines.push_back(line);
    }
};

class MotionSensorsTest : public testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        StopMotionSensors();
        ApplyFeatureSwitches();
        SimulatedSensors::Get().Reset();
        MotionHardware::Get().Reset();
        ShellApplication::Get().SetContentOrientation(1);
        ShellMainQueue::Get().Drain();
    }
};
} // namespace

TEST_F(MotionSensorsTest, AccelerationTurnsToTheContentOrientation)
{
    struct Case
    {
        int32_t orientation;
        const char* reported;
    };
    const Case cases[] = {
        {1, "accelerometer 1.00 2.00 3.00 0.50"},
        {2, "accelerometer -1.00 -2.00 3.00 0.50"},
        {3, "accelerometer -2.00 1.00 3.00 0.50"},
        {4, "accelerometer 2.00 -1.00 3.00 0.50"},
    };
    StartMotionSensors(60);
    const float reading[3] = {1, 2, 3};
    std::copy(reading, reading + 3, SimulatedSensors::Get().acceleration);
    MotionManager::TickAll(0.5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.orientation);
        ShellApplication::Get().SetContentOrientation(c.orientation);
        RecordingMotionSink sink;
        PollAccelerometer(sink);
        EXPECT_EQ(sink.lines, std::vector<std::string>{c.reported});
    }
}

TEST_F(MotionSensorsTest, FrequencyZeroNeverStartsTheAccelerometer)
{
    EXPECT_FALSE(IsGyroscopePresent()); // no manager yet
    RecordingMotionSink sink;
    PollAccelerometer(sink);
    StartMotionSensors(0);
    EXPECT_TRUE(IsGyroscopePresent());
    MotionManager::TickAll(1.0);
    PollAccelerometer(sink);
    EXPECT_TRUE(sink.lines.empty());
    // The manager is alive: a later start with a frequency does not start it either.
    StartMotionSensors(60);
    MotionManager::TickAll(2.0);
    PollAccelerometer(sink);
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(MotionSensorsTest, ASecondStartDoesNotRestartTheAccelerometer)
{
    StartMotionSensors(50);
    MotionManager::TickAll(1.0);
    StartMotionSensors(10);
    // A restart would have dropped the sample and taken the new rate.
    RecordingMotionSink sink;
    PollAccelerometer(sink);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"accelerometer 0.00 -1.00 0.00 1.00"});
    StopMotionSensors();
    EXPECT_FALSE(IsGyroscopePresent());
    sink.lines.clear();
    PollAccelerometer(sink);
    EXPECT_TRUE(sink.lines.empty());
}

TEST_F(MotionSensorsTest, WithoutTheGyroscopeSwitchMotionReportsZerosAndTheIdentity)
{
    SimulatedSensors::Get().gravity[0] = 0.5f;
    StartMotionSensors(60);
    MotionManager::TickAll(1.0);
    ShellApplication::Get().SetContentOrientation(2);
    RecordingMotionSink sink;
    PollGyroAndMotion(sink);
    const std::vector<std::string> expected = {"gyro 0.00 0.00 0.00", "rate 0.00 0.00 0.00", "user 0.00 0.00 0.00",
                                               "gravity 0.00 0.00 0.00", "attitude 0.00 0.00 0.00 1.00"};
    EXPECT_EQ(sink.lines, expected);
}

TEST_F(MotionSensorsTest, WithTheSwitchEveryMotionReadingTurns)
{
    SetGyroscopeFeatureEnabled(true);
    SimulatedSensors& sensors = SimulatedSensors::Get();
    const float gyro[3] = {1, 2, 3};
    std::copy(gyro, gyro + 3, sensors.gyroRotationRate);
    std::copy(gyro, gyro + 3, sensors.gravity);
    StartMotionSensors(60);
    MotionManager::TickAll(1.0);
    ShellApplication::Get().SetContentOrientation(3);
    RecordingMotionSink sink;
    PollGyroAndMotion(sink);
    // Orientation 3 turns (x, y) into (-y, x); the identity attitude becomes the orientation's quarter turn.
    const std::vector<std::string> expected = {"gyro -2.00 1.00 3.00", "rate 0.00 0.00 0.00", "user 0.00 0.00 0.00",
                                               "gravity -2.00 1.00 3.00", "attitude 0.00 0.00 0.71 -0.71"};
    EXPECT_EQ(sink.lines, expected);
}
