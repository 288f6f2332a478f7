// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A ring buffer of interleaved float samples that one producer thread fills (a video player's audio track) and
// the mixer drains, with short fades at every start, underrun and flush so that nothing clicks. Providers are
// known by a 32-bit id (never 0) in a process-wide registry, which holds each provider's first reference.
// Threads: PushSampleFrames and MarkBufferedFramesForDiscard on the one producer thread, ReadForOutput on the one
// consumer (mixer) thread, the registry from any thread; the rest on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class AudioSampleProvider
{
public:
    /// Fade length in sample frames.
    static constexpr int kFadeFrames = 64;

    /// Takes and drops a reference; the last release frees the provider.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    uint32_t GetId() const { return m_Id; }
    uint16_t GetChannelCount() const { return m_ChannelCount; }
    uint32_t GetSampleRate() const { return m_SampleRateHz; }
    /// Ring capacity in samples: one second of audio.
    size_t GetCapacity() const { return m_Buffer.size(); }
    /// Sample frames written and not yet read.
    uint32_t GetBufferedFrames() const;

    /// Producer: stores the frames that fit and returns how many; the excess is dropped with the warning
    /// "AudioSampleProvider buffer overflow. %u sample frames discarded." (and the overflow handler, when set).
    /// Null samples or a zero count store nothing.
    uint32_t PushSampleFrames(const float* samples, uint32_t frameCount);
    /// Producer: the frames now buffered are to be dropped by the consumer (faded out first when sounding).
    void MarkBufferedFramesForDiscard();
    void SetReadEnabled(bool enabled) { m_ReadEnabled.store(enabled, std::memory_order_relaxed); }
    /// Main thread, before a consumer reads: from now on an empty ring reads as silence.
    void SetAttached();
    /// Consumer: fills `frameCount` frames of `out` (channel count wide) and returns the frames covered.
    uint32_t ReadForOutput(float* out, uint32_t frameCount);

    /// Called with the provider and the dropped frames on an overflow, on the producer thread, before the warning;
    /// null: none. The plug-in point of the managed link (AudioSampleProviderScripting.h).
    using OverflowHandler = void (*)(AudioSampleProvider& provider, uint32_t droppedFrames);
    static void SetOverflowHandler(OverflowHandler handler);

private:
    friend uint32_t CreateAudioSampleProvider(uint16_t channelCount, uint32_t sampleRate);
    AudioSampleProvider(uint32_t id, uint16_t channelCount, uint32_t sampleRate);
    ~AudioSampleProvider() = default;

    size_t WriteRing(const float* samples, size_t count);
    size_t ReadRing(float* out, size_t count);
    size_t SkipRing(size_t count);
    /// Multiplies `count` frames by the rising (or falling) half cosine stretched over them.
    void Fade(float* frames, uint32_t count, bool rising);

    std::atomic<int32_t> m_RefCount{1};
    const uint32_t m_Id;
    const uint16_t m_ChannelCount;
    const uint32_t m_SampleRateHz;
    std::atomic<int32_t> m_DiscardFrames{0};
    std::atomic<uint64_t> m_ReadPosition{0};
    std::atomic<uint64_t> m_WritePosition{0};
    std::vector<float> m_Buffer;
    std::atomic<bool> m_Attached{false};
    bool m_FaderSilent = true; // consumer side
    std::atomic<bool> m_ReadEnabled{true};
};

/// Creates a provider with one second of ring space, registers it and returns its id (previous id + 1, wrapping
/// from 0xFFFFFFFF to 1); 0 for a zero channel count or rate. Any thread.
uint32_t CreateAudioSampleProvider(uint16_t channelCount, uint32_t sampleRate);
/// Finds the provider of `id`; the slot releases what it held and takes a reference to the found one. False (the
/// slot unchanged) for an unknown id. Any thread.
bool AcquireAudioSampleProvider(uint32_t id, AudioSampleProvider*& slot);
/// Takes the provider of `id` out of the registry and drops the registry's reference (holders keep theirs);
/// false for an unknown id. Any thread.
bool RemoveAudioSampleProvider(uint32_t id);
/// The id the next provider gets is `id` + 1 (tests of the wrap). Main thread, no provider being created.
void SetLastAudioSampleProviderId(uint32_t id);
