// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GameController.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/iOS/ShellServices.h"

GameController::GameController(bool extended, const std::string& vendorName, bool hasVendorName, bool attached)
    : m_Extended(extended), m_VendorName(vendorName), m_HasVendorName(hasVendorName), m_Attached(attached), m_Profile(extended)
{
}

void GameController::SetButton(GameControllerButton& button, bool pressed, float value)
{
    button.pressed = pressed;
    button.value = value;
    PostValueChanged(button);
}

void GameController::SetDirectionPad(GameControllerDirectionPad& pad, float x, float y)
{
    pad.xAxis = x;
    pad.yAxis = y;
    auto setButton = [](GameControllerButton& button, float amount) {
        button.value = amount > 0.0f ? amount : 0.0f;
        button.pressed = amount > 0.0f;
    };
    setButton(pad.up, y);
    setButton(pad.down, -y);
    setButton(pad.right, x);
    setButton(pad.left, -x);
    PostValueChanged(pad);
}

void GameController::PostValueChanged(GameControllerElement& element)
{
    // The handler is read when the work runs, as the platform calls whatever handler is installed then.
    // A controller released before the work runs reports nothing.
    std::weak_ptr<GameController> weak = weak_from_this();
    GameControllerElement* changed = &element;
    ShellMainQueue::Get().Post([weak, changed] {
        std::shared_ptr<GameController> controller = weak.lock();
        if (controller == nullptr)
            return;
        GameControllerProfile* profile = &controller->m_Profile;
        if (profile->valueChangedHandler)
            profile->valueChangedHandler(*profile, *changed);
    });
}

GameControllerFramework& GameControllerFramework::Get()
{
    static GameControllerFramework framework;
    return framework;
}

void GameControllerFramework::Reset()
{
    m_Present = true;
    m_Class.m_Controllers.clear();
    m_Observers.clear();
}

GameControllerClass* GameControllerFramework::LoadClass(const char* bundlePath, const char* className)
{
    if (!m_Present || std::strcmp(bundlePath, kGameControllerFrameworkPath) != 0 || std::strcmp(className, "GCController") != 0)
        return nullptr;
    return &m_Class;
}

void GameControllerFramework::Connect(const std::shared_ptr<GameController>& controller)
{
    std::vector<std::shared_ptr<GameController>>& list = m_Class.m_Controllers;
    if (std::find(list.begin(), list.end(), controller) == list.end())
        list.push_back(controller);
    Post(kGameControllerDidConnectNotification);
}

void GameControllerFramework::Disconnect(const std::shared_ptr<GameController>& controller)
{
    std::vector<std::shared_ptr<GameController>>& list = m_Class.m_Controllers;
    auto found = std::find(list.begin(), list.end(), controller);
    if (found == list.end())
        return;
    list.erase(found);
    Post(kGameControllerDidDisconnectNotification);
}

int GameControllerFramework::AddObserver(const char* name, std::function<void()> handler)
{
    const int token = m_NextToken++;
    m_Observers.push_back(Observer{token, name, std::move(handler)});
    return token;
}

void GameControllerFramework::RemoveObserver(int token)
{
    m_Observers.erase(std::remove_if(m_Observers.begin(), m_Observers.end(), [token](const Observer& o) { return o.token == token; }),
                      m_Observers.end());
}

void GameControllerFramework::Post(const char* name)
{
    // The observers are looked up when the notification is delivered: one removed meanwhile is not called.
    const std::string notification(name);
    ShellMainQueue::Get().Post([this, notification] {
        std::vector<int> tokens;
        for (const Observer& observer : m_Observers)
            if (observer.name == notification)
                tokens.push_back(observer.token);
        for (int token : tokens)
        {
            for (const Observer& observer : m_Observers)
            {
                if (observer.token == token)
                {
                    std::function<void()> handler = observer.handler;
                    handler();
                    break;
                }
            }
        }
    });
}

void GetGameControllerName(int index, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    GameControllerClass* controllerClass = GameControllerFramework::Get().LoadClass(kGameControllerFrameworkPath, "GCController");
    const std::vector<std::shared_ptr<GameController>> controllers =
        controllerClass != nullptr ? controllerClass->Controllers() : std::vector<std::shared_ptr<GameController>>();
    if (index < 0 || static_cast<size_t>(index) >= controllers.size())
    {
        std::snprintf(buffer, size, "%s", "unknown");
        return;
    }
    GameController& controller = *controllers[static_cast<size_t>(index)];
    const std::string& vendor = controller.GetVendorName();
    const char* connection = vendor.find("Forwarded") != std::string::npos ? "unknown"
                             : controller.IsAttachedToDevice()             ? "wired"
                                                                           : "wireless";
    std::snprintf(buffer, size, "[%s,%s] joystick %d by %s", controller.GetExtendedGamepad() != nullptr ? "extended" : "basic",
                  connection, index + 1, vendor.c_str());
}

namespace
{
constexpr int kAggregatedButtonCount = 17;

void ReportButton(GameControllerReportSink& sink, int joystick, int button, bool pressed, bool* aggregated)
{
    char name[48];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    sink.ReportKeyState(name, pressed);
    if (button < kAggregatedButtonCount)
        aggregated[button] = aggregated[button] || pressed;
}

void ReportElement(GameControllerReportSink& sink, int joystick, int number, const GameControllerButton& element, bool* aggregated)
{
    ReportButton(sink, joystick, number, element.pressed, aggregated);
    sink.ReportJoystickAxis(joystick, number, element.value);
}
} // namespace

void PollGameControllers(GameControllerReportSink& sink)
{
    bool aggregated[kAggregatedButtonCount] = {};
    GameControllerClass* controllerClass = GameControllerFramework::Get().LoadClass(kGameControllerFrameworkPath, "GCController");
    if (controllerClass != nullptr)
    {
        const std::vector<std::shared_ptr<GameController>> controllers = controllerClass->Controllers();
        for (size_t p = 0; p < controllers.size(); ++p)
        {
            const int j = static_cast<int>(p) + 1;
            GameController& controller = *controllers[p];
            GameControllerProfile& profile = controller.GetProfile();
            const bool extended = profile.IsExtended();
            if (extended)
            {
                sink.ReportJoystickAxis(j, 0, profile.leftThumbstick.xAxis);
                sink.ReportJoystickAxis(j, 1, -profile.leftThumbstick.yAxis);
                sink.ReportJoystickAxis(j, 2, profile.rightThumbstick.xAxis);
                sink.ReportJoystickAxis(j, 3, -profile.rightThumbstick.yAxis);
            }
            else
            {
                sink.ReportJoystickAxis(j, 0, profile.dpad.xAxis);
                sink.ReportJoystickAxis(j, 1, -profile.dpad.yAxis);
            }
            ReportElement(sink, j, 4, profile.dpad.up, aggregated);
            ReportElement(sink, j, 5, profile.dpad.right, aggregated);
            ReportElement(sink, j, 6, profile.dpad.down, aggregated);
            ReportElement(sink, j, 7, profile.dpad.left, aggregated);
            ReportElement(sink, j, 8, profile.leftShoulder, aggregated);
            ReportElement(sink, j, 9, profile.rightShoulder, aggregated);
            if (extended)
            {
                ReportElement(sink, j, 10, profile.leftTrigger, aggregated);
                ReportElement(sink, j, 11, profile.rightTrigger, aggregated);
            }
            ReportElement(sink, j, 12, profile.buttonY, aggregated);
            ReportElement(sink, j, 13, profile.buttonB, aggregated);
            ReportElement(sink, j, 14, profile.buttonA, aggregated);
            ReportElement(sink, j, 15, profile.buttonX, aggregated);
            // Button 0 is the pause button, which the shell's controllers do not have.
            ReportButton(sink, j, 0, false, aggregated);
        }
    }
    for (int i = 0; i < kAggregatedButtonCount; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "joystick button %d", i);
        sink.ReportKeyState(name, aggregated[i]);
    }
}
