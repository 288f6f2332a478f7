// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Video/VideoAudioOutput.h"

#include "Platform/iOS/Media/MediaPlayer.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
// Routes decoded audio from the platform player into the engine. PrepareAudioTrackOutput gives a
// track slot a provider and, where needed, a sound output; the tap callbacks then run per track as
// init, prepare, process and finalize, sharing one AudioTapStorage. Processing interleaves the
// platform's separate channel buffers and queues them into the provider. This pointer to the
// engine's audio services is atomic so it can be read and replaced from different threads; it is
// not owned, and null means that no track can be prepared.
std::atomic<VideoAudioServices*> s_Services{nullptr};
}

void SetVideoAudioServices(VideoAudioServices* services)
{
    s_Services.store(services);
}

VideoAudioServices* GetVideoAudioServices()
{
    return s_Services.load();
}

bool VideoPlaybackAudioTracks::HasAudioOutputTarget(uint16_t i)
{
    const VideoAudioTrackOutput* track = GetTrackOutput(i);
    if (track == nullptr)
        return false;
    // A provider-only track counts as having a target without asking the services; other tracks
    // need an audio source that exists right now.
    if (track->providerOnly)
        return true;
    VideoAudioServices* services = GetVideoAudioServices();
    return track->targetAudioSource != 0 && services != nullptr && services->AudioSourceExists(track->targetAudioSource);
}

bool VideoPlaybackAudioTracks::IsAudioTrackEnabled(uint16_t i) const
{
    return i < m_Tracks.size() && m_Tracks[i].enabled.load(std::memory_order_relaxed);
}

const AudioSampleProviderRef& VideoPlaybackAudioTracks::GetAudioTrackProvider(uint16_t i) const
{
    // The function returns a reference, so the failing cases need an empty object that outlives
    // the call.
    static const AudioSampleProviderRef s_Empty;
    if (i >= m_Tracks.size() || !m_Tracks[i].ready)
        return s_Empty;
    return m_Tracks[i].provider;
}

uint32_t VideoPlaybackAudioTracks::GetAudioTrackProviderId(uint16_t i) const
{
    const AudioSampleProviderRef& provider = GetAudioTrackProvider(i);
    return provider != nullptr ? provider->GetId() : 0;
}

bool VideoPlaybackAudioTracks::PrepareAudioTrackOutput(uint16_t i, uint16_t channels, uint32_t sampleRate)
{
    // A format without channels or rate has nothing to prepare and is reported as success, leaving
    // the slot as it was.
    if (channels == 0 || sampleRate == 0)
        return true;
    VideoAudioTrackOutput* track = GetTrackOutput(i);
    if (track == nullptr || !track->enabled.load())
        return false;
    VideoAudioServices* services = GetVideoAudioServices();
    if (services == nullptr)
        return false;
    AudioSampleProviderRef created = services->CreateProvider(channels, sampleRate);
    if (created == nullptr)
        return false;
    // The track keeps the reference acquired by id. The local one must stay alive until then, as
    // services may hold providers weakly and the lookup would otherwise find nothing.
    track->provider = services->AcquireProvider(created->GetId());
    if (track->provider == nullptr)
        return false;
    track->provider->SetActive(IsAudioOutputActive());
    bool result;
    // Three cases: an existing audio source gets the output attached, a provider-only track needs
    // no output, and others play through an output of their own. A routed track whose source is
    // gone also falls into the last case unless it is provider-only.
    if (track->routeToAudioSource && track->targetAudioSource != 0 && services->AudioSourceExists(track->targetAudioSource))
    {
        track->soundOutput = services->CreateProviderSoundOutput(track->provider);
        if (track->soundOutput != nullptr)
            services->AttachProviderOutput(track->targetAudioSource, track->soundOutput);
        result = track->soundOutput != nullptr;
    }
    else if (!track->providerOnly)
    {
        track->soundOutput = services->CreateProviderSoundOutput(track->provider);
        result = track->soundOutput != nullptr;
    }
    else
        result = true;
    // Set last, from the result, because GetAudioTrackProvider uses it to hide a provider whose
    // sound output failed.
    track->ready = result;
    return result;
}

void VideoPlaybackAudioTracks::ClearAudioTrackProviders()
{
    // Goes by the provider and not by the ready flag, so slots whose preparation failed are
    // cleared too.
    for (VideoAudioTrackOutput& track : m_Tracks)
        if (track.provider != nullptr)
            track.provider->DiscardQueuedFrames();
}

void AudioTapInit(media::AudioProcessingTap*, void* clientInfo, void** outStorage)
{
    // The tap carries this storage from here on, and AudioTapFinalize must free it with the same
    // memory label.
    AudioTapStorage* storage = KORVA_NEW(AudioTapStorage, kMemVideo)();
    storage->playerPriv = static_cast<PlayerPriv*>(clientInfo);
    *outStorage = storage;
}

void AudioTapPrepare(media::AudioProcessingTap* tap, long maxFrames, const media::AudioStreamFormat* format)
{
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(tap->GetStorage());
    const size_t needed = static_cast<size_t>(maxFrames) * format->channelsPerFrame;
    // Sized here so that processing does not allocate: 4096 frames of 2 channels need 8192 floats.
    // It grows but does not shrink when prepared again.
    if (storage->interleaveBuffer.size() < needed)
        storage->interleaveBuffer.resize(needed);
}

// Reports zero output frames on every path, since the audio leaves through the provider and not
// through the tap's own output.
void AudioTapProcess(media::AudioProcessingTap* tap, long numberFrames, uint32_t, media::AudioBufferList* bufferList,
                     long* outFrames, uint32_t* outFlags)
{
    *outFrames = 0;
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(tap->GetStorage());
    media::MediaTimeRange range;
    long frames = 0;
    if (tap->GetSourceAudio(numberFrames, bufferList, outFlags, &range, &frames) != 0)
        return;
    const uint32_t channels = bufferList->numberBuffers;
    if (channels == 0)
        return;
    std::vector<float>& interleaved = storage->interleaveBuffer;
    // Cuts a delivery that exceeds the prepared buffer to whole frames: 8192 floats at 2 channels
    // leave 4096 of 6000 frames. An unprepared buffer gives 0 frames.
    if (interleaved.size() < static_cast<size_t>(channels) * static_cast<size_t>(frames))
        frames = static_cast<long>(interleaved.size() / channels);
    // Runs before the stopped and enabled checks, so the platform stays silent for this track even
    // when the samples go nowhere.
    for (uint32_t ch = 0; ch < channels; ++ch)
    {
        const float* source = static_cast<const float*>(bufferList->buffers[ch].data);
        for (long j = 0; j < frames; ++j)
            interleaved[static_cast<size_t>(j) * channels + ch] = source[j];
        // The platform player plays silence for a track the engine takes.
        bufferList->buffers[ch].dataByteSize = 0;
    }
    // The stopped flag first: after the loader stopped, the playback record may be gone.
    if (storage->stopped.load(std::memory_order_acquire))
        return;
    VideoPlaybackAudioTracks* playback = storage->playerPriv != nullptr ? storage->playerPriv->playback : nullptr;
    if (playback == nullptr || !playback->IsAudioTrackEnabled(storage->audioTrackIndex))
        return;
    // An empty range means that no media time passed, as while paused. Queued frames of all tracks
    // are dropped then, not just those of this tap's track.
    if (!range.IsValid() || range.duration.value == 0)
    {
        playback->ClearAudioTrackProviders();
        return;
    }
    if (storage->provider != nullptr)
        storage->provider->QueueSampleFrames(interleaved.data(), static_cast<uint32_t>(frames));
}

void AudioTapFinalize(media::AudioProcessingTap* tap)
{
    AudioTapStorage* storage = static_cast<AudioTapStorage*>(tap->GetStorage());
    KORVA_DELETE(storage, kMemVideo); // frees the buffer and drops the provider reference
}
