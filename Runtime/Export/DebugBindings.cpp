// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/DebugBindings.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Null until SetUnhandledExceptionTextsStore installs a store; the handler tests it before the
// call.
UnhandledExceptionTextsStore s_UnhandledExceptionTextsStore = nullptr;

// Where script log messages say they come from.
constexpr char kScriptLogFile[] = "Runtime/Export/Debug.bindings";
constexpr int kScriptLogLine = 43;
// Combined with the type's own bit in each case of LogModeForScriptLogType: a warning becomes
// 0x200 | 0x4000 = 0x4200.
constexpr int kScriptLogBit = 0x4000;

// 0 stands for both "no context" and "not on the main thread", so a message logged from a worker
// thread loses its link to the object but is still logged. The thread test comes before the
// wrapper is looked at.
int32_t ContextInstanceID(ScriptingObjectPtr context)
{
    if (context == nullptr || !Thread::CurrentThreadIsMainThread())
        return 0;
    return static_cast<int32_t>(GetInstanceIDFromScriptingWrapper(context));
}

void InternalLog(int32_t logType, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    // The record holds a bare pointer into this string, so the string has to stay alive until
    // ReportLogMessage returns. A null message is logged as an empty text.
    const core::string text = message != nullptr ? ScriptingStringToCoreString(message) : core::string();
    LogMessageRecord record;
    record.message = text.c_str();
    record.file = kScriptLogFile;
    record.line = kScriptLogLine;
    record.mode = LogModeForScriptLogType(logType);
    record.instanceID = ContextInstanceID(context);
    ReportLogMessage(record);
}

// Console text of script code: printed as it stands, never used as a format.
void WriteStringToKorvaLog(ScriptingStringPtr text)
{
    if (text == nullptr)
        return;
    const core::string utf8 = ScriptingStringToCoreString(text);
    PrintConsole("%s", utf8.c_str());
}

// An unhandled script exception: on the main thread its texts are kept for the crash report (in the installed
// store) and the process stops with a trap; other threads return without effect.
void NativeUnhandledExceptionHandler(ScriptingStringPtr typeName, ScriptingStringPtr message, ScriptingStringPtr stackTrace)
{
    if (!Thread::CurrentThreadIsMainThread())
        return;
    // Each argument may be null and then becomes an empty text. The converted strings are
    // temporaries that last until the store call ends, so a store has to copy what it wants to
    // keep.
    auto text = [](ScriptingStringPtr value) { return value != nullptr ? ScriptingStringToCoreString(value) : core::string(); };
    if (s_UnhandledExceptionTextsStore != nullptr)
        s_UnhandledExceptionTextsStore(text(typeName).c_str(), text(message).c_str(), text(stackTrace).c_str());
    // Outside the test above: the main thread stops here whether or not a store is installed.
    __builtin_trap();
}

void InternalLogException(ScriptingExceptionPtr exception, ScriptingObjectPtr context)
{
    // Shares the context rule of InternalLog, but hands over the exception object itself and not a
    // text.
    LogScriptingException(exception, ContextInstanceID(context), nullptr, true);
}
} // namespace

int LogModeForScriptLogType(int32_t logType)
{
    switch (logType)
    {
    case 0:
        return 0x100 | kScriptLogBit;
    case 1:
        return 0x200000 | kScriptLogBit;
    case 2:
        return 0x200 | kScriptLogBit;
    case 3:
        return 0x400 | kScriptLogBit;
    case 4:
        return 0x20000 | kScriptLogBit;
    default:
        // An unknown type is logged like an assert, so a value such as 9 still yields a valid
        // mode.
        return 0x200000 | kScriptLogBit;
    }
}

void SetUnhandledExceptionTextsStore(UnhandledExceptionTextsStore store)
{
    // Replaces the former store; the two are not chained.
    s_UnhandledExceptionTextsStore = store;
}

void RegisterDebugBindings()
{
    RegisterBinding("KorvaEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&InternalLog));
    RegisterBinding("KorvaEngine.DebugLogHandler::Internal_LogException", reinterpret_cast<const void*>(&InternalLogException));
    RegisterBinding("KorvaEngine.KorvaLogWriter::WriteStringToKorvaLogImpl",
                    reinterpret_cast<const void*>(&WriteStringToKorvaLog));
    RegisterBinding("KorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                    reinterpret_cast<const void*>(&NativeUnhandledExceptionHandler));
}
