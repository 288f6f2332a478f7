// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small clips for the media tests: frame i is filled with the byte i + 1, audio sample j of channel ch is
// ch × 1000 + j (exact in float), written under the test run's own scratch folder (removed when the process exits).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Platform/iOS/Media/ClipFormat.h"
#include "Platform/iOS/Media/MediaQueue.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace media::testing_support
{
inline Clip MakeClip(uint32_t width, uint32_t height, uint32_t frameCount, uint16_t flags = 0)
{
    Clip clip;
    clip.width = width;
    clip.height = height;
    clip.flags = flags;
    clip.timeScale = 600;
    clip.frameDuration = 20; // 30 frames per second
    clip.estimatedDataRate = 30.0f * 200000.0f;
    for (uint32_t i = 0; i < frameCount; ++i)
        clip.frames.emplace_back(static_cast<size_t>(width) * height * 4, static_cast<uint8_t>(i + 1));
    return clip;
}

inline void AddAudioTrack(Clip& clip, uint16_t channels, uint32_t sampleRate, uint32_t sampleFrames, const std::string& language)
{
    ClipAudioTrack track;
    track.channels = channels;
    track.sampleRate = sampleRate;
    track.language = language;
    for (uint32_t j = 0; j < sampleFrames; ++j)
        for (uint16_t ch = 0; ch < channels; ++ch)
            track.samples.push_back(static_cast<float>(ch * 1000 + j % 1000));
    clip.audioTracks.push_back(std::move(track));
}

inline std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = std::string(TestRunFolder()) + "korva-media-" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline std::string WriteClip(const std::string& name, const Clip& clip)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(EncodeClip(clip, bytes, error)) << error;
    return WriteBytes(name, bytes);
}

/// Runs the manual queues until none has work.
inline void PumpMediaQueues()
{
    for (int round = 0; round < 100; ++round)
    {
        size_t ran = GetMediaPlatformQueue().RunPending();
        for (MediaQueuePriority p : {kMediaQueueHigh, kMediaQueueDefault, kMediaQueueLow})
        {
            MediaQueue& queue = GetGlobalMediaQueue(p);
            if (queue.IsThreaded())
            {
                ran += queue.GetPendingCount();
                queue.WaitIdle();
            }
            else
                ran += queue.RunPending();
        }
        if (ran == 0)
            return;
    }
}
} // namespace media::testing_support
