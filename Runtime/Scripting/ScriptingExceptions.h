// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Managed exceptions the engine creates and raises into calling script code, and the logging of managed
// exceptions that reach the engine, with managed stack traces from KorvaEngine.StackTraceUtility.
//
// Raising is the one place the engine throws: the runtime unwinds into the managed caller. Bindings keep their
// temporaries in RAII objects (engine strings, arrays, argument records), so those are released as the raise
// leaves them. Created exceptions are managed objects: keep them on the stack until raised.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/ScriptingTypes.h"

// Messages formatted from printf-style formats are cut to this buffer.
inline constexpr size_t kScriptingExceptionMessageBufferSize = 5120;

// What the log shows of a managed exception.
struct ScriptingExceptionInfo
{
    core::string message{kMemString};
    core::string strippedStackTrace{kMemString};
    core::string stackTrace{kMemString};
    int32_t errorNumber = 0;
    core::string file{kMemString};
    int32_t line = -1;
};

// Creating; nothing is raised. Attached threads.
/// An exception of a base library class (namespace, name) with the formatted message; null when the class is
/// missing (logged).
ScriptingExceptionPtr CreateScriptingException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
ScriptingExceptionPtr CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// System.NullReferenceException with an empty message.
ScriptingExceptionPtr CreateNullReferenceException();
/// System.ArgumentNullException naming the parameter.
ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);
/// KorvaEngine.KorvaException from the loaded "KorvaEngine.CoreModule.dll". Without that assembly it logs an
/// error and gives a System.Exception with the same message instead.
ScriptingExceptionPtr CreateKorvaException(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Raising; none of these returns. Raising null raises a NullReferenceException.
[[noreturn]] void ScriptingRaiseException(ScriptingExceptionPtr exception);
[[noreturn]] void RaiseScriptingException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceException();
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseKorvaException(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logging. Threads attached to the runtime.
/// Fills the info from the managed StackTraceUtility (message, stack trace and its stripped form); file
/// "currently not available on velmir", line -1. When the extraction itself raises, logs an error naming the
/// second exception's class and leaves the texts empty.
void ExtractScriptingExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo* info);
/// One log entry of the exception type (mode 0x420100) with the info, the optional prefix before the message
/// and the context object's instance ID.
void LogScriptingException(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix, bool notifyLogCallbacks);
/// The managed post-processing of a stack trace into `out`; without the managed method `out` is unchanged, and
/// when it raises a console line says so and `out` is unchanged.
void PostprocessScriptingStackTrace(const core::string& stackTrace, core::string& out);
/// The central log's script stack-trace provider (SetScriptStackTraceCallback): fills the managed stack trace of
/// a log message on threads attached to the runtime, unless the mode asks for none (0x40000). With mode bit
/// 0x4000 the trace is bare, otherwise followed by the file and line in brackets.
void ScriptingLogStackTraceProvider(const core::string& message, core::string& strippedStackTrace, core::string& stackTrace,
                                    int errorNumber, core::string& file, int& line, int mode, int instanceID);
