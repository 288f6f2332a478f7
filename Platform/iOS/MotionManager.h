// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The motion manager of the headless shell, over the simulated sensors (ShellServices.h). Three streams
// (accelerometer, gyroscope, device motion), each available or not, started with a handler and stopped, with an
// update interval. The shell's clock drives it: Tick(timestamp) takes one time-stamped sample of every active
// stream from the simulated sensors, keeps it as the stream's latest data (what a reader polls) and posts the
// stream's handler, when it has one, to ShellMainQueue, as the platform delivers updates on the main operation
// queue. A sample whose stream was stopped (or restarted) before it ran is not delivered. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct MotionVectorSample
{
    double timestamp;
    double x, y, z;
};

struct DeviceMotionSample
{
    double timestamp;
    double attitude[4]; // quaternion x, y, z, w
    double rotationRate[3];
    double gravity[3];
    double userAcceleration[3];
};

enum MotionStream : int
{
    kMotionStreamAccelerometer = 0,
    kMotionStreamGyroscope,
    kMotionStreamDeviceMotion,
    kMotionStreamCount
};

/// Which sensors the simulated device has; all by default.
struct MotionHardware
{
    bool accelerometer = true;
    bool gyroscope = true;
    bool deviceMotion = true;

    static MotionHardware& Get();
    void Reset() { *this = MotionHardware(); }
};

class MotionManager
{
public:
    using VectorHandler = std::function<void(const MotionVectorSample&)>;
    using DeviceMotionHandler = std::function<void(const DeviceMotionSample&)>;

    /// A manager takes the hardware's availability when made.
    MotionManager();
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool IsAvailable(MotionStream stream) const { return m_Available[stream]; }
    bool IsActive(MotionStream stream) const { return m_Active[stream]; }
    double GetUpdateInterval(MotionStream stream) const { return m_Interval[stream]; }
    void SetUpdateInterval(MotionStream stream, double seconds) { m_Interval[stream] = seconds; }

    /// Starts a stream with its handler (replacing a running one; none: the stream is only polled); nothing for a
    /// sensor the device lacks. A start forgets the stream's latest data.
    void StartAccelerometerUpdates(VectorHandler handler = nullptr);
    void StartGyroUpdates(VectorHandler handler = nullptr);
    void StartDeviceMotionUpdates(DeviceMotionHandler handler = nullptr);
    void StopUpdates(MotionStream stream);

    /// The latest sample of a stream since it started; null before its first sample.
    const MotionVectorSample* GetAccelerometerData() const
    {
        return m_HasData[kMotionStreamAccelerometer] ? &m_Accelerometer : nullptr;
    }
    const MotionVectorSample* GetGyroData() const { return m_HasData[kMotionStreamGyroscope] ? &m_Gyroscope : nullptr; }
    const DeviceMotionSample* GetDeviceMotion() const { return m_HasData[kMotionStreamDeviceMotion] ? &m_DeviceMotion : nullptr; }

    /// Posts one sample of every active stream, stamped `timestamp` (seconds of the platform's event clock).
    void Tick(double timestamp);

    /// Every manager alive, for the shell's clock; main thread.
    static void TickAll(double timestamp);

private:
    struct Shared;
    std::shared_ptr<Shared> m_Shared;
    bool m_Available[kMotionStreamCount];
    bool m_Active[kMotionStreamCount] = {};
    double m_Interval[kMotionStreamCount] = {0.01, 0.01, 0.01};
    bool m_HasData[kMotionStreamCount] = {};
    MotionVectorSample m_Accelerometer{};
    MotionVectorSample m_Gyroscope{};
    DeviceMotionSample m_DeviceMotion{};
};
