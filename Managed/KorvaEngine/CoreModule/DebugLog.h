// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Logger, the log handler interface (KorvaEngine.ILogHandler), KorvaEngine.DebugLogHandler and the
// static front KorvaEngine.DebugLog. The logger filters by log type and hands what passes to its handler; the
// debug log handler formats the text with the base library's composite formatting and gives it to the engine's
// log through the two DebugLogHandler bindings. Main thread (script code).
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirException;
struct VelmirString;

namespace KorvaEngine
{
struct Object;

// LogType values.
enum : int32_t
{
    kManagedLogError = 0,
    kManagedLogAssert = 1,
    kManagedLogWarning = 2,
    kManagedLogLog = 3,
    kManagedLogException = 4,
};

/// What a null message logs as.
inline constexpr char kLoggerNullMessageText[] = "Null";
/// The format a single message is logged with.
inline constexpr char kLoggerMessageFormat[] = "{0}";

struct Logger : VelmirObject
{
    VelmirObject* m_LogHandler; // implements KorvaEngine.ILogHandler
    bool m_LogEnabled;
    int32_t m_FilterLogType;

    /// A new logger over `handler`: enabled, filter 3 (log).
    static Logger* New(VelmirObject* handler);
    void Construct(VelmirObject* handler);

    VelmirObject* get_logHandler() { return m_LogHandler; }
    void set_logHandler(VelmirObject* handler) { m_LogHandler = handler; }
    bool get_logEnabled() { return m_LogEnabled; }
    void set_logEnabled(bool enabled) { m_LogEnabled = enabled; }
    int32_t get_filterLogType() { return m_FilterLogType; }
    void set_filterLogType(int32_t type) { m_FilterLogType = type; }

    /// False when disabled; true for exceptions; else the filter is not 4 and `type` is at most the filter.
    bool IsLogTypeAllowed(int32_t type);
    /// The message's text form (the fixed null text for null) under the one-placeholder format.
    void Log(int32_t type, VelmirObject* message);
    void Log(int32_t type, VelmirObject* message, Object* context);
    void LogFormat(int32_t type, VelmirString* format, VelmirArray* arguments);
    /// The logger as a log handler: the filter, then its handler's format-and-log.
    void LogFormat(int32_t type, Object* context, VelmirString* format, VelmirArray* arguments);
    /// While enabled, whatever the filter.
    void LogException(VelmirException* exception, Object* context);
};

struct DebugLogHandler : VelmirObject
{
    /// Composite formatting (FormatException for a mismatch, before the engine sees anything), then
    /// Internal_Log(type, text, context).
    void LogFormat(int32_t type, Object* context, VelmirString* format, VelmirArray* arguments);
    /// Internal_LogException(exception, context).
    void LogException(VelmirException* exception, Object* context);
};

class DebugLog
{
public:
    /// The default logger: a DebugLogHandler behind a logger (enabled, filter 3), made on first use.
    static Logger* get_logger();
    static void Log(VelmirObject* message);
    static void LogFormat(VelmirString* format, VelmirArray* arguments);
    static void LogWarning(VelmirObject* message);
    static void LogWarning(VelmirObject* message, Object* context);
    static void LogWarningFormat(VelmirString* format, VelmirArray* arguments);
    static void LogWarningFormat(Object* context, VelmirString* format, VelmirArray* arguments);
    static void LogError(VelmirObject* message);
    static void LogError(VelmirObject* message, Object* context);
    static void LogErrorFormat(VelmirString* format, VelmirArray* arguments);
    static void LogErrorFormat(Object* context, VelmirString* format, VelmirArray* arguments);
    static void LogException(VelmirException* exception);
    static void LogException(VelmirException* exception, Object* context);

    /// Forgets the default logger; the loader calls it when the assembly is opened again.
    static void ResetLogger();
};
} // namespace KorvaEngine
