// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Generated sounds for the game's data: a sine tone as a 16-bit mono PCM WAV image, the payload format the audio
// kit reads. Main thread.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kToneSampleRate = 22050;

/// A WAV image of floor(seconds x rate) frames of a sine of `frequency` Hz at half amplitude.
std::vector<uint8_t> MakeToneWav(float frequency, float seconds, int rate);
