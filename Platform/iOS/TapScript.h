// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Scripted touches for the headless shell: a text of one event per line, delivered frame by frame.
//   FRAME ID X Y PHASE   finger ID (0 or above) at view point (X, Y) in PHASE: began, moved, stationary, ended,
//                        cancelled
//   FRAME tap X Y        a tap: a finger of its own begins at FRAME and ends at FRAME + 1 on the same point
//   FRAME SENSOR X Y Z   a motion sensor reads (X, Y, Z) from FRAME on; SENSOR is accelerometer, gyroscope,
//                        gravity, user-acceleration or rotation-rate ("attitude X Y Z W" takes four numbers)
//   FRAME event NAME [ARGS]  a platform event delivered before the frame's tick: resign-active, become-active,
//                        enter-background, enter-foreground, memory-warning, terminate, open-url URL [SOURCE],
//                        local-notification TEXT, device-orientation N, status-bar-orientation N (N from 1 to 4),
//                        screen-connect ID WIDTH HEIGHT SCALE, screen-disconnect ID
//   FRAME keyboard-type TEXT     the user types TEXT into the open keyboard, one character at a time
//   FRAME keyboard-paste TEXT    the user pastes TEXT over the selection
//   FRAME keyboard-replace LOCATION LENGTH TEXT   the user replaces that range (UTF-16 units) with TEXT
//   FRAME keyboard-select LOCATION LENGTH         the user selects that range
//   FRAME keyboard-done, FRAME keyboard-cancel    the edit bar's buttons
//                        TEXT is a quoted string: "\"" and "\\" escape, "\uXXXX" is one UTF-16 unit
//   FRAME location LAT LON ALT HACC VACC          the location service reports a position
//   FRAME heading MAGNETIC TRUE ACCURACY          the location service reports a compass heading
//   FRAME location-failed                         the location service fails
// FRAME counts the display link's ticks from 0 (while inactive a tick runs no player frame). "#" starts a comment; blank lines
// are skipped. A bad line refuses the whole script with its file name and line number. A script file lists its lines in
// frame order and gives at most one tap, and each finger, sensor or event at most once, in a frame (fingers that touch
// together are finger lines): a line of an earlier frame, or one that repeats what another line gave in its frame (a
// typing slip, which would shift or double a tap), refuses the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum TapPhase : int32_t
{
    kTapBegan = 0,
    kTapMoved = 1,
    kTapStationary = 2,
    kTapEnded = 3,
    kTapCancelled = 4,
};

struct TapEvent
{
    int64_t frame;
    int32_t fingerId;
    float x;
    float y;
    int32_t phase; // TapPhase
};

enum SensorKind : int32_t
{
    kSensorAccelerometer = 0,
    kSensorGyroscope,
    kSensorGravity,
    kSensorUserAcceleration,
    kSensorRotationRate, // the device motion's
    kSensorAttitude,
    kSensorKindCount,
};

struct SensorEvent
{
    int64_t frame;
    int32_t kind; // SensorKind
    float values[4];
};

enum PlatformEventKind : int32_t
{
    kPlatformResignActive = 0,
    kPlatformBecomeActive,
    kPlatformEnterBackground,
    kPlatformEnterForeground,
    kPlatformMemoryWarning,
    kPlatformTerminate,
    kPlatformOpenURL,
    kPlatformLocalNotification,
    kPlatformDeviceOrientation,
    kPlatformStatusBarOrientation,
    kPlatformScreenConnect,
    kPlatformScreenDisconnect,
    // Lines of their own (not "event" lines).
    kPlatformKeyboardType,
    kPlatformKeyboardPaste,
    kPlatformKeyboardReplace,
    kPlatformKeyboardSelect,
    kPlatformKeyboardDone,
    kPlatformKeyboardCancel,
    kPlatformLocation,
    kPlatformHeading,
    kPlatformLocationFailed,
    kPlatformEventKindCount,
};

struct PlatformEvent
{
    int64_t frame;
    int32_t kind;       // PlatformEventKind
    std::string text;   // open-url's URL, local-notification's text, the keyboard lines' text (UTF-8)
    std::string source; // open-url's source application
    bool hasSource = false;
    int64_t numbers[3] = {0, 0, 0};     // the orientation; the screen's ID, width, height
    float scale = 0.0f;                 // screen-connect's scale
    double values[5] = {0, 0, 0, 0, 0}; // location's and heading's numbers
};

/// The script name of a PlatformEventKind ("resign-active" …); null outside the enum.
const char* GetPlatformEventName(int32_t kind);

// Finger IDs of "tap" lines start here, above any ID a script is expected to use.
inline constexpr int32_t kFirstTapFingerId = 1000000;

class TapScript
{
public:
    /// Parses `text`; false with "NAME:LINE: reason" in `error` at the first bad line. The lines may come in any
    /// order; the events are kept in frame order (lines of one frame in script order).
    bool Parse(const std::string& name, const std::string& text, std::string& error);
    /// Reads and parses the file, whose lines must be in frame order without an input given twice in a frame; a
    /// file that cannot be read is refused with its name.
    bool Load(const std::string& path, std::string& error);

    /// The events of one frame, in order.
    std::vector<TapEvent> EventsOfFrame(int64_t frame) const;
    const std::vector<TapEvent>& GetEvents() const { return m_Events; }
    /// The sensor readings of one frame, in order.
    std::vector<SensorEvent> SensorEventsOfFrame(int64_t frame) const;
    /// The platform events of one frame, in script order.
    std::vector<PlatformEvent> PlatformEventsOfFrame(int64_t frame) const;
    /// The last frame with a touch or sensor event; -1 for an empty script.
    int64_t GetLastFrame() const;

private:
    bool ParseLines(const std::string& name, const std::string& text, bool inFrameOrder, std::string& error);

    std::vector<TapEvent> m_Events;
    std::vector<SensorEvent> m_SensorEvents;
    std::vector<PlatformEvent> m_PlatformEvents;
};
