// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The central log: classification by mode bits, stack traces by log type, log callbacks, console output.
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Turns reports into log callbacks and console text. The formatting entry points fill a fixed
// buffer and pass a record to ReportLogMessage, which adds the stack trace configured for the log
// type unless the mode forbids it; FormatAndOutput then calls the callbacks and prints through the
// console hook. The mode bits select the log type, the console level and the layout. Settings are
// atomics, callbacks run under one lock, and a per-thread depth limits reports made from within
// reports. Fatal errors bypass all of this, write to stderr and trap.
constexpr int kFormatBufferSize = 10240;
constexpr int kDefaultMaxLineLength = 1023;
constexpr const char* kStackTraceNotSupported = "Stacktrace is not supported on this platform.";

// Indexed by LogType, so the order must follow the enum; the assertion below catches only a
// difference in count.
constexpr const char* kLogTypeNames[] = {"Error", "Assert", "Warning", "Log", "Exception", "Debug"};
static_assert(std::size(kLogTypeNames) == kLogTypeCount);

// The hook, provider and settings are set during start-up and read by any thread without a lock.
std::atomic<LogMessageCallback> s_ConsoleHook{nullptr};
std::atomic<ScriptStackTraceCallback> s_ScriptStackTraceProvider{nullptr};

constexpr int kNotForced = -1;
// The mode that reports actually read, in LogType order; plain log messages are the one type that
// starts without a stack trace. Forced modes are kept in a separate array so that later calls to
// the setters cannot override them.
std::atomic<int> s_EffectiveStackTraceMode[kLogTypeCount] = {
    kStackTraceLogScriptOnly, kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
    kStackTraceLogNone,       kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
};
std::atomic<int> s_ForcedStackTraceMode[kLogTypeCount] = {kNotForced, kNotForced, kNotForced, kNotForced, kNotForced, kNotForced};

// Any thread logs (jobs, web request workers): the callback list is walked by one thread at a time, and a callback
// that logs from inside (one level of nesting) takes the lock again on its own thread.
std::recursive_mutex s_LogCallbackMutex;

// Reports made while a report of the same thread is being output (from a log callback) nest; one
// level of nesting is printed, anything deeper is dropped.
thread_local int t_ReportDepth = 0;

void VPrintConsoleAtLevel(int level, const char* format, va_list args)
{
    LogMessageCallback hook = s_ConsoleHook.load(std::memory_order_acquire);
    if (hook != nullptr)
    {
        va_list hookArgs;
        // The hook may consume its argument list, and a consumed va_list cannot be read again, so
        // it gets a copy and args stays intact for vfprintf.
        va_copy(hookArgs, args);
        const bool print = hook(level, format, hookArgs);
        va_end(hookArgs);
        // A hook that returns false has taken over the message, and nothing goes to stdout.
        if (!print)
            return;
    }
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
}

// The first match wins, so a mode that carries both a log bit and an assert bit prints at log
// level. A mode that matches none of the masks counts as an error: 0x460100, used for compiled-job
// aborts, ends there.
int ConsoleLevelOf(int mode)
{
    if (mode & 0x404)
        return kConsoleLevelLog;
    if (mode & 0x280)
        return kConsoleLevelWarning;
    if (mode & 0x200002)
        return kConsoleLevelAssert;
    return kConsoleLevelError;
}

int EffectiveMode(LogType type)
{
    return s_EffectiveStackTraceMode[type].load(std::memory_order_relaxed);
}

void FormatAndOutput(const LogMessageRecord& record)
{
    const LogType type = GetLogTypeFromMode(record.mode);
    // The depth is 0 for an ordinary report and 1 for one made from a callback. At 2 the function
    // returns before the increment, so the count stays balanced.
    if (t_ReportDepth > 1)
        return;
    ++t_ReportDepth;

    if (record.notify)
    {
        // Held only while the callbacks run; the printing below happens outside the lock.
        std::lock_guard<std::recursive_mutex> lock(s_LogCallbackMutex);
        EngineCallbacks::Get().logMessage.Invoke(record, type, Thread::CurrentThreadIsMainThread());
    }

    core::string text(kMemTempAlloc);
    text.assign_external(record.message);
    if (record.stackTrace != nullptr)
    {
        text.append("\n");
        text.append(record.stackTrace);
    }

    const int level = ConsoleLevelOf(record.mode);
    // With the default settings a plain log message without the file or warning bits is not
    // located and prints its text alone, while an error is located because its type has a stack
    // trace mode.
    const bool located = EffectiveMode(type) != kStackTraceLogNone || (record.mode & (kLogModeFileLine | kLogModeWarning)) != 0;
    if (located && (record.file == nullptr || record.file[0] == '\0'))
    {
        // The engine's own reports name no source file: a location of a line number alone says nothing, so the
        // part is left out (an error number stays). The stack trace, when there is one, follows on its own lines.
        core::string plain(kMemTempAlloc);
        plain.assign_external(record.message != nullptr ? record.message : "");
        if (record.stackTrace != nullptr && record.stackTrace[0] != '\0')
        {
            plain.append("\n");
            plain.append(record.stackTrace);
        }
        if (record.errorNumber != 0)
            PrintConsoleAtLevel(level, "%s (Error: %i)\n", plain.c_str(), record.errorNumber);
        else
            PrintConsoleAtLevel(level, "%s\n", plain.c_str());
    }
    else if (located)
    {
        char errorText[32] = "";
        if (record.errorNumber != 0)
            std::snprintf(errorText, sizeof(errorText), "Error: %i ", record.errorNumber);
        const bool lineBreak = record.stackTrace != nullptr || text.find('\n') != core::string::npos;
        PrintConsoleAtLevel(level, "%s %s(%sFilename: %s Line: %i)%s", text.c_str(), lineBreak ? "\n" : "", errorText,
                            record.file != nullptr ? record.file : "", record.line, lineBreak ? "\n\n" : "\n");
    }
    else
    {
        PrintConsoleAtLevel(level, "%s\n", record.message != nullptr ? record.message : "");
    }
    --t_ReportDepth;
}
} // namespace

// The order of the tests matters because modes combine bits: 0x460100 holds 0x20000 and also
// 0x100, which is in the error mask, and it is an exception only because that test comes first. A
// mode that matches nothing is a plain log message.
LogType GetLogTypeFromMode(int mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x2951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

const char* GetLogTypeName(int type)
{
    // A number outside the enum gives an empty string, not null, so the result can be printed
    // directly.
    return type >= 0 && type < kLogTypeCount ? kLogTypeNames[type] : "";
}

void PrintConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintConsoleAtLevel(kConsoleLevelPlain, format, args);
    va_end(args);
}

void PrintConsoleAtLevel(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintConsoleAtLevel(level, format, args);
    va_end(args);
}

void SetLogMessageCallback(LogMessageCallback hook)
{
    s_ConsoleHook.store(hook, std::memory_order_release);
}

// Prints the text in pieces of at most maxLineLength characters, or 1023 if that is zero or
// negative. Runs of line breaks count as one, so empty lines disappear: "ab", two breaks and
// "cdef" with a maximum of 3 print as "ab", "cde" and "f".
void PrintConsoleLines(const char* text, int maxLineLength)
{
    const size_t maxLength = static_cast<size_t>(maxLineLength > 0 ? maxLineLength : kDefaultMaxLineLength);
    auto isLineBreak = [](char c) { return c == '\n' || c == '\r'; };
    while (isLineBreak(*text))
        ++text;
    core::string line(kMemTempAlloc);
    while (*text != 0)
    {
        size_t length = 0;
        while (text[length] != 0 && !isLineBreak(text[length]) && length < maxLength)
            ++length;
        line.assign(text, length);
        // The text goes through "%s" so that a percent sign in it is not read as a format.
        PrintConsole("%s\n", line.c_str());
        text += length;
        while (isLineBreak(*text))
            ++text;
    }
}

void SetScriptStackTraceCallback(ScriptStackTraceCallback provider)
{
    s_ScriptStackTraceProvider.store(provider, std::memory_order_release);
}

void SetStackTraceLogType(StackTraceLogType mode)
{
    for (int type = 0; type < kLogTypeCount; ++type)
        SetStackTraceLogTypeFor(static_cast<LogType>(type), mode);
}

void SetStackTraceLogTypeFor(LogType type, StackTraceLogType mode)
{
    const int forced = s_ForcedStackTraceMode[type].load(std::memory_order_relaxed);
    // A forced mode wins over the requested one, which is then not remembered.
    s_EffectiveStackTraceMode[type].store(forced != kNotForced ? forced : mode, std::memory_order_relaxed);
}

// A mode other than -1 takes effect at once and holds against the setters. -1 lifts the force but
// leaves the effective mode as it is until the next setter call.
void ForceStackTraceLogType(LogType type, int mode)
{
    s_ForcedStackTraceMode[type].store(mode, std::memory_order_relaxed);
    if (mode != kNotForced)
        s_EffectiveStackTraceMode[type].store(mode, std::memory_order_relaxed);
}

StackTraceLogType GetStackTraceLogType(LogType type)
{
    return static_cast<StackTraceLogType>(EffectiveMode(type));
}

void ReportLogMessage(const LogMessageRecord& record)
{
    // Such a record is output with the stack trace fields its caller filled in; no provider is
    // asked.
    if (record.mode & kLogModeRecordAsIs)
    {
        FormatAndOutput(record);
        return;
    }

    // The caller's record is const, so the traces go into a copy. It points into the local strings
    // below, which must live until FormatAndOutput returns; a callback that wants the text later
    // has to copy it.
    LogMessageRecord copy = record;
    core::string strippedStackTrace(kMemTempAlloc);
    core::string stackTrace(kMemTempAlloc);
    core::string file(kMemTempAlloc);
    if ((record.mode & kLogModeNoStackTrace) == 0)
    {
        switch (EffectiveMode(GetLogTypeFromMode(record.mode)))
        {
        case kStackTraceLogFull:
            strippedStackTrace.assign_external(kStackTraceNotSupported);
            stackTrace.assign_external(kStackTraceNotSupported);
            break;
        case kStackTraceLogScriptOnly:
            if (ScriptStackTraceCallback provider = s_ScriptStackTraceProvider.load(std::memory_order_acquire))
            {
                const core::string message(record.message != nullptr ? record.message : "", kMemTempAlloc);
                file.assign(record.file != nullptr ? record.file : "");
                provider(message, strippedStackTrace, stackTrace, record.errorNumber, file, copy.line, record.mode,
                         record.instanceID);
                // Taken after the provider has run, so it points at what the string holds then.
                // Without a provider the file stays as reported and the traces stay empty.
                copy.file = file.c_str();
            }
            break;
        default:
            break;
        }
    }
    copy.strippedStackTrace = strippedStackTrace.c_str();
    // From here on the stack trace is never null but may be empty, which is why the output code
    // also looks at its first character.
    copy.stackTrace = stackTrace.c_str();
    FormatAndOutput(copy);
}

void ReportFormattedLogMessage(int mode, int instanceID, int errorNumber, int line, const char* format, ...)
{
    char message[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 10239 characters plus the terminator.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    LogMessageRecord record;
    record.message = message;
    record.errorNumber = errorNumber;
    record.line = line;
    record.mode = mode;
    record.instanceID = instanceID;
    ReportLogMessage(record);
}

// The default handler of debug builds. It does not return, because ReportFatalError ends in a
// trap.
void StopOnAssertFailure(const char* file, int line, const char* message)
{
    ReportFatalError(file, line, "Assertion failed: %s", message);
}

namespace
{
// Debug builds stop at a failed assert; release builds, which compile KORVA_ASSERT out, only log a failure reported
// to them directly.
#ifndef NDEBUG
std::atomic<AssertFailureHandler> s_AssertFailureHandler{&StopOnAssertFailure};
#else
std::atomic<AssertFailureHandler> s_AssertFailureHandler{nullptr};
#endif
} // namespace

void ReportAssertFailure(const char* file, int line, const char* format, ...)
{
    char message[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // The message is already formatted, so it is passed as an argument; used as the format, any
    // percent sign in it would be expanded a second time.
    ReportFormattedLogMessage(kLogModeAssert, 0, 0, line, "%s", message);
    // Called after the report, since a handler may not return. The pointer is loaded once, so a
    // concurrent change cannot make it null between the test and the call.
    if (AssertFailureHandler handler = s_AssertFailureHandler.load(std::memory_order_acquire))
        handler(file, line, message);
}

// Returns the previous handler so that a caller can put it back; null means that failures are
// logged and execution goes on.
AssertFailureHandler SetAssertFailureHandler(AssertFailureHandler handler)
{
    return s_AssertFailureHandler.exchange(handler, std::memory_order_acq_rel);
}

void ReportFatalError(const char* file, int line, const char* format, ...)
{
    char message[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // Written straight to stderr, without the hook, the callbacks or their lock, so a failure
    // inside the logging code can still be reported.
    std::fprintf(stderr, "Fatal error: %s (%s:%d)\n", message, file, line);
    std::fflush(stderr);
    // Stops the process on the spot: no destructors or exit handlers run, hence the flush just
    // before.
    __builtin_trap();
}
