// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The project-wide audio settings (slot 3 of the manager table) and the owner of the audio kit system: start-up
// with its output fallback chain, the channel-group tree every sound plays into, shutdown and restart, the
// per-frame and fixed-step passes over listeners and sources, the two pause flags with the mix-clock
// bookkeeping that keeps script-visible audio time continuous, and sources scheduled on the mix clock.
// Main thread, except the "MasterDSP" process hook (mixer).
#pragma once

#include <cstdint>
#include <memory>

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/Utilities/BasicString.h"

namespace audiokit
{
class ChannelGroup;
class DSP;
class System;
} // namespace audiokit

class AudioClip;
class AudioEffectDefinitionList;
class AudioListener;
class AudioMixer;
class AudioReverbZone;
class AudioSource;
class SampleClip;
class SoundHandle;
class SoundManager;
struct AudioEffectDefinitionEntry;

inline constexpr int kAudioManagerClassID = 11;

// Shared with effect units: written by the manager, read on the mixer thread without a lock.
struct EffectHostStatus
{
    uint64_t mixTick = 0; // sample frames mixed, advanced by "MasterDSP"
    uint32_t flags = 0;   // bit 0: set by every frame update; bit 1: the player is paused
    uint32_t sampleRate = 0;
    uint32_t blockLength = 0;
};
EffectHostStatus& GetEffectHostStatus();

class AudioManager : public GlobalGameManager
{
public:
    // Which output Start uses when asked for the automatic one (0). The player keeps the kit's own choice; tests
    // choose the manual output to pull the mix themselves.
    static void SetAutomaticOutputType(int outputType);

    struct Configuration
    {
        int32_t speakerMode = 2;
        int32_t sampleRate = 0;
        int32_t dspBufferSize = 0;
        int32_t virtualVoiceCount = 512;
        int32_t realVoiceCount = 32;
        bool operator==(const Configuration& other) const = default;
    };

    explicit AudioManager(MemLabelId label);
    ~AudioManager() override;

    const Type* GetType() const override { return TypeOf<AudioManager>(); }
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// The kit system; null while audio is off.
    audiokit::System* GetFMODSystem() const { return m_FMODSystem; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    /// The sample block script filters share; sized by each start of the kit.
    ScriptFilterBuffers& GetScriptBuffers() { return m_ScriptBuffers; }
    audiokit::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    audiokit::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    audiokit::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    audiokit::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }

    /// Creates (when needed) and opens the kit system on `outputType` (0 = automatic). False with audio
    /// disabled, on a failed start-up step, or when no output at all opened (audio is then disabled).
    bool StartAudioSystem(int outputType);
    /// One attempt to select and open an output.
    bool OpenOutput(bool forceDriverRate, int outputType);
    /// Releases every kit object and closes the system; the system object stays for the next start.
    void StopAudioSystem();
    /// Stop, start on the automatic output and rebuild every user of the kit; `outPrevious` gets the old output.
    void RestartAudioSystem(int* outPrevious = nullptr);
    /// Moves the kit's reverb unit ("SFX Reverb") into the master group's mix, so that reverb runs through the
    /// master group's effects and volume; after the group tree is built and whenever a reverb is made.
    void RouteReverbIntoMaster();
    /// Selects the output driver with this identifier: null or all-zero selects driver 0 and forgets the selection;
    /// otherwise the first driver with it, remembered for later device-list changes. False when no driver has it
    /// or the kit refused the selection.
    bool SelectOutputDriverByGUID(const audiokit::DriverGuid* guid);
    /// Remembers the device that later device-list changes select, without switching drivers now; null forgets it
    /// (the default driver).
    void SetPreferredOutputDevice(const audiokit::DriverGuid* guid)
    {
        m_SelectedDevice = guid != nullptr ? *guid : audiokit::DriverGuid();
    }
    /// The kit's device-list change: the selected driver is looked up again; when it is gone, one warning and a
    /// restart of the kit at the next frame update.
    void OnDeviceListChanged();
    bool IsResetRequested() const { return m_ResetRequested; }
    /// Raises the configuration-changed notification when one is owed (at most two nested).
    void DispatchConfigurationChanged();
    /// True for 0; otherwise records the failure and logs "<message>: "<kit text>" (<code>)".
    bool CheckFMODResult(int result, const char* message);

    // Per frame and pause (main thread).
    void FrameUpdate();
    void FixedFrameUpdate();
    void SetRequestPause(bool pause);
    void SetPlayerPaused(bool pause);
    bool IsPausedFor(bool ignoresRequestPause) const;
    void ApplyPauseState();
    uint64_t GetMixClock() const;
    int32_t GetOutputSampleRate() const;
    int32_t GetDriverCount() const;
    int32_t GetMixBufferLength() const;
    int32_t GetSpeakerChannelCount() const;
    /// The most recently enabled listener, or null.
    AudioListener* GetActiveListener() const;
    /// The listener registered first (what the script extension manager asks for); null when none is.
    AudioListener* GetFirstListener() const;
    void AddListener(ListNode<AudioListener>& node) { m_Listeners.PushBack(node); }
    void AddPlayingSource(AudioSource& source);
    void ScheduleSource(AudioSource& source, double time);
    void RemoveScheduledSource(AudioSource& source);
    void RemoveSource(AudioSource& source);
    /// Mixers with a runtime, evaluated by every frame update; a mixer leaves the list when its runtime goes.
    void AddMixer(AudioMixer& mixer);
    /// The users of `mixer` re-apply their routing: the mixers that play into it reconnect (sources cannot name a
    /// mixer group in this system). With no mixer, every playing source and every mixer does.
    void RerouteMixerUsers(AudioMixer* mixer);
    /// The mixers that play into `mixer` (which is going away) play into the device output from now on.
    void ForgetMixerOutput(AudioMixer& mixer);
    /// Registers a reverb zone (its frame update runs after the sources') and builds its reverb.
    void AddReverbZone(AudioReverbZone& zone);
    /// Makes the zone's kit reverb when it has none (a failure logs the kit's text), activates it and places it.
    void RebuildReverb(AudioReverbZone& zone);
    /// The zone's reverb takes the zone's position, distances and properties.
    void UpdateReverbPlacement(AudioReverbZone& zone);
    void ReleaseReverb(AudioReverbZone& zone);
    /// Opens the kit sound of a clip fed by a download into `handle`, over the kit file hooks of the registered
    /// stream named `streamName`: a stream, a compressed sample or a sample as the flags say, raw data for sound
    /// type 16. A kit failure is kept in the last-error fields (not logged here) and answers false.
    bool CreateClipSound(const char* streamName, int soundType, int sampleFormat, int frequency, int channels, bool stream,
                         bool compressed, SampleClip* clip, SoundHandle& handle);
    /// Opens the endless kit stream of a movie-fed clip into `handle` (16-bit mono at 22050 Hz read from the clip's
    /// queue); false, with "Failed to create FMOD sound from movie" logged, when the kit refuses it.
    bool CreateMovieSound(AudioClip& clip, SoundHandle& handle);
    /// The effect definitions the plug-in libraries offer (made on first use, freed with the manager).
    AudioEffectDefinitionList& GetEffectDefinitions();
    bool HasSpatializerName() const { return !m_SpatializerPlugin.empty(); }
    /// The spatializer definition the settings name (exact name, flag 0x2), or null.
    AudioEffectDefinitionEntry* FindSpatializerDefinition();
    /// The ambisonic decoder definition the settings name among those sharing a flag with `mask`, or null.
    AudioEffectDefinitionEntry* FindAmbisonicDecoderDefinition(uint64_t mask);
    /// The named definitions' names; the empty text when none is found. A name found once is answered from a cache.
    core::string GetActiveSpatializerName();
    core::string GetActiveAmbisonicDecoderName(uint64_t mask);

    // Settings (serialized).
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }
    const Configuration& GetActiveConfiguration() const { return m_ActiveConfiguration; }
    Configuration GetSettingsConfiguration() const;
    const char* GetLastErrorText() const { return m_LastErrorText.c_str(); }
    int GetLastErrorCode() const { return m_LastErrorCode; }
    bool IsNoSoundFallback() const { return m_NoSoundFallback; }
    uint64_t GetPausedMixClock() const { return m_PausedMixClock; }

    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;

private:
    void StartScheduledSources();
    void ReleaseChannelGroups();

    float m_ActiveVolume = 1.0f;
    bool m_PausedByRequest = false;
    bool m_PausedByPlayer = false;
    List<AudioSource> m_Sources;
    List<AudioListener> m_Listeners;
    List<AudioSource> m_ScheduledSources;
    List<AudioMixer> m_Mixers;
    List<AudioReverbZone> m_ReverbZones;
    double m_LastMixerRealtime = -1.0; // the real time of the previous frame update, for mixers in unscaled time
    audiokit::System* m_FMODSystem = nullptr;
    audiokit::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    audiokit::ChannelGroup* m_ChannelGroup_FX_IgnoreVol = nullptr;
    audiokit::ChannelGroup* m_ChannelGroup_FX_UseVol = nullptr;
    audiokit::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol = nullptr;
    audiokit::ChannelGroup* m_ChannelGroup_NoFX_UseVol = nullptr;
    int32_t m_DriverSpeakerMode = 2;
    Configuration m_ActiveConfiguration;
    core::string m_LastErrorText;
    int32_t m_LastErrorCode = 0;
    uint64_t m_PausedMixClock = 0;
    uint64_t m_PauseStartMixClock = 0;
    int32_t m_DefaultDSPBufferSize = 0;
    SoundManager* m_SoundManager = nullptr;
    bool m_ConfigurationChangedPending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    audiokit::DriverGuid m_SelectedDevice; // all zero: the default driver
    int32_t m_ConfigurationChangedDepth = 0;
    audiokit::DSP* m_MasterDSP = nullptr;
    ScriptFilterBuffers m_ScriptBuffers;
    bool m_NoSoundFallback = false;
    std::unique_ptr<AudioEffectDefinitionList> m_EffectDefinitions;
    core::string m_SpatializerNameCache;
    core::string m_AmbisonicDecoderNameCache;
};

template <class TransferFunction> void AudioManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Align();
    transfer.Transfer(m_AmbisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Align();
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}

/// The audio manager of the manager table, or null.
AudioManager* GetAudioManagerPtr();
AudioManager& GetAudioManager();

/// Registers AudioManager (class 11) with the type registry.
void RegisterAudioManagerClass();
