// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellExceptions.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace
{
// Turns an exception caught at the application loop into a text record and ends the process with
// it. DescribeCurrentException fills the record from the exception being handled, and
// StopWithUncaughtException passes it to the single stored handler before aborting.
ShellUncaughtExceptionHandler s_ShellUncaughtExceptionHandler = nullptr;

std::string ShellExceptionTypeName(const std::type_info& type)
{
    int status = 0;
    // The result is a malloc'd buffer owned here, or null on failure, when the mangled name is
    // used instead; free accepts null.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return name;
}
} // namespace

ShellUncaughtExceptionHandler GetShellUncaughtExceptionHandler()
{
    return s_ShellUncaughtExceptionHandler;
}

void SetShellUncaughtExceptionHandler(ShellUncaughtExceptionHandler handler)
{
    s_ShellUncaughtExceptionHandler = handler;
}

ShellUncaughtException DescribeCurrentException()
{
    ShellUncaughtException described;
    described.name = "unknown";
    try
    {
        // Rethrows the exception being handled so the clauses below can sort it by type; with none
        // active, this would call std::terminate.
        throw;
    }
    catch (const std::exception& exception)
    {
        described.name = ShellExceptionTypeName(typeid(exception));
        described.reason = exception.what();
    }
    catch (...)
    {
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            described.name = ShellExceptionTypeName(*type);
    }
    void* frames[64];
    const int count = backtrace(frames, 64);
    if (char** symbols = backtrace_symbols(frames, count))
    {
        for (int i = 0; i < count; ++i)
            described.callStack.emplace_back(symbols[i]);
        // The array and its strings are one allocation, so a single free releases them once the
        // text is copied.
        std::free(symbols);
    }
    return described;
}

void StopWithUncaughtException(const ShellUncaughtException& exception)
{
    if (s_ShellUncaughtExceptionHandler != nullptr)
        s_ShellUncaughtExceptionHandler(exception);
    // Reached even when the handler returns, which keeps the noreturn promise.
    std::abort();
}
