// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/MotionSensors.h"

#include <memory>

#include "Platform/iOS/LocationService.h"
#include "Platform/iOS/MotionManager.h"
#include "Platform/iOS/ShellApplication.h"

namespace
{
bool s_GyroscopeFeatureEnabled = false;
bool s_StylusFeatureEnabled = false;
// The gyroscope's update interval: never assigned in this system.
float s_GyroscopeUpdateInterval = 0.0f;
std::unique_ptr<MotionManager> s_MotionSensorsManager;

// (x, y) of a reading turned to the content orientation; z as it is.
void MotionSensorsTurn(const double in[3], float out[3])
{
    out[0] = static_cast<float>(in[0]);
    out[1] = static_cast<float>(in[1]);
    out[2] = static_cast<float>(in[2]);
    RemapToContentOrientation(ShellApplication::Get().GetContentOrientation(), out[0], out[1]);
}
} // namespace

void ApplyFeatureSwitches()
{
    s_GyroscopeFeatureEnabled = false;
    s_StylusFeatureEnabled = false;
}

bool IsGyroscopeFeatureEnabled()
{
    return s_GyroscopeFeatureEnabled;
}

void SetGyroscopeFeatureEnabled(bool enabled)
{
    s_GyroscopeFeatureEnabled = enabled;
}

bool IsStylusFeatureEnabled()
{
    return s_StylusFeatureEnabled;
}

void StartMotionSensors(int32_t accelerometerFrequency)
{
    const bool created = s_MotionSensorsManager == nullptr;
    if (created)
        s_MotionSensorsManager = std::make_unique<MotionManager>();
    MotionManager& manager = *s_MotionSensorsManager;
    if (s_GyroscopeFeatureEnabled)
    {
        if (manager.IsAvailable(kMotionStreamGyroscope))
        {
            manager.StartGyroUpdates();
            manager.SetUpdateInterval(kMotionStreamGyroscope, static_cast<double>(s_GyroscopeUpdateInterval));
        }
        if (manager.IsAvailable(kMotionStreamDeviceMotion))
        {
            manager.SetUpdateInterval(kMotionStreamDeviceMotion, static_cast<double>(s_GyroscopeUpdateInterval));
            manager.StartDeviceMotionUpdates();
        }
    }
    // The accelerometer starts with the manager only: a second start leaves a running one alone.
    if (created && manager.IsAvailable(kMotionStreamAccelerometer) && accelerometerFrequency >= 1)
    {
        manager.SetUpdateInterval(kMotionStreamAccelerometer,
                                  static_cast<double>(1.0f / static_cast<float>(accelerometerFrequency)));
        manager.StartAccelerometerUpdates();
    }
}

void StopMotionSensors()
{
    if (s_MotionSensorsManager == nullptr)
        return;
    s_MotionSensorsManager->StopUpdates(kMotionStreamGyroscope);
    s_MotionSensorsManager->StopUpdates(kMotionStreamDeviceMotion);
    s_MotionSensorsManager->StopUpdates(kMotionStreamAccelerometer);
    s_MotionSensorsManager.reset();
}

bool IsGyroscopePresent()
{
    return s_MotionSensorsManager != nullptr && s_MotionSensorsManager->IsAvailable(kMotionStreamGyroscope);
}

void PollAccelerometer(MotionSensorSink& sink)
{
    const MotionVectorSample* sample =
        s_MotionSensorsManager != nullptr ? s_MotionSensorsManager->GetAccelerometerData() : nullptr;
    if (sample == nullptr)
        return;
    const double reading[3] = {sample->x, sample->y, sample->z};
    float turned[3];
    MotionSensorsTurn(reading, turned);
    sink.QueueAccelerometerSample(turned[0], turned[1], turned[2], sample->timestamp);
}

void PollGyroAndMotion(MotionSensorSink& sink)
{
    const MotionVectorSample* gyro = s_MotionSensorsManager != nullptr ? s_MotionSensorsManager->GetGyroData() : nullptr;
    const DeviceMotionSample* motion = s_MotionSensorsManager != nullptr ? s_MotionSensorsManager->GetDeviceMotion() : nullptr;
    const double zero[3] = {0.0, 0.0, 0.0};
    float turned[3];

    const double gyroRate[3] = {gyro != nullptr ? gyro->x : 0.0, gyro != nullptr ? gyro->y : 0.0,
                                gyro != nullptr ? gyro->z : 0.0};
    MotionSensorsTurn(gyroRate, turned);
    sink.StoreGyroRotationRate(turned[0], turned[1], turned[2]);
    MotionSensorsTurn(motion != nullptr ? motion->rotationRate : zero, turned);
    sink.StoreGyroRotationRateUnbiased(turned[0], turned[1], turned[2]);
    MotionSensorsTurn(motion != nullptr ? motion->userAcceleration : zero, turned);
    sink.StoreUserAcceleration(turned[0], turned[1], turned[2]);
    MotionSensorsTurn(motion != nullptr ? motion->gravity : zero, turned);
    sink.StoreGravity(turned[0], turned[1], turned[2]);

    // Without device-motion data the identity goes to the engine as it is.
    float attitude[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (motion != nullptr)
    {
        const float sampled[4] = {static_cast<float>(motion->attitude[0]), static_cast<float>(motion->attitude[1]),
                                  static_cast<float>(motion->attitude[2]), static_cast<float>(motion->attitude[3])};
        AttitudeForContentOrientation(sampled, ShellApplication::Get().GetContentOrientation(), attitude);
    }
    sink.StoreAttitude(attitude[0], attitude[1], attitude[2], attitude[3]);
}
