// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectPluginHost.h"
#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioScriptNotifications.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PhysicsModuleInterface.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Speed of sound in world units per second, for the Doppler factor.
constexpr float kSpeedOfSound = 340.0f;

// Null when the component has no game object or the object has no Transform. Callers must test it:
// UpdateCache then leaves the whole cache as it was.
Transform* SourceTransform(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// A single key makes the curve a constant, which ReadCurveAtDistance returns without evaluating.
// The key's address and the one past it form the one-element range that SetKeys takes.
void SetSingleKey(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.SetKeys(&key, &key + 1);
}

// Repairs a curve the way CheckConsistency keeps them: an empty curve gets its default keys, a single key's value
// is clamped to [0, maxValue].
void RepairCurve(AnimationCurve& curve, const Keyframe* defaults, int defaultCount, float maxValue)
{
    if (curve.GetKeyCount() == 0)
        curve.SetKeys(defaults, defaults + defaultCount);
    else if (curve.GetKeyCount() == 1)
    {
        // A lone key is the constant form of a setting, so its value can be clamped directly: with
        // a maxValue of 1.1, a stored 1.5 becomes 1.1. Curves with two or more keys stay as
        // stored; their results are clamped when UpdateCache or ComputeRolloff reads them.
        Keyframe key = curve.GetKey(0);
        key.value = std::clamp(key.value, 0.0f, maxValue);
        curve.SetKeys(&key, &key + 1);
    }
}

// Key times are fractions of MaxDistance, so this falls from full level at the source to silence
// at MaxDistance.
const Keyframe kRolloffDefaults[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
const Keyframe kZeroKey[] = {Keyframe(0.0f, 0.0f)};
const Keyframe kOneKey[] = {Keyframe(0.0f, 1.0f)};

// The volume stored data holds, within [0, 1]; NaN reads as the default 1.
float AudioSourceStoredVolume(float volume)
{
    // NaN needs its own test because std::clamp compares, and each comparison with NaN is false,
    // so NaN would pass through unchanged.
    return std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 1.0f);
}
} // namespace

// Per-source state of the ambisonic decoder. The decoder is created with the address of `record`,
// so this object must stay in place while a channel uses it. An infinite entry in `parameters`
// means that no value is known yet.
struct AudioSource::AmbisonicDecoderData
{
    AudioEffectAmbisonicData record{};
    std::vector<float> parameters;
};

// Null until SetupAmbisonicDecoder has first run, and again after Cleanup.
const AudioEffectAmbisonicData* AudioSource::GetAmbisonicData() const
{
    return m_AmbisonicData != nullptr ? &m_AmbisonicData->record : nullptr;
}

const std::vector<float>& AudioSource::GetAmbisonicParameters() const
{
    // A shared empty vector lets the method return a reference even when there is no decoder data.
    static const std::vector<float> kNone;
    return m_AmbisonicData != nullptr ? m_AmbisonicData->parameters : kNone;
}

AudioSource::AudioSource(MemLabelId label)
    : AudioBehaviour(label), m_RolloffCustomCurve(kMemAudio), m_PanLevelCustomCurve(kMemAudio), m_SpreadCustomCurve(kMemAudio),
      m_ReverbZoneMixCustomCurve(kMemAudio), m_PlayingNode(this), m_ScheduleNode(this)
{
    // Construction keeps the rolloff curve empty and a fully 3D spatial blend; Reset puts in the edit defaults.
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

AudioSource::~AudioSource()
{
    // The nodes are members of this object, so a node left linked would leave a list pointing into
    // freed memory. UnregisterFromManagers unlinks them as well; this covers a source destroyed
    // without that call.
    m_ScheduleNode.RemoveFromList();
    m_PlayingNode.RemoveFromList();
}

// The edit defaults differ from the constructor's state in two curves: the rolloff gets its two
// keys, and the spatial blend becomes 0 (fully 2D) instead of 1.
void AudioSource::ResetCurves()
{
    m_RolloffCustomCurve.SetKeys(std::begin(kRolloffDefaults), std::end(kRolloffDefaults));
    SetSingleKey(m_PanLevelCustomCurve, 0.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Spatialize = false;
    m_SpatializePostEffects = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = false;
    m_BypassListenerEffects = false;
    m_BypassReverbZones = false;
    ResetCurves();
    m_Cache = AudioParameterCache();
    m_ExtensionProperties.Reset();
}

// Brings stored data into the ranges the rest of the class relies on. It changes fields and curves
// alone and touches no channel; ApplySettings and the update path carry the values to the kit.
void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    m_Volume = AudioSourceStoredVolume(m_Volume);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // The minimum must be repaired first, since the maximum is derived from it. With a minimum of
    // 0 the maximum is at least 0.000001, so dividing a distance by it stays defined.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 0.000001f);
    RepairCurve(m_RolloffCustomCurve, kRolloffDefaults, 2, 1.0f);
    RepairCurve(m_PanLevelCustomCurve, kZeroKey, 1, 1.0f);
    RepairCurve(m_SpreadCustomCurve, kZeroKey, 1, 1.0f);
    // The reverb mix may go up to 1.1, unlike the other curves, because UpdateCache turns the part
    // above 1 into a boost of the room level.
    RepairCurve(m_ReverbZoneMixCustomCurve, kOneKey, 1, 1.1f);
    const AudioClip* clip = GetAudioClip();
    // Data from an old version kept the 2D or 3D choice in the clip. A clip that was not 3D makes
    // the source fully 2D and takes it out of the reverb zones. A blend curve with several keys
    // holds more than that choice and is left alone.
    if (m_UpgradedFromOldVersion && clip != nullptr && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
    {
        SetSingleKey(m_PanLevelCustomCurve, 0.0f);
        SetSingleKey(m_ReverbZoneMixCustomCurve, 0.0f);
    }
}

// Reads the first layout of the data. The minimum volume, maximum volume and rolloff factor have
// no fields of their own any more, so they are read into locals and survive as a custom rolloff
// curve. The curve is built last because it also depends on the m_Volume read here.
void AudioSource::TransferVersion1(TypeTreeReadTransfer& transfer)
{
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(minVolume, "m_MinVolume");
    transfer.Transfer(maxVolume, "m_MaxVolume");
    transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
    BuildRolloffCurveFromVersion1(minVolume, maxVolume, rolloffFactor);
}

// Samples the old rolloff formula into keys, first at real distances, then rescales the key times
// to fractions of MaxDistance. The source ends up in custom rolloff mode.
void AudioSource::BuildRolloffCurveFromVersion1(float minVolume, float maxVolume, float rolloffFactor)
{
    const auto volumeAt = [&](float distance)
    {
        // With volume 1, factor 1 and limits 0 and 1, distance 4 gives a divisor of 4 and a volume
        // of 0.25; distance 0.5 gives 2, cut to 1. At distance 0 the divisor is 0, which the next
        // line replaces by the plain volume instead of dividing.
        const float divisor = (distance - 1.0f) * rolloffFactor + 1.0f;
        const float volume = divisor > 0.0f ? m_Volume / divisor : m_Volume;
        return std::min(std::max(volume, minVolume), maxVolume);
    };
    std::vector<Keyframe> keys{Keyframe(0.0f, volumeAt(0.0f))};
    // Distances double because the formula changes fastest near the source. For a MaxDistance of
    // 500 the loop makes 13 keys, from 0.1 to 409.6; with the keys at 0 and 500 the curve has 15.
    for (float distance = 0.1f; distance < m_MaxDistance; distance *= 2.0f)
    {
        Keyframe& key = keys.emplace_back(distance, volumeAt(distance));
        // The slopes are measured separately on each side over a tenth of the distance, so a bend
        // where a volume limit sets in is kept. At distance 10 with volume 1 and factor 1, the key
        // is 0.1 and its neighbours at 9 and 11 are about 0.111 and 0.091, giving slopes near
        // -0.011 and -0.009.
        key.inSlope = (key.value - volumeAt(0.9f * distance)) / (distance / 10.0f);
        key.outSlope = (volumeAt(1.1f * distance) - key.value) / (distance / 10.0f);
    }
    keys.emplace_back(m_MaxDistance, volumeAt(m_MaxDistance));
    m_RolloffCustomCurve.SetKeys(keys.data(), keys.data() + keys.size());
    m_RolloffMode = kRolloffCustom;
    // The old keys are distances; the curve is evaluated at the fraction of MaxDistance like every other.
    if (m_MaxDistance > 0.0f)
        m_RolloffCustomCurve.ScaleTimes(1.0f / m_MaxDistance);
}

// Turns key times given as distances into fractions of MaxDistance: with 500, a key at 250 moves
// to 0.5. It must run once per set of keys, as a second call would scale them again.
void AudioSource::ScaleCurveTimesToMaxDistance()
{
    // The negated comparison also rejects NaN. An infinite maximum would give a factor of 0 and
    // collapse all keys onto time 0.
    if (!(m_MaxDistance > 0.0f) || !std::isfinite(m_MaxDistance))
        return;
    const float factor = 1.0f / m_MaxDistance;
    m_RolloffCustomCurve.ScaleTimes(factor);
    m_PanLevelCustomCurve.ScaleTimes(factor);
    m_SpreadCustomCurve.ScaleTimes(factor);
}

void AudioSource::InitializeClass()
{
    // A component added to the game object may be a script with an audio filter, so the filter
    // chain is rebuilt at that moment. Before the first Play there are no groups, and ApplyFilters
    // returns without doing anything.
    GetMessageDispatchTable().RegisterCallback(
        TypeOf<AudioSource>(), kOnDidAddComponent,
        [](Component* receiver, int, MessageData&) { static_cast<AudioSource*>(receiver)->ApplyFilters(); }, TypeOf<Component>());
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Assigning the clip that is already set returns early, so it does not interrupt playback.
    if (m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : kInstanceIDNone))
        return;
    // The channel belongs to the old clip and has to end before the clip changes. One-shots have
    // channels of their own and play on.
    Stop(false);
    m_AudioClip = clip;
}

void AudioSource::SetVolume(float volume)
{
    // NaN reaching the kit would make the whole mix of the source's group NaN.
    if (std::isnan(volume))
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "Attempt to set volume to NaN value in AudioSource::SetVolume ignored!");
        return;
    }
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
}

// Stores the pitch and hands it at once to the main channel and the one-shots; external channels
// are not touched. A rejected value leaves the previous pitch in place. ApplySettings calls this
// with the stored pitch to push it to the channels again.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!");
        return;
    }
    if (std::isnan(pitch))
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!");
        return;
    }
    const AudioClip* clip = GetAudioClip();
    // Negative pitch plays backwards, which needs the samples in uncompressed form. A source
    // without a clip passes this test.
    if (clip != nullptr && pitch < 0.0f && clip->m_CompressionFormat != 0 && clip->m_LoadType != SampleClip::kDecompressOnLoad)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(),
                             "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported "
                             "for AudioClips which are stored in an uncompressed format or will be decompressed at load time.");
        return;
    }
    m_Pitch = pitch;
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        // The channel keeps the Doppler factor in a field of its own, so writing the base pitch
        // here does not lose it.
        channel->m_Pitch = m_Pitch;
        channel->UpdatePitch();
    }
    for (const SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
        {
            channel->m_Pitch = m_Pitch;
            channel->UpdatePitch();
        }
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // A played script filter has no end: its channel keeps the looping mode it was started with.
    if (SoundChannelInstance* channel = m_Channel.Get(); channel != nullptr && m_PlayingCustomFilter == nullptr)
        channel->SetLoop(loop);
    // One-shots never loop, whatever the source's setting: they leave m_OneShots when their sound
    // ends, and a looping one would keep the source from becoming idle.
    for (const SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            channel->SetLoop(false);
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    // Rebuilds when the wish and the existing DSP disagree, and only once groups exist; before
    // that, the first Play creates the spatializer. If creation failed earlier, the two still
    // disagree, so each later call tries again.
    if (spatialize != (m_SpatializerDSP != nullptr) && m_DryGroup != nullptr)
        CreateAudioGroups();
}

// Prepares the decoder for a channel that plays an ambisonic clip. Play calls it before
// PushCacheToChannel, which decides by the decoder's presence whether the channel is panned by the
// kit or plays flat.
void AudioSource::SetupAmbisonicDecoder(SoundChannelInstance& channel)
{
    if (m_AmbisonicData == nullptr)
    {
        m_AmbisonicData = std::make_unique<AmbisonicDecoderData>();
        AudioEffectAmbisonicData& record = m_AmbisonicData->record;
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both matrices start as
        // identity until UpdateCache fills them.
        for (int i = 0; i < 4; ++i)
            record.listenerMatrix[i * 5] = record.sourceMatrix[i * 5] = 1.0f;
        record.volume = 1.0f;
    }
    AudioManager* manager = GetAudioManagerPtr();
    const AudioEffectDefinitionEntry* definition =
        manager != nullptr ? manager->FindAmbisonicDecoderDefinition(kAudioEffectAmbisonicDecoder) : nullptr;
    std::vector<float>& parameters = m_AmbisonicData->parameters;
    // New entries get infinity as the mark for "not set"; resize keeps the values already there,
    // so a script's settings survive a change of the parameter count.
    if (definition != nullptr && parameters.size() != GetEntryDefinition(*definition).parameterCount)
        parameters.resize(GetEntryDefinition(*definition).parameterCount, std::numeric_limits<float>::infinity());
    audiokit::DSP* decoder = channel.m_AmbisonicDSP;
    // A channel that already has a decoder keeps it. A new one is given the address of the record,
    // which UpdateCache and PushCacheToChannel refresh afterwards.
    if (decoder == nullptr)
        decoder = channel.CreateAmbisonicDecoder(kAudioEffectAmbisonicDecoder, &m_AmbisonicData->record);
    if (decoder == nullptr)
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "Audio source is playing an ambisonic audio clip, but an ambisonic decoder could "
                                              "not be created successfully. Make sure an ambisonic decoder is selected in "
                                              "the audio settings.");
        return;
    }
    // Values the script set go to the decoder; the others are read from it.
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        // A value read from the decoder replaces the infinity mark, so on a later play it is sent
        // to the new decoder like one set by script.
        if (parameters[i] != std::numeric_limits<float>::infinity())
            AUDIO_KIT_CALL(decoder->SetParameterFloat(static_cast<int>(i), parameters[i]));
        else
            AUDIO_KIT_CALL(decoder->GetParameterFloat(static_cast<int>(i), &parameters[i], nullptr));
    }
}

// Gives a decoder only while the source's own record exists. PushCacheToChannel depends on this:
// it dereferences m_AmbisonicData whenever the result is not null.
audiokit::DSP* AudioSource::AmbisonicDecoderOf(const SoundChannelInstance& channel) const
{
    return m_AmbisonicData != nullptr ? channel.m_AmbisonicDSP : nullptr;
}

// The data pointer was handed out together with the DSP by CreatePluginDSP, so both are dropped
// together. Calling this without a spatializer does nothing harmful.
void AudioSource::ReleaseSpatializer()
{
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        AUDIO_KIT_CALL(m_SpatializerDSP->Release());
    m_SpatializerDSP = nullptr;
}

// Gives the position inside the clip, not the time elapsed: frame 22050 of a clip with a base
// frequency of 44100 is 0.5 seconds at any pitch. Without a kit channel, or with a base frequency
// of 0, the result is 0.
float AudioSource::GetTime() const
{
    const SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr || channel->GetKitChannel() == nullptr)
        return 0.0f;
    unsigned position = 0;
    channel->GetKitChannel()->GetPosition(&position, audiokit::kTimeUnitPCM);
    const float frequency = channel->m_BaseFrequency;
    return frequency > 0.0f ? static_cast<float>(position) / frequency : 0.0f;
}

// Creates what is absent and keeps what exists, so it can be called before each play. The groups
// live until Cleanup; the spatializer follows m_Spatialize. A failed spatializer costs a warning,
// and the source then plays without one.
void AudioSource::CreateAudioGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    audiokit::System* system = manager->GetFMODSystem();
    if (m_DryGroup == nullptr)
        AUDIO_KIT_CALL(system->CreateChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (m_WetGroup == nullptr)
        AUDIO_KIT_CALL(system->CreateChannelGroup("ASrcWetGroup", &m_WetGroup));
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr && manager->HasSpatializerName())
    {
        AudioEffectDefinitionEntry* definition = manager->FindSpatializerDefinition();
        if (definition == nullptr)
            KORVA_WARNING_OBJECT(
                GetInstanceID(),
                "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the "
                "audio project settings, but the associated plugin was not found or initialized properly. Please "
                "make sure that the selected spatializer is compatible with the target.");
        else if ((m_SpatializerDSP = CreatePluginDSP(*definition, *system, nullptr, nullptr, nullptr, &m_SpatializerData)) ==
                 nullptr)
        {
            // Leaves both spatializer pointers null after a failure, since later code takes either
            // one as a sign that a spatializer is present.
            m_SpatializerData = nullptr;
            KORVA_WARNING_OBJECT(GetInstanceID(), "Audio source failed to initialize audio spatializer. Please check that the "
                                                  "project audio settings and make sure that the selected spatializer is "
                                                  "compatible with the target.");
        }
        else
            m_SpatializerAppliesAttenuation =
                (GetEntryDefinition(*definition).flags & kAudioEffectAppliesDistanceAttenuation) != 0;
    }
    SetupGroups();
}

// Wires the source's part of the mixing graph. Normally the dry group feeds the wet group, whose
// DSPs are the effects, and the wet group feeds an output group. With effects bypassed, the dry
// group goes straight to the output group and its signal never meets the wet group's DSPs.
void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    // Mixer groups have no runtime in this build: the manager's output groups take every source.
    audiokit::ChannelGroup* newParentGroup =
        m_BypassListenerEffects
            ? (m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_NoFX_UseVolume())
            : (m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume());
    if (newParentGroup == nullptr)
        return;
    audiokit::ChannelGroup* parentGroup = nullptr;
    if (m_BypassEffects)
    {
        AUDIO_KIT_CALL(m_DryGroup->GetParentGroup(&parentGroup));
        // The current parent is compared first, so a connection that is already right is not made
        // again each time settings are applied.
        if (parentGroup != newParentGroup)
            AUDIO_KIT_CALL(newParentGroup->AddGroup(m_DryGroup));
    }
    else
    {
        AUDIO_KIT_CALL(m_DryGroup->GetParentGroup(&parentGroup));
        if (parentGroup != m_WetGroup)
            AUDIO_KIT_CALL(m_WetGroup->AddGroup(m_DryGroup));
    }
    AUDIO_KIT_CALL(m_WetGroup->GetParentGroup(&parentGroup));
    if (parentGroup != newParentGroup)
        AUDIO_KIT_CALL(newParentGroup->AddGroup(m_WetGroup));
    // Moving the dry group can change where the spatializer belongs, so the filter chain is
    // rebuilt after the wiring.
    ApplyFilters();
}

void AudioSource::ApplyFilters()
{
    if (m_WetGroup == nullptr || GetGameObjectPtr() == nullptr)
        return;
    // A filter that is being played is the sound source of the main channel. Inserting it into the
    // wet group as well would take it away from that channel.
    audiokit::DSP* played = m_PlayingCustomFilter != nullptr ? m_PlayingCustomFilter->GetDSP() : nullptr;
    for (audiokit::DSP* dsp : GatherScriptFilterDSPs(GetGameObject(), true))
    {
        if (dsp == played)
            continue;
        // Taking each filter out before adding it makes repeated calls harmless: no filter is
        // inserted twice, and the order is built afresh.
        AUDIO_KIT_CALL(dsp->Remove());
        AUDIO_KIT_CALL(m_WetGroup->AddDSP(dsp, nullptr));
    }
    // The spatializer follows the script filters (post effects) or works on the dry signal before them.
    if (m_SpatializerDSP != nullptr)
    {
        AUDIO_KIT_CALL(m_SpatializerDSP->Remove());
        // With effects bypassed the wet group gets no signal from the dry group, so the
        // spatializer has to sit on the dry group even when it is set to run after the effects.
        if (!m_BypassEffects && m_SpatializePostEffects)
            AUDIO_KIT_CALL(m_WetGroup->AddDSP(m_SpatializerDSP, nullptr));
        else if (m_DryGroup != nullptr)
            AUDIO_KIT_CALL(m_DryGroup->AddDSP(m_SpatializerDSP, nullptr));
    }
}

// Used by Play when there is no clip: the first script component that supplies an audio filter
// becomes the sound itself. Finding none still returns true with m_Channel empty, so Play goes on
// to notify scripts; false is kept for a failure of the kit.
bool AudioSource::PlayCustomFilter()
{
    GameObject& object = GetGameObject();
    for (int i = 0; i < object.GetComponentCount(); ++i)
    {
        ScriptBehaviour* behaviour = dynamic_cast<ScriptBehaviour*>(object.GetComponentAtIndex(i));
        if (behaviour == nullptr)
            continue;
        audiokit::DSP* dsp = behaviour->GetOrCreateAudioFilterDSP();
        AudioCustomFilter* filter = behaviour->GetAudioCustomFilter();
        if (dsp == nullptr || filter == nullptr)
            continue;
        m_PlayingCustomFilter = filter;
        filter->SetPlayingSource(this);
        // The DSP may still sit in the wet group as an effect, and it has to leave there before it
        // feeds a channel.
        AUDIO_KIT_CALL(dsp->Remove());
        audiokit::System* system = GetAudioManager().GetFMODSystem();
        audiokit::Channel* kitChannel = nullptr;
        const audiokit::Result result = system->PlayDSP(-1, dsp, true, &kitChannel);
        // Running out of channels can happen in normal use and gets a warning; other failures are
        // reported as errors.
        if (result == audiokit::kErrChannelAlloc)
        {
            KORVA_WARNING_OBJECT(GetInstanceID(), "Ran out of virtual channels. Sound will not be played.");
            return false;
        }
        if (result != audiokit::kOK)
        {
            KORVA_ERROR_OBJECT(GetInstanceID(), "Sound could not be played. FMOD Error: %s", audiokit::ErrorText(result));
            return false;
        }
        // The channel wraps an empty sound handle because no clip stands behind it.
        m_Channel = SoundChannel::Create(SoundHandle(), true);
        m_Channel->SetKitChannel(kitChannel);
        // Loop-normal, 3D and software mixing; the filter's signal runs at the output rate. Set after the wrapper
        // pushed its buffered settings, which would otherwise replace them.
        AUDIO_KIT_CALL(kitChannel->SetMode(audiokit::kModeLoopNormal | audiokit::kMode3D | audiokit::kModeSoftware));
        int rate = 0;
        if (AUDIO_KIT_CALL(system->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr)))
            AUDIO_KIT_CALL(kitChannel->SetFrequency(static_cast<float>(rate)));
        return true;
    }
    return true;
}

// Brings the settings into range and applies them to the groups and playing channels. UpdateCache
// comes last because it copies the clamped values. The cache itself is not sent from here: Play
// and AttachExternalChannel follow with PushCacheToChannel, and DoUpdate does it for the running
// channels.
void AudioSource::ApplySettings()
{
    SetupGroups();
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    SetPitch(m_Pitch);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Unlike CheckConsistency, this lets both distances be equal, so ComputeRolloff has to handle
    // an empty range itself.
    m_MaxDistance = std::max(m_MinDistance, m_MaxDistance);
    m_Pan2D = std::clamp(m_Pan2D, -1.0f, 1.0f);
    m_Volume = AudioSourceStoredVolume(m_Volume);
    SetLoop(m_Loop);
    SetSpatialize(m_Spatialize);
    UpdateCache();
}

// Returns the manager as the permission to play, which spares callers a second lookup. Disabled
// audio refuses silently, while a disabled source logs a warning.
AudioManager* AudioSource::CanPlay() const
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    if (!IsActiveAndEnabled())
    {
        KORVA_WARNING_OBJECT(GetInstanceID(), "Can not play a disabled audio source");
        return nullptr;
    }
    return manager;
}

// Starts the clip, or a script filter when there is no clip. A paused source resumes instead, and
// one already playing starts over. The channel gets its group, settings and start position before
// the manager schedules it with the delay.
void AudioSource::Play(double delay)
{
    AudioManager* manager = CanPlay();
    if (manager == nullptr)
        return;
    AudioClip* clip = GetAudioClip();
    if (clip != nullptr && clip->m_Ambisonic && m_Spatialize)
        KORVA_WARNING_OBJECT(GetInstanceID(),
                             "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, "
                             "distance attenuation, and SetSpatializerFloat script calls may not work as expected.");
    CreateAudioGroups();
    // A clip that was never loaded is loaded now, before a channel is requested from it.
    if (clip != nullptr && clip->GetLoadState() == SoundHandle::kLoadStateNone)
        clip->LoadSoundData();

    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->setChannelGroup(m_DryGroup);
        if (channel->m_ChannelPaused)
        {
            // A paused source resumes where it was; nothing is rescheduled.
            ApplySettings();
            PushCacheToChannel(*channel);
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        // Releases the channel, so the test below finds none and makes a new one. One-shots go on
        // playing.
        Stop(false);
    }

    if (!m_Channel.IsValid() && clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        // The play is counted only if a channel was really obtained.
        if (m_Channel.IsValid())
            clip->AddPlay();
    }
    else if (!m_Channel.IsValid() && !PlayCustomFilter())
        return;

    // Can still be null here, when the clip gave no channel or no filter was found. Nothing is
    // scheduled then, but scripts are notified all the same.
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->setChannelGroup(m_DryGroup);
        if (clip != nullptr && clip->m_Ambisonic && m_PlayingCustomFilter == nullptr)
            SetupAmbisonicDecoder(*channel);
        // Also puts the script filters back into the wet group: the Stop above takes them out when
        // it leaves the source idle.
        ApplySettings();
        PushCacheToChannel(*channel);
        m_Paused = false;
        // A script filter generates its signal and has no sample position to start from.
        if (m_PlayingCustomFilter == nullptr)
            channel->SetPositionPCM(m_StartSample);
        manager->ScheduleSource(*this, delay);
    }
    NotifyScriptsOfAudioSourcePlay(*this);
}

// The flag holds for the main channel and the one-shots alike, and stays set until Play or
// PlayOneShot clears it.
void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

// Ends the main channel, cancels a play still waiting for the first update and, on request, ends
// the one-shots. External channels are not stopped here. It can be called on a source that is not
// playing.
void AudioSource::Stop(bool stopOneShots)
{
    m_PlayPending = false;
    m_HasScheduledStartDelay = false;
    m_HasScheduledEndDelay = false;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->Stop();
    // Must come before DetachWhenIdle, which would otherwise still count this channel as active.
    m_Channel.Release();
    if (stopOneShots)
    {
        for (const SoundChannel& oneShot : m_OneShots)
            if (SoundChannelInstance* channel = oneShot.Get())
                channel->Stop();
        m_OneShots.clear();
    }
    if (AudioCustomFilter* filter = m_PlayingCustomFilter)
    {
        // From here on ApplyFilters treats the filter as an ordinary effect again and no longer
        // skips it.
        m_PlayingCustomFilter = nullptr;
        if (audiokit::DSP* dsp = filter->GetDSP())
            AUDIO_KIT_CALL(dsp->Remove());
        filter->SetPlayingSource(nullptr);
    }
    DetachWhenIdle(false);
}

// Takes an idle source out of processing and off the schedule; it does nothing while a channel is
// still in use. Cleanup passes true because it is about to let go of the external channels, which
// then must not keep the source active.
void AudioSource::DetachWhenIdle(bool ignoreExternal)
{
    DropEndedChannels();
    if (m_Channel.IsValid() || !m_OneShots.empty() || (!ignoreExternal && !m_ExternalChannels.empty()))
        return;
    // An idle source's filters stop processing until the next Play inserts them again.
    if (GetGameObjectPtr() != nullptr)
        for (audiokit::DSP* dsp : GatherScriptFilterDSPs(GetGameObject(), false))
            AUDIO_KIT_CALL(dsp->Remove());
    // The source may outlive the manager at shutdown, in which case its node is unlinked directly.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveScheduledSource(*this);
    else
        m_ScheduleNode.RemoveFromList();
}

// A channel handle turns invalid once its sound has ended, and such entries are removed here. This
// shifts the vectors, so it must not be called while looping over either of them.
void AudioSource::DropEndedChannels()
{
    const auto ended = [](const SoundChannel& channel) { return !channel.IsValid(); };
    m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(), ended), m_OneShots.end());
    m_ExternalChannels.erase(std::remove_if(m_ExternalChannels.begin(), m_ExternalChannels.end(), ended),
                             m_ExternalChannels.end());
}

// Plays a clip on a channel of its own, so the main channel and m_AudioClip stay as they are and
// several one-shots can overlap. They share the source's groups, filters, pitch and position.
void AudioSource::PlayOneShot(AudioClip& clip)
{
    AudioManager* manager = CanPlay();
    if (manager == nullptr)
        return;
    CreateAudioGroups();
    if (clip.GetLoadState() == SoundHandle::kLoadStateNone)
        clip.LoadSoundData();
    SoundChannel oneShot = clip.CreateChannel(true, 0);
    SoundChannelInstance* channel = oneShot.Get();
    if (channel == nullptr)
        return;
    clip.AddPlay();
    // Ended one-shots are cleared out before the new one is added, so the list does not grow with
    // each shot between updates.
    DropEndedChannels();
    m_OneShots.push_back(oneShot);
    channel->setChannelGroup(m_DryGroup);
    ApplyFilters();
    UpdateCache();
    channel->SetLoop(false);
    channel->m_Pitch = m_Pitch;
    channel->UpdatePitch();
    PushCacheToChannel(*channel);
    // The pause flag is shared by the source's channels, so a one-shot on a paused source also
    // resumes its main channel.
    m_Paused = false;
    manager->AddPlayingSource(*this);
    UpdatePauseState();
}

// Adopts a channel that another producer has created and controls. The source gives it a group,
// effects, position and volume and keeps it updated, but neither starts nor schedules it. While it
// is valid, it keeps the source from being detached as idle.
void AudioSource::AttachExternalChannel(const SoundChannel& external)
{
    AudioManager* manager = GetAudioManagerPtr();
    SoundChannelInstance* channel = external.Get();
    if (manager == nullptr || manager->IsAudioDisabled() || channel == nullptr)
        return;
    CreateAudioGroups();
    channel->setChannelGroup(m_DryGroup);
    ApplyFilters();
    ApplySettings();
    PushCacheToChannel(*channel);
    manager->AddPlayingSource(*this);
    m_ExternalChannels.push_back(external);
}

bool AudioSource::IsPlaying() const
{
    // A scheduled source counts as playing even before its sound is heard.
    if (m_ScheduleNode.IsInList() && !m_Paused)
        return true;
    for (const SoundChannel& oneShot : m_OneShots)
        if (oneShot.IsValid() && !m_Paused)
            return true;
    const SoundChannelInstance* channel = m_Channel.Get();
    // Without a channel, the source counts as playing if RegisterWithManagers has put its start
    // off to the first update. External channels have no say in the result.
    if (channel == nullptr)
        return m_PlayPending;
    if (channel->m_ChannelPaused)
        return false;
    bool playing = false;
    if (channel->isPlaying(&playing) == 0 && playing)
        return true;
    // Covers a channel that the kit does not yet report as playing but that is still waiting to
    // start.
    return channel->IsPending();
}

// Combines the manager's pause with the source's own flag and passes the result to the main
// channel and the one-shots. Scheduled start and end times are mix clock values, and the clock
// moves on during a manager pause, so they are shifted when that pause ends.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    const bool paused = manager != nullptr && manager->IsPausedFor(m_IgnoreListenerPause);
    SoundChannelInstance* channel = m_Channel.Get();
    // The clock value is recorded once, at the start of the pause; 0 means that no pause is being
    // measured. Later calls during the same pause leave it alone.
    if (paused && m_PauseStartDSPClock == 0)
        m_PauseStartDSPClock = manager->GetMixClock();
    else if (!paused && m_PauseStartDSPClock != 0)
    {
        if (channel != nullptr && manager != nullptr)
        {
            // If the pause began at clock 48000 and ends at 96000, the shift is 48000, and an end
            // scheduled for 120000 moves to 168000.
            const uint64_t shift = manager->GetMixClock() - m_PauseStartDSPClock;
            for (audiokit::DelayType type : {audiokit::kDelayDSPClockStart, audiokit::kDelayDSPClockEnd})
            {
                // A delay that was never scheduled must stay untouched, as adding the shift would
                // invent one.
                if ((type == audiokit::kDelayDSPClockStart && !m_HasScheduledStartDelay) ||
                    (type == audiokit::kDelayDSPClockEnd && !m_HasScheduledEndDelay))
                    continue;
                uint32_t high = 0, low = 0;
                channel->getDelay(type, &high, &low);
                // The kit takes the 64-bit clock as two 32-bit halves. They are joined before
                // adding, so that a carry out of the low half reaches the high one.
                const uint64_t shifted = ((static_cast<uint64_t>(high) << 32) | low) + shift;
                channel->setDelay(type, static_cast<uint32_t>(shifted >> 32), static_cast<uint32_t>(shifted & 0xFFFFFFFFu));
            }
        }
        m_PauseStartDSPClock = 0;
    }
    if (channel != nullptr)
    {
        channel->m_ChannelPaused = paused || m_Paused;
        channel->UpdatePauseState();
    }
    for (const SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* shot = oneShot.Get())
        {
            shot->m_ChannelPaused = paused || m_Paused;
            shot->UpdatePauseState();
        }
}

// Gives the gain for a distance, in [0, 1]. With minimum 1, the logarithmic mode gives 0.25 at
// distance 4. With minimum 10 and maximum 110, the linear mode gives 0.5 at distance 60. The
// custom mode reads its curve at the fraction of MaxDistance.
float AudioSource::ComputeRolloff(float distance) const
{
    const float minDistance = m_MinDistance;
    const float maxDistance = m_MaxDistance;
    float attenuation = 1.0f;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        const AudioManager* manager = GetAudioManagerPtr();
        const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
        // The scale stretches only the part beyond the minimum distance: minimum 1, distance 4 and
        // scale 2 give 1 + 2 * 3 = 7, so the gain falls from 1/4 to 1/7.
        if (scale != 1.0f && minDistance < distance)
            distance = minDistance + scale * (distance - minDistance);
        attenuation = minDistance / std::max(distance, 0.000001f);
        break;
    }
    case kRolloffLinear:
        // Equal distances leave no range to fade over and would divide by zero, so the source
        // keeps full level.
        attenuation = maxDistance - minDistance <= 0.0f ? 1.0f : (maxDistance - distance) / (maxDistance - minDistance);
        break;
    case kRolloffCustom:
        attenuation = maxDistance <= 0.0f ? 1.0f : m_RolloffCustomCurve.Evaluate(distance / maxDistance);
        break;
    default:
        break;
    }
    // Within the minimum distance the formulas can give more than 1; the clamp makes that full
    // level.
    return std::clamp(attenuation, 0.0f, 1.0f);
}

// Reads a curve at the cached distance, so UpdateCache must have set m_Cache.distance first. An
// empty curve gives 0. A single key, or a maximum distance of 0, gives the first key's value
// without a division.
float AudioSource::ReadCurveAtDistance(const AnimationCurve& curve) const
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (m_MaxDistance <= 0.0f || curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    return curve.Evaluate(m_Cache.distance / m_MaxDistance);
}

// Computes what the channels need for one update from the transform, the listener and the
// settings. It writes to the cache, the plug-in records, the spatializer's input gain and the dry
// group, while PushCacheToChannel hands the cache to each channel. The steps build on each other:
// curves need the distance, and Doppler needs the blend.
void AudioSource::UpdateCache()
{
    const Transform* transform = SourceTransform(*this);
    if (transform == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();

    // 1. Position and velocity, relative to the active listener.
    const Vector3f position = transform->GetPosition();
    Vector3f velocity = Vector3f::zero;
    static const Type* const rigidbodyType = GetTypeRegistry().FindTypeByName("Rigidbody");
    Component* rigidbody = rigidbodyType != nullptr ? GetGameObject().FindComponentOfType(rigidbodyType) : nullptr;
    IPhysics* physics = GetPhysicsModule();
    if (rigidbody != nullptr && physics != nullptr)
        // The component's type was matched by name above; a static_cast would need the physics library's type
        // information, which audio does not link.
        velocity = physics->GetRigidbodyVelocity(*reinterpret_cast<Rigidbody*>(rigidbody));
    else
    {
        const TimeManager* time = GetTimeManagerPtr();
        // The cache still holds the position of the previous update here: a move of 0.5 units at
        // 60 updates per second gives 30 units per second. Without a time manager the velocity is
        // 0.
        velocity = (position - m_Cache.position) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    }
    const AudioListener* listener = manager != nullptr ? manager->GetActiveListener() : nullptr;
    if (listener != nullptr)
    {
        m_Cache.relativePosition = position - listener->GetPosition();
        m_Cache.relativeVelocity = velocity - listener->GetVelocity();
        m_Cache.distance = Magnitude(m_Cache.relativePosition);
    }
    else
    {
        // Without a listener the source counts as one unit ahead and at distance 0, which gives no
        // Doppler shift and no loss by distance.
        m_Cache.relativeVelocity = Vector3f::zero;
        m_Cache.relativePosition = Vector3f(0, 0, 1);
        m_Cache.distance = 0.0f;
    }
    // Stored only after the velocity has been taken from the old position; moved further up, it
    // would make that velocity 0.
    m_Cache.position = position;
    m_Cache.velocity = velocity;

    // 2. Spatial blend, spread and pan. 3. Distances.
    const float blend = std::clamp(ReadCurveAtDistance(m_PanLevelCustomCurve), 0.0f, 1.0f);
    m_Cache.spatialBlendLevel = blend;
    // The curve holds a fraction of the full circle, so 0.25 becomes 90 degrees.
    m_Cache.spread = std::clamp(ReadCurveAtDistance(m_SpreadCustomCurve), 0.0f, 1.0f) * 360.0f;
    m_Cache.stereoPan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    m_Cache.minDistance = m_MinDistance;
    m_Cache.maxDistance = m_MaxDistance;

    // 4. Reverb zone mix, and the room level in millibels.
    const float mix = m_BypassReverbZones ? 0.0f : std::clamp(ReadCurveAtDistance(m_ReverbZoneMixCustomCurve), 0.0f, 1.1f);
    m_Cache.reverbZoneMix = mix;
    // A mix of 1.1 gives 1000 millibels and 1 gives 0. Below that the scale is logarithmic: 0.5
    // gives about -602. Zero has no logarithm and takes the fixed floor of -10000.
    if (mix > 1.0f)
        m_Cache.reverbRoomLevel = static_cast<int32_t>((mix - 1.0f) * 10000.0f);
    else if (mix > 0.0f)
        m_Cache.reverbRoomLevel = static_cast<int32_t>(std::log10(mix) * 2000.0f);
    else
        m_Cache.reverbRoomLevel = -10000;

    // 5. Doppler, with the level stored by the previous update. 6. The level for the next one.
    m_Cache.dopplerPitch = 1.0f;
    if (m_DopplerLevel > 0.0f && blend > 0.0f)
    {
        const float k = (manager != nullptr ? manager->GetDopplerFactor() : 1.0f) * m_Cache.dopplerLevel;
        const float length = Magnitude(m_Cache.relativePosition);
        // The part of the relative velocity along the line to the listener, positive when the
        // source moves away. At zero distance there is no direction, so it counts as 0.
        const float v = length > 0.0f ? Dot(m_Cache.relativePosition, m_Cache.relativeVelocity) / length : 0.0f;
        // Moving away at 34 units per second with k = 1 gives (340 - 34) / 340 = 0.9, and a blend
        // of 0.5 halves the shift to 0.95. The lower limit keeps the factor positive when the
        // source moves away faster than sound.
        const float d = std::max((kSpeedOfSound - k * v) / kSpeedOfSound, 0.000001f);
        m_Cache.dopplerPitch = 1.0f - blend + blend * d;
    }
    m_Cache.dopplerLevel = m_DopplerLevel;

    // 7. Matrices. 8. Output channels.
    m_Cache.sourceMatrix = transform->GetLocalToWorldMatrix();
    m_Cache.listenerMatrix = listener != nullptr ? listener->GetWorldToLocalMatrix() : m_Cache.sourceMatrix;
    m_Cache.outputChannelCount = manager != nullptr ? manager->GetSpeakerChannelCount() : 2;

    // The plug-in record gets its matrices here, before its distance callback is asked below. Its
    // blend, spread and distances follow in PushCacheToChannel.
    if (m_SpatializerData != nullptr)
    {
        std::copy_n(m_Cache.listenerMatrix.GetPtr(), 16, m_SpatializerData->listenerMatrix);
        std::copy_n(m_Cache.sourceMatrix.GetPtr(), 16, m_SpatializerData->sourceMatrix);
    }
    if (m_AmbisonicData != nullptr)
    {
        std::copy_n(m_Cache.listenerMatrix.GetPtr(), 16, m_AmbisonicData->record.listenerMatrix);
        std::copy_n(m_Cache.sourceMatrix.GetPtr(), 16, m_AmbisonicData->record.sourceMatrix);
        m_AmbisonicData->record.outputChannelCount = m_Cache.outputChannelCount;
    }

    // 9. Distance attenuation: a spatializer may answer its own.
    m_Cache.distanceAttenuation = ComputeRolloff(m_Cache.distance);
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr && m_SpatializerData->distanceAttenuation != nullptr)
    {
        void* state = nullptr;
        float answered = 0.0f;
        if (m_SpatializerDSP->GetUserData(&state) == audiokit::kOK && state != nullptr &&
            m_SpatializerData->distanceAttenuation(static_cast<AudioEffectState*>(state), m_Cache.distance,
                                                   m_Cache.distanceAttenuation, &answered) == 0)
            m_Cache.distanceAttenuation = answered;
    }
    // 10. Volume and audibility: a spatializer placed after the effects takes the attenuation as its input gain,
    // one before them has it in the volume, one that attenuates by itself gets its input unchanged.
    float volume = m_Volume;
    float audibilityFactor = 1.0f;
    if (m_SpatializerData != nullptr && m_SpatializerDSP != nullptr)
    {
        // Fades between no attenuation and the full one: an attenuation of 0.25 with a blend of
        // 0.5 gives 0.625. The blend in the record is the one stored by the last
        // PushCacheToChannel.
        audibilityFactor = (m_Cache.distanceAttenuation - 1.0f) * m_SpatializerData->spatialBlend + 1.0f;
        float inputGain = audibilityFactor;
        if (m_SpatializerAppliesAttenuation)
            inputGain = 1.0f;
        else if (!m_SpatializePostEffects || m_BypassEffects)
        {
            // The volume now carries the attenuation, so the other two factors return to 1;
            // otherwise it would be applied twice.
            volume *= audibilityFactor;
            audibilityFactor = 1.0f;
            inputGain = 1.0f;
        }
        AUDIO_KIT_CALL(m_SpatializerDSP->SetInputMix(inputGain));
    }
    // Tells the kit how much quieter the result gets outside the channel volume. It is 1 when the
    // channel volume already contains the attenuation.
    if (m_DryGroup != nullptr)
        AUDIO_KIT_CALL(m_DryGroup->SetAudibilityFactor(audibilityFactor));
    m_Cache.volume = volume;

    // 11.
    m_Cache.mute = m_Mute;
    m_Cache.priority = m_Priority;
}

// Hands the cached values to one channel and to the plug-in records. UpdateCache has to run first.
// The result says whether the channel is virtual, which DoUpdate uses to put effects to sleep.
bool AudioSource::PushCacheToChannel(SoundChannelInstance& channel)
{
    // A spatializer or an ambisonic decoder pans and attenuates the signal itself: the channel plays it 2D at full
    // level.
    audiokit::DSP* decoder = AmbisonicDecoderOf(channel);
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    const float blend = m_Cache.spatialBlendLevel;
    // Blends between full level and the distance attenuation: 0.25 at a blend of 0.5 gives 0.625,
    // and a pure 2D source, with blend 0, stays at 1.
    channel.m_DistanceAttenuation =
        spatialized || decoder != nullptr ? 1.0f : m_Cache.distanceAttenuation * blend + (1.0f - blend);
    channel.UpdateVolume();
    if (decoder != nullptr)
    {
        AudioEffectAmbisonicData& record = m_AmbisonicData->record;
        float attenuation = m_Cache.distanceAttenuation;
        void* state = nullptr;
        float answered = 0.0f;
        // The decoder may answer its own attenuation; the cached one is kept if it has no
        // callback, no state or reports an error.
        if (record.distanceAttenuation != nullptr && decoder->GetUserData(&state) == audiokit::kOK && state != nullptr &&
            record.distanceAttenuation(static_cast<AudioEffectState*>(state), m_Cache.distance, attenuation, &answered) == 0)
            attenuation = answered;
        channel.m_AmbisonicVolume = (attenuation - 1.0f) * record.spatialBlend + 1.0f;
    }
    const audiokit::Vector position{m_Cache.position.x, m_Cache.position.y, m_Cache.position.z};
    const audiokit::Vector velocity{m_Cache.velocity.x, m_Cache.velocity.y, m_Cache.velocity.z};
    channel.set3DAttributes(&position, &velocity);
    if (m_SpatializerDSP != nullptr || channel.m_AmbisonicDSP != nullptr)
    {
        channel.set3DPanLevel(0.0f);
        channel.setPan(0.0f);
    }
    else
    {
        channel.set3DPanLevel(m_Cache.spatialBlendLevel);
        channel.set3DSpread(m_Cache.spread);
        channel.setPan(m_Cache.stereoPan);
    }
    channel.set3DMinMaxDistance(m_Cache.minDistance, m_Cache.maxDistance);
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData->spatialBlend = m_Cache.spatialBlendLevel;
        m_SpatializerData->spread = m_Cache.spread;
        m_SpatializerData->stereoPan = m_Cache.stereoPan;
        m_SpatializerData->minimumDistance = m_Cache.minDistance;
        m_SpatializerData->maximumDistance = m_Cache.maxDistance;
        m_SpatializerData->reverbZoneMix = m_Cache.reverbZoneMix;
    }
    if (m_AmbisonicData != nullptr)
    {
        m_AmbisonicData->record.spatialBlend = m_Cache.spatialBlendLevel;
        m_AmbisonicData->record.spread = m_Cache.spread;
        m_AmbisonicData->record.stereoPan = m_Cache.stereoPan;
        m_AmbisonicData->record.reverbZoneMix = m_Cache.reverbZoneMix;
    }
    audiokit::ReverbChannelProperties props;
    channel.getReverbProperties(&props);
    // A spatializer or a decoder mixes the reverb itself.
    props.room = m_SpatializerData != nullptr || m_AmbisonicData != nullptr ? -10000 : m_Cache.reverbRoomLevel;
    channel.setReverbProperties(&props);
    channel.m_DopplerPitch = m_Cache.dopplerPitch;
    channel.UpdatePitch();
    channel.m_Volume = m_Cache.volume;
    if (decoder != nullptr)
    {
        // The ambisonic attenuation is applied through the channel's volume, while the record gets
        // the source volume without it, or 0 when muted.
        channel.m_Volume *= channel.m_AmbisonicVolume;
        m_AmbisonicData->record.volume = m_Cache.mute ? 0.0f : m_Cache.volume;
    }
    channel.UpdateVolume();
    channel.setMute(m_Cache.mute);
    channel.setPriority(m_Cache.priority);
    // Starts as true, the answer that stands if the query does not fill it in.
    bool isVirtual = true;
    AUDIO_KIT_CALL(channel.isVirtual(&isVirtual));
    return isVirtual;
}

// One update step for a playing source: drops ended channels, refreshes the cache once and pushes
// it to each remaining channel. Update or FixedUpdate calls it, depending on m_VelocityUpdateMode.
void AudioSource::DoUpdate()
{
    if (!IsActiveAndEnabled())
        return;
    DropEndedChannels();
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr)
    {
        // The main sound is over, so its scheduled times no longer apply, and UpdatePauseState
        // must not shift them for a later channel.
        m_HasScheduledStartDelay = false;
        m_HasScheduledEndDelay = false;
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveScheduledSource(*this);
        if (m_OneShots.empty() && m_ExternalChannels.empty())
            return;
    }
    UpdateCache();
    bool allVirtual = channel == nullptr || PushCacheToChannel(*channel);
    // In this loop the push stands on the left of the && so that it runs for each channel; the
    // other way round, one audible channel would keep the later ones from being updated.
    for (const std::vector<SoundChannel>* channels : {&m_OneShots, &m_ExternalChannels})
        for (const SoundChannel& other : *channels)
            if (SoundChannelInstance* instance = other.Get())
                allVirtual = PushCacheToChannel(*instance) && allVirtual;
    const AudioManager* manager = GetAudioManagerPtr();
    allVirtual = allVirtual && manager != nullptr && manager->GetVirtualizeEffects();
    // The spatializer is switched only when the state changes. It sleeps while all of the source's
    // channels are virtual, provided the manager allows effects to be virtualised.
    if (allVirtual != m_EffectsInactive)
    {
        m_EffectsInactive = allVirtual;
        if (m_SpatializerDSP != nullptr)
            AUDIO_KIT_CALL(m_SpatializerDSP->SetActive(!allVirtual));
    }
}

void AudioSource::Update()
{
    if (m_PlayPending)
    {
        // Cleared before Play so that the delayed start happens once, even if Play refuses.
        m_PlayPending = false;
        UpdateCache();
        Play(0.0);
    }
    // Decided on the first update and then kept: 1 for a source with a rigidbody in its hierarchy,
    // updated in FixedUpdate, 2 for one updated here. Each source is thus updated in one of the
    // two loops, and velocity is not measured twice per step.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = HasRigidbodyInHierarchy(*this) ? 1 : 2;
    if (m_VelocityUpdateMode == 2)
        DoUpdate();
}

void AudioSource::FixedUpdate()
{
    // The same choice as in Update, repeated because either of the two may run first.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = HasRigidbodyInHierarchy(*this) ? 1 : 2;
    if (m_VelocityUpdateMode == 1)
        DoUpdate();
}

void AudioSource::AwakeAfterLoad(int32_t awakeMode)
{
    if (IsActiveAndEnabled())
    {
        // Sets the starting position, so that the next velocity is not measured from a stale one.
        // Otherwise a source loaded at 100 units from the origin would seem to have crossed that
        // distance in one step and get a strong Doppler shift.
        if ((awakeMode & (0x1 | 0x4 | 0x8)) != 0)
            if (const Transform* transform = SourceTransform(*this))
                m_Cache.position = transform->GetPosition();
        ApplySettings();
    }
    else if (SourceTransform(*this) != nullptr)
        UpdateCache();
    AudioBehaviour::AwakeAfterLoad(awakeMode);
}

// Enters the source in the manager's list of playing sources and performs play on awake, which
// happens only while the application is playing.
void AudioSource::RegisterWithManagers()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->AddPlayingSource(*this);
    if (m_PlayOnAwake && IsApplicationPlaying())
    {
        if (manager->GetActiveListener() != nullptr)
        {
            m_PlayPending = false;
            Play(0.0);
        }
        else
        {
            // No listener yet: the first update plays.
            m_PlayPending = true;
            // Loading starts right away, so the data may be ready when the first update plays.
            if (AudioClip* clip = GetAudioClip())
                clip->LoadSoundData();
        }
    }
}

void AudioSource::UnregisterFromManagers()
{
    // Cleanup comes first, while the source is still known to the manager; removing it from the
    // lists is the last step.
    Cleanup();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
    else
    {
        m_PlayingNode.RemoveFromList();
        m_ScheduleNode.RemoveFromList();
    }
}

// Ends playback and releases the kit objects the source owns. The pointers are set to null, so a
// later Play creates the groups and the spatializer anew.
void AudioSource::Cleanup()
{
    Stop(true);
    ReleaseSpatializer();
    // Freed after Stop, because the decoder on the main channel was created with the address of
    // this record.
    m_AmbisonicData.reset();
    if (m_DryGroup != nullptr)
        AUDIO_KIT_CALL(m_DryGroup->Release());
    if (m_WetGroup != nullptr)
        AUDIO_KIT_CALL(m_WetGroup->Release());
    m_DryGroup = nullptr;
    m_WetGroup = nullptr;
    // Another producer owns its channels: they are silenced, not stopped, and let go.
    if (!m_ExternalChannels.empty())
    {
        for (const SoundChannel& external : m_ExternalChannels)
            if (SoundChannelInstance* channel = external.Get())
                channel->setMute(true);
        DetachWhenIdle(true);
    }
    m_ExternalChannels.clear();
}

// Unlike Cleanup, this stops the external channels, as the source they play through is going away
// for good. If Cleanup has already let them go, the list is empty and the loop does nothing.
void AudioSource::CleanupBeforeDestroy()
{
    for (const SoundChannel& external : m_ExternalChannels)
        if (SoundChannelInstance* channel = external.Get())
            channel->Stop();
    m_ExternalChannels.clear();
    DetachWhenIdle(false);
    AudioBehaviour::CleanupBeforeDestroy();
}

void AudioSource::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void AudioSource::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

// Remapping concerns references to other objects, so only the base class and the two object
// references are visited. A new reference field has to be added here too, or it would keep its old
// target.
void AudioSource::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
}

void AudioSource::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void AudioSource::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

AudioSource* GetAudioSourceFromInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectInInstanceIDMap(instanceID);
    // The type is tested before the cast, so the id of another kind of object gives null, just as
    // an unknown id does.
    return object != nullptr && object->Is<AudioSource>() ? static_cast<AudioSource*>(object) : nullptr;
}
