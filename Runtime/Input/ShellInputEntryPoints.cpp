// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/ShellInputEntryPoints.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Logging/LogAssert.h"

// Forwards the shell's touch, motion, location, controller and key feeds to the input code,
// packing loose floats into vectors and records on the way. The four touch callbacks make the same
// HandleTouchSet call, so which one the shell picks makes no difference here. Joystick and key
// feeds look the input manager up on each call, because the shell may call before it exists.
void KorvaTouchesBegan(const TouchSet& touches, const TouchSet& allTouches)
{
    HandleTouchSet(touches, allTouches);
}

void KorvaTouchesMoved(const TouchSet& touches, const TouchSet& allTouches)
{
    HandleTouchSet(touches, allTouches);
}

void KorvaTouchesEnded(const TouchSet& touches, const TouchSet& allTouches)
{
    HandleTouchSet(touches, allTouches);
}

void KorvaTouchesCancelled(const TouchSet& touches, const TouchSet& allTouches)
{
    HandleTouchSet(touches, allTouches);
}

void KorvaDidAccelerate(float x, float y, float z, double timestamp)
{
    AddAccelerationEvent(Vector3f(x, y, z), timestamp);
}

// The timestamp is accepted but dropped, here and in the four device motion feeds below; a new
// reading carries no time of its own.
void KorvaSetGyroRotationRate(float x, float y, float z, double)
{
    SetGyroRotationRate(Vector3f(x, y, z));
}

void KorvaSetDeviceMotionRotationRate(float x, float y, float z, double)
{
    SetDeviceMotionRotationRate(Vector3f(x, y, z));
}

void KorvaSetDeviceMotionGravity(float x, float y, float z, double)
{
    SetDeviceMotionGravity(Vector3f(x, y, z));
}

void KorvaSetDeviceMotionUserAcceleration(float x, float y, float z, double)
{
    SetDeviceMotionUserAcceleration(Vector3f(x, y, z));
}

void KorvaSetDeviceMotionAttitude(float x, float y, float z, float w, double)
{
    SetDeviceMotionAttitude(Quaternionf(x, y, z, w));
}

void StoreLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                   float verticalAccuracy)
{
    // The braces fill the record by position, so this order has to follow the member order of
    // LocationFix.
    SetLatestLocation(LocationFix{timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy});
}

void StoreHeading(float magneticHeading, float trueHeading, float x, float y, float z, double timestamp)
{
    SetLatestHeading(CompassHeading{magneticHeading, trueHeading, Vector3f(x, y, z), timestamp});
}

void KorvaSetJoystickPosition(int32_t row, int32_t axis, float value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickAxis(row, axis, value);
}

void KorvaSetKeyState(int32_t key, bool pressed)
{
    // The range check comes before the manager lookup, so a bad code is reported even while no
    // manager is loaded.
    KORVA_FAIL_COND(key < 0 || key >= kKeyCount, "Key code %d is out of range", key);
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(key, pressed);
}

int32_t KorvaGetKeyCodeFromName(const char* name)
{
    return StringToKey(name);
}

void KorvaKeyboardToolbarCreated(TouchView* view)
{
    SetViewTouchMode(view, 0);
}
