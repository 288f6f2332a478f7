// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The calls on sounds, channels, channel groups and DSP units, and the kit's result texts.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitReverb.h"
#include "Platform/AudioKit/KitSound.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Platform/AudioKit/SoundDecoding.h"

namespace audiokit
{
namespace
{
// The code is a plain int because ErrorText is asked with an int and compares it directly; the
// text points at a string literal, so it stays valid for the whole run.
struct ErrorRow
{
    int result;
    const char* text;
};

// The texts callers show next to a failing call. Codes without a row answer "Unknown error.".
const ErrorRow kErrorTexts[] = {
    {kOK, "No errors."},
    {kErrChannelAlloc, "Error trying to allocate a channel. "},
    {kErrFileBad, "Error loading file. "},
    {kErrFileCouldNotSeek,
     "Couldn't perform seek operation.  This is a limitation of the medium (ie netstreams) or the file format. "},
    {kErrFileEOF, "End of file unexpectedly reached while trying to read essential data (truncated data?). "},
    {kErrFileNotFound, "File not found. "},
    {kErrFormat, "Unsupported file or audio format. "},
    {kErrInitialization, "The audio system has not been initialized. "},
    {kErrInitialized, "Cannot call this command after the audio system has been initialized. "},
    {kErrInternal, "An error occurred inside the audio system. "},
    {kErrInvalidHandle, "An invalid object handle was used. "},
    {kErrInvalidParam, "An invalid parameter was passed to this function. "},
    {kErrMemory, "Not enough memory or resources. "},
    {kErrNotReady, "Operation could not be performed because specified sound/DSP connection is not ready. "},
    {kErrOutputInit, "Error initializing output device. "},
    {kErrUnsupported,
     "A command issued was not supported by this object.  Possibly a plugin without certain callbacks specified. "},
};

// Converts a position to frames and keeps the fraction: 10 ms at 22050 Hz is 10 * 22050 / 1000 =
// 220.5. Anything but kTimeUnitMS is taken as frames already, so callers must reject other units
// first, as SetLoopPoints and SetPosition do.
double FramesFromUnit(unsigned value, TimeUnit unit, float frequency)
{
    if (unit == kTimeUnitMS)
        return static_cast<double>(value) * frequency / 1000.0;
    return value;
}
} // namespace

// Scans the table from the top, so the first row with the code wins. The pointer returned is to
// static text that the caller must not free.
const char* ErrorText(int result)
{
    for (const ErrorRow& row : kErrorTexts)
        if (row.result == result)
            return row.text;
    return "Unknown error.";
}

// Turns a complete sound held in memory into float samples. Raw data has no header, so its layout
// comes from `info`; otherwise the leading data decides the decoder and `info` is not read. The
// sound's fields are written only after decoding succeeded, so a failure leaves them as they were.
Result SoundDecoding::Decode(Sound& sound, const uint8_t* data, size_t size, const CreateSoundInfo* info)
{
    DecodedAudio decoded;
    bool ok = false;
    if ((sound.m_Mode & kModeOpenRaw) != 0)
    {
        // Without `info` nothing tells the format, channel count or rate of headerless data.
        if (info == nullptr)
            return kErrInvalidParam;
        ok = DecodeRaw(data, size, info->format, info->channelCount, info->defaultFrequency, decoded, nullptr);
    }
    else
    {
        switch (DetectSoundType(data, size))
        {
        case kSoundTypeWav:
            ok = DecodeWav(data, size, decoded, nullptr);
            break;
        case kSoundTypeOggVorbis:
            ok = DecodeOggVorbis(data, size, decoded, nullptr);
            break;
        default:
            ok = false;
            break;
        }
    }
    if (!ok)
        return kErrFormat;
    sound.m_Samples.assign(decoded.samples.begin(), decoded.samples.end());
    sound.m_Channels = decoded.channels;
    sound.m_Frequency = static_cast<float>(decoded.frequency);
    sound.m_LengthFrames = decoded.frames;
    sound.m_LoopStart = 0;
    // The loop end is the last frame played, not one past it: 48000 frames loop over 0 to 47999.
    // An empty sound gets 0 instead of wrapping below zero.
    sound.m_LoopEnd = decoded.frames > 0 ? decoded.frames - 1 : 0;
    return kOK;
}

// Prepares a sound whose samples come from a read callback. A stream gets a window that
// ReadUserFramesThrough fills as playback moves on; any other sound is read to its end here, so
// its callback runs before this returns.
Result SoundDecoding::SetUpUserSound(Sound& sound, const CreateSoundInfo* info)
{
    if (info == nullptr || info->pcmReadCallback == nullptr || info->length == 0)
        return kErrInvalidParam;
    // A format for which BytesPerSample answers 0 cannot be cut into frames, and the zero would
    // become a divisor below.
    const int sampleBytes = BytesPerSample(info->format);
    if (sampleBytes == 0 || info->channelCount < 1 || info->channelCount > kMaxDecodedChannels ||
        info->defaultFrequency < kMinDecodedFrequency || info->defaultFrequency > kMaxDecodedFrequency)
        return kErrFormat;
    const size_t frameBytes = static_cast<size_t>(sampleBytes) * info->channelCount;
    // The length is in bytes, and a partial frame at the end is dropped: 1003 bytes of 16-bit
    // stereo (4 bytes a frame) are 250 frames.
    const size_t frames = info->length / frameBytes;
    // A stream keeps only a window of its latest frames, so its length is not bounded by memory (a movie's sound
    // runs as long as the movie); a sample holds all of it.
    const bool stream = (sound.m_Mode & kModeCreateStream) != 0;
    const size_t held = stream ? std::min<size_t>(frames, kUserStreamWindowFrames) : frames;
    // The limit applies to what is held in memory, so a long stream passes where a sample of the
    // same length fails. Refusing zero frames also keeps the `frames - 1` below from wrapping and
    // gives the clamp of the chunk size a valid upper bound.
    if (frames == 0 || held * static_cast<size_t>(info->channelCount) > kMaxDecodedSamples)
        return kErrInvalidParam;
    sound.m_Channels = info->channelCount;
    sound.m_Frequency = static_cast<float>(info->defaultFrequency);
    sound.m_LengthFrames = static_cast<unsigned>(frames);
    sound.m_LoopStart = 0;
    sound.m_LoopEnd = sound.m_LengthFrames - 1;
    // A stream's samples are read again and again as it plays; a sample's once.
    sound.m_Samples = KitSampleVector(KitAllocator<float>(stream ? kMemoryStreamDecode : kMemorySampleData));
    // The buffer starts as zeros, so a frame that is never read is silent. This must follow the
    // line that gives the vector its allocator, so that the memory is drawn from the right type.
    sound.m_Samples.assign(held * static_cast<size_t>(info->channelCount), 0.0f);
    // A window of 0 marks a sound that holds all its frames.
    sound.m_WindowFrames = stream ? static_cast<unsigned>(held) : 0;
    sound.m_UserData = info->userData;
    sound.m_UserRead = info->pcmReadCallback;
    sound.m_UserSetPosition = info->pcmSetPositionCallback;
    sound.m_UserFormat = info->format;
    sound.m_UserFrameBytes = static_cast<unsigned>(frameBytes);
    // Reads go in blocks of the decode buffer size (16 KiB when not given), whole frames each.
    const size_t chunkBytes = info->decodeBufferSize != 0 ? info->decodeBufferSize : 16384;
    // With the default 16384 bytes and 4-byte frames a block is 4096 frames. The lower bound of 1
    // keeps the read loop advancing when a buffer is smaller than a frame; the upper bound keeps
    // one block from overwriting itself in the window.
    sound.m_UserChunkFrames = static_cast<unsigned>(std::clamp<size_t>(chunkBytes / frameBytes, 1, held));
    if ((sound.m_Mode & kModeCreateStream) == 0)
    {
        // Asking for the last frame makes the loop run to the end of the sound. Data that answers
        // kErrNotReady here stays silent for good, as no later read returns to it.
        sound.ReadUserFramesThrough(sound.m_LengthFrames - 1);
        if (sound.m_UserReadFailed)
            return kErrFileBad;
    }
    return kOK;
}

// Memory hooks and debug level

namespace
{
// The hooks as last given to Memory_Initialize. Allocators copy what they need from here when they
// are constructed and do not look again.
struct KitMemoryHooks
{
    MemoryAllocCallback alloc = nullptr;
    MemoryReallocCallback realloc = nullptr;
    MemoryFreeCallback free = nullptr;
    MemoryType typeMask = 0;
};
KitMemoryHooks s_KitMemoryHooks;
// Atomic, so the level can be read and set from different threads; relaxed order is enough because
// no other data is published with it.
std::atomic<uint32_t> s_KitDebugLevel{0};
} // namespace

// Replaces the whole set without checking it; an incomplete set simply leaves allocators on
// malloc. Only allocators built afterwards see the change. The hooks are plain fields, so this
// must not run while another thread constructs an allocator.
Result Memory_Initialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free, MemoryType typeMask)
{
    s_KitMemoryHooks = KitMemoryHooks{alloc, realloc, free, typeMask};
    return kOK;
}

Result Debug_GetLevel(uint32_t* outLevel)
{
    if (outLevel == nullptr)
        return kErrInvalidParam;
    *outLevel = s_KitDebugLevel.load(std::memory_order_relaxed);
    return kOK;
}

Result Debug_SetLevel(uint32_t level)
{
    s_KitDebugLevel.store(level, std::memory_order_relaxed);
    return kOK;
}

// Copies the hooks into the allocator instead of looking them up on each call. Memory is then
// freed by the partner of the function that allocated it, even when Memory_Initialize runs in
// between.
template <class T> KitAllocator<T>::KitAllocator(MemoryType kind) : type(kind), alloc(nullptr), free(nullptr)
{
    const KitMemoryHooks& hooks = s_KitMemoryHooks;
    // A type is hooked when the mask names it (the normal type 0 whenever a mask is given).
    const bool hooked = hooks.alloc != nullptr && hooks.realloc != nullptr && hooks.free != nullptr &&
                        (kind == kMemoryNormal ? hooks.typeMask != 0 : (hooks.typeMask & kind) == kind);
    // Both pointers are set or neither is, which is what allocate and deallocate rely on when each
    // tests only its own.
    if (hooked)
    {
        alloc = hooks.alloc;
        free = hooks.free;
    }
}

// Follows the standard allocator contract: failure is thrown, never returned as null, so a vector
// using it may throw std::bad_alloc.
template <class T> T* KitAllocator<T>::allocate(size_t count)
{
    // The hook takes its size as unsigned, so a larger request would be cut short by the cast. For
    // 4-byte floats and a 32-bit unsigned the most is 1073741823 elements.
    if (count > std::numeric_limits<unsigned>::max() / sizeof(T))
        throw std::bad_alloc();
    void* memory =
        alloc != nullptr ? alloc(static_cast<unsigned>(count * sizeof(T)), type, "audiokit") : std::malloc(count * sizeof(T));
    // malloc may answer null for zero bytes, which is no failure.
    if (memory == nullptr && count > 0)
        throw std::bad_alloc();
    return static_cast<T*>(memory);
}

template <class T> void KitAllocator<T>::deallocate(T* pointer, size_t /*count*/)
{
    if (free != nullptr)
        free(pointer, type, "audiokit");
    else
        std::free(pointer);
}

// The members are defined in this source file, so only the types instantiated here can be linked
// from elsewhere. A vector of another element type needs its own line.
template struct KitAllocator<float>;

// Sound

void Sound::ReadUserFramesThrough(unsigned last)
{
    // Reads blocks in order until frame `last` is decoded, the sound ends or a read fails. Since
    // it stops as soon as `last` is covered, it may decode up to a block further: with blocks of
    // 4096, asking for frame 5000 leaves 8192 decoded. The length is tested again each round
    // because ReadOggFileStream may shorten it during the callback.
    while (m_UserRead != nullptr && !m_UserReadFailed && m_UserDecodedFrames <= last && m_UserDecodedFrames < m_LengthFrames)
    {
        // The last block is cut to what remains: 10000 frames in blocks of 4096 are read as 4096,
        // 4096 and 1808.
        const unsigned frames = std::min(m_UserChunkFrames, m_LengthFrames - m_UserDecodedFrames);
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * m_UserFrameBytes, 0);
        DecodedAudio decoded;
        // m_UserDecodedFrames still names the first frame of this block during the callback; the
        // built-in stream readers work out their position from it, so it must not advance before
        // the call.
        const Result read = m_UserRead(this, bytes.data(), static_cast<unsigned>(bytes.size()));
        // Data that is not there yet (a movie that has not decoded this far) plays as silence; any other failure
        // ends the reading.
        if (read == kErrNotReady)
            std::fill(bytes.begin(), bytes.end(), m_UserFormat == kFormatPCM8 ? 0x80 : 0);
        // A block that was not ready goes through DecodeRaw too, as silence, and counts as decoded
        // below. The stream therefore keeps time and does not play late data at the wrong moment.
        if ((read != kOK && read != kErrNotReady) ||
            !DecodeRaw(bytes.data(), bytes.size(), m_UserFormat, m_Channels, static_cast<int>(m_Frequency), decoded, nullptr))
        {
            // The frames from here on read as silence (SampleAt).
            m_UserReadFailed = true;
            return;
        }
        // Frames are placed one by one through HeldFrame, because a stream holds only a window and
        // neighbouring frames of a block need not be neighbours in m_Samples.
        for (unsigned f = 0; f < frames; ++f)
            std::copy_n(decoded.samples.begin() + static_cast<ptrdiff_t>(f) * m_Channels, m_Channels,
                        m_Samples.begin() + static_cast<ptrdiff_t>(HeldFrame(m_UserDecodedFrames + f)) * m_Channels);
        m_UserDecodedFrames += frames;
    }
}

// A read callback for uncompressed data in a file that may still be arriving. It seeks for every
// block instead of trusting the handle's position, so after a silent block or a restart it
// continues at the frame that is due now.
Result Sound::ReadFileStream(Sound* sound, void* data, unsigned length)
{
    const FileStreamSource& source = *sound->m_FileStream;
    // With data starting at byte 44, 4-byte frames and 4096 frames decoded, the block starts at
    // byte 44 + 16384 = 16428. The sum is 64 bits wide so that the check against the 32-bit seek
    // below sees an overflow instead of a wrapped value.
    const uint64_t position = source.dataOffset + static_cast<uint64_t>(sound->m_UserDecodedFrames) * sound->m_UserFrameBytes;
    // A seek past the arrived bytes fails: nothing of this block is there yet.
    if (position > 0xFFFFFFFFu || source.seek(source.handle, static_cast<unsigned>(position), source.userData) != kOK)
        return kErrNotReady;
    unsigned read = 0;
    const Result result = source.read(source.handle, data, length, &read, source.userData);
    if (result == kOK && read == length)
        return kOK;
    // The end of the file and missing data are expected while bytes still arrive and are handled
    // by how much was read; any other error goes back to ReadUserFramesThrough, which ends the
    // reading.
    if (result != kOK && result != kErrFileEOF && result != kErrNotReady)
        return result;
    if (read == 0)
        return kErrNotReady;
    // Part of the block arrived: it plays, the rest (from the first incomplete frame) is silent.
    const unsigned whole = std::min(read, length) / sound->m_UserFrameBytes * sound->m_UserFrameBytes;
    // With 4-byte frames and 1003 bytes read, 1000 bytes are kept and the rest is overwritten, the
    // torn frame included. Silence in unsigned 8-bit samples is the midpoint 0x80, not zero.
    std::fill(static_cast<uint8_t*>(data) + whole, static_cast<uint8_t*>(data) + length,
              sound->m_UserFormat == kFormatPCM8 ? 0x80 : 0);
    return kOK;
}

FileStreamSource::FileStreamSource() = default;

// The source owns its file handle and closes it with the callback it was given; a source that
// never got one has nothing to close.
FileStreamSource::~FileStreamSource()
{
    if (close != nullptr)
        close(handle, userData);
}

// Gives the decoder the next stretch of the file, at most 16 KiB, and tells whether any bytes were
// added. ReadOggFileStream loops on it, so it must answer false when nothing arrives, or that loop
// would spin.
bool FileStreamSource::FeedOggDecoder()
{
    constexpr unsigned kOggFeedBytes = 16384;
    // The seek target is the count of bytes already fed, so a short read is continued exactly
    // where it stopped.
    if (ogg == nullptr || ogg->Finished() || fedBytes > 0xFFFFFFFFu ||
        seek(handle, static_cast<unsigned>(fedBytes), userData) != kOK)
        return false;
    std::vector<uint8_t> bytes(kOggFeedBytes);
    unsigned got = 0;
    const Result result = read(handle, bytes.data(), kOggFeedBytes, &got, userData);
    // An error code that merely means the data ran out is accepted as long as some bytes came with
    // it; they are fed and the next call finds out whether more exist.
    if ((result != kOK && result != kErrFileEOF && result != kErrNotReady) || got == 0)
        return false;
    // Limits the count to the buffer even if the reader reports more.
    got = std::min(got, kOggFeedBytes);
    ogg->Feed(bytes.data(), got);
    fedBytes += got;
    return true;
}

// A read callback for compressed data. The decoder can only go forward, so its count of taken
// frames is lined up with the frame that is due (`start`) before a block is handed out. Output is
// written as floats, so the sound's user format has to be float for the frame size and the
// decoding of the block to agree.
Result Sound::ReadOggFileStream(Sound* sound, void* data, unsigned length)
{
    FileStreamSource& source = *sound->m_FileStream;
    OggVorbisStreamDecoder& decoder = *source.ogg;
    const uint64_t start = sound->m_UserDecodedFrames;
    const size_t frames = length / sound->m_UserFrameBytes;
    // Frames due before this block that had not arrived in time played as silence; they are dropped now.
    const auto dropPassed = [&]()
    {
        // If frame 8192 is due and 4096 were taken, up to 4096 frames are discarded here. Fewer
        // may be pending, so this runs again after each feed.
        if (decoder.TakenFrames() < start)
            decoder.Take(nullptr, static_cast<size_t>(start - decoder.TakenFrames()));
    };
    dropPassed();
    // Dropping inside the loop matters: otherwise overdue frames would count as pending and the
    // loop would stop before this block's own frames were decoded.
    while (decoder.PendingFrames() < frames && source.FeedOggDecoder())
        dropPassed();
    // Frames are handed out only when the decoder has caught up exactly; while it is behind, its
    // frames belong to an earlier time and the block stays silent.
    const size_t got = decoder.TakenFrames() == start ? decoder.Take(static_cast<float*>(data), frames) : 0;
    if (decoder.Finished() && decoder.PendingFrames() == 0)
    {
        // Everything is decoded: the sound ends where its frames end.
        const unsigned total = static_cast<unsigned>(std::min<uint64_t>(decoder.TakenFrames(), sound->m_LengthFrames));
        // The declared length is only ever shortened. If it said 100000 and the decoder gave 96000
        // frames, the length becomes 96000 and a loop end beyond it moves to 95999; the loop start
        // is limited last because it depends on the new end.
        sound->m_LengthFrames = total;
        sound->m_LoopEnd = std::min(sound->m_LoopEnd, total == 0 ? 0 : total - 1);
        sound->m_LoopStart = std::min(sound->m_LoopStart, sound->m_LoopEnd);
    }
    if (got == 0)
        return kErrNotReady;
    // At the end of the data, or while more is on its way, the block can be partly filled; the
    // remainder is silence.
    std::fill(static_cast<float*>(data) + got * sound->m_Channels, static_cast<float*>(data) + frames * sound->m_Channels, 0.0f);
    return kOK;
}

// Starts decoding from the beginning of the data whatever frame is asked for. RestartUserStreamAt
// sets m_UserDecodedFrames afterwards, and the next ReadOggFileStream decodes and drops everything
// before that frame, so a jump far into a long stream costs all the decoding up to it.
Result Sound::RestartOggFileStream(Sound* sound, int, unsigned, TimeUnit)
{
    FileStreamSource& source = *sound->m_FileStream;
    source.ogg = std::make_unique<OggVorbisStreamDecoder>();
    source.fedBytes = source.dataOffset;
    return kOK;
}

void Sound::RestartUserStreamAt(unsigned frame)
{
    // A sound that is not a stream holds all its frames, so there is nothing to read again.
    if (m_UserRead == nullptr || (m_Mode & kModeCreateStream) == 0)
        return;
    // The callback's result is not looked at: the stream moves to the new frame either way.
    if (m_UserSetPosition != nullptr)
        m_UserSetPosition(this, 0, frame, kTimeUnitPCM);
    m_UserDecodedFrames = std::min(frame, m_LengthFrames);
    // A stream that stopped at a failed read gets another try from the new position.
    m_UserReadFailed = false;
}

Result Sound::Release()
{
    m_System->ReleaseSound(this);
    return kOK;
}

Result Sound::GetOpenState(OpenState* outState) const
{
    if (outState == nullptr)
        return kErrInvalidParam;
    *outState = m_OpenState;
    return kOK;
}

// Always zero, in keeping with GetSubSound, which refuses every index.
Result Sound::GetNumSubSounds(int* outCount) const
{
    if (outCount == nullptr)
        return kErrInvalidParam;
    *outCount = 0;
    return kOK;
}

// Clears the out-value before refusing, so a caller that ignores the result holds null and not a
// stale pointer.
Result Sound::GetSubSound(int, Sound** outSound)
{
    if (outSound != nullptr)
        *outSound = nullptr;
    return kErrInvalidParam;
}

Result Sound::SetUserData(void* userData)
{
    m_UserData = userData;
    return kOK;
}

Result Sound::GetUserData(void** outUserData) const
{
    if (outUserData == nullptr)
        return kErrInvalidParam;
    *outUserData = m_UserData;
    return kOK;
}

// Checks both points before storing either, so a refused call leaves the old loop. A start past
// the last frame is refused but an end past it is pulled in: in a sound of 48000 frames at 48000
// Hz, 500 ms to 2000 ms gives 24000 to 47999.
Result Sound::SetLoopPoints(unsigned start, TimeUnit startUnit, unsigned end, TimeUnit endUnit)
{
    if (m_OpenState != kOpenStateReady)
        return kErrNotReady;
    if ((startUnit != kTimeUnitPCM && startUnit != kTimeUnitMS) || (endUnit != kTimeUnitPCM && endUnit != kTimeUnitMS))
        return kErrInvalidParam;
    const double startFrame = FramesFromUnit(start, startUnit, m_Frequency);
    const double endFrame = FramesFromUnit(end, endUnit, m_Frequency);
    // In an empty sound this is 0, so only a start of 0 is accepted.
    const double last = m_LengthFrames > 0 ? m_LengthFrames - 1 : 0;
    if (startFrame > endFrame || startFrame > last)
        return kErrInvalidParam;
    m_LoopStart = static_cast<unsigned>(startFrame);
    m_LoopEnd = static_cast<unsigned>(std::min(endFrame, last));
    return kOK;
}

// Unlike SetLoopPoints this answers in frames only; milliseconds are refused. Either out-pointer
// may be null when just one point is wanted.
Result Sound::GetLoopPoints(unsigned* outStart, TimeUnit startUnit, unsigned* outEnd, TimeUnit endUnit) const
{
    if (startUnit != kTimeUnitPCM || endUnit != kTimeUnitPCM)
        return kErrInvalidParam;
    if (outStart != nullptr)
        *outStart = m_LoopStart;
    if (outEnd != nullptr)
        *outEnd = m_LoopEnd;
    return kOK;
}

Result Sound::GetLength(unsigned* outLength, TimeUnit unit) const
{
    if (outLength == nullptr)
        return kErrInvalidParam;
    // The length is not final until the sound is open, so asking earlier is an error and not a
    // zero.
    if (m_OpenState != kOpenStateReady)
        return kErrNotReady;
    // Milliseconds are cut to whole ones: 1000 frames at 44100 Hz are 22.67 ms and answer 22.
    if (unit == kTimeUnitPCM)
        *outLength = m_LengthFrames;
    else if (unit == kTimeUnitMS)
        *outLength = m_Frequency > 0.0f ? static_cast<unsigned>(m_LengthFrames * 1000.0 / m_Frequency) : 0;
    else
        return kErrInvalidParam;
    return kOK;
}

Result Sound::GetDefaults(float* outFrequency, int* outChannels) const
{
    if (m_OpenState != kOpenStateReady)
        return kErrNotReady;
    if (outFrequency != nullptr)
        *outFrequency = m_Frequency;
    if (outChannels != nullptr)
        *outChannels = m_Channels;
    return kOK;
}

Result Sound::GetMode(Mode* outMode) const
{
    if (outMode == nullptr)
        return kErrInvalidParam;
    *outMode = m_Mode;
    return kOK;
}

// Channel

void Channel::Reset()
{
    // Assigning a fresh Channel clears every field at once, the callback and unit list included,
    // so nothing of the last playback leaks into the next use of this pool slot. Only the link to
    // the system must survive.
    System* system = m_System;
    *this = Channel();
    m_System = system;
}

// A macro because it has to return from the calling method. The do-while makes it one statement
// that takes a semicolon, and it is undefined after the last Channel method.
#define KIT_CHANNEL_CHECK()                                                                                                      \
    do                                                                                                                           \
    {                                                                                                                            \
        if (!m_InUse)                                                                                                            \
            return kErrInvalidHandle;                                                                                            \
    } while (0)

// The ending itself is System::EndChannel's work. Once the channel is free, further calls on it
// fail the check above.
Result Channel::Stop()
{
    KIT_CHANNEL_CHECK();
    m_System->EndChannel(*this);
    return kOK;
}

Result Channel::SetPaused(bool paused)
{
    KIT_CHANNEL_CHECK();
    m_Paused = paused;
    return kOK;
}

Result Channel::GetPaused(bool* outPaused) const
{
    KIT_CHANNEL_CHECK();
    if (outPaused == nullptr)
        return kErrInvalidParam;
    *outPaused = m_Paused;
    return kOK;
}

Result Channel::SetVolume(float volume)
{
    KIT_CHANNEL_CHECK();
    // Only NaN differs from itself. It has to be caught before the clamp, whose comparisons are
    // all false for NaN and would let it through into the mix. Infinity is fine: it clamps to
    // 1000.
    if (!(volume == volume))
        return kErrInvalidParam;
    m_Volume = std::clamp(volume, 0.0f, 1000.0f);
    return kOK;
}

Result Channel::GetVolume(float* outVolume) const
{
    KIT_CHANNEL_CHECK();
    if (outVolume == nullptr)
        return kErrInvalidParam;
    *outVolume = m_Volume;
    return kOK;
}

Result Channel::SetFrequency(float frequency)
{
    KIT_CHANNEL_CHECK();
    // Out-of-range rates are refused here and not clamped as volumes are, and the old rate stays.
    // Zero is accepted.
    if (!(frequency == frequency) || frequency > 1e7f || frequency < -1e7f)
        return kErrInvalidParam;
    m_Frequency = frequency;
    return kOK;
}

Result Channel::GetFrequency(float* outFrequency) const
{
    KIT_CHANNEL_CHECK();
    if (outFrequency == nullptr)
        return kErrInvalidParam;
    *outFrequency = m_Frequency;
    return kOK;
}

Result Channel::SetPan(float pan)
{
    KIT_CHANNEL_CHECK();
    if (!(pan == pan))
        return kErrInvalidParam;
    m_Pan = std::clamp(pan, -1.0f, 1.0f);
    return kOK;
}

Result Channel::SetMute(bool mute)
{
    KIT_CHANNEL_CHECK();
    m_Mute = mute;
    return kOK;
}

Result Channel::GetMute(bool* outMute) const
{
    KIT_CHANNEL_CHECK();
    if (outMute == nullptr)
        return kErrInvalidParam;
    *outMute = m_Mute;
    return kOK;
}

Result Channel::SetPriority(int priority)
{
    KIT_CHANNEL_CHECK();
    if (priority < 0 || priority > 256)
        return kErrInvalidParam;
    m_Priority = priority;
    return kOK;
}

Result Channel::GetPriority(int* outPriority) const
{
    KIT_CHANNEL_CHECK();
    if (outPriority == nullptr)
        return kErrInvalidParam;
    *outPriority = m_Priority;
    return kOK;
}

// Checks the pointer against the system's list of groups by address alone, so a pointer to a freed
// group is never followed.
Result Channel::SetChannelGroup(ChannelGroup* group)
{
    KIT_CHANNEL_CHECK();
    // A released group is refused rather than mixed through.
    if (group != nullptr && group != m_System->m_Master &&
        std::find(m_System->m_Groups.begin(), m_System->m_Groups.end(), group) == m_System->m_Groups.end())
        return kErrInvalidHandle;
    m_Group = group != nullptr ? group : m_System->m_Master;
    // The groups' m_MixChannels lists are not edited here; the counter records that membership
    // changed. Any code that changes m_Group has to count it as well, or lists built from the old
    // membership would look current.
    ++m_System->m_ChannelMembership;
    return kOK;
}

Result Channel::GetChannelGroup(ChannelGroup** outGroup) const
{
    KIT_CHANNEL_CHECK();
    if (outGroup == nullptr)
        return kErrInvalidParam;
    *outGroup = m_Group;
    return kOK;
}

Result Channel::SetMode(Mode mode)
{
    KIT_CHANNEL_CHECK();
    // If both loop bits are given, looping wins; if neither is given, the current looping stays.
    // The other bits are replaced, not merged with the old ones.
    if ((mode & kModeLoopNormal) != 0)
        m_Loop = true;
    else if ((mode & kModeLoopOff) != 0)
        m_Loop = false;
    m_Mode = mode & ~(kModeLoopOff | kModeLoopNormal);
    return kOK;
}

Result Channel::GetMode(Mode* outMode) const
{
    KIT_CHANNEL_CHECK();
    if (outMode == nullptr)
        return kErrInvalidParam;
    // A sound's channel reports the sound's mode bits; a played unit's channel the bits it was given.
    const Mode soundMode = m_Sound != nullptr ? m_Sound->m_Mode : m_Mode;
    *outMode = (soundMode & ~(kModeLoopOff | kModeLoopNormal)) | (m_Loop ? kModeLoopNormal : kModeLoopOff);
    return kOK;
}

// Moves playback within a sound; a channel that plays a unit has no data to move in and is
// refused. For a stream it also restarts the reading, which is state of the sound and not of this
// channel.
Result Channel::SetPosition(unsigned position, TimeUnit unit)
{
    KIT_CHANNEL_CHECK();
    if (m_Sound == nullptr)
        return kErrUnsupported;
    if (unit != kTimeUnitPCM && unit != kTimeUnitMS)
        return kErrInvalidParam;
    const double frame = FramesFromUnit(position, unit, m_Sound->m_Frequency);
    // The first frame past the data is refused too: 48000 in a sound of 48000 frames fails and
    // 47999 passes. Position 0 is allowed even in an empty sound, so rewinding does not fail.
    if (frame >= m_Sound->m_LengthFrames && !(frame == 0.0))
        return kErrInvalidParam;
    // The channel keeps the fraction of a position given in milliseconds, while the stream
    // restarts at the whole frame below it.
    m_Position = frame;
    m_Sound->RestartUserStreamAt(static_cast<unsigned>(frame));
    return kOK;
}

Result Channel::GetPosition(unsigned* outPosition, TimeUnit unit) const
{
    KIT_CHANNEL_CHECK();
    if (outPosition == nullptr)
        return kErrInvalidParam;
    // Frames work without a sound, but milliseconds need the sound's rate: frame 22050 at 44100 Hz
    // is 500 ms. The sound's own rate is used, so a changed playback rate does not alter the
    // answer.
    if (unit == kTimeUnitPCM)
        *outPosition = static_cast<unsigned>(m_Position);
    else if (unit == kTimeUnitMS && m_Sound != nullptr && m_Sound->m_Frequency > 0.0f)
        *outPosition = static_cast<unsigned>(m_Position * 1000.0 / m_Sound->m_Frequency);
    else
        return kErrInvalidParam;
    return kOK;
}

Result Channel::SetDelay(DelayType type, unsigned high, unsigned low)
{
    KIT_CHANNEL_CHECK();
    if (type < kDelayEndMS || type >= kDelayTypeCount)
        return kErrInvalidParam;
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 make 4294967301.
    m_Delay[type] = (static_cast<uint64_t>(high) << 32) | low;
    return kOK;
}

Result Channel::GetDelay(DelayType type, unsigned* outHigh, unsigned* outLow) const
{
    KIT_CHANNEL_CHECK();
    if (type < kDelayEndMS || type >= kDelayTypeCount)
        return kErrInvalidParam;
    if (outHigh != nullptr)
        *outHigh = static_cast<unsigned>(m_Delay[type] >> 32);
    if (outLow != nullptr)
        *outLow = static_cast<unsigned>(m_Delay[type] & 0xFFFFFFFFu);
    return kOK;
}

Result Channel::Set3DAttributes(const Vector* position, const Vector* velocity)
{
    KIT_CHANNEL_CHECK();
    if (position != nullptr)
        m_Position3D = *position;
    if (velocity != nullptr)
        m_Velocity3D = *velocity;
    return kOK;
}

Result Channel::Get3DAttributes(Vector* outPosition, Vector* outVelocity) const
{
    KIT_CHANNEL_CHECK();
    if (outPosition != nullptr)
        *outPosition = m_Position3D;
    if (outVelocity != nullptr)
        *outVelocity = m_Velocity3D;
    return kOK;
}

// The conditions are written negated so that NaN, which fails every comparison, is refused as
// well. Equal distances are allowed.
Result Channel::Set3DMinMaxDistance(float minDistance, float maxDistance)
{
    KIT_CHANNEL_CHECK();
    if (!(minDistance >= 0.0f) || !(maxDistance >= minDistance))
        return kErrInvalidParam;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    return kOK;
}

Result Channel::Get3DMinMaxDistance(float* outMin, float* outMax) const
{
    KIT_CHANNEL_CHECK();
    if (outMin != nullptr)
        *outMin = m_MinDistance;
    if (outMax != nullptr)
        *outMax = m_MaxDistance;
    return kOK;
}

Result Channel::Set3DPanLevel(float level)
{
    KIT_CHANNEL_CHECK();
    if (!(level == level))
        return kErrInvalidParam;
    m_PanLevel = std::clamp(level, 0.0f, 1.0f);
    return kOK;
}

Result Channel::Get3DPanLevel(float* outLevel) const
{
    KIT_CHANNEL_CHECK();
    if (outLevel == nullptr)
        return kErrInvalidParam;
    *outLevel = m_PanLevel;
    return kOK;
}

Result Channel::Set3DSpread(float degrees)
{
    KIT_CHANNEL_CHECK();
    if (!(degrees == degrees))
        return kErrInvalidParam;
    m_Spread = std::clamp(degrees, 0.0f, 360.0f);
    return kOK;
}

Result Channel::Get3DSpread(float* outDegrees) const
{
    KIT_CHANNEL_CHECK();
    if (outDegrees == nullptr)
        return kErrInvalidParam;
    *outDegrees = m_Spread;
    return kOK;
}

Result Channel::SetReverbProperties(const ReverbChannelProperties* properties)
{
    KIT_CHANNEL_CHECK();
    if (properties == nullptr)
        return kErrInvalidParam;
    m_Reverb = *properties;
    return kOK;
}

Result Channel::GetReverbProperties(ReverbChannelProperties* outProperties) const
{
    KIT_CHANNEL_CHECK();
    if (outProperties == nullptr)
        return kErrInvalidParam;
    *outProperties = m_Reverb;
    return kOK;
}

// The answer is written before the handle check, so a caller that looks only at `outPlaying` reads
// false for a free channel although the call fails. A channel that reached its end but awaits the
// next update answers false with kOK.
Result Channel::IsPlaying(bool* outPlaying) const
{
    if (outPlaying == nullptr)
        return kErrInvalidParam;
    *outPlaying = m_InUse && !m_Finished;
    KIT_CHANNEL_CHECK();
    return kOK;
}

Result Channel::IsVirtual(bool* outVirtual) const
{
    KIT_CHANNEL_CHECK();
    if (outVirtual == nullptr)
        return kErrInvalidParam;
    *outVirtual = m_Virtual;
    return kOK;
}

Result Channel::SetUserData(void* userData)
{
    KIT_CHANNEL_CHECK();
    m_UserData = userData;
    return kOK;
}

Result Channel::GetUserData(void** outUserData) const
{
    KIT_CHANNEL_CHECK();
    if (outUserData == nullptr)
        return kErrInvalidParam;
    *outUserData = m_UserData;
    return kOK;
}

Result Channel::SetCallback(ChannelCallback callback)
{
    KIT_CHANNEL_CHECK();
    m_Callback = callback;
    return kOK;
}

Result Channel::AddDSP(DSP* dsp)
{
    KIT_CHANNEL_CHECK();
    // The reverb unit has its place in the mix through ChannelGroup::AddInput and may not sit in a
    // chain.
    if (dsp == nullptr || dsp == m_System->m_ReverbUnit)
        return kErrInvalidParam;
    // A unit already in the list keeps its place, so it does not run twice over the same signal.
    if (std::find(m_DSPs.begin(), m_DSPs.end(), dsp) == m_DSPs.end())
        m_DSPs.push_back(dsp);
    return kOK;
}

Result Channel::GetCurrentSound(Sound** outSound) const
{
    KIT_CHANNEL_CHECK();
    if (outSound == nullptr)
        return kErrInvalidParam;
    *outSound = m_Sound;
    return kOK;
}

#undef KIT_CHANNEL_CHECK

// ChannelGroup

bool ChannelGroup::IsAncestorOf(const ChannelGroup* group) const
{
    // The walk starts at `group` itself, so a group counts as its own ancestor; AddGroup relies on
    // this to refuse adding a group to itself.
    for (; group != nullptr; group = group->m_Parent)
        if (group == this)
            return true;
    return false;
}

// Looks upward for a paused group without changing any flag, so resuming a parent leaves the
// children paused that were paused themselves.
bool ChannelGroup::IsPausedInChain() const
{
    for (const ChannelGroup* group = this; group != nullptr; group = group->m_Parent)
        if (group->m_Paused)
            return true;
    return false;
}

// Leaves the group without a parent and so outside the mix tree; a caller that keeps the group has
// to attach it again. The siblings keep their order.
void ChannelGroup::Detach()
{
    if (m_Parent == nullptr)
        return;
    std::vector<ChannelGroup*>& siblings = m_Parent->m_Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Parent = nullptr;
}

Result ChannelGroup::Release()
{
    if (this == m_System->m_Master)
        return kErrInvalidParam;
    m_System->ReleaseGroup(this);
    return kOK;
}

Result ChannelGroup::SetVolume(float volume)
{
    if (!(volume == volume))
        return kErrInvalidParam;
    m_Volume = std::clamp(volume, 0.0f, 1000.0f);
    return kOK;
}

Result ChannelGroup::GetVolume(float* outVolume) const
{
    if (outVolume == nullptr)
        return kErrInvalidParam;
    *outVolume = m_Volume;
    return kOK;
}

Result ChannelGroup::SetPaused(bool paused)
{
    m_Paused = paused;
    return kOK;
}

Result ChannelGroup::GetPaused(bool* outPaused) const
{
    if (outPaused == nullptr)
        return kErrInvalidParam;
    *outPaused = m_Paused;
    return kOK;
}

Result ChannelGroup::SetPitch(float pitch)
{
    // Zero is allowed, negative values and NaN are not; only a channel's own frequency can turn
    // playback backwards.
    if (!(pitch >= 0.0f) || pitch > 1e6f)
        return kErrInvalidParam;
    m_Pitch = pitch;
    return kOK;
}

Result ChannelGroup::GetPitch(float* outPitch) const
{
    if (outPitch == nullptr)
        return kErrInvalidParam;
    *outPitch = m_Pitch;
    return kOK;
}

// A group at 2 under a parent at 0.5 and a master at 1 gives 1. A zero anywhere on the path makes
// the result zero.
float ChannelGroup::PitchInChain() const
{
    float pitch = 1.0f;
    for (const ChannelGroup* group = this; group != nullptr; group = group->m_Parent)
        pitch *= group->m_Pitch;
    return pitch;
}

Result ChannelGroup::SetMute(bool mute)
{
    m_Mute = mute;
    return kOK;
}

Result ChannelGroup::AddGroup(ChannelGroup* child)
{
    // Walking up from this group finds any cycle: if `music` holds `drums`, then
    // drums.AddGroup(music) meets `music` on the way up and is refused before anything moved.
    if (child == nullptr || child == m_System->m_Master || child->IsAncestorOf(this))
        return kErrInvalidParam;
    // Detaching comes first because it reads and then clears m_Parent. Adding a group that is
    // already a child here moves it to the end of the list.
    child->Detach();
    child->m_Parent = this;
    m_Children.push_back(child);
    return kOK;
}

Result ChannelGroup::GetParentGroup(ChannelGroup** outParent) const
{
    if (outParent == nullptr)
        return kErrInvalidParam;
    *outParent = m_Parent;
    return kOK;
}

Result ChannelGroup::AddDSP(DSP* dsp, void* outConnection)
{
    if (dsp == nullptr || outConnection != nullptr || dsp == m_System->m_ReverbUnit)
        return kErrInvalidParam;
    // Has to come before m_Group is set, as Remove uses it to find the old chain. It keeps a unit
    // in one group's chain at a time; adding a unit again to the same group moves it to the end,
    // so it runs last.
    dsp->Remove();
    dsp->m_Group = this;
    m_DSPs.push_back(dsp);
    return kOK;
}

Result ChannelGroup::AddInput(DSP* dsp)
{
    if (dsp == nullptr || dsp != m_System->m_ReverbUnit || this != m_System->m_Master)
        return kErrInvalidParam;
    // Only the target is recorded; the unit is not put in m_DSPs, so GetInfo-style calls on the
    // chain and Remove do not concern it.
    m_System->m_ReverbTarget = this;
    return kOK;
}

Result ChannelGroup::SetAudibilityFactor(float factor)
{
    if (!(factor >= 0.0f))
        return kErrInvalidParam;
    m_Audibility = factor;
    return kOK;
}

Result ChannelGroup::GetAudibilityFactor(float* outFactor) const
{
    if (outFactor == nullptr)
        return kErrInvalidParam;
    *outFactor = m_Audibility;
    return kOK;
}

Result ChannelGroup::GetName(char* outName, int length) const
{
    if (outName == nullptr || length < 1)
        return kErrInvalidParam;
    // A name that does not fit is cut and still terminated: "Music" into 4 bytes gives "Mus". The
    // length check above keeps `length - 1` from going negative before the cast.
    const size_t copied = std::min(m_Name.size(), static_cast<size_t>(length - 1));
    std::memcpy(outName, m_Name.data(), copied);
    outName[copied] = '\0';
    return kOK;
}

Result ChannelGroup::GetNumChannels(int* outCount) const
{
    if (outCount == nullptr)
        return kErrInvalidParam;
    // Counts over the whole pool by m_Group and not from m_MixChannels, so a channel moved by
    // SetChannelGroup counts in its new group at once. Child groups' channels are not included.
    int count = 0;
    for (const auto& channel : m_System->m_Channels)
        if (channel->m_InUse && channel->m_Group == this)
            ++count;
    *outCount = count;
    return kOK;
}

Result ChannelGroup::GetChannel(int index, Channel** outChannel) const
{
    if (outChannel == nullptr)
        return kErrInvalidParam;
    int at = 0;
    // `at` advances only for channels that pass the first two tests, so the index counts this
    // group's channels in pool order. Indices shift when a channel ends, so a loop that stops
    // channels should not count on them staying put.
    for (const auto& channel : m_System->m_Channels)
        if (channel->m_InUse && channel->m_Group == this && at++ == index)
        {
            *outChannel = channel.get();
            return kOK;
        }
    *outChannel = nullptr;
    return kErrInvalidParam;
}

Result ChannelGroup::GetNumGroups(int* outCount) const
{
    if (outCount == nullptr)
        return kErrInvalidParam;
    *outCount = static_cast<int>(m_Children.size());
    return kOK;
}

Result ChannelGroup::GetGroup(int index, ChannelGroup** outGroup) const
{
    if (outGroup == nullptr)
        return kErrInvalidParam;
    if (index < 0 || static_cast<size_t>(index) >= m_Children.size())
    {
        *outGroup = nullptr;
        return kErrInvalidParam;
    }
    *outGroup = m_Children[static_cast<size_t>(index)];
    return kOK;
}

Result ChannelGroup::SetActive(bool active)
{
    m_Active = active;
    return kOK;
}

Result ChannelGroup::GetActive(bool* outActive) const
{
    if (outActive == nullptr)
        return kErrInvalidParam;
    *outActive = m_Active;
    return kOK;
}

// Reverb

Result Reverb::Release()
{
    // The reverb leaves the system's list before it is deleted, so the list never holds a dead
    // pointer. The object is gone when this returns, and the caller's pointer with it.
    std::vector<Reverb*>& reverbs = m_System->m_Reverbs;
    reverbs.erase(std::remove(reverbs.begin(), reverbs.end(), this), reverbs.end());
    delete this;
    return kOK;
}

Result Reverb::SetActive(bool active)
{
    m_Active = active;
    return kOK;
}

Result Reverb::GetActive(bool* outActive) const
{
    if (outActive == nullptr)
        return kErrInvalidParam;
    *outActive = m_Active;
    return kOK;
}

Result Reverb::Set3DAttributes(const Vector* position, float minDistance, float maxDistance)
{
    // Distances are checked before anything is stored. A null position keeps the old one, while
    // the distances are replaced on every successful call.
    if (!(minDistance >= 0.0f && maxDistance >= minDistance))
        return kErrInvalidParam;
    if (position != nullptr)
        m_Position = *position;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    return kOK;
}

Result Reverb::Get3DAttributes(Vector* outPosition, float* outMinDistance, float* outMaxDistance) const
{
    if (outPosition != nullptr)
        *outPosition = m_Position;
    if (outMinDistance != nullptr)
        *outMinDistance = m_MinDistance;
    if (outMaxDistance != nullptr)
        *outMaxDistance = m_MaxDistance;
    return kOK;
}

Result Reverb::SetProperties(const ReverbProperties* properties)
{
    if (properties == nullptr)
        return kErrInvalidParam;
    m_Properties = *properties;
    return kOK;
}

Result Reverb::GetProperties(ReverbProperties* outProperties) const
{
    if (outProperties == nullptr)
        return kErrInvalidParam;
    *outProperties = m_Properties;
    return kOK;
}

// DSP

Result DSP::Release()
{
    // The reverb unit belongs to the system and cannot be freed through this call.
    if (this == m_System->m_ReverbUnit)
        return kErrInvalidParam;
    m_System->ReleaseDSP(this);
    return kOK;
}

Result DSP::Remove()
{
    // A unit in no group's chain is left alone and the call succeeds, which lets
    // ChannelGroup::AddDSP call this without asking first.
    if (m_Group != nullptr)
    {
        std::vector<DSP*>& chain = m_Group->m_DSPs;
        chain.erase(std::remove(chain.begin(), chain.end(), this), chain.end());
        m_Group = nullptr;
    }
    return kOK;
}

Result DSP::SetBypass(bool bypass)
{
    m_Bypass = bypass;
    return kOK;
}

Result DSP::GetBypass(bool* outBypass) const
{
    if (outBypass == nullptr)
        return kErrInvalidParam;
    *outBypass = m_Bypass;
    return kOK;
}

Result DSP::SetActive(bool active)
{
    m_Active = active;
    return kOK;
}

Result DSP::GetActive(bool* outActive) const
{
    if (outActive == nullptr)
        return kErrInvalidParam;
    *outActive = m_Active;
    return kOK;
}

Result DSP::SetInputMix(float gain)
{
    m_InputMix = gain;
    return kOK;
}

Result DSP::SetWetDryMix(float wet, float dry)
{
    m_WetMix = wet;
    m_DryMix = dry;
    return kOK;
}

Result DSP::GetInputMix(float* outGain) const
{
    if (outGain == nullptr)
        return kErrInvalidParam;
    *outGain = m_InputMix;
    return kOK;
}

Result DSP::SetUserData(void* userData)
{
    // Kept in the unit's copy of the description, so it replaces the value given at creation.
    m_Description.userData = userData;
    return kOK;
}

Result DSP::GetUserData(void** outUserData) const
{
    if (outUserData == nullptr)
        return kErrInvalidParam;
    *outUserData = m_Description.userData;
    return kOK;
}

Result DSP::GetInfo(char* outName) const
{
    if (outName == nullptr)
        return kErrInvalidParam;
    // Copies the whole name array and not just up to the terminator, so `outName` must have room
    // for all of it however short the name is.
    std::memcpy(outName, m_Description.name, sizeof(m_Description.name));
    return kOK;
}

Result DSP::Reset()
{
    // The callback is optional; a unit without one has nothing to reset, which counts as success.
    // SetPosition treats its callback the same way.
    return m_Description.reset != nullptr ? m_Description.reset(this) : kOK;
}

Result DSP::SetPosition(unsigned position)
{
    return m_Description.setPosition != nullptr ? m_Description.setPosition(this, position) : kOK;
}

Result DSP::GetNumParameters(int* outCount) const
{
    // A description without a parameter table reports zero whatever its count says, so a caller
    // looping over the count never reaches GetParameterInfo, which would refuse.
    if (outCount == nullptr)
        return kErrInvalidParam;
    *outCount = m_Description.parameters != nullptr ? m_Description.parameterCount : 0;
    return kOK;
}

Result DSP::GetParameterInfo(int index, DSPParameterDescription* outDescription) const
{
    if (outDescription == nullptr || m_Description.parameters == nullptr || index < 0 || index >= m_Description.parameterCount)
        return kErrInvalidParam;
    *outDescription = m_Description.parameters[index];
    return kOK;
}

Result DSP::SetParameterFloat(int index, float value)
{
    // Only the index is checked here; the value goes to the description's callback as it is, so
    // any range has to be enforced there.
    if (index < 0 || index >= m_Description.parameterCount)
        return kErrInvalidParam;
    return m_Description.setParameter != nullptr ? m_Description.setParameter(this, index, value) : kOK;
}

Result DSP::GetParameterFloat(int index, float* outValue, char* outValueText)
{
    if (outValue == nullptr || index < 0 || index >= m_Description.parameterCount)
        return kErrInvalidParam;
    return m_Description.getParameter != nullptr ? m_Description.getParameter(this, index, outValue, outValueText) : kOK;
}
} // namespace audiokit
