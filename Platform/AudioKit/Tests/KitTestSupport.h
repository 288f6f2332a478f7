// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Inputs for the kit tests: WAV images built byte by byte, an Ogg Vorbis tone (KitOggTone.h), and a
// system on the manual output whose mix the tests pull frame by frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/AudioKit/KitChannel.h"
#include "Platform/AudioKit/KitChannelGroup.h"
#include "Platform/AudioKit/KitDSP.h"
#include "Platform/AudioKit/KitSound.h"
#include "Platform/AudioKit/KitSystem.h"
#include "Platform/AudioKit/Tests/KitOggTone.h"

/// A RIFF WAVE image: the format chunk as given, then the data chunk with `data`.
std::vector<uint8_t> MakeWavImage(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                  const std::vector<uint8_t>& data);
/// 16-bit PCM WAV of the given interleaved samples.
std::vector<uint8_t> MakeWav16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples);
/// Writes bytes to a file of the test run's folder and returns its path.
std::string WriteTestFile(const char* name, const std::vector<uint8_t>& bytes);

class KitTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// Opens a sound from memory; fails the test when the kit refuses it.
    audiokit::Sound* OpenMemory(const std::vector<uint8_t>& bytes, audiokit::Mode mode = audiokit::kModeLoopOff);
    /// Pulls `frames` frames of the stereo mix.
    std::vector<float> Pull(unsigned frames);

    audiokit::System* m_System = nullptr;
    static constexpr int kRate = 48000;
};
