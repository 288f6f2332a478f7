// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioEffectPluginHost.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"

// Hosts native effect plug-ins as kit DSPs. Registered libraries report their definitions, which
// the definition list copies into reference-counted wrappers, together with a kit description
// whose callbacks are the bridges below. CreatePluginDSP gives each unit its own instance as user
// data; a bridge fetches it from the DSP, calls the plug-in's function with the state inside and
// turns the answer into a kit result. A list entry and each unit hold one reference to the
// wrapper, so a definition dropped from the list lives on until its last unit is released.
struct AudioEffectDefinitionWrapper
{
    // Points into `kitParameters`, so that vector must not change once EffectHostWrap has
    // finished.
    audiokit::DSPDescription description;
    // A copy of the plug-in's definition whose `parameters` pointer is redirected to the vector
    // below.
    AudioEffectDefinition definition{};
    std::vector<AudioEffectParameterDefinition> parameters;
    std::vector<audiokit::DSPParameterDescription> kitParameters;
    std::vector<std::string> descriptionTexts; // private copies of the parameters' description texts
    // Starts at 1 for whoever called EffectHostWrap, which is the list entry.
    std::atomic<int> references{1};
};

namespace
{
// The host's part of a unit: the state the plug-in sees first, then what the host keeps.
struct EffectHostInstance
{
    AudioEffectState state;
    // Counted: CreatePluginDSP retains it, and EffectHostReleaseBridge, or the failure path of the
    // creation, gives it back.
    AudioEffectDefinitionWrapper* wrapper;
    audiokit::DSP* dsp;
};
// Keeps the address of the state handed to the plug-in equal to the address of the whole instance.
static_assert(offsetof(EffectHostInstance, state) == 0);

std::vector<AudioPluginDefinitionsFunction> s_EffectHostLibraries;
// One block for all units that want shared listener data. They hold its address, so it must never
// be deleted along with a unit.
AudioEffectSpatializerData s_EffectHostSharedListener;

void EffectHostRetain(AudioEffectDefinitionWrapper* wrapper)
{
    // Relaxed is enough, because the caller already relies on a reference that keeps the wrapper
    // alive.
    wrapper->references.fetch_add(1, std::memory_order_relaxed);
}

void EffectHostRelease(AudioEffectDefinitionWrapper* wrapper)
{
    // fetch_sub returns the old value, so 1 means this was the last reference. The acquire-release
    // order makes the other threads' use of the wrapper finish before the delete.
    if (wrapper->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete wrapper;
}

void EffectHostSetIdentity(float* matrix)
{
    std::fill(matrix, matrix + 16, 0.0f);
    // Index i * 5 hits 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix.
    for (int i = 0; i < 4; ++i)
        matrix[i * 5] = 1.0f;
}

// Copies at most `size` - 1 bytes of a text that need not be terminated within `available` bytes.
void EffectHostCopyName(char* to, size_t size, const char* from, size_t available)
{
    // A null text counts as empty. With `size` 16 and `available` 32, a text of 20 characters is
    // cut to 15, which leaves room for the terminator.
    const size_t length = from != nullptr ? strnlen(from, std::min(size - 1, available)) : 0;
    if (length > 0)
        std::memcpy(to, from, length);
    // Zeroes the whole rest of the target, which both terminates the text and leaves no old bytes
    // behind it.
    std::memset(to + length, 0, size - length);
}

// The host's records into the state, at create and at each process call.
void EffectHostRefreshState(AudioEffectState& state)
{
    const EffectHostStatus& host = *state.hostStatus;
    // Only the two lowest bits come from the host; the others belong to the unit. State flags 1101
    // and host flags 0010 (binary) give 1110.
    state.flags = (state.flags & ~3u) | (host.flags & 3u);
    state.currentDSPClock = host.mixTick;
    state.sampleRate = host.sampleRate;
    state.dspBufferSize = host.blockLength;
}

// The plug-in's answer as a kit result.
audiokit::Result EffectHostAnswer(int32_t answer)
{
    // The kit sees only success or failure; which nonzero value the plug-in returned is lost here.
    return answer == 0 ? audiokit::kOK : audiokit::kErrUnsupported;
}

// The unit's state, or null (the kit's error is in *outResult).
EffectHostInstance* EffectHostInstanceOf(audiokit::DSP* dsp, audiokit::Result* outResult)
{
    void* userData = nullptr;
    *outResult = dsp->GetUserData(&userData);
    // A unit without user data, such as one whose release has begun, becomes an error, so the
    // bridges need to test only the returned pointer.
    if (*outResult == audiokit::kOK && userData == nullptr)
        *outResult = audiokit::kErrInvalidHandle;
    return *outResult == audiokit::kOK ? static_cast<EffectHostInstance*>(userData) : nullptr;
}

audiokit::Result EffectHostCreateBridge(audiokit::DSP* dsp)
{
    audiokit::Result result;
    EffectHostInstance* instance = EffectHostInstanceOf(dsp, &result);
    if (instance == nullptr)
        return result;
    AudioEffectState& state = instance->state;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    // Reads through `hostStatus`, so CreatePluginDSP has to fill in the state before it asks the
    // kit for the unit.
    EffectHostRefreshState(state);
    if ((definition.flags & kAudioEffectSpatializer) != 0)
    {
        // Made before the plug-in's create function runs, so that function already finds its own
        // data with identity matrices.
        state.spatializerData = new AudioEffectSpatializerData{};
        EffectHostSetIdentity(state.spatializerData->listenerMatrix);
        EffectHostSetIdentity(state.spatializerData->sourceMatrix);
    }
    instance->dsp = dsp;
    // The plug-in's functions are optional; a missing one counts as success, here and in the other
    // bridges.
    const int32_t answer = definition.create != nullptr ? definition.create(&state) : 0;
    // Only the spatializer data is freed here. The instance and its wrapper reference are left to
    // CreatePluginDSP, which sees the failed result.
    if (answer != 0 && (definition.flags & kAudioEffectSpatializer) != 0)
    {
        // The kit does not release a unit whose creation failed: free what this bridge made.
        delete state.spatializerData;
        state.spatializerData = nullptr;
    }
    return EffectHostAnswer(answer);
}

audiokit::Result EffectHostReleaseBridge(audiokit::DSP* dsp)
{
    audiokit::Result result;
    EffectHostInstance* instance = EffectHostInstanceOf(dsp, &result);
    if (instance == nullptr)
        return result;
    // Detached first, so a bridge called on this unit from now on gets an invalid handle instead
    // of an instance about to be deleted.
    dsp->SetUserData(nullptr);
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    const int32_t answer = definition.release != nullptr ? definition.release(&instance->state) : 0;
    // The flag decides and not the pointer: a unit without it may point at the shared listener
    // data, which is not its own.
    if ((definition.flags & kAudioEffectSpatializer) != 0)
        delete instance->state.spatializerData;
    // Must come after the last use of `definition`, which lives in the wrapper and may be deleted
    // with it here.
    EffectHostRelease(instance->wrapper);
    delete instance;
    return EffectHostAnswer(answer);
}

// Runs `call` with the unit's state and definition; the kit's error when the unit has no state.
template <class Call> audiokit::Result EffectHostForward(audiokit::DSP* dsp, Call call)
{
    audiokit::Result result;
    EffectHostInstance* instance = EffectHostInstanceOf(dsp, &result);
    if (instance == nullptr)
        return result;
    return EffectHostAnswer(call(instance->state, instance->wrapper->definition));
}

audiokit::Result EffectHostResetBridge(audiokit::DSP* dsp)
{
    return EffectHostForward(dsp, [](AudioEffectState& state, const AudioEffectDefinition& definition)
                             { return definition.reset != nullptr ? definition.reset(&state) : 0; });
}

audiokit::Result EffectHostReadBridge(audiokit::DSP* dsp, const float* in, float* out, unsigned frames, int inChannels,
                                      int outChannels)
{
    audiokit::Result result;
    EffectHostInstance* instance = EffectHostInstanceOf(dsp, &result);
    if (instance == nullptr)
        return result;
    AudioEffectState& state = instance->state;
    const AudioEffectDefinition& definition = instance->wrapper->definition;
    // Brings in the current clock before it is compared with the one of the previous call.
    EffectHostRefreshState(state);
    // A side-chain target's buffer collects what its senders wrote during the block: a clock that jumped by more
    // than one block means the senders missed blocks, so the stale content is cleared before processing.
    const bool sideChain = state.sideChainBuffer != nullptr && (state.flags & kAudioEffectStateIsSideChainTarget) != 0;
    const size_t sideChainFloats = static_cast<size_t>(frames) * static_cast<size_t>(std::max(inChannels, 0));
    // With 1024 frames and a previous clock of 4096, a clock of 5120 is the next block and keeps
    // the buffer, while 6144 is a gap of 2048 and clears it first.
    const bool clearFirst = sideChain && state.currentDSPClock - state.previousDSPClock > frames;
    if (clearFirst)
        std::fill(state.sideChainBuffer, state.sideChainBuffer + sideChainFloats, 0.0f);
    int32_t answer = 0;
    if (definition.process != nullptr)
        answer = definition.process(&state, const_cast<float*>(in), out, frames, inChannels, outChannels);
    // The block has been consumed, so the senders start the next one from silence. After a clear
    // up front the buffer is not wiped a second time.
    if (sideChain && !clearFirst)
        std::fill(state.sideChainBuffer, state.sideChainBuffer + sideChainFloats, 0.0f);
    // Updated even when the plug-in reports an error, so a failed block is not taken for a gap at
    // the next call.
    state.previousDSPClock = state.currentDSPClock;
    return EffectHostAnswer(answer);
}

audiokit::Result EffectHostSetPositionBridge(audiokit::DSP* dsp, unsigned position)
{
    return EffectHostForward(dsp, [&](AudioEffectState& state, const AudioEffectDefinition& definition)
                             { return definition.setPosition != nullptr ? definition.setPosition(&state, position) : 0; });
}

audiokit::Result EffectHostSetParameterBridge(audiokit::DSP* dsp, int index, float value)
{
    return EffectHostForward(
        dsp, [&](AudioEffectState& state, const AudioEffectDefinition& definition)
        { return definition.setFloatParameter != nullptr ? definition.setFloatParameter(&state, index, value) : 0; });
}

audiokit::Result EffectHostGetParameterBridge(audiokit::DSP* dsp, int index, float* value, char* valueText)
{
    return EffectHostForward(
        dsp, [&](AudioEffectState& state, const AudioEffectDefinition& definition)
        { return definition.getFloatParameter != nullptr ? definition.getFloatParameter(&state, index, value, valueText) : 0; });
}

// A new wrapper of the plug-in's definition (reference count 1), or null for a definition the host cannot copy.
AudioEffectDefinitionWrapper* EffectHostWrap(const AudioEffectDefinition& definition)
{
    // A count without an array cannot be copied; a null array with a count of 0 is fine.
    if (definition.parameterCount > 0 && definition.parameters == nullptr)
        return nullptr;
    AudioEffectDefinitionWrapper* wrapper = new AudioEffectDefinitionWrapper();
    wrapper->definition = definition;
    wrapper->parameters.assign(definition.parameters, definition.parameters + definition.parameterCount);
    wrapper->definition.parameters = wrapper->parameters.data();
    // Needed for the pointers taken below: if the vector grew, its strings would move, and the
    // `c_str()` of a short string can move with it.
    wrapper->descriptionTexts.reserve(definition.parameterCount);
    for (const AudioEffectParameterDefinition& parameter : wrapper->parameters)
    {
        // This vector may grow during the loop, so the reference is used only within one pass and
        // `data()` is taken after the loop.
        audiokit::DSPParameterDescription& kit = wrapper->kitParameters.emplace_back();
        kit.minimum = parameter.minimum;
        kit.maximum = parameter.maximum;
        kit.defaultValue = parameter.defaultValue;
        EffectHostCopyName(kit.name, sizeof(kit.name), parameter.name, sizeof(parameter.name));
        EffectHostCopyName(kit.label, sizeof(kit.label), parameter.unit, sizeof(parameter.unit));
        wrapper->descriptionTexts.emplace_back(parameter.description != nullptr ? parameter.description : "");
        kit.description = wrapper->descriptionTexts.back().c_str();
    }
    audiokit::DSPDescription& description = wrapper->description;
    EffectHostCopyName(description.name, sizeof(description.name), definition.name, sizeof(definition.name));
    description.parameterCount = static_cast<int>(definition.parameterCount);
    description.parameters = wrapper->kitParameters.data();
    description.create = &EffectHostCreateBridge;
    description.release = &EffectHostReleaseBridge;
    description.reset = &EffectHostResetBridge;
    description.process = &EffectHostReadBridge;
    description.setPosition = &EffectHostSetPositionBridge;
    description.setParameter = &EffectHostSetParameterBridge;
    description.getParameter = &EffectHostGetParameterBridge;
    return wrapper;
}

void EffectHostFreeEntry(AudioEffectDefinitionEntry* entry)
{
    // Gives up only the entry's reference; units still running keep the wrapper and its
    // definition.
    if (entry->wrapper != nullptr)
        EffectHostRelease(entry->wrapper);
    delete entry;
}
} // namespace

// Null and functions already registered are ignored, so registering twice still needs only one
// unregister.
void RegisterAudioPluginLibrary(AudioPluginDefinitionsFunction definitions)
{
    if (definitions != nullptr &&
        std::find(s_EffectHostLibraries.begin(), s_EffectHostLibraries.end(), definitions) == s_EffectHostLibraries.end())
        s_EffectHostLibraries.push_back(definitions);
}

// Entries already made from this library stay in a definition list until its next Refresh with
// audio available.
void UnregisterAudioPluginLibrary(AudioPluginDefinitionsFunction definitions)
{
    s_EffectHostLibraries.erase(std::remove(s_EffectHostLibraries.begin(), s_EffectHostLibraries.end(), definitions),
                                s_EffectHostLibraries.end());
}

int GetAudioPluginLibraryCount()
{
    return static_cast<int>(s_EffectHostLibraries.size());
}

int GetAudioPluginEffectDefinitions(int index, AudioEffectDefinition*** outDefinitions)
{
    *outDefinitions = nullptr;
    if (index < 0 || index >= GetAudioPluginLibraryCount())
        return 0;
    // The library is asked anew at each call. A count of 0 or less, or a null array, is reported
    // as no definitions, with the output null.
    const int32_t count = s_EffectHostLibraries[index](outDefinitions);
    if (count <= 0 || *outDefinitions == nullptr)
    {
        *outDefinitions = nullptr;
        return 0;
    }
    return count;
}

const AudioEffectDefinition& GetEntryDefinition(const AudioEffectDefinitionEntry& entry)
{
    // The entry must have a wrapper. Those that Refresh adds do, because it frees an entry whose
    // definition could not be wrapped.
    return entry.wrapper->definition;
}

AudioEffectDefinitionList::~AudioEffectDefinitionList()
{
    for (AudioEffectDefinitionEntry* entry : m_Entries)
        EffectHostFreeEntry(entry);
}

// Marks, then sweeps: entries whose name a library still reports are kept, new names are added and
// the rest are freed. Entry pointers taken from the list are therefore valid only until a Refresh
// drops them. Without audio the list stays as it is and an empty one is returned.
const std::vector<AudioEffectDefinitionEntry*>& AudioEffectDefinitionList::Refresh(bool audioAvailable)
{
    static const std::vector<AudioEffectDefinitionEntry*> kNone;
    if (!audioAvailable)
        return kNone;
    if (m_Entries.capacity() == 0)
        m_Entries.reserve(1024);
    // Built-in entries start as kept, since no library is asked about them.
    for (AudioEffectDefinitionEntry* entry : m_Entries)
        entry->keep = entry->builtInType != 0;
    for (int library = 0; library < GetAudioPluginLibraryCount(); ++library)
    {
        AudioEffectDefinition** definitions = nullptr;
        const int count = GetAudioPluginEffectDefinitions(library, &definitions);
        for (int i = 0; i < count; ++i)
        {
            const AudioEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            const auto found =
                std::find_if(m_Entries.begin(), m_Entries.end(),
                             [&](const AudioEffectDefinitionEntry* entry)
                             {
                                 // Compares the full name array, bytes after the terminator
                                 // included. The first definition of a name wins; a later one only
                                 // marks that entry as kept.
                                 return entry->wrapper != nullptr && std::memcmp(entry->wrapper->definition.name,
                                                                                 definition->name, sizeof(definition->name)) == 0;
                             });
            if (found != m_Entries.end())
            {
                (*found)->keep = true;
                continue;
            }
            AudioEffectDefinitionEntry* entry = new AudioEffectDefinitionEntry();
            entry->wrapper = EffectHostWrap(*definition);
            entry->failed = entry->wrapper == nullptr;
            entry->keep = true;
            if (entry->failed)
                EffectHostFreeEntry(entry);
            else
                m_Entries.push_back(entry);
        }
    }
    for (size_t i = 0; i < m_Entries.size();)
    {
        if (m_Entries[i]->keep)
        {
            ++i;
            continue;
        }
        // The last entry fills the gap and `i` stays, so the moved entry is checked too. Dropping
        // A from A, B, C gives C, B with C next; the list order is not preserved.
        EffectHostFreeEntry(m_Entries[i]);
        m_Entries[i] = m_Entries.back();
        m_Entries.pop_back();
    }
    return m_Entries;
}

void AudioEffectDefinitionList::AppendWithFlags(bool audioAvailable, uint64_t mask, std::vector<AudioEffectDefinitionEntry*>& out)
{
    for (AudioEffectDefinitionEntry* entry : Refresh(audioAvailable))
        if ((GetEntryDefinition(*entry).flags & mask) != 0)
            out.push_back(entry);
}

AudioEffectDefinitionEntry* AudioEffectDefinitionList::Find(bool audioAvailable, uint64_t mask, const char* name)
{
    for (AudioEffectDefinitionEntry* entry : Refresh(audioAvailable))
    {
        const AudioEffectDefinition& definition = GetEntryDefinition(*entry);
        // `kAnyEffect` switches the flag test off. The name comparison stops at the array's size,
        // so a stored name that fills it without a terminator still matches.
        if ((mask == kAnyEffect || (definition.flags & mask) != 0) &&
            std::strncmp(definition.name, name, sizeof(definition.name)) == 0)
            return entry;
    }
    return nullptr;
}

// Only for units made from a wrapper by CreatePluginDSP: the user data is cast to the host's
// instance without a check of its type. False means the unit has no instance.
bool SetPluginDSPMuted(audiokit::DSP& dsp, bool muted)
{
    audiokit::Result result = audiokit::kOK;
    EffectHostInstance* instance = EffectHostInstanceOf(&dsp, &result);
    if (instance == nullptr)
        return false;
    instance->state.flags =
        muted ? instance->state.flags | kAudioEffectStateIsMuted : instance->state.flags & ~kAudioEffectStateIsMuted;
    return true;
}

audiokit::DSP* CreatePluginDSP(AudioEffectDefinitionEntry& entry, audiokit::System& system, void* effectData,
                               float* sideChainBuffer, AudioEffectAmbisonicData* ambisonicData,
                               AudioEffectSpatializerData** outSpatializerData, int* outResult)
{
    if (outResult != nullptr)
        *outResult = audiokit::kOK;
    if (entry.builtInType != 0 || entry.wrapper == nullptr)
    {
        // A built-in kit unit is made by its type, with no state of ours.
        audiokit::DSP* dsp = nullptr;
        const audiokit::Result result = entry.builtInType != 0 ? system.CreateDSPByType(static_cast<int>(entry.builtInType), &dsp)
                                                               : audiokit::kErrUnsupported;
        if (outResult != nullptr)
            *outResult = result;
        return result == audiokit::kOK ? dsp : nullptr;
    }
    // Value-initialised, so the flags, the previous clock and the spatializer pointer start at
    // zero.
    EffectHostInstance* instance = new EffectHostInstance{};
    AudioEffectState& state = instance->state;
    state.structSize = sizeof(AudioEffectState);
    state.effectData = effectData;
    state.sideChainBuffer = sideChainBuffer;
    state.ambisonicData = ambisonicData;
    state.hostStatus = &GetEffectHostStatus();
    state.hostInterfaceVersion = kAudioEffectHostInterfaceVersion;
    const AudioEffectDefinition& definition = entry.wrapper->definition;
    if ((definition.flags & kAudioEffectSideChainTarget) != 0)
        state.flags |= kAudioEffectStateIsSideChainTarget;
    instance->wrapper = entry.wrapper;
    // The unit's own reference, taken before the kit can call any bridge.
    EffectHostRetain(entry.wrapper);

    // The kit copies the description's user data into the unit, so each unit reaches its own state.
    audiokit::DSPDescription description = entry.wrapper->description;
    description.userData = instance;
    audiokit::DSP* dsp = nullptr;
    const audiokit::Result result = system.CreateDSP(&description, &dsp);
    if (result != audiokit::kOK || dsp == nullptr)
    {
        // A success without a DSP is reported as an internal error, so the caller never sees kOK
        // together with null.
        if (outResult != nullptr)
            *outResult = result != audiokit::kOK ? result : audiokit::kErrInternal;
        // No DSP took over the instance, so it is freed here; after a success
        // EffectHostReleaseBridge does this.
        EffectHostRelease(instance->wrapper);
        delete instance;
        return nullptr;
    }
    // Runs after the creation, so a spatializer already has its own data and keeps it.
    // `*outSpatializerData` is written only for such own data; otherwise the caller's value stays.
    if (state.spatializerData == nullptr && (definition.flags & kAudioEffectWantsSharedListenerData) != 0)
        state.spatializerData = &s_EffectHostSharedListener;
    else if (outSpatializerData != nullptr && state.spatializerData != nullptr)
        *outSpatializerData = state.spatializerData;
    return dsp;
}

AudioEffectSpatializerData& GetSharedListenerEffectData()
{
    // A reference to the live block: what is written through it is seen by every unit that was
    // given the shared data.
    return s_EffectHostSharedListener;
}
