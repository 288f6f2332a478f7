// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The central log entry point, the console printers, and the report macros the engine uses.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Runtime/Utilities/StringFwd.h"

// Filled on the caller's stack and handed to ReportLogMessage.
struct LogMessageRecord
{
    const char* message = "";
    const char* strippedStackTrace = nullptr;
    const char* stackTrace = nullptr;
    int errorNumber = 0;
    const char* file = "";
    int line = 0;
    int mode = 0;
    int instanceID = 0;
    int64_t identifier = 0;
    bool notify = true;
};

// Mode bits of a record. The log type is derived from them in this order of precedence:
// 0x20000 Exception, any of 0x2951 Error, any of 0x200002 Assert, any of 0x1280 Warning, else Log.
enum LogMode : int
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFileLine = 0x100, // always print the file-and-line form
    kLogModeWarning = 0x200,
    kLogModeOutOfMemory = 0x8011,
    kLogModeException = 0x20000,
    kLogModeNoStackTrace = 0x40000,
    kLogModeRecordAsIs = 0x400000, // skip all stack-trace processing
};

enum LogType : int
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeDebug = 5, // has a stack-trace setting but is never derived from mode bits
    kLogTypeCount = 6,
};

enum StackTraceLogType : int
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

// Console levels of the printers.
enum ConsoleLevel : int
{
    kConsoleLevelError = 0,
    kConsoleLevelAssert = 1,
    kConsoleLevelWarning = 2,
    kConsoleLevelLog = 3,
    kConsoleLevelPlain = 5,
};

/// Console hook: answers false to consume the text, true to let it be written. Main thread installs it.
using LogMessageCallback = bool (*)(int level, const char* format, va_list args);

/// Fills the stack traces of a record in ScriptOnly mode; may replace the file and line.
using ScriptStackTraceCallback = void (*)(const core::string& message, core::string& strippedStackTrace, core::string& stackTrace,
                                          int errorNumber, core::string& file, int& line, int mode, int instanceID);

/// Classifies, formats and prints one record; never fails towards the caller; any thread.
void ReportLogMessage(const LogMessageRecord& record);
/// printf-style plain console text (level 5); any thread.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// printf-style console text at a console level; any thread.
void PrintConsoleAtLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Installs the console hook (null removes it); main thread, during start-up.
void SetLogMessageCallback(LogMessageCallback hook);
/// Prints `text` line by line (level 5), cutting lines longer than `maxLineLength` (-1 means 1023) and
/// skipping leading and repeated line breaks; any thread.
void PrintConsoleLines(const char* text, int maxLineLength = -1);

/// The log type a record with these mode bits has.
LogType GetLogTypeFromMode(int mode);
/// "Error", "Assert", "Warning", "Log", "Exception", "Debug"; empty for other values.
const char* GetLogTypeName(int type);

/// Installs the provider of script stack traces (null removes it); main thread, during start-up.
void SetScriptStackTraceCallback(ScriptStackTraceCallback provider);
/// Sets the stack-trace mode of every log type whose mode is not forced.
void SetStackTraceLogType(StackTraceLogType mode);
/// Sets the stack-trace mode of one log type unless its mode is forced.
void SetStackTraceLogTypeFor(LogType type, StackTraceLogType mode);
/// Forces the stack-trace mode of one log type; -1 lifts the force and keeps the current mode.
void ForceStackTraceLogType(LogType type, int mode);
/// The effective stack-trace mode of a log type.
StackTraceLogType GetStackTraceLogType(LogType type);

/// Formats the message (cut at 10239 characters) and reports it with an empty file name; any thread.
void ReportFormattedLogMessage(int mode, int instanceID, int errorNumber, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

/// Prints the message and stops the process; never returns.
[[noreturn]] void ReportFatalError(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

#define KORVA_LOG_MESSAGE(mode, instanceID, ...) ReportFormattedLogMessage((mode), (instanceID), 0, __LINE__, __VA_ARGS__)
#define KORVA_ERROR(...) KORVA_LOG_MESSAGE(kLogModeError, 0, __VA_ARGS__)
#define KORVA_ERROR_OBJECT(instanceID, ...) KORVA_LOG_MESSAGE(kLogModeError, (instanceID), __VA_ARGS__)
#define KORVA_WARNING(...) KORVA_LOG_MESSAGE(kLogModeWarning, 0, __VA_ARGS__)
#define KORVA_WARNING_OBJECT(instanceID, ...) KORVA_LOG_MESSAGE(kLogModeWarning, (instanceID), __VA_ARGS__)
#define KORVA_LOG(...) KORVA_LOG_MESSAGE(kLogModeLog, 0, __VA_ARGS__)

// Bad outside data: log an error naming the input and return; on in every build.
#define KORVA_FAIL_COND_V(condition, value, ...)                                                                                 \
    do                                                                                                                           \
    {                                                                                                                            \
        if (condition)                                                                                                           \
        {                                                                                                                        \
            KORVA_ERROR(__VA_ARGS__);                                                                                            \
            return value;                                                                                                        \
        }                                                                                                                        \
    } while (false)
#define KORVA_FAIL_COND(condition, ...) KORVA_FAIL_COND_V(condition, , __VA_ARGS__)

// Unrecoverable: fatal log then trap.
#define KORVA_FATAL(...) ReportFatalError(__FILE__, __LINE__, __VA_ARGS__)

/// Reports a failed debug assert: logs the message as an assert, then calls the installed failure handler.
void ReportAssertFailure(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
/// Called after a failed debug assert was logged, with the formatted message; any thread.
using AssertFailureHandler = void (*)(const char* file, int line, const char* message);
/// The handler debug builds start with: prints the message with its file and line and stops the process, so that a
/// broken invariant stops the program where it broke instead of corrupting what follows. Never returns; any thread.
[[noreturn]] void StopOnAssertFailure(const char* file, int line, const char* message);
/// Installs the failure handler (null: log and go on) and returns the one it replaces. Debug builds start with
/// StopOnAssertFailure, release builds with null; the test main installs one that fails the running test, so that a broken
/// invariant fails the tests that reach it. Main thread, before other threads run.
AssertFailureHandler SetAssertFailureHandler(AssertFailureHandler handler);

// Broken invariant: debug-only assert with a message. KORVA_VERIFY keeps the expression in release.
#ifndef NDEBUG
#define KORVA_ASSERT(condition, ...)                                                                                             \
    do                                                                                                                           \
    {                                                                                                                            \
        if (!(condition))                                                                                                        \
            ReportAssertFailure(__FILE__, __LINE__, __VA_ARGS__);                                                                \
    } while (false)
#define KORVA_VERIFY(condition, ...) KORVA_ASSERT(condition, __VA_ARGS__)
#else
#define KORVA_ASSERT(condition, ...)                                                                                             \
    do                                                                                                                           \
    {                                                                                                                            \
    } while (false)
#define KORVA_VERIFY(condition, ...) ((void)(condition))
#endif
