// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The start-up chance to attach a debugger: when asked for by the boot options "wait-for-native-debugger" and
// "wait-for-managed-debugger" (or, for the managed one, the environment variable
// "KORVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER"), start-up stops at a message box until the developer confirms.
//
// The message box is the application shell's; until one is installed the console stands in for it, waiting for
// Enter only when the standard input is a terminal. A headless run without a terminal never waits.
#pragma once

/// Shows `text` in a modal box titled "Debug" with one "Ok" button and returns when it is confirmed.
using DebugMessageBoxFunction = void (*)(const char* text);

/// Installs the application shell's message box (null: the console stand-in). Main thread, start-up.
void SetDebugMessageBoxFunction(DebugMessageBoxFunction function);
/// Shows `text` through the installed message box, or on the console: with `inputDescriptor` a terminal, prints the
/// text and waits for a line; otherwise logs the text and returns at once.
void ShowDebugMessageBox(const char* text, int inputDescriptor = 0);

// One prompt: shown at most once.
class DebuggerPrompt
{
public:
    /// Shows `text` when `requested` and not shown before; true when it was shown now.
    bool ShowOnceIfRequested(bool requested, const char* text);

private:
    bool m_Shown = false;
};

/// At most once per process, when "wait-for-native-debugger" is true: "You can attach a native debugger now if you
/// want". Engine start-up without graphics, main thread.
void WaitForNativeDebuggerIfRequested();
/// At most once per process, when "KORVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER" is set or "wait-for-managed-debugger" is
/// true: "You can attach a managed debugger now if you want". Engine start-up of graphics, main thread.
void WaitForManagedDebuggerIfRequested();
