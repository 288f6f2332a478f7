// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioSampleProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "Runtime/Testing/LogCapture.h"

namespace
{
// RecordOverflow is a free function with no test object to write to, so the dropped counts go into
// this file-level list, one entry per handler call. SetUp empties it, which keeps a count from an
// earlier test out of the next comparison.
std::vector<uint32_t> s_OverflowReports;
void RecordOverflow(AudioSampleProvider&, uint32_t dropped)
{
    s_OverflowReports.push_back(dropped);
}

// A provider held by the test (the registry keeps its own reference).
class SampleProviderTest : public testing::Test
{
protected:
    void SetUp() override { s_OverflowReports.clear(); }
    // The overflow handler is set for the class, not for one provider, so it would outlive the
    // test that installed it. m_Provider stays null in tests that work with ids alone.
    void TearDown() override
    {
        AudioSampleProvider::SetOverflowHandler(nullptr);
        if (m_Provider != nullptr)
            m_Provider->Release();
    }
    // Call it once per test: a second call would overwrite the only pointer that TearDown
    // releases. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    AudioSampleProvider& Make(uint16_t channels, uint32_t rate)
    {
        const uint32_t id = CreateAudioSampleProvider(channels, rate);
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(AcquireAudioSampleProvider(id, m_Provider));
        return *m_Provider;
    }
    AudioSampleProvider* m_Provider = nullptr;
};

// Half a cosine wave over 64 steps: Rising(0) is 0, Rising(32) is 0.5 and Rising(63) is about
// 0.9994, so the table stops just short of 1. A fade-in reads it upwards and a fade-out downwards,
// as Rising(63 - n).
double Rising(int i)
{
    return 0.5 - 0.5 * std::cos(i * 3.14159265358979323846 / 64);
}
} // namespace

TEST_F(SampleProviderTest, TheRingHoldsOneSecondAndAnOverflowDropsTheRestWithItsHandlerAndOneWarning)
{
    AudioSampleProvider& provider = Make(2, 48000);
    // The capacity counts samples, not frames: 48000 frames of 2 channels. Pushes and
    // GetBufferedFrames count frames.
    EXPECT_EQ(provider.GetCapacity(), 96000u);
    AudioSampleProvider::SetOverflowHandler(&RecordOverflow);
    const std::vector<float> samples(48001 * 2, 0.25f);
    LogCapture log;
    EXPECT_EQ(provider.PushSampleFrames(samples.data(), 48001), 48000u);
    EXPECT_EQ(s_OverflowReports, std::vector<uint32_t>{1});
    EXPECT_TRUE(log.Contains("AudioSampleProvider buffer overflow. 1 sample frames discarded."));
    EXPECT_EQ(provider.GetBufferedFrames(), 48000u);
    EXPECT_EQ(provider.PushSampleFrames(nullptr, 10), 0u);
}

TEST_F(SampleProviderTest, IdsWrapFromTheLastToOneAndUnknownIdsAreNotFound)
{
    // The next id is the last 32-bit value, and the one after it must be 1, because 0 is what a
    // failed creation returns.
    SetLastAudioSampleProviderId(0xFFFFFFFEu);
    EXPECT_EQ(CreateAudioSampleProvider(1, 8000), 0xFFFFFFFFu);
    EXPECT_EQ(CreateAudioSampleProvider(1, 8000), 1u);
    AudioSampleProvider* slot = nullptr;
    EXPECT_TRUE(AcquireAudioSampleProvider(1, slot));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetId(), 1u);
    // Gives back the reference that the acquire added; the provider is still registered, and id 1
    // is acquired again below.
    slot->Release();
    AudioSampleProvider* none = nullptr;
    // Moves the counter far below 0x20000, an id that this test never hands out.
    SetLastAudioSampleProviderId(0x10000);
    EXPECT_FALSE(AcquireAudioSampleProvider(0x20000, none));
    EXPECT_EQ(none, nullptr);
    // A removed provider is no longer found; a holder's reference keeps it alive.
    AudioSampleProvider* held = nullptr;
    ASSERT_TRUE(AcquireAudioSampleProvider(1, held));
    EXPECT_TRUE(RemoveAudioSampleProvider(1));
    EXPECT_FALSE(RemoveAudioSampleProvider(1));
    EXPECT_FALSE(AcquireAudioSampleProvider(1, none));
    EXPECT_EQ(held->GetId(), 1u);
    held->Release();
    // Zero channels is refused with id 0.
    EXPECT_EQ(CreateAudioSampleProvider(0, 8000), 0u);
}

TEST_F(SampleProviderTest, AShortReadAfterSilenceIsPaddedFadedInAndOutAndZeroed)
{
    AudioSampleProvider& provider = Make(1, 8000);
    provider.SetAttached();
    const std::vector<float> ones(100, 1.0f);
    ASSERT_EQ(provider.PushSampleFrames(ones.data(), 100), 100u);
    // The 7.0 fill makes a frame that the read leaves untouched show up in the checks for silence.
    std::vector<float> block(512, 7.0f);
    // All 512 frames are reported although only 100 were buffered: 64 of leading silence, 100 of
    // data and 348 of padding.
    EXPECT_EQ(provider.ReadForOutput(block.data(), 512), 512u);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0.0f) << "leading silence, frame " << i;
    for (int i = 0; i < 100; ++i)
    {
        // With only 100 frames of data the two 64-frame fades overlap on frames 36 to 63, where
        // both gains multiply. Frame 50 gets Rising(50) * Rising(49), and the last frame, 99, gets
        // Rising(0), which is 0.
        const double in = i < 64 ? Rising(i) : 1.0;
        const int fromEnd = i - 36; // the last 64 of the 100 frames fade out
        const double out = fromEnd >= 0 ? Rising(63 - fromEnd) : 1.0;
        ASSERT_NEAR(block[64 + i], in * out, 1e-6) << "frame " << i;
    }
    for (int i = 164; i < 512; ++i)
        ASSERT_EQ(block[i], 0.0f) << "frame " << i;
    // Detached providers give nothing for an empty ring.
    std::vector<float> more(16, 7.0f);
    EXPECT_EQ(provider.ReadForOutput(more.data(), 16), 16u) << "attached: silence";
    EXPECT_EQ(more[0], 0.0f);
}

TEST_F(SampleProviderTest, AFlushFadesOutWhatWasPlayingAndDropsTheRest)
{
    AudioSampleProvider& provider = Make(1, 8000);
    provider.SetAttached();
    const std::vector<float> ones(1000, 1.0f);
    provider.PushSampleFrames(ones.data(), 1000);
    std::vector<float> block(200);
    // 64 frames of silence and 136 of data, which leaves 864 ones in the ring for the flush to act
    // on.
    provider.ReadForOutput(block.data(), 200); // sounding now
    provider.MarkBufferedFramesForDiscard();
    const std::vector<float> halves(300, 0.5f);
    provider.PushSampleFrames(halves.data(), 300);
    std::vector<float> next(256);
    // The first 64 frames are old ones fading out; the other 192 are new halves. The remaining 800
    // old frames are never heard.
    EXPECT_EQ(provider.ReadForOutput(next.data(), 256), 256u);
    EXPECT_NEAR(next[0], Rising(63), 1e-6) << "the fade-out starts from the top of the table";
    EXPECT_NEAR(next[63], Rising(0), 1e-6);
    EXPECT_EQ(next[64], 0.0f) << "the new data fades in from silence";
    EXPECT_NEAR(next[65], 0.5 * Rising(1), 1e-6);
    EXPECT_EQ(provider.GetBufferedFrames(), 300u - 192u);
}

TEST(AudioSampleProviderThreads, AProducerAndAConsumerLoseAndRepeatNoSample)
{
    const uint32_t id = CreateAudioSampleProvider(1, 1000);
    AudioSampleProvider* provider = nullptr;
    ASSERT_TRUE(AcquireAudioSampleProvider(id, provider));
    constexpr uint32_t kTotal = 200000;
    std::thread producer(
        [provider]
        {
            // 97 shares no factor with the 1000-frame ring or the 128-frame blocks, so pushes and
            // reads meet the end of the ring at varying offsets.
            float chunk[97];
            uint32_t next = 0;
            while (next < kTotal)
            {
                const uint32_t count = std::min<uint32_t>(97, kTotal - next);
                for (uint32_t i = 0; i < count; ++i)
                    chunk[i] = static_cast<float>(next + i);
                // Only what fits: the rest is pushed again (no overflow warning for a test that waits).
                const uint32_t room = 1000 - provider->GetBufferedFrames();
                // The consumer can only lower the buffered count after it was read, so the real
                // room is never smaller than `room` and the push cannot overflow.
                const uint32_t pushed = room == 0 ? 0 : provider->PushSampleFrames(chunk, std::min(count, room));
                next += pushed;
                if (pushed == 0)
                    std::this_thread::yield();
            }
        });
    // The consumer keeps at least a fade's length buffered after each block, so only the first block fades.
    std::vector<float> received;
    received.reserve(kTotal);
    std::vector<float> block(128);
    bool started = false;
    // The tail stays buffered: a block that empties the ring would fade out.
    while (received.size() < kTotal - 256)
    {
        // Waits for 192 frames, a block plus a fade. The wait ends because more than 256 samples
        // are still to be received while the outer loop runs.
        if (provider->GetBufferedFrames() < 128 + 64)
        {
            std::this_thread::yield();
            continue;
        }
        const uint32_t frames = provider->ReadForOutput(block.data(), 128);
        // The first block starts with 64 frames of silence and a fade-in; compare only fade-free blocks' data.
        const uint32_t skip = started ? 0 : 64;
        for (uint32_t i = skip; i < frames; ++i)
            received.push_back(block[i]);
        started = true;
    }
    // At most 256 samples are left unread, which fit in the ring, so the producer can finish
    // without a reader.
    producer.join();
    // After the first block (whose first 64 data frames are faded in), every sample arrives once, in order.
    for (size_t i = 64; i < received.size(); ++i)
        ASSERT_EQ(received[i], static_cast<float>(i)) << "sample " << i;
    // Only after the join, since the producer thread uses the same pointer without a reference of
    // its own.
    provider->Release();
}

TEST_F(SampleProviderTest, WithReadingDisabledEveryBlockIsSilenceAndTheRingFillsUp)
{
    AudioSampleProvider& provider = Make(1, 100);
    provider.SetAttached();
    provider.SetReadEnabled(false);
    const std::vector<float> ones(60, 1.0f);
    ASSERT_EQ(provider.PushSampleFrames(ones.data(), 60), 60u);
    std::vector<float> block(32, 7.0f);
    EXPECT_EQ(provider.ReadForOutput(block.data(), 32), 32u);
    // The block is overwritten with zeros, not left at 7.0, and it still counts as 32 full frames.
    EXPECT_EQ(block, std::vector<float>(32, 0.0f));
    EXPECT_EQ(provider.GetBufferedFrames(), 60u) << "nothing was read";
    LogCapture log;
    // The 60 frames from before are still there, so 40 of the new ones fit and 20 are dropped.
    EXPECT_EQ(provider.PushSampleFrames(ones.data(), 60), 40u) << "one second of 100 frames";
    EXPECT_TRUE(log.Contains("AudioSampleProvider buffer overflow. 20 sample frames discarded."));
}
