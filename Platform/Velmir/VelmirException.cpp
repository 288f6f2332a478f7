// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/Velmir/VelmirException.h"

#include <atomic>
#include <cstring>
#include <string>

#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCallStack.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirMetadataInternal.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::atomic<VelmirUnhandledExceptionHook> s_UnhandledExceptionHook{nullptr};

VelmirException* NewException(VelmirClass* klass, const char* message)
{
    VelmirException* exception = static_cast<VelmirException*>(VelmirObjectNew(klass));
    if (exception != nullptr && message != nullptr)
        exception->m_Message = VelmirStringNew(message);
    return exception;
}

// IntPtr[] of the calling thread's shadow call stack, innermost first; null when it cannot be made.
VelmirArray* CaptureStackFrames()
{
    const VelmirMethod* frames[kVelmirMaxCallStackDepth];
    int count = VelmirCallStackGetFrames(frames, kVelmirMaxCallStackDepth, 0);
    VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibIntPtr), static_cast<uintptr_t>(count));
    if (array != nullptr && count > 0)
        std::memcpy(VelmirArrayAddressAt(array, sizeof(void*), 0), frames, sizeof(void*) * static_cast<size_t>(count));
    return array;
}

std::string DescribeException(VelmirException* exception)
{
    if (exception == nullptr)
        return "Unhandled exception: (null)";
    std::string text = "Unhandled exception: " + VelmirClassFullName(exception->m_Class);
    if (exception->m_Message != nullptr)
        text += ": " + VelmirStringToUTF8(exception->m_Message);
    VelmirArray* frames = exception->m_StackFrames;
    for (uintptr_t i = 0; i < VelmirArrayGetLength(frames); ++i)
    {
        const VelmirMethod* method;
        std::memcpy(&method, VelmirArrayAddressAt(frames, sizeof(void*), i), sizeof(method));
        text += "\n  at " + VelmirMethodFullName(method) + "(";
        for (size_t p = 0; p < method->parameters.size(); ++p)
        {
            if (p != 0)
                text += ',';
            text += VelmirClassFullName(method->parameters[p].type->klass);
            if (method->parameters[p].type->byRef)
                text += '&';
        }
        text += ")";
    }
    return text;
}
} // namespace

VelmirException* VelmirExceptionFromNameMessage(const VelmirImage* image, const char* nameSpace, const char* name,
                                                const char* message)
{
    VelmirClass* klass = VelmirClassFromName(image, nameSpace, name);
    KORVA_FAIL_COND_V(klass == nullptr, nullptr, "Cannot create exception %s.%s: no such class in '%s'",
                      nameSpace != nullptr ? nameSpace : "", name != nullptr ? name : "",
                      image != nullptr ? image->name.c_str() : "");
    KORVA_FAIL_COND_V(!VelmirClassHasParent(klass, VelmirGetCorlibClass(kVelmirCorlibException)), nullptr,
                      "Cannot create exception %s: it does not derive from System.Exception", VelmirClassFullName(klass).c_str());
    return NewException(klass, message);
}

VelmirException* VelmirExceptionArgumentNull(const char* parameterName)
{
    VelmirException* exception = NewException(VelmirGetCorlibClass(kVelmirCorlibArgumentNullException), "Value cannot be null.");
    if (exception != nullptr && parameterName != nullptr)
        static_cast<VelmirArgumentException*>(exception)->m_ParamName = VelmirStringNew(parameterName);
    return exception;
}

void VelmirRaiseException(VelmirException* exception)
{
    if (exception == nullptr)
        VelmirRaiseNullReferenceException();
    if (exception->m_StackFrames == nullptr)
        exception->m_StackFrames = CaptureStackFrames();
    throw VelmirRaisedException(exception);
}

void VelmirRaiseNullReferenceException()
{
    VelmirRaiseCorlibException(kVelmirCorlibNullReferenceException, nullptr);
}

void VelmirRaiseCorlibException(VelmirCorlibClass id, const char* message)
{
    VelmirException* exception = NewException(VelmirGetCorlibClass(id), message);
    // Without an exception object there is nothing to unwind with; carrying on would lose the failure.
    if (exception == nullptr)
        KORVA_FATAL("Cannot raise a managed exception: creating it failed");
    VelmirRaiseException(exception);
}

void VelmirReportUnhandledExceptionToLog(VelmirException* exception)
{
    KORVA_ERROR("%s", DescribeException(exception).c_str());
}

void VelmirSetUnhandledExceptionHook(VelmirUnhandledExceptionHook hook)
{
    s_UnhandledExceptionHook.store(hook);
}

void VelmirUnhandledException(VelmirException* exception)
{
    VelmirUnhandledExceptionHook hook = s_UnhandledExceptionHook.load();
    if (hook != nullptr)
    {
        try
        {
            hook(exception);
        }
        catch (const VelmirRaisedException& raised)
        {
            KORVA_ERROR("The unhandled-exception handler raised:\n%s\nwhile handling:\n%s",
                        DescribeException(raised.GetException()).c_str(), DescribeException(exception).c_str());
        }
    }
    else
        KORVA_ERROR("%s", DescribeException(exception).c_str());
    if (VelmirRuntimeGetUnhandledExceptionPolicy() == kVelmirUnhandledPolicyCurrent)
        KORVA_FATAL("Stopping after an unhandled managed exception");
}

VelmirRaisedException::VelmirRaisedException(VelmirException* exception) : m_Handle(VelmirGCHandleNew(exception)) {}

VelmirRaisedException::VelmirRaisedException(const VelmirRaisedException& other)
    : m_Handle(VelmirGCHandleNew(other.GetException()))
{
}

VelmirRaisedException::~VelmirRaisedException()
{
    VelmirGCHandleFree(m_Handle);
}

VelmirException* VelmirRaisedException::GetException() const
{
    return static_cast<VelmirException*>(VelmirGCHandleGetTarget(m_Handle));
}
