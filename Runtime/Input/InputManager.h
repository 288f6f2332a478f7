// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The legacy input layer's global manager: the named axes scripts read, the state of every key, mouse button and
// joystick button as three bit sets (held, went down this frame, went up this frame), the joystick axis values of
// the "any joystick" row and sixteen controllers, the mouse (driven from touches on this platform), the text
// composition state and the two quit flags the frame entry reads. Touches publish each frame's state before the
// player loop; UpdateAxes runs early in the loop, scripts query during it, EndFrame clears the one-frame state at
// its end. A global manager in manager-table slot 1. Main thread only.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputAxis.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class InputManager : public GlobalGameManager
{
public:
    static constexpr int kSerializeVersion = 2;
    static constexpr int kJoystickRowCount = 17; // row 0 = the strongest input of any joystick, rows 1..16
    static constexpr int kJoystickAxisCount = 28;
    static constexpr int kKeyWordCount = (kKeyCount + 31) / 32;
    static constexpr int kSimulatedMouseButtons = 3; // touches 0..2 press "mouse 0".."mouse 2"

    /// The default axes, empty key sets, zero joystick axes, IME mode 0, mouse simulation from touches on.
    explicit InputManager(MemLabelId label);
    ~InputManager() override;

    const Type* GetType() const override { return TypeOf<InputManager>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// After loading: every runtime state is reset (ResetInputAxes).
    void CheckConsistency() override;
    /// Empties the axes and the composition string, then makes the default axes.
    void Reset() override;

    /// Builds the key-name map; the class's start-up hook.
    static void InitializeClass();
    /// Frees the key-name map; the class's clean-up hook.
    static void CleanupClass();

    /// After the manager part: "m_Axes", a vector of InputAxis. Stored data of version 1 or lower gains the
    /// Submit and Cancel axes of version 2 at the end.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Appends the eighteen default axes (movement, fire, jump, mouse, joystick, submit and cancel). The data
    /// builder starts from these and adds the game's own.
    void MakeDefaultAxes();
    /// Appends "Submit" (return / joystick button 0), "Submit" (enter / space) and "Cancel" (escape / joystick
    /// button 1).
    void AddSubmitAndCancelAxes();
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    /// Once per frame, while the world plays: folds the joystick rows into row 0, then updates every axis with
    /// the time manager's delta time (0 when no time manager is loaded).
    void UpdateAxes();
    /// Advances every axis by `deltaTime`; UpdateAxes with an explicit frame time.
    void UpdateAxes(float deltaTime);
    /// End of frame: empties the down and up sets, zeroes the mouse and scroll deltas, empties the input string.
    void EndFrame();
    /// Values of every axis := 0, all key sets empty, every joystick axis 0, mouse and scroll deltas 0.
    void ResetInputAxes();

    /// Records a key edge. Down: into the down set unless already held, then held. Up: into the up set when held,
    /// then released. Callers pass codes below 670; other codes are ignored.
    void SetKeyState(int32_t key, bool down);
    bool IsKeyHeld(int32_t key) const { return IsSet(m_CurrentKeys, key); }
    bool IsKeyDown(int32_t key) const { return IsSet(m_DownKeys, key); }
    bool IsKeyUp(int32_t key) const { return IsSet(m_UpKeys, key); }
    /// Held, or went down this frame (a press shorter than a frame still counts).
    bool IsKeyPressedThisFrame(int32_t key) const { return IsKeyHeld(key) || IsKeyDown(key); }

    /// Ignored for a row outside 0..16 or an axis outside 0..27.
    void SetJoystickAxis(int32_t row, int32_t axis, float value);
    /// 0 for a row or axis outside the stored ones.
    float GetJoystickAxis(int32_t row, int32_t axis) const;

    /// Of all axes with this exact name: the raw value of key axes, the value of mouse and joystick axes,
    /// whichever has the largest magnitude (ties keep the earlier axis); 0 for an unknown name.
    float GetAxisRaw(const char* name) const;
    /// True when some key axis of this name has one of its four keys in the down set this frame.
    bool GetButtonDown(const char* name) const;

    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector2f& delta) { m_MouseDelta = delta; }
    const Vector2f& GetScrollDelta() const { return m_ScrollDelta; }
    void SetScrollDelta(const Vector2f& delta) { m_ScrollDelta = delta; }

    const core::string& GetInputString() const { return m_InputString; }
    void AppendInputString(const char* text) { m_InputString.append(text); }
    const core::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const char* text) { m_CompositionString.assign(text); }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    /// The immediate-mode GUI's text-field flag; it clears the flag when it repaints.
    bool IsTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool active) { m_TextFieldInput = active; }

    // The quit requests: the player's quit preparation raises both (and clears both when scripts refuse). After
    // each frame the frame entry shuts the player down when either is set; with the exit flag it then leaves the
    // application, with only the stop flag it stops the display link.
    bool GetStopAfterQuit() const { return m_StopAfterQuit; }
    void SetStopAfterQuit(bool stop) { m_StopAfterQuit = stop; }
    bool GetExitAfterQuit() const { return m_ExitAfterQuit; }
    void SetExitAfterQuit(bool exit) { m_ExitAfterQuit = exit; }

    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }

    /// Drives the mouse from this frame's published touches: "mouse 0".."mouse 2" follow the first three active
    /// touches, the position is the touches' average, and the GUI gets drag, down and up events for display
    /// `displayIndex`. Called by the touch input after it publishes each frame's touches.
    void SimulateMouseWithTouches(int32_t displayIndex);

private:
    static bool IsSet(const uint32_t* words, int32_t key)
    {
        return key >= 0 && key < kKeyCount && (words[key / 32] >> (key % 32) & 1u) != 0;
    }
    void SendTouchMouseEvents(int32_t displayIndex, const bool* pressed);
    void SendTouchMouseButtonEvent(int32_t displayIndex, int32_t button, bool down);
    /// The largest tap count among the active touches counted this frame, at least 1.
    int32_t GetTouchClickCount() const;

    dynamic_array<InputAxis> m_Axes;
    uint32_t m_CurrentKeys[kKeyWordCount];
    uint32_t m_DownKeys[kKeyWordCount];
    uint32_t m_UpKeys[kKeyWordCount];
    Vector2f m_MouseDelta;
    Vector2f m_ScrollDelta;
    Vector2f m_MousePosition; // pixels, origin at the bottom left
    float m_JoystickAxes[kJoystickRowCount][kJoystickAxisCount];
    core::string m_InputString;
    core::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput;
    int32_t m_IMECompositionMode;
    bool m_StopAfterQuit;
    bool m_ExitAfterQuit;
    bool m_SimulateMouseWithTouches;

    // Touch-driven mouse state between frames.
    int32_t m_LastActiveTouchCount;
    Vector2f m_LastTouchAverage;
    bool m_TouchMouseButtonDown[2];
};

/// The input manager of the manager table; it exists once the global managers are loaded. Main thread.
InputManager& GetInputManager();
/// The input manager of the manager table, or null. Main thread.
InputManager* GetInputManagerPtr();

// The cursor the player settings choose. The record is created on first use; a null texture leaves it as it was.
struct CursorRecord
{
    struct Entry
    {
        int32_t mode; // 0: the default cursor
        InstanceID texture;
        Vector2f hotspot;
    };
    Entry entries[2];
    bool changed;
};

/// Writes {mode 0, the texture's instance ID, hotspot} into both cursor entries and marks the record changed;
/// a null texture changes nothing. Main thread.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);
/// The cursor record, or null before SetDefaultCursor first ran. Main thread.
const CursorRecord* GetCursorRecord();

template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_Axes, "m_Axes");
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(1))
            AddSubmitAndCancelAxes();
    }
}
