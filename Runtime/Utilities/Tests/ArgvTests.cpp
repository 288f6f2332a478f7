// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
// Each test installs its own command line; the store is left empty and the log's stack-trace
// modes as they were afterwards.
class ArgvTest : public testing::Test
{
protected:
    // The modes are saved before a test calls SetupArgv, because stack-trace options on a command
    // line change them for the whole process.
    void SetUp() override
    {
        for (int type = 0; type < kLogTypeCount; ++type)
            m_Modes[type] = GetStackTraceLogType(static_cast<LogType>(type));
    }
    void TearDown() override
    {
        SetupArgv(0, nullptr);
        for (int type = 0; type < kLogTypeCount; ++type)
        {
            // A forced mode wins over one that is merely set, so the force is put back to -1
            // before the saved mode is restored. Without this, the types forced by the stack-trace
            // test would stay at full traces in later tests.
            ForceStackTraceLogType(static_cast<LogType>(type), -1);
            SetStackTraceLogTypeFor(static_cast<LogType>(type), m_Modes[type]);
        }
    }

    StackTraceLogType m_Modes[kLogTypeCount] = {};
};
} // namespace

TEST_F(ArgvTest, OptionsMatchInAnyLetterCase)
{
    const char* const argv[] = {"-Player", "-BatchMode", "-x", "value", "--double"};
    SetupArgv(static_cast<int>(std::size(argv)), argv);
    struct OptionCase
    {
        const char* name;
        bool present;
    };
    // "batch" and "batchmodes" show that the whole name must match, and "value" that an entry
    // without a dash is no option. Just one leading dash is dropped, so "--double" answers to
    // "-double" and not to "double".
    const OptionCase kCases[] = {{"batchmode", true}, {"BATCHMODE", true}, {"batch", false}, {"batchmodes", false},
                                 {"x", true},         {"X", true},         {"value", false}, {"player", true},
                                 {"-double", true},   {"double", false}};
    for (const OptionCase& c : kCases)
        EXPECT_EQ(HasCommandLineArgument(c.name), c.present) << c.name;
    // The index counts from the first entry of the array, so "-x" as third entry is 2.
    EXPECT_EQ(FindCommandLineArgument("x"), 2);
    EXPECT_EQ(FindCommandLineArgument("missing"), -1);
}

TEST_F(ArgvTest, ValuesAreTextsDigitsAndLoneDashes)
{
    const char* const argv[] = {"-x", "-5", "-", "y", "-z", "w", "", "-\x80", "-.5"};
    SetupArgv(static_cast<int>(std::size(argv)), argv);
    struct ValueCase
    {
        int index;
        const char* value; // null: an option, or nothing there
    };
    // A dash followed by a digit is a value ("-5"), and so is a dash alone. "-z", "-.5" and a dash
    // before a byte above 127 are options. The empty entry at 6 gives null like an option does, as
    // do index 9, one past the end, and -1.
    const ValueCase kCases[] = {{0, nullptr}, {1, "-5"},    {2, "-"},     {3, "y"},     {4, nullptr}, {5, "w"},
                                {6, nullptr}, {7, nullptr}, {8, nullptr}, {9, nullptr}, {-1, nullptr}};
    for (const ValueCase& c : kCases)
    {
        SCOPED_TRACE(c.index);
        const char* value = IsArgumentValue(c.index);
        if (c.value == nullptr)
            EXPECT_EQ(value, nullptr);
        else
            EXPECT_STREQ(value, c.value);
    }
}

TEST_F(ArgvTest, ValuesOfAnOptionRunUpToTheNextOption)
{
    // "-x" occurs twice on purpose. Its values are taken from the first occurrence, entries 2 to
    // 4, and stop at "-z"; "again" behind the second "-x" is not collected.
    const char* const argv[] = {"player", "-x", "-5", "-", "y", "-z", "w", "-x", "again", "-empty"};
    SetupArgv(static_cast<int>(std::size(argv)), argv);
    struct ValuesCase
    {
        const char* name;
        std::vector<std::string> values;
    };
    const ValuesCase kCases[] = {{"x", {"-5", "-", "y"}}, {"Z", {"w"}}, {"empty", {}}, {"absent", {}}};
    for (const ValuesCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<core::string> values = GetValuesForArgument(c.name);
        // This must be an assertion that ends the test, because the loop below indexes the
        // expected list by the size of the actual one.
        ASSERT_EQ(values.size(), c.values.size());
        for (size_t i = 0; i < values.size(); ++i)
        {
            EXPECT_STREQ(values[i].c_str(), c.values[i].c_str());
            EXPECT_EQ(values[i].get_memory_label(), MemLabelId(kMemString));
        }
        core::string first = GetFirstValueForArgument(c.name);
        // An option without values and an absent option both give an empty string here, so the two
        // can't be told apart through this call.
        EXPECT_STREQ(first.c_str(), c.values.empty() ? "" : c.values[0].c_str());
        EXPECT_EQ(first.get_memory_label(), MemLabelId(kMemString));
    }
}

TEST_F(ArgvTest, StackTraceOptionsSetTheLogModes)
{
    // A mode given without a log type applies to all types.
    const char* const full[] = {"player", "-stackTraceLogType", "Full"};
    SetupArgv(3, full);
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(type)), kStackTraceLogFull) << type;

    // "None" first sets every type; the force then lifts its listed types back to full. Its list
    // ends at "-x", so "Log" belongs to that option and keeps None. Entries 0 and 2 of the
    // expected table are the forced types.
    const char* const none[] = {"player", "-stackTraceLogType", "None", "-forceFullStacktrace", "Error", "Warning", "-x", "Log"};
    SetupArgv(static_cast<int>(std::size(none)), none);
    const StackTraceLogType kExpected[] = {kStackTraceLogFull, kStackTraceLogNone, kStackTraceLogFull,
                                           kStackTraceLogNone, kStackTraceLogNone, kStackTraceLogNone};
    // A new log type must get an expected mode here, or the loop would read past the table.
    static_assert(std::size(kExpected) == kLogTypeCount);
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(type)), kExpected[type]) << type;

    // Values are compared case-sensitively; unknown ones change nothing.
    const char* const lower[] = {"player", "-stackTraceLogType", "full"};
    SetupArgv(3, lower);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceLogNone);
    EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceLogFull) << "forced modes stay";
}

TEST_F(ArgvTest, RunModeOptionsEndTheInteractiveSession)
{
    struct ModeCase
    {
        const char* option;
        bool batchmode;
        bool interactive;
    };
    // Batch mode ends the interactive session, but the session can also end without batch mode, as
    // in the next three rows. "-verbose" is the counter-check, and coming last it also shows that
    // SetupArgv drops the state left by the row before.
    const ModeCase kCases[] = {{"-batchmode", true, false},
                               {"-runTests", false, false},
                               {"-runEditorTests", false, false},
                               {"-AUTOMATED", false, false},
                               {"-verbose", false, true}};
    for (const ModeCase& c : kCases)
    {
        SCOPED_TRACE(c.option);
        const char* const argv[] = {"player", c.option};
        SetupArgv(2, argv);
        EXPECT_EQ(IsBatchmode(), c.batchmode);
        EXPECT_EQ(IsInteractiveSession(), c.interactive);
    }
}

TEST_F(ArgvTest, BatchModeFlagCanBeSetEachFrame)
{
    const char* const argv[] = {"player", "-batchmode"};
    SetupArgv(2, argv);
    // The flag overrides what the command line said, and the interactive state follows it in both
    // directions instead of being fixed by SetupArgv.
    SetIsBatchmode(false);
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(IsInteractiveSession());
    SetIsBatchmode(true);
    EXPECT_FALSE(IsInteractiveSession());
}

TEST_F(ArgvTest, EmptyCommandLineHasNoOptions)
{
    // A null array is accepted with a count of 0, and index 0 is then already out of range.
    SetupArgv(0, nullptr);
    EXPECT_FALSE(HasCommandLineArgument("batchmode"));
    EXPECT_EQ(IsArgumentValue(0), nullptr);
    EXPECT_TRUE(IsInteractiveSession());
}
