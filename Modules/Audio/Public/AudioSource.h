// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The component that plays sound at a game object's position (class 82). It plays its clip on one main channel
// routed through two channel groups of its own ("ASrcDryGroup" under "ASrcWetGroup", under one of the audio
// manager's output groups), and once per audio update computes its 3D values (distance attenuation, spatial
// blend, pan, Doppler, priority, volume) and pushes them to its live channels. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/BaseClasses/DeclaredPPtr.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class TypeTreeReadTransfer;

class AudioClip;
class AudioCustomFilter;
class AudioManager;
class AudioMixerGroup;
inline constexpr char kAudioMixerGroupReferenceTypeName[] = "PPtr<AudioMixerGroup>";
using AudioMixerGroupReference = DeclaredPPtr<AudioMixerGroup, kAudioMixerGroupReferenceTypeName>;

inline constexpr int kAudioSourceClassID = 82;

namespace audiokit
{
class ChannelGroup;
class DSP;
} // namespace audiokit
struct AudioEffectAmbisonicData;
struct AudioEffectSpatializerData;

// The values the last update computed, pushed to every live channel.
struct AudioParameterCache
{
    Vector3f position = Vector3f::zero;
    Vector3f velocity = Vector3f::zero;
    float distance = 0.0f;
    Vector3f relativeVelocity = Vector3f::zero;
    Vector3f relativePosition = Vector3f::zero;
    float spatialBlendLevel = 0.0f;
    float spread = 0.0f; // degrees
    float stereoPan = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float reverbZoneMix = 0.0f;
    int32_t reverbRoomLevel = 0; // millibels
    float dopplerPitch = 0.0f;
    float dopplerLevel = 0.0f;
    Matrix4x4f sourceMatrix = Matrix4x4f::identity;
    Matrix4x4f listenerMatrix = Matrix4x4f::identity;
    int outputChannelCount = 0;
    float distanceAttenuation = 0.0f;
    float volume = 0.0f;
    bool mute = false;
    int priority = 0;
};

class AudioSource : public AudioBehaviour
{
public:
    static constexpr int kSerializeVersion = 4;
    enum RolloffMode : int
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    explicit AudioSource(MemLabelId label);
    ~AudioSource() override;

    const Type* GetType() const override { return TypeOf<AudioSource>(); }
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void FixedUpdate() override;
    void RegisterWithManagers() override;
    void UnregisterFromManagers() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// 0 starts at the next audio update; a negative delay d starts -d seconds after the mix clock read then; a
    /// positive one is an absolute time on the manager's mix time line (paused spans excluded).
    void Play(double delay);
    void Stop(bool stopOneShots);
    bool IsPlaying() const;
    /// A paused source resumes with Play.
    void Pause();
    AudioClip* GetAudioClip() const;
    /// Another clip stops the source first; the same clip changes nothing.
    void SetAudioClip(AudioClip* clip);
    float GetVolume() const { return m_Volume; }
    /// Clamped to [0, 1]; the next update pushes it.
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    /// Refuses infinite and NaN values and negative ones on compressed clips (with warnings); pushed at once.
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute) { m_Mute = mute; }
    bool GetSpatialize() const { return m_Spatialize; }
    void SetSpatialize(bool spatialize);
    /// Playback time of the main channel in seconds (0 without one).
    float GetTime() const;

    void UpdatePauseState();
    void SetupGroups();
    void CreateAudioGroups();
    /// Inserts the game object's script filters into the wet group in component order (making missing ones).
    void ApplyFilters();
    /// Registers the "OnDidAddComponent" handler: a script filter added later joins its chain.
    static void InitializeClass();
    /// Plays the clip once on a channel of its own next to the main one: it takes the source's settings, groups
    /// and filters, never loops and ends by itself; Stop(true) stops it.
    void PlayOneShot(AudioClip& clip);
    /// Routes another producer's live channel (a sample-provider playback) through this source's groups, filters
    /// and settings; nothing with audio disabled.
    void AttachExternalChannel(const SoundChannel& channel);
    /// The script filter played as this source's sound when it has no clip, or null.
    AudioCustomFilter* GetPlayingCustomFilter() const { return m_PlayingCustomFilter; }
    void ApplySettings();
    void UpdateCache();
    /// Pushes the cache to one channel; answers whether that channel is virtual.
    bool PushCacheToChannel(SoundChannelInstance& channel);
    void DoUpdate();
    /// Distance to attenuation in [0, 1] for the rolloff mode.
    float ComputeRolloff(float distance) const;
    /// Stops everything and releases the source's kit objects (the audio manager calls it when the kit stops).
    void Cleanup();

    /// The spatializer extension properties scripts read and clear.
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }
    const SoundChannel& GetChannel() const { return m_Channel; }
    const AudioParameterCache& GetCache() const { return m_Cache; }
    ListNode<AudioSource>& GetPlayingNode() { return m_PlayingNode; }
    ListNode<AudioSource>& GetScheduleNode() { return m_ScheduleNode; }
    double GetScheduledTime() const { return m_ScheduledTime; }
    void SetScheduledTime(double time) { m_ScheduledTime = time; }
    void SetHasScheduledStartDelay(bool value) { m_HasScheduledStartDelay = value; }
    bool HasScheduledStartDelay() const { return m_HasScheduledStartDelay; }
    audiokit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    /// The spatializer plug-in's unit and its data record while `Spatialize` is on and the settings' spatializer
    /// was created; null otherwise.
    audiokit::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    const AudioEffectSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    /// The record the ambisonic decoder of this source's channel reads; made on the first play of an ambisonic clip.
    const AudioEffectAmbisonicData* GetAmbisonicData() const;
    /// The decoder's parameter values the source keeps (+infinity: not set, read from the decoder).
    const std::vector<float>& GetAmbisonicParameters() const;
    audiokit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }

    // Serialized settings.
    AudioMixerGroupReference m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;

private:
    // Version 1 stored a volume range and a rolloff factor instead of curves; the rolloff becomes a custom curve.
    void TransferVersion1(TypeTreeReadTransfer& transfer);
    void BuildRolloffCurveFromVersion1(float minVolume, float maxVolume, float rolloffFactor);
    // Version 2 keyed the rolloff, spatial blend and spread curves by distance; they are read as fractions of
    // MaxDistance now.
    void ScaleCurveTimesToMaxDistance();
    void DetachWhenIdle(bool ignoreExternal);
    /// Without a clip: plays the first script filter of the game object as the sound. False after a failed play.
    bool PlayCustomFilter();
    /// The audio manager when a play may start: null silently with audio off, null with a warning for a disabled
    /// source.
    AudioManager* CanPlay() const;
    /// Forgets one-shot and external channels that ended.
    void DropEndedChannels();
    float ReadCurveAtDistance(const AnimationCurve& curve) const;
    void ResetCurves();
    /// Releases the spatializer unit and forgets its record.
    void ReleaseSpatializer();
    /// The ambisonic decoder of a play of an ambisonic clip: the record, the parameter values and the decoder unit on
    /// `channel`; a warning when no decoder could be made.
    void SetupAmbisonicDecoder(SoundChannelInstance& channel);
    /// The channel's decoder with the record in place, or null.
    audiokit::DSP* AmbisonicDecoderOf(const SoundChannelInstance& channel) const;

    SoundChannel m_Channel;
    audiokit::ChannelGroup* m_DryGroup = nullptr;
    audiokit::ChannelGroup* m_WetGroup = nullptr;
    AudioCustomFilter* m_PlayingCustomFilter = nullptr;
    audiokit::DSP* m_SpatializerDSP = nullptr;
    AudioEffectSpatializerData* m_SpatializerData = nullptr; // the plug-in's record, written by each update
    bool m_SpatializerAppliesAttenuation = false;            // its definition's flag 0x8
    struct AmbisonicDecoderData;
    std::unique_ptr<AmbisonicDecoderData> m_AmbisonicData; // the decoder's record and parameter values
    std::vector<SoundChannel> m_OneShots;
    std::vector<SoundChannel> m_ExternalChannels;
    double m_ScheduledTime = 0.0;
    bool m_PlayPending = false;
    bool m_HasScheduledStartDelay = false;
    bool m_HasScheduledEndDelay = false;
    bool m_Paused = true;
    bool m_EffectsInactive = false;
    int m_VelocityUpdateMode = 0; // 0 undetermined, 1 fixed update, 2 frame update
    uint64_t m_PauseStartDSPClock = 0;
    uint32_t m_StartSample = 0;
    AudioParameterCache m_Cache;
    bool m_UpgradedFromOldVersion = false;
    AudioExtensionProperties m_ExtensionProperties;
    ListNode<AudioSource> m_PlayingNode;
    ListNode<AudioSource> m_ScheduleNode;
};

template <class TransferFunction> void AudioSource::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    // Asked while the source's own field is open: once it has closed there is no stored version to ask.
    bool curveTimesAreDistances = false;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        m_UpgradedFromOldVersion = !transfer.IsVersion(kSerializeVersion);
        if (transfer.IsVersion(1))
        {
            TransferVersion1(transfer);
            return;
        }
        curveTimesAreDistances = transfer.IsVersion(2);
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if (curveTimesAreDistances)
        ScaleCurveTimesToMaxDistance();
}

/// Registers AudioBehaviour (180), AudioListener (81) and AudioSource (82) with the type registry.
void RegisterAudioComponentClasses();
/// The AudioSource with that instance ID; null for 0 or anything else.
AudioSource* GetAudioSourceFromInstanceID(int instanceID);
