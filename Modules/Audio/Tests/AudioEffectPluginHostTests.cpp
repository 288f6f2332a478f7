// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native effect host with fake plug-in libraries linked into the test: the definition list's refresh, units made
// from definitions and the bridges between the kit's calls and the plug-in's callbacks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioEffectPluginHost.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// What the fake plug-ins saw.
struct EffectHostFakeLog
{
    // Counts refused creates too, because the callback adds one before it returns its answer.
    int creates = 0;
    int releases = 0;
    int processesA = 0;
    int processesB = 0;
    // What the create callback returns. Zero accepts the unit; any other value refuses it.
    int32_t createAnswer = 0;
    // The state of the unit created last. It belongs to the host, so tests read it only while that
    // unit exists.
    AudioEffectState* lastState = nullptr;
    float lastParameter = 0.0f;
    int32_t lastParameterIndex = -1;
    // Starts at -1, a value no test puts in the side chain, so an expected 0 or 1 can only come
    // from a process call that had a buffer.
    float sideChainSeen = -1.0f;
};
// Global because the plug-in callbacks are plain functions without a context of the test's own.
EffectHostFakeLog s_EffectHostFake;

int32_t EffectHostFakeCreate(AudioEffectState* state)
{
    ++s_EffectHostFake.creates;
    s_EffectHostFake.lastState = state;
    return s_EffectHostFake.createAnswer;
}

int32_t EffectHostFakeRelease(AudioEffectState*)
{
    ++s_EffectHostFake.releases;
    return 0;
}

// Doubles every interleaved value. It reads the side chain while processing, which lets a test
// tell a buffer cleared before the call from one cleared after it.
int32_t EffectHostFakeProcessA(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    ++s_EffectHostFake.processesA;
    if (state->sideChainBuffer != nullptr)
        s_EffectHostFake.sideChainSeen = state->sideChainBuffer[0];
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(inChannels); ++i)
        out[i] = 2.0f * in[i];
    return 0;
}

// Only counts and leaves the output unwritten. The tests look at whether this callback ran, not at
// what it would play.
int32_t EffectHostFakeProcessB(AudioEffectState*, float*, float*, uint32_t, int32_t, int32_t)
{
    ++s_EffectHostFake.processesB;
    return 0;
}

// A spatializer that puts the input's left side on the left and nothing on the right.
int32_t EffectHostFakeLeftOnly(AudioEffectState*, float* in, float* out, uint32_t length, int32_t inChannels, int32_t)
{
    ++s_EffectHostFake.processesA;
    for (uint32_t i = 0; i < length; ++i)
    {
        // Input and output share one stride here, so this callback fits only units with equal
        // channel counts and at least two channels.
        out[i * inChannels] = in[i * inChannels];
        out[i * inChannels + 1] = 0.0f;
    }
    return 0;
}

// An ambisonic decoder that puts the first of four input channels on the left; its parameter reads 0.7.
int32_t EffectHostFakeDecoder(AudioEffectState*, float* in, float* out, uint32_t length, int32_t inChannels, int32_t outChannels)
{
    ++s_EffectHostFake.processesA;
    for (uint32_t i = 0; i < length; ++i)
    {
        // Input advances by four and output by the output channel count. Any other input layout
        // yields silence, so a decoder fed the wrong number of channels fails the level check.
        out[i * outChannels] = inChannels == 4 ? in[i * 4] : 0.0f;
        out[i * outChannels + 1] = 0.0f;
    }
    return 0;
}

int32_t EffectHostFakeGetParameter(AudioEffectState*, int32_t, float* value, char*)
{
    *value = 0.7f;
    return 0;
}

int32_t EffectHostFakeSetParameter(AudioEffectState*, int32_t index, float value)
{
    s_EffectHostFake.lastParameterIndex = index;
    s_EffectHostFake.lastParameter = value;
    // The value is recorded before it is refused, so a negative one still shows up in the log.
    return value < 0.0f ? 1 : 0;
}

// One parameter shared by every fake definition. The tests read its name, unit, description and
// range back through the kit.
AudioEffectParameterDefinition s_EffectHostGain = {"Gain", "dB", "How loud the output is", -80.0f, 20.0f, 0.0f, {}};

// Fills the parts the host needs. Value initialization leaves the other callbacks null, among them
// reset, position and reading a parameter, and the tests rely on that to see how the host treats a
// missing callback.
AudioEffectDefinition EffectHostDefinition(const char* name, uint64_t flags, AudioEffectProcessCallback process)
{
    AudioEffectDefinition definition{};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name));
    definition.create = &EffectHostFakeCreate;
    definition.release = &EffectHostFakeRelease;
    definition.process = process;
    definition.parameterCount = 1;
    definition.parameters = &s_EffectHostGain;
    definition.setFloatParameter = &EffectHostFakeSetParameter;
    return definition;
}

// Library A offers what its list holds (tests change it); library B always offers an effect named "Doubler".
AudioEffectDefinition s_EffectHostLibraryADefinitions[3];
// A library hands out an array of pointers to definitions. These live in static storage because
// the host still uses them after the library function has returned.
AudioEffectDefinition* s_EffectHostLibraryAPointers[3];
// Tests change this between refreshes to make definitions appear and vanish.
int32_t s_EffectHostLibraryACount = 0;
AudioEffectDefinition s_EffectHostLibraryBDefinition;
AudioEffectDefinition* s_EffectHostLibraryBPointer = &s_EffectHostLibraryBDefinition;

int32_t EffectHostFakeLibraryA(AudioEffectDefinition*** outDefinitions)
{
    // Filled on each call, so the host gets as many valid pointers as the present count says.
    for (int i = 0; i < s_EffectHostLibraryACount; ++i)
        s_EffectHostLibraryAPointers[i] = &s_EffectHostLibraryADefinitions[i];
    *outDefinitions = s_EffectHostLibraryAPointers;
    return s_EffectHostLibraryACount;
}

int32_t EffectHostFakeLibraryB(AudioEffectDefinition*** outDefinitions)
{
    *outDefinitions = &s_EffectHostLibraryBPointer;
    return 1;
}

// Starts each test with library A offering one "Doubler" and library B prepared but not
// registered. Tests edit the static definitions first and then refresh the list, which is when the
// host picks the changes up.
class AudioEffectPluginHostTest : public AudioWorld
{
protected:
    void SetUp() override
    {
        AudioWorld::SetUp();
        s_EffectHostFake = EffectHostFakeLog();
        s_EffectHostLibraryADefinitions[0] = EffectHostDefinition("Doubler", 0, &EffectHostFakeProcessA);
        s_EffectHostLibraryACount = 1;
        s_EffectHostLibraryBDefinition = EffectHostDefinition("Doubler", 0, &EffectHostFakeProcessB);
        // B has a definition of the same name, so it is left for the one test about duplicate
        // names to register.
        RegisterAudioPluginLibrary(&EffectHostFakeLibraryA);
    }
    void TearDown() override
    {
        // Registration is not tied to the world, so both libraries are taken out here; otherwise
        // one test's library would still be offered in the next. B is removed whether or not the
        // test registered it.
        UnregisterAudioPluginLibrary(&EffectHostFakeLibraryA);
        UnregisterAudioPluginLibrary(&EffectHostFakeLibraryB);
        // This record is shared by all units and survives the world. A listener matrix written by
        // one test would otherwise be visible to the next.
        GetSharedListenerEffectData() = AudioEffectSpatializerData{};
        AudioWorld::TearDown();
    }

    // Refreshes on every call, so the result reflects the libraries as they are at that moment.
    // Changing a definition count and calling again is enough to see the effect.
    const std::vector<AudioEffectDefinitionEntry*>& Definitions() { return Manager().GetEffectDefinitions().Refresh(true); }
    audiokit::DSP* Create(AudioEffectDefinitionEntry& entry, AudioEffectSpatializerData** outData = nullptr,
                          int* outResult = nullptr, float* sideChain = nullptr)
    {
        return CreatePluginDSP(entry, Kit(), nullptr, sideChain, nullptr, outData, outResult);
    }
};

// Puts the unit on the master group and mixes one block through it.
void EffectHostMixThrough(audiokit::System& kit, audiokit::DSP* dsp, unsigned frames)
{
    // The assertions in this helper return from the helper only. The calling test goes on, and its
    // own checks then see the missing process call.
    audiokit::ChannelGroup* master = nullptr;
    ASSERT_EQ(kit.GetMasterChannelGroup(&master), audiokit::kOK);
    ASSERT_EQ(master->AddDSP(dsp, nullptr), audiokit::kOK);
    // Two interleaved values per frame, for a stereo mix.
    std::vector<float> mix(frames * 2u);
    ASSERT_EQ(kit.Mix(mix.data(), frames), audiokit::kOK);
}

TEST_F(AudioEffectPluginHostTest, TwoLibrariesDefiningOneNameKeepTheFirst)
{
    // A was registered in SetUp, before B, so A's definition is the one that must survive. The two
    // process counters show whose callback the unit really reached.
    RegisterAudioPluginLibrary(&EffectHostFakeLibraryB);
    ASSERT_EQ(GetAudioPluginLibraryCount(), 2);
    ASSERT_EQ(Definitions().size(), 1u);
    audiokit::DSP* dsp = Create(*Definitions()[0]);
    ASSERT_NE(dsp, nullptr);
    EffectHostMixThrough(Kit(), dsp, 256);
    EXPECT_EQ(s_EffectHostFake.processesA, 1);
    EXPECT_EQ(s_EffectHostFake.processesB, 0);
    dsp->Release();
    EXPECT_EQ(s_EffectHostFake.releases, 1);
}

TEST_F(AudioEffectPluginHostTest, AVanishedDefinitionLeavesTheListWhileItsUnitsKeepTheirWrapper)
{
    // A second definition makes the list shrink from two to none below, so both entries vanish
    // while one still has a unit.
    s_EffectHostLibraryADefinitions[1] = EffectHostDefinition("Other", 0, &EffectHostFakeProcessB);
    s_EffectHostLibraryACount = 2;
    ASSERT_EQ(Definitions().size(), 2u);
    // Made before the definitions vanish. From here on only the unit's own reference keeps the
    // wrapper usable.
    audiokit::DSP* dsp = Create(*Definitions()[0]);
    ASSERT_NE(dsp, nullptr);
    // The static definition itself remains in place; the library merely stops offering it.
    s_EffectHostLibraryACount = 0;
    EXPECT_TRUE(Definitions().empty());
    // The unit still reaches its definition's callbacks and parameters through the wrapper it holds.
    audiokit::DSPParameterDescription parameter;
    ASSERT_EQ(dsp->GetParameterInfo(0, &parameter), audiokit::kOK);
    EXPECT_STREQ(parameter.name, "Gain");
    EXPECT_STREQ(parameter.label, "dB");
    EXPECT_STREQ(parameter.description, "How loud the output is");
    EXPECT_FLOAT_EQ(parameter.minimum, -80.0f);
    EXPECT_FLOAT_EQ(parameter.maximum, 20.0f);
    EXPECT_EQ(dsp->SetParameterFloat(0, 3.5f), audiokit::kOK);
    EXPECT_EQ(s_EffectHostFake.lastParameterIndex, 0);
    EXPECT_FLOAT_EQ(s_EffectHostFake.lastParameter, 3.5f);
    // A plug-in callback answering non-zero reaches the kit's caller as result 80; a missing one is success.
    EXPECT_EQ(dsp->SetParameterFloat(0, -1.0f), audiokit::kErrUnsupported);
    float value = 0.0f;
    // The definition has no callback for reading a parameter, and the call still succeeds. Reset
    // and SetPosition below are missing in the same way.
    EXPECT_EQ(dsp->GetParameterFloat(0, &value, nullptr), audiokit::kOK);
    EXPECT_EQ(dsp->Reset(), audiokit::kOK);
    EXPECT_EQ(dsp->SetPosition(10), audiokit::kOK);
    // The unit still processes through library A's callback although the list is empty.
    EffectHostMixThrough(Kit(), dsp, 128);
    EXPECT_EQ(s_EffectHostFake.processesA, 1);
    dsp->Release();
    EXPECT_EQ(s_EffectHostFake.releases, 1);
    // A definition offered again becomes a new entry.
    s_EffectHostLibraryACount = 1;
    // The list was empty, so this entry is built anew from the library's offer.
    EXPECT_EQ(Definitions().size(), 1u);
}

TEST_F(AudioEffectPluginHostTest, TheStateCarriesTheHostRecordAndEachUnitHasItsOwn)
{
    s_EffectHostLibraryADefinitions[0].flags = kAudioEffectSideChainTarget;
    audiokit::DSP* first = Create(*Definitions()[0]);
    // Kept now because the second create overwrites lastState.
    AudioEffectState* firstState = s_EffectHostFake.lastState;
    audiokit::DSP* second = Create(*Definitions()[0]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(firstState, s_EffectHostFake.lastState);
    const EffectHostStatus& host = GetEffectHostStatus();
    // Exact numbers rather than sizeof: plug-ins are built against this binary layout, so a field
    // added to the state would show up here.
    EXPECT_EQ(firstState->structSize, 80u);
    EXPECT_EQ(firstState->hostInterfaceVersion, 0x10402u);
    EXPECT_EQ(firstState->sampleRate, host.sampleRate);
    EXPECT_EQ(firstState->dspBufferSize, host.blockLength);
    // Compares addresses: each unit points at the one host record instead of carrying a copy,
    // while the states themselves are separate.
    EXPECT_EQ(firstState->hostStatus, &host);
    EXPECT_EQ(firstState->flags & kAudioEffectStateIsSideChainTarget, kAudioEffectStateIsSideChainTarget);
    // The definition asks for neither spatializer data nor the shared listener record, so the
    // pointer stays null.
    EXPECT_EQ(firstState->spatializerData, nullptr);
    first->Release();
    second->Release();
    EXPECT_EQ(s_EffectHostFake.releases, 2);
}

// The host clears the side chain after each process call, so senders can fill it for the next
// block. If the clock has jumped, what is in the buffer is stale and is cleared before the plug-in
// sees it.
TEST_F(AudioEffectPluginHostTest, ASideChainBufferIsClearedBeforeProcessingAfterAClockJumpAndAfterItOtherwise)
{
    s_EffectHostLibraryADefinitions[0].flags = kAudioEffectSideChainTarget;
    // 256 stereo frames, 512 values. Filling them with 1 plays the part of the senders.
    std::vector<float> sideChain(256 * 2, 1.0f);
    audiokit::DSP* dsp = Create(*Definitions()[0], nullptr, nullptr, sideChain.data());
    ASSERT_NE(dsp, nullptr);
    AudioEffectState* state = s_EffectHostFake.lastState;
    struct Case
    {
        int64_t previousFromNow; // the previous process call's clock, relative to the clock before the block
        float seenDuringProcess;
    };
    // One block later (or none) keeps what the senders wrote; a jump of more than a block clears it first.
    const Case cases[] = {{0, 1.0f}, {-10000, 0.0f}};
    // Both rows use the same unit, so the buffer is refilled and the previous clock set again for
    // each.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.previousFromNow);
        std::fill(sideChain.begin(), sideChain.end(), 1.0f);
        // Set relative to the current mix clock, because the first row's block has already moved
        // it on. With -10000 the gap is far more than the 256 frames of one block.
        state->previousDSPClock = GetEffectHostStatus().mixTick + c.previousFromNow;
        EffectHostMixThrough(Kit(), dsp, 256);
        EXPECT_EQ(s_EffectHostFake.sideChainSeen, c.seenDuringProcess);
        EXPECT_EQ(sideChain[0], 0.0f);
        // The last of the 512 values, so the clearing has to cover the full block and not just its
        // start.
        EXPECT_EQ(sideChain[511], 0.0f);
        // The host brings the previous clock up to date itself; the next block's jump is measured
        // from there.
        EXPECT_EQ(state->previousDSPClock, state->currentDSPClock);
        // Takes the unit off the master group, because the helper adds it again for the next row.
        dsp->Remove();
    }
    dsp->Release();
}

TEST_F(AudioEffectPluginHostTest, SharedListenerDataWithoutARecordOfItsOwnAndSpatializerRecordsOfTheirOwn)
{
    s_EffectHostLibraryADefinitions[0] =
        EffectHostDefinition("Listener", kAudioEffectWantsSharedListenerData, &EffectHostFakeProcessA);
    s_EffectHostLibraryADefinitions[1] = EffectHostDefinition("Spatial", kAudioEffectSpatializer, &EffectHostFakeProcessA);
    s_EffectHostLibraryACount = 2;
    Manager().m_SpatializerPlugin = "Spatial";
    // Found by flag and name together, since the list now holds two definitions with different
    // flags.
    AudioEffectDefinitionEntry* listenerEntry =
        Manager().GetEffectDefinitions().Find(true, kAudioEffectWantsSharedListenerData, "Listener");
    ASSERT_NE(listenerEntry, nullptr);
    AudioEffectSpatializerData* data = nullptr;
    audiokit::DSP* listener = Create(*listenerEntry, &data);
    ASSERT_NE(listener, nullptr);
    // The same address, not equal contents: the unit sees each later change of the listener
    // without being told.
    EXPECT_EQ(s_EffectHostFake.lastState->spatializerData, &GetSharedListenerEffectData());
    // The shared record is not handed back as the unit's own, so a caller cannot mistake it for
    // data it may fill in for one source.
    EXPECT_EQ(data, nullptr);
    // The active listener's world-to-local matrix reaches the shared record with each update.
    AddListener(*MakeObject("Ear", Vector3f(2, 0, 0)));
    Step();
    // A listener at x = 2 moves the world by -2 on that axis. It is found at index 12, so the
    // translation sits in the fourth group of four; index 0 is 1 because the listener is not
    // rotated.
    EXPECT_FLOAT_EQ(s_EffectHostFake.lastState->spatializerData->listenerMatrix[12], -2.0f);
    EXPECT_FLOAT_EQ(s_EffectHostFake.lastState->spatializerData->listenerMatrix[0], 1.0f);

    AudioEffectDefinitionEntry* spatializer = Manager().FindSpatializerDefinition();
    ASSERT_NE(spatializer, nullptr);
    EXPECT_EQ(Manager().GetActiveSpatializerName(), "Spatial");
    audiokit::DSP* spatial = Create(*spatializer, &data);
    ASSERT_NE(spatial, nullptr);
    ASSERT_NE(data, nullptr);
    // This unit gets a record of its own, and the pointer handed back is the one the plug-in sees
    // in its state.
    EXPECT_EQ(s_EffectHostFake.lastState->spatializerData, data);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both matrices start as the
    // identity.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(data->listenerMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(data->sourceMatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    // Stays null until a spatializer sets a callback here.
    EXPECT_EQ(data->distanceAttenuation, nullptr);
    listener->Release();
    spatial->Release();
    EXPECT_EQ(s_EffectHostFake.releases, 2);
}

TEST_F(AudioEffectPluginHostTest, LookupsByNameNeedTheExactNameAndTheFlag)
{
    // The only definition has the decoder flag. Its name matches the spatializer setting exactly,
    // so the failed lookup can only be due to the flag.
    s_EffectHostLibraryADefinitions[0] = EffectHostDefinition("Spatial", kAudioEffectAmbisonicDecoder, &EffectHostFakeProcessA);
    Manager().m_SpatializerPlugin = "Spatial";
    // Differs from the definition in one letter's case, which is enough to miss it.
    Manager().m_AmbisonicDecoderPlugin = "spatial";
    EXPECT_EQ(Manager().FindSpatializerDefinition(), nullptr) << "not a spatializer";
    EXPECT_EQ(Manager().GetActiveSpatializerName(), "");
    EXPECT_EQ(Manager().GetActiveAmbisonicDecoderName(kAudioEffectAmbisonicDecoder), "") << "names compare case and all";
    Manager().m_AmbisonicDecoderPlugin = "Spatial";
    EXPECT_EQ(Manager().GetActiveAmbisonicDecoderName(kAudioEffectAmbisonicDecoder), "Spatial");
    Manager().m_AmbisonicDecoderPlugin.clear();
    EXPECT_EQ(Manager().FindAmbisonicDecoderDefinition(kAudioEffectAmbisonicDecoder), nullptr);
    // Library A is still registered at this point, so the empty list comes from the argument
    // alone.
    EXPECT_TRUE(Manager().GetEffectDefinitions().Refresh(false).empty()) << "without audio no definitions";
}

TEST_F(AudioEffectPluginHostTest, ACreateCallbackAnsweringNonZeroMakesNoUnitWithResult80)
{
    s_EffectHostLibraryADefinitions[0].flags = kAudioEffectSpatializer;
    // The plug-in answers 3 and the caller must see 80: the host maps any refusal to one kit
    // result instead of passing the plug-in's number on.
    s_EffectHostFake.createAnswer = 3;
    int result = 0;
    AudioEffectSpatializerData* data = nullptr;
    EXPECT_EQ(Create(*Definitions()[0], &data, &result), nullptr);
    EXPECT_EQ(result, 80);
    // The definition is a spatializer, so success would have filled this pointer. On failure it
    // stays null and nothing is left pointing at a record that is gone.
    EXPECT_EQ(data, nullptr);
    EXPECT_STREQ(audiokit::ErrorText(result),
                 "A command issued was not supported by this object.  Possibly a plugin without certain callbacks specified. ");
    EXPECT_EQ(s_EffectHostFake.creates, 1);
    // A refused create gets no matching release, so a plug-in has to free what it allocated before
    // it returns non-zero.
    EXPECT_EQ(s_EffectHostFake.releases, 0);
}

TEST_F(AudioEffectPluginHostTest, ClosingTheKitReleasesEveryUnitThroughThePlugin)
{
    // The returned units are dropped on purpose. Nobody in the test releases them, so the two
    // releases counted below come from closing the kit.
    ASSERT_NE(Create(*Definitions()[0]), nullptr);
    ASSERT_NE(Create(*Definitions()[0]), nullptr);
    Manager().StopAudioSystem();
    EXPECT_EQ(s_EffectHostFake.releases, 2);
}

// A 3D source 3 m to the right of the listener, linear rolloff from 1 m to 5 m (attenuation 0.5), whose settings
// name the spatializer "Spatial".
class AudioSpatializerTest : public AudioEffectPluginHostTest
{
protected:
    void SetUp() override
    {
        AudioEffectPluginHostTest::SetUp();
        // Replaces the "Doubler" before the list is refreshed, so the spatializer is the only
        // definition on offer.
        s_EffectHostLibraryADefinitions[0] = EffectHostDefinition("Spatial", kAudioEffectSpatializer, &EffectHostFakeLeftOnly);
        Manager().m_SpatializerPlugin = "Spatial";
        AddListener(*MakeObject("Ear", Vector3f::zero));
        m_Source =
            AddSource(*MakeObject("Source", Vector3f(3, 0, 0)), MakeClip("spatial.wav", std::vector<int16_t>(4000, 16384)));
        // A curve with a single key holds its value everywhere, here 1 for fully 3D. SetKeys takes
        // a begin and an end pointer, hence the address one past the key.
        const Keyframe fully3D(0.0f, 1.0f);
        m_Source->m_PanLevelCustomCurve.SetKeys(&fully3D, &fully3D + 1);
        // Linear rolloff at 3 m between 1 m and 5 m gives (5 - 3) / (5 - 1) = 0.5, the attenuation
        // the tests below expect.
        m_Source->m_RolloffMode = AudioSource::kRolloffLinear;
        m_Source->m_MinDistance = 1.0f;
        m_Source->m_MaxDistance = 5.0f;
    }
    // The peaks of each side over `frames` pulled frames.
    std::pair<float, float> PullPeaks(unsigned frames)
    {
        // Samples alternate left and right, so frame i is found at i * 2 and i * 2 + 1. The
        // absolute value makes a negative peak count as well.
        const std::vector<float> mix = Pull(frames);
        float left = 0.0f, right = 0.0f;
        for (unsigned i = 0; i < frames; ++i)
        {
            left = std::max(left, std::fabs(mix[i * 2]));
            right = std::max(right, std::fabs(mix[i * 2 + 1]));
        }
        return {left, right};
    }

    AudioSource* m_Source = nullptr;
};

TEST_F(AudioSpatializerTest, ASpatializedSourcePlaysTwoDimensionalThroughThePluginWithTheAttenuationInItsVolume)
{
    // The unit and its data exist as soon as this returns, before the source plays.
    m_Source->SetSpatialize(true);
    ASSERT_NE(m_Source->GetSpatializerDSP(), nullptr);
    ASSERT_NE(m_Source->GetSpatializerData(), nullptr);
    m_Source->Play(0.0);
    Step();
    Step(); // the first update wrote the record's blend; the second uses it for the audibility
    const std::pair<float, float> peaks = PullPeaks(256);
    EXPECT_GT(s_EffectHostFake.processesA, 0);
    // The channel is not panned by the kit (that would put everything on the right); the plug-in chose the left.
    EXPECT_NEAR(peaks.first, 0.5f * 0.5f, 1e-4f);
    // Exactly zero, because the fake spatializer writes 0 to the right side itself.
    EXPECT_EQ(peaks.second, 0.0f);
    const AudioEffectSpatializerData& data = *m_Source->GetSpatializerData();
    EXPECT_FLOAT_EQ(data.sourceMatrix[12], 3.0f) << "the source's place in its matrix";
    EXPECT_FLOAT_EQ(data.spatialBlend, 1.0f);
    EXPECT_FLOAT_EQ(data.minimumDistance, 1.0f);
    EXPECT_FLOAT_EQ(data.maximumDistance, 5.0f);
    // Source volume 1 times attenuation 0.5. The clip's 0.5 is then scaled by this to the 0.25
    // peak on the left.
    EXPECT_FLOAT_EQ(m_Source->GetCache().volume, 0.5f);

    m_Source->SetSpatialize(false);
    EXPECT_EQ(m_Source->GetSpatializerDSP(), nullptr);
    // Switching off releases the unit at once, without waiting for an update or for the source to
    // stop.
    EXPECT_EQ(s_EffectHostFake.releases, 1);
    Step();
    const std::pair<float, float> plain = PullPeaks(256);
    EXPECT_EQ(plain.first, 0.0f) << "the kit pans the plain 3D source fully right";
    // The same 0.25 as through the plug-in, now on the right: the rolloff applies once either way,
    // and only the panning differs.
    EXPECT_NEAR(plain.second, 0.25f, 1e-4f);
}

TEST_F(AudioSpatializerTest, AnAttenuationTheSpatializerAnswersReplacesTheRolloff)
{
    m_Source->SetSpatialize(true);
    ASSERT_NE(m_Source->GetSpatializerData(), nullptr);
    // Installs the callback from outside, the way a plug-in would set it in its state. The
    // accessor returns a const pointer, hence the cast.
    const_cast<AudioEffectSpatializerData*>(m_Source->GetSpatializerData())->distanceAttenuation =
        [](AudioEffectState*, float distance, float attenuation, float* result) -> int32_t
    {
        *result = distance == 3.0f && attenuation == 0.5f ? 0.25f : 1.0f;
        return 0;
    };
    m_Source->Play(0.0);
    Step();
    // The callback answers 0.25 only when it is given distance 3 and the rolloff's 0.5, and 1
    // otherwise. This one value therefore also shows that the host passed the right inputs.
    EXPECT_FLOAT_EQ(m_Source->GetCache().distanceAttenuation, 0.25f);
}

TEST_F(AudioSpatializerTest, AMissingOrFailingSpatializerWarnsAndTheSourcePlaysWithout)
{
    struct Case
    {
        const char* name;
        // "Elsewhere" is offered by no library, so that row fails in the lookup. The other row
        // finds "Spatial" and fails in its create callback.
        const char* settingsName;
        int32_t createAnswer;
        const char* warning;
    };
    const Case cases[] = {
        {"not offered", "Elsewhere", 0,
         "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project settings, "
         "but the associated plugin was not found or initialized properly."},
        {"create refused", "Spatial", 1,
         "Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure that "
         "the selected spatializer is compatible with the target."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Manager().m_SpatializerPlugin = c.settingsName;
        s_EffectHostFake.createAnswer = c.createAnswer;
        LogCapture log;
        // Creation is tried right here, so the log has to be capturing already. A failure leaves
        // the source without unit and data but otherwise usable.
        m_Source->SetSpatialize(true);
        EXPECT_EQ(m_Source->GetSpatializerDSP(), nullptr);
        EXPECT_EQ(m_Source->GetSpatializerData(), nullptr);
        EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
        // Switched off so that the next row turns it on afresh and tries creation again.
        m_Source->SetSpatialize(false);
    }
}

// A source playing a four-channel ambisonic clip (0.5, 0.25, -0.25, 0.125 in every frame) at volume 0.5.
class AudioAmbisonicTest : public AudioEffectPluginHostTest
{
protected:
    // Writes the clip as a mono file first, then patches the header to four channels and writes it
    // back to the same path. The clip's fields are changed to match.
    void SetUp() override
    {
        AudioEffectPluginHostTest::SetUp();
        std::vector<int16_t> frames;
        // 1000 frames of four values, each frame the same, so any pulled frame can be compared
        // with the levels worked out by hand.
        for (int i = 0; i < 1000; ++i)
            frames.insert(frames.end(), {16384, 8192, -8192, 4096});
        AudioClip* clip = MakeClip("ambisonic.wav", frames);
        // The same bytes as four channels: channel count, byte rate and block align of the format chunk.
        std::vector<uint8_t> wav = MakeMonoWav(kRate, frames);
        // Channel count and block align are 16-bit little-endian fields. Both new values are below
        // 256, so writing the low byte is enough.
        wav[22] = 4;
        // Rate times four channels times two bytes per sample. The block align below is the same
        // product without the rate, 4 * 2 = 8.
        const uint32_t byteRate = kRate * 8;
        std::memcpy(&wav[28], &byteRate, 4);
        wav[32] = 8;
        // Overwrites the file behind the clip's resource. Only header bytes changed, so the length
        // stays the same and the resource still describes the file.
        std::FILE* file = std::fopen(clip->GetResource().m_Source.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(wav.data(), 1, wav.size(), file);
        std::fclose(file);
        clip->m_Channels = 4;
        clip->m_Ambisonic = true;
        m_Source = AddSource(*MakeObject("Source", Vector3f::zero), clip);
        // A volume other than 1, so the tests can tell whether it is applied and whether it is
        // applied only once.
        m_Source->SetVolume(0.5f);
    }
    AudioSource* m_Source = nullptr;
};

TEST_F(AudioAmbisonicTest, WithoutADecoderTheClipPlaysAsPlainMultichannelWithOneWarning)
{
    LogCapture log;
    m_Source->Play(0.0);
    Step();
    const std::vector<float> mix = Pull(1);
    // Channels alternate between the sides: (0.5 - 0.25) on the left, (0.25 + 0.125) on the right.
    EXPECT_FLOAT_EQ(mix[0], 0.25f * 0.5f);
    // Right is (0.25 + 0.125) * 0.5 = 0.1875. The left counterpart is (0.5 - 0.25) * 0.5 = 0.125.
    EXPECT_FLOAT_EQ(mix[1], 0.375f * 0.5f);
    // Compared with the entire captured text, so a second warning or any other message would fail
    // as well.
    EXPECT_EQ(log.Messages(), "Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created "
                              "successfully. Make sure an ambisonic decoder is selected in the audio settings.\n");
}

TEST_F(AudioAmbisonicTest, TheSettingsDecoderDecodesTheChannelAndReadsItsParameters)
{
    // Set up before Play, because the decoder is made together with the channel when playback
    // starts.
    s_EffectHostLibraryADefinitions[0] = EffectHostDefinition("Decoder", kAudioEffectAmbisonicDecoder, &EffectHostFakeDecoder);
    // The shared helper leaves this callback null. It is needed here so that the parameter has a
    // value the decoder can report.
    s_EffectHostLibraryADefinitions[0].getFloatParameter = &EffectHostFakeGetParameter;
    Manager().m_AmbisonicDecoderPlugin = "Decoder";
    LogCapture log;
    m_Source->Play(0.0);
    Step();
    ASSERT_NE(m_Source->GetChannel()->m_AmbisonicDSP, nullptr);
    const std::vector<float> mix = Pull(1);
    // The first input channel is 0.5 and the source volume 0.5, giving 0.25. Without a decoder
    // this side would be 0.125, so the plain multichannel path cannot pass.
    EXPECT_FLOAT_EQ(mix[0], 0.5f * 0.5f) << "the decoder's left: the first input channel";
    EXPECT_EQ(mix[1], 0.0f);
    EXPECT_EQ(log.Text(), "");
    ASSERT_NE(m_Source->GetAmbisonicData(), nullptr);
    // The decoder is told to produce stereo even though its input has four channels.
    EXPECT_EQ(m_Source->GetAmbisonicData()->outputChannelCount, 2);
    EXPECT_FLOAT_EQ(m_Source->GetAmbisonicData()->volume, 0.5f);
    EXPECT_EQ(m_Source->GetAmbisonicParameters(), std::vector<float>{0.7f}) << "an unset value is read from the decoder";
    m_Source->Stop(true);
    EXPECT_EQ(s_EffectHostFake.releases, 1) << "the decoder goes with the channel";
}
} // namespace
