// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/TouchInput.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Application/DisplayState.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInputPlatform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
constexpr int32_t kNoPendingEnd = 0;
// The debug alert runs the run loop in steps of this many seconds between pump calls.
constexpr double kAlertRunLoopStep = 0.1;

struct TouchSlot
{
    Touch touch;
    PlatformTouch* platformTouch; // retained; null = free slot
    uint32_t updateSerial;        // the serial of the frame of the last event or publication
    double timestamp;             // platform time of the last event
    int32_t pendingEnd;           // kNoPendingEnd, or the end phase of a touch that began this frame
};

// A published entry keeps its own reference on the touch until the next publication replaces it.
struct PublishedTouch
{
    Touch touch;
    PlatformTouch* platformTouch;
};

struct TouchInputState
{
    TouchInputState() : ignoredViews(kMemInput), mainViewCoordinateViews(kMemInput) {}
    // The references of a player that never shut its touch input down.
    ~TouchInputState()
    {
        for (PublishedTouch& entry : published)
            if (entry.platformTouch != nullptr)
                entry.platformTouch->Release();
        for (TouchSlot& slot : slots)
            if (slot.platformTouch != nullptr)
                slot.platformTouch->Release();
    }
    TouchInputState(const TouchInputState&) = delete;
    TouchInputState& operator=(const TouchInputState&) = delete;

    TouchSlot slots[kMaxTouchCount] = {};
    int32_t highWater = 0; // slots up to the last occupied one
    PublishedTouch published[kMaxTouchCount] = {};
    int32_t publishedCount = 0;
    uint32_t updateSerial = 1;
    bool legacyTouchInput = false;
    NewInputTouchBackend* backend = nullptr;
    dynamic_array<TouchView*> ignoredViews;
    dynamic_array<TouchView*> mainViewCoordinateViews;

    Mutex accelerationMutex;
    AccelerationEvent accelerationEvents[kMaxAccelerationEventsPerFrame] = {};
    int32_t accelerationCount = 0;
    Vector3f latestAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    double previousAccelerationTime = -1.0;
    uint32_t accelerationSerial = 0;

    MotionReadings motion = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f),
                             Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)};
    LocationFix location = {};
    CompassHeading heading = {0.0f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f), 0.0};
};

RuntimeStatic<TouchInputState> s_TouchInput(kMemInput, "Input", "TouchInput");
NewInputTouchBackendFactory s_BackendFactory = nullptr;

TouchInputState& State()
{
    return *s_TouchInput.EnsureCreated();
}

bool IsFinished(int32_t phase)
{
    return phase == kTouchPhaseEnded || phase == kTouchPhaseCanceled;
}

bool Contains(const dynamic_array<TouchView*>& views, const TouchView* view)
{
    return std::find(views.begin(), views.end(), view) != views.end();
}

void Remove(dynamic_array<TouchView*>& views, const TouchView* view)
{
    auto found = std::find(views.begin(), views.end(), view);
    if (found != views.end())
        views.erase(found);
}

void ReleaseSlotTouch(TouchSlot& slot)
{
    if (slot.platformTouch != nullptr)
        slot.platformTouch->Release();
    slot.platformTouch = nullptr;
}

void ReleasePublished(TouchInputState& state)
{
    for (int32_t i = 0; i < state.publishedCount; ++i)
    {
        if (state.published[i].platformTouch != nullptr)
            state.published[i].platformTouch->Release();
        state.published[i].platformTouch = nullptr;
    }
    state.publishedCount = 0;
}

// The slot of `touch`: its own slot when it has one that can still take events this frame, else the lowest
// free one. -1 when all are taken.
int32_t FindSlot(TouchInputState& state, PlatformTouch* touch, uint32_t serial)
{
    for (int32_t i = 0; i < state.highWater; ++i)
    {
        const TouchSlot& slot = state.slots[i];
        if (slot.platformTouch != touch || slot.pendingEnd != kNoPendingEnd)
            continue;
        if (slot.updateSerial >= serial && IsFinished(slot.touch.phase))
            continue;
        return i;
    }
    for (int32_t i = 0; i < kMaxTouchCount; ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.platformTouch != nullptr)
            continue;
        touch->Retain();
        slot.platformTouch = touch;
        state.highWater = std::max(state.highWater, i + 1);
        return i;
    }
    return -1;
}

void ResetSlotForEvent(TouchSlot& slot, int32_t phase)
{
    Touch& touch = slot.touch;
    touch.deltaTime = 0.0f;
    touch.tapCount = 0;
    touch.deltaPosition = Vector2f(0.0f, 0.0f);
    touch.phase = phase;
    slot.pendingEnd = kNoPendingEnd;
    touch.pressure = 1.0f;
    touch.maximumPossiblePressure = 1.0f;
    touch.altitudeAngle = 0.0f;
    touch.azimuthAngle = 0.0f;
}

void MergeTouchEvent(TouchInputState& state, PlatformTouch* platformTouch, uint32_t serial)
{
    const int32_t index = FindSlot(state, platformTouch, serial);
    if (index < 0)
    {
        KORVA_ERROR("Out of free touches!");
        return;
    }
    TouchSlot& slot = state.slots[index];
    Touch& touch = slot.touch;

    const int32_t phase = platformTouch->phase;
    if (phase == kTouchPhaseBegan)
    {
        slot.timestamp = platformTouch->timestamp;
        ResetSlotForEvent(slot, phase);
    }
    else if (slot.updateSerial < serial)
        ResetSlotForEvent(slot, phase); // the touch's first event this frame
    else if (IsFinished(phase))
    {
        // A touch that began this frame is published as began first; its end follows one frame later.
        if (touch.phase == kTouchPhaseBegan)
            slot.pendingEnd = phase;
        else
            touch.phase = phase;
    }
    else if (phase == kTouchPhaseMoved && touch.phase == kTouchPhaseStationary)
        touch.phase = kTouchPhaseMoved;

    TouchInputPlatform& platform = GetTouchInputPlatform();
    const TouchView* view = platformTouch->view;
    if (Contains(state.mainViewCoordinateViews, platformTouch->view) && platform.GetKorvaView() != nullptr)
        view = platform.GetKorvaView();
    if (platform.IsSystemVersionAtLeast(9, 0))
        touch.type = platformTouch->type;

    const Vector2f location = platformTouch->LocationInView(view);
    const Vector2f position = ViewPointToScreenPixels(location, view);
    const Vector2f previous = ViewPointToScreenPixels(platformTouch->PreviousLocationInView(view), view);
    touch.rawPosition = location;
    touch.position = position;
    touch.deltaPosition += Vector2f(position.x - previous.x, position.y - previous.y);

    touch.radius = platformTouch->majorRadius;
    touch.radiusVariance = platformTouch->majorRadiusTolerance;
    touch.tapCount = platformTouch->tapCount;

    touch.deltaTime += std::max(0.0f, static_cast<float>(platformTouch->timestamp - slot.timestamp));
    slot.timestamp = platformTouch->timestamp;
    slot.updateSerial = serial;

    if (touch.type == kTouchTypeStylus || IsForceTouchAvailable())
    {
        touch.pressure = platformTouch->force;
        touch.maximumPossiblePressure = platformTouch->maximumPossibleForce;
    }
    if (touch.deltaTime < 0.0f)
        touch.deltaTime = 0.0f;
    if (slot.timestamp < 0.0)
        slot.timestamp = 0.0;
}

// Capabilities are cached per platform: installing another platform asks again.
enum CapabilityCache : int8_t
{
    kCapabilityUnknown = -1,
    kCapabilityNo = 0,
    kCapabilityYes = 1,
};
int8_t s_ForceTouchAvailable = kCapabilityUnknown;
int8_t s_StylusSupported = kCapabilityUnknown;

// The answers of a platform without a shell.
class NullTouchInputPlatform final : public TouchInputPlatform
{
public:
    TouchView* GetKorvaView() override { return nullptr; }
    bool IsSystemVersionAtLeast(int, int) override { return true; }
    bool IsForceTouchCapable() override { return false; }
    bool IsStylusCapableModel() override { return false; }
    bool IsMultipleTouchEnabled() override { return true; }
    int GetGameControllerCount() override { return 0; }
    void GetGameControllerName(int, char* buffer, size_t size) override
    {
        if (size > 0)
            buffer[0] = '\0';
    }
    void PollGameControllers() override {}
    void StopDeviceOrientationNotifications() override {}
    void PresentAlert(const char*, const char*, const char*, bool* dismissed) override { *dismissed = true; }
    void RunLoopFor(double) override {}
};
NullTouchInputPlatform s_NullPlatform;
TouchInputPlatform* s_Platform = nullptr;
} // namespace

void SetTouchInputPlatform(TouchInputPlatform* platform)
{
    s_Platform = platform;
    s_ForceTouchAvailable = kCapabilityUnknown;
    s_StylusSupported = kCapabilityUnknown;
}

TouchInputPlatform& GetTouchInputPlatform()
{
    return s_Platform != nullptr ? *s_Platform : s_NullPlatform;
}

void SetNewInputTouchBackendFactory(NewInputTouchBackendFactory factory)
{
    s_BackendFactory = factory;
}

void InitializeTouchInput()
{
    TouchInputState& state = State();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && settings->enableNativePlatformBackendsForNewInputSystem)
    {
        NewInputTouchBackend* backend = s_BackendFactory != nullptr ? s_BackendFactory() : nullptr;
        if (backend == nullptr || !backend->Start())
        {
            PrintConsole("Could not initialize new input system\n");
            KORVA_DELETE(backend, kMemInput);
            backend = nullptr;
        }
        state.backend = backend;
    }

    if (settings != nullptr && settings->disableOldInputManagerSupport)
    {
        state.legacyTouchInput = false;
        return;
    }
    state.legacyTouchInput = true;
    state.updateSerial = 1;
    ResetTouchSlots();
    ClearAccelerationEvents();
}

void ShutdownTouchInput()
{
    TouchInputState& state = State();
    if (state.backend != nullptr)
    {
        state.backend->Stop();
        KORVA_DELETE(state.backend, kMemInput);
        state.backend = nullptr;
    }
    if (!state.legacyTouchInput)
        return;
    ResetTouchSlots();
    ClearAccelerationEvents();
    GetTouchInputPlatform().StopDeviceOrientationNotifications();
    state.legacyTouchInput = false;
}

bool IsLegacyTouchInputEnabled()
{
    return State().legacyTouchInput;
}

void HandleTouchSet(const TouchSet& touches, const TouchSet& allTouches)
{
    KORVA_ASSERT_MAIN_THREAD();
    TouchInputState& state = State();
    if (state.backend != nullptr)
        state.backend->HandleTouches(touches, allTouches);
    if (!state.legacyTouchInput)
        return;

    const uint32_t serial = state.updateSerial;
    for (size_t i = 0; i < touches.count; ++i)
    {
        PlatformTouch* touch = touches.touches[i];
        if (touch == nullptr || Contains(state.ignoredViews, touch->view))
            continue;
        MergeTouchEvent(state, touch, serial);
    }

    // A finger the platform no longer reports has been lost (e.g. to a system gesture).
    for (int32_t i = 0; i < state.highWater; ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.platformTouch == nullptr || IsFinished(slot.touch.phase) || slot.pendingEnd != kNoPendingEnd)
            continue;
        if (!allTouches.Contains(slot.platformTouch))
            slot.touch.phase = kTouchPhaseCanceled;
    }
}

void PublishTouches()
{
    KORVA_ASSERT_MAIN_THREAD();
    TouchInputState& state = State();
    if (!state.legacyTouchInput)
        return;

    const uint32_t serial = state.updateSerial;
    const int32_t highWater = state.highWater;
    for (int32_t i = 0; i < highWater; ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.platformTouch == nullptr || slot.updateSerial >= serial || IsFinished(slot.touch.phase))
            continue;
        if (slot.pendingEnd != kNoPendingEnd)
        {
            slot.touch.phase = slot.pendingEnd;
            slot.pendingEnd = kNoPendingEnd;
        }
        else
            slot.touch.phase = kTouchPhaseStationary; // the time delta keeps its last value
        slot.touch.deltaPosition = Vector2f(0.0f, 0.0f);
        slot.updateSerial = serial;
    }

    ReleasePublished(state);
    for (int32_t i = 0; i < highWater; ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.platformTouch == nullptr)
            continue;
        PublishedTouch& entry = state.published[state.publishedCount++];
        entry.touch = slot.touch;
        entry.platformTouch = slot.platformTouch;
        entry.platformTouch->Retain();
    }

    state.updateSerial = serial + 1;

    int32_t lastOccupied = -1;
    for (int32_t i = 0; i < highWater; ++i)
    {
        TouchSlot& slot = state.slots[i];
        if (slot.updateSerial < state.updateSerial && (slot.platformTouch == nullptr || IsFinished(slot.touch.phase)))
            ReleaseSlotTouch(slot);
        if (slot.platformTouch != nullptr)
            lastOccupied = i;
    }
    state.highWater = lastOccupied + 1;

    if (InputManager* input = GetInputManagerPtr())
        input->SimulateMouseWithTouches(0);
    GetTouchInputPlatform().PollGameControllers();
}

void ResetTouches()
{
    KORVA_ASSERT_MAIN_THREAD();
    State().updateSerial = 1;
    ResetTouchSlots();
    ClearAccelerationEvents();
}

void ResetTouchSlots()
{
    TouchInputState& state = State();
    ReleasePublished(state);
    state.highWater = 0;
    for (int32_t i = 0; i < kMaxTouchCount; ++i)
    {
        TouchSlot& slot = state.slots[i];
        slot.touch.fingerId = i;
        ReleaseSlotTouch(slot);
        slot.updateSerial = 0;
        slot.touch.phase = kTouchPhaseCanceled;
        slot.pendingEnd = kNoPendingEnd;
    }
}

void SetViewTouchMode(TouchView* view, int mode)
{
    TouchInputState& state = State();
    Remove(state.ignoredViews, view);
    Remove(state.mainViewCoordinateViews, view);
    if (mode == 0)
        state.ignoredViews.push_back(view);
    else if (mode == 1)
        state.mainViewCoordinateViews.push_back(view);
}

int32_t GetTouchCount()
{
    return State().publishedCount;
}

bool GetTouch(int32_t index, Touch* out)
{
    const TouchInputState& state = State();
    if (index < 0 || index >= state.publishedCount)
        return false;
    *out = state.published[index].touch;
    return true;
}

int32_t GetActiveTouchCount()
{
    const TouchInputState& state = State();
    int32_t count = 0;
    for (int32_t i = 0; i < state.publishedCount; ++i)
    {
        const PublishedTouch& entry = state.published[i];
        if (entry.platformTouch != nullptr && !IsFinished(entry.touch.phase) && entry.touch.type != kTouchTypeIndirect)
            ++count;
    }
    return count;
}

Vector2f ViewPointToScreenPixels(const Vector2f& point, const TouchView* view)
{
    const DisplayState& display = GetDisplayState();
    const float screenWidth = static_cast<float>(display.currentWidth);
    const float screenHeight = static_cast<float>(display.currentHeight);
    // A view without a size cannot scale: its points are taken as pixels, only flipped to the bottom-left origin.
    if (view == nullptr || view->size.x <= 0.0f || view->size.y <= 0.0f)
        return Vector2f(point.x, screenHeight - point.y);
    return Vector2f(screenWidth * (point.x / view->size.x), screenHeight * (1.0f - point.y / view->size.y));
}

void AddAccelerationEvent(const Vector3f& acceleration, double timestamp)
{
    TouchInputState& state = State();
    Mutex::ScopedLock lock(state.accelerationMutex);
    if (state.accelerationSerial != state.updateSerial)
        ClearAccelerationEvents();
    if (state.accelerationCount < kMaxAccelerationEventsPerFrame)
    {
        const float delta =
            state.previousAccelerationTime > 0.0 ? static_cast<float>(timestamp - state.previousAccelerationTime) : 0.0f;
        state.accelerationEvents[state.accelerationCount++] = {acceleration, delta};
    }
    state.latestAcceleration = acceleration;
    state.previousAccelerationTime = timestamp;
    state.accelerationSerial = state.updateSerial;
}

void ClearAccelerationEvents()
{
    TouchInputState& state = State();
    Mutex::ScopedLock lock(state.accelerationMutex);
    state.accelerationCount = 0;
    state.latestAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
}

int32_t GetAccelerationEvents(AccelerationEvent* out, int32_t capacity)
{
    TouchInputState& state = State();
    Mutex::ScopedLock lock(state.accelerationMutex);
    const int32_t count = std::min(capacity, state.accelerationCount);
    std::copy(state.accelerationEvents, state.accelerationEvents + count, out);
    return state.accelerationCount;
}

Vector3f GetLatestAcceleration()
{
    TouchInputState& state = State();
    Mutex::ScopedLock lock(state.accelerationMutex);
    return state.latestAcceleration;
}

void SetGyroRotationRate(const Vector3f& rate)
{
    State().motion.gyroRotationRate = rate;
}

void SetDeviceMotionRotationRate(const Vector3f& rate)
{
    State().motion.deviceRotationRate = rate;
}

void SetDeviceMotionGravity(const Vector3f& gravity)
{
    State().motion.gravity = gravity;
}

void SetDeviceMotionUserAcceleration(const Vector3f& acceleration)
{
    State().motion.userAcceleration = acceleration;
}

void SetDeviceMotionAttitude(const Quaternionf& attitude)
{
    State().motion.attitude = attitude;
}

const MotionReadings& GetMotionReadings()
{
    return State().motion;
}

void SetLatestLocation(const LocationFix& fix)
{
    State().location = fix;
}

void SetLatestHeading(const CompassHeading& heading)
{
    State().heading = heading;
}

const LocationFix& GetLatestLocation()
{
    return State().location;
}

const CompassHeading& GetLatestHeading()
{
    return State().heading;
}

void ClearLocationReadings()
{
    State().location = LocationFix{};
    State().heading = CompassHeading{0.0f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f), 0.0};
}

void ShowDebugAlert(const char* message, void (*pump)())
{
    TouchInputPlatform& platform = GetTouchInputPlatform();
    bool dismissed = false;
    platform.PresentAlert("Debug", message, "Ok", &dismissed);
    while (!dismissed)
    {
        if (pump != nullptr)
            pump();
        platform.RunLoopFor(kAlertRunLoopStep);
    }
}

bool IsForceTouchAvailable()
{
    if (s_ForceTouchAvailable == kCapabilityUnknown)
    {
        TouchInputPlatform& platform = GetTouchInputPlatform();
        const bool available = platform.IsSystemVersionAtLeast(9, 0) && platform.IsForceTouchCapable();
        s_ForceTouchAvailable = available ? kCapabilityYes : kCapabilityNo;
    }
    return s_ForceTouchAvailable == kCapabilityYes;
}

bool IsStylusSupported()
{
    if (s_StylusSupported == kCapabilityUnknown)
    {
        TouchInputPlatform& platform = GetTouchInputPlatform();
        const bool supported = platform.IsSystemVersionAtLeast(9, 1) && platform.IsStylusCapableModel();
        s_StylusSupported = supported ? kCapabilityYes : kCapabilityNo;
    }
    return s_StylusSupported == kCapabilityYes;
}

bool IsTouchPressureSupported()
{
    return IsForceTouchAvailable() || IsStylusSupported();
}

bool IsMultiTouchEnabled()
{
    return GetTouchInputPlatform().IsMultipleTouchEnabled();
}
