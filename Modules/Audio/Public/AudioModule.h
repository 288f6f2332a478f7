// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// AudioModule, the one implementation of IAudio, and the audio module's registration: its classes, its static
// module record (start-up creates the module, registers it as the engine's IAudio and installs the audio
// player-loop steps; clean-up removes the steps, frees the module and clears the registration). Main thread.
#pragma once

#include "Runtime/Modules/AudioInterface.h"

class AudioClip;
class IWWWStream;

class AudioModule : public IAudio
{
public:
    void SetRequestPause(bool pause) override;
    void SetPlayerPaused(bool pause) override;
    void FixedUpdate() override;
    void Update() override;
    uint64_t GetMixClock() override;
    uint32_t GetOutputSampleRate() override;
    uint32_t GetMixBufferLength() override;
    void NotifyVideoPlayersOfQuit() override {}
    void UpdateVideoPlayers() override {}
    void NotifyVideoPlayersOfSceneChange() override {}
    void ApplyAudioSettings(int32_t awakeMode) override;
    int32_t GetDriverCount() override;
    bool IsAudioDisabled() override;
    AudioCustomFilter* CreateCustomFilter(ScriptBehaviour& owner) override;
    void DestroyCustomFilter(AudioCustomFilter* filter) override;
    audiokit::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) override;
    audiokit::DSP* GetFilterDSP(AudioCustomFilter* filter) override;
    void SetFilterBypass(audiokit::DSP* dsp, bool bypass) override;
    bool IsSupportedURLType(const char* url) override;
    bool SelectOutputDriverByGUID(const audiokit::DriverGuid* guid) override;
    void SetPreferredOutputDevice(const audiokit::DriverGuid* guid) override;
    /// A new clip fed by the download `stream` (AudioClip::InitStream); null, with the clip destroyed, on failure.
    AudioClip* CreateClipFromStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed,
                                    int soundType);
};

/// Registers the audio classes (AudioManager, AudioBehaviour, AudioListener, AudioSource, SampleClip, AudioClip)
/// and fills the audio entry of the static module list. Before the type registry's numbering.
void RegisterAudioClasses();
/// The module's start-up and clean-up (what the module record calls); start-up twice keeps the first module.
void StartAudioModule();
void CleanupAudioModule();

/// Whether the world plays this frame: the fixed audio step runs only then. The player installs its answer;
/// without one the world counts as playing.
using AudioWorldPlayingQuery = bool (*)();
void SetAudioWorldPlayingQuery(AudioWorldPlayingQuery query);

// The audio player-loop steps ("FixedUpdate/AudioFixedUpdate", "PostLateUpdate/UpdateAudio").
void AudioFixedUpdateStep();
void UpdateAudioStep();
