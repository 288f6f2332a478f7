// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Starts the object model with the audio classes, as the engine does, and provides the audio test world.
#include <cstdio>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestWorld.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// True only while the file system in use is the one StartAudioTestWorld made. StopAudioTestWorld
// destroys it on that condition, so a file system that existed before is left to its owner.
bool s_AudioTestCreatedFileSystem = false;

// WAV numbers are little-endian, so the low byte goes first on any host: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

// The order matters: classes are initialized in one go at the end, so everything has to be
// registered by then, the caller's extra classes included.
void StartAudioTestWorld(void (*registerMoreClasses)())
{
    ExecuteInitializations();
    // Clip payloads are read through the engine's file system.
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem();
        s_AudioTestCreatedFileSystem = true;
    }
    RegisterNonObjectTypes();
    RegisterObjectModelClasses();
    if (registerMoreClasses != nullptr)
        registerMoreClasses();
    RegisterAudioClasses();
    InitializeRegisteredClasses();
}

// Undoes the start in reverse: the classes are cleaned up while the file system still exists.
// Clearing the flag lets a later start and stop pair decide afresh.
void StopAudioTestWorld()
{
    GetTypeRegistry().CallCleanupClass();
    if (s_AudioTestCreatedFileSystem)
        DestroyFileSystem();
    s_AudioTestCreatedFileSystem = false;
}

// Builds the plain 44-byte header followed by the samples. For six samples that is 12 bytes of
// data and 56 bytes in all.
std::vector<uint8_t> MakeMonoWav(int rate, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8-byte tag and size field: 36 remaining header bytes plus
    // the data.
    Put32(out, static_cast<uint32_t>(36 + samples.size() * 2));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Length of the format block that follows: PCM tag, one channel, sample rate, bytes per
    // second, bytes per frame and bits per sample.
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, static_cast<uint32_t>(rate));
    // Two bytes per mono frame, so 48000 Hz gives 96000 bytes per second.
    Put32(out, static_cast<uint32_t>(rate * 2));
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<uint32_t>(samples.size() * 2));
    for (int16_t s : samples)
        Put16(out, static_cast<uint16_t>(s));
    return out;
}

void AudioWorld::SetUp()
{
    audiokit::ClearFailures();
    // Must precede the manager's awakening, so that its kit comes up on the manual output and
    // mixes only what Pull() asks for.
    AudioManager::SetAutomaticOutputType(audiokit::kOutputManual);
    m_Manager = static_cast<AudioManager*>(Object::CreateByType(TypeOf<AudioManager>(), TypeOf<AudioManager>(), kInstanceIDNone,
                                                                kMemBaseObject, kCreateObjectDefault));
    // The manager is entered in the table before it awakes, so code that looks it up there during
    // start-up finds it.
    SetManagerInTable(kManagerAudio, m_Manager);
    m_Manager->AwakeAfterLoad(kAwakeModeFromFile);
    // A fatal failure in SetUp makes gtest skip the test body, so tests can use Kit() and Sounds()
    // without checking. TearDown still runs.
    ASSERT_NE(m_Manager->GetFMODSystem(), nullptr);
    ASSERT_NE(m_Manager->GetSoundManager(), nullptr);
}

void AudioWorld::TearDown()
{
    // Objects go first and in reverse order of creation, then the clips their sources refer to,
    // then the manager. Looking them up by ID instead of keeping pointers skips those a test has
    // already destroyed.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (Object* object = FindObjectInInstanceIDMap(*it))
            DestroyObjectWithRules(object, true);
    for (int id : m_Clips)
        if (Object* clip = FindObjectInInstanceIDMap(id))
            DeleteObjectInstance(clip);
    DeleteObjectInstance(m_Manager);
    SetManagerInTable(kManagerAudio, nullptr);
    // The output type is static and outlives the manager, so it is put back for whatever runs
    // next.
    AudioManager::SetAutomaticOutputType(audiokit::kOutputAutoDetect);
    audiokit::ClearFailures();
}

// Files are keyed by name alone: a second call with the same name overwrites the first. If the
// file can't be opened, the test is marked as failed but goes on, and the resource is still
// returned.
StreamedResource AudioWorld::WriteResource(const char* fileName, const std::vector<int16_t>& samples)
{
    const std::vector<uint8_t> bytes = MakeMonoWav(kRate, samples);
    StreamedResource resource;
    resource.m_Source = (std::string(TestRunFolder()) + "/" + fileName).c_str();
    std::FILE* file = std::fopen(resource.m_Source.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    resource.m_Offset = 0;
    resource.m_Size = bytes.size();
    return resource;
}

AudioClip* AudioWorld::MakeClip(const char* fileName, const std::vector<int16_t>& samples, int loadType)
{
    AudioClip* clip = static_cast<AudioClip*>(
        Object::CreateByType(TypeOf<AudioClip>(), TypeOf<AudioClip>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    clip->SetResource(WriteResource(fileName, samples));
    clip->m_LoadType = loadType;
    // These fields are set by hand and have to agree with the header MakeMonoWav writes.
    clip->m_Channels = 1;
    clip->m_Frequency = kRate;
    clip->m_BitsPerSample = 16;
    // In seconds: 4000 samples / 48000 = 0.083.
    clip->m_Length = static_cast<float>(samples.size()) / kRate;
    m_Clips.push_back(clip->GetInstanceID());
    return clip;
}

// The result is interleaved left and right, so frame n is at 2n and 2n + 1. Pulling is also what
// moves the mix clock and the playing channels forward.
std::vector<float> AudioWorld::Pull(unsigned frames)
{
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_EQ(Kit().Mix(out.data(), frames), audiokit::kOK);
    return out;
}

void AudioWorld::Step()
{
    m_Manager->FrameUpdate();
    if (SoundManager* sounds = m_Manager->GetSoundManager())
        sounds->Update();
}

GameObject* AudioWorld::MakeObject(const char* name, const Vector3f& position)
{
    // The null ends the list of component names. The Transform is required, as MoveTo uses it
    // without a check.
    GameObject* object = CreateGameObjectWithComponents(core::string(name), "Transform", nullptr);
    m_Objects.push_back(object->GetInstanceID());
    MoveTo(*object, position);
    return object;
}

void AudioWorld::MoveTo(GameObject& object, const Vector3f& position)
{
    static_cast<Transform*>(object.FindComponentOfType(TypeOf<Transform>()))->SetPosition(position);
}

// The clip may be null. The component belongs to its object and goes with it, so it is not
// recorded for TearDown.
AudioSource* AudioWorld::AddSource(GameObject& object, AudioClip* clip)
{
    AddComponentsByName(object, "AudioSource", nullptr);
    AudioSource* source = static_cast<AudioSource*>(object.FindComponentOfType(TypeOf<AudioSource>()));
    source->SetAudioClip(clip);
    return source;
}

AudioListener* AudioWorld::AddListener(GameObject& object)
{
    AddComponentsByName(object, "AudioListener", nullptr);
    return static_cast<AudioListener*>(object.FindComponentOfType(TypeOf<AudioListener>()));
}
