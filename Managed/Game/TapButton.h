// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The jumper's tap test against the UI event system: a touch is a tap when the current event system reports the
// touch's pointer over a UI object and its selected object is the tap button, which the event system selects when
// the touch presses it (the event system updates before the game's scripts). Main thread.
#pragma once

#include <cstdint>

namespace KorvaGame
{
// The name of the UI object whose selection makes a touch a tap.
inline constexpr char kTapButtonName[] = "Tap Button";

/// False without a current event system, when the pointer of `fingerId` is over no UI object, or when the selected
/// object is none or another object than the tap button.
bool TouchSelectsTapButton(int32_t fingerId);
} // namespace KorvaGame
