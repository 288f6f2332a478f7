// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio kit's root object: output selection and format, the channel pool, sounds, channel groups, DSP units,
// the listener, and the software mixer that renders the group tree into stereo (or mono) float frames.
// Everything runs on the thread that calls Update (the main thread): realtime outputs mix, on each update, as
// many frames as the output clock has advanced (the machine's clock, or the one installed by SetOutputClock);
// the non-realtime outputs one block per update; the manual output only what Mix asks for. The WAV outputs write
// 16-bit PCM to the file named by SetOutputFileName.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AudioKit/KitTypes.h"

namespace audiokit
{
class DeviceOutput;

/// Creates a system object; the caller releases it with System::Release. Returns kErrMemory on failure.
Result CreateSystem(System** outSystem);

/// Seconds of a clock that never runs backwards.
using OutputClock = double (*)();
/// The clock the realtime outputs of every system mix by; null restores the machine's monotonic clock. An
/// installed clock is followed step for step (a virtual frame clock that advances 0.02 s per frame has 0.02 s x
/// rate frames mixed per update) up to 1 s per update, where the machine's clock is capped at 0.25 s against stalls.
/// Takes effect at the next Init. Main thread, while no system updates.
void SetOutputClock(OutputClock clock);

/// Makes the automatic output (kOutputAutoDetect) of every system initialised from now on the realtime WAV writer
/// on `path`, so that a headless run keeps its mix; paced by the output clock (SetOutputClock), a run on a virtual
/// frame clock writes the same bytes every time. Null or empty restores the plain automatic output. Main thread,
/// while no system initialises.
void SetAutomaticOutputWavPath(const char* path);

/// Process-wide hooks for the kit's sample storage (sounds' decoded samples: kMemorySampleData, user-created
/// streams' samples: kMemoryStreamDecode). Types outside `typeMask` and a call with any hook null use the C heap.
/// Storage keeps the hooks it was allocated with, so hooks may change while sounds live. Main thread.
Result Memory_Initialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free, MemoryType typeMask);
/// The kit's debug output level (flag bits); kept and answered back, as this kit prints nothing. Any thread.
Result Debug_GetLevel(uint32_t* outLevel);
Result Debug_SetLevel(uint32_t level);

/// Calls that tests can make fail. kFailOpenCompletion keeps every non-blocking open in the loading state (its
/// result is not used); the others make the call answer the result instead of doing its work.
enum FailurePoint : int
{
    kFailOutputOpen, // System::Init, before the output is opened
    kFailInit,       // System::Init, after the output was opened (the output is closed again)
    kFailCreateSound,
    kFailPlaySound,
    kFailOpenCompletion,
    kFailGetDSPBufferSize,
    kFailGetDSPClock,
    kFailGetSoftwareFormat,
    kFailPointCount
};
/// Test hook for every system of the process: from now on the call answers `result`; kOK restores it. Main
/// thread, like every call of the kit.
void SetFailure(FailurePoint point, Result result);
/// Restores every call.
void ClearFailures();

/// A driver's 16-byte identifier.
struct DriverGuid
{
    uint8_t bytes[16] = {};
};
/// A driver the outputs offer: its name and identifier.
struct DriverEntry
{
    std::string name;
    DriverGuid guid;
};
/// Test hook for every system of the process: replaces the drivers the outputs offer (at least one; an empty list
/// restores the single default driver "Default" with the all-zero identifier) and counts as a change of the
/// device list, which each system reports at its next Update through its system callback. Main thread.
void SetDrivers(const std::vector<DriverEntry>& drivers);

enum SystemCallbackType : int
{
    kSystemCallbackDeviceListChanged = 0,
};
/// Raised from System::Update, on the thread that calls it.
using SystemCallback = Result (*)(System* system, SystemCallbackType type, void* data1, void* data2);

struct DriverCaps
{
    int outputRate = 48000;
    SpeakerMode speakerMode = kSpeakerModeStereo;
};

class ReverbNetwork;

class System
{
public:
    /// Closes the output when it is open and frees the object and everything it made.
    Result Release();
    /// Before Init only: which output Init opens.
    Result SetOutput(OutputType output);
    Result GetOutput(OutputType* outOutput) const;
    /// The WAV outputs write here; before Init.
    Result SetOutputFileName(const char* path);
    /// Every output offers the process's driver list (SetDrivers; one default driver unless a test set others).
    Result GetNumDrivers(int* outCount) const;
    Result GetDriver(int* outDriver) const;
    /// Selects the driver the output uses; kErrInvalidParam for an index outside the list.
    Result SetDriver(int driver);
    /// The driver's name (cut to `nameLength` bytes with the terminator) and identifier; either may be null.
    Result GetDriverInfo(int driver, char* outName, int nameLength, DriverGuid* outGuid) const;
    Result SetSystemCallback(SystemCallback callback);
    Result GetDriverCaps(int driver, DriverCaps* outCaps) const;
    Result SetSpeakerMode(SpeakerMode mode);
    Result GetSpeakerMode(SpeakerMode* outMode) const;
    /// Block length in frames (16 to 16384) and block count; before Init.
    Result SetDSPBufferSize(unsigned length, int count);
    Result GetDSPBufferSize(unsigned* outLength, int* outCount) const;
    /// Output rate (8000 to 192000 Hz) and the other format values, which are kept and answered back; before Init.
    Result SetSoftwareFormat(int rate, SoundFormat format, int outputChannels, int maxInputChannels, int resampler);
    Result GetSoftwareFormat(int* outRate, SoundFormat* outFormat, int* outOutputChannels, int* outMaxInputChannels,
                             int* outResampler, int* outBits) const;
    /// How many channels are really mixed; the rest of the playing ones go virtual. Before Init.
    Result SetSoftwareChannels(int count);
    Result SetStreamBufferSize(unsigned size, TimeUnit unit);
    Result SetFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek);
    Result Set3DRolloffCallback(RolloffCallback callback);
    Result Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result Set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity, const Vector* forward,
                                   const Vector* up);
    Result GetVersion(unsigned* outVersion) const;
    /// Opens the output with a pool of `maxChannels` channels (1 to 4095). kErrInitialized when already open;
    /// kErrOutputInit when the WAV file cannot be created.
    Result Init(int maxChannels, unsigned flags, void* extraDriverData);
    /// Stops every channel and frees sounds, groups and units; the object can be initialised again.
    Result Close();
    /// Mixes what the output is due, finishes non-blocking opens and runs the end callbacks of channels whose
    /// data ended.
    Result Update();
    /// Renders `frames` frames (interleaved, output channel count wide) into `out` and advances the DSP clock.
    /// The manual output's way to pull the mix; any output may use it.
    Result Mix(float* out, unsigned frames);
    /// Samples mixed since Init.
    Result GetDSPClock(unsigned* outHigh, unsigned* outLow) const;
    Result GetMasterChannelGroup(ChannelGroup** outGroup);
    Result CreateChannelGroup(const char* name, ChannelGroup** outGroup);
    /// Makes a unit from the description; its create call answering other than kOK fails with that result.
    Result CreateDSP(const DSPDescription* description, DSP** outDSP);
    /// Makes one of the kit's own units (DSPType); kErrUnsupported for a type the kit does not build.
    Result CreateDSPByType(int type, DSP** outDSP);
    /// Makes an inactive 3D reverb (KitReverb.h).
    Result CreateReverb(Reverb** outReverb);
    /// The kit's reverb unit, "SFX Reverb": it renders the channels' reverb sends with the 3D reverbs heard at the
    /// listener (README, "Reverb"). Its output joins the output after the master group, bypassing the master
    /// group's units and volume, until ChannelGroup::AddInput moves it into the master group's mix. It belongs to
    /// the system (Release refuses it); SetActive(false) or SetBypass(true) silences it. After Init.
    Result GetReverbUnit(DSP** outUnit);
    /// Opens a file (name = path, read through the description's file hooks when it has them, else the system's),
    /// memory (kModeOpenMemory: name points at info->length bytes), user-created data (kModeOpenUser) or raw data
    /// (kModeOpenRaw with info's format, channels and frequency). WAV (PCM 8/16/24/32, float) and Ogg Vorbis are
    /// decoded; anything else is kErrFormat. With kModeNonBlocking the bytes are read now and decoded by the
    /// next Update.
    Result CreateSound(const char* name, Mode mode, const CreateSoundInfo* info, Sound** outSound);
    /// Starts the sound on a free channel in the master group. kErrChannelAlloc when none is free; kErrNotReady
    /// while the sound is still opening.
    Result PlaySound(int channelIndex, Sound* sound, bool paused, Channel** outChannel);
    /// Starts a channel whose signal is the unit's output over silence.
    Result PlayDSP(int channelIndex, DSP* dsp, bool paused, Channel** outChannel);
    /// Output channel count of the speaker mode (mono 1, everything else 2 in this mixer).
    int GetOutputChannelCount() const;

private:
    friend Result CreateSystem(System** outSystem);
    friend class Sound;
    friend class Channel;
    friend class ChannelGroup;
    friend class DSP;
    friend class Reverb;
    friend class SoundDecoding;

    System();
    ~System();
    void EndChannel(Channel& channel);
    /// Opens a stream whose WAV, raw PCM or Ogg Vorbis frames are read through the description's file hooks as the
    /// channel reaches them, so that it plays while the file arrives. kErrNotReady while the WAV header or the Vorbis
    /// headers have not arrived.
    Result OpenFileStream(const char* name, Mode mode, const CreateSoundInfo& info, Sound** outSound);
    /// True while no one hears the paced output (no WAV file, no device): the outputs then advance the channels
    /// without reading their sounds.
    bool NothingListens() const;
    /// Mixes a block into `out` (zeroed here) and advances the DSP clock. Not `heard`: the sounds are not read (out
    /// gets only what units produce), everything else runs as when heard so that positions, ends and every callback
    /// stay the same.
    void MixBlock(float* out, unsigned frames, bool heard);
    /// `depth` picks the group's buffer from the pool (one per level of the tree, so a mix allocates nothing once
    /// the pool has grown).
    void MixGroup(ChannelGroup& group, float* out, unsigned frames, uint64_t clock, size_t depth);
    /// An active unit that is not bypassed and has a process call.
    static bool RunsProcess(const DSP* dsp);
    /// Whether a unit runs in or below the active `group` (one of its own, a played unit or a channel's).
    bool RunsUnits(const ChannelGroup& group) const;
    /// Advances the channels in and below `group` by `frames` without producing any signal (nothing listens).
    void AdvanceGroup(ChannelGroup& group, unsigned frames, uint64_t clock);
    /// Fills every group's list of the channels it mixes, in channel order, from one pass over the channels.
    void RebuildGroupChannelLists();
    /// Blends the 3D reverbs heard at the listener into the reverb's settings; the reverb runs this block only when
    /// one is heard and its unit is on (otherwise its lines are cleared and no send is taken).
    void PrepareReverb(unsigned frames);
    /// The share of a channel's mixed signal sent to the reverb: its reverb room level times the volumes of its
    /// groups below the master.
    float ReverbSendGain(const Channel& channel) const;
    void MixChannel(Channel& channel, float* out, unsigned frames, uint64_t clock);
    /// Runs a channel's units over its sound rendered at the sound's width (`native`, changed in place) and mixes
    /// their output into `out` at the channel's gains.
    void MixChannelEffects(Channel& channel, std::vector<float>& native, int width, float* out, unsigned frames, float gain,
                           float leftGain, float rightGain);
    void UpdateVirtualVoices();
    void RenderToOutput(unsigned frames);
    void WriteWavHeader(bool final);
    bool ReadNamedData(const char* name, const CreateSoundInfo* info, std::vector<uint8_t>& outBytes, Result* outResult);
    void ReleaseSound(Sound* sound);
    void ReleaseGroup(ChannelGroup* group);
    void ReleaseDSP(DSP* dsp);
    /// Runs the unit's release call and frees it.
    void FreeDSP(DSP* dsp);

    bool m_Initialized = false;
    OutputType m_Output = kOutputAutoDetect;
    std::string m_OutputFileName;
    std::FILE* m_WavFile = nullptr;
    uint64_t m_WavFramesWritten = 0;
    std::unique_ptr<DeviceOutput> m_DeviceOutput; // the automatic output on the system's device
    SpeakerMode m_SpeakerMode = kSpeakerModeStereo;
    unsigned m_BlockLength = 1024;
    int m_BlockCount = 4;
    int m_Rate = 48000;
    SoundFormat m_Format = kFormatPCMFloat;
    int m_OutputChannelsAsked = 0;
    int m_MaxInputChannels = 6;
    int m_Resampler = 1;
    int m_SoftwareChannels = 64;
    uint64_t m_Clock = 0;
    uint64_t m_PlayCounter = 0;
    OutputClock m_OutputClock = nullptr; // the installed clock as of Init; null: the machine's
    double m_LastUpdate = 0.0;           // output clock seconds at the previous update
    double m_DueFrames = 0.0;
    RolloffCallback m_Rolloff = nullptr;
    int m_Driver = 0;
    uint64_t m_SeenDriverListVersion = 0; // the device-list change last reported
    SystemCallback m_SystemCallback = nullptr;
    float m_DopplerScale = 1.0f;
    float m_DistanceFactor = 1.0f;
    float m_RolloffScale = 1.0f;
    Vector m_ListenerPosition;
    Vector m_ListenerVelocity;
    Vector m_ListenerForward{0.0f, 0.0f, 1.0f};
    Vector m_ListenerUp{0.0f, 1.0f, 0.0f};
    FileOpenCallback m_FileOpen = nullptr;
    FileCloseCallback m_FileClose = nullptr;
    FileReadCallback m_FileRead = nullptr;
    FileSeekCallback m_FileSeek = nullptr;
    std::vector<std::unique_ptr<Channel>> m_Channels;
    std::vector<Sound*> m_Sounds;
    std::vector<ChannelGroup*> m_Groups; // created groups (the master is separate)
    std::vector<DSP*> m_DSPUnits;
    std::vector<Reverb*> m_Reverbs;
    ChannelGroup* m_Master = nullptr;
    DSP* m_ReverbUnit = nullptr;                    // "SFX Reverb", made by Init
    std::unique_ptr<ReverbNetwork> m_ReverbNetwork; // its rendering
    ChannelGroup* m_ReverbTarget = nullptr;         // the group whose mix it joins; null: after the master group
    bool m_ReverbLive = false;                      // heard in the block being mixed
    std::vector<float> m_ReverbSend;                // the block's sends
    std::vector<float> m_ChannelScratch;            // one channel's signal, while sends are taken
    std::vector<float> m_Scratch;                   // output-format buffer for the paced outputs
    std::vector<int16_t> m_Samples;                 // the block as 16-bit samples, for the device and the WAV file
    std::vector<uint8_t> m_WavBytes;                // the block as written to the WAV file
    bool m_Heard = true;                            // the block being mixed is heard (MixBlock)
    // Buffers the mix reuses from block to block: a group's submix per depth of the tree (a deque keeps the
    // ones in use in place while it grows), the units' output and dry copy, a played unit's input and output,
    // and a channel's signal at its sound's width with its units' output.
    std::deque<std::vector<float>> m_GroupBuffers;
    std::vector<float> m_UnitOutput;
    std::vector<float> m_UnitDry;
    std::vector<float> m_SourceSilence;
    std::vector<float> m_SourceSignal;
    std::vector<float> m_ChannelNative;
    std::vector<float> m_ChannelUnitOutput;
    struct RankedChannel
    {
        Channel* channel;
        float audibility;
    };
    std::vector<RankedChannel> m_Ranked; // UpdateVirtualVoices' ranking
    // Bumped whenever a channel starts, ends or changes group; the groups' channel lists are rebuilt when it moved.
    uint64_t m_ChannelMembership = 0;
    uint64_t m_GroupListsMembership = ~uint64_t(0);
};
} // namespace audiokit
