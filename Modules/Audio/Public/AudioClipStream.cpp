// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioClipStream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Streams by name, with how many clips registered each (two clips may play one download).
struct ClipStreamRegistry
{
    std::mutex lock;
    std::map<std::string, std::pair<IWWWStream*, int>> streams;
};

ClipStreamRegistry& ClipStreams()
{
    // Built on the first call, and the language makes that initialization thread-safe, so clips
    // and the kit's opening thread may both arrive here first.
    static ClipStreamRegistry s_Registry;
    return s_Registry;
}

std::atomic<double> s_ClipStreamWaitLimit{kAudioClipStreamDefaultWaitLimit};

// What an open hands the other hooks: the stream (one reference), where the next read starts and the total size.
struct ClipStreamReadRecord
{
    // Taken by the open hook and given back by the close hook; it keeps the stream alive even
    // after its clips have unregistered it.
    IWWWStream* stream;
    uint32_t position;
    uint32_t totalSize;
};

std::string ClipStreamName(const IWWWStream& stream)
{
    char name[32];
    // The text %p yields depends on the platform, so the name serves only as a whole key:
    // registering, unregistering and the open hook must all use this same form.
    std::snprintf(name, sizeof(name), "0x%p", static_cast<const void*>(&stream));
    return name;
}
} // namespace

std::string RegisterAudioClipStream(IWWWStream& stream)
{
    std::string name = ClipStreamName(stream);
    ClipStreamRegistry& registry = ClipStreams();
    std::lock_guard<std::mutex> guard(registry.lock);
    // A new name starts as a null stream with count 0, so the first registration leaves 1 and a
    // second clip makes it 2; the entry then survives the first unregister call.
    std::pair<IWWWStream*, int>& entry = registry.streams[name];
    entry.first = &stream;
    ++entry.second;
    return name;
}

void UnregisterAudioClipStream(IWWWStream& stream)
{
    ClipStreamRegistry& registry = ClipStreams();
    std::lock_guard<std::mutex> guard(registry.lock);
    const auto found = registry.streams.find(ClipStreamName(stream));
    if (found != registry.streams.end() && --found->second.second == 0)
        registry.streams.erase(found);
}

void SetAudioClipStreamWaitLimit(double seconds)
{
    // An open that is already waiting has computed its deadline and keeps it; the new limit
    // applies to later opens.
    s_ClipStreamWaitLimit = seconds;
}

audiokit::Result AudioClipStreamOpen(const char* name, int /*unicode*/, unsigned* outFileSize, void** outHandle,
                                     void** outUserData)
{
    IWWWStream* stream = nullptr;
    {
        ClipStreamRegistry& registry = ClipStreams();
        std::lock_guard<std::mutex> guard(registry.lock);
        const auto found = name != nullptr ? registry.streams.find(name) : registry.streams.end();
        if (found != registry.streams.end())
        {
            stream = found->second.first;
            // Retained while the registry is still locked: clips unregister before letting go, so
            // a stream found here is alive, but after unlocking the last clip could release it.
            stream->Retain();
        }
    }
    if (stream == nullptr)
    {
        KORVA_ERROR("Error obtaining IWWWStream from formatted string: %s", name != nullptr ? name : "");
        return audiokit::kErrInvalidParam;
    }
    // The download may still be waiting for its headers; the wait is bounded so that a stalled one cannot hang the
    // thread that opens the sound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(s_ClipStreamWaitLimit.load());
    // Readiness is tested before the deadline, so a ready stream opens even with a limit of 0. The
    // registry lock is no longer held, so other clips can register during the wait.
    while (!stream->IsReady())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            // No record exists yet to carry the reference to the close hook, so each failing exit
            // from here on must release it itself.
            stream->Release();
            return audiokit::kErrNotReady;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    size_t total = 0;
    {
        std::lock_guard<std::mutex> guard(stream->GetLock());
        total = stream->GetTotalSize();
    }
    // The kit takes a 32-bit size: 4294967295 bytes still fit, while 4294967296 would be cut to 0.
    if (total > 0xFFFFFFFFu)
    {
        stream->Release();
        return audiokit::kErrFileBad;
    }
    *outFileSize = static_cast<unsigned>(total);
    *outHandle = stream;
    *outUserData = new ClipStreamReadRecord{stream, 0, static_cast<uint32_t>(total)};
    return audiokit::kOK;
}

audiokit::Result AudioClipStreamClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return audiokit::kErrInvalidParam;
    ClipStreamReadRecord* record = static_cast<ClipStreamReadRecord*>(userData);
    if (record != nullptr)
    {
        record->stream->Release();
        delete record;
    }
    return audiokit::kOK;
}

audiokit::Result AudioClipStreamRead(void* handle, void* buffer, unsigned size, unsigned* outRead, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return audiokit::kErrInvalidParam;
    ClipStreamReadRecord& record = *static_cast<ClipStreamReadRecord*>(userData);
    *outRead = 0;
    std::lock_guard<std::mutex> guard(record.stream->GetLock());
    // Bytes beyond the total announced at open are not served, which also keeps the position
    // within 32 bits.
    const size_t arrived = std::min<size_t>(record.stream->GetArrivedSize(), record.totalSize);
    // Also protects the unsigned subtraction below from wrapping. A position equal to the arrived
    // count passes and reads 0 bytes.
    if (arrived < record.position)
        return audiokit::kErrNotReady;
    // With 600 bytes arrived, position 500 and size 200, this copies 100, moves the position to
    // 600 and answers kErrFileEOF with 100 in outRead.
    const size_t copied = std::min<size_t>(arrived - record.position, size);
    if (copied > 0)
        std::memcpy(buffer, record.stream->GetData() + record.position, copied);
    record.position += static_cast<uint32_t>(copied);
    *outRead = static_cast<unsigned>(copied);
    return copied < size ? audiokit::kErrFileEOF : audiokit::kOK;
}

audiokit::Result AudioClipStreamSeek(void* handle, unsigned position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return audiokit::kErrInvalidParam;
    ClipStreamReadRecord& record = *static_cast<ClipStreamReadRecord*>(userData);
    std::lock_guard<std::mutex> guard(record.stream->GetLock());
    // Seeking exactly to the end of the arrived bytes is allowed. A refused seek leaves the
    // position as it was.
    if (position > record.stream->GetArrivedSize() || position > record.totalSize)
        return audiokit::kErrFileCouldNotSeek;
    record.position = position;
    return audiokit::kOK;
}

int AudioSoundTypeFromURL(const char* url)
{
    const std::string text = url != nullptr ? url : "";
    const size_t slash = text.find_last_of('/');
    const std::string component = slash == std::string::npos ? text : text.substr(slash + 1);
    // Searched in the last component only, so a dot in a folder name does not count:
    // "music.v2/song" gives 0.
    const size_t dot = component.find_last_of('.');
    if (dot == std::string::npos)
        return 0;
    std::string extension = component.substr(dot + 1);
    // Lowers ASCII letters only, independent of the locale: "a/Song.OGG" becomes "ogg" and gives
    // 14.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    static const std::pair<const char*, int> kTypes[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20},
                                                         {"it", 10},  {"xm", 21},  {"s3m", 17}, {"mod", 12}};
    for (const auto& [name, type] : kTypes)
        if (extension == name)
            return type;
    return 0;
}

bool IsTrackerSoundType(int soundType)
{
    // These numbers repeat the table in AudioSoundTypeFromURL, so a tracker type added there must
    // be added here too. The unknown type 0 gives false.
    return soundType == 10 || soundType == 12 || soundType == 17 || soundType == 21;
}
