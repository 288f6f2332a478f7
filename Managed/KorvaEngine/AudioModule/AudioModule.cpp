// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.AudioModule.dll".
#include "Managed/KorvaEngine/AudioModule/AudioModule.h"

#include "Managed/KorvaEngine/AudioModule/Audio.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace KorvaEngine
{
namespace
{
// Describes the audio assembly's classes to the Velmir runtime and keeps the resulting class
// pointers in this one static table. RegisterAudioModuleAssembly only hands over LoadAudioModule
// as a callback; the table is filled when that loader runs. The loader clears the table, opens the
// core module, and then adds classes in dependency order: a parent, declaring class or signature
// type comes before whatever refers to it. The C++ structs of the audio API supply instance sizes,
// field positions and method bodies, so a change to them carries through to the registration.
AudioModuleClasses s_AudioModuleClasses;

// Abstract and sealed together are how .NET metadata marks a static class: it can be neither
// instantiated nor derived from.
constexpr uint32_t kAudioStaticClassFlags =
    kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed;
constexpr uint32_t kAudioStatic = kCoreMethod | kVelmirMethodAttributeStatic;
// Used for the Invoke methods that the engine enters. They are registered by name like the others,
// but marked private so that the script API does not offer them.
constexpr uint32_t kAudioInternal = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
constexpr uint32_t kAudioInternalStatic = kAudioInternal | kVelmirMethodAttributeStatic;
constexpr uint32_t kAudioPrivateStaticField = kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic;

// The playable handles of the audio playables and output: an opaque handle and a version, 16 bytes.
VelmirClass* AddAudioPlayableType(VelmirImage* image, const char* name)
{
    // No fields are registered for these types and no C++ struct backs them, so this literal size
    // is all the runtime is told about their layout.
    return VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Audio",
                                       .name = name,
                                       .kind = kVelmirClassKindValueType,
                                       .size = 16,
                                       .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
}

// The order of the steps matters throughout. A class is usually added empty, its nested delegate
// types are then created with it as declaring class, and only after that does a builder attach the
// members whose types need both.
void LoadAudioModule(VelmirImage* image)
{
    // Clears what an earlier load left, so no stale class pointer survives if this load stops
    // midway. Assigning into the static object keeps references handed out by
    // GetAudioModuleClasses valid.
    s_AudioModuleClasses = AudioModuleClasses{};
    AudioModuleClasses& a = s_AudioModuleClasses;
    a.image = image;
    // Must come before the core table is used: `c.object` and `c.behaviour` become parents of
    // classes added below.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kCoreModuleAssembly);
    const CoreModuleClasses& c = GetCoreModuleClasses();

    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* uint32Type = VelmirCorlibType(kVelmirCorlibUInt32);
    const VelmirType* uint64Type = VelmirCorlibType(kVelmirCorlibUInt64);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    // The managed type `float[]`, built as a rank 1 array over Single. The reader delegate and the
    // method that invokes it both take it.
    const VelmirType* floats = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibSingle), 1));

    // AudioClip derives straight from the core Object class and not from Behaviour, matching the
    // C++ struct. Its size includes the two delegate pointers declared there.
    a.audioClip = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                              .name = "AudioClip",
                                              .parent = c.object,
                                              .size = sizeof(AudioClip),
                                              .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    const VelmirType* clip = VelmirClassGetType(a.audioClip);
    // The delegate types sit between adding AudioClip and filling it because the dependency runs
    // both ways: they need the class as their declaring class, and its callback fields need them
    // as types.
    a.pcmReaderCallback = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "PCMReaderCallback", .declaringClass = a.audioClip}, voidType,
        {{floats, "data"}});
    a.pcmSetPositionCallback = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "PCMSetPositionCallback", .declaringClass = a.audioClip}, voidType,
        {{int32Type, "position"}});
    // Field positions are taken from the C++ member pointers, so script code and the Invoke
    // methods see the same callback slots. `ambisonic` has no setter and is therefore read-only.
    VelmirClassBuilder(a.audioClip)
        .Field("m_PCMReaderCallback", VelmirClassGetType(a.pcmReaderCallback), &AudioClip::m_PCMReaderCallback,
               kVelmirFieldAttributePrivate)
        .Field("m_PCMSetPositionCallback", VelmirClassGetType(a.pcmSetPositionCallback), &AudioClip::m_PCMSetPositionCallback,
               kVelmirFieldAttributePrivate)
        .Method<&AudioClip::get_ambisonic>("get_ambisonic", boolType, {}, kCoreSpecialMethod)
        .Method<&AudioClip::InvokePCMReaderCallback_Internal>("InvokePCMReaderCallback_Internal", voidType, {{floats, "data"}},
                                                              kAudioInternal)
        .Method<&AudioClip::InvokePCMSetPositionCallback_Internal>("InvokePCMSetPositionCallback_Internal", voidType,
                                                                   {{int32Type, "position"}}, kAudioInternal)
        .Property("ambisonic", "get_ambisonic", nullptr);

    // The common parent of AudioSource and AudioListener, so it has to exist before either is
    // added. It brings no members of its own.
    a.audioBehaviour = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine", .name = "AudioBehaviour", .parent = c.behaviour, .size = sizeof(AudioBehaviour)});
    a.audioSource = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                .name = "AudioSource",
                                                .parent = a.audioBehaviour,
                                                .size = sizeof(AudioSource),
                                                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    using PlayDelayed = void (AudioSource::*)(uint64_t);
    using PlayNow = void (AudioSource::*)();
    // Play is overloaded, so its plain address would be ambiguous; each `static_cast` selects one
    // overload by signature. Both are registered under the name "Play" and differ only in their
    // parameter lists, one taking a UInt64 and one taking nothing. A null accessor name leaves out
    // that half of a property: `isPlaying` and `spatialize` can only be read, and `mute` can only
    // be written.
    VelmirClassBuilder(a.audioSource)
        .Field("spatializerExtension", objectType, &AudioSource::spatializerExtension, kVelmirFieldAttributePrivate)
        .Field("ambisonicExtension", objectType, &AudioSource::ambisonicExtension, kVelmirFieldAttributePrivate)
        .Method<&AudioSource::get_volume>("get_volume", floatType, {}, kCoreSpecialMethod)
        .Method<&AudioSource::set_volume>("set_volume", voidType, {{floatType, "value"}}, kCoreSpecialMethod)
        .Method<&AudioSource::get_clip>("get_clip", clip, {}, kCoreSpecialMethod)
        .Method<&AudioSource::set_clip>("set_clip", voidType, {{clip, "value"}}, kCoreSpecialMethod)
        .Method<static_cast<PlayDelayed>(&AudioSource::Play)>("Play", voidType, {{uint64Type, "delay"}})
        .Method<static_cast<PlayNow>(&AudioSource::Play)>("Play", voidType, {})
        .Method<&AudioSource::Stop>("Stop", voidType, {})
        .Method<&AudioSource::get_isPlaying>("get_isPlaying", boolType, {}, kCoreSpecialMethod)
        .Method<&AudioSource::get_spatialize>("get_spatialize", boolType, {}, kCoreSpecialMethod)
        .Method<&AudioSource::set_mute>("set_mute", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Property("volume", "get_volume", "set_volume")
        .Property("clip", "get_clip", "set_clip")
        .Property("isPlaying", "get_isPlaying", nullptr)
        .Property("spatialize", "get_spatialize", nullptr)
        .Property("mute", nullptr, "set_mute");

    a.audioListener = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine",
                                                  .name = "AudioListener",
                                                  .parent = a.audioBehaviour,
                                                  .size = sizeof(AudioListener),
                                                  .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    // This is the listener's own field, separate from the AudioSource field of the same name,
    // since the parent class declares neither. It is typed as a plain managed object.
    VelmirClassBuilder(a.audioListener)
        .Field("spatializerExtension", objectType, &AudioListener::spatializerExtension, kVelmirFieldAttributePrivate);

    // No instance is ever made of a static class, so the size is just the object header; the state
    // lives in C++ static variables.
    a.audioSettings = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "AudioSettings", .size = kVelmirObjectHeaderSize, .flags = kAudioStaticClassFlags});
    a.audioConfigurationChangeHandler = VelmirDelegateTypeRegister(
        image, {.nameSpace = "KorvaEngine", .name = "AudioConfigurationChangeHandler", .declaringClass = a.audioSettings},
        voidType, {{boolType, "deviceWasChanged"}});
    // Each static field is given the address of its C++ variable, so a handler assigned from
    // script is the very pointer InvokeOnAudioConfigurationChanged tests. The script name drops
    // the `s_` prefix of that variable. InvokeOnAudioSourcePlay uses AudioSource in its signature,
    // which is why that class is added earlier. RegisterBuiltinDefinitions is not registered and
    // is reached only through the notification methods.
    VelmirClassBuilder(a.audioSettings)
        .StaticField("OnAudioConfigurationChanged", VelmirClassGetType(a.audioConfigurationChangeHandler),
                     &AudioSettings::s_OnAudioConfigurationChanged, kVelmirFieldAttributePublic | kVelmirFieldAttributeStatic)
        .StaticField("s_BuiltinDefinitionsRegistered", boolType, &AudioSettings::s_BuiltinDefinitionsRegistered,
                     kAudioPrivateStaticField)
        .Method<&AudioSettings::GetSpatializerPluginName>("GetSpatializerPluginName", stringType, {}, kAudioStatic)
        .Method<&AudioSettings::GetAmbisonicDecoderPluginName>("GetAmbisonicDecoderPluginName", stringType, {}, kAudioStatic)
        .Method<&AudioSettings::InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged", voidType,
                                                                   {{boolType, "deviceWasChanged"}}, kAudioInternalStatic)
        .Method<&AudioSettings::InvokeOnAudioManagerUpdate>("InvokeOnAudioManagerUpdate", voidType, {}, kAudioInternalStatic)
        .Method<&AudioSettings::InvokeOnAudioSourcePlay>("InvokeOnAudioSourcePlay", voidType,
                                                         {{VelmirClassGetType(a.audioSource), "source"}}, kAudioInternalStatic);

    // No parent is named here; the C++ struct likewise derives directly from VelmirObject.
    a.audioSampleProvider = VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.Experimental.Audio",
                                                        .name = "AudioSampleProvider",
                                                        .size = sizeof(AudioSampleProvider),
                                                        .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
    const VelmirType* provider = VelmirClassGetType(a.audioSampleProvider);
    // The parameter order is a contract with the Invoke methods, which build their argument lists
    // as provider first, then frame count. Swapping them here without changing those lists would
    // make the handler read the wrong values.
    a.sampleFramesHandler = VelmirDelegateTypeRegister(
        image,
        {.nameSpace = "KorvaEngine.Experimental.Audio", .name = "SampleFramesHandler", .declaringClass = a.audioSampleProvider},
        voidType, {{provider, "provider"}, {uint32Type, "sampleFrameCount"}});
    // Both handler fields share one delegate type, though the count means available frames for one
    // and dropped frames for the other. Finalize is attached through Finalizer rather than Method,
    // so scripts get Dispose as the named way to release the link, with finalization as the
    // fallback.
    VelmirClassBuilder(a.audioSampleProvider)
        .Field("id", uint32Type, &AudioSampleProvider::id, kVelmirFieldAttributePrivate)
        .Field("sampleFramesAvailable", VelmirClassGetType(a.sampleFramesHandler), &AudioSampleProvider::sampleFramesAvailable,
               kVelmirFieldAttributePrivate)
        .Field("sampleFramesOverflow", VelmirClassGetType(a.sampleFramesHandler), &AudioSampleProvider::sampleFramesOverflow,
               kVelmirFieldAttributePrivate)
        .Method<&AudioSampleProvider::InvokeSampleFramesAvailable>("InvokeSampleFramesAvailable", voidType,
                                                                   {{uint32Type, "sampleFrameCount"}}, kAudioInternal)
        .Method<&AudioSampleProvider::InvokeSampleFramesOverflow>("InvokeSampleFramesOverflow", voidType,
                                                                  {{uint32Type, "droppedSampleFrameCount"}}, kAudioInternal)
        .Method<&AudioSampleProvider::Dispose>("Dispose", voidType, {})
        .Finalizer(&AudioSampleProvider::Finalize);

    // These three value types are only declared: they get no methods, fields or properties, and
    // differ from one another only in name.
    a.audioClipPlayable = AddAudioPlayableType(image, "AudioClipPlayable");
    a.audioMixerPlayable = AddAudioPlayableType(image, "AudioMixerPlayable");
    a.audioPlayableOutput = AddAudioPlayableType(image, "AudioPlayableOutput");
}
} // namespace

void RegisterAudioModuleAssembly()
{
    // Passes the loader's address without running its body here, so a caller must not expect the
    // class table to be filled when this returns.
    RegisterModuleAssemblyOnce(kAudioModuleAssembly, &LoadAudioModule);
}

const AudioModuleClasses& GetAudioModuleClasses()
{
    // Returns the live table and not a copy, so a reference kept by a caller also shows the
    // cleared and refilled values after another load.
    return s_AudioModuleClasses;
}
} // namespace KorvaEngine
