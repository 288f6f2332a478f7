// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Minimal console printer; the full central log (stack-trace modes, callbacks, nesting guard) replaces it.
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int kFormatBufferSize = 10240;
LogMessageCallback s_ConsoleHook = nullptr;

void VPrintConsoleAtLevel(int level, const char* format, va_list args)
{
    if (s_ConsoleHook != nullptr)
    {
        va_list hookArgs;
        va_copy(hookArgs, args);
        bool print = s_ConsoleHook(level, format, hookArgs);
        va_end(hookArgs);
        if (!print)
            return;
    }
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
}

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
    s_ConsoleHook = hook;
}

void ReportLogMessage(const LogMessageRecord& record)
{
    int level = ConsoleLevelOf(record.mode);
    if (level == kConsoleLevelLog)
        PrintConsoleAtLevel(level, "%s\n", record.message);
    else
        PrintConsoleAtLevel(level, "%s \n(Filename: %s Line: %i)\n\n", record.message, record.file, record.line);
}

void ReportFormattedLogMessage(int mode, int instanceID, int errorNumber, int line, const char* format, ...)
{
    char message[kFormatBufferSize];
    va_list args;
    va_start(args, format);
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

void ReportFatalError(const char* file, int line, const char* format, ...)
{
    char message[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    std::fprintf(stderr, "Fatal error: %s (%s:%d)\n", message, file, line);
    std::fflush(stderr);
    __builtin_trap();
}
