// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/InputManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "Runtime/Application/DisplayState.h"
#include "Runtime/Application/InputAxisNames.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// A position no control contains: sent after a mouse-up so that the pointer leaves every control.
constexpr float kOffScreen = std::numeric_limits<float>::max();
// Mouse and scroll movement below this squared length sends no drag event.
constexpr float kMinimumMouseMovementSquared = 0.000001f;

// One row of the default axis table. Keys are held as names and resolved in AppendAxes. Rows may
// share a name, as the key and joystick versions of "Fire1" do; GetAxisRaw and GetButtonDown look
// at every axis of a name, so such rows act as alternatives.
struct DefaultAxis
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    // Gravity and sensitivity are rates per second for key axes: 3 reaches full value in a third
    // of a second, while 1000 gets there within one frame of 1 ms or longer, which makes the axis
    // behave like a button.
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    // Read by mouse and joystick rows only; key rows leave it 0.
    int32_t axis;
};

// Rows 15..17 are the Submit and Cancel axes that version 2 of the data added.
const DefaultAxis kDefaultAxes[] = {
    {kInputHorizontalAxisName, kAxisTypeKeyOrButton, "right", "left", "d", "a", 3.0f, 0.001f, 3.0f, true, false, 0},
    {kInputVerticalAxisName, kAxisTypeKeyOrButton, "up", "down", "w", "s", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Fire1", kAxisTypeKeyOrButton, "left ctrl", "", "mouse 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", kAxisTypeKeyOrButton, "left alt", "", "mouse 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", kAxisTypeKeyOrButton, "left shift", "", "mouse 2", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", kAxisTypeKeyOrButton, "space", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Mouse X", kAxisTypeMouseMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 0},
    {"Mouse Y", kAxisTypeMouseMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", kAxisTypeMouseMovement, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 2},
    {kInputHorizontalAxisName, kAxisTypeJoystickAxis, "", "", "", "", 0.0f, 0.19f, 1.0f, false, false, 0},
    {kInputVerticalAxisName, kAxisTypeJoystickAxis, "", "", "", "", 0.0f, 0.19f, 1.0f, false, true, 1},
    {"Fire1", kAxisTypeKeyOrButton, "joystick button 0", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", kAxisTypeKeyOrButton, "joystick button 1", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", kAxisTypeKeyOrButton, "joystick button 2", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", kAxisTypeKeyOrButton, "joystick button 3", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {kInputSubmitAxisName, kAxisTypeKeyOrButton, "return", "", "joystick button 0", "", 1000.0f, 0.001f, 1000.0f, false, false,
     0},
    {kInputSubmitAxisName, kAxisTypeKeyOrButton, "enter", "", "space", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {kInputCancelAxisName, kAxisTypeKeyOrButton, "escape", "", "joystick button 1", "", 1000.0f, 0.001f, 1000.0f, false, false,
     0},
};
constexpr size_t kDefaultAxisCount = 18;
// Must stay the index of the first Submit row. A row inserted before it would shift the range that
// AddSubmitAndCancelAxes appends to old data.
constexpr size_t kSubmitAndCancelFirst = 15;
static_assert(std::size(kDefaultAxes) == kDefaultAxisCount);

// Appends table rows first to last - 1 and leaves the axes already present alone, so calling it
// twice for the same rows duplicates them.
void AppendAxes(dynamic_array<InputAxis>& axes, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i)
    {
        const DefaultAxis& row = kDefaultAxes[i];
        // The reference is valid only until the next emplace_back, which may move the array; each
        // row is therefore filled in completely before the loop goes on. joyNum is not set here
        // and keeps the constructor's 0, any joystick.
        InputAxis& axis = axes.emplace_back(row.name);
        axis.type = row.type;
        axis.positiveKey = StringToKey(row.positive);
        axis.negativeKey = StringToKey(row.negative);
        axis.altPositiveKey = StringToKey(row.altPositive);
        axis.altNegativeKey = StringToKey(row.altNegative);
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.sensitivity = row.sensitivity;
        axis.snap = row.snap;
        axis.invert = row.invert;
        axis.axis = row.axis;
    }
}

// Only SetDefaultCursor creates this record; GetCursorRecord just looks, which is how it can
// return null.
RuntimeStatic<CursorRecord> s_CursorRecord(kMemInput, "Input", "CursorRecord");
} // namespace

// The empty parentheses after the array members zero them, so no key is held and every joystick
// axis rests before the first input arrives.
InputManager::InputManager(MemLabelId label)
    : GlobalGameManager(label), m_Axes(kMemInput), m_CurrentKeys(), m_DownKeys(), m_UpKeys(), m_MouseDelta(0.0f, 0.0f),
      m_ScrollDelta(0.0f, 0.0f), m_MousePosition(0.0f, 0.0f), m_JoystickAxes(), m_InputString(kMemInput),
      m_CompositionString(kMemInput), m_CompositionCursorPos(0.0f, 0.0f), m_TextFieldInput(false), m_IMECompositionMode(0),
      m_StopAfterQuit(false), m_ExitAfterQuit(false), m_SimulateMouseWithTouches(true), m_LastActiveTouchCount(0),
      m_LastTouchAverage(0.0f, 0.0f), m_TouchMouseButtonDown()
{
    MakeDefaultAxes();
}

InputManager::~InputManager() = default;

void InputManager::InitializeClass()
{
    KeyNameTable::BuildMap();
}

void InputManager::CleanupClass()
{
    KeyNameTable::FreeMap();
}

void InputManager::CheckConsistency()
{
    // The base class checks itself first. The reset that follows clears axis values and input
    // state but keeps the axes' names, keys and tuning that were just loaded.
    GlobalGameManager::CheckConsistency();
    ResetInputAxes();
}

void InputManager::Reset()
{
    GlobalGameManager::Reset();
    // MakeDefaultAxes only appends, so without this clear a reset would leave the old axes in
    // front of the eighteen new ones.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::MakeDefaultAxes()
{
    AppendAxes(m_Axes, 0, kDefaultAxisCount);
}

void InputManager::AddSubmitAndCancelAxes()
{
    // Transfer calls this after m_Axes has been read, so the three rows land behind the loaded
    // axes.
    AppendAxes(m_Axes, kSubmitAndCancelFirst, kDefaultAxisCount);
}

void InputManager::UpdateAxes()
{
    const TimeManager* time = GetTimeManagerPtr();
    // With a delta of 0 key axes neither ramp nor decay, though a snap to 0 still happens; mouse
    // and joystick axes do not use the delta and follow their input as usual.
    UpdateAxes(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::UpdateAxes(float deltaTime)
{
    KORVA_ASSERT_MAIN_THREAD();
    // Row 0 holds, per axis, the strongest input of any joystick.
    float* anyJoystick = m_JoystickAxes[0];
    // Row 0 is rebuilt from zero every frame, otherwise an old maximum would outlive the stick
    // movement that caused it. It must be ready before the axes update, because an axis with
    // joyNum 0 reads it. The sign is kept: 0.4 on row 1 and -0.7 on row 2 give -0.7, and on equal
    // magnitudes the lower row wins.
    std::fill(anyJoystick, anyJoystick + kJoystickAxisCount, 0.0f);
    for (int row = 1; row < kJoystickRowCount; ++row)
        for (int axis = 0; axis < kJoystickAxisCount; ++axis)
            if (std::fabs(m_JoystickAxes[row][axis]) > std::fabs(anyJoystick[axis]))
                anyJoystick[axis] = m_JoystickAxes[row][axis];

    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::EndFrame()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Only one-frame state goes. Held keys, the mouse position, joystick values and axis values
    // carry over, so this has to run after the axes and scripts have seen the frame's edges.
    std::fill(std::begin(m_DownKeys), std::end(m_DownKeys), 0u);
    std::fill(std::begin(m_UpKeys), std::end(m_UpKeys), 0u);
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_ScrollDelta = Vector2f(0.0f, 0.0f);
    m_InputString.clear();
}

void InputManager::ResetInputAxes()
{
    KORVA_ASSERT_MAIN_THREAD();
    for (InputAxis& axis : m_Axes)
        axis.ResetValues();
    // Held keys are dropped without an entry in the up set. A later release of such a key records
    // no up edge, and a later press report counts as a new down edge.
    std::fill(std::begin(m_CurrentKeys), std::end(m_CurrentKeys), 0u);
    std::fill(std::begin(m_DownKeys), std::end(m_DownKeys), 0u);
    std::fill(std::begin(m_UpKeys), std::end(m_UpKeys), 0u);
    // Clears the two-dimensional array as one run of 17 x 28 = 476 floats.
    std::fill(&m_JoystickAxes[0][0], &m_JoystickAxes[0][0] + kJoystickRowCount * kJoystickAxisCount, 0.0f);
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_ScrollDelta = Vector2f(0.0f, 0.0f);
}

void InputManager::SetKeyState(int32_t key, bool down)
{
    // Callers pass valid codes; one outside the sets is dropped rather than written past them.
    if (key < 0 || key >= kKeyCount)
        return;
    // Each word holds 32 keys: code 70 is bit 6 of word 2.
    const uint32_t bit = 1u << (key % 32);
    uint32_t& held = m_CurrentKeys[key / 32];
    if (down)
    {
        // Repeated down reports for a held key add no second edge, so a caller may report the
        // state every frame, as the touch simulation does.
        if ((held & bit) == 0)
            m_DownKeys[key / 32] |= bit;
        held |= bit;
    }
    else
    {
        // The down bit is left alone, so a key pressed and released within one frame is in both
        // edge sets and still moves its axis.
        if ((held & bit) != 0)
            m_UpKeys[key / 32] |= bit;
        held &= ~bit;
    }
}

void InputManager::SetJoystickAxis(int32_t row, int32_t axis, float value)
{
    // Row 0 passes this test, but UpdateAxes overwrites whatever is stored there.
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_JoystickAxes[row][axis] = value;
}

float InputManager::GetJoystickAxis(int32_t row, int32_t axis) const
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_JoystickAxes[row][axis];
}

float InputManager::GetAxisRaw(const char* name) const
{
    // The name must not be null. Its length and hash are taken once, before the loop.
    const size_t length = std::strlen(name);
    const uint32_t hash = HashAxisName(name, length);
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        // The cheap hash test rejects most axes; length and bytes are compared as well because
        // different names can share a hash.
        if (axis.GetNameHash() != hash || axis.GetName().size() != length ||
            std::memcmp(axis.GetName().c_str(), name, length) != 0)
            continue;
        // For keys the raw value is the unsmoothed -1, 0 or 1. For mouse and joystick axes the raw
        // value lacks sensitivity and dead zone, so the processed value is used instead.
        const float candidate = axis.type == kAxisTypeKeyOrButton ? axis.GetRawValue() : axis.GetValue();
        if (std::fabs(candidate) > std::fabs(result))
            result = candidate;
    }
    return result;
}

bool InputManager::GetButtonDown(const char* name) const
{
    for (const InputAxis& axis : m_Axes)
    {
        // A mismatch moves on instead of ending the search, since another axis of the same name
        // may hold the pressed key.
        if (axis.type != kAxisTypeKeyOrButton || std::strcmp(axis.GetName().c_str(), name) != 0)
            continue;
        if (IsKeyDown(axis.positiveKey) || IsKeyDown(axis.negativeKey) || IsKeyDown(axis.altPositiveKey) ||
            IsKeyDown(axis.altNegativeKey))
            return true;
    }
    return false;
}

void InputManager::SimulateMouseWithTouches(int32_t displayIndex)
{
    bool pressed[kSimulatedMouseButtons];
    // Saved before the member is overwritten below; the loop needs last frame's count to know
    // which buttons the touches were pressing.
    const int32_t previousActive = m_LastActiveTouchCount;
    int32_t active = 0;
    for (int32_t i = 0; i < kSimulatedMouseButtons; ++i)
    {
        active = GetActiveTouchCount();
        // Buttons follow the number of active touches, not particular fingers: going from two
        // touches to one releases "mouse 1", whichever finger was lifted. The array is filled even
        // when simulation is off, so the flag governs the key sets but not the GUI events.
        pressed[i] = i < active;
        if (m_SimulateMouseWithTouches)
        {
            if (i < active)
                SetKeyState(kKeyMouse0 + i, true);
            else if (i < previousActive)
                SetKeyState(kKeyMouse0 + i, false);
        }
    }
    // Has to be stored before the events are sent, because GetTouchClickCount uses it as this
    // frame's count.
    m_LastActiveTouchCount = active;

    const int32_t count = GetTouchCount();
    Vector2f sum(0.0f, 0.0f);
    Touch touch;
    for (int32_t i = 0; i < count; ++i)
    {
        GetTouch(i, &touch);
        if (touch.type == kTouchTypeIndirect)
            continue;
        // One cancelled touch discards the sum so far and ends the loop, so the remaining touches
        // have no say in the position.
        if (touch.phase == kTouchPhaseCanceled)
        {
            sum = Vector2f(kOffScreen, kOffScreen);
            break;
        }
        sum += touch.position;
    }
    // Without touches the position stays where the last one left it, so a mouse-up sent on such a
    // frame still carries that place. The test also guards the division.
    if (count > 0)
    {
        // Divided by every published touch, the skipped indirect ones included.
        const Vector2f average(sum.x / static_cast<float>(count), sum.y / static_cast<float>(count));
        m_MousePosition = average;
        m_MouseDelta = Vector2f(average.x - m_LastTouchAverage.x, average.y - m_LastTouchAverage.y);
        m_ScrollDelta = Vector2f(0.0f, 0.0f);
        m_LastTouchAverage = average;
    }

    SendTouchMouseEvents(displayIndex, pressed);
}

int32_t InputManager::GetTouchClickCount() const
{
    // Starting at 1 gives a count of 1 when no touch is active; tap counts of 1 and 2 give 2. The
    // loop also stops as soon as GetTouch fails.
    int32_t clicks = 1;
    Touch touch;
    for (int32_t i = 0; i < m_LastActiveTouchCount && GetTouch(i, &touch); ++i)
        clicks = std::max(clicks, touch.tapCount);
    return clicks;
}

namespace
{
// Builds the part shared by drag, down and up events. The type is still "ignore" on return, so the
// caller has to set it, and the button too where it is not 0.
GUIEventData MakeTouchMouseEvent(const InputManager& input, int32_t displayIndex, int32_t clickCount)
{
    GUIEventData event(displayIndex);
    const Vector2f& position = input.GetMousePosition();
    // Flips y from the manager's bottom-left origin to the event's top-left one: on a display 1080
    // pixels high, y = 200 becomes 880.
    event.mousePosition = Vector2f(position.x, static_cast<float>(GetDisplayState().currentHeight) - position.y);
    event.delta = input.GetMouseDelta();
    event.pressure = 1.0f;
    event.clickCount = clickCount;
    return event;
}
} // namespace

void InputManager::SendTouchMouseEvents(int32_t displayIndex, const bool* pressed)
{
    // Compared as a squared length, which spares the root: the limit 0.000001 stands for a
    // movement of 0.001.
    const float movement = m_MouseDelta.x * m_MouseDelta.x + m_MouseDelta.y * m_MouseDelta.y + m_ScrollDelta.x * m_ScrollDelta.x +
                           m_ScrollDelta.y * m_ScrollDelta.y;
    if (movement > kMinimumMouseMovementSquared)
    {
        GUIEventData event = MakeTouchMouseEvent(*this, displayIndex, GetTouchClickCount());
        event.type = kGUIEventMouseMove;
        event.button = 0;
        // A drag needs the button down both now and last frame, so a finger that has just landed
        // or lifted sends none. This relies on m_TouchMouseButtonDown still holding last frame's
        // state, which is why the buttons are handled after the movement.
        if (pressed[0] && m_TouchMouseButtonDown[0])
            event.type = kGUIEventMouseDrag;
        // Checked second, so with both buttons held a single drag is queued, for button 1.
        if (pressed[1] && m_TouchMouseButtonDown[1])
        {
            event.type = kGUIEventMouseDrag;
            event.button = 1;
        }
        // A plain move is not queued: there is no hovering pointer on a touch screen.
        if (event.type == kGUIEventMouseDrag)
            GetGUIEventManager().Push(event);
    }

    // Only buttons 0 and 1 send GUI events; a third touch shows up in the key sets alone.
    for (int32_t button = 0; button < 2; ++button)
    {
        if (pressed[button] == m_TouchMouseButtonDown[button])
            continue;
        SendTouchMouseButtonEvent(displayIndex, button, pressed[button]);
        // Remembering the state after the event makes each press or release send its event once,
        // not on every frame of the touch.
        m_TouchMouseButtonDown[button] = pressed[button];
    }
}

void InputManager::SendTouchMouseButtonEvent(int32_t displayIndex, int32_t button, bool down)
{
    GUIEventData event = MakeTouchMouseEvent(*this, displayIndex, GetTouchClickCount());
    event.type = down ? kGUIEventMouseDown : kGUIEventMouseUp;
    event.button = button;
    // On release the real mouse-up is queued before the off-screen one, so the GUI first handles
    // the release at its true position.
    GetGUIEventManager().Push(event);
    if (down)
        return;
    GUIEventData leave = MakeTouchMouseEvent(*this, displayIndex, GetTouchClickCount());
    leave.type = kGUIEventMouseUp;
    leave.mousePosition = Vector2f(kOffScreen, kOffScreen);
    GetGUIEventManager().Push(leave);
}

InputManager& GetInputManager()
{
    InputManager* manager = GetInputManagerPtr();
    // Code that may run before the global managers are loaded should use GetInputManagerPtr and
    // test for null.
    KORVA_ASSERT(manager != nullptr, "the input manager is read before the global managers are loaded");
    return *manager;
}

InputManager* GetInputManagerPtr()
{
    // The cast is unchecked and relies on this table slot holding nothing but an InputManager.
    return static_cast<InputManager*>(GetManagerFromTable(kManagerInput));
}

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    CursorRecord& record = *s_CursorRecord.EnsureCreated();
    // Both entries get the same cursor. The texture is kept as an instance ID, so the record holds
    // no pointer to the object.
    if (texture != nullptr)
        for (CursorRecord::Entry& entry : record.entries)
            entry = {0, texture->GetInstanceID(), hotspot};
    record.changed = true;
}

const CursorRecord* GetCursorRecord()
{
    // Get, unlike EnsureCreated, does not create the record.
    return s_CursorRecord.Get();
}

void InputManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    // The overloads share the Transfer template, so reading and writing cannot disagree on field
    // order; a new field is added there once.
    Transfer(transfer);
}

void InputManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void InputManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void InputManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    // The type-tree overloads go through TransferObjectAsRoot, which receives the object itself,
    // instead of calling Transfer directly.
    TransferObjectAsRoot(*this, transfer);
}

void InputManager::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
