// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The movie check bundle ("korva-build-data --movie-check DIR"): the game's data with level0 replaced by a camera
// clearing to grey and the smoke-test assembly's movie check, which starts a full-screen movie of the clip
// "Data/movie-check.kclip" in frame 31 (tick 30 of a run: the engine counts frames from 1), ended by a touch. The
// clip lasts 2 seconds, 320 x 180 pixels at 2 frames a second: its first second is red, its second green, so the
// saved frames of a run show which of its frames the movie shows.
// Main thread, runtime started.
#pragma once

#include <cstdint>

/// The clip's size, frame rate and the colour (RGB) of each of its frames.
inline constexpr uint32_t kMovieCheckClipWidth = 320;
inline constexpr uint32_t kMovieCheckClipHeight = 180;
inline constexpr uint32_t kMovieCheckClipFramesPerSecond = 2;
inline constexpr uint8_t kMovieCheckClipColours[4][3] = {{255, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 255, 0}};

/// The scene description of the check's level0.
const char* GetMovieCheckSceneDescription();

/// Writes the player data into `bundleFolder` with the check scene as level0 and the clip beside it. False, with
/// the reason logged, on the first failure.
bool BuildMovieCheckData(const char* bundleFolder);
