// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/InputPlayerLoopSteps.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
// The text-field flag as it was before this frame's scripts ran.
bool s_TextFieldInputSample = false;

// Whether the pointer lies inside the window, from the position the input manager holds (touches move it).
void ProcessMouseInWindow()
{
    if (IsBatchmode())
        return;
    const InputManager* input = GetInputManagerPtr();
    ScreenManager* screen = GetScreenManagerPtr();
    if (input != nullptr && screen != nullptr)
        screen->ProcessMouseInWindow(input->GetMousePosition().x, input->GetMousePosition().y);
}

void UpdateInputManager()
{
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr && IsWorldPlayingThisFrame())
        input->UpdateAxes();
}

void CheckTexFieldInput()
{
    const InputManager* input = GetInputManagerPtr();
    s_TextFieldInputSample = input != nullptr && input->IsTextFieldInput();
}

void InputEndFrame()
{
    if (InputManager* input = GetInputManagerPtr())
        input->EndFrame();
}

void GUIClearEvents()
{
    GetGUIEventManager().Clear();
}

// Keys held when a text field takes the keyboard would otherwise keep moving the axes.
void ResetInputAxis()
{
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr && input->IsTextFieldInput() && !s_TextFieldInputSample)
        input->ResetInputAxes();
}

} // namespace

void RegisterInputPlayerLoopSteps()
{
    PlayerLoopStepFunction* slots = PlayerLoopCallbacks::Get().stepFunctions;
    slots[kEarlyUpdateProcessMouseInWindow] = &ProcessMouseInWindow;
    slots[kEarlyUpdateUpdateInputManager] = &UpdateInputManager;
    slots[kPreUpdateCheckTexFieldInput] = &CheckTexFieldInput;
    slots[kPostLateUpdateInputEndFrame] = &InputEndFrame;
    slots[kPostLateUpdateGUIClearEvents] = &GUIClearEvents;
    slots[kPostLateUpdateResetInputAxis] = &ResetInputAxis;
}
