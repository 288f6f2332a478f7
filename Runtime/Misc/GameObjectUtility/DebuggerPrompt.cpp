// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/DebuggerPrompt.h"

#include <cstdlib>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfigData.h"

namespace
{
// Holds the calling thread at a prompt until a developer confirms it. Each of the two entry points
// checks its own request and keeps its own DebuggerPrompt, which lets the text through once; the
// text then goes to the installed message box, the terminal or the log. A message box has to be
// installed before the first request to be used for it.
DebugMessageBoxFunction s_MessageBox = nullptr;

BootConfigBoolParameter s_WaitForNativeDebugger("wait-for-native-debugger", false);
BootConfigBoolParameter s_WaitForManagedDebugger("wait-for-managed-debugger", false);

// Waits for the end of a line typed on the terminal (or its end of input).
void WaitForLine(int inputDescriptor)
{
    char character = 0;
    // Reads one byte at a time so that input after the newline stays unread. End of input or a
    // read error also ends the wait.
    while (read(inputDescriptor, &character, 1) == 1 && character != '\n')
    {
    }
}
} // namespace

void SetDebugMessageBoxFunction(DebugMessageBoxFunction function)
{
    s_MessageBox = function;
}

void ShowDebugMessageBox(const char* text, int inputDescriptor)
{
    if (s_MessageBox != nullptr)
    {
        s_MessageBox(text);
        return;
    }
    if (isatty(inputDescriptor) == 0)
    {
        // Nobody could confirm: a run without a terminal goes on at once.
        KORVA_LOG("Debug: %s (no terminal to confirm, continuing)", text);
        return;
    }
    PrintConsole("Debug: %s\nPress Enter (Ok) to continue.\n", text);
    WaitForLine(inputDescriptor);
}

bool DebuggerPrompt::ShowOnceIfRequested(bool requested, const char* text)
{
    if (!requested || m_Shown)
        return false;
    // Set before the box opens, so a request made while it is open does not show it again.
    m_Shown = true;
    ShowDebugMessageBox(text);
    return true;
}

void WaitForNativeDebuggerIfRequested()
{
    static DebuggerPrompt s_Prompt;
    s_Prompt.ShowOnceIfRequested(s_WaitForNativeDebugger(), "You can attach a native debugger now if you want");
}

void WaitForManagedDebuggerIfRequested()
{
    static DebuggerPrompt s_Prompt;
    // Only the variable's presence counts: even a value of "0" requests the prompt.
    const bool requested = std::getenv("KORVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr || s_WaitForManagedDebugger();
    s_Prompt.ShowOnceIfRequested(requested, "You can attach a managed debugger now if you want");
}
