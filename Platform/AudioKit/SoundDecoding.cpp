// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/SoundDecoding.h"

#include <algorithm>
#include <cstring>

namespace audiokit
{
namespace
{
// Turns RIFF WAVE images and headerless little-endian PCM into interleaved floats, and tells
// containers apart by their leading bytes. DecodeWav is a chain: ParseWavLayout walks the chunks
// and checks the format, the byte count is clipped to what is held, and DecodeRaw converts sample
// by sample through ConvertSample. No state is kept between calls. A failed decode resets its
// output as well as returning false, so a caller never sees a half-filled result.
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    // The casts come before the shifts because a byte promotes to int, and 0x80 or more shifted
    // left by 24 would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool Fail(const char* reason, const char** outError, DecodedAudio& out)
{
    out = DecodedAudio();
    if (outError != nullptr)
        *outError = reason;
    return false;
}

float ConvertSample(const uint8_t* p, SoundFormat format)
{
    switch (format)
    {
    case kFormatPCM8:
        // Bytes 0, 128 and 255 become -1.0, 0.0 and 0.9921875.
        return (static_cast<int>(p[0]) - 128) / 128.0f; // 8-bit WAV data is unsigned
    case kFormatPCM16:
        return static_cast<int16_t>(ReadU16(p)) / 32768.0f;
    case kFormatPCM24:
    {
        // Puts the three bytes in the top 24 bits so that their sign lands in bit 31, then shifts
        // right by 8 to extend it: FF FF FF becomes 0xFFFFFF00 and then -1.
        int32_t value = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                             (static_cast<uint32_t>(p[2]) << 24)) >>
                        8;
        return static_cast<float>(value) / 8388608.0f;
    }
    case kFormatPCM32:
        // Divides as double, since a float cannot hold all 32 bits; the only rounding is the final
        // cast.
        return static_cast<float>(static_cast<int32_t>(ReadU32(p)) / 2147483648.0);
    case kFormatPCMFloat:
    {
        uint32_t bits = ReadU32(p);
        float value;
        // Copies the bit pattern, which keeps to the aliasing rules. The test below relies on NaN
        // being unequal to itself; infinities and values beyond 1e30 also become 0.
        std::memcpy(&value, &bits, sizeof(value));
        // Non-finite samples would poison every mix they reach.
        return value == value && value <= 1e30f && value >= -1e30f ? value : 0.0f;
    }
    default:
        return 0.0f;
    }
}
} // namespace

int BytesPerSample(SoundFormat format)
{
    switch (format)
    {
    case kFormatPCM8:
        return 1;
    case kFormatPCM16:
        return 2;
    case kFormatPCM24:
        return 3;
    case kFormatPCM32:
        return 4;
    case kFormatPCMFloat:
        return 4;
    default:
        return 0;
    }
}

bool DecodeRaw(const uint8_t* data, size_t size, SoundFormat format, int channels, int frequency, DecodedAudio& out,
               const char** outError)
{
    const int bytes = BytesPerSample(format);
    // A width of 0 has to be refused before it becomes part of the divisor below.
    if (bytes == 0)
        return Fail("unsupported sample format", outError, out);
    if (channels < 1 || channels > kMaxDecodedChannels)
        return Fail("unsupported channel count", outError, out);
    if (frequency < kMinDecodedFrequency || frequency > kMaxDecodedFrequency)
        return Fail("unsupported sample rate", outError, out);
    // Null with a size of 0 passes and decodes to zero frames with success.
    if (data == nullptr && size != 0)
        return Fail("no data", outError, out);
    const size_t frameBytes = static_cast<size_t>(bytes) * channels;
    // Ten bytes of 16-bit stereo have 4-byte frames, which gives 2 frames and leaves 2 bytes
    // unused.
    const size_t frames = size / frameBytes;
    // Checked before the resize, so a refused length allocates nothing. The limit of 67108864
    // samples also lets the frame count fit in an unsigned.
    if (frames * channels > kMaxDecodedSamples)
        return Fail("data too long", outError, out);
    out.samples.resize(frames * channels);
    for (size_t i = 0; i < frames * channels; ++i)
        out.samples[i] = ConvertSample(data + i * bytes, format);
    out.channels = channels;
    out.frequency = frequency;
    out.frames = static_cast<unsigned>(frames);
    return true;
}

// RIFF WAVE layout (little-endian):
//   "RIFF" u32 riffSize "WAVE" then chunks: 4-byte id, u32 size, payload, a pad byte when size is odd.
//   "fmt " payload: u16 tag (1 PCM, 3 float, 0xFFFE extensible), u16 channels, u32 rate, u32 byteRate,
//                   u16 blockAlign, u16 bitsPerSample [, u16 cbSize, u16 validBits, u32 mask, 16-byte subformat
//                   whose first u16 is the real tag].
//   "data" payload: the frames, blockAlign bytes each.
bool ParseWavLayout(const uint8_t* data, size_t size, WavLayout& out, const char** outError)
{
    // Clears the layout on each refusal, because the data fields are filled in before the format
    // has been checked.
    const auto fail = [&](const char* reason)
    {
        out = WavLayout();
        if (outError != nullptr)
            *outError = reason;
        return false;
    };
    if (data == nullptr || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    // A RIFF size shorter than the file bounds the chunks; a longer one (truncated file) is not trusted.
    size_t end = size;
    const uint32_t riffSize = ReadU32(data + 4);
    // Added in 64 bits: a riffSize of 0xFFFFFFFF would wrap to 7 in 32 bits and end the chunk walk
    // at once.
    if (static_cast<uint64_t>(riffSize) + 8 < end)
        end = static_cast<size_t>(riffSize) + 8;

    bool haveFormat = false;
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0;
    bool haveData = false;
    size_t offset = 12;
    while (offset + 8 <= end)
    {
        const uint8_t* chunk = data + offset;
        const uint32_t chunkSize = ReadU32(chunk + 4);
        // Cannot wrap, as the loop condition guarantees 8 bytes from offset.
        const size_t available = end - offset - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || chunkSize > available)
                return fail("damaged format chunk");
            tag = ReadU16(chunk + 8);
            channels = ReadU16(chunk + 10);
            rate = ReadU32(chunk + 12);
            blockAlign = ReadU16(chunk + 20);
            bits = ReadU16(chunk + 22);
            if (tag == 0xFFFE)
            {
                if (chunkSize < 40)
                    return fail("damaged extensible format chunk");
                // The subformat starts 24 bytes into the payload: 16 bytes of basic fields, then
                // cbSize, validBits and the 4-byte mask.
                tag = ReadU16(chunk + 8 + 24);
            }
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
                return fail("data chunk before the format chunk");
            out.dataOffset = offset + 8;
            // Kept as claimed, without a check against the bytes available, so that a prefix still
            // yields a layout. A caller that reads the frames must clip it, as DecodeWav does.
            out.dataBytes = chunkSize;
            haveData = true;
            break;
        }
        if (chunkSize > available)
            return fail("chunk runs past the end of the file");
        // A 5-byte chunk at offset 12 puts the next one at 12 + 8 + 5 + 1 = 26.
        offset += 8 + static_cast<size_t>(chunkSize) + (chunkSize & 1u);
    }
    if (!haveFormat)
        return fail("no format chunk");
    if (!haveData)
        return fail("no data chunk");

    SoundFormat format = kFormatNone;
    if (tag == 1 && bits == 8)
        format = kFormatPCM8;
    else if (tag == 1 && bits == 16)
        format = kFormatPCM16;
    else if (tag == 1 && bits == 24)
        format = kFormatPCM24;
    else if (tag == 1 && bits == 32)
        format = kFormatPCM32;
    else if (tag == 3 && bits == 32)
        format = kFormatPCMFloat;
    if (format == kFormatNone)
        return fail("unsupported sample encoding");
    if (channels < 1 || channels > kMaxDecodedChannels)
        return fail("unsupported channel count");
    // DecodeRaw steps by tightly packed samples, so 24-bit stereo must state 6 here; 24-bit
    // samples stored in 4-byte slots state 8 and are refused.
    if (blockAlign != channels * (bits / 8))
        return fail("block alignment does not match the format");
    // Compared as unsigned before the cast to int, so a huge rate cannot turn negative and slip
    // under the maximum.
    if (rate < static_cast<uint32_t>(kMinDecodedFrequency) || rate > static_cast<uint32_t>(kMaxDecodedFrequency))
        return fail("unsupported sample rate");
    out.format = format;
    out.channels = channels;
    out.frequency = static_cast<int>(rate);
    return true;
}

bool DecodeWav(const uint8_t* data, size_t size, DecodedAudio& out, const char** outError)
{
    WavLayout layout;
    if (!ParseWavLayout(data, size, layout, outError))
    {
        // The parser resets only the layout, so the caller's audio is emptied here.
        out = DecodedAudio();
        return false;
    }
    // The frames end at the RIFF size when that is shorter than the bytes; a data chunk that claims more than the
    // file holds was cut short: keep what is there.
    const uint32_t riffSize = ReadU32(data + 4);
    const size_t end = static_cast<uint64_t>(riffSize) + 8 < size ? static_cast<size_t>(riffSize) + 8 : size;
    // The parser found the data header within this same end, so the subtraction cannot wrap. With
    // frames at offset 44, an end of 100 and a claim of 1000 bytes, 56 are decoded.
    const size_t sampleBytes = std::min(layout.dataBytes, end - layout.dataOffset);
    return DecodeRaw(data + layout.dataOffset, sampleBytes, layout.format, layout.channels, layout.frequency, out, outError);
}

SoundType DetectSoundType(const uint8_t* data, size_t size)
{
    if (data != nullptr && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
        return kSoundTypeWav;
    if (data != nullptr && size >= 4 && std::memcmp(data, "OggS", 4) == 0)
        return kSoundTypeOggVorbis;
    return kSoundTypeUnknown;
}
} // namespace audiokit
