// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Input and KorvaEngine.Touch: the frame's touches, keys, named axes and buttons, the mouse and the
// text composition state, read through the Input bindings. The class keeps no state; main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"

struct VelmirString;

namespace KorvaEngine
{
/// One published touch: the first 68 bytes of the engine's touch record, copied as a block. Script code reads
/// the finger id (byte 0), position (byte 4), phase (byte 36) and kind (byte 40); the rest is carried unchanged.
struct Touch
{
    int32_t m_FingerId;
    Vector2 m_Position;
    uint8_t m_Carried0[36 - 12];
    int32_t m_Phase;
    int32_t m_Type;
    uint8_t m_Carried1[68 - 44];

    int32_t get_fingerId() const { return m_FingerId; }
    Vector2 get_position() const { return m_Position; }
    int32_t get_phase() const { return m_Phase; }
    int32_t get_type() const { return m_Type; }
};

class Input
{
public:
    static int32_t get_touchCount();
    /// Touch `index` of this frame's published list; the binding raises System.ArgumentException
    /// "Index out of bounds." for an index outside [0, touchCount).
    static Touch GetTouch(int32_t index);
    static bool get_touchSupported();
    static bool GetKeyUp(int32_t key);
    static float GetAxisRaw(VelmirString* axisName);
    static bool GetButtonDown(VelmirString* buttonName);
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    static bool get_mousePresent();
    static int32_t get_imeCompositionMode();
    static void set_imeCompositionMode(int32_t mode);
    static VelmirString* get_compositionString();
    static Vector2 get_compositionCursorPos();
    static void set_compositionCursorPos(Vector2 value);
};
} // namespace KorvaEngine
