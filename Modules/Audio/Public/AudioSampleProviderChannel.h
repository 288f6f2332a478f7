// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The playback channel of a sample provider: a kit unit named "AudioSampleProviderChannel" played on a free kit
// channel, whose read callback drains the provider into the mix (with the provider's fades). Its sound channel plays
// at once, or is handed to an audio source (AudioSource::AttachExternalChannel), which then controls it. Created and
// destroyed on the main thread by the producer; the read callback runs in the mix.
#pragma once

#include <cstdint>

#include "Modules/Audio/Public/sound/SoundChannel.h"

namespace audiokit
{
class DSP;
}
class AudioSampleProvider;

class AudioSampleProviderChannel
{
public:
    /// A channel playing provider `providerId`; null (with the failed kit call logged) without audio, for an unknown
    /// id or when the kit cannot play it.
    static AudioSampleProviderChannel* Create(uint32_t providerId);
    /// Stops the sound channel, releases the unit and the provider reference.
    ~AudioSampleProviderChannel();
    AudioSampleProviderChannel(const AudioSampleProviderChannel&) = delete;
    AudioSampleProviderChannel& operator=(const AudioSampleProviderChannel&) = delete;

    const SoundChannel& GetSoundChannel() const { return m_SoundChannel; }
    audiokit::DSP* GetDSP() const { return m_Dsp; }
    /// The kit is closing: drops the sound channel and forgets the unit the kit frees.
    void Detach();

private:
    AudioSampleProviderChannel() = default;
    bool Start();

    audiokit::DSP* m_Dsp = nullptr;
    SoundChannel m_SoundChannel;
    AudioSampleProvider* m_SampleProvider = nullptr; // one reference
};

/// The kit is about to close: every playback channel lets go of its sound channel (a restart does not recreate them).
void DetachAllProviderChannels();
