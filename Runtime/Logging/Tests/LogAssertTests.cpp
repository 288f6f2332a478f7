// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Drives the log entry points and compares the exact console text, callback data and hook levels
// that come out. The tests build a record here or use a report macro, then read the result through
// LogCapture, captured stdout or a callback that writes to file-level variables. Those variables
// and the log settings are process-wide, so tests clear what they use before reporting and take
// callbacks, hooks and handlers out again afterwards. The shared fixture restores the stack-trace
// modes and removes the script trace provider. Tests of KORVA_ASSERT exist in debug builds alone,
// since the macro expands to an empty statement under NDEBUG.
LogMessageRecord MakeRecord(const char* message, int mode, int line, int errorNumber = 0)
{
    LogMessageRecord record;
    record.message = message;
    record.mode = mode;
    record.line = line;
    record.errorNumber = errorNumber;
    return record;
}

// Puts the process-wide log settings back after each test.
class LogAssertTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int type = 0; type < kLogTypeCount; ++type)
            m_Saved[type] = GetStackTraceLogType(static_cast<LogType>(type));
    }
    void TearDown() override
    {
        // The provider goes first, so a report made after this point cannot reach a function that
        // belongs to one test.
        SetScriptStackTraceCallback(nullptr);
        for (int type = 0; type < kLogTypeCount; ++type)
        {
            // Lifting the force must come before the restore, because SetStackTraceLogTypeFor
            // leaves a forced type unchanged. Lifting alone is not enough: it keeps the mode that
            // was forced.
            ForceStackTraceLogType(static_cast<LogType>(type), -1);
            SetStackTraceLogTypeFor(static_cast<LogType>(type), m_Saved[type]);
        }
    }
    StackTraceLogType m_Saved[kLogTypeCount];
};
} // namespace

TEST_F(LogAssertTest, RecordsPrintInTheirExactForms)
{
    struct TextCase
    {
        const char* name;
        LogMessageRecord record;
        const char* expected;
    };
    // The one case with a file name. The other records carry a line number too, but with an empty
    // file name the expected text is the message without any location.
    LogMessageRecord withFile = MakeRecord("broken", kLogModeError, 40);
    withFile.file = "Runtime/Foo.cpp";
    // Error number 0 prints nothing, while 5 adds " (Error: 5)". The last case sets 0x104: bit
    // 0x100 belongs to the error mask 0x2951, so that record is classified as an error despite its
    // log bit, and its empty file name still gives plain text.
    const TextCase cases[] = {
        {"log", MakeRecord("plain text", kLogModeLog, 3), "plain text\n"},
        {"warning", MakeRecord("careful", kLogModeWarning, 12), "careful\n"},
        {"error", MakeRecord("bad", kLogModeError, 7), "bad\n"},
        {"error number", MakeRecord("bad", kLogModeError, 7, 5), "bad (Error: 5)\n"},
        {"file", withFile, "broken\n \n(Filename: Runtime/Foo.cpp Line: 40)\n\n"},
        {"as is", MakeRecord("raw", kLogModeRecordAsIs | kLogModeError, 2), "raw\n"},
        {"log with file-line bit", MakeRecord("forced", kLogModeLog | kLogModeFileLine, 9), "forced\n"},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ReportLogMessage(c.record);
        EXPECT_EQ(log.Text(), c.expected);
    }
}

TEST_F(LogAssertTest, LogTypeFollowsModeBitPrecedence)
{
    struct TypeCase
    {
        int mode;
        LogType type;
    };
    // Several inputs match more than one mask. 0x20001 has an error bit and 0x420100 has 0x100,
    // also an error bit, yet 0x20000 wins in both. Mode 0 matches no mask and falls through to
    // Log.
    const TypeCase cases[] = {{0x20001, kLogTypeException}, {0x420100, kLogTypeException},
                              {0x1, kLogTypeError},         {0x8011, kLogTypeError},
                              {0x2000, kLogTypeError},      {0x200002, kLogTypeAssert},
                              {0x200, kLogTypeWarning},     {0x1000, kLogTypeWarning},
                              {0x4, kLogTypeLog},           {0, kLogTypeLog}};
    for (const TypeCase& c : cases)
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(GetLogTypeFromMode(c.mode), c.type);
    }
    EXPECT_STREQ(GetLogTypeName(kLogTypeException), "Exception");
    // 6 equals kLogTypeCount, the first value past the valid types, so this checks the upper bound
    // of the name lookup.
    EXPECT_STREQ(GetLogTypeName(6), "");
}

TEST_F(LogAssertTest, FullModeAttachesTheUnsupportedNoticeUnlessSuppressed)
{
    // Full mode is set explicitly, so the result does not depend on the mode errors start with.
    // Both blocks share it, and the second differs by the kLogModeNoStackTrace bit alone.
    SetStackTraceLogTypeFor(kLogTypeError, kStackTraceLogFull);
    {
        LogCapture log;
        ReportLogMessage(MakeRecord("bad", kLogModeError, 3));
        EXPECT_EQ(log.Text(), "bad\nStacktrace is not supported on this platform.\n");
    }
    {
        LogCapture log;
        ReportLogMessage(MakeRecord("bad", kLogModeError | kLogModeNoStackTrace, 3));
        EXPECT_EQ(log.Text(), "bad\n");
    }
}

namespace
{
std::vector<std::string> s_Seen;

// Flattens one callback call into a single string so that a test can compare whole calls. Both
// trace pointers must be non-null here: they default to null in a record, and appending a null
// pointer to a std::string is undefined.
void RecordStackTraces(const LogMessageRecord& record, int type, bool onMainThread)
{
    s_Seen.push_back(std::string(record.message) + "|" + record.strippedStackTrace + "|" + record.stackTrace + "|" +
                     std::to_string(type) + "|" + (onMainThread ? "main" : "other"));
}
} // namespace

namespace
{
// The first counter is the number of callbacks running now, the second the highest number seen.
// They are atomic because the callback can run on either reporting thread.
std::atomic<int> s_CallbacksInside{0};
std::atomic<int> s_MostCallbacksInside{0};

// Stays inside long enough for a second thread's report to arrive while it runs.
void CountCallbacksInside(const LogMessageRecord&, int, bool)
{
    const int inside = ++s_CallbacksInside;
    int most = s_MostCallbacksInside.load();
    // Raises the maximum without a lock. A failed exchange reloads `most`, so the loop ends either
    // when this thread has stored its count or when another thread has stored one at least as
    // high.
    while (inside > most && !s_MostCallbacksInside.compare_exchange_weak(most, inside))
    {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --s_CallbacksInside;
}
} // namespace

TEST_F(LogAssertTest, ReportsFromSeveralThreadsReachTheCallbacksOneAtATime)
{
    s_MostCallbacksInside = 0;
    EngineCallbacks::Get().logMessage.Register(CountCallbacksInside);
    {
        LogCapture log;
        auto report = []
        {
            for (int i = 0; i < 20; ++i)
                ReportLogMessage(MakeRecord("from a thread", kLogModeLog, 1));
        };
        std::thread first(report);
        std::thread second(report);
        // Both threads are joined before the capture ends and before the callback is unregistered,
        // so no report can arrive after either is gone.
        first.join();
        second.join();
    }
    EngineCallbacks::Get().logMessage.Unregister(CountCallbacksInside);
    // A maximum of 1 over 40 reports means that no two callbacks overlapped. An overlap would have
    // raised it to 2.
    EXPECT_EQ(s_MostCallbacksInside.load(), 1);
}

TEST_F(LogAssertTest, LogCallbacksReceiveTheRecordWithItsStackTraces)
{
    SetStackTraceLogTypeFor(kLogTypeError, kStackTraceLogFull);
    s_Seen.clear();
    EngineCallbacks::Get().logMessage.Register(RecordStackTraces);
    {
        LogCapture log;
        ReportLogMessage(MakeRecord("bad", kLogModeError, 3));
        LogMessageRecord silent = MakeRecord("quiet", kLogModeLog, 1);
        // With notify off the record must not reach the callbacks, which is why the expected list
        // below has one entry although two records are reported.
        silent.notify = false;
        ReportLogMessage(silent);
    }
    EngineCallbacks::Get().logMessage.Unregister(RecordStackTraces);
    const std::string notice = "Stacktrace is not supported on this platform.";
    // The 0 is kLogTypeError. In full mode the stripped and the complete trace carry the same
    // notice text.
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"bad|" + notice + "|" + notice + "|0|main"}));
}

namespace
{
// Reports again from inside a log callback, one level deeper for each message. The chain ends by
// itself at "deeper", which matches neither branch.
void ReportNested(const LogMessageRecord& record, int, bool)
{
    if (std::string(record.message) == "outer")
        KORVA_LOG("nested");
    else if (std::string(record.message) == "nested")
        KORVA_LOG("deeper");
}
} // namespace

TEST_F(LogAssertTest, OneNestedReportIsPrintedAndDeeperOnesAreDropped)
{
    EngineCallbacks::Get().logMessage.Register(ReportNested);
    LogCapture log;
    KORVA_LOG("outer");
    EngineCallbacks::Get().logMessage.Unregister(ReportNested);
    // "nested" comes before "outer" because callbacks run before their own record is printed.
    // "deeper" is missing since it was reported from within the nested report.
    EXPECT_EQ(log.Text(), "nested\nouter\n");
    log.Clear();
    // A further report must print normally, which shows that the nesting state was unwound after
    // the dropped message.
    KORVA_LOG("after");
    EXPECT_EQ(log.Text(), "after\n");
}

namespace
{
bool s_HookAnswer = true;
std::vector<int> s_HookLevels;

bool RecordingHook(int level, const char*, va_list)
{
    s_HookLevels.push_back(level);
    return s_HookAnswer;
}
} // namespace

TEST_F(LogAssertTest, ConsoleHookDecidesWhetherTextIsPrinted)
{
    s_HookLevels.clear();
    SetLogMessageCallback(RecordingHook);
    testing::internal::CaptureStdout();
    // False consumes the text. The hook still records the level of the swallowed call, so four
    // calls give four levels.
    s_HookAnswer = false;
    PrintConsole("swallowed %d\n", 1);
    s_HookAnswer = true;
    PrintConsole("printed %d\n", 2);
    KORVA_WARNING("warned");
    KORVA_ERROR("failed");
    const std::string out = testing::internal::GetCapturedStdout();
    SetLogMessageCallback(nullptr);
    EXPECT_EQ(out.find("swallowed"), std::string::npos);
    EXPECT_NE(out.find("printed 2\n"), std::string::npos);
    EXPECT_EQ(s_HookLevels, (std::vector<int>{kConsoleLevelPlain, kConsoleLevelPlain, kConsoleLevelWarning, kConsoleLevelError}));
}

TEST_F(LogAssertTest, PrintConsoleLinesCutsLongLinesAndSkipsBreaks)
{
    LogCapture log;
    // The leading breaks vanish, the 13 letters are cut into 10 and 3, the run of breaks in the
    // middle counts as one, and the last line gets a line break it did not have.
    PrintConsoleLines("\r\n\nabcdefghijklm\n\n\r\nxy", 10);
    EXPECT_EQ(log.Text(), "abcdefghij\nklm\nxy\n");
    log.Clear();
    const std::string longLine(1500, 'z');
    PrintConsoleLines(longLine.c_str());
    // The default limit of 1023 splits 1500 characters into 1023 and 477.
    EXPECT_EQ(log.Text(), std::string(1023, 'z') + "\n" + std::string(477, 'z') + "\n");
}

TEST_F(LogAssertTest, ForcedModesSurviveGlobalChanges)
{
    ForceStackTraceLogType(kLogTypeWarning, kStackTraceLogFull);
    SetStackTraceLogType(kStackTraceLogNone);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeWarning), kStackTraceLogFull);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceLogNone);
    ForceStackTraceLogType(kLogTypeWarning, -1);
    // Lifting the force does not bring back the None set globally meanwhile: the warning type
    // stays at Full until it is set again.
    EXPECT_EQ(GetStackTraceLogType(kLogTypeWarning), kStackTraceLogFull);
    SetStackTraceLogTypeFor(kLogTypeWarning, kStackTraceLogScriptOnly);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeWarning), kStackTraceLogScriptOnly);

    // With no stack-trace mode an error prints its message alone.
    LogCapture log;
    KORVA_ERROR("bare");
    EXPECT_EQ(log.Text(), "bare\n");
}

namespace
{
void ProvideScriptTrace(const core::string& message, core::string& stripped, core::string& trace, int errorNumber,
                        core::string& file, int& line, int, int)
{
    stripped.assign("at Script.Run()");
    trace = core::string("trace of ") + message + core::FormatString(" (%d)", errorNumber);
    file.assign("Assets/Script.cs");
    line = 77;
}
} // namespace

TEST_F(LogAssertTest, ScriptOnlyModeAsksTheProviderForTheTraceAndFile)
{
    SetScriptStackTraceCallback(ProvideScriptTrace);
    LogCapture log;
    // No mode is set first, so the test relies on errors starting in ScriptOnly mode, the mode in
    // which the provider is asked.
    ReportLogMessage(MakeRecord("thrown", kLogModeError, 3, 2));
    EXPECT_EQ(log.Text(), "thrown\ntrace of thrown (2) \n(Error: 2 Filename: Assets/Script.cs Line: 77)\n\n");
}

namespace
{
struct LogAssertTestFailure
{
    int calls = 0;
    int line = 0;
    // Held as a std::string, so the text outlives the handler call that passed the pointer.
    std::string message;
};
LogAssertTestFailure s_LogAssertTestFailure;

void LogAssertTestRecordFailure(const char*, int line, const char* message)
{
    ++s_LogAssertTestFailure.calls;
    s_LogAssertTestFailure.line = line;
    s_LogAssertTestFailure.message = message;
}
} // namespace

#ifndef NDEBUG
TEST_F(LogAssertTest, FailedAssertIsLoggedThenHandedToTheFailureHandler)
{
    s_LogAssertTestFailure = {};
    const AssertFailureHandler previous = SetAssertFailureHandler(&LogAssertTestRecordFailure);
    LogCapture capture;
    // The assert must stay on the very next line, or the expected line number no longer matches.
    const int line = __LINE__ + 1;
    KORVA_ASSERT(1 + 1 == 3, "broken invariant %d", 7);
    KORVA_ASSERT(1 + 1 == 2, "holds");
    // The previous handler returns before the expectations run, so an assert that fails later is
    // treated as usual again.
    SetAssertFailureHandler(previous);

    EXPECT_EQ(s_LogAssertTestFailure.calls, 1);
    EXPECT_EQ(s_LogAssertTestFailure.line, line);
    EXPECT_EQ(s_LogAssertTestFailure.message, "broken invariant 7");
    EXPECT_TRUE(capture.Contains("broken invariant 7"));
    EXPECT_FALSE(capture.Contains("holds"));
}

TEST_F(LogAssertTest, TheTestMainFailsTheTestThatReachesAFailedAssert)
{
    LogCapture capture;
    // The expected failure comes from the handler the test main installs. The macro intercepts it,
    // so this test passes when that failure is raised and fails when it is not.
    EXPECT_NONFATAL_FAILURE(KORVA_ASSERT(false, "invariant %s", "broken"), "Assertion failed: invariant broken");
}

TEST_F(LogAssertTest, OutsideTestsADebugAssertStopsTheProcessNamingItsPlace)
{
    // What a debug build does without the test main's handler; the death test runs it in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler is replaced inside the statement, which runs in the child process, so the parent
    // keeps its own. The pattern escapes the parentheses and accepts any line number.
    EXPECT_DEATH(
        {
            SetAssertFailureHandler(&StopOnAssertFailure);
            KORVA_ASSERT(2 + 2 == 5, "invariant %s", "broken");
        },
        "Fatal error: Assertion failed: invariant broken \\(.*LogAssertTests.cpp:[0-9]+\\)");
}
#endif
