// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioSampleProvider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
// The rising half cosine the fades read: table[i] = 0.5 - 0.5 cos(i pi / 64).
struct SampleProviderFadeTable
{
    float values[AudioSampleProvider::kFadeFrames];
    // The table is filled once, so the mixer computes no cosines per block. Entry 0 is exactly 0,
    // entry 32 is 0.5 and entry 63 about 0.9994, so a rising fade starts at true silence.
    SampleProviderFadeTable()
    {
        for (int i = 0; i < AudioSampleProvider::kFadeFrames; ++i)
            values[i] = static_cast<float>(0.5 - 0.5 * std::cos(i * 3.14159265358979323846 / AudioSampleProvider::kFadeFrames));
    }
};

const SampleProviderFadeTable& FadeTable()
{
    static const SampleProviderFadeTable s_Table;
    return s_Table;
}

struct SampleProviderRegistry
{
    ReadWriteSpinLock lock;
    std::map<uint32_t, AudioSampleProvider*> providers;
    // The counter is raised before use, so the first provider gets id 1 and 0 stays free to report
    // failure.
    uint32_t lastId = 0;

    // The registry's references end with the process.
    ~SampleProviderRegistry()
    {
        for (const auto& entry : providers)
            entry.second->Release();
    }
};

// Created once, also when two threads ask first (function-local statics are initialised exactly once).
SampleProviderRegistry& Registry()
{
    static SampleProviderRegistry s_Registry;
    return s_Registry;
}

// One handler serves all providers. It is atomic because the producer thread loads it while
// another thread may be setting it.
std::atomic<AudioSampleProvider::OverflowHandler> s_OverflowHandler{nullptr};

// Gain of frame i of an n-frame fade: the table stepped by 64 / n, interpolated between neighbours.
float SampleProviderFadeGain(uint32_t i, uint32_t n, bool rising)
{
    // With n = 64 the step is 1 and frame i reads entry i; with n = 32 the step is 2 and frame 5
    // reads entry 10. Callers pass at most 64 frames, so the step is never below 1, and n = 0
    // never gets here because the loop in Fade does not run.
    const float* table = FadeTable().values;
    const float step = static_cast<float>(AudioSampleProvider::kFadeFrames) / static_cast<float>(n);
    const float x = static_cast<float>(i) * step;
    const int at = static_cast<int>(std::floor(x));
    // The clamp to 63 keeps the last frames inside the table: at n = 32, frame 31 starts from
    // entry 62, and 62 + 2 would lie past the end.
    const int next = std::min(AudioSampleProvider::kFadeFrames - 1, static_cast<int>(std::floor(static_cast<float>(at) + step)));
    const float fraction = x - static_cast<float>(at);
    if (rising)
        return table[at] + fraction * (table[next] - table[at]);
    // A falling fade reads the same table mirrored: at n = 64, frame 0 takes entry 63 and frame 63
    // takes entry 0, so it ends at exact silence.
    const int last = AudioSampleProvider::kFadeFrames - 1;
    return table[last - at] + fraction * (table[last - next] - table[last - at]);
}
} // namespace

// Two channels at 48000 Hz give a ring of 96000 floats. The ring is never resized, because
// producer and consumer copy in and out of it without a lock. Its size is a whole number of
// frames, so positions that move by whole frames never split one at the wrap.
AudioSampleProvider::AudioSampleProvider(uint32_t id, uint16_t channelCount, uint32_t sampleRate)
    : m_Id(id), m_ChannelCount(channelCount), m_SampleRateHz(sampleRate),
      m_Buffer(static_cast<size_t>(channelCount) * sampleRate, 0.0f)
{
}

void AudioSampleProvider::Release()
{
    // Acquire-release ordering makes what other holders wrote before their release visible to the
    // thread that runs the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void AudioSampleProvider::SetOverflowHandler(OverflowHandler handler)
{
    s_OverflowHandler.store(handler, std::memory_order_release);
}

uint32_t AudioSampleProvider::GetBufferedFrames() const
{
    const uint64_t buffered = m_WritePosition.load(std::memory_order_acquire) - m_ReadPosition.load(std::memory_order_acquire);
    return static_cast<uint32_t>(buffered / m_ChannelCount);
}

// Both positions are running totals that are never reduced to the ring size; only the index is
// taken modulo the capacity. Equal positions therefore mean empty, and a difference of one
// capacity means full, with no slot kept free to tell them apart.
size_t AudioSampleProvider::WriteRing(const float* samples, size_t count)
{
    const size_t capacity = m_Buffer.size();
    size_t written = 0;
    while (written < count)
    {
        // Only this thread writes the write position; the read position comes from the consumer.
        const uint64_t w = m_WritePosition.load(std::memory_order_relaxed);
        const uint64_t r = m_ReadPosition.load(std::memory_order_acquire);
        // One pass copies up to the end of the storage or to the free space, whichever is smaller.
        // With capacity 8, w = 14 and r = 10, the index is 6, so 2 samples go in before the wrap
        // and 2 more in a second pass; then the ring is full and the loop stops.
        const size_t space = std::min<size_t>(capacity - w % capacity, capacity - static_cast<size_t>(w - r));
        const size_t n = std::min(space, count - written);
        if (n == 0)
            break;
        std::memcpy(&m_Buffer[w % capacity], samples + written, n * sizeof(float));
        // The position moves only after the copy, with release order, so a consumer that sees the
        // new position also sees the samples. Moving it first would expose old data.
        m_WritePosition.fetch_add(n, std::memory_order_release);
        written += n;
    }
    return written;
}

size_t AudioSampleProvider::ReadRing(float* out, size_t count)
{
    const size_t capacity = m_Buffer.size();
    size_t read = 0;
    while (read < count)
    {
        const uint64_t r = m_ReadPosition.load(std::memory_order_relaxed);
        const uint64_t w = m_WritePosition.load(std::memory_order_acquire);
        const size_t n = std::min({capacity - r % capacity, static_cast<size_t>(w - r), count - read});
        if (n == 0)
            break;
        std::memcpy(out + read, &m_Buffer[r % capacity], n * sizeof(float));
        // Advancing the read position hands these slots back to the producer, which may overwrite
        // them at once, so the copy out has to be finished.
        m_ReadPosition.fetch_add(n, std::memory_order_release);
        read += n;
    }
    return read;
}

size_t AudioSampleProvider::SkipRing(size_t count)
{
    const uint64_t r = m_ReadPosition.load(std::memory_order_relaxed);
    const uint64_t w = m_WritePosition.load(std::memory_order_acquire);
    const size_t n = std::min(static_cast<size_t>(w - r), count);
    m_ReadPosition.fetch_add(n, std::memory_order_release);
    return n;
}

uint32_t AudioSampleProvider::PushSampleFrames(const float* samples, uint32_t frameCount)
{
    if (samples == nullptr || m_ChannelCount == 0 || frameCount == 0)
        return 0;
    const size_t given = static_cast<size_t>(frameCount) * m_ChannelCount;
    const size_t written = WriteRing(samples, given);
    // A full ring keeps its older audio and loses the tail of the new block: with 100 frames free,
    // a push of 256 stores the first 100 and reports 156 dropped.
    if (written < given)
    {
        const uint32_t dropped = static_cast<uint32_t>((given - written) / m_ChannelCount);
        if (OverflowHandler handler = s_OverflowHandler.load(std::memory_order_acquire))
            handler(*this, dropped);
        KORVA_WARNING("AudioSampleProvider buffer overflow. %u sample frames discarded.", dropped);
    }
    return static_cast<uint32_t>(written / m_ChannelCount);
}

void AudioSampleProvider::MarkBufferedFramesForDiscard()
{
    int32_t expected = m_DiscardFrames.load(std::memory_order_relaxed);
    // The count replaces the pending one instead of adding to it, since frames marked earlier and
    // still in the ring are counted again by GetBufferedFrames. When the consumer changes the
    // count in between, the exchange fails and the buffered frames are measured afresh.
    while (!m_DiscardFrames.compare_exchange_weak(expected, static_cast<int32_t>(GetBufferedFrames()), std::memory_order_acq_rel))
    {
    }
}

void AudioSampleProvider::SetAttached()
{
    // The fader flag is a plain bool owned by the consumer, so only the first attach touches it; a
    // repeated call leaves a running fade state alone.
    if (!m_Attached.load(std::memory_order_relaxed))
        m_FaderSilent = true;
    m_Attached.store(true, std::memory_order_release);
}

void AudioSampleProvider::Fade(float* frames, uint32_t count, bool rising)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const float gain = SampleProviderFadeGain(i, count, rising);
        for (uint16_t c = 0; c < m_ChannelCount; ++c)
            frames[static_cast<size_t>(i) * m_ChannelCount + c] *= gain;
    }
    // A fade-in leaves the fader sounding, a fade-out (also one over no frames) silent.
    m_FaderSilent = !rising;
}

uint32_t AudioSampleProvider::ReadForOutput(float* out, uint32_t frameCount)
{
    const uint32_t channels = m_ChannelCount;
    if (channels == 0 || frameCount == 0 || out == nullptr)
        return 0;
    const bool attached = m_Attached.load(std::memory_order_acquire);
    // An empty ring ends the call early. The read that emptied it has already faded its tail out,
    // so plain silence can follow without a jump.
    if (m_WritePosition.load(std::memory_order_acquire) == m_ReadPosition.load(std::memory_order_acquire))
    {
        if (!attached)
            return 0;
        std::fill(out, out + static_cast<size_t>(frameCount) * channels, 0.0f);
        return frameCount;
    }

    // The working window, in frames of the block: [windowStart, windowEnd).
    uint32_t windowStart = 0;
    uint32_t windowEnd = frameCount;
    const bool readEnabled = m_ReadEnabled.load(std::memory_order_relaxed);
    const int32_t discard = m_DiscardFrames.load(std::memory_order_acquire);
    if (discard > 0)
    {
        uint32_t fadedFrames = 0;
        if (!m_FaderSilent)
        {
            // Sounding audio is faded out over the first of the marked frames instead of being
            // cut. With 1000 frames marked and a block of 512, 64 are faded, 936 are skipped, and
            // the other 448 frames of the block come from the audio behind the mark, with a new
            // fade-in.
            const uint32_t want = std::min<uint32_t>({kFadeFrames, static_cast<uint32_t>(discard), frameCount});
            fadedFrames = static_cast<uint32_t>(ReadRing(out, static_cast<size_t>(want) * channels) / channels);
            Fade(out, fadedFrames, false);
            windowStart = fadedFrames;
        }
        const size_t skipped = SkipRing(static_cast<size_t>(static_cast<uint32_t>(discard) - fadedFrames) * channels) / channels;
        // Only what really left the ring is subtracted, so a mark that arrives during this call is
        // not simply cleared.
        m_DiscardFrames.fetch_sub(static_cast<int32_t>(fadedFrames + skipped), std::memory_order_acq_rel);
    }
    else if (readEnabled && m_FaderSilent)
    {
        const uint32_t silence = std::min<uint32_t>(kFadeFrames, frameCount);
        std::fill(out, out + static_cast<size_t>(silence) * channels, 0.0f);
        windowStart = silence;
    }

    float* window = out + static_cast<size_t>(windowStart) * channels;
    const uint32_t windowFrames = windowEnd - windowStart;
    uint32_t framesRead = 0;
    // Starting as true sends a provider with reading disabled through the closing branch below:
    // nothing is taken from the ring, and the fader ends up silent.
    bool starved = true;
    if (readEnabled)
    {
        framesRead = static_cast<uint32_t>(ReadRing(window, static_cast<size_t>(windowFrames) * channels) / channels);
        // A ring emptied exactly at the end of the block counts as starved too. The next block may
        // find nothing, and by then these frames are already in the mix, so the fade-out has to
        // happen now.
        starved = m_WritePosition.load(std::memory_order_acquire) == m_ReadPosition.load(std::memory_order_relaxed);
    }
    if (framesRead > 0 && m_FaderSilent)
        Fade(window, std::min<uint32_t>(kFadeFrames, framesRead), true);
    if (framesRead < windowFrames || starved)
    {
        // The fade covers the last frames actually read. If only 40 were read after silence, the
        // fade-in and the fade-out both run over the same 40 frames and their gains multiply.
        const uint32_t fade = std::min<uint32_t>(kFadeFrames, framesRead);
        Fade(window + static_cast<size_t>(framesRead - fade) * channels, fade, false);
        if (framesRead < windowFrames)
        {
            if (attached)
                std::fill(window + static_cast<size_t>(framesRead) * channels, out + static_cast<size_t>(windowEnd) * channels,
                          0.0f);
            else
                windowEnd = windowStart + framesRead;
        }
    }
    return windowEnd;
}

uint32_t CreateAudioSampleProvider(uint16_t channelCount, uint32_t sampleRate)
{
    if (channelCount == 0 || sampleRate == 0)
        return 0;
    SampleProviderRegistry& registry = Registry();
    registry.lock.WriteLock();
    registry.lastId = registry.lastId == 0xFFFFFFFFu ? 1u : registry.lastId + 1;
    const uint32_t id = registry.lastId;
    AudioSampleProvider* provider = new AudioSampleProvider(id, channelCount, sampleRate);
    // An id reused after the counter wrapped replaces the old entry, whose registry reference goes with it.
    AudioSampleProvider*& entry = registry.providers[id];
    AudioSampleProvider* previous = entry;
    entry = provider;
    registry.lock.WriteUnlock();
    // The release comes after the unlock, so a destructor that frees a whole ring does not run
    // while other threads wait for the registry.
    if (previous != nullptr)
        previous->Release();
    return id;
}

bool AcquireAudioSampleProvider(uint32_t id, AudioSampleProvider*& slot)
{
    SampleProviderRegistry& registry = Registry();
    registry.lock.ReadLock();
    const auto found = registry.providers.find(id);
    AudioSampleProvider* provider = found != registry.providers.end() ? found->second : nullptr;
    if (provider != nullptr)
        provider->Retain();
    registry.lock.ReadUnlock();
    if (provider == nullptr)
        return false;
    // The slot must hold null or an owned reference on entry. As the new reference is already
    // taken, finding the provider the slot already holds cannot free it here.
    if (slot != nullptr)
        slot->Release();
    slot = provider;
    return true;
}

bool RemoveAudioSampleProvider(uint32_t id)
{
    SampleProviderRegistry& registry = Registry();
    registry.lock.WriteLock();
    const auto found = registry.providers.find(id);
    AudioSampleProvider* provider = found != registry.providers.end() ? found->second : nullptr;
    if (provider != nullptr)
        registry.providers.erase(found);
    registry.lock.WriteUnlock();
    if (provider == nullptr)
        return false;
    provider->Release();
    return true;
}

void SetLastAudioSampleProviderId(uint32_t id)
{
    SampleProviderRegistry& registry = Registry();
    registry.lock.WriteLock();
    registry.lastId = id;
    registry.lock.WriteUnlock();
}
