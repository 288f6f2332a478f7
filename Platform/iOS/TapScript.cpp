// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/TapScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>

#include "Platform/iOS/KeyboardDelegate.h"
#include "Runtime/Utilities/SmallInputFile.h"

namespace
{
// Turns the text of a tap script into three lists, of touches, sensor readings and platform
// events, each sorted by frame, and hands out the entries of a given frame. Each line is stripped
// of its comment, split into tokens and tried in turn as a tap, an event, a keyboard or location
// line, a sensor line and last a finger line. The small parsers leave their result in an output
// argument; those that return a string give the reason for a failure, empty meaning success. Load
// also demands lines in frame order without repeated inputs, which Parse does not. The member
// lists are replaced only after the whole text has parsed, so a failed parse keeps the earlier
// script.
bool ParseWhole(const std::string& token, int64_t minimum, int64_t& out)
{
    // The first character must be a digit because strtoll itself would accept leading blanks and a
    // sign: "+5" and "-3" fail here.
    if (token.empty() || (token[0] < '0' || token[0] > '9'))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(token.c_str(), &end, 10);
    // A leftover character rejects "12x", and errno rejects a number too large for long long,
    // which strtoll would otherwise return as its largest value. Base 10 makes "010" ten.
    if (*end != '\0' || errno != 0 || value < minimum)
        return false;
    out = value;
    return true;
}

// Reads a whole token as a finite float, with sign, fraction and exponent allowed; `out` is left
// alone on failure.
bool ParseCoordinate(const std::string& token, float& out)
{
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(token.c_str(), &end);
    // The empty token needs its own test, since strtof stops at once on its terminator and `*end`
    // looks like a complete read. strtof also accepts "nan" and "inf", which isfinite turns away.
    if (token.empty() || *end != '\0' || errno != 0 || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// The result is the name's place in the table, so "began" gives 0 and "ended" gives 3; reordering
// the names changes the phase numbers stored in the events.
bool ParsePhase(const std::string& token, int32_t& out)
{
    static const char* const kNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
    for (int32_t i = 0; i < 5; ++i)
        if (token == kNames[i])
        {
            out = i;
            return true;
        }
    return false;
}
bool ParseSensor(const std::string& token, int32_t& out)
{
    // The position is the sensor kind, and the loop runs to kSensorKindCount, so a new kind needs
    // its name here at the matching place.
    static const char* const kNames[] = {"accelerometer",     "gyroscope",     "gravity",
                                         "user-acceleration", "rotation-rate", "attitude"};
    for (int32_t i = 0; i < kSensorKindCount; ++i)
        if (token == kNames[i])
        {
            out = i;
            return true;
        }
    return false;
}
// Indexed by event kind, both to find a kind from its name and to name a kind. The entries before
// kPlatformKeyboardType are written after the word "event"; those from it on are keywords of their
// own.
constexpr const char* kTapScriptPlatformEventNames[] = {
    "resign-active",   "become-active",     "enter-background",   "enter-foreground",   "memory-warning",
    "terminate",       "open-url",          "local-notification", "device-orientation", "status-bar-orientation",
    "screen-connect",  "screen-disconnect", "keyboard-type",      "keyboard-paste",     "keyboard-replace",
    "keyboard-select", "keyboard-done",     "keyboard-cancel",    "location",           "heading",
    "location-failed",
};
// Checks the length only: two names in the wrong order would still compile and give each other's
// kind.
static_assert(std::size(kTapScriptPlatformEventNames) == kPlatformEventKindCount);

// The event of an "event" line's tokens (from the name on); an empty result on success, else the reason.
std::string ParsePlatformEvent(const std::vector<std::string>& tokens, PlatformEvent& event)
{
    if (tokens.empty())
        return "expected 'FRAME event NAME [ARGS]'";
    // The search stops before the keyboard names, so "event keyboard-type" is reported as unknown.
    const auto* const lastEvent = std::begin(kTapScriptPlatformEventNames) + kPlatformKeyboardType;
    const auto name = std::find(std::begin(kTapScriptPlatformEventNames), lastEvent, tokens[0]);
    if (name == lastEvent)
        return "unknown event '" + tokens[0] + "'";
    event.kind = static_cast<int32_t>(name - std::begin(kTapScriptPlatformEventNames));
    const size_t arguments = tokens.size() - 1;
    auto expect = [&](const char* form) { return "'" + tokens[0] + "' expects '" + tokens[0] + form + "'"; };
    switch (event.kind)
    {
    case kPlatformOpenURL:
        if (arguments < 1 || arguments > 2)
            return expect(" URL [SOURCE]");
        event.text = tokens[1];
        // Records whether a source was given at all, apart from the text it holds.
        event.hasSource = arguments == 2;
        if (event.hasSource)
            event.source = tokens[2];
        return {};
    case kPlatformLocalNotification:
        if (arguments == 0)
            return expect(" TEXT");
        // The text is rebuilt from tokens, so any run of blanks between two words becomes one
        // space.
        for (size_t i = 1; i < tokens.size(); ++i)
            event.text += (i == 1 ? "" : " ") + tokens[i];
        return {};
    case kPlatformDeviceOrientation:
    case kPlatformStatusBarOrientation:
        if (arguments != 1)
            return expect(" N");
        // Zero is let through here so that "0" gets the message about the range and not the one
        // about whole numbers.
        if (!ParseWhole(tokens[1], 0, event.numbers[0]))
            return "the orientation must be a whole number, not '" + tokens[1] + "'";
        if (event.numbers[0] < 1 || event.numbers[0] > 4)
            return "the orientation must be from 1 to 4, not " + tokens[1];
        return {};
    case kPlatformScreenConnect:
        if (arguments != 4)
            return expect(" ID WIDTH HEIGHT SCALE");
        for (size_t i = 0; i < 3; ++i)
        {
            // The numbers are kept as 64-bit values but must fit in 32 bits; the cap applies to
            // the ID, width and height alike.
            if (!ParseWhole(tokens[i + 1], 0, event.numbers[i]) || event.numbers[i] > INT32_MAX)
                return "the screen's ID, width and height must be whole numbers, not '" + tokens[i + 1] + "'";
        }
        // Only the width and height are tested, so a screen ID of 0 is accepted.
        if (event.numbers[1] == 0 || event.numbers[2] == 0)
            return "the screen size must not be 0";
        if (!ParseCoordinate(tokens[4], event.scale) || event.scale <= 0.0f)
            return "the scale must be a number above 0, not '" + tokens[4] + "'";
        return {};
    case kPlatformScreenDisconnect:
        if (arguments != 1)
            return expect(" ID");
        if (!ParseWhole(tokens[1], 0, event.numbers[0]) || event.numbers[0] > INT32_MAX)
            return "the screen ID must be a whole number, not '" + tokens[1] + "'";
        return {};
    default:
        if (arguments != 0)
            return "'" + tokens[0] + "' takes no arguments";
        return {};
    }
}
// A whole quoted string: "\"" and "\\" escape, "\uXXXX" is one UTF-16 unit. An empty result on success.
std::string ParseQuotedText(const std::string& text, std::u16string& out)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return "the text must be one quoted string";
    std::string plain;
    // Starts after the opening quote and stops before the closing one.
    for (size_t i = 1; i + 1 < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
            return "a quote inside the text must be written \\\"";
        if (c != '\\')
        {
            plain += c;
            continue;
        }
        // At least one character must follow the backslash before the closing quote. In the three
        // characters "\" the backslash is at 1, and 1 + 2 reaches the size, so the last quote is
        // not taken as an escaped one.
        if (i + 2 >= text.size())
            return "the text ends inside an escape";
        const char kind = text[++i];
        if (kind == '"' || kind == '\\')
        {
            plain += kind;
            continue;
        }
        if (kind != 'u' || i + 4 >= text.size() - 1)
            return "unknown escape '\\" + std::string(1, kind) + "'";
        const std::string digits = text.substr(i + 1, 4);
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return "'\\u' needs four hexadecimal digits, not '" + digits + "'";
        // The plain text before the escape has to go out first, or the unit would land ahead of
        // it.
        out += KeyboardUtf16(plain);
        plain.clear();
        // One unit per escape, so a character outside the basic plane is written as two escapes,
        // high surrogate first.
        out += static_cast<char16_t>(std::strtoul(digits.c_str(), nullptr, 16));
        // Skips the four digits; the loop's own step then moves past the last one.
        i += 4;
    }
    out += KeyboardUtf16(plain);
    return {};
}

// A line of its own for the keyboard or the location service: `keyword` and the rest of the line after it.
// An empty result on success; the reason otherwise. False in `recognised` for any other keyword.
std::string ParseServiceLine(const std::string& keyword, const std::string& rest, PlatformEvent& event, bool& recognised)
{
    const auto* const first = std::begin(kTapScriptPlatformEventNames) + kPlatformKeyboardType;
    const auto name = std::find(first, std::end(kTapScriptPlatformEventNames), keyword);
    // An unknown keyword is no error: the empty result with `recognised` false lets the caller try
    // the line as a sensor or a finger.
    recognised = name != std::end(kTapScriptPlatformEventNames);
    if (!recognised)
        return {};
    event.kind = static_cast<int32_t>(name - std::begin(kTapScriptPlatformEventNames));
    std::istringstream fields(rest);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;)
        tokens.push_back(token);
    auto expect = [&](const char* form) { return "'" + keyword + "' expects '" + keyword + form + "'"; };
    // Reads exactly `count` numbers into event.values in the order written; `form` only serves the
    // message for a wrong count.
    auto numbers = [&](size_t count, const char* form) -> std::string
    {
        if (tokens.size() != count)
            return expect(form);
        for (size_t i = 0; i < count; ++i)
        {
            float value = 0.0f;
            if (!ParseCoordinate(tokens[i], value))
                return "'" + keyword + "' needs numbers, not '" + tokens[i] + "'";
            event.values[i] = value;
        }
        return {};
    };
    std::u16string text;
    switch (event.kind)
    {
    case kPlatformKeyboardType:
    case kPlatformKeyboardPaste:
    {
        const size_t begin = rest.find_first_not_of(" \t");
        // The carriage return is trimmed as well, because lines are split at the newline and a
        // file with Windows line ends keeps it.
        const size_t end = rest.find_last_not_of(" \t\r");
        if (begin == std::string::npos)
            return expect(" TEXT");
        // Works on the raw rest of the line and not on the tokens, which would lose repeated
        // blanks inside the quotes.
        const std::string reason = ParseQuotedText(rest.substr(begin, end - begin + 1), text);
        event.text = KeyboardUtf8(text);
        return reason;
    }
    case kPlatformKeyboardReplace:
    {
        // The two numbers are read as fields, and getline then takes the remainder untouched, so
        // blanks in the quoted text survive.
        std::istringstream head(rest);
        std::string location;
        std::string length;
        head >> location >> length;
        if (!ParseWhole(location, 0, event.numbers[0]) || !ParseWhole(length, 0, event.numbers[1]))
            return expect(" LOCATION LENGTH TEXT");
        std::string quoted;
        std::getline(head, quoted);
        const size_t begin = quoted.find_first_not_of(" \t");
        const size_t end = quoted.find_last_not_of(" \t\r");
        if (begin == std::string::npos)
            return expect(" LOCATION LENGTH TEXT");
        const std::string reason = ParseQuotedText(quoted.substr(begin, end - begin + 1), text);
        event.text = KeyboardUtf8(text);
        return reason;
    }
    case kPlatformKeyboardSelect:
        if (tokens.size() != 2 || !ParseWhole(tokens[0], 0, event.numbers[0]) || !ParseWhole(tokens[1], 0, event.numbers[1]))
            return expect(" LOCATION LENGTH");
        return {};
    case kPlatformLocation:
        return numbers(5, " LAT LON ALT HACC VACC");
    case kPlatformHeading:
        return numbers(3, " MAGNETIC TRUE ACCURACY");
    default:
        if (!tokens.empty())
            return "'" + keyword + "' takes no arguments";
        return {};
    }
}

// The text of a line before its comment: a "#" inside a quoted string belongs to the string.
std::string TapScriptStripComment(const std::string& line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        // Inside quotes a backslash hides the next character, so an escaped quote does not end the
        // string: in "a\"#b" the "#" is still quoted and stays.
        if (quoted && line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

// What a line gives in its frame, for finding it given twice: a finger ("finger 3"), a tap (one a frame: two fingers
// at once are written as finger lines), a sensor ("'gravity'"), or else the line after its frame ("'event
// memory-warning'").
std::string TapScriptInputOfLine(const std::vector<std::string>& tokens)
{
    int64_t finger = 0;
    int32_t sensor = 0;
    if (tokens.size() >= 2 && tokens[1] == "tap")
        return "a tap";
    // The number is normalised, so "7" and "07" count as the same finger.
    if (tokens.size() >= 2 && ParseWhole(tokens[1], 0, finger))
        return "finger " + std::to_string(finger);
    if (tokens.size() >= 2 && ParseSensor(tokens[1], sensor))
        return "'" + tokens[1] + "'";
    // Whole lines are compared here, so two open-url events with different addresses may share a
    // frame, while the same one twice is a repeat.
    std::string rest;
    for (size_t i = 1; i < tokens.size(); ++i)
        rest += (i == 1 ? "" : " ") + tokens[i];
    return "'" + rest + "'";
}

// The events of `events` (any record with a `frame`) that belong to `frame`, in order.
template <typename Event> std::vector<Event> TapScriptEventsOfFrame(const std::vector<Event>& events, int64_t frame)
{
    std::vector<Event> out;
    for (const Event& event : events)
        if (event.frame == frame)
            out.push_back(event);
    return out;
}
} // namespace

const char* GetPlatformEventName(int32_t kind)
{
    // Null for a kind outside the table, so callers must test the result before using it as text.
    if (kind < 0 || kind >= kPlatformEventKindCount)
        return nullptr;
    return kTapScriptPlatformEventNames[kind];
}

bool TapScript::Parse(const std::string& name, const std::string& text, std::string& error)
{
    return ParseLines(name, text, false, error);
}

// `inFrameOrder` adds the checks on frame order and repeated inputs; the lines are otherwise read
// alike. On failure `error` holds the name, the line number and the reason.
bool TapScript::ParseLines(const std::string& name, const std::string& text, bool inFrameOrder, std::string& error)
{
    // Filled locally and moved to the members at the very end, so that a bad line leaves the
    // loaded script as it was.
    std::vector<TapEvent> events;
    std::vector<SensorEvent> sensorEvents;
    std::vector<PlatformEvent> platformEvents;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    int32_t nextTapFinger = kFirstTapFingerId;
    // In frame order: the frame of the lines before, and what each line of that frame gave (by its line number).
    int64_t orderFrame = -1;
    int orderLine = 0;
    std::map<std::string, int> inputsOfFrame;
    while (std::getline(lines, line))
    {
        // Counted before blank and comment lines are skipped, so that messages give the line's
        // place in the file.
        ++lineNumber;
        line = TapScriptStripComment(line);
        std::istringstream fields(line);
        std::vector<std::string> tokens;
        for (std::string token; fields >> token;)
            tokens.push_back(token);
        if (tokens.empty())
            continue;
        // Returns false so that a failing branch can set the message and leave in one statement.
        auto fail = [&](const std::string& reason)
        {
            error = name + ":" + std::to_string(lineNumber) + ": " + reason;
            return false;
        };

        int64_t frame = 0;
        if (!ParseWhole(tokens[0], 0, frame))
            return fail("the frame must be a whole number of 0 or more, not '" + tokens[0] + "'");
        if (inFrameOrder)
        {
            // Equal frames are allowed: after frame 5, another line for 5 passes and one for 4 is
            // refused.
            if (frame < orderFrame)
                return fail("frame " + tokens[0] + " comes after frame " + std::to_string(orderFrame) + " (line " +
                            std::to_string(orderLine) + "); the lines must be in frame order");
            // Repeats matter only within one frame, so a later frame starts with an empty map.
            if (frame > orderFrame)
                inputsOfFrame.clear();
            orderFrame = frame;
            orderLine = lineNumber;
            const std::string input = TapScriptInputOfLine(tokens);
            // emplace leaves an existing entry alone, so on a repeat `given` still holds the line
            // that gave the input first. A finger's "began" and "moved" in one frame count as a
            // repeat, as the phase is not part of the key.
            const auto [given, added] = inputsOfFrame.emplace(input, lineNumber);
            if (!added)
                return fail("line " + std::to_string(given->second) + " already gives " + input + " in frame " + tokens[0]);
        }
        if (tokens.size() >= 2 && tokens[1] == "tap")
        {
            float x = 0, y = 0;
            if (tokens.size() != 4)
                return fail("expected 'FRAME tap X Y'");
            if (!ParseCoordinate(tokens[2], x) || !ParseCoordinate(tokens[3], y))
                return fail("the point must be two numbers");
            // Each tap gets a fresh ID from kFirstTapFingerId up, so overlapping taps stay
            // separate fingers and cannot meet a finger line, whose IDs must lie below that value.
            const int32_t finger = nextTapFinger++;
            // One line makes two touches: "10 tap 5 6" begins at (5, 6) in frame 10 and ends there
            // in frame 11.
            events.push_back({frame, finger, x, y, kTapBegan});
            events.push_back({frame + 1, finger, x, y, kTapEnded});
            continue;
        }
        if (tokens.size() >= 2 && tokens[1] == "event")
        {
            PlatformEvent event{};
            event.frame = frame;
            const std::string reason = ParsePlatformEvent(std::vector<std::string>(tokens.begin() + 2, tokens.end()), event);
            if (!reason.empty())
                return fail(reason);
            platformEvents.push_back(std::move(event));
            continue;
        }
        if (tokens.size() >= 2)
        {
            PlatformEvent event{};
            event.frame = frame;
            bool recognised = false;
            // The search starts after the frame number, so the keyword is not looked for inside
            // it. In `12 keyboard-type "a  b"` it is found at 3, and the rest from 16 on keeps
            // both blanks.
            const size_t keyword = line.find(tokens[1], line.find(tokens[0]) + tokens[0].size());
            const std::string reason = ParseServiceLine(tokens[1], line.substr(keyword + tokens[1].size()), event, recognised);
            if (!reason.empty())
                return fail(reason);
            if (recognised)
            {
                platformEvents.push_back(std::move(event));
                continue;
            }
        }
        int32_t sensor = 0;
        if (tokens.size() >= 2 && ParseSensor(tokens[1], sensor))
        {
            // An attitude has four values, the other sensors three; their fourth stays 0.
            const size_t count = sensor == kSensorAttitude ? 4 : 3;
            if (tokens.size() != count + 2)
                return fail("'" + tokens[1] + "' needs " + std::to_string(count) + " numbers");
            SensorEvent event{frame, sensor, {0, 0, 0, 0}};
            for (size_t i = 0; i < count; ++i)
                if (!ParseCoordinate(tokens[i + 2], event.values[i]))
                    return fail("'" + tokens[1] + "' needs " + std::to_string(count) + " numbers");
            sensorEvents.push_back(event);
            continue;
        }
        // What is left must be a finger line, so a misspelt keyword also ends up with this message
        // unless it has five tokens.
        if (tokens.size() != 5)
            return fail("expected 'FRAME ID X Y PHASE' or 'FRAME tap X Y'");
        int64_t finger = 0;
        if (!ParseWhole(tokens[1], 0, finger) || finger >= kFirstTapFingerId)
            return fail("the finger ID must be a whole number from 0 to " + std::to_string(kFirstTapFingerId - 1) + ", not '" +
                        tokens[1] + "'");
        float x = 0, y = 0;
        if (!ParseCoordinate(tokens[2], x) || !ParseCoordinate(tokens[3], y))
            return fail("the point must be two numbers");
        int32_t phase = 0;
        if (!ParsePhase(tokens[4], phase))
            return fail("unknown phase '" + tokens[4] + "' (began, moved, stationary, ended, cancelled)");
        events.push_back({frame, static_cast<int32_t>(finger), x, y, phase});
    }
    // Needed even for lines in frame order, since a tap at 10 adds its end at 11 before another
    // line for 10 is read. The stable sort keeps touches of one frame in the order they were
    // added.
    std::stable_sort(events.begin(), events.end(), [](const TapEvent& a, const TapEvent& b) { return a.frame < b.frame; });
    std::stable_sort(sensorEvents.begin(), sensorEvents.end(),
                     [](const SensorEvent& a, const SensorEvent& b) { return a.frame < b.frame; });
    m_Events = std::move(events);
    m_SensorEvents = std::move(sensorEvents);
    std::stable_sort(platformEvents.begin(), platformEvents.end(),
                     [](const PlatformEvent& a, const PlatformEvent& b) { return a.frame < b.frame; });
    m_PlatformEvents = std::move(platformEvents);
    return true;
}

// A script of many thousand frames of taps and events is a few megabytes; a larger file is surely no tap script.
constexpr size_t kTapScriptMaxFileSize = 16 * 1024 * 1024;

// Reads the file within the size limit and parses it with the stricter checks; the path serves as
// the name in messages.
bool TapScript::Load(const std::string& path, std::string& error)
{
    std::string text;
    if (!ReadSmallInputFile(path, kTapScriptMaxFileSize, &text, &error))
    {
        error = "tap script " + error;
        return false;
    }
    return ParseLines(path, text, true, error);
}

std::vector<TapEvent> TapScript::EventsOfFrame(int64_t frame) const
{
    std::vector<TapEvent> out;
    // The binary search relies on the sort by frame done at the end of ParseLines; the loop then
    // copies the run of equal frames.
    auto first = std::lower_bound(m_Events.begin(), m_Events.end(), frame,
                                  [](const TapEvent& event, int64_t value) { return event.frame < value; });
    for (; first != m_Events.end() && first->frame == frame; ++first)
        out.push_back(*first);
    return out;
}

std::vector<SensorEvent> TapScript::SensorEventsOfFrame(int64_t frame) const
{
    return TapScriptEventsOfFrame(m_SensorEvents, frame);
}

std::vector<PlatformEvent> TapScript::PlatformEventsOfFrame(int64_t frame) const
{
    return TapScriptEventsOfFrame(m_PlatformEvents, frame);
}

int64_t TapScript::GetLastFrame() const
{
    // The lists are sorted, so the last entry has the highest frame; -1 stands for an empty list
    // and lies below every real frame.
    const int64_t lastTouch = m_Events.empty() ? -1 : m_Events.back().frame;
    const int64_t lastSensor = m_SensorEvents.empty() ? -1 : m_SensorEvents.back().frame;
    return std::max(lastTouch, lastSensor);
}
