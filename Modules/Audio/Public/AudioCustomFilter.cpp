// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioCustomFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptAssetCache.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/ScriptComponents/ScriptingThreadAttachScope.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"

// The DSP's user data: the filter (null once cleaned up) and the lock that orders Cleanup against a running
// callback. Owned by the filter and freed after its DSP is released, so the kit never calls into a freed record.
struct AudioCustomFilter::Record
{
    // Cleared only by Cleanup and read by ReadCallback under `lock`; once it is null, a callback
    // copies its input to the output and never touches the filter.
    AudioCustomFilter* filter = nullptr;
    // ReadCallback holds this for the whole script run, so Cleanup waits here until a running
    // block has ended, and the filter stays valid throughout Process.
    std::mutex lock;
};

namespace
{
// Every filter that exists, so that a restart of the kit can rebuild their DSPs. Main thread.
std::vector<AudioCustomFilter*> s_CustomFilterLive;
} // namespace

void ScriptFilterBuffers::Reallocate(size_t capacity)
{
    // Process holds the same lock while it works on a raw pointer into `samples`, so the vector
    // cannot be reallocated under a running script.
    std::lock_guard<std::mutex> guard(lock);
    samples.assign(capacity, 0.0f);
}

AudioCustomFilter::AudioCustomFilter(Behaviour* owner, ScriptCall call) : m_Owner(owner), m_Call(call)
{
    // Registered even when Init creates nothing, so a filter made while audio is off still gets
    // its DSP from RestoreScriptFilters.
    s_CustomFilterLive.push_back(this);
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    // Cleanup goes first: it waits out a running callback while the members that callback reads
    // still exist.
    Cleanup();
    s_CustomFilterLive.erase(std::find(s_CustomFilterLive.begin(), s_CustomFilterLive.end(), this));
}

void SaveAndCleanupScriptFilters()
{
    for (AudioCustomFilter* filter : s_CustomFilterLive)
    {
        bool bypass = false;
        // The bypass state has to be read before Cleanup drops the DSP. Without a DSP, or when the
        // query fails, the previously saved value stays.
        if (audiokit::DSP* dsp = filter->GetDSP(); dsp != nullptr && dsp->GetBypass(&bypass) == audiokit::kOK)
            filter->SetSavedBypassState(bypass);
        filter->Cleanup();
    }
}

void RestoreScriptFilters()
{
    // Init creates a DSP bypassed, so the saved state must be set again here. A filter whose
    // creation fails is skipped and stays listed for a later attempt.
    for (AudioCustomFilter* filter : s_CustomFilterLive)
        if (audiokit::DSP* dsp = filter->GetOrCreateDSP())
            AUDIO_KIT_CALL(dsp->SetBypass(filter->GetSavedBypassState()));
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Leaves `m_DSP` null without reporting anything; GetOrCreateDSP comes back here on each call
    // until a DSP exists.
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    if (m_DSP == nullptr)
    {
        // The record is filled in before the DSP is created, because the description carries its
        // address to the callback.
        m_Record = new Record();
        m_Record->filter = this;
        audiokit::DSPDescription description;
        description.process = &ReadCallback;
        description.userData = m_Record;
        if (!CheckKitCall(manager->GetFMODSystem()->CreateDSP(&description, &m_DSP), "Modules/Audio/Public/AudioCustomFilter",
                          __LINE__, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)"))
        {
            // Both pointers return to null, so the next GetOrCreateDSP starts from the beginning.
            m_DSP = nullptr;
            delete m_Record;
            m_Record = nullptr;
            return;
        }
        AUDIO_KIT_CALL(m_DSP->SetBypass(true));
    }
    // ReadCallback attaches the mixing thread to this domain before the script runs. Cleanup
    // resets it, so a rebuilt DSP picks up the domain current at that time.
    m_Domain = ScriptingGetCurrentDomain();
}

audiokit::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

// May be called repeatedly: without a DSP it only resets members. The order is fixed: stop the
// source, detach the filter from the record, release the DSP, then free the record.
void AudioCustomFilter::Cleanup()
{
    if (m_DSP != nullptr)
    {
        if (m_PlayingSource != nullptr)
        {
            AudioSource* source = m_PlayingSource;
            // Cleared before Stop, so anything Stop reaches that asks for the playing source
            // already gets null.
            m_PlayingSource = nullptr;
            source->Stop(true);
        }
        {
            // The scope ends before Release. If a release had to wait for a running callback while
            // this lock was held, that callback could in turn be waiting for the lock.
            std::lock_guard<std::mutex> guard(m_Record->lock);
            m_Record->filter = nullptr;
        }
        // A unit that could not be released loses its user data, so a later callback finds null
        // and passes its input on.
        if (!CheckKitCall(m_DSP->Release(), "Modules/Audio/Public/AudioCustomFilter", __LINE__, "m_DSP->release()"))
            m_DSP->SetUserData(nullptr);
        m_DSP = nullptr;
    }
    // The kit's release took the DSP out of every chain, so no callback can reach the record any more.
    delete m_Record;
    m_Record = nullptr;
    m_Domain = nullptr;
}

audiokit::Result AudioCustomFilter::ReadCallback(audiokit::DSP* dsp, const float* in, float* out, unsigned frames, int inChannels,
                                                 int /*outChannels: the output has the input's channels*/)
{
    // Samples over all channels: 1024 frames of 2 channels give 2048 floats. A negative channel
    // count is taken as 0.
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(std::max(inChannels, 0));
    void* userData = nullptr;
    const audiokit::Result result = dsp->GetUserData(&userData);
    // Every path that does not run the script passes the input on, so the mix never plays a stale block.
    if (result != audiokit::kOK || userData == nullptr)
    {
        std::copy_n(in, count, out);
        return result;
    }
    Record* record = static_cast<Record*>(userData);
    std::lock_guard<std::mutex> guard(record->lock);
    AudioCustomFilter* filter = record->filter;
    if (filter == nullptr || filter->m_Owner == nullptr || !filter->m_Owner->GetEnabled())
    {
        std::copy_n(in, count, out);
        return audiokit::kOK;
    }
    ScriptingThreadAttachScope attach(filter->m_Domain);
    filter->Process(in, out, frames, inChannels);
    return audiokit::kOK;
}

void AudioCustomFilter::Process(const float* in, float* out, unsigned frames, int inChannels)
{
    const uint32_t expected = frames * static_cast<uint32_t>(inChannels);
    // Copied up front, so every early return below leaves the unchanged input as the output.
    std::copy_n(in, expected, out);
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    ScriptFilterBuffers& buffers = manager->GetScriptBuffers();
    // Taken while ReadCallback already holds the record's lock; keep that order. It also means
    // that only one filter's script runs at a time.
    std::lock_guard<std::mutex> guard(buffers.lock);
    const uint32_t capacity = static_cast<uint32_t>(buffers.samples.size());
    // With room for 2048 floats, 1024 frames of 2 channels just fit, while 1024 frames of 6
    // channels (6144) are passed through.
    if (expected > capacity)
    {
        if (!m_WarnedCapacity)
            KORVA_WARNING("Audio filter block of %u samples does not fit the script buffer of %u samples; the block is "
                          "passed through.",
                          expected, capacity);
        m_WarnedCapacity = true;
        return;
    }
    // The script works on the shared block and not on `out`, so a rejected answer cannot spoil the
    // input copied there.
    float* samples = buffers.samples.data();
    std::copy_n(in, expected, samples);
    uint32_t answered = expected;
    if (!m_Call(*m_Owner, samples, &answered, capacity, inChannels))
        return;
    if (answered != expected)
    {
        if (!m_WarnedLength)
            KORVA_WARNING("OnAudioFilterRead of %s returned %u samples for a block of %u; the block is passed through.",
                          m_Owner->GetName(), answered, expected);
        m_WarnedLength = true;
        return;
    }
    bool zeroed = false;
    for (uint32_t i = 0; i < expected; ++i)
    {
        // Checked sample by sample: 0.5, NaN, 0.25 is played as 0.5, 0, 0.25, so one bad value
        // does not cost the whole block.
        const bool finite = std::isfinite(samples[i]);
        out[i] = finite ? samples[i] : 0.0f;
        zeroed |= !finite;
    }
    if (zeroed && !m_WarnedNonFinite)
    {
        KORVA_WARNING("OnAudioFilterRead of %s returned samples that are not finite numbers; they are played as silence.",
                      m_Owner->GetName());
        m_WarnedNonFinite = true;
    }
}

// False also covers an owner that is no script behaviour, a missing method or instance, and a
// failed array allocation; Process then keeps the input.
bool AudioCustomFilter::CallOnAudioFilterRead(Behaviour& owner, float* samples, uint32_t* count, uint32_t /*capacity*/,
                                              int channels)
{
    ScriptBehaviour* behaviour = dynamic_cast<ScriptBehaviour*>(&owner);
    if (behaviour == nullptr)
        return false;
    ScriptingMethodPtr method = behaviour->GetMethod(kSlotOnAudioFilterRead);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    if (method == nullptr || instance == nullptr)
        return false;
    ScriptingArrayPtr array = ScriptingArrayNew(GetCommonScriptingClasses().single, sizeof(float), *count);
    if (array == nullptr)
        return false;
    std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(float)), samples, *count * sizeof(float));
    ScriptingCall call(instance, method);
    call.AddArray(array);
    call.AddInt(channels);
    call.SetLogContext(owner.GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
    // Returns before anything is copied back, so `samples` and `*count` keep what the caller put
    // in.
    if (exception != nullptr)
        return false;
    *count = ScriptingArrayLength(array);
    std::memcpy(samples, ScriptingArrayElementAddress(array, 0, sizeof(float)), *count * sizeof(float));
    return true;
}

std::vector<audiokit::DSP*> GatherScriptFilterDSPs(GameObject& object, bool create)
{
    std::vector<audiokit::DSP*> dsps;
    for (int i = 0; i < object.GetComponentCount(); ++i)
    {
        // The cast gives null for components of other types, which are skipped without disturbing
        // the order of the rest.
        ScriptBehaviour* behaviour = dynamic_cast<ScriptBehaviour*>(object.GetComponentAtIndex(i));
        if (behaviour == nullptr)
            continue;
        if (audiokit::DSP* dsp = create ? behaviour->GetOrCreateAudioFilterDSP() : behaviour->GetAudioFilterDSP())
            dsps.push_back(dsp);
    }
    return dsps;
}
