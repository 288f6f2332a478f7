// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shell's video player over the media layer: it loads a clip asynchronously, reports readiness, the end and
// errors to its delegate, and plays either to a view (VideoPlayerView holds the player) or to a texture: a reader
// walks the clip's frames in presentation order and CMVideoSampling turns the frame due at the player's time into
// a texture of the current OpenGL ES context. Main thread; the media layer's deliveries hop to ShellMainQueue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/iOS/GLES/VideoTextureCache.h"
#include "Platform/iOS/Media/MediaAsset.h"
#include "Platform/iOS/Media/MediaPlayer.h"
#include "Platform/iOS/ShellViews.h"

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void OnPlayerReady() = 0;
    virtual void OnPlayerDidFinishPlayingVideo() = 0;
    /// `error` is null for errors the player words itself.
    virtual void OnPlayerError(const std::string* error) = 0;
};

/// A view that shows a player's frames.
class VideoPlayerView : public ShellView
{
public:
    ~VideoPlayerView() override { m_Player.reset(); }
    const std::shared_ptr<media::MediaPlayer>& GetPlayer() const { return m_Player; }
    void SetPlayer(std::shared_ptr<media::MediaPlayer> player) { m_Player = std::move(player); }

private:
    std::shared_ptr<media::MediaPlayer> m_Player;
};

class VideoPlayer
{
public:
    /// Only file URLs can be read frame by frame.
    static bool CanPlayToTexture(const media::MediaURL& url);
    /// True when filling the screen would crop almost nothing: the two aspect ratios agree closely.
    static bool CheckScalingModeAspectFill(const ShellSize& videoSize, const ShellSize& screenSize);

    /// The delegate is not owned and outlives the player.
    explicit VideoPlayer(VideoPlayerDelegate* delegate);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    /// Starts loading; false when no asset can be made for the URL.
    bool LoadVideo(const media::MediaURL& url);
    bool PlayToView(VideoPlayerView& view);
    bool PlayToTexture();
    bool PlayVideoPlayer();
    /// The texture of the frame due at the player's time; 0 when none.
    uintptr_t CurFrameTexture();
    bool IsPlaying() const;
    void Pause();
    void Resume();
    void Rewind();
    /// Whole seconds only: the time is made with time scale 1.
    void SeekTo(float seconds);
    void SeekToTimestamp(media::MediaTime time);
    bool SetAudioVolume(float volume);
    void UnloadPlayer();

    bool ReadyToPlay() const { return m_PlayerReady; }
    const ShellSize& GetVideoSize() const { return m_VideoSize; }
    media::MediaTime GetDuration() const { return m_Duration; }
    /// 0 for a duration that is not valid.
    double GetDurationSeconds() const { return DurationSeconds(m_Duration); }
    /// A duration in seconds; 0 for one that is invalid or indefinite (a live stream's).
    static double DurationSeconds(media::MediaTime duration);
    /// The asset of the last LoadVideo until it is prepared (tests give its resource loader a delegate before
    /// the load runs); null otherwise.
    const std::shared_ptr<media::MediaAsset>& GetLoadingAsset() const { return m_LoadingAsset; }
    const std::shared_ptr<media::MediaPlayer>& GetPlayer() const { return m_Player; }
    const CMVideoSampling& GetSampling() const { return m_VideoSampling; }
    /// Frames the reader handed out (tests).
    int GetFramesRead() const { return m_FramesRead; }

private:
    void PrepareAsset(const std::shared_ptr<media::MediaAsset>& asset);
    bool PrepareReader();
    bool PlayWithPrepare(bool (VideoPlayer::*prepare)(), VideoPlayerView* view);
    void ItemStatusChanged(int status);
    void CurrentItemChanged(bool present);
    void ReportError(const std::string& error, const char* category);
    void ReportErrorWithString(const char* text, const char* category);
    void CleanupCVTextureCache();
    void CleanupAssetReader();
    void CleanupPlayer();

    VideoPlayerDelegate* m_Delegate;
    std::shared_ptr<media::MediaAsset> m_Asset;
    std::shared_ptr<media::MediaAsset> m_LoadingAsset;
    std::shared_ptr<media::MediaPlayerItem> m_PlayerItem;
    std::shared_ptr<media::MediaPlayer> m_Player;
    int m_StatusObservation = 0;
    int m_EndObservation = 0;
    int m_ItemObservation = 0;
    // The reader: the clip and the next frame to hand out; null while not reading.
    std::shared_ptr<const media::Clip> m_Reader;
    size_t m_NextFrame = 0;
    media::PixelBufferRef m_SampleBuffer;
    CMVideoSampling m_VideoSampling;
    media::MediaTime m_Duration = media::MediaTime::Zero();
    media::MediaTime m_CurTime = media::MediaTime::Zero();
    media::MediaTime m_CurFrameTimestamp = media::MediaTime::Zero();
    media::MediaTime m_LastFrameTimestamp = media::MediaTime::Zero();
    ShellSize m_VideoSize;
    bool m_PlayerReady = false;
    bool m_AssetReady = false;
    bool m_ItemReady = false;
    int m_FramesRead = 0;
    // Set while the player lives; deliveries queued before its end find it cleared.
    std::shared_ptr<bool> m_Alive;
};
