// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The desktop keyboard's keys as the engine's key codes (KeyNameTable): printable keys keep their character code
// (letters lower case), the others map one by one; keys the engine has no code for are 0. Any thread.
#pragma once

#include <cstdint>

/// The engine's key code of an SDL key symbol; 0 when the engine has none.
int32_t DesktopKeyCode(int32_t sdlKeySymbol);
