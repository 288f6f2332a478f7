// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The motion sensors as the engine reads them once per frame: StartMotionSensors makes the motion manager
// (MotionManager.h) and starts its streams, which are polled, never delivered; PollGyroAndMotion and
// PollAccelerometer read the latest samples, turn every vector, the attitude and the gyroscope's rates to the main
// view's content orientation (ShellApplication) and hand them to the engine through a MotionSensorSink. Only the
// accelerometer runs in this system: the gyroscope feature switch is cleared at process entry
// (ApplyFeatureSwitches) and nothing sets it. Main thread.
#pragma once

#include <cstdint>

/// The engine's sensor store, as the shell hands readings to it (already turned to the content orientation).
class MotionSensorSink
{
public:
    virtual ~MotionSensorSink() = default;
    /// One accelerometer sample; `timestamp` in seconds of the platform's event clock.
    virtual void QueueAccelerometerSample(float x, float y, float z, double timestamp) = 0;
    virtual void StoreGyroRotationRate(float x, float y, float z) = 0;
    virtual void StoreGyroRotationRateUnbiased(float x, float y, float z) = 0;
    virtual void StoreUserAcceleration(float x, float y, float z) = 0;
    virtual void StoreGravity(float x, float y, float z) = 0;
    virtual void StoreAttitude(float x, float y, float z, float w) = 0;
};

/// Process entry, before the application exists: clears the gyroscope and stylus feature switches.
void ApplyFeatureSwitches();
/// Whether gyroscope and device-motion updates are started (a build-time switch; tests set it).
bool IsGyroscopeFeatureEnabled();
void SetGyroscopeFeatureEnabled(bool enabled);
/// Whether the engine's touch processing takes stylus angles and precise locations.
bool IsStylusFeatureEnabled();

/// Graphics start-up: makes the motion manager when there is none and starts its streams. The accelerometer starts
/// only with the manager, at 1 / `accelerometerFrequency` seconds, and never for a frequency below 1; a second call
/// with the manager alive does not restart it.
void StartMotionSensors(int32_t accelerometerFrequency);
/// Termination: stops every stream and releases the manager.
void StopMotionSensors();
/// False while there is no motion manager.
bool IsGyroscopePresent();
/// The latest accelerometer sample, turned, to QueueAccelerometerSample; nothing without a manager or a sample.
void PollAccelerometer(MotionSensorSink& sink);
/// The gyroscope's rate, the device motion's rate, user acceleration, gravity and attitude, turned; zeros and the
/// identity attitude (not turned) where there is no data.
void PollGyroAndMotion(MotionSensorSink& sink);
