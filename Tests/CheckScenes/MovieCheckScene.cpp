// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/MovieCheckScene.h"

#include <iterator>

#include "Platform/iOS/Media/ClipFormat.h"
#include "Runtime/Utilities/BasicString.h"
#include "Tools/DataBuilder/CheckSceneData.h"
#include "Tools/DataBuilder/VideoClipWriter.h"

namespace
{
// The "movie" field must stay the file name that BuildMovieCheckData writes under "Data"; rename
// both together or the script asks for a clip that is not in the bundle.
const char kMovieCheckScene[] = R"(# The movie check: a full-screen movie over a grey screen, started in frame 31.
object Main Camera
component Camera
property m_ClearFlags 2
property m_BackGroundColor 0.5 0.5 0.5 1

object Movie Check
script KorvaSmokeTest.dll Korva.SmokeTest MovieCheckBehaviour
field movie string movie-check.kclip
field startFrame int 31
field cancelOnTouch bool 1
)";
} // namespace

const char* GetMovieCheckSceneDescription()
{
    return kMovieCheckScene;
}

bool BuildMovieCheckData(const char* bundleFolder)
{
    // The clip is made only after the scene data is built, so a failed build leaves no new clip
    // behind.
    if (!BuildCheckSceneData(bundleFolder, GetMovieCheckSceneDescription()))
        return false;
    media::Clip clip;
    clip.width = kMovieCheckClipWidth;
    clip.height = kMovieCheckClipHeight;
    clip.timeScale = 600;
    // 600 / 2 gives 300 time units a frame, so the four frames last 1200 units, which is 2
    // seconds. A rate that does not divide 600 would be rounded here.
    clip.frameDuration = clip.timeScale / kMovieCheckClipFramesPerSecond;
    for (const uint8_t(&colour)[3] : kMovieCheckClipColours)
    {
        // One frame holds 320 * 180 * 4 = 230400 bytes.
        std::vector<uint8_t>& frame = clip.frames.emplace_back(static_cast<size_t>(clip.width) * clip.height * 4);
        for (size_t pixel = 0; pixel < frame.size(); pixel += 4)
        {
            frame[pixel] = colour[2]; // BGRA
            frame[pixel + 1] = colour[1];
            frame[pixel + 2] = colour[0];
            frame[pixel + 3] = 255;
        }
    }
    return WriteVideoClip(core::string(bundleFolder) + "/Data/movie-check.kclip", clip);
}
