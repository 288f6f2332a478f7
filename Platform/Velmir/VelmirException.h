// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Managed exceptions: their layout, creation, raising, and the report of unhandled ones.
//
// Raising is a C++ throw of VelmirRaisedException that carries the managed exception. It is caught only at
// the invoke boundaries (VelmirRuntimeInvoke and friends), which hand the exception back to native code;
// script code may also catch it like a managed catch block. Code that raises releases its native temporaries
// by RAII before the throw leaves it.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirString;
struct VelmirArray;
struct VelmirImage;

// System.Exception.
struct VelmirException : VelmirObject
{
    VelmirString* m_Message;
    VelmirException* m_InnerException;
    // IntPtr[] of the methods on the shadow call stack when the exception was first raised, innermost first.
    VelmirArray* m_StackFrames;
    int32_t m_HResult;
};
VELMIR_ASSERT_OFFSET(VelmirException, m_Message, 16)
VELMIR_ASSERT_OFFSET(VelmirException, m_StackFrames, 32)

// System.ArgumentException and its subclasses.
struct VelmirArgumentException : VelmirException
{
    VelmirString* m_ParamName;
};
VELMIR_ASSERT_OFFSET(VelmirArgumentException, m_ParamName, 48)

/// New exception of the class (namespace, name) in the image with the message (null: no message); no
/// constructor runs. Null after an error log when the class is missing or does not derive from
/// System.Exception; attached threads.
VelmirException* VelmirExceptionFromNameMessage(const VelmirImage* image, const char* nameSpace, const char* name,
                                                const char* message);
/// New System.ArgumentNullException naming the parameter; attached threads.
VelmirException* VelmirExceptionArgumentNull(const char* parameterName);
/// Raises the exception into the managed caller; never returns. The first raise records the shadow call stack
/// in the exception. Raising null raises a NullReferenceException instead; attached threads.
[[noreturn]] void VelmirRaiseException(VelmirException* exception);
/// Raises a new System.NullReferenceException with no message; never returns.
[[noreturn]] void VelmirRaiseNullReferenceException();

/// C++ does not raise on a null `this`: script code that must raise NullReferenceException checks through this.
template <typename T> T* NullCheck(T* pointer)
{
    if (pointer == nullptr)
        VelmirRaiseNullReferenceException();
    return pointer;
}

/// Receives unhandled exceptions in place of the runtime's own report (the base library raises its domain's
/// unhandled-exception event from it); null restores the runtime's report.
using VelmirUnhandledExceptionHook = void (*)(VelmirException* exception);
void VelmirSetUnhandledExceptionHook(VelmirUnhandledExceptionHook hook);
/// The runtime's own report of an unhandled exception: an error log with the type, message and recorded frames.
/// The hook calls it when nothing else handled the exception; any thread.
void VelmirReportUnhandledExceptionToLog(VelmirException* exception);
/// Reports an exception that no managed code caught: through the hook when set, else as an error log with the
/// type, message and recorded frames. Under the "current" policy the process then stops; any thread.
void VelmirUnhandledException(VelmirException* exception);

// The C++ exception that carries a managed exception while it unwinds. It holds a strong handle on the
// managed object: the C++ exception itself lives in memory the collector does not scan.
class VelmirRaisedException
{
public:
    explicit VelmirRaisedException(VelmirException* exception);
    VelmirRaisedException(const VelmirRaisedException& other);
    VelmirRaisedException& operator=(const VelmirRaisedException&) = delete;
    ~VelmirRaisedException();

    VelmirException* GetException() const;

private:
    uint32_t m_Handle;
};
