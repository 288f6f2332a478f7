// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr float kMixerUnpinned = -std::numeric_limits<float>::infinity();

bool MixerIndexIn(int32_t index, size_t count, bool allowNone)
{
    return (allowNone && index == -1) || (index >= 0 && static_cast<size_t>(index) < count);
}
} // namespace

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
        if (g == 0 ? group.parent != -1 : !MixerIndexIn(group.parent, g, false))
            return at + " has the parent index " + std::to_string(group.parent);
        if (!MixerIndexIn(group.volumeParameter, parameters, true) || !MixerIndexIn(group.pitchParameter, parameters, true))
            return at + " names a parameter outside the " + std::to_string(parameters) + " parameters";
    }
    for (size_t s = 0; s < constant.snapshots.size(); ++s)
    {
        const AudioMixerConstant::Snapshot& snapshot = constant.snapshots[s];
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
    return std::string();
}

float MixerDecibelsToGain(float decibels)
{
    return decibels <= -80.0f ? 0.0f : std::pow(10.0f, decibels / 20.0f);
}

float MixerTransitionWeight(int32_t type, float t)
{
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

std::unique_ptr<AudioMixerRuntime> AudioMixerRuntime::Create(const AudioMixerConstant& constant, audiokit::System& system,
                                                             int32_t startSnapshot)
{
    const std::string fault = ValidateMixerConstant(constant);
    if (!fault.empty())
    {
        KORVA_ERROR("AudioMixer: the mixer description is refused: %s.", fault.c_str());
        return nullptr;
    }
    std::unique_ptr<AudioMixerRuntime> runtime(new AudioMixerRuntime(constant, system));
    if (!runtime->Build(startSnapshot))
        return nullptr;
    return runtime;
}

bool AudioMixerRuntime::Build(int32_t startSnapshot)
{
    if (!AUDIO_KIT_CALL(m_System.CreateChannelGroup("MuteGroup", &m_MuteGroup)))
        return false;
    AUDIO_KIT_CALL(m_MuteGroup->SetMute(true));
    const size_t groups = m_Constant.groups.size();
    m_Groups.assign(groups, nullptr);
    for (size_t g = 0; g < groups; ++g)
    {
        const AudioMixerConstant::Group& group = m_Constant.groups[g];
        if (!AUDIO_KIT_CALL(m_System.CreateChannelGroup(group.name.c_str(), &m_Groups[g])))
            return false;
        // The master waits below "MuteGroup" until the mixer is connected to its output.
        audiokit::ChannelGroup* parent = g == 0 ? m_MuteGroup : m_Groups[static_cast<size_t>(group.parent)];
        AUDIO_KIT_CALL(parent->AddGroup(m_Groups[g]));
        m_Mute.push_back(group.mute);
        m_Solo.push_back(group.solo);
    }
    m_Muted.assign(groups, false);
    m_Start = m_Constant.initialValues;
    m_Current = m_Start;
    // Nothing is pinned, and every parameter counts as changed at the first evaluation.
    m_Previous.assign(m_Start.size(), kMixerUnpinned);
    m_Pinned.assign(m_Start.size(), kMixerUnpinned);
    m_Snapshot = m_Constant.snapshots.empty() ? 0 : std::clamp<int32_t>(startSnapshot, 0, static_cast<int32_t>(m_Constant.snapshots.size()) - 1);
    m_Position = 1.0f;
    m_Duration = 0.0f;
    Evaluate(0.0f);
    ApplyMuteSolo();
    return true;
}

AudioMixerRuntime::~AudioMixerRuntime()
{
    for (auto it = m_Groups.rbegin(); it != m_Groups.rend(); ++it)
        if (*it != nullptr)
            AUDIO_KIT_CALL((*it)->Release());
    if (m_MuteGroup != nullptr)
        AUDIO_KIT_CALL(m_MuteGroup->Release());
}

void AudioMixerRuntime::Evaluate(float step)
{
    m_Position = m_Duration <= 0.0f ? 1.0f : std::min(1.0f, m_Position + step / m_Duration);
    if (!m_Constant.snapshots.empty())
    {
        const AudioMixerConstant::Snapshot& snapshot = m_Constant.snapshots[static_cast<size_t>(m_Snapshot)];
        std::vector<int32_t> types(m_Current.size(), snapshot.transitionType);
        for (const auto& [parameter, type] : snapshot.overrides)
            types[static_cast<size_t>(parameter)] = type;
        for (size_t p = 0; p < m_Current.size(); ++p)
        {
            const float start = m_Start[p];
            const float target = snapshot.values[p];
            m_Current[p] = start == target ? start : start + (target - start) * MixerTransitionWeight(types[p], m_Position);
        }
    }
    for (size_t p = 0; p < m_Current.size(); ++p)
        if (m_Pinned[p] != kMixerUnpinned)
            m_Current[p] = m_Pinned[p];
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        const int32_t volume = m_Constant.groups[g].volumeParameter;
        if (volume < 0 || m_Current[static_cast<size_t>(volume)] == m_Previous[static_cast<size_t>(volume)])
            continue;
        const float gain = MixerDecibelsToGain(m_Current[static_cast<size_t>(volume)]);
        AUDIO_KIT_CALL(m_Groups[g]->SetVolume(gain));
        AUDIO_KIT_CALL(m_Groups[g]->SetAudibilityFactor(gain));
    }
    m_Previous = m_Current;
}

void AudioMixerRuntime::TransitionToSnapshot(int32_t snapshot, float duration)
{
    if (m_Constant.snapshots.empty())
        return;
    m_Snapshot = std::clamp<int32_t>(snapshot, 0, static_cast<int32_t>(m_Constant.snapshots.size()) - 1);
    m_Start = m_Current;
    m_Position = 0.0f;
    m_Duration = duration;
}

bool AudioMixerRuntime::PinExposedParameter(int32_t exposedIndex, float value)
{
    if (!MixerIndexIn(exposedIndex, m_Constant.exposedParameters.size(), false))
        return false;
    m_Pinned[static_cast<size_t>(m_Constant.exposedParameters[static_cast<size_t>(exposedIndex)])] = value;
    return true;
}

bool AudioMixerRuntime::ClearExposedParameter(int32_t exposedIndex)
{
    return PinExposedParameter(exposedIndex, kMixerUnpinned);
}

void AudioMixerRuntime::ApplyMuteSolo()
{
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
        m_Muted[g] = anySolo ? !soloed : muted;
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
    return m_Muted[static_cast<size_t>(group)] ? m_MuteGroup : m_Groups[static_cast<size_t>(group)];
}

void AudioMixerRuntime::ConnectOutput(const AudioMixerRuntime* output, const uint32_t* outputIdentifier,
                                      const char* mixerName, audiokit::ChannelGroup* deviceOutput)
{
    audiokit::ChannelGroup* parent = deviceOutput;
    if (outputIdentifier != nullptr)
    {
        audiokit::ChannelGroup* group = output != nullptr ? output->GetGroupChannelGroup(outputIdentifier) : nullptr;
        if (group != nullptr)
            parent = group;
        else
            KORVA_ERROR("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", mixerName);
    }
    if (parent != nullptr)
        AUDIO_KIT_CALL(parent->AddGroup(m_Groups[0]));
}
