// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The touch layer of the legacy input. The shell hands every touch event set to HandleTouchSet, which merges the
// events of one frame into one of 128 slots per finger; once per frame, just before the player loop,
// PublishTouches publishes the list scripts read as Touch records and drives the input manager's mouse from it.
// A finger keeps its slot index as its finger ID until its end has been published once; freed IDs are reused
// lowest first. The layer also keeps the shell's latest accelerometer, motion and location readings. Main thread only,
// except the acceleration list, which has its own lock.
#pragma once

#include <cstdint>

#include "Runtime/Input/PlatformTouch.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

inline constexpr int kMaxTouchCount = 128;
inline constexpr int kMaxAccelerationEventsPerFrame = 120;

// A published touch, as scripts read it. 68 bytes, every field 4 bytes.
struct Touch
{
    int32_t fingerId;       // the slot index, 0..127
    Vector2f position;      // screen pixels, origin at the bottom left
    Vector2f rawPosition;   // view points, origin at the top left, unconverted
    Vector2f deltaPosition; // pixels moved since the previous publication
    float deltaTime;        // seconds between platform time stamps since the previous publication
    int32_t tapCount;
    int32_t phase;  // TouchPhase
    int32_t type;   // TouchType
    float pressure; // 1 unless measured
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle; // 0 in this system
    float azimuthAngle;  // 0 in this system
};
static_assert(sizeof(Touch) == 68, "the published touch record is 68 bytes");

struct AccelerationEvent
{
    Vector3f acceleration;
    float deltaTime;
};

// The new input system's touch back end, when the player settings ask for it: it sees every touch set first.
class NewInputTouchBackend
{
public:
    virtual ~NewInputTouchBackend() = default;
    /// False when it cannot start; it is then deleted.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void HandleTouches(const TouchSet& touches, const TouchSet& allTouches) = 0;
};
/// Creates a back end under label Input (KORVA_NEW); null when it cannot be created.
using NewInputTouchBackendFactory = NewInputTouchBackend* (*)();
/// Installed by the new input system; null removes it. Main thread, before InitializeTouchInput.
void SetNewInputTouchBackendFactory(NewInputTouchBackendFactory factory);

/// Graphics start-up: starts the new input system's back end when the player settings enable it (printing
/// "Could not initialize new input system\n" when it cannot start), then, unless the settings disable the legacy
/// input, turns the legacy touch input on with empty slots and no acceleration events.
void InitializeTouchInput();
/// Player clean-up: stops and deletes the back end, then empties the slots and the acceleration events and
/// stops the orientation notifications when the legacy touch input is on.
void ShutdownTouchInput();
/// True while the legacy touch input is on (InitializeTouchInput .. ShutdownTouchInput).
bool IsLegacyTouchInputEnabled();

/// The shell's touch events (began, moved, ended, cancelled): merges `touches` into the slots; a slot whose
/// touch is missing from `allTouches` (the event's full set) is cancelled. More than 128 simultaneous touches
/// log "Out of free touches!" for each touch that finds no slot.
void HandleTouchSet(const TouchSet& touches, const TouchSet& allTouches);
/// Once per frame before the player loop: publishes the slots as this frame's touches (deferred ends, then
/// stationary fingers), frees the slots whose end was published, drives the input manager's mouse from the
/// touches and polls the game controllers. Nothing while the legacy touch input is off.
void PublishTouches();
/// Update serial 1, empty slots, no acceleration events: after the splash screen, on focus loss and when a
/// loaded scene is integrated.
void ResetTouches();
/// No published touches; every slot free with phase cancelled, its finger ID its index.
void ResetTouchSlots();
/// Mode 0: touches on `view` are ignored; mode 1: they are measured in the main engine view; any other mode:
/// neither.
void SetViewTouchMode(TouchView* view, int mode);

/// The number of touches published this frame.
int32_t GetTouchCount();
/// Copies published touch `index`; false for an index outside 0..count-1.
bool GetTouch(int32_t index, Touch* out);
/// Published touches whose platform touch exists, that are neither ended nor cancelled and are not indirect.
int32_t GetActiveTouchCount();
/// A point of `view` (points, origin at the top left) in screen pixels (origin at the bottom left), scaled by the
/// screen size over the view's size.
Vector2f ViewPointToScreenPixels(const Vector2f& point, const TouchView* view);

/// The shell's accelerometer feed. Events of one frame collect (at most 120, more are dropped); the first event
/// of a later frame starts a new list. The latest reading always updates. Any thread.
void AddAccelerationEvent(const Vector3f& acceleration, double timestamp);
/// Empties the acceleration events and zeroes the latest reading. Any thread.
void ClearAccelerationEvents();
/// The acceleration events of the current frame, copied out; returns their count (at most `capacity` copied).
int32_t GetAccelerationEvents(AccelerationEvent* out, int32_t capacity);
Vector3f GetLatestAcceleration();

// The shell's motion readings, stored as delivered.
struct MotionReadings
{
    Vector3f gyroRotationRate;
    Vector3f deviceRotationRate;
    Vector3f gravity;
    Vector3f userAcceleration;
    Quaternionf attitude;
};
void SetGyroRotationRate(const Vector3f& rate);
void SetDeviceMotionRotationRate(const Vector3f& rate);
void SetDeviceMotionGravity(const Vector3f& gravity);
void SetDeviceMotionUserAcceleration(const Vector3f& acceleration);
void SetDeviceMotionAttitude(const Quaternionf& attitude);
const MotionReadings& GetMotionReadings();

// The shell's latest location fix and compass heading, stored as delivered (zero until the first one); nothing
// in this system reads them beyond the tests.
struct LocationFix
{
    double timestamp; // seconds since 1970
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
};
struct CompassHeading
{
    float magneticHeading; // degrees, turned to the interface orientation by the shell
    float trueHeading;
    Vector3f rawMagnetometer;
    double timestamp; // seconds since 1970
};
void SetLatestLocation(const LocationFix& fix);
void SetLatestHeading(const CompassHeading& heading);
const LocationFix& GetLatestLocation();
const CompassHeading& GetLatestHeading();
/// Forgets both; for tests.
void ClearLocationReadings();

/// A blocking modal alert titled "Debug" with one "Ok" button: until the button is pressed, calls `pump` (when
/// given) and runs the run loop for 0.1 s at a time. Used by the start-up debugger waits.
void ShowDebugAlert(const char* message, void (*pump)());

/// Capabilities, computed once and cached (IsMultiTouchEnabled asks each time).
bool IsForceTouchAvailable();
bool IsStylusSupported();
bool IsTouchPressureSupported();
bool IsMultiTouchEnabled();
