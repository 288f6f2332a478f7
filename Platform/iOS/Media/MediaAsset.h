// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Assets of the media layer: URLs, an asset that loads its keys ("tracks", "playable", "duration") on the platform
// queue, its tracks, a resource loader that asks a delegate for the bytes of custom-scheme URLs, and a
// composition over one asset that can be time-scaled. Clips are read whole into memory (ClipFormat.h).
//
// Where the bytes come from: "file" URLs are read from the path; URLs of a scheme with a resource-loader delegate
// are asked of the delegate on its queue (content information first, then data requests from offset 0 until every
// byte came; each request must be finished inside the delegate call); "http" and "https" fail (no network here).
// Readable bytes that are not a clip load "tracks" (none) and answer not playable; the player item then fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/iOS/Media/ClipFormat.h"
#include "Platform/iOS/Media/MediaTime.h"

namespace media
{
class MediaQueue;

/// FourCC as c0 << 24 | c1 << 16 | c2 << 8 | c3.
constexpr uint32_t MakeFourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}
inline constexpr uint32_t kPixelFormat32BGRA = MakeFourCC("BGRA");
inline constexpr uint32_t kPixelFormat32ARGB = 32;
inline constexpr uint32_t kPixelFormat24BGR = MakeFourCC("24BG");
inline constexpr char kMediaTypeVideo[] = "vide";
inline constexpr char kMediaTypeAudio[] = "soun";

struct MediaURL
{
    std::string absoluteString; // as given, percent escapes kept
    std::string scheme;         // letters before "://" (or ":"), empty when none
    std::string path;           // after "scheme://", percent escapes decoded

    static MediaURL WithString(const std::string& text);
    /// "file://" and the path, percent-escaped; an empty path gives an empty URL.
    static MediaURL FileURLWithPath(const std::string& path);
    bool IsEmpty() const { return absoluteString.empty(); }
};

/// Percent-escapes every byte outside the URL characters (as a URL string built from free text needs).
std::string AddPercentEscapes(const std::string& text);
std::string RemovePercentEscapes(const std::string& text);
/// Case-insensitive ASCII equality.
bool EqualsIgnoringCase(const std::string& a, const std::string& b);

/// Bytes handed over without copying; the deallocator runs when the last holder lets go (any thread).
class MediaData
{
public:
    MediaData(const uint8_t* bytes, size_t length, std::function<void()> deallocator)
        : m_Bytes(bytes), m_Length(length), m_Deallocator(std::move(deallocator))
    {
    }
    ~MediaData()
    {
        if (m_Deallocator)
            m_Deallocator();
    }
    MediaData(const MediaData&) = delete;
    MediaData& operator=(const MediaData&) = delete;
    const uint8_t* GetBytes() const { return m_Bytes; }
    size_t GetLength() const { return m_Length; }

private:
    const uint8_t* m_Bytes;
    size_t m_Length;
    std::function<void()> m_Deallocator;
};

struct ContentInformationRequest
{
    std::string contentType;
    uint64_t contentLength = 0;
    bool byteRangeAccessSupported = false;
};

struct DataRequest
{
    int64_t requestedOffset = 0;
    int64_t requestedLength = 0;
    int64_t currentOffset = 0;
};

/// One request of the resource loader. The delegate answers on its queue; the asset reads the responses after.
class LoadingRequest
{
public:
    LoadingRequest(MediaURL url, bool wantsContentInformation, bool wantsData, int64_t offset, int64_t length);
    const MediaURL& GetURL() const { return m_URL; }
    /// Null when the request asks no content information / no data.
    ContentInformationRequest* GetContentInformationRequest()
    {
        return m_HasContentInformation ? &m_ContentInformation : nullptr;
    }
    DataRequest* GetDataRequest() { return m_HasData ? &m_Data : nullptr; }
    void RespondWithData(std::shared_ptr<MediaData> data);
    void FinishLoading() { m_Finished = true; }
    bool IsFinished() const { return m_Finished; }
    void Cancel() { m_Cancelled.store(true); }
    bool IsCancelled() const { return m_Cancelled.load(); }
    const std::vector<std::shared_ptr<MediaData>>& GetResponses() const { return m_Responses; }
    /// Drops the responses (their deallocators run).
    void ClearResponses() { m_Responses.clear(); }

private:
    MediaURL m_URL;
    bool m_HasContentInformation;
    bool m_HasData;
    ContentInformationRequest m_ContentInformation;
    DataRequest m_Data;
    std::vector<std::shared_ptr<MediaData>> m_Responses;
    bool m_Finished = false;
    std::atomic<bool> m_Cancelled{false};
};

class MediaResourceLoader;

class ResourceLoaderDelegate
{
public:
    virtual ~ResourceLoaderDelegate() = default;
    /// True when the delegate takes the request (and, in this layer, finished it before returning).
    virtual bool ShouldWaitForLoadingOfRequestedResource(MediaResourceLoader& loader, LoadingRequest& request) = 0;
    virtual void DidCancelLoadingRequest(MediaResourceLoader&, LoadingRequest&) {}
};

class MediaResourceLoader
{
public:
    /// Null removes the delegate. The delegate must outlive the requests already handed to its queue.
    void SetDelegate(ResourceLoaderDelegate* delegate, MediaQueue* queue);
    ResourceLoaderDelegate* GetDelegate() const;
    MediaQueue* GetDelegateQueue() const;

private:
    mutable std::mutex m_Lock;
    ResourceLoaderDelegate* m_Delegate = nullptr;
    MediaQueue* m_Queue = nullptr;
};

enum MediaKeyStatus
{
    kMediaKeyUnknown = 0,
    kMediaKeyLoading = 1,
    kMediaKeyLoaded = 2,
    kMediaKeyFailed = 3,
};

struct AudioFormat
{
    double sampleRate = 0.0;
    uint32_t channelsPerFrame = 0;
};

struct FormatDescription
{
    uint32_t mediaSubType = 0;
    int32_t depth = 0; // bits per pixel of a video format
    float width = 0;   // presentation dimensions of a video format
    float height = 0;
    AudioFormat audio; // the richest decodable format of an audio format
};

class MediaAssetTrack
{
public:
    std::string mediaType;
    int32_t trackID = 0;
    float naturalWidth = 0, naturalHeight = 0;
    int32_t naturalTimeScale = 0;
    MediaTimeRange timeRange;
    float nominalFrameRate = 0;
    float estimatedDataRate = 0;
    std::string languageCode;
    std::vector<FormatDescription> formatDescriptions;
    uint32_t audioIndex = 0; // which audio track of the clip
};

class MediaAsset : public std::enable_shared_from_this<MediaAsset>
{
public:
    /// Null for an empty URL.
    static std::shared_ptr<MediaAsset> CreateWithURL(const MediaURL& url, bool preferPreciseDurationAndTiming);
    const MediaURL& GetURL() const { return m_URL; }
    MediaResourceLoader& GetResourceLoader() { return m_ResourceLoader; }

    /// Loads the keys on the platform queue, then calls the completion there.
    void LoadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion);
    /// The key's status; the reason of a failure in `outError` when given.
    MediaKeyStatus StatusOfValueForKey(const std::string& key, std::string* outError) const;
    bool IsPlayable() const;
    MediaTime GetDuration() const;
    std::vector<std::shared_ptr<MediaAssetTrack>> GetTracks() const;
    std::vector<std::shared_ptr<MediaAssetTrack>> TracksWithMediaType(const char* mediaType) const;
    /// The decoded clip once "tracks" loaded; null otherwise (also for bytes that are not a clip).
    std::shared_ptr<const Clip> GetClip() const;
    /// Why the bytes are not a clip (empty when they are, or nothing loaded yet).
    std::string GetDecodeError() const;

    /// Test switch: the next `count` loads of `key` fail (-1: every load until reset).
    static void SetKeyLoadFailures(const std::string& key, int count);
    static void ResetKeyLoadFailures();
    /// How many key loads were started since the process began.
    static int GetLoadCount();

private:
    void Load(std::vector<std::string> keys, std::function<void()> completion);
    bool FetchBytes(std::vector<uint8_t>& bytes, std::string& error);
    void Finish(const std::vector<std::string>& keys, bool fetched, const std::vector<uint8_t>& bytes, const std::string& error);

    MediaURL m_URL;
    MediaResourceLoader m_ResourceLoader;
    mutable std::mutex m_Lock;
    MediaKeyStatus m_TracksStatus = kMediaKeyUnknown;
    MediaKeyStatus m_PlayableStatus = kMediaKeyUnknown;
    MediaKeyStatus m_DurationStatus = kMediaKeyUnknown;
    std::string m_LoadError;
    std::string m_DecodeError;
    std::shared_ptr<const Clip> m_Clip;
    std::vector<std::shared_ptr<MediaAssetTrack>> m_Tracks;
};

/// A composition over one asset's range, optionally time-scaled (the one segment the video loader uses).
class MediaComposition
{
public:
    /// Inserts `range` of the asset at `at` (zero only); false when the asset has no loaded clip or the range is
    /// invalid or empty.
    bool InsertTimeRange(const MediaTimeRange& range, const std::shared_ptr<MediaAsset>& asset, MediaTime at,
                         std::string* outError);
    /// Scales the inserted range to last `duration`.
    void ScaleTimeRange(const MediaTimeRange& range, MediaTime duration);
    MediaTime GetDuration() const;
    std::shared_ptr<MediaAsset> GetSourceAsset() const { return m_Asset; }
    /// Source seconds per composition second (1 until scaled).
    double GetSourcePerCompositionSecond() const;

private:
    mutable std::mutex m_Lock;
    std::shared_ptr<MediaAsset> m_Asset;
    MediaTime m_SourceDuration = MediaTime::Invalid();
    MediaTime m_Duration = MediaTime::Invalid();
};
} // namespace media
