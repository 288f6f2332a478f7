// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/GameController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/iOS/ShellServices.h"
#include "Runtime/Logging/LogAssert.h"

// Simulates connected game controllers and turns their state into joystick axes and key states.
// Setting a button or pad changes the profile at once, while the value-changed handler and the
// connect and disconnect notifications are posted to ShellMainQueue and run later.
// PollGameControllers needs neither: it reads the connected list and the profiles directly,
// numbers joysticks from 1 by list position and writes to the sink it is given. File-level state
// carries the key codes, pause toggles and attitude estimate from one poll to the next, and
// ResetGameControllerPolling clears it. The functions take no lock, so they rely on running on one
// thread.
GameController::GameController(bool extended, const std::string& vendorName, bool hasVendorName, bool attached)
    : m_Extended(extended), m_VendorName(vendorName), m_HasVendorName(hasVendorName), m_Attached(attached), m_Profile(extended)
{
}

void GameController::SetButton(GameControllerButton& button, bool pressed, float value)
{
    // The new state is stored before the post, so a poll that runs before the queue already sees
    // it. After two quick changes the handler runs twice, and both runs read the latest values.
    button.pressed = pressed;
    button.value = value;
    PostValueChanged(button);
}

void GameController::SetDirectionPad(GameControllerDirectionPad& pad, float x, float y)
{
    pad.xAxis = x;
    pad.yAxis = y;
    // The two axes become four buttons that hold no negative value. For x = -0.5 and y = 0.25,
    // left gets 0.5 and up gets 0.25, both pressed, while right and down get 0 and are released.
    auto setButton = [](GameControllerButton& button, float amount)
    {
        button.value = amount > 0.0f ? amount : 0.0f;
        button.pressed = amount > 0.0f;
    };
    setButton(pad.up, y);
    setButton(pad.down, -y);
    setButton(pad.right, x);
    setButton(pad.left, -x);
    // One post is made for the whole pad, so the handler receives the pad as the changed element
    // and not its four buttons.
    PostValueChanged(pad);
}

void GameController::PressPause()
{
    if (pauseHandler)
        pauseHandler(*this);
}

// The controller must be owned by a shared_ptr; otherwise weak_from_this is empty and the posted
// work returns without a call.
void GameController::PostValueChanged(GameControllerElement& element)
{
    // The handler is read when the work runs, as the platform calls whatever handler is installed then.
    // A controller released before the work runs reports nothing.
    std::weak_ptr<GameController> weak = weak_from_this();
    // The raw pointer stays valid in the posted work because the element lives inside the
    // controller's own profile, which the locked shared_ptr keeps alive. An element of another
    // controller would not have that guarantee.
    GameControllerElement* changed = &element;
    ShellMainQueue::Get().Post(
        [weak, changed]
        {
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
    // m_NextToken is left running, so a token handed out before the reset cannot remove an
    // observer added after it.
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
    // A controller that is already listed keeps its single entry and its index, yet the
    // notification is still posted.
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
    // The controllers behind the erased one move down a place, so what was joystick 3 is reported
    // as joystick 2 by the next poll.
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
    m_Observers.erase(
        std::remove_if(m_Observers.begin(), m_Observers.end(), [token](const Observer& o) { return o.token == token; }),
        m_Observers.end());
}

void GameControllerFramework::Post(const char* name)
{
    // The observers are looked up when the notification is delivered: one removed meanwhile is not called.
    const std::string notification(name);
    ShellMainQueue::Get().Post(
        [this, notification]
        {
            // The matching tokens are collected first because a handler may add or remove
            // observers, which would invalidate an iterator held across the call. Each token is
            // then looked up afresh, so an observer removed by an earlier handler is skipped.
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
                        // The handler runs from a copy: if it removes its own observer, the stored
                        // std::function is destroyed during the call. The break below matters for
                        // the same reason, since the loop's iterators may no longer be valid.
                        std::function<void()> handler = observer.handler;
                        handler();
                        break;
                    }
                }
            }
        });
}

int GetGameControllerCount()
{
    GameControllerClass* controllerClass = GameControllerFramework::Get().LoadClass(kGameControllerFrameworkPath, "GCController");
    return controllerClass != nullptr ? static_cast<int>(controllerClass->Controllers().size()) : 0;
}

void GetGameControllerName(int index, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    GameControllerClass* controllerClass = GameControllerFramework::Get().LoadClass(kGameControllerFrameworkPath, "GCController");
    // Controllers() returns a copy of the list, whose shared pointers keep the controllers alive
    // while the name is built.
    const std::vector<std::shared_ptr<GameController>> controllers =
        controllerClass != nullptr ? controllerClass->Controllers() : std::vector<std::shared_ptr<GameController>>();
    if (index < 0 || static_cast<size_t>(index) >= controllers.size())
    {
        std::snprintf(buffer, size, "%s", "unknown");
        return;
    }
    GameController& controller = *controllers[static_cast<size_t>(index)];
    const std::string& vendor = controller.GetVendorName();
    // A vendor name containing "Forwarded" takes precedence over the attached flag. An attached
    // extended controller at index 0 with the vendor name "Pad" gives "[extended,wired] joystick 1
    // by Pad".
    const char* connection = vendor.find("Forwarded") != std::string::npos ? "unknown"
                             : controller.IsAttachedToDevice()             ? "wired"
                                                                           : "wireless";
    std::snprintf(buffer, size, "[%s,%s] joystick %d by %s", controller.GetExtendedGamepad() != nullptr ? "extended" : "basic",
                  connection, index + 1, vendor.c_str());
}

namespace
{
// The any-joystick buttons' key codes (looked up by name once, at the first poll) and state of the running poll, and
// the pause toggles of controllers 0 to 3.
int32_t s_ControllerAggregatedKeys[kAggregatedJoystickButtonCount] = {};
bool s_ControllerAggregatedKeysFound = false;
bool s_ControllerAggregated[kAggregatedJoystickButtonCount] = {};
bool s_ControllerPauseToggles[4] = {};
// The previous attitude estimate of a controller without attitude, and its time in seconds.
float s_ControllerEstimatedAttitude[4] = {0, 0, 0, 1};
double s_ControllerEstimateTime = 0.0;

void ReportElement(GameControllerReportSink& sink, int joystick, int number, const GameControllerButton& element)
{
    // One number serves both reports: number 4 on joystick 2 sets the key "joystick 2 button 4"
    // and also axis 4 of that joystick.
    ReportAggregatedJoystickButton(sink, joystick, number, element.pressed);
    sink.ReportJoystickAxis(joystick, number, element.value);
}

// The shared pause handler: flips the toggle of the controller's index, for the first four.
void ToggleControllerPause(GameController& controller)
{
    GameControllerClass* controllerClass = GameControllerFramework::Get().LoadClass(kGameControllerFrameworkPath, "GCController");
    if (controllerClass == nullptr)
        return;
    const std::vector<std::shared_ptr<GameController>> controllers = controllerClass->Controllers();
    // The index is found by identity at the moment of the press, because the handler is shared by
    // all controllers and receives only the controller itself.
    for (size_t i = 0; i < controllers.size() && i < 4; ++i)
        if (controllers[i].get() == &controller)
            s_ControllerPauseToggles[i] = !s_ControllerPauseToggles[i];
}

void QuaternionMultiply(const float a[4], const float b[4], float out[4])
{
    // This is the quaternion product a * b with components in x, y, z, w order. The results go
    // through locals so that `out` may be the same array as `a` or `b`.
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

double ControllerSecondsNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void ReportControllerMotion(GameControllerReportSink& sink, int joystick, const GameControllerMotion& motion)
{
    // Rate and attitude are copied so that the estimates below can replace them without changing
    // the controller's own motion data.
    float rate[3] = {motion.rotationRate[0], motion.rotationRate[1], motion.rotationRate[2]};
    float attitude[4] = {motion.attitude[0], motion.attitude[1], motion.attitude[2], motion.attitude[3]};
    if (!motion.hasAttitudeAndRotationRate)
    {
        static const float kDown[3] = {0, 0, -1};
        float q[4];
        FromToRotation(motion.gravity, kDown, q);
        const double now = ControllerSecondsNow();
        // `p` points at the stored estimate itself, so the copy into s_ControllerEstimatedAttitude
        // must stay after the last use of `p`.
        const float* p = s_ControllerEstimatedAttitude;
        const float norm = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3];
        // The inverse is the conjugate divided by the squared length, which holds even when the
        // stored quaternion is not exactly of unit length. Multiplied by `q`, it gives the turn
        // since the previous estimate.
        const float inverse[4] = {-p[0] / norm, -p[1] / norm, -p[2] / norm, p[3] / norm};
        float d[4];
        QuaternionMultiply(inverse, q, d);
        const float n = d[1], o = d[0], k = d[2], m = d[3];
        const float roll = std::atan2(2 * (m * n + o * k), 1 - 2 * (n * n + o * o));
        // Rounding can push the argument slightly beyond 1, where asin returns NaN; the clamp
        // prevents that.
        const float pitch = std::asin(std::clamp(2 * (m * o - n * k), -1.0f, 1.0f));
        const float yaw = std::atan2(2 * (n * o + m * k), 1 - 2 * (o * o + k * k));
        const float scale = static_cast<float>(1.0 / (s_ControllerEstimateTime - now));
        rate[0] = roll * scale;
        rate[1] = pitch * scale;
        rate[2] = yaw * scale;
        std::copy(q, q + 4, attitude);
        std::copy(q, q + 4, s_ControllerEstimatedAttitude);
        s_ControllerEstimateTime = now;
    }
    // Each group of three takes consecutive axes: for i = 1 gravity goes to 16, user acceleration
    // to 19 and rotation rate to 22. The attitude follows on 24 to 27.
    for (int i = 0; i < 3; ++i)
    {
        sink.ReportJoystickAxis(joystick, 15 + i, motion.gravity[i]);
        sink.ReportJoystickAxis(joystick, 18 + i, motion.userAcceleration[i]);
        sink.ReportJoystickAxis(joystick, 21 + i, rate[i]);
    }
    for (int i = 0; i < 4; ++i)
        sink.ReportJoystickAxis(joystick, 24 + i, attitude[i]);
}
} // namespace

bool ReportAggregatedJoystickButton(GameControllerReportSink& sink, int joystick, int button, bool pressed)
{
    // The range check also protects the write to s_ControllerAggregated below, which is indexed by
    // the button.
    if (button < 0 || button >= kAggregatedJoystickButtonCount)
    {
        KORVA_ERROR("Joystick %d button %d is outside the %d buttons of a joystick; not reported", joystick, button,
                    kAggregatedJoystickButtonCount);
        return false;
    }
    char name[48];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    sink.ReportKeyState(sink.KeyCodeForName(name), pressed);
    // The states are combined with OR, so a released button on joystick 2 does not clear the same
    // button held on joystick 1.
    s_ControllerAggregated[button] = s_ControllerAggregated[button] || pressed;
    return true;
}

void ResetGameControllerPolling()
{
    // The key codes come from the sink of the first poll and are reused for later ones, so a sink
    // with other codes needs this reset first.
    s_ControllerAggregatedKeysFound = false;
    std::fill(std::begin(s_ControllerAggregated), std::end(s_ControllerAggregated), false);
    std::fill(std::begin(s_ControllerPauseToggles), std::end(s_ControllerPauseToggles), false);
    const float identity[4] = {0, 0, 0, 1};
    std::copy(identity, identity + 4, s_ControllerEstimatedAttitude);
    s_ControllerEstimateTime = 0.0;
}

void FromToRotation(const float from[3], const float to[3], float outQuaternion[4])
{
    // Identity is written first so that the early returns leave a valid rotation. `outQuaternion`
    // must therefore not overlap `from` or `to`, which are read afterwards.
    const float identity[4] = {0, 0, 0, 1};
    std::copy(identity, identity + 4, outQuaternion);
    const float fromLength = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2]);
    const float toLength = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    if (fromLength < 1.1920929e-7f || toLength < 1.1920929e-7f)
        return;
    const float a[3] = {from[0] / fromLength, from[1] / fromLength, from[2] / fromLength};
    const float b[3] = {to[0] / toLength, to[1] / toLength, to[2] / toLength};
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    if (d >= 0.999999f)
        return;
    // For nearly opposite vectors the cross product and `s` below both approach 0, so the general
    // formula has no axis to work with.
    if (d < -0.999999f)
    {
        outQuaternion[0] = 0;
        outQuaternion[1] = 0;
        outQuaternion[2] = 1;
        outQuaternion[3] = 0;
        return;
    }
    // With d the cosine of the angle, s / 2 is the cosine of half the angle, and the cross product
    // divided by s has the sine of half the angle as its length. From (0, -1, 0) to (0, 0, -1), d
    // is 0 and s about 1.414, which gives (0.707, 0, 0, 0.707), a quarter turn about x.
    const float s = std::sqrt((1 + d) * 2);
    float q[4] = {(a[1] * b[2] - a[2] * b[1]) / s, (a[2] * b[0] - a[0] * b[2]) / s, (a[0] * b[1] - a[1] * b[0]) / s, s / 2};
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i)
        outQuaternion[i] = q[i] / length;
}

void PollGameControllers(GameControllerReportSink& sink)
{
    if (!s_ControllerAggregatedKeysFound)
    {
        for (int i = 0; i < kAggregatedJoystickButtonCount; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "joystick button %d", i);
            s_ControllerAggregatedKeys[i] = sink.KeyCodeForName(name);
        }
        s_ControllerAggregatedKeysFound = true;
    }
    // The table must be cleared before the controllers are read, as ReportAggregatedJoystickButton
    // only ever sets entries.
    std::fill(std::begin(s_ControllerAggregated), std::end(s_ControllerAggregated), false);
    GameControllerClass* controllerClass = GameControllerFramework::Get().LoadClass(kGameControllerFrameworkPath, "GCController");
    if (controllerClass != nullptr)
    {
        const std::vector<std::shared_ptr<GameController>> controllers = controllerClass->Controllers();
        for (size_t p = 0; p < controllers.size(); ++p)
        {
            const int j = static_cast<int>(p) + 1;
            GameController& controller = *controllers[p];
            // A handler that is already installed is kept. A press before one exists does nothing,
            // so toggling starts with the first poll that sees the controller.
            if (!controller.pauseHandler)
                controller.pauseHandler = &ToggleControllerPause;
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
            ReportElement(sink, j, 4, profile.dpad.up);
            ReportElement(sink, j, 5, profile.dpad.right);
            ReportElement(sink, j, 6, profile.dpad.down);
            ReportElement(sink, j, 7, profile.dpad.left);
            ReportElement(sink, j, 8, profile.leftShoulder);
            ReportElement(sink, j, 9, profile.rightShoulder);
            if (extended)
            {
                ReportElement(sink, j, 10, profile.leftTrigger);
                ReportElement(sink, j, 11, profile.rightTrigger);
            }
            ReportElement(sink, j, 12, profile.buttonY);
            ReportElement(sink, j, 13, profile.buttonB);
            ReportElement(sink, j, 14, profile.buttonA);
            ReportElement(sink, j, 15, profile.buttonX);
            if (const GameControllerMotion* motion = controller.GetMotion())
                ReportControllerMotion(sink, j, *motion);
            // Button 0 is the pause button: down for one poll when it was pressed an odd number of times since.
            const bool paused = p < 4 && s_ControllerPauseToggles[p];
            ReportAggregatedJoystickButton(sink, j, 0, paused);
            if (p < 4)
                s_ControllerPauseToggles[p] = false;
        }
    }
    // This runs even without the framework or any controller, so keys that were down in the
    // previous poll are then reported as released.
    for (int i = 0; i < kAggregatedJoystickButtonCount; ++i)
        sink.ReportKeyState(s_ControllerAggregatedKeys[i], s_ControllerAggregated[i]);
}
