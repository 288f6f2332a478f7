// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/TapScript.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace
{
// Feeds script text to TapScript and checks the events it returns for each frame and the exact
// message for each refused line; the main queue and the GameKit data file are tested here too.
// Parse takes the text along with a name to use in messages, while Load reads a file and is
// stricter about order and repeated input. Touches, sensor readings and platform events are then
// asked for by frame number, each through its own method. The main queue and GameKit are
// process-wide objects, so their tests leave them drained or reset.
TEST(TapScript, ReadsEachGoodFormInFrameOrder)
{
    TapScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("taps.txt",
                             "# a comment line\n"
                             "\n"
                             "4 tap 10 20       # a tap\n"
                             "2 0 1.5 2.5 began\n"
                             "3 0 2 3 moved\n"
                             "3 1 5 5 began\n"
                             "4 0 2 3 stationary\n"
                             "5 0 2 3 ended\n"
                             "5 1 5 5 cancelled\n"
                             "1 accelerometer 0.5 -1 0\n"
                             "1 attitude 0 0 0 1\n",
                             error))
        << error;
    // The tap line of frame 4 also produces an event in frame 5, which here is the frame of the
    // last finger lines as well.
    EXPECT_EQ(script.GetLastFrame(), 5);
    ASSERT_EQ(script.EventsOfFrame(2).size(), 1u);
    EXPECT_EQ(script.EventsOfFrame(2)[0].phase, kTapBegan);
    EXPECT_EQ(script.EventsOfFrame(2)[0].x, 1.5f);
    ASSERT_EQ(script.EventsOfFrame(3).size(), 2u);
    EXPECT_EQ(script.EventsOfFrame(3)[1].fingerId, 1);
    // Within a frame the lines keep their script order: the tap line came first.
    const std::vector<TapEvent> frame4 = script.EventsOfFrame(4);
    // A tap line stands for two events: a touch that begins in its own frame and ends in the next.
    // Frame 4 therefore holds the tap's begin and finger 0's stationary line.
    ASSERT_EQ(frame4.size(), 2u);
    EXPECT_EQ(frame4[0].fingerId, kFirstTapFingerId);
    EXPECT_EQ(frame4[0].phase, kTapBegan);
    EXPECT_EQ(frame4[1].phase, kTapStationary);
    const std::vector<TapEvent> frame5 = script.EventsOfFrame(5);
    // The three are the end of the tap from frame 4, finger 0's end and finger 1's cancel. The
    // tap's end comes first because its line stands first in the script.
    ASSERT_EQ(frame5.size(), 3u);
    EXPECT_EQ(frame5[0].fingerId, kFirstTapFingerId);
    EXPECT_EQ(frame5[0].phase, kTapEnded);
    // The end of a tap is given at the point where it began.
    EXPECT_EQ(frame5[0].x, 10.0f);
    EXPECT_EQ(frame5[2].phase, kTapCancelled);
    const std::vector<SensorEvent> sensors = script.SensorEventsOfFrame(1);
    ASSERT_EQ(sensors.size(), 2u);
    EXPECT_EQ(sensors[0].kind, kSensorAccelerometer);
    EXPECT_EQ(sensors[0].values[0], 0.5f);
    EXPECT_EQ(sensors[1].kind, kSensorAttitude);
    // An attitude has four values where the accelerometer has three, so index 3 has a meaning only
    // for this kind.
    EXPECT_EQ(sensors[1].values[3], 1.0f);
    EXPECT_TRUE(script.EventsOfFrame(0).empty());
}

TEST(TapScript, RefusesEachBadFormWithFileAndLine)
{
    // Blank lines count in the line number, so the second line of "\n1 0 1 1\n" is reported as
    // t:2. The point must be finite: "inf" is refused with the same message as a word.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"x 0 1 1 began\n", "t:1: the frame must be a whole number of 0 or more, not 'x'"},
        {"-1 0 1 1 began\n", "t:1: the frame must be a whole number of 0 or more, not '-1'"},
        {"\n1 0 1 1\n", "t:2: expected 'FRAME ID X Y PHASE' or 'FRAME tap X Y'"},
        {"1 0 1 1 began extra\n", "t:1: expected 'FRAME ID X Y PHASE' or 'FRAME tap X Y'"},
        {"1 -2 1 1 began\n", "t:1: the finger ID must be a whole number from 0 to 999999, not '-2'"},
        {"1 0 a 1 began\n", "t:1: the point must be two numbers"},
        {"1 0 1 inf began\n", "t:1: the point must be two numbers"},
        {"1 0 1 1 pressed\n", "t:1: unknown phase 'pressed' (began, moved, stationary, ended, cancelled)"},
        {"1 tap 5\n", "t:1: expected 'FRAME tap X Y'"},
        {"1 tap 5 y\n", "t:1: the point must be two numbers"},
        {"1 gravity 0 1\n", "t:1: 'gravity' needs 3 numbers"},
        {"1 attitude 0 0 0\n", "t:1: 'attitude' needs 4 numbers"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        TapScript script;
        std::string error;
        EXPECT_FALSE(script.Parse("t", c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

// A script file must list its lines in frame order and give each input at most once in a frame; Parse alone takes
// lines in any order (above).
TEST(TapScript, AFileWithLinesOutOfOrderOrAnInputGivenTwiceInAFrameIsRefused)
{
    const std::string path = (std::filesystem::path(TestRunFolder()) / "korva-order.taps").string();
    const struct
    {
        const char* text;
        const char* error; // after the path and ":"; null when the file loads
    } cases[] = {
        {"# two fingers, a tap, an event and a sensor in one frame\n3 0 1 1 began\n3 1 2 2 began\n3 tap 5 5\n"
         "3 event memory-warning\n3 gravity 0 0 1\n4 0 1 1 ended\n4 1 2 2 ended\n4 tap 5 5\n",
         nullptr},
        {"10 tap 500 300\n\n# a comment\n9 tap 500 300\n",
         "4: frame 9 comes after frame 10 (line 1); the lines must be in frame order"},
        {"351 tap 500 300\n351 tap 500 300\n", "2: line 1 already gives a tap in frame 351"},
        {"351 tap 500 300\n351 tap 20 40\n", "2: line 1 already gives a tap in frame 351"},
        {"5 0 1 1 began\n5 00 2 2 moved\n", "2: line 1 already gives finger 0 in frame 5"},
        {"1 gravity 0 0 1\n1 gravity 0 1 0\n", "2: line 1 already gives 'gravity' in frame 1"},
        {"7 event memory-warning\n7 event memory-warning\n", "2: line 1 already gives 'event memory-warning' in frame 7"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Load opens the file. Truncating removes the previous case's text.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        TapScript script;
        std::string error;
        EXPECT_EQ(script.Load(path, error), c.error == nullptr);
        // The prefix is added only when an error is expected; building a string from the null
        // pointer of the good case would be undefined.
        EXPECT_EQ(error, c.error == nullptr ? "" : path + ":" + c.error);
    }
    // The loop left the last bad text in the file, so the good one is written again to look at its
    // events.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << cases[0].text;
    TapScript script;
    std::string error;
    ASSERT_TRUE(script.Load(path, error)) << error;
    EXPECT_EQ(script.EventsOfFrame(3).size(), 3u) << "two fingers and a tap begin";
    EXPECT_EQ(script.EventsOfFrame(4).size(), 4u) << "the two fingers and the first tap end, the second tap begins";
    // Fingers, taps and the gravity line of frame 3 do not appear among the platform events; only
    // the memory warning does.
    EXPECT_EQ(script.PlatformEventsOfFrame(3).size(), 1u);
    std::filesystem::remove(path);
}

TEST(TapScript, ReadsPlatformEventsInTickOrder)
{
    TapScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("t",
                             "60 event become-active\n"
                             "50 event resign-active # inactive for ten ticks\n"
                             "50 event memory-warning\n"
                             "70 event open-url korva://level/2\n"
                             "70 event open-url korva://level/3 com.example.mail\n"
                             "71 event local-notification daily  bonus\n"
                             "72 event status-bar-orientation 4\n"
                             "73 event screen-connect 2 1280 720 1.5\n"
                             "74 event screen-disconnect 2\n"
                             "75 3 10 20 began\n",
                             error))
        << error;
    // Frame 60 stands before frame 50 in the text, yet each is found by its number. Within frame
    // 50 the two events keep the order of their lines.
    const std::vector<PlatformEvent> at50 = script.PlatformEventsOfFrame(50);
    ASSERT_EQ(at50.size(), 2u);
    EXPECT_EQ(at50[0].kind, kPlatformResignActive);
    EXPECT_EQ(at50[1].kind, kPlatformMemoryWarning);
    ASSERT_EQ(script.PlatformEventsOfFrame(60).size(), 1u);
    EXPECT_EQ(script.PlatformEventsOfFrame(60)[0].kind, kPlatformBecomeActive);
    const std::vector<PlatformEvent> at70 = script.PlatformEventsOfFrame(70);
    ASSERT_EQ(at70.size(), 2u);
    EXPECT_EQ(at70[0].text, "korva://level/2");
    // A URL event without a source is marked by this flag, so a reader need not judge by the text
    // of `source`.
    EXPECT_FALSE(at70[0].hasSource);
    EXPECT_TRUE(at70[1].hasSource);
    EXPECT_EQ(at70[1].source, "com.example.mail");
    EXPECT_EQ(script.PlatformEventsOfFrame(71)[0].text, "daily bonus"); // words joined by one space
    EXPECT_EQ(script.PlatformEventsOfFrame(72)[0].numbers[0], 4);
    const PlatformEvent connect = script.PlatformEventsOfFrame(73)[0];
    // The numbers follow the order of the line: screen ID, width, height. The scale has a field of
    // its own because it may be a fraction.
    EXPECT_EQ(connect.kind, kPlatformScreenConnect);
    EXPECT_EQ(connect.numbers[0], 2);
    EXPECT_EQ(connect.numbers[1], 1280);
    EXPECT_EQ(connect.numbers[2], 720);
    EXPECT_FLOAT_EQ(connect.scale, 1.5f);
    EXPECT_EQ(script.PlatformEventsOfFrame(74)[0].numbers[0], 2);
    EXPECT_TRUE(script.PlatformEventsOfFrame(75).empty());
    EXPECT_EQ(script.EventsOfFrame(75).size(), 1u); // touches keep their own list
    EXPECT_STREQ(GetPlatformEventName(kPlatformScreenDisconnect), "screen-disconnect");
    // The count is one past the last kind and has no name, so the answer is null. A caller that
    // turns the name into a string must pass a real kind.
    EXPECT_EQ(GetPlatformEventName(kPlatformEventKindCount), nullptr);
}

TEST(TapScript, RefusesEachBadPlatformEventWithFileAndLine)
{
    struct Case
    {
        const char* line;
        const char* error;
    };
    // The number of arguments is checked before their values, and the form of a value before its
    // range: "left" is no whole number, while 5 is one but lies outside 1 to 4.
    const Case cases[] = {
        {"3 event", "t:2: expected 'FRAME event NAME [ARGS]'"},
        {"3 event wake-up", "t:2: unknown event 'wake-up'"},
        {"3 event resign-active now", "t:2: 'resign-active' takes no arguments"},
        {"3 event open-url", "t:2: 'open-url' expects 'open-url URL [SOURCE]'"},
        {"3 event open-url a b c", "t:2: 'open-url' expects 'open-url URL [SOURCE]'"},
        {"3 event local-notification", "t:2: 'local-notification' expects 'local-notification TEXT'"},
        {"3 event device-orientation", "t:2: 'device-orientation' expects 'device-orientation N'"},
        {"3 event device-orientation left", "t:2: the orientation must be a whole number, not 'left'"},
        {"3 event device-orientation 5", "t:2: the orientation must be from 1 to 4, not 5"},
        {"3 event status-bar-orientation 0", "t:2: the orientation must be from 1 to 4, not 0"},
        {"3 event screen-connect 2 1280 720", "t:2: 'screen-connect' expects 'screen-connect ID WIDTH HEIGHT SCALE'"},
        {"3 event screen-connect 2 0 720 1", "t:2: the screen size must not be 0"},
        {"3 event screen-connect 2 1280 0 1", "t:2: the screen size must not be 0"},
        {"3 event screen-connect 2 wide 720 1", "t:2: the screen's ID, width and height must be whole numbers, not 'wide'"},
        {"3 event screen-connect 2 1280 720 0", "t:2: the scale must be a number above 0, not '0'"},
        {"3 event screen-disconnect main", "t:2: the screen ID must be a whole number, not 'main'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        TapScript script;
        std::string error;
        EXPECT_FALSE(script.Parse("t", std::string("1 event resign-active\n") + c.line + "\n", error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(script.PlatformEventsOfFrame(1).empty()); // a refused script keeps nothing
    }
}

TEST(TapScript, AMissingFileIsRefusedByName)
{
    TapScript script;
    std::string error;
    EXPECT_FALSE(script.Load("/nonexistent/taps.txt", error));
    // The end of the message is the system's own text for a file that does not exist.
    EXPECT_EQ(error, "tap script '/nonexistent/taps.txt' cannot be read: No such file or directory");
}

TEST(ShellMainQueue, RunsPostedWorkInOrderAndLeavesWorkPostedWhileDrainingForLater)
{
    ShellMainQueue& queue = ShellMainQueue::Get();
    // The posted work refers to this vector, so the queue has to be empty again before the test
    // returns.
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); });
    queue.Post(
        [&]
        {
            ran.push_back(2);
            queue.Post([&] { ran.push_back(3); });
        });
    // Drain runs what was waiting when it started and returns how many that was. The work posted
    // by the second item stays pending, so work that posts itself again cannot keep one Drain
    // going for ever.
    EXPECT_EQ(queue.Drain(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.GetPendingCount(), 1u);
    EXPECT_EQ(queue.Drain(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}
} // namespace

#include <filesystem>
#include <fstream>

#include "Platform/iOS/GameKit.h"

namespace
{
TEST(GameKitData, TheDataFileSetsTheLocalPlayerAndThePlayers)
{
    const std::filesystem::path path = std::filesystem::path(TestRunFolder()) / "korva-gamekit-data.txt";
    // The stream is a temporary and closes at the end of the statement, before LoadDataFile reads
    // the file. An alias runs to the end of its line, so "Stunt Ace" keeps its space.
    std::ofstream(path)
        << "# local Game Center\nlocal alias Stunt Ace\nlocal id G:7\nlocal authenticated 1\nplayer G:8 1 Best Friend\n";
    GameKit& gameKit = GameKit::Get();
    gameKit.Reset();
    std::string error;
    ASSERT_TRUE(gameKit.LoadDataFile(path.string(), error)) << error;
    EXPECT_EQ(gameKit.GetLocalPlayer().alias, "Stunt Ace");
    EXPECT_EQ(gameKit.GetLocalPlayer().playerID, "G:7");
    EXPECT_TRUE(gameKit.GetLocalPlayer().authenticated);

    std::ofstream(path) << "local authenticated maybe\n";
    EXPECT_FALSE(gameKit.LoadDataFile(path.string(), error));
    EXPECT_EQ(error, path.string() + ":1: 'authenticated' takes 0 or 1");
    EXPECT_EQ(gameKit.GetLocalPlayer().alias, "Stunt Ace"); // unchanged by the refused file
    gameKit.Reset();
    std::filesystem::remove(path);
}

TEST(GameKitData, TheFrameworkIsFoundOnlyAtItsPathAndWhenPresent)
{
    GameKit& gameKit = GameKit::Get();
    gameKit.Reset();
    EXPECT_TRUE(gameKit.LoadFramework("/System/Library/Frameworks/GameKit.framework"));
    EXPECT_FALSE(gameKit.LoadFramework("/elsewhere"));
    EXPECT_NE(gameKit.ClassFromString("GKLocalPlayer"), nullptr);
    EXPECT_EQ(gameKit.ClassFromString("GKUnknown"), nullptr);
    // The same path and the same class name worked a moment ago. Both must fail now, so an earlier
    // success may not be remembered once the framework is absent.
    gameKit.SetFrameworkPresent(false);
    EXPECT_FALSE(gameKit.LoadFramework("/System/Library/Frameworks/GameKit.framework"));
    EXPECT_EQ(gameKit.ClassFromString("GKLocalPlayer"), nullptr);
    // GameKit is shared by the process, and without this the absent framework would carry over to
    // later tests.
    gameKit.Reset();
}
} // namespace

TEST(TapScript, ReadsKeyboardAndLocationLines)
{
    TapScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("t",
                             "10 keyboard-type \"hello # not a comment\"  # a comment\n"
                             "11 keyboard-paste \"\\u00e4\\ud83d\\ude00 \\\"q\\\" \\\\\"\n"
                             "12 keyboard-replace 1 2 \"xy\"\n"
                             "13 keyboard-select 0 3\n"
                             "14 keyboard-done\n"
                             "15 keyboard-cancel\n"
                             "16 location 60.17 24.94 12 5 3\n"
                             "17 heading 10 20 1\n"
                             "18 location-failed\n",
                             error))
        << error;
    // Frames 10 to 18 hold one line each, so events[i] belongs to frame 10 + i and there are nine
    // in all.
    std::vector<PlatformEvent> events;
    for (int64_t frame = 10; frame <= 18; ++frame)
        for (const PlatformEvent& event : script.PlatformEventsOfFrame(frame))
            events.push_back(event);
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[0].kind, kPlatformKeyboardType);
    EXPECT_EQ(events[0].text, "hello # not a comment");
    EXPECT_EQ(events[1].kind, kPlatformKeyboardPaste);
    EXPECT_EQ(events[1].text, "\xC3\xA4\xF0\x9F\x98\x80 \"q\" \\");
    // The numbers are the location and then the length, in the order of the line, for both replace
    // and select.
    EXPECT_EQ(events[2].numbers[0], 1);
    EXPECT_EQ(events[2].numbers[1], 2);
    EXPECT_EQ(events[2].text, "xy");
    EXPECT_EQ(events[3].kind, kPlatformKeyboardSelect);
    EXPECT_EQ(events[3].numbers[1], 3);
    EXPECT_EQ(events[4].kind, kPlatformKeyboardDone);
    EXPECT_EQ(events[5].kind, kPlatformKeyboardCancel);
    EXPECT_EQ(events[6].kind, kPlatformLocation);
    // 60.17 has no exact binary form and is compared with a tolerance. Whole numbers such as 3 and
    // 20 are exact, so the other values can be compared directly.
    EXPECT_FLOAT_EQ(static_cast<float>(events[6].values[0]), 60.17f);
    // Index 4 is the last of LAT LON ALT HACC VACC.
    EXPECT_EQ(events[6].values[4], 3.0);
    EXPECT_EQ(events[7].kind, kPlatformHeading);
    EXPECT_EQ(events[7].values[1], 20.0);
    EXPECT_EQ(events[8].kind, kPlatformLocationFailed);
    EXPECT_STREQ(GetPlatformEventName(kPlatformLocationFailed), "location-failed");
}

TEST(TapScript, RefusesEachBadKeyboardAndLocationLine)
{
    struct Case
    {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"3 keyboard-type hello", "t:1: the text must be one quoted string"},
        {"3 keyboard-type", "t:1: 'keyboard-type' expects 'keyboard-type TEXT'"},
        {"3 keyboard-paste \"a\"b\"", "t:1: a quote inside the text must be written \\\""},
        {"3 keyboard-paste \"\\x\"", "t:1: unknown escape '\\x'"},
        {"3 keyboard-paste \"\\u12\"", "t:1: unknown escape '\\u'"},
        {"3 keyboard-paste \"\\u12zz\"", "t:1: '\\u' needs four hexadecimal digits, not '12zz'"},
        {"3 keyboard-replace 1 \"x\"", "t:1: 'keyboard-replace' expects 'keyboard-replace LOCATION LENGTH TEXT'"},
        {"3 keyboard-select 1", "t:1: 'keyboard-select' expects 'keyboard-select LOCATION LENGTH'"},
        {"3 keyboard-select -1 2", "t:1: 'keyboard-select' expects 'keyboard-select LOCATION LENGTH'"},
        {"3 keyboard-done now", "t:1: 'keyboard-done' takes no arguments"},
        {"3 location 1 2 3 4", "t:1: 'location' expects 'location LAT LON ALT HACC VACC'"},
        {"3 heading 1 north 3", "t:1: 'heading' needs numbers, not 'north'"},
        {"3 location-failed 1", "t:1: 'location-failed' takes no arguments"},
        {"3 event keyboard-done", "t:1: unknown event 'keyboard-done'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        TapScript script;
        std::string error;
        // The text has no line break at its end, so a last line without one must be read and
        // checked as well.
        EXPECT_FALSE(script.Parse("t", c.line, error));
        EXPECT_EQ(error, c.error);
    }
}
