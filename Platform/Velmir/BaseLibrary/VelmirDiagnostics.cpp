// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Diagnostics: StackTrace and StackFrame over the shadow call stack, and Stopwatch.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCallStack.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
struct StackFrame : VelmirObject
{
    const VelmirMethod* m_Method;
    VelmirString* m_FileName;
    int32_t m_Line;

    VelmirObject* GetMethod() { return m_Method != nullptr ? VelmirReflectionMethodObject(m_Method) : nullptr; }
    VelmirString* GetFileName() { return m_FileName; }
    int32_t GetFileLineNumber() { return m_Line; }
    int32_t GetFileColumnNumber() { return 0; }
    int32_t GetILOffset() { return 0; }
};

struct StackTrace : VelmirObject
{
    VelmirArray* m_Frames; // StackFrame[], innermost first

    // The calling thread's frames, less this class's own constructor frame and then `skip` more.
    void Capture(int32_t skip, bool fileInfo)
    {
        if (skip < 0)
            BaseRaiseArgumentOutOfRange("skipFrames", "Non-negative number required.");
        VelmirCallStackLocation locations[kVelmirMaxCallStackDepth];
        int count = VelmirCallStackGetLocations(locations, kVelmirMaxCallStackDepth, 0);
        int first = 0;
        while (first < count && locations[first].method != nullptr && locations[first].method->klass == m_Class)
            ++first;
        first += skip;
        BaseObjectList frames;
        for (int i = first; i < count; ++i)
            frames.push_back(NewFrame(locations[i], fileInfo));
        Store(frames);
    }
    static StackFrame* NewFrame(const VelmirCallStackLocation& location, bool fileInfo)
    {
        auto* frame = static_cast<StackFrame*>(VelmirObjectNew(VelmirBase().classes.stackFrame));
        if (frame == nullptr)
            BaseRaiseInvalidOperation("Out of memory making a stack frame.");
        frame->m_Method = location.method;
        if (fileInfo && location.file != nullptr)
        {
            frame->m_FileName = VelmirStringNew(location.file);
            frame->m_Line = location.line;
        }
        return frame;
    }
    void Store(const BaseObjectList& frames)
    {
        m_Frames = VelmirArrayNew(VelmirBase().classes.stackFrame, frames.size());
        if (m_Frames == nullptr)
            BaseRaiseInvalidOperation("Out of memory making a stack trace.");
        if (!frames.empty())
            std::memcpy(VelmirArrayAddressAt(m_Frames, sizeof(void*), 0), frames.data(), frames.size() * sizeof(void*));
    }

    void Construct() { Capture(0, false); }
    void ConstructFileInfo(bool fileInfo) { Capture(0, fileInfo); }
    void ConstructSkip(int32_t skip) { Capture(skip, false); }
    void ConstructSkipFileInfo(int32_t skip, bool fileInfo) { Capture(skip, fileInfo); }
    // The frames recorded when the exception was first raised (no source places).
    void ConstructException(VelmirException* exception, bool)
    {
        if (exception == nullptr)
            BaseRaiseArgumentNull("e");
        BaseObjectList frames;
        VelmirArray* recorded = exception->m_StackFrames;
        for (uintptr_t i = 0; i < VelmirArrayGetLength(recorded); ++i)
        {
            const VelmirMethod* method;
            std::memcpy(&method, VelmirArrayAddressAt(recorded, sizeof(void*), i), sizeof(method));
            frames.push_back(NewFrame({method, nullptr, 0}, false));
        }
        Store(frames);
    }
    int32_t GetFrameCount() { return static_cast<int32_t>(VelmirArrayGetLength(m_Frames)); }
    VelmirObject* GetFrame(int32_t index)
    {
        if (index < 0 || index >= GetFrameCount())
            return nullptr;
        return *static_cast<VelmirObject**>(VelmirArrayAddressAt(m_Frames, sizeof(void*), static_cast<uintptr_t>(index)));
    }
    VelmirArray* GetFrames()
    {
        VelmirArray* copy = VelmirArrayNew(VelmirBase().classes.stackFrame, VelmirArrayGetLength(m_Frames));
        if (copy != nullptr && GetFrameCount() > 0)
            std::memcpy(VelmirArrayAddressAt(copy, sizeof(void*), 0), VelmirArrayAddressAt(m_Frames, sizeof(void*), 0),
                        VelmirArrayGetLength(m_Frames) * sizeof(void*));
        return copy;
    }
    // "  at Ns.Class.Method (Type name) in file:line" per frame.
    VelmirString* ToString()
    {
        std::string text;
        for (int32_t i = 0; i < GetFrameCount(); ++i)
        {
            auto* frame = static_cast<StackFrame*>(GetFrame(i));
            const VelmirMethod* method = frame->m_Method;
            if (method == nullptr)
                continue;
            text += "  at " + VelmirClassFullName(method->klass) + "." + method->name + " (";
            for (size_t p = 0; p < method->parameters.size(); ++p)
            {
                if (p != 0)
                    text += ", ";
                text += VelmirClassFullName(method->parameters[p].type->klass) + (method->parameters[p].type->byRef ? "&" : "");
                if (!method->parameters[p].name.empty())
                    text += " " + method->parameters[p].name;
            }
            text += ")";
            if (frame->m_FileName != nullptr)
                text += " in " + VelmirStringToUTF8(frame->m_FileName) + ":" + std::to_string(frame->m_Line);
            text += "\n";
        }
        return VelmirStringNew(text.c_str());
    }
};

// Stopwatch ticks are nanoseconds of the monotonic clock.
int64_t s_Frequency = 1000000000;
bool s_IsHighResolution = true;

int64_t Timestamp()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Stopwatch : VelmirObject
{
    int64_t m_Elapsed;
    int64_t m_StartTimestamp;
    bool m_IsRunning;

    void Construct() {}
    void Start()
    {
        if (!m_IsRunning)
        {
            m_StartTimestamp = Timestamp();
            m_IsRunning = true;
        }
    }
    void Stop()
    {
        if (m_IsRunning)
        {
            m_Elapsed += Timestamp() - m_StartTimestamp;
            m_IsRunning = false;
        }
    }
    void Reset()
    {
        m_Elapsed = 0;
        m_IsRunning = false;
    }
    void Restart()
    {
        m_Elapsed = 0;
        m_StartTimestamp = Timestamp();
        m_IsRunning = true;
    }
    int64_t ElapsedNanoseconds() { return m_Elapsed + (m_IsRunning ? Timestamp() - m_StartTimestamp : 0); }
    int64_t GetElapsedTicks() { return ElapsedNanoseconds(); }
    int64_t GetElapsedMilliseconds() { return ElapsedNanoseconds() / 1000000; }
    int64_t GetElapsed() { return ElapsedNanoseconds() / 100; } // TimeSpan ticks
    bool GetIsRunning() { return m_IsRunning; }
    static VelmirObject* StartNew()
    {
        auto* stopwatch = static_cast<Stopwatch*>(VelmirObjectNew(VelmirBase().classes.stopwatch));
        if (stopwatch == nullptr)
            BaseRaiseInvalidOperation("Cannot create a stopwatch.");
        stopwatch->Start();
        return stopwatch;
    }
    static int64_t GetTimestamp() { return Timestamp(); }
};
} // namespace

void VelmirBaseRegisterDiagnostics(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const char* diagnostics = "System.Diagnostics";
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* longType = BaseType(kVelmirCorlibInt64);
    const VelmirType* stringType = BaseType(kVelmirCorlibString);

    c.stackFrame = BaseAddClass(image, diagnostics, "StackFrame", sizeof(StackFrame));
    VelmirClassBuilder(c.stackFrame)
        .Field("_method", BaseType(kVelmirCorlibIntPtr), VelmirOffsetOf(&StackFrame::m_Method), kVelmirFieldAttributePrivate)
        .Field("_fileName", stringType, &StackFrame::m_FileName, kVelmirFieldAttributePrivate)
        .Field("_line", intType, &StackFrame::m_Line, kVelmirFieldAttributePrivate)
        .Method<&StackFrame::GetMethod>("GetMethod", BaseType(c.methodBase), {}, kBaseVirtual)
        .Method<&StackFrame::GetFileName>("GetFileName", stringType, {}, kBaseVirtual)
        .Method<&StackFrame::GetFileLineNumber>("GetFileLineNumber", intType, {}, kBaseVirtual)
        .Method<&StackFrame::GetFileColumnNumber>("GetFileColumnNumber", intType, {}, kBaseVirtual)
        .Method<&StackFrame::GetILOffset>("GetILOffset", intType, {}, kBaseVirtual);

    c.stackTrace = BaseAddClass(image, diagnostics, "StackTrace", sizeof(StackTrace));
    using T = StackTrace;
    VelmirClassBuilder(c.stackTrace)
        .Field("_frames", BaseArrayType(c.stackFrame), &StackTrace::m_Frames, kVelmirFieldAttributePrivate)
        .Method<&T::Construct>(".ctor", voidType, {}, kBaseConstructor)
        .Method<&T::ConstructFileInfo>(".ctor", voidType, {{boolType, "fNeedFileInfo"}}, kBaseConstructor)
        .Method<&T::ConstructSkip>(".ctor", voidType, {{intType, "skipFrames"}}, kBaseConstructor)
        .Method<&T::ConstructSkipFileInfo>(".ctor", voidType, {{intType, "skipFrames"}, {boolType, "fNeedFileInfo"}},
                                           kBaseConstructor)
        .Method<&T::ConstructException>(".ctor", voidType, {{BaseType(kVelmirCorlibException), "e"}, {boolType, "fNeedFileInfo"}},
                                        kBaseConstructor)
        .Method<&T::GetFrameCount>("get_FrameCount", intType, {}, kBaseVirtual)
        .Method<&T::GetFrame>("GetFrame", BaseType(c.stackFrame), {{intType, "index"}}, kBaseVirtual)
        .Method<&T::GetFrames>("GetFrames", BaseArrayType(c.stackFrame), {}, kBaseVirtual)
        .Method<&T::ToString>("ToString", stringType, {}, kBaseVirtual)
        .Property("FrameCount", "get_FrameCount", nullptr);

    c.stopwatch = BaseAddClass(image, diagnostics, "Stopwatch", sizeof(Stopwatch));
    using W = Stopwatch;
    VelmirClassBuilder(c.stopwatch)
        .Field("_elapsed", longType, &W::m_Elapsed, kVelmirFieldAttributePrivate)
        .Field("_startTimeStamp", longType, &W::m_StartTimestamp, kVelmirFieldAttributePrivate)
        .Field("_isRunning", boolType, &W::m_IsRunning, kVelmirFieldAttributePrivate)
        .StaticField("Frequency", longType, &s_Frequency, kVelmirFieldAttributePublic | kVelmirFieldAttributeInitOnly)
        .StaticField("IsHighResolution", boolType, &s_IsHighResolution,
                     kVelmirFieldAttributePublic | kVelmirFieldAttributeInitOnly)
        .Method<&W::Construct>(".ctor", voidType, {}, kBaseConstructor)
        .Method<&W::Start>("Start", voidType, {})
        .Method<&W::Stop>("Stop", voidType, {})
        .Method<&W::Reset>("Reset", voidType, {})
        .Method<&W::Restart>("Restart", voidType, {})
        .Method<&W::StartNew>("StartNew", BaseType(c.stopwatch), {}, kBaseStatic)
        .Method<&W::GetTimestamp>("GetTimestamp", longType, {}, kBaseStatic)
        .Method<&W::GetElapsedTicks>("get_ElapsedTicks", longType, {})
        .Method<&W::GetElapsedMilliseconds>("get_ElapsedMilliseconds", longType, {})
        .Method<&W::GetElapsed>("get_Elapsed", BaseType(c.timeSpan), {})
        .Method<&W::GetIsRunning>("get_IsRunning", boolType, {})
        .Property("Elapsed", "get_Elapsed", nullptr)
        .Property("ElapsedMilliseconds", "get_ElapsedMilliseconds", nullptr)
        .Property("ElapsedTicks", "get_ElapsedTicks", nullptr)
        .Property("IsRunning", "get_IsRunning", nullptr);
}
