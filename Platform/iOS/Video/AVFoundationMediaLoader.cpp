// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Video/AVFoundationMediaLoader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Platform/iOS/Media/MediaPlayer.h"
#include "Platform/iOS/Media/MediaQueue.h"
#include "Platform/iOS/Video/VideoDataProvider.h"
#include "Platform/iOS/Video/VideoReadBufferPool.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileUtilities.h"

using media::MediaTime;

namespace
{
// Tells ObserveValue which of the two observed properties changed, so that both paths end in one
// shared readiness test.
enum ObservationContext
{
    kContextItemStatus = 1,  // the current item's "status"
    kContextCurrentItem = 2, // the player's "currentItem"
};

constexpr uint64_t kDefaultReadChunk = 4194304; // while the clip's data rate is not known
// Two default chunks: a request answered before the data rate is known ends after at most two full
// reads. Once the rate is known the limit is eight chunks instead.
constexpr uint64_t kDefaultReadLimit = 8388608;
// Both bounds are powers of two (128 KiB and 16 MiB), so clamping a power of two in
// ComputeReadChunkSize gives a power of two again.
constexpr uint64_t kMinReadChunk = 131072;
constexpr uint64_t kMaxReadChunk = 16777216;

bool IsNetworkScheme(const std::string& scheme)
{
    return media::EqualsIgnoringCase(scheme, "http") || media::EqualsIgnoringCase(scheme, "https");
}

bool TrackHasAlpha(const media::MediaAssetTrack& track)
{
    // Only the first format description is examined, and a track without one counts as opaque. The
    // "ap4h" type does not settle the matter by itself; its depth must also be 32.
    if (track.formatDescriptions.empty())
        return false;
    const media::FormatDescription& format = track.formatDescriptions[0];
    return format.mediaSubType == media::kPixelFormat32ARGB || format.mediaSubType == media::kPixelFormat32BGRA ||
           (format.mediaSubType == media::MakeFourCC("ap4h") && format.depth == 32);
}

// Calls `work` with the loader while it is alive and not closed since the delivery was set up.
template <class Work> std::function<void()> Guarded(const std::weak_ptr<AVFoundationMediaLoader*>& token, Work work)
{
    // The work holds a weak token, so a queued delivery does not keep a closed loader's token
    // alive. Locking it shows that Close has not replaced the token; it holds the token, not the
    // loader itself.
    return [token, work]() mutable
    {
        if (std::shared_ptr<AVFoundationMediaLoader*> alive = token.lock())
            work(**alive);
    };
}
} // namespace

// Divides by enlarging the timescale and leaving the value alone, which is exact: 600/600 (1 s)
// divided by 2 becomes 600/1200 (0.5 s). It turns clip time into item time when the composition
// has been shortened by the rate multiplier.
MediaTime DivideTime(MediaTime time, int32_t n)
{
    MediaTime divided = time;
    // Multiplied in 64 bits, because a large timescale times n can exceed 32 bits. A result
    // outside 1..INT32_MAX is replaced by 0, and the fallbacks below deal with it.
    const int64_t scale = static_cast<int64_t>(time.timescale) * n;
    divided.timescale = scale > 0 && scale <= INT32_MAX ? static_cast<int32_t>(scale) : 0;
    // Times that are not numeric, such as invalid or infinite ones, come back unchanged whatever n
    // is.
    if (divided.IsValid() || !time.IsNumeric())
        return time.IsNumeric() ? divided : time;
    // Reached when the enlarged timescale is unusable, for example for a negative n; the quotient
    // may then be rounded.
    if (n != 0)
        return media::MultiplyTimeByFloat64(time, 1.0 / n);
    // Division by zero follows floating-point habit: zero by zero has no answer, anything else is
    // an infinity with the sign of the value.
    if (time.value == 0)
        return MediaTime::Invalid();
    return time.value > 0 ? MediaTime::PositiveInfinity() : MediaTime::NegativeInfinity();
}

// Takes the data rate per frame, rounds it to the nearest power of two and clamps it. A rate of
// 6,000,000 at 30 frames gives 200,000, which lies between 131,072 and 262,144 and is nearer the
// upper one, so the result is 262,144. The result is at least kMinReadChunk, which leaves 0 free
// to mean "not known yet" in m_ReadChunkSize.
uint64_t ComputeReadChunkSize(double estimatedDataRate, double frameRate)
{
    const double perFrame = frameRate != 0.0 ? estimatedDataRate / frameRate : 0.0;
    // A zero frame rate, a negative quotient and NaN all become 0 and end at the smallest chunk.
    // Large quotients are capped first, because converting an out-of-range double to an integer is
    // undefined.
    const uint32_t n =
        perFrame <= 0.0 || std::isnan(perFrame) ? 0u : (perFrame >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(perFrame));
    // Must be 64 bits wide: for n above 2^31 the loop has to reach 2^32, where a 32-bit value
    // would wrap to 0 and the loop would not end.
    uint64_t p = 1;
    while (p < n)
        p <<= 1;
    // Picks the lower power when n is strictly nearer to it, so a tie goes up. With n = 150,000
    // the distances are 18,928 down and 112,144 up, which gives 131,072. For n = 0 this yields 0,
    // and the clamp raises it.
    uint64_t chunk = (n < p && n - p / 2 < p - n) ? p / 2 : p;
    return std::clamp(chunk, kMinReadChunk, kMaxReadChunk);
}

core::string MediaPathFromURLString(const core::string& text)
{
    const std::string value(text.c_str(), text.size());
    if (value.compare(0, 7, "file://") == 0)
        return MakeAbsolutePath(core::string(value.c_str() + 7));
    // Only letters count as a scheme here, so a name with a digit or a sign before "://" is
    // handled as a path.
    size_t letters = 0;
    while (letters < value.size() && std::isalpha(static_cast<unsigned char>(value[letters])))
        ++letters;
    // When the whole text is letters, the position equals the size; compare accepts that and finds
    // no match, so a plain name such as "intro" falls through to the path case.
    if (letters > 0 && value.compare(letters, 3, "://") == 0)
        return text;
    return MakeAbsolutePath(text);
}

// Starts in the same state that Close restores. m_PlayState is 0 while a play request waits for
// readiness, 1 while playing and 2 when paused or stopped; m_Status becomes 2 on failure. A
// multiplier of 0 means that no item has been prepared.
AVFoundationMediaLoader::AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha)
    : m_CompositionRateMultiplier(0), m_PendingSeekTime(MediaTime::Invalid()), m_ChangingCompositionRateMultiplier(false),
      m_DataProvider(nullptr), m_Initialized(false), m_PlayerReady(false), m_PlayerItemReady(false), m_AssetTracksReady(false),
      m_ReadChunkSize(0), m_FailedLoadTracksAttempts(0), m_PlayState(2), m_TrackWidth(0), m_TrackHeight(0), m_TimeScale(0),
      m_Duration(0), m_PlaybackRate(1.0f), m_FrameRate(0), m_SourceHasAlpha(false), m_HasSplitAlpha(hasSplitAlpha), m_Status(0),
      m_ErrorCallback(nullptr), m_ReadyCallback(nullptr), m_ReachedEndCallback(nullptr), m_SeekCompletedCallback(nullptr),
      m_ErrorCallbackTarget(nullptr), m_ReadyCallbackTarget(nullptr), m_ReachedEndCallbackTarget(nullptr),
      m_SeekCompletedCallbackTarget(nullptr), m_Looping(false), m_PlayerPriv(playerPriv),
      m_Self(std::make_shared<AVFoundationMediaLoader*>(this))
{
}

AVFoundationMediaLoader::~AVFoundationMediaLoader()
{
    // Detaches the observers and the resource delegate and deletes the provider. The token is
    // destroyed with the members, so deliveries still queued elsewhere find it gone.
    Close();
}

// Plays a byte range of a file through VideoDataFileProvider: the custom scheme makes the asset
// ask this loader for the bytes. Calling it while a provider is already set counts as a failure
// and closes what was open.
bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    if (m_DataProvider == nullptr && !path.empty())
    {
        VideoDataFileProvider* provider = KORVA_NEW(VideoDataFileProvider, kMemVideo)();
        {
            // The provider must be in place before Open, which installs the resource delegate only
            // if it finds one. The lock is the one the delegate takes around its reads.
            std::lock_guard<std::mutex> lock(m_DataProviderLock);
            m_DataProvider = provider;
        }
        if (provider->Init(path, offset, size))
        {
            // Escaped because a file path may hold spaces and other characters that a URL cannot
            // carry literally.
            const std::string text = std::string(kVideoCustomScheme) + "://" + path.c_str();
            if (Open(media::MediaURL::WithString(media::AddPercentEscapes(text))))
                return true;
        }
    }
    // Closed first: closing resets the status, and the owner must see the failure.
    Close();
    m_Status = 2;
    return false;
}

// Network URLs are opened as given; everything else is reduced to a path and opened as a file URL.
// No data provider is involved, so the media library reads the bytes itself. Any failure closes
// the loader first and then sets status 2, because Close resets the status.
bool AVFoundationMediaLoader::OpenWithURL(const core::string& url)
{
    bool opened = false;
    if (!url.empty())
    {
        std::string text(url.c_str(), url.size());
        // The replacement covers the whole text, so "C:\clips\a.mp4" becomes "C:/clips/a.mp4"
        // before the scheme is examined.
        if (text.find('\\') != std::string::npos)
        {
            KORVA_WARNING("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were changed "
                          "to '/'.\n%s\n",
                          text.c_str());
            std::replace(text.begin(), text.end(), '\\', '/');
        }
        const media::MediaURL parsed = media::MediaURL::WithString(text);
        if (IsNetworkScheme(parsed.scheme))
            opened = Open(parsed);
        else
        {
            const core::string path = MediaPathFromURLString(core::string(text.c_str()));
            opened = Open(media::MediaURL::FileURLWithPath(std::string(path.c_str(), path.size())));
        }
    }
    if (opened)
        return true;
    Close();
    m_Status = 2;
    return false;
}

// Creates the asset and starts loading its keys; true means that loading has begun, not that the
// clip can play. Later failures reach the owner through ReportError.
bool AVFoundationMediaLoader::Open(const media::MediaURL& url)
{
    // One asset at a time: a retry has to clear m_Asset before calling this again.
    if (m_Asset != nullptr)
        return false;
    m_Asset = media::MediaAsset::CreateWithURL(url, true);
    if (m_Asset == nullptr)
        return false;
    bool hasProvider;
    {
        std::lock_guard<std::mutex> lock(m_DataProviderLock);
        hasProvider = m_DataProvider != nullptr;
    }
    // With a delegate set, requests for the custom scheme are answered on a media queue rather
    // than on the engine's thread, hence the lock around the provider and the atomic chunk size.
    if (hasProvider)
        m_Asset->GetResourceLoader().SetDelegate(this, &media::GetGlobalMediaQueue(media::kMediaQueueHigh));
    // m_FailedLoadTracksAttempts is left out of this reset on purpose of the count: retries come
    // through here, and clearing it would let them go on without end.
    m_PlayerReady = false;
    m_PlayerItemReady = false;
    m_AssetTracksReady = false;
    m_ReadChunkSize = 0;
    m_TrackWidth = m_TrackHeight = 0;
    m_Duration = 0;
    m_FrameRate = 0;
    m_SourceHasAlpha = false;
    m_Initialized = true;
    std::vector<std::string> keys = {"tracks", "playable"};
    if (!IsNetworkScheme(url.scheme))
        keys.push_back("duration");
    std::weak_ptr<AVFoundationMediaLoader*> token = m_Self;
    // Two hops: the load completion only queues the work, and PrepareWithKeys then runs in
    // UpdateQueueFlush. Each hop has its own guard, since the loader can be closed before the
    // completion arrives or while the work waits in the queue.
    m_Asset->LoadValuesAsynchronously(keys,
                                      Guarded(token,
                                              [token, keys](AVFoundationMediaLoader& loader) {
                                                  loader.UpdateQueueAdd(Guarded(token, [keys](AVFoundationMediaLoader& self)
                                                                                { self.PrepareWithKeys(self.m_Asset, keys); }));
                                              }));
    return true;
}

// Second stage of opening: checks that every key loaded, builds the item and the player and
// attaches the observers. From there ObserveValue takes over.
void AVFoundationMediaLoader::PrepareWithKeys(const std::shared_ptr<media::MediaAsset>& assetIn,
                                              const std::vector<std::string>& keys)
{
    const std::shared_ptr<media::MediaAsset> asset = assetIn; // the member may be replaced by a retry
    if (asset == nullptr)
        return;
    const std::string url = asset->GetURL().absoluteString;
    for (const std::string& key : keys)
    {
        if (asset->StatusOfValueForKey(key, nullptr) == media::kMediaKeyLoaded)
            continue;
        // A failed "tracks" key is retried by opening the same URL again. The counter goes 1, 2,
        // 3, 4 for the retries, and the fifth failure is reported, so there are up to five loads.
        // Other keys are not retried.
        if (key == "tracks" && ++m_FailedLoadTracksAttempts <= 4)
        {
            // Open refuses to run while an asset is set. The local copy keeps the old asset, and
            // with it the URL, alive during the call.
            m_Asset = nullptr;
            if (Open(asset->GetURL()))
                return;
        }
        // Set before reporting, so an error callback that runs at once already sees the failed
        // status.
        m_Status = 2;
        ReportError("Player failed to load \"%s\"", url.c_str());
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    const bool playable = asset->IsPlayable();
    if (!playable)
        KORVA_WARNING("Video unsupported by hardware: may not play smoothly or play at all.");
    if (playable)
    {
        // The clip is wrapped in a composition because a composition's time range can be rescaled,
        // which is how SetEffectivePlayerRate reaches high rates.
        m_Composition = std::make_shared<media::MediaComposition>();
        m_Composition->InsertTimeRange({MediaTime::Zero(), asset->GetDuration()}, asset, MediaTime::Zero(), nullptr);
        m_PlayerItem = media::MediaPlayerItem::CreateWithComposition(m_Composition);
        if (m_PlayerItem != nullptr)
            m_PlayerItem->SetAudioTimePitchAlgorithm(media::kAudioTimePitchAlgorithmTimeDomain);
    }
    else
    {
        // Without a composition the rate goes straight to the player. The multiplier must be 1 so
        // that conversions between clip time and item time change nothing.
        m_Composition = nullptr;
        m_CompositionRateMultiplier = 1;
        m_PlayerItem = media::MediaPlayerItem::CreateWithAsset(asset);
    }
    if (m_PlayerItem == nullptr)
    {
        ReportError("Player failed to create playback item for [%s]", url.c_str());
        return;
    }
    std::weak_ptr<AVFoundationMediaLoader*> token = m_Self;
    // The observers capture the weak token instead of the loader, so a notification arriving after
    // Close is dropped. The returned ids are kept for RemoveObservers.
    m_StatusObserver = m_PlayerItem->AddStatusObserver(
        [token](int status)
        {
            if (std::shared_ptr<AVFoundationMediaLoader*> alive = token.lock())
                (*alive)->ObserveItemStatus(status);
        },
        true);
    m_EndObserver = m_PlayerItem->AddEndObserver(Guarded(token, [](AVFoundationMediaLoader& self) { self.PlayerReachedEnd(); }));
    m_StallObserver =
        m_PlayerItem->AddStallObserver(Guarded(token, [](AVFoundationMediaLoader& self) { self.HandleStallNotification(); }));
    m_Player = media::MediaPlayer::CreateWithPlayerItem(m_PlayerItem);
    if (m_Player == nullptr)
    {
        ReportError("Player failed to initialize with [%s]", url.c_str());
        return;
    }
    m_CurrentItemObserver = m_Player->AddCurrentItemObserver(
        [token](const std::shared_ptr<media::MediaPlayerItem>& item)
        {
            if (std::shared_ptr<AVFoundationMediaLoader*> alive = token.lock())
                (*alive)->ObserveCurrentItem(item != nullptr);
        },
        true);
    // Comes after the observer is attached, so that the item being set can be noticed by it.
    m_Player->ReplaceCurrentItem(m_PlayerItem);
}

void AVFoundationMediaLoader::ObserveItemStatus(int status)
{
    ObserveValue(kContextItemStatus, status, false);
}

void AVFoundationMediaLoader::ObserveCurrentItem(bool hasItem)
{
    ObserveValue(kContextCurrentItem, 0, hasItem);
}

// Readiness needs two things that may arrive in either order: a current item in the player and the
// video track's properties. Whichever comes second queues ConfigureOutput.
void AVFoundationMediaLoader::ObserveValue(int context, int status, bool hasItem)
{
    // Remembered before the flags change, so that ConfigureOutput is queued on the step from not
    // ready to ready and not again on later notifications.
    const bool bothBefore = m_PlayerItemReady && m_AssetTracksReady;
    if (context == kContextItemStatus && m_PlayerItem != nullptr)
    {
        const std::string url = m_Asset != nullptr ? m_Asset->GetURL().absoluteString : std::string();
        // The m_AssetTracksReady test in the second branch makes a repeated ready status harmless:
        // reading the tracks again would put the multiplier back to 1 in the middle of playback.
        if (status == media::kPlayerItemStatusFailed)
            ReportError("Error decoding %s\n%s", url.c_str(), m_PlayerItem->GetErrorDescription().c_str());
        else if (status == media::kPlayerItemStatusReadyToPlay && !m_AssetTracksReady)
        {
            const auto tracks = m_PlayerItem->GetAsset()->TracksWithMediaType(media::kMediaTypeVideo);
            if (tracks.empty())
                ReportError("No video tracks found in %s", url.c_str());
            else
            {
                // The first video track describes the clip; ConfigureOutput likewise enables just
                // the first one.
                const media::MediaAssetTrack& track = *tracks[0];
                // The size in the format description is preferred, and the track's natural size is
                // used when there is no description.
                if (!track.formatDescriptions.empty())
                {
                    m_TrackWidth = track.formatDescriptions[0].width;
                    m_TrackHeight = track.formatDescriptions[0].height;
                }
                else
                {
                    m_TrackWidth = track.naturalWidth;
                    m_TrackHeight = track.naturalHeight;
                }
                m_TimeScale = track.naturalTimeScale;
                // A clip without a numeric duration, such as an indefinite one, reports 0 seconds.
                m_Duration = track.timeRange.duration.IsNumeric() ? track.timeRange.duration.Seconds() : 0.0;
                m_FrameRate = track.nominalFrameRate;
                m_SourceHasAlpha = TrackHasAlpha(track);
                // Needs m_FrameRate from just above. From now on the resource delegate uses this
                // chunk size in place of the default.
                m_ReadChunkSize = ComputeReadChunkSize(track.estimatedDataRate, m_FrameRate);
                m_AssetTracksReady = true;
                // Replaces the initial 0, by which clip times could not be divided.
                m_CompositionRateMultiplier = 1;
                if (m_Composition != nullptr)
                    RescaleComposition(1);
                ApplyPitchAlgorithms();
            }
        }
    }
    else if (context == kContextCurrentItem)
    {
        // A missing item does not lower the flag; it goes back to false in Open and Close.
        if (hasItem)
            m_PlayerItemReady = true;
    }
    // Queued instead of called, so that output setup and the ready callback run from
    // UpdateQueueFlush and not inside an observer notification.
    if (!bothBefore && m_PlayerItemReady && m_AssetTracksReady)
        UpdateQueueAdd(Guarded(m_Self, [](AVFoundationMediaLoader& self) { self.ConfigureOutput(); }));
}

void AVFoundationMediaLoader::ApplyPitchAlgorithms()
{
    if (m_PlayerItem == nullptr)
        return;
    // The item is already set to the time-domain algorithm, so assigning that value alone would
    // change nothing. Passing through another value makes the last assignment a real change.
    m_PlayerItem->SetAudioTimePitchAlgorithm(media::kAudioTimePitchAlgorithmVarispeed);
    m_PlayerItem->SetAudioTimePitchAlgorithm(media::kAudioTimePitchAlgorithmTimeDomain);
}

void AVFoundationMediaLoader::RescaleComposition(int32_t multiplier)
{
    if (m_Composition == nullptr || m_Asset == nullptr)
        return;
    // The target length comes from the asset's own duration, not from the current, perhaps already
    // scaled, composition. For a 10 s clip, multiplier 4 gives 2.5 s, and a later multiplier 2
    // gives 5 s, so rescaling does not add up.
    const MediaTime duration = m_Asset->GetDuration();
    m_Composition->ScaleTimeRange({MediaTime::Zero(), m_Composition->GetDuration()}, DivideTime(duration, multiplier));
}

// Last stage of opening: attaches the video output, routes the audio, enables one video track and
// announces readiness. An existing output makes a second call return at once.
void AVFoundationMediaLoader::ConfigureOutput()
{
    if (m_VideoOutput != nullptr || m_PlayerItem == nullptr)
        return;
    media::PixelBufferAttributes attributes;
    attributes.pixelFormat = media::kPixelFormat32BGRA;
    attributes.openGLESCompatible = true;
    attributes.hasIOSurfaceProperties = true;
    attributes.metalCompatible = true;
    m_VideoOutput = media::VideoOutput::Create(attributes);
    if (m_VideoOutput == nullptr)
    {
        ReportError("Player failed to create video output.");
        return;
    }
    m_PlayerItem->AddOutput(m_VideoOutput);
    ConfigureAudioOutput();
    bool firstVideo = true;
    const std::vector<media::MediaPlayerItemTrack> tracks = m_PlayerItem->GetTracks();
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].assetTrack->mediaType == media::kMediaTypeVideo)
        {
            m_PlayerItem->SetTrackEnabled(i, firstVideo);
            firstVideo = false;
        }
    // Raised once the outputs and tracks are set up, and before the owner is told.
    m_PlayerReady = true;
    if (m_ReadyCallback != nullptr)
        m_ReadyCallback(m_ReadyCallbackTarget);
    // Carries out a play request made too early. It is tested after the callback, because the
    // callback may itself have started playback (1), paused (2) or closed the loader (2).
    if (m_PlayState == 0)
        Play();
}

// Before the loader is ready this only records the wish as state 0, and ConfigureOutput plays
// later.
void AVFoundationMediaLoader::Play()
{
    if (IsReady())
    {
        // A rate of 0 would leave the player standing still, so an explicit play returns to normal
        // speed.
        if (m_PlaybackRate == 0.0f)
            m_PlaybackRate = 1.0f;
        SetEffectivePlayerRate(m_PlaybackRate);
        m_PlayState = 1;
    }
    else
        m_PlayState = 0;
}

void AVFoundationMediaLoader::Pause()
{
    if (m_Player != nullptr)
        m_Player->Pause();
    // Set even without a player, so that a pause also cancels a play request still waiting for
    // readiness.
    m_PlayState = 2;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Player->Pause();
        // Passing true with a null callback clears the registered seek callback, so the owner of
        // an earlier seek is not called for this one. Zero tolerances ask for the exact start.
        SeekTo(MediaTime::Zero(), true, nullptr, nullptr, MediaTime::Zero(), MediaTime::Zero());
    }
    m_PlayState = 2;
}

void AVFoundationMediaLoader::SetLoop(bool loop)
{
    // Ignored until the loader is ready, and Close resets it, so the owner has to set looping
    // after readiness for each opened clip.
    if (!IsReady())
        return;
    m_Looping = loop;
    // When looping, the player must not pause itself at the end, as PlayerReachedEnd seeks back to
    // the start.
    m_Player->SetActionAtItemEnd(loop ? media::kPlayerActionAtItemEndNone : media::kPlayerActionAtItemEndPause);
}

void AVFoundationMediaLoader::PlayerReachedEnd()
{
    // While the multiplier changes, an end may come from the shortened composition and not from
    // the clip. At 8 s of a 10 s clip, multiplier 4 leaves an item 2.5 s long until the seek moves
    // the position to 2 s.
    if (m_ChangingCompositionRateMultiplier)
        return;
    if (m_Looping)
        SeekTo(MediaTime::Zero());
    else
        m_PlayState = 2;
    // Also queued when looping, so the owner hears of each pass through the clip.
    UpdateQueueAdd(Guarded(m_Self,
                           [](AVFoundationMediaLoader& self)
                           {
                               if (self.m_ReachedEndCallback != nullptr)
                                   self.m_ReachedEndCallback(self.m_ReachedEndCallbackTarget);
                           }));
}

void AVFoundationMediaLoader::HandleStallNotification()
{
    const MediaTime now = GetCurrentTime();
    KORVA_WARNING("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.",
                  now.Seconds());
    // GetCurrentTime gives clip time, which is what SeekTo expects; an item time here would be
    // divided twice.
    SeekTo(now);
}

void AVFoundationMediaLoader::SeekTo(MediaTime time)
{
    SeekTo(time, false, nullptr, nullptr, MediaTime::Zero(), MediaTime::Zero());
}

// Takes clip time and converts it to item time: 8 s with multiplier 4 seeks the item to 2 s. The
// tolerances are passed on unconverted and so are in item time.
void AVFoundationMediaLoader::SeekTo(MediaTime time, bool doCallbacks, VideoTargetCallback completion, void* completionTarget,
                                     MediaTime toleranceBefore, MediaTime toleranceAfter)
{
    if (doCallbacks)
    {
        // There is one slot for the callback, so a later seek with callbacks replaces an earlier
        // one. Internal seeks pass false and leave the owner's callback in place.
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completionTarget;
    }
    // Kept in clip time until the seek lands. SetEffectivePlayerRate starts from it, since the
    // item's own time may not have moved yet.
    m_PendingSeekTime = time;
    if (m_Player == nullptr)
        return;
    std::weak_ptr<AVFoundationMediaLoader*> token = m_Self;
    m_Player->Seek(DivideTime(time, m_CompositionRateMultiplier), toleranceBefore, toleranceAfter,
                   [token, doCallbacks](bool finished)
                   {
                       if (!finished)
                           return; // interrupted by a later seek
                       std::shared_ptr<AVFoundationMediaLoader*> alive = token.lock();
                       if (alive == nullptr)
                           return;
                       (*alive)->UpdateQueueAdd(Guarded(token,
                                                        [doCallbacks](AVFoundationMediaLoader& self)
                                                        {
                                                            self.m_PendingSeekTime = MediaTime::Invalid();
                                                            if (self.m_ChangingCompositionRateMultiplier)
                                                            {
                                                                // The flag has to fall first, because
                                                                // SetEffectivePlayerRate keeps the current
                                                                // multiplier while it is up. The call then applies a
                                                                // rate requested during the change; if nothing
                                                                // differs it returns early.
                                                                self.m_ChangingCompositionRateMultiplier = false;
                                                                self.SetEffectivePlayerRate(self.m_PlaybackRate);
                                                            }
                                                            if (doCallbacks && self.m_SeekCompletedCallback != nullptr)
                                                                self.m_SeekCompletedCallback(self.m_SeekCompletedCallbackTarget);
                                                        }));
                   });
}

bool AVFoundationMediaLoader::CanStep() const
{
    return m_PlayerItem != nullptr && m_PlayerItem->CanStepForward();
}

void AVFoundationMediaLoader::StepForwards()
{
    if (CanStep())
        m_PlayerItem->StepByCount(1);
}

void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    // Remembered in every state, and given to the player at once only while playing; otherwise the
    // next Play applies it.
    m_PlaybackRate = rate;
    if (m_PlayState == 1)
        SetEffectivePlayerRate(rate);
}

MediaTime AVFoundationMediaLoader::ToleranceFor(float rate, int32_t multiplier) const
{
    // Half a second of item time for each unit of player rate. Rate 8 with multiplier 8 gives 0.5
    // s on the item, which is 4 s of the clip.
    return MediaTime::FromSeconds(std::fabs(rate) * 0.5 / multiplier, GetTimeScale());
}

// Splits a rate between the composition and the player: the clip is shortened by a power of two
// and the player runs at rate / multiplier. Rate 8 becomes multiplier 8 at player rate 1, so the
// player itself is not asked for extreme speeds.
void AVFoundationMediaLoader::SetEffectivePlayerRate(float rate)
{
    if (m_Player == nullptr)
        return;
    if (m_Composition == nullptr)
    {
        m_Player->SetRate(rate);
        return;
    }
    const int32_t m = m_CompositionRateMultiplier;
    const float a = std::fabs(rate);
    int32_t chosen = m;
    // The multiplier m stays while the rate is above m/2 and at most 2m, so small changes need no
    // rescale. From m = 1, rate 2 keeps 1, while rate 3 gives log2 = 1.58, rounded to 2, so 4 and
    // a player rate of 0.75. From m = 8, rate 5 keeps 8 and rate 4 moves to 4. Rates below 1,
    // including 0, give multiplier 1.
    if (!m_ChangingCompositionRateMultiplier && ((m >= 2 && a <= static_cast<float>(m / 2)) || a > 2.0f * m))
        chosen = static_cast<int32_t>(std::pow(2.0, std::floor(std::max(std::log2(static_cast<double>(a)), 0.0) + 0.5)));
    const float playerRate = rate / static_cast<float>(chosen);
    // Avoids a needless pause and seek, and ends the follow-up call that a finished multiplier
    // change makes.
    if (chosen == m && m_Player->GetRate() == playerRate)
        return;
    m_Player->Pause();
    // The item's time must be read with the old multiplier, before it is replaced. A seek still
    // under way takes precedence, because the item has not reached its target.
    if (!m_PendingSeekTime.IsValid() && m_PlayerItem != nullptr)
        m_PendingSeekTime = media::MultiplyTime(m_PlayerItem->GetCurrentTime(), m);
    if (chosen != m)
    {
        // Set before the seek below, which divides by the new multiplier. Until that seek lands,
        // the flag makes GetCurrentTime answer with the target and holds back further multiplier
        // changes.
        m_CompositionRateMultiplier = chosen;
        m_ChangingCompositionRateMultiplier = true;
        RescaleComposition(chosen);
        ApplyPitchAlgorithms();
    }
    const MediaTime tolerance = ToleranceFor(rate, chosen);
    // The tolerance lies on the side playback is heading for: after the target when playing
    // forwards, before it when playing backwards, so the allowed error does not step against the
    // direction.
    const MediaTime before = rate > 0 ? MediaTime::Zero() : tolerance;
    const MediaTime after = rate < 0 ? MediaTime::Zero() : tolerance;
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, before, after);
    m_Player->Play();
    // Set last, so that it is the rate that remains after Play.
    m_Player->SetRate(playerRate);
}

uint32_t AVFoundationMediaLoader::GetWidth() const
{
    // Reads as 0 until the track is known. With split alpha half the coded width is reported, so a
    // 1920-wide track gives 960.
    const uint32_t width = m_AssetTracksReady ? static_cast<uint32_t>(m_TrackWidth) : 0;
    return m_HasSplitAlpha ? width >> 1 : width;
}

uint32_t AVFoundationMediaLoader::GetHeight() const
{
    return m_AssetTracksReady ? static_cast<uint32_t>(m_TrackHeight) : 0;
}

int AVFoundationMediaLoader::GetPixelFormat() const
{
    // 1 stands for a picture with alpha and 0 for one without. Split alpha is known from
    // construction, so it is reported even before the tracks are.
    if (m_HasSplitAlpha)
        return 1;
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

MediaTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return MediaTime::Zero();
    // During a multiplier change the item's time may still belong to the old scale, so the seek
    // target is reported instead of a jump.
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    if (m_PlayerItem == nullptr)
        return MediaTime::Zero();
    return media::MultiplyTime(m_PlayerItem->GetCurrentTime(), m_CompositionRateMultiplier);
}

// Takes clip time. Null means that there is no new frame for that time, or no output yet, not an
// error.
std::shared_ptr<const media::PixelBuffer> AVFoundationMediaLoader::CopyPixelBufferForItemTime(MediaTime time)
{
    const MediaTime itemTime = DivideTime(time, m_CompositionRateMultiplier);
    if (m_VideoOutput == nullptr || !m_VideoOutput->HasNewPixelBufferForItemTime(itemTime))
        return nullptr;
    return m_VideoOutput->CopyPixelBufferForItemTime(itemTime, nullptr);
}

void AVFoundationMediaLoader::SetErrorCallback(VideoErrorCallback callback, void* target)
{
    // Close forgets all callbacks, and a failed open closes the loader, so they must be set again
    // after either.
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReadyCallback(VideoTargetCallback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReachedEndCallback(VideoTargetCallback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

// Formats the message, cutting it at 4095 characters, and hands it to the error callback. On the
// main thread the callback runs inside this call and may close the loader, so callers must not
// count on members being unchanged afterwards.
void AVFoundationMediaLoader::ReportError(const char* format, ...)
{
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    const std::string message(buffer);
    if (Thread::CurrentThreadIsMainThread())
    {
        if (m_ErrorCallback != nullptr)
            m_ErrorCallback(m_ErrorCallbackTarget, core::string(message.c_str()));
        return;
    }
    // Captures the string by value, because the buffer is gone when the queue is flushed.
    UpdateQueueAdd(Guarded(m_Self,
                           [message](AVFoundationMediaLoader& self)
                           {
                               if (self.m_ErrorCallback != nullptr)
                                   self.m_ErrorCallback(self.m_ErrorCallbackTarget, core::string(message.c_str()));
                           }));
}

void AVFoundationMediaLoader::UpdateQueueAdd(std::function<void()> work)
{
    m_UpdateQueueLock.WriteLock();
    // Tested under the lock; work for a terminated loader is dropped.
    if (!IsTerminated())
        m_UpdateQueue.push_back(std::move(work));
    m_UpdateQueueLock.WriteUnlock();
}

void AVFoundationMediaLoader::UpdateQueueFlush()
{
    // One spare array for every loader: flushes run on the engine's thread only.
    static std::vector<std::function<void()>> s_Spare;
    // The lock covers just the swap. The work runs without it and may therefore call
    // UpdateQueueAdd; what it adds waits for the next flush.
    m_UpdateQueueLock.WriteLock();
    m_UpdateQueue.swap(s_Spare);
    m_UpdateQueueLock.WriteUnlock();
    std::vector<std::function<void()>> taken;
    taken.swap(s_Spare); // a block may flush another loader
    // Tested before each item, since an earlier one may terminate the loader. After a Close the
    // remaining guarded items find their token gone.
    for (std::function<void()>& work : taken)
        if (!IsTerminated())
            work();
    // Destroys the closures but keeps the capacity for reuse. s_Spare must be empty whenever a
    // flush starts, or its contents would be swapped into another loader's queue.
    taken.clear();
    if (s_Spare.empty())
        s_Spare.swap(taken);
}

size_t AVFoundationMediaLoader::GetUpdateQueueSize()
{
    // Counts waiting work; items already taken by a running flush are not included.
    m_UpdateQueueLock.WriteLock();
    const size_t size = m_UpdateQueue.size();
    m_UpdateQueueLock.WriteUnlock();
    return size;
}

void AVFoundationMediaLoader::RemoveObservers()
{
    if (m_PlayerItem != nullptr)
    {
        m_PlayerItem->RemoveStatusObserver(m_StatusObserver);
        m_PlayerItem->RemoveNotificationObserver(m_EndObserver);
        m_PlayerItem->RemoveNotificationObserver(m_StallObserver);
    }
    if (m_Player != nullptr)
        m_Player->RemoveCurrentItemObserver(m_CurrentItemObserver);
    // The ids are cleared because they belong to the item and player just left; the next clip
    // registers its own.
    m_StatusObserver = m_EndObserver = m_StallObserver = m_CurrentItemObserver = 0;
}

// Returns the loader to its constructed state, ready for another open, and can be called when
// nothing is open. Callbacks, looping and playback rate are lost as well.
void AVFoundationMediaLoader::Close()
{
    if (m_Player != nullptr)
        m_Player->Pause();
    // Done before the current item is replaced, so that the teardown is not reported back as a
    // change.
    RemoveObservers();
    if (m_Asset != nullptr)
        m_Asset->GetResourceLoader().SetDelegate(nullptr, nullptr);
    if (m_PlayerItem != nullptr && m_VideoOutput != nullptr)
        m_PlayerItem->RemoveOutput(m_VideoOutput);
    if (m_Player != nullptr)
        m_Player->ReplaceCurrentItem(nullptr);
    m_AudioTaps.clear();
    m_DirectAudioInfos.clear();
    m_VideoOutput = nullptr;
    m_Asset = nullptr;
    m_PlayerItem = nullptr;
    m_Composition = nullptr;
    m_Player = nullptr;
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = MediaTime::Invalid();
    m_ChangingCompositionRateMultiplier = false;
    {
        // A read in progress holds this lock, so the provider is not deleted under it. The
        // resource delegate then finds null at its next chunk and gives up the request.
        std::lock_guard<std::mutex> lock(m_DataProviderLock);
        KORVA_DELETE(m_DataProvider, kMemVideo);
        m_DataProvider = nullptr;
    }
    m_TrackWidth = m_TrackHeight = 0;
    m_Duration = 0;
    m_FrameRate = 0;
    m_TimeScale = 0;
    m_PlayerReady = false;
    m_PlayerItemReady = false;
    m_AssetTracksReady = false;
    m_SourceHasAlpha = false;
    m_ReadChunkSize = 0;
    m_PlaybackRate = 1.0f;
    m_FailedLoadTracksAttempts = 0;
    m_PlayState = 2;
    m_Status = 0;
    m_Looping = false;
    m_ErrorCallback = nullptr;
    m_ReadyCallback = m_ReachedEndCallback = m_SeekCompletedCallback = nullptr;
    m_ErrorCallbackTarget = m_ReadyCallbackTarget = m_ReachedEndCallbackTarget = m_SeekCompletedCallbackTarget = nullptr;
    m_Initialized = false;
    // Deliveries set up before the close find their token gone; later ones get a new one.
    m_Self = std::make_shared<AVFoundationMediaLoader*>(this);
}

void AVFoundationMediaLoader::StopOutput()
{
    // Cleared before the stop flags are raised; the release store lets a thread that reads a flag
    // with acquire order also see this change.
    m_PlayerPriv = nullptr;
    if (m_PlayerItem != nullptr)
        if (std::shared_ptr<const media::AudioMix> mix = m_PlayerItem->GetAudioMix())
        {
            for (const media::AudioMixInputParameters& parameters : mix->inputParameters)
                if (parameters.tap != nullptr)
                    static_cast<AudioTapStorage*>(parameters.tap->GetStorage())->stopped.store(true, std::memory_order_release);
            m_UpdateQueueLock.WriteLock();
            m_UpdateQueue.clear();
            m_UpdateQueueLock.WriteUnlock();
        }
}

// ---- Audio ----

bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    // Having no item or no audio track counts as success; false is kept for a track whose output
    // or tap cannot be set up.
    if (m_PlayerItem == nullptr)
        return true;
    const auto tracks = m_PlayerItem->GetAsset()->TracksWithMediaType(media::kMediaTypeAudio);
    const size_t n = tracks.size();
    if (n == 0)
        return true;
    // One slot per audio track, so track numbers index it directly; slots of disabled and direct
    // tracks stay null.
    m_AudioTaps.resize(n);
    PlayerPriv* priv = m_PlayerPriv.load();
    VideoPlaybackAudioTracks* playback = priv != nullptr ? priv->playback : nullptr;
    VideoAudioServices* services = GetVideoAudioServices();
    const std::vector<media::MediaPlayerItemTrack> itemTracks = m_PlayerItem->GetTracks();
    std::vector<media::AudioMixInputParameters> parameters;
    bool directTrack = false;
    for (uint16_t v = 0; v < n; ++v)
    {
        // Without playback tracks from the owner every audio track is switched off.
        const bool enabled = playback != nullptr && playback->IsAudioTrackEnabled(v);
        // The item numbers all its tracks together, while v counts audio tracks only: with video
        // first, audio track 0 can be item track 1. The asset track links the two.
        for (size_t i = 0; i < itemTracks.size(); ++i)
            if (itemTracks[i].assetTrack == tracks[v] && itemTracks[i].assetTrack->mediaType == media::kMediaTypeAudio)
            {
                m_PlayerItem->SetTrackEnabled(i, enabled);
                break;
            }
        if (!enabled)
            continue;
        // A track without an engine output is left to the player, and its volume is governed by
        // m_DirectAudioInfos.
        if (!playback->HasAudioOutputTarget(v))
        {
            directTrack = true;
            continue;
        }
        const media::AudioFormat format =
            tracks[v]->formatDescriptions.empty() ? media::AudioFormat() : tracks[v]->formatDescriptions[0].audio;
        if (!playback->PrepareAudioTrackOutput(v, static_cast<uint16_t>(format.channelsPerFrame),
                                               static_cast<uint32_t>(format.sampleRate)))
            return false;
        media::AudioProcessingTapCallbacks callbacks;
        callbacks.version = 0;
        callbacks.clientInfo = priv;
        callbacks.init = AudioTapInit;
        callbacks.prepare = AudioTapPrepare;
        callbacks.process = AudioTapProcess;
        callbacks.finalize = AudioTapFinalize;
        std::shared_ptr<media::AudioProcessingTap> tap;
        if (media::AudioProcessingTapCreate(callbacks, media::kAudioTapCreationFlagPostEffects, &tap) != 0 || tap == nullptr)
            return false;
        m_AudioTaps[v] = tap;
        AudioTapStorage* storage = static_cast<AudioTapStorage*>(tap->GetStorage());
        // Stored with the tap so that its processing can tell which track it serves.
        storage->audioTrackIndex = v;
        storage->provider = services != nullptr ? services->AcquireProvider(playback->GetAudioTrackProviderId(v)) : nullptr;
        parameters.push_back({tracks[v]->trackID, 1.0f, tap});
    }
    // Sized for all audio tracks so that track numbers can be used as they are. It stays empty
    // without a direct track, and the direct volume and mute setters then do nothing.
    if (directTrack)
        m_DirectAudioInfos.resize(n);
    auto mix = std::make_shared<media::AudioMix>();
    mix->inputParameters = std::move(parameters);
    m_PlayerItem->SetAudioMix(mix);
    return true;
}

core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    core::string code(kMemVideo);
    if (m_PlayerItem == nullptr)
        return code;
    const auto tracks = m_PlayerItem->GetAsset()->TracksWithMediaType(media::kMediaTypeAudio);
    // An unknown track gives an empty code, the same answer as having no item.
    if (track < tracks.size())
        code.assign(tracks[track]->languageCode.c_str());
    return code;
}

uint16_t AVFoundationMediaLoader::GetNumAudioChannels(uint16_t track) const
{
    if (m_PlayerItem == nullptr)
        return 0;
    const auto tracks = m_PlayerItem->GetAsset()->TracksWithMediaType(media::kMediaTypeAudio);
    if (track >= tracks.size() || tracks[track]->formatDescriptions.empty())
        return 0;
    return static_cast<uint16_t>(tracks[track]->formatDescriptions[0].audio.channelsPerFrame);
}

void AVFoundationMediaLoader::ApplyDirectAudioVolume(uint16_t, float)
{
    // The item's mix is rebuilt from every track: the taps of the engine-routed tracks keep their parameters and
    // each direct track carries its volume (0 while muted). Replacing the mix by one holding only the changed track
    // would drop the taps and the engine would stop hearing those tracks.
    if (m_PlayerItem == nullptr)
        return;
    const auto tracks = m_PlayerItem->GetAsset()->TracksWithMediaType(media::kMediaTypeAudio);
    auto mix = std::make_shared<media::AudioMix>();
    for (size_t v = 0; v < tracks.size(); ++v)
    {
        if (v < m_AudioTaps.size() && m_AudioTaps[v] != nullptr)
            mix->inputParameters.push_back({tracks[v]->trackID, 1.0f, m_AudioTaps[v]});
        else if (v < m_DirectAudioInfos.size())
        {
            const DirectAudioInfo& info = m_DirectAudioInfos[v];
            mix->inputParameters.push_back({tracks[v]->trackID, info.mute != 0.0f ? 0.0f : info.volume, nullptr});
        }
    }
    m_PlayerItem->SetAudioMix(mix);
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume)
        return;
    m_DirectAudioInfos[track].volume = volume;
    // While muted the new volume is just stored; SetDirectAudioMute applies it when the track is
    // unmuted.
    if (m_DirectAudioInfos[track].mute != 0.0f)
        return;
    ApplyDirectAudioVolume(track, volume);
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    // Unknown tracks and unchanged states return here, which spares rebuilding the whole mix.
    if (track >= m_DirectAudioInfos.size() || (m_DirectAudioInfos[track].mute != 0.0f) == mute)
        return;
    m_DirectAudioInfos[track].mute = mute ? 1.0f : 0.0f;
    ApplyDirectAudioVolume(track, mute ? 0.0f : m_DirectAudioInfos[track].volume);
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0.0f;
}

// ---- Custom-scheme serving ----

bool AVFoundationMediaLoader::ShouldWaitForLoadingOfRequestedResource(media::MediaResourceLoader&, media::LoadingRequest& request)
{
    // Answers requests made by URLs from OpenWithFile. False refuses the request, as for a scheme
    // this loader does not serve.
    if (!SchemeSupported(request.GetURL().scheme))
        return false;
    if (media::ContentInformationRequest* information = request.GetContentInformationRequest())
    {
        std::lock_guard<std::mutex> lock(m_DataProviderLock);
        if (m_DataProvider == nullptr)
            return false;
        information->contentType = "public.mpeg-4";
        information->contentLength = m_DataProvider->GetSize();
        information->byteRangeAccessSupported = true;
    }
    media::DataRequest* dataRequest = request.GetDataRequest();
    if (dataRequest == nullptr)
        return true;
    // Negative lengths and offsets become 0 before the unsigned conversion, which would otherwise
    // turn them into huge values.
    uint64_t remaining = static_cast<uint64_t>(std::max<int64_t>(dataRequest->requestedLength, 0));
    uint64_t position = static_cast<uint64_t>(std::max<int64_t>(dataRequest->requestedOffset, 0));
    // Read once, so that chunk and limit agree even if the track properties arrive during the
    // request. A size of 262,144 gives a limit of 2 MiB.
    const uint64_t chunkSetting = m_ReadChunkSize.load();
    const uint64_t chunk = chunkSetting != 0 ? chunkSetting : kDefaultReadChunk;
    const uint64_t limit = chunkSetting != 0 ? 8 * chunkSetting : kDefaultReadLimit;
    uint64_t answered = 0;
    // The body runs at least once, so a request for 0 bytes is answered with empty data and
    // finished.
    do
    {
        const uint64_t n = std::min(chunk, remaining);
        void* buffer = AcquireReadBuffer(n);
        uint64_t got;
        {
            // Taken for each chunk and not for the whole request, so Close waits for one read at
            // most.
            std::lock_guard<std::mutex> lock(m_DataProviderLock);
            if (m_DataProvider == nullptr)
            {
                // Returned by hand, because no MediaData owns the buffer yet.
                ReleaseReadBuffer(buffer, n);
                return false;
            }
            got = m_DataProvider->ReadAt(position, n, buffer);
        }
        // Takes over the buffer and gives it back with the acquired size n, not the bytes read. It
        // is made before the check below, so a failed read returns its buffer too.
        auto data = std::make_shared<media::MediaData>(static_cast<const uint8_t*>(buffer), static_cast<size_t>(got),
                                                       [buffer, n] { ReleaseReadBuffer(buffer, n); });
        // Reading nothing when bytes were wanted means the end of the data or a failure; going on
        // would loop without progress.
        if (got == 0 && n != 0)
            return false;
        request.RespondWithData(std::move(data));
        answered += got;
        // A short read is not the end: the loop continues from the new position until the
        // remainder is served, the request is cancelled or the limit is reached.
        if (got == remaining || request.IsCancelled())
            break;
        remaining -= got;
        position += got;
    } while (answered < limit);
    // A request larger than the limit is finished with part of its data: 20 MiB at the default
    // sizes gets two chunks of 4 MiB.
    request.FinishLoading();
    return true;
}
