// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioManager.h"

#include <limits>

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Modules/AudioInterface.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
using AudioManagerTest = AudioWorld;
}

// Each row writes one setting past its range and checks the bound that CheckConsistency leaves:
// speaker mode 1 to 7, rate at most 96000, buffer 0 to 8192, virtual voices 1 to 4095, real voices
// at most 255, volume 0 to 1.
TEST_F(AudioManagerTest, SettingsOutOfRangeAreClampedBeforeEveryOutputAttempt)
{
    struct Case
    {
        const char* name;
        void (*set)(AudioManager&);
        bool (*check)(const AudioManager&);
    };
    const Case cases[] = {
        {"speaker mode 0", [](AudioManager& m) { m.m_DefaultSpeakerMode = 0; },
         [](const AudioManager& m) { return m.m_DefaultSpeakerMode == 1; }},
        {"speaker mode 9", [](AudioManager& m) { m.m_DefaultSpeakerMode = 9; },
         [](const AudioManager& m) { return m.m_DefaultSpeakerMode == 7; }},
        {"rate 192000", [](AudioManager& m) { m.m_SampleRate = 192000; },
         [](const AudioManager& m) { return m.m_SampleRate == 96000; }},
        {"buffer -5", [](AudioManager& m) { m.m_DSPBufferSize = -5; },
         [](const AudioManager& m) { return m.m_DSPBufferSize == 0; }},
        {"buffer 10000", [](AudioManager& m) { m.m_DSPBufferSize = 10000; },
         [](const AudioManager& m) { return m.m_DSPBufferSize == 8192; }},
        {"virtual 0", [](AudioManager& m) { m.m_VirtualVoiceCount = 0; },
         [](const AudioManager& m) { return m.m_VirtualVoiceCount == 1; }},
        {"virtual 5000", [](AudioManager& m) { m.m_VirtualVoiceCount = 5000; },
         [](const AudioManager& m) { return m.m_VirtualVoiceCount == 4095; }},
        {"real 300", [](AudioManager& m) { m.m_RealVoiceCount = 300; },
         [](const AudioManager& m) { return m.m_RealVoiceCount == 255; }},
        {"volume 1.5", [](AudioManager& m) { m.m_Volume = 1.5f; }, [](const AudioManager& m) { return m.m_Volume == 1.0f; }},
        {"volume -1", [](AudioManager& m) { m.m_Volume = -1.0f; }, [](const AudioManager& m) { return m.m_Volume == 0.0f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Manager().Reset();
        c.set(Manager());
        Manager().CheckConsistency();
        EXPECT_TRUE(c.check(Manager()));
    }
    Manager().Reset();
}

// Each group that follows the volume hangs below the one that ignores it, and the FX_IgnoreVolume
// group hangs below the kit's master group. A group's volume scales what lies below it, so the
// volume can be set on the lower group alone.
TEST_F(AudioManagerTest, StartUpBuildsTheGroupTreeAndRecordsTheKitBlockLength)
{
    audiokit::ChannelGroup* parent = nullptr;
    Manager().GetChannelGroup_FX_UseVolume()->GetParentGroup(&parent);
    EXPECT_EQ(parent, Manager().GetChannelGroup_FX_IgnoreVolume());
    Manager().GetChannelGroup_NoFX_UseVolume()->GetParentGroup(&parent);
    EXPECT_EQ(parent, Manager().GetChannelGroup_NoFX_IgnoreVolume());
    audiokit::ChannelGroup* master = nullptr;
    Kit().GetMasterChannelGroup(&master);
    Manager().GetChannelGroup_FX_IgnoreVolume()->GetParentGroup(&parent);
    EXPECT_EQ(parent, master);
    EXPECT_EQ(Manager().m_DSPBufferSize, 1024) << "0 asked for the kit's own length, which is kept from now on";
    EXPECT_EQ(Manager().GetOutputSampleRate(), 48000);
    EXPECT_EQ(Manager().GetMixBufferLength(), 1024);
    EXPECT_EQ(Manager().GetDriverCount(), 1);
    uint32_t debugLevel = 0;
    ASSERT_EQ(audiokit::Debug_GetLevel(&debugLevel), audiokit::kOK);
    EXPECT_EQ(debugLevel, 0x09000000u) << "time stamps and threads";

    // AwakeAfterLoad carries the volume into the groups. 0.5 arrives at the lower group while its
    // parent stays at 1, so sounds in the ignoring group keep their level.
    Manager().m_Volume = 0.5f;
    Manager().AwakeAfterLoad(kAwakeModeFromFile);
    float volume = 0;
    Manager().GetChannelGroup_FX_UseVolume()->GetVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    Manager().GetChannelGroup_FX_IgnoreVolume()->GetVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 1.0f);
}

TEST_F(AudioManagerTest, TheMasterUnitCountsMixedFramesIntoTheEffectHostStatus)
{
    // The status is read through a free function and not from the manager, so the test measures
    // the growth and does not assume a start value.
    const uint64_t before = GetEffectHostStatus().mixTick;
    Pull(300);
    EXPECT_EQ(GetEffectHostStatus().mixTick - before, 300u);
    EXPECT_EQ(Manager().GetMixClock(), 300u);
    Step();
    // Bit 0 is set while the player runs, and bit 1 joins it during a pause: 1, then 3. The mask
    // leaves out the other bits.
    EXPECT_EQ(GetEffectHostStatus().flags & 3u, 1u);
    Manager().SetPlayerPaused(true);
    Step();
    EXPECT_EQ(GetEffectHostStatus().flags & 3u, 3u);
    Manager().SetPlayerPaused(false);
}

TEST_F(AudioManagerTest, AnEffectHostValueTheKitCannotAnswerAtStartKeepsItsPreviousValueWithOneError)
{
    Pull(300);
    ASSERT_EQ(GetEffectHostStatus().mixTick, 300u);
    const uint32_t rate = GetEffectHostStatus().sampleRate;
    const uint32_t blockLength = GetEffectHostStatus().blockLength;
    // With zeros here, a status that was cleared by the restart would look the same as one that
    // was kept.
    ASSERT_NE(rate, 0u);
    ASSERT_NE(blockLength, 0u);
    // The clock query is the one made to fail during the restart, yet the sample rate and the
    // block length are expected to be unchanged as well.
    audiokit::SetFailure(audiokit::kFailGetDSPClock, audiokit::kErrInternal);
    LogCapture log;
    Manager().RestartAudioSystem();
    EXPECT_EQ(GetEffectHostStatus().mixTick, 300u) << "the restarted kit's clock could not be read";
    EXPECT_EQ(GetEffectHostStatus().sampleRate, rate);
    EXPECT_EQ(GetEffectHostStatus().blockLength, blockLength);
    const std::string error =
        "FMOD failed to get the DSP clock for the effect host ... : \"An error occurred inside the audio system. \" (35)";
    const size_t first = log.Text().find(error);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.Text().find(error, first + 1), std::string::npos) << "one error";
}

// Two flags can hold a pause, and their overlap counts once: 50 frames under the request, 30 under
// both and 20 under the player pause give 100. The 100 frames before and the 10 between the pauses
// do not count, and the last 5 bring the total to 105.
TEST_F(AudioManagerTest, PausedMixTimeCountsFromTheFirstPauseFlagToTheLastOneCleared)
{
    Pull(100);
    Manager().SetRequestPause(true);
    // The argument tells whether the asking source ignores request pauses; a player pause holds
    // such a source too, as the check after it shows.
    EXPECT_TRUE(Manager().IsPausedFor(false));
    EXPECT_FALSE(Manager().IsPausedFor(true)) << "a source that ignores request pauses stays audible";
    Pull(50);
    Manager().SetPlayerPaused(true);
    EXPECT_TRUE(Manager().IsPausedFor(true));
    Pull(30);
    Manager().SetRequestPause(false);
    Pull(20);
    // The player flag still holds the pause, so the interval is open. Its length is added when the
    // last flag clears, and until then the total reads 0.
    EXPECT_EQ(Manager().GetPausedMixClock(), 0u);
    Manager().SetPlayerPaused(false);
    EXPECT_EQ(Manager().GetPausedMixClock(), 100u);
    Pull(10);
    Manager().SetRequestPause(true);
    Pull(5);
    Manager().SetRequestPause(false);
    EXPECT_EQ(Manager().GetPausedMixClock(), 105u);
}

// The mode number is no channel count: 3 gives 4 channels, 5 gives 6, and 7 gives 2 like mode 2.
// AwakeAfterLoad puts each new mode into effect.
TEST_F(AudioManagerTest, TheSpeakerChannelCountFollowsTheActiveSpeakerMode)
{
    const struct
    {
        int mode;
        int channels;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {5, 6}, {7, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Manager().m_DefaultSpeakerMode = c.mode;
        Manager().AwakeAfterLoad(kAwakeModeFromFile);
        EXPECT_EQ(Manager().GetActiveConfiguration().speakerMode, c.mode) << "the configuration keeps the requested mode";
        EXPECT_EQ(Manager().GetSpeakerChannelCount(), c.channels);
    }
}

TEST_F(AudioManagerTest, TheListenerVolumeIsClampedAndANaNIsRefused)
{
    // A value away from both bounds, so that a refused NaN, which keeps 0.4, differs from one
    // clamped to 0 or 1.
    Manager().SetVolume(0.4f);
    LogCapture log;
    // Comparisons with NaN are false, so a plain range clamp can let it through; it needs its own
    // check.
    Manager().SetVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(Manager().GetVolume(), 0.4f);
    EXPECT_TRUE(log.Contains("Attempt to set the listener volume to NaN ignored!")) << log.Text();
    Manager().SetVolume(3.0f);
    EXPECT_FLOAT_EQ(Manager().GetVolume(), 1.0f);
}

TEST_F(AudioManagerTest, DisabledAudioCreatesNoKitAndLogsNothing)
{
    // The fixture's manager has already started its kit, so a new one takes its place, both in the
    // table and in the member that the fixture keeps.
    DeleteObjectInstance(m_Manager);
    m_Manager = static_cast<AudioManager*>(Object::CreateByType(TypeOf<AudioManager>(), TypeOf<AudioManager>(), kInstanceIDNone,
                                                                kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kManagerAudio, m_Manager);
    // Has to come before AwakeAfterLoad, which is the step that would start the kit.
    m_Manager->SetDisableAudio(true);
    LogCapture log;
    m_Manager->AwakeAfterLoad(kAwakeModeFromFile);
    EXPECT_EQ(m_Manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(log.Text(), "");
    // Without a kit the clock reads 0 and the channel count falls back to 2. The closing
    // FrameUpdate has no expectation after it: it has to run through without a kit.
    EXPECT_EQ(m_Manager->GetMixClock(), 0u);
    EXPECT_EQ(m_Manager->GetSpeakerChannelCount(), 2);
    m_Manager->FrameUpdate();
}

TEST_F(AudioManagerTest, AnOutputThatCannotOpenFallsBackToTheNoSoundOutput)
{
    // The WAV output without a file name cannot open, at either rate; the no-sound output then takes over.
    Manager().StopAudioSystem();
    LogCapture log;
    // The start reports success although the requested output failed, because the no-sound output
    // opened in its place. The text of the failed attempt stays readable afterwards.
    ASSERT_TRUE(Manager().StartAudioSystem(audiokit::kOutputWavWriterNRT));
    EXPECT_TRUE(log.Contains("FMOD failed to initialize the output device.: \"Error initializing output device. \" (60)"));
    audiokit::OutputType output = audiokit::kOutputUnknown;
    Kit().GetOutput(&output);
    EXPECT_EQ(output, audiokit::kOutputNoSound);
    EXPECT_STREQ(Manager().GetLastErrorText(), "Error initializing output device. ");
}

// A handler that changes the configuration, and so restarts the kit, each time it hears of a change (`Heard`),
// or only counts (`Counted`).
struct RestartingListener
{
    AudioManager* manager;
    int calls = 0;
    static void Heard(void* userData)
    {
        auto* self = static_cast<RestartingListener*>(userData);
        ++self->calls;
        // The restart raises the same notification again before this call returns, which makes the
        // nesting that the test below counts.
        self->manager->RestartAudioSystem(nullptr);
    }
    static void Counted(void* userData) { ++static_cast<RestartingListener*>(userData)->calls; }
};

// The outer restart notifies at level 1, whose handler restarts and notifies at level 2, whose
// handler restarts once more; the third level is refused before the handler runs. That gives two
// calls and, since the whole log is compared, one message.
TEST_F(AudioManagerTest, AConfigurationChangeFromItsOwnNotificationIsRefusedAtTheThirdLevel)
{
    RestartingListener listener{&Manager()};
    CallbackArray<>& changed = EngineCallbacks::Get().audioConfigurationChanged;
    changed.Register(nullptr, &RestartingListener::Heard, &listener);
    LogCapture log;
    Manager().RestartAudioSystem(nullptr);
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(log.Messages(), "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls "
                              "have been aborted after two recursions. Use the deviceWasChanged argument to only call "
                              "AudioSettings.SetConfiguration in response to device changes.\n");
    // The depth is balanced again: the next change is heard at the first level once more.
    changed.Unregister(&RestartingListener::Heard, &listener);
    RestartingListener quiet{nullptr};
    changed.Register(nullptr, &RestartingListener::Counted, &quiet);
    Manager().RestartAudioSystem(nullptr);
    EXPECT_EQ(quiet.calls, 1);
    // The callback list is shared by the process and the listener lives on this stack, so leaving
    // it registered would hand a later notification a dead pointer.
    changed.Unregister(&RestartingListener::Counted, &quiet);
}

TEST_F(AudioManagerTest, TheModuleInstallsItsStepsAndAnswersForTheManager)
{
    // No module is installed until StartAudioModule runs, so a test that starts it also has to
    // clean it up, or this expectation would depend on the test order.
    EXPECT_EQ(GetAudioModule(), nullptr);
    StartAudioModule();
    IAudio* audio = GetAudioModule();
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateAudio], &UpdateAudioStep);
    EXPECT_EQ(PlayerLoopCallbacks::Get().stepFunctions[kFixedUpdateAudioFixedUpdate], &AudioFixedUpdateStep);
    EXPECT_EQ(audio->GetOutputSampleRate(), 48000u);
    EXPECT_EQ(audio->GetMixBufferLength(), 1024u);
    EXPECT_FALSE(audio->IsAudioDisabled());
    Pull(64);
    EXPECT_EQ(audio->GetMixClock(), 64u);
    audio->SetPlayerPaused(true);
    EXPECT_TRUE(Manager().IsPausedFor(true));
    audio->SetPlayerPaused(false);
    CleanupAudioModule();
    EXPECT_EQ(GetAudioModule(), nullptr);
    EXPECT_EQ(PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateAudio], nullptr);
}

// Looks at registered types and the static module table, so it needs no audio world. IDs and base
// names are written out as literals to make a renumbered or re-parented class fail here.
TEST(AudioModuleRegistration, TheClassesKeepTheirIDsAndBasesAndTheModuleRequiresNoComponents)
{
    const struct
    {
        const char* name;
        int id;
        const char* base;
        bool isAbstract;
    } classes[] = {
        {"AudioBehaviour", 180, "Behaviour", true},   {"AudioListener", 81, "AudioBehaviour", false},
        {"AudioSource", 82, "AudioBehaviour", false}, {"SampleClip", 271, "NamedObject", false},
        {"AudioClip", 83, "SampleClip", false},
    };
    for (const auto& c : classes)
    {
        const Type* type = GetTypeRegistry().FindTypeByName(c.name);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_EQ(type->persistentTypeID, c.id) << c.name;
        ASSERT_NE(type->base, nullptr) << c.name;
        EXPECT_STREQ(type->base->className, c.base) << c.name;
        EXPECT_EQ(type->isAbstract != 0, c.isAbstract) << c.name;
    }
    // A pair would make its class require the other class on its game object; a class paired with its own base
    // would forbid removing the only audio component of an object, so the audio descriptor holds none.
    EXPECT_EQ(GetStaticRuntimeModule(kRuntimeModuleAudio).descriptor.typePairCount, 0u);
    EXPECT_EQ(GetStaticRuntimeModule(kRuntimeModuleAudio).initialize, &StartAudioModule);
    EXPECT_EQ(GetStaticRuntimeModule(kRuntimeModuleAudio).cleanup, &CleanupAudioModule);
}

// The type is judged by the extension at the end, in either case, as .OGG shows. Both MPEG
// extensions, an extension outside the known ones, no extension and a null address answer false.
TEST_F(AudioManagerTest, TheModuleStreamsDownloadsOfEveryKnownTypeButMPEG)
{
    StartAudioModule();
    const struct
    {
        const char* url;
        bool supported;
    } cases[] = {
        {"http://host/music/theme.ogg", true}, {"http://host/theme.OGG", true},  {"file:///sounds/hit.wav", true},
        {"http://host/loop.xm", true},         {"http://host/theme.mp3", false}, {"http://host/theme.mp2", false},
        {"http://host/theme.flac", false},     {"http://host/theme", false},     {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAudioModule()->IsSupportedURLType(c.url), c.supported) << (c.url != nullptr ? c.url : "null");
    CleanupAudioModule();
}

namespace
{
// Two drivers beside the default one; every test starts and ends on the single default driver.
class AudioDriverSelectionTest : public AudioWorld
{
protected:
    void SetUp() override
    {
        audiokit::SetDrivers({});
        AudioWorld::SetUp();
        // One identifier is marked in its first byte and the other in its byte 15, so telling the
        // headset from the all-zero identifier takes a comparison that runs to the end.
        m_Speakers.bytes[0] = 0x11;
        m_Headset.bytes[15] = 0x22;
        audiokit::SetDrivers({{"Default", audiokit::DriverGuid()}, {"Speakers", m_Speakers}, {"Headset", m_Headset}});
        Kit().Update(); // the list change is reported; the default driver stays selected
    }
    void TearDown() override
    {
        AudioWorld::TearDown();
        audiokit::SetDrivers({});
    }
    int Driver()
    {
        // -1 is no driver index, so a failed query does not pass for the default driver. EXPECT is
        // used because a fatal assertion cannot return from a function with a result.
        int driver = -1;
        EXPECT_EQ(Kit().GetDriver(&driver), audiokit::kOK);
        return driver;
    }

    audiokit::DriverGuid m_Speakers;
    audiokit::DriverGuid m_Headset;
};
} // namespace

TEST_F(AudioDriverSelectionTest, AKnownIdentifierSelectsItsDriverAndTheAllZeroOneDriverZero)
{
    EXPECT_TRUE(Manager().SelectOutputDriverByGUID(&m_Headset));
    EXPECT_EQ(Driver(), 2);
    const audiokit::DriverGuid zero;
    EXPECT_TRUE(Manager().SelectOutputDriverByGUID(&zero));
    EXPECT_EQ(Driver(), 0);
    EXPECT_TRUE(Manager().SelectOutputDriverByGUID(nullptr));
    EXPECT_EQ(Driver(), 0);
}

TEST_F(AudioDriverSelectionTest, ASelectedDriverThatLeavesWarnsOncePerListChangeAndRestartsTheKit)
{
    audiokit::DriverGuid unknown;
    unknown.bytes[3] = 0x77;
    EXPECT_FALSE(Manager().SelectOutputDriverByGUID(&unknown));
    ASSERT_TRUE(Manager().SelectOutputDriverByGUID(&m_Speakers));
    LogCapture log;
    audiokit::SetDrivers({{"Default", audiokit::DriverGuid()}, {"Headset", m_Headset}});
    Kit().Update();
    Kit().Update(); // no further change: no further warning
    const std::string warning = "Default audio device was changed, but the audio system failed to initialize it. "
                                "Attempting to reset sound system.";
    // First and last position agree when the warning occurs once, but also when it does not occur
    // at all; the next check rules that out.
    EXPECT_EQ(log.Text().find(warning), log.Text().rfind(warning)) << log.Text();
    EXPECT_NE(log.Text().find(warning), std::string::npos) << log.Text();
    // The list change just marks the reset; the restart itself waits for the frame update.
    EXPECT_TRUE(Manager().IsResetRequested());
    Step();
    EXPECT_FALSE(Manager().IsResetRequested()) << "the frame update restarted the kit";
    EXPECT_NE(Manager().GetFMODSystem(), nullptr);
}

TEST_F(AudioDriverSelectionTest, TheModuleSelectsADriverNowAndAPreferredDeviceAtTheNextListChange)
{
    StartAudioModule();
    IAudio* audio = GetAudioModule();
    EXPECT_TRUE(audio->SelectOutputDriverByGUID(&m_Headset));
    EXPECT_EQ(Driver(), 2);
    audio->SetPreferredOutputDevice(&m_Speakers);
    EXPECT_EQ(Driver(), 2) << "a preferred device waits for the next list change";
    const std::vector<audiokit::DriverEntry> drivers = {
        {"Default", audiokit::DriverGuid()}, {"Speakers", m_Speakers}, {"Headset", m_Headset}};
    // Handing over an equal list still counts as a change, and that moves the kit from the
    // headset, 2, to the preferred speakers, 1.
    audiokit::SetDrivers(drivers);
    Kit().Update();
    EXPECT_EQ(Driver(), 1);
    audio->SetPreferredOutputDevice(nullptr);
    audiokit::SetDrivers(drivers);
    Kit().Update();
    EXPECT_EQ(Driver(), 0) << "forgotten: the default driver";
    CleanupAudioModule();
}
