// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A script filter: the kit DSP behind a script behaviour whose script has OnAudioFilterRead. Each block the kit
// mixes through the DSP is handed to the script as interleaved floats with the channel count, and the script's
// samples become the DSP's output.
//
// Ownership: the owning behaviour keeps the filter; destroying the filter (or Cleanup) releases the DSP, stops a
// source that plays it and makes a callback that still runs pass its input through. Threads: construction,
// GetOrCreateDSP and Cleanup on the main thread; the read callback on the mixing thread, ordered against Cleanup
// by the filter record's lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform/AudioKit/KitTypes.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class Behaviour;
class GameObject;
class AudioSource;
class AudioListener;

/// The one sample block every script filter shares, taking turns under `lock`. Sized at each start of the audio
/// system for the kit's block length times its widest channel count; a block that does not fit is passed through.
struct ScriptFilterBuffers
{
    std::mutex lock;
    std::vector<float> samples;

    /// Replaces the block by one of `capacity` floats (main thread, before the mix runs again).
    void Reallocate(size_t capacity);
};

class AudioCustomFilter
{
public:
    /// Hands `*count` interleaved samples of `channels` channels to the owner's script and takes its samples back
    /// in place; the script may answer another count (at most `capacity`). False when the script raised.
    using ScriptCall = bool (*)(Behaviour& owner, float* samples, uint32_t* count, uint32_t capacity, int channels);

    /// A filter calling the owner's OnAudioFilterRead (or `call`, for tests); creates its DSP unless audio is off.
    explicit AudioCustomFilter(Behaviour* owner, ScriptCall call = &CallOnAudioFilterRead);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    /// The DSP, creating it first when there is none (null with audio off or after a failed creation).
    audiokit::DSP* GetOrCreateDSP();
    /// The DSP, never creating it.
    audiokit::DSP* GetDSP() const { return m_DSP; }
    /// Stops a source playing this filter, detaches the callbacks and releases the DSP.
    void Cleanup();

    Behaviour* GetOwner() const { return m_Owner; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioListener* GetListener() const { return m_Listener; }
    void SetListener(AudioListener* listener) { m_Listener = listener; }
    bool GetSavedBypassState() const { return m_SavedBypassState; }
    void SetSavedBypassState(bool bypass) { m_SavedBypassState = bypass; }

    /// The script call of a script behaviour: its OnAudioFilterRead on a managed float array.
    static bool CallOnAudioFilterRead(Behaviour& owner, float* samples, uint32_t* count, uint32_t capacity, int channels);

private:
    struct Record;
    void Init();
    static audiokit::Result ReadCallback(audiokit::DSP* dsp, const float* in, float* out, unsigned frames, int inChannels,
                                         int outChannels);
    /// Runs the script over one block; the output holds the input wherever the script's answer is not used.
    void Process(const float* in, float* out, unsigned frames, int inChannels);

    audiokit::DSP* m_DSP = nullptr;
    Record* m_Record = nullptr;
    ScriptingDomainPtr m_Domain = nullptr;
    Behaviour* m_Owner;
    ScriptCall m_Call;
    bool m_SavedBypassState = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
    // One warning per filter for each kind of bad script answer.
    bool m_WarnedLength = false;
    bool m_WarnedNonFinite = false;
    bool m_WarnedCapacity = false;
};

/// Before the kit stops: every live filter saves its DSP's bypass state and releases the DSP (main thread).
void SaveAndCleanupScriptFilters();
/// After the kit started again: every live filter gets its DSP back with the saved bypass state (main thread).
void RestoreScriptFilters();

/// The script filter DSPs of the object's script behaviours in component order; `create` makes missing filters
/// (behaviours whose script has OnAudioFilterRead, on an active object), otherwise only existing ones count.
std::vector<audiokit::DSP*> GatherScriptFilterDSPs(GameObject& object, bool create);
