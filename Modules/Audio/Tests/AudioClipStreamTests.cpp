// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Clips fed by a download, over an in-memory stream: the sound type from the URL, refused streams, the wait for the
// download, the kit file hooks over the registry of clip streams, and WAV and Ogg Vorbis played while they arrive.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioClipStream.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/SoundDecoding.h"
#include "Platform/AudioKit/Tests/KitOggTone.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A download held in memory: the test says how much has arrived and when it is ready and done.
class MemoryClipStream : public IWWWStream
{
public:
    // Nothing has arrived at first: GetArrivedSize is 0 while GetTotalSize already gives the full
    // length.
    explicit MemoryClipStream(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    void Retain() override { ++m_References; }
    // Only counts and never deletes, so a test can still read the count after the clip has let go.
    void Release() override { --m_References; }
    bool IsReady() const override { return m_Ready; }
    bool IsDone() const override { return m_Done; }
    std::mutex& GetLock() override { return m_Lock; }
    // Points at the whole buffer, including bytes that have not "arrived". A reader must limit
    // itself by GetArrivedSize, which is what the tests check.
    const uint8_t* GetData() const override { return m_Bytes.data(); }
    size_t GetArrivedSize() const override { return m_Arrived; }
    size_t GetTotalSize() const override { return m_Bytes.size(); }

    // `bytes` is the total that has arrived so far, not an increment: Arrive(3, false) followed by
    // Arrive(8, true) leaves 8 bytes, not 11.
    void Arrive(size_t bytes, bool done)
    {
        m_Ready = true;
        m_Arrived = bytes;
        m_Done = done;
    }
    int References() const { return m_References; }

private:
    std::vector<uint8_t> m_Bytes;
    std::mutex m_Lock;
    size_t m_Arrived = 0;
    bool m_Ready = false;
    bool m_Done = false;
    // The 1 is the test's own reference, so a count back at 1 means that clips and open files have
    // released theirs.
    int m_References = 1;
};

class AudioClipStreamTest : public AudioWorld
{
protected:
    void TearDown() override
    {
        // The limit is set through a free function and would outlast the test that lowers it, so
        // it is restored after each one. The streams in m_Streams are fixture members and go only
        // after TearDown has taken the world down.
        SetAudioClipStreamWaitLimit(kAudioClipStreamDefaultWaitLimit);
        AudioWorld::TearDown();
    }
    // Keeps the instance ID rather than the pointer, since a test may delete the clip itself. A
    // refused clip is null and is not recorded.
    AudioClip* FromStream(IWWWStream& stream, const char* url, bool playWhileDownloading)
    {
        AudioClip* clip = m_Module.CreateClipFromStream(&stream, url, playWhileDownloading, false, 0);
        if (clip != nullptr)
            m_Clips.push_back(clip->GetInstanceID());
        return clip;
    }
    /// A download that outlives the audio world: a stream sound keeps its file open until the world goes.
    MemoryClipStream& MakeStream(std::vector<uint8_t> bytes)
    {
        m_Streams.push_back(std::make_unique<MemoryClipStream>(std::move(bytes)));
        return *m_Streams.back();
    }
    AudioModule m_Module;
    // Held by pointer so that the references MakeStream returned stay valid when the vector grows.
    std::vector<std::unique_ptr<MemoryClipStream>> m_Streams;
};
} // namespace

TEST(AudioClipStreamTypes, TheSoundTypeIsTheExtensionOfTheURLsLastPathComponent)
{
    struct Case
    {
        const char* url;
        int type;
    };
    const Case cases[] = {{"http://host/music/Song.MP3", 13},
                          {"a.mp2", 13},
                          {"loop.OGG", 14},
                          {"x/y.wav", 20},
                          {"t.it", 10},
                          {"t.xm", 21},
                          {"t.s3m", 17},
                          {"t.mod", 12},
                          {"song.flac", 0},
                          {"http://host.wav/file", 0},
                          {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(AudioSoundTypeFromURL(c.url), c.type) << c.url;
}

TEST_F(AudioClipStreamTest, AnUnknownTypeOrATrackerPlayedWhileDownloadingIsRefusedAndTheClipDestroyed)
{
    // The bytes are a well-formed WAV, so both refusals below come from the URL and the play mode,
    // not from the data.
    MemoryClipStream stream(MakeMonoWav(kRate, {100, 200}));
    LogCapture log;
    EXPECT_EQ(FromStream(stream, "http://host/song.flac", false), nullptr);
    EXPECT_TRUE(
        log.Contains("Unable to determine the audio type from the URL (http://host/song.flac) . Please specify the type."));
    // The .xm type is known (21 in the table above); it is refused only because
    // playWhileDownloading is true.
    EXPECT_EQ(FromStream(stream, "http://host/song.xm", true), nullptr);
    EXPECT_TRUE(log.Contains("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before "
                             "they can play."));
    EXPECT_EQ(stream.References(), 1) << "a refused clip keeps no reference";
}

TEST_F(AudioClipStreamTest, AClipWaitsForItsDownloadThenPlaysItAndLetsGoOfTheStreamWhenDestroyed)
{
    MemoryClipStream stream(MakeMonoWav(kRate, std::vector<int16_t>(64, 16384)));
    AudioClip* clip = FromStream(stream, "http://host/beep.wav", false);
    ASSERT_NE(clip, nullptr);
    // One reference is the test's, the other the clip's.
    EXPECT_EQ(stream.References(), 2);
    EXPECT_FALSE(clip->GetSoundHandle().IsValid()) << "no sound before the download is done";
    stream.Arrive(stream.GetTotalSize(), true);
    // The clip has to try again here: the empty handle it gave before the download was done must
    // not stick.
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.5f);
    channel.Release();
    // The stream is a local and dies before TearDown, so the clip is deleted here to drop its
    // reference first.
    DeleteObjectInstance(clip);
    EXPECT_EQ(stream.References(), 1);
}

TEST_F(AudioClipStreamTest, TheFileHooksServeOnlyRegisteredStreamsWaitABoundedTimeAndReadWhatArrived)
{
    // Each byte is its offset plus one, so a value read back shows the position it came from.
    MemoryClipStream stream(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    unsigned size = 0;
    void* handle = nullptr;
    void* record = nullptr;
    {
        LogCapture log;
        // The text looks like an address but was never registered, so the hook must find streams
        // through the registry and not turn the text into a pointer.
        EXPECT_EQ(AudioClipStreamOpen("0x1234", 0, &size, &handle, &record), audiokit::kErrInvalidParam);
        EXPECT_TRUE(log.Contains("Error obtaining IWWWStream from formatted string: 0x1234"));
    }
    const std::string name = RegisterAudioClipStream(stream);
    // Shortens the wait so that the open of a stream that never becomes ready returns soon.
    SetAudioClipStreamWaitLimit(0.02);
    EXPECT_EQ(AudioClipStreamOpen(name.c_str(), 0, &size, &handle, &record), audiokit::kErrNotReady) << "never ready";
    // Neither the registration nor the failed open keeps a reference; only a successful open takes
    // one.
    EXPECT_EQ(stream.References(), 1);

    stream.Arrive(3, false);
    ASSERT_EQ(AudioClipStreamOpen(name.c_str(), 0, &size, &handle, &record), audiokit::kOK);
    // Ready is enough to open, done is not needed. The size reported is the total of 8, not the 3
    // bytes that have arrived.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(stream.References(), 2);
    uint8_t buffer[8] = {};
    unsigned read = 0;
    EXPECT_EQ(AudioClipStreamRead(handle, buffer, 2, &read, record), audiokit::kOK);
    EXPECT_EQ(read, 2u);
    // The first read left the position at 2 and 3 bytes have arrived, so a request for 4 gets one
    // byte, the value 3. The count is filled in even though the result is end of file.
    EXPECT_EQ(AudioClipStreamRead(handle, buffer, 4, &read, record), audiokit::kErrFileEOF) << "one byte had arrived";
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(AudioClipStreamSeek(handle, 5, record), audiokit::kErrFileCouldNotSeek) << "past the arrived bytes";
    stream.Arrive(8, true);
    EXPECT_EQ(AudioClipStreamSeek(handle, 9, record), audiokit::kErrFileCouldNotSeek) << "past the total size";
    // With all 8 bytes there, offset 6 is allowed and the two bytes read are 7 and 8.
    EXPECT_EQ(AudioClipStreamSeek(handle, 6, record), audiokit::kOK);
    EXPECT_EQ(AudioClipStreamRead(handle, buffer, 2, &read, record), audiokit::kOK);
    EXPECT_EQ(buffer[1], 8);
    EXPECT_EQ(AudioClipStreamRead(nullptr, buffer, 2, &read, record), audiokit::kErrInvalidParam);
    EXPECT_EQ(AudioClipStreamSeek(nullptr, 0, record), audiokit::kErrInvalidParam);
    EXPECT_EQ(AudioClipStreamClose(nullptr, record), audiokit::kErrInvalidParam);
    EXPECT_EQ(AudioClipStreamClose(handle, record), audiokit::kOK);
    EXPECT_EQ(stream.References(), 1);
    // Registered by two clips, the stream stays found until both let it go.
    RegisterAudioClipStream(stream);
    // Registrations are counted: this takes back one of two, so the name from the first
    // registration still opens. The second call below removes it.
    UnregisterAudioClipStream(stream);
    ASSERT_EQ(AudioClipStreamOpen(name.c_str(), 0, &size, &handle, &record), audiokit::kOK);
    EXPECT_EQ(AudioClipStreamClose(handle, record), audiokit::kOK);
    UnregisterAudioClipStream(stream);
    LogCapture log;
    EXPECT_EQ(AudioClipStreamOpen(name.c_str(), 0, &size, &handle, &record), audiokit::kErrInvalidParam)
        << "no longer registered";
}

TEST_F(AudioClipStreamTest, AMovieClipPlaysWhatItsDecoderQueuedAndSilenceWhileItWaits)
{
    AudioClip* clip = MakeClip("movie.wav", {0});
    int movie = 0; // stands for the movie whose decoder feeds the clip
    clip->SetMovieSource(&movie);
    EXPECT_TRUE(clip->IsFedFromOutside());
    EXPECT_EQ(clip->m_Frequency, 22050);
    ASSERT_TRUE(clip->GetSoundHandle().IsValid());
    // 0.5 for 4096 bytes (2048 frames at 22050 Hz: 4458 mixed frames), then nothing more.
    const std::vector<int16_t> samples(2048, 16384);
    // Queued before the channel is made, so the first block the stream reads already holds sound.
    clip->QueueAudioData(samples.data(), samples.size() * sizeof(int16_t));
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    const std::vector<float> mix = Pull(6000);
    // The mix is interleaved stereo, so frame n starts at index 2 * n. Frames 100 and 4000 lie
    // before the end of the queued sound at about 4458, frame 5000 lies after it.
    EXPECT_FLOAT_EQ(mix[100 * 2], 0.5f);
    EXPECT_FLOAT_EQ(mix[4000 * 2], 0.5f);
    EXPECT_EQ(mix[5000 * 2], 0.0f) << "the decoder has not queued this far";
    clip->QueueAudioData(samples.data(), samples.size() * sizeof(int16_t));
    // Frame 3000 of this pull is frame 9000 overall. The frames before it are left unchecked, so
    // the test does not fix where exactly the sound returns.
    EXPECT_FLOAT_EQ(Pull(4000)[3000 * 2], 0.5f) << "the stream goes on with what arrived";

    uint8_t two[2];
    EXPECT_FALSE(clip->GetQueuedAudioData(two, 2)) << "the stream took every whole block";
    // One byte is queued and two are asked for: the request fails as a whole instead of handing
    // out a part.
    clip->QueueAudioData(samples.data(), 1);
    EXPECT_FALSE(clip->GetQueuedAudioData(two, 2)) << "too few bytes: nothing is taken";
    EXPECT_EQ(AudioClip::MoviePCMRead(nullptr, two, 2), audiokit::kErrFileNotFound);
    channel->Stop();
}

TEST_F(AudioClipStreamTest, AClipPlayedWhileItsDownloadArrivesPlaysWhatArrivedAndSilenceWhereItIsBehind)
{
    // 16384 frames of 0.5; the kit reads a stream in blocks of 8192 frames (16 KiB of 16-bit mono).
    MemoryClipStream& stream = MakeStream(MakeMonoWav(kRate, std::vector<int16_t>(16384, 16384)));
    // The size of a plain PCM WAV header: 12 bytes of RIFF, 24 of the format chunk and 8 of the
    // data chunk header.
    const size_t header = 44;
    // 44 + 2000 bytes: the header and exactly 1000 frames of 16-bit mono, so frame 999 is the last
    // one with sound.
    stream.Arrive(header + 2 * 1000, false);
    AudioClip* clip = FromStream(stream, "http://host/song.wav", true);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->GetSoundHandle().IsValid()) << "a stream is made before the download is done";
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    std::vector<float> mix = Pull(1000);
    EXPECT_FLOAT_EQ(mix[0], 0.5f);
    EXPECT_FLOAT_EQ(mix[2 * 999], 0.5f) << "the last frame that arrived";
    EXPECT_EQ(Pull(1)[0], 0.0f) << "the rest of the first block had not arrived when it was read";
    stream.Arrive(stream.GetTotalSize(), true);
    // 1001 frames have been pulled, so 7191 more finish the first block. They are not checked:
    // that block was read before the rest arrived, and what arrives later does not fill it in.
    Pull(8192 - 1001);
    mix = Pull(8192);
    EXPECT_FLOAT_EQ(mix[0], 0.5f) << "the second block arrived before it was read";
    EXPECT_FLOAT_EQ(mix[2 * 8191], 0.5f);
    channel.Release();
}

TEST_F(AudioClipStreamTest, AStreamWhoseHeaderHasNotArrivedIsNotReadyAndADamagedHeaderIsRefused)
{
    MemoryClipStream& early = MakeStream(MakeMonoWav(kRate, std::vector<int16_t>(64, 16384)));
    // 20 bytes are less than the 44-byte header, so the format cannot be known yet. The clip is
    // still created; only opening its sound fails.
    early.Arrive(20, false);
    LogCapture log;
    AudioClip* clip = FromStream(early, "http://host/early.wav", true);
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    EXPECT_TRUE(log.Contains(audiokit::ErrorText(audiokit::kErrNotReady))) << log.Text();
    early.Arrive(early.GetTotalSize(), true);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid()) << "the next play opens it again";
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.5f);
    channel.Release();

    std::vector<uint8_t> damaged = MakeMonoWav(kRate, std::vector<int16_t>(64, 16384));
    // Offset 22 is the low byte of the channel count in a plain WAV header. The high byte is
    // already 0 for mono, so the count becomes 0.
    damaged[22] = 0; // no channels
    MemoryClipStream& bad = MakeStream(damaged);
    // The whole file is there, so the failure can only be a format error and not the "not ready"
    // of the first half.
    bad.Arrive(bad.GetTotalSize(), true);
    AudioClip* refused = FromStream(bad, "http://host/bad.wav", true);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->GetSoundHandle().IsValid());
    EXPECT_TRUE(log.Contains(audiokit::ErrorText(audiokit::kErrFormat))) << log.Text();
}

TEST_F(AudioClipStreamTest, AnOggClipPlayedWhileItsDownloadArrivesDecodesItsPagesAsTheyCome)
{
    // One second of a 440 Hz tone at the mix rate in pages of about 4096 frames; the whole-file decode is what the
    // mix must hold where the pages had arrived.
    const std::vector<uint8_t> ogg = MakeOggVorbisTone(1, kRate, kRate, 440.0f, 4096);
    audiokit::DecodedAudio whole;
    ASSERT_TRUE(audiokit::DecodeOggVorbis(ogg.data(), ogg.size(), whole, nullptr));
    const size_t headers = OggVorbisHeaderBytes(ogg);
    MemoryClipStream& stream = MakeStream(ogg);
    // All headers plus half of the remaining bytes: enough to open the stream and decode the first
    // pages, but not to play to the end.
    stream.Arrive(headers + (ogg.size() - headers) / 2, false);
    AudioClip* clip = FromStream(stream, "http://host/music/song.ogg", true);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->GetSoundHandle().IsValid()) << "a stream is made before the download is done";
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    std::vector<float> mix = Pull(4096);
    for (unsigned f = 0; f < 4096; ++f)
        ASSERT_FLOAT_EQ(mix[f * 2], whole.samples[f]) << "frame " << f;

    // Past the arrived pages the clip is silent. It reads 4096 frames at a time (16 KiB of float frames), ahead of
    // the mix, so the block after the silent one was read before the rest arrived as well.
    unsigned played = 4096;
    bool silent = false;
    // Pulls block by block until one is entirely zero, which a 440 Hz tone never is over 4096
    // frames. The bound on whole.frames ends the loop if no silence comes. `played` counts the
    // silent block too.
    while (!silent && played < whole.frames)
    {
        mix = Pull(4096);
        silent = std::all_of(mix.begin(), mix.end(), [](float s) { return s == 0.0f; });
        played += 4096;
    }
    ASSERT_TRUE(silent);
    // The next 8192 frames must lie within the tone, or the comparison below would index past
    // whole.samples.
    ASSERT_LT(played + 8192, whole.frames);
    stream.Arrive(ogg.size(), true);
    mix = Pull(8192);
    EXPECT_TRUE(std::all_of(mix.begin(), mix.begin() + 2 * 4096, [](float s) { return s == 0.0f; }));
    // The position runs on during silence. If the silent block ended at played = 24576, frames
    // 24576 to 28671 are silent as well and the sound returns at frame 28672 of the tone, not at
    // 20480 where it broke off.
    for (unsigned f = 4096; f < 8192; ++f)
        ASSERT_FLOAT_EQ(mix[f * 2], whole.samples[played + f]) << "frame " << played + f << ": it keeps time";
    channel.Release();
}
