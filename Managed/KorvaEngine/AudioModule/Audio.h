// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script audio API of "KorvaEngine.AudioModule.dll": AudioClip (its PCM callbacks, called by the engine while
// it reads or seeks a script-fed clip), AudioBehaviour, AudioSource and AudioListener (binding wrappers),
// AudioSettings (the engine's notifications: configuration changes, the audio manager's update, a source's
// play) and Experimental.Audio.AudioSampleProvider (its frame handlers and the release of its native link).
// No effect extension definitions exist in this build, so the notifications look for extensions and find none.
// Main thread, like the engine calls that reach them.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirDelegate;
struct VelmirString;

namespace KorvaEngine
{
struct AudioClip : Object
{
    VelmirDelegate* m_PCMReaderCallback;      // PCMReaderCallback(float[]); null when the script set none
    VelmirDelegate* m_PCMSetPositionCallback; // PCMSetPositionCallback(int)

    bool get_ambisonic();
    /// The engine reads a script-fed clip: the reader callback fills `data` when it is set.
    void InvokePCMReaderCallback_Internal(VelmirArray* data);
    /// The engine seeks a script-fed clip to `position` (sample frames).
    void InvokePCMSetPositionCallback_Internal(int32_t position);
};

struct AudioBehaviour : Behaviour
{
};
static_assert(sizeof(AudioBehaviour) == sizeof(Object));

struct AudioSource : AudioBehaviour
{
    VelmirObject* spatializerExtension; // null: this build defines no extension types
    VelmirObject* ambisonicExtension;

    float get_volume();
    void set_volume(float value);
    AudioClip* get_clip();
    void set_clip(AudioClip* value);
    /// Plays after `delay` samples at 44100 Hz (deprecated form, the engine warns when it is not 0).
    void Play(uint64_t delay);
    void Play() { Play(0); }
    void Stop();
    bool get_isPlaying();
    bool get_spatialize();
    void set_mute(bool value);
};

struct AudioListener : AudioBehaviour
{
    VelmirObject* spatializerExtension;
};

struct AudioSettings
{
    static VelmirDelegate* s_OnAudioConfigurationChanged; // AudioConfigurationChangeHandler(bool)
    static bool s_BuiltinDefinitionsRegistered;

    static VelmirString* GetSpatializerPluginName();
    static VelmirString* GetAmbisonicDecoderPluginName();
    /// The output configuration changed (`deviceWasChanged`: a new device): the handler runs when set.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
    /// Once per audio manager update: the extension manager's update.
    static void InvokeOnAudioManagerUpdate();
    /// A source starts playing: its spatializer and ambisonic-decoder extensions are prepared.
    static void InvokeOnAudioSourcePlay(AudioSource* source);
    /// Reads the plug-in names once; registers no definition (none exists in this build).
    static void RegisterBuiltinDefinitions();
};

struct AudioSampleProvider : VelmirObject
{
    uint32_t id;                           // 0: released or never linked
    VelmirDelegate* sampleFramesAvailable; // SampleFramesHandler(provider, uint)
    VelmirDelegate* sampleFramesOverflow;

    void InvokeSampleFramesAvailable(uint32_t sampleFrameCount);
    void InvokeSampleFramesOverflow(uint32_t droppedSampleFrameCount);
    /// Releases the native provider's link to this object once (later calls do nothing) and drops the pending
    /// finalization.
    void Dispose();
    /// Finalizer: the release of Dispose.
    static void Finalize(VelmirObject* object);
};
} // namespace KorvaEngine
