// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The running side of the audio manager: frame and fixed-step passes, scheduled starts, pause bookkeeping and
// the kit queries.
#include <cmath>

#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/AudioScriptNotifications.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"

// Drives one frame of audio: mixers are evaluated first, then scheduled starts are placed on the
// mix clock, then listeners, sources and reverb zones update, and the kit's own update closes the
// pass. Objects take part through list nodes they hold themselves, so joining or leaving is a
// matter of linking that node. The pause setters share one path that keeps count of the mix clock
// spent paused, and scheduled starts add that count to their times. With no kit system the frame
// passes and clock queries do nothing or answer zero.
void AudioManager::FrameUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    // Mixers move on by the frame's game time, or by the real time since the previous frame when they ignore the
    // time scale.
    const TimeManager* time = GetTimeManagerPtr();
    const double now = time != nullptr ? time->GetRealtime() : 0.0;
    // A negative last time means there is no previous frame to measure from, so the first step is
    // 0 instead of the whole time since startup. The difference is taken in double and narrowed
    // afterwards: 12.52 - 12.50 gives a step of 0.02 even when the running time has grown too
    // large for a float to hold such small steps.
    const float realStep = m_LastMixerRealtime >= 0.0 ? static_cast<float>(now - m_LastMixerRealtime) : 0.0f;
    m_LastMixerRealtime = now;
    for (ListNode<AudioMixer>* node = m_Mixers.GetFirst(); node != nullptr;)
    {
        ListNode<AudioMixer>* next = m_Mixers.GetNext(node);
        AudioMixer& mixer = *node->GetOwner();
        mixer.UpdateMixer(mixer.UpdatesInUnscaledTime() ? realStep : time != nullptr ? time->GetDeltaTime() : 0.0f);
        node = next;
    }
    // Runs before the source loop below, so a source that starts here joins m_Sources in time to
    // get its first Update in the same frame.
    StartScheduledSources();
    // Listeners first, so sources measure against this frame's listener. The next node is read before each
    // call: an object may leave its list during its update.
    for (ListNode<AudioListener>* node = m_Listeners.GetFirst(); node != nullptr;)
    {
        ListNode<AudioListener>* next = m_Listeners.GetNext(node);
        node->GetOwner()->Update();
        node = next;
    }
    for (ListNode<AudioSource>* node = m_Sources.GetFirst(); node != nullptr;)
    {
        ListNode<AudioSource>* next = m_Sources.GetNext(node);
        node->GetOwner()->Update();
        node = next;
    }
    for (ListNode<AudioReverbZone>* node = m_ReverbZones.GetFirst(); node != nullptr;)
    {
        ListNode<AudioReverbZone>* next = m_ReverbZones.GetNext(node);
        node->GetOwner()->Update();
        node = next;
    }
    EffectHostStatus& status = GetEffectHostStatus();
    status.sampleRate = static_cast<uint32_t>(GetOutputSampleRate());
    // Replaces the two lowest bits and keeps the others: bit 0 is set on each pass, bit 1 follows
    // the player pause. Flags of 0x13 become 0x11 while the player is not paused.
    status.flags = (status.flags & ~3u) | 1u | (m_PausedByPlayer ? 2u : 0u);
    AUDIO_KIT_CALL(m_FMODSystem->Update());
    // A requested restart waits until the lists have been walked and the kit has updated, so none
    // of the loops above has the system replaced under it. The flag is cleared before the restart,
    // so a request raised during it is kept for the next frame.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        RestartAudioSystem();
    }
    DispatchConfigurationChanged();
    NotifyScriptsOfAudioManagerUpdate();
}

// Fixed-step counterpart of FrameUpdate, with the same listeners-before-sources order. It leaves
// mixers, scheduled starts and the kit's update to the frame pass, so several fixed steps in one
// frame do not advance them.
void AudioManager::FixedFrameUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    for (ListNode<AudioListener>* node = m_Listeners.GetFirst(); node != nullptr;)
    {
        ListNode<AudioListener>* next = m_Listeners.GetNext(node);
        node->GetOwner()->FixedUpdate();
        node = next;
    }
    for (ListNode<AudioSource>* node = m_Sources.GetFirst(); node != nullptr;)
    {
        ListNode<AudioSource>* next = m_Sources.GetNext(node);
        node->GetOwner()->FixedUpdate();
        node = next;
    }
}

// Scheduled time: > 0 an absolute time on the script-visible mix time line (seconds, paused spans excluded),
// < 0 a delay from now stored negated, 0 at once.
void AudioManager::StartScheduledSources()
{
    const uint64_t clock = GetMixClock();
    for (ListNode<AudioSource>* node = m_ScheduledSources.GetFirst(); node != nullptr;)
    {
        ListNode<AudioSource>* next = m_ScheduledSources.GetNext(node);
        AudioSource& source = *node->GetOwner();
        SoundChannelInstance* channel = source.GetChannel().Get();
        if (channel != nullptr)
        {
            const double time = source.GetScheduledTime();
            if (time != 0.0)
            {
                const double rate = GetOutputSampleRate();
                // With a rate of 48000, a time of 2.0 and 24000 paused samples, the start is 96000
                // + 24000 = 120000 on the raw mix clock. A time of -0.5 gives the current clock
                // plus 24000; no paused span is added, because the clock already contains it.
                const uint64_t start = time > 0.0 ? static_cast<uint64_t>(time * rate) + m_PausedMixClock
                                                  : clock + static_cast<uint64_t>(-time * rate);
                // The kit takes the 64-bit start as two 32-bit halves, high word first, the same
                // split GetMixClock puts together again.
                channel->setDelay(audiokit::kDelayDSPClockStart, static_cast<uint32_t>(start >> 32),
                                  static_cast<uint32_t>(start & 0xFFFFFFFFu));
                source.SetHasScheduledStartDelay(true);
            }
            AddPlayingSource(source);
            source.UpdatePauseState();
        }
        node = next;
    }
    // Sources without a channel lose their schedule here.
    m_ScheduledSources.Clear();
}

void AudioManager::SetRequestPause(bool pause)
{
    if (m_PausedByRequest == pause)
        return;
    m_PausedByRequest = pause;
    ApplyPauseState();
}

// Leaving the player pause while the no-sound fallback is on restarts the audio system first, so
// that ApplyPauseState then works on the restarted system.
void AudioManager::SetPlayerPaused(bool pause)
{
    if (m_PausedByPlayer == pause)
        return;
    m_PausedByPlayer = pause;
    if (!pause && m_NoSoundFallback)
    {
        RestartAudioSystem();
        m_NoSoundFallback = false;
    }
    ApplyPauseState();
}

// The player pause holds for everyone; a request pause can be ignored. With only the request pause
// set, a source that ignores it gets false and others get true.
bool AudioManager::IsPausedFor(bool ignoresRequestPause) const
{
    return m_PausedByPlayer || (m_PausedByRequest && !ignoresRequestPause);
}

// Both kinds of pause share one span: it opens when the first begins and closes when neither is
// left, so overlapping pauses are not counted twice. A pause from clock 48000 to 120000 adds 72000
// samples to m_PausedMixClock. A start of 0 stands for "no open span". Without a system only the
// flags set by the callers change.
void AudioManager::ApplyPauseState()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t clock = GetMixClock();
    const bool paused = m_PausedByPlayer || m_PausedByRequest;
    if (paused && m_PauseStartMixClock == 0)
        m_PauseStartMixClock = clock;
    else if (!paused && m_PauseStartMixClock != 0)
    {
        m_PausedMixClock += clock - m_PauseStartMixClock;
        m_PauseStartMixClock = 0;
    }
    for (ListNode<AudioSource>* node = m_Sources.GetFirst(); node != nullptr;)
    {
        ListNode<AudioSource>* next = m_Sources.GetNext(node);
        node->GetOwner()->UpdatePauseState();
        node = next;
    }
}

uint64_t AudioManager::GetMixClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned high = 0, low = 0;
    m_FMODSystem->GetDSPClock(&high, &low);
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301. The low word alone would wrap after about 24.9 hours at
    // 48000 samples a second.
    return (static_cast<uint64_t>(high) << 32) | low;
}

int32_t AudioManager::GetOutputSampleRate() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int rate = 0;
    m_FMODSystem->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

int32_t AudioManager::GetDriverCount() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int numDrivers = 0;
    AUDIO_KIT_CALL(m_FMODSystem->GetNumDrivers(&numDrivers));
    return numDrivers;
}

int32_t AudioManager::GetMixBufferLength() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned blockSize = 0;
    AUDIO_KIT_CALL(m_FMODSystem->GetDSPBufferSize(&blockSize, nullptr));
    return static_cast<int32_t>(blockSize);
}

// Modes 1 to 6 index the table from zero, so mode 5 answers 6 channels. A mode outside that range,
// or no running system, answers stereo.
int32_t AudioManager::GetSpeakerChannelCount() const
{
    static const int32_t kChannels[] = {1, 2, 4, 5, 6, 8};
    const int32_t mode = m_ActiveConfiguration.speakerMode;
    if (m_FMODSystem == nullptr || mode < 1 || mode > 6)
        return 2;
    return kChannels[mode - 1];
}

// When several listeners are linked, the last one in the list counts as active; GetFirstListener
// answers the head instead.
AudioListener* AudioManager::GetActiveListener() const
{
    ListNode<AudioListener>* last = m_Listeners.GetLast();
    return last != nullptr ? last->GetOwner() : nullptr;
}

AudioListener* AudioManager::GetFirstListener() const
{
    ListNode<AudioListener>* first = m_Listeners.GetFirst();
    return first != nullptr ? first->GetOwner() : nullptr;
}

void AudioManager::AddPlayingSource(AudioSource& source)
{
    m_Sources.PushBack(source.GetPlayingNode());
}

// Only stores the time and links the source; the channel gets its delay in the next
// StartScheduledSources, which also empties the list.
void AudioManager::ScheduleSource(AudioSource& source, double time)
{
    source.SetScheduledTime(time);
    m_ScheduledSources.PushBack(source.GetScheduleNode());
}

void AudioManager::RemoveScheduledSource(AudioSource& source)
{
    source.GetScheduleNode().RemoveFromList();
}

void AudioManager::AddMixer(AudioMixer& mixer)
{
    m_Mixers.PushBack(mixer.GetManagerNode());
}

// A null mixer means everything: playing sources set up their groups again and each listed mixer
// reconnects. Otherwise only mixers that output into the given one reconnect, and sources are left
// alone.
void AudioManager::RerouteMixerUsers(AudioMixer* mixer)
{
    if (mixer == nullptr)
        for (ListNode<AudioSource>* node = m_Sources.GetFirst(); node != nullptr;)
        {
            ListNode<AudioSource>* next = m_Sources.GetNext(node);
            node->GetOwner()->SetupGroups();
            node = next;
        }
    for (ListNode<AudioMixer>* node = m_Mixers.GetFirst(); node != nullptr; node = m_Mixers.GetNext(node))
        if (mixer == nullptr || node->GetOwner()->GetOutputMixer() == mixer)
            node->GetOwner()->ConnectMixerOutput();
}

void AudioManager::ForgetMixerOutput(AudioMixer& mixer)
{
    // SetOutput copies four words from its argument even for a null mixer, so it needs a real
    // array here.
    const uint32_t none[4] = {};
    for (ListNode<AudioMixer>* node = m_Mixers.GetFirst(); node != nullptr; node = m_Mixers.GetNext(node))
        if (node->GetOwner()->GetOutputMixer() == &mixer)
        {
            // The output is cleared before the reconnect, because ConnectMixerOutput reads it to
            // choose its target.
            node->GetOwner()->SetOutput(nullptr, none);
            node->GetOwner()->ConnectMixerOutput();
        }
}

void AudioManager::AddReverbZone(AudioReverbZone& zone)
{
    m_ReverbZones.PushBack(zone.m_ManagerNode);
    RebuildReverb(zone);
}

// Reuses the zone's reverb when it has one, so it can be called again. If creation fails the error
// is logged and the zone stays linked without a reverb, which UpdateReverbPlacement and
// ReleaseReverb both accept.
void AudioManager::RebuildReverb(AudioReverbZone& zone)
{
    if (m_DisableAudio || m_FMODSystem == nullptr)
        return;
    if (zone.m_Reverb == nullptr)
    {
        const int result = m_FMODSystem->CreateReverb(&zone.m_Reverb);
        if (result != audiokit::kOK)
        {
            KORVA_ERROR("%s", audiokit::ErrorText(result));
            return;
        }
    }
    AUDIO_KIT_CALL(zone.m_Reverb->SetActive(true));
    RouteReverbIntoMaster();
    UpdateReverbPlacement(zone);
    AUDIO_KIT_CALL(m_FMODSystem->Update());
}

void AudioManager::UpdateReverbPlacement(AudioReverbZone& zone)
{
    if (zone.m_Reverb == nullptr)
        return;
    const audiokit::Vector position{zone.m_Position.x, zone.m_Position.y, zone.m_Position.z};
    AUDIO_KIT_CALL(zone.m_Reverb->Set3DAttributes(&position, zone.m_MinDistance, zone.m_MaxDistance));
    const audiokit::ReverbProperties properties = GetReverbZoneProperties(zone);
    AUDIO_KIT_CALL(zone.m_Reverb->SetProperties(&properties));
}

void AudioManager::ReleaseReverb(AudioReverbZone& zone)
{
    if (zone.m_Reverb == nullptr)
        return;
    AUDIO_KIT_CALL(zone.m_Reverb->Release());
    // Null marks the reverb as gone: a second release returns early and RebuildReverb creates a
    // new one.
    zone.m_Reverb = nullptr;
}

// A source can be linked in the playing and the schedule list through separate nodes, so both are
// unlinked.
void AudioManager::RemoveSource(AudioSource& source)
{
    source.GetPlayingNode().RemoveFromList();
    source.GetScheduleNode().RemoveFromList();
}
