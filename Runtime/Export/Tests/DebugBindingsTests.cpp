// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Export/DebugBindings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerPlugIns.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Follows script log calls into the central log and checks what arrives there. SetUp installs
// SeeRecord as the stack-trace callback, which copies the record's details into s_Seen; the tests
// then log through DebugLog or through internal calls looked up by name and compare s_Seen and the
// captured text. The later tests cover the handler for unhandled exceptions, which stores its
// texts and stops the process on the main thread, but leaves the store alone on another thread.
struct SeenRecord
{
    int calls = 0;
    int mode = 0;
    std::string file;
    int line = 0;
    // Starts at -1 so that a reported 0, the value for no context object, differs from a record
    // that never came.
    int instanceID = -1;
};
// Global because the callback is a plain function without a context argument. SetUp resets it, so
// the call count starts at 0 in each test.
SeenRecord s_Seen;

// Stands in for the script stack-trace provider to see the record's mode, file, line and context.
void SeeRecord(const core::string&, core::string&, core::string&, int, core::string& file, int& line, int mode, int instanceID)
{
    ++s_Seen.calls;
    s_Seen.mode = mode;
    s_Seen.file = file.c_str();
    s_Seen.line = line;
    s_Seen.instanceID = instanceID;
}

class DebugBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        KorvaEngine::RegisterCoreModuleAssembly();
        VelmirDomain* domain = VelmirInitializeRootDomain("DebugBindingsTests");
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(VelmirDomainAssemblyOpen(domain, KorvaEngine::kCoreModuleAssembly), nullptr);
        RegisterDebugBindings();
        InstallPlayerPlugIns(); // the platform services' store of unhandled exception texts, as at start-up
        s_Seen = SeenRecord();
        // SeeRecord takes the place of the script stack-trace provider, so the log types used here
        // are set to script traces.
        for (LogType type : {kLogTypeError, kLogTypeWarning, kLogTypeLog})
            SetStackTraceLogTypeFor(type, kStackTraceLogScriptOnly);
        SetScriptStackTraceCallback(&SeeRecord);
    }
    void TearDown() override
    {
        // Removed first, so that nothing logged during shutdown or by later tests reaches
        // SeeRecord.
        SetScriptStackTraceCallback(nullptr);
        SetStackTraceLogType(kStackTraceLogScriptOnly);
        VelmirRuntimeShutdown();
    }
};

TEST(DebugBindingsModes, LogTypeTable)
{
    const struct
    {
        int32_t type;
        // Each mode is 0x4000 joined with bits for the type: type 0 gives 0x100 | 0x4000 = 0x4100,
        // type 4 gives 0x20000 | 0x4000 = 0x24000. The values 5, -1 and 7 get the same mode as
        // type 1, 0x204000.
        int mode;
    } cases[] = {{0, 0x4100},  {1, 0x204000}, {2, 0x4200},    {3, 0x4400},
                 {4, 0x24000}, {5, 0x204000}, {-1, 0x204000}, {7, 0x204000}};
    for (const auto& c : cases)
        EXPECT_EQ(LogModeForScriptLogType(c.type), c.mode) << c.type;
}

TEST_F(DebugBindingsTest, AScriptWarningReachesTheCentralLogAsAWarningFromTheBindingsFile)
{
    LogCapture log;
    KorvaEngine::DebugLog::LogWarning(VelmirStringNew("x"));
    EXPECT_TRUE(log.Contains("x"));
    ASSERT_EQ(s_Seen.calls, 1);
    // Equals 0x4200, the table's mode for type 2.
    EXPECT_EQ(s_Seen.mode, 0x200 | 0x4000);
    EXPECT_EQ(s_Seen.file, "Runtime/Export/Debug.bindings");
    EXPECT_EQ(s_Seen.line, 43);
    EXPECT_EQ(s_Seen.instanceID, 0);
}

TEST_F(DebugBindingsTest, AnErrorWithoutContextHasTheErrorModeAndNoInstanceID)
{
    // The lookup returns an untyped address, so this cast has to match the binding's parameters
    // exactly.
    auto internalLog = reinterpret_cast<void (*)(int32_t, VelmirString*, VelmirObject*)>(
        VelmirLookupInternalCall("KorvaEngine.DebugLogHandler::Internal_Log"));
    ASSERT_NE(internalLog, nullptr);
    LogCapture log;
    internalLog(0, VelmirStringNew("from main"), nullptr);
    EXPECT_EQ(s_Seen.mode, 0x4100);
    // A null context arrives as 0. Since s_Seen starts at -1, this also shows that a record came.
    EXPECT_EQ(s_Seen.instanceID, 0);
    EXPECT_TRUE(log.Contains("from main"));
}

TEST_F(DebugBindingsTest, ConsoleTextIsPrintedAsItStandsNeverAsAFormat)
{
    auto write = reinterpret_cast<void (*)(VelmirString*)>(
        VelmirLookupInternalCall("KorvaEngine.KorvaLogWriter::WriteStringToKorvaLogImpl"));
    ASSERT_NE(write, nullptr);
    LogCapture log;
    // Read as a format, this text would ask for arguments that were not passed. The null write
    // after it adds nothing, so the log equals this text alone.
    write(VelmirStringNew("100%s done %d"));
    write(nullptr);
    EXPECT_EQ(log.Text(), "100%s done %d");
}

TEST_F(DebugBindingsTest, AScriptExceptionGoesThroughTheScriptingExceptionLog)
{
    LogCapture log;
    KorvaEngine::DebugLog::LogException(VelmirExceptionArgumentNull("someParameter"));
    // The scripting exception log's entry: its file text is its own.
    EXPECT_TRUE(log.Contains("currently not available on velmir")) << log.Text();
}
using UnhandledHandler = void (*)(VelmirString*, VelmirString*, VelmirString*);

UnhandledHandler LookUpUnhandledHandler()
{
    return reinterpret_cast<UnhandledHandler>(
        VelmirLookupInternalCall("KorvaEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler"));
}

// Runs in the dying child: shows the stored texts on stderr, then leaves with code 3.
void ShowStoredTextsAndExit(int)
{
    const UnhandledExceptionTexts& texts = GetUnhandledExceptionTexts();
    const std::string shown =
        std::string(texts.stored ? "stored " : "none ") + texts.typeName + "|" + texts.message + "|" + texts.stackTrace;
    (void)!write(STDERR_FILENO, shown.data(), shown.size());
    // Ends the child without running exit handlers or static destructors. The code 3 sets this
    // path apart from a death by signal.
    _exit(3);
}

using DebugBindingsDeathTest = DebugBindingsTest;

TEST_F(DebugBindingsDeathTest, AnUnhandledExceptionOnTheMainThreadStoresItsTextsAndStopsTheProcess)
{
    // In this style the child runs the test binary anew instead of continuing from a bare fork, so
    // it goes through SetUp itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UnhandledHandler handler = LookUpUnhandledHandler();
    ASSERT_NE(handler, nullptr);
    // The handler is expected to end in SIGILL or SIGTRAP. Both are caught in the child so that
    // the stored texts can be printed before it leaves. The expected output is a regular
    // expression, hence the escaped bars and parentheses.
    EXPECT_EXIT(
        {
            struct sigaction action = {};
            action.sa_handler = &ShowStoredTextsAndExit;
            sigaction(SIGILL, &action, nullptr);
            sigaction(SIGTRAP, &action, nullptr);
            handler(VelmirStringNew("System.InvalidOperationException"), VelmirStringNew("bad state"),
                    VelmirStringNew("Game.Update ()"));
        },
        testing::ExitedWithCode(3), "stored System.InvalidOperationException\\|bad state\\|Game.Update \\(\\)");
}

TEST_F(DebugBindingsTest, AnUnhandledExceptionOnAnotherThreadDoesNothing)
{
    UnhandledHandler handler = LookUpUnhandledHandler();
    ASSERT_NE(handler, nullptr);
    // Known texts are put in first; finding them unchanged afterwards shows that the handler
    // stored nothing.
    StoreUnhandledExceptionTexts("Earlier", "earlier message", "earlier trace");
    // Made on the thread that started the runtime; the other thread just passes it on, and the
    // join keeps the captured references valid.
    VelmirString* typeName = VelmirStringNew("System.Exception");
    std::thread other([&] { handler(typeName, nullptr, nullptr); });
    other.join();
    const UnhandledExceptionTexts& texts = GetUnhandledExceptionTexts();
    EXPECT_STREQ(texts.typeName, "Earlier");
    EXPECT_STREQ(texts.message, "earlier message");
}
} // namespace
