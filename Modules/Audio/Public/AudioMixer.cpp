// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// The manager while audio runs; null when there is none or audio is disabled.
AudioManager* MixerActiveManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager : nullptr;
}

// A sink's unit: appends what fits of the block to the sink and passes the block on, or silence when muted.
audiokit::Result MixerSinkProcess(audiokit::DSP* dsp, const float* in, float* out, unsigned frames, int channels, int)
{
    void* userData = nullptr;
    dsp->GetUserData(&userData);
    AudioMixer::RecordingSink& sink = *static_cast<AudioMixer::RecordingSink*>(userData);
    const size_t count = static_cast<size_t>(frames) * channels;
    // Never copies past the buffer's end. With a capacity of 1000 and 900 floats written, a block
    // of 128 stereo frames (256 floats) stores 100 and drops 156; later blocks store nothing. The
    // output below still gets the full 256.
    const size_t copied = std::min(count, sink.buffer.size() - sink.writePosition);
    std::copy(in, in + copied, sink.buffer.begin() + static_cast<ptrdiff_t>(sink.writePosition));
    sink.writePosition += copied;
    if (sink.mute)
        std::fill(out, out + count, 0.0f);
    else
        std::copy(in, in + count, out);
    return audiokit::kOK;
}
} // namespace

AudioMixer::AudioMixer(std::string name, AudioMixerConstant constant) : m_Name(std::move(name)), m_Constant(std::move(constant))
{
}

// Mixers listed as playing into this one are routed away first, while its runtime still exists.
// The manager is asked for directly rather than through MixerActiveManager, so their pointers are
// cleared even while audio is disabled.
AudioMixer::~AudioMixer()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ForgetMixerOutput(*this);
    ReleaseMixerRuntime();
}

// Only records the target; the kit routing changes with the next ConnectMixerOutput or
// ReconnectMixer.
void AudioMixer::SetOutput(AudioMixer* mixer, const uint32_t group[4])
{
    m_OutputMixer = mixer;
    std::memcpy(m_OutputGroup, group, sizeof(m_OutputGroup));
}

// The enable flag is also handed to the runtime when it is created; later changes reach it through
// the threshold UpdateMixer passes.
void AudioMixer::SetSuspendThreshold(float decibels, bool enabled)
{
    m_SuspendThreshold = decibels;
    m_SuspendEnabled = enabled;
}

AudioMixer::RecordingSink& AudioMixer::AddSink(const uint32_t group[4], size_t capacity, bool mute)
{
    m_Sinks.push_back(std::make_unique<RecordingSink>());
    RecordingSink& sink = *m_Sinks.back();
    // Allocated in full here, so the process call inside the mix never has to grow it. One second
    // of stereo at 48000 needs a capacity of 96000.
    sink.buffer.assign(capacity, 0.0f);
    sink.mute = mute;
    std::memcpy(sink.group, group, sizeof(sink.group));
    if (m_Runtime != nullptr)
        CreateSinks();
    return sink;
}

bool AudioMixer::EnsureMixerRuntime()
{
    AudioManager* manager = MixerActiveManager();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    m_Runtime = AudioMixerRuntime::Create(m_Constant, *manager->GetFMODSystem(), m_StartSnapshot, m_SuspendEnabled);
    if (m_Runtime == nullptr)
        return false;
    // The mixer joins the list only once it has a runtime, since UpdateMixer logs an error without
    // one. ApplyMuteSolo below also makes the connection to the output, and reconnects listed
    // mixers that already named this one as their output.
    manager->AddMixer(*this);
    CreateSinks();
    ApplyMuteSolo();
    ApplyBypass();
    return true;
}

void AudioMixer::UpdateMixer(float step)
{
    if (MixerActiveManager() == nullptr)
        return;
    if (m_Runtime == nullptr)
    {
        KORVA_ERROR("Mixer is not initialized");
        return;
    }
    // Converts decibels to a power ratio: -80 dB gives 10^-8. With suspension off the threshold is
    // 0.
    m_Runtime->Evaluate(step, m_SuspendEnabled ? std::pow(10.0f, m_SuspendThreshold / 10.0f) : 0.0f);
}

audiokit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const uint32_t identifier[4])
{
    if (MixerActiveManager() == nullptr)
        return nullptr;
    if (m_Runtime == nullptr)
    {
        KORVA_ERROR("Mixer is not initialized");
        return nullptr;
    }
    return m_Runtime->GetGroupChannelGroup(identifier);
}

void AudioMixer::ConnectMixerOutput()
{
    AudioManager* manager = MixerActiveManager();
    if (manager == nullptr || m_Runtime == nullptr)
        return;
    // An output mixer that has no runtime yet gives a null output with a group still set, which
    // ConnectOutput can tell apart from having no output mixer, where both are null.
    const AudioMixerRuntime* output = m_OutputMixer != nullptr ? m_OutputMixer->GetRuntime() : nullptr;
    m_Runtime->ConnectOutput(output, m_OutputMixer != nullptr ? m_OutputGroup : nullptr, m_Name.c_str(),
                             manager->GetChannelGroup_FX_UseVolume());
}

void AudioMixer::ReconnectMixer()
{
    ConnectMixerOutput();
    if (AudioManager* manager = MixerActiveManager())
        manager->RerouteMixerUsers(this);
}

void AudioMixer::ApplyMuteSolo()
{
    AudioManager* manager = MixerActiveManager();
    if (manager == nullptr || m_Runtime == nullptr)
        return;
    // The runtime's mute state is updated before the reconnects, because the channel group that
    // plays a mixer group depends on it.
    m_Runtime->ApplyMuteSolo();
    if (m_OutputMixer != nullptr)
        m_OutputMixer->ConnectMixerOutput();
    ConnectMixerOutput();
    manager->RerouteMixerUsers(this);
}

void AudioMixer::ApplyBypass()
{
    if (MixerActiveManager() != nullptr && m_Runtime != nullptr)
        m_Runtime->UpdateEffectBypass();
}

void AudioMixer::ResumeMixerChain()
{
    if (MixerActiveManager() == nullptr)
        return;
    // Outputs are set by hand and may form a cycle: a chain is at most as long as the mixers it can hold.
    std::vector<AudioMixer*> seen;
    // For outputs A to B to A, the walk resumes A and B and stops when A comes up again. Mixers
    // without a runtime are passed over, but the chain goes on beyond them.
    for (AudioMixer* mixer = this; mixer != nullptr && std::find(seen.begin(), seen.end(), mixer) == seen.end();
         mixer = mixer->m_OutputMixer)
    {
        seen.push_back(mixer);
        if (mixer->m_Runtime != nullptr)
            mixer->m_Runtime->SetSuspended(false);
    }
}

void AudioMixer::CreateSinks()
{
    AudioManager* manager = MixerActiveManager();
    if (manager == nullptr || m_Runtime == nullptr)
        return;
    for (size_t i = 0; i < m_Sinks.size();)
    {
        if (!m_Sinks[i]->dead)
        {
            ++i;
            continue;
        }
        if (m_Sinks[i]->dsp != nullptr)
            AUDIO_KIT_CALL(m_Sinks[i]->dsp->Release());
        // The last sink fills the gap and i stays put, so the moved sink is checked too. With A
        // dead, B live and C dead, C moves into slot 0, is found dead as well, and B is left. The
        // order of sinks is not kept.
        m_Sinks[i] = std::move(m_Sinks.back());
        m_Sinks.pop_back();
    }
    for (const std::unique_ptr<RecordingSink>& sink : m_Sinks)
    {
        // Makes repeated calls harmless for sinks that already have a unit. A sink whose group was
        // not found keeps a null unit, so the next call tries it again.
        if (sink->dsp != nullptr)
            continue;
        const int32_t index = m_Runtime->FindGroupByIdentifier(sink->group);
        audiokit::ChannelGroup* group = index >= 0 ? m_Runtime->GetChannelGroup(index) : nullptr;
        if (group == nullptr)
        {
            KORVA_ERROR("AudioMixer: a recording sink names a group that mixer %s does not have.", m_Name.c_str());
            continue;
        }
        audiokit::DSPDescription description;
        std::snprintf(description.name, sizeof(description.name), "Mixer");
        description.process = &MixerSinkProcess;
        // The unit keeps this raw pointer. It survives growth and reordering of m_Sinks because
        // the vector holds pointers to the sinks, not the sinks themselves.
        description.userData = sink.get();
        if (AUDIO_KIT_CALL(manager->GetFMODSystem()->CreateDSP(&description, &sink->dsp)))
            AUDIO_KIT_CALL(group->AddDSP(sink->dsp, nullptr));
    }
}

// Units are released before the sinks are destroyed, since each unit points at its sink.
// References handed out by AddSink end here.
void AudioMixer::ReleaseSinks()
{
    for (const std::unique_ptr<RecordingSink>& sink : m_Sinks)
        if (sink->dsp != nullptr)
            AUDIO_KIT_CALL(sink->dsp->Release());
    m_Sinks.clear();
}

// The sinks' units hang on the runtime's channel groups, so they go before the runtime does.
void AudioMixer::ReleaseMixerRuntime()
{
    ReleaseSinks();
    m_Runtime.reset();
    m_ManagerNode.RemoveFromList();
}
