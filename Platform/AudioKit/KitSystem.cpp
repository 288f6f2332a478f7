// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/KitSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitDeviceOutput.h"
#include "Platform/AudioKit/KitReverb.h"
#include "Platform/AudioKit/KitSound.h"
#include "Platform/AudioKit/ReverbNetwork.h"
#include "Platform/AudioKit/SoundDecoding.h"

namespace audiokit
{
namespace
{
// 1.00.00: the first version of this kit.
constexpr unsigned kKitVersion = 0x00010000;
// Realtime outputs never catch up on more than this much wall-clock time at once (a stalled process would
// otherwise mix seconds of audio in one update).
constexpr double kMaxCatchUpSeconds = 0.25;
// An installed clock is a frame clock whose every step is meant to be heard; frame times stay below 1 s.
constexpr double kMaxInstalledClockStepSeconds = 1.0;
// A due frame count this close below a whole number counts as that number: an installed clock's step times the
// rate (0.02 s x 48000 Hz) should give whole frames, which double rounding can leave a hair short of.
constexpr double kDueFramesRoundingSlack = 1e-6;
// Named data larger than this is refused rather than read.
constexpr uint64_t kMaxSoundFileBytes = uint64_t(1) << 30;

// Init copies this pointer into the system, so a clock installed later takes effect at a system's
// next Init. Null selects the machine's steady clock.
std::atomic<OutputClock> s_OutputClock{nullptr};
// Results the tests made calls answer (kOK: the call works).
std::atomic<int> s_KitFailures[kFailPointCount] = {};

// The process-wide WAV path of SetAutomaticOutputWavPath; empty: the automatic output writes nothing.
std::string& AutomaticOutputWavPath()
{
    // Built on first use, so the order in which other static objects are constructed does not
    // matter.
    static std::string s_Path;
    return s_Path;
}

// The callers compare the result with kOK and return it as their own answer when it differs, so a
// set failure looks to the outside like a real one.
Result InjectedFailure(FailurePoint point)
{
    return static_cast<Result>(s_KitFailures[point].load(std::memory_order_relaxed));
}

// The steady clock does not jump when the system time is changed. Its zero point is arbitrary, so
// Update uses just the difference between two readings.
double ReadMachineClock()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// For these outputs Update mixes as many frames as time has passed. The non-realtime ones get one
// block per Update, and for the rest Update mixes nothing, so their frames come from calls to Mix.
bool IsRealtime(OutputType output)
{
    return output == kOutputAutoDetect || output == kOutputNoSound || output == kOutputWavWriter;
}

// Covers the outputs that name their own file. The automatic output can write a WAV file too, and
// Init tests for that separately because its path comes from elsewhere.
bool WritesWav(OutputType output)
{
    return output == kOutputWavWriter || output == kOutputWavWriterNRT;
}

// Low byte first, as WAV files require, whatever the byte order of the machine. WAV samples and
// header fields both go through here.
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Low byte first: 48000 is 0x0000BB80 and is stored as 80 BB 00 00.
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

Vector Subtract(const Vector& a, const Vector& b)
{
    return Vector{a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector Cross(const Vector& a, const Vector& b)
{
    return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
} // namespace

// The new system is not yet usable for sound: output, rate and buffer settings are made first,
// then Init fixes them. The non-throwing new turns a failed allocation of the object into
// kErrMemory.
Result CreateSystem(System** outSystem)
{
    if (outSystem == nullptr)
        return kErrInvalidParam;
    *outSystem = new (std::nothrow) System();
    return *outSystem != nullptr ? kOK : kErrMemory;
}

// The release store pairs with the acquire load in Init, so whatever the caller prepared before
// installing the clock is visible to the thread that starts to use it.
void SetOutputClock(OutputClock clock)
{
    s_OutputClock.store(clock, std::memory_order_release);
}

// The path is copied and read at Init, so a change does not touch a file that is already open.
// Null and an empty string both switch the automatic WAV output off.
void SetAutomaticOutputWavPath(const char* path)
{
    AutomaticOutputWavPath() = path != nullptr ? path : "";
}

// The result stays in force for all later calls of that kind until it is set to kOK or
// ClearFailures runs. A point outside the table is ignored.
void SetFailure(FailurePoint point, Result result)
{
    if (point >= 0 && point < kFailPointCount)
        s_KitFailures[point].store(result, std::memory_order_relaxed);
}

void ClearFailures()
{
    for (std::atomic<int>& failure : s_KitFailures)
        failure.store(kOK, std::memory_order_relaxed);
}

namespace
{
// One list for all systems of the process. It holds at least one entry, because SetDrivers
// replaces an empty list by the default driver, so index 0 is always valid.
std::vector<DriverEntry>& KitDriverList()
{
    static std::vector<DriverEntry> drivers{DriverEntry{"Default", DriverGuid()}};
    return drivers;
}
// Counts the calls of SetDrivers. Each system remembers the count it last saw and compares it in
// Update, which lets several systems notice the same change independently. List and counter are
// plain data without a lock, so they must not be used from two threads at once.
uint64_t s_KitDriverListVersion = 0;
} // namespace

void SetDrivers(const std::vector<DriverEntry>& drivers)
{
    KitDriverList() = drivers.empty() ? std::vector<DriverEntry>{DriverEntry{"Default", DriverGuid()}} : drivers;
    ++s_KitDriverListVersion;
}

// Starting from the current count keeps the first Update from reporting list changes that were
// made before the system existed.
System::System() : m_SeenDriverListVersion(s_KitDriverListVersion) {}

// Close returns at once when the system was never initialized or is already closed, so this is
// correct in both states.
System::~System()
{
    Close();
}

// The object destroys itself, so no member may be touched after the delete and the caller's
// pointer is dead.
Result System::Release()
{
    delete this;
    return kOK;
}

Result System::SetOutput(OutputType output)
{
    if (m_Initialized)
        return kErrInitialized;
    // kOutputUnknown needs its own test because it lies within the range of the enumeration but
    // cannot be chosen.
    if (output < kOutputAutoDetect || output > kOutputManual || output == kOutputUnknown)
        return kErrInvalidParam;
    m_Output = output;
    return kOK;
}

Result System::GetOutput(OutputType* outOutput) const
{
    if (outOutput == nullptr)
        return kErrInvalidParam;
    *outOutput = m_Output;
    return kOK;
}

// The name is just kept here. Init opens the file, and an empty name or one that cannot be opened
// shows up there as kErrOutputInit.
Result System::SetOutputFileName(const char* path)
{
    if (m_Initialized)
        return kErrInitialized;
    m_OutputFileName = path != nullptr ? path : "";
    return kOK;
}

Result System::GetNumDrivers(int* outCount) const
{
    if (outCount == nullptr)
        return kErrInvalidParam;
    *outCount = static_cast<int>(KitDriverList().size());
    return kOK;
}

Result System::GetDriver(int* outDriver) const
{
    if (outDriver == nullptr)
        return kErrInvalidParam;
    *outDriver = m_Driver;
    return kOK;
}

// Unlike SetOutput this is accepted after Init as well. The index is checked against the present
// list; if the list shrinks later, Update puts the index back to 0.
Result System::SetDriver(int driver)
{
    if (driver < 0 || static_cast<size_t>(driver) >= KitDriverList().size())
        return kErrInvalidParam;
    m_Driver = driver;
    return kOK;
}

Result System::GetDriverInfo(int driver, char* outName, int nameLength, DriverGuid* outGuid) const
{
    if (driver < 0 || static_cast<size_t>(driver) >= KitDriverList().size())
        return kErrInvalidParam;
    const DriverEntry& entry = KitDriverList()[static_cast<size_t>(driver)];
    if (outName != nullptr && nameLength > 0)
    {
        // One byte is held back for the terminator: with nameLength 8, "Speakers" is copied as its
        // first 7 letters and a zero. A null buffer or a length below 1 skips the name and still
        // delivers the identifier.
        const size_t length = std::min(entry.name.size(), static_cast<size_t>(nameLength - 1));
        std::memcpy(outName, entry.name.data(), length);
        outName[length] = '\0';
    }
    if (outGuid != nullptr)
        *outGuid = entry.guid;
    return kOK;
}

Result System::SetSystemCallback(SystemCallback callback)
{
    m_SystemCallback = callback;
    return kOK;
}

// All drivers report the same default capabilities; the index is just checked for being in the
// list.
Result System::GetDriverCaps(int driver, DriverCaps* outCaps) const
{
    if (driver < 0 || static_cast<size_t>(driver) >= KitDriverList().size() || outCaps == nullptr)
        return kErrInvalidParam;
    *outCaps = DriverCaps();
    return kOK;
}

// The mode decides the output width (see GetOutputChannelCount), by which the device, the WAV
// header and the mix buffers are sized. That is why it cannot change once the system is
// initialized.
Result System::SetSpeakerMode(SpeakerMode mode)
{
    if (m_Initialized)
        return kErrInitialized;
    if (mode < kSpeakerModeRaw || mode > kSpeakerModeStereoFixed)
        return kErrInvalidParam;
    m_SpeakerMode = mode;
    return kOK;
}

Result System::GetSpeakerMode(SpeakerMode* outMode) const
{
    if (outMode == nullptr)
        return kErrInvalidParam;
    *outMode = m_SpeakerMode;
    return kOK;
}

Result System::SetDSPBufferSize(unsigned length, int count)
{
    if (m_Initialized)
        return kErrInitialized;
    // The length is the most frames RenderToOutput mixes in one go and what a non-realtime output
    // renders per Update. 1024 frames at 48000 Hz last about 21 ms, which is also how often
    // volumes, positions and virtual voices are looked at again.
    if (length < 16 || length > 16384 || count < 1 || count > 32)
        return kErrInvalidParam;
    m_BlockLength = length;
    m_BlockCount = count;
    return kOK;
}

Result System::GetDSPBufferSize(unsigned* outLength, int* outCount) const
{
    if (const Result failure = InjectedFailure(kFailGetDSPBufferSize); failure != kOK)
        return failure;
    if (outLength != nullptr)
        *outLength = m_BlockLength;
    if (outCount != nullptr)
        *outCount = m_BlockCount;
    return kOK;
}

// The asked output channel count is stored, but the real width follows from the speaker mode, and
// GetSoftwareFormat reports that real one. Everything is checked before anything is stored, so a
// refused call leaves the old format in place.
Result System::SetSoftwareFormat(int rate, SoundFormat format, int outputChannels, int maxInputChannels, int resampler)
{
    if (m_Initialized)
        return kErrInitialized;
    if (rate < 8000 || rate > 192000 || maxInputChannels < 0 || maxInputChannels > kMaxDecodedChannels)
        return kErrInvalidParam;
    m_Rate = rate;
    m_Format = format;
    m_OutputChannelsAsked = outputChannels;
    m_MaxInputChannels = maxInputChannels;
    m_Resampler = resampler;
    return kOK;
}

Result System::GetSoftwareFormat(int* outRate, SoundFormat* outFormat, int* outOutputChannels, int* outMaxInputChannels,
                                 int* outResampler, int* outBits) const
{
    if (const Result failure = InjectedFailure(kFailGetSoftwareFormat); failure != kOK)
        return failure;
    if (outRate != nullptr)
        *outRate = m_Rate;
    if (outFormat != nullptr)
        *outFormat = m_Format;
    if (outOutputChannels != nullptr)
        *outOutputChannels = GetOutputChannelCount();
    if (outMaxInputChannels != nullptr)
        *outMaxInputChannels = m_MaxInputChannels;
    if (outResampler != nullptr)
        *outResampler = m_Resampler;
    // Mixing is done in 32-bit floats whatever format was asked for; RenderToOutput reduces the
    // result to 16 bits for the device and the WAV file.
    if (outBits != nullptr)
        *outBits = 32;
    return kOK;
}

// This limits how many channels are really mixed, not how many can play; that number is given to
// Init. With 0, UpdateVirtualVoices makes all playing channels virtual: they move on unheard.
Result System::SetSoftwareChannels(int count)
{
    if (m_Initialized)
        return kErrInitialized;
    if (count < 0 || count > 4095)
        return kErrInvalidParam;
    m_SoftwareChannels = count;
    return kOK;
}

Result System::SetStreamBufferSize(unsigned size, TimeUnit unit)
{
    // Streams are decoded whole by this kit; the size is accepted for callers that set it.
    if (size == 0 || (unit != kTimeUnitRawBytes && unit != kTimeUnitMS && unit != kTimeUnitPCM && unit != kTimeUnitPCMBytes))
        return kErrInvalidParam;
    return kOK;
}

// ReadNamedData uses these hooks if both open and read are set and falls back to the C library's
// files otherwise, so passing null for all four restores plain file access.
Result System::SetFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek)
{
    m_FileOpen = open;
    m_FileClose = close;
    m_FileRead = read;
    m_FileSeek = seek;
    return kOK;
}

// The callback replaces the built-in distance law in MixChannel, which clamps the answer to 0..1.
// It runs in the middle of mixing, once per block for an unpaused channel with a 3D share. Null
// brings the built-in law back.
Result System::Set3DRolloffCallback(RolloffCallback callback)
{
    m_Rolloff = callback;
    return kOK;
}

// All three values are checked before the first is stored, so a refused call changes nothing. The
// rolloff scale may be 0, which switches the built-in attenuation by distance off.
Result System::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    if (distanceFactor <= 0.0f || dopplerScale < 0.0f || rolloffScale < 0.0f)
        return kErrInvalidParam;
    m_DopplerScale = dopplerScale;
    m_DistanceFactor = distanceFactor;
    m_RolloffScale = rolloffScale;
    return kOK;
}

// A null pointer leaves that attribute as it was. Forward and up need not have unit length, since
// MixChannel divides by the length of their cross product, but they must not be parallel or 3D
// sounds are heard in the centre.
Result System::Set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward,
                                       const Vector* up)
{
    if (listener != 0)
        return kErrInvalidParam;
    if (position != nullptr)
        m_ListenerPosition = *position;
    if (velocity != nullptr)
        m_ListenerVelocity = *velocity;
    if (forward != nullptr)
        m_ListenerForward = *forward;
    if (up != nullptr)
        m_ListenerUp = *up;
    return kOK;
}

Result System::GetVersion(unsigned* outVersion) const
{
    if (outVersion == nullptr)
        return kErrInvalidParam;
    *outVersion = kKitVersion;
    return kOK;
}

// Every speaker mode except mono is mixed as stereo. Callers size interleaved buffers as frames
// times this number, so it has to stay the same while the system is initialized.
int System::GetOutputChannelCount() const
{
    return m_SpeakerMode == kSpeakerModeMono ? 1 : 2;
}

// Opens the output first and builds the channels, the master group and the reverb afterwards.
// m_Initialized is set last, so a failure on the way leaves a system on which Init can be tried
// again.
Result System::Init(int maxChannels, unsigned /*flags*/, void* /*extraDriverData*/)
{
    if (m_Initialized)
        return kErrInitialized;
    if (maxChannels < 1 || maxChannels > 4095)
        return kErrInvalidParam;
    if (const Result failure = InjectedFailure(kFailOutputOpen); failure != kOK)
        return failure;
    const std::string& automaticWavPath = AutomaticOutputWavPath();
    if (WritesWav(m_Output) || (m_Output == kOutputAutoDetect && !automaticWavPath.empty()))
    {
        // An output chosen as a WAV writer uses its own file name even when an automatic path is
        // set; the automatic path serves kOutputAutoDetect alone.
        const std::string& path = WritesWav(m_Output) ? m_OutputFileName : automaticWavPath;
        if (path.empty())
            return kErrOutputInit;
        m_WavFile = std::fopen(path.c_str(), "wb");
        if (m_WavFile == nullptr)
            return kErrOutputInit;
        m_WavFramesWritten = 0;
        // Puts a header with zero sizes in place so that the samples start at byte 44. Close
        // writes it again once the amount of data is known.
        WriteWavHeader(false);
    }
    else if (m_Output == kOutputAutoDetect && IsAutomaticOutputToDevice())
    {
        m_DeviceOutput = DeviceOutput::Open(m_Rate, GetOutputChannelCount(), m_BlockLength);
        if (m_DeviceOutput == nullptr)
            return kErrOutputInit;
    }
    if (const Result failure = InjectedFailure(kFailInit); failure != kOK)
    {
        // Close does nothing before m_Initialized is set, so the output opened above has to be
        // given back here.
        if (m_WavFile != nullptr)
            std::fclose(m_WavFile);
        m_WavFile = nullptr;
        m_DeviceOutput.reset();
        return failure;
    }
    // All channels are created now and reused from play to play. The vector does not grow until
    // Close, so channel pointers given to callers stay valid that long, and maxChannels is the
    // hard limit on what can play at once.
    m_Channels.clear();
    m_Channels.reserve(static_cast<size_t>(maxChannels));
    for (int i = 0; i < maxChannels; ++i)
    {
        m_Channels.emplace_back(new Channel());
        m_Channels.back()->m_System = this;
    }
    // The master group is not listed in m_Groups. Code that walks all groups, such as Close and
    // RebuildGroupChannelLists, therefore has to handle it separately.
    m_Master = new ChannelGroup(this, "ChannelGroup master");
    DSPDescription reverb;
    std::snprintf(reverb.name, sizeof(reverb.name), "SFX Reverb");
    // This unit is a handle for the shared 3D reverb and is kept out of m_DSPUnits, so Close frees
    // it on its own and PlayDSP refuses it. PrepareReverb reads its active and bypass flags to
    // switch the reverb as a whole.
    m_ReverbUnit = new DSP(this, reverb);
    m_ReverbNetwork = std::make_unique<ReverbNetwork>(m_Rate);
    // Null sends the reverb into the finished mix in MixBlock; a group here receives it in its own
    // buffer instead, in MixGroup.
    m_ReverbTarget = nullptr;
    m_ReverbLive = false;
    m_Clock = 0;
    m_DueFrames = 0.0;
    m_OutputClock = s_OutputClock.load(std::memory_order_acquire);
    // Taken from the same clock that Update will read, so the first Update renders the time since
    // Init and not the time since the clock's zero point.
    m_LastUpdate = m_OutputClock != nullptr ? m_OutputClock() : ReadMachineClock();
    m_Initialized = true;
    return kOK;
}

// Tears down from the users to the used: channels, then sounds and units, then groups, then the
// output. The settings made before Init are kept, so the system can be initialized again. All
// handles obtained from it are dead afterwards.
Result System::Close()
{
    if (!m_Initialized)
        return kOK;
    // Has to come first: EndChannel calls the end callback and writes to the units attached to the
    // channel, so sounds, units and groups must still exist.
    for (const std::unique_ptr<Channel>& channel : m_Channels)
        if (channel->m_InUse)
            EndChannel(*channel);
    for (Sound* sound : m_Sounds)
        delete sound;
    m_Sounds.clear();
    for (DSP* dsp : m_DSPUnits)
        FreeDSP(dsp);
    m_DSPUnits.clear();
    for (Reverb* reverb : m_Reverbs)
        delete reverb;
    m_Reverbs.clear();
    FreeDSP(m_ReverbUnit);
    m_ReverbUnit = nullptr;
    m_ReverbNetwork.reset();
    m_ReverbTarget = nullptr;
    m_ReverbLive = false;
    for (ChannelGroup* group : m_Groups)
        delete group;
    m_Groups.clear();
    delete m_Master;
    m_Master = nullptr;
    m_Channels.clear();
    if (m_WavFile != nullptr)
    {
        // The final header needs the frame count and the open file, so it is written before the
        // file is closed.
        WriteWavHeader(true);
        std::fclose(m_WavFile);
        m_WavFile = nullptr;
    }
    m_DeviceOutput.reset();
    m_Initialized = false;
    return kOK;
}

// The WAV output's header: 44 bytes, 16-bit PCM at the output rate and channel count. The sizes are written as
// zero at the start and filled in when the output closes.
void System::WriteWavHeader(bool final)
{
    const uint16_t channels = static_cast<uint16_t>(GetOutputChannelCount());
    // Each sample takes 2 bytes: 48000 stereo frames give 48000 x 2 x 2 = 192000 data bytes.
    const uint64_t dataBytes64 = final ? m_WavFramesWritten * channels * 2 : 0;
    const uint32_t dataBytes = dataBytes64 > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(dataBytes64);
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size counts what follows its own field, which is 36 header bytes plus the data:
    // 192036 for 192000 bytes of samples.
    PutU32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    // The format chunk is 16 bytes long and its format tag 1 means plain PCM. For stereo at 48000
    // Hz the fields that follow hold 2 channels, 48000 frames per second, 192000 bytes per second,
    // 4 bytes per frame and 16 bits per sample.
    PutU32(header + 16, 16);
    PutU16(header + 20, 1);
    PutU16(header + 22, channels);
    PutU32(header + 24, static_cast<uint32_t>(m_Rate));
    PutU32(header + 28, static_cast<uint32_t>(m_Rate) * channels * 2);
    PutU16(header + 32, static_cast<uint16_t>(channels * 2));
    PutU16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutU32(header + 40, dataBytes);
    // The header overwrites the start of the file, then the position returns to the end so that
    // the next samples are appended. On the first call the end is byte 44.
    std::fseek(m_WavFile, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof(header), m_WavFile);
    std::fseek(m_WavFile, 0, SEEK_END);
}

// When this holds, mixing skips reading samples, but clocks, positions, delays and callbacks move
// on as if the sound were heard.
bool System::NothingListens() const
{
    return m_WavFile == nullptr && m_DeviceOutput == nullptr;
}

// Cuts the request into blocks of at most m_BlockLength: 960 frames with a block of 512 become 512
// and 448. Virtual voices, reverb and channel gains are worked out anew for each block, so the
// block length also sets how finely changes follow.
void System::RenderToOutput(unsigned frames)
{
    const int channels = GetOutputChannelCount();
    const bool heard = !NothingListens();
    while (frames > 0)
    {
        const unsigned chunk = std::min(frames, m_BlockLength);
        m_Scratch.resize(static_cast<size_t>(chunk) * channels);
        MixBlock(m_Scratch.data(), chunk, heard);
        if (heard)
        {
            // Both outputs take the same 16-bit samples.
            m_Samples.resize(m_Scratch.size());
            // The clamp comes before the conversion because summed channels can exceed full scale,
            // which would not fit in 16 bits. 1.0 becomes 32767, -1.0 becomes -32767 and 0.5
            // becomes 16384.
            for (size_t i = 0; i < m_Scratch.size(); ++i)
                m_Samples[i] = static_cast<int16_t>(std::lround(std::clamp(m_Scratch[i], -1.0f, 1.0f) * 32767.0f));
            if (m_DeviceOutput != nullptr)
                m_DeviceOutput->Write(m_Samples.data(), m_Samples.size());
            if (m_WavFile != nullptr)
            {
                m_WavBytes.resize(m_Samples.size() * 2);
                for (size_t i = 0; i < m_Samples.size(); ++i)
                    PutU16(m_WavBytes.data() + i * 2, static_cast<uint16_t>(m_Samples[i]));
                std::fwrite(m_WavBytes.data(), 1, m_WavBytes.size(), m_WavFile);
                // Counts frames, not samples; WriteWavHeader multiplies by the channel count and
                // the sample size.
                m_WavFramesWritten += chunk;
            }
        }
        frames -= chunk;
    }
}

// One turn of the system: report driver changes, decode waiting sounds, mix what is due, then end
// the channels that finished. Sounds opened without blocking and end callbacks of finished sounds
// depend on it being called regularly.
Result System::Update()
{
    if (!m_Initialized)
        return kErrInitialization;
    if (m_SeenDriverListVersion != s_KitDriverListVersion)
    {
        // The new count is stored and the driver index put right before the callback runs, so the
        // callback finds a valid driver and the same change is not reported twice.
        m_SeenDriverListVersion = s_KitDriverListVersion;
        if (static_cast<size_t>(m_Driver) >= KitDriverList().size())
            m_Driver = 0;
        if (m_SystemCallback != nullptr)
            m_SystemCallback(this, kSystemCallbackDeviceListChanged, nullptr, nullptr);
    }
    // While this failure is set, loading sounds just stay in the loading state; the first Update
    // after it is cleared decodes them.
    const bool opensComplete = InjectedFailure(kFailOpenCompletion) == kOK;
    for (Sound* sound : m_Sounds)
    {
        if (sound->m_OpenState != kOpenStateLoading || !opensComplete)
            continue;
        const Result result =
            SoundDecoding::Decode(*sound, sound->m_PendingBytes.data(), sound->m_PendingBytes.size(), &sound->m_PendingInfo);
        // A sound that fails to decode stays in the list with the error state. Its owner sees that
        // through GetOpenState and still has to release it; PlaySound answers kErrFormat for it.
        sound->m_OpenState = result == kOK ? kOpenStateReady : kOpenStateError;
        // Swapping with an empty vector gives the memory back, which clear() would not do. The
        // encoded bytes are no longer needed whether or not decoding worked.
        std::vector<uint8_t>().swap(sound->m_PendingBytes);
    }

    unsigned frames = 0;
    if (IsRealtime(m_Output))
    {
        const double now = m_OutputClock != nullptr ? m_OutputClock() : ReadMachineClock();
        // A clock that runs backwards counts as no time passed.
        const double elapsed = std::max(now - m_LastUpdate, 0.0);
        m_LastUpdate = now;
        // Time beyond the limit is dropped, not made up later, since m_LastUpdate has already
        // moved on. After a 2 s stall on the machine clock at 48000 Hz, 0.25 x 48000 = 12000
        // frames are mixed.
        m_DueFrames += std::min(elapsed, m_OutputClock != nullptr ? kMaxInstalledClockStepSeconds : kMaxCatchUpSeconds) * m_Rate;
        frames = static_cast<unsigned>(m_DueFrames + kDueFramesRoundingSlack);
        // The fraction is carried to the next Update, so no time is lost to rounding: 0.0167 s at
        // 44100 Hz are 736.47 frames, of which 736 are mixed and 0.47 kept.
        m_DueFrames -= frames;
    }
    else if (m_Output == kOutputNoSoundNRT || m_Output == kOutputWavWriterNRT)
    {
        // One block per call, independent of time, so the caller's number of Updates alone decides
        // how much is rendered.
        frames = m_BlockLength;
    }
    if (frames > 0)
        RenderToOutput(frames);

    // MixChannel just marks a channel as finished. It is ended here, after mixing, so that the end
    // callback can start or stop sounds without disturbing the lists being mixed.
    for (const std::unique_ptr<Channel>& channel : m_Channels)
        if (channel->m_InUse && channel->m_Finished)
            EndChannel(*channel);
    return kOK;
}

// The common way out for a channel, whether it finished, was replaced in PlaySound, lost its sound
// or its unit, or the system closes. The end callback runs first, while the channel still has its
// sound and group to ask about.
void System::EndChannel(Channel& channel)
{
    if (!channel.m_InUse || channel.m_Ending)
        return;
    // Keeps the callback from ending the same channel a second time when it stops the channel
    // itself.
    channel.m_Ending = true;
    if (channel.m_Callback != nullptr)
        channel.m_Callback(&channel, kChannelCallbackEnd, nullptr, nullptr);
    // The units outlive this use of the channel, so their pointers back to it are cleared before
    // Reset drops the list.
    for (DSP* dsp : channel.m_DSPs)
        dsp->m_Channel = nullptr;
    channel.Reset();
    ++m_ChannelMembership;
}

// The clock counts mixed frames, not wall-clock time. It is split into two halves; at 48000 Hz the
// low half wraps after about 24.9 hours, so long-running callers need both. Either pointer may be
// null.
Result System::GetDSPClock(unsigned* outHigh, unsigned* outLow) const
{
    if (const Result failure = InjectedFailure(kFailGetDSPClock); failure != kOK)
        return failure;
    if (outHigh != nullptr)
        *outHigh = static_cast<unsigned>(m_Clock >> 32);
    if (outLow != nullptr)
        *outLow = static_cast<unsigned>(m_Clock & 0xFFFFFFFFu);
    return kOK;
}

Result System::GetMasterChannelGroup(ChannelGroup** outGroup)
{
    if (outGroup == nullptr)
        return kErrInvalidParam;
    if (!m_Initialized)
        return kErrInitialization;
    *outGroup = m_Master;
    return kOK;
}

// The group is entered twice: m_Groups is the list Close deletes from, while the master's children
// form the tree that MixGroup walks.
Result System::CreateChannelGroup(const char* name, ChannelGroup** outGroup)
{
    if (outGroup == nullptr)
        return kErrInvalidParam;
    if (!m_Initialized)
        return kErrInitialization;
    ChannelGroup* group = new ChannelGroup(this, name);
    m_Groups.push_back(group);
    group->m_Parent = m_Master;
    m_Master->m_Children.push_back(group);
    *outGroup = group;
    return kOK;
}

// The unit is made and registered but not connected: it does nothing until it is attached to a
// group or channel or played with PlayDSP.
Result System::CreateDSP(const DSPDescription* description, DSP** outDSP)
{
    if (description == nullptr || outDSP == nullptr)
        return kErrInvalidParam;
    if (!m_Initialized)
        return kErrInitialization;
    DSP* dsp = new DSP(this, *description);
    // The copied name is cut at the end of its array in case the caller filled it without a
    // terminator.
    dsp->m_Description.name[sizeof(dsp->m_Description.name) - 1] = '\0';
    if (description->create != nullptr)
    {
        const Result created = description->create(dsp);
        if (created != kOK)
        {
            // Plain delete and not FreeDSP: after a failed create callback the release callback is
            // not run. The unit was not yet listed, so nothing else has to be undone.
            delete dsp;
            *outDSP = nullptr;
            return created;
        }
    }
    m_DSPUnits.push_back(dsp);
    *outDSP = dsp;
    return kOK;
}

namespace
{
// Passes the signal through unchanged. The levels that make a unit useful for mixing (input, wet
// and dry) are applied around the process call by MixGroup. With 1 input and 2 output channels the
// left one carries the signal and the right one is silent.
Result KitMixerUnitProcess(DSP*, const float* in, float* out, unsigned frames, int inChannels, int outChannels)
{
    // Input and output widths are the group's in a chain; a narrower output keeps the leading channels.
    for (unsigned f = 0; f < frames; ++f)
        for (int c = 0; c < outChannels; ++c)
            out[static_cast<size_t>(f) * outChannels + c] = c < inChannels ? in[static_cast<size_t>(f) * inChannels + c] : 0.0f;
    return kOK;
}
} // namespace

namespace
{
// The start of a WAV file that must hold the header: a data chunk beyond it is refused.
constexpr unsigned kFileStreamHeaderBytes = 65536;
} // namespace

// Opens the file through the description's hooks, finds format and data position in one of three
// ways (raw, Ogg, WAV header) and then sets the sound up as a user-created stream whose callbacks
// read from that file. kErrNotReady means that too little has arrived to tell the format and the
// call can be repeated later.
Result System::OpenFileStream(const char* name, Mode mode, const CreateSoundInfo& info, Sound** outSound)
{
    if (name == nullptr || name[0] == '\0')
        return kErrInvalidParam;
    auto source = std::make_unique<FileStreamSource>();
    unsigned fileSize = 0;
    if (const Result opened = info.fileOpen(name, 0, &fileSize, &source->handle, &source->userData); opened != kOK)
        return opened;
    // Stored after the open succeeded, so a failed open leaves no close hook behind. From here on
    // the source owns the handle, on the early returns below too.
    source->close = info.fileClose;
    source->read = info.fileRead;
    source->seek = info.fileSeek;

    SoundFormat format = info.format;
    int channels = info.channelCount;
    int frequency = info.defaultFrequency;
    uint64_t dataBytes = 0;
    if ((mode & kModeOpenRaw) != 0)
    {
        if (info.fileOffset > fileSize)
            return kErrFileBad;
        // Raw data has no header: the format, channel count and frequency are taken from the
        // description as they are, and all bytes after the offset are samples.
        source->dataOffset = info.fileOffset;
        dataBytes = fileSize - info.fileOffset;
    }
    else if (info.suggestedSoundType == kSoundTypeOggVorbis)
    {
        // Ogg pages are decoded in order as they arrive; the length is known once the last one is decoded, until
        // then the stream is as long as its frames can count.
        if (info.fileOffset > fileSize)
            return kErrFileBad;
        source->dataOffset = info.fileOffset;
        // Counts in file positions, not in bytes after the offset, so it starts where the Ogg data
        // starts.
        source->fedBytes = info.fileOffset;
        source->ogg = std::make_unique<OggVorbisStreamDecoder>();
        // Feeds what has arrived until the decoder knows channels and frequency. The loop ends
        // when the headers are complete or broken, or when no further bytes come.
        while (source->ogg->HeaderState() == kErrNotReady && source->FeedOggDecoder())
        {
        }
        if (source->ogg->HeaderState() != kOK)
            return source->ogg->HeaderState() == kErrNotReady && !source->ogg->Finished() ? kErrNotReady : kErrFormat;
        format = kFormatPCMFloat;
        channels = source->ogg->Channels();
        frequency = source->ogg->Frequency();
        // Stands for an unknown length. With stereo floats of 8 bytes it is rounded below to
        // 536870911 frames, about 3.1 hours at 48000 Hz.
        dataBytes = 0xFFFFFFFFu;
    }
    else
    {
        if (info.fileOffset > fileSize ||
            (info.fileOffset != 0 && source->seek(source->handle, info.fileOffset, source->userData) != kOK))
            return kErrFileBad;
        const unsigned bytes = fileSize - info.fileOffset;
        std::vector<uint8_t> head(std::min(bytes, kFileStreamHeaderBytes));
        unsigned read = 0;
        const Result headRead =
            source->read(source->handle, head.data(), static_cast<unsigned>(head.size()), &read, source->userData);
        // A read that stopped early is accepted, because the part that did arrive may already hold
        // the whole header. The parse below decides whether it was enough.
        if (headRead != kOK && headRead != kErrFileEOF && headRead != kErrNotReady)
            return kErrFileBad;
        // Keeps just the bytes that were read, and no more than were asked for even if the hook
        // reports a larger count.
        head.resize(std::min<size_t>(read, head.size()));
        WavLayout layout;
        if (!ParseWavLayout(head.data(), head.size(), layout, nullptr))
            return head.size() < std::min(bytes, kFileStreamHeaderBytes) ? kErrNotReady : kErrFormat;
        format = layout.format;
        channels = layout.channels;
        frequency = layout.frequency;
        // The parser counts from the start of `head`, which itself begins at the file offset, so
        // the two are added to get a position in the file.
        source->dataOffset = info.fileOffset + layout.dataOffset;
        // A header that promises more data than the file holds is cut to what is there.
        dataBytes = std::min<uint64_t>(layout.dataBytes, bytes - layout.dataOffset);
    }
    const int sampleBytes = BytesPerSample(format);
    if (sampleBytes == 0 || channels < 1)
        return kErrFormat;
    const uint64_t frameBytes = static_cast<uint64_t>(sampleBytes) * static_cast<uint64_t>(channels);

    // The frames come through the user-created stream's reading, from the file instead of a callback.
    CreateSoundInfo stream;
    // Rounded down to whole frames: 1001 bytes of 4-byte frames become 1000, so no frame is read
    // half.
    stream.length = static_cast<unsigned>(dataBytes / frameBytes * frameBytes);
    stream.channelCount = channels;
    stream.defaultFrequency = frequency;
    stream.format = format;
    stream.decodeBufferSize = info.decodeBufferSize;
    // These two choices look into `source`, so they have to be made before it is moved into the
    // sound below.
    stream.pcmReadCallback = source->ogg != nullptr ? &Sound::ReadOggFileStream : &Sound::ReadFileStream;
    stream.pcmSetPositionCallback = source->ogg != nullptr ? &Sound::RestartOggFileStream : nullptr;
    stream.userData = info.userData;
    Sound* sound = new Sound(this);
    sound->m_Mode = mode & ~kModeNonBlocking;
    // The read callbacks receive just the sound and find the file through it, so the source has to
    // be in place before the setup, which may already read.
    sound->m_FileStream = std::move(source);
    const Result result = SoundDecoding::SetUpUserSound(*sound, &stream);
    if (result != kOK)
    {
        delete sound;
        // The caller did not pass this description, so a complaint about it is turned into a
        // format error. Deleting the sound also gives up the file source it owns.
        return result == kErrInvalidParam ? kErrFormat : result;
    }
    m_Sounds.push_back(sound);
    *outSound = sound;
    return kOK;
}

// The reverb starts inactive and with its room level at silence, so it is heard after both
// SetActive and SetProperties have been called.
Result System::CreateReverb(Reverb** outReverb)
{
    if (outReverb == nullptr)
        return kErrInvalidParam;
    *outReverb = nullptr;
    if (!m_Initialized)
        return kErrInitialization;
    *outReverb = new Reverb(this);
    m_Reverbs.push_back(*outReverb);
    return kOK;
}

Result System::GetReverbUnit(DSP** outUnit)
{
    if (outUnit == nullptr)
        return kErrInvalidParam;
    *outUnit = nullptr;
    if (!m_Initialized)
        return kErrInitialization;
    *outUnit = m_ReverbUnit;
    return kOK;
}

Result System::CreateDSPByType(int type, DSP** outDSP)
{
    if (outDSP == nullptr)
        return kErrInvalidParam;
    *outDSP = nullptr;
    DSPDescription description;
    switch (type)
    {
    case kDSPTypeMixer:
        std::snprintf(description.name, sizeof(description.name), "Mixer");
        description.process = &KitMixerUnitProcess;
        break;
    default:
        return kErrUnsupported;
    }
    // Going through CreateDSP registers the unit like one made from a caller's description, so it
    // is owned and freed the same way.
    return CreateDSP(&description, outDSP);
}

// Reads the whole requested part of a file into memory, through hooks or the C library. On false
// `outResult` holds the reason: the open's own error, or kErrFileBad for an offset, length or read
// that does not work out.
bool System::ReadNamedData(const char* name, const CreateSoundInfo* info, std::vector<uint8_t>& outBytes, Result* outResult)
{
    const unsigned offset = info != nullptr ? info->fileOffset : 0;
    const unsigned length = info != nullptr ? info->length : 0;
    *outResult = kOK;
    // The description's own file hooks come before the system's.
    const bool ownHooks = info != nullptr && info->fileOpen != nullptr && info->fileRead != nullptr;
    // All four hooks come from the same set, even when one of them is null, because a handle
    // opened by one set means nothing to the other.
    const FileOpenCallback fileOpen = ownHooks ? info->fileOpen : m_FileOpen;
    const FileReadCallback fileRead = ownHooks ? info->fileRead : m_FileRead;
    const FileSeekCallback fileSeek = ownHooks ? info->fileSeek : m_FileSeek;
    const FileCloseCallback fileClose = ownHooks ? info->fileClose : m_FileClose;
    if (fileOpen != nullptr && fileRead != nullptr)
    {
        unsigned fileSize = 0;
        void* handle = nullptr;
        void* userData = nullptr;
        Result result = fileOpen(name, 0, &fileSize, &handle, &userData);
        if (result != kOK)
        {
            *outResult = result;
            return false;
        }
        // From here errors are collected in `ok` and not returned at once, so that the close hook
        // below runs on every path after a successful open.
        bool ok = offset <= fileSize;
        if (ok && fileSeek != nullptr && offset != 0)
            ok = fileSeek(handle, offset, userData) == kOK;
        else if (ok && offset != 0)
            ok = false;
        // A length of 0 asks for the rest of the file: offset 100 in 1000 bytes gives 900. If the
        // offset lies past the end the difference wraps, but `ok` is already false then and
        // nothing is read.
        const unsigned wanted = length != 0 ? length : fileSize - offset;
        // The sum is made in 64 bits, since offset plus length can exceed 32 bits and would then
        // pass the test by wrapping.
        if (ok && (static_cast<uint64_t>(offset) + wanted > fileSize || wanted > kMaxSoundFileBytes))
            ok = false;
        if (ok)
        {
            outBytes.resize(wanted);
            unsigned read = 0;
            // A short read counts as a failure; a sound is not decoded from part of its data.
            ok = fileRead(handle, outBytes.data(), wanted, &read, userData) == kOK && read == wanted;
        }
        if (fileClose != nullptr)
            fileClose(handle, userData);
        if (!ok)
            *outResult = kErrFileBad;
        return ok;
    }

    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
    {
        *outResult = kErrFileNotFound;
        return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    // The size is -1 when the seek or the tell failed, which the next line turns into an error.
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && static_cast<uint64_t>(offset) <= static_cast<uint64_t>(size);
    const uint64_t wanted = ok ? (length != 0 ? length : static_cast<uint64_t>(size) - offset) : 0;
    ok = ok && offset + wanted <= static_cast<uint64_t>(size) && wanted <= kMaxSoundFileBytes;
    ok = ok && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
    if (ok)
    {
        outBytes.resize(static_cast<size_t>(wanted));
        ok = std::fread(outBytes.data(), 1, outBytes.size(), file) == outBytes.size();
    }
    std::fclose(file);
    if (!ok)
        *outResult = kErrFileBad;
    return ok;
}

// Chooses between four sources: the caller's read callback, a file that is still arriving, bytes
// in memory, or a named file read whole. A sound joins m_Sounds once it is valid or waiting to be
// decoded, and `outSound` stays null on any failure.
Result System::CreateSound(const char* name, Mode mode, const CreateSoundInfo* info, Sound** outSound)
{
    if (outSound == nullptr)
        return kErrInvalidParam;
    *outSound = nullptr;
    if (!m_Initialized)
        return kErrInitialization;
    // The size field must match this kit's structure, which catches descriptions that were not set
    // up properly or were built from another definition.
    if (info != nullptr && info->size != static_cast<int>(sizeof(CreateSoundInfo)))
        return kErrInvalidParam;
    if (const Result failure = InjectedFailure(kFailCreateSound); failure != kOK)
        return failure;
    // A user-created sound: its frames come from the description's read callback (opened at once, never pending).
    if ((mode & kModeOpenUser) != 0)
    {
        Sound* sound = new Sound(this);
        sound->m_Mode = mode & ~kModeNonBlocking;
        const Result result = SoundDecoding::SetUpUserSound(*sound, info);
        if (result != kOK)
        {
            delete sound;
            return result;
        }
        m_Sounds.push_back(sound);
        *outSound = sound;
        return kOK;
    }

    // A WAV, raw or Ogg Vorbis stream read through the description's own file hooks plays while its file arrives (a
    // download).
    if ((mode & (kModeCreateStream | kModeOpenMemory)) == kModeCreateStream && info != nullptr && info->fileOpen != nullptr &&
        info->fileRead != nullptr && info->fileSeek != nullptr &&
        ((mode & kModeOpenRaw) != 0 || info->suggestedSoundType == kSoundTypeWav ||
         info->suggestedSoundType == kSoundTypeOggVorbis))
        return OpenFileStream(name, mode, *info, outSound);

    std::vector<uint8_t> bytes;
    if ((mode & kModeOpenMemory) != 0)
    {
        // With kModeOpenMemory `name` is not text but the address of the data, so the length can
        // come from nowhere but the description.
        if (name == nullptr || info == nullptr || info->length == 0)
            return kErrInvalidParam;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(name);
        // The bytes are copied, so the caller may free its buffer on return, even when decoding
        // waits until the next Update.
        bytes.assign(data, data + info->length);
    }
    else
    {
        if (name == nullptr || name[0] == '\0')
            return kErrInvalidParam;
        Result result = kOK;
        if (!ReadNamedData(name, info, bytes, &result))
            return result;
    }

    Sound* sound = new Sound(this);
    sound->m_Mode = mode;
    if ((mode & kModeNonBlocking) != 0)
    {
        // Only the decoding is put off. The bytes were read above, so a missing file is reported
        // by this call and not through the open state.
        sound->m_OpenState = kOpenStateLoading;
        sound->m_PendingBytes = std::move(bytes);
        if (info != nullptr)
            sound->m_PendingInfo = *info;
        m_Sounds.push_back(sound);
        *outSound = sound;
        return kOK;
    }
    const Result result = SoundDecoding::Decode(*sound, bytes.data(), bytes.size(), info);
    if (result != kOK)
    {
        // The sound was not yet in m_Sounds and no channel can be playing it, so a plain delete is
        // enough.
        delete sound;
        return result;
    }
    m_Sounds.push_back(sound);
    *outSound = sound;
    return kOK;
}

// Claims a channel and fills it from the sound's defaults; the frames themselves are produced
// later by MixChannel. Starting paused lets the caller set group, volume and position before the
// first frame is mixed.
Result System::PlaySound(int channelIndex, Sound* sound, bool paused, Channel** outChannel)
{
    if (outChannel != nullptr)
        *outChannel = nullptr;
    if (!m_Initialized)
        return kErrInitialization;
    // The pointer is looked up in the list before anything is read through it, so a sound that was
    // released is answered with an error.
    if (sound == nullptr || std::find(m_Sounds.begin(), m_Sounds.end(), sound) == m_Sounds.end())
        return kErrInvalidHandle;
    if (const Result failure = InjectedFailure(kFailPlaySound); failure != kOK)
        return failure;
    if (sound->m_OpenState == kOpenStateLoading)
        return kErrNotReady;
    if (sound->m_OpenState == kOpenStateError)
        return kErrFormat;
    if (channelIndex != kChannelFree && (channelIndex < 0 || channelIndex >= static_cast<int>(m_Channels.size())))
        return kErrInvalidParam;

    Channel* channel = nullptr;
    if (channelIndex == kChannelFree)
    {
        // Takes the first free channel. A playing channel is not stolen: when all are in use the
        // call fails with kErrChannelAlloc.
        for (const std::unique_ptr<Channel>& candidate : m_Channels)
            if (!candidate->m_InUse)
            {
                channel = candidate.get();
                break;
            }
        if (channel == nullptr)
            return kErrChannelAlloc;
    }
    else
    {
        // Asking for a certain channel replaces what plays there, and the end callback of the old
        // sound runs before the new one starts.
        channel = m_Channels[static_cast<size_t>(channelIndex)].get();
        if (channel->m_InUse)
            EndChannel(*channel);
    }
    channel->Reset();
    channel->m_InUse = true;
    channel->m_Sound = sound;
    channel->m_Group = m_Master;
    channel->m_Paused = paused;
    channel->m_Frequency = sound->m_Frequency;
    channel->m_Loop = (sound->m_Mode & kModeLoopNormal) != 0;
    // A 3D sound starts with its level and pan taken entirely from its position, any other with
    // none of it. MixChannel blends the two by this value.
    channel->m_PanLevel = (sound->m_Mode & kMode3D) != 0 ? 1.0f : 0.0f;
    // Growing numbers let UpdateVirtualVoices prefer the older of two equally important channels.
    channel->m_PlayOrder = ++m_PlayCounter;
    // Whatever changes which channels are in use or which group they belong to must raise this
    // counter, or the groups mix from outdated lists.
    ++m_ChannelMembership;
    if (outChannel != nullptr)
        *outChannel = channel;
    return kOK;
}

// Plays a unit as a sound source: it is run over silence and what it produces becomes the
// channel's signal. It has no length, so the channel goes on until it is stopped or the unit is
// released.
Result System::PlayDSP(int channelIndex, DSP* dsp, bool paused, Channel** outChannel)
{
    if (outChannel != nullptr)
        *outChannel = nullptr;
    if (!m_Initialized)
        return kErrInitialization;
    if (dsp == nullptr || std::find(m_DSPUnits.begin(), m_DSPUnits.end(), dsp) == m_DSPUnits.end())
        return kErrInvalidHandle;
    if (channelIndex != kChannelFree)
        return kErrInvalidParam;
    Channel* channel = nullptr;
    for (const std::unique_ptr<Channel>& candidate : m_Channels)
        if (!candidate->m_InUse)
        {
            channel = candidate.get();
            break;
        }
    if (channel == nullptr)
        return kErrChannelAlloc;
    // Takes the unit out of its present place first, so that it is not run there and as a source
    // within the same block.
    dsp->Remove();
    channel->Reset();
    channel->m_InUse = true;
    channel->m_SourceDSP = dsp;
    dsp->m_Channel = channel;
    channel->m_Group = m_Master;
    channel->m_Paused = paused;
    channel->m_Frequency = static_cast<float>(m_Rate);
    channel->m_PlayOrder = ++m_PlayCounter;
    ++m_ChannelMembership;
    if (outChannel != nullptr)
        *outChannel = channel;
    return kOK;
}

// Lets the caller pull frames directly. It moves the same clock and channels as Update, overwrites
// `out` (frames times output channels) and always mixes as heard, even without an output. Channels
// that finish here are ended by the next Update.
Result System::Mix(float* out, unsigned frames)
{
    if (!m_Initialized)
        return kErrInitialization;
    if (out == nullptr && frames != 0)
        return kErrInvalidParam;
    MixBlock(out, frames, true);
    return kOK;
}

void System::MixBlock(float* out, unsigned frames, bool heard)
{
    m_Heard = heard;
    std::fill(out, out + static_cast<size_t>(frames) * GetOutputChannelCount(), 0.0f);
    // Virtual voices are settled before mixing because MixChannel reads the flag, and the reverb
    // is prepared first because it empties the buffer into which the channels add their share.
    UpdateVirtualVoices();
    PrepareReverb(frames);
    MixGroup(*m_Master, out, frames, m_Clock, 0);
    if (m_Heard && m_ReverbLive && m_ReverbTarget == nullptr)
        m_ReverbNetwork->Process(m_ReverbSend.data(), out, frames, GetOutputChannelCount());
    // Moved on after mixing, so every channel and unit of the block sees the clock of the block's
    // first frame.
    m_Clock += frames;
}

// Sorts the channels in use into one list per group, which spares MixGroup a walk over all
// channels for each group. The lists hold until m_ChannelMembership changes; the mixing loops
// still check each channel because one can be stopped while they run.
void System::RebuildGroupChannelLists()
{
    m_Master->m_MixChannels.clear();
    for (ChannelGroup* group : m_Groups)
        group->m_MixChannels.clear();
    for (const std::unique_ptr<Channel>& channel : m_Channels)
        if (channel->m_InUse && channel->m_Group != nullptr)
            channel->m_Group->m_MixChannels.push_back(channel.get());
    m_GroupListsMembership = m_ChannelMembership;
}

// The channels that really mix are the m_SoftwareChannels most important ones: lower priority value first, then
// louder (volume times the group chain's volume and audibility weights), then older.
void System::UpdateVirtualVoices()
{
    std::vector<RankedChannel>& ranked = m_Ranked;
    ranked.clear();
    for (const std::unique_ptr<Channel>& channel : m_Channels)
    {
        if (!channel->m_InUse || channel->m_Finished)
            continue;
        float audibility = channel->m_Mute ? 0.0f : channel->m_Volume;
        // A channel at volume 0.8 in a group at 0.5 under a master at 1 ranks with 0.4, given
        // audibility weights of 1. Distance is not counted.
        for (const ChannelGroup* group = channel->m_Group; group != nullptr; group = group->m_Parent)
            audibility *= group->m_Volume * group->m_Audibility;
        ranked.push_back({channel.get(), audibility});
    }
    // With no more channels than are mixed the order decides nothing (the sort would allocate its merge buffer).
    if (ranked.size() > static_cast<size_t>(m_SoftwareChannels))
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const RankedChannel& a, const RankedChannel& b)
                         {
                             // With 2 mixed channels and three playing as (priority 128, 0.2),
                             // (128, 0.9) and (0, 0.1), the third comes first for its priority,
                             // the second follows as the louder one, and the first becomes
                             // virtual.
                             if (a.channel->m_Priority != b.channel->m_Priority)
                                 return a.channel->m_Priority < b.channel->m_Priority;
                             if (a.audibility != b.audibility)
                                 return a.audibility > b.audibility;
                             return a.channel->m_PlayOrder < b.channel->m_PlayOrder;
                         });
    // A virtual channel is not mixed, but MixChannel keeps its position moving, so it comes back
    // at the right place when it ranks high enough again.
    for (size_t i = 0; i < ranked.size(); ++i)
        ranked[i].channel->m_Virtual = i >= static_cast<size_t>(m_SoftwareChannels);
}

bool System::RunsProcess(const DSP* dsp)
{
    return dsp->m_Active && !dsp->m_Bypass && dsp->m_Description.process != nullptr;
}

// Tells whether any unit in or below the group has to be called this block. Units must run even
// when nobody listens, since their callbacks may keep state or watch the clock. The group's
// channel list has to be current, which MixGroup sees to before it asks.
bool System::RunsUnits(const ChannelGroup& group) const
{
    if (!group.m_Active)
        return false;
    if (std::any_of(group.m_DSPs.begin(), group.m_DSPs.end(), &RunsProcess))
        return true;
    for (const Channel* channel : group.m_MixChannels)
        if (channel->m_InUse && channel->m_Group == &group &&
            (channel->m_SourceDSP != nullptr || std::any_of(channel->m_DSPs.begin(), channel->m_DSPs.end(), &RunsProcess)))
            return true;
    return std::any_of(group.m_Children.begin(), group.m_Children.end(),
                       [this](const ChannelGroup* child) { return RunsUnits(*child); });
}

// Moves the channels on without producing sound. The null output is allowed because MixGroup comes
// here just when nothing is heard and no unit runs, and MixChannel does not write in that case.
void System::AdvanceGroup(ChannelGroup& group, unsigned frames, uint64_t clock)
{
    if (!group.m_Active)
        return;
    for (ChannelGroup* child : group.m_Children)
        AdvanceGroup(*child, frames, clock);
    // Done before the loop and not inside it, since a rebuild would change the list being walked.
    if (m_GroupListsMembership != m_ChannelMembership)
        RebuildGroupChannelLists();
    for (Channel* channel : group.m_MixChannels)
        if (channel->m_InUse && channel->m_Group == &group)
            MixChannel(*channel, nullptr, frames, clock);
}

// Mixes a group from the bottom up: child groups, own channels, the units in their order, then the
// group's volume, and adds the result to `out`. Adding, not storing, is what lets sibling groups
// share the parent's buffer.
void System::MixGroup(ChannelGroup& group, float* out, unsigned frames, uint64_t clock, size_t depth)
{
    // An inactive group is skipped with everything below it, so its channels stand still and do
    // not just fall silent.
    if (!group.m_Active)
        return;
    if (m_GroupListsMembership != m_ChannelMembership)
        RebuildGroupChannelLists();
    // Nothing listens and no unit runs in or below the group: its signal is silence, so its channels only advance.
    if (!m_Heard && !RunsUnits(group))
    {
        AdvanceGroup(group, frames, clock);
        return;
    }
    const int outChannels = GetOutputChannelCount();
    const size_t count = static_cast<size_t>(frames) * outChannels;
    if (m_GroupBuffers.size() <= depth)
        m_GroupBuffers.resize(depth + 1);
    // One buffer per level of the tree is enough: a child has been added to its parent before the
    // next child on the same level begins.
    std::vector<float>& buffer = m_GroupBuffers[depth];
    buffer.assign(count, 0.0f);
    for (ChannelGroup* child : group.m_Children)
        MixGroup(*child, buffer.data(), frames, clock, depth + 1);
    // A unit of a child group may have started or stopped channels (or moved them) just now.
    if (m_GroupListsMembership != m_ChannelMembership)
        RebuildGroupChannelLists();
    for (Channel* channel : group.m_MixChannels)
    {
        // A rolloff callback of an earlier channel may have stopped this one.
        if (!channel->m_InUse || channel->m_Group != &group)
            continue;
        // Zero when the channel sends nothing to the reverb; it is then mixed straight into the
        // group's buffer, which saves the separate copy below.
        const float send = m_Heard && m_ReverbLive ? ReverbSendGain(*channel) : 0.0f;
        if (send == 0.0f)
        {
            MixChannel(*channel, buffer.data(), frames, clock);
            continue;
        }
        // The channel is mixed on its own so that its share can go to the reverb as well.
        m_ChannelScratch.assign(count, 0.0f);
        MixChannel(*channel, m_ChannelScratch.data(), frames, clock);
        for (size_t i = 0; i < count; ++i)
        {
            buffer[i] += m_ChannelScratch[i];
            // The group gets the channel at full level and the reverb gets it scaled by `send`, so
            // the reverb is added to the direct sound and does not replace it.
            m_ReverbSend[i] += m_ChannelScratch[i] * send;
        }
    }
    // Placed before the loop over the units, so the group's units and volume work on the reverb as
    // well.
    if (m_Heard && m_ReverbLive && m_ReverbTarget == &group)
        m_ReverbNetwork->Process(m_ReverbSend.data(), buffer.data(), frames, outChannels);
    std::vector<float>& processed = m_UnitOutput;
    std::vector<float>& dry = m_UnitDry;
    for (DSP* dsp : group.m_DSPs)
    {
        if (!dsp->m_Active || dsp->m_Bypass || dsp->m_Description.process == nullptr)
            continue;
        // Cleared for each unit, so one that writes nothing yields silence and not the previous
        // unit's output.
        processed.assign(count, 0.0f);
        // The dry copy is taken before the input level is applied, so the dry share keeps its
        // level whatever the input level is.
        if (dsp->m_DryMix != 0.0f)
            dry.assign(buffer.begin(), buffer.end());
        if (dsp->m_InputMix != 1.0f)
            for (float& sample : buffer)
                sample *= dsp->m_InputMix;
        dsp->m_Description.process(dsp, buffer.data(), processed.data(), frames, outChannels, outChannels);
        // With wet 0.7 and dry 0.3, a processed sample of 0.2 and a dry one of 0.5 give 0.14 +
        // 0.15 = 0.29. The dry buffer is left alone at dry 0, since it was not filled for this
        // unit.
        if (dsp->m_WetMix != 1.0f || dsp->m_DryMix != 0.0f)
            for (size_t i = 0; i < count; ++i)
                processed[i] = processed[i] * dsp->m_WetMix + (dsp->m_DryMix != 0.0f ? dry[i] * dsp->m_DryMix : 0.0f);
        // The output becomes the input of the next unit without a copy; both buffers hold `count`
        // samples.
        buffer.swap(processed);
    }
    // A muted group is mixed like any other and multiplied by 0, so its channels and units keep
    // running and are in step when it is unmuted.
    const float gain = group.m_Mute ? 0.0f : group.m_Volume;
    for (size_t i = 0; i < count; ++i)
        out[i] += buffer[i] * gain;
}

// The reverb heard at the listener: each active 3D reverb weighs 1 within its minimum distance, 0 beyond its maximum
// and falls linearly between. The overall (room) level blends as a linear gain, sum(w x gain) / max(1, sum(w)), so
// that a listener leaving a zone hears its reverb fade out; the other levels (as gains), times, ratios and the rest
// are the weighted means.
void System::PrepareReverb(unsigned frames)
{
    // 2000 millibels are a factor of 10: -2000 gives 0.1 and -600 about 0.5. Levels above 0 count
    // as 0, so no gain exceeds 1, and -10000 or less is exact silence.
    const auto gainOf = [](int millibels)
    { return millibels <= -10000 ? 0.0f : std::pow(10.0f, std::min(millibels, 0) / 2000.0f); };
    float weights = 0.0f;
    ReverbSettings sum;
    // The structure serves as a set of running sums here, so these fields are set to zero first;
    // any other start would shift the weighted means.
    sum.roomHFGain = 0.0f;
    sum.decayTime = sum.decayHFRatio = sum.reflectionsDelay = sum.reverbDelay = sum.hfReference = sum.diffusion = 0.0f;
    for (const Reverb* reverb : m_Reverbs)
    {
        if (!reverb->m_Active)
            continue;
        const Vector offset = Subtract(m_ListenerPosition, reverb->m_Position);
        const float distance = std::sqrt(Dot(offset, offset));
        // Written so that a distance that is not a number weighs nothing.
        float weight = 0.0f;
        // With distances 10 and 30, a listener 25 away gets (30 - 25) / 20 = 0.25. When both
        // distances are equal the zone has a hard edge, and the division is not reached.
        if (distance <= reverb->m_MinDistance)
            weight = 1.0f;
        else if (distance < reverb->m_MaxDistance)
            weight = (reverb->m_MaxDistance - distance) / (reverb->m_MaxDistance - reverb->m_MinDistance);
        if (!(weight > 0.0f))
            continue;
        const ReverbProperties& p = reverb->m_Properties;
        weights += weight;
        sum.roomGain += weight * gainOf(p.room);
        sum.roomHFGain += weight * gainOf(p.roomHF);
        sum.reflectionsGain += weight * gainOf(p.reflections);
        sum.reverbGain += weight * gainOf(p.reverb);
        sum.decayTime += weight * p.decayTime;
        sum.decayHFRatio += weight * p.decayHFRatio;
        sum.reflectionsDelay += weight * p.reflectionsDelay;
        sum.reverbDelay += weight * p.reverbDelay;
        sum.hfReference += weight * p.hfReference;
        sum.diffusion += weight * p.diffusion;
    }
    // Without any weight the means below would divide by zero. A room gain of 0, which is also the
    // default level of a new reverb, counts as no reverb at all.
    const bool live =
        weights > 0.0f && std::isfinite(weights) && sum.roomGain > 0.0f && m_ReverbUnit->m_Active && !m_ReverbUnit->m_Bypass;
    if (!live)
    {
        // The network is emptied once, when the reverb goes off, so that an old tail is not heard
        // when it comes back.
        if (m_ReverbLive)
            m_ReverbNetwork->Clear();
        m_ReverbLive = false;
        return;
    }
    ReverbSettings settings;
    // Dividing by at least 1 keeps the fade: one reverb at weight 0.25 and gain 1 gives 0.25. Two
    // at full weight with gains 1 and 0.5 give 1.5 / 2 = 0.75. The values below are true means, so
    // a single decay time of 2 s stays 2 s at any weight.
    settings.roomGain = sum.roomGain / std::max(1.0f, weights);
    settings.roomHFGain = sum.roomHFGain / weights;
    settings.reflectionsGain = sum.reflectionsGain / weights;
    settings.reverbGain = sum.reverbGain / weights;
    settings.decayTime = sum.decayTime / weights;
    settings.decayHFRatio = sum.decayHFRatio / weights;
    settings.reflectionsDelay = sum.reflectionsDelay / weights;
    settings.reverbDelay = sum.reverbDelay / weights;
    settings.hfReference = sum.hfReference / weights;
    settings.diffusion = sum.diffusion / weights;
    m_ReverbNetwork->SetSettings(settings);
    // Sized and cleared for this block; MixGroup adds the channels' shares to it.
    m_ReverbSend.assign(static_cast<size_t>(frames) * GetOutputChannelCount(), 0.0f);
    m_ReverbLive = true;
}

// The channel's own volume and distance are already in the samples MixChannel delivers. The
// volumes of the groups are not, because the share is taken before they are applied, so they are
// multiplied in here.
float System::ReverbSendGain(const Channel& channel) const
{
    // A send may amplify, but at most by 1000 millibels, a factor of about 3.16. With -600 and a
    // group at volume 0.5 the result is about 0.25.
    const int room = std::min(channel.m_Reverb.room, 1000);
    float gain = room <= -10000 ? 0.0f : std::pow(10.0f, room / 2000.0f);
    for (const ChannelGroup* group = channel.m_Group; group != nullptr && group != m_Master; group = group->m_Parent)
        gain *= group->m_Mute ? 0.0f : group->m_Volume;
    return gain;
}

// One channel's frames into its group's buffer.
//   gain  = volume x (2D share + 3D share x distance attenuation); 0 when muted
//   pan   = 2D share x channel pan + 3D share x listener-relative pan (narrowed by the spread)
//   left  = gain x min(1, 1 - pan), right = gain x min(1, 1 + pan) (a balance law: the centre keeps full level)
// Samples are read with linear interpolation at the fractional position, which advances by
// frequency / output rate per frame. A looping channel wraps from its sound's loop end (inclusive) to the loop
// start; any other channel finishes when its position leaves the data.
void System::MixChannel(Channel& channel, float* out, unsigned frames, uint64_t clock)
{
    // A finished or paused channel neither sounds nor moves, and a pause anywhere up its group
    // chain counts as its own.
    if (channel.m_Finished || channel.m_Paused || (channel.m_Group != nullptr && channel.m_Group->IsPausedInChain()))
        return;
    const int outChannels = GetOutputChannelCount();
    const float panLevel = std::clamp(channel.m_PanLevel, 0.0f, 1.0f);
    float attenuation = 1.0f;
    float pan3D = 0.0f;
    if (panLevel > 0.0f)
    {
        const Vector relative = Subtract(channel.m_Position3D, m_ListenerPosition);
        const float distance = std::sqrt(Dot(relative, relative));
        if (m_Rolloff != nullptr)
            attenuation = m_Rolloff(&channel, distance);
        else
        {
            // With minimum 2, maximum 50 and distance 10 the result is 2 / 10 = 0.2. A rolloff
            // scale of 0.5 makes the distance 2 + 0.5 x 8 = 6 and the result 0.33. Beyond the
            // maximum the level stays at 2 / 50 = 0.04 for scale 1 and does not drop to silence.
            // The small lower limits prevent a division by zero.
            const float minDistance = std::max(channel.m_MinDistance, 0.000001f);
            float d = std::clamp(distance, minDistance, std::max(minDistance, channel.m_MaxDistance));
            d = minDistance + m_RolloffScale * (d - minDistance);
            attenuation = minDistance / std::max(d, 0.000001f);
        }
        attenuation = std::clamp(attenuation, 0.0f, 1.0f);
        // A sound exactly at the listener has no direction and stays in the centre.
        if (distance > 0.0f)
        {
            // With up (0, 1, 0) and forward (0, 0, 1) this is (1, 0, 0): larger x is to the right.
            // Dividing by both lengths makes the pan the cosine of the angle to that axis, from -1
            // to 1.
            const Vector right = Cross(m_ListenerUp, m_ListenerForward);
            const float rightLength = std::sqrt(Dot(right, right));
            if (rightLength > 0.0f)
                pan3D = Dot(relative, right) / (distance * rightLength);
            // A spread of 0 keeps the full pan, 180 halves it and 360 puts the sound in the
            // centre.
            pan3D *= 1.0f - std::clamp(channel.m_Spread, 0.0f, 360.0f) / 360.0f;
        }
    }
    const float volume = channel.m_Mute ? 0.0f : channel.m_Volume;
    // At volume 1, a 3D share of 0.5 and an attenuation of 0.2 give 0.5 + 0.1 = 0.6.
    const float gain = volume * ((1.0f - panLevel) + panLevel * attenuation);
    const float pan = std::clamp((1.0f - panLevel) * channel.m_Pan + panLevel * pan3D, -1.0f, 1.0f);
    // A pan of 0.5 gives left 0.5 and right 1: one side is lowered and the other is not raised
    // above the channel's gain.
    const float leftGain = gain * std::min(1.0f, 1.0f - pan);
    const float rightGain = gain * std::min(1.0f, 1.0f + pan);

    if (channel.m_SourceDSP != nullptr)
    {
        // A played unit produces the signal from silence; it has no end and no position to wrap.
        DSP* dsp = channel.m_SourceDSP;
        if (channel.m_Virtual || !dsp->m_Active || dsp->m_Description.process == nullptr)
            return;
        const size_t count = static_cast<size_t>(frames) * outChannels;
        std::vector<float>& silence = m_SourceSilence;
        std::vector<float>& signal = m_SourceSignal;
        silence.assign(count, 0.0f);
        signal.assign(count, 0.0f);
        // A bypassed unit leaves `signal` at zero, so as a source it is silent.
        if (!dsp->m_Bypass)
            dsp->m_Description.process(dsp, silence.data(), signal.data(), frames, outChannels, outChannels);
        for (unsigned f = 0; f < frames; ++f)
            for (int c = 0; c < outChannels; ++c)
                out[f * outChannels + c] +=
                    signal[f * outChannels + c] * (outChannels == 1 ? gain : (c == 0 ? leftGain : rightGain));
        return;
    }

    Sound& sound = *channel.m_Sound;
    const unsigned length = sound.m_LengthFrames;
    // An empty sound ends here, before `length - 1` below could wrap around.
    if (length == 0)
    {
        channel.m_Finished = true;
        return;
    }
    const int sourceChannels = sound.m_Channels;
    const float groupPitch = channel.m_Group != nullptr ? channel.m_Group->PitchInChain() : 1.0f;
    // Source frames per output frame: a 44100 Hz sound at pitch 1 on a 48000 Hz output moves
    // 0.91875 frames each time.
    const double step = static_cast<double>(channel.m_Frequency) * groupPitch / m_Rate;
    // The loop points are fitted to the length at every block, because a stream can learn its real
    // length while it plays. The end is inclusive, hence the + 1: 100 to 199 is a loop of 100
    // frames.
    const unsigned loopStart = std::min(sound.m_LoopStart, length - 1);
    const unsigned loopEnd = std::clamp(sound.m_LoopEnd, loopStart, length - 1);
    const double loopLength = static_cast<double>(loopEnd) + 1.0 - loopStart;
    // A stream that learned where it ends while its last block played (Ogg data) may already be past that end.
    if (channel.m_Loop && channel.m_Position >= static_cast<double>(loopEnd) + 1.0)
    {
        sound.RestartUserStreamAt(loopStart);
        while (channel.m_Position >= static_cast<double>(loopEnd) + 1.0)
            channel.m_Position -= loopLength;
    }
    else if (!channel.m_Loop && channel.m_Position >= static_cast<double>(length))
    {
        channel.m_Finished = true;
        return;
    }
    // Points into the channel, so clearing the pause time below takes effect there. The times are
    // on the mix clock in output frames, and 0 means not set.
    uint64_t* delays = channel.m_Delay;
    // A channel with effects renders its sound at the sound's own width, runs its units (which may change the width,
    // as a decoder of ambisonic sound does) and mixes their output at the channel's gains.
    const bool runEffects = !channel.m_Virtual && std::any_of(channel.m_DSPs.begin(), channel.m_DSPs.end(), &RunsProcess);
    std::vector<float>& native = m_ChannelNative;
    // Filled with zeros so that frames the loop skips, before a delayed start or after the end,
    // reach the units as silence.
    native.assign(runEffects ? static_cast<size_t>(frames) * sourceChannels : 0, 0.0f);
    // Nothing listens: the sound's samples are not read (a unit of the channel runs over silence).
    const bool readSamples = m_Heard;
    // Only a user-created sound reads frames as it plays (its callback); the others hold all of theirs.
    const bool readsUserData = sound.m_UserRead != nullptr;
    // Called on every way out of the loop below. Otherwise the frames already rendered in this
    // block would be lost and the units would miss the block.
    const auto mixEffects = [&]()
    {
        if (runEffects)
            MixChannelEffects(channel, native, sourceChannels, out, frames, gain, leftGain, rightGain);
    };
    for (unsigned f = 0; f < frames; ++f)
    {
        // Delays are checked for each frame, so they are exact within a block: with the block at
        // 4800 and a start at 5000, the first 200 frames are skipped and the position does not
        // move.
        const uint64_t now = clock + f;
        if (delays[kDelayDSPClockStart] != 0 && now < delays[kDelayDSPClockStart])
            continue;
        if (delays[kDelayDSPClockEnd] != 0 && now >= delays[kDelayDSPClockEnd])
        {
            channel.m_Finished = true;
            mixEffects();
            return;
        }
        if (delays[kDelayDSPClockPause] != 0 && now >= delays[kDelayDSPClockPause])
        {
            channel.m_Paused = true;
            // Cleared so that a channel which is resumed later does not pause again at once.
            delays[kDelayDSPClockPause] = 0;
            mixEffects();
            return;
        }
        // Unheard, a sound that holds all its frames needs nothing read: the channel only moves on.
        if (!channel.m_Virtual && (readSamples || readsUserData))
        {
            const unsigned i0 = static_cast<unsigned>(channel.m_Position);
            const float frac = static_cast<float>(channel.m_Position - i0);
            // The second frame for the interpolation. At the loop's end it is the loop's first
            // frame, so the seam is smooth; at the end of the data the last frame is used twice.
            // Position 10.25 between samples 0.4 and 0.8 gives 0.4 + 0.4 x 0.25 = 0.5.
            unsigned i1 = i0 + 1;
            if (channel.m_Loop && i0 == loopEnd)
                i1 = loopStart;
            else if (i1 >= length)
                i1 = i0;
            // The larger index is passed because `i1` lies before `i0` at a loop's seam. The read
            // also happens unheard, so the callback moves along with playback.
            if (readsUserData)
                sound.ReadUserFramesThrough(std::max(i0, i1));
            if (readSamples)
            {
                if (runEffects)
                {
                    // No gain is applied here: the units get the sound at its own level, and
                    // MixChannelEffects applies volume and pan to what they return.
                    for (int c = 0; c < sourceChannels; ++c)
                    {
                        const float a = sound.SampleAt(i0, c);
                        native[static_cast<size_t>(f) * sourceChannels + c] = a + (sound.SampleAt(i1, c) - a) * frac;
                    }
                }
                else
                {
                    float left = 0.0f;
                    float right = 0.0f;
                    for (int c = 0; c < sourceChannels; ++c)
                    {
                        const float a = sound.SampleAt(i0, c);
                        const float s = a + (sound.SampleAt(i1, c) - a) * frac;
                        // Mono feeds both sides; further channels alternate left and right.
                        if (sourceChannels == 1)
                            left = right = s;
                        else if ((c & 1) == 0)
                            left += s;
                        else
                            right += s;
                    }
                    // A mono output uses the plain gain without pan and averages the two sides, so
                    // a stereo sound does not come out twice as loud.
                    if (outChannels == 1)
                        out[f] += gain * (sourceChannels == 1 ? left : 0.5f * (left + right));
                    else
                    {
                        out[f * 2] += left * leftGain;
                        out[f * 2 + 1] += right * rightGain;
                    }
                }
            }
        }
        // Virtual and unheard channels move on here too, which keeps them in time.
        channel.m_Position += step;
        if (channel.m_Loop)
        {
            // The stream is restarted once, while the position is wrapped as often as needed: in a
            // loop from 100 to 199 a step of 250 from 199 leads to 449 and back to 149.
            if (channel.m_Position >= static_cast<double>(loopEnd) + 1.0)
                sound.RestartUserStreamAt(loopStart);
            while (channel.m_Position >= static_cast<double>(loopEnd) + 1.0)
                channel.m_Position -= loopLength;
            // Wraps at the loop's start for backward playback alone. A channel playing forward may
            // still be in the part before the loop and must not be pulled into it.
            while (channel.m_Position < static_cast<double>(loopStart) && step < 0.0)
                channel.m_Position += loopLength;
        }
        else if (channel.m_Position >= static_cast<double>(length) || channel.m_Position < 0.0)
        {
            channel.m_Finished = true;
            mixEffects();
            return;
        }
    }
    mixEffects();
}

// Runs the channel's units one after the other over its rendered sound, then adds the result to
// the group's buffer with the channel's gains. Volume and distance thus come after the units,
// which hear the same level however far away the channel is.
void System::MixChannelEffects(Channel& channel, std::vector<float>& native, int width, float* out, unsigned frames, float gain,
                               float leftGain, float rightGain)
{
    const int outChannels = GetOutputChannelCount();
    std::vector<float>& processed = m_ChannelUnitOutput;
    for (DSP* dsp : channel.m_DSPs)
    {
        if (!dsp->m_Active || dsp->m_Bypass || dsp->m_Description.process == nullptr)
            continue;
        processed.assign(static_cast<size_t>(frames) * outChannels, 0.0f);
        if (dsp->m_InputMix != 1.0f)
            for (float& sample : native)
                sample *= dsp->m_InputMix;
        dsp->m_Description.process(dsp, native.data(), processed.data(), frames, width, outChannels);
        native.swap(processed);
        // After the first unit that runs, the signal has the output's width: four channels into a
        // stereo output go 4 to 2, then 2 to 2. If no unit runs, `native` keeps the sound's own
        // width and the loop below fits it to the output.
        width = outChannels;
    }
    for (unsigned f = 0; f < frames; ++f)
        for (int c = 0; c < outChannels; ++c)
        {
            // A unit that kept another width than the output's: its first channels are used, a mono one on both sides.
            const float sample = native[static_cast<size_t>(f) * width + (width == 1 ? 0 : c % width)];
            out[f * outChannels + c] += sample * (outChannels == 1 ? gain : (c == 0 ? leftGain : rightGain));
        }
}

// The channels are ended first because their end callbacks and the mixer reach the sound through
// them; the sound is deleted once nothing refers to it.
void System::ReleaseSound(Sound* sound)
{
    for (const std::unique_ptr<Channel>& channel : m_Channels)
        if (channel->m_InUse && channel->m_Sound == sound)
            EndChannel(*channel);
    m_Sounds.erase(std::remove(m_Sounds.begin(), m_Sounds.end(), sound), m_Sounds.end());
    delete sound;
}

// Releasing a group does not stop what plays in it: its child groups and channels move up to the
// parent, or to the master without one, and its units are detached but stay alive until they are
// released themselves.
void System::ReleaseGroup(ChannelGroup* group)
{
    ChannelGroup* parent = group->m_Parent != nullptr ? group->m_Parent : m_Master;
    for (ChannelGroup* child : group->m_Children)
    {
        child->m_Parent = parent;
        parent->m_Children.push_back(child);
    }
    group->m_Children.clear();
    for (const std::unique_ptr<Channel>& channel : m_Channels)
        if (channel->m_Group == group)
            channel->m_Group = parent;
    // The channels have changed groups, so the lists must be rebuilt before the next mix; the
    // deleted group's own list goes with it.
    ++m_ChannelMembership;
    for (DSP* dsp : group->m_DSPs)
        dsp->m_Group = nullptr;
    group->m_DSPs.clear();
    group->Detach();
    m_Groups.erase(std::remove(m_Groups.begin(), m_Groups.end(), group), m_Groups.end());
    delete group;
}

void System::ReleaseDSP(DSP* dsp)
{
    // A unit that is being played is the channel's sound source, so that channel is ended while
    // the unit still exists.
    if (dsp->m_Channel != nullptr && dsp->m_Channel->m_SourceDSP == dsp)
        EndChannel(*dsp->m_Channel);
    dsp->Remove();
    // Clears the unit from the effect lists of all channels, so that no later mix calls a freed
    // unit.
    for (const std::unique_ptr<Channel>& channel : m_Channels)
        channel->m_DSPs.erase(std::remove(channel->m_DSPs.begin(), channel->m_DSPs.end(), dsp), channel->m_DSPs.end());
    m_DSPUnits.erase(std::remove(m_DSPUnits.begin(), m_DSPUnits.end(), dsp), m_DSPUnits.end());
    FreeDSP(dsp);
}

// The release callback runs while the unit is still whole, so it can free what the create callback
// attached to it. The caller has to take the unit out of every list first.
void System::FreeDSP(DSP* dsp)
{
    if (dsp->m_Description.release != nullptr)
        dsp->m_Description.release(dsp);
    delete dsp;
}
} // namespace audiokit
