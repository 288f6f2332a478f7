// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Playback in the media layer: player items (over an asset or a composition), a player on a clock the tests
// drive (`AdvanceMediaClock`), a video output handing out BGRA pixel buffers, audio mixes with per-track volume
// and audio processing taps called on the layer's audio thread (`RenderAudio`).
//
// Threads: the owner calls items and players on one thread. Status and current-item observations, end and stall
// notifications and seek completions are delivered on the platform queue (GetMediaPlatformQueue). Taps are
// called on the audio queue (GetMediaAudioQueue). Items lock what the audio thread reads.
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

namespace media
{
class AudioProcessingTap;
class MediaPlayerItem;

// ---- Audio processing taps ----

struct AudioBuffer
{
    uint32_t numberChannels = 1;
    uint32_t dataByteSize = 0;
    void* data = nullptr;
};

inline constexpr uint32_t kMaxAudioBuffers = 16;
struct AudioBufferList
{
    uint32_t numberBuffers = 0;
    AudioBuffer buffers[kMaxAudioBuffers];
};

/// The processing format handed to a tap's prepare callback: non-interleaved 32-bit float.
struct AudioStreamFormat
{
    double sampleRate = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bytesPerFrame = 4;
};

enum AudioTapCreationFlags : uint32_t
{
    kAudioTapCreationFlagPreEffects = 1,
    kAudioTapCreationFlagPostEffects = 2,
};

struct AudioProcessingTapCallbacks
{
    int version = 0;
    void* clientInfo = nullptr;
    void (*init)(AudioProcessingTap* tap, void* clientInfo, void** outStorage) = nullptr;
    void (*finalize)(AudioProcessingTap* tap) = nullptr;
    void (*prepare)(AudioProcessingTap* tap, long maxFrames, const AudioStreamFormat* format) = nullptr;
    void (*unprepare)(AudioProcessingTap* tap) = nullptr;
    void (*process)(AudioProcessingTap* tap, long numberFrames, uint32_t flags, AudioBufferList* bufferList, long* outFrames,
                    uint32_t* outFlags) = nullptr;
};

/// A tap: init runs at creation, finalize when the last reference (the creator's, the audio mixes') goes.
class AudioProcessingTap
{
public:
    ~AudioProcessingTap();
    void* GetStorage() const { return m_Storage; }
    uint32_t GetCreationFlags() const { return m_Flags; }

    // The audio thread's side (RenderAudio).
    void Process(long frames, AudioBufferList* list, const AudioBufferList* source, const MediaTimeRange& range,
                 const AudioStreamFormat& format);
    /// Copies the source audio of the current cycle into `list` (its buffers must be large enough). 0 on success.
    int GetSourceAudio(long frames, AudioBufferList* list, uint32_t* outFlags, MediaTimeRange* outRange, long* outFrames);

private:
    friend int AudioProcessingTapCreate(const AudioProcessingTapCallbacks&, uint32_t, std::shared_ptr<AudioProcessingTap>*);
    AudioProcessingTapCallbacks m_Callbacks;
    uint32_t m_Flags = 0;
    void* m_Storage = nullptr;
    bool m_Prepared = false;
    const AudioBufferList* m_Source = nullptr;
    MediaTimeRange m_Range;
    long m_SourceFrames = 0;
};

/// Creates a tap (its init callback runs now). 0 on success; -50 for an unknown callbacks version or no process.
int AudioProcessingTapCreate(const AudioProcessingTapCallbacks& callbacks, uint32_t flags,
                             std::shared_ptr<AudioProcessingTap>* outTap);

struct AudioMixInputParameters
{
    int32_t trackID = 0;
    float volume = 1.0f; // the volume set at time zero
    std::shared_ptr<AudioProcessingTap> tap;
};

struct AudioMix
{
    std::vector<AudioMixInputParameters> inputParameters;
};

// ---- Video output ----

/// A decoded frame handed to the owner (shared: released by dropping the reference).
struct PixelBuffer
{
    uint32_t pixelFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerRow = 0;
    std::vector<uint8_t> data;
    MediaTime sourceTime; // presentation time of the frame in the clip
};
using PixelBufferRef = std::shared_ptr<const PixelBuffer>;

struct PixelBufferAttributes
{
    uint32_t pixelFormat = 0;
    bool openGLESCompatible = false;
    bool hasIOSurfaceProperties = false;
    bool metalCompatible = false;
};

class VideoOutput
{
public:
    /// Null unless the pixel format is 32-bit BGRA (or while creation is switched off for tests).
    static std::shared_ptr<VideoOutput> Create(const PixelBufferAttributes& attributes);
    static void SetCreationFails(bool fails);
    const PixelBufferAttributes& GetAttributes() const { return m_Attributes; }
    /// True when the frame shown at that item time differs from the last one copied.
    bool HasNewPixelBufferForItemTime(MediaTime itemTime) const;
    /// The frame shown at that item time (null without an item or frames); `outDisplayTime` gets its item time.
    PixelBufferRef CopyPixelBufferForItemTime(MediaTime itemTime, MediaTime* outDisplayTime);

private:
    friend class MediaPlayerItem;
    int64_t FrameIndexFor(MediaTime itemTime) const;
    PixelBufferAttributes m_Attributes;
    std::weak_ptr<MediaPlayerItem> m_Item;
    int64_t m_LastFrame = -1;
};

// ---- Items and players ----

enum MediaPlayerItemStatus
{
    kPlayerItemStatusUnknown = 0,
    kPlayerItemStatusReadyToPlay = 1,
    kPlayerItemStatusFailed = 2,
};

struct MediaPlayerItemTrack
{
    std::shared_ptr<MediaAssetTrack> assetTrack;
    bool enabled = true;
};

inline constexpr char kAudioTimePitchAlgorithmTimeDomain[] = "TimeDomain";
inline constexpr char kAudioTimePitchAlgorithmVarispeed[] = "Varispeed";

class MediaPlayerItem : public std::enable_shared_from_this<MediaPlayerItem>
{
public:
    static std::shared_ptr<MediaPlayerItem> CreateWithAsset(const std::shared_ptr<MediaAsset>& asset);
    static std::shared_ptr<MediaPlayerItem> CreateWithComposition(const std::shared_ptr<MediaComposition>& composition);
    /// Test switch: item creation answers null.
    static void SetCreationFails(bool fails);

    /// The asset the item plays (the composition's source for a composition).
    const std::shared_ptr<MediaAsset>& GetAsset() const { return m_Asset; }
    const std::shared_ptr<MediaComposition>& GetComposition() const { return m_Composition; }
    int GetStatus() const;
    std::string GetErrorDescription() const;

    using StatusObserver = std::function<void(int status)>;
    /// With `initial` the observer is called at once with the current status; later changes arrive on the
    /// platform queue. Returns an id for RemoveStatusObserver.
    int AddStatusObserver(StatusObserver observer, bool initial);
    void RemoveStatusObserver(int id);
    int AddEndObserver(std::function<void()> observer);
    int AddStallObserver(std::function<void()> observer);
    void RemoveNotificationObserver(int id);
    size_t GetObserverCount() const;

    /// The item's tracks (one per asset track, enabled) once the item is ready.
    std::vector<MediaPlayerItemTrack> GetTracks() const;
    void SetTrackEnabled(size_t index, bool enabled);
    bool IsAudioTrackEnabled(int32_t trackID) const;

    void SetAudioMix(std::shared_ptr<const AudioMix> mix);
    std::shared_ptr<const AudioMix> GetAudioMix() const;
    void SetAudioTimePitchAlgorithm(const std::string& algorithm);
    std::string GetAudioTimePitchAlgorithm() const;
    /// Every algorithm set, in order (tests).
    std::vector<std::string> GetAudioTimePitchAlgorithmHistory() const;

    bool CanStepForward() const;
    void StepByCount(int count);
    /// Item time (composition time for a composition), at the clip's time scale.
    MediaTime GetCurrentTime() const;
    MediaTime GetDuration() const;
    void AddOutput(const std::shared_ptr<VideoOutput>& output);
    void RemoveOutput(const std::shared_ptr<VideoOutput>& output);
    std::vector<std::shared_ptr<VideoOutput>> GetOutputs() const;

    /// The platform reports a stall (tests): the stall observers are called on the platform queue.
    void ReportPlaybackStalled();

    // Used by the player and the video output.
    void AttachToPlayer();
    double GetPositionSeconds() const;
    void SetPositionSeconds(double seconds);
    double GetDurationSeconds() const;
    /// Source seconds per item second.
    double GetSourceScale() const;
    std::shared_ptr<const Clip> GetClip() const { return m_Asset != nullptr ? m_Asset->GetClip() : nullptr; }
    void PostEnd();

private:
    struct Observer
    {
        int id;
        int kind; // 0 status, 1 end, 2 stall
        std::function<void(int)> call;
    };
    void Notify(int kind, int value);

    std::shared_ptr<MediaAsset> m_Asset;
    std::shared_ptr<MediaComposition> m_Composition;
    mutable std::mutex m_Lock;
    int m_Status = kPlayerItemStatusUnknown;
    std::string m_Error;
    bool m_Attached = false;
    std::vector<Observer> m_Observers;
    int m_NextObserver = 1;
    std::vector<MediaPlayerItemTrack> m_Tracks;
    std::shared_ptr<const AudioMix> m_AudioMix;
    std::string m_PitchAlgorithm = "Spectral";
    std::vector<std::string> m_PitchHistory;
    double m_Position = 0.0;
    std::vector<std::shared_ptr<VideoOutput>> m_Outputs;
};

enum MediaPlayerActionAtItemEnd
{
    kPlayerActionAtItemEndAdvance = 0,
    kPlayerActionAtItemEndPause = 1,
    kPlayerActionAtItemEndNone = 2,
};

struct MediaSeekRecord
{
    MediaTime time;
    MediaTime toleranceBefore;
    MediaTime toleranceAfter;
};

class MediaPlayer : public std::enable_shared_from_this<MediaPlayer>
{
public:
    /// A player whose current item is `item` (null: no item). Null while creation is switched off for tests.
    static std::shared_ptr<MediaPlayer> CreateWithPlayerItem(const std::shared_ptr<MediaPlayerItem>& item);
    static void SetCreationFails(bool fails);
    /// Test switch: a new player reports its current item only on the platform queue, after the item's status.
    static void SetCurrentItemArrivesLate(bool late);

    float GetRate() const;
    void SetRate(float rate);
    void Play() { SetRate(1.0f); }
    void Pause() { SetRate(0.0f); }
    /// Seeks in item time; the completion gets true on the platform queue, or false when a later seek
    /// interrupted it first.
    void Seek(MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter, std::function<void(bool finished)> completion);
    const std::vector<MediaSeekRecord>& GetSeekLog() const { return m_SeekLog; }
    void SetActionAtItemEnd(int action) { m_ActionAtEnd = action; }
    int GetActionAtItemEnd() const { return m_ActionAtEnd; }

    std::shared_ptr<MediaPlayerItem> GetCurrentItem() const;
    void ReplaceCurrentItem(const std::shared_ptr<MediaPlayerItem>& item);
    using CurrentItemObserver = std::function<void(const std::shared_ptr<MediaPlayerItem>& item)>;
    int AddCurrentItemObserver(CurrentItemObserver observer, bool initial);
    void RemoveCurrentItemObserver(int id);

    /// Moves the current item's time by rate × seconds (the clock). Reaching the end stops at the end, posts the
    /// end notification and applies the action at the end (pause sets the rate to 0).
    void Advance(double seconds);
    /// Posts one audio cycle of `frames` frames per enabled audio track to the audio thread.
    void RenderAudio(uint32_t frames);
    /// What the platform's own output of an audio track (by index among audio tracks) played last: interleaved
    /// samples, empty when silent.
    std::vector<float> GetPlatformAudioOutput(size_t audioTrack) const;

private:
    void SetCurrentItem(const std::shared_ptr<MediaPlayerItem>& item);
    void RenderAudioNow(uint32_t frames, std::shared_ptr<MediaPlayerItem> item, float rate);

    mutable std::mutex m_Lock;
    std::shared_ptr<MediaPlayerItem> m_Item;
    float m_Rate = 0.0f;
    int m_ActionAtEnd = kPlayerActionAtItemEndAdvance;
    std::vector<std::pair<int, CurrentItemObserver>> m_ItemObservers;
    int m_NextObserver = 1;
    std::shared_ptr<std::function<void(bool)>> m_PendingSeek;
    std::vector<MediaSeekRecord> m_SeekLog;
    std::vector<std::vector<float>> m_PlatformOutput;
};

/// Advances every live player by `seconds` (the clock tests drive).
void AdvanceMediaClock(double seconds);
} // namespace media
