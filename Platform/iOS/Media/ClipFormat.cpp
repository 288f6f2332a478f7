// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Media/ClipFormat.h"

#include <cstring>
#include <limits>

namespace media
{
namespace
{
// Writes a clip into one contiguous byte buffer and reads such a buffer back. The encoder checks
// the whole clip before it clears the output, and the decoder fills a local clip that it moves to
// the caller as its last step, so after a refusal the caller's old value is intact and the error
// string holds the reason. Both walk the same order: header, complete track table, frames,
// samples. Headers and samples are copied as raw memory, in the byte order of the machine.
template <class T> void Append(std::vector<uint8_t>& out, const T& value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}
} // namespace

bool EncodeClip(const Clip& clip, std::vector<uint8_t>& out, std::string& error)
{
    const uint64_t frameBytes = static_cast<uint64_t>(clip.width) * clip.height * 4;
    // The upper bound keeps the time scale within a signed 32-bit integer; the decoder applies the
    // same limits, so what passes here passes there.
    if (clip.timeScale == 0 || clip.frameDuration == 0 ||
        clip.timeScale > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    {
        error = "the time scale and frame duration must be positive";
        return false;
    }
    // Frames are written without a length of their own. The reader works the size out from width
    // and height, 16 bytes for 2 × 2, so one odd frame would shift everything behind it.
    for (const std::vector<uint8_t>& frame : clip.frames)
        if (frame.size() != frameBytes)
        {
            error = "a frame's size is not width x height x 4 bytes";
            return false;
        }
    // The channel test comes first because the remainder would otherwise divide by zero. The limit
    // of 4 letters keeps the language copy below inside its fixed field.
    for (const ClipAudioTrack& track : clip.audioTracks)
        if (track.channels == 0 || track.sampleRate == 0 || track.samples.size() % track.channels != 0 ||
            track.language.size() > 4)
        {
            error = "an audio track needs channels, a sample rate, whole sample frames and a language of at most 4 letters";
            return false;
        }
    // Zeroing the header gives the reserved field a defined value in the output.
    ClipHeader header{};
    header.magic = kClipMagic;
    header.version = kClipVersion;
    header.flags = clip.flags;
    header.width = clip.width;
    header.height = clip.height;
    header.timeScale = clip.timeScale;
    header.frameDuration = clip.frameDuration;
    header.frameCount = static_cast<uint32_t>(clip.frames.size());
    header.audioTrackCount = static_cast<uint32_t>(clip.audioTracks.size());
    header.estimatedDataRate = clip.estimatedDataRate;
    out.clear();
    Append(out, header);
    for (const ClipAudioTrack& track : clip.audioTracks)
    {
        // Zeroing also supplies the language padding: "en" is stored as e, n, 0, 0, while a
        // four-letter code fills the field with no terminator.
        ClipAudioTrackEntry entry{};
        entry.channels = track.channels;
        entry.sampleRate = track.sampleRate;
        entry.sampleFrameCount = track.SampleFrameCount();
        std::memcpy(entry.language, track.language.data(), track.language.size());
        Append(out, entry);
    }
    for (const std::vector<uint8_t>& frame : clip.frames)
        out.insert(out.end(), frame.begin(), frame.end());
    for (const ClipAudioTrack& track : clip.audioTracks)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(track.samples.data());
        out.insert(out.end(), bytes, bytes + track.samples.size() * sizeof(float));
    }
    return true;
}

bool DecodeClip(const uint8_t* data, size_t size, Clip& out, std::string& error)
{
    ClipHeader header;
    if (data == nullptr || size < sizeof(header))
    {
        error = "The file is not a Korva clip (too short).";
        return false;
    }
    // Copied out rather than read through a cast pointer, since the caller's bytes may have any
    // alignment.
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != kClipMagic)
    {
        error = "The file is not a Korva clip.";
        return false;
    }
    if (header.version != kClipVersion)
    {
        error = "The clip's version is not supported.";
        return false;
    }
    if (header.timeScale == 0 || header.timeScale > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        header.frameDuration == 0)
    {
        error = "The clip's time scale or frame duration is 0.";
        return false;
    }
    size_t offset = sizeof(header);
    const uint64_t remainingAfterHeader = size - offset;
    // Tested before the table is allocated, so a huge count in a short buffer costs no memory.
    // With 20 bytes behind the header, two tracks need 32 and are refused.
    if (static_cast<uint64_t>(header.audioTrackCount) * sizeof(ClipAudioTrackEntry) > remainingAfterHeader)
    {
        error = "The clip is truncated (audio track table).";
        return false;
    }
    Clip clip;
    clip.width = header.width;
    clip.height = header.height;
    clip.timeScale = header.timeScale;
    clip.frameDuration = header.frameDuration;
    clip.flags = header.flags;
    clip.estimatedDataRate = header.estimatedDataRate;
    std::vector<ClipAudioTrackEntry> entries(header.audioTrackCount);
    for (ClipAudioTrackEntry& entry : entries)
    {
        std::memcpy(&entry, data + offset, sizeof(entry));
        offset += sizeof(entry);
    }
    // Each factor is 32 bits, so the products fit in 64 bits; frame bytes × frame count is compared by division.
    const uint64_t frameBytes = static_cast<uint64_t>(header.width) * header.height * 4;
    // The table check above guarantees that offset is at most size, so this subtraction cannot
    // wrap.
    const uint64_t left = size - offset;
    // Rounding down counts whole frames only: 100 bytes hold six frames of 16 bytes, so a count of
    // 7 is refused.
    if (frameBytes != 0 && header.frameCount > left / frameBytes)
    {
        error = "The clip is truncated (video frames).";
        return false;
    }
    // With a width or height of 0 the header's frame count has no bytes to be checked against, so
    // it is ignored and the clip gets no frames.
    clip.frames.resize(frameBytes == 0 ? 0 : header.frameCount);
    for (std::vector<uint8_t>& frame : clip.frames)
    {
        frame.assign(data + offset, data + offset + frameBytes);
        offset += frameBytes;
    }
    for (const ClipAudioTrackEntry& entry : entries)
    {
        ClipAudioTrack track;
        track.channels = entry.channels;
        track.sampleRate = entry.sampleRate;
        // The bounded length is needed because a four-letter code has no terminating NUL.
        track.language.assign(entry.language, strnlen(entry.language, sizeof(entry.language)));
        // 32 by 16 bits, so the widened product cannot overflow.
        const uint64_t count = static_cast<uint64_t>(entry.sampleFrameCount) * entry.channels;
        // 20 bytes left hold 5 floats, so 3 sample frames of 2 channels, 6 floats, are refused.
        if (entry.channels == 0 || count > (size - offset) / sizeof(float))
        {
            error = "The clip is truncated (audio samples).";
            return false;
        }
        track.samples.resize(count);
        if (count != 0) // an empty track has no sample buffer to copy into
            std::memcpy(track.samples.data(), data + offset, count * sizeof(float));
        // The check above keeps offset from passing size, which the next track's subtraction
        // relies on.
        offset += count * sizeof(float);
        clip.audioTracks.push_back(std::move(track));
    }
    out = std::move(clip);
    return true;
}
} // namespace media
