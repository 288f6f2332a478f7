// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/sound/SoundManager.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Platform/AudioKit/KitSound.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/EngineCallbacks.h"

// Opens, shares, polls and destroys the kit sounds behind SoundHandle, and starts channels on
// them. GetHandle and CreateSoundInternal both go through CreateKitSound and IntegrateKitSound,
// which put an Instance on the loading or the loaded list. Update polls the loading ones, starts
// the channels that waited for them and moves finished instances on. Handles share a counted block
// in which the instance itself holds one reference, so a count of one means nobody outside uses
// it. Destruction is deferred: disposed instances wait on their own list until Update finds their
// open finished, and FlushDisposedSounds drives that to an end within a time limit.
template <> const char* SoundUserDataGeneric<SoundHandle::Instance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}

namespace
{
// The compression format whose encoder puts 2112 samples of priming ahead of the audio: its loop runs from there.
constexpr int kPrimedCompressionFormat = 7;
constexpr unsigned kPrimingSamples = 2112;
} // namespace

// SoundHandle

SoundHandle::SoundHandle(Instance* instance) : m_Data(instance != nullptr ? instance->m_WeakData : nullptr)
{
    // A disposed instance has already given up its block, so a handle made from it is simply
    // empty.
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // Compares blocks rather than handles, so assigning another handle of the same instance is a
    // no-op too and cannot trigger a disposal.
    if (m_Data == other.m_Data)
        return *this;
    // The new block is referenced before the old one is dropped, because Drop can set off a
    // disposal and other's block has to survive that.
    if (other.m_Data != nullptr)
        other.m_Data->AddRef();
    Drop();
    m_Data = other.m_Data;
    return *this;
}

SoundHandle::~SoundHandle()
{
    Drop();
}

// Gives up this handle's reference and lets the instance check whether it was the last outside
// one. With a single handle the count is 2 (handle plus instance); the release makes it 1, and a
// finished instance goes to the disposed list.
void SoundHandle::Drop()
{
    // Read before m_Data is cleared, since the instance can be reached only through the block.
    Instance* previous = GetInstance();
    SharedData* data = m_Data;
    m_Data = nullptr;
    if (data != nullptr)
        data->Release();
    // The instance still holds its own reference when it is alive, so the block outlives this call.
    if (previous != nullptr)
        previous->ReleaseIfNotReferenced();
}

SoundHandle::LoadState SoundHandle::GetLoadState() const
{
    const Instance* instance = GetInstance();
    // An empty handle and one whose instance is gone both answer kLoadStateNone, so callers need
    // no separate validity check.
    return instance != nullptr ? instance->m_LoadState : kLoadStateNone;
}

// May rebind this handle: when a single-playback sound is already in use, the instance's
// CreateChannel assigns the further instance it opened to the handle it was given.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    AudioRequireMainThread("SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

void SoundHandle::Release()
{
    *this = SoundHandle();
}

// SoundHandle::Instance

SoundHandle::Instance::Instance(SoundManager& manager, LoadState state, uint32_t mode, SampleClip* clip)
    : m_Manager(manager), m_ManagerNode(this), m_LoadState(state), m_Mode(mode),
      m_Clip(clip != nullptr ? clip->GetWeakData() : nullptr), m_NextInstance(this), m_PrevInstance(this),
      m_WeakData(KORVA_NEW(SharedData, kMemAudio)(kMemAudio, this))
{
    // The kit is handed the address of m_UserData, so the instance has to stay at one place in
    // memory for as long as its sound exists.
    m_UserData.Set(this);
}

SoundHandle::Instance::~Instance()
{
    // Set before the channels are stopped: their handles drop while the loop runs, and the flag
    // makes DisposeSound return early instead of queueing an instance that is being destroyed.
    m_Disposed = true;
    // Each stop ends the wrapper, which unlinks itself from the list.
    while (ListNode<SoundChannelInstance>* node = m_ChannelList.GetFirst())
        node->GetOwner()->Stop();
    if (m_WeakData != nullptr)
    {
        // Clearing the target makes the remaining handles read null; the block itself lives on
        // until the last of them releases it.
        m_WeakData->SetTarget(nullptr);
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    // Takes the instance out of the ring of instances playing the same data. One that is alone
    // links to itself, so these writes change nothing, and the reset below makes a second
    // unlinking after Dispose harmless.
    m_PrevInstance->m_NextInstance = m_NextInstance;
    m_NextInstance->m_PrevInstance = m_PrevInstance;
    m_NextInstance = m_PrevInstance = this;
    // Only one of the two is released. While m_Container is set it owns the subsound in m_Sound;
    // m_Sound is released directly only when it is the opened sound itself.
    if (m_Container != nullptr)
        AUDIO_KIT_CALL(m_Container->Release());
    else if (m_Sound != nullptr)
        AUDIO_KIT_CALL(m_Sound->Release());
    m_Container = m_Sound = nullptr;
    m_ManagerNode.RemoveFromList();
    m_PendingChannels.Clear();
    m_ChannelList.Clear();
}

int SoundHandle::Instance::GetClipInstanceID() const
{
    const SampleClip* clip = GetClip();
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// Decides what is played once the container is open, and with it who owns what. If the subsound
// can be fetched, m_Sound points into m_Container and both stay set. Otherwise the container
// itself is the sound and moves to m_Sound, leaving m_Container null, which the destructor and
// UpdateLoadState both rely on.
void SoundHandle::Instance::TakeSubsound()
{
    int count = 0;
    audiokit::Sound* subsound = nullptr;
    if (m_Container->GetNumSubSounds(&count) == audiokit::kOK && count > 0 &&
        m_Container->GetSubSound(m_SubsoundIndex, &subsound) == audiokit::kOK && subsound != nullptr)
    {
        m_Sound = subsound;
        return;
    }
    m_Sound = m_Container;
    m_Container = nullptr;
}

// Advances a non-blocking open by at most one state per call: container, then subsound, then
// loaded, or failed from either. Loaded and failed are final here, so calling it again on a
// finished instance does nothing.
void SoundHandle::Instance::UpdateLoadState()
{
    audiokit::OpenState state = audiokit::kOpenStateLoading;
    if (m_LoadState == kLoadStateLoadingContainer)
    {
        if (m_Container == nullptr || m_Container->GetOpenState(&state) != audiokit::kOK)
            return;
        if (state == audiokit::kOpenStateError)
            m_LoadState = kLoadStateFailed;
        else if (state == audiokit::kOpenStateReady)
        {
            TakeSubsound();
            // A container that is still set means a real subsound was taken; it has an open state
            // of its own, which the next call polls before the sound counts as loaded.
            if (m_Container != nullptr)
                m_LoadState = kLoadStateLoadingSubsound;
            else
            {
                // The container is the sound: it gets its user data here as on every other path to "loaded".
                AUDIO_KIT_CALL(m_Sound->SetUserData(&m_UserData));
                m_LoadState = kLoadStateLoaded;
            }
        }
    }
    else if (m_LoadState == kLoadStateLoadingSubsound)
    {
        if (m_Sound == nullptr || m_Sound->GetOpenState(&state) != audiokit::kOK)
            return;
        if (state == audiokit::kOpenStateError)
            m_LoadState = kLoadStateFailed;
        else if (state == audiokit::kOpenStateReady)
        {
            AUDIO_KIT_CALL(m_Sound->SetUserData(&m_UserData));
            m_LoadState = kLoadStateLoaded;
        }
    }
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // A count of 1 is the instance's own reference. An instance that is still opening is left
    // alone whatever its count, and m_WeakData is null once Dispose has run, so a disposed
    // instance is not queued from here again.
    if (m_WeakData != nullptr && m_WeakData->GetRefCount() == 1 &&
        (m_LoadState == kLoadStateLoaded || m_LoadState == kLoadStateFailed))
        m_Manager.DisposeSound(this);
}

// Ends the instance's use at once although its memory stays: channels are stopped, handles read
// null and the ring closes around it. The deletion itself is left to Update, because the kit may
// still be opening the sound.
void SoundHandle::Instance::Dispose()
{
    AudioRequireMainThread("void SoundHandle::Instance::Dispose()");
    // Keeps the instance's handle count above one while its channels release their handles.
    SoundHandle hold(this);
    while (ListNode<SoundChannelInstance>* node = m_ChannelList.GetFirst())
        node->GetOwner()->Stop();
    if (m_WeakData != nullptr)
    {
        // With the target gone, the destructor of hold finds no instance when it drops the last
        // handle here, so it cannot start a second disposal.
        m_WeakData->SetTarget(nullptr);
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    m_PrevInstance->m_NextInstance = m_NextInstance;
    m_NextInstance->m_PrevInstance = m_PrevInstance;
    m_NextInstance = m_PrevInstance = this;
    m_Manager.DisposeSound(this);
}

// Creates a wrapper and either starts it on a kit channel or parks it in m_PendingChannels. Both
// ways it also joins m_ChannelList, through which the instance later stops it. The result is empty
// when the sound failed, was disposed or cannot be played.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    if (m_LoadState == kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        KORVA_ERROR_OBJECT(GetClipInstanceID(), "Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }

    // Bit 0 of m_SinglePlayback marks a sound that can feed only one channel. The first play uses
    // this instance; a second one, made while the first channel is still listed, takes this
    // branch.
    if ((m_SinglePlayback & 1u) != 0 && !m_ChannelList.IsEmpty())
    {
        // One kit sound feeds one channel: a concurrent play opens a further instance of the same data.
        SoundHandle further = m_Manager.GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_SinglePlayback, GetClip(), true);
        Instance* next = further.GetInstance();
        if (next == nullptr)
            return SoundChannel();
        // Unlinks the new instance from its own ring, then inserts it just before this one. With a
        // ring of A and B and a play on A, the order becomes A, B, new, and back to A.
        next->m_PrevInstance->m_NextInstance = next->m_NextInstance;
        next->m_NextInstance->m_PrevInstance = next->m_PrevInstance;
        next->m_PrevInstance = m_PrevInstance;
        next->m_NextInstance = this;
        m_PrevInstance->m_NextInstance = next;
        m_PrevInstance = next;
        if (next->m_LoadState == kLoadStateFailed)
        {
            next->Dispose();
            return SoundChannel();
        }
        // Changes the caller's handle, so the wrapper created next keeps the further instance
        // alive rather than this one.
        handle = further;
        // The further instance has no channels yet, so the nested call skips the single-playback
        // branch and goes no deeper.
        if (next->m_LoadState == kLoadStateLoaded)
            return next->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        next->m_PendingChannels.PushBack(channel->m_PendingNode);
        next->m_ChannelList.PushBack(channel->m_SoundNode);
        return channel;
    }

    SoundChannel channel = SoundChannel::Create(handle, paused);
    if (m_LoadState != kLoadStateLoaded)
    {
        // Starts when the load completes; every setting made meanwhile is buffered.
        m_PendingChannels.PushBack(channel->m_PendingNode);
        m_ChannelList.PushBack(channel->m_SoundNode);
        return channel;
    }

    // Always started paused: the wrapper's own pause state is pushed once its settings are applied.
    audiokit::Channel* kitChannel = nullptr;
    const int result = m_Manager.GetSystem().PlaySound(audiokit::kChannelFree, m_Sound, true, &kitChannel);
    if (result == audiokit::kOK)
    {
        channel->SetKitChannel(kitChannel);
        m_ChannelList.PushBack(channel->m_SoundNode);
        return channel;
    }
    if (result == audiokit::kErrNotReady)
    {
        KORVA_WARNING_OBJECT(GetClipInstanceID(), "Streaming system overload -- deferring playback. FMOD Error: %s",
                             audiokit::ErrorText(result));
        m_PendingChannels.PushBack(channel->m_PendingNode);
        m_ChannelList.PushBack(channel->m_SoundNode);
        return channel;
    }
    if (result == audiokit::kErrChannelAlloc)
        KORVA_WARNING_OBJECT(GetClipInstanceID(), "Ran out of virtual channels. Sound will not be played.");
    else
        KORVA_ERROR_OBJECT(GetClipInstanceID(), "Sound could not be played. FMOD Error: %s", audiokit::ErrorText(result));
    // The wrapper has no kit channel at this point, so Stop ends it at once; without this it would
    // remain although nothing plays and no handle to it is returned.
    channel->Stop();
    return SoundChannel();
}

// SoundManager

SoundManager::SoundManager(audiokit::System& system) : m_System(system)
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    // The callbacks are static and carry no object, so they look the manager up through
    // GetSoundManager when they run. The destructor has to unregister the same functions.
    callbacks.exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
    callbacks.beforeScriptingDomainUnload.Register(&SoundManager::OnBeforeDomainUnloadStatic);
}

SoundManager::~SoundManager()
{
    // Unregistered first, so that no engine callback walks the lists while they are being torn
    // down.
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    callbacks.beforeScriptingDomainUnload.Unregister(&SoundManager::OnBeforeDomainUnloadStatic);
    while (!m_LoadingSounds.IsEmpty())
    {
        // Both updates are needed: the system's lets the kit get on with its opens, and this
        // manager's moves finished instances off the loading list, to the loaded or the disposed
        // one.
        Update();
        m_System.Update();
    }
    while (ListNode<SoundHandle::Instance>* node = m_LoadedSounds.GetFirst())
        DisposeSound(node->GetOwner());
    FlushDisposedSounds();
    m_AllChannels.Clear();
    m_ModifiedClips.Clear();
}

// Creates the instance and asks the kit to open its sound, which on success ends up in
// m_Container. On failure the instance is deleted and *outInstance stays null. The instance is on
// no manager list yet; IntegrateKitSound has to follow.
int SoundManager::CreateKitSound(SoundHandle::Instance** outInstance, const char* name, uint32_t mode, SampleClip* clip,
                                 uint64_t length, uint64_t offset, audiokit::CreateSoundInfo* info)
{
    *outInstance = nullptr;
    audiokit::CreateSoundInfo local;
    const bool ownDescription = info == nullptr;
    if (ownDescription)
    {
        // The kit's description holds 32-bit values. Without this check a length of 0x100000010
        // would be cut to 0x10 and the wrong range would be opened.
        if (length > 0xFFFFFFFFu || offset > 0xFFFFFFFFu)
        {
            KORVA_ERROR("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", name != nullptr ? name : "",
                        audiokit::ErrorText(audiokit::kErrInvalidParam));
            return audiokit::kErrInvalidParam;
        }
        local.size = sizeof(local);
        local.length = static_cast<unsigned>(length);
        local.fileOffset = static_cast<unsigned>(offset);
        // A blocking open first suggests the bank type; if the kit rejects the format, the call
        // below is repeated once with the type left unknown.
        if ((mode & audiokit::kModeNonBlocking) == 0)
            local.suggestedSoundType = audiokit::kSoundTypeBank;
        info = &local;
    }
    const SoundHandle::LoadState state = (mode & audiokit::kModeNonBlocking) != 0 ? SoundHandle::kLoadStateLoadingContainer
                                                                                  : SoundHandle::kLoadStateLoadingSubsound;
    SoundHandle::Instance* instance = KORVA_NEW(SoundHandle::Instance, kMemAudio)(*this, state, mode, clip);
    instance->m_Mode = mode;
    // Has to be in place before CreateSound, which receives it with the description. A description
    // supplied by the caller is written to here as well.
    info->userData = &instance->m_UserData;
    audiokit::Sound* sound = nullptr;
    int result = m_System.CreateSound(name, mode, info, &sound);
    if (result == audiokit::kErrFormat && ownDescription)
    {
        // info points at local in this case, so changing local changes what the second attempt
        // passes.
        local.suggestedSoundType = audiokit::kSoundTypeUnknown;
        result = m_System.CreateSound(name, mode, info, &sound);
    }
    if (result != audiokit::kOK)
    {
        KORVA_ERROR_OBJECT(instance->GetClipInstanceID(), "Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                           name != nullptr ? name : "", audiokit::ErrorText(result));
        KORVA_DELETE(instance, kMemAudio);
        return result;
    }
    instance->m_Container = sound;
    *outInstance = instance;
    return audiokit::kOK;
}

SoundHandle SoundManager::IntegrateKitSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                            uint32_t singlePlayback, int subsoundIndex, SoundHandle::LoadState state)
{
    AudioRequireMainThread("SoundHandle SoundManager::IntegrateKitSound(SoundHandle::Instance *, const StreamedResource &, "
                           "UInt32, int, SoundHandle::LoadState)");
    instance->m_SubsoundIndex = subsoundIndex;
    // A non-blocking open skips this and stays in the loading state, to be finished by
    // UpdateLoadState. A blocking one has nothing left to wait for, so its subsound is taken now
    // and it goes straight to the loaded list. TakeSubsound reads m_SubsoundIndex, which is why
    // that is set first.
    if (state == SoundHandle::kLoadStateLoadingContainer && (instance->m_Mode & audiokit::kModeNonBlocking) == 0)
    {
        // A blocking open: the container is open already.
        if (instance->m_Container != nullptr)
            instance->TakeSubsound();
        state = SoundHandle::kLoadStateLoaded;
    }
    instance->m_SinglePlayback = singlePlayback;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    // Only a sound known by now gets its user data here; m_Sound is still null during a
    // non-blocking open, and UpdateLoadState does the same once it is ready.
    if (instance->m_Sound != nullptr)
        AUDIO_KIT_CALL(instance->m_Sound->SetUserData(&instance->m_UserData));
    if (state == SoundHandle::kLoadStateLoaded)
        m_LoadedSounds.PushBack(instance->m_ManagerNode);
    else
        m_LoadingSounds.PushBack(instance->m_ManagerNode);

    const SampleClip* clip = instance->GetClip();
    if (clip != nullptr && clip->m_CompressionFormat == kPrimedCompressionFormat)
    {
        audiokit::Sound* target = instance->m_Container != nullptr ? instance->m_Container : instance->m_Sound;
        // The product is formed in single precision, as the stored length and frequency are.
        const float end = clip->m_Length * static_cast<float>(clip->m_Frequency) + static_cast<float>(kPrimingSamples);
        if (target != nullptr)
            AUDIO_KIT_CALL(target->SetLoopPoints(kPrimingSamples, audiokit::kTimeUnitPCM, static_cast<unsigned>(end),
                                                 audiokit::kTimeUnitPCM));
    }
    // Raises the count from 1 to 2. A caller that discards this handle sends a loaded instance
    // straight to disposal.
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subsoundIndex, uint32_t mode, uint32_t singlePlayback,
                                    SampleClip* clip, bool forceNew)
{
    AudioRequireMainThread("SoundHandle SoundManager::GetHandle(const StreamedResource &, int, UInt32, UInt32, "
                           "SampleClip *, bool)");
    if (!forceNew)
    {
        // Only finished sounds are shared, so a request made while the same data is still loading
        // opens an instance of its own. Single-playback instances are skipped because one of them
        // cannot serve several users.
        for (ListNode<SoundHandle::Instance>* node = m_LoadedSounds.GetFirst(); node != nullptr;
             node = m_LoadedSounds.GetNext(node))
        {
            SoundHandle::Instance* instance = node->GetOwner();
            if (instance->m_Resource == resource && instance->m_SubsoundIndex == subsoundIndex && instance->m_Mode == mode &&
                (instance->m_SinglePlayback & 1u) == 0)
                return SoundHandle(instance);
        }
    }
    SoundHandle::Instance* instance = nullptr;
    if (CreateKitSound(&instance, resource.m_Source.c_str(), mode, clip, resource.m_Size, resource.m_Offset, nullptr) !=
        audiokit::kOK)
        return SoundHandle();
    // The container state is passed for blocking opens too; IntegrateKitSound turns it into loaded
    // when the mode lacks the non-blocking flag.
    return IntegrateKitSound(instance, resource, singlePlayback, subsoundIndex, SoundHandle::kLoadStateLoadingContainer);
}

int SoundManager::CreateSoundInternal(const char* name, uint32_t mode, audiokit::CreateSoundInfo* info, SoundHandle& handle,
                                      uint32_t singlePlayback, SampleClip* clip)
{
    AudioRequireMainThread("int SoundManager::CreateSoundInternal(const char *, UInt32, "
                           "audiokit::CreateSoundInfo *, SoundHandle &, UInt32, SampleClip *)");
    SoundHandle::Instance* instance = nullptr;
    const int result = CreateKitSound(&instance, name, mode, clip, 0, 0, info);
    if (result != audiokit::kOK)
    {
        // A failure also empties a handle that referred to another sound before the call.
        handle.Release();
        return result;
    }
    // The opened sound is played as it is, without a subsound lookup. Moving it to m_Sound gives
    // the layout in which the destructor releases m_Sound itself, and -1 below stands for no
    // subsound.
    instance->m_Sound = instance->m_Container;
    instance->m_Container = nullptr;
    handle = IntegrateKitSound(instance, StreamedResource(), singlePlayback, -1, SoundHandle::kLoadStateLoaded);
    return audiokit::kOK;
}

void SoundManager::UpdateChannels()
{
    for (ListNode<SoundChannelInstance>* node = m_AllChannels.GetFirst(); node != nullptr;)
    {
        // Read before Update runs, so the walk goes on even if the current wrapper leaves the
        // list.
        ListNode<SoundChannelInstance>* next = m_AllChannels.GetNext(node);
        node->GetOwner()->Update();
        node = next;
    }
}

void SoundManager::StartPendingChannels(SoundHandle::Instance& instance)
{
    for (ListNode<SoundChannelInstance>* node = instance.m_PendingChannels.GetFirst(); node != nullptr;)
    {
        ListNode<SoundChannelInstance>* next = instance.m_PendingChannels.GetNext(node);
        SoundChannelInstance& channel = *node->GetOwner();
        audiokit::Channel* kitChannel = nullptr;
        const int result = m_System.PlaySound(audiokit::kChannelFree, instance.m_Sound, true, &kitChannel);
        if (result == audiokit::kOK)
        {
            // The order matters: the kit channel was started paused, so settings and volume reach
            // it before UpdatePauseState can let it sound. Only then does the wrapper leave the
            // pending list, while it stays in m_ChannelList.
            channel.SetKitChannel(kitChannel);
            channel.ApplyBufferedParameters();
            channel.UpdateVolume();
            channel.UpdatePauseState();
            channel.m_PendingNode.RemoveFromList();
        }
        else if (result == audiokit::kErrChannelAlloc)
            KORVA_WARNING_OBJECT(instance.GetClipInstanceID(), "Ran out of virtual channels. Sound will not be played.");
        else if (result == audiokit::kErrNotReady)
            KORVA_WARNING_OBJECT(instance.GetClipInstanceID(), "Streaming system overload -- deferring playback. FMOD Error: %s",
                                 audiokit::ErrorText(result));
        else
            KORVA_ERROR_OBJECT(instance.GetClipInstanceID(), "Sound could not be played. FMOD Error: %s",
                               audiokit::ErrorText(result));
        node = next;
    }
}

// Runs one step of the whole machinery: channels, then loading sounds, then disposed ones. A sound
// that fails in the second step is therefore deleted in the third of the same call, and its
// destructor stops the channels that waited for it.
void SoundManager::Update()
{
    KORVA_ASSERT_MAIN_THREAD();
    AudioRequireMainThread("void SoundManager::Update()");
    UpdateChannels();
    for (ListNode<SoundHandle::Instance>* node = m_LoadingSounds.GetFirst(); node != nullptr;)
    {
        // Moving the instance to the loaded or disposed list relinks this very node, so its
        // successor has to be fetched beforehand.
        ListNode<SoundHandle::Instance>* next = m_LoadingSounds.GetNext(node);
        SoundHandle::Instance* instance = node->GetOwner();
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoadStateLoaded)
        {
            StartPendingChannels(*instance);
            m_LoadedSounds.PushBack(instance->m_ManagerNode);
        }
        else if (instance->m_LoadState == SoundHandle::kLoadStateFailed)
            DisposeSound(instance);
        node = next;
    }
    for (ListNode<SoundHandle::Instance>* node = m_DisposedSounds.GetFirst(); node != nullptr;)
    {
        ListNode<SoundHandle::Instance>* next = m_DisposedSounds.GetNext(node);
        SoundHandle::Instance* instance = node->GetOwner();
        if (instance->m_LoadState == SoundHandle::kLoadStateLoaded || instance->m_LoadState == SoundHandle::kLoadStateFailed)
            KORVA_DELETE(instance, kMemAudio);
        else
            // Destroyed only once the kit finished opening it.
            instance->UpdateLoadState();
        node = next;
    }
}

// Blocks until the disposed list is empty or the time limit is reached. Each pass runs the full
// Update, so unrelated sounds may finish loading and start channels meanwhile; callers must not
// hold list nodes across this call.
void SoundManager::FlushDisposedSounds()
{
    AudioRequireMainThread("void SoundManager::FlushDisposedSounds()");
    const auto deadline = std::chrono::steady_clock::now() + kFlushDisposedTimeLimit;
    while (!m_DisposedSounds.IsEmpty())
    {
        Update();
        m_System.Update();
        // Checked before the deadline and the sleep, so sounds that were already finished cost no
        // waiting.
        if (m_DisposedSounds.IsEmpty())
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Opens that never finish would hold the caller (a clip unload, the manager's teardown) forever: the wrapper
    // goes now and the kit frees its sound when the system closes.
    while (ListNode<SoundHandle::Instance>* node = m_DisposedSounds.GetFirst())
    {
        SoundHandle::Instance* instance = node->GetOwner();
        KORVA_ERROR("The sound of %s did not finish opening in time; it is left to the audio system to reclaim",
                    instance->m_Resource.m_Source.c_str());
        // Cleared so that the destructor releases neither; it still unlinks m_ManagerNode, which
        // is what lets this loop end.
        instance->m_Container = instance->m_Sound = nullptr;
        KORVA_DELETE(instance, kMemAudio);
    }
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    // A disposed instance is already queued or being destroyed, so repeated requests are ignored.
    // PushBack takes the node off its loading or loaded list, and the loop in the manager's
    // destructor depends on that.
    if (instance->m_Disposed)
        return;
    m_DisposedSounds.PushBack(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    KORVA_ASSERT_MAIN_THREAD();
    AudioRequireMainThread("void SoundManager::UnloadClip(const SampleClip *)");
    for (List<SoundHandle::Instance>* list : {&m_LoadingSounds, &m_LoadedSounds})
    {
        for (ListNode<SoundHandle::Instance>* node = list->GetFirst(); node != nullptr;)
        {
            ListNode<SoundHandle::Instance>* next = list->GetNext(node);
            SoundHandle::Instance* instance = node->GetOwner();
            const SampleClip* owner = instance->GetClip();
            // Besides the clip's own instances this catches those whose clip is already gone but
            // which were opened from the same resource. Dispose is used rather than DisposeSound
            // because channels have to stop and handles read null right away.
            if (owner == clip || (owner == nullptr && instance->m_Resource == clip->GetResource()))
                instance->Dispose();
            node = next;
        }
    }
    // Waits here so that the clip's sounds are destroyed before the caller goes on to unload it.
    FlushDisposedSounds();
    clip->GetModifiedNode().RemoveFromList();
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    m_ModifiedClips.PushBack(clip->GetModifiedNode());
}

void SoundManager::OnExitPlayModeStatic()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    for (ListNode<SampleClip>* node = manager->m_ModifiedClips.GetFirst(); node != nullptr;)
    {
        // Fetched first because reverting a clip may take it off the modified list.
        ListNode<SampleClip>* next = manager->m_ModifiedClips.GetNext(node);
        node->GetOwner()->RevertDynamicState();
        node = next;
    }
}

void SoundManager::OnBeforeDomainUnloadStatic()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    // A clip may destroy itself (and its sounds) here: the clips are gathered first and found again by ID.
    std::vector<InstanceID> clips;
    // Several loaded instances can belong to one clip; the search by ID keeps each clip to a
    // single notification.
    for (ListNode<SoundHandle::Instance>* node = manager->m_LoadedSounds.GetFirst(); node != nullptr;
         node = manager->m_LoadedSounds.GetNext(node))
        if (SampleClip* clip = node->GetOwner()->GetClip())
            if (std::find(clips.begin(), clips.end(), clip->GetInstanceID()) == clips.end())
                clips.push_back(clip->GetInstanceID());
    // Notifying one clip can destroy others, so each ID is looked up again and its type checked
    // before the cast.
    for (InstanceID id : clips)
        if (Object* clip = FindObjectInInstanceIDMap(id); clip != nullptr && clip->Is<SampleClip>())
            static_cast<SampleClip*>(clip)->OnScriptingDomainUnload();
}

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Null while there is no audio manager, so callers have to check, as the static callbacks
    // above do.
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}
