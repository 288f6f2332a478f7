// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One playing voice. Channels live in the system's fixed pool (sized by System::Init); a channel is in use from
// PlaySound or PlayDSP until it ends or is stopped, and every call on a channel that is not in use answers
// kErrInvalidHandle. The end callback runs on the thread that calls System::Update (end of data) or Stop.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/AudioKit/KitTypes.h"

namespace audiokit
{
class Channel
{
public:
    /// Ends playback now: the end callback runs before this returns, then the channel is free.
    Result Stop();
    Result SetPaused(bool paused);
    Result GetPaused(bool* outPaused) const;
    Result SetVolume(float volume);
    Result GetVolume(float* outVolume) const;
    /// Playback rate in Hz (the sound's default frequency plays at its own pitch); negative plays backwards.
    Result SetFrequency(float frequency);
    Result GetFrequency(float* outFrequency) const;
    /// -1 full left, 0 centre, 1 full right; applies to the 2D share of the channel (1 - 3D pan level).
    Result SetPan(float pan);
    Result SetMute(bool mute);
    Result GetMute(bool* outMute) const;
    /// 0 is the most important, 256 the least; decides which channels go virtual when too many play.
    Result SetPriority(int priority);
    Result GetPriority(int* outPriority) const;
    /// Null moves the channel to the master group; a group that was released answers kErrInvalidHandle.
    Result SetChannelGroup(ChannelGroup* group);
    Result GetChannelGroup(ChannelGroup** outGroup) const;
    /// Only the loop bits act: kModeLoopNormal loops between the sound's loop points, kModeLoopOff does not. The
    /// other bits are kept for GetMode on a channel that plays a unit (a sound's channel reports the sound's bits).
    Result SetMode(Mode mode);
    Result GetMode(Mode* outMode) const;
    /// PCM frames or milliseconds; a position past the end of the data is refused with kErrInvalidParam.
    Result SetPosition(unsigned position, TimeUnit unit);
    Result GetPosition(unsigned* outPosition, TimeUnit unit) const;
    /// DSP-clock delays (start, end, pause) as high and low 32-bit words; 0 and 0 clears one.
    Result SetDelay(DelayType type, unsigned high, unsigned low);
    Result GetDelay(DelayType type, unsigned* outHigh, unsigned* outLow) const;
    /// Null pointers leave that value unchanged.
    Result Set3DAttributes(const Vector* position, const Vector* velocity);
    Result Get3DAttributes(Vector* outPosition, Vector* outVelocity) const;
    Result Set3DMinMaxDistance(float minDistance, float maxDistance);
    Result Get3DMinMaxDistance(float* outMin, float* outMax) const;
    /// 0 plays the channel as 2D (pan and no distance attenuation), 1 fully 3D; clamped to [0, 1].
    Result Set3DPanLevel(float level);
    Result Get3DPanLevel(float* outLevel) const;
    /// Clamped to [0, 360].
    Result Set3DSpread(float degrees);
    Result Get3DSpread(float* outDegrees) const;
    Result SetReverbProperties(const ReverbChannelProperties* properties);
    Result GetReverbProperties(ReverbChannelProperties* outProperties) const;
    /// True until the channel ended or was stopped (also while paused or delayed).
    Result IsPlaying(bool* outPlaying) const;
    /// True while the mixer skips the channel because more channels play than it mixes.
    Result IsVirtual(bool* outVirtual) const;
    Result SetUserData(void* userData);
    Result GetUserData(void** outUserData) const;
    Result SetCallback(ChannelCallback callback);
    /// The channel's units run in order over its sound at the sound's width, before its gains (README).
    Result AddDSP(DSP* dsp);
    Result GetCurrentSound(Sound** outSound) const;

private:
    friend class System;
    friend class ChannelGroup;
    friend class DSP;

    Channel() = default;
    void Reset();

    System* m_System = nullptr;
    bool m_InUse = false;
    bool m_Finished = false; // reached the end of its data; ended by the next update
    bool m_Ending = false;   // its end callback runs
    bool m_Virtual = false;
    Sound* m_Sound = nullptr;
    DSP* m_SourceDSP = nullptr; // PlayDSP: the unit whose output is the channel's signal
    ChannelGroup* m_Group = nullptr;
    double m_Position = 0.0; // frames into the sound
    bool m_Paused = false;
    bool m_Mute = false;
    bool m_Loop = false;
    Mode m_Mode = 0; // the last SetMode's bits other than looping
    float m_Volume = 1.0f;
    float m_Frequency = 0.0f;
    float m_Pan = 0.0f;
    int m_Priority = 128;
    Vector m_Position3D;
    Vector m_Velocity3D;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 10000.0f;
    float m_PanLevel = 0.0f;
    float m_Spread = 0.0f;
    ReverbChannelProperties m_Reverb;
    uint64_t m_Delay[kDelayTypeCount] = {};
    void* m_UserData = nullptr;
    ChannelCallback m_Callback = nullptr;
    std::vector<DSP*> m_DSPs;
    uint64_t m_PlayOrder = 0; // ties in the virtual-voice ranking go to the older channel
};
} // namespace audiokit
