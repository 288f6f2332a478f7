// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstdarg>
#include <cstdio>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Creates managed exceptions, raises them into script code and turns those that reach the engine
// into log entries. The Create and Raise functions build the exception object the same way and
// differ at the end: Create returns it, Raise hands it to ScriptingRaiseException and does not
// come back. For logging, LogScriptingException fills a ScriptingExceptionInfo through managed
// methods that the manager hooks supply. The stack-trace provider shares the post-processing step
// with it. Managed calls made here keep their own exceptions out of the log, because their output
// is the log's content.
constexpr const char kCoreModuleAssembly[] = "KorvaEngine.CoreModule.dll";
constexpr int kLogModeScriptingException = 0x420100;
constexpr int kLogModeBareStackTrace = 0x4000;

// Formats into the fixed exception message buffer; longer texts are cut.
struct ExceptionMessage
{
    char text[kScriptingExceptionMessageBufferSize];

    // vsnprintf counts the terminator in the size, so of the 5120 bytes at most 5119 hold text; a
    // message of 6000 characters loses its last 881.
    void Format(const char* format, va_list args) { std::vsnprintf(text, sizeof(text), format, args); }
};

ScriptingExceptionPtr CreateCorlibException(const char* nameSpace, const char* className, const char* message)
{
    return VelmirExceptionFromNameMessage(ScriptingGetCorlibImage(), nameSpace, className, message);
}

ScriptingExceptionPtr CreateKorvaExceptionWithMessage(const char* message)
{
    // The image comes from a manager hook, so the answer is also null while no hooks are
    // installed, and the fallback below applies then as well.
    ScriptingImagePtr image = ScriptingManagerFindLoadedAssemblyImage(kCoreModuleAssembly);
    if (image == nullptr)
    {
        KORVA_ERROR("Cannot create KorvaEngine.KorvaException: \"%s\" is not loaded; raising System.Exception \"%s\"",
                    kCoreModuleAssembly, message);
        // The message survives the fallback but the class does not: script code that catches
        // KorvaException does not catch this one.
        return CreateCorlibException("System", "Exception", message);
    }
    ScriptingExceptionPtr exception = VelmirExceptionFromNameMessage(image, "KorvaEngine", "KorvaException", message);
    // Every KorvaEngine.KorvaException carries the base library's invalid-pointer result code, as its
    // constructors set it.
    if (exception != nullptr)
        exception->m_HResult = static_cast<int32_t>(0x80004003u);
    return exception;
}

// Runs a managed call that answers a string, without logging its exception: a failure prints `failureMessage`
// to the console (the log itself is what is being served) and answers false.
bool InvokeForText(ScriptingCall& call, const char* failureMessage, core::string& out)
{
    // Must be set before Invoke. A logged failure would start another log message, which may ask
    // the stack-trace provider for a trace and so come back to this call.
    call.SetLogExceptions(false);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    if (exception != nullptr)
    {
        PrintConsole("%s", failureMessage);
        return false;
    }
    // `out` is written on success alone, so a caller's earlier text survives a failure. The cast
    // is unchecked: `call` has to be for a managed method that returns a string.
    out = ScriptingStringToCoreString(static_cast<ScriptingStringPtr>(result));
    return true;
}
} // namespace

ScriptingExceptionPtr CreateScriptingException(const char* nameSpace, const char* className, const char* format, ...)
{
    // A `...` list cannot be passed on to another variadic function, so each formatting entry
    // point opens its own va_list and lends it to Format.
    ExceptionMessage message;
    va_list args;
    va_start(args, format);
    message.Format(format, args);
    va_end(args);
    return CreateCorlibException(nameSpace, className, message.text);
}

ScriptingExceptionPtr CreateArgumentException(const char* format, ...)
{
    ExceptionMessage message;
    va_list args;
    va_start(args, format);
    message.Format(format, args);
    va_end(args);
    return CreateCorlibException("System", "ArgumentException", message.text);
}

ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...)
{
    ExceptionMessage message;
    va_list args;
    va_start(args, format);
    message.Format(format, args);
    va_end(args);
    return CreateCorlibException("System", "IndexOutOfRangeException", message.text);
}

ScriptingExceptionPtr CreateNullReferenceException()
{
    return CreateCorlibException("System", "NullReferenceException", "");
}

ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
{
    // Takes its own runtime call because the argument is a parameter's name, not a message text.
    return VelmirExceptionArgumentNull(parameterName);
}

ScriptingExceptionPtr CreateKorvaException(const char* format, ...)
{
    ExceptionMessage message;
    va_list args;
    va_start(args, format);
    message.Format(format, args);
    va_end(args);
    return CreateKorvaExceptionWithMessage(message.text);
}

void ScriptingRaiseException(ScriptingExceptionPtr exception)
{
    // The Raise functions all end here. When a creator gave null, for instance for a missing
    // class, script code therefore sees a NullReferenceException instead of the class that was
    // asked for.
    VelmirRaiseException(exception);
}

void RaiseScriptingException(const char* nameSpace, const char* className, const char* format, ...)
{
    ExceptionMessage message;
    va_list args;
    va_start(args, format);
    message.Format(format, args);
    // The list is closed before the raise because control does not come back from it; clean-up
    // placed after the raise would not run.
    va_end(args);
    ScriptingRaiseException(CreateCorlibException(nameSpace, className, message.text));
}

void RaiseArgumentException(const char* format, ...)
{
    ExceptionMessage message;
    va_list args;
    va_start(args, format);
    message.Format(format, args);
    va_end(args);
    ScriptingRaiseException(CreateCorlibException("System", "ArgumentException", message.text));
}

void RaiseNullReferenceException()
{
    ScriptingRaiseException(CreateNullReferenceException());
}

void RaiseNullReferenceException(const char* format, ...)
{
    ExceptionMessage message;
    va_list args;
    va_start(args, format);
    message.Format(format, args);
    va_end(args);
    ScriptingRaiseException(CreateCorlibException("System", "NullReferenceException", message.text));
}

void RaiseArgumentNullException(const char* parameterName)
{
    ScriptingRaiseException(CreateArgumentNullException(parameterName));
}

void RaiseKorvaException(const char* format, ...)
{
    ExceptionMessage message;
    va_list args;
    va_start(args, format);
    message.Format(format, args);
    va_end(args);
    ScriptingRaiseException(CreateKorvaExceptionWithMessage(message.text));
}

void ExtractScriptingExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo* info)
{
    *info = ScriptingExceptionInfo{};
    ScriptingStringPtr message = nullptr;
    ScriptingStringPtr stackTrace = nullptr;
    // Without the hook both strings stay null and the texts empty, but the function still goes on
    // to fill in the file and line.
    if (ScriptingMethodPtr extract = ScriptingManagerGetExtractStringFromExceptionMethod())
    {
        ScriptingCall call(extract);
        // The arguments follow the managed method's parameter order: the exception, then the two
        // strings it hands back by reference into the locals above.
        call.AddObject(exception);
        call.AddOutReference(&message);
        call.AddOutReference(&stackTrace);
        // A failure inside the extraction is reported once, by the error below, and must not set
        // off a further extraction.
        call.SetLogExceptions(false);
        ScriptingExceptionPtr secondException = nullptr;
        call.Invoke(&secondException);
        if (secondException != nullptr)
        {
            KORVA_ERROR("Couldn't extract exception string from exception (another exception of class '%s' was thrown while "
                        "processing the stack trace)",
                        ScriptingClassGetName(ScriptingObjectGetClass(secondException)));
            // Leaving here keeps the defaults set on entry, so the file is an empty string and not
            // the placeholder text assigned further down.
            return;
        }
    }
    if (message != nullptr)
        info->message = ScriptingStringToCoreString(message);
    if (stackTrace != nullptr)
        info->stackTrace = ScriptingStringToCoreString(stackTrace);
    PostprocessScriptingStackTrace(info->stackTrace, info->strippedStackTrace);
    info->errorNumber = 0;
    info->file.assign("currently not available on velmir");
    info->line = -1;
}

void LogScriptingException(ScriptingExceptionPtr exception, int32_t instanceID, const char* prefix, bool notifyLogCallbacks)
{
    ScriptingExceptionInfo info;
    ExtractScriptingExceptionInfo(exception, &info);
    if (prefix != nullptr)
    {
        // The prefix is joined on before the record takes its pointers, since replacing
        // info.message later would leave record.message dangling. "Load: " and "file missing" give
        // "Load: file missing".
        core::string prefixed(prefix, kMemString);
        prefixed.append(info.message.c_str());
        info.message = prefixed;
    }

    LogMessageRecord record;
    // The record borrows the character data of `info`, so `info` has to stay alive and unchanged
    // until ReportLogMessage returns.
    record.message = info.message.c_str();
    record.strippedStackTrace = info.strippedStackTrace.c_str();
    record.stackTrace = info.stackTrace.c_str();
    record.errorNumber = info.errorNumber;
    record.file = info.file.c_str();
    record.line = info.line;
    record.mode = kLogModeScriptingException;
    record.instanceID = instanceID;
    record.identifier = 0;
    record.notify = notifyLogCallbacks;
    ReportLogMessage(record);
}

void PostprocessScriptingStackTrace(const core::string& stackTrace, core::string& out)
{
    ScriptingMethodPtr postprocess = ScriptingManagerGetPostprocessStacktraceMethod();
    if (postprocess == nullptr)
        return;
    ScriptingCall call(postprocess);
    call.AddString(stackTrace.c_str());
    call.AddBoolean(true);
    InvokeForText(call, "Failed to postprocess stacktrace\n", out);
}

void ScriptingLogStackTraceProvider(const core::string&, core::string& strippedStackTrace, core::string& stackTrace, int,
                                    core::string& file, int& line, int mode, int)
{
    // Both tests come before any managed call, because a thread that is not attached to the
    // runtime must not run managed code.
    if ((mode & kLogModeNoStackTrace) != 0 || !ScriptingThreadIsAttached())
        return;
    // Looked up anew for each message, so nothing is kept here that could go stale when the
    // manager's hooks are replaced.
    ScriptingClassPtr utility = ScriptingManagerFindClass("KorvaEngine.dll", "KorvaEngine", "StackTraceUtility");
    ScriptingMethodPtr extract = ScriptingFindMethodByName(utility, "ExtractStackTrace");
    if (extract == nullptr)
        return;

    ScriptingCall call(extract);
    if (!InvokeForText(call, "Failed to extract velmir stacktrace from Log message\n", stackTrace))
        return;
    // An empty trace ends here, before the suffix is added; otherwise the log would show a
    // bracketed position with no frames above it.
    if (stackTrace.empty())
        return;
    if ((mode & kLogModeBareStackTrace) == 0)
        stackTrace = Format("%s\n[%s line %d]", stackTrace.c_str(), file.c_str(), line);
    // The suffix is already part of the text at this point, so the managed post-processing
    // receives it too.
    PostprocessScriptingStackTrace(stackTrace, strippedStackTrace);
}
