// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/StackTraceUtility.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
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
namespace T = StackTraceTexts;

std::string s_ProjectFolderPath;
// The catcher, made on first registration; a global the collector scans.
VelmirDelegate* s_Catcher = nullptr;

std::string ToUTF8(VelmirString* text)
{
    return text != nullptr ? VelmirStringToUTF8(text) : std::string();
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string Trim(std::string_view text)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return std::string();
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    if (from.empty())
        return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

VelmirObject* Call(const VelmirMethod* method, void* self, void** arguments)
{
    VelmirException* exception = nullptr;
    VelmirObject* result = VelmirRuntimeInvoke(method, self, arguments, &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

template <typename V> V ReadField(const VelmirObject* object, const char* name)
{
    const VelmirField* field = VelmirClassGetFieldFromName(VelmirObjectGetClass(object), name);
    V value{};
    if (field != nullptr)
        std::memcpy(&value, reinterpret_cast<const char*>(object) + VelmirFieldGetOffset(field), sizeof(V));
    return value;
}

bool IsExemptFrame(const char* nameSpace, const char* typeName, const char* methodName)
{
    if (std::strcmp(nameSpace, T::kExemptNamespace) == 0)
    {
        for (const char* type : T::kExemptTypes)
            if (std::strcmp(typeName, type) == 0)
                return true;
        if (std::strcmp(typeName, T::kExemptMethodType) == 0 && std::strcmp(methodName, T::kExemptMethodName) == 0)
            return true;
    }
    return std::strcmp(nameSpace, T::kExemptSecondNamespace) == 0 && std::strcmp(typeName, T::kExemptSecondType) == 0;
}

// The path shown for a frame: without the project folder when it lies under it.
std::string ShownPath(const std::string& path)
{
    if (s_ProjectFolderPath.empty())
        return path;
    std::string normalized = path;
    ReplaceAll(normalized, T::kSeparatorFrom, T::kSeparatorTo);
    if (!StartsWith(normalized, s_ProjectFolderPath))
        return path;
    return path.substr(s_ProjectFolderPath.size());
}

std::string FormatFrames(VelmirObject* stackTrace)
{
    std::string text;
    text.reserve(255);
    VelmirArray* frames = ReadField<VelmirArray*>(stackTrace, "_frames");
    const uintptr_t count = frames != nullptr ? VelmirArrayGetLength(frames) : 0;
    for (uintptr_t i = 0; i < count; ++i)
    {
        VelmirObject* frame = *static_cast<VelmirObject**>(VelmirArrayAddressAt(frames, sizeof(void*), i));
        const VelmirMethod* method = frame != nullptr ? ReadField<const VelmirMethod*>(frame, "_method") : nullptr;
        const VelmirClass* type = method != nullptr ? VelmirMethodGetClass(method) : nullptr;
        if (type == nullptr)
            continue;
        const char* nameSpace = VelmirClassGetNamespace(type);
        if (nameSpace != nullptr && nameSpace[0] != '\0')
            text.append(nameSpace).append(T::kNamespaceSeparator);
        text.append(VelmirClassGetName(type)).append(T::kMemberSeparator);
        text.append(VelmirMethodGetName(method)).append(T::kOpening);
        for (int p = 0; p < VelmirMethodGetParamCount(method); ++p)
        {
            if (p != 0)
                text.append(T::kListSeparator);
            text.append(VelmirClassGetName(VelmirClassFromType(VelmirMethodGetParam(method, p))));
        }
        text.append(T::kClosing);
        VelmirString* file = ReadField<VelmirString*>(frame, "_fileName");
        if (file != nullptr &&
            !IsExemptFrame(nameSpace != nullptr ? nameSpace : "", VelmirClassGetName(type), VelmirMethodGetName(method)))
        {
            text.append(T::kLocationOpening).append(ShownPath(VelmirStringToUTF8(file))).append(T::kMemberSeparator);
            text.append(std::to_string(ReadField<int32_t>(frame, "_line"))).append(T::kClosing);
        }
        text.append(T::kEndOfLine);
    }
    return text;
}

// The calling thread's managed stack with file places, less `skip` frames.
std::string CurrentStack(int32_t skip)
{
    VelmirClass* stackTraceClass = VelmirGetBaseClasses().stackTrace;
    VelmirObject* stackTrace = VelmirObjectNew(stackTraceClass);
    bool fileInfo = true;
    void* arguments[] = {&skip, &fileInfo};
    Call(VelmirClassFindMethod(stackTraceClass, ".ctor", 2), stackTrace, arguments);
    return FormatFrames(stackTrace);
}

bool IsSystemFrame(std::string_view text)
{
    for (const char* prefix : T::kSystemPrefixes)
        if (StartsWith(text, prefix))
            return true;
    return false;
}

VelmirString* TraceText(VelmirException* exception)
{
    const VelmirMethod* getter = VelmirClassFindMethod(VelmirObjectGetClass(exception), "get_StackTrace", 0);
    return getter != nullptr ? reinterpret_cast<VelmirString*>(Call(getter, exception, nullptr)) : nullptr;
}
} // namespace

void StackTraceUtility::SetProjectFolder(VelmirString* folder)
{
    s_ProjectFolderPath = ToUTF8(folder);
    ReplaceAll(s_ProjectFolderPath, T::kSeparatorFrom, T::kSeparatorTo);
}

VelmirString* StackTraceUtility::ExtractStackTrace()
{
    return VelmirStringNew(CurrentStack(1).c_str());
}

VelmirString* StackTraceUtility::FormatStackTrace(VelmirObject* stackTrace)
{
    return VelmirStringNew(FormatFrames(NullCheck(stackTrace)).c_str());
}

void StackTraceUtility::ExtractStringFromExceptionInternal(VelmirObject* exceptionObject, VelmirString*& message,
                                                           VelmirString*& stackTrace)
{
    if (exceptionObject == nullptr)
        VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException", T::kNullException));
    if (!VelmirClassHasParent(VelmirObjectGetClass(exceptionObject), VelmirGetCorlibClass(kVelmirCorlibException)))
        VelmirRaiseException(
            VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "ArgumentException", T::kNotAnException));

    std::string trace;
    std::string line;
    for (auto* exception = static_cast<VelmirException*>(exceptionObject); exception != nullptr;
         exception = exception->m_InnerException)
    {
        const std::string own = ToUTF8(TraceText(exception));
        trace = trace.empty() ? own : own + T::kEndOfLine + trace;
        line = VelmirClassGetName(VelmirObjectGetClass(exception));
        const std::string text = ToUTF8(exception->m_Message);
        if (!Trim(text).empty())
            line.append(T::kMessageSeparator).append(text);
        if (exception->m_InnerException != nullptr)
            trace = T::kRethrow + line + T::kEndOfLine + trace;
    }
    message = VelmirStringNew(line.c_str());
    stackTrace = VelmirStringNew((trace + T::kEndOfLine + CurrentStack(1)).c_str());
}

VelmirString* StackTraceUtility::PostprocessStacktrace(VelmirString* traceText, bool strip)
{
    if (traceText == nullptr)
        return VelmirStringNew("");
    const std::string input = VelmirStringToUTF8(traceText);
    std::vector<std::string> pieces;
    for (size_t start = 0;;)
    {
        const size_t end = input.find('\n', start);
        pieces.push_back(Trim(std::string_view(input).substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string result;
    result.reserve(input.size());
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        std::string piece = pieces[i];
        if (piece.empty() || piece[0] == '\n' || StartsWith(piece, T::kNoisePrefix))
            continue;
        if (strip && StartsWith(piece, T::kStopPrefix))
            break;
        if (strip && i + 1 < pieces.size() && IsSystemFrame(piece))
        {
            if (IsSystemFrame(pieces[i + 1]))
                continue;
            const size_t location = piece.find(T::kLocationMarker);
            if (location != std::string::npos)
                piece.erase(location);
        }
        bool noise = false;
        for (const char* text : T::kNoiseTexts)
            noise = noise || piece.find(text) != std::string::npos;
        if (noise || (strip && StartsWith(piece, T::kOpeningBracket) && EndsWith(piece, T::kClosingBracket)))
            continue;
        if (StartsWith(piece, T::kFramePrefix))
            piece.erase(0, 3);
        const size_t offset = piece.find(T::kOffsetOpening);
        if (offset != std::string::npos)
        {
            const size_t closing = piece.find(T::kClosingBracket, offset);
            if (closing != std::string::npos && closing > offset)
                piece.erase(offset, closing - offset + std::strlen(T::kClosingBracket));
        }
        ReplaceAll(piece, T::kMissingFile, "");
        ReplaceAll(piece, T::kSeparatorFrom, T::kSeparatorTo);
        if (!s_ProjectFolderPath.empty())
            ReplaceAll(piece, s_ProjectFolderPath, "");
        for (char& c : piece)
            if (c == '\\')
                c = '/';
        const size_t in = piece.rfind(T::kInMarker);
        if (in != std::string::npos)
        {
            piece.replace(in, 5, T::kLocationOpening);
            piece.append(T::kClosing);
        }
        result.append(piece).append(T::kEndOfLine);
    }
    return VelmirStringNew(result.c_str());
}

bool StackTraceUtility::IsSystemFrameText(VelmirObject* name)
{
    if (name != nullptr && VelmirObjectGetClass(name) != VelmirGetCorlibClass(kVelmirCorlibString))
        VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirClassGetImage(VelmirGetBaseClasses().invalidCastException),
                                                            "System", "InvalidCastException", "Specified cast is not valid."));
    return name != nullptr && IsSystemFrame(VelmirStringToUTF8(reinterpret_cast<VelmirString*>(name)));
}

void StackTraceUtility::Reset()
{
    s_ProjectFolderPath.clear();
}

void UnhandledExceptionHandler::RegisterUECatcher()
{
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    if (s_Catcher == nullptr)
        s_Catcher = VelmirDelegateCreate(
            base.unhandledExceptionEventHandler, nullptr,
            VelmirClassFindMethod(GetCoreModuleClasses().unhandledExceptionHandler, "OnUnhandledException", 2));
    VelmirObject* domain = Call(VelmirClassFindMethod(base.appDomain, "get_CurrentDomain", 0), nullptr, nullptr);
    void* arguments[] = {s_Catcher};
    Call(VelmirClassFindMethod(base.appDomain, "add_UnhandledException", 1), domain, arguments);
}

void UnhandledExceptionHandler::OnUnhandledException(VelmirObject*, VelmirObject* arguments)
{
    VelmirObject* thrown =
        Call(VelmirClassFindMethod(VelmirObjectGetClass(NullCheck(arguments)), "get_ExceptionObject", 0), arguments, nullptr);
    if (thrown == nullptr || !VelmirClassHasParent(VelmirObjectGetClass(thrown), VelmirGetCorlibClass(kVelmirCorlibException)))
    {
        NativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
        return;
    }
    auto* exception = static_cast<VelmirException*>(thrown);
    LogExceptionChain(exception);
    NativeUnhandledExceptionHandler(VelmirStringNew(VelmirClassGetName(VelmirObjectGetClass(exception))), exception->m_Message,
                                    TraceText(exception));
}

void UnhandledExceptionHandler::LogExceptionChain(VelmirException* exception)
{
    for (; exception != nullptr; exception = exception->m_InnerException)
        DebugLog::LogException(exception);
}

void UnhandledExceptionHandler::NativeUnhandledExceptionHandler(VelmirString* typeName, VelmirString* message,
                                                                VelmirString* stackTrace)
{
    static Binding<void(VelmirString*, VelmirString*, VelmirString*)> s_Handler(
        "KorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,System.String,System.String)");
    s_Handler(typeName, message, stackTrace);
}

void UnhandledExceptionHandler::Reset()
{
    s_Catcher = nullptr;
}
} // namespace KorvaEngine
