// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/MotionManager.h"

#include <algorithm>
#include <vector>

#include "Platform/iOS/ShellServices.h"

// What posted work may still reach: the handlers and a generation per stream, bumped by every start and stop.
struct MotionManager::Shared
{
    VectorHandler accelerometer;
    VectorHandler gyroscope;
    DeviceMotionHandler deviceMotion;
    uint64_t generation[kMotionStreamCount] = {};
};

namespace
{
// Never destroyed: a manager held by another file's static (the shell's motion sensors) may be released at process
// exit after this file's statics are gone.
std::vector<MotionManager*>& LiveManagers()
{
    static std::vector<MotionManager*>* managers = new std::vector<MotionManager*>();
    return *managers;
}
} // namespace

MotionHardware& MotionHardware::Get()
{
    static MotionHardware hardware;
    return hardware;
}

MotionManager::MotionManager() : m_Shared(std::make_shared<Shared>())
{
    const MotionHardware& hardware = MotionHardware::Get();
    m_Available[kMotionStreamAccelerometer] = hardware.accelerometer;
    m_Available[kMotionStreamGyroscope] = hardware.gyroscope;
    m_Available[kMotionStreamDeviceMotion] = hardware.deviceMotion;
    LiveManagers().push_back(this);
}

MotionManager::~MotionManager()
{
    for (int stream = 0; stream < kMotionStreamCount; ++stream)
        StopUpdates(static_cast<MotionStream>(stream));
    std::vector<MotionManager*>& managers = LiveManagers();
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

void MotionManager::StartAccelerometerUpdates(VectorHandler handler)
{
    if (!m_Available[kMotionStreamAccelerometer])
        return;
    m_Shared->accelerometer = std::move(handler);
    ++m_Shared->generation[kMotionStreamAccelerometer];
    m_Active[kMotionStreamAccelerometer] = true;
    m_HasData[kMotionStreamAccelerometer] = false;
}

void MotionManager::StartGyroUpdates(VectorHandler handler)
{
    if (!m_Available[kMotionStreamGyroscope])
        return;
    m_Shared->gyroscope = std::move(handler);
    ++m_Shared->generation[kMotionStreamGyroscope];
    m_Active[kMotionStreamGyroscope] = true;
    m_HasData[kMotionStreamGyroscope] = false;
}

void MotionManager::StartDeviceMotionUpdates(DeviceMotionHandler handler)
{
    if (!m_Available[kMotionStreamDeviceMotion])
        return;
    m_Shared->deviceMotion = std::move(handler);
    ++m_Shared->generation[kMotionStreamDeviceMotion];
    m_Active[kMotionStreamDeviceMotion] = true;
    m_HasData[kMotionStreamDeviceMotion] = false;
}

void MotionManager::StopUpdates(MotionStream stream)
{
    m_Active[stream] = false;
    ++m_Shared->generation[stream];
    if (stream == kMotionStreamAccelerometer)
        m_Shared->accelerometer = nullptr;
    else if (stream == kMotionStreamGyroscope)
        m_Shared->gyroscope = nullptr;
    else
        m_Shared->deviceMotion = nullptr;
}

void MotionManager::Tick(double timestamp)
{
    const SimulatedSensors& sensors = SimulatedSensors::Get();
    const std::weak_ptr<Shared> weak = m_Shared;
    if (m_Active[kMotionStreamAccelerometer])
    {
        const MotionVectorSample sample{timestamp, sensors.acceleration[0], sensors.acceleration[1], sensors.acceleration[2]};
        m_Accelerometer = sample;
        m_HasData[kMotionStreamAccelerometer] = true;
        const uint64_t generation = m_Shared->generation[kMotionStreamAccelerometer];
        if (m_Shared->accelerometer)
            ShellMainQueue::Get().Post(
                [weak, sample, generation]
                {
                    std::shared_ptr<Shared> shared = weak.lock();
                    if (shared != nullptr && shared->generation[kMotionStreamAccelerometer] == generation &&
                        shared->accelerometer)
                        shared->accelerometer(sample);
                });
    }
    if (m_Active[kMotionStreamGyroscope])
    {
        const MotionVectorSample sample{timestamp, sensors.gyroRotationRate[0], sensors.gyroRotationRate[1],
                                        sensors.gyroRotationRate[2]};
        m_Gyroscope = sample;
        m_HasData[kMotionStreamGyroscope] = true;
        const uint64_t generation = m_Shared->generation[kMotionStreamGyroscope];
        if (m_Shared->gyroscope)
            ShellMainQueue::Get().Post(
                [weak, sample, generation]
                {
                    std::shared_ptr<Shared> shared = weak.lock();
                    if (shared != nullptr && shared->generation[kMotionStreamGyroscope] == generation && shared->gyroscope)
                        shared->gyroscope(sample);
                });
    }
    if (m_Active[kMotionStreamDeviceMotion])
    {
        DeviceMotionSample sample{};
        sample.timestamp = timestamp;
        for (int i = 0; i < 4; ++i)
            sample.attitude[i] = sensors.attitude[i];
        for (int i = 0; i < 3; ++i)
        {
            sample.rotationRate[i] = sensors.deviceRotationRate[i];
            sample.gravity[i] = sensors.gravity[i];
            sample.userAcceleration[i] = sensors.userAcceleration[i];
        }
        m_DeviceMotion = sample;
        m_HasData[kMotionStreamDeviceMotion] = true;
        const uint64_t generation = m_Shared->generation[kMotionStreamDeviceMotion];
        if (m_Shared->deviceMotion)
            ShellMainQueue::Get().Post(
                [weak, sample, generation]
                {
                    std::shared_ptr<Shared> shared = weak.lock();
                    if (shared != nullptr && shared->generation[kMotionStreamDeviceMotion] == generation && shared->deviceMotion)
                        shared->deviceMotion(sample);
                });
    }
}

void MotionManager::TickAll(double timestamp)
{
    const std::vector<MotionManager*> managers = LiveManagers();
    for (MotionManager* manager : managers)
        manager->Tick(timestamp);
}
