// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/SoundDecoding.h"

#include <cmath>
#include <cstring>

#include "Platform/AudioKit/Tests/KitTestSupport.h"

using namespace audiokit;

namespace
{
// Checks the sound decoders against small images built in memory, so no sound files are needed.
// The helper functions overwrite little-endian fields at fixed offsets in a well-formed WAV image,
// and each test then compares the decoded samples, or the refusal reason, with values known
// beforehand. Damage is applied to a copy of a good image, so a refusal can be traced to that one
// change. ASSERT macros guard the steps that later lines depend on, such as the frame count before
// samples are indexed.
void Poke32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Poke16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}
} // namespace

TEST(SoundDecoding, EverySupportedSampleEncodingDecodesToTheSameValues)
{
    // Each row holds the same two samples. 8-bit data is unsigned around 128, so 192 gives (192 -
    // 128) / 128 = 0.5 and 96 gives -0.25. The wider integers are signed and little-endian: 0x4000
    // is 16384 / 32768 = 0.5 and 0xE000 is -8192 / 32768 = -0.25.
    struct Case
    {
        const char* name;
        uint16_t tag;
        uint16_t bits;
        std::vector<uint8_t> data; // two samples: 0.5 and -0.25
    };
    const float half = 0.5f, quarter = -0.25f;
    std::vector<uint8_t> floats(8);
    std::memcpy(floats.data(), &half, 4);
    std::memcpy(floats.data() + 4, &quarter, 4);
    const Case cases[] = {
        {"8-bit", 1, 8, {192, 96}},
        {"16-bit", 1, 16, {0x00, 0x40, 0x00, 0xE0}},
        {"24-bit", 1, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xE0}},
        {"32-bit", 1, 32, {0, 0, 0, 0x40, 0, 0, 0, 0xE0}},
        {"float", 3, 32, floats},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> image = MakeWavImage(c.tag, 1, 22050, c.bits, c.data);
        DecodedAudio audio;
        const char* error = nullptr;
        ASSERT_TRUE(DecodeWav(image.data(), image.size(), audio, &error)) << error;
        EXPECT_EQ(audio.channels, 1);
        EXPECT_EQ(audio.frequency, 22050);
        ASSERT_EQ(audio.frames, 2u);
        EXPECT_FLOAT_EQ(audio.samples[0], 0.5f);
        EXPECT_FLOAT_EQ(audio.samples[1], -0.25f);
    }
}

TEST(SoundDecoding, DamagedOrUnsupportedWavHeadersAreRefusedWithAReason)
{
    // Two stereo 16-bit frames behind a 44-byte header. The offsets poked below count from the
    // start of the file: format chunk size at 16, tag at 20, channels at 22, rate at 24, block
    // alignment at 32, bits at 34.
    const std::vector<uint8_t> good = MakeWav16(2, 44100, {1, 2, 3, 4});
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*damage)(std::vector<uint8_t>&);
        const char* reason;
    };
    // Some rows work indirectly. Changing byte 12 turns the format chunk into an unknown one, so
    // the data chunk is met first. Resizing to 36 bytes cuts just before the data chunk. An
    // alignment of 3 contradicts 2 channels of 2 bytes, which need 4.
    const Case cases[] = {
        {"cut inside the RIFF header", [](std::vector<uint8_t>& b) { b.resize(10); }, "not a RIFF WAVE file"},
        {"not WAVE", [](std::vector<uint8_t>& b) { b[8] = 'X'; }, "not a RIFF WAVE file"},
        {"format chunk too short", [](std::vector<uint8_t>& b) { Poke32(b, 16, 12); }, "damaged format chunk"},
        {"format chunk past the end", [](std::vector<uint8_t>& b) { Poke32(b, 16, 0x7FFFFFF0); }, "damaged format chunk"},
        {"no format chunk", [](std::vector<uint8_t>& b) { b[12] = 'x'; }, "data chunk before the format chunk"},
        {"no data chunk", [](std::vector<uint8_t>& b) { b.resize(44 - 8); }, "no data chunk"},
        {"no channels", [](std::vector<uint8_t>& b) { Poke16(b, 22, 0); }, "unsupported channel count"},
        {"nine channels", [](std::vector<uint8_t>& b) { Poke16(b, 22, 9); }, "unsupported channel count"},
        {"rate 0", [](std::vector<uint8_t>& b) { Poke32(b, 24, 0); }, "unsupported sample rate"},
        {"12 bits", [](std::vector<uint8_t>& b) { Poke16(b, 34, 12); }, "unsupported sample encoding"},
        {"compressed tag", [](std::vector<uint8_t>& b) { Poke16(b, 20, 2); }, "unsupported sample encoding"},
        {"block alignment", [](std::vector<uint8_t>& b) { Poke16(b, 32, 3); }, "block alignment does not match the format"},
        {"extensible too short", [](std::vector<uint8_t>& b) { Poke16(b, 20, 0xFFFE); }, "damaged extensible format chunk"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        DecodedAudio audio;
        const char* error = nullptr;
        EXPECT_FALSE(DecodeWav(bytes.data(), bytes.size(), audio, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_STREQ(error, c.reason);
        // A refusal must leave no samples behind, not just return false.
        EXPECT_TRUE(audio.samples.empty());
    }
}

TEST(SoundDecoding, ATruncatedDataChunkKeepsTheWholeFramesThatArrived)
{
    std::vector<uint8_t> bytes = MakeWav16(2, 44100, {1, 2, 3, 4, 5, 6});
    // Three stereo frames take 12 bytes; 9 remain, which is two whole frames and one stray byte,
    // while the chunk header still claims 12.
    bytes.resize(bytes.size() - 3); // the last frame loses 3 of its 4 bytes
    DecodedAudio audio;
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, nullptr));
    EXPECT_EQ(audio.frames, 2u);
}

TEST(SoundDecoding, UnknownChunksAreSkippedWithTheirPadByte)
{
    std::vector<uint8_t> bytes = MakeWav16(1, 8000, {16384});
    // Insert a 3-byte "LIST" chunk (plus its pad byte) between the format and data chunks.
    const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is the end of the 12-byte RIFF header and the 24-byte format chunk. The chunk's
    // size says 3, without its pad byte, so a reader that ignored padding would look for the next
    // chunk one byte too early.
    bytes.insert(bytes.begin() + 36, list.begin(), list.end());
    // The RIFF size leaves out the first 8 bytes, the tag and the size itself.
    Poke32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
    DecodedAudio audio;
    const char* error = nullptr;
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, &error)) << error;
    ASSERT_EQ(audio.frames, 1u);
    EXPECT_FLOAT_EQ(audio.samples[0], 0.5f);
}

TEST(SoundDecoding, OggVorbisDecodesToTheEncodedLengthAndRate)
{
    const std::vector<uint8_t> ogg = MakeOggVorbisTone(2, 22050, 11025, 440.0f);
    EXPECT_EQ(DetectSoundType(ogg.data(), ogg.size()), kSoundTypeOggVorbis);
    DecodedAudio audio;
    const char* error = nullptr;
    ASSERT_TRUE(DecodeOggVorbis(ogg.data(), ogg.size(), audio, &error)) << error;
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.frequency, 22050);
    EXPECT_EQ(audio.frames, 11025u);
    float peak = 0.0f;
    for (float s : audio.samples)
        peak = std::max(peak, std::fabs(s));
    // Vorbis is lossy, hence the wide tolerance.
    EXPECT_NEAR(peak, 0.5f, 0.1f) << "the tone's amplitude survives the codec";
}

TEST(SoundDecoding, DamagedOggVorbisIsRefused)
{
    std::vector<uint8_t> ogg = MakeOggVorbisTone(1, 22050, 4096, 440.0f);
    // 40 bytes end inside the first Ogg page, so not even the first Vorbis header is complete.
    std::vector<uint8_t> headerOnly(ogg.begin(), ogg.begin() + 40);
    DecodedAudio audio;
    const char* error = nullptr;
    EXPECT_FALSE(DecodeOggVorbis(headerOnly.data(), headerOnly.size(), audio, &error));
    EXPECT_STREQ(error, "not an Ogg Vorbis stream");
    // The capture pattern is right, but no valid page follows it.
    const std::vector<uint8_t> junk = {'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(DecodeOggVorbis(junk.data(), junk.size(), audio, &error));
    EXPECT_TRUE(audio.samples.empty());
}

TEST(SoundDecoding, RawDataNeedsAKnownFormatChannelCountAndRate)
{
    // Two samples, 0x4000 and 0xC000 (-16384 / 32768 = -0.5), then one byte that cannot form a
    // third.
    const uint8_t data[] = {0x00, 0x40, 0x00, 0xC0, 0x01};
    DecodedAudio audio;
    ASSERT_TRUE(DecodeRaw(data, sizeof(data), kFormatPCM16, 1, 8000, audio, nullptr));
    ASSERT_EQ(audio.frames, 2u) << "the odd byte is dropped";
    EXPECT_FLOAT_EQ(audio.samples[1], -0.5f);
    const char* error = nullptr;
    EXPECT_FALSE(DecodeRaw(data, sizeof(data), kFormatNone, 1, 8000, audio, &error));
    EXPECT_STREQ(error, "unsupported sample format");
    // Only the rate differs from the accepted call, and the new reason must replace the one left
    // in error by the call before.
    EXPECT_FALSE(DecodeRaw(data, sizeof(data), kFormatPCM16, 1, 10, audio, &error));
    EXPECT_STREQ(error, "unsupported sample rate");
}
