// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The sound manager owns every sound the audio kit opened for the engine. Clips ask it for reference-counted
// handles to the sound behind their resource; loaded sounds that can feed several channels are shared; sounds
// opened without blocking are polled by the per-frame update, which then starts the channels asked for while
// they loaded; a sound nobody refers to any more is queued and destroyed by the next update. The audio manager
// owns the one SoundManager (GetSoundManager). Main thread only.
#pragma once

#include <chrono>
#include <cstdint>

#include "Modules/Audio/Public/sound/SoundUserData.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/File/StreamedResource.h"
#include "Runtime/Utilities/WeakPtr.h"

namespace audiokit
{
class Sound;
class System;
struct CreateSoundInfo;
} // namespace audiokit

class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class SoundManager;

class SoundHandle
{
public:
    enum LoadState : int
    {
        kLoadStateNone = 0,             // no instance (empty handle)
        kLoadStateLoadingContainer = 1, // the kit opens the data in the background
        kLoadStateLoadingSubsound = 2,  // the container is open, the chosen subsound is still opening
        kLoadStateLoaded = 3,           // m_Sound can be played
        kLoadStateFailed = 4,           // the kit reported an error while opening
    };
    class Instance;
    using SharedData = WeakPtr<Instance>::SharedData;

    SoundHandle() = default;
    /// A handle to `instance` (adds a reference to its control block).
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    /// Drops the old reference; the old instance is queued for release when this was its last handle and it
    /// finished loading.
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    /// The instance, or null for an empty handle or a disposed instance.
    Instance* GetInstance() const { return m_Data != nullptr ? m_Data->GetTarget() : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }
    /// The instance's state; kLoadStateNone for an empty handle.
    LoadState GetLoadState() const;
    /// A channel of the sound (pending while it loads); empty for an empty or failed handle.
    SoundChannel CreateChannel(bool paused);
    /// Assigns an empty handle.
    void Release();
    bool operator==(const SoundHandle& other) const { return m_Data == other.m_Data; }

private:
    void Drop();
    SharedData* m_Data = nullptr;
};

// One opened kit sound.
class SoundHandle::Instance
{
public:
    Instance(SoundManager& manager, LoadState state, uint32_t mode, SampleClip* clip);
    /// Stops every channel, releases the kit sound and leaves every list. Only the sound manager deletes.
    ~Instance();

    /// See SoundHandle::CreateChannel; `handle` may be replaced by a handle to a further instance opened for a
    /// concurrent play of a single-playback sound.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    /// Queues the instance for release when only its own reference is left and it is loaded or failed.
    void ReleaseIfNotReferenced();
    /// Stops its channels, makes every handle read null and queues it for release.
    void Dispose();
    /// Polls the kit for the end of a non-blocking open.
    void UpdateLoadState();
    /// Takes the chosen subsound of the open container as the sound to play (the container itself when it has
    /// none). Used by integration and by the load poll.
    void TakeSubsound();
    SampleClip* GetClip() const { return m_Clip.Get(); }
    int GetClipInstanceID() const;

    SoundManager& m_Manager;
    ListNode<Instance> m_ManagerNode;
    SoundUserDataGeneric<Instance> m_UserData;
    int m_SubsoundIndex = -1;
    List<SoundChannelInstance> m_ChannelList;
    audiokit::Sound* m_Container = nullptr; // the opened container while the played sound is one of its subsounds
    audiokit::Sound* m_Sound = nullptr;     // what channels play
    LoadState m_LoadState;
    uint32_t m_Mode;
    WeakPtr<SampleClip> m_Clip;
    uint32_t m_SinglePlayback = 0;
    StreamedResource m_Resource;
    List<SoundChannelInstance> m_PendingChannels;
    Instance* m_NextInstance; // ring of the instances opened for concurrent plays of one single-playback sound
    Instance* m_PrevInstance;
    bool m_Disposed = false;
    SharedData* m_WeakData; // +1 ref owned by the instance, dropped when it is disposed or destroyed
};

class SoundManager
{
public:
    explicit SoundManager(audiokit::System& system);
    /// Waits for sounds still loading, disposes the loaded ones and flushes the queue.
    ~SoundManager();

    /// A handle to a loaded, shareable instance of the same resource, subsound and mode, or to a new instance
    /// (forced by `forceNew`); empty when the kit cannot open the data.
    SoundHandle GetHandle(const StreamedResource& resource, int subsoundIndex, uint32_t mode, uint32_t singlePlayback,
                          SampleClip* clip, bool forceNew);
    /// Opens a sound with the caller's description; fills `handle` (reset on failure). Returns the kit result.
    int CreateSoundInternal(const char* name, uint32_t mode, audiokit::CreateSoundInfo* info, SoundHandle& handle,
                            uint32_t singlePlayback, SampleClip* clip);
    /// Opens a kit sound into a new instance (not yet in any list). The kit result; the error
    /// "Error: Cannot create FMOD::Sound instance for resource %s, (%s)" is logged on failure.
    int CreateKitSound(SoundHandle::Instance** outInstance, const char* name, uint32_t mode, SampleClip* clip, uint64_t length,
                       uint64_t offset, audiokit::CreateSoundInfo* info);
    /// Puts an opened instance into the manager's lists and returns a handle to it.
    SoundHandle IntegrateKitSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t singlePlayback,
                                  int subsoundIndex, SoundHandle::LoadState state);
    /// Per frame: channel retries, load polls with their pending channels, destruction of queued instances.
    void Update();
    void UpdateChannels();
    /// Updates (and sleeps 10 ms between rounds) until every queued instance is destroyed, for at most
    /// kFlushDisposedTimeLimit; an instance whose open is still pending then is logged with its resource and
    /// destroyed without its kit sound, which the kit frees when it closes.
    void FlushDisposedSounds();
    static constexpr std::chrono::seconds kFlushDisposedTimeLimit{5};
    /// Moves the instance to the release queue once.
    void DisposeSound(SoundHandle::Instance* instance);
    /// Disposes every instance of the clip (or of its resource when the owning clip is gone) and flushes.
    void UnloadClip(SampleClip* clip);
    void RegisterModifiedClip(SampleClip* clip);
    /// Engine hooks: play mode ends (clips revert their run-time loads) and the scripting domain unloads.
    static void OnExitPlayModeStatic();
    static void OnBeforeDomainUnloadStatic();

    audiokit::System& GetSystem() const { return m_System; }
    int CountLoadingSounds() const { return m_LoadingSounds.Count(); }
    int CountLoadedSounds() const { return m_LoadedSounds.Count(); }
    int CountDisposedSounds() const { return m_DisposedSounds.Count(); }

    List<SoundChannelInstance> m_AllChannels;
    List<SoundHandle::Instance> m_LoadingSounds;
    List<SoundHandle::Instance> m_LoadedSounds;
    List<SoundHandle::Instance> m_DisposedSounds;
    List<SampleClip> m_ModifiedClips;

private:
    void StartPendingChannels(SoundHandle::Instance& instance);
    audiokit::System& m_System;
};

/// The audio manager's sound manager; null while the audio system is off.
SoundManager* GetSoundManager();
