// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A running audio world for the module's tests: an audio manager whose kit runs on the manual output (the
// tests pull the mix themselves), clip files written as WAV into the run's folder, and game objects with
// listeners and sources, all torn down when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Math/Vector3.h"

class GameObject;
class AudioSource;
class AudioListener;

/// The object model with the audio classes (and the classes `registerMoreClasses` registers first, may be null)
/// and a file system; once per test program (its environment). StopAudioTestWorld undoes it.
void StartAudioTestWorld(void (*registerMoreClasses)());
void StopAudioTestWorld();

/// A 16-bit mono PCM WAV image of the samples at the given rate.
std::vector<uint8_t> MakeMonoWav(int rate, const std::vector<int16_t>& samples);

class AudioWorld : public testing::Test
{
protected:
    static constexpr int kRate = 48000;

    void SetUp() override;
    void TearDown() override;

    AudioManager& Manager() { return *m_Manager; }
    SoundManager& Sounds() { return *m_Manager->GetSoundManager(); }
    audiokit::System& Kit() { return *m_Manager->GetFMODSystem(); }
    /// Writes the samples as a WAV file and returns a clip whose resource is the whole file.
    AudioClip* MakeClip(const char* fileName, const std::vector<int16_t>& samples, int loadType = SampleClip::kDecompressOnLoad);
    /// A resource for a file written from the samples.
    StreamedResource WriteResource(const char* fileName, const std::vector<int16_t>& samples);
    /// Pulls `frames` stereo frames of the mix.
    std::vector<float> Pull(unsigned frames);
    /// One audio frame step as the player runs it (manager frame update, then the sound manager's update).
    void Step();
    GameObject* MakeObject(const char* name, const Vector3f& position);
    AudioSource* AddSource(GameObject& object, AudioClip* clip);
    AudioListener* AddListener(GameObject& object);
    void MoveTo(GameObject& object, const Vector3f& position);

    AudioManager* m_Manager = nullptr;
    std::vector<int> m_Objects;
    std::vector<int> m_Clips;
};
