// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native side of the script classes that reach the application shell: KorvaEngine.Application (playing
// state, platform 8, the data path, open-URL and the target frame rate), KorvaEngine.Display (the shell's display
// list) and KorvaEngine.TouchScreenKeyboard (the shell's one on-screen keyboard). These stand above the scripting
// layer (the shell's entry points live in the player library), so the player registers them before the root
// domain starts, next to the other families of libraries above scripting. Main thread (script calls).
#pragma once

#include <cstdint>
#include <string>

// The keyboard object a script keyboard owns through its native pointer: what the constructor asked for.
struct TouchScreenKeyboardObject
{
    int32_t type;
    std::string placeholder;
    bool autocorrection;
    bool multiline;
    bool secure;
    bool alert;
    int32_t characterLimit;
};

// TouchScreenKeyboard_InternalConstructorHelperArguments, passed by reference from script code.
struct TouchScreenKeyboardConstructorArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
    int32_t characterLimit;
};
static_assert(sizeof(TouchScreenKeyboardConstructorArguments) == 24);

/// The keyboard objects made by scripts and not yet destroyed; for tests.
int GetLiveTouchScreenKeyboardCount();

/// Registers the Application, Display and TouchScreenKeyboard bindings. Main thread, before the root domain
/// starts.
void RegisterApplicationBindings();
