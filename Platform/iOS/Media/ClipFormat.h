// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The one video container the media layer plays (no video codec is among our dependencies). Little-endian:
//
//   +0   ClipHeader (40 bytes)
//   +40  ClipAudioTrackEntry × audioTrackCount (16 bytes each)
//   then frameCount video frames, width × height × 4 bytes each, BGRA, rows top to bottom
//   then per audio track its samples: sampleFrameCount × channels floats, interleaved
//
// Frame i shows from i × frameDuration to (i + 1) × frameDuration (units of 1/timeScale seconds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media
{
inline constexpr uint32_t kClipMagic = 0x50494C43; // "CLIP" read as a little-endian word
inline constexpr uint16_t kClipVersion = 1;
inline constexpr char kClipFileExtension[] = ".kclip";
/// Frames larger than this on either side are reported as not playable by the device (they still decode).
inline constexpr uint32_t kClipMaxPlayableSide = 8192;

enum ClipFlags : uint16_t
{
    kClipHasAlpha = 1,
    kClipSplitAlpha = 2, // colour in the left half of each frame, alpha in the right half
};

#pragma pack(push, 1)
struct ClipHeader
{
    uint32_t magic;
    uint16_t version;
    uint16_t flags;
    uint32_t width;
    uint32_t height;
    uint32_t timeScale;
    uint32_t frameDuration;
    uint32_t frameCount;
    uint32_t audioTrackCount;
    float estimatedDataRate; // as the track reports it (bytes per second of video data)
    uint32_t reserved;
};
struct ClipAudioTrackEntry
{
    uint16_t channels;
    uint16_t reserved;
    uint32_t sampleRate;
    uint32_t sampleFrameCount;
    char language[4]; // ISO 639-2 code, NUL-padded; empty when unknown
};
#pragma pack(pop)
static_assert(sizeof(ClipHeader) == 40);
static_assert(sizeof(ClipAudioTrackEntry) == 16);

struct ClipAudioTrack
{
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    std::string language;
    std::vector<float> samples; // interleaved
    uint32_t SampleFrameCount() const { return channels == 0 ? 0 : static_cast<uint32_t>(samples.size() / channels); }
};

/// A clip in memory: what the writer takes and the reader gives.
struct Clip
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t timeScale = 600;
    uint32_t frameDuration = 20; // 30 frames per second at 600
    uint16_t flags = 0;
    float estimatedDataRate = 0.0f;
    std::vector<std::vector<uint8_t>> frames; // each width × height × 4 bytes, BGRA
    std::vector<ClipAudioTrack> audioTracks;

    double NominalFrameRate() const { return frameDuration == 0 ? 0.0 : static_cast<double>(timeScale) / frameDuration; }
};

/// The container's bytes for the clip; false with the reason when a frame has the wrong size, a track no
/// channels or samples not a whole number of frames, or a count does not fit.
bool EncodeClip(const Clip& clip, std::vector<uint8_t>& out, std::string& error);
/// Reads a container; false with the reason for anything that is not a complete, consistent clip (every size is
/// checked against the bytes present before it is used).
bool DecodeClip(const uint8_t* data, size_t size, Clip& out, std::string& error);
} // namespace media
