// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/DesktopGameControllers.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/iOS/DesktopSdl.h"
#include "Platform/iOS/GameController.h"

namespace
{
// Turns SDL controller events into input on the framework's controllers. Each event enters through
// HandleDesktopGameControllerEvent: an added device is opened, stored in a shared list and
// connected, while button and axis events look up their entry by instance id and write to its
// profile. Removal disconnects the controller, closes the SDL handle and drops the entry. The list
// has no lock, and an event for an instance that is not in it does nothing.
struct DesktopOpenController
{
    SDL_GameController* sdl;
    // SDL's id for this connection, which removal, button and axis events carry. It is not the
    // device index that the added event brings.
    SDL_JoystickID instance;
    std::shared_ptr<GameController> controller;
};

// Holds at most one entry per instance id, and each entry owns one SDL open reference that
// DisconnectController gives back.
std::vector<DesktopOpenController> s_DesktopControllers;

// Returns a pointer into the vector, so it is good only until the next connect or disconnect moves
// the entries. Null means the instance is not open here.
DesktopOpenController* FindOpenController(SDL_JoystickID instance)
{
    for (DesktopOpenController& open : s_DesktopControllers)
        if (open.instance == instance)
            return &open;
    return nullptr;
}

// SDL's axes run from -32768 to 32767.
float ControllerAxisValue(Sint16 value)
{
    // The negative side is one step longer: -32768 / 32767 is about -1.00003, which the clamp
    // brings back to -1.
    return std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
}

void ConnectController(int deviceIndex)
{
    SDL_GameController* sdl = Sdl().SDL_GameControllerOpen(deviceIndex);
    if (sdl == nullptr)
        return;
    // The instance id exists only once the device is open, so the duplicate check has to come
    // after SDL_GameControllerOpen.
    const SDL_JoystickID instance = Sdl().SDL_JoystickInstanceID(Sdl().SDL_GameControllerGetJoystick(sdl));
    if (FindOpenController(instance) != nullptr)
    {
        Sdl().SDL_GameControllerClose(sdl); // SDL opened it again with another reference
        return;
    }
    // SDL may have no name for the device; the string is then empty and the third argument is
    // false.
    const char* name = Sdl().SDL_GameControllerName(sdl);
    auto controller = std::make_shared<GameController>(true, name != nullptr ? name : "", name != nullptr, true);
    s_DesktopControllers.push_back({sdl, instance, controller});
    GameControllerFramework::Get().Connect(controller);
}

// The framework is told first, while the entry and its handle still exist. The erase comes last
// because both calls before it read through the iterator.
void DisconnectController(SDL_JoystickID instance)
{
    auto found = std::find_if(s_DesktopControllers.begin(), s_DesktopControllers.end(),
                              [instance](const DesktopOpenController& open) { return open.instance == instance; });
    if (found == s_DesktopControllers.end())
        return;
    GameControllerFramework::Get().Disconnect(found->controller);
    Sdl().SDL_GameControllerClose(found->sdl);
    s_DesktopControllers.erase(found);
}

// Null for the buttons without an element here, which ApplyButton then ignores.
GameControllerButton* ControllerButtonOf(GameControllerProfile& profile, Uint8 button)
{
    switch (button)
    {
    case SDL_CONTROLLER_BUTTON_A:
        return &profile.buttonA;
    case SDL_CONTROLLER_BUTTON_B:
        return &profile.buttonB;
    case SDL_CONTROLLER_BUTTON_X:
        return &profile.buttonX;
    case SDL_CONTROLLER_BUTTON_Y:
        return &profile.buttonY;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return &profile.leftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return &profile.rightShoulder;
    default:
        return nullptr;
    }
}

// The d-pad's buttons as the pad's axes: right and up positive.
void ApplyDirectionButtons(DesktopOpenController& open)
{
    GameControllerProfile& profile = open.controller->GetProfile();
    // Reads the current state of all four buttons instead of the one in the event, because the pad
    // is set as an x, y pair. Right and up held give (1, 1); left and right together cancel to 0.
    auto held = [&open](SDL_GameControllerButton button) { return Sdl().SDL_GameControllerGetButton(open.sdl, button) != 0; };
    const float x =
        (held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ? 1.0f : 0.0f) - (held(SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? 1.0f : 0.0f);
    const float y = (held(SDL_CONTROLLER_BUTTON_DPAD_UP) ? 1.0f : 0.0f) - (held(SDL_CONTROLLER_BUTTON_DPAD_DOWN) ? 1.0f : 0.0f);
    open.controller->SetDirectionPad(profile.dpad, x, y);
}

void ApplyButton(DesktopOpenController& open, Uint8 button, bool pressed)
{
    GameControllerProfile& profile = open.controller->GetProfile();
    if (button == SDL_CONTROLLER_BUTTON_START)
    {
        // Pause is a single press with no held state, so the release is dropped.
        if (pressed)
            open.controller->PressPause();
        return;
    }
    // SDL numbers the d-pad buttons consecutively as up, down, left, right, so this range covers
    // exactly those four.
    if (button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
    {
        ApplyDirectionButtons(open);
        return;
    }
    if (GameControllerButton* element = ControllerButtonOf(profile, button))
        open.controller->SetButton(*element, pressed, pressed ? 1.0f : 0.0f);
}

void ApplyAxis(DesktopOpenController& open, Uint8 axis, Sint16 value)
{
    GameControllerProfile& profile = open.controller->GetProfile();
    // A stick is set as a pair but an event carries one axis, so both are read from SDL; otherwise
    // moving x would lose the current y.
    auto axisOf = [&open](SDL_GameControllerAxis which)
    { return ControllerAxisValue(Sdl().SDL_GameControllerGetAxis(open.sdl, which)); };
    switch (axis)
    {
    case SDL_CONTROLLER_AXIS_LEFTX:
    case SDL_CONTROLLER_AXIS_LEFTY:
        // SDL's y grows downwards, the pad's upwards.
        open.controller->SetDirectionPad(profile.leftThumbstick, axisOf(SDL_CONTROLLER_AXIS_LEFTX),
                                         -axisOf(SDL_CONTROLLER_AXIS_LEFTY));
        break;
    case SDL_CONTROLLER_AXIS_RIGHTX:
    case SDL_CONTROLLER_AXIS_RIGHTY:
        open.controller->SetDirectionPad(profile.rightThumbstick, axisOf(SDL_CONTROLLER_AXIS_RIGHTX),
                                         -axisOf(SDL_CONTROLLER_AXIS_RIGHTY));
        break;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
    {
        GameControllerButton& trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? profile.leftTrigger : profile.rightTrigger;
        // A trigger has no negative side, so values below 0 count as released. A value of 16384
        // gives about 0.5 and pressed, and even 1 counts as pressed.
        const float amount = std::max(0.0f, ControllerAxisValue(value));
        open.controller->SetButton(trigger, amount > 0.0f, amount);
        break;
    }
    default:
        break;
    }
}
} // namespace

void HandleDesktopGameControllerEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device `which` is a device index; in the other controller events it is the
        // instance id.
        ConnectController(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        DisconnectController(event.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (DesktopOpenController* open = FindOpenController(event.cbutton.which))
            ApplyButton(*open, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (DesktopOpenController* open = FindOpenController(event.caxis.which))
            ApplyAxis(*open, event.caxis.axis, event.caxis.value);
        break;
    default:
        break;
    }
}

void CloseDesktopGameControllers()
{
    // Each call erases the entry it was given, so the list shrinks until the loop ends. Taking the
    // last one moves no other entry.
    while (!s_DesktopControllers.empty())
        DisconnectController(s_DesktopControllers.back().instance);
}
