// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The iOS back end of the new input system: the touchscreen, the pen, game controllers and the motion sensors
// become devices of NewInputSystem, and their input becomes state events ('TOUC', 'PEN ', 'IGC ', 'ACCL',
// 'GYRO', 'GRV ', 'ATTD', 'LACC'). Every platform callback arrives on the main thread, so all its events take the
// main-thread buffer. The touch input creates it (CreateNewInputIOSBackend) when the player settings enable the
// native back ends and hands it every touch set first.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Runtime/Input/NewInput/NewInputSystem.h"
#include "Runtime/Input/TouchInput.h"

class GameController;
class GameControllerClass;
class GameControllerElement;
class MotionManager;
class PlatformTouch;

inline constexpr uint32_t kInputFormatTouch = MakeInputFourCC('T', 'O', 'U', 'C');
inline constexpr uint32_t kInputFormatPen = MakeInputFourCC('P', 'E', 'N', ' ');
inline constexpr uint32_t kInputFormatGameController = MakeInputFourCC('I', 'G', 'C', ' ');
inline constexpr uint32_t kInputFormatAccelerometer = MakeInputFourCC('A', 'C', 'C', 'L');
inline constexpr uint32_t kInputFormatGyroscope = MakeInputFourCC('G', 'Y', 'R', 'O');
inline constexpr uint32_t kInputFormatGravity = MakeInputFourCC('G', 'R', 'V', ' ');
inline constexpr uint32_t kInputFormatAttitude = MakeInputFourCC('A', 'T', 'T', 'D');
inline constexpr uint32_t kInputFormatLinearAcceleration = MakeInputFourCC('L', 'A', 'C', 'C');

inline constexpr uint32_t kInputCommandEnable = MakeInputFourCC('E', 'N', 'B', 'L');
inline constexpr uint32_t kInputCommandDisable = MakeInputFourCC('D', 'S', 'B', 'L');
inline constexpr uint32_t kInputCommandQueryEnabled = MakeInputFourCC('Q', 'E', 'N', 'B');
inline constexpr uint32_t kInputCommandSetSamplingFrequency = MakeInputFourCC('S', 'M', 'P', 'L');

inline constexpr int kTouchEventSize = 60;
inline constexpr int kPenEventSize = 60;
inline constexpr int kGameControllerEventSize = 100;
inline constexpr int kVectorSensorEventSize = 36;
inline constexpr int kAttitudeEventSize = 40;

/// Registers a description without capabilities ({"interface", ..., "version"}); returns the device id.
int32_t RegisterIOSInputDevice(const char* interfaceName, const char* type, const char* product, const char* manufacturer,
                               const char* serial, const char* version, InputDeviceCallbacks* callbacks);
/// Registers a description with capabilities (a JSON text stored as a string); returns the device id.
int32_t RegisterGameControllerDevice(const char* interfaceName, const char* type, const char* product, const char* manufacturer,
                                     const char* serial, const char* version, const char* capabilities,
                                     InputDeviceCallbacks* callbacks);
/// A platform time stamp (seconds of the platform's event clock) as seconds since start-up.
double ConvertEventTimestamp(double timestamp);

namespace iphone::NewInput
{
/// One sensor device: its stream of the motion manager, started and stopped by commands.
class SensorDevice : public InputDeviceCallbacks
{
public:
    int64_t DeviceCommand(uint32_t code, void* buffer, int32_t size) override;
    void Poll() override {}
    bool WantsPolling() override { return false; }
    ~SensorDevice() override;

protected:
    SensorDevice(const std::shared_ptr<MotionManager>& manager, int stream);
    virtual void Start() = 0;
    /// Registers one device with this object as callbacks and prepares its zero-filled state event.
    int32_t RegisterSensor(const char* product, uint32_t format, int size, uint8_t* event);

    std::shared_ptr<MotionManager> m_Manager;
    int m_Stream;
    int32_t m_DeviceIds[3] = {};
    int m_DeviceCount = 0;
};

class AccelerometerDevice final : public SensorDevice
{
public:
    explicit AccelerometerDevice(const std::shared_ptr<MotionManager>& manager);
    const uint8_t* GetEvent() const { return m_Event; }

private:
    void Start() override;
    alignas(8) uint8_t m_Event[kVectorSensorEventSize] = {};
};

class GyroscopeDevice final : public SensorDevice
{
public:
    explicit GyroscopeDevice(const std::shared_ptr<MotionManager>& manager);

private:
    void Start() override;
    alignas(8) uint8_t m_Event[kVectorSensorEventSize] = {};
};

/// Gravity, attitude and linear acceleration: three devices on the device-motion stream.
class MotionDevice final : public SensorDevice
{
public:
    explicit MotionDevice(const std::shared_ptr<MotionManager>& manager);

private:
    void Start() override;
    alignas(8) uint8_t m_Gravity[kVectorSensorEventSize] = {};
    alignas(8) uint8_t m_Attitude[kAttitudeEventSize] = {};
    alignas(8) uint8_t m_LinearAcceleration[kVectorSensorEventSize] = {};
};
} // namespace iphone::NewInput

struct ControllerElementBinding
{
    enum Kind : int32_t
    {
        kButton = 0,
        kDirectionPad = 1,
        kDirectionPadAsStick = 2,
        kThumbstick = 3,
    };
    int32_t kind;
    int32_t index;
};

struct GameControllerRecord
{
    std::shared_ptr<GameController> controller;
    alignas(8) uint8_t event[kGameControllerEventSize] = {};
    std::map<const GameControllerElement*, ControllerElementBinding> bindings;
    bool present = false;
};

class NewInputIOSBackend final : public NewInputTouchBackend
{
public:
    NewInputIOSBackend();
    ~NewInputIOSBackend() override;

    bool Start() override;
    void Stop() override;
    void HandleTouches(const TouchSet& touches, const TouchSet& allTouches) override;

    void RefreshGameControllers();
    void HandleControllerElement(GameControllerRecord& record, const GameControllerElement& element);

    // Inspection and test set-up.
    int32_t GetTouchscreenDeviceId() const { return m_TouchscreenDeviceId; }
    int32_t GetPenDeviceId() const { return m_PenDeviceId; }
    int32_t GetLastTouchId() const { return m_LastTouchId; }
    void SetLastTouchId(int32_t id) { m_LastTouchId = id; }
    const std::map<int32_t, GameControllerRecord>& GetControllerRecords() const { return m_Controllers; }
    iphone::NewInput::AccelerometerDevice* GetAccelerometer() const { return m_Accelerometer; }
    iphone::NewInput::GyroscopeDevice* GetGyroscope() const { return m_Gyroscope; }
    iphone::NewInput::MotionDevice* GetMotion() const { return m_Motion; }
    MotionManager* GetMotionManager() const { return m_MotionManager.get(); }

private:
    int32_t AllocateTouchId(PlatformTouch* touch, bool& alreadyAllocated);
    bool ReleaseTouchId(PlatformTouch* touch, int32_t& id);
    void HandleStylusTouch(PlatformTouch* touch);
    void SetupGameControllers();
    void CreateDeviceState(uint32_t format, int32_t deviceId);
    void BindControllerElements(int32_t deviceId, GameControllerRecord& record);
    void CreateMotionDevices();
    void DestroyMotionDevices();

    int32_t m_LastTouchId = 0;
    int32_t m_TouchscreenDeviceId = 0;
    std::map<PlatformTouch*, int32_t> m_TouchIds; // the touches are retained while mapped
    int32_t m_PenDeviceId = 0;
    std::map<int32_t, GameControllerRecord> m_Controllers;
    GameControllerClass* m_ControllerClass = nullptr;
    alignas(8) uint8_t m_PenEvent[kPenEventSize] = {};
    int m_ConnectObserver = 0;
    int m_DisconnectObserver = 0;
    std::shared_ptr<MotionManager> m_MotionManager;
    iphone::NewInput::AccelerometerDevice* m_Accelerometer = nullptr;
    iphone::NewInput::GyroscopeDevice* m_Gyroscope = nullptr;
    iphone::NewInput::MotionDevice* m_Motion = nullptr;
    bool m_WriteTouchType = false;
    bool m_ForceTouch = false;
};

/// The touch input's factory for this back end (label Input).
NewInputTouchBackend* CreateNewInputIOSBackend();
