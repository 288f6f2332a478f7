// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/VideoPlayer.h"

#include <cmath>
#include <cstdio>

#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/ShellServices.h"

namespace
{
// Loads a clip, plays it and, for file URLs, hands out its frames as textures. Loading finishes on
// a media queue and hops to the main queue, where the asset is prepared and its item given to the
// player; readiness then needs both the item's status and the player's current item, in either
// order. Each play call passes one shared gate that refuses until then. Texture playback adds a
// reader that follows the player's clock, with the timestamps tying it to seeks. Work queued for
// the main thread checks a shared alive flag before touching the object.
const char* const kVideoPlayerKeys[] = {"tracks", "playable"};
} // namespace

bool VideoPlayer::CanPlayToTexture(const media::MediaURL& url)
{
    return media::EqualsIgnoringCase(url.scheme, "file");
}

// Scales the video's size by the quotient of the two aspects, rounds up and requires both sides to
// come out unchanged. Rounding up forgives a screen that is slightly wider: 1280x720 on 1334x750
// gives 1279.4 and 719.6, which become 1280 and 720. A slightly narrower screen is not forgiven:
// 1334x750 on 1280x720 gives 1334.7, hence 1335.
bool VideoPlayer::CheckScalingModeAspectFill(const ShellSize& videoSize, const ShellSize& screenSize)
{
    const double videoAspect = videoSize.width / videoSize.height;
    const double screenAspect = screenSize.width / screenSize.height;
    // Narrowing to float before the ceil drops tiny double rounding errors, which would otherwise
    // push an exact 1280 up to 1281.
    const float width = std::ceil(static_cast<float>(videoSize.width * videoAspect / screenAspect));
    const float height = std::ceil(static_cast<float>(videoSize.height * videoAspect / screenAspect));
    return static_cast<float>(videoSize.width) == width && static_cast<float>(videoSize.height) == height;
}

VideoPlayer::VideoPlayer(VideoPlayerDelegate* delegate) : m_Delegate(delegate), m_Alive(std::make_shared<bool>(true)) {}

VideoPlayer::~VideoPlayer()
{
    // Observers come off first. Closures already posted hold only a weak pointer to the flag, so
    // they find it false or gone and leave the dead object alone.
    UnloadPlayer();
    *m_Alive = false;
}

// True means only that loading has begun; later failures arrive through the delegate. A second
// call does not cancel the first, whose asset is still prepared when its load completes.
bool VideoPlayer::LoadVideo(const media::MediaURL& url)
{
    std::shared_ptr<media::MediaAsset> asset = media::MediaAsset::CreateWithURL(url, false);
    if (asset == nullptr)
        return false;
    m_LoadingAsset = asset;
    std::weak_ptr<bool> alive = m_Alive;
    asset->LoadValuesAsynchronously({kVideoPlayerKeys[0], kVideoPlayerKeys[1]},
                                    [this, alive, asset]
                                    {
                                        // Loaded on the media layer's queue: the player is the main thread's.
                                        ShellMainQueue::Get().Post(
                                            [this, alive, asset]
                                            {
                                                // Checked here and not on the media queue: the
                                                // player is also destroyed on the main thread, so it
                                                // can't disappear between this test and the call.
                                                if (std::shared_ptr<bool> live = alive.lock(); live != nullptr && *live)
                                                    PrepareAsset(asset);
                                            });
                                    });
    return true;
}

void VideoPlayer::PrepareAsset(const std::shared_ptr<media::MediaAsset>& asset)
{
    // A newer LoadVideo may have replaced the loading asset, and finishing an older one must not
    // clear it.
    if (m_LoadingAsset == asset)
        m_LoadingAsset.reset();
    for (const char* key : kVideoPlayerKeys)
    {
        std::string error;
        // A failed key carries its own error text to the delegate. This and the playable check
        // return before the old item is touched, so a bad clip leaves the current one in place.
        if (asset->StatusOfValueForKey(key, &error) == media::kMediaKeyFailed)
        {
            ReportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        ReportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    // Detach from the old item while it is still held, or its status and end events would keep
    // arriving for the new one.
    if (m_PlayerItem != nullptr)
    {
        m_PlayerItem->RemoveStatusObserver(m_StatusObservation);
        m_PlayerItem->RemoveNotificationObserver(m_EndObservation);
        m_PlayerItem.reset();
    }
    m_Asset = asset;
    m_PlayerItem = media::MediaPlayerItem::CreateWithAsset(asset);
    if (m_PlayerItem == nullptr)
    {
        ReportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    std::weak_ptr<bool> alive = m_Alive;
    // Shared by the observers below: it moves their work to the main queue and repeats the alive
    // check there.
    auto onMain = [this, alive](std::function<void(VideoPlayer&)> work)
    {
        ShellMainQueue::Get().Post(
            [this, alive, work]
            {
                if (std::shared_ptr<bool> live = alive.lock(); live != nullptr && *live)
                    work(*this);
            });
    };
    m_StatusObservation = m_PlayerItem->AddStatusObserver(
        [onMain](int status) { onMain([status](VideoPlayer& player) { player.ItemStatusChanged(status); }); }, true);
    m_EndObservation = m_PlayerItem->AddEndObserver(
        [onMain] { onMain([](VideoPlayer& player) { player.m_Delegate->OnPlayerDidFinishPlayingVideo(); }); });
    // The player is made once and reused by later loads, so its current-item observer is added
    // only here.
    if (m_Player == nullptr)
    {
        m_Player = media::MediaPlayer::CreateWithPlayerItem(m_PlayerItem);
        if (m_Player == nullptr)
        {
            ReportErrorWithString("Item cannot be played", "prepareAsset");
            return;
        }
        m_ItemObservation = m_Player->AddCurrentItemObserver(
            [onMain](const std::shared_ptr<media::MediaPlayerItem>& item)
            {
                // Reduced to a flag so that the queued work does not keep the item alive.
                const bool present = item != nullptr;
                onMain([present](VideoPlayer& player) { player.CurrentItemChanged(present); });
            },
            true);
    }
    // A player just created with this item only needs to go to the start; a reused one still has
    // the previous item and must be given the new one.
    if (m_Player->GetCurrentItem() == m_PlayerItem)
        m_Player->Seek(media::MediaTime::Zero(), media::MediaTime::Zero(), media::MediaTime::Zero(), nullptr);
    else
        m_Player->ReplaceCurrentItem(m_PlayerItem);
}

void VideoPlayer::CurrentItemChanged(bool present)
{
    if (!present)
        return;
    m_ItemReady = true;
    // Whichever of this and ItemStatusChanged comes second announces readiness. m_PlayerReady
    // keeps it to one call until UnloadPlayer clears the flags, so loading another clip without
    // unloading does not announce again.
    if (m_AssetReady && !m_PlayerReady)
    {
        m_PlayerReady = true;
        m_Delegate->OnPlayerReady();
    }
}

void VideoPlayer::ItemStatusChanged(int status)
{
    if (status == media::kPlayerItemStatusReadyToPlay)
    {
        // A status queued before UnloadPlayer can run after it, with the alive flag still set, so
        // the asset and the item may be null here. Size and duration are stored before the
        // delegate is told, so it can read them in OnPlayerReady.
        if (m_Asset != nullptr)
        {
            const auto tracks = m_Asset->TracksWithMediaType(media::kMediaTypeVideo);
            if (!tracks.empty())
                m_VideoSize = {tracks.front()->naturalWidth, tracks.front()->naturalHeight};
        }
        m_Duration = m_PlayerItem != nullptr ? m_PlayerItem->GetDuration() : media::MediaTime::Invalid();
        m_AssetReady = true;
        if (m_ItemReady && !m_PlayerReady)
        {
            m_PlayerReady = true;
            m_Delegate->OnPlayerReady();
        }
    }
    else if (status == media::kPlayerItemStatusFailed)
        ReportError(m_PlayerItem != nullptr ? m_PlayerItem->GetErrorDescription() : std::string(), "prepareAsset");
}

// Returns false silently when not ready; a failing prepare step reports its own error. Both happen
// before the view or the player is touched, so a refused call changes no playback.
bool VideoPlayer::PlayWithPrepare(bool (VideoPlayer::*prepare)(), VideoPlayerView* view)
{
    if (!m_PlayerReady)
        return false;
    if (prepare != nullptr && !(this->*prepare)())
        return false;
    if (view != nullptr)
        view->SetPlayer(m_Player);
    // Goes with a reader that starts at frame 0: a later stamp left from earlier playback would
    // hold back reading until the player's time caught up with it.
    m_LastFrameTimestamp = m_CurFrameTimestamp = media::MediaTime::Zero();
    m_Player->Play();
    return true;
}

bool VideoPlayer::PlayToView(VideoPlayerView& view)
{
    return PlayWithPrepare(nullptr, &view);
}

bool VideoPlayer::PlayToTexture()
{
    return PlayWithPrepare(&VideoPlayer::PrepareReader, nullptr);
}

bool VideoPlayer::PlayVideoPlayer()
{
    return PlayWithPrepare(nullptr, nullptr);
}

bool VideoPlayer::PrepareReader()
{
    if (!m_PlayerReady)
        return false;
    // Done before the checks, so a failed attempt leaves no reader and CurFrameTexture returns 0.
    CleanupAssetReader();
    if (m_Asset == nullptr || !CanPlayToTexture(m_Asset->GetURL()))
    {
        ReportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    std::shared_ptr<const media::Clip> clip = m_Asset->GetClip();
    if (clip == nullptr || clip->frames.empty())
    {
        ReportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    m_Reader = std::move(clip);
    m_NextFrame = 0;
    // Releases sampling left from an earlier run before it is set up again.
    CleanupCVTextureCache();
    InitVideoSampling(&m_VideoSampling);
    return true;
}

// Reads frames until one is stamped later than the player's time, then uploads that one. With
// frames 1/30 s apart and the player at 0.04 s, it reads stamps 0, 0.033 and 0.067 and stops at
// the third. At 0.05 s nothing is read and the same texture comes back.
uintptr_t VideoPlayer::CurFrameTexture()
{
    if (m_Reader == nullptr)
        return 0;
    uintptr_t handle = CurrentSampledTexture(&m_VideoSampling);
    const media::MediaTime now = m_Player != nullptr && m_Player->GetCurrentItem() != nullptr
                                     ? m_Player->GetCurrentItem()->GetCurrentTime()
                                     : media::MediaTime::Zero();
    // Several calls at one player time cost no reading; they return the texture already sampled.
    if (media::CompareTime(now, m_CurTime) == 0)
        return handle;
    m_CurTime = now;
    const media::Clip& clip = *m_Reader;
    while (true)
    {
        if (media::CompareTime(m_CurFrameTimestamp, m_CurTime) > 0)
            break;
        // Frames passed over while catching up are dropped here without being uploaded.
        m_SampleBuffer.reset();
        if (m_NextFrame >= clip.frames.size())
        {
            // The end of the samples: nothing more to show.
            CleanupCVTextureCache();
            // From now on calls return 0 at the first check, until PlayToTexture makes a new
            // reader.
            m_Reader.reset();
            return 0;
        }
        auto frame = std::make_shared<media::PixelBuffer>();
        frame->pixelFormat = media::kPixelFormat32BGRA;
        frame->width = clip.width;
        frame->height = clip.height;
        frame->bytesPerRow = clip.width * 4;
        frame->data = clip.frames[m_NextFrame];
        // The stamp is the frame's index times the frame duration, in clip units: frame 2 with
        // duration 20 and time scale 600 gives 40/600, about 0.067 s.
        frame->sourceTime =
            media::MediaTime::Make(static_cast<int64_t>(m_NextFrame) * clip.frameDuration, static_cast<int32_t>(clip.timeScale));
        ++m_NextFrame;
        ++m_FramesRead;
        m_CurFrameTimestamp = frame->sourceTime;
        m_SampleBuffer = std::move(frame);
    }
    // Uploads only a frame newer than the last one sampled; otherwise the existing texture still
    // stands.
    if (media::CompareTime(m_LastFrameTimestamp, m_CurFrameTimestamp) >= 0 || m_SampleBuffer == nullptr)
        return handle;
    m_LastFrameTimestamp = m_CurFrameTimestamp;
    uint64_t width = 0;
    uint64_t height = 0;
    handle = SampleVideoFrame(&m_VideoSampling, m_SampleBuffer, &width, &height);
    // The sampled frame's size replaces the one taken from the track.
    m_VideoSize = {static_cast<double>(width), static_cast<double>(height)};
    return handle;
}

bool VideoPlayer::IsPlaying() const
{
    return m_PlayerReady && m_Player != nullptr && m_Player->GetRate() != 0.0f;
}

void VideoPlayer::Pause()
{
    if (IsPlaying())
        m_Player->Pause();
}

void VideoPlayer::Resume()
{
    if (m_PlayerReady && m_Player != nullptr && m_Player->GetRate() == 0.0f)
        m_Player->Play();
}

void VideoPlayer::Rewind()
{
    SeekToTimestamp(media::MediaTime::Zero());
}

// The cast truncates toward zero, so 1.7 seeks to 1 and 0.9 to 0.
void VideoPlayer::SeekTo(float seconds)
{
    SeekToTimestamp(media::MediaTime::Make(static_cast<int64_t>(seconds), 1));
}

void VideoPlayer::SeekToTimestamp(media::MediaTime time)
{
    if (m_Player != nullptr)
        m_Player->Seek(time, media::MediaTime::PositiveInfinity(), media::MediaTime::PositiveInfinity(), nullptr);
    // Only the stamps move, not the reader's position. After a forward seek CurFrameTexture reads
    // through the gap: with 30 frames a second, the reader at frame 10 and the player at 1 s, it
    // goes on to frame 31.
    m_LastFrameTimestamp = m_CurFrameTimestamp = time;
}

// Gives each audio track the same volume; a clip without audio gets an empty mix and still returns
// true. The mix belongs to the current item, so a later load needs the volume set again.
bool VideoPlayer::SetAudioVolume(float volume)
{
    if (!m_PlayerReady || m_Asset == nullptr || m_PlayerItem == nullptr)
        return false;
    auto mix = std::make_shared<media::AudioMix>();
    for (const auto& track : m_Asset->TracksWithMediaType(media::kMediaTypeAudio))
    {
        media::AudioMixInputParameters parameters;
        parameters.trackID = track->trackID;
        parameters.volume = volume;
        mix->inputParameters.push_back(parameters);
    }
    m_PlayerItem->SetAudioMix(mix);
    return true;
}

double VideoPlayer::DurationSeconds(media::MediaTime duration)
{
    return duration.IsNumeric() ? duration.Seconds() : 0.0;
}

// The delegate gets a pointer to the caller's string, to be used only during the call.
void VideoPlayer::ReportError(const std::string& error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error.c_str());
    m_Delegate->OnPlayerError(&error);
}

void VideoPlayer::ReportErrorWithString(const char* text, const char* category)
{
    std::printf("[%s]Error: %s\n", category, text);
    m_Delegate->OnPlayerError(nullptr);
}

void VideoPlayer::CleanupCVTextureCache()
{
    m_SampleBuffer.reset();
    ReleaseVideoSampling(&m_VideoSampling);
}

void VideoPlayer::CleanupAssetReader()
{
    // The m_FramesRead count is left alone, so it keeps adding up across readers.
    m_Reader.reset();
    m_NextFrame = 0;
}

void VideoPlayer::CleanupPlayer()
{
    if (m_Player != nullptr)
    {
        // The observers are removed before the pause and the release, so neither can queue new
        // status or item events.
        if (m_PlayerItem != nullptr)
            m_PlayerItem->RemoveStatusObserver(m_StatusObservation);
        m_Player->RemoveCurrentItemObserver(m_ItemObservation);
        m_Player->Pause();
        m_Player.reset();
    }
    if (m_PlayerItem != nullptr)
    {
        m_PlayerItem->RemoveNotificationObserver(m_EndObservation);
        m_PlayerItem.reset();
    }
}

// Also run by the destructor. Clearing the three flags makes play calls return false until another
// load completes, and lets that load announce readiness anew.
void VideoPlayer::UnloadPlayer()
{
    CleanupCVTextureCache();
    CleanupAssetReader();
    CleanupPlayer();
    m_Asset.reset();
    m_LoadingAsset.reset();
    m_VideoSize = ShellSize();
    m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = media::MediaTime::Zero();
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}
