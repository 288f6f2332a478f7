// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/iOS/Media/ClipFormat.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"
#include "Tools/DataBuilder/VideoClipWriter.h"

// Checks WriteVideoClip from both sides: a good clip must survive a trip through the file and
// media::DecodeClip, and a clip with a wrong frame size must be refused with a logged reason and
// no file. Both tests put the process ID into the file name in the temporary folder, so that test
// processes running at the same time do not share a file.
TEST(VideoClipWriter, WritesAClipTheMediaLayerReads)
{
    media::Clip clip;
    clip.width = 2;
    clip.height = 1;
    clip.flags = media::kClipHasAlpha;
    // A frame needs width x height x 4 bytes, here 2 x 1 x 4 = 8. The fills 7 and 9 differ so that
    // swapped or repeated frames fail the comparison.
    clip.frames = {std::vector<uint8_t>(8, 7), std::vector<uint8_t>(8, 9)};
    media::ClipAudioTrack track;
    track.channels = 1;
    track.sampleRate = 8000;
    track.language = "swe";
    // Both samples are exact binary fractions, which suits the exact comparison after decoding.
    track.samples = {0.25f, -0.5f};
    clip.audioTracks.push_back(track);
    const std::string path = testing::TempDir() + "korva-writer-" + std::to_string(::getpid()) + media::kClipFileExtension;
    ASSERT_TRUE(WriteVideoClip(core::string(path.c_str()), clip));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    media::Clip back;
    std::string error;
    // An ASSERT, since the checks below index audioTracks[0], which needs a decoded clip.
    ASSERT_TRUE(media::DecodeClip(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.frames, clip.frames);
    EXPECT_EQ(back.audioTracks[0].samples, track.samples);
    EXPECT_EQ(back.audioTracks[0].language, "swe");
    std::filesystem::remove(path);
}

TEST(VideoClipWriter, RefusesABadClipAndWritesNothing)
{
    media::Clip clip;
    clip.width = 2;
    clip.height = 2;
    // 3 bytes where 2 x 2 x 4 = 16 are needed.
    clip.frames = {std::vector<uint8_t>(3, 0)};
    const std::string path = testing::TempDir() + "korva-writer-bad-" + std::to_string(::getpid()) + media::kClipFileExtension;
    LogCapture log;
    EXPECT_FALSE(WriteVideoClip(core::string(path.c_str()), clip));
    EXPECT_TRUE(log.Contains("the video clip cannot be written: a frame's size is not width x height x 4 bytes"));
    EXPECT_FALSE(std::filesystem::exists(path));
}
