// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Decoders from encoded bytes to interleaved 32-bit float frames: RIFF WAVE (PCM 8, 16, 24, 32-bit and 32-bit
// float, plain or extensible format chunk), Ogg Vorbis (through libvorbisfile) and headerless raw PCM. They take
// bytes from anywhere (files, archives, downloads) and refuse damaged or unsupported data with a reason; no
// input makes them read outside the given bytes. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/AudioKit/KitTypes.h"

namespace audiokit
{
/// Limits that keep a decode of hostile data bounded.
inline constexpr int kMaxDecodedChannels = 8;
inline constexpr int kMinDecodedFrequency = 1000;
inline constexpr int kMaxDecodedFrequency = 384000;
inline constexpr size_t kMaxDecodedSamples = size_t(1) << 26; // 256 MiB of floats

struct DecodedAudio
{
    std::vector<float> samples; // interleaved
    int channels = 0;
    int frequency = 0;
    unsigned frames = 0;
};

/// Bytes of one sample of the format; 0 for kFormatNone and unknown formats.
int BytesPerSample(SoundFormat format);
/// Where a RIFF WAVE image keeps its frames. `dataBytes` is what the data chunk claims: the bytes given may be a
/// prefix of the image (a download that is still arriving), which must hold the data chunk's header but not its frames.
struct WavLayout
{
    SoundFormat format = kFormatNone;
    int channels = 0;
    int frequency = 0;
    size_t dataOffset = 0;
    size_t dataBytes = 0;
};
/// Finds and checks the format and the data chunk of a RIFF WAVE image; on failure *outError (when given) names what
/// is wrong.
bool ParseWavLayout(const uint8_t* data, size_t size, WavLayout& out, const char** outError);
/// Parses a RIFF WAVE image. On failure `out` is left empty and *outError (when given) names what is wrong.
bool DecodeWav(const uint8_t* data, size_t size, DecodedAudio& out, const char** outError);
/// Decodes an Ogg Vorbis stream held in memory.
bool DecodeOggVorbis(const uint8_t* data, size_t size, DecodedAudio& out, const char** outError);
/// Decodes an Ogg Vorbis stream page by page as its bytes come in (a download still arriving): the three headers
/// first, then the frames of each audio packet in order. Damaged audio packets are skipped; a second logical stream
/// or a page marked last ends it. Decoded frames wait until taken, so the caller bounds memory by feeding only
/// while it needs frames. Any thread, one user at a time.
class OggVorbisStreamDecoder
{
public:
    OggVorbisStreamDecoder();
    ~OggVorbisStreamDecoder();
    OggVorbisStreamDecoder(const OggVorbisStreamDecoder&) = delete;
    OggVorbisStreamDecoder& operator=(const OggVorbisStreamDecoder&) = delete;

    /// Takes the next bytes of the stream and decodes every page they complete.
    void Feed(const uint8_t* data, size_t size);
    /// kOK once the headers are in (Channels and Frequency known), kErrNotReady while they are incomplete,
    /// kErrFormat when the data is not Vorbis or its layout is outside the decoders' limits.
    Result HeaderState() const;
    int Channels() const;
    int Frequency() const;
    /// Frames decoded and not yet taken.
    size_t PendingFrames() const;
    /// Frames taken since the start.
    uint64_t TakenFrames() const;
    /// Moves up to `frames` pending frames (interleaved) to `out`, or drops them when `out` is null; returns how many.
    size_t Take(float* out, size_t frames);
    /// No frame will follow the pending ones: the last page was decoded, or the data went bad.
    bool Finished() const;

private:
    struct State;
    std::unique_ptr<State> m_State;
};
/// Converts headerless PCM (little-endian) of the given format; a trailing partial frame is dropped.
bool DecodeRaw(const uint8_t* data, size_t size, SoundFormat format, int channels, int frequency, DecodedAudio& out,
               const char** outError);
/// The container the bytes start with: kSoundTypeWav ("RIFF....WAVE"), kSoundTypeOggVorbis ("OggS") or
/// kSoundTypeUnknown.
SoundType DetectSoundType(const uint8_t* data, size_t size);
} // namespace audiokit
