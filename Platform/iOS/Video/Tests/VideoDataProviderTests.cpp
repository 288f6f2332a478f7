// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/Video/Tests/VideoTestFixture.h"
#include "Platform/iOS/Video/VideoDataProvider.h"

using namespace media::testing_support;

namespace
{
// Tests the two ways video bytes are read: directly through a file provider limited to a byte
// range, and through the loader answering resource requests from the media player. The provider
// tests use a ten-byte file whose digits equal their offsets, so a wrong position shows up as a
// wrong character. The serving tests open a large sparse file and call the loader's delegate
// method by hand, then look at the responses, the finished state and the returned flag. The last
// test closes the loader while another thread is still making requests.
std::string TenBytes()
{
    std::vector<uint8_t> bytes;
    for (uint8_t i = 0; i < 10; ++i)
        bytes.push_back(static_cast<uint8_t>('0' + i));
    return WriteBytes("ten.bin", bytes);
}
} // namespace

using VideoDataFileProviderTest = LoaderTest;

TEST_F(VideoDataFileProviderTest, RangesClampToTheFile)
{
    struct RangeCase
    {
        uint64_t offset, size, expectedSize;
        char first;
    };
    // Size 0 means up to the end of the file, so {2, 0} gives 10 − 2 = 8 bytes. A size that is too
    // large is cut to the same 8, and an offset at or past the end gives an empty range, with Init
    // still succeeding.
    const RangeCase cases[] = {
        {2, 3, 3, '2'}, {2, 0, 8, '2'}, {2, 100, 8, '2'}, {10, 0, 0, 0}, {50, 4, 0, 0}, {0, 10, 10, '0'},
    };
    const std::string path = TenBytes();
    for (const RangeCase& c : cases)
    {
        // Packs both inputs into one number for failure messages: 2100 is offset 2 with size 100.
        SCOPED_TRACE(c.offset * 1000 + c.size);
        VideoDataFileProvider provider;
        ASSERT_TRUE(provider.Init(core::string(path.c_str()), c.offset, c.size));
        EXPECT_EQ(provider.GetSize(), c.expectedSize);
        EXPECT_EQ(provider.GetPosition(), 0u);
        char buffer[16] = {};
        EXPECT_EQ(provider.ReadAt(0, 1, buffer), c.expectedSize > 0 ? 1u : 0u);
        // The buffer starts zeroed, so for the empty ranges this also shows that nothing was
        // written.
        EXPECT_EQ(buffer[0], c.first);
    }
}

TEST_F(VideoDataFileProviderTest, ReadsSeeksAndTheLastByte)
{
    VideoDataFileProvider provider;
    char buffer[64] = {};
    // Before a successful Init, reads give 0 bytes and seeking fails.
    EXPECT_EQ(provider.Read(4, buffer), 0u);
    EXPECT_FALSE(provider.Seek(1));
    EXPECT_FALSE(provider.Init("/nonexistent/korva.bin", 0, 0));
    ASSERT_TRUE(provider.Init(core::string(TenBytes().c_str()), 3, 5)); // "34567"
    // Offsets count from the start of the range, not of the file: 4 is file offset 7. The request
    // for 1000 bytes is larger than the 64-byte buffer, so the cut at the end of the range is also
    // what keeps the write in bounds.
    EXPECT_EQ(provider.ReadAt(4, 1000, buffer), 1u);
    EXPECT_EQ(buffer[0], '7');
    EXPECT_EQ(provider.ReadAt(5, 1, buffer), 0u);
    ASSERT_TRUE(provider.Seek(1));
    EXPECT_EQ(provider.Read(2, buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "45");
    EXPECT_EQ(provider.GetPosition(), 3u);
    // The position is 3 of 5, so just two bytes are left of the 100 requested.
    EXPECT_EQ(provider.Read(100, buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "67");
    // Seeking past the end succeeds and stops at the end of the range, position 5, where the next
    // read returns 0.
    ASSERT_TRUE(provider.Seek(999));
    EXPECT_EQ(provider.GetPosition(), 5u);
    EXPECT_EQ(provider.Read(1, buffer), 0u);
}

class ServingTest : public LoaderTest
{
protected:
    // Writes three bytes and then extends the file, which fills the rest with zeros without
    // storing megabytes of data. The leading 1 lets a test recognise the first chunk. Returns the
    // address in the loader's own scheme, which the requests must use to be accepted.
    std::string OpenSparse(uint64_t size)
    {
        const std::string path = WriteBytes("sparse.bin", {1, 2, 3});
        std::filesystem::resize_file(path, size);
        EXPECT_TRUE(m_Loader->OpenWithFile(core::string(path.c_str()), 0, 0));
        return "korvavideo://" + path;
    }
};

TEST_F(ServingTest, ContentInformationAndChunkedAnswers)
{
    const std::string url = OpenSparse(9 * 1048576ull);
    media::MediaResourceLoader& resourceLoader = m_Loader->GetAsset()->GetResourceLoader();
    EXPECT_EQ(resourceLoader.GetDelegate(), m_Loader.get());

    // Asks for content information and no data; the flags are in that order.
    media::LoadingRequest information(media::MediaURL::WithString(url), true, false, 0, 0);
    EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(resourceLoader, information));
    EXPECT_EQ(information.GetContentInformationRequest()->contentType, "public.mpeg-4");
    EXPECT_EQ(information.GetContentInformationRequest()->contentLength, 9 * 1048576ull);
    EXPECT_TRUE(information.GetContentInformationRequest()->byteRangeAccessSupported);

    struct ServeCase
    {
        uint64_t chunkSetting;
        size_t responses;
        uint64_t responseSize;
    };
    // One request is answered with at most 8 MiB: eight chunks of 1 MiB, or two of 4 MiB when the
    // setting is 0 and the default chunk applies.
    const ServeCase cases[] = {{1048576, 8, 1048576}, {0, 2, 4194304}};
    for (const ServeCase& c : cases)
    {
        SCOPED_TRACE(c.chunkSetting);
        m_Loader->SetReadChunkSize(c.chunkSetting);
        // Asks for 20 MiB of a 9 MiB file. The 8 MiB limit is reached before the end of the file,
        // so no chunk comes back empty and the request is accepted.
        media::LoadingRequest request(media::MediaURL::WithString(url), false, true, 0, 20 * 1048576);
        EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(resourceLoader, request));
        EXPECT_TRUE(request.IsFinished());
        ASSERT_EQ(request.GetResponses().size(), c.responses);
        for (const auto& data : request.GetResponses())
            EXPECT_EQ(data->GetLength(), c.responseSize);
        EXPECT_EQ(request.GetResponses()[0]->GetBytes()[0], 1);
        // The offset tells where the answer stopped, 8 MiB in, although the request counts as
        // finished.
        EXPECT_EQ(request.GetDataRequest()->currentOffset, 8 * 1048576);
        request.ClearResponses(); // the buffers go back to the pool
        EXPECT_GT(GetPooledReadBufferCount(), 0u);
    }

    // A cancelled request stops after the chunk in hand and is finished.
    m_Loader->SetReadChunkSize(1048576);
    media::LoadingRequest cancelled(media::MediaURL::WithString(url), false, true, 0, 20 * 1048576);
    // Cancelled before it is handed over, yet it still gets one chunk, so cancellation is checked
    // after a chunk is delivered and not before the first.
    cancelled.Cancel();
    EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(resourceLoader, cancelled));
    EXPECT_TRUE(cancelled.IsFinished());
    ASSERT_EQ(cancelled.GetResponses().size(), 1u);
    EXPECT_EQ(cancelled.GetResponses()[0]->GetLength(), 1048576u);
    cancelled.ClearResponses();

    // A request ending at the end of the range is answered exactly and finished.
    m_Loader->SetReadChunkSize(0);
    media::LoadingRequest tail(media::MediaURL::WithString(url), false, true, 9 * 1048576 - 10, 10);
    EXPECT_TRUE(m_Loader->ShouldWaitForLoadingOfRequestedResource(resourceLoader, tail));
    ASSERT_EQ(tail.GetResponses().size(), 1u);
    EXPECT_EQ(tail.GetResponses()[0]->GetLength(), 10u);
    // A chunk that reads nothing declines the request, also after earlier chunks of it were answered.
    media::LoadingRequest beyond(media::MediaURL::WithString(url), false, true, 9 * 1048576, 100);
    EXPECT_FALSE(m_Loader->ShouldWaitForLoadingOfRequestedResource(resourceLoader, beyond));
    // Ten of the 100 bytes exist. The first chunk delivers those ten and the next reads nothing,
    // so the request is declined with one response and left unfinished.
    media::LoadingRequest across(media::MediaURL::WithString(url), false, true, 9 * 1048576 - 10, 100);
    EXPECT_FALSE(m_Loader->ShouldWaitForLoadingOfRequestedResource(resourceLoader, across));
    EXPECT_EQ(across.GetResponses().size(), 1u);
    EXPECT_FALSE(across.IsFinished());
    // Another scheme: declined.
    media::LoadingRequest other(media::MediaURL::WithString("https://example.invalid/x"), true, true, 0, 10);
    EXPECT_FALSE(m_Loader->ShouldWaitForLoadingOfRequestedResource(resourceLoader, other));
    // A closed loader: declined.
    m_Loader->Close();
    media::LoadingRequest closed(media::MediaURL::WithString(url), true, true, 0, 10);
    EXPECT_FALSE(m_Loader->ShouldWaitForLoadingOfRequestedResource(resourceLoader, closed));
}

TEST_F(ServingTest, ClosingWhileTheResourceLoaderReadsDeclinesWithoutARace)
{
    const std::string url = OpenSparse(2 * 1048576ull);
    media::MediaResourceLoader& resourceLoader = m_Loader->GetAsset()->GetResourceLoader();
    // Each 1 MiB request now takes 1048576 / 131072 = 8 reads, which gives Close many points at
    // which it can land in the middle of a request.
    m_Loader->SetReadChunkSize(131072);
    std::atomic<bool> started{false};
    std::atomic<int> declined{0};
    std::atomic<int> served{0};
    std::thread reader(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                media::LoadingRequest request(media::MediaURL::WithString(url), true, true, 0, 1048576);
                const bool taken = m_Loader->ShouldWaitForLoadingOfRequestedResource(resourceLoader, request);
                (taken ? served : declined)++;
                // Set once the first request has returned, so Close cannot run before the reader
                // is under way.
                started = true;
            }
        });
    while (!started)
        std::this_thread::yield();
    m_Loader->Close();
    // The join must come before the counters are compared, as the reader adds to them until its
    // last request.
    reader.join();
    // Each request is counted once, as served or declined, including the one that Close
    // interrupts.
    EXPECT_EQ(served + declined, 200);
    EXPECT_GT(declined, 0);
}
