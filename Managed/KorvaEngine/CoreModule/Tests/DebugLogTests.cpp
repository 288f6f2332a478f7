// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::DebugLog;
using KorvaEngine::Logger;

// Records what the managed logging front passes to the engine and checks it against the logger's
// filter. SetUp puts two recorders in place of the engine's message call and exception call, and
// both append to s_Logged, so the list keeps messages and exceptions in call order. A test calls
// DebugLog or ScriptBehaviour::print and then reads the list: a dropped message shows as a missing
// entry. Filter and enabled flag are set on the logger that get_logger returns, which is the one
// the static front members go through.
struct LoggedCall
{
    int32_t type; // -1 for an exception
    std::string text;
    KorvaEngine::Object* context;
    VelmirException* exception;
};
std::vector<LoggedCall> s_Logged;

void InternalLog(int32_t type, VelmirString* text, KorvaEngine::Object* context)
{
    // The text is copied into a std::string, so the tests compare content and not the identity of
    // managed strings.
    s_Logged.push_back({type, VelmirStringToUTF8(text), context, nullptr});
}

void InternalLogException(VelmirException* exception, KorvaEngine::Object* context)
{
    // Exceptions carry no text here. The pointer itself is kept, so a test can check that the very
    // same exception object arrived.
    s_Logged.push_back({-1, "", context, exception});
}

VelmirObject* Text(const char* text)
{
    return VelmirStringNew(text);
}

// Builds the object array that the format members take as their arguments.
VelmirArray* Arguments(std::initializer_list<const char*> texts)
{
    VelmirArray* array = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), texts.size());
    uintptr_t index = 0;
    // VelmirArrayAddressAt returns the address of a slot, so the string reference is written
    // straight into the array while index moves along with the loop.
    for (const char* text : texts)
        *static_cast<VelmirObject**>(VelmirArrayAddressAt(array, sizeof(VelmirObject*), index++)) = VelmirStringNew(text);
    return array;
}

class DebugLogTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        CoreModuleTest::SetUp();
        // The list is a file-wide static and would otherwise still hold the entries of the test
        // before.
        s_Logged.clear();
        // Messages and exceptions reach the engine by separate routes, so both have to be
        // replaced: the first through the test world's hook, the second by registering the
        // internal call under its managed name.
        CoreModuleTests::SetManagedLogHook(&InternalLog);
        VelmirAddInternalCall("KorvaEngine.DebugLogHandler::Internal_LogException",
                              reinterpret_cast<const void*>(&InternalLogException));
    }
};

TEST_F(DebugLogTest, TheDefaultLoggerIsEnabledWithFilterLogOverADebugLogHandler)
{
    Logger* logger = DebugLog::get_logger();
    ASSERT_NE(logger, nullptr);
    // A second call has to give the same object. The other tests depend on this when they change
    // the filter through get_logger and then log through DebugLog.
    EXPECT_EQ(DebugLog::get_logger(), logger);
    EXPECT_TRUE(logger->get_logEnabled());
    EXPECT_EQ(logger->get_filterLogType(), KorvaEngine::kManagedLogLog);
    EXPECT_EQ(VelmirObjectGetClass(logger->get_logHandler()), KorvaEngine::GetCoreModuleClasses().debugLogHandler);
}

TEST_F(DebugLogTest, EachFrontMemberHandsItsTypeTextAndContextToTheEngine)
{
    KorvaEngine::Object* context = NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().object);
    DebugLog::LogWarning(Text("x"));
    DebugLog::Log(Text("info"));
    DebugLog::LogError(Text("bad"), context);
    // Formatting happens before the engine call: "{0}-{1}" with "a" and "b" must arrive as the
    // finished text "a-b".
    DebugLog::LogWarningFormat(context, VelmirStringNew("{0}-{1}"), Arguments({"a", "b"}));
    DebugLog::LogErrorFormat(VelmirStringNew("[{0}]"), Arguments({"c"}));
    ASSERT_EQ(s_Logged.size(), 5u);
    // As the engine sees them, errors are type 0, warnings 2 and information messages 3. Calls
    // without a context hand over null.
    const LoggedCall expected[] = {{2, "x", nullptr, nullptr},
                                   {3, "info", nullptr, nullptr},
                                   {0, "bad", context, nullptr},
                                   {2, "a-b", context, nullptr},
                                   {0, "[c]", nullptr, nullptr}};
    for (size_t i = 0; i < s_Logged.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_Logged[i].type, expected[i].type);
        EXPECT_EQ(s_Logged[i].text, expected[i].text);
        EXPECT_EQ(s_Logged[i].context, expected[i].context);
    }
}

TEST_F(DebugLogTest, LoggerFilterTable)
{
    Logger* logger = DebugLog::get_logger();
    struct Case
    {
        bool enabled;
        int32_t filter;
        bool allowed[5]; // types 0..4
    };
    // While the logger is enabled, a type passes if its number is not above the filter, and type 4
    // passes with each filter listed. Filter 2 lets 0, 1, 2 and 4 through and stops 3; filter 4
    // lets only 4 through. The last row shows that a disabled logger stops type 4 as well.
    const Case cases[] = {
        {true, 0, {true, false, false, false, true}},    {true, 2, {true, true, true, false, true}},
        {true, 3, {true, true, true, true, true}},       {true, 4, {false, false, false, false, true}},
        {false, 3, {false, false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        logger->set_logEnabled(c.enabled);
        logger->set_filterLogType(c.filter);
        for (int32_t type = 0; type < 5; ++type)
            EXPECT_EQ(logger->IsLogTypeAllowed(type), c.allowed[type]) << "filter " << c.filter << " type " << type;
    }
}

TEST_F(DebugLogTest, FilterErrorDropsWarningsButPassesErrorsAndExceptions)
{
    DebugLog::get_logger()->set_filterLogType(KorvaEngine::kManagedLogError);
    DebugLog::LogWarning(Text("w"));
    DebugLog::Log(Text("i"));
    DebugLog::LogError(Text("e"));
    VelmirException* exception = VelmirExceptionArgumentNull("p");
    DebugLog::LogException(exception);
    // Four calls went in and two come out: the warning and the information message stop at the
    // filter, while the exception passes even under the strictest level.
    ASSERT_EQ(s_Logged.size(), 2u);
    EXPECT_EQ(s_Logged[0].text, "e");
    EXPECT_EQ(s_Logged[1].exception, exception);
    EXPECT_EQ(s_Logged[1].context, nullptr);
}

TEST_F(DebugLogTest, ADisabledLoggerDropsEverythingIncludingExceptions)
{
    DebugLog::get_logger()->set_logEnabled(false);
    DebugLog::LogError(Text("e"));
    DebugLog::LogException(VelmirExceptionArgumentNull("p"));
    // The enabled flag outranks the rule that exceptions pass the filter.
    EXPECT_TRUE(s_Logged.empty());
}

TEST_F(DebugLogTest, PrintIsAnInformationMessageThroughTheDefaultLoggersFilter)
{
    Logger* logger = DebugLog::get_logger();
    // An information message ranks below a warning, so this print must leave no entry.
    logger->set_filterLogType(KorvaEngine::kManagedLogWarning);
    KorvaEngine::ScriptBehaviour::print(Text("filtered"));
    EXPECT_TRUE(s_Logged.empty());

    logger->set_filterLogType(KorvaEngine::kManagedLogLog);
    KorvaEngine::ScriptBehaviour::print(Text("shown"));
    // Null is a valid message: it is replaced by the fixed text and still counts as a logged
    // entry.
    KorvaEngine::ScriptBehaviour::print(nullptr);
    ASSERT_EQ(s_Logged.size(), 2u);
    EXPECT_EQ(s_Logged[0].type, KorvaEngine::kManagedLogLog);
    EXPECT_EQ(s_Logged[0].text, "shown");
    EXPECT_EQ(s_Logged[0].context, nullptr);
    EXPECT_EQ(s_Logged[1].text, KorvaEngine::kLoggerNullMessageText);

    logger->set_logEnabled(false);
    KorvaEngine::ScriptBehaviour::print(Text("disabled"));
    // The count stays at the two entries from before, so the disabled print added nothing.
    EXPECT_EQ(s_Logged.size(), 2u);
}

TEST_F(DebugLogTest, ANullMessageLogsTheFixedNullText)
{
    // The replacement for null is made on the managed side, since the recorder already receives
    // the fixed text.
    DebugLog::Log(nullptr);
    ASSERT_EQ(s_Logged.size(), 1u);
    EXPECT_EQ(s_Logged[0].text, KorvaEngine::kLoggerNullMessageText);
}

TEST_F(DebugLogTest, AFormatMismatchRaisesFormatExceptionBeforeTheEngine)
{
    // The format asks for two arguments and gets one. The empty list afterwards shows that the
    // text is built before anything is handed to the engine.
    std::optional<Raised> raised = CatchManaged([] { DebugLog::LogFormat(VelmirStringNew("{0} {1}"), Arguments({"one"})); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.FormatException");
    EXPECT_TRUE(s_Logged.empty());
}
} // namespace
} // namespace CoreModuleTests
