// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine-side mixer: owns a mixer runtime made from its description, connects the runtime's master group to its
// output (a group of another mixer, or the audio manager's "FX_UseVol"), answers which kit channel group plays a
// mixer group, and keeps recording sinks that collect what passes through a group. While it has a runtime it sits
// in the audio manager's mixer list, whose frame update evaluates it. No mixer asset is loaded in this system:
// callers build the description and the settings by hand.
//
// Ownership: the mixer owns its runtime and its sinks' units; it does not own its output mixer (a mixer that goes
// away routes the mixers that played into it to the device output). Every operation returns at once while audio is
// disabled. Main thread; the sinks' process calls run inside the kit's mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ListNode.h"

class AudioMixer
{
public:
    /// Collects the blocks that pass through group `group` (interleaved, at the output width) until `buffer` is
    /// full; a muted sink passes silence on instead of its input.
    struct RecordingSink
    {
        std::vector<float> buffer; // its size is the capacity
        size_t writePosition = 0;
        bool mute = false;
        uint32_t group[4] = {};
        audiokit::DSP* dsp = nullptr;
        bool dead = false; // no longer wanted: the next CreateSinks releases it
    };

    AudioMixer(std::string name, AudioMixerConstant constant);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    const std::string& GetName() const { return m_Name; }
    /// The output group: group `group` of `mixer`; a null mixer plays into the device output.
    void SetOutput(AudioMixer* mixer, const uint32_t group[4]);
    AudioMixer* GetOutputMixer() const { return m_OutputMixer; }
    /// Suspension once the master's level stays below `decibels` (a power level) with no channel playing.
    void SetSuspendThreshold(float decibels, bool enabled);
    void SetUpdateInUnscaledTime(bool unscaled) { m_UpdateInUnscaledTime = unscaled; }
    bool UpdatesInUnscaledTime() const { return m_UpdateInUnscaledTime; }
    void SetStartSnapshot(int32_t snapshot) { m_StartSnapshot = snapshot; }
    /// A sink recording up to `capacity` floats of group `group`; its unit is made by CreateSinks (at once when
    /// the runtime exists). The reference holds until the sink is released: by CreateSinks once it is marked dead,
    /// or by ReleaseSinks (also when the audio system stops).
    RecordingSink& AddSink(const uint32_t group[4], size_t capacity, bool mute);

    /// True when the runtime exists; otherwise makes it, its sinks, and applies mute/solo and bypass. False, with
    /// the fault logged, when the runtime cannot be made.
    bool EnsureMixerRuntime();
    /// Evaluates the runtime over `step` seconds; "Mixer is not initialized" without one.
    void UpdateMixer(float step);
    /// The kit channel group that plays group `identifier` ("MuteGroup" while it is muted), null when unknown.
    audiokit::ChannelGroup* GetGroupChannelGroup(const uint32_t identifier[4]);
    /// Adds the master group below the output group, or below "FX_UseVol" with an error when the output group
    /// does not resolve.
    void ConnectMixerOutput();
    /// ConnectMixerOutput, then every user of this mixer re-applies its routing.
    void ReconnectMixer();
    /// Mute and solo of the runtime's groups; then the output mixer, this mixer and its users are reconnected.
    void ApplyMuteSolo();
    void ApplyBypass();
    /// Resumes this mixer and every mixer along its output chain.
    void ResumeMixerChain();
    /// Releases dead sinks and gives every other sink without a unit its recording unit on its group.
    void CreateSinks();
    void ReleaseSinks();
    /// Releases the sinks' units and the runtime and leaves the manager's mixer list.
    void ReleaseMixerRuntime();

    AudioMixerRuntime* GetRuntime() const { return m_Runtime.get(); }
    size_t GetSinkCount() const { return m_Sinks.size(); }
    ListNode<AudioMixer>& GetManagerNode() { return m_ManagerNode; }

private:
    std::string m_Name;
    AudioMixerConstant m_Constant;
    std::unique_ptr<AudioMixerRuntime> m_Runtime;
    AudioMixer* m_OutputMixer = nullptr;
    uint32_t m_OutputGroup[4] = {};
    float m_SuspendThreshold = -80.0f; // dB
    bool m_SuspendEnabled = false;
    bool m_UpdateInUnscaledTime = false;
    int32_t m_StartSnapshot = 0;
    std::vector<std::unique_ptr<RecordingSink>> m_Sinks; // the units point at their sink
    ListNode<AudioMixer> m_ManagerNode{this};
};
