// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/InputBindings.h"

#include <cstdint>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
// Answers the script-side input calls by forwarding them to the input manager and the touch
// functions once the arguments have been checked. Key codes, mouse buttons and touch indices are
// range-checked and axis or button names null-checked before use; a failed check raises a managed
// exception, and the code after it relies on the raise leaving the function. Nothing is stored
// here, and the functions are reachable only through the kInputBindings table that
// RegisterInputBindings hands over.
void CheckKeyCode(int32_t key)
{
    if (key < 0 || key >= kKeyCount)
        RaiseArgumentException("Invalid KeyCode enum.");
}

// Mouse buttons are consecutive key codes starting at kKeyMouse0, so button 2 becomes kKeyMouse0 +
// 2. The three mouse button queries share this mapping and its range check.
int32_t MouseButtonKey(int32_t button)
{
    // Must come before the addition: button -1 would otherwise turn into kKeyMouse0 - 1, a code
    // outside the mouse buttons.
    if (button < 0 || button >= kMouseButtonCount)
        RaiseArgumentException("Invalid mouse button index.");
    return kKeyMouse0 + button;
}

bool GetKeyUpInt(int32_t key)
{
    CheckKeyCode(key);
    // Code 0 passes the range check but is answered with false without asking the manager.
    return key != 0 && GetInputManager().IsKeyUp(key);
}

float GetAxisRaw(ScriptingStringPtr name)
{
    if (name == nullptr)
        RaiseNullReferenceException();
    // The converted string is a temporary that lives until the end of this statement, so the
    // pointer is good for this one call.
    return GetInputManager().GetAxisRaw(ScriptingStringToCoreString(name).c_str());
}

bool GetButtonDown(ScriptingStringPtr name)
{
    if (name == nullptr)
        RaiseNullReferenceException();
    return GetInputManager().GetButtonDown(ScriptingStringToCoreString(name).c_str());
}

bool GetMouseButton(int32_t button)
{
    return GetInputManager().IsKeyPressedThisFrame(MouseButtonKey(button));
}

bool GetMouseButtonDown(int32_t button)
{
    return GetInputManager().IsKeyDown(MouseButtonKey(button));
}

bool GetMouseButtonUp(int32_t button)
{
    return GetInputManager().IsKeyUp(MouseButtonKey(button));
}

void GetMousePosition(Vector3f& out)
{
    const Vector2f& position = GetInputManager().GetMousePosition();
    // The position is two-dimensional while the script receives a three-component vector, so z is
    // filled with 0.
    out = Vector3f(position.x, position.y, 0.0f);
}

void GetMouseScrollDelta(Vector2f& out)
{
    out = GetInputManager().GetScrollDelta();
}

// No mouse is attached on this platform; touches are.
bool GetMousePresent()
{
    return false;
}

bool GetTouchSupported()
{
    return true;
}

int32_t GetTouchCountBinding()
{
    return GetTouchCount();
}

void GetTouchBinding(int32_t index, Touch& out)
{
    // A wrong index is the script's mistake and gets its own exception: with two touches, 0 and 1
    // pass and 2 raises.
    if (index < 0 || index >= GetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    // Refused only when the count changed between the two reads.
    if (!GetTouch(index, &out))
        RaiseKorvaException("Internal error.");
}

int32_t GetIMECompositionMode()
{
    return GetInputManager().GetIMECompositionMode();
}

void SetIMECompositionMode(int32_t mode)
{
    GetInputManager().SetIMECompositionMode(mode);
}

ScriptingStringPtr GetCompositionString()
{
    return ScriptingStringNew(GetInputManager().GetCompositionString().c_str());
}

void GetCompositionCursorPos(Vector2f& out)
{
    out = GetInputManager().GetCompositionCursorPos();
}

void SetCompositionCursorPos(Vector2f& value)
{
    GetInputManager().SetCompositionCursorPos(value);
}

// The casts erase the signatures, so the compiler cannot check a function against the script
// declaration of that name. Changing parameters or a return type here means changing the script
// side as well.
const ScriptingBinding kInputBindings[] = {
    {"KorvaEngine.Input::GetKeyUpInt", reinterpret_cast<const void*>(&GetKeyUpInt)},
    {"KorvaEngine.Input::GetAxisRaw", reinterpret_cast<const void*>(&GetAxisRaw)},
    {"KorvaEngine.Input::GetButtonDown", reinterpret_cast<const void*>(&GetButtonDown)},
    {"KorvaEngine.Input::GetMouseButton", reinterpret_cast<const void*>(&GetMouseButton)},
    {"KorvaEngine.Input::GetMouseButtonDown", reinterpret_cast<const void*>(&GetMouseButtonDown)},
    {"KorvaEngine.Input::GetMouseButtonUp", reinterpret_cast<const void*>(&GetMouseButtonUp)},
    {"KorvaEngine.Input::INTERNAL_get_mousePosition", reinterpret_cast<const void*>(&GetMousePosition)},
    {"KorvaEngine.Input::INTERNAL_get_mouseScrollDelta", reinterpret_cast<const void*>(&GetMouseScrollDelta)},
    {"KorvaEngine.Input::get_mousePresent", reinterpret_cast<const void*>(&GetMousePresent)},
    {"KorvaEngine.Input::get_touchSupported", reinterpret_cast<const void*>(&GetTouchSupported)},
    {"KorvaEngine.Input::get_touchCount", reinterpret_cast<const void*>(&GetTouchCountBinding)},
    {"KorvaEngine.Input::INTERNAL_CALL_GetTouch", reinterpret_cast<const void*>(&GetTouchBinding)},
    {"KorvaEngine.Input::get_imeCompositionMode", reinterpret_cast<const void*>(&GetIMECompositionMode)},
    {"KorvaEngine.Input::set_imeCompositionMode", reinterpret_cast<const void*>(&SetIMECompositionMode)},
    {"KorvaEngine.Input::get_compositionString", reinterpret_cast<const void*>(&GetCompositionString)},
    {"KorvaEngine.Input::INTERNAL_get_compositionCursorPos", reinterpret_cast<const void*>(&GetCompositionCursorPos)},
    {"KorvaEngine.Input::INTERNAL_set_compositionCursorPos", reinterpret_cast<const void*>(&SetCompositionCursorPos)},
};
} // namespace

void RegisterInputBindings()
{
    // No count is passed along, so a new binding needs just its row in the table.
    RegisterBindings(kInputBindings);
}
