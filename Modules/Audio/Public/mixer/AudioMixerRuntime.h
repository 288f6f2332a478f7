// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mixer runtime: a mixer description (`AudioMixerConstant`) turned into kit channel groups whose volumes follow
// snapshot transitions, exposed-parameter pins and mute/solo, and the routing of sources and other mixers into
// them. Each group's volume is a fader unit in its chain (ramped across a block) that also meters the group; an
// idle mixer suspends its master group. No mixer asset is loaded in this system: callers (and tests) build the
// description by hand.
//
// Ownership: the runtime owns its channel groups, units and "MuteGroup" and releases them when destroyed. Main
// thread; the units' process calls run inside the kit's mix.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audiokit
{
class ChannelGroup;
class DSP;
class System;
} // namespace audiokit

struct AudioMixerConstant
{
    struct Group
    {
        int32_t parent = -1; // -1 for the master (group 0)
        std::string name;
        uint32_t identifier[4] = {};
        int32_t volumeParameter = -1; // dB; -1 for none
        int32_t pitchParameter = -1;
        bool mute = false;
        bool solo = false;
        bool bypassEffects = false;
    };
    struct Snapshot
    {
        std::vector<float> values; // one per parameter
        int32_t transitionType = 0;
        std::vector<std::pair<int32_t, int32_t>> overrides; // (parameter, transition type)
    };

    // Effect types below 0; 1 to 999 are kit built-in types (audiokit::DSPType); 1000 + n is the plug-in named by
    // effectNames[n].
    static constexpr int32_t kDuckVolume = -5;
    static constexpr int32_t kReceive = -4;
    static constexpr int32_t kSend = -3;
    static constexpr int32_t kEmbeddedFader = -2;
    static constexpr int32_t kFirstPlugin = 1000;
    struct Effect
    {
        int32_t type = kEmbeddedFader;
        int32_t group = 0;
        int32_t sendTarget = -1;     // a send's receiving effect
        int32_t levelParameter = -1; // mix level (dB); -1 for none
        int32_t dryReference = -1;   // the effect whose level shapes this effect's dry path; -1 for none
        bool bypass = false;
        std::vector<int32_t> parameters; // one parameter index per unit parameter, in order
    };

    std::vector<Group> groups;   // group 0 is the master
    std::vector<Effect> effects; // in processing order
    std::vector<std::string> effectNames;
    std::vector<float> initialValues; // one per parameter
    std::vector<Snapshot> snapshots;
    std::vector<int32_t> exposedParameters;
};

/// Empty when every index of the description lies inside its arrays (parents before their children, the master
/// first); otherwise the first fault found.
std::string ValidateMixerConstant(const AudioMixerConstant& constant);
/// dB to linear gain: 0 at -80 dB and below.
float MixerDecibelsToGain(float decibels);
/// The share of the way from start to target at transition position t (0..1): 0 linear, 1 smooth step, 2 squared,
/// 3 square root, 4 all of it once t > 0, 5 all of it at t = 1; other types stay at the start.
float MixerTransitionWeight(int32_t type, float t);

struct AudioMixerEffectUnit;

/// A fader or meter unit's record: the gain it ramps to and the levels it measures. A group has two: its
/// embedded fader's (active when the group has an "EmbeddedFader" effect) and its meter's, which carries the volume
/// otherwise.
struct AudioMixerFaderState
{
    static constexpr uint32_t kActive = 1;         // carries the group's volume
    static constexpr uint32_t kMetering = 2;       // measures levels
    static constexpr uint32_t kSuspendAllowed = 4; // keeps the level the suspension compares with (master only)
    static constexpr int kMeteredChannels = 8;

    uint32_t flags = 0;
    float targetGain = 1.0f;
    float currentGain = 1.0f;
    // Per-sample coefficients for the output rate.
    float powerCoefficient = 0.0f; // 99 % of the way in 0.3 s
    uint32_t holdSamples = 0;      // how long a held peak stays (2 s)
    float peakRelease = 1.0f;      // the peak falls to a tenth in 1.7 s
    float holdDecay = 1.0f;        // a held peak falls by 10 dB a second once its hold ended
    float power[kMeteredChannels] = {};
    float peak[kMeteredChannels] = {};
    float heldPeak[kMeteredChannels] = {};
    uint32_t holdLeft[kMeteredChannels] = {};
    // The last block's maxima over the channels.
    float blockPower = 0.0f;
    float blockPeak = 0.0f;
    float blockHeldPeak = 0.0f;
    float suspendLevel = 0.0f;   // power average of each frame's largest absolute sample
    int64_t resumeCountdown = 0; // samples left before an idle mixer may suspend; -1 while suspended
};

class AudioMixerRuntime
{
public:
    /// The runtime of the description on the kit, blending towards `startSnapshot` (clamped to the snapshots); null
    /// with the fault logged when the description's indices leave its arrays or a group cannot be created.
    /// `suspendAllowed` lets an idle mixer suspend its master group.
    static std::unique_ptr<AudioMixerRuntime> Create(const AudioMixerConstant& constant, audiokit::System& system,
                                                     int32_t startSnapshot, bool suspendAllowed = false);
    ~AudioMixerRuntime();
    AudioMixerRuntime(const AudioMixerRuntime&) = delete;
    AudioMixerRuntime& operator=(const AudioMixerRuntime&) = delete;

    /// Moves the transition on by `step` seconds, blends the parameters and pushes changed group volumes and effect
    /// settings. Then a mixer with a playing channel below its master resumes; an idle one whose suspension is
    /// allowed suspends once its master's level stays below `suspendThreshold` (a power, 0 never) and its resume
    /// countdown has run out.
    void Evaluate(float step, float suspendThreshold = 0.0f);
    /// Suspending leaves the master group (and everything below it) out of the mix; resuming brings it back and
    /// restarts the countdown of one second before the next suspension.
    void SetSuspended(bool suspended);
    bool IsSuspended() const;
    /// True when a channel plays in `group` or, recursively, in a group below it.
    static bool IsChannelGroupAudible(audiokit::ChannelGroup& group);
    /// The gain group `group`'s fader ramps to.
    float GetGroupGain(int32_t group) const;
    /// The state that meters group `group` (its embedded fader's when it has one, else its meter's).
    const AudioMixerFaderState& GetGroupMeter(int32_t group) const;
    /// The output rate and block length read at creation.
    int GetSampleRate() const { return m_SampleRate; }
    /// Blends from the current values to the snapshot over `duration` seconds (0 jumps at the next evaluation).
    void TransitionToSnapshot(int32_t snapshot, float duration);
    /// Pins exposed parameter `exposedIndex` to `value`; false for an index outside the exposed list.
    bool PinExposedParameter(int32_t exposedIndex, float value);
    /// Lets the snapshots drive the exposed parameter again.
    bool ClearExposedParameter(int32_t exposedIndex);
    /// Mutes every group that is neither soloed nor below a soloed group when any group is soloed; otherwise every
    /// group that is muted or below a muted group.
    void ApplyMuteSolo();
    /// Effects are bypassed when they are plug-ins, built-ins or silent sends and their level is 0, their group
    /// bypasses effects or they are bypassed themselves.
    void UpdateEffectBypass();
    void SetGroupSolo(int32_t group, bool solo) { m_Solo[group] = solo; }
    void SetGroupBypassEffects(int32_t group, bool bypass) { m_BypassEffects[group] = bypass; }
    /// The kit unit of effect `effect` (null when it could not be made) and its current linear level.
    audiokit::DSP* GetEffectDSP(int32_t effect) const { return m_Effects[effect].dsp; }
    float GetEffectLevel(int32_t effect) const { return m_Effects[effect].level; }
    void SetGroupMute(int32_t group, bool mute) { m_Mute[group] = mute; }
    /// A "Duck Volume" effect's levels: its detector (10 log10 of the envelope) and its gain (20 log10), in dB;
    /// false for another effect or one without a unit.
    bool GetDuckLevels(int32_t effect, float* outDetectorDecibels, float* outGainDecibels) const;
    /// Stores the group's muted result and marks the state of each of its plug-in and built-in effects with it.
    void SetMuteFlagForGroup(int32_t group, bool muted);

    float GetParameter(int32_t index) const { return m_Current[index]; }
    bool IsGroupMuted(int32_t group) const { return m_Muted[group]; }
    /// The group with this identifier, or -1.
    int32_t FindGroupByIdentifier(const uint32_t identifier[4]) const;
    /// The channel group a user of this group plays into: "MuteGroup" while the group is muted; null when unknown.
    audiokit::ChannelGroup* GetGroupChannelGroup(const uint32_t identifier[4]) const;
    audiokit::ChannelGroup* GetChannelGroup(int32_t group) const { return m_Groups[group]; }
    audiokit::ChannelGroup* GetMuteGroup() const { return m_MuteGroup; }

    /// Connects the master group below the output: `output`'s group `outputIdentifier` when that mixer yields one,
    /// else `deviceOutput` (the audio manager's "FX_UseVol"), with an error naming `mixerName` when an output group
    /// was given but does not resolve.
    void ConnectOutput(const AudioMixerRuntime* output, const uint32_t* outputIdentifier, const char* mixerName,
                       audiokit::ChannelGroup* deviceOutput);

private:
    AudioMixerRuntime(const AudioMixerConstant& constant, audiokit::System& system);
    bool Build(int32_t startSnapshot, bool suspendAllowed);
    void CreateEffects();
    /// A fader unit over `state` added to group `group`'s chain; null (logged) when the kit refuses it.
    audiokit::DSP* CreateFaderUnit(const char* name, AudioMixerFaderState& state, int32_t group);
    void SetMeteringCoefficients(AudioMixerFaderState& state) const;
    /// Pushes changed mix levels (wet and dry) and unit parameters.
    void EvaluateEffects();

    struct EffectRecord
    {
        audiokit::DSP* dsp = nullptr;
        float level = 0.0f;     // current linear mix level (1 while the unit exists and has no level parameter)
        int32_t sideChain = -1; // index into m_SideChains
    };

    const AudioMixerConstant m_Constant; // a copy: the caller need not keep the description
    audiokit::System& m_System;
    std::vector<audiokit::ChannelGroup*> m_Groups;
    audiokit::ChannelGroup* m_MuteGroup = nullptr;
    std::vector<float> m_Start, m_Current, m_Previous, m_Pinned;
    std::vector<bool> m_Mute, m_Solo, m_Muted, m_BypassEffects;
    std::vector<EffectRecord> m_Effects;
    std::vector<std::unique_ptr<AudioMixerEffectUnit>> m_EffectUnits; // the custom units' records (send, receive, duck)
    std::vector<std::vector<float>> m_SideChains;                     // one block per receive, duck and side-chain plug-in
    std::vector<AudioMixerFaderState> m_VUStates, m_FaderStates;      // per group; sized once, the units point into them
    std::vector<audiokit::DSP*> m_VUFaders;                           // per group; null where the group has no meter unit
    std::vector<audiokit::DSP*> m_EmbeddedFaders;                     // per group; null where it has no embedded fader
    int m_SampleRate = 48000;
    float m_Position = 1.0f;
    float m_Duration = 0.0f;
    int32_t m_Snapshot = 0;
};
