// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/DebuggerPrompt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BootConfigData.h"

namespace
{
// Tests the debugger prompts by sending message boxes to a recorded list. The fixture empties that
// list and installs the recorder before each test, and afterwards takes back the process-wide
// settings a test may change: the box function, the environment variable and the boot option.
// Tests compare the whole list, so an extra or missing prompt fails just as a wrong text does.
std::vector<std::string>& Shown()
{
    static std::vector<std::string> s_Shown;
    return s_Shown;
}

void RecordMessageBox(const char* text)
{
    Shown().push_back(text);
}

class DebuggerPromptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Shown().clear();
        SetDebugMessageBoxFunction(&RecordMessageBox);
    }
    void TearDown() override
    {
        SetDebugMessageBoxFunction(nullptr);
        unsetenv("KORVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
        GetBootConfigData().Set("wait-for-native-debugger", "0");
    }
};
} // namespace

TEST_F(DebuggerPromptTest, PromptShowsOnlyWhenRequestedAndOnlyOnce)
{
    // The refused first call leaves the chance intact, the second uses it up, and the third
    // returns false although the prompt is requested.
    DebuggerPrompt prompt;
    EXPECT_FALSE(prompt.ShowOnceIfRequested(false, "first"));
    EXPECT_TRUE(prompt.ShowOnceIfRequested(true, "second"));
    EXPECT_FALSE(prompt.ShowOnceIfRequested(true, "third"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"second"}));
}

TEST_F(DebuggerPromptTest, WithoutATerminalTheConsoleStandInDoesNotWait)
{
    // Removes the recorder that SetUp installed, so that the call below takes the console path,
    // whose text the log capture can see.
    SetDebugMessageBoxFunction(nullptr);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    LogCapture log;
    // Nothing is ever written to the pipe: a wait would never return.
    ShowDebugMessageBox("You can attach a native debugger now if you want", pipeEnds[0]);
    EXPECT_TRUE(log.Contains("You can attach a native debugger now if you want"));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST_F(DebuggerPromptTest, EnvironmentVariableRequestsTheManagedPromptOncePerProcess)
{
    setenv("KORVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    WaitForManagedDebuggerIfRequested();
    // The chance is used up for the whole process, so no other test in the same process can expect
    // the managed prompt again.
    WaitForManagedDebuggerIfRequested();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"You can attach a managed debugger now if you want"}));
}

TEST_F(DebuggerPromptTest, BootOptionRequestsTheNativePrompt)
{
    WaitForNativeDebuggerIfRequested(); // not requested: nothing, and the chance is not used up
    EXPECT_TRUE(Shown().empty());
    GetBootConfigData().Set("wait-for-native-debugger", "1");
    WaitForNativeDebuggerIfRequested();
    WaitForNativeDebuggerIfRequested();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"You can attach a native debugger now if you want"}));
}
