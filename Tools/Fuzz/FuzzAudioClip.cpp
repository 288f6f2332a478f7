// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Fuzz harness: the bytes of an audio clip's payload as the audio kit reads them. The first byte picks the
// path: the WAV reader alone, the Ogg Vorbis reader alone, or a kit system (manual output) that opens the rest
// from memory, plays it looping at an odd pitch with its loop points taken from the input, and mixes a few
// blocks through a reverb whose settings come from the input, so that every decoded sound also runs through the
// mixer. A fourth path drives a sample provider's ring
// (in memory) with pushes, reads for the mix, flushes and read switches taken from the input. A fifth opens the rest
// as a download that has partly arrived, through the clip streams' file hooks, as a sample or as a WAV or Ogg Vorbis
// stream; a sixth plays it as the data of a user-created stream whose format comes from the input.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClipStream.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"

#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitReverb.h"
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
// The input as a download: ready, with the share of its bytes that has arrived set by its first byte.
class FuzzClipStream : public IWWWStream
{
public:
    FuzzClipStream(const uint8_t* data, size_t size, size_t arrived) : m_Data(data), m_Size(size), m_Arrived(arrived) {}
    void Retain() override { ++m_References; }
    void Release() override { --m_References; }
    bool IsReady() const override { return true; }
    bool IsDone() const override { return m_Arrived == m_Size; }
    std::mutex& GetLock() override { return m_Lock; }
    const uint8_t* GetData() const override { return m_Data; }
    size_t GetArrivedSize() const override { return m_Arrived; }
    size_t GetTotalSize() const override { return m_Size; }
    int m_References = 1;

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Arrived;
    std::mutex m_Lock;
};

// The data of a user-created sound: handed out in order, then zeros.
struct FuzzUserData
{
    const uint8_t* data;
    size_t size;
    size_t next;
};
FuzzUserData s_FuzzUserData;

audiokit::Result FuzzUserRead(audiokit::Sound*, void* buffer, unsigned length)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (unsigned i = 0; i < length; ++i)
        out[i] = s_FuzzUserData.next < s_FuzzUserData.size ? s_FuzzUserData.data[s_FuzzUserData.next++] : 0;
    return audiokit::kOK;
}

audiokit::Result FuzzUserSeek(audiokit::Sound*, int, unsigned position, audiokit::TimeUnit)
{
    s_FuzzUserData.next = position;
    return audiokit::kOK;
}

// Plays the sound looping, mixes a few blocks, and mixes one more after a seek back to the start.
void FuzzPlaySound(audiokit::System& system, audiokit::Sound* sound)
{
    audiokit::Channel* channel = nullptr;
    if (sound != nullptr && system.PlaySound(audiokit::kChannelFree, sound, false, &channel) == audiokit::kOK)
    {
        std::vector<float> out(2 * 256);
        for (int block = 0; block < 4; ++block)
            system.Mix(out.data(), 256);
        channel->SetPosition(0, audiokit::kTimeUnitPCM);
        system.Mix(out.data(), 256);
    }
}

// Opens the input through the download hooks (path 4) or as a user-created stream (path 5) and mixes a few blocks.
void FuzzFedSound(audiokit::System& system, bool download, const uint8_t* data, size_t size)
{
    audiokit::CreateSoundInfo info;
    info.size = sizeof(info);
    audiokit::Sound* sound = nullptr;
    if (download)
    {
        // The first byte's low bits pick a sample read whole, or a stream of WAV or of Ogg Vorbis read (and
        // decoded page by page) as it plays; its value the share of the bytes that has arrived.
        FuzzClipStream stream(data + 1, size - 1, (size - 1) * data[0] / 255);
        const std::string name = RegisterAudioClipStream(stream);
        info.fileOpen = &AudioClipStreamOpen;
        info.fileClose = &AudioClipStreamClose;
        info.fileRead = &AudioClipStreamRead;
        info.fileSeek = &AudioClipStreamSeek;
        const int kind = data[0] % 3;
        info.suggestedSoundType = kind == 2 ? audiokit::kSoundTypeOggVorbis : audiokit::kSoundTypeWav;
        info.decodeBufferSize = 2048;
        system.CreateSound(name.c_str(),
                           audiokit::kModeLoopNormal | (kind == 0 ? audiokit::kModeCreateSample : audiokit::kModeCreateStream),
                           &info, &sound);
        FuzzPlaySound(system, sound);
        // A stream holds its file open until it is freed.
        if (sound != nullptr)
            sound->Release();
        UnregisterAudioClipStream(stream);
        if (stream.m_References != 1)
            __builtin_trap(); // a reference the hooks kept
        return;
    }
    else
    {
        if (size < 4)
            return;
        // Format byte, channel byte and rate byte, then a length in frames (capped so a run stays short).
        info.format = static_cast<audiokit::SoundFormat>(data[0] % 7);
        info.channelCount = data[1] % 10;
        info.defaultFrequency = 500 + data[2] * 400;
        info.length = static_cast<unsigned>(std::min<size_t>(size * 4, 1u << 20));
        info.decodeBufferSize = data[3] * 16u;
        info.pcmReadCallback = &FuzzUserRead;
        info.pcmSetPositionCallback = &FuzzUserSeek;
        s_FuzzUserData = {data + 4, size - 4, 0};
        system.CreateSound("fuzz", audiokit::kModeOpenUser | audiokit::kModeCreateStream | audiokit::kModeLoopNormal, &info,
                           &sound);
    }
    FuzzPlaySound(system, sound);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t path = data[0] % 6;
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
    if (path >= 4 && system->Init(2, 0, nullptr) == audiokit::kOK)
        FuzzFedSound(*system, path == 4, data, size);
    else if (path == 2 && system->Init(2, 0, nullptr) == audiokit::kOK)
    {
        // A reverb heard at the listener whose character comes from the input, so that the mix runs it too.
        audiokit::Reverb* reverb = nullptr;
        if (system->CreateReverb(&reverb) == audiokit::kOK)
        {
            audiokit::ReverbProperties properties;
            properties.room = -40 * data[0];
            properties.reflections = -40 * data[size - 1];
            properties.reverb = 0;
            properties.decayTime = static_cast<float>(data[0]) / 8.0f;
            properties.decayHFRatio = static_cast<float>(data[size - 1]) / 64.0f;
            properties.reflectionsDelay = static_cast<float>(data[size / 2]) / 500.0f;
            properties.reverbDelay = static_cast<float>(data[size - 1]) / 1000.0f;
            reverb->SetProperties(&properties);
            const audiokit::Vector origin;
            reverb->Set3DAttributes(&origin, 1.0f, 2.0f);
            reverb->SetActive(true);
        }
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
