// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/IDecompressor.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"

namespace
{
// Checks that CreateDecompressor picks the right decoder for a compression code, and that the
// decoders for codes 2 and 3 restore real LZ4 output. The first test walks a table of codes,
// expected types and log messages; the second encodes one payload with both LZ4 encoders and
// decodes each result under both codes.
struct FactoryCase
{
    int code;
    int expectedType; // -1: no decoder
    const char* message;
};

// Code 0 gives no decoder but is not an error, so its log must stay empty. Codes 2 and 3 share
// type 2. 63 is the largest code that fits in six bits.
const FactoryCase kFactoryCases[] = {
    {0, -1, nullptr},
    {1, 1, nullptr},
    {2, 2, nullptr},
    {3, 2, nullptr},
    {4, -1, "Decompressing this format (4) is not supported on this platform."},
    {63, -1, "Decompressing this format (63) is not supported on this platform."},
};
} // namespace

TEST(IDecompressor, CreateDecompressorMapsEachCodeToItsDecoderOrAnError)
{
    for (const FactoryCase& c : kFactoryCases)
    {
        SCOPED_TRACE(c.code);
        // Created anew for each case, so one code's message is not checked against the next.
        LogCapture log;
        IDecompressor* decoder = CreateDecompressor(c.code, kMemFile);
        if (c.expectedType < 0)
        {
            EXPECT_EQ(decoder, nullptr);
        }
        else
        {
            // Leaves the test on null, before GetType is called through the pointer.
            ASSERT_NE(decoder, nullptr);
            EXPECT_EQ(decoder->GetType(), c.expectedType);
        }
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        }
        else
        {
            EXPECT_EQ(log.Text(), "");
        }
        KORVA_DELETE(decoder, kMemFile);
    }
}

TEST(IDecompressor, BothLz4CodesDecodeTheOutputOfBothLz4Encoders)
{
    const std::string payload = ArchiveTest::MakePayload(5000, 7);
    const std::string encoded[] = {ArchiveTest::CompressLz4(payload), ArchiveTest::CompressLz4HC(payload)};
    for (int code : {2, 3})
    {
        IDecompressor* decoder = CreateDecompressor(code, kMemFile);
        ASSERT_NE(decoder, nullptr);
        // The same decoder instance takes both inputs, so it must also work on a second call.
        for (const std::string& input : encoded)
        {
            std::string output(payload.size(), '\0');
            size_t inputLength = input.size();
            // Passed in as the buffer size and compared with the payload size after the call.
            size_t outputLength = output.size();
            EXPECT_TRUE(decoder->Decompress(input.data(), inputLength, output.data(), outputLength));
            EXPECT_EQ(outputLength, payload.size());
            EXPECT_EQ(output, payload);
        }
        KORVA_DELETE(decoder, kMemFile);
    }
}
