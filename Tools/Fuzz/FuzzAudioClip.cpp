// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the bytes of an audio clip's payload as the audio kit reads them. The first byte picks the
// path: the WAV reader alone, the Ogg Vorbis reader alone, or a kit system (manual output) that opens the rest
// from memory, plays it looping at an odd pitch with its loop points taken from the input, and mixes a few
// blocks, so that every decoded sound also runs through the mixer. A fourth path drives a sample provider's ring
// (in memory) with pushes, reads for the mix, flushes and read switches taken from the input.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Modules/Audio/Public/AudioSampleProvider.h"

#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitSound.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Platform/AudioKit/SoundDecoding.h"

namespace
{
// Two bytes of format (1 to 8 channels, 8 to 2055 Hz: a ring of at most about 16000 samples), then one operation
// per byte pair: push, read, flush, read switch or attach, with a count from the second byte.
void FuzzSampleProviderRing(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const uint16_t channels = static_cast<uint16_t>(1 + data[0] % 8);
    const uint32_t rate = 8 + data[1] * 8u;
    const uint32_t id = CreateAudioSampleProvider(channels, rate);
    AudioSampleProvider* provider = nullptr;
    if (!AcquireAudioSampleProvider(id, provider))
        return;
    std::vector<float> samples(static_cast<size_t>(channels) * 4096);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i % 7) - 3.0f;
    std::vector<float> block(samples.size());
    for (size_t at = 2; at + 1 < size; at += 2)
    {
        const uint32_t frames = static_cast<uint32_t>(data[at + 1]) * 16u;
        switch (data[at] % 5)
        {
        case 0:
            provider->PushSampleFrames(samples.data(), frames);
            break;
        case 1:
            provider->ReadForOutput(block.data(), std::min<uint32_t>(frames, 4096));
            break;
        case 2:
            provider->MarkBufferedFramesForDiscard();
            break;
        case 3:
            provider->SetReadEnabled((data[at + 1] & 1) != 0);
            break;
        default:
            provider->SetAttached();
            break;
        }
    }
    provider->Release();
    RemoveAudioSampleProvider(id);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t path = data[0] % 4;
    ++data;
    --size;
    if (path == 3)
    {
        FuzzSampleProviderRing(data, size);
        return 0;
    }
    audiokit::DecodedAudio audio;
    if (path == 0)
    {
        audiokit::DecodeWav(data, size, audio, nullptr);
        return 0;
    }
    if (path == 1)
    {
        audiokit::DecodeOggVorbis(data, size, audio, nullptr);
        return 0;
    }
    if (size == 0)
        return 0;

    audiokit::System* system = nullptr;
    if (audiokit::CreateSystem(&system) != audiokit::kOK)
        return 0;
    system->SetOutput(audiokit::kOutputManual);
    system->SetSoftwareFormat(8000, audiokit::kFormatPCMFloat, 0, 8, 1);
    if (system->Init(2, 0, nullptr) == audiokit::kOK)
    {
        audiokit::CreateSoundInfo info;
        info.size = sizeof(info);
        info.length = static_cast<unsigned>(size);
        audiokit::Sound* sound = nullptr;
        if (system->CreateSound(reinterpret_cast<const char*>(data),
                                audiokit::kModeOpenMemory | audiokit::kModeLoopNormal | audiokit::kMode3D, &info,
                                &sound) == audiokit::kOK)
        {
            const unsigned start = size > 2 ? data[size - 2] : 0;
            const unsigned end = data[size - 1];
            sound->SetLoopPoints(start, audiokit::kTimeUnitPCM, end, audiokit::kTimeUnitPCM);
            audiokit::Channel* channel = nullptr;
            if (system->PlaySound(audiokit::kChannelFree, sound, false, &channel) == audiokit::kOK)
            {
                channel->SetFrequency(-1.5f * 8000.0f + static_cast<float>(data[0]) * 97.0f);
                std::vector<float> out(2 * 256);
                for (int block = 0; block < 4; ++block)
                    system->Mix(out.data(), 256);
            }
            system->Update();
        }
    }
    system->Release();
    return 0;
}
