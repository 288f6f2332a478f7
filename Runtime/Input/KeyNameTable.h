// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Key codes and their names. A key code indexes the 670-entry name table (0 = no key): keyboard keys, the seven
// mouse buttons, the twenty buttons of "any joystick" and twenty buttons for each of sixteen joysticks. The
// name-to-code map exists while the input manager class is registered (InitializeKeyNames .. CleanupKeyNames).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

inline constexpr int32_t kKeyCount = 670;
inline constexpr int32_t kKeyMouse0 = 323; // "mouse 0"; "mouse 6" is 329
inline constexpr int32_t kMouseButtonCount = 7;
inline constexpr int32_t kKeyJoystickButton0 = 330; // "joystick button 0" (any joystick)
inline constexpr int32_t kJoystickButtonCount = 20; // buttons per joystick row
inline constexpr int32_t kJoystickCount = 16;       // joysticks 1..16 after the "any joystick" row 0

// The table's names: built by rule at program start, never changed.
class KeyNameTable
{
public:
    /// The name of `code`; the empty text for codes without a name and for codes outside 0..669.
    static const char* GetName(int32_t code);
    /// The code whose name is `name` (exact bytes) as the map holds it: among equal names the highest code.
    /// -1 when no code has the name or while the map does not exist. Main thread.
    static int32_t FindCode(const char* name);

    /// Builds the name-to-code map; the input manager class's start-up hook. Main thread.
    static void BuildMap();
    /// Frees the map; the input manager class's clean-up hook. Main thread.
    static void FreeMap();
};

/// The code of a key name; 0 for an empty or unknown name and for null. Main thread.
int32_t StringToKey(const char* name);
int32_t StringToKey(const core::string& name);
/// The name of a key code; the empty text for codes above 669 or below 0. Any thread.
const char* KeyToString(int32_t code);
/// The code of button `button` (0..19) of joystick `joystick` (0 = any joystick, 1..16); 0 outside those ranges.
int32_t JoystickButtonKey(int32_t joystick, int32_t button);
