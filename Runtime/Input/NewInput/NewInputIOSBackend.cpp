// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/NewInput/NewInputIOSBackend.h"

#include <cstring>
#include <vector>

#include "Platform/iOS/GameController.h"
#include "Platform/iOS/MotionManager.h"
#include "Platform/iOS/ShellEventClock.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/PlatformTouch.h"
#include "Runtime/Input/TouchInputPlatform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"

namespace
{
// Turns iOS touches, stylus input, game controller changes and motion samples into state events
// for the new input system. NewInputIOSBackend::Start registers the devices and installs the
// observers; from then on callbacks fill byte records and hand them to QueueState. Controllers,
// pen and sensors keep their records between events, so bytes an update leaves alone carry their
// last value, while a finger touch gets a fresh zeroed record. The offsets passed to Put have to
// match the packed event header: size at 4, device at 6, time at 12, format at 20, state from 24.
template <typename T> void Put(uint8_t* event, int offset, T value)
{
    // Copying bytes allows any offset; the double at 12, for one, is not on an 8-byte boundary.
    std::memcpy(event + offset, &value, sizeof(T));
}

// A zero-filled 'STAT' event of `size` bytes for the device, in `format`.
void PrepareStateEvent(uint8_t* event, int size, int32_t deviceId, uint32_t format)
{
    std::memset(event, 0, static_cast<size_t>(size));
    Put<uint32_t>(event, 0, kInputEventState);
    Put<uint16_t>(event, 4, static_cast<uint16_t>(size));
    // The header has 16 bits for the device, so only the low half of the id is stored.
    Put<uint16_t>(event, 6, static_cast<uint16_t>(deviceId));
    Put<uint32_t>(event, 20, format);
}

void SetTime(uint8_t* event, double time)
{
    Put<double>(event, 12, time);
}

// Bytes 8..11, the event id, are not filled in here, because the id is assigned when the event is
// queued. This lets a kept record be queued again and again.
void QueueState(uint8_t* event)
{
    GetNewInputSystem().QueueEvent(reinterpret_cast<InputEventHeader*>(event));
}

// Narrows the three components to floats and fills bytes 24..35, so the record must be at least 36
// bytes long.
void WriteVector(uint8_t* event, double x, double y, double z)
{
    Put<float>(event, 24, static_cast<float>(x));
    Put<float>(event, 28, static_cast<float>(y));
    Put<float>(event, 32, static_cast<float>(z));
}

// Builds a JSON object with a single number that tells the two controller profiles apart: 1 for
// extended, 0 otherwise.
core::string ControllerCapabilities(bool extended)
{
    JsonWriteTransfer writer(kNoTransferFlags);
    int32_t controllerType = extended ? 1 : 0;
    writer.Transfer(controllerType, "controllerType");
    core::string text;
    writer.OutputToString(text, 0);
    return text;
}

// Touch ids count up in unsigned arithmetic (wrapping from the largest positive id to the most negative one) and
// never give 0.
int32_t NextTouchId(int32_t last)
{
    // Unsigned addition is defined on overflow where signed is not. A last id of -1 is 0xFFFFFFFF,
    // which wraps to 0 and is moved on to 1.
    uint32_t next = static_cast<uint32_t>(last) + 1u;
    if (next == 0u)
        next = 1u;
    return static_cast<int32_t>(next);
}
} // namespace

int32_t RegisterIOSInputDevice(const char* interfaceName, const char* type, const char* product, const char* manufacturer,
                               const char* serial, const char* version, InputDeviceCallbacks* callbacks)
{
    // The empty capabilities text is just a placeholder: ToJson(false) leaves that key out of the
    // description.
    InputDeviceDescription description{interfaceName, type, product, manufacturer, serial, version, ""};
    return GetNewInputSystem().RegisterDevice(description.ToJson(false), callbacks);
}

int32_t RegisterGameControllerDevice(const char* interfaceName, const char* type, const char* product, const char* manufacturer,
                                     const char* serial, const char* version, const char* capabilities,
                                     InputDeviceCallbacks* callbacks)
{
    InputDeviceDescription description{interfaceName, type, product, manufacturer, serial, version, capabilities};
    return GetNewInputSystem().RegisterDevice(description.ToJson(true), callbacks);
}

// Carries a system-uptime timestamp over to the input system's clock by subtracting the event's
// age from the current time. With an uptime of 100.0, a timestamp of 98.0 and a current input time
// of 5.0, the event is 2.0 s old and gets 3.0.
double ConvertEventTimestamp(double timestamp)
{
    return NewInputSystem::GetCurrentTime() - (GetShellSystemUptime() - timestamp);
}

namespace iphone::NewInput
{
SensorDevice::SensorDevice(const std::shared_ptr<MotionManager>& manager, int stream) : m_Manager(manager), m_Stream(stream) {}

// Removes each device this object registered, then stops the stream. The sample handlers installed
// by Start capture `this`, so updates have to end before the object goes away.
SensorDevice::~SensorDevice()
{
    for (int i = 0; i < m_DeviceCount; ++i)
        GetNewInputSystem().RemoveDevice(m_DeviceIds[i], -1.0);
    m_Manager->StopUpdates(static_cast<MotionStream>(m_Stream));
}

// Registers one device with this object as its callbacks, notes the id for the destructor and
// prepares the device's record. It may run several times per object, as MotionDevice does, and
// m_DeviceIds needs a free slot for each call.
int32_t SensorDevice::RegisterSensor(const char* product, uint32_t format, int size, uint8_t* event)
{
    const int32_t id = RegisterIOSInputDevice("iOS", product, "", "", "", "", this);
    m_DeviceIds[m_DeviceCount++] = id;
    PrepareStateEvent(event, size, id, format);
    return id;
}

// Answers 1 for a command carried out and -1 for an unknown code or an unsuitable buffer. Commands
// act on the whole stream, so disabling one of MotionDevice's three devices silences the other two
// as well.
int64_t SensorDevice::DeviceCommand(uint32_t code, void* buffer, int32_t size)
{
    const MotionStream stream = static_cast<MotionStream>(m_Stream);
    switch (code)
    {
    case kInputCommandEnable:
        // The constructors only register devices; samples begin to flow with this command, through
        // the derived class's Start.
        Start();
        return 1;
    case kInputCommandDisable:
        m_Manager->StopUpdates(stream);
        return 1;
    case kInputCommandQueryEnabled:
        if (size != 1 || buffer == nullptr)
            return -1;
        static_cast<uint8_t*>(buffer)[0] = m_Manager->IsActive(stream) ? 1 : 0;
        return 1;
    case kInputCommandSetSamplingFrequency:
    {
        if (size != 4 || buffer == nullptr)
            return -1;
        float frequency;
        // The buffer is untyped, so the float is copied out rather than read through a cast
        // pointer.
        std::memcpy(&frequency, buffer, sizeof(frequency));
        // The manager takes an interval in place of a frequency: 50 per second becomes 0.02 s.
        m_Manager->SetUpdateInterval(stream, 1.0 / static_cast<double>(frequency));
        return 1;
    }
    default:
        return -1;
    }
}

AccelerometerDevice::AccelerometerDevice(const std::shared_ptr<MotionManager>& manager)
    : SensorDevice(manager, kMotionStreamAccelerometer)
{
    RegisterSensor("Accelerometer", kInputFormatAccelerometer, kVectorSensorEventSize, m_Event);
}

void AccelerometerDevice::Start()
{
    // Each sample rewrites just the time and the vector. Type, size, device id and format stay as
    // RegisterSensor left them.
    m_Manager->StartAccelerometerUpdates(
        [this](const MotionVectorSample& sample)
        {
            SetTime(m_Event, ConvertEventTimestamp(sample.timestamp));
            WriteVector(m_Event, sample.x, sample.y, sample.z);
            QueueState(m_Event);
        });
}

GyroscopeDevice::GyroscopeDevice(const std::shared_ptr<MotionManager>& manager) : SensorDevice(manager, kMotionStreamGyroscope)
{
    RegisterSensor("Gyroscope", kInputFormatGyroscope, kVectorSensorEventSize, m_Event);
}

void GyroscopeDevice::Start()
{
    m_Manager->StartGyroUpdates(
        [this](const MotionVectorSample& sample)
        {
            SetTime(m_Event, ConvertEventTimestamp(sample.timestamp));
            WriteVector(m_Event, sample.x, sample.y, sample.z);
            QueueState(m_Event);
        });
}

// One device-motion stream feeds three devices, each with its own record, and all three share the
// stream's enabled state and sampling rate.
MotionDevice::MotionDevice(const std::shared_ptr<MotionManager>& manager) : SensorDevice(manager, kMotionStreamDeviceMotion)
{
    RegisterSensor("Gravity", kInputFormatGravity, kVectorSensorEventSize, m_Gravity);
    RegisterSensor("Attitude", kInputFormatAttitude, kAttitudeEventSize, m_Attitude);
    RegisterSensor("LinearAcceleration", kInputFormatLinearAcceleration, kVectorSensorEventSize, m_LinearAcceleration);
}

void MotionDevice::Start()
{
    m_Manager->StartDeviceMotionUpdates(
        [this](const DeviceMotionSample& sample)
        {
            // Converted once so that the three events of a sample carry the same time; separate
            // conversions would read the clocks again and could differ slightly.
            const double time = ConvertEventTimestamp(sample.timestamp);
            SetTime(m_Gravity, time);
            SetTime(m_Attitude, time);
            SetTime(m_LinearAcceleration, time);
            // The four attitude components go to offsets 24, 28, 32 and 36.
            for (int i = 0; i < 4; ++i)
                Put<float>(m_Attitude, 24 + 4 * i, static_cast<float>(sample.attitude[i]));
            WriteVector(m_LinearAcceleration, sample.userAcceleration[0], sample.userAcceleration[1], sample.userAcceleration[2]);
            WriteVector(m_Gravity, sample.gravity[0], sample.gravity[1], sample.gravity[2]);
            QueueState(m_LinearAcceleration);
            QueueState(m_Attitude);
            QueueState(m_Gravity);
        });
}
} // namespace iphone::NewInput

using namespace iphone::NewInput;

NewInputIOSBackend::NewInputIOSBackend() = default;

NewInputIOSBackend::~NewInputIOSBackend()
{
    DestroyMotionDevices();
    // Value changes still on their way must not reach a deleted back end.
    for (auto& entry : m_Controllers)
        entry.second.controller->GetProfile().valueChangedHandler = nullptr;
    // Touches still in the map never had their id released, so the reference that AllocateTouchId
    // took on each is given back here.
    for (auto& entry : m_TouchIds)
        entry.first->Release();
    // Stop zeroes both handles, so this removes observers only if Stop has not done so already.
    // Their callbacks capture `this` and must not remain registered.
    if (m_ConnectObserver != 0 || m_DisconnectObserver != 0)
    {
        GameControllerFramework::Get().RemoveObserver(m_ConnectObserver);
        GameControllerFramework::Get().RemoveObserver(m_DisconnectObserver);
    }
}

bool NewInputIOSBackend::Start()
{
    // Comes first because the steps below register devices with this system.
    GetNewInputSystem().Initialize();
    SetupGameControllers();
    CreateMotionDevices();
    m_TouchscreenDeviceId = RegisterIOSInputDevice("iOS", "Touchscreen", "", "", "", "", nullptr);
    // Makes the first touch id 1, as NextTouchId counts on from the last one.
    m_LastTouchId = 0;
    TouchInputPlatform& platform = GetTouchInputPlatform();
    m_WriteTouchType = platform.IsSystemVersionAtLeast(9, 0);
    m_ForceTouch = IsForceTouchAvailable();
    if (IsStylusSupported())
    {
        m_PenDeviceId = RegisterIOSInputDevice("iOS", "Pen", "", "", "", "", nullptr);
        // The pen has a single record, reused for each stylus event, so its header is prepared
        // once here.
        PrepareStateEvent(m_PenEvent, kPenEventSize, m_PenDeviceId, kInputFormatPen);
    }
    return true;
}

void NewInputIOSBackend::Stop()
{
    // Must precede Shutdown: the sensor destructors remove their devices from the input system.
    DestroyMotionDevices();
    GameControllerFramework::Get().RemoveObserver(m_ConnectObserver);
    GameControllerFramework::Get().RemoveObserver(m_DisconnectObserver);
    m_ConnectObserver = 0;
    m_DisconnectObserver = 0;
    GetNewInputSystem().Shutdown();
}

// Gives the id already tied to the touch, or a new one, and reports which through
// alreadyAllocated. The map is keyed by address, so the touch is retained: were it freed while
// listed, a new touch at the same address would inherit its id.
int32_t NewInputIOSBackend::AllocateTouchId(PlatformTouch* touch, bool& alreadyAllocated)
{
    auto found = m_TouchIds.find(touch);
    alreadyAllocated = found != m_TouchIds.end();
    if (alreadyAllocated)
        return found->second;
    m_LastTouchId = NextTouchId(m_LastTouchId);
    touch->Retain();
    m_TouchIds.emplace(touch, m_LastTouchId);
    return m_LastTouchId;
}

// Undoes AllocateTouchId by giving out the id, dropping the entry and returning the reference. For
// an unknown touch it answers false and leaves `id` unchanged.
bool NewInputIOSBackend::ReleaseTouchId(PlatformTouch* touch, int32_t& id)
{
    auto found = m_TouchIds.find(touch);
    if (found == m_TouchIds.end())
        return false;
    // Read before the erase, which invalidates the iterator.
    id = found->second;
    m_TouchIds.erase(found);
    touch->Release();
    return true;
}

// Queues one touchscreen event for each finger touch it accepts and passes stylus touches on to
// the pen. The phase written is 1 for begun, 2 for moved or stationary, 3 for ended and 4 for
// cancelled.
void NewInputIOSBackend::HandleTouches(const TouchSet& touches, const TouchSet& allTouches)
{
    (void)allTouches;
    for (size_t i = 0; i < touches.count; ++i)
    {
        PlatformTouch* touch = touches.touches[i];
        if (touch->type == kTouchTypeStylus)
        {
            HandleStylusTouch(touch);
            continue;
        }
        int32_t id = 0;
        uint16_t phase = 0;
        // Rejected up front because the last branch below treats whatever is not began, moved or
        // stationary as an ending and would release the touch's id.
        if (touch->phase < kTouchPhaseBegan || touch->phase > kTouchPhaseCanceled)
        {
            KORVA_ERROR("Unknown touch event: %d", touch->phase);
            continue;
        }
        if (touch->phase == kTouchPhaseBegan)
        {
            bool alreadyAllocated = false;
            id = AllocateTouchId(touch, alreadyAllocated);
            // A second begin for a listed touch is dropped; the touch keeps its first id and its
            // later phases still work.
            if (alreadyAllocated)
            {
                KORVA_ERROR("Touch was already allocated");
                continue;
            }
            phase = 1;
        }
        else if (touch->phase == kTouchPhaseMoved || touch->phase == kTouchPhaseStationary)
        {
            bool alreadyAllocated = false;
            id = AllocateTouchId(touch, alreadyAllocated);
            // A touch first seen while it moves begins now.
            phase = alreadyAllocated ? 2 : 1;
        }
        else
        {
            // An ending without an id has no earlier begin to pair with, so no event is queued for
            // it.
            if (!ReleaseTouchId(touch, id))
            {
                KORVA_ERROR("Touch was already deallocated");
                continue;
            }
            phase = touch->phase == kTouchPhaseEnded ? 3 : 4;
        }

        alignas(8) uint8_t event[kTouchEventSize];
        // The zero fill matters for the bytes not written below, such as 36..43, and 59 when the
        // touch type is not written.
        PrepareStateEvent(event, kTouchEventSize, m_TouchscreenDeviceId, kInputFormatTouch);
        SetTime(event, ConvertEventTimestamp(touch->timestamp));
        const Vector2f position = ViewPointToScreenPixels(touch->LocationInView(touch->view), touch->view);
        Put<int32_t>(event, 24, id);
        Put<float>(event, 28, position.x);
        Put<float>(event, 32, position.y);
        // Without force touch each contact counts as full pressure, 1.0, instead of taking the
        // touch's force value.
        Put<float>(event, 44, m_ForceTouch ? touch->force : 1.0f);
        // The platform's one radius serves for both the horizontal and the vertical slot.
        Put<float>(event, 48, touch->majorRadius);
        Put<float>(event, 52, touch->majorRadius);
        Put<uint16_t>(event, 56, phase);
        if (m_WriteTouchType)
            Put<uint8_t>(event, 59, static_cast<uint8_t>(touch->type));
        QueueState(event);
    }
}

// Updates the kept pen record and queues it. Bit 0 of the buttons at offset 56 tells whether the
// pen is down: set while the touch lasts, cleared once it ends or is cancelled.
void NewInputIOSBackend::HandleStylusTouch(PlatformTouch* touch)
{
    uint16_t buttons;
    // Reading the stored buttons back lets the switch change bit 0 alone: 0x0004 becomes 0x0005 on
    // contact and 0x0004 again on lifting.
    std::memcpy(&buttons, m_PenEvent + 56, sizeof(buttons));
    switch (touch->phase)
    {
    case kTouchPhaseBegan:
    case kTouchPhaseMoved:
    case kTouchPhaseStationary:
        buttons |= 1u;
        break;
    case kTouchPhaseEnded:
    case kTouchPhaseCanceled:
        buttons &= static_cast<uint16_t>(~1u);
        break;
    // An unknown phase leaves the buttons as they were; position, angles and pressure are still
    // updated and queued.
    default:
        KORVA_ERROR("Unknown stylus event: %d", touch->phase);
        break;
    }
    Put<uint16_t>(m_PenEvent, 56, buttons);
    const Vector2f position = ViewPointToScreenPixels(touch->LocationInView(touch->view), touch->view);
    Put<float>(m_PenEvent, 24, position.x);
    Put<float>(m_PenEvent, 28, position.y);
    Put<float>(m_PenEvent, 40, touch->altitudeAngle);
    Put<float>(m_PenEvent, 44, touch->azimuthAngle);
    // A touch that reports no maximum force has no pressure to normalise.
    Put<float>(m_PenEvent, 48, touch->maximumPossibleForce > 0.0f ? touch->force / touch->maximumPossibleForce : 0.0f);
    SetTime(m_PenEvent, ConvertEventTimestamp(touch->timestamp));
    // Without a pen device the kept record has size 0, which the queue drops.
    QueueState(m_PenEvent);
}

// Loads the controller class by name; if that fails there are no controllers and both observer
// handles stay unset.
void NewInputIOSBackend::SetupGameControllers()
{
    GameControllerFramework& framework = GameControllerFramework::Get();
    m_ControllerClass = framework.LoadClass(kGameControllerFrameworkPath, "GCController");
    if (m_ControllerClass == nullptr)
        return;
    // Picks up controllers connected before the observers exist. Connecting and disconnecting
    // later run the same refresh.
    RefreshGameControllers();
    m_ConnectObserver = framework.AddObserver(kGameControllerDidConnectNotification, [this] { RefreshGameControllers(); });
    m_DisconnectObserver = framework.AddObserver(kGameControllerDidDisconnectNotification, [this] { RefreshGameControllers(); });
}

// Brings m_Controllers in line with the platform's list by mark and sweep: clear each mark, mark
// or add the controllers listed, then remove the records left unmarked. Repeating it with an
// unchanged list neither adds nor removes a device.
void NewInputIOSBackend::RefreshGameControllers()
{
    for (auto& entry : m_Controllers)
        entry.second.present = false;
    const std::vector<std::shared_ptr<GameController>> controllers =
        m_ControllerClass != nullptr ? m_ControllerClass->Controllers() : std::vector<std::shared_ptr<GameController>>();
    for (const std::shared_ptr<GameController>& controller : controllers)
    {
        GameControllerRecord* known = nullptr;
        for (auto& entry : m_Controllers)
        {
            // Matched by object identity, so two controllers of the same vendor remain separate
            // devices.
            if (entry.second.controller == controller)
                known = &entry.second;
        }
        if (known != nullptr)
        {
            known->present = true;
            continue;
        }
        const bool extended = controller->GetExtendedGamepad() != nullptr;
        const core::string capabilities = ControllerCapabilities(extended);
        const char* vendor = controller->HasVendorName() ? controller->GetVendorName().c_str() : "Unknown";
        const int32_t id =
            RegisterGameControllerDevice("iOS", "iOSGameController", vendor, "", "", "", capabilities.c_str(), nullptr);
        // Creates the map entry and its prepared record, which the lines below complete.
        CreateDeviceState(kInputFormatGameController, id);
        GameControllerRecord& record = m_Controllers[id];
        record.controller = controller;
        // CreateDeviceState leaves this false; without setting it, the sweep below would remove
        // the controller just registered.
        record.present = true;
        BindControllerElements(id, record);
    }
    for (auto it = m_Controllers.begin(); it != m_Controllers.end();)
    {
        if (it->second.present)
        {
            ++it;
            continue;
        }
        GetNewInputSystem().RemoveDevice(it->first, -1.0);
        GameControllerProfile& profile = it->second.controller->GetProfile();
        // The controller object may outlive its record, and its handler captures `this`, so the
        // handler is detached before the entry goes.
        profile.valueChangedHandler = nullptr;
        // erase returns the next entry, which is why the loop header has no increment.
        it = m_Controllers.erase(it);
    }
}

void NewInputIOSBackend::CreateDeviceState(uint32_t format, int32_t deviceId)
{
    if (format != kInputFormatGameController)
    {
        KORVA_ERROR("Unknown device state: %d", static_cast<int>(format));
        return;
    }
    // operator[] inserts a record if the id has none yet.
    GameControllerRecord& record = m_Controllers[deviceId];
    PrepareStateEvent(record.event, kGameControllerEventSize, deviceId, kInputFormatGameController);
    record.bindings.clear();
    record.present = false;
}

// Maps the address of each profile element to its place in the event and installs the change
// handler. The addresses identify elements only while the profile lives, which is why the record
// holds on to its controller.
void NewInputIOSBackend::BindControllerElements(int32_t deviceId, GameControllerRecord& record)
{
    (void)deviceId;
    using Binding = ControllerElementBinding;
    GameController* controller = record.controller.get();
    GameControllerProfile* profile = controller->GetExtendedGamepad();
    const bool extended = profile != nullptr;
    if (!extended)
        profile = controller->GetGamepad();
    // With neither profile the device stays registered, but having no handler it sends no events.
    if (profile == nullptr)
        return;
    auto& bindings = record.bindings;
    // A button's index is both its bit in the word at 24 and its float slot from 28: index 12
    // means bit 12 and offset 28 + 48 = 76.
    bindings[&profile->buttonA] = Binding{Binding::kButton, 12};
    bindings[&profile->buttonX] = Binding{Binding::kButton, 10};
    bindings[&profile->buttonB] = Binding{Binding::kButton, 13};
    bindings[&profile->buttonY] = Binding{Binding::kButton, 11};
    bindings[&profile->leftShoulder] = Binding{Binding::kButton, 6};
    bindings[&profile->rightShoulder] = Binding{Binding::kButton, 7};
    if (extended)
    {
        bindings[&profile->leftTrigger] = Binding{Binding::kButton, 8};
        bindings[&profile->rightTrigger] = Binding{Binding::kButton, 9};
    }
    // The index is not used for this kind; a direction pad always fills buttons 0..3.
    bindings[&profile->dpad] = Binding{Binding::kDirectionPad, 0};
    if (extended)
    {
        // Here 4 and 5 are not button bits; they tell left from right when HandleControllerElement
        // picks the axis offsets.
        bindings[&profile->leftThumbstick] = Binding{Binding::kThumbstick, 4};
        bindings[&profile->rightThumbstick] = Binding{Binding::kThumbstick, 5};
    }
    // The handler captures a plain pointer, so it does not keep the controller alive. It looks the
    // record up on each change instead of holding a reference, and a controller whose record is
    // gone is ignored.
    profile->valueChangedHandler = [this, controller](GameControllerProfile&, GameControllerElement& element)
    {
        for (auto& entry : m_Controllers)
        {
            if (entry.second.controller.get() == controller)
            {
                HandleControllerElement(entry.second, element);
                return;
            }
        }
    };
}

// Patches the changed element into the controller's record and queues the whole record, so each
// event carries the full state. Elements without a binding are ignored and queue nothing.
void NewInputIOSBackend::HandleControllerElement(GameControllerRecord& record, const GameControllerElement& element)
{
    auto found = record.bindings.find(&element);
    if (found == record.bindings.end())
        return;
    const ControllerElementBinding binding = found->second;
    uint8_t* event = record.event;
    auto setButton = [event](int index, const GameControllerButton& button)
    {
        uint32_t bits;
        std::memcpy(&bits, event + 24, sizeof(bits));
        if (button.pressed)
            bits |= 1u << index;
        else
            bits &= ~(1u << index);
        Put<uint32_t>(event, 24, bits);
        // The analogue value goes beside the pressed bit. The highest bound index, 13, ends at
        // byte 84, exactly where the stick axes start.
        Put<float>(event, 28 + 4 * index, button.value);
    };
    auto setDirectionPad = [&setButton](const GameControllerDirectionPad& pad)
    {
        setButton(0, pad.up);
        setButton(1, pad.down);
        setButton(2, pad.left);
        setButton(3, pad.right);
    };
    switch (binding.kind)
    {
    case ControllerElementBinding::kButton:
        setButton(binding.index, static_cast<const GameControllerButton&>(element));
        break;
    case ControllerElementBinding::kDirectionPad:
        setDirectionPad(static_cast<const GameControllerDirectionPad&>(element));
        break;
    case ControllerElementBinding::kDirectionPadAsStick:
    {
        const auto& pad = static_cast<const GameControllerDirectionPad&>(element);
        Put<float>(event, 84, pad.xAxis);
        Put<float>(event, 88, pad.yAxis);
        setDirectionPad(pad);
        break;
    }
    case ControllerElementBinding::kThumbstick:
    {
        const auto& stick = static_cast<const GameControllerDirectionPad&>(element);
        // The left stick writes its axes at 84 and 88, the right stick at 92 and 96.
        const int firstAxis = binding.index == 5 ? 2 : 0;
        Put<float>(event, 84 + 4 * firstAxis, stick.xAxis);
        Put<float>(event, 88 + 4 * firstAxis, stick.yAxis);
        break;
    }
    default:
        KORVA_ERROR("Unknown Game Controller event type");
        break;
    }
    // The change handler receives no timestamp, so the event takes the time at which it is
    // handled.
    SetTime(event, NewInputSystem::GetCurrentTime());
    QueueState(event);
}

// Creates a device only for streams the hardware offers. The devices share one motion manager, and
// none of them starts its stream here.
void NewInputIOSBackend::CreateMotionDevices()
{
    m_MotionManager = std::make_shared<MotionManager>();
    if (m_MotionManager->IsAvailable(kMotionStreamAccelerometer))
        m_Accelerometer = KORVA_NEW(AccelerometerDevice, kMemInput)(m_MotionManager);
    if (m_MotionManager->IsAvailable(kMotionStreamGyroscope))
        m_Gyroscope = KORVA_NEW(GyroscopeDevice, kMemInput)(m_MotionManager);
    if (m_MotionManager->IsAvailable(kMotionStreamDeviceMotion))
        m_Motion = KORVA_NEW(MotionDevice, kMemInput)(m_MotionManager);
}

// Deletes the devices before dropping the manager, whose streams their destructors stop. The
// pointers are nulled because both Stop and the destructor come through here.
void NewInputIOSBackend::DestroyMotionDevices()
{
    KORVA_DELETE(m_Accelerometer, kMemInput);
    m_Accelerometer = nullptr;
    KORVA_DELETE(m_Gyroscope, kMemInput);
    m_Gyroscope = nullptr;
    KORVA_DELETE(m_Motion, kMemInput);
    m_Motion = nullptr;
    m_MotionManager.reset();
}

// Allocates the back end under kMemInput. Construction registers nothing; devices and observers
// appear once Start is called.
NewInputTouchBackend* CreateNewInputIOSBackend()
{
    return KORVA_NEW(NewInputIOSBackend, kMemInput)();
}
