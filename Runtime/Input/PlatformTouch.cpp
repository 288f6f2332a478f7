// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/PlatformTouch.h"

#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

// Allocates touch objects from the input memory label and frees them there. Create builds the
// object in raw memory with one reference for the caller; Release counts down and ends the object
// with the last reference.
PlatformTouch* PlatformTouch::Create(TouchView* touchView)
{
    void* memory = KORVA_MALLOC(kMemInput, sizeof(PlatformTouch));
    PlatformTouch* touch = new (memory) PlatformTouch();
    touch->view = touchView;
    touch->phase = kTouchPhaseBegan;
    touch->type = kTouchTypeDirect;
    touch->windowLocation = Vector2f(0.0f, 0.0f);
    touch->previousWindowLocation = Vector2f(0.0f, 0.0f);
    touch->timestamp = 0.0;
    touch->tapCount = 1;
    touch->majorRadius = 0.0f;
    touch->majorRadiusTolerance = 0.0f;
    touch->force = 0.0f;
    touch->maximumPossibleForce = 0.0f;
    touch->altitudeAngle = 0.0f;
    touch->azimuthAngle = 0.0f;
    touch->m_ReferenceCount = 1;
    return touch;
}

void PlatformTouch::Release()
{
    KORVA_ASSERT(m_ReferenceCount > 0, "a platform touch was released more often than retained");
    if (--m_ReferenceCount > 0)
        return;
    // Placement new built the object, so the destructor is called by hand before the memory goes
    // back under the label it came from. No member may be used after this.
    this->~PlatformTouch();
    KORVA_FREE(kMemInput, this);
}
