// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioSource.h"

#include <cmath>
#include <limits>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// 0.5 held for 4000 frames: long enough for every test's pulls.
const std::vector<int16_t> kHalfLevel(4000, 16384);

// Fixture for tests that drive one source through the running audio world. A test changes the
// source, calls Step() so the manager and the sound manager act on it, then reads either the
// source's state or the samples that Pull() mixes. The clip holds a constant 0.5 (16384 / 32768),
// so a pulled sample divided by 0.5 is the total gain applied.
class AudioSourceTest : public AudioWorld
{
protected:
    // Calling this again replaces m_Clip, so the member refers to the clip of the latest source,
    // and rewrites source.wav with the same samples. The objects stay alive until TearDown, which
    // finds them by the IDs recorded in MakeObject and MakeClip.
    AudioSource* MakeSource(const Vector3f& position = Vector3f::zero)
    {
        GameObject* object = MakeObject("Source", position);
        m_Clip = MakeClip("source.wav", kHalfLevel);
        return AddSource(*object, m_Clip);
    }
    // A curve with a single key has the same value at every distance, so the blend does not change
    // when the source or the listener moves. 0 is fully 2D and 1 fully 3D.
    static void SetSpatialBlend(AudioSource& source, float blend)
    {
        // SetKeys takes a begin and end pointer, so one local key serves as a range of length one.
        const Keyframe key(0.0f, blend);
        source.m_PanLevelCustomCurve.SetKeys(&key, &key + 1);
    }

    AudioClip* m_Clip = nullptr;
};
} // namespace

TEST_F(AudioSourceTest, PlayStartsAtTheNextAudioUpdateAndStopEndsIt)
{
    AudioSource* source = MakeSource();
    EXPECT_FALSE(source->IsPlaying());
    source->Play(0.0);
    EXPECT_TRUE(source->IsPlaying()) << "scheduled for the next update";
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.0f) << "still paused until the update starts it";
    Step();
    EXPECT_TRUE(source->IsPlaying());
    // Index 0 is the left sample of the first pulled frame.
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.5f);
    EXPECT_EQ(m_Clip->GetPlayCount(), 1);
    source->Stop(true);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FALSE(source->GetChannel().IsValid());
    Kit().Update();
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.0f);
}

TEST_F(AudioSourceTest, TimeAdvancesWithTheMixAndPauseHoldsItWithoutRestarting)
{
    AudioSource* source = MakeSource();
    source->Play(0.0);
    Step();
    // 480 frames at 48000 Hz are 0.01 s. Time moves only because frames are pulled; Step() alone
    // mixes nothing.
    Pull(480);
    EXPECT_NEAR(source->GetTime(), 0.01f, 1e-6f);
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    // The mix goes on running here, so an unchanged time shows that the channel is held and not
    // merely that no audio was pulled.
    Pull(480);
    EXPECT_NEAR(source->GetTime(), 0.01f, 1e-6f);
    // Play() on a paused source takes effect without a Step(), unlike a first Play().
    source->Play(0.0);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(m_Clip->GetPlayCount(), 1) << "resuming is not a new play";
    // The 240 frames add to the 480 heard before the pause: 720 / 48000 = 0.015 s.
    Pull(240);
    EXPECT_NEAR(source->GetTime(), 0.015f, 1e-6f);
}

TEST_F(AudioSourceTest, ThePlayerPauseHoldsPlayingSourcesAndShiftsScheduledStarts)
{
    AudioSource* source = MakeSource();
    // A negative argument is a delay in seconds counted from the start, here 0.01 * 48000 = 480
    // frames.
    source->Play(-0.01); // 480 frames after the update that starts it
    Step();
    ASSERT_TRUE(source->HasScheduledStartDelay());
    // The start time is a 64-bit count of mixed frames, handed over as two 32-bit halves. Nothing
    // has been pulled yet, so the clock stands at 0 and the low half equals the delay itself.
    uint32_t high = 0, low = 0;
    source->GetChannel()->getDelay(audiokit::kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(low, 480u);
    Pull(100);
    Manager().SetPlayerPaused(true);
    // The clock keeps counting while the player is paused: it goes from 100 to 1100. Without the
    // shift on resuming, the start at 480 would already have passed and the sound would begin at
    // once.
    Pull(1000);
    Manager().SetPlayerPaused(false);
    source->GetChannel()->getDelay(audiokit::kDelayDSPClockStart, &high, &low);
    EXPECT_EQ(low, 1480u) << "the start moved by the time spent paused";
    // The clock is at 1100 and the start at 1480, so 380 silent frames remain. These 379 and the
    // single frame after them use those up, and the next frame is the first audible one.
    Pull(379);
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.0f);
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.5f);
}

TEST_F(AudioSourceTest, SettersClampAndRefuseBadPitches)
{
    AudioSource* source = MakeSource();
    // Volumes are held to [0, 1], so 1.5 becomes 1 and -2 becomes 0.
    source->SetVolume(1.5f);
    EXPECT_FLOAT_EQ(source->GetVolume(), 1.0f);
    source->SetVolume(-2.0f);
    EXPECT_FLOAT_EQ(source->GetVolume(), 0.0f);
    {
        // The inner scope ends this capture before the pitch checks open their own. The volume
        // stays at the 0 left by the previous call, as a refused value changes nothing.
        LogCapture nanVolume;
        source->SetVolume(std::numeric_limits<float>::quiet_NaN());
        EXPECT_FLOAT_EQ(source->GetVolume(), 0.0f);
        EXPECT_TRUE(nanVolume.Contains("Attempt to set volume to NaN value in AudioSource::SetVolume ignored!"))
            << nanVolume.Text();
    }
    LogCapture log;
    source->SetPitch(std::numeric_limits<float>::quiet_NaN());
    // Both refused values leave the pitch at its default of 1, and each has its own message.
    source->SetPitch(std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(source->GetPitch(), 1.0f);
    EXPECT_TRUE(log.Contains("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
    EXPECT_TRUE(log.Contains("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
    // A negative pitch plays backwards. The streaming load type stays set for both attempts below,
    // so the compression format alone decides: with 1 the pitch is refused and keeps its old
    // value, with 0 it is accepted.
    m_Clip->m_CompressionFormat = 1;
    m_Clip->m_LoadType = SampleClip::kStreaming;
    source->SetPitch(-1.0f);
    EXPECT_FLOAT_EQ(source->GetPitch(), 1.0f);
    EXPECT_TRUE(log.Contains("Attempt to set pitch to a negative value"));
    m_Clip->m_CompressionFormat = 0;
    source->SetPitch(-1.0f);
    EXPECT_FLOAT_EQ(source->GetPitch(), -1.0f);
}

TEST_F(AudioSourceTest, SettingTheSameClipKeepsPlayingAndAnotherClipStops)
{
    AudioSource* source = MakeSource();
    source->Play(0.0);
    Step();
    // Assigning the clip already in use must not interrupt it, so code may set the same clip
    // repeatedly while it plays.
    source->SetAudioClip(m_Clip);
    EXPECT_TRUE(source->IsPlaying());
    source->SetAudioClip(MakeClip("other.wav", kHalfLevel));
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, RolloffModesAttenuateAsTheirCurvesSay)
{
    AudioSource* source = MakeSource();
    struct Case
    {
        const char* name;
        int mode;
        float minDistance;
        float maxDistance;
        float distance;
        float expected;
    };
    // Logarithmic rolloff is minimum / distance, so 2 / 4 = 0.5. Linear falls from 1 at the
    // minimum to 0 at the maximum: (11 - 6) / (11 - 1) = 0.5. Custom reads its curve at distance /
    // maximum, 5 / 10 here, and a maximum of 0 gives full level, as does a mode outside the known
    // ones.
    const Case cases[] = {
        {"logarithmic at the minimum", AudioSource::kRolloffLogarithmic, 2.0f, 500.0f, 2.0f, 1.0f},
        {"logarithmic at twice the minimum", AudioSource::kRolloffLogarithmic, 2.0f, 500.0f, 4.0f, 0.5f},
        {"logarithmic without a listener", AudioSource::kRolloffLogarithmic, 1.0f, 500.0f, 0.0f, 1.0f},
        {"linear halfway", AudioSource::kRolloffLinear, 1.0f, 11.0f, 6.0f, 0.5f},
        {"linear beyond the maximum", AudioSource::kRolloffLinear, 1.0f, 11.0f, 20.0f, 0.0f},
        {"custom with maximum 0", AudioSource::kRolloffCustom, 0.0f, 0.0f, 5.0f, 1.0f},
        {"custom halfway down its default curve", AudioSource::kRolloffCustom, 1.0f, 10.0f, 5.0f, 0.5f},
        {"unknown mode", 7, 1.0f, 10.0f, 5.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        source->m_RolloffMode = c.mode;
        source->m_MinDistance = c.minDistance;
        source->m_MaxDistance = c.maxDistance;
        // ComputeRolloff reads the fields at the time of the call, so no Step() is needed between
        // cases.
        EXPECT_NEAR(source->ComputeRolloff(c.distance), c.expected, 1e-5f);
    }
    // Only the part beyond the minimum is scaled: 1 + (2 - 1) * 2 = 3, and the gain is 1 / 3.
    // Scaling the whole distance would give 1 / 4.
    Manager().m_RolloffScale = 2.0f;
    source->m_RolloffMode = AudioSource::kRolloffLogarithmic;
    source->m_MinDistance = 1.0f;
    EXPECT_NEAR(source->ComputeRolloff(2.0f), 1.0f / 3.0f, 1e-6f) << "the scale stretches the distance past the minimum";
    Manager().m_RolloffScale = 1.0f;
}

TEST_F(AudioSourceTest, AThreeDSourceIsAttenuatedByItsDistanceToTheActiveListener)
{
    GameObject* ear = MakeObject("Ear", Vector3f::zero);
    // The listener must exist before the Step() below, where the source's distance is measured and
    // cached.
    AddListener(*ear);
    AudioSource* source = MakeSource(Vector3f(0, 0, 2));
    SetSpatialBlend(*source, 1.0f);
    source->m_MinDistance = 1.0f;
    source->Play(0.0);
    Step();
    EXPECT_NEAR(source->GetCache().distance, 2.0f, 1e-5f);
    EXPECT_NEAR(source->GetCache().distanceAttenuation, 0.5f, 1e-6f);
    const std::vector<float> mix = Pull(1);
    // In front of the listener: centred, at half level, of a half-level tone.
    EXPECT_NEAR(mix[0], 0.25f, 1e-6f);
    // Both sides carry the same level because the source lies straight ahead: 0.5 of the tone
    // times 0.5 of attenuation.
    EXPECT_NEAR(mix[1], 0.25f, 1e-6f);

    // Half 2D: the attenuation only weighs the 3D share.
    SetSpatialBlend(*source, 0.5f);
    // The new blend reaches the channel with the update. The 2D half passes at full level and the
    // 3D half at 0.5, a gain of 0.75 and a sample of 0.375.
    Step();
    EXPECT_NEAR(Pull(1)[0], 0.5f * (0.5f + 0.5f * 0.5f), 1e-6f);

    // The listener moved away: a second one enabled later becomes the active one.
    GameObject* farEar = MakeObject("Far ear", Vector3f(0, 0, 10));
    AddListener(*farEar);
    SetSpatialBlend(*source, 1.0f);
    // The source stays at z = 2 and the new listener is at z = 10, so the distance is 8 and the
    // logarithmic gain 1 / 8.
    Step();
    EXPECT_NEAR(source->GetCache().distance, 8.0f, 1e-5f);
    EXPECT_NEAR(source->GetCache().distanceAttenuation, 1.0f / 8.0f, 1e-6f);
}

TEST_F(AudioSourceTest, ReverbZoneMixMapsToTheRoomLevel)
{
    AudioSource* source = MakeSource();
    // Levels are in hundredths of a decibel. A mix of 0.5 gives 2000 * log10(0.5) = -602, and 0
    // has no logarithm, so it gets the floor of -10000. The same formula would give only about 83
    // for 1.1; the range above 1 is steeper and reaches +1000 there.
    const struct
    {
        float mix;
        int level;
    } cases[] = {{1.1f, 1000}, {0.5f, -602}, {0.0f, -10000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mix);
        const Keyframe key(0.0f, c.mix);
        source->m_ReverbZoneMixCustomCurve.SetKeys(&key, &key + 1);
        // The cache is refreshed directly, so the source need not be playing.
        source->UpdateCache();
        EXPECT_EQ(source->GetCache().reverbRoomLevel, c.level);
    }
}

TEST_F(AudioSourceTest, ADisabledSourceDoesNotPlayAndSaysSo)
{
    AudioSource* source = MakeSource();
    // Play() refuses outright here: no start is left scheduled, so IsPlaying() is false even
    // before an update.
    source->SetEnabled(false);
    LogCapture log;
    source->Play(0.0);
    EXPECT_TRUE(log.Contains("Can not play a disabled audio source"));
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, ASourceWithoutAClipPlaysNothing)
{
    GameObject* object = MakeObject("Silent", Vector3f::zero);
    // A null clip is a valid state for a source, not an error.
    AudioSource* source = AddSource(*object, nullptr);
    source->Stop(true); // no play-on-awake request left over
    source->Play(0.0);
    EXPECT_NE(source->GetDryGroup(), nullptr) << "the groups are made anyway";
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, OneShotsMixOnTheirOwnChannelsUntilStoppedWithThem)
{
    AudioSource* source = MakeSource();
    source->Play(0.0);
    Step();
    // One-shots are audible without a Step(), and each counts as a play of the clip: the main
    // start and these two make 3.
    source->PlayOneShot(*m_Clip);
    source->PlayOneShot(*m_Clip);
    EXPECT_EQ(m_Clip->GetPlayCount(), 3);
    EXPECT_FLOAT_EQ(Pull(1)[0], 1.5f) << "the main channel and two one-shots, 0.5 each";
    // With false, Stop() ends only the main channel, which leaves two one-shots at 0.5 each. With
    // true it ends those as well. The mix is float and not limited to 1, so the sums can be read
    // exactly.
    source->Stop(false);
    Kit().Update();
    EXPECT_TRUE(source->IsPlaying()) << "the one-shots go on";
    EXPECT_FLOAT_EQ(Pull(1)[0], 1.0f);
    source->Stop(true);
    Kit().Update();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.0f);
}

TEST_F(AudioSourceTest, AOneShotEndsByItselfAndNeverLoops)
{
    AudioSource* source = MakeSource();
    // The loop setting belongs to the main channel. Were it applied to the one-shot, the last pull
    // would still read 0.5.
    source->SetLoop(true);
    source->PlayOneShot(*m_Clip);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.5f);
    // With the frame pulled above this makes 4001 frames, one past the clip's end. The Step() then
    // lets the source notice that the channel has ended.
    Pull(4000);
    Step();
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.0f) << "the clip's 4000 frames played once";
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioSourceTest, AnExternalChannelTakesTheSourcesSettingsAndIsLetGoAtCleanup)
{
    AudioSource* source = MakeSource();
    source->SetVolume(0.5f);
    AudioClip* producer = MakeClip("producer.wav", kHalfLevel);
    // The channel comes from another clip, not from the source, so the source only borrows it.
    SoundChannel external = producer->CreateChannel(false, 0);
    ASSERT_TRUE(external.IsValid());
    Sounds().Update();
    source->AttachExternalChannel(external);
    audiokit::ChannelGroup* group = nullptr;
    ASSERT_NE(external->GetKitChannel(), nullptr);
    EXPECT_EQ(external->GetKitChannel()->GetChannelGroup(&group), audiokit::kOK);
    // Attaching moves the channel into the source's own group, and 0.5 of the tone times the
    // volume of 0.5 gives 0.25.
    EXPECT_EQ(group, source->GetDryGroup());
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.25f) << "the source's volume";
    // Cleanup must not destroy a channel it does not own. It silences it instead, and the
    // producer's handle stays usable.
    source->Cleanup();
    EXPECT_TRUE(external.IsValid()) << "the producer owns its channel";
    EXPECT_FLOAT_EQ(Pull(1)[0], 0.0f) << "muted when the source lets it go";
}

namespace
{
// The first stored layout: a volume range and a rolloff factor instead of curves.
struct StoredVersion1Source
{
    // The layout carries the component's type name so that it stands for stored AudioSource data.
    // The quoted field names are the stored ones and must stay as they are, including those
    // without the m_ prefix.
    static const char* GetTypeString() { return "AudioSource"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(volume, "m_Volume");
        transfer.Transfer(pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(loop, "Loop");
    }
    // The pitch and the loop flag differ from a new source's values, so finding them after the
    // read proves that they were transferred.
    float volume = 1.0f;
    float pitch = 0.5f;
    float minVolume = 0.25f;
    float maxVolume = 0.8f;
    float rolloffFactor = 0.01f;
    bool loop = true;
};

// The curve fields of a later layout at a chosen version, with every key at distance 250.
struct StoredCurvesSource
{
    explicit StoredCurvesSource(int version) : version(version)
    {
        for (AnimationCurve* curve : {&rolloff, &panLevel, &spread, &reverbZoneMix})
        {
            Keyframe key(250.0f, 0.5f);
            // The slope is per unit of distance, so a conversion that rescales key times must
            // rescale it too.
            key.inSlope = key.outSlope = 0.002f;
            curve->SetKeys(&key, &key + 1);
        }
    }
    static const char* GetTypeString() { return "AudioSource"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version written here selects which conversion the source applies on reading; the
        // fields are the same for every version.
        transfer.SetVersion(version);
        transfer.Transfer(maxDistance, "MaxDistance");
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(panLevel, "panLevelCustomCurve");
        transfer.Transfer(spread, "spreadCustomCurve");
        transfer.Transfer(reverbZoneMix, "reverbZoneMixCustomCurve");
    }
    int version;
    float maxDistance = 500.0f;
    AnimationCurve rolloff{kMemAudio};
    AnimationCurve panLevel{kMemAudio};
    AnimationCurve spread{kMemAudio};
    AnimationCurve reverbZoneMix{kMemAudio};
};
// A stored volume of the current layout alone.
struct StoredVolumeSource
{
    static const char* GetTypeString() { return "AudioSource"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(AudioSource::kSerializeVersion);
        transfer.Transfer(volume, "m_Volume");
    }
    // A value that the setter would refuse, but that stored data can still contain.
    float volume = std::numeric_limits<float>::quiet_NaN();
};
} // namespace

TEST_F(AudioSourceTest, AStoredNaNVolumeReadsAsTheDefault)
{
    AudioSource* source = MakeSource();
    // 0.3 differs from both the stored value and the default, so a final 1 can only come from the
    // repair of the NaN.
    source->SetVolume(0.3f);
    StoredVolumeSource stored;
    ReadFromStoredLayout(stored, *source);
    source->CheckConsistency();
    EXPECT_FLOAT_EQ(source->GetVolume(), 1.0f);
}

TEST_F(AudioSourceTest, VersionOneDataBecomesACustomRolloffCurveOverTheMaxDistance)
{
    AudioSource* source = MakeSource();
    StoredVersion1Source stored;
    ReadFromStoredLayout(stored, *source);
    EXPECT_FLOAT_EQ(source->GetVolume(), 1.0f);
    EXPECT_FLOAT_EQ(source->GetPitch(), 0.5f);
    EXPECT_TRUE(source->m_Loop);
    EXPECT_EQ(source->m_RolloffMode, AudioSource::kRolloffCustom);
    // Keys at 0, 0.1, 0.2, ... 409.6 and 500, as fractions of the 500 of MaxDistance; volume / ((d - 1) 0.01 + 1)
    // held to [0.25, 0.8].
    const AnimationCurve& curve = source->m_RolloffCustomCurve;
    // One key at 0, thirteen doubling from 0.1 to 409.6, and one at 500 make 15.
    ASSERT_EQ(curve.GetKeyCount(), 15);
    EXPECT_FLOAT_EQ(curve.GetKey(0).time, 0.0f);
    // At distance 0 the formula gives 1 / 0.99, about 1.01, which is cut to the maximum of 0.8.
    // The curve is flat where it is cut, hence the zero slope.
    EXPECT_FLOAT_EQ(curve.GetKey(0).value, 0.8f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 0.0f);
    EXPECT_NEAR(curve.GetKey(1).time, 0.0002f, 1e-7f);
    // Key 12 is at 0.1 * 2^11 = 204.8, or 0.4096 of 500, and its value is 1 / (203.8 * 0.01 + 1) =
    // 1 / 3.038. It lies between the two limits, so its slopes are not flat.
    const Keyframe inner = curve.GetKey(12);
    EXPECT_NEAR(inner.time, 0.4096f, 1e-5f);
    EXPECT_NEAR(inner.value, 0.329164f, 1e-5f);
    // The slopes are one-sided differences over a tenth of the distance, 20.48 or 0.04096 of the
    // range. Towards the listener: (0.329164 - 0.352958) / 0.04096 = -0.5809. Away from it:
    // (0.308375 - 0.329164) / 0.04096 = -0.5075.
    EXPECT_NEAR(inner.inSlope, -0.580905f, 1e-3f);
    EXPECT_NEAR(inner.outSlope, -0.507530f, 1e-3f);
    EXPECT_FLOAT_EQ(curve.GetKey(14).time, 1.0f);
    // At 500 the formula gives 1 / 5.99, about 0.167, which is raised to the minimum of 0.25.
    EXPECT_FLOAT_EQ(curve.GetKey(14).value, 0.25f);
    EXPECT_FLOAT_EQ(curve.GetKey(14).inSlope, 0.0f);
}

TEST_F(AudioSourceTest, VersionTwoCurveDistancesBecomeFractionsOfTheMaxDistance)
{
    struct Case
    {
        int version;
        float distanceKeyTime; // of the rolloff, spatial blend and spread curves
        float distanceKeySlope;
    };
    // Only version 2 is converted: the time 250 / 500 = 0.5 and the slope 0.002 * 500 = 1. Later
    // versions pass through unchanged, since dividing again would squeeze curves that are already
    // fractions.
    for (const Case& c : {Case{2, 0.5f, 1.0f}, Case{3, 250.0f, 0.002f}, Case{4, 250.0f, 0.002f}})
    {
        SCOPED_TRACE(c.version);
        // A new source for each version keeps the curves of one read from showing up in the next.
        AudioSource* source = MakeSource();
        StoredCurvesSource stored(c.version);
        ReadFromStoredLayout(stored, *source);
        for (const AnimationCurve* curve :
             {&source->m_RolloffCustomCurve, &source->m_PanLevelCustomCurve, &source->m_SpreadCustomCurve})
        {
            ASSERT_EQ(curve->GetKeyCount(), 1);
            EXPECT_FLOAT_EQ(curve->GetKey(0).time, c.distanceKeyTime);
            EXPECT_FLOAT_EQ(curve->GetKey(0).inSlope, c.distanceKeySlope);
            EXPECT_FLOAT_EQ(curve->GetKey(0).value, 0.5f);
        }
        EXPECT_FLOAT_EQ(source->m_ReverbZoneMixCustomCurve.GetKey(0).time, 250.0f) << "left as stored";
    }
}
