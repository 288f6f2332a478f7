// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/KitSystem.h"

#include "Platform/AudioKit/SoundDecoding.h"
#include "Platform/AudioKit/Tests/KitTestSupport.h"

using namespace audiokit;

namespace
{
struct EndLog
{
    int ends = 0;
    void* userData = nullptr;
};
EndLog s_EndLog;

Result RecordEnd(Channel* channel, ChannelCallbackType type, void*, void*)
{
    if (type == kChannelCallbackEnd)
    {
        ++s_EndLog.ends;
        channel->GetUserData(&s_EndLog.userData);
    }
    return kOK;
}

const std::vector<int16_t> kTwoFrames = {16384, -16384};
} // namespace

using KitSystemTest = KitTest;

TEST_F(KitSystemTest, SoundsOpenFromAFileRangeAndRefuseMissingFilesAndUnknownData)
{
    const std::vector<uint8_t> wav = MakeWav16(1, 8000, kTwoFrames);
    std::vector<uint8_t> file(5, 0xAA);
    file.insert(file.end(), wav.begin(), wav.end());
    const std::string path = WriteTestFile("kit-range.bin", file);

    CreateSoundInfo info;
    info.size = sizeof(info);
    info.fileOffset = 5;
    info.length = static_cast<unsigned>(wav.size());
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->CreateSound(path.c_str(), kModeDefault, &info, &sound), kOK);
    unsigned length = 0;
    ASSERT_EQ(sound->GetLength(&length, kTimeUnitPCM), kOK);
    EXPECT_EQ(length, 2u);
    float frequency = 0;
    ASSERT_EQ(sound->GetDefaults(&frequency, nullptr), kOK);
    EXPECT_FLOAT_EQ(frequency, 8000.0f);

    EXPECT_EQ(m_System->CreateSound((path + ".missing").c_str(), kModeDefault, nullptr, &sound), kErrFileNotFound);
    EXPECT_EQ(sound, nullptr);
    // Without the offset the bytes start with 0xAA: no known container.
    EXPECT_EQ(m_System->CreateSound(path.c_str(), kModeDefault, nullptr, &sound), kErrFormat);
    info.length = 0x7FFFFFFF;
    EXPECT_EQ(m_System->CreateSound(path.c_str(), kModeDefault, &info, &sound), kErrFileBad);
    CreateSoundInfo wrongSize;
    EXPECT_EQ(m_System->CreateSound(path.c_str(), kModeDefault, &wrongSize, &sound), kErrInvalidParam);
}

TEST_F(KitSystemTest, ANonBlockingOpenIsReadyAfterTheNextUpdate)
{
    Sound* sound = OpenMemory(MakeWav16(1, 8000, kTwoFrames), kModeNonBlocking);
    OpenState state = kOpenStateReady;
    ASSERT_EQ(sound->GetOpenState(&state), kOK);
    EXPECT_EQ(state, kOpenStateLoading);
    Channel* channel = nullptr;
    EXPECT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kErrNotReady);
    ASSERT_EQ(m_System->Update(), kOK);
    ASSERT_EQ(sound->GetOpenState(&state), kOK);
    EXPECT_EQ(state, kOpenStateReady);
    EXPECT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);

    Sound* broken = OpenMemory({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0}, kModeNonBlocking);
    ASSERT_EQ(m_System->Update(), kOK);
    ASSERT_EQ(broken->GetOpenState(&state), kOK);
    EXPECT_EQ(state, kOpenStateError);
    EXPECT_EQ(m_System->PlaySound(kChannelFree, broken, false, &channel), kErrFormat);
}

TEST_F(KitSystemTest, AChannelThatRunsOutOfDataEndsOnTheNextUpdateWithOneCallback)
{
    s_EndLog = EndLog();
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kTwoFrames));
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);
    int marker = 0;
    ASSERT_EQ(channel->SetUserData(&marker), kOK);
    ASSERT_EQ(channel->SetCallback(&RecordEnd), kOK);
    Pull(4);
    bool playing = true;
    ASSERT_EQ(channel->IsPlaying(&playing), kOK);
    EXPECT_FALSE(playing) << "ended, waiting for the update";
    EXPECT_EQ(s_EndLog.ends, 0);
    ASSERT_EQ(m_System->Update(), kOK);
    EXPECT_EQ(s_EndLog.ends, 1);
    EXPECT_EQ(s_EndLog.userData, &marker) << "the callback still reads the channel's user data";
    EXPECT_EQ(channel->IsPlaying(&playing), kErrInvalidHandle);
    ASSERT_EQ(m_System->Update(), kOK);
    EXPECT_EQ(s_EndLog.ends, 1);
}

TEST_F(KitSystemTest, StopRunsTheEndCallbackAtOnceAndReleasingASoundStopsItsChannels)
{
    s_EndLog = EndLog();
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kTwoFrames));
    Channel* first = nullptr;
    Channel* second = nullptr;
    ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, true, &first), kOK);
    ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, true, &second), kOK);
    ASSERT_EQ(first->SetCallback(&RecordEnd), kOK);
    ASSERT_EQ(second->SetCallback(&RecordEnd), kOK);
    ASSERT_EQ(first->Stop(), kOK);
    EXPECT_EQ(s_EndLog.ends, 1);
    EXPECT_EQ(first->Stop(), kErrInvalidHandle);
    ASSERT_EQ(sound->Release(), kOK);
    EXPECT_EQ(s_EndLog.ends, 2);
}

TEST_F(KitSystemTest, ThePoolRefusesAPlayWhenEveryChannelIsInUse)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kTwoFrames));
    Channel* channel = nullptr;
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, true, &channel), kOK);
    EXPECT_EQ(m_System->PlaySound(kChannelFree, sound, true, &channel), kErrChannelAlloc);
    EXPECT_EQ(channel, nullptr);
    EXPECT_STREQ(ErrorText(kErrChannelAlloc), "Error trying to allocate a channel. ");
    EXPECT_STREQ(ErrorText(96), "Unknown error.");
}

TEST_F(KitSystemTest, TheDSPClockCountsMixedFramesAndSettingsAreFixedAfterInit)
{
    Pull(100);
    Pull(28);
    unsigned high = 1, low = 0;
    ASSERT_EQ(m_System->GetDSPClock(&high, &low), kOK);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 128u);
    EXPECT_EQ(m_System->SetDSPBufferSize(512, 4), kErrInitialized);
    EXPECT_EQ(m_System->Init(8, 0, nullptr), kErrInitialized);
    ASSERT_EQ(m_System->Close(), kOK);
    EXPECT_EQ(m_System->SetDSPBufferSize(512, 4), kOK);
    ASSERT_EQ(m_System->Init(8, 0, nullptr), kOK);
    ASSERT_EQ(m_System->GetDSPClock(&high, &low), kOK);
    EXPECT_EQ(low, 0u) << "a new start counts from zero";
}

TEST(KitOutput, TheNonRealtimeWavWriterWritesOneBlockPerUpdate)
{
    const std::string path = WriteTestFile("kit-output.wav", {});
    System* system = nullptr;
    ASSERT_EQ(CreateSystem(&system), kOK);
    ASSERT_EQ(system->SetOutput(kOutputWavWriterNRT), kOK);
    ASSERT_EQ(system->SetOutputFileName(path.c_str()), kOK);
    ASSERT_EQ(system->SetSoftwareFormat(8000, kFormatPCMFloat, 0, 8, 1), kOK);
    ASSERT_EQ(system->SetDSPBufferSize(64, 2), kOK);
    ASSERT_EQ(system->Init(4, 0, nullptr), kOK);
    const std::vector<uint8_t> wav = MakeWav16(1, 8000, std::vector<int16_t>(64, 16384));
    CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = static_cast<unsigned>(wav.size());
    Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSound(reinterpret_cast<const char*>(wav.data()), kModeOpenMemory, &info, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(system->PlaySound(kChannelFree, sound, false, &channel), kOK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(system->Update(), kOK);
    ASSERT_EQ(system->Release(), kOK);

    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> written(1 << 16);
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    DecodedAudio audio;
    const char* error = nullptr;
    ASSERT_TRUE(DecodeWav(written.data(), written.size(), audio, &error)) << error;
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.frequency, 8000);
    ASSERT_EQ(audio.frames, 192u);
    EXPECT_NEAR(audio.samples[0], 0.5f, 1.0f / 32767);
    EXPECT_NEAR(audio.samples[63 * 2 + 1], 0.5f, 1.0f / 32767);
    EXPECT_FLOAT_EQ(audio.samples[64 * 2], 0.0f) << "the sound ended after its 64 frames";
}

namespace
{
// A frame clock as the player's fixed frame time makes it: frame n reads n x the step.
double s_FrameClockStep = 0.0;
int s_FrameClockFrame = 0;
double ReadTestFrameClock()
{
    return s_FrameClockFrame * s_FrameClockStep;
}

// Installs the test frame clock for its lifetime, so that a failed case leaves the machine's clock behind.
struct InstalledTestFrameClock
{
    InstalledTestFrameClock() { SetOutputClock(&ReadTestFrameClock); }
    ~InstalledTestFrameClock() { SetOutputClock(nullptr); }
};

uint64_t ReadDSPClock(System& system)
{
    unsigned high = 0;
    unsigned low = 0;
    system.GetDSPClock(&high, &low);
    return (uint64_t(high) << 32) | low;
}
} // namespace

TEST(KitOutput, TheRealtimeWavWriterFollowsAnInstalledClockStepForStep)
{
    struct ClockCase
    {
        const char* name;
        int rate;
        double step;
        int updates;
        uint64_t framesPerUpdate; // step x rate, whole
        uint64_t totalFrames;     // floor(updates x step x rate)
    };
    const ClockCase cases[] = {
        {"50 updates a second at 8000 Hz", 8000, 0.02, 10, 160, 1600},
        {"50 updates a second at 44100 Hz", 44100, 0.02, 50, 882, 44100},
        {"half-second frames are not capped like stalls", 8000, 0.5, 3, 4000, 12000},
        // 800.0016 frames per update: 800 each, and the fractions add up to one more frame by the 625th.
        {"0.0166667 s at 48000 Hz", 48000, 0.0166667, 625, 800, 500001},
    };
    for (const ClockCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = WriteTestFile("kit-clocked-output.wav", {});
        s_FrameClockStep = c.step;
        s_FrameClockFrame = 0;
        const InstalledTestFrameClock clock;
        System* system = nullptr;
        ASSERT_EQ(CreateSystem(&system), kOK);
        ASSERT_EQ(system->SetOutput(kOutputWavWriter), kOK);
        ASSERT_EQ(system->SetOutputFileName(path.c_str()), kOK);
        ASSERT_EQ(system->SetSoftwareFormat(c.rate, kFormatPCMFloat, 0, 8, 1), kOK);
        ASSERT_EQ(system->Init(4, 0, nullptr), kOK);
        ASSERT_EQ(system->Update(), kOK);
        EXPECT_EQ(ReadDSPClock(*system), 0u) << "no time passed since Init";
        for (int update = 1; update <= c.updates; ++update)
        {
            ++s_FrameClockFrame;
            const uint64_t before = ReadDSPClock(*system);
            ASSERT_EQ(system->Update(), kOK);
            const uint64_t mixed = ReadDSPClock(*system) - before;
            if (update < c.updates)
                ASSERT_EQ(mixed, c.framesPerUpdate) << "update " << update;
        }
        EXPECT_EQ(ReadDSPClock(*system), c.totalFrames);
        ASSERT_EQ(system->Release(), kOK);

        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::fseek(file, 0, SEEK_END);
        const long bytes = std::ftell(file);
        std::fclose(file);
        EXPECT_EQ(static_cast<uint64_t>(bytes), 44 + c.totalFrames * 2 * 2) << "16-bit stereo after the header";
    }
}

TEST(KitOutput, AWavOutputWithoutAFileNameFailsToInitialise)
{
    System* system = nullptr;
    ASSERT_EQ(CreateSystem(&system), kOK);
    ASSERT_EQ(system->SetOutput(kOutputWavWriter), kOK);
    EXPECT_EQ(system->Init(4, 0, nullptr), kErrOutputInit);
    ASSERT_EQ(system->SetOutput(kOutputNoSound), kOK);
    EXPECT_EQ(system->Init(4, 0, nullptr), kOK);
    EXPECT_EQ(system->Update(), kOK);
    system->Release();
}
