// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/LzmaDecompressor.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"

namespace
{
// Decodes in one call into a buffer of exactly `capacity` bytes. On refusal it returns false and
// leaves both out parameters as they were. On success outData is cut to the bytes produced, which
// may be fewer than the capacity, and outConsumed takes the input length that the decoder wrote
// back.
bool DecodeWhole(const std::string& input, size_t capacity, std::string* outData, size_t* outConsumed)
{
    LzmaDecompressor decoder;
    std::vector<char> output(capacity);
    size_t inputLength = input.size();
    size_t outputLength = output.size();
    if (!decoder.Decompress(input.data(), inputLength, output.data(), outputLength))
        return false;
    *outData = std::string(output.data(), outputLength);
    *outConsumed = inputLength;
    return true;
}

// Feeds the stored bytes in pieces (the first one holds at least the 5 property bytes) and decodes into
// windows of `windowSize` bytes until `total` bytes came out or no progress is made.
std::string DecodeInPieces(const LzmaDecompressor& decoder, void*& state, const std::string& input, size_t pieceSize,
                           size_t windowSize, size_t total, size_t blockSize = SIZE_MAX)
{
    // `state` may be null or left over from an earlier block. Callers pass the same pointer for
    // several blocks, so this call also has to restart an existing state. The caller destroys it
    // once, after its last block.
    EXPECT_TRUE(decoder.CreateStreamState(state));
    // Acts on the state, so it has to follow the creation. Only the dictionary test passes a real
    // block size.
    decoder.SetStreamBlockSize(state, blockSize);
    std::string result;
    std::string pending;
    size_t fed = 0;
    std::vector<char> window(windowSize);
    while (result.size() < total)
    {
        // A first call with fewer than 5 bytes is refused, so a pieceSize of 1 feeds 5 bytes once
        // and single bytes after that.
        size_t piece = fed == 0 ? std::max(pieceSize, LzmaDecompressor::kPropertiesSize) : pieceSize;
        // Becomes 0 once all the input is fed. The loop then goes on with the pending bytes alone,
        // until the rest of the output has drained through the window.
        piece = std::min(piece, input.size() - fed);
        pending.append(input, fed, piece);
        fed += piece;
        size_t inputLength = pending.size();
        // Capped at what is still wanted, so a caller that asks for half a block gets exactly that
        // many bytes and the state stops in mid-block.
        size_t outputLength = std::min(windowSize, total - result.size());
        if (!decoder.DecompressStream(state, pending.data(), inputLength, window.data(), outputLength, fed == input.size()))
        {
            // A fatal ASSERT cannot be used in a function that returns a value. The failure is
            // noted, and the caller's comparison then shows how far the output got.
            ADD_FAILURE() << "stream decode failed at input " << fed;
            break;
        }
        // Bytes the decoder did not take stay at the front and are offered again, ahead of the
        // next piece.
        pending.erase(0, inputLength);
        result.append(window.data(), outputLength);
        // With nothing fed, taken or produced, the next round would be the same as this one.
        // Without this exit a stream that ends early would loop forever.
        if (piece == 0 && inputLength == 0 && outputLength == 0)
            break;
    }
    return result;
}
} // namespace

TEST(LzmaDecompressor, DecodesWholeBlocksWithAndWithoutEndMark)
{
    const std::string payload = ArchiveTest::MakePayload(100000, 11);
    for (bool endMark : {false, true})
    {
        SCOPED_TRACE(endMark);
        const std::string input = ArchiveTest::CompressLzma(payload, endMark);
        std::string data;
        size_t consumed = 0;
        ASSERT_TRUE(DecodeWhole(input, payload.size(), &data, &consumed));
        EXPECT_EQ(data, payload);
        // The consumed count includes the property bytes, so it has to exceed 5. The upper bound
        // is not an equality, which allows a decoder to stop at a full output with the end mark
        // still unread.
        EXPECT_GT(consumed, LzmaDecompressor::kPropertiesSize);
        EXPECT_LE(consumed, input.size());
    }
}

TEST(LzmaDecompressor, StopsAtTheEndMarkWhenTheOutputHasMoreRoom)
{
    const std::string payload = ArchiveTest::MakePayload(3000, 12);
    const std::string input = ArchiveTest::CompressLzma(payload, true);
    std::string data;
    size_t consumed = 0;
    // The buffer has 3500 bytes for a 3000-byte payload. Only the end mark tells the decoder to
    // stop, so it must be read, and the whole input counts as consumed.
    ASSERT_TRUE(DecodeWhole(input, payload.size() + 500, &data, &consumed));
    EXPECT_EQ(data, payload);
    EXPECT_EQ(consumed, input.size());
}

TEST(LzmaDecompressor, TruncatedStreamYieldsLessOutputForTheCallerToCheck)
{
    const std::string payload = ArchiveTest::MakePayload(20000, 13);
    const std::string input = ArchiveTest::CompressLzma(payload);
    std::string data;
    size_t consumed = 0;
    // Half a stream is still a success. The decoder only runs out of input, and the caller has to
    // compare the produced length with the expected one to notice.
    ASSERT_TRUE(DecodeWhole(input.substr(0, input.size() / 2), payload.size(), &data, &consumed));
    EXPECT_LT(data.size(), payload.size());
    EXPECT_EQ(data, payload.substr(0, data.size()));
}

TEST(LzmaDecompressor, RefusesShortInputBadPropertiesAndCorruptStreams)
{
    const std::string payload = ArchiveTest::MakePayload(2000, 14);
    const std::string input = ArchiveTest::CompressLzma(payload);
    std::string badProperties = input;
    // The byte packs (pb * 5 + lp) * 9 + lc. The largest valid value is (4 * 5 + 4) * 9 + 8 = 224,
    // so 225 is the first one to refuse.
    badProperties[0] = static_cast<char>(225); // lc/lp/pb byte beyond 9 * 5 * 5 - 1
    std::string badStream = input;
    badStream[LzmaDecompressor::kPropertiesSize] = 1; // the range coder's first byte is always 0
    struct Case
    {
        const char* name;
        std::string input;
    };
    const Case kCases[] = {
        {"four bytes", input.substr(0, 4)},
        {"empty", std::string()},
        {"bad properties", badProperties},
        {"bad stream", badStream},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::string data;
        size_t consumed = 0;
        EXPECT_FALSE(DecodeWhole(c.input, payload.size(), &data, &consumed));
    }
}

TEST(LzmaDecompressor, DictionaryIsLimitedToWhatTheBlockCanNeed)
{
    // Five property bytes may announce a 4 GiB dictionary for a block of a few bytes: the decoder must set
    // up no more than the block's output, whole or in pieces, and still decode it.
    const std::string payload = ArchiveTest::MakePayload(3000, 9);
    std::string input = ArchiveTest::CompressLzma(payload);
    // Bytes 1 to 4 hold the dictionary size in little-endian order, so this announces 4294967295
    // bytes. The compressed data is unchanged and still decodes.
    input[1] = input[2] = input[3] = input[4] = static_cast<char>(0xFF);
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemFile);
    // Taken before both decodes, so the one check at the end covers the whole-block path and the
    // streaming path.
    const size_t peakBefore = allocator->GetPeakAllocatedMemorySize();

    std::string data;
    size_t consumed = 0;
    ASSERT_TRUE(DecodeWhole(input, payload.size(), &data, &consumed));
    EXPECT_EQ(data, payload);
    LzmaDecompressor decoder;
    void* state = nullptr;
    // The last argument gives the state the block size of 3000. Without it the streaming decoder
    // would have only the announced dictionary size to go by.
    EXPECT_EQ(DecodeInPieces(decoder, state, input, 7, 100, payload.size(), payload.size()), payload);
    decoder.DestroyStreamState(state);
    // 64 MiB leaves ample room for the decoder's own tables, yet a 4 GiB dictionary would break
    // the bound at once.
    EXPECT_LT(allocator->GetPeakAllocatedMemorySize(), peakBefore + (64u << 20));
}

TEST(LzmaDecompressor, DecodingInPiecesMatchesDecodingWhole)
{
    const std::string payload = ArchiveTest::MakePayload(80000, 15);
    const std::string input = ArchiveTest::CompressLzma(payload);
    struct Case
    {
        size_t pieceSize;
        size_t windowSize;
    };
    // Each pair strains one side. {1, 65536} starves the input, {input.size(), 4096} feeds
    // everything at once and drains it through 20 windows, and {333, 1} gives out one byte per
    // call while the pending input piles up.
    const Case kCases[] = {{1, 65536}, {7, 1000}, {65536, 65536}, {input.size(), 4096}, {333, 1}};
    LzmaDecompressor decoder;
    // One state serves all five cases, so each case after the first also checks a restart.
    void* state = nullptr;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.pieceSize << " / " << c.windowSize);
        EXPECT_EQ(DecodeInPieces(decoder, state, input, c.pieceSize, c.windowSize, payload.size()), payload);
    }
    decoder.DestroyStreamState(state);
}

TEST(LzmaDecompressor, ResettingAStateStartsANewBlock)
{
    const std::string first = ArchiveTest::MakePayload(50000, 16);
    const std::string second = ArchiveTest::MakePayload(30000, 17);
    const std::string firstInput = ArchiveTest::CompressLzma(first);
    const std::string secondInput = ArchiveTest::CompressLzma(second);
    LzmaDecompressor decoder;
    void* state = nullptr;
    // Leave the first block half decoded, then reuse the state for the second.
    EXPECT_EQ(DecodeInPieces(decoder, state, firstInput, 512, 4096, first.size() / 2), first.substr(0, first.size() / 2));
    // The state still holds the first block's dictionary and position, 25000 bytes in. If any of
    // that survived the restart, the second block would come out wrong.
    EXPECT_EQ(DecodeInPieces(decoder, state, secondInput, 512, 4096, second.size()), second);
    decoder.DestroyStreamState(state);
}

TEST(LzmaDecompressor, StreamingNeedsAStateAndFivePropertyBytesFirst)
{
    const std::string input = ArchiveTest::CompressLzma(ArchiveTest::MakePayload(100, 18));
    LzmaDecompressor decoder;
    char output[100];
    size_t inputLength = input.size();
    size_t outputLength = sizeof(output);
    EXPECT_FALSE(decoder.DecompressStream(nullptr, input.data(), inputLength, output, outputLength, false));

    void* state = nullptr;
    ASSERT_TRUE(decoder.CreateStreamState(state));
    // One byte short of the properties. Unlike the null state above, the state here is good, so
    // the length is what gets refused.
    inputLength = 4;
    outputLength = sizeof(output);
    EXPECT_FALSE(decoder.DecompressStream(state, input.data(), inputLength, output, outputLength, false));

    // Exactly the property bytes: accepted and counted as consumed, nothing produced yet.
    inputLength = LzmaDecompressor::kPropertiesSize;
    outputLength = sizeof(output);
    // The same state is used again, so the refused 4-byte call must not have spoiled it.
    EXPECT_TRUE(decoder.DecompressStream(state, input.data(), inputLength, output, outputLength, false));
    EXPECT_EQ(inputLength, LzmaDecompressor::kPropertiesSize);
    EXPECT_EQ(outputLength, 0u);
    decoder.DestroyStreamState(state);
    // Destroying a null state must be accepted, so callers can clean up without a check.
    decoder.DestroyStreamState(nullptr);
}
