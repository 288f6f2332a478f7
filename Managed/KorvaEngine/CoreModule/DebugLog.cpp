// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"

#include <cstring>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// The default logger; in the program's data so that the collector sees it.
Logger* s_Logger = nullptr;

// Walks ILogHandler's own methods and returns the first with this name, or null when none has it.
// Parameter types are not compared, so the lookup relies on the interface having one method of
// each name.
const VelmirMethod* InterfaceMethod(const char* name)
{
    // The iterator must start as null; VelmirClassGetMethods advances it on each call.
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(GetCoreModuleClasses().iLogHandler, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0)
            return method;
    return nullptr;
}

// Calls an ILogHandler method on `handler` by its slot; a managed exception propagates to the caller.
void InvokeHandler(VelmirObject* handler, const char* name, void** arguments)
{
    // Reached after filtering, so a logger without a handler raises only for a message that would
    // have been logged.
    if (handler == nullptr)
        VelmirRaiseNullReferenceException();
    const VelmirMethod* method = VelmirObjectGetVirtualMethod(handler, InterfaceMethod(name));
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(method, handler, arguments, &exception);
    // The invoke hands the exception back instead of throwing it, so it is raised again here. A
    // FormatException from DebugLogHandler::LogFormat reaches the script caller this way.
    if (exception != nullptr)
        VelmirRaiseException(exception);
}

// Turns the message into a string before the handler sees it, so the handler receives text rather
// than the message object.
VelmirString* MessageText(VelmirObject* message)
{
    if (message == nullptr)
        return VelmirStringNew(kLoggerNullMessageText);
    const std::u16string text = VelmirFormatObject(message, "");
    return VelmirStringNewUTF16(text.data(), static_cast<int32_t>(text.size()));
}
} // namespace

Logger* Logger::New(VelmirObject* handler)
{
    // Allocation leaves the fields unset for use; Construct has to run before the logger is handed
    // out.
    Logger* logger = static_cast<Logger*>(VelmirObjectNew(GetCoreModuleClasses().logger));
    logger->Construct(handler);
    return logger;
}

void Logger::Construct(VelmirObject* handler)
{
    m_LogHandler = handler;
    m_LogEnabled = true;
    m_FilterLogType = kManagedLogLog;
}

bool Logger::IsLogTypeAllowed(int32_t type)
{
    if (!m_LogEnabled)
        return false;
    // Tested after the enabled flag, so a disabled logger drops exceptions too, while a filter
    // alone cannot.
    if (type == kManagedLogException)
        return true;
    // Lower values are more severe. With filter 2 (warning), types 0, 1 and 2 pass and 3 does not.
    // Filter 4 needs its own test, because 0 to 3 are all below 4 and would otherwise pass.
    return m_FilterLogType != kManagedLogException && type <= m_FilterLogType;
}

void Logger::Log(int32_t type, VelmirObject* message)
{
    Log(type, message, nullptr);
}

void Logger::Log(int32_t type, VelmirObject* message, Object* context)
{
    // Filtering comes first, so a dropped message is neither converted to text nor given an array.
    if (!IsLogTypeAllowed(type))
        return;
    // The text travels as the single format argument, not as the format, so braces inside a
    // message are logged as they are.
    VelmirArray* arguments = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 1);
    *static_cast<VelmirObject**>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 0)) = MessageText(message);
    // Slots follow the parameter order of ILogHandler.LogFormat. The log type is a value and goes
    // by address; the others are references and go as themselves.
    void* slots[] = {&type, context, VelmirStringNew(kLoggerMessageFormat), arguments};
    InvokeHandler(m_LogHandler, "LogFormat", slots);
}

void Logger::LogFormat(int32_t type, VelmirString* format, VelmirArray* arguments)
{
    LogFormat(type, nullptr, format, arguments);
}

void Logger::LogFormat(int32_t type, Object* context, VelmirString* format, VelmirArray* arguments)
{
    if (!IsLogTypeAllowed(type))
        return;
    // The format and its arguments pass through unread; a mismatch between them shows up in the
    // handler.
    void* slots[] = {&type, context, format, arguments};
    InvokeHandler(m_LogHandler, "LogFormat", slots);
}

void Logger::LogException(VelmirException* exception, Object* context)
{
    if (!m_LogEnabled)
        return;
    // Both parameters are references, so neither slot takes an address.
    void* slots[] = {exception, context};
    InvokeHandler(m_LogHandler, "LogException", slots);
}

void DebugLogHandler::LogFormat(int32_t type, Object* context, VelmirString* format, VelmirArray* arguments)
{
    // The engine's binding takes the context last, unlike this method, where it comes second.
    static Binding<void(int32_t, VelmirString*, Object*)> s_Log(
        "KorvaEngine.DebugLogHandler::Internal_Log(KorvaEngine.LogType,System.String,KorvaEngine.Object)");
    // A null array counts as no arguments, and element 0 is addressed only when the array has one.
    const int length = arguments != nullptr ? static_cast<int>(VelmirArrayGetLength(arguments)) : 0;
    VelmirObject* const* items =
        length > 0 ? static_cast<VelmirObject* const*>(VelmirArrayAddressAt(arguments, sizeof(VelmirObject*), 0)) : nullptr;
    VelmirString* text = VelmirStringFormat(format, items, length);
    s_Log(type, text, context);
}

void DebugLogHandler::LogException(VelmirException* exception, Object* context)
{
    static Binding<void(VelmirException*, Object*)> s_LogException(
        "KorvaEngine.DebugLogHandler::Internal_LogException(System.Exception,KorvaEngine.Object)");
    s_LogException(exception, context);
}

Logger* DebugLog::get_logger()
{
    // Created without a lock, which relies on the main thread rule of this class.
    if (s_Logger == nullptr)
        s_Logger = Logger::New(VelmirObjectNew(GetCoreModuleClasses().debugLogHandler));
    return s_Logger;
}

void DebugLog::ResetLogger()
{
    // A handler or filter that script code set on the old default logger goes with it; the next
    // get_logger starts from the defaults.
    s_Logger = nullptr;
}

void DebugLog::Log(VelmirObject* message)
{
    get_logger()->Log(kManagedLogLog, message);
}

void DebugLog::LogFormat(VelmirString* format, VelmirArray* arguments)
{
    get_logger()->LogFormat(kManagedLogLog, format, arguments);
}

void DebugLog::LogWarning(VelmirObject* message)
{
    get_logger()->Log(kManagedLogWarning, message);
}

void DebugLog::LogWarning(VelmirObject* message, Object* context)
{
    get_logger()->Log(kManagedLogWarning, message, context);
}

void DebugLog::LogWarningFormat(VelmirString* format, VelmirArray* arguments)
{
    get_logger()->LogFormat(kManagedLogWarning, format, arguments);
}

void DebugLog::LogWarningFormat(Object* context, VelmirString* format, VelmirArray* arguments)
{
    get_logger()->LogFormat(kManagedLogWarning, context, format, arguments);
}

void DebugLog::LogError(VelmirObject* message)
{
    get_logger()->Log(kManagedLogError, message);
}

void DebugLog::LogError(VelmirObject* message, Object* context)
{
    get_logger()->Log(kManagedLogError, message, context);
}

void DebugLog::LogErrorFormat(VelmirString* format, VelmirArray* arguments)
{
    get_logger()->LogFormat(kManagedLogError, format, arguments);
}

void DebugLog::LogErrorFormat(Object* context, VelmirString* format, VelmirArray* arguments)
{
    get_logger()->LogFormat(kManagedLogError, context, format, arguments);
}

void DebugLog::LogException(VelmirException* exception)
{
    // A null context means the exception is tied to no object.
    get_logger()->LogException(exception, nullptr);
}

void DebugLog::LogException(VelmirException* exception, Object* context)
{
    get_logger()->LogException(exception, context);
}
} // namespace KorvaEngine
