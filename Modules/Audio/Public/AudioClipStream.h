// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Downloads that audio clips play: the stream a download fills, the registry of the streams clips play (the kit
// finds a stream by the name its sound was opened with, so no address is ever read back from a text), and the kit
// file hooks that serve a stream's bytes. The hooks run on the thread that opens the sound and take the stream's
// lock; the registry has its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "Platform/AudioKit/KitTypes.h"

/// A download's bytes as they arrive. Reference-counted; its data and sizes are read under its lock.
class IWWWStream
{
public:
    virtual void Retain() = 0;
    virtual void Release() = 0;
    /// True once the total size is known (the download's headers arrived).
    virtual bool IsReady() const = 0;
    /// True once every byte arrived or the download ended.
    virtual bool IsDone() const = 0;
    virtual std::mutex& GetLock() = 0;
    /// Under the lock: the bytes that arrived so far, their count and the expected total.
    virtual const uint8_t* GetData() const = 0;
    virtual size_t GetArrivedSize() const = 0;
    virtual size_t GetTotalSize() const = 0;

protected:
    virtual ~IWWWStream() = default;
};

/// Registers a stream a clip plays; returns the name its sound is opened with ("0x" and the stream's address).
/// The registry holds no reference: each clip unregisters the stream before it lets it go, and the stream stays
/// registered while any clip that registered it has not.
std::string RegisterAudioClipStream(IWWWStream& stream);
void UnregisterAudioClipStream(IWWWStream& stream);

/// How long the open hook waits for a registered stream to become ready before it answers 54 (not ready).
void SetAudioClipStreamWaitLimit(double seconds);
inline constexpr double kAudioClipStreamDefaultWaitLimit = 5.0;

// The kit's file hooks over a registered stream. Open: an unregistered name logs "Error obtaining IWWWStream from
// formatted string: %s" and answers 37; a stream that is not ready within the wait limit answers 54. Read: 54 while
// the position is past the arrived bytes, 22 when fewer bytes than asked were there. Seek: 20 beyond the arrived bytes
// or the total size. Every hook answers 37 without a handle.
audiokit::Result AudioClipStreamOpen(const char* name, int unicode, unsigned* outFileSize, void** outHandle, void** outUserData);
audiokit::Result AudioClipStreamClose(void* handle, void* userData);
audiokit::Result AudioClipStreamRead(void* handle, void* buffer, unsigned size, unsigned* outRead, void* userData);
audiokit::Result AudioClipStreamSeek(void* handle, unsigned position, void* userData);

/// The kit sound type a download's URL names: the extension of its last path component ("ogg" 14, "mp2" and "mp3"
/// 13, "wav" 20, "it" 10, "xm" 21, "s3m" 17, "mod" 12, any case); 0 for anything else.
int AudioSoundTypeFromURL(const char* url);
/// The kit sound type of MPEG audio, which clips do not stream from downloads.
inline constexpr int kAudioSoundTypeMPEG = 13;
/// Tracker types (it, mod, s3m, xm) cannot play while they download.
bool IsTrackerSoundType(int soundType);
