// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Exceptions that escape to the application loop, as the platform reports them: a record with the exception's
// name, reason and the call stack where the loop caught it, handed to the one installed uncaught-exception handler
// before the process stops. Main thread.
#pragma once

#include <string>
#include <vector>

struct ShellUncaughtException
{
    std::string name;   // the exception's type
    std::string reason; // what it says
    std::vector<std::string> callStack;
};

using ShellUncaughtExceptionHandler = void (*)(const ShellUncaughtException& exception);

/// The installed handler; null when none is.
ShellUncaughtExceptionHandler GetShellUncaughtExceptionHandler();
/// Installs `handler` (null: none), replacing the one installed before.
void SetShellUncaughtExceptionHandler(ShellUncaughtExceptionHandler handler);
/// Within a catch block: the caught exception's type name (demangled) and message ("unknown" for a type the
/// loop cannot read), with the call stack of the catch site.
ShellUncaughtException DescribeCurrentException();
/// The end of a process whose exception escaped: hands it to the installed handler, then aborts.
[[noreturn]] void StopWithUncaughtException(const ShellUncaughtException& exception);
