// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioModule.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioClipStream.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"

namespace
{
// Connects the engine's player loop and module registry to the audio manager through one
// AudioModule instance. The instance exists between StartAudioModule and CleanupAudioModule, and
// the two loop steps do nothing while it is null. Its methods mostly look up the manager on each
// call and forward to it, answering a neutral value when there is none, so they hold no audio
// state themselves.
AudioModule* s_AudioModule = nullptr;
// Null means no query was set, and fixed steps then run unconditionally. CleanupAudioModule leaves
// it as it is.
AudioWorldPlayingQuery s_WorldPlaying = nullptr;

void DoNothingForAudio() {}
} // namespace

// Without a manager the request is dropped, not remembered for a manager made later.
void AudioModule::SetRequestPause(bool pause)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetRequestPause(pause);
}

void AudioModule::SetPlayerPaused(bool pause)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPlayerPaused(pause);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedFrameUpdate();
}

// The manager's frame comes before the sound manager's, so sounds update after the kit's update
// and after a restart carried out in that frame. The sound manager is fetched after FrameUpdate
// for the same reason.
void AudioModule::Update()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->FrameUpdate();
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

// In samples, not seconds: divide by GetOutputSampleRate for a time, after checking that the rate
// is not 0, which is the answer without a manager.
uint64_t AudioModule::GetMixClock()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetMixClock() : 0;
}

uint32_t AudioModule::GetOutputSampleRate()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? static_cast<uint32_t>(manager->GetOutputSampleRate()) : 0;
}

uint32_t AudioModule::GetMixBufferLength()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? static_cast<uint32_t>(manager->GetMixBufferLength()) : 0;
}

void AudioModule::ApplyAudioSettings(int32_t awakeMode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AwakeAfterLoad(awakeMode);
}

int32_t AudioModule::GetDriverCount()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDriverCount() : 0;
}

// A missing manager counts as disabled, so callers need no separate check for it.
bool AudioModule::IsAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}

// The caller owns the filter and gives it back through DestroyCustomFilter, which frees it under
// the same memory label.
AudioCustomFilter* AudioModule::CreateCustomFilter(ScriptBehaviour& owner)
{
    return KORVA_NEW(AudioCustomFilter, kMemAudio)(&owner);
}

void AudioModule::DestroyCustomFilter(AudioCustomFilter* filter)
{
    KORVA_DELETE(filter, kMemAudio);
}

audiokit::DSP* AudioModule::GetOrCreateFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

// Unlike GetOrCreateFilterDSP, only asks for the unit the filter already has. Both answer null for
// a null filter.
audiokit::DSP* AudioModule::GetFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetDSP() : nullptr;
}

void AudioModule::SetFilterBypass(audiokit::DSP* dsp, bool bypass)
{
    if (dsp != nullptr)
        AUDIO_KIT_CALL(dsp->SetBypass(bypass));
}

// A null address and an unrecognized type both come out as 0 and are refused; MPEG is recognized
// but refused as well.
bool AudioModule::IsSupportedURLType(const char* url)
{
    const int soundType = url != nullptr ? AudioSoundTypeFromURL(url) : 0;
    return soundType != 0 && soundType != kAudioSoundTypeMPEG;
}

bool AudioModule::SelectOutputDriverByGUID(const audiokit::DriverGuid* guid)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->SelectOutputDriverByGUID(guid);
}

void AudioModule::SetPreferredOutputDevice(const audiokit::DriverGuid* guid)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPreferredOutputDevice(guid);
}

// Returns a clip only when its stream was set up. If InitStream fails, the half-made clip is
// destroyed here and the caller gets null, so there is nothing for it to clean up.
AudioClip* AudioModule::CreateClipFromStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed,
                                             int soundType)
{
    AudioClip* clip = static_cast<AudioClip*>(
        Object::CreateByType(TypeOf<AudioClip>(), TypeOf<AudioClip>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    // An object made by type is reset to its defaults before InitStream fills it in.
    clip->Reset();
    if (!clip->InitStream(stream, url, playWhileDownloading, keepCompressed, soundType))
    {
        DestroyObjectWithRules(clip, true);
        return nullptr;
    }
    return clip;
}

void SetAudioWorldPlayingQuery(AudioWorldPlayingQuery query)
{
    s_WorldPlaying = query;
}

// Held back while the world-playing query answers false. UpdateAudioStep has no such check, so
// mixers, sources and the kit keep updating each frame when the world is not playing.
void AudioFixedUpdateStep()
{
    if (s_AudioModule != nullptr && (s_WorldPlaying == nullptr || s_WorldPlaying()))
        s_AudioModule->FixedUpdate();
}

void UpdateAudioStep()
{
    if (s_AudioModule != nullptr)
        s_AudioModule->Update();
}

// A second start is ignored, which keeps a single instance. The module is created and published
// before its steps enter the loop, so a step finds it ready.
void StartAudioModule()
{
    if (s_AudioModule != nullptr)
        return;
    s_AudioModule = KORVA_NEW(AudioModule, kMemAudio)();
    SetAudioModule(s_AudioModule);
    PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    loop.stepFunctions[kFixedUpdateAudioFixedUpdate] = &AudioFixedUpdateStep;
    loop.stepFunctions[kPostLateUpdateUpdateAudio] = &UpdateAudioStep;
}

// Undoes StartAudioModule in reverse: the steps leave the loop and the published pointer is
// cleared before the instance is deleted, so neither still leads to it. Clearing s_AudioModule at
// the end allows a later start.
void CleanupAudioModule()
{
    if (s_AudioModule == nullptr)
        return;
    PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    loop.stepFunctions[kFixedUpdateAudioFixedUpdate] = nullptr;
    loop.stepFunctions[kPostLateUpdateUpdateAudio] = nullptr;
    SetAudioModule(nullptr);
    KORVA_DELETE(s_AudioModule, kMemAudio);
    s_AudioModule = nullptr;
}

// Registers types and stores the module's callbacks; the module itself is created only when the
// registry calls initialize.
void RegisterAudioClasses()
{
    RegisterAudioManagerClass();
    RegisterAudioClipClasses();
    RegisterAudioComponentClasses();
    // The descriptor keeps no type pairs: a pair makes its first class require the second on its game object, and
    // no audio component requires another (a class paired with its own base would forbid removing the only audio
    // component of an object). The classes and their bases are the registrations above.
    RuntimeModule& module = GetStaticRuntimeModule(kRuntimeModuleAudio);
    module.reserved = &DoNothingForAudio;
    module.initialize = &StartAudioModule;
    module.cleanup = &CleanupAudioModule;
}

// AudioBehaviour is abstract and registered first, because the listener and the source name it as
// their base.
void RegisterAudioComponentClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(MakeTypeRegistrationRecord<AudioBehaviour, Behaviour>(kAudioBehaviourClassID, "AudioBehaviour", "",
                                                                                "Audio", kTypeAbstract));
    TypeRegistrationRecord listener = MakeTypeRegistrationRecord<AudioListener, AudioBehaviour>(
        kAudioListenerClassID, "AudioListener", "", "Audio", kTypeConcrete);
    // Set on the record before it is handed to RegisterType, as is done for the source below.
    listener.initializeClass = &AudioListener::InitializeClass;
    registry.RegisterType(listener);
    TypeRegistrationRecord source =
        MakeTypeRegistrationRecord<AudioSource, AudioBehaviour>(kAudioSourceClassID, "AudioSource", "", "Audio", kTypeConcrete);
    source.initializeClass = &AudioSource::InitializeClass;
    registry.RegisterType(source);
}

// SampleClip goes in before AudioClip, which derives from it.
void RegisterAudioClipClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(
        MakeTypeRegistrationRecord<SampleClip, NamedObject>(kSampleClipClassID, "SampleClip", "", "Audio", kTypeConcrete));
    registry.RegisterType(
        MakeTypeRegistrationRecord<AudioClip, SampleClip>(kAudioClipClassID, "AudioClip", "", "Audio", kTypeConcrete));
}
