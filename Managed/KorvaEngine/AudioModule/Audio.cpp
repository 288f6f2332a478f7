// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/AudioModule/Audio.h"

#include <initializer_list>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"

namespace KorvaEngine
{
// Carries calls both ways between audio scripts and the engine. Getters, setters and playback
// calls go down through function-local static Bindings, while the Invoke methods are entered from
// the engine and run a script delegate where one is set. The update and play notifications end in
// RegisterBuiltinDefinitions, whose work is guarded by a static flag. Dispose and Finalize share
// one release helper that uses the provider's `id` as its mark of a live link.
VelmirDelegate* AudioSettings::s_OnAudioConfigurationChanged = nullptr;
bool AudioSettings::s_BuiltinDefinitionsRegistered = false;

namespace
{
// Runs a delegate; an exception it raised passes on to the engine's caller.
void InvokeAudioDelegate(VelmirDelegate* handler, std::initializer_list<void*> arguments)
{
    // Starts null so that the test after the call can tell a raised exception from a normal
    // return. The `const_cast` is needed because an initializer_list exposes its elements as
    // const; the list itself lives until the calling expression ends.
    VelmirException* exception = nullptr;
    VelmirDelegateInvoke(handler, const_cast<void**>(arguments.begin()), &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
}
} // namespace

bool AudioClip::get_ambisonic()
{
    static Binding<bool(AudioClip*)> s_Binding("KorvaEngine.AudioClip::get_ambisonic()");
    return s_Binding(this);
}

void AudioClip::InvokePCMReaderCallback_Internal(VelmirArray* data)
{
    // Arguments travel as addresses of their values, so a reference type is passed as the address
    // of the pointer (`&data`), just as an integer is passed as `&position` below. With no
    // callback set, the array is left as it came.
    if (m_PCMReaderCallback != nullptr)
        InvokeAudioDelegate(m_PCMReaderCallback, {&data});
}

void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
{
    if (m_PCMSetPositionCallback != nullptr)
        InvokeAudioDelegate(m_PCMSetPositionCallback, {&position});
}

float AudioSource::get_volume()
{
    static Binding<float(AudioSource*)> s_Binding("KorvaEngine.AudioSource::get_volume()");
    return s_Binding(this);
}

void AudioSource::set_volume(float value)
{
    static Binding<void(AudioSource*, float)> s_Binding("KorvaEngine.AudioSource::set_volume(System.Single)");
    s_Binding(this, value);
}

AudioClip* AudioSource::get_clip()
{
    static Binding<AudioClip*(AudioSource*)> s_Binding("KorvaEngine.AudioSource::get_clip()");
    return s_Binding(this);
}

void AudioSource::set_clip(AudioClip* value)
{
    static Binding<void(AudioSource*, AudioClip*)> s_Binding("KorvaEngine.AudioSource::set_clip(KorvaEngine.AudioClip)");
    s_Binding(this, value);
}

void AudioSource::Play(uint64_t delay)
{
    static Binding<void(AudioSource*, uint64_t)> s_Binding("KorvaEngine.AudioSource::Play(System.UInt64)");
    s_Binding(this, delay);
}

void AudioSource::Stop()
{
    static Binding<void(AudioSource*)> s_Binding("KorvaEngine.AudioSource::Stop()");
    s_Binding(this);
}

bool AudioSource::get_isPlaying()
{
    static Binding<bool(AudioSource*)> s_Binding("KorvaEngine.AudioSource::get_isPlaying()");
    return s_Binding(this);
}

bool AudioSource::get_spatialize()
{
    // The bound name is `get_spatializeInternal`, unlike the method's own name, so the two must
    // not be aligned by a rename.
    static Binding<bool(AudioSource*)> s_Binding("KorvaEngine.AudioSource::get_spatializeInternal()");
    return s_Binding(this);
}

void AudioSource::set_mute(bool value)
{
    static Binding<void(AudioSource*, bool)> s_Binding("KorvaEngine.AudioSource::set_mute(System.Boolean)");
    s_Binding(this, value);
}

VelmirString* AudioSettings::GetSpatializerPluginName()
{
    static Binding<VelmirString*()> s_Binding("KorvaEngine.AudioSettings::GetSpatializerPluginName()");
    return s_Binding();
}

VelmirString* AudioSettings::GetAmbisonicDecoderPluginName()
{
    static Binding<VelmirString*()> s_Binding("KorvaEngine.AudioSettings::GetAmbisonicDecoderPluginName()");
    return s_Binding();
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    if (s_OnAudioConfigurationChanged != nullptr)
        InvokeAudioDelegate(s_OnAudioConfigurationChanged, {&deviceWasChanged});
}

// The names read here are discarded; only the calls themselves matter. The flag is set last, so if
// a read does not return normally, the next notification tries again.
void AudioSettings::RegisterBuiltinDefinitions()
{
    if (s_BuiltinDefinitionsRegistered)
        return;
    GetSpatializerPluginName();
    GetAmbisonicDecoderPluginName();
    s_BuiltinDefinitionsRegistered = true;
}

void AudioSettings::InvokeOnAudioManagerUpdate()
{
    // With no definitions the listener gets no extension and the update list stays empty.
    RegisterBuiltinDefinitions();
}

void AudioSettings::InvokeOnAudioSourcePlay(AudioSource* source)
{
    // Tested before any member is called on the source. The clip gets the same test further down,
    // and short-circuiting keeps `get_ambisonic` from being called on a clip that fails it.
    if (!Object::op_Implicit(source))
        return;
    // The spatializer, then the ambisonic decoder for an ambisonic clip: with no definitions neither is made.
    if (source->get_spatialize() && !Object::op_Implicit(reinterpret_cast<Object*>(source->spatializerExtension)))
        RegisterBuiltinDefinitions();
    // This check is independent of the spatializer one. A spatialized source with an ambisonic
    // clip and no extensions calls RegisterBuiltinDefinitions twice, and the second call returns
    // at the flag.
    AudioClip* clip = source->get_clip();
    if (Object::op_Implicit(clip) && clip->get_ambisonic() &&
        !Object::op_Implicit(reinterpret_cast<Object*>(source->ambisonicExtension)))
        RegisterBuiltinDefinitions();
}

void AudioSampleProvider::InvokeSampleFramesAvailable(uint32_t sampleFrameCount)
{
    if (sampleFramesAvailable != nullptr)
    {
        // `this` has no address to take, so a local copy supplies one. The list order, provider
        // then count, must match the parameters of the SampleFramesHandler delegate.
        AudioSampleProvider* self = this;
        InvokeAudioDelegate(sampleFramesAvailable, {&self, &sampleFrameCount});
    }
}

void AudioSampleProvider::InvokeSampleFramesOverflow(uint32_t droppedSampleFrameCount)
{
    if (sampleFramesOverflow != nullptr)
    {
        AudioSampleProvider* self = this;
        InvokeAudioDelegate(sampleFramesOverflow, {&self, &droppedSampleFrameCount});
    }
}

namespace
{
// Cuts the link by handing the engine a null object for this id, then zeroes the id. With id 7,
// the first call passes (7, null) and leaves 0; a second call returns at the zero test. The id has
// to be cleared after the binding call, which still needs it.
void ReleaseSampleProviderLink(AudioSampleProvider& provider)
{
    static Binding<void(uint32_t, AudioSampleProvider*)> s_Binding(
        "KorvaEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr(System.UInt32,KorvaEngine.Experimental."
        "Audio.AudioSampleProvider)");
    if (provider.id == 0)
        return;
    s_Binding(provider.id, nullptr);
    provider.id = 0;
}
} // namespace

void AudioSampleProvider::Dispose()
{
    ReleaseSampleProviderLink(*this);
    // The link is already released at this point, so finalization has nothing left to do. Should
    // Finalize run all the same, the zero id makes it return early.
    VelmirGCSuppressFinalize(this);
}

void AudioSampleProvider::Finalize(VelmirObject* object)
{
    ReleaseSampleProviderLink(*static_cast<AudioSampleProvider*>(object));
}
} // namespace KorvaEngine
