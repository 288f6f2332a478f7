// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Velmir/Tests/VelmirTestAssembly.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Testing/LogCapture.h"

namespace VelmirTests
{
namespace
{
// Checks how exceptions raised in script methods travel: into the caller's slot, to the log, to
// the unhandled exception hook, or as a C++ exception caught directly. InvokeThrow makes a Shape
// and runs its Throw method with a message, and the tests then look at what arrived. Frames copies
// the recorded stack into a vector so that it can be compared with the expected methods.
// Exceptions can also be created without being raised, in which case they carry no stack yet.
class VelmirExceptionTest : public VelmirRuntimeTest
{
protected:
    ::VelmirException* InvokeThrow(const char* message, ::VelmirException** slot)
    {
        Shape* shape = static_cast<Shape*>(VelmirObjectNew(C().shape));
        // A reference argument is passed as the object pointer itself, not as the address of a
        // variable holding it.
        void* arguments[] = {VelmirStringNew(message)};
        // An invoke that ends in an exception returns null, whether or not a slot was given.
        EXPECT_EQ(VelmirRuntimeInvoke(FindMethod(C().shape, "Throw"), shape, arguments, slot), nullptr);
        return slot != nullptr ? *slot : nullptr;
    }

    // The stack is an array of pointer-sized method entries, copied here as raw memory. An
    // exception that was never raised has a null array, whose length reads as 0, so the result is
    // an empty vector and the element address is never asked for.
    static std::vector<const VelmirMethod*> Frames(const ::VelmirException* exception)
    {
        std::vector<const VelmirMethod*> frames(VelmirArrayGetLength(exception->m_StackFrames));
        if (!frames.empty())
            std::memcpy(frames.data(), VelmirArrayAddressAt(exception->m_StackFrames, sizeof(void*), 0),
                        frames.size() * sizeof(void*));
        return frames;
    }

    // The hook is a plain function without a context argument, so what it receives has to be kept
    // in a static.
    static ::VelmirException* s_Hooked;
    static void Hook(::VelmirException* exception) { s_Hooked = exception; }
};

::VelmirException* VelmirExceptionTest::s_Hooked = nullptr;

TEST_F(VelmirExceptionTest, ExceptionRaisedInsideAMethodLandsInTheSlot)
{
    ::VelmirException* exception = nullptr;
    InvokeThrow("boom", &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(exception), VelmirGetCorlibClass(kVelmirCorlibArgumentException));
    EXPECT_EQ(VelmirStringToUTF8(exception->m_Message), "boom");
    // Innermost first; Throw's own frame is the invoke's, not a second one.
    const std::vector<const VelmirMethod*> expected = {FindMethod(C().shape, "Fail"), FindMethod(C().shape, "Throw")};
    EXPECT_EQ(Frames(exception), expected);
}

TEST_F(VelmirExceptionTest, ExceptionWithoutSlotIsReportedAsUnhandled)
{
    LogCapture log;
    // Without a slot the exception does not reach this code as a C++ exception: the invoke reports
    // it and returns.
    InvokeThrow("boom", nullptr);
    EXPECT_TRUE(log.Contains("Unhandled exception: System.ArgumentException: boom"));
    // The trace lists the innermost frame first, with parameter types but no parameter names.
    EXPECT_TRUE(log.Contains("  at Velmir.Tests.Shape::Fail(System.String)\n  at Velmir.Tests.Shape::Throw(System.String)"));
}

TEST_F(VelmirExceptionTest, HookReceivesUnhandledExceptionsInsteadOfTheLog)
{
    // The static outlives a single test, so it is cleared first. Otherwise an old value could pass
    // for a new call.
    s_Hooked = nullptr;
    VelmirSetUnhandledExceptionHook(&Hook);
    LogCapture log;
    InvokeThrow("hooked", nullptr);
    ASSERT_NE(s_Hooked, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(s_Hooked->m_Message), "hooked");
    EXPECT_FALSE(log.Contains("Unhandled exception"));
}

TEST_F(VelmirExceptionTest, NullCheckRaisesNullReference)
{
    Shape* shape = nullptr;
    // The argument array exists and its only entry is null, so it is the method's own null check
    // that raises and not the invoke.
    void* arguments[] = {shape};
    ::VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(FindMethod(C().shape, "NameOf"), nullptr, arguments, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(exception), VelmirGetCorlibClass(kVelmirCorlibNullReferenceException));
    // The message is null and not an empty string, so code that prints it has to allow for that.
    EXPECT_EQ(exception->m_Message, nullptr);
    // One frame only: the check that raises adds none of its own.
    const std::vector<const VelmirMethod*> expected = {FindMethod(C().shape, "NameOf")};
    EXPECT_EQ(Frames(exception), expected);
}

TEST_F(VelmirExceptionTest, ArgumentNullNamesTheParameter)
{
    ::VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(FindMethod(C().shape, "RaiseArgumentNull"), nullptr, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(exception), VelmirGetCorlibClass(kVelmirCorlibArgumentNullException));
    // The parameter name exists only on argument exceptions, so the cast relies on the class
    // compared just above.
    EXPECT_EQ(VelmirStringToUTF8(static_cast<VelmirArgumentException*>(exception)->m_ParamName), "value");
    EXPECT_TRUE(VelmirClassHasParent(VelmirObjectGetClass(exception), VelmirGetCorlibClass(kVelmirCorlibArgumentException)));
}

TEST_F(VelmirExceptionTest, CreatedByImageNamespaceAndClass)
{
    ::VelmirException* exception = VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "MissingMethodException", "gone");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(VelmirObjectGetClass(exception), VelmirGetCorlibClass(kVelmirCorlibMissingMethodException));
    EXPECT_EQ(VelmirStringToUTF8(exception->m_Message), "gone");
    EXPECT_EQ(exception->m_StackFrames, nullptr); // recorded when raised

    struct Case
    {
        const char* name;
        const char* message;
    };
    // The two cases fail at different steps: the first class does not exist, while Shape is found
    // but is not an exception class.
    const Case cases[] = {
        {"NoSuchException", "Cannot create exception Velmir.Tests.NoSuchException: no such class in 'Velmir.Tests.dll'"},
        {"Shape", "Cannot create exception Velmir.Tests.Shape: it does not derive from System.Exception"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(VelmirExceptionFromNameMessage(C().image, kNamespace, c.name, "text"), nullptr);
        EXPECT_TRUE(log.Contains(c.message));
    }
}

TEST_F(VelmirExceptionTest, RaisingNullRaisesNullReference)
{
    try
    {
        VelmirRaiseException(nullptr);
    }
    catch (const VelmirRaisedException& raised)
    {
        ASSERT_NE(raised.GetException(), nullptr);
        EXPECT_EQ(VelmirObjectGetClass(raised.GetException()), VelmirGetCorlibClass(kVelmirCorlibNullReferenceException));
        // Returning from the handler is the way to pass. Reaching the FAIL below means that the
        // call came back without raising.
        return;
    }
    FAIL() << "nothing was raised";
}

TEST_F(VelmirExceptionTest, ScriptCodeCanCatchACopy)
{
    ::VelmirException* original = VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "Exception", "copied");
    try
    {
        VelmirRaiseException(original);
    }
    catch (VelmirRaisedException copy) // by value: the copy holds its own handle
    {
        // Copying the C++ wrapper does not copy the script object, so the same instance must come
        // out.
        EXPECT_EQ(copy.GetException(), original);
        return;
    }
    FAIL() << "nothing was raised";
}
} // namespace
} // namespace VelmirTests
