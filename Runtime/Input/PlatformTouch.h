// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// How the application shell hands touches to the engine. A PlatformTouch is one finger from its first contact to
// its end: the shell keeps the same object for every event of that finger and updates it before each event, the
// way the platform's touch objects behave. Objects are reference counted; the touch input retains the ones it
// keeps in slots. Views are the shell's views in window points. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"

enum TouchPhase : int32_t
{
    kTouchPhaseBegan = 0,
    kTouchPhaseMoved = 1,
    kTouchPhaseStationary = 2,
    kTouchPhaseEnded = 3,
    kTouchPhaseCanceled = 4,
};

enum TouchType : int32_t
{
    kTouchTypeDirect = 0,
    kTouchTypeIndirect = 1,
    kTouchTypeStylus = 2,
};

// A view of the shell: its top-left corner in the window and its bounds size, in points (origin at the top left).
struct TouchView
{
    Vector2f origin;
    Vector2f size;
};

class PlatformTouch
{
public:
    /// A new touch with one reference, owned by the caller; phase began, direct, tap count 1, no force.
    static PlatformTouch* Create(TouchView* view);
    void Retain() { ++m_ReferenceCount; }
    /// Drops one reference; the last one frees the touch.
    void Release();

    /// The location in `view`'s points; the view's origin subtracted from the window location.
    Vector2f LocationInView(const TouchView* view) const { return Offset(windowLocation, view); }
    Vector2f PreviousLocationInView(const TouchView* view) const { return Offset(previousWindowLocation, view); }

    TouchView* view; // the view the touch started in
    int32_t phase;   // TouchPhase
    int32_t type;    // TouchType
    Vector2f windowLocation;
    Vector2f previousWindowLocation;
    double timestamp; // seconds of the platform's event clock
    int32_t tapCount;
    float majorRadius;
    float majorRadiusTolerance;
    float force;
    float maximumPossibleForce;
    float altitudeAngle; // stylus: radians above the screen plane
    float azimuthAngle;  // stylus: radians in the touch's view

private:
    PlatformTouch() = default;
    ~PlatformTouch() = default;
    static Vector2f Offset(const Vector2f& location, const TouchView* view)
    {
        return view == nullptr ? location : Vector2f(location.x - view->origin.x, location.y - view->origin.y);
    }

    int32_t m_ReferenceCount;
};

// The touches of one event as the shell passes them: a borrowed array.
struct TouchSet
{
    PlatformTouch* const* touches;
    size_t count;

    bool Contains(const PlatformTouch* touch) const
    {
        for (size_t i = 0; i < count; ++i)
            if (touches[i] == touch)
                return true;
        return false;
    }
};
