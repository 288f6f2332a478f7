// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/ChunkedStringBuffer.h"

// Checks that text and integers appended in pieces come back from ToString complete, in order and
// under the buffer's memory label, that an unused buffer gives an empty string, and that a refused
// allocation loses the text but nothing else.
TEST(ChunkedStringBuffer, JoinsTextAcrossChunksInOrder)
{
    // The first line, "line -10\n", has 9 characters, more than the chunk size of 8.
    ChunkedStringBuffer buffer(8, kMemTest);
    std::string expected;
    for (int i = 0; i < 20; ++i)
    {
        buffer.Append("line ");
        buffer.AppendInteger(i - 10);
        buffer.Append("\n", 1);
        expected += "line " + std::to_string(i - 10) + "\n";
    }
    // The largest 32-bit value; formatted as signed it would come out as -1.
    buffer.AppendUnsignedInteger(4294967295u);
    buffer.Append("");
    expected += "4294967295";
    core::string text = buffer.ToString();
    EXPECT_EQ(std::string(text.c_str(), text.size()), expected);
    EXPECT_EQ(text.get_memory_label(), MemLabelId(kMemTest));
}

TEST(ChunkedStringBuffer, EmptyBufferGivesEmptyString)
{
    ChunkedStringBuffer buffer(512, kMemTest);
    EXPECT_TRUE(buffer.ToString().empty());
    buffer.Append("exactly eight");
    EXPECT_EQ(buffer.ToString(), "exactly eight");
}

TEST(ChunkedStringBuffer, AChunkTheMemoryManagerRefusesDropsTheTextInsteadOfWritingThroughNull)
{
    LogCapture log;
    ChunkedStringBuffer buffer(SIZE_MAX - 8, kMemTest);
    buffer.Append("lost");
    buffer.AppendInteger(42);
    EXPECT_TRUE(buffer.ToString().empty());
    EXPECT_TRUE(log.Contains("Overflow in memory allocator."));
}
