// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The host of native audio effect plug-ins: the records plug-ins share with the engine (byte for byte: plug-ins are
// compiled separately), the libraries that offer effect definitions, the list of known definitions, and kit units
// made from a definition whose seven kit calls bridge to the plug-in's callbacks with a per-unit state record.
// The list and the creation run on the main thread; the bridges run on whatever thread the kit calls them from and
// touch only the unit's state, the host record and the plug-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"

namespace audiokit
{
class DSP;
class System;
} // namespace audiokit

struct AudioEffectState;

// Plug-in callbacks: 0 is success.
using AudioEffectCallback = int32_t (*)(AudioEffectState* state);
using AudioEffectProcessCallback = int32_t (*)(AudioEffectState* state, float* in, float* out, uint32_t length,
                                               int32_t inChannels, int32_t outChannels);
using AudioEffectSetPositionCallback = int32_t (*)(AudioEffectState* state, uint32_t position);
using AudioEffectSetFloatParameterCallback = int32_t (*)(AudioEffectState* state, int32_t index, float value);
using AudioEffectGetFloatParameterCallback = int32_t (*)(AudioEffectState* state, int32_t index, float* value, char* valueText);
/// Set by a spatializer: 0 means "use *result" as the distance attenuation.
using AudioEffectDistanceAttenuationCallback = int32_t (*)(AudioEffectState* state, float distance, float attenuation,
                                                           float* result);

// Definition flags.
inline constexpr uint64_t kAudioEffectSideChainTarget = 0x1;
inline constexpr uint64_t kAudioEffectSpatializer = 0x2;
inline constexpr uint64_t kAudioEffectAmbisonicDecoder = 0x4;
inline constexpr uint64_t kAudioEffectAppliesDistanceAttenuation = 0x8;
inline constexpr uint64_t kAudioEffectWantsSharedListenerData = 0x10;

// State flags.
inline constexpr uint32_t kAudioEffectStateIsMuted = 0x4; // the unit's mixer group is muted
inline constexpr uint32_t kAudioEffectStateIsSideChainTarget = 0x8;

inline constexpr uint32_t kAudioEffectHostInterfaceVersion = 0x10402;

/// One parameter as a plug-in defines it (64 bytes).
struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    uint8_t unread[12];
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64);

/// One effect as a plug-in defines it (136 bytes); the host copies it. Any callback may be null (success).
struct AudioEffectDefinition
{
    uint32_t structSize;          // 136 in the engine's own definitions
    uint32_t parameterStructSize; // 64
    uint32_t unread[3];
    uint32_t parameterCount;
    uint64_t flags;
    char name[32]; // matched byte-wise
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    void* notCalled;
};
static_assert(sizeof(AudioEffectDefinition) == 136 && offsetof(AudioEffectDefinition, create) == 64 &&
              offsetof(AudioEffectDefinition, getFloatParameter) == 120);

/// What a spatializer reads and writes for its source (160 bytes).
struct AudioEffectSpatializerData
{
    float listenerMatrix[16]; // world to listener space
    float sourceMatrix[16];   // source to world
    float spatialBlend;
    float reverbZoneMix;
    float spread; // degrees
    float stereoPan;
    AudioEffectDistanceAttenuationCallback distanceAttenuation;
    float minimumDistance;
    float maximumDistance;
};
static_assert(sizeof(AudioEffectSpatializerData) == 160 && offsetof(AudioEffectSpatializerData, distanceAttenuation) == 144);

/// What an ambisonic decoder reads: the spatializer record's first 152 bytes, then the output format.
struct AudioEffectAmbisonicData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    AudioEffectDistanceAttenuationCallback distanceAttenuation;
    int32_t outputChannelCount;
    float volume;
};
static_assert(sizeof(AudioEffectAmbisonicData) == 160 && offsetof(AudioEffectAmbisonicData, outputChannelCount) == 152);

/// A unit's state as its plug-in sees it (80 bytes).
struct AudioEffectState
{
    uint32_t structSize; // 80
    uint32_t sampleRate;
    uint64_t currentDSPClock;
    uint64_t previousDSPClock;
    float* sideChainBuffer;
    void* effectData; // the plug-in may replace it
    uint32_t flags;   // bits 0 and 1 from the host record; kAudioEffectStateIsSideChainTarget
    EffectHostStatus* hostStatus;
    AudioEffectSpatializerData* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostInterfaceVersion;
    AudioEffectAmbisonicData* ambisonicData;
};
static_assert(sizeof(AudioEffectState) == 80 && offsetof(AudioEffectState, hostStatus) == 48 &&
              offsetof(AudioEffectState, ambisonicData) == 72);
static_assert(sizeof(EffectHostStatus) == 24 && offsetof(EffectHostStatus, sampleRate) == 12);

// The libraries that offer effects. No plug-in library is loaded from disk on this platform: an effect library
// linked into the program registers its definitions function here. Main thread.

/// A library's definitions: points *outDefinitions at an array of definition pointers and answers their count.
using AudioPluginDefinitionsFunction = int32_t (*)(AudioEffectDefinition*** outDefinitions);
/// Appends a library (asked in registration order); a function already registered is not added again.
void RegisterAudioPluginLibrary(AudioPluginDefinitionsFunction definitions);
void UnregisterAudioPluginLibrary(AudioPluginDefinitionsFunction definitions);
int GetAudioPluginLibraryCount();
/// Library `index`'s definitions; 0 (and null) for an index outside the list or a library that offers none.
int GetAudioPluginEffectDefinitions(int index, AudioEffectDefinition*** outDefinitions);

/// A definition the host has made a kit description of: the description (whose callbacks are the bridges),
/// copies of the plug-in's definition and parameters, and a reference count (an entry and each unit hold one).
struct AudioEffectDefinitionWrapper;

/// One entry of the definition list.
struct AudioEffectDefinitionEntry
{
    AudioEffectDefinitionWrapper* wrapper = nullptr;
    bool failed = false;      // an entry built with it set is discarded
    bool keep = false;        // used by the refresh
    uint32_t builtInType = 0; // a kit built-in unit type (audiokit::DSPType); 0 in every entry this host builds
};

/// The copied definition of an entry.
const AudioEffectDefinition& GetEntryDefinition(const AudioEffectDefinitionEntry& entry);

/// The audio manager's list of known definitions.
class AudioEffectDefinitionList
{
public:
    AudioEffectDefinitionList() = default;
    AudioEffectDefinitionList(const AudioEffectDefinitionList&) = delete;
    AudioEffectDefinitionList& operator=(const AudioEffectDefinitionList&) = delete;
    ~AudioEffectDefinitionList();

    /// Refreshes the list from the libraries and answers it (empty with `audioAvailable` false): an entry whose
    /// name no library offers any more is removed (its units keep their wrapper); a new name gets an entry; an
    /// existing entry keeps the wrapper it was built with. The first library to offer a name wins.
    const std::vector<AudioEffectDefinitionEntry*>& Refresh(bool audioAvailable);
    /// Refreshes, then appends the entries whose definition flags share a bit with `mask`, in list order.
    void AppendWithFlags(bool audioAvailable, uint64_t mask, std::vector<AudioEffectDefinitionEntry*>& out);
    /// The entry with this definition name among those AppendWithFlags finds for `mask` (any entry for kAnyEffect),
    /// or null.
    AudioEffectDefinitionEntry* Find(bool audioAvailable, uint64_t mask, const char* name);
    static constexpr uint64_t kAnyEffect = 0;

private:
    std::vector<AudioEffectDefinitionEntry*> m_Entries;
};

/// A unit of the entry's effect on `system`: its state holds the effect data, side-chain buffer and ambisonic data
/// given; `outSpatializerData` (may be null) receives the state's spatializer record. A definition with
/// kAudioEffectWantsSharedListenerData and no record of its own points at the shared listener record. Null when the
/// kit or the plug-in's create refused (the kit's result in `outResult` when given). Main thread.
audiokit::DSP* CreatePluginDSP(AudioEffectDefinitionEntry& entry, audiokit::System& system, void* effectData,
                               float* sideChainBuffer, AudioEffectAmbisonicData* ambisonicData,
                               AudioEffectSpatializerData** outSpatializerData, int* outResult = nullptr);
/// Sets or clears kAudioEffectStateIsMuted in the state of a unit made by CreatePluginDSP; false (nothing changed)
/// for a unit without a plug-in state.
bool SetPluginDSPMuted(audiokit::DSP& dsp, bool muted);

/// The record every definition with kAudioEffectWantsSharedListenerData reads: its listener matrix is the active
/// listener's world-to-local matrix, written by the listener each frame.
AudioEffectSpatializerData& GetSharedListenerEffectData();
