// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Platform/Velmir/VelmirException.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/Tests/ScriptingTestWorld.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace ScriptingTests
{
namespace
{
// Checks how native code creates, raises, logs and takes apart managed exceptions, and how log
// messages get managed stack traces. RaiseFromScript sends a kind name through the script method
// CallStringBinding to the binding RaiseNamed, and the raise comes back as the exception output of
// the call. Other tests create exceptions directly or call the stack trace functions, steering the
// managed side with GetStackTraceBehaviour, SetCoreModuleLoaded and SetCoreMethodsPresent. Logged
// text is checked through LogCapture and the structured entries through Records(). The base
// fixture resets those switches before each test, so a test may leave them changed.
std::string ClassName(ScriptingExceptionPtr exception)
{
    return ScriptingClassGetName(ScriptingObjectGetClass(exception));
}

std::string MessageOf(ScriptingExceptionPtr exception)
{
    // The characters are copied into the returned std::string before the temporary core string
    // goes away.
    return ScriptingStringToCoreString(exception->m_Message).c_str();
}

// A binding that raises the exception its argument names, as native binding code does.
VelmirString* RaiseNamed(VelmirString* kind)
{
    const std::string name = ScriptingStringToCoreString(kind).c_str();
    if (name == "argument")
        RaiseArgumentException("bad %s", "value");
    // 6000 characters have to exceed the message buffer: LongMessagesAreCutToTheMessageBuffer
    // expects one character less than the buffer size, which a shorter input could not supply.
    if (name == "long")
        RaiseArgumentException("%s", std::string(6000, 'x').c_str());
    if (name == "null")
        RaiseNullReferenceException();
    if (name == "nullWithMessage")
        RaiseNullReferenceException("gone %d", 3);
    if (name == "argumentNull")
        RaiseArgumentNullException("mat");
    if (name == "korva")
        RaiseKorvaException("Transform child out of bounds");
    // Takes namespace, class name and message as separate strings.
    if (name == "named")
        RaiseScriptingException("System", "IndexOutOfRangeException", "GetKey");
    // Names matched by no branch end here, "index" among them. No path returns a string: each one
    // leaves by raising, so a new branch has to raise as well.
    ScriptingRaiseException(CreateIndexOutOfRangeException("index %d", 9));
}

class ScriptingExceptions : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        // Registered without a parameter list, while RaiseFromScript looks it up with
        // "(System.String)". If the lookup did not match the two, CallStringBinding would raise
        // MissingMethodException instead. The cast drops the function's type, and
        // CallStringBinding casts it back to a function taking and returning a string, so
        // RaiseNamed must keep that signature.
        RegisterBinding("KorvaEngine.Probe::RaiseNamed", reinterpret_cast<const void*>(&RaiseNamed));
    }
    // Runs the binding from script code and hands back what script code received.
    ScriptingExceptionPtr RaiseFromScript(const char* kind)
    {
        // Arguments are added in the order CallStringBinding declares them: first the binding's
        // name, then the string handed on to it.
        ScriptingCall call(FindOwnMethod(C().probe, "CallStringBinding"));
        call.AddString("KorvaEngine.Probe::RaiseNamed(System.String)");
        call.AddString(kind);
        // The exception is expected, so it is reported through the output pointer alone and does
        // not add to the log.
        call.SetLogExceptions(false);
        // Starts as null so that callers can tell a call that raised nothing, which their
        // ASSERT_NE checks catch.
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        return exception;
    }
};

TEST_F(ScriptingExceptions, BindingsRaiseTheNamedExceptionsIntoTheCallingScript)
{
    struct Case
    {
        const char* kind;
        const char* className;
        // Null means the text is not compared; an empty string means the message has to be empty.
        const char* message;
    };
    const Case cases[] = {
        {"argument", "ArgumentException", "bad value"},
        {"null", "NullReferenceException", ""},
        {"nullWithMessage", "NullReferenceException", "gone 3"},
        {"argumentNull", "ArgumentNullException", nullptr}, // the runtime words it; the parameter name is checked below
        {"korva", "KorvaException", "Transform child out of bounds"},
        {"named", "IndexOutOfRangeException", "GetKey"},
        {"index", "IndexOutOfRangeException", "index 9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        ScriptingExceptionPtr exception = RaiseFromScript(c.kind);
        // Stops the test here, because ClassName and MessageOf both read through the pointer.
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(ClassName(exception), c.className);
        if (c.message != nullptr)
        {
            EXPECT_EQ(MessageOf(exception), c.message);
        }
    }
    // Raised a second time because the loop keeps none of its exceptions. The cast below relies on
    // ArgumentNullException deriving from ArgumentException.
    ScriptingExceptionPtr argumentNull = RaiseFromScript("argumentNull");
    EXPECT_STREQ(ScriptingStringToCoreString(static_cast<VelmirArgumentException*>(argumentNull)->m_ParamName).c_str(), "mat");
    // The engine's own exception carries the invalid-pointer result code, as its managed constructors give it.
    EXPECT_EQ(RaiseFromScript("korva")->m_HResult, static_cast<int32_t>(0x80004003u));
}

TEST_F(ScriptingExceptions, LongMessagesAreCutToTheMessageBuffer)
{
    ScriptingExceptionPtr exception = RaiseFromScript("long");
    ASSERT_NE(exception, nullptr);
    // One place of the buffer goes to the terminator, so the text is one character shorter than
    // the buffer.
    EXPECT_EQ(MessageOf(exception), std::string(kScriptingExceptionMessageBufferSize - 1, 'x'));
}

TEST_F(ScriptingExceptions, KorvaExceptionWithoutTheCoreModuleFallsBackToSystemException)
{
    // Only the lookup of loaded assembly images answers null now; the class itself could still be
    // found by name, so the fallback has to come from the image check.
    SetCoreModuleLoaded(false);
    LogCapture log;
    ScriptingExceptionPtr exception = CreateKorvaException("lost %s", "child");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassName(exception), "Exception");
    EXPECT_EQ(MessageOf(exception), "lost child");
    EXPECT_TRUE(log.Contains("Cannot create KorvaEngine.KorvaException: \"KorvaEngine.CoreModule.dll\" is not loaded"));
}

TEST_F(ScriptingExceptions, ExtractedInfoCarriesMessageStackTracesFileAndLine)
{
    ScriptingExceptionPtr exception = CreateArgumentException("bad %d", 1);
    ScriptingExceptionInfo info;
    ExtractScriptingExceptionInfo(exception, &info);
    // The class name and ": " are put in front by the test world's
    // ExtractStringFromExceptionInternal, and "stripped: " below by its PostprocessStacktrace.
    // Seeing both shows that the text went through the two managed methods.
    EXPECT_STREQ(info.message.c_str(), "ArgumentException: bad 1");
    EXPECT_STREQ(info.stackTrace.c_str(), "KorvaEngine.Probe:Run ()");
    EXPECT_STREQ(info.strippedStackTrace.c_str(), "stripped: KorvaEngine.Probe:Run ()");
    EXPECT_EQ(info.errorNumber, 0);
    // The managed method hands back a message and a trace but no source position, so the file is a
    // fixed text and the line is -1.
    EXPECT_STREQ(info.file.c_str(), "currently not available on velmir");
    EXPECT_EQ(info.line, -1);
}

TEST_F(ScriptingExceptions, FailingExtractionLogsOneErrorNamingTheSecondExceptionAndLeavesEmptyTexts)
{
    // The managed extraction now raises ArgumentNullException while it works on an
    // ArgumentException. As the classes differ, the logged text shows which of the two exceptions
    // it names.
    GetStackTraceBehaviour().extractStringRaises = true;
    LogCapture log;
    LogScriptingException(CreateArgumentException("first"), -8, nullptr, true);
    EXPECT_TRUE(log.Contains("Couldn't extract exception string from exception (another exception of class "
                             "'ArgumentNullException' was thrown while processing the stack trace)"));
    // Order matters: the error about the failed extraction comes first, then the record for the
    // exception itself, still sent but with empty texts.
    ASSERT_EQ(Records().size(), 2u);
    EXPECT_EQ(GetLogTypeFromMode(Records()[0].mode), kLogTypeError);
    EXPECT_EQ(GetLogTypeFromMode(Records()[1].mode), kLogTypeException);
    EXPECT_EQ(Records()[1].message, "");
    EXPECT_EQ(Records()[1].stackTrace, "");
    EXPECT_EQ(Records()[1].file, "");
    EXPECT_EQ(Records()[1].line, -1);
    // The original message could only have come from the extraction that failed, so it must not
    // turn up in the log.
    EXPECT_FALSE(log.Contains("first"));
}

TEST_F(ScriptingExceptions, LoggedExceptionIsOneRecordWithPrefixContextAndTheExceptionMode)
{
    LogCapture log;
    LogScriptingException(CreateArgumentException("broken"), -30, "Coroutine: ", true);
    ASSERT_EQ(Records().size(), 1u);
    const LoggedRecord& record = Records()[0];
    EXPECT_EQ(record.message, "Coroutine: ArgumentException: broken");
    EXPECT_EQ(record.mode, 0x420100);
    EXPECT_EQ(record.instanceID, -30);
    EXPECT_EQ(record.stackTrace, "KorvaEngine.Probe:Run ()");
    EXPECT_EQ(record.strippedStackTrace, "stripped: KorvaEngine.Probe:Run ()");
    EXPECT_EQ(record.file, "currently not available on velmir");
    EXPECT_TRUE(log.Contains("Coroutine: ArgumentException: broken\nKorvaEngine.Probe:Run ()"));

    LogScriptingException(CreateArgumentException("quiet"), 0, nullptr, false);
    EXPECT_EQ(Records().size(), 1u); // listeners are not told
    EXPECT_TRUE(log.Contains("ArgumentException: quiet"));
}

TEST_F(ScriptingExceptions, PostprocessingKeepsTheOutputWhenTheMethodIsMissingOrRaises)
{
    // The preset text makes an untouched output visible: a call that fails has to leave it
    // standing.
    core::string out("unchanged", kMemString);
    PostprocessScriptingStackTrace(core::string("trace", kMemString), out);
    EXPECT_STREQ(out.c_str(), "stripped: trace");

    out.assign("unchanged");
    GetStackTraceBehaviour().postprocessRaises = true;
    LogCapture log;
    PostprocessScriptingStackTrace(core::string("trace", kMemString), out);
    EXPECT_STREQ(out.c_str(), "unchanged");
    EXPECT_TRUE(log.Contains("Failed to postprocess stacktrace\n"));

    // The hook now gives no method at all. The text from the step before is still in place, so it
    // need not be set again.
    SetCoreMethodsPresent(false);
    PostprocessScriptingStackTrace(core::string("trace", kMemString), out);
    EXPECT_STREQ(out.c_str(), "unchanged");
}

TEST_F(ScriptingExceptions, LogStackTraceProviderFollowsTheModeBits)
{
    struct Case
    {
        int mode;
        const char* stackTrace;
        const char* stripped;
    };
    const Case cases[] = {
        {kLogModeError, "KorvaEngine.Probe:Run ()\n[Player.cpp line 12]",
         "stripped: KorvaEngine.Probe:Run ()\n[Player.cpp line 12]"},
        {kLogModeLog | 0x4000, "KorvaEngine.Probe:Run ()", "stripped: KorvaEngine.Probe:Run ()"},
        {kLogModeError | kLogModeNoStackTrace, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Fresh strings for each case, so an empty result cannot be confused with one left from
        // the case before.
        core::string stripped(kMemString);
        core::string stackTrace(kMemString);
        core::string file("Player.cpp", kMemString);
        int line = 12;
        ScriptingLogStackTraceProvider(core::string("message", kMemString), stripped, stackTrace, 0, file, line, c.mode, 0);
        EXPECT_STREQ(stackTrace.c_str(), c.stackTrace);
        EXPECT_STREQ(stripped.c_str(), c.stripped);
    }
}

TEST_F(ScriptingExceptions, LogStackTraceProviderGivesNothingOffTheRuntimeOrWhenExtractionFails)
{
    core::string stripped(kMemString);
    core::string stackTrace(kMemString);
    core::string file("Player.cpp", kMemString);
    int line = 1;
    // A plain std::thread has not been attached to the scripting runtime, so no managed trace can
    // be taken on it. The lambda writes to the locals by reference, so the join has to come before
    // they are read.
    std::thread detached(
        [&] { ScriptingLogStackTraceProvider(core::string(kMemString), stripped, stackTrace, 0, file, line, 0, 0); });
    detached.join();
    EXPECT_TRUE(stackTrace.empty());

    // With an empty managed trace the stripped text must be empty too, and not the bare "stripped:
    // " that postprocessing an empty string would give.
    GetStackTraceBehaviour().stackTrace.clear();
    ScriptingLogStackTraceProvider(core::string(kMemString), stripped, stackTrace, 0, file, line, 0, 0);
    EXPECT_TRUE(stackTrace.empty());
    EXPECT_TRUE(stripped.empty());

    GetStackTraceBehaviour().extractRaises = true;
    LogCapture log;
    ScriptingLogStackTraceProvider(core::string(kMemString), stripped, stackTrace, 0, file, line, 0, 0);
    EXPECT_TRUE(stackTrace.empty());
    EXPECT_TRUE(log.Contains("Failed to extract velmir stacktrace from Log message\n"));
}

TEST_F(ScriptingExceptions, InstalledProviderGivesLogMessagesTheManagedStackTrace)
{
    SetScriptStackTraceCallback(&ScriptingLogStackTraceProvider);
    SetStackTraceLogTypeFor(kLogTypeWarning, kStackTraceLogScriptOnly);
    LogCapture log;
    KORVA_WARNING("careful");
    // Both settings outlive the test and the fixture does not reset them, so they are put back
    // before the ASSERT below, which may leave the function early.
    SetStackTraceLogTypeFor(kLogTypeWarning, kStackTraceLogNone);
    SetScriptStackTraceCallback(nullptr);
    ASSERT_EQ(Records().size(), 1u);
    // rfind from position 0 that returns 0 means "starts with". What follows the bracket is not
    // compared, since it depends on where the warning stands in this source.
    EXPECT_EQ(Records()[0].stackTrace.rfind("KorvaEngine.Probe:Run ()\n[", 0), 0u);
    EXPECT_TRUE(log.Contains("careful\nKorvaEngine.Probe:Run ()"));
}
} // namespace
} // namespace ScriptingTests
