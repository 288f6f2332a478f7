// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's wrapper around one playing kit channel. The wrapper exists before the kit channel does: settings
// made while its sound still loads go into a parameter buffer and reach the kit channel the moment it exists.
// Owners hold wrappers only through weak SoundChannel handles; the wrapper destroys itself when playback ends
// (the kit's end callback) or when stopped before it started. Main thread only.
#pragma once

#include <cstdint>

#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/AudioKit/KitTypes.h"

struct AudioEffectAmbisonicData;

class SoundChannelInstance
{
public:
    // Settings kept for the kit channel; each has a set flag, plus one flag for "anything buffered".
    struct ParameterBuffer
    {
        audiokit::Vector pos;
        audiokit::Vector vel;
        float minDist = 0.0f;
        float maxDist = 0.0f;
        float panlevel = 0.0f;
        float spread = 0.0f;
        audiokit::ChannelGroup* group = nullptr;
        uint32_t delayhi[audiokit::kDelayTypeCount] = {};
        uint32_t delaylo[audiokit::kDelayTypeCount] = {};
        float pan = 0.0f;
        uint32_t position_pcm = 0;
        int priority = 0;
        audiokit::ReverbChannelProperties reverbproperties;
        bool mute = false;
        bool loop = false;

        enum Flag : uint32_t
        {
            kPos = 1u << 0,
            kVel = 1u << 1,
            kMinDist = 1u << 2,
            kMaxDist = 1u << 3,
            kPanLevel = 1u << 4,
            kSpread = 1u << 5,
            kGroup = 1u << 6,
            kDelayHi0 = 1u << 7,  // + delay type
            kDelayLo0 = 1u << 11, // + delay type
            kPan = 1u << 15,
            kPosition = 1u << 16,
            kPriority = 1u << 17,
            kReverb = 1u << 18,
            kMute = 1u << 19,
            kLoop = 1u << 20,
            kAnyBuffered = 1u << 21,
        };
        uint32_t flags = 0;

        /// Pushes every buffered value to `channel` in the fixed order and clears the flags.
        void Apply(audiokit::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();

    // Buffered setters: without a kit channel the value is kept and flagged; with one it is pushed at once.
    // Each returns the kit result (0 when nothing was pushed).
    int setMute(bool mute);
    int setPan(float pan);
    int setPriority(int priority);
    int setChannelGroup(audiokit::ChannelGroup* group);
    int set3DAttributes(const audiokit::Vector* position, const audiokit::Vector* velocity);
    /// The push sends max(min, 0) and max(that, max).
    int set3DMinMaxDistance(float minDistance, float maxDistance);
    /// The push clamps to [0, 1].
    int set3DPanLevel(float level);
    /// The push clamps to [0, 360].
    int set3DSpread(float degrees);
    int setReverbProperties(const audiokit::ReverbChannelProperties* properties);
    /// The buffered values, overwritten by the kit's live values when the kit channel exists.
    int getReverbProperties(audiokit::ReverbChannelProperties* outProperties);
    int setDelay(audiokit::DelayType type, uint32_t high, uint32_t low);
    /// Always answers from the buffer.
    int getDelay(audiokit::DelayType type, uint32_t* outHigh, uint32_t* outLow) const;
    /// A not-ready answer is retried by Update. Always returns 0.
    int SetPositionPCM(uint32_t position);
    int SetLoop(bool loop);
    /// False without a kit channel.
    int isPlaying(bool* outPlaying) const;
    /// True without a kit channel.
    int isVirtual(bool* outVirtual) const;
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    /// Attaches the kit channel (user data, end callback, base frequency) and pushes the buffered settings.
    void SetKitChannel(audiokit::Channel* channel);
    void ApplyBufferedParameters();
    /// Retries a position the kit was not ready for.
    void Update();
    /// Ends the wrapper: at once without a kit channel, else through the kit's end callback.
    void Stop();
    /// The decoder the audio settings name among the effect definitions sharing a flag with `kind`, made once with
    /// the owner's ambisonic record and added to the kit channel when there is one. Null when none could be made.
    audiokit::DSP* CreateAmbisonicDecoder(uint64_t kind, AudioEffectAmbisonicData* data);
    static audiokit::Result KitChannelCallback(audiokit::Channel* channel, audiokit::ChannelCallbackType type, void*, void*);

    audiokit::Channel* GetKitChannel() const { return m_KitChannel; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }
    bool IsPending() const { return m_PendingNode.IsInList(); }
    WeakPtr<SoundChannelInstance>::SharedData* GetWeakData() const { return m_WeakData; }

    ParameterBuffer m_ParameterBuffer;
    SoundUserDataGeneric<SoundChannelInstance> m_UserData;
    audiokit::Channel* m_KitChannel = nullptr;
    SoundHandle m_SoundHandle;
    ListNode<SoundChannelInstance> m_SoundNode;
    ListNode<SoundChannelInstance> m_PendingNode;
    ListNode<SoundChannelInstance> m_ManagerNode;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    float m_DistanceAttenuation = 1.0f;
    bool m_ChannelPaused;
    audiokit::DSP* m_AmbisonicDSP = nullptr; // ambisonic decoder unit (CreateAmbisonicDecoder)
    float m_AmbisonicVolume = 1.0f;

private:
    WeakPtr<SoundChannelInstance>::SharedData* m_WeakData; // +1 ref owned by the wrapper
};

// Weak handle to a channel wrapper: reads null once the wrapper is gone.
class SoundChannel
{
public:
    SoundChannel() = default;
    /// Creates a wrapper (label Audio) on the sound and returns a handle to it.
    static SoundChannel Create(const SoundHandle& sound, bool paused);
    /// The wrapper or null; main thread.
    SoundChannelInstance* operator->() const { return Get(); }
    SoundChannelInstance* Get() const;
    bool IsValid() const { return Get() != nullptr; }
    void Release() { *this = SoundChannel(); }

private:
    explicit SoundChannel(WeakPtr<SoundChannelInstance>::SharedData* data) : m_Weak(data) {}
    WeakPtr<SoundChannelInstance> m_Weak;
};
