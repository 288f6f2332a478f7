// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script code reaching the audio module: korva_audio_scripting_tests starts the scripting runtime with the engine's
// assemblies ("KorvaEngine.CoreModule.dll", "KorvaEngine.AudioModule.dll") and the audio bindings, so that the
// managed AudioSource of an engine source drives it through the real bindings, as the game's sound code does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/AudioModule/Audio.h"
#include "Managed/KorvaEngine/AudioModule/AudioModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindings.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestMain.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
// "AudioTestScripts.dll": Korva.AudioTests.Recorder.OnConfigurationChanged(bool), a handler that records its calls.
constexpr char kAudioTestScripts[] = "AudioTestScripts.dll";
// The managed handlers are static methods without an instance, so what they receive is kept in
// these lists. AudioScriptingTest::SetUp clears both, because the scripting runtime runs on from
// test to test.
std::vector<bool> s_ConfigurationChanges;
std::vector<uint32_t> s_Overflows;

// Korva.AudioTests.Doubler: OnAudioFilterRead doubles every sample and records the block it was given;
// Korva.AudioTests.Deaf has no OnAudioFilterRead.
struct FilterScriptRecord
{
    int calls = 0;
    // The length of the whole array in samples, over all channels: a block of 1024 stereo frames
    // gives 2048.
    uint32_t length = 0;
    int32_t channels = 0;
};
// Kept outside the script object, so that tests can read it without reaching the managed instance,
// even after that instance is destroyed.
FilterScriptRecord s_Doubler;

// Adds no fields to its base, so the object layout is that of any script behaviour.
// sizeof(DoublerScript) is still what the class is registered with, so a field added here would be
// counted.
struct DoublerScript : KorvaEngine::ScriptBehaviour
{
    void OnAudioFilterRead(VelmirArray* data, int32_t channels)
    {
        ++s_Doubler.calls;
        s_Doubler.length = static_cast<uint32_t>(VelmirArrayGetLength(data));
        s_Doubler.channels = channels;
        // The samples are changed in the managed array itself; nothing is returned, so what stands
        // in the array afterwards is the script's output. A gain of exactly 2 also shows how often
        // a block was processed: 0.5 becomes 1.0 after one pass and would be 2.0 after two.
        for (uintptr_t i = 0; i < VelmirArrayGetLength(data); ++i)
            *static_cast<float*>(VelmirArrayAddressAt(data, sizeof(float), i)) *= 2.0f;
    }
};

// Both methods are static and match the signatures registered in LoadAudioTestScripts, so
// delegates to them are created with a null target.
struct ConfigurationRecorder
{
    static void OnConfigurationChanged(bool deviceWasChanged) { s_ConfigurationChanges.push_back(deviceWasChanged); }
    static void OnOverflow(KorvaEngine::AudioSampleProvider*, uint32_t frames) { s_Overflows.push_back(frames); }
};

// Describes the test assembly's classes to the runtime in code, in place of a compiled assembly.
// The core and audio assemblies are opened first, because the classes below use their types: the
// provider class in a parameter and the script behaviour as a parent.
void LoadAudioTestScripts(VelmirImage* image)
{
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kCoreModuleAssembly);
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kAudioModuleAssembly);
    // Recorder has no instance fields, so its size is just the object header.
    VelmirClassBuilder(
        VelmirImageAddClass(image, {.nameSpace = "Korva.AudioTests", .name = "Recorder", .size = kVelmirObjectHeaderSize}))
        .Method<&ConfigurationRecorder::OnConfigurationChanged>("OnConfigurationChanged", VelmirCorlibType(kVelmirCorlibVoid),
                                                                {{VelmirCorlibType(kVelmirCorlibBoolean), "deviceWasChanged"}},
                                                                kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic)
        .Method<&ConfigurationRecorder::OnOverflow>(
            "OnOverflow", VelmirCorlibType(kVelmirCorlibVoid),
            {{VelmirClassGetType(KorvaEngine::GetAudioModuleClasses().audioSampleProvider), "provider"},
             {VelmirCorlibType(kVelmirCorlibUInt32), "frames"}},
            kVelmirMethodAttributePublic | kVelmirMethodAttributeStatic);
    VelmirClass* behaviour = KorvaEngine::GetCoreModuleClasses().scriptBehaviour;
    // The type float[] with one dimension, as the filter method takes its block.
    const VelmirType* floats = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibSingle), 1));
    // The parent makes it a script behaviour that can be added to a GameObject, and the method
    // name is the message that makes it an audio filter.
    VelmirClassBuilder(
        VelmirImageAddClass(
            image, {.nameSpace = "Korva.AudioTests", .name = "Doubler", .parent = behaviour, .size = sizeof(DoublerScript)}))
        .Method<&DoublerScript::OnAudioFilterRead>("OnAudioFilterRead", VelmirCorlibType(kVelmirCorlibVoid),
                                                   {{floats, "data"}, {VelmirCorlibType(kVelmirCorlibInt32), "channels"}});
    // Has the same parent as Doubler but no methods, so the filter message is the difference that
    // matters between the two.
    VelmirImageAddClass(
        image,
        {.nameSpace = "Korva.AudioTests", .name = "Deaf", .parent = behaviour, .size = sizeof(KorvaEngine::ScriptBehaviour)});
}

// Returns the first method of that name without looking at its parameters, so it suits only
// classes without overloads, and null if there is none. The iterator must start as null; each call
// advances it.
const VelmirMethod* FindMethod(VelmirClass* klass, const char* name)
{
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        if (std::string(VelmirMethodGetName(method)) == name)
            return method;
    return nullptr;
}

class AudioScriptingEnvironment : public testing::Environment
{
public:
    // The order matters: the assemblies and the native bindings are registered before the root
    // domain starts, so that they are in place once script code can run. This happens once for the
    // whole test program, not per test.
    void SetUp() override
    {
        StartAudioTestWorld(&RegisterScriptingClasses);
        KorvaEngine::RegisterAudioModuleAssembly();
        VelmirRegisterAssembly(kAudioTestScripts, &LoadAudioTestScripts);
        RegisterAudioBindings();
        const char* const arguments[] = {""};
        ASSERT_TRUE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
    }
    // Takes down in the reverse order: the scripting runtime ends while the audio test world still
    // exists.
    void TearDown() override
    {
        ShutdownScriptingRuntime();
        StopAudioTestWorld();
    }
};

// An audio world whose scripting manager loads the engine's assemblies.
class AudioScriptingTest : public AudioWorld
{
protected:
    // Builds a script manager by hand for each test. Since the runtime itself is shared, the
    // managed statics that tests look at must be put back here as well.
    void SetUp() override
    {
        AudioWorld::SetUp();
        m_Scripts = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
            TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        // Runs parallel to `names`: entry i of one belongs to entry i of the other, so both are
        // filled in the same loop.
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* name :
             {KorvaEngine::kEngineFacadeAssembly, KorvaEngine::kCoreModuleAssembly, KorvaEngine::kAudioModuleAssembly})
        {
            names.push_back(core::string(name));
            types.push_back(2);
        }
        m_Scripts->SetAssemblyList(names, types);
        // Placed in the manager table before AwakeAfterLoad, so that code reached from the load
        // can already find it there.
        SetManagerInTable(kManagerScriptAssembly, m_Scripts);
        // Cleared so that a test can tell from it whether managed code ran: a value left true by
        // an earlier test would satisfy the checks at once.
        KorvaEngine::AudioSettings::s_BuiltinDefinitionsRegistered = false;
        KorvaEngine::AudioSettings::s_OnAudioConfigurationChanged = nullptr;
        s_ConfigurationChanges.clear();
        s_Overflows.clear();
        // The engine's assemblies here lack classes that other subsystems bring; their lookups log.
        LogCapture log;
        m_Scripts->AwakeAfterLoad(0);
    }
    // The handler goes first, so that nothing during the teardown calls into a test's delegate.
    // The world is then torn down with the script manager still in place, and the table entry is
    // cleared before the manager is deleted, so it never points to a deleted object.
    void TearDown() override
    {
        KorvaEngine::AudioSettings::s_OnAudioConfigurationChanged = nullptr;
        AudioWorld::TearDown();
        SetManagerInTable(kManagerScriptAssembly, nullptr);
        DeleteObjectInstance(m_Scripts);
    }
    // The cast is unchecked: T must be the managed class that belongs to the object's native type.
    // The wrapper is created on first use and found again later, so two calls for one object give
    // the same pointer.
    template <class T> T* Wrap(Object* object) { return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object)); }

    ScriptAssemblyManager* m_Scripts = nullptr;
};

// 16384 is half of the 16-bit full scale of 32768, so the clip is a steady 0.5 and any gain can be
// read off a single output sample.
const std::vector<int16_t> kScriptedTone(4000, 16384);

TEST_F(AudioScriptingTest, AManagedSourceSetsItsVolumeAndPlaysThroughTheBindings)
{
    GameObject* object = MakeObject("Music", Vector3f::zero);
    AudioSource* source = AddSource(*object, MakeClip("scripted.wav", kScriptedTone));
    AddListener(*MakeObject("Listener", Vector3f::zero));
    KorvaEngine::AudioSource* script = Wrap<KorvaEngine::AudioSource>(source);
    ASSERT_NE(script, nullptr);
    // Checks the class before the pointer is used, as Wrap casts without looking.
    ASSERT_EQ(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(script)), KorvaEngine::GetAudioModuleClasses().audioSource);
    script->set_volume(1.5f);
    EXPECT_EQ(script->get_volume(), 1.0f) << "clamped by the engine";
    script->set_volume(0.5f);
    // Compares identity: the managed property must hand out the clip's one wrapper, not a second
    // object for the same clip.
    EXPECT_EQ(script->get_clip(), Wrap<KorvaEngine::AudioClip>(source->GetAudioClip()));
    // Started just before Play, so only what playing logs is seen, and it must be nothing.
    LogCapture log;
    script->Play();
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    Step();
    EXPECT_TRUE(script->get_isPlaying());
    // Interleaved stereo: indices 10 and 11 are the left and right samples of frame 5, each 0.5
    // from the clip times the volume of 0.5.
    const std::vector<float> mix = Pull(64);
    EXPECT_NEAR(mix[10], 0.25f, 1e-3f) << "half the clip's 0.5 on the left";
    EXPECT_NEAR(mix[11], 0.25f, 1e-3f) << "and on the right";
    script->Stop();
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioScriptingTest, ADestroyedSourceRaisesANullReference)
{
    GameObject* object = MakeObject("Gone", Vector3f::zero);
    AudioSource* source = AddSource(*object, nullptr);
    KorvaEngine::AudioSource* script = Wrap<KorvaEngine::AudioSource>(source);
    // Destroys only the native side. The managed wrapper is still there, and its next call must
    // notice that the source behind it is gone.
    DestroyObjectWithRules(object, true);
    bool raised = false;
    // A managed exception reaches native code as a C++ exception that carries the managed object.
    // The class name is compared, so neither a missing exception nor one of another class sets
    // `raised`.
    try
    {
        script->set_volume(0.5f);
    }
    catch (const VelmirRaisedException& exception)
    {
        VelmirClass* klass = VelmirObjectGetClass(exception.GetException());
        raised = std::string(VelmirClassGetName(klass)) == "NullReferenceException";
    }
    EXPECT_TRUE(raised);
}
TEST_F(AudioScriptingTest, EachManagerUpdateNotifiesTheScriptsWhichReadThePlugInNamesOnce)
{
    // The world has no source or listener here, so the flag that SetUp cleared can only have been
    // set by the update itself.
    Step();
    EXPECT_TRUE(KorvaEngine::AudioSettings::s_BuiltinDefinitionsRegistered) << "the managed update ran";
}

TEST_F(AudioScriptingTest, PlayingASpatializedSourceNotifiesTheScriptsAndAPlainOneFindsNothingToPrepare)
{
    AudioSource* plain = AddSource(*MakeObject("Plain", Vector3f::zero), MakeClip("plain.wav", kScriptedTone));
    // The plain source must come first, because the flag is not reset within the test. There is
    // also no Step in between: a manager update sets the same flag, which would hide what Play
    // did.
    plain->Play(0.0);
    EXPECT_FALSE(KorvaEngine::AudioSettings::s_BuiltinDefinitionsRegistered) << "no spatializer to look for";
    AudioSource* spatialized = AddSource(*MakeObject("Spatial", Vector3f::zero), MakeClip("spatial.wav", kScriptedTone));
    spatialized->SetSpatialize(true);
    spatialized->Play(0.0);
    EXPECT_TRUE(KorvaEngine::AudioSettings::s_BuiltinDefinitionsRegistered) << "the play notification looked for one";
}

TEST_F(AudioScriptingTest, AConfigurationChangeCallsTheScriptsHandlerWithTheDeviceFlag)
{
    VelmirAssembly* assembly = VelmirDomainAssemblyOpen(VelmirDomainGet(), kAudioTestScripts);
    ASSERT_NE(assembly, nullptr);
    VelmirClass* recorder = VelmirClassFromName(VelmirAssemblyGetImage(assembly), "Korva.AudioTests", "Recorder");
    ASSERT_NE(recorder, nullptr);
    // The target is null because the handler is a static method.
    KorvaEngine::AudioSettings::s_OnAudioConfigurationChanged =
        VelmirDelegateCreate(KorvaEngine::GetAudioModuleClasses().audioConfigurationChangeHandler, nullptr,
                             FindMethod(recorder, "OnConfigurationChanged"));
    // The restart is asked for by code and not caused by a device, so the handler must run exactly
    // once, with false.
    Manager().RestartAudioSystem();
    EXPECT_EQ(s_ConfigurationChanges, std::vector<bool>{false});
}
TEST_F(AudioScriptingTest, AnOverflowCallsTheLinkedManagedProviderUntilItIsDisposed)
{
    // One channel at 100 Hz gives a ring of 100 frames, so pushing 103 drops exactly 3.
    const uint32_t id = CreateAudioSampleProvider(1, 100);
    AudioSampleProvider* provider = nullptr;
    ASSERT_TRUE(AcquireAudioSampleProvider(id, provider));
    VelmirAssembly* assembly = VelmirDomainAssemblyOpen(VelmirDomainGet(), kAudioTestScripts);
    ASSERT_NE(assembly, nullptr);
    VelmirClass* recorder = VelmirClassFromName(VelmirAssemblyGetImage(assembly), "Korva.AudioTests", "Recorder");
    const KorvaEngine::AudioModuleClasses& classes = KorvaEngine::GetAudioModuleClasses();
    auto* script = reinterpret_cast<KorvaEngine::AudioSampleProvider*>(VelmirObjectNew(classes.audioSampleProvider));
    // The object's fields are filled by hand. The id ties it to the native provider, and the
    // delegate is what an overflow ends up calling.
    script->id = id;
    script->sampleFramesOverflow = VelmirDelegateCreate(classes.sampleFramesHandler, nullptr, FindMethod(recorder, "OnOverflow"));
    // The binding is looked up by its full managed name, as the runtime does for script code. The
    // cast must match the native function's real signature, since nothing checks it.
    auto link = reinterpret_cast<void (*)(uint32_t, ScriptingObjectPtr)>(
        VelmirLookupInternalCall("KorvaEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr"));
    ASSERT_NE(link, nullptr);
    // Linked only after the delegate is set, so the managed provider is complete when the native
    // one can first reach it.
    link(id, reinterpret_cast<ScriptingObjectPtr>(script));
    const std::vector<float> samples(103, 0.5f);
    LogCapture log;
    EXPECT_EQ(provider->PushSampleFrames(samples.data(), 103), 100u);
    EXPECT_EQ(s_Overflows, std::vector<uint32_t>{3});
    EXPECT_TRUE(log.Contains("AudioSampleProvider buffer overflow. 3 sample frames discarded."));
    // Disposing sets the managed id to 0 and breaks the link, while the native provider lives on
    // through the reference held here.
    script->Dispose();
    EXPECT_EQ(script->id, 0u);
    // Nothing was read, so the ring is still full and both frames overflow. That the list stays at
    // one entry shows that the managed handler was not called.
    provider->PushSampleFrames(samples.data(), 2);
    EXPECT_EQ(s_Overflows.size(), 1u) << "the disposed provider is no longer linked";
    provider->Release();
    // Uses the local copy of the id, as script->id is 0 by now.
    RemoveAudioSampleProvider(id);
}

// Script filters made by real script behaviours through the audio module.
class AudioScriptFilterTest : public AudioScriptingTest
{
protected:
    // The module is installed after the base world is up, and the previous one is remembered so
    // that TearDown can put it back.
    void SetUp() override
    {
        AudioScriptingTest::SetUp();
        s_Doubler = FilterScriptRecord();
        m_PreviousModule = GetAudioModule();
        SetAudioModule(&m_Module);
    }
    // The world is torn down first, while m_Module is still installed, because destroying its
    // scripts and filters may need the module. The previous module must be back before the fixture
    // ends, since m_Module is destroyed with it.
    void TearDown() override
    {
        AudioScriptingTest::TearDown();
        SetAudioModule(m_PreviousModule);
    }
    // Each script has the same native component type; the managed class passed along decides which
    // script it becomes. A refusal comes back as null with its reason in `error`, which the check
    // prints.
    ScriptBehaviour* AddScript(GameObject& object, const char* className)
    {
        VelmirAssembly* assembly = VelmirDomainAssemblyOpen(VelmirDomainGet(), kAudioTestScripts);
        VelmirClass* klass = VelmirClassFromName(VelmirAssemblyGetImage(assembly), "Korva.AudioTests", className);
        EXPECT_NE(klass, nullptr);
        core::string error(kMemTempAlloc);
        Component* component = AddComponent(object, TypeOf<ScriptBehaviour>(), klass, nullptr, &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return static_cast<ScriptBehaviour*>(component);
    }

    /// A source of the steady 0.5 with a script of the class on its object, played through one frame step unless
    /// `disable` turns the script off first.
    ScriptBehaviour* PlayWithScript(const char* className, bool disable = false)
    {
        GameObject* object = MakeObject("Filtered", Vector3f::zero);
        AudioSource* source = AddSource(*object, MakeClip("filtered.wav", kScriptedTone));
        ScriptBehaviour* script = AddScript(*object, className);
        // After the script is added but before Play, so that the filter is set up for a behaviour
        // that is already disabled.
        if (disable)
            script->SetEnabled(false);
        source->Play(0.0);
        Step();
        return script;
    }

    AudioModule m_Module;
    IAudio* m_PreviousModule = nullptr;
};

TEST_F(AudioScriptFilterTest, AScriptDoublingTheBlockDoublesTheMix)
{
    ScriptBehaviour* script = PlayWithScript("Doubler");
    ASSERT_NE(script->GetAudioFilterDSP(), nullptr) << "playing the source inserted the script's filter";
    // Pull takes frames: 1024 of them in stereo are the 2048 samples the script sees as one block.
    // The first and last samples are both checked, so the whole block was processed.
    const std::vector<float> mix = Pull(1024);
    EXPECT_EQ(s_Doubler.length, 2048u);
    EXPECT_EQ(s_Doubler.channels, 2);
    EXPECT_FLOAT_EQ(mix[0], 1.0f) << "the clip's 0.5, doubled";
    EXPECT_FLOAT_EQ(mix[2047], 1.0f);
}

TEST_F(AudioScriptFilterTest, ADisabledBehavioursFilterIsBypassedAndItsScriptNotCalled)
{
    ScriptBehaviour* script = PlayWithScript("Doubler", true);
    // Starts as false, so the check below passes only if the call really wrote true.
    bool bypass = false;
    ASSERT_NE(script->GetAudioFilterDSP(), nullptr);
    EXPECT_EQ(script->GetAudioFilterDSP()->GetBypass(&bypass), audiokit::kOK);
    EXPECT_TRUE(bypass);
    // A bypassed filter stays in the chain and lets the clip's 0.5 through unchanged.
    EXPECT_FLOAT_EQ(Pull(256)[0], 0.5f);
    EXPECT_EQ(s_Doubler.calls, 0);
}

TEST_F(AudioScriptFilterTest, AScriptWithoutTheFilterMessageHasNoFilter)
{
    ScriptBehaviour* script = PlayWithScript("Deaf");
    // Without the message there is neither a filter object nor a DSP, in contrast to a disabled
    // script, which has both but is bypassed.
    EXPECT_EQ(script->GetAudioCustomFilter(), nullptr);
    EXPECT_EQ(script->GetAudioFilterDSP(), nullptr);
    EXPECT_FLOAT_EQ(Pull(16)[0], 0.5f);
}

TEST_F(AudioScriptFilterTest, ASourceWithoutClipPlaysItsFilterUntilTheBehaviourIsDestroyed)
{
    GameObject* object = MakeObject("Generator", Vector3f::zero);
    AudioSource* source = AddSource(*object, nullptr);
    Step(); // play-on-awake without a filter: nothing to play
    ScriptBehaviour* script = AddScript(*object, "Doubler");
    // With no clip to play, the source plays the script's filter as its sound. The checks below
    // follow the link both ways: the source knows the filter and the filter knows its source.
    source->Play(0.0);
    Step();
    ASSERT_NE(script->GetAudioCustomFilter(), nullptr);
    EXPECT_EQ(source->GetPlayingCustomFilter(), script->GetAudioCustomFilter());
    EXPECT_EQ(script->GetAudioCustomFilter()->GetPlayingSource(), source);
    ASSERT_TRUE(source->IsPlaying());
    const audiokit::Channel* channel = source->GetChannel()->GetKitChannel();
    ASSERT_NE(channel, nullptr);
    audiokit::Mode mode = 0;
    EXPECT_EQ(channel->GetMode(&mode), audiokit::kOK);
    EXPECT_EQ(mode, 0x52u);
    float frequency = 0.0f;
    EXPECT_EQ(channel->GetFrequency(&frequency), audiokit::kOK);
    // No clip sets a rate here, so the channel runs at the output's own rate.
    EXPECT_FLOAT_EQ(frequency, static_cast<float>(Manager().GetOutputSampleRate()));
    Pull(64);
    EXPECT_GT(s_Doubler.calls, 0) << "the played filter runs its script";
    // Destroys the script alone, not its object. The source must stop and forget the filter, or it
    // would keep a pointer to something that no longer exists.
    DestroyObjectWithRules(script, true);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->GetPlayingCustomFilter(), nullptr);
}

TEST_F(AudioScriptFilterTest, AFilterScriptAddedToAPlayingSourceJoinsItsChainAtOnce)
{
    GameObject* object = MakeObject("Late", Vector3f::zero);
    AudioSource* source = AddSource(*object, MakeClip("late.wav", kScriptedTone));
    source->Play(0.0);
    Step();
    // The value before the script is added. With it, the later 1.0 can only come from the added
    // filter.
    ASSERT_FLOAT_EQ(Pull(16)[0], 0.5f);
    ScriptBehaviour* script = AddScript(*object, "Doubler");
    ASSERT_NE(script->GetAudioFilterDSP(), nullptr) << "made by the source when the script was added";
    // There is no Play or Step since the script was added, so the filter must have joined the
    // running channel from within the add.
    EXPECT_FLOAT_EQ(Pull(256)[0], 1.0f) << "the clip's 0.5, doubled without playing again";
}

TEST_F(AudioScriptFilterTest, AFilterScriptAddedToTheListenerProcessesWhatTheListenerHears)
{
    GameObject* ears = MakeObject("Ears", Vector3f::zero);
    AddListener(*ears);
    GameObject* object = MakeObject("Tone", Vector3f::zero);
    AudioSource* source = AddSource(*object, MakeClip("tone.wav", kScriptedTone));
    source->Play(0.0);
    Step();
    ASSERT_FLOAT_EQ(Pull(16)[0], 0.5f);
    // The script sits on the listener's object and the source's object has none, so the doubling
    // can only happen on the listener's side of the mix.
    AddScript(*ears, "Doubler");
    EXPECT_FLOAT_EQ(Pull(256)[0], 1.0f);
}

TEST_F(AudioScriptFilterTest, AListenerLeavesAFilterItsSourcePlaysWithAWarning)
{
    GameObject* object = MakeObject("Both", Vector3f::zero);
    AudioSource* source = AddSource(*object, nullptr);
    AddScript(*object, "Doubler");
    // Must come before the listener is added: by then the filter is already in use by the source,
    // which is the case under test.
    source->Play(0.0);
    // Opened after Play, so the warning it finds comes from adding the listener.
    LogCapture log;
    AudioListener* listener = AddListener(*object);
    EXPECT_TRUE(log.Contains("GameObject has both an AudioSource and an AudioListener attached.")) << log.Text();
    // The filter stays with the source that plays it; the listener has not taken it into its own
    // chain.
    EXPECT_EQ(source->GetPlayingCustomFilter()->GetListener(), nullptr);
    EXPECT_NE(listener, nullptr);
}
} // namespace

// The scripting runtime's collector starts through korva_velmir_test_startup; the audio world joins here.
void TestStartupBeforeTests()
{
    // GoogleTest takes ownership of the environment and deletes it, so it is allocated with new
    // and never freed here. It has to be added before the tests run for its SetUp to come ahead of
    // the first one.
    testing::AddGlobalTestEnvironment(new AudioScriptingEnvironment);
}
