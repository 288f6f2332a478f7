// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio kit's vocabulary: result codes, sound mode flags, output kinds, time units, delay kinds and the
// small records passed through its calls. The numeric values are the ones the engine's audio code stores and
// compares (result 10 "no free channel", 54 "not ready", mode bit 0x80 "stream" ...), so they are fixed.
#pragma once

#include <cstdint>

namespace audiokit
{
class Channel;
class ChannelGroup;
class DSP;
class Reverb;
class Sound;
class System;

enum Result : int
{
    kOK = 0,
    kErrChannelAlloc = 10,
    kErrFileBad = 19,
    kErrFileCouldNotSeek = 20,
    kErrFileEOF = 22,
    kErrFileNotFound = 23,
    kErrFormat = 25,
    kErrInitialization = 33,
    kErrInitialized = 34,
    kErrInternal = 35,
    kErrInvalidHandle = 36,
    kErrInvalidParam = 37,
    kErrMemory = 43,
    kErrNotReady = 54,
    kErrOutputInit = 60,
    kErrUnsupported = 80,
};

/// The kit's text for a result; "Unknown error." for codes it has no text for (and above 95). Static storage.
const char* ErrorText(int result);

// Sound mode bits.
using Mode = uint32_t;
inline constexpr Mode kModeDefault = 0x00000000;
inline constexpr Mode kModeLoopOff = 0x00000001;
inline constexpr Mode kModeLoopNormal = 0x00000002;
inline constexpr Mode kMode2D = 0x00000008;
inline constexpr Mode kMode3D = 0x00000010;
inline constexpr Mode kModeHardware = 0x00000020;
inline constexpr Mode kModeSoftware = 0x00000040;
inline constexpr Mode kModeCreateStream = 0x00000080;
inline constexpr Mode kModeCreateSample = 0x00000100;
inline constexpr Mode kModeCreateCompressedSample = 0x00000200;
inline constexpr Mode kModeOpenUser = 0x00000400;
inline constexpr Mode kModeOpenMemory = 0x00000800;
inline constexpr Mode kModeOpenRaw = 0x00001000;
inline constexpr Mode kModeAccurateTime = 0x00004000;
inline constexpr Mode kModeNonBlocking = 0x00010000;

// Sound container types a caller may suggest.
enum SoundType : int
{
    kSoundTypeUnknown = 0,
    kSoundTypeBank = 8,
    kSoundTypeMpeg = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeWav = 20,
};

// Sample formats of raw data.
enum SoundFormat : int
{
    kFormatNone = 0,
    kFormatPCM8 = 1,
    kFormatPCM16 = 2,
    kFormatPCM24 = 3,
    kFormatPCM32 = 4,
    kFormatPCMFloat = 5,
};

// Where the mix goes. The realtime kinds mix as many frames on each update as wall-clock time has passed; the
// non-realtime kinds mix exactly one block per update; the manual kind mixes only when Mix is called.
enum OutputType : int
{
    kOutputAutoDetect = 0,
    kOutputUnknown = 1,
    kOutputNoSound = 2,
    kOutputWavWriter = 3,
    kOutputNoSoundNRT = 4,
    kOutputWavWriterNRT = 5,
    kOutputManual = 6,
};

enum SpeakerMode : int
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    kSpeakerModeStereoFixed = 7,
};

enum TimeUnit : uint32_t
{
    kTimeUnitMS = 1,
    kTimeUnitPCM = 2,
    kTimeUnitPCMBytes = 4,
    kTimeUnitRawBytes = 8,
};

enum DelayType : int
{
    kDelayEndMS = 0,
    kDelayDSPClockStart = 1,
    kDelayDSPClockEnd = 2,
    kDelayDSPClockPause = 3,
    kDelayTypeCount = 4,
};

enum ChannelCallbackType : int
{
    kChannelCallbackEnd = 0,
};

enum OpenState : int
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2,
};

/// Channel index meaning "any free channel" for PlaySound and PlayDSP.
inline constexpr int kChannelFree = -1;

struct Vector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct ReverbChannelProperties
{
    int direct = 0;
    int room = 0;
    uint32_t flags = 0;
    DSP* connectionPoint = nullptr;
};

using ChannelCallback = Result (*)(Channel* channel, ChannelCallbackType type, void* commandData1, void* commandData2);
/// Distance attenuation of a 3D channel (distance in world units); the kit multiplies it into the channel's gain.
using RolloffCallback = float (*)(Channel* channel, float distance);
/// Fills `data` with `length` bytes of PCM in the sound's format; returns kOK or an error that ends the read.
using PCMReadCallback = Result (*)(Sound* sound, void* data, unsigned length);
using PCMSetPositionCallback = Result (*)(Sound* sound, int subsound, unsigned position, TimeUnit unit);

// File hooks: the kit reads every named sound through them when they are installed (else through stdio).
using FileOpenCallback = Result (*)(const char* name, int unicode, unsigned* outFileSize, void** outHandle, void** outUserData);
using FileCloseCallback = Result (*)(void* handle, void* userData);
using FileReadCallback = Result (*)(void* handle, void* buffer, unsigned size, unsigned* outRead, void* userData);
using FileSeekCallback = Result (*)(void* handle, unsigned position, void* userData);

/// Describes how CreateSound opens its data; `size` must be sizeof(CreateSoundInfo). Zero means "not given".
struct CreateSoundInfo
{
    int size = 0;
    unsigned length = 0;      // bytes of the data (memory: required; file: 0 = to the end)
    unsigned fileOffset = 0;  // bytes to skip at the start of the file
    int channelCount = 0;     // raw or user-created data
    int defaultFrequency = 0; // raw or user-created data
    SoundFormat format = kFormatNone;
    unsigned decodeBufferSize = 0;
    SoundType suggestedSoundType = kSoundTypeUnknown;
    PCMReadCallback pcmReadCallback = nullptr;
    PCMSetPositionCallback pcmSetPositionCallback = nullptr;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    void* userData = nullptr;
};

// What a kit allocation holds, as the memory hooks are told.
using MemoryType = uint32_t;
inline constexpr MemoryType kMemoryNormal = 0x0;
inline constexpr MemoryType kMemoryStreamFile = 0x1;
inline constexpr MemoryType kMemoryStreamDecode = 0x2;
inline constexpr MemoryType kMemorySampleData = 0x4;
inline constexpr MemoryType kMemoryDSPBuffer = 0x8;
/// Memory hooks: any thread the kit runs on. The allocation answers null when it cannot serve the size.
using MemoryAllocCallback = void* (*)(unsigned size, MemoryType type, const char* sourceString);
using MemoryReallocCallback = void* (*)(void* pointer, unsigned size, MemoryType type, const char* sourceString);
using MemoryFreeCallback = void (*)(void* pointer, MemoryType type, const char* sourceString);

/// A DSP unit's processing: reads `frames` frames of `inChannels` interleaved floats and writes as many frames
/// of `outChannels`. Runs inside the mix (the thread that calls System::Update or System::Mix).
using DSPProcessCallback = Result (*)(DSP* dsp, const float* in, float* out, unsigned frames, int inChannels, int outChannels);

/// A unit's life-cycle and parameter calls (any may be null: a null call succeeds). Create runs inside
/// System::CreateDSP, where a result other than kOK fails the creation (release is then not called); release
/// runs when the unit is freed (DSP::Release or System::Close). Main thread, except as noted on DSP.
using DSPCallback = Result (*)(DSP* dsp);
using DSPSetPositionCallback = Result (*)(DSP* dsp, unsigned position);
using DSPSetParameterCallback = Result (*)(DSP* dsp, int index, float value);
/// `outValueText` (may be null) takes at most 16 bytes with the terminator.
using DSPGetParameterCallback = Result (*)(DSP* dsp, int index, float* outValue, char* outValueText);

/// One float parameter of a unit: its range, default, name and unit label (both cut to 16 bytes with the
/// terminator) and a description the caller keeps alive as long as the unit.
struct DSPParameterDescription
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    char name[16] = {};
    char label[16] = {};
    const char* description = nullptr;
};

/// What a unit is made from. CreateDSP copies the description; each unit starts with its own copy of `userData`,
/// so units made from one description do not share it. The parameter array must outlive the units.
struct DSPDescription
{
    char name[32] = {};
    DSPProcessCallback process = nullptr;
    void* userData = nullptr;
    DSPCallback create = nullptr;
    DSPCallback release = nullptr;
    DSPCallback reset = nullptr;
    DSPSetPositionCallback setPosition = nullptr;
    DSPSetParameterCallback setParameter = nullptr;
    DSPGetParameterCallback getParameter = nullptr;
    int parameterCount = 0;
    const DSPParameterDescription* parameters = nullptr;
};

/// The units the kit builds itself (System::CreateDSPByType); any other type number is refused.
enum DSPType : int
{
    kDSPTypeUnknown = 0,
    kDSPTypeMixer = 1, // passes its input on: a point in a chain to blend wet against dry or to bypass
};
} // namespace audiokit
