// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Registration of LogType, ILogHandler, Logger, DebugLogHandler, DebugLog, StackTraceUtility and
// UnhandledExceptionHandler.
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/StackTraceUtility.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
// Registers the logging classes with the Velmir runtime, after clearing native state left from an
// earlier one. The order follows the signatures: LogType comes first, then ILogHandler, which uses
// it, then DebugLogHandler and Logger, which implement that interface, and then DebugLog, whose
// logger property returns a Logger. The stack trace and unhandled exception classes close the pass
// and depend on base library classes instead. The engine Object handle in CoreModuleClasses must
// be set before the call, because it types the context parameters.
void RegisterCoreLoggingClasses(VelmirImage* image, CoreModuleClasses& c)
{
    // A new image has a new runtime: the default logger of an earlier one is gone.
    DebugLog::ResetLogger();
    // These two classes also keep state outside any instance, so they are reset along with the
    // logger and before their classes are registered again.
    StackTraceUtility::Reset();
    UnhandledExceptionHandler::Reset();

    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* exceptionType = VelmirCorlibType(kVelmirCorlibException);
    // One-dimensional array of object, the managed form of a format call's argument list. It
    // reaches the native side as a VelmirArray pointer.
    const VelmirType* objectArray = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibObject), 1));
    // Type of the optional-looking "context" parameters. It is the engine's own Object class, not
    // System.Object, which is objectType above; mixing them up would change which overload a
    // managed call matches.
    const VelmirType* engineObject = VelmirClassGetType(c.object);
    // Unlike the other flag sets used in this function, this one states the static attribute
    // explicitly. DebugLog, StackTraceUtility and UnhandledExceptionHandler use it for their
    // methods.
    constexpr uint32_t kStatic = kCoreMethod | kVelmirMethodAttributeStatic;

    // The native functions take the log type as int32_t, while the managed signatures name this
    // enum. That works as long as the enum is backed by a 32-bit integer.
    c.logType = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "LogType", .kind = kVelmirClassKindEnum});
    const VelmirType* logType = VelmirClassGetType(c.logType);

    // Must exist before the two implementing classes, which pass this handle to Implements, and
    // before Logger's constructor signature, which takes an ILogHandler.
    c.iLogHandler = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "ILogHandler",
                .kind = kVelmirClassKindInterface,
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeInterface | kVelmirTypeAttributeAbstract});
    // Abstract methods have a name and a signature but no native function to bind. An implementing
    // class has to register methods with the same names and the same parameter types in the same
    // order, so a change here must be repeated in DebugLogHandler and Logger.
    VelmirClassBuilder(c.iLogHandler)
        .AbstractMethod("LogFormat", voidType,
                        {{logType, "logType"}, {engineObject, "context"}, {stringType, "format"}, {objectArray, "args"}})
        .AbstractMethod("LogException", voidType, {{exceptionType, "exception"}, {engineObject, "context"}});

    // No public flag is given, so managed code outside the assembly sees this handler through
    // ILogHandler and not by its own type.
    c.debugLogHandler = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                    .name = "DebugLogHandler",
                                                    .size = sizeof(DebugLogHandler),
                                                    .flags = kVelmirTypeAttributeSealed});
    // The two methods repeat the interface signatures exactly and carry kCoreOverride. Implements
    // is called after both are attached, and Logger follows the same order.
    VelmirClassBuilder(c.debugLogHandler)
        .Method<&DebugLogHandler::LogFormat>(
            "LogFormat", voidType,
            {{logType, "logType"}, {engineObject, "context"}, {stringType, "format"}, {objectArray, "args"}}, kCoreOverride)
        .Method<&DebugLogHandler::LogException>("LogException", voidType,
                                                {{exceptionType, "exception"}, {engineObject, "context"}}, kCoreOverride)
        .Implements(c.iLogHandler);

    c.logger = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "Logger", .size = sizeof(Logger), .flags = kVelmirTypeAttributePublic});
    // Fetched from the interface, not from DebugLogHandler, so a Logger can hold any
    // implementation.
    const VelmirType* handlerType = VelmirClassGetType(c.iLogHandler);
    using LogPlain = void (Logger::*)(int32_t, VelmirObject*);
    using LogContext = void (Logger::*)(int32_t, VelmirObject*, Object*);
    using FormatPlain = void (Logger::*)(int32_t, VelmirString*, VelmirArray*);
    using FormatContext = void (Logger::*)(int32_t, Object*, VelmirString*, VelmirArray*);
    // Logger both implements ILogHandler and holds one, so a Logger can itself be passed wherever
    // a handler is expected. The bracketed field names are the form C# uses for the storage behind
    // auto-properties; they are plain strings here. Of the two LogFormat overloads, the
    // four-parameter one with a context matches the interface and so carries kCoreOverride; the
    // three-parameter one is an ordinary method. The casts must stay paired with these signatures,
    // since FormatPlain and FormatContext differ just by the Object pointer.
    VelmirClassBuilder(c.logger)
        .Field("<logHandler>k__BackingField", handlerType, &Logger::m_LogHandler, kVelmirFieldAttributePrivate)
        .Field("<logEnabled>k__BackingField", boolType, &Logger::m_LogEnabled, kVelmirFieldAttributePrivate)
        .Field("<filterLogType>k__BackingField", logType, &Logger::m_FilterLogType, kVelmirFieldAttributePrivate)
        .Method<&Logger::Construct>(".ctor", voidType, {{handlerType, "logHandler"}}, kCoreConstructor)
        .Method<&Logger::get_logHandler>("get_logHandler", handlerType, {}, kCoreSpecialMethod)
        .Method<&Logger::set_logHandler>("set_logHandler", voidType, {{handlerType, "value"}}, kCoreSpecialMethod)
        .Method<&Logger::get_logEnabled>("get_logEnabled", boolType, {}, kCoreSpecialMethod)
        .Method<&Logger::set_logEnabled>("set_logEnabled", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&Logger::get_filterLogType>("get_filterLogType", logType, {}, kCoreSpecialMethod)
        .Method<&Logger::set_filterLogType>("set_filterLogType", voidType, {{logType, "value"}}, kCoreSpecialMethod)
        .Method<&Logger::IsLogTypeAllowed>("IsLogTypeAllowed", boolType, {{logType, "logType"}})
        .Method<static_cast<LogPlain>(&Logger::Log)>("Log", voidType, {{logType, "logType"}, {objectType, "message"}})
        .Method<static_cast<LogContext>(&Logger::Log)>("Log", voidType,
                                                       {{logType, "logType"}, {objectType, "message"}, {engineObject, "context"}})
        .Method<static_cast<FormatPlain>(&Logger::LogFormat)>(
            "LogFormat", voidType, {{logType, "logType"}, {stringType, "format"}, {objectArray, "args"}})
        .Method<static_cast<FormatContext>(&Logger::LogFormat)>(
            "LogFormat", voidType,
            {{logType, "logType"}, {engineObject, "context"}, {stringType, "format"}, {objectArray, "args"}}, kCoreOverride)
        .Method<&Logger::LogException>("LogException", voidType, {{exceptionType, "exception"}, {engineObject, "context"}},
                                       kCoreOverride)
        .Property("logHandler", "get_logHandler", "set_logHandler")
        .Property("logEnabled", "get_logEnabled", "set_logEnabled")
        .Property("filterLogType", "get_filterLogType", "set_filterLogType")
        .Implements(c.iLogHandler);

    // Abstract and sealed together mark a static class, so the size covers the object header and
    // nothing more.
    c.debugLog = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine",
                .name = "DebugLog",
                .size = kVelmirObjectHeaderSize,
                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    using Message = void (*)(VelmirObject*);
    using MessageContext = void (*)(VelmirObject*, Object*);
    using Format = void (*)(VelmirString*, VelmirArray*);
    using ContextFormat = void (*)(Object*, VelmirString*, VelmirArray*);
    using Exception = void (*)(VelmirException*);
    using ExceptionContext = void (*)(VelmirException*, Object*);
    // Return type of get_logger. It is the concrete Logger and not the interface, which gives
    // callers access to logEnabled and filterLogType.
    const VelmirType* loggerType = VelmirClassGetType(c.logger);
    // The functions are static in C++, so the aliases are plain function pointers and not member
    // pointers. One alias can therefore serve several names: Message selects the one-argument form
    // of Log, LogWarning and LogError alike. In the forms with a context, its position varies: it
    // comes after the message or exception, but before the format string. get_logger adds the
    // special-name bit, which marks it as a property accessor.
    VelmirClassBuilder(c.debugLog)
        .Method<&DebugLog::get_logger>("get_logger", loggerType, {}, kStatic | kVelmirMethodAttributeSpecialName)
        .Method<static_cast<Message>(&DebugLog::Log)>("Log", voidType, {{objectType, "message"}}, kStatic)
        .Method<&DebugLog::LogFormat>("LogFormat", voidType, {{stringType, "format"}, {objectArray, "args"}}, kStatic)
        .Method<static_cast<Message>(&DebugLog::LogWarning)>("LogWarning", voidType, {{objectType, "message"}}, kStatic)
        .Method<static_cast<MessageContext>(&DebugLog::LogWarning)>("LogWarning", voidType,
                                                                    {{objectType, "message"}, {engineObject, "context"}}, kStatic)
        .Method<static_cast<Format>(&DebugLog::LogWarningFormat)>("LogWarningFormat", voidType,
                                                                  {{stringType, "format"}, {objectArray, "args"}}, kStatic)
        .Method<static_cast<ContextFormat>(&DebugLog::LogWarningFormat)>(
            "LogWarningFormat", voidType, {{engineObject, "context"}, {stringType, "format"}, {objectArray, "args"}}, kStatic)
        .Method<static_cast<Message>(&DebugLog::LogError)>("LogError", voidType, {{objectType, "message"}}, kStatic)
        .Method<static_cast<MessageContext>(&DebugLog::LogError)>("LogError", voidType,
                                                                  {{objectType, "message"}, {engineObject, "context"}}, kStatic)
        .Method<static_cast<Format>(&DebugLog::LogErrorFormat)>("LogErrorFormat", voidType,
                                                                {{stringType, "format"}, {objectArray, "args"}}, kStatic)
        .Method<static_cast<ContextFormat>(&DebugLog::LogErrorFormat)>(
            "LogErrorFormat", voidType, {{engineObject, "context"}, {stringType, "format"}, {objectArray, "args"}}, kStatic)
        .Method<static_cast<Exception>(&DebugLog::LogException)>("LogException", voidType, {{exceptionType, "exception"}},
                                                                 kStatic)
        .Method<static_cast<ExceptionContext>(&DebugLog::LogException)>(
            "LogException", voidType, {{exceptionType, "exception"}, {engineObject, "context"}}, kStatic)
        .Property("logger", "get_logger", nullptr);

    // Source of the StackTrace and UnhandledExceptionEventArgs classes, which appear as parameter
    // types in the two registrations below.
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    // A string passed by reference, so a native function can hand a new string back to its caller.
    const VelmirType* stringOut = VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibString));
    // Sealed but not abstract, so unlike DebugLog it is not a static class in metadata, even
    // though the methods registered below are static.
    c.stackTraceUtility = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                      .name = "StackTraceUtility",
                                                      .size = kVelmirObjectHeaderSize,
                                                      .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // ExtractStringFromExceptionInternal returns void and delivers its results through two
    // by-reference strings, the message and then the stack trace. Its first parameter is typed as
    // object and not as Exception, so the signature accepts any reference. IsSystemFrameText
    // likewise declares its name as an object. Parameter names are part of the registered
    // metadata, so their spelling is kept as it stands.
    VelmirClassBuilder(c.stackTraceUtility)
        .Method<&StackTraceUtility::SetProjectFolder>("SetProjectFolder", voidType, {{stringType, "folder"}}, kStatic)
        .Method<&StackTraceUtility::ExtractStackTrace>("ExtractStackTrace", stringType, {}, kStatic)
        .Method<&StackTraceUtility::FormatStackTrace>("FormatStackTrace", stringType,
                                                      {{VelmirClassGetType(base.stackTrace), "stackTrace"}}, kStatic)
        .Method<&StackTraceUtility::ExtractStringFromExceptionInternal>(
            "ExtractStringFromExceptionInternal", voidType,
            {{objectType, "exceptiono"}, {stringOut, "message"}, {stringOut, "stackTrace"}}, kStatic)
        .Method<&StackTraceUtility::PostprocessStacktrace>(
            "PostprocessStacktrace", stringType, {{stringType, "oldString"}, {boolType, "stripEngineInternalInformation"}},
            kStatic)
        .Method<&StackTraceUtility::IsSystemFrameText>("IsSystemFrameText", boolType, {{objectType, "name"}}, kStatic);

    // Declared not public, so the type is meant to be reached from within its own assembly.
    c.unhandledExceptionHandler =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                    .name = "UnhandledExceptionHandler",
                                    .size = kVelmirObjectHeaderSize,
                                    .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeSealed});
    // OnUnhandledException takes a sender and event arguments, the shape .NET requires of an
    // unhandled exception event handler; changing either parameter would stop it from fitting that
    // delegate. LogExceptionChain works on a live exception object, whereas
    // NativeUnhandledExceptionHandler receives type, message and stack as three strings. Those
    // three share one type, so a swapped order would still compile and would show up as mixed-up
    // text.
    VelmirClassBuilder(c.unhandledExceptionHandler)
        .Method<&UnhandledExceptionHandler::RegisterUECatcher>("RegisterUECatcher", voidType, {}, kStatic)
        .Method<&UnhandledExceptionHandler::OnUnhandledException>(
            "OnUnhandledException", voidType,
            {{objectType, "sender"}, {VelmirClassGetType(base.unhandledExceptionEventArgs), "args"}}, kStatic)
        .Method<&UnhandledExceptionHandler::LogExceptionChain>("LogExceptionChain", voidType, {{exceptionType, "exception"}},
                                                               kStatic)
        .Method<&UnhandledExceptionHandler::NativeUnhandledExceptionHandler>("NativeUnhandledExceptionHandler", voidType,
                                                                             {{stringType, "managedExceptionType"},
                                                                              {stringType, "managedExceptionMessage"},
                                                                              {stringType, "managedExceptionStack"}},
                                                                             kStatic);
}
} // namespace KorvaEngine
