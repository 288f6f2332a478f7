// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/LogMessageOnce.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

class LogMessageOnceTest : public testing::Test
{
protected:
    void SetUp() override { ClearLogMessagesOnce(); }
    void TearDown() override { ClearLogMessagesOnce(); }
};
} // namespace

TEST_F(LogMessageOnceTest, SameKeyLogsOnceOtherModeOrInstanceLogsAgain)
{
    LogCapture log;
    LogMessageOnce("shader unsupported", kLogModeWarning, 12);
    LogMessageOnce("shader unsupported", kLogModeWarning, 12);
    EXPECT_EQ(CountOf(log.Text(), "shader unsupported"), 1u);

    LogMessageOnce("shader unsupported", kLogModeError, 12);
    LogMessageOnce("shader unsupported", kLogModeWarning, 14);
    EXPECT_EQ(CountOf(log.Text(), "shader unsupported"), 3u);
}

TEST_F(LogMessageOnceTest, ClearMakesMessagesLogAgain)
{
    LogCapture log;
    LogMessageOnce("texture too large", kLogModeWarning, 0);
    ClearLogMessagesOnce();
    LogMessageOnce("texture too large", kLogModeWarning, 0);
    EXPECT_EQ(CountOf(log.Text(), "texture too large"), 2u);
}

TEST_F(LogMessageOnceTest, ConcurrentCallersLogEachKeyOnce)
{
    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 200; ++i)
                    LogMessageOnce(i % 2 == 0 ? "device lost A" : "device lost B", kLogModeWarning, 0);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(CountOf(log.Text(), "device lost A"), 1u);
    EXPECT_EQ(CountOf(log.Text(), "device lost B"), 1u);
}

// The set is the runtime static the memory statistics name (created by the runtime initialisation or the first
// message, destroyed with the runtime clean-up).
TEST_F(LogMessageOnceTest, SetIsTheLogSystemRuntimeStatic)
{
    RuntimeStatic<LogOnceState>& holder = GetLogMessagesOnceStatic();
    EXPECT_STREQ(holder.GetAreaName(), "Log System");
    EXPECT_STREQ(holder.GetObjectName(), "LogMessages");
    EXPECT_EQ(holder.GetMemoryLabel(), MemLabelId(kMemUtility));

    LogCapture log;
    LogMessageOnce("render target lost", kLogModeWarning, 0);
    EXPECT_NE(holder.Get(), nullptr);
}
