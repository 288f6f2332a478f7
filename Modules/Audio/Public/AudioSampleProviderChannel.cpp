// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"

namespace
{
// Raw pointers to the live channels, entered by Create and removed by the destructor, so
// DetachAllProviderChannels can reach them. There is no lock: it belongs to the main thread.
std::set<AudioSampleProviderChannel*>& ProviderChannels()
{
    static std::set<AudioSampleProviderChannel*> s_Channels;
    return s_Channels;
}

// Reads the provider into the mix: as it is when its width is the block's, else through a scratch block whose
// channels are spread over the block's (a mono provider feeds every side).
audiokit::Result ProviderChannelRead(audiokit::DSP* dsp, const float* /*in*/, float* out, unsigned frames, int inChannels,
                                     int /*outChannels*/)
{
    void* userData = nullptr;
    if (!AUDIO_KIT_CALL(dsp->GetUserData(&userData)) || userData == nullptr)
        return audiokit::kErrInitialization;
    AudioSampleProvider* provider = static_cast<AudioSampleProvider*>(userData);
    const int width = provider->GetChannelCount();
    if (width == inChannels)
    {
        // The returned frame count can be ignored: Start attached the provider, so whatever the
        // ring cannot supply is filled with silence.
        provider->ReadForOutput(out, frames);
        return audiokit::kOK;
    }
    // The scratch block is kept per thread, so its memory is reused from one mix block to the
    // next.
    static thread_local std::vector<float> s_Scratch;
    s_Scratch.assign(static_cast<size_t>(frames) * width, 0.0f);
    provider->ReadForOutput(s_Scratch.data(), frames);
    // Source channels repeat across a wider block and surplus ones are left out: stereo into six
    // gives 0 1 0 1 0 1, while six into stereo keeps only channels 0 and 1.
    for (unsigned f = 0; f < frames; ++f)
        for (int c = 0; c < inChannels; ++c)
            out[f * inChannels + c] = s_Scratch[f * width + (width == 1 ? 0 : c % width)];
    return audiokit::kOK;
}
} // namespace

AudioSampleProviderChannel* AudioSampleProviderChannel::Create(uint32_t providerId)
{
    AudioSampleProviderChannel* channel = new AudioSampleProviderChannel();
    // An unknown id leaves the provider null, which Start rejects. The channel enters the set
    // before Start, so deleting it on failure undoes every step through the destructor.
    AcquireAudioSampleProvider(providerId, channel->m_SampleProvider);
    ProviderChannels().insert(channel);
    if (!channel->Start())
    {
        delete channel;
        return nullptr;
    }
    return channel;
}

bool AudioSampleProviderChannel::Start()
{
    AudioManager* manager = GetAudioManagerPtr();
    audiokit::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (m_SampleProvider == nullptr || system == nullptr)
        return false;
    // Attaching must come before the unit plays, because the mixer may call the read callback from
    // then on.
    m_SampleProvider->SetAttached();
    audiokit::DSPDescription dspDesc;
    std::strncpy(dspDesc.name, "AudioSampleProviderChannel", sizeof(dspDesc.name) - 1);
    dspDesc.process = &ProviderChannelRead;
    // The provider is what the read callback needs; the channel keeps the reference that keeps it alive.
    dspDesc.userData = m_SampleProvider;
    audiokit::DSP* customDsp = nullptr;
    if (!AUDIO_KIT_CALL(system->CreateDSP(&dspDesc, &customDsp)) || customDsp == nullptr)
        return false;
    m_Dsp = customDsp;
    audiokit::Channel* customChannel = nullptr;
    // The channel starts paused, so its mode and frequency are in place before anything is heard;
    // the pause is lifted at the end.
    if (!AUDIO_KIT_CALL(system->PlayDSP(audiokit::kChannelFree, customDsp, true, &customChannel)) || customChannel == nullptr)
    {
        AUDIO_KIT_CALL(m_Dsp->Release());
        // Cleared because Create deletes the channel after a failed start, and the destructor
        // would release the unit a second time.
        m_Dsp = nullptr;
        return false;
    }
    m_SoundChannel = SoundChannel::Create(SoundHandle(), true);
    m_SoundChannel->SetKitChannel(customChannel);
    const audiokit::Mode mode = audiokit::kModeLoopNormal | audiokit::kMode3D | audiokit::kModeSoftware;
    AUDIO_KIT_CALL(customChannel->SetMode(mode));
    AUDIO_KIT_CALL(customChannel->SetFrequency(static_cast<float>(m_SampleProvider->GetSampleRate())));
    m_SoundChannel->m_ChannelPaused = false;
    m_SoundChannel->UpdatePauseState();
    return true;
}

// The order matters: the sound stops first, then the unit goes, and the provider last, since the
// unit's user data points to it without a reference of its own. After Detach the first two steps
// find nothing to do and only the provider is released.
AudioSampleProviderChannel::~AudioSampleProviderChannel()
{
    if (SoundChannelInstance* instance = m_SoundChannel.Get())
        instance->Stop();
    m_SoundChannel = SoundChannel();
    if (m_Dsp != nullptr)
        AUDIO_KIT_CALL(m_Dsp->Release());
    ProviderChannels().erase(this);
    if (m_SampleProvider != nullptr)
        m_SampleProvider->Release();
}

void AudioSampleProviderChannel::Detach()
{
    m_SoundChannel = SoundChannel();
    // The kit frees its units when it closes: the channel must not release this one again later.
    m_Dsp = nullptr;
}

void DetachAllProviderChannels()
{
    // Detach leaves the set unchanged, so the loop stays valid; the channels remain listed until
    // their owners delete them.
    for (AudioSampleProviderChannel* channel : ProviderChannels())
        channel->Detach();
}
