// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The input and sensor feeds the application shell calls: touch events, accelerometer and motion readings,
// location and heading, controller axes and keys, key names and the keyboard toolbar. Main thread (the
// accelerometer feed may come from any thread).
#pragma once

#include <cstdint>

struct TouchSet;
struct TouchView;

/// The touch callbacks of the engine view: `touches` are the event's changed touches, `allTouches` every touch
/// of the event. The phase comes from the touches themselves.
void KorvaTouchesBegan(const TouchSet& touches, const TouchSet& allTouches);
void KorvaTouchesMoved(const TouchSet& touches, const TouchSet& allTouches);
void KorvaTouchesEnded(const TouchSet& touches, const TouchSet& allTouches);
void KorvaTouchesCancelled(const TouchSet& touches, const TouchSet& allTouches);

/// Acceleration in g, already rotated to the interface orientation; platform time stamp in seconds.
void KorvaDidAccelerate(float x, float y, float z, double timestamp);
void KorvaSetGyroRotationRate(float x, float y, float z, double timestamp);
void KorvaSetDeviceMotionRotationRate(float x, float y, float z, double timestamp);
void KorvaSetDeviceMotionGravity(float x, float y, float z, double timestamp);
void KorvaSetDeviceMotionUserAcceleration(float x, float y, float z, double timestamp);
void KorvaSetDeviceMotionAttitude(float x, float y, float z, float w, double timestamp);

/// The location service's latest fix: timestamp in seconds since 1970, degrees, metres.
void StoreLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                   float verticalAccuracy);
/// The latest compass heading (degrees, turned to the interface orientation by the shell), the raw magnetometer
/// and the timestamp in seconds since 1970.
void StoreHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp);

/// A controller's axis value for joystick row `row` (1..16; 0 is any joystick). Ignored before the input manager
/// is loaded and for rows or axes out of range.
void KorvaSetJoystickPosition(int32_t row, int32_t axis, float value);
/// A key's state. Ignored before the input manager is loaded; a code outside 0..669 is reported and ignored.
void KorvaSetKeyState(int32_t key, bool pressed);
/// The code of a key name; 0 when unknown.
int32_t KorvaGetKeyCodeFromName(const char* name);
/// The on-screen keyboard's toolbar view: touches on it are ignored.
void KorvaKeyboardToolbarCreated(TouchView* view);
