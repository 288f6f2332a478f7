// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio asset. SampleClip carries the serialized description of the encoded data (where it lies, its
// format and how to load it) and the sound handle; AudioClip adds the load steps run when an asset file is
// read. The clip turns its description into a kit sound mode, opens its sound through the sound manager and
// hands out channels for audio sources. Main thread, except AwakeAfterLoadThreaded (loading thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/AudioKit/KitTypes.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/StreamedResource.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Utilities/WeakPtr.h"

inline constexpr int kSampleClipClassID = 271;
inline constexpr int kAudioClipClassID = 83;

class IWWWStream;
class SoundChannel;

class SampleClip : public NamedObject
{
public:
    enum LoadType : int
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    explicit SampleClip(MemLabelId label);
    ~SampleClip() override;

    const Type* GetType() const override { return TypeOf<SampleClip>(); }
    void CleanupBeforeDestroy() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// kLoadStateNone without a live sound (or with audio disabled), else the sound's state.
    virtual SoundHandle::LoadState GetLoadState() const;
    /// Called before the scripting domain unloads; nothing for a plain sample clip.
    virtual void OnScriptingDomainUnload() {}

    /// The kit mode the clip's sound is opened with (loop, 3D, software or hardware, load kind).
    uint32_t GetSoundMode() const;
    /// True when every concurrent play needs a kit sound of its own (streams).
    bool IsSinglePlayback() const;
    /// Opens the clip's sound: a clip fed by callbacks makes its own (LoadFedSound); any other opens (or shares) the
    /// sound of m_Resource through the sound manager, nothing without a resource path.
    void LoadSound();
    /// LoadSound; a clip that does not preload is remembered as modified. True (also with audio disabled).
    bool LoadSoundData();
    /// Drops the clip's sounds through the sound manager; a preloading clip is remembered as modified.
    bool UnloadSoundData();
    /// A channel of the clip's sound (loaded first when needed), paused as asked, with a DSP-clock start delay
    /// when `startTime` is not 0. Empty with audio disabled or when no sound could be made.
    SoundChannel CreateChannel(bool paused, uint64_t startTime);
    /// Undoes run-time loads and unloads when play mode ends.
    void RevertDynamicState();
    /// Releases m_Sound when it is `handle` (a finished stream), so the next play opens a fresh stream.
    void ReleaseSoundIfHandle(const SoundHandle& handle);
    /// Releases the clip's handle and, with a resource, every sound the manager opened for it.
    void ReleaseSound();

    WeakPtr<SampleClip>::SharedData* GetWeakData() const { return m_WeakData; }
    const StreamedResource& GetResource() const { return m_Resource; }
    void SetResource(const StreamedResource& resource) { m_Resource = resource; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    ListNode<SampleClip>& GetModifiedNode() { return m_ModifiedNode; }

    int32_t m_LoadType = kDecompressOnLoad;
    int32_t m_Channels = 0;
    int32_t m_Frequency = 0;
    int32_t m_BitsPerSample = 0;
    float m_Length = 0.0f;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    int32_t m_CompressionFormat = 0;

protected:
    /// Opens the sound of a clip whose samples come from callbacks; false for a clip stored with its data.
    virtual bool LoadFedSound() { return false; }

    StreamedResource m_Resource;
    SoundHandle m_Sound;
    WeakPtr<SampleClip>::SharedData* m_WeakData = nullptr; // +1 ref owned by the clip; sound instances hold more
    ListNode<SampleClip> m_ModifiedNode;
};

class AudioClip : public SampleClip
{
public:
    explicit AudioClip(MemLabelId label);
    ~AudioClip() override;

    const Type* GetType() const override { return TypeOf<AudioClip>(); }
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void AwakeAfterLoadThreaded() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// Sources count their plays here (atomically).
    void AddPlay() { __atomic_add_fetch(&m_PlayCount, 1, __ATOMIC_RELAXED); }
    int GetPlayCount() const { return __atomic_load_n(&m_PlayCount, __ATOMIC_RELAXED); }

    /// Makes this a clip whose samples come from its script's callbacks (the managed clip's PCM reader and
    /// set-position callbacks): `lengthSamples` frames of `channels` channels at `frequency` Hz, opened as a stream
    /// (read as it plays) or as a sample (read whole when opened), then opens its sound. False, with an error, for
    /// values no sound can have; a kit failure leaves the clip without a sound (logged).
    bool CreateUserSound(const char* name, uint32_t lengthSamples, int32_t channels, int32_t frequency, bool stream);
    bool IsCreatedByScript() const { return m_CreatedByScript; }
    /// Makes this a clip fed by a download: keeps `stream` (one reference, registered for the kit's file hooks) and
    /// opens its sound now when it plays while downloading or the download is done (else at the first play after).
    /// The sound type is `soundType`, or taken from the URL when 0. False, with an error, for a type the URL does
    /// not name or a tracker type asked to play while downloading.
    bool InitStream(IWWWStream* stream, const char* url, bool playWhileDownloading, bool keepCompressed, int soundType);
    bool IsFedFromOutside() const { return m_Stream != nullptr || m_Movie != nullptr; }
    /// Makes this a clip fed by a movie's decoder (null: none): 16-bit mono PCM at 22050 Hz that the decoder queues
    /// (QueueAudioData) and the clip's endless stream reads; any download stream is let go. Main thread.
    void SetMovieSource(void* movie);
    /// The movie decoder's audio, appended to the clip's queue. Any thread.
    void QueueAudioData(const void* data, size_t bytes);
    /// Takes `length` bytes from the front of the queue into `out`; false (nothing taken) when fewer are queued or
    /// audio is off. Any thread.
    bool GetQueuedAudioData(void* out, unsigned length);
    /// The kit's read callback of a movie's sound: the queued bytes, or 54 (not ready: the kit plays silence) while
    /// too few are queued; 23 without a clip.
    static audiokit::Result MoviePCMRead(audiokit::Sound* sound, void* data, unsigned length);
    /// A script-fed clip is unloaded and destroyed before the scripting domain goes.
    void OnScriptingDomainUnload() override;

    /// How the script callbacks are reached: the reader fills `count` floats and answers false when the script
    /// raised; the set-position call passes the frame. Tests replace them; null restores the managed clip's.
    using PCMReaderCall = bool (*)(AudioClip& clip, float* samples, uint32_t count);
    using PCMSetPositionCall = bool (*)(AudioClip& clip, int32_t position);
    static void SetScriptCalls(PCMReaderCall reader, PCMSetPositionCall setPosition);
    /// Floats one script call receives at most; longer kit reads are split into calls of this size.
    static constexpr uint32_t kScriptReaderCapacity = 4096;

    /// The kit's callbacks of a script-fed sound (kit thread; the sound's user data leads to the clip). The reader
    /// calls the script in blocks of at most kScriptReaderCapacity floats and copies whole floats; a raised script
    /// leaves the whole block silent. Without a clip: 22 and 20.
    static audiokit::Result ScriptPCMReadCallback(audiokit::Sound* sound, void* data, unsigned length);
    static audiokit::Result ScriptPCMSetPositionCallback(audiokit::Sound* sound, int subsound, unsigned position,
                                                         audiokit::TimeUnit unit);

protected:
    bool LoadFedSound() override;

private:
    /// Unregisters and lets go of the download stream.
    void ReleaseStream();

    SoundHandle::Instance* m_PreparedInstance = nullptr; // opened on the loading thread, integrated on awake
    int m_PlayCount = 0;
    // A script-fed clip.
    bool m_CreatedByScript = false;
    uint32_t m_LengthSamples = 0;
    bool m_ScriptStream = true;
    // A clip fed by a download.
    IWWWStream* m_Stream = nullptr; // one reference
    std::string m_StreamName;       // its name in the registry of clip streams
    int32_t m_StreamSoundType = 0;
    bool m_PlayWhileDownloading = false;
    bool m_KeepCompressed = false;
    // A clip fed by a movie: its decoder's bytes wait here (guarded by one process-wide lock).
    void* m_Movie = nullptr;
    std::vector<uint8_t> m_QueuedData;
};

template <class TransferFunction> void SampleClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

/// Registers SampleClip (271) and AudioClip (83) with the type registry.
void RegisterAudioClipClasses();
