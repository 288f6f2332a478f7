// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Modules/Audio/Public/AudioEffectPluginHost.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Kit failures inside the runtime go to the console, not the log, and processing goes on; true on success.
bool MixerKitCall(int result, const char* file, int line)
{
    // The result goes back to the caller, so a call can be wrapped as a bare statement when its
    // failure is tolerable, or tested where the code cannot go on, as in Build.
    if (result == audiokit::kOK)
        return true;
    std::printf("FMOD error in %s line %d: code=%s (%d)\n", file, line, audiokit::ErrorText(result), result);
    return false;
}
// A macro rather than a plain call, so that __FILE__ and __LINE__ name the place of the kit call.
// The cast to int lets it take a kit Result as well as the plain int that EvaluateEffects keeps.
#define MIXER_KIT_CALL(call) MixerKitCall(static_cast<int>(call), __FILE__, __LINE__)

// Negative infinity marks a parameter that is not pinned and, in m_Previous, one that has not been
// evaluated yet. It differs from every finite value and equals itself, so != works as the test; a
// NaN would compare unequal even to itself.
constexpr float kMixerUnpinned = -std::numeric_limits<float>::infinity();

// Only -1 stands for "none", and only where allowNone permits it; -2 is refused in both cases.
bool MixerIndexIn(int32_t index, size_t count, bool allowNone)
{
    return (allowNone && index == -1) || (index >= 0 && static_cast<size_t>(index) < count);
}
} // namespace

// Returns an empty string for a usable description, otherwise a text about the first fault found.
// The runtime indexes its vectors with these numbers without testing them again, so a new index
// field in the description needs its check here.
std::string ValidateMixerConstant(const AudioMixerConstant& constant)
{
    const size_t groups = constant.groups.size();
    const size_t parameters = constant.initialValues.size();
    if (groups == 0)
        return "the mixer has no master group";
    for (size_t g = 0; g < groups; ++g)
    {
        const AudioMixerConstant::Group& group = constant.groups[g];
        const std::string at = "group " + std::to_string(g);
        // The master is group 0 and has no parent; any other group must name an earlier one, so
        // group 3 may name 0, 1 or 2. This order rules out cycles, lets Build attach a group to a
        // parent that already exists, and ends the upward walk of ApplyMuteSolo.
        if (g == 0 ? group.parent != -1 : !MixerIndexIn(group.parent, g, false))
            return at + " has the parent index " + std::to_string(group.parent);
        if (!MixerIndexIn(group.volumeParameter, parameters, true) || !MixerIndexIn(group.pitchParameter, parameters, true))
            return at + " names a parameter outside the " + std::to_string(parameters) + " parameters";
    }
    for (size_t s = 0; s < constant.snapshots.size(); ++s)
    {
        const AudioMixerConstant::Snapshot& snapshot = constant.snapshots[s];
        // Evaluate reads one value per parameter from the current snapshot, so a shorter list
        // would be read past its end.
        if (snapshot.values.size() != parameters)
            return "snapshot " + std::to_string(s) + " has " + std::to_string(snapshot.values.size()) + " values for " +
                   std::to_string(parameters) + " parameters";
        for (const auto& [parameter, type] : snapshot.overrides)
            if (!MixerIndexIn(parameter, parameters, false))
                return "snapshot " + std::to_string(s) + " overrides the parameter index " + std::to_string(parameter);
    }
    for (int32_t parameter : constant.exposedParameters)
        if (!MixerIndexIn(parameter, parameters, false))
            return "the exposed parameter index " + std::to_string(parameter) + " is outside the parameters";
    const size_t effects = constant.effects.size();
    for (size_t e = 0; e < effects; ++e)
    {
        const AudioMixerConstant::Effect& effect = constant.effects[e];
        const std::string at = "effect " + std::to_string(e);
        if (!MixerIndexIn(effect.group, groups, false))
            return at + " belongs to the group index " + std::to_string(effect.group);
        // Both references may be -1. They may also point to a later effect, since they are checked
        // against the whole list and not against the effect's own index.
        if (!MixerIndexIn(effect.sendTarget, effects, true) || !MixerIndexIn(effect.dryReference, effects, true))
            return at + " names an effect outside the " + std::to_string(effects) + " effects";
        if (!MixerIndexIn(effect.levelParameter, parameters, true))
            return at + " has its level at the parameter index " + std::to_string(effect.levelParameter);
        for (int32_t parameter : effect.parameters)
            if (!MixerIndexIn(parameter, parameters, false))
                return at + " names the parameter index " + std::to_string(parameter);
        // Plug-in types are offsets: kFirstPlugin + 2 means effectNames[2], and with only two
        // names it is refused.
        if (effect.type >= AudioMixerConstant::kFirstPlugin &&
            !MixerIndexIn(effect.type - AudioMixerConstant::kFirstPlugin, constant.effectNames.size(), false))
            return at + " names the plug-in " + std::to_string(effect.type - AudioMixerConstant::kFirstPlugin) + " of " +
                   std::to_string(constant.effectNames.size()) + " effect names";
    }
    return std::string();
}

float MixerDecibelsToGain(float decibels)
{
    // Amplitude decibels: -20 gives 0.1 and 0 gives 1. From -80 downwards the gain is exactly 0,
    // not 0.0001, and UpdateEffectBypass relies on that exact zero to recognise a silent effect.
    return decibels <= -80.0f ? 0.0f : std::pow(10.0f, decibels / 20.0f);
}

float MixerTransitionWeight(int32_t type, float t)
{
    // The shapes 0 to 5 run from 0 at t = 0 to 1 at t = 1. At t = 0.25 they give 0.25, 0.15625,
    // 0.0625, 0.5, 1 and 0: type 4 jumps at the start of a transition and type 5 at its end. An
    // unknown type gives 0 throughout, so such a parameter stays at its start value.
    switch (type)
    {
    case 0:
        return t;
    case 1:
        return 3.0f * t * t - 2.0f * t * t * t;
    case 2:
        return t * t;
    case 3:
        return std::sqrt(t);
    case 4:
        return t > 0.000000001f ? 1.0f : 0.0f;
    case 5:
        return t >= 1.0f ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

// What a send, receive or duck unit works on (its user data): its side-chain block (received or detected) or, for a
// send, the target's block and the level it ramps from; a duck's parameters and detector.
struct AudioMixerEffectUnit
{
    // Points into the runtime's m_SideChains, which owns the block. Several sends may share one
    // block; the unit that reads it clears it.
    std::vector<float>* sideChain = nullptr;
    const float* level = nullptr; // a send's current level (its effect record's)
    float previousLevel = 0.0f;
    float parameters[7] = {-10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f}; // the duck's, by index
    // The duck's state from frame to frame: the envelope is a power (squared amplitude), while
    // gain is an amplitude factor that moves by gainStep in each frame.
    float envelope = 0.0f;
    float gain = 1.0f;
    float gainStep = 0.0f;
    // Counts on across blocks, so the groups of eight frames do not restart with a block. Wrapping
    // at 2^32 does no harm, as that is a multiple of 8.
    uint32_t frameInGroup = 0;
    int sampleRate = 48000;
};

namespace
{
// A side-chain block holds the longest block the kit mixes at once (16384 frames) of a stereo mix; a unit pulled
// with a longer block reads silence from it.
constexpr size_t kMixerSideChainFloats = 16384 * 2;

// The duck's parameters, in index order.
const audiokit::DSPParameterDescription kMixerDuckParameters[7] = {
    {-80.0f, 0.0f, -10.0f, "Threshold", "dB", "Sidechain threshold above which ducking is applied"},
    {0.2f, 10.0f, 2.0f, "Ratio", "%", "Ducking ratio"},
    {0.0f, 10.0f, 0.1f, "Attack Time", "s", "Attack time for sidechain level detector"},
    {0.0f, 10.0f, 0.3f, "Release Time", "s", "Release time for sidechain level detector"},
    {-80.0f, 40.0f, 0.0f, "Make-up Gain", "dB", "Make-up gain"},
    {0.0f, 50.0f, 10.0f, "Knee", "dB", "Sharpness of compression curve knee"},
    {0.0f, 1.0f, 1.0f, "Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal."},
};

// Works only for DSPs created with an AudioMixerEffectUnit as user data, that is sends, receives
// and ducks. The pointer is neither tested nor tagged; a fader's DSP carries an
// AudioMixerFaderState instead and must not come here.
AudioMixerEffectUnit& MixerUnitOf(audiokit::DSP* dsp)
{
    void* unit = nullptr;
    dsp->GetUserData(&unit);
    return *static_cast<AudioMixerEffectUnit*>(unit);
}

// The block of a side chain as wide as the unit's input; a block of another size reads as silence.
const float* MixerSideChainFor(const AudioMixerEffectUnit& unit, size_t count)
{
    // The test counts floats, not frames: 32768 floats hold 16384 stereo frames or 4096 frames of
    // eight channels. Null tells the caller to use silence and also to leave the block uncleared.
    return unit.sideChain != nullptr && unit.sideChain->size() >= count ? unit.sideChain->data() : nullptr;
}

// A receive plays its input plus what the sends wrote into its block, which it then clears for the next block.
audiokit::Result MixerReceiveProcess(audiokit::DSP* dsp, const float* in, float* out, unsigned frames, int channels, int)
{
    AudioMixerEffectUnit& unit = MixerUnitOf(dsp);
    const size_t count = static_cast<size_t>(frames) * channels;
    const float* received = MixerSideChainFor(unit, count);
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] + (received != nullptr ? received[i] : 0.0f);
    // Without clearing, the next block would play the same send again on top of the new one. Only
    // the part just read is cleared. A send that runs after its receive adds to the cleared block
    // and is heard one block later.
    if (received != nullptr)
        std::fill(unit.sideChain->begin(), unit.sideChain->begin() + static_cast<ptrdiff_t>(count), 0.0f);
    return audiokit::kOK;
}

// A send passes its input on and adds it, at its level ramped across the block, into the target's block.
audiokit::Result MixerSendProcess(audiokit::DSP* dsp, const float* in, float* out, unsigned frames, int channels, int)
{
    AudioMixerEffectUnit& unit = MixerUnitOf(dsp);
    const size_t count = static_cast<size_t>(frames) * channels;
    std::copy(in, in + count, out);
    // The level is read once per block through the pointer into the effect record, so a change
    // made during the block takes effect in the next one.
    const float level = unit.level != nullptr ? *unit.level : 0.0f;
    if (std::vector<float>* target = unit.sideChain; target != nullptr && target->size() >= count)
        for (unsigned f = 0; f < frames; ++f)
        {
            // f + 1 makes the last frame land on the new level, where the next block starts. From
            // 0 to 1 over four frames the factors are 0.25, 0.5, 0.75 and 1. Starting at f would
            // leave a step at the block border.
            const float ramped =
                unit.previousLevel + (level - unit.previousLevel) * static_cast<float>(f + 1) / static_cast<float>(frames);
            // The samples are added, not stored, so that several sends into one target mix.
            for (int c = 0; c < channels; ++c)
                (*target)[static_cast<size_t>(f) * channels + c] += in[static_cast<size_t>(f) * channels + c] * ramped;
        }
    unit.previousLevel = level;
    return audiokit::kOK;
}

// The duck: a compressor of the input whose detector hears the side chain (mixed with the input by "Sidechain Mix").
audiokit::Result MixerDuckProcess(audiokit::DSP* dsp, const float* in, float* out, unsigned frames, int channels, int)
{
    AudioMixerEffectUnit& unit = MixerUnitOf(dsp);
    const size_t count = static_cast<size_t>(frames) * channels;
    const float* side = MixerSideChainFor(unit, count);
    const float* p = unit.parameters;
    // Turns a time into a smoothing factor of 1 - 0.01^(1/n), which covers 99 % of the distance in
    // n updates; in mono, 0.1 s at 48000 Hz makes n = 4800. A time of 0 would divide by zero and
    // gives 1 instead, so the envelope follows at once.
    const auto coefficient = [&](float seconds)
    {
        const float product = static_cast<float>(channels) * seconds * static_cast<float>(unit.sampleRate);
        return product == 0.0f ? 1.0f : 1.0f - std::pow(0.00999999f, 1.0f / product);
    };
    const float attack = coefficient(p[2]);
    const float release = coefficient(p[3]);
    // The knee is a divisor below, so 0 dB is replaced by 1 dB.
    const float knee = p[5] == 0.0f ? 1.0f : p[5];
    const float makeUp = std::pow(10.0f, p[4] / 20.0f);
    // The envelope is a power and the gain an amplitude, hence the half. Ratio 2 gives -0.25,
    // ratio 1 gives 0 and so no change, and a ratio below 1 gives a positive exponent that raises
    // the gain.
    const float exponent = (1.0f / p[1] - 1.0f) * 0.5f;
    for (unsigned f = 0; f < frames; ++f)
    {
        float detection = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            const size_t i = static_cast<size_t>(f) * channels + c;
            // Mix 1 hears only the side chain and mix 0 only the input. With no side-chain block
            // and mix 1 the detector hears silence, and the duck settles at its make-up gain.
            const float s = in[i] + ((side != nullptr ? side[i] : 0.0f) - in[i]) * p[6];
            detection = std::max(detection, s * s);
        }
        // The loudest channel drives one common envelope, so all channels get the same gain and
        // the stereo image stays in place. Attack applies while the level rises, release while it
        // falls. The tiny constant keeps the envelope from fading into denormal numbers, which are
        // slow to compute.
        unit.envelope += (detection - unit.envelope) * (detection > unit.envelope ? attack : release) + 1e-16f;
        // The costly powers and logarithms run once in eight frames; the frames between follow a
        // straight line to the new target.
        if (unit.frameInGroup++ % 8 == 0)
        {
            // x is the power over the threshold. With a threshold of -30 dB and an envelope of 0.1
            // (-10 dB), x is 100, and ratio 2 gives 100^-0.25 = 0.316: 20 dB over the threshold
            // become 10 dB of reduction.
            const float x = unit.envelope * std::pow(10.0f, -p[0] / 10.0f);
            float target = makeUp;
            if (x >= std::pow(10.0f, knee / 10.0f))
                target = makeUp * std::pow(x, exponent);
            else if (x >= std::pow(10.0f, -knee / 10.0f))
            {
                // Within the knee y runs from 0 to twice the knee, and its square bends the curve
                // so that it meets both neighbours without a jump. At y = 2 * knee the power of
                // ten is 0.1 * knee * exponent, the same as the formula above gives at that point;
                // at y = 0 only the make-up gain is left.
                const float y = 10.0f * std::log10(x) + knee;
                target = makeUp * std::pow(10.0f, y * y * exponent * 0.025f / knee);
            }
            unit.gainStep = (target - unit.gain) / 8.0f;
        }
        unit.gain += unit.gainStep;
        for (int c = 0; c < channels; ++c)
        {
            const size_t i = static_cast<size_t>(f) * channels + c;
            out[i] = in[i] * unit.gain;
        }
    }
    // Cleared only after all frames have been read, so that the sends of the next block start from
    // silence.
    if (side != nullptr)
        std::fill(unit.sideChain->begin(), unit.sideChain->begin() + static_cast<ptrdiff_t>(count), 0.0f);
    return audiokit::kOK;
}

audiokit::Result MixerDuckSetParameter(audiokit::DSP* dsp, int index, float value)
{
    // Values outside the table's range are stored clamped: a ratio of 20 becomes 10. The lower
    // limit of 0.2 also keeps the division by the ratio in MixerDuckProcess finite.
    MixerUnitOf(dsp).parameters[index] =
        std::clamp(value, kMixerDuckParameters[index].minimum, kMixerDuckParameters[index].maximum);
    return audiokit::kOK;
}

audiokit::Result MixerDuckGetParameter(audiokit::DSP* dsp, int index, float* value, char*)
{
    *value = MixerUnitOf(dsp).parameters[index];
    return audiokit::kOK;
}

// A fader and meter unit: ramps its gain to the target across the block while it carries the group's volume, then
// meters what it passes on.
audiokit::Result MixerFaderProcess(audiokit::DSP* dsp, const float* in, float* out, unsigned frames, int channels, int)
{
    // The state belongs to the runtime's m_VUStates or m_FaderStates. Its flags decide which of
    // the three jobs run: carrying the volume, metering, and watching for silence.
    void* userData = nullptr;
    dsp->GetUserData(&userData);
    AudioMixerFaderState& state = *static_cast<AudioMixerFaderState*>(userData);
    const size_t count = static_cast<size_t>(frames) * channels;
    // A gain that moves, or one other than 1, ramps; a return to 1 ramps as well, so that it does not jump.
    const bool ramp = (state.flags & AudioMixerFaderState::kActive) != 0 &&
                      (std::fabs(state.targetGain - 1.0f) >= 0.001f || std::fabs(state.currentGain - 1.0f) >= 0.001f);
    // The frame count is a divisor in the ramp; an empty block takes the copy branch, which then
    // copies nothing, and leaves the current gain for the next block.
    if (ramp && frames > 0)
    {
        const float from = state.currentGain;
        const float delta = (state.targetGain - from) / static_cast<float>(frames);
        for (unsigned f = 0; f < frames; ++f)
        {
            // The last frame reaches the target exactly, so the next ramp starts where this one
            // ended.
            const float gain = from + delta * static_cast<float>(f + 1);
            for (int c = 0; c < channels; ++c)
                out[static_cast<size_t>(f) * channels + c] = in[static_cast<size_t>(f) * channels + c] * gain;
        }
        state.currentGain = state.targetGain;
    }
    else
        std::copy(in, in + count, out);

    const bool metering = (state.flags & AudioMixerFaderState::kMetering) != 0;
    const bool suspending = (state.flags & AudioMixerFaderState::kSuspendAllowed) != 0;
    if (metering)
    {
        // Channels beyond kMeteredChannels are passed on but do not show in the meter.
        const int metered = std::min(channels, AudioMixerFaderState::kMeteredChannels);
        // The block values are the maxima over the metered channels of this one block, so they
        // restart from 0; the per-channel state goes on from block to block.
        state.blockPower = state.blockPeak = state.blockHeldPeak = 0.0f;
        for (int c = 0; c < metered; ++c)
        {
            // Working on local copies and writing them back after the loop keeps the per-sample
            // loop free of writes through the state.
            float power = state.power[c], peak = state.peak[c], held = state.heldPeak[c];
            uint32_t holdLeft = state.holdLeft[c];
            float blockPeak = 0.0f;
            for (unsigned f = 0; f < frames; ++f)
            {
                const float sample = out[static_cast<size_t>(f) * channels + c];
                const float magnitude = std::fabs(sample);
                power += (sample * sample - power) * state.powerCoefficient + 1e-16f;
                peak = std::max(magnitude, peak * state.peakRelease + 1e-16f);
                // A sample as loud as the held peak restarts the hold time. After that the value
                // stands still until holdLeft has run out, and only then decays.
                if (magnitude >= held)
                {
                    held = magnitude;
                    holdLeft = state.holdSamples;
                }
                else if (holdLeft > 0)
                    --holdLeft;
                else
                    held = held * state.holdDecay + 1e-16f;
                blockPeak = std::max(blockPeak, peak);
            }
            state.power[c] = power;
            state.peak[c] = peak;
            state.heldPeak[c] = held;
            state.holdLeft[c] = holdLeft;
            state.blockPower = std::max(state.blockPower, power);
            state.blockPeak = std::max(state.blockPeak, blockPeak);
            state.blockHeldPeak = std::max(state.blockHeldPeak, held);
        }
    }
    // Works on the faded output and on all channels, with a smoothed power of the loudest one.
    // Evaluate compares this level with its threshold to decide whether the mixer may sleep.
    if (suspending)
    {
        for (unsigned f = 0; f < frames; ++f)
        {
            float largest = 0.0f;
            for (int c = 0; c < channels; ++c)
                largest = std::max(largest, std::fabs(out[static_cast<size_t>(f) * channels + c]));
            state.suspendLevel += (largest * largest - state.suspendLevel) * state.powerCoefficient + 1e-16f;
        }
        // Counts processed frames down to 0, the value at which suspension is allowed. The marker
        // -1 of a suspended mixer is not positive and stays as it is.
        if (state.resumeCountdown > 0)
            state.resumeCountdown = std::max<int64_t>(0, state.resumeCountdown - frames);
    }
    return audiokit::kOK;
}
} // namespace

AudioMixerRuntime::AudioMixerRuntime(const AudioMixerConstant& constant, audiokit::System& system)
    : m_Constant(constant), m_System(system)
{
}

std::unique_ptr<AudioMixerRuntime> AudioMixerRuntime::Create(const AudioMixerConstant& constant, audiokit::System& system,
                                                             int32_t startSnapshot, bool suspendAllowed)
{
    const std::string fault = ValidateMixerConstant(constant);
    if (!fault.empty())
    {
        KORVA_ERROR("AudioMixer: the mixer description is refused: %s.", fault.c_str());
        return nullptr;
    }
    std::unique_ptr<AudioMixerRuntime> runtime(new AudioMixerRuntime(constant, system));
    // If Build fails halfway, the unique_ptr destroys the runtime, and the destructor releases
    // what has been created so far.
    if (!runtime->Build(startSnapshot, suspendAllowed))
        return nullptr;
    return runtime;
}

// The order matters: groups first, then effects, then the meters behind them, and at the end a
// first evaluation that pushes all values into the finished chain.
bool AudioMixerRuntime::Build(int32_t startSnapshot, bool suspendAllowed)
{
    if (!MIXER_KIT_CALL(m_System.CreateChannelGroup("MuteGroup", &m_MuteGroup)))
        return false;
    // This group has two uses: it keeps the master silent until ConnectOutput moves it, and
    // GetGroupChannelGroup hands it out in place of a muted group.
    MIXER_KIT_CALL(m_MuteGroup->SetMute(true));
    MIXER_KIT_CALL(m_System.GetSoftwareFormat(&m_SampleRate, nullptr, nullptr, nullptr, nullptr, nullptr));
    if (m_SampleRate <= 0)
        m_SampleRate = 48000;
    const size_t groups = m_Constant.groups.size();
    // Null entries let the destructor skip the groups that were not reached when the loop below
    // gives up.
    m_Groups.assign(groups, nullptr);
    // Every group's meter carries its volume until an embedded fader takes it; the master's also meters.
    m_VUStates.assign(groups, AudioMixerFaderState());
    m_FaderStates.assign(groups, AudioMixerFaderState());
    m_VUFaders.assign(groups, nullptr);
    m_EmbeddedFaders.assign(groups, nullptr);
    for (AudioMixerFaderState& state : m_VUStates)
        state.flags = AudioMixerFaderState::kActive;
    m_VUStates[0].flags |= AudioMixerFaderState::kMetering;
    // Needed even when an embedded fader takes over the master's volume and meter reading: the
    // silence watch of this unit uses the same power coefficient.
    SetMeteringCoefficients(m_VUStates[0]);
    for (size_t g = 0; g < groups; ++g)
    {
        const AudioMixerConstant::Group& group = m_Constant.groups[g];
        if (!MIXER_KIT_CALL(m_System.CreateChannelGroup(group.name.c_str(), &m_Groups[g])))
            return false;
        // The master waits below "MuteGroup" until the mixer is connected to its output.
        audiokit::ChannelGroup* parent = g == 0 ? m_MuteGroup : m_Groups[static_cast<size_t>(group.parent)];
        MIXER_KIT_CALL(parent->AddGroup(m_Groups[g]));
        m_Mute.push_back(group.mute);
        m_Solo.push_back(group.solo);
    }
    m_Muted.assign(groups, false);
    for (const AudioMixerConstant::Group& group : m_Constant.groups)
        m_BypassEffects.push_back(group.bypassEffects);
    CreateEffects();
    // The meters are added after the effects, so that they hear the processed signal. A group
    // whose embedded fader has taken over the volume has no flag left here and gets no second
    // unit; the master keeps its metering flag and gets one in any case.
    for (size_t g = 0; g < groups; ++g)
        if ((m_VUStates[g].flags & (AudioMixerFaderState::kActive | AudioMixerFaderState::kMetering)) != 0)
            m_VUFaders[g] = CreateFaderUnit("VUFader", m_VUStates[g], static_cast<int32_t>(g));
    for (const EffectRecord& record : m_Effects)
        if (record.dsp != nullptr)
            MIXER_KIT_CALL(record.dsp->SetBypass(false));
    if (suspendAllowed)
        m_VUStates[0].flags |= AudioMixerFaderState::kSuspendAllowed;
    m_Start = m_Constant.initialValues;
    m_Current = m_Start;
    // Nothing is pinned, and every parameter counts as changed at the first evaluation.
    m_Previous.assign(m_Start.size(), kMixerUnpinned);
    m_Pinned.assign(m_Start.size(), kMixerUnpinned);
    // An index outside the list is clamped, not refused: with three snapshots, 7 starts at 2 and
    // -1 at 0.
    m_Snapshot = m_Constant.snapshots.empty()
                     ? 0
                     : std::clamp<int32_t>(startSnapshot, 0, static_cast<int32_t>(m_Constant.snapshots.size()) - 1);
    // The starting snapshot counts as reached, so the evaluation below applies its values without
    // a transition.
    m_Position = 1.0f;
    m_Duration = 0.0f;
    // A mixer that starts idle suspends at once when it may.
    Evaluate(0.0f, 10000.0f);
    // Has to follow CreateEffects, since the mute flags are also passed to the plug-in DSPs made
    // there.
    ApplyMuteSolo();
    return true;
}

// Turns times into per-sample factors. The power covers 99 % of a change in 0.3 s, the peak falls
// to a tenth (-20 dB) in 1.7 s, and the held peak stands for 2 s, 96000 samples at 48000 Hz, and
// then falls by 10 dB per second.
void AudioMixerRuntime::SetMeteringCoefficients(AudioMixerFaderState& state) const
{
    const double rate = static_cast<double>(m_SampleRate);
    state.powerCoefficient = static_cast<float>(1.0 - std::pow(0.01, 1.0 / (0.3 * rate)));
    state.holdSamples = static_cast<uint32_t>(2 * m_SampleRate);
    state.peakRelease = static_cast<float>(std::pow(0.1, 1.0 / (1.7 * rate)));
    state.holdDecay = static_cast<float>(std::pow(10.0, -0.5 / rate));
}

audiokit::DSP* AudioMixerRuntime::CreateFaderUnit(const char* name, AudioMixerFaderState& state, int32_t group)
{
    audiokit::DSPDescription description;
    std::strncpy(description.name, name, sizeof(description.name) - 1);
    description.process = &MixerFaderProcess;
    // The DSP keeps the address of the state. The vectors of states are sized once in Build before
    // any unit exists and must not grow afterwards, or the units would work on freed memory.
    description.userData = &state;
    audiokit::DSP* dsp = nullptr;
    if (!MIXER_KIT_CALL(m_System.CreateDSP(&description, &dsp)))
        return nullptr;
    MIXER_KIT_CALL(m_Groups[static_cast<size_t>(group)]->AddDSP(dsp, nullptr));
    return dsp;
}

void AudioMixerRuntime::CreateEffects()
{
    const std::vector<AudioMixerConstant::Effect>& effects = m_Constant.effects;
    m_Effects.assign(effects.size(), EffectRecord());
    int rate = 48000;
    MIXER_KIT_CALL(m_System.GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    AudioManager* manager = GetAudioManagerPtr();
    AudioEffectDefinitionList* definitions = manager != nullptr ? &manager->GetEffectDefinitions() : nullptr;
    const auto findPlugin = [&](const AudioMixerConstant::Effect& effect) -> AudioEffectDefinitionEntry*
    {
        // The type is tested first, as only plug-in types yield a valid index into effectNames.
        if (effect.type < AudioMixerConstant::kFirstPlugin || definitions == nullptr)
            return nullptr;
        return definitions->Find(
            true, AudioEffectDefinitionList::kAnyEffect,
            m_Constant.effectNames[static_cast<size_t>(effect.type - AudioMixerConstant::kFirstPlugin)].c_str());
    };
    // Side chains: a block for every receive and duck and every plug-in that takes one.
    for (size_t e = 0; e < effects.size(); ++e)
    {
        const AudioMixerConstant::Effect& effect = effects[e];
        const AudioEffectDefinitionEntry* plugin = findPlugin(effect);
        if (effect.type == AudioMixerConstant::kReceive || effect.type == AudioMixerConstant::kDuckVolume ||
            (plugin != nullptr && (GetEntryDefinition(*plugin).flags & kAudioEffectSideChainTarget) != 0))
        {
            m_Effects[e].sideChain = static_cast<int32_t>(m_SideChains.size());
            m_SideChains.emplace_back(kMixerSideChainFloats, 0.0f);
        }
    }
    // A second pass, because a send may target an effect further down the list and must find its
    // side chain already assigned. It also means that all blocks exist before a pointer to one is
    // taken.
    for (size_t e = 0; e < effects.size(); ++e)
    {
        const AudioMixerConstant::Effect& effect = effects[e];
        EffectRecord& record = m_Effects[e];
        std::vector<float>* sideChain = record.sideChain >= 0 ? &m_SideChains[static_cast<size_t>(record.sideChain)] : nullptr;
        audiokit::DSPDescription description;
        AudioMixerEffectUnit* unit = nullptr;
        if (effect.type == AudioMixerConstant::kEmbeddedFader)
        {
            // The fader takes the group's volume at its place in the chain; the meter at the end stops carrying it.
            const size_t group = static_cast<size_t>(effect.group);
            if (m_EmbeddedFaders[group] != nullptr)
                continue; // a second fader of one group would apply the volume twice
            AudioMixerFaderState& state = m_FaderStates[group];
            SetMeteringCoefficients(state);
            state.flags = AudioMixerFaderState::kActive | AudioMixerFaderState::kMetering;
            m_VUStates[group].flags &= ~AudioMixerFaderState::kActive;
            m_EmbeddedFaders[group] = CreateFaderUnit("EmbeddedFader", state, effect.group);
            continue;
        }
        if (effect.type == AudioMixerConstant::kDuckVolume || effect.type == AudioMixerConstant::kReceive ||
            effect.type == AudioMixerConstant::kSend)
        {
            const bool send = effect.type == AudioMixerConstant::kSend;
            const int32_t target = effect.sendTarget;
            // A send without a target, or with a target that takes no side chain, is left out
            // without an error. Its record keeps a null DSP, which the later loops skip.
            if (send && (target < 0 || m_Effects[static_cast<size_t>(target)].sideChain < 0))
                continue;
            // Each unit is allocated on its own, so its address, held by the DSP as user data,
            // stays the same while the list grows.
            m_EffectUnits.push_back(std::make_unique<AudioMixerEffectUnit>());
            unit = m_EffectUnits.back().get();
            unit->sampleRate = rate;
            unit->sideChain =
                send ? &m_SideChains[static_cast<size_t>(m_Effects[static_cast<size_t>(target)].sideChain)] : sideChain;
            // Points into m_Effects, which got its full size at the top of this method and must
            // keep it.
            unit->level = &record.level;
            std::strncpy(description.name,
                         send                                          ? "Send"
                         : effect.type == AudioMixerConstant::kReceive ? "Receive"
                                                                       : "Duck Volume",
                         sizeof(description.name) - 1);
            description.process = send                                          ? &MixerSendProcess
                                  : effect.type == AudioMixerConstant::kReceive ? &MixerReceiveProcess
                                                                                : &MixerDuckProcess;
            description.userData = unit;
            if (effect.type == AudioMixerConstant::kDuckVolume)
            {
                description.parameterCount = 7;
                description.parameters = kMixerDuckParameters;
                description.setParameter = &MixerDuckSetParameter;
                description.getParameter = &MixerDuckGetParameter;
            }
            MIXER_KIT_CALL(m_System.CreateDSP(&description, &record.dsp));
        }
        else if (effect.type >= AudioMixerConstant::kFirstPlugin)
        {
            AudioEffectDefinitionEntry* plugin = findPlugin(effect);
            record.dsp = plugin != nullptr ? CreatePluginDSP(*plugin, m_System, nullptr,
                                                             sideChain != nullptr ? sideChain->data() : nullptr, nullptr, nullptr)
                                           : nullptr;
            if (record.dsp == nullptr)
                KORVA_ERROR("Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                            "libraries and that the importer settings are set up correctly.",
                            m_Constant.effectNames[static_cast<size_t>(effect.type - AudioMixerConstant::kFirstPlugin)].c_str());
        }
        else if (effect.type > 0 && m_System.CreateDSPByType(effect.type, &record.dsp) != audiokit::kOK)
            KORVA_ERROR("Could not initialise internal audio effect");
        // An effect that cannot be created is dropped and the mixer is built without it, so every
        // later use of a record has to test its DSP for null.
        if (record.dsp == nullptr)
        {
            KORVA_ERROR(
                "AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n",
                effect.type);
            continue;
        }
        // Full level until the first evaluation; an effect without a level parameter keeps it.
        record.level = 1.0f;
        MIXER_KIT_CALL(m_Groups[static_cast<size_t>(effect.group)]->AddDSP(record.dsp, nullptr));
    }
}

void AudioMixerRuntime::EvaluateEffects()
{
    const std::vector<AudioMixerConstant::Effect>& effects = m_Constant.effects;
    // A parameter index of -1 counts as unchanged, so effects without a level need no test of
    // their own. The comparison relies on Evaluate copying m_Current to m_Previous only after this
    // method.
    const auto changed = [&](int32_t parameter)
    { return parameter >= 0 && m_Current[static_cast<size_t>(parameter)] != m_Previous[static_cast<size_t>(parameter)]; };
    for (size_t e = 0; e < effects.size(); ++e)
    {
        const AudioMixerConstant::Effect& effect = effects[e];
        EffectRecord& record = m_Effects[e];
        if (record.dsp == nullptr)
            continue;
        if (changed(effect.levelParameter))
        {
            record.level = MixerDecibelsToGain(m_Current[static_cast<size_t>(effect.levelParameter)]);
            // Sends, receives and ducks take their level themselves; other effects blend wet against dry.
            if (effect.type >= 0)
            {
                // The dry part fills up what the wet part leaves: level 0.25 gives 0.25 wet and
                // 0.75 dry. With a dry reference at level 0.5 the dry part shrinks to 0.375.
                const float reference =
                    effect.dryReference >= 0 ? m_Effects[static_cast<size_t>(effect.dryReference)].level : 1.0f;
                MIXER_KIT_CALL(record.dsp->SetWetDryMix(record.level, (1.0f - record.level) * reference));
            }
        }
        for (size_t i = 0; i < effect.parameters.size(); ++i)
            if (changed(effect.parameters[i]))
            {
                // The position in the effect's list is the DSP's parameter index, while the stored
                // number is the mixer's parameter index. An internal error of the kit is passed
                // over without a console line; other failures are printed.
                const int result =
                    record.dsp->SetParameterFloat(static_cast<int>(i), m_Current[static_cast<size_t>(effect.parameters[i])]);
                if (result != audiokit::kErrInternal)
                    MIXER_KIT_CALL(result);
            }
    }
    UpdateEffectBypass();
}

void AudioMixerRuntime::UpdateEffectBypass()
{
    for (size_t e = 0; e < m_Constant.effects.size(); ++e)
    {
        const AudioMixerConstant::Effect& effect = m_Constant.effects[e];
        const EffectRecord& record = m_Effects[e];
        if (record.dsp == nullptr)
            continue;
        // Receives and ducks are no candidates and keep running, whatever the bypass flags say. A
        // send qualifies only at level 0, so the bypass flags do not silence a send that is in
        // use.
        const bool candidate = effect.type >= 0 || (effect.type == AudioMixerConstant::kSend && record.level == 0.0f);
        const bool bypass =
            candidate && (record.level == 0.0f || m_BypassEffects[static_cast<size_t>(effect.group)] || effect.bypass);
        bool current = false;
        // The kit is asked first and told only on a difference, as this runs at every evaluation.
        if (MIXER_KIT_CALL(record.dsp->GetBypass(&current)) && current != bypass)
            MIXER_KIT_CALL(record.dsp->SetBypass(bypass));
    }
}

AudioMixerRuntime::~AudioMixerRuntime()
{
    // The DSPs go first, while the units, states and side chains they point to still exist; those
    // members are destroyed only after this body.
    for (const EffectRecord& record : m_Effects)
        if (record.dsp != nullptr)
            MIXER_KIT_CALL(record.dsp->Release());
    for (audiokit::DSP* dsp : m_EmbeddedFaders)
        if (dsp != nullptr)
            MIXER_KIT_CALL(dsp->Release());
    for (audiokit::DSP* dsp : m_VUFaders)
        if (dsp != nullptr)
            MIXER_KIT_CALL(dsp->Release());
    // Parents stand before their children in the list, so going backwards releases the children
    // first. The mute group, which may still hold the master, comes last.
    for (auto it = m_Groups.rbegin(); it != m_Groups.rend(); ++it)
        if (*it != nullptr)
            MIXER_KIT_CALL((*it)->Release());
    if (m_MuteGroup != nullptr)
        MIXER_KIT_CALL(m_MuteGroup->Release());
}

// One step of the mixer: blend towards the snapshot, lay the pins over it, push only changed
// values to faders, pitches and effects, then decide about suspension. The step and the transition
// duration must share one unit of time.
void AudioMixerRuntime::Evaluate(float step, float suspendThreshold)
{
    // The position runs from 0 to 1 and stops there: with a duration of 2, each step of 0.5 adds
    // 0.25. A duration of 0 or less arrives at once and avoids the division.
    m_Position = m_Duration <= 0.0f ? 1.0f : std::min(1.0f, m_Position + step / m_Duration);
    if (!m_Constant.snapshots.empty())
    {
        const AudioMixerConstant::Snapshot& snapshot = m_Constant.snapshots[static_cast<size_t>(m_Snapshot)];
        // Every parameter starts with the snapshot's own curve, and the overrides then replace
        // single ones, so the last override of a parameter wins.
        std::vector<int32_t> types(m_Current.size(), snapshot.transitionType);
        for (const auto& [parameter, type] : snapshot.overrides)
            types[static_cast<size_t>(parameter)] = type;
        for (size_t p = 0; p < m_Current.size(); ++p)
        {
            const float start = m_Start[p];
            const float target = snapshot.values[p];
            // The blend runs from the fixed start and not from the last value, so its result
            // depends on the position and not on the number of steps. Equal ends skip the
            // arithmetic, which would turn two equal infinities into NaN.
            m_Current[p] = start == target ? start : start + (target - start) * MixerTransitionWeight(types[p], m_Position);
        }
    }
    // Pins come after the blend and therefore win over the snapshot. The transition goes on
    // underneath, so an unpinned parameter joins it at its present position.
    for (size_t p = 0; p < m_Current.size(); ++p)
        if (m_Pinned[p] != kMixerUnpinned)
            m_Current[p] = m_Pinned[p];
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        const int32_t volume = m_Constant.groups[g].volumeParameter;
        if (volume < 0 || m_Current[static_cast<size_t>(volume)] == m_Previous[static_cast<size_t>(volume)])
            continue;
        const float gain = MixerDecibelsToGain(m_Current[static_cast<size_t>(volume)]);
        // The volume goes to whichever unit carries it for this group, the embedded fader or the
        // meter at the end. The gain is applied inside that DSP, so the kit's group is told of it
        // separately as an audibility factor.
        for (AudioMixerFaderState* state : {&m_VUStates[g], &m_FaderStates[g]})
            if ((state->flags & AudioMixerFaderState::kActive) != 0)
            {
                state->targetGain = gain;
                MIXER_KIT_CALL(m_Groups[g]->SetAudibilityFactor(gain));
            }
    }
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        const int32_t pitch = m_Constant.groups[g].pitchParameter;
        if (pitch >= 0 && m_Current[static_cast<size_t>(pitch)] != m_Previous[static_cast<size_t>(pitch)])
            MIXER_KIT_CALL(m_Groups[g]->SetPitch(m_Current[static_cast<size_t>(pitch)]));
    }
    EvaluateEffects();
    // Only after volumes, pitches and effects have compared the two; copied earlier, it would hide
    // the changes from those that follow.
    m_Previous = m_Current;

    AudioMixerFaderState& master = m_VUStates[0];
    // Each evaluation with a playing channel starts the grace period anew. Suspension then needs
    // silence below the threshold and a countdown that has reached 0. The threshold is compared
    // with a power, so -80 dB has to be given as 1e-8.
    if (IsChannelGroupAudible(*m_Groups[0]))
        SetSuspended(false);
    else if ((master.flags & AudioMixerFaderState::kSuspendAllowed) != 0 && suspendThreshold > master.suspendLevel &&
             master.resumeCountdown == 0)
    {
        // The -1 keeps this branch from being taken again while the mixer sleeps;
        // SetSuspended(false) ends that state.
        master.resumeCountdown = -1;
        SetSuspended(true);
    }
}

void AudioMixerRuntime::SetSuspended(bool suspended)
{
    if (suspended)
    {
        // Switching off the master stops the whole tree below it. The countdown is not touched
        // here, so the caller's -1 stays.
        MIXER_KIT_CALL(m_Groups[0]->SetActive(false));
        return;
    }
    bool active = true;
    if (MIXER_KIT_CALL(m_Groups[0]->GetActive(&active)) && !active)
        MIXER_KIT_CALL(m_Groups[0]->SetActive(true));
    // A second of grace before the next suspension, also after a suspension: a countdown left at -1 would never run
    // out, and the mixer could not suspend again.
    m_VUStates[0].resumeCountdown = m_SampleRate;
}

bool AudioMixerRuntime::IsSuspended() const
{
    bool active = true;
    MIXER_KIT_CALL(m_Groups[0]->GetActive(&active));
    return !active;
}

bool AudioMixerRuntime::IsChannelGroupAudible(audiokit::ChannelGroup& group)
{
    int channels = 0;
    MIXER_KIT_CALL(group.GetNumChannels(&channels));
    for (int i = 0; i < channels; ++i)
    {
        // A channel that cannot be fetched or asked counts as not playing and prints nothing.
        audiokit::Channel* channel = nullptr;
        bool playing = false;
        if (group.GetChannel(i, &channel) == audiokit::kOK && channel->IsPlaying(&playing) == audiokit::kOK && playing)
            return true;
    }
    int groups = 0;
    MIXER_KIT_CALL(group.GetNumGroups(&groups));
    // The search goes down through the child groups, which include the master of another mixer
    // connected to one of these groups: while that mixer plays, this one stays awake. Channels
    // sent to the mute group are not below the master and do not count.
    for (int i = 0; i < groups; ++i)
    {
        audiokit::ChannelGroup* child = nullptr;
        if (MIXER_KIT_CALL(group.GetGroup(i, &child)) && IsChannelGroupAudible(*child))
            return true;
    }
    return false;
}

// The unit that carries the volume holds the valid target. This is the gain aimed at; the one
// being applied may still be ramping towards it.
float AudioMixerRuntime::GetGroupGain(int32_t group) const
{
    const AudioMixerFaderState& fader = m_FaderStates[static_cast<size_t>(group)];
    return (fader.flags & AudioMixerFaderState::kActive) != 0 ? fader.targetGain
                                                              : m_VUStates[static_cast<size_t>(group)].targetGain;
}

const AudioMixerFaderState& AudioMixerRuntime::GetGroupMeter(int32_t group) const
{
    // An embedded fader meters its group at its own place in the chain, so effects behind it do
    // not show. For a group without one, the meter at the end is returned, which measures only if
    // its metering flag is set, as it is for the master.
    const AudioMixerFaderState& fader = m_FaderStates[static_cast<size_t>(group)];
    return (fader.flags & AudioMixerFaderState::kMetering) != 0 ? fader : m_VUStates[static_cast<size_t>(group)];
}

bool AudioMixerRuntime::GetDuckLevels(int32_t effect, float* outDetectorDecibels, float* outGainDecibels) const
{
    // The DSP test matters because the unit is reached through the DSP's user data. On false the
    // outputs are left unwritten.
    if (effect < 0 || static_cast<size_t>(effect) >= m_Effects.size() ||
        m_Constant.effects[static_cast<size_t>(effect)].type != AudioMixerConstant::kDuckVolume ||
        m_Effects[static_cast<size_t>(effect)].dsp == nullptr)
        return false;
    // The envelope is a power and takes the factor 10, the gain an amplitude and takes 20: 0.01
    // reads as -20 dB, and a gain of 0.5 as about -6 dB. Before the first block the envelope is 0
    // and reads as minus infinity.
    const AudioMixerEffectUnit& unit = MixerUnitOf(m_Effects[static_cast<size_t>(effect)].dsp);
    *outDetectorDecibels = 10.0f * std::log10(unit.envelope);
    *outGainDecibels = 20.0f * std::log10(unit.gain);
    return true;
}

void AudioMixerRuntime::SetMuteFlagForGroup(int32_t group, bool muted)
{
    // Only records the flag and tells the plug-ins. Sound is rerouted when GetGroupChannelGroup is
    // next asked for this group; channels already placed are not moved here.
    m_Muted[static_cast<size_t>(group)] = muted;
    for (size_t e = 0; e < m_Constant.effects.size(); ++e)
        if (m_Constant.effects[e].group == group && m_Constant.effects[e].type >= AudioMixerConstant::kFirstPlugin &&
            m_Effects[e].dsp != nullptr)
            SetPluginDSPMuted(*m_Effects[e].dsp, muted);
}

void AudioMixerRuntime::TransitionToSnapshot(int32_t snapshot, float duration)
{
    if (m_Constant.snapshots.empty())
        return;
    m_Snapshot = std::clamp<int32_t>(snapshot, 0, static_cast<int32_t>(m_Constant.snapshots.size()) - 1);
    // Starting from the current values lets a new transition take over halfway through another
    // without a jump. Nothing is sent to the kit before the next Evaluate, and with a duration of
    // 0 that call reaches the snapshot at once.
    m_Start = m_Current;
    m_Position = 0.0f;
    m_Duration = duration;
}

bool AudioMixerRuntime::PinExposedParameter(int32_t exposedIndex, float value)
{
    if (!MixerIndexIn(exposedIndex, m_Constant.exposedParameters.size(), false))
        return false;
    // Two steps of lookup: the exposed index selects an entry that holds the parameter index. The
    // pin takes effect at the next Evaluate and stays until it is replaced or cleared.
    m_Pinned[static_cast<size_t>(m_Constant.exposedParameters[static_cast<size_t>(exposedIndex)])] = value;
    return true;
}

bool AudioMixerRuntime::ClearExposedParameter(int32_t exposedIndex)
{
    // Storing the marker as the value removes the pin, and the index check and the result for a
    // bad index are shared with pinning.
    return PinExposedParameter(exposedIndex, kMixerUnpinned);
}

void AudioMixerRuntime::ApplyMuteSolo()
{
    // One soloed group changes the rule for the whole mixer: mute flags are then ignored, and a
    // group is heard only if it or an ancestor is soloed.
    const bool anySolo = std::find(m_Solo.begin(), m_Solo.end(), true) != m_Solo.end();
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        // Walk up from the group: parents come before their children, so the walk ends at the master.
        bool soloed = false, muted = false;
        for (int32_t at = static_cast<int32_t>(g); at >= 0; at = m_Constant.groups[static_cast<size_t>(at)].parent)
        {
            soloed = soloed || m_Solo[static_cast<size_t>(at)];
            muted = muted || m_Mute[static_cast<size_t>(at)];
        }
        // Take a master 0 with children 1 and 2, and 3 below 2. Solo on 2 leaves 2 and 3 audible
        // and flags 0 and 1. The flag on the master affects only what is routed directly to it;
        // groups 2 and 3 still play through its channel group. Without a solo, a mute on 2 flags 2
        // and 3.
        SetMuteFlagForGroup(static_cast<int32_t>(g), anySolo ? !soloed : muted);
    }
}

int32_t AudioMixerRuntime::FindGroupByIdentifier(const uint32_t identifier[4]) const
{
    for (size_t g = 0; g < m_Constant.groups.size(); ++g)
        if (std::memcmp(m_Constant.groups[g].identifier, identifier, sizeof(uint32_t) * 4) == 0)
            return static_cast<int32_t>(g);
    return -1;
}

audiokit::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(const uint32_t identifier[4]) const
{
    const int32_t group = FindGroupByIdentifier(identifier);
    if (group < 0)
        return nullptr;
    // A muted group is replaced by the mute group, so callers need no mute test of their own; they
    // have to ask again after a change of mute or solo.
    return m_Muted[static_cast<size_t>(group)] ? m_MuteGroup : m_Groups[static_cast<size_t>(group)];
}

void AudioMixerRuntime::ConnectOutput(const AudioMixerRuntime* output, const uint32_t* outputIdentifier, const char* mixerName,
                                      audiokit::ChannelGroup* deviceOutput)
{
    audiokit::ChannelGroup* parent = deviceOutput;
    // Without an identifier the device output is meant, and nothing is reported. An identifier
    // that finds no group, or comes without an output mixer, is reported and falls back to the
    // device output, so the mixer stays audible. If the target group is muted, the master lands
    // below that mixer's mute group.
    if (outputIdentifier != nullptr)
    {
        audiokit::ChannelGroup* group = output != nullptr ? output->GetGroupChannelGroup(outputIdentifier) : nullptr;
        if (group != nullptr)
            parent = group;
        else
            KORVA_ERROR("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", mixerName);
    }
    // With no parent at all the master stays where it was, which after Build is below the mute
    // group and therefore silent.
    if (parent != nullptr)
        MIXER_KIT_CALL(parent->AddGroup(m_Groups[0]));
}

#undef MIXER_KIT_CALL
