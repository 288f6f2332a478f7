// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Settings, start-up, shutdown and restart of the audio manager. The per-frame work and pause are in
// AudioManagerUpdate.cpp.
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioReverbZone.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioClipStream.h"
#include "Modules/Audio/Public/AudioEffectPluginHost.h"
#include "Modules/Audio/Public/AudioKitCalls.h"
#include "Modules/Audio/Public/AudioKitFileHooks.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Public/AudioScriptNotifications.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Owns the kit system and builds everything that hangs from it. StartAudioSystem creates the
// system once, opens an output, publishes rate, block length and clock to the effect host record,
// then builds the group tree and the sound manager. StopAudioSystem takes these down in the
// reverse direction but keeps the system object, so a restart can open it again and have clips,
// sources, filters and reverb zones rebuild themselves. Device changes are only flagged here, and
// DispatchConfigurationChanged later tells engine and script listeners. Most methods treat a null
// system as audio being unavailable.
int s_AutomaticOutputType = audiokit::kOutputAutoDetect;
EffectHostStatus s_EffectHostStatus;

constexpr uint32_t kAudioKitDebugLevel = 0x09000000; // time stamps and thread display

// The kit's memory goes to the engine's labelled allocator, 16-byte aligned, by kind: streams, samples, effect
// buffers and everything else.
MemLabelId AudioKitMemoryLabel(audiokit::MemoryType type)
{
    // Only the low 16 bits choose the label; anything set above them is ignored.
    switch (type & 0xFFFFu)
    {
    case audiokit::kMemoryStreamFile:
    case audiokit::kMemoryStreamDecode:
        return kMemFMODStream;
    case audiokit::kMemorySampleData:
        return kMemFMODSample;
    case audiokit::kMemoryDSPBuffer:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

void* AudioKitAlloc(unsigned size, audiokit::MemoryType type, const char* /*source*/)
{
    // Failure comes back as null, so the kit can report running out of memory itself.
    return AllocateMemory(size, 16, AudioKitMemoryLabel(type), kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__);
}

void* AudioKitRealloc(void* pointer, unsigned size, audiokit::MemoryType type, const char* /*source*/)
{
    return ReallocateMemory(pointer, size, 16, AudioKitMemoryLabel(type), kAllocateOptionReturnNullOnFailure, __FILE__, __LINE__);
}

// The label is worked out again from the type given here, so it matches the allocation only if the
// kit names the same kind both times.
void AudioKitFree(void* pointer, audiokit::MemoryType type, const char* /*source*/)
{
    FreeMemory(pointer, AudioKitMemoryLabel(type));
}

// Distance attenuation is the engine's (audio sources compute it); the kit's own is switched off.
float NoKitRolloff(audiokit::Channel*, float)
{
    // A constant factor of 1 leaves the volume unchanged at every distance.
    return 1.0f;
}

// "MasterDSP": counts the frames the master group mixes, passing the signal on unchanged.
audiokit::Result MasterDSPProcess(audiokit::DSP*, const float* in, float* out, unsigned frames, int inChannels, int)
{
    // The tick grows by frames, not samples: a block of 1024 stereo frames adds 1024.
    // StartAudioSystem sets it from the kit's clock, and this keeps it moving.
    s_EffectHostStatus.mixTick += frames;
    std::memcpy(out, in, sizeof(float) * frames * static_cast<size_t>(inChannels));
    return audiokit::kOK;
}

// Runs the action on each object of the type. The identifiers are collected first and each is
// looked up again just before use, so an object destroyed by an earlier action is skipped rather
// than touched.
template <class T> void ForEachObjectOfType(void (*action)(T&))
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindAllObjectIDsOfType(TypeOf<T>(), ids, false);
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id))
            action(static_cast<T&>(*object));
}

audiokit::Result AudioManagerSystemCallback(audiokit::System* system, audiokit::SystemCallbackType type, void*, void*)
{
    int drivers = 0;
    // Other events, a failed query and a list with no drivers are all ignored. With no device left
    // there is nothing to switch to.
    if (type != audiokit::kSystemCallbackDeviceListChanged || system->GetNumDrivers(&drivers) != audiokit::kOK || drivers == 0)
        return audiokit::kOK;
    // The manager is found through the global table, so an event that arrives when none is
    // registered does nothing.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->OnDeviceListChanged();
    return audiokit::kOK;
}

bool AudioManagerIsDefaultDriverGuid(const audiokit::DriverGuid& guid)
{
    return std::all_of(std::begin(guid.bytes), std::end(guid.bytes), [](uint8_t byte) { return byte == 0; });
}
} // namespace

// Answers whether the wanted device is in use afterwards. A null GUID, or one whose bytes are all
// zero, asks for driver 0. Otherwise the device is searched by GUID, because driver indices can
// shift when the device list changes.
bool AudioManager::SelectOutputDriverByGUID(const audiokit::DriverGuid* guid)
{
    if (m_FMODSystem == nullptr)
        return false;
    if (guid == nullptr || AudioManagerIsDefaultDriverGuid(*guid))
    {
        m_SelectedDevice = audiokit::DriverGuid();
        return m_FMODSystem->SetDriver(0) == audiokit::kOK;
    }
    // A copy is taken because the pointer may refer to storage that this method later overwrites.
    const audiokit::DriverGuid wanted = *guid;
    const auto same = [&wanted](const audiokit::DriverGuid& other)
    { return std::memcmp(wanted.bytes, other.bytes, sizeof(wanted.bytes)) == 0; };
    int count = 0, current = 0;
    if (m_FMODSystem->GetNumDrivers(&count) != audiokit::kOK || m_FMODSystem->GetDriver(&current) != audiokit::kOK)
        return false;
    audiokit::DriverGuid info;
    // The wanted device is already in use, so nothing is switched and no change is flagged.
    // OnDeviceListChanged sets the flags itself for that case.
    if (m_FMODSystem->GetDriverInfo(current, nullptr, 0, &info) == audiokit::kOK && same(info))
        return true;
    for (int driver = 0; driver < count; ++driver)
    {
        if (m_FMODSystem->GetDriverInfo(driver, nullptr, 0, &info) != audiokit::kOK || !same(info))
            continue;
        const audiokit::Result result = m_FMODSystem->SetDriver(driver);
        if (result == audiokit::kOK)
        {
            // The switch is only recorded here; the notification goes out when
            // DispatchConfigurationChanged runs.
            m_ConfigurationChangedPending = true;
            m_DeviceWasChanged = true;
            m_SelectedDevice = wanted;
            return true;
        }
        // The device was found but could not be opened, so the previous driver is put back. After
        // other errors the search goes on with the next driver.
        if (result == audiokit::kErrOutputInit)
        {
            m_FMODSystem->SetDriver(current);
            return false;
        }
    }
    return false;
}

// Tries to stay on the selected device after the list changed. Success marks a device change for
// the next dispatch, and failure asks for a full reset instead of restarting from inside the kit's
// callback.
void AudioManager::OnDeviceListChanged()
{
    // Passed as a copy, since the selection may assign m_SelectedDevice.
    const audiokit::DriverGuid selected = m_SelectedDevice;
    if (SelectOutputDriverByGUID(&selected))
    {
        m_ConfigurationChangedPending = true;
        m_DeviceWasChanged = true;
        return;
    }
    KORVA_WARNING("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset "
                  "sound system.");
    m_ResetRequested = true;
}

EffectHostStatus& GetEffectHostStatus()
{
    return s_EffectHostStatus;
}

// Takes effect at the next start that asks for automatic detection; a running output is not
// touched.
void AudioManager::SetAutomaticOutputType(int outputType)
{
    s_AutomaticOutputType = outputType;
}

AudioManager::AudioManager(MemLabelId label) : GlobalGameManager(label)
{
    // Gives every setting its default before the stored values are read.
    Reset();
    // The first audio manager made becomes the global one (the loader stores the loaded one in the table too).
    if (GetManagerFromTable(kManagerAudio) == nullptr)
        SetManagerInTable(kManagerAudio, this);
}

AudioManager::~AudioManager() = default;

// Creates the kit sound for a clip whose bytes come through the AudioClipStream callbacks. Without
// a system or sound manager it returns false and leaves the last error alone. A kit failure is
// recorded in the last error text and code but not logged, so the caller decides what to report.
bool AudioManager::CreateClipSound(const char* streamName, int soundType, int sampleFormat, int frequency, int channels,
                                   bool stream, bool compressed, SampleClip* clip, SoundHandle& handle)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return false;
    audiokit::CreateSoundInfo exinfo;
    // The kit reads the record according to this size, so it has to be set before the call.
    exinfo.size = sizeof(exinfo);
    exinfo.channelCount = channels;
    exinfo.defaultFrequency = frequency;
    exinfo.format = static_cast<audiokit::SoundFormat>(sampleFormat);
    exinfo.decodeBufferSize = 0x4000;
    exinfo.suggestedSoundType = static_cast<audiokit::SoundType>(soundType);
    exinfo.fileOpen = &AudioClipStreamOpen;
    exinfo.fileClose = &AudioClipStreamClose;
    exinfo.fileRead = &AudioClipStreamRead;
    exinfo.fileSeek = &AudioClipStreamSeek;
    // Loop off, 3D, software; the kit's MPEG-search flag for MPEG data, its ignore-tags flag otherwise.
    uint32_t mode = soundType == audiokit::kSoundTypeMpeg ? 0x00008051u : 0x02000051u;
    // Streaming wins over compression: a clip with both flags set is created as a stream.
    mode |= stream       ? audiokit::kModeCreateStream
            : compressed ? audiokit::kModeCreateCompressedSample
                         : audiokit::kModeCreateSample;
    // Raw data has no header to parse, so the kit relies on the channel count, rate and format
    // filled in above.
    if (soundType == audiokit::kSoundTypeRaw)
        mode |= audiokit::kModeOpenRaw;
    const int result = m_SoundManager->CreateSoundInternal(streamName, mode, &exinfo, handle, 0, clip);
    if (result != audiokit::kOK)
    {
        m_LastErrorText = audiokit::ErrorText(result);
        m_LastErrorCode = result;
        return false;
    }
    return true;
}

// Creates a stream whose samples are supplied by a callback rather than a file, so no name is
// passed. The clip is handed over as the owner, and unlike CreateClipSound a failure is logged as
// well as recorded.
bool AudioManager::CreateMovieSound(AudioClip& clip, SoundHandle& handle)
{
    if (m_FMODSystem == nullptr || m_SoundManager == nullptr)
        return false;
    audiokit::CreateSoundInfo exinfo;
    exinfo.size = sizeof(exinfo);
    // The largest 32-bit length is used because the sound has no fixed end here.
    exinfo.length = 0xFFFFFFFFu;
    exinfo.channelCount = 1;
    exinfo.defaultFrequency = 22050;
    exinfo.format = audiokit::kFormatPCM16;
    exinfo.decodeBufferSize = 4096;
    exinfo.pcmReadCallback = &AudioClip::MoviePCMRead;
    // Ignore tags, user-created, stream, software, 3D, loop off.
    const uint32_t mode = 0x020004D1u;
    return CheckFMODResult(m_SoundManager->CreateSoundInternal(nullptr, mode, &exinfo, handle, 0, &clip),
                           "Failed to create FMOD sound from movie");
}

// The list is made on first use, so callers never see a null one.
AudioEffectDefinitionList& AudioManager::GetEffectDefinitions()
{
    if (m_EffectDefinitions == nullptr)
        m_EffectDefinitions = std::make_unique<AudioEffectDefinitionList>();
    return *m_EffectDefinitions;
}

// An empty plug-in setting means no spatializer and skips the library refresh. With audio disabled
// or no system the list is refreshed as empty, so the search finds nothing.
AudioEffectDefinitionEntry* AudioManager::FindSpatializerDefinition()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    return GetEffectDefinitions().Find(!m_DisableAudio && m_FMODSystem != nullptr, kAudioEffectSpatializer,
                                       m_SpatializerPlugin.c_str());
}

// Works like the spatializer lookup, except that the caller picks the definition flags to search
// among.
AudioEffectDefinitionEntry* AudioManager::FindAmbisonicDecoderDefinition(uint64_t mask)
{
    if (m_AmbisonicDecoderPlugin.empty())
        return nullptr;
    return GetEffectDefinitions().Find(!m_DisableAudio && m_FMODSystem != nullptr, mask, m_AmbisonicDecoderPlugin.c_str());
}

// Answers the spatializer's name only if some library really offers it, and an empty string
// otherwise. Once found, the name is cached and later calls skip the refresh until the setting
// differs from the cache.
core::string AudioManager::GetActiveSpatializerName()
{
    if (!m_SpatializerPlugin.empty() && m_SpatializerNameCache == m_SpatializerPlugin)
        return m_SpatializerPlugin;
    const AudioEffectDefinitionEntry* entry = FindSpatializerDefinition();
    if (entry == nullptr)
        return core::string();
    m_SpatializerNameCache = m_SpatializerPlugin;
    // The length is bounded by the 32-byte field, because a name that fills it entirely has no
    // terminating zero.
    return core::string(GetEntryDefinition(*entry).name,
                        strnlen(GetEntryDefinition(*entry).name, sizeof(AudioEffectDefinition::name)));
}

core::string AudioManager::GetActiveAmbisonicDecoderName(uint64_t mask)
{
    if (!m_AmbisonicDecoderPlugin.empty() && m_AmbisonicDecoderNameCache == m_AmbisonicDecoderPlugin)
        return m_AmbisonicDecoderPlugin;
    const AudioEffectDefinitionEntry* entry = FindAmbisonicDecoderDefinition(mask);
    if (entry == nullptr)
        return core::string();
    m_AmbisonicDecoderNameCache = m_AmbisonicDecoderPlugin;
    return core::string(GetEntryDefinition(*entry).name,
                        strnlen(GetEntryDefinition(*entry).name, sizeof(AudioEffectDefinition::name)));
}

// Restores the default settings without touching a running system. Zero for the sample rate or the
// buffer size means no preference, and OpenOutput then takes what the kit reports.
void AudioManager::Reset()
{
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
}

// Brings loaded or script-supplied settings into range before OpenOutput uses them. A sample rate
// of 192000 becomes 96000 and a negative one becomes 0, which again means no preference.
void AudioManager::CheckConsistency()
{
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = std::clamp(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = std::clamp(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = std::clamp(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
    // Both voice counts have a lower bound of 1, so the kit is never initialised with zero
    // channels.
    m_VirtualVoiceCount = std::clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = std::clamp(m_RealVoiceCount, 1, 255);
}

// Gathers the five settings that need a restart to change; AwakeAfterLoad compares them with the
// set the system was started with.
AudioManager::Configuration AudioManager::GetSettingsConfiguration() const
{
    return Configuration{m_DefaultSpeakerMode, m_SampleRate, m_DSPBufferSize, m_VirtualVoiceCount, m_RealVoiceCount};
}

void AudioManager::SetVolume(float volume)
{
    // NaN reaching the kit would make every sound of the two listener-volume groups NaN.
    if (std::isnan(volume))
    {
        KORVA_WARNING("Attempt to set the listener volume to NaN ignored!");
        return;
    }
    // The clamped value is stored even with no groups yet, so AwakeAfterLoad can apply it once
    // they exist. A volume of 1.5 is kept as 1.
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
    m_ActiveVolume = m_Volume;
    // Only the two UseVol groups are scaled. Sounds placed directly in the IgnoreVol groups sit
    // above them in the tree and keep their level.
    if (m_ChannelGroup_FX_UseVol != nullptr)
        AUDIO_KIT_CALL(m_ChannelGroup_FX_UseVol->SetVolume(m_ActiveVolume));
    if (m_ChannelGroup_NoFX_UseVol != nullptr)
        AUDIO_KIT_CALL(m_ChannelGroup_NoFX_UseVol->SetVolume(m_ActiveVolume));
}

// Returns true for a zero result. Otherwise it logs the message and keeps the kit's text and code
// as the last error, so callers can return false without further reporting.
bool AudioManager::CheckFMODResult(int result, const char* message)
{
    if (result == 0)
        return true;
    m_LastErrorText = audiokit::ErrorText(result);
    m_LastErrorCode = result;
    KORVA_ERROR("%s: \"%s\" (%d)", message, m_LastErrorText.c_str(), result);
    return false;
}

// Starts the system on the first load, or restarts it when loaded settings differ from those in
// use. After a successful first start the two sets are equal, so the second step does not restart
// it again.
void AudioManager::AwakeAfterLoad(int32_t awakeMode)
{
    GlobalGameManager::AwakeAfterLoad(awakeMode);
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        StartAudioSystem(audiokit::kOutputAutoDetect);
        m_PausedByRequest = false;
        // A start that could open no output releases the system, so the pointer is tested again
        // rather than the return value.
        if (m_FMODSystem == nullptr)
            return;
    }
    if (!(m_ActiveConfiguration == GetSettingsConfiguration()))
    {
        RestartAudioSystem();
        if (m_FMODSystem == nullptr)
            return;
    }
    // Applied after any restart, because a restart creates new groups that have not yet received
    // the listener volume.
    SetVolume(m_Volume);
    // The first argument, the kit's Doppler scale, is zero, so the kit adds no pitch shift of its
    // own. m_DopplerFactor is not passed here.
    AUDIO_KIT_CALL(m_FMODSystem->Set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

// Configures the system and initialises it on one output type, returning false at the first step
// that fails. The order matters: driver, speaker mode, buffer size, sample rate and voice count
// have to be set before Init. With `forceDriverRate` the custom and software rates are skipped and
// the driver's own rate is used at once.
bool AudioManager::OpenOutput(bool forceDriverRate, int outputType)
{
    CheckConsistency();
    const int output = m_DisableAudio ? audiokit::kOutputNoSound : outputType;
    core::string selectMessage = core::FormatString("FMOD was unable to select requested output: %d", output);
    if (!CheckFMODResult(m_FMODSystem->SetOutput(static_cast<audiokit::OutputType>(output)), selectMessage.c_str()))
        return false;
    int driverCount = 0;
    if (!CheckFMODResult(m_FMODSystem->GetNumDrivers(&driverCount), "FMOD failed to get number of drivers ... ") ||
        driverCount < 1)
        return false;
    int driver = 0;
    if (!CheckFMODResult(m_FMODSystem->GetDriver(&driver), "FMOD failed to get driver the current driver ... "))
        return false;
    audiokit::DriverCaps caps;
    if (!CheckFMODResult(m_FMODSystem->GetDriverCaps(driver, &caps), "FMOD failed to get driver capabilities ... "))
        return false;
    const int driverRate = caps.outputRate;
    m_DriverSpeakerMode = caps.speakerMode;

    m_ActiveConfiguration = GetSettingsConfiguration();
    int speakerMode = m_ActiveConfiguration.speakerMode;
    // A speaker mode numbered above the driver's is lowered to it: a setting of 5 on a driver
    // reporting 2 opens as 2. kSpeakerModeStereoFixed is exempt. Only the local value changes, so
    // the stored setting still holds what was asked for.
    if (m_DriverSpeakerMode < speakerMode && speakerMode != audiokit::kSpeakerModeStereoFixed)
        speakerMode = m_DriverSpeakerMode;
    if (m_FMODSystem->SetSpeakerMode(static_cast<audiokit::SpeakerMode>(speakerMode)) != audiokit::kOK)
    {
        KORVA_WARNING("FMOD could not set speaker mode to the one specified in the project settings (%d). Falling back to "
                      "stereo.",
                      m_DefaultSpeakerMode);
        if (!CheckFMODResult(m_FMODSystem->SetSpeakerMode(audiokit::kSpeakerModeStereo), "FMOD failed to set speaker mode ... "))
            return false;
    }

    unsigned blockLength = 0;
    int blockCount = 0;
    if (!CheckFMODResult(m_FMODSystem->GetDSPBufferSize(&blockLength, &blockCount), "FMOD failed to get number of DSP buffers"))
        return false;
    // Captured only the first time, because after SetDSPBufferSize below the kit would answer with
    // the length set here instead of its own default.
    if (m_DefaultDSPBufferSize == 0)
        m_DefaultDSPBufferSize = static_cast<int32_t>(blockLength);
    // The block count is passed back unchanged; only the length is configurable.
    const unsigned wantedLength = static_cast<unsigned>(m_DSPBufferSize != 0 ? m_DSPBufferSize : m_DefaultDSPBufferSize);
    if (!CheckFMODResult(m_FMODSystem->SetDSPBufferSize(wantedLength, blockCount), "FMOD failed to set DSP Buffer size ... "))
        return false;

    int softwareRate = 0;
    audiokit::SoundFormat format = audiokit::kFormatNone;
    int resampler = 0;
    if (!CheckFMODResult(m_FMODSystem->GetSoftwareFormat(&softwareRate, &format, nullptr, nullptr, &resampler, nullptr),
                         "FMOD failed to get software format ... "))
        return false;
    // Rates are tried in the order custom, software, driver. With a setting of 44100, a software
    // rate of 48000 is tried only if 44100 is refused; with a setting of 0 the software rate comes
    // first.
    const int activeRate = m_ActiveConfiguration.sampleRate;
    bool rateSet = false;
    if (!forceDriverRate)
    {
        if (activeRate != 0)
        {
            // The 0 is the output channel count and the 8 the maximum input channel count, in the
            // order GetSoftwareFormat returns them.
            rateSet = m_FMODSystem->SetSoftwareFormat(activeRate, format, 0, 8, resampler) == audiokit::kOK;
            if (!rateSet)
                KORVA_WARNING("FMOD failed to set the software format to the custom sample rate %d, trying software fallback "
                              "rate %d",
                              activeRate, softwareRate);
        }
        if (!rateSet)
        {
            rateSet = m_FMODSystem->SetSoftwareFormat(softwareRate, format, 0, 8, resampler) == audiokit::kOK;
            if (!rateSet)
                KORVA_WARNING("FMOD failed to set the software format to the previously acquired software sample rate %d, "
                              "trying device driver's system output rate %d",
                              softwareRate, driverRate);
        }
    }
    if (!rateSet)
    {
        KORVA_WARNING("Forced to initialize FMOD to to the device driver's system output rate %d, this may impact performance "
                      "and/or give inconsistent experiences compared to selected sample rate %d",
                      driverRate, activeRate != 0 ? activeRate : softwareRate);
        // This is the last rate to try, so a refusal ends the attempt.
        if (!CheckFMODResult(m_FMODSystem->SetSoftwareFormat(driverRate, format, 0, 8, resampler),
                             "FMOD failed to set the software format to the device driver's system output rate"))
            return false;
    }
    // Real voices are the ones the kit mixes, while the virtual count given to Init bounds how
    // many can play at once. The defaults allow 512 playing with 32 heard.
    if (!CheckFMODResult(m_FMODSystem->SetSoftwareChannels(m_RealVoiceCount), "FMOD failed to set software channel count ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->Init(m_VirtualVoiceCount, 0, nullptr), "FMOD failed to initialize the output device."))
        return false;
    // The kit's actual length replaces the setting, so a 0 or an adjusted value becomes the real
    // one. StartAudioSystem has to read the active configuration again because of this.
    if (m_FMODSystem->GetDSPBufferSize(&blockLength, nullptr) == audiokit::kOK)
        m_DSPBufferSize = static_cast<int32_t>(blockLength);
    return true;
}

// Brings the system from nothing, or from closed, to ready. It returns false when audio is
// disabled or a required step fails. The system pointer becomes null only if creation fails or no
// output at all can be opened, which is why callers test the pointer.
bool AudioManager::StartAudioSystem(int outputType)
{
    if (m_DisableAudio)
        return false;
    // Debug output with time stamps and threads, where the kit offers it.
    uint32_t debugLevel = 0;
    // The level is set only if it differs from the wanted one, and the message appears only when
    // the kit answers that debug output is unsupported.
    if (audiokit::Debug_GetLevel(&debugLevel) == audiokit::kOK && debugLevel != kAudioKitDebugLevel &&
        audiokit::Debug_SetLevel(kAudioKitDebugLevel) == audiokit::kErrUnsupported)
        KORVA_ERROR("This version of FMOD does not support debug output. Please rebuild Korva with the Debug (-D postfixed) "
                    "version of the FMOD libraries, or turn off the FMOD logging switches.");
    // Skipped on a restart, since StopAudioSystem closes the system without releasing it and the
    // hooks stay installed.
    if (m_FMODSystem == nullptr)
    {
        // The allocator has to be installed before the first system exists, or the kit would later
        // free memory through a different allocator than it came from.
        AUDIO_KIT_CALL(audiokit::Memory_Initialize(&AudioKitAlloc, &AudioKitRealloc, &AudioKitFree, 0xFFFFFFFFu));
        if (!CheckFMODResult(audiokit::CreateSystem(&m_FMODSystem), "FMOD failed to create System object ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        // The kit reads clip payloads through the engine's file system.
        AUDIO_KIT_CALL(InstallAudioKitFileHooks(*m_FMODSystem));
        AUDIO_KIT_CALL(m_FMODSystem->SetSystemCallback(&AudioManagerSystemCallback));
    }
    unsigned version = 0;
    AUDIO_KIT_CALL(m_FMODSystem->GetVersion(&version));
    if (!CheckFMODResult(m_FMODSystem->SetStreamBufferSize(64000, audiokit::kTimeUnitRawBytes),
                         "FMOD failed to set stream buffer size ... "))
        return false;
    if (!CheckFMODResult(m_FMODSystem->Set3DRolloffCallback(&NoKitRolloff), "FMOD failed to setup 3D rolloffs ... "))
        return false;

    // An explicit output type is used as given; only automatic detection is replaced by the type
    // set through SetAutomaticOutputType.
    const int output = outputType == audiokit::kOutputAutoDetect ? s_AutomaticOutputType : outputType;
    // The second attempt runs only if the first failed, this time at the driver's own rate. If
    // both fail, the silent output is tried so that the rest of the engine still has a working
    // system.
    if (!OpenOutput(false, output) && !OpenOutput(true, output))
    {
        if (OpenOutput(false, audiokit::kOutputNoSound))
        {
            if (!IsBatchmode())
            {
                PrintConsole("FMOD failed to initialize any audio devices, running on emulated software output with no "
                             "sound. Please check your audio drivers and/or hardware for malfunction.\n");
                // Set only outside batch mode, where running without sound is unexpected.
                m_NoSoundFallback = true;
            }
            else
                PrintConsole("FMOD initialized on nosound output\n");
        }
        else
        {
            KORVA_ERROR("Unable to initalize any audio device (even FMOD nosound device), please check your audio drivers "
                        "and/or hardware for malfunction");
            // Closed before it is released. Setting m_DisableAudio afterwards makes later starts
            // return at once, until the settings are reset or loaded again.
            StopAudioSystem();
            m_FMODSystem->Release();
            m_FMODSystem = nullptr;
            m_DisableAudio = true;
            return false;
        }
    }

    if (!CheckFMODResult(m_FMODSystem->GetMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                         "FMOD failed to setup master channel groups ... "))
        return false;
    // Effects read these; a value the kit cannot answer keeps the one it had, so no effect sees a zero rate or
    // block length.
    int rate = 0;
    if (CheckFMODResult(m_FMODSystem->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr),
                        "FMOD failed to get the output sample rate for the effect host ... "))
        s_EffectHostStatus.sampleRate = static_cast<uint32_t>(rate);
    unsigned blockLength = 0;
    if (CheckFMODResult(m_FMODSystem->GetDSPBufferSize(&blockLength, nullptr),
                        "FMOD failed to get the DSP block length for the effect host ... "))
        s_EffectHostStatus.blockLength = blockLength;
    unsigned high = 0, low = 0;
    // The two halves form one 64-bit clock: a high part of 1 and a low part of 5 give 4294967301.
    if (CheckFMODResult(m_FMODSystem->GetDSPClock(&high, &low), "FMOD failed to get the DSP clock for the effect host ... "))
        s_EffectHostStatus.mixTick = (static_cast<uint64_t>(high) << 32) | low;
    // A restart may change the block length or channel count: script filters get a block that fits before the
    // kit mixes again.
    int outputChannels = 0, maxInputChannels = 0;
    // The block is sized for the wider side: 1024 frames with 2 output and 8 input channels ask
    // for 8192 samples.
    if (CheckFMODResult(m_FMODSystem->GetSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr),
                        "FMOD failed to get the channel counts for script filters ... "))
        m_ScriptBuffers.Reallocate(static_cast<size_t>(s_EffectHostStatus.blockLength) *
                                   static_cast<size_t>(std::max(outputChannels, maxInputChannels)));

    audiokit::DSPDescription master;
    std::snprintf(master.name, sizeof(master.name), "MasterDSP");
    master.process = &MasterDSPProcess;
    master.userData = &s_EffectHostStatus;
    // The unit is attached only if it was created; a failure is logged and the start goes on
    // without the tick counter.
    if (AUDIO_KIT_CALL(m_FMODSystem->CreateDSP(&master, &m_MasterDSP)))
        AUDIO_KIT_CALL(m_ChannelGroup_FMODMaster->AddDSP(m_MasterDSP, nullptr));

    const char* const kGroupMessage = "FMOD failed to setup channel groups ... ";
    // Builds two branches under the master, each an IgnoreVol group holding a UseVol group. A
    // sound in FX_UseVol gets the listener volume first and then passes through the filters on
    // FX_IgnoreVol, while the NoFX branch bypasses those filters. The chain stops at the first
    // failure.
    if (!CheckFMODResult(m_FMODSystem->CreateChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol), kGroupMessage) ||
        !CheckFMODResult(m_FMODSystem->CreateChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol), kGroupMessage) ||
        !CheckFMODResult(m_FMODSystem->CreateChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol), kGroupMessage) ||
        !CheckFMODResult(m_FMODSystem->CreateChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol), kGroupMessage) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->AddGroup(m_ChannelGroup_FX_IgnoreVol), kGroupMessage) ||
        !CheckFMODResult(m_ChannelGroup_FX_IgnoreVol->AddGroup(m_ChannelGroup_FX_UseVol), kGroupMessage) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->AddGroup(m_ChannelGroup_NoFX_IgnoreVol), kGroupMessage) ||
        !CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVol->AddGroup(m_ChannelGroup_NoFX_UseVol), kGroupMessage))
        return false;
    RouteReverbIntoMaster();
    // Read again because OpenOutput may have changed m_DSPBufferSize after its own copy. Otherwise
    // the next AwakeAfterLoad would see a difference and restart for nothing.
    m_ActiveConfiguration = GetSettingsConfiguration();
    // Made last; until it exists CreateClipSound and CreateMovieSound refuse to work.
    m_SoundManager = KORVA_NEW(SoundManager, kMemAudio)(*m_FMODSystem);
    return true;
}

// The kit's reverb unit joins the output after the master group at first; moved into the master group's mix, it runs
// through the master group's effects (and so through "MasterDSP", whose tick then counts every mixed frame) and
// its volume, like every other sound.
void AudioManager::RouteReverbIntoMaster()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    AUDIO_KIT_CALL(m_FMODSystem->Update());
    audiokit::DSP* reverbUnit = nullptr;
    if (!AUDIO_KIT_CALL(m_FMODSystem->GetReverbUnit(&reverbUnit)) || reverbUnit == nullptr)
        return;
    char name[32] = {};
    // The unit is moved only if it reports the expected name; any other unit stays where the kit
    // put it.
    if (!AUDIO_KIT_CALL(reverbUnit->GetInfo(name)) || std::strcmp(name, "SFX Reverb") != 0)
        return;
    AUDIO_KIT_CALL(m_ChannelGroup_FMODMaster->AddInput(reverbUnit));
}

// Releases the four groups and the master unit and clears the pointers even if a release fails, so
// the next start begins from null.
void AudioManager::ReleaseChannelGroups()
{
    // Pointers to the members are listed, so that the loop can clear the members themselves.
    for (audiokit::ChannelGroup** group :
         {&m_ChannelGroup_FX_IgnoreVol, &m_ChannelGroup_NoFX_IgnoreVol, &m_ChannelGroup_FX_UseVol, &m_ChannelGroup_NoFX_UseVol})
    {
        if (*group != nullptr)
            AUDIO_KIT_CALL((*group)->Release());
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        AUDIO_KIT_CALL(m_MasterDSP->Release());
    m_MasterDSP = nullptr;
    // Only forgotten, not released, because the master group belongs to the kit system.
    m_ChannelGroup_FMODMaster = nullptr;
}

// Takes down everything built on the system and then closes it, keeping the object for a restart.
// Users of the groups go first, then the groups, then the clips' sounds and the sound manager, and
// the output last. It also copes with a start that failed halfway, as the group and sound manager
// pointers may be null.
void AudioManager::StopAudioSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    ForEachObjectOfType<AudioSource>([](AudioSource& source) { source.Cleanup(); });
    for (ListNode<AudioReverbZone>* node = m_ReverbZones.GetFirst(); node != nullptr; node = m_ReverbZones.GetNext(node))
        ReleaseReverb(*node->GetOwner());
    // A mixer leaves the list when it lets its runtime go.
    while (ListNode<AudioMixer>* node = m_Mixers.GetFirst())
        node->GetOwner()->ReleaseMixerRuntime();
    DetachAllProviderChannels();
    // Filter units are let go before the groups they are attached to; RestartAudioSystem brings
    // them back with RestoreScriptFilters.
    SaveAndCleanupScriptFilters();
    ReleaseChannelGroups();
    if (m_SoundManager != nullptr)
    {
        // Clips give up their sounds while the manager that made them still exists.
        ForEachObjectOfType<SampleClip>([](SampleClip& clip) { clip.ReleaseSound(); });
        KORVA_DELETE(m_SoundManager, kMemAudio);
        m_SoundManager = nullptr;
    }
    AUDIO_KIT_CALL(m_FMODSystem->Close());
}

// Stops and starts the system, then has the objects rebuild what they lost. `outPrevious` receives
// the output type in use before the stop, and is left unwritten if there is no system.
void AudioManager::RestartAudioSystem(int* outPrevious)
{
    if (m_FMODSystem == nullptr)
        return;
    if (outPrevious != nullptr)
    {
        audiokit::OutputType previous = audiokit::kOutputAutoDetect;
        // Asked before the stop, while the output is still open.
        AUDIO_KIT_CALL(m_FMODSystem->GetOutput(&previous));
        *outPrevious = previous;
    }
    StopAudioSystem();
    StartAudioSystem(audiokit::kOutputAutoDetect);
    // Clips come before the sources that may play them. Streaming clips, and those not marked for
    // preloading, are left to load when they are needed.
    ForEachObjectOfType<SampleClip>(
        [](SampleClip& clip)
        {
            if (clip.m_PreloadAudioData && clip.m_LoadType != SampleClip::kStreaming)
                clip.LoadSound();
        });
    ForEachObjectOfType<AudioSource>([](AudioSource& source) { source.AwakeAfterLoad(kAwakeModeDefault); });
    // Every listener is asked to attach its filters again, because the old FX_IgnoreVol group is
    // gone.
    ForEachObjectOfType<AudioListener>([](AudioListener& listener) { listener.ApplyFilters(); });
    RestoreScriptFilters();
    for (ListNode<AudioReverbZone>* node = m_ReverbZones.GetFirst(); node != nullptr; node = m_ReverbZones.GetNext(node))
        RebuildReverb(*node->GetOwner());
    // A restart always notifies, even if no device changed; the device flag still tells the two
    // cases apart.
    m_ConfigurationChangedPending = true;
    DispatchConfigurationChanged();
}

// Sends a pending change to the engine callbacks and then to scripts, and does nothing if none is
// pending. Handlers may change the configuration and so come back in here, which the depth counter
// limits.
void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChangedPending)
        return;
    // Both flags are cleared before the handlers run, so a change made by a handler is kept as a
    // new one instead of being wiped afterwards.
    m_ConfigurationChangedPending = false;
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    // The value before the increment is tested, so depths 0 and 1 notify. A handler that restarts
    // audio every time is called twice, and the third nested call only logs the error, which ends
    // the recursion.
    const int32_t depth = m_ConfigurationChangedDepth++;
    if (depth < 2)
    {
        EngineCallbacks::Get().audioConfigurationChanged.Invoke();
        NotifyScriptsOfAudioConfigurationChange(deviceWasChanged);
    }
    else
        KORVA_ERROR("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been "
                    "aborted after two recursions. Use the deviceWasChanged argument to only call "
                    "AudioSettings.SetConfiguration in response to device changes.");
    --m_ConfigurationChangedDepth;
}

// Shuts audio down for good, releasing the system as well as closing it.
void AudioManager::CleanupBeforeDestroy()
{
    m_Sources.Clear();
    m_Listeners.Clear();
    m_ScheduledSources.Clear();
    if (m_FMODSystem != nullptr)
    {
        StopAudioSystem();
        m_FMODSystem->Release();
        m_FMODSystem = nullptr;
    }
    // These two lists are cleared only after the stop, because StopAudioSystem walks them to
    // release mixer runtimes and reverbs.
    m_Mixers.Clear();
    m_ReverbZones.Clear();
    GlobalGameManager::CleanupBeforeDestroy();
}

void AudioManager::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void AudioManager::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

// Only the base class part is visited, so the manager's own settings take no part in reference
// remapping.
void AudioManager::TransferVirtual(PPtrRemapTransfer& transfer)
{
    GlobalGameManager::Transfer(transfer);
}

void AudioManager::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void AudioManager::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Null until a manager has been made or loaded, so callers that can run early have to test it.
AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerFromTable(kManagerAudio));
}

// For callers that know a manager exists; there is no null test here.
AudioManager& GetAudioManager()
{
    return *GetAudioManagerPtr();
}

// Registers the class as a concrete type derived from GlobalGameManager.
void RegisterAudioManagerClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationRecord<AudioManager, GlobalGameManager>(
        kAudioManagerClassID, "AudioManager", "", "Audio", kTypeConcrete));
}
