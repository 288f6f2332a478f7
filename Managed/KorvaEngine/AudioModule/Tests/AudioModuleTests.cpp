// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script audio API over stand-in bindings that record what reaches the engine: the classes and entry points
// the engine looks up, the play delay handed on, the extension look-ups of a source's play notification, and the
// sample provider's one release of its native link.
#include "Managed/KorvaEngine/AudioModule/Audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/AudioModule/AudioModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace
{
using KorvaEngine::AudioClip;
using KorvaEngine::AudioSampleProvider;
using KorvaEngine::AudioSettings;
using KorvaEngine::AudioSource;

// Drives the script audio classes through fake internal calls, which append to the file-level
// recorders or answer from the file-level switches. The fixture opens the audio assembly, installs
// the fakes and puts recorders, switches and module statics back to a known start, because all of
// them outlive a single test. A test then makes managed objects straight from the runtime, sets
// the switches, calls the API and compares the recorders with the exact sequence it expects.
std::vector<std::string> s_AudioCalls;
std::vector<uint64_t> s_PlayDelays;
std::vector<uint32_t> s_ReleasedProviders;
// The three switches are the answers the fakes give. A test sets them before the call, since they
// are read at the moment the binding is reached.
bool s_Spatialize = false;
AudioClip* s_Clip = nullptr;
bool s_Ambisonic = false;

// Leaves no entry in s_AudioCalls, so delays and the order of the look-ups are checked apart.
void FakePlay(AudioSource*, uint64_t delay)
{
    s_PlayDelays.push_back(delay);
}
bool FakeSpatialize(AudioSource*)
{
    s_AudioCalls.push_back("spatialize");
    return s_Spatialize;
}
AudioClip* FakeGetClip(AudioSource*)
{
    s_AudioCalls.push_back("clip");
    return s_Clip;
}
bool FakeAmbisonic(AudioClip*)
{
    s_AudioCalls.push_back("ambisonic");
    return s_Ambisonic;
}
// A null name stands for no plug-in. The play test then expects both extension fields to stay null
// although the names were read.
VelmirString* FakeSpatializerName()
{
    s_AudioCalls.push_back("spatializer name");
    return nullptr;
}
VelmirString* FakeDecoderName()
{
    s_AudioCalls.push_back("decoder name");
    return nullptr;
}
// Records the id alone. It has to be the value from before Dispose zeroes the field, otherwise the
// list would show 0 instead of 42.
void FakeSetScriptingPtr(uint32_t id, AudioSampleProvider*)
{
    s_ReleasedProviders.push_back(id);
}

class AudioApiTest : public CoreModuleTests::CoreModuleTest
{
protected:
    void SetUp() override
    {
        KorvaEngine::RegisterAudioModuleAssembly();
        CoreModuleTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the assembly.
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kAudioModuleAssembly), nullptr);
        // The cast to a plain address drops the function type. Parameters and result of each fake
        // must therefore be kept equal to what the binding calls by hand; the compiler cannot
        // report a mismatch.
        const std::pair<const char*, const void*> calls[] = {
            {"KorvaEngine.AudioSource::Play", reinterpret_cast<const void*>(&FakePlay)},
            {"KorvaEngine.AudioSource::get_spatializeInternal", reinterpret_cast<const void*>(&FakeSpatialize)},
            {"KorvaEngine.AudioSource::get_clip", reinterpret_cast<const void*>(&FakeGetClip)},
            {"KorvaEngine.AudioClip::get_ambisonic", reinterpret_cast<const void*>(&FakeAmbisonic)},
            {"KorvaEngine.AudioSettings::GetSpatializerPluginName", reinterpret_cast<const void*>(&FakeSpatializerName)},
            {"KorvaEngine.AudioSettings::GetAmbisonicDecoderPluginName", reinterpret_cast<const void*>(&FakeDecoderName)},
            {"KorvaEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr",
             reinterpret_cast<const void*>(&FakeSetScriptingPtr)},
        };
        for (const auto& [name, function] : calls)
            VelmirAddInternalCall(name, function);
        s_AudioCalls.clear();
        s_PlayDelays.clear();
        s_ReleasedProviders.clear();
        s_Spatialize = false;
        s_Clip = nullptr;
        s_Ambisonic = false;
        // An earlier test may have left this set. The name look-ups would then be skipped and the
        // expected call lists would come out too short.
        AudioSettings::s_BuiltinDefinitionsRegistered = false;
        // UnsetCallbacksAndHandlersAreSkipped relies on this slot being empty.
        AudioSettings::s_OnAudioConfigurationChanged = nullptr;
    }
    const KorvaEngine::AudioModuleClasses& Classes() { return KorvaEngine::GetAudioModuleClasses(); }

    // A managed object of the class that counts as a live engine object (its native address is set).
    template <class T> T* NewLive(VelmirClass* klass)
    {
        // No constructor runs here, and the cast is unchecked: `klass` has to be the runtime class
        // of T.
        T* object = reinterpret_cast<T*>(VelmirObjectNew(klass));
        // Any address other than null will do, because the fakes ignore the object they are given.
        // The fixture member outlives the calls of the test.
        object->m_CachedPtr = &m_FakeNative;
        return object;
    }

    bool HasMethod(VelmirClass* klass, const char* name)
    {
        // The iterator starts at null and carries the position from call to call. Names alone are
        // compared, so overloads are not told apart.
        void* iterator = nullptr;
        while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
            if (std::strcmp(VelmirMethodGetName(method), name) == 0)
                return true;
        return false;
    }

    int m_FakeNative = 0;
};

TEST_F(AudioApiTest, TheAssemblyHoldsTheClassesAndEntryPointsTheEngineLooksUp)
{
    VelmirImage* image = Classes().image;
    // Fatal, because the look-ups below all go through this image.
    ASSERT_NE(image, nullptr);
    for (const char* name : {"AudioClipPlayable", "AudioMixerPlayable", "AudioPlayableOutput"})
        EXPECT_NE(VelmirClassFromName(image, "KorvaEngine.Audio", name), nullptr) << name;
    struct Entry
    {
        const char* nameSpace;
        const char* klass;
        const char* method;
    };
    const Entry entries[] = {
        {"KorvaEngine", "AudioClip", "InvokePCMReaderCallback_Internal"},
        {"KorvaEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal"},
        {"KorvaEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged"},
        {"KorvaEngine", "AudioSettings", "InvokeOnAudioManagerUpdate"},
        {"KorvaEngine", "AudioSettings", "InvokeOnAudioSourcePlay"},
        {"KorvaEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesAvailable"},
        {"KorvaEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesOverflow"},
    };
    for (const Entry& entry : entries)
    {
        VelmirClass* klass = VelmirClassFromName(image, entry.nameSpace, entry.klass);
        ASSERT_NE(klass, nullptr) << entry.klass;
        EXPECT_TRUE(HasMethod(klass, entry.method)) << entry.klass << "::" << entry.method;
    }
    // Compares class pointers, not names: the look-up by name must reach the same class object
    // that the module keeps in its class table.
    EXPECT_EQ(VelmirClassFromName(image, "KorvaEngine", "AudioSource"), Classes().audioSource);
    EXPECT_EQ(VelmirClassGetParent(Classes().audioSource), Classes().audioBehaviour);
}

TEST_F(AudioApiTest, PlayWithoutADelayPassesZeroAndADelayIsHandedOnInSamples)
{
    AudioSource* source = NewLive<AudioSource>(Classes().audioSource);
    source->Play();
    source->Play(44100);
    // Exact equality also proves that each Play reached the binding once and that 44100 was not
    // scaled on the way.
    EXPECT_EQ(s_PlayDelays, (std::vector<uint64_t>{0, 44100}));
}

TEST_F(AudioApiTest, ASourcesPlayNotificationLooksForExtensionsAndFindsNoDefinitions)
{
    struct Case
    {
        const char* name;
        bool spatialize;
        bool withClip;
        bool ambisonic;
        // The bindings expected to be reached, in this order and with nothing in between.
        std::vector<std::string> calls;
    };
    // The order shows where the names are needed. A spatialized source needs them before its clip
    // is asked for; otherwise they wait until the clip answers that it is ambisonic. Without a
    // clip the ambisonic question is not asked at all.
    const Case cases[] = {
        {"plain source without a clip", false, false, false, {"spatialize", "clip"}},
        {"spatialized: the plug-in names are read once",
         true,
         false,
         false,
         {"spatialize", "spatializer name", "decoder name", "clip"}},
        {"ambisonic clip", false, true, true, {"spatialize", "clip", "ambisonic", "spatializer name", "decoder name"}},
        {"plain clip", false, true, false, {"spatialize", "clip", "ambisonic"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_AudioCalls.clear();
        // Reset for each case: the spatialized case sets the flag, and the ambisonic case after it
        // would otherwise miss its two name entries.
        AudioSettings::s_BuiltinDefinitionsRegistered = false;
        s_Spatialize = c.spatialize;
        s_Ambisonic = c.ambisonic;
        s_Clip = c.withClip ? NewLive<AudioClip>(Classes().audioClip) : nullptr;
        AudioSource* source = NewLive<AudioSource>(Classes().audioSource);
        AudioSettings::InvokeOnAudioSourcePlay(source);
        EXPECT_EQ(s_AudioCalls, c.calls);
        EXPECT_EQ(source->spatializerExtension, nullptr);
        EXPECT_EQ(source->ambisonicExtension, nullptr);
    }
    // A source whose engine object is gone is not looked at.
    s_AudioCalls.clear();
    // Made without NewLive, so its native address stays null.
    AudioSource* gone = reinterpret_cast<AudioSource*>(VelmirObjectNew(Classes().audioSource));
    AudioSettings::InvokeOnAudioSourcePlay(gone);
    EXPECT_TRUE(s_AudioCalls.empty());
    // The manager's update reads the names once for the whole run.
    AudioSettings::s_BuiltinDefinitionsRegistered = false;
    AudioSettings::InvokeOnAudioManagerUpdate();
    AudioSettings::InvokeOnAudioManagerUpdate();
    // Two updates leave one pair of entries, since the first sets the flag and the second finds it
    // set. The list was still empty from the check before.
    EXPECT_EQ(s_AudioCalls, (std::vector<std::string>{"spatializer name", "decoder name"}));
}

TEST_F(AudioApiTest, UnsetCallbacksAndHandlersAreSkipped)
{
    AudioClip* clip = NewLive<AudioClip>(Classes().audioClip);
    EXPECT_EQ(clip->m_PCMReaderCallback, nullptr);
    // A null sample array is acceptable here because nothing reads it while no callback is set.
    clip->InvokePCMReaderCallback_Internal(nullptr);
    clip->InvokePCMSetPositionCallback_Internal(7);
    AudioSettings::InvokeOnAudioConfigurationChanged(true);
    // Created without a constructor call, so both handler fields are still null when the two
    // notifications arrive.
    AudioSampleProvider* provider = reinterpret_cast<AudioSampleProvider*>(VelmirObjectNew(Classes().audioSampleProvider));
    provider->InvokeSampleFramesAvailable(5);
    provider->InvokeSampleFramesOverflow(1);
    EXPECT_TRUE(s_AudioCalls.empty());
}

TEST_F(AudioApiTest, DisposingASampleProviderTwiceReleasesItsNativeLinkOnce)
{
    AudioSampleProvider* provider = reinterpret_cast<AudioSampleProvider*>(VelmirObjectNew(Classes().audioSampleProvider));
    // Set by hand in place of the constructor. A value other than 0 marks the provider as linked.
    provider->id = 42;
    provider->Dispose();
    // The first call hands 42 to the binding and zeroes the id; this one finds 0 and leaves the
    // list alone.
    provider->Dispose();
    EXPECT_EQ(s_ReleasedProviders, (std::vector<uint32_t>{42}));
    EXPECT_EQ(provider->id, 0u);
    AudioSampleProvider* unlinked = reinterpret_cast<AudioSampleProvider*>(VelmirObjectNew(Classes().audioSampleProvider));
    // Called directly, so the result does not depend on when the collector runs. The size of 1
    // checked below is the entry left by the first provider.
    AudioSampleProvider::Finalize(unlinked);
    EXPECT_EQ(s_ReleasedProviders.size(), 1u) << "a provider without an id releases nothing";
}
} // namespace
