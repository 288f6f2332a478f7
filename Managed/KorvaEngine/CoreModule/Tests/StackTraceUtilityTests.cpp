// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/StackTraceUtility.h"

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::StackTraceUtility;
using KorvaEngine::UnhandledExceptionHandler;

// Checks how managed stack traces and exceptions turn into text, and how the unhandled exception
// catcher passes them on. The fixture loads a small assembly whose class and method names reappear
// in the expected texts, installs a recording log handler and binds a recording function in place
// of the engine's native one. Tests then build traces, exception chains or event arguments by
// hand, call the code under test, and read either its returned text or the shared records
// s_LoggedExceptions and s_Handed. SetUp must have run before the class pointers or those records
// are used.
void Nothing() {}
// The body is irrelevant, but the parameters agree with the Int32 and Single declared for it in
// LoadTraceTestTypes, which the formatted frame prints as "Jump(Int32, Single)".
void Jump(int32_t, float) {}

// Messages in the order they were logged, so a test can check the order in which a chain is
// walked. SetUp empties it, since it outlives a single test.
std::vector<std::string> s_LoggedExceptions;

// Stands in for the default logger's handler to see which exceptions the catcher logs.
struct RecordingHandler : VelmirObject
{
    // Empty on purpose: only exceptions are of interest, yet the class is declared as an
    // implementation of the log handler interface and so binds this method as well.
    void LogFormat(int32_t, KorvaEngine::Object*, VelmirString*, VelmirArray*) {}
    void LogException(VelmirException* exception, KorvaEngine::Object*)
    {
        // The text is copied into a std::string at once, so the record does not depend on the
        // managed exception afterwards.
        s_LoggedExceptions.push_back(VelmirStringToUTF8(exception->m_Message));
    }
};

// These three pointers are filled by LoadTraceTestTypes and are null until SetUp has opened the
// test assembly.
VelmirClass* s_RecordingHandler = nullptr;
VelmirClass* s_Player = nullptr; // no namespace
VelmirClass* s_Level = nullptr;  // Game.Logic

// Loader callback given to VelmirRegisterAssembly. It reads the core module's classes for the
// handler's parameter types and interface, so those classes must be available when it runs.
void LoadTraceTestTypes(VelmirImage* image)
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    // Jump and Nothing are free functions without an object parameter, so their managed methods
    // have to be static.
    constexpr uint32_t kStatic = kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic;
    // The empty namespace covers the case in which a frame text must start with the bare class
    // name, "Player:Jump", without a leading dot.
    s_Player = VelmirImageAddClass(image, {.nameSpace = "", .name = "Player"});
    VelmirClassBuilder(s_Player).Method<&Jump>(
        "Jump", voidType, {{VelmirCorlibType(kVelmirCorlibInt32), "height"}, {VelmirCorlibType(kVelmirCorlibSingle), "speed"}},
        kStatic);
    s_Level = VelmirImageAddClass(image, {.nameSpace = "Game.Logic", .name = "Level"});
    // A method without parameters must still print its parentheses, as in
    // "Game.Logic.Level:Start()".
    VelmirClassBuilder(s_Level).Method<&Nothing>("Start", voidType, {}, kStatic);

    const KorvaEngine::CoreModuleClasses& core = KorvaEngine::GetCoreModuleClasses();
    const VelmirType* engineObject = VelmirClassGetType(core.object);
    s_RecordingHandler =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "RecordingHandler", .size = sizeof(RecordingHandler)});
    // The parameter lists follow the C++ members position by position. The log type travels as an
    // int32_t in LogFormat, and the last argument is a one-dimensional array of objects. A change
    // to either signature has to be made in both places.
    VelmirClassBuilder(s_RecordingHandler)
        .Method<&RecordingHandler::LogFormat>(
            "LogFormat", voidType,
            {{VelmirClassGetType(core.logType), "logType"},
             {engineObject, "context"},
             {VelmirCorlibType(kVelmirCorlibString), "format"},
             {VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibObject), 1)), "args"}})
        .Method<&RecordingHandler::LogException>(
            "LogException", voidType, {{VelmirCorlibType(kVelmirCorlibException), "exception"}, {engineObject, "context"}})
        .Implements(core.iLogHandler);
}

// Returns the first method with this name, or null when there is none. Overloads are not told
// apart, so use it only where the name is unique or the first match will do.
const VelmirMethod* MethodNamed(const VelmirClass* klass, const char* name)
{
    // The iterator starts as null and carries the position from one VelmirClassGetMethods call to
    // the next, until that call returns null.
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::strcmp(VelmirMethodGetName(method), name) == 0)
            return method;
    return nullptr;
}

// Writes the raw bytes of value at the field's offset from the start of the object. Exactly
// sizeof(V) bytes are copied, so V must have the field's own size: a pointer for "_method", an
// int32_t for "_line". A wider type would overwrite what follows the field.
template <typename V> void SetField(VelmirObject* object, const char* name, V value)
{
    const VelmirField* field = VelmirClassGetFieldFromName(VelmirObjectGetClass(object), name);
    // A fatal assertion leaves only this helper. The caller carries on with the field unset, but
    // the test is already marked as failed.
    ASSERT_NE(field, nullptr) << name;
    std::memcpy(reinterpret_cast<char*>(object) + VelmirFieldGetOffset(field), &value, sizeof(V));
}

// One frame to be built. A null file means that the source is unknown, and a null method makes a
// frame that FormatStackTrace leaves out.
struct Frame
{
    const VelmirMethod* method;
    const char* file;
    int32_t line;
};

// A System.Diagnostics.StackTrace holding the frames, innermost first.
VelmirObject* NewStackTrace(const std::vector<Frame>& frames)
{
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    VelmirArray* array = VelmirArrayNew(base.stackFrame, frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
    {
        VelmirObject* frame = VelmirObjectNew(base.stackFrame);
        SetField(frame, "_method", frames[i].method);
        SetField(frame, "_fileName", frames[i].file != nullptr ? VelmirStringNew(frames[i].file) : nullptr);
        SetField(frame, "_line", frames[i].line);
        // Array elements are references, so the slot receives the pointer itself and not the
        // contents of the frame object.
        std::memcpy(VelmirArrayAddressAt(array, sizeof(void*), i), &frame, sizeof(frame));
    }
    VelmirObject* stackTrace = VelmirObjectNew(base.stackTrace);
    SetField(stackTrace, "_frames", array);
    return stackTrace;
}

// Null becomes the visible marker "<null>", which keeps a null string apart from an empty one in
// the comparisons.
std::string Text(VelmirString* text)
{
    return text != nullptr ? VelmirStringToUTF8(text) : std::string("<null>");
}

// Creates the exception from its System class name without raising it. Calls are nested to form a
// chain: the innermost exception is the argument evaluated first, and each outer one links to it
// through m_InnerException.
VelmirException* NewException(const char* name, const char* message, VelmirException* inner = nullptr)
{
    VelmirException* exception = VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", name, message);
    exception->m_InnerException = inner;
    return exception;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes one character after the last match, so overlapping matches count too:
    // "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// What the native handler received: the texts of the latest call, and the number of calls since
// SetUp, so that a missing or repeated call shows.
struct Handed
{
    int calls = 0;
    std::string typeName, message, stackTrace;
};
Handed s_Handed;

void RecordUnhandled(VelmirString* typeName, VelmirString* message, VelmirString* stackTrace)
{
    ++s_Handed.calls;
    // The whole record is replaced, so the count raised just before is passed back in. Without it,
    // calls would fall back to its default of 0.
    s_Handed = {s_Handed.calls, Text(typeName), Text(message), Text(stackTrace)};
}

class StackTraceUtilityTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        // Keeps its value across the tests of this fixture, so the assembly name is registered
        // once per process, while the assembly is opened in each SetUp.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("TraceTests.dll", &LoadTraceTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        // Opening the assembly makes the test classes available, including s_RecordingHandler,
        // which is instantiated a few lines below. If this fails, the rest of SetUp is left and
        // GoogleTest does not run the test body.
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "TraceTests.dll"), nullptr);
        s_Handed = Handed();
        s_LoggedExceptions.clear();
        // Bound by its full managed name, so a call of NativeUnhandledExceptionHandler ends in
        // RecordUnhandled. The cast drops the signature, which must therefore stay at three
        // strings.
        VelmirAddInternalCall("KorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                              reinterpret_cast<const void*>(&RecordUnhandled));
        KorvaEngine::DebugLog::get_logger()->set_logHandler(VelmirObjectNew(s_RecordingHandler));
    }
};

TEST_F(StackTraceUtilityTest, FramesAreFormattedOneLineEach)
{
    const VelmirMethod* logWarning = MethodNamed(KorvaEngine::GetCoreModuleClasses().debugLog, "LogWarning");
    // Five frames for five cases: class without a namespace, class with one, no file, a DebugLog
    // frame, and no method. The frame without a file loses its "(at ...)" part, the DebugLog frame
    // loses it although it has a file, and the frame without a method gives no line at all.
    VelmirObject* stackTrace = NewStackTrace({{MethodNamed(s_Player, "Jump"), "Assets/Player.cs", 12},
                                              {MethodNamed(s_Level, "Start"), "Assets/Level.cs", 3},
                                              {MethodNamed(s_Level, "Start"), nullptr, 0},
                                              {logWarning, "Assets/Log.cs", 9},
                                              {nullptr, "Assets/None.cs", 1}});
    EXPECT_EQ(Text(StackTraceUtility::FormatStackTrace(stackTrace)), "Player:Jump(Int32, Single) (at Assets/Player.cs:12)\n"
                                                                     "Game.Logic.Level:Start() (at Assets/Level.cs:3)\n"
                                                                     "Game.Logic.Level:Start()\n"
                                                                     "KorvaEngine.DebugLog:LogWarning(Object)\n");
}

TEST_F(StackTraceUtilityTest, AProjectFolderIsCutFromPathsUnderIt)
{
    const VelmirMethod* start = MethodNamed(s_Level, "Start");
    // One path lies under the folder set below and one does not; the second must come out the same
    // both times.
    VelmirObject* stackTrace = NewStackTrace({{start, "C:\\Game\\Assets\\Level.cs", 3}, {start, "D:/Other/Level.cs", 4}});
    EXPECT_EQ(Text(StackTraceUtility::FormatStackTrace(stackTrace)),
              "Game.Logic.Level:Start() (at C:\\Game\\Assets\\Level.cs:3)\nGame.Logic.Level:Start() (at D:/Other/Level.cs:4)\n");
    // The folder ends with its separator, so cutting "C:\Game\" from "C:\Game\Assets\Level.cs"
    // leaves "Assets\Level.cs" with no leading backslash. Backslashes are kept here, unlike in
    // PostprocessStacktrace.
    StackTraceUtility::SetProjectFolder(VelmirStringNew("C:\\Game\\"));
    EXPECT_EQ(Text(StackTraceUtility::FormatStackTrace(stackTrace)),
              "Game.Logic.Level:Start() (at Assets\\Level.cs:3)\nGame.Logic.Level:Start() (at D:/Other/Level.cs:4)\n");
    // The folder is static state that outlives this test, so it is set back to null for the tests
    // that follow.
    StackTraceUtility::SetProjectFolder(nullptr);
}

TEST_F(StackTraceUtilityTest, AnExceptionChainNamesTheInnermostAndListsEachRethrow)
{
    VelmirException* outer =
        NewException("InvalidOperationException", "outer",
                     NewException("ArgumentException", "middle", NewException("NullReferenceException", "  ")));
    VelmirString* message = nullptr;
    VelmirString* trace = nullptr;
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, message, trace);
    // The message comes from the innermost exception. Its own message is only blanks, so the class
    // name stands alone, without a colon.
    EXPECT_EQ(Text(message), "NullReferenceException");
    const std::string text = Text(trace);
    // Three exceptions give two rethrow headings, because the innermost one is the original throw
    // and not a rethrow.
    EXPECT_EQ(Occurrences(text, KorvaEngine::StackTraceTexts::kRethrow), 2u) << text;
    EXPECT_NE(text.find("Rethrown as InvalidOperationException: outer\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Rethrown as ArgumentException: middle\n"), std::string::npos) << text;

    // The same two variables are passed again, so the new result must replace the old one. With a
    // single exception and a real message the form is "class: message".
    StackTraceUtility::ExtractStringFromExceptionInternal(NewException("ArgumentException", "alone"), message, trace);
    EXPECT_EQ(Text(message), "ArgumentException: alone");
}

TEST_F(StackTraceUtilityTest, DescribingNullOrANonExceptionRaisesArgumentExceptions)
{
    VelmirString* message = nullptr;
    VelmirString* trace = nullptr;
    // Null and a wrong type raise the same exception class and differ only in the message, so each
    // case carries its own expected text.
    const struct
    {
        VelmirObject* argument;
        const char* text;
    } cases[] = {{nullptr, KorvaEngine::StackTraceTexts::kNullException},
                 {VelmirStringNew("no exception"), KorvaEngine::StackTraceTexts::kNotAnException}};
    for (const auto& c : cases)
    {
        std::optional<Raised> raised =
            CatchManaged([&] { StackTraceUtility::ExtractStringFromExceptionInternal(c.argument, message, trace); });
        // Fatal, because reading through an empty optional below would be undefined.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "System.ArgumentException");
        EXPECT_EQ(raised->message, c.text);
    }
}

TEST_F(StackTraceUtilityTest, PostprocessingCleansRuntimeTraceTexts)
{
    // The rows show the rules one at a time. A leading "at " and an offset such as "[0x0001f]" go,
    // "in: path" becomes "(at path)" with forward slashes, and blank lines vanish. DebugLog frames
    // and lines starting with "--- End" are dropped even with strip off, and "<no file>" leaves an
    // empty "(at )".
    const struct
    {
        const char* input;
        // With strip on, the SetupCoroutine.Invoke line ends the text, so the End frame after it
        // is lost too, and a line in square brackets is removed, while with strip off it stays. Of
        // two System lines in a row only the second survives, without its location; a lone one is
        // kept the same way.
        bool strip;
        const char* expected;
    } cases[] = {
        {"", false, ""},
        {"\n   \n\t\n", true, ""},
        {"  at Game.Level.Start () [0x0001f] in: Assets\\Level.cs:4\n", true, "Game.Level.Start () (at Assets/Level.cs:4)\n"},
        {"  at KorvaEngine.DebugLog:LogWarning (Object)\n  at Game.Level.Start ()\n", false, "Game.Level.Start ()\n"},
        {"--- End of inner trace\nat Player.Jump () in: <no file>\n", false, "Player.Jump () (at )\n"},
        {"at Game.Level.Start ()\nKorvaEngine.SetupCoroutine.Invoke ()\nat Game.Level.End ()\n", true, "Game.Level.Start ()\n"},
        {"[Game loaded]\nat Game.Level.Start ()\n", true, "Game.Level.Start ()\n"},
        {"[Game loaded]\n", false, "[Game loaded]\n"},
        {"System.Array.Sort (at x)\nSystem.Collections.Sort (at y)\nGame.Level.Start ()\n", true,
         "System.Collections.Sort\nGame.Level.Start ()\n"},
        {"System.Array.Sort (at x)\nGame.Level.Start ()\n", true, "System.Array.Sort\nGame.Level.Start ()\n"},
    };
    // A null input gives an empty string and not null, which Text would have shown as "<null>".
    EXPECT_EQ(Text(StackTraceUtility::PostprocessStacktrace(nullptr, true)), "");
    for (const auto& c : cases)
        EXPECT_EQ(Text(StackTraceUtility::PostprocessStacktrace(VelmirStringNew(c.input), c.strip)), c.expected) << c.input;
}

TEST_F(StackTraceUtilityTest, SystemFrameTextsAreRecognisedByTheirPrefix)
{
    EXPECT_TRUE(StackTraceUtility::IsSystemFrameText(VelmirStringNew("System.String.Concat")));
    EXPECT_FALSE(StackTraceUtility::IsSystemFrameText(VelmirStringNew("Game.Level.Start")));
    // The parameter accepts any object, so a Player instance gets past the compiler and is refused
    // by the string cast at run time.
    std::optional<Raised> raised = CatchManaged([] { StackTraceUtility::IsSystemFrameText(VelmirObjectNew(s_Player)); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.InvalidCastException");
}

// The event arguments the domain hands its catchers.
VelmirObject* NewEventArguments(VelmirObject* thrown)
{
    VelmirClass* argumentsClass = VelmirGetBaseClasses().unhandledExceptionEventArgs;
    VelmirObject* arguments = VelmirObjectNew(argumentsClass);
    bool terminating = false;
    // Invoke convention: a reference argument is passed as the object itself, a value type as the
    // address of its value.
    void* values[] = {thrown, &terminating};
    VelmirException* exception = nullptr;
    VelmirRuntimeInvoke(MethodNamed(argumentsClass, ".ctor"), arguments, values, &exception);
    // A non-fatal check, because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(exception, nullptr);
    return arguments;
}

TEST_F(StackTraceUtilityTest, TheCatcherLogsTheChainOutermostFirstThenHandsTheExceptionToTheEngine)
{
    VelmirException* outer = NewException("InvalidOperationException", "outer", NewException("ArgumentException", "inner"));
    ASSERT_TRUE(CatchManaged([&] { VelmirRaiseException(outer); }).has_value()); // records its frames
    // Calls the catcher directly with a null sender, so this test does not depend on its
    // registration with the domain.
    UnhandledExceptionHandler::OnUnhandledException(nullptr, NewEventArguments(outer));
    EXPECT_EQ(s_LoggedExceptions, (std::vector<std::string>{"outer", "inner"}));
    ASSERT_EQ(s_Handed.calls, 1);
    EXPECT_EQ(s_Handed.typeName, "InvalidOperationException");
    // The engine is told about the outermost exception, whereas ExtractStringFromExceptionInternal
    // takes its message from the innermost. The type name comes without its namespace.
    EXPECT_EQ(s_Handed.message, "outer");
    EXPECT_NE(s_Handed.stackTrace, "<null>");
}

TEST_F(StackTraceUtilityTest, TheCatcherHandsThreeNullsForANonException)
{
    // The thrown object is a string, so there is no exception to log or to take texts from.
    UnhandledExceptionHandler::OnUnhandledException(nullptr, NewEventArguments(VelmirStringNew("thrown text")));
    EXPECT_TRUE(s_LoggedExceptions.empty());
    // The native handler is still called once, with nulls, so the engine learns of the event all
    // the same.
    ASSERT_EQ(s_Handed.calls, 1);
    EXPECT_EQ(s_Handed.typeName, "<null>");
    EXPECT_EQ(s_Handed.message, "<null>");
    EXPECT_EQ(s_Handed.stackTrace, "<null>");
}

TEST_F(StackTraceUtilityTest, ARegisteredCatcherReceivesTheDomainsUnhandledExceptions)
{
    VelmirRuntimeSetUnhandledExceptionPolicy(kVelmirUnhandledPolicyLegacy);
    UnhandledExceptionHandler::RegisterUECatcher();
    // Goes through the runtime's own entry point and not through the catcher, so the single
    // recorded call shows that RegisterUECatcher connected the two. Registration has to come
    // first.
    VelmirUnhandledException(NewException("InvalidOperationException", "unhandled"));
    ASSERT_EQ(s_Handed.calls, 1);
    EXPECT_EQ(s_Handed.typeName, "InvalidOperationException");
    EXPECT_EQ(s_Handed.message, "unhandled");
}
} // namespace
} // namespace CoreModuleTests
