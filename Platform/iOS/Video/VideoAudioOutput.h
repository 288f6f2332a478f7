// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Where the audio tracks of a playing clip go: into the engine's audio through an `AudioSampleProvider` (played by
// an audio source, by a sound output of its own, or only read by scripts), straight out of the platform player
// (direct tracks), or nowhere. The audio system is not part of this build: it is reached through the
// `VideoAudioServices` it installs (tests install a fake registry). The per-track records belong to the engine-side
// playback (`VideoPlaybackAudioTracks`); the loader consults them and its audio taps feed the providers.
//
// Threads: records are configured on the main thread before the taps exist; the taps read the enabled flags and
// feed providers on the media layer's audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace media
{
class AudioProcessingTap;
struct AudioStreamFormat;
struct AudioBufferList;
} // namespace media

/// A source of interleaved float frames for the engine's audio (the audio system's type; shared references,
/// destroyed with the last one).
class AudioSampleProvider
{
public:
    virtual ~AudioSampleProvider() = default;
    virtual uint32_t GetId() const = 0;
    /// Queues `frames` interleaved frames; the audio thread.
    virtual void QueueSampleFrames(const float* interleaved, uint32_t frames) = 0;
    virtual void DiscardQueuedFrames() = 0;
    virtual void SetActive(bool active) = 0;
};
using AudioSampleProviderRef = std::shared_ptr<AudioSampleProvider>;

/// What the audio system gives video playback.
class VideoAudioServices
{
public:
    virtual ~VideoAudioServices() = default;
    /// A new provider; empty when it cannot be made.
    virtual AudioSampleProviderRef CreateProvider(uint16_t channels, uint32_t sampleRate) = 0;
    /// A reference to a live provider by identifier; empty for 0 or an unknown one.
    virtual AudioSampleProviderRef AcquireProvider(uint32_t id) = 0;
    /// A sound output playing the provider; null when the engine's audio is disabled. Owned by the services.
    virtual void* CreateProviderSoundOutput(const AudioSampleProviderRef& provider) = 0;
    virtual bool AudioSourceExists(int32_t instanceID) = 0;
    virtual void AttachProviderOutput(int32_t audioSourceInstanceID, void* soundOutput) = 0;
};

/// Installs the audio system's services (null removes them); main thread, at start-up.
void SetVideoAudioServices(VideoAudioServices* services);
VideoAudioServices* GetVideoAudioServices();

/// One audio track's output as the engine-side playback chose it.
struct VideoAudioTrackOutput
{
    int32_t targetAudioSource = 0; // instance ID of an audio source, 0 = none
    bool routeToAudioSource = false;
    void* soundOutput = nullptr;
    AudioSampleProviderRef provider;
    std::atomic<bool> enabled{false};
    bool ready = false;
    bool providerOnly = false;
};

/// The engine-side playback's audio track records and the operations the loader asks of them. An index beyond the
/// records counts as a disabled track with nothing.
class VideoPlaybackAudioTracks
{
public:
    virtual ~VideoPlaybackAudioTracks() = default;
    /// Adds a record (disabled); main thread, before the clip is configured.
    VideoAudioTrackOutput& AddTrackOutput() { return m_Tracks.emplace_back(); }
    VideoAudioTrackOutput* GetTrackOutput(uint16_t i) { return i < m_Tracks.size() ? &m_Tracks[i] : nullptr; }

    bool HasAudioOutputTarget(uint16_t i);
    bool IsAudioTrackEnabled(uint16_t i) const;
    /// The provider when the track is ready, otherwise a process-wide empty reference.
    const AudioSampleProviderRef& GetAudioTrackProvider(uint16_t i) const;
    uint32_t GetAudioTrackProviderId(uint16_t i) const;
    bool PrepareAudioTrackOutput(uint16_t i, uint16_t channels, uint32_t sampleRate);
    /// Every track's provider drops its queued frames; the audio thread.
    void ClearAudioTrackProviders();

    /// Whether new providers start active (the playback's choice).
    virtual bool IsAudioOutputActive() const { return true; }

private:
    std::deque<VideoAudioTrackOutput> m_Tracks;
};

/// The texture side of the engine's playback record; the loader does not use it.
struct PixelBufferBlitter
{
    void* textureCache = nullptr;
    void* texture = nullptr;
};

class AVFoundationMediaLoader;

/// The engine-side playback's record of a loader. Its address is the audio taps' client data and the mark that the
/// loader is not terminated.
struct PlayerPriv
{
    AVFoundationMediaLoader* loader = nullptr;
    VideoPlaybackAudioTracks* playback = nullptr;
    bool flag = false;
    PixelBufferBlitter blitter;
};

/// Storage of one audio processing tap (label Video): made by the init callback, freed by the finalize callback.
struct AudioTapStorage
{
    PlayerPriv* playerPriv = nullptr;
    std::vector<float> interleaveBuffer;
    uint16_t audioTrackIndex = 0;
    std::atomic<bool> stopped{false};
    AudioSampleProviderRef provider;
};

void AudioTapInit(media::AudioProcessingTap* tap, void* clientInfo, void** outStorage);
void AudioTapPrepare(media::AudioProcessingTap* tap, long maxFrames, const media::AudioStreamFormat* format);
void AudioTapProcess(media::AudioProcessingTap* tap, long numberFrames, uint32_t flags, media::AudioBufferList* bufferList,
                     long* outFrames, uint32_t* outFlags);
void AudioTapFinalize(media::AudioProcessingTap* tap);
