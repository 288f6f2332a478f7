// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script code reaching the audio module: korva_audio_scripting_tests starts the scripting runtime with the engine's
// assemblies ("KorvaEngine.CoreModule.dll", "KorvaEngine.AudioModule.dll") and the audio bindings, so that the
// managed AudioSource of an engine source drives it through the real bindings, as the game's sound code does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Managed/KorvaEngine/AudioModule/Audio.h"
#include "Managed/KorvaEngine/AudioModule/AudioModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindings.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptingRootDomain.h"
#include "Runtime/Scripting/ScriptingClassRegistration.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
class AudioScriptingEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        StartAudioTestWorld(&RegisterScriptingClasses);
        KorvaEngine::RegisterAudioModuleAssembly();
        RegisterAudioBindings();
        const char* const arguments[] = {""};
        ASSERT_TRUE(StartScriptingRootDomain("Data/Managed", "Data/Managed", 1, arguments));
    }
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
    void SetUp() override
    {
        AudioWorld::SetUp();
        m_Scripts = static_cast<ScriptAssemblyManager*>(Object::CreateByType(
            TypeOf<ScriptAssemblyManager>(), TypeOf<ScriptAssemblyManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* name : {KorvaEngine::kEngineFacadeAssembly, KorvaEngine::kCoreModuleAssembly, KorvaEngine::kAudioModuleAssembly})
        {
            names.push_back(core::string(name));
            types.push_back(2);
        }
        m_Scripts->SetAssemblyList(names, types);
        // The engine's assemblies here lack classes that other subsystems bring; their lookups log.
        LogCapture log;
        m_Scripts->AwakeAfterLoad(0);
    }
    void TearDown() override
    {
        AudioWorld::TearDown();
        DeleteObjectInstance(m_Scripts);
    }
    template <class T> T* Wrap(Object* object) { return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object)); }

    ScriptAssemblyManager* m_Scripts = nullptr;
};

const std::vector<int16_t> kScriptedTone(4000, 16384);

TEST_F(AudioScriptingTest, AManagedSourceSetsItsVolumeAndPlaysThroughTheBindings)
{
    GameObject* object = MakeObject("Music", Vector3f::zero);
    AudioSource* source = AddSource(*object, MakeClip("scripted.wav", kScriptedTone));
    AddListener(*MakeObject("Listener", Vector3f::zero));
    KorvaEngine::AudioSource* script = Wrap<KorvaEngine::AudioSource>(source);
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(script)), KorvaEngine::GetAudioModuleClasses().audioSource);
    script->set_volume(1.5f);
    EXPECT_EQ(script->get_volume(), 1.0f) << "clamped by the engine";
    script->set_volume(0.5f);
    EXPECT_EQ(script->get_clip(), Wrap<KorvaEngine::AudioClip>(source->GetAudioClip()));
    LogCapture log;
    script->Play();
    EXPECT_TRUE(log.Text().empty()) << log.Text();
    Step();
    EXPECT_TRUE(script->get_isPlaying());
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
    DestroyObjectWithRules(object, true);
    bool raised = false;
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
} // namespace

int main(int argc, char** argv)
{
    SetMainThreadID();
    VelmirGCInitialize();
    testing::InitGoogleTest(&argc, argv);
    SetupArgv(argc, argv);
    InitializeMemory();
    testing::AddGlobalTestEnvironment(new AudioScriptingEnvironment);
    return RUN_ALL_TESTS();
}
