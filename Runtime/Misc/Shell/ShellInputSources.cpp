// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/Shell/ShellInputSources.h"

#include <map>
#include <vector>

#include "Platform/iOS/GameController.h"
#include "Platform/iOS/MotionManager.h"
#include "Platform/iOS/MotionSensors.h"
#include "Platform/iOS/ShellEventClock.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/TapScript.h"
#include "Runtime/Input/PlatformTouch.h"
#include "Runtime/Input/ShellInputEntryPoints.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerFrame.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPause.h"

namespace
{
// The shell's game controllers as the legacy input sees them: axes per joystick row, buttons by key name.
class ShellGameControllerReports final : public GameControllerReportSink
{
public:
    // The joystick and axis numbers pass through unchanged, so the shell's numbering is the one
    // the legacy input reads.
    void ReportJoystickAxis(int joystick, int axis, float value) override { KorvaSetJoystickPosition(joystick, axis, value); }
    void ReportKeyState(int32_t keyCode, bool pressed) override
    {
        // Key code 0 is dropped here, so no press or release is ever recorded under it.
        if (keyCode != 0)
            KorvaSetKeyState(keyCode, pressed);
    }
    int32_t KeyCodeForName(const char* keyName) override { return KorvaGetKeyCodeFromName(keyName); }
};

// The shell's motion sensors as the engine stores them: the accelerometer's samples of the frame and the latest
// motion readings.
class ShellMotionReports final : public MotionSensorSink
{
public:
    void QueueAccelerometerSample(float x, float y, float z, double timestamp) override
    {
        KorvaDidAccelerate(x, y, z, timestamp);
    }
    // Unlike the accelerometer samples, this reading and the ones below arrive without a time, so
    // a constant 0.0 fills the last argument.
    void StoreGyroRotationRate(float x, float y, float z) override { KorvaSetGyroRotationRate(x, y, z, 0.0); }
    void StoreGyroRotationRateUnbiased(float x, float y, float z) override { KorvaSetDeviceMotionRotationRate(x, y, z, 0.0); }
    void StoreUserAcceleration(float x, float y, float z) override { KorvaSetDeviceMotionUserAcceleration(x, y, z, 0.0); }
    void StoreGravity(float x, float y, float z) override { KorvaSetDeviceMotionGravity(x, y, z, 0.0); }
    void StoreAttitude(float x, float y, float z, float w) override { KorvaSetDeviceMotionAttitude(x, y, z, w, 0.0); }
};

// Not owned. While it is null the sensor readings and scripted touches are skipped, but the
// frame's clock and the motion manager still advance.
const TapScript* s_Script = nullptr;
// Read when a finger begins, so a later change does not move fingers that are already down to the
// new view.
TouchView* s_View = nullptr;
// Holds one reference per finger, so each erase is paired with a Release. Scripted and window
// touches share this map and therefore one range of finger ids.
std::map<int32_t, PlatformTouch*> s_Fingers;
bool s_InputStarted = false;
double s_Timestamp = 0.0; // the platform event clock of the frame being delivered

// The platform's event clock for a frame: the shell's frame timer runs at 60 frames per second.
double FrameTimestamp(int64_t frame)
{
    // Derived from the frame number alone, whatever the target frame rate: frame 90 gives 1.5
    // seconds.
    return static_cast<double>(frame) / 60.0;
}

// Overwrites one simulated sensor with the event's reading. Nothing in this function resets it, so
// a script needs a new event only when the value changes.
void ApplySensorEvent(const SensorEvent& event)
{
    SimulatedSensors& sensors = SimulatedSensors::Get();
    float* target = nullptr;
    switch (event.kind)
    {
    case kSensorAccelerometer:
        target = sensors.acceleration;
        break;
    case kSensorGyroscope:
        target = sensors.gyroRotationRate;
        break;
    case kSensorGravity:
        target = sensors.gravity;
        break;
    case kSensorUserAcceleration:
        target = sensors.userAcceleration;
        break;
    case kSensorRotationRate:
        target = sensors.deviceRotationRate;
        break;
    case kSensorAttitude:
        target = sensors.attitude;
        break;
    // An unknown kind leaves before the copy below, which would otherwise write through a null
    // target.
    default:
        return;
    }
    // The attitude is a quaternion of four values; the other kinds are vectors of three.
    const int count = event.kind == kSensorAttitude ? 4 : 3;
    for (int i = 0; i < count; ++i)
        target[i] = event.values[i];
}

using TouchCallback = void (*)(const TouchSet&, const TouchSet&);

void Deliver(TouchCallback callback, const std::vector<PlatformTouch*>& changed, const std::vector<PlatformTouch*>& all)
{
    // A phase without touches makes no call, so the engine's callbacks get at least one changed
    // touch.
    if (changed.empty())
        return;
    callback(TouchSet{changed.data(), changed.size()}, TouchSet{all.data(), all.size()});
}

// Works in three passes: update the touch objects and sort them by phase, call the engine once per
// non-empty phase, then drop the fingers that went up. Events are applied in the given order, so
// the last one for a finger decides its final position and phase.
void DeliverTouches(const std::vector<TapEvent>& events, double timestamp)
{
    std::vector<PlatformTouch*> began, moved, ended, cancelled;
    for (const TapEvent& event : events)
    {
        auto found = s_Fingers.find(event.fingerId);
        if (event.phase == kTapBegan)
        {
            if (found != s_Fingers.end())
            {
                found->second->Release();
                s_Fingers.erase(found);
            }
            found = s_Fingers.emplace(event.fingerId, PlatformTouch::Create(s_View)).first;
            // Set before the common update below, which copies it into the previous location. A
            // finger beginning at (10, 20) thus has both locations at (10, 20) and shows no
            // movement; a move to (15, 20) then leaves (10, 20) as the previous one.
            found->second->windowLocation = Vector2f(event.x, event.y);
        }
        else if (found == s_Fingers.end())
        {
            KORVA_WARNING("Scripted touch: finger %d is not down (frame %lld); the line is ignored", event.fingerId,
                          static_cast<long long>(event.frame));
            // Only this event is skipped; the rest of the frame's touches are still delivered.
            continue;
        }
        PlatformTouch* touch = found->second;
        touch->previousWindowLocation = touch->windowLocation;
        touch->windowLocation = Vector2f(event.x, event.y);
        // The tap phase is stored without conversion and the cleanup below compares it with the
        // kTouchPhase constants, so the two sets of values must agree.
        touch->phase = event.phase;
        touch->timestamp = timestamp;
        switch (event.phase)
        {
        case kTapBegan:
            began.push_back(touch);
            break;
        case kTapMoved:
        case kTapStationary:
            moved.push_back(touch);
            break;
        case kTapEnded:
            ended.push_back(touch);
            break;
        default:
            cancelled.push_back(touch);
            break;
        }
    }
    // Collected before the cleanup, so fingers that end in this frame are still in the full set
    // the callbacks see.
    std::vector<PlatformTouch*> all;
    for (const auto& finger : s_Fingers)
        all.push_back(finger.second);
    // The calls go by phase, not by event order: an end listed before another finger's begin is
    // still delivered after it.
    Deliver(&KorvaTouchesBegan, began, all);
    Deliver(&KorvaTouchesMoved, moved, all);
    Deliver(&KorvaTouchesEnded, ended, all);
    Deliver(&KorvaTouchesCancelled, cancelled, all);
    // Runs after the callbacks because they are handed these objects. The iterator returned by
    // erase replaces the one that the removal invalidates.
    for (auto it = s_Fingers.begin(); it != s_Fingers.end();)
    {
        if (it->second->phase == kTouchPhaseEnded || it->second->phase == kTouchPhaseCanceled)
        {
            it->second->Release();
            it = s_Fingers.erase(it);
        }
        else
            ++it;
    }
}
} // namespace

void SetShellTapScript(const TapScript* script)
{
    s_Script = script;
}

void SetShellTouchView(TouchView* view)
{
    s_View = view;
}

TouchView* GetShellTouchView()
{
    return s_View;
}

void DeliverScriptedShellInput(int64_t frame)
{
    s_Timestamp = FrameTimestamp(frame);
    SetShellSystemUptime(s_Timestamp);
    // The readings go in before the motion manager ticks; the other way round its streams would
    // sample the previous frame's values.
    if (s_Script != nullptr)
    {
        for (const SensorEvent& event : s_Script->SensorEventsOfFrame(frame))
            ApplySensorEvent(event);
    }
    // The motion manager's running streams sample the simulated sensors once per frame.
    MotionManager::TickAll(s_Timestamp);
    if (s_Script == nullptr)
        return;
    const std::vector<TapEvent> events = s_Script->EventsOfFrame(frame);
    if (!events.empty())
        DeliverTouches(events, s_Timestamp);
}

void DeliverShellTouches(const std::vector<TapEvent>& events, int64_t frame)
{
    // The same frame number gives the same timestamp as the scripted touches. The stored frame
    // clock is left alone.
    if (!events.empty())
        DeliverTouches(events, FrameTimestamp(frame));
}

void UpdateShellInputSources()
{
    // Leaves the started flag untouched, so the touch reset waits for the first frame that really
    // polls.
    if (GetPlayerPause() != kPlayerRunning || IsFirstSceneLoadingAsynchronously())
        return;
    if (!s_InputStarted)
    {
        ResetTouches();
        s_InputStarted = true;
    }
    ShellMotionReports motion;
    PollGyroAndMotion(motion);
    PollAccelerometer(motion);
    PublishTouches();
    // The touch processing ends with the game controllers.
    ShellGameControllerReports reports;
    PollGameControllers(reports);
}

void ResetShellInputSources()
{
    // The script, the view and the fingers still down are kept; fingers are let go by
    // ReleaseShellTouches.
    s_InputStarted = false;
    s_Timestamp = 0.0;
    SetShellSystemUptime(-1.0);
}

void ReleaseShellTouches()
{
    // The engine gets no ended or cancelled callback for these fingers.
    for (auto& finger : s_Fingers)
        finger.second->Release();
    s_Fingers.clear();
}

int GetShellTouchCount()
{
    return static_cast<int>(s_Fingers.size());
}
