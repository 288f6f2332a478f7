// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/sound/SoundChannel.h"

#include <algorithm>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectPluginHost.h"
#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"

template <> const char* SoundUserDataGeneric<SoundChannelInstance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}

using Buffer = SoundChannelInstance::ParameterBuffer;

namespace
{
// The flag bit that marks the high word of delay `type` as waiting. The shift relies on the bits
// of the delay types lying side by side in type order: type 0 gives kDelayHi0 itself, type 2 the
// bit two places above it. Adding a delay type therefore needs free bits after both the high and
// the low run.
uint32_t DelayHiFlag(int type)
{
    return static_cast<uint32_t>(Buffer::kDelayHi0) << type;
}

uint32_t DelayLoFlag(int type)
{
    return static_cast<uint32_t>(Buffer::kDelayLo0) << type;
}
} // namespace

// Sends the settings that were stored while no kit channel existed. A flag marks each waiting
// value and is cleared as the value is sent, so a later call does not send it again and settings
// that were never made leave the channel's own defaults alone.
void Buffer::Apply(audiokit::Channel* channel)
{
    // kAnyBuffered is a summary bit set beside each individual flag, so a channel without waiting
    // settings costs a single test.
    if ((flags & kAnyBuffered) == 0)
        return;
    flags &= ~kAnyBuffered;
    if ((flags & kMute) != 0)
    {
        flags &= ~kMute;
        AUDIO_KIT_CALL(channel->SetMute(mute));
    }
    if ((flags & kLoop) != 0)
    {
        flags &= ~kLoop;
        channel->SetMode(loop ? audiokit::kModeLoopNormal : audiokit::kModeLoopOff);
    }
    if ((flags & kPosition) != 0)
    {
        flags &= ~kPosition;
        AUDIO_KIT_CALL(channel->SetPosition(position_pcm, audiokit::kTimeUnitPCM));
    }
    if ((flags & kGroup) != 0)
    {
        flags &= ~kGroup;
        AUDIO_KIT_CALL(channel->SetChannelGroup(group));
    }
    if ((flags & kPriority) != 0)
    {
        flags &= ~kPriority;
        AUDIO_KIT_CALL(channel->SetPriority(priority));
    }
    if ((flags & kReverb) != 0)
    {
        flags &= ~kReverb;
        AUDIO_KIT_CALL(channel->SetReverbProperties(&reverbproperties));
    }
    // The three DSP-clock delays; the end-in-milliseconds delay is kept but not pushed here.
    for (int type : {audiokit::kDelayDSPClockStart, audiokit::kDelayDSPClockEnd, audiokit::kDelayDSPClockPause})
    {
        // Testing the high flag is enough: setDelay sets and clears the high and low flags of a
        // type together.
        if ((flags & DelayHiFlag(type)) == 0)
            continue;
        flags &= ~(DelayHiFlag(type) | DelayLoFlag(type));
        AUDIO_KIT_CALL(channel->SetDelay(static_cast<audiokit::DelayType>(type), delayhi[type], delaylo[type]));
    }
    if ((flags & kPan) != 0)
    {
        flags &= ~kPan;
        AUDIO_KIT_CALL(channel->SetPan(pan));
    }
    if ((flags & kPos) != 0)
    {
        flags &= ~(kPos | kVel);
        AUDIO_KIT_CALL(channel->Set3DAttributes(&pos, &vel));
    }
    // kMinDist stands for the pair here, because set3DMinMaxDistance flags both distances together
    // and the kit takes them in one call.
    if ((flags & kMinDist) != 0)
    {
        flags &= ~(kMinDist | kMaxDist);
        AUDIO_KIT_CALL(channel->Set3DMinMaxDistance(minDist, maxDist));
    }
    if ((flags & kPanLevel) != 0)
    {
        flags &= ~kPanLevel;
        AUDIO_KIT_CALL(channel->Set3DPanLevel(panlevel));
    }
    if ((flags & kSpread) != 0)
    {
        flags &= ~kSpread;
        AUDIO_KIT_CALL(channel->Set3DSpread(spread));
    }
}

// The wrapper starts without a kit channel; setters fill the parameter buffer until SetKitChannel
// attaches one. The shared weak data is created with it and points back at it, so handles can tell
// when it is gone.
SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_SoundHandle(sound), m_SoundNode(this), m_PendingNode(this), m_ManagerNode(this), m_ChannelPaused(paused),
      m_WeakData(KORVA_NEW(WeakPtr<SoundChannelInstance>::SharedData, kMemAudio)(kMemAudio, this))
{
    // The kit channel later carries the address of m_UserData, and KitChannelCallback finds this
    // wrapper through it. The object must therefore stay at one address while a channel is
    // attached.
    m_UserData.Set(this);
    if (SoundManager* manager = GetSoundManager())
        manager->m_AllChannels.PushBack(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    // Still set only when the wrapper ends without Stop, for example when the sound plays to its
    // end; Stop releases the unit itself and clears the pointer.
    if (m_AmbisonicDSP != nullptr)
        m_AmbisonicDSP->Release();
    m_SoundNode.RemoveFromList();
    m_PendingNode.RemoveFromList();
    m_ManagerNode.RemoveFromList();
    // A finished stream lets its clip drop the handle, so the next play opens a fresh stream.
    if (const SoundHandle::Instance* instance = m_SoundHandle.GetInstance())
        if ((instance->m_Mode & audiokit::kModeCreateStream) != 0 && instance->m_Resource.m_Size != 0)
            if (SampleClip* clip = instance->GetClip())
                clip->ReleaseSoundIfHandle(m_SoundHandle);
    // Clearing the target comes before giving up the reference, as the shared data may outlive
    // this object in SoundChannel handles; their Get then yields null instead of a dangling
    // pointer.
    m_WeakData->SetTarget(nullptr);
    m_WeakData->Release();
    // Released last, because the stream check above still reads the sound instance and hands this
    // handle to the clip.
    m_SoundHandle.Release();
}

// The common tail of the setters; it returns from the enclosing method on both paths, so nothing
// after it runs. The caller stores the value in m_ParameterBuffer first. Without a kit channel the
// value is only flagged for Apply and 0 is returned; `call` is not evaluated then, which is why it
// may dereference m_KitChannel. With a channel the flag is dropped, so that an older waiting value
// cannot be sent later over the new one, and the kit's result is returned.
#define BUFFERED_PUSH(flag, call)                                                                                                \
    do                                                                                                                           \
    {                                                                                                                            \
        if (m_KitChannel == nullptr)                                                                                             \
        {                                                                                                                        \
            m_ParameterBuffer.flags |= (flag) | Buffer::kAnyBuffered;                                                            \
            return 0;                                                                                                            \
        }                                                                                                                        \
        m_ParameterBuffer.flags &= ~(flag);                                                                                      \
        return AUDIO_KIT_RESULT(call);                                                                                           \
    } while (0)

int SoundChannelInstance::setMute(bool mute)
{
    AudioRequireMainThread("int SoundChannelInstance::setMute(bool)");
    m_ParameterBuffer.mute = mute;
    BUFFERED_PUSH(Buffer::kMute, m_KitChannel->SetMute(mute));
}

int SoundChannelInstance::setPan(float pan)
{
    AudioRequireMainThread("int SoundChannelInstance::setPan(float)");
    m_ParameterBuffer.pan = pan;
    BUFFERED_PUSH(Buffer::kPan, m_KitChannel->SetPan(pan));
}

int SoundChannelInstance::setPriority(int priority)
{
    AudioRequireMainThread("int SoundChannelInstance::setPriority(int)");
    m_ParameterBuffer.priority = priority;
    BUFFERED_PUSH(Buffer::kPriority, m_KitChannel->SetPriority(priority));
}

int SoundChannelInstance::setChannelGroup(audiokit::ChannelGroup* group)
{
    AudioRequireMainThread("int SoundChannelInstance::setChannelGroup(audiokit::ChannelGroup *)");
    // Only the pointer is kept, so a group set before the kit channel exists must still be alive
    // when the buffer is applied.
    m_ParameterBuffer.group = group;
    BUFFERED_PUSH(Buffer::kGroup, m_KitChannel->SetChannelGroup(group));
}

int SoundChannelInstance::set3DAttributes(const audiokit::Vector* position, const audiokit::Vector* velocity)
{
    AudioRequireMainThread("int SoundChannelInstance::set3DAttributes(const audiokit::Vector *, const audiokit::Vector *)");
    // The flags follow the arguments: a null pointer leaves both the stored vector and its flag as
    // they were, so position and velocity can be set in separate calls.
    uint32_t flags = 0;
    if (position != nullptr)
    {
        m_ParameterBuffer.pos = *position;
        flags |= Buffer::kPos;
    }
    if (velocity != nullptr)
    {
        m_ParameterBuffer.vel = *velocity;
        flags |= Buffer::kVel;
    }
    BUFFERED_PUSH(flags, m_KitChannel->Set3DAttributes(position, velocity));
}

int SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    AudioRequireMainThread("int SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_ParameterBuffer.minDist = minDistance;
    m_ParameterBuffer.maxDist = maxDistance;
    // With a channel attached, the pair is put in order before it is sent: (5, 2) goes out as (5,
    // 5) and (-1, 3) as (0, 3).
    const float sentMin = minDistance > 0.0f ? minDistance : 0.0f;
    const float sentMax = std::max(sentMin, maxDistance);
    BUFFERED_PUSH(Buffer::kMinDist | Buffer::kMaxDist, m_KitChannel->Set3DMinMaxDistance(sentMin, sentMax));
}

int SoundChannelInstance::set3DPanLevel(float level)
{
    AudioRequireMainThread("int SoundChannelInstance::set3DPanLevel(float)");
    m_ParameterBuffer.panlevel = level;
    BUFFERED_PUSH(Buffer::kPanLevel, m_KitChannel->Set3DPanLevel(std::clamp(level, 0.0f, 1.0f)));
}

int SoundChannelInstance::set3DSpread(float degrees)
{
    AudioRequireMainThread("int SoundChannelInstance::set3DSpread(float)");
    m_ParameterBuffer.spread = degrees;
    BUFFERED_PUSH(Buffer::kSpread, m_KitChannel->Set3DSpread(std::clamp(degrees, 0.0f, 360.0f)));
}

int SoundChannelInstance::setReverbProperties(const audiokit::ReverbChannelProperties* properties)
{
    AudioRequireMainThread("int SoundChannelInstance::setReverbProperties(const audiokit::ReverbChannelProperties *)");
    if (properties != nullptr)
        m_ParameterBuffer.reverbproperties = *properties;
    // There is nothing to store for null, and going on would flag kReverb and make Apply send a
    // block the caller never supplied.
    if (properties == nullptr && m_KitChannel == nullptr)
        return 0;
    BUFFERED_PUSH(Buffer::kReverb, m_KitChannel->SetReverbProperties(properties));
}

int SoundChannelInstance::getReverbProperties(audiokit::ReverbChannelProperties* outProperties)
{
    AudioRequireMainThread("int SoundChannelInstance::getReverbProperties(audiokit::ReverbChannelProperties *)");
    // The stored block is the answer while no kit channel exists; with one, the kit is asked as
    // well and its result is returned.
    if (outProperties != nullptr)
        *outProperties = m_ParameterBuffer.reverbproperties;
    if (m_KitChannel == nullptr)
        return 0;
    return AUDIO_KIT_RESULT(m_KitChannel->GetReverbProperties(outProperties));
}

int SoundChannelInstance::setDelay(audiokit::DelayType type, uint32_t high, uint32_t low)
{
    AudioRequireMainThread("int SoundChannelInstance::setDelay(audiokit::DelayType, unsigned int, unsigned int)");
    // The type is used as an array index and as a shift count below, so it is checked before
    // either use.
    if (type < audiokit::kDelayEndMS || type >= audiokit::kDelayTypeCount)
        return audiokit::kErrInvalidParam;
    m_ParameterBuffer.delayhi[type] = high;
    m_ParameterBuffer.delaylo[type] = low;
    if (m_KitChannel == nullptr)
    {
        m_ParameterBuffer.flags |= DelayHiFlag(type) | DelayLoFlag(type) | Buffer::kAnyBuffered;
        return 0;
    }
    // Both words go to the kit now, so a pair left from before the channel was attached must not
    // be sent again by Apply.
    m_ParameterBuffer.flags &= ~(DelayHiFlag(type) | DelayLoFlag(type));
    return AUDIO_KIT_RESULT(m_KitChannel->SetDelay(type, high, low));
}

int SoundChannelInstance::getDelay(audiokit::DelayType type, uint32_t* outHigh, uint32_t* outLow) const
{
    AudioRequireMainThread("int SoundChannelInstance::getDelay(audiokit::DelayType, unsigned int *, unsigned int *)");
    if (type < audiokit::kDelayEndMS || type >= audiokit::kDelayTypeCount)
        return audiokit::kErrInvalidParam;
    // Answers from the stored words without asking the kit, so it reports what setDelay last
    // accepted, whether or not that has been sent. Either output may be null.
    if (outHigh != nullptr)
        *outHigh = m_ParameterBuffer.delayhi[type];
    if (outLow != nullptr)
        *outLow = m_ParameterBuffer.delaylo[type];
    return 0;
}

// Does not use BUFFERED_PUSH because a kit channel may refuse a seek for the moment: kErrNotReady
// puts the position back in the buffer. The method returns 0 in every case, so callers do not
// learn of a refused or failed seek from the result.
int SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    AudioRequireMainThread("int SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_ParameterBuffer.position_pcm = position;
    if (m_KitChannel == nullptr)
    {
        m_ParameterBuffer.flags |= Buffer::kPosition | Buffer::kAnyBuffered;
        return 0;
    }
    m_ParameterBuffer.flags &= ~Buffer::kPosition;
    const int result = m_KitChannel->SetPosition(position, audiokit::kTimeUnitPCM);
    if (result == audiokit::kErrNotReady)
        m_ParameterBuffer.flags |= Buffer::kPosition | Buffer::kAnyBuffered; // Update retries it
    else
        AUDIO_KIT_CALL(result);
    return 0;
}

int SoundChannelInstance::SetLoop(bool loop)
{
    AudioRequireMainThread("int SoundChannelInstance::SetLoop(bool)");
    m_ParameterBuffer.loop = loop;
    BUFFERED_PUSH(Buffer::kLoop, m_KitChannel->SetMode(loop ? audiokit::kModeLoopNormal : audiokit::kModeLoopOff));
}

#undef BUFFERED_PUSH

int SoundChannelInstance::isPlaying(bool* outPlaying) const
{
    AudioRequireMainThread("int SoundChannelInstance::isPlaying(bool *)");
    // Before a kit channel is attached the sound counts as not playing, and the call still
    // succeeds.
    if (m_KitChannel == nullptr)
    {
        *outPlaying = false;
        return 0;
    }
    return m_KitChannel->IsPlaying(outPlaying);
}

int SoundChannelInstance::isVirtual(bool* outVirtual) const
{
    AudioRequireMainThread("int SoundChannelInstance::isVirtual(bool *)");
    // Without a kit channel nothing can be heard, so the sound counts as virtual.
    if (m_KitChannel == nullptr)
    {
        *outVirtual = true;
        return 0;
    }
    return m_KitChannel->IsVirtual(outVirtual);
}

void SoundChannelInstance::UpdateVolume()
{
    if (m_KitChannel == nullptr)
        return;
    // The kit has one volume per channel, so both factors are multiplied here: attenuation 0.5 and
    // volume 0.8 send 0.4. A change to either member is heard only after this method runs again.
    const float mixVolume = m_DistanceAttenuation * m_Volume;
    AUDIO_KIT_CALL(m_KitChannel->SetVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    // Scales the channel's original rate rather than its current one, so repeated calls do not add
    // up: pitch 1.5, Doppler 1 and a base of 48000 give 72000 each time.
    if (m_KitChannel != nullptr)
        AUDIO_KIT_CALL(m_KitChannel->SetFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_KitChannel != nullptr)
        AUDIO_KIT_CALL(m_KitChannel->SetPaused(m_ChannelPaused));
}

// Attaches the kit channel and brings it up to date with everything set so far. Null only
// detaches: stored settings stay, and later setters go back to filling the buffer.
void SoundChannelInstance::SetKitChannel(audiokit::Channel* channel)
{
    AudioRequireMainThread("void SoundChannelInstance::SetKitChannel(audiokit::Channel *)");
    m_KitChannel = channel;
    if (channel == nullptr)
        return;
    // A decoder created before the channel arrived is added here; CreateAmbisonicDecoder adds it
    // itself when the channel came first.
    if (m_AmbisonicDSP != nullptr)
        AUDIO_KIT_CALL(channel->AddDSP(m_AmbisonicDSP));
    // Set before the callback, which needs the user data to find its wrapper.
    AUDIO_KIT_CALL(channel->SetUserData(&m_UserData));
    AUDIO_KIT_CALL(channel->SetCallback(&SoundChannelInstance::KitChannelCallback));
    // The rate must be read before the buffered parameters are applied: UpdatePitch overwrites the
    // channel's frequency, and a later read would take the scaled rate as the base.
    AUDIO_KIT_CALL(channel->GetFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (m_KitChannel == nullptr)
        return;
    m_ParameterBuffer.Apply(m_KitChannel);
    // Volume, pitch and pause have no buffer flags; they are worked out from the members and sent
    // each time. Pause comes last, so a channel released by it already has its other settings.
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

// Retries a seek the kit was not ready for. The flag is cleared only on success, so each call
// tries again until the kit accepts the position; SetPositionPCM replaces the waiting value in the
// meantime.
void SoundChannelInstance::Update()
{
    if (m_KitChannel == nullptr || (m_ParameterBuffer.flags & Buffer::kPosition) == 0)
        return;
    if (m_KitChannel->SetPosition(m_ParameterBuffer.position_pcm, audiokit::kTimeUnitPCM) == audiokit::kOK)
        m_ParameterBuffer.flags &= ~Buffer::kPosition;
}

// Ends the sound and this wrapper with it. Callers must not use the instance afterwards; a
// SoundChannel handle reads null from then on.
void SoundChannelInstance::Stop()
{
    AudioRequireMainThread("void SoundChannelInstance::Stop()");
    if (m_AmbisonicDSP != nullptr)
    {
        m_AmbisonicDSP->Release();
        // Cleared because the destructor, which runs before this method ends, would otherwise
        // release the unit a second time.
        m_AmbisonicDSP = nullptr;
    }
    // No kit channel means no end callback to destroy the wrapper, so it is deleted directly.
    if (m_KitChannel == nullptr)
    {
        KORVA_DELETE(this, kMemAudio);
        return;
    }
    // The kit runs the end callback inside Stop, and the callback destroys this wrapper. A kit channel that is
    // gone already raises no callback, so the wrapper ends itself then.
    if (!AUDIO_KIT_CALL(m_KitChannel->Stop()))
    {
        m_KitChannel = nullptr;
        KORVA_DELETE(this, kMemAudio);
    }
}

audiokit::Result SoundChannelInstance::KitChannelCallback(audiokit::Channel* channel, audiokit::ChannelCallbackType type, void*,
                                                          void*)
{
    void* userData = nullptr;
    if (!AUDIO_KIT_CALL(channel->GetUserData(&userData)))
        return audiokit::kOK;
    SoundChannelInstance* instance = SoundUserDataGeneric<SoundChannelInstance>::OwnerFromUserData(userData);
    // Only the end of the channel matters here; other callback types leave the wrapper alive.
    if (instance == nullptr || type != audiokit::kChannelCallbackEnd)
        return audiokit::kOK;
    // The user data points into the instance deleted below, so the channel must let go of it
    // first.
    AUDIO_KIT_CALL(channel->SetUserData(nullptr));
    instance->m_KitChannel = nullptr;
    KORVA_DELETE(instance, kMemAudio);
    return audiokit::kOK;
}

// The returned handle is weak and does not keep the instance alive. The instance lives until Stop
// or the kit's end callback deletes it, so dropping the handle does not stop the sound, and each
// use has to check Get for null.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    KORVA_ASSERT_MAIN_THREAD();
    SoundChannelInstance* instance = KORVA_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    return SoundChannel(instance->GetWeakData());
}

SoundChannelInstance* SoundChannel::Get() const
{
    return m_Weak.Get();
}

// Creates the decoder once per wrapper. Later calls return the existing unit and ignore `kind` and
// `data`; the result is null when the manager, its kit system or a definition for `kind` is
// absent. The wrapper keeps ownership, so callers must not release the unit.
audiokit::DSP* SoundChannelInstance::CreateAmbisonicDecoder(uint64_t kind, AudioEffectAmbisonicData* data)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (m_AmbisonicDSP != nullptr || manager == nullptr || manager->GetFMODSystem() == nullptr)
        return m_AmbisonicDSP;
    AudioEffectDefinitionEntry* definition = manager->FindAmbisonicDecoderDefinition(kind);
    if (definition == nullptr)
        return nullptr;
    m_AmbisonicDSP = CreatePluginDSP(*definition, *manager->GetFMODSystem(), nullptr, nullptr, data, nullptr);
    if (m_AmbisonicDSP != nullptr && m_KitChannel != nullptr)
        AUDIO_KIT_CALL(m_KitChannel->AddDSP(m_AmbisonicDSP));
    return m_AmbisonicDSP;
}
