// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Input.h"

#include <cstddef>
#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Binding.h"

namespace KorvaEngine
{
// Reads the frame's input and the text composition state by forwarding each call to an engine
// binding; no input value is cached here. Each method keeps its binding in a function-local
// static, constructed on the first call and reused afterwards. Scalars and strings come back as
// return values, while Touch, Vector2 and Vector3 are filled through a pointer to a local that is
// then returned by value. The assertions pin Touch's layout because the GetTouch binding writes
// straight into it.
static_assert(sizeof(Touch) == 68, "Touch is the first 68 bytes of the engine's touch record");
static_assert(offsetof(Touch, m_FingerId) == 0 && offsetof(Touch, m_Position) == 4, "Touch layout");
// The carried arrays hold these offsets in place: 4 bytes of finger id, 8 of position and 24
// carried put the phase at 36; the type follows at 40, and 24 more from byte 44 make 68.
static_assert(offsetof(Touch, m_Phase) == 36 && offsetof(Touch, m_Type) == 40, "Touch layout");

int32_t Input::get_touchCount()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.Input::get_touchCount()");
    return s_Binding();
}

Touch Input::GetTouch(int32_t index)
{
    static Binding<void(int32_t, Touch*)> s_Binding("KorvaEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,KorvaEngine.Touch&)");
    Touch touch;
    // The whole record is returned, carried bytes included, so it is zeroed first to give every
    // byte a defined value.
    std::memset(&touch, 0, sizeof(touch));
    // An index outside the list raises inside this call, so the zeroed record is not returned as
    // if it were a touch.
    s_Binding(index, &touch);
    return touch;
}

bool Input::get_touchSupported()
{
    static Binding<bool()> s_Binding("KorvaEngine.Input::get_touchSupported()");
    return s_Binding();
}

bool Input::GetKeyUp(int32_t key)
{
    // The bound name is GetKeyUpInt, which takes the key as a plain integer; no range check is
    // made here.
    static Binding<bool(int32_t)> s_Binding("KorvaEngine.Input::GetKeyUpInt(System.Int32)");
    return s_Binding(key);
}

float Input::GetAxisRaw(VelmirString* axisName)
{
    static Binding<float(VelmirString*)> s_Binding("KorvaEngine.Input::GetAxisRaw(System.String)");
    return s_Binding(axisName);
}

bool Input::GetButtonDown(VelmirString* buttonName)
{
    static Binding<bool(VelmirString*)> s_Binding("KorvaEngine.Input::GetButtonDown(System.String)");
    return s_Binding(buttonName);
}

bool Input::GetMouseButton(int32_t button)
{
    static Binding<bool(int32_t)> s_Binding("KorvaEngine.Input::GetMouseButton(System.Int32)");
    return s_Binding(button);
}

bool Input::GetMouseButtonDown(int32_t button)
{
    static Binding<bool(int32_t)> s_Binding("KorvaEngine.Input::GetMouseButtonDown(System.Int32)");
    return s_Binding(button);
}

bool Input::GetMouseButtonUp(int32_t button)
{
    static Binding<bool(int32_t)> s_Binding("KorvaEngine.Input::GetMouseButtonUp(System.Int32)");
    return s_Binding(button);
}

Vector3 Input::get_mousePosition()
{
    static Binding<void(Vector3*)> s_Binding("KorvaEngine.Input::INTERNAL_get_mousePosition(KorvaEngine.Vector3&)");
    Vector3 result(0.0f, 0.0f, 0.0f);
    s_Binding(&result);
    return result;
}

Vector2 Input::get_mouseScrollDelta()
{
    static Binding<void(Vector2*)> s_Binding("KorvaEngine.Input::INTERNAL_get_mouseScrollDelta(KorvaEngine.Vector2&)");
    Vector2 result(0.0f, 0.0f);
    s_Binding(&result);
    return result;
}

bool Input::get_mousePresent()
{
    static Binding<bool()> s_Binding("KorvaEngine.Input::get_mousePresent()");
    return s_Binding();
}

int32_t Input::get_imeCompositionMode()
{
    static Binding<int32_t()> s_Binding("KorvaEngine.Input::get_imeCompositionMode()");
    return s_Binding();
}

void Input::set_imeCompositionMode(int32_t mode)
{
    // The bound signature names an enumeration, which is passed here as its 32-bit integer value.
    static Binding<void(int32_t)> s_Binding("KorvaEngine.Input::set_imeCompositionMode(KorvaEngine.IMECompositionMode)");
    s_Binding(mode);
}

VelmirString* Input::get_compositionString()
{
    static Binding<VelmirString*()> s_Binding("KorvaEngine.Input::get_compositionString()");
    return s_Binding();
}

Vector2 Input::get_compositionCursorPos()
{
    static Binding<void(Vector2*)> s_Binding("KorvaEngine.Input::INTERNAL_get_compositionCursorPos(KorvaEngine.Vector2&)");
    Vector2 result(0.0f, 0.0f);
    s_Binding(&result);
    return result;
}

void Input::set_compositionCursorPos(Vector2 value)
{
    static Binding<void(Vector2*)> s_Binding("KorvaEngine.Input::INTERNAL_set_compositionCursorPos(KorvaEngine.Vector2&)");
    // The binding takes the vector by address, so a local supplies one; anything written through
    // it stays here and does not reach the caller.
    Vector2 local = value;
    s_Binding(&local);
}
} // namespace KorvaEngine
