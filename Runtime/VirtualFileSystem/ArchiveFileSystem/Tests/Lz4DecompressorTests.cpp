// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Lz4Decompressor.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"

// Runs the LZ4 decoder over blocks that ArchiveTest::CompressLz4 builds in memory from generated
// payloads. Both lengths go in as variables, and after a successful call the output length holds
// the number of bytes produced, so it starts as a capacity and ends as a result. Refusal shows
// only in the returned false. The tests cover a good block, damaged or badly sized ones, the
// length limit, and the streaming calls, which this decoder turns down.
TEST(Lz4Decompressor, DecodesOneBlockAndReportsTheBytesProduced)
{
    const std::string payload = ArchiveTest::MakePayload(70000, 1);
    const std::string input = ArchiveTest::CompressLz4(payload);
    ASSERT_LT(input.size(), payload.size());
    Lz4Decompressor decoder;
    std::vector<char> output(payload.size() + 100); // more room than needed
    size_t inputLength = input.size();
    size_t outputLength = output.size();
    ASSERT_TRUE(decoder.Decompress(input.data(), inputLength, output.data(), outputLength));
    EXPECT_EQ(outputLength, payload.size());
    EXPECT_EQ(std::string(output.data(), outputLength), payload);
}

TEST(Lz4Decompressor, RefusesCorruptTruncatedAndTooSmallInputsWithoutWritingPastTheCapacity)
{
    const std::string payload = ArchiveTest::MakePayload(4000, 2);
    const std::string input = ArchiveTest::CompressLz4(payload);
    std::string corrupt = input;
    // Where these two bytes fall decides how they read: as a match offset they give 65535, which
    // reaches back before the start of a 4000-byte output.
    corrupt[corrupt.size() / 2] = static_cast<char>(0xFF);
    corrupt[corrupt.size() / 2 + 1] = static_cast<char>(0xFF);
    struct Case
    {
        const char* name;
        std::string input;
        size_t capacity;
    };
    // The third case offers 3999 bytes for a 4000-byte payload. The empty case must fail too,
    // because even an LZ4 block of no data holds one token byte.
    const Case kCases[] = {
        {"corrupt", corrupt, payload.size()},
        {"truncated", input.substr(0, input.size() - 7), payload.size()},
        {"capacity one short", input, payload.size() - 1},
        {"empty input", std::string(), payload.size()},
    };
    Lz4Decompressor decoder;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Heap buffer of exactly the capacity: the sanitizer catches any write beyond it.
        std::vector<char> output(c.capacity);
        size_t inputLength = c.input.size();
        size_t outputLength = output.size();
        EXPECT_FALSE(decoder.Decompress(c.input.data(), inputLength, output.data(), outputLength));
    }
}

TEST(Lz4Decompressor, LengthsUpTo2147483646AreAttemptedAndLargerOnesRefused)
{
    const std::string payload = ArchiveTest::MakePayload(300, 3);
    const std::string input = ArchiveTest::CompressLz4(payload);
    Lz4Decompressor decoder;
    std::vector<char> output(payload.size());

    // A valid block writes only its own bytes, so the large capacity is safe to announce.
    size_t inputLength = input.size();
    size_t outputLength = Lz4Decompressor::kMaxLength;
    EXPECT_TRUE(decoder.Decompress(input.data(), inputLength, output.data(), outputLength));
    EXPECT_EQ(outputLength, payload.size());

    // The block itself is good, so this refusal can only come from the announced length. The
    // assignment is needed anyway, since the call before replaced the capacity with 300.
    outputLength = Lz4Decompressor::kMaxLength + 1;
    EXPECT_FALSE(decoder.Decompress(input.data(), inputLength, output.data(), outputLength));

    // The string is far shorter than this length, so the check has to come before the input is
    // read.
    inputLength = Lz4Decompressor::kMaxLength + 1;
    outputLength = output.size();
    EXPECT_FALSE(decoder.Decompress(input.data(), inputLength, output.data(), outputLength));
}

TEST(Lz4Decompressor, CannotDecodeInPieces)
{
    Lz4Decompressor decoder;
    void* state = nullptr;
    EXPECT_FALSE(decoder.CreateStreamState(state));
    EXPECT_EQ(state, nullptr);
    const std::string input = ArchiveTest::CompressLz4("abc");
    char output[3];
    size_t inputLength = input.size();
    size_t outputLength = sizeof(output);
    // The input is a complete block and the output fits its 3 bytes, so nothing but the lack of
    // streaming support explains the refusal.
    EXPECT_FALSE(decoder.DecompressStream(state, input.data(), inputLength, output, outputLength, true));
    decoder.DestroyStreamState(state);
}
