// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioClip.h"

#include "Modules/Audio/Public/AudioKitFileHooks.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/Testing/LogCapture.h"

namespace AudioClipTests
{
namespace
{
// Two values at half of 16-bit full scale and two at a quarter (16384 / 32768 = 0.5). The tests in
// this namespace check modes, load states and byte counts, not what the mix sounds like, so four
// samples are enough.
const std::vector<int16_t> kTone = {16384, -16384, 8192, -8192};
using AudioClipTest = AudioWorld;
} // namespace

// One clip serves every row and its fields are written directly, so the mode and the
// single-playback answer have to be worked out from the current field values on each call. An
// answer cached from an earlier row would fail here.
TEST_F(AudioClipTest, TheSoundModeFollowsLoadTypeChannelsLengthAndFormat)
{
    struct Case
    {
        const char* name;
        int loadType;
        int channels;
        float length;
        int format;
        bool tracker;
        // Compared for equality, so an extra bit fails a row just as a missing one does. 0x252 and
        // 0xD2 differ in two bits: 0x200 gives way to 0x80.
        uint32_t mode;
        // Not derivable from the 0x80 bit alone: the compressed tracker row expects single
        // playback with mode 0x4252, which lacks that bit.
        bool singlePlayback;
    };
    // The two stereo stream rows differ only in length and bracket the limit: 0.3 s gets the same
    // mode as a clip in memory, 0.5 s stays a stream. The six-channel rows differ only in format,
    // and the result changes with it.
    const Case cases[] = {
        {"mono compressed in memory", SampleClip::kCompressedInMemory, 1, 2.0f, 1, false, 0x252, false},
        {"short stereo stream", SampleClip::kStreaming, 2, 0.3f, 1, false, 0x252, false},
        {"stereo stream of 0.5 s", SampleClip::kStreaming, 2, 0.5f, 1, false, 0xD2, true},
        {"six-channel compressed", SampleClip::kCompressedInMemory, 6, 2.0f, 1, false, 0xD2, true},
        {"six-channel uncompressed", SampleClip::kCompressedInMemory, 6, 2.0f, 0, false, 0x252, false},
        {"tracker decompressed", SampleClip::kDecompressOnLoad, 2, 2.0f, 0, true, 0x4152, false},
        {"tracker compressed", SampleClip::kCompressedInMemory, 2, 2.0f, 0, true, 0x4252, true},
        {"hardware format", SampleClip::kDecompressOnLoad, 1, 1.0f, 5, false, 0x132, false},
    };
    AudioClip* clip = MakeClip("mode.wav", kTone);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each of the five inputs is written before either query, so nothing carries over from the
        // row before.
        clip->m_LoadType = c.loadType;
        clip->m_Channels = c.channels;
        clip->m_Length = c.length;
        clip->m_CompressionFormat = c.format;
        clip->m_IsTrackerFormat = c.tracker;
        EXPECT_EQ(clip->GetSoundMode(), c.mode);
        EXPECT_EQ(clip->IsSinglePlayback(), c.singlePlayback);
    }
}

TEST_F(AudioClipTest, BackgroundLoadingAddsNonBlockingExceptForTrackersWhichLogAnError)
{
    AudioClip* clip = MakeClip("background.wav", kTone);
    clip->m_LoadInBackground = true;
    EXPECT_NE(clip->GetSoundMode() & audiokit::kModeNonBlocking, 0u);
    clip->m_IsTrackerFormat = true;
    // Capturing starts after the first query, so the message must come from the query made with
    // the tracker flag set.
    LogCapture log;
    EXPECT_EQ(clip->GetSoundMode() & audiokit::kModeNonBlocking, 0u);
    EXPECT_TRUE(log.Contains("At present background loading of tracked music files is not supported"));
}

TEST_F(AudioClipTest, AChannelLoadsTheSoundFirstAndCarriesTheStartTimeAsADelay)
{
    AudioClip* clip = MakeClip("channel.wav", kTone);
    // Making the clip does not load it; the load seen below is the work of CreateChannel.
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateNone);
    SoundChannel immediate = clip->CreateChannel(true, 0);
    ASSERT_TRUE(immediate.IsValid());
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateLoaded);
    // Seeded with 1 so that the zeros expected below must have been written by getDelay.
    uint32_t high = 1, low = 1;
    immediate->getDelay(audiokit::kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 0u) << "start time 0 sets no delay";
    // The 64-bit start time is split into two 32-bit halves: 2 in the upper one and 7 in the lower
    // one must come back separately.
    SoundChannel scheduled = clip->CreateChannel(true, (uint64_t(2) << 32) | 7);
    scheduled->getDelay(audiokit::kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(high, 2u);
    EXPECT_EQ(low, 7u);
    EXPECT_EQ(immediate->GetSoundHandle().GetInstance(), scheduled->GetSoundHandle().GetInstance()) << "one shared sound";
}

TEST_F(AudioClipTest, UnloadingDropsTheSoundAndAClipWithoutPreloadIsRememberedAsModified)
{
    AudioClip* clip = MakeClip("unload.wav", kTone);
    // Set before loading, because loading is what puts a clip without preload on the modified
    // list.
    clip->m_PreloadAudioData = false;
    ASSERT_TRUE(clip->LoadSoundData());
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateLoaded);
    EXPECT_TRUE(clip->GetModifiedNode().IsInList());
    ASSERT_TRUE(clip->UnloadSoundData());
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateNone);
    // The count covers the whole sound manager, so it also shows that no other handle still holds
    // the sound.
    EXPECT_EQ(Sounds().CountLoadedSounds(), 0);
    EXPECT_FALSE(clip->GetModifiedNode().IsInList()) << "unloading left the list; only preloading clips rejoin it";
}

TEST_F(AudioClipTest, WithAudioDisabledAClipMakesNothing)
{
    AudioClip* clip = MakeClip("disabled.wav", kTone);
    Manager().SetDisableAudio(true);
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateNone);
    // True here does not mean that a sound exists: with audio disabled the call succeeds and the
    // count stays at 0. Callers that need the sound have to ask for the load state.
    EXPECT_TRUE(clip->LoadSoundData());
    EXPECT_EQ(Sounds().CountLoadedSounds(), 0);
    // Switched back on so that the fixture is torn down with audio in its usual state.
    Manager().SetDisableAudio(false);
}

TEST_F(AudioClipTest, AFinishedStreamChannelMakesTheClipLetGoOfItsSound)
{
    AudioClip* clip = MakeClip("finished-stream.wav", kTone, SampleClip::kStreaming);
    // The file still holds four mono samples; only the clip's fields claim a two-second stereo
    // stream. The fields decide single playback, as in the mode table above.
    clip->m_Channels = 2;
    clip->m_Length = 2.0f; // long enough to stay a stream
    ASSERT_TRUE(clip->IsSinglePlayback());
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    channel->SetLoop(false);
    EXPECT_TRUE(clip->GetSoundHandle().IsValid());
    channel->Stop();
    // The clip's handle is gone as soon as Stop returns, before the manager is updated. The
    // loaded-sound count is checked separately, after Update.
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    Sounds().Update();
    EXPECT_EQ(Sounds().CountLoadedSounds(), 0) << "the last handle went with the channel";
}

TEST_F(AudioClipTest, AClipReadFromAFileOpensItsPreloadedSoundWhenItAwakes)
{
    AudioClip* clip = MakeClip("awake.wav", kTone);
    // Awaking has two halves, and the threaded one runs first. Both clips go through the same
    // sequence, so only their load type and fields can explain the different results.
    clip->AwakeAfterLoadThreaded();
    clip->AwakeAfterLoad(kAwakeModeFromFile);
    EXPECT_EQ(clip->GetLoadState(), SoundHandle::kLoadStateLoaded);
    EXPECT_EQ(Sounds().CountLoadedSounds(), 1);

    AudioClip* streamed = MakeClip("awake-stream.wav", kTone, SampleClip::kStreaming);
    streamed->m_Channels = 2;
    streamed->m_Length = 2.0f;
    streamed->AwakeAfterLoadThreaded();
    streamed->AwakeAfterLoad(kAwakeModeFromFile);
    EXPECT_EQ(streamed->GetLoadState(), SoundHandle::kLoadStateNone) << "streams open on first use";
}

TEST_F(AudioClipTest, TheKitReadsClipFilesThroughTheEngineAndAShortReadAnswers22)
{
    const StreamedResource resource = WriteResource("hooks.wav", kTone);
    unsigned size = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    ASSERT_EQ(AudioKitOpenFile(resource.m_Source.c_str(), 0, &size, &handle, &userData), audiokit::kOK);
    EXPECT_EQ(size, resource.m_Size);
    // Ten bytes larger than the file, so the read below stays inside the buffer even if it
    // delivers the full size.
    std::vector<uint8_t> buffer(size + 10);
    unsigned read = 0;
    // Starting at byte 4 and asking for the whole size runs 4 bytes past the end. The read then
    // reports end of file but still delivers what was there: a 100-byte file would give 96.
    ASSERT_EQ(AudioKitSeekFile(handle, 4, userData), audiokit::kOK);
    EXPECT_EQ(AudioKitReadFile(handle, buffer.data(), size, &read, userData), audiokit::kErrFileEOF) << "past the end";
    EXPECT_EQ(read, size - 4);
    EXPECT_EQ(AudioKitCloseFile(handle, userData), audiokit::kOK);
    EXPECT_EQ(AudioKitReadFile(nullptr, buffer.data(), 1, &read, nullptr), audiokit::kErrInitialization);
    EXPECT_EQ(AudioKitSeekFile(nullptr, 0, nullptr), audiokit::kErrInitialization);
    // Closing without a handle answers differently from reading or seeking without one, so the
    // number and its text are pinned separately.
    const audiokit::Result closeWithout = AudioKitCloseFile(nullptr, nullptr);
    EXPECT_EQ(static_cast<int>(closeWithout), 19);
    EXPECT_STREQ(audiokit::ErrorText(closeWithout), "Error loading file. ");
    EXPECT_EQ(AudioKitOpenFile("no/such/clip.wav", 0, &size, &handle, &userData), audiokit::kErrFileNotFound);
}
} // namespace AudioClipTests
