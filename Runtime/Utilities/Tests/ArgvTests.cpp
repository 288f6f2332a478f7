// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <iterator>

#include "Runtime/Utilities/Argv.h"

namespace
{
// Each test installs its own command line; the store is left empty afterwards.
class ArgvTest : public testing::Test
{
protected:
    void TearDown() override { SetupArgv(0, nullptr); }
};
}

TEST_F(ArgvTest, OptionsMatchInAnyLetterCase)
{
    const char* const argv[] = {"-Player", "-BatchMode", "-x", "value", "--double"};
    SetupArgv(static_cast<int>(std::size(argv)), argv);
    struct OptionCase
    {
        const char* name;
        bool present;
    };
    const OptionCase kCases[] = {{"batchmode", true}, {"BATCHMODE", true}, {"batch", false},  {"batchmodes", false}, {"x", true},
                                 {"X", true},         {"value", false},    {"player", true}, {"-double", true},     {"double", false}};
    for (const OptionCase& c : kCases)
        EXPECT_EQ(HasCommandLineArgument(c.name), c.present) << c.name;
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
        const char* value;  // null: an option, or nothing there
    };
    const ValueCase kCases[] = {{0, nullptr}, {1, "-5"},    {2, "-"},     {3, "y"},      {4, nullptr}, {5, "w"},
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

TEST_F(ArgvTest, RunModeOptionsEndTheInteractiveSession)
{
    struct ModeCase
    {
        const char* option;
        bool batchmode;
        bool interactive;
    };
    const ModeCase kCases[] = {{"-batchmode", true, false},     {"-runTests", false, false}, {"-runEditorTests", false, false},
                               {"-AUTOMATED", false, false},    {"-verbose", false, true}};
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
    SetIsBatchmode(false);
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(IsInteractiveSession());
    SetIsBatchmode(true);
    EXPECT_FALSE(IsInteractiveSession());
}

TEST_F(ArgvTest, EmptyCommandLineHasNoOptions)
{
    SetupArgv(0, nullptr);
    EXPECT_FALSE(HasCommandLineArgument("batchmode"));
    EXPECT_EQ(IsArgumentValue(0), nullptr);
    EXPECT_TRUE(IsInteractiveSession());
}
