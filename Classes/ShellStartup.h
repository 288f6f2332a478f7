// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shell's set-up before the application loop: the logger of exceptions that escape to the loop, system version
// flags, the feature switches, whether a debugger traces the process, and the broken-pipe signal ignored so that a
// write to a socket the peer closed reports an error to the caller instead of ending the process. Main thread, once,
// before other threads start.
#pragma once

#include <cstdarg>

/// The device's system version the headless shell reports when no device profile names one.
inline constexpr char kShellDefaultSystemVersion[] = "11.0";

struct ShellUncaughtException;

/// Installs the uncaught-exception logger, sets the version flags from `systemVersion`, clears the feature
/// switches, records whether a debugger is attached (a status file that cannot be read stops the process with
/// "junk == 0"), sends the engine log to the system log too unless a debugger is attached (LogToSystemConsole) and
/// ignores SIGPIPE.
void InitShell(const char* systemVersion, const char* statusPath = "/proc/self/status");
/// The engine log callback: the text goes to the system log (ShellSystemLog) as well; true, so that the engine still
/// writes it to its own output. `logType` is not used.
bool LogToSystemConsole(int logType, const char* format, va_list args);
/// Logs "-> registered managed modules ADDRESS" through the system log, ADDRESS being a fixed marker's.
void LogRegisteredManagedModules();
/// Whether InitShell found a tracer attached.
bool IsDebuggerAttachedToConsole();
/// Keeps the handler installed so far and installs LogUncaughtException.
void InstallUncaughtExceptionLogger();
/// Writes "Uncaught exception: NAME: REASON" and the call stack, one frame a line, to standard error, then runs the
/// handler installed before the logger when there was one.
void LogUncaughtException(const ShellUncaughtException& exception);
