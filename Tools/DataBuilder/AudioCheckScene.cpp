// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/AudioCheckScene.h"

#include <algorithm>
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

# At the listener's place, so that neither distance nor direction changes their levels.
object Beep
position 0 0 0
component AudioSource
property m_PlayOnAwake 0
property m_Volume 0.5
tone 1000 1

object Tone
position 0 0 0
component AudioSource
property m_PlayOnAwake 0
property Loop 1
tone 440 1

object Audio Check
script KorvaAudioCheck.dll Korva.AudioCheck AudioCheckBehaviour
field beep ref<AudioSource> Beep
field tone ref<AudioSource> Tone
)";
// Set while BuildAudioCheckData writes the player data, whose scripting manager then lists the check's assembly.
bool s_AudioCheckBuilding = false;
} // namespace

const char* GetAudioCheckSceneDescription()
{
    return kAudioCheckScene;
}

void AppendAudioCheckScriptAssemblies(std::vector<std::string>& assemblies)
{
    if (!s_AudioCheckBuilding)
        return;
    SceneDescription description;
    std::string error;
    if (!ParseSceneDescription("level0", kAudioCheckScene, description, error))
        return;
    for (const SceneObjectDescription& object : description.objects)
        for (const SceneScriptDescription& script : object.scripts)
            if (std::find(assemblies.begin(), assemblies.end(), script.assembly) == assemblies.end())
                assemblies.push_back(script.assembly);
}

bool BuildAudioCheckData(const char* bundleFolder)
{
    SceneDescription description;
    std::string parseError;
    if (!ParseSceneDescription("level0", kAudioCheckScene, description, parseError))
    {
        KORVA_ERROR("%s", parseError.c_str());
        return false;
    }
    s_AudioCheckBuilding = true;
    const bool built = BuildPlayerData(bundleFolder);
    s_AudioCheckBuilding = false;
    if (!built)
        return false;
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
