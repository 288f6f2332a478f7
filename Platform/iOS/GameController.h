// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game-controller framework of the headless shell. The framework bundle loads unless it is configured
// missing; its controller class lists the connected controllers. A controller has a vendor name (or none), is
// attached or wireless, and offers an extended or a plain gamepad profile made of elements: buttons (pressed,
// value) and directional pads (x and y axes plus up, down, left and right buttons; the thumbsticks are pads too).
// Tests and scripts connect and disconnect controllers and change element values; connect and disconnect
// notifications and every value-changed handler run on ShellMainQueue, as the platform delivers them on the main
// queue. Main thread, except posting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr char kGameControllerFrameworkPath[] = "/System/Library/Frameworks/GameController.framework";
inline constexpr char kGameControllerDidConnectNotification[] = "GCControllerDidConnectNotification";
inline constexpr char kGameControllerDidDisconnectNotification[] = "GCControllerDidDisconnectNotification";

class GameControllerElement
{
public:
    virtual ~GameControllerElement() = default;
};

class GameControllerButton final : public GameControllerElement
{
public:
    bool pressed = false;
    float value = 0.0f;
};

class GameControllerDirectionPad final : public GameControllerElement
{
public:
    float xAxis = 0.0f;
    float yAxis = 0.0f;
    GameControllerButton up;
    GameControllerButton down;
    GameControllerButton left;
    GameControllerButton right;
};

class GameControllerProfile;
using GameControllerValueChangedHandler = std::function<void(GameControllerProfile& profile, GameControllerElement& element)>;

// A gamepad profile; the extended one adds the triggers and the thumbsticks.
class GameControllerProfile
{
public:
    explicit GameControllerProfile(bool extended) : m_Extended(extended) {}
    bool IsExtended() const { return m_Extended; }

    GameControllerButton buttonA, buttonB, buttonX, buttonY;
    GameControllerButton leftShoulder, rightShoulder;
    GameControllerButton leftTrigger, rightTrigger; // extended only
    GameControllerDirectionPad dpad;
    GameControllerDirectionPad leftThumbstick, rightThumbstick; // extended only

    /// Called (on the main queue) after an element of this profile changed.
    GameControllerValueChangedHandler valueChangedHandler;

private:
    bool m_Extended;
};

/// The motion of a controller: gravity and user acceleration always; attitude and rotation rate only when
/// `hasAttitudeAndRotationRate` (else the shell estimates them from gravity).
struct GameControllerMotion
{
    bool hasAttitudeAndRotationRate = true;
    float gravity[3] = {0, 0, -1};
    float userAcceleration[3] = {0, 0, 0};
    float rotationRate[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};
};

class GameController : public std::enable_shared_from_this<GameController>
{
public:
    /// A controller with an extended profile, or a plain one; an empty vendor name with `hasVendorName` false
    /// stands for a controller that reports none.
    GameController(bool extended, const std::string& vendorName, bool hasVendorName = true, bool attached = true);

    bool HasVendorName() const { return m_HasVendorName; }
    const std::string& GetVendorName() const { return m_VendorName; }
    bool IsAttachedToDevice() const { return m_Attached; }
    /// The extended profile, or null for a plain gamepad.
    GameControllerProfile* GetExtendedGamepad() { return m_Extended ? &m_Profile : nullptr; }
    /// The plain profile; controllers with an extended profile answer null here.
    GameControllerProfile* GetGamepad() { return m_Extended ? nullptr : &m_Profile; }
    GameControllerProfile& GetProfile() { return m_Profile; }

    /// Sets a button of this controller's profile and posts the profile's value-changed handler.
    void SetButton(GameControllerButton& button, bool pressed, float value);
    /// Sets a pad's axes (and its four buttons from their signs) and posts the value-changed handler.
    void SetDirectionPad(GameControllerDirectionPad& pad, float x, float y);
    /// The pause button's handler (the shell installs one at the first poll); empty: none.
    std::function<void(GameController&)> pauseHandler;
    /// The pause button was pressed: the handler runs now, as the platform calls it on the main queue.
    void PressPause();
    /// Null for a controller without motion.
    GameControllerMotion* GetMotion() { return m_HasMotion ? &m_Motion : nullptr; }
    void SetHasMotion(bool hasMotion) { m_HasMotion = hasMotion; }

private:
    void PostValueChanged(GameControllerElement& element);

    bool m_Extended;
    std::string m_VendorName;
    bool m_HasVendorName;
    bool m_Attached;
    GameControllerProfile m_Profile;
    GameControllerMotion m_Motion;
    bool m_HasMotion = false;
};

/// The controller class found in the framework bundle.
class GameControllerClass
{
public:
    /// The connected controllers, in connection order.
    std::vector<std::shared_ptr<GameController>> Controllers() const { return m_Controllers; }

private:
    friend class GameControllerFramework;
    std::vector<std::shared_ptr<GameController>> m_Controllers;
};

class GameControllerFramework
{
public:
    static GameControllerFramework& Get();
    /// No controllers, no observers, the framework present.
    void Reset();
    /// A missing framework makes LoadClass answer null.
    void SetFrameworkPresent(bool present) { m_Present = present; }

    /// Loads the bundle at `bundlePath` and looks up `className` ("GCController"); null when either is missing.
    GameControllerClass* LoadClass(const char* bundlePath, const char* className);

    /// Connects a controller and posts the connect notification.
    void Connect(const std::shared_ptr<GameController>& controller);
    /// Disconnects it (nothing when it is not connected) and posts the disconnect notification.
    void Disconnect(const std::shared_ptr<GameController>& controller);

    /// Observers of a notification by name; the handler runs on the main queue. Returns a token (never 0).
    int AddObserver(const char* name, std::function<void()> handler);
    void RemoveObserver(int token);
    size_t GetObserverCount() const { return m_Observers.size(); }

private:
    struct Observer
    {
        int token;
        std::string name;
        std::function<void()> handler;
    };
    void Post(const char* name);

    bool m_Present = true;
    GameControllerClass m_Class;
    std::vector<Observer> m_Observers;
    int m_NextToken = 1;
};

/// The number of connected controllers; 0 without the framework.
int GetGameControllerCount();
/// "[extended|basic,wired|wireless|unknown] joystick <index + 1> by <vendor>" for connected controller `index`
/// ("unknown" for none, or without the framework), cut to `size` - 1 characters and terminated.
void GetGameControllerName(int index, char* buffer, size_t size);

/// Where PollGameControllers reports: joystick axes, and keys by the code of their name ("joystick 1 button 4").
class GameControllerReportSink
{
public:
    virtual ~GameControllerReportSink() = default;
    virtual void ReportJoystickAxis(int joystick, int axis, float value) = 0;
    virtual void ReportKeyState(int32_t keyCode, bool pressed) = 0;
    /// The key code of a key name (0 for a name without one).
    virtual int32_t KeyCodeForName(const char* keyName) = 0;
};

/// The any-joystick buttons ("joystick button N") of the controllers' buttons 0 to 16.
inline constexpr int kAggregatedJoystickButtonCount = 17;

/// Reads every connected controller once: sticks (y negated) or the plain pad's d-pad as axes 0..3, the
/// elements as joystick buttons and axes 4..15, the motion as axes 15..27, the pause toggle of the first four
/// controllers as button 0, then the any-joystick buttons 0..16 aggregated over controllers.
void PollGameControllers(GameControllerReportSink& sink);
/// Reports "joystick J button B" and marks the any-joystick button B down when `pressed`. A button outside 0 to 16
/// is refused with an error before anything is reported (false).
bool ReportAggregatedJoystickButton(GameControllerReportSink& sink, int joystick, int button, bool pressed);
/// Forgets the pause toggles, the aggregated table (its key codes are looked up again by the next poll) and the
/// attitude estimate; for tests.
void ResetGameControllerPolling();

/// The rotation (x, y, z, w) turning `from` onto `to`: identity for a vector too short or the same direction,
/// a half turn about z for opposite ones.
void FromToRotation(const float from[3], const float to[3], float outQuaternion[4]);
