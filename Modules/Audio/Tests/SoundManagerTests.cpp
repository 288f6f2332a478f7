// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/sound/SoundManager.h"

#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives the sound manager through handles and channels, using small files written by each test.
// Most checks compare instance pointers or the manager's counts of loading, loaded and disposed
// sounds, which show where an instance is in its life. Blocking opens are usable as soon as
// GetHandle returns. A non-blocking open needs Kit().Update() to complete it before the manager or
// the instance can pick up the result, so the tests step the two in that order. Failures are
// checked through the captured log as well as through empty handles and channels.
const std::vector<int16_t> kShortTone = {16384, -16384, 8192, -8192};
// Decompress-on-load, 3D, looping, software: a shareable sample.
constexpr uint32_t kSampleMode =
    audiokit::kModeLoopNormal | audiokit::kMode3D | audiokit::kModeSoftware | audiokit::kModeCreateSample;
// Differs from kSampleMode in the create flag alone: a stream in place of a sample.
constexpr uint32_t kStreamMode =
    audiokit::kModeLoopNormal | audiokit::kMode3D | audiokit::kModeSoftware | audiokit::kModeCreateStream;

using SoundManagerTest = AudioWorld;
} // namespace

TEST_F(SoundManagerTest, TwoHandlesOfTheSameResourceSubsoundAndModeShareOneSound)
{
    const StreamedResource resource = WriteResource("shared.wav", kShortTone);
    SoundHandle first = Sounds().GetHandle(resource, 0, kSampleMode, 0, nullptr, false);
    SoundHandle second = Sounds().GetHandle(resource, 0, kSampleMode, 0, nullptr, false);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first.GetLoadState(), SoundHandle::kLoadStateLoaded) << "a blocking open is loaded at once";
    EXPECT_EQ(first.GetInstance(), second.GetInstance());
    EXPECT_EQ(Sounds().CountLoadedSounds(), 1);
    // One part of the lookup changes at a time, the mode here and the subsound below, so a failed
    // check points at the part that was ignored.
    SoundHandle otherMode = Sounds().GetHandle(resource, 0, kSampleMode | audiokit::kModeHardware, 0, nullptr, false);
    EXPECT_NE(otherMode.GetInstance(), first.GetInstance());
    SoundHandle otherSubsound = Sounds().GetHandle(resource, 1, kSampleMode, 0, nullptr, false);
    EXPECT_NE(otherSubsound.GetInstance(), first.GetInstance());
}

TEST_F(SoundManagerTest, ASinglePlaybackSoundOpensAFurtherInstancePerConcurrentPlayInOneRing)
{
    const StreamedResource resource = WriteResource("stream.wav", kShortTone);
    SoundHandle handle = Sounds().GetHandle(resource, 0, kStreamMode, 1, nullptr, false);
    // The raw pointer is kept because the second play below makes the handle refer to another
    // instance.
    SoundHandle::Instance* original = handle.GetInstance();
    ASSERT_NE(original, nullptr);
    SoundChannel first = handle.CreateChannel(true);
    ASSERT_TRUE(first.IsValid());
    // The first play uses the instance that GetHandle opened, so the handle has not moved yet.
    EXPECT_EQ(handle.GetInstance(), original);
    SoundChannel second = handle.CreateChannel(true);
    ASSERT_TRUE(second.IsValid());
    SoundHandle::Instance* further = handle.GetInstance();
    EXPECT_NE(further, original) << "the handle now refers to the instance opened for the second play";
    EXPECT_EQ(second->GetSoundHandle().GetInstance(), further);
    // With two instances the ring is original, further, original: each one's next pointer names
    // the other.
    EXPECT_EQ(original->m_NextInstance, further);
    EXPECT_EQ(further->m_NextInstance, original);
    EXPECT_EQ(Sounds().CountLoadedSounds(), 2);
    // Single-playback instances are never handed out for sharing.
    SoundHandle again = Sounds().GetHandle(resource, 0, kStreamMode, 1, nullptr, false);
    EXPECT_NE(again.GetInstance(), original);
    EXPECT_NE(again.GetInstance(), further);
}

TEST_F(SoundManagerTest, ReleasingTheLastHandleQueuesALoadedSoundAndTheNextUpdateDestroysIt)
{
    const StreamedResource resource = WriteResource("released.wav", kShortTone);
    SoundHandle handle = Sounds().GetHandle(resource, 0, kSampleMode, 0, nullptr, false);
    // The copy adds a second reference to the same instance, so releasing the first handle must
    // not queue anything.
    SoundHandle copy = handle;
    handle.Release();
    EXPECT_EQ(Sounds().CountDisposedSounds(), 0) << "a copy still refers to it";
    copy.Release();
    // The sound leaves the loaded count as soon as the last handle goes, but it waits in the
    // disposed count (0 and 1 here) until the manager's update.
    EXPECT_EQ(Sounds().CountLoadedSounds(), 0);
    EXPECT_EQ(Sounds().CountDisposedSounds(), 1);
    Sounds().Update();
    EXPECT_EQ(Sounds().CountDisposedSounds(), 0);
}

TEST_F(SoundManagerTest, ALoadingSoundStaysWhenItsLastHandleGoesAndItsPendingChannelStartsWithItsSettings)
{
    const StreamedResource resource = WriteResource("background.wav", kShortTone);
    SoundHandle handle = Sounds().GetHandle(resource, 0, kSampleMode | audiokit::kModeNonBlocking, 0, nullptr, false);
    ASSERT_EQ(handle.GetLoadState(), SoundHandle::kLoadStateLoadingContainer);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_TRUE(channel->IsPending());
    // Both flags start as the opposite of the expected answer, so a call that leaves its output
    // untouched fails the test.
    bool isVirtual = false, isPlaying = true;
    channel->isVirtual(&isVirtual);
    channel->isPlaying(&isPlaying);
    EXPECT_TRUE(isVirtual);
    EXPECT_FALSE(isPlaying);
    // No kit channel exists yet, so these values can only be held by the wrapper. They are read
    // back from the kit channel further down.
    channel->setPriority(7);
    channel->setMute(true);
    channel->m_Volume = 0.25f;
    handle.Release();
    EXPECT_EQ(Sounds().CountLoadingSounds(), 1) << "the channel's own handle keeps it, and it is still loading";

    // The kit completes the open first; the manager's update then counts the sound as loaded and
    // gives the waiting channel its kit channel.
    Kit().Update();
    Sounds().Update();
    EXPECT_EQ(Sounds().CountLoadedSounds(), 1);
    ASSERT_NE(channel->GetKitChannel(), nullptr);
    EXPECT_FALSE(channel->IsPending());
    // Every output starts at a value other than the expected one, for example priority 0 against 7
    // and paused true against false, so the checks prove that the getters wrote them.
    int priority = 0;
    bool mute = false;
    float volume = 0;
    bool paused = true;
    channel->GetKitChannel()->GetPriority(&priority);
    channel->GetKitChannel()->GetMute(&mute);
    channel->GetKitChannel()->GetVolume(&volume);
    channel->GetKitChannel()->GetPaused(&paused);
    EXPECT_EQ(priority, 7);
    EXPECT_TRUE(mute);
    EXPECT_FLOAT_EQ(volume, 0.25f);
    EXPECT_FALSE(paused) << "the wrapper's pause state was pushed after the settings";
}

TEST_F(SoundManagerTest, AFailedOpenGivesAnEmptyHandleWithTheErrorAndAFailedLoadIsDisposed)
{
    StreamedResource missing;
    missing.m_Source = "no-such-folder/none.wav";
    LogCapture log;
    // A blocking open reports its failure at once: the handle is already empty on return and the
    // error is in the log.
    EXPECT_FALSE(Sounds().GetHandle(missing, 0, kSampleMode, 0, nullptr, false).IsValid());
    EXPECT_TRUE(
        log.Contains("Error: Cannot create FMOD::Sound instance for resource no-such-folder/none.wav, (File not found. )"));

    // Data that opens without blocking and turns out damaged.
    StreamedResource damaged = WriteResource("damaged.wav", kShortTone);
    // Starting one byte in and reading one byte less ends where a full read from offset 0 would,
    // so the range stays inside the file but its first byte is missing.
    damaged.m_Offset = 1;
    damaged.m_Size -= 1;
    SoundHandle handle = Sounds().GetHandle(damaged, 0, kSampleMode | audiokit::kModeNonBlocking, 0, nullptr, false);
    ASSERT_TRUE(handle.IsValid());
    // The instance is updated directly through this pointer, so that the failed state can be seen
    // before the manager's update destroys it.
    SoundHandle::Instance* instance = handle.GetInstance();
    Kit().Update();
    instance->UpdateLoadState();
    EXPECT_EQ(handle.GetLoadState(), SoundHandle::kLoadStateFailed);
    // The handle still refers to the failed instance at this point, yet no channel can be made
    // from it.
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    // The update hands the failed instance to the release queue and destroys it in the same pass.
    Sounds().Update();
    EXPECT_EQ(Sounds().CountLoadingSounds(), 0);
    EXPECT_EQ(Sounds().CountDisposedSounds(), 0);
    // The handle was never released here. It turns invalid because its instance was destroyed.
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(SoundManagerTest, PlayingASoundQueuedForReleaseIsRefusedWithAnError)
{
    const StreamedResource resource = WriteResource("queued.wav", kShortTone);
    SoundHandle handle = Sounds().GetHandle(resource, 0, kSampleMode, 0, nullptr, false);
    // Queues the instance while a handle still refers to it, so the refusal has to come from the
    // play itself and not from an empty handle.
    Sounds().DisposeSound(handle.GetInstance());
    LogCapture log;
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_TRUE(log.Contains("Error: Trying to play disposed sound!"));

    // A disposed instance reads null through its handles: no message.
    SoundHandle other = Sounds().GetHandle(WriteResource("disposed.wav", kShortTone), 0, kSampleMode, 0, nullptr, false);
    other.GetInstance()->Dispose();
    // Removes the error logged by the first half, so the empty text below speaks for the disposed
    // instance alone.
    log.Clear();
    EXPECT_FALSE(other.IsValid());
    EXPECT_FALSE(other.CreateChannel(false).IsValid());
    EXPECT_EQ(log.Text(), "");
}

TEST_F(SoundManagerTest, WithNoFreeKitChannelAPlayIsRefusedWithOneWarning)
{
    // With a single voice the first channel uses up the supply and the second play has to fail.
    Manager().m_VirtualVoiceCount = 1;
    Manager().AwakeAfterLoad(kAwakeModeFromFile); // the changed configuration restarts the kit
    ASSERT_NE(Manager().GetSoundManager(), nullptr);
    SoundHandle handle = Sounds().GetHandle(WriteResource("busy.wav", kShortTone), 0, kSampleMode, 0, nullptr, false);
    SoundChannel first = handle.CreateChannel(true);
    ASSERT_TRUE(first.IsValid());
    LogCapture log;
    EXPECT_FALSE(handle.CreateChannel(true).IsValid());
    // The first and last positions are equal when the warning occurs once. They are also equal
    // when it is absent, since both searches then return npos, so the Contains check below is
    // needed too.
    EXPECT_EQ(log.Text().find("Ran out of virtual channels. Sound will not be played."),
              log.Text().rfind("Ran out of virtual channels. Sound will not be played."));
    EXPECT_TRUE(log.Contains("Ran out of virtual channels. Sound will not be played."));
}

TEST_F(SoundManagerTest, AFlushGivesUpOnAnOpenThatNeverFinishesAndLogsItsResource)
{
    const StreamedResource resource = WriteResource("stuck.wav", kShortTone);
    // Set before the open, so that the non-blocking open stays unfinished for as long as the flush
    // waits.
    audiokit::SetFailure(audiokit::kFailOpenCompletion, audiokit::kErrNotReady);
    SoundHandle handle = Sounds().GetHandle(resource, 0, kSampleMode | audiokit::kModeNonBlocking, 0, nullptr, false);
    ASSERT_EQ(handle.GetLoadState(), SoundHandle::kLoadStateLoadingContainer);
    // The sound is disposed before its handle is released, and it then counts as disposed although
    // its open has not completed.
    handle.GetInstance()->Dispose();
    handle.Release();
    ASSERT_EQ(Sounds().CountDisposedSounds(), 1);

    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    Sounds().FlushDisposedSounds();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Sounds().CountDisposedSounds(), 0);
    // The lower bound shows that the flush used its whole time limit before giving up. The upper
    // bound shows that it does return, with five seconds of slack for a slow machine.
    EXPECT_GE(waited, SoundManager::kFlushDisposedTimeLimit);
    EXPECT_LT(waited, SoundManager::kFlushDisposedTimeLimit + std::chrono::seconds(5));
    EXPECT_TRUE(log.Contains(("The sound of " + std::string(resource.m_Source.c_str()) +
                              " did not finish opening in time; it is left to the audio system to reclaim")
                                 .c_str()));
    // The kit still holds the sound and frees it when the system closes (the fixture's teardown, under ASan).
}
