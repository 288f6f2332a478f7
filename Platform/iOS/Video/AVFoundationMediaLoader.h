// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Plays one video clip through the media layer (Platform/iOS/Media) for the engine's video playback: opens a byte
// range of a file (served through this loader's resource-loader delegate under the scheme "korvavideo") or a URL,
// prepares the asset ("tracks", "playable", "duration"), plays a time-scalable composition, hands out BGRA frames,
// routes the audio tracks (VideoAudioOutput.h) and reports readiness, errors, the end of the clip and finished
// seeks through plain callbacks.
//
// Threads: the owner calls everything on the main thread and runs `UpdateQueueFlush` there; platform deliveries
// (key loading, observations, notifications, seek completions) only queue work on the update queue, which any
// thread may add to. The resource loader runs on the high-priority queue and reads the data provider under
// `m_DataProviderLock`, which `Close` also takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/iOS/Media/MediaAsset.h"
#include "Platform/iOS/Media/MediaTime.h"
#include "Platform/iOS/Video/VideoAudioOutput.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/BasicString.h"

namespace media
{
class MediaComposition;
class MediaPlayer;
class MediaPlayerItem;
class VideoOutput;
struct PixelBuffer;
} // namespace media

class VideoDataFileProvider;

inline constexpr char kVideoCustomScheme[] = "korvavideo";

/// Frames, seconds and sizes the owner reads; callbacks into the engine.
using VideoErrorCallback = void (*)(void* target, const core::string& message);
using VideoTargetCallback = void (*)(void* target);

/// The time with the same value and a time scale n times larger; when that is invalid and n is not 0, the time
/// multiplied by 1/n; for n = 0 and a valid numeric time, ±infinity by its sign (invalid for a zero value);
/// otherwise the time unchanged.
media::MediaTime DivideTime(media::MediaTime time, int32_t n);
/// The read chunk for a data rate per frame: the power of two nearest n (ties up), within 128 KiB and 16 MiB.
uint64_t ComputeReadChunkSize(double estimatedDataRate, double frameRate);
/// A URL text turned into a file path: "file://" removed and the rest made absolute; "letters://…" kept; anything
/// else made absolute.
core::string MediaPathFromURLString(const core::string& text);

class AVFoundationMediaLoader : public media::ResourceLoaderDelegate
{
public:
    AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha);
    /// Closes the loader.
    ~AVFoundationMediaLoader() override;
    AVFoundationMediaLoader(const AVFoundationMediaLoader&) = delete;
    AVFoundationMediaLoader& operator=(const AVFoundationMediaLoader&) = delete;

    /// Opens `size` bytes (0: to the end) at `offset` of the file; false (status 2, closed) on failure.
    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    /// Opens a network URL or a file path or URL; false (status 2, closed) on failure.
    bool OpenWithURL(const core::string& url);
    /// Starts loading the asset; false while one is open or when it cannot be made.
    bool Open(const media::MediaURL& url);
    void Close();
    /// Terminates the loader: queued work is skipped, nothing new is queued, the audio taps stop.
    void StopOutput();

    bool IsReady() const { return m_Player != nullptr && m_PlayerReady; }
    bool IsPlaying() const { return m_PlayState != 2; }
    bool IsTerminated() const { return m_PlayerPriv == nullptr; }
    void Play();
    void Pause();
    void Stop();
    void SeekTo(media::MediaTime time);
    void SeekTo(media::MediaTime time, bool doCallbacks, VideoTargetCallback completion, void* completionTarget,
                media::MediaTime toleranceBefore, media::MediaTime toleranceAfter);
    bool CanStep() const;
    void StepForwards();
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    void SetEffectivePlayerRate(float rate);
    double GetFrameRate() const { return m_AssetTracksReady ? m_FrameRate : 0.0; }
    double GetDuration() const { return m_AssetTracksReady ? m_Duration : 0.0; }
    int GetTimeScale() const { return m_AssetTracksReady ? m_TimeScale : 1000000000; }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    int GetPixelFormat() const;
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    /// Source time of the clip.
    media::MediaTime GetCurrentTime() const;
    bool GetLoop() const { return m_Looping; }
    void SetLoop(bool loop);
    int GetStatus() const { return m_Status; }
    void SetStatus(int status) { m_Status = status; }

    // Audio.
    bool ConfigureAudioOutput();
    uint16_t GetNumAudioTracks() const { return static_cast<uint16_t>(m_AudioTaps.size()); }
    core::string GetAudioLanguageCode(uint16_t track) const;
    uint16_t GetNumAudioChannels(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;

    void SetErrorCallback(VideoErrorCallback callback, void* target);
    void SetReadyCallback(VideoTargetCallback callback, void* target);
    void SetReachedEndCallback(VideoTargetCallback callback, void* target);

    /// The frame shown at that source time when it is new; null otherwise. The caller keeps the reference.
    std::shared_ptr<const media::PixelBuffer> CopyPixelBufferForItemTime(media::MediaTime time);

    /// Formats the message; on the main thread the error callback is called at once, elsewhere through the queue.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void UpdateQueueAdd(std::function<void()> work);
    /// Runs the queued work in order (skipped once terminated); main thread. One spare array for every loader.
    void UpdateQueueFlush();

    static bool SchemeSupported(const std::string& scheme) { return scheme == kVideoCustomScheme; }
    bool ShouldWaitForLoadingOfRequestedResource(media::MediaResourceLoader& loader, media::LoadingRequest& request) override;

    // Steps the platform drives; public so that tests can feed observations in any order.
    void PrepareWithKeys(const std::shared_ptr<media::MediaAsset>& asset, const std::vector<std::string>& keys);
    void ObserveItemStatus(int status);
    void ObserveCurrentItem(bool hasItem);
    void ConfigureOutput();
    void PlayerReachedEnd();
    void HandleStallNotification();

    // Read-only views for the owner's tests.
    const std::shared_ptr<media::MediaPlayer>& GetPlayer() const { return m_Player; }
    const std::shared_ptr<media::MediaPlayerItem>& GetPlayerItem() const { return m_PlayerItem; }
    const std::shared_ptr<media::MediaComposition>& GetComposition() const { return m_Composition; }
    const std::shared_ptr<media::MediaAsset>& GetAsset() const { return m_Asset; }
    int32_t GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier; }
    uint64_t GetReadChunkSize() const { return m_ReadChunkSize; }
    void SetReadChunkSize(uint64_t size) { m_ReadChunkSize = size; }
    int GetPlayState() const { return m_PlayState; }
    size_t GetUpdateQueueSize();

private:
    void ObserveValue(int context, int status, bool hasItem);
    void RemoveObservers();
    void ApplyPitchAlgorithms();
    void RescaleComposition(int32_t multiplier);
    void ApplyDirectAudioVolume(uint16_t track, float volume);
    media::MediaTime ToleranceFor(float rate, int32_t multiplier) const;

    std::shared_ptr<media::MediaAsset> m_Asset;
    std::shared_ptr<media::MediaPlayerItem> m_PlayerItem;
    std::shared_ptr<media::MediaComposition> m_Composition;
    int32_t m_CompositionRateMultiplier;
    media::MediaTime m_PendingSeekTime;
    bool m_ChangingCompositionRateMultiplier;
    std::shared_ptr<media::MediaPlayer> m_Player;
    std::shared_ptr<media::VideoOutput> m_VideoOutput;
    VideoDataFileProvider* m_DataProvider; // owned, label Video
    std::mutex m_DataProviderLock;
    std::vector<std::shared_ptr<media::AudioProcessingTap>> m_AudioTaps;
    struct DirectAudioInfo
    {
        float volume = 1.0f;
        float mute = 0.0f;
    };
    std::vector<DirectAudioInfo> m_DirectAudioInfos;
    bool m_Initialized;
    std::atomic<bool> m_PlayerReady;
    std::atomic<bool> m_PlayerItemReady;
    std::atomic<bool> m_AssetTracksReady;
    std::atomic<uint64_t> m_ReadChunkSize;
    uint32_t m_FailedLoadTracksAttempts;
    int32_t m_PlayState;
    float m_TrackWidth, m_TrackHeight;
    int32_t m_TimeScale;
    double m_Duration;
    float m_PlaybackRate;
    double m_FrameRate;
    bool m_SourceHasAlpha;
    bool m_HasSplitAlpha;
    int32_t m_Status;
    VideoErrorCallback m_ErrorCallback;
    VideoTargetCallback m_ReadyCallback, m_ReachedEndCallback, m_SeekCompletedCallback;
    void *m_ErrorCallbackTarget, *m_ReadyCallbackTarget, *m_ReachedEndCallbackTarget, *m_SeekCompletedCallbackTarget;
    bool m_Looping;
    std::vector<std::function<void()>> m_UpdateQueue;
    ReadWriteSpinLock m_UpdateQueueLock; // exclusive use only
    std::atomic<PlayerPriv*> m_PlayerPriv;

    // Observation registrations and a liveness token for the platform's deliveries.
    int m_StatusObserver = 0, m_EndObserver = 0, m_StallObserver = 0, m_CurrentItemObserver = 0;
    std::shared_ptr<AVFoundationMediaLoader*> m_Self;
};
