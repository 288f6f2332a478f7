// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio module's interface: how the player pause, the quit path, scene loading and the director reach audio
// without depending on its classes. Reached through GetAudioModule (Runtime/Modules/ModuleInterfaces.h), which is
// null before the audio module starts and after it ends. Main thread.
#pragma once

#include <cstdint>

class AudioCustomFilter;
class ScriptBehaviour;
namespace audiokit
{
class DSP;
struct DriverGuid;
} // namespace audiokit

class IAudio
{
public:
    virtual ~IAudio() = default;
    /// Pause on request (scripts); sources re-apply their pause state when it changes.
    virtual void SetRequestPause(bool pause) = 0;
    /// Pause of the player (focus, pause); sources re-apply their pause state when it changes.
    virtual void SetPlayerPaused(bool pause) = 0;
    /// The fixed-step pass over listeners and sources.
    virtual void FixedUpdate() = 0;
    /// The frame step: the audio manager's frame update, then the sound manager's update.
    virtual void Update() = 0;
    /// Samples mixed since the audio system started; 0 without one.
    virtual uint64_t GetMixClock() = 0;
    /// Output rate in Hz; 0 without an audio system.
    virtual uint32_t GetOutputSampleRate() = 0;
    /// Mix block length in samples; 0 without an audio system.
    virtual uint32_t GetMixBufferLength() = 0;
    /// Raised on quit, before a scene load replaces the loaded scenes, and by the video-textures step; no video
    /// player registers with the audio module in this build, so these reach nobody.
    virtual void NotifyVideoPlayersOfQuit() = 0;
    virtual void UpdateVideoPlayers() = 0;
    virtual void NotifyVideoPlayersOfSceneChange() = 0;
    /// Re-applies the audio settings (the audio manager's after-load step).
    virtual void ApplyAudioSettings(int32_t awakeMode) = 0;
    /// Output drivers the kit reports; 0 without an audio system.
    virtual int32_t GetDriverCount() = 0;
    /// True without an audio manager or when its settings disable audio.
    virtual bool IsAudioDisabled() = 0;

    // Script filters: a script behaviour with an audio-filter message keeps the filter these make. The defaults
    // make none (a stand-in module without audio).
    /// A new filter calling the behaviour's script; the behaviour owns it and frees it with DestroyCustomFilter.
    virtual AudioCustomFilter* CreateCustomFilter(ScriptBehaviour& /*owner*/) { return nullptr; }
    /// Frees the filter (nothing for null).
    virtual void DestroyCustomFilter(AudioCustomFilter* /*filter*/) {}
    /// The filter's DSP, created on first use; null without audio.
    virtual audiokit::DSP* GetOrCreateFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    /// The filter's DSP without creating it.
    virtual audiokit::DSP* GetFilterDSP(AudioCustomFilter* /*filter*/) { return nullptr; }
    /// A bypassed filter passes its input on without calling the script.
    virtual void SetFilterBypass(audiokit::DSP* /*dsp*/, bool /*bypass*/) {}

    // Downloads and output devices. The defaults answer as a build without audio.
    /// Whether a clip can stream a download from this URL: its extension names a known sound type other than MPEG.
    virtual bool IsSupportedURLType(const char* /*url*/) { return false; }
    /// Switches to the output driver with this identifier (null or all-zero: the default driver); false without an
    /// audio manager or when no driver has it.
    virtual bool SelectOutputDriverByGUID(const audiokit::DriverGuid* /*guid*/) { return false; }
    /// Remembers the output device that later device-list changes select, without switching now; null forgets it.
    virtual void SetPreferredOutputDevice(const audiokit::DriverGuid* /*guid*/) {}
};
