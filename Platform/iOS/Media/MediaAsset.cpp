// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Media/MediaAsset.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "Platform/iOS/Media/MediaQueue.h"

namespace media
{
namespace
{
// Loads clip files for the media layer and publishes what it learned through keyed statuses. A
// load marks the keys as loading, fetches the whole byte stream from a file or a delegate, decodes
// it with no lock held, and then stores clip, tracks, errors and statuses together under m_Lock.
// The completion runs after that store, so getters called from it see the finished result. The
// failure table and the load counter here are shared by every asset in the process. A composition
// reads its source clip from an asset, so the asset must be loaded before a range is inserted.
std::mutex s_FailureLock;
std::map<std::string, int> s_KeyFailures;
std::atomic<int> s_LoadCount{0};

// Uses up one planned failure of the key. A count of 2 gives true, true, then false, with the
// entry staying in the map at 0. A negative count is never decremented, so it keeps failing until
// the table is changed.
bool TakeKeyFailure(const std::string& key)
{
    std::lock_guard<std::mutex> lock(s_FailureLock);
    auto it = s_KeyFailures.find(key);
    if (it == s_KeyFailures.end() || it->second == 0)
        return false;
    if (it->second > 0)
        --it->second;
    return true;
}

bool IsUnreservedURLCharacter(unsigned char c)
{
    // strchr also matches the terminating zero of its list, so a zero byte would pass this test.
    // AddPercentEscapes checks for zero first for that reason.
    return std::isalnum(c) || std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr;
}
} // namespace

// The percent sign counts as a permitted character, so text that already holds "%20" passes
// through unchanged, while a plain space becomes "%20". A zero byte becomes "%00".
std::string AddPercentEscapes(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (c != 0 && IsUnreservedURLCharacter(c))
            out += static_cast<char>(c);
        else
        {
            out += '%';
            // The high four bits come first, then the low four: byte 0xE9 gives kHex[14] and
            // kHex[9], so "%E9".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string RemovePercentEscapes(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Both hex digits must lie inside the text. A lone "%", a trailing "%4" or "%zz" is copied
        // as it stands, and because the digits are checked first, stoi has valid input and does
        // not throw.
        if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

MediaURL MediaURL::WithString(const std::string& text)
{
    MediaURL url;
    url.absoluteString = text;
    size_t letters = 0;
    while (letters < text.size() && (std::isalnum(static_cast<unsigned char>(text[letters])) || text[letters] == '+' ||
                                     text[letters] == '-' || text[letters] == '.'))
        ++letters;
    // A scheme must start with a letter and be followed by a colon. "1a:b" or "/tmp/x" therefore
    // has no scheme, and the whole text is taken as the path.
    if (letters > 0 && std::isalpha(static_cast<unsigned char>(text[0])) && letters < text.size() && text[letters] == ':')
    {
        url.scheme = text.substr(0, letters);
        const size_t rest = text.compare(letters, 3, "://") == 0 ? letters + 3 : letters + 1;
        url.path = RemovePercentEscapes(text.substr(rest));
    }
    else
        url.path = RemovePercentEscapes(text);
    return url;
}

MediaURL MediaURL::FileURLWithPath(const std::string& path)
{
    if (path.empty())
        return MediaURL();
    return WithString("file://" + AddPercentEscapes(path));
}

LoadingRequest::LoadingRequest(MediaURL url, bool wantsContentInformation, bool wantsData, int64_t offset, int64_t length)
    : m_URL(std::move(url)), m_HasContentInformation(wantsContentInformation), m_HasData(wantsData)
{
    m_Data.requestedOffset = offset;
    m_Data.requestedLength = length;
    // The current offset starts at the requested offset and RespondWithData moves it on by each
    // block's length, so a delegate can answer in pieces: offset 2 followed by blocks of 5 and 3
    // bytes ends at 10.
    m_Data.currentOffset = offset;
}

void LoadingRequest::RespondWithData(std::shared_ptr<MediaData> data)
{
    if (data == nullptr)
        return;
    m_Data.currentOffset += static_cast<int64_t>(data->GetLength());
    // The request shares ownership of the block, so the bytes behind it stay valid until the
    // responses are cleared or the request is destroyed.
    m_Responses.push_back(std::move(data));
}

void MediaResourceLoader::SetDelegate(ResourceLoaderDelegate* delegate, MediaQueue* queue)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Delegate = delegate;
    // Removing the delegate also drops the queue, so no queue pointer is kept without a delegate
    // to go with it.
    m_Queue = delegate != nullptr ? queue : nullptr;
}

ResourceLoaderDelegate* MediaResourceLoader::GetDelegate() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Delegate;
}

MediaQueue* MediaResourceLoader::GetDelegateQueue() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Queue;
}

std::shared_ptr<MediaAsset> MediaAsset::CreateWithURL(const MediaURL& url, bool)
{
    if (url.IsEmpty())
        return nullptr;
    std::shared_ptr<MediaAsset> asset(new MediaAsset());
    asset->m_URL = url;
    return asset;
}

void MediaAsset::SetKeyLoadFailures(const std::string& key, int count)
{
    std::lock_guard<std::mutex> lock(s_FailureLock);
    // Replaces any remaining count rather than adding to it. A count of 0 behaves like no entry.
    s_KeyFailures[key] = count;
}

void MediaAsset::ResetKeyLoadFailures()
{
    std::lock_guard<std::mutex> lock(s_FailureLock);
    s_KeyFailures.clear();
}

int MediaAsset::GetLoadCount()
{
    return s_LoadCount.load();
}

// All three statuses go to loading whatever keys are listed; the list only decides which planned
// failures Finish applies. A clip and tracks from an earlier load stay readable until Finish
// replaces them. The completion is called without a test, so it must hold a callable.
void MediaAsset::LoadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion)
{
    ++s_LoadCount;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_TracksStatus = m_PlayableStatus = m_DurationStatus = kMediaKeyLoading;
    }
    // The posted work holds a strong reference, so the asset lives until its completion has run
    // even when the caller drops it.
    std::shared_ptr<MediaAsset> self = shared_from_this();
    MediaQueue* delegateQueue = m_ResourceLoader.GetDelegateQueue();
    // File URLs skip the delegate even when one is set. Without a delegate or its queue, fetching
    // and finishing both happen on the platform queue through Load.
    if (m_ResourceLoader.GetDelegate() != nullptr && delegateQueue != nullptr && !EqualsIgnoringCase(m_URL.scheme, "file"))
    {
        // Bytes asked of the delegate on its queue; the result is delivered on the platform queue.
        delegateQueue->Post(
            [self, keys, completion]
            {
                std::vector<uint8_t> bytes;
                std::string error;
                const bool fetched = self->FetchBytes(bytes, error);
                GetMediaPlatformQueue().Post(
                    [self, keys, completion, fetched, bytes = std::move(bytes), error]
                    {
                        self->Finish(keys, fetched, bytes, error);
                        completion();
                    });
            });
        return;
    }
    GetMediaPlatformQueue().Post([self, keys, completion] { self->Load(keys, completion); });
}

void MediaAsset::Load(std::vector<std::string> keys, std::function<void()> completion)
{
    std::vector<uint8_t> bytes;
    std::string error;
    const bool fetched = FetchBytes(bytes, error);
    Finish(keys, fetched, bytes, error);
    completion();
}

// Picks the source by scheme, and the order matters: http and https fail before a delegate is
// considered. Bytes are appended, so callers pass an empty vector. On false, `error` holds the
// reason and `bytes` may hold a partial read.
bool MediaAsset::FetchBytes(std::vector<uint8_t>& bytes, std::string& error)
{
    if (EqualsIgnoringCase(m_URL.scheme, "http") || EqualsIgnoringCase(m_URL.scheme, "https"))
    {
        error = "The Internet connection appears to be offline.";
        return false;
    }
    if (EqualsIgnoringCase(m_URL.scheme, "file"))
    {
        FILE* file = std::fopen(m_URL.path.c_str(), "rb");
        if (file == nullptr)
        {
            error = "The file \"" + m_URL.path + "\" couldn't be opened.";
            return false;
        }
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        // fread returns 0 both at the end of the file and on an error. Only ferror tells them
        // apart, and it has to be asked before the file is closed.
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed)
            error = "The file \"" + m_URL.path + "\" couldn't be read.";
        return !failed;
    }
    ResourceLoaderDelegate* delegate = m_ResourceLoader.GetDelegate();
    if (delegate == nullptr)
    {
        error = "The requested URL was not found on this server.";
        return false;
    }
    // The first request asks the content information and the first two bytes, as the platform's does.
    LoadingRequest information(m_URL, true, true, 0, 2);
    if (!delegate->ShouldWaitForLoadingOfRequestedResource(m_ResourceLoader, information) || !information.IsFinished())
    {
        error = "The resource loader declined the request.";
        return false;
    }
    // The pointer is not null because this request was built asking for content information. A
    // length left at its default of 0 gives an empty buffer and a successful fetch, leaving the
    // verdict to DecodeClip.
    const uint64_t length = information.GetContentInformationRequest()->contentLength;
    for (const std::shared_ptr<MediaData>& data : information.GetResponses())
        bytes.insert(bytes.end(), data->GetBytes(), data->GetBytes() + data->GetLength());
    // The first request asks for two bytes, so content of length 1 may come back with one too
    // many.
    if (bytes.size() > length)
        bytes.resize(length);
    // Asks for the whole remainder each time. With length 10 and 2 bytes held, the request is
    // offset 2, length 8; if 5 bytes arrive, the next one is offset 7, length 3.
    while (bytes.size() < length)
    {
        // The delegate is read again each round because it may be removed between two requests.
        delegate = m_ResourceLoader.GetDelegate();
        if (delegate == nullptr)
        {
            error = "The resource loader went away.";
            return false;
        }
        const size_t before = bytes.size();
        LoadingRequest request(m_URL, false, true, static_cast<int64_t>(before), static_cast<int64_t>(length - before));
        const bool taken = delegate->ShouldWaitForLoadingOfRequestedResource(m_ResourceLoader, request);
        for (const std::shared_ptr<MediaData>& data : request.GetResponses())
            bytes.insert(bytes.end(), data->GetBytes(), data->GetBytes() + data->GetLength());
        // A round that adds no bytes counts as failure; otherwise a delegate that finishes
        // requests without data would keep this loop running forever.
        if (!taken || !request.IsFinished() || bytes.size() == before)
        {
            error = "The resource loader could not provide the data.";
            return false;
        }
    }
    // A delegate may deliver more than was asked, so the surplus is cut off here.
    bytes.resize(length);
    return true;
}

// Decodes and builds the track list in local variables, then stores everything in one locked step,
// so readers are not held up by decoding and do not see a clip without its tracks.
void MediaAsset::Finish(const std::vector<std::string>& keys, bool fetched, const std::vector<uint8_t>& bytes,
                        const std::string& error)
{
    std::shared_ptr<Clip> clip;
    std::string decodeError;
    std::vector<std::shared_ptr<MediaAssetTrack>> tracks;
    if (fetched)
    {
        auto decoded = std::make_shared<Clip>();
        if (DecodeClip(bytes.data(), bytes.size(), *decoded, decodeError))
            clip = decoded;
    }
    if (clip != nullptr)
    {
        const int32_t timeScale = static_cast<int32_t>(clip->timeScale);
        // With 90 frames of duration 20 at time scale 600 this is 1800/600, or 3 seconds. The
        // frame count is widened first so that the product is computed in 64 bits.
        const MediaTime duration = MediaTime::Make(static_cast<int64_t>(clip->frames.size()) * clip->frameDuration, timeScale);
        auto video = std::make_shared<MediaAssetTrack>();
        video->mediaType = kMediaTypeVideo;
        video->trackID = 1;
        video->naturalWidth = static_cast<float>(clip->width);
        video->naturalHeight = static_cast<float>(clip->height);
        video->naturalTimeScale = timeScale;
        video->timeRange = {MediaTime::Make(0, timeScale), duration};
        video->nominalFrameRate = static_cast<float>(clip->NominalFrameRate());
        video->estimatedDataRate = clip->estimatedDataRate;
        FormatDescription format;
        const bool alpha = (clip->flags & kClipHasAlpha) != 0;
        format.mediaSubType = alpha ? kPixelFormat32BGRA : kPixelFormat24BGR;
        format.depth = alpha ? 32 : 24;
        format.width = video->naturalWidth;
        format.height = video->naturalHeight;
        video->formatDescriptions.push_back(format);
        if (clip->width > 0 && clip->height > 0) // a clip without a picture has audio tracks only
            tracks.push_back(video);
        for (size_t i = 0; i < clip->audioTracks.size(); ++i)
        {
            const ClipAudioTrack& source = clip->audioTracks[i];
            auto audio = std::make_shared<MediaAssetTrack>();
            audio->mediaType = kMediaTypeAudio;
            // Audio IDs start at 2 even when the clip has no video track.
            // MediaPlayer::RenderAudioNow derives the same ID from the audio index, so both places
            // must change together.
            audio->trackID = static_cast<int32_t>(i + 2);
            audio->naturalTimeScale = static_cast<int32_t>(source.sampleRate);
            audio->timeRange = {MediaTime::Make(0, audio->naturalTimeScale),
                                MediaTime::Make(source.SampleFrameCount(), audio->naturalTimeScale)};
            audio->languageCode = source.language;
            FormatDescription format;
            format.mediaSubType = MakeFourCC("lpcm");
            format.audio.sampleRate = source.sampleRate;
            format.audio.channelsPerFrame = source.channels;
            audio->formatDescriptions.push_back(format);
            audio->audioIndex = static_cast<uint32_t>(i);
            tracks.push_back(audio);
        }
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    // Bytes that arrived but could not be decoded are not a load failure: the keys become loaded,
    // the clip stays null, and the reason goes to m_DecodeError instead.
    m_LoadError = fetched ? std::string() : error;
    m_DecodeError = fetched ? decodeError : std::string();
    m_Clip = clip;
    m_Tracks = tracks;
    const MediaKeyStatus status = fetched ? kMediaKeyLoaded : kMediaKeyFailed;
    m_TracksStatus = m_PlayableStatus = m_DurationStatus = status;
    for (const std::string& key : keys)
    {
        // This takes s_FailureLock while m_Lock is held, so code holding s_FailureLock must not go
        // on to take an asset's m_Lock. A key listed twice uses up two planned failures.
        if (!TakeKeyFailure(key))
            continue;
        // A real fetch error keeps its own message. A planned failure changes only the message and
        // the key's status; the stored clip and tracks remain.
        if (m_LoadError.empty())
            m_LoadError = "The operation could not be completed.";
        if (key == "tracks")
            m_TracksStatus = kMediaKeyFailed;
        else if (key == "playable")
            m_PlayableStatus = kMediaKeyFailed;
        else if (key == "duration")
            m_DurationStatus = kMediaKeyFailed;
    }
}

// Keys other than the three known ones report unknown. `outError` is written only for a failed
// key, and the failed keys share one message.
MediaKeyStatus MediaAsset::StatusOfValueForKey(const std::string& key, std::string* outError) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    MediaKeyStatus status = kMediaKeyUnknown;
    if (key == "tracks")
        status = m_TracksStatus;
    else if (key == "playable")
        status = m_PlayableStatus;
    else if (key == "duration")
        status = m_DurationStatus;
    if (status == kMediaKeyFailed && outError != nullptr)
        *outError = m_LoadError;
    return status;
}

bool MediaAsset::IsPlayable() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Clip != nullptr && m_Clip->width <= kClipMaxPlayableSide && m_Clip->height <= kClipMaxPlayableSide;
}

MediaTime MediaAsset::GetDuration() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Clip == nullptr)
        return MediaTime::Invalid();
    const int32_t timeScale = static_cast<int32_t>(m_Clip->timeScale);
    MediaTime duration = MediaTime::Make(static_cast<int64_t>(m_Clip->frames.size()) * m_Clip->frameDuration, timeScale);
    // The longest track: a clip without a picture lasts as long as its audio.
    for (const ClipAudioTrack& track : m_Clip->audioTracks)
    {
        // Audio is converted to the clip's time scale before comparing: 144000 sample frames at
        // 48000 Hz last 3 seconds, which is 1800 at scale 600.
        const MediaTime audio =
            MediaTime::FromSeconds(static_cast<double>(track.SampleFrameCount()) / track.sampleRate, timeScale);
        if (CompareTime(audio, duration) > 0)
            duration = audio;
    }
    return duration;
}

std::vector<std::shared_ptr<MediaAssetTrack>> MediaAsset::GetTracks() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Tracks;
}

std::vector<std::shared_ptr<MediaAssetTrack>> MediaAsset::TracksWithMediaType(const char* mediaType) const
{
    std::vector<std::shared_ptr<MediaAssetTrack>> found;
    // GetTracks returns a copy, so the loop runs without the lock. The type is compared by
    // content, not by pointer, and must not be null.
    for (const std::shared_ptr<MediaAssetTrack>& track : GetTracks())
        if (track->mediaType == mediaType)
            found.push_back(track);
    return found;
}

std::shared_ptr<const Clip> MediaAsset::GetClip() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Clip;
}

std::string MediaAsset::GetDecodeError() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_DecodeError;
}

// A second insert replaces the first and resets any scaling, since both durations are set to the
// range's duration. On failure the composition is unchanged.
bool MediaComposition::InsertTimeRange(const MediaTimeRange& range, const std::shared_ptr<MediaAsset>& asset, MediaTime at,
                                       std::string* outError)
{
    if (asset == nullptr || asset->GetClip() == nullptr || !range.IsValid() || range.IsEmpty() || !at.IsNumeric() ||
        at.value != 0)
    {
        if (outError != nullptr)
            *outError = "The range cannot be inserted.";
        return false;
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Asset = asset;
    m_SourceDuration = range.duration;
    m_Duration = range.duration;
    return true;
}

void MediaComposition::ScaleTimeRange(const MediaTimeRange&, MediaTime duration)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Scaling before a successful insert has no effect. The source duration is left alone, so
    // scaling twice does not compound: the last duration wins.
    if (m_Asset != nullptr && duration.IsNumeric() && duration.value > 0)
        m_Duration = duration;
}

MediaTime MediaComposition::GetDuration() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Duration;
}

double MediaComposition::GetSourcePerCompositionSecond() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Duration.IsNumeric() || m_Duration.value == 0)
        return 1.0;
    // A 10 second range scaled to 5 seconds gives 2.0, so each composition second covers two
    // source seconds. The guard above avoids dividing by a zero or invalid duration.
    return m_SourceDuration.Seconds() / m_Duration.Seconds();
}
} // namespace media
