// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/AudioCheckScene.h"

#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/SceneDescription.h"

namespace
{
const char kAudioCheckScene[] = R"(# The audio check: what the mix of a headless run must hold.
object Listener
position 0 0 0
component AudioListener

# At the listener's place, so that neither distance nor direction changes its level.
object Beep
position 0 0 0
component AudioSource
tone 1000 1
)";
} // namespace

const char* GetAudioCheckSceneDescription()
{
    return kAudioCheckScene;
}

bool BuildAudioCheckData(const char* bundleFolder)
{
    if (!BuildPlayerData(bundleFolder))
        return false;
    SceneDescription description;
    std::string parseError;
    if (!ParseSceneDescription("level0", kAudioCheckScene, description, parseError))
    {
        KORVA_ERROR("%s", parseError.c_str());
        return false;
    }
    dynamic_array<uint8_t> level(kMemSerialization);
    dynamic_array<uint8_t> sounds(kMemSerialization);
    core::string error;
    // Clip payloads are named relative to "Data", the player's current folder.
    if (!SerializeScene(description, "level0.sounds", level, sounds, error))
    {
        KORVA_ERROR("%s", error.c_str());
        return false;
    }
    const core::string dataFolder = JoinPath(bundleFolder, "Data");
    return WriteFileAtomically(JoinPath(dataFolder, "level0.sounds"), sounds.data(), sounds.size()) &&
           WriteFileAtomically(JoinPath(dataFolder, "level0"), level.data(), level.size());
}
