// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the bytes of an audio clip's payload as the audio kit reads them. The first byte picks the
// path: the WAV reader alone, the Ogg Vorbis reader alone, or a kit system (manual output) that opens the rest
// from memory, plays it looping at an odd pitch with its loop points taken from the input, and mixes a few
// blocks, so that every decoded sound also runs through the mixer.
#include <cstdint>
#include <vector>

#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitSound.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Platform/AudioKit/SoundDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t path = data[0] % 3;
    ++data;
    --size;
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
