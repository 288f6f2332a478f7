// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/Audio/Public/AudioClip.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Modules/Audio/Public/AudioClipStream.h"
#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Platform/AudioKit/KitSound.h"
#include "Platform/AudioKit/KitTypes.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
bool IsAudioDisabledNow()
{
    // A missing manager counts as disabled audio. Callers then return early without touching the
    // kit, which covers calls made before the audio manager exists or after it is gone.
    const AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}

// Compression formats whose data the kit decodes in hardware.
bool IsHardwareFormat(int format)
{
    return format == 4 || format == 5 || format == 8;
}
} // namespace

// The shared weak record is allocated with the clip and holds a pointer back to it. Others reach
// the clip through that record, so its target has to be cleared before the clip goes away.
SampleClip::SampleClip(MemLabelId label)
    : NamedObject(label), m_WeakData(KORVA_NEW(WeakPtr<SampleClip>::SharedData, kMemAudio)(kMemAudio, this)), m_ModifiedNode(this)
{
}

SampleClip::~SampleClip()
{
    // CleanupBeforeDestroy leaves this null, so the block only does work for a clip that is
    // deleted without that step.
    if (m_WeakData != nullptr)
    {
        m_WeakData->SetTarget(nullptr);
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
}

void SampleClip::CleanupBeforeDestroy()
{
    // The sound goes first, while the clip and its weak record are still intact.
    ReleaseSound();
    m_ModifiedNode.RemoveFromList();
    // Sound instances that outlive the clip read a null clip from now on.
    if (m_WeakData != nullptr)
    {
        m_WeakData->SetTarget(nullptr);
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    NamedObject::CleanupBeforeDestroy();
}

void SampleClip::ReleaseSound()
{
    // The handle is dropped in every case. The sound manager is told only for a clip with a
    // resource path, the same condition under which LoadSound asks it for a handle.
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

void SampleClip::ReleaseSoundIfHandle(const SoundHandle& handle)
{
    // Compares before releasing, so a caller holding an older handle cannot drop a sound that the
    // clip has opened since.
    if (m_Sound == handle)
        m_Sound.Release();
}

SoundHandle::LoadState SampleClip::GetLoadState() const
{
    // With audio disabled the state is reported as none, whatever the handle holds.
    if (IsAudioDisabledNow())
        return SoundHandle::kLoadStateNone;
    return m_Sound.GetLoadState();
}

// Derives the kit's open flags from the clip's settings without changing the clip. For a tracker
// clip set to load in the background each call also logs an error, so this is not a silent getter.
uint32_t SampleClip::GetSoundMode() const
{
    uint32_t mode = audiokit::kModeLoopNormal | audiokit::kMode3D;
    mode |= IsHardwareFormat(m_CompressionFormat) ? audiokit::kModeHardware : audiokit::kModeSoftware;
    if (m_IsTrackerFormat)
    {
        mode |= audiokit::kModeAccurateTime;
        if (m_LoadInBackground)
            KORVA_ERROR_OBJECT(GetInstanceID(),
                               "At present background loading of tracked music files is not supported and will therefore "
                               "block the system. Consider changing the load type of the AudioClip such that it is loaded "
                               "when the scene is initialized.");
    }
    else if (m_LoadInBackground)
        mode |= audiokit::kModeNonBlocking;

    // A local copy, because the adjustments below apply to the opening only and m_LoadType must
    // keep the stored setting. A stereo streaming clip of 0.3 s is opened as compressed in memory,
    // while one of 0.5 s is still streamed. A six-channel clip set to compressed in memory is
    // streamed if its compression format is not 0.
    int loadType = m_LoadType;
    if (m_Channels < 3)
    {
        if (loadType == kStreaming && m_Length < 0.5f)
            loadType = kCompressedInMemory;
    }
    else if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;

    // At most one of the three creation flags is set, and a load type outside these three sets
    // none.
    if (loadType == kStreaming)
        mode |= audiokit::kModeCreateStream;
    else if (loadType == kCompressedInMemory)
        mode |= audiokit::kModeCreateCompressedSample;
    else if (loadType == kDecompressOnLoad)
        mode |= audiokit::kModeCreateSample;
    return mode;
}

bool SampleClip::IsSinglePlayback() const
{
    // Asks the final mode rather than m_LoadType, so a streaming clip that is too short to stream
    // does not count as single playback.
    const bool stream = (GetSoundMode() & audiokit::kModeCreateStream) != 0;
    if (m_IsTrackerFormat)
        return stream || m_LoadType == kCompressedInMemory;
    return stream;
}

void SampleClip::LoadSound()
{
    // LoadFedSound returns true whenever the clip is fed by a movie, a stream or a script, even if
    // it could not open a sound yet. The file path below is then skipped, and m_Sound may still be
    // invalid on return.
    if (LoadFedSound() || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, GetSoundMode(), IsSinglePlayback() ? 1u : 0u, this, false);
}

// The result is true on every path, so it tells nothing about whether a sound was opened.
// GetLoadState gives that answer.
bool SampleClip::LoadSoundData()
{
    if (IsAudioDisabledNow())
        return true;
    LoadSound();
    // A clip that is not preloaded now differs from its stored state, so it is registered for
    // RevertDynamicState to undo later. UnloadSoundData does the same for the opposite case, a
    // preloaded clip that gets unloaded.
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

bool SampleClip::UnloadSoundData()
{
    if (IsAudioDisabledNow())
        return true;
    // Read before the release below, since the warning needs the state the sound had. The warning
    // does not stop the unload.
    const SoundHandle::LoadState state = m_Sound.GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandle::kLoadStateLoaded && state != SoundHandle::kLoadStateFailed)
        KORVA_WARNING_OBJECT(GetInstanceID(),
                             "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, "
                             "some scripts may be doing too many dynamic load/unload operations which will negatively affect "
                             "performance.");
    m_Sound.Release();
    SoundManager* manager = GetSoundManager();
    if (manager != nullptr)
    {
        // Done whether or not the clip has a resource path, unlike in ReleaseSound.
        manager->UnloadClip(this);
        if (m_PreloadAudioData)
            manager->RegisterModifiedClip(this);
    }
    return true;
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (IsAudioDisabledNow())
        return SoundChannel();
    // Opens the sound on demand. This is how a clip that was not opened on awake, such as a
    // streaming one, gets its sound at the first play.
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start time of 0 means no delay. Otherwise the 64-bit clock value is split into two 32-bit
    // halves: 0x100000005 is passed as high 1 and low 5. The validity test covers a sound that
    // gave no channel.
    if (channel.IsValid() && startTime != 0)
        AUDIO_KIT_CALL(channel->setDelay(audiokit::kDelayDSPClockStart, static_cast<uint32_t>(startTime >> 32),
                                         static_cast<uint32_t>(startTime & 0xFFFFFFFFu)));
    return channel;
}

void SampleClip::RevertDynamicState()
{
    // Undoes what LoadSoundData or UnloadSoundData changed at run time: a preloaded clip ends up
    // loaded and any other clip unloaded.
    if (m_PreloadAudioData)
    {
        // The preloaded state is what the file holds: the sound is opened again as loading the file would.
        m_ModifiedNode.RemoveFromList();
        if (!m_Sound.IsValid())
            LoadSound();
    }
    else
        UnloadSoundData();
}

void SampleClip::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void SampleClip::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void SampleClip::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // Only the base part is visited when object references are remapped; the clip's own fields are
    // not passed to this transfer.
    NamedObject::Transfer(transfer);
}

void SampleClip::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void SampleClip::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

AudioClip::AudioClip(MemLabelId label) : SampleClip(label) {}

AudioClip::~AudioClip()
{
    ReleaseStream();
    // A prepared instance that was never integrated belongs to nobody else.
    if (m_PreparedInstance != nullptr)
        KORVA_DELETE(m_PreparedInstance, kMemAudio);
}

void AudioClip::CleanupBeforeDestroy()
{
    // The stream and the prepared instance belong to this class, so they go before the base
    // cleanup. Both pointers end up null, which keeps the destructor from releasing them a second
    // time.
    ReleaseStream();
    if (m_PreparedInstance != nullptr)
    {
        KORVA_DELETE(m_PreparedInstance, kMemAudio);
        m_PreparedInstance = nullptr;
    }
    SampleClip::CleanupBeforeDestroy();
}

void AudioClip::AwakeAfterLoadThreaded()
{
    // The kit is driven from the main thread only, so a clip read on the loading thread opens its sound in
    // AwakeAfterLoad instead.
    if (!Thread::CurrentThreadIsMainThread())
        return;
    // Only a preloaded clip with a resource path that does not stream is prepared ahead. Other
    // clips are left to AwakeAfterLoad or to the first CreateChannel.
    if (IsAudioDisabledNow() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    // An instance prepared earlier is kept. Overwriting the pointer would lose the only reference
    // to it.
    if (manager == nullptr || m_PreparedInstance != nullptr)
        return;
    // Fills m_PreparedInstance, which the clip owns until AwakeAfterLoad hands it to
    // IntegrateKitSound.
    manager->CreateKitSound(&m_PreparedInstance, m_Resource.m_Source.c_str(), GetSoundMode(), this, m_Resource.m_Size,
                            m_Resource.m_Offset, nullptr);
}

void AudioClip::AwakeAfterLoad(int32_t awakeMode)
{
    SampleClip::AwakeAfterLoad(awakeMode);
    if (IsAudioDisabledNow())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    // Bit 2 of awakeMode selects the path: modes 2 and 3 have it set, mode 1 does not. With the
    // bit set, a prepared instance is integrated or, if there is none, the sound is opened.
    // Without it, a sound that may already be open is released and opened again, so that changed
    // settings take effect.
    if ((awakeMode & 2) != 0 && m_PreparedInstance != nullptr)
    {
        m_Sound = manager->IntegrateKitSound(m_PreparedInstance, m_Resource, IsSinglePlayback() ? 1u : 0u, m_SubsoundIndex,
                                             SoundHandle::kLoadStateLoadingContainer);
        // The manager has taken the instance over. Left in place, the pointer would be deleted
        // again by CleanupBeforeDestroy or the destructor.
        m_PreparedInstance = nullptr;
    }
    else if ((awakeMode & 2) != 0 && m_PreloadAudioData && m_LoadType != kStreaming)
        LoadSound(); // read on the loading thread, which leaves the opening to this step
    else if ((awakeMode & 2) == 0 && m_PreloadAudioData && m_LoadType != kStreaming)
    {
        ReleaseSound();
        LoadSound();
    }
}

void AudioClip::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void AudioClip::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void AudioClip::TransferVirtual(PPtrRemapTransfer& transfer)
{
    // Skips SampleClip and goes straight to the named object, as SampleClip's own overload does.
    NamedObject::Transfer(transfer);
}

void AudioClip::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void AudioClip::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

namespace
{
// The managed clip's callbacks, through its wrapper: the call of `method` on it, or null without scripting, a wrapper
// or the method.
std::unique_ptr<ScriptingCall> ClipManagedCall(AudioClip& clip, ScriptingMethodPtr AudioScriptingClasses::*method)
{
    // Tested first, because the class table and the wrapper below are only of use once scripting
    // is running.
    if (GetScriptAssemblyManagerPtr() == nullptr)
        return nullptr;
    ScriptingMethodPtr found = GetAudioScriptingClasses().*method;
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&clip);
    if (found == nullptr || wrapper == nullptr)
        return nullptr;
    auto call = std::make_unique<ScriptingCall>(wrapper, found);
    call->SetLogContext(clip.GetInstanceID());
    return call;
}

// Lets the script fill a fresh managed array of count floats and copies it out. On false the
// samples are untouched: there was no callable method, no array, or the script raised an
// exception.
bool ClipCallManagedReader(AudioClip& clip, float* samples, uint32_t count)
{
    std::unique_ptr<ScriptingCall> call = ClipManagedCall(clip, &AudioScriptingClasses::audioClipInvokePCMReaderCallbackInternal);
    ScriptingArrayPtr array =
        call != nullptr ? ScriptingArrayNew(GetCommonScriptingClasses().single, sizeof(float), count) : nullptr;
    if (array == nullptr)
        return false;
    call->AddArray(array);
    ScriptingExceptionPtr exception = nullptr;
    call->Invoke(&exception);
    if (exception != nullptr)
        return false;
    // Reached only after the script returned normally, so a half-filled array from a script that
    // raised is never copied.
    std::memcpy(samples, ScriptingArrayElementAddress(array, 0, sizeof(float)), count * sizeof(float));
    return true;
}

bool ClipCallManagedSetPosition(AudioClip& clip, int32_t position)
{
    std::unique_ptr<ScriptingCall> call =
        ClipManagedCall(clip, &AudioScriptingClasses::audioClipInvokePCMSetPositionCallbackInternal);
    if (call == nullptr)
        return false;
    call->AddInt(position);
    ScriptingExceptionPtr exception = nullptr;
    call->Invoke(&exception);
    // A raised exception is turned into false here and does not travel on into the kit.
    return exception == nullptr;
}

// The script calls go through these two pointers so that SetScriptCalls can put others in their
// place. They are never null, so the callbacks use them unchecked.
AudioClip::PCMReaderCall s_ClipReaderCall = &ClipCallManagedReader;
AudioClip::PCMSetPositionCall s_ClipSetPositionCall = &ClipCallManagedSetPosition;
// The script readers share one block of the size a script call gets.
std::mutex s_ClipReaderLock;
// Guards every movie-fed clip's queue of decoded bytes.
std::mutex s_ClipQueueLock;
// Touched only with s_ClipReaderLock held, and resized to kScriptReaderCapacity by the callback
// before use.
std::vector<float> s_ClipReaderBlock;

// The clip of a kit sound made by the sound manager (its instance record is the sound's user data); null otherwise.
AudioClip* ClipOfKitSound(audiokit::Sound* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || sound->GetUserData(&userData) != audiokit::kOK)
        return nullptr;
    // The way from a kit sound back to its clip goes through the instance record. Once
    // CleanupBeforeDestroy has cleared the weak target, GetClip gives null, and the callbacks
    // answer with an error code instead of using a destroyed clip.
    SoundHandle::Instance* instance = SoundUserDataGeneric<SoundHandle::Instance>::OwnerFromUserData(userData);
    SampleClip* clip = instance != nullptr ? instance->GetClip() : nullptr;
    // The type is checked before the cast because an instance refers to a SampleClip, which need
    // not be an AudioClip.
    return clip != nullptr && clip->Is<AudioClip>() ? static_cast<AudioClip*>(clip) : nullptr;
}

void ClipReportNotFed(const AudioClip& clip, const char* callback)
{
    KORVA_ERROR_OBJECT(clip.GetInstanceID(), "Trying to call %s on non-legacy AudioClip!", callback);
}
} // namespace

// Passing null restores the built-in managed call for that slot, so each of the two can be
// replaced or reset separately.
void AudioClip::SetScriptCalls(PCMReaderCall reader, PCMSetPositionCall setPosition)
{
    s_ClipReaderCall = reader != nullptr ? reader : &ClipCallManagedReader;
    s_ClipSetPositionCall = setPosition != nullptr ? setPosition : &ClipCallManagedSetPosition;
}

bool AudioClip::CreateUserSound(const char* name, uint32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
{
    // The kit's limits for decoded data: 1 to 8 channels, 1000 to 384000 Hz, 2^26 samples.
    if (lengthSamples == 0 || channels < 1 || channels > 8 || frequency < 1000 || frequency > 384000 ||
        static_cast<uint64_t>(lengthSamples) * static_cast<uint64_t>(channels) > (uint64_t(1) << 26))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "AudioClip %s cannot hold %u samples of %d channels at %d Hz",
                           name != nullptr ? name : "", lengthSamples, channels, frequency);
        return false;
    }
    SetName(name != nullptr ? name : "");
    // The old sound is released before the fields it was opened with are replaced.
    ReleaseSound();
    // Has to be set before LoadSound below, because LoadFedSound only builds a script-read sound
    // for a clip with this flag.
    m_CreatedByScript = true;
    m_LengthSamples = lengthSamples;
    m_ScriptStream = stream;
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 32;
    // lengthSamples counts samples per channel, so channels play no part here: 66150 samples at
    // 44100 Hz last 1.5 s.
    m_Length = static_cast<float>(lengthSamples) / static_cast<float>(frequency);
    m_LoadType = stream ? kStreaming : kDecompressOnLoad;
    LoadSound();
    return true;
}

bool AudioClip::InitStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed, int soundType)
{
    if (stream == nullptr)
        return false;
    // Type 0 means unknown and is looked up from the URL. All the refusals come before
    // ReleaseStream, so a failed call leaves the clip's present source in place.
    if (soundType == 0)
        soundType = AudioSoundTypeFromURL(url);
    if (soundType == 0)
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Unable to determine the audio type from the URL (%s) . Please specify the type.",
                           url != nullptr ? url : "");
        return false;
    }
    if (playWhileDownloading && IsTrackerSoundType(soundType))
    {
        KORVA_ERROR_OBJECT(GetInstanceID(), "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully "
                                            "downloaded before they can play.");
        return false;
    }
    ReleaseStream();
    // LoadFedSound looks at the movie before the stream, so a leftover movie would hide the new
    // stream.
    m_Movie = nullptr;
    // This reference belongs to the clip and is given back by ReleaseStream.
    stream->Retain();
    m_Stream = stream;
    // The stream is registered under a name because CreateClipSound receives only that name, not
    // the stream object.
    m_StreamName = RegisterAudioClipStream(*stream);
    m_StreamSoundType = soundType;
    m_PlayWhileDownloading = playWhileDownloading;
    m_KeepCompressed = keepCompressed;
    ReleaseSound();
    // Without playWhileDownloading an unfinished download opens nothing yet, and the function
    // still returns true. A later LoadSound, for example from CreateChannel, opens the sound once
    // the stream is done.
    LoadSound();
    return true;
}

void AudioClip::ReleaseStream()
{
    if (m_Stream == nullptr)
        return;
    // Unregistered while the clip still holds its reference, since Release may end the stream's
    // life.
    UnregisterAudioClipStream(*m_Stream);
    m_Stream->Release();
    m_Stream = nullptr;
    m_StreamName.clear();
}

// The pointer is only stored and compared with null here; nothing in the clip frees it. Passing
// null detaches the movie and leaves the present sound and queue as they are.
void AudioClip::SetMovieSource(void* movie)
{
    m_Movie = movie;
    if (movie == nullptr)
        return;
    ReleaseStream();
    // Mono 16-bit data at 22050 Hz. The 65536 bytes reserved below hold 32768 such samples, about
    // 1.49 s, and the queue may grow beyond that.
    m_Channels = 1;
    m_BitsPerSample = 16;
    m_Frequency = 22050;
    {
        std::lock_guard<std::mutex> guard(s_ClipQueueLock);
        // Bytes left from an earlier movie must not be played with the new one. The lock is needed
        // because a read callback may be taking data from the queue at the same time.
        m_QueuedData.clear();
        m_QueuedData.reserve(65536);
    }
    ReleaseSound();
    LoadSound();
}

// Appends a copy, so the caller may reuse its buffer afterwards. The queue has no upper limit and
// shrinks only as GetQueuedAudioData takes bytes out.
void AudioClip::QueueAudioData(const void* data, size_t bytes)
{
    const uint8_t* begin = static_cast<const uint8_t*>(data);
    std::lock_guard<std::mutex> guard(s_ClipQueueLock);
    m_QueuedData.insert(m_QueuedData.end(), begin, begin + bytes);
}

bool AudioClip::GetQueuedAudioData(void* out, unsigned length)
{
    if (IsAudioDisabledNow())
        return false;
    std::lock_guard<std::mutex> guard(s_ClipQueueLock);
    // All or nothing: with 3000 bytes queued a request for 4096 returns false and keeps the 3000,
    // while with 5000 queued it succeeds and leaves 904 at the front.
    if (m_QueuedData.size() < length)
        return false;
    std::memcpy(out, m_QueuedData.data(), length);
    m_QueuedData.erase(m_QueuedData.begin(), m_QueuedData.begin() + length);
    return true;
}

audiokit::Result AudioClip::MoviePCMRead(audiokit::Sound* sound, void* data, unsigned length)
{
    AudioClip* clip = ClipOfKitSound(sound);
    if (clip == nullptr)
        return audiokit::kErrFileNotFound;
    // A clip without a movie gets a logged error and a silent block, and the kit is told the read
    // succeeded.
    if (clip->m_Movie == nullptr)
    {
        ClipReportNotFed(*clip, "static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int)");
        std::memset(data, 0, length);
        return audiokit::kOK;
    }
    // Too little queued data is reported as not ready rather than as an error of the clip, and the
    // block is left unwritten.
    return clip->GetQueuedAudioData(data, length) ? audiokit::kOK : audiokit::kErrNotReady;
}

bool AudioClip::LoadFedSound()
{
    // The sources are tried in a fixed order: movie, then stream, then script. True means the clip
    // has such a source, not that m_Sound became valid; false sends LoadSound on to the resource
    // file.
    if (m_Movie != nullptr)
    {
        if (AudioManager* audio = GetAudioManagerPtr())
            audio->CreateMovieSound(*this, m_Sound);
        return true;
    }
    if (m_Stream != nullptr)
    {
        AudioManager* audio = GetAudioManagerPtr();
        // A clip that must wait for the whole download returns here until the stream is done. True
        // keeps LoadSound from trying a file instead.
        if (audio == nullptr || (!m_PlayWhileDownloading && !m_Stream->IsDone()))
            return true;
        audio->CreateClipSound(m_StreamName.c_str(), m_StreamSoundType, m_StreamSoundType == audiokit::kSoundTypeRaw ? 2 : 0,
                               m_Frequency, m_Channels, m_PlayWhileDownloading, m_KeepCompressed, this, m_Sound);
        return true;
    }
    if (!m_CreatedByScript)
        return false;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return true;
    // Loop normal, 3D, software, user-created; read as it plays or whole when opened.
    const uint32_t mode = m_ScriptStream ? 0x4D2u : 0x552u;
    audiokit::CreateSoundInfo exinfo;
    exinfo.size = sizeof(exinfo);
    // In bytes: 2 channels of 44100 samples are 2 * 44100 * 4 = 352800. The limit in
    // CreateUserSound keeps the result at 2^28 or less, so the narrowing cast loses nothing.
    exinfo.length = static_cast<unsigned>(static_cast<uint64_t>(m_Channels) * m_LengthSamples * sizeof(float));
    exinfo.channelCount = m_Channels;
    exinfo.defaultFrequency = m_Frequency;
    exinfo.format = audiokit::kFormatPCMFloat;
    exinfo.decodeBufferSize = kScriptReaderCapacity * sizeof(float);
    exinfo.suggestedSoundType = audiokit::kSoundTypeRaw;
    exinfo.pcmReadCallback = &AudioClip::ScriptPCMReadCallback;
    exinfo.pcmSetPositionCallback = &AudioClip::ScriptPCMSetPositionCallback;
    AUDIO_KIT_CALL(GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this));
    return true;
}

audiokit::Result AudioClip::ScriptPCMReadCallback(audiokit::Sound* sound, void* data, unsigned length)
{
    AudioClip* clip = ClipOfKitSound(sound);
    if (clip == nullptr)
        return audiokit::kErrFileEOF;
    // The kit plays whatever the block holds: it stays silent where no script answer lands in it (a raised
    // script, a clip that is not script-fed, the bytes past the last whole float).
    std::memset(data, 0, length);
    if (!clip->m_CreatedByScript)
    {
        ClipReportNotFed(*clip, "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)");
        return audiokit::kOK;
    }
    // Held across the script calls, not just the copying, because the script's answer lands in the
    // shared block. Readers of different clips therefore run one after another, and a slow script
    // delays the others.
    std::lock_guard<std::mutex> guard(s_ClipReaderLock);
    s_ClipReaderBlock.resize(kScriptReaderCapacity);
    float* out = static_cast<float*>(data);
    // Only whole floats are asked for: a length of 4098 bytes gives 1024 floats, and the last 2
    // bytes keep the silence written above.
    const uint32_t floats = length / sizeof(float);
    for (uint32_t done = 0; done < floats;)
    {
        // The script never gets more than kScriptReaderCapacity at once. A request of two and a
        // half times that size becomes three calls, the last one for the remaining half.
        const uint32_t count = std::min(floats - done, kScriptReaderCapacity);
        if (!s_ClipReaderCall(*clip, s_ClipReaderBlock.data(), count))
        {
            // A failure in a later piece also wipes the pieces already copied, so the kit gets
            // either the complete answer or silence. The result is still OK, which keeps the sound
            // playing.
            std::memset(data, 0, length);
            break;
        }
        std::memcpy(out + done, s_ClipReaderBlock.data(), count * sizeof(float));
        done += count;
    }
    return audiokit::kOK;
}

audiokit::Result AudioClip::ScriptPCMSetPositionCallback(audiokit::Sound* sound, int /*subsound*/, unsigned position,
                                                         audiokit::TimeUnit /*unit*/)
{
    AudioClip* clip = ClipOfKitSound(sound);
    if (clip == nullptr)
        return audiokit::kErrFileCouldNotSeek;
    if (!clip->m_CreatedByScript)
    {
        ClipReportNotFed(*clip, "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, "
                                "FMOD_TIMEUNIT)");
        return audiokit::kOK;
    }
    // The result is ignored, so a script that raises or is missing does not make the seek fail for
    // the kit.
    s_ClipSetPositionCall(*clip, static_cast<int32_t>(position));
    return audiokit::kOK;
}

void AudioClip::OnScriptingDomainUnload()
{
    // Only script-made clips depend on the scripting domain for their samples; clips fed from
    // files, streams or movies stay alive.
    if (!m_CreatedByScript)
        return;
    // The sound is released before the clip is destroyed, so the kit has no reason to ask a
    // vanishing script for more samples.
    ReleaseSound();
    // Destroys this object, so it has to remain the last statement and the caller must not use the
    // clip afterwards.
    DestroyObjectWithRules(this, true);
}
