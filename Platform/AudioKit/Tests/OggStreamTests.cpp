// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Ogg Vorbis that plays while it arrives: the page decoder against the whole-file decoder, and a kit stream read
// through file hooks over a download whose bytes arrive as the test says.
#include <algorithm>
#include <cstring>

#include "Platform/AudioKit/SoundDecoding.h"
#include "Platform/AudioKit/Tests/KitTestSupport.h"

using namespace audiokit;

namespace
{
// A download held in memory: `arrived` of `bytes` are there. The hooks below serve it as a file the way a download's
// hooks do: reading past the arrived bytes answers not ready, a short read end of file, a seek past them fails.
struct OggArrivingFile
{
    std::vector<uint8_t> bytes;
    size_t arrived = 0;
    size_t position = 0;
    int opens = 0;
    int closes = 0;
};
OggArrivingFile* s_OggArrivingFile = nullptr;

Result OggArrivingOpen(const char*, int, unsigned* outSize, void** outHandle, void** outUserData)
{
    ++s_OggArrivingFile->opens;
    s_OggArrivingFile->position = 0;
    *outSize = static_cast<unsigned>(s_OggArrivingFile->bytes.size());
    *outHandle = s_OggArrivingFile;
    *outUserData = nullptr;
    return kOK;
}

Result OggArrivingClose(void* handle, void*)
{
    ++static_cast<OggArrivingFile*>(handle)->closes;
    return kOK;
}

Result OggArrivingRead(void* handle, void* buffer, unsigned size, unsigned* outRead, void*)
{
    OggArrivingFile& file = *static_cast<OggArrivingFile*>(handle);
    *outRead = 0;
    if (file.position >= file.arrived)
        return kErrNotReady;
    const size_t count = std::min<size_t>(size, file.arrived - file.position);
    std::memcpy(buffer, file.bytes.data() + file.position, count);
    file.position += count;
    *outRead = static_cast<unsigned>(count);
    return count < size ? kErrFileEOF : kOK;
}

Result OggArrivingSeek(void* handle, unsigned position, void*)
{
    OggArrivingFile& file = *static_cast<OggArrivingFile*>(handle);
    if (position > file.arrived)
        return kErrFileCouldNotSeek;
    file.position = position;
    return kOK;
}

class OggStreamTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // One second of a 440 Hz mono tone at the mix rate, so that frames map one to one onto the mix, in pages of
        // about 4096 frames, so that it arrives page by page.
        m_File.bytes = MakeOggVorbisTone(1, kRate, kRate, 440.0f, 4096);
        const char* error = nullptr;
        ASSERT_TRUE(DecodeOggVorbis(m_File.bytes.data(), m_File.bytes.size(), m_Whole, &error)) << error;
        s_OggArrivingFile = &m_File;
        m_HeaderBytes = OggVorbisHeaderBytes(m_File.bytes);
    }
    void TearDown() override
    {
        KitTest::TearDown();
        s_OggArrivingFile = nullptr;
    }
    Result OpenStream(Sound** outSound)
    {
        CreateSoundInfo info;
        info.size = sizeof(info);
        info.suggestedSoundType = kSoundTypeOggVorbis;
        info.fileOpen = &OggArrivingOpen;
        info.fileClose = &OggArrivingClose;
        info.fileRead = &OggArrivingRead;
        info.fileSeek = &OggArrivingSeek;
        info.decodeBufferSize = 4096; // 1024 float frames per read
        return m_System->CreateSound("download.ogg", kModeCreateStream | kModeLoopOff, &info, outSound);
    }
    // The left side of the mix against the whole-file decode for frames [first, first + count) of the sound.
    void ExpectFramesOfTheWholeDecode(const std::vector<float>& mix, unsigned mixFrame, unsigned soundFrame, unsigned count)
    {
        for (unsigned f = 0; f < count; ++f)
            ASSERT_FLOAT_EQ(mix[(mixFrame + f) * 2], m_Whole.samples[soundFrame + f]) << "sound frame " << soundFrame + f;
    }

    OggArrivingFile m_File;
    DecodedAudio m_Whole;
    size_t m_HeaderBytes = 0;
};
} // namespace

TEST(OggVorbisStreamDecoder, PagesFedInSmallPiecesGiveTheFramesOfTheWholeFileDecode)
{
    const std::vector<uint8_t> ogg = MakeOggVorbisTone(2, 22050, 11025, 440.0f);
    DecodedAudio whole;
    ASSERT_TRUE(DecodeOggVorbis(ogg.data(), ogg.size(), whole, nullptr));
    OggVorbisStreamDecoder decoder;
    EXPECT_EQ(decoder.HeaderState(), kErrNotReady);
    std::vector<float> frames;
    for (size_t at = 0; at < ogg.size(); at += 100)
    {
        decoder.Feed(ogg.data() + at, std::min<size_t>(100, ogg.size() - at));
        const size_t pending = decoder.PendingFrames();
        frames.resize(frames.size() + pending * 2);
        EXPECT_EQ(decoder.Take(frames.data() + frames.size() - pending * 2, pending), pending);
    }
    EXPECT_EQ(decoder.HeaderState(), kOK);
    EXPECT_EQ(decoder.Channels(), 2);
    EXPECT_EQ(decoder.Frequency(), 22050);
    EXPECT_TRUE(decoder.Finished());
    EXPECT_EQ(decoder.TakenFrames(), 11025u);
    ASSERT_EQ(frames.size(), whole.samples.size());
    EXPECT_EQ(std::memcmp(frames.data(), whole.samples.data(), frames.size() * sizeof(float)), 0);
}

TEST(OggVorbisStreamDecoder, DataThatIsNotVorbisIsRefusedAndHeadersStillArrivingAreNotReady)
{
    const std::vector<uint8_t> ogg = MakeOggVorbisTone(1, 22050, 4096, 440.0f);
    OggVorbisStreamDecoder partial;
    partial.Feed(ogg.data(), 60);
    EXPECT_EQ(partial.HeaderState(), kErrNotReady);
    EXPECT_FALSE(partial.Finished());

    // The first page intact, its Vorbis identification packet damaged.
    std::vector<uint8_t> damaged = ogg;
    damaged[29] ^= 0xFF; // inside "vorbis" of the identification header
    OggVorbisStreamDecoder refused;
    refused.Feed(damaged.data(), damaged.size());
    EXPECT_EQ(refused.HeaderState(), kErrFormat);

    // Bytes that never make a page are refused once they pass the bound instead of piling up.
    const std::vector<uint8_t> junk(300000, 0x5A);
    OggVorbisStreamDecoder garbage;
    garbage.Feed(junk.data(), junk.size());
    EXPECT_EQ(garbage.HeaderState(), kErrFormat);
    EXPECT_TRUE(garbage.Finished());
}

TEST_F(OggStreamTest, AStreamPlaysWhatArrivedSilenceWhereItIsBehindAndEndsWhereItsFramesEnd)
{
    Sound* sound = nullptr;
    m_File.arrived = m_HeaderBytes - 100;
    EXPECT_EQ(OpenStream(&sound), kErrNotReady) << "the headers have not arrived";
    EXPECT_EQ(m_File.closes, m_File.opens) << "a refused open closes its file";

    // The headers and half of the audio pages.
    m_File.arrived = m_HeaderBytes + (m_File.bytes.size() - m_HeaderBytes) / 2;
    ASSERT_EQ(OpenStream(&sound), kOK);
    unsigned length = 0;
    ASSERT_EQ(sound->GetLength(&length, kTimeUnitPCM), kOK);
    EXPECT_GT(length, static_cast<unsigned>(kRate)) << "not known before the last page";
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);
    std::vector<float> mix = Pull(2048);
    ExpectFramesOfTheWholeDecode(mix, 0, 0, 2048);

    // Play on until the arrived frames run out: a block whose frames have not arrived is silent.
    unsigned played = 2048;
    bool silent = false;
    while (!silent && played < static_cast<unsigned>(kRate))
    {
        mix = Pull(1024);
        silent = std::all_of(mix.begin(), mix.end(), [](float s) { return s == 0.0f; });
        played += 1024;
    }
    ASSERT_TRUE(silent) << "the frames beyond the arrived pages play as silence";
    ASSERT_LT(played + 4096, static_cast<unsigned>(kRate));

    // The rest arrives: the stream goes on at the frame whose turn it is, dropping the ones it missed. The stream
    // reads 1024 frames ahead, so the next 1024 were read (silent) before the rest arrived.
    m_File.arrived = m_File.bytes.size();
    mix = Pull(4096);
    EXPECT_TRUE(std::all_of(mix.begin(), mix.begin() + 2048, [](float s) { return s == 0.0f; }));
    ExpectFramesOfTheWholeDecode(mix, 1024, played + 1024, 3072);
    played += 4096;

    Pull(m_Whole.frames - played);
    ASSERT_EQ(sound->GetLength(&length, kTimeUnitPCM), kOK);
    EXPECT_EQ(length, m_Whole.frames) << "known once the last page is decoded";
    Pull(1);
    ASSERT_EQ(m_System->Update(), kOK);
    bool playing = true;
    EXPECT_EQ(channel->IsPlaying(&playing), kErrInvalidHandle) << "ended where its frames end";
    ASSERT_EQ(sound->Release(), kOK);
    EXPECT_EQ(m_File.closes, m_File.opens);
}

TEST_F(OggStreamTest, ALoopingStreamDecodesAgainFromTheStartOfTheFile)
{
    m_File.arrived = m_File.bytes.size();
    Sound* sound = nullptr;
    ASSERT_EQ(OpenStream(&sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, true, &channel), kOK);
    ASSERT_EQ(channel->SetMode(kModeLoopNormal), kOK);
    ASSERT_EQ(channel->SetPaused(false), kOK);
    // The first pass learns the length as its last page is decoded; the loop then starts over at frame 0.
    Pull(m_Whole.frames);
    const std::vector<float> mix = Pull(2048);
    ExpectFramesOfTheWholeDecode(mix, 0, 0, 2048);
}
