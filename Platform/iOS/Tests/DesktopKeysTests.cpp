// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DesktopKeys.h"

#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

// Runs a table of SDL key symbols through DesktopKeyCode: the listed keys up to 127 keep SDL's own
// value, the keypad, arrow, function and modifier keys get codes from 256 on, and a key without a
// counterpart gives 0.
TEST(DesktopKeys, KeysMapToTheEnginesCodes)
{
    struct Case
    {
        const char* name; // the engine's key name
        SDL_Keycode symbol;
        int32_t code;
    };
    // F1 at 282 and F15 at 296 are 14 apart, so checking both ends catches a gap or a shift in the
    // run between them.
    const Case kCases[] = {
        {"a: printable keys keep their character", SDLK_a, 'a'},
        {"space", SDLK_SPACE, 32},
        {"backspace", SDLK_BACKSPACE, 8},
        {"return", SDLK_RETURN, 13},
        {"escape", SDLK_ESCAPE, 27},
        {"delete: the end of the shared range", SDLK_DELETE, 127},
        {"[0]: the keypad's digits", SDLK_KP_0, 256},
        {"enter: the keypad's", SDLK_KP_ENTER, 271},
        {"up", SDLK_UP, 273},
        {"left", SDLK_LEFT, 276},
        {"f1", SDLK_F1, 282},
        {"f15", SDLK_F15, 296},
        {"left shift", SDLK_LSHIFT, 304},
        {"right cmd: the right super key", SDLK_RGUI, 309},
        {"none: a media key has no engine code", SDLK_AUDIOPLAY, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopKeyCode(c.symbol), c.code);
    }
}
