// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A sound the kit opened: its samples decoded to interleaved 32-bit floats, its default frequency, channel
// count, loop points and the mode it was created with. Sounds opened without blocking stay in the loading state
// until the system's next update decodes them. Owned by the system; Release frees it and stops its channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "Platform/AudioKit/KitTypes.h"

namespace audiokit
{
/// Allocates through the memory hooks installed when it was made (Memory_Initialize), tagged with its type.
/// Frames a user-created stream keeps of what it read (more than the longest block the mixer reads at once).
inline constexpr unsigned kUserStreamWindowFrames = 65536;

template <class T> struct KitAllocator
{
    using value_type = T;
    // A vector given another allocator takes its hooks and type along.
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    explicit KitAllocator(MemoryType type = kMemoryNormal);
    template <class U> KitAllocator(const KitAllocator<U>& other) : type(other.type), alloc(other.alloc), free(other.free) {}
    T* allocate(size_t count);
    void deallocate(T* pointer, size_t count);
    bool operator==(const KitAllocator& other) const { return alloc == other.alloc && free == other.free && type == other.type; }

    MemoryType type;
    MemoryAllocCallback alloc; // null: the C heap
    MemoryFreeCallback free;
};
using KitSampleVector = std::vector<float, KitAllocator<float>>;

class OggVorbisStreamDecoder;

/// The file a stream sound reads its frames from while they arrive (a download): the description's hooks and the
/// open handle, closed when the sound is freed.
struct FileStreamSource
{
    FileStreamSource();
    FileStreamSource(const FileStreamSource&) = delete;
    FileStreamSource& operator=(const FileStreamSource&) = delete;
    ~FileStreamSource();
    /// Ogg data: reads the next arrived bytes (at most 16 KiB) into the decoder; false when none came.
    bool FeedOggDecoder();

    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
    void* handle = nullptr;
    void* userData = nullptr;
    uint64_t dataOffset = 0; // where the frames start in the file
    // Ogg data is decoded in order as its pages arrive; `fedBytes` of the file went into the decoder.
    std::unique_ptr<OggVorbisStreamDecoder> ogg;
    uint64_t fedBytes = 0;
};

class Sound
{
public:
    /// Stops every channel that plays the sound and frees it; the pointer is dead afterwards. Main thread.
    Result Release();
    /// kOpenStateLoading until a non-blocking open finished, kOpenStateError when it failed.
    Result GetOpenState(OpenState* outState) const;
    /// Sounds of this kit never hold subsounds: the count is 0 and GetSubSound answers kErrInvalidParam.
    Result GetNumSubSounds(int* outCount) const;
    Result GetSubSound(int index, Sound** outSound);
    Result SetUserData(void* userData);
    Result GetUserData(void** outUserData) const;
    /// Loop points in PCM frames, both inclusive; the end is kept within the sound.
    Result SetLoopPoints(unsigned start, TimeUnit startUnit, unsigned end, TimeUnit endUnit);
    Result GetLoopPoints(unsigned* outStart, TimeUnit startUnit, unsigned* outEnd, TimeUnit endUnit) const;
    /// Length in PCM frames or milliseconds; kErrNotReady while loading.
    Result GetLength(unsigned* outLength, TimeUnit unit) const;
    /// Default frequency (Hz) and channel count of the data; kErrNotReady while loading.
    Result GetDefaults(float* outFrequency, int* outChannels) const;
    Result GetMode(Mode* outMode) const;

private:
    friend class System;
    friend class Channel;
    friend class SoundDecoding;

    explicit Sound(System* system) : m_System(system) {}
    ~Sound() = default;

    /// Where frame `frame` is held: a stream keeps its latest m_WindowFrames frames in a ring.
    size_t HeldFrame(unsigned frame) const { return m_WindowFrames != 0 ? frame % m_WindowFrames : frame; }
    /// A frame past a failed read of a user-created sound is silent: what its slot holds is not its data. So is a
    /// frame past the end a stream learned while playing (Ogg data whose last page arrived).
    float SampleAt(unsigned frame, int channel) const
    {
        return (m_UserReadFailed && frame >= m_UserDecodedFrames) || frame >= m_LengthFrames
                   ? 0.0f
                   : m_Samples[HeldFrame(frame) * m_Channels + channel];
    }
    /// A user-created sound: reads through its callback until frame `last` is decoded (a stream reads as it plays;
    /// a sample has read everything at creation). A read answering kErrNotReady gives silence for its frames; any
    /// other failed read leaves the rest silent and reads no more (until a restart).
    void ReadUserFramesThrough(unsigned last);
    /// A user-created stream moved to `frame` (a loop or a seek): its set-position callback runs and the frames from
    /// there are read again.
    void RestartUserStreamAt(unsigned frame);
    /// A file stream's read: the frames from the stream's decoded position, as far as they arrived; frames that have
    /// not arrived yet read as silence.
    static Result ReadFileStream(Sound* sound, void* data, unsigned length);
    /// An Ogg file stream's read: the frames from the stream's decoded position as far as their pages arrived, the
    /// rest silent. Frames whose turn passed while their pages had not arrived are dropped, so the sound keeps time.
    /// When the last page is decoded the sound learns its length.
    static Result ReadOggFileStream(Sound* sound, void* data, unsigned length);
    /// An Ogg file stream moved (a loop or a seek): decoding starts again from the file's first byte.
    static Result RestartOggFileStream(Sound* sound, int subsound, unsigned position, TimeUnit unit);

    System* m_System;
    Mode m_Mode = 0;
    OpenState m_OpenState = kOpenStateReady;
    KitSampleVector m_Samples{KitAllocator<float>(kMemorySampleData)}; // interleaved frames
    int m_Channels = 0;
    float m_Frequency = 0.0f;
    unsigned m_LengthFrames = 0;
    unsigned m_LoopStart = 0;
    unsigned m_LoopEnd = 0; // inclusive
    void* m_UserData = nullptr;
    // A non-blocking open keeps its bytes and description until the next update decodes them.
    std::vector<uint8_t> m_PendingBytes;
    CreateSoundInfo m_PendingInfo;
    // A user-created sound's callbacks and how far they were read.
    PCMReadCallback m_UserRead = nullptr;
    PCMSetPositionCallback m_UserSetPosition = nullptr;
    SoundFormat m_UserFormat = kFormatNone;
    unsigned m_UserFrameBytes = 0;
    unsigned m_UserChunkFrames = 0;
    unsigned m_UserDecodedFrames = 0;
    unsigned m_WindowFrames = 0; // a user-created stream's ring of frames; 0: every frame is held
    bool m_UserReadFailed = false;
    std::unique_ptr<FileStreamSource> m_FileStream; // a stream read while its file arrives
};

// Kit-internal: fills a sound from encoded bytes (the container chosen by the mode and the bytes' signature).
class SoundDecoding
{
public:
    static Result Decode(Sound& sound, const uint8_t* data, size_t size, const CreateSoundInfo* info);
    /// Sets a user-created sound up from its description (and, for a sample, reads it whole).
    static Result SetUpUserSound(Sound& sound, const CreateSoundInfo* info);
};
} // namespace audiokit
