// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/ScriptBindings/AudioBindings.h"

#include <cstdint>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectPluginHost.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProviderScripting.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingWrapper.h"

namespace
{
// Play's optional argument counts samples at this rate.
constexpr double kLegacyPlayDelayRate = 44100.0;

// Gives the source bindings below a reference instead of a pointer, so they can forward straight
// to the source without a null test of their own.
AudioSource& SourceSelf(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<AudioSource>(self);
}

ScriptingStringPtr GetSpatializerPluginName()
{
    // The manager pointer may be null, and the script then still gets a string object, not a null
    // reference. The c_str() pointer is good up to the end of the full expression, which is long
    // enough for ScriptingStringNew to read it, even if the getter returns a temporary.
    AudioManager* manager = GetAudioManagerPtr();
    return ScriptingStringNew(manager != nullptr ? manager->GetActiveSpatializerName().c_str() : "");
}

ScriptingStringPtr GetAmbisonicDecoderPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return ScriptingStringNew(manager != nullptr ? manager->GetActiveAmbisonicDecoderName(kAudioEffectAmbisonicDecoder).c_str()
                                                 : "");
}

ScriptingObjectPtr GetAudioListener()
{
    // Two things may be missing, the manager and a listener in it, and both end as a null
    // reference in the script. Only the manager's first listener is handed out.
    AudioManager* manager = GetAudioManagerPtr();
    AudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    return listener != nullptr ? GetOrCreateScriptingWrapper(listener) : nullptr;
}

bool ClipGetAmbisonic(ScriptingObjectPtr self)
{
    return ScriptingGetSelf<AudioClip>(self).m_Ambisonic;
}

// The five extension-property bindings of a listener or a source.
template <class Owner> int32_t GetNumExtensionProperties(ScriptingObjectPtr self)
{
    // Owner is AudioListener or AudioSource in the table below; either class only has to offer
    // GetExtensionProperties. A new owner therefore needs five more table entries, not five more
    // functions.
    return ScriptingGetSelf<Owner>(self).GetExtensionProperties().GetCount();
}
// The name travels as an int32_t written through a pointer, and the table lists this shape under
// an INTERNAL_CALL_ name. The value reader returns its float directly and has no such prefix.
template <class Owner> void ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* outName)
{
    *outName = ScriptingGetSelf<Owner>(self).GetExtensionProperties().ReadExtensionName(index);
}
template <class Owner> void ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* outName)
{
    *outName = ScriptingGetSelf<Owner>(self).GetExtensionProperties().ReadPropertyName(index);
}
template <class Owner> float ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index)
{
    return ScriptingGetSelf<Owner>(self).GetExtensionProperties().ReadValue(index);
}
// The extension name comes in by pointer too and is read without a null test, so the managed side
// has to pass the address of a real value.
template <class Owner> void ClearExtensionProperties(ScriptingObjectPtr self, const int32_t* extensionName)
{
    ScriptingGetSelf<Owner>(self).GetExtensionProperties().Clear(*extensionName);
}

float SourceGetVolume(ScriptingObjectPtr self)
{
    return SourceSelf(self).GetVolume();
}

void SourceSetVolume(ScriptingObjectPtr self, float value)
{
    SourceSelf(self).SetVolume(value);
}

ScriptingObjectPtr SourceGetClip(ScriptingObjectPtr self)
{
    AudioClip* clip = SourceSelf(self).GetAudioClip();
    // A source without a clip reads as null in the script; the wrapper lookup is reached only with
    // a clip.
    return clip != nullptr ? GetOrCreateScriptingWrapper(clip) : nullptr;
}

void SourceSetClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    // The source is resolved before the clip argument is looked at, so a bad self is reported
    // first and nothing has changed by then.
    AudioSource& source = SourceSelf(self);
    // static_cast checks nothing at run time: the managed signature of the property has to make
    // sure that the object is an AudioClip. A null pointer stays null through the cast and reaches
    // SetAudioClip as such.
    source.SetAudioClip(static_cast<AudioClip*>(ScriptingGetObjectArgument(clip)));
}

void SourcePlay(ScriptingObjectPtr self, uint64_t delay)
{
    AudioSource& source = SourceSelf(self);
    // The warning does not stop the call; the delay is still honoured below.
    if (delay != 0)
        KORVA_WARNING("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!");
    // Samples become seconds with the sign turned: 22050 samples arrive in AudioSource::Play as
    // -0.5 and 44100 as -1.0. No delay gives -0.0, which compares equal to 0. Keep the sign when
    // changing this line, as it is part of the value Play receives.
    source.Play(static_cast<double>(delay) * (-1.0 / kLegacyPlayDelayRate));
}

void SourceStop(ScriptingObjectPtr self)
{
    SourceSelf(self).Stop(true);
}

bool SourceIsPlaying(ScriptingObjectPtr self)
{
    return SourceSelf(self).IsPlaying();
}

bool SourceGetSpatialize(ScriptingObjectPtr self)
{
    return SourceSelf(self).GetSpatialize();
}

void SourceSetMute(ScriptingObjectPtr self, bool value)
{
    AudioSource& source = SourceSelf(self);
    // Writing the value the source already has ends here, so a script that sets mute every frame
    // reaches SetMute only on a change.
    if (source.GetMute() != value)
        source.SetMute(value);
}

// The adjacent literals join into one name, as in "KorvaEngine.AudioSource::Play", so klass and
// name must be string literals. The cast drops the function's type: the compiler no longer
// compares parameters or return type with the managed declaration, and a changed signature has to
// be changed on both sides by hand.
#define KORVA_AUDIO_BINDING(klass, name, function)                                                                               \
    {                                                                                                                            \
        "KorvaEngine." klass "::" name, reinterpret_cast<const void*>(&function)                                                 \
    }
// Each entry pairs a full managed name with a native function. The templates appear once per owner
// class, since every instantiation has an address of its own.
const ScriptingBinding kAudioBindings[] = {
    KORVA_AUDIO_BINDING("AudioSettings", "GetSpatializerPluginName", GetSpatializerPluginName),
    KORVA_AUDIO_BINDING("AudioSettings", "GetAmbisonicDecoderPluginName", GetAmbisonicDecoderPluginName),
    KORVA_AUDIO_BINDING("AudioExtensionManager", "GetAudioListener", GetAudioListener),
    KORVA_AUDIO_BINDING("AudioClip", "get_ambisonic", ClipGetAmbisonic),
    KORVA_AUDIO_BINDING("AudioListener", "GetNumExtensionProperties", GetNumExtensionProperties<AudioListener>),
    KORVA_AUDIO_BINDING("AudioListener", "INTERNAL_CALL_ReadExtensionName", ReadExtensionName<AudioListener>),
    KORVA_AUDIO_BINDING("AudioListener", "INTERNAL_CALL_ReadExtensionPropertyName", ReadExtensionPropertyName<AudioListener>),
    KORVA_AUDIO_BINDING("AudioListener", "ReadExtensionPropertyValue", ReadExtensionPropertyValue<AudioListener>),
    KORVA_AUDIO_BINDING("AudioListener", "INTERNAL_CALL_ClearExtensionProperties", ClearExtensionProperties<AudioListener>),
    KORVA_AUDIO_BINDING("AudioSource", "GetNumExtensionProperties", GetNumExtensionProperties<AudioSource>),
    KORVA_AUDIO_BINDING("AudioSource", "INTERNAL_CALL_ReadExtensionName", ReadExtensionName<AudioSource>),
    KORVA_AUDIO_BINDING("AudioSource", "INTERNAL_CALL_ReadExtensionPropertyName", ReadExtensionPropertyName<AudioSource>),
    KORVA_AUDIO_BINDING("AudioSource", "ReadExtensionPropertyValue", ReadExtensionPropertyValue<AudioSource>),
    KORVA_AUDIO_BINDING("AudioSource", "INTERNAL_CALL_ClearExtensionProperties", ClearExtensionProperties<AudioSource>),
    KORVA_AUDIO_BINDING("AudioSource", "get_volume", SourceGetVolume),
    KORVA_AUDIO_BINDING("AudioSource", "set_volume", SourceSetVolume),
    KORVA_AUDIO_BINDING("AudioSource", "get_clip", SourceGetClip),
    KORVA_AUDIO_BINDING("AudioSource", "set_clip", SourceSetClip),
    KORVA_AUDIO_BINDING("AudioSource", "Play", SourcePlay),
    KORVA_AUDIO_BINDING("AudioSource", "Stop", SourceStop),
    KORVA_AUDIO_BINDING("AudioSource", "get_isPlaying", SourceIsPlaying),
    KORVA_AUDIO_BINDING("AudioSource", "get_spatializeInternal", SourceGetSpatialize),
    KORVA_AUDIO_BINDING("AudioSource", "set_mute", SourceSetMute),
    KORVA_AUDIO_BINDING("Experimental.Audio.AudioSampleProvider", "InternalSetScriptingPtr",
                        SetAudioSampleProviderScriptingObject),
};
#undef KORVA_AUDIO_BINDING
} // namespace

// The table is registered first, with the InternalSetScriptingPtr entry in it, and the provider
// link is installed after it.
void RegisterAudioBindings()
{
    RegisterBindings(kAudioBindings);
    // Overflows reach the managed providers the binding links.
    InstallAudioSampleProviderScriptingLink();
}
