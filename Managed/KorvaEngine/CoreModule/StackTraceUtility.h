// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.StackTraceUtility: managed stack traces in the engine's one-line-per-frame form, the message and
// trace of an exception chain, and the clean-up of trace texts the runtime writes. The engine calls these by
// name when it logs from script code. KorvaEngine.UnhandledExceptionHandler: the catcher of the domain's
// unhandled exceptions, which logs the chain and hands the outer exception to the engine. Attached threads.
#pragma once

#include "Platform/Velmir/VelmirObject.h"

struct VelmirException;
struct VelmirString;

namespace KorvaEngine
{
// The fixed texts of the trace format and of the clean-up, one constant each.
namespace StackTraceTexts
{
inline constexpr char kNamespaceSeparator[] = ".";
inline constexpr char kMemberSeparator[] = ":";
inline constexpr char kOpening[] = "(";
inline constexpr char kListSeparator[] = ", ";
inline constexpr char kClosing[] = ")";
inline constexpr char kLocationOpening[] = " (at ";
inline constexpr char kEndOfLine[] = "\n";
// Paths are shown with forward slashes.
inline constexpr char kSeparatorFrom[] = "\\";
inline constexpr char kSeparatorTo[] = "/";
// Frames of the logging machinery show no location.
inline constexpr char kExemptNamespace[] = "KorvaEngine";
inline constexpr const char* kExemptTypes[] = {"DebugLog", "DebugLogHandler", "Logger"};
inline constexpr char kExemptSecondNamespace[] = "KorvaEngine.Assertions";
inline constexpr char kExemptSecondType[] = "Assert";
inline constexpr char kExemptMethodType[] = "ScriptBehaviour";
inline constexpr char kExemptMethodName[] = "print";
// Frames of these namespaces are the runtime's own.
inline constexpr const char* kSystemPrefixes[] = {"System.",  "Velmir.", "Microsoft.", "Korva.Internal.", "KorvaEngine.Internal.",
                                                  "Internal."};
// Clean-up of runtime trace texts.
inline constexpr char kNoisePrefix[] = "--- End of";
inline constexpr const char* kNoiseTexts[] = {"KorvaEngine.DebugLogHandler:", "KorvaEngine.Logger:", "KorvaEngine.DebugLog:"};
inline constexpr char kStopPrefix[] = "KorvaEngine.SetupCoroutine";
inline constexpr char kLocationMarker[] = " (at ";
inline constexpr char kFramePrefix[] = "at "; // three characters
inline constexpr char kOpeningBracket[] = "[";
inline constexpr char kClosingBracket[] = "]";
inline constexpr char kOffsetOpening[] = " [0x";
inline constexpr char kMissingFile[] = "<no file>";
inline constexpr char kInMarker[] = " in: "; // five characters
// Exception texts.
inline constexpr char kMessageSeparator[] = ": ";
inline constexpr char kRethrow[] = "Rethrown as ";
inline constexpr char kNullException[] = "The exception to describe is null.";
inline constexpr char kNotAnException[] = "The object to describe is not an exception.";
} // namespace StackTraceTexts

class StackTraceUtility
{
public:
    static void SetProjectFolder(VelmirString* folder);
    /// The calling thread's managed stack with file places, less this method's frame, formatted.
    static VelmirString* ExtractStackTrace();
    /// `stackTrace` is a System.Diagnostics.StackTrace.
    static VelmirString* FormatStackTrace(VelmirObject* stackTrace);
    static void ExtractStringFromExceptionInternal(VelmirObject* exception, VelmirString*& message, VelmirString*& stackTrace);
    static VelmirString* PostprocessStacktrace(VelmirString* trace, bool strip);
    /// Raises InvalidCastException when `name` is not a string.
    static bool IsSystemFrameText(VelmirObject* name);

    /// Forgets the project folder; the loader calls it when the assembly is opened again.
    static void Reset();
};

class UnhandledExceptionHandler
{
public:
    /// Adds the catcher (made once) to the current domain's UnhandledException event.
    static void RegisterUECatcher();
    static void OnUnhandledException(VelmirObject* sender, VelmirObject* arguments);
    /// The exception, then each inner exception, through DebugLog.LogException.
    static void LogExceptionChain(VelmirException* exception);
    /// Calls the engine's NativeUnhandledExceptionHandler binding.
    static void NativeUnhandledExceptionHandler(VelmirString* typeName, VelmirString* message, VelmirString* stackTrace);

    static void Reset();
};
} // namespace KorvaEngine
