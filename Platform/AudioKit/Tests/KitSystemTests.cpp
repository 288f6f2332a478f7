// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/KitSystem.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Platform/AudioKit/KitDeviceOutput.h"
#include "Platform/AudioKit/KitReverb.h"
#include "Platform/AudioKit/SoundDecoding.h"
#include "Platform/AudioKit/Tests/KitTestSupport.h"

using namespace audiokit;

namespace
{
// Tests the audio kit through its public calls: opening sounds, playing and ending channels,
// choosing outputs, user-fed sounds, memory hooks and reverbs. Time moves only when a test asks
// for it, through Pull in many fixture tests and through Update in the output tests, so exact
// frame counts and sample values can be compared. Callbacks report into file-level logs and feeds,
// which a test must reset before it uses them. Several output tests build a System of their own,
// release it and then read the WAV file it wrote.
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
        // Read inside the callback, as the channel's handle stops answering once the end has been
        // dealt with.
        channel->GetUserData(&s_EndLog.userData);
    }
    return kOK;
}

// These decode to 0.5 and -0.5, as 16384 / 32768 is exactly one half.
const std::vector<int16_t> kTwoFrames = {16384, -16384};
} // namespace

using KitSystemTest = KitTest;

TEST_F(KitSystemTest, SoundsOpenFromAFileRangeAndRefuseMissingFilesAndUnknownData)
{
    const std::vector<uint8_t> wav = MakeWav16(1, 8000, kTwoFrames);
    // Five bytes of filler move the WAV to offset 5, so the open below can succeed only when
    // fileOffset is honoured.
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
    // The length is in frames, not bytes: two mono samples are 2 frames although they take 4
    // bytes.
    EXPECT_EQ(length, 2u);
    float frequency = 0;
    ASSERT_EQ(sound->GetDefaults(&frequency, nullptr), kOK);
    EXPECT_FLOAT_EQ(frequency, 8000.0f);

    EXPECT_EQ(m_System->CreateSound((path + ".missing").c_str(), kModeDefault, nullptr, &sound), kErrFileNotFound);
    // The pointer still held the first sound before this call, so null shows that a failed open
    // clears it.
    EXPECT_EQ(sound, nullptr);
    // Without the offset the bytes start with 0xAA: no known container.
    EXPECT_EQ(m_System->CreateSound(path.c_str(), kModeDefault, nullptr, &sound), kErrFormat);
    // The offset is still 5, so the range now runs far past the end of the file. That is answered
    // as a bad file, not as an unknown format.
    info.length = 0x7FFFFFFF;
    EXPECT_EQ(m_System->CreateSound(path.c_str(), kModeDefault, &info, &sound), kErrFileBad);
    // Its size field is never filled in, unlike that of the description above, and the call has to
    // refuse it as a bad parameter.
    CreateSoundInfo wrongSize;
    EXPECT_EQ(m_System->CreateSound(path.c_str(), kModeDefault, &wrongSize, &sound), kErrInvalidParam);
}

TEST_F(KitSystemTest, ANonBlockingOpenIsReadyAfterTheNextUpdate)
{
    Sound* sound = OpenMemory(MakeWav16(1, 8000, kTwoFrames), kModeNonBlocking);
    // Starts at a value other than the one expected, so a call that wrote nothing would be
    // noticed.
    OpenState state = kOpenStateReady;
    ASSERT_EQ(sound->GetOpenState(&state), kOK);
    EXPECT_EQ(state, kOpenStateLoading);
    Channel* channel = nullptr;
    // Refused while the sound is loading. The same call succeeds after one Update, so the sound
    // itself does not have to be opened again.
    EXPECT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kErrNotReady);
    ASSERT_EQ(m_System->Update(), kOK);
    ASSERT_EQ(sound->GetOpenState(&state), kOK);
    EXPECT_EQ(state, kOpenStateReady);
    EXPECT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);

    // The RIFF and WAVE tags are right, but the image ends before any format chunk. A non-blocking
    // open reports this through the open state, and PlaySound then answers with the format error.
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
    // Only the address matters: the callback has to hand back this pointer.
    int marker = 0;
    ASSERT_EQ(channel->SetUserData(&marker), kOK);
    ASSERT_EQ(channel->SetCallback(&RecordEnd), kOK);
    // Asks for four frames of a two-frame sound, so the channel runs dry during the pull.
    Pull(4);
    bool playing = true;
    // The call still answers kOK: the handle stays valid between running out of data and the
    // Update that reports the end. After that Update it becomes an invalid handle.
    ASSERT_EQ(channel->IsPlaying(&playing), kOK);
    EXPECT_FALSE(playing) << "ended, waiting for the update";
    EXPECT_EQ(s_EndLog.ends, 0);
    ASSERT_EQ(m_System->Update(), kOK);
    EXPECT_EQ(s_EndLog.ends, 1);
    EXPECT_EQ(s_EndLog.userData, &marker) << "the callback still reads the channel's user data";
    EXPECT_EQ(channel->IsPlaying(&playing), kErrInvalidHandle);
    // A second Update shows that the end is reported once and not on each update that follows.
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
    // There is no Update between Stop and this check, so the callback must have run inside Stop.
    EXPECT_EQ(s_EndLog.ends, 1);
    // The handle went with the first Stop. The total of 2 further down also shows that this
    // refused call reported no second end.
    EXPECT_EQ(first->Stop(), kErrInvalidHandle);
    ASSERT_EQ(sound->Release(), kOK);
    // Releasing the sound adds one end, for the channel still using it; the one already stopped is
    // not reported again.
    EXPECT_EQ(s_EndLog.ends, 2);
}

TEST_F(KitSystemTest, ThePoolRefusesAPlayWhenEveryChannelIsInUse)
{
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kTwoFrames));
    Channel* channel = nullptr;
    // Eight plays use up the pool, and the ninth has to fail.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, true, &channel), kOK);
    EXPECT_EQ(m_System->PlaySound(kChannelFree, sound, true, &channel), kErrChannelAlloc);
    // The pointer held the eighth channel until the refused call, so null shows that the failure
    // overwrote it.
    EXPECT_EQ(channel, nullptr);
    // The text is compared whole, including its trailing space.
    EXPECT_STREQ(ErrorText(kErrChannelAlloc), "Error trying to allocate a channel. ");
    // A number without a text of its own gets the general answer.
    EXPECT_STREQ(ErrorText(96), "Unknown error.");
}

TEST_F(KitSystemTest, AnInjectedFailureIsAnsweredByItsCallUntilCleared)
{
    // Opened before any failure is set, because the CreateSound failure stays on and the PlaySound
    // case below still needs a sound.
    Sound* sound = OpenMemory(MakeWav16(1, kRate, kTwoFrames));
    const std::vector<uint8_t> image = MakeWav16(1, kRate, kTwoFrames);
    CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = static_cast<unsigned>(image.size());
    const char* data = reinterpret_cast<const char*>(image.data());
    Sound* opened = nullptr;
    Channel* channel = nullptr;
    unsigned length = 0, high = 0, low = 0;
    int rate = 0;
    // Set failures add up: this one is still on while the following calls are tested, until
    // ClearFailures.
    SetFailure(kFailCreateSound, kErrMemory);
    EXPECT_EQ(m_System->CreateSound(data, kModeOpenMemory, &info, &opened), kErrMemory);
    SetFailure(kFailPlaySound, kErrChannelAlloc);
    EXPECT_EQ(m_System->PlaySound(kChannelFree, sound, true, &channel), kErrChannelAlloc);
    SetFailure(kFailGetDSPBufferSize, kErrInternal);
    EXPECT_EQ(m_System->GetDSPBufferSize(&length, nullptr), kErrInternal);
    SetFailure(kFailGetDSPClock, kErrInternal);
    EXPECT_EQ(m_System->GetDSPClock(&high, &low), kErrInternal);
    SetFailure(kFailGetSoftwareFormat, kErrInternal);
    EXPECT_EQ(m_System->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr), kErrInternal);
    // Closed first because Init on a running system answers kErrInitialized, which would hide the
    // injected results.
    ASSERT_EQ(m_System->Close(), kOK);
    SetFailure(kFailOutputOpen, kErrOutputInit);
    EXPECT_EQ(m_System->Init(8, 0, nullptr), kErrOutputInit);
    // Setting kOK takes off this one failure, so the next Init can be tested with the kFailInit
    // result alone.
    SetFailure(kFailOutputOpen, kOK);
    SetFailure(kFailInit, kErrInitialization);
    EXPECT_EQ(m_System->Init(8, 0, nullptr), kErrInitialization);

    // Needed before going on: the CreateSound and PlaySound failures from above are still set, and
    // both calls must work below.
    ClearFailures();
    ASSERT_EQ(m_System->Init(8, 0, nullptr), kOK);
    // Holds a non-blocking open in its loading state: CreateSound succeeds, and Update leaves the
    // sound unfinished for as long as this is set.
    SetFailure(kFailOpenCompletion, kErrNotReady);
    ASSERT_EQ(m_System->CreateSound(data, kModeOpenMemory | kModeNonBlocking, &info, &opened), kOK);
    OpenState state = kOpenStateReady;
    ASSERT_EQ(m_System->Update(), kOK);
    opened->GetOpenState(&state);
    EXPECT_EQ(state, kOpenStateLoading) << "the open is held";
    // Lets the held open go; the next Update completes it without a new CreateSound.
    SetFailure(kFailOpenCompletion, kOK);
    ASSERT_EQ(m_System->Update(), kOK);
    opened->GetOpenState(&state);
    EXPECT_EQ(state, kOpenStateReady);
    EXPECT_EQ(m_System->PlaySound(kChannelFree, opened, true, &channel), kOK);
    EXPECT_STREQ(ErrorText(kErrUnsupported),
                 "A command issued was not supported by this object.  Possibly a plugin without certain callbacks specified. ");
}

TEST_F(KitSystemTest, TheDSPClockCountsMixedFramesAndSettingsAreFixedAfterInit)
{
    // Two pulls of unequal size add up to 100 + 28 = 128, which shows that the clock counts frames
    // and not calls.
    Pull(100);
    Pull(28);
    // The high half starts at 1 so that the expected 0 must have been written by the call.
    unsigned high = 1, low = 0;
    ASSERT_EQ(m_System->GetDSPClock(&high, &low), kOK);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(low, 128u);
    // Refused while the system is running; the same call with the same values succeeds once Close
    // has been called.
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
    // The empty file serves to get a path that the output can write to.
    const std::string path = WriteTestFile("kit-output.wav", {});
    System* system = nullptr;
    ASSERT_EQ(CreateSystem(&system), kOK);
    ASSERT_EQ(system->SetOutput(kOutputWavWriterNRT), kOK);
    ASSERT_EQ(system->SetOutputFileName(path.c_str()), kOK);
    ASSERT_EQ(system->SetSoftwareFormat(8000, kFormatPCMFloat, 0, 8, 1), kOK);
    // With 64-frame blocks and one block per update, the three updates below make 3 x 64 = 192
    // frames.
    ASSERT_EQ(system->SetDSPBufferSize(64, 2), kOK);
    ASSERT_EQ(system->Init(4, 0, nullptr), kOK);
    // Exactly one block long, so the sound fills the first block and the second must begin with
    // silence.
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
    // Releases the system before the file is opened, so that the output has finished writing it.
    ASSERT_EQ(system->Release(), kOK);

    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // 65536 bytes are ample: the file needs 44 + 192 x 2 x 2 = 812. The vector is then cut to what
    // was read.
    std::vector<uint8_t> written(1 << 16);
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    DecodedAudio audio;
    const char* error = nullptr;
    ASSERT_TRUE(DecodeWav(written.data(), written.size(), audio, &error)) << error;
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.frequency, 8000);
    ASSERT_EQ(audio.frames, 192u);
    // The samples went through 16 bits on their way to the file, so they may differ by about one
    // step of 1 / 32767.
    EXPECT_NEAR(audio.samples[0], 0.5f, 1.0f / 32767);
    // Frame 63 is the last of the sound, and + 1 picks its right side: a mono sound reaches both
    // sides at the same level.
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
    // Multiplies instead of adding up steps, so rounding errors do not grow with the frame count:
    // frame 625 reads 625 x 0.0166667 = 10.4166875 s.
    return s_FrameClockFrame * s_FrameClockStep;
}

// Installs the test frame clock for its lifetime, so that a failed case leaves the machine's clock behind.
struct InstalledTestFrameClock
{
    // The clock is shared by the process, so the destructor has to put the default back before
    // another test runs.
    InstalledTestFrameClock() { SetOutputClock(&ReadTestFrameClock); }
    ~InstalledTestFrameClock() { SetOutputClock(nullptr); }
};

uint64_t ReadDSPClock(System& system)
{
    unsigned high = 0;
    unsigned low = 0;
    system.GetDSPClock(&high, &low);
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. A high half of 1
    // with a low half of 0 reads as 4294967296.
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
        // Back to frame 0 for each case, so that time starts at zero and the totals do not depend
        // on the case before.
        s_FrameClockFrame = 0;
        // Installed before the system starts, so Init and the updates read the same clock. It
        // lasts until the end of this pass, after the system has been released.
        const InstalledTestFrameClock clock;
        System* system = nullptr;
        ASSERT_EQ(CreateSystem(&system), kOK);
        ASSERT_EQ(system->SetOutput(kOutputWavWriter), kOK);
        ASSERT_EQ(system->SetOutputFileName(path.c_str()), kOK);
        ASSERT_EQ(system->SetSoftwareFormat(c.rate, kFormatPCMFloat, 0, 8, 1), kOK);
        ASSERT_EQ(system->Init(4, 0, nullptr), kOK);
        // An update at an unchanged clock has to mix nothing. This also sets the zero point for
        // the differences measured below.
        ASSERT_EQ(system->Update(), kOK);
        EXPECT_EQ(ReadDSPClock(*system), 0u) << "no time passed since Init";
        for (int update = 1; update <= c.updates; ++update)
        {
            ++s_FrameClockFrame;
            const uint64_t before = ReadDSPClock(*system);
            ASSERT_EQ(system->Update(), kOK);
            const uint64_t mixed = ReadDSPClock(*system) - before;
            // The last update is left out because it may carry the collected fractions: at 48000
            // Hz, 624 updates of 800 frames and one of 801 make 500001.
            if (update < c.updates)
            {
                ASSERT_EQ(mixed, c.framesPerUpdate) << "update " << update;
            }
        }
        EXPECT_EQ(ReadDSPClock(*system), c.totalFrames);
        ASSERT_EQ(system->Release(), kOK);

        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::fseek(file, 0, SEEK_END);
        const long bytes = std::ftell(file);
        std::fclose(file);
        // Two sides of two bytes each: the first case writes 44 + 1600 x 4 = 6444 bytes.
        EXPECT_EQ(static_cast<uint64_t>(bytes), 44 + c.totalFrames * 2 * 2) << "16-bit stereo after the header";
    }
}

TEST(KitOutput, AWavOutputWithoutAFileNameFailsToInitialise)
{
    System* system = nullptr;
    ASSERT_EQ(CreateSystem(&system), kOK);
    ASSERT_EQ(system->SetOutput(kOutputWavWriter), kOK);
    // No file name was given, and the failure shows at Init, not when the output type was chosen.
    EXPECT_EQ(system->Init(4, 0, nullptr), kErrOutputInit);
    // A failed Init leaves the system open to new settings: it accepts another output and then
    // starts normally.
    ASSERT_EQ(system->SetOutput(kOutputNoSound), kOK);
    EXPECT_EQ(system->Init(4, 0, nullptr), kOK);
    EXPECT_EQ(system->Update(), kOK);
    system->Release();
}

// The system's audio library is loaded only when the automatic output goes to a device: a kit that never opens one
// never maps it. With SDL's dummy driver the device opens without a sound server.
TEST(KitOutput, TheDeviceLibraryIsLoadedOnlyForADeviceOutput)
{
    auto deviceLibraryLoaded = []
    {
        // RTLD_NOLOAD gives a handle only when the library is already mapped, so the check does
        // not load what it is looking for.
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (library != nullptr)
            dlclose(library); // gives back the reference the look-up took
        return library != nullptr;
    };
    // The case without a device has to come first: if the library stayed mapped after the device
    // case, the check for its absence would fail.
    for (const bool toDevice : {false, true})
    {
        SCOPED_TRACE(toDevice ? "to a device" : "to no device");
        SetAutomaticOutputToDevice(toDevice);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        System* system = nullptr;
        ASSERT_EQ(CreateSystem(&system), kOK);
        EXPECT_EQ(system->Init(4, 0, nullptr), kOK);
        EXPECT_EQ(system->Update(), kOK);
        // Checked while the system is still alive, before Release can change what is loaded.
        EXPECT_EQ(deviceLibraryLoaded(), toDevice);
        system->Release();
        // Both this choice and the environment variable belong to the process, so they are put
        // back for the tests that follow.
        SetAutomaticOutputToDevice(false);
        unsetenv("SDL_AUDIODRIVER");
    }
}

namespace
{
// Sets the process-wide automatic WAV path for its lifetime.
struct AutomaticWavPath
{
    // The path applies to the process and not to one system. The destructor clears it, so that
    // later automatic outputs do not write to this file.
    explicit AutomaticWavPath(const char* path) { SetAutomaticOutputWavPath(path); }
    ~AutomaticWavPath() { SetAutomaticOutputWavPath(nullptr); }
};

// One run of a 2-frames-per-update frame clock on the automatic output with a looping tone; the file's bytes.
std::vector<uint8_t> RunAutomaticOutput(const std::string& path, const std::vector<uint8_t>& tone)
{
    s_FrameClockStep = 0.02;
    s_FrameClockFrame = 0;
    const InstalledTestFrameClock clock;
    const AutomaticWavPath automatic(path.c_str());
    System* system = nullptr;
    // EXPECT is used throughout because the ASSERT macros return without a value, which a function
    // returning a vector cannot do.
    EXPECT_EQ(CreateSystem(&system), kOK);
    EXPECT_EQ(system->SetSoftwareFormat(8000, kFormatPCMFloat, 0, 8, 1), kOK);
    // No SetOutput comes before this, so the system stays on the automatic output, which is the
    // one that takes up the process path.
    EXPECT_EQ(system->Init(4, 0, nullptr), kOK);
    CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = static_cast<unsigned>(tone.size());
    Sound* sound = nullptr;
    EXPECT_EQ(system->CreateSound(reinterpret_cast<const char*>(tone.data()), kModeOpenMemory | kModeLoopNormal, &info, &sound),
              kOK);
    Channel* channel = nullptr;
    EXPECT_EQ(system->PlaySound(kChannelFree, sound, false, &channel), kOK);
    for (int update = 1; update <= 5; ++update)
    {
        ++s_FrameClockFrame;
        EXPECT_EQ(system->Update(), kOK);
    }
    system->Release();
    std::vector<uint8_t> bytes;
    // If the file cannot be opened, the result stays empty and the caller's size check fails.
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
    {
        bytes.resize(1 << 16);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    return bytes;
}
} // namespace

TEST(KitOutput, TheAutomaticOutputWritesTheProcessWavPathByTheOutputClockAndRepeatsByteForByte)
{
    // Four frames long, so a looping channel repeats it every four frames and output frame 5 reads
    // sample 5 - 4 = 1.
    const std::vector<uint8_t> tone = MakeWav16(1, 8000, {16384, -16384, 8192, -8192});
    const std::string first = WriteTestFile("kit-automatic-1.wav", {});
    const std::string second = WriteTestFile("kit-automatic-2.wav", {});
    const std::vector<uint8_t> one = RunAutomaticOutput(first, tone);
    const std::vector<uint8_t> two = RunAutomaticOutput(second, tone);
    // Has to come before the comparison, since two empty results would also be equal.
    ASSERT_EQ(one.size(), 44u + 5 * 160 * 2 * 2) << "five updates of 0.02 s at 8000 Hz, 16-bit stereo";
    EXPECT_EQ(one, two);
    DecodedAudio audio;
    const char* error = nullptr;
    ASSERT_TRUE(DecodeWav(one.data(), one.size(), audio, &error)) << error;
    EXPECT_EQ(audio.frames, 800u);
    EXPECT_NEAR(audio.samples[0], 0.5f, 1.0f / 32767) << "the tone's first frame, left";
    EXPECT_NEAR(audio.samples[5 * 2 + 1], -0.5f, 1.0f / 32767) << "frame 5 loops back to the second sample, right";

    // The path changes what the automatic output does, not what it answers.
    System* system = nullptr;
    ASSERT_EQ(CreateSystem(&system), kOK);
    ASSERT_EQ(system->Init(4, 0, nullptr), kOK);
    // Starts at another output type, so that the expected answer must have come from GetOutput.
    OutputType output = kOutputWavWriter;
    system->GetOutput(&output);
    EXPECT_EQ(output, kOutputAutoDetect);
    system->Release();
}

namespace
{
// A user-created mono float sound whose read callback counts up: frame n holds n / 1000 on the first pass; the
// set-position callback moves the count to the position + 500, so that a pass read again is told apart. Reads can
// be made to fail.
struct UserSoundFeed
{
    unsigned next = 0;
    int reads = 0;
    std::vector<unsigned> positions;
    int failAtRead = -1; // the read (counted from 1) that answers an error
    int calls = 0;       // calls of a test's own read callback
};
UserSoundFeed s_UserFeed;

Result FeedUserSound(Sound*, void* data, unsigned length)
{
    // Counted before the failure test, so a failed read is part of the total too.
    ++s_UserFeed.reads;
    // A failing read returns before it touches the buffer or the count, so no frame number is used
    // up.
    if (s_UserFeed.reads == s_UserFeed.failAtRead)
        return kErrFileBad;
    float* samples = static_cast<float*>(data);
    // length is in bytes: a request for 8 bytes writes two mono floats and moves the count by 2.
    for (unsigned i = 0; i < length / sizeof(float); ++i)
        samples[i] = static_cast<float>(s_UserFeed.next++) / 1000.0f;
    return kOK;
}

Result SeekUserSound(Sound*, int, unsigned position, TimeUnit unit)
{
    EXPECT_EQ(unit, kTimeUnitPCM);
    s_UserFeed.positions.push_back(position);
    // After a move to position 0 the next frame reads 500 / 1000 = 0.5, where the first pass gave
    // 0.0.
    s_UserFeed.next = position + 500;
    return kOK;
}

CreateSoundInfo UserSoundInfo(unsigned frames, unsigned chunkBytes)
{
    CreateSoundInfo info;
    info.size = sizeof(CreateSoundInfo);
    // Both the length and the chunk are in bytes while `frames` is not: 10 frames make a length of
    // 40, and a chunk of 16 bytes holds 4 of them.
    info.length = frames * sizeof(float);
    info.channelCount = 1;
    info.defaultFrequency = 48000;
    info.format = kFormatPCMFloat;
    info.decodeBufferSize = chunkBytes;
    info.pcmReadCallback = &FeedUserSound;
    info.pcmSetPositionCallback = &SeekUserSound;
    return info;
}
} // namespace

TEST_F(KitSystemTest, AUserCreatedSampleIsReadWholeAtCreationInChunksOfTheDecodeBuffer)
{
    s_UserFeed = UserSoundFeed();
    CreateSoundInfo info = UserSoundInfo(10, 16);
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->CreateSound("made", kModeOpenUser | kModeCreateSample | kModeLoopOff, &info, &sound), kOK);
    EXPECT_EQ(s_UserFeed.reads, 3) << "10 frames in reads of 4, 4 and 2";
    unsigned length = 0;
    ASSERT_EQ(sound->GetLength(&length, kTimeUnitPCM), kOK);
    EXPECT_EQ(length, 10u);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);
    const std::vector<float> mix = Pull(10);
    // The mix is interleaved stereo, so i * 2 is the left side of frame i.
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(mix[i * 2], static_cast<float>(i) / 1000.0f);
    EXPECT_EQ(s_UserFeed.reads, 3) << "a sample reads nothing more as it plays";

    s_UserFeed = UserSoundFeed();
    s_UserFeed.failAtRead = 2;
    // Creation passes on the callback's own error. A sample needs all of its frames, so the failed
    // second read fails the whole open.
    EXPECT_EQ(m_System->CreateSound("made", kModeOpenUser | kModeCreateSample, &info, &sound), kErrFileBad);
}

TEST_F(KitSystemTest, AUserCreatedStreamReadsAsItPlaysAndReadsAgainFromTheLoopStart)
{
    s_UserFeed = UserSoundFeed();
    // Eight frames in chunks of 8 bytes, which is two frames per read.
    CreateSoundInfo info = UserSoundInfo(8, 8);
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->CreateSound("made", kModeOpenUser | kModeCreateStream | kModeLoopNormal, &info, &sound), kOK);
    EXPECT_EQ(s_UserFeed.reads, 0) << "a stream reads when it plays";
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);
    Pull(3);
    EXPECT_EQ(s_UserFeed.reads, 2) << "frames 0 to 3 (the third's neighbour) in reads of 2";
    // The loop's second pass is read again after the set-position callback moved the feed to frame 0.
    const std::vector<float> mix = Pull(7);
    // Three frames were pulled before, so index 4 here is stream frame 3 + 4 = 7, the last one,
    // and index 5 is the first after the loop.
    EXPECT_FLOAT_EQ(mix[4 * 2], 7.0f / 1000.0f) << "frame 7";
    // An ASSERT, because the next line indexes the vector. One entry means that the callback ran
    // for the loop and not when playing began.
    ASSERT_EQ(s_UserFeed.positions.size(), 1u);
    EXPECT_EQ(s_UserFeed.positions[0], 0u);
    EXPECT_FLOAT_EQ(mix[5 * 2], 500.0f / 1000.0f) << "the second pass's frame 0";
    EXPECT_FLOAT_EQ(mix[6 * 2], 501.0f / 1000.0f);
}

TEST_F(KitSystemTest, AFailedStreamReadLeavesTheRestSilentAndBadDescriptionsAreRefused)
{
    s_UserFeed = UserSoundFeed();
    // The first read brings frames 0 and 1 and the second fails, so the sound is silent from frame
    // 2.
    s_UserFeed.failAtRead = 2;
    CreateSoundInfo info = UserSoundInfo(8, 8);
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->CreateSound("made", kModeOpenUser | kModeCreateStream | kModeLoopOff, &info, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);
    const std::vector<float> mix = Pull(6);
    EXPECT_FLOAT_EQ(mix[1 * 2], 1.0f / 1000.0f);
    for (unsigned i = 2; i < 6; ++i)
        EXPECT_EQ(mix[i * 2], 0.0f) << i;
    // Six frames in reads of two would need at least three reads; the count stays at 2 because the
    // error ended the reading.
    EXPECT_EQ(s_UserFeed.reads, 2) << "no read after the failed one";

    // Each case changes one field of a valid description, so the expected result can be traced to
    // that field.
    struct Case
    {
        const char* name;
        void (*spoil)(CreateSoundInfo&);
        Result expected;
    };
    const Case cases[] = {
        {"no read callback", [](CreateSoundInfo& i) { i.pcmReadCallback = nullptr; }, kErrInvalidParam},
        {"no length", [](CreateSoundInfo& i) { i.length = 0; }, kErrInvalidParam},
        {"less than a frame", [](CreateSoundInfo& i) { i.length = 3; }, kErrInvalidParam},
        {"no format", [](CreateSoundInfo& i) { i.format = kFormatNone; }, kErrFormat},
        {"no channels", [](CreateSoundInfo& i) { i.channelCount = 0; }, kErrFormat},
        {"rate 0", [](CreateSoundInfo& i) { i.defaultFrequency = 0; }, kErrFormat},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that one spoilt field does not carry over into the next.
        CreateSoundInfo spoilt = UserSoundInfo(8, 8);
        c.spoil(spoilt);
        EXPECT_EQ(m_System->CreateSound("made", kModeOpenUser | kModeCreateStream, &spoilt, &sound), c.expected);
    }
    // Without a description there is no read callback, length or format for a user sound to work
    // from.
    EXPECT_EQ(m_System->CreateSound("made", kModeOpenUser, nullptr, &sound), kErrInvalidParam);
    // A sample holds all of its frames and must fit; a stream holds a window of them and may run for hours.
    CreateSoundInfo endless = UserSoundInfo(8, 8);
    // The largest 32-bit length that is a whole number of 4-byte frames.
    endless.length = 0xFFFFFFFC;
    EXPECT_EQ(m_System->CreateSound("made", kModeOpenUser | kModeCreateSample, &endless, &sound), kErrInvalidParam);
    ASSERT_EQ(m_System->CreateSound("made", kModeOpenUser | kModeCreateStream, &endless, &sound), kOK);
    unsigned length = 0;
    ASSERT_EQ(sound->GetLength(&length, kTimeUnitPCM), kOK);
    // 0xFFFFFFFC bytes / 4 bytes per frame.
    EXPECT_EQ(length, 0x3FFFFFFFu);
}

TEST_F(KitSystemTest, AStreamReadsSilenceForDataNotThereYetAndKeepsAWindowOfWhatItRead)
{
    // The feed answers "not ready" on its second read; the stream is longer than its window.
    s_UserFeed = UserSoundFeed();
    s_UserFeed.failAtRead = -1;
    // Twice the window in length, and 4096 mono floats in each read.
    CreateSoundInfo info = UserSoundInfo(kUserStreamWindowFrames * 2, 4 * 4096);
    // The second call answers before FeedUserSound runs, so the feed's count does not move. The
    // calls are counted apart from the reads because FeedUserSound counts only those that reach
    // it.
    info.pcmReadCallback = [](Sound* sound, void* data, unsigned length)
    { return ++s_UserFeed.calls == 2 ? kErrNotReady : FeedUserSound(sound, data, length); };
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->CreateSound("made", kModeOpenUser | kModeCreateStream | kModeLoopOff, &info, &sound), kOK);
    Channel* channel = nullptr;
    ASSERT_EQ(m_System->PlaySound(kChannelFree, sound, false, &channel), kOK);
    // Covers three chunks: one read normally, one not ready and one read after that.
    const std::vector<float> first = Pull(4096 * 3);
    EXPECT_FLOAT_EQ(first[4095 * 2], 4095.0f / 1000.0f);
    // Unlike the read error in the test above, "not ready" costs only its own chunk, and the
    // stream goes on reading afterwards.
    EXPECT_EQ(first[4096 * 2], 0.0f) << "the second read was not ready: silence";
    EXPECT_EQ(first[8191 * 2], 0.0f);
    // The feed went on where it was: the third read has the frames the second would have had.
    EXPECT_FLOAT_EQ(first[8192 * 2], 4096.0f / 1000.0f);
    // Past the window the ring holds the latest frames.
    Pull(kUserStreamWindowFrames);
    const std::vector<float> later = Pull(1);
    // This is stream frame 4096 x 3 + kUserStreamWindowFrames. The value is 4096 lower because the
    // feed delivered nothing for the second chunk.
    EXPECT_FLOAT_EQ(later[0], static_cast<float>(4096 * 3 + kUserStreamWindowFrames - 4096) / 1000.0f);
}

namespace
{
// What a unit on the master group saw: the frames it ran over and the loudest sample among them.
struct MasterUnitLog
{
    unsigned frames = 0;
    float loudest = 0.0f;
};

Result LogMasterInput(DSP* dsp, const float* in, float* out, unsigned frames, int inChannels, int)
{
    void* userData = nullptr;
    dsp->GetUserData(&userData);
    // The pointer set in the DSP's description comes back as void*, so it must have been given as
    // a MasterUnitLog.
    MasterUnitLog& log = *static_cast<MasterUnitLog*>(userData);
    log.frames += frames;
    for (size_t i = 0; i < static_cast<size_t>(frames) * inChannels; ++i)
    {
        log.loudest = std::max(log.loudest, std::fabs(in[i]));
        // Passes the input on unchanged, so that measuring does not alter the output. The index
        // uses the input's channel count for both buffers.
        out[i] = in[i];
    }
    return kOK;
}

// One run of the same sounds on a non-realtime output, update by update: every channel's position and whether it
// plays, the end callbacks, the stream's reads and the master unit's log.
struct OutputRun
{
    // Positions and playing flags get one entry per channel for each update: with three channels,
    // update u and channel c are at u * 3 + c.
    std::vector<unsigned> positions;
    std::vector<int> playing;
    std::vector<int> ends;
    std::vector<int> streamReads;
    MasterUnitLog master;
};

OutputRun RunSoundsOn(OutputType output, const std::string& wavPath)
{
    OutputRun run;
    System* system = nullptr;
    EXPECT_EQ(CreateSystem(&system), kOK);
    EXPECT_EQ(system->SetOutput(output), kOK);
    if (!wavPath.empty())
    {
        EXPECT_EQ(system->SetOutputFileName(wavPath.c_str()), kOK);
    }
    EXPECT_EQ(system->SetSoftwareFormat(8000, kFormatPCMFloat, 0, 8, 1), kOK);
    // Blocks of 64 frames on a non-realtime output, so each Update moves time on by exactly 64
    // frames.
    EXPECT_EQ(system->SetDSPBufferSize(64, 2), kOK);
    EXPECT_EQ(system->Init(8, 0, nullptr), kOK);

    // 8192 / 32768 is 0.25, the level of each of the two sounds made from this image.
    const std::vector<uint8_t> wav = MakeWav16(1, 8000, std::vector<int16_t>(100, 8192));
    CreateSoundInfo info;
    info.size = sizeof(info);
    info.length = static_cast<unsigned>(wav.size());
    Sound* oneShot = nullptr;
    Sound* loop = nullptr;
    EXPECT_EQ(system->CreateSound(reinterpret_cast<const char*>(wav.data()), kModeOpenMemory, &info, &oneShot), kOK);
    EXPECT_EQ(system->CreateSound(reinterpret_cast<const char*>(wav.data()), kModeOpenMemory | kModeLoopNormal, &info, &loop),
              kOK);
    s_UserFeed = UserSoundFeed();
    // The stream's 48000 Hz against the output's 8000 Hz uses 6 stream frames per output frame, so
    // its 150 frames loop about every 25 output frames and many times in one run.
    CreateSoundInfo streamInfo = UserSoundInfo(150, 16);
    Sound* stream = nullptr;
    EXPECT_EQ(system->CreateSound("made", kModeOpenUser | kModeCreateStream | kModeLoopNormal, &streamInfo, &stream), kOK);

    // A one-shot at 0.75 of its rate, a loop that starts late in a group with a pitch, and a looping user stream.
    ChannelGroup* pitched = nullptr;
    EXPECT_EQ(system->CreateChannelGroup("pitched", &pitched), kOK);
    EXPECT_EQ(pitched->SetPitch(1.5f), kOK);
    // The unit writes straight into the result, which outlives the system released below.
    MasterUnitLog* log = &run.master;
    DSPDescription description;
    description.process = &LogMasterInput;
    description.userData = log;
    DSP* unit = nullptr;
    EXPECT_EQ(system->CreateDSP(&description, &unit), kOK);
    ChannelGroup* master = nullptr;
    EXPECT_EQ(system->GetMasterChannelGroup(&master), kOK);
    EXPECT_EQ(master->AddDSP(unit, nullptr), kOK);
    // Cleared for each run, or the second run's end counts would start where the first one's
    // stopped.
    s_EndLog = EndLog();
    Channel* channels[3] = {};
    EXPECT_EQ(system->PlaySound(kChannelFree, oneShot, false, &channels[0]), kOK);
    // 6000 / 8000 gives the step of 0.75 frames per output frame.
    EXPECT_EQ(channels[0]->SetFrequency(6000.0f), kOK);
    EXPECT_EQ(channels[0]->SetCallback(&RecordEnd), kOK);
    EXPECT_EQ(system->PlaySound(kChannelFree, loop, false, &channels[1]), kOK);
    EXPECT_EQ(channels[1]->SetChannelGroup(pitched), kOK);
    // Clock 40 lies inside the first 64-frame block, so the start does not fall on a block edge
    // and both outputs must handle the partial block alike.
    EXPECT_EQ(channels[1]->SetDelay(kDelayDSPClockStart, 0, 40), kOK);
    EXPECT_EQ(system->PlaySound(kChannelFree, stream, false, &channels[2]), kOK);
    for (int update = 0; update < 6; ++update)
    {
        EXPECT_EQ(system->Update(), kOK);
        for (Channel* channel : channels)
        {
            // Set before the calls, whose results are not checked: once the one-shot's handle is
            // invalid, false and 0 are what gets recorded.
            bool playing = false;
            unsigned position = 0;
            channel->IsPlaying(&playing);
            channel->GetPosition(&position, kTimeUnitPCM);
            run.playing.push_back(playing);
            run.positions.push_back(position);
        }
        run.ends.push_back(s_EndLog.ends);
        // Records the running total after each update, so a read that came one block early or late
        // would show up in the comparison.
        run.streamReads.push_back(s_UserFeed.reads);
    }
    EXPECT_EQ(system->Release(), kOK);
    // Release freed the unit: the log is the run's own copy, read before the next run.
    run.master = *log;
    return run;
}
} // namespace

TEST(KitOutput, WithNothingListeningChannelsKeepTheirTimeEndsAndReadsWithoutBeingMixed)
{
    // The same sounds run on two outputs that differ in whether anyone hears them; comparing whole
    // histories also catches a difference that evens out by the end.
    const OutputRun heard = RunSoundsOn(kOutputWavWriterNRT, WriteTestFile("kit-heard.wav", {}));
    const OutputRun silent = RunSoundsOn(kOutputNoSoundNRT, "");
    EXPECT_EQ(silent.positions, heard.positions);
    EXPECT_EQ(silent.playing, heard.playing);
    EXPECT_EQ(silent.ends, heard.ends);
    EXPECT_EQ(silent.streamReads, heard.streamReads);
    // The one-shot's 100 frames at a step of 0.75 end in the third block (frames 128 to 191).
    EXPECT_EQ(heard.ends, (std::vector<int>{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(silent.master.frames, 6u * 64u) << "the units still run every block";
    EXPECT_EQ(heard.master.frames, 6u * 64u);
    // Above 0.25, the level of one WAV sound on its own.
    EXPECT_GT(heard.master.loudest, 0.25f) << "the sounds were mixed";
    EXPECT_EQ(silent.master.loudest, 0.0f) << "nothing was read into the mix";
}

namespace
{
// Counts what passes through the memory hooks, by type.
struct KitMemoryLog
{
    int allocations[16] = {};
    int frees[16] = {};
};
KitMemoryLog s_KitMemoryLog;

void* CountingAlloc(unsigned size, MemoryType type, const char*)
{
    // The mask keeps the index within the 16 slots whatever the type's value.
    ++s_KitMemoryLog.allocations[type & 15];
    return std::malloc(size);
}

void* CountingRealloc(void* pointer, unsigned size, MemoryType, const char*)
{
    // Not counted, so the totals below stand for fresh allocations and frees.
    return std::realloc(pointer, size);
}

void CountingFree(void* pointer, MemoryType type, const char*)
{
    ++s_KitMemoryLog.frees[type & 15];
    std::free(pointer);
}
} // namespace

TEST_F(KitSystemTest, SoundStorageGoesThroughTheMemoryHooksItWasMadeWithTaggedByKind)
{
    s_KitMemoryLog = KitMemoryLog();
    // Installed before the two sounds are made, so that their storage comes from the counting
    // functions.
    ASSERT_EQ(Memory_Initialize(&CountingAlloc, &CountingRealloc, &CountingFree, 0xFFFFFFFF), kOK);
    Sound* sample = OpenMemory(MakeWav16(1, kRate, kTwoFrames));
    s_UserFeed = UserSoundFeed();
    CreateSoundInfo info = UserSoundInfo(8, 8);
    Sound* stream = nullptr;
    ASSERT_EQ(m_System->CreateSound("made", kModeOpenUser | kModeCreateStream, &info, &stream), kOK);
    // Exactly one block for each sound, and under its own tag: the sample's frames here, the
    // stream's buffer below.
    EXPECT_EQ(s_KitMemoryLog.allocations[kMemorySampleData], 1);
    EXPECT_EQ(s_KitMemoryLog.allocations[kMemoryStreamDecode], 1);
    // Hooks taken away later: what was made with them is still freed through them.
    ASSERT_EQ(Memory_Initialize(nullptr, nullptr, nullptr, 0), kOK);
    ASSERT_EQ(sample->Release(), kOK);
    ASSERT_EQ(stream->Release(), kOK);
    // The hooks are already gone, so a count of 1 shows that the storage remembers the free
    // function it was made with. Mixing allocators would hand a block to a heap that did not make
    // it.
    EXPECT_EQ(s_KitMemoryLog.frees[kMemorySampleData], 1);
    EXPECT_EQ(s_KitMemoryLog.frees[kMemoryStreamDecode], 1);
    OpenMemory(MakeWav16(1, kRate, kTwoFrames))->Release();
    EXPECT_EQ(s_KitMemoryLog.allocations[kMemorySampleData], 1) << "no hooks: the C heap";

    // Starts at a value other than the one set, so that GetLevel has to write it.
    uint32_t level = 1;
    ASSERT_EQ(Debug_SetLevel(0x09000000), kOK);
    ASSERT_EQ(Debug_GetLevel(&level), kOK);
    EXPECT_EQ(level, 0x09000000u);
    ASSERT_EQ(Debug_SetLevel(0), kOK);
}

TEST_F(KitSystemTest, AReverbKeepsItsPlaceAndPropertiesAndRefusesReversedDistances)
{
    Reverb* reverb = nullptr;
    ASSERT_EQ(m_System->CreateReverb(&reverb), kOK);
    bool active = true;
    ASSERT_EQ(reverb->GetActive(&active), kOK);
    EXPECT_FALSE(active) << "made inactive";
    const Vector position{1.0f, 2.0f, 3.0f};
    ASSERT_EQ(reverb->Set3DAttributes(&position, 1.0f, 4.0f), kOK);
    // Minimum 5 is above maximum 4. The read-back below still gives 1 and 4, so a refused call
    // leaves the earlier values as they were.
    EXPECT_EQ(reverb->Set3DAttributes(&position, 5.0f, 4.0f), kErrInvalidParam);
    EXPECT_EQ(reverb->Set3DAttributes(&position, -1.0f, 4.0f), kErrInvalidParam);
    Vector kept;
    float minDistance = 0.0f, maxDistance = 0.0f;
    ASSERT_EQ(reverb->Get3DAttributes(&kept, &minDistance, &maxDistance), kOK);
    EXPECT_EQ(kept.z, 3.0f);
    EXPECT_EQ(minDistance, 1.0f);
    EXPECT_EQ(maxDistance, 4.0f);
    ReverbProperties properties;
    properties.room = -500;
    ASSERT_EQ(reverb->SetProperties(&properties), kOK);
    EXPECT_EQ(reverb->SetProperties(nullptr), kErrInvalidParam);
    // A fresh object, so that -500 can only come from what the reverb kept.
    ReverbProperties read;
    ASSERT_EQ(reverb->GetProperties(&read), kOK);
    EXPECT_EQ(read.room, -500);
    Reverb* other = nullptr;
    ASSERT_EQ(m_System->CreateReverb(&other), kOK);
    // One reverb is released by hand and the other is left, so Close meets one that is still
    // alive.
    ASSERT_EQ(reverb->Release(), kOK);
    EXPECT_EQ(m_System->Close(), kOK) << "closing frees the other";
    // After Close the system no longer makes objects, and says so with the initialisation error.
    EXPECT_EQ(m_System->CreateReverb(&other), kErrInitialization);
}
