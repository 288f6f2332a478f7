// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Media/MediaPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/iOS/Media/MediaQueue.h"

namespace media
{
namespace
{
// Simulates playback of decoded clips: players move an item's position when the clock is advanced,
// video outputs turn that time into a frame, and audio is rendered on request through optional
// taps. An item gets its status once it is attached to a player, in a task on the platform queue,
// and its tracks count as enabled only from then on. Status, end and stall events reach observers
// through one list in the item. Positions and durations are in item time, and the source scale
// converts them to clip time when a composition is stretched. Callbacks to observers run with the
// locks released.
std::atomic<bool> s_OutputCreationFails{false};
std::atomic<bool> s_ItemCreationFails{false};
std::atomic<bool> s_PlayerCreationFails{false};
std::atomic<bool> s_CurrentItemLate{false};
std::mutex s_PlayersLock;
// Weak references, so that being listed for AdvanceMediaClock does not keep a player alive.
std::vector<std::weak_ptr<MediaPlayer>> s_Players;
constexpr long kTapMaxFrames = 4096;

// Items without a loaded clip still need a scale for their times, so 600 stands in for it.
int32_t ItemTimeScale(const Clip* clip)
{
    return clip != nullptr ? static_cast<int32_t>(clip->timeScale) : 600;
}
} // namespace

// ---- Taps ----

int AudioProcessingTapCreate(const AudioProcessingTapCallbacks& callbacks, uint32_t flags,
                             std::shared_ptr<AudioProcessingTap>* outTap)
{
    if (outTap == nullptr || callbacks.version != 0 || callbacks.process == nullptr)
        return -50;
    std::shared_ptr<AudioProcessingTap> tap(new AudioProcessingTap());
    tap->m_Callbacks = callbacks;
    tap->m_Flags = flags;
    // Runs before the caller receives the tap, and gives init the address of the tap's storage
    // slot to fill.
    if (callbacks.init != nullptr)
        callbacks.init(tap.get(), callbacks.clientInfo, &tap->m_Storage);
    *outTap = std::move(tap);
    return 0;
}

AudioProcessingTap::~AudioProcessingTap()
{
    // Unprepare runs only if Process ran at least once, and before finalize, so finalize is the
    // last callback the tap makes.
    if (m_Prepared && m_Callbacks.unprepare != nullptr)
        m_Callbacks.unprepare(this);
    if (m_Callbacks.finalize != nullptr)
        m_Callbacks.finalize(this);
}

// The first call prepares the tap. The source list, range and frame count are then lent to the tap
// for the length of the process callback, which fetches its input through GetSourceAudio.
void AudioProcessingTap::Process(long frames, AudioBufferList* list, const AudioBufferList* source, const MediaTimeRange& range,
                                 const AudioStreamFormat& format)
{
    if (!m_Prepared)
    {
        // The announced maximum is at least kTapMaxFrames: a first call with 512 frames announces
        // 4096, one with 8192 announces 8192.
        if (m_Callbacks.prepare != nullptr)
            m_Callbacks.prepare(this, std::max(frames, kTapMaxFrames), &format);
        m_Prepared = true;
    }
    m_Source = source;
    m_Range = range;
    m_SourceFrames = frames;
    long outFrames = 0;
    uint32_t outFlags = 0;
    m_Callbacks.process(this, frames, 0, list, &outFrames, &outFlags);
    // The source list belongs to the caller of Process and may vanish after it returns. Clearing
    // the pointer makes a later GetSourceAudio fail instead of reading it.
    m_Source = nullptr;
}

// Works only inside the process callback and returns -1 otherwise. It may deliver less than asked,
// so the tap should go by `outFrames` and the list's new buffer count.
int AudioProcessingTap::GetSourceAudio(long frames, AudioBufferList* list, uint32_t* outFlags, MediaTimeRange* outRange,
                                       long* outFrames)
{
    if (m_Source == nullptr || list == nullptr)
        return -1;
    const long count = std::min(frames, m_SourceFrames);
    const uint32_t buffers = std::min(list->numberBuffers, m_Source->numberBuffers);
    for (uint32_t b = 0; b < buffers; ++b)
    {
        // Each buffer holds one channel of floats, so 256 frames copy 1024 bytes. The destination
        // must have room for that many.
        std::memcpy(list->buffers[b].data, m_Source->buffers[b].data, static_cast<size_t>(count) * sizeof(float));
        list->buffers[b].dataByteSize = static_cast<uint32_t>(count * sizeof(float));
    }
    list->numberBuffers = buffers;
    if (outFlags != nullptr)
        *outFlags = 0;
    if (outRange != nullptr)
        *outRange = m_Range;
    if (outFrames != nullptr)
        *outFrames = count;
    return 0;
}

// ---- Video output ----

void VideoOutput::SetCreationFails(bool fails)
{
    s_OutputCreationFails = fails;
}

std::shared_ptr<VideoOutput> VideoOutput::Create(const PixelBufferAttributes& attributes)
{
    if (s_OutputCreationFails || attributes.pixelFormat != kPixelFormat32BGRA)
        return nullptr;
    auto output = std::make_shared<VideoOutput>();
    output->m_Attributes = attributes;
    return output;
}

// Returns -1 when there is no item, no clip, no frame or no numeric time. Otherwise the index is
// clamped, so times before the start give the first frame and times past the end hold the last.
int64_t VideoOutput::FrameIndexFor(MediaTime itemTime) const
{
    std::shared_ptr<MediaPlayerItem> item = m_Item.lock();
    if (item == nullptr || !itemTime.IsNumeric())
        return -1;
    std::shared_ptr<const Clip> clip = item->GetClip();
    if (clip == nullptr || clip->frames.empty())
        return -1;
    // Item time becomes clip time here: 0.5 seconds at a source scale of 2 is 1.0 second of the
    // clip, which at time scale 600 and frame duration 20 is frame 30.
    const double source = itemTime.Seconds() * item->GetSourceScale();
    // Rounding can leave an exact frame boundary just below its whole number. 29.9999999999 would
    // floor to 29; the small addition lifts it to 30.
    const int64_t index = static_cast<int64_t>(std::floor(source * clip->timeScale / clip->frameDuration + 1e-9));
    return std::clamp<int64_t>(index, 0, static_cast<int64_t>(clip->frames.size()) - 1);
}

bool VideoOutput::HasNewPixelBufferForItemTime(MediaTime itemTime) const
{
    const int64_t index = FrameIndexFor(itemTime);
    // New means different from the last copied frame, so a jump backwards also counts. Asking does
    // not change the answer; only CopyPixelBufferForItemTime records the frame.
    return index >= 0 && index != m_LastFrame;
}

PixelBufferRef VideoOutput::CopyPixelBufferForItemTime(MediaTime itemTime, MediaTime* outDisplayTime)
{
    const int64_t index = FrameIndexFor(itemTime);
    // The item is held weakly and could be released after FrameIndexFor returned, so it is locked
    // and tested again.
    std::shared_ptr<MediaPlayerItem> item = m_Item.lock();
    if (index < 0 || item == nullptr)
        return nullptr;
    std::shared_ptr<const Clip> clip = item->GetClip();
    auto buffer = std::make_shared<PixelBuffer>();
    buffer->pixelFormat = kPixelFormat32BGRA;
    buffer->width = clip->width;
    buffer->height = clip->height;
    buffer->bytesPerRow = clip->width * 4;
    buffer->data = clip->frames[static_cast<size_t>(index)];
    buffer->sourceTime = MediaTime::Make(index * clip->frameDuration, static_cast<int32_t>(clip->timeScale));
    // The display time is the start of the frame converted back to item time: clip time 1.0 at a
    // source scale of 2 is reported as 0.5.
    if (outDisplayTime != nullptr)
        *outDisplayTime =
            MediaTime::FromSeconds(buffer->sourceTime.Seconds() / item->GetSourceScale(), static_cast<int32_t>(clip->timeScale));
    m_LastFrame = index;
    return buffer;
}

// ---- Items ----

void MediaPlayerItem::SetCreationFails(bool fails)
{
    s_ItemCreationFails = fails;
}

std::shared_ptr<MediaPlayerItem> MediaPlayerItem::CreateWithAsset(const std::shared_ptr<MediaAsset>& asset)
{
    if (s_ItemCreationFails || asset == nullptr)
        return nullptr;
    std::shared_ptr<MediaPlayerItem> item(new MediaPlayerItem());
    item->m_Asset = asset;
    return item;
}

std::shared_ptr<MediaPlayerItem> MediaPlayerItem::CreateWithComposition(const std::shared_ptr<MediaComposition>& composition)
{
    // A composition has a source asset only after a successful InsertTimeRange, so an empty one
    // gives no item.
    if (s_ItemCreationFails || composition == nullptr || composition->GetSourceAsset() == nullptr)
        return nullptr;
    std::shared_ptr<MediaPlayerItem> item(new MediaPlayerItem());
    item->m_Asset = composition->GetSourceAsset();
    item->m_Composition = composition;
    return item;
}

int MediaPlayerItem::GetStatus() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Status;
}

std::string MediaPlayerItem::GetErrorDescription() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Error;
}

// Registers first and reports the current status afterwards, so a change in between is not lost.
// The initial call happens without the lock, which lets the observer call back into the item.
int MediaPlayerItem::AddStatusObserver(StatusObserver observer, bool initial)
{
    int id, status;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        id = m_NextObserver++;
        // The second field is the kind that Notify filters on: 0 for status, 1 for end, 2 for
        // stall.
        m_Observers.push_back({id, 0, observer});
        status = m_Status;
    }
    if (initial)
        observer(status);
    return id;
}

void MediaPlayerItem::RemoveStatusObserver(int id)
{
    // Observers of all kinds share one list and one ID counter, so one removal serves them all.
    RemoveNotificationObserver(id);
}

int MediaPlayerItem::AddEndObserver(std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const int id = m_NextObserver++;
    m_Observers.push_back({id, 1, [observer](int) { observer(); }});
    return id;
}

int MediaPlayerItem::AddStallObserver(std::function<void()> observer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const int id = m_NextObserver++;
    m_Observers.push_back({id, 2, [observer](int) { observer(); }});
    return id;
}

void MediaPlayerItem::RemoveNotificationObserver(int id)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Observers.erase(std::remove_if(m_Observers.begin(), m_Observers.end(), [id](const Observer& o) { return o.id == id; }),
                      m_Observers.end());
}

size_t MediaPlayerItem::GetObserverCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Observers.size();
}

void MediaPlayerItem::Notify(int kind, int value)
{
    // The matching calls are copied under the lock and made after it is released, so an observer
    // may add or remove observers. One removed during a round can still be called in that round,
    // because the copy already holds it.
    std::vector<std::function<void(int)>> calls;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const Observer& observer : m_Observers)
            if (observer.kind == kind)
                calls.push_back(observer.call);
    }
    for (const std::function<void(int)>& call : calls)
        call(value);
}

void MediaPlayerItem::AttachToPlayer()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Attaching again does nothing, so the track list is not filled twice and no second status
        // task is posted.
        if (m_Attached)
            return;
        m_Attached = true;
    }
    std::shared_ptr<MediaPlayerItem> self = shared_from_this();
    GetMediaPlatformQueue().Post(
        [self]
        {
            std::shared_ptr<const Clip> clip = self->m_Asset->GetClip();
            int status;
            {
                std::lock_guard<std::mutex> lock(self->m_Lock);
                // Readiness depends on the clip alone. An asset that was not loaded yet when this
                // task runs has no clip, so its item becomes failed.
                if (clip != nullptr)
                {
                    self->m_Status = kPlayerItemStatusReadyToPlay;
                    for (const std::shared_ptr<MediaAssetTrack>& track : self->m_Asset->GetTracks())
                        self->m_Tracks.push_back({track, true});
                }
                else
                {
                    self->m_Status = kPlayerItemStatusFailed;
                    std::string error;
                    // If "tracks" did not fail, the bytes arrived but may not have been a clip, so
                    // the decode error is the better reason. With neither message, the general
                    // text below is used.
                    if (self->m_Asset->StatusOfValueForKey("tracks", &error) != kMediaKeyFailed)
                        error = self->m_Asset->GetDecodeError();
                    self->m_Error = error.empty() ? "The operation could not be completed." : error;
                }
                status = self->m_Status;
            }
            // Must stay outside the locked block, because Notify takes m_Lock itself and
            // std::mutex is not recursive.
            self->Notify(0, status);
        });
}

std::vector<MediaPlayerItemTrack> MediaPlayerItem::GetTracks() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Tracks;
}

// Takes a position in the track list, while IsAudioTrackEnabled looks up a track ID. An index past
// the end, or any index before the item is ready, is ignored.
void MediaPlayerItem::SetTrackEnabled(size_t index, bool enabled)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (index < m_Tracks.size())
        m_Tracks[index].enabled = enabled;
}

bool MediaPlayerItem::IsAudioTrackEnabled(int32_t trackID) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const MediaPlayerItemTrack& track : m_Tracks)
        if (track.assetTrack->trackID == trackID)
            return track.enabled;
    // The track list is empty until the item is ready, so its audio tracks count as disabled and
    // render nothing before that.
    return false;
}

void MediaPlayerItem::SetAudioMix(std::shared_ptr<const AudioMix> mix)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_AudioMix = std::move(mix);
}

std::shared_ptr<const AudioMix> MediaPlayerItem::GetAudioMix() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_AudioMix;
}

void MediaPlayerItem::SetAudioTimePitchAlgorithm(const std::string& algorithm)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_PitchAlgorithm = algorithm;
    // Each call is recorded, including one that sets the same algorithm again.
    m_PitchHistory.push_back(algorithm);
}

std::string MediaPlayerItem::GetAudioTimePitchAlgorithm() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_PitchAlgorithm;
}

std::vector<std::string> MediaPlayerItem::GetAudioTimePitchAlgorithmHistory() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_PitchHistory;
}

bool MediaPlayerItem::CanStepForward() const
{
    std::shared_ptr<const Clip> clip = GetClip();
    return GetStatus() == kPlayerItemStatusReadyToPlay && clip != nullptr && !clip->frames.empty();
}

void MediaPlayerItem::StepByCount(int count)
{
    std::shared_ptr<const Clip> clip = GetClip();
    if (clip == nullptr || !CanStepForward())
        return;
    const double frameSeconds = static_cast<double>(clip->frameDuration) / clip->timeScale / GetSourceScale();
    // Steps are measured in item time: frame duration 20 at time scale 600 and source scale 2
    // moves 1/60 second per step. A negative count steps back, and SetPositionSeconds stops the
    // move at either end.
    SetPositionSeconds(GetPositionSeconds() + count * frameSeconds);
}

double MediaPlayerItem::GetDurationSeconds() const
{
    // A composition's duration takes precedence because it includes scaling. A duration that is
    // not numeric becomes 0 so that callers can clamp against it.
    const MediaTime duration = m_Composition != nullptr ? m_Composition->GetDuration() : m_Asset->GetDuration();
    return duration.IsNumeric() ? duration.Seconds() : 0.0;
}

MediaTime MediaPlayerItem::GetDuration() const
{
    std::shared_ptr<const Clip> clip = GetClip();
    return MediaTime::FromSeconds(GetDurationSeconds(), ItemTimeScale(clip.get()));
}

double MediaPlayerItem::GetSourceScale() const
{
    return m_Composition != nullptr ? m_Composition->GetSourcePerCompositionSecond() : 1.0;
}

double MediaPlayerItem::GetPositionSeconds() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Position;
}

void MediaPlayerItem::SetPositionSeconds(double seconds)
{
    // Read before m_Lock is taken, so the locks of the composition or asset are not nested inside
    // it. Until the asset has a clip the duration is 0, and any position is clamped to 0.
    const double duration = GetDurationSeconds();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Position = std::clamp(seconds, 0.0, duration);
}

MediaTime MediaPlayerItem::GetCurrentTime() const
{
    std::shared_ptr<const Clip> clip = GetClip();
    return MediaTime::FromSeconds(GetPositionSeconds(), ItemTimeScale(clip.get()));
}

void MediaPlayerItem::AddOutput(const std::shared_ptr<VideoOutput>& output)
{
    if (output == nullptr)
        return;
    // The output refers back to its item weakly while the item owns its outputs, so the two do not
    // keep each other alive. An output added to a second item answers for that one from then on.
    output->m_Item = shared_from_this();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Outputs.push_back(output);
}

void MediaPlayerItem::RemoveOutput(const std::shared_ptr<VideoOutput>& output)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Outputs.erase(std::remove(m_Outputs.begin(), m_Outputs.end(), output), m_Outputs.end());
}

std::vector<std::shared_ptr<VideoOutput>> MediaPlayerItem::GetOutputs() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Outputs;
}

void MediaPlayerItem::ReportPlaybackStalled()
{
    std::shared_ptr<MediaPlayerItem> self = shared_from_this();
    // Only the observers are told; position and rate stay as they are.
    GetMediaPlatformQueue().Post([self] { self->Notify(2, 0); });
}

void MediaPlayerItem::PostEnd()
{
    std::shared_ptr<MediaPlayerItem> self = shared_from_this();
    GetMediaPlatformQueue().Post([self] { self->Notify(1, 0); });
}

// ---- Players ----

void MediaPlayer::SetCreationFails(bool fails)
{
    s_PlayerCreationFails = fails;
}

void MediaPlayer::SetCurrentItemArrivesLate(bool late)
{
    s_CurrentItemLate = late;
}

std::shared_ptr<MediaPlayer> MediaPlayer::CreateWithPlayerItem(const std::shared_ptr<MediaPlayerItem>& item)
{
    if (s_PlayerCreationFails)
        return nullptr;
    std::shared_ptr<MediaPlayer> player(new MediaPlayer());
    {
        std::lock_guard<std::mutex> lock(s_PlayersLock);
        // Entries of destroyed players are dropped whenever a new player is made, which keeps the
        // list from growing without end.
        s_Players.erase(
            std::remove_if(s_Players.begin(), s_Players.end(), [](const std::weak_ptr<MediaPlayer>& p) { return p.expired(); }),
            s_Players.end());
        s_Players.push_back(player);
    }
    if (item != nullptr)
    {
        item->AttachToPlayer();
        if (s_CurrentItemLate)
        {
            // A weak reference, so the waiting task does not prolong the player's life. It sets
            // the item only if none has been set in the meantime.
            std::weak_ptr<MediaPlayer> weak = player;
            GetMediaPlatformQueue().Post(
                [weak, item]
                {
                    if (std::shared_ptr<MediaPlayer> alive = weak.lock())
                        if (alive->GetCurrentItem() == nullptr)
                            alive->SetCurrentItem(item);
                });
        }
        else
            player->m_Item = item;
    }
    return player;
}

float MediaPlayer::GetRate() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Rate;
}

void MediaPlayer::SetRate(float rate)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Rate = rate;
}

// The newest seek wins. The position changes at once, clamped to the item's duration, and the
// completion follows on the platform queue. The tolerances are logged but do not influence the
// position.
void MediaPlayer::Seek(MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter, std::function<void(bool)> completion)
{
    // The shared pointer doubles as the identity of this seek, so two seeks with equal callbacks,
    // or with none, can still be told apart.
    auto token = std::make_shared<std::function<void(bool)>>(std::move(completion));
    std::shared_ptr<std::function<void(bool)>> interrupted;
    std::shared_ptr<MediaPlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Taking the older token out ends that seek: it is told false here, and its own task later
        // finds another token pending and returns, so its completion is not called twice.
        interrupted = std::move(m_PendingSeek);
        m_PendingSeek = token;
        m_SeekLog.push_back({time, toleranceBefore, toleranceAfter});
        item = m_Item;
    }
    if (interrupted != nullptr && *interrupted)
        GetMediaPlatformQueue().Post([interrupted] { (*interrupted)(false); });
    if (item != nullptr && time.IsNumeric())
        item->SetPositionSeconds(time.Seconds());
    std::weak_ptr<MediaPlayer> weak = shared_from_this();
    GetMediaPlatformQueue().Post(
        [weak, token]
        {
            // If the player is gone by now, the completion is not called.
            std::shared_ptr<MediaPlayer> self = weak.lock();
            if (self == nullptr)
                return;
            {
                std::lock_guard<std::mutex> lock(self->m_Lock);
                if (self->m_PendingSeek != token)
                    return;
                // Cleared before the completion runs, so that a new seek started from inside it
                // does not report this finished one as interrupted.
                self->m_PendingSeek = nullptr;
            }
            if (*token)
                (*token)(true);
        });
}

std::shared_ptr<MediaPlayerItem> MediaPlayer::GetCurrentItem() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Item;
}

void MediaPlayer::SetCurrentItem(const std::shared_ptr<MediaPlayerItem>& item)
{
    std::vector<CurrentItemObserver> observers;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Setting the item that is already current is silent; observers hear only of real changes.
        if (m_Item == item)
            return;
        m_Item = item;
        for (const auto& entry : m_ItemObservers)
            observers.push_back(entry.second);
    }
    // Called from a copy with the lock released, so an observer may use the player, including
    // adding or removing observers.
    for (const CurrentItemObserver& observer : observers)
        observer(item);
}

void MediaPlayer::ReplaceCurrentItem(const std::shared_ptr<MediaPlayerItem>& item)
{
    // Attached first, so the item's status task is already posted when observers learn of it. A
    // null item just clears the current one.
    if (item != nullptr)
        item->AttachToPlayer();
    SetCurrentItem(item);
}

int MediaPlayer::AddCurrentItemObserver(CurrentItemObserver observer, bool initial)
{
    int id;
    std::shared_ptr<MediaPlayerItem> item;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        id = m_NextObserver++;
        m_ItemObservers.emplace_back(id, observer);
        item = m_Item;
    }
    // Observers added with `initial` get the item current at registration, which may be null.
    if (initial)
        observer(item);
    return id;
}

void MediaPlayer::RemoveCurrentItemObserver(int id)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_ItemObservers.erase(
        std::remove_if(m_ItemObservers.begin(), m_ItemObservers.end(), [id](const auto& e) { return e.first == id; }),
        m_ItemObservers.end());
}

// Moves the item by rate times seconds, so a negative rate plays backwards. Without an item, at
// rate 0 or before the item is ready, time does not move.
void MediaPlayer::Advance(double seconds)
{
    std::shared_ptr<MediaPlayerItem> item;
    float rate;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        item = m_Item;
        rate = m_Rate;
    }
    if (item == nullptr || rate == 0.0f || item->GetStatus() != kPlayerItemStatusReadyToPlay)
        return;
    const double duration = item->GetDurationSeconds();
    const double before = item->GetPositionSeconds();
    item->SetPositionSeconds(before + rate * seconds);
    // Reports the end only when this step crosses it. With duration 10, position 9.9 and a step of
    // 0.2 the end is posted and the position clamped to 10; the next step starts at 10 and posts
    // nothing.
    if (rate > 0 && before < duration && before + rate * seconds >= duration)
    {
        // The rate is cleared before the end is posted, so end observers find the player already
        // stopped.
        if (m_ActionAtEnd != kPlayerActionAtItemEndNone) // pause, or advance with no item after this one
            SetRate(0.0f);
        item->PostEnd();
    }
}

void MediaPlayer::RenderAudio(uint32_t frames)
{
    std::shared_ptr<MediaPlayerItem> item = GetCurrentItem();
    if (item == nullptr)
        return;
    const float rate = GetRate();
    std::shared_ptr<MediaPlayer> self = shared_from_this();
    // Item and rate are fixed at the time of the request, but the position is read when the task
    // runs, so a seek in between shifts what is rendered. The strong reference keeps the player
    // alive until then.
    GetMediaAudioQueue().Post([self, frames, item, rate] { self->RenderAudioNow(frames, item, rate); });
}

// Renders each audio track separately: cut the samples at the item's position, pass them through
// the tap or apply the volume, and store the result interleaved. Tracks that produce nothing keep
// an empty slot, so slot numbers match the clip's audio tracks. Without a clip the previous output
// stays.
void MediaPlayer::RenderAudioNow(uint32_t frames, std::shared_ptr<MediaPlayerItem> item, float rate)
{
    std::shared_ptr<const Clip> clip = item->GetClip();
    if (clip == nullptr)
        return;
    std::shared_ptr<const AudioMix> mix = item->GetAudioMix();
    const double sourceSeconds = item->GetPositionSeconds() * item->GetSourceScale();
    std::vector<std::vector<float>> outputs(clip->audioTracks.size());
    for (size_t a = 0; a < clip->audioTracks.size(); ++a)
    {
        const ClipAudioTrack& track = clip->audioTracks[a];
        // Same numbering as MediaAsset::Finish: audio index 0 has track ID 2.
        const int32_t trackID = static_cast<int32_t>(a + 2);
        if (!item->IsAudioTrackEnabled(trackID) || track.channels == 0 || track.channels > kMaxAudioBuffers)
            continue;
        const uint32_t channels = track.channels;
        // At 1.5 seconds and 48000 Hz the first sample frame is 72000.
        const int64_t first = static_cast<int64_t>(std::llround(sourceSeconds * track.sampleRate));
        std::vector<std::vector<float>> source(channels, std::vector<float>(frames, 0.0f));
        for (uint32_t j = 0; j < frames; ++j)
        {
            const int64_t frame = first + j;
            // Past the end of the track the loop stops and the remaining samples keep their
            // initial zeros, so the block is padded with silence.
            if (frame < 0 || frame >= static_cast<int64_t>(track.SampleFrameCount()))
                break;
            // Clip samples are interleaved while taps want one buffer per channel. Frame 2 of
            // channel 1 in a stereo track is sample 2 * 2 + 1 = 5.
            for (uint32_t ch = 0; ch < channels; ++ch)
                source[ch][j] = track.samples[static_cast<size_t>(frame) * channels + ch];
        }
        AudioBufferList sourceList;
        sourceList.numberBuffers = channels;
        for (uint32_t ch = 0; ch < channels; ++ch)
            sourceList.buffers[ch] = {1, frames * 4u, source[ch].data()};
        const int32_t scale = static_cast<int32_t>(track.sampleRate);
        // While paused the range has zero duration, yet a tap is still called, so it can tell a
        // paused render from a playing one.
        MediaTimeRange range{MediaTime::Make(first, scale), MediaTime::Make(rate != 0.0f ? frames : 0, scale)};

        const AudioMixInputParameters* parameters = nullptr;
        // The search does not stop at a match, so the last entry for a track wins. The pointer
        // stays valid because `mix` holds the mix until the function ends.
        if (mix != nullptr)
            for (const AudioMixInputParameters& p : mix->inputParameters)
                if (p.trackID == trackID)
                    parameters = &p;
        std::vector<std::vector<float>> played;
        if (parameters != nullptr && parameters->tap != nullptr)
        {
            // The output is taken from this storage, so a tap has to write into the buffers it is
            // given; swapping their data pointers would have no effect on the result.
            std::vector<std::vector<float>> storage(channels, std::vector<float>(frames, 0.0f));
            AudioBufferList list;
            list.numberBuffers = channels;
            for (uint32_t ch = 0; ch < channels; ++ch)
                list.buffers[ch] = {1, frames * 4u, storage[ch].data()};
            AudioStreamFormat format;
            format.sampleRate = track.sampleRate;
            format.channelsPerFrame = channels;
            parameters->tap->Process(frames, &list, &sourceList, range, format);
            bool audible = false;
            // A tap signals silence by setting the byte size of its buffers to 0. One buffer with
            // bytes left is enough for the track to count as audible.
            for (uint32_t ch = 0; ch < list.numberBuffers; ++ch)
                audible = audible || list.buffers[ch].dataByteSize > 0;
            if (audible)
                played = storage;
        }
        else if (rate != 0.0f)
        {
            // Volume applies only to tracks without a tap; a track that is not named in the mix
            // plays at full level.
            const float volume = parameters != nullptr ? parameters->volume : 1.0f;
            played = source;
            for (std::vector<float>& channel : played)
                for (float& value : channel)
                    value *= volume;
        }
        if (!played.empty())
        {
            std::vector<float>& out = outputs[a];
            out.resize(static_cast<size_t>(frames) * channels);
            for (uint32_t j = 0; j < frames; ++j)
                for (uint32_t ch = 0; ch < channels; ++ch)
                    out[j * channels + ch] = played[ch][j];
        }
    }
    // Taken only now, so that tap callbacks ran without the player's lock and readers see either
    // the old block or the complete new one.
    std::lock_guard<std::mutex> lock(m_Lock);
    m_PlatformOutput = std::move(outputs);
}

std::vector<float> MediaPlayer::GetPlatformAudioOutput(size_t audioTrack) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // An index past the end and a track that rendered nothing both give an empty vector.
    return audioTrack < m_PlatformOutput.size() ? m_PlatformOutput[audioTrack] : std::vector<float>();
}

void AdvanceMediaClock(double seconds)
{
    // Strong references are collected first and the list lock released before advancing, so a
    // player cannot disappear halfway through and Advance runs without holding up the creation of
    // players.
    std::vector<std::shared_ptr<MediaPlayer>> players;
    {
        std::lock_guard<std::mutex> lock(s_PlayersLock);
        for (const std::weak_ptr<MediaPlayer>& weak : s_Players)
            if (std::shared_ptr<MediaPlayer> player = weak.lock())
                players.push_back(player);
    }
    for (const std::shared_ptr<MediaPlayer>& player : players)
        player->Advance(seconds);
}
} // namespace media
